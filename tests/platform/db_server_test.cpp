/*
 * Runs Connection and ServiceManager against a server attachment instead of the embedded engine.
 * SetUp lets ServerDbTest decide whether to skip, then opens conn and creates ITEMS with the one
 * row (1, 0). TearDown drops conn before the base teardown. The tests check a remote attach and a
 * wrong password, other users, lock conflicts naming user and host, backup, restore and
 * validation, a non-ASCII backup path under the C locale, and a shutdown seen as a lost
 * connection.
 */
#include "platform/db/services.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "tests/support/fbtest.h"

#include <QTemporaryDir>

#include <clocale>

using namespace kv::db;

// The server paths, against the loopback test server (skipped without KV_TEST_FB_HOST).
namespace {

class ServerTest : public kv::test::ServerDbTest
{
protected:
    void SetUp() override
    {
        ServerDbTest::SetUp();
        // Returning here when skipped means no attach is tried without a server.
        if (IsSkipped())
            return;
        conn = connect();
        conn->executeScript(QStringLiteral(
            "CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER); COMMIT; INSERT INTO ITEMS VALUES (1, 0); COMMIT;"));
    }
    void TearDown() override
    {
        // The attachment ends before the base class tears down.
        conn.reset();
        ServerDbTest::TearDown();
    }
    std::unique_ptr<Connection> conn;
};

TEST_F(ServerTest, AttachesThroughTheServer)
{
    EXPECT_FALSE(conn->isEmbedded());
    // The own attachment's remote address must be non-null, showing the attach went through the
    // server.
    EXPECT_FALSE(conn->scalar(QStringLiteral("SELECT MON$REMOTE_ADDRESS FROM MON$ATTACHMENTS "
                                             "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
                     .isNull());
    ConnectParams wrong = params();
    wrong.password = QStringLiteral("wrong");
    Connection c;
    try {
        c.open(wrong);
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.isMissingFile());
        EXPECT_FALSE(e.isConnectionLost());
        // The error for a wrong password must not contain the real password.
        EXPECT_FALSE(e.message().contains(params().password)) << "the password leaked into the message";
    }
}

TEST_F(ServerTest, NoOtherUsersSeesAnIdleSecondAttachment)
{
    EXPECT_TRUE(conn->noOtherUsers());
    auto idle = connect();
    EXPECT_FALSE(conn->noOtherUsers());
    ASSERT_EQ(conn->otherUsers().size(), 1);
    EXPECT_TRUE(conn->otherUsers().first().startsWith(params().user));
    idle.reset();
    EXPECT_TRUE(conn->noOtherUsers());
}

TEST_F(ServerTest, LockConflictBetweenTwoWorkstations)
{
    auto other = connect();
    other->execute(QStringLiteral("UPDATE ITEMS SET QTY = 1 WHERE ID = 1"));
    try {
        conn->execute(QStringLiteral("UPDATE ITEMS SET QTY = 2 WHERE ID = 1"));
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isLockConflict());
        ASSERT_EQ(e.lockHolders().size(), 1);
        // The user, and the host it works from.
        EXPECT_TRUE(e.lockHolders().first().startsWith(params().user + QStringLiteral(" ("))) << e.lockHolders().first().toStdString();
    }
    other->rollback();
    EXPECT_EQ(conn->execute(QStringLiteral("UPDATE ITEMS SET QTY = 2 WHERE ID = 1")), 1);
}

TEST_F(ServerTest, ServicesBackupRestoreValidate)
{
    ServiceManager svc(params());
    const QString dbDir = qEnvironmentVariable("KV_TEST_FB_DBDIR");
    // The file part after the last ':' gives the base name: for "host:/data/x.fdb", the backup is
    // KV_TEST_FB_DBDIR + "/x.fbk".
    const QString backupFile = dbDir + QStringLiteral("/") + QFileInfo(params().database.section(u':', -1)).baseName()
        + QStringLiteral(".fbk");
    EXPECT_FALSE(svc.backup(backupFile).isEmpty());
    ConnectParams copy = params();
    // The copy is the whole database string with ".copy" appended, restored from the backup and
    // then validated.
    copy.database = params().database + QStringLiteral(".copy");
    ServiceManager target(copy);
    EXPECT_FALSE(target.restore(backupFile, false).isEmpty());
    {
        Connection c;
        c.open(copy);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEMS")).toInt(), 1);
    }
    EXPECT_NO_THROW(target.validate(true, true));
    QFile::remove(backupFile);
    QFile::remove(copy.database.section(u':', 1));
}

// A backup file whose name has letters outside ASCII, written by the server, also when this process
// does not run in a UTF-8 locale.
TEST_F(ServerTest, ServicesNonAsciiBackupFile)
{
    // The backup runs with LC_CTYPE set to "C", and the locale is set to "C.UTF-8" afterwards.
    std::setlocale(LC_CTYPE, "C");
    const QString backupFile = qEnvironmentVariable("KV_TEST_FB_DBDIR") + QStringLiteral("/kw\u00e9kerij-")
        + QFileInfo(params().database.section(u':', -1)).baseName() + QStringLiteral(".fbk");
    ServiceManager(params()).backup(backupFile);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_GT(QFileInfo(backupFile).size(), 0);
    QFile::remove(backupFile);
}

TEST_F(ServerTest, ShutdownEndsOtherAttachmentsAsConnectionLost)
{
    int lost = 0;
    QObject::connect(conn.get(), &Connection::connectionLost, conn.get(), [&] { ++lost; });
    ServiceManager svc(params());
    // After shutdown, conn's next statement must fail as a lost connection and fire connectionLost
    // once. bringOnline then lets conn reopen and read QTY 0, since the update to 3 never took
    // effect.
    svc.shutdown();
    try {
        conn->execute(QStringLiteral("UPDATE ITEMS SET QTY = 3"));
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.message().toStdString();
    }
    EXPECT_EQ(lost, 1);
    conn->close(); // must not throw on a dead attachment
    svc.bringOnline();
    conn->open(params());
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT QTY FROM ITEMS")).toInt(), 0);
}

} // namespace
