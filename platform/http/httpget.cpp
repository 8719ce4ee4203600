/*
 * Runs one HTTPS GET through libcurl's easy interface, streams the body into a QIODevice and turns
 * each way it can fail into an HttpError. Transfer is the state that the two callbacks share with
 * download: write checks bytes against the cap and passes them on, and info hands progress to the
 * caller. Each callback sets a flag and returns a value that makes curl abort, and download tests
 * those flags after curl_easy_perform, before curl's own result. get runs download into a memory
 * buffer.
 */
#include "platform/http/httpget.h"

#include "platform/filefailure.h"
#include "platform/net/transferfailure.h"

#include <QBuffer>
#include <QIODevice>
#include <QUrl>

#include <curl/curl.h>

namespace kv::http {

namespace {

struct Transfer
{
    QIODevice* out = nullptr;
    qint64 written = 0;
    // cap is request.maxBytes; the body may reach it exactly.
    qint64 cap = 0;
    bool overflow = false;
    bool writeFailed = false;
    bool stopped = false;
    const std::function<bool(qint64, qint64)>* progress = nullptr;

    // Returning anything but size * n makes curl abort; download reports the cause from the flags.
    static size_t write(char* ptr, size_t size, size_t n, void* user)
    {
        auto* self = static_cast<Transfer*>(user);
        const qint64 len = qint64(size * n);
        // A chunk that would pass the cap is refused whole, so out never holds more than cap
        // bytes.
        if (self->written + len > self->cap) {
            self->overflow = true;
            return 0;
        }
        if (self->out->write(ptr, len) != len) {
            self->writeFailed = true;
            return 0;
        }
        self->written += len;
        return size_t(len);
    }

    static int info(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<Transfer*>(user);
        // An empty progress function is skipped; one that returns false stops the transfer.
        if (self->progress && *self->progress && !(*self->progress)(qint64(done), qint64(total))) {
            self->stopped = true;
            return 1;
        }
        return 0;
    }
};

} // namespace

void download(const HttpRequest& request, QIODevice& out)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        throw HttpError(QStringLiteral("Kan geen verbinding opzetten."));
    const QByteArray url = request.url.toUtf8();
    const QByteArray ca = request.caFile.toLocal8Bit();
    char errbuf[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.out = &out;
    transfer.cap = request.maxBytes;
    transfer.progress = &request.progress;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Only https is allowed and redirects are not followed, so the request cannot move to another
    // scheme or host.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(request.connectTimeoutSeconds));
    // A transfer that stalls for a minute ends.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    // A status of 400 or more ends the transfer as CURLE_HTTP_RETURNED_ERROR, without the error
    // body being written.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::info);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // The status is read before cleanup frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    // The flags are tested before rc because an abort by a callback shows in rc only as a general
    // abort or write error. A stop by progress is the only failure marked cancelled.
    if (transfer.stopped)
        throw HttpError(QStringLiteral("Afgebroken."), true);
    if (transfer.overflow)
        throw HttpError(QStringLiteral("Antwoord van de server is te groot."));
    if (transfer.writeFailed)
        throw HttpError(QStringLiteral("Kan het bestand niet schrijven: ")
                        + (qobject_cast<QFileDevice*>(&out) ? kv::fileWriteFailure(static_cast<QFileDevice&>(out).fileName(),
                                                                                   static_cast<QFileDevice&>(out))
                                                            : out.errorString()));
    // CURLE_OK with another status, such as a redirect that is not followed, also fails.
    if (rc != CURLE_OK || status != 200) {
        // The library's own words go to the log; the user reads why in Dutch.
        const QString detail = errbuf[0] ? QString::fromUtf8(errbuf).trimmed() : QString::fromUtf8(curl_easy_strerror(rc));
        throw HttpError(net::transferFailure(rc, status, QUrl(request.url), detail), false,
                        rc == CURLE_HTTP_RETURNED_ERROR || rc == CURLE_OK ? status : 0);
    }
}

QByteArray get(const HttpRequest& request)
{
    QByteArray data;
    // The buffer writes into data, so data holds the body when download returns; on failure
    // download throws before the return.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    download(request, buffer);
    return data;
}

} // namespace kv::http
