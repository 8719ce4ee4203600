#pragma once

#include "platform/db/connection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kv::test {

// A fresh embedded database file in a temporary folder for each test.
class EmbeddedDbTest : public ::testing::Test
{
protected:
    void SetUp() override;

    // Params of the test database (user SYSDBA, charset NONE).
    const db::ConnectParams& params() const { return m_params; }
    const QString& databasePath() const { return m_params.database; }
    const QTemporaryDir& dir() const { return m_dir; }
    // A new open connection to the test database.
    std::unique_ptr<db::Connection> connect() const;
    // Makes the database, opens conn on it and runs script; false when the test cannot go on.
    bool setUpWithScript(const QString& script = {});

    std::unique_ptr<db::Connection> conn;

    // Made by SetUp before the database is created; override to change them.
    db::CreateOptions m_options;

private:
    QTemporaryDir m_dir;
    db::ConnectParams m_params;
};

// A fresh database on the loopback test server (KV_TEST_FB_HOST, _USER, _PASSWORD, _DBDIR);
// the test is skipped when the server is not configured. The file is removed afterwards.
class ServerDbTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    const db::ConnectParams& params() const { return m_params; }
    std::unique_ptr<db::Connection> connect() const;
    // Whether the variables of the test server are set.
    static bool serverConfigured();

private:
    db::ConnectParams m_params;
    QString m_file;
};

} // namespace kv::test
