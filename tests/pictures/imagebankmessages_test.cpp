// The picture banks' messages: what is written only when assigned, the XML names and values, and that a
// reply reads back what was written.

#include "pictures/imagebankmessages.h"
#include "platform/soap/soapclient.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <pugixml.hpp>

#include <gtest/gtest.h>

namespace bank = kv::pictures::bank;

namespace {

pugi::xml_node bodyRoot(pugi::xml_document& doc, const QByteArray& xml)
{
    kv::soap::parseReply(xml, doc);
    return doc.document_element().child("soap:Body").first_child();
}

// xmllint's verdict on the body's message against our schema of the message set.
bool validates(const QByteArray& envelope, QString* output)
{
    pugi::xml_document doc;
    const pugi::xml_node root = bodyRoot(doc, envelope);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("m.xml"));
    EXPECT_TRUE(root.first_attribute()); // the namespace declaration travels with the root
    std::string text;
    struct Writer : pugi::xml_writer
    {
        std::string* out;
        void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
    } writer;
    writer.out = &text;
    root.print(writer, "", pugi::format_raw);
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
    f.close();
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                        qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/imagebank.xsd"), file});
    p.waitForFinished(60000);
    *output = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bank::ImageLineItemType bareLine(int category)
{
    bank::ImageLineItemType l;
    l.ID.text = QStringLiteral("8712345678901NL1");
    l.CategoryCode.value = category;
    l.TakenDateTime = QDateTime(QDate(2026, 3, 1), QTime(9, 30));
    l.SubjectCode.value = 4;
    return l;
}

} // namespace

TEST(ImageBankMessages, OnlyAssignedMembersAreWrittenUnderTheirXmlNames)
{
    bank::PutImagesRequest request;
    request.Header_.MessageID.text = QStringLiteral("260301093000");
    request.Header_.MessageDateTime = QDateTime(QDate(2026, 3, 1), QTime(9, 30));
    bank::PartyType agent;
    agent.PrimaryID.text = QStringLiteral("8713783803622");
    agent.Name_ = bank::TextType{QStringLiteral("Veiling"), {}};
    // Addresses and contacts after the name, each only when assigned.
    bank::StructuredAddressType street;
    street.StreetName = bank::TextType{QStringLiteral("Middenweg 1"), {}};
    street.CityName = bank::TextType{QStringLiteral("Aalsmeer"), {}};
    agent.PostalStructuredAddress = street;
    bank::UnstructuredAddressType lines;
    lines.LineOne.text = QStringLiteral("Legmeerdijk 313");
    lines.CountrySubDivisionName = {bank::TextType{QStringLiteral("NH"), {}}, bank::TextType{QStringLiteral("Amstelland"), {}}};
    agent.PostalUnstructuredAddress = lines;
    agent.PostalPostBoxAddress = bank::PostBoxAddressType{};
    agent.PostalPostBoxAddress->PostOfficeBox.text = QStringLiteral("Postbus 1000");
    bank::TradeContactType contact;
    contact.PersonName = bank::TextType{QStringLiteral("J. de Vries"), {}};
    contact.EmailURISpecifiedCommunication = bank::SpecifiedCommunicationType{};
    contact.EmailURISpecifiedCommunication->URIID = bank::IDType{};
    contact.EmailURISpecifiedCommunication->URIID->text = QStringLiteral("beeld@example.nl");
    agent.DefinedTradeContact = {contact, bank::TradeContactType{}};
    request.PutImagesRequestDetails.AgentParty = agent;
    request.PutImagesRequestDetails.ImageLine.push_back(bareLine(4));
    bank::ImageLineItemType full = bareLine(1);
    bank::ProductType product;
    bank::CharacteristicType c;
    bank::CodeType type;
    type.text = QStringLiteral("S20");
    type.name_ = QStringLiteral("lengte");
    c.TypeCode.push_back(type);
    product.ApplicableGoodsCharacteristics.push_back(c);
    full.Product = product;
    full.ValidityPeriod = std::optional<bank::PeriodType>(); // present without a period
    bank::BinaryObjectType pic;
    pic.mimeCode = QStringLiteral("image/jpeg");
    pic.text = QByteArray("abc").toBase64();
    full.DigitalImageBinaryObject = pic;
    request.PutImagesRequestDetails.ImageLine.push_back(full);

    const QByteArray xml = bank::writeEnvelope(request);
    pugi::xml_document doc;
    const pugi::xml_node root = bodyRoot(doc, xml);
    EXPECT_STREQ(root.name(), "m:PutImagesRequest");
    EXPECT_STREQ(root.attribute("xmlns:m").value(), bank::ns::M);
    EXPECT_STREQ(root.first_child().name(), "Header");
    const pugi::xml_node details = root.child("Body").child("PutImagesRequestDetails");
    EXPECT_STREQ(details.child("AgentParty").child("Name").text().get(), "Veiling");
    QStringList partyNames;
    for (const pugi::xml_node& n : details.child("AgentParty").children())
        partyNames << QString::fromUtf8(n.name());
    EXPECT_EQ(partyNames.join(u','), QStringLiteral("PrimaryID,Name,PostalStructuredAddress,PostalUnstructuredAddress,"
                                                    "PostalPostBoxAddress,DefinedTradeContact,DefinedTradeContact"));
    EXPECT_FALSE(details.child("AgentParty").child("DefinedTradeContact").next_sibling().first_child());
    EXPECT_FALSE(details.child("SupplierParty"));

    const pugi::xml_node bare = details.child("ImageLine");
    QStringList names;
    for (const pugi::xml_node& n : bare.children())
        names << QString::fromUtf8(n.name());
    EXPECT_EQ(names.join(u','), QStringLiteral("ID,CategoryCode,TakenDateTime,SubjectCode"));
    EXPECT_STREQ(bare.child("CategoryCode").text().get(), "Supplier");
    EXPECT_STREQ(bare.child("SubjectCode").text().get(), "Flower");

    const pugi::xml_node second = bare.next_sibling("ImageLine");
    EXPECT_STREQ(second.child("CategoryCode").text().get(), "Commercial");
    EXPECT_STREQ(second.child("Product").child("TypeCode").text().get(), "57");
    const pugi::xml_node code = second.child("Product").child("ApplicableGoodsCharacteristics").child("TypeCode");
    EXPECT_STREQ(code.attribute("name").value(), "lengte");
    EXPECT_FALSE(second.child("ValidityPeriod").first_child());
    EXPECT_TRUE(second.child("ValidityPeriod"));
    EXPECT_STREQ(second.child("DigitalImageBinaryObject").attribute("mimeCode").value(), "image/jpeg");

    QString lint;
    EXPECT_TRUE(validates(xml, &lint)) << lint.toStdString();

    // Read back: presence, enumerations and the picture survive.
    const bank::PutImagesRequest back = bank::readPutImagesRequest(xml);
    const auto& party = *back.PutImagesRequestDetails.AgentParty;
    EXPECT_EQ(party.PostalStructuredAddress->CityName->text, QStringLiteral("Aalsmeer"));
    EXPECT_FALSE(party.PostalStructuredAddress->BuildingName.has_value());
    EXPECT_EQ(party.PostalUnstructuredAddress->LineOne.text, QStringLiteral("Legmeerdijk 313"));
    EXPECT_EQ(party.PostalUnstructuredAddress->CountrySubDivisionName.size(), 2u);
    EXPECT_EQ(party.PostalPostBoxAddress->PostOfficeBox.text, QStringLiteral("Postbus 1000"));
    ASSERT_EQ(party.DefinedTradeContact.size(), 2u);
    EXPECT_EQ(party.DefinedTradeContact[0].EmailURISpecifiedCommunication->URIID->text, QStringLiteral("beeld@example.nl"));
    EXPECT_FALSE(party.DefinedTradeContact[1].PersonName.has_value());
    ASSERT_EQ(back.PutImagesRequestDetails.ImageLine.size(), 2u);
    const auto& l0 = back.PutImagesRequestDetails.ImageLine[0];
    EXPECT_FALSE(l0.Product.has_value());
    EXPECT_FALSE(l0.ValidityPeriod.has_value());
    EXPECT_EQ(l0.CategoryCode.value, 4);
    EXPECT_EQ(l0.TakenDateTime, QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
    const auto& l1 = back.PutImagesRequestDetails.ImageLine[1];
    ASSERT_TRUE(l1.ValidityPeriod.has_value());
    EXPECT_FALSE(l1.ValidityPeriod->has_value());
    EXPECT_EQ(QByteArray::fromBase64(l1.DigitalImageBinaryObject->text), QByteArray("abc"));
}

TEST(ImageBankMessages, AcknowledgementsTravelInOneWrappingElement)
{
    bank::PutImagesResponse response;
    for (bool result : {true, false}) {
        bank::ImageAcknowledge ack;
        ack.ReferencedDocument.IssuerAssignedID.text = result ? QStringLiteral("A") : QStringLiteral("B");
        ack.ImageResult = result;
        response.PutImagesResponseDetails.push_back(ack);
    }
    const QByteArray xml = bank::writeEnvelope(response);
    pugi::xml_document doc;
    const pugi::xml_node list = bodyRoot(doc, xml).child("Body").child("PutImagesResponseDetails");
    EXPECT_EQ(std::distance(list.children("ImageAcknowledge").begin(), list.children("ImageAcknowledge").end()), 2);
    QString lint;
    EXPECT_TRUE(validates(xml, &lint)) << lint.toStdString();

    const bank::PutImagesResponse back = bank::readPutImagesResponse(xml);
    ASSERT_EQ(back.PutImagesResponseDetails.size(), 2u);
    EXPECT_TRUE(back.PutImagesResponseDetails[0].ImageResult);
    EXPECT_FALSE(back.PutImagesResponseDetails[1].ImageResult);
    EXPECT_EQ(back.PutImagesResponseDetails[1].ReferencedDocument.IssuerAssignedID.text, QStringLiteral("B"));

    // Another message in the body is no answer to PutImage.
    EXPECT_THROW(bank::readImagesResponse(xml), kv::soap::SoapError);
}

TEST(ImageBankMessages, DateTimesReadIntoLocalTime)
{
    // The bank may answer in UTC; the archive keeps local time.
    const QDateTime utc(QDate(2026, 7, 1), QTime(8, 0), QTimeZone::utc());
    EXPECT_EQ(bank::parseXmlDateTime(QStringLiteral("2026-07-01T08:00:00Z")), utc.toLocalTime());
    EXPECT_EQ(bank::parseXmlDateTime(QStringLiteral("2026-07-01T10:00:00+02:00")), utc.toLocalTime());
    EXPECT_FALSE(bank::parseXmlDateTime(QStringLiteral("gisteren")).isValid());
    const QDateTime local(QDate(2026, 1, 5), QTime(10, 0));
    EXPECT_EQ(bank::parseXmlDateTime(bank::xmlDateTime(local)), local);
}
