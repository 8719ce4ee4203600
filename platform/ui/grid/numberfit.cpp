/*
 * Keeps numbers in a table view from being elided by widening their columns. The object is
 * parented to the view and filters its viewport's events. Each paint event runs fit. fit collects,
 * per column, the room extraWidth asks for and the delegate's size-hint width of every number-like
 * cell in the visible rows and columns. It then only enlarges sections narrower than that. A flag
 * keeps fit from running again while its own resizes cause repaints.
 */
#include "platform/ui/grid/numberfit.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>
#include <vector>

namespace kv::ui {

NumberFit::NumberFit(QTableView* view, ExtraWidth extraWidth)
    : QObject(view)
    , m_view(view)
    , m_extraWidth(std::move(extraWidth))
{
    // Paint events of the viewport reach eventFilter, so every repaint first checks the widths.
    view->viewport()->installEventFilter(this);
}

bool NumberFit::isNumberText(const QString& text)
{
    // At least one digit is required, so an empty text or one made only of signs and separators is
    // not a number.
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digit = true;
            continue;
        }
        switch (c.unicode()) {
        // Besides digits, only these separators and signs and a few further spacing and minus code
        // points are allowed; any other character makes the text count as plain text.
        case u'.': case u',': case u'-': case u'+': case u'%': case u'\'': case u' ':
        case 0x00A0: case 0x202F: case 0x2212:
            continue;
        default:
            return false;
        }
    }
    return digit;
}

bool NumberFit::fit()
{
    QAbstractItemModel* model = m_view->model();
    // Resizing a section repaints the viewport, which calls fit again; the flag turns that nested
    // call into a no-op.
    if (!model || m_fitting)
        return false;
    m_fitting = true;
    QHeaderView* header = m_view->horizontalHeader();
    const int columns = model->columnCount();
    std::vector<int> needed(size_t(std::max(0, columns)), 0);
    // Each column starts from the room extraWidth asks for, or 0 when no callback is given.
    if (m_extraWidth)
        for (int c = 0; c < columns; ++c)
            needed[size_t(c)] = m_extraWidth(c);

    // The cells in view: their numbers as the delegate would lay them out.
    const int rows = model->rowCount();
    int firstVisual = header->visualIndexAt(0);
    int lastVisual = header->visualIndexAt(m_view->viewport()->width() - 1);
    // visualIndexAt gives -1 past the last section, so the range then runs to the last one.
    if (firstVisual < 0)
        firstVisual = 0;
    if (lastVisual < 0)
        lastVisual = header->count() - 1;
    if (rows > 0 && columns > 0) {
        const int top = std::max(0, m_view->rowAt(0));
        int bottom = m_view->rowAt(m_view->viewport()->height() - 1);
        // When the rows end above the viewport's bottom, the range likewise runs to the last row.
        if (bottom < 0)
            bottom = rows - 1;
        QStyleOptionViewItem option;
        option.initFrom(m_view);
        option.widget = m_view;
        option.font = m_view->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.textElideMode = m_view->textElideMode();
        // The option mirrors the view's font, elide mode and icon size, so the delegate's size
        // hint matches what it would paint.
        option.decorationSize = m_view->iconSize().isValid() ? m_view->iconSize() : QSize(16, 16);
        for (int visual = firstVisual; visual <= lastVisual; ++visual) {
            const int c = header->logicalIndex(visual);
            if (c < 0 || c >= columns || header->isSectionHidden(c))
                continue;
            for (int r = top; r <= bottom; ++r) {
                const QModelIndex index = model->index(r, c);
                if (!isNumberText(index.data(Qt::DisplayRole).toString()))
                    continue;
                if (QAbstractItemDelegate* delegate = m_view->itemDelegateForIndex(index))
                    needed[size_t(c)] = std::max(needed[size_t(c)], delegate->sizeHint(option, index).width());
            }
        }
    }

    bool widened = false;
    for (int c = 0; c < columns; ++c) {
        // Columns are only widened, never narrowed, and hidden ones are skipped; columns out of
        // view can still be widened for what extraWidth asks.
        if (header->isSectionHidden(c) || needed[size_t(c)] <= header->sectionSize(c))
            continue;
        header->resizeSection(c, needed[size_t(c)]);
        widened = true;
    }
    m_fitting = false;
    return widened;
}

bool NumberFit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == m_view->viewport())
        fit();
    // The paint event is not consumed, so the view paints after the widths change.
    return QObject::eventFilter(watched, event);
}

} // namespace kv::ui
