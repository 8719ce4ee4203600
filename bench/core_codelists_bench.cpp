// The product-code import of a 40,000-line code list into an empty PRODUCTCODES table (with the progress box
// shown, off screen) against a loop of prepared INSERTs of the same values in one transaction.
// BM_ImportRatio runs both in turn in each pass and gives the import's CPU time over the raw UPSERTs' as
// ratio_to_floor (goal: the raw UPSERTs at least 0.8 of the import's speed, a ratio of at most 1.25).
// The database goes to TMPDIR: TMPDIR=/dev/shm leaves the disk out of the figures.
// Run with QT_QPA_PLATFORM=offscreen.
#include "core/codelists/codelistimport.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/dialogs.h"
#include "platform/ui/progressbox.h"
#include "benchmain.h"
#include "floorratio.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Number of lines in the import file, of values in productValues() and of rows the import must
// leave; every benchmark's items count rests on it.
constexpr int kLines = 40000;

// A new database in its own temporary folder holding only PRODUCTCODES; the benchmarks build one
// per iteration so each run writes into an empty table.
struct BenchDb
{
    BenchDb()
    {
        params.database = dir.filePath(QStringLiteral("bench.fdb"));
        kv::db::Connection::createDatabase(params);
        conn = std::make_unique<kv::db::Connection>();
        conn->open(params);
        // The BOOLEAN domain gives the ACTIVE column its type; the primary key on PRODUCTCODE is
        // the key the upserts match on.
        conn->executeScript(QStringLiteral(
            "CREATE DOMAIN \"BOOLEAN\" AS SMALLINT;"
            "CREATE TABLE PRODUCTCODES (PRODUCTCODE INTEGER NOT NULL, PRODUCTNAAM VARCHAR(50) NOT NULL, "
            "STATUS VARCHAR(10), REMARKS VARCHAR(250), KLEUR VARCHAR(20), SK1 CHAR(3), SK2 CHAR(3), SK3 CHAR(3), "
            "SK4 CHAR(3), \"ACTIVE\" \"BOOLEAN\");"
            "ALTER TABLE PRODUCTCODES ADD CONSTRAINT PK_PRODUCTCODES PRIMARY KEY (PRODUCTCODE);"
            "COMMIT;"));
    }
    // The destructor body runs before the members are destroyed, so the connection is closed
    // before dir deletes the database file.
    ~BenchDb() { conn->close(); }

    QTemporaryDir dir;
    kv::db::ConnectParams params;
    std::unique_ptr<kv::db::Connection> conn;
};

QString productName(int i)
{
    // Names repeat every 90 products: i = 91 gives "Rosa Avalanche+ 1 cm", the same as i = 1.
    return QStringLiteral("Rosa Avalanche+ %1 cm").arg(i % 90);
}

// The code and name of each product of the file, as the import stores them.
std::vector<std::pair<int, QString>> productValues()
{
    std::vector<std::pair<int, QString>> values;
    values.reserve(kLines);
    // Codes run from 10001 to 50000, the same ones productFile() writes.
    for (int i = 1; i <= kLines; ++i)
        values.emplace_back(10000 + i, productName(i));
    return values;
}

const QString& productFile()
{
    // Static, so the file is written on the first call only and its folder lasts until the program
    // ends; later calls find path set and return it.
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("CP010124.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        for (int i = 1; i <= kLines; ++i)
            f.write(QStringLiteral("1;%1;10;2;'%2';A;B;C;D;E;\r\n").arg(10000 + i).arg(productName(i)).toLatin1());
    }
    return path;
}

void BM_ImportProductCodes(benchmark::State& state)
{
    const QString file = productFile();
    kv::ui::UnattendedDialogs dialogs;
    for (auto _ : state) {
        // The database, box and importer are made with the clock stopped, so only the import
        // itself is timed.
        state.PauseTiming();
        BenchDb db;
        kv::ui::TProgressBox box;
        kv::core::CodeListEnvironment env;
        env.connection = db.conn.get();
        env.dialogs = &dialogs;
        env.progress = &box;
        kv::core::CodeListImporter importer(env);
        QStringList lines;
        state.ResumeTiming();
        if (!importer.ImportProductCodes(file, &lines))
            state.SkipWithError("import failed");
        state.PauseTiming();
        // Checked with the clock stopped: every line of the file must have become one row.
        if (db.conn->scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCTCODES")).toInt() != kLines)
            state.SkipWithError("rows missing");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_RawPreparedInsert(benchmark::State& state)
{
    const std::vector<std::pair<int, QString>> values = productValues();
    for (auto _ : state) {
        state.PauseTiming();
        BenchDb db;
        state.ResumeTiming();
        // One transaction and one statement prepared once for all rows; each row only rebinds the
        // two parameters.
        std::unique_ptr<kv::db::Transaction> tx = db.conn->newTransaction();
        kv::db::Statement st(*db.conn,
                             QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (:PRODUCTCODE, :PRODUCTNAAM)"),
                             tx.get());
        const QString code = QStringLiteral("PRODUCTCODE");
        const QString name = QStringLiteral("PRODUCTNAAM");
        for (const auto& [c, n] : values) {
            st.bind(code, c);
            st.bind(name, n);
            st.execute();
        }
        // The commit is inside the timed part.
        tx->commit();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void rawUpserts(kv::db::Connection& conn, const std::vector<std::pair<int, QString>>& values)
{
    std::unique_ptr<kv::db::Transaction> tx = conn.newTransaction();
    kv::db::Statement st(conn,
                         QStringLiteral("UPDATE OR INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) "
                                        "VALUES (:PRODUCTCODE, :PRODUCTNAAM) MATCHING (PRODUCTCODE) "
                                        "RETURNING OLD.PRODUCTCODE"),
                         tx.get());
    const QString code = QStringLiteral("PRODUCTCODE");
    const QString name = QStringLiteral("PRODUCTNAAM");
    for (const auto& [c, n] : values) {
        st.bind(code, c);
        st.bind(name, n);
        st.execute();
        // RETURNING gives each execute a result row; the statement is closed before it is bound
        // again.
        st.close();
    }
    tx->commit();
}

// The statement the import runs, without the file, the box and the worker thread.
void BM_RawPreparedUpsert(benchmark::State& state)
{
    const std::vector<std::pair<int, QString>> values = productValues();
    for (auto _ : state) {
        state.PauseTiming();
        BenchDb db;
        state.ResumeTiming();
        rawUpserts(*db.conn, values);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_ImportRatio(benchmark::State& state)
{
    const QString file = productFile();
    const std::vector<std::pair<int, QString>> values = productValues();
    kv::ui::UnattendedDialogs dialogs;
    kv::bench::FloorRatio ratio;
    for (auto _ : state) {
        // Both runs are timed by ratio, not by the benchmark's clock, so everything up to the
        // import stays paused.
        state.PauseTiming();
        {
            // Scoped so the raw run's database is closed and removed before the import's database
            // is made.
            BenchDb raw;
            ratio.floor([&] { rawUpserts(*raw.conn, values); });
        }
        BenchDb db;
        kv::ui::TProgressBox box;
        kv::core::CodeListEnvironment env;
        env.connection = db.conn.get();
        env.dialogs = &dialogs;
        env.progress = &box;
        kv::core::CodeListImporter importer(env);
        QStringList lines;
        state.ResumeTiming();
        ratio.path([&] {
            if (!importer.ImportProductCodes(file, &lines))
                state.SkipWithError("import failed");
        });
    }
    ratio.report(state);
}

// The first three report wall time; BM_ImportRatio keeps the default CPU time.
BENCHMARK(BM_ImportProductCodes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawPreparedInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawPreparedUpsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Without a display the progress box needs the offscreen platform; a value already set is left
    // as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return kv::bench::runBenchmarks<QApplication>(argc, argv);
}
