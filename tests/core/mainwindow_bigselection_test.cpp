// The main window over a list of 20,000 notes with every note selected (Ctrl+A): the notes read again (↻)
// keep the selection as one range and the status bar counts it; "Kopieer naar Clipboard" copies it through
// the box that can stop it; many notes deleted at once are walked once.
#include "tests/core/aflevdmod_fixture.h"

#include "core/ui/mainwindow.h"
#include "platform/progress.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

constexpr int kNotes = 20000;

// Dialogs whose progress boxes are counted: polls, and a cancel at a given poll.
class CountingDialogs : public kv::test::ScriptedDialogs
{
public:
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        captions << caption;
        auto p = std::make_unique<kv::HeadlessProgress>(caption);
        p->setPollHook([this](kv::HeadlessProgress& h) {
            ++polls;
            if (cancelAtPoll > 0 && h.pollCount() >= cancelAtPoll)
                h.cancel();
        });
        return p;
    }
    QStringList captions;
    int polls = 0;
    int cancelAtPoll = 0;
};

class NoteWindows : public core::NoteWindowFactory
{
public:
    std::unique_ptr<core::NoteWindow> create(core::NoteWindowKind) override
    {
        return std::make_unique<kv::test::FakeNoteWindow>();
    }
};

class MainWindowBigSelectionTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        conn.executeScript(QStringLiteral("SET TERM ^ ;\n"
                                          "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                                          "WHILE (I < %1) DO BEGIN "
                                          "  INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, "
                                          "  ABTYPE) VALUES (%2, 1, 100000 + :I, 1 + MOD(:I, 4), CURRENT_DATE, 0); "
                                          "  I = I + 1; "
                                          "END END^\n"
                                          "SET TERM ; ^\n")
                               .arg(kNotes)
                               .arg(listId));
        conn.commitRetaining();
        delivery.setValue(QStringLiteral("PrintA4FH"), false);
        reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);
        mod->OpenWorkDatasets();
        win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, counting);
        win->setListTable(lists.get());
        win->setGridViewsFolder(m_dir.filePath(QStringLiteral("gridviews/")));
        win->show();
    }
    void TearDown() override
    {
        win.reset();
        mod->setNoteWindowFactory(nullptr);
        AflevDModTest::TearDown();
    }

    QString statusText() const { return win->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(); }

    void selectAll()
    {
        QTableView* view = win->notesGrid()->view();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    }

    CountingDialogs counting; // the current dialogs while it lives
    std::unique_ptr<core::TJQaflevform> win;
};

TEST_F(MainWindowBigSelectionTest, everyNoteSelectedStaysOneRangeThroughReadingTheNotesAgain)
{
    ASSERT_EQ(mod->tbListAVbrieven().recordCount(), kNotes);
    selectAll();
    EXPECT_EQ(statusText(), QStringLiteral("%1 aanvoerbrieven, geselecteerd %1").arg(kNotes));

    auto* nav = win->findChild<ui::DatasetNavigator*>(QStringLiteral("AVBNavigator"));
    ASSERT_TRUE(nav);
    QTest::mouseClick(nav->button(ui::DatasetNavigator::Refresh), Qt::LeftButton);
    // A range per note would make every count of the selection take the square of the notes.
    ASSERT_EQ(win->notesGrid()->view()->selectionModel()->selection().size(), 1);
    win->UpdateStatusBar(1);
    EXPECT_EQ(statusText(), QStringLiteral("%1 aanvoerbrieven, geselecteerd %1").arg(kNotes));
}

TEST_F(MainWindowBigSelectionTest, copyingTheSelectionShowsTheBoxMovedByTimeAndAnnuleerLeavesTheClipboard)
{
    selectAll();
    auto* copy = win->findChild<QAction*>(QStringLiteral("KopieerClipboardPopupItem"));
    ASSERT_TRUE(copy);
    QGuiApplication::clipboard()->setText(QStringLiteral("ervoor"));

    counting.cancelAtPoll = 2; // during the rows
    copy->trigger();
    EXPECT_EQ(counting.captions, QStringList{QStringLiteral("Kopiëren naar klembord....")});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ervoor"));

    counting.cancelAtPoll = 0;
    counting.polls = 0;
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().count(u'\n'), kNotes - 1);
    // Moved by time, not once per note.
    EXPECT_LT(counting.polls, kNotes / 10);
}

TEST_F(MainWindowBigSelectionTest, deletingManySelectedNotesWalksThemOnceAndCountsOnce)
{
    constexpr int kDeleted = 1000;
    QTableView* view = win->notesGrid()->view();
    view->setFocus();
    std::vector<int> rows;
    for (int r = 0; r < kDeleted; ++r)
        rows.push_back(r);
    win->notesGrid()->selectSourceRows(rows);
    QSignalSpy resets(win->notesGrid()->gridModel(), &QAbstractItemModel::modelReset);
    counting.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("Geselecteerde aanvoerbrieven verwijderen?"));
    const qint64 before = recordsRead();
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), kNotes - kDeleted);
    EXPECT_EQ(mod->tbListAVbrieven().recordCount(), kNotes - kDeleted);
    // Not every note counted again per note removed, nor the grid built again per note.
    EXPECT_LT(recordsRead() - before, 5 * kNotes);
    EXPECT_LE(resets.count(), 2);
    EXPECT_TRUE(counting.captions.contains(QStringLiteral(" Moment, verwijderen....")));
    EXPECT_EQ(statusText(), QStringLiteral("%1 aanvoerbrieven").arg(kNotes - kDeleted));
}

// "Nieuw" and the note window left with "Annuleer" (or Escape) read none of the list: the newest note of the
// list and auction and whether a number is taken come from their indexes, and the list shows what it showed,
// also sorted (not read again whole, not sorted again). Only the status bar counts the notes again.
TEST_F(MainWindowBigSelectionTest, aNewNoteLeftWithAnnuleerReadsNoneOfTheList)
{
    NoteWindows windows;
    mod->setNoteWindowFactory(&windows);
    core::TJQaflevform::Hooks hooks;
    int shown = 0;
    hooks.showNoteWindow = [&](core::NoteWindow&) { return ++shown, 2; };
    win->setHooks(hooks);
    const qint64 counting = recordsRead();
    win->UpdateStatusBar(7);
    const qint64 counts = recordsRead() - counting;
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "as read");
        if (sorted) {
            win->notesGrid()->sortBy(QStringLiteral("ABVOLGNR"), Qt::DescendingOrder);
            ASSERT_FALSE(mod->tbListAVbrieven().valuesPending());
        }
        QSignalSpy resets(win->notesGrid()->gridModel(), &QAbstractItemModel::modelReset);
        QSignalSpy moves(win->notesGrid()->gridModel(), &QAbstractItemModel::layoutChanged);
        const quint64 reads = mod->tbListAVbrieven().readCount();
        const qint64 before = recordsRead();
        win->NewAVB(1);
        EXPECT_EQ(shown, sorted ? 2 : 1);
        EXPECT_LT(recordsRead() - before - counts, kNotes / 20) << "the list was read";
        EXPECT_EQ(mod->tbListAVbrieven().readCount(), reads);
        EXPECT_EQ(resets.count() + moves.count(), 0) << "the list was shown anew";
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), kNotes);
    }
}

} // namespace
