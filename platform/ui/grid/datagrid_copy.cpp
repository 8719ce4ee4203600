// The grid's copy menu.

#include "platform/ui/grid/datagrid.h"

#include "platform/ui/gridclipboard.h"
#include "platform/ui/grid/gridmodel.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

namespace kv::ui {

// Only the first call builds the menu: a later call, even with other text or other dialogs, keeps
// the first actions and the first dialogs.
void DataGrid::setCopyMenu(const QString& allText, Dialogs& dialogs)
{
    if (m_copyAll)
        return;
    m_dialogs = &dialogs;
    m_copyAll = new QAction(allText, this);
    m_copyAll->setObjectName(QStringLiteral("KopieerAllesAction"));
    m_copyAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // With this context the shortcut fires only while focus is in the grid or one of its children,
    // so Ctrl+C elsewhere in the window is left alone.
    m_copyAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The dialogs are captured by reference and used at each trigger, so that object has to stay
    // alive as long as the grid.
    connect(m_copyAll, &QAction::triggered, this, [this, &dialogs] { CopyGridToClipboard(*m_model, dialogs); });
    m_copySelection = new QAction(QStringLiteral("Kopieer Selectie naar Clipboard"), this);
    m_copySelection->setObjectName(QStringLiteral("KopieerSelectieAction"));
    m_copySelection->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    m_copySelection->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_copySelection, &QAction::triggered, this, [this] { copyToClipboard(); });
    // Adding the actions to the grid widget is what makes their shortcuts work without the menu
    // being shown.
    addAction(m_copyAll);
    addAction(m_copySelection);

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A new menu is built on each right-click in the viewport; exec blocks until it closes.
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addAction(m_copyAll);
        menu.addAction(m_copySelection);
        menu.exec(m_view->viewport()->mapToGlobal(pos));
    });
}

} // namespace kv::ui
