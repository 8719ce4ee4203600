// 100 notes of 50 lots each through the FLOWAV writer (UNB, the messages of every note, UNZ) against
// the floor of the same amount of text: one prepared SELECT over the 5,000 lot rows of the program's
// own schema whose columns are joined into lines; and the mailbox's path, the outbox's notes loaded from
// the database and written. BM_LoadAndWriteOutbox times the floor before every pass and reports
// ratio_to_floor. The database goes to TMPDIR: TMPDIR=/dev/shm leaves the disk out.
#include "core/notes/notestatus.h"
#include "core/schema/firstrun.h"
#include "core/settings/deliverysettings.h"
#include "messaging/eabpostbus.h"
#include "messaging/flowavwriter.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "floorratio.h"

#include <memory>

namespace {

// 100 notes × 50 lots gives the 5,000 items that each benchmark reports per pass.
constexpr int kNotes = 100;
constexpr int kLots = 50;

// Only abvolgnr differs between notes (i = 7 gives "100007"). The status is " 1" padded with
// spaces to ten characters.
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

// productCode follows j (j = 49 gives "1049"), matching the PRODUCTCODE stored by OutboxDatabase.
// opm holds an apostrophe and a plus, the same characters that end and start each line in
// selectJoinedIntoText.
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

// The lot list is built once outside the loop, so only the writer calls are timed.
void BM_FlowavWriter(benchmark::State& state)
{
    QList<kv::messaging::FlowavLot> lots;
    for (int j = 0; j < kLots; ++j)
        lots << lot(j);
    qsizetype lines = 0;
    for (auto _ : state) {
        // One last value is shared by all MakeUNB calls of a pass and starts fresh at each pass.
        QString last;
        for (int i = 0; i < kNotes; ++i) {
            const kv::messaging::FlowavNote n = note(i);
            kv::messaging::FlowavInterchange x;
            QStringList text;
            text << kv::messaging::MakeUNB(n, 212, QDateTime(QDate(2026, 12, 14), QTime(10, 0)), QStringLiteral("OVK"),
                                           last, x);
            kv::messaging::AddEDImessage(n, lots, x, text);
            text << kv::messaging::MakeUNZ(x);
            // This is overwritten for every note, so lines_per_note is the line count of the last
            // note written.
            lines = text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    state.counters["lines_per_note"] = double(lines);
    // Items are lots: iterations × 100 × 50.
    state.SetItemsProcessed(state.iterations() * kNotes * kLots);
}

// The program's own database: 100 notes in the outbox with 50 lots each, in AVBRIEVEN and AVPARTIJEN.
struct OutboxDatabase
{
    // Declared before conn, so the connection is destroyed before the directory and its database
    // file are removed.
    QTemporaryDir dir;
    kv::db::ConnectParams params;
    kv::db::Connection conn;
    // The note IDs in insertion order. The load benchmarks pass them to LoadOutboxNotes.
    QList<qint64> ids;

    OutboxDatabase()
    {
        const QString folder = dir.filePath(QStringLiteral("dbase"));
        // The program's schema is created in the dbase folder, and params then points at JQEAB.FDB
        // inside it.
        kv::core::ensureDatabase(folder);
        params.database = QDir(folder).filePath(QStringLiteral("JQEAB.FDB"));
        conn.open(params);
        const qint64 list =
            conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Bench') RETURNING ID")).toLongLong();
        // BEDREAN carries the same number as companyGln in note().
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREAN) VALUES (0, 0, 8719876543210)"));
        // One prepared insert is reused for all 5,000 lots. Only IDAVB, PARTIJNR, PRODUCTCODE and
        // OPM are bound per row; the other columns are literals.
        kv::db::Statement lots(conn, QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, "
                                                    "AANTALPERFUST, OPM, SK1, SK1VALUE, BEELDIRNS) VALUES (:IDAVB, :PARTIJNR, "
                                                    ":PRODUCTCODE, 20, 575, 10, :OPM, 'S20', '60', '1234567890123')"));
        for (int i = 0; i < kNotes; ++i) {
            // Every note gets status ' 1' and the same list, and its new ID comes back through
            // RETURNING.
            const qint64 id = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                         "VEILVESTNR, ABTYPE, STATUS, SELLDATE, DELIVERYDATETIME, NWAGENS, "
                                                         "FUSTENPERKAR) VALUES (:L, 1234, :NR, 1, 1, 0, ' 1', :D, :DT, 13, 20) "
                                                         "RETURNING ID"),
                                          {{QStringLiteral("L"), list},
                                           {QStringLiteral("NR"), QString::number(100000 + i)},
                                           {QStringLiteral("D"), QDate(2026, 12, 14)},
                                           {QStringLiteral("DT"), QDateTime(QDate(2026, 12, 14), QTime(6, 30))}})
                                  .toLongLong();
            ids << id;
            for (int j = 0; j < kLots; ++j) {
                lots.bind(QStringLiteral("IDAVB"), id);
                // PARTIJNR runs from 1 to 50 within each note.
                lots.bind(QStringLiteral("PARTIJNR"), j + 1);
                lots.bind(QStringLiteral("PRODUCTCODE"), 1000 + j);
                lots.bind(QStringLiteral("OPM"), QStringLiteral("Rosa 'Avalanche+' 60cm, extra lang"));
                lots.execute();
            }
        }
        // A single commit covers all 100 notes and 5,000 lots.
        conn.commit();
    }
};

// The floor: one prepared SELECT of the outbox's lots on the real schema, each column joined into a line.
void selectJoinedIntoText(kv::db::Statement& select)
{
    // Each non-null column of each row becomes one line "XXX+value'". The statement is closed at
    // the end so the same prepared SELECT can be executed again on the next call.
    select.execute();
    QStringList text;
    while (select.next()) {
        const QVariantList row = select.row();
        for (const QVariant& v : row)
            if (!v.isNull())
                text << QStringLiteral("XXX+") + v.toString() + QLatin1Char('\'');
    }
    select.close();
    benchmark::DoNotOptimize(text);
}

// The WHERE clause comes from EABOutboxSql with alias A, so the floor selects the same notes as
// the outbox. Its ORDER BY follows list, sell date, note number and lot number.
const QString kFloorSelect = QStringLiteral("SELECT P.* FROM AVPARTIJEN P JOIN AVBRIEVEN A ON (A.ID = P.IDAVB) "
                                            "WHERE %1 ORDER BY A.IDSCHED, A.SELLDATE, A.ABVOLGNR, P.PARTIJNR")
                                     .arg(kv::core::EABOutboxSql(u"A"));

void BM_SelectJoinedIntoText(benchmark::State& state)
{
    // The database is built once per benchmark run, outside the timed loop.
    OutboxDatabase db;
    kv::db::Statement select(db.conn, kFloorSelect);
    for (auto _ : state)
        selectJoinedIntoText(select);
    state.SetItemsProcessed(state.iterations() * kNotes * kLots);
}

// The load alone: the outbox's notes with their lots and lookups, as the writers take them.
void BM_LoadOutbox(benchmark::State& state)
{
    OutboxDatabase db;
    kv::db::Statement select(db.conn, kFloorSelect);
    kv::core::DeliverySettings delivery;
    kv::messaging::OutboxSources sources;
    sources.delivery = &delivery;
    kv::bench::FloorRatio ratio;
    for (auto _ : state) {
        // The floor runs while timing is paused, so the reported time covers only the load.
        // FloorRatio still sees both.
        state.PauseTiming();
        ratio.floor([&] { selectJoinedIntoText(select); });
        state.ResumeTiming();
        ratio.path([&] { benchmark::DoNotOptimize(kv::messaging::LoadOutboxNotes(db.conn, sources, db.ids)); });
    }
    ratio.report(state);
    state.SetItemsProcessed(state.iterations() * kNotes * kLots);
}

// The mailbox's own path: the outbox's notes loaded with their lots and lookups, then written.
void BM_LoadAndWriteOutbox(benchmark::State& state)
{
    OutboxDatabase db;
    kv::db::Statement select(db.conn, kFloorSelect);
    kv::core::DeliverySettings delivery;
    kv::messaging::OutboxSources sources;
    sources.delivery = &delivery;
    kv::bench::FloorRatio ratio;
    for (auto _ : state) {
        state.PauseTiming();
        ratio.floor([&] { selectJoinedIntoText(select); });
        state.ResumeTiming();
        ratio.path([&] {
            QString last;
            // Each loaded note is written as one interchange: UNB, then its messages, then UNZ.
            for (const kv::messaging::OutboxNote& n : kv::messaging::LoadOutboxNotes(db.conn, sources, db.ids)) {
                kv::messaging::FlowavInterchange x;
                QStringList text;
                text << kv::messaging::MakeUNB(n.flowav, n.flowavVersion, QDateTime(QDate(2026, 12, 14), QTime(10, 0)),
                                               QStringLiteral("OVK"), last, x);
                kv::messaging::AddEDImessage(n.flowav, n.lots, x, text);
                text << kv::messaging::MakeUNZ(x);
                benchmark::DoNotOptimize(text);
            }
        });
    }
    ratio.report(state);
    state.SetItemsProcessed(state.iterations() * kNotes * kLots);
}

} // namespace

BENCHMARK(BM_FlowavWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectJoinedIntoText)->Unit(benchmark::kMillisecond);
// A fixed eight iterations, since each one also runs the floor query.
BENCHMARK(BM_LoadOutbox)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_LoadAndWriteOutbox)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_MAIN();
