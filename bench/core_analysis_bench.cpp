// The partijen analysis of one list of 500 partijen in a database of 100,000 partijen (200 lists of 250 notes
// with two partijen each), as the "Partijen" tab and the "Historie" tab read it, against the floor of the same
// select read by a plain statement (the query as isql-fb runs it over the notes' index on IDSCHED).
// BM_OneList (the tab's dataset, every value of every row read once, computed columns included) and
// BM_HistoryAllLists (the history's own read of all lists) report ratio_to_floor; BM_OldFormOneList is the
// former form of the query (every column, from AVPARTIJEN by a left join, sorted on the server) read by a
// plain statement.
// BM_PartijenAllLists is the "Partijen" tab's read of all lists (100,000 rows) as the tab runs it, on the
// cancellable path with a box; its counter longest_wait_ms is the longest time the window's thread went without
// handling its events (and so without seeing "Annuleer"). BM_PartijenAllListsDirect is the same read opened
// directly on the window's thread, where that wait is the whole read.
// The database goes to TMPDIR: TMPDIR=/dev/shm leaves the disk out.
#include "core/analysis/analysisqueries.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/statement.h"
#include "platform/progress.h"
#include "platform/ui/grid/gridmodel.h"

#include "benchdb.h"
#include "benchmain.h"
#include "floorratio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLists = 200;
constexpr int kNotesPerList = 250;

struct Fixture
{
    Fixture()
    {
        kv::bench::openNewDatabase(dir, conn);
        conn.executeScript(QStringLiteral(
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE L INTEGER = 0; DECLARE I INTEGER; DECLARE LID BIGINT; DECLARE N BIGINT; BEGIN "
            "WHILE (L < %1) DO BEGIN "
            "  INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Lijst ' || :L) RETURNING ID INTO :LID; "
            "  I = 0; "
            "  WHILE (I < %2) DO BEGIN "
            "    INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, VEILVESTNR, ABTYPE, SELLDATE, "
            "      PRODUCTTYPE, NWAGENS, OPM) VALUES (:LID, 1000, 100000 + :I, 1 + MOD(:I, 4), 1, 0, "
            "      DATEADD(MOD(:I, 300) DAY TO DATE '2025-01-05'), 1, 2, 'Levering via de klok') RETURNING ID INTO :N; "
            "    INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, AANTALPERFUST, PARTIJPRIJS, "
            "      EDAAVGVEILINGPRICE, OPM) VALUES (:N, 1, 100 + MOD(:I, 50), 4 + MOD(:I, 20), 581, 50, 12.5, 0.25, 'Partij 1'); "
            "    INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, AANTALPERFUST, PARTIJPRIJS, "
            "      EDAAVGVEILINGPRICE, OPM) VALUES (:N, 2, 100 + MOD(:I + 7, 50), 4 + MOD(:I, 20), 581, 50, 10, 0.2, 'Partij 2'); "
            "    I = I + 1; "
            "  END "
            "  L = L + 1; "
            "END END^\n"
            "SET TERM ; ^\n"
            "COMMIT;")
                               .arg(kLists)
                               .arg(kNotesPerList));
        // A list in the middle.
        listId = conn.scalar(QStringLiteral("SELECT MIN(ID) + %1 FROM AVBLISTMASTER").arg(kLists / 2)).toLongLong();
        conn.commit();
    }

    QTemporaryDir dir;
    kv::db::Connection conn;
    qint64 listId = 0;
};

Fixture& fixture()
{
    return kv::bench::sharedFixture<Fixture>();
}

// Every row of the query read by a plain statement; the count of rows.
int readPlain(kv::db::Connection& conn, const kv::core::AnalysisQuery& q)
{
    kv::db::Statement st(conn, q.sql);
    for (auto it = q.params.cbegin(); it != q.params.cend(); ++it)
        st.bind(it.key(), it.value());
    st.execute();
    int rows = 0;
    while (st.next()) {
        benchmark::DoNotOptimize(st.row());
        ++rows;
    }
    st.close();
    conn.commit();
    return rows;
}

// The "Partijen" tab's dataset: opened, every row counted, every value of every row read once.
int readDataset(kv::db::Connection& conn, const kv::core::AnalysisQuery& q)
{
    kv::db::Dataset ds(conn);
    kv::core::addPartijenAnalysisFields(ds);
    kv::core::openAnalysisQuery(ds, q);
    const int rows = ds.recordCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < ds.fieldCount(); ++c)
            benchmark::DoNotOptimize(ds.rowValue(r, c));
    ds.close();
    conn.commit();
    return rows;
}

// The "Historie" tab's read: its own select, stems and prices computed per row.
int readHistory(kv::db::Connection& conn, qint64 listId)
{
    const int rows = int(kv::core::readHistoryRows(conn, listId).size());
    conn.commit();
    return rows;
}

void BM_OneList(benchmark::State& state)
{
    Fixture& f = fixture();
    const kv::core::AnalysisQuery q = kv::core::partijenAnalysisQuery(f.listId, QStringLiteral("SELLDATE"), true);
    kv::bench::FloorRatio ratio;
    for (auto _ : state) {
        state.PauseTiming();
        ratio.floor([&] { readPlain(f.conn, q); });
        state.ResumeTiming();
        ratio.path([&] {
            if (readDataset(f.conn, q) != 2 * kNotesPerList)
                state.SkipWithError("rows missing");
        });
    }
    ratio.report(state);
}

void BM_HistoryAllLists(benchmark::State& state)
{
    Fixture& f = fixture();
    const kv::core::AnalysisQuery q = kv::core::historyAnalysisQuery(0);
    kv::bench::FloorRatio ratio;
    for (auto _ : state) {
        state.PauseTiming();
        ratio.floor([&] { readPlain(f.conn, q); });
        state.ResumeTiming();
        ratio.path([&] {
            if (readHistory(f.conn, 0) != 2 * kNotesPerList * kLists)
                state.SkipWithError("rows missing");
        });
    }
    ratio.report(state);
}

void BM_OldFormOneList(benchmark::State& state)
{
    Fixture& f = fixture();
    kv::core::AnalysisQuery q;
    q.sql = QStringLiteral("SELECT * FROM AVPARTIJEN P LEFT JOIN AVBRIEVEN B ON (P.IDAVB = B.ID) "
                           "LEFT JOIN AVBLISTMASTER L ON (B.IDSCHED = L.ID) "
                           "LEFT JOIN PRODUCTCODES C ON (P.PRODUCTCODE = C.PRODUCTCODE) "
                           "WHERE (B.IDSCHED = :IDSCHED) ORDER BY SELLDATE DESC");
    q.params.insert(QStringLiteral("IDSCHED"), f.listId);
    for (auto _ : state)
        if (readPlain(f.conn, q) != 2 * kNotesPerList)
            state.SkipWithError("rows missing");
}

// The partijen of every list read into the tab's dataset, on the cancellable path or directly; the longest
// time between two polls of the window's thread goes to longestWait (the whole read when there are none).
int readAllPartijen(kv::db::Connection& conn, bool cancellable, double& longestWait)
{
    kv::db::Dataset ds(conn);
    kv::core::addPartijenAnalysisFields(ds);
    const kv::core::AnalysisQuery q = kv::core::partijenAnalysisQuery(0, QStringLiteral("SELLDATE"), true);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    longestWait = 0;
    if (cancellable) {
        kv::HeadlessProgress progress;
        progress.setPollHook([&](kv::HeadlessProgress&) {
            const qint64 now = clock.nsecsElapsed();
            longestWait = std::max(longestWait, (now - last) / 1e6);
            last = now;
        });
        kv::core::readAnalysisQuery(ds, q, progress);
    } else {
        kv::core::openAnalysisQuery(ds, q);
        ds.fetchAll();
    }
    longestWait = std::max(longestWait, (clock.nsecsElapsed() - last) / 1e6);
    const int rows = ds.recordCount();
    ds.close();
    conn.commit();
    return rows;
}

void partijenAllLists(benchmark::State& state, bool cancellable)
{
    Fixture& f = fixture();
    double longest = 0;
    for (auto _ : state) {
        double wait = 0;
        if (readAllPartijen(f.conn, cancellable, wait) != 2 * kNotesPerList * kLists)
            state.SkipWithError("rows missing");
        longest = std::max(longest, wait);
    }
    state.counters["longest_wait_ms"] = longest;
}

void BM_PartijenAllLists(benchmark::State& state)
{
    partijenAllLists(state, true);
}

void BM_PartijenAllListsDirect(benchmark::State& state)
{
    partijenAllLists(state, false);
}

// The "Partijen" tab's grid of every list sorted on one column (a header click): the order made again over
// 100,000 rows by a text (LISTDESCR), a whole number (FUSTCOUNT), a date (SELLDATE) and an amount (PARTIJPRIJS).
void BM_PartijenSort(benchmark::State& state, const char* field)
{
    struct Read
    {
        Read()
            : ds(fixture().conn)
        {
            kv::core::addPartijenAnalysisFields(ds);
            kv::HeadlessProgress progress;
            kv::core::readAnalysisQuery(ds, kv::core::partijenAnalysisQuery(0, QStringLiteral("SELLDATE"), true), progress);
        }
        kv::db::Dataset ds;
    };
    kv::db::DatasetModel source(&kv::bench::sharedFixture<Read>().ds);
    kv::ui::GridModel grid;
    std::vector<kv::ui::GridColumn> columns;
    for (const char* name : {"ABVOLGNR", "LISTDESCR", "FUSTCOUNT", "SELLDATE", "PARTIJPRIJS"}) {
        kv::ui::GridColumn c;
        c.field = QLatin1String(name);
        columns.push_back(c);
    }
    grid.setColumns(columns);
    grid.setSourceModel(&source);
    const int column = grid.columnOfField(QLatin1String(field));
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        grid.setSortKeys({{column, order}});
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    if (grid.rowCount() != 2 * kNotesPerList * kLists)
        state.SkipWithError("rows missing");
}
BENCHMARK_CAPTURE(BM_PartijenSort, text, "LISTDESCR")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_PartijenSort, number, "FUSTCOUNT")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_PartijenSort, date, "SELLDATE")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(BM_PartijenSort, amount, "PARTIJPRIJS")->Unit(benchmark::kMillisecond)->Iterations(4);

BENCHMARK(BM_OneList)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OldFormOneList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HistoryAllLists)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PartijenAllLists)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PartijenAllListsDirect)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return kv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
