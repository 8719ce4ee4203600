#include "platform/ui/choicelistmodel.h"

#include <QApplication>
#include <QListView>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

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

namespace {

// The style of a drop-down of many items: its list drops below the box, as many rows high as the box shows
// (maxVisibleItems), instead of standing over the box as high as the screen, as wide as the widest of all items:
// that popup takes the height of every row and measures the text of every item at each opening. Looks as the
// program's style does (the same kind of style below it, whose hints it asks).
class LongListStyle : public QProxyStyle
{
public:
    LongListStyle()
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QApplication::style()->styleHint(hint, option, widget, returnData);
    }
};

QStyle* longListStyle()
{
    static QPointer<LongListStyle> style;
    if (!style) {
        style = new LongListStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void sizeForLongList(QComboBox& box, int items)
{
    if (items <= kLongList || box.sizeAdjustPolicy() == QComboBox::AdjustToMinimumContentsLengthWithIcon)
        return;
    constexpr int kShownCharacters = 24;
    box.setMinimumContentsLength(std::max(box.minimumContentsLength(), kShownCharacters));
    box.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The list lays out only the rows it shows, each of one height.
    if (auto* list = qobject_cast<QListView*>(box.view()))
        list->setUniformItemSizes(true);
    box.setStyle(longListStyle());
}

} // namespace kv::ui
