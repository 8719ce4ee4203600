// The picture archive ("Beelden") opened over the auction's 160,154 products and 2,000 pictures, closed once it
// is up (BM_OpenArchive); "Herlaad" over a picture folder of 2,500 and 5,000 files, each named by its row
// (BM_Rebuild). Figures: wall_ms, box_ms (when the progress box came up, -1 for none) and freeze_ms (the longest
// time the window handled no events), see windowwait.h. The database goes to TMPDIR: TMPDIR=/dev/shm leaves the
// disk out.
#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "pictures/picturestore.h"
#include "pictures/ui/beeldenform.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/messagedialogs.h"

#include "benchdb.h"
#include "bigdb.h"
#include "windowwait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr int kPictures = 2000;

struct Fixture
{
    // pictures rows; withFiles: each row's file in the picture folder (a byte will do: named files are not read).
    explicit Fixture(int pictures = kPictures, bool withProducts = true, bool withFiles = false)
    {
        // Points the standard config and data locations into the temporary folder before anything
        // below reads settings, so each run starts empty.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        // Registers this fixture's dialogs as the current ones. The destructor clears the
        // registration while the member still exists, because the destructor body runs before the
        // members are destroyed.
        kv::ui::Dialogs::setCurrent(&dialogs);
        kv::bench::openNewDatabase(dir, conn);
        if (withProducts)
            kv::bench::addProducts(conn);
        // Inserts the picture rows in one Firebird block. SET TERM switches the terminator to ^ so
        // that the semicolons inside EXECUTE BLOCK do not end the statement. With I = 7, the row
        // is IMAGEID 'NL00000000007', IMAGEPATH 'nl00000000007.jpg' and PRODUCTCODE 1007.
        conn.executeScript(QStringLiteral(
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
            "WHILE (I < %1) DO BEGIN "
            "  INSERT INTO IMAGES (IMAGEID, SUPPLIEREAN, IMAGEPATH, PRODUCTCODE, DATETAKEN, CATEGORYINDEX, SUBJECTINDEX) "
            "  VALUES ('NL' || LPAD(:I, 11, '0'), 8713783000017, 'nl' || LPAD(:I, 11, '0') || '.jpg', 1000 + :I, "
            "  CURRENT_TIMESTAMP, 0, 0); "
            "  I = I + 1; "
            "END END^\n"
            "SET TERM ; ^\n"
            "COMMIT;")
                               .arg(pictures));
        conn.commit();
        // Ends in a slash because file names are appended to it directly below, and the
        // environments hand it on as it is.
        folder = dir.filePath(QStringLiteral("beelden/"));
        QDir().mkpath(folder);
        for (int i = 0; withFiles && i < pictures; ++i) {
            // Pads in the same way as IMAGEPATH: 11 digits with leading zeros. Row 7 therefore
            // gets nl00000000007.jpg, and every row finds its own file.
            QFile file(folder + QStringLiteral("nl%1.jpg").arg(i, 11, 10, QLatin1Char('0')));
            // A file that cannot be opened is skipped without notice.
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
        // Keeps the user and machine settings roots inside the temporary folder.
        reg = std::make_unique<kv::settings::TYqRegistry>(
            kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
        // The AVBLISTMASTER dataset is opened and set as the list master before AflevDMod opens
        // its work datasets.
        lists = std::make_unique<kv::db::Dataset>(conn);
        lists->setTableName(QStringLiteral("AVBLISTMASTER"));
        lists->open();
        aflev = std::make_unique<kv::core::AflevDMod>(conn, *reg, delivery, dialogs);
        aflev->setListMaster(lists.get());
        aflev->OpenWorkDatasets();
        kv::pictures::PictureStoreEnvironment storeEnv;
        storeEnv.connection = &conn;
        storeEnv.reg = reg.get();
        storeEnv.dialogs = &dialogs;
        // The lambda captures a copy of the folder, so it returns that value and does not read the
        // member.
        const QString f = folder;
        storeEnv.picturesFolder = [f] { return f; };
        store = std::make_unique<kv::pictures::PictureStore>(std::move(storeEnv));
    }
    ~Fixture() { kv::ui::Dialogs::setCurrent(nullptr); }

    // Builds a new archive window on each call over the fixture's shared connection, registry,
    // dialogs, store and AflevDMod. The caller owns the window, and it must be destroyed before
    // the fixture.
    std::unique_ptr<kv::pictures::TBeeldenForm> window()
    {
        kv::pictures::BeeldenEnvironment env;
        env.connection = &conn;
        env.aflev = aflev.get();
        env.reg = reg.get();
        env.dialogs = &dialogs;
        env.store = store.get();
        const QString f = folder;
        env.picturesFolder = [f] { return f; };
        return std::make_unique<kv::pictures::TBeeldenForm>(std::move(env));
    }

    // Members are destroyed in reverse order: store, aflev, lists and reg go before the connection
    // they point to, and the temporary folder goes last.
    QTemporaryDir dir;
    QString folder;
    kv::db::Connection conn;
    kv::ui::MessageDialogs dialogs;
    kv::core::DeliverySettings delivery;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
    std::unique_ptr<kv::db::Dataset> lists;
    std::unique_ptr<kv::core::AflevDMod> aflev;
    std::unique_ptr<kv::pictures::PictureStore> store;
};

// The fixture is held in a function-local static so that it is built on first use, after main has
// created the QApplication. main resets it before the database engine shuts down.
std::unique_ptr<Fixture>& made()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

// Builds the default fixture once (2000 pictures, products, no files) and shares it across every
// BM_OpenArchive iteration.
Fixture& fixture()
{
    if (!made())
        made() = std::make_unique<Fixture>();
    return *made();
}

void BM_OpenArchive(benchmark::State& state)
{
    Fixture& f = fixture();
    kv::bench::WaitCounters counters;
    for (auto _ : state) {
        // Declared outside the measured lambda, so the window is destroyed at the end of the
        // iteration, outside the timing.
        std::unique_ptr<kv::pictures::TBeeldenForm> w;
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] {
            w = f.window();
            // Rejects the dialog as soon as it is shown, so exec's event loop ends. Without this,
            // the iteration would wait for a user.
            kv::bench::onceShown(*w, [&w] { w->reject(); });
            w->exec();
        });
        // UseManualTime makes this the reported time. It is converted from milliseconds to
        // seconds: 250 ms becomes 0.25.
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
}

BENCHMARK(BM_OpenArchive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// One fixture per folder size, kept for the whole run, so that building 2500 or 5000 files is
// never timed twice.
std::map<int, std::unique_ptr<Fixture>>& rebuildFixtures()
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    return made;
}

// "Herlaad" in the shown archive over a folder whose every file its row names: nothing is added.
void BM_Rebuild(benchmark::State& state)
{
    const int pictures = int(state.range(0));
    std::unique_ptr<Fixture>& f = rebuildFixtures()[pictures];
    if (!f)
        f = std::make_unique<Fixture>(pictures, false, true);
    // The window is shown and its pending events are handled before the loop, so only the rebuild
    // itself is measured.
    std::unique_ptr<kv::pictures::TBeeldenForm> w = f->window();
    w->show();
    QApplication::processEvents();
    QAction* rebuild = w->findChild<QAction*>(QStringLiteral("RebuildAction"));
    kv::bench::WaitCounters counters;
    for (auto _ : state) {
        kv::bench::WindowWait wait;
        // Both iterations trigger the rebuild in the same window over the same folder.
        const auto figures = wait.measure([&] { rebuild->trigger(); });
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
    // Only the window is closed here. The fixture lives on until main clears the map.
    w.reset();
}

BENCHMARK(BM_Rebuild)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // The QApplication must exist before any benchmark builds widgets, and it must outlive the
    // fixtures that main releases below.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Fixtures are released before shutdownEngine, so their connections close while the engine
    // still runs.
    made().reset();
    rebuildFixtures().clear();
    kv::db::shutdownEngine();
    return 0;
}
