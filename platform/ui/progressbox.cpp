#include "platform/ui/progressbox.h"

#include "platform/dialogs.h"
#include "platform/termination.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kv::ui {

namespace {

// Hands the events of the application to a function before their receivers get them.
class EventHook : public QObject
{
public:
    EventHook(std::function<bool(QObject*, QEvent*)> hook, QObject* parent)
        : QObject(parent)
        , m_hook(std::move(hook))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override { return m_hook(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_hook;
};

// The windows a running box holds open: the program's own windows, not popups, tool tips, a splash or another box.
// The property of a control that keeps its input while the box holds its window.
constexpr char kKeepsInput[] = "kvKeepsInputWhileHeld";

bool holdsOpen(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !qobject_cast<const TProgressBox*>(window);
}

} // namespace

TProgressBox::TProgressBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ProgressBox"));
    setWindowTitle(QStringLiteral("Progress"));

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setMinimumWidth(300);

    m_pauseBtn = new QToolButton(this);
    m_pauseBtn->setObjectName(QStringLiteral("PauseBtn"));
    m_pauseBtn->setToolTip(QStringLiteral("Pause"));
    m_pauseBtn->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    m_pauseBtn->setCheckable(true);
    m_pauseBtn->hide();

    m_playBtn = new QToolButton(this);
    m_playBtn->setObjectName(QStringLiteral("PlayBtn"));
    m_playBtn->setToolTip(QStringLiteral("Continue"));
    m_playBtn->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_playBtn->setCheckable(true);
    m_playBtn->setChecked(true);
    m_playBtn->hide();

    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_pauseBtn);
    group->addButton(m_playBtn);

    m_cancelBtn = new QPushButton(QStringLiteral("Annuleer"), this);
    m_cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    m_cancelBtn->setAutoDefault(false);
    connect(m_cancelBtn, &QPushButton::clicked, this, &TProgressBox::cancel);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pauseBtn);
    buttons->addWidget(m_playBtn);
    buttons->addStretch();
    buttons->addWidget(m_cancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (QWidget* child : {static_cast<QWidget*>(m_bar), static_cast<QWidget*>(m_pauseBtn),
                           static_cast<QWidget*>(m_playBtn), static_cast<QWidget*>(m_cancelBtn)})
        child->installEventFilter(this);
    m_closeHold = new EventHook([this](QObject* receiver, QEvent* event) { return holdWindows(receiver, event); }, this);
}

// The box lets go of the windows before its bases take it down: the hide they do comes when it is no longer itself.
TProgressBox::~TProgressBox()
{
    letGo();
}

void TProgressBox::letGo()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(m_closeHold);
    m_heldWindows.clear();
    m_holdInput = false;
    if (m_ownerLent) {
        m_ownerLent = false;
        if (QWindow* own = windowHandle())
            own->setTransientParent(m_ownerBefore);
    }
}

void TProgressBox::keepInputWhileHeld(QWidget* control)
{
    control->setProperty(kKeepsInput, true);
}

void TProgressBox::setCaption(const QString& caption)
{
    setWindowTitle(caption);
}

QString TProgressBox::caption() const
{
    return windowTitle();
}

void TProgressBox::setRange(int minimum, int maximum)
{
    m_bar->setRange(minimum, maximum);
}

void TProgressBox::setCancelVisible(bool visible)
{
    m_cancelBtn->setVisible(visible);
}

void TProgressBox::setPauseVisible(bool visible)
{
    m_pauseBtn->setVisible(visible);
    m_playBtn->setVisible(visible);
}

void TProgressBox::show()
{
    QDialog::show();
}

void TProgressBox::hide()
{
    QDialog::hide();
}

void TProgressBox::setVisible(bool visible)
{
    // A window shown modally blocks every window but its own and theirs, and so a box without an owner: above
    // such a window the box belongs to it, so that "Annuleer" and Escape reach the box. The box is not modal
    // itself: Qt drops the title bar's close of a window a modal one blocks, and the box answers it (holdClose).
    // It keeps the input from the windows instead (holdWindows).
    if (visible && !isVisible()) {
        setWindowModality(Qt::NonModal);
        winId();
        QWindow* own = windowHandle();
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != this && !modal->windowHandle()->isAncestorOf(own, QWindow::IncludeTransients)) {
            m_ownerBefore = own->transientParent();
            m_ownerLent = true;
            own->setTransientParent(modal->windowHandle());
        }
    }
    QDialog::setVisible(visible);
    if (!visible)
        letGo();
}

bool TProgressBox::paused() const
{
    return !m_playBtn->isChecked();
}

bool TProgressBox::buttonsActive() const
{
    return !m_cancelBtn->isHidden() || !m_playBtn->isHidden();
}

// The box took the focus when it came up (showEvent); taking it again at every step would ask the window
// manager once per step and take the keys from a window the user clicked meanwhile.
bool TProgressBox::setPosition(double value)
{
    m_position = value;
    const double clamped = std::clamp(value, double(m_bar->minimum()), double(m_bar->maximum()));
    m_bar->setValue(int(std::lround(clamped)));
    return poll();
}

bool TProgressBox::step(double delta)
{
    return setPosition(m_position + delta);
}

bool TProgressBox::poll()
{
    if (!buttonsActive())
        return m_cancelled;
    QCoreApplication::processEvents();
    // Paused: keep the window alive until Continue or Cancel.
    while (paused() && !m_cancelled && isVisible() && !kv::terminationRequested())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The program is being ended: the operation stops as when cancelled.
    if (kv::terminationRequested())
        cancel();
    return m_cancelled;
}

void TProgressBox::cancel()
{
    m_playBtn->setChecked(true);
    m_cancelled = true;
}

void TProgressBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_cancelled = false;
    m_position = m_bar->value();
    activateWindow();
    m_bar->setFocus();
    if (event->spontaneous())
        return;
    // The work runs in the window it was started from, and closing the main window ends the program: the windows
    // open now stay open while the box is up. Windows opened meanwhile (a question, a file dialog) close as usual.
    m_heldWindows.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible() && holdsOpen(window))
            m_heldWindows << window;
    }
    // Above a modal window the work runs in that window, which takes no input meanwhile (say a second read
    // on the connection the work has); next to a window that is not modal the caller decides.
    QWidget* modal = QApplication::activeModalWidget();
    m_holdInput = modal && modal != this;
    qApp->installEventFilter(m_closeHold);
}

void TProgressBox::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        letGo();
}

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

bool TProgressBox::holdWindows(QObject* receiver, QEvent* event)
{
    if (!receiver->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(receiver);
    QWidget* window = widget->window();
    if (!m_heldWindows.contains(window))
        return false;
    if (event->type() == QEvent::Close && widget == window)
        return holdClose(window, event);
    if (!m_holdInput || widget->property(kKeepsInput).toBool())
        return false;
    // A held window the user brings to the front hands the keys back to the box, as a modal box would.
    if (event->type() == QEvent::WindowActivate && widget == window && isVisible())
        activateWindow();
    return isUserInput(event->type());
}

bool TProgressBox::holdClose(QWidget* window, QEvent* event)
{
    event->ignore();
    if (m_askingToStop)
        return true;
    m_askingToStop = true;
    // The box may go while the question is open (its owner ends the work meanwhile).
    const QPointer<TProgressBox> self(this);
    const QString running = QStringLiteral("Er loopt nog een bewerking: %1\r\n"
                                           "U kunt het venster sluiten als de bewerking klaar is.")
                                .arg(caption());
    Dialogs& dialogs = Dialogs::current();
    if (!m_cancelBtn->isHidden() && !m_cancelled) {
        // Work on another thread waits while the user is asked; when it ended all the same (in a step it cannot
        // leave), "Ja" has nothing left to stop, and the user is told so.
        WorkHold& work = workHold();
        const bool wasRunning = work.running();
        work.hold();
        const bool stop = dialogs.yesNo(running + QStringLiteral("\r\n\r\nWilt u de bewerking nu afbreken?"), Button::No);
        if (!self)
            return true;
        const bool endedMeanwhile = wasRunning && !work.running();
        if (stop && !endedMeanwhile)
            cancel();
        work.release(stop);
        if (stop && endedMeanwhile)
            dialogs.information(QStringLiteral("De bewerking was al klaar toen u koos voor afbreken: %1").arg(caption()));
    } else {
        dialogs.information(running);
    }
    if (self)
        m_askingToStop = false;
    return true;
}

// Enter toggles pause and play when both are shown; the box sees it before its buttons do.
bool TProgressBox::toggleOnEnter(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (!m_pauseBtn->isHidden() && !m_playBtn->isHidden()) {
        if (m_playBtn->isChecked())
            m_pauseBtn->setChecked(true);
        else
            m_playBtn->setChecked(true);
    }
    event->accept();
    return true;
}

void TProgressBox::keyPressEvent(QKeyEvent* event)
{
    if (!toggleOnEnter(event))
        QDialog::keyPressEvent(event);
}

bool TProgressBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && toggleOnEnter(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TProgressBox::reject()
{
    // Escape works as the Cancel button; the caller closes the box.
    if (!m_cancelBtn->isHidden())
        cancel();
}

} // namespace kv::ui
