/*
 * Drives the global data module's attachment monitor, its connection status and its mapping of
 * client addresses to computer names, through the network-users window. JQglobalDmodCreate opens
 * the database and starts the usage timer. The first tick already runs during that create. Each
 * later NetworkDbaseUsageTimerTimer or RefreshUsers call compares the current attachments with the
 * last ones. It appends timed "in" or "uit" lines to the window's MemoStatus memo and shows the
 * window when the count rises above one or falls. The server test configures settings for a server
 * database and loads the schema before OpenDatabase.
 */
#include "globaldmod_fixture.h"

#include "core/dmod/globaldmod.h"
#include "core/schema/schema.h"
#include "core/ui/networkusers.h"
#include "platform/db/connection.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/fbtest.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableView>

using namespace kv;
using kv::core::TJQglobalDmod;

namespace {

class GlobalDmodMonitor : public test::GlobalDmodTest
{
protected:
    // Splits the memo named MemoStatus into its non-empty lines; a window without that memo yields
    // an empty list, so the size checks fail instead of crashing.
    static QStringList memoLines(const core::TNetworkUsageFrm& window)
    {
        auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("MemoStatus"));
        return memo ? memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList{};
    }
};

// Attachments seen at the first tick, one coming and one going later: "in" and "uit" lines, the
// window shown when the count rises above one or falls.
TEST_F(GlobalDmodMonitor, TickLinesFollowAttachments)
{
    // Opened before the module exists, so the first tick sees two attachments and must list this
    // one with its own attach time rather than the tick's time.
    auto early = std::make_unique<db::Connection>();
    early->open(params());

    // Catches every dialog the module raises; the test ends by checking that none was shown.
    test::ScriptedDialogs dialogs;
    TJQglobalDmod dmod(environment());
    // Built before JQglobalDmodCreate, so the lines of the first tick, which runs during the
    // create, land in its memo.
    core::TNetworkUsageFrm window(dmod);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Database gebruikers"));
    dmod.JQglobalDmodCreate();
    ASSERT_TRUE(dmod.JQDatabase().isOpen());
    EXPECT_TRUE(dmod.NetworkDbaseUsageTimer().isActive());
    // The timer fires every 10000 ms; the test calls its handler directly instead of waiting.
    EXPECT_EQ(dmod.NetworkDbaseUsageTimer().interval(), 10000);

    // Each line is the time as two-digit hours and minutes, two spaces, the direction, two spaces
    // and the computer name; a connection without a remote address shows as locaal.
    const QRegularExpression inLine(QStringLiteral("^\\d\\d:\\d\\d  in  locaal$"));
    const QRegularExpression outLine(QStringLiteral("^\\d\\d:\\d\\d  uit  locaal$"));
    QStringList lines = memoLines(window);
    // The early attachment and the module's own are both new at the first tick, giving two "in"
    // lines; on failure all lines are printed joined by bars.
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    EXPECT_TRUE(inLine.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(inLine.match(lines[1]).hasMatch()) << lines[1].toStdString();
    // Two attachments at the first tick is a count above one, so the window was shown.
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(dmod.monAttachments().size(), 2);
    // The attachment made before the program started is listed with its own attach time.
    EXPECT_EQ(lines[0].left(5), dmod.monAttachments().first().timestamp.toString(QStringLiteral("hh:mm")));
    auto* grid = window.findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Computer naam"));

    // Hidden so the next checks can tell whether a tick shows it again.
    window.hide();
    dmod.NetworkDbaseUsageTimerTimer(); // nothing changed
    // An unchanged set of attachments adds no line and leaves the window hidden.
    EXPECT_EQ(memoLines(window).size(), 2);
    EXPECT_FALSE(window.isVisible());

    // Closing the early connection removes one attachment: the next tick adds one "uit" line and
    // the count drops from two to one.
    early.reset();
    dmod.NetworkDbaseUsageTimerTimer();
    lines = memoLines(window);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(outLine.match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_TRUE(window.isVisible()); // the count fell
    EXPECT_EQ(grid->model()->rowCount(), 1);

    window.hide();
    // A connection made after the module started; RefreshUsers makes the same comparison as a tick
    // without waiting for the timer.
    db::Connection late;
    late.open(params());
    dmod.RefreshUsers();
    lines = memoLines(window);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(inLine.match(lines[3]).hasMatch());
    EXPECT_TRUE(window.isVisible()); // the count rose above one
    // False while the late connection is attached besides the module's own.
    EXPECT_FALSE(dmod.NoOtherUsers());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(GlobalDmodMonitor, WindowShowsConnectionStatus)
{
    QStringList emitted; // outlives the module, which reports at its end too
    test::ScriptedDialogs dialogs;
    TJQglobalDmod dmod(environment());
    core::TNetworkUsageFrm window(dmod);
    auto* server = window.findChild<QLabel*>(QStringLiteral("DBaseServerLabel"));
    auto* status = window.findChild<QLabel*>(QStringLiteral("DBaseStatusLabel"));
    ASSERT_TRUE(server && status);
    EXPECT_EQ(server->text(), QStringLiteral("Verbinding:   "));

    // Records each status signal as server|status followed by '!' when the error flag is set and
    // '.' otherwise, so "locaal|Verbonden." means connected without error.
    QObject::connect(&dmod, &TJQglobalDmod::dbStatusChanged, &dmod,
                     [&emitted](const QString& s, const QString& t, bool e) { emitted << s + u'|' + t + (e ? u'!' : u'.'); });
    window.show();
    EXPECT_EQ(status->text(), QStringLiteral("Geen verbinding "));
    dmod.JQglobalDmodCreate();
    EXPECT_EQ(server->text(), QStringLiteral(" locaal: "));
    EXPECT_EQ(status->text(), QStringLiteral("Verbonden "));
    // Connected shows in blue, disconnected in red.
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(emitted.contains(QStringLiteral("locaal|Verbonden.")));
    // With the database closed, the status goes back to the disconnected text, and the tick below
    // must change nothing.
    dmod.CloseDatabase(false);
    EXPECT_EQ(status->text(), QStringLiteral("Geen verbinding "));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::red));
    dmod.NetworkDbaseUsageTimerTimer(); // closed: nothing happens
}

TEST_F(GlobalDmodMonitor, ComputerNamesOfAddresses)
{
    int lookups = 0;
    core::GlobalDmodEnvironment env = environment();
    // Replaces the environment's host lookup: one address resolves to a name, any other returns
    // the text Invalid RemoteName.
    env.hostNameOfAddress = [&lookups](const QString& address) {
        ++lookups;
        return address == QStringLiteral("10.1.2.3") ? QStringLiteral("kas-pc") : QStringLiteral("Invalid RemoteName");
    };
    TJQglobalDmod dmod(env);
    // Addresses arrive as host/port; both loopback forms name the server itself, and an empty
    // address is a local connection.
    EXPECT_EQ(dmod.ComputerNameOfAddress(QStringLiteral("127.0.0.1/40222")), QStringLiteral("Server"));
    EXPECT_EQ(dmod.ComputerNameOfAddress(QStringLiteral("::1/40222")), QStringLiteral("Server"));
    EXPECT_EQ(dmod.ComputerNameOfAddress(QString()), QStringLiteral("locaal"));
    EXPECT_EQ(dmod.ComputerNameOfAddress(QStringLiteral("10.1.2.3/5000")), QStringLiteral("kas-pc"));
    EXPECT_EQ(dmod.ComputerNameOfAddress(QStringLiteral("10.1.2.3/5001")), QStringLiteral("kas-pc"));
    // Lookups are cached per host, so a second port of the same host reuses the first result.
    EXPECT_EQ(lookups, 1); // the second port hits the cache
    // With a second argument the name comes from that argument, here its part before the first
    // dot.
    EXPECT_EQ(dmod.ComputerNameOfAddress(QStringLiteral("10.9.9.9/1"), QStringLiteral("teelt.example.nl")),
              QStringLiteral("teelt"));
}

// On a server database: idle attachments count, the loopback workstation shows as "Server".
class GlobalDmodServer : public test::ServerDbTest
{
};

TEST_F(GlobalDmodServer, IdleSecondAttachmentIsSeenOnServer)
{
    // A temporary settings root keeps this test's server configuration apart from any other.
    QTemporaryDir dir;
    settings::SettingsRoots roots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("etc"))};
    settings::AppSettings appSettings(roots);
    appSettings.setUp();
    // The stored password must differ from the plain one, so it is not kept as given.
    test::configureServer(appSettings, params());
    const QString full = params().database;
    // The database string is server:path; the part before the colon is what serverText must show.
    const qsizetype colon = full.indexOf(u':');
    EXPECT_NE(appSettings.Reg().readString(QStringLiteral("ServerPassWord"), {}), params().password);

    core::GlobalDmodEnvironment env;
    env.settings = &appSettings;
    env.dbaseFolder = dir.path();
    test::ScriptedDialogs dialogs;
    TJQglobalDmod dmod(env);
    EXPECT_FALSE(dmod.IsEmbeddedConnection());
    EXPECT_EQ(dmod.configuredParams().database, full);
    {
        auto setup = connect();
        // The program's schema: the open refuses a database without it.
        setup->executeScript(core::schema::createScript());
        setup->close();
    }
    // A single pass with error display off; on success no dialog appears.
    dmod.OpenDatabase(false, 1);
    ASSERT_TRUE(dmod.JQDatabase().isOpen());
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_TRUE(dmod.NoOtherUsers());

    auto other = connect(); // idle: no statement running
    // Even idle, this second attachment makes NoOtherUsers false.
    EXPECT_FALSE(dmod.NoOtherUsers());
    dmod.RefreshMonAttachments();
    ASSERT_EQ(dmod.monAttachments().size(), 2);
    // Both attachments reach the server over loopback, so each row's name is Server.
    for (const core::AttachmentRow& r : dmod.monAttachments())
        EXPECT_EQ(r.remoteName, QStringLiteral("Server")) << r.remoteAddress.toStdString();
    other.reset();
    EXPECT_TRUE(dmod.NoOtherUsers());
    EXPECT_EQ(dmod.serverText(), full.left(colon));
}

} // namespace
