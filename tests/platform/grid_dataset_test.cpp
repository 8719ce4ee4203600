/*
 * Checks that a grid over a DatasetModel follows the dataset's record number and moves it in turn,
 * also while sorted and grouped, and that edits and refreshes made through the dataset reach the
 * grid's order, groups and footer. SetUp fills a NOTES table in an embedded database, opens a
 * Dataset on it ordered by ID, and hands it to a grid with the notes columns, wrapped in a
 * DatasetModel.
 */
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "tests/platform/grid_fixture.h"
#include "tests/support/fbtest.h"

using namespace kv::db;
using namespace kv::ui;
using kv::test::shownRows;

namespace {

class GridDatasetTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        // When the script cannot be run, SetUp returns before the dataset, model and grid are set
        // up.
        if (!setUpWithScript(QStringLiteral(
            "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), AUCTION SMALLINT, CARTS INTEGER);"
            "COMMIT;"
            "INSERT INTO NOTES VALUES (1, 'Rozen', 1, 3);"
            "INSERT INTO NOTES VALUES (2, 'Tulpen', 3, 2);"
            "INSERT INTO NOTES VALUES (3, 'Lelies', 1, 5);"
            "INSERT INTO NOTES VALUES (4, 'Asters', 4, NULL);"
            "COMMIT;")))
            return;
        ds = std::make_unique<Dataset>(*conn);
        ds->setTableName(QStringLiteral("NOTES"));
        ds->setOrderBy(QStringLiteral("ID"));
        model = std::make_unique<DatasetModel>(ds.get());
        ds->open();
        grid.setColumns(kv::test::notesColumns());
        grid.setSourceModel(model.get());
    }

    std::unique_ptr<Dataset> ds;
    std::unique_ptr<DatasetModel> model;
    DataGrid grid;
};

TEST_F(GridDatasetTest, FollowsTheDatasetCurrentRowBothWaysWhileSortedAndGrouped)
{
    grid.sortBy(QStringLiteral("NAME"), Qt::AscendingOrder);
    EXPECT_EQ(shownRows(grid), (QStringList{QStringLiteral("Asters"), QStringLiteral("Lelies"), QStringLiteral("Rozen"),
                                            QStringLiteral("Tulpen")}));
    EXPECT_EQ(grid.footerValue(QStringLiteral("CARTS")).toLongLong(), 10);

    // The record number counts from 1 and the source row from 0, so record 2 is source row 1;
    // Tulpen sorts last of the four names, so it is view row 3.
    ds->setRecNo(2); // Tulpen
    EXPECT_EQ(grid.currentSourceRow(), 1);
    EXPECT_EQ(grid.view()->currentIndex().row(), 3);

    grid.setCurrentSourceRow(2); // Lelies
    EXPECT_EQ(ds->recNo(), 3);
    grid.view()->setCurrentIndex(grid.gridModel()->index(0, 0)); // Asters, first in view
    EXPECT_EQ(ds->recNo(), 4);

    // The dataset moves into a collapsed group: the group opens.
    grid.groupBy(QStringLiteral("AUCTION"));
    grid.collapseAll();
    ds->setRecNo(1);
    EXPECT_EQ(grid.currentSourceRow(), 0);

    // A change written through the dataset is sorted and counted again; the current row stays.
    ASSERT_TRUE(ds->edit());
    ds->fieldByName(QStringLiteral("CARTS")).setValue(30);
    ASSERT_TRUE(ds->post());
    // The CARTS sum is Rozen's new 30 plus Tulpen's 2 and Lelies' 5; the NULL of Asters is left
    // out, giving 37.
    EXPECT_EQ(grid.footerValue(QStringLiteral("CARTS")).toLongLong(), 37);
    EXPECT_EQ(grid.currentSourceRow(), 0);

    ds->refresh();
    // Three AUCTION groups (1, 3 and 4) plus the two notes of auction 1, Rozen and Lelies, in the
    // group that holds the current row.
    EXPECT_EQ(shownRows(grid).size(), 3 + 2); // groups stay as they were: only the current one open
    EXPECT_EQ(grid.currentSourceRow(), ds->recNo() - 1);
}

} // namespace
