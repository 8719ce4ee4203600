#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reading received mails and writing simple ones (GMime underneath).
namespace kv::mail {

// One part of a mail that holds content (no multipart, no enclosed mail).
struct MailAttachment
{
    QString name;              // as the mail names it (RFC 2231 decoded), may be empty
    QByteArray data;           // decoded
    // Marked as an attachment, or named; otherwise a part shown in the mail itself.
    bool attachment = true;
    // Its content type in lower case ("application/edifact").
    QByteArray type;
    // A text part (text/*): its content decoded to Unicode by its charset.
    bool isText = false;
    QString text;
};

struct ReceivedMail
{
    bool valid = false;        // false: the text could not be read as a mail at all
    QString subject;
    QString from;
    bool hasAttachment = false;
    QString attachmentName;    // of the first attachment
    QByteArray attachmentData; // of the first attachment
    QList<MailAttachment> attachments; // all of them, the first included, in the mail's order
    // Every part that holds content, in the mail's order: the attachments, the texts, and the parts of
    // a mail enclosed in it (a forwarded one), at any depth.
    QList<MailAttachment> parts;
    QString body;              // the first text part that is no attachment, decoded to Unicode
};

// The parts of a mail, those of the mails enclosed in it included, and its first text body.
ReceivedMail parseMail(const QByteArray& raw);

// An attachment that holds EDIFACT: an interchange header or a message header segment.
bool isEdifact(const MailAttachment& attachment);

// A name from outside made safe as a bare file name: no folders, no control or special characters,
// not "." or "..". Empty when nothing usable remains.
QString safeFileName(const QString& name);

// Writes data to folder/name, or name_1, name_2, ... before its extension when taken; the file is
// created exclusively and always inside folder. Returns the path, or an empty text with error set.
QString saveUniqueFile(const QString& folder, const QString& name, const QByteArray& data, QString* error = nullptr);

struct OutgoingMail
{
    QString from;
    QStringList to;
    QString subject;
    QString contentType = QStringLiteral("text/plain; charset=us-ascii");
    QByteArray body;           // in the charset the content type names
};

// A single-part message with CRLF line ends: headers encoded where needed (the addresses of From and To in UTF-8
// where they hold more than ASCII, as SMTPUTF8 sends them), CR and LF never taken from header values, the body
// quoted-printable unless it is plain 7-bit text with short lines.
QByteArray buildMail(const OutgoingMail& mail);

} // namespace kv::mail
