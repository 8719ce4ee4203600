#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;

// Plain HTTPS downloads (the update check): the peer's certificate and host name are always verified.
namespace kv::http {

class HttpError : public std::runtime_error
{
public:
    HttpError(const QString& message, bool cancelled = false, long status = 0)
        : std::runtime_error(message.toStdString()), m_cancelled(cancelled), m_status(status)
    {
    }
    QString message() const { return QString::fromStdString(what()); }
    bool cancelled() const { return m_cancelled; }
    long status() const { return m_status; }

private:
    bool m_cancelled;
    long m_status;
};

struct HttpRequest
{
    QString url;     // https:// only
    QString caFile;  // empty: the system's certificate store
    int connectTimeoutSeconds = 15;
    qint64 maxBytes = 4 * 1024 * 1024;
    // Called while the transfer runs with the bytes done and the total (0 while unknown); false stops it.
    std::function<bool(qint64 done, qint64 total)> progress;
};

// The body of a GET answered with 200. Throws HttpError for a transport or TLS failure, another status,
// a body over maxBytes or a stop by progress (cancelled()).
QByteArray get(const HttpRequest& request);
// The same, written into out as it comes.
void download(const HttpRequest& request, QIODevice& out);

} // namespace kv::http
