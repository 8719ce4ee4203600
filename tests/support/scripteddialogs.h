#pragma once

#include "platform/dialogs.h"
#include "platform/progress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kv::test {

// A Dialogs for tests: records every box and answers questions from a script. A question without
// a matching scripted answer, or answers left over when the double is destroyed, fail the test.
class ScriptedDialogs : public kv::ui::Dialogs
{
public:
    struct Shown
    {
        kv::ui::Icon icon;
        kv::ui::Buttons buttons;
        QString text;
        QString caption;
        bool isInput = false;
        bool underProgress = false; // a progress box of this double was shown at the time
    };

    // Installs itself as Dialogs::current() unless told not to; restores the previous one on destruction.
    explicit ScriptedDialogs(bool install = true);
    ~ScriptedDialogs() override;

    // Expects the next question with these buttons (and, when given, a text containing fragment).
    ScriptedDialogs& expect(kv::ui::Buttons buttons, kv::ui::Button answer, const QString& fragment = {});
    // Expects the next input box (prompt or caption containing fragment); nullopt answers Cancel.
    ScriptedDialogs& expectInput(std::optional<QString> answer, const QString& fragment = {});

    kv::ui::Button show(const kv::ui::Message& message) override;
    // A headless progress whose being shown the boxes note (see Shown::underProgress).
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override;
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) override;

    const QList<Shown>& shown() const { return m_shown; }
    // Texts of all boxes of one icon (Error, Warning, Information, Question).
    QStringList texts(kv::ui::Icon icon) const;
    QStringList allTexts() const;
    bool anyContains(const QString& fragment) const;
    // Texts of the boxes shown while a progress box was.
    QStringList textsUnderProgress() const;
    int pending() const { return int(m_script.size()); }
    // Fails the test when answers are left; clears them.
    void verifyDone();
    void clear();

private:
    struct Step
    {
        bool input = false;
        kv::ui::Buttons buttons;
        kv::ui::Button answer = kv::ui::Button::NoButton;
        std::optional<QString> inputAnswer;
        QString fragment;
    };

    QList<Step> m_script;
    QList<Shown> m_shown;
    std::shared_ptr<QList<const kv::HeadlessProgress*>> m_progresses = std::make_shared<QList<const kv::HeadlessProgress*>>();
    bool m_installed = false;
    kv::ui::Dialogs* m_previous = nullptr;
};

} // namespace kv::test
