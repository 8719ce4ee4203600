/*
 * Judges a supply note, as described by NoteFacts and the related structs, against the rules for
 * saving, printing and sending. Each check returns an empty text or nullopt when it passes, and
 * otherwise the message and the tab to show. The status helpers read or rewrite single character
 * positions of the STATUS text. FustStockDelta nets shown container counts against current ones,
 * and MapOrderLine turns one order line into counts, a cart split and sort-characteristic slots.
 * The functions keep no state of their own, so they may be called in any order.
 */
#include "supplynotes/noterules.h"

#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "core/notes/textnumber.h"
#include "platform/messagetexts.h"

#include <QVariantList>

#include <cmath>
#include <limits>

namespace kv::supplynotes {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString fmt(const char* pattern, const QVariantList& args)
{
    return kv::texts::format(QString::fromUtf8(pattern), args);
}

bool isBlank(const QString& s)
{
    return s.trimmed().isEmpty();
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool gpExemptLocation(int vestnr)
{
    return vestnr == 5 || vestnr == 24;
}

// STATUS positions are 1-based, and a position outside the text reads as a blank, so a short or
// empty status answers "not set" instead of failing.
QChar statusAt(const QString& status, int position)
{
    return position >= 1 && position <= status.size() ? status.at(position - 1) : QChar(u' ');
}

} // namespace

bool IsWholeNumber(const QString& text)
{
    return core::TextToInt(text).has_value();
}

QString MissingFieldCaption(const NoteFacts& note, NoteTab* tab)
{
    // tab is reset first, so a caller gets None whenever the caption is not the auction group's.
    // The order of the tests decides which caption wins: the auction group first (only when its
    // box is shown and the note is not BB), then the supplier number, then the note number.
    if (tab)
        *tab = NoteTab::None;
    if (note.veilgroepVisible && isBlank(note.veilgroepnr) && !note.bbNote) {
        if (tab)
            *tab = NoteTab::Partijen;
        return QStringLiteral("Veilgroepnr.");
    }
    // A supplier number of 0 or below counts as empty.
    if (note.aanvoerdernr <= 0)
        return QStringLiteral("Aanvoernummer");
    if (isBlank(note.abvolgnr))
        return QStringLiteral("Aanvoerbriefnr.");
    return {};
}

QString MissingFieldMessage(const QString& caption)
{
    return fmt("Error AVB 5\r\nAlle verplichte (witte) velden nog niet (correct) ingevuld!\r\n\r\nVeld = %s",
               {caption});
}

QString InvalidFieldText(const NoteFacts& note)
{
    // BB notes and notes without a visible group box are never judged here.
    if (note.bbNote || !note.veilgroepVisible)
        return {};
    // Only the first three trimmed characters must form a whole number, so "123X" passes on "123"
    // while "12A" fails.
    if (IsWholeNumber(note.veilgroepnr.trimmed().left(3)))
        return {};
    // Auction 3, auction 1 with product type 3, and an unset auction accept any group text.
    if (note.veilingnr <= 0 || (note.veilingnr == 1 && note.productType == 3) || note.veilingnr == 3)
        return {};
    return QStringLiteral("Ongeldige tekens in Veilgroepnr (moet numeriek zijn)");
}

QString UnknownSupplierText(int aanvoerdernr, const QList<int>& known)
{
    // With no number, or no list to compare against, nothing is refused; the missing number is
    // left to MissingFieldCaption.
    if (aanvoerdernr <= 0 || known.isEmpty() || known.contains(aanvoerdernr))
        return {};
    return QStringLiteral("\"Aanvoerdernr.\" %1 is geen aanvoerdernummer van deze veiling.\r\n"
                          "Kies een aanvoerdernummer uit de lijst, of voeg het toe in de afleveringsinstellingen.")
        .arg(aanvoerdernr);
}

QString UnknownAuctionGroupText(const QString& veilgroepnr, const QStringList& known)
{
    const QString group = veilgroepnr.trimmed();
    if (group.isEmpty() || known.isEmpty())
        return {};
    // The comparison trims both sides but is case-sensitive.
    for (const QString& k : known)
        if (k.trimmed() == group)
            return {};
    return QStringLiteral("\"Veilgroep\" %1 is geen veilgroep van deze veiling.\r\n"
                          "Kies een veilgroep van deze veiling, of een snelcode van deze veiling.")
        .arg(group);
}

QString MissingCartFieldCaption(const NoteFacts& note)
{
    // Only a one-partij note with two or more carts needs the containers per cart.
    if (note.partijCount == 1 && note.nwagens >= 2 && note.fustenPerKar < 1)
        return QStringLiteral("Fusten Per Kar");
    return {};
}

QString CheckGPCartsText(const NoteFacts& note)
{
    if (note.gp) {
        // A GP note passes only with at least one cart, at least one container per cart and at
        // most one partij; locations 5 and 24 skip this rule.
        const bool passes = note.nwagens > 0 && note.fustenPerKar > 0 && note.partijCount < 2;
        if (!passes && !gpExemptLocation(note.vestnr))
            return fmt("Bij GP partijen moet aantal stuwwagens ingevuld en minimaal %d zijn,\r\n"
                       "fusten per kar moet ingevuld en minimaal 1 zijn\r\n"
                       "en mag er slechts een partijregel ingevuld zijn.",
                       {1});
    }
    // This rule holds whether or not the note is GP: several carts with several partijen are
    // refused unless ladingdrager is 1.
    if (note.nwagens > 1 && note.partijCount > 1 && note.ladingdrager != 1)
        return QStringLiteral("Aantal gewone stuwwagens mag niet meer dan 1 zijn\r\nbij kleine meerpartijen aanvoerbrief");
    return {};
}

std::optional<CheckFailure> CheckBBBuyer(const NoteFacts& note)
{
    if (!note.bbNote)
        return std::nullopt;
    const QString nr = note.koperNrFH.trimmed();
    // The buyer number must be a whole number other than zero, so "0", "" and "12a" all fail.
    if (IsWholeNumber(nr) && nr.toInt() != 0)
        return std::nullopt;
    const QString message = kv::texts::text("AVB", 11, QVariantList{QStringLiteral("Koper/veilingklantnummer")})
                            + QStringLiteral(".") + kCrLf + kCrLf
                            + QStringList{QStringLiteral("(Koper(veilingklant)nummer ongeldig, kies"),
                                          QStringLiteral(" koper met geldig kopernummer voor deze"),
                                          QStringLiteral(" veiling of vul kopernummer in"),
                                          QStringLiteral(" voor deze koper in bedrijfscodelijst)")}
                                  .join(kCrLf);
    return CheckFailure{message, NoteTab::BB};
}

std::optional<CheckFailure> CheckAuctionGroup(const NoteFacts& note, const QString& groupDescription)
{
    // Only auctions 1 and 3 are checked.
    if (note.veilingnr != 1 && note.veilingnr != 3)
        return std::nullopt;
    const QString description = groupDescription.toUpper();
    // The uppercase description must contain " GP" but not " GPO", so "ROZEN GP" is checked and
    // "ROZEN GPO" is not.
    if (!description.contains(QLatin1String(" GP")) || description.contains(QLatin1String(" GPO")))
        return std::nullopt;
    if (note.partijCount > 1)
        return CheckFailure{fmt("Veilgroep %s (%s) kan alleen voor GP partijen\r\n"
                                "en dus voor slechts een partij per aanvoerbrief gebruikt worden.",
                                {note.veilgroepnr, description}),
                            NoteTab::Partijen};
    if (!note.gp)
        return CheckFailure{fmt("Voor veilgroep %s (%s)\r\nmoet GP aanduiding geselecteerd zijn.",
                                {note.veilgroepnr, description}),
                            NoteTab::None};
    return std::nullopt;
}

std::optional<CheckFailure> CheckPartijCount(const NoteFacts& note)
{
    // With no partijen yet, the first one may always be added.
    if (note.partijCount <= 0)
        return std::nullopt;
    const int max = kv::core::MaxPartijenPerEAB(note.veilingnr);
    // The count is taken before adding, so with a maximum of 10 the error comes once 10 already
    // exist.
    if (note.partijCount >= max)
        return CheckFailure{fmt("Error AVB 1\r\nNiet meer dan %d partijen per EAB toegestaan.\r\n"
                                "Ga terug met Ok voor een nieuwe aanvoerbrief.",
                                {max}),
                            NoteTab::None};
    // Once one partij exists, no second is allowed for multi-cart notes, for GP notes outside the
    // exempt locations, or for the listed location-24 combination.
    const bool oneOnly = note.nwagens > 1 || (note.gp && !gpExemptLocation(note.vestnr))
                         || (note.vestnr == 24 && note.productType == 3 && note.ladingdrager == 1);
    if (oneOnly)
        return CheckFailure{QStringLiteral("Aantal partijen mag niet meer dan 1 zijn\r\n"
                                           "voor een GP/meerkarren brief of VRM Planten DC"),
                            NoteTab::Partijen};
    return std::nullopt;
}

bool IsValidSortCode(const QString& code)
{
    const QString c = code.trimmed();
    // The code is checked after trimming: " s20 " passes, while "S2" and "20S" fail. Only ASCII
    // letters and digits count.
    return c.size() == 3 && isAsciiLetter(c[0]) && isAsciiDigit(c[1]) && isAsciiDigit(c[2]);
}

std::optional<CheckFailure> CheckSortCode(const SortCharacteristic& sk)
{
    const bool hasCode = !isBlank(sk.code);
    const bool hasValue = !isBlank(sk.value);
    // Only characteristics 1 to 4 with a visible grid column send the user to the Partijen tab.
    const bool onGrid = sk.n <= 4 && sk.columnVisible;
    // The order of the tests fixes which message wins: a value without a code, then a malformed
    // code, then a code without a value, then a non-numeric value.
    if (!hasCode && hasValue)
        return CheckFailure{fmt("Sorteerkenmerk code no. %d moet ingevuld zijn\r\nindien de waarde hiervoor is ingevuld"
                                "\r\n\r\nin partij nr. %d.",
                                {sk.n, sk.partijnr}),
                            NoteTab::SortKenm};
    if (!hasCode)
        return std::nullopt;
    if (!IsValidSortCode(sk.code))
        return CheckFailure{fmt("Sorteerkenmerk code nr. %d (=%s) ongeldig\r\n\r\nin partij nr. %d.",
                                {sk.n, sk.code, sk.partijnr}),
                            NoteTab::SortKenm};
    if (!hasValue) {
        if (onGrid)
            return CheckFailure{fmt("Sorteerkenmerk %s moet ingevuld zijn\r\n\r\nin partij nr. %d.",
                                    {sk.description, sk.partijnr}),
                                NoteTab::Partijen};
        return CheckFailure{fmt("Sorteerkenmerk waarde no. %d moet ingevuld zijn\r\nindien een kenmerkcode (=%s) is "
                                "ingevuld\r\n\r\nin partij nr. %d.",
                                {sk.n, sk.code, sk.partijnr}),
                            NoteTab::SortKenm};
    }
    if (!IsWholeNumber(sk.value))
        return CheckFailure{fmt("Waarde %s voor sorteerkenmerk nr. %d (%s) is ongeldig\r\n\r\nin partij nr. %d.",
                                {sk.value, sk.n, sk.description, sk.partijnr}),
                            onGrid ? NoteTab::Partijen : NoteTab::SortKenm};
    return std::nullopt;
}

QString CheckNoteNumbersText(const QString& abvolgnr, const QString& followCartLines)
{
    // The note's own number takes part, so a follow-cart line that repeats it counts as a
    // duplicate too.
    QStringList numbers{abvolgnr};
    numbers += followCartLines.split(QLatin1Char('\n'));
    QStringList seen;
    for (const QString& number : std::as_const(numbers)) {
        // Trimming also strips the '\r' left over from splitting "\r\n" text on '\n'; blank lines
        // are skipped.
        const QString key = number.trimmed().toUpper();
        if (key.isEmpty())
            continue;
        if (seen.contains(key, Qt::CaseInsensitive))
            return QStringLiteral(
                "Er zijn dubbele aanvoerbriefnummers ingevuld in de lijst met volgwagenbriefnummers.");
        seen.append(key);
    }
    return {};
}

QString PartijFailureText(const QString& text, int partijnr)
{
    return text + fmt(" in partij %d", {partijnr});
}

// --- Status and outbox ---

bool IsAlreadySent(const QString& status)
{
    const QChar c = statusAt(status, 2);
    return c == u'2' || c == u'4' || c == u'5' || c == u'6';
}

int MessageCodeItem(const QString& status)
{
    // '2' gives item 1, '3' item 2 and '4' item 3. A '1', any other character or a missing
    // position gives 0 (Origineel).
    switch (statusAt(status, 4).unicode()) {
    case u'4': return 3;
    case u'3': return 2;
    case u'2': return 1;
    default: return 0;
    }
}

QString MessageCodeItemText(int item)
{
    switch (item) {
    case 0: return QStringLiteral("Origineel");
    case 1: return QStringLiteral("Vervang reeds verzonden bericht");
    case 2: return QStringLiteral("Annuleer reeds verzonden bericht");
    case 3: return QStringLiteral("EAB zonder kar      ('Addition')");
    default: return {};
    }
}

bool SaleDatePassed(const QDateTime& sellDate, const QDateTime& now)
{
    if (!sellDate.isValid() || !now.isValid())
        return false;
    // For example, a sale at 08:00 counts as passed from 20:00 the same day on; an invalid date
    // never counts as passed.
    return sellDate.addSecs(12 * 60 * 60) <= now;
}

QString DeclineOutbox(const QString& status)
{
    // Only a position 2 equal to '1' is cleared; any other state comes back unchanged.
    if (statusAt(status, 2) != u'1')
        return status;
    return kv::core::SetStatusCode(status, kv::core::StInOutbox, false);
}

QString PutStatusInOutbox(const QString& status, bool ekt)
{
    // The outbox code is set first and the EKT code is set on that result, so both codes survive.
    QString result = kv::core::SetStatusCode(status, kv::core::StInOutbox, true);
    if (ekt)
        result = kv::core::SetStatusCode(result, kv::core::StEKTQueued, true);
    return result;
}

EABButtonState EABButtonStateFor(quint32 statusFlags)
{
    if (kv::core::IsInEABOutboxCount(statusFlags))
        return {QStringLiteral("EAB in postbus"), QStringLiteral("Het EAB bericht staat reeds in de postbus"), false};
    return {QStringLiteral("&Zend / Naar EAB Postbus"),
            QStringLiteral("Maak klaar voor verzenden / zet de aanvoerbrief in de EAB postbus\r\n"
                           "Voor Connect/BB wordt automatisch ook een EKT verzonden indien\r\n"
                           "EKT e-mail ingevuld voor de koper."),
            true};
}

QString AlreadySentWarning()
{
    return QStringLiteral(
        "Van deze aanvoerbrief is reeds een origineel EAB verzonden.\r\n\r\n"
        "Indien wijzigingen zijn aangebracht die bij de veiling verwerkt\r\n"
        "dienen te worden, klik dan op \"Annuleer\", zet in het\r\n"
        "EAB tabblad de berichtcode op \"Vervang verzonden\r\n"
        "bericht\" en zet het bericht in de EAB postbus met\r\n"
        "de \"Zend / Naar EAB Postbus\" knop.\r\n"
        "(voor annuleren bericht gebruik optie \"Annuleer reeds verzonden bericht\")\r\n\r\n"
        "(klik op \"Ok\" om door te gaan en deze waarschuwing te negeren)");
}

// --- Container stock ---

QMap<int, int> FustStockDelta(const QList<int>& shownCodes, const QList<int>& shownCounts,
                              const QList<int>& currentCodes, const QList<int>& currentCounts)
{
    QMap<int, int> delta;
    // Lists of unequal length are read only up to the shorter one, and codes of 0 or below are
    // ignored.
    const qsizetype shown = qMin(shownCodes.size(), shownCounts.size());
    for (qsizetype i = 0; i < shown; ++i) {
        if (shownCodes[i] > 0)
            delta[shownCodes[i]] += shownCounts[i];
    }
    const qsizetype current = qMin(currentCodes.size(), currentCounts.size());
    // Example: shown {7: 10} and current {7: 4, 9: 2} give {7: +6, 9: -2}. A code whose counts
    // cancel out stays in the map with 0.
    for (qsizetype i = 0; i < current; ++i) {
        if (currentCodes[i] > 0)
            delta[currentCodes[i]] -= currentCounts[i];
    }
    return delta;
}

// --- GP containers ---

GPFustOutcome GPFustCheck(int total, int partijCount, int partijFustCount)
{
    // A total below one passes; otherwise only a note with at most one partij whose count equals
    // the total passes.
    if (total < 1)
        return GPFustOutcome::Pass;
    if (partijCount <= 1 && partijFustCount == total)
        return GPFustOutcome::Pass;
    return GPFustOutcome::Report;
}

GPFustOutcome GPFustCheck(int total, int partijCount, int partijFustCount, bool report)
{
    const GPFustOutcome outcome = GPFustCheck(total, partijCount, partijFustCount);
    // SetCount replaces Report only when report is false; a pass stays a pass.
    if (outcome == GPFustOutcome::Pass || report)
        return outcome;
    return GPFustOutcome::SetCount;
}

QString GPFustTotalMessage(int total, int partijFustCount)
{
    return fmt("Het totaal aantal GP Fusten is nu %0:d .\r\nDit komt niet overeen met het totaal aantal\r\n"
               "fusten in de partijregel (%1:d).\r\n\r\nPas de aantallen of GP aanduiding aan.",
               {total, partijFustCount});
}

// --- Delivery time ---

QDateTime DeliveryDateTimeFor(const QDate& sellDate, bool bbNote, const QDateTime& current, bool defaultTime)
{
    if (!sellDate.isValid())
        return {};
    // Example: a sale on the 10th gives the 10th at 09:00 for a BB note and the 9th at 21:00
    // otherwise. With defaultTime false, a valid current keeps its clock time on that day.
    const QDate day = bbNote ? sellDate : sellDate.addDays(-1);
    QTime time = bbNote ? QTime(9, 0) : QTime(21, 0);
    if (!defaultTime && current.isValid())
        time = current.time();
    return QDateTime(day, time);
}

// --- Auction-group list ---

bool VeilgroepRowShown(const VeilgroepRow& row, int veilingnr, int vestnr, int productType, bool filterOnProductType)
{
    // Inactive rows, rows of another auction and, with vestnr above 0, rows of another location
    // are always hidden.
    if (!row.active || row.veilingnr != veilingnr)
        return false;
    if (vestnr > 0 && row.vestnr != vestnr)
        return false;
    // The product-type filter applies only with a positive product type and filterOnProductType
    // set, and never for auction 3 with product type 3.
    const bool byProductType = productType > 0 && filterOnProductType && !(veilingnr == 3 && productType == 3);
    return !byProductType || row.productType == productType;
}

// --- A new note from order lines ---

OrderLineFill MapOrderLine(const OrderLineInput& line, const PartijSortSlots& partij, bool singleLine)
{
    OrderLineFill fill;

    // Counts are whole numbers; a fraction is dropped.
    const double maxInt = std::numeric_limits<int>::max();
    // The value is clamped to the int range and truncated toward zero, so 2.9 gives 2 and -2.9
    // gives -2, while NaN or infinity gives 0.
    const auto whole = [maxInt](double v) { return std::isfinite(v) ? int(std::trunc(qBound(-maxInt, v, maxInt))) : 0; };
    const int perFust = whole(line.unitsPerFust);
    if (perFust >= 1) {
        // Rounding up makes a part-filled container count: 25 units at 10 per container gives 3.
        const double fusten = std::ceil(line.totalUnits / perFust);
        fill.fustCount = whole(fusten);
    }

    if (singleLine && perFust > 0) {
        const int perTrolley = whole(line.unitsPerTrolley);
        // A trolley smaller than one container or not a whole number of containers gives no cart split.
        if (perTrolley > 0 && perTrolley >= perFust && perTrolley % perFust == 0) {
            // Example: 100 units at 10 per container with 40 per trolley gives q = 4 and 10
            // containers, so 2 full carts plus a third holding a rest of 2.
            const int q = perTrolley / perFust;
            fill.cartSplit = true;
            fill.fustenPerKar = q;
            fill.nwagens = fill.fustCount / q;
            const int rest = fill.fustCount % q;
            if (rest > 0) {
                ++fill.nwagens;
                fill.fustenRestKar = rest;
            }
        }
    }

    // Codes listed here go to their named field instead of a sort characteristic; a repeated fixed
    // code overwrites the earlier value.
    static const struct
    {
        const char* code;
        const char* field;
    } kFixed[] = {{"S62", "COUNTRYOFORIGINCODE"}, {"S98", "QCODE"},    {"I01", "INFOCODE"},
                  {"K01", "KEURCODE1"},           {"K02", "KEURCODE2"}, {"P01", "PKA"},
                  {"P02", "PKB"},                 {"P03", "PKC"}};

    // Slots 0 to 3 reuse the partij's own first four codes, each at most once. Any other code
    // takes slots 4 to 9 in turn, and a code beyond those is refused.
    bool used[4] = {false, false, false, false};
    int nextFree = 4;
    // Reading stops at the first blank code, so codes after a gap are not read.
    for (int i = 0; i < 10; ++i) {
        const QString code = line.sk[i].trimmed();
        if (code.isEmpty())
            break;
        const QString& value = line.skValue[i];
        bool fixed = false;
        for (const auto& f : kFixed) {
            if (code == QLatin1String(f.code)) {
                fill.fixedFields.insert(QString::fromLatin1(f.field), value);
                fixed = true;
                break;
            }
        }
        if (fixed)
            continue;
        // A code that is not a letter and two digits is refused before any slot is taken.
        if (!IsValidSortCode(code)) {
            fill.refusedCodes.append(code);
            continue;
        }
        int slot = -1;
        for (int s = 0; s < 4; ++s) {
            if (!used[s] && partij.code[s].trimmed() == code) {
                used[s] = true;
                slot = s;
                break;
            }
        }
        if (slot < 0) {
            if (nextFree > 9) {
                fill.refusedCodes.append(code);
                continue;
            }
            slot = nextFree++;
        }
        fill.sortCharacteristics.insert(slot, {code, value});
    }
    return fill;
}

} // namespace kv::supplynotes
