// The orders window "Orders" over 200 order lines with the auction's 302,670 companies (and 30,000 locations):
// the window opened and shown (BM_OpenOrders) and the current order line moved one row on (BM_RowChange, the
// parties' names looked up for the shown tabs), with the records the program read meanwhile (records_read,
// from the engine's own statistics) and wall_ms, box_ms and freeze_ms as windowwait.h says. BM_ReadOrders: a text
// of 20 order messages read ("Vanuit Bestand") with the window open over 2,300 order lines (62,000 with
// KV_BENCH_BIG=1): records_read per message besides.
// The database goes to TMPDIR: TMPDIR=/dev/shm leaves the disk out.
#include "messaging/ui/orderspostbusform.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/messagedialogs.h"
#include "tests/messaging/ordersfixture.h"
#include "tests/support/recordstats.h"

#include "benchdb.h"
#include "benchmain.h"
#include "bigdb.h"
#include "windowwait.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Each order line's EAN_DP points at location I × 100, so with 200 lines the highest is location
// 19,900, which is within the 30,000 inserted.
constexpr int kOrderLines = 200;
constexpr int kLocations = 30000;

// Holds the database, dialogs and registry that both BM_OpenOrders and BM_RowChange reuse. dir is
// declared first, so it is removed only after conn is closed.
struct Fixture
{
    Fixture()
    {
        kv::ui::Dialogs::setCurrent(&dialogs);
        kv::bench::openNewDatabase(dir, conn);
        kv::bench::addCompanies(conn);
        // The script inserts 30,000 locations numbered from 8719000000000, then 200 order lines.
        // DOCID groups ten lines per document (I = 37 gives 'DOC3') and LINENR runs from 1 to 10.
        // The generator is set to 200 so the program's own inserts get IDs above those written
        // here.
        conn.executeScript(QStringLiteral(
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
            "WHILE (I < %1) DO BEGIN "
            "  INSERT INTO EANLOCNRS (EANLOC, EANCOM, POSTALCODE, CITY, COUNTRYCODE, LOCNAME, \"ACTIVE\") "
            "  VALUES (8719000000000 + :I, 8700000000000 + :I, '1431 GS', 'Aalsmeer', 'NL', 'Dock ' || :I, 1); "
            "  I = I + 1; "
            "END "
            "I = 0; "
            "WHILE (I < %2) DO BEGIN "
            "  INSERT INTO ORDERLINES (ID, DOCID, DOCVERSION, ORDERDTM, DELIVERYDTM, EAN_BY, BY_ON, EAN_SR, EAN_DP, "
            "    EAN_FO, PRODUCTCODE, \"ACTIVE\", LINENR) "
            "  VALUES (:I + 1, 'DOC' || (:I / 10), 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, "
            "    CAST(8700000000000 + :I * 1000 AS VARCHAR(13)), 'PO-' || :I, CAST(8700000000001 + :I * 1000 AS VARCHAR(13)), "
            "    CAST(8719000000000 + :I * 100 AS VARCHAR(13)), CAST(8700000000002 + :I * 1000 AS VARCHAR(13)), "
            "    1000 + :I, 1, MOD(:I, 10) + 1); "
            "  I = I + 1; "
            "END END^\n"
            "SET TERM ; ^\n"
            "SET GENERATOR ORDERLINES_ID_GEN TO %2;\n"
            "COMMIT;")
                               .arg(kLocations)
                               .arg(kOrderLines));
        conn.commit();
        reg = std::make_unique<kv::settings::TYqRegistry>(
            kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
    }
    ~Fixture() { kv::ui::Dialogs::setCurrent(nullptr); }

    // Builds the logic with default mailbox settings, shows the window and processes pending
    // events before returning. BM_OpenOrders times this whole call.
    std::unique_ptr<kv::messaging::TOrdersPostbusform> open()
    {
        auto logic = std::make_unique<kv::messaging::OrdersPostbus>(
            conn, [] { return kv::messaging::MailboxSettings{}; }, dir.filePath(QStringLiteral("dbase")));
        auto w = std::make_unique<kv::messaging::TOrdersPostbusform>(std::move(logic), reg.get(), kv::messaging::OrdersHost{});
        w->resize(1024, 768);
        w->show();
        // Lets the events queued by show run now, so they fall inside the measured open.
        QApplication::processEvents();
        return w;
    }

    QTemporaryDir dir;
    kv::db::Connection conn;
    kv::ui::MessageDialogs dialogs;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
};

Fixture& fixture()
{
    return kv::bench::sharedFixture<Fixture>();
}

// Each iteration opens a new window and measures it.
void BM_OpenOrders(benchmark::State& state)
{
    Fixture& f = fixture();
    kv::bench::WaitCounters counters;
    double records = 0;
    for (auto _ : state) {
        std::unique_ptr<kv::messaging::TOrdersPostbusform> w;
        const qint64 before = kv::test::recordsRead(f.conn);
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] { w = f.open(); });
        records += double(kv::test::recordsRead(f.conn) - before);
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
        // Checked after the measurement, so the check does not add to the time.
        if (w->postbus().orderLines().recordCount() != kOrderLines)
            state.SkipWithError("the order lines are missing");
        // The window is destroyed before the next iteration opens another one.
        w.reset();
    }
    counters.report(state);
    state.counters["records_read"] = records / double(state.iterations());
}

// The window is opened once, outside the loop. Only the move of the current row is measured.
void BM_RowChange(benchmark::State& state)
{
    Fixture& f = fixture();
    std::unique_ptr<kv::messaging::TOrdersPostbusform> w = f.open();
    kv::ui::DataGrid* grid = w->grid();
    kv::bench::WaitCounters counters;
    double records = 0;
    int row = 0;
    for (auto _ : state) {
        // The loop starts at row 0 and moves to row 1 on the first pass. It wraps to 0 after row
        // 199, so five iterations visit rows 1 to 5.
        row = (row + 1) % kOrderLines;
        const qint64 before = kv::test::recordsRead(f.conn);
        kv::bench::WindowWait wait;
        // The records read here are the lookups done for the new current row.
        const auto figures = wait.measure([&] { grid->setCurrentSourceRow(row); });
        records += double(kv::test::recordsRead(f.conn) - before);
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
    }
    counters.report(state);
    state.counters["records_read"] = records / double(state.iterations());
}

// The order lines of years besides the companies.
struct OrdersOfYears
{
    explicit OrdersOfYears(int lines)
    {
        kv::ui::Dialogs::setCurrent(&dialogs);
        kv::bench::openNewDatabase(dir, conn);
        kv::bench::addCompanies(conn);
        // Each line's EAN_BY cycles through 300,000 values and its product code through 5,000.
        // EAN_DP and EAN_FO are NULL. Ten lines share one DOCID and one BY_ON (I = 37 gives 'DOC3'
        // and 'PO-3'). The generator is set to the number of lines.
        conn.executeScript(QStringLiteral(
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
            "WHILE (I < %1) DO BEGIN "
            "  INSERT INTO ORDERLINES (ID, DOCID, DOCVERSION, ORDERDTM, DELIVERYDTM, EAN_BY, BY_ON, EAN_SR, EAN_DP, "
            "    EAN_FO, PRODUCTCODE, \"ACTIVE\", LINENR) "
            "  VALUES (:I + 1, 'DOC' || (:I / 10), 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, "
            "    CAST(8700000000000 + MOD(:I, 300000) AS VARCHAR(13)), 'PO-' || (:I / 10), "
            "    CAST(8700000000001 + MOD(:I, 300000) AS VARCHAR(13)), NULL, NULL, 1000 + MOD(:I, 5000), 1, MOD(:I, 10) + 1); "
            "  I = I + 1; "
            "END END^\n"
            "SET TERM ; ^\n"
            "SET GENERATOR ORDERLINES_ID_GEN TO %1;\n"
            "COMMIT;")
                               .arg(lines));
        conn.commit();
        reg = std::make_unique<kv::settings::TYqRegistry>(
            kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
    }
    ~OrdersOfYears() { kv::ui::Dialogs::setCurrent(nullptr); }

    QTemporaryDir dir;
    kv::db::Connection conn;
    kv::bench::AnsweringDialogs dialogs;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
};

// The window stays open over the preloaded lines for all iterations. Writing each iteration's
// input file happens with timing paused.
void BM_ReadOrders(benchmark::State& state)
{
    const int lines = int(state.range(0));
    OrdersOfYears f(lines);
    auto logic = std::make_unique<kv::messaging::OrdersPostbus>(
        f.conn, [] { return kv::messaging::MailboxSettings{}; }, f.dir.filePath(QStringLiteral("dbase")));
    kv::messaging::TOrdersPostbusform w(std::move(logic), f.reg.get(), kv::messaging::OrdersHost{});
    w.resize(1024, 768);
    w.show();
    QApplication::processEvents();
    constexpr int kMessages = 20;
    kv::bench::WaitCounters counters;
    double records = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<QStringList> messages;
        for (int m = 1; m <= kMessages; ++m) {
            kv::test::OrderGroup g;
            // The order number is unique per round and message: round 0, message 3 gives
            // "PO-B0-3".
            g.on = QStringLiteral("PO-B%1-%2").arg(round).arg(m);
            g.buyer = QStringLiteral("8700000000017");
            // Each message is given three copies of the same group.
            messages << kv::test::orderMessage(QStringLiteral("B%1M%2").arg(round).arg(m), 1, {g, g, g}, m);
        }
        // round is incremented before use, so the files start at orders1.txt and the check below
        // uses the rounds completed so far.
        ++round;
        const QString path = f.dir.filePath(QStringLiteral("orders%1.txt").arg(round));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(kv::test::orderInterchange(messages).join(QStringLiteral("\r\n")).toLatin1());
        file.close();
        // The file dialog is replaced by a callback that returns the new path, so FromfileBtnClick
        // reads it without user input.
        w.setOpenFiles([path](QFileDialog&) { return QStringList{path}; });
        state.ResumeTiming();
        const qint64 before = kv::test::recordsRead(f.conn);
        kv::bench::WindowWait wait;
        const auto figures = wait.measure([&] { w.FromfileBtnClick(); });
        records += double(kv::test::recordsRead(f.conn) - before);
        state.SetIterationTime(figures.wallMs / 1e3);
        counters.add(figures);
        // The check expects three lines per message. With 2,300 preloaded lines, after round 1 it
        // expects 2,300 + 1 × 20 × 3 = 2,360.
        if (w.postbus().orderLines().recordCount() != lines + round * kMessages * 3)
            state.SkipWithError("the order lines read do not show");
    }
    counters.report(state);
    // The average per iteration, divided again by the 20 messages.
    state.counters["records_read_per_message"] = records / double(state.iterations()) / kMessages;
}

// The 2,300-line size always runs. 62,000 is added only when KV_BENCH_BIG parses as exactly 1;
// unset or non-numeric values give 0.
void orderSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(2300);
    if (qEnvironmentVariableIntValue("KV_BENCH_BIG") == 1)
        b->Arg(62000);
}

BENCHMARK(BM_OpenOrders)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_RowChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
// Each size runs once, since every pass adds 60 more lines to the window.
BENCHMARK(BM_ReadOrders)->Apply(orderSizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return kv::bench::runBenchmarks<QApplication>(argc, argv);
}
