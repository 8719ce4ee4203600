#include "platform/ui/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kv::ui {

namespace {

bool isFitted(const QWidget& widget)
{
    if (!widget.isWindow() || !widget.isVisible())
        return false;
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// The frame the window manager put around the last framed window: the frame of a window that it has not framed yet
// (whose frame reads as none until then). Before any window was framed, a usual title bar and border.
QMargins& lastFrame()
{
    static QMargins frame(4, 32, 4, 4);
    return frame;
}

QMargins frameOf(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    if (!frame.isNull()) {
        lastFrame() = frame;
        return frame;
    }
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint) || window.isFullScreen())
        return {};
    return lastFrame();
}

// The first time a window shows, it grows to the height its contents ask for where the screen has room: the size a
// window takes by itself (QWidget::adjustSize) stops at two thirds of the screen, which leaves a grid below its page's
// other controls a strip on a small screen. A size its user gave it later stays.
void growToContents(QWidget& window)
{
    static const char* const grown = "kvGrownToContents";
    if (window.property(grown).toBool() || window.isMaximized() || window.isFullScreen())
        return;
    window.setProperty(grown, true);
    QScreen* screen = window.screen();
    if (!screen)
        return;
    const QMargins frame = frameOf(window);
    const QSize room = (screen->availableGeometry().size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom()))
                           .expandedTo(QSize(1, 1));
    const QSize wanted = window.sizeHint().boundedTo(room).boundedTo(window.maximumSize());
    // Only a window short of height grows; then to the width its contents ask for too, as the size it took itself.
    if (wanted.height() > window.height())
        window.resize(window.size().expandedTo(wanted));
}

// Sees the windows' show, move, resize, state and expose events before the windows do: a window is fitted when it
// shows, again once the window manager framed and placed it, and when it moves, grows or is maximised.
class ScreenFit : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // A window shows on the screen once the window manager framed and placed it (which need not move it).
        if (type == QEvent::Expose && watched->isWindowType() && !m_fitting
            && static_cast<QWindow*>(watched)->isExposed()) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->windowHandle() == watched && isFitted(*widget)) {
                    m_fitting = true;
                    fitWindowToScreen(*widget);
                    m_fitting = false;
                }
            }
            return false;
        }
        if ((type == QEvent::Show || type == QEvent::Resize || type == QEvent::Move
             || type == QEvent::WindowStateChange)
            && watched->isWidgetType() && !m_fitting) {
            auto* widget = static_cast<QWidget*>(watched);
            if (isFitted(*widget)) {
                m_fitting = true;
                if (type == QEvent::Show)
                    growToContents(*widget);
                fitWindowToScreen(*widget);
                m_fitting = false;
            }
        }
        return false;
    }

private:
    bool m_fitting = false;
};

// A scroll area that asks for its page's whole size (a plain one asks for at most some 24 lines).
class ScrollingPage : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        const QWidget* page = widget();
        if (!page)
            return QScrollArea::sizeHint();
        const int f = 2 * frameWidth();
        return page->sizeHint().expandedTo(page->minimumSizeHint()) + QSize(f, f);
    }
};

} // namespace

void fitWindowToScreen(QWidget& window)
{
    if (window.isFullScreen())
        return;
    QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize border(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize room = (area.size() - border).expandedTo(QSize(1, 1));
    // A minimum that a layout took from its contents (a grid's columns, the widest tab page) is cut to the
    // screen; set by hand, the layout keeps it so from now on in that direction. A maximised window too: the
    // window manager cannot make it smaller than its minimum.
    const QSize minimum = window.minimumSize();
    if (minimum.width() > room.width())
        window.setMinimumWidth(room.width());
    if (minimum.height() > room.height())
        window.setMinimumHeight(room.height());
    // The window manager sizes and places a maximised window itself.
    if (window.isMaximized())
        return;
    if (window.width() > room.width() || window.height() > room.height())
        window.resize(window.size().boundedTo(room));
    // The frame's place (a window's position is its frame's), frame and all inside the free area.
    const QRect now(window.frameGeometry().topLeft(), window.size() + border);
    const int x = std::clamp(now.x(), area.left(), std::max(area.left(), area.right() + 1 - now.width()));
    const int y = std::clamp(now.y(), area.top(), std::max(area.top(), area.bottom() + 1 - now.height()));
    if (x != now.x() || y != now.y())
        window.move(x, y);
}

QWidget* scrollingPage(QWidget* page, QWidget* parent)
{
    auto* area = new ScrollingPage(parent);
    area->setObjectName(page->objectName() + QStringLiteral("Scroller"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The page keeps the look of what it lies on (a tab's pane).
    area->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    area->setWidget(page);
    return area;
}

void keepWindowsOnScreen(QApplication& app)
{
    const QString name = QStringLiteral("kvScreenFit");
    if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* fit = new ScreenFit(&app);
    fit->setObjectName(name);
    app.installEventFilter(fit);
}

} // namespace kv::ui
