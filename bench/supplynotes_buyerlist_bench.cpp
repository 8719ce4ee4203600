// The note's buyer list among the auction's 302,670 companies: "Koperslijst" on the note's BB page until the
// company window shows (open_ms), and "Selecteer" there until the note shows the chosen buyer (select_ms), with
// the records the program read from the database meanwhile (records_open, records_select; from the engine's
// own statistics). The note was opened and its page shown once before. The buyer drop-down filled
// (BM_BuyerDropDown) and opened on screen (BM_BuyerDropDownPopup), and the lookups let go as a note closes
// (BM_ReleaseLookups: release_ms and the records read meanwhile, records_release).
// The database goes to TMPDIR: TMPDIR=/dev/shm leaves the disk out.
#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "core/ui/masterdataforms.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/ui/notecontrols.h"
#include "supplynotes/ui/notetabs.h"
#include "tests/supplynotes/fakenotehost.h"
#include "tests/support/recordstats.h"

#include "benchdb.h"
#include "benchmain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

constexpr int kCompanies = 302670;

class SilentDialogs : public kv::ui::Dialogs
{
public:
    kv::ui::Button show(const kv::ui::Message& message) override
    {
        for (kv::ui::Button b : {kv::ui::Button::Ok, kv::ui::Button::Yes})
            if (message.buttons.testFlag(b))
                return b;
        return kv::ui::Button::Cancel;
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        return std::make_unique<kv::HeadlessProgress>(caption);
    }
};

struct Fixture
{
    Fixture()
    {
        kv::bench::openNewDatabase(dir, conn);
        // Buyers mostly, one in ten a carrier, one in eight inactive.
        conn.executeScript(QStringLiteral(
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
            "WHILE (I < %1) DO BEGIN "
            "  INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\", CITY_NAME, EMAIL) "
            "  VALUES (8700000000000 + :I, 'Bloemenhandel ' || :I, MOD(:I, 999999), "
            "  IIF(MOD(:I, 10) = 0, 'C', 'B'), IIF(MOD(:I, 8) = 0, 0, 1), 'Aalsmeer', 'inkoop' || :I || '@example.nl'); "
            "  I = I + 1; "
            "END END^\n"
            "SET TERM ; ^\n"
            "COMMIT;")
                               .arg(kCompanies));
        listId = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 1') RETURNING ID")).toLongLong();
        noteId = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, "
                                            "ABTYPE, EANBUYER) VALUES (:L, 1, '000101', 3, CURRENT_DATE, 1, 8700000000001) "
                                            "RETURNING ID"),
                             {{QStringLiteral("L"), listId}})
                     .toLongLong();
        conn.commit();
        reg = std::make_unique<kv::settings::TYqRegistry>(
            kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
        lists = std::make_unique<kv::db::Dataset>(conn);
        lists->setTableName(QStringLiteral("AVBLISTMASTER"));
        lists->open();
        aflev = std::make_unique<kv::core::AflevDMod>(conn, *reg, delivery, dialogs);
        aflev->setListMaster(lists.get());
        lists->locate({QStringLiteral("ID")}, {listId});
        aflev->OpenWorkDatasets();
        aflev->setCurrentVeilingNr(3);
        aflev->tbListAVbrieven().locate({QStringLiteral("ID")}, {noteId});
        aflev->BeginEditSession(true);
        host.active = true;
        host.env.connection = &conn;
        host.env.aflev = aflev.get();
        host.env.reg = reg.get();
        host.env.dialogs = &dialogs;
        host.env.selectBuyer = [this](QWidget* owner, const QString& ean) {
            return kv::core::TKoperNummersForm::pickBuyer(*aflev, *reg, dialogs, {}, owner, ean);
        };
        page = std::make_unique<kv::supplynotes::BBPage>(host);
        page->resize(900, 600);
        page->show();
        page->onShown();
    }

    qint64 recordsRead() { return kv::test::recordsRead(conn); }

    QTemporaryDir dir;
    kv::db::Connection conn;
    SilentDialogs dialogs;
    kv::core::DeliverySettings delivery;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
    std::unique_ptr<kv::db::Dataset> lists;
    std::unique_ptr<kv::core::AflevDMod> aflev;
    kv::test::FakeHost host;
    std::unique_ptr<kv::supplynotes::BBPage> page;
    qint64 listId = 0;
    qint64 noteId = 0;
};

Fixture& fixture()
{
    return kv::bench::sharedFixture<Fixture>();
}

void BM_KoperslijstAndSelecteer(benchmark::State& state)
{
    Fixture& f = fixture();
    auto* button = f.page->findChild<QAbstractButton*>(QStringLiteral("KoperslijstButton"));
    double open = 0;
    double select = 0;
    double recordsOpen = 0;
    double recordsSelect = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 opened = 0;
        qint64 readAtOpen = 0;
        QTimer::singleShot(0, f.page.get(), [&] {
            opened = clock.nsecsElapsed();
            readAtOpen = f.recordsRead();
            auto* picker = qobject_cast<kv::core::TKoperNummersForm*>(QApplication::activeModalWidget());
            if (!picker) {
                state.SkipWithError("the company window did not show");
                return;
            }
            picker->findChild<QPushButton*>(QStringLiteral("SelecteerBtn"))->click();
        });
        const qint64 before = f.recordsRead();
        clock.start();
        button->click();
        const qint64 all = clock.nsecsElapsed();
        const qint64 after = f.recordsRead();
        state.SetIterationTime(all / 1e9);
        open += opened / 1e6;
        select += (all - opened) / 1e6;
        recordsOpen += double(readAtOpen - before);
        recordsSelect += double(after - readAtOpen);
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = open / n;
    state.counters["select_ms"] = select / n;
    state.counters["records_open"] = recordsOpen / n;
    state.counters["records_select"] = recordsSelect / n;
}

long vmRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The buyer drop-down opened: every active buyer listed. first_ms is the first opening, again_ms and
// again_rss_MB what each later opening costs in time and memory.
void BM_BuyerDropDown(benchmark::State& state)
{
    Fixture& f = fixture();
    auto* box = f.page->findChild<kv::supplynotes::LookupCombo*>(QStringLiteral("KoperSelecteer"));
    double first = 0;
    double again = 0;
    double rss = 0;
    int n = 0;
    for (auto _ : state) {
        const long before = vmRssKb();
        QElapsedTimer clock;
        clock.start();
        emit box->aboutToShowPopup();
        const double ms = clock.nsecsElapsed() / 1e6;
        if (n++ == 0) {
            first = ms;
        } else {
            again += ms;
            rss += double(vmRssKb() - before) / 1024.0;
        }
        if (box->rowCount() < kCompanies / 2)
            state.SkipWithError("the buyers are missing");
    }
    state.counters["first_ms"] = first;
    if (n > 1) {
        state.counters["again_ms"] = again / (n - 1);
        state.counters["again_rss_MB"] = rss / (n - 1);
    }
}

// The buyer drop-down opened as a click opens it, until its list is painted (open_ms: the first opening, again_ms
// the slowest later one), and closed again.
void BM_BuyerDropDownPopup(benchmark::State& state)
{
    Fixture& f = fixture();
    auto* box = f.page->findChild<kv::supplynotes::LookupCombo*>(QStringLiteral("KoperSelecteer"));
    double first = -1;
    double again = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        box->showPopup();
        box->view()->viewport()->repaint();
        QApplication::processEvents();
        const double ms = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1e3);
        if (first < 0)
            first = ms;
        else
            again = std::max(again, ms);
        if (!box->view()->isVisible() || box->rowCount() < kCompanies / 2)
            state.SkipWithError("the list did not open with the buyers");
        box->hidePopup();
        QApplication::processEvents();
    }
    state.counters["open_ms"] = first;
    state.counters["again_ms"] = again;
}

// The note closed after its buyer drop-down was used: the "Alleen actieve" filters taken off the company and
// location lists (as the note window's close does), once, as the first close after the start.
void BM_ReleaseLookups(benchmark::State& state)
{
    Fixture& f = fixture();
    auto* box = f.page->findChild<kv::supplynotes::LookupCombo*>(QStringLiteral("KoperSelecteer"));
    emit box->aboutToShowPopup();
    double ms = 0;
    double records = 0;
    for (auto _ : state) {
        const qint64 before = f.recordsRead();
        QElapsedTimer clock;
        clock.start();
        f.page->releaseLookups();
        ms += clock.nsecsElapsed() / 1e6;
        records += double(f.recordsRead() - before);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["release_ms"] = ms / n;
    state.counters["records_release"] = records / n;
}

BENCHMARK(BM_KoperslijstAndSelecteer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BuyerDropDown)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_BuyerDropDownPopup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
// Last: the lists are let go.
BENCHMARK(BM_ReleaseLookups)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return kv::bench::runBenchmarks<QApplication>(argc, argv);
}
