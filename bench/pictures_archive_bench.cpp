// The picture archive ("Beelden") opened over the auction's 160,154 products and 2,000 pictures, closed once it
// is up: wall_ms, box_ms (when the progress box came up, -1 for none) and freeze_ms (the longest time the window
// handled no events), see windowwait.h. The database goes to TMPDIR: TMPDIR=/dev/shm leaves the disk out.
#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "pictures/ui/beeldenform.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/messagedialogs.h"

#include "benchdb.h"
#include "bigdb.h"
#include "windowwait.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPictures = 2000;

struct Fixture
{
    Fixture()
    {
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        kv::ui::Dialogs::setCurrent(&dialogs);
        kv::bench::openNewDatabase(dir, conn);
        kv::bench::addProducts(conn);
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
                               .arg(kPictures));
        conn.commit();
        folder = dir.filePath(QStringLiteral("beelden/"));
        QDir().mkpath(folder);
        reg = std::make_unique<kv::settings::TYqRegistry>(
            kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
        lists = std::make_unique<kv::db::Dataset>(conn);
        lists->setTableName(QStringLiteral("AVBLISTMASTER"));
        lists->open();
        aflev = std::make_unique<kv::core::AflevDMod>(conn, *reg, delivery, dialogs);
        aflev->setListMaster(lists.get());
        aflev->OpenWorkDatasets();
    }
    ~Fixture() { kv::ui::Dialogs::setCurrent(nullptr); }

    std::unique_ptr<kv::pictures::TBeeldenForm> window()
    {
        kv::pictures::BeeldenEnvironment env;
        env.connection = &conn;
        env.aflev = aflev.get();
        env.reg = reg.get();
        env.dialogs = &dialogs;
        const QString f = folder;
        env.picturesFolder = [f] { return f; };
        return std::make_unique<kv::pictures::TBeeldenForm>(std::move(env));
    }

    QTemporaryDir dir;
    QString folder;
    kv::db::Connection conn;
    kv::ui::MessageDialogs dialogs;
    kv::core::DeliverySettings delivery;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
    std::unique_ptr<kv::db::Dataset> lists;
    std::unique_ptr<kv::core::AflevDMod> aflev;
};

std::unique_ptr<Fixture>& made()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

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
        std::unique_ptr<kv::pictures::TBeeldenForm> w;
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] {
            w = f.window();
            kv::bench::onceShown(*w, [&w] { w->reject(); });
            w->exec();
        });
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
}

BENCHMARK(BM_OpenArchive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made().reset();
    kv::db::shutdownEngine();
    return 0;
}
