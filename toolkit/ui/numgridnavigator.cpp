/*
 * Builds a bar of eleven navigation and editing buttons for a TNumGrid, each with an icon painted
 * in code, and turns clicks into row moves or edits on the attached grid. The constructor walks
 * kButtons in enum order, so bar index i always means TNumGridBtn(i), and the bar's buttonClicked
 * index is mapped straight back to clickButton. clickButton reads the grid through a guarded
 * pointer and handles Delete on its own. It checks the current cell before any other move or edit,
 * and it calls afterClick last. Row targets are never below row 1.
 */
#include "toolkit/ui/numgridnavigator.h"

#include "platform/dialogs.h"
#include "toolkit/ui/numgrid.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kv::toolkit {

namespace {

// One entry per button: the object name, the resource name and the tooltip hint that are passed to
// addButton.
struct ButtonDef
{
    const char* objectName;
    const char* resource;
    const char* hint;
};

// The order must match TNumGridBtn, because the constructor looks entries up by TNumGridBtn(i).
// Reordering the entries would give buttons the wrong names and hints.
const ButtonDef kButtons[TNumGridNavigator::kButtonCount] = {
    {"ngbFirst", "NYq_FIRST", "First Row"},     {"ngbPrior", "NYq_PRIOR", "Prior Row"},
    {"ngbNext", "NYq_NEXT", "Next Row"},        {"ngbLast", "NYq_LAST", "Last Row"},
    {"ngbAdd", "NYq_ADD", "Append Row"},        {"ngbInsert", "NYq_INSERT", "Insert Row"},
    {"ngbDelete", "NYq_DELETE", "Delete Row"},  {"ngbEdit", "NYq_EDIT", "Edit Row"},
    {"ngbPost", "NYq_POST", "Post Row"},        {"ngbCancel", "NYq_CANCEL", "Clear Table"},
    {"ngbRefresh", "NYq_REFRESH", "Refresh Row"},
};

// One glyph of a button in the given colour, 16 x 16.
QPixmap glyph(TNumGridBtn button, const QColor& color)
{
    // Each glyph is drawn on a transparent pixmap, so the normal and disabled variants have the
    // same shape and differ only in colour.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2));
    p.setBrush(color);
    // Both lambdas draw a 5-wide triangle spanning y 3 to 13 with its tip at y 8. left(x) has its
    // tip at x and its base at x+5, and right(x) has its base at x and its tip at x+5. For First,
    // the bar is at x 4 and the left triangle runs from 6 to 11.
    auto left = [&p](int x) { p.drawPolygon(QPolygon({QPoint(x + 5, 3), QPoint(x + 5, 13), QPoint(x, 8)})); };
    auto right = [&p](int x) { p.drawPolygon(QPolygon({QPoint(x, 3), QPoint(x, 13), QPoint(x + 5, 8)})); };
    switch (button) {
    case TNumGridBtn::ngbFirst:
        p.drawLine(4, 3, 4, 13);
        left(6);
        break;
    case TNumGridBtn::ngbPrior:
        left(5);
        break;
    case TNumGridBtn::ngbNext:
        right(6);
        break;
    case TNumGridBtn::ngbLast:
        right(5);
        p.drawLine(12, 3, 12, 13);
        break;
    case TNumGridBtn::ngbAdd:
        p.drawLine(8, 2, 8, 10);
        p.drawLine(4, 6, 12, 6);
        p.drawLine(3, 13, 13, 13);
        break;
    case TNumGridBtn::ngbInsert:
        p.drawLine(8, 3, 8, 13);
        p.drawLine(3, 8, 13, 8);
        break;
    case TNumGridBtn::ngbDelete:
        p.drawLine(3, 8, 13, 8);
        break;
    case TNumGridBtn::ngbEdit:
        p.drawPolygon(QPolygon({QPoint(3, 13), QPoint(4, 10), QPoint(11, 3), QPoint(13, 5), QPoint(6, 12)}));
        break;
    case TNumGridBtn::ngbPost:
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygon({QPoint(3, 8), QPoint(6, 12), QPoint(13, 4)}));
        break;
    case TNumGridBtn::ngbCancel:
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    case TNumGridBtn::ngbRefresh: {
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree. The arc starts at the top (90°) and sweeps
        // 270°, leaving a quarter gap where the arrowhead is drawn.
        p.drawArc(QRect(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.setBrush(color);
        p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(12, 3), QPoint(8, 6)}));
        break;
    }
    }
    return pm;
}

} // namespace

QIcon TNumGridNavigator::buttonIcon(TNumGridBtn button)
{
    QIcon icon;
    // QIcon picks the navy pixmap for enabled buttons and the grey one when the button is
    // disabled.
    icon.addPixmap(glyph(button, QColor(0, 0, 128)), QIcon::Normal);
    icon.addPixmap(glyph(button, QColor(160, 160, 160)), QIcon::Disabled);
    return icon;
}

TNumGridNavigator::TNumGridNavigator(QWidget* parent)
    : NavigatorBar(parent)
{
    // The loop index doubles as the enum value.
    for (int i = 0; i < kButtonCount; ++i) {
        const auto b = TNumGridBtn(i);
        // Only Prior and Next are added with the repeat flag set.
        const bool repeat = b == TNumGridBtn::ngbPrior || b == TNumGridBtn::ngbNext;
        kv::ui::NavigatorButton* btn =
            addButton(QString::fromLatin1(kButtons[i].objectName), buttonIcon(b), QString::fromLatin1(kButtons[i].resource),
                      QString::fromLatin1(kButtons[i].hint), repeat);
        btn->resize(20, 18);
    }
    resize(265, 25);
    // The bar reports a plain index, which is converted back to the enum.
    connect(this, &NavigatorBar::buttonClicked, this, [this](int index) { clickButton(TNumGridBtn(index)); });
}

void TNumGridNavigator::setNumGrid(TNumGrid* grid)
{
    // m_grid is a QPointer, so it becomes null if the grid is destroyed, and clickButton then does
    // nothing.
    m_grid = grid;
    setTarget(grid);
}

void TNumGridNavigator::setVisibleButtons(const QList<TNumGridBtn>& buttons)
{
    // Any button missing from the list is hidden. Duplicates in the list have no effect.
    for (int i = 0; i < kButtonCount; ++i)
        setButtonVisible(i, buttons.contains(TNumGridBtn(i)));
}

void TNumGridNavigator::clickButton(TNumGridBtn button)
{
    TNumGrid* grid = m_grid;
    // With no grid, or while a paste is running, the click is ignored and afterClick is not
    // called.
    if (!grid || grid->pasteRunning())
        return;
    NumGridModel& table = grid->table();
    const int row = grid->currentRow();
    // The column is clamped so that moves never land in a fixed column. For example, with one
    // fixed column and current column 0, col becomes 1.
    const int col = qMax(grid->currentCol(), table.fixedCols());
    // Delete skips onCancel and the cell validation, but still reports through afterClick.
    if (button == TNumGridBtn::ngbDelete) {
        grid->deleteCurrentRow();
        if (afterClick)
            afterClick(this, button);
        return;
    }
    // onCancel fires before validation, so it runs even when validation then stops the clear.
    if (button == TNumGridBtn::ngbCancel && grid->onCancel)
        grid->onCancel(grid, row);
    // If the current cell fails validation, nothing else happens, and afterClick is not called.
    if (!grid->validateCurrentCell())
        return;
    // Moves use rows 1 through last.
    const int last = table.rows() - 1;
    switch (button) {
    case TNumGridBtn::ngbFirst:
        grid->setCurrentCell(col, 1);
        break;
    case TNumGridBtn::ngbPrior:
        // From row 5 this moves to row 4. From row 1 it stays at 1.
        grid->setCurrentCell(col, qMax(1, row - 1));
        break;
    case TNumGridBtn::ngbNext:
        // On the last row, Next stays where it is.
        grid->setCurrentCell(col, qMin(last, row + 1));
        break;
    case TNumGridBtn::ngbLast:
        grid->setCurrentCell(col, last);
        break;
    case TNumGridBtn::ngbAdd:
        grid->appendRow();
        break;
    case TNumGridBtn::ngbInsert:
        // Inserts at the current row, but never above row 1.
        grid->insertRowAt(qMax(1, row));
        break;
    case TNumGridBtn::ngbEdit:
        if (grid->onRowEdit)
            grid->onRowEdit(grid, row);
        break;
    case TNumGridBtn::ngbPost:
        if (grid->onPost)
            grid->onPost(grid, row);
        break;
    case TNumGridBtn::ngbRefresh:
        if (grid->onRefresh)
            grid->onRefresh(grid, row);
        break;
    case TNumGridBtn::ngbCancel:
        // If the user answers no, the table and the current cell are left unchanged.
        if (kv::ui::Dialogs::current().yesNo(QStringLiteral("Clear entire table?"))) {
            table.clearTable();
            grid->setCurrentCell(col, 1);
        }
        break;
    case TNumGridBtn::ngbDelete:
        break;
    }
    if (afterClick)
        afterClick(this, button);
}

} // namespace kv::toolkit
