/*
 * Drives the EAB mailbox window over the fixture's database and the loopback mail servers. A
 * window subclass of the fixture builds the form over a fresh postbus and finds its children by
 * object name. Tests cover the outbox status icons, the grid's columns, footers and caption,
 * deleting with the Delete key, previewing with the test button, a real send, a Stop during a
 * stalled send, and a scheduled run through the messaging factory. Tests that mail skip when the
 * loopback servers are not running, and they hold the maildir lock while they use them.
 */
#include "tests/messaging/eabpostbusfixture.h"

#include "core/services/sendreceivebusy.h"
#include "messaging/ui/connectprogressform.h"
#include "messaging/ui/eabpostbusform.h"
#include "platform/db/dataset.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "tests/support/fakemailserver.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace kv::messaging;
namespace ui = kv::ui;

namespace {

using StatusIcons = std::vector<kv::core::StatusIconPlacement>;

TEST(EABOutboxIcons, PositionTwoTestAndEktEachGetTheirPlace)
{
    // Each case pairs a STATUS value with the icon placements OutboxStatusIcons must return. A
    // status with characters at several positions yields one placement per position, as " 11" and
    // " 3    2" show. "1", with no leading space, yields none.
    const QList<QPair<QString, StatusIcons>> cases = {
        {QStringLiteral(" 1"), {{2, 0}}},
        {QStringLiteral(" 3"), {{5, 0}}},
        {QStringLiteral(" 11"), {{2, 0}, {9, 20}}},
        {QStringLiteral(" 4    1"), {{22, 40}}},
        {QStringLiteral(" 3    2"), {{5, 0}, {23, 40}}},
        {QStringLiteral(" 1    3"), {{2, 0}, {24, 40}}},
        {QStringLiteral("1"), {}},
    };
    // The status is streamed with each failure so the failing case is named.
    for (const auto& [status, icons] : cases)
        EXPECT_EQ(OutboxStatusIcons(status), icons) << status.toStdString();
}

class EABPostbusWindow : public kv::test::EABPostbusTest
{
protected:
    // The window takes ownership of a fresh postbus. processEvents lets the work queued on show
    // finish before the test inspects the window.
    std::unique_ptr<TEABpostbusform> window()
    {
        auto w = std::make_unique<TEABpostbusform>(postbus(), &reg);
        w->show();
        QApplication::processEvents();
        return w;
    }
    // A missing child is a non-fatal failure that names it, and the pointer comes back null.
    template <class T>
    T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

TEST_F(EABPostbusWindow, ShowsTheOutboxWithColumnsFootersAndCaption)
{
    // Notes 000001 and 000002 are in the outbox. 000003 gets status " 2" and is therefore left out
    // of the grid.
    addNote(1, QStringLiteral("000001"));
    addNote(4, QStringLiteral("000002"));
    // The second note carries 3 wagons against the 1 that addNote gives, so the wagon footer sums
    // to 1 + 3 = 4.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET NWAGENS = 3 WHERE ABVOLGNR = '000002'"));
    addNote(1, QStringLiteral("000003"), {QStringLiteral("1")}, QStringLiteral(" 2"));
    auto w = window();

    EXPECT_EQ(w->windowTitle(), QStringLiteral("Verzenden&Ontvangen EAB/EDA berichten"));
    for (const char* name : {"OutboxcxGridDBTableView1", "MemoInfo", "EDImsgMemo", "EKTtextMemo", "ButtonSendReceive",
                             "TestButton", "AflOptBtn", "ConnectProgressBtn", "NavDelete"})
        child<QWidget>(w.get(), name);
    EXPECT_FALSE(child<QPushButton>(w.get(), "FromfileBtn")->isEnabled());
    // Exactly one table view has this object name.
    EXPECT_EQ(w->findChildren<QTableView*>(QStringLiteral("OutboxcxGridDBTableView1")).size(), 1);

    ui::DataGrid* grid = w->grid();
    EXPECT_EQ(grid->visibleFields(),
              (QStringList{"STATUS", "ABVOLGNR", "SELLDATE", "LISTDESCR", "JQVEILINGNR", "VEILVESTNR", "AANVOERDERNR",
                           "NWAGENSCOUNT", "ABTYPE", "GPCODE", "AANVOERTYPE", "PRODUCTTYPE", "DELIVERYDATETIME",
                           "VEILGROEPNR", "QCODE", "BBZELFBESTELD", "KOPERNAAMLU"}));
    // Two rows, because the note with status " 2" is not shown.
    EXPECT_EQ(grid->shownRowCount(), 2);
    EXPECT_EQ(grid->footerText(QStringLiteral("STATUS")), QStringLiteral("Totaal 2"));
    // 1 wagon of 000001 plus 3 of 000002.
    EXPECT_EQ(grid->footerValue(QStringLiteral("NWAGENSCOUNT")).toInt(), 4);
    EXPECT_EQ(w->outboxCaption(), QStringLiteral("2 aanvoerbrieven te verzenden"));
    const ui::GridTable table = grid->table();
    EXPECT_EQ(table.captions.at(3), QStringLiteral("Lijst"));
    ASSERT_EQ(table.rows.size(), 2u);
    // Newest note number first; auctions by name.
    EXPECT_EQ(table.rows[0].at(1), QStringLiteral("000002"));
    // Column 4 shows the auction's name, not its number 4.
    EXPECT_EQ(table.rows[0].at(4), QStringLiteral("Plantion"));
    EXPECT_EQ(table.rows[0].at(3), QStringLiteral("Week 19"));
    // The STATUS column shows no text.
    EXPECT_EQ(table.rows[0].at(0), QString());

    // The EKT page and the test button follow the EDI test switch.
    QTabWidget* pages = child<QTabWidget>(w.get(), "PageControl1");
    QWidget* ektPage = child<QWidget>(w.get(), "EKTtextTabSheet");
    // With EDItest unset, the EKT tab is hidden.
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(ektPage)));
    delivery.setValue(QStringLiteral("EDItest"), true);
    // The setting is read when the window is shown, so the window is hidden and shown again after
    // EDItest changes.
    w->hide();
    w->show();
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(ektPage)));
    EXPECT_TRUE(child<QPushButton>(w.get(), "TestButton")->isVisible());
}

// Dialogs whose progress boxes are counted by caption.
class BoxCountingDialogs : public kv::test::ScriptedDialogs
{
public:
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        // Each caption is recorded before the scripted dialogs build the box, so a test can count
        // how many boxes of a kind were opened.
        captions << caption;
        return ScriptedDialogs::createProgress(caption);
    }
    QStringList captions;
};

// Many waiting notes (more than a dataset reads as it opens) are read whole once as the window comes up, on the
// cancellable path with the box: none read afterwards without it, and the grid shows every one, newest first.
TEST_F(EABPostbusWindow, ManyWaitingNotesAreReadOnceWithTheBox)
{
    // Enough notes that the dataset cannot have them all after its first read.
    constexpr int kNotes = 700;
    conn.executeScript(QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                      "INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, VEILVESTNR, ABTYPE, "
                                      "STATUS, SELLDATE, NWAGENS) VALUES (%2, 1234, LPAD(:I, 6, '0'), 1, 1, 0, ' 1', "
                                      "DATEADD(:I / 10 DAY TO DATE '2026-01-01'), 1); I = I + 1; END END^\nSET TERM ; ^\n")
                           .arg(kNotes)
                           .arg(list));
    BoxCountingDialogs boxes;
    auto w = window();
    // The reading box with this caption is opened exactly once.
    EXPECT_EQ(boxes.captions.count(QStringLiteral(" Moment, inlezen....")), 1);
    // A single read with nothing left to fetch: the outbox was read whole when the window came up.
    EXPECT_EQ(w->postbus().outbox().readCount(), 1u);
    EXPECT_FALSE(w->postbus().outbox().fetchPending());
    ui::DataGrid* grid = w->grid();
    ASSERT_EQ(grid->shownRowCount(), kNotes);
    // The first shown row is mapped back through the sort to its source row. Its note number is
    // the highest inserted, 000699.
    EXPECT_EQ(grid->gridModel()->displayText(grid->gridModel()->sourceRow(0), grid->columnOfField(QStringLiteral("ABVOLGNR"))),
              QStringLiteral("000699"));
}

TEST_F(EABPostbusWindow, DeleteKeyTakesTheNoteOutAndTestButtonPreviews)
{
    const qint64 a = addNote(1, QStringLiteral("000001"));
    // Only this note has product 4711, so finding 4711 in the preview shows the preview is of note
    // b.
    const qint64 b = addNote(1, QStringLiteral("000002"), {QStringLiteral("4711")});
    delivery.setValue(QStringLiteral("EDItest"), true);
    auto w = window();
    ui::DataGrid* grid = w->grid();
    ASSERT_EQ(grid->shownRowCount(), 2);

    // The grid shows the higher note number first, and starts there.
    EXPECT_EQ(w->postbus().currentNoteId(), b);
    // The preview goes to EDImsgMemo: sender and recipient lines taken from EDIfrom and
    // EDIadresVBA, then the interchange starting at UNB.
    child<QPushButton>(w.get(), "TestButton")->click();
    const QString edi = child<QPlainTextEdit>(w.get(), "EDImsgMemo")->toPlainText();
    EXPECT_TRUE(edi.startsWith(QStringLiteral("From: kweker@example.nl\nTo  : eab@veiling.example\nUNB+"))) << edi.toStdString();
    // The message header carries the current note's number, 000002.
    EXPECT_TRUE(edi.contains(QStringLiteral("UNH+000002+FLOWAV")));
    EXPECT_TRUE(edi.contains(QStringLiteral("4711")));

    // The view is given focus, as it would have when the user presses the key.
    grid->view()->setFocus();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(grid->view(), &del);
    // The current note b loses its whole status (ten spaces), which takes it out of the outbox.
    // Note a keeps " 1".
    EXPECT_EQ(status(b), QStringLiteral("          "));
    EXPECT_EQ(status(a), QStringLiteral(" 1        "));
    EXPECT_EQ(grid->shownRowCount(), 1);
    EXPECT_EQ(w->outboxCaption(), QStringLiteral("1 aanvoerbrieven te verzenden"));
}

TEST_F(EABPostbusWindow, SendReceiveButtonMailsTheNoteAndEmptiesTheGrid)
{
    if (!servers.available())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    // The maildir lock is held for the whole test, and the servers are emptied before the note is
    // made.
    kv::test::MailServers::Lock lock(servers.maildir);
    servers.clear();
    // With an EKT address on the buyer, the run sends a second mail besides the note's message.
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = 'ekt@koper.example'"));
    // Two lots, status " 1    1" and buyer true: the note goes out with an EKT part.
    const qint64 id = addNote(1, QStringLiteral("000042"), {QStringLiteral("1234"), QStringLiteral("5678")},
                              QStringLiteral(" 1    1"), 0, true);
    // The UPDATE has no WHERE clause, so it applies to every note; there is only one.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET NWAGENS = 2, VEILGROEPNR = '12', QCODE = 'A1'"));
    auto w = window();
    w->resize(1100, 420);
    QApplication::processEvents();
    ASSERT_EQ(w->grid()->shownRowCount(), 1);
    // A screenshot is taken only when KV_SCREENSHOT_DIR is set.
    const QString screenshots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!screenshots.isEmpty())
        w->grab().save(screenshots + QStringLiteral("/eab-postbus.png"));

    child<QPushButton>(w.get(), "ButtonSendReceive")->click();
    const QStringList mails = servers.sentMails();
    // Two mails: the note's message and its EKT. On failure the run's log is printed.
    ASSERT_EQ(mails.size(), 2) << child<QPlainTextEdit>(w.get(), "MemoInfo")->toPlainText().toStdString();
    EXPECT_EQ(kv::test::edifactReadBack(mails), QString());
    // Both the second character and the seventh now read 2; the value is still ten characters
    // long.
    EXPECT_EQ(status(id), QStringLiteral(" 2    2   "));
    EXPECT_EQ(w->grid()->shownRowCount(), 0);
    EXPECT_EQ(w->outboxCaption(), QStringLiteral("0 aanvoerbrieven te verzenden"));
    EXPECT_TRUE(child<QPlainTextEdit>(w.get(), "MemoInfo")->toPlainText().contains(QStringLiteral("EKT van 000042 is succesvol")));
    servers.clear();
}

// Stop pressed while a note's mail is with a server that has not confirmed it (its text still going, or taken whole
// and not answered): the run ends at once, with a send failure of that note said in the log; the notes after it are
// left as they are, and the next run sends each note once.
TEST_F(EABPostbusWindow, StopDuringASendFailsThatNoteAndTheNextRunSendsItOnce)
{
    if (!servers.available())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    kv::test::MailServers::Lock lock(servers.maildir);
    struct Case
    {
        const char* name;
        // With false, the server stalls while the text is still coming in.
        bool whole; // the server took the whole text and keeps its answer back
    };
    // Each case makes two new notes. The numbers count up over the cases (000001/000002, then
    // 000003/000004), so one case's notes never share a number with the other's.
    const Case cases[] = {{"text still going", false}, {"whole text unanswered", true}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servers.clear();
        const QString firstNumber = QStringLiteral("%1").arg(++number, 6, 10, QLatin1Char('0'));
        const QString secondNumber = QStringLiteral("%1").arg(++number, 6, 10, QLatin1Char('0'));
        const qint64 first = addNote(1, firstNumber);
        const qint64 second = addNote(1, secondNumber);
        // The silent server answers only long after a run that heeds the Stop has ended.
        std::atomic<bool> release{false};
        // The fake SMTP server either stalls inside the DATA text or takes it whole and holds back
        // its answer until release is set.
        kv::test::FakeMailServer::Script script{.protocol = kv::test::FakeMailServer::Protocol::Smtp};
        if (c.whole) {
            script.silentAfterData = {1};
            script.release = &release;
        } else {
            script.stallInData = {1};
        }
        kv::test::FakeMailServer stalling(script);
        // Sending is pointed at the fake server for the first run only; the fixture's port is set
        // back before the second run.
        delivery.setValue(QStringLiteral("EDIhost"), QStringLiteral("127.0.0.1"));
        delivery.setValue(QStringLiteral("SMTPportnr"), stalling.port());
        auto w = window();
        // The Stop button belongs to the window's progress form, not to the window itself.
        auto* stop = child<QPushButton>(w->ProgressForm(), "StopBtn");
        QTimer press;
        QTimer answer;
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, [&] { release = true; });
        // Every 10 ms the timer checks whether the server is stalled in the data and Stop is
        // enabled. Only then does it click Stop, once, and start a 30-second timer after which the
        // silent server may answer.
        QObject::connect(&press, &QTimer::timeout, stop, [&] {
            if (stalling.stalledInData() && stop->isEnabled()) {
                press.stop();
                QTest::mouseClick(stop, Qt::LeftButton);
                answer.start(30000);
            }
        });
        press.start(10);
        // The click returns only when the run is over. Both timers fire during it, so the run
        // keeps processing events while it waits on the server.
        child<QPushButton>(w.get(), "ButtonSendReceive")->click();
        // If press is still active, Stop was never clicked: the run ended before its mail reached
        // a stalled server.
        ASSERT_FALSE(press.isActive()) << "the run ended before its mail reached the server";
        // answer is still counting, so the run ended well before the server could answer; it did
        // not wait for the answer after the Stop.
        EXPECT_TRUE(answer.isActive()) << "the run waited for the server's answer after the Stop";
        answer.stop();
        // Set in both cases, so the silent server can answer before it is destroyed at the end of
        // the iteration.
        release = true;

        const QString memo = child<QPlainTextEdit>(w.get(), "MemoInfo")->toPlainText();
        EXPECT_TRUE(memo.contains(QStringLiteral("Error SMTP 6\nFout bij verzenden EDI bericht\n\nMelding: Zenden/Ontvangen afgebroken")))
            << memo.toStdString();
        EXPECT_TRUE(memo.contains(QStringLiteral("Error SMTP 8\nVerzenden EAB nummer %1 naar FH Aalsmeer is mislukt.").arg(firstNumber)))
            << memo.toStdString();
        EXPECT_FALSE(memo.contains(secondNumber)) << memo.toStdString();
        // The fake server accepted no mail.
        EXPECT_TRUE(stalling.accepted().isEmpty());
        // The stopped note's second character is 3. The note after it still has 1, so it was never
        // tried.
        EXPECT_EQ(status(first).mid(1, 1), QStringLiteral("3"));
        EXPECT_EQ(status(second).mid(1, 1), QStringLiteral("1"));
        // The user stopped: no box waits for an answer.
        EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

        // The next run, to a server that takes the mails: each note goes once.
        delivery.setValue(QStringLiteral("SMTPportnr"), servers.smtpPort);
        // The same window runs again, now against the loopback servers.
        child<QPushButton>(w.get(), "ButtonSendReceive")->click();
        const QStringList mails = servers.sentMails();
        ASSERT_EQ(mails.size(), 2) << child<QPlainTextEdit>(w.get(), "MemoInfo")->toPlainText().toStdString();
        // Each note's message header appears in exactly one mail, so neither note was sent twice.
        EXPECT_EQ(mails.filter(QStringLiteral("UNH+%1+FLOWAV").arg(firstNumber)).size(), 1);
        EXPECT_EQ(mails.filter(QStringLiteral("UNH+%1+FLOWAV").arg(secondNumber)).size(), 1);
        EXPECT_EQ(status(first).mid(1, 1), QStringLiteral("2"));
        EXPECT_EQ(status(second).mid(1, 1), QStringLiteral("2"));
        servers.clear();
    }
}

TEST_F(EABPostbusWindow, ScheduledRunSendsTheOutboxWhileTheSchedulerHoldsTheFlag)
{
    if (!servers.available())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    kv::test::MailServers::Lock lock(servers.maildir);
    servers.clear();
    const qint64 id = addNote(1, QStringLiteral("000001"));
    kv::core::messaging::AuctionMessagingFactory factory;
    // The factory builds the form over the fixture's postbus. It is installed only for this run
    // and reset to empty afterwards, so no other test picks it up.
    factory.createEABPostbus = [this](QObject*) -> std::unique_ptr<kv::core::messaging::EABPostbus> {
        return std::make_unique<TEABpostbusform>(postbus(), &reg);
    };
    kv::core::messaging::setAuctionMessaging(factory);
    kv::core::messaging::ScheduledRunResult result;
    {
        // The busy flag is held around the run the way the scheduler holds it, and the scope ends
        // before the factory is reset.
        const kv::core::SendReceiveBusy::Scope busy;
        result = kv::core::messaging::runScheduledSendReceive(nullptr);
    }
    kv::core::messaging::setAuctionMessaging({});
    EXPECT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(servers.sentMails().size(), 1);
    // The note's second character goes from 1 to 2 after the scheduled send.
    EXPECT_EQ(status(id).mid(1, 1), QStringLiteral("2"));
    servers.clear();
}

} // namespace
