// GMime's GLib headers use names that Qt defines as macros, so they come first.
#include <gmime/gmime.h>

#include "platform/mail/mimemessage.h"

#include "platform/filefailure.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace kv::mail {

namespace {

// GMime is initialised once per process, however many threads call parseMail; std::call_once makes
// any concurrent first callers wait for that single g_mime_init.
void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Mails enclosed in mails are read this deep; deeper ones are left out.
constexpr int kMaxEnclosedDepth = 16;

// State that visit shares across the whole walk: the content parts in the order GMime reaches
// them, and how many enclosed mails deep the walk is at the moment.
struct Walk
{
    QList<GMimePart*> parts;
    int depth = 0;
};

// Callback for g_mime_message_foreach, which already walks into the children of multiparts, so
// only content parts are collected here. An enclosed mail is walked with the same Walk, so its
// parts land in the same list as the outer mail's. The first argument, the parent, is not used.
void visit(GMimeObject*, GMimeObject* object, gpointer user)
{
    auto* walk = static_cast<Walk*>(user);
    if (GMIME_IS_MESSAGE_PART(object)) {
        // A forwarded mail: its own parts are parts of this one.
        GMimeMessage* enclosed = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        // Depth is raised before the inner walk and lowered after it, so sibling message parts see
        // the same depth. With kMaxEnclosedDepth at 16, a mail enclosed 17 levels down is not
        // opened and adds nothing.
        if (enclosed && walk->depth < kMaxEnclosedDepth) {
            ++walk->depth;
            g_mime_message_foreach(enclosed, &visit, walk);
            --walk->depth;
        }
        // A message part never reaches the content-part test below, whether it was opened or
        // skipped.
        return;
    }
    if (GMIME_IS_PART(object))
        walk->parts << GMIME_PART(object);
}

// The data wrapper undoes the transfer encoding (base64, quoted-printable) while writing into a
// memory stream, so the bytes are the decoded content. A part without content gives an empty
// array.
QByteArray decodedContent(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    // Copied out before the unref below, which releases the stream and the byte array it owns.
    QByteArray result(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    g_object_unref(out);
    return result;
}

// The decoded text of a text part in Unicode; a NUL in it stays (GMime's own text ends at the first).
// raw: its decoded bytes.
QString textOf(GMimeTextPart* part, QByteArray* bytes)
{
    *bytes = decodedContent(GMIME_PART(part));
    const QByteArray& raw = *bytes;
    const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    // With no charset parameter, or UTF-8 or US-ASCII (a subset of UTF-8), the bytes are read as
    // UTF-8 directly and no conversion is done.
    if (!charset || !g_ascii_strcasecmp(charset, "utf-8") || !g_ascii_strcasecmp(charset, "us-ascii"))
        return QString::fromUtf8(raw);
    gsize written = 0;
    // Any other charset is converted through iconv under GMime's name for it; "?" is the fallback
    // for characters the conversion cannot carry over.
    gchar* utf8 = g_convert_with_fallback(raw.constData(), gssize(raw.size()), "UTF-8", g_mime_charset_iconv_name(charset),
                                          "?", nullptr, &written, nullptr);
    // A conversion that fails outright leaves utf8 null; Latin-1 then maps each byte to one
    // character, so some text is always returned.
    if (!utf8)
        return QString::fromLatin1(raw);
    // Built from the written length rather than up to the first NUL, which is how a NUL in the
    // text is kept.
    QString text = QString::fromUtf8(utf8, qsizetype(written));
    g_free(utf8);
    return text;
}

// Takes a string GLib allocated for the caller, converts it and frees it; a null pointer gives an
// empty string.
QString fromUtf8Owned(char* text)
{
    if (!text)
        return {};
    QString s = QString::fromUtf8(text);
    g_free(text);
    return s;
}

// CR and LF become spaces so a value cannot start a new header line. Printable ASCII goes out as
// it stands; anything else, including a tab, makes the whole value one RFC 2047 encoded word of
// base64 UTF-8. Example: a subject holding "€" (above 126) becomes =?utf-8?B?...?=.
QByteArray headerValue(const QString& value)
{
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    bool ascii = true;
    for (QChar c : clean)
        if (c.unicode() < 32 || c.unicode() > 126)
            ascii = false;
    if (ascii)
        return clean.toLatin1();
    return "=?utf-8?B?" + clean.toUtf8().toBase64() + "?=";
}

// An address field: the addresses as they stand, in UTF-8 where one holds more than ASCII (RFC 6532, sent under
// SMTPUTF8). An encoded word is no part of an address (RFC 2047, section 5).
QByteArray addressValue(const QString& value)
{
    // Each control character, CR, LF and DEL included, becomes one space, so the address keeps its
    // length and cannot break the header line; other characters, non-ASCII ones included, are kept
    // as they are.
    QString clean = value;
    for (QChar& c : clean)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u' ';
    return clean.toUtf8();
}

// Gives every line end the form CR LF: a lone CR, a lone LF and CR LF each become one CR LF.
// Example: "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n". The result always ends in CR LF, so an empty
// body becomes "\r\n".
QByteArray crlfLines(const QByteArray& body)
{
    QByteArray out;
    // Leaves room for about one extra byte in 40, for LFs that gain a CR.
    out.reserve(body.size() + body.size() / 40);
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body.at(i);
        if (c == '\r') {
            out += "\r\n";
            // The LF of a CR LF pair is skipped so the pair yields one line end, not two.
            if (i + 1 < body.size() && body.at(i + 1) == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

// Whether the body may be sent as 7bit: no byte at or above 128, no NUL, and no line longer than
// 998 characters. Only LF resets the count, so a CR counts as part of the line. Empty text passes.
bool isPlain7Bit(const QByteArray& text)
{
    qsizetype lineLength = 0;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 128 || u == 0)
            return false;
        if (c == '\n')
            lineLength = 0;
        else if (++lineLength > 998)
            return false;
    }
    return true;
}

} // namespace

// Parses raw as one mail. The parser and stream are released as soon as the message is built;
// everything after that reads only from message. When nothing can be parsed, the result keeps
// valid false and every field empty.
ReceivedMail parseMail(const QByteArray& raw)
{
    initGMime();
    ReceivedMail result;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message)
        return result;
    result.valid = true;
    if (const char* subject = g_mime_message_get_subject(message))
        result.subject = QString::fromUtf8(subject);
    if (InternetAddressList* from = g_mime_message_get_from(message))
        result.from = fromUtf8Owned(internet_address_list_to_string(from, nullptr, FALSE));

    Walk walk;
    g_mime_message_foreach(message, &visit, &walk);
    bool body = false;
    for (GMimePart* part : std::as_const(walk.parts)) {
        MailAttachment a;
        const char* name = g_mime_part_get_filename(part);
        if (name)
            a.name = QString::fromUtf8(name);
        // A part that has a file name counts as an attachment even when its disposition does not
        // say so.
        a.attachment = g_mime_part_is_attachment(part) || name != nullptr;
        if (GMimeContentType* type = g_mime_object_get_content_type(GMIME_OBJECT(part)))
            a.type = fromUtf8Owned(g_mime_content_type_get_mime_type(type)).toLower().toLatin1();
        a.isText = GMIME_IS_TEXT_PART(part);
        // For text parts, textOf fills both data (the decoded bytes) and text (their Unicode
        // form); other parts get only data.
        if (a.isText)
            a.text = textOf(GMIME_TEXT_PART(part), &a.data);
        else
            a.data = decodedContent(part);
        // An attachment never becomes the body; the body is the first non-attachment text part, so
        // a text/plain part that comes before a text/html one wins. Every part, attachment or not,
        // is also appended to parts.
        if (a.attachment)
            result.attachments << a;
        else if (!body && a.isText) {
            result.body = a.text;
            body = true;
        }
        result.parts << a;
    }
    // The first-attachment fields mirror attachments.first(); with no attachment they keep their
    // defaults.
    if (!result.attachments.isEmpty()) {
        result.hasAttachment = true;
        result.attachmentName = result.attachments.first().name;
        result.attachmentData = result.attachments.first().data;
    }
    g_object_unref(message);
    return result;
}

bool isEdifact(const MailAttachment& attachment)
{
    // A segment tag starts the text or follows a terminator or a line break, blanks between.
    static const QRegularExpression header(QStringLiteral("(^|['\\r\\n])\\s*(UNA|UNB|UNH)[+:]"));
    // Latin-1 turns each byte into one character, so the match works whatever the charset.
    // Example: "UNA:+.? 'UNB+..." matches at the start of the text; "xUNB+" does not, because only
    // blanks may stand between the tag and the start, an apostrophe, a CR or an LF.
    return header.match(QString::fromLatin1(attachment.data)).hasMatch();
}

// Keeps only what follows the last / or \, drops control characters and <>:"|?*, trims, and strips
// leading dots. Example: "../x/pa|ss.txt" gives "pass.txt", and ".." gives an empty name.
QString safeFileName(const QString& name)
{
    QString bare = name;
    const qsizetype slash = std::max(bare.lastIndexOf(QLatin1Char('/')), bare.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        bare = bare.mid(slash + 1);
    QString out;
    for (QChar c : bare) {
        if (c.unicode() < 32 || c.unicode() == 127 || QStringLiteral("<>:\"|?*").contains(c))
            continue;
        out += c;
    }
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    // A name over 200 characters is cut so that base, dot and an extension of at most 20
    // characters fit in 200. Example: 250 characters ending in ".pdf" keep the first 196
    // characters plus ".pdf".
    if (out.size() > 200) {
        const QFileInfo info(out);
        const QString ext = info.suffix().left(20);
        out = out.left(200 - ext.size() - 1) + QLatin1Char('.') + ext;
    }
    // Trimmed again because the cut can leave a blank at the end.
    return out.trimmed();
}

// Tries the safe name, then base_1.ext, base_2.ext and so on up to base_9999. O_CREAT with O_EXCL
// makes a taken name, a symlink included, fail with EEXIST, which moves on to the next number
// instead of writing over it; any other open error stops at once. On a failed write or close, the
// partly written file is unlinked.
QString saveUniqueFile(const QString& folder, const QString& name, const QByteArray& data, QString* error)
{
    const QString bare = safeFileName(name);
    const QString dir = QDir(folder).absolutePath();
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return QString();
    };
    if (bare.isEmpty())
        return fail(QStringLiteral("Ongeldige bestandsnaam"));
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("Kan map %1 niet maken").arg(dir));
    const QFileInfo info(bare);
    // Base and suffix are split at the last dot: "report.tar.gz" gives "report.tar" and ".gz", so
    // the second try is "report.tar_1.gz".
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int i = 0; i < 10000; ++i) {
        const QString candidate = i == 0 ? bare : base + QLatin1Char('_') + QString::number(i) + ext;
        const QString path = dir + QLatin1Char('/') + candidate;
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(kv::fileWriteFailure(path, errno));
        }
        qsizetype written = 0;
        // write may store fewer bytes than asked, so the loop goes on from written; on EINTR the
        // same chunk is tried again.
        while (written < data.size()) {
            const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const QString text = kv::fileWriteFailure(path, errno);
                ::close(fd);
                ::unlink(native.constData());
                return fail(text);
            }
            written += n;
        }
        // A failed close can still mean the data never reached the file, so it is handled like a
        // failed write.
        if (::close(fd) != 0) {
            const QString text = kv::fileWriteFailure(path, errno);
            ::unlink(native.constData());
            return fail(text);
        }
        return path;
    }
    return fail(QStringLiteral("Geen vrije bestandsnaam voor %1").arg(bare));
}

// Writes the headers in a fixed order, each ending in CR LF, then an empty line and the body. The
// body bytes are never converted to another charset; only their line ends, or their whole form as
// base64, change.
QByteArray buildMail(const OutgoingMail& mail)
{
    QByteArray out;
    out += "From: " + addressValue(mail.from) + "\r\n";
    out += "To: " + addressValue(mail.to.join(QStringLiteral(", "))) + "\r\n";
    out += "Subject: " + headerValue(mail.subject) + "\r\n";
    // The local date and time; the RFC 2822 form carries the zone offset.
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    // The sender's domain in its ASCII form: a message ID holds no other.
    const QByteArray domain = QUrl::toAce(mail.from.section(QLatin1Char('@'), 1).trimmed());
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
           + headerValue(domain.isEmpty() ? QStringLiteral("localhost") : QString::fromLatin1(domain)) + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: " + headerValue(mail.contentType) + "\r\n";
    // A body that passes keeps its bytes and gets only CR LF line ends. Any other body is
    // base64-encoded as it stands and written in lines of 76 characters, so its own line ends stay
    // inside the encoding.
    if (isPlain7Bit(mail.body)) {
        out += "Content-Transfer-Encoding: 7bit\r\n\r\n";
        out += crlfLines(mail.body);
    } else {
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        const QByteArray encoded = mail.body.toBase64();
        for (qsizetype i = 0; i < encoded.size(); i += 76)
            out += encoded.mid(i, 76) + "\r\n";
    }
    return out;
}

} // namespace kv::mail
