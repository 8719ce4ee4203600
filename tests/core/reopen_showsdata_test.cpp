// The running program opens its database again after "Back-up terugzetten" (a real restore of a backup it made)
// and after a switch to a database on a server in "Netwerk Instellingen": every window then shows the database as
// it is now, at once: the notes of the list and the title's count, the product names of the partijen, the status bar.

#include "core/dmod/aflevdmod.h"
#include "core/dmod/globaldmod.h"
#include "core/schema/firstrun.h"
#include "core/settings/generalkeys.h"
#include "core/ui/application.h"
#include "core/ui/formnetoptions.h"
#include "core/ui/mainwindow.h"
#include "platform/db/connection.h"
#include "platform/settings/appsettings.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "tests/core/application_testutil.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/userfolders.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

// Google Test finds this PrintTo through QString's namespace, so a failed comparison prints the
// QString as quoted text instead of raw bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kv;

namespace {

// Each test starts the real program on a first-run database with one list, as a workstation that
// may restore and choose databases. The program's own connection is then used to change the data
// behind the windows.
class ReopenShowsDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // An ASSERT inside the helper only leaves the helper, so HasFatalFailure stops SetUp here.
        kv::test::firstStartWithList();
        if (HasFatalFailure())
            return;
        {
            // This workstation holds the master right: it may restore and choose the database.
            settings::AppSettings settings;
            settings.setUp();
            settings.Reg().write(keys::UserRightsLevel, 1);
        }
        // The program is given the scripted dialogs, so every message it shows can be expected,
        // answered and read back.
        program = std::make_unique<core::Application>(dialogs);
        ASSERT_TRUE(program->start()) << dialogs.allTexts().join(u'\n').toStdString();
        win = program->mainWindow();
        ASSERT_TRUE(win);
    }

    void TearDown() override
    {
        // The program is shut down before it is destroyed. The server database file is removed
        // only when a test created one.
        if (program)
            program->shutdown();
        program.reset();
        if (!m_serverFile.isEmpty())
            QFile::remove(m_serverFile);
    }

    // This is the program's own connection, so rows written through it are exactly what its
    // windows read.
    db::Connection& conn() { return program->globalDmod()->JQDatabase(); }

    // Notes of the list numbered by numbers, each with one partij of product.
    static void addNotes(db::Connection& c, qint64 list, const QStringList& numbers, int product)
    {
        // Each number inserts one note and uses RETURNING ID to attach a single partij to it,
        // partij number 1 of the given product.
        for (const QString& nr : numbers) {
            const qint64 id = c.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                      "SELLDATE, ABTYPE) VALUES (:L, 12, :N, 3, CURRENT_DATE, 0) RETURNING ID"),
                                       {{QStringLiteral("L"), list}, {QStringLiteral("N"), nr}})
                                 .toLongLong();
            c.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                     "VALUES (:A, 1, :P, 10, 50)"),
                      {{QStringLiteral("A"), id}, {QStringLiteral("P"), product}});
        }
        // commitRetaining commits everything so far and keeps the transaction context open for
        // later statements. That includes any statement run on the connection earlier, such as the
        // DELETE in the restore test.
        c.commitRetaining();
    }
    static void setProduct(db::Connection& c, int code, const QString& name)
    {
        // UPDATE OR INSERT ... MATCHING inserts the code when it is missing and renames it when it
        // exists. A second call with the same code therefore changes the name.
        c.execute(QStringLiteral("UPDATE OR INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, \"ACTIVE\") VALUES (:C, :N, 1) "
                                 "MATCHING (PRODUCTCODE)"),
                  {{QStringLiteral("C"), code}, {QStringLiteral("N"), name}});
        c.commitRetaining();
    }
    // The program's products as an import of the product list leaves them.
    void importProduct(int code, const QString& name)
    {
        // Writing the row alone is not enough. RefreshTable on PRODUCTCODES reloads the product
        // table in the program, as an import does.
        setProduct(conn(), code, name);
        const std::unique_ptr<kv::Progress> progress = dialogs.createProgress(QStringLiteral("Importeren"));
        program->aflev()->RefreshTable(QStringLiteral("PRODUCTCODES"), *progress);
    }

    // What the main window shows: the note numbers of the grid (sorted), the title's count, the status bar and the
    // product name of the current note's partij.
    struct Shown
    {
        QStringList numbers;
        QString title;
        QString shownCount;
        QString total;
        QString product;
    };
    // The note numbers are sorted, so the order of the grid's rows does not matter. The product
    // stays empty when the partijen grid shows no row.
    Shown shown()
    {
        Shown s;
        ui::DataGrid& notes = *win->notesGrid();
        for (int row = 0; row < notes.shownRowCount(); ++row)
            s.numbers << notes.gridModel()->displayText(row, notes.columnOfField(QStringLiteral("ABVOLGNR")));
        s.numbers.sort();
        // section(-1) keeps what follows the last run of four spaces in the title, which is where
        // the count is.
        s.title = win->windowTitle().section(QStringLiteral("    "), -1);
        s.shownCount = win->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text();
        s.total = win->findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text();
        ui::DataGrid& partijen = *win->partijenGrid();
        if (partijen.shownRowCount() > 0)
            s.product = partijen.gridModel()->displayText(0, partijen.columnOfField(QStringLiteral("ProductNaam")));
        return s;
    }
    // The title, the first status panel and the total must all count the same notes. For three
    // notes that means "3 aanvoerbrieven" twice and "(totaal 3)".
    void expectShown(const QStringList& numbers, const QString& product)
    {
        const Shown s = shown();
        EXPECT_EQ(s.numbers, numbers);
        EXPECT_EQ(s.title, QStringLiteral("%1 aanvoerbrieven").arg(numbers.size()));
        EXPECT_EQ(s.shownCount, QStringLiteral("%1 aanvoerbrieven").arg(numbers.size()));
        EXPECT_EQ(s.total, QStringLiteral("(totaal %1)").arg(numbers.size()));
        EXPECT_EQ(s.product, product);
    }

    // Answers every file dialog the program opens from now on with file (looked for every 20 ms).
    void answerFileDialogs(const std::function<QString(QFileDialog&)>& file)
    {
        // The timer belongs to the main window, so it keeps answering dialogs until that window
        // goes away. It does nothing while no file dialog is visible as the active modal widget.
        auto* timer = new QTimer(win);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            dialog->selectFile(file(*dialog));
            // accept is invoked by name on the dialog the timer found, so the dialog closes as if
            // the user had confirmed the selected file.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        timer->start();
    }

    // An action is found by its object name and triggered as if chosen from the menu. A missing
    // action fails the test and returns from this helper only.
    void trigger(const char* action)
    {
        auto* a = win->findChild<QAction*>(QLatin1String(action));
        ASSERT_TRUE(a) << action;
        a->trigger();
    }

    kv::test::TempUserFolders m_dir;
    kv::test::ScriptedDialogs dialogs;
    std::unique_ptr<core::Application> program;
    core::TJQaflevform* win = nullptr;
    QString m_serverFile;
};

TEST_F(ReopenShowsDataTest, afterARestoreEveryWindowShowsTheRestoredDatabase)
{
    // The first list of the first-run database receives every note.
    const qint64 list = conn().scalar(QStringLiteral("SELECT FIRST 1 ID FROM AVBLISTMASTER")).toLongLong();
    importProduct(100, QStringLiteral("Roos Avalanche"));
    addNotes(conn(), list, {QStringLiteral("70001"), QStringLiteral("70002"), QStringLiteral("70003")}, 100);
    // NotesChanged lets the window show the notes that were just added.
    win->NotesChanged();
    expectShown({QStringLiteral("70001"), QStringLiteral("70002"), QStringLiteral("70003")}, QStringLiteral("Roos Avalanche"));

    // The backup, made by the program.
    const QString backups = QDir(m_dir.path()).filePath(QStringLiteral("backups"));
    QDir().mkpath(backups);
    const QString archive = QDir(backups).filePath(QStringLiteral("voor.ebu"));
    int saved = 0;
    // Open dialogs always get the archive. Each save dialog gets the next numbered extra file, so
    // the first backup is written to extra-1.ebu.
    answerFileDialogs([&](QFileDialog& d) {
        return d.acceptMode() == QFileDialog::AcceptOpen ? archive
                                                         : QDir(backups).filePath(QStringLiteral("extra-%1.ebu").arg(++saved));
    });
    dialogs.clear();
    {
        // The first save dialog writes the archive the restore reads.
        QFile::remove(archive);
        trigger("BackupMakenItem");
        // The rename only succeeds if the backup was really written. If it fails, the dialog texts
        // show why.
        ASSERT_TRUE(QFile::rename(QDir(backups).filePath(QStringLiteral("extra-1.ebu")), archive))
            << dialogs.allTexts().join(u'\n').toStdString();
    }

    // Afterwards: a note deleted, one added, the product renamed; the window shows it.
    conn().execute(QStringLiteral("DELETE FROM AVBRIEVEN WHERE ABVOLGNR = '70002'"));
    // The commitRetaining in addNotes also commits the DELETE above.
    addNotes(conn(), list, {QStringLiteral("70004"), QStringLiteral("70005")}, 100);
    importProduct(100, QStringLiteral("Tulp Yokohama"));
    win->NotesChanged();
    expectShown({QStringLiteral("70001"), QStringLiteral("70003"), QStringLiteral("70004"), QStringLiteral("70005")},
                QStringLiteral("Tulp Yokohama"));

    // The restore is confirmed. The question about also restoring all settings is answered No, so
    // only the database goes back to its earlier state.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("back-up wilt terugzetten"));
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, QStringLiteral("ook alle instellingen"));
    trigger("BackupTerugzettenItem");
    // verifyDone checks that both expected dialogs were actually shown.
    dialogs.verifyDone();
    ASSERT_TRUE(conn().isOpen()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    // The restored database holds the three notes from before the backup: 70001, 70002 and 70003.
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 3);

    // At once, without a refresh by the user.
    expectShown({QStringLiteral("70001"), QStringLiteral("70002"), QStringLiteral("70003")}, QStringLiteral("Roos Avalanche"));
}

// This test needs a Firebird server reachable at KV_TEST_FB_HOST, with KV_TEST_FB_DBDIR as a
// folder that the server can open files from.
TEST_F(ReopenShowsDataTest, afterSwitchingToAServerDatabaseEveryWindowShowsIt)
{
    if (qEnvironmentVariableIsEmpty("KV_TEST_FB_HOST") || qEnvironmentVariableIsEmpty("KV_TEST_FB_DBDIR"))
        GTEST_SKIP() << "KV_TEST_FB_HOST is not set: no Firebird test server";
    const qint64 list = conn().scalar(QStringLiteral("SELECT FIRST 1 ID FROM AVBLISTMASTER")).toLongLong();
    importProduct(100, QStringLiteral("Roos Avalanche"));
    addNotes(conn(), list, {QStringLiteral("70001"), QStringLiteral("70002")}, 100);
    win->NotesChanged();
    expectShown({QStringLiteral("70001"), QStringLiteral("70002")}, QStringLiteral("Roos Avalanche"));

    // The grower's server database: a list with the same ID, other notes, another name of the product.
    m_serverFile = QDir(qEnvironmentVariable("KV_TEST_FB_DBDIR"))
                       .filePath(QStringLiteral("reopen-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128)));
    db::ConnectParams server;
    // The server database is addressed as host:path. The user defaults to SYSDBA when
    // KV_TEST_FB_USER is unset.
    server.database = qEnvironmentVariable("KV_TEST_FB_HOST") + u':' + m_serverFile;
    server.user = qEnvironmentVariable("KV_TEST_FB_USER", QStringLiteral("SYSDBA"));
    server.password = qEnvironmentVariable("KV_TEST_FB_PASSWORD");
    {
        // Made as the program makes its first database, then served.
        const QString made = QDir(m_dir.path()).filePath(QStringLiteral("serverdb"));
        QDir().mkpath(made);
        // ensureDatabase builds the program's main database in its own folder, and the copy is
        // placed in the server's folder under a unique name.
        ASSERT_TRUE(core::ensureDatabase(made));
        ASSERT_TRUE(QFile::copy(QDir(made).filePath(QLatin1String(core::kMainDatabaseName)), m_serverFile));
        db::Connection c;
        c.open(server);
        // The list gets the same ID as the local one, so the window's list can be told apart only
        // by its other notes and product name.
        c.execute(QStringLiteral("INSERT INTO AVBLISTMASTER (ID, LISTDESCR) VALUES (:ID, 'Kas 2')"), {{QStringLiteral("ID"), list}});
        setProduct(c, 100, QStringLiteral("Lelie Siberia"));
        addNotes(c, list, {QStringLiteral("80001"), QStringLiteral("80002"), QStringLiteral("80003")}, 100);
        // The changes are committed and the connection closed, so the program's new connection
        // sees every row.
        c.commit();
        c.close();
    }

    core::TFormNetOptions& form = *program->locationWindow();
    // The form is made non-modal and shown, so the test can drive its widgets without blocking in
    // a modal loop.
    form.setWindowModality(Qt::NonModal);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto child = [&form](const char* name) { return form.findChild<QWidget*>(QLatin1String(name)); };
    // The Firebird server option is chosen, and the fields are filled from the same settings used
    // to create the server database.
    QTest::mouseClick(qobject_cast<QAbstractButton*>(child("FirebirdServerDbaseRadioButton")), Qt::LeftButton);
    qobject_cast<QLineEdit*>(child("ServerUserNameEdit"))->setText(server.user);
    qobject_cast<QLineEdit*>(child("ServerPassWordEdit"))->setText(server.password);
    qobject_cast<QComboBox*>(child("ServerNameComboBox"))->setEditText(qEnvironmentVariable("KV_TEST_FB_HOST"));
    qobject_cast<QLineEdit*>(child("ServerDatabaseEdit"))->setText(m_serverFile);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(child("ConnectButton")), Qt::LeftButton);
    // After Connect, the program's own connection must be open on the server database.
    ASSERT_TRUE(conn().isOpen()) << dialogs.allTexts().join(u'\n').toStdString();
    QTest::mouseClick(qobject_cast<QAbstractButton*>(child("OKButton")), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    // OK closes the form, and the program now uses a server connection rather than an embedded
    // one.
    EXPECT_FALSE(program->globalDmod()->IsEmbeddedConnection());
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();

    // The window shows the server's notes and product name without any refresh by the user.
    expectShown({QStringLiteral("80001"), QStringLiteral("80002"), QStringLiteral("80003")}, QStringLiteral("Lelie Siberia"));
}

} // namespace
