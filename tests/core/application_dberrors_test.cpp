// The start of the program with database faults: a damaged setting, a table of the program missing.

#include "core/dmod/lists.h"
#include "core/startup/folders.h"
#include "core/startup/startup.h"
#include "core/ui/application.h"
#include "platform/settings/appsettings.h"
#include "schema_testutil.h"
#include "tests/core/application_testutil.h"
#include "tests/support/recordedmail.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/userfolders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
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
    }

    static kv::core::AppFolders folders() { return kv::core::AppFolders::fromEnvironment(); }
    static QString lastListId()
    {
        kv::settings::AppSettings settings;
        settings.setUp();
        return settings.Reg().readString(QStringLiteral("LastListID"), QString());
    }
    // A first start with the list "Seizoen"; the program is shut down again.
    void firstStart()
    {
        kv::test::firstStartWithList();
        ASSERT_FALSE(HasFatalFailure());
    }
    static void writeInteger(const QString& name, int value)
    {
        kv::settings::AppSettings settings;
        settings.setUp();
        settings.Reg().writeInteger(name, value);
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

    kv::test::TempUserFolders m_dir;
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

// A table of the program missing: the file is not the program's schema, so the start refuses it before the normal
// open, naming the table, with Annuleren ending the start; no "Error DB 1", no report to mail, no mark for an
// upgrade. (A table that cannot be opened in a database that passed the check still gives "Error DB 1": see the
// global module's tests.)
TEST_F(ApplicationDbErrors, AMissingTableIsRefusedAtTheStart)
{
    firstStart();
    const QString database = folders().DatabaseFileName;
    // The second missing table comes on top of the first: each is named.
    for (const QString& table : {QStringLiteral("UBDLANDCODES"), QStringLiteral("INCOTERMS")}) {
        SCOPED_TRACE(table.toStdString());
        isql(database, QStringLiteral("DROP TABLE %1; COMMIT;").arg(table));
        kv::test::RecordedMail mail;
        kv::test::ScriptedDialogs dialogs;
        dialogs.expect(kv::ui::Button::Ok | kv::ui::Button::Cancel, kv::ui::Button::Cancel, table);
        {
            kv::core::Application program(dialogs);
            EXPECT_FALSE(program.start());
            program.shutdown();
        }
        dialogs.verifyDone();
        EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
        EXPECT_TRUE(dialogs.anyContains(QStringLiteral("niet geopend en niet gewijzigd")));
        EXPECT_FALSE(dialogs.anyContains(QStringLiteral("Error DB 1")));
        EXPECT_TRUE(mail.calls().isEmpty());
        EXPECT_EQ(storedVersion(), kv::core::ProgramVersion());
    }
}

// A second program on the same database file: the user is told it is in use by another program, not that it may be
// damaged and a backup should be restored; nothing is marked or reported.
TEST_F(ApplicationDbErrors, ADatabaseOpenInAnotherProgramIsSaidToBeInUse)
{
    firstStart();
    // Another program holds the file: isql-fb, connected and waiting for its next statement.
    QProcess other;
    other.setProcessEnvironment(kv::schematest::isqlEnvironment());
    other.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), folders().DatabaseFileName});
    ASSERT_TRUE(other.waitForStarted());
    other.write("SELECT 'verbonden' FROM RDB$DATABASE;\n");
    QString seen;
    for (int i = 0; i < 600 && !seen.contains(QStringLiteral("verbonden")); ++i)
        if (other.waitForReadyRead(100))
            seen += QString::fromUtf8(other.readAllStandardOutput());
    ASSERT_TRUE(seen.contains(QStringLiteral("verbonden"))) << seen.toStdString();

    kv::test::RecordedMail mail;
    kv::test::ScriptedDialogs dialogs;
    {
        kv::core::Application program(dialogs);
        program.start();
        program.shutdown();
    }
    other.closeWriteChannel();
    other.waitForFinished();
    const QString told = dialogs.allTexts().join(u'\n');
    EXPECT_TRUE(told.contains(QStringLiteral("De database is in gebruik door een ander programma"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(folders().DatabaseFileName))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("backup"))) << told.toStdString();
    EXPECT_TRUE(mail.calls().isEmpty());
    EXPECT_NE(storedVersion(), QStringLiteral("0.0.0.0"));
}

} // namespace
