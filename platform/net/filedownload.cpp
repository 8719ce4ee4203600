/*
 * Fetches one remote file into a local file through a libcurl easy handle and ends either with
 * that file committed or with a DownloadError. downloadFile checks the URL, opens a SaveFile, sets
 * the handle's options and runs the transfer; a Transfer is shared with curl's write and progress
 * callbacks, which record why they stopped it. Those records are read before curl's own code, so a
 * cancel, a size refusal or a local write error gets its own message; any failure cancels the
 * SaveFile.
 */
#include "platform/net/filedownload.h"

#include "platform/filefailure.h"
#include "platform/net/transferfailure.h"

#include <QUrl>

#include <curl/curl.h>

namespace kv::net {

DownloadError::DownloadError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
{
}

namespace {

// Shared by both callbacks and read by downloadFile afterwards; file and request point at objects
// that outlive the curl_easy_perform call.
struct Transfer
{
    kv::SaveFile* file = nullptr;
    const DownloadRequest* request = nullptr;
    QString writeError;
    bool stopped = false;
    bool tooLarge = false;
    qint64 written = 0;

    static size_t write(char* ptr, size_t size, size_t n, void* user)
    {
        auto* self = static_cast<Transfer*>(user);
        const qint64 len = qint64(size * n);
        // The limit is checked before writing, so the file never holds more than maxBytes;
        // returning fewer bytes than offered makes curl abort with a write error.
        if (self->written + len > self->request->maxBytes) {
            self->tooLarge = true;
            return 0;
        }
        self->written += len;
        if (self->file->write(ptr, len) != len) {
            self->writeError = kv::fileWriteFailure(self->file->fileName(), *self->file);
            return 0;
        }
        return size_t(len);
    }

    static int progress(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<Transfer*>(user);
        // A non-zero return makes curl abort, and stopped tells this abort apart from the others;
        // with no callback set the transfer runs on.
        if (self->request->progress && !self->request->progress(qint64(done), qint64(total))) {
            self->stopped = true;
            return 1;
        }
        return 0;
    }
};

bool isConnectFailure(CURLcode rc, CURL* curl)
{
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return true;
    // A time-out counts as a failed connect only when the connect time stayed 0; a stall after
    // connecting is a plain failure.
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connectTime = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
        return connectTime == 0;
    }
    default:
        return false;
    }
}

} // namespace

QString displayUrl(const QString& url)
{
    QUrl u(url);
    // Text QUrl cannot parse is returned as given.
    if (!u.isValid())
        return url;
    return u.toString(QUrl::RemoveUserInfo);
}

void downloadFile(const DownloadRequest& request, const QString& target)
{
    QUrl url(request.url);
    const QString scheme = url.scheme().toLower();
    const bool ftps = scheme == u"ftps";
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"ftp" && !ftps && scheme != u"https"))
        throw DownloadError(DownloadError::Kind::Failed,
                            QStringLiteral("Ongeldig serveradres %1: alleen ftp://, ftps:// en https:// worden gebruikt.")
                                .arg(displayUrl(request.url)));
    // ftps:// here is FTP that must switch to TLS (AUTH TLS) on the URL's port.
    if (ftps)
        url.setScheme(QStringLiteral("ftp"));

    kv::SaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw DownloadError(DownloadError::Kind::Failed,
                            QStringLiteral("Kan bestand %1 niet schrijven: %2").arg(target, kv::fileWriteFailure(target, file)));

    CURL* curl = curl_easy_init();
    if (!curl)
        throw DownloadError(DownloadError::Kind::Failed, QStringLiteral("Kan geen verbinding opzetten."));
    Transfer transfer;
    transfer.file = &file;
    transfer.request = &request;
    const QByteArray urlBytes = url.toEncoded();
    const QByteArray user = request.user.toUtf8();
    const QByteArray password = request.password.toUtf8();
    const QByteArray ca = request.caFile.toLocal8Bit();
    // At least one second, so a setting of 0 or less still gives time-outs.
    const long stall = long(qMax(1, request.stallSeconds));
    char errbuf[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
    // "*" bypasses every proxy, also one set in the environment.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // An HTTP status of 400 or more fails with CURLE_HTTP_RETURNED_ERROR; the status is read back
    // afterwards for the message.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, stall);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
    // Under 1 byte per second for stall seconds aborts the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall);
    // Passive mode (EPSV, then PASV) and binary transfers: curl's FTP defaults, stated here.
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    // For ftps every connection must switch to TLS, or the transfer fails.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(ftps ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // A size the server announces is checked before the transfer, what it sends while it goes.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = curl_easy_perform(curl);
    const bool noConnection = rc != CURLE_OK && isConnectFailure(rc, curl);
    long status = 0;
    // Read before curl_easy_cleanup frees the handle; noConnection is decided before it for the
    // same reason.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    if (rc == CURLE_OK) {
        // Only here does the complete download replace target.
        if (!kv::commitSaveFile(file))
            throw DownloadError(DownloadError::Kind::Failed,
                                QStringLiteral("Kan bestand %1 niet schrijven: %2").arg(target, kv::fileWriteFailure(target, file)));
        return;
    }
    // The partial file is discarded, so target stays as it was.
    file.cancelWriting();
    // Checked before curl's code, which for a callback's stop only says aborted or write error.
    if (transfer.stopped)
        throw DownloadError(DownloadError::Kind::Cancelled, QStringLiteral("Afgebroken door de gebruiker."));
    if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw DownloadError(DownloadError::Kind::Failed,
                            QStringLiteral("Het bestand %1 is %2 en is niet opgeslagen.")
                                .arg(displayUrl(request.url), largerThanAllowed(request.maxBytes)));
    if (!transfer.writeError.isEmpty())
        throw DownloadError(DownloadError::Kind::Failed,
                            QStringLiteral("Kan bestand %1 niet schrijven: %2").arg(target, transfer.writeError));
    // The library's own words go to the log; the user reads why in Dutch.
    const QString detail = errbuf[0] ? QString::fromUtf8(errbuf).trimmed() : QString::fromUtf8(curl_easy_strerror(rc));
    throw DownloadError(noConnection ? DownloadError::Kind::NoConnection : DownloadError::Kind::Failed,
                        transferFailure(rc, status, url, detail));
}

} // namespace kv::net
