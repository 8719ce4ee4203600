// The Plantion paper note drawn into a PDF through the real sheet path and read back: texts by
// pdftotext -bbox, the barcode by zbarimg on a pdftoppm raster, the paper by pdfinfo.
#include "core/util/auctionlogo.h"
#include "platform/print/printsession.h"
#include "supplynotes/notedrawing.h"
#include "supplynotes/vonpaperlayout.h"
#include "toolkit/print/printset.h"
#include "toolkit/print/sheetsettings.h"
#include "tests/support/pdfcheck.h"

#include <QFont>
#include <QLocale>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
using kv::supplynotes::NoteDrawing;
using kv::supplynotes::VONPaperLayout;
using kv::supplynotes::VONPaperSheetView;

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

VONPaperSheetView::Partij partij(int nr)
{
    VONPaperSheetView::Partij p;
    p.number = nr;
    p.fustenRegel = 24;
    p.aantalPerFust = QStringLiteral("10");
    p.fustCode = QStringLiteral("575");
    p.productCode = QStringLiteral("1234");
    p.description = QStringLiteral("Omschr%1").arg(nr);
    p.sk[0] = QStringLiteral("12");
    p.sk[1] = QStringLiteral("345");
    p.sk[2] = QStringLiteral("67");
    p.sk[3] = QStringLiteral("8");
    p.skCode[0] = QStringLiteral("S01");
    p.bbOrdernr = QStringLiteral("77");
    p.bbPrijs = 1.5;
    p.infoCode = QStringLiteral("INF");
    p.keur1 = QStringLiteral("K1");
    p.keur2 = QStringLiteral("K2");
    p.pka = QStringLiteral("PA");
    return p;
}

// A clock note of supplier 123, note 456, with n partijen numbered from `from`.
VONPaperSheetView note(int partijen, int from = 1)
{
    VONPaperSheetView v;
    v.sheetNumber = QStringLiteral("456");
    v.supplierNumber = QStringLiteral("123");
    v.veilgroepnr = QStringLiteral("7");
    v.qcode = QStringLiteral("A1");
    v.sellDate = QDate(2026, 12, 14);
    v.hasCartNumber = true;
    v.cartNumber = QStringLiteral("12345");
    for (int i = 0; i < partijen; ++i)
        v.partijen << partij(from + i);
    v.partijCount = from - 1 + partijen;
    return v;
}

class VONPaperLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KV_TEST_DATA"))
            GTEST_SKIP() << "KV_TEST_DATA not set";
        for (const char* tool : {"pdftotext", "pdftoppm", "zbarimg", "pdfinfo"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " missing";
        }
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        print::registerPrintFontSubstitutes();
        system.addPrinter(QStringLiteral("kvtest"), qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/kvtest.ppd"));
        printer.selectPrinter(QStringLiteral("kvtest"));
        printSet.loadDeviceMode(false);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Prints one sheet as the note window does: the editor's Courier New 12 bold, the origin of the paper
    // kind with the given printer margin (mm) and the Plantion offsets.
    QString sheet(const VONPaperSheetView& view, double margin = kOffset, double xoff = 2, double yoff = 1)
    {
        printSet.setPaperSize(view.blankA4 ? toolkit::kPaperA4 : toolkit::kPaperFanfold);
        print::SheetSettings settings = toolkit::sheetSettingsFor(printer);
        settings.offsetXMm = margin;
        settings.offsetYMm = margin;
        settings.outputFile = dir.filePath(QStringLiteral("sheet%1.pdf").arg(++m_sheets));
        print::PrinterSession session(settings);
        session.beginDoc(QStringLiteral("test"));
        QFont font(QStringLiteral("Courier New"));
        font.setPointSize(12);
        font.setBold(true);
        session.canvas()->setFont(font);
        printer.setCanvas(session.canvas());
        NoteDrawing drawing(printSet, printer);
        const QPointF origin = supplynotes::vonpaper::PrintOrigin(view.blankA4, margin, margin, xoff, yoff);
        drawing.PrintOriginX = origin.x();
        drawing.PrintOriginY = origin.y();
        VONPaperLayout(drawing, printSet, printer).drawSheet(view);
        printer.setCanvas(nullptr);
        session.endDoc();
        return settings.outputFile;
    }

    static QList<Word> words(const QString& pdf) { return kv::test::pdfWords(pdf); }

    static bool at(const QList<Word>& w, const QString& text, double x, double y)
    {
        return kv::test::wordAt(w, text, x, y, kTolerance).has_value();
    }

    static std::optional<QPointF> find(const QList<Word>& w, const QString& text)
    {
        if (const auto word = kv::test::findWord(w, text))
            return QPointF(word->x0, word->y0);
        return std::nullopt;
    }

    // The partij letters of an A4 sheet: single capitals inside the letter boxes (X 17 - 24.5 on the sheet).
    static QString letters(const QList<Word>& w)
    {
        QString out;
        for (const Word& word : w) {
            if (word.text.size() == 1 && word.text.at(0).isUpper() && word.x0 > 17 && word.x0 < 24.5)
                out += word.text;
        }
        return out;
    }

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

    // A part of the sheet at 254 dpi (10 pixels a mm), from (x, y) mm of the sheet.
    QImage raster(const QString& pdf, int x, int y, int w, int h)
    {
        const QString base = dir.filePath(QStringLiteral("raster%1").arg(++m_rasters));
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
             QStringLiteral("-x"), QString::number(x * 10), QStringLiteral("-y"), QString::number(y * 10),
             QStringLiteral("-W"), QString::number(w * 10), QStringLiteral("-H"), QString::number(h * 10), pdf, base});
        return QImage(base + QStringLiteral(".png"));
    }

    static QSizeF pageSize(const QString& pdf) { return kv::test::pdfPageSize(pdf); }

    QTemporaryDir dir;
    toolkit::PpdFilePrintSystem system;
    toolkit::PrinterObject printer{system};
    toolkit::TPrintSet printSet{printer};
    int m_sheets = 0;
    int m_rasters = 0;
};

TEST_F(VONPaperLayoutTest, BlankA4LandsOnTheSheetWhateverThePrinterMargins)
{
    VONPaperSheetView v = note(2);
    // On A4 every element is at (x - 12, y - 22.8) of the sheet with offsets 0; a top above the printer's
    // margin is clamped to it.
    for (const double margin : {0.0, 4.23, 6.0}) {
        SCOPED_TRACE(margin);
        const QString pdf = sheet(v, margin, 0, 0);
        const QSizeF size = pageSize(pdf);
        EXPECT_NEAR(size.width(), 595.3, 0.5);
        EXPECT_NEAR(size.height(), 841.9, 0.5);
        const QList<Word> w = words(pdf);
        EXPECT_TRUE(at(w, QStringLiteral("AANVOERDOCUMENT"), 78, std::max(5.0, margin)));
        const struct {
            const char* text;
            double x, y;
        } expected[] = {
            {"Plantion", 140, 8},    {"00123", 104, 11},     {"000456", 28, 29},     {"14-12-26", 19, 44},
            {"A1", 49 + 0, 44},      {"KLOK", 78, 71},        {"Stapelwagens", 40, 58}, {"Losse", 136, 58},
            {"Omschr1", 93, 107},    {"Omschr2", 93, 133.5},  {"INF", 100, 117},     {"PA", 157, 117},
            {"Aangevoerd", 78, 10},  {"e-mailadres:", 78, 41.5},
        };
        for (const auto& e : expected) {
            SCOPED_TRACE(e.text);
            const auto found = find(w, QLatin1String(e.text));
            ASSERT_TRUE(found);
            // "A1" is right-aligned in three characters.
            if (qstrcmp(e.text, "A1") != 0)
                EXPECT_NEAR(found->x(), e.x, kTolerance);
            EXPECT_NEAR(found->y(), e.y, kTolerance);
        }
        EXPECT_EQ(letters(w), QStringLiteral("AB"));
    }
}

TEST_F(VONPaperLayoutTest, LogoFillsItsBoxAtTheTopRightOfBlankA4)
{
    VONPaperSheetView v = note(1);
    v.logo = core::AuctionLogo(4, QSize(520, 425));
    // The box (188, 28.8)-(210, 46.8) of the form is (176, 6)-(198, 24) of the sheet.
    const QImage img = raster(sheet(v, kOffset, 0, 0), 170, 0, 35, 30);
    ASSERT_FALSE(img.isNull());
    const auto red = [&](double x, double y) {
        const QRgb c = img.pixel(int((x - 170) * 10), int(y * 10));
        return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90;
    };
    const auto white = [&](double x, double y) {
        const QRgb c = img.pixel(int((x - 170) * 10), int(y * 10));
        return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240;
    };
    // The plate just inside each edge, the name in white in its middle, nothing outside.
    EXPECT_TRUE(red(187, 6.6));
    EXPECT_TRUE(red(187, 23.4));
    EXPECT_TRUE(red(176.6, 15));
    EXPECT_TRUE(red(197.4, 15));
    int whiteInside = 0;
    for (double x = 178; x < 196; x += 0.2)
        whiteInside += white(x, 15) ? 1 : 0;
    EXPECT_GT(whiteInside, 5);
    EXPECT_TRUE(white(175.2, 15));
    EXPECT_TRUE(white(198.8, 15));
    EXPECT_TRUE(white(187, 24.8));
}

TEST_F(VONPaperLayoutTest, BarcodeOfSupplierAndNoteNumberWithItsText)
{
    const QString pdf = sheet(note(1), kOffset, 0, 0);
    // Supplier 123 and note 456: "00123" + "000456", 17.78 mm high from (17, 10) of the sheet. The raster
    // stops short of the supplier block's frame at X 76, which sits inside the code's quiet zone.
    EXPECT_EQ(barcodes(pdf, 5, 8, 70, 20), QStringList{QStringLiteral("CODE-39:00123000456")});
    const auto text = find(words(pdf), QStringLiteral("00123000456"));
    ASSERT_TRUE(text);
    EXPECT_GT(text->y(), 10 + 10);
    EXPECT_LT(text->y(), 10 + 17.78 + 1);
}

TEST_F(VONPaperLayoutTest, ThirteenPartijenOnThreeSheets)
{
    const struct {
        int noteIndex, from, count;
        const char* letters;
    } sheets[] = {{1, 1, 6, "ABCDEF"}, {2, 7, 6, "GHIJKL"}, {3, 13, 1, "M"}};
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.noteIndex);
        VONPaperSheetView v = note(s.count, s.from);
        v.partijCount = 13;
        v.noteIndex = s.noteIndex;
        const QList<Word> w = words(sheet(v, kOffset, 0, 0));
        EXPECT_EQ(letters(w), QLatin1String(s.letters));
        EXPECT_TRUE(at(w, QStringLiteral("Omschr%1").arg(s.from), 93, 107));
    }
}

TEST_F(VONPaperLayoutTest, FollowCartSheetOfAOnePartijNote)
{
    // Cart 2 of 3: the first note's number in the GP info, the partij line but no partij block.
    VONPaperSheetView v = note(1);
    v.cartIndex = v.noteIndex = 2;
    v.nwagensCount = 3;
    v.gp = true;
    v.firstNoteNumber = QStringLiteral("455");
    v.sheetNumber = QStringLiteral("457");
    const QList<Word> w = words(sheet(v, kOffset, 0, 0));
    EXPECT_TRUE(at(w, QStringLiteral("000455"), 161, 31));
    EXPECT_TRUE(at(w, QStringLiteral("Omschr1"), 93, 107));
    EXPECT_TRUE(letters(w).isEmpty());
    EXPECT_FALSE(find(w, QStringLiteral("Fustcode")));
    // Cart 1 shows the carts, the partij's containers and the shelves instead.
    v.cartIndex = v.noteIndex = 1;
    v.firstPartijFustCount = 36;
    v.totaalLegborden = 9;
    const QList<Word> first = words(sheet(v, kOffset, 0, 0));
    EXPECT_TRUE(at(first, QStringLiteral("3"), 143 + 12 * 0.278 * kMmPerPt, 41));
    EXPECT_TRUE(at(first, QStringLiteral("36"), 160, 41));
    EXPECT_FALSE(find(first, QStringLiteral("000455")));
}

TEST_F(VONPaperLayoutTest, LowerRowCaptionsOfAPartijBlockSitWhereTheirBoxesSay)
{
    // Blank A4 with offsets 0: the form's (x, y) is (x - 12, y - 22.8) of the sheet; the first block's lower
    // row starts at 136.8 of the form. Centred captions: their middle on the box's middle; left ones indented.
    const QList<Word> w = words(sheet(note(1), kOffset, 0, 0));
    const struct {
        const char* caption;
        double l, r;
        bool centred;
    } boxes[] = {{"ordernummer", 62, 90, true}, {"Prijs", 90, 107, true}, {"Registratiecode", 107, 134, true},
                 {"Keurcode", 134, 150, false}, {"Pos", 166, 180, false}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.caption);
        const auto word = kv::test::findWord(w, QLatin1String(b.caption));
        ASSERT_TRUE(word);
        EXPECT_NEAR(word->y0, 136.8 - 22.8, 1.0);
        if (b.centred) {
            EXPECT_NEAR((word->x0 + word->x1) / 2, (b.l + b.r) / 2 - 12, 0.4);
        } else {
            EXPECT_GT(word->x0, b.l - 12);
            EXPECT_LT(word->x0, b.l - 12 + 1.5);
        }
    }
}

TEST_F(VONPaperLayoutTest, ContinuousPaperCarriesSixRowsFromTheOffsetOrigin)
{
    VONPaperSheetView v = note(8);
    v.blankA4 = false;
    v.bbNote = true;
    v.printPrice = true;
    v.selfInspection = true;
    const QString pdf = sheet(v);
    const QSizeF size = pageSize(pdf);
    EXPECT_NEAR(size.width(), 612, 0.5);
    EXPECT_NEAR(size.height(), 864, 0.5);
    const QList<Word> w = words(pdf);
    // Default offsets 2 and 1: origin (8, 9) from the printable corner.
    const auto sheetX = [](double x) { return kOffset + std::max(0.0, x - 8); };
    const auto sheetY = [](double y) { return kOffset + std::max(0.0, y - 9); };
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(at(w, QStringLiteral("Omschr%1").arg(row + 1), sheetX(22), sheetY(171.5 + 26.5 * row)));
    }
    EXPECT_FALSE(find(w, QStringLiteral("Omschr7")));
    EXPECT_FALSE(find(w, QStringLiteral("AANVOERDOCUMENT")));
    // The cart number's first two characters (x0 3 and 8) both land on the printable edge.
    EXPECT_TRUE(at(w, QStringLiteral("3"), sheetX(13), sheetY(144)));
    int onEdge = 0;
    for (const Word& word : w)
        onEdge += std::abs(word.x0 - kOffset) < kTolerance && std::abs(word.y0 - sheetY(144)) < kTolerance;
    EXPECT_GE(onEdge, 1);
    // Self-inspection " 80": the blank first.
    EXPECT_TRUE(at(w, QStringLiteral("8"), sheetX(166), sheetY(133)));
    EXPECT_TRUE(at(w, QStringLiteral("0"), sheetX(171), sheetY(133)));
    // Other products: three sort values at y 162 + d; the BB cross at (23, 296); the price "  1,50".
    EXPECT_TRUE(at(w, QStringLiteral("6"), sheetX(150), sheetY(162)));
    EXPECT_TRUE(at(w, QStringLiteral("X"), sheetX(23), sheetY(296)));
    EXPECT_TRUE(at(w, QStringLiteral(","), sheetX(196), sheetY(161)));
    EXPECT_TRUE(at(w, QStringLiteral("5"), sheetX(201), sheetY(161)));

    // Plants: four values at y 157 + d, the cross at (23, 291.5).
    v.productType = 3;
    const QList<Word> plants = words(sheet(v));
    EXPECT_TRUE(at(plants, QStringLiteral("8"), sheetX(157), sheetY(157)));
    EXPECT_TRUE(at(plants, QStringLiteral("X"), sheetX(23), sheetY(291.5)));
}

TEST(VONPaperRules, TextsAndOrigins)
{
    using namespace kv::supplynotes::vonpaper;
    EXPECT_EQ(PrintOrigin(false, 4.23, 4.23, 2, 1), QPointF(8, 9));
    EXPECT_EQ(PrintOrigin(true, 4, 5, 1, 2), QPointF(15, 25.8));
    const struct {
        int abtype, aanvoertype;
        bool gp;
        const char* text;
    } sale[] = {{0, 0, false, "KLOK"}, {1, 0, false, "BBDIS"}, {1, 1, true, "BDO   GP"}, {2, 1, false, "IB"}};
    for (const auto& s : sale)
        EXPECT_EQ(SaleTypeText(s.abtype, s.aanvoertype, s.gp), QLatin1String(s.text));
    const char* const suffixes[] = {"", " VBA", " FHN", " FHR", " FHB", " FHV", " Ede", " ELD", " Ede", ""};
    for (int vest = 0; vest <= 9; ++vest)
        EXPECT_EQ(LocationSuffix(vest), QLatin1String(suffixes[vest])) << vest;
    EXPECT_EQ(CarrierCount(3, 1, 1, true), QStringLiteral(" 3"));
    EXPECT_EQ(CarrierCount(3, 1, 0, true), QStringLiteral("1"));
    EXPECT_EQ(BlockPartijen(3, 13), QList<int>{13});
    EXPECT_TRUE(BlockPartijen(2, 1).isEmpty());
}

} // namespace
