// Engine failures reach the user in Dutch, with the engine's text below: a lost server connection (a relay
// between the program and the test server is cut), a database in Firebird's read-only mode and a missing table.

#include "globaldmod_fixture.h"

#include "core/dmod/globaldmod.h"
#include "core/schema/schema.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "tests/support/fbtest.h"
#include "tests/support/scripteddialogs.h"

#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace kv;
using kv::core::TJQglobalDmod;
using kv::ui::Button;

namespace {

// Relays loopback connections to the test server; cut() breaks the relayed ones as a failing network does,
// while new connections are still relayed.
class Relay
{
public:
    explicit Relay(int upstreamPort) : m_upstreamPort(upstreamPort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(m_listen, 8) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~Relay()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_acceptor.joinable())
            m_acceptor.join();
        ::close(m_listen);
        cut();
        for (std::thread& t : m_threads)
            t.join();
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    int port() const { return m_port; }
    void cut()
    {
        std::lock_guard lock(m_mutex);
        for (int fd : m_sockets)
            ::shutdown(fd, SHUT_RDWR);
    }

private:
    void acceptLoop()
    {
        while (!m_stop) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0)
                return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(m_upstreamPort));
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_sockets.push_back(client);
            m_sockets.push_back(server);
            m_threads.emplace_back([client, server] { pump(client, server); });
        }
    }
    static void pump(int a, int b)
    {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        char buffer[16384];
        for (;;) {
            if (::poll(fds, 2, -1) < 0)
                break;
            bool done = false;
            for (int i = 0; i < 2 && !done; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                done = n <= 0 || ::send(fds[1 - i].fd, buffer, size_t(n), MSG_NOSIGNAL) != n;
            }
            if (done)
                break;
        }
        ::shutdown(a, SHUT_RDWR);
        ::shutdown(b, SHUT_RDWR);
    }

    int m_upstreamPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_sockets; // closed with the relay, so a cut never meets a reused number
    std::vector<std::thread> m_threads;
};

class LostConnection : public test::ServerDbTest
{
};

TEST_F(LostConnection, ExplainedAndReconnectOffered)
{
    {
        auto setup = connect();
        setup->executeScript(core::schema::createScript());
        db::Params p;
        p.insert(QStringLiteral("V"), QStringLiteral(KV_PROGRAM_VERSION));
        setup->execute(QStringLiteral("INSERT INTO SETTINGS (DBASEVERSION) VALUES (:V)"), p);
        setup->commit();
        setup->close();
    }
    // "127.0.0.1/port:path" of the test server, reached through the relay.
    const QString database = params().database;
    const qsizetype slash = database.indexOf(u'/');
    const qsizetype colon = database.indexOf(u':', slash);
    Relay relay(database.mid(slash + 1, colon - slash - 1).toInt());
    ASSERT_GT(relay.port(), 0);
    db::ConnectParams relayed = params();
    relayed.database = QStringLiteral("127.0.0.1/%1").arg(relay.port()) + database.mid(colon);

    QTemporaryDir dir;
    settings::AppSettings appSettings({dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("etc"))});
    appSettings.setUp();
    test::configureServer(appSettings, relayed);
    appSettings.Reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);
    core::GlobalDmodEnvironment env;
    env.settings = &appSettings;
    env.dbaseFolder = dir.path();
    env.backupFolder = dir.path();

    test::ScriptedDialogs dialogs;
    TJQglobalDmod dmod(env);
    dmod.JQglobalDmodCreate();
    ASSERT_TRUE(dmod.JQDatabase().isOpen()) << dialogs.allTexts().join(u'\n').toStdString();
    ASSERT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();

    // A window's statement on the broken connection: explained, with the offer to reconnect; Yes reconnects.
    relay.cut();
    std::optional<db::DbError> lost;
    try {
        dmod.JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN"));
    } catch (const db::DbError& e) {
        lost = e;
    }
    ASSERT_TRUE(lost.has_value());
    ASSERT_TRUE(lost->isConnectionLost()) << lost->message().toStdString();
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("De verbinding met de database is verbroken"));
    dmod.ReportDatabaseError(*lost, QStringLiteral("Aanvoerbrieven"));
    dialogs.verifyDone();
    const QString text = dialogs.shown().first().text;
    EXPECT_TRUE(text.contains(QStringLiteral("Opnieuw verbinden met de database?"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Melding van de database:\r\n") + lost->message())) << text.toStdString();
    ASSERT_TRUE(dmod.JQDatabase().isOpen());
    EXPECT_TRUE(dmod.tbSettings().isActive());
    EXPECT_EQ(dmod.JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 0);
    EXPECT_EQ(dmod.lastStatus(), QStringLiteral("Verbonden"));

    // The open error of a broken connection: the same offer in place of "Error DB 1"; No leaves it unmarked.
    relay.cut();
    lost.reset();
    try {
        dmod.tbSettings().refresh();
    } catch (const db::DbError& e) {
        lost = e;
    }
    ASSERT_TRUE(lost.has_value());
    dialogs.clear();
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("De verbinding met de database is verbroken"));
    EXPECT_FALSE(dmod.ShowOpenError(*lost, QStringLiteral("Kolvanta EAB")));
    dialogs.verifyDone();
    EXPECT_FALSE(dialogs.anyContains(QStringLiteral("Error DB 1")));
    EXPECT_EQ(dmod.lastStatus(), QStringLiteral("Verbinding verbroken"));
    auto check = connect();
    EXPECT_EQ(check->scalar(QStringLiteral("SELECT DBASEVERSION FROM SETTINGS")).toString().trimmed(),
              QStringLiteral(KV_PROGRAM_VERSION));
}

class EngineTexts : public test::GlobalDmodTest
{
protected:
    void gfix(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("gfix"), QStringList{QStringLiteral("-user"), QStringLiteral("SYSDBA")} + arguments + QStringList{dbPath()});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
};

// Notes how deep the stack is at each question, so that a test sees whether questions nest.
class DepthNotingDialogs : public test::ScriptedDialogs
{
public:
    ui::Button show(const ui::Message& message) override
    {
        const char here = 0;
        depths.push_back(reinterpret_cast<std::uintptr_t>(&here));
        return ScriptedDialogs::show(message);
    }
    std::vector<std::uintptr_t> depths;
};

// The database on this computer shut down (as gfix does): each "Ja" tries again and, failing, asks again from
// the same place, never from within the failed try, however often it is answered; "Nee" leaves a program
// without a database that opens it once it is back. The text speaks of no network.
TEST_F(EngineTexts, LocalDatabaseShutDownIsOfferedAgainWithoutNesting)
{
    gfix({QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0")});
    constexpr int kTries = 6;
    DepthNotingDialogs dialogs;
    for (int i = 0; i < kTries; ++i)
        dialogs.expect(Button::Yes | Button::No, i + 1 < kTries ? Button::Yes : Button::No,
                       QStringLiteral("Opnieuw verbinden met de database?"));
    TJQglobalDmod dmod(environment());
    dmod.JQglobalDmodCreate();
    dialogs.verifyDone();
    ASSERT_EQ(dialogs.depths.size(), size_t(kTries)) << dialogs.allTexts().join(u'\n').toStdString();
    for (int i = 1; i < kTries; ++i)
        EXPECT_EQ(dialogs.depths[size_t(i)], dialogs.depths[0]) << "question " << i + 1 << " nests in the try before it";
    for (const auto& shown : dialogs.shown()) {
        EXPECT_TRUE(shown.text.startsWith(QStringLiteral("De verbinding met de database is verbroken"))) << shown.text.toStdString();
        EXPECT_FALSE(shown.text.contains(QStringLiteral("netwerk"))) << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains(QStringLiteral("shutdown"))) << shown.text.toStdString(); // the engine's text below
    }
    EXPECT_FALSE(dmod.JQDatabase().isOpen());
    EXPECT_TRUE(m_locationWindows.isEmpty());

    gfix({QStringLiteral("-online")});
    dmod.OpenDatabase(true, 1);
    EXPECT_TRUE(dmod.JQDatabase().isOpen());
    EXPECT_EQ(dmod.lastStatus(), QStringLiteral("Verbonden"));
    EXPECT_EQ(dialogs.shown().size(), kTries);
}

// A database in read-only mode is not called damaged: the user reads "alleen-lezen" and what to do.
TEST_F(EngineTexts, ReadOnlyDatabase)
{
    setStoredVersion(QStringLiteral("10.0.5.2")); // an upgrade is due and cannot be written
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-mode"),
                                        QStringLiteral("read_only"), dbPath()});
    ASSERT_TRUE(gfix.waitForFinished(60000));
    ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
    reg().writeInteger(QStringLiteral("UserRightsLevel"), 1);

    test::ScriptedDialogs dialogs;
    {
        TJQglobalDmod dmod(environment());
        dmod.JQglobalDmodCreate();
    }
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_FALSE(errors.isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    for (const QString& e : errors) {
        EXPECT_TRUE(e.startsWith(QStringLiteral("De database is alleen-lezen"))) << e.toStdString();
        EXPECT_TRUE(e.contains(QStringLiteral("read-only database"))) << e.toStdString(); // the engine's text below
        EXPECT_FALSE(e.contains(QStringLiteral("beschadigd,"))) << e.toStdString();
    }
    EXPECT_FALSE(dialogs.anyContains(QStringLiteral("Error DB 1")));
    EXPECT_TRUE(m_mailed.isEmpty());
    EXPECT_EQ(storedVersion(), QStringLiteral("10.0.5.2"));
}

// The engine's classes as the layer reads them from real failures.
TEST_F(EngineTexts, MissingObjectsExplained)
{
    db::Connection c;
    c.open(params());
    const char* statements[] = {"SELECT COUNT(*) FROM GEEN_TABEL", "SELECT GEEN_KOLOM FROM SETTINGS",
                                "EXECUTE PROCEDURE GEEN_PROCEDURE"};
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        try {
            c.execute(QString::fromLatin1(sql));
            ADD_FAILURE() << "no error";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.isMissingObject());
            EXPECT_FALSE(e.isConnectionLost() || e.isReadOnly());
            const QString text = db::explainedMessage(e);
            EXPECT_TRUE(text.startsWith(QStringLiteral("Een tabel, kolom of procedure die het programma nodig heeft, ontbreekt")));
            EXPECT_TRUE(text.endsWith(QStringLiteral("Melding van de database:\r\n") + e.message()));
        }
    }
    // A value the database refuses is explained too, its own text below.
    try {
        c.execute(QStringLiteral("INSERT INTO UBDLANDCODES (UDBCODE) VALUES (NULL)"));
        ADD_FAILURE() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(db::explainedMessage(e).startsWith(QStringLiteral("Een verplicht veld is niet ingevuld")));
        EXPECT_TRUE(db::explainedMessage(e).endsWith(QStringLiteral("Melding van de database:\r\n") + e.message()));
    }
    c.rollback();
    try {
        c.execute(QStringLiteral("INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES ('NL', :L)"),
                  {{QStringLiteral("L"), QString(41, QLatin1Char('x'))}});
        ADD_FAILURE() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(db::explainedMessage(e).startsWith(QStringLiteral("Een ingevoerde tekst is langer dan het veld toestaat")))
            << db::explainedMessage(e).toStdString();
    }
    c.rollback();
    // Others keep the engine's text alone; for what a user did, after a Dutch sentence.
    try {
        c.execute(QStringLiteral("SELECT FROM WHERE"));
        ADD_FAILURE() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_EQ(db::explainedMessage(e), e.message());
        EXPECT_EQ(db::userMessage(e),
                  QStringLiteral("De database heeft de bewerking geweigerd.\r\n\r\nMelding van de database:\r\n") + e.message());
    }
    c.rollback();
    c.close();
}

} // namespace
