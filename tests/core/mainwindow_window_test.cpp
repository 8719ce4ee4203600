/*
 * Drives the main note window, TJQaflevform, over the fixture's database, data module, registry,
 * delivery settings and scripted dialogs, and checks its grids, counts, auction filter, note
 * commands, saved grid layout, first-show steps, container window and master controls.
 * MainWindowTest builds the window in showWindow, after SetUp has put in the FakeFactory and
 * marked the first-show settings as done. Each test fills hooks before calling showWindow, because
 * showWindow hands them to the window; the hooks then stand in for the note window, the auction
 * question and the picture settings. What reached the database is read over a fresh attachment in
 * snapshot and outsideCount, not over the connection the window works on. TearDown drops the
 * window before the fixture it was built over.
 */
#include "tests/core/aflevdmod_fixture.h"
#include "tests/core/notewindowstub.h"

#include "core/codes/codevalues.h"
#include "core/settings/notekeys.h"
#include "core/ui/mainwindow.h"
#include "core/ui/masterdataforms.h"
#include "platform/db/statement.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSpinBox>
#include <QTimer>
#include <QTableView>
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <stdexcept>

using namespace kv;
using kv::test::AflevDModTest;
using kv::test::FakeNoteWindow;
using kv::ui::Button;

namespace {

// Stands in for the real note windows. Each create call appends the requested kind to kinds and
// returns a FakeNoteWindow, so a test can compare the whole sequence of kinds, or check that kinds
// is empty when no window may open.
class FakeFactory : public core::NoteWindowFactory
{
public:
    std::unique_ptr<core::NoteWindow> create(core::NoteWindowKind kind) override
    {
        // The kind is recorded before the window exists, so a request whose hook later throws
        // still counts. In the new-note test, the cancel, the failing and the OK run together give
        // three DirectLevering entries.
        kinds.push_back(kind);
        return std::make_unique<FakeNoteWindow>();
    }
    std::vector<core::NoteWindowKind> kinds;
};

class MainWindowTest : public AflevDModTest
{
protected:
    // The base fixture can skip the test or fail fatally; in that case nothing below may touch reg
    // or mod.
    void SetUp() override
    {
        AflevDModTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        delivery.setValue(QStringLiteral("PrintA4FH"), false);
        // With 0, the first show asks about picture settings and writes 1 itself, as
        // firstShowStepsMessagesAndSettings shows; writing 1 here keeps that question out of every
        // other test.
        reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);
        // Set before any window exists, so every NewAVB and EditAVB asks this factory and kinds
        // holds every request; plainNoteWindowEditsTheGrowerNumber puts in a stub factory of its
        // own instead.
        mod->setNoteWindowFactory(&factory);
        // After close, the layout test looks in this folder under the fixture's m_dir for
        // AVbrieventabelSettings.ini.
        layoutFolder = m_dir.filePath(QStringLiteral("gridviews/"));
    }

    void TearDown() override
    {
        // The window was built over the fixture's connection, registry, module and dialogs, so it
        // is destroyed before the base teardown ends them.
        win.reset();
        AflevDModTest::TearDown();
    }

    // The window over the open work datasets, shown.
    core::TJQaflevform& showWindow()
    {
        // Opens the work datasets only when the list dataset is closed, so a second showWindow in
        // the same test uses them as they stand.
        if (!mod->tbListAVbrieven().isActive())
            mod->OpenWorkDatasets();
        // A new window for each call. The list table, the layout folder and the hooks are handed
        // over before show; firstShowStepsMessagesAndSettings builds its window by hand, with
        // arguments instead of the list table and layout folder.
        win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
        win->setListTable(lists.get());
        win->setGridViewsFolder(layoutFolder);
        win->setHooks(hooks);
        win->show();
        return *win;
    }

    template <typename T>
    T* child(const char* name)
    {
        // Finds a child by object name anywhere under the window; the result is null when there is
        // none, and the callers use it without a check.
        return win->findChild<T*>(QLatin1String(name));
    }

    // Panel 0 carries the shown-note count and the selection, panel 1 the total over all lists,
    // and panel 2 the outbox count; any i other than 0 or 1 gives panel 2.
    QString panel(int i) { return child<QLabel>(i == 0 ? "StatusPanel0" : i == 1 ? "StatusPanel1" : "StatusPanel2")->text(); }

    // Picks the combo entry whose item data is value, not the entry at that position; a value with
    // no entry makes findData return -1 and leaves the combo without a current item.
    void setFilter(int value)
    {
        auto* combo = child<QComboBox>("VeilingSelect");
        combo->setCurrentIndex(combo->findData(value));
    }

    ui::DataGrid& notes() { return *win->notesGrid(); }

    // Source row of the grid holding the note with this ID.
    int rowOf(qint64 id)
    {
        // Works in source rows of the list dataset, the same numbering setCurrentSourceRow and
        // idAt use; the result is -1 when no row holds id.
        db::Dataset& ds = mod->tbListAVbrieven();
        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.rowValue(r, ds.fieldIndex(QStringLiteral("ID"))).toLongLong() == id)
                return r;
        return -1;
    }

    qint64 idAt(int row)
    {
        // No bounds check is made: row must be a valid source row, such as currentSourceRow or
        // selectedSourceRows give.
        db::Dataset& ds = mod->tbListAVbrieven();
        return ds.rowValue(row, ds.fieldIndex(QStringLiteral("ID"))).toLongLong();
    }

    // Every note and partij as the database holds them, read over a second attachment.
    QStringList snapshot()
    {
        // Each row becomes its selected columns joined with '|', notes first and then partijen,
        // both ordered by ID. Two snapshots compare equal only when no note or partij was added,
        // removed or changed in these columns. Each call opens its own attachment through
        // connect().
        auto other = connect();
        QStringList rows;
        for (const char* sql : {"SELECT ID, IDSCHED, ABVOLGNR, JQVEILINGNR, AANVOERDERNR, STATUS FROM AVBRIEVEN ORDER BY ID",
                                "SELECT ID, IDAVB, PARTIJNR, PRODUCTCODE FROM AVPARTIJEN ORDER BY ID"}) {
            db::Statement st(*other, QLatin1String(sql));
            st.execute();
            while (st.next()) {
                QStringList cells;
                for (int c = 0; c < st.columnCount(); ++c)
                    cells << st.value(c).asString();
                rows << cells.join(u'|');
            }
        }
        return rows;
    }

    int outsideCount(const QString& sql)
    {
        // Runs sql on a fresh attachment and returns its single value as an int: a count, or a
        // column such as AANVOERDERNR or JQVEILINGNR.
        auto other = connect();
        return other->scalar(sql).toInt();
    }

    FakeFactory factory;
    core::TJQaflevform::Hooks hooks;
    QString layoutFolder;
    std::unique_ptr<core::TJQaflevform> win;
};

TEST_F(MainWindowTest, showsNotesOfCurrentListAndPartijenOfSelectedNote)
{
    // The checks below show what the arguments mean: selecting b gives 3 partijen and veiling 3,
    // and selecting a gives 2 partijen and veiling 1; the third note is under auction 0.
    const qint64 a = addNote(1, QStringLiteral("101"), 2);
    const qint64 b = addNote(3, QStringLiteral("B22"), 3);
    addNote(0, QStringLiteral("5"), 1);
    // A note of another list is not shown but counts in the total.
    const qint64 other = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 2') RETURNING ID")).toLongLong();
    conn.execute(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, ABTYPE) "
                                "VALUES (:L, 1, '900', 1, CURRENT_DATE, 0)"),
                 {{QStringLiteral("L"), other}});
    // As after every insert in these tests, commitRetaining commits the row while the connection's
    // transaction stays open.
    conn.commitRetaining();

    showWindow();
    EXPECT_EQ(child<QLabel>("LISTDESCR")->text(), QStringLiteral("Week 1"));
    // Three of the four notes belong to the list shown; the one under 'Week 2' appears only in the
    // total of panel 1.
    EXPECT_EQ(notes().shownRowCount(), 3);
    EXPECT_EQ(child<QGroupBox>("AanvoerbrievenGroup")->title(), QStringLiteral("3 Aanvoerbrieven"));
    EXPECT_EQ(notes().footerText(QStringLiteral("Status")), QStringLiteral("3 aanvoerbrieven"));
    EXPECT_EQ(panel(0), QStringLiteral("3 aanvoerbrieven"));
    EXPECT_EQ(panel(1), QStringLiteral("(totaal 4)"));
    EXPECT_TRUE(child<QToolButton>("BewerkBtn")->isEnabled());
    // The title ends with the connection kind and the shown count; masterRightShowsMasterControls
    // shows MASTER taking a place between them.
    EXPECT_TRUE(win->windowTitle().endsWith(QStringLiteral("  Netwerk    3 aanvoerbrieven")));

    // Captions and the hidden column.
    auto caption = [](ui::DataGrid& g, const char* field) {
        // Looks up the header of the column bound to field, so each caption is checked by field
        // name whatever the column order.
        return g.view()->model()->headerData(g.columnOfField(QLatin1String(field)), Qt::Horizontal).toString();
    };
    EXPECT_EQ(caption(notes(), "Nwagenscount"), QStringLiteral("Wgns"));
    EXPECT_EQ(caption(notes(), "ConnectCarNameLU"), QStringLiteral("Vervolgtransport"));
    EXPECT_EQ(caption(*win->partijenGrid(), "BloemPrijs"), QStringLiteral("Stuksprijs"));
    EXPECT_FALSE(win->partijenGrid()->isColumnVisible(QStringLiteral("BoekBatchNo")));

    // Moving the current row changes the partijen grid, its group title and the grid background to
    // that note's partijen and auction.
    notes().setCurrentSourceRow(rowOf(b));
    EXPECT_EQ(win->partijenGrid()->shownRowCount(), 3);
    EXPECT_EQ(child<QGroupBox>("PartijenGroup")->title(), QStringLiteral("3 Partijen in aanvoerbrief"));
    EXPECT_EQ(win->partijenBackgroundVeiling(), 3);

    notes().setCurrentSourceRow(rowOf(a));
    EXPECT_EQ(win->partijenGrid()->shownRowCount(), 2);
    EXPECT_EQ(child<QGroupBox>("PartijenGroup")->title(), QStringLiteral("2 Partijen in aanvoerbrief"));
    EXPECT_EQ(win->partijenBackgroundVeiling(), 1);

    // Codes show their texts; the sale type reads the row's own auction.
    auto shown = [this](qint64 id, const char* field) {
        return notes().gridModel()->displayText(rowOf(id), notes().columnOfField(QLatin1String(field)));
    };
    EXPECT_EQ(shown(a, "ABtype"), core::ABtypeText(1, 0));
    EXPECT_EQ(shown(b, "ABtype"), core::ABtypeText(3, 0));
    EXPECT_FALSE(shown(a, "ABtype").isEmpty());
    EXPECT_EQ(shown(b, "JQVEILINGNR"), core::VeilingName(3));
    EXPECT_EQ(shown(a, "Aanvoertype"), QString()); // clock notes have no delivery kind text

    // Selecting rows shows their number.
    notes().selectSourceRows({rowOf(a), rowOf(b)});
    // Once rows are selected, panel 0 adds the number selected.
    EXPECT_EQ(panel(0), QStringLiteral("3 aanvoerbrieven, geselecteerd 2"));
}

TEST_F(MainWindowTest, auctionFilterChangesRowsAndCounts)
{
    addNote(1, QStringLiteral("101"), 1);
    addNote(1, QStringLiteral("102"), 1);
    addNote(3, QStringLiteral("B22"), 1);
    addNote(0, QStringLiteral("5"), 1);
    // StdVeiling 3 is set before the window is built, so the window starts filtered on auction 3,
    // where only B22 is.
    delivery.setValue(QStringLiteral("StdVeiling"), 3);

    showWindow();
    // The default auction at start.
    EXPECT_EQ(child<QComboBox>("VeilingSelect")->currentData().toInt(), 3);
    EXPECT_EQ(win->CurrentVeilingNr(), 3);
    EXPECT_EQ(notes().shownRowCount(), 1);

    // Each case gives the combo data, the auction number it stands for, and the notes shown out of
    // the four made. Data 5 stands for auction 0 and data 0 for all auctions (-1); for example,
    // data 1 gives auction 1 and the two notes 101 and 102.
    const struct
    {
        int filter, veilingnr, rows;
    } cases[] = {{1, 1, 2}, {5, 0, 1}, {4, 4, 0}, {0, -1, 4}, {3, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        setFilter(c.filter);
        EXPECT_EQ(win->CurrentVeilingNr(), c.veilingnr);
        EXPECT_EQ(mod->currentVeilingNr(), c.veilingnr);
        EXPECT_EQ(notes().shownRowCount(), c.rows);
        EXPECT_EQ(panel(0), QStringLiteral("%1 aanvoerbrieven").arg(c.rows));
        EXPECT_EQ(child<QGroupBox>("AanvoerbrievenGroup")->title(), QStringLiteral("%1 Aanvoerbrieven").arg(c.rows));
        // Bewerk is enabled only while the filter shows a note; data 4 shows none.
        EXPECT_EQ(child<QToolButton>("BewerkBtn")->isEnabled(), c.rows > 0);
    }
    // FilterToVeilingnr maps 0 and unknown data such as 7 to -1 (all), 5 to 0, and 1 to 4 to
    // themselves.
    for (auto [value, veilingnr] : {std::pair{0, -1}, {1, 1}, {3, 3}, {4, 4}, {5, 0}, {7, -1}, {2, 2}})
        EXPECT_EQ(core::FilterToVeilingnr(value), veilingnr) << value;

    // The stored default auction as the filter shows it.
    for (auto [stored, shown] : {std::pair{-1, 0}, {0, 5}, {1, 1}, {4, 4}, {9, 0}}) {
        delivery.setValue(QStringLiteral("StdVeiling"), stored);
        // ApplyStdVeiling maps the other way: a stored 0 shows as data 5, -1 and the unknown 9
        // show as 0 (all), and 1 and 4 show as themselves.
        win->ApplyStdVeiling();
        EXPECT_EQ(child<QComboBox>("VeilingSelect")->currentData().toInt(), shown) << stored;
    }
}

TEST_F(MainWindowTest, outboxCountLooksAtElectronicNoteOnly)
{
    // Six notes with the same status digits in different padding; panel 2 counts two of them as in
    // the outbox, while all six count in the total of panel 1.
    const char* statuses[] = {" 1", " 3", " 2", "      1", "      3", "1"};
    for (const char* s : statuses) {
        // Each note takes a number from its status text's hash, and gets no partijen.
        const qint64 id = addNote(1, QString::number(qHash(QLatin1String(s)) % 100000), 0);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = :S WHERE ID = :I"),
                     {{QStringLiteral("S"), QLatin1String(s)}, {QStringLiteral("I"), id}});
    }
    conn.commitRetaining();
    showWindow();
    EXPECT_EQ(panel(2), QStringLiteral(" 2 in EAB postbus"));
    EXPECT_EQ(panel(1), QStringLiteral("(totaal 6)"));
}

TEST_F(MainWindowTest, gridLayoutSavedAtCloseAndRestoredAtNextShow)
{
    addNote(1, QStringLiteral("101"), 1);
    showWindow();
    // Close writes AVbrieventabelSettings.ini into the layout folder and the next window reads it
    // back: Kopernaam stays hidden, ABvolgnr keeps 177, and the untouched Status column has 122.
    notes().setColumnVisible(QStringLiteral("Kopernaam"), false);
    notes().setColumnWidth(QStringLiteral("ABvolgnr"), 177);
    win->close();
    EXPECT_TRUE(QFile::exists(layoutFolder + QStringLiteral("AVbrieventabelSettings.ini")));
    // The old window is gone before the new one shows, so only the saved file carries the layout
    // over.
    win.reset();

    showWindow();
    EXPECT_FALSE(notes().isColumnVisible(QStringLiteral("Kopernaam")));
    EXPECT_EQ(notes().columnWidth(QStringLiteral("ABvolgnr")), 177);
    EXPECT_EQ(notes().columnWidth(QStringLiteral("Status")), 122);
}

TEST_F(MainWindowTest, newNoteCommitsOnOkAndLeavesDatabaseOnCancelOrFailure)
{
    addNote(0, QStringLiteral("1"), 1);
    addNote(0, QStringLiteral("2"), 1);
    int answer = 0;
    bool fail = false;
    // Stands in for the note window. It posts AANVOERDERNR 4711 on the note and one partij, then
    // throws when fail is set or else returns answer; the results show 1 acting as OK and 2 as
    // cancel.
    hooks.showNoteWindow = [&](core::NoteWindow&) {
        db::Dataset& note = mod->tbEditAVbrieven();
        note.fieldByName(QStringLiteral("AANVOERDERNR")).setValue(4711);
        note.post();
        db::Dataset& partijen = mod->tbEditAVpartijen();
        partijen.append();
        partijen.fieldByName(QStringLiteral("PRODUCTCODE")).setValue(100);
        partijen.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(2);
        partijen.fieldByName(QStringLiteral("FUSTCODE")).setValue(0);
        partijen.fieldByName(QStringLiteral("AANTALPERFUST")).setValue(50);
        partijen.post();
        if (fail)
            throw std::runtime_error("window failed");
        return answer;
    };
    showWindow();
    // Filter data 5 means auction 0, so NewAVB gets 0 and asks no auction question; every window
    // kind recorded below is DirectLevering.
    setFilter(5);
    // Sorted so that a new note is not the last row.
    notes().sortBy(QStringLiteral("ABvolgnr"), Qt::DescendingOrder);

    const QStringList before = snapshot();
    answer = 2;
    win->NewAVB(win->CurrentVeilingNr());
    // Cancel leaves every committed row as it was, although the hook posted a note and a partij.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(notes().shownRowCount(), 2);
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();

    // A throwing window is caught: nothing stays in the database, and an error naming auction 0 is
    // shown.
    fail = true;
    win->NewAVB(win->CurrentVeilingNr());
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Show AVB form Veilingnr nr.0")));
    fail = false;

    answer = 1;
    win->NewAVB(win->CurrentVeilingNr());
    const qint64 id = win->LastAVBID();
    ASSERT_GT(id, 0);
    // The one error recorded is the one from the failing run, since dialogs is never cleared; the
    // OK run adds none.
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).value(0).startsWith(
        QStringLiteral("Exception in New/BewAVBtnClick: Show AVB form Veilingnr nr.0\rMeld deze foutmelding bij Ostrevan SVP")));
    EXPECT_EQ(outsideCount(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE AANVOERDERNR = 4711 AND JQVEILINGNR = 0 AND ID = %1").arg(id)), 1);
    EXPECT_EQ(outsideCount(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE IDAVB = %1").arg(id)), 1);
    // OK adds two rows: the note and its one partij.
    EXPECT_EQ(snapshot().size(), before.size() + 2);
    // No question for the auction: the filter names it.
    EXPECT_EQ(factory.kinds, (std::vector{core::NoteWindowKind::DirectLevering, core::NoteWindowKind::DirectLevering,
                                          core::NoteWindowKind::DirectLevering}));
    EXPECT_EQ(notes().shownRowCount(), 3);
    // The new note becomes the current row and the only selected row, even with the grid sorted
    // descending so that it is not the last row.
    EXPECT_EQ(idAt(notes().currentSourceRow()), id);
    ASSERT_EQ(notes().selectedSourceRows().size(), 1u);
    EXPECT_EQ(idAt(notes().selectedSourceRows().front()), id);
    EXPECT_EQ(win->CurrentVeilingNr(), 0);
    EXPECT_TRUE(mod->tbEditAVbrieven().autoCommit());
    EXPECT_TRUE(mod->tbEditAVpartijen().autoCommit());
}

TEST_F(MainWindowTest, newNoteAsksForAuctionAndCancelMakesNothing)
{
    addNote(1, QStringLiteral("1"), 1);
    int asked = 0;
    // No StdVeiling is set and the filter starts on data 0, all auctions, so CurrentVeilingNr is
    // -1 and NewAVB calls the selectVeiling hook; a pick of -1 stands for no choice.
    int pick = -1;
    hooks.selectVeiling = [&] {
        ++asked;
        return pick;
    };
    hooks.showNoteWindow = [](core::NoteWindow&) { return 1; };
    showWindow();
    ASSERT_EQ(child<QComboBox>("VeilingSelect")->currentData().toInt(), 0);
    const QStringList before = snapshot();

    // With no choice, no window is asked for and nothing is written, and the filter stays on all.
    win->NewAVB(win->CurrentVeilingNr());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(factory.kinds.empty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(win->CurrentVeilingNr(), -1);
    EXPECT_EQ(child<QComboBox>("VeilingSelect")->currentData().toInt(), 0);

    // The picked auction makes its note; the filter stays on all notes.
    pick = 4;
    // Auction 4 gives a VON window; the note is written with JQVEILINGNR 4 while the filter stays
    // on all and now shows both notes.
    win->NewAVB(-1);
    EXPECT_EQ(factory.kinds, std::vector{core::NoteWindowKind::VON});
    EXPECT_EQ(outsideCount(QStringLiteral("SELECT JQVEILINGNR FROM AVBRIEVEN WHERE ID = %1").arg(win->LastAVBID())), 4);
    EXPECT_EQ(win->CurrentVeilingNr(), -1);
    EXPECT_EQ(notes().shownRowCount(), 2);

    // An auction without its own numbering makes no note.
    const QStringList withNew = snapshot();
    // Auction 2 has no numbering of its own, so an error is shown and no rows are added.
    pick = 2;
    win->NewAVB(-1);
    EXPECT_EQ(snapshot(), withNew);
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Error AVB 1\r\nGeen veiling geselecteerd")));
}

TEST_F(MainWindowTest, editNoteCommitsOnOkAndRollsBackOnCancel)
{
    const qint64 id = addNote(3, QStringLiteral("B22"), 2);
    int answer = 2;
    // Checks that the window got this note, changes AANVOERDERNR to 555 and deletes the first of
    // its two partijen, then returns answer.
    hooks.showNoteWindow = [&](core::NoteWindow&) {
        db::Dataset& note = mod->tbEditAVbrieven();
        EXPECT_EQ(note.value(QStringLiteral("ID")).toLongLong(), id);
        EXPECT_TRUE(mod->EditRecord(note));
        note.fieldByName(QStringLiteral("AANVOERDERNR")).setValue(555);
        note.post();
        db::Dataset& partijen = mod->tbEditAVpartijen();
        partijen.first();
        EXPECT_TRUE(mod->DeleteRecord(partijen));
        return answer;
    };
    showWindow();
    notes().setCurrentSourceRow(rowOf(id));
    const QStringList before = snapshot();

    // Cancel rolls back both changes without a message; this note of auction 3 opens the BVF kind.
    win->EditAVB();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(factory.kinds, std::vector{core::NoteWindowKind::BVF});
    EXPECT_EQ(win->CurrentVeilingNr(), -1);

    answer = 1;
    // OK commits both changes: AANVOERDERNR is 555 and one partij is left, and the note stays
    // current.
    win->EditAVB();
    EXPECT_EQ(outsideCount(QStringLiteral("SELECT AANVOERDERNR FROM AVBRIEVEN WHERE ID = %1").arg(id)), 555);
    EXPECT_EQ(outsideCount(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE IDAVB = %1").arg(id)), 1);
    EXPECT_EQ(win->LastAVBID(), id);
    EXPECT_EQ(idAt(notes().currentSourceRow()), id);
}

TEST_F(MainWindowTest, plainNoteWindowEditsTheGrowerNumber)
{
    const qint64 id = addNote(1, QStringLiteral("101"), 1);
    // Real stub windows over mod replace the fake factory, so a modal dialog opens and must be
    // answered by a timer.
    kv::test::NoteWindowStubFactory stubs(*mod);
    mod->setNoteWindowFactory(&stubs);
    showWindow();
    notes().setCurrentSourceRow(rowOf(id));
    // Answers the modal window once it shows.
    auto answer = [](int grower, const char* button) {
        // A zero timer fires only once EditAVB's modal loop runs, so it has to be queued before
        // EditAVB, which does not return while the window is open.
        QTimer::singleShot(0, [grower, button] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(window);
            window->findChild<QSpinBox*>(QStringLiteral("AANVOERDERNR"))->setValue(grower);
            window->findChild<QPushButton*>(QLatin1String(button))->click();
        });
    };
    // Cancel leaves AANVOERDERNR at the 1 the note was made with.
    answer(321, "CancelBtn");
    win->EditAVB();
    EXPECT_EQ(outsideCount(QStringLiteral("SELECT AANVOERDERNR FROM AVBRIEVEN WHERE ID = %1").arg(id)), 1);
    answer(321, "OkBtn");
    win->EditAVB();
    EXPECT_EQ(outsideCount(QStringLiteral("SELECT AANVOERDERNR FROM AVBRIEVEN WHERE ID = %1").arg(id)), 321);
}

TEST_F(MainWindowTest, deleteWithoutSelectionDeletesFocusedNoteAfterQuestion)
{
    const qint64 a = addNote(1, QStringLiteral("101"), 2);
    const qint64 b = addNote(1, QStringLiteral("102"), 3);
    showWindow();
    notes().setCurrentSourceRow(rowOf(b));
    // b is focused but no row is selected, so DeleteSelectedAVBs works on b alone.
    notes().selectSourceRows({});

    // Answered No: both notes stay.
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Geselecteerde aanvoerbrieven verwijderen?"));
    win->DeleteSelectedAVBs();
    EXPECT_EQ(outsideCount(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")), 2);

    // Answered Yes: b and its three partijen go, a and its two stay, and the total in panel 1
    // drops to 1.
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Geselecteerde aanvoerbrieven verwijderen?"));
    win->DeleteSelectedAVBs();
    dialogs.verifyDone();
    EXPECT_EQ(outsideCount(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE ID = %1").arg(b)), 0);
    EXPECT_EQ(outsideCount(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE IDAVB = %1").arg(b)), 0);
    EXPECT_EQ(outsideCount(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE IDAVB = %1").arg(a)), 2);
    EXPECT_EQ(notes().shownRowCount(), 1);
    EXPECT_EQ(panel(1), QStringLiteral("(totaal 1)"));
}

TEST_F(MainWindowTest, firstShowStepsMessagesAndSettings)
{
    // First show with SettingsSet_QO 0 and a saved tab index of 3, built by hand with the /updated
    // argument instead of through showWindow.
    reg->writeInteger(QStringLiteral("SettingsSet_QO"), 0);
    reg->writeInteger(QStringLiteral("LastAVBtabsheetindex"), 3);
    int pictureSettings = 0;
    hooks.showPictureSettings = [&] {
        ++pictureSettings;
        return true;
    };
    // Yes to the picture-auction question leads to one call of the showPictureSettings hook.
    dialogs.expect(Button::Yes | Button::No | Button::Ignore, Button::Yes, QStringLiteral("Voor beeldveilen"));
    // Opened here because showWindow, which would open them, is not used.
    mod->OpenWorkDatasets();
    win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
    win->setArguments({QStringLiteral("/updated")});
    win->setHooks(hooks);
    win->show();
    dialogs.verifyDone();
    // The /updated argument shows the update message with this build's KV_PROGRAM_VERSION.
    EXPECT_TRUE(dialogs.texts(ui::Icon::Information)
                    .contains(QStringLiteral("Automatische update naar versie %1 succesvol voltooid")
                                  .arg(QStringLiteral(KV_PROGRAM_VERSION))));
    EXPECT_EQ(pictureSettings, 1);
    // The first show writes SettingsSet_QO 1 and resets LastAVBtabsheetindex to 0.
    EXPECT_EQ(reg->readInteger(QStringLiteral("SettingsSet_QO"), 0), 1);
    EXPECT_EQ(reg->readInteger(QStringLiteral("LastAVBtabsheetindex"), -1), 0);

    // Asked once per run.
    reg->writeInteger(QStringLiteral("SettingsSet_QO"), 0);
    win.reset();
    showWindow();
    // SettingsSet_QO is 0 again, yet a new window in the same run does not ask: the hook count
    // stays at 1.
    EXPECT_EQ(pictureSettings, 1);
}

TEST_F(MainWindowTest, containerWindowIsMadeOnceWithTheStockWarning)
{
    conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, VOORRAAD) VALUES (575, 'Emmer', 2)"));
    conn.commitRetaining();
    // Stock 2 against margin 5 is low, so showing the main window opens the container window with
    // the warning. Later, margin -1 makes the same stock not low, and the message is empty.
    reg->write(keys::AflevVoorraadMargin, 5);
    // At start-up the warning opens the window.
    core::TJQaflevform& window = showWindow();
    QPointer<core::TAflevFustForm> fust = window.fustWindow();
    ASSERT_TRUE(fust);
    EXPECT_TRUE(fust->isVisible());
    EXPECT_EQ(fust->statusBar()->currentMessage(), QStringLiteral("Waarschuwing: fustvoorraad onder minimum"));
    // Whole on the screen, in its middle, above the rest.
    const QRect area = fust->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(fust->frameGeometry())) << fust->frameGeometry().x() << "," << fust->frameGeometry().y();
    EXPECT_LE((fust->frameGeometry().center() - area.center()).manhattanLength(), 2);
    EXPECT_TRUE(fust->windowFlags() & Qt::WindowStaysOnTopHint);
    // The button shows the same window; closed, it is gone and the next click makes a new one.
    child<QToolButton>("FustBtn")->click();
    EXPECT_EQ(window.fustWindow(), fust.data());
    fust->close();
    // The closed window is deleted later; delivering the deferred deletes here is what lets the
    // QPointer and fustWindow() read null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fust);
    EXPECT_EQ(window.fustWindow(), nullptr);
    reg->write(keys::AflevVoorraadMargin, -1);
    // With the old window gone, the button makes a new one.
    child<QToolButton>("FustBtn")->click();
    ASSERT_NE(window.fustWindow(), nullptr);
    EXPECT_TRUE(window.fustWindow()->statusBar()->currentMessage().isEmpty());
    // Sluiten ends the window the same way close does.
    window.fustWindow()->findChild<QPushButton*>(QStringLiteral("SluitenBtn"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.fustWindow(), nullptr);
}

TEST_F(MainWindowTest, masterRightShowsMasterControls)
{
    showWindow();
    // Without master right, the delete button is hidden and the title shows only Netwerk;
    // setMasterRight(true) shows the delete button and the restore item, and puts MASTER in the
    // title.
    EXPECT_FALSE(child<QToolButton>("NavDelete")->isVisibleTo(win.get()));
    EXPECT_TRUE(win->windowTitle().contains(QStringLiteral("  Netwerk    ")));
    // "Bestand > Database beheer" holds backups for everyone; putting one back is for the master only.
    auto* database = win->findChild<QMenu*>(QStringLiteral("DatabaseBeheerMenu"));
    ASSERT_TRUE(database);
    EXPECT_TRUE(database->menuAction()->isVisible());
    EXPECT_TRUE(child<QAction>("BackupMakenItem")->isVisible());
    EXPECT_FALSE(child<QAction>("BackupTerugzettenItem")->isVisible());
    win->setMasterRight(true);
    EXPECT_TRUE(database->menuAction()->isVisible());
    EXPECT_TRUE(child<QAction>("BackupTerugzettenItem")->isVisible());
    EXPECT_TRUE(child<QToolButton>("NavDelete")->isVisibleTo(win.get()));
    EXPECT_TRUE(win->windowTitle().contains(QStringLiteral("  Netwerk MASTER    0 aanvoerbrieven")));
    // With ShowBackGroundBitmap off, no background is set, which partijenBackgroundVeiling reports
    // as -1.
    delivery.setValue(QStringLiteral("ShowBackGroundBitmap"), false);
    win->SetPartijenGridBackground(1);
    EXPECT_EQ(win->partijenBackgroundVeiling(), -1);
}

} // namespace
