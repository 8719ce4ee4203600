// The embedded engine outlasts any time without an attachment: the client library unloads a module that
// nobody used for a minute, and a program that sat idle longer must still open its database and run its
// services. A program of its own, as it waits past that minute while the other tests run.

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/services.h"
#include "tests/support/fbtest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Longer than the client library keeps an unused engine module (60 s).
constexpr auto kIdle = std::chrono::seconds(75);

class DbIdle : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setUpWithScript(QStringLiteral("CREATE TABLE T (N INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (7);\nCOMMIT;\n")));
        conn->close();
        conn.reset();
    }
};

TEST_F(DbIdle, TheDatabaseOpensAfterTheEngineSatUnusedForLongerThanItsUnloadTime)
{
    std::this_thread::sleep_for(kIdle);

    try {
        kv::db::ServiceManager(params()).setReadWrite();
        kv::db::Connection c;
        c.open(params());
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT N FROM T")).toInt(), 7);
        c.close();
    } catch (const kv::db::DbError& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
}

} // namespace
