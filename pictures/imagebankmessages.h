/*
 * Declares the data model of the PutImage and GetImage exchanges and the functions that convert it
 * to and from SOAP envelopes. A caller fills a PutImagesRequest or ImagesRequest (a Header plus
 * its body details), turns it into bytes with writeEnvelope, and reads the answer with
 * readPutImagesResponse or readImagesResponse. The request readers and the response overloads of
 * writeEnvelope serve the other side of the exchange. Simple-content structs pair an element's
 * text with its attributes, and the aggregates nest them; ProductType nests itself through its
 * product lists. Code values are held as ints or enum classes and mapped to their XML text by the
 * Xml functions, and dates by xmlDateTime and parseXmlDateTime.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The picture banks' commercial-supplier messages (PutImage, GetImage): plain data holders, written to and
// read from SOAP 1.1 document/literal envelopes. An optional member, attribute or list is written only
// when it was assigned (std::optional, non-empty vector); required members are always written. A message
// owns its whole tree.
namespace kv::pictures::bank {

// Namespaces of the message set.
namespace ns {
// Each URI is an inline constexpr char array, so it can be used wherever a const char* is wanted
// without building a QString, and inline keeps one definition however many translation units
// include the header.
inline constexpr char M[] = "urn:fec:florecom:xml:data:draft:ImagesStandardMessage:5";
inline constexpr char FR[] = "urn:fec:florecom:xml:data:draft:ReusableAggregateBusinessInformationEntity:3";
inline constexpr char FQ[] = "urn:fec:florecom:xml:data:draft:QualifiedDataType:5";
inline constexpr char FU[] = "urn:fc:florecom:xml:data:draft:UnqualifiedDataType:1";
inline constexpr char R[] = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:3";
inline constexpr char U4[] = "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:4";
inline constexpr char U8[] = "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:8";
inline constexpr char Q3[] = "urn:un:unece:uncefact:data:standard:QualifiedDataType:3";
inline constexpr char Q7[] = "urn:un:unece:uncefact:data:standard:QualifiedDataType:7";
} // namespace ns

// The interface's namespace and the SOAPAction of an operation ("PutImage", "GetImage").
QString interfaceNamespace();
QString soapAction(const QString& operation);

// Enumerations: the member's number is its index in the list of XML values.
enum class ImageCategoryCodeContentType { Standard, Commercial, Batch, Manufacturer, Supplier };
enum class ImageSubjectCodeContentType { Plant, Tray, LoadCarrier, Branch, Flower, Box, Bunch, Bucket };
// A leading underscore turns each numeric XML value into a valid identifier; by the enumeration
// rule above, _57 is index 0 and _152 is index 3.
enum class TradeItemCodeContentType { _57, _67, _128, _152 };
enum class TotalTypeCodeContentType { _1, _3, _55, _71, _449 };

// These take and give a plain int, the type the category and subject holders store. categoryXml(1)
// gives the text of Commercial, and a number outside the range gives an empty string rather than
// failing.
QString categoryXml(int category);   // 0..4, else empty
QString subjectXml(int subject);     // 0..7, else empty
QString tradeItemXml(TradeItemCodeContentType code);
QString totalTypeXml(TotalTypeCodeContentType code);
int categoryFromXml(const QString& text); // -1 when unknown
int subjectFromXml(const QString& text);  // -1 when unknown

// --- Simple content: text and optional attributes ---

struct IDType
{
    // The element text of an identifier; each scheme attribute beside it is optional, and
    // schemeAgencyID is held as an int rather than as text.
    QString text;
    std::optional<QString> schemeID, schemeName;
    std::optional<int> schemeAgencyID;
    std::optional<QString> schemeAgencyName, schemeVersionID, schemeDataURI, schemeURI;
};

struct CodeType
{
    // Same shape as IDType, but with the list attributes of a code; name_ and languageCode are
    // among them.
    QString text;
    std::optional<QString> listID;
    std::optional<int> listAgencyID;
    std::optional<QString> listAgencyName, listName, listVersionID, name_, languageCode, listURI, listSchemeURI;
};

struct TextType
{
    QString text;
    std::optional<QString> languageCode;
};

// A CodeType with a smaller set of list attributes; DocumentCodeType below drops name_ as well.
struct DocumentStatusCodeType
{
    QString text;
    std::optional<QString> listID;
    std::optional<int> listAgencyID;
    std::optional<QString> listVersionID, name_;
};

struct DocumentCodeType
{
    QString text; // an integer code, kept as text
    std::optional<QString> listID;
    std::optional<int> listAgencyID;
    std::optional<QString> listVersionID;
};

struct CountryIDType
{
    QString text;
    std::optional<QString> schemeID;
    std::optional<int> schemeAgencyID;
    std::optional<QString> schemeVersionID;
};

struct MeasureType // also QuantityType: a decimal with a unit
{
    // The decimal stays text, so the digits read from or written to the XML pass through without a
    // floating-point round trip.
    QString text;
    std::optional<QString> unitCode;
};

struct BinaryObjectType
{
    // Because the encoded form is held here, a caller encodes raw picture bytes before assigning
    // them and decodes them after reading a reply.
    QByteArray text; // the Base64 form of the bytes
    std::optional<QString> format, mimeCode, encodingCode, uri, fileName;
};

struct ImageCategoryCodeType
{
    // An int rather than the enum, to match categoryXml and categoryFromXml; the default 0 is
    // Standard.
    int value = 0; // ImageCategoryCodeContentType
};

struct ImageSubjectCodeType
{
    // The default 0 is Plant, the first subject.
    int value = 0; // ImageSubjectCodeContentType
};

struct TradeItemCodeType
{
    // The default is the first listed code, _57.
    TradeItemCodeContentType value = TradeItemCodeContentType::_57;
};

struct TotalTypeCodeType
{
    TotalTypeCodeContentType value = TotalTypeCodeContentType::_1;
};

// --- Aggregates ---

struct ReferencedDocumentType
{
    // The only required member; all others are written only when set.
    IDType IssuerAssignedID;
    std::optional<IDType> URIID;
    // Held as a plain string, not as a QDateTime the way TakenDateTime and the period dates are.
    std::optional<QString> IssueDateTime;
    std::optional<CodeType> StatusCode;
    // Three states: absent (not written), true or false.
    std::optional<bool> CopyIndicator;
    std::optional<IDType> LineID;
    std::optional<CodeType> LineStatusCode;
    std::optional<DocumentCodeType> TypeCode;
};

struct TradeNoteType
{
    std::optional<CodeType> SubjectCode;
    std::optional<TextType> Content;
    std::optional<CodeType> ContentCode;
};

struct SpecifiedCommunicationType
{
    std::optional<IDType> URIID;
    std::optional<TextType> CompleteNumber;
};

struct TradeContactType
{
    std::optional<IDType> ID;
    std::optional<TextType> PersonName, DepartmentName;
    std::optional<CodeType> TypeCode;
    // Each kind of communication is a separate optional member, so a contact carries at most one
    // of each.
    std::optional<SpecifiedCommunicationType> TelephoneSpecifiedCommunication, DirectTelephoneSpecifiedCommunication,
        MobileTelephoneSpecifiedCommunication, FaxSpecifiedCommunication, TelexSpecifiedCommunication,
        EmailURISpecifiedCommunication;
};

struct PostBoxAddressType
{
    std::optional<CodeType> PostcodeCode;
    // Required, unlike every other member of the post-box address.
    TextType PostOfficeBox;
    std::optional<TextType> CityName;
    std::optional<IDType> CountryID;
    std::optional<TextType> CountrySubDivisionName, CountryName;
};

struct StructuredAddressType
{
    std::optional<IDType> ID;
    std::optional<CodeType> PostcodeCode;
    std::optional<TextType> BuildingName, StreetName, CityName;
    std::optional<IDType> CountryID;
    std::optional<TextType> CitySubDivisionName, CountryName, CountrySubDivisionName, BlockName, PlotIdentification;
};

struct UnstructuredAddressType
{
    std::optional<IDType> ID;
    std::optional<CodeType> PostcodeCode;
    // LineOne is required; the other lines and the city are optional.
    TextType LineOne;
    std::optional<TextType> LineTwo, LineThree, LineFour, LineFive, CityName;
    std::optional<IDType> CountryID;
    std::optional<TextType> CitySubDivisionName, CountryName;
    // A list, unlike in the other address types, so this address may name several subdivisions.
    std::vector<TextType> CountrySubDivisionName;
};

// Agent, owner, supplier, manufacturer and end-user parties.
struct PartyType
{
    // The only required member of a party; an empty AdditionalID or TaxID list writes nothing.
    IDType PrimaryID;
    std::vector<IDType> AdditionalID;
    std::vector<IDType> TaxID;
    std::optional<TextType> Name_;
    std::optional<StructuredAddressType> PostalStructuredAddress;
    std::optional<UnstructuredAddressType> PostalUnstructuredAddress;
    std::optional<PostBoxAddressType> PostalPostBoxAddress;
    std::vector<TradeContactType> DefinedTradeContact;
};

struct CharacteristicType
{
    std::vector<IDType> Id;
    // The struct does not enforce this, so a caller building a characteristic must add a type
    // code.
    std::vector<CodeType> TypeCode; // at least one
    std::vector<TextType> DescriptionText;
    std::optional<CodeType> ValueCode;
    std::optional<CodeType> MinimumValueCode;
    std::optional<CodeType> MaximumValueCode;
    std::vector<MeasureType> ValueMeasure;
    std::vector<TextType> ValueText;
};

struct PackageType
{
    std::optional<CodeType> TypeCode;
    std::optional<MeasureType> Quantity;
    std::optional<CodeType> PositionObjectCode;
    std::optional<CodeType> MaterialCode;
};

struct TotalType
{
    std::optional<MeasureType> ProductQuantity;
    std::optional<TotalTypeCodeType> TypeCode;
};

struct ProductType
{
    // ProductType holds itself through the product lists below. std::vector accepts an incomplete
    // element type, so this nesting compiles and can go to any depth.
    std::vector<IDType> ID;
    std::optional<IDType> IndustryAssignedID;
    std::optional<IDType> CustomerAssignedID;
    std::optional<IDType> SupplierAssignedID;
    std::optional<IDType> ManufacturerAssignedID;
    std::optional<IDType> CustomsAssignedTariffID;
    std::optional<IDType> ManufacturerAssignedLotID;
    std::optional<TextType> DescriptionText;
    // Required, so a product always carries a type code, which is _57 unless set.
    TradeItemCodeType TypeCode;
    std::optional<IDType> ProductGroupID;
    std::optional<CodeType> StatusCode;
    std::vector<CharacteristicType> ApplicableCharacteristics;
    std::vector<CharacteristicType> ApplicableGoodsCharacteristics;
    std::vector<ProductType> SubstituteProduct;
    std::vector<ProductType> SubstitutedProduct;
    std::vector<ProductType> IncludedProduct;
    std::vector<PackageType> ApplicablePackaging;
    std::vector<ReferencedDocumentType> ReferencedDocument;
    std::optional<CountryIDType> OriginCountry;
    std::vector<CountryIDType> SuppliedFromCountry;
    std::optional<PartyType> ManufacturerParty;
    std::optional<PartyType> EndUserParty;
    std::optional<TotalType> ApplicableTotal;
};

struct PeriodType
{
    // Both ends are optional, so a period may be open on either side.
    std::optional<QDateTime> StartDateTime;
    std::optional<QDateTime> EndDateTime;
};

struct ImageLineItemType
{
    IDType ID;
    ImageCategoryCodeType CategoryCode;
    std::optional<DocumentStatusCodeType> DocumentStatusCode;
    // A default-constructed QDateTime is invalid, so a line must be given its taken date.
    QDateTime TakenDateTime;
    std::vector<ReferencedDocumentType> ReferencedDocument;
    std::vector<TradeNoteType> AdditionalInformationTradeNote;
    std::optional<PartyType> SupplierParty;
    std::optional<PartyType> CopyrightOwnerParty;
    std::optional<ProductType> Product;
    // Present without a period: written as an empty element.
    std::optional<std::optional<PeriodType>> ValidityPeriod;
    ImageSubjectCodeType SubjectCode;
    std::optional<BinaryObjectType> DigitalImageBinaryObject;
};

struct ImageRequestLineItemType
{
    // Each member of a request line is a list of criteria in place of the single value an image
    // line has; an empty list writes nothing.
    std::vector<IDType> ID;
    std::vector<ImageCategoryCodeType> CategoryCode;
    std::vector<DocumentStatusCodeType> DocumentStatusCode;
    std::vector<QDateTime> TakenDateTime;
    std::vector<ReferencedDocumentType> ReferencedDocument;
    std::vector<TradeNoteType> AdditionalInformationTradeNote;
    std::vector<PartyType> SupplierParty;
    std::vector<PartyType> CopyrightOwnerParty;
    std::vector<ProductType> Product;
    std::vector<PeriodType> ValidityPeriod;
    std::vector<ImageSubjectCodeType> SubjectCode;
    std::optional<bool> DigitalImageBinaryObjectRequestIndicator;
};

struct Header // also Header2
{
    // The credentials are optional TextType members, while MessageID and MessageDateTime are
    // required.
    std::optional<TextType> UserName;
    std::optional<TextType> Password;
    IDType MessageID;
    QDateTime MessageDateTime;
    QString MessageSerial = QStringLiteral("1"); // a decimal
    std::vector<ReferencedDocumentType> ReferencedDocument;
};

struct ImagesType
{
    std::optional<PartyType> AgentParty;
    std::optional<PartyType> SupplierParty;
    std::vector<ImageLineItemType> ImageLine;
};

struct ImagesRequestType
{
    std::optional<PartyType> AgentParty;
    std::vector<ImageRequestLineItemType> ImageRequestLine;
};

struct ImageAcknowledge
{
    ReferencedDocumentType ReferencedDocument;
    bool ImageResult = false;
};

struct PutImagesRequest
{
    // Requests carry a Header_; the responses have only a body.
    Header Header_;
    ImagesType PutImagesRequestDetails; // Body
};

struct PutImagesResponse
{
    // A list of acknowledgements, each naming its referenced document and its result.
    std::vector<ImageAcknowledge> PutImagesResponseDetails; // Body
};

struct ImagesRequest
{
    Header Header_;
    ImagesRequestType ImagesRequestDetails; // Body
};

struct ImagesResponse
{
    ImagesType ImagesResponseDetails; // Body
};

// Complete SOAP envelopes (UTF-8).
QByteArray writeEnvelope(const PutImagesRequest& message);
// The overload is chosen by the argument's type, so the same call name serves both requests and
// responses.
QByteArray writeEnvelope(const ImagesRequest& message);
QByteArray writeEnvelope(const PutImagesResponse& message);
QByteArray writeEnvelope(const ImagesResponse& message);

// Reads the body's message from a reply; throws kv::soap::SoapError when the reply is not that message.
PutImagesResponse readPutImagesResponse(const QByteArray& reply);
ImagesResponse readImagesResponse(const QByteArray& reply);
// The request readers parse a whole envelope, as the receiving side of the exchange sees it.
PutImagesRequest readPutImagesRequest(const QByteArray& envelope);
ImagesRequest readImagesRequest(const QByteArray& envelope);

// An XML Schema dateTime: local time with its offset on writing; any offset (or none: local) on reading,
// given back in local time. Invalid on a malformed text.
QString xmlDateTime(const QDateTime& value);
// A caller checks isValid() on the result to tell a malformed text from a real time.
QDateTime parseXmlDateTime(const QString& text);

} // namespace kv::pictures::bank
