/*
 * Builds one EDIFACT interchange, from UNB to UNZ, that carries a single CLOCKT message for a
 * supply note, and appends each segment as a string to the caller's list. AddEKTmessage wraps
 * writeInterchange. writeInterchange writes the UNB header and the message head (UNH, BGM, DTM and
 * the NAD parties), then one segment group per lot through addLot, and ends with UNT and UNZ. The
 * control reference comes from the context's source or from NextControlReference, which is handed
 * the shared lastControlRef when the context has one. A validation failure throws EEABError, and
 * AddEKTmessage extends its text with the note's failure lines.
 */
#include "messaging/ektwriter.h"

#include "core/codes/codevalues.h"
#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "core/util/jqutil.h"
#include "messaging/edifactwriter.h"
#include "platform/messagetexts.h"

namespace kv::messaging {

namespace {

using kv::util::ZeroPad;

// Writes each segment value in level A characters.
QString A(const QString& value)
{
    return LevelA(value);
}

// Trims the value, parses it as a 64-bit integer and writes it back in plain form, so " 0042 "
// becomes "42". Empty text, non-numeric text or a number beyond 64 bits throws EEABError naming
// the field as what.
QString integerText(const QString& value, const QString& what)
{
    bool ok = false;
    const qlonglong n = value.trimmed().toLongLong(&ok);
    if (!ok)
        throw EEABError(QStringLiteral("%1 \"%2\" is geen geldig getal").arg(what, value));
    return QString::number(n);
}

// Appends one lot's group, LIN through EQD, to out. index is the 1-based lot position and appears
// only in the error text. cartCode is the note's carrier code, which the caller works out once for
// all lots.
void addLot(const EktNote& note, const EktLot& lot, int index, const QString& cartCode, QStringList& out)
{
    const QString noteNumber = note.abvolgnr;
    if (lot.productCode.trimmed().isEmpty())
        throw EEABError(QStringLiteral("Productcode niet ingevuld in nota %1 partij %2.\r\nProductcode moet zijn "
                                       "ingevuld voor EKT")
                            .arg(noteNumber)
                            .arg(index));
    // The lot letter comes from partijnr and the auction's lots-per-cart count. It is appended to
    // the note number in RFF+AGJ and is the second element of RFF+ACE.
    const QString letter = kv::util::SeqLetter(lot.partijnr, kv::core::PartijenPerKar(note.veilingnr));
    // The blank check above runs first, so a non-blank code that is not numeric fails here
    // instead.
    out << QStringLiteral("LIN+++%1:VBN'").arg(integerText(lot.productCode, QStringLiteral("Productcode")));
    // No delivery date-time is the zero date-time, as in the note's FLOWAV message.
    const QTime delivery = note.deliveryDateTime.isValid() ? note.deliveryDateTime.time() : QTime(0, 0);
    out << QStringLiteral("DTM+9:%1:402'").arg(delivery.toString(QStringLiteral("hhmmss")));
    out << QStringLiteral("NAD+MF+%1'").arg(integerText(note.aanvoerdernr, QStringLiteral("Aanvoerdersnummer")));
    if (!lot.bbKoperOrdNr.trimmed().isEmpty())
        out << QStringLiteral("RFF+ON:%1'").arg(A(lot.bbKoperOrdNr));
    if (!lot.aanbodRegelId.trimmed().isEmpty())
        out << QStringLiteral("RFF+AAG:%1'").arg(A(lot.aanbodRegelId.trimmed()));
    out << QStringLiteral("RFF+AGJ:%1'").arg(A(noteNumber.trimmed() + letter));
    out << QStringLiteral("RFF+FAC:99'");
    out << QStringLiteral("RFF+ACE:%1:%2'").arg(A(noteNumber), letter);
    // A note for any auction gets qualifier 3. Direct delivery (veilingnr 0) gets 0.
    out << (note.veilingnr != 0 ? QStringLiteral("RFF+FAN:3'") : QStringLiteral("RFF+FAN:0'"));
    // k counts only the references that are written, so skipped blank lines leave no gaps. The
    // lines "a", "", "b" get IRN numbers 1 and 2.
    int k = 0;
    const QStringList refs = lot.beeldIrns.trimmed().split(QLatin1Char('\n'));
    for (QString ref : refs) {
        ref.remove(QLatin1Char('\r'));
        if (ref.trimmed().isEmpty())
            continue;
        // A reference of up to 13 characters gets the company GLN put in front of it. Longer
        // references are written unchanged.
        if (ref.size() <= 13)
            ref.prepend(note.companyGln);
        out << QStringLiteral("RFF+IRN:%1::%2'").arg(A(ref)).arg(++k);
    }
    out << QStringLiteral("QTY+52:%1'").arg(A(lot.aantalPerFust));
    out << QStringLiteral("QTY+66:%1'").arg(A(lot.fustCount));
    if (!lot.opm.trimmed().isEmpty())
        out << QStringLiteral("FTX+ACB+++%1'").arg(A(lot.opm));
    // The price is written with three decimals, so 0.5 gives "PRI+INV:0.500'".
    out << QStringLiteral("PRI+INV:%1'").arg(QString::number(lot.bbPrijs, 'f', 3));
    // The four PIA codes go in this fixed order, and blank ones are skipped. The segment is
    // written only when at least one code is set: with only SA and UA filled it is
    // "PIA+5+s:SA:57:91+u:UA:57:9'".
    const struct
    {
        const QString& value;
        const char* suffix;
    } pia[] = {{lot.piaCC, ":CC:57:9"}, {lot.piaSA, ":SA:57:91"}, {lot.piaIN, ":IN:57:92"}, {lot.piaUA, ":UA:57:9"}};
    QString piaSegment = QStringLiteral("PIA+5");
    bool anyPia = false;
    for (const auto& p : pia) {
        if (p.value.trimmed().isEmpty())
            continue;
        anyPia = true;
        piaSegment += QLatin1Char('+') + A(p.value.trimmed()) + QLatin1String(p.suffix);
    }
    if (anyPia)
        out << piaSegment + QLatin1Char('\'');
    // Sort characteristics 1 to 10 are tried in order. A characteristic for which
    // SortCharacteristicSegment returns empty text is left out.
    for (int n = 1; n <= 10; ++n) {
        const QString imd = SortCharacteristicSegment(lot.sk, lot.skValue, n);
        if (!imd.isEmpty())
            out << imd;
    }
    if (!lot.countryOfOrigin.isEmpty())
        out << QStringLiteral("IMD++S62+%1'").arg(A(lot.countryOfOrigin));
    // The quality and inspection codes are trimmed and passed through ZeroPad with width 3 before
    // being written. Blank ones produce no segment.
    const struct
    {
        const QString& value;
        const char* code;
    } imds[] = {{lot.keurcode1, "K01"}, {lot.keurcode2, "K02"}, {lot.pka, "P01"}, {lot.pkb, "P02"}, {lot.pkc, "P03"}};
    for (const auto& d : imds) {
        if (!d.value.trimmed().isEmpty())
            out << QStringLiteral("IMD++%1+%2'").arg(QLatin1String(d.code), A(ZeroPad(d.value.trimmed(), 3)));
    }
    // The S98 quality code is sent only for auction 1.
    if (note.veilingnr == 1 && !note.qcode.trimmed().isEmpty())
        out << QStringLiteral("IMD++S98+%1'").arg(A(note.qcode.trimmed()));
    // A fustcode of zero or less means there is no packaging code, so no PAC is written.
    if (lot.fustcode > 0)
        out << QStringLiteral("PAC+++%1'").arg(lot.fustcode);
    // Every lot group ends with the same EQD, which carries the note's cart code.
    out << QStringLiteral("EQD+BX++%1'").arg(cartCode);
}

// Writes the whole interchange for the note. The GLN check runs before any line is appended. The
// empty-lots check runs after UNB is appended, so that line stays in lines if it throws.
void writeInterchange(const EktNote& note, const QList<EktLot>& lots, const EktContext& context, QStringList& lines)
{
    // Only the first 13 characters of the GLN are used. A shorter GLN fails the check that
    // follows.
    const QString gln = note.companyGln.left(13);
    QString localLast;
    // last refers to the run's shared control reference when the context gives one. Otherwise it
    // refers to a local string that lives only for this call.
    QString& last = context.lastControlRef ? *context.lastControlRef : localLast;
    if (gln.size() < 13)
        throw EEABError(QStringLiteral("Bedrijfs EAN moet uit 13 cijfers bestaan.\r\nControleer uw 13 cijferig GLN (EAN) "
                                       "nr. in uw\r\nAfleverings-instellingen / Bedrijfsgegevens."));
    const QString controlRef = context.references ? context.references(context.now, last) : NextControlReference(context.now, last);
    // The last UNB element is "1" when the status flags include StTestMessage, otherwise "0".
    const bool test = kv::core::AVBStatusFlags(note.status) & kv::core::AVBStatusFlag(kv::core::StTestMessage);
    lines << QStringLiteral("UNB+UNOA:2+%1:14+%2:ZZ+%3:%4+%5++%6++++%7'")
                 .arg(A(gln), A(note.eanBuyer), context.now.toString(QStringLiteral("yyMMdd")),
                      context.now.toString(QStringLiteral("hhmm")), controlRef, A(context.applicationReference),
                      test ? QStringLiteral("1") : QStringLiteral("0"));
    // The count of this interchange alone: an interchange written around it keeps its own.
    int messageCount = 0;
    const QString cartCode = kv::core::LadingdragerEDIcode(note.ladingdrager);
    if (lots.isEmpty())
        throw EEABError(QStringLiteral("Onverwachte fout: geen partijen in aanvoerbrief (AddEKTmessage)\r\n\r\n")
                        + kv::texts::reportToOstrevan() + QStringLiteral("\r\n\r\n") + kv::texts::restartComputer());
    // The reference is the first 14 characters of the note number, in level A. UNH and UNT both
    // carry it.
    const QString reference = A(note.abvolgnr.left(14));
    // unh remembers where UNH sits, so that UNT can count its message's segments.
    const qsizetype unh = lines.size();
    lines << QStringLiteral("UNH+%1+CLOCKT:003:007:EF'").arg(reference);
    ++messageCount;
    lines << QStringLiteral("BGM+231'");
    lines << QStringLiteral("DTM+97:%1:102'").arg(note.sellDate.toString(QStringLiteral("yyyyMMdd")));
    // Auction 4 takes the buyer from koperNrPlantion, all others from koperNrFH. A blank buyer is
    // written as 0 instead of failing the integer check.
    const QString buyer = note.veilingnr == 4 ? note.koperNrPlantion : note.koperNrFH;
    lines << QStringLiteral("NAD+BY+%1'")
                 .arg(buyer.trimmed().isEmpty() ? QStringLiteral("0") : integerText(buyer, QStringLiteral("Kopernummer")));
    if (!note.locatie.trimmed().isEmpty())
        lines << QStringLiteral("NAD+DP+%1:160:9'").arg(A(note.locatie.trimmed()));
    // A positive ektNadFla overrides the FLA default for both auction and direct notes. A
    // direct-delivery note names the company's own GLN as the SE party.
    if (note.veilingnr != 0) {
        if (note.ektNadFla > 0)
            lines << QStringLiteral("NAD+FLA+%1'").arg(note.ektNadFla);
        else
            lines << (note.veilingnr == 1 ? QStringLiteral("NAD+FLA+1'") : QStringLiteral("NAD+FLA+10'"));
        lines << QStringLiteral("NAD+SE+8713783439043:160:9'");
    } else {
        lines << (note.ektNadFla > 0 ? QStringLiteral("NAD+FLA+%1'").arg(note.ektNadFla) : QStringLiteral("NAD+FLA+99'"));
        lines << QStringLiteral("NAD+SE+%1:160:9'").arg(A(gln.trimmed()));
    }
    int index = 0;
    for (const EktLot& lot : lots)
        addLot(note, lot, ++index, cartCode, lines);
    // lines.size() - unh counts UNH through the last lot segment, and the +1 adds UNT itself. With
    // UNH at index 1 and 20 lines before UNT, the count is 19 + 1 = 20.
    lines << QStringLiteral("UNT+%1+%2'").arg(lines.size() - unh + 1).arg(reference);
    // Exactly one message is written here, so the UNZ count is 1.
    lines << QStringLiteral("UNZ+%1+%2'").arg(messageCount).arg(controlRef);
}

} // namespace

// Only EEABError is caught. It is rethrown with EdiMessageFailedText for the note appended, and
// any other exception passes through unchanged.
void AddEKTmessage(const EktNote& note, const QList<EktLot>& lots, const EktContext& context, QStringList& lines)
{
    try {
        writeInterchange(note, lots, context, lines);
    } catch (const EEABError& e) {
        throw EEABError(e.message() + QStringLiteral("\r\n")
                        + EdiMessageFailedText(note.abvolgnr, note.aanvoerdernr, note.veilingnr));
    }
}

} // namespace kv::messaging
