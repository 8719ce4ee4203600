// 100 notes of 50 lots each through the FLOWAV writer (UNB, the messages of every note, UNZ) against
// the floor of the same amount of text: one prepared SELECT over 5,000 lot rows whose columns are
// joined into segment lines. The database goes to TMPDIR: TMPDIR=/dev/shm leaves the disk out.
#include "messaging/flowavwriter.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kNotes = 100;
constexpr int kLots = 50;

kv::messaging::FlowavNote note(int i)
{
    kv::messaging::FlowavNote n;
    n.aanvoerdernr = QStringLiteral("1234");
    n.veilingnr = 1;
    n.abvolgnr = QString::number(100000 + i);
    n.status = QStringLiteral(" 1        ");
    n.sellDate = QDate(2026, 12, 14);
    n.deliveryDateTime = QDateTime(QDate(2026, 12, 14), QTime(6, 30));
    n.nwagens = 13;
    n.fustenPerKar = 20;
    n.companyGln = QStringLiteral("8719876543210");
    return n;
}

kv::messaging::FlowavLot lot(int j)
{
    kv::messaging::FlowavLot l;
    l.aantalPerFust = QStringLiteral("10");
    l.productCode = QString::number(1000 + j);
    l.fustcode = 575;
    l.fustCount = 20;
    l.opm = QStringLiteral("Rosa 'Avalanche+' 60cm, extra lang");
    l.sk[0] = QStringLiteral("S20");
    l.skValue[0] = QStringLiteral("60");
    l.beeldIrns = QStringLiteral("1234567890123");
    return l;
}

void BM_FlowavWriter(benchmark::State& state)
{
    QList<kv::messaging::FlowavLot> lots;
    for (int j = 0; j < kLots; ++j)
        lots << lot(j);
    qsizetype lines = 0;
    for (auto _ : state) {
        QString last;
        for (int i = 0; i < kNotes; ++i) {
            const kv::messaging::FlowavNote n = note(i);
            kv::messaging::FlowavInterchange x;
            QStringList text;
            text << kv::messaging::MakeUNB(n, 212, QDateTime(QDate(2026, 12, 14), QTime(10, 0)), QStringLiteral("OVK"),
                                           last, x);
            kv::messaging::AddEDImessage(n, lots, x, text);
            text << kv::messaging::MakeUNZ(x);
            lines = text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    state.counters["lines_per_note"] = double(lines);
    state.SetItemsProcessed(state.iterations() * kNotes * kLots);
}

void BM_SelectJoinedIntoText(benchmark::State& state)
{
    QTemporaryDir dir;
    kv::db::ConnectParams params;
    params.database = dir.filePath(QStringLiteral("bench.fdb"));
    kv::db::Connection::createDatabase(params);
    kv::db::Connection conn;
    conn.open(params);
    conn.executeScript(QStringLiteral("CREATE TABLE AVPARTIJEN (IDAVB INTEGER, PARTIJNR INTEGER, PRODUCTCODE VARCHAR(10), "
                                      "AANTALPERFUST INTEGER, FUSTCODE INTEGER, FUSTCOUNT INTEGER, OPM VARCHAR(200), "
                                      "SK1 VARCHAR(3), SK1VALUE VARCHAR(10), BEELDIRNS VARCHAR(200));"
                                      "COMMIT;"));
    {
        kv::db::Statement insert(conn, QStringLiteral("INSERT INTO AVPARTIJEN VALUES (:IDAVB, :PARTIJNR, :PRODUCTCODE, 10, "
                                                      "575, 20, :OPM, 'S20', '60', '1234567890123')"));
        for (int i = 0; i < kNotes; ++i) {
            for (int j = 0; j < kLots; ++j) {
                insert.bind(QStringLiteral("IDAVB"), i);
                insert.bind(QStringLiteral("PARTIJNR"), j + 1);
                insert.bind(QStringLiteral("PRODUCTCODE"), QString::number(1000 + j));
                insert.bind(QStringLiteral("OPM"), QStringLiteral("Rosa 'Avalanche+' 60cm, extra lang"));
                insert.execute();
            }
        }
        conn.commit();
    }
    kv::db::Statement select(conn, QStringLiteral("SELECT IDAVB, PARTIJNR, PRODUCTCODE, AANTALPERFUST, FUSTCODE, FUSTCOUNT, "
                                                  "OPM, SK1, SK1VALUE, BEELDIRNS FROM AVPARTIJEN ORDER BY IDAVB, PARTIJNR"));
    for (auto _ : state) {
        select.execute();
        QStringList text;
        while (select.next()) {
            const QVariantList row = select.row();
            for (const QVariant& v : row)
                text << QStringLiteral("XXX+") + v.toString() + QLatin1Char('\'');
        }
        select.close();
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * kNotes * kLots);
    conn.close();
}

} // namespace

BENCHMARK(BM_FlowavWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectJoinedIntoText)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
