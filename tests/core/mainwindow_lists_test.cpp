// The windows and list commands the running program opens from its main window, driven through the
// menus and buttons by object name, on the program's own embedded database in empty user folders.

#include "core/dmod/aflevdmod.h"
#include "core/dmod/globaldmod.h"
#include "core/dmod/lists.h"
#include "core/notes/numbering.h"
#include "core/startup/folders.h"
#include "core/startup/startup.h"
#include "core/ui/aflevanalyseform.h"
#include "core/ui/application.h"
#include "core/ui/labelprintdlg.h"
#include "core/ui/listselectform.h"
#include "core/ui/mainwindow.h"
#include "core/ui/networkusers.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/settings/appsettings.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "tests/core/schema_testutil.h"
#include "tests/support/filedialogs.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/userfolders.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using kv::ui::Button;
using kv::ui::Icon;

namespace {

// The texts a grid shows in its visible columns, row by row.
QStringList shownTexts(const QTableView* grid)
{
    // Walks the model row by row and skips hidden columns, so a grid with one visible column gives
    // one text per row, as the list comparisons below rely on.
    QStringList texts;
    const QAbstractItemModel* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                texts << m->index(r, c).data().toString();
    return texts;
}

// Answers the next modal window once it shows; the window must carry that object name.
void whenModal(const QString& name, std::function<void(QWidget*)> answer)
{
    // Deferred with a zero-delay timer, so the callback runs inside the event loop of the modal
    // window that the caller's next step opens; by then activeModalWidget is that window.
    QTimer::singleShot(0, [name, answer] {
        QWidget* w = QApplication::activeModalWidget();
        // A missing or wrongly named window is recorded as a failure, and closing the wrong window
        // lets the blocking call return instead of waiting.
        if (!w || w->objectName() != name) {
            ADD_FAILURE() << "expected the modal window " << name.toStdString();
            if (w)
                w->close();
            return;
        }
        answer(w);
    });
}

// Picks a file in the program's file dialog.
void answerFileDialog(const QString& name, const QString& file, QString* offered = nullptr)
{
    whenModal(name, [file, offered](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(dialog);
        // Records the file the dialog proposes before the test picks its own.
        if (offered)
            *offered = dialog->selectedFiles().value(0);
        kv::test::pickInFileDialog(dialog, file);
    });
}

// Each test starts the whole program on fresh temporary user folders. Settings are written first,
// then Application::start runs with a scripted answer 'Seizoen' to the list-name question. So
// every test begins with one list called Seizoen and a visible main window.
class MainWindowListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A master workstation that has run this version before and answered the picture question.
        {
            // The block ends the settings object's life before the program starts and reads the
            // same settings.
            kv::settings::AppSettings settings;
            settings.setUp();
            settings.Reg().writeInteger(QStringLiteral("SettingsSet_QO"), 1);
            settings.Reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
            // FloraHolland notes numbered by the program, not from a number series.
            settings.Reg().writeBool(QStringLiteral("PrintA4FH"), false);
        }
        dialogs.expectInput(QStringLiteral("Seizoen"), QStringLiteral("aanvoerbrievenlijst"));
        program = std::make_unique<kv::core::Application>(dialogs);
        // On failure the texts of all dialogs shown during start are printed.
        ASSERT_TRUE(program->start()) << dialogs.allTexts().join(u'\n').toStdString();
        dialogs.verifyDone();
        // Startup messages are cleared so the tests' counts of shown texts begin at zero.
        dialogs.clear();
        win = program->mainWindow();
        ASSERT_TRUE(win && win->isVisible());
    }

    void TearDown() override
    {
        // Destroying the program also ends the main window that win points to.
        program.reset();
    }

    kv::db::Connection& conn() { return program->globalDmod()->JQDatabase(); }
    kv::core::TJQEABDMod& lists() { return *program->lists(); }

    template <typename T>
    T* child(const QString& name)
    {
        // A missing child is recorded as a failure and nullptr is returned.
        T* found = win->findChild<T*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    void trigger(const QString& action)
    {
        QAction* a = child<QAction>(action);
        ASSERT_TRUE(a);
        // A disabled or hidden command fails the test instead of triggering nothing.
        ASSERT_TRUE(a->isEnabled() && a->isVisible()) << action.toStdString();
        a->trigger();
    }
    QString listLabel() { return child<QLabel>(QStringLiteral("LISTDESCR"))->text(); }

    qint64 count(const QString& sql, const kv::db::Params& params = {})
    {
        return conn().scalar(sql, params).toLongLong();
    }

    // A note of the list with two partijen, the first with one purchase.
    qint64 addNote(qint64 listId, const QString& nr)
    {
        const qint64 id = conn()
                              .scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                     "SELLDATE, ABTYPE) VALUES (:L, 7, :N, 3, CURRENT_DATE, 0) RETURNING ID"),
                                      {{QStringLiteral("L"), listId}, {QStringLiteral("N"), nr}})
                              .toLongLong();
        for (int p = 1; p <= 2; ++p) {
            const qint64 partij =
                conn()
                    .scalar(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, "
                                           "AANTALPERFUST) VALUES (:A, :P, 100, 4, 0, 50) RETURNING ID"),
                            {{QStringLiteral("A"), id}, {QStringLiteral("P"), p}})
                    .toLongLong();
            if (p == 1)
                conn().execute(QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, AANTAL) VALUES (:P, 1234, 200)"),
                               {{QStringLiteral("P"), partij}});
        }
        conn().commitRetaining();
        program->aflev()->tbListAVbrieven().refresh();
        return id;
    }
    qint64 notesOf(qint64 listId)
    {
        // Counts in the database, not in the dataset the window shows.
        return count(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE IDSCHED = :L"), {{QStringLiteral("L"), listId}});
    }
    int rowOfNote(qint64 id)
    {
        // Returns the note's row in the notes dataset, the source row that selectSourceRows takes,
        // or -1 when it is not loaded.
        kv::db::Dataset& ds = program->aflev()->tbListAVbrieven();
        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.rowValue(r, ds.fieldIndex(QStringLiteral("ID"))).toLongLong() == id)
                return r;
        return -1;
    }

    kv::test::TempUserFolders m_dir;
    kv::test::ScriptedDialogs dialogs;
    std::unique_ptr<kv::core::Application> program;
    kv::core::TJQaflevform* win = nullptr;
};

TEST_F(MainWindowListsTest, ListsWindowOpensFromTheButtonAndTheMenuAndSetsTheCurrentList)
{
    EXPECT_EQ(listLabel(), QStringLiteral("Seizoen"));
    QStringList shown;
    // Inside the lists window: NavInsert adds a row named by the scripted input 'Week 2', the
    // grid's texts are captured, and the window is closed.
    whenModal(QStringLiteral("TABlijstForm"), [this, &shown](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Aanvoerbrieflijsten"));
        dialogs.expectInput(QStringLiteral("Week 2"), QStringLiteral("Lijstnaam"));
        w->findChild<QToolButton*>(QStringLiteral("NavInsert"))->click();
        shown = shownTexts(w->findChild<QTableView*>(QStringLiteral("DBGrid1")));
        w->findChild<QPushButton*>(QStringLiteral("SluitenButton"))->click();
    });
    child<QToolButton>(QStringLiteral("BewerkLijstenBtn"))->click();
    // Both lists are shown, and the inserted one becomes the current list once the window closes.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Seizoen"), QStringLiteral("Week 2")}));
    EXPECT_EQ(listLabel(), QStringLiteral("Week 2"));
    EXPECT_EQ(lists().currentListName(), QStringLiteral("Week 2"));

    // The same window, kept for the run, from the window menu; its row is the current list.
    whenModal(QStringLiteral("TABlijstForm"), [](QWidget* w) {
        // NavFirst moves to the Seizoen row, and closing the window makes it the current list
        // again.
        w->findChild<QToolButton*>(QStringLiteral("NavFirst"))->click();
        w->findChild<QPushButton*>(QStringLiteral("SluitenButton"))->click();
    });
    trigger(QStringLiteral("BewerkLijstenItem"));
    EXPECT_EQ(listLabel(), QStringLiteral("Seizoen"));
    // Still two lists: opening the window from the menu added none.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER")), 2);
    dialogs.verifyDone();
}

TEST_F(MainWindowListsTest, ListArchiveRoundTripsThroughTheMenu)
{
    const qint64 original = lists().currentListId();
    addNote(original, QStringLiteral("101"));
    addNote(original, QStringLiteral("102"));
    const QString listsFolder = program->startup().folders().ListsFolder;

    QString offered;
    // The file the test picks, named after the list, in the lists folder.
    const QString archive = QDir(listsFolder).filePath(QStringLiteral("Seizoen.abl"));
    answerFileDialog(QStringLiteral("SaveDialog1"), archive, &offered);
    trigger(QStringLiteral("CopieerLijstItem"));
    // cleanPath makes both paths comparable whatever separators the dialog returns.
    EXPECT_EQ(QDir::cleanPath(offered), QDir::cleanPath(archive)); // the list's name in the lists folder
    ASSERT_TRUE(QFile::exists(archive)) << dialogs.allTexts().join(u'\n').toStdString();
    ASSERT_EQ(dialogs.texts(Icon::Information).size(), 1);
    EXPECT_TRUE(dialogs.texts(Icon::Information).first().startsWith(QStringLiteral("Lijst \"Seizoen\" succesvol gecopieerd")));
    EXPECT_TRUE(win->isEnabled());

    dialogs.clear();
    answerFileDialog(QStringLiteral("OpenDialog1"), archive);
    // Importing the same archive while Seizoen still exists gives the new list the name Seizoen_1.
    trigger(QStringLiteral("ImporteerLijstItem"));
    ASSERT_EQ(dialogs.texts(Icon::Information).size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
    // Two notes with one purchase each give 2 notes and 2 purchase records.
    EXPECT_EQ(dialogs.texts(Icon::Information).first(),
              QStringLiteral("Aanvoerbrieflijst \"Seizoen_1\" met:\r\n\r\n    2 Aanvoerbrieven\r\n    2 Aankopen-records"
                             "\r\n\r\nsuccesvol geimporteerd uit file \"Seizoen.abl\""));

    // The imported list is current, shown, and holds copies of every note, partij and purchase.
    const qint64 imported = lists().currentListId();
    EXPECT_NE(imported, original);
    EXPECT_EQ(listLabel(), QStringLiteral("Seizoen_1"));
    EXPECT_EQ(win->notesGrid()->shownRowCount(), 2);
    EXPECT_EQ(notesOf(imported), 2);
    EXPECT_EQ(notesOf(original), 2);
    // Two copied notes with two partijen each give 4.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN P JOIN AVBRIEVEN B ON B.ID = P.IDAVB "
                                   "WHERE B.IDSCHED = :L"),
                    {{QStringLiteral("L"), imported}}),
              4);
    // Two purchases in the original list plus their two copies.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN")), 4);
    EXPECT_TRUE(win->isEnabled());
}

TEST_F(MainWindowListsTest, DeletingAndMovingAListFromTheMenu)
{
    const qint64 first = lists().currentListId();
    // newList makes the new list current, as currentListId shows right after.
    ASSERT_TRUE(lists().newList(QStringLiteral("Leeg")));
    const qint64 empty = lists().currentListId();

    // The first time Cancel keeps the list; the second time Ok deletes it and the first list
    // becomes current again.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("Aanvoerbrieflijst \"Leeg\" verwijderen?"));
    trigger(QStringLiteral("VerwijderLijstItem"));
    EXPECT_EQ(lists().currentListId(), empty);
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Aanvoerbrieflijst \"Leeg\" verwijderen?"));
    trigger(QStringLiteral("VerwijderLijstItem"));
    dialogs.verifyDone();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER WHERE ID = :L"), {{QStringLiteral("L"), empty}}), 0);
    EXPECT_EQ(lists().currentListId(), first);

    // Moving a list to an archive writes the archive and then deletes the list without the question.
    ASSERT_TRUE(lists().newList(QStringLiteral("Week 2")));
    const qint64 moved = lists().currentListId();
    addNote(moved, QStringLiteral("201"));
    // The archive is written outside the lists folder.
    const QString archive = m_dir.filePath(QStringLiteral("week2.abl"));
    answerFileDialog(QStringLiteral("SaveDialog1"), archive);
    trigger(QStringLiteral("LijstNaarArchiefItem"));
    EXPECT_TRUE(QFile::exists(archive));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER WHERE ID = :L"), {{QStringLiteral("L"), moved}}), 0);
    EXPECT_EQ(notesOf(moved), 0);
    EXPECT_EQ(lists().currentListId(), first);
    EXPECT_EQ(listLabel(), QStringLiteral("Seizoen"));
    // After the move the global data module is not left busy.
    EXPECT_FALSE(program->globalDmod()->busy());

    // The last list stays.
    dialogs.clear();
    // Only Seizoen is left, so deleting is refused with an error and no question is scripted.
    trigger(QStringLiteral("VerwijderLijstItem"));
    EXPECT_EQ(dialogs.texts(Icon::Error),
              QStringList{QStringLiteral("U heeft nog maar een Lijst.\r\nLaatste Lijst kan niet verwijderd worden.")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER")), 1);
    EXPECT_TRUE(win->isEnabled());
}

TEST_F(MainWindowListsTest, SelectedNotesMoveToTheListPickedInThePicker)
{
    const qint64 current = lists().currentListId();
    ASSERT_TRUE(lists().newList(QStringLiteral("Week 2")));
    const qint64 week2 = lists().currentListId();
    // Week 2 gets number 102, which the current list will also hold.
    addNote(week2, QStringLiteral("102")); // the same number as a note of the current list
    ASSERT_TRUE(lists().newList(QStringLiteral("Week 3")));
    const qint64 week3 = lists().currentListId();
    ASSERT_TRUE(lists().selectList(current));
    const qint64 a = addNote(current, QStringLiteral("101"));
    const qint64 b = addNote(current, QStringLiteral("102"));
    kv::ui::DataGrid& grid = *win->notesGrid();

    // Picks the named list in the picker and closes it with the button.
    auto pick = [](const QString& listName, const char* button, QStringList* offered = nullptr) {
        whenModal(QStringLiteral("TSchedLijstSelectForm"), [=](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Selecteer Lijst"));
            auto* view = w->findChild<QTableView*>(QStringLiteral("DBGrid1"));
            const QStringList names = shownTexts(view);
            if (offered)
                *offered = names;
            const int row = int(names.indexOf(listName));
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (row >= 0 && !view->isColumnHidden(c))
                    view->setCurrentIndex(view->model()->index(row, c));
            w->findChild<QPushButton*>(QLatin1String(button))->click();
        });
    };

    QStringList offered;
    // Only note 101 is selected.
    grid.selectSourceRows({rowOfNote(a)});
    pick(QStringLiteral("Week 3"), "OKBtn", &offered);
    trigger(QStringLiteral("VerplaatsBrievenItem"));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Week 2"), QStringLiteral("Week 3")})); // never the current list
    EXPECT_EQ(notesOf(week3), 1);
    EXPECT_EQ(notesOf(current), 1);
    // Only 102 remains in the grid, and the moved note's selection is gone.
    EXPECT_EQ(grid.shownRowCount(), 1);
    EXPECT_TRUE(grid.selectedSourceRows().empty());
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();

    // Three notes, one of whose numbers the other list already has: none of them moves.
    const qint64 c = addNote(current, QStringLiteral("103"));
    const qint64 d = addNote(current, QStringLiteral("104"));
    grid.selectSourceRows({rowOfNote(c), rowOfNote(b), rowOfNote(d)});
    pick(QStringLiteral("Week 2"), "OKBtn");
    trigger(QStringLiteral("PartijenVerplaatsPopupItem"));
    EXPECT_EQ(dialogs.texts(Icon::Error),
              QStringList{QStringLiteral("Kan aanvoerbrieven niet verplaatsen, er bestaan reeds\r\naanvoerbrieven met "
                                         "dezelfde nummers in de andere lijst.")});
    EXPECT_EQ(notesOf(current), 3);
    EXPECT_EQ(notesOf(week2), 1);
    // What another client reads once the program is gone.
    const QString database = program->globalDmod()->configuredParams().database;
    // Ending the program closes its connection; isql then reads what another client sees: 102, 103
    // and 104 still in the current list.
    program.reset();
    EXPECT_EQ(kv::schematest::isql(database,
                                   QStringLiteral("SELECT ABVOLGNR FROM AVBRIEVEN WHERE IDSCHED = %1 ORDER BY ABVOLGNR;").arg(current)),
              (QStringList{QStringLiteral("102"), QStringLiteral("103"), QStringLiteral("104")}));
}

TEST_F(MainWindowListsTest, MovingNotesWithoutASelectionOrWithCancelMovesNothing)
{
    const qint64 current = lists().currentListId();
    // Week 3 exists so the picker has a row to pick; the picker picks row 0.
    ASSERT_TRUE(lists().newList(QStringLiteral("Week 3")));
    ASSERT_TRUE(lists().selectList(current));
    addNote(current, QStringLiteral("101"));
    kv::ui::DataGrid& grid = *win->notesGrid();
    auto pick = [](const char* button) {
        whenModal(QStringLiteral("TSchedLijstSelectForm"), [=](QWidget* w) {
            auto* view = w->findChild<QTableView*>(QStringLiteral("DBGrid1"));
            view->setCurrentIndex(view->model()->index(0, 0));
            w->findChild<QPushButton*>(QLatin1String(button))->click();
        });
    };

    // Cancel moves nothing; OK without a selection says so.
    grid.selectSourceRows({0});
    // Cancel moves nothing and shows no message.
    pick("CancelBtn");
    trigger(QStringLiteral("VerplaatsBrievenItem"));
    EXPECT_EQ(notesOf(current), 1);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    grid.selectSourceRows({});
    // OK with no note selected shows an information message and moves nothing.
    pick("OKBtn");
    trigger(QStringLiteral("VerplaatsNaarLijstPopupItem"));
    EXPECT_EQ(dialogs.texts(Icon::Information),
              QStringList{QStringLiteral("Geen aanvoerbrieven geselecteerd,\r\nselecteer eerst de te verplaatsen aanvoerbrieven.")});
    EXPECT_EQ(notesOf(current), 1);
}

TEST_F(MainWindowListsTest, UsersWindowAndConnectionStatus)
{
    auto* server = child<QLabel>(QStringLiteral("DBaseServerLabel"));
    auto* status = child<QLabel>(QStringLiteral("DBaseStatusLabel"));
    // A local database shows ' locaal: ' and a blue 'Verbonden '.
    EXPECT_EQ(server->text(), QStringLiteral(" locaal: "));
    EXPECT_EQ(status->text(), QStringLiteral("Verbonden "));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::blue));

    kv::core::TNetworkUsageFrm* users = program->networkUsers();
    ASSERT_TRUE(users);
    // The users window exists but is hidden while this program is the only user.
    EXPECT_FALSE(users->isVisible()); // alone on the database: the monitor did not show it
    trigger(QStringLiteral("NetwerkGebruikersItem"));
    EXPECT_TRUE(users->isVisible());
    EXPECT_EQ(users->objectName(), QStringLiteral("TNetworkUsageFrm"));
    EXPECT_FALSE(users->findChild<QPlainTextEdit*>(QStringLiteral("MemoStatus"))->toPlainText().isEmpty());
    EXPECT_EQ(users->findChild<QLabel*>(QStringLiteral("DBaseStatusLabel"))->text(), QStringLiteral("Verbonden "));

    // Closing the database turns the same label to a red 'Geen verbinding '.
    program->globalDmod()->CloseDatabase(false);
    EXPECT_EQ(status->text(), QStringLiteral("Geen verbinding "));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(MainWindowListsTest, CommandsWithoutAWindowAreDisabled)
{
    // These four buttons and the picture settings item are disabled in this setup; EABPostbusBtn
    // is disabled when no messaging factory was set.
    for (const char* name : {"EABPostbusBtn", "OrdersBtn", "BeeldenBtn", "EDABtn"})
        EXPECT_FALSE(child<QToolButton>(QLatin1String(name))->isEnabled()) << name;
    for (const char* name : {"BeeldInstellingenItem"})
        EXPECT_FALSE(child<QAction>(QLatin1String(name))->isEnabled()) << name;
    // The database menu and the update check are there with the backup module, the code-list update with the
    // code lists.
    for (const char* name : {"BackupMakenItem", "BackupEmailenItem", "BackupTerugzettenItem", "ImporteerBDEItem",
                             "ControlerenDatabaseItem", "RepareerDatabaseItem", "HerrangschikkenDatabaseItem", "UpdateAlleTabellenItem",
                             "CheckVoorUpdateItem",
                             "UpdateCodelijstenItem"})
        EXPECT_TRUE(child<QAction>(QLatin1String(name))->isEnabled()) << name;
    for (const char* name : {"BewerkLijstenBtn", "NieuwBtn", "AfsluitenBtn", "SnelcodesBtn", "FustBtn", "AnalyseBtn",
                             "PartijenTabelBtn"})
        EXPECT_TRUE(child<QToolButton>(QLatin1String(name))->isEnabled()) << name;
    for (const char* name : {"CopieerLijstItem", "LijstNaarArchiefItem", "VerplaatsBrievenItem", "VerwijderLijstItem",
                             "ImporteerLijstItem", "BewerkLijstenItem", "NetwerkGebruikersItem", "VersieItem",
                             "SysteemInfoItem", "SnelcodesItem", "ProductcodesItem", "BedrijfscodesItem",
                             "AfleverlocatiesItem", "VeilgroepnummersItem", "SorteerkenmerkenItem", "FustItem"}) {
        QAction* a = child<QAction>(QLatin1String(name));
        EXPECT_TRUE(a->isEnabled() && a->isVisible()) << name;
    }
}

TEST_F(MainWindowListsTest, TheSettingsMenuOpensTheLabelLayouts)
{
    QString caption;
    // The runner replaces showing the label dialog: it records the caption and returns Rejected;
    // it is reset to empty afterwards.
    kv::core::setLabelDialogRunner([&](kv::core::TLevFustLabelPrintDlgForm& dialog) {
        caption = dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    trigger(QStringLiteral("FustlabelsAfleveringItem"));
    kv::core::setLabelDialogRunner({});
    EXPECT_EQ(caption, QStringLiteral("Aflevering fustlabels"));
}

// A note whose document left the program (printed, put in the EAB outbox, sent, its EKT queued) keeps its number
// for ever: deleted from its list, with its list or with its list moved to an archive file, its number is never
// proposed to a new note again, in any auction, also after a restart. A number that never left may come back.
TEST_F(MainWindowListsTest, ANumberWhoseDocumentLeftIsNeverProposedAgain)
{
    // Auction numbers 0, 1, 3 and 4, each run through every removal path.
    const int auctions[] = {0, 1, 3, 4};
    // The base number of a list, which never left; the notes after it take the next numbers.
    const auto base = [](int veiling) {
        // Auction 3 starts from '00000A', auction 1 from a five-character number, the others from
        // six characters.
        return veiling == 3 ? QStringLiteral("00000A") : veiling == 1 ? QStringLiteral("00100") : QStringLiteral("000100");
    };
    // The number n steps after the base in that auction's numbering.
    const auto nr = [&](int veiling, int n) { return kv::core::IncAVBvolgnr(base(veiling), veiling, n); };
    // Inserts a note for supplier 7 with the given number, status and AVBSPRINTED value, and
    // returns its ID.
    const auto insert = [this](qint64 list, int veiling, const QString& number, const QString& status, int printed) {
        return conn()
            .scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, ABTYPE, "
                                   "STATUS, AVBSPRINTED) VALUES (:L, 7, :N, :V, CURRENT_DATE, 0, :S, :P) RETURNING ID"),
                    {{QStringLiteral("L"), list}, {QStringLiteral("N"), number}, {QStringLiteral("V"), veiling},
                     {QStringLiteral("S"), status}, {QStringLiteral("P"), printed}})
            .toLongLong();
    };
    // The marks of the ways out; the fifth note never left.
    const QString marks[] = {QStringLiteral("1"), QStringLiteral(" 1"), QStringLiteral(" 2"), QStringLiteral("      1"),
                             QString()};
    int made = 0;
    // What a new note of the auction is offered in a list whose newest note is the base number.
    const auto proposed = [&](int veiling) {
        EXPECT_TRUE(lists().newList(QStringLiteral("Controle %1").arg(++made)));
        insert(lists().currentListId(), veiling, base(veiling), QString(), 0);
        conn().commitRetaining();
        program->aflev()->setCurrentVeilingNr(veiling);
        const std::optional<QString> next = program->aflev()->NextAVBvolgnr();
        return next.value_or(QStringLiteral("(afgebroken)"));
    };

    const struct
    {
        const char* name;
        std::function<void(int veiling, const QList<qint64>& notes)> remove;
    } paths[] = {
        {"deleted in the main window",
         [&](int veiling, const QList<qint64>& notes) {
             QList<int> rows;
             for (const qint64 id : notes)
                 rows << rowOfNote(id);
             std::vector<int> selected(rows.begin(), rows.end());
             win->notesGrid()->selectSourceRows(selected);
             // Nee to the question that names them keeps them all.
             for (const Button answer : {Button::No, Button::Yes}) {
                 dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Geselecteerde aanvoerbrieven verwijderen?"));
                 dialogs.expect(Button::Yes | Button::No, answer, nr(veiling, 1) + QStringLiteral(", ") + nr(veiling, 2));
                 win->DeleteSelectedAVBs();
                 if (answer == Button::No)
                     EXPECT_EQ(notesOf(lists().currentListId()), 5);
             }
         }},
        {"deleted with its list",
         [&](int veiling, const QList<qint64>&) {
             const qint64 list = lists().currentListId();
             for (const Button answer : {Button::No, Button::Yes}) {
                 dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("inclusief aanvoerbrieven"));
                 dialogs.expect(Button::Yes | Button::No, answer, nr(veiling, 4));
                 trigger(QStringLiteral("VerwijderLijstItem"));
                 if (answer == Button::No)
                     EXPECT_EQ(notesOf(list), 5);
             }
         }},
        {"its list moved to an archive file",
         [&](int, const QList<qint64>&) {
             answerFileDialog(QStringLiteral("SaveDialog1"), m_dir.filePath(QStringLiteral("lijst%1.abl").arg(made)));
             trigger(QStringLiteral("LijstNaarArchiefItem"));
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        for (const int veiling : auctions) {
            SCOPED_TRACE(veiling);
            dialogs.clear();
            // Each round uses a new list of five notes; note 1 gets AVBSPRINTED 1 in every auction
            // but 0.
            ASSERT_TRUE(lists().newList(QStringLiteral("Lijst %1").arg(++made)));
            const qint64 list = lists().currentListId();
            QList<qint64> notes;
            for (int n = 1; n <= 5; ++n)
                notes << insert(list, veiling, nr(veiling, n), marks[n - 1], n == 1 && veiling > 0 ? 1 : 0);
            conn().commitRetaining();
            program->aflev()->tbListAVbrieven().refresh();
            path.remove(veiling, notes);
            dialogs.verifyDone();
            EXPECT_EQ(notesOf(list), 0) << dialogs.allTexts().join(u'\n').toStdString();
            // Numbers 1 to 4 stay taken after their notes are gone, so the first free number after
            // the base is nr(veiling, 5), which its note released.
            EXPECT_EQ(proposed(veiling), nr(veiling, 5));
        }
    }

    // Remembered by the database.
    program.reset();
    // Starts again on the same folders; no input is scripted for this start.
    program = std::make_unique<kv::core::Application>(dialogs);
    ASSERT_TRUE(program->start()) << dialogs.allTexts().join(u'\n').toStdString();
    win = program->mainWindow();
    for (const int veiling : auctions)
        EXPECT_EQ(proposed(veiling), nr(veiling, 5)) << veiling;
}

} // namespace

TEST_F(MainWindowListsTest, AnalysisOpensFromItsButtonsOnlyWithNotesForTheAnalysis)
{
    // An empty list: the analysis says why it does not open; the partijen table opens all the same.
    child<QToolButton>(QStringLiteral("AnalyseBtn"))->click();
    ASSERT_EQ(dialogs.texts(Icon::Information).size(), 1);
    EXPECT_EQ(dialogs.texts(Icon::Information).first(),
              QStringLiteral("Geen aanvoerbrieven, zorg dat er aanvoerbrieven in de lijst staan."));
    EXPECT_EQ(win->aflevAnalyseForm(), nullptr);

    int page = -1;
    // Once the window is up and has read its page (on the cancellable path, whose box handles events).
    QTimer idle;
    idle.setInterval(10);
    QObject::connect(&idle, &QTimer::timeout, [this, &page, &idle] {
        kv::core::TAflevAnalyseForm* form = win->aflevAnalyseForm();
        if (!form || QApplication::activeModalWidget() != form)
            return;
        idle.stop();
        page = form->pages()->currentIndex();
        form->reject();
    });
    idle.start();
    child<QToolButton>(QStringLiteral("PartijenTabelBtn"))->click();
    // The partijen table button opens the analysis on its partijen page, and the form is gone once
    // rejected.
    EXPECT_EQ(page, kv::core::TAflevAnalyseForm::PartijenPage);
    EXPECT_EQ(win->aflevAnalyseForm(), nullptr);
}

// With the notes sorted, what changed the notes elsewhere (a mailbox closed, a note stored) reads the list again
// whole on the cancellable path at once, with the keys not read first; unsorted, only the keys are read again.
TEST_F(MainWindowListsTest, ChangedNotesAreReadOnTheCancellablePathWhenTheListIsSorted)
{
    // The list ID comes from the current record of the notes dataset's master source.
    const qint64 listId = program->aflev()->tbListAVbrieven().masterSource()->value(QStringLiteral("ID")).toLongLong();
    for (const QString& nr : {QStringLiteral("000301"), QStringLiteral("000302")})
        addNote(listId, nr);
    kv::db::Dataset& notes = program->aflev()->tbListAVbrieven();
    auto* grid = child<kv::ui::DataGrid>(QStringLiteral("AVBGrid"));
    ASSERT_TRUE(grid);
    // Unsorted first, then sorted descending on ABVOLGNR. Each NotesChanged must read the notes
    // exactly once. Values stay pending only when unsorted, where just the keys are read.
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        if (sorted)
            grid->sortBy(QStringLiteral("ABVOLGNR"), Qt::DescendingOrder);
        const quint64 reads = notes.readCount();
        win->NotesChanged();
        EXPECT_EQ(notes.readCount(), reads + 1);
        EXPECT_EQ(notes.valuesPending(), !sorted);
        EXPECT_EQ(notes.recordCount(), 2);
    }
    // Sorted descending, 000302 is in the first row.
    EXPECT_EQ(grid->gridModel()->index(0, grid->gridModel()->columnOfField(QStringLiteral("ABVOLGNR"))).data().toString(),
              QStringLiteral("000302"));
}
