#pragma once

#include "core/notes/issuednumbers.h"
#include "core/notes/notemailtext.h"

#include <QString>

namespace kv::db {
class Connection;
}
namespace kv::ui {
class Dialogs;
}

// The number a direct delivery's delivery note or invoice shows besides its notes' own numbers (as typed in the
// print dialog), before the document leaves the program: a number names one document only.
namespace kv::supplynotes {

// A document of a note about to leave, as far as its number goes.
struct LeavingDocument
{
    QString name;    // "Factuur" or "Leveringsnota"
    QString caption; // the box its number was typed in: "Factuurnummer" or "Leveringsnotanummer"
    core::DocumentNumber number;
    // Whether a total other than the one a document with this number left with is asked about now (not for a
    // text made to leave later: it is asked about when it leaves).
    bool askTotal = true;
};

// The delivery note or invoice of source as its notes are now. Throws DbError.
LeavingDocument DirectLeavingDocument(db::Connection& connection, const core::MailTextSource& source);

// Records the number of the document of a direct delivery's mail text that went to the buyer (the text as stored,
// with its mark), with the note and the total it showed; a text without a known document records nothing.
core::NoteMailTextSent DirectMailTextSent(db::Connection& connection);

// Whether such a text may go (DocumentNumberMayLeave, asked with the dialogs given): empty when it may, else the log's
// line naming the number, and both totals when it left with another.
core::NoteMailTextMayLeave DirectMailTextMayLeave(db::Connection& connection);

// The invoice number the print dialog offers for the note: its number with "F", or when that names another note, a
// document of another note or the note's delivery note, the first free one of its number with "F2", "F3" and so
// on. Throws DbError.
QString FreeInvoiceNumber(db::Connection& connection, qint64 noteId, const QString& noteNumber);

// Whether the document of the note (its ID and number) may leave with its number: a number another note holds or
// that a document of another note took is refused, naming the box; when a document of this note left with the
// number and another total, the user is asked, naming both totals. False after the message or the answer No.
// Throws DbError.
bool DocumentNumberMayLeave(db::Connection& connection, ui::Dialogs& dialogs, qint64 noteId, const QString& noteNumber,
                            const LeavingDocument& document);

} // namespace kv::supplynotes
