#include "platform/soap/soapclient.h"

#include <QList>
#include <QPair>

#include <curl/curl.h>
#include <pugixml.hpp>

#include <sstream>

namespace kv::soap {

namespace {

struct Sink
{
    QByteArray data;
    qint64 cap = 0;
    bool overflow = false;

    static size_t write(char* ptr, size_t size, size_t n, void* user)
    {
        auto* self = static_cast<Sink*>(user);
        const size_t len = size * n;
        if (self->data.size() + qint64(len) > self->cap) {
            self->overflow = true;
            return 0;
        }
        self->data.append(ptr, qsizetype(len));
        return len;
    }
};

pugi::xml_node findByLocalName(const pugi::xml_node& root, const char* name)
{
    return root.find_node([name](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && localName(n) == QLatin1String(name);
    });
}

} // namespace

QString localName(const pugi::xml_node& node)
{
    const QString name = QString::fromUtf8(node.name());
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

void parseReply(const QByteArray& reply, pugi::xml_document& doc)
{
    // No DTD: entity expansion and external references are refused before parsing.
    if (reply.contains("<!DOCTYPE") || reply.contains("<!ENTITY"))
        throw SoapError(QStringLiteral("Ongeldig antwoord van de server (DTD niet toegestaan)."));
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
    op.append_attribute("xmlns") = ns.toUtf8().constData();
    for (const auto& [name, value] : args)
        op.append_child(name.toUtf8().constData()).text().set(value.toUtf8().constData());
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

QByteArray post(const SoapCall& call)
{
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
    headers = curl_slist_append(headers, "Expect:");
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.envelope.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(call.envelope.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(call.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(call.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Sink::write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (sink.overflow)
        throw SoapError(QStringLiteral("Antwoord van de server is te groot."));
    if (rc != CURLE_OK) {
        const QString detail = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
        throw SoapError(detail);
    }
    if (status != 200) {
        // A SOAP fault comes with status 500; anything else is an HTTP error.
        pugi::xml_document doc;
        bool parsed = false;
        try {
            parseReply(sink.data, doc);
            parsed = true;
        } catch (const SoapError&) {
        }
        if (parsed) {
            if (const auto fault = findByLocalName(doc, "Fault")) {
                const auto text = findByLocalName(fault, "faultstring");
                throw SoapError(QString::fromUtf8(text.child_value()).trimmed());
            }
        }
        throw SoapError(QStringLiteral("HTTP-fout %1 van de server.").arg(status));
    }
    pugi::xml_document doc;
    parseReply(sink.data, doc);
    if (const auto fault = findByLocalName(doc, "Fault"))
        throw SoapError(QString::fromUtf8(findByLocalName(fault, "faultstring").child_value()).trimmed());
    return sink.data;
}

} // namespace kv::soap
