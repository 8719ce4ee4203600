// The start of the program with database faults: a damaged setting, a failing delivery module, the error report.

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
#include <QUrl>
#include <QUrlQuery>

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

// A table missing at the open: "Error DB 1"; Yes offers the error report, which goes to the user's mail program
// addressed to support by name; the database is marked for an upgrade at the next start.
TEST_F(ApplicationDbErrors, ErrorDb1MailsTheReport)
{
    firstStart();
    isql(folders().DatabaseFileName, QStringLiteral("DROP TABLE UBDLANDCODES; COMMIT;"));

    kv::test::RecordedMail mail;
    kv::test::ScriptedDialogs dialogs;
    dialogs.expect(kv::ui::Button::Ok | kv::ui::Button::Cancel, kv::ui::Button::Cancel, QStringLiteral("geupdate"));
    dialogs.expect(kv::ui::Button::Yes | kv::ui::Button::No, kv::ui::Button::Yes, QStringLiteral("Error DB 1"));
    dialogs.expect(kv::ui::Button::Ok | kv::ui::Button::Cancel, kv::ui::Button::Ok, QStringLiteral("Klik op Ok om de melding te e-mailen"));
    {
        kv::core::Application program(dialogs);
        program.start();
        program.shutdown();
    }
    dialogs.verifyDone();
    ASSERT_EQ(mail.calls().size(), 1);
    const QStringList args = mail.calls().first().arguments;
    EXPECT_EQ(mail.calls().first().program, QStringLiteral("xdg-email"));
    // One mailto: link holds recipient, subject and body.
    const QStringList links = args.filter(QRegularExpression(QStringLiteral("^mailto:")));
    ASSERT_EQ(links.size(), 1) << args.join(u' ').toStdString();
    const QUrl link(links.first());
    EXPECT_EQ(link.path(QUrl::FullyDecoded), QStringLiteral("Ostrevan support <support@ostrevan.nl>"));
    const QUrlQuery query(link);
    const QString subject = query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
    EXPECT_TRUE(subject.startsWith(QStringLiteral("Foutmelding Kolvanta EAB %1 database van ").arg(kv::core::ProgramVersion())))
        << subject.toStdString();
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(QStringLiteral("UBDLANDCODES"))) << body.toStdString();
    EXPECT_EQ(storedVersion(), QStringLiteral("0.0.0.0"));
}

// The delivery module cannot open its tables: the database report with the context "Afleverings", and the mark.
TEST_F(ApplicationDbErrors, FailedDeliveryModuleReportsAndMarks)
{
    firstStart();
    isql(folders().DatabaseFileName, QStringLiteral("DROP TABLE INCOTERMS; COMMIT;"));

    kv::test::RecordedMail mail;
    kv::test::ScriptedDialogs dialogs;
    dialogs.expect(kv::ui::Button::Yes | kv::ui::Button::No, kv::ui::Button::No,
                   QStringLiteral("Error DB 1\r\nDe Afleverings database of een tabel kan niet geopend worden."));
    {
        kv::core::Application program(dialogs);
        EXPECT_TRUE(program.start());
        program.shutdown();
    }
    dialogs.verifyDone();
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("-INCOTERMS"))) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_TRUE(mail.calls().isEmpty());
    EXPECT_EQ(storedVersion(), QStringLiteral("0.0.0.0"));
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
