#pragma once

#include <QString>

#include <functional>

namespace kv::db {
class Connection;
}

// The mail text of a direct delivery note (EMAILMEMO) and the body a buyer's invoice mail gets from it, on
// every path that mails it (the user's mail program, the EAB mailbox).
namespace kv::core {

// Made by the program from a note's document, or typed (or changed) by the user.
enum class MailTextOrigin { Typed, Made };
// Plain text (its lines are lines), or HTML.
enum class MailTextFormat { Text, Html };

// A stored mail text read with its mark.
struct NoteMailText
{
    QString text; // without the mark
    MailTextOrigin origin = MailTextOrigin::Typed;
    MailTextFormat format = MailTextFormat::Text;
    // The note's amounts (NoteAmountsState) that the text agrees with; empty when not known.
    QString noteState;
};

// A text as the database gives it back: Windows-1252 (a character it lacks as '?'), lines ended by LF.
QString MailTextAsStored(const QString& text);

// The text to store: the text with a mark at its end (an HTML comment) that says where it came from, its
// form and the note's state; a made text's mark holds a checksum of the text as stored, so that a text
// changed after it was made counts as typed.
QString MarkNoteMailText(const NoteMailText& mailText);
// A stored text, its mark taken off. A text without a mark is typed, HTML when it looks like HTML.
NoteMailText ReadNoteMailText(const QString& stored);

// What the note's documents show of its amounts (the note's prices, rates, buyer and partijen) as one short
// text that changes when any of them changes. Throws DbError.
QString NoteAmountsState(kv::db::Connection& connection, qint64 noteId);

// The text as a plain-text mail shows it: HTML as its text (no pictures, nothing loaded).
QString MailTextAsPlainText(const QString& text, MailTextFormat format);

// The body of a buyer's invoice mail from the note's stored text and the note's state now.
struct InvoiceMailBody
{
    QString text; // what the buyer reads, never the mark
    MailTextFormat format = MailTextFormat::Text;
    // The text was written for other amounts than the note's now: the user is asked before it goes.
    bool stale = false;
    // The stored text to write when this mail goes (made again, or marked with the note's state); empty
    // when the stored text holds.
    QString store;
};
// makeAgain, where the caller holds the document that goes along, makes a made text again in its format;
// a made text is then the document's own. Without it, or for a typed text, a text written for other amounts
// is stale.
InvoiceMailBody InvoiceMailBodyOf(const QString& stored, const QString& noteState,
                                  const std::function<QString(MailTextFormat)>& makeAgain = {});

// The question before a stale text goes.
QString StaleMailTextQuestion(const QString& noteNumber);

} // namespace kv::core
