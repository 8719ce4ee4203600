/*
 * Checks a Plantion note's quality group and cart numbers, and sizes its printing, all from plain
 * values so no window is needed. MemoLines turns a memo's text into the lines that the cart-number
 * check walks. The page count and the six-partijen warning decide how a note goes to continuous
 * paper or to A4.
 */
#include "supplynotes/vonnoterules.h"

namespace kv::supplynotes {

QStringList MemoLines(QString text)
{
    // Windows line breaks become single ones first, so "a\r\nb\r\n" ends as ["a", "b"]. Only one
    // trailing break is dropped, so "a\n\n" gives ["a", ""] and "\n" gives no lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

std::optional<CheckFailure> CheckVONAuctionRules(const VONNoteFacts& note)
{
    if (note.qcode.trimmed().size() > 2)
        return CheckFailure{QStringLiteral("Niet meer dan 2 tekens in kwaliteitsgroep!")};
    // Without the cart-number setting, only the quality group is checked.
    if (!note.karnrsControl)
        return std::nullopt;
    for (const QString& line : note.cartNumberLines) {
        const QString t = line.trimmed();
        bool ok = false;
        const int n = t.toInt(&ok);
        // An empty line also fails here, because toInt reports it as not ok.
        if (t.size() > 5 || !ok || n == -1)
            return CheckFailure{QStringLiteral("Ongeldig karnummer \"%1\"\r\nMoet numeriek en max. 5 lang zijn\r\n\r\n"
                                               "(gebruik Return/Enter toets voor nieuwe\r\n regel voor volgend "
                                               "karnummer in lijst!)")
                                    .arg(line),
                                NoteTab::Fust};
    }
    // Example: three carts with two lines fail unless the note is a BB note or a GP note; a GP
    // note needs only one line.
    if (note.bbNote || note.cartNumberLines.size() >= note.nwagensCount)
        return std::nullopt;
    if (note.gp && !note.cartNumberLines.isEmpty())
        return std::nullopt;
    return CheckFailure{QStringLiteral("Tekort Karnummers ingevuld\r\nVul %1 karnummers in, in Fust tabblad")
                            .arg(note.gp ? 1 : note.nwagensCount),
                        NoteTab::Fust};
}

int VONPageCount(int editorPages, bool printA4)
{
    if (printA4)
        return editorPages;
    // Continuous paper holds one sheet, so 3 editor pages give 1, while 0 stays 0.
    return editorPages <= 1 ? editorPages : 1;
}

QString VONSixPartijenWarning(int partijCount, bool printA4)
{
    if (printA4 || partijCount <= kVONPartijenPerSheet)
        return {};
    return QStringLiteral("Op voorbedrukt kettingpapier worden slechts %1 van de %2 partijen afgedrukt.\r\n"
                          "Reduceer aantal partijen of gebruikt blanco A4 papier (Aflev. instellingen voor Plantion).\r\n\r\n"
                          "Klik Ok om toch door te gaan, of Annuleer/Cancel om af te breken (Aanbevolen).")
        .arg(kVONPartijenPerSheet)
        .arg(partijCount);
}

} // namespace kv::supplynotes
