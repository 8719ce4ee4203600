/*
 * Checks that a grid's layout comes back on load, from a file or from a device, also into a second
 * grid built alike. The layout covers column order, visibility and widths, sort keys, grouping and
 * summaries. It also checks that resetLayout restores the columns as built, that loading skips
 * entries that no longer match, and that inputs which fail leave the grid untouched. change() and
 * expectChanged() are a pair; expectDefaults() holds the built layout of the five notes.
 */
#include "platform/ui/grid/gridlayout.h"
#include "tests/platform/grid_fixture.h"

#include <QBuffer>
#include <QTemporaryDir>

using namespace kv::ui;
using kv::test::shownRows;

namespace {

class GridLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source = kv::test::makeNotesModel();
        grid.setColumns(kv::test::notesColumns());
        grid.setSourceModel(source.get());
    }

    // Moves, hides, resizes, sorts, groups and changes a summary.
    void change()
    {
        grid.moveColumn(QStringLiteral("CARTS"), 0);
        grid.setColumnVisible(QStringLiteral("AUCTION"), false);
        grid.setColumnWidth(QStringLiteral("NAME"), 222);
        grid.sortBy(QStringLiteral("NAME"), Qt::DescendingOrder);
        // The third argument adds CARTS as a second key after NAME instead of replacing NAME.
        grid.sortBy(QStringLiteral("CARTS"), Qt::AscendingOrder, true);
        grid.groupBy(QStringLiteral("AUCTION"));
        // The Max of the cart counts 3, 2, 5, null and 4 is 5, as expectChanged checks.
        grid.setSummary(QStringLiteral("CARTS"), SummaryKind::Max);
    }

    void expectChanged()
    {
        EXPECT_EQ(grid.visibleFields(), (QStringList{QStringLiteral("CARTS"), QStringLiteral("NAME")}));
        EXPECT_FALSE(grid.isColumnVisible(QStringLiteral("AUCTION")));
        EXPECT_EQ(grid.columnWidth(QStringLiteral("NAME")), 222);
        const auto keys = grid.sortKeys();
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0], (GridSortKey{grid.columnOfField(QStringLiteral("NAME")), Qt::DescendingOrder}));
        EXPECT_EQ(keys[1], (GridSortKey{grid.columnOfField(QStringLiteral("CARTS")), Qt::AscendingOrder}));
        EXPECT_EQ(grid.groupFields(), QStringList{QStringLiteral("AUCTION")});
        EXPECT_EQ(grid.footerValue(QStringLiteral("CARTS")).toInt(), 5);
    }

    void expectDefaults()
    {
        EXPECT_EQ(grid.visibleFields(),
                  (QStringList{QStringLiteral("NAME"), QStringLiteral("AUCTION"), QStringLiteral("CARTS")}));
        EXPECT_EQ(grid.columnWidth(QStringLiteral("NAME")), 120);
        EXPECT_TRUE(grid.sortKeys().empty());
        EXPECT_TRUE(grid.groupFields().isEmpty());
        // This is the default Sum of CARTS: 3 + 2 + 5 + 4, with the null left out.
        EXPECT_EQ(grid.footerValue(QStringLiteral("CARTS")).toInt(), 14);
        EXPECT_EQ(shownRows(grid).size(), 5);
    }

    std::unique_ptr<QStandardItemModel> source;
    DataGrid grid;
};

TEST_F(GridLayoutTest, SavedLayoutComesBackAndResetGivesTheBuiltOne)
{
    change();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.ini"));
    ASSERT_TRUE(grid.saveLayout(file));

    grid.resetLayout();
    // After the reset the file must supply every change, so expectChanged below tests the load
    // alone.
    expectDefaults();
    ASSERT_TRUE(grid.loadLayout(file));
    expectChanged();

    // A second grid built the same way takes the layout too.
    DataGrid other;
    other.setColumns(kv::test::notesColumns());
    other.setSourceModel(source.get());
    ASSERT_TRUE(other.loadLayout(file));
    EXPECT_EQ(other.visibleFields(), grid.visibleFields());
    EXPECT_EQ(shownRows(other), shownRows(grid));

    grid.resetLayout();
    expectDefaults();
}

TEST_F(GridLayoutTest, UnknownColumnsAreIgnoredAndNewColumnsGetTheirDefaults)
{
    // Written before AUCTION existed and after OLDCOL was dropped.
    QByteArray text = "[DataGrid]\nVersion=1\n\n[Columns]\n"
                      "Column=OLDCOL;1;90\nColumn=CARTS;1;77\nColumn=NAME;0;150\n\n"
                      "[Sort]\nKey=OLDCOL;desc\nKey=CARTS;desc\n\n[Group]\nColumn=OLDCOL\n\n"
                      "[Summary]\nOLDCOL=sum\nCARTS=avg\n";
    QBuffer buffer(&text);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(grid.loadLayout(buffer));
    // OLDCOL is dropped and NAME is hidden, so CARTS is the only column from the file that shows.
    // AUCTION, absent from the file, follows it, visible and at its built width of 60.
    EXPECT_EQ(grid.visibleFields(), (QStringList{QStringLiteral("CARTS"), QStringLiteral("AUCTION")}));
    EXPECT_EQ(grid.columnWidth(QStringLiteral("CARTS")), 77);
    EXPECT_EQ(grid.columnWidth(QStringLiteral("AUCTION")), 60);
    EXPECT_FALSE(grid.isColumnVisible(QStringLiteral("NAME")));
    ASSERT_EQ(grid.sortKeys().size(), 1u);
    // The OLDCOL key is skipped, leaving CARTS descending as the only key; the OLDCOL group is
    // skipped too.
    EXPECT_EQ(grid.sortKeys()[0].order, Qt::DescendingOrder);
    EXPECT_TRUE(grid.groupFields().isEmpty());
    // The average over the four non-null counts is 14 / 4 = 3.5.
    EXPECT_DOUBLE_EQ(grid.footerValue(QStringLiteral("CARTS")).toDouble(), 3.5);
    EXPECT_EQ(grid.footerText(QStringLiteral("NAME")), QStringLiteral("5 aanvoerbrieven")); // not in the file: default
}

TEST_F(GridLayoutTest, UnreadableLayoutsLeaveTheGridAsItIs)
{
    change();
    const QByteArray cases[] = {
        "",
        "not a layout at all\n",
        "[Columns]\nColumn=NAME;1;10\n", // no header
    };
    for (QByteArray text : cases) {
        QBuffer buffer(&text);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // Each of these fails to load, and the layout set by change() must still be whole
        // afterwards.
        EXPECT_FALSE(grid.loadLayout(buffer)) << text.constData();
        expectChanged();
    }
    QTemporaryDir dir;
    EXPECT_FALSE(grid.loadLayout(dir.filePath(QStringLiteral("missing.ini"))));
    // Saving into a folder that does not exist reports failure, and the layout stays as it was.
    EXPECT_FALSE(grid.saveLayout(dir.filePath(QStringLiteral("no/such/folder/x.ini"))));
    expectChanged();
}

} // namespace
