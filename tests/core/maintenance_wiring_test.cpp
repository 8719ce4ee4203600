// The running program's database menu: a backup made by hand, put back, and the database check with its
// log window; the update address on the general settings window.

#include "core/dmod/globaldmod.h"
#include "core/startup/startup.h"
#include "core/ui/application.h"
#include "core/ui/jqinstalgform.h"
#include "core/ui/mainwindow.h"
#include "platform/db/connection.h"
#include "platform/settings/appsettings.h"
#include "platform/ui/messagedialogs.h"
#include "platform/ui/progressbox.h"
#include "platform/zip/ziparchive.h"
#include "tests/support/filedialogs.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/windowsystem.h"
#include "tests/support/userfolders.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using kv::ui::Button;

// Result of one external tool run. exitCode stays -1 when the tool did not exit normally, so a
// test that compares it with 0 fails. output holds what the tool wrote.
struct ToolRun
{
    int exitCode = -1;
    QString output;
};

// Runs a program and writes input to its standard input. It waits up to 120000 ms for the program
// to finish, then returns the exit code and everything the program printed. The input is written
// before the wait, so a tool that reads standard input gets all of it at once.
ToolRun run(const QString& program, const QStringList& arguments, const QString& input = {})
{
    QProcess p;
    // Merged channels put error lines and normal output in one string, in the order they came, so
    // a failure message shows both.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.write(input.toUtf8());
    // Closing the write channel ends the tool's input, so a tool reading standard input stops
    // reading instead of waiting for more.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // A crash gives -1 rather than an exit code that might happen to be 0. Output is read only
    // after the wait, in one piece.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Answers the file dialogs of the backup commands with the file set here, and notes the log window.
class FileAnswerer
{
public:
    // The timer fires every 20 ms from whichever event loop is running. A modal file dialog runs
    // its own loop, so the timer still reaches answer() while the command that opened the dialog
    // is blocked in it. Set file before triggering the command.
    FileAnswerer()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }
    QString file;
    QStringList dialogsSeen;

private:
    void answer()
    {
        // Only answers when at least one event loop is running through exec, such as a modal
        // dialog's loop. Ticks delivered through a bare processEvents call are ignored.
        if (QThread::currentThread()->loopLevel() == 0)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            // Hidden file dialogs may still be top-level widgets, so only visible ones count as
            // open.
            if (!dialog || !dialog->isVisible())
                continue;
            // The object name is recorded so a test can check which dialog the command opened
            // (save or open) and that exactly one opened.
            dialogsSeen << dialog->objectName();
            kv::test::pickInFileDialog(dialog, file);
        }
    }
    // The timer is a member, so answering stops when the answerer is destroyed.
    QTimer m_timer;
};

// Returns the first visible top-level widget with that object name, or nullptr. Hidden windows
// with the same name are skipped, so a log window that was closed but not deleted counts as gone.
QWidget* visibleTopLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

// Saves a picture of w only when KV_SCREENSHOT_DIR is set and w is non-null. Otherwise it does
// nothing, so ordinary runs write no files.
void shoot(QWidget* w, const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty() || !w)
        return;
    // mkpath also creates missing parent folders. It is harmless when the folder already exists.
    QDir().mkpath(folder);
    // Pending layout and paint events are handled first, so the grab shows the widget as it now
    // is.
    QApplication::processEvents();
    w->grab().save(QDir(folder).filePath(name));
}

// The settings under which the maintenance commands are offered: the settings set chosen, full user rights.
void allowMaintenance()
{
    // setUp runs before anything is written through Reg().
    kv::settings::AppSettings settings;
    settings.setUp();
    settings.Reg().writeInteger(QStringLiteral("SettingsSet_QO"), 1);
    settings.Reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
}

TEST(MaintenanceWiring, BackupRestoreAndCheckFromTheDatabaseMenu)
{
    // The program's folders live in temporary user folders. If they could not be made, the test
    // stops, because every path below depends on them.
    kv::test::TempUserFolders folders;
    ASSERT_TRUE(folders.isValid());
    allowMaintenance();
    kv::test::ScriptedDialogs dialogs;
    // Starting the program asks for input once. The scripted answer is queued before start, and
    // verifyDone is called right after start.
    dialogs.expectInput(QStringLiteral("Seizoen"), QStringLiteral("aanvoerbrievenlijst"));
    // The answerer is created before the program starts, so its timer already runs when a menu
    // command opens a file dialog.
    FileAnswerer answerer;
    kv::core::Application program(dialogs);
    // On a failed start, every dialog text shown so far is printed, which usually says why.
    ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
    dialogs.verifyDone();
    const kv::core::AppFolders& appFolders = program.startup().folders();
    kv::db::Connection& db = program.globalDmod()->JQDatabase();
    // Finds a menu action by object name and expects it enabled under allowMaintenance's settings.
    // The name is attached to a failure so the broken item is clear.
    auto item = [&program](const char* name) {
        auto* a = program.mainWindow()->findChild<QAction*>(QLatin1String(name));
        EXPECT_TRUE(a && a->isEnabled()) << name;
        return a;
    };

    // The update check's address is a setting of the general settings window.
    kv::core::TJQInstAlgForm* general = program.generalSettingsWindow();
    EXPECT_TRUE(general->findChild<QLineEdit*>(QStringLiteral("UpdateAddress")));
    // Shows the maintenance page so the screenshot below pictures it.
    general->PageControl1()->setCurrentWidget(
        general->findChild<QWidget*>(kv::core::TJQInstAlgForm::MaintenancePage));
    shoot(general, QStringLiteral("algemeen-onderhoud.png"));

    // "&Back-up maken": an archive that unzip checks and whose database gbak restores.
    const QString archive = QDir(appFolders.BackupFolder).filePath(QStringLiteral("hand.ebu"));
    answerer.file = archive;
    // Clearing the recorded dialogs makes the checks below see only what this command showed.
    dialogs.clear();
    item("BackupMakenItem")->trigger();
    // Exactly one file dialog, the save dialog, must have opened.
    EXPECT_EQ(answerer.dialogsSeen, QStringList{QStringLiteral("SaveDialog1")});
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("back-up succesvol gecopieerd"))) << dialogs.allTexts().join(u'\n').toStdString();
    ASSERT_TRUE(QFileInfo::exists(archive));
    // unzip -t tests every entry of the archive, and -q keeps it quiet. Exit code 0 means all
    // entries are intact.
    EXPECT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode, 0);
    QTemporaryDir work;
    // Extracts only JQEAB.fbk into the temporary folder, so the check below works on the backup
    // file alone.
    ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("JQEAB.fbk"), QStringLiteral("-d"), work.path()}).exitCode, 0);
    const QString restoredByHand = work.filePath(QStringLiteral("check.fdb"));
    // gbak -c builds a new database from the backup file. Exit code 0 and a non-empty database
    // file show the archive holds a backup that can be restored.
    const ToolRun gbak = run(QStringLiteral("gbak"), {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                      work.filePath(QStringLiteral("JQEAB.fbk")), restoredByHand});
    EXPECT_EQ(gbak.exitCode, 0) << gbak.output.toStdString();
    EXPECT_TRUE(QFileInfo(restoredByHand).size() > 0);

    // Work after the backup, then "Back-up &terugzetten": the question, the archive, a safety copy, the restore.
    db.execute(QStringLiteral("INSERT INTO UBDLANDCODES VALUES ('XX', 'Testland')"));
    // The row is committed after the backup was made. After the restore it must be gone, which
    // shows the database was replaced by the backup's contents.
    db.commitRetaining();
    answerer.dialogsSeen.clear();
    dialogs.clear();
    // Two questions are answered in this order: OK to the restore question, then No to the second
    // question, whose text mentions all settings.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Weet u zeker dat u een back-up wilt terugzetten"))
        .expect(Button::Yes | Button::No, Button::No, QStringLiteral("alle instellingen"));
    item("BackupTerugzettenItem")->trigger();
    // verifyDone comes before the other checks, so a question that was never asked shows up first.
    dialogs.verifyDone();
    EXPECT_EQ(answerer.dialogsSeen, QStringList{QStringLiteral("OpenDialog1")});
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    ASSERT_TRUE(db.isOpen());
    // Count 0: the row added after the backup did not survive the restore.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES WHERE UDBCODE = 'XX'")).toInt(), 0);
    // The safety copy beside the chosen archive.
    EXPECT_EQ(QDir(appFolders.BackupFolder).entryList({QStringLiteral("EABbu_*.ebu")}).size(), 1);
    // The window is enabled again once the command returns.
    EXPECT_TRUE(program.mainWindow()->isEnabled());
    shoot(program.mainWindow(), QStringLiteral("na-terugzetten.png"));

    // "&Controleren database": the question, a safety copy, the check in its log window, the log saved.
    dialogs.clear();
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("controleren van de database"));
    item("ControlerenDatabaseItem")->trigger();
    dialogs.verifyDone();
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    // The log window is still open after the command returns. It is found by object name among the
    // visible top-level windows.
    QWidget* log = visibleTopLevel(QStringLiteral("TProgressMemoForm"));
    ASSERT_TRUE(log);
    EXPECT_EQ(log->windowTitle(), QStringLiteral("Controleren database"));
    const QString lines = log->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
    EXPECT_TRUE(lines.contains(QStringLiteral("Geen fouten gevonden."))) << lines.toStdString();
    // Exactly one check log is saved in the documents folder, and the log text must contain its
    // full path.
    const QStringList saved = QDir(appFolders.DocumentsFolder).entryList({QStringLiteral("JQEAB_checklog*.txt")});
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(lines.contains(QDir(appFolders.DocumentsFolder).filePath(saved.first())));
    shoot(log, QStringLiteral("controleren-database.png"));
    // The continue button must be enabled at the end. Clicking it, then letting events run, must
    // hide the log window.
    auto* done = log->findChild<QPushButton*>(QStringLiteral("ContinueButton"));
    ASSERT_TRUE(done && done->isEnabled());
    done->click();
    QApplication::processEvents();
    EXPECT_FALSE(visibleTopLevel(QStringLiteral("TProgressMemoForm")));
    EXPECT_TRUE(db.isOpen());
    // The program is shut down explicitly, while the answerer, dialogs and folders it uses still
    // exist.
    program.shutdown();
}


// Answers each file dialog with file once its list shows `expect` (or after 5 s), noting what it listed.
class ListingAnswerer
{
public:
    // Polls every 20 ms, like FileAnswerer, and answers only from inside an exec event loop. Set
    // file and expect before triggering the command.
    ListingAnswerer()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }
    QString file;
    QString expect;
    QStringList listed;

private:
    void answer()
    {
        if (QThread::currentThread()->loopLevel() == 0)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            // The 5 s wait starts at the first tick that finds a visible dialog. It is reset after
            // answering, so the next dialog gets its own 5 s.
            if (!m_since.isValid())
                m_since.start();
            QStringList names;
            // Reads the names shown under the list view's root index. If the dialog has no view
            // named listView, names stays empty and the answer comes only after the 5 s.
            if (auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"))) {
                const QModelIndex root = list->rootIndex();
                for (int row = 0; row < list->model()->rowCount(root); ++row)
                    names << list->model()->index(row, 0, root).data().toString();
            }
            // A file dialog fills its list only after it opens, so the answer waits until expect
            // is listed. For example, a name shown at the third tick is answered after about 60
            // ms. A name never shown is answered at the first tick past 5000 ms, so the test ends
            // and listed shows what was there.
            if (!names.contains(expect) && m_since.elapsed() < 5000)
                continue;
            // The list is kept from the tick that answers, so it is what the dialog showed when
            // the choice was made.
            listed = names;
            m_since.invalidate();
            kv::test::pickInFileDialog(dialog, file);
        }
    }
    QTimer m_timer;
    QElapsedTimer m_since;
};

// What the database menu and the general settings window show: the backups in the save dialog, a message
// not hidden under a progress box, and the code-list server as typed.
TEST(MaintenanceWiring, BackupDialogRestoreMessageAndCodeListServerAsShown)
{
    kv::test::TempUserFolders folders;
    ASSERT_TRUE(folders.isValid());
    allowMaintenance();
    kv::test::ScriptedDialogs dialogs;
    dialogs.expectInput(QStringLiteral("Seizoen"), QStringLiteral("aanvoerbrievenlijst"));
    ListingAnswerer answerer;
    kv::core::Application program(dialogs);
    ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
    dialogs.verifyDone();
    const kv::core::AppFolders& appFolders = program.startup().folders();
    auto item = [&program](const char* name) { return program.mainWindow()->findChild<QAction*>(QLatin1String(name)); };

    // "&Back-up maken" lists the backups already in the folder.
    const QString earlier = QDir(appFolders.BackupFolder).filePath(QStringLiteral("eerder.ebu"));
    {
        // Builds a zip holding one text entry, not a backup. The block ends the writer before the
        // dialog lists the folder.
        kv::zip::ZipWriter zip(earlier);
        zip.addData(QStringLiteral("leesmij.txt"), "geen back-up");
        ASSERT_TRUE(zip.commit().succeeded());
    }
    // The save dialog is answered only once eerder.ebu is listed, or after 5 s.
    answerer.expect = QStringLiteral("eerder.ebu");
    answerer.file = QDir(appFolders.BackupFolder).filePath(QStringLiteral("nieuw.ebu"));
    dialogs.clear();
    item("BackupMakenItem")->trigger();
    EXPECT_TRUE(answerer.listed.contains(QStringLiteral("eerder.ebu"))) << answerer.listed.join(u',').toStdString();
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("back-up succesvol gecopieerd"))) << dialogs.allTexts().join(u'\n').toStdString();

    // An archive that is no backup: the message is not hidden under the restore's progress box.
    answerer.file = earlier;
    dialogs.clear();
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Weet u zeker dat u een back-up wilt terugzetten"));
    item("BackupTerugzettenItem")->trigger();
    dialogs.verifyDone();
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error), QStringList{QStringLiteral("Geen geldig Kolvanta backup bestand.")});
    // No message may be shown while a progress box is open. The box would hide the message.
    EXPECT_EQ(dialogs.textsUnderProgress(), QStringList{}) << dialogs.allTexts().join(u'\n').toStdString();
    // A restore refused this way leaves the database open.
    EXPECT_TRUE(program.globalDmod()->JQDatabase().isOpen());

    // "Nu updaten" goes to the server typed in the window, before OK stores it.
    kv::core::TJQInstAlgForm* general = program.generalSettingsWindow();
    // The window is shown so the mouse click below reaches a visible button.
    general->show();
    auto* server = general->findChild<QLineEdit*>(QStringLiteral("CodeListServerUrlEdit"));
    ASSERT_TRUE(server);
    server->setText(QStringLiteral("ftp://127.0.0.1:9/"));
    dialogs.clear();
    QTest::mouseClick(general->findChild<QPushButton*>(QStringLiteral("NuUpdatenButton")), Qt::LeftButton);
    const QStringList warnings = dialogs.texts(kv::ui::Icon::Warning);
    ASSERT_EQ(warnings.size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Kan de Floricode codelijsten niet downloaden."))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("(met 127.0.0.1)"))) << warnings[0].toStdString();
    // reject closes the window without storing the typed address.
    general->reject();
    program.shutdown();
}

// Scripted answers, and the program's own progress window, which the user clicks.
struct WindowedProgressDialogs : kv::test::ScriptedDialogs
{
    // Only the progress box is replaced: it becomes the program's own window, visible and
    // clickable. Questions and messages stay scripted.
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        return kv::ui::MessageDialogs().createProgress(caption);
    }
};

// Closing the main window while "Back-up maken" runs asks whether to stop the backup: the window stays, and
// "Annuleer" on the backup's box then stops the backup, not the program.
TEST(MaintenanceWiring, ClosingTheMainWindowDuringABackupKeepsTheProgram)
{
    kv::test::TempUserFolders folders;
    ASSERT_TRUE(folders.isValid());
    allowMaintenance();
    WindowedProgressDialogs dialogs;
    dialogs.expectInput(QStringLiteral("Seizoen"), QStringLiteral("aanvoerbrievenlijst"));
    FileAnswerer answerer;
    kv::core::Application program(dialogs);
    ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
    dialogs.verifyDone();
    kv::core::TJQaflevform* window = program.mainWindow();
    // The cast checks that the data module's progress box is the windowed kind. The test needs
    // that kind's caption, cancel button and window handle.
    auto* box = dynamic_cast<kv::ui::TProgressBox*>(&program.globalDmod()->progressBox());
    ASSERT_TRUE(box);
    // Enough rows that the backup takes a while.
    kv::db::Connection& db = program.globalDmod()->JQDatabase();
    // 50000 rows make the backup run long enough for the watch timer to catch its box open. SET
    // TERM changes the statement terminator, so the semicolons inside the block do not end the
    // statement early.
    db.executeScript(QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                                    "WHILE (I < 50000) DO BEGIN INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) "
                                    "VALUES (:I, 'Product'); I = I + 1; END END^\nSET TERM ; ^\nCOMMIT;"));

    const QString archive = QDir(program.startup().folders().BackupFolder).filePath(QStringLiteral("gestopt.ebu"));
    answerer.file = archive;
    // The spy counts closed signals. The count must stay 0, because the close is refused.
    QSignalSpy closed(window, &kv::core::TJQaflevform::closed);
    bool seen = false;
    bool shownAfterClose = false;
    // Checked every 5 ms while the backup lets events through. It acts once, when the box is
    // visible with the backup's caption.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seen || !box->isVisible() || box->caption() != QStringLiteral("Aanmaken database back-up...."))
            return;
        seen = true;
        // The No answer to the question about stopping is queued before the close request, since
        // the close asks it.
        dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("afbreken"));
        kv::test::closeAsUser(window);
        // Recorded right after the close request, to show the window did not go even for a moment.
        shownAfterClose = window->isVisible();
        auto* cancel = box->cancelButton();
        // The click goes through the box's window handle, at the cancel button's centre mapped
        // into box coordinates, so it arrives as mouse input on the box.
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, cancel->mapTo(box, cancel->rect().center()));
    });
    watch.start();
    dialogs.clear();
    // trigger returns only after the backup has ended or stopped. The watch is stopped right
    // after.
    window->findChild<QAction*>(QStringLiteral("BackupMakenItem"))->trigger();
    watch.stop();
    // If the backup finished before its box was seen, nothing below would test the cancel.
    ASSERT_TRUE(seen) << "the backup ended before it was seen running";
    dialogs.verifyDone();
    EXPECT_TRUE(shownAfterClose);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Warning),
              QStringList{QStringLiteral("De bewerking is afgebroken; er is niets vervangen.")})
        << dialogs.allTexts().join(u'\n').toStdString();
    // A stopped backup leaves no archive behind.
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(db.isOpen());
    program.shutdown();
}

} // namespace
