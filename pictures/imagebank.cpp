/*
 * Ties the two picture banks to their settings and to the SOAP message set. imageBankInfo holds
 * the fixed description of each bank; readImageBankConnection builds the endpoint and login from
 * the settings at call time; PutImage and GetImage wrap a request envelope in a SoapCall through
 * makeCall, send it through the given transport and parse the reply. bankErrors pulls Error
 * entries out of a fault detail, and isSafeBankImageId checks an ID against a fixed pattern.
 */
#include "pictures/imagebank.h"

#include "core/services/bedrijfsgegeven.h"
#include "core/settings/picturekeys.h"
#include "pictures/picturesettings.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"

#include <QRegularExpression>

#include <pugixml.hpp>

namespace kv::pictures {

const ImageBankInfo& imageBankInfo(int bank)
{
    // Built once on first use; each entry sits at the index of its bank number.
    static const ImageBankInfo banks[2] = {
        {0, QStringLiteral("FloraHolland"), QStringLiteral("STATUSNLD"), QStringLiteral("UPLOADCOUNTFH"),
         QStringLiteral("8713783803622"), QStringLiteral("/ccxcbb/commercialsupplierwebservice.asmx?WSDL"),
         kv::keys::BeeldUNNLD, kv::keys::BeeldPWNLD},
        {1, QStringLiteral("Plantion"), QStringLiteral("STATUSPLANTION"), QStringLiteral("UPLOADCOUNTPLANTION"),
         QStringLiteral("8713782589916"), QStringLiteral("/cgi-bin/jsmproxy.exe?imahttpin01p"),
         kv::keys::BeeldUNPlantion, kv::keys::BeeldPWPlantion},
    };
    // Any number but 1 falls back to bank 0, so the index never leaves the table.
    return banks[bank == 1 ? 1 : 0];
}

ImageBankConnection readImageBankConnection(const kv::settings::AppSettings& settings, int bank)
{
    const ImageBankInfo& info = imageBankInfo(bank);
    const kv::settings::TYqRegistry& reg = settings.Reg();
    ImageBankConnection c;
    QString host = reg.read(bank == 1 ? kv::keys::BeeldbankHostPlantion : kv::keys::BeeldbankHostFH).trimmed();
    while (host.endsWith(u'/'))
        host.chop(1);
    // An empty host leaves endpoint empty.
    if (!host.isEmpty()) {
        // The scheme may be typed with the host; a login only travels over https (the SOAP client refuses it).
        if (!host.contains(QLatin1String("://")))
            host.prepend(QStringLiteral("https://"));
        c.endpoint = host + info.servicePath;
    }
    c.userName = reg.read(info.userKey).trimmed();
    c.password = PictureSettings::readSecret(settings, info.passwordKey).trimmed();
    c.caFile = reg.read(kv::keys::BeeldbankCAfile).trimmed();
    return c;
}

SoapTransport responsiveTransport()
{
    // Wraps postResponsive as a SoapTransport, so PutImage and GetImage take it or any other
    // function of the same shape.
    return [](const kv::soap::SoapCall& call) { return kv::soap::postResponsive(call); };
}

namespace {

kv::soap::SoapCall makeCall(const ImageBankConnection& connection, const QString& operation, QByteArray envelope,
                            const std::function<bool(const kv::soap::TransferProgress&)>& progress)
{
    kv::soap::SoapCall call;
    call.url = connection.endpoint;
    call.action = bank::soapAction(operation);
    call.envelope = std::move(envelope);
    call.caFile = connection.caFile;
    call.userName = connection.userName;
    call.password = connection.password;
    call.progress = progress;
    call.timeoutSeconds = 30 * 60; // a whole archive of pictures travels in one message
    return call;
}

} // namespace

bank::PutImagesResponse PutImage(const ImageBankConnection& connection, const bank::PutImagesRequest& request,
                                 const SoapTransport& transport,
                                 const std::function<bool(const kv::soap::TransferProgress&)>& progress)
{
    kv::soap::SoapCall call = makeCall(connection, QStringLiteral("PutImage"), bank::writeEnvelope(request), progress);
    // The reply to an upload is capped at 16 MiB.
    call.maxReplyBytes = 16 * 1024 * 1024;
    return bank::readPutImagesResponse(transport(call));
}

bank::ImagesResponse GetImage(const ImageBankConnection& connection, const bank::ImagesRequest& request,
                              const SoapTransport& transport,
                              const std::function<bool(const kv::soap::TransferProgress&)>& progress)
{
    kv::soap::SoapCall call = makeCall(connection, QStringLiteral("GetImage"), bank::writeEnvelope(request), progress);
    // The cap is 1536 MiB, that is 1.5 GiB, computed in 64 bits.
    call.maxReplyBytes = qint64(1536) * 1024 * 1024; // every picture of the company
    return bank::readImagesResponse(transport(call));
}

QString mainCompanyGln(kv::db::Connection& connection)
{
    return kv::core::GetBedrijfsgegeven(connection, 0, 0, QStringLiteral("BedrEAN"));
}

QList<BankError> bankErrors(const QByteArray& detail)
{
    QList<BankError> out;
    // A detail that mentions a document type or entity declaration is refused before parsing and
    // gives no errors; the parse also leaves out DOCTYPE nodes.
    if (detail.contains("<!DOCTYPE") || detail.contains("<!ENTITY"))
        return out;
    pugi::xml_document doc;
    // The wrapper gives the detail one root, so a detail of several sibling elements, or of bare
    // text, still parses.
    const QByteArray wrapped = "<detail>" + detail + "</detail>";
    if (!doc.load_buffer(wrapped.constData(), size_t(wrapped.size()), pugi::parse_default & ~pugi::parse_doctype))
        return out;
    auto local = [](const pugi::xml_node& n) { return kv::soap::localName(n); };
    // find_node searches depth-first below in; when nothing matches, the null node's child_value
    // is empty, so the field is an empty string.
    auto firstText = [&local](const pugi::xml_node& in, const char* name) {
        const pugi::xml_node n = in.find_node([&](const pugi::xml_node& c) {
            return c.type() == pugi::node_element && local(c) == QLatin1String(name);
        });
        return QString::fromUtf8(n.child_value()).trimmed();
    };
    struct Walker : pugi::xml_tree_walker
    {
        std::vector<pugi::xml_node> found;
        // Returning true keeps the walk going, so Error elements at every depth, nested ones
        // included, are collected in document order.
        bool for_each(pugi::xml_node& n) override
        {
            if (n.type() == pugi::node_element && kv::soap::localName(n) == QLatin1String("Error"))
                found.push_back(n);
            return true;
        }
    } walker;
    doc.traverse(walker);
    for (const pugi::xml_node& e : walker.found)
        out.append({firstText(e, "Severity"), firstText(e, "ErrorCode"), firstText(e, "ErrorLocation"),
                    firstText(e, "DescriptionText")});
    return out;
}

bool isSafeBankImageId(const QString& id)
{
    // Anchored at both ends, so the whole ID must be 1 to 13 of the listed characters; slashes,
    // dots and spaces fail.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,13}$"));
    return re.match(id).hasMatch();
}

} // namespace kv::pictures
