// The main window over one list of 20,000 notes (and of 70,000 with KV_BENCH_BIG=1) with every note selected
// (Ctrl+A): the notes read again with the navigator's ↻ (BM_SelectAllRefresh), a new note left unsaved
// ("Nieuw", then the note window cancelled: BM_SelectAllNewCancel), the status bar's counts as the start and
// every change of the notes count them (BM_StatusBarCounts), the selection copied to the clipboard
// ("Kopieer naar Clipboard", BM_CopySelection; Ctrl+C, BM_CopyCtrlC), and "Partijen tabel" opened on the list's partijen
// (40,000; 350,000 with KV_BENCH_BIG=1: BM_PartijenTabel). Each reports wall_ms, box_ms (when the progress box came
// up, -1 for none) and freeze_ms (the longest time the window handled no events), see windowwait.h.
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
#include <QKeyEvent>
#include <QLabel>
#include <QDialog>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using kv::bench::AnsweringDialogs;

struct Fixture
{
    explicit Fixture(int notes)
    {
        // The program's dialogs, as the program sets them.
        kv::ui::Dialogs::setCurrent(&dialogs);
        kv::bench::openCopy(kv::bench::notesDatabase(notes), dir, conn);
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
        // The note window left at once, as Escape leaves it.
        hooks.showNoteWindow = [](kv::core::NoteWindow&) { return 2; };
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
    AnsweringDialogs dialogs;
    kv::core::DeliverySettings delivery;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
    std::unique_ptr<kv::db::Dataset> lists;
    std::unique_ptr<kv::core::AflevDMod> aflev;
    std::unique_ptr<kv::supplynotes::AVBriefFormFactory> factory;
    std::unique_ptr<kv::core::TJQaflevform> window;
    kv::ui::DataGrid* grid = nullptr;
    kv::ui::DatasetNavigator* navigator = nullptr;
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
    for (auto _ : state) {
        f.selectAll();
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] { f.window->NewAVB(1); });
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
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
    for (auto _ : state) {
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] { act(f); });
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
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
