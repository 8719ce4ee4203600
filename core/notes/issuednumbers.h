#pragma once

#include "platform/db/dberror.h"
#include "platform/money/money.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv::db {
class Connection;
}

// The numbers a note's documents took when they left the program (printed, exported, mailed, put in the EAB
// outbox, sent): kept in the database per auction, so that no new note is offered one of them again, whatever
// happens to the note later (deleted alone or with its list, its list archived or moved, the program restarted).
namespace kv::core {

// The table that keeps them (JQVEILINGNR, ABVOLGNR), each with the note that keeps it (IDAVB), the total its
// document showed (BEDRAG) and which document of the note it is (DOCUMENT); the database upgrade makes it.
inline const QString IssuedNumbersTable = QStringLiteral("UITGEGEVENAVBNRS");
// The longest number it keeps.
constexpr int kIssuedNumberLength = 20;

// A number a document showed besides its notes' own (a delivery note's or an invoice's, as typed in the print
// dialog), with the total the document showed; none when it showed no amounts.
struct DocumentNumber
{
    QString number;
    std::optional<kv::Money> total;
    QString document; // "Factuur" or "Leveringsnota"; empty when not known
    bool operator==(const DocumentNumber&) const = default;
};

// Records the numbers (NumbersOfNote) of each of these notes whose document left (DocumentHasLeft) with the note;
// a number a document of another note took stays that note's, and other notes are left alone. Runs in the
// caller's transaction; throws DbError.
void RememberIssuedNumbers(db::Connection& connection, const QList<qint64>& noteIds);
// Records a number a document of the note showed, with the note and the total the document showed; a number a
// document of another note took stays that note's. Throws DbError.
void RememberDocumentNumber(db::Connection& connection, int veilingnr, qint64 noteId, const DocumentNumber& number);
// The same for every note of a list. A list restored from its archive (restored) takes over the record of a number
// whose note was deleted: the first of its notes, in ID order, that carries the number keeps it from then on (also
// one archived before its document left), so that a list restored once more holds copies of that note.
void RememberIssuedNumbersOfList(db::Connection& connection, qint64 listId, bool restored = false);
// The same for every note of the database (a database of an earlier version).
void RememberAllIssuedNumbers(db::Connection& connection);

// The numbers of the auction that documents took, upper case.
QSet<QString> IssuedNumbers(db::Connection& connection, int veilingnr);

// Which note a number of the auction that a document took belongs to, and the total that document showed.
struct NumberHolder
{
    qint64 noteId = 0;  // 0: no note known (a number an earlier version kept)
    QString noteNumber; // that note's number; empty when the note was deleted
    std::optional<kv::Money> total;
    QString document; // which of its documents took it; empty when not known (the note's own number)
};
// Nothing when no document took the number. Throws DbError.
std::optional<NumberHolder> IssuedNumberHolder(db::Connection& connection, int veilingnr, const QString& number);

// A note that may not be stored with its number, as storing it refuses it: the text is NoteNumberRefusal's.
class NoteNumberRefused : public db::DbError
{
public:
    using db::DbError::DbError;
};

// What a note's numbers are judged for: storing the note, or a document of it leaving the program under them.
enum class NumberUse { Store, Leave };

// Why the note (0: a new note not stored yet) may not be stored with this number of the auction and these follow-cart
// numbers (a line each), empty when it may: its stored number left the program on a document and stays on it, or a
// document of another note (or of a deleted one) took the number or a follow-cart number it did not hold yet.
// For a document about to leave (NumberUse::Leave) also when a document of another note that still exists took the
// number or a follow-cart number (NumberOfAnotherNoteRefusal): the note is a copy of that one.
// Throws DbError.
QString NoteNumberRefusal(db::Connection& connection, qint64 noteId, int veilingnr, const QString& number,
                          const QString& followNumbers = {}, NumberUse use = NumberUse::Store);

// Why a document of the note may not leave under number, one the note holds itself (shown in the box caption):
// a document of another note that still exists took it, and the refusal names that note and its list. Empty when
// no document took it, or one of this note, of a deleted note (the note restored from its list's archive) or of no
// known note did. Throws DbError.
QString NumberOfAnotherNoteRefusal(db::Connection& connection, qint64 noteId, int veilingnr, const QString& number,
                                   const QString& caption);

// The total of a document as its question names it ("€ 50,93").
QString DocumentTotalText(const kv::Money& total);

// The numbers of the notes among these, or of a list, whose document left, in number order.
QStringList LeftNoteNumbers(db::Connection& connection, const QList<qint64>& noteIds);
QStringList LeftNoteNumbersOfList(db::Connection& connection, qint64 listId);

// The question before notes whose document left are deleted, naming them.
QString DeleteLeftNotesQuestion(const QStringList& numbers);

} // namespace kv::core
