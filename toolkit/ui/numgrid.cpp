/*
 * Shows a NumGridModel in a table view and takes ownership of the model. Row 0 holds the headings
 * and stays hidden, so the current cell is always kept at row 1 or below. NumGridDelegate creates
 * the cell editors, draws check-box cells and passes editor keys back to handleEditorKey. Leaving
 * a cell by keys, mouse, focus loss or editor close runs validateCurrentCell against the model,
 * and a failure keeps the cell current. Paste and copy set running flags so a click (or "e" while
 * copying) can request a stop. The field-control methods forward to the model, and TTimeSeriesGrid
 * gives its model a number dialog.
 */
#include "toolkit/ui/numgrid.h"

#include "platform/dialogs.h"
#include "platform/ui/gridclipboard.h"
#include "platform/ui/itemeditors.h"
#include "platform/waitcursor.h"
#include "toolkit/ui/numinpdlg.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace kv::toolkit {

// Draws check-box cells and the selection per HighLightSelect; its editors keep to the column's key rules.
class NumGridDelegate : public kv::ui::CellDelegate
{
public:
    // The grid pointer gives the delegate access to the column settings and, as a friend, to
    // m_editor and handleEditorKey.
    explicit NumGridDelegate(TNumGrid* grid)
        : kv::ui::CellDelegate(grid)
        , m_grid(grid)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Each editor is a frameless line edit aligned like its column. String columns whose max
        // lies between 1 and 32767 cap the length at round(max), e.g. a max of 20.4 allows 20
        // characters.
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        const TNumColumn& c = m_grid->table().column(index.column());
        editor->setAlignment(c.alignment | Qt::AlignVCenter);
        const long double max = std::round(c.max);
        if (c.stringCol && max > 0 && max < 32768)
            editor->setMaxLength(int(max));
        // Remembered so that pasteFromClipboard can insert into the open editor. Being a QPointer,
        // it becomes null once the editor is destroyed.
        m_grid->m_editor = editor;
        return editor;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        // With highlighting off, the selected state is removed so a selected cell draws like any
        // other.
        if (!m_grid->highLightSelect())
            opt.state &= ~QStyle::State_Selected;
        const TNumColumn& c = m_grid->table().column(index.column());
        // Check-box cells in data rows get a grey fill and a centred indicator whose on/off state
        // comes from the model's isTicked. Row 0 falls through to normal painting.
        if (c.checkBoxCol() && index.row() > 0) {
            painter->fillRect(opt.rect, QColor::fromRgb(0xE0E0E0));
            QStyleOptionButton box;
            const QStyle* style = m_grid->style();
            const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, m_grid);
            // Centring, e.g. a 16x16 indicator in a cell centred at (50,10), gives a rect at
            // (42,2).
            box.rect = QRect(opt.rect.center() - QPoint(indicator.width() / 2, indicator.height() / 2), indicator.size());
            box.state = QStyle::State_Enabled |
                        (m_grid->table().isTicked(index.column(), index.row()) ? QStyle::State_On : QStyle::State_Off);
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_grid);
            if (opt.state & QStyle::State_HasFocus) {
                QStyleOptionFocusRect f;
                f.rect = opt.rect.adjusted(1, 1, -1, -1);
                style->drawPrimitive(QStyle::PE_FrameFocusRect, &f, painter, m_grid);
            }
            return;
        }
        QStyledItemDelegate::paint(painter, opt, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Editor key presses first go to the grid's filter. A true result swallows the key;
        // otherwise the standard delegate handling of Tab, Enter and Escape applies.
        if (event->type() == QEvent::KeyPress) {
            auto* editor = qobject_cast<QWidget*>(object);
            if (editor && m_grid->handleEditorKey(editor, static_cast<QKeyEvent*>(event)))
                return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TNumGrid* m_grid;
};

TNumGrid::TNumGrid(QWidget* parent)
    : TNumGrid(new NumGridModel(5, 5), parent)
{
}

TNumGrid::TNumGrid(NumGridModel* table, QWidget* parent)
    : QTableView(parent)
    , m_table(table)
{
    // Parenting the model to the grid deletes it with the grid, so the destructor can stay
    // defaulted.
    m_table->setParent(this);
    setup();
}

TNumGrid::~TNumGrid() = default;

void TNumGrid::setup()
{
    setModel(m_table);
    setItemDelegate(new NumGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditingEnabled(true);
    verticalHeader()->hide();
    // The headings are shown by the header, so row 0 is hidden. The connections below hide it
    // again after a model reset or an insert at row 0.
    setRowHidden(0, true);
    QFont title = horizontalHeader()->font();
    title.setBold(true);
    horizontalHeader()->setFont(title);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionsClickable(false);
    // Row height is the font height plus 7, the same formula updateHeaderHeight uses.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 7);
    updateHeaderHeight();
    connect(m_table, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
        if (first == 0)
            setRowHidden(0, true);
    });
    connect(m_table, &QAbstractItemModel::modelReset, this, [this] { setRowHidden(0, true); });
    connect(m_table, &QAbstractItemModel::columnsInserted, this, [this] { applyColumnWidths(); });
    // When a visible column is resized by hand, the new width goes back into its column object so
    // later applyColumnWidths calls keep it.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        if (col < m_table->cols() && m_table->column(col).visible)
            m_table->column(col).width = size;
        if (onColWidthsChanged)
            onColWidthsChanged(this);
    });
    // The model's callbacks move the current cell while keeping the current column, falling back
    // to column 0 when there is none. onFocusCell also takes the focus.
    m_table->onCurrentRow = [this](int row) { setCurrentCell(qMax(0, currentCol()), row); };
    m_table->onFocusCell = [this](int col, int row) {
        setCurrentCell(col, row);
        setFocus();
    };
    applyColumnWidths();
    // The first editable cell is the first non-fixed column of row 1; setCurrentCell ignores it if
    // out of range.
    setCurrentCell(m_table->fixedCols(), 1);
}

void TNumGrid::updateHeaderHeight()
{
    const int rowHeight = fontMetrics().height() + 7;
    // The header gets one text line per title line, with at least one, e.g. 2 lines with a
    // 13-pixel font give 40 pixels.
    horizontalHeader()->setMinimumHeight(qMax(1, m_table->titleLineCount) * rowHeight);
}

void TNumGrid::updateOwnerName()
{
    // The owner is named after the window only when the grid sits inside another window. Names
    // already set are left alone. The owner name appears e.g. in the copy error message.
    if (m_table->ownerName().isEmpty() && window() != this)
        m_table->setOwnerName(window()->objectName());
    if (m_table->name().isEmpty())
        m_table->setName(objectName());
}

void TNumGrid::showEvent(QShowEvent* event)
{
    updateOwnerName();
    updateHeaderHeight();
    QTableView::showEvent(event);
}

int TNumGrid::currentCol() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

int TNumGrid::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void TNumGrid::setCurrentCell(int col, int row)
{
    // Row 0 and out-of-range cells are rejected silently.
    if (row < 1 || row >= m_table->rows() || col < 0 || col >= m_table->cols())
        return;
    setCurrentIndex(m_table->index(row, col));
}

void TNumGrid::setEditingEnabled(bool on)
{
    m_editing = on;
    kv::ui::setCellEditing(this, on);
}

void TNumGrid::applyColumnWidths()
{
    for (int c = 0; c < m_table->cols(); ++c) {
        const TNumColumn& col = m_table->column(c);
        setColumnHidden(c, !col.visible);
        if (col.visible)
            horizontalHeader()->resizeSection(c, col.width);
    }
}

bool TNumGrid::validateCurrentCell()
{
    updateOwnerName();
    // m_validating blocks re-entry, e.g. closeEditor is reached while a validation is running.
    // With no current cell there is nothing to check.
    if (m_validating || !currentIndex().isValid())
        return true;
    m_validating = true;
    const bool ok = m_table->validateCell(currentCol(), currentRow());
    m_validating = false;
    return ok;
}

void TNumGrid::insertRowAt(int row)
{
    m_table->insertRow(row);
}

void TNumGrid::appendRow()
{
    m_table->insertRow(m_table->rows());
}

void TNumGrid::deleteCurrentRow()
{
    const int col = qMax(0, currentCol());
    const int row = currentRow();
    // The header row is never deleted. Afterwards the cursor stays on the same row or moves to the
    // new last row, e.g. deleting row 5 of rows 0–5 lands on row 4.
    if (row < 1)
        return;
    if (!m_table->deleteRow(row))
        return;
    setCurrentCell(col, qMin(row, m_table->rows() - 1));
}

bool TNumGrid::filterTyped(int col, QKeyEvent* event, bool inEditor)
{
    const QString t = event->text();
    // Only single printable characters without Ctrl or Alt are filtered; everything else passes
    // (false).
    if (t.size() != 1 || !t.at(0).isPrint() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (col < 0 || col >= m_table->cols())
        return true;
    const TNumColumn& c = m_table->column(col);
    const QChar ch = t.at(0);
    // Outside an editor, typing in a non-editable column is swallowed, so no editor opens.
    if (!inEditor && !m_table->isColumnEditable(col))
        return true;
    // Textual columns drop only ';'.
    if (c.isTextual())
        return ch == QLatin1Char(';');
    // Numeric columns keep digits, signs, 'E'/'e' and the current decimal separator, e.g. '5' and
    // '-' pass and 'x' is dropped.
    const QChar sep = currentFormatSettings().decimalSeparator;
    const bool allowed = ch.isDigit() || ch == QLatin1Char('+') || ch == QLatin1Char('-') || ch == QLatin1Char('E') ||
                         ch == QLatin1Char('e') || ch == sep;
    return !allowed;
}

bool TNumGrid::handleEditorKey(QWidget* editor, QKeyEvent* event)
{
    // Paste inside an editor is always consumed, even when pasting is not allowed.
    if (event->matches(QKeySequence::Paste)) {
        if (m_table->allowPaste)
            pasteFromClipboard();
        return true;
    }
    return filterTyped(currentCol(), event, true);
}

void TNumGrid::keyPressEvent(QKeyEvent* event)
{
    if (m_pasteRunning)
        return; // the table is being written; a click stops it
    const int col = currentCol();
    const int row = currentRow();
    // During a copy, 'e' or 'E' only raises the stop request.
    if (m_copyRunning && event->text().compare(QLatin1String("e"), Qt::CaseInsensitive) == 0) {
        m_stopRequested = true;
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        if (m_table->allowPaste)
            pasteFromClipboard();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        // With an editor open, Copy is swallowed here without copying the table.
        if (state() != EditingState)
            copyToClipboard();
        return;
    }
    if (isEditingCell()) {
        // Keys the open editor passed on; its own commit validates the cell.
        QTableView::keyPressEvent(event);
        return;
    }
    const bool checkCol = col >= 0 && col < m_table->cols() && m_table->column(col).checkBoxCol();
    switch (event->key()) {
    case Qt::Key_Space:
        if (checkCol) {
            // Space in a check-box column never reaches the view; it toggles only when editing is
            // on and the column is editable.
            if (m_editing && m_table->isColumnEditable(col))
                m_table->toggleCheck(col, row);
            return;
        }
        break;
    case Qt::Key_Delete:
        // Delete removes the row without validating the current cell first.
        deleteCurrentRow();
        return;
    case Qt::Key_Insert:
        // Insert first validates the current cell, then inserts at the current row.
        if (!validateCurrentCell())
            return;
        insertRowAt(row);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Navigation keys only move on once the current cell validates.
        if (!validateCurrentCell())
            return;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
        if (!validateCurrentCell())
            return;
        break;
    case Qt::Key_Down:
        if (!validateCurrentCell())
            return;
        // Down on the last row, with autoAddRow and editing on, appends a row, moves to it and
        // opens an editor when the column is editable.
        if (row == m_table->rows() - 1 && m_table->autoAddRow && m_editing) {
            appendRow();
            setCurrentCell(col, m_table->rows() - 1);
            if (m_table->isColumnEditable(col))
                edit(currentIndex());
            return;
        }
        break;
    default:
        // Dropped characters are swallowed; other keys go to the view, which may start editing.
        if (filterTyped(col, event, false))
            return;
        break;
    }
    QTableView::keyPressEvent(event);
}

void TNumGrid::mousePressEvent(QMouseEvent* event)
{
    // During paste or copy, a click only requests a stop, including the model's own paste stop.
    if (m_pasteRunning || m_copyRunning) {
        m_stopRequested = true;
        m_table->stopPaste();
        return;
    }
    // With an editor open, validation is left to closeEditor.
    if (state() != EditingState && !validateCurrentCell())
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Right and middle clicks only select the cell, clamped to row 1 or below, and never start
    // editing.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        if (index.isValid())
            setCurrentCell(qMax(index.column(), 0), qMax(index.row(), 1));
        setFocus();
        return;
    }
    QTableView::mousePressEvent(event);
    // A left click on a check-box cell toggles it after the default handling, under the same
    // editing rules as Space.
    if (index.isValid() && index.row() > 0 && m_editing && m_table->column(index.column()).checkBoxCol() &&
        m_table->isColumnEditable(index.column()))
        m_table->toggleCheck(index.column(), index.row());
}

void TNumGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    const Qt::FocusReason r = event->reason();
    // Only Tab, Backtab, mouse and other focus losses validate; e.g. popup or window activation do
    // not. Losing focus to its own editor or child does not count either. On failure the focus is
    // pulled back.
    if (r != Qt::TabFocusReason && r != Qt::BacktabFocusReason && r != Qt::MouseFocusReason &&
        r != Qt::OtherFocusReason)
        return;
    QWidget* now = QApplication::focusWidget();
    if (state() == EditingState || (now && isAncestorOf(now)))
        return;
    if (!validateCurrentCell())
        setFocus();
}

void TNumGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    if (onResize)
        onResize(this);
}

void TNumGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // onCellChange fires only for a real move between two valid cells.
    if (current.isValid() && previous.isValid() && current != previous && onCellChange)
        onCellChange(this, current.column(), current.row(), previous.column(), previous.row());
}

void TNumGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // While validating, the editor closes without a hint, so no navigation follows.
    if (m_validating) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        return;
    }
    const QModelIndex index = currentIndex();
    // A valid cell closes normally, e.g. moving on after Tab. Otherwise the editor is reopened on
    // the same index once the close has finished, through a zero-delay timer.
    if (validateCurrentCell()) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    // The cell keeps the focus until it is corrected.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    QTimer::singleShot(0, this, [this, index] {
        if (index.isValid()) {
            setCurrentIndex(index);
            edit(index);
        }
    });
}

void TNumGrid::pasteFromClipboard()
{
    updateOwnerName();
    const QString clip = QGuiApplication::clipboard()->text();
    // With an editor open, the clipboard is inserted at the cursor. In numeric columns, if the
    // first 40 characters no longer parse, the old text comes back with a beep.
    if (state() == EditingState && m_editor) {
        const QString old = m_editor->text();
        m_editor->insert(clip);
        const int col = currentCol();
        long double v = 0;
        if (col >= 0 && !m_table->column(col).isTextual() && !flexTryStrToFloat(m_editor->text().left(40), v)) {
            m_editor->setText(old);
            QApplication::beep();
        }
        return;
    }
    if (clip.isEmpty())
        return;
    // Pasting never starts in the hidden header row.
    if (currentRow() < 1)
        setCurrentCell(qMax(0, currentCol()), 1);
    const bool leftCol = m_table->alwaysPasteFromLeftCol;
    // Yes starts at row 0, headings included, in the first non-fixed column, or column 0 with
    // alwaysPasteFromLeftCol. No starts at the current cell, clamped to row 1. Cancel aborts.
    const QString question = leftCol ? QStringLiteral("Paste from upper row? (Yes)\r\n(No = from selected row)")
                                     : QStringLiteral("Paste from upper left cell? (Yes)\r\n(No = from selected cell)");
    int startRow = 0;
    int startCol = 0;
    switch (ui::Dialogs::current().yesNoCancel(question)) {
    case ui::Button::Yes:
        startRow = 0;
        startCol = leftCol ? 0 : m_table->fixedCols();
        break;
    case ui::Button::No:
        startRow = qMax(1, currentRow());
        startCol = leftCol ? 0 : qMax(0, currentCol());
        break;
    default:
        return;
    }
    m_pasteRunning = true;
    m_stopRequested = false;
    const QString oldTip = toolTip();
    // Data dialogs are off during the paste and the old setting is restored afterwards. The
    // WaitCursor block ends before the restore.
    const bool oldDialog = m_table->allowDataDialog;
    {
        kv::util::WaitCursor wait;
        setToolTip(QStringLiteral("Click mouse to stop"));
        if (isVisible())
            QToolTip::showText(mapToGlobal(rect().center()), toolTip(), this);
        m_table->allowDataDialog = false;
        // The model calls this to let events run, so a click can reach mousePressEvent and raise
        // m_stopRequested; returning true stops the paste.
        m_table->pasteText(clip, startCol, startRow, [this] {
            QCoreApplication::processEvents();
            return m_stopRequested;
        });
    }
    m_table->allowDataDialog = oldDialog;
    setToolTip(oldTip);
    QToolTip::hideText();
    m_pasteRunning = false;
}

void TNumGrid::copyToClipboard()
{
    updateOwnerName();
    m_copyRunning = true;
    m_stopRequested = false;
    const QString oldTip = toolTip();
    setToolTip(QStringLiteral("Click mouse or type \"e\" to stop"));
    if (isVisible())
        QToolTip::showText(mapToGlobal(rect().center()), toolTip(), this);
    // A std::exception from copying is reported with the owner name. Either way, the tooltip and
    // the running flag are reset.
    try {
        kv::util::WaitCursor wait;
        ui::CopyGridToClipboard(*m_table, ui::Dialogs::current());
    } catch (const std::exception&) {
        ui::Dialogs::current().error(QStringLiteral("Error copying NumGrid to Clipboard\r\nin ") + m_table->ownerName());
    }
    setToolTip(oldTip);
    QToolTip::hideText();
    m_copyRunning = false;
}

bool TNumGrid::isChanged()
{
    return m_table->isChanged();
}

void TNumGrid::storeOriginal()
{
    m_table->storeOriginal();
}

void TNumGrid::restoreOriginal()
{
    m_table->restoreOriginal();
}

// A row that fails validation keeps the form open.
bool TNumGrid::markIfChanged()
{
    // If the model refuses, e.g. because a row fails validation, the base marking is skipped.
    if (!m_table->markIfChanged())
        return false;
    return TFieldBase::markIfChanged();
}

QString TNumGrid::getDisplayName() const
{
    return TFieldBase::displayName();
}

bool TNumGrid::xmlValueDiffers(pugi::xml_node node)
{
    return m_table->xmlValueDiffers(node);
}

QVariant TNumGrid::getVariantValue()
{
    return m_table->text();
}

QString TNumGrid::getText()
{
    return m_table->text();
}

QString TNumGrid::xmlValueText(pugi::xml_node node)
{
    return NumGridModel::xmlValueText(node);
}

void TNumGrid::restoreText()
{
    m_table->restoreText();
}

void TNumGrid::assignFrom(QObject* source)
{
    auto* other = qobject_cast<TNumGrid*>(source);
    // The source must be a TNumGrid with the same field class name. Its table is copied through a
    // temporary "Grid" XML node.
    if (!other || fieldClassName(other) != fieldClassName(this))
        refuseAssign(source);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Grid");
    other->table().writeToXml(node);
    m_table->readFromXml(node);
}

void TNumGrid::readValue(FieldStreamReader& reader)
{
    bool visible = true;
    bool enabled = true;
    m_table->readFromStream(reader, visible, enabled);
    // Visibility and enabled state from the stream are applied only when the field is set to read
    // them.
    if (streamReadVisibleandEnabled()) {
        setVisible(visible);
        setEnabled(enabled);
    }
}

void TNumGrid::skipValue(FieldStreamReader& reader)
{
    NumGridModel::skipInStream(reader);
}

void TNumGrid::writeValue(FieldStreamWriter& writer)
{
    // The grid's own visibility and enabled state are stored with the table, which is why
    // streamsStates is false.
    m_table->writeToStream(writer, !isHidden(), ownEnabled(this));
}

void TNumGrid::writeXmlValue(pugi::xml_node node)
{
    m_table->writeToXml(node);
}

void TNumGrid::readXmlValue(pugi::xml_node node)
{
    m_table->readFromXml(node);
}

TTimeSeriesGrid::TTimeSeriesGrid(QWidget* parent)
    : TNumGrid(new TimeSeriesModel(5), parent)
{
    // Asks through a NumInpDialog using column 0's numeric type and decimals. Cancelling gives
    // nullopt, otherwise value is returned.
    series().askNumber = [this](const QString& caption, const QString& prompt, long double min, long double max,
                                long double value) -> std::optional<long double> {
        const NumberFormat& f = series().column(0).format;
        if (!NumInpDialog(caption, prompt, 0, f.numericType, f.decimals, min, max, value, currentFormatSettings(), this))
            return std::nullopt;
        return value;
    };
}

TimeSeriesModel& TTimeSeriesGrid::series() const
{
    // The cast holds because the constructor always gives this grid a TimeSeriesModel.
    return static_cast<TimeSeriesModel&>(table());
}

} // namespace kv::toolkit
