#pragma once

// The restore tests' set-up: the program's global module open on a database of ours with two countries, the
// backup module over it, and archives made of a database file or a gbak backup.

#include "core/dmod/backup.h"
#include "tests/core/backup_testutil.h"
#include "tests/core/globaldmod_fixture.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace kv::backuptest {

// The program's global module open on a database of ours with two countries, and the backup module over it.
class BackupModuleTest : public kv::test::GlobalDmodTest
{
protected:
    void SetUp() override
    {
        GlobalDmodTest::SetUp();
        if (HasFatalFailure())
            return;
        makeModules();
        ASSERT_TRUE(m_global->JQDatabase().isOpen()) << m_dialogs.allTexts().join(u'\n').toStdString();
        m_dialogs.clear();
        m_global->JQDatabase().execute(QStringLiteral("INSERT INTO UBDLANDCODES VALUES ('NL', 'Nederland')"));
        m_global->JQDatabase().execute(QStringLiteral("INSERT INTO UBDLANDCODES VALUES ('DE', 'Duitsland')"));
        m_global->JQDatabase().commitRetaining();
    }

    void TearDown() override
    {
        m_backup.reset();
        m_global.reset();
    }

    // The global module on the database the settings name, and the backup module on it.
    void makeModules()
    {
        m_backup.reset();
        m_global.reset();
        m_global = openGlobal(m_dialogs);
        m_backup = std::make_unique<core::BackupModule>(backupEnvironment());
    }

    core::BackupEnvironment backupEnvironment()
    {
        core::BackupEnvironment b;
        b.global = m_global.get();
        b.settings = m_settings.get();
        b.dbaseFolder = dbaseFolder();
        b.tempFolder = QDir(m_dir.path()).filePath(QStringLiteral("temp"));
        b.defaultBackupFolder = backupFolder();
        b.picturesFolder = [this] { return picturesFolder(); };
        b.isUserAdmin = [] { return true; };
        // This computer as the server's host names it: a fresh machine without /etc/hosts knows no "localhost".
        b.computerName = [] { return QStringLiteral("127.0.0.1"); };
        b.companyName = [] { return QStringLiteral("Kwekerij Zonneveld"); };
        b.importCodeLists = [this] { ++m_codeListImports; };
        b.mailHandOff = [this](const kv::util::MailDraft& d) {
            m_mails << d;
            return true;
        };
        return b;
    }

    QString picturesFolder() const { return QDir(m_dir.path()).filePath(QStringLiteral("beelden")); }

    kv::test::ScriptedDialogs m_dialogs{false};
    std::unique_ptr<core::TJQglobalDmod> m_global;
    std::unique_ptr<core::BackupModule> m_backup;
    QList<kv::util::MailDraft> m_mails;
    int m_codeListImports = 0;
};

class RestoreFixture : public BackupModuleTest
{
protected:
    void SetUp() override
    {
        BackupModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        QDir().mkpath(work());
        s_log = &m_log;
        m_previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (s_log)
                s_log->append(text);
        });
    }

    void TearDown() override
    {
        BackupModuleTest::TearDown();
        qInstallMessageHandler(m_previousHandler);
        s_log = nullptr;
    }

    QString work() const { return QDir(m_dir.path()).filePath(QStringLiteral("werk")); }
    QString archive() const { return QDir(backupFolder()).filePath(QStringLiteral("terug.ebu")); }

    // A copy of a fresh database of ours with the two countries, made with isql-fb.
    QString ourDatabase(const QString& name)
    {
        const QString path = QDir(work()).filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(QDir(templateFolder()).filePath(QStringLiteral("JQEAB.FDB")), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const ToolRun r = isql(path, QStringLiteral("INSERT INTO UBDLANDCODES VALUES ('NL', 'Nederland');\n"
                                                    "INSERT INTO UBDLANDCODES VALUES ('BE', 'Belgie');\nCOMMIT;\n"));
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        return path;
    }

    // The archive holds source as entry, beside a message file and settings of its own.
    void makeArchive(const QString& source, const QString& entry)
    {
        QFile::remove(archive());
        const ToolRun made = run(QStringLiteral("python3"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                 "    z.write(sys.argv[2], sys.argv[3])\n"
                                                 "    z.writestr('a.xml', 'uit archief')\n"
                                                 "    z.writestr('JQDBase.ini', '[DBase]\\nVersion=9.9\\n')\n"),
                                  archive(), source, entry});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    }

    // gbak's backup of database.
    QString gbakBackup(const QString& database)
    {
        const QString fbk = database + QStringLiteral(".fbk");
        QFile::remove(fbk);
        const ToolRun r = run(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                       database, fbk});
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        return fbk;
    }

    // Each source, as its archive entry, is refused with a text that holds shown and not hidden, and leaves the
    // user's database as it was.
    void expectEachRefused(const std::vector<std::pair<QString, QString>>& sources, const QString& shown, const QString& hidden)
    {
        const ino_t database = inode(dbPath());
        for (const auto& [source, entry] : sources) {
            SCOPED_TRACE(entry.toStdString());
            m_dialogs.clear();
            makeArchive(source, entry);
            bool restored = true;
            EXPECT_NO_THROW(restored = m_backup->RestoreBackup(archive()));
            EXPECT_FALSE(restored);
            m_dialogs.verifyDone();
            const QString texts = m_dialogs.allTexts().join(u'\n');
            EXPECT_TRUE(texts.contains(shown)) << texts.toStdString();
            EXPECT_FALSE(texts.contains(hidden)) << texts.toStdString();
            expectUnchanged(database);
        }
    }

    // The refused restore left everything of the user's as it was.
    void expectUnchanged(ino_t database)
    {
        const QString shown = m_dialogs.allTexts().join(u'\n');
        EXPECT_TRUE(shown.contains(QStringLiteral("Uw huidige database is niet veranderd."))) << shown.toStdString();
        EXPECT_EQ(inode(dbPath()), database);
        ASSERT_TRUE(m_global->JQDatabase().isOpen()) << shown.toStdString();
        EXPECT_EQ(m_global->JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES")).toInt(), 2);
        EXPECT_FALSE(iniVersion().isEmpty());
        EXPECT_FALSE(fileBytes(iniPath()).contains("9.9"));
        EXPECT_FALSE(QFileInfo::exists(dbaseFolder() + QStringLiteral("/a.xml")));
        EXPECT_EQ(QDir(dbaseFolder()).entryList({QStringLiteral(".kv-*")}, QDir::AllEntries | QDir::Hidden).size(), 0);
        EXPECT_EQ(m_codeListImports, 0);
    }

    // What went to the log during the test.
    QStringList m_log;
    static inline QStringList* s_log = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace kv::backuptest
