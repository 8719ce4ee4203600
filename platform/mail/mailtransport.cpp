#include "platform/mail/mailtransport.h"

#include "platform/mail/mailaddress.h"
#include "platform/net/transferfailure.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/socket.h>

namespace kv::mail {

namespace {

Q_LOGGING_CATEGORY(lcMail, "kv.mail")

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Commands that may be shown as they are; any other line the client sends (an AUTH answer) is masked.
bool isPlainCommand(const QString& upper)
{
    static const char* const kCommands[] = {"EHLO", "HELO", "STARTTLS", "STLS", "MAIL", "RCPT", "DATA", "QUIT",
                                            "USER", "STAT", "UIDL", "TOP", "RETR", "DELE", "CAPA", "LIST",
                                            "NOOP", "RSET"};
    const QString word = upper.section(QLatin1Char(' '), 0, 0);
    for (const char* c : kCommands)
        if (word == QLatin1String(c))
            return true;
    return false;
}

QString maskCommand(const QString& line)
{
    const QString upper = line.toUpper();
    if (upper.startsWith(QLatin1String("PASS")))
        return QStringLiteral("PASS ****");
    if (upper.startsWith(QLatin1String("AUTH"))) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return words.size() > 2 ? words.mid(0, 2).join(QLatin1Char(' ')) + QStringLiteral(" ****") : line;
    }
    if (isPlainCommand(upper))
        return line;
    return QStringLiteral("****");
}

// Runs work on a thread of its own and keeps this thread's event loop going until it is done.
void runWhileLooping(const std::function<void()>& work)
{
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    if (!done)
        loop.exec(QEventLoop::AllEvents);
    worker.join();
}

// Closes the connection under libcurl's feet, so that it sends nothing more on it (a QUIT of its own)
// and waits for nothing.
void shutdownConnection(CURL* curl)
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
}

MailError tooLargeMessage(int number)
{
    return MailError(MailError::Kind::TooLarge,
                     QStringLiteral("Bericht %1 is %2 en is niet ontvangen.").arg(number).arg(kv::net::largerThanAllowed()));
}

// How far a message may go over the size LIST gave it before it counts as one without end: a server
// counts its lines' ends as it stores them, so a little more may come, never this much.
qint64 overListed(qint64 listed)
{
    return listed + std::max<qint64>(64 * 1024, listed / 4);
}

} // namespace

MailError::MailError(Kind kind, const QString& message, const QString& reply, const QString& reason)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_reply(reply), m_reason(reason)
{
}

QString MailError::explained() const
{
    // Only a refusal says something; a greeting or "+OK" does not.
    const bool refusal = m_reply.startsWith(QLatin1Char('4')) || m_reply.startsWith(QLatin1Char('5'))
                         || m_reply.startsWith(QLatin1String("-ERR"));
    if (m_reason.isEmpty()) {
        // The message is the program's own Dutch text.
        return refusal && !m_message.contains(m_reply) ? m_message + QStringLiteral(" (") + m_reply + QLatin1Char(')')
                                                       : m_message;
    }
    QString text = m_reason;
    if (refusal)
        text += QStringLiteral(": ") + m_reply;
    // The library's words only where the sentence and the refusal do not say it already.
    if (!m_reasonSaysAll && !m_message.isEmpty() && !(refusal && m_message.contains(m_reply)))
        text += QStringLiteral(" (") + m_message + QLatin1Char(')');
    return text;
}

QString MailError::summary() const
{
    const bool refusal = m_reply.startsWith(QLatin1Char('4')) || m_reply.startsWith(QLatin1Char('5'))
                         || m_reply.startsWith(QLatin1String("-ERR"));
    // Without a sentence of its own, the message is the program's own Dutch text.
    const QString text = m_reason.isEmpty() ? m_message : m_reason;
    return refusal && !text.contains(m_reply) ? text + QStringLiteral(": ") + m_reply : text;
}

// The state the curl callbacks of one transfer share with the caller's thread.
struct CurlCallbacks
{
    MailClient* client = nullptr;
    const MailClient::Transfer* transfer = nullptr;
    QObject* loopContext = nullptr;
    bool abortable = true;
    qsizetype uploaded = 0;
    bool tooLarge = false;
    bool overdue = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> stopSeen;

    std::mutex mutex;
    QStringList log;
    QString lastReply;
    QString errorReply; // the last refusal (4xx, 5xx, -ERR)

    void addLog(const QString& line)
    {
        {
            std::lock_guard lock(mutex);
            log << line;
        }
        if (loopContext)
            QMetaObject::invokeMethod(loopContext, [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        QStringList lines;
        {
            std::lock_guard lock(mutex);
            lines.swap(log);
        }
        for (const QString& line : lines)
            client->logLine(line);
    }

    // Keeps what came in; false (which fails the transfer) once it would go over the bound.
    bool keep(QByteArray* into, const char* data, size_t n, qint64 bound)
    {
        if (!into)
            return true;
        if (into->size() + qint64(n) > bound) {
            tooLarge = true;
            return false;
        }
        into->append(data, qsizetype(n));
        return true;
    }

    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<CurlCallbacks*>(user);
        return self->keep(self->transfer->download, data, size * count, self->transfer->maxDownload) ? size * count : 0;
    }

    static size_t header(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<CurlCallbacks*>(user);
        return self->keep(self->transfer->headers, data, size * count, kv::net::kMaxReceivedBytes) ? size * count : 0;
    }

    static size_t read(char* buffer, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<CurlCallbacks*>(user);
        const QByteArray* upload = self->transfer->upload;
        if (!upload)
            return 0;
        const qsizetype n = std::min<qsizetype>(qsizetype(size * count), upload->size() - self->uploaded);
        memcpy(buffer, upload->constData() + self->uploaded, size_t(n));
        self->uploaded += n;
        return size_t(n);
    }

    static int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<CurlCallbacks*>(user);
        // libcurl calls this at least once a second, also while nothing comes.
        if (const qint64 deadline = self->transfer->deadlineSeconds;
            deadline > 0 && std::chrono::steady_clock::now() - self->started >= std::chrono::seconds(deadline)) {
            self->overdue = true;
            return 1;
        }
        const std::atomic<bool>* stop = self->client->m_stop;
        if (!stop || !stop->load())
            return 0;
        if (self->abortable)
            return 1;
        // A short command may still finish, for a few seconds.
        const auto now = std::chrono::steady_clock::now();
        if (!self->stopSeen)
            self->stopSeen = now;
        return now - *self->stopSeen >= std::chrono::seconds(MailClient::kStopGraceSeconds) ? 1 : 0;
    }

    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* user)
    {
        auto* self = static_cast<CurlCallbacks*>(user);
        if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
            return 0;
        const QString text = QString::fromLatin1(data, qsizetype(size));
        const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            if (type == CURLINFO_HEADER_IN) {
                {
                    std::lock_guard lock(self->mutex);
                    self->lastReply = line;
                    if (line.startsWith(QLatin1Char('4')) || line.startsWith(QLatin1Char('5'))
                        || line.startsWith(QLatin1String("-ERR")))
                        self->errorReply = line;
                }
                self->addLog(line);
            } else {
                self->addLog(maskCommand(line));
            }
        }
        return 0;
    }
};

MailClient::MailClient(ServerSettings settings) : m_settings(std::move(settings))
{
    globalInit();
}

MailClient::~MailClient()
{
    closeHandle();
}

CURL* MailClient::handle()
{
    if (!m_curl)
        m_curl = curl_easy_init();
    return m_curl;
}

void MailClient::closeHandle()
{
    if (m_curl) {
        CURL* curl = m_curl;
        m_curl = nullptr;
        if (QCoreApplication::instance())
            runWhileLooping([curl] { curl_easy_cleanup(curl); });
        else
            curl_easy_cleanup(curl);
    }
    m_connected = false;
    sessionEnded();
}

void MailClient::logLine(const QString& line)
{
    if (m_log)
        m_log(line);
}

QString MailClient::baseUrl(const char* plain, const char* secure) const
{
    QUrl url;
    url.setScheme(QString::fromLatin1(plain && !(secure && m_settings.tls) ? plain : secure));
    url.setHost(m_settings.host);
    url.setPort(m_settings.port);
    url.setPath(QStringLiteral("/"));
    return url.toString(QUrl::FullyEncoded);
}

void MailClient::perform(const Transfer& transfer, CURL* prepared)
{
    const auto lost = [this] {
        // A session the program ended itself did not drop: it was given up.
        if (m_endedByProgram)
            return MailError(MailError::Kind::Lost,
                             QStringLiteral("De sessie met %1 is door het programma beëindigd na een antwoord dat het opgaf")
                                 .arg(m_settings.host))
                .setEndedByProgram();
        return MailError(MailError::Kind::Lost, QStringLiteral("Verbinding met %1 verbroken").arg(m_settings.host));
    };
    if (m_sessionLost && !prepared)
        throw lost();
    CURL* curl = prepared ? prepared : handle();
    if (!curl)
        throw MailError(MailError::Kind::Transfer, QStringLiteral("libcurl kon niet starten"));
    const QByteArray url = transfer.url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    configure(curl);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST,
                     transfer.customRequest.isEmpty() ? nullptr : transfer.customRequest.constData());
    curl_easy_setopt(curl, CURLOPT_NOBODY, transfer.noBody ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, transfer.upload ? 1L : 0L);
    if (transfer.upload)
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(transfer.upload->size()));
    const bool timed = transfer.timeoutSeconds > 0;
    const long idle = timed ? transfer.timeoutSeconds : m_settings.idleTimeoutSeconds;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timed ? idle : long(m_settings.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, idle);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idle);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timed ? idle : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = m_settings.caFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());

    CurlCallbacks callbacks;
    callbacks.client = this;
    callbacks.transfer = &transfer;
    callbacks.abortable = transfer.abortable;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlCallbacks::write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &callbacks);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CurlCallbacks::header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &callbacks);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &CurlCallbacks::read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &callbacks);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &callbacks);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &CurlCallbacks::debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &callbacks);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

    CURLcode rc = CURLE_OK;
    if (QCoreApplication::instance()) {
        QObject context;
        callbacks.loopContext = &context;
        runWhileLooping([&] { rc = curl_easy_perform(curl); });
        callbacks.loopContext = nullptr;
    } else {
        rc = curl_easy_perform(curl);
    }
    callbacks.drain();
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    QString errorReply;
    {
        std::lock_guard lock(callbacks.mutex);
        if (!callbacks.lastReply.isEmpty())
            m_lastReply = callbacks.lastReply;
        errorReply = callbacks.errorReply;
    }

    long newConnections = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &newConnections);
    const bool wasConnected = m_connected;
    if (rc == CURLE_OK) {
        if (m_oneSession && wasConnected && newConnections > 0 && !prepared) {
            // The command ran in a new session the server does not tie to the old one: that session
            // is dropped without QUIT, so nothing it did (a DELE) takes effect.
            shutdownConnection(curl);
            closeHandle();
            m_sessionLost = true;
            throw lost();
        }
        m_connected = true;
        return;
    }

    const QString detail = errorBuffer[0] ? QString::fromLocal8Bit(errorBuffer).trimmed()
                                          : QString::fromLatin1(curl_easy_strerror(rc));
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    const QString reply = errorReply.isEmpty() ? m_lastReply : errorReply;
    // Whatever failed, the session is not to be trusted any more: a new one is made when asked for.
    if (!prepared) {
        // A transfer given up (Stop, or over its time) may leave the session waiting for an answer, such as the one
        // to the end of a mail's text: it is dropped at once, not closed with a command of its own whose answer
        // could be as long in coming.
        if (rc == CURLE_ABORTED_BY_CALLBACK)
            shutdownConnection(curl);
        closeHandle();
        m_sessionLost = m_oneSession && wasConnected;
        m_endedByProgram = m_sessionLost && (callbacks.overdue || callbacks.tooLarge);
    }
    if (callbacks.tooLarge)
        throw MailError(MailError::Kind::TooLarge,
                        QStringLiteral("Het antwoord van de server is %1.").arg(kv::net::largerThanAllowed(transfer.maxDownload)));
    if (callbacks.overdue)
        throw MailError(MailError::Kind::TooSlow,
                        QStringLiteral("Het antwoord van de server kwam niet binnen %1 seconden.").arg(transfer.deadlineSeconds));
    // The library's own words, for whoever looks into a fault; the logs of the run say it in Dutch.
    qCWarning(lcMail).noquote() << m_settings.host << m_settings.port << "code" << int(rc) << detail << reply;
    switch (rc) {
    case CURLE_ABORTED_BY_CALLBACK:
        throw MailError(MailError::Kind::Aborted, QStringLiteral("Zenden/Ontvangen afgebroken"));
    case CURLE_LOGIN_DENIED:
        throw MailError(MailError::Kind::Login, detail, reply, QStringLiteral("De server weigerde de aanmelding"))
            .setReasonSaysAll();
    default:
        break;
    }
    // Why the connection failed reads as in every client; the kind is the mailbox's own. A code that names no
    // such failure keeps the library's words after the sentence.
    QString connection = kv::net::connectionFailureText(rc);
    if (connection.isEmpty() && rc == CURLE_WEIRD_SERVER_REPLY)
        connection = QStringLiteral("De server gaf een antwoord dat niet bij het protocol past");
    const auto failure = [&](MailError::Kind kind, const QString& otherwise) {
        MailError e(kind, detail, reply, connection.isEmpty() ? otherwise : connection);
        if (!connection.isEmpty())
            e.setReasonSaysAll();
        return e;
    };
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
        throw failure(MailError::Kind::Connect, {});
    default:
        break;
    }
    if (code >= 400)
        throw MailError(MailError::Kind::Refused, detail, reply, QStringLiteral("De server weigerde de opdracht"))
            .setReasonSaysAll();
    if (!wasConnected && rc == CURLE_OPERATION_TIMEDOUT)
        throw failure(MailError::Kind::Connect, {});
    if (wasConnected)
        throw failure(MailError::Kind::Lost, QStringLiteral("De verbinding met de server is verbroken"));
    throw failure(MailError::Kind::Transfer, QStringLiteral("De verbinding met de server is mislukt"));
}

void MailClient::endSession(const QString& url, const QByteArray& command)
{
    if (m_connected && m_curl && !m_sessionLost) {
        Transfer t;
        t.url = url;
        t.customRequest = command;
        t.noBody = true;
        t.abortable = false;
        t.timeoutSeconds = kStopGraceSeconds;
        try {
            perform(t);
        } catch (const MailError&) {
            // No answer in time, or gone already: the connection is closed all the same.
        }
        if (m_curl)
            shutdownConnection(m_curl);
    }
    closeHandle();
    m_sessionLost = false;
    m_endedByProgram = false;
}

// ---- POP3

Pop3Client::Pop3Client(ServerSettings settings) : MailClient(std::move(settings))
{
    m_oneSession = true;
}

Pop3Client::~Pop3Client()
{
    quit();
}

void Pop3Client::configure(CURL* curl)
{
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
}

void Pop3Client::connect()
{
    if (!m_connected)
        messageCount();
}

int Pop3Client::messageCount()
{
    QByteArray headers;
    Transfer t;
    t.url = baseUrl("pop3", "pop3s");
    t.customRequest = "STAT";
    t.noBody = true;
    t.headers = &headers;
    perform(t);
    // The reply to STAT, "+OK 3 531", is the last line (a first transfer also brings the greeting and CAPA).
    const QList<QByteArray> lines = headers.trimmed().split('\n');
    QString line = QString::fromLatin1(lines.isEmpty() ? QByteArray() : lines.last()).trimmed();
    if (!line.startsWith(QLatin1String("+OK")))
        line = m_lastReply;
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    const int count = words.size() >= 2 ? words.at(1).toInt(&ok) : 0;
    if (!ok || count < 0)
        throw MailError(MailError::Kind::Transfer, QStringLiteral("Onverwacht antwoord op STAT: %1").arg(line), line);
    return count;
}

QMap<int, QString> Pop3Client::uniqueIds()
{
    QByteArray body;
    Transfer t;
    t.url = baseUrl("pop3", "pop3s");
    t.customRequest = "UIDL";
    t.download = &body;
    perform(t);
    QMap<int, QString> ids;
    for (const QByteArray& raw : body.split('\n')) {
        const QList<QByteArray> parts = raw.trimmed().split(' ');
        bool ok = false;
        const int n = parts.size() == 2 ? parts.at(0).toInt(&ok) : 0;
        if (ok && n > 0)
            ids.insert(n, QString::fromLatin1(parts.at(1)));
    }
    return ids;
}

QByteArray Pop3Client::header(int number)
{
    QByteArray body;
    Transfer t;
    t.url = baseUrl("pop3", "pop3s");
    t.customRequest = QByteArray("TOP ") + QByteArray::number(number) + " 0";
    t.download = &body;
    performForMessage(t, number, m_listed ? m_sizes.value(number, -1) : -1, true);
    return body;
}

QMap<int, qint64> Pop3Client::messageSizes()
{
    QByteArray body;
    Transfer t;
    t.url = baseUrl("pop3", "pop3s");
    t.download = &body;
    perform(t);
    QMap<int, qint64> sizes;
    for (const QByteArray& raw : body.split('\n')) {
        const QList<QByteArray> parts = raw.trimmed().split(' ');
        bool ok = false, sizeOk = false;
        const int n = parts.size() == 2 ? parts.at(0).toInt(&ok) : 0;
        const qint64 size = parts.size() == 2 ? parts.at(1).toLongLong(&sizeOk) : 0;
        if (ok && sizeOk && n > 0 && size >= 0)
            sizes.insert(n, size);
    }
    m_sizes = sizes;
    m_listed = true;
    return sizes;
}

QByteArray Pop3Client::retrieve(int number)
{
    if (!m_listed)
        messageSizes();
    const qint64 listed = m_sizes.value(number, -1);
    if (listed > kv::net::kMaxReceivedBytes)
        throw tooLargeMessage(number);
    QByteArray body;
    Transfer t;
    t.url = baseUrl("pop3", "pop3s") + QString::number(number);
    t.download = &body;
    performForMessage(t, number, listed);
    // libcurl ends a transfer whose connection closed as if it were complete. It passes a message's
    // last line break on only once the terminating line followed it: a message that ends in a line
    // break and holds at least what LIST named came whole. It may hold more: a server adds the line
    // break a message's last line lacks, and LIST does not count that one.
    if (listed >= 0 && body.endsWith("\r\n") && body.size() >= listed)
        return body;
    const QString what = listed >= 0 ? QStringLiteral("%1 van de %2 bytes kwamen binnen").arg(body.size()).arg(listed)
                                     : QStringLiteral("de server noemde de grootte ervan niet");
    throw MailError(MailError::Kind::Incomplete,
                    QStringLiteral("Bericht %1 is niet volledig ontvangen (%2); het wordt niet opgeslagen, verwerkt "
                                   "of verwijderd.")
                        .arg(number)
                        .arg(what));
}

void Pop3Client::performForMessage(Transfer& transfer, int number, qint64 listed, bool headerOnly)
{
    // A message that trickles in, or goes on past its size, does not hold the session for long.
    transfer.deadlineSeconds = m_settings.messageSeconds + std::max<qint64>(listed, 0) / kMessageBytesPerSecond;
    if (listed >= 0)
        transfer.maxDownload = std::min(kv::net::kMaxReceivedBytes, overListed(listed));
    try {
        perform(transfer);
    } catch (const MailError& e) {
        const qint64 received = transfer.download ? transfer.download->size() : 0;
        // What came of what was asked: the size LIST gave counts for the whole message only.
        const QString what = headerOnly ? QStringLiteral("De kop van bericht %1").arg(number)
                                        : QStringLiteral("Bericht %1").arg(number);
        const QString came = !headerOnly && listed >= 0 ? QStringLiteral("%1 van de %2 bytes").arg(received).arg(listed)
                                                        : QStringLiteral("%1 bytes ontvangen").arg(received);
        if (e.kind() == MailError::Kind::TooSlow)
            throw MailError(MailError::Kind::TooSlow,
                            QStringLiteral("%1 kwam niet binnen %2 seconden binnen (%3) en is niet ontvangen.")
                                .arg(what)
                                .arg(transfer.deadlineSeconds)
                                .arg(came))
                .setEndedByProgram();
        if (e.kind() != MailError::Kind::TooLarge)
            throw;
        if (transfer.maxDownload < kv::net::kMaxReceivedBytes)
            throw MailError(MailError::Kind::TooLarge,
                            QStringLiteral("%1 is veel groter dan de %2 bytes die de server voor het bericht opgaf en is "
                                           "niet ontvangen.")
                                .arg(what)
                                .arg(listed))
                .setEndedByProgram();
        throw MailError(tooLargeMessage(number)).setEndedByProgram();
    }
}

void Pop3Client::sessionEnded()
{
    m_listed = false;
    m_sizes.clear();
}

void Pop3Client::markDeleted(int number)
{
    Transfer t;
    t.url = baseUrl("pop3", "pop3s") + QString::number(number);
    t.customRequest = "DELE";
    t.noBody = true;
    t.abortable = false;
    perform(t);
}

void Pop3Client::quit()
{
    endSession(baseUrl("pop3", "pop3s"), "QUIT");
}

// ---- SMTP

SmtpClient::SmtpClient(ServerSettings settings) : MailClient(std::move(settings))
{
}

SmtpClient::~SmtpClient()
{
    close();
}

void SmtpClient::configure(CURL* curl)
{
    if (m_settings.login) {
        const QByteArray user = m_settings.user.toUtf8();
        const QByteArray password = m_settings.password.toUtf8();
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(m_settings.tls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
}

void SmtpClient::probe()
{
    CURL* curl = curl_easy_init();
    Transfer t;
    t.url = baseUrl("smtp", nullptr);
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    try {
        perform(t, curl);
    } catch (...) {
        curl_easy_cleanup(curl);
        throw;
    }
    curl_easy_cleanup(curl);
}

void SmtpClient::send(const QString& from, const QStringList& recipients, const QByteArray& message)
{
    // The envelope takes plain addresses only: nothing of an address may read as a command or a second one.
    QStringList refused;
    for (const QString& address : QStringList{from} + recipients)
        if (!isPlainAddress(address.trimmed()))
            refused << address.trimmed();
    if (!refused.isEmpty() || recipients.isEmpty())
        throw MailError(MailError::Kind::Refused,
                        refused.isEmpty() ? QStringLiteral("Het bericht heeft geen ontvanger en is niet verzonden.")
                                          : unplainAddressText(QStringLiteral("dit bericht"), refused));
    CURL* curl = handle();
    const QByteArray mailFrom = "<" + from.trimmed().toUtf8() + ">";
    curl_slist* rcpt = nullptr;
    for (const QString& r : recipients)
        rcpt = curl_slist_append(rcpt, ("<" + r.trimmed().toUtf8() + ">").constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    Transfer t;
    t.url = baseUrl("smtp", nullptr);
    t.upload = &message;
    try {
        perform(t);
    } catch (const MailError&) {
        // perform() has closed the handle after a failure.
        curl_slist_free_all(rcpt);
        throw;
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_slist_free_all(rcpt);
}

void SmtpClient::close()
{
    endSession(baseUrl("smtp", nullptr), "QUIT");
}

} // namespace kv::mail
