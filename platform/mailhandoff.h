#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kv::platform {

// Starts a program with its arguments (no shell); false when it could not be started.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;

// A recipient the program names itself ("Ostrevan support" and its address): made of the program's own constants,
// never of a stored or typed text, which is a plain address.
struct NamedRecipient
{
    QString name;
    QString address;
};

// A mailto: link (RFC 6068) with the recipients, the subject and the body percent-encoded as UTF-8, the
// body's lines ended by CR LF. Each entry of to may list several addresses; only plain ones are taken
// (kv::mail::isPlainAddress: a name before an address is none), each as a recipient of its own; named comes first
// with its name when it passes kv::mail::isNamedAddress. Handed to xdg-email as it stands, so that no locale of the
// shell re-encodes it.
QString mailtoLink(const QStringList& to, const QString& subject, const QString& body, const NamedRecipient& named = {});

// Hands a mail to the user's own mail program: starts xdg-email with the arguments.
bool startMailProgram(const QStringList& arguments);

// Hands a mail to the user's own mail program and waits until xdg-email is done; its exit code, or -1 when
// it could not be started or did not finish. Events are handled meanwhile.
int runMailProgram(const QStringList& arguments);

// What to tell the user when the mail program could not be started.
QString mailProgramNotStartedText();

// Replaces how the mail program is started, for tests that record the call; an empty starter
// restores the real one. Returns the starter that was in place.
ProgramStarter setMailProgramStarter(ProgramStarter starter);

} // namespace kv::platform
