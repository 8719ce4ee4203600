#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kv::db {
class Connection;
}

// The numbers a note's documents took when they left the program (printed, exported, mailed, put in the EAB
// outbox, sent): kept in the database per auction, so that no new note is offered one of them again, whatever
// happens to the note later (deleted alone or with its list, its list archived or moved, the program restarted).
namespace kv::core {

// The table that keeps them (JQVEILINGNR, ABVOLGNR); the database upgrade makes it.
inline const QString IssuedNumbersTable = QStringLiteral("UITGEGEVENAVBNRS");

// Records the numbers (NumbersOfNote) of each of these notes whose document left (DocumentHasLeft); other notes
// are left alone. Runs in the caller's transaction; throws DbError.
void RememberIssuedNumbers(db::Connection& connection, const QList<qint64>& noteIds);
// The same for every note of a list.
void RememberIssuedNumbersOfList(db::Connection& connection, qint64 listId);
// The same for every note of the database (a database of an earlier version).
void RememberAllIssuedNumbers(db::Connection& connection);

// The numbers of the auction that documents took, upper case.
QSet<QString> IssuedNumbers(db::Connection& connection, int veilingnr);

// The numbers of the notes among these, or of a list, whose document left, in number order.
QStringList LeftNoteNumbers(db::Connection& connection, const QList<qint64>& noteIds);
QStringList LeftNoteNumbersOfList(db::Connection& connection, qint64 listId);

// The question before notes whose document left are deleted, naming them.
QString DeleteLeftNotesQuestion(const QStringList& numbers);

} // namespace kv::core
