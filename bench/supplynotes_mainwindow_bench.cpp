// The main window over one list of 20,000 notes (and of 70,000 with KV_BENCH_BIG=1) with every note selected
// (Ctrl+A): the notes read again with the navigator's ↻ (BM_SelectAllRefresh), a new note left unsaved
// ("Nieuw", then the note window cancelled: BM_SelectAllNewCancel), the status bar's counts as the start and
// every change of the notes count them (BM_StatusBarCounts), the selection copied to the clipboard
// ("Kopieer naar Clipboard", BM_CopySelection; Ctrl+C, BM_CopyCtrlC), and "Partijen tabel" opened on the list's partijen
// (40,000; 350,000 with KV_BENCH_BIG=1: BM_PartijenTabel). Further: a sorted list (BM_Sorted...), the first note
// after the start shown and left with "Annuleer" (BM_FirstNoteCancel; with KV_BENCH_COMPANIES=1 over the
// auction's 302,670 companies), a header's menu and its "Filter" list (BM_HeaderMenu...), "Groeperen op deze kolom"
// (BM_GroupBy), every note deleted until the question about those whose document left (BM_DeleteAllToSecondQuestion),
// the notes read again as after "EAB postbus" (BM_NotesChanged) and a new note stored (BM_NewNoteOK). Each
// reports wall_ms, box_ms (when the progress box came up, -1 for none) and freeze_ms (the longest time the window
// handled no events), see windowwait.h, most also records_read (the records the database read meanwhile).
// The databases are made once in TMPDIR (bigdb.h).
#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "core/settings/generalkeys.h"
#include "core/ui/mainwindow.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/messagedialogs.h"
#include "supplynotes/ui/auctionforms.h"
#include "tests/support/recordstats.h"

#include "bigdb.h"
#include "windowwait.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QDialog>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

// The program's boxes; a question goes to onQuestion when set (with its number in the run), else its first
// positive button answers it.
class Dialogs : public kv::bench::AnsweringDialogs
{
public:
    kv::ui::Button show(const kv::ui::Message& message) override
    {
        if (onQuestion && message.buttons.testFlag(kv::ui::Button::Yes))
            return onQuestion(++questions);
        return AnsweringDialogs::show(message);
    }
    std::function<kv::ui::Button(int nth)> onQuestion;
    int questions = 0;
};

struct Fixture
{
    explicit Fixture(int notes)
    {
        // The program's dialogs, as the program sets them.
        kv::ui::Dialogs::setCurrent(&dialogs);
        // The auction's code lists besides with KV_BENCH_COMPANIES=1.
        kv::bench::openCopy(qEnvironmentVariableIntValue("KV_BENCH_COMPANIES") == 1 ? kv::bench::fullDatabase(notes)
                                                                                   : kv::bench::notesDatabase(notes),
                            dir, conn);
        reg = std::make_unique<kv::settings::TYqRegistry>(
            kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
        reg->write(kv::keys::SettingsSet_QO, 1);
        lists = std::make_unique<kv::db::Dataset>(conn);
        lists->setTableName(QStringLiteral("AVBLISTMASTER"));
        lists->open();
        aflev = std::make_unique<kv::core::AflevDMod>(conn, *reg, delivery, dialogs);
        aflev->setListMaster(lists.get());
        aflev->setDefaultPicturesFolder(dir.filePath(QStringLiteral("pics/")));
        aflev->Start({});
        kv::supplynotes::NoteEditorEnvironment env;
        env.connection = &conn;
        env.aflev = aflev.get();
        env.reg = reg.get();
        env.delivery = &delivery;
        env.dialogs = &dialogs;
        kv::core::AflevDMod* a = aflev.get();
        env.currentVeilingNr = [a] { return a->currentVeilingNr(); };
        factory = std::make_unique<kv::supplynotes::AVBriefFormFactory>(env);
        aflev->setNoteWindowFactory(factory.get());
        window = std::make_unique<kv::core::TJQaflevform>(conn, *reg, *aflev, delivery, dialogs);
        kv::core::TJQaflevform::Hooks hooks;
        // The note window left at once, as Escape leaves it, unless a benchmark shows it.
        hooks.showNoteWindow = [this](kv::core::NoteWindow& w) { return noteWindow ? noteWindow(w) : 2; };
        window->setHooks(hooks);
        window->setListTable(lists.get());
        window->setGridViewsFolder(dir.filePath(QStringLiteral("gridviews/")));
        window->resize(1024, 768);
        window->show();
        QApplication::processEvents();
        grid = window->findChild<kv::ui::DataGrid*>(QStringLiteral("AVBGrid"));
        navigator = window->findChild<kv::ui::DatasetNavigator*>(QStringLiteral("AVBNavigator"));
    }
    ~Fixture()
    {
        window.reset();
        aflev->setNoteWindowFactory(nullptr);
        kv::ui::Dialogs::setCurrent(nullptr);
    }

    QString statusText() const
    {
        auto* panel = window->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
        return panel ? panel->text() : QString();
    }

    void selectAll()
    {
        grid->view()->setFocus();
        grid->view()->selectAll();
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    kv::db::Connection conn;
    Dialogs dialogs;
    kv::core::DeliverySettings delivery;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
    std::unique_ptr<kv::db::Dataset> lists;
    std::unique_ptr<kv::core::AflevDMod> aflev;
    std::unique_ptr<kv::supplynotes::AVBriefFormFactory> factory;
    std::unique_ptr<kv::core::TJQaflevform> window;
    kv::ui::DataGrid* grid = nullptr;
    kv::ui::DatasetNavigator* navigator = nullptr;
    // Shows the note window when set (its result as the main window takes it).
    std::function<int(kv::core::NoteWindow&)> noteWindow;
};

std::map<int, std::unique_ptr<Fixture>>& fixtures()
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    return made;
}

Fixture& fixture(int notes)
{
    std::unique_ptr<Fixture>& f = fixtures()[notes];
    if (!f) {
        for (auto& [n, other] : fixtures())
            other.reset(); // one database open at a time
        f = std::make_unique<Fixture>(notes);
    }
    return *f;
}

// A fixture just made: the program as it starts.
Fixture& freshFixture(int notes)
{
    fixtures().clear();
    return fixture(notes);
}

void BM_SelectAllRefresh(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    kv::bench::WaitCounters counters;
    for (auto _ : state) {
        f.selectAll();
        kv::bench::WindowWait wait;
        // The notes read again, and the selection counted as the next change of it counts it.
        const auto figures = wait.measure([&] {
            f.navigator->button(kv::ui::DatasetNavigator::Refresh)->click();
            f.window->UpdateStatusBar(1);
        });
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
        if (!f.statusText().contains(QStringLiteral("geselecteerd %1").arg(state.range(0))))
            state.SkipWithError("the selection was not kept");
    }
    counters.report(state);
}

void BM_SelectAllNewCancel(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    auto* newButton = f.window->findChild<QAbstractButton*>(QStringLiteral("NieuwBtn"));
    if (!newButton) {
        state.SkipWithError("no Nieuw button");
        return;
    }
    kv::bench::WaitCounters counters;
    double records = 0;
    for (auto _ : state) {
        f.selectAll();
        const qint64 before = kv::test::recordsRead(f.conn);
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] { f.window->NewAVB(1); });
        records += double(kv::test::recordsRead(f.conn) - before);
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
    state.counters["records_read"] = records / double(state.iterations());
}

// The same on a list sorted on a column (the number): Annuleer of a new note (BM_SortedNewCancel) and the
// navigator's ↻ (BM_SortedRefresh) and the notes changed elsewhere, as after "Orders" or "EAB postbus" closes
// (BM_SortedNotesChanged). The sort itself comes first, not measured.
void sorted(benchmark::State& state, const std::function<void(Fixture&)>& act)
{
    Fixture& f = fixture(int(state.range(0)));
    f.grid->sortBy(QStringLiteral("ABVOLGNR"), Qt::AscendingOrder);
    QApplication::processEvents();
    kv::bench::WaitCounters counters;
    double records = 0;
    for (auto _ : state) {
        const qint64 before = kv::test::recordsRead(f.conn);
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] { act(f); });
        records += double(kv::test::recordsRead(f.conn) - before);
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
    state.counters["records_read"] = records / double(state.iterations());
    f.grid->gridModel()->setSortKeys({});
}

void BM_SortedNewCancel(benchmark::State& state)
{
    sorted(state, [](Fixture& f) { f.window->NewAVB(1); });
}

void BM_SortedRefresh(benchmark::State& state)
{
    sorted(state, [](Fixture& f) { f.navigator->button(kv::ui::DatasetNavigator::Refresh)->click(); });
}

void BM_SortedNotesChanged(benchmark::State& state)
{
    sorted(state, [](Fixture& f) { f.window->NotesChanged(); });
}

// The counts of the status bar: the notes shown and selected, the notes of every list and of the outbox;
// records_read is what the database read for them.
void BM_StatusBarCounts(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    double records = 0;
    for (auto _ : state) {
        const qint64 before = kv::test::recordsRead(f.conn);
        f.window->UpdateStatusBar(7);
        records += double(kv::test::recordsRead(f.conn) - before);
    }
    state.counters["records_read"] = records / double(state.iterations());
}

// The selected notes copied: "Kopieer naar Clipboard" of the notes' pop-up menu (selection), or Ctrl+C on the grid.
void copy(benchmark::State& state, bool selection)
{
    Fixture& f = fixture(int(state.range(0)));
    kv::bench::WaitCounters counters;
    QAction* popupCopy = f.window->findChild<QAction*>(QStringLiteral("KopieerClipboardPopupItem"));
    if (selection && !popupCopy) {
        state.SkipWithError("the notes have no copy item");
        return;
    }
    for (auto _ : state) {
        f.selectAll();
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] {
            if (selection) {
                popupCopy->trigger();
            } else {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
                QApplication::sendEvent(f.grid->view(), &press);
            }
        });
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
        if (QGuiApplication::clipboard()->text().count(u'\n') < state.range(0) - 1)
            state.SkipWithError("the notes were not copied");
    }
    counters.report(state);
}

void BM_CopySelection(benchmark::State& state)
{
    copy(state, true);
}

void BM_CopyCtrlC(benchmark::State& state)
{
    copy(state, false);
}

// "Partijen tabel": the analysis window opened on its partijen of the list, closed once they show.
void BM_PartijenTabel(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    auto* button = f.window->findChild<QAbstractButton*>(QStringLiteral("PartijenTabelBtn"));
    kv::bench::WaitCounters counters;
    for (auto _ : state) {
        kv::bench::WindowWait wait;
        kv::bench::onceModalShown([](QWidget& analysis) { static_cast<QDialog&>(analysis).reject(); });
        const auto figures = wait.measure([&] { button->click(); });
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
}

// A right-click on a column's header until its menu is up (menu_ms, its values not made), and then its "Filter"
// list opened until its values show (filter_ms the first time, with filter_box_ms and filter_freeze_ms; again_ms
// the next time); records_read is what the database read for both. newest_first is 1 when the list begins with
// the newest value (for a date: the current weeks, past the 300 values the list shows), filter_values the number
// of values listed (at most 300 and "(Alle)").
void headerMenu(benchmark::State& state, const QString& field)
{
    Fixture& f = fixture(int(state.range(0)));
    QHeaderView* header = f.grid->view()->horizontalHeader();
    const int column = f.grid->columnOfField(field);
    if (column < 0) {
        state.SkipWithError("no such column");
        return;
    }
    double menuMs = 0;
    double records = 0;
    QStringList values;
    kv::bench::WaitCounters filter;
    double againMs = 0;
    int n = 0;
    for (auto _ : state) {
        const qint64 before = kv::test::recordsRead(f.conn);
        QElapsedTimer clock;
        QTimer::singleShot(0, f.grid, [&] {
            menuMs += clock.nsecsElapsed() / 1e6;
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions()) {
                if (a->text() != QStringLiteral("Filter") || !a->menu())
                    continue;
                kv::bench::WindowWait wait;
                const auto figures = wait.measure([&] { emit a->menu()->aboutToShow(); });
                if (n == 0)
                    filter.add(figures);
                else
                    againMs = std::max(againMs, figures.wallMs);
                values.clear();
                for (QAction* v : a->menu()->actions())
                    if (!v->isSeparator())
                        values << v->text();
            }
            menu->close();
        });
        clock.start();
        emit header->customContextMenuRequested(QPoint(header->sectionViewportPosition(column) + 4, 4));
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        records += double(kv::test::recordsRead(f.conn) - before);
        ++n;
    }
    const double iterations = double(state.iterations());
    state.counters["menu_ms"] = menuMs / iterations;
    filter.report(state, "filter_");
    state.counters["again_ms"] = againMs;
    state.counters["records_read"] = records / iterations;
    state.counters["filter_values"] = double(values.size());
    // The newest value of the column among every note.
    kv::db::Dataset& notes = f.aflev->tbListAVbrieven();
    const int source = notes.fieldIndex(field);
    QVariant newest;
    for (int r = 0; r < notes.recordCount(); ++r)
        if (const QVariant v = notes.rowValue(r, source); !newest.isValid() || kv::ui::GridModel::compareCells(v, newest) > 0)
            newest = v;
    const QString newestText = f.grid->gridModel()->valueText(column, newest);
    state.counters["newest_first"] = values.value(1) == newestText ? 1 : 0;
}

void BM_HeaderMenuNumber(benchmark::State& state)
{
    headerMenu(state, QStringLiteral("ABVOLGNR"));
}

void BM_HeaderMenuSaleDate(benchmark::State& state)
{
    headerMenu(state, QStringLiteral("SELLDATE"));
}

// "Groeperen op deze kolom" on the sale date (and the grouping lifted again, not measured), the first time after
// the start and again.
void BM_GroupBy(benchmark::State& state)
{
    Fixture& f = freshFixture(int(state.range(0)));
    kv::bench::WaitCounters counters;
    double records = 0;
    for (auto _ : state) {
        const qint64 before = kv::test::recordsRead(f.conn);
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] { f.grid->groupBy(QStringLiteral("SELLDATE")); });
        records += double(kv::test::recordsRead(f.conn) - before);
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
        f.grid->clearGrouping();
        QApplication::processEvents();
    }
    counters.report(state);
    state.counters["records_read"] = records / double(state.iterations());
}

// The first note after the start: "Nieuw", the note window shown and left with "Annuleer" (Escape), from the
// click until the main window has it back (close_ms, with box_ms and freeze_ms); records_read is what the
// database read for the close. With KV_BENCH_COMPANIES=1 the auction's 302,670 companies are in the lists.
void BM_FirstNoteCancel(benchmark::State& state)
{
    Fixture& f = freshFixture(int(state.range(0)));
    kv::bench::WaitCounters counters;
    double records = 0;
    double closeMs = 0;
    for (auto _ : state) {
        qint64 before = -1;
        QElapsedTimer clock;
        std::optional<kv::bench::WindowWait::Figures> closing;
        f.noteWindow = [&](kv::core::NoteWindow& w) {
            auto* dialog = dynamic_cast<QDialog*>(&w);
            if (!dialog)
                return 2;
            kv::bench::onceShown(*dialog, [&] {
                before = kv::test::recordsRead(f.conn);
                clock.start();
                kv::bench::WindowWait wait;
                closing = wait.measure([&] { dialog->reject(); });
            });
            return dialog->exec() == QDialog::Accepted ? 1 : 2;
        };
        f.window->NewAVB(1);
        f.noteWindow = nullptr;
        if (!closing || before < 0) {
            state.SkipWithError("the note window did not show");
            return;
        }
        // Until the main window has it back: the edit undone as well.
        const double ms = clock.nsecsElapsed() / 1e6;
        closeMs += ms;
        records += double(kv::test::recordsRead(f.conn) - before);
        state.SetIterationTime(ms / 1e3);
        counters.add(*closing);
    }
    counters.report(state);
    state.counters["close_ms"] = closeMs / double(state.iterations());
    state.counters["records_read"] = records / double(state.iterations());
}

// The notes changed elsewhere, as after "EAB postbus" closes, on the list as it starts (unsorted).
void BM_NotesChanged(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    kv::bench::WaitCounters counters;
    double records = 0;
    for (auto _ : state) {
        const qint64 before = kv::test::recordsRead(f.conn);
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] { f.window->NotesChanged(); });
        records += double(kv::test::recordsRead(f.conn) - before);
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
    state.counters["records_read"] = records / double(state.iterations());
}

// "Nieuw" and the note left with OK as it was made (a new note stored), on a list just started: from the click
// until the list shows it; records_read is what the database read meanwhile.
void BM_NewNoteOK(benchmark::State& state)
{
    Fixture& f = freshFixture(int(state.range(0)));
    kv::bench::WaitCounters counters;
    double records = 0;
    for (auto _ : state) {
        f.noteWindow = [](kv::core::NoteWindow&) { return 1; };
        const qint64 before = kv::test::recordsRead(f.conn);
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] { f.window->NewAVB(1); });
        f.noteWindow = nullptr;
        records += double(kv::test::recordsRead(f.conn) - before);
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
    state.counters["records_read"] = records / double(state.iterations());
    fixtures().clear(); // the list holds new notes now
}

// Every note selected and deleted: from "Ja" to the question about notes whose document left (question_ms, with
// box_ms and freeze_ms of the run until then), which is answered "Nee" (nothing is deleted). records_read is what
// the database read meanwhile.
void BM_DeleteAllToSecondQuestion(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    double question = 0;
    double records = 0;
    int asked = 0;
    kv::bench::WaitCounters counters;
    for (auto _ : state) {
        f.selectAll();
        QElapsedTimer clock;
        qint64 before = 0;
        f.dialogs.questions = 0;
        f.dialogs.onQuestion = [&](int nth) {
            if (nth == 1) {
                before = kv::test::recordsRead(f.conn);
                clock.start();
                return kv::ui::Button::Yes;
            }
            question += clock.nsecsElapsed() / 1e6;
            records += double(kv::test::recordsRead(f.conn) - before);
            ++asked;
            return kv::ui::Button::No;
        };
        // The run from the first answer on, as the window's events see it.
        kv::bench::WindowWait run;
        const auto figures = run.measure([&] { f.window->DeleteSelectedAVBs(); });
        f.dialogs.onQuestion = nullptr;
        counters.add(figures);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    const double n = double(state.iterations());
    counters.report(state);
    state.counters["question_ms"] = question / n;
    state.counters["records_read"] = records / n;
    if (asked != state.iterations())
        state.SkipWithError("the second question was not asked");
    if (f.aflev->tbListAVbrieven().recordCount() != state.range(0))
        state.SkipWithError("notes were deleted");
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(20000);
    if (qEnvironmentVariableIntValue("KV_BENCH_BIG") == 1)
        b->Arg(70000);
}

BENCHMARK(BM_StatusBarCounts)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopySelection)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_CopyCtrlC)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PartijenTabel)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SelectAllRefresh)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SelectAllNewCancel)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SortedNewCancel)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_SortedRefresh)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SortedNotesChanged)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_FirstNoteCancel)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_HeaderMenuNumber)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_HeaderMenuSaleDate)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_GroupBy)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_DeleteAllToSecondQuestion)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_NotesChanged)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_NewNoteOK)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtures().clear();
    kv::db::shutdownEngine();
    return 0;
}
