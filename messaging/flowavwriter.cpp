/*
 * Writes FLOWAV messages for supply notes into an EDIFACT interchange, with the header and trailer
 * built by separate calls. MakeUNB runs first: it resets the FlowavInterchange and fills in the
 * version, recipient code and control reference. AddEDImessage then runs once per note and adds
 * one or more UNH…UNT messages, each of which raises messageCount. MakeUNZ finally writes that
 * count and the control reference. Inside AddEDImessage, MessageWriter handles a single note: its
 * constructor derives the auction-dependent flags once, write() chooses between one message per
 * cart and one message for all lots, and the lot, picture, cart-group and cart helpers append the
 * segments. A note that fails is rolled back, so the interchange keeps only complete messages.
 */
#include "messaging/flowavwriter.h"

#include "core/codes/codevalues.h"
#include "core/notes/notestatus.h"
#include "core/notes/numbering.h"
#include "core/notes/partijrules.h"
#include "core/util/jqutil.h"
#include "messaging/edifactwriter.h"
#include "platform/dialogs.h"
#include "platform/messagetexts.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kv::messaging {

namespace {

using kv::util::CeilDiv;
using kv::util::ZeroPad;

QString A(const QString& value)
{
    return LevelA(value);
}

bool blank(const QString& value)
{
    return value.trimmed().isEmpty();
}

// Rounds the amount times 1000 to the nearest integer, so a price of 1.25 is written as "1250".
QString thousandths(double amount)
{
    return QString::number(qRound64(amount * 1000));
}

// Drops every CR, splits on LF and removes one trailing empty element. "a\r\nb\r\n" gives ["a",
// "b"], and empty text gives an empty list.
QStringList memoLines(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char('\r'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Builds the "Onverwachte fout" text followed by the two standard follow-up texts, separated by
// blank lines.
QString unexpected(const QString& what)
{
    return QStringLiteral("Onverwachte fout: ") + what + QStringLiteral("\r\n\r\n") + kv::texts::reportToOstrevan()
           + QStringLiteral("\r\n\r\n") + kv::texts::restartComputer();
}

// One AddEDImessage call: the note, its lots and what its steps share.
class MessageWriter
{
public:
    // Keeps references to the note, the lots, the interchange and the lines, so all four must
    // outlive the writer. Every value derived from the note is worked out here, once.
    MessageWriter(const FlowavNote& note, const QList<FlowavLot>& lots, FlowavInterchange& interchange,
                  QStringList& lines)
        : n(note), lots(lots), x(interchange), out(lines)
    {
        veil = n.veilingnr;
        // bb can hold only for auctions 1, 3 and 4, and there it also needs IsBBAVB.
        bb = (veil == 1 || veil == 3 || veil == 4) && kv::core::IsBBAVB(veil, n.abtype);
        // nwc is at least 1, so a note with zero carts is still written as one cart.
        nwc = std::max(1, n.nwagens);
        perKar = kv::core::PartijenPerKar(veil);
        cartChar = kv::core::LadingdragerEDIcode(n.ladingdrager);
        // cartNote is false when gpcode lacks "GP" (checked in upper case) and there is at most
        // one cart. Otherwise it is true for a single lot or for veilvestnr 5 or 24, except in the
        // auction-3 bb single-note case of aanvoertype 1. In every other case it keeps its
        // default, false.
        if (!n.gpcode.toUpper().contains(QLatin1String("GP")) && n.nwagens <= 1)
            cartNote = false;
        else if (lots.size() == 1 || n.veilvestnr == 5 || n.veilvestnr == 24)
            cartNote = !(veil == 3 && bb && n.aanvoertype == 1 && n.singleAvb);
        // gpPlus needs auction 3, veilvestnr 5 and a trimmed gpcode of exactly "GP+".
        gpPlus = veil == 3 && n.veilvestnr == 5 && n.gpcode.trimmed() == QLatin1String("GP+");
        // An invalid delivery date-time is replaced by 1899-12-30 00:00, and the DTM segments
        // write that value.
        deliveryAt = n.deliveryDateTime.isValid() ? n.deliveryDateTime : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    }

    void write()
    {
        if (lots.isEmpty())
            throw EEABError(QStringLiteral("Onverwachte fout: geen partijen in aanvoerbrief (AddEDImessage)\r\n\r\n")
                            + kv::texts::restartComputer() + QStringLiteral("\r\nen probeer opnieuw te verzenden."));
        // One message per cart only for a note of one lot: each message carries its cart's lot.
        const bool perCart = veil == 3 && (cartNote || nwc >= 2) && lots.size() == 1 && !gpPlus;
        if (perCart) {
            for (int j = 1; j <= nwc; ++j) {
                // In the bb single-note case of aanvoertype 1, only the first cart's message is
                // written.
                if (j > 1 && bb && n.aanvoertype == 1 && n.singleAvb)
                    break;
                header(j);
                lot(j, lots.first());
                // Only the last cart's message uses the rest-cart shelf count.
                carts(j == nwc, j, false);
                trailer();
            }
            return;
        }
        header(1);
        // Each lot is checked against the auction's maximum as it is written. Lots appended before
        // the check fails are removed again by AddEDImessage.
        const int max = kv::core::MaxPartijenPerEAB(veil);
        for (int i = 1; i <= lots.size(); ++i) {
            if (i > max)
                throw EEABError(QStringLiteral("Meer dan %1 partijen in EAB.").arg(max));
            lot(i, lots.at(i - 1));
        }
        // After all the lots, the single message lists the cart segments for every cart.
        carts(false, 1, true);
        trailer();
    }

private:
    // A note's cart numbers and cart ids are the same for each of its lots: each is worked out once.
    QString cartNoteNumber(int k) const
    {
        // Keyed by k, so each cart's note number is worked out once per writer.
        return remembered(noteNumbers, k, [&] { return kv::core::KarAVBvolgnr(k, n.volgwagens, veil, n.abvolgnr); });
    }
    // A negative key is computed every time and never stored. Otherwise the memo grows to k + 1
    // and the slot is filled on its first request: k = 3 on an empty memo gives size 4, with slots
    // 0 to 2 still empty.
    template <typename F>
    static QString remembered(std::vector<std::optional<QString>>& memo, int k, const F& make)
    {
        if (k < 0)
            return make();
        if (size_t(k) >= memo.size())
            memo.resize(size_t(k) + 1);
        if (!memo[size_t(k)])
            memo[size_t(k)] = make();
        return *memo[size_t(k)];
    }
    QString letter(int i) const { return kv::util::SeqLetter(i, perKar); }

    QString cartEquipmentId(int cart) const
    {
        return remembered(equipmentIds, cart, [&] { return makeCartEquipmentId(cart); });
    }

    QString makeCartEquipmentId(int cart) const
    {
        // For auction 1, an abtype of 3 shifts the cart number up by one. The id is the supplier
        // number padded to 6 followed by the cart number padded to 5.
        if (veil == 1) {
            const int k = n.abtype == 3 ? cart + 1 : cart;
            const QString karnr = n.karnrs.trimmed();
            // A cart number entered on the note is the base from which cart k's number is stepped.
            const QString number = cart <= 1 && n.nwagens < 2 && !karnr.isEmpty() && karnr.size() <= 6
                                       ? kv::core::KarAVBvolgnr(k, QString(), veil, karnr)
                                       : cartNoteNumber(k);
            return ZeroPad(n.aanvoerdernr, 6) + ZeroPad(number, 5);
        }
        // For auction 3, the id is the supplier number padded to 5, then the cart note number
        // padded to 6, then "001".
        if (veil == 3)
            return ZeroPad(n.aanvoerdernr, 5) + ZeroPad(cartNoteNumber(cart), 6) + QStringLiteral("001");
        // Other auctions use "0" for a note with one cart or a single note, and otherwise the cart
        // note number padded to 6.
        return n.nwagens == 1 || n.singleAvb ? QStringLiteral("0") : ZeroPad(cartNoteNumber(cart), 6);
    }

    // Uses the same abtype-3 shift as the auction-1 equipment id, followed by the lot letter.
    QString cartLotReference(int cart, const QString& lotLetter) const
    {
        const int k = n.abtype == 3 ? cart + 1 : cart;
        return ZeroPad(n.aanvoerdernr, 6) + ZeroPad(cartNoteNumber(k), 5) + lotLetter;
    }

    void header(int cart)
    {
        // Auction 3 uses the cart's note number, and the other auctions use the note number. UNT
        // repeats this reference.
        reference = veil == 3 ? cartNoteNumber(cart) : n.abvolgnr;
        unhIndex = out.size();
        out << QStringLiteral("UNH+%1+FLOWAV:%2:EF'").arg(A(ZeroPad(reference, 6)), x.flowavVersion);
        ++x.messageCount;
        // Rows are abtype 0 to 4 and columns are auctions 1, 3 and 4. abtype 2 at auction 4 takes
        // row 2, column 2: "106". Any other auction or abtype throws.
        static const char* const docCodes[5][3] = {
            {"102", "102", "102"}, {"103", "103", "103"}, {"102", "106", "106"}, {"104", "103", "103"},
            {"102", "108", "103"}};
        const int column = veil == 1 ? 0 : veil == 3 ? 1 : veil == 4 ? 2 : -1;
        if (column < 0 || n.abtype < 0 || n.abtype > 4)
            throw EEABError(QStringLiteral("Geen bericht type gespecificeerd."));
        const quint32 flags = kv::core::AVBStatusFlags(n.status);
        using namespace kv::core;
        // The first flag that matches wins, in the order addition, cancel, replace. A status with
        // none of them gets "9".
        QString function = flags & AVBStatusFlag(StAddition)   ? QStringLiteral("2 ")
                           : flags & AVBStatusFlag(StAnnuleer) ? QStringLiteral("3 ")
                           : flags & AVBStatusFlag(StVervang)  ? QStringLiteral("5 ")
                                                               : QStringLiteral("9 ");
        // Only auction 4 keeps the trailing space, so it writes "BGM+…++2 '" where the others
        // write "++2'".
        if (veil != 4)
            function = function.trimmed();
        out << QStringLiteral("BGM+%1++%2'").arg(QLatin1String(docCodes[n.abtype][column]), function);
    }

    // The count runs from this message's UNH to UNT inclusive, which is why 1 is added.
    void trailer() { out << QStringLiteral("UNT+%1+%2'").arg(out.size() - unhIndex + 1).arg(A(ZeroPad(reference, 6))); }

    // Picks the FTX+ABM code from the auction, bb, aanvoertype, cartNote, plants (producttype 3)
    // and GP+. For example, a non-bb auction-3 cart note for plants with gpcode "GP+" gives "9".
    QString abmCode() const
    {
        const bool plants = n.producttype == 3;
        if (veil == 1 || veil == 4) {
            if (bb)
                return n.aanvoertype == 1 ? QStringLiteral("6") : n.aanvoertype == 2 ? QStringLiteral("7") : QStringLiteral("5");
            if (cartNote)
                return plants ? QStringLiteral("4") : QStringLiteral("2");
            return plants ? QStringLiteral("3") : QStringLiteral("1");
        }
        if (bb) {
            if (n.abtype == 3 || n.abtype == 4)
                return n.aanvoertype == 1 ? QStringLiteral("11") : QStringLiteral("10");
            return n.aanvoertype == 1 ? QStringLiteral("6") : QStringLiteral("5");
        }
        const bool gpPlusCode = n.gpcode.trimmed() == QLatin1String("GP+");
        if (cartNote)
            return plants ? (gpPlusCode ? QStringLiteral("9") : QStringLiteral("4"))
                          : (gpPlusCode ? QStringLiteral("8") : QStringLiteral("2"));
        return plants ? QStringLiteral("3") : QStringLiteral("1");
    }

    void lot(int i, const FlowavLot& p)
    {
        if (blank(p.aantalPerFust))
            throw EEABError(unexpected(QStringLiteral("aantal per fust leeg in %1 partij %2").arg(n.abvolgnr).arg(i)));
        if (blank(p.productCode))
            throw EEABError(unexpected(QStringLiteral("productcode leeg in %1 partij %2 ").arg(n.abvolgnr).arg(i)));
        // Below minor version 12 the quality group goes out as FTX+KWA. From version 12 on,
        // auction 1 sends it as IMD S98 instead, further below.
        const bool kwa = x.flowavMinor < 12 && (veil == 1 || veil == 4 || (veil == 3 && !bb)) && !n.qcode.isEmpty();
        if (kwa && n.qcode.size() > 2)
            throw EEABError(QStringLiteral("Kwaliteitsgroep is langer dan 2 tekens."));

        // The cart for PTY is picked with CeilDiv(i, 4) for auction 1 and CeilDiv(i, 5) for a
        // non-cart auction-3 note. An auction-3 cart note uses the lot index itself as the cart.
        // Auction 4 writes the note number.
        if (veil == 1)
            out << QStringLiteral("PTY+%1+%2'").arg(A(cartNoteNumber(CeilDiv(i, 4))), letter(i));
        else if (veil == 3 && cartNote)
            out << QStringLiteral("PTY+%1+A'").arg(A(cartNoteNumber(i)));
        else if (veil == 3)
            out << QStringLiteral("PTY+%1+%2'").arg(A(cartNoteNumber(CeilDiv(i, 5))), letter(i));
        else if (veil == 4)
            out << QStringLiteral("PTY+%1+%2'").arg(A(ZeroPad(n.abvolgnr, 6)), letter(i));
        // The recipient code is padded to two digits, so 3 becomes "03".
        out << QStringLiteral("NAD+DO+%1'").arg(x.recipientCode, 2, 10, QLatin1Char('0'));
        if (((veil == 1 && n.abtype == 1) || (veil == 3 && bb)) && !blank(n.koperNrFH))
            out << QStringLiteral("NAD+BY+%1'").arg(A(n.koperNrFH));
        else if (veil == 4 && (n.abtype == 1 || n.abtype == 2) && !blank(n.koperNrPlantion))
            out << QStringLiteral("NAD+BY+%1'").arg(A(ZeroPad(n.koperNrPlantion.trimmed(), 6)));
        out << QStringLiteral("NAD+MF+%1'").arg(A(n.aanvoerdernr));
        if (!blank(n.fustAanvNr))
            out << QStringLiteral("NAD+CW+%1'").arg(A(n.fustAanvNr));
        if (veil == 1 && !blank(n.dcAfrekNr))
            out << QStringLiteral("NAD+OV+%1'").arg(A(n.dcAfrekNr.trimmed()));
        // Trailing empty elements are dropped so that the segment ends without stray '+'. With
        // only the street filled, it reads "NAD+DP+loc:160:9+++street'".
        if (bb && !blank(n.locatie)) {
            QStringList elements{QString(), QString(), A(n.locStraatNr.trimmed()), A(n.locPlaats.trimmed()), QString(),
                                 A(n.locPostcode.trimmed()), A(n.locLandcode.trimmed())};
            while (!elements.isEmpty() && elements.last().isEmpty())
                elements.removeLast();
            QString segment = QStringLiteral("NAD+DP+%1:160:9").arg(A(n.locatie.trimmed()));
            for (const QString& e : std::as_const(elements))
                segment += QLatin1Char('+') + e;
            out << segment + QLatin1Char('\'');
        }
        // Writes a GLN party only when its condition holds and the GLN is not blank. Carrier and
        // connect-car are always considered, and the other three only for bb.
        const auto party = [this](const char* qualifier, const QString& gln, bool when) {
            if (when && !blank(gln))
                out << QStringLiteral("NAD+%1+%2:160:9'").arg(QLatin1String(qualifier), A(gln));
        };
        party("CA", n.carrier, true);
        party("CH", n.connectCar, true);
        party("HC", n.overslagLoc, bb);
        party("DS", n.distributor, bb);
        party("LC", n.fiscalRep, bb);
        if (bb && !blank(n.incotermsTod)) {
            out << QStringLiteral("TOD+6++%1:3E:4'").arg(A(n.incotermsTod));
            const QString id = n.incotermsLocId.trimmed();
            const QString descr = A(n.incotermsLocDescr.trimmed());
            // A 13-character location id is coded 160:9 and a 2-character id 229:5. Any other
            // length writes no LOC.
            if (id.size() == 13)
                out << QStringLiteral("LOC+1+%1:160:9:%2'").arg(A(id), descr);
            else if (id.size() == 2)
                out << QStringLiteral("LOC+1+%1:229:5:%2'").arg(A(id), descr);
        }
        if (veil == 3 && !bb && n.zelfkeuren)
            out << QStringLiteral("FTX+AAY++J'");
        if (veil == 1 || veil == 3 || veil == 4)
            out << QStringLiteral("FTX+ABM++%1'").arg(abmCode());
        if ((veil == 1 || veil == 4) && bb)
            out << (n.bbZelfBesteld ? QStringLiteral("FTX+COI++J'") : QStringLiteral("FTX+COI++N'"));
        if (kwa)
            out << QStringLiteral("FTX+KWA++%1'").arg(A(n.qcode));
        if (veil == 1 && !blank(p.opm))
            out << QStringLiteral("FTX+ACB+++%1'").arg(FlowavRemark(p.opm));
        if (!blank(n.veilgroepnr) && (veil == 1 || veil == 4 || (veil == 3 && !bb)))
            out << QStringLiteral("FTX+PRD++%1'").arg(A(n.veilgroepnr));
        // The DTM segments are built for the first lot and reused unchanged for every later lot of
        // the note.
        if (dates.isEmpty())
            dates << QStringLiteral("DTM+97:%1:102'").arg(n.sellDate.toString(QStringLiteral("yyyyMMdd")))
                  << QStringLiteral("DTM+50:%1:102'").arg(deliveryAt.toString(QStringLiteral("yyyyMMdd")))
                  << QStringLiteral("DTM+50:%1:401'").arg(deliveryAt.toString(QStringLiteral("hhmm")));
        out << dates;
        out << QStringLiteral("GDS+%1'").arg(A(p.productCode));
        QString pia = QStringLiteral("PIA+5");
        const std::pair<const QString*, const char*> piaParts[] = {
            {&p.piaCC, ":CC:57:9"}, {&p.piaSA, ":SA:57:91"}, {&p.piaIN, ":IN:57:92"}, {&p.piaUA, ":UA:57:92"}};
        for (const auto& [value, suffix] : piaParts) {
            if (!blank(*value))
                pia += QLatin1Char('+') + A(value->trimmed()) + QLatin1String(suffix);
        }
        // "PIA+5" alone is 5 characters, so a longer string means at least one code was added.
        if (pia.size() > 5)
            out << pia + QLatin1Char('\'');
        for (int k = 1; k <= 10; ++k) {
            const QString imd = SortCharacteristicSegment(p.sk, p.skValue, k);
            if (!imd.isEmpty())
                out << imd;
        }
        if (!p.countryOfOrigin.isEmpty())
            out << QStringLiteral("IMD++S62+%1'").arg(A(p.countryOfOrigin));
        const auto imd = [this](const char* code, const QString& value, bool when) {
            if (when && !blank(value))
                out << QStringLiteral("IMD++%1+%2'").arg(QLatin1String(code), A(ZeroPad(value.trimmed(), 3)));
        };
        // The info code is sent only for auction 3. The inspection and P codes are sent for every
        // auction when they are not blank.
        imd("I01", p.infoCode, veil == 3);
        imd("K01", p.keurcode1, true);
        imd("K02", p.keurcode2, true);
        imd("P01", p.pka, true);
        imd("P02", p.pkb, true);
        imd("P03", p.pkc, true);
        if (x.flowavMinor >= 12 && veil == 1 && !blank(n.qcode))
            out << QStringLiteral("IMD++S98+%1'").arg(A(n.qcode.trimmed()));
        if (x.flowavMinor >= 12 && !p.productNaamAlt.isEmpty())
            out << QStringLiteral("IMD++S99+000:::%1'").arg(A(p.productNaamAlt));
        if (p.fustcode > 0)
            out << QStringLiteral("PAC+++%1'").arg(p.fustcode);
        out << QStringLiteral("QTY+52:%1'").arg(A(p.aantalPerFust));
        if (!p.serviceCode.isEmpty())
            out << QStringLiteral("RFF+ACL:%1'").arg(A(p.serviceCode));
        if (veil == 3 && n.veilvestnr == 24 && !p.plantenPasPoortnr.isEmpty())
            out << QStringLiteral("RFF+AIR:%1'").arg(A(p.plantenPasPoortnr));
        // The related note number appears only on the first lot.
        if (veil == 3 && !n.monsterbrief && !blank(n.relatedAvbnr) && n.ladingdrager == 1 && i == 1)
            out << QStringLiteral("RFF+ACE:%1'").arg(A(n.relatedAvbnr));
        // Auction 4 sends the order numbers untrimmed, and the other auctions trim them.
        if (bb && !blank(p.bbOrderNr))
            out << QStringLiteral("RFF+IL:%1'").arg(A(veil == 4 ? p.bbOrderNr : p.bbOrderNr.trimmed()));
        if (bb && !blank(p.bbKoperOrdNr))
            out << QStringLiteral("RFF+ON:%1'").arg(A(veil == 4 ? p.bbKoperOrdNr : p.bbKoperOrdNr.trimmed()));
        if (!blank(p.aanbodRegelId))
            out << QStringLiteral("RFF+AAG:%1'").arg(A(p.aanbodRegelId.trimmed()));
        pictures(i, p);
        // Any price above 0.0001 counts as set. A bb note sends the invoice price, and other notes
        // send the AP, NE and PRO informative prices.
        if (bb && p.bbPrijs > 0.0001)
            out << QStringLiteral("PRI+INV:%1'").arg(thousandths(p.bbPrijs));
        if (!bb) {
            const std::pair<double, const char*> prices[] = {{p.prijsAP, "AP"}, {p.prijsNE, "NE"}, {p.prijsPRO, "PRO"}};
            for (const auto& [price, code] : prices) {
                if (price > 0.0001)
                    out << QStringLiteral("PRI+INF:%1::%2'").arg(thousandths(price), QLatin1String(code));
            }
        }
        cartGroups(i, p);
    }

    // Explicit picture references take precedence, and only without them is a photo-service
    // reference generated. Both use the first 13 characters of the company GLN.
    void pictures(int i, const FlowavLot& p)
    {
        const QString gln = n.companyGln.left(13);
        if (!blank(p.beeldIrns)) {
            int k = 0;
            for (QString ref : memoLines(p.beeldIrns.trimmed())) {
                if (blank(ref))
                    continue;
                ++k;
                if (ref.size() <= 13)
                    ref.prepend(gln);
                // If the GLN is blank, a short reference such as "123" stays at 13 characters or
                // fewer and throws here.
                if (ref.size() <= 13)
                    throw EEABError(QStringLiteral("Beeld IRN nr. moet uit 14 tot 26 cijfers bestaan\r\nControleer uw 13 "
                                                   "cijferig GLN (EAN) nr. in uw\r\nBeeldveil- of Afleverings-instellingen "
                                                   "/ Bedrijfsgegevens"));
                out << QStringLiteral("RFF+IRN:%1::%2'").arg(A(ref)).arg(k);
            }
            return;
        }
        if (!n.fotodienst)
            return;
        if (gln.size() < 13)
            throw EEABError(QStringLiteral("Voor Fotodienst moet uw bedrijfs EAN nummer 13 cijfers bestaan\r\nControleer "
                                           "uw 13 cijferig GLN (EAN) nr. in uw\r\nBeeldveil- of Afleverings-instellingen "
                                           "/ Bedrijfsgegevens"));
        // The generated reference gets the GLN in front and is written as picture 1. Empty output
        // writes nothing.
        const QString ref = kv::core::FotodienstIRN(veil, i, n.volgwagens, n.aanvoerdernr.trimmed().toInt(), n.abvolgnr,
                                                    n.sellDateShortText);
        if (!ref.isEmpty())
            out << QStringLiteral("RFF+IRN:%1::1'").arg(A(gln + ref));
    }

    void cartGroups(int i, const FlowavLot& p)
    {
        // Auctions 1 and 4 write one SGP per cart, each with that cart's share of the lot's
        // packages from FustenOpKar. Auction 1 follows each SGP with an ACH lot reference.
        if (veil == 1 || veil == 4) {
            // The lot's reference is the same on every cart unless each cart has its own note.
            QString lotReference;
            if (veil == 1 && !cartNote)
                lotReference = QStringLiteral("RFF+ACH:%1'").arg(A(cartLotReference(CeilDiv(i, 4), letter(i))));
            for (int m = 1; m <= nwc; ++m) {
                out << cartGroup(m, kv::core::FustenOpKar(n.fustenPerKar, n.fustenRestKar, m, nwc, p.fustCount));
                if (veil == 1)
                    out << (cartNote ? QStringLiteral("RFF+ACH:%1'").arg(A(cartLotReference(m, letter(i))))
                                     : lotReference);
            }
            return;
        }
        // Cart notes use the note number unless the note is bb with no packaging charge. That
        // case, and every non-cart note, writes "0".
        const QString first = cartNote && !(bb && n.noFustCharge) ? n.abvolgnr : QStringLiteral("0");
        // The count is the whole fustCount for a bb single note of aanvoertype 1 or for a note
        // with several lots. Otherwise it is the lot's share, with the lot index taken as the
        // cart.
        const int count = (bb && n.aanvoertype == 1 && n.singleAvb) || lots.size() > 1
                              ? p.fustCount
                              : kv::core::FustenOpKar(n.fustenPerKar, n.fustenRestKar, i, nwc, p.fustCount);
        out << QStringLiteral("SGP+%1+%2'").arg(A(first)).arg(count);
    }

    // SGP+cart id+count: the cart's part is made once; the count goes where its marker is when that is
    // the only one left, as arg() would put it.
    QString cartGroup(int cart, int count)
    {
        // Heads are cached by cart number, so the equipment id is built once even though every lot
        // asks for it.
        const size_t at = size_t(cart);
        if (at >= cartGroupHeads.size())
            cartGroupHeads.resize(at + 1);
        CartGroupHead& head = cartGroupHeads[at];
        if (head.text.isNull()) {
            head.text = QStringLiteral("SGP+%1+%2'").arg(A(cartEquipmentId(cart)));
            // The fast path is kept only when exactly one '%' is left and the text ends with
            // "%2'". For id "12345" the head is "SGP+12345+%2'" with the marker at 10, so count 7
            // gives "SGP+12345+7'".
            const qsizetype marker = head.text.indexOf(QLatin1Char('%'));
            if (marker >= 0 && head.text.indexOf(QLatin1Char('%'), marker + 1) < 0
                && QStringView(head.text).mid(marker) == QLatin1String("%2'"))
                head.marker = marker;
        }
        // When the id contains a '%' itself, arg() fills the count in instead.
        if (head.marker < 0)
            return head.text.arg(count);
        const QString number = QString::number(count);
        QString line;
        line.reserve(head.marker + number.size() + 1);
        line.append(QStringView(head.text).left(head.marker));
        line.append(number);
        line.append(QLatin1Char('\''));
        return line;
    }

    // The cart segments after the lots: of cart alone in a message per cart, of every cart (everyCart)
    // in the note's one message.
    void carts(bool isLastCart, int cart, bool everyCart)
    {
        // Auctions 1 and 4, and GP+ notes, write an EQD for every cart. Auction 4 takes the ids
        // from the karnrs lines, using "0" when a line is missing or blank. GP+ writes an empty
        // id.
        if (veil == 1 || veil == 4 || gpPlus) {
            const QStringList karnrs = memoLines(n.karnrs);
            for (int m = 1; m <= nwc; ++m) {
                QString id;
                if (veil == 4) {
                    id = m <= karnrs.size() ? karnrs.at(m - 1).trimmed() : QString();
                    if (id.isEmpty())
                        id = QStringLiteral("0");
                } else if (!gpPlus) {
                    id = cartEquipmentId(m);
                }
                out << QStringLiteral("EQD+BX+%1+%2'").arg(A(id), cartChar);
                shelves(m == nwc);
                rfid(m);
            }
            return;
        }
        const QString id = A(reference);
        const QString type = bb && n.noFustCharge ? QStringLiteral("0") : cartChar;
        // In the bb single-note case of aanvoertype 1, a note with a packaging charge writes an
        // EQD and shelves per cart. Without the charge, one EQD plus an EQD 999 with the cart
        // count is written on the first cart. RFID is written for every cart in both cases.
        if (bb && n.aanvoertype == 1 && n.singleAvb) {
            for (int m = 1; m <= nwc; ++m) {
                if (!n.noFustCharge) {
                    out << QStringLiteral("EQD+BX+%1+%2'").arg(id, type);
                    shelves(m == nwc);
                } else if (m == 1) {
                    out << QStringLiteral("EQD+BX+%1+%2'").arg(id, type);
                    out << QStringLiteral("EQD+999++%1'").arg(cartChar);
                    out << QStringLiteral("EQN+%1'").arg(nwc);
                    shelves(m == nwc);
                }
                rfid(m);
            }
            return;
        }
        if (everyCart && nwc > 1) {
            // Each cart with its own note number, shelves (the last one's rest) and RFID number.
            for (int m = 1; m <= nwc; ++m) {
                out << QStringLiteral("EQD+BX+%1+%2'").arg(A(cartNoteNumber(m)), type);
                shelves(m == nwc);
                rfid(m);
            }
            return;
        }
        // This is the case of a single cart, or of one message per cart: the message reference
        // serves as the id.
        out << QStringLiteral("EQD+BX+%1+%2'").arg(id, type);
        shelves(isLastCart);
        rfid(cart);
    }

    void shelves(bool isLastCart)
    {
        // The last cart uses legbordenRestKar when it is set, and the others use legbordenPerKar.
        // A count of zero or less writes nothing.
        const int count = isLastCart && n.legbordenRestKar ? *n.legbordenRestKar : n.legbordenPerKar;
        if (count <= 0)
            return;
        const QString unit = n.ladingdrager == 1 ? QStringLiteral("11") : QStringLiteral("19");
        if (n.noFustCharge) {
            out << QStringLiteral("EQD+999++%1'").arg(unit);
            // Without a packaging charge, the total from KarrenTotal is written instead of a
            // per-cart count.
            out << QStringLiteral("EQN+%1'").arg(kv::core::KarrenTotal(n.nwagens, n.legbordenPerKar, n.legbordenRestKar));
        } else {
            out << QStringLiteral("EQN+%1:%2'").arg(count).arg(unit);
        }
    }

    void rfid(int cart)
    {
        const QStringList numbers = memoLines(n.rfidWagenNrs);
        // The cart's number is line cart of rfidWagenNrs. When that line is missing, no RFF+AAQ is
        // written.
        if (numbers.size() < cart)
            return;
        QString segment = QStringLiteral("RFF+AAQ:") + A(numbers.at(cart - 1));
        if (!blank(n.rfidRefVer))
            segment += QStringLiteral("::") + A(n.rfidRefVer.trimmed());
        out << segment + QLatin1Char('\'');
    }

    const FlowavNote& n;
    const QList<FlowavLot>& lots;
    FlowavInterchange& x;
    QStringList& out;
    int veil = 0;
    bool bb = false;
    int nwc = 1;
    int perKar = 0;
    QString cartChar;
    bool cartNote = false;
    bool gpPlus = false;
    QDateTime deliveryAt;
    // This is the reference of the message being written, set by header() and repeated by
    // trailer().
    QString reference;
    qsizetype unhIndex = 0;
    QStringList dates; // the DTM segments, alike for every lot
    // These are mutable so that the const lookups can fill the memos.
    mutable std::vector<std::optional<QString>> noteNumbers;
    mutable std::vector<std::optional<QString>> equipmentIds;
    struct CartGroupHead
    {
        QString text;          // SGP of a cart, its count still to be filled in
        qsizetype marker = -1; // where the count goes
    };
    std::vector<CartGroupHead> cartGroupHeads;
};

} // namespace

QString FlowavRemark(const QString& remark)
{
    // Level-A text of up to 70 data characters is returned as it is. Longer text gets ':' after
    // its 70th data character. A '?' and the character after it count as one, so the split never
    // falls inside such a pair. With 100 plain characters the result is 70, then ':', then 30.
    const QString written = LevelA(remark);
    if (LevelADataLength(written) <= 70)
        return written;
    int data = 0;
    qsizetype at = 0;
    while (at < written.size() && data < 70) {
        if (written.at(at) == QLatin1Char('?'))
            ++at;
        ++at;
        ++data;
    }
    return written.left(at) + QLatin1Char(':') + written.mid(at);
}

int FlowavRecipientCode(const FlowavNote& note)
{
    // Auction 1 uses veilvestnr, or 1 when that is 0. Auction 3 uses 10 for abtype 1 to 3 or 5,
    // and otherwise veilvestnr or 3. Every other auction uses 6.
    switch (note.veilingnr) {
    case 1:
        return note.veilvestnr == 0 ? 1 : note.veilvestnr;
    case 3:
        return (note.abtype >= 1 && note.abtype <= 3) || note.abtype == 5 ? 10
               : note.veilvestnr == 0                                     ? 3
                                                                          : note.veilvestnr;
    default:
        return 6;
    }
}

QString MakeUNB(const FlowavNote& note, int versionSetting, const QDateTime& now, const QString& applicationReference,
                QString& lastControlRef, FlowavInterchange& interchange, const ControlReferenceSource& references)
{
    const int veil = note.veilingnr;
    // An unknown auction throws std::runtime_error, not EEABError.
    if (veil != 1 && veil != 3 && veil != 4)
        throw std::runtime_error("Veilingnr. unknown for FLOWAV version");
    if (versionSetting != 27 && versionSetting != 28 && versionSetting != 212)
        throw EEABError(QStringLiteral("Ongeldige FLOWAV Versie"));
    const QString version = QString::number(versionSetting);
    interchange = FlowavInterchange{};
    // The first digit of the setting is the major version and the rest is the minor version. 212
    // gives minor 12 and "002:012", and 27 gives minor 7 and "002:007".
    interchange.flowavMinor = version.mid(1, 2).toInt();
    interchange.flowavVersion =
        QStringLiteral("00%1:%2").arg(version.at(0)).arg(interchange.flowavMinor, 3, 10, QLatin1Char('0'));
    interchange.recipientCode = FlowavRecipientCode(note);
    // The reference comes from the given source when it is set, otherwise from
    // NextControlReference. Either one is handed lastControlRef by reference.
    interchange.controlRef = references ? references(now, lastControlRef) : NextControlReference(now, lastControlRef);
    const bool test = kv::core::AVBStatusFlags(note.status) & kv::core::AVBStatusFlag(kv::core::StTestMessage);
    // The supplier number is the sender. The recipient code is padded to two digits, and the last
    // element marks a test message.
    return QStringLiteral("UNB+UNOA:2+%1:ZZ+%2:ZZ+%3:%4+%5++%6++1++%7'")
        .arg(A(note.aanvoerdernr))
        .arg(interchange.recipientCode, 2, 10, QLatin1Char('0'))
        .arg(now.toString(QStringLiteral("yyMMdd")), now.toString(QStringLiteral("hhmm")), interchange.controlRef,
             A(applicationReference), test ? QStringLiteral("1") : QStringLiteral("0"));
}

QString MakeUNZ(const FlowavInterchange& interchange)
{
    // messageCount is raised by every header() call since MakeUNB reset it.
    return QStringLiteral("UNZ+%1+%2'").arg(interchange.messageCount).arg(interchange.controlRef);
}

void AddEDImessage(const FlowavNote& note, const QList<FlowavLot>& lots, FlowavInterchange& interchange,
                   QStringList& lines)
{
    // The size of lines and the message count are noted before the note is written, so that a
    // failure can restore both.
    const qsizetype size = lines.size();
    const int count = interchange.messageCount;
    QString failure;
    try {
        MessageWriter(note, lots, interchange, lines).write();
        return;
    } catch (const EEABError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = kv::ui::exceptionMessage(e);
    }
    // A failed note leaves nothing of itself in the interchange.
    lines.resize(size);
    interchange.messageCount = count;
    throw EEABError(failure + QStringLiteral("\r\n") + EdiMessageFailedText(note.abvolgnr, note.aanvoerdernr, note.veilingnr));
}

} // namespace kv::messaging
