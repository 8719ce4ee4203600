/*
 * Checks writing and reading a form's fields as XML with pugixml. Each field becomes an INumFld
 * child of the given node, keyed by its ID attribute, with a ClassName attribute and its value in
 * child elements. Written files are queried with xmllint's XPath, so the checks do not rest on the
 * form's own reader. Hand-written XML then shows which fields warn, which nodes are deleted after
 * reading and what readStatus results. The last tests compare the XML values and preview texts of
 * number fields and other fields with the values the fields hold.
 */
#include "tests/toolkit/fieldform_fixture.h"

#include "tests/support/scripteddialogs.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace kv::toolkit;
using kv::test::DutchLocale;
using kv::test::SampleForm;
using kv::ui::Icon;

namespace {

// Evaluates an XPath expression on a file with xmllint, an independent reader.
QString xpath(const QString& file, const QString& expression)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
    // On a 10-second timeout or a non-zero exit the result is a marked text with xmllint's error
    // output, so the comparison fails and shows why.
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QStringLiteral("<xmllint failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class FieldXmlTest : public ::testing::Test
{
protected:
    // Saves into the fixture's temporary directory, which is removed with the fixture, and returns
    // the path for xpath().
    QString save(const pugi::xml_document& doc, const char* name = "case.xml")
    {
        const QString file = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(doc.save_file(file.toUtf8().constData()));
        return file;
    }

    kv::test::ScriptedDialogs dialogs;
    QTemporaryDir dir;
};

} // namespace

TEST_F(FieldXmlTest, WrittenNodesReadByXmllintAndBackIntoAForm)
{
    // Under Dutch, ',' is the decimal separator and '.' groups thousands, so the shown text
    // differs from the XML text.
    DutchLocale dutch;
    SampleForm source(true);
    source.fill();
    source.aantal->setNumericType(TNumericType::ntNumber); // shows "1.234,50"
    ASSERT_EQ(source.aantal->text(), QStringLiteral("1.234,50"));
    // Gives Opmerking no node, as the zero count below checks.
    source.opmerking->setNoSaveWrite(true);

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Case");
    source.writeFieldsToXML(root);
    // The count stays 9, the frame form's ten fields minus Opmerking, and does not become 18.
    source.writeFieldsToXML(root); // a second write reuses the nodes
    const QString file = save(doc);

    EXPECT_EQ(xpath(file, QStringLiteral("count(/Case/INumFld)")), QStringLiteral("9"));
    EXPECT_EQ(xpath(file, QStringLiteral("count(/Case/INumFld[@ID='Opmerking'])")), QStringLiteral("0"));
    // A field in a frame has as ID the frame name, a dot and the field name.
    EXPECT_EQ(xpath(file, QStringLiteral("string(/Case/INumFld[@ID='Kader.Code']/@ClassName)")), QStringLiteral("TStringFld"));
    // The XML keeps the two decimals of the shown text but uses '.' and no grouping, whatever the
    // locale.
    EXPECT_EQ(xpath(file, QStringLiteral("string(/Case/INumFld[@ID='Aantal']/Value)")), QStringLiteral("1234.50"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(/Case/INumFld[@ID='Soort']/ItemIndex)")), QStringLiteral("2"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(/Case/INumFld[@ID='Fust']/Text)")), QStringLiteral("Emmer"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(/Case/INumFld[@ID='Kleuren']/Items/Item[@Caption='Wit'])")),
              QStringLiteral("cbGrayed"));
    EXPECT_EQ(xpath(file, QStringLiteral("count(/Case/INumFld[@ID='Kleuren']/@NoMSND)")), QStringLiteral("1"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(/Case/INumFld[@ID='Datum']/Value)")),
              QStringLiteral("2026-03-14T15:09:26.535"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(/Case/INumFld[@ID='Actief']/Value)")), QStringLiteral("true"));

    // Read back under the other decimal separator: the number stays 1234.5.
    QLocale::setDefault(QLocale::c());
    // The file was written under the Dutch locale and is now read under the C locale.
    pugi::xml_document in;
    ASSERT_TRUE(in.load_file(file.toUtf8().constData()));
    SampleForm target(true);
    ASSERT_TRUE(target.readFieldsFromXML(in.child("Case"), true));
    EXPECT_EQ(target.readStatus(), 0);
    // Every node matched a field, so no XML data was ignored.
    EXPECT_FALSE(target.ignoredXmlData());
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(target.aantal->value(), 1234.5L);
    EXPECT_EQ(target.code->text(), QStringLiteral("K7"));
    EXPECT_EQ(target.kleuren->state(2), TCheckBoxState::cbGrayed);
    EXPECT_EQ(target.datum->dateTime(), source.datum->dateTime());
    EXPECT_EQ(target.fust->currentIndex(), 1);
    EXPECT_EQ(target.soort->itemIndex(), 2);
    // Opmerking had no node, so the target's memo keeps its empty text.
    EXPECT_TRUE(target.opmerking->toPlainText().isEmpty());
}

TEST_F(FieldXmlTest, UnknownFieldsWarnOnceAndTheirNodesAreDeleted)
{
    pugi::xml_document doc;
    // Oud1 and Oud2 have no field in SampleForm, and Aantal's value uses a comma.
    ASSERT_TRUE(doc.load_string(R"(<Case>
        <INumFld ID="Oud1" ClassName="TStringFld"><Value>a</Value></INumFld>
        <INumFld ID="Naam" ClassName="TStringFld"><Value>Kwekerij</Value></INumFld>
        <INumFld ID="Oud2" ClassName="TStringFld"><Value>b</Value></INumFld>
        <INumFld ID="Aantal" ClassName="TNumFld"><Value>12,5</Value></INumFld>
        </Case>)"));
    SampleForm form;
    ASSERT_TRUE(form.readFieldsFromXML(doc.child("Case"), true));
    EXPECT_EQ(form.readStatus(), 1);
    EXPECT_TRUE(form.ignoredXmlData());
    // One warning, naming only the first unknown field.
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().icon, Icon::Warning);
    EXPECT_EQ(dialogs.shown().first().text,
              QStringLiteral("Field with name \"Oud1\" not found while reading SampleForm\r\ndue to old model version.\r\n\r\n"
                             "The data is ignored and will be deleted from config/case XML data.\r\n\"Save-as\" to different "
                             "filename or do not save if you wish to keep the original data."));
    EXPECT_EQ(form.naam->text(), QStringLiteral("Kwekerij"));
    EXPECT_EQ(form.aantal->value(), 12.5L); // either separator reads

    // Saved after reading: of the four nodes, only the two that matched a field remain.
    const QString file = save(doc);
    EXPECT_EQ(xpath(file, QStringLiteral("count(/Case/INumFld)")), QStringLiteral("2"));
    EXPECT_EQ(xpath(file, QStringLiteral("count(/Case/INumFld[starts-with(@ID,'Oud')])")), QStringLiteral("0"));
}

TEST_F(FieldXmlTest, MismatchUnregisteredAndFrameCasesSetTheirStatus)
{
    struct Case
    {
        const char* xml;
        int status;
        const char* warningStart;
    };
    // A class mismatch gives status 3, an unregistered class 2, and a frame path whose frame does
    // not exist 1, with the warning naming only the part after the dot. Each case deletes the node
    // and leaves Naam empty.
    const Case cases[] = {
        {R"(<C><INumFld ID="Naam" ClassName="TNumFld"><Value>1</Value></INumFld></C>)", 3,
         "Classes \"TNumFld\" (read) and TStringFld (assigned)\r\nof Field Naam do not match while reading SampleForm"},
        {R"(<C><INumFld ID="Naam" ClassName="TFileFld"><Value>/etc</Value></INumFld></C>)", 2,
         "Class \"TFileFld\" of Field Naam\r\nnot registered while readingSampleForm"},
        {R"(<C><INumFld ID="Geen.Code" ClassName="TStringFld"><Value>x</Value></INumFld></C>)", 1,
         "Field with name \"Code\" not found"},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        // The form is built with a frame named Kader, so the "Geen" frame of the third case is not
        // found.
        SampleForm form(true);
        EXPECT_TRUE(form.readFieldsFromXML(doc.child("C"), true));
        EXPECT_EQ(form.readStatus(), c.status) << c.xml;
        ASSERT_EQ(dialogs.shown().size(), 1) << c.xml;
        EXPECT_TRUE(dialogs.shown().first().text.startsWith(QString::fromUtf8(c.warningStart)))
            << dialogs.shown().first().text.toStdString();
        // Every case ends in the same notice that the data will be deleted.
        EXPECT_TRUE(dialogs.shown().first().text.endsWith(QStringLiteral("keep the original data.")));
        EXPECT_FALSE(doc.child("C").child("INumFld"));
        EXPECT_TRUE(form.naam->text().isEmpty());
    }
}

TEST_F(FieldXmlTest, NumberFieldValueDiffersAndValueText)
{
    DutchLocale dutch;
    SampleForm form;
    TNumFld* f = form.aantal;
    f->setValue(12.5L);
    // Makes 12.5 the original that the XML rows are compared with.
    f->storeOriginal();
    ASSERT_EQ(f->text(), QStringLiteral("12,5"));

    struct Row
    {
        const char* node; // nullptr: no Value child
        bool differs;
        const char* text;
    };
    const Row rows[] = {
        {nullptr, false, "<no value>"},
        {"12,5", false, "12,5"}, // same text: the changed flag
        {"12.5", false, "12,5"}, // same number
        {"12.500000000000001", false, "12,5"}, // within 1E-14
        {"12.6", true, "12,6"},
        {"2*PI", true, ""}, // a formula
        {"", true, ""},
    };
    for (const Row& r : rows) {
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("INumFld");
        if (r.node)
            n.append_child("Value").text().set(r.node);
        // A node with no Value child counts as no difference and shows "<no value>". A formula or
        // empty text differs and gives an empty preview. 12.500000000000001 lies 1E-15 from 12.5,
        // so it counts as the same.
        EXPECT_EQ(f->xmlValueDiffers(n), r.differs) << (r.node ? r.node : "(none)");
        EXPECT_EQ(f->xmlValueText(n), QString::fromUtf8(r.text)) << (r.node ? r.node : "(none)");
    }

    // The changed flag counts when the texts are equal; writing clears it and fires the handlers.
    f->setText(QStringLiteral("13"));
    // Makes the typed 13 the value and sets the changed flag that markIfChanged then reports.
    f->evaluateText();
    EXPECT_TRUE(f->isChanged());
    EXPECT_TRUE(f->markIfChanged());
    f->setValue(12.5L);
    pugi::xml_document doc;
    pugi::xml_node n = doc.append_child("INumFld");
    n.append_child("Value").text().set("12,5");
    // The value and the node text now agree, yet the flag set above is still on.
    EXPECT_TRUE(f->xmlValueDiffers(n));
    int fired = 0;
    f->setOnXmlWriteValueChanged([&](INumFld*, pugi::xml_node) { ++fired; });
    // Writes "12.5" with a dot, fires the handler once and clears the flag.
    f->writeToXml(n);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(f->changedFlag());
    EXPECT_STREQ(n.child("Value").text().get(), "12.5");
    f->writeToXml(n); // same value, flag cleared: no event
    EXPECT_EQ(fired, 1);

    // A formula goes into XML as typed; NaN as an empty value.
    f->setOnExprCheckVariable([](QObject*, const QString&, bool&, bool&) {});
    f->setText(QStringLiteral("2*PI"));
    EXPECT_EQ(f->xmlNumberText(), QStringLiteral("2*PI"));
    // With empty values allowed and clearing meaning NaN, a NaN value is written as empty text.
    f->setInhibitExprCheckVar(true);
    f->setAllowEmpty(true);
    f->setClearIsNaN(true);
    f->setValue(std::nanl(""));
    EXPECT_EQ(f->xmlNumberText(), QString());
    pugi::xml_node empty = doc.append_child("INumFld");
    empty.append_child("Value");
    f->setValue(3);
    // An empty Value element reads as NaN and replaces the 3.
    f->readFromXml(empty);
    EXPECT_TRUE(std::isnan(f->value()));

    // Reading takes '.' under the Dutch locale; a grouping pattern writes no separator.
    pugi::xml_node dotted = doc.append_child("INumFld");
    dotted.append_child("Value").text().set("7.25");
    f->readFromXml(dotted);
    EXPECT_EQ(f->value(), 7.25L);
    // The maximum is raised to 1E9 so that 1234567.5 fits. The custom pattern groups the shown
    // text, while the XML text keeps two decimals and no separator.
    f->setParType(TParType::ptCount);
    f->setMax(1E9L);
    f->setCustomFormat(QStringLiteral("#,##0.00"));
    f->setValue(1234567.5L);
    EXPECT_EQ(f->text(), QStringLiteral("1.234.567,50"));
    EXPECT_EQ(f->xmlNumberText(), QStringLiteral("1234567.50"));
}

TEST_F(FieldXmlTest, OtherFieldsValueText)
{
    SampleForm form;
    // Puts both lists on their first item, the base the rows compare with.
    form.soort->setItemIndex(0);
    form.fust->setCurrentIndex(0);
    // Loads the text into the caller's document and returns its first child; the document is
    // passed in so that it outlives the node.
    auto node = [](pugi::xml_document& doc, const char* xml) {
        doc.load_string(xml);
        return doc.first_child();
    };
    struct Row
    {
        INumFld* field;
        const char* xml;
        const char* text;
        bool differs;
    };
    // Actief starts unchecked, so "true" differs. Item 7 of three gives "<no value>" yet still
    // differs. A check list's preview joins its checked captions with "; ", and with none checked
    // it is empty. Fust on index 0 with "Doos" matches its current state.
    const Row rows[] = {
        {form.actief, "<N><Value>true</Value></N>", "checked", true},
        {form.actief, "<N><Value>false</Value></N>", "unchecked", false},
        {form.actief, "<N/>", "<no value>", false},
        {form.soort, "<N><ItemIndex>1</ItemIndex></N>", "Tulp", true},
        {form.soort, "<N><ItemIndex>7</ItemIndex></N>", "<no value>", true},
        {form.kleuren, "<N><Items><Item Caption=\"Rood\">cbChecked</Item><Item Caption=\"Geel\">cbUnchecked</Item>"
                       "<Item Caption=\"Wit\">cbChecked</Item></Items></N>",
         "Rood; Wit", true},
        {form.kleuren, "<N><Items><Item Caption=\"Rood\">cbUnchecked</Item></Items></N>", "", true},
        {form.fust, "<N><ItemIndex>0</ItemIndex><Text>Doos</Text></N>", "Doos", false},
        {form.naam, "<N><Value>abc</Value></N>", "abc", true},
    };
    for (const Row& r : rows) {
        pugi::xml_document doc;
        const pugi::xml_node n = node(doc, r.xml);
        EXPECT_EQ(r.field->xmlValueText(n), QString::fromUtf8(r.text)) << r.xml;
        EXPECT_EQ(r.field->xmlValueDiffers(n), r.differs) << r.xml;
    }

    // Display names and read-only states.
    form.actief->setText(QStringLiteral("Is actief"));
    // A custom ID string, or the edit label's text, replaces the object name as display name;
    // Naam, with neither set, shows "Naam".
    form.soort->setCustomIDstring(QStringLiteral("Productsoort"));
    form.aantal->editLabel()->setText(QStringLiteral("Aantal per fust"));
    EXPECT_EQ(form.actief->getDisplayName(), QStringLiteral("Is actief"));
    EXPECT_EQ(form.soort->getDisplayName(), QStringLiteral("Productsoort"));
    EXPECT_EQ(form.aantal->getDisplayName(), QStringLiteral("Aantal per fust"));
    EXPECT_EQ(form.naam->getDisplayName(), QStringLiteral("Naam"));
    // getReadOnly is true for a disabled field, just as for one set read only.
    form.actief->setEnabled(false);
    form.naam->setReadOnly(true);
    EXPECT_TRUE(form.actief->getReadOnly());
    EXPECT_TRUE(form.naam->getReadOnly());
    EXPECT_FALSE(form.fust->getReadOnly());

    // 130 characters show as the first 120 plus "...".
    form.opmerking->setPlainText(QString(130, QLatin1Char('x')));
    EXPECT_EQ(form.opmerking->getText(), QString(120, QLatin1Char('x')) + QStringLiteral("..."));
}
