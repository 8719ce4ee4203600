/*
 * Builds one AflevDMod per test over a private copy of the full-schema database. The copy is
 * either a file in a temporary folder or, when m_onServer is set before SetUp, a uniquely named
 * file served by the host in KV_TEST_FB_HOST. SetUp first redirects the XDG locations, then opens
 * the connection, creates the registry and the "Week 1" list, opens the lists dataset and only
 * then builds the module with those members. TearDown destroys the module and the lists dataset
 * before closing the connection, and deletes a server copy.
 */
#pragma once

// A real database made by the program's own first run, a list, the settings store in a
// temporary folder, scripted dialogs and a note window double, around one AflevDMod.

#include "core/dmod/aflevdmod.h"
#include "core/schema/firstrun.h"
#include "core/settings/deliverysettings.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "tests/core/fullschema.h"
#include "tests/support/recordstats.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

// Lets googletest print QString values in failure messages as quoted text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kv::test {

// Answers the module's note window queries from public flags, which tests set. It counts calls to
// ReadOptions and SelectPartijImages so tests can check them. GetFHBriefnr always returns false,
// and the other updates do nothing.
class FakeNoteWindow : public core::NoteWindow
{
public:
    void ReadOptions() override { ++readOptions; }
    bool isVisible() const override { return visible; }
    void SetDeliveryDateTime(bool) override {}
    bool CheckPartijCount() override { return allowPartij; }
    bool IsGP() const override { return gp; }
    bool IsBBNote() const override { return bb; }
    void UpdateNoFustCharge() override {}
    void UpdateSortColumns(bool) override {}
    void CheckGPFustTotal(bool) override {}
    void UpdateGPFustControls() override {}
    void UpdateNoteTypeControls() override {}
    void SelectPartijImages() override { ++selectImages; }
    bool photoServiceBoxVisible() const override { return photoBox; }
    bool picturesTabShown() const override { return false; }
    void suspendPartijenGrid(bool) override {}
    bool GetFHBriefnr(bool, bool&, QString&) override { return false; }

    bool visible = true;
    bool allowPartij = true;
    bool gp = false;
    bool bb = false;
    bool photoBox = true;
    int readOptions = 0;
    int selectImages = 0;
};

class AflevDModTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Anything that uses the standard config or data locations then writes inside the
        // temporary folder.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        if (m_onServer) {
            // The same database, served by the loopback test server.
            if (qEnvironmentVariableIsEmpty("KV_TEST_FB_HOST") || qEnvironmentVariableIsEmpty("KV_TEST_FB_DBDIR"))
                GTEST_SKIP() << "KV_TEST_FB_HOST is not set: no Firebird test server";
            // A random file name keeps parallel runs apart in the shared server folder.
            const QString name = QStringLiteral("aflev-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
            m_serverFile = QDir(qEnvironmentVariable("KV_TEST_FB_DBDIR")).filePath(name);
            ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), m_serverFile));
            // The server form of the database name is host:path.
            m_params.database = qEnvironmentVariable("KV_TEST_FB_HOST") + u':' + m_serverFile;
            // The user defaults to SYSDBA, and the password is empty when its variable is unset.
            m_params.user = qEnvironmentVariable("KV_TEST_FB_USER", QStringLiteral("SYSDBA"));
            m_params.password = qEnvironmentVariable("KV_TEST_FB_PASSWORD");
        } else {
            m_params.database = m_dir.filePath(QStringLiteral("test.fdb"));
            ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), m_params.database));
            // Makes the copy writable by its owner, whatever the source file's permissions.
            QFile::setPermissions(m_params.database, QFile::ReadOwner | QFile::WriteOwner);
        }
        conn.open(m_params);
        reg = std::make_unique<settings::TYqRegistry>(
            settings::SettingsRoots{m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
        // Notes made by the helpers belong to this list unless a test passes another one.
        listId = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 1') RETURNING ID"))
                     .toLongLong();
        conn.commitRetaining();
        lists = std::make_unique<db::Dataset>(conn);
        lists->setTableName(QStringLiteral("AVBLISTMASTER"));
        lists->open();
        // The module keeps the connection, registry, delivery settings, dialogs, lists and window
        // from the fixture. Each of these is declared before mod, so they outlive it even without
        // TearDown.
        mod = std::make_unique<core::AflevDMod>(conn, *reg, delivery, dialogs);
        mod->setListMaster(lists.get());
        mod->setDefaultPicturesFolder(m_dir.filePath(QStringLiteral("pics/")));
        mod->setNoteWindow(&window);
    }

    void TearDown() override
    {
        // The module and the dataset use conn, so they go before it closes.
        mod.reset();
        lists.reset();
        if (conn.isOpen())
            conn.close();
        // Only server copies are removed here; a local file goes with the temporary folder.
        if (!m_serverFile.isEmpty())
            QFile::remove(m_serverFile);
    }

    // A second attachment to the test database.
    std::unique_ptr<db::Connection> connect() const
    {
        // A separate attachment with the same parameters, for tests that need a second session on
        // the same database.
        auto c = std::make_unique<db::Connection>();
        c->open(m_params);
        return c;
    }

    // A note of the list with count partijen (containers of fustcode, fustcount each); returns its ID.
    qint64 addNote(int veilingnr, const QString& nr, int count, int fustcode = 0, int fustcount = 4)
    {
        // Supplier 1, sold today by the server's clock, type 0.
        const qint64 id = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, "
                                                     "JQVEILINGNR, SELLDATE, ABTYPE) VALUES (:L, 1, :N, :V, "
                                                     "CURRENT_DATE, 0) RETURNING ID"),
                                      {{QStringLiteral("L"), listId}, {QStringLiteral("N"), nr},
                                       {QStringLiteral("V"), veilingnr}})
                              .toLongLong();
        for (int n = 1; n <= count; ++n)
            conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, "
                                        "AANTALPERFUST) VALUES (:A, :P, 100, :FC, :F, 50)"),
                         {{QStringLiteral("A"), id}, {QStringLiteral("P"), n}, {QStringLiteral("FC"), fustcount},
                          {QStringLiteral("F"), fustcode}});
        conn.commitRetaining();
        return id;
    }

    QVariant scalar(const QString& sql) { return conn.scalar(sql); }

    // The records the program's attachment read from tables so far, by the engine's own count.
    qint64 recordsRead() { return kv::test::recordsRead(conn); }

    QTemporaryDir m_dir;
    // Derived fixtures set this in their constructor; SetUp then uses the server or skips.
    bool m_onServer = false; // set before SetUp to use the test server
    QString m_serverFile;
    db::ConnectParams m_params;
    db::Connection conn;
    std::unique_ptr<settings::TYqRegistry> reg;
    core::DeliverySettings delivery;
    ScriptedDialogs dialogs;
    FakeNoteWindow window;
    qint64 listId = 0;
    std::unique_ptr<db::Dataset> lists;
    std::unique_ptr<core::AflevDMod> mod;
};

} // namespace kv::test
