#pragma once

#include "core/notes/notemailtext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Sending a direct delivery's note or invoice: the export file's name, the recipients and body of the direct
// mail, and the HTML mail text with its pictures as data URIs.
namespace kv::db {
class Connection;
class Dataset;
}
namespace kv::report {
class PreparedReport;
}

namespace kv::supplynotes {

// The mail of a direct-delivery note on its current row (put in edit when it is not; the caller posts):
// its subject (EMAILSUBJECT), its text (EMAILMEMO) and the buyer it goes to (EANBUYER). The post refuses a
// subject or text with characters the database cannot hold, naming it as the mail-text window does.
void SetDirectMailSubject(kv::db::Dataset& note, const QVariant& subject);
void SetDirectMailText(kv::db::Dataset& note, const QVariant& text, const QString& caption = QStringLiteral("E-mail"));
void SetDirectMailBuyer(kv::db::Dataset& note, const QVariant& eanBuyer);
// The note's mail text as it was stored, every character as written.
QString DirectMailText(const kv::db::Dataset& note);

// The text the program makes from a prepared document: its text export, or its HTML mail text.
QString MadeMailText(const kv::report::PreparedReport& report, kv::core::MailTextFormat format);

// The accompanying text of a direct mail that carries report's document, from the note's stored text and
// the state of its document's notes now (InvoiceMailBodyOf, a made text made again from this document), as the
// plain text the mail's body is.
kv::core::InvoiceMailBody DirectMailBody(const QString& stored, const kv::core::MailTextStateOf& stateOf,
                                         const kv::report::PreparedReport& report, const kv::core::MailTextSource& source);

// A made text of the note noteId made again from the document it was made from (made.source), as its notes
// are now, in its form; nullopt when that document is not known or cannot be made (why in reason). The
// templates are the user's below reportsFolder, or the standard ones. Throws DbError.
std::optional<kv::core::NoteMailText> RemadeDirectMailText(kv::db::Connection& connection, const QString& reportsFolder,
                                                           const QString& stdReportsFolder, qint64 noteId,
                                                           const kv::core::NoteMailText& made, QString* reason = nullptr);

// RemadeDirectMailText as the EAB mailbox makes a made text again; a database error makes nothing.
kv::core::NoteMailTextMaker DirectMailTextMaker(kv::db::Connection& connection, const QString& reportsFolder,
                                                const QString& stdReportsFolder);

// The subject a mail goes with: the program's own (standard: the company + " Factuur nr. " or " Lev.Nota nr. "
// + the number), unless the user typed another for the note's mail.
QString DirectMailSubject(const QString& current, const QString& standard);

// The extensions of the export kinds 0 pdf, 1 rtf, 2 htm, 3 xlsx ("MS Excel"), 4 txt.
QString DirectExportExtension(int kind);

// A new file in folder for the note: "nota" + the number's letters, digits, '-' and '_' + "F" for the invoice
// + nothing, 1 ... 99 + extension; the first name that is free is made (empty) so nobody else takes it.
// Empty when all are taken or none could be made.
QString CreateDirectExportFile(const QString& folder, const QString& noteNumber, bool invoice, const QString& extension);

// The recipients of a mail to the buyer: the plain addresses the buyer's address text lists (split at ';' or
// ',', blank pieces left out).
QStringList DirectMailRecipients(const QString& koperEmail);
// What the user is told when the buyer's address text holds an address that is no plain one, naming the buyer;
// nothing goes then. Empty when every address is plain.
QString BuyerAddressRefusal(const QString& buyerName, const QString& koperEmail);
// The same for the buyer's EKT address text, when the EKT message would be put in the mailbox.
QString BuyerEktAddressRefusal(const QString& buyerName, const QString& ektEmail);
// What the user is told when the buyer has no address to send to; nothing goes then.
QString NoBuyerAddressText(const QString& buyerName);

// The body of a text mail: the exported text with each "  €" as "eur".
QString DirectTextMailBody(const QString& exportedText);

// "data:<type>;base64,\r\n" and the file in base64, 76 characters a line, each line ending in CR LF. Empty
// when the file cannot be read.
QByteArray DataURIFromFile(const QString& fileName);

// Breaks the base64 data of each data URI of an img tag into lines of lineLength characters (the first
// line one more), up to the URI's closing quote.
QString WrapDataURILines(const QString& text, int lineLength);

// HTML with every character beyond ASCII written as a character reference ("&euro;", "&#233;"), so that the
// text column keeps it whatever its character set.
QString HtmlAsAscii(const QString& html);

// The HTML export of a note as a mail text: the euro sign as "&euro;", and the pictures the HTML names
// from folder embedded as data URIs.
QString DirectMailHtml(const QString& html, const QString& folder);

} // namespace kv::supplynotes
