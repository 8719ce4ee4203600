/*
 * Implements the scripted dialog double: each question or input box is first recorded in m_shown,
 * then answered by taking the head of m_script. A mismatch of kind, buttons or fragment adds a
 * gtest failure instead of throwing, so the test runs on. Steps are consumed strictly in order, so
 * expect and expectInput calls must be queued in the order the code under test asks. Progress
 * objects made here register in a shared list, which show reads to mark boxes shown under a
 * visible progress.
 */
#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv::test {

using kv::ui::Button;
using kv::ui::Buttons;
using kv::ui::Icon;

namespace {

// Turns an icon into a word for failure messages; a value outside the four cases falls through to
// "?".
const char* iconName(Icon icon)
{
    switch (icon) {
    case Icon::Error:
        return "error";
    case Icon::Warning:
        return "warning";
    case Icon::Information:
        return "information";
    case Icon::Question:
        return "question";
    }
    return "?";
}

} // namespace

// The current Dialogs is captured even when install is false, but the destructor restores it only
// if this double installed itself.
ScriptedDialogs::ScriptedDialogs(bool install)
    : m_installed(install)
    , m_previous(kv::ui::Dialogs::installed())
{
    if (install)
        kv::ui::Dialogs::setCurrent(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Leftover steps are reported before the previous dialogs come back, so a test that never
    // calls verifyDone still fails on an unconsumed script.
    verifyDone();
    if (m_installed)
        kv::ui::Dialogs::setCurrent(m_previous);
}

ScriptedDialogs& ScriptedDialogs::expect(Buttons buttons, Button answer, const QString& fragment)
{
    Step step;
    step.buttons = buttons;
    step.answer = answer;
    step.fragment = fragment;
    m_script.append(step);
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectInput(std::optional<QString> answer, const QString& fragment)
{
    Step step;
    step.input = true;
    step.inputAnswer = std::move(answer);
    step.fragment = fragment;
    m_script.append(step);
    return *this;
}

namespace {

// Keeps itself in a list while it lives, so that the boxes can tell whether it is shown.
class TrackedProgress : public kv::HeadlessProgress
{
public:
    // The list is shared with the ScriptedDialogs through a shared_ptr, so a progress that
    // outlives its double still removes itself from a list that exists.
    TrackedProgress(const QString& caption, std::shared_ptr<QList<const kv::HeadlessProgress*>> list)
        : kv::HeadlessProgress(caption), m_list(std::move(list))
    {
        m_list->append(this);
    }
    ~TrackedProgress() override { m_list->removeAll(this); }

private:
    std::shared_ptr<QList<const kv::HeadlessProgress*>> m_list;
};

} // namespace

std::unique_ptr<kv::Progress> ScriptedDialogs::createProgress(const QString& caption)
{
    return std::make_unique<TrackedProgress>(caption, m_progresses);
}

QStringList ScriptedDialogs::textsUnderProgress() const
{
    QStringList texts;
    for (const Shown& s : m_shown)
        if (s.underProgress)
            texts << s.text;
    return texts;
}

Button ScriptedDialogs::show(const kv::ui::Message& message)
{
    // Only a registered progress that reports itself visible at this moment counts; merely
    // existing is not enough.
    const bool underProgress = std::any_of(m_progresses->cbegin(), m_progresses->cend(),
                                           [](const kv::HeadlessProgress* p) { return p->isVisible(); });
    m_shown.append(Shown{message.icon, message.buttons, message.text, message.caption, false, underProgress});
    // A box with only OK is a message, not a question.
    if (message.buttons == Buttons(Button::Ok))
        return Button::Ok;
    // An input step at the head also counts as unexpected here and stays in the script; the answer
    // is then kv::ui::escapeButton for the box's buttons.
    if (m_script.isEmpty() || m_script.first().input) {
        ADD_FAILURE() << "Unexpected question (" << iconName(message.icon) << ", buttons 0x" << std::hex
                      << message.buttons.toInt() << "): " << message.text.toStdString();
        return kv::ui::escapeButton(message.buttons);
    }
    const Step step = m_script.takeFirst();
    // Mismatched buttons or a missing fragment record a failure but still return the scripted
    // answer.
    if (step.buttons != message.buttons)
        ADD_FAILURE() << "Question with buttons 0x" << std::hex << message.buttons.toInt() << ", expected 0x"
                      << step.buttons.toInt() << ": " << message.text.toStdString();
    if (!step.fragment.isEmpty() && !message.text.contains(step.fragment))
        ADD_FAILURE() << "Question \"" << message.text.toStdString() << "\" lacks \"" << step.fragment.toStdString() << "\"";
    return step.answer;
}

std::optional<QString> ScriptedDialogs::inputBox(const QString& caption, const QString& prompt, const QString& defaultText)
{
    // Recorded as a Question box with OK and Cancel and isInput set, which keeps it out of texts()
    // but in allTexts() and anyContains(); underProgress stays false.
    m_shown.append(Shown{Icon::Question, Buttons(Button::Ok | Button::Cancel), prompt, caption, true});
    if (m_script.isEmpty() || !m_script.first().input) {
        ADD_FAILURE() << "Unexpected input box: " << prompt.toStdString();
        return std::nullopt;
    }
    const Step step = m_script.takeFirst();
    // Unlike show, the fragment may match either the prompt or the caption.
    if (!step.fragment.isEmpty() && !prompt.contains(step.fragment) && !caption.contains(step.fragment))
        ADD_FAILURE() << "Input box \"" << prompt.toStdString() << "\" lacks \"" << step.fragment.toStdString() << "\"";
    return step.inputAnswer;
}

QStringList ScriptedDialogs::texts(Icon icon) const
{
    QStringList out;
    for (const Shown& s : m_shown) {
        if (s.icon == icon && !s.isInput)
            out.append(s.text);
    }
    return out;
}

QStringList ScriptedDialogs::allTexts() const
{
    QStringList out;
    for (const Shown& s : m_shown)
        out.append(s.text);
    return out;
}

bool ScriptedDialogs::anyContains(const QString& fragment) const
{
    for (const Shown& s : m_shown) {
        if (s.text.contains(fragment))
            return true;
    }
    return false;
}

void ScriptedDialogs::verifyDone()
{
    for (const Step& step : m_script)
        ADD_FAILURE() << "Scripted " << (step.input ? "input" : "answer") << " never asked for"
                      << (step.fragment.isEmpty() ? std::string() : ": " + step.fragment.toStdString());
    // Clearing after reporting means the call in the destructor does not report the same steps a
    // second time.
    m_script.clear();
}

void ScriptedDialogs::clear()
{
    // Drops the script without reporting it, unlike verifyDone; the progress list is left as it
    // is.
    m_script.clear();
    m_shown.clear();
}

} // namespace kv::test
