// Inserting 100,000 rows through Dataset (append, set fields, post; one commit at the end) against a raw
// prepared-statement loop, into the same table of a fresh embedded database each iteration.
// BM_DatasetInsert times the raw loop before every pass and reports ratio_to_floor.
// The database goes to TMPDIR: TMPDIR=/dev/shm leaves the disk (and other programs' writes) out of the figures.
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchmain.h"
#include "floorratio.h"

#include <memory>

namespace {

// Both insert loops write this many rows, and both checks (allRows and the dataset's recordCount)
// compare against it.
constexpr int kRows = 100000;

// A fresh embedded database in its own temporary folder holding PARTIJEN, its generator and a
// before-insert trigger that takes ID from the generator when the insert leaves it null, so
// neither loop sets ID.
struct BenchDb
{
    BenchDb()
    {
        params.database = dir.filePath(QStringLiteral("bench.fdb"));
        kv::db::Connection::createDatabase(params);
        conn = std::make_unique<kv::db::Connection>();
        conn->open(params);
        conn->executeScript(QStringLiteral(
            "CREATE TABLE PARTIJEN (ID INTEGER NOT NULL PRIMARY KEY, IDAVB INTEGER, PARTIJNR INTEGER, "
            "PRODUCTNAAM VARCHAR(40), FUSTCOUNT INTEGER, PRIJS NUMERIC(15,2), SELLDATE DATE, ACTIVE SMALLINT);"
            "CREATE GENERATOR PARTIJEN_ID_GEN;"
            "SET TERM ^ ;"
            "CREATE TRIGGER PARTIJEN_BI FOR PARTIJEN BEFORE INSERT AS BEGIN "
            "IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(PARTIJEN_ID_GEN, 1); END^"
            "SET TERM ; ^"
            "COMMIT;"));
    }
    // The destructor body runs before any member is destroyed, so the connection closes while the
    // temporary folder still holds its file.
    ~BenchDb()
    {
        conn->close();
    }

    // Declared first so that it is destroyed last, after conn.
    QTemporaryDir dir;
    kv::db::ConnectParams params;
    std::unique_ptr<kv::db::Connection> conn;
};

const QString kName = QStringLiteral("Rosa Avalanche+ 60cm");
const QDate kDate(2026, 12, 14);

void rawInsert(BenchDb& db)
{
    // One prepared statement is reused for every row and only the binds change. For example, i =
    // 123 gives IDAVB 12, PARTIJNR 4, FUSTCOUNT 3 and PRIJS 5.75.
    kv::db::Statement st(*db.conn, QStringLiteral("INSERT INTO PARTIJEN (IDAVB, PARTIJNR, PRODUCTNAAM, FUSTCOUNT, PRIJS, "
                                                  "SELLDATE, ACTIVE) VALUES (:IDAVB, :PARTIJNR, :PRODUCTNAAM, :FUSTCOUNT, "
                                                  ":PRIJS, :SELLDATE, :ACTIVE)"));
    for (int i = 0; i < kRows; ++i) {
        st.bind(QStringLiteral("IDAVB"), i / 10);
        st.bind(QStringLiteral("PARTIJNR"), i % 10 + 1);
        st.bind(QStringLiteral("PRODUCTNAAM"), kName);
        st.bind(QStringLiteral("FUSTCOUNT"), i % 40);
        st.bind(QStringLiteral("PRIJS"), 0.25 * (i % 100));
        st.bind(QStringLiteral("SELLDATE"), kDate);
        st.bind(QStringLiteral("ACTIVE"), true);
        st.execute();
    }
    // A single commit after all rows, as in datasetInsert.
    db.conn->commit();
}

// Appends, sets and posts the rows; the dataset stays open for the caller's checks.
void datasetInsert(BenchDb& db, kv::db::Dataset& ds)
{
    ds.setTableName(QStringLiteral("PARTIJEN"));
    // With auto-commit off, the commit after the loop is the only one, which matches rawInsert.
    ds.setAutoCommit(false);
    ds.open();
    ds.disableControls();
    // The field handles are looked up by name once, before the loop, not once per row.
    auto idavb = ds.fieldByName(QStringLiteral("IDAVB"));
    auto partijnr = ds.fieldByName(QStringLiteral("PARTIJNR"));
    auto naam = ds.fieldByName(QStringLiteral("PRODUCTNAAM"));
    auto fust = ds.fieldByName(QStringLiteral("FUSTCOUNT"));
    auto prijs = ds.fieldByName(QStringLiteral("PRIJS"));
    auto date = ds.fieldByName(QStringLiteral("SELLDATE"));
    auto active = ds.fieldByName(QStringLiteral("ACTIVE"));
    // Each i gets the same values as in rawInsert, so both paths write identical rows and the
    // ratio compares like with like.
    for (int i = 0; i < kRows; ++i) {
        ds.append();
        idavb.setValue(i / 10);
        partijnr.setValue(i % 10 + 1);
        naam.setValue(kName);
        fust.setValue(i % 40);
        prijs.setValue(0.25 * (i % 100));
        date.setValue(kDate);
        active.setValue(true);
        ds.post();
    }
    db.conn->commit();
    ds.enableControls();
}

// True only when the table holds exactly kRows rows. Each pass uses a fresh BenchDb, so earlier
// passes do not add to the count.
bool allRows(BenchDb& db)
{
    return db.conn->scalar(QStringLiteral("SELECT COUNT(*) FROM PARTIJEN")).toInt() == kRows;
}

void BM_RawStatementInsert(benchmark::State& state)
{
    for (auto _ : state) {
        // Making the database and checking the rows are kept out of the timing, so only rawInsert
        // is timed.
        state.PauseTiming();
        BenchDb db;
        state.ResumeTiming();
        rawInsert(db);
        state.PauseTiming();
        if (!allRows(db))
            state.SkipWithError("rows missing");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_DatasetInsert(benchmark::State& state)
{
    // Each pass first times rawInsert into its own fresh database as the floor, then the dataset
    // path into another fresh one. Both are timed in process CPU time.
    kv::bench::FloorRatio ratio;
    for (auto _ : state) {
        // The raw database sits in an inner block, so it is closed and its folder removed before
        // the timed path runs.
        state.PauseTiming();
        {
            BenchDb raw;
            ratio.floor([&] { rawInsert(raw); });
        }
        BenchDb db;
        // ds is constructed while timing is paused and stays open after datasetInsert, so that
        // recordCount can be checked before the paused close.
        kv::db::Dataset ds(*db.conn);
        state.ResumeTiming();
        ratio.path([&] { datasetInsert(db, ds); });
        state.PauseTiming();
        if (!allRows(db) || ds.recordCount() != kRows)
            state.SkipWithError("rows missing");
        ds.close();
        state.ResumeTiming();
    }
    // ratio_to_floor is set only when at least one pass had a floor time above zero.
    ratio.report(state);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The reported time is wall time, and the CPU figure counts every thread of the process, the
// embedded engine's included.
BENCHMARK(BM_RawStatementInsert)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatasetInsert)->Iterations(5)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return kv::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
