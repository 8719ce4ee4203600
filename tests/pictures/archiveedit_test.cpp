// The archive's row changes and unit of work without its window, on a real database.

#include "pictures/archiveedit.h"
#include "pictures/archiverules.h"
#include "platform/db/dataset.h"
#include "tests/pictures/picturesfixture.h"

using namespace kv;
namespace pic = kv::pictures;

namespace {

// Seeds one archive row, NL1, on top of the picture store fixture and leaves the images dataset
// open and positioned on it, because ArchiveEdit acts on that dataset's current row.
class ArchiveEditTest : public kv::test::PictureStoreTest
{
protected:
    void SetUp() override
    {
        PictureStoreTest::SetUp();
        // If the base setup skipped or failed fatally, nothing below runs, so the test reports
        // that skip or failure and not a second error.
        if (HasFatalFailure() || IsSkipped())
            return;
        imageRow(QStringLiteral("NL1"), 0, 100, QStringLiteral("nl1.jpg"));
        // Both bank statuses are 2, and the end date is the day before the fixed now. A case that
        // stores nothing must read back exactly these values.
        conn.execute(QStringLiteral("UPDATE IMAGES SET STATUSNLD = 2, STATUSPLANTION = 2, UPLOADCOUNTFH = 3, "
                                    "ENDDATE = '2026-03-09 00:00' WHERE IMAGEID = 'NL1'"));
        // Commits the seed but keeps conn's transaction open for the statements the tests run
        // later.
        conn.commitRetaining();
        mod->tbImages().open();
        // ArchiveEdit's calls below work on the current row, so a failed locate ends the test
        // here.
        ASSERT_TRUE(mod->tbImages().locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL1")}));
    }

    // Reads one NL1 column through the given connection and bypasses the dataset. Passing a second
    // connection from connect() shows only what was committed.
    QVariant stored(const char* field, db::Connection& on)
    {
        return on.scalar(QStringLiteral("SELECT %1 FROM IMAGES WHERE IMAGEID = 'NL1'").arg(QLatin1String(field)));
    }
    QVariant stored(const char* field) { return stored(field, conn); }

    // Fixed clock at 10:00, one day after the seeded end date.
    const QDateTime now{QDate(2026, 3, 10), QTime(10, 0)};
};

TEST_F(ArchiveEditTest, EndDateIsStoredOnlyWhenAllowedAndRequeuesTheBanksThatAreOn)
{
    pic::ArchiveEdit edit(conn, *mod);
    // Each case gives the chosen date and which banks are on, then the expected outcome and the
    // stored values. The cases run in order on the same row, so each starts from what the one
    // before stored. In the last case the second bank's status 1 is left over from the fourth
    // case.
    const struct
    {
        QDate chosen;
        bool fh, plantion;
        bool stored, information, error;
        QDate end;
        int statusFH, statusPlantion;
    } cases[] = {
        {QDate(), true, true, false, false, false, QDate(2026, 3, 9), 2, 2},           // emptied: nothing
        {QDate(2026, 3, 9), true, true, false, false, false, QDate(2026, 3, 9), 2, 2}, // unchanged
        {QDate(2026, 3, 11), true, true, false, false, true, QDate(2026, 3, 9), 2, 2}, // less than a day ahead
        {QDate(2026, 3, 20), false, true, true, true, false, QDate(2026, 3, 20), 2, 1}, // sent to FH, Plantion on
        {QDate(2026, 3, 25), true, false, true, true, false, QDate(2026, 3, 25), 1, 1},
    };
    for (const auto& c : cases) {
        // Labels a failing case in gtest's output by its ISO date.
        SCOPED_TRACE(c.chosen.toString(Qt::ISODate).toStdString());
        const pic::EndDateOutcome outcome = edit.setEndDate(c.chosen, now, c.fh, c.plantion);
        EXPECT_EQ(outcome.stored, c.stored);
        EXPECT_EQ(!outcome.information.isEmpty(), c.information) << outcome.information.toStdString();
        EXPECT_EQ(!outcome.error.isEmpty(), c.error);
        // setEndDate leaves the dataset out of edit mode whatever the outcome.
        EXPECT_FALSE(mod->tbImages().isEditing());
        EXPECT_EQ(stored("ENDDATE").toDateTime().date(), c.end);
        EXPECT_EQ(stored("STATUSNLD").toInt(), c.statusFH);
        EXPECT_EQ(stored("STATUSPLANTION").toInt(), c.statusPlantion);
    }
    // The refused case returns exactly EndDateRefusedText as its error.
    EXPECT_EQ(edit.setEndDate(QDate(2026, 3, 11), now, true, true).error, pic::EndDateRefusedText);
}

TEST_F(ArchiveEditTest, ClosingDropsARefusedEditOnlyWhenLeavingAndKeepsTheWorkOnlyStandalone)
{
    // The second row's id is what NL1 is renamed to below, so the post runs into a taken key.
    imageRow(QStringLiteral("NL2"), 0, 100, QStringLiteral("nl2.jpg"));
    pic::ArchiveEdit edit(conn, *mod);
    db::Dataset& images = mod->tbImages();
    // After the refresh the dataset is positioned on NL1 again before it is edited.
    images.refresh();
    ASSERT_TRUE(images.locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL1")}));

    // A number that is taken: the database refuses the row.
    images.edit();
    images.fieldByName(QStringLiteral("IMAGEID")).setValue(QStringLiteral("NL2"));
    // With a choice the refused change stays to be corrected.
    const QString chosen = edit.postBeforeClose(false);
    EXPECT_FALSE(chosen.isEmpty());
    EXPECT_FALSE(chosen.contains(QStringLiteral("niet opgeslagen")));
    EXPECT_TRUE(images.isEditing());
    EXPECT_EQ(images.value(QStringLiteral("IMAGEID")).toString().trimmed(), QStringLiteral("NL2"));
    // Leaving, it is dropped and said so.
    EXPECT_TRUE(edit.postBeforeClose(true).endsWith(QStringLiteral("De wijzigingen van dit beeld zijn niet opgeslagen.")));
    EXPECT_FALSE(images.isEditing());
    EXPECT_EQ(images.value(QStringLiteral("IMAGEID")).toString().trimmed(), QStringLiteral("NL1"));
    // Once the edit is dropped nothing is pending, so a second close returns an empty string.
    EXPECT_EQ(edit.postBeforeClose(true), QString());

    images.edit();
    images.fieldByName(QStringLiteral("COMMENT")).setValue(QStringLiteral("nieuw"));
    // An empty return means the post succeeded. The read through a second connection shows that it
    // was also committed.
    EXPECT_EQ(edit.postRow(), QString());
    EXPECT_EQ(stored("COMMENT", *connect()).toString(), QStringLiteral("nieuw"));
    // Work of the main transaction that no post committed.
    conn.execute(QStringLiteral("UPDATE IMAGES SET COMMENT = 'later' WHERE IMAGEID = 'NL1'"));
    // For a note the note's edit keeps the work; on its own the archive commits it.
    EXPECT_EQ(edit.keepWork(false), QString());
    // keepWork(false) leaves the uncommitted UPDATE alone, so another connection still reads the
    // posted value.
    EXPECT_EQ(stored("COMMENT", *connect()).toString(), QStringLiteral("nieuw"));
    EXPECT_EQ(edit.keepWork(true), QString());
    // keepWork(true) commits it, and the later value becomes visible to other connections.
    EXPECT_EQ(stored("COMMENT", *connect()).toString(), QStringLiteral("later"));
}

} // namespace
