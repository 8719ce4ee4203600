/*
 * Runs the POP3 and SMTP clients against loopback mail servers started outside the program,
 * against a relay that cuts or changes the POP3 stream, and against an in-process fake server,
 * then checks mail parsing and file-name helpers. The MailTransport fixture takes an exclusive
 * file lock beside the maildir and empties the maildir and the SMTP output folder. It also offers
 * helpers to put messages into the maildir, count what is left there and read back what the SMTP
 * server wrote out. Each test fetches, deletes or sends through a client, then checks the folders,
 * the client's session log and the kind and text of each MailError thrown.
 */
#include "platform/mail/mailtransport.h"
#include "platform/mail/mailaddress.h"
#include "platform/mail/mimemessage.h"
#include "platform/net/transferlimits.h"
#include "tests/support/fakemailserver.h"
#include "tests/support/poprelay.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using kv::mail::MailError;
using kv::mail::Pop3Client;
using kv::mail::ServerSettings;
using kv::mail::SmtpClient;
using kv::test::FakeMailServer;

namespace {

// The most memory this process has held so far, in bytes.
qint64 peakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Reads the VmHWM line of Linux's status file. For "VmHWM:   123456 kB", mid(6) and trimmed()
    // give "123456 kB", the first word is 123456, and times 1024 gives 126418944 bytes.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The loopback servers of scripts/test-servers.sh.
class MailTransport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // qEnvironmentVariableIntValue gives 0 both when the variable is unset and when it is not
        // a number, so either case skips the test.
        if (qEnvironmentVariableIntValue("KV_TEST_POP_PORT") == 0)
            GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
        maildir = qEnvironmentVariable("KV_TEST_MAILDIR");
        outdir = qEnvironmentVariable("KV_TEST_SMTP_OUTDIR");
        // An empty folder would be the current one, whose files clear() removes.
        if (maildir.isEmpty() || outdir.isEmpty())
            GTEST_SKIP() << "the loopback mail servers' folders are not set (scripts/run-tests.sh sets them)";
        // The servers are shared with other test programs running at the same time.
        lockFd = ::open(QFile::encodeName(maildir + QStringLiteral("/../kv-test.lock")).constData(), O_CREAT | O_RDWR, 0666);
        ASSERT_GE(lockFd, 0);
        // LOCK_EX blocks until no other process holds the lock. The lock is held for the whole
        // test and is released when TearDown closes the descriptor.
        ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
        // Starts each test from empty folders, so counts from left() and sent() cover only this
        // test's messages.
        clear();
    }
    void TearDown() override
    {
        if (!maildir.isEmpty())
            clear();
        // lockFd stays -1 when SetUp skipped before opening the lock file.
        if (lockFd >= 0)
            ::close(lockFd);
    }
    void clear()
    {
        // Both Maildir subfolders are emptied, and left() counts both, so a message counts
        // wherever the server keeps it.
        for (const QString& sub : {QStringLiteral("/new"), QStringLiteral("/cur")}) {
            QDir d(maildir + sub);
            for (const QString& f : d.entryList(QDir::Files))
                d.remove(f);
        }
        QDir out(outdir);
        for (const QString& f : out.entryList(QDir::Files))
            out.remove(f);
    }
    // Puts n messages, numbered 1 to n, into the maildir. Each has a body line that begins with
    // ".", which the POP3 tests expect to get back with that single dot.
    void deliver(int n)
    {
        for (int i = 1; i <= n; ++i) {
            // Maildir names are never used twice.
            QFile f(maildir + QStringLiteral("/new/%1.%2.fixture").arg(QDateTime::currentMSecsSinceEpoch()).arg(i));
            // The file name joins the current milliseconds with i, so messages written in the same
            // millisecond still get different names.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("Subject: bericht " + QByteArray::number(i) + "\r\n\r\n.regel met punt\r\ninhoud "
                    + QByteArray::number(i) + "\r\n");
            f.close();
            f.setPermissions(QFileDevice::Permissions(0x6666));
        }
    }
    // One message with this text (no line of it begins with ".").
    void deliverText(const QByteArray& text)
    {
        // The counter delivered, not the clock alone, keeps names distinct across calls in the
        // same millisecond.
        QFile f(maildir + QStringLiteral("/new/%1.%2.text").arg(QDateTime::currentMSecsSinceEpoch()).arg(++delivered));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        f.setPermissions(QFileDevice::Permissions(0x6666));
    }
    int left() const
    {
        // Counts the messages still in the mailbox, that is, those no POP3 QUIT has removed.
        return int(QDir(maildir + QStringLiteral("/new")).entryList(QDir::Files).size()
                   + QDir(maildir + QStringLiteral("/cur")).entryList(QDir::Files).size());
    }
    QStringList sent() const
    {
        QStringList out;
        QDir d(outdir);
        // Only .eml files are read, sorted by name, so index 0 is the first of them by name. A
        // file that cannot be opened is skipped.
        for (const QString& f : d.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
            QFile file(d.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                out << QString::fromUtf8(file.readAll());
        }
        return out;
    }
    ServerSettings pop(bool tls) const
    {
        ServerSettings s;
        s.host = QStringLiteral("localhost");
        // Plain and TLS POP3 use different ports. caFile is the CA the TLS tests verify the
        // loopback certificate against.
        s.port = qEnvironmentVariableIntValue(tls ? "KV_TEST_POPS_PORT" : "KV_TEST_POP_PORT");
        s.tls = tls;
        s.user = qEnvironmentVariable("KV_TEST_POP_USER");
        s.password = qEnvironmentVariable("KV_TEST_POP_PASSWORD");
        s.caFile = qEnvironmentVariable("KV_TEST_MAIL_CA");
        s.idleTimeoutSeconds = 10;
        return s;
    }
    ServerSettings smtp(bool tls) const
    {
        ServerSettings s;
        s.host = QStringLiteral("localhost");
        s.port = qEnvironmentVariableIntValue(tls ? "KV_TEST_SMTPTLS_PORT" : "KV_TEST_SMTP_PORT");
        s.tls = tls;
        // Only the TLS settings log in. The plain SMTP tests send without authenticating.
        s.login = tls;
        s.user = qEnvironmentVariable("KV_TEST_SMTP_USER");
        s.password = qEnvironmentVariable("KV_TEST_SMTP_PASSWORD");
        s.caFile = qEnvironmentVariable("KV_TEST_MAIL_CA");
        s.idleTimeoutSeconds = 10;
        return s;
    }
    static void expectNoSecret(const QStringList& log, const ServerSettings& s)
    {
        // The SASL PLAIN response with an empty authorization identity: NUL, user, NUL, password.
        const QByteArray plain = QByteArray(1, '\0') + s.user.toUtf8() + QByteArray(1, '\0') + s.password.toUtf8();
        for (const QString& line : log) {
            // The log must hold none of three forms: the password as is, the PLAIN response in
            // base64, and the password alone in base64.
            EXPECT_FALSE(line.contains(s.password)) << line.toStdString();
            EXPECT_FALSE(line.contains(QString::fromLatin1(plain.toBase64()))) << line.toStdString();
            EXPECT_FALSE(line.contains(QString::fromLatin1(s.password.toUtf8().toBase64()))) << line.toStdString();
        }
    }

    QString maildir;
    QString outdir;
    // -1 until SetUp opens the lock file.
    int lockFd = -1;
    // Last number deliverText used in a file name.
    int delivered = 0;
};

TEST_F(MailTransport, Pop3SessionPlainAndOverTls)
{
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "pop3s" : "pop3");
        // Each round needs its own three messages, because the previous round leaves one behind.
        clear();
        deliver(3);
        QStringList log;
        {
            Pop3Client client(pop(tls));
            client.setLog([&](const QString& l) { log << l; });
            client.connect();
            EXPECT_EQ(client.messageCount(), 3);
            const QMap<int, QString> ids = client.uniqueIds();
            ASSERT_EQ(ids.size(), 3);
            EXPECT_NE(ids.value(1), ids.value(2));
            const QByteArray header = client.header(2);
            EXPECT_TRUE(header.contains("Subject: bericht 2"));
            EXPECT_FALSE(header.contains("inhoud"));
            // The test expects "\r\n.regel met punt" back exactly, so the client removes the extra
            // dot the server puts before a line that begins with ".".
            const QByteArray whole = client.retrieve(2);
            EXPECT_TRUE(whole.contains("\r\n.regel met punt\r\ninhoud 2"));
            EXPECT_EQ(kv::mail::parseMail(whole).subject, QStringLiteral("bericht 2"));
            client.markDeleted(1);
            client.markDeleted(3);
            // Deletions take effect at QUIT, not before.
            EXPECT_EQ(left(), 3);
            client.quit();
        }
        // QUIT removed messages 1 and 3, leaving only message 2.
        EXPECT_EQ(left(), 1);
        // The log holds each command line as sent, such as "STAT" and "DELE 3".
        EXPECT_TRUE(log.contains(QStringLiteral("STAT")));
        EXPECT_TRUE(log.contains(QStringLiteral("DELE 3")));
        expectNoSecret(log, pop(tls));
    }
}

TEST_F(MailTransport, ARetrievalCutShortIsIncompleteAndLeavesTheMessage)
{
    // A message of some 60 kB.
    QByteArray text = "Subject: PTYVWD\r\n\r\n";
    for (int i = 0; i < 1500; ++i)
        text += "QTY+66:" + QByteArray::number(i) + ":1'FTX+AAI+++regel " + QByteArray::number(i) + "'\r\n";
    deliverText(text);
    qint64 size = 0;
    {
        Pop3Client client(pop(false));
        // The size LIST gives is checked against a whole retrieval, so the cut offsets below are
        // offsets into the message's own bytes.
        size = client.messageSizes().value(1);
        ASSERT_EQ(client.retrieve(1).size(), size);
        client.quit();
    }
    // Keeps the 40000 cut inside the message.
    ASSERT_GT(size, 40000);

    struct Case
    {
        const char* where;
        bool tls;
        kv::test::PopRelay::Cut cut;
    };
    // Going by the case names, the cuts fall at byte 40000, right at the listed size before the
    // terminating line, one byte past it, and at 40000 inside the TLS stream.
    const Case cases[] = {
        {"mid-message", false, {false, 40000, -1}},
        {"before the terminating line", false, {false, size, -1}},
        {"inside the terminating line", false, {false, size + 1, -1}},
        {"mid-message over TLS", true, {false, -1, 40000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The relay listens on its own port and forwards to the real server, so the client's
        // settings point at relay.port().
        kv::test::PopRelay relay(qEnvironmentVariableIntValue(c.tls ? "KV_TEST_POPS_PORT" : "KV_TEST_POP_PORT"), c.cut);
        ServerSettings s = pop(c.tls);
        s.port = relay.port();
        Pop3Client client(s);
        try {
            client.retrieve(1);
            ADD_FAILURE() << "a message cut short counted as complete";
        } catch (const MailError& e) {
            // TLS may see the cut itself, as a lost connection.
            if (!(c.tls && e.kind() == MailError::Kind::Lost)) {
                EXPECT_EQ(e.kind(), MailError::Kind::Incomplete) << e.message().toStdString();
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("Bericht 1 is niet volledig ontvangen")))
                    << e.message().toStdString();
            }
        }
        client.quit();
        // Exactly one cut shows that the relay really broke the stream in this case.
        EXPECT_EQ(relay.cuts(), 1);
        // The incomplete message was not deleted.
        EXPECT_EQ(left(), 1);
    }
}

TEST_F(MailTransport, AMessageWithoutItsLastLineBreakIsWholeAndOneShorterThanListedIsNot)
{
    // 1,050 octets whose last line has no line break: the server adds one before its terminating line.
    QByteArray text = "Subject: ORDERS\r\n\r\n";
    // "Subject: ORDERS\r\n\r\n" and each LIN line are 19 bytes long. The loop stops at 19 × 55 =
    // 1045 bytes, and five X's bring the text to 1050.
    while (text.size() < 1040)
        text += "LIN+1++12345:VBN'\r\n";
    text += QByteArray(1050 - text.size(), 'X');
    ASSERT_EQ(text.size(), 1050);
    deliverText(text);
    deliverText("Subject: bericht 2\r\n\r\ninhoud 2\r\n");
    {
        Pop3Client client(pop(false));
        EXPECT_EQ(client.messageSizes().value(1), 1050);
        // The server adds CRLF before its terminating line, so retrieve returns 1052 bytes for a
        // listed 1050.
        EXPECT_EQ(client.retrieve(1), text + "\r\n");
        EXPECT_TRUE(client.retrieve(2).contains("inhoud 2"));
        client.quit();
    }

    // LIST names more than the server sends: incomplete, and the session goes on.
    kv::test::PopRelay::Cut cut;
    // LIST now reports 1050 + 10 = 1060 bytes while 1052 arrive, which gives the numbers in the
    // expected message.
    cut.listedLarger = 10;
    kv::test::PopRelay relay(qEnvironmentVariableIntValue("KV_TEST_POP_PORT"), cut);
    ServerSettings s = pop(false);
    s.port = relay.port();
    Pop3Client client(s);
    try {
        client.retrieve(1);
        ADD_FAILURE() << "a message shorter than listed counted as complete";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::Incomplete);
        EXPECT_EQ(e.message(), QStringLiteral("Bericht 1 is niet volledig ontvangen (1052 van de 1060 bytes kwamen binnen); "
                                              "het wordt niet opgeslagen, verwerkt of verwijderd."));
    }
    EXPECT_TRUE(client.retrieve(2).contains("inhoud 2"));
    client.quit();
    // A single connection shows the session went on after the Incomplete error, and message 2 came
    // over it.
    EXPECT_EQ(relay.connections(), 1);
    // Neither message was deleted.
    EXPECT_EQ(left(), 2);
}

TEST_F(MailTransport, ACommandInANewSessionTakesNoEffect)
{
    deliverText("Subject: bericht 1\r\n\r\ninhoud 1\r\n");
    deliverText("Subject: bericht 2\r\n\r\ninhoud 2\r\n");
    qint64 size = 0;
    {
        Pop3Client client(pop(false));
        size = client.messageSizes().value(1);
        client.quit();
    }
    // The link goes right after message 1 came in whole; its DELE would go to a new session.
    kv::test::PopRelay relay(qEnvironmentVariableIntValue("KV_TEST_POP_PORT"), {false, size + 3, -1, 300});
    ServerSettings s = pop(false);
    s.port = relay.port();
    Pop3Client client(s);
    EXPECT_TRUE(client.retrieve(1).contains("inhoud 1"));
    QElapsedTimer waited;
    waited.start();
    // Polls for up to 10 s until the relay has closed the link, so markDeleted runs only after the
    // session is gone.
    while (relay.closed() < 1 && waited.elapsed() < 10000)
        QThread::msleep(10);
    ASSERT_EQ(relay.closed(), 1);
    try {
        // The test expects Lost here, not a DELE sent silently over a fresh session.
        client.markDeleted(1);
        ADD_FAILURE() << "the session changed without an error";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::Lost) << e.message().toStdString();
    }
    client.quit();
    EXPECT_EQ(relay.connections(), 2);
    // Both messages remain, so the DELE took effect in no session.
    EXPECT_EQ(left(), 2);
}

TEST_F(MailTransport, AMessageListedOverTheBoundIsRefusedUnreadAndTheSessionGoesOn)
{
    deliverText("Subject: bericht 1\r\n\r\ninhoud 1\r\n");
    deliverText("Subject: bericht 2\r\n\r\ninhoud 2\r\n");
    kv::test::PopRelay::Cut cut;
    // Makes LIST report a size past kMaxReceivedBytes, which the client must refuse without
    // sending RETR.
    cut.listedLarger = int(kv::net::kMaxReceivedBytes);
    kv::test::PopRelay relay(qEnvironmentVariableIntValue("KV_TEST_POP_PORT"), cut);
    ServerSettings s = pop(false);
    s.port = relay.port();
    QStringList log;
    Pop3Client client(s);
    client.setLog([&](const QString& l) { log << l; });
    try {
        client.retrieve(1);
        ADD_FAILURE() << "a message over the bound was fetched";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::TooLarge);
        EXPECT_EQ(e.message(), QStringLiteral("Bericht 1 is groter dan de toegestane 64 MB en is niet ontvangen."));
    }
    EXPECT_FALSE(log.contains(QStringLiteral("RETR 1")));
    EXPECT_TRUE(client.retrieve(2).contains("inhoud 2"));
    client.quit();
    // The refusal kept the session open, so message 2 came over the same connection.
    EXPECT_EQ(relay.connections(), 1);
    EXPECT_EQ(left(), 2);
}

TEST_F(MailTransport, Pop3WrongPasswordGivesTheServersReply)
{
    ServerSettings s = pop(true);
    // Over TLS, with the right user and a wrong password.
    s.password = QStringLiteral("wrong");
    Pop3Client client(s);
    try {
        client.connect();
        FAIL() << "logged in with a wrong password";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::Login);
        // The error carries the server's own reply line, which begins with "-ERR".
        EXPECT_TRUE(e.reply().startsWith(QStringLiteral("-ERR"))) << e.reply().toStdString();
    }
}

TEST_F(MailTransport, CertificatesAreVerified)
{
    struct Case
    {
        const char* what;
        QString host;
        QString ca;
    } cases[] = {
        {"unknown CA", QStringLiteral("localhost"), QString()},
        {"other host name", QStringLiteral("127.0.0.1"), qEnvironmentVariable("KV_TEST_MAIL_CA")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerSettings p = pop(true);
        p.host = c.host;
        p.caFile = c.ca;
        Pop3Client popClient(p);
        try {
            popClient.connect();
            ADD_FAILURE() << "POP3 connected";
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::Connect) << e.message().toStdString();
        }
        ServerSettings s = smtp(true);
        s.host = c.host;
        s.caFile = c.ca;
        SmtpClient smtpClient(s);
        try {
            smtpClient.probe();
            ADD_FAILURE() << "SMTP connected";
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::Connect) << e.message().toStdString();
        }
    }
    // STARTTLS required against a server that does not offer it.
    ServerSettings s = smtp(false);
    // TLS is asked for on the plain SMTP port, so the client requires STARTTLS, and the server
    // here does not offer it.
    s.tls = true;
    SmtpClient plainServer(s);
    EXPECT_THROW(plainServer.probe(), MailError);
}

TEST_F(MailTransport, SmtpSendsOverStartTlsWithLogin)
{
    QStringList log;
    SmtpClient client(smtp(true));
    client.setLog([&](const QString& l) { log << l; });
    client.probe();
    kv::mail::OutgoingMail mail;
    mail.from = QStringLiteral("kweker@example.nl");
    mail.to = {QStringLiteral("a@veiling.example"), QStringLiteral("b@veiling.example")};
    // The subject carries a CRLF followed by a Bcc line.
    mail.subject = QStringLiteral("FLOWAV;OVK\r\nBcc: x@evil.example");
    mail.contentType = QStringLiteral("application/EDIFACT");
    // Body lines end in a bare LF, and one begins with ".".
    mail.body = "UNB+UNOA:3'\n.UNH+1'\n";
    client.send(mail.from, mail.to, kv::mail::buildMail(mail));
    client.send(mail.from, {QStringLiteral("c@veiling.example")}, kv::mail::buildMail(mail));
    client.close();

    const QStringList mails = sent();
    ASSERT_EQ(mails.size(), 2);
    // The loopback server writes the envelope sender and recipients as the first lines of each
    // .eml file.
    EXPECT_TRUE(mails.at(0).startsWith(QStringLiteral("X-Envelope-From: kweker@example.nl\r\n"
                                                      "X-Envelope-To: a@veiling.example, b@veiling.example\r\n")));
    // The LF line endings arrive as CRLF, and the line that begins with "." arrives with a single
    // dot.
    EXPECT_TRUE(mails.at(0).contains(QStringLiteral("\r\n\r\nUNB+UNOA:3'\r\n.UNH+1'\r\n")));
    // A line break in a header value never starts a header of its own.
    EXPECT_TRUE(mails.at(0).contains(QStringLiteral("Subject: FLOWAV;OVK  Bcc: x@evil.example\r\n")));
    // "STARTTLS" in the log shows the session was upgraded before the login.
    EXPECT_TRUE(log.contains(QStringLiteral("STARTTLS")));
    expectNoSecret(log, smtp(true));
}

// An address with more than ASCII goes as UTF-8 under SMTPUTF8, in the envelope and in the headers: never as an
// encoded word, which RFC 2047 forbids inside an address.
TEST_F(MailTransport, AnAddressBeyondAsciiGoesAsUtf8)
{
    // Plain SMTP without login. The non-ASCII addresses are what is under test.
    SmtpClient client(smtp(false));
    kv::mail::OutgoingMail mail;
    mail.from = QStringLiteral("kw\u00e9ker@example.nl");
    mail.to = {QStringLiteral("a@veiling.example"), QStringLiteral("inkoop.m\u00fcller@veiling.example")};
    mail.subject = QStringLiteral("Nota M\u00fcller");
    mail.body = "x\r\n";
    client.send(mail.from, mail.to, kv::mail::buildMail(mail));
    client.close();
    const QStringList mails = sent();
    ASSERT_EQ(mails.size(), 1);
    const QString& m = mails.first();
    EXPECT_TRUE(m.contains(QStringLiteral("X-Envelope-To: a@veiling.example, inkoop.m\u00fcller@veiling.example\r\n")))
        << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("\r\nFrom: kw\u00e9ker@example.nl\r\n"))) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("\r\nTo: a@veiling.example, inkoop.m\u00fcller@veiling.example\r\n"))) << m.toStdString();
    // The subject is no address: an encoded word there is what RFC 2047 is for.
    EXPECT_TRUE(m.contains(QStringLiteral("\r\nSubject: =?utf-8?B?"))) << m.toStdString();
}

TEST_F(MailTransport, SmtpRefusalsAndDropsFailTheSend)
{
    SmtpClient client(smtp(true));
    const QByteArray text = kv::mail::buildMail({QStringLiteral("k@example.nl"), {}, QStringLiteral("x"), {}, "x"});
    try {
        client.send(QStringLiteral("k@example.nl"), {QStringLiteral("refuse@veiling.example")}, text);
        FAIL() << "a refused recipient was accepted";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::Refused);
        // The test expects the server's 550 reply to be carried in the error.
        EXPECT_TRUE(e.reply().startsWith(QStringLiteral("550"))) << e.reply().toStdString();
    }
    // The connection drops after the data, before the server confirmed: a failure, not a success.
    EXPECT_THROW(client.send(QStringLiteral("k@example.nl"), {QStringLiteral("drop@veiling.example")}, text), MailError);
    // Neither the refused nor the dropped mail was written out.
    EXPECT_TRUE(sent().isEmpty());
    // The next mail makes a new connection.
    client.send(QStringLiteral("k@example.nl"), {QStringLiteral("ok@veiling.example")}, text);
    EXPECT_EQ(sent().size(), 1);

    // Stop.
    std::atomic<bool> stop{true};
    // The flag is already true before send, so the send must stop with Aborted and write nothing
    // more.
    client.setStopFlag(&stop);
    try {
        client.send(QStringLiteral("k@example.nl"), {QStringLiteral("ok@veiling.example")}, text);
        FAIL() << "sent although stopped";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::Aborted);
    }
    EXPECT_EQ(sent().size(), 1);
}

ServerSettings fakeServer(int port)
{
    ServerSettings s;
    // Settings for the in-process FakeMailServer: plain connection, no SMTP login, and credentials
    // only the fake server sees.
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.user = QStringLiteral("kweker");
    s.password = QStringLiteral("geheim");
    s.login = false;
    return s;
}

// A message without end is refused once it goes well past the size LIST gave it, and at the bound of what
// is ever taken when LIST named it near that.
TEST(MailBounds, AMessageWithoutEndStopsAtTheBoundAndEndsItsSession)
{
    struct Case
    {
        const char* name;
        qint64 listed; // 0: its header
        QString refused;
    };
    const Case cases[] = {
        {"listed by its header", 0, QStringLiteral("Bericht 2 is veel groter dan de 19 bytes die de server voor het bericht opgaf en is niet ontvangen.")},
        {"listed near the bound", 60 * 1024 * 1024, QStringLiteral("Bericht 2 is groter dan de toegestane 64 MB en is niet ontvangen.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMailServer server({.messages = {"Subject: een\r\n\r\ninhoud 1\r\n", "Subject: ORDERS\r\n\r\nLIN+1'\r\n",
                                            "Subject: drie\r\n\r\ninhoud 3\r\n"},
                               .endless = 2,
                               .endlessListed = c.listed});
        Pop3Client client(fakeServer(server.port()));
        EXPECT_TRUE(client.retrieve(1).contains("inhoud 1"));
        try {
            client.retrieve(2);
            ADD_FAILURE() << "a message without end was taken";
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::TooLarge);
            EXPECT_EQ(e.message().toStdString(), c.refused.toStdString());
        }
        EXPECT_EQ(server.endlessCapped(), 0);
        // What was read stayed near the bound (the text's buffer, not the server's endless stream).
        EXPECT_LT(peakMemory(), 3 * kv::net::kMaxReceivedBytes);
        // The session was broken off with it: the client does not go on in a new one by itself.
        try {
            client.retrieve(3);
            ADD_FAILURE() << "a new session began unasked";
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::Lost);
        }
        // The refused retrieval and the Lost one made no second connection.
        EXPECT_EQ(server.connections(), 1);
        client.quit();
        // Only after quit does a retrieval open a new session, the second connection.
        EXPECT_TRUE(client.retrieve(3).contains("inhoud 3"));
        EXPECT_EQ(server.connections(), 2);
    }
}

// QUIT is sent, but a server that never answers it is not waited on for the idle time (here an hour).
TEST(MailBounds, EndingASessionWaitsOnlyBrieflyForItsReply)
{
    for (const auto protocol : {FakeMailServer::Protocol::Pop3, FakeMailServer::Protocol::Smtp}) {
        const bool pop = protocol == FakeMailServer::Protocol::Pop3;
        SCOPED_TRACE(pop ? "POP3" : "SMTP");
        // silentAt "QUIT" makes the fake server never answer QUIT.
        FakeMailServer server({.protocol = protocol, .messages = {"Subject: een\r\n\r\ninhoud 1\r\n"}, .silentAt = "QUIT"});
        ServerSettings s = fakeServer(server.port());
        // An hour's idle time means a client waiting that long on QUIT would stall the test far
        // past the 30 s poll below.
        s.idleTimeoutSeconds = 3600;
        if (pop) {
            Pop3Client client(s);
            client.markDeleted(1);
            client.quit();
        } else {
            SmtpClient client(s);
            client.send(QStringLiteral("k@example.nl"), {QStringLiteral("v@example.nl")}, "Subject: x\r\n\r\nx\r\n");
            client.close();
        }
        EXPECT_TRUE(server.commands().contains(QStringLiteral("QUIT")));
        QElapsedTimer waited;
        waited.start();
        // Polls for up to 30 s until the server has seen the client leave while QUIT was still
        // unanswered.
        while (server.leftWhileBusy() < 1 && waited.elapsed() < 30000)
            QThread::msleep(10);
        EXPECT_EQ(server.leftWhileBusy(), 1);
    }
}

TEST(MailParse, ANulInTheTextIsKept)
{
    // The explicit length keeps the embedded NUL: 13 + 16 + 10 = 39 bytes. Built from the literal
    // alone, the array would stop at the NUL.
    const QByteArray text("UNB+UNOA:2'\r\nFTX+AAI+++A\0B'\r\nUNZ+1+1'\r\n", 39);
    struct Case
    {
        const char* charset;
        QByteArray encoding;
        QByteArray body;
    } cases[] = {
        {"us-ascii", "base64", text.toBase64()},
        {"iso-8859-1", "base64", text.toBase64()},
        {"utf-8", "quoted-printable", QByteArray(text).replace(QByteArray(1, '\0'), "=00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        const kv::mail::ReceivedMail mail = kv::mail::parseMail(
            "Subject: PTYVWD\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=" + QByteArray(c.charset)
            + "\r\nContent-Transfer-Encoding: " + c.encoding + "\r\n\r\n" + c.body + "\r\n");
        // Each charset must give the same text back, NUL included, as its Latin-1 reading.
        EXPECT_TRUE(mail.body.startsWith(QString::fromLatin1(text))) << mail.body.toStdString();
    }
}

TEST(MailNames, SafeFileNames)
{
    struct Case
    {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("../../x"), QStringLiteral("x")},
        {QStringLiteral("..\\..\\boot.ini"), QStringLiteral("boot.ini")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
        {QStringLiteral("a\r\nb<>:\"|?*.edi"), QStringLiteral("ab.edi")},
        {QStringLiteral("EDA 12-12.txt"), QStringLiteral("EDA 12-12.txt")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::mail::safeFileName(c.in), c.out) << c.in.toStdString();
    // Splits on both ";" and ",", trims spaces and drops the empty piece between ",,".
    EXPECT_EQ(kv::mail::addressParts(QStringLiteral(" a@b.nl; c@d.nl ,,e@f.nl")),
              (QStringList{QStringLiteral("a@b.nl"), QStringLiteral("c@d.nl"), QStringLiteral("e@f.nl")}));
}

} // namespace
