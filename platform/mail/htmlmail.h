#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv::mail {

// A mail of one text part in UTF-8, text/html or text/plain, built by GMime: the subject RFC 2047-encoded
// where needed, with line breaks in it turned into blanks; the body quoted-printable, so that a plain text's
// lines stay lines; CRLF line ends.
QByteArray buildTextMail(const QString& from, const QStringList& to, const QString& subject, const QString& text, bool html);

} // namespace kv::mail
