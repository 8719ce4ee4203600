/*
 * Pure checks and helpers for a FloraHolland supply note, reading only their arguments and sharing
 * no state. CheckFHAuctionRules tests its rules in a fixed order and returns the first failure
 * with its message. FHNoteCount and FHMissingCartField decide how many notes print and whether the
 * containers-per-cart field is required. FHAutoGPCode derives a GP code from the cart count, and
 * the forbidden-letter pair screens a note number. VerifyFHNumbers and ChangedFHNumbersText
 * compare the numbers handed out with what the note shows or previewed.
 */
#include "supplynotes/fhnoterules.h"

namespace kv::supplynotes {

// The first failing rule wins, so a note with both a bad cart number and a Danish-container
// problem reports only the cart number.
std::optional<CheckFailure> CheckFHAuctionRules(const FHNoteFacts& note)
{
    if (note.karnrsControl) {
        for (const QString& line : note.cartNumberLines) {
            const QString t = line.trimmed();
            bool ok = false;
            const int n = t.toInt(&ok);
            // A line passes only if it is at most 6 characters after trimming and parses as an int
            // other than -1. For example, " 12345 " passes, "1234567" fails on length, and "12a"
            // or an empty line fails the parse; the message quotes the untrimmed line.
            if (t.size() > 6 || !ok || n == -1)
                return CheckFailure{QStringLiteral("Ongeldig karnummer \"%1\"\r\nMoet numeriek en max. 6 lang zijn\r\n\r\n"
                                                   "(gebruik Return/Enter toets voor nieuwe\r\n regel voor volgend "
                                                   "karnummer in lijst!)")
                                        .arg(line),
                                    NoteTab::Fust};
        }
        // BB notes skip the count; others need at least one line per cart, so 3 carts with 2 lines
        // fails asking for 3, while extra lines are accepted.
        if (!note.bbNote && note.cartNumberLines.size() < note.nwagensCount)
            return CheckFailure{QStringLiteral("Tekort Karnummers ingevuld\r\nVul %1 karnummers in, in Fust tabblad\r\n\r\n"
                                               "(of zet Karnummer-controle (Karnrs cntrl) uit\r\nin Afleverings-instellingen "
                                               "bij FloraHollandindien u geen karnummers wenst in te vullen;het is niet "
                                               "meer verplicht).")
                                    .arg(note.nwagensCount),
                                NoteTab::Fust};
    }
    // Danish containers (ladingdrager 1) need at least one shelf per cart, except for product type
    // 3.
    if (note.ladingdrager == 1 && note.legbordenPerKar < 1 && note.productType != 3)
        return CheckFailure{QStringLiteral("Bij Deense wagens moet ook Aantal platen ingevuld zijn\r\n"
                                           "(indien deense wagens >0 dan ook aantal platen >0)")};
    // Locations 1 and 6 pass only on BB notes; the message names the location box's text.
    if (!note.bbNote && (note.vestnr == 1 || note.vestnr == 6))
        return CheckFailure{
            QStringLiteral("Vestiging %1 is alleen bedoeld voor BB type aanvoer in \"FloraHolland\" aanvoerbriefwindow.\r\n\r\n"
                           "Voor brief voor Aalsmeer, \"FH Aalsmeer\" bij nieuwe aanvoerbrief selecteren (niet "
                           "\"FloraHolland\"). \r\n\r\nEvt. eerst \"Alle aanvoerbrieven\" selecteren bij \"Veiling/Aflev.\" "
                           "in Hoofdwindow/Afleverings window.")
                .arg(note.vestigingText)};
    // Supply type 4 is accepted only at locations 4, 7 and 24.
    if (note.abtype == 4 && note.vestnr != 4 && note.vestnr != 7 && note.vestnr != 24)
        return CheckFailure{QStringLiteral("Klokservice kan alleen op vestigingen Eelde, Rhein-Maas en Bleiswijk")};
    // A related note number made only of spaces counts as empty here and in both rules below.
    const bool related = !note.relatedAvbnr.trimmed().isEmpty();
    // A sample note fails if any one condition is broken: GP set, at most one cart, no Danish
    // containers, at most one partij, and a related note filled in.
    if (note.monsterbrief
        && (!note.gp || note.nwagensCount > 1 || note.ladingdrager == 1 || note.partijCount > 1 || !related))
        return CheckFailure{QStringLiteral(
            "Monsterpartij/kar moet altijd uit 1 partij, 1 stuwwagen\r\nbestaan GP aanduiding hebben en \r\n"
            "\"Hoort bij ... aanvoerbrief\" in Overig tabblad moet ingevuld zijn.\r\n\r\n"
            "Pas de aanvoerbrief aan of haal vinkje weg bij \"M\" van\r\nmonsterpartij (of bij \"Deense karren\") indien "
            "het geen\r\nmonster- of Denenpartij voor Denenveilen betreft.")};
    // The converse: a related note number is allowed only on a sample note or a Danish-container
    // note.
    if (related && !note.monsterbrief && note.ladingdrager != 1)
        return CheckFailure{QStringLiteral(
            "\"Hoort bij .... aanvoerbrief\" in Overig tabblad alleen\r\ninvullen indien het een Monsterpartij/kar of\r\n"
            "Denenpartij voor Denenveilen betreft.\r\nPas de aanvoerbrief aan: vink de \"M\" aan voor\r\n"
            "monsterpartij of \"Deense karren\" in Fust tabblad indien\r\nhet de Denenpartij voor Denenveilen betreft.")};
    return std::nullopt;
}

// Collapses to 1 only when all five conditions hold. For example, singleAvb, no GP, 3 carts, BB,
// supply type 1 and editorCount 3 gives 1; the same note with supply type 2 gives 3. An
// editorCount of 0 or 1 is returned unchanged.
int FHNoteCount(int editorCount, bool singleAvb, bool gp, int nwagens, bool bbNote, int aanvoertype)
{
    if (singleAvb && (gp || nwagens >= 2) && bbNote && aanvoertype == 1 && editorCount > 1)
        return 1;
    return editorCount;
}

// Only a single partij spread over 2 or more carts needs the field, and single-note BB notes of
// supply type 1 are exempt; empty means nothing is missing.
QString FHMissingCartField(int partijCount, int nwagens, bool bbNote, bool singleAvb, int aanvoertype, int fustenPerKar)
{
    if (partijCount != 1 || nwagens < 2)
        return {};
    if (bbNote && singleAvb && aanvoertype == 1)
        return {};
    if (fustenPerKar < 1)
        return QStringLiteral("Fusten Per Kar (moet ingevuld voor GP/meerdere karren, behalve voor BB met BDO en 1 AVB opties)");
    return {};
}

// An empty or non-numeric cart text counts as 0 carts. More than one partij returns an empty
// string, which clears the code, unlike nullopt, which leaves it. For example, location 3 with "1"
// and 20 containers gives "GP", while location 5 with "1" gives nullopt.
std::optional<QString> FHAutoGPCode(int partijCount, int vestnr, const QString& cartText, int fustCount)
{
    bool ok = false;
    int a = cartText.trimmed().toInt(&ok);
    if (!ok)
        a = 0;
    if (partijCount > 1)
        return QString();
    if (vestnr == 3) {
        if (a >= 3)
            return QStringLiteral("GP+");
        if (a == 2)
            return QStringLiteral("GP");
        if (fustCount >= 18)
            return QStringLiteral("GP");
        return std::nullopt;
    }
    if (a >= 2)
        return QStringLiteral("GP");
    return std::nullopt;
}

// Returns the whole set "IOU" when any one of the letters occurs in either case, so "A1o2" yields
// "IOU", not "O".
QString FHForbiddenLetters(const QString& number)
{
    const QString forbidden = QStringLiteral("IOU");
    for (QChar c : forbidden)
        if (number.contains(c, Qt::CaseInsensitive))
            return forbidden;
    return {};
}

QString FHForbiddenLettersText(const QString& number)
{
    const QString letters = FHForbiddenLetters(number);
    if (letters.isEmpty())
        return {};
    return QStringLiteral("Aanvoerbriefnr.: %1 is ongeldig\r\n- letters \"%2\" niet gebruiken !").arg(number, letters);
}

void VerifyFHNumbers(const QString& noteNumber, const QStringList& followCartLines, int noteCount,
                     const TBriefNrDataArray& numbers)
{
    // An out-of-range index yields an empty string so the messages below can still be built when
    // the array is short.
    const auto nr = [&](int i) { return i < numbers.size() ? numbers[i].Briefnr : QString(); };
    if (noteNumber != nr(0))
        throw FHNumbersError(QStringLiteral("Unexpected FHnrs error:\r\nABvnredit.Text (%1)<>BriefNrDataArray[0].Briefnr (%2)")
                                 .arg(noteNumber, nr(0)));
    // There is one follow-cart line for each number after the first.
    if (followCartLines.size() + 1 != numbers.size())
        throw FHNumbersError(QStringLiteral("Unexpected FHnrs error:\r\nABnrsvolgwagensmemo.Lines.Count (%1)<>"
                                            "Length(BriefNrDataArray)-1 (%2)")
                                 .arg(followCartLines.size())
                                 .arg(numbers.size() - 1));
    // Together with the line check above, this keeps the loop's index i-1 within followCartLines.
    if (noteCount != numbers.size())
        throw FHNumbersError(QStringLiteral("Unexpected FHnrs error:\r\nCalcNbrieven_for_VolgABnrs (%1)<>"
                                            "Length(BriefNrDataArray) (%2)")
                                 .arg(noteCount)
                                 .arg(numbers.size()));
    for (int i = 1; i < noteCount; ++i)
        if (followCartLines[i - 1] != numbers[i].Briefnr)
            throw FHNumbersError(QStringLiteral("Unexpected FHnrs error:\r\nLines[i-1] (%1)<>BriefNrDataArray[i].Briefnr (%2), i=%3")
                                     .arg(followCartLines[i - 1], numbers[i].Briefnr)
                                     .arg(i));
}

// Compares position by position over consumed, treating a missing previewed entry as empty and
// ignoring extra previewed ones. For example, previewed A,B and consumed A,C lists "B" as taken
// and "C" as new.
QString ChangedFHNumbersText(const TBriefNrDataArray& previewed, const TBriefNrDataArray& consumed)
{
    QStringList was;
    QStringList now;
    for (int i = 0; i < consumed.size(); ++i) {
        const QString before = i < previewed.size() ? previewed[i].Briefnr : QString();
        if (before != consumed[i].Briefnr) {
            was << before;
            now << consumed[i].Briefnr;
        }
    }
    if (now.isEmpty())
        return {};
    return QStringLiteral("De aanvoerbriefnummers %1 zijn inmiddels elders gebruikt.\r\n"
                          "Deze aanvoerbrief krijgt de nummers %2.")
        .arg(was.join(QStringLiteral(", ")), now.join(QStringLiteral(", ")));
}

} // namespace kv::supplynotes
