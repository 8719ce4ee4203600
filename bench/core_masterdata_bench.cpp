// The master-data windows over the auction's code lists (302,670 companies, 160,154 products): the company
// window opened the first time and again (BM_CompanyWindowOpen), after an import of the whole list
// (BM_CompanyImport: the lists on the table read again as the program does after an import, then "Sluiten"),
// "Alles actief" (BM_CompanyAllActive), the products window opened (BM_ProductsWindowOpen) and its
// "Productnaam" header's menu and "Filter" list (BM_ProductsHeaderMenu). Each reports
// wall_ms, box_ms (when the progress box came up, -1 for none) and freeze_ms (the longest time the windows
// handled no events), see windowwait.h. The database goes to TMPDIR: TMPDIR=/dev/shm leaves the disk out.
#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "core/ui/masterdataforms.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/messagedialogs.h"

#include "benchdb.h"
#include "benchmain.h"
#include "bigdb.h"
#include "windowwait.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

using kv::bench::AnsweringDialogs;

struct Fixture
{
    Fixture()
    {
        kv::ui::Dialogs::setCurrent(&dialogs);
        kv::bench::openNewDatabase(dir, conn);
        kv::bench::addCompanies(conn);
        kv::bench::addProducts(conn);
        conn.commit();
        reg = std::make_unique<kv::settings::TYqRegistry>(
            kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
        lists = std::make_unique<kv::db::Dataset>(conn);
        lists->setTableName(QStringLiteral("AVBLISTMASTER"));
        lists->open();
        aflev = std::make_unique<kv::core::AflevDMod>(conn, *reg, delivery, dialogs);
        aflev->setListMaster(lists.get());
        aflev->OpenWorkDatasets();
        // The note editor's buyer and carrier lists were opened before.
        aflev->tbEANcomkopers().open();
        aflev->tbEANcomTransport().open();
        aflev->tbEANtransportLU().open();
    }
    ~Fixture() { kv::ui::Dialogs::setCurrent(nullptr); }

    QTemporaryDir dir;
    kv::db::Connection conn;
    AnsweringDialogs dialogs;
    kv::core::DeliverySettings delivery;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
    std::unique_ptr<kv::db::Dataset> lists;
    std::unique_ptr<kv::core::AflevDMod> aflev;
};

Fixture& fixture()
{
    return kv::bench::sharedFixture<Fixture>();
}

// Runs step on the window once it shows modally, then closes it with "Sluiten" (timed apart in closeFigures).
template <class Form>
kv::bench::WindowWait::Figures runWindow(Form& form, const std::function<void(Form&)>& step,
                                         kv::bench::WindowWait::Figures* closeFigures = nullptr)
{
    kv::bench::WindowWait wait;
    kv::bench::WindowWait closing;
    kv::bench::WindowWait::Figures shown;
    kv::bench::onceShown(form, [&] {
        if (step)
            step(form);
        auto* close = form.template findChild<QPushButton*>(QStringLiteral("SluitenBtn"));
        if (closeFigures)
            *closeFigures = closing.measure([&] { close->click(); });
        else
            close->click();
    });
    shown = wait.measure([&] { form.exec(); });
    return shown;
}

void BM_CompanyWindowOpen(benchmark::State& state)
{
    Fixture& f = fixture();
    kv::bench::WaitCounters first;
    kv::bench::WaitCounters again;
    int n = 0;
    for (auto _ : state) {
        kv::core::TKoperNummersForm form(*f.aflev, *f.reg, f.dialogs);
        kv::bench::WindowWait wait;
        // Closed as soon as it is up.
        kv::bench::onceShown(form, [&] { form.findChild<QPushButton*>(QStringLiteral("SluitenBtn"))->click(); });
        const auto figures = wait.measure([&] { form.exec(); });
        state.SetIterationTime(figures.wallMs / 1e3);
        (n++ == 0 ? first : again).add(figures);
        if (f.aflev->tbEANcom().recordCount() < kv::bench::kCompanies)
            state.SkipWithError("the companies are missing");
    }
    first.report(state);
    again.report(state, "again_");
}

void BM_CompanyImport(benchmark::State& state)
{
    Fixture& f = fixture();
    kv::bench::WaitCounters import;
    kv::bench::WaitCounters close;
    for (auto _ : state) {
        kv::core::MasterDataImports imports;
        // The import itself is left out: what follows it is what the program does after any import.
        imports.companies = [&f](QWidget*) {
            // As the program after its import: the lists on the table read again with its box.
            std::unique_ptr<kv::Progress> box = f.dialogs.createProgress(QStringLiteral(" Moment, inlezen...."));
            f.aflev->RefreshTable(QStringLiteral("EANCOMNRS"), *box);
            box->hide();
            return true;
        };
        kv::core::TKoperNummersForm form(*f.aflev, *f.reg, f.dialogs, imports);
        kv::bench::WindowWait::Figures importFigures;
        kv::bench::WindowWait::Figures closeFigures;
        runWindow<kv::core::TKoperNummersForm>(
            form,
            [&](kv::core::TKoperNummersForm& w) {
                kv::bench::WindowWait wait;
                importFigures = wait.measure([&] { w.findChild<QPushButton*>(QStringLiteral("ImportBtn"))->click(); });
            },
            &closeFigures);
        state.SetIterationTime((importFigures.wallMs + closeFigures.wallMs) / 1e3);
        import.add(importFigures);
        close.add(closeFigures);
    }
    import.report(state);
    close.report(state, "close_");
}

void BM_CompanyAllActive(benchmark::State& state)
{
    Fixture& f = fixture();
    kv::bench::WaitCounters counters;
    for (auto _ : state) {
        kv::core::TKoperNummersForm form(*f.aflev, *f.reg, f.dialogs);
        kv::bench::WindowWait::Figures figures;
        runWindow<kv::core::TKoperNummersForm>(form, [&](kv::core::TKoperNummersForm& w) {
            kv::bench::WindowWait wait;
            figures = wait.measure([&] { w.findChild<QAction*>(QStringLiteral("AllesActiefAction"))->trigger(); });
        });
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
}

void BM_ProductsWindowOpen(benchmark::State& state)
{
    Fixture& f = fixture();
    kv::bench::WaitCounters counters;
    for (auto _ : state) {
        kv::core::TProductCodesForm form(*f.aflev, *f.reg, f.dialogs);
        kv::bench::WindowWait wait;
        kv::bench::onceShown(form, [&] { form.findChild<QPushButton*>(QStringLiteral("SluitenBtn"))->click(); });
        const auto figures = wait.measure([&] { form.exec(); });
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
}

// The products window's "Productnaam" header: a right-click until its menu is up (menu_ms), then its "Filter"
// list opened until its values show (filter_wall_ms, filter_box_ms, filter_freeze_ms), the window closed after.
void BM_ProductsHeaderMenu(benchmark::State& state)
{
    Fixture& f = fixture();
    kv::bench::WaitCounters filter;
    double menuMs = 0;
    int values = 0;
    for (auto _ : state) {
        kv::core::TProductCodesForm form(*f.aflev, *f.reg, f.dialogs);
        kv::bench::onceShown(form, [&] {
            kv::ui::DataGrid* grid = form.grid();
            QHeaderView* header = grid->view()->horizontalHeader();
            const int column = grid->columnOfField(QStringLiteral("PRODUCTNAAM"));
            QElapsedTimer clock;
            QTimer::singleShot(0, &form, [&] {
                menuMs += clock.nsecsElapsed() / 1e6;
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                for (QAction* a : menu->actions())
                    if (a->text() == QStringLiteral("Filter") && a->menu()) {
                        kv::bench::WindowWait wait;
                        filter.add(wait.measure([&] { emit a->menu()->aboutToShow(); }));
                        values = int(a->menu()->actions().size());
                    }
                menu->close();
            });
            clock.start();
            emit header->customContextMenuRequested(QPoint(header->sectionViewportPosition(column) + 4, 4));
            form.findChild<QPushButton*>(QStringLiteral("SluitenBtn"))->click();
        });
        form.exec();
        state.SetIterationTime(menuMs / 1e3);
    }
    state.counters["menu_ms"] = menuMs / double(state.iterations());
    filter.report(state, "filter_");
    state.counters["filter_values"] = values;
}

BENCHMARK(BM_CompanyWindowOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_CompanyImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_CompanyAllActive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ProductsWindowOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ProductsHeaderMenu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return kv::bench::runBenchmarks<QApplication>(argc, argv);
}
