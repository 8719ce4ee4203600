#include "platform/db/cancellable.h"
#include "platform/db/services.h"
#include "platform/db/statement.h"
#include "tests/support/fbtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <clocale>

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

// A backup that leaves the old row versions of an update and a delete to the sweep holds the same rows as one
// that collects them: the committed ones, as they are now.
TEST_F(ServicesTest, BackupLeavingGarbageHoldsTheSameRows)
{
    {
        auto c = connect();
        c->execute(QStringLiteral("UPDATE T SET NAME = 'nieuw' || ID"));
        c->execute(QStringLiteral("DELETE FROM T WHERE ID >= 40"));
        c->commit();
    }
    QStringList rows;
    for (const auto garbage : {ServiceManager::Garbage::Leave, ServiceManager::Garbage::Collect}) {
        const QString backupFile = dir().filePath(QStringLiteral("g%1.fbk").arg(int(garbage)));
        ServiceManager(params()).backup(backupFile, garbage);
        ConnectParams copy = params();
        copy.database = dir().filePath(QStringLiteral("g%1.fdb").arg(int(garbage)));
        ServiceManager(copy).restore(backupFile, false);
        Connection c;
        c.open(copy);
        rows << c.scalar(QStringLiteral("SELECT COUNT(*) || ' ' || LIST(NAME, ',') FROM (SELECT NAME FROM T ORDER BY ID)"))
                    .toString();
    }
    EXPECT_EQ(rows.at(0), rows.at(1));
    EXPECT_TRUE(rows.at(0).startsWith(QStringLiteral("40 nieuw0,nieuw1,"))) << rows.at(0).toStdString();
}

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

// Progress comes line by line while the service runs; a cancel stops it, after which the service has
// let go of the database (validation needs it to itself) and the output file no longer grows.
TEST_F(ServicesTest, LinesAsTheyComeAndCancel)
{
    {
        auto c = connect();
        c->executeScript(QStringLiteral("CREATE TABLE BIG (ID INTEGER, PAD VARCHAR(200)); COMMIT;"));
        c->executeScript(QStringLiteral(
            "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 60000) DO BEGIN "
            "INSERT INTO BIG VALUES (:I, LPAD('', 200, UUID_TO_CHAR(GEN_UUID()))); I = I + 1; END END^\nSET TERM ; ^\nCOMMIT;"));
        c->commit();
    }
    const QString backupFile = dir().filePath(QStringLiteral("big.fbk"));
    ServiceManager svc(params());
    QStringList seen;
    svc.setLineHandler([&](const QString& line) { seen << line; });
    bool cancel = false;
    svc.setCancelCheck([&] {
        // Cancelled once the big table's data is on its way.
        cancel = cancel || seen.join(u'\n').contains(QStringLiteral("records written"));
        return cancel;
    });
    try {
        svc.backup(backupFile);
        FAIL() << "not cancelled";
    } catch (const DbError& e) {
        EXPECT_TRUE(isCancelError(e)) << e.message().toStdString();
    }
    EXPECT_TRUE(seen.join(u'\n').contains(QStringLiteral("writing data for table BIG"))) << seen.join(u'\n').toStdString();
    EXPECT_FALSE(seen.join(u'\n').contains(QStringLiteral("closing file, committing, and finishing")));

    // The service's attachment goes away soon after the cancel.
    ServiceManager check(params());
    QElapsedTimer waited;
    waited.start();
    bool alone = false;
    while (!alone && waited.elapsed() < 20000) {
        try {
            check.validate(false, true);
            alone = true;
        } catch (const DbError&) {
            QThread::msleep(200);
        }
    }
    EXPECT_TRUE(alone);
    const qint64 size = QFileInfo(backupFile).size();
    QThread::msleep(1500);
    EXPECT_EQ(QFileInfo(backupFile).size(), size);

    // Uncancelled, the same backup completes.
    svc.setCancelCheck({});
    seen.clear();
    svc.backup(backupFile);
    EXPECT_TRUE(seen.join(u'\n').contains(QStringLiteral("closing file, committing, and finishing")));
}

// File names with letters outside ASCII, also when the process runs in the C locale (a second run of
// this test sets it).
TEST_F(ServicesTest, NonAsciiFileNames)
{
    connect(); // the engine is loaded
    // A locale without UTF-8 for what the engine does from here on.
    std::setlocale(LC_CTYPE, "C");
    QDir(dir().path()).mkdir(QStringLiteral("Zo\u00eb back-up"));
    const QString folder = dir().filePath(QStringLiteral("Zo\u00eb back-up"));
    const QString backupFile = folder + QStringLiteral("/kw\u00e9kerij.fbk");
    ServiceManager(params()).backup(backupFile);
    ASSERT_GT(QFileInfo(backupFile).size(), 0);
    ConnectParams copy = params();
    copy.database = folder + QStringLiteral("/h\u00e9rsteld.fdb");
    ServiceManager(copy).restore(backupFile, false);
    Connection c;
    c.open(copy);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 50);
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace
