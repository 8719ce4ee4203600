// A dataset read whole on the cancellable path: the rows take the place of those shown at once, and a cancel or
// a failure leaves the dataset as it was. The texts of its rows are made once while they do not change.
#include "platform/db/cancellable.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/statement.h"
#include "platform/progress.h"
#include "tests/support/fbtest.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace kv::db;

namespace {

constexpr int kRows = 3000; // far more than a dataset reads when it opens

class DatasetReadAllTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setUpWithScript(QStringLiteral(
            "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), ACTIVE SMALLINT);"
            "COMMIT;")));
        Statement st(*conn, QStringLiteral("INSERT INTO NOTES VALUES (:ID, :NAME, :ACTIVE)"));
        for (int i = 1; i <= kRows; ++i) {
            st.bind(QStringLiteral("ID"), i);
            st.bind(QStringLiteral("NAME"), QStringLiteral("Note %1").arg(i));
            st.bind(QStringLiteral("ACTIVE"), i % 3 == 0 ? 0 : 1);
            st.execute();
        }
        conn->commit();
        ds = std::make_unique<Dataset>(*conn);
        ds->setTableName(QStringLiteral("NOTES"));
        ds->setOrderBy(QStringLiteral("ID"));
    }

    int currentId() const { return ds->value(QStringLiteral("ID")).toInt(); }

    std::unique_ptr<Dataset> ds;
};

TEST_F(DatasetReadAllTest, readsEveryRowAtOnceOnTheSameRowWithOneResetOfItsViews)
{
    kv::HeadlessProgress progress;
    ds->readAll(progress);
    EXPECT_TRUE(ds->isActive());
    EXPECT_FALSE(ds->fetchPending());
    EXPECT_EQ(ds->recordCount(), kRows);
    EXPECT_TRUE(progress.isVisible()) << "the box shows once the read takes a while (at once in the tests)";

    // Open: another user's change shows, the dataset stays on its row, a view hears of it once.
    DatasetModel model(ds.get());
    ds->setRecNo(2500);
    conn->execute(QStringLiteral("UPDATE NOTES SET NAME = 'Anders' WHERE ID = 2500"));
    conn->execute(QStringLiteral("DELETE FROM NOTES WHERE ID = 10"));
    conn->commitRetaining();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const quint64 reads = ds->readCount();
    ds->readAll(progress);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(ds->readCount(), reads + 1);
    EXPECT_EQ(ds->recordCount(), kRows - 1);
    EXPECT_EQ(currentId(), 2500);
    EXPECT_EQ(ds->value(QStringLiteral("NAME")).toString(), QStringLiteral("Anders"));
}

TEST_F(DatasetReadAllTest, aCancelOrAFailureLeavesTheDatasetAsItWas)
{
    kv::HeadlessProgress cancelled;
    cancelled.cancel();
    try {
        ds->readAll(cancelled);
        ADD_FAILURE() << "a cancel is thrown";
    } catch (const DbError& e) {
        EXPECT_TRUE(isCancelError(e));
    }
    EXPECT_FALSE(ds->isActive());

    ds->open(); // the first rows, the rest still in the select
    ASSERT_TRUE(ds->fetchPending());
    const quint64 reads = ds->readCount();
    EXPECT_THROW(ds->readAll(cancelled), DbError);
    EXPECT_TRUE(ds->fetchPending());
    EXPECT_EQ(ds->readCount(), reads);
    EXPECT_EQ(currentId(), 1);
    EXPECT_EQ(ds->recordCount(), kRows) << "the rows still in the select are read as before";

    // A failing select: the rows stay.
    Dataset query(*conn);
    query.setSql(QStringLiteral("SELECT ID, 1 / (ID - 2000) AS Q FROM NOTES ORDER BY ID"));
    kv::HeadlessProgress progress;
    EXPECT_THROW(query.readAll(progress), DbError);
    EXPECT_FALSE(query.isActive());
}

TEST_F(DatasetReadAllTest, theTextsOfTheRowsAreMadeOnceWhileTheRowsStay)
{
    ds->open();
    const QStringList fields{QStringLiteral("NAME"), QStringLiteral("ID")};
    const auto active = [](const Record& r) { return r.value(QStringLiteral("ACTIVE")).asBool(); };
    const QList<QStringList> all = ds->rowTexts(fields);
    ASSERT_EQ(all.size(), kRows);
    EXPECT_EQ(all.at(4), (QStringList{QStringLiteral("Note 5"), QStringLiteral("5")}));
    const QList<QStringList> activeOnes = ds->rowTexts(fields, QStringLiteral("active"), active);
    EXPECT_EQ(activeOnes.size(), kRows - kRows / 3);

    // The same lists again, also after a change of the client filter; the rows shown follow the filter.
    ds->setClientFilter(active);
    EXPECT_EQ(ds->rowTexts(fields).constData(), all.constData());
    EXPECT_EQ(ds->rowTexts(fields, QStringLiteral("active"), active).constData(), activeOnes.constData());
    const QList<QStringList> shown = ds->shownRowTexts(fields);
    EXPECT_EQ(shown, activeOnes);
    EXPECT_EQ(ds->shownRowTexts(fields).constData(), shown.constData());
    ds->setClientFilter({});
    EXPECT_EQ(ds->shownRowTexts(fields).size(), kRows);

    // A change of a row makes them anew.
    ds->first();
    ASSERT_TRUE(ds->edit());
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Eerste"));
    ASSERT_TRUE(ds->post());
    const QList<QStringList> again = ds->rowTexts(fields);
    EXPECT_NE(again.constData(), all.constData());
    EXPECT_EQ(again.at(0).at(0), QStringLiteral("Eerste"));
}

TEST(DelayedProgress, passesNothingOnUntilItsTimeAndIgnoresAnEarlierCancelOfTheBox)
{
    kv::HeadlessProgress box;
    box.cancel(); // a work before this one was stopped with it
    {
        kv::DelayedProgress later(box, std::chrono::hours(1));
        later.show();
        EXPECT_FALSE(later.poll());
        EXPECT_FALSE(later.setPosition(40));
        EXPECT_FALSE(later.cancelled());
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.pollCount(), 0);
        EXPECT_EQ(later.position(), 40);
        later.cancel();
        EXPECT_TRUE(later.cancelled());
        EXPECT_FALSE(later.shownYet());
    }

    kv::HeadlessProgress shown;
    kv::DelayedProgress now(shown, std::chrono::milliseconds(0));
    now.show();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_FALSE(now.poll());
    EXPECT_EQ(shown.pollCount(), 2); // the position taken over, then the poll
    shown.cancel();
    EXPECT_TRUE(now.cancelled());
    now.hide();
    EXPECT_FALSE(shown.isVisible());
}

// A run of many small steps (a booking's lots) gives its box a step once per step time, not at every step: the
// box takes the events then, and the steps between cost nothing. A cancel of the box still counts at once.
TEST(DelayedProgress, givesItsBoxAStepOncePerStepTime)
{
    kv::DelayedProgress::setStepTime(kv::DelayedProgress::kStepTime);
    const auto restore = qScopeGuard([] { kv::DelayedProgress::setStepTime(std::chrono::milliseconds(0)); });
    kv::HeadlessProgress shown;
    kv::DelayedProgress progress(shown, std::chrono::milliseconds(0));
    progress.show();
    QElapsedTimer clock;
    clock.start();
    constexpr int kSteps = 200000;
    bool stopped = false;
    for (int i = 1; i <= kSteps && !stopped; ++i)
        stopped = progress.setPosition(i) || progress.poll();
    const qint64 elapsed = clock.elapsed();
    EXPECT_FALSE(stopped);
    EXPECT_LE(shown.pollCount(), 2 + 2 * (elapsed / kv::DelayedProgress::kStepTime.count() + 1))
        << "in " << elapsed << " ms";
    EXPECT_EQ(progress.position(), kSteps);
    shown.cancel();
    EXPECT_TRUE(progress.setPosition(kSteps + 1));
    EXPECT_TRUE(progress.poll());
}

} // namespace
