// The EAB postbus ("EAB postbus") with 90,000 notes waiting to be sent (and 20,000 sent notes besides): the window
// opened until its outbox shows and closed again (BM_OpenEABPostbus), with wall_ms, box_ms and freeze_ms as
// windowwait.h says and the records the program read meanwhile (records_read, from the engine's own statistics).
// The database goes to TMPDIR: TMPDIR=/dev/shm leaves the disk out.
#include "messaging/eabpostbus.h"
#include "messaging/ui/eabpostbusform.h"
#include "core/settings/deliverysettings.h"
#include "platform/db/connection.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/messagedialogs.h"
#include "tests/support/recordstats.h"

#include "benchdb.h"
#include "benchmain.h"
#include "windowwait.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kWaiting = 90000;
constexpr int kSent = 20000;

// Holds everything the timed window needs and keeps it between iterations. The members are
// destroyed in reverse order, so conn is closed before dir removes the database files.
struct Fixture
{
    Fixture()
    {
        // The dialogs are installed before any database work, and the destructor sets the current
        // dialogs back to nullptr. This way the global never points at a destroyed member.
        kv::ui::Dialogs::setCurrent(&dialogs);
        kv::bench::openNewDatabase(dir, conn);
        // Waiting: position 2 of the status '1'; sent: '2'.
        conn.executeScript(QStringLiteral(
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE L INTEGER; BEGIN "
            "INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Seizoen') RETURNING ID INTO :L; "
            "WHILE (I < %1) DO BEGIN "
            "  INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, VEILVESTNR, ABTYPE, STATUS, SELLDATE, "
            "    DELIVERYDATETIME, NWAGENS, EANBUYER) "
            "  VALUES (:L, 1234, LPAD(:I, 6, '0'), 1, 1, 0, IIF(:I < %2, ' 1', ' 2'), DATEADD(:I / 100 DAY TO DATE "
            "    '2024-01-01'), TIMESTAMP '2024-01-01 06:30', 1, 8700000000000 + MOD(:I, 1000)); "
            "  I = I + 1; "
            "END END^\n"
            "SET TERM ; ^\n"
            "COMMIT;")
                               .arg(kWaiting + kSent)
                               .arg(kWaiting));
        conn.commit();
        // Both settings roots lie inside the temporary directory, so whatever the window stores is
        // removed with it.
        reg = std::make_unique<kv::settings::TYqRegistry>(
            kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
    }
    ~Fixture() { kv::ui::Dialogs::setCurrent(nullptr); }

    // Declared first so that it is destroyed last, after the connection that uses the database
    // inside it.
    QTemporaryDir dir;
    kv::db::Connection conn;
    kv::bench::AnsweringDialogs dialogs;
    // Default-constructed and passed by reference to every EABPostbus built in the loop.
    kv::core::DeliverySettings delivery;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
};

Fixture& fixture()
{
    return kv::bench::sharedFixture<Fixture>();
}

// Each iteration builds a fresh EABPostbus and form, so every pass pays for the full load of the
// outbox.
void BM_OpenEABPostbus(benchmark::State& state)
{
    Fixture& f = fixture();
    kv::bench::WaitCounters counters;
    double records = 0;
    int shown = 0;
    for (auto _ : state) {
        // The received.uidl file lives in the fixture's temporary directory.
        auto logic = std::make_unique<kv::messaging::EABPostbus>(f.conn, f.delivery, f.reg.get(),
                                                                 f.dir.filePath(QStringLiteral("received.uidl")));
        // The form takes ownership of the logic through the move.
        kv::messaging::TEABpostbusform window(std::move(logic), f.reg.get());
        window.resize(1024, 700);
        // The count is taken before exec, so records_read includes everything the window reads
        // while it loads and shows its outbox.
        const qint64 before = kv::test::recordsRead(f.conn);
        kv::bench::WindowWait wait;
        // Once the window is shown, the callback stores the grid's row count and rejects the
        // window. Rejecting ends exec, which lets measure return; without it the modal loop would
        // block.
        kv::bench::onceShown(window, [&] {
            shown = window.grid()->shownRowCount();
            window.reject();
        });
        // Only wallMs becomes the iteration time, because the benchmark is registered with
        // UseManualTime.
        const auto figures = wait.measure([&] { window.exec(); });
        records += double(kv::test::recordsRead(f.conn) - before);
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
    // This is the average per iteration. With two iterations, the summed count is divided by 2.
    state.counters["records_read"] = records / double(state.iterations());
    // This holds the row count of the last iteration only.
    state.counters["notes_shown"] = shown;
    // The grid must show exactly the 90,000 waiting notes. Showing the 20,000 sent ones too, or
    // losing some, marks the run as failed.
    if (shown != kWaiting)
        state.SkipWithError("the waiting notes are not all shown");
}

BENCHMARK(BM_OpenEABPostbus)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    const int result = kv::bench::runBenchmarks<QApplication>(argc, argv);
    // The engine is shut down only after every benchmark has returned.
    kv::db::shutdownEngine();
    return result;
}
