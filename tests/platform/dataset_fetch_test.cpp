// A large result is read in part when the dataset opens; every row past the first ones is still reachable, sorted
// and counted by the grid, found, filtered, and read before the transaction holding the cursor ends.
#include "platform/db/cancellable.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/statement.h"
#include "tests/platform/grid_fixture.h"
#include "platform/progress.h"
#include "tests/support/fbtest.h"

#include <QSignalSpy>

using namespace kv::db;
using namespace kv::ui;

namespace {

constexpr int kRows = 3000; // far more than a dataset reads when it opens

class DatasetFetchTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setUpWithScript(QStringLiteral(
            "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), AUCTION SMALLINT, CARTS INTEGER);"
            "COMMIT;")));
        Statement st(*conn, QStringLiteral("INSERT INTO NOTES VALUES (:ID, :NAME, :AUCTION, :CARTS)"));
        for (int i = 1; i <= kRows; ++i) {
            st.bind(QStringLiteral("ID"), i);
            st.bind(QStringLiteral("NAME"), QStringLiteral("Note %1").arg(i, 5, 10, QLatin1Char('0')));
            st.bind(QStringLiteral("AUCTION"), i % 4);
            st.bind(QStringLiteral("CARTS"), i % 7);
            st.execute();
        }
        conn->commit();
        ds = std::make_unique<Dataset>(*conn);
        ds->setTableName(QStringLiteral("NOTES"));
        ds->setOrderBy(QStringLiteral("ID"));
    }

    int idAt(int row) const { return ds->rowValue(row, ds->fieldIndex(QStringLiteral("ID"))).toInt(); }
    qint64 committedSum(const QString& where = {})
    {
        return conn->scalar(QStringLiteral("SELECT SUM(CARTS) FROM NOTES") + where).toLongLong();
    }

    std::unique_ptr<Dataset> ds;
};

TEST_F(DatasetFetchTest, RowsPastTheFirstOnesAreReachableEveryWay)
{
    ds->open();
    EXPECT_EQ(idAt(kRows - 1), kRows); // by position
    EXPECT_EQ(ds->recordCount(), kRows);

    ds->close();
    ds->open();
    ds->last();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), kRows);

    ds->close();
    ds->open();
    ASSERT_TRUE(ds->locate({QStringLiteral("NAME")}, {QStringLiteral("Note 02999")}));
    EXPECT_EQ(ds->recNo(), 2999);

    ds->close();
    ds->open();
    int seen = 0;
    for (ds->first(); !ds->eof(); ds->next())
        ++seen;
    EXPECT_EQ(seen, kRows);

    // A client filter that hides every row read at first still finds the later ones.
    ds->close();
    ds->setClientFilter([](const Record& r) { return r.value(QStringLiteral("ID")).asInt() > kRows - 10; });
    ds->open();
    EXPECT_FALSE(ds->isEmpty());
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), kRows - 9);
    EXPECT_EQ(ds->recordCount(), 10);
}

TEST_F(DatasetFetchTest, TheGridSortsGroupsAndSumsEveryRow)
{
    DatasetModel model(ds.get());
    ds->open();
    DataGrid grid;
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(&model);

    EXPECT_EQ(grid.footerValue(QStringLiteral("NAME")).toLongLong(), kRows);
    EXPECT_EQ(grid.footerValue(QStringLiteral("CARTS")).toLongLong(), committedSum());
    grid.sortBy(QStringLiteral("NAME"), Qt::DescendingOrder);
    EXPECT_EQ(grid.gridModel()->index(0, 0).data().toString(), QStringLiteral("Note 03000"));

    grid.groupBy(QStringLiteral("AUCTION"));
    const GridModel& gm = *grid.gridModel();
    qint64 counted = 0;
    for (int r = 0; r < gm.rowCount(); ++r)
        if (gm.isGroupRow(r))
            counted += gm.groupCount(r);
    EXPECT_EQ(counted, kRows);
}

TEST_F(DatasetFetchTest, TheRestIsReadBeforeTheTransactionEnds)
{
    // A hard commit, a rollback and closing the connection each end the cursor's transaction.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        if (!conn->isOpen())
            conn->open(params());
        ds->open();
        if (how == 0)
            conn->commit();
        else if (how == 1)
            conn->rollback();
        else
            conn->close();
        EXPECT_EQ(ds->recordCount(), kRows);
        EXPECT_EQ(idAt(kRows - 1), kRows);
        ds->close();
    }

    // Another dataset's post ends its work with a retaining commit; this one's rows stay complete.
    conn->open(params());
    Dataset other(*conn);
    other.setTableName(QStringLiteral("NOTES"));
    other.open();
    ds->open();
    ASSERT_TRUE(other.edit());
    other.fieldByName(QStringLiteral("CARTS")).setValue(100);
    ASSERT_TRUE(other.post());
    conn->commit();
    EXPECT_EQ(ds->recordCount(), kRows);
}

// Opened and read whole on a worker, with its views quiet meanwhile: they hear of every row once, afterwards.
TEST_F(DatasetFetchTest, EveryRowIsReadOnAWorkerAndTheViewsHearOnce)
{
    DatasetModel model(ds.get());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    ds->disableControls();
    kv::HeadlessProgress progress;
    runCancellable({conn.get()}, &progress, [this](WorkControl&) {
        ds->open();
        ds->fetchAll();
    });
    EXPECT_EQ(resets.count(), 0);
    ds->enableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(idAt(kRows - 1), kRows);
}

TEST_F(DatasetFetchTest, ARetainingEndKeepsTheCursorForTheRest)
{
    ds->open();
    conn->execute(QStringLiteral("UPDATE NOTES SET CARTS = 99 WHERE ID = 1"));
    conn->commitRetaining();
    conn->rollbackRetaining();
    EXPECT_EQ(ds->recordCount(), kRows);
    EXPECT_EQ(idAt(kRows - 1), kRows);
    EXPECT_EQ(ds->rowValue(kRows / 2, ds->fieldIndex(QStringLiteral("NAME"))).toString(),
              QStringLiteral("Note %1").arg(kRows / 2 + 1, 5, 10, QLatin1Char('0')));
}

TEST_F(DatasetFetchTest, RefreshStaysOnARowPastTheFirstOnes)
{
    ds->open();
    ds->setRecNo(2500);
    ds->refresh();
    EXPECT_EQ(ds->recNo(), 2500);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), 2500);
    EXPECT_EQ(ds->recordCount(), kRows);
}

// Rows asked for that did not change are not shown anew (the views keep what they show, sorted or not); a row
// whose values changed is shown again in its place; only a row gone or new resets the views.
TEST_F(DatasetFetchTest, RefreshRowsShowsAnewOnlyWhatChanged)
{
    DatasetModel model(ds.get());
    ds->open();
    ds->fetchAll();
    ds->setRecNo(2500);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy content(ds.get(), &Dataset::contentChanged);

    ds->refreshRows({10, 2500, 10});
    EXPECT_EQ(resets.count() + changes.count() + content.count(), 0);

    conn->execute(QStringLiteral("UPDATE NOTES SET NAME = 'Renamed' WHERE ID = 10"));
    ds->refreshRows({10, 2500});
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().at(0).value<QModelIndex>().row(), 9);
    EXPECT_EQ(model.index(9, ds->fieldIndex(QStringLiteral("NAME"))).data().toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(content.count(), 1);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), 2500);

    conn->execute(QStringLiteral("DELETE FROM NOTES WHERE ID = 11"));
    ds->refreshRows({11});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(ds->recordCount(), kRows - 1);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), 2500);
}

// Only the rows asked for are read again: another user's change to them shows, one of theirs that is gone goes,
// a new one comes last, one that the client filter now hides is hidden; other rows keep what was read; the
// current row stays.
TEST_F(DatasetFetchTest, RefreshRowsReadsOnlyTheRowsAskedFor)
{
    ds->setClientFilter([](const Record& r) { return r.value(QStringLiteral("CARTS")).asInt() != 99; });
    ds->open();
    ds->setRecNo(2500);
    const int name = ds->fieldIndex(QStringLiteral("NAME"));
    auto nameOf = [&](int id) -> QString {
        for (int r = 0; r < ds->recordCount(); ++r)
            if (idAt(r) == id)
                return ds->rowValue(r, name).toString();
        return QStringLiteral("(none)");
    };
    {
        auto other = connect();
        for (const char* sql : {"UPDATE NOTES SET NAME = 'Renamed' WHERE ID IN (10, 11)", "DELETE FROM NOTES WHERE ID = 20",
                                "UPDATE NOTES SET CARTS = 99 WHERE ID = 30", "INSERT INTO NOTES VALUES (5000, 'New', 1, 1)",
                                "INSERT INTO NOTES VALUES (5001, 'Not asked', 1, 1)"})
            other->execute(QLatin1String(sql));
        other->commit();
    }
    QSignalSpy changed(ds.get(), &Dataset::contentChanged);
    ds->refreshRows({10, 20, 30, 5000, 6000});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(nameOf(10), QStringLiteral("Renamed"));
    EXPECT_EQ(nameOf(11), QStringLiteral("Note 00011")); // not asked for
    EXPECT_EQ(nameOf(20), QStringLiteral("(none)"));
    EXPECT_EQ(nameOf(30), QStringLiteral("(none)"));
    EXPECT_EQ(nameOf(5001), QStringLiteral("(none)"));
    EXPECT_EQ(idAt(ds->recordCount() - 1), 5000);
    EXPECT_EQ(ds->recordCount(), kRows - 1);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), 2500);

    // The filter shows the row hidden now once it is taken off: it was read again.
    ds->setClientFilter({});
    EXPECT_EQ(nameOf(30), QStringLiteral("Note 00030"));
}

// Read a block at a time with the box polled in between: "Annuleer" leaves the rows read so far, and the rest
// still comes when needed.
TEST_F(DatasetFetchTest, FetchAllWithProgressStopsWhenCancelled)
{
    ds->open();
    kv::HeadlessProgress progress;
    progress.setPollHook([](kv::HeadlessProgress& p) {
        if (p.pollCount() == 2)
            p.cancel();
    });
    EXPECT_FALSE(ds->fetchAll(progress));
    EXPECT_EQ(progress.pollCount(), 2);
    EXPECT_EQ(ds->recordCount(), kRows);

    ds->close();
    ds->open();
    kv::HeadlessProgress running;
    EXPECT_TRUE(ds->fetchAll(running));
    EXPECT_GE(running.pollCount(), 2);
    EXPECT_EQ(ds->recordCount(), kRows);
    EXPECT_EQ(idAt(kRows - 1), kRows);
}

} // namespace
