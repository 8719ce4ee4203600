#pragma once

#include <QAbstractListModel>
#include <QComboBox>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace kv::ui {

// The items of a drop-down as texts with their values (Qt::UserRole, QComboBox::itemData), after an empty item
// when asked: a list of many thousand items (every product) is given to a QComboBox at once with setModel, not
// item by item.
class ChoiceListModel : public QAbstractListModel
{
public:
    using Items = QList<std::pair<QString, QVariant>>;

    ChoiceListModel(Items items, bool leadingEmpty, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Items m_items;
    int m_first;
};

// A drop-down of many thousand items is sized by a number of characters, not by measuring every item's text
// (QComboBox measures them all to size itself when it first shows). Nothing changes for a short list.
constexpr int kLongList = 1000;
void sizeForLongList(QComboBox& box, int items);

} // namespace kv::ui
