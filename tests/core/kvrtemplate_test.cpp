// Our declarative report templates: master, detail, groups with sums, visible-if, formats, variables and
// blob pictures give the right rows; templates that are not well formed are refused.

#include "core/report/kvrtemplate.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace kv::core::reports;

namespace {

// A template using each band kind. The detail rows are linked to their note by ID=NOTAID, grouped
// on PRODUCT and shown only when STUKS holds. The same SUM appears in the group footer, the master
// footer and the summary, so each level sums its own range.
const char* kNotes = R"(<?xml version="1.0" encoding="UTF-8"?>
<report title="Leveringen" orientation="portrait">
  <variable name="Kop" type="string" value="Overzicht"/>
  <variable name="Btw" type="number" value="9"/>
  <variable name="Datum" type="date" value="2026-04-01"/>
  <band type="title" height="12">
    <text x="0" y="0" w="120" h="8" size="14" bold="1">[Kop] [Datum]</text>
    <text x="120" y="0" w="60" h="8" format="number:1">Btw [Btw]</text>
  </band>
  <band type="master" height="8" dataset="Notas">
    <text x="0" y="0" w="100" h="6">Nota [Notas.NOTANR] [Notas.NAAM]</text>
    <picture x="150" y="0" w="10" h="6" field="Notas.LOGO"/>
  </band>
  <band type="groupheader" height="6"><text x="5" y="0" w="80" h="5">Product [Partijen.PRODUCT]</text></band>
  <band type="detail" height="5" dataset="Partijen" link="ID=NOTAID" group="PRODUCT" visible-if="Partijen.STUKS">
    <text x="10" y="0" w="60" h="5">Regel [Partijen.PRODUCT]</text>
    <text x="100" y="0" w="30" h="5" align="right" format="money">[Partijen.BEDRAG]</text>
    <text x="140" y="0" w="30" h="5" visible-if="Partijen.OPMERKING">Let op: [Partijen.OPMERKING]</text>
  </band>
  <band type="groupfooter" height="6">
    <text x="5" y="0" w="90" h="5" format="money">Subtotaal [Partijen.PRODUCT] [SUM(Partijen.BEDRAG)]</text>
  </band>
  <band type="masterfooter" height="6">
    <text x="5" y="0" w="90" h="5" format="money">Nota totaal [SUM(Partijen.BEDRAG)]</text>
    <line x1="0" y1="5" x2="180" y2="5"/>
  </band>
  <band type="summary" height="8">
    <frame x="0" y="0" w="180" h="7"/>
    <text x="2" y="1" w="170" h="5" format="money">Eindtotaal [SUM(Partijen.BEDRAG)]</text>
  </band>
  <band type="pagefooter" height="6"><text x="0" y="0" w="180" h="5" align="right">Pagina [PAGE]</text></band>
</report>)";

// Builds an 8×8 red PNG in memory to serve as a note's LOGO blob. The first test reads pixel (1,1)
// back as red.
QByteArray png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Two notes with their lines. Worked sums: Roos 12.5 + 7.25 = 19.75 and Tulp 3.00, so note N1
// totals 22.75. N2 has 1000.00, and the grand total is 1022.75.
TemplateData notesData()
{
    TemplateData d;
    TemplateTable notas;
    notas.fields = {QStringLiteral("ID"), QStringLiteral("NOTANR"), QStringLiteral("NAAM"), QStringLiteral("LOGO")};
    // The second note's empty byte array is expected to give no picture at all.
    notas.rows = {{1, QStringLiteral("N1"), QStringLiteral("Jansen"), png()}, {2, QStringLiteral("N2"), QStringLiteral("de Vries"), QByteArray()}};
    TemplateTable partijen;
    partijen.fields = {QStringLiteral("NOTAID"), QStringLiteral("PRODUCT"), QStringLiteral("STUKS"), QStringLiteral("BEDRAG"),
                       QStringLiteral("OPMERKING")};
    partijen.rows = {
        {1, QStringLiteral("Roos"), 10, 12.5, QString()},
        {1, QStringLiteral("Roos"), 5, 7.25, QStringLiteral("nat")},
        {1, QStringLiteral("Tulp"), 0, 100.0, QString()}, // no pieces: not printed, not summed
        {1, QStringLiteral("Tulp"), 4, 3.0, QString()},
        {2, QStringLiteral("Lelie"), 2, 1000.0, QString()},
    };
    d.tables.insert(QStringLiteral("Notas"), notas);
    d.tables.insert(QStringLiteral("Partijen"), partijen);
    return d;
}

// Flattens the texts of all pages in page order, and in their order within each page; pictures and
// lines are left out.
QStringList lines(const kv::report::PreparedReport& r)
{
    QStringList out;
    for (int p = 0; p < r.pageCount(); ++p)
        for (const kv::report::PageText& t : r.page(p).texts)
            out << t.text;
    return out;
}

} // namespace

TEST(KvrTemplate, MasterDetailGroupsSumsAndVisibleIfGiveTheRightRows)
{
    const KvrTemplate t = KvrTemplate::parse(kNotes, QStringLiteral("notes.kvr"));
    EXPECT_EQ(t.title(), QStringLiteral("Leveringen"));
    TemplateData data = notesData();
    // The value from the data replaces the template's own value for Kop. The date prints as
    // day-month-year and Btw prints as 9,0 through number:1.
    data.variables.insert(QStringLiteral("Kop"), QStringLiteral("Week 14"));
    const kv::report::PreparedReport r = t.render(data);
    ASSERT_EQ(r.pageCount(), 1);
    EXPECT_EQ(r.title(), QStringLiteral("Leveringen"));
    // Expected order: title, then per note its master line, then per product a header, its lines
    // and a subtotal, then the note total. The summary follows and the page footer comes last. The
    // Let op text appears only on the line with an OPMERKING.
    const QStringList expected{
        QStringLiteral("Week 14 01-04-2026"), QStringLiteral("Btw 9,0"),
        QStringLiteral("Nota N1 Jansen"),
        QStringLiteral("Product Roos"), QStringLiteral("Regel Roos"), QStringLiteral("€ 12,50"),
        QStringLiteral("Regel Roos"), QStringLiteral("€ 7,25"), QStringLiteral("Let op: nat"),
        QStringLiteral("Subtotaal Roos € 19,75"),
        QStringLiteral("Product Tulp"), QStringLiteral("Regel Tulp"), QStringLiteral("€ 3,00"),
        QStringLiteral("Subtotaal Tulp € 3,00"),
        QStringLiteral("Nota totaal € 22,75"),
        QStringLiteral("Nota N2 de Vries"),
        QStringLiteral("Product Lelie"), QStringLiteral("Regel Lelie"), QStringLiteral("€ 1.000,00"),
        QStringLiteral("Subtotaal Lelie € 1.000,00"),
        QStringLiteral("Nota totaal € 1.000,00"),
        QStringLiteral("Eindtotaal € 1.022,75"),
        QStringLiteral("Pagina 1"),
    };
    EXPECT_EQ(lines(r), expected);
    // The blob picture of the first note only (the second note has none).
    ASSERT_EQ(r.page(0).images.size(), 1);
    EXPECT_EQ(r.page(0).images.first().image.pixelColor(1, 1), QColor(Qt::red));
}

// The fields a template prints of one dataset: in texts and sums, pictures and the conditions of bands and texts.
TEST(KvrTemplate, NamesTheFieldsItPrintsOfADataset)
{
    const KvrTemplate t = KvrTemplate::parse(kNotes, QStringLiteral("notes.kvr"));
    // Fields come in order of first use. Link fields (ID, NOTAID) are not counted, because only
    // printed or tested fields count.
    EXPECT_EQ(t.fieldsOf(QStringLiteral("Notas")), (QStringList{QStringLiteral("NOTANR"), QStringLiteral("NAAM"), QStringLiteral("LOGO")}));
    // The dataset name is matched without regard to case.
    QStringList partijen = t.fieldsOf(QStringLiteral("partijen"));
    // Only the set of fields is checked, so the list is sorted first.
    partijen.sort();
    EXPECT_EQ(partijen, (QStringList{QStringLiteral("BEDRAG"), QStringLiteral("OPMERKING"), QStringLiteral("PRODUCT"),
                                     QStringLiteral("STUKS")}));
    // Kop is a variable, not a dataset, so it has no fields.
    EXPECT_TRUE(t.fieldsOf(QStringLiteral("Kop")).isEmpty());
}

TEST(KvrTemplate, ManyNotesRunOverPagesWithTheFooterOnEach)
{
    // 80 notes whose ids no Partijen row links to, so they show no detail lines and every sum is
    // zero.
    TemplateData data = notesData();
    TemplateTable& notas = data.tables[QStringLiteral("Notas")];
    notas.rows.clear();
    for (int i = 0; i < 80; ++i)
        notas.rows.append({1000 + i, QStringLiteral("N%1").arg(i), QStringLiteral("K"), QByteArray()});
    const kv::report::PreparedReport r = KvrTemplate::parse(kNotes).render(data);
    ASSERT_GE(r.pageCount(), 2);
    // The page number text appears only on its own page. The summary appears once, on the last
    // page, with a total of 0,00.
    EXPECT_EQ(r.findText(QStringLiteral("Pagina %1").arg(r.pageCount()), Qt::CaseSensitive), QList<int>{r.pageCount()});
    EXPECT_EQ(r.findText(QStringLiteral("Eindtotaal € 0,00"), Qt::CaseSensitive), QList<int>{r.pageCount()});
}

TEST(KvrTemplate, MalformedTemplatesAreRefused)
{
    // Each case must be refused at parse time with TemplateError; why names the case in the
    // failure output.
    const struct
    {
        const char* why;
        const char* xml;
    } cases[] = {
        {"not XML", "<report><band type=\"title\" height=\"5\"></report>"},
        {"other root", "<rapport/>"},
        {"unknown band", "<report><band type=\"script\" height=\"5\"/></report>"},
        {"script element", "<report><band type=\"title\" height=\"5\"><script>x</script></band></report>"},
        {"unknown top element", "<report><include file=\"/etc/passwd\"/></report>"},
        {"height missing", "<report><band type=\"title\"/></report>"},
        {"height not a number", "<report><band type=\"title\" height=\"abc\"/></report>"},
        {"height out of range", "<report><band type=\"title\" height=\"5000\"/></report>"},
        {"unknown reference", "<report><band type=\"title\" height=\"5\"><text x=\"0\" y=\"0\" w=\"1\" h=\"1\">[Onbekend]</text></band></report>"},
        {"expression", "<report><band type=\"title\" height=\"5\"><text x=\"0\" y=\"0\" w=\"1\" h=\"1\">[A.B + 1]</text></band></report>"},
        {"number range reversed", "<report><band type=\"title\" height=\"5\"><text x=\"0\" y=\"0\" w=\"1\" h=\"1\" format=\"number:4-2\">x</text></band></report>"},
        {"bad format", "<report><band type=\"title\" height=\"5\"><text x=\"0\" y=\"0\" w=\"1\" h=\"1\" format=\"%d\">x</text></band></report>"},
        {"detail without link", "<report><band type=\"master\" height=\"5\" dataset=\"A\"/><band type=\"detail\" height=\"5\" dataset=\"B\"/></report>"},
        {"bad variable value", "<report><variable name=\"N\" type=\"number\" value=\"tien\"/></report>"},
        {"twice the same band", "<report><band type=\"title\" height=\"5\"/><band type=\"title\" height=\"5\"/></report>"},
        {"doctype entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><report title=\"&x;\"/>"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(KvrTemplate::parse(c.xml, QStringLiteral("t.kvr")), TemplateError) << c.why;
    }
    // A dataset or field the data lacks is reported when the template is filled.
    const KvrTemplate t = KvrTemplate::parse(
        "<report><band type=\"title\" height=\"5\"><text x=\"0\" y=\"0\" w=\"9\" h=\"5\">[Notas.GEEN]</text></band></report>");
    EXPECT_THROW(t.render(notesData()), TemplateError);
    EXPECT_THROW(t.render(TemplateData()), TemplateError);
    // The error message must name both the template's file and the reason.
    try {
        KvrTemplate::parse("<report><band type=\"x\" height=\"1\"/></report>", QStringLiteral("mijn.kvr"));
    } catch (const TemplateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("mijn.kvr")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("onbekende band")));
    }
}

TEST(KvrTemplate, AmountsRoundHalfToEvenAndConditionsMustAllHold)
{
    // The template prints one amount three ways: money, plain and number:1. Its summary has two
    // texts whose visible-if lists two conditions, and both must hold.
    const KvrTemplate t = KvrTemplate::parse(R"kvr(<report>
  <variable name="Toon" type="number" value="1"/>
  <band type="master" height="5" dataset="R">
    <text x="0" y="0" w="40" h="5" format="money">[R.BEDRAG]</text>
    <text x="40" y="0" w="40" h="5">[R.BEDRAG]</text>
    <text x="80" y="0" w="40" h="5" format="number:1">[R.BEDRAG]</text>
  </band>
  <band type="summary" height="5">
    <text x="0" y="0" w="40" h="5" format="money">[SUM(R.BEDRAG)]</text>
    <text x="40" y="0" w="40" h="5" visible-if="Toon, SUM(R.LEEG)">leeg</text>
    <text x="80" y="0" w="40" h="5" visible-if="Toon, SUM(R.BEDRAG)">som</text>
  </band>
</report>)kvr");
    TemplateData data;
    TemplateTable r;
    r.fields = {QStringLiteral("BEDRAG"), QStringLiteral("LEEG")};
    // Worked rounding: 40.125 → 40,12 (2 is even), 0.135 → 0,14 (3 is odd) and −2.005 → −2,00. The
    // sum rounds to 38,26. The text "leeg" stays hidden because SUM(R.LEEG) is 0.
    r.rows = {{40.125, 0.0}, {0.135, 0.0}, {-2.005, 0.0}};
    data.tables.insert(QStringLiteral("R"), r);
    // As the program's money rounds: halves to even, the sum added up exactly (38.255, not 38.2549...).
    EXPECT_EQ(lines(t.render(data)),
              (QStringList{QStringLiteral("€ 40,12"), QStringLiteral("40,12"), QStringLiteral("40,1"), QStringLiteral("€ 0,14"),
                           QStringLiteral("0,14"), QStringLiteral("0,1"), QStringLiteral("€ -2,00"), QStringLiteral("-2,00"),
                           QStringLiteral("-2,0"), QStringLiteral("€ 38,26"), QStringLiteral("som")}));
    // A value in the data overrides the template's Toon = 1, so one condition fails and "som"
    // goes.
    data.variables.insert(QStringLiteral("Toon"), 0);
    EXPECT_FALSE(lines(t.render(data)).contains(QStringLiteral("som")));
    // A comparison is not an allowed condition, so parsing refuses it.
    EXPECT_THROW(KvrTemplate::parse(R"kvr(<report><band type="title" height="5"><text x="0" y="0" w="1" h="1" visible-if="Toon, 1 = 1">x</text></band></report>)kvr"),
                 TemplateError);
}

TEST(KvrTemplate, ARateKeepsItsOwnDecimalsWithinTheFormatsRange)
{
    // number:min-max keeps the value's own decimals, but at least min of them and at most max.
    const KvrTemplate t = KvrTemplate::parse(R"kvr(<report>
  <band type="master" height="5" dataset="R">
    <text x="0" y="0" w="40" h="5" format="number:0-6">[R.PERC] %</text>
    <text x="40" y="0" w="40" h="5" format="number:1-2">[R.PERC]</text>
  </band>
</report>)kvr");
    TemplateData data;
    TemplateTable r;
    r.fields = {QStringLiteral("PERC")};
    // Worked cases: 0.125 gives 0,125 under 0-6 and 0,12 under 1-2, halving to even. 21 gives 21
    // under 0-6 and 21,0 under 1-2. 0.1234567 is cut to six decimals (0,123457) or to two (0,12).
    r.rows = {{0.15}, {0.125}, {21.0}, {0.1234567}};
    data.tables.insert(QStringLiteral("R"), r);
    EXPECT_EQ(lines(t.render(data)),
              (QStringList{QStringLiteral("0,15 %"), QStringLiteral("0,15"), QStringLiteral("0,125 %"), QStringLiteral("0,12"),
                           QStringLiteral("21 %"), QStringLiteral("21,0"), QStringLiteral("0,123457 %"), QStringLiteral("0,12")}));
}

TEST(KvrTemplate, TheTextOfABinaryColumnPrintsAsStored)
{
    // A QByteArray value in a text reference is turned into text; the expectation fixes the
    // characters those bytes must give.
    const KvrTemplate t = KvrTemplate::parse(R"kvr(<report>
  <band type="master" height="5" dataset="R">
    <text x="0" y="0" w="80" h="5">[R.MEMO]</text>
  </band>
</report>)kvr");
    TemplateData data;
    TemplateTable r;
    r.fields = {QStringLiteral("MEMO")};
    r.rows = {{QByteArray("2\xd7\xbd doos CAF\xc9\x92S")}};
    data.tables.insert(QStringLiteral("R"), r);
    EXPECT_EQ(lines(t.render(data)), QStringList{QStringLiteral("2\u00d7\u00bd doos CAF\u00c9\u2019S")});
}
