#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <stdexcept>

namespace pugi {
class xml_document;
class xml_node;
}

// One SOAP 1.1 call over HTTP(S): a POST of an envelope, the reply read as XML.
namespace kv::soap {

class SoapError : public std::runtime_error
{
public:
    explicit SoapError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A SOAP fault of the server: its faultstring (the message) and the XML of its detail element's content.
class SoapFault : public SoapError
{
public:
    SoapFault(const QString& faultString, const QByteArray& detail) : SoapError(faultString), m_detail(detail) {}
    QString faultString() const { return message(); }
    const QByteArray& detail() const { return m_detail; }

private:
    QByteArray m_detail;
};

// Bytes of a transfer so far: sent of sendTotal, received of receiveTotal (0 while unknown).
struct TransferProgress
{
    qint64 sent = 0;
    qint64 sendTotal = 0;
    qint64 received = 0;
    qint64 receiveTotal = 0;
};

struct SoapCall
{
    QString url;            // full endpoint, http:// or https://
    QString action;         // sent quoted in the SOAPAction header
    QByteArray envelope;    // UTF-8 request document
    QString caFile;         // empty: the system's certificate store
    int connectTimeoutSeconds = 15;
    int timeoutSeconds = 60;
    qint64 maxReplyBytes = 4 * 1024 * 1024;
    // HTTP Basic login of this call; refused over plain http.
    QString userName;
    QString password;
    // Called as bytes go out and come in (on the calling thread with postResponsive); false cancels the
    // transfer (SoapError "Overdracht geannuleerd.").
    std::function<bool(const TransferProgress&)> progress;
};

// Sends the call and returns the raw reply. Throws SoapError for a transport failure (a Dutch text; the
// library's own detail goes to the log, category "kv.soap"), a TLS failure
// (chain and host are always verified), an HTTP status other than 200 without a SOAP fault, a reply
// over the size cap, XML that does not parse, a document type declaration, or a SOAP fault (SoapFault).
// An HTTP 401 gives a message holding "Unauthorized".
QByteArray post(const SoapCall& call);

// post() on a worker thread while this thread's event loop keeps running (windows repaint, buttons
// answer); call.progress runs on this thread. Same results and errors as post().
QByteArray postResponsive(const SoapCall& call);

// Parses a reply; refuses document type declarations. Throws SoapError.
void parseReply(const QByteArray& reply, pugi::xml_document& doc);

// The local part of an element name ("soap:Body" -> "Body").
QString localName(const pugi::xml_node& node);

// An envelope with one body element opName in namespace ns holding the given children as text.
QByteArray buildEnvelope(const QString& ns, const QString& opName, const QList<QPair<QString, QString>>& args);

} // namespace kv::soap
