// What a booking changed is shown in the main window at once, on every path that books: the scheduled run
// (a real timer), the user's run in the open mailbox, and responses and settlements read from files.

#include "core/services/auctionmessaging.h"
#include "core/services/sendreceivebusy.h"
#include "core/settings/sendreceivescheduler.h"
#include "core/ui/mainwindow.h"
#include "messaging/ui/eabpostbusform.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/messaging/edafixture.h"
#include "tests/messaging/mailboxfixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kv;
using kv::test::AflevDModTest;
using kv::test::MailServers;

namespace {

// The response the cases mail or read as a file. Its references carry 55501 and 500, the ABVOLGNR
// and AANVOERDERNR of the refused note made in SetUp, which is then expected to show state 4 with
// its error texts cleared.
const QByteArray kConfirmation = "UNB+UNOA:2+1:ZZ+8712345000009:14+260310:1200+R9'\r\nUNH+1+APERAK:D:96A:UN:EAB001'\r\n"
                                 "BGM+313+RSP9+9'\r\nDTM+137:202603101200:203'\r\nRFF+ACL:55501'\r\nNAD+MF+500:::91'\r\n"
                                 "ERC+000'\r\nRFF+ACL:55501'\r\nUNT+8+1'\r\nUNZ+1+R9'";

// One lot with two purchases, of 10 and 30; the settled note's grid is then expected to show
// EDAQty 40, their sum.
QByteArray settlement()
{
    kv::test::EdaLot lot;
    lot.purchases = {kv::test::buy(10, QStringLiteral("1.00")), kv::test::buy(30, QStringLiteral("2.00"))};
    return kv::test::edaMessage({lot}).join(QStringLiteral("\r\n")).toLatin1();
}

// Builds a refused note and a note to settle, points the mailbox settings at the loopback mail
// servers, and opens the main window on the list.
class BookingShownTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // The base fixture may skip or fail, for instance with no database; nothing below would
        // have a connection to use.
        if (IsSkipped() || HasFatalFailure())
            return;
        conn.execute(QStringLiteral("UPDATE SETTINGS SET EDALEVDATEMARGIN = 5"));
        // A note the auction refused, both lots with the error text, which a confirmation clears.
        rejected = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                              "SELLDATE, ABTYPE, STATUS) VALUES (:L, 500, '55501', 1, '2026-03-11', 0, "
                                              "' 5') RETURNING ID"),
                               {{QStringLiteral("L"), listId}})
                       .toLongLong();
        // Both lots get the same error text, so the grid shows two equal lines before the booking
        // and two empty ones after it.
        for (int lot = 1; lot <= 2; ++lot)
            conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST, "
                                        "ERRORMESSAGES) VALUES (:A, :P, 100, 2, 50, 'Fout E12: Productcode onbekend')"),
                         {{QStringLiteral("A"), rejected}, {QStringLiteral("P"), lot}});
        // A note whose settlement comes in.
        settled = addNote(1, QStringLiteral("00123"), 1);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 1234, SELLDATE = '2026-12-12', PRODUCTTYPE = 2 "
                                    "WHERE ID = :ID"),
                     {{QStringLiteral("ID"), settled}});
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET AANTALPERFUST = 10, PERBOS = 10, KEURCODE1 = 'C' WHERE IDAVB = :ID"),
                     {{QStringLiteral("ID"), settled}});
        // Commits while keeping the transaction open, so the datasets opened below read these
        // rows.
        conn.commitRetaining();

        // The folder handed to the mailbox as its dbase folder, made inside the test's own
        // temporary folder.
        dbase = m_dir.filePath(QStringLiteral("dbase"));
        QDir().mkpath(dbase);
        // Writes each key into the delivery settings the mailbox reads: host, ports and login of
        // the loopback servers, and reading messages on.
        auto set = [this](const char* key, const QVariant& v) { delivery.setValue(QLatin1String(key), v); };
        set("EDIhost", QStringLiteral("localhost"));
        set("SMTPportnr", servers.smtpPort);
        set("EDIpop", QStringLiteral("localhost"));
        set("POPportnr", servers.popPort);
        set("EDIUserID", servers.popUser);
        set("EDIPassword", servers.popPassword);
        set("ReadMessages", true);
        set("EDIfrom", QStringLiteral("kweker@example.nl"));
        set("ManualEDIErrorProcessing", false);
        set("PrintA4FH", false);
        reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);

        // The program's mailbox, showing its bookings in the main window on the list.
        core::messaging::AuctionMessagingFactory factory;
        // Each mailbox the program opens is bound to this fixture's connection, settings,
        // registry, module and main window, so what it books reaches win. The lambda reads win
        // when it is called, after it is made below.
        factory.createEABPostbus = [this](QObject* owner) -> std::unique_ptr<core::messaging::EABPostbus> {
            messaging::EABMailboxContext mailbox;
            mailbox.connection = &conn;
            mailbox.delivery = &delivery;
            mailbox.registry = reg.get();
            mailbox.aflev = mod.get();
            mailbox.mainWindow = win.get();
            mailbox.dbaseFolder = dbase;
            return messaging::CreateEABPostbusWindow(mailbox, qobject_cast<QWidget*>(owner));
        };
        // Installed for the whole program; TearDown installs an empty factory again.
        core::messaging::setAuctionMessaging(factory);
        // Opened before the main window is made, since the window shows these datasets.
        mod->OpenWorkDatasets();
        win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
        win->setListTable(lists.get());
        win->show();
    }

    // The window goes first, while the factory and the servers it may use still exist. The servers
    // are cleared only when this test held their lock.
    void TearDown() override
    {
        win.reset();
        core::messaging::setAuctionMessaging({});
        if (lock)
            servers.clear();
        lock.reset();
        AflevDModTest::TearDown();
    }

    // The note of id current in the main window's grid.
    void select(qint64 id)
    {
        // Scans every row for id and makes the matching one current in the grid. The assert checks
        // that the dataset's current record followed, and fails when id is not on the list.
        db::Dataset& notes = mod->tbListAVbrieven();
        for (int row = 0; row < notes.recordCount(); ++row)
            if (notes.rowValue(row, notes.fieldIndex(QStringLiteral("ID"))).toLongLong() == id)
                win->notesGrid()->setCurrentSourceRow(row);
        ASSERT_EQ(notes.value(QStringLiteral("ID")).toLongLong(), id);
    }

    // What the main window shows of the current note: its state (position 2 of its status) and, per partij,
    // the partijen grid's text in the column of field.
    QString shownState() { return mod->tbListAVbrieven().value(QStringLiteral("STATUS")).toString().mid(1, 1); }
    // One entry per partij of the current note: two for the refused note and one for the settled
    // note.
    QStringList shownPartijen(const QString& field)
    {
        ui::DataGrid& grid = *win->partijenGrid();
        QStringList shown;
        for (int row = 0; row < mod->tbListAVpartijen().recordCount(); ++row)
            shown << grid.gridModel()->displayText(row, grid.columnOfField(field));
        return shown;
    }

    // Runs answer once the EAB mailbox window is open (modal), then closes it.
    void inOpenMailbox(const std::function<void(messaging::TEABpostbusform&)>& answer)
    {
        // Polls every 20 ms for the modal mailbox once it is shown and no longer running. It stops
        // and is deleted before answer runs, so it acts once. The click returns only when the
        // modal window has closed, so answered is set by then.
        bool answered = false;
        auto* timer = new QTimer(win.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
            auto* box = qobject_cast<messaging::TEABpostbusform*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->postbus().isRunning())
                return;
            timer->stop();
            timer->deleteLater();
            answer(*box);
            answered = true;
            box->close();
        });
        timer->start();
        win->findChild<QToolButton*>(QStringLiteral("EABPostbusBtn"))->click();
        EXPECT_TRUE(answered);
    }

    // A failed open is recorded as a test failure, but the path is still returned.
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    QString dbase;
    qint64 rejected = 0;
    qint64 settled = 0;
    MailServers servers;
    std::unique_ptr<MailServers::Lock> lock;
    std::unique_ptr<core::TJQaflevform> win;
};

TEST_F(BookingShownTest, everyPathThatBooksShowsTheBookingInTheMainWindowAtOnce)
{
    // The lock is held for the whole test, so no other test uses the servers at the same time.
    lock = servers.hold();
    if (!lock)
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    const QStringList oldErrors(2, QStringLiteral("Fout E12: Productcode onbekend"));

    enum Path { Timer, UserRun, FromFile };
    const struct
    {
        const char* what;
        Path path;
        bool response; // else the settlement
    } cases[] = {
        {"response, scheduled run", Timer, true},
        {"settlement, scheduled run", Timer, false},
        {"response, the user's run", UserRun, true},
        {"settlement, the user's run", UserRun, false},
        {"response from file", FromFile, true},
        {"settlement from file", FromFile, false},
    };
    // Numbers each mail or file, so no name repeats across the cases.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The old state, as the main window shows it before the booking.
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = ' 5' WHERE ID = :ID"), {{QStringLiteral("ID"), rejected}});
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET ERRORMESSAGES = 'Fout E12: Productcode onbekend' WHERE IDAVB = :ID"),
                     {{QStringLiteral("ID"), rejected}});
        conn.execute(QStringLiteral("DELETE FROM AANKOPEN"));
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET EDAQTY = NULL, PARTIJPRIJS = NULL WHERE IDAVB = :ID"),
                     {{QStringLiteral("ID"), settled}});
        conn.commitRetaining();
        // Makes the main window read the reset rows, so it shows the old state before the booking.
        win->NotesChanged();
        select(c.response ? rejected : settled);
        // A failed assert inside select ends only that helper; this stops the test there too.
        if (HasFatalFailure())
            return;
        // Checks that the old state shows, so the checks after the booking show a change.
        if (c.response) {
            ASSERT_EQ(shownState(), QStringLiteral("5"));
            ASSERT_EQ(shownPartijen(QStringLiteral("ErrorMessages")), oldErrors);
        } else {
            // A single partij with an empty quantity cell.
            ASSERT_EQ(shownPartijen(QStringLiteral("EDAQty")), QStringList{QString()});
        }
        const QByteArray text = c.response ? kConfirmation : settlement();
        const QString subject = c.response ? QStringLiteral("APERAK") : QStringLiteral("PTYVWD");

        // What the main window shows once the booking path has ended (the mailbox may still be open).
        const auto expectShown = [&] {
            if (c.response) {
                EXPECT_EQ(shownState(), QStringLiteral("4"));
                EXPECT_EQ(shownPartijen(QStringLiteral("ErrorMessages")), QStringList(2, QString()));
            } else {
                EXPECT_EQ(shownPartijen(QStringLiteral("EDAQty")), QStringList{QStringLiteral("40")});
            }
        };
        switch (c.path) {
        case Timer: {
            // The mail waits on the loopback server for whichever run fetches it.
            servers.deliver(QStringLiteral("mail-%1").arg(++n), kv::test::simpleMail(subject, text));
            // The scheduler's own timer, armed a moment before its time of day.
            core::SendReceiveScheduler scheduler;
            const QDateTime start = QDateTime::currentDateTime();
            // The clock starts at 18:59:59.800 and runs at real speed, so the 19:00 run falls
            // about 200 ms after arming; the interval check below confirms this.
            scheduler.setClock([start] {
                return QDateTime(start.date(), QTime(18, 59, 59, 800)).addMSecs(start.msecsTo(QDateTime::currentDateTime()));
            });
            scheduler.arm(core::SendReceiveScheduler::kFixedTime, QTime(19, 0));
            EXPECT_LT(scheduler.interval(), 1000);
            // Waits up to 30 s for one run to have happened and for the send and receive to be
            // done.
            QTRY_VERIFY_WITH_TIMEOUT(scheduler.runCount() == 1 && !core::SendReceiveBusy::isBusy(), 30000);
            expectShown();
            break;
        }
        case UserRun:
            servers.deliver(QStringLiteral("mail-%1").arg(++n), kv::test::simpleMail(subject, text));
            // The check runs while the mailbox is still open, so the main window must show the
            // booking before the mailbox closes.
            inOpenMailbox([&](messaging::TEABpostbusform& box) {
                box.findChild<QPushButton*>(QStringLiteral("ButtonSendReceive"))->click();
                expectShown();
            });
            break;
        case FromFile: {
            // No mail on this path: setOpenFiles makes the file dialog answer with this one file,
            // and the menu item chosen picks how the file is read.
            const QString file = write(QStringLiteral("bericht-%1.txt").arg(++n), text);
            inOpenMailbox([&](messaging::TEABpostbusform& box) {
                box.setOpenFiles([file](QFileDialog&) { return QStringList{file}; });
                auto* menu = box.findChild<QMenu*>(QStringLiteral("FromFilemenu"));
                menu->findChild<QAction*>(c.response ? QStringLiteral("EABresponse1") : QStringLiteral("EDA1"))->trigger();
                expectShown();
            });
            break;
        }
        }
        // On the mail paths the run fetched the one message delivered; on the file path none was
        // delivered.
        EXPECT_EQ(servers.messagesLeft(), 0);
    }
    // No case may have raised an error message; all message texts are printed if one did.
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

} // namespace
