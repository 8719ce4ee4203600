/*
 * Checks and records the number typed for a direct delivery's delivery note or invoice before that
 * document leaves the program. DirectLeavingDocument rebuilds the document from its notes, so any
 * total compared is the one of the notes as they are now. DocumentNumberMayLeave runs its checks
 * in a fixed order (length, the note's own number, another note's number, an issued number, a
 * differing total) and shows each refusal itself. The two mail-text callables wrap these for the
 * EAB mailbox: one records the number once a text has gone, the other turns a refusal into a log
 * line.
 */
#include "supplynotes/documentnumbers.h"

#include "platform/db/connection.h"
#include "platform/dialogs.h"
#include "supplynotes/directprint.h"

namespace kv::supplynotes {

// Only the number, the two print flags and the note IDs come from source. The total comes from
// loading the notes' print data and is empty when the document prints no prices. The number is
// trimmed before every later check and record.
LeavingDocument DirectLeavingDocument(db::Connection& connection, const core::MailTextSource& source)
{
    DirectPrintOptions options;
    options.notanr = source.number;
    options.printPrijzen = source.printPrijzen;
    options.printBetvoorw = source.printBetvoorw;
    const DirectPrintData data = LoadDirectPrintData(connection, source.noteIds, options);
    const QString name = source.invoice ? QStringLiteral("Factuur") : QStringLiteral("Leveringsnota");
    return {name, source.invoice ? QStringLiteral("Factuurnummer") : QStringLiteral("Leveringsnotanummer"),
            {source.number.trimmed(), data.total, name}};
}

// The callable keeps a reference to connection, which must outlive it. The number and total
// recorded are those of the document rebuilt at call time, not read from the stored text.
core::NoteMailTextSent DirectMailTextSent(db::Connection& connection)
{
    return [&connection](qint64 noteId, const QString& stored) {
        const core::NoteMailText text = core::ReadNoteMailText(stored);
        if (text.source)
            core::RememberDocumentNumber(connection, 0, noteId, DirectLeavingDocument(connection, *text.source).number);
    };
}

// Empty means the text may go. Otherwise the result is only a log line, because
// DocumentNumberMayLeave has already shown its own dialog.
core::NoteMailTextMayLeave DirectMailTextMayLeave(db::Connection& connection)
{
    return [&connection](qint64 noteId, const QString& stored, ui::Dialogs& dialogs) -> QString {
        const core::NoteMailText text = core::ReadNoteMailText(stored);
        if (!text.source)
            return {};
        const LeavingDocument document = DirectLeavingDocument(connection, *text.source);
        const QString noteNumber = connection
                                       .scalar(QStringLiteral("SELECT ABVOLGNR FROM AVBRIEVEN WHERE ID = :ID"),
                                               {{QStringLiteral("ID"), noteId}})
                                       .toString()
                                       .trimmed();
        if (DocumentNumberMayLeave(connection, dialogs, noteId, noteNumber, document))
            return {};
        const QString number = document.number.number.trimmed();
        const std::optional<core::NumberHolder> holder = core::IssuedNumberHolder(connection, 0, number);
        // If this same note issued the number with a total that differs after rounding to two
        // decimals, the line names both totals. For example, 100.004 and 100.001 both round to
        // 100.00 and get the general line naming the box.
        if (holder && holder->noteId == noteId && holder->total && document.number.total
            && holder->total->roundedTo(2) != document.number.total->roundedTo(2))
            return QStringLiteral("%1 %2 van nota %3 heeft het programma al verlaten met een totaal van %4; nu is het totaal "
                                  "%5. De nota/factuur is niet verzonden en blijft in de EAB postbus.")
                .arg(document.name, number, noteNumber, core::DocumentTotalText(*holder->total),
                     core::DocumentTotalText(*document.number.total));
        return QStringLiteral("Het %1 %2 van nota %3 is geweigerd; de nota/factuur is niet verzonden en blijft in de "
                              "EAB postbus.")
            .arg(document.caption, number, noteNumber);
    };
}

// Candidates for note 123 are 123F, 123F2, 123F3 and so on. A candidate is taken if another note
// issued it, if this note's delivery note issued it, or if another note with JQVEILINGNR 0 has it
// as its own number.
QString FreeInvoiceNumber(db::Connection& connection, qint64 noteId, const QString& noteNumber)
{
    const QString base = noteNumber.trimmed() + u'F';
    for (int k = 1;; ++k) {
        const QString candidate = k == 1 ? base : base + QString::number(k);
        // A candidate longer than can be issued ends the search with the base, even if the base is
        // taken. This is also what bounds the loop.
        if (candidate.size() > core::kIssuedNumberLength)
            return base;
        const std::optional<core::NumberHolder> holder = core::IssuedNumberHolder(connection, 0, candidate);
        // A number this note's own invoice issued may be offered again; only its delivery note's
        // use blocks it.
        const bool taken = (holder && (holder->noteId != noteId || holder->document == QStringLiteral("Leveringsnota")))
            || connection
                       .scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE JQVEILINGNR = 0 AND ABVOLGNR = CAST(:N AS VARCHAR(20)) AND ID <> :ID"),
                               {{QStringLiteral("N"), candidate.toUpper()}, {QStringLiteral("ID"), noteId}})
                       .toInt()
                > 0;
        if (!taken)
            return candidate;
    }
}

// Checks stop at the first refusal, which is shown with dialogs.error and returns false.
bool DocumentNumberMayLeave(db::Connection& connection, ui::Dialogs& dialogs, qint64 noteId, const QString& noteNumber,
                            const LeavingDocument& document)
{
    const QString number = document.number.number.trimmed();
    // An empty number has nothing to clash with, so the document may leave without one.
    if (number.isEmpty())
        return true;
    if (number.size() > core::kIssuedNumberLength) {
        dialogs.error(QStringLiteral("Het %1 %2 is te lang: het mag ten hoogste %3 tekens hebben.")
                          .arg(document.caption, number)
                          .arg(core::kIssuedNumberLength));
        return false;
    }
    // Both sides are trimmed and compared ignoring case, so "ab12" typed for note "AB12 " counts
    // as its own number.
    const bool ownNumber = number.compare(noteNumber.trimmed(), Qt::CaseInsensitive) == 0;
    // The note's own number names the note and its delivery note.
    if (ownNumber && document.name == QStringLiteral("Factuur")) {
        dialogs.error(QStringLiteral("Het %1 %2 is het nummer van aanvoerbrief %2 en van zijn Leveringsnota.\r\nKies een ander %1.")
                          .arg(document.caption, number));
        return false;
    }
    if (!ownNumber) {
        // Another note's number names that note's documents.
        const QString other = connection
                                  .scalar(QStringLiteral("SELECT FIRST 1 ABVOLGNR FROM AVBRIEVEN WHERE JQVEILINGNR = 0 "
                                                         "AND ABVOLGNR = CAST(:N AS VARCHAR(20)) AND ID <> :ID"),
                                          {{QStringLiteral("N"), number.toUpper()}, {QStringLiteral("ID"), noteId}})
                                  .toString()
                                  .trimmed();
        if (!other.isEmpty()) {
            dialogs.error(QStringLiteral("Het %1 %2 is het nummer van aanvoerbrief %3.\r\nKies een ander %1.")
                              .arg(document.caption, number, other));
            return false;
        }
    }
    const std::optional<core::NumberHolder> holder = core::IssuedNumberHolder(connection, 0, number);
    if (!holder)
        return true;
    if (holder->noteId != noteId) {
        // The note's own number is judged when the note is stored; a note that holds it still (of which this one is a
        // copy) keeps it for its documents. A number an earlier version kept, or one of a deleted note (the note
        // restored from its list's archive), stays the note's own.
        if (ownNumber) {
            // Whether the holder of the note's own number blocks it is up to
            // NumberOfAnotherNoteRefusal; an empty answer lets the document leave.
            const QString refusal = core::NumberOfAnotherNoteRefusal(connection, noteId, 0, number, document.caption);
            if (refusal.isEmpty())
                return true;
            dialogs.error(refusal);
            return false;
        }
        // A holder without a note number belongs to a deleted note.
        const QString whose = holder->noteNumber.isEmpty() ? QStringLiteral("van een verwijderde aanvoerbrief")
                                                           : QStringLiteral("van aanvoerbrief %1").arg(holder->noteNumber);
        dialogs.error(QStringLiteral("Het %1 %2 staat al op een document %3\r\ndat is afgedrukt, geëxporteerd, gemaild of "
                                     "in de EAB postbus gezet.\r\nKies een ander %1.")
                          .arg(document.caption, number, whose));
        return false;
    }
    // A number one document of the note took is not another's of the same note.
    if (!holder->document.isEmpty() && !document.name.isEmpty() && holder->document != document.name) {
        dialogs.error(QStringLiteral("Het %1 %2 staat al op de %3 van aanvoerbrief %4\r\ndie is afgedrukt, geëxporteerd, "
                                     "gemaild of in de EAB postbus gezet.\r\nKies een ander %1.")
                          .arg(document.caption, number, holder->document, holder->noteNumber));
        return false;
    }
    // The user is asked only when the document wants it and both totals are known; a document
    // without prices passes. Totals are compared rounded to two decimals, and No is the default
    // button.
    if (!document.askTotal || !holder->total || !document.number.total
        || holder->total->roundedTo(2) == document.number.total->roundedTo(2))
        return true;
    return dialogs.yesNo(QStringLiteral("%1 %2 heeft het programma al verlaten met een totaal van %3.\r\n"
                                        "Nu is het totaal %4.\r\n\r\nToch met hetzelfde nummer %2 afdrukken, "
                                        "exporteren of verzenden?\r\n(Nee: kies een ander %5)")
                             .arg(document.name, number, core::DocumentTotalText(*holder->total),
                                  core::DocumentTotalText(*document.number.total), document.caption),
                         ui::Button::No);
}

} // namespace kv::supplynotes
