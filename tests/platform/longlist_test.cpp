// A drop-down of many thousand items (every buyer, every product) opens reading and measuring only the rows its
// list shows: a list below the box, as many rows high as it shows, each row of one height.
#include "platform/ui/choicelistmodel.h"
#include "platform/ui/lookupcombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QStringListModel>

#include <gtest/gtest.h>

namespace {

constexpr int kItems = 20000;

// A list whose texts read are counted.
class CountingList : public QStringListModel
{
public:
    using QStringListModel::QStringListModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            ++reads;
        return QStringListModel::data(index, role);
    }
    mutable int reads = 0;
};

QStringList items(int count)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("Bloemenhandel de Vries en Zonen %1").arg(i);
    return out;
}

TEST(LongDropDown, OpensReadingOnlyTheRowsItShowsEveryTime)
{
    QWidget window;
    window.resize(600, 400);
    QComboBox box(&window);
    box.move(10, 10);
    box.setMaxVisibleItems(12);
    CountingList list(items(kItems));
    box.setModel(&list);
    kv::ui::sizeForLongList(box, kItems);
    window.show();
    QApplication::processEvents();
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        list.reads = 0;
        box.showPopup();
        QApplication::processEvents();
        ASSERT_TRUE(box.view()->isVisible());
        EXPECT_LT(list.reads, 500) << "the opening read every item";
        // The list drops below the box, as many rows high as the box shows.
        const QRect popup = box.view()->window()->geometry();
        EXPECT_GE(popup.top(), box.mapToGlobal(QPoint(0, box.height())).y() - 1);
        EXPECT_LE(popup.height(), 14 * box.view()->visualRect(list.index(0, 0)).height() + 20);
        box.hidePopup();
        QApplication::processEvents();
    }
    // Chosen in the list, as in any drop-down.
    box.setCurrentIndex(kItems - 1);
    EXPECT_EQ(box.currentText(), QStringLiteral("Bloemenhandel de Vries en Zonen %1").arg(kItems - 1));
}

TEST(LongDropDown, AShortListStaysAsItWas)
{
    QComboBox box;
    CountingList list(items(10));
    box.setModel(&list);
    QStyle* style = box.style();
    kv::ui::sizeForLongList(box, 10);
    EXPECT_EQ(box.style(), style);
    EXPECT_EQ(box.sizeAdjustPolicy(), QComboBox::AdjustToContentsOnFirstShow);
}

// The lookup drop-down of every buyer opens the same way: its table of several columns shows the rows it has
// room for.
TEST(LongDropDown, LookupListOfManyRowsDropsBelowTheBox)
{
    QWidget window;
    window.resize(600, 400);
    kv::ui::LookupCombo box({QStringLiteral("Naam"), QStringLiteral("FHnr"), QStringLiteral("EAN")}, 2, &window);
    box.move(10, 10);
    QList<QStringList> rows;
    for (int i = 0; i < kItems; ++i)
        rows << QStringList{QStringLiteral("Koper %1").arg(i), QString::number(i), QString::number(8700000000000LL + i)};
    box.setRows(rows);
    window.show();
    QApplication::processEvents();
    box.showPopup();
    QApplication::processEvents();
    ASSERT_TRUE(box.view()->isVisible());
    const QRect popup = box.view()->window()->geometry();
    EXPECT_GE(popup.top(), box.mapToGlobal(QPoint(0, box.height())).y() - 1);
    // The rows the box shows and the list's header.
    EXPECT_LE(popup.height(), (box.maxVisibleItems() + 2) * box.view()->visualRect(box.model()->index(0, 0)).height());
    box.hidePopup();
}

} // namespace
