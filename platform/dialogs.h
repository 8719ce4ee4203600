#pragma once

#include <QFlags>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace kv {
class Progress;
}

namespace kv::ui {

enum class Icon { Error, Warning, Information, Question };

enum class Button : unsigned {
    NoButton = 0,
    Ok = 0x01,
    Cancel = 0x02,
    Yes = 0x04,
    No = 0x08,
    Ignore = 0x10,
    Retry = 0x20,
    Abort = 0x40,
    YesToAll = 0x80, // yes, and ask no more in this run
};
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

// One message box: texts may hold "\r\n" line breaks as the program's texts are written.
struct Message
{
    Icon icon = Icon::Information;
    Buttons buttons = Button::Ok;
    QString text;
    QString caption;                       // empty: the program title
    Button defaultButton = Button::NoButton; // NoButton: the first of the buttons
};

// Every message box and question of the program goes through this service.
class Dialogs
{
public:
    virtual ~Dialogs();

    // Shows the box and returns the button pressed (Cancel, or No when there is no Cancel, on close).
    virtual Button show(const Message& message) = 0;
    // A line of text; nullopt when the user cancels.
    virtual std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) = 0;
    // The progress window of this service (headless unless a window implementation overrides it).
    virtual std::unique_ptr<kv::Progress> createProgress(const QString& caption);

    void error(const QString& text, const QString& caption = {});
    void warning(const QString& text, const QString& caption = {});
    void information(const QString& text, const QString& caption = {});
    // OK / Cancel; true for OK.
    bool confirm(const QString& text, const QString& caption = {});
    // Yes / No; true for Yes.
    bool yesNo(const QString& text, Button defaultButton = Button::Yes, const QString& caption = {});
    Button yesNoCancel(const QString& text, Button defaultButton = Button::Yes, const QString& caption = {});
    Button yesNoIgnore(const QString& text, Button defaultButton = Button::Yes, const QString& caption = {});
    // Yes / No / Cancel / Yes to all, for one step of a run of steps.
    Button yesNoCancelAll(const QString& text, Button defaultButton = Button::Yes, const QString& caption = {});
    // Any icon with any buttons (e.g. an error box with OK and Cancel).
    Button ask(Icon icon, Buttons buttons, const QString& text, Button defaultButton = Button::NoButton,
               const QString& caption = {});

    // The process-wide instance, installed by the program's main (tests install their own).
    // Without one, an UnattendedDialogs instance answers.
    static Dialogs& current();
    static void setCurrent(Dialogs* dialogs);
    // The installed instance, or nullptr.
    static Dialogs* installed();
};

// Installs a Dialogs as current for a scope and restores the previous one.
class ScopedDialogs
{
public:
    explicit ScopedDialogs(Dialogs* dialogs);
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

private:
    Dialogs* m_previous;
};

// For unattended runs: no box is shown. Messages go to the log; a question is answered with its
// default button (or Cancel/No when that is what the policy says); input boxes are cancelled.
class UnattendedDialogs : public Dialogs
{
public:
    enum class Policy { DefaultButton, Decline };
    explicit UnattendedDialogs(Policy policy = Policy::Decline);

    Button show(const Message& message) override;
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) override;

private:
    Policy m_policy;
};

// The text an exception of ours gives the user: a database error with its Dutch explanation, else its message.
QString exceptionMessage(const std::exception& error);

// The button a box answers with when closed without a choice.
Button escapeButton(Buttons buttons);
// The default button of a message (its own, or the first of its buttons).
Button effectiveDefault(const Message& message);

} // namespace kv::ui
