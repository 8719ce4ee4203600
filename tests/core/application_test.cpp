// The program's start-up and shutdown order against empty user folders, with a real embedded database.

#include "core/dmod/lists.h"
#include "core/settings/codelistkeys.h"
#include "core/startup/folders.h"
#include "core/startup/startup.h"
#include "core/ui/application.h"
#include "core/ui/jqinstalgform.h"
#include "core/ui/mainwindow.h"
#include "core/ui/networkusers.h"
#include "core/ui/progressmemoform.h"
#include "platform/db/dataset.h"
#include "platform/settings/appsettings.h"
#include "schema_testutil.h"
#include "tests/core/application_testutil.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/userfolders.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using kv::schematest::isql;

// Each test gets a fresh TempUserFolders in m_dir. The helpers below read folders and settings
// from the environment, so every start and isql call in a test works on those folders.
class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends the test before any program is built, so no test runs against
        // unprepared folders.
        ASSERT_TRUE(m_dir.isValid());
    }

    // Recomputed on every call from the environment, so it gives the same paths before a start,
    // during it and after the program object is gone.
    static kv::core::AppFolders folders() { return kv::core::AppFolders::fromEnvironment(); }
    // Opens its own AppSettings after the program has stored its state. It returns an empty
    // QString when LastListID was never written, which never equals a number string.
    static QString lastListId()
    {
        kv::settings::AppSettings settings;
        settings.setUp();
        return settings.Reg().readString(QStringLiteral("LastListID"), QString());
    }
    // The questions of every first start: the first list, and the picture settings (answered "Ja": there is no
    // window for them yet, so that says so and the question stays for the next start; the window asks once per
    // process). The database this start makes needs no upgrade: no question about one.
    static void scriptFirstStart(kv::test::ScriptedDialogs& dialogs, std::optional<QString> listName)
    {
        // The list question comes first. listName is moved in, so a caller can pass a name, as
        // "Seizoen", or std::nullopt.
        dialogs.expectInput(std::move(listName), QStringLiteral("aanvoerbrievenlijst"));
        // The picture-settings question must offer exactly Yes, No and Ignore; answering Yes leads
        // to the Information message checked later.
        dialogs.expect(kv::ui::Button::Yes | kv::ui::Button::No | kv::ui::Button::Ignore, kv::ui::Button::Yes,
                       QStringLiteral("beeldveilen"));
    }
    // Finds the main window by object name and visibility instead of asking Application. It
    // therefore still works after shutdown() and returns nullptr when no such window is visible.
    static QWidget* shownMainWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"JQaflevform" && w->isVisible())
                return w;
        return nullptr;
    }

    kv::test::TempUserFolders m_dir;
};

TEST_F(ApplicationTest, FirstStartMakesEverythingAndTheNextStartReopensTheList)
{
    const kv::core::AppFolders f = folders();
    ASSERT_TRUE(f.isComplete());
    // -1 marks "not yet read". The value set inside the block is compared after program and
    // dialogs are destroyed.
    qint64 listId = -1;
    {
        // The scope makes Application release the database before the outside checks below run.
        kv::test::ScriptedDialogs dialogs;
        scriptFirstStart(dialogs, QStringLiteral("Seizoen"));
        kv::core::Application program(dialogs);
        // On failure the message carries every dialog text shown, which usually names the step
        // that refused.
        ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
        // Every scripted question was asked; a skipped first-list or picture question fails here.
        dialogs.verifyDone();

        for (const QString& folder : f.foldersToCreate())
            EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
        EXPECT_TRUE(QFile::exists(f.DatabaseFileName));
        ASSERT_TRUE(program.startup().settings());
        // The stored FileVersionString must equal ProgramVersion() after a first start.
        EXPECT_EQ(program.startup().settings()->Reg().readString(QStringLiteral("FileVersionString"), QString()),
                  kv::core::ProgramVersion());

        QWidget* window = shownMainWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(window, program.mainWindow());
        auto* listLabel = window->findChild<QLabel*>(QStringLiteral("LISTDESCR"));
        ASSERT_TRUE(listLabel);
        EXPECT_TRUE(listLabel->text().contains(QStringLiteral("Seizoen")));
        listId = program.lists()->currentListId();
        EXPECT_GE(listId, 0);

        // While the program runs, the embedded engine holds the file for itself.
        bool openedElsewhere = true;
        isql(f.DatabaseFileName, QStringLiteral("SELECT 1 FROM RDB$DATABASE;"), &openedElsewhere);
        EXPECT_FALSE(openedElsewhere);

        // Answering Yes to the picture question gives exactly this one Information text, and the
        // stored flag stays absent below.
        EXPECT_EQ(dialogs.texts(kv::ui::Icon::Information),
                  QStringList{QStringLiteral("De beeldveilinstellingen kunnen in deze versie van het programma nog niet "
                                             "worden ingevuld; dat komt in een latere versie.\r\n"
                                             "Deze vraag komt bij een volgende start terug.")});
        // Taken as "Nee": nothing stored.
        EXPECT_FALSE(program.startup().settings()->Reg().valueExists(QStringLiteral("SettingsSet_QO")));

        // Shut down explicitly, before destruction, so the window state and the Error/Warning
        // record can still be checked in this scope.
        program.shutdown();
        EXPECT_FALSE(shownMainWindow());
        EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty() && dialogs.texts(kv::ui::Icon::Warning).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    }
    // The current list was stored, the grid layout saved, and the database let go: another process opens it.
    EXPECT_EQ(lastListId(), QString::number(listId));
    EXPECT_FALSE(QDir(f.GridViewsFolder).isEmpty());
    bool ok = false;
    // This isql only succeeds because the engine let go of the file at shutdown; ok confirms the
    // query ran rather than merely returned nothing.
    EXPECT_EQ(isql(f.DatabaseFileName, QStringLiteral("SELECT TRIM(LISTDESCR) FROM AVBLISTMASTER;"), &ok),
              QStringList{QStringLiteral("Seizoen")});
    EXPECT_TRUE(ok);

    // A second start asks nothing (an unscripted question fails) and goes to the same list.
    kv::test::ScriptedDialogs dialogs;
    kv::core::Application program(dialogs);
    ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
    ASSERT_TRUE(shownMainWindow());
    EXPECT_EQ(program.lists()->currentListId(), listId);
    EXPECT_EQ(program.lists()->currentListName(), QStringLiteral("Seizoen"));
    program.shutdown();
    // shown() covers every kind of dialog, not only questions.
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
}

TEST_F(ApplicationTest, TheStartImportsANewerCodeListAndTheMenuDownloadsThem)
{
    const kv::core::AppFolders f = folders();
    // An ASSERT inside the helper only returns from the helper, so the fatal failure is checked
    // here.
    kv::test::firstStartWithList();
    ASSERT_FALSE(HasFatalFailure());
    // A local Fust code list with one row for code 212, which the start imports.
    ASSERT_TRUE(QDir().mkpath(f.CodeListFolder));
    QFile list(QDir(f.CodeListFolder).filePath(QStringLiteral("CK010124.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("901;212;1;1;Emmer 212;3800;3800;2800;20\r\n");
    list.close();
    // Of yesterday: the lists fetched below are newer.
    ASSERT_TRUE(list.open(QIODevice::ReadWrite));
    ASSERT_TRUE(list.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    list.close();

    kv::test::ScriptedDialogs dialogs;
    kv::core::Application program(dialogs);
    // Start runs the import of CK010124.txt before returning.
    ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
    // The log window of the import, open until its user closes it.
    kv::core::TProgressMemoForm* logWindow = nullptr;
    // Any visible TProgressMemoForm counts; if several are visible, the last in the list wins.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<kv::core::TProgressMemoForm*>(w); form && form->isVisible())
            logWindow = form;
    }
    ASSERT_TRUE(logWindow);
    EXPECT_EQ(logWindow->windowTitle(), QStringLiteral("Codelijst-tabellen geupdate"));
    const QStringList log = logWindow->lines();
    EXPECT_TRUE(log.contains(QStringLiteral("Fust-codelijst succesvol geupdate van file CK010124.txt."))) << log.join(u'\n').toStdString();
    // The log ends with an empty line and then the count: one list imported gives "1 codelijsten
    // geupdate.".
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{QString(), QStringLiteral("1 codelijsten geupdate.")}));
    auto* doorgaan = logWindow->findChild<QPushButton*>(QStringLiteral("ContinueButton"));
    ASSERT_TRUE(doorgaan);
    EXPECT_TRUE(doorgaan->isEnabled());
    // QPointer becomes null once the window is deleted. That turns "closed and freed" into a
    // simple check.
    QPointer<kv::core::TProgressMemoForm> closing(logWindow);
    doorgaan->click();
    // Without an event loop, deleteLater only takes effect when deferred deletes are flushed. The
    // check below shows that the click deleted the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closing);

    // "&Update codelijsten" without a server in the settings says so.
    dialogs.clear();
    auto* update = program.mainWindow()->findChild<QAction*>(QStringLiteral("UpdateCodelijstenItem"));
    ASSERT_TRUE(update);
    ASSERT_TRUE(update->isEnabled());
    update->trigger();
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Warning),
              QStringList{QStringLiteral("Er is geen server voor de Floricode codelijsten ingesteld.\r\n"
                                         "Vul het adres in bij Instellingen Algemeen/Onderhoud.")});

    // The server and its login are on the general settings window, whose buttons reach the imports.
    kv::core::TJQInstAlgForm* general = program.generalSettingsWindow();
    ASSERT_TRUE(general);
    for (const char* name : {"CodeListServerUrlEdit", "CodeListUserEdit", "CodeListPasswordEdit", "CodeListCAfileEdit"})
        EXPECT_TRUE(general->findChild<QLineEdit*>(QLatin1String(name))) << name;
    for (const char* name : {"NuUpdatenButton", "UpdateUDBLandcodesButton"}) {
        auto* button = general->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(button->isEnabled()) << name;
    }

    // With the loopback FTP server set: fetched, unpacked and imported, and the log shows it.
    const QString ftpRoot = qEnvironmentVariable("KV_TEST_FTP_ROOT");
    // The FTP part only runs when a loopback server root is supplied. The database check at the
    // end holds either way.
    if (!ftpRoot.isEmpty()) {
        // A fresh UUID folder per run, so runs sharing one FTP root never see each other's
        // archives. It is removed again after the log closes.
        const QString served = QUuid::createUuid().toString(QUuid::Id128);
        const QString codes = QDir(ftpRoot).filePath(served + QStringLiteral("/codes"));
        ASSERT_TRUE(QDir().mkpath(codes));
        // Four archives holding five text files, as (archive, [(file, bytes)]) pairs.
        const QList<std::pair<QString, QList<std::pair<QString, QByteArray>>>> archives = {
            {QStringLiteral("FEC010104.zip"), {{QStringLiteral("CC010624.txt"),
                "1;8712345000004;Kwekerij De Tulp;1234;;5678;1;B;;;;8712345000004;;De Tulp B.V.;Dorpsstraat;12;a;1234 AB;Aalsmeer;NL\r\n"}}},
            {QStringLiteral("FEC020104.zip"), {{QStringLiteral("CL010624.txt"),
                "4;8712345000035;8712345000004;Legmeerdijk;313;;1431 GB;Aalsmeer;NL;1;Hal A;Aanvoerhal A;;;;;4.7612;52.2701\r\n"}}},
            {QStringLiteral("florecompc2.zip"), {{QStringLiteral("CE010624.txt"), "8;S20;1;Minimum steellengte\r\n"},
                                                 {QStringLiteral("CV010624.txt"), "9;S20;060;60 cm\r\n"}}},
            {QStringLiteral("VBN020101.zip"), {{QStringLiteral("CK010624.txt"), "901;575;3;2;Doos 575;5900;3900;2500;10\r\n"}}},
        };
        // Each archive is built in its own temporary folder. zip runs there with bare file names,
        // so the archive holds no paths.
        for (const auto& [archive, files] : archives) {
            QTemporaryDir work;
            QStringList names;
            for (const auto& [name, bytes] : files) {
                QFile file(work.filePath(name));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(bytes);
                file.close();
                names << name;
            }
            QProcess zip;
            zip.setWorkingDirectory(work.path());
            zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QDir(codes).filePath(archive)} + names);
            // Waits up to 30 s; a hung or missing zip fails the test here rather than later.
            ASSERT_TRUE(zip.waitForFinished(30000));
            ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
        }
        kv::settings::AppSettings& settings = *program.startup().settings();
        // The URL points at the UUID folder under the FTP server's URL.
        settings.Reg().write(kv::keys::CodeListServerUrl, qEnvironmentVariable("KV_TEST_FTP_URL") + u'/' + served);
        settings.Reg().write(kv::keys::CodeListUser, qEnvironmentVariable("KV_TEST_FTP_USER"));
        // The password goes through settings.write, not Reg().write as the URL and user do.
        settings.write(kv::keys::CodeListPassword, qEnvironmentVariable("KV_TEST_FTP_PASSWORD"));

        dialogs.clear();
        // The same action as before, now with a server set: no warning may appear.
        update->trigger();
        EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
        kv::core::TProgressMemoForm* updateLog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<kv::core::TProgressMemoForm*>(w); form && form->isVisible())
                updateLog = form;
        }
        ASSERT_TRUE(updateLog);
        const QStringList lines = updateLog->lines();
        // Four of the five files are checked by their log line; the count line below covers all
        // five.
        for (const char* line : {"Fust-codelijst succesvol geupdate van file CK010624.txt.",
                                 "Floricode Bedrijfs-codelijst succesvol geupdate van file CC010624.txt.",
                                 "Floricode Locatie-codelijst succesvol geupdate van file CL010624.txt.",
                                 "Sorteerkenmerk waarden-codelijst succesvol geupdate van file CV010624.txt."})
            EXPECT_TRUE(lines.contains(QLatin1String(line))) << line << "\n" << lines.join(u'\n').toStdString();
        // Five text files from four archives give "5 codelijsten geupdate.".
        EXPECT_EQ(lines.last(), QStringLiteral("5 codelijsten geupdate."));
        // A successful download stores the time of the last code-list update.
        EXPECT_TRUE(settings.Reg().exists(kv::keys::LastClupddatetime));

        // Under a real X server (QT_QPA_PLATFORM=xcb) with KV_SCREENSHOT_DIR set: the screen with the log.
        const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        // The offscreen platform has no screen to grab, so screenshots only happen on a real
        // display.
        if (!shots.isEmpty() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
            program.mainWindow()->resize(1100, 760);
            updateLog->raise();
            QTest::qWait(500);
            EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
                QDir(shots).filePath(QStringLiteral("update-codelijsten.png"))));
        }
        // Closes the log window before shutdown.
        QTest::mouseClick(updateLog->findChild<QPushButton*>(QStringLiteral("ContinueButton")), Qt::LeftButton);
        QDir(QDir(ftpRoot).filePath(served)).removeRecursively();
    }
    program.shutdown();
    bool ok = false;
    // Code 212 came from the local file at start. CK010624.txt only brings 575, so 212 must still
    // be there after the FTP import.
    EXPECT_EQ(isql(f.DatabaseFileName, QStringLiteral("SELECT TRIM(FUSTNAAM) FROM AFLEVFUST WHERE FUSTCODE = 212;"), &ok),
              QStringList{QStringLiteral("Emmer 212")});
}

TEST_F(ApplicationTest, SecondInstanceIsRefusedAndTheFirstRunsOn)
{
    // One ScriptedDialogs serves both instances, so the refusal of the second lands in the same
    // record.
    kv::test::ScriptedDialogs dialogs;
    {
        // Settings of an earlier start of this version, with the picture settings done: only the list is asked.
        kv::settings::AppSettings settings;
        settings.setUp();
        settings.Reg().writeInteger(QStringLiteral("SettingsSet_QO"), 1);
    }
    // The only question on the first start; the second instance must not ask it again.
    dialogs.expectInput(std::nullopt, QStringLiteral("aanvoerbrievenlijst"));
    kv::core::Application first(dialogs);
    ASSERT_TRUE(first.start());

    kv::core::Application second(dialogs);
    // The second start must fail while the first still holds the program.
    EXPECT_FALSE(second.start());
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error), QStringList{QStringLiteral("Kolvanta EAB is reeds gestart op deze computer.")});
    EXPECT_FALSE(second.mainWindow());
    EXPECT_TRUE(first.mainWindow()->isVisible());
    // The refusal must leave the first instance's list table open.
    EXPECT_TRUE(first.lists()->tbAVBlistmaster().isActive());
}

TEST_F(ApplicationTest, AfsluitenEndsTheProgramWhileTheDatabaseUsersWindowIsOpen)
{
    kv::test::ScriptedDialogs dialogs;
    {
        kv::settings::AppSettings settings;
        settings.setUp();
        settings.Reg().writeInteger(QStringLiteral("SettingsSet_QO"), 1);
    }
    dialogs.expectInput(QStringLiteral("Seizoen"), QStringLiteral("aanvoerbrievenlijst"));
    kv::core::Application program(dialogs);
    // Once the main window is up: the users window opens (as the monitor opens it when another
    // workstation attaches) and the user chooses "Afsluiten".
    bool closed = false;
    bool gaveUp = false;
    // run() enters the event loop and the main window only appears inside it, so the steps are
    // driven from a 50 ms timer.
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, &driver, [&] {
        QWidget* window = shownMainWindow();
        // Waits until both the main window and the users window object exist.
        if (!window || !program.networkUsers())
            return;
        // Stopped first, so the steps below run only once.
        driver.stop();
        program.networkUsers()->showUsers();
        EXPECT_TRUE(program.networkUsers()->isVisible());
        auto* afsluiten = window->findChild<QAction*>(QStringLiteral("AfsluitenItem"));
        ASSERT_TRUE(afsluiten);
        afsluiten->trigger();
        closed = true;
    });
    driver.start();
    // A fallback after 60 s leaves the event loop with 1, so a program that ignores Afsluiten
    // fails the test instead of hanging it.
    QTimer::singleShot(60000, &driver, [&] {
        gaveUp = true;
        QCoreApplication::exit(1);
    });
    // Afsluiten must leave run() with exit code 0.
    const int result = program.run();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(gaveUp) << "the program kept running after Afsluiten";
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(shownMainWindow());
    // The database was closed: another process opens it.
    bool ok = false;
    // Reading the list back from another process shows the database was closed at exit.
    EXPECT_EQ(isql(folders().DatabaseFileName, QStringLiteral("SELECT TRIM(LISTDESCR) FROM AVBLISTMASTER;"), &ok),
              QStringList{QStringLiteral("Seizoen")});
    EXPECT_TRUE(ok);
}

TEST_F(ApplicationTest, UnusableDatabaseFileEndsTheStartWithItsMessage)
{
    const kv::core::AppFolders f = folders();
    // Only the database folder is made, so the start finds a file at the database path that is not
    // a database.
    ASSERT_TRUE(QDir().mkpath(f.DbaseFolder));
    QFile file(f.DatabaseFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no database");
    file.close();

    kv::test::ScriptedDialogs dialogs;
    {
        kv::core::Application program(dialogs);
        // The start must fail without a main window, with the program destroyed at the end of the
        // block.
        EXPECT_FALSE(program.start());
        EXPECT_FALSE(program.mainWindow());
        EXPECT_FALSE(shownMainWindow());
    }
    const QStringList errors = dialogs.texts(kv::ui::Icon::Error);
    // Exactly one error, the database layer's own message, with no follow-up error after it.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Error DB 1"))) << errors.first().toStdString();
    // The content is unchanged: the failed start neither overwrote nor recreated the file.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("no database"));
}

// A database the check refuses at the start (here a default of another): the refusal is the one message, and with
// Annuleren the start ends, the file as it was; no "unexpected error" follows it.
TEST_F(ApplicationTest, ARefusedDatabaseEndsTheStartWithTheRefusalOnly)
{
    // Returns instead of asserting, since the fatal failure came from inside the helper.
    kv::test::firstStartWithList();
    if (HasFatalFailure())
        return;
    const QString database = folders().DatabaseFileName;
    bool ok = false;
    // The changed default is committed from outside, so the next start sees a database that
    // differs from what it expects.
    isql(database, QStringLiteral("ALTER TABLE AVPARTIJEN ALTER AANTALGEBOEKT SET DEFAULT 777;\nCOMMIT;"), &ok);
    ASSERT_TRUE(ok);
    kv::test::ScriptedDialogs dialogs;
    // Exactly one Ok/Cancel question naming the column, answered with Cancel, which ends the
    // start.
    dialogs.expect(kv::ui::Button::Ok | kv::ui::Button::Cancel, kv::ui::Button::Cancel,
                   QStringLiteral("AVPARTIJEN.AANTALGEBOEKT heeft een andere standaardwaarde"));
    {
        kv::core::Application program(dialogs);
        EXPECT_FALSE(program.start());
        EXPECT_FALSE(shownMainWindow());
    }
    dialogs.verifyDone();
    // The refusal is the only Error message.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_FALSE(dialogs.anyContains(QStringLiteral("Onverwachte fout"))) << dialogs.allTexts().join(u'\n').toStdString();
}

} // namespace
