// A process whose attachment was ended from outside still ends cleanly: no engine thread outlives the
// client library, which unloads the engine when the process ends.

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "tests/support/fbtest.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using kv::db::Connection;
using kv::db::DbError;

namespace {

constexpr const char* kChildDb = "KV_SHUTDOWN_TEST_DB";

// The child: a window's rows are open when another session ends its attachment (an administrator, a server
// restarted); the next read reports the lost connection, the connection is closed and the process ends as the
// program's main does, straight away, while the engine is still busy finishing that attachment.
// Exit code 0: the lost connection was reported and the process ended without a fault.
[[maybe_unused]] const bool childRan = [] {
    if (!qEnvironmentVariableIsSet(kChildDb))
        return false;
    static int argc = 1;
    static char name[] = "child";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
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
    kv::db::shutdownEngine();
    std::exit(code);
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
    constexpr int kRuns = 16;
    constexpr int kSideBySide = 4;
    for (int first = 0; first < kRuns; first += kSideBySide) {
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < kSideBySide; ++i) {
            // Each run its own copy: the embedded engine takes a file exclusively.
            const QString copy = dir().filePath(QStringLiteral("run%1.fdb").arg(first + i));
            ASSERT_TRUE(QFile::copy(databasePath(), copy));
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kChildDb), copy);
            child->setProcessEnvironment(env);
            child->setProcessChannelMode(QProcess::ForwardedChannels);
            child->start(QCoreApplication::applicationFilePath(), {});
            ASSERT_TRUE(child->waitForStarted());
            children.push_back(std::move(child));
        }
        for (auto& child : children) {
            if (!child->waitForFinished(60000)) {
                child->kill();
                child->waitForFinished();
                ADD_FAILURE() << "the child did not end";
                continue;
            }
            EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << "ended by signal " << child->exitCode();
            if (child->exitStatus() == QProcess::NormalExit)
                EXPECT_EQ(child->exitCode(), 0);
        }
    }
}

} // namespace
