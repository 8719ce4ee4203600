/*
 * Builds every convenience box as a Message and hands it to the virtual show, and keeps the
 * process-wide instance in g_current. current() falls back to a function-static UnattendedDialogs
 * with the Decline policy while none is installed. A Dialogs being destroyed clears g_current when
 * it is the installed one. ScopedDialogs saves the previous pointer and puts it back, so nested
 * scopes have to end in reverse order. UnattendedDialogs logs each message and answers it through
 * escapeButton or effectiveDefault.
 */
#include "platform/dialogs.h"

#include "platform/db/dberror.h"
#include "platform/progress.h"

#include <QLoggingCategory>

namespace kv::ui {

namespace {

Q_LOGGING_CATEGORY(lcDialogs, "kv.dialogs")

Dialogs* g_current = nullptr;

} // namespace

Dialogs::~Dialogs()
{
    if (g_current == this)
        g_current = nullptr;
}

std::unique_ptr<kv::Progress> Dialogs::createProgress(const QString& caption)
{
    return std::make_unique<kv::HeadlessProgress>(caption);
}

void Dialogs::error(const QString& text, const QString& caption)
{
    show(Message{Icon::Error, Button::Ok, text, caption, Button::Ok});
}

void Dialogs::warning(const QString& text, const QString& caption)
{
    show(Message{Icon::Warning, Button::Ok, text, caption, Button::Ok});
}

void Dialogs::information(const QString& text, const QString& caption)
{
    show(Message{Icon::Information, Button::Ok, text, caption, Button::Ok});
}

bool Dialogs::confirm(const QString& text, const QString& caption)
{
    // True only for Ok: Cancel, or any other answer, gives false.
    return show(Message{Icon::Question, Button::Ok | Button::Cancel, text, caption, Button::Ok}) == Button::Ok;
}

bool Dialogs::yesNo(const QString& text, Button defaultButton, const QString& caption)
{
    return show(Message{Icon::Question, Button::Yes | Button::No, text, caption, defaultButton}) == Button::Yes;
}

Button Dialogs::yesNoCancel(const QString& text, Button defaultButton, const QString& caption)
{
    return show(Message{Icon::Question, Button::Yes | Button::No | Button::Cancel, text, caption, defaultButton});
}

Button Dialogs::yesNoIgnore(const QString& text, Button defaultButton, const QString& caption)
{
    return show(Message{Icon::Question, Button::Yes | Button::No | Button::Ignore, text, caption, defaultButton});
}

Button Dialogs::yesNoCancelAll(const QString& text, Button defaultButton, const QString& caption)
{
    return show(Message{Icon::Question, Button::Yes | Button::No | Button::Cancel | Button::YesToAll, text, caption,
                        defaultButton});
}

Button Dialogs::ask(Icon icon, Buttons buttons, const QString& text, Button defaultButton, const QString& caption)
{
    return show(Message{icon, buttons, text, caption, defaultButton});
}

Dialogs& Dialogs::current()
{
    if (g_current)
        return *g_current;
    // Made on first use when nothing is installed; it declines questions.
    static UnattendedDialogs fallback;
    return fallback;
}

void Dialogs::setCurrent(Dialogs* dialogs)
{
    g_current = dialogs;
}

Dialogs* Dialogs::installed()
{
    return g_current;
}

ScopedDialogs::ScopedDialogs(Dialogs* dialogs)
    : m_previous(Dialogs::installed())
{
    // m_previous was read before this call; a null previous is restored as null, so current()
    // falls back again.
    Dialogs::setCurrent(dialogs);
}

ScopedDialogs::~ScopedDialogs()
{
    Dialogs::setCurrent(m_previous);
}

Button escapeButton(Buttons buttons)
{
    // The first match in this order wins: Yes|No gives No, Ok|Cancel gives Cancel, Yes|No|Ignore
    // gives No, and Yes alone gives NoButton.
    for (Button b : {Button::Cancel, Button::No, Button::Abort, Button::Ignore, Button::Ok}) {
        if (buttons.testFlag(b))
            return b;
    }
    return Button::NoButton;
}

Button effectiveDefault(const Message& message)
{
    // The message's default counts only when it is one of its buttons: Retry on Yes|No is ignored
    // and the loop picks Yes.
    if (message.defaultButton != Button::NoButton && message.buttons.testFlag(message.defaultButton))
        return message.defaultButton;
    for (Button b : {Button::Ok, Button::Yes, Button::YesToAll, Button::No, Button::Retry, Button::Ignore,
                     Button::Abort, Button::Cancel}) {
        if (message.buttons.testFlag(b))
            return b;
    }
    // A message without buttons answers Ok.
    return Button::Ok;
}

UnattendedDialogs::UnattendedDialogs(Policy policy)
    : m_policy(policy)
{
}

Button UnattendedDialogs::show(const Message& message)
{
    QString text = message.text;
    // Line breaks become " / " so each message is a single log line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    switch (message.icon) {
    case Icon::Error:
        qCWarning(lcDialogs).noquote() << "error:" << text;
        break;
    case Icon::Warning:
        qCWarning(lcDialogs).noquote() << "warning:" << text;
        break;
    default:
        qCInfo(lcDialogs).noquote() << text;
        break;
    }
    // An OK-only box has one possible answer, whatever the policy.
    if (message.buttons == Buttons(Button::Ok))
        return Button::Ok;
    // Decline picks the escape button, so yesNoCancel answers Cancel; DefaultButton takes the
    // default, so yesNo answers Yes by default.
    return m_policy == Policy::DefaultButton ? effectiveDefault(message) : escapeButton(message.buttons);
}

std::optional<QString> UnattendedDialogs::inputBox(const QString&, const QString& prompt, const QString&)
{
    // Unattended input is always cancelled; only the prompt is logged.
    qCInfo(lcDialogs).noquote() << "input cancelled:" << prompt;
    return std::nullopt;
}

QString exceptionMessage(const std::exception& error)
{
    // Database errors get their Dutch explanation; any other exception gives its what() text read
    // as UTF-8.
    if (const auto* db = dynamic_cast<const kv::db::DbError*>(&error))
        return kv::db::userMessage(*db);
    return QString::fromUtf8(error.what());
}

} // namespace kv::ui
