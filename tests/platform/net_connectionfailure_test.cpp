#include "platform/mail/mailtransport.h"
#include "platform/net/filedownload.h"
#include "platform/soap/soapclient.h"
#include "tests/support/fakemailserver.h"
#include "tests/support/loopbackserver.h"

#include "platform/net/transferfailure.h"

#include <QTemporaryDir>
#include <QUrl>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>

using kv::mail::MailError;

namespace {

// Closes each connection as soon as it comes.
class HangingUp : public kv::test::LoopbackServer
{
public:
    HangingUp() { start(); }
    ~HangingUp() override { stop(); }

private:
    void serve(int, int) override {}
};

// Greets each connection with one line of its own and waits until the client goes.
class Greeting : public kv::test::LoopbackServer
{
public:
    explicit Greeting(QByteArray line) : m_line(std::move(line)) { start(); }
    ~Greeting() override { stop(); }

private:
    void serve(int fd, int) override
    {
        if (::write(fd, m_line.constData(), size_t(m_line.size())) != m_line.size())
            return;
        char buffer[256];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    }
    QByteArray m_line;
};

// Its connections wait in the queue and are never answered.
class Silent : public kv::test::LoopbackServer
{
    void serve(int, int) override {}
};

// A port on loopback that is taken and refuses every connection: bound, not listening.
class Refusing
{
public:
    Refusing()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~Refusing() { ::close(m_fd); }
    Refusing(const Refusing&) = delete;
    Refusing& operator=(const Refusing&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

struct MailTarget
{
    MailError::Kind kind; // as the mailbox run tells them apart
    QString host;
    int port = 0;
    bool tls = false;   // POP3: TLS from the first byte; SMTP: STARTTLS required
    bool smtp = false;
};

struct Case
{
    CURLcode code;  // what the peer brings about
    QString reason; // the Dutch reason every client gives
    std::optional<MailTarget> mail;
    QString soapUrl;     // empty: not over SOAP
    QString downloadUrl; // empty: not a download
    QString caFile;
    int timeoutSeconds = 10;
};

// The mail client's reason, and its kind.
std::pair<QString, MailError::Kind> mailReason(const MailTarget& target, const Case& c)
{
    kv::mail::ServerSettings s;
    s.host = target.host;
    s.port = target.port;
    s.tls = target.tls;
    s.login = false;
    s.caFile = c.caFile;
    s.connectTimeoutSeconds = c.timeoutSeconds;
    s.idleTimeoutSeconds = c.timeoutSeconds;
    try {
        if (target.smtp)
            kv::mail::SmtpClient(s).probe();
        else
            kv::mail::Pop3Client(s).connect();
    } catch (const MailError& e) {
        // The log's line says it in Dutch as the box does: the library's words say nothing more.
        EXPECT_EQ(e.explained().toStdString(), e.summary().toStdString()) << e.message().toStdString();
        EXPECT_FALSE(e.explained().contains(e.message())) << e.explained().toStdString();
        return {e.reason(), e.kind()};
    }
    return {QStringLiteral("(connected)"), MailError::Kind::Aborted};
}

QString soapText(const Case& c)
{
    kv::soap::SoapCall call;
    call.url = c.soapUrl;
    call.action = QStringLiteral("urn:kv-test");
    call.envelope = "<x/>";
    call.caFile = c.caFile;
    call.connectTimeoutSeconds = c.timeoutSeconds;
    call.timeoutSeconds = c.timeoutSeconds;
    try {
        kv::soap::post(call);
    } catch (const kv::soap::SoapError& e) {
        return e.message();
    }
    return QStringLiteral("(answered)");
}

// The download's text, with the server's name it adds taken out.
QString downloadText(const Case& c)
{
    QTemporaryDir dir;
    kv::net::DownloadRequest request;
    request.url = c.downloadUrl;
    request.caFile = c.caFile;
    request.stallSeconds = c.timeoutSeconds;
    try {
        kv::net::downloadFile(request, dir.filePath(QStringLiteral("x")));
    } catch (const kv::net::DownloadError& e) {
        QString text = e.message();
        const QString named = QLatin1Char(' ') + QUrl(c.downloadUrl).host();
        EXPECT_TRUE(text.contains(named)) << text.toStdString();
        return text.remove(named);
    }
    return QStringLiteral("(fetched)");
}

// A failed connection reads the same in Dutch in every client: mail (where the reason stands alone, also in the
// log, without the library's words), SOAP and downloads (as a sentence; a download names its server). Each code is
// brought about by a peer on loopback where one can; the rest are read from the table the clients share.
TEST(ConnectionFailure, EveryClientGivesTheSameReason)
{
    using Kind = MailError::Kind;
    const QString local = QStringLiteral("127.0.0.1");
    Refusing refusing;
    Silent silent;
    HangingUp hangingUp;
    // Greets like SMTP (and FTP) and refuses STARTTLS and AUTH TLS.
    kv::test::FakeMailServer::Script smtp;
    smtp.protocol = kv::test::FakeMailServer::Protocol::Smtp;
    kv::test::FakeMailServer plain(smtp);
    const auto at = [&](const char* scheme, int port, const char* path = "/") {
        return QStringLiteral("%1://%2:%3%4").arg(QLatin1String(scheme), local).arg(port).arg(QLatin1String(path));
    };
    const QString unknown = QStringLiteral("kv-test.invalid");
    const QString cut = QStringLiteral("De verbinding met de server is verbroken");
    const QString untrusted = QStringLiteral("Het certificaat van de server wordt niet vertrouwd");
    const QString badAddress = QStringLiteral("Het adres van de server is ongeldig");

    QList<Case> cases = {
        {CURLE_COULDNT_RESOLVE_HOST, QStringLiteral("De naam van de server is onbekend"), MailTarget{Kind::Connect, unknown, 110},
         QStringLiteral("http://%1/").arg(unknown), QStringLiteral("https://%1/x.zip").arg(unknown), {}},
        {CURLE_COULDNT_CONNECT, QStringLiteral("De server is niet bereikbaar"), MailTarget{Kind::Connect, local, refusing.port()},
         at("http", refusing.port()), at("https", refusing.port(), "/x.zip"), {}},
        {CURLE_OPERATION_TIMEDOUT, QStringLiteral("De server antwoordt niet op tijd"), MailTarget{Kind::Connect, local, silent.port()},
         at("http", silent.port()), at("https", silent.port(), "/x.zip"), {}, 1},
        {CURLE_SSL_CONNECT_ERROR, QStringLiteral("De beveiligde verbinding (TLS) met de server kan niet worden gemaakt"),
         MailTarget{Kind::Connect, local, hangingUp.port(), true}, at("https", hangingUp.port()),
         at("https", hangingUp.port(), "/x.zip"), {}},
        // Over HTTP the same cut is GOT_NOTHING.
        {CURLE_RECV_ERROR, cut, MailTarget{Kind::Transfer, local, hangingUp.port()}, at("http", hangingUp.port()),
         at("ftp", hangingUp.port(), "/x.zip"), {}},
        // HTTPS has no STARTTLS.
        {CURLE_USE_SSL_FAILED, QStringLiteral("De server biedt geen beveiligde verbinding aan"),
         MailTarget{Kind::Connect, local, plain.port(), true, true}, {}, at("ftps", plain.port(), "/x.zip"), {}},
        {CURLE_SEND_ERROR, cut, {}, {}, {}, {}},
        {CURLE_GOT_NOTHING, cut, {}, {}, {}, {}},
        {CURLE_PARTIAL_FILE, cut, {}, {}, {}, {}},
        {CURLE_SSL_ISSUER_ERROR, untrusted, {}, {}, {}, {}},
        {CURLE_SSL_CERTPROBLEM, untrusted, {}, {}, {}, {}},
        {CURLE_SSL_CACERT_BADFILE, untrusted, {}, {}, {}, {}},
        {CURLE_URL_MALFORMAT, badAddress, {}, {}, {}, {}},
        {CURLE_UNSUPPORTED_PROTOCOL, badAddress, {}, {}, {}, {}},
        {CURLE_COULDNT_RESOLVE_PROXY, QStringLiteral("De naam van de proxyserver is onbekend"), {}, {}, {}, {}},
        {CURLE_PROXY, QStringLiteral("De verbinding via de proxyserver kan niet worden gemaakt"), {}, {}, {}, {}},
    };
    // The SOAP fake of the test servers, with a CA that signed nothing of it.
    const QUrl soap(qEnvironmentVariable("KV_TEST_SOAP_HOST"));
    const bool servers = soap.port() > 0;
    cases.append({CURLE_PEER_FAILED_VERIFICATION, untrusted,
                  servers ? std::optional(MailTarget{Kind::Connect, soap.host(), soap.port(), true}) : std::nullopt,
                  servers ? at("https", soap.port(), "/ws/brieven11/fhbriefnrs.asmx") : QString(),
                  servers ? at("https", soap.port(), "/x.zip") : QString(), qEnvironmentVariable("KV_TEST_SOAP_FOREIGN_CA")});

    for (const Case& c : cases) {
        SCOPED_TRACE(curl_easy_strerror(c.code));
        EXPECT_EQ(kv::net::connectionFailureText(c.code).toStdString(), c.reason.toStdString());
        const QString sentence = c.reason + QLatin1Char('.');
        if (c.mail) {
            const auto [reason, kind] = mailReason(*c.mail, c);
            EXPECT_EQ(reason.toStdString(), c.reason.toStdString());
            EXPECT_EQ(kind, c.mail->kind);
        }
        if (!c.soapUrl.isEmpty())
            EXPECT_EQ(soapText(c).toStdString(), sentence.toStdString());
        if (!c.downloadUrl.isEmpty())
            EXPECT_EQ(downloadText(c).toStdString(), sentence.toStdString());
    }
    // A code that says nothing about the connection is the caller's to explain.
    for (const CURLcode own : {CURLE_OK, CURLE_LOGIN_DENIED, CURLE_HTTP_RETURNED_ERROR, CURLE_REMOTE_FILE_NOT_FOUND,
                               CURLE_ABORTED_BY_CALLBACK, CURLE_WRITE_ERROR})
        EXPECT_TRUE(kv::net::connectionFailureText(own).isEmpty()) << curl_easy_strerror(own);
}

// A mail server whose answer has no place in the protocol is named so in Dutch, in the log too; its own words
// (a refusal) follow.
TEST(ConnectionFailure, AMailAnswerOutsideTheProtocolIsNamedInDutch)
{
    const QString outside = QStringLiteral("De server gaf een antwoord dat niet bij het protocol past");
    const struct
    {
        const char* greeting;
        bool smtp;
        QString log;
    } cases[] = {
        {"120 even geduld\r\n", true, outside},
        {"-ERR geen toegang\r\n", false, outside + QStringLiteral(": -ERR geen toegang")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.greeting);
        Greeting server{QByteArray(c.greeting)};
        kv::mail::ServerSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server.port();
        s.login = false;
        s.connectTimeoutSeconds = 10;
        s.idleTimeoutSeconds = 10;
        try {
            if (c.smtp)
                kv::mail::SmtpClient(s).probe();
            else
                kv::mail::Pop3Client(s).connect();
            ADD_FAILURE() << "connected";
        } catch (const MailError& e) {
            EXPECT_EQ(e.explained().toStdString(), c.log.toStdString()) << e.message().toStdString();
        }
    }
}

} // namespace
