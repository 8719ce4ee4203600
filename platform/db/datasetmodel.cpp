/*
 * Presents a Dataset as a flat Qt table: each column maps to a visible field index kept in
 * m_fields, and each row to a record. The dataset's record numbers are one-based, while rows here
 * are zero-based. The constructor relays the dataset's reset and row signals into Qt's begin/end
 * notifications, so attached views always see paired calls. Edits go through setData or beginEdit:
 * both move the dataset to the row, put it in edit state, and count each refusal in
 * m_refusedEdits. Database errors also emit editFailed with a user message. setCurrentRow moves
 * the dataset when a view's row changes, but not while a row is being inserted or removed.
 */
#include "platform/db/datasetmodel.h"

#include "platform/db/dataset.h"

namespace kv::db {

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent)
    : QAbstractTableModel(parent)
    , m_dataset(dataset)
{
    // Columns are read before any connection is made, so columnCount is right for views attached
    // before the first reset.
    readColumns();
    connect(dataset, &Dataset::aboutToReset, this, [this] {
        // A reset that keeps the rows only changes values and begins no model reset; m_resetting
        // keeps a repeated aboutToReset from calling beginResetModel twice.
        if (!m_resetting && !m_dataset->resetKeepsRows()) {
            m_resetting = true;
            beginResetModel();
        }
    });
    connect(dataset, &Dataset::resetDone, this, [this] {
        // The same rows with new values: the views keep their place.
        if (!m_resetting && m_dataset->resetKeepsRows()) {
            // An empty model has no valid corner indexes, so nothing is emitted then.
            if (rowCount() > 0 && columnCount() > 0)
                emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            return;
        }
        // A resetDone with no model reset begun (for instance, rows kept at aboutToReset but not
        // now) begins one here, so endResetModel is always paired.
        if (!m_resetting)
            beginResetModel();
        // The field set may differ after the reset, so columns are reread between begin and end.
        readColumns();
        m_resetting = false;
        endResetModel();
    });
    connect(dataset, &Dataset::rowAboutToBeInserted, this, [this](int row) {
        // While the flag is set, setCurrentRow ignores views that move their selection in reaction
        // to the new row.
        m_changingRows = true;
        beginInsertRows({}, row, row);
    });
    connect(dataset, &Dataset::rowInserted, this, [this](int) {
        endInsertRows();
        m_changingRows = false;
    });
    connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) {
        m_changingRows = true;
        beginRemoveRows({}, row, row);
    });
    connect(dataset, &Dataset::rowRemoved, this, [this](int) {
        endRemoveRows();
        m_changingRows = false;
    });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        // A changed row outside the current count, or a model with no columns, emits nothing.
        if (row >= 0 && row < rowCount() && !m_fields.empty())
            emit dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
    });
    connect(dataset, &Dataset::currentRowChanged, this, &DatasetModel::currentRowChanged);
}

DatasetModel::~DatasetModel() = default;

void DatasetModel::readColumns()
{
    // Only visible fields become columns; for example, fields 0 to 3 with field 1 hidden give
    // m_fields {0, 2, 3}, so column 1 shows field 2.
    m_fields.clear();
    for (int i = 0; i < m_dataset->fieldCount(); ++i)
        if (m_dataset->isFieldVisible(i))
            m_fields.push_back(i);
}

int DatasetModel::fieldIndexOfColumn(int column) const
{
    // Any column outside m_fields gives -1, which every caller treats as no field.
    return column >= 0 && column < int(m_fields.size()) ? m_fields[size_t(column)] : -1;
}

int DatasetModel::columnOfField(const QString& fieldName) const
{
    const int field = m_dataset->fieldIndex(fieldName);
    // A linear search over shown columns; a hidden or unknown field gives -1.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == field)
            return int(i);
    return -1;
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // An inactive dataset shows no rows but keeps its columns.
    return parent.isValid() || !m_dataset->isActive() ? 0 : m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int field = fieldIndexOfColumn(index.column());
    // Guards against a column list read before the dataset's fields shrank.
    if (field < 0 || field >= m_dataset->fieldCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QVariant value = m_dataset->rowValue(index.row(), field);
        // A binary column shows its text as the data layer reads text.
        return value.typeId() == QMetaType::QByteArray ? QVariant(Value(value).asString()) : value;
    }
    case MaxLengthRole: {
        // Gives 0 for an inactive dataset or a non-text column, the "unlimited or not text" value
        // of the role.
        if (field >= m_dataset->fieldCount() || !m_dataset->isActive())
            return 0;
        const ColumnInfo& info = m_dataset->fieldInfo(field);
        return info.type == ColumnType::Text ? info.length : 0;
    }
    case FieldTypeRole:
        // Without an active dataset there is no field info, so the type reads as Other.
        return m_dataset->isActive() ? int(m_dataset->fieldInfo(field).type) : int(ColumnType::Other);
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const int field = fieldIndexOfColumn(section);
        return field < 0 ? QVariant() : QVariant(m_dataset->displayLabel(field));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool DatasetModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    const int field = fieldIndexOfColumn(section);
    // Only the horizontal header of a shown column takes a new label, and only for the edit or
    // display role.
    if (orientation != Qt::Horizontal || field < 0 || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    // The label is stored in the dataset by field name; only this one section is announced as
    // changed.
    m_dataset->setDisplayLabel(m_dataset->fieldName(field), value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int field = fieldIndexOfColumn(index.column());
    // A cell is editable only when the dataset allows changes and its field is not read-only.
    if (index.isValid() && field >= 0 && m_dataset->canModify() && !m_dataset->field(field).isReadOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const int field = fieldIndexOfColumn(index.column());
    if (field < 0)
        return false;
    try {
        // Record numbers are one-based: row 4 is record 5. If the move does not land there, the
        // edit is counted as refused.
        if (m_dataset->recNo() != index.row() + 1) {
            m_dataset->setRecNo(index.row() + 1);
            if (m_dataset->recNo() != index.row() + 1) {
                ++m_refusedEdits;
                return false;
            }
        }
        QVariant typed = value;
        // Only text is converted to the field's type; the caption lets conversion messages name
        // the column as the view shows it.
        if (value.typeId() == QMetaType::QString)
            typed = valueFromText(value.toString(), m_dataset->fieldInfo(field).type, fieldCaption(field));
        // Edit state is entered only when not already editing; a refused edit() counts as a
        // refused edit.
        if (!m_dataset->isEditing() && !m_dataset->edit()) {
            ++m_refusedEdits;
            return false;
        }
        m_dataset->field(field).setTypedValue(typed, fieldCaption(field));
    } catch (const DbError& e) {
        ++m_refusedEdits;
        emit editFailed(userMessage(e), e.isLockConflict(), e.lockHolders());
        return false;
    } catch (const AbortError&) {
        ++m_refusedEdits;
        return false;
    }
    return true;
}

void DatasetModel::setFieldCaption(const QString& fieldName, const QString& caption)
{
    // Keys are upper-case, so captions are found whatever the case of the field name.
    m_captions.insert(fieldName.toUpper(), caption);
}

QString DatasetModel::fieldCaption(int field) const
{
    const QString caption = m_captions.value(m_dataset->fieldName(field).toUpper());
    // An empty or missing caption falls back to the dataset's display label.
    return caption.isEmpty() ? m_dataset->displayLabel(field) : caption;
}

void DatasetModel::refuseEdit(const QString& message)
{
    // Counted like a refused setData, so a view comparing refusedEdits around an editor also sees
    // this refusal.
    ++m_refusedEdits;
    emit editFailed(message, false, {});
}

bool DatasetModel::beginEdit(int row)
{
    // Accepts only rows 0 to rowCount minus 1 of an active dataset.
    if (!m_dataset->isActive() || row < 0 || row >= rowCount())
        return false;
    try {
        if (m_dataset->recNo() != row + 1)
            m_dataset->setRecNo(row + 1);
        // True only when the move landed and the dataset is or can be put in edit state.
        if (m_dataset->recNo() == row + 1 && (m_dataset->isEditing() || m_dataset->edit()))
            return true;
    } catch (const DbError& e) {
        ++m_refusedEdits;
        emit editFailed(userMessage(e), e.isLockConflict(), e.lockHolders());
        return false;
    } catch (const AbortError&) {
    }
    // Reached after a failed move or edit, or after an AbortError; counted as refused, without a
    // message.
    ++m_refusedEdits;
    return false;
}

int DatasetModel::currentRow() const
{
    // Record 1 is row 0; an inactive dataset has no current row, -1.
    return m_dataset->isActive() ? m_dataset->recNo() - 1 : -1;
}

void DatasetModel::setCurrentRow(int row)
{
    // Nothing happens for a negative row, the row already current, or while a row is being
    // inserted or removed.
    if (!m_dataset->isActive() || row < 0 || row == currentRow() || m_changingRows)
        return;
    try {
        m_dataset->setRecNo(row + 1);
    } catch (const DbError& e) {
        // The pending edit could not be posted: the dataset stays where it is.
        emit editFailed(userMessage(e), e.isLockConflict(), e.lockHolders());
        // The dataset did not move, so its real current row is announced again for views that
        // already moved their selection.
        emit currentRowChanged(currentRow());
    }
}

} // namespace kv::db
