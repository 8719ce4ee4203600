#pragma once

// Input as the window system sends it, where a window that a modal one blocks gets none.

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace kv::test {

// A click on widget (at its centre, or at pos in its coordinates) through the window system.
inline void clickAsUser(QWidget* widget, QPoint pos = {})
{
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, pos.isNull() ? widget->rect().center() : pos);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

// The close button of window's title bar: Qt drops the request while a modal window blocks it. True when the
// window accepted the close.
inline bool closeAsUser(QWidget* window)
{
    return QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window->window()->windowHandle());
}

} // namespace kv::test
