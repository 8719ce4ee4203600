/*
 * Gives each embedded-database test its own database file by copying a template that is created
 * once per process for each set of creation options. Each server test instead gets a new, uniquely
 * named database created on the configured server, which is deleted after the test. One static
 * temporary folder holds all templates, and a static map keyed by page size, charset and dialect
 * finds them. EmbeddedDbTest::SetUp must run before connect() or params() are used;
 * setUpWithScript runs it itself.
 */
#include "tests/support/fbtest.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace kv::test {

namespace {

// Creating a database costs a second or more (the engine writes it synchronously), so each test
// gets a copy of one made once per process with the same options.
QString templateFor(const db::CreateOptions& options)
{
    static QTemporaryDir folder;
    static QHash<QString, QString> made;
    // For example, pageSize 8192 and dialect 3 give a key of the form "8192-<charset>-3", so tests
    // with equal options share one template file.
    const QString key = QStringLiteral("%1-%2-%3").arg(options.pageSize).arg(options.charset).arg(options.dialect);
    auto it = made.find(key);
    if (it != made.end())
        return it.value();
    db::ConnectParams p;
    p.database = folder.filePath(key + QStringLiteral(".fdb"));
    db::Connection::createDatabase(p, options);
    made.insert(key, p.database);
    return p.database;
}

} // namespace

void EmbeddedDbTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_params.database = m_dir.filePath(QStringLiteral("test.fdb"));
    m_params.user = QStringLiteral("SYSDBA");
    // QFile::copy fails if the target exists, so this relies on m_dir being new for every fixture.
    ASSERT_TRUE(QFile::copy(templateFor(m_options), m_params.database));
    // Gives the owner read and write access to the copy, whatever permissions it carried over from
    // the template.
    QFile::setPermissions(m_params.database, QFile::ReadOwner | QFile::WriteOwner);
}

bool EmbeddedDbTest::setUpWithScript(const QString& script)
{
    // The qualified call runs this class's SetUp even if a derived fixture overrides it.
    EmbeddedDbTest::SetUp();
    // A failed ASSERT inside SetUp only returns from SetUp, so the failure has to be checked here
    // before connecting.
    if (HasFatalFailure() || IsSkipped())
        return false;
    conn = connect();
    if (!script.isEmpty())
        conn->executeScript(script);
    return true;
}

std::unique_ptr<db::Connection> EmbeddedDbTest::connect() const
{
    auto c = std::make_unique<db::Connection>();
    c->open(m_params);
    return c;
}

bool ServerDbTest::serverConfigured()
{
    return !qEnvironmentVariableIsEmpty("KV_TEST_FB_HOST") && !qEnvironmentVariableIsEmpty("KV_TEST_FB_DBDIR");
}

void ServerDbTest::SetUp()
{
    if (!serverConfigured())
        GTEST_SKIP() << "KV_TEST_FB_HOST is not set: no Firebird test server";
    // A random 128-bit id keeps the name of each run's database distinct in the shared folder.
    const QString name = QStringLiteral("t-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
    m_file = QDir(qEnvironmentVariable("KV_TEST_FB_DBDIR")).filePath(name);
    m_params.database = qEnvironmentVariable("KV_TEST_FB_HOST") + u':' + m_file;
    m_params.user = qEnvironmentVariable("KV_TEST_FB_USER", QStringLiteral("SYSDBA"));
    m_params.password = qEnvironmentVariable("KV_TEST_FB_PASSWORD");
    db::Connection::createDatabase(m_params);
}

void ServerDbTest::TearDown()
{
    // TearDown also runs after a skip, when m_file is still empty.
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

std::unique_ptr<db::Connection> ServerDbTest::connect() const
{
    auto c = std::make_unique<db::Connection>();
    c->open(m_params);
    return c;
}

} // namespace kv::test
