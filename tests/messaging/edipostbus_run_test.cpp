/*
 * Runs whole send/receive passes of the EDI mailbox through TestMailbox::SendReceive against three
 * kinds of server: loopback mail servers, a scripted POP3 server (FakeMailServer) and a relay that
 * cuts sessions (PopRelay). The mailbox's events record the receive, send and book:<subject>
 * steps, its view records the log lines, memo, starts and ends, and ScriptedDialogs captures every
 * box. The tests check the order of sending and receiving, the error texts for missing settings
 * and failed connections, and what stays on or leaves the server after Stop, cut links, or
 * oversized or partial messages. They also check that the received-messages ledger keeps a message
 * from being booked twice. Plain tests at the end cover ReceivedLedger and CheckMailAddress.
 */
#include "messaging/edipostbus.h"

#include "tests/messaging/mailboxfixture.h"
#include "tests/support/fakemailserver.h"
#include "tests/support/poprelay.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>


using kv::messaging::EEDIError;
using kv::messaging::ESMTPError;
using kv::messaging::MailboxSettings;
using kv::test::FakeMailServer;
using kv::test::MailServers;
using kv::test::ScriptedDialogs;
using kv::test::TestMailbox;
namespace ui = kv::ui;

namespace {

// A plain POP3 server of the test's own; nothing to send.
MailboxSettings fakeServerSettings(int port)
{
    // SMTP points at port 1, where nothing listens. This is harmless only as long as the outbox
    // stays empty.
    MailboxSettings s;
    s.smtpHost = QStringLiteral("127.0.0.1");
    s.smtpPort = 1;
    s.popHost = QStringLiteral("127.0.0.1");
    s.popPort = port;
    s.popUser = QStringLiteral("kweker");
    s.popPassword = QStringLiteral("geheim");
    s.readMessages = true;
    return s;
}

// Stop is pressed when the run logs line, or with an empty line once message "a" is booked.
void stopAt(TestMailbox& box, const QString& line)
{
    // onLine is called with each logged line; only an exact match presses Stop.
    box.view.onLine = [&box, line](const QString& logged) {
        if (logged == line)
            box.requestStop();
    };
    // This hook stands in for booking. An empty line means stop once message "a" is booked, and
    // every message gets a default Outcome.
    box.book = [&box, line](const QString& subject) {
        if (line.isEmpty() && subject == QStringLiteral("a"))
            box.requestStop();
        return TestMailbox::Outcome{};
    };
}

// Waits (at most half a minute) until done() holds.
void waitFor(const std::function<bool()>& done)
{
    // Polls every 10 ms. On timeout it returns silently, so the caller's own check then fails.
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000)
        QThread::msleep(10);
}

class MailboxRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the loopback servers the whole fixture is skipped, not failed.
        if (!servers.available())
            GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
        // The lock on the servers' maildir is held in the unique_ptr for the whole test. The
        // mailbox is emptied only after the lock is taken.
        lock = std::make_unique<MailServers::Lock>(servers.maildir);
        servers.clear();
    }
    void TearDown() override
    {
        // lock is set only when SetUp did not skip, so a skipped test touches no server.
        if (lock)
            servers.clear();
    }
    std::unique_ptr<TestMailbox> mailbox(const MailboxSettings& s)
    {
        // Every mailbox made here shares the fixture's temporary folder. A second mailbox in the
        // same test therefore sees the files the first one left, such as the ledger.
        return std::make_unique<TestMailbox>(s, dir.path());
    }
    static kv::mail::OutgoingMail mailTo(const QString& to)
    {
        // A minimal outgoing mail whose body is a single UNB line.
        kv::mail::OutgoingMail m;
        m.from = QStringLiteral("kweker@example.nl");
        m.to = {to};
        m.subject = QStringLiteral("FLOWAV;OVK");
        m.body = "UNB+UNOA:3'\r\n";
        return m;
    }

    MailServers servers;
    std::unique_ptr<MailServers::Lock> lock;
    QTemporaryDir dir;
    // A fixture member, so every box shown during any MailboxRun test is captured.
    ScriptedDialogs dialogs;
};

TEST_F(MailboxRun, ReceiveBeforeSendSetsTheOrder)
{
    for (bool receiveFirst : {true, false}) {
        SCOPED_TRACE(receiveFirst ? "receive first" : "send first");
        // Cleared on each pass, so the second order starts with just the one message again.
        servers.clear();
        servers.deliver(QStringLiteral("a"), kv::test::simpleMail(QStringLiteral("APERAK"), "UNH+1'"));
        MailboxSettings s = servers.settings(true);
        s.receiveBeforeSend = receiveFirst;
        auto box = mailbox(s);
        box->outbox << mailTo(QStringLiteral("eab@veiling.example"));
        box->SendReceive(QStringLiteral("Connectie Status"), true);
        // Receiving first books the APERAK before sending. Sending first puts the send ahead of
        // both.
        const QStringList expected = receiveFirst
                                         ? QStringList{QStringLiteral("receive"), QStringLiteral("book:APERAK"),
                                                       QStringLiteral("send")}
                                         : QStringList{QStringLiteral("send"), QStringLiteral("receive"),
                                                       QStringLiteral("book:APERAK")};
        EXPECT_EQ(box->events, expected);
        EXPECT_EQ(servers.messagesLeft(), 0);
        EXPECT_EQ(servers.sentMails().size(), 1);
        EXPECT_EQ(box->SentCount, 1);
        EXPECT_EQ(box->view.started, QStringList{QStringLiteral("Connectie Status")});
        EXPECT_EQ(box->view.ended, QList<bool>{true});
        // No log line may contain either server password.
        for (const QString& line : box->view.lines) {
            EXPECT_FALSE(line.contains(servers.popPassword));
            EXPECT_FALSE(line.contains(servers.smtpPassword));
        }
    }
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(MailboxRun, NothingToDoConnectsNowhere)
{
    servers.deliver(QStringLiteral("a"), kv::test::simpleMail(QStringLiteral("APERAK"), "UNH+1'"));
    MailboxSettings s = servers.settings(true);
    s.readMessages = false;
    s.popHost.clear();
    s.popUser.clear();
    s.popPassword.clear();
    // A connection attempt would fail the run, so the checks below also prove that no SMTP
    // connection was made.
    s.smtpPort = 1; // nothing listens here: a connection attempt would fail the run
    auto box = mailbox(s);
    box->SendReceive(QStringLiteral("Connectie Status"), false);
    // The receive step is still logged as an event, yet POP is never contacted (no "+OK") and the
    // message stays on the server.
    EXPECT_EQ(box->events, QStringList{QStringLiteral("receive")});
    EXPECT_EQ(servers.messagesLeft(), 1);
    EXPECT_FALSE(box->view.logContains(QStringLiteral("+OK")));
    EXPECT_FALSE(box->view.logContains(QStringLiteral("EHLO")));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(MailboxRun, MissingSettingsAreNamedBeforeAnyConnection)
{
    struct Case
    {
        std::function<void(MailboxSettings&)> change;
        QString text;
    } cases[] = {
        {[](MailboxSettings& s) { s.smtpHost = QString(); }, QStringLiteral("Error SMTP 1\r\nSMTP server niet ingevuld")},
        {[](MailboxSettings& s) { s.smtpUser = QString(); }, QStringLiteral("Error SMTP 3\r\nUser ID niet ingevuld")},
        {[](MailboxSettings& s) { s.popHost = QString(); }, QStringLiteral("Error POP 1\r\nPOP3 server niet ingevuld")},
        {[](MailboxSettings& s) { s.popUser = QString(); }, QStringLiteral("Error POP 2\r\nUser ID niet ingevuld")},
        {[](MailboxSettings& s) { s.popPassword = QString(); }, QStringLiteral("Error POP 3\r\nPaswoord niet ingevuld")},
    };
    // Each case clears one setting. SendReceive must throw EEDIError with that text before any
    // event, log the text as its last line, end the view once and no longer run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        MailboxSettings s = servers.settings(true);
        c.change(s);
        auto box = mailbox(s);
        box->outbox << mailTo(QStringLiteral("eab@veiling.example"));
        try {
            box->SendReceive(QStringLiteral("Connectie Status"), false);
            ADD_FAILURE() << "no error";
        } catch (const EEDIError& e) {
            EXPECT_EQ(e.message(), c.text);
        }
        EXPECT_TRUE(box->events.isEmpty());
        EXPECT_EQ(box->view.lines.last(), c.text);
        EXPECT_EQ(box->view.ended.size(), 1);
        EXPECT_FALSE(box->isRunning());
    }
}

TEST_F(MailboxRun, FailingSmtpBeforeReceivingReceivesNothing)
{
    servers.deliver(QStringLiteral("a"), kv::test::simpleMail(QStringLiteral("APERAK"), "UNH+1'"));
    MailboxSettings s = servers.settings(true);
    // Sending comes first, so the SMTP failure ends the run before any receive.
    s.receiveBeforeSend = false;
    s.smtpPort = 1;
    auto box = mailbox(s);
    box->outbox << mailTo(QStringLiteral("eab@veiling.example"));
    try {
        box->SendReceive(QStringLiteral("Connectie Status"), false);
        FAIL() << "no error";
    } catch (const ESMTPError& e) {
        // Dutch for the box and the log alike; libcurl's own text in neither.
        const QString smtp10 = QStringLiteral(
            "Error SMTP 10\r\nKan geen verbinding maken met SMTP server (connection failed).\r\n"
            "Controleer e-mail adres, e-mail afzender en SMTP server naam (=localhost).\r\nMelding = De server is niet bereikbaar");
        EXPECT_EQ(e.message(), smtp10);
        // LastSMTPError keeps the same text as the exception.
        EXPECT_EQ(box->LastSMTPError, e.message());
        EXPECT_TRUE(box->view.lines.contains(smtp10)) << box->view.lines.join(u'|').toStdString();
    }
    EXPECT_TRUE(box->events.isEmpty());
    // The message is still on the server because receiving never began.
    EXPECT_EQ(servers.messagesLeft(), 1);
}

TEST_F(MailboxRun, PopLoginAndConnectionFailuresAreShownAndSendingGoesOn)
{
    MailboxSettings s = servers.settings(true);
    // A wrong POP password makes the login fail, while SMTP stays reachable.
    s.popPassword = QStringLiteral("wrong");
    auto box = mailbox(s);
    box->outbox << mailTo(QStringLiteral("eab@veiling.example"));
    box->SendReceive(QStringLiteral("Connectie Status"), false);
    ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).first().startsWith(
        QStringLiteral("Error POP 4\r\nPOP server response error (userID/paswoord ongeldig?):\r\n-ERR")));
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).first().endsWith(QStringLiteral("\r\n\r\nVul evt. uw paswoord opnieuw in.")));
    // The memo opens with the same error that the box shows.
    EXPECT_TRUE(box->view.memo.startsWith(QStringLiteral("Error POP 4")));
    // The POP failure does not stop the outbox from being sent.
    EXPECT_EQ(servers.sentMails().size(), 1);

    dialogs.clear();
    s.popPassword = servers.popPassword;
    // Port 1 makes the POP connection itself fail, not the login.
    s.popPort = 1;
    auto other = mailbox(s);
    other->SendReceive(QStringLiteral("Connectie Status"), false);
    ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
    const QString pop5 = QStringLiteral("Error POP 5\r\nKan geen verbinding maken met POP server (connection failed).\r\n"
                                        "Controleer uw POP3 server naam. Vul evt. uw paswoord opnieuw in.\r\nMelding = De server is "
                                        "niet bereikbaar");
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).first(), pop5);
    EXPECT_TRUE(other->view.lines.contains(pop5)) << other->view.lines.join(u'|').toStdString();
    // The memo carries the text without an extra ": " appended to it.
    EXPECT_TRUE(other->view.memo.contains(pop5) && !other->view.memo.contains(pop5 + QStringLiteral(": ")))
        << other->view.memo.toStdString();
}

TEST_F(MailboxRun, ConnectionFailuresNameTheirCause)
{
    struct Case
    {
        const char* what;
        std::function<void(MailboxSettings&)> arrange;
        QString text;  // the box begins so
        QString cause; // the "Melding": a Dutch sentence, in the log too, without libcurl's text
    };
    const QString pop5 = QStringLiteral("Error POP 5\r\nKan geen verbinding maken met POP server (connection failed).\r\n"
                                        "Controleer uw POP3 server naam. Vul evt. uw paswoord opnieuw in.\r\nMelding = ");
    const QString smtp10 = QStringLiteral("Error SMTP 10\r\nKan geen verbinding maken met SMTP server (connection failed).\r\n"
                                          "Controleer e-mail adres, e-mail afzender en SMTP server naam (=localhost).\r\nMelding = ");
    const QList<Case> cases = {
        // The test CA is not in the system's store.
        {"untrusted POP3 certificate", [](MailboxSettings& s) { s.caFile.clear(); }, pop5,
         QStringLiteral("Het certificaat van de server wordt niet vertrouwd")},
        {"untrusted SMTP certificate",
         [](MailboxSettings& s) {
             s.caFile.clear();
             s.readMessages = false;
         },
         smtp10, QStringLiteral("Het certificaat van de server wordt niet vertrouwd")},
    };
    // A POP failure comes as a dialog, while an SMTP failure comes as a thrown ESMTPError. Both
    // must give the same text, and that text must be in the log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        MailboxSettings s = servers.settings(true);
        c.arrange(s);
        auto box = mailbox(s);
        // Something to send only when sending is what fails.
        if (!s.readMessages)
            box->outbox << mailTo(QStringLiteral("eab@veiling.example"));
        QString shown;
        try {
            box->SendReceive(QStringLiteral("Connectie Status"), false);
            shown = dialogs.texts(ui::Icon::Error).value(0);
        } catch (const ESMTPError& e) {
            shown = e.message();
        }
        EXPECT_EQ(shown, c.text + c.cause);
        EXPECT_TRUE(box->view.lines.contains(c.text + c.cause)) << box->view.lines.join(u'|').toStdString();
    }
}

TEST_F(MailboxRun, FinishServerMessageAsksAndDeletes)
{
    const QString remove = QStringLiteral("\r\nBericht van e-mail pop-server verwijderen (aanbevolen)? (Ok)\r\n"
                                          "of laten staan voor nieuwe poging? (Cancel/Annuleer)");
    const QString stays = QStringLiteral("\r\nBericht blijft op e-mail pop-server staan\r\nvoor evt. nieuwe poging");
    const QString copy = QStringLiteral("\r\n\r\n\r\nEr is een copie in de EABresp sub-folder\r\nmet filenaam first.edi.txt gesaved.");
    struct Case
    {
        // manual sets manualEdiErrorProcessing and noDelete sets popNoDelete. booked and parsed
        // are what the book hook reports, and left is how many messages must stay on the server.
        bool manual;
        bool noDelete;
        bool booked;
        bool parsed;
        ui::Button answer; // NoButton: no question expected
        ui::Buttons buttons;
        QString text;
        int left;
    } cases[] = {
        {false, false, false, false, ui::Button::NoButton, {}, {}, 0},
        {false, true, false, true, ui::Button::NoButton, {}, {}, 1},
        {true, false, true, true, ui::Button::NoButton, {}, {}, 0},
        {true, true, true, true, ui::Button::NoButton, {}, {}, 1},
        {true, false, false, true, ui::Button::Ok, ui::Button::Ok | ui::Button::Cancel,
         QStringLiteral("Error EDI 12eab1\r\nKan EAB response bericht niet verwerken.") + remove + copy, 0},
        {true, false, false, false, ui::Button::Cancel, ui::Button::Ok | ui::Button::Cancel,
         QStringLiteral("Error EDI 12eab2\r\nKan EAB response bericht niet lezen.") + remove + copy, 1},
        {true, true, false, true, ui::Button::Ok, ui::Button::Ok,
         QStringLiteral("Error EDI 12eab1\r\nKan EAB response bericht niet verwerken.") + stays + copy, 1},
    };
    // KV_TEST_DATA must name the folder that holds the mail fixtures.
    QFile fixture(qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/mails/two-attachments.eml"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray mail = fixture.readAll();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(++n);
        servers.clear();
        dialogs.clear();
        servers.deliver(QStringLiteral("a"), mail);
        MailboxSettings s = servers.settings(false);
        s.manualEdiErrorProcessing = c.manual;
        s.popNoDelete = c.noDelete;
        // A fresh folder for each row, so no ledger from an earlier row applies.
        QTemporaryDir folder;
        TestMailbox box(s, folder.path());
        // Every message the run books gets this row's outcome.
        box.book = [&](const QString&) { return TestMailbox::Outcome{c.booked, c.parsed}; };
        // A box with only OK is a message, not a question.
        if (c.buttons & ui::Button::Cancel)
            dialogs.expect(c.buttons, c.answer);
        box.SendReceive(QStringLiteral("Connectie Status"), false);
        dialogs.verifyDone();
        if (c.answer != ui::Button::NoButton) {
            ASSERT_EQ(dialogs.shown().size(), 1);
            EXPECT_EQ(dialogs.shown().first().icon, ui::Icon::Error);
            EXPECT_EQ(dialogs.shown().first().buttons, c.buttons);
            EXPECT_EQ(dialogs.shown().first().text, c.text);
        } else {
            EXPECT_TRUE(dialogs.shown().isEmpty());
        }
        EXPECT_EQ(servers.messagesLeft(), c.left);
    }
}

TEST_F(MailboxRun, StopBreaksATransferOffAtOnceAndEndsBetweenMessagesWithQuit)
{
    const QString stopped = QStringLiteral("Error EDI 7\r\nKan EDI berichten niet ophalen van POP server\r\nof ophalen "
                                           "afgebroken,\r\n\r\nFoutmelding: \"Zenden/Ontvangen afgebroken\"");
    struct Case
    {
        const char* when;
        QString stopAtLine; // empty: when message a is booked
        QStringList booked;
        int left;
    } cases[] = {
        {"while message 1 comes", QStringLiteral("RETR 1"), {}, 3},
        // Its deletion finishes and the session ends with QUIT.
        {"between messages 1 and 2", QString(), {QStringLiteral("book:a")}, 2},
        // The session is broken off without QUIT: the deletion waits for the next run.
        {"while message 2 comes, message 1 deleted", QStringLiteral("RETR 2"), {QStringLiteral("book:a")}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        servers.clear();
        dialogs.clear();
        QTemporaryDir folder;
        // Three mails of 4,000,000 bytes each make a RETR last long enough for Stop to land inside
        // it.
        for (const char* name : {"a", "b", "c"})
            servers.deliver(QLatin1String(name), kv::test::simpleMail(QLatin1String(name), QByteArray(4000000, 'x')));
        TestMailbox box(servers.settings(true), folder.path());
        // The cases stop at "RETR 1", after "a" is booked, or at "RETR 2".
        stopAt(box, c.stopAtLine);
        box.SendReceive(QStringLiteral("Connectie Status"), false);
        // Each way of stopping ends with the same single EDI 7 box.
        EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{stopped});
        EXPECT_EQ(box.events.filter(QStringLiteral("book:")), c.booked);
        // POP3 deletions take effect only when a session ends with QUIT. Stopping inside RETR 2
        // therefore leaves "a" on the server even though it was booked.
        EXPECT_EQ(servers.messagesLeft(), c.left);

        // The next run removes what was booked without booking it again.
        dialogs.clear();
        // Same folder, so the ledger from the stopped run tells this run what was already booked.
        TestMailbox again(servers.settings(true), folder.path());
        again.SendReceive(QStringLiteral("Connectie Status"), false);
        // Together the two runs book a, b and c exactly once, and the server ends up empty.
        EXPECT_EQ(c.booked + again.events.filter(QStringLiteral("book:")),
                  (QStringList{QStringLiteral("book:a"), QStringLiteral("book:b"), QStringLiteral("book:c")}));
        EXPECT_EQ(servers.messagesLeft(), 0);
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
}

// Stop where the server never lets a session end by itself: the run ends all the same, what was booked
// stays booked, and the next run removes it from the server.
TEST_F(MailboxRun, StopEndsARunWithAServerThatSendsWithoutEndOrNeverAnswers)
{
    // Two short mails, "a" and "b", that every case's scripted server offers.
    const QList<QByteArray> mailbox = {kv::test::simpleMail(QStringLiteral("a"), "UNH+1'"),
                                       kv::test::simpleMail(QStringLiteral("b"), "UNH+2'")};
    struct Case
    {
        const char* state;
        FakeMailServer::Script script;
        QString stopAtLine; // empty: when message a is booked
        bool quit;          // the session still ends with QUIT
    };
    // Each script keeps the session from ending normally at a different point. quit says whether
    // the client still got as far as sending QUIT.
    const Case cases[] = {
        {"a text without end after a deletion", {.messages = mailbox, .endless = 2, .trickleMs = 10}, QStringLiteral("RETR 2"),
         false},
        {"a reply that never comes after a deletion", {.messages = mailbox, .silentAt = "TOP 2"}, QStringLiteral("TOP 2 0"), false},
        {"a deletion that is never answered", {.messages = mailbox, .silentAt = "DELE 1"}, QString(), false},
        {"a QUIT that is never answered", {.messages = mailbox, .silentAt = "QUIT"}, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        dialogs.clear();
        QTemporaryDir folder;
        {
            // The inner scope destroys this server before the second run starts a fresh one.
            FakeMailServer server(c.script);
            TestMailbox box(fakeServerSettings(server.port()), folder.path());
            stopAt(box, c.stopAtLine);
            box.SendReceive(QStringLiteral("Connectie Status"), false);
            ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
            EXPECT_TRUE(dialogs.texts(ui::Icon::Error).first().endsWith(QStringLiteral("\"Zenden/Ontvangen afgebroken\"")))
                << dialogs.texts(ui::Icon::Error).first().toStdString();
            EXPECT_EQ(box.events.filter(QStringLiteral("book:")), QStringList{QStringLiteral("book:a")});
            EXPECT_TRUE(server.commands().contains(QStringLiteral("DELE 1")));
            EXPECT_EQ(server.commands().contains(QStringLiteral("QUIT")), c.quit);
            // The client went while the server was still busy with it.
            waitFor([&] { return server.leftWhileBusy() == 1; });
            EXPECT_EQ(server.leftWhileBusy(), 1);
            EXPECT_EQ(server.endlessCapped(), 0);
        }
        dialogs.clear();
        // A fresh server offers both mails again. The shared folder's ledger marks message 1 as
        // done, so only "b" is booked and both messages are deleted in one session that ends with
        // QUIT.
        FakeMailServer server({.messages = mailbox});
        TestMailbox again(fakeServerSettings(server.port()), folder.path());
        again.SendReceive(QStringLiteral("Connectie Status"), false);
        EXPECT_EQ(again.events.filter(QStringLiteral("book:")), QStringList{QStringLiteral("book:b")});
        EXPECT_TRUE(again.view.logContains(QStringLiteral("Bericht 1 is al eerder verwerkt")));
        EXPECT_TRUE(server.commands().contains(QStringLiteral("DELE 1")));
        EXPECT_TRUE(server.commands().contains(QStringLiteral("DELE 2")));
        EXPECT_EQ(server.quits(), 1);
        EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    }
}

// A timer run, with nobody to press Stop: the message without end is refused at the bound and kept on
// the server, and the run goes on with the next one.
TEST_F(MailboxRun, AMessageWithoutEndIsRefusedAtTheBoundAndNotFetchedAgain)
{
    // The script's endless setting is aimed at message 2.
    FakeMailServer server({.messages = {kv::test::simpleMail(QStringLiteral("a"), "UNH+1'"),
                                        kv::test::simpleMail(QStringLiteral("b"), "UNH+2'"),
                                        kv::test::simpleMail(QStringLiteral("c"), "UNH+3'")},
                           .endless = 2});
    auto box = mailbox(fakeServerSettings(server.port()));
    // Unattended: nobody is there to answer a box, and the run must not stop at one.
    box->setUnattended(true);
    box->SendReceive(QStringLiteral("Auto zenden en ontvangen"), false);
    EXPECT_EQ(box->events.filter(QStringLiteral("book:")), (QStringList{QStringLiteral("book:a"), QStringLiteral("book:c")}));
    // LIST counts only its header: it is refused once it goes well past that.
    EXPECT_TRUE(box->view.memo.contains(QStringLiteral("Bericht 2 is veel groter dan de 97 bytes die de server voor het bericht opgaf en is "
                                                       "niet ontvangen. Het blijft op de server en wordt niet opnieuw opgehaald.")))
        << box->view.memo.toStdString();
    // Refusing message 2 is not an EDI error and does not fail the receive.
    EXPECT_FALSE(box->view.memo.contains(QStringLiteral("Error EDI"))) << box->view.memo.toStdString();
    // The program gave the message up and ended the session itself: no dropped connection is reported.
    EXPECT_TRUE(box->view.memo.contains(QStringLiteral("Het programma heeft de sessie met de POP server beëindigd")))
        << box->view.memo.toStdString();
    EXPECT_FALSE(box->view.memo.contains(QStringLiteral("verbroken"))) << box->view.memo.toStdString();
    EXPECT_FALSE(box->receiveFailed());
    EXPECT_EQ(server.endlessCapped(), 0);
    EXPECT_EQ(server.quits(), 1);

    // Same server and same folder. "a" and "c" are already gone and message 2 is marked
    // unreadable, so nothing is booked and RETR 2 was sent only once over both runs.
    auto again = mailbox(fakeServerSettings(server.port()));
    again->setUnattended(true);
    again->SendReceive(QStringLiteral("Auto zenden en ontvangen"), false);
    EXPECT_TRUE(again->events.filter(QStringLiteral("book:")).isEmpty());
    EXPECT_TRUE(again->view.logContains(QStringLiteral("Bericht 2 kon eerder niet worden gelezen en blijft op de server")));
    EXPECT_EQ(server.commands().filter(QStringLiteral("RETR 2")).size(), 1);
}

// The ledger of received messages is what keeps a message from being booked twice. One that cannot be saved
// books nothing and deletes nothing: the run stops before the first message, which stays on the server.
TEST_F(MailboxRun, ALedgerThatCannotBeSavedBooksAndDeletesNothing)
{
    FakeMailServer server({.messages = {kv::test::simpleMail(QStringLiteral("a"), "UNH+1'"),
                                        kv::test::simpleMail(QStringLiteral("b"), "UNH+2'")}});
    // A folder where the ledger's file would be: every save of it fails.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("received.uidl")));
    auto box = mailbox(fakeServerSettings(server.port()));
    box->setUnattended(true);
    box->SendReceive(QStringLiteral("Auto zenden en ontvangen"), false);
    EXPECT_TRUE(box->events.filter(QStringLiteral("book:")).isEmpty()) << box->events.join(u' ').toStdString();
    // No DELE at all: without a saved ledger, nothing may leave the server.
    EXPECT_TRUE(server.commands().filter(QStringLiteral("DELE")).isEmpty()) << server.commands().join(u' ').toStdString();
    EXPECT_TRUE(box->receiveFailed());
    EXPECT_TRUE(box->view.memo.contains(QStringLiteral("kan niet worden opgeslagen"))) << box->view.memo.toStdString();
    EXPECT_TRUE(box->view.memo.contains(QStringLiteral("received.uidl"))) << box->view.memo.toStdString();
    // The session still ends with one QUIT.
    EXPECT_EQ(server.quits(), 1);
}

// The ledger can no longer be saved once a message is booked: that message leaves the server all the same (offered
// again, it would be booked a second time), and the run stops before the next one, which stays.
TEST_F(MailboxRun, ALedgerThatFailsAfterABookingEndsTheRunWithThatMessageDeleted)
{
    FakeMailServer server({.messages = {kv::test::simpleMail(QStringLiteral("a"), "UNH+1'"),
                                        kv::test::simpleMail(QStringLiteral("b"), "UNH+2'")}});
    auto box = mailbox(fakeServerSettings(server.port()));
    box->setUnattended(true);
    const QString ledger = dir.filePath(QStringLiteral("received.uidl"));
    // After the first booking the hook swaps the ledger file for a directory, so every later save
    // fails.
    box->book = [&ledger](const QString&) {
        QFile::remove(ledger);
        QDir().mkpath(ledger);
        return TestMailbox::Outcome{};
    };
    box->SendReceive(QStringLiteral("Auto zenden en ontvangen"), false);
    EXPECT_EQ(box->events.filter(QStringLiteral("book:")), QStringList{QStringLiteral("book:a")});
    // Only message 1 is deleted, because "b" is never reached.
    EXPECT_EQ(server.commands().filter(QStringLiteral("DELE")), QStringList{QStringLiteral("DELE 1")});
    EXPECT_EQ(server.quits(), 1);
    EXPECT_TRUE(box->receiveFailed());
    EXPECT_TRUE(box->view.memo.contains(QStringLiteral("kan niet worden opgeslagen"))) << box->view.memo.toStdString();
}

// The link really drops in the middle of a run: a new session goes on with the next message, and removes
// what the broken one had booked; the message the cut fell in waits for the next run.
TEST_F(MailboxRun, ACutConnectionGoesOnInANewSessionWithTheNextMessage)
{
    struct Case
    {
        const char* where;
        kv::test::PopRelay::Cut cut;
        QStringList booked;
        QString waits;
    } cases[] = {
        {"at RETR 2", {false, -1, -1, 0, 2}, {QStringLiteral("book:a"), QStringLiteral("book:c")}, QStringLiteral("book:b")},
        // Message 1 comes in part; the TOP of message 2 then needs a new session.
        {"in the text of message 1", {false, 20, -1}, {QStringLiteral("book:b"), QStringLiteral("book:c")},
         QStringLiteral("book:a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        servers.clear();
        dialogs.clear();
        QTemporaryDir folder;
        for (const char* name : {"a", "b", "c"})
            servers.deliver(QLatin1String(name), kv::test::simpleMail(QLatin1String(name), "UNH+1+APERAK'"));
        {
            // The relay sits between the mailbox and the POP server. It takes the place of
            // popPort, and each case expects exactly one cut.
            kv::test::PopRelay proxy(servers.popPort, c.cut);
            MailboxSettings s = servers.settings(false);
            s.popPort = proxy.port();
            TestMailbox box(s, folder.path());
            box.SendReceive(QStringLiteral("Connectie Status"), false);
            EXPECT_EQ(proxy.cuts(), 1);
            EXPECT_EQ(box.events.filter(QStringLiteral("book:")), c.booked);
            EXPECT_TRUE(box.view.memo.contains(
                QStringLiteral("De verbinding met de POP server is verbroken; een nieuwe sessie gaat verder met het volgende bericht")))
                << box.view.memo.toStdString();
            EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
            EXPECT_FALSE(box.receiveFailed());
        }
        // Once the relay is gone, only the message the cut fell in is still on the server.
        EXPECT_EQ(servers.messagesLeft(), 1);

        // This run connects straight to the server and books just that message.
        TestMailbox again(servers.settings(false), folder.path());
        again.SendReceive(QStringLiteral("Connectie Status"), false);
        EXPECT_EQ(again.events.filter(QStringLiteral("book:")), QStringList{c.waits});
        EXPECT_EQ(servers.messagesLeft(), 0);
    }
}

TEST_F(MailboxRun, AServerThatCutsEverySessionEndsTheRunAfterAFewTries)
{
    for (const char* name : {"a", "b"})
        servers.deliver(QLatin1String(name), kv::test::simpleMail(QLatin1String(name), "UNH+1'"));
    kv::test::PopRelay::Cut cut;
    // These Cut settings make the relay cut every session at UIDL.
    cut.sessions = 0;
    cut.atCommand = "UIDL";
    kv::test::PopRelay proxy(servers.popPort, cut);
    MailboxSettings s = servers.settings(false);
    s.popPort = proxy.port();
    auto box = mailbox(s);
    box->SendReceive(QStringLiteral("Connectie Status"), false);
    ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).first().startsWith(QStringLiteral("Error EDI 7")));
    EXPECT_TRUE(box->receiveFailed());
    // The run gives up after at least two and at most four connections, each of them cut, and
    // leaves both messages on the server.
    EXPECT_GT(proxy.connections(), 1);
    EXPECT_LE(proxy.connections(), 4);
    EXPECT_EQ(proxy.cuts(), proxy.connections());
    EXPECT_EQ(servers.messagesLeft(), 2);
}

TEST_F(MailboxRun, AMessageThatCameInPartStaysAndTheRunGoesOn)
{
    for (const char* name : {"a", "b"})
        servers.deliver(QLatin1String(name), kv::test::simpleMail(QLatin1String(name), "UNH+1'"));
    {
        // LIST names more octets for message a than the server sends of it.
        kv::test::PopRelay::Cut cut;
        // LIST overstates message a by 10, so its text falls short of what was listed.
        cut.listedLarger = 10;
        kv::test::PopRelay proxy(servers.popPort, cut);
        MailboxSettings s = servers.settings(false);
        s.popPort = proxy.port();
        auto box = mailbox(s);
        box->SendReceive(QStringLiteral("Connectie Status"), false);
        EXPECT_EQ(box->events.filter(QStringLiteral("book:")), QStringList{QStringLiteral("book:b")});
        EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_TRUE(box->view.logContains(QStringLiteral("Bericht 1 is niet volledig ontvangen"))) << box->view.lines.join(u'|').toStdString();
        EXPECT_TRUE(box->view.memo.contains(QStringLiteral("Bericht 1 is niet volledig ontvangen"))) << box->view.memo.toStdString();
        // An incomplete message is logged and noted in the memo, yet it raises no box and does not
        // fail the receive.
        EXPECT_FALSE(box->receiveFailed());
    }
    // "a" stays on the server while "b" is removed.
    EXPECT_EQ(servers.messagesLeft(), 1);

    // It is not marked as unreadable: the next run, with the whole message, books it.
    auto again = mailbox(servers.settings(false));
    again->SendReceive(QStringLiteral("Connectie Status"), false);
    EXPECT_EQ(again->events.filter(QStringLiteral("book:")), QStringList{QStringLiteral("book:a")});
    EXPECT_EQ(servers.messagesLeft(), 0);
}

TEST_F(MailboxRun, ADropMidDataFailsTheSend)
{
    auto box = mailbox(servers.settings(true));
    // setSettings replaces the settings the mailbox was built with, turning reading off so the
    // send is the only step.
    box->setSettings([&] {
        MailboxSettings s = servers.settings(true);
        s.readMessages = false;
        return s;
    }());
    box->outbox << mailTo(QStringLiteral("drop@veiling.example"));
    // The failed send throws ESMTPError and counts nothing as sent. The server gets no mail, and
    // the run is over afterwards.
    EXPECT_THROW(box->SendReceive(QStringLiteral("Connectie Status"), false), ESMTPError);
    EXPECT_EQ(box->SentCount, 0);
    EXPECT_TRUE(servers.sentMails().isEmpty());
    EXPECT_FALSE(box->isRunning());
}

TEST_F(MailboxRun, OneRunAtATime)
{
    servers.deliver(QStringLiteral("a"), kv::test::simpleMail(QStringLiteral("a"), "UNH+1'"));
    auto box = mailbox(servers.settings(false));
    auto other = mailbox(servers.settings(false));
    bool otherRefused = false;
    // At the "STAT" log line, in the middle of the run, two more runs are tried from inside it.
    box->view.onLine = [&](const QString& line) {
        if (line != QStringLiteral("STAT"))
            return;
        // The same mailbox ignores a nested call without throwing, which is why started holds one
        // entry.
        box->SendReceive(QStringLiteral("Connectie Status"), false); // ignored
        try {
            // A second mailbox is refused with EEDIError while the first one runs.
            other->SendReceive(QStringLiteral("Connectie Status"), false);
        } catch (const EEDIError&) {
            otherRefused = true;
        }
    };
    box->SendReceive(QStringLiteral("Connectie Status"), false);
    EXPECT_TRUE(otherRefused);
    EXPECT_EQ(box->view.started.size(), 1);
    EXPECT_EQ(box->events, (QStringList{QStringLiteral("receive"), QStringLiteral("book:a")}));
    EXPECT_TRUE(other->events.isEmpty());
    // The shared busy flag is released once the outer run ends.
    EXPECT_FALSE(kv::core::SendReceiveBusy::isBusy());
}

TEST_F(MailboxRun, TheSharedSendReceiveFlagIsHeldForARunAndRespected)
{
    servers.deliver(QStringLiteral("a"), kv::test::simpleMail(QStringLiteral("a"), "UNH+1'"));
    auto box = mailbox(servers.settings(false));
    bool heldDuringRun = false;
    // Checked at every log line, so any logged moment with the flag held counts.
    box->view.onLine = [&](const QString&) { heldDuringRun = heldDuringRun || kv::core::SendReceiveBusy::isBusy(); };
    box->SendReceive(QStringLiteral("Connectie Status"), false);
    EXPECT_TRUE(heldDuringRun);
    EXPECT_FALSE(kv::core::SendReceiveBusy::isBusy());
    box->events.clear();
    {
        // Another holder: this mailbox starts nothing.
        const kv::core::SendReceiveBusy::Scope other;
        // While another scope holds the flag, the run throws before doing anything.
        EXPECT_THROW(box->SendReceive(QStringLiteral("Connectie Status"), false), EEDIError);
        EXPECT_TRUE(box->events.isEmpty());
        // The scheduler holding the flag for this very run.
        box->setCallerHoldsBusyFlag(true);
        box->SendReceive(QStringLiteral("Auto zenden en ontvangen"), false);
        // Only "receive" appears, because message a left the server in the first run.
        EXPECT_EQ(box->events, QStringList{QStringLiteral("receive")});
    }
    EXPECT_FALSE(kv::core::SendReceiveBusy::isBusy());
}

TEST(ReceivedLedger, KeepsEntriesFor200Days)
{
    QTemporaryDir dir;
    // fileIn gives the ledger's path inside a folder.
    const QString path = kv::messaging::ReceivedLedger::fileIn(dir.path());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QDate today = QDate::currentDate();
        // Each ledger line is an ISO date, a tab and a message id.
        f.write((today.addDays(-200).toString(Qt::ISODate) + QStringLiteral("\tu@h/kept\n")).toUtf8());
        f.write((today.addDays(-201).toString(Qt::ISODate) + QStringLiteral("\tu@h/old\n")).toUtf8());
        // A line without a date must be skipped without breaking the read.
        f.write("garbage line\n");
    }
    kv::messaging::ReceivedLedger ledger(path);
    // An entry 200 days old is kept and one 201 days old is dropped.
    EXPECT_TRUE(ledger.contains(QStringLiteral("u@h/kept")));
    EXPECT_FALSE(ledger.contains(QStringLiteral("u@h/old")));
    ledger.add(QStringLiteral("u@h/new"));
    ledger.remove(QStringLiteral("u@h/kept"));
    // The reread from file shows that add and remove were both saved.
    kv::messaging::ReceivedLedger reread(path);
    EXPECT_TRUE(reread.contains(QStringLiteral("u@h/new")));
    EXPECT_FALSE(reread.contains(QStringLiteral("u@h/kept")));
    // The empty id never counts as contained.
    EXPECT_FALSE(reread.contains(QString()));
}

TEST(MailboxAddresses, CheckMailAddress)
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    // Default settings are enough, since CheckMailAddress is given everything it checks.
    TestMailbox box({}, dir.path());
    const QString invalid = QStringLiteral("Ongeldig %s: %s");
    const QString empty = QStringLiteral("Geen %s");
    // The message of the ESMTPError the check throws is returned, or "ok" when nothing is thrown.
    auto check = [&](const QString& address, int kind) -> QString {
        try {
            box.CheckMailAddress(address, QStringLiteral("adres"), kind, QStringLiteral("Zie bedrijfsgegevens"), invalid,
                                 empty);
            return QStringLiteral("ok");
        } catch (const ESMTPError& e) {
            return e.message();
        }
    };
    EXPECT_EQ(check(QStringLiteral("a@b.nl"), 1), QStringLiteral("ok"));
    // An address list separated by "; " passes as long as every part is an address.
    EXPECT_EQ(check(QStringLiteral("a@b.nl; c@d.nl"), 1), QStringLiteral("ok"));
    // A blank address uses the empty template with the label filled in, and with kind 1 no hint
    // follows.
    EXPECT_EQ(check(QStringLiteral("  "), 1), QStringLiteral("Geen adres"));
    // The invalid template takes the label and then the address: "Ongeldig adres: geen-adres".
    EXPECT_EQ(check(QStringLiteral("geen-adres"), 1), QStringLiteral("Ongeldig adres: geen-adres"));
    // With kind 0 the hint text is added after a line break.
    EXPECT_EQ(check(QString(), 0), QStringLiteral("Geen adres\r\nZie bedrijfsgegevens"));
}

} // namespace
