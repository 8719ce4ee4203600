#pragma once

#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/ui/databinders.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/lookupcombo.h"
#include "supplynotes/ui/notegrid.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStringList>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace kv::test {

// The controls of window where a user types a text that a binder writes to a text field, named
// "objectName (FIELD)", whose refusal could name them by nothing but the field: no label, box or page shows them.
inline QStringList uncaptionedTextControls(const QWidget& window);

namespace captions {

// A control a user types text into, bound by a binder to a text field of an open dataset.
inline bool typedTextControl(const kv::ui::FieldBinder* binder)
{
    const auto* control = qobject_cast<const QWidget*>(binder->parent());
    const auto* edit = qobject_cast<const QLineEdit*>(control);
    const auto* combo = qobject_cast<const QComboBox*>(control);
    const auto* memo = qobject_cast<const QPlainTextEdit*>(control);
    const bool typed = (edit && !edit->isReadOnly()) || (memo && !memo->isReadOnly()) || (combo && combo->isEditable());
    if (!typed)
        return false;
    if (const kv::db::Dataset* ds = binder->dataset(); ds && ds->isActive()) {
        const int i = ds->fieldIndex(binder->fieldName());
        using kv::db::ColumnType;
        if (i >= 0 && ds->fieldKind(i) == kv::db::FieldKind::Data) {
            const ColumnType type = ds->fieldInfo(i).type;
            if (type != ColumnType::Text && type != ColumnType::TextBlob && type != ColumnType::Blob)
                return false;
        }
    }
    return true;
}

inline QString cleaned(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

// A widget a user can reach with the keyboard or the mouse to change something (not a label, a tab bar or a
// scroll bar), taken as a whole: the parts of a box or a spin box are the box.
inline bool isControl(const QWidget* w)
{
    // Pages and their scrolling frames hold controls; they are none themselves.
    if (!w->isVisible() || qobject_cast<const QLabel*>(w) || qobject_cast<const QTabBar*>(w)
        || qobject_cast<const QTabWidget*>(w) || qobject_cast<const QScrollArea*>(w)
        || qobject_cast<const QAbstractScrollArea*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)
        || (w->focusPolicy() & Qt::TabFocus) == 0)
        return false;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
            return false;
    return true;
}

inline QRect rectIn(const QWidget* w, const QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The label a user reads for control where the widgets stand on the screen: a label on its first line left of
// it with no other control between, else a label just above its left part (one that is no heading of a control to
// its own right), else the title of the box it is in (of a title that heads the box's columns of controls, the
// heading of its column), else the tab of its page.
inline QString seenCaption(const QWidget* control)
{
    const QWidget* window = control->window();
    const QRect r = rectIn(control, window);
    QList<QRect> controls;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w == control || control->isAncestorOf(w) || w->isAncestorOf(control) || !isControl(w))
            continue;
        controls << rectIn(w, window);
    }
    const auto between = [&](const QRect& area) {
        return std::any_of(controls.begin(), controls.end(), [&](const QRect& c) { return area.intersects(c); });
    };
    const QLabel* left = nullptr;
    const QLabel* above = nullptr;
    int leftGap = INT_MAX, aboveGap = INT_MAX;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().trimmed().isEmpty() || label->text().startsWith(u'<'))
            continue;
        if (label->buddy() && label->buddy() != control && !label->buddy()->isAncestorOf(control))
            continue;
        const QRect l = rectIn(label, window);
        const int line = std::min(r.height(), 2 * label->height());
        if (l.right() <= r.left() + 2 && l.center().y() >= r.top() - 4 && l.center().y() <= r.top() + line) {
            const QRect gap(QPoint(l.right() + 1, std::max(l.top(), r.top())), QPoint(r.left() - 1, std::min(l.bottom(), r.bottom())));
            if (r.left() - l.right() < leftGap && (gap.width() <= 0 || !between(gap))) {
                leftGap = r.left() - l.right();
                left = label;
            }
        }
        if (l.bottom() <= r.top() + 2 && r.top() - l.bottom() <= 2 * l.height() + 8 && l.left() >= r.left() - 8
            && l.left() <= r.left() + r.width() / 2) {
            const QRect gap(QPoint(r.left(), l.bottom() + 1), QPoint(r.right(), r.top() - 1));
            // A label with a control close to its right heads that control, unless it stands right over this one.
            const QRect right(QPoint(l.right() + 1, l.top()), QPoint(l.right() + 24, l.bottom()));
            const bool over = std::abs(l.left() - r.left()) <= 8;
            if (r.top() - l.bottom() < aboveGap && (gap.height() <= 0 || !between(gap)) && (over || !between(right))) {
                aboveGap = r.top() - l.bottom();
                above = label;
            }
        }
    }
    if (left)
        return cleaned(left->text());
    if (above)
        return cleaned(above->text());
    for (const QWidget* w = control->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (const auto* box = qobject_cast<const QGroupBox*>(w); box && !box->title().trimmed().isEmpty()) {
            static const QRegularExpression gap(QStringLiteral("\\s{3,}"));
            const QStringList headings = box->title().trimmed().split(gap);
            if (headings.size() > 1) {
                // The columns of controls in the box, from left to right.
                QList<int> columns;
                for (const QWidget* c : box->findChildren<QWidget*>())
                    if (isControl(c) || c == control) {
                        const int x = rectIn(c, window).left();
                        if (std::none_of(columns.begin(), columns.end(), [x](int k) { return std::abs(k - x) <= 4; }))
                            columns << x;
                    }
                std::sort(columns.begin(), columns.end());
                const auto at = std::find_if(columns.begin(), columns.end(), [&](int k) { return std::abs(k - r.left()) <= 4; });
                if (columns.size() == headings.size() && at != columns.end())
                    return cleaned(headings.at(int(at - columns.begin())));
            }
            return cleaned(box->title());
        }
        const QWidget* stack = w->parentWidget();
        if (const auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr)
            if (const int i = tabs->indexOf(const_cast<QWidget*>(w)); i >= 0)
                return cleaned(tabs->tabText(i));
    }
    return {};
}

// Brings the tab pages and stacked pages that hold w to the front, and scrolls w into view where its page scrolls.
inline void bringForward(QWidget* w)
{
    for (QWidget* child = w; child && !child->isWindow(); child = child->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget()))
            stack->setCurrentWidget(child);
    QApplication::processEvents();
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* scroller = qobject_cast<QScrollArea*>(p))
            scroller->ensureWidgetVisible(w);
    QApplication::processEvents();
}

} // namespace captions

inline QStringList uncaptionedTextControls(const QWidget& window)
{
    QStringList out;
    for (const kv::ui::FieldBinder* binder : window.findChildren<kv::ui::FieldBinder*>()) {
        if (!captions::typedTextControl(binder))
            continue;
        const auto* control = qobject_cast<const QWidget*>(binder->parent());
        if (kv::ui::controlCaption(control).isEmpty())
            out << QStringLiteral("%1 (%2)").arg(control->objectName(), binder->fieldName());
    }
    return out;
}

// The bound text controls of window whose refusal names them otherwise than the window shows them (controls the
// window hides are left out): "objectName (FIELD): named "refusal caption", shown "seen caption"".
inline QStringList misnamedTextControls(QWidget& window)
{
    QStringList out;
    for (const kv::ui::FieldBinder* binder : window.findChildren<kv::ui::FieldBinder*>()) {
        if (!captions::typedTextControl(binder))
            continue;
        auto* control = qobject_cast<QWidget*>(binder->parent());
        captions::bringForward(control);
        if (!control->isVisible())
            continue;
        const QString named = kv::ui::controlCaption(control);
        const QString seen = captions::seenCaption(control);
        if (named != seen)
            out << QStringLiteral("%1 (%2): named \"%3\", shown \"%4\"").arg(control->objectName(), binder->fieldName(), named, seen);
    }
    return out;
}

namespace captions {

// A heading that is a column's name as the database has it: in capitals, or with an underscore.
inline bool looksLikeColumnName(const QString& heading)
{
    static const QRegularExpression name(QStringLiteral("^[A-Z][A-Z0-9_]{3,}$|^[A-Za-z0-9]+_[A-Za-z0-9_]+$"));
    return name.match(heading).hasMatch();
}

} // namespace captions

// The headings of the window's drop-down lists that show a column's name as the database has it.
inline QStringList rawListHeadings(QWidget& window)
{
    QStringList out;
    for (const kv::ui::LookupCombo* box : window.findChildren<kv::ui::LookupCombo*>())
        for (int c = 0; c < box->columnCount(); ++c)
            if (captions::looksLikeColumnName(box->columnCaption(c)))
                out << QStringLiteral("%1: the list heads a column %2").arg(box->objectName(), box->columnCaption(c));
    return out;
}

// The column headers of the window's grids that show a field's own name in place of a caption, and the editable
// text columns whose refusal names them otherwise than their header: "grid: ...".
inline QStringList misnamedGridColumns(QWidget& window)
{
    QStringList out;
    for (kv::ui::DataGrid* grid : window.findChildren<kv::ui::DataGrid*>()) {
        const kv::ui::GridModel* model = grid->gridModel();
        auto* source = qobject_cast<kv::db::DatasetModel*>(model->sourceModel());
        for (int c = 0; c < int(model->columns().size()); ++c) {
            const kv::ui::GridColumn& column = model->columns()[size_t(c)];
            if (grid->view()->isColumnHidden(c))
                continue;
            const QString header = model->headerData(c, Qt::Horizontal).toString();
            if (captions::looksLikeColumnName(header) && header.compare(column.field, Qt::CaseInsensitive) == 0)
                out << QStringLiteral("%1: the header shows the field %2").arg(grid->objectName(), header);
            const kv::db::Dataset* ds = source ? source->dataset() : nullptr;
            const int field = ds && ds->isActive() ? ds->fieldIndex(column.field) : -1;
            if (!grid->isEditable() || field < 0 || ds->fieldInfo(field).type != kv::db::ColumnType::Text)
                continue;
            if (const QString named = source->fieldCaption(field); named != header)
                out << QStringLiteral("%1: %2 named \"%3\", shown \"%4\"").arg(grid->objectName(), column.field, named, header);
        }
    }
    return out;
}

// The cells of the window's note grids (several rows per record under one band) a user types text into whose
// refusal names them otherwise than their heading: a band "1e regel/2e regel" heads each row with its part, a band
// with a caption below it heads with both.
inline QStringList misnamedNoteGridCells(QWidget& window)
{
    using kv::supplynotes::CellEditor;
    QStringList out;
    for (QTableView* view : window.findChildren<QTableView*>()) {
        auto* model = qobject_cast<kv::supplynotes::RecordRowsModel*>(view->model());
        if (!model || !model->dataset() || !model->dataset()->isActive())
            continue;
        const kv::db::Dataset& ds = *model->dataset();
        for (int c = 0; c < model->columnCount(); ++c) {
            const kv::supplynotes::GridColumnDef& def = model->columnDef(c);
            const QStringList parts = def.band.split(u'/');
            for (int row = 0; row < model->rowsPerRecord(); ++row) {
                const kv::supplynotes::GridCell& cell = def.cells[size_t(row)];
                const int field = ds.fieldIndex(cell.field);
                const bool typed = cell.editor == CellEditor::Text || cell.editor == CellEditor::Memo
                                   || cell.editor == CellEditor::Mask26 || (cell.editor == CellEditor::List && cell.listEditable);
                if (cell.readOnly || !typed || field < 0 || ds.fieldInfo(field).type != kv::db::ColumnType::Text)
                    continue;
                const QString heading = !def.caption.isEmpty() ? def.band + u' ' + def.caption
                                        : parts.size() == model->rowsPerRecord() ? parts.at(row).trimmed()
                                                                                 : def.band;
                const QString named = model->cellCaption(model->index(row, c));
                if (named != heading)
                    out << QStringLiteral("%1: %2 named \"%3\", shown \"%4\"").arg(view->objectName(), cell.field, named, heading);
            }
        }
    }
    return out;
}

// Every way the typed texts of window could be named otherwise than the window shows them (all of the above).
inline QStringList misnamedTypedTexts(QWidget& window)
{
    return uncaptionedTextControls(window) + misnamedTextControls(window) + misnamedGridColumns(window)
           + misnamedNoteGridCells(window) + rawListHeadings(window);
}

} // namespace kv::test
