// A process whose attachment was ended from outside still ends cleanly: no engine thread outlives the
// client library, which unloads the engine when the process ends.

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/validationhelper.h"
#include "tests/support/childruns.h"
#include "tests/support/fbtest.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

using kv::db::Connection;
using kv::db::DbError;

namespace {

constexpr const char* kChildDb = "KV_SHUTDOWN_TEST_DB";

// The child: a window's rows are open when another session ends its attachment (an administrator, a server
// restarted); the next read reports the lost connection, the connection is closed and the process ends as the
// program's main does, straight away, while the engine is still busy finishing that attachment.
// Exit code 0: the lost connection was reported and the process ended without a fault.
[[maybe_unused]] const bool childRan = kv::test::runAsChild(kChildDb, [] {
    kv::db::ConnectParams params;
    params.database = qEnvironmentVariable(kChildDb);
    int code = 3;
    {
        Connection own;
        own.open(params);
        kv::db::Dataset rows(own);
        rows.setSql(QStringLiteral("SELECT * FROM RDB$FIELDS"));
        rows.open();
        const qint64 id = own.scalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
        {
            Connection admin;
            admin.open(params);
            admin.execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"),
                          {{QStringLiteral("ID"), id}});
            admin.commit();
        }
        try {
            own.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS"));
        } catch (const DbError& e) {
            code = e.isConnectionLost() ? 0 : 4;
        }
    }
    return code;
});

constexpr const char* kForgetfulDb = "KV_SHUTDOWN_FORGETFUL_DB";

// The child of a program that never ends the engine itself: it opens the database, reads, and leaves main (or calls
// exit) in one of the ways below. Exit code 0: it ended.
[[maybe_unused]] const bool forgetfulRan = [] {
    if (!qEnvironmentVariableIsSet(kForgetfulDb))
        return false;
    const QByteArray how = qgetenv("KV_SHUTDOWN_HOW");
    kv::db::ConnectParams params;
    params.database = qEnvironmentVariable(kForgetfulDb);
    static int argc = 1;
    static char name[] = "child";
    static char* argv[] = {name, nullptr};
    auto* app = new QCoreApplication(argc, argv);
    auto* conn = new Connection;
    conn->open(params);
    conn->scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS"));
    if (how == "exit with the connection open")
        std::exit(0);
    conn->close();
    delete conn;
    if (how == "exit with the application alive")
        std::exit(0);
    // The end of main: its objects gone, then exit with its result.
    delete app;
    std::exit(0);
}();

class DbShutdown : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setUpWithScript());
        conn->close();
    }
};

TEST_F(DbShutdown, AProcessWhoseAttachmentWasEndedFromOutsideEndsCleanly)
{
    // A race with the engine's own threads at exit: several runs side by side make it show.
    kv::test::expectChildrenEndCleanly(16, 4, [this](int run) {
        // Each run its own copy: the embedded engine takes a file exclusively.
        const QString copy = dir().filePath(QStringLiteral("run%1.fdb").arg(run));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!QFile::copy(databasePath(), copy)) {
            ADD_FAILURE() << "no copy of the database";
            return kv::test::ChildRun();
        }
        env.insert(QString::fromLatin1(kChildDb), copy);
        return kv::test::ChildRun{env, {}, {}};
    }, 60000);
}

TEST_F(DbShutdown, AProgramThatNeverEndsTheEngineItselfStillEnds)
{
    const char* hows[] = {"return from main", "exit with the application alive", "exit with the connection open"};
    kv::test::expectChildrenEndCleanly(3, 3, [&](int run) {
        const QString copy = dir().filePath(QStringLiteral("forgetful%1.fdb").arg(run));
        if (!QFile::copy(databasePath(), copy)) {
            ADD_FAILURE() << "no copy of the database";
            return kv::test::ChildRun();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kForgetfulDb), copy);
        env.insert(QStringLiteral("KV_SHUTDOWN_HOW"), QString::fromLatin1(hows[run]));
        return kv::test::ChildRun{env, {}, {}};
    }, 60000);
}

TEST_F(DbShutdown, TheValidationHelperEndsCleanly)
{
    // The helper validates a database in a process of its own; a fault at its end read as a failed validation.
    // The engine's service thread may still be ending when the helper does: seldom, so many runs.
    kv::test::expectChildrenEndCleanly(48, 4, [this](int run) {
        const QString copy = dir().filePath(QStringLiteral("check%1.fdb").arg(run));
        if (!QFile::copy(databasePath(), copy)) {
            ADD_FAILURE() << "no copy of the database";
            return kv::test::ChildRun();
        }
        return kv::test::ChildRun{QProcessEnvironment::systemEnvironment(), kv::db::validationHelper(),
                                  copy.toUtf8() + "\nSYSDBA\n\n"};
    }, 60000);
}

} // namespace
