/*
 * Fills in and prepares the mail of a direct-delivery note. The setters write subject, text and
 * buyer on the note's current row. MadeMailText turns a prepared report into a plain or HTML text,
 * and RemadeDirectMailText and DirectMailBody make such a text again from its document. The other
 * functions serve the sending: choosing the subject, claiming an export file name, picking
 * recipients and phrasing refusals, and embedding an HTML export's pictures as wrapped data URIs.
 */
#include "supplynotes/directmail.h"

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/mail/mailaddress.h"
#include "platform/report/reportexport.h"
#include "supplynotes/directprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace kv::supplynotes {

namespace {

// The subject and the text are texts a user types or the program makes: the post refuses one the note cannot
// hold, named as the mail-text window shows it.
void setMailText(db::Dataset& note, const char* field, const QVariant& value, const QString& caption)
{
    // Edit is entered only from browse, so a row already in edit or insert keeps its pending
    // changes.
    if (!note.isEditing())
        note.edit();
    // setTypedValue gets the caption so that a value the field cannot hold is refused under the
    // name the mail-text window shows.
    note.fieldByName(QLatin1String(field)).setTypedValue(value, caption);
}

} // namespace

void SetDirectMailSubject(db::Dataset& note, const QVariant& subject)
{
    setMailText(note, "EMAILSUBJECT", subject, QStringLiteral("Onderwerp (Subject)"));
}

void SetDirectMailText(db::Dataset& note, const QVariant& text, const QString& caption)
{
    setMailText(note, "EMAILMEMO", text, caption);
}

QString DirectMailText(const db::Dataset& note)
{
    return db::Value(note.value(QStringLiteral("EMAILMEMO"))).asString();
}

QString MadeMailText(const report::PreparedReport& report, core::MailTextFormat format)
{
    // Pictures' data in short lines, as the mail-text window keeps them.
    if (format == core::MailTextFormat::Html)
        return WrapDataURILines(DirectMailHtml(report::pagesAsTextHtml(report), QString()), 78);
    // A text mail is the report's plain-text export as it is.
    return report::pagesAsText(report);
}

std::optional<core::NoteMailText> RemadeDirectMailText(db::Connection& connection, const QString& reportsFolder,
                                                       const QString& stdReportsFolder, qint64 noteId,
                                                       const core::NoteMailText& made, QString* reason)
{
    // Only a document that holds the note itself makes its text.
    if (!made.source || !made.source->noteIds.contains(noteId)) {
        if (reason)
            *reason = QStringLiteral("Het document waarvan de tekst is gemaakt is niet bekend.");
        return std::nullopt;
    }
    // The note's ABTYPE is read only to pick the document template, together with the source's
    // invoice flag.
    const QVariant abType = connection.scalar(QStringLiteral("SELECT ABTYPE FROM AVBRIEVEN WHERE ID = :ID"),
                                              {{QStringLiteral("ID"), noteId}});
    // The document is prepared from the same source as before, with its notes as they are now;
    // reason is handed on so a failure can explain itself.
    const std::optional<report::PreparedReport> document = PrepareDirectDocument(
        connection, DirectDocumentTemplate(reportsFolder, made.source->invoice, abType.toInt()), stdReportsFolder,
        *made.source, reason);
    if (!document)
        return std::nullopt;
    // The remade text keeps the old text's format and source, so it can be remade again later.
    return core::NoteMailText{MadeMailText(*document, made.format), core::MailTextOrigin::Made, made.format, {}, made.source};
}

core::NoteMailTextMaker DirectMailTextMaker(db::Connection& connection, const QString& reportsFolder,
                                            const QString& stdReportsFolder)
{
    // The connection is captured by reference and must outlive the maker; the folder names are
    // copied into it.
    return [&connection, reportsFolder, stdReportsFolder](qint64 noteId,
                                                          const core::NoteMailText& made) -> std::optional<core::NoteMailText> {
        try {
            return RemadeDirectMailText(connection, reportsFolder, stdReportsFolder, noteId, made);
        } catch (const db::DbError&) {
            // Only database errors become nullopt; any other exception still leaves the maker.
            return std::nullopt;
        }
    };
}

core::InvoiceMailBody DirectMailBody(const QString& stored, const core::MailTextStateOf& stateOf, const report::PreparedReport& report,
                                     const core::MailTextSource& source)
{
    // The callback remakes a made text from this very report, tagged with the given source rather
    // than the one stored with the old text.
    core::InvoiceMailBody body = core::InvoiceMailBodyOf(stored, stateOf, [&](const core::NoteMailText& made) {
        return core::NoteMailText{MadeMailText(report, made.format), core::MailTextOrigin::Made, made.format, {}, source};
    });
    // Whatever format the chosen text has, it is turned into plain text for the body.
    body.text = core::MailTextAsPlainText(body.text, body.format);
    return body;
}

QString DirectMailSubject(const QString& current, const QString& standard)
{
    // Matches a subject ending in " Factuur nr. " or " Lev.Nota nr. " and one word without spaces,
    // such as "Kwekerij Factuur nr. 1234"; such a subject counts as the program's own and gives
    // way to the standard one.
    static const QRegularExpression own(QStringLiteral("^.* (Factuur|Lev\\.Nota) nr\\. \\S*$"));
    const QString subject = current.trimmed();
    // A blank subject also gives the standard one; any other is returned as typed, untrimmed.
    return subject.isEmpty() || own.match(subject).hasMatch() ? standard : current;
}

void SetDirectMailBuyer(db::Dataset& note, const QVariant& eanBuyer)
{
    // Same edit rule as the mail text, but a plain setValue with no caption.
    if (!note.isEditing())
        note.edit();
    note.fieldByName(QStringLiteral("EANBUYER")).setValue(eanBuyer);
}

QString DirectExportExtension(int kind)
{
    static const char* const extensions[] = {".pdf", ".rtf", ".htm", ".xlsx", ".txt"};
    // A kind outside 0 to 4 gives an empty extension.
    return kind >= 0 && kind < 5 ? QLatin1String(extensions[kind]) : QString();
}

QString CreateDirectExportFile(const QString& folder, const QString& noteNumber, bool invoice, const QString& extension)
{
    QString safe;
    // Only letters, digits, '-' and '_' survive: "12/34 A" becomes "1234A", and the stem
    // "nota1234AF" for an invoice.
    for (const QChar c : noteNumber)
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            safe += c;
    const QString stem = QStringLiteral("nota") + safe + (invoice ? QStringLiteral("F") : QString());
    // The first try has no suffix, later ones 1 to 99: "nota1234A.pdf", "nota1234A1.pdf" and so
    // on.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QDir(folder).filePath(stem + (attempt ? QString::number(attempt) : QString()) + extension);
        QFile f(name);
        // NewOnly fails when the file exists, so opening claims the name; the empty file stays
        // when f closes. A failure for any other reason also moves on to the next number.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
    }
    return {};
}

QStringList DirectMailRecipients(const QString& koperEmail)
{
    QStringList out;
    // Addresses that are not plain are dropped here without a word; BuyerAddressRefusal is what
    // reports them.
    for (const QString& address : kv::mail::addressParts(koperEmail))
        if (kv::mail::isPlainAddress(address))
            out << address;
    return out;
}

namespace {

QString buyerOwner(const QString& buyerName)
{
    // Lower-case form for use inside a sentence; NoBuyerAddressText builds its own capitalised
    // form.
    return buyerName.trimmed().isEmpty() ? QStringLiteral("de koper") : QStringLiteral("koper ") + buyerName.trimmed();
}

} // namespace

QString BuyerEktAddressRefusal(const QString& buyerName, const QString& ektEmail)
{
    const QString text = kv::mail::addressRefusal(QStringLiteral("EKT van ") + buyerOwner(buyerName), ektEmail);
    // An empty refusal means the address is acceptable; only a real refusal gets the explanation
    // appended.
    return text.isEmpty() ? text
                          : text + QStringLiteral(" Het EKT bericht is niet in de postbus gezet.\r\n"
                                                  "Verbeter het EKT e-mail adres van de koper in de Afnemerlijst.");
}

QString BuyerAddressRefusal(const QString& buyerName, const QString& koperEmail)
{
    const QString buyer = buyerOwner(buyerName);
    const QString text = kv::mail::unplainAddressText(buyer, kv::mail::unplainAddresses(koperEmail));
    return text.isEmpty() ? text
                          : text + QStringLiteral(" De nota/factuur is niet verzonden.\r\n"
                                                  "Verbeter het e-mail adres van de koper (tabblad Koper, Koperslijst).");
}

QString NoBuyerAddressText(const QString& buyerName)
{
    const QString buyer = buyerName.trimmed().isEmpty() ? QStringLiteral("De koper") : QStringLiteral("Koper ") + buyerName.trimmed();
    return buyer + QStringLiteral(" heeft geen e-mail adres; de nota/factuur is niet verzonden.\r\n"
                                  "Vul het e-mail adres van de koper in (tabblad Koper, Koperslijst).");
}

QString DirectTextMailBody(const QString& exportedText)
{
    QString body = exportedText;
    // Only a euro sign preceded by two spaces is replaced, spaces included; a euro sign elsewhere
    // stays.
    body.replace(QStringLiteral("  \u20AC"), QStringLiteral("eur"));
    return body;
}

QByteArray DataURIFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray base64 = f.readAll().toBase64();
    // The type comes from the file name's extension alone, not from its contents.
    QByteArray out = "data:" + QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name().toLatin1()
                     + ";base64,\r\n";
    // 100 base64 characters give a line of 76 and one of 24; an empty file gives only the header
    // line.
    for (qsizetype i = 0; i < base64.size(); i += 76)
        out += base64.mid(i, 76) + "\r\n";
    return out;
}

QString WrapDataURILines(const QString& text, int lineLength)
{
    QString result = text;
    qsizetype p = 0;
    for (;;) {
        const qsizetype m = result.indexOf(QStringLiteral(";base64,"), p);
        if (m < 0)
            break;
        // The URI ends at its closing quote (an img without a width has no " width=" to stop at).
        qsizetype e = result.indexOf(u'"', m);
        if (e < 0)
            break;
        // g is the first data character, then the LF of the last line break.
        qsizetype g = m + 8;
        // Data of at most one character is left unbroken.
        if (e > g + 1) {
            do {
                // f is the next existing line break inside the URI, or the closing quote when
                // there is none.
                qsizetype f = result.indexOf(QStringLiteral("\r\n"), g);
                if (f < 0 || f > e)
                    f = e;
                // From the first data character a line may hold lineLength + 1 characters; after a
                // break g sits on its LF, which counts as the extra one.
                if (f - g > lineLength + 1) {
                    // With lineLength 78 and 200 unbroken characters: a break after 79, then after
                    // 78 more, leaving 43. Lines of 76 from DataURIFromFile are left untouched.
                    result.insert(g + lineLength + 1, QStringLiteral("\r\n"));
                    g += lineLength + 2;
                    e += 2;
                } else {
                    // A short enough line is passed by moving g onto the LF of its own break.
                    g = f + 1;
                }
            } while (e - g >= lineLength);
        }
        // The search for the next URI resumes after this one's quote.
        p = e;
    }
    return result;
}

QString HtmlAsAscii(const QString& html)
{
    QString out;
    out.reserve(html.size());
    // Working on code points makes a character outside the BMP one reference instead of two
    // surrogate halves.
    const QList<uint> codes = html.toUcs4();
    for (uint c : codes) {
        if (c < 0x80)
            out += QChar(char16_t(c));
        else if (c == 0x20AC)
            out += QStringLiteral("&euro;");
        else
            out += QStringLiteral("&#%1;").arg(c);
    }
    return out;
}

QString DirectMailHtml(const QString& html, const QString& folder)
{
    QString out = html;
    out.replace(QStringLiteral("\u20AC"), QStringLiteral("&euro;"));
    out.replace(QStringLiteral("\u00E2\u201A\u00AC"), QStringLiteral("&euro;"));
    qsizetype from = 0;
    for (;;) {
        // Only a src in double quotes written directly after "img " is found, in any case.
        const qsizetype tag = out.indexOf(QStringLiteral("img src=\""), from, Qt::CaseInsensitive);
        if (tag < 0)
            break;
        // start skips the nine matched characters and lands on the first character of the name.
        const qsizetype start = tag + 9;
        const qsizetype end = out.indexOf(u'"', start);
        if (end < 0)
            break;
        const QString name = out.mid(start, end - start);
        // from moves past the name first, so a name left in place is not found again.
        from = end;
        // Only a picture of the export itself, by a plain relative name.
        if (name.isEmpty() || name.contains(u':') || name.startsWith(u'/') || name.contains(QStringLiteral("..")))
            continue;
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo::exists(path))
            continue;
        // An unreadable file gives an empty URI, which then replaces the name.
        const QString uri = QString::fromLatin1(DataURIFromFile(path));
        out.replace(start, end - start, uri);
        // The search goes on after the inserted URI, so its base64 is never searched for tags.
        from = start + uri.size();
    }
    return out;
}

} // namespace kv::supplynotes
