/*
 * Checks the text EDALotReport writes for one settled lot under the Dutch locale. The fixture
 * builds a fixed EDAState with one lot of two buyers. report() runs write() with a mode, optional
 * preceding lines and a warning output, and the result is compared to the golden kReport0. Mode 0
 * gives the plain report, while modes 1 and 2 prepend a notice, the earlier lines and a rule of 80
 * '=' signs; only mode 0 compares the quantity with the lot facts. Further tests cover the
 * inspection-code comparison, the two-column layout when purchases outnumber the left column, and
 * number formatting.
 */
#include "messaging/edalotreport.h"
#include "tests/messaging/edafixture.h"
#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::messaging;
using kv::test::ScriptedDialogs;

namespace {

// Converts to std::string so failed comparisons print the text.
inline std::string s(const QString& q)
{
    return q.toStdString();
}

// Prices are integers in 1/10000 units: 10000 prints as 1 and 20000 as 2 in kReport0.
TKoper koper(int aantal, qint64 prijs, int nr, const QString& naam, const QTime& tijd = QTime(8, 15))
{
    TKoper k;
    k.Aantal = aantal;
    k.Prijs = prijs;
    k.AantalEenheid = QStringLiteral("1");
    k.PrijsEenheid = QStringLiteral("1");
    k.VeilDatum = QDate(2026, 12, 12);
    k.VeilTijd = tijd;
    k.Kopernr = nr;
    k.Kopernaam = naam;
    return k;
}

class EdaLotReportTest : public ::testing::Test
{
protected:
    // The locale member is declared first, so it is constructed before the others and keeps the
    // Dutch default for the whole test; prices therefore print with a decimal comma.
    EdaLotReportTest() : locale(QLocale(QLocale::Dutch, QLocale::Netherlands))
    {
        st.EDAAanvoerdernr = QStringLiteral("001234");
        st.EDAStatus = QStringLiteral("Definitief");
        st.EDADatum = QDate(2026, 12, 12);
        st.EDATijd = QTime(15, 30);
        st.EDAVeilingNr = 1;
        TEDA eda;
        eda.AVBnr = QStringLiteral("000123");
        eda.Partijnr = QStringLiteral("1");
        eda.LeverDatum = QDate(2026, 12, 12);
        eda.TransactieType = 1;
        eda.ProductCode = QStringLiteral("12345");
        eda.GemVeilingPrijs = 1.5;
        eda.TotVeilQty = 40;
        eda.BTW = QStringLiteral("9%");
        eda.AantalEenheid = QStringLiteral("1");
        eda.PrijsEenheid = QStringLiteral("1");
        // The second buyer has a null time, which leaves the time column blank in kReport0.
        eda.Kopers = {koper(10, 10000, 1001, QStringLiteral("Bloem BV")), koper(30, 20000, 1002, QStringLiteral("Plant BV"), QTime())};
        eda.TotAantal = 40;
        // This is the quantity-weighted average, (10 × 1 + 30 × 2) / 40 = 1.75.
        eda.GemPrijs = 1.75;
        eda.SortCodes = QStringLiteral("K01 Keurcode 1          =  C\r\n");
        eda.K01 = QStringLiteral("  C");
        eda.CorrectieText = QStringLiteral("prijs");
        st.EDAs = {eda};
        facts.keurcode1 = QStringLiteral("C");
        // Equals TotAantal, so mode 0 raises no quantity warning until a test changes it.
        facts.bloemCount = 40;
    }

    // The writer gets the state, dialogs and manual flag at construction and edits lines in place.
    // The warning is copied out only when a pointer is given, and the result is joined with
    // newlines while the report's own CRLF line ends stay in the text.
    QString report(int mode, QStringList lines = {}, QString* warning = nullptr)
    {
        QString w;
        EDALotReport(st, dialogs, manual).write(0, lines, mode, facts, w);
        if (warning)
            *warning = w;
        return lines.join(QStringLiteral("\n"));
    }

    kv::test::ScopedLocale locale;
    ScriptedDialogs dialogs;
    EDAState st;
    EDALotFacts facts;
    bool manual = false;
};

} // namespace

// Header fields fill the left 28 characters and purchases the right side after "| ". Rows past the
// left column get no right part, and the sort codes follow at the end.
const char* const kReport0 =
    "AVbr.Nr :    000123 Pnr.: 1 | Kopers/aantallen/opbrengst\n"
    "Aanv.Nr: 001234             |   Aantal U    Prijs U  Veildatum -tijd   KoperNr Kopernaam\n"
    "Status : Definitief         |       10 1        1 1 12-12-2026 08:15      1001 Bloem BV\n"
    "Verz.d/t:12-12-2026  15:30  |       30 1        2 1 12-12-2026            1002 Plant BV\n"
    "Lev.d/t :12-12-2026         | ---------------------------------------------------------------------------\n"
    "Tr.:Klok       Prod.: 12345 | Tot:  40            (U=eenheidcode,1-stuks,2=bos,3=fust,4=laag,5=container)\n"
    "Gem.pr.veiling:        1,50 | Gem.pr:        1,75  BTW:   9%                      (globale eenheid=Stuks)\n"
    "Tot.geveild   :          40\n"
    "Kwal./Keur/Sort.codes:\n"
    "K01 Keurcode 1          =  C\r\n";

TEST_F(EdaLotReportTest, goldenReportsOfTheThreeModes)
{
    QString warning;
    // Mode 0 drops the given line "vorige EDA", and the counts agree, so the deviation is 0.
    EXPECT_EQ(s(report(0, {QStringLiteral("vorige EDA")}, &warning)), kReport0);
    EXPECT_TRUE(warning.isEmpty());
    EXPECT_EQ(st.EDAs[0].QtyDeviation, 0);

    // Mode 1 puts a notice above the earlier lines, then a blank line, the correction text and the
    // rule before the lot.
    EXPECT_EQ(s(report(1, {QStringLiteral("vorige EDA")})),
              std::string("Correctie EDA(s) toegevoegd aan einde bericht!\nvorige EDA\n\nCorrectie: prijs\n")
                  + std::string(80, '=') + "\n" + kReport0);
    // Mode 2 has the same layout as mode 1 but without the correction line.
    EXPECT_EQ(s(report(2, {QStringLiteral("vorige EDA")})),
              std::string("Overgeveild EDA(s) toegevoegd aan einde bericht!\nvorige EDA\n") + std::string(80, '=') + "\n"
                  + kReport0);
}

TEST_F(EdaLotReportTest, quantityCheckOnlyForAFirstSettlement)
{
    // Raising the fact count to 50 against 40 in the message gives deviation 50 - 40 = 10.
    facts.bloemCount = 50;
    manual = true;
    QString warning;
    const QString text = report(0, {}, &warning);
    EXPECT_EQ(st.EDAs[0].QtyDeviation, 10);
    const std::string expected = "Warning EDI 3\r\nAantal Stuks (=40) in EDA komt niet overeen met\r\naantal Stuks (=50) gespecificeerd\r\n"
                                 "in AVB volgnr. 000123 (Partij 1)\r\nvan FH Aalsmeer.";
    // The returned warning adds a heading line above the text that also appears in the report.
    EXPECT_EQ(s(warning), "Waarschuwing\r\n" + expected);
    EXPECT_NE(s(text).find(expected), std::string::npos);
    ASSERT_EQ(dialogs.texts(ui::Icon::Warning).size(), 1); // shown with manual error handling

    // Corrections and over-auctioned lots are not checked.
    for (int mode : {1, 2}) {
        EXPECT_EQ(report(mode, {}, &warning).indexOf(QStringLiteral("Warning EDI 3")), -1);
        // Modes 1 and 2 also reset the deviation of 10 left by the mode 0 run.
        EXPECT_EQ(st.EDAs[0].QtyDeviation, 0);
    }

    // A unit without a count gives the unit error instead.
    st.EDAs[0].AantalEenheid = QStringLiteral("var");
    EXPECT_NE(s(report(0, {}, &warning)).find("Error EDI 5\r\nKan gevevens met eenheid onbekend in EDA niet verwerken"),
              std::string::npos);
    EXPECT_TRUE(warning.isEmpty());
    EXPECT_EQ(st.EDAs[0].QtyDeviation, 0);
}

TEST_F(EdaLotReportTest, inspectionCodes)
{
    // Each case pairs message K01 and K02 codes with the expected warning against stored codes A
    // and B. Padded "  A" matches A, and empty or blank codes are not compared, while the warning
    // quotes the code with its padding.
    const struct { const char* k01; const char* k02; const char* expected; } cases[] = {
        {"  C", "  D", "Waarschuwing! K01 gewijzigd van A naar   C\r\nWaarschuwing! K02 gewijzigd van B naar   D"},
        {"  A", "  B", ""},
        {"", "   ", ""},
        {"", "  D", "Waarschuwing! K02 gewijzigd van B naar   D"},
    };
    EDALotFacts lot;
    lot.keurcode1 = QStringLiteral("A");
    lot.keurcode2 = QStringLiteral("B");
    for (const auto& c : cases) {
        QString w;
        // The warning is both returned and written to w, and both must equal the expected text.
        EXPECT_EQ(s(CompareKeurcodes(QLatin1String(c.k01), QLatin1String(c.k02), lot, w)), c.expected);
        EXPECT_EQ(s(w), c.expected);
    }
    // In the report the warning stands above the lot.
    st.EDAs[0].K02 = QStringLiteral("  D");
    // The fixture's facts have no keurcode2, so the old code in the warning is empty ("van
    // naar"); K01 matches C, so it gives no warning.
    EXPECT_TRUE(report(0).startsWith(QStringLiteral("Waarschuwing! K02 gewijzigd van  naar   D\nAVbr.Nr :")));
}

TEST_F(EdaLotReportTest, manyPurchasesLengthenTheReport)
{
    // Ten more buyers give twelve purchase rows, more than the eight rows of the left column.
    for (int i = 0; i < 10; ++i)
        st.EDAs[0].Kopers << koper(1, 12345, 2000 + i, QStringLiteral("K"));
    const QStringList lines = report(0).split(u'\n');
    // 2 captions + 12 purchases + rule + total + average = 17 rows, 9 of them after the left column.
    EXPECT_EQ(s(lines.at(15)), std::string(28, ' ') + "| Tot:  40            (U=eenheidcode,1-stuks,2=bos,3=fust,4=laag,5=container)");
    // Row 9 holds the eighth purchase, buyer 2005, which lies past the left column, so it starts
    // with 28 spaces. Its price 12345 prints as 1,23.
    EXPECT_EQ(s(lines.at(9)), std::string(28, ' ') + "|        1 1     1,23 1 12-12-2026 08:15      2005 K");
}

TEST_F(EdaLotReportTest, numberFormats)
{
    QString line;
    TKoper k = koper(1234567, 123456789, 7, QStringLiteral("X"), QTime());
    k.VeilDatum = QDate(2026, 1, 2);
    FormatKoperLine(k, line);
    // 123456789 / 10000 = 12345.6789 prints in exponent form as 1,23e+04, and the null time leaves
    // the time field blank.
    EXPECT_EQ(s(line), " 1234567 1 1,23e+04 1 02-01-2026               7 X");
    EXPECT_EQ(s(FormatPrice(1.5)), "1,50");
    // At least two decimals and at most four are shown, so 1.23456 rounds to 1,2346.
    EXPECT_EQ(s(FormatPrice(1.23456)), "1,2346");
    EXPECT_EQ(s(FormatPrice(0)), "0,00");
    st.EDAs[0].TotVeilQty = 1234567;
    // The value ends at the same column as 40 does in kReport0.
    EXPECT_NE(report(0).indexOf(QStringLiteral("Tot.geveild   :     1234567")), -1);
    {
        // Under the C locale the decimal mark is a point, so 12500 prints as 1.25.
        kv::test::ScopedLocale c(QLocale::c());
        FormatKoperLine(koper(1, 12500, 1, QStringLiteral("X")), line);
        EXPECT_NE(line.indexOf(QStringLiteral("     1.25 1")), -1) << s(line);
    }
}
