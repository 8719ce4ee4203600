#include "platform/ui/choicelistmodel.h"

#include <algorithm>

namespace kv::ui {

ChoiceListModel::ChoiceListModel(Items items, bool leadingEmpty, QObject* parent)
    : QAbstractListModel(parent)
    , m_items(std::move(items))
    , m_first(leadingEmpty ? 1 : 0)
{
}

int ChoiceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size()) + m_first;
}

QVariant ChoiceListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row() - m_first;
    const bool text = role == Qt::DisplayRole || role == Qt::EditRole;
    if (row < 0 || row >= m_items.size())
        return text ? QVariant(QString()) : QVariant();
    if (text)
        return m_items[row].first;
    if (role == Qt::UserRole)
        return m_items[row].second;
    return {};
}

void sizeForLongList(QComboBox& box, int items)
{
    if (items <= kLongList || box.sizeAdjustPolicy() == QComboBox::AdjustToMinimumContentsLengthWithIcon)
        return;
    constexpr int kShownCharacters = 24;
    box.setMinimumContentsLength(std::max(box.minimumContentsLength(), kShownCharacters));
    box.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

} // namespace kv::ui
