#include "platform/ui/messagedialogs.h"

#include "platform/ui/progressbox.h"

#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

#include <algorithm>

namespace kv::ui {

namespace {

struct ButtonMap
{
    Button ours;
    QMessageBox::StandardButton theirs;
};

constexpr ButtonMap kButtons[] = {
    {Button::Ok, QMessageBox::Ok},         {Button::Yes, QMessageBox::Yes},     {Button::No, QMessageBox::No},
    {Button::Ignore, QMessageBox::Ignore}, {Button::Retry, QMessageBox::Retry}, {Button::Abort, QMessageBox::Abort},
    {Button::YesToAll, QMessageBox::YesToAll}, {Button::Cancel, QMessageBox::Cancel},
};

QMessageBox::StandardButton toQt(Button b)
{
    for (const ButtonMap& m : kButtons) {
        if (m.ours == b)
            return m.theirs;
    }
    return QMessageBox::NoButton;
}

QString displayText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// A box shows about this many characters on a line, and this many lines.
constexpr int kLineChars = 90;
constexpr int kShownLines = 16;
// More than this is not worth putting in a box at all.
constexpr qsizetype kDetailsChars = 100'000;

// A line with its unbroken runs of more than kLineChars broken up, so the label can wrap it.
QString breakLongRuns(const QString& line)
{
    QString out;
    out.reserve(line.size() + line.size() / kLineChars);
    int run = 0;
    for (const QChar c : line) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLineChars) {
            out += QLatin1Char('\n');
            run = 1;
        }
        out += c;
    }
    return out;
}

// The box's own "Show Details..." in Dutch.
class DetailsButtonText : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QMessageBox") != 0)
            return {};
        if (qstrcmp(source, "Show Details...") == 0)
            return QStringLiteral("Details");
        if (qstrcmp(source, "Hide Details...") == 0)
            return QStringLiteral("Details verbergen");
        return {};
    }
};

void installDetailsButtonText()
{
    static DetailsButtonText* translator = nullptr;
    if (!translator && qApp) {
        translator = new DetailsButtonText(qApp);
        QCoreApplication::installTranslator(translator);
    }
}

bool staysOnTop(const QWidget* window)
{
    return window && window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// The window the user worked in last (no progress box), kept while it is shown.
QPointer<QWidget>& lastWorkWindow()
{
    static QPointer<QWidget> window;
    return window;
}

bool isWorkWindow(const QWidget* window)
{
    return window && window->isVisible() && !window->isMinimized() && !qobject_cast<const TProgressBox*>(window)
           && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip;
}

// Keeps lastWorkWindow as windows become active.
class ActiveWindowFollower : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow() && isWorkWindow(window))
                lastWorkWindow() = window;
        }
        return false;
    }
};

void followActiveWindow()
{
    static QPointer<ActiveWindowFollower> follower;
    if (follower || !qApp)
        return;
    follower = new ActiveWindowFollower(qApp);
    qApp->installEventFilter(follower);
}

// The window a question opens over while no window is active (the progress box that was went, and the window
// manager has not yet made another active): the modal window waiting, else the one the user worked in last.
QWidget* windowWithoutActive()
{
    if (QWidget* modal = QApplication::activeModalWidget(); isWorkWindow(modal))
        return modal;
    if (QWidget* last = lastWorkWindow(); isWorkWindow(last))
        return last;
    return nullptr;
}

// The window a question belongs to. A window of the program that stays on top (a progress box, a status window)
// waits for the answer as much as the window the user worked in: the question belongs to it and stays on top
// itself, or it would lie under it. A running progress box goes before another such window.
QWidget* questionOwner()
{
    QWidget* active = QApplication::activeWindow();
    if (!active)
        active = windowWithoutActive();
    if (staysOnTop(active))
        return active;
    QWidget* onTop = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!staysOnTop(window) || window->isMinimized())
            continue;
        if (!onTop || qobject_cast<TProgressBox*>(window))
            onTop = window;
    }
    return onTop ? onTop : active;
}

// A question's window made for its owner (see questionOwner); shown by the caller with exec(), and deleted by it
// unless the owner took it along meanwhile.
template <class Box>
QPointer<Box> makeQuestion()
{
    QWidget* owner = questionOwner();
    QPointer<Box> box = new Box(owner);
    if (staysOnTop(owner))
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box;
}

} // namespace

MessageDialogs::MessageDialogs()
{
    followActiveWindow();
}

MessageDialogs::BoxText MessageDialogs::boxText(const QString& text)
{
    const QString all = displayText(text);
    BoxText out;
    int lines = 0;
    qsizetype start = 0;
    bool cut = false;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        const QString line = breakLongRuns(all.mid(start, end - start));
        const int needed = std::max(1, int((line.size() + kLineChars - 1) / kLineChars));
        if (lines + needed > kShownLines) {
            const qsizetype room = qsizetype(kShownLines - lines) * kLineChars;
            if (room > 0)
                out.shown += (out.shown.isEmpty() ? QString() : QStringLiteral("\n")) + line.left(room);
            cut = true;
            break;
        }
        out.shown += (start == 0 ? QString() : QStringLiteral("\n")) + line;
        lines += needed;
        start = end + 1;
    }
    if (!cut)
        return out;
    out.shown += QStringLiteral(" …");
    out.details = all.left(kDetailsChars);
    if (all.size() > kDetailsChars)
        out.details += QStringLiteral("\n… (de rest van de melding is weggelaten)");
    return out;
}

QString MessageDialogs::programTitle()
{
    return QStringLiteral("Kolvanta EAB");
}

Button MessageDialogs::show(const Message& message)
{
    QPointer<QMessageBox> box = makeQuestion<QMessageBox>();
    switch (message.icon) {
    case Icon::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    case Icon::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case Icon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case Icon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    }
    box->setWindowTitle(message.caption.isEmpty() ? programTitle() : message.caption);
    const BoxText text = boxText(message.text);
    box->setText(text.shown);
    box->setTextFormat(Qt::PlainText);
    if (!text.details.isEmpty()) {
        installDetailsButtonText();
        box->setDetailedText(text.details);
    }
    QMessageBox::StandardButtons buttons;
    for (const ButtonMap& m : kButtons) {
        if (message.buttons.testFlag(m.ours))
            buttons |= m.theirs;
    }
    if (!buttons)
        buttons = QMessageBox::Ok;
    box->setStandardButtons(buttons);
    box->setDefaultButton(toQt(effectiveDefault(message)));
    const Button escape = escapeButton(message.buttons);
    if (escape != Button::NoButton)
        box->setEscapeButton(toQt(escape));
    box->exec();
    const auto clicked = box ? box->standardButton(box->clickedButton()) : QMessageBox::NoButton;
    delete box.data();
    for (const ButtonMap& m : kButtons) {
        if (m.theirs == clicked)
            return m.ours;
    }
    return escape == Button::NoButton ? Button::Ok : escape;
}

std::optional<QString> MessageDialogs::inputBox(const QString& caption, const QString& prompt, const QString& defaultText)
{
    QPointer<QInputDialog> dialog = makeQuestion<QInputDialog>();
    dialog->setWindowTitle(caption.isEmpty() ? programTitle() : caption);
    dialog->setLabelText(displayText(prompt));
    dialog->setTextValue(defaultText);
    // The program's own OK/Cancel dialog reads "OK" and "Annuleer".
    dialog->setOkButtonText(QStringLiteral("OK"));
    dialog->setCancelButtonText(QStringLiteral("Annuleer"));
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    std::optional<QString> text;
    if (accepted)
        text = dialog->textValue();
    delete dialog.data();
    return text;
}

std::unique_ptr<kv::Progress> MessageDialogs::createProgress(const QString& caption)
{
    auto box = std::make_unique<TProgressBox>();
    box->setCaption(caption);
    return box;
}

} // namespace kv::ui
