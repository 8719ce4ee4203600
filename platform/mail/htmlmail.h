#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv::mail {

// An HTML mail (UTF-8) built by GMime: the subject RFC 2047-encoded where needed, with line breaks
// in it turned into blanks; the body quoted-printable; CRLF line ends.
QByteArray buildHtmlMail(const QString& from, const QStringList& to, const QString& subject, const QString& html);

} // namespace kv::mail
