#pragma once

#include <QString>
#include <QStringList>

// What the program takes for a mail address, wherever one is stored or handed on (the user's mail program,
// the SMTP envelope, the checks of the settings and the buyers' list).
namespace kv::mail {

// The addresses a field lists: split at ';' and ',', each trimmed, empty ones left out.
QStringList addressParts(const QString& field);

// Whether text is one plain address: a local part and a domain around one '@', with no quote, blank, angle
// bracket, control character or separator, and no '-' first (which a program would read as an option).
bool isPlainAddress(const QString& text);

// Whether text is a plain address after a name of the program's own: "Ostrevan support <support@ostrevan.nl>",
// the name of letters, digits, single blanks, '.' and '-' only. For a recipient the program names itself; what
// is stored or typed is a plain address.
bool isNamedAddress(const QString& text);

// The parts of a field that are no plain address.
QStringList unplainAddresses(const QString& field);

// Why the addresses of owner ("koper Jansen") are refused, in Dutch, and that nothing went to them; empty when
// none is.
QString unplainAddressText(const QString& owner, const QStringList& refused);

// Why field, the addresses of owner ("koper Jansen", "\"E-mail back-up naar\""), is refused where it is stored, in
// Dutch: a part that is no plain address, or a list where one address is asked (single). Empty when it passes;
// an empty field passes.
QString addressRefusal(const QString& owner, const QString& field, bool single = false);

} // namespace kv::mail
