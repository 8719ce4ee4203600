// 10,000 settlement lots (400 notes of 25 lots, two purchases each) through BookEDA against the floor
// of the same writes: one prepared UPDATE per lot and one prepared INSERT per purchase in a single
// transaction. BookEDA also finds each note and lot, reads the buyers, builds the report and keeps each
// lot apart in a savepoint. BM_BookEDA times the floor before every pass and reports ratio_to_floor;
// BM_BookEDAWithBox does so with the program's progress box, which shows once the booking takes a while.
// KV_BENCH_COMPANIES=1 puts the auction's 302,670 companies besides (the buyers are looked up by their number
// among them); records_read is what one booking read from the database.
// The database goes to TMPDIR: TMPDIR=/dev/shm leaves the disk out.
// Numbers no note has (400 notes of the supplier in the database), records read, before -> after the follow-cart
// lists were read once per settlement: reading 100 notes 41,196 -> 1,936 (279 -> 235 ms), 200 notes 81,789 -> 2,794
// (611 -> 438 ms); booking 100 notes 40,406 -> 812 (46.8 -> 11.9 ms), 200 notes 80,406 -> 812 (90.9 -> 20.6 ms).
#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "messaging/edabooking.h"
#include "messaging/edareader.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/progressbox.h"

#include "tests/support/recordstats.h"

#include "benchdb.h"
#include "bigdb.h"
#include "benchmain.h"
#include "floorratio.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kNotes = 400;
constexpr int kLots = 25; // lot ids A to Y
// The buyers' auction numbers: among the last of the companies' list when it is there.
constexpr int kFirstBuyer = 300001;

struct Fixture
{
    QTemporaryDir dir;
    kv::db::Connection conn;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
    kv::core::DeliverySettings delivery;
    kv::ui::UnattendedDialogs dialogs;
    std::unique_ptr<kv::db::Dataset> lists;
    std::unique_ptr<kv::core::AflevDMod> mod;
    std::unique_ptr<kv::messaging::EDAReader> reader;
    QStringList message;

    Fixture()
    {
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        kv::bench::openNewDatabase(dir, conn);
        if (qEnvironmentVariableIntValue("KV_BENCH_COMPANIES") == 1)
            kv::bench::addCompanies(conn);
        reg = std::make_unique<kv::settings::TYqRegistry>(kv::settings::SettingsRoots{
            dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
        const qint64 list =
            conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 50') RETURNING ID")).toLongLong();
        kv::db::Statement lot(conn, QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, "
                                                   "AANTALPERFUST, PERBOS) VALUES (:A, :P, 100, 4, 10, 10)"));
        message << QStringLiteral("UNB+UNOA:2+8714231140214:14+8712345678901:14+261212:0800+1'")
                << QStringLiteral("UNH+1+PTYVWD:D:96A:UN:EAB006'") << QStringLiteral("BGM+492+77+9'")
                << QStringLiteral("DTM+137:202612121530:203'") << QStringLiteral("NAD+MF+1234::9'");
        for (int n = 0; n < kNotes; ++n) {
            const QString nr = QStringLiteral("%1").arg(10000 + n, 5, 10, QLatin1Char('0'));
            const qint64 id = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, "
                                                         "JQVEILINGNR, SELLDATE, ABTYPE) VALUES (:L, 1234, :N, 1, "
                                                         "'2026-12-12', 0) RETURNING ID"),
                                          {{QStringLiteral("L"), list}, {QStringLiteral("N"), nr}})
                                  .toLongLong();
            for (int l = 1; l <= kLots; ++l) {
                lot.bind(QStringLiteral("A"), id);
                lot.bind(QStringLiteral("P"), l);
                lot.execute();
                message << QStringLiteral("PGI+1+%1:::0%2'").arg(QChar(u'A' + l - 1)).arg(nr) << QStringLiteral("DTM+35:20261212:102'")
                        << QStringLiteral("PRI+AAD:1.50:::40'") << QStringLiteral("RFF+IL:REF1'")
                        << QStringLiteral("PIA+5+12345:VBN'");
                for (int k = 0; k < 2; ++k)
                    message << QStringLiteral("QTY+66:20:1'") << QStringLiteral("DTM+7:202612120815:203'")
                            << QStringLiteral("NAD+BY+%1::9++Koper %1'").arg(kFirstBuyer + k)
                            << QStringLiteral("PRI+INV:%1:::1'").arg(k ? QStringLiteral("2.00") : QStringLiteral("1.00"));
            }
        }
        message << QStringLiteral("UNT+1+1'") << QStringLiteral("UNZ+1+1'");
        conn.commitRetaining();
        lists = std::make_unique<kv::db::Dataset>(conn);
        lists->setTableName(QStringLiteral("AVBLISTMASTER"));
        lists->open();
        mod = std::make_unique<kv::core::AflevDMod>(conn, *reg, delivery, dialogs);
        mod->setListMaster(lists.get());
        reader = std::make_unique<kv::messaging::EDAReader>(dialogs);
    }
};

Fixture& fixture()
{
    return kv::bench::sharedFixture<Fixture>();
}

void BM_ReadEDA(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QStringList lines = f.message;
        benchmark::DoNotOptimize(f.reader->ReadEDA(lines));
    }
    state.counters["lots"] = double(f.reader->EDAs().size());
}

// The lots' ids in the settlement's order.
QList<qint64> lotIds(Fixture& f)
{
    QList<qint64> ids;
    kv::db::Statement st(f.conn, QStringLiteral("SELECT P.ID FROM AVPARTIJEN P JOIN AVBRIEVEN B ON B.ID = P.IDAVB "
                                                "ORDER BY B.ABVOLGNR, P.PARTIJNR"));
    st.execute();
    while (st.next())
        ids << st.value(0).asInt64();
    return ids;
}

// The floor: the same rows written by prepared statements in one transaction.
void rawPreparedWrites(Fixture& f, const QList<qint64>& lotIds)
{
    kv::db::Statement del(f.conn, QStringLiteral("DELETE FROM AANKOPEN WHERE IDPARTIJ = :ID"));
    kv::db::Statement upd(f.conn, QStringLiteral("UPDATE AVPARTIJEN SET EDAMEMO = :MEMO, PARTIJPRIJS = :PRIJS, "
                                                 "EDAAVGVEILINGPRICE = :AVG, EDA_REFNR_INT = :IL, EDAQTYUNIT = 1, "
                                                 "EDAQTY = :QTY, EDAQTYERROR = 0 WHERE ID = :ID"));
    kv::db::Statement ins(f.conn, QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, AANTAL, PRIJS, PRIJSEENHEID, "
                                                 "AANTALEENHEID, VEILDATUM, VEILTIJD, TOTAANTAL, TOTPRIJS, KOOPTYPEINDEX, "
                                                 "KOPERNAAM) VALUES (:L, :K, :A, :P, 1, 1, :D, :T, :A, :TP, 0, :N)"));
    const auto& edas = f.reader->EDAs();
    for (int i = 0; i < edas.size() && i < lotIds.size(); ++i) {
        const kv::messaging::TEDA& eda = edas.at(i);
        del.bind(QStringLiteral("ID"), lotIds.at(i));
        del.execute();
        double sum = 0;
        for (const kv::messaging::TKoper& k : eda.Kopers) {
            ins.bind(QStringLiteral("L"), lotIds.at(i));
            ins.bind(QStringLiteral("K"), k.Kopernr);
            ins.bind(QStringLiteral("A"), k.Aantal);
            ins.bind(QStringLiteral("P"), k.prijs());
            ins.bind(QStringLiteral("D"), k.VeilDatum);
            ins.bind(QStringLiteral("T"), k.VeilTijd);
            ins.bind(QStringLiteral("TP"), k.Aantal * k.prijs());
            ins.bind(QStringLiteral("N"), k.Kopernaam);
            ins.execute();
            sum += k.Aantal * k.prijs();
        }
        upd.bind(QStringLiteral("ID"), lotIds.at(i));
        upd.bind(QStringLiteral("MEMO"), eda.SortCodes);
        upd.bind(QStringLiteral("PRIJS"), sum);
        upd.bind(QStringLiteral("AVG"), eda.GemVeilingPrijs);
        upd.bind(QStringLiteral("IL"), eda.RefIL);
        upd.bind(QStringLiteral("QTY"), eda.TotAantal);
        upd.execute();
    }
    f.conn.commitRetaining();
}

void BM_BookEDA(benchmark::State& state)
{
    Fixture& f = fixture();
    QStringList lines = f.message;
    f.reader->ReadEDA(lines);
    const QList<qint64> ids = lotIds(f);
    kv::messaging::EDABooking booking(f.reader->state(), *f.mod, f.conn, f.delivery, f.dialogs);
    kv::bench::FloorRatio ratio;
    bool ok = false;
    double records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ratio.floor([&] { rawPreparedWrites(f, ids); });
        const qint64 before = kv::test::recordsRead(f.conn);
        state.ResumeTiming();
        ratio.path([&] { ok = booking.BookEDA(false); });
        state.PauseTiming();
        records += double(kv::test::recordsRead(f.conn) - before);
        state.ResumeTiming();
    }
    ratio.report(state);
    state.counters["records_read"] = records / double(state.iterations());
    state.counters["lots"] = double(f.reader->EDAs().size());
    state.counters["purchases"] = f.conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN")).toDouble();
    state.counters["allOK"] = ok ? 1 : 0;
}

// The program's progress box (TProgressBox), its steps and polls counted.
class CountedBox : public kv::Progress
{
public:
    explicit CountedBox(int& steps) : m_steps(steps) {}
    void setCaption(const QString& caption) override { m_box.setCaption(caption); }
    QString caption() const override { return m_box.caption(); }
    void setRange(int minimum, int maximum) override { m_box.setRange(minimum, maximum); }
    void setCancelVisible(bool visible) override { m_box.setCancelVisible(visible); }
    void setPauseVisible(bool visible) override { m_box.setPauseVisible(visible); }
    void show() override { m_box.show(); }
    void hide() override { m_box.hide(); }
    bool setPosition(double value) override { return ++m_steps, m_box.setPosition(value); }
    bool step(double delta) override { return ++m_steps, m_box.step(delta); }
    bool poll() override { return ++m_steps, m_box.poll(); }
    double position() const override { return m_box.position(); }
    bool cancelled() const override { return m_box.cancelled(); }
    void cancel() override { m_box.cancel(); }

private:
    kv::ui::TProgressBox m_box;
    int& m_steps;
};

class BoxDialogs : public kv::ui::UnattendedDialogs
{
public:
    std::unique_ptr<kv::Progress> createProgress(const QString&) override { return std::make_unique<CountedBox>(steps); }
    int steps = 0;
};

// BM_BookEDA with the program's box, which comes up once the booking takes a while (box_steps: the steps and polls
// it was given); ratio_to_floor as there.
void BM_BookEDAWithBox(benchmark::State& state)
{
    Fixture& f = fixture();
    QStringList lines = f.message;
    f.reader->ReadEDA(lines);
    const QList<qint64> ids = lotIds(f);
    BoxDialogs boxes;
    kv::messaging::EDABooking booking(f.reader->state(), *f.mod, f.conn, f.delivery, boxes);
    kv::bench::FloorRatio ratio;
    bool ok = false;
    for (auto _ : state) {
        state.PauseTiming();
        ratio.floor([&] { rawPreparedWrites(f, ids); });
        state.ResumeTiming();
        ratio.path([&] { ok = booking.BookEDA(false); });
    }
    ratio.report(state);
    state.counters["box_steps"] = double(boxes.steps) / double(state.iterations());
    state.counters["lots"] = double(f.reader->EDAs().size());
    state.counters["allOK"] = ok ? 1 : 0;
}

// The note lookup alone, as BookEDA does it for every lot.
void BM_LocateOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    QStringList lines = f.message;
    f.reader->ReadEDA(lines);
    int found = 0;
    for (auto _ : state) {
        for (const kv::messaging::TEDA& eda : f.reader->EDAs())
            found += f.mod->MatchEDAcheckNote(f.reader->state().EDAAanvoerdernr, eda.AVBnr, eda.Partijnr, 1, eda.LeverDatum)
                         .found;
        f.mod->CloseEDAcheck();
    }
    state.counters["found"] = found;
}

// A settlement of numbers no note has (lots A to E of each): reading it looks each up as a follow cart, booking
// it looks each up again. records_read is what one pass read from the database.
QStringList unknownNotes(int count)
{
    QStringList m{QStringLiteral("UNB+UNOA:2+8714231140214:14+8712345678901:14+261212:0800+2'"),
                  QStringLiteral("UNH+1+PTYVWD:D:96A:UN:EAB006'"), QStringLiteral("BGM+492+78+9'"),
                  QStringLiteral("DTM+137:202612121530:203'"), QStringLiteral("NAD+MF+1234::9'")};
    for (int n = 0; n < count; ++n)
        for (int l = 0; l < 5; ++l)
            m << QStringLiteral("PGI+1+%1:::0%2'").arg(QChar(u'A' + l)).arg(60000 + n)
              << QStringLiteral("DTM+35:20261212:102'") << QStringLiteral("PRI+AAD:1.50:::40'")
              << QStringLiteral("QTY+66:20:1'") << QStringLiteral("DTM+7:202612120815:203'")
              << QStringLiteral("NAD+BY+%1::9++Koper'").arg(kFirstBuyer) << QStringLiteral("PRI+INV:1.00:::1'");
    m << QStringLiteral("UNT+1+1'") << QStringLiteral("UNZ+1+1'");
    return m;
}

void BM_ReadEDAUnknownNotes(benchmark::State& state)
{
    Fixture& f = fixture();
    kv::messaging::EDAReader reader(f.dialogs);
    reader.useDataModule(*f.mod, f.conn);
    const QStringList message = unknownNotes(int(state.range(0)));
    double records = 0;
    for (auto _ : state) {
        QStringList lines = message;
        const qint64 before = kv::test::recordsRead(f.conn);
        benchmark::DoNotOptimize(reader.ReadEDA(lines));
        records += double(kv::test::recordsRead(f.conn) - before);
    }
    state.counters["records_read"] = records / double(state.iterations());
    state.counters["notes_in_db"] = kNotes;
}

void BM_BookEDAUnknownNotes(benchmark::State& state)
{
    Fixture& f = fixture();
    kv::messaging::EDAReader reader(f.dialogs);
    QStringList lines = unknownNotes(int(state.range(0)));
    reader.ReadEDA(lines);
    kv::messaging::EDABooking booking(reader.state(), *f.mod, f.conn, f.delivery, f.dialogs);
    double records = 0;
    for (auto _ : state) {
        const qint64 before = kv::test::recordsRead(f.conn);
        benchmark::DoNotOptimize(booking.BookEDA(false));
        records += double(kv::test::recordsRead(f.conn) - before);
    }
    state.counters["records_read"] = records / double(state.iterations());
    state.counters["lots"] = double(reader.EDAs().size());
}

void BM_RawPreparedWrites(benchmark::State& state)
{
    Fixture& f = fixture();
    QStringList lines = f.message;
    f.reader->ReadEDA(lines);
    const QList<qint64> ids = lotIds(f);
    for (auto _ : state)
        rawPreparedWrites(f, ids);
}

} // namespace

BENCHMARK(BM_ReadEDA)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BookEDA)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BookEDAWithBox)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LocateOnly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadEDAUnknownNotes)->Unit(benchmark::kMillisecond)->Arg(100)->Arg(200)->Iterations(1);
BENCHMARK(BM_BookEDAUnknownNotes)->Unit(benchmark::kMillisecond)->Arg(100)->Arg(200)->Iterations(1);
BENCHMARK(BM_RawPreparedWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    const int result = kv::bench::runBenchmarks<QApplication>(argc, argv);
    // The fixture's attachment is ended with the engine, so that the program ends.
    kv::db::shutdownEngine();
    return result;
}
