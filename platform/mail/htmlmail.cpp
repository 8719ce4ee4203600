// GMime's GLib headers use names that Qt defines as macros, so they come first.
#include <gmime/gmime.h>

#include "platform/mail/htmlmail.h"

#include <QUuid>

#include <mutex>

namespace kv::mail {

namespace {

// Turns CR and LF into blanks, so a header value cannot break onto a new header line.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

} // namespace

QByteArray buildTextMail(const QString& from, const QStringList& to, const QString& subject, const QString& text, bool html)
{
    // GMime is set up once per process, by whichever thread first builds a mail.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });

    GMimeMessage* message = g_mime_message_new(TRUE);
    // Each address is added as a bare mailbox, with no display name.
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, nullptr, oneLine(from).toUtf8().constData());
    for (const QString& address : to)
        g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, nullptr, oneLine(address).toUtf8().constData());
    g_mime_message_set_subject(message, oneLine(subject).toUtf8().constData(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    QString domain = oneLine(from).section(QLatin1Char('@'), 1).remove(QLatin1Char('>'));
    if (domain.isEmpty())
        domain = QStringLiteral("localhost");
    // A random UUID makes each Message-ID unique.
    const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' + domain.toUtf8();
    g_mime_message_set_message_id(message, id.constData());

    GMimeTextPart* part = g_mime_text_part_new_with_subtype(html ? "html" : "plain");
    const QByteArray body = text.toUtf8();
    g_mime_text_part_set_charset(part, "utf-8");
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(body.constData(), size_t(body.size()));
    GMimeDataWrapper* content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    // The wrapper and the part hold their own references, so the local ones are dropped at once.
    g_object_unref(stream);
    g_mime_part_set_content(GMIME_PART(part), content);
    g_object_unref(content);
    // The encoding is set on the part, so the body is written out quoted-printable.
    g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    g_mime_message_set_mime_part(message, GMIME_OBJECT(part));
    g_object_unref(part);

    // Cloning null gives the default options; DOS newlines give CRLF line ends throughout.
    GMimeFormatOptions* options = g_mime_format_options_clone(nullptr);
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    char* written = g_mime_object_to_string(GMIME_OBJECT(message), options);
    // Copies the string GMime allocated, so it can be freed with g_free at once.
    QByteArray out(written);
    g_free(written);
    g_mime_format_options_free(options);
    g_object_unref(message);
    return out;
}

} // namespace kv::mail
