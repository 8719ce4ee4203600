/*
 * Converts the image bank's request and response messages between their C++ structures and SOAP
 * envelopes, in both directions. Writing walks each structure through overloaded write functions.
 * Leaf types set element text and any optional attributes, and aggregates call member once per
 * field: member skips empty optionals and repeats vectors. envelope then wraps the result under a
 * prefixed message root. Reading mirrors this: messageRoot parses and checks the envelope, then
 * read overloads fill each field through field, matching elements and attributes by local name.
 * Fixed string lists translate integer or enum code values to their wire text by position.
 */
#include "pictures/imagebankmessages.h"

#include "platform/soap/soapclient.h"

#include <QTimeZone>

#include <pugixml.hpp>

#include <sstream>

namespace kv::pictures::bank {

namespace {

// Namespace URI bound to the "soap" prefix on written envelopes; the reader never checks it
// because it matches by local name only.
const char* const kSoapNs = "http://schemas.xmlsoap.org/soap/envelope/";

// Wire strings for image categories, indexed by the integer category value: categoryXml(1) gives
// "Commercial" and categoryFromXml("Batch") gives 2. The position in the list is the mapping, so
// reordering or inserting entries changes the meaning of every stored value.
const QStringList& categories()
{
    static const QStringList list{QStringLiteral("Standard"), QStringLiteral("Commercial"), QStringLiteral("Batch"),
                                  QStringLiteral("Manufacturer"), QStringLiteral("Supplier")};
    return list;
}

// Wire strings for image subjects, indexed the same way: subjectXml(0) is "Plant" and
// subjectFromXml("Box") is 5.
const QStringList& subjects()
{
    static const QStringList list{QStringLiteral("Plant"),  QStringLiteral("Tray"), QStringLiteral("LoadCarrier"),
                                  QStringLiteral("Branch"), QStringLiteral("Flower"), QStringLiteral("Box"),
                                  QStringLiteral("Bunch"),  QStringLiteral("Bucket")};
    return list;
}

// Wire codes for TradeItemCodeContentType, looked up by the enum's integer value: position 0 is
// "57" and position 3 is "152".
const QStringList& tradeItems()
{
    static const QStringList list{QStringLiteral("57"), QStringLiteral("67"), QStringLiteral("128"),
                                  QStringLiteral("152")};
    return list;
}

// Wire codes for TotalTypeCodeContentType by integer value; reading maps any code not in this list
// to position 0.
const QStringList& totalTypes()
{
    static const QStringList list{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("55"), QStringLiteral("71"),
                                  QStringLiteral("449")};
    return list;
}

// --- Writing ---

using Node = pugi::xml_node;

// Always appends and never reuses an existing child, so two calls with the same name give two
// sibling elements.
Node child(Node parent, const char* name)
{
    return parent.append_child(name);
}

// Converts to UTF-8 because pugixml stores char data and the document is saved as UTF-8.
void setText(Node n, const QString& text)
{
    n.text().set(text.toUtf8().constData());
}

// An empty optional adds no attribute at all, but a present empty string still writes name="".
void attr(Node n, const char* name, const std::optional<QString>& value)
{
    if (value)
        n.append_attribute(name) = value->toUtf8().constData();
}

// pugixml writes the integer as decimal text; intAttrOf parses it back.
void attr(Node n, const char* name, const std::optional<int>& value)
{
    if (value)
        n.append_attribute(name) = *value;
}

// Sets the element text first, then each scheme attribute that has a value.
void write(Node n, const IDType& v)
{
    setText(n, v.text);
    attr(n, "schemeID", v.schemeID);
    attr(n, "schemeName", v.schemeName);
    attr(n, "schemeAgencyID", v.schemeAgencyID);
    attr(n, "schemeAgencyName", v.schemeAgencyName);
    attr(n, "schemeVersionID", v.schemeVersionID);
    attr(n, "schemeDataURI", v.schemeDataURI);
    attr(n, "schemeURI", v.schemeURI);
}

void write(Node n, const CodeType& v)
{
    setText(n, v.text);
    attr(n, "listID", v.listID);
    attr(n, "listAgencyID", v.listAgencyID);
    attr(n, "listAgencyName", v.listAgencyName);
    attr(n, "listName", v.listName);
    attr(n, "listVersionID", v.listVersionID);
    attr(n, "name", v.name_);
    attr(n, "languageCode", v.languageCode);
    attr(n, "listURI", v.listURI);
    attr(n, "listSchemeURI", v.listSchemeURI);
}

void write(Node n, const TextType& v)
{
    setText(n, v.text);
    attr(n, "languageCode", v.languageCode);
}

void write(Node n, const DocumentStatusCodeType& v)
{
    setText(n, v.text);
    attr(n, "listID", v.listID);
    attr(n, "listAgencyID", v.listAgencyID);
    attr(n, "listVersionID", v.listVersionID);
    attr(n, "name", v.name_);
}

void write(Node n, const DocumentCodeType& v)
{
    setText(n, v.text);
    attr(n, "listID", v.listID);
    attr(n, "listAgencyID", v.listAgencyID);
    attr(n, "listVersionID", v.listVersionID);
}

void write(Node n, const CountryIDType& v)
{
    setText(n, v.text);
    attr(n, "schemeID", v.schemeID);
    attr(n, "schemeAgencyID", v.schemeAgencyID);
    attr(n, "schemeVersionID", v.schemeVersionID);
}

void write(Node n, const MeasureType& v)
{
    setText(n, v.text);
    attr(n, "unitCode", v.unitCode);
}

// The payload bytes are set as they are, without UTF-8 conversion, so they must already be in the
// text form that goes on the wire.
void write(Node n, const BinaryObjectType& v)
{
    n.text().set(v.text.constData());
    attr(n, "format", v.format);
    attr(n, "mimeCode", v.mimeCode);
    attr(n, "encodingCode", v.encodingCode);
    attr(n, "uri", v.uri);
    attr(n, "fileName", v.fileName);
}

// A category outside the list writes an empty element, because categoryXml returns an empty string
// for such indexes.
void write(Node n, const ImageCategoryCodeType& v)
{
    setText(n, categoryXml(v.value));
}

void write(Node n, const ImageSubjectCodeType& v)
{
    setText(n, subjectXml(v.value));
}

// Enum value 2, for example, writes "128".
void write(Node n, const TradeItemCodeType& v)
{
    setText(n, tradeItemXml(v.value));
}

void write(Node n, const TotalTypeCodeType& v)
{
    setText(n, totalTypeXml(v.value));
}

// An invalid date-time writes an empty element; see xmlDateTime.
void write(Node n, const QDateTime& v)
{
    setText(n, xmlDateTime(v));
}

void write(Node n, const QString& v)
{
    setText(n, v);
}

// Writes only the literals true and false; the reader also accepts 1.
void write(Node n, bool v)
{
    n.text().set(v ? "true" : "false");
}

// Aggregates, declared here for the member templates.
void write(Node n, const ReferencedDocumentType& v);
void write(Node n, const TradeNoteType& v);
void write(Node n, const SpecifiedCommunicationType& v);
void write(Node n, const TradeContactType& v);
void write(Node n, const PostBoxAddressType& v);
void write(Node n, const StructuredAddressType& v);
void write(Node n, const UnstructuredAddressType& v);
void write(Node n, const PartyType& v);
void write(Node n, const CharacteristicType& v);
void write(Node n, const PackageType& v);
void write(Node n, const TotalType& v);
void write(Node n, const ProductType& v);
void write(Node n, const PeriodType& v);
void write(Node n, const ImageLineItemType& v);
void write(Node n, const ImageRequestLineItemType& v);
void write(Node n, const Header& v);
void write(Node n, const ImagesType& v);
void write(Node n, const ImagesRequestType& v);
void write(Node n, const ImageAcknowledge& v);

// Generic field writer: creates the named child, then dispatches on the value's type to the
// matching write overload.
template <typename T>
void member(Node parent, const char* name, const T& value)
{
    write(child(parent, name), value);
}

// An empty optional produces no element, so the receiver sees a missing field rather than a blank
// one.
template <typename T>
void member(Node parent, const char* name, const std::optional<T>& value)
{
    if (value)
        member(parent, name, *value);
}

// Writes one sibling element per item, in vector order and all with the same name; an empty vector
// writes nothing.
template <typename T>
void member(Node parent, const char* name, const std::vector<T>& values)
{
    for (const T& v : values)
        member(parent, name, v);
}

// The order of these calls is the element order on the wire. The reader looks each name up
// separately, so changing the order here affects only the output.
void write(Node n, const ReferencedDocumentType& v)
{
    member(n, "IssuerAssignedID", v.IssuerAssignedID);
    member(n, "URIID", v.URIID);
    member(n, "IssueDateTime", v.IssueDateTime);
    member(n, "StatusCode", v.StatusCode);
    member(n, "CopyIndicator", v.CopyIndicator);
    member(n, "LineID", v.LineID);
    member(n, "LineStatusCode", v.LineStatusCode);
    member(n, "TypeCode", v.TypeCode);
}

void write(Node n, const TradeNoteType& v)
{
    member(n, "SubjectCode", v.SubjectCode);
    member(n, "Content", v.Content);
    member(n, "ContentCode", v.ContentCode);
}

void write(Node n, const SpecifiedCommunicationType& v)
{
    member(n, "URIID", v.URIID);
    member(n, "CompleteNumber", v.CompleteNumber);
}

void write(Node n, const TradeContactType& v)
{
    member(n, "ID", v.ID);
    member(n, "PersonName", v.PersonName);
    member(n, "DepartmentName", v.DepartmentName);
    member(n, "TypeCode", v.TypeCode);
    member(n, "TelephoneSpecifiedCommunication", v.TelephoneSpecifiedCommunication);
    member(n, "DirectTelephoneSpecifiedCommunication", v.DirectTelephoneSpecifiedCommunication);
    member(n, "MobileTelephoneSpecifiedCommunication", v.MobileTelephoneSpecifiedCommunication);
    member(n, "FaxSpecifiedCommunication", v.FaxSpecifiedCommunication);
    member(n, "TelexSpecifiedCommunication", v.TelexSpecifiedCommunication);
    member(n, "EmailURISpecifiedCommunication", v.EmailURISpecifiedCommunication);
}

void write(Node n, const PostBoxAddressType& v)
{
    member(n, "PostcodeCode", v.PostcodeCode);
    member(n, "PostOfficeBox", v.PostOfficeBox);
    member(n, "CityName", v.CityName);
    member(n, "CountryID", v.CountryID);
    member(n, "CountrySubDivisionName", v.CountrySubDivisionName);
    member(n, "CountryName", v.CountryName);
}

void write(Node n, const StructuredAddressType& v)
{
    member(n, "ID", v.ID);
    member(n, "PostcodeCode", v.PostcodeCode);
    member(n, "BuildingName", v.BuildingName);
    member(n, "StreetName", v.StreetName);
    member(n, "CityName", v.CityName);
    member(n, "CountryID", v.CountryID);
    member(n, "CitySubDivisionName", v.CitySubDivisionName);
    member(n, "CountryName", v.CountryName);
    member(n, "CountrySubDivisionName", v.CountrySubDivisionName);
    member(n, "BlockName", v.BlockName);
    member(n, "PlotIdentification", v.PlotIdentification);
}

void write(Node n, const UnstructuredAddressType& v)
{
    member(n, "ID", v.ID);
    member(n, "PostcodeCode", v.PostcodeCode);
    member(n, "LineOne", v.LineOne);
    member(n, "LineTwo", v.LineTwo);
    member(n, "LineThree", v.LineThree);
    member(n, "LineFour", v.LineFour);
    member(n, "LineFive", v.LineFive);
    member(n, "CityName", v.CityName);
    member(n, "CountryID", v.CountryID);
    member(n, "CitySubDivisionName", v.CitySubDivisionName);
    member(n, "CountryName", v.CountryName);
    member(n, "CountrySubDivisionName", v.CountrySubDivisionName);
}

// The C++ field Name_ is written under the element name Name.
void write(Node n, const PartyType& v)
{
    member(n, "PrimaryID", v.PrimaryID);
    member(n, "AdditionalID", v.AdditionalID);
    member(n, "TaxID", v.TaxID);
    member(n, "Name", v.Name_);
    member(n, "PostalStructuredAddress", v.PostalStructuredAddress);
    member(n, "PostalUnstructuredAddress", v.PostalUnstructuredAddress);
    member(n, "PostalPostBoxAddress", v.PostalPostBoxAddress);
    member(n, "DefinedTradeContact", v.DefinedTradeContact);
}

void write(Node n, const CharacteristicType& v)
{
    member(n, "Id", v.Id);
    member(n, "TypeCode", v.TypeCode);
    member(n, "DescriptionText", v.DescriptionText);
    member(n, "ValueCode", v.ValueCode);
    member(n, "MinimumValueCode", v.MinimumValueCode);
    member(n, "MaximumValueCode", v.MaximumValueCode);
    member(n, "ValueMeasure", v.ValueMeasure);
    member(n, "ValueText", v.ValueText);
}

void write(Node n, const PackageType& v)
{
    member(n, "TypeCode", v.TypeCode);
    member(n, "Quantity", v.Quantity);
    member(n, "PositionObjectCode", v.PositionObjectCode);
    member(n, "MaterialCode", v.MaterialCode);
}

void write(Node n, const TotalType& v)
{
    member(n, "ProductQuantity", v.ProductQuantity);
    member(n, "TypeCode", v.TypeCode);
}

void write(Node n, const ProductType& v)
{
    member(n, "ID", v.ID);
    member(n, "IndustryAssignedID", v.IndustryAssignedID);
    member(n, "CustomerAssignedID", v.CustomerAssignedID);
    member(n, "SupplierAssignedID", v.SupplierAssignedID);
    member(n, "ManufacturerAssignedID", v.ManufacturerAssignedID);
    member(n, "CustomsAssignedTariffID", v.CustomsAssignedTariffID);
    member(n, "ManufacturerAssignedLotID", v.ManufacturerAssignedLotID);
    member(n, "DescriptionText", v.DescriptionText);
    member(n, "TypeCode", v.TypeCode);
    member(n, "ProductGroupID", v.ProductGroupID);
    member(n, "StatusCode", v.StatusCode);
    member(n, "ApplicableCharacteristics", v.ApplicableCharacteristics);
    member(n, "ApplicableGoodsCharacteristics", v.ApplicableGoodsCharacteristics);
    member(n, "SubstituteProduct", v.SubstituteProduct);
    member(n, "SubstitutedProduct", v.SubstitutedProduct);
    member(n, "IncludedProduct", v.IncludedProduct);
    member(n, "ApplicablePackaging", v.ApplicablePackaging);
    member(n, "ReferencedDocument", v.ReferencedDocument);
    member(n, "OriginCountry", v.OriginCountry);
    member(n, "SuppliedFromCountry", v.SuppliedFromCountry);
    member(n, "ManufacturerParty", v.ManufacturerParty);
    member(n, "EndUserParty", v.EndUserParty);
    member(n, "ApplicableTotal", v.ApplicableTotal);
}

void write(Node n, const PeriodType& v)
{
    member(n, "StartDateTime", v.StartDateTime);
    member(n, "EndDateTime", v.EndDateTime);
}

// ValidityPeriod is handled inline rather than through member because it is an optional wrapped in
// a second optional.
void write(Node n, const ImageLineItemType& v)
{
    member(n, "ID", v.ID);
    member(n, "CategoryCode", v.CategoryCode);
    member(n, "DocumentStatusCode", v.DocumentStatusCode);
    member(n, "TakenDateTime", v.TakenDateTime);
    member(n, "ReferencedDocument", v.ReferencedDocument);
    member(n, "AdditionalInformationTradeNote", v.AdditionalInformationTradeNote);
    member(n, "SupplierParty", v.SupplierParty);
    member(n, "CopyrightOwnerParty", v.CopyrightOwnerParty);
    member(n, "Product", v.Product);
    // Three cases: an outer value holding an inner value writes the element with its dates; an
    // outer value with an empty inner one writes an empty ValidityPeriod element; an empty outer
    // optional writes nothing. read for ImageLineItemType maps these back.
    if (v.ValidityPeriod) {
        Node period = child(n, "ValidityPeriod");
        if (*v.ValidityPeriod)
            write(period, **v.ValidityPeriod);
    }
    member(n, "SubjectCode", v.SubjectCode);
    member(n, "DigitalImageBinaryObject", v.DigitalImageBinaryObject);
}

// Same layout as ImageLineItemType, except that ValidityPeriod is a single optional and the image
// payload is replaced by a request indicator.
void write(Node n, const ImageRequestLineItemType& v)
{
    member(n, "ID", v.ID);
    member(n, "CategoryCode", v.CategoryCode);
    member(n, "DocumentStatusCode", v.DocumentStatusCode);
    member(n, "TakenDateTime", v.TakenDateTime);
    member(n, "ReferencedDocument", v.ReferencedDocument);
    member(n, "AdditionalInformationTradeNote", v.AdditionalInformationTradeNote);
    member(n, "SupplierParty", v.SupplierParty);
    member(n, "CopyrightOwnerParty", v.CopyrightOwnerParty);
    member(n, "Product", v.Product);
    member(n, "ValidityPeriod", v.ValidityPeriod);
    member(n, "SubjectCode", v.SubjectCode);
    member(n, "DigitalImageBinaryObjectRequestIndicator", v.DigitalImageBinaryObjectRequestIndicator);
}

// UserName and Password go out as plain element text inside the header.
void write(Node n, const Header& v)
{
    member(n, "UserName", v.UserName);
    member(n, "Password", v.Password);
    member(n, "MessageID", v.MessageID);
    member(n, "MessageDateTime", v.MessageDateTime);
    member(n, "MessageSerial", v.MessageSerial);
    member(n, "ReferencedDocument", v.ReferencedDocument);
}

void write(Node n, const ImagesType& v)
{
    member(n, "AgentParty", v.AgentParty);
    member(n, "SupplierParty", v.SupplierParty);
    member(n, "ImageLine", v.ImageLine);
}

void write(Node n, const ImagesRequestType& v)
{
    member(n, "AgentParty", v.AgentParty);
    member(n, "ImageRequestLine", v.ImageRequestLine);
}

void write(Node n, const ImageAcknowledge& v)
{
    member(n, "ReferencedDocument", v.ReferencedDocument);
    member(n, "ImageResult", v.ImageResult);
}

// The envelope with the message root (in M, prefix "m"; its members unqualified) in the body.
template <typename Fill>
QByteArray envelope(const char* rootName, Fill fill)
{
    // The document owns every node created below; it lives only until the serialized bytes are
    // returned.
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    // Prefixes are part of the literal element names because pugixml does no namespace processing;
    // the xmlns attributes are what bind them.
    Node env = doc.append_child("soap:Envelope");
    env.append_attribute("xmlns:soap") = kSoapNs;
    Node body = env.append_child("soap:Body");
    // Only the root gets a prefix. Children added by fill have none, and since no default
    // namespace is declared they are in no namespace.
    Node root = body.append_child((std::string("m:") + rootName).c_str());
    root.append_attribute("xmlns:m") = ns::M;
    // fill receives the root and must add everything below it before the document is saved.
    fill(root);
    std::ostringstream out;
    // format_raw writes no indentation or line breaks, so no added whitespace ends up inside text
    // nodes such as binary payloads.
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

// --- Reading (by local name, so that any prefix or default namespace of the peer reads the same) ---

QString local(const Node& n)
{
    // Compares names without their prefix, so readers accept whatever prefix or default namespace
    // the peer uses.
    return kv::soap::localName(n);
}

// Returns every direct element child with a matching local name, in document order; text nodes,
// comments and deeper descendants are skipped. A null parent has no children, so it gives an empty
// vector.
std::vector<Node> children(const Node& parent, const char* name)
{
    std::vector<Node> out;
    for (Node c : parent.children())
        if (c.type() == pugi::node_element && local(c) == QLatin1String(name))
            out.push_back(c);
    return out;
}

// Returns the first matching direct child, or a null node if there is none. Single-value fields
// therefore ignore any duplicates after the first.
Node first(const Node& parent, const char* name)
{
    for (Node c : parent.children())
        if (c.type() == pugi::node_element && local(c) == QLatin1String(name))
            return c;
    return {};
}

// A null or empty node gives an empty string. Text is not trimmed here; each reader decides
// whether to trim.
QString text(const Node& n)
{
    return QString::fromUtf8(n.text().get());
}

// Strips any prefix from each attribute name before comparing, so "x:unitCode" matches "unitCode".
// If several attributes share a local name, the first one wins.
std::optional<QString> attrOf(const Node& n, const char* name)
{
    for (pugi::xml_attribute a : n.attributes()) {
        QString an = QString::fromUtf8(a.name());
        const qsizetype colon = an.indexOf(u':');
        if (colon >= 0)
            an = an.mid(colon + 1);
        if (an == QLatin1String(name))
            return QString::fromUtf8(a.value());
    }
    return std::nullopt;
}

// Trims first, so " 9 " gives 9. A present value that is not a whole number, such as "12a", gives
// nullopt just like a missing attribute.
std::optional<int> intAttrOf(const Node& n, const char* name)
{
    const auto v = attrOf(n, name);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const int i = v->trimmed().toInt(&ok);
    return ok ? std::optional<int>(i) : std::nullopt;
}

// Every attribute field is assigned, and missing ones become nullopt, so reading into a reused
// object keeps no stale attribute values.
void read(const Node& n, IDType& v)
{
    v.text = text(n);
    v.schemeID = attrOf(n, "schemeID");
    v.schemeName = attrOf(n, "schemeName");
    // schemeAgencyID is the only numeric attribute of this type; the others keep their raw text.
    v.schemeAgencyID = intAttrOf(n, "schemeAgencyID");
    v.schemeAgencyName = attrOf(n, "schemeAgencyName");
    v.schemeVersionID = attrOf(n, "schemeVersionID");
    v.schemeDataURI = attrOf(n, "schemeDataURI");
    v.schemeURI = attrOf(n, "schemeURI");
}

void read(const Node& n, CodeType& v)
{
    v.text = text(n);
    v.listID = attrOf(n, "listID");
    v.listAgencyID = intAttrOf(n, "listAgencyID");
    v.listAgencyName = attrOf(n, "listAgencyName");
    v.listName = attrOf(n, "listName");
    v.listVersionID = attrOf(n, "listVersionID");
    v.name_ = attrOf(n, "name");
    v.languageCode = attrOf(n, "languageCode");
    v.listURI = attrOf(n, "listURI");
    v.listSchemeURI = attrOf(n, "listSchemeURI");
}

void read(const Node& n, TextType& v)
{
    v.text = text(n);
    v.languageCode = attrOf(n, "languageCode");
}

void read(const Node& n, DocumentStatusCodeType& v)
{
    v.text = text(n);
    v.listID = attrOf(n, "listID");
    v.listAgencyID = intAttrOf(n, "listAgencyID");
    v.listVersionID = attrOf(n, "listVersionID");
    v.name_ = attrOf(n, "name");
}

void read(const Node& n, DocumentCodeType& v)
{
    v.text = text(n);
    v.listID = attrOf(n, "listID");
    v.listAgencyID = intAttrOf(n, "listAgencyID");
    v.listVersionID = attrOf(n, "listVersionID");
}

void read(const Node& n, CountryIDType& v)
{
    v.text = text(n);
    v.schemeID = attrOf(n, "schemeID");
    v.schemeAgencyID = intAttrOf(n, "schemeAgencyID");
    v.schemeVersionID = attrOf(n, "schemeVersionID");
}

void read(const Node& n, MeasureType& v)
{
    v.text = text(n);
    v.unitCode = attrOf(n, "unitCode");
}

// Keeps the payload as raw bytes with surrounding whitespace trimmed; it is not decoded.
void read(const Node& n, BinaryObjectType& v)
{
    v.text = QByteArray(n.text().get()).trimmed();
    v.format = attrOf(n, "format");
    v.mimeCode = attrOf(n, "mimeCode");
    v.encodingCode = attrOf(n, "encodingCode");
    v.uri = attrOf(n, "uri");
    v.fileName = attrOf(n, "fileName");
}

// An unknown category stores -1 from categoryFromXml; writing that value back produces an empty
// element.
void read(const Node& n, ImageCategoryCodeType& v)
{
    v.value = categoryFromXml(text(n).trimmed());
}

void read(const Node& n, ImageSubjectCodeType& v)
{
    v.value = subjectFromXml(text(n).trimmed());
}

void read(const Node& n, TradeItemCodeType& v)
{
    // Unknown or empty codes fall back to enum value 0, unlike categories, which give -1: "152"
    // gives 3, while "99" gives 0.
    const qsizetype i = tradeItems().indexOf(text(n).trimmed());
    v.value = TradeItemCodeContentType(i < 0 ? 0 : i);
}

void read(const Node& n, TotalTypeCodeType& v)
{
    const qsizetype i = totalTypes().indexOf(text(n).trimmed());
    v.value = TotalTypeCodeContentType(i < 0 ? 0 : i);
}

// Text that cannot be parsed gives an invalid QDateTime.
void read(const Node& n, QDateTime& v)
{
    v = parseXmlDateTime(text(n).trimmed());
}

void read(const Node& n, QString& v)
{
    v = text(n);
}

// Only trimmed "true" or "1" count as true; "True", "yes" or empty text give false.
void read(const Node& n, bool& v)
{
    const QString t = text(n).trimmed();
    v = t == QLatin1String("true") || t == QLatin1String("1");
}

// Aggregates, declared here for the field templates.
void read(const Node& n, ReferencedDocumentType& v);
void read(const Node& n, TradeNoteType& v);
void read(const Node& n, SpecifiedCommunicationType& v);
void read(const Node& n, TradeContactType& v);
void read(const Node& n, PostBoxAddressType& v);
void read(const Node& n, StructuredAddressType& v);
void read(const Node& n, UnstructuredAddressType& v);
void read(const Node& n, PartyType& v);
void read(const Node& n, CharacteristicType& v);
void read(const Node& n, PackageType& v);
void read(const Node& n, TotalType& v);
void read(const Node& n, ProductType& v);
void read(const Node& n, PeriodType& v);
void read(const Node& n, ImageLineItemType& v);
void read(const Node& n, ImageRequestLineItemType& v);
void read(const Node& n, Header& v);
void read(const Node& n, ImagesType& v);
void read(const Node& n, ImagesRequestType& v);
void read(const Node& n, ImageAcknowledge& v);

// For a non-optional field, a missing element leaves the target untouched, so its default or
// earlier value stays.
template <typename T>
void field(const Node& parent, const char* name, T& value)
{
    if (Node n = first(parent, name))
        read(n, value);
}

// Reads into a fresh default value and assigns it only afterwards. An absent element therefore
// leaves the optional empty, while a present but empty element still sets it.
template <typename T>
void field(const Node& parent, const char* name, std::optional<T>& value)
{
    if (Node n = first(parent, name)) {
        T v{};
        read(n, v);
        value = std::move(v);
    }
}

// Appends to whatever the vector already holds; it never clears it first.
template <typename T>
void field(const Node& parent, const char* name, std::vector<T>& values)
{
    for (const Node& n : children(parent, name)) {
        T v{};
        read(n, v);
        values.push_back(std::move(v));
    }
}

// Each field is looked up by name on its own, so element order in the input does not matter and
// unknown elements are ignored.
void read(const Node& n, ReferencedDocumentType& v)
{
    field(n, "IssuerAssignedID", v.IssuerAssignedID);
    field(n, "URIID", v.URIID);
    field(n, "IssueDateTime", v.IssueDateTime);
    field(n, "StatusCode", v.StatusCode);
    field(n, "CopyIndicator", v.CopyIndicator);
    field(n, "LineID", v.LineID);
    field(n, "LineStatusCode", v.LineStatusCode);
    field(n, "TypeCode", v.TypeCode);
}

void read(const Node& n, TradeNoteType& v)
{
    field(n, "SubjectCode", v.SubjectCode);
    field(n, "Content", v.Content);
    field(n, "ContentCode", v.ContentCode);
}

void read(const Node& n, SpecifiedCommunicationType& v)
{
    field(n, "URIID", v.URIID);
    field(n, "CompleteNumber", v.CompleteNumber);
}

void read(const Node& n, TradeContactType& v)
{
    field(n, "ID", v.ID);
    field(n, "PersonName", v.PersonName);
    field(n, "DepartmentName", v.DepartmentName);
    field(n, "TypeCode", v.TypeCode);
    field(n, "TelephoneSpecifiedCommunication", v.TelephoneSpecifiedCommunication);
    field(n, "DirectTelephoneSpecifiedCommunication", v.DirectTelephoneSpecifiedCommunication);
    field(n, "MobileTelephoneSpecifiedCommunication", v.MobileTelephoneSpecifiedCommunication);
    field(n, "FaxSpecifiedCommunication", v.FaxSpecifiedCommunication);
    field(n, "TelexSpecifiedCommunication", v.TelexSpecifiedCommunication);
    field(n, "EmailURISpecifiedCommunication", v.EmailURISpecifiedCommunication);
}

void read(const Node& n, PostBoxAddressType& v)
{
    field(n, "PostcodeCode", v.PostcodeCode);
    field(n, "PostOfficeBox", v.PostOfficeBox);
    field(n, "CityName", v.CityName);
    field(n, "CountryID", v.CountryID);
    field(n, "CountrySubDivisionName", v.CountrySubDivisionName);
    field(n, "CountryName", v.CountryName);
}

void read(const Node& n, StructuredAddressType& v)
{
    field(n, "ID", v.ID);
    field(n, "PostcodeCode", v.PostcodeCode);
    field(n, "BuildingName", v.BuildingName);
    field(n, "StreetName", v.StreetName);
    field(n, "CityName", v.CityName);
    field(n, "CountryID", v.CountryID);
    field(n, "CitySubDivisionName", v.CitySubDivisionName);
    field(n, "CountryName", v.CountryName);
    field(n, "CountrySubDivisionName", v.CountrySubDivisionName);
    field(n, "BlockName", v.BlockName);
    field(n, "PlotIdentification", v.PlotIdentification);
}

void read(const Node& n, UnstructuredAddressType& v)
{
    field(n, "ID", v.ID);
    field(n, "PostcodeCode", v.PostcodeCode);
    field(n, "LineOne", v.LineOne);
    field(n, "LineTwo", v.LineTwo);
    field(n, "LineThree", v.LineThree);
    field(n, "LineFour", v.LineFour);
    field(n, "LineFive", v.LineFive);
    field(n, "CityName", v.CityName);
    field(n, "CountryID", v.CountryID);
    field(n, "CitySubDivisionName", v.CitySubDivisionName);
    field(n, "CountryName", v.CountryName);
    field(n, "CountrySubDivisionName", v.CountrySubDivisionName);
}

void read(const Node& n, PartyType& v)
{
    field(n, "PrimaryID", v.PrimaryID);
    field(n, "AdditionalID", v.AdditionalID);
    field(n, "TaxID", v.TaxID);
    // The element Name fills the C++ field Name_.
    field(n, "Name", v.Name_);
    field(n, "PostalStructuredAddress", v.PostalStructuredAddress);
    field(n, "PostalUnstructuredAddress", v.PostalUnstructuredAddress);
    field(n, "PostalPostBoxAddress", v.PostalPostBoxAddress);
    field(n, "DefinedTradeContact", v.DefinedTradeContact);
}

void read(const Node& n, CharacteristicType& v)
{
    field(n, "Id", v.Id);
    field(n, "TypeCode", v.TypeCode);
    field(n, "DescriptionText", v.DescriptionText);
    field(n, "ValueCode", v.ValueCode);
    field(n, "MinimumValueCode", v.MinimumValueCode);
    field(n, "MaximumValueCode", v.MaximumValueCode);
    field(n, "ValueMeasure", v.ValueMeasure);
    field(n, "ValueText", v.ValueText);
}

void read(const Node& n, PackageType& v)
{
    field(n, "TypeCode", v.TypeCode);
    field(n, "Quantity", v.Quantity);
    field(n, "PositionObjectCode", v.PositionObjectCode);
    field(n, "MaterialCode", v.MaterialCode);
}

void read(const Node& n, TotalType& v)
{
    field(n, "ProductQuantity", v.ProductQuantity);
    field(n, "TypeCode", v.TypeCode);
}

void read(const Node& n, ProductType& v)
{
    field(n, "ID", v.ID);
    field(n, "IndustryAssignedID", v.IndustryAssignedID);
    field(n, "CustomerAssignedID", v.CustomerAssignedID);
    field(n, "SupplierAssignedID", v.SupplierAssignedID);
    field(n, "ManufacturerAssignedID", v.ManufacturerAssignedID);
    field(n, "CustomsAssignedTariffID", v.CustomsAssignedTariffID);
    field(n, "ManufacturerAssignedLotID", v.ManufacturerAssignedLotID);
    field(n, "DescriptionText", v.DescriptionText);
    field(n, "TypeCode", v.TypeCode);
    field(n, "ProductGroupID", v.ProductGroupID);
    field(n, "StatusCode", v.StatusCode);
    field(n, "ApplicableCharacteristics", v.ApplicableCharacteristics);
    field(n, "ApplicableGoodsCharacteristics", v.ApplicableGoodsCharacteristics);
    field(n, "SubstituteProduct", v.SubstituteProduct);
    field(n, "SubstitutedProduct", v.SubstitutedProduct);
    field(n, "IncludedProduct", v.IncludedProduct);
    field(n, "ApplicablePackaging", v.ApplicablePackaging);
    field(n, "ReferencedDocument", v.ReferencedDocument);
    field(n, "OriginCountry", v.OriginCountry);
    field(n, "SuppliedFromCountry", v.SuppliedFromCountry);
    field(n, "ManufacturerParty", v.ManufacturerParty);
    field(n, "EndUserParty", v.EndUserParty);
    field(n, "ApplicableTotal", v.ApplicableTotal);
}

void read(const Node& n, PeriodType& v)
{
    field(n, "StartDateTime", v.StartDateTime);
    field(n, "EndDateTime", v.EndDateTime);
}

void read(const Node& n, ImageLineItemType& v)
{
    field(n, "ID", v.ID);
    field(n, "CategoryCode", v.CategoryCode);
    field(n, "DocumentStatusCode", v.DocumentStatusCode);
    field(n, "TakenDateTime", v.TakenDateTime);
    field(n, "ReferencedDocument", v.ReferencedDocument);
    field(n, "AdditionalInformationTradeNote", v.AdditionalInformationTradeNote);
    field(n, "SupplierParty", v.SupplierParty);
    field(n, "CopyrightOwnerParty", v.CopyrightOwnerParty);
    field(n, "Product", v.Product);
    // Reverses the three-way write. An element with any child node sets both optional layers and
    // reads the dates. An empty element sets the outer optional around an empty inner one. A
    // missing element leaves v.ValidityPeriod as it was.
    if (Node p = first(n, "ValidityPeriod")) {
        // Any child node counts here, not only elements.
        if (p.first_child()) {
            // Start and end are read through field, so a missing date stays default-constructed,
            // which is invalid.
            PeriodType period;
            read(p, period);
            v.ValidityPeriod = std::optional<PeriodType>(period);
        } else {
            v.ValidityPeriod = std::optional<PeriodType>();
        }
    }
    field(n, "SubjectCode", v.SubjectCode);
    field(n, "DigitalImageBinaryObject", v.DigitalImageBinaryObject);
}

void read(const Node& n, ImageRequestLineItemType& v)
{
    field(n, "ID", v.ID);
    field(n, "CategoryCode", v.CategoryCode);
    field(n, "DocumentStatusCode", v.DocumentStatusCode);
    field(n, "TakenDateTime", v.TakenDateTime);
    field(n, "ReferencedDocument", v.ReferencedDocument);
    field(n, "AdditionalInformationTradeNote", v.AdditionalInformationTradeNote);
    field(n, "SupplierParty", v.SupplierParty);
    field(n, "CopyrightOwnerParty", v.CopyrightOwnerParty);
    field(n, "Product", v.Product);
    field(n, "ValidityPeriod", v.ValidityPeriod);
    field(n, "SubjectCode", v.SubjectCode);
    field(n, "DigitalImageBinaryObjectRequestIndicator", v.DigitalImageBinaryObjectRequestIndicator);
}

void read(const Node& n, Header& v)
{
    field(n, "UserName", v.UserName);
    field(n, "Password", v.Password);
    field(n, "MessageID", v.MessageID);
    field(n, "MessageDateTime", v.MessageDateTime);
    field(n, "MessageSerial", v.MessageSerial);
    field(n, "ReferencedDocument", v.ReferencedDocument);
}

void read(const Node& n, ImagesType& v)
{
    field(n, "AgentParty", v.AgentParty);
    field(n, "SupplierParty", v.SupplierParty);
    field(n, "ImageLine", v.ImageLine);
}

void read(const Node& n, ImagesRequestType& v)
{
    field(n, "AgentParty", v.AgentParty);
    field(n, "ImageRequestLine", v.ImageRequestLine);
}

void read(const Node& n, ImageAcknowledge& v)
{
    field(n, "ReferencedDocument", v.ReferencedDocument);
    field(n, "ImageResult", v.ImageResult);
}

// The message root of the SOAP body; SoapError when it is missing or named otherwise.
Node messageRoot(const QByteArray& xml, pugi::xml_document& doc, const char* rootName)
{
    // Parses into the caller's document; the returned node points into it, so the document must
    // outlive every use of the result.
    kv::soap::parseReply(xml, doc);
    Node env = doc.document_element();
    // Body is matched by local name, so any prefix bound to the SOAP namespace is accepted; the
    // namespace value itself is not checked.
    Node body = env ? first(env, "Body") : Node();
    // Takes the first element child of Body, skipping any leading whitespace or comment nodes.
    Node root = body ? body.find_child([](const Node& c) { return c.type() == pugi::node_element; }) : Node();
    // Throws on a wrong outer element, an empty Body or a root with another name. A SOAP fault in
    // the body also ends up here, because its element is not named rootName.
    if (local(env) != QLatin1String("Envelope") || !root || local(root) != QLatin1String(rootName))
        throw kv::soap::SoapError(QStringLiteral("Onverwacht antwoord van de beeldbank (geen %1).")
                                      .arg(QString::fromLatin1(rootName)));
    return root;
}

} // namespace

QString interfaceNamespace()
{
    // Returns a constant: the namespace of the service interface.
    return QStringLiteral("http://webservice.florecom.org/CommercialSupplier");
}

QString soapAction(const QString& operation)
{
    // Builds the action URI by substituting the operation name verbatim into the placeholder.
    return QStringLiteral("http://services.florecom.org/commercial/Supplier/%operationName%")
        .replace(QLatin1String("%operationName%"), operation);
}

QString categoryXml(int category)
{
    // QStringList::value returns an empty string for negative or too-large indexes, so the -1 from
    // an unknown category turns back into empty text.
    return categories().value(category);
}

QString subjectXml(int subject)
{
    return subjects().value(subject);
}

QString tradeItemXml(TradeItemCodeContentType code)
{
    return tradeItems().value(int(code));
}

QString totalTypeXml(TotalTypeCodeContentType code)
{
    return totalTypes().value(int(code));
}

int categoryFromXml(const QString& text)
{
    // The match is exact and case-sensitive, and no match returns -1; the reader trims the text
    // before calling.
    return int(categories().indexOf(text));
}

int subjectFromXml(const QString& text)
{
    return int(subjects().indexOf(text));
}

QString xmlDateTime(const QDateTime& value)
{
    // An invalid value gives an empty string.
    if (!value.isValid())
        return {};
    // Converts to local time, then to a fixed offset equal to the local offset at that instant.
    // The ISO text therefore carries an explicit UTC offset. Qt::ISODate drops milliseconds.
    return value.toLocalTime().toOffsetFromUtc(value.toLocalTime().offsetFromUtc()).toString(Qt::ISODate);
}

QDateTime parseXmlDateTime(const QString& text)
{
    // Tries the form with milliseconds first, then plain ISO.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        return {};
    // Any parsed value is converted to local time; Qt reads text without an offset as local time
    // to begin with.
    return dt.toLocalTime();
}

QByteArray writeEnvelope(const PutImagesRequest& message)
{
    // The Header sits directly under the message root. The details sit under an unprefixed inner
    // Body element, which is separate from soap:Body.
    return envelope("PutImagesRequest", [&](Node root) {
        member(root, "Header", message.Header_);
        member(child(root, "Body"), "PutImagesRequestDetails", message.PutImagesRequestDetails);
    });
}

QByteArray writeEnvelope(const ImagesRequest& message)
{
    return envelope("ImagesRequest", [&](Node root) {
        member(root, "Header", message.Header_);
        member(child(root, "Body"), "ImagesRequestDetails", message.ImagesRequestDetails);
    });
}

// The PutImagesResponseDetails wrapper is always written, even with no acknowledgements; each
// entry becomes one ImageAcknowledge child of it.
QByteArray writeEnvelope(const PutImagesResponse& message)
{
    return envelope("PutImagesResponse", [&](Node root) {
        Node list = child(child(root, "Body"), "PutImagesResponseDetails");
        member(list, "ImageAcknowledge", message.PutImagesResponseDetails);
    });
}

QByteArray writeEnvelope(const ImagesResponse& message)
{
    // Responses carry no Header, only the details under the inner Body.
    return envelope("ImagesResponse", [&](Node root) {
        member(child(root, "Body"), "ImagesResponseDetails", message.ImagesResponseDetails);
    });
}

PutImagesResponse readPutImagesResponse(const QByteArray& reply)
{
    pugi::xml_document doc;
    // messageRoot throws SoapError if the reply is not a PutImagesResponse envelope.
    const Node root = messageRoot(reply, doc, "PutImagesResponse");
    PutImagesResponse out;
    // first on a null node also returns null, so a missing inner Body or wrapper gives an empty
    // list rather than an error.
    if (Node list = first(first(root, "Body"), "PutImagesResponseDetails"))
        field(list, "ImageAcknowledge", out.PutImagesResponseDetails);
    return out;
}

ImagesResponse readImagesResponse(const QByteArray& reply)
{
    pugi::xml_document doc;
    const Node root = messageRoot(reply, doc, "ImagesResponse");
    ImagesResponse out;
    // If the inner Body or the details element is absent, the field keeps its default value.
    field(first(root, "Body"), "ImagesResponseDetails", out.ImagesResponseDetails);
    return out;
}

PutImagesRequest readPutImagesRequest(const QByteArray& envelope)
{
    pugi::xml_document doc;
    // The inverse of writeEnvelope for this request: it expects the same layout and is just as
    // strict about the root name.
    const Node root = messageRoot(envelope, doc, "PutImagesRequest");
    PutImagesRequest out;
    field(root, "Header", out.Header_);
    field(first(root, "Body"), "PutImagesRequestDetails", out.PutImagesRequestDetails);
    return out;
}

ImagesRequest readImagesRequest(const QByteArray& envelope)
{
    pugi::xml_document doc;
    // The same pattern as readPutImagesRequest: Header under the root, details under the inner
    // Body.
    const Node root = messageRoot(envelope, doc, "ImagesRequest");
    ImagesRequest out;
    field(root, "Header", out.Header_);
    field(first(root, "Body"), "ImagesRequestDetails", out.ImagesRequestDetails);
    return out;
}

} // namespace kv::pictures::bank
