/*
 * Shows a dataset in a grid where each record fills rowsPerRecord rows. Each GridColumnDef gives
 * one GridCell per sub-row, naming the field it shows and edits, its editor kind and its hooks.
 * RecordRowsModel follows the dataset's reset, insert, remove and change signals and turns record
 * positions into blocks of grid rows. While such a change is under way, m_changing stops views
 * from moving the dataset. Writes go through setData, which moves the dataset to the cell's
 * record, starts an edit and sets the typed value, reporting failures through editFailed.
 * RecordCellDelegate builds an editor for each cell's CellEditor kind, fills it from EditRole and
 * turns its text back into a value. Numbers it cannot accept are refused with a message naming the
 * cell. FormatPrice formats the price cells.
 */
#include "supplynotes/ui/notegrid.h"

#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/language.h"
#include "platform/text/typednumber.h"
#include "platform/ui/choicelistmodel.h"
#include "platform/ui/databinders.h"
#include "platform/ui/dropdown.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStyle>

namespace kv::supplynotes {

using kv::db::ColumnType;
using kv::db::Dataset;
using kv::db::DbError;

namespace {

// Boolean columns count as numeric, so typed text for them also goes through valueFromText.
bool isNumericType(ColumnType t)
{
    return t == ColumnType::Integer || t == ColumnType::BigInt || t == ColumnType::Numeric || t == ColumnType::Float
        || t == ColumnType::Boolean;
}

bool isFloatType(ColumnType t)
{
    return t == ColumnType::Numeric || t == ColumnType::Float;
}

} // namespace

QString FormatPrice(double value, int maxDecimals)
{
    // At least two decimals are always shown, and more when maxDecimals asks for them. Zeros past
    // the second decimal are then cut. For example, 1.5 with maxDecimals 4 gives "1.5000" and then
    // "1.50", while 1.2345 keeps all four decimals.
    QString text = QLocale().toString(value, 'f', std::max(2, maxDecimals));
    const QChar point = QLocale().decimalPoint().at(0);
    const qsizetype dot = text.indexOf(point);
    // Without a decimal separator in the text, there is nothing to trim.
    if (dot < 0)
        return text;
    // Trailing zeros beyond the second decimal go.
    while (text.size() > dot + 3 && text.endsWith(u'0'))
        text.chop(1);
    return text;
}

// A rowsPerRecord of 0 or below is treated as 1.
RecordRowsModel::RecordRowsModel(Dataset* dataset, int rowsPerRecord, std::vector<GridColumnDef> columns,
                                 QObject* parent)
    : QAbstractTableModel(parent)
    , m_dataset(dataset)
    , m_rowsPerRecord(std::max(1, rowsPerRecord))
    , m_columns(std::move(columns))
{
    const int n = m_rowsPerRecord;
    // m_refusedEdits counts every refused edit, whichever path emitted editFailed.
    connect(this, &RecordRowsModel::editFailed, this, [this] { ++m_refusedEdits; });
    // The model resets only when the rows themselves change. m_resetting records that
    // beginResetModel has run, so that resetDone does not run it a second time.
    connect(dataset, &Dataset::aboutToReset, this, [this] {
        if (!m_resetting && !m_dataset->resetKeepsRows()) {
            m_resetting = true;
            m_changing = true;
            beginResetModel();
        }
    });
    // A reset may come without its announcement (controls enabled again).
    connect(dataset, &Dataset::resetDone, this, [this] {
        // The same records with new values: the grid keeps its place, its current cell and open editor.
        if (!m_resetting && m_dataset->resetKeepsRows()) {
            if (rowCount() > 0 && columnCount() > 0)
                emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            return;
        }
        // An unannounced reset gets its begin call here, just before the end call, so each
        // beginResetModel stays paired with one endResetModel.
        if (!m_resetting) {
            m_changing = true;
            beginResetModel();
        }
        m_resetting = false;
        endResetModel();
        m_changing = false;
    });
    // Record r covers grid rows r*n to r*n+n-1. With n = 2, inserting record 3 adds rows 6 and 7.
    connect(dataset, &Dataset::rowAboutToBeInserted, this, [this, n](int row) {
        m_changing = true;
        beginInsertRows({}, row * n, row * n + n - 1);
    });
    connect(dataset, &Dataset::rowInserted, this, [this](int) {
        endInsertRows();
        m_changing = false;
    });
    connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this, n](int row) {
        m_changing = true;
        beginRemoveRows({}, row * n, row * n + n - 1);
    });
    connect(dataset, &Dataset::rowRemoved, this, [this](int) {
        endRemoveRows();
        m_changing = false;
    });
    connect(dataset, &Dataset::rowChanged, this, [this, n](int row) {
        // The whole block of the record's rows is refreshed across all columns. A row outside the
        // grid, such as -1, is ignored.
        if (row >= 0 && row * n < rowCount() && columnCount() > 0)
            emit dataChanged(index(row * n, 0), index(row * n + n - 1, columnCount() - 1));
    });
}

// The grid row's remainder modulo rowsPerRecord picks the column's cell. With 2 rows per record,
// row 5 uses cell 1. A column with fewer cells than sub-rows gives null on the missing ones, which
// then show nothing and cannot be edited.
const GridCell* RecordRowsModel::cell(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= int(m_columns.size()))
        return nullptr;
    const auto& cells = m_columns[size_t(index.column())].cells;
    const size_t sub = size_t(index.row() % m_rowsPerRecord);
    return sub < cells.size() ? &cells[sub] : nullptr;
}

int RecordRowsModel::columnOfField(const QString& field) const
{
    // Either the edited field or the shown field may match, compared without case. The first
    // column that matches wins.
    for (size_t c = 0; c < m_columns.size(); ++c)
        for (const GridCell& cell : m_columns[c].cells)
            if (cell.field.compare(field, Qt::CaseInsensitive) == 0
                || (!cell.displayField.isEmpty() && cell.displayField.compare(field, Qt::CaseInsensitive) == 0))
                return int(c);
    return -1;
}

void RecordRowsModel::changeColumns(const std::function<void(GridColumnDef&)>& change)
{
    for (GridColumnDef& def : m_columns)
        change(def);
    // With no columns there is nothing to report. Otherwise every header and every cell is
    // announced as changed.
    if (m_columns.empty())
        return;
    emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, int(m_columns.size()) - 1));
}

QList<int> RecordRowsModel::columnsOfBand(const QString& band) const
{
    QList<int> list;
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].band == band)
            list << int(c);
    return list;
}

int RecordRowsModel::bandOf(int column) const
{
    if (column < 0 || column >= int(m_columns.size()))
        return -1;
    // Bands are runs of neighbouring columns with the same band text. For example, band texts A,
    // A, B, A give 0, 0, 1, 2, so a name that appears again after a gap counts as a new band here.
    // The text-based columnsOfBand joins those runs.
    int band = 0;
    for (int c = 1; c <= column; ++c)
        if (m_columns[size_t(c)].band != m_columns[size_t(c - 1)].band)
            ++band;
    return band;
}

int RecordRowsModel::bandCount() const
{
    return m_columns.empty() ? 0 : bandOf(int(m_columns.size()) - 1) + 1;
}

QList<int> RecordRowsModel::columnsOfBand(int band) const
{
    QList<int> list;
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (bandOf(c) == band)
            list << c;
    return list;
}

void RecordRowsModel::changeColumn(int column, const std::function<void(GridColumnDef&)>& change)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    change(m_columns[size_t(column)]);
    emit headerDataChanged(Qt::Horizontal, column, column);
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

void RecordRowsModel::renameBand(const QString& band, const QString& caption)
{
    const QList<int> columns = columnsOfBand(band);
    // Every column whose band text matches is renamed. The header signal spans from the first such
    // column to the last.
    for (int c : columns)
        m_columns[size_t(c)].band = caption;
    if (!columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, columns.first(), columns.last());
}

void RecordRowsModel::setCellHint(const QString& field, const QString& hint)
{
    for (GridColumnDef& column : m_columns) {
        for (GridCell& cell : column.cells) {
            // Fields are matched exactly, case included. No signal is emitted, so views pick up
            // the hint at their next tooltip query; setCellMaxLength works the same way for new
            // editors.
            if (cell.field == field)
                cell.hint = hint;
        }
    }
}

void RecordRowsModel::setCellMaxLength(const QString& field, int maxLength)
{
    for (GridColumnDef& column : m_columns) {
        for (GridCell& cell : column.cells) {
            if (cell.field == field)
                cell.maxLength = maxLength;
        }
    }
}

bool RecordRowsModel::moveTo(int record)
{
    // Views move their current index while rows come and go; the dataset is not moved for that.
    if (m_changing)
        return false;
    if (!m_dataset->isActive() || record < 0 || record >= m_dataset->recordCount())
        return false;
    // The dataset's recNo counts from 1 and record counts from 0, so record 0 is recNo 1. A record
    // that is already current is not moved again.
    if (m_dataset->recNo() == record + 1)
        return true;
    try {
        // A DbError from the move is reported through editFailed, and the caller then treats the
        // move as failed.
        m_dataset->setRecNo(record + 1);
    } catch (const DbError& e) {
        emit editFailed(kv::db::userMessage(e));
        return false;
    }
    // The dataset is read back because the move may have left it on another record.
    return m_dataset->recNo() == record + 1;
}

int RecordRowsModel::rowCount(const QModelIndex& parent) const
{
    // The row count is the record count times rowsPerRecord; an inactive dataset has no rows.
    return parent.isValid() || !m_dataset->isActive() ? 0 : m_dataset->recordCount() * m_rowsPerRecord;
}

int RecordRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordRowsModel::fieldValue(int record, const QString& field) const
{
    if (field.isEmpty() || !m_dataset->isActive())
        return {};
    const int fi = m_dataset->fieldIndex(field);
    // An empty or unknown field gives a null value.
    return fi < 0 ? QVariant() : m_dataset->rowValue(record, fi);
}

bool RecordRowsModel::fieldWritable(const GridCell& cell) const
{
    // A cell is writable only when all of these hold: it is not marked read-only, it has an
    // editor, it names a field, and the dataset is open and may be modified. The field must also
    // be a data field that is not itself read-only.
    if (cell.readOnly || cell.editor == CellEditor::None || cell.field.isEmpty() || !m_dataset->isActive()
        || !m_dataset->canModify())
        return false;
    const int fi = m_dataset->fieldIndex(cell.field);
    return fi >= 0 && m_dataset->fieldKind(fi) == kv::db::FieldKind::Data
        && !const_cast<Dataset*>(m_dataset)->field(fi).isReadOnly();
}

QString RecordRowsModel::displayText(const QModelIndex& index) const
{
    const GridCell* c = cell(index);
    if (!c)
        return {};
    // A label cell shows its fixed text, not a dataset value.
    if (!c->label.isEmpty())
        return c->label;
    // displayField, when set, is what is shown; field stays what EditRole reads and setData
    // writes.
    const QString shown = c->displayField.isEmpty() ? c->field : c->displayField;
    const QVariant value = fieldValue(recordOf(index), shown);
    if (value.isNull())
        return {};
    // Memo line breaks become spaces, so the cell shows one line.
    if (c->editor == CellEditor::Memo)
        return kv::ui::memoDisplayText(value).replace(u'\n', u' ');
    const int fi = m_dataset->fieldIndex(shown);
    const ColumnType type = fi >= 0 ? m_dataset->fieldInfo(fi).type : ColumnType::Text;
    // Price formatting comes before the float check, so a price cell keeps its two-decimal form.
    if (c->priceFormat)
        return FormatPrice(value.toDouble(), c->priceDecimals);
    if (isFloatType(type) || value.typeId() == QMetaType::Double)
        return QLocale().toString(value.toDouble(), 'g', 15);
    return kv::shownText(value);
}

QString RecordRowsModel::tableText(const QList<int>& columns) const
{
    QStringList lines;
    for (int r = 0; r < rowCount(); ++r) {
        QStringList cells;
        for (int c : columns)
            cells << displayText(index(r, c));
        lines << cells.join(u'\t');
    }
    // Cells are separated by tabs, and each row ends with CRLF, the last one included. For
    // example, two rows give "a\tb\r\nc\td\r\n"; a grid with no rows gives an empty string.
    return lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QVariant RecordRowsModel::data(const QModelIndex& index, int role) const
{
    const GridCell* c = cell(index);
    if (!c || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index);
    case Qt::EditRole:
        return fieldValue(recordOf(index), c->field);
    case Qt::ToolTipRole:
        if (!c->label.isEmpty())
            return c->label;
        return c->hint.isEmpty() ? (c->displayField.isEmpty() ? c->field : c->displayField) : c->hint;
    case Qt::ForegroundRole:
        // Label cells are drawn in dark blue and italic. Cells with a field that cannot be written
        // are drawn in dark grey.
        if (!c->label.isEmpty())
            return QBrush(QColor(0, 0, 128));
        if (!c->field.isEmpty() && !fieldWritable(*c))
            return QBrush(QColor(Qt::darkGray));
        return {};
    case Qt::FontRole:
        if (!c->label.isEmpty()) {
            QFont f;
            f.setItalic(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

QVariant RecordRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(m_columns.size()))
    {
        const GridColumnDef& def = m_columns[size_t(section)];
        // The header shows the band alone, or the band over the caption on two lines.
        return def.caption.isEmpty() ? def.band : def.band + u'\n' + def.caption;
    }
    return {};
}

QString RecordRowsModel::cellCaption(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const GridColumnDef& def = m_columns[size_t(index.column())];
    if (!def.caption.isEmpty())
        return def.band + u' ' + def.caption;
    // A captionless band can name each sub-row, separated by '/'. With 2 rows per record, the band
    // "X/Y" gives "Y" on row 3. If the number of names differs from rowsPerRecord, the whole band
    // is used.
    const QStringList rows = def.band.split(u'/');
    if (m_rowsPerRecord > 1 && rows.size() == m_rowsPerRecord)
        return rows.at(index.row() % m_rowsPerRecord).trimmed();
    return def.band;
}

Qt::ItemFlags RecordRowsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const GridCell* c = cell(index);
    if (c && fieldWritable(*c))
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordRowsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const GridCell* c = cell(index);
    if (role != Qt::EditRole || !c || !fieldWritable(*c))
        return false;
    // The dataset must stand on the cell's record before it can be edited. If the move fails,
    // nothing is written.
    if (!moveTo(recordOf(index)))
        return false;
    bool changed = false;
    try {
        if (!m_dataset->isEditing() && !m_dataset->edit())
            return false;
        kv::db::Field f = m_dataset->fieldByName(c->field);
        const QVariant old = f.value();
        // The cell caption is passed along to name the cell in any error the conversion raises.
        f.setTypedValue(value, cellCaption(index));
        const QVariant now = f.value();
        // A change means a difference in nullness or in value. Only a real change emits
        // cellCommitted.
        changed = old.isNull() != now.isNull() || old != now;
    } catch (const DbError& e) {
        emit editFailed(kv::db::userMessage(e));
        return false;
    }
    // The written hook runs after every accepted write, even one that left the value as it was.
    if (c->written)
        c->written(value);
    if (changed)
        emit cellCommitted(recordOf(index), c->field);
    return true;
}

// --- Editors ---

RecordCellDelegate::RecordCellDelegate(RecordRowsModel* model, QObject* parent)
    : kv::ui::CellDelegate(parent)
    , m_model(model)
{
}

QWidget* RecordCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const GridCell* c = m_model->cell(index);
    if (!c || c->editor == CellEditor::None)
        return nullptr;
    // The editor opens only once the dataset stands on the cell's record. The editStarting hook
    // runs before the editor is built.
    if (!m_model->moveTo(m_model->recordOf(index)))
        return nullptr;
    if (c->editStarting)
        c->editStarting();
    Dataset* ds = m_model->dataset();
    const int fi = ds->fieldIndex(c->field);
    switch (c->editor) {
    case CellEditor::Memo: {
        auto* memo = new QPlainTextEdit(parent);
        memo->setMinimumHeight(60);
        return memo;
    }
    case CellEditor::List: {
        auto* box = new kv::ui::DropDown(parent);
        box->setEditable(c->listEditable);
        // Typed text is the value; it never becomes an item of the list.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMaxVisibleItems(12);
        if (c->listEditable && !c->inputMask.isEmpty())
            box->lineEdit()->setInputMask(c->inputMask);
        // The items at once: a list of every product is long.
        const PickList items = c->items ? c->items() : PickList();
        box->setModel(new kv::ui::ChoiceListModel(items, true, box));
        // A text limit is set only without an input mask, since a mask already fixes the length.
        if (c->listEditable && c->inputMask.isEmpty())
            kv::ui::setDropDownTextLimit(*box, c->maxLength);
        kv::ui::sizeForLongList(*box, int(items.size()));
        // The list as wide as its texts, however narrow the column (a short list: a long one is not measured).
        if (items.size() <= 500) {
            int widest = 0;
            const QFontMetrics metrics(box->view()->font());
            for (const auto& item : items)
                widest = std::max(widest, metrics.horizontalAdvance(item.first));
            // The margins add the view's frame on both sides, four average characters and the
            // width of a scroll bar.
            const int margins = 2 * box->view()->frameWidth() + 4 * metrics.averageCharWidth()
                + box->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            box->view()->setMinimumWidth(widest + margins);
        }
        // A choice from the list is taken at once.
        auto* self = const_cast<RecordCellDelegate*>(this);
        // Choosing an item writes it and closes the editor at once, with no further key press
        // needed.
        connect(box, &QComboBox::activated, self, [self, box] {
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }
    default: {
        auto* edit = new QLineEdit(parent);
        if (c->editor == CellEditor::Mask26)
            edit->setInputMask(QString(26, u'n') + QStringLiteral("; "));
        else if (!c->inputMask.isEmpty())
            edit->setInputMask(c->inputMask);
        int length = c->maxLength;
        // Without a length of its own, a text field's column length applies.
        if (length <= 0 && fi >= 0 && ds->fieldInfo(fi).type == ColumnType::Text)
            length = ds->fieldInfo(fi).length;
        if (length > 0 && c->editor != CellEditor::Mask26)
            edit->setMaxLength(length);
        return edit;
    }
    }
}

void RecordCellDelegate::fillEditor(QWidget* editor, const QModelIndex& index) const
{
    const GridCell* c = m_model->cell(index);
    if (!c)
        return;
    const QVariant value = index.data(Qt::EditRole);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        memo->setPlainText(kv::ui::memoDisplayText(value));
    } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // Items are compared from index 1 on, by trimmed text. When none matches, index 0 is
        // chosen, and an editable box shows the value as typed text.
        int i = -1;
        if (!value.isNull())
            for (int k = 1; k < box->count() && i < 0; ++k)
                if (kv::db::Value(box->itemData(k)).asString().trimmed() == kv::db::Value(value).asString().trimmed())
                    i = k;
        box->setCurrentIndex(std::max(0, i));
        if (i < 0 && box->isEditable())
            box->setEditText(kv::db::Value(value).asString());
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        if (value.isNull())
            edit->clear();
        else if (value.typeId() == QMetaType::Double)
            edit->setText(QLocale().toString(value.toDouble(), 'g', 15));
        else
            edit->setText(kv::db::Value(value).asString());
    }
}

void RecordCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const GridCell* c = m_model->cell(index);
    if (!c)
        return;
    Dataset* ds = m_model->dataset();
    const int fi = ds->fieldIndex(c->field);
    const ColumnType type = fi >= 0 ? ds->fieldInfo(fi).type : ColumnType::Text;
    // A whole number ending in a decimal separator is a fraction the cell's length cut short ("10,5" in three
    // characters): refused as a fraction, never stored as 10.
    const auto numberFromText = [&](const QString& text) {
        const QString t = text.trimmed();
        const bool whole = type == ColumnType::Integer || type == ColumnType::BigInt;
        // For example, "10," in an integer column is refused instead of being stored as 10.
        if (whole && (t.endsWith(u',') || t.endsWith(u'.')))
            throw DbError(kv::wholeNumberRefusal(t, m_model->cellCaption(index)));
        return kv::db::valueFromText(text, type, m_model->cellCaption(index));
    };
    QVariant value;
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        const QString text = memo->toPlainText();
        value = text.isEmpty() ? QVariant() : QVariant(kv::ui::memoStoredText(text));
    } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // Keys no item answered are refused, not dropped for the item shown.
        if (const QString missed = kv::ui::typedMiss(*box); !missed.isEmpty()) {
            emit m_model->editFailed(kv::ui::notInListText(missed, m_model->cellCaption(index)));
            return;
        }
        value = kv::ui::dropDownCellValue(*box);
        // Text that names no item, typed in a number column: the number as typed, or refused naming the cell.
        if (value.typeId() == QMetaType::QString && isNumericType(type)) {
            try {
                value = numberFromText(value.toString());
            } catch (const DbError& e) {
                emit m_model->editFailed(kv::db::userMessage(e));
                return;
            }
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // Mask26 text is trimmed to drop the spaces the mask pads it with.
        const QString text = c->editor == CellEditor::Mask26 ? edit->text().trimmed() : edit->text();
        if (isNumericType(type)) {
            // A whole-number column refuses a fraction, naming the cell; nothing is rounded or cut.
            try {
                value = numberFromText(text);
            } catch (const DbError& e) {
                emit m_model->editFailed(kv::db::userMessage(e));
                return;
            }
        } else {
            // In a non-number column, an empty edit stores null.
            value = text.isEmpty() ? QVariant() : QVariant(text);
        }
    } else {
        return;
    }
    const QVariant old = index.data(Qt::EditRole);
    // An unchanged value, or null on both sides, writes nothing, so no dataset edit is started.
    if (old == value || (old.isNull() && value.isNull()))
        return;
    model->setData(index, value, Qt::EditRole);
}

} // namespace kv::supplynotes
