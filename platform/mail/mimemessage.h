#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading received mails and writing simple ones (GMime underneath).
namespace kv::mail {

struct ReceivedMail
{
    bool valid = false;        // false: the text could not be read as a mail at all
    QString subject;
    QString from;
    bool hasAttachment = false;
    QString attachmentName;    // as the mail names it (RFC 2231 decoded), may be empty
    QByteArray attachmentData; // decoded
    QString body;              // the first text part, decoded to Unicode
};

// The first attachment (later ones are ignored) and the first text body of a mail.
ReceivedMail parseMail(const QByteArray& raw);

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

// A single-part message with CRLF line ends: headers encoded where needed, CR and LF never taken
// from header values, the body quoted-printable unless it is plain 7-bit text with short lines.
QByteArray buildMail(const OutgoingMail& mail);

} // namespace kv::mail
