// The FloraHolland paper note drawn into a PDF through the real sheet path and read back: texts by
// pdftotext -bbox, both barcodes by zbarimg on a pdftoppm raster.
#include "core/util/auctionlogo.h"
#include "platform/print/printsession.h"
#include "supplynotes/fhpaperlayout.h"
#include "supplynotes/fhpapernote.h"
#include "supplynotes/notedrawing.h"
#include "toolkit/print/printset.h"
#include "toolkit/print/sheetsettings.h"
#include "tests/support/pdfcheck.h"

#include <QDir>
#include <QImage>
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

using Word = kv::test::PdfWord;

QString run(const QString& tool, const QStringList& args)
{
    return kv::test::runTool(tool, args, 60000);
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

    static QList<Word> words(const QString& pdf) { return kv::test::pdfWords(pdf); }

    // True when some word with this text starts at (x, y) on the paper.
    static bool at(const QList<Word>& w, const QString& text, double x, double y)
    {
        return kv::test::wordAt(w, text, x, y, kTolerance).has_value();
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

    // The whole sheet rastered at 254 dpi: 10 pixels a mm.
    QImage raster(const QString& pdf)
    {
        const QString base = dir.filePath(QStringLiteral("page%1").arg(++m_rasters));
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, base});
        return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }

    // Ink within 0.2 mm of (x, y).
    static bool ink(const QImage& img, double x, double y)
    {
        const int cx = int(std::lround(x * 10));
        const int cy = int(std::lround(y * 10));
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (img.valid(cx + dx, cy + dy) && qGray(img.pixel(cx + dx, cy + dy)) < 160)
                    return true;
        return false;
    }

    // The height in mm of the dark run through (x, y) going down and up.
    static double thickness(const QImage& img, double x, double y)
    {
        const int cx = int(std::lround(x * 10));
        int top = int(std::lround(y * 10));
        int bottom = top;
        while (img.valid(cx, top - 1) && qGray(img.pixel(cx, top - 1)) < 160 && top > int(y * 10) - 20)
            --top;
        while (img.valid(cx, bottom + 1) && qGray(img.pixel(cx, bottom + 1)) < 160 && bottom < int(y * 10) + 20)
            ++bottom;
        return (bottom - top + 1) / 10.0;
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

// The page number is "%2d" at X 195: one Courier 12 pt character further.
constexpr double kPageDigitX = 195 + 12 * 0.6 * kMmPerPt;

// A GP clock note of 7 partijen: page 1 of 2 with partijen 1-5, as the window hands them over.
FHPaperSheetView gpClockPage1()
{
    FHPaperSheetView v;
    v.sheetNumber = QStringLiteral("K7B30A");
    v.day = QStringLiteral("03");
    v.month = QStringLiteral("11");
    v.year = QStringLiteral("26");
    v.pageNumber = QStringLiteral("1");
    v.supplierNumber = QStringLiteral("4711");
    v.saleTypeOrGP = QStringLiteral("GP/M");
    v.location = QStringLiteral("RBG Rijnsburg");
    v.deliveryKindOrGroup = QStringLiteral("12");
    v.cartSequence = QStringLiteral("1");
    v.firstNoteNumber = QStringLiteral("K7B30A");
    v.gpCarts = QStringLiteral("1");
    v.gpContainers = QStringLiteral("75");
    v.gpShelves = QStringLiteral("8");
    for (int n = 1; n <= 5; ++n) {
        FHPaperSheetView::Partij p;
        p.number = n;
        p.containers = 10 + n;
        p.perContainer = QStringLiteral("50");
        p.containerCode = QStringLiteral("575");
        p.productCode = QStringLiteral("%1").arg(1000 + n);
        p.description = QStringLiteral("Tulp%1").arg(n);
        p.stems = (10 + n) * 50;
        p.keur1 = QStringLiteral("106");
        p.infoCode = QStringLiteral("101");
        p.pka = QStringLiteral("1");
        p.pkb = QStringLiteral("2");
        p.pkc = QStringLiteral("3");
        p.serviceCode = QStringLiteral("12");
        v.partijen << p;
    }
    return v;
}

TEST_F(FHPaperLayoutTest, GPClockNoteOfSevenPartijenOnTwoPages)
{
    const FHPaperSheetView page1 = gpClockPage1();
    const QList<Word> w1 = words(sheet(page1));
    const struct { const char* text; double x, y; } first[] = {
        {"GP/M", 10, 120}, {"RBG", 75, 120}, {"12", 142, 120}, {"1", 191, 120}, {"1", kPageDigitX, 22},
        // First note number spaced from X 176, GP counts at Y 58.5.
        {"K", 176, 39.5}, {"A", 201, 39.5}, {"1", 161, 58.5}, {"7", 179, 58.5}, {"5", 184, 58.5}, {"8", 201, 58.5},
        // Rows A to E at the 11 mm pitch: partij number, product, second line.
        {"Tulp1", 98, 162}, {"Tulp5", 98, 162 + 88}, {"5", 11, 162 + 88}, {"1", 82, 173}, {"3", 109.5, 173},
        {"1", 97.5, 173 + 88}, {"2", 103.5, 173 + 88},
    };
    for (const auto& e : first) {
        SCOPED_TRACE(testing::Message() << e.text << " at " << e.x << "," << e.y);
        EXPECT_TRUE(at(w1, QLatin1String(e.text), e.x, e.y));
    }
    // No total on page 1 of 2.
    for (const Word& word : w1)
        EXPECT_FALSE(std::abs(word.y0 - (162 + 110)) <= kTolerance && word.x0 < 40) << word.text.toStdString();

    FHPaperSheetView page2 = page1;
    page2.pageNumber = QStringLiteral("2");
    page2.partijen = page1.partijen.mid(0, 2);
    page2.partijen[0].number = 6;
    page2.partijen[1].number = 7;
    page2.gpCarts.clear();
    page2.total = QStringLiteral("101");
    const QList<Word> w2 = words(sheet(page2));
    EXPECT_TRUE(at(w2, QStringLiteral("2"), kPageDigitX, 22));
    EXPECT_TRUE(at(w2, QStringLiteral("6"), 11, 162));
    EXPECT_TRUE(at(w2, QStringLiteral("7"), 11, 184));
    EXPECT_TRUE(at(w2, QStringLiteral("101"), 17 + 5 * 12 * 0.6 * kMmPerPt, 162 + 110));
}

TEST_F(FHPaperLayoutTest, FollowCartAndDanishCarts)
{
    FHPaperSheetView follow = gpClockPage1();
    follow.sheetNumber = QStringLiteral("K7B30C");
    follow.saleTypeOrGP = QStringLiteral("GP/V");
    follow.cartSequence = QStringLiteral("3");
    follow.pageNumber.clear();
    follow.gpCarts.clear();
    follow.partijen = follow.partijen.mid(0, 1);
    follow.total = QStringLiteral("40");
    follow.cartNumber = QStringLiteral("889");
    follow.danishCarts = QStringLiteral("1");
    follow.danishPlates = QStringLiteral("12");
    const QString pdf = sheet(follow);
    const QList<Word> w = words(pdf);
    const struct { const char* text; double x, y; } expected[] = {
        {"GP/V", 10, 120}, {"3", 191, 120}, {"K7B30C", 7, 27}, {"8", 21, 72}, {"9", 31, 72},
        // Danish containers: "%3d" from X 163, "%4d" from X 183, step 5, at Y 75.
        {"1", 173, 75}, {"1", 193, 75}, {"2", 198, 75},
        {"40", 17 + 6 * 12 * 0.6 * kMmPerPt, 162 + 110},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(testing::Message() << e.text << " at " << e.x << "," << e.y);
        EXPECT_TRUE(at(w, QLatin1String(e.text), e.x, e.y));
    }
    EXPECT_FALSE(at(w, QStringLiteral("1"), kPageDigitX, 22)); // one page: no page number
    EXPECT_EQ(barcodes(pdf, 0, 10, 60, 20), QStringList{QStringLiteral("CODE-39:K7B30C")});
}

TEST_F(FHPaperLayoutTest, FramesAndLinesOfTheBlankForm)
{
    FHPaperSheetView v = gpClockPage1();
    v.logo = kv::core::AuctionLogo(3, QSize(992, 189));
    const QImage img = raster(sheet(v));
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.width(), 2100);
    const struct { double x, y; const char* what; } lines[] = {
        {53, 8, "tick 53"}, {137, 8, "tick 137"}, {95, 10, "tick line Y 10"},
        {150, 25, "date box left"}, {180, 25, "date box right"}, {195, 25, "note-index box"},
        {150, 45, "GP box left"}, {205, 45, "GP box right"}, {160, 33, "GP box top"}, {170, 65, "GP box bottom"},
        {175, 42, "first-note box"}, {167.5, 60, "containers box"}, {20, 53, "supplier box"},
        {170, 73.5, "Danish line"}, {180, 78, "Danish divider"}, {153, 70, "plain rectangle"},
        {5, 100, "buyer name box"}, {137, 92, "buyer number box"}, {187, 130, "group box"}, {190, 130, "cart sequence box"},
        {5, 152, "heads"}, {205, 152, "heads right"}, {160, 154, "sort column 2"},
        {160, 166, "row A divider 160"}, {102, 177, "row A Pos line"}, {155, 177, "row A price line"},
        {5, 250, "row E left"}, {200, 262, "row E right box"}, {15, 273, "total box left"}, {40, 273, "total box right"},
    };
    for (const auto& l : lines)
        EXPECT_TRUE(ink(img, l.x, l.y)) << l.what;
    // Lines that stop short: the sort dividers start 5 mm into a row, the position lines 5 mm into its second half.
    EXPECT_FALSE(ink(img, 160, 160));
    EXPECT_FALSE(ink(img, 102, 171.5));
    EXPECT_FALSE(ink(img, 120, 140)); // inside "Eindvestiging"
    // The thick pen is 0.5 mm, the thin one much less.
    EXPECT_NEAR(thickness(img, 100, 180), 0.5, 0.21);
    EXPECT_LT(thickness(img, 100, 169), 0.3);
    // The logo in its box, in FloraHolland's green.
    const QRgb logo = img.pixel(1645, 110);
    EXPECT_GT(qGreen(logo), qRed(logo) + 40);
    EXPECT_TRUE(img.pixel(1620, 110) == qRgb(255, 255, 255)); // left of the box

    // The pre-printed form gets no frames.
    v.blankA4 = false;
    const QImage pre = raster(sheet(v));
    for (const auto& l : lines)
        EXPECT_FALSE(ink(pre, l.x - 8 + kOffset, l.y - 9 + kOffset) && ink(pre, l.x, l.y)) << l.what;
    EXPECT_FALSE(ink(pre, 95 - 8 + kOffset, 10 - 9 + kOffset));
}

} // namespace
