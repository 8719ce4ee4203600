// The start of the program with database faults: a damaged setting, a failing delivery module, the error report.

#include "core/dmod/lists.h"
#include "core/startup/folders.h"
#include "core/startup/startup.h"
#include "core/ui/application.h"
#include "platform/settings/appsettings.h"
#include "schema_testutil.h"
#include "tests/support/recordedmail.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kv::schematest::isql;

class ApplicationDbErrors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const char* names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "HOME", "XDG_RUNTIME_DIR",
                               "XDG_CONFIG_DIRS"};
        for (const char* name : names) {
            const QString folder = m_dir.filePath(QString::fromLatin1(name));
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_saved.append({QByteArray(name), qgetenv(name), qEnvironmentVariableIsSet(name)});
            qputenv(name, QFile::encodeName(folder));
        }
    }

    void TearDown() override
    {
        for (const Saved& s : m_saved) {
            if (s.wasSet)
                qputenv(s.name.constData(), s.value);
            else
                qunsetenv(s.name.constData());
        }
    }

    static kv::core::AppFolders folders() { return kv::core::AppFolders::fromEnvironment(); }
    static QString lastListId()
    {
        kv::settings::AppSettings settings;
        settings.setUp();
        return settings.Reg().readString(QStringLiteral("LastListID"), QString());
    }
    // The questions of every first start: the upgrade of a new program version on a workstation
    // without the master right (declined), the first list, and the picture settings (ignored for good;
    // the window asks that once per process, so only one test may leave it unset).
    static void scriptFirstStart(kv::test::ScriptedDialogs& dialogs, std::optional<QString> listName)
    {
        dialogs.expect(kv::ui::Button::Ok | kv::ui::Button::Cancel, kv::ui::Button::Cancel, QStringLiteral("geupdate"));
        dialogs.expectInput(std::move(listName), QStringLiteral("aanvoerbrievenlijst"));
        dialogs.expect(kv::ui::Button::Yes | kv::ui::Button::No | kv::ui::Button::Ignore, kv::ui::Button::Ignore,
                       QStringLiteral("beeldveilen"));
    }
    // A first start with the list "Seizoen"; the program is shut down again.
    void firstStart()
    {
        kv::test::ScriptedDialogs dialogs;
        scriptFirstStart(dialogs, QStringLiteral("Seizoen"));
        kv::core::Application program(dialogs);
        ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
        program.shutdown();
        dialogs.verifyDone();
    }
    static void writeSetting(const QString& name, const QString& value)
    {
        kv::settings::AppSettings settings;
        settings.setUp();
        settings.Reg().writeString(name, value);
    }
    static QString storedVersion()
    {
        return isql(folders().DatabaseFileName, QStringLiteral("SELECT TRIM(DBASEVERSION) FROM SETTINGS;")).value(0);
    }

    struct Saved
    {
        QByteArray name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir m_dir;
    QList<Saved> m_saved;
};

TEST_F(ApplicationDbErrors, OverlongLastListIdIsNoDatabaseFault)
{
    firstStart();
    writeSetting(QStringLiteral("LastListID"), QStringLiteral("12345678901234567890123"));

    kv::test::ScriptedDialogs dialogs;
    {
        kv::core::Application program(dialogs);
        ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
        EXPECT_EQ(program.lists()->currentListName(), QStringLiteral("Seizoen"));
        program.shutdown();
    }
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(storedVersion(), kv::core::ProgramVersion());
}

} // namespace
