/*
 * Sends SOAP 1.1 requests with libcurl and checks the replies with pugixml. post configures one
 * curl handle from a SoapCall, collects the body in a size-capped Sink and reports figures through
 * ProgressState. It then turns overflow, cancellation, transport errors, non-200 statuses and SOAP
 * faults into SoapError or SoapFault, checked in that order. postResponsive runs post on a worker
 * thread and polls its progress figures on a timer, so call.progress runs on the calling thread.
 * buildEnvelope and parseReply write and read the XML on the wire.
 */
#include "platform/soap/soapclient.h"

#include "platform/net/transferfailure.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTimer>

#include <curl/curl.h>
#include <pugixml.hpp>

#include <atomic>
#include <exception>
#include <mutex>
#include <sstream>
#include <thread>

namespace kv::soap {

namespace {

Q_LOGGING_CATEGORY(lcSoap, "kv.soap")

struct Sink
{
    // cap is the most bytes the whole reply may hold; overflow records that a chunk was refused
    // because of it.
    QByteArray data;
    qint64 cap = 0;
    bool overflow = false;

    static size_t write(char* ptr, size_t size, size_t n, void* user)
    {
        auto* self = static_cast<Sink*>(user);
        const size_t len = size * n;
        // A whole chunk is refused, never cut. Returning 0 instead of len makes curl abort with a
        // write error. Example: cap 4194304, 4194300 bytes held, a 16-byte chunk arrives: 4194316
        // > cap, so it is refused.
        if (self->data.size() + qint64(len) > self->cap) {
            self->overflow = true;
            return 0;
        }
        self->data.append(ptr, qsizetype(len));
        return len;
    }
};

// Searches the subtree depth-first and ignores any prefix, so "soap:Fault" and "SOAP-ENV:Fault"
// both match "Fault".
pugi::xml_node findByLocalName(const pugi::xml_node& root, const char* name)
{
    return root.find_node([name](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && localName(n) == QLatin1String(name);
    });
}

// The detail bytes are the raw XML of the detail element's children without the element itself;
// they stay empty when there is no detail.
[[noreturn]] void throwFault(const pugi::xml_node& fault)
{
    const QString text = QString::fromUtf8(findByLocalName(fault, "faultstring").child_value()).trimmed();
    QByteArray detail;
    if (const auto d = findByLocalName(fault, "detail")) {
        std::ostringstream out;
        for (const auto& child : d.children())
            child.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        detail = QByteArray::fromStdString(out.str());
    }
    throw SoapFault(text, detail);
}

struct ProgressState
{
    // Points at the SoapCall given to post, which outlives the transfer.
    const SoapCall* call = nullptr;
    std::atomic<bool> cancelled{false};

    static int xfer(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
    {
        auto* self = static_cast<ProgressState*>(user);
        // Once cancelled, every later call returns 1 at once; a nonzero return makes curl abort
        // the transfer.
        if (self->cancelled)
            return 1;
        if (self->call->progress) {
            // curl passes download figures first; this reorders them into upload first, as
            // TransferProgress declares them.
            TransferProgress p{qint64(ulnow), qint64(ultotal), qint64(dlnow), qint64(dltotal)};
            if (!self->call->progress(p)) {
                self->cancelled = true;
                return 1;
            }
        }
        return 0;
    }
};

} // namespace

QString localName(const pugi::xml_node& node)
{
    const QString name = QString::fromUtf8(node.name());
    const qsizetype colon = name.indexOf(u':');
    // Cuts at the first colon; a name without a colon comes back whole.
    return colon < 0 ? name : name.mid(colon + 1);
}

void parseReply(const QByteArray& reply, pugi::xml_document& doc)
{
    // No DTD: entity expansion and external references are refused before parsing.
    if (reply.contains("<!DOCTYPE") || reply.contains("<!ENTITY"))
        throw SoapError(QStringLiteral("Ongeldig antwoord van de server (DTD niet toegestaan)."));
    // parse_doctype is cleared as well, so no doctype node would be kept even if one slipped past
    // the byte check.
    const pugi::xml_parse_result res = doc.load_buffer(reply.constData(), size_t(reply.size()),
                                                       pugi::parse_default & ~pugi::parse_doctype);
    if (!res)
        throw SoapError(QStringLiteral("Ongeldig antwoord van de server: %1").arg(QString::fromUtf8(res.description())));
}

QByteArray buildEnvelope(const QString& ns, const QString& opName, const QList<QPair<QString, QString>>& args)
{
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    auto env = doc.append_child("soap:Envelope");
    env.append_attribute("xmlns:soap") = "http://schemas.xmlsoap.org/soap/envelope/";
    env.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    env.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    auto body = env.append_child("soap:Body");
    auto op = body.append_child(opName.toUtf8().constData());
    // The operation element takes ns as its default namespace, so the argument children inherit
    // it.
    op.append_attribute("xmlns") = ns.toUtf8().constData();
    for (const auto& [name, value] : args)
        op.append_child(name.toUtf8().constData()).text().set(value.toUtf8().constData());
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

QByteArray post(const SoapCall& call)
{
    const bool secure = call.url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    // Credentials over plain http are refused before any handle exists; the scheme check ignores
    // case.
    if (!call.userName.isEmpty() && !secure)
        throw SoapError(QStringLiteral("Inloggegevens worden alleen over een beveiligde verbinding (https) verzonden."));
    CURL* curl = curl_easy_init();
    if (!curl)
        throw SoapError(QStringLiteral("Kan geen verbinding opzetten."));
    Sink sink;
    sink.cap = call.maxReplyBytes;
    const QByteArray url = call.url.toUtf8();
    const QByteArray ca = call.caFile.toLocal8Bit();
    const QByteArray action = "SOAPAction: \"" + call.action.toUtf8() + '"';
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, action.constData());
    // An empty Expect header keeps curl from sending "Expect: 100-continue" and waiting before the
    // body.
    headers = curl_slist_append(headers, "Expect:");
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Only http and https, and redirects are not followed, so a 3xx answer reaches the status
    // check as an HTTP error.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.envelope.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(call.envelope.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(call.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(call.timeoutSeconds));
    // Keeps curl from using signals for its timeouts, which matters because postResponsive runs
    // this on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Sink::write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    const QByteArray user = call.userName.toUtf8();
    const QByteArray password = call.password.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    ProgressState progress;
    progress.call = &call;
    // Without call.progress no callback is installed, so the transfer cannot be cancelled.
    if (call.progress) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressState::xfer);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // Read before cleanup; it stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    // Overflow and cancellation are checked before rc because both make curl return an error code
    // that would otherwise be reported as a connection failure.
    if (sink.overflow)
        throw SoapError(QStringLiteral("Antwoord van de server is te groot."));
    if (progress.cancelled)
        throw SoapError(QStringLiteral("Overdracht geannuleerd."));
    if (rc != CURLE_OK) {
        // The library's own detail goes only to the log; the thrown text is Dutch, from
        // connectionFailureText or a general fallback.
        const QString detail = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
        qCWarning(lcSoap).noquote() << "SOAP call" << call.action << "failed:" << detail;
        const QString reason = kv::net::connectionFailureText(rc);
        throw SoapError(reason.isEmpty() ? QStringLiteral("De verbinding met de server is mislukt.") : reason + u'.');
    }
    if (status != 200) {
        // A SOAP fault comes with status 500; anything else is an HTTP error.
        pugi::xml_document doc;
        bool parsed = false;
        // A body that does not parse is ignored here, so the HTTP status message is thrown instead
        // of a parse error.
        try {
            parseReply(sink.data, doc);
            parsed = true;
        } catch (const SoapError&) {
        }
        if (parsed) {
            if (const auto fault = findByLocalName(doc, "Fault"))
                throwFault(fault);
        }
        if (status == 401)
            throw SoapError(QStringLiteral("HTTP-fout 401 (Unauthorized) van de server."));
        throw SoapError(QStringLiteral("HTTP-fout %1 van de server.").arg(status));
    }
    pugi::xml_document doc;
    // A 200 reply must parse and may still carry a Fault. Only the raw bytes are returned; callers
    // parse them again.
    parseReply(sink.data, doc);
    if (const auto fault = findByLocalName(doc, "Fault"))
        throwFault(fault);
    return sink.data;
}

QByteArray postResponsive(const SoapCall& call)
{
    // The worker only stores the figures; this thread hands them to call.progress and passes its answer back.
    struct Shared
    {
        std::mutex lock;
        TransferProgress latest;
        bool fresh = false;
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        QByteArray reply;
        std::exception_ptr error;
    };
    // Shared lives on the heap because the thread's lambda holds its own copy of the pointer.
    auto shared = std::make_shared<Shared>();
    SoapCall worker = call;
    if (call.progress) {
        // The worker never runs user code; it stores the latest figures and returns false once the
        // calling thread has asked to cancel.
        worker.progress = [shared](const TransferProgress& p) {
            std::lock_guard<std::mutex> g(shared->lock);
            shared->latest = p;
            shared->fresh = true;
            return !shared->cancel.load();
        };
    }
    QEventLoop loop;
    QPointer<QEventLoop> target(&loop);
    std::thread thread([shared, worker, target] {
        try {
            shared->reply = post(worker);
        } catch (...) {
            shared->error = std::current_exception();
        }
        shared->done = true;
        // A queued quit waits in the loop's thread until the loop runs. If done turns true just
        // after the check below, exec still receives this quit and returns.
        QMetaObject::invokeMethod(target, "quit", Qt::QueuedConnection);
    });
    QTimer tick;
    // Polls every 50 ms; updates between ticks collapse into the latest one.
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!call.progress)
            return;
        TransferProgress p;
        {
            std::lock_guard<std::mutex> g(shared->lock);
            if (!shared->fresh)
                return;
            p = shared->latest;
            shared->fresh = false;
        }
        if (!call.progress(p))
            shared->cancel = true;
    });
    tick.start();
    if (!shared->done)
        loop.exec();
    tick.stop();
    // Joined before reply or error are read, so the worker's writes are complete.
    thread.join();
    // Hands over figures stored after the last tick, such as the final ones.
    if (call.progress && shared->fresh)
        call.progress(shared->latest);
    if (shared->error)
        std::rethrow_exception(shared->error);
    return shared->reply;
}

} // namespace kv::soap
