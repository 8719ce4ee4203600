// A dataset that reads its rows on demand holds only the keys and the held fields of every row at open and reads
// the rest by key when a row is first used. Everything a whole read offers still works over every row, rows changed
// or deleted by another user meanwhile are handled, and a read that cannot happen now never throws.
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/statement.h"
#include "platform/ui/grid/gridlayout.h"
#include "tests/platform/grid_fixture.h"
#include "tests/support/fbtest.h"
#include "tests/support/recordstats.h"
#include "tests/support/scripteddialogs.h"

#include <thread>

using namespace kv::db;
using namespace kv::ui;

namespace {

constexpr int kRows = 3000;

class DatasetOnDemandTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setUpWithScript(QStringLiteral(
            "CREATE TABLE NOTES (ID BIGINT NOT NULL PRIMARY KEY, NAME VARCHAR(40), AUCTION SMALLINT, CARTS INTEGER, "
            "PRICE NUMERIC(15, 4), SOLD DATE, ARRIVED TIMESTAMP, MEMO BLOB SUB_TYPE TEXT, FLAG CHAR(3));"
            "COMMIT;")));
        Statement st(*conn, QStringLiteral("INSERT INTO NOTES VALUES (:ID, :NAME, :AUCTION, :CARTS, :PRICE, :SOLD, "
                                           ":ARRIVED, :MEMO, :FLAG)"));
        for (int i = 1; i <= kRows; ++i) {
            st.bind(QStringLiteral("ID"), i);
            st.bind(QStringLiteral("NAME"), QStringLiteral("Note %1").arg(i, 5, 10, QLatin1Char('0')));
            st.bind(QStringLiteral("AUCTION"), i % 4);
            st.bind(QStringLiteral("CARTS"), i % 11 == 0 ? QVariant() : QVariant(i % 7));
            st.bind(QStringLiteral("PRICE"), 0.25 * (i % 100));
            st.bind(QStringLiteral("SOLD"), QDate(2026, 1, 5).addDays(i / 60));
            st.bind(QStringLiteral("ARRIVED"), QDateTime(QDate(2026, 1, 5), QTime(6, 30)).addSecs(i));
            st.bind(QStringLiteral("MEMO"), i % 5 == 0 ? QVariant() : QVariant(QStringLiteral("Memo é %1").arg(i)));
            st.bind(QStringLiteral("FLAG"), i % 2 ? QStringLiteral("ab") : QString());
            st.execute();
        }
        conn->commit();
        ds = makeDataset(true);
    }

    // Sold last first, in an order that is not the key's.
    std::unique_ptr<Dataset> makeDataset(bool onDemand)
    {
        auto d = std::make_unique<Dataset>(*conn);
        d->setTableName(QStringLiteral("NOTES"));
        d->setOrderBy(QStringLiteral("SOLD DESC, ID DESC"));
        d->setFetchOnDemand(onDemand, {QStringLiteral("CARTS"), QStringLiteral("auction")});
        d->addCalculatedField(QStringLiteral("CARTSCOUNT"), ColumnType::Integer, [](const Record& r) {
            return QVariant(std::max(1, r.value(QStringLiteral("CARTS")).asInt()));
        });
        d->addCalculatedField(QStringLiteral("LABEL"), ColumnType::Text, [](const Record& r) {
            return QVariant(r.value(QStringLiteral("NAME")).asString() + QLatin1Char('/') +
                            r.value(QStringLiteral("FLAG")).asString());
        });
        return d;
    }

    QVariant at(int row, const char* field) const { return ds->rowValue(row, ds->fieldIndex(QLatin1String(field))); }
    qint64 idAt(int row) const { return at(row, "ID").toLongLong(); }

    std::unique_ptr<Dataset> ds;
};

TEST_F(DatasetOnDemandTest, EveryRowReadsAsAWholeReadWould)
{
    std::unique_ptr<Dataset> whole = makeDataset(false);
    whole->open();
    ds->open();
    ASSERT_EQ(ds->recordCount(), kRows);
    ASSERT_EQ(ds->fieldCount(), whole->fieldCount());
    // From the end backwards, then a jump into the middle: blocks are read around any row.
    std::vector<int> order;
    for (int r = kRows - 1; r >= 0; r -= 7)
        order.push_back(r);
    for (int r = 0; r < kRows; ++r)
        order.push_back(r);
    for (int r : order) {
        for (int f = 0; f < ds->fieldCount(); ++f) {
            const QVariant mine = ds->rowValue(r, f);
            const QVariant theirs = whole->rowValue(r, f);
            ASSERT_EQ(mine.isNull(), theirs.isNull()) << r << ' ' << ds->fieldName(f).toStdString();
            ASSERT_EQ(mine, theirs) << r << ' ' << ds->fieldName(f).toStdString();
        }
    }
    EXPECT_EQ(at(0, "NAME").toString(), QStringLiteral("Note 03000"));
    EXPECT_EQ(at(kRows - 1, "MEMO").toString(), QStringLiteral("Memo é 1"));
}

TEST_F(DatasetOnDemandTest, NavigationLocateBookmarksAndRefreshReachEveryRow)
{
    ds->open();
    ds->last();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Note 00001"));

    ASSERT_TRUE(ds->locate({QStringLiteral("NAME")}, {QStringLiteral("note 00500")}, {true, false}));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), 500);
    EXPECT_EQ(ds->recNo(), kRows - 500 + 1);
    const Bookmark mark = ds->bookmark();

    ds->first();
    ASSERT_TRUE(ds->gotoBookmark(mark));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), 500);

    ds->refresh();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), 500);
    EXPECT_TRUE(ds->fieldByName(QStringLiteral("MEMO")).isNull()); // every fifth note has none
    EXPECT_EQ(ds->recordCount(), kRows);
}

TEST_F(DatasetOnDemandTest, RowsNotYetReadAreEditedRemovedAndAddedToEveryRow)
{
    ds->open();
    ds->setRecNo(2500); // ID 501, not read yet
    const qint64 id = ds->fieldByName(QStringLiteral("ID")).asInt64();
    ASSERT_TRUE(ds->edit());
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Note %1").arg(id, 5, 10, QLatin1Char('0')));
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Gewijzigd"));
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT NAME FROM NOTES WHERE ID = :I"), {{QStringLiteral("I"), id}}).toString(),
              QStringLiteral("Gewijzigd"));
    // The other values of the edited row stay as they were.
    EXPECT_EQ(ds->fieldByName(QStringLiteral("MEMO")).asString(), QStringLiteral("Memo é %1").arg(id));

    ASSERT_TRUE(ds->edit());
    ds->fieldByName(QStringLiteral("CARTS")).setValue(99);
    ASSERT_TRUE(ds->cancel());
    EXPECT_EQ(ds->fieldByName(QStringLiteral("CARTS")).asInt(), int(id % 7));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Gewijzigd"));

    ds->setRecNo(2600);
    const qint64 gone = ds->fieldByName(QStringLiteral("ID")).asInt64();
    ASSERT_TRUE(ds->remove());
    EXPECT_EQ(ds->recordCount(), kRows - 1);
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM NOTES WHERE ID = :I"), {{QStringLiteral("I"), gone}}).toInt(), 0);

    ASSERT_TRUE(ds->append());
    ds->fieldByName(QStringLiteral("ID")).setValue(kRows + 1);
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Nieuw"));
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(ds->recordCount(), kRows);
    ds->refresh();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Nieuw"));
}

TEST_F(DatasetOnDemandTest, RowsChangedOrDeletedByAnotherUserSinceTheOpen)
{
    ds->open();
    std::unique_ptr<Connection> other = connect();
    other->execute(QStringLiteral("UPDATE NOTES SET NAME = 'Elders' WHERE ID = 1000"));
    other->execute(QStringLiteral("DELETE FROM NOTES WHERE ID = 1002"));
    other->commit();

    const int changed = kRows - 1000;
    const int deleted = kRows - 1002;
    EXPECT_EQ(at(changed, "NAME").toString(), QStringLiteral("Elders"));
    // The deleted row keeps its key and what was read with it; its neighbours read in full.
    EXPECT_EQ(idAt(deleted), 1002);
    EXPECT_EQ(at(deleted, "CARTS").toInt(), 1002 % 7);
    EXPECT_TRUE(at(deleted, "NAME").isNull());
    EXPECT_EQ(at(deleted - 1, "NAME").toString(), QStringLiteral("Note 01003"));
    ds->setRecNo(deleted + 1);
    try {
        ds->edit();
        ADD_FAILURE() << "edit of a deleted row";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("bestaat niet meer"))) << e.message().toStdString();
    }
    EXPECT_EQ(ds->state(), DatasetState::Browse);
}

TEST_F(DatasetOnDemandTest, AReadThatCannotHappenNowLeavesTheRowForLater)
{
    ds->open();
    std::thread elsewhere([] {});
    const std::thread::id worker = elsewhere.get_id();
    elsewhere.join();
    conn->lendTo(worker);
    EXPECT_TRUE(at(1500, "NAME").isNull()); // no throw while the connection is lent
    EXPECT_EQ(at(1500, "CARTS").toInt(), (kRows - 1500) % 7); // held values read with the keys
    conn->lendTo({});
    EXPECT_EQ(at(1500, "NAME").toString(), QStringLiteral("Note %1").arg(kRows - 1500, 5, 10, QLatin1Char('0')));

    // The end of a transaction reads nothing now; later rows are read in the next one.
    conn->commit();
    EXPECT_EQ(at(10, "NAME").toString(), QStringLiteral("Note 02990"));
    conn->close();
    EXPECT_EQ(ds->recordCount(), kRows);
    EXPECT_TRUE(at(100, "NAME").isNull());
}

TEST_F(DatasetOnDemandTest, TheGridFiltersSortsGroupsAndSumsEveryRow)
{
    DatasetModel model(ds.get());
    ds->open();
    DataGrid grid;
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(&model);

    const qint64 carts = conn->scalar(QStringLiteral("SELECT SUM(CARTS) FROM NOTES")).toLongLong();
    EXPECT_EQ(grid.footerValue(QStringLiteral("NAME")).toLongLong(), kRows);
    EXPECT_EQ(grid.footerValue(QStringLiteral("CARTS")).toLongLong(), carts);
    grid.sortBy(QStringLiteral("NAME"), Qt::AscendingOrder);
    EXPECT_EQ(grid.gridModel()->index(0, 0).data().toString(), QStringLiteral("Note 00001"));
    grid.groupBy(QStringLiteral("AUCTION"));
    const GridModel& gm = *grid.gridModel();
    qint64 counted = 0;
    for (int r = 0; r < gm.rowCount(); ++r)
        if (gm.isGroupRow(r))
            counted += gm.groupCount(r);
    EXPECT_EQ(counted, kRows);

    // A filter on a held field and one on a field read on demand.
    ds->setClientFilter([](const Record& r) { return r.value(QStringLiteral("AUCTION")).asInt() == 2; });
    EXPECT_EQ(ds->recordCount(), kRows / 4);
    ds->setClientFilter([](const Record& r) { return r.value(QStringLiteral("NAME")).asString().endsWith(u'7'); });
    EXPECT_EQ(ds->recordCount(), kRows / 10);
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), kRows / 10);
    EXPECT_EQ(grid.footerValue(QStringLiteral("NAME")).toLongLong(), kRows / 10);
}

// A read stopped at once, as with Annuleer in the box.
class StoppingDialogs : public kv::test::ScriptedDialogs
{
public:
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        auto progress = kv::test::ScriptedDialogs::createProgress(caption);
        progress->cancel();
        ++created;
        return progress;
    }
    int created = 0;
};

// A grid whose order or choice takes every row's value reads the rows whole on the cancellable path (one read of
// the dataset with the box), never row block after row block; after a change of some notes only those are read.
TEST_F(DatasetOnDemandTest, AGridThatSortsOrGroupsReadsEveryRowOnTheCancellablePath)
{
    kv::test::ScriptedDialogs dialogs;
    DatasetModel model(ds.get());
    ds->open();
    DataGrid grid;
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(&model);
    const quint64 reads = ds->readCount();
    ASSERT_TRUE(ds->valuesPending());

    struct Step
    {
        const char* what;
        std::function<void()> act;
        quint64 wholeReads; // reads of the dataset it takes (the refresh's own included)
    };
    const Step steps[] = {
        {"first sort", [&] { grid.sortBy(QStringLiteral("NAME"), Qt::AscendingOrder); }, 1},
        {"refresh of the sorted list", [&] { ds->refresh(); }, 2},
        {"refresh of the list kept closed meanwhile", [&] { ds->disableControls(); ds->refresh(); ds->enableControls(); }, 2},
        {"a group added", [&] { ds->refresh(); grid.groupBy(QStringLiteral("AUCTION")); }, 2},
        {"some notes read again", [&] { ds->refreshRows({QVariant(7), QVariant(kRows + 1)}); }, 0},
    };
    quint64 expected = reads;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const qint64 before = kv::test::recordsRead(*conn);
        step.act();
        expected += step.wholeReads;
        EXPECT_EQ(ds->readCount(), expected);
        EXPECT_FALSE(ds->valuesPending());
        // At most the keys and one whole read: no block reads per row on top.
        EXPECT_LE(kv::test::recordsRead(*conn) - before, 2 * qint64(step.wholeReads) * kRows + 50);
    }
    const GridModel& gm = *grid.gridModel();
    qint64 counted = 0;
    for (int r = 0; r < gm.rowCount(); ++r)
        if (gm.isGroupRow(r))
            counted += gm.groupCount(r);
    EXPECT_EQ(counted, kRows);
}

// A stored layout with an order, applied as a window first shows: one whole read on the cancellable path, the
// order made once after it, never the rows summed block by block before.
TEST_F(DatasetOnDemandTest, ALayoutWithAnOrderReadsTheRowsOnTheCancellablePathFirst)
{
    kv::test::ScriptedDialogs dialogs;
    DatasetModel model(ds.get());
    ds->open();
    DataGrid grid;
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(&model);
    const quint64 reads = ds->readCount();
    ASSERT_TRUE(ds->valuesPending());
    GridLayout layout = grid.layout();
    layout.sortKeys = {{QStringLiteral("NAME"), Qt::DescendingOrder}};
    layout.summaries.push_back({QStringLiteral("PRICE"), SummaryKind::Sum}); // a value not held
    const qint64 before = kv::test::recordsRead(*conn);
    grid.applyLayout(layout);
    EXPECT_EQ(ds->readCount(), reads + 1);
    EXPECT_LE(kv::test::recordsRead(*conn) - before, 2 * qint64(kRows) + 50);
    EXPECT_FALSE(ds->valuesPending());
    EXPECT_EQ(grid.gridModel()->index(0, 0).data().toString(), QStringLiteral("Note %1").arg(kRows, 5, 10, QLatin1Char('0')));
}

// Stopped, the read leaves the rows as they were, shown in the dataset's order: nothing is read row by row.
TEST_F(DatasetOnDemandTest, AStoppedReadShowsTheRowsInTheDatasetsOrder)
{
    StoppingDialogs dialogs;
    DatasetModel model(ds.get());
    ds->open();
    DataGrid grid;
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(&model);
    const qint64 before = kv::test::recordsRead(*conn);
    grid.sortBy(QStringLiteral("NAME"), Qt::AscendingOrder);
    EXPECT_EQ(dialogs.created, 1);
    EXPECT_LT(kv::test::recordsRead(*conn) - before, 100);
    EXPECT_TRUE(ds->valuesPending());
    ASSERT_EQ(grid.gridModel()->rowCount(), kRows);
    EXPECT_EQ(grid.gridModel()->sourceRow(0), 0);
    EXPECT_EQ(grid.footerValue(QStringLiteral("NAME")).toLongLong(), kRows);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty());
}

} // namespace
