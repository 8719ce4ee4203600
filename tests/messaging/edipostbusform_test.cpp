/*
 * Tests the send/receive window and its connection status window by finding their widgets by
 * object name and pressing buttons or keys as a user would. Each test builds a Window that ties a
 * temporary directory, a registry rooted in it, a TestMailbox logic object and the form together.
 * Runs are observed three ways: the logic's events list, the text of the status window's Memo, and
 * the dialogs recorded by ScriptedDialogs. Tests that need live POP and SMTP servers skip when
 * MailServers reports them unavailable. They hold a lock on the maildir while they deliver and
 * clear messages.
 */
#include "messaging/ui/connectprogressform.h"
#include "messaging/ui/edipostbusform.h"
#include "platform/settings/yqregistry.h"

#include "tests/messaging/mailboxfixture.h"
#include "tests/support/poprelay.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using kv::messaging::TEDIpostbusform;
using kv::messaging::TFormConnectProgress;
using kv::test::MailServers;
using kv::test::ScriptedDialogs;
using kv::test::TestMailbox;

namespace {

// Finds a child by object name. A missing child is recorded as a non-fatal failure naming it, and
// null is still returned, so callers that dereference the result depend on that expectation having
// passed.
template <typename T>
T* child(QObject* parent, const char* name)
{
    T* w = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Members are built in declaration order. dir must come first because registry and logic take
// their paths from it, and form comes last because it is given both.
struct Window
{
    QTemporaryDir dir;
    // The registry's two roots both lie inside the temporary directory, so settings a test writes
    // are gone once dir is destroyed.
    kv::settings::TYqRegistry registry{
        kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))}};
    TestMailbox logic;
    TEDIpostbusform form{logic, &registry};

    // Settings and the temporary directory's path go to the logic object; form and registry keep
    // their in-class initialisers.
    explicit Window(const kv::messaging::MailboxSettings& s) : logic(s, dir.path()) {}
};

TEST(EDIpostbusform, ControlsByName)
{
    // Default MailboxSettings: no server is configured.
    Window w{{}};
    // findChild<QObject*> matches any object type, so these entries check only that an object of
    // that name exists.
    for (const char* name : {"PageControl1", "OutboxTabsheet", "InfoTabSheet", "EDITextTabSheet", "OutboxcxGrid",
                             "DBNavigator1", "ClearButton", "HelpBtn", "OpenDialog1"})
        EXPECT_NE(w.form.findChild<QObject*>(QLatin1String(name)), nullptr) << name;
    // No help file on this platform: no "?" to press.
    EXPECT_TRUE(w.form.findChild<QWidget*>(QStringLiteral("HelpBtn"))->isHidden());
    EXPECT_NE(child<QPlainTextEdit>(&w.form, "MemoInfo"), nullptr);
    // The EDI text memo must not wrap, so each segment line shows on a line of its own.
    auto* edi = child<QPlainTextEdit>(&w.form, "EDImsgMemo");
    EXPECT_EQ(edi->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Expected captions include the '&' mnemonic markers and are compared as UTF-8.
    struct Button
    {
        const char* name;
        const char* text;
    } buttons[] = {{"ButtonSendReceive", "&Zenden/Ontvangen"}, {"AflOptBtn", "&Instellingen..."},
                   {"Close_or_CancelButton", "&Sluiten"},      {"TestButton", "TestMsg"},
                   {"ConnectProgressBtn", "&Connectie Status"}, {"FromfileBtn", "Vanuit &Bestand"}};
    for (const Button& b : buttons)
        EXPECT_EQ(child<QPushButton>(&w.form, b.name)->text(), QString::fromUtf8(b.text));
    EXPECT_EQ(w.form.windowTitle(), QStringLiteral("Verzenden & Ontvangen EAB, EDA en E-mail berichten"));
    // Without the delivery settings window there is nothing to open.
    EXPECT_FALSE(child<QPushButton>(&w.form, "AflOptBtn")->isEnabled());
    // The click below only reaches the hook if the button is enabled, so setting the hook must
    // also enable the button.
    bool opened = false;
    w.form.setDeliverySettingsHook([&] { opened = true; });
    QTest::mouseClick(child<QPushButton>(&w.form, "AflOptBtn"), Qt::LeftButton);
    EXPECT_TRUE(opened);

    // The status window belongs to the form and is checked here without being shown.
    TFormConnectProgress* progress = w.form.ProgressForm();
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Connectie Status"));
    EXPECT_EQ(child<QPushButton>(progress, "StopBtn")->text(), QStringLiteral("S&top"));
    EXPECT_EQ(child<QPushButton>(progress, "CloseBtn")->text(), QStringLiteral("&Sluiten"));
    EXPECT_EQ(child<QPushButton>(progress, "RestartSendReceiveBtn")->text(), QStringLiteral("&Hervat Zenden/Ontvangen"));
    EXPECT_EQ(child<QComboBox>(progress, "RasRetryIntervalComboBox")->count(), 6);
    EXPECT_EQ(child<QSpinBox>(progress, "MaxNrOfTrysSpinEdit")->maximum(), 40);
}

TEST(EDIpostbusform, TheStatusWindowKeepsItsTwoRetryInputs)
{
    Window w{{}};
    TFormConnectProgress* progress = w.form.ProgressForm();
    progress->show();
    // A fresh registry gives interval index 2 by default.
    EXPECT_EQ(child<QComboBox>(progress, "RasRetryIntervalComboBox")->currentIndex(), 2);
    child<QSpinBox>(progress, "MaxNrOfTrysSpinEdit")->setValue(7);
    child<QComboBox>(progress, "RasRetryIntervalComboBox")->setCurrentIndex(4);
    // Closing with CloseBtn hides the window and stores both inputs. The reads below default to 0,
    // so a key that was never written fails the comparison.
    QTest::mouseClick(child<QPushButton>(progress, "CloseBtn"), Qt::LeftButton);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(w.registry.readInteger(QStringLiteral("MaxNrOfRasTrys"), 0), 7);
    EXPECT_EQ(w.registry.readInteger(QStringLiteral("RasRetryIntervalIndex"), 0), 4);
}

// A stray Enter in the status window during a run stops nothing: Stop is no default button.
TEST(EDIpostbusform, EnterInTheStatusWindowDoesNotStopARun)
{
    Window w{{}};
    TFormConnectProgress* progress = w.form.ProgressForm();
    // Disables the controls the way they are during a run, so Stop is the active choice.
    progress->SetControlsEnabled(false);
    progress->show();
    // Makes the status window active so the key events below are handled as keyboard input to it.
    QApplication::setActiveWindow(progress);
    EXPECT_FALSE(child<QPushButton>(progress, "StopBtn")->isDefault());
    // Return and Enter go both to the window itself and to its focused child. focusWidget can be
    // null, and that target is skipped.
    for (QWidget* target : {static_cast<QWidget*>(progress), progress->focusWidget()}) {
        if (!target)
            continue;
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
    }
    // Neither key may set the logic's stop flag, and the window stays open.
    EXPECT_FALSE(w.logic.StopRequested);
    EXPECT_TRUE(progress->isVisible());
    // Stop itself, pressed, still stops.
    QTest::mouseClick(child<QPushButton>(progress, "StopBtn"), Qt::LeftButton);
    EXPECT_TRUE(w.logic.StopRequested);
    // Controls are enabled again before close so the window leaves the state set at the start.
    progress->SetControlsEnabled(true);
    progress->close();
}

TEST(EDIpostbusform, TheTestButtonShowsTheEdiTextWhenSwitchedOn)
{
    kv::messaging::MailboxSettings s;
    s.ediTest = true;
    Window w{s};
    // One empty outgoing mail in the outbox, so the test button has a message to write as EDI
    // text.
    w.logic.outbox << kv::mail::OutgoingMail{};
    w.form.show();
    auto* test = child<QPushButton>(&w.form, "TestButton");
    EXPECT_TRUE(test->isVisible());
    QTest::mouseClick(test, Qt::LeftButton);
    // The EDI text of that message lands in the memo.
    EXPECT_EQ(child<QPlainTextEdit>(&w.form, "EDImsgMemo")->toPlainText(), QStringLiteral("UNH+1+FLOWAV'"));

    kv::messaging::MailboxSettings off;
    // Switching ediTest off only takes effect when the window is shown again, hence the hide and
    // show.
    w.logic.setSettings(off);
    w.form.hide();
    w.form.show();
    EXPECT_FALSE(test->isVisible());
    // The tab at index 2 is hidden together with the test button.
    EXPECT_FALSE(child<QTabWidget>(&w.form, "PageControl1")->isTabVisible(2));
}

// Shown with "send/receive on show": the run starts after the window is up, fetches from dovecot and
// sends to the SMTP server over TLS, and every step is in "Connectie Status".
TEST(EDIpostbusform, RunsOnShowOverTls)
{
    MailServers servers;
    if (!servers.available())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    // The lock keeps other tests from touching the same maildir while this one runs.
    MailServers::Lock lock(servers.maildir);
    servers.clear();
    // The subject of the delivered message is what the booking event names below.
    servers.deliver(QStringLiteral("a"), kv::test::simpleMail(QStringLiteral("APERAK;OVK"), "UNH+1+APERAK'"));
    ScriptedDialogs dialogs;
    kv::messaging::MailboxSettings s = servers.settings(true);
    s.sendReceiveOnShow = true;
    Window w{s};
    kv::mail::OutgoingMail mail;
    mail.from = QStringLiteral("kweker@example.nl");
    mail.to = {QStringLiteral("eab@veiling.example")};
    mail.subject = QStringLiteral("FLOWAV;OVK");
    mail.body = "UNB+UNOA:3'\r\n";
    w.logic.outbox << mail;
    // A one-row model stands in for the outbox grid's data source.
    QStandardItemModel outbox(1, 1);
    w.form.setOutboxModel(&outbox);

    // Only when KV_SCREENSHOT_DIR is set is the status window saved as an image once "250 Message
    // accepted" appears in the log.
    const QString screenshots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    auto* progressMemo = child<QPlainTextEdit>(w.form.ProgressForm(), "Memo");
    if (!screenshots.isEmpty()) {
        // For the record: the status window as the run ends.
        QObject::connect(progressMemo, &QPlainTextEdit::textChanged, progressMemo, [&] {
            if (progressMemo->toPlainText().contains(QStringLiteral("250 Message accepted")))
                w.form.ProgressForm()->grab().save(screenshots + QStringLiteral("/connectie-status.png"));
        });
    }
    w.form.show();
    // Straight after show nothing has run yet. The run starts only after the window is painted.
    EXPECT_TRUE(w.logic.events.isEmpty()); // not before the window is painted
    // QTRY keeps processing events for up to 20 s until receive, the booking of the fetched
    // message and send have all been recorded.
    QTRY_COMPARE_WITH_TIMEOUT(w.logic.events.size(), 3, 20000);
    EXPECT_EQ(w.logic.events, (QStringList{QStringLiteral("receive"), QStringLiteral("book:APERAK;OVK"),
                                           QStringLiteral("send")}));
    QTRY_VERIFY_WITH_TIMEOUT(!w.logic.isRunning(), 20000);
    // The memo log must hold every protocol step but neither server password.
    const QString log = progressMemo->toPlainText();
    for (const char* step : {"Zenden/Ontvangen met via Internet", "Start ophalen EDI berichten...", "RETR 1",
                             "Verzenden EDI berichten...", "STARTTLS", "250 Message accepted"})
        EXPECT_TRUE(log.contains(QLatin1String(step))) << step;
    EXPECT_FALSE(log.contains(servers.popPassword));
    EXPECT_FALSE(log.contains(servers.smtpPassword));
    // After a run started on show, the status window closes by itself while the main window stays.
    EXPECT_FALSE(w.form.ProgressForm()->isVisible()); // closed at the end of a run on show
    EXPECT_TRUE(w.form.isVisible());
    EXPECT_TRUE(child<QPushButton>(&w.form, "ButtonSendReceive")->isEnabled());
    // The server keeps no message after the fetch, and exactly one mail was sent.
    EXPECT_EQ(servers.messagesLeft(), 0);
    EXPECT_EQ(servers.sentMails().size(), 1);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    servers.clear();
}

TEST(EDIpostbusform, ClosingDuringARunStopsItFirst)
{
    MailServers servers;
    if (!servers.available())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    MailServers::Lock lock(servers.maildir);
    servers.clear();
    servers.deliver(QStringLiteral("a"), kv::test::simpleMail(QStringLiteral("a"), "UNH+1'"));
    servers.deliver(QStringLiteral("b"), kv::test::simpleMail(QStringLiteral("b"), "UNH+1'"));
    ScriptedDialogs dialogs;
    Window w{servers.settings(false)};
    w.form.show();
    // Starts as true, so if close were never attempted the check below would fail.
    bool closed = true;
    auto* memo = child<QPlainTextEdit>(w.form.ProgressForm(), "Memo");
    // Once the log ends with the first DELE, the first message is being removed. Closing is
    // attempted at that point, in the middle of the run.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [&] {
        if (memo->toPlainText().endsWith(QStringLiteral("\nDELE 1")))
            closed = w.form.close();
    });
    // The checks follow the click directly, so the run has ended by the time mouseClick returns.
    QTest::mouseClick(child<QPushButton>(&w.form, "ButtonSendReceive"), Qt::LeftButton);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(w.form.isVisible());
    // Only the first message was booked, and one message is left on the server. The refused close
    // stopped the run and reported the abort as one error dialog.
    EXPECT_EQ(w.logic.events, (QStringList{QStringLiteral("receive"), QStringLiteral("book:a")}));
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).first().endsWith(QStringLiteral("\"Zenden/Ontvangen afgebroken\"")));
    EXPECT_EQ(servers.messagesLeft(), 1);
    // With no run going on, close succeeds.
    EXPECT_TRUE(w.form.close());
    servers.clear();
}

TEST(EDIpostbusform, AFailedRunIsShownAndLeavesTheWindowUsable)
{
    ScriptedDialogs dialogs;
    Window w{{}};
    w.form.show();
    QTest::mouseClick(child<QPushButton>(&w.form, "ButtonSendReceive"), Qt::LeftButton);
    // With no SMTP server set, the run fails at once. The same text is shown in an error dialog
    // and in the status bar, and both windows stay usable.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error), QStringList{QStringLiteral("Error SMTP 1\r\nSMTP server niet ingevuld")});
    EXPECT_TRUE(child<QPushButton>(&w.form, "ButtonSendReceive")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(w.form.ProgressForm(), "CloseBtn")->isEnabled());
    EXPECT_EQ(child<QStatusBar>(&w.form, "StatusBar")->currentMessage(),
              QStringLiteral("Error SMTP 1\r\nSMTP server niet ingevuld"));
}

// A loopback port that nothing listens on.
int closedPort()
{
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads it back.
    // Closing the socket then leaves nobody listening on it. If socket, bind or getsockname fails,
    // 0 is returned.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

TEST(EDIpostbusform, StopIsEnabledOnlyWhileARunGoesOn)
{
    MailServers servers;
    if (!servers.available())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    MailServers::Lock lock(servers.maildir);
    // Relay in front of the POP server, set up as its trailing comment says.
    kv::test::PopRelay cutter(servers.popPort, {false, -1, -1, 0, 1, 0, 0}); // every session goes at RETR
    // A port of 0 would mean the relay is not listening, and the Dropped case would test nothing.
    ASSERT_GT(cutter.port(), 0);
    // Ends: all fetched; the settings refused; Stop pressed; every session dropped by the server; no server.
    enum End { Success, Error, Stop, Dropped, Refused };
    // Each pass starts with two fresh messages on the server and a fresh Window.
    for (const End end : {Success, Error, Stop, Dropped, Refused}) {
        SCOPED_TRACE(int(end));
        servers.clear();
        servers.deliver(QStringLiteral("a"), kv::test::simpleMail(QStringLiteral("a"), "UNH+1'"));
        servers.deliver(QStringLiteral("b"), kv::test::simpleMail(QStringLiteral("b"), "UNH+1'"));
        ScriptedDialogs dialogs;
        // Error uses empty settings. Dropped routes POP through the relay, and Refused points it
        // at a port that nothing listens on.
        kv::messaging::MailboxSettings s = end == Error ? kv::messaging::MailboxSettings{} : servers.settings(false);
        if (end == Dropped)
            s.popPort = cutter.port();
        if (end == Refused)
            s.popPort = closedPort();
        Window w{s};
        w.form.show();
        TFormConnectProgress* progress = w.form.ProgressForm();
        auto* stop = child<QPushButton>(progress, "StopBtn");
        // Shown without a run: nothing to stop.
        QTest::mouseClick(child<QPushButton>(&w.form, "ConnectProgressBtn"), Qt::LeftButton);
        EXPECT_TRUE(progress->isVisible());
        EXPECT_FALSE(stop->isEnabled());

        bool enabledDuringRun = false;
        auto* memo = child<QPlainTextEdit>(progress, "Memo");
        // Memo changes are checked only while the logic is running. They record whether Stop was
        // ever enabled then. In the Stop case they press Stop at the first DELE, mid-run.
        QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [&] {
            if (!w.logic.isRunning())
                return;
            enabledDuringRun = enabledDuringRun || stop->isEnabled();
            if (end == Stop && memo->toPlainText().endsWith(QStringLiteral("\nDELE 1")))
                QTest::mouseClick(stop, Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(&w.form, "ButtonSendReceive"), Qt::LeftButton);
        EXPECT_FALSE(w.logic.isRunning());
        EXPECT_TRUE(enabledDuringRun);
        EXPECT_FALSE(stop->isEnabled());
        EXPECT_TRUE(child<QPushButton>(progress, "CloseBtn")->isEnabled());
        // Success and Dropped end without an error dialog. Error, Stop and Refused each show
        // exactly one.
        EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), end == Success || end == Dropped ? 0 : 1);
        // Stop came after the first message's DELE, so the second is still on the server.
        if (end == Stop)
            EXPECT_EQ(servers.messagesLeft(), 1);
    }
    // The relay cut at least one session, so the Dropped case really met a dropped connection.
    EXPECT_GT(cutter.cuts(), 0);
    servers.clear();
}

} // namespace
