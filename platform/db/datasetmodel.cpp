#include "platform/db/datasetmodel.h"

#include "platform/db/dataset.h"

namespace kv::db {

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent)
    : QAbstractTableModel(parent)
    , m_dataset(dataset)
{
    readColumns();
    connect(dataset, &Dataset::aboutToReset, this, [this] {
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
    });
    connect(dataset, &Dataset::resetDone, this, [this] {
        if (!m_resetting)
            beginResetModel();
        readColumns();
        m_resetting = false;
        endResetModel();
    });
    connect(dataset, &Dataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(dataset, &Dataset::rowInserted, this, [this](int) { endInsertRows(); });
    connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataset, &Dataset::rowRemoved, this, [this](int) { endRemoveRows(); });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && !m_fields.empty())
            emit dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
    });
    connect(dataset, &Dataset::currentRowChanged, this, &DatasetModel::currentRowChanged);
}

DatasetModel::~DatasetModel() = default;

void DatasetModel::readColumns()
{
    m_fields.clear();
    for (int i = 0; i < m_dataset->fieldCount(); ++i)
        if (m_dataset->isFieldVisible(i))
            m_fields.push_back(i);
}

int DatasetModel::fieldIndexOfColumn(int column) const
{
    return column >= 0 && column < int(m_fields.size()) ? m_fields[size_t(column)] : -1;
}

int DatasetModel::columnOfField(const QString& fieldName) const
{
    const int field = m_dataset->fieldIndex(fieldName);
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == field)
            return int(i);
    return -1;
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_dataset->isActive() ? 0 : m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int field = fieldIndexOfColumn(index.column());
    if (field < 0 || field >= m_dataset->fieldCount())
        return {};
    return m_dataset->rowValue(index.row(), field);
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
    if (orientation != Qt::Horizontal || field < 0 || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_dataset->setDisplayLabel(m_dataset->fieldName(field), value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int field = fieldIndexOfColumn(index.column());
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
        if (m_dataset->recNo() != index.row() + 1) {
            m_dataset->setRecNo(index.row() + 1);
            if (m_dataset->recNo() != index.row() + 1)
                return false;
        }
        if (!m_dataset->isEditing() && !m_dataset->edit())
            return false;
        m_dataset->field(field).setValue(value);
    } catch (const DbError& e) {
        emit editFailed(e.message(), e.isLockConflict(), e.lockHolders());
        return false;
    }
    return true;
}

int DatasetModel::currentRow() const
{
    return m_dataset->isActive() ? m_dataset->recNo() - 1 : -1;
}

void DatasetModel::setCurrentRow(int row)
{
    if (!m_dataset->isActive() || row < 0 || row == currentRow())
        return;
    try {
        m_dataset->setRecNo(row + 1);
    } catch (const DbError& e) {
        // The pending edit could not be posted: the dataset stays where it is.
        emit editFailed(e.message(), e.isLockConflict(), e.lockHolders());
        emit currentRowChanged(currentRow());
    }
}

} // namespace kv::db
