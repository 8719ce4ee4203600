/*
 * Sets the application's override wait cursor while a WaitCursor lives, but only when a GUI
 * application exists. m_active makes restore and the destructor undo it at most once.
 */
#include "platform/waitcursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace kv::util {

WaitCursor::WaitCursor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_active = true;
    }
}

WaitCursor::~WaitCursor()
{
    restore();
}

void WaitCursor::restore()
{
    if (m_active) {
        QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }
}

} // namespace kv::util
