/*
 * Serves a drop-down of several columns as a grid cell editor. LookupRows holds the rows as plain
 * string lists and is the combo's model, with a QTableView as its open list, so each row shows
 * every column while the box shows the first. Keys are matched trimmed against the key column;
 * setRows keeps the chosen row and key across a refill. LookupDelegate builds one LookupCombo per
 * edit, lets the Fill callback load its rows, selects the cell's key, and on commit writes the key
 * or has the DatasetModel under the grid refuse a name that matches no row.
 */
#include "platform/ui/lookupcombo.h"

#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/ui/choicelistmodel.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/grid/gridmodel.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>

namespace kv::ui {

// The drop-down's rows as texts: a list of many thousand rows (every buyer) is set in one go, without an
// item object per cell.
class LookupRows : public QAbstractTableModel
{
public:
    // Starts with the captions as its columns and no rows.
    LookupRows(const QStringList& captions, QObject* parent)
        : QAbstractTableModel(parent)
        , m_captions(captions)
    {
    }

    void setCaptions(const QStringList& captions)
    {
        // A caption change also drops the rows, so a view never shows old rows under new columns;
        // the reset tells it the column count changed.
        beginResetModel();
        m_captions = captions;
        m_rows.clear();
        endResetModel();
    }
    // False when rows are the rows held already (the same shared list): nothing changes.
    bool setRows(QList<QStringList> rows)
    {
        // Identity, not equality: the same size and the same shared storage skip the reset. An
        // equal list held in other storage still resets the model.
        if (rows.size() == m_rows.size() && rows.constData() == m_rows.constData())
            return false;
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return true;
    }
    const QList<QStringList>& rows() const { return m_rows; }
    void setKeyColumn(int column) { m_keyColumn = column; }
    QString text(int row, int column) const
    {
        // A row out of range, or a column past the end of a short row, gives an empty string.
        return row >= 0 && row < m_rows.size() ? m_rows[row].value(column) : QString();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_captions.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The value of a row is its key (QComboBox::itemData).
        if (role == Qt::UserRole)
            return text(index.row(), m_keyColumn);
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return text(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_captions.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Rows can be selected in the open list but never edited there.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    QStringList m_captions;
    QList<QStringList> m_rows;
    int m_keyColumn = 0;
};

LookupCombo::LookupCombo(const QStringList& columnCaptions, int keyColumn, QWidget* parent)
    : DropDown(parent)
    , m_model(new LookupRows(columnCaptions, this))
    , m_view(new QTableView(this))
    , m_columns(int(columnCaptions.size()))
    , m_keyColumn(keyColumn)
{
    QTableView* view = m_view;
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setShowGrid(false);
    // One line per row: a name wider than its column ends in an ellipsis.
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->setMinimumWidth(360);
    m_model->setKeyColumn(keyColumn);
    setModel(m_model);
    setView(view);
    // The box's text and item texts come from the first column, not from the key column.
    setModelColumn(0);
    setMaxVisibleItems(12);
    // Typed text is never added to the rows as a new item.
    setInsertPolicy(QComboBox::NoInsert);
}

void LookupCombo::setColumns(const QStringList& columnCaptions, int keyColumn)
{
    // Signals stay off while the model resets, so no index-change signal fires. The previous
    // blocking state is restored, not simply switched on.
    const bool block = blockSignals(true);
    m_columns = int(columnCaptions.size());
    m_keyColumn = keyColumn;
    m_model->setKeyColumn(keyColumn);
    m_model->setCaptions(columnCaptions);
    setModelColumn(0);
    // New columns leave nothing chosen.
    setCurrentIndex(-1);
    blockSignals(block);
}

void LookupCombo::setColumnWidths(const QList<int>& widths)
{
    int total = 0;
    // Widths beyond the column count are ignored; a zero or negative width leaves that column as
    // it is and adds nothing. Example: {80, 0, 200} over 3 columns gives total 280.
    for (int c = 0; c < widths.size() && c < m_columns; ++c) {
        if (widths[c] <= 0)
            continue;
        m_view->setColumnWidth(c, widths[c]);
        total += widths[c];
    }
    // Only ever widens: the list keeps at least its earlier minimum, starting at 360.
    m_view->setMinimumWidth(std::max(m_view->minimumWidth(), total + 2 * m_view->frameWidth()));
}

int LookupCombo::columnWidth(int column) const
{
    return m_view->columnWidth(column);
}

void LookupCombo::setRows(const QList<QStringList>& rows)
{
    // Read before the reset, which would lose the current index and text.
    const QString keep = currentKey();
    const bool block = blockSignals(true);
    // The chosen row stays, first, where the new rows leave it out (a list of active rows only, say): the box
    // goes on showing what was chosen.
    const int chosen = currentIndex();
    // The old row is copied only if the row at the current index really holds the kept key, and
    // before setRows replaces it.
    const QStringList chosenRow = chosen >= 0 && keyAt(chosen) == keep ? m_model->rows().value(chosen) : QStringList();
    QList<QStringList> shown = rows;
    if (!chosenRow.isEmpty()) {
        const QString wanted = keep.trimmed();
        // Compared trimmed, as findKey does. Example: chosen "B12" absent from the new rows gives
        // shown = [old B12 row, new rows…].
        const bool listed = std::any_of(rows.begin(), rows.end(), [&](const QStringList& r) {
            return QStringView(r.value(m_keyColumn)).trimmed() == wanted;
        });
        if (!listed)
            shown.prepend(chosenRow);
    }
    // An unchanged list returns here with the choice and text untouched, and signals put back as
    // they were.
    if (!m_model->setRows(std::move(shown))) {
        blockSignals(block);
        return;
    }
    sizeForLongList(*this, m_model->rowCount());
    // The limit depends on the item texts, so it is worked out again for the new rows.
    setDropDownTextLimit(*this, m_textLimit);
    const int i = findKey(keep);
    setCurrentIndex(i);
    // A key with no row stays in an editable box as text rather than being lost.
    if (i < 0 && isEditable())
        setEditText(keep);
    blockSignals(block);
}

void LookupCombo::setRowsFrom(kv::db::Dataset& dataset, const QStringList& fields)
{
    // An inactive dataset empties the list.
    setRows(dataset.isActive() ? dataset.shownRowTexts(fields) : QList<QStringList>());
}

void LookupCombo::setTextLimit(int length)
{
    m_textLimit = length;
    setDropDownTextLimit(*this, length);
}

int LookupCombo::rowCount() const
{
    return m_model->rowCount();
}

int LookupCombo::findKey(const QString& key) const
{
    const QString wanted = key.trimmed();
    // A blank key never matches, not even a row whose key is blank.
    if (wanted.isEmpty())
        return -1;
    const QList<QStringList>& rows = m_model->rows();
    // With duplicate keys the first row wins.
    for (int r = 0; r < rows.size(); ++r)
        if (QStringView(rows[r].value(m_keyColumn)).trimmed() == wanted)
            return r;
    return -1;
}

QString LookupCombo::keyAt(int row) const
{
    return columnText(row, m_keyColumn);
}

QString LookupCombo::currentKey() const
{
    // An empty box gives an empty key, since a null value converts to an empty string.
    return dropDownCellValue(*this).toString().trimmed();
}

QString LookupCombo::columnText(int row, int column) const
{
    return m_model->text(row, column);
}

QString LookupCombo::columnCaption(int column) const
{
    return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void LookupCombo::showPopup()
{
    // Emitted before the list opens, so a connected slot can set the rows first.
    emit aboutToShowPopup();
    DropDown::showPopup();
}

void LookupCombo::fillList()
{
    // Only asks for rows; no list is opened here.
    emit aboutToShowPopup();
}

void LookupCombo::hidePopup()
{
    // Hiding the box (its window closing) hides a list that was never open: only a shown list reports closing.
    const bool shown = view()->isVisible();
    QComboBox::hidePopup();
    if (shown)
        emit popupClosed();
}

void LookupCombo::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Delete clears, and only when enabled; the event is accepted so it goes no
    // further.
    if (m_clearOnDelete && event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        setCurrentIndex(-1);
        if (isEditable())
            clearEditText();
        event->accept();
        emit cleared();
        return;
    }
    QComboBox::keyPressEvent(event);
}

LookupDelegate::LookupDelegate(const QStringList& columnCaptions, int keyColumn, Fill fill, QObject* parent)
    : CellDelegate(parent)
    , m_captions(columnCaptions)
    , m_keyColumn(keyColumn)
    , m_fill(std::move(fill))
{
}

QWidget* LookupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* box = new LookupCombo(m_captions, m_keyColumn, parent);
    // Always editable, so a key or name can be typed.
    box->setEditable(true);
    if (m_fill)
        m_fill(*box);
    box->setTextLimit(index.data(kv::db::DatasetModel::MaxLengthRole).toInt());
    return box;
}

void LookupDelegate::fillEditor(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<LookupCombo*>(editor);
    const QString key = index.data(Qt::EditRole).toString().trimmed();
    // A cell key found in no row is shown as text, so the old value stays visible and is written
    // back unchanged.
    const int row = box->findKey(key);
    box->setCurrentIndex(row);
    if (row < 0)
        box->setEditText(key);
}

void LookupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = static_cast<LookupCombo*>(editor);
    const QString key = box->currentKey();
    // A box that shows another column than the key (a name for a code) takes no typed text as a key: what names
    // no row is refused as not in the list. A key the cell already holds (a code typed in its own column) stays.
    if (m_keyColumn != 0 && !key.isEmpty() && box->findKey(key) < 0
        && key != index.data(Qt::EditRole).toString().trimmed()) {
        // A grid's model may wrap the dataset model, so the refusal goes to the DatasetModel
        // underneath.
        QAbstractItemModel* source = model;
        if (auto* grid = qobject_cast<GridModel*>(source))
            source = grid->sourceModel();
        if (auto* rows = qobject_cast<kv::db::DatasetModel*>(source)) {
            // The refusal names what was typed and the column's caption. Nothing is written; a
            // model of another type falls through to setData.
            rows->refuseEdit(notInListText(typedBoxText(*box).trimmed(),
                                           model->headerData(index.column(), Qt::Horizontal).toString()));
            return;
        }
    }
    // Writes the key as a string; an emptied box writes an empty string.
    model->setData(index, key);
}

} // namespace kv::ui
