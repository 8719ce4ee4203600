#include "platform/ui/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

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

// Sees the windows' show and resize events before the windows do.
class ScreenFit : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Resize) && watched->isWidgetType()
            && !m_fitting) {
            auto* widget = static_cast<QWidget*>(watched);
            if (isFitted(*widget)) {
                m_fitting = true;
                fitWindowToScreen(*widget);
                m_fitting = false;
            }
        }
        return false;
    }

private:
    bool m_fitting = false;
};

} // namespace

void fitWindowToScreen(QWidget& window)
{
    if (window.isMaximized() || window.isFullScreen())
        return;
    QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame of the window manager around the client area.
    const QRect frame = window.frameGeometry();
    const QSize border = frame.size() - window.size();
    const QSize room = (area.size() - border).expandedTo(QSize(1, 1));
    // A minimum that a layout took from its contents (a grid's columns, the widest tab page) is cut to the
    // screen; set by hand, the layout keeps it so from now on in that direction.
    const QSize minimum = window.minimumSize();
    if (minimum.width() > room.width())
        window.setMinimumWidth(room.width());
    if (minimum.height() > room.height())
        window.setMinimumHeight(room.height());
    if (window.width() > room.width() || window.height() > room.height())
        window.resize(window.size().boundedTo(room));
    const QRect now = window.frameGeometry();
    const int x = std::clamp(now.x(), area.left(), std::max(area.left(), area.right() + 1 - now.width()));
    const int y = std::clamp(now.y(), area.top(), std::max(area.top(), area.bottom() + 1 - now.height()));
    if (x != now.x() || y != now.y())
        window.move(x, y);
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
