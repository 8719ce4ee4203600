#include "platform/db/services.h"
#include "platform/db/statement.h"
#include "tests/support/fbtest.h"

#include <QFileInfo>

using namespace kv::db;

namespace {

class ServicesTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        EmbeddedDbTest::SetUp();
        auto c = connect();
        c->executeScript(QStringLiteral("CREATE TABLE T (ID INTEGER, NAME VARCHAR(20)); COMMIT;"));
        for (int i = 0; i < 50; ++i)
            c->execute(QStringLiteral("INSERT INTO T VALUES (:I, :N)"),
                       {{QStringLiteral("I"), i}, {QStringLiteral("N"), QStringLiteral("r\u00e9%1").arg(i)}});
        c->commit();
    }
};

TEST_F(ServicesTest, BackupRestoreAndValidate)
{
    const QString backupFile = dir().filePath(QStringLiteral("t.fbk"));
    auto attached = connect(); // the program backs up while it has the database open
    ServiceManager svc(params());
    const QStringList lines = svc.backup(backupFile);
    EXPECT_GT(QFileInfo(backupFile).size(), 0);
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("closing file, committing, and finishing")))
        << lines.join(u'\n').toStdString();

    ConnectParams copy = params();
    copy.database = dir().filePath(QStringLiteral("copy.fdb"));
    ServiceManager target(copy);
    EXPECT_FALSE(target.restore(backupFile, false).isEmpty());
    {
        Connection c;
        c.open(copy);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 50);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT NAME FROM T WHERE ID = 7")).toString(), QStringLiteral("r\u00e97"));
    }
    // Without replace an existing file is kept; with replace it is overwritten.
    EXPECT_THROW(target.restore(backupFile, false), DbError);
    EXPECT_NO_THROW(target.restore(backupFile, true));

    // Validation needs the database to itself.
    EXPECT_THROW(svc.validate(true, true), DbError);
    attached.reset();
    EXPECT_NO_THROW(svc.validate(true, true));
    EXPECT_NO_THROW(svc.validate(false, false));
}

TEST_F(ServicesTest, FailuresRaiseDbError)
{
    ServiceManager svc(params());
    EXPECT_THROW(svc.restore(dir().filePath(QStringLiteral("absent.fbk")), true), DbError);
    ConnectParams absent = params();
    absent.database = dir().filePath(QStringLiteral("absent.fdb"));
    try {
        ServiceManager(absent).backup(dir().filePath(QStringLiteral("x.fbk")));
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
}

} // namespace
