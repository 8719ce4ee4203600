#pragma once

#include "platform/net/transferlimits.h"

#include <QString>

#include <functional>
#include <stdexcept>

// Fetching one file from a server over libcurl: ftp:// (passive, binary), ftps:// (the same with TLS asked
// for by AUTH TLS on the control and data connections) and https://. TLS always verifies the peer.
namespace kv::net {

class DownloadError : public std::runtime_error
{
public:
    enum class Kind {
        NoConnection, // the server could not be reached (name, refusal, time-out while connecting)
        Cancelled,    // the progress callback asked to stop
        Failed,       // anything else: login, TLS, a missing file, a stalled transfer, a local file
    };
    DownloadError(Kind kind, const QString& message);
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

struct DownloadRequest
{
    QString url;      // the file's full URL
    QString user;     // empty: no login (anonymous for FTP)
    QString password;
    QString caFile;   // empty: the system's certificate store
    // A transfer that moves no byte for this long is stopped; also the limit for connecting and for each reply.
    int stallSeconds = 10;
    // Most bytes the file may have: a server that sends more is stopped and nothing is kept.
    qint64 maxBytes = kMaxReceivedBytes;
    // Called during the transfer (from curl's progress callback, at least about once a second and
    // after each block); returns false to stop.
    std::function<bool(qint64 done, qint64 total)> progress;
};

// The URL as the user may see it: without a login or password written into it.
QString displayUrl(const QString& url);

// Fetches request.url into target. The file is written under a temporary name in the target's
// folder and renamed over target only when complete; on any failure (also a file larger than
// request.maxBytes) target is left as it was and nothing else is left behind.
// Throws DownloadError.
void downloadFile(const DownloadRequest& request, const QString& target);

} // namespace kv::net
