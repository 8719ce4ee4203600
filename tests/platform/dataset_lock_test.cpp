#include "platform/db/dataset.h"
#include "tests/support/fbtest.h"

using namespace kv::db;

namespace {

// Two workstations on one database: the first edits a row and keeps it uncommitted.
void expectEditOfLockedRowFails(Connection& first, Connection& second)
{
    first.executeScript(QStringLiteral("CREATE TABLE SNELCODES (SNELCODE VARCHAR(20) NOT NULL PRIMARY KEY, "
                                       "OMSCHR VARCHAR(40));"
                                       "COMMIT;"
                                       "INSERT INTO SNELCODES VALUES ('A', 'een');"
                                       "INSERT INTO SNELCODES VALUES ('B', 'twee');"
                                       "COMMIT;"));
    Dataset mine(first);
    mine.setTableName(QStringLiteral("SNELCODES"));
    mine.setOrderBy(QStringLiteral("SNELCODE"));
    mine.open();
    ASSERT_TRUE(mine.edit());

    Dataset theirs(second);
    theirs.setTableName(QStringLiteral("SNELCODES"));
    theirs.setOrderBy(QStringLiteral("SNELCODE"));
    theirs.open();
    // The user reads who holds the row, in Dutch, and not the engine's words; the row by its name when the
    // program gives its rows names.
    for (const bool named : {false, true}) {
        if (named)
            second.setRowNames([](Connection&, const QString& table, const QVariantMap& key) {
                return table == u"SNELCODES" ? QStringLiteral("Snelcode ") + key.value(QStringLiteral("SNELCODE")).toString()
                                             : QString();
            });
        try {
            theirs.edit();
            FAIL() << "edit of a locked row succeeded";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isLockConflict()) << qPrintable(e.message());
            EXPECT_FALSE(e.lockHolders().isEmpty());
            const QString told = userMessage(e);
            EXPECT_TRUE(told.startsWith(named ? QStringLiteral("Snelcode A is op dit moment in gebruik door gebruiker ")
                                              : QStringLiteral("Deze gegevens zijn op dit moment in gebruik door gebruiker ")))
                << qPrintable(told);
            for (const char* engine : {"deadlock", "update conflicts", "lock conflict", "concurrent"})
                EXPECT_FALSE(told.contains(QLatin1String(engine), Qt::CaseInsensitive)) << qPrintable(told);
        }
    }
    second.setRowNames({});
    EXPECT_EQ(theirs.state(), DatasetState::Browse);
    EXPECT_THROW(theirs.remove(), DbError);
    EXPECT_EQ(theirs.recordCount(), 2);

    // Another row is free; the first row is free again once the first workstation cancels.
    theirs.next();
    ASSERT_TRUE(theirs.edit());
    ASSERT_TRUE(theirs.cancel());
    theirs.first();
    ASSERT_TRUE(mine.cancel());
    ASSERT_TRUE(theirs.edit());
    theirs.fieldByName(QStringLiteral("OMSCHR")).setValue(QStringLiteral("een!"));
    ASSERT_TRUE(theirs.post());

    // The row read at edit() is fresh, so a stale view does not overwrite the other's change.
    ASSERT_TRUE(mine.edit());
    EXPECT_EQ(mine.fieldByName(QStringLiteral("OMSCHR")).asString(), QStringLiteral("een!"));
    ASSERT_TRUE(mine.cancel());
}

class DatasetLockEmbeddedTest : public kv::test::EmbeddedDbTest
{
};

TEST_F(DatasetLockEmbeddedTest, EditOfRowLockedByOtherAttachmentFails)
{
    auto first = connect();
    auto second = connect();
    expectEditOfLockedRowFails(*first, *second);
}

class DatasetLockServerTest : public kv::test::ServerDbTest
{
};

TEST_F(DatasetLockServerTest, EditOfRowLockedByOtherWorkstationFails)
{
    auto first = connect();
    auto second = connect();
    expectEditOfLockedRowFails(*first, *second);
}

} // namespace
