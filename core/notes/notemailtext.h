#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kv::db {
class Connection;
}
namespace kv::ui {
class Dialogs;
}

// The mail text of a direct delivery note (EMAILMEMO) and the body a buyer's invoice mail gets from it, on
// every path that mails it (the user's mail program, the EAB mailbox).
namespace kv::core {

// Made by the program from a note's document, or typed (or changed) by the user.
enum class MailTextOrigin { Typed, Made };
// Plain text (its lines are lines), or HTML.
enum class MailTextFormat { Text, Html };

// The document a made text was made from, so that it can be made again as its notes are now.
struct MailTextSource
{
    bool invoice = false;
    QList<qint64> noteIds;  // the notes the document holds, the text's own note among them
    QString templateName;   // the user's template, a bare file name; empty for the standard one
    QString number;         // the delivery note's or invoice's number as the document shows it
    bool printPrijzen = true;
    bool printBetvoorw = true;
    // Terms changed for that document only.
    std::optional<QString> levVoorw;
    std::optional<QString> betVoorw;
    bool operator==(const MailTextSource&) const = default;
};

// A stored mail text read with its mark.
struct NoteMailText
{
    QString text; // without the mark
    MailTextOrigin origin = MailTextOrigin::Typed;
    MailTextFormat format = MailTextFormat::Text;
    // What the notes of its document printed (MailTextState) when the text agreed with them; empty when not known.
    QString noteState;
    // The document the text was made from, or for a typed text the document it was typed for, when known.
    std::optional<MailTextSource> source = std::nullopt;
};

// A text as the database gives it back: Windows-1252 (a character it lacks as '?'), lines ended by LF.
QString MailTextAsStored(const QString& text);

// The text to store: the text with a mark at its end (an HTML comment) that says where it came from, its
// form, the state of its notes and its document; a made text's mark holds a checksum of the text as stored, so
// that a text changed after it was made counts as typed.
QString MarkNoteMailText(const NoteMailText& mailText);
// A stored text, its mark taken off. A text without a mark is typed, HTML when it looks like HTML.
NoteMailText ReadNoteMailText(const QString& stored);

// The columns of a note (AVBRIEVEN) and of its partijen (AVPARTIJEN) that its delivery note and invoice print or
// test, read from the standard documents, with those their amounts are computed from.
struct DocumentColumns
{
    QStringList note;
    QStringList partij;
};
const DocumentColumns& NoteDocumentColumns();

// What the documents print of these notes (NoteDocumentColumns of each note and its partijen) as one short text
// that changes when any of it changes. Throws DbError.
QString NoteAmountsState(kv::db::Connection& connection, QList<qint64> noteIds);
// The state of a mail text of the note: that of every note of the document the text belongs to (its source), or
// of the note alone when its document is not known. Throws DbError.
QString MailTextState(kv::db::Connection& connection, qint64 noteId, const std::optional<MailTextSource>& source);
// The state a stored text of the note is held against: MailTextState of its document; a text whose mark an earlier
// version wrote over the note's amounts alone holds its own state as long as those amounts are as they were.
// Throws DbError.
QString HeldMailTextState(kv::db::Connection& connection, qint64 noteId, const NoteMailText& text);

// The text as a plain-text mail shows it: HTML as its text (no pictures, nothing loaded).
QString MailTextAsPlainText(const QString& text, MailTextFormat format);

// The body of a buyer's invoice mail from the note's stored text and the note's state now.
struct InvoiceMailBody
{
    QString text; // what the buyer reads, never the mark
    MailTextFormat format = MailTextFormat::Text;
    // A typed text written for other amounts than the note's now: the user is asked before it goes.
    bool stale = false;
    // A made text written for other amounts that could not be made again: it does not go (text is empty).
    bool unmade = false;
    // The stored text to write when this mail goes (made again, or marked with the note's state); empty
    // when the stored text holds.
    QString store;
};
// Makes a made text again as the note is now, in the form of made, from the document the caller holds or
// from the one made was made from (made.source): the text and its source; nullopt when it cannot be made.
using MailTextMaker = std::function<std::optional<NoteMailText>(const NoteMailText& made)>;
// A made text of the note with this ID made again as its notes are now, from the document it was made from;
// nullopt when that cannot be done. The program sets one where the notes' documents are made.
using NoteMailTextMaker = std::function<std::optional<NoteMailText>(qint64 noteId, const NoteMailText& made)>;
// The mail of the note with this ID went to its buyer with this stored text (with its mark): the program records
// the number of the text's document with the total it showed.
using NoteMailTextSent = std::function<void(qint64 noteId, const QString& stored)>;
// Whether the mail of the note with this ID may go to its buyer with this stored text: its document's number names
// that document only, and a total other than the one it left with is asked about (with dialogs). Empty when it may;
// else the line the log shows why it did not go.
using NoteMailTextMayLeave = std::function<QString(qint64 noteId, const QString& stored, kv::ui::Dialogs& dialogs)>;
// The state now that a text of the note is held against (HeldMailTextState).
using MailTextStateOf = std::function<QString(const NoteMailText& text)>;
// A made text is made again (with makeAgain) and is then the document's own; one written for other amounts
// that cannot be made again is unmade. Only a typed text written for other amounts is stale.
InvoiceMailBody InvoiceMailBodyOf(const QString& stored, const MailTextStateOf& stateOf, const MailTextMaker& makeAgain = {});
// The same with one state whatever the document.
InvoiceMailBody InvoiceMailBodyOf(const QString& stored, const QString& noteState, const MailTextMaker& makeAgain = {});

// The question before a stale text goes.
QString StaleMailTextQuestion(const QString& noteNumber);

} // namespace kv::core
