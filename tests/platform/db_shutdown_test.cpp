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
