// The FloraHolland paper note drawn into a PDF through the real sheet path and read back: texts by
// pdftotext -bbox, both barcodes by zbarimg on a pdftoppm raster.
#include "platform/print/printsession.h"
#include "supplynotes/fhpaperlayout.h"
#include "supplynotes/fhpapernote.h"
#include "supplynotes/notedrawing.h"
#include "toolkit/print/printset.h"
#include "toolkit/print/sheetsettings.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
using kv::supplynotes::FHPaperLayout;
using kv::supplynotes::FHPaperSheetView;
using kv::supplynotes::NoteDrawing;

namespace {

constexpr double kMmPerPt = 25.4 / 72.0;
constexpr double kTolerance = 0.5; // mm
// ImageableArea of the fixture printer: 12 pt on every side.
constexpr double kOffset = 12 * kMmPerPt;

struct Word
{
    double x0, y0;
    QString text;
};

QString run(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

FHPaperSheetView bbNote()
{
    FHPaperSheetView v;
    v.sheetNumber = QStringLiteral("K12345");
    v.companyLines = {QStringLiteral("Kwekerij Test"), QStringLiteral("Dorpsweg 1")};
    v.day = QStringLiteral("12");
    v.month = QStringLiteral("12");
    v.year = QStringLiteral("26");
    v.supplierNumber = QStringLiteral("4711");
    v.cartNumber = QStringLiteral("  889 ");
    v.danishCarts = QStringLiteral("1");
    v.danishPlates = QStringLiteral("6");
    v.bbNote = true;
    v.buyerNumber = QStringLiteral("8123");
    v.buyerName = QStringLiteral("Koperbv");
    v.buyerLocation = {QStringLiteral("Hal3")};
    v.carrier = QStringLiteral("Vervoerder");
    v.saleTypeOrGP = QStringLiteral("FHC");
    v.location = QStringLiteral("NLDX");
    v.deliveryKindOrGroup = QStringLiteral("LOG");
    FHPaperSheetView::Partij p;
    p.number = 1;
    p.containers = 24;
    p.perContainer = QStringLiteral("10");
    p.containerCode = QStringLiteral("566");
    p.productCode = QStringLiteral("1234");
    p.description = QStringLiteral("Rozen");
    p.sortColumns = {QStringLiteral("S20"), QStringLiteral("L01"), QString(), QString()};
    p.stems = 240;
    p.priceDigits = kv::supplynotes::fhpaper::PriceDigits(0.125);
    p.orderNumber = QStringLiteral("ORD7");
    v.partijen = {p};
    v.total = QStringLiteral("24");
    return v;
}

class FHPaperLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KV_TEST_DATA"))
            GTEST_SKIP() << "KV_TEST_DATA not set";
        for (const char* tool : {"pdftotext", "pdftoppm", "zbarimg"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " missing";
        }
        print::registerPrintFontSubstitutes();
        system.addPrinter(QStringLiteral("kvtest"), qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/kvtest.ppd"));
        printer.selectPrinter(QStringLiteral("kvtest"));
        printSet.loadDeviceMode(false);
        printSet.setPaperSize(toolkit::kPaperA4);
    }

    // Prints one sheet with the origin of the paper kind and returns the PDF.
    QString sheet(const FHPaperSheetView& view, double bvfXoff = 2, double bvfYoff = 1)
    {
        print::SheetSettings settings = toolkit::sheetSettingsFor(printer);
        settings.outputFile = dir.filePath(QStringLiteral("sheet%1.pdf").arg(++m_sheets));
        print::PrinterSession session(settings);
        session.beginDoc(QStringLiteral("test"));
        printer.setCanvas(session.canvas());
        NoteDrawing drawing(printSet, printer);
        const QPointF origin = kv::supplynotes::fhpaper::PrintOrigin(view.blankA4, kOffset, kOffset, bvfXoff, bvfYoff);
        drawing.PrintOriginX = origin.x();
        drawing.PrintOriginY = origin.y();
        FHPaperLayout(drawing, printSet, printer).drawSheet(view);
        printer.setCanvas(nullptr);
        session.endDoc();
        return settings.outputFile;
    }

    static QList<Word> words(const QString& pdf)
    {
        const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        static const QRegularExpression re(
            QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">([^<]*)</word>"));
        QList<Word> out;
        for (auto it = re.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            out.append({m.captured(1).toDouble() * kMmPerPt, m.captured(2).toDouble() * kMmPerPt, m.captured(3)});
        }
        return out;
    }

    // True when some word with this text starts at (x, y) on the paper.
    static bool at(const QList<Word>& w, const QString& text, double x, double y)
    {
        for (const Word& word : w) {
            if (word.text == text && std::abs(word.x0 - x) <= kTolerance && std::abs(word.y0 - y) <= kTolerance)
                return true;
        }
        return false;
    }

    // The symbols zbarimg reads in a region (mm) of the sheet rastered at 254 dpi (10 pixels a mm).
    QStringList barcodes(const QString& pdf, int x, int y, int w, int h)
    {
        const QString base = dir.filePath(QStringLiteral("raster%1").arg(++m_rasters));
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
             QStringLiteral("-x"), QString::number(x * 10), QStringLiteral("-y"), QString::number(y * 10),
             QStringLiteral("-W"), QString::number(w * 10), QStringLiteral("-H"), QString::number(h * 10), pdf, base});
        const QString out = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--nodbus"),
                                                            base + QStringLiteral(".png")});
        return out.split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    toolkit::PpdFilePrintSystem system;
    toolkit::PrinterObject printer{system};
    toolkit::TPrintSet printSet{printer};
    int m_sheets = 0;
    int m_rasters = 0;
};

TEST_F(FHPaperLayoutTest, BlankA4FormAndDataAtTheirPlaces)
{
    const QList<Word> w = words(sheet(bbNote()));
    // Blank A4: the sheet's own coordinates on the paper.
    const struct {
        const char* text;
        double x, y;
    } expected[] = {
        {"Rijnummer", 54, 7},     {"Keurmeester", 83, 7},  {"Aangevoerd", 55, 15}, {"GP", 151, 33},          {"Karvolgnr", 190.8, 116.3}, {"Kwekerij", 55, 20}, {"Dorpsweg", 55, 27},
        {"4711", 10, 55},         {"8", 21, 72},         {"Koperbv", 8, 95},     {"Hal3", 74, 104},
        {"Vervoerder", 143, 89},  {"FHC", 10, 120},        {"NLD", 75, 120},       {"LOG", 145, 120},
        {"Rozen", 98, 162},       {"S", 146, 162},         {"L", 161, 162},      {"ORD7", 172, 173},
        {"24", 17 + 6 * 12 * 0.6 * kMmPerPt, 162 + 110},  {"12", 151, 22},         {"26", 174, 22},        {"A", 8, 171},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        EXPECT_TRUE(at(w, QLatin1String(e.text), e.x, e.y));
    }
    // The price 0.125: the digits "   0125" step 4 from X 140, the separator between the 0 and the 125.
    bool zero = false, separator = false;
    for (const Word& word : w) {
        if (std::abs(word.y0 - 173) > kTolerance)
            continue;
        zero |= word.text.startsWith(u'0') && std::abs(word.x0 - 152) <= kTolerance;
        separator |= word.text.contains(u',') && word.x0 < 153.5 + kTolerance;
        separator |= word.text == QStringLiteral(",") && std::abs(word.x0 - 153.5) <= kTolerance;
    }
    EXPECT_TRUE(zero);
    EXPECT_TRUE(separator);
    // No "KOPIE" on the original; the number above the top barcode and the large one.
    EXPECT_FALSE(at(w, QStringLiteral("KOPIE"), 138, 4));
    EXPECT_TRUE(at(w, QStringLiteral("K12345"), 16, 5));
    EXPECT_TRUE(at(w, QStringLiteral("K12345"), 7, 27));
}

TEST_F(FHPaperLayoutTest, BothBarcodesReadAsTheSheetsNumberAndTheCopyIsMarked)
{
    FHPaperSheetView v = bbNote();
    v.isCopy = true;
    const QString pdf = sheet(v);
    EXPECT_TRUE(at(words(pdf), QStringLiteral("KOPIE"), 138, 4));
    // Top: X 5, Y 12, 15 mm high; bottom: X 70, Y 274, 10 mm high.
    const QStringList expected{QStringLiteral("CODE-39:K12345")};
    EXPECT_EQ(barcodes(pdf, 0, 10, 60, 20), expected);
    EXPECT_EQ(barcodes(pdf, 69, 272, 90, 14), expected);
}

TEST_F(FHPaperLayoutTest, PreprintedFormCarriesOnlyTheDataShiftedByTheOffsets)
{
    FHPaperSheetView v = bbNote();
    v.blankA4 = false;
    v.preprintedNumber = QStringLiteral("12345");
    const QString pdf = sheet(v, 2, 1);
    const QList<Word> w = words(pdf);
    // Offsets 2 and 1: X - 8, Y - 9 from the printable corner.
    EXPECT_TRUE(at(w, QStringLiteral("FHC"), kOffset + 10 - 8, kOffset + 120 - 9));
    EXPECT_TRUE(at(w, QStringLiteral("Rozen"), kOffset + 98 - 8, kOffset + 162 - 9));
    // Second line of the first partij at the pre-printed pitch of 12.7 mm.
    EXPECT_TRUE(at(w, QStringLiteral("ORD7"), kOffset + 172 - 8, kOffset + 162 + 12.7 - 9));
    EXPECT_TRUE(at(w, QStringLiteral("1"), kOffset + 6 + 5 - 8, kOffset + 39.5 - 9));
    for (const char* formText : {"Rijnummer", "Karvolgnr", "KOPIE", "K12345"}) {
        SCOPED_TRACE(formText);
        for (const Word& word : w)
            EXPECT_NE(word.text, QLatin1String(formText));
    }
    EXPECT_TRUE(barcodes(pdf, 0, 0, 210, 297).isEmpty());
}

} // namespace
