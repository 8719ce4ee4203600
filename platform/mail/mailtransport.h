#pragma once

#include "platform/net/transferlimits.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <stdexcept>

typedef void CURL;

// SMTP and POP3 clients over libcurl. Each transfer runs on a worker thread while the caller's
// thread keeps its event loop running, so a Stop button can be pressed during a transfer.
namespace kv::mail {

struct ServerSettings
{
    QString host;
    int port = 0;
    bool tls = false;      // SMTP: STARTTLS required; POP3: TLS from the first byte
    bool login = true;     // SMTP: authenticate with user and password
    QString user;
    QString password;
    QString caFile;        // empty: the system's certificate store
    int connectTimeoutSeconds = 30;
    int idleTimeoutSeconds = 60; // a transfer that moves nothing for this long fails
    // A POP3 message (its header or its text) may take this long, and a second more for every
    // kMessageBytesPerSecond of the size LIST gave it; one that takes longer is refused (TooSlow).
    int messageSeconds = 120;
};

// The slowest a message's text may come, beyond ServerSettings::messageSeconds.
constexpr qint64 kMessageBytesPerSecond = 16 * 1024;

class MailError : public std::runtime_error
{
public:
    enum class Kind {
        Connect,  // no connection, TLS failure, timeout
        Login,    // the server refused the login
        Refused,  // the server refused a command (a recipient, the message)
        Aborted,  // stopped by the user
        Lost,       // the connection dropped during the session
        Incomplete, // a message arrived only in part
        TooLarge,   // a reply over kv::net::kMaxReceivedBytes, or a message well over the size LIST
                    // gave it: refused, and the session with it
        TooSlow,    // a message that did not come within its time: refused, and the session with it
        Transfer,   // any other failure
    };
    // reason: what went wrong in a Dutch sentence, when message is the library's own (English) text.
    MailError(Kind kind, const QString& message, const QString& reply = {}, const QString& reason = {});
    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    // The server's last reply line, when it gave one.
    const QString& reply() const { return m_reply; }
    const QString& reason() const { return m_reason; }
    // For a "Melding" in the log: the Dutch sentence and the server's refusal; the library's own (English) text
    // only where the sentence cannot say what it says, in parentheses after it.
    QString explained() const;
    // The Dutch reason says all the library's text says (a failure its curl code names): explained() leaves
    // that text out.
    MailError& setReasonSaysAll()
    {
        m_reasonSaysAll = true;
        return *this;
    }
    // A session that is gone because the program itself ended it (it gave up a reply), not because the link dropped.
    bool endedByProgram() const { return m_endedByProgram; }
    MailError& setEndedByProgram()
    {
        m_endedByProgram = true;
        return *this;
    }
    // For a box: the Dutch sentence and the server's refusal, never the library's (English) text.
    QString summary() const;

private:
    Kind m_kind;
    bool m_endedByProgram = false;
    bool m_reasonSaysAll = false;
    QString m_message;
    QString m_reply;
    QString m_reason;
};

// What both clients share: the curl handle, the log and the stop check.
class MailClient
{
public:
    using LogFunction = std::function<void(const QString&)>;

    explicit MailClient(ServerSettings settings);
    virtual ~MailClient();
    MailClient(const MailClient&) = delete;
    MailClient& operator=(const MailClient&) = delete;

    // Each protocol line (commands with their secrets masked, and replies) as it was exchanged.
    void setLog(LogFunction log) { m_log = std::move(log); }
    // Read during transfers; when it turns true, a transfer ends with Aborted: one that may be aborted at
    // once, any other (a DELE, QUIT) when it has not ended within kStopGraceSeconds.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    const ServerSettings& settings() const { return m_settings; }
    const QString& lastReply() const { return m_lastReply; }
    bool isConnected() const { return m_connected; }

    // How long a short command may go on after Stop, and the longest wait for the reply to QUIT.
    static constexpr int kStopGraceSeconds = 5;

protected:
    struct Transfer
    {
        QString url;
        QByteArray customRequest;
        bool noBody = false;
        bool abortable = true;
        int timeoutSeconds = 0; // > 0: the whole transfer, connecting included, fails after this long
        const QByteArray* upload = nullptr;
        // What the server sends; more than maxDownload (headers: kMaxReceivedBytes) fails the transfer
        // with TooLarge.
        QByteArray* download = nullptr;
        QByteArray* headers = nullptr;
        qint64 maxDownload = kv::net::kMaxReceivedBytes;
        // > 0: the transfer fails with TooSlow once it has taken this long.
        qint64 deadlineSeconds = 0;
    };
    CURL* handle();
    void closeHandle();
    // Runs one transfer; throws MailError. A session that had to make a new connection after its first
    // transfer throws Lost, since the server forgets what the old session did; so does every command
    // after a failure broke a session off, until it is ended.
    void perform(const Transfer& transfer, CURL* prepared = nullptr);
    // Ends the session with its closing command, waiting at most kStopGraceSeconds for the reply, and
    // closes the connection. Never throws.
    void endSession(const QString& url, const QByteArray& command);
    QString baseUrl(const char* plain, const char* secure) const;
    virtual void configure(CURL* curl) = 0;
    // The session on the handle has ended (or was dropped).
    virtual void sessionEnded() {}

    ServerSettings m_settings;
    LogFunction m_log;
    const std::atomic<bool>* m_stop = nullptr;
    QString m_lastReply;
    bool m_connected = false;
    bool m_oneSession = false; // POP3: a second connection would be a new session
    bool m_sessionLost = false; // one-session clients: the session broke off and was not ended yet
    bool m_endedByProgram = false; // the session was ended by the program, giving up a reply (too slow, too large)

private:
    friend struct CurlCallbacks;
    void logLine(const QString& line);

    CURL* m_curl = nullptr;
    QStringList m_pendingLog;
    bool m_authFollows = false;
};

class Pop3Client : public MailClient
{
public:
    explicit Pop3Client(ServerSettings settings);
    ~Pop3Client() override;

    // Connects and logs in when not yet connected.
    void connect();
    // STAT: the number of messages.
    int messageCount();
    // UIDL: unique id per message number.
    QMap<int, QString> uniqueIds();
    // TOP n 0: the header of a message.
    QByteArray header(int number);
    // LIST: the size of each message, as the server counts it.
    QMap<int, qint64> messageSizes();
    // RETR: the whole message. It counts only when its terminating line arrived and it holds at least
    // the size LIST named; otherwise Incomplete is thrown and the session goes on. One that LIST names
    // larger than kMaxReceivedBytes is refused unread (TooLarge) and the session goes on; one that turns
    // out larger while it comes (than that bound, or well over what LIST named) is refused too, and so is
    // one that does not come within its time (TooSlow): both break the session off.
    QByteArray retrieve(int number);
    // DELE: marks a message; it is removed when the session ends with QUIT.
    void markDeleted(int number);
    // QUIT and close (a next command starts a new session). Never throws.
    void quit();

protected:
    void configure(CURL* curl) override;
    void sessionEnded() override;

private:
    // Runs the transfer of message number's header or text within the bounds of its size as LIST gave it
    // (listed; -1 when unknown): one over them is refused by its number.
    // headerOnly: the transfer brings the message's head (TOP), not the message (RETR).
    void performForMessage(Transfer& transfer, int number, qint64 listed, bool headerOnly = false);

    bool m_listed = false;
    QMap<int, qint64> m_sizes;
};

class SmtpClient : public MailClient
{
public:
    explicit SmtpClient(ServerSettings settings);
    ~SmtpClient() override;

    // Connects (greeting, EHLO, STARTTLS, login) to see that the server can be reached.
    void probe();
    // Sends a complete message (CRLF line ends) to each recipient.
    void send(const QString& from, const QStringList& recipients, const QByteArray& message);
    void close();

protected:
    void configure(CURL* curl) override;
};

} // namespace kv::mail
