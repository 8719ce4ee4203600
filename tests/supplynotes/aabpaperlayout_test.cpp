// The FH Aalsmeer paper note drawn into a PDF through the real sheet path and read back: texts by
// pdftotext -bbox, frames on a pdftoppm raster, both EAN-13 barcodes by zbarimg, the paper by pdfinfo.
#include "platform/print/printsession.h"
#include "supplynotes/aabnoterules.h"
#include "supplynotes/aabpaperlayout.h"
#include "supplynotes/notedrawing.h"
#include "toolkit/print/printset.h"
#include "toolkit/print/sheetsettings.h"
#include "tests/support/pdfcheck.h"

#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
using kv::supplynotes::AabPaperLayout;
using kv::supplynotes::AabPaperSheetView;
using kv::supplynotes::NoteDrawing;
namespace paper = kv::supplynotes::aabpaper;

namespace {

// Points to millimetres: 72 pt to the inch and 25.4 mm to the inch, so the 12 pt printable margin
// below comes to about 4.23 mm.
constexpr double kMmPerPt = 25.4 / 72.0;
// How far a word's top left may lie from the expected spot and still count as that word.
constexpr double kTolerance = 0.5; // mm
// ImageableArea of the fixture printer: 12 pt on every side.
constexpr double kOffset = 12 * kMmPerPt;

using Word = kv::test::PdfWord;

// Returns the tool's output as text, which barcodes() splits into zbarimg's result lines; runTool
// is handed a limit of 60000.
QString run(const QString& tool, const QStringList& args)
{
    return kv::test::runTool(tool, args, 60000);
}

// A clock GP note of supplier 1234, note 567, with one partij.
AabPaperSheetView gpNote()
{
    // The hand-set supplier number "001234" and the sheet number "567" are the same values
    // BarcodeDigits gets, so the large numbers and the barcodes on the sheet agree.
    AabPaperSheetView v;
    v.productMark = paper::ProductMark(0);
    v.saleTypeMark = paper::SaleTypeMark(supplynotes::AabKlok, true, 0, 1);
    v.saleDate = paper::SaleDateText(QDate(2026, 3, 7));
    v.veilgroep = QStringLiteral("12");
    v.supplierNumber = QStringLiteral("001234");
    v.sheetNumber = QStringLiteral("567");
    v.barcodeDigits = paper::BarcodeDigits(1234, v.sheetNumber);
    v.company = true;
    v.bedrNaam = QStringLiteral("Kwekerij");
    v.bedrTel = QStringLiteral("0297-123456");
    v.bedrEmail = QStringLiteral("info@kwekerij.test");
    v.bedrGGN = QStringLiteral("4049928");
    v.qcode = QStringLiteral("A1");
    AabPaperSheetView::Partij p;
    p.carts = QStringLiteral("2");
    p.containers = QStringLiteral("24");
    p.perContainer = QStringLiteral("50");
    p.productCode = QStringLiteral("1234567");
    p.description = QStringLiteral("Rosa Red");
    // Four sort slots, the last two left empty.
    p.sortValues = {QStringLiteral("S20"), QStringLiteral("060"), QString(), QString()};
    p.containerCode = QStringLiteral("575");
    p.keur1 = QStringLiteral("K01");
    v.partijen = {p};
    v.remark = QStringLiteral("Opmerking");
    v.kindMark = paper::FooterKindMark(supplynotes::AabKlok, true, 1, 0);
    // KindLine takes productMark, saleTypeMark and sheetNumber, so those must be filled in above
    // before this line runs.
    v.kindLine = paper::KindLine(supplynotes::AabKlok, 1, v.productMark, v.saleTypeMark, v.sheetNumber);
    v.looseShelves = QStringLiteral("3");
    v.cartNoteNumber = QStringLiteral("567");
    return v;
}

class AabPaperLayoutTest : public ::testing::Test
{
protected:
    // Skips the test when KV_TEST_DATA is unset or any of the four poppler and zbar tools is
    // missing. Otherwise it registers the fixture printer from kvtest.ppd in that directory,
    // selects it and loads its device mode, in that order.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KV_TEST_DATA"))
            GTEST_SKIP() << "KV_TEST_DATA not set";
        for (const char* tool : {"pdftotext", "pdftoppm", "pdfinfo", "zbarimg"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " missing";
        }
        print::registerPrintFontSubstitutes();
        system.addPrinter(QStringLiteral("kvtest"), qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/kvtest.ppd"));
        printer.selectPrinter(QStringLiteral("kvtest"));
        printSet.loadDeviceMode(false);
    }

    // Prints one sheet with the origin of its paper and the user's offsets; returns the PDF.
    QString sheet(const AabPaperSheetView& view, double xoff, double yoff)
    {
        // A4 views print on A4 and the others on fanfold; the page-size checks expect 595.3 x
        // 841.9 pt and 612 x 864 pt.
        printSet.setPaperSize(view.a4 ? toolkit::kPaperA4 : toolkit::kPaperFanfold);
        print::SheetSettings settings = toolkit::sheetSettingsFor(printer);
        // Each call writes a new numbered file in the temporary directory, so PDFs from earlier
        // sheets in the same test stay readable.
        settings.outputFile = dir.filePath(QStringLiteral("sheet%1.pdf").arg(++m_sheets));
        print::PrinterSession session(settings);
        session.beginDoc(QStringLiteral("test"));
        // The canvas is attached between beginDoc and the drawing and detached before endDoc, so
        // the printer never holds a canvas of a finished session.
        printer.setCanvas(session.canvas());
        NoteDrawing drawing(printSet, printer);
        // Kept for onPaper(): the origin follows from the paper kind, the 12 pt printable offsets
        // and the user's offsets. The tests expect it at (8, 9) for fanfold with offsets 2 and 1.
        m_origin = paper::PrintOrigin(view.a4, kOffset, kOffset, xoff, yoff);
        drawing.PrintOriginX = m_origin.x();
        drawing.PrintOriginY = m_origin.y();
        AabPaperLayout layout(drawing, printSet, printer);
        layout.drawSheet(view);
        // Records how the first partij's description wraps, or nothing when there is no partij;
        // the wrapping test reads it after the sheet is printed.
        m_lines = view.partijen.isEmpty() ? QStringList() : layout.descriptionLines(view.partijen.first().description);
        printer.setCanvas(nullptr);
        session.endDoc();
        return settings.outputFile;
    }

    // Where an element at (x, y) of the layout lands on the paper: clamped at the printable edge.
    QPointF onPaper(double x, double y) const
    {
        // Subtracts the origin and adds the printable offset. A coordinate left of or above the
        // origin is clamped to 0, so it lands on the printable edge. For example, "AANVOERBRIEF"
        // at Y 7.8 on A4 ends up at kOffset.
        return {kOffset + std::max(0.0, x - m_origin.x()), kOffset + std::max(0.0, y - m_origin.y())};
    }

    // Words of the PDF with their boxes; the comparisons here treat the coordinates as
    // millimetres.
    static QList<Word> words(const QString& pdf) { return kv::test::pdfWords(pdf); }

    // The word with this text at the place of (x, y) of the layout.
    std::optional<Word> at(const QList<Word>& w, const QString& text, double x, double y) const
    {
        const QPointF p = onPaper(x, y);
        return kv::test::wordAt(w, text, p.x(), p.y(), kTolerance);
    }

    // Anywhere on the page, unlike at().
    static bool contains(const QList<Word>& w, const QString& text) { return kv::test::findWord(w, text).has_value(); }

    // In points, as the comparisons with 595.3 and 612 show.
    static QSizeF pageSize(const QString& pdf) { return kv::test::pdfPageSize(pdf); }

    // The sheet rastered at 254 dpi: ten pixels a millimetre of the paper.
    QImage raster(const QString& pdf)
    {
        // At 254 dpi one millimetre is 254 / 25.4 = 10 pixels, so the darkAlong() and barcodes()
        // coordinates are millimetres times ten.
        const QString base = dir.filePath(QStringLiteral("raster%1").arg(++m_rasters));
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-gray"),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, base});
        // Converted to Grayscale8 so qGray reads the stored grey value directly. A failed raster
        // gives a null image, which the test asserts against.
        return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
    }

    // Share of dark pixels along a horizontal (or vertical) line of the paper, within a pixel either side.
    static double darkAlong(const QImage& img, QPointF from, QPointF to)
    {
        // A line counts as horizontal when its ends differ by less than 0.01 mm in Y; any other
        // line is walked vertically at from.x(). Millimetres are rounded to pixels.
        const bool horizontal = std::abs(from.y() - to.y()) < 0.01;
        const int a = int(std::lround((horizontal ? from.x() : from.y()) * 10));
        const int b = int(std::lround((horizontal ? to.x() : to.y()) * 10));
        const int fixed = int(std::lround((horizontal ? from.y() : from.x()) * 10));
        int dark = 0;
        for (int i = a; i <= b; ++i) {
            bool hit = false;
            // A pixel darker than grey 200 on the line or one pixel either side counts, which
            // absorbs rounding of the 0.1 mm grid and the frame's stroke position.
            for (int d = -1; d <= 1 && !hit; ++d) {
                const int x = horizontal ? i : fixed + d;
                const int y = horizontal ? fixed + d : i;
                hit = img.valid(x, y) && qGray(img.pixel(x, y)) < 200;
            }
            dark += hit;
        }
        // Fraction of the b - a + 1 pixels walked. From 160.5 to 182.5 mm, for example, that is
        // 221 pixels.
        return double(dark) / (b - a + 1);
    }

    // The symbols zbarimg reads in a region (mm) of the paper.
    QStringList barcodes(const QString& pdf, int x, int y, int w, int h)
    {
        // Crops the region (mm times ten in pixels) straight out of pdftoppm. The shared counter
        // keeps these file names apart from one another.
        const QString base = dir.filePath(QStringLiteral("crop%1").arg(++m_rasters));
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
             QStringLiteral("-x"), QString::number(x * 10), QStringLiteral("-y"), QString::number(y * 10),
             QStringLiteral("-W"), QString::number(w * 10), QStringLiteral("-H"), QString::number(h * 10), pdf, base});
        // zbarimg -q prints one "TYPE:data" line per symbol it decodes. A region without a
        // readable symbol gives an empty list.
        return run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--nodbus"), base + QStringLiteral(".png")})
            .split(u'\n', Qt::SkipEmptyParts);
    }

    // Declaration order matters: printer is built on system and printSet on printer.
    QTemporaryDir dir;
    toolkit::PpdFilePrintSystem system;
    toolkit::PrinterObject printer{system};
    toolkit::TPrintSet printSet{printer};
    // Both are overwritten by every sheet() call, so they describe only the most recent sheet.
    QPointF m_origin;
    QStringList m_lines;
    int m_sheets = 0;
    int m_rasters = 0;
};

TEST_F(AabPaperLayoutTest, A4WithBackgroundPlacesFormAndDataAndReadsBothBarcodes)
{
    const QString pdf = sheet(gpNote(), 0, 0);
    const QSizeF size = pageSize(pdf);
    // 595.3 x 841.9 pt is 210 x 297 mm.
    EXPECT_NEAR(size.width(), 595.3, 0.5);
    EXPECT_NEAR(size.height(), 841.9, 0.5);
    const QList<Word> w = words(pdf);
    const struct {
        const char* text;
        double x, y;
    } expected[] = {
        // The form; "AANVOERBRIEF" at Y 7.8 lands on the paper's top edge and is drawn at the printable edge.
        {"AANVOERBRIEF", 87, 7.8}, {"Soort", 1, 7.8}, {"Naam", 5, 126.8}, {"Telefoon", 104, 135.8},
        {"Lengte", 108, 158.8}, {"Fustcode", 101, 175.8}, {"Grote", 113, 273.8}, {"Gelijk", 117, 279.8},
        {"a", 0, 166.8}, {"b", 11, 187.8}, {"c", 11, 208.8}, {"d", 11, 229.8},
        // Header data.
        {"SNY", 10, 15.8}, {"GP", 205 - 28, 15.8}, {"0", 113, 59}, {"M", 128, 59}, {"R", 133, 59}, {"T", 138, 59},
        {"M", 103, 114}, {"12", 189, 57}, {"12", 189, 132}, {"A1", 166, 132},
        {"001234", 8, 70}, {"001234", 8, 108}, {"567", 90, 70}, {"567", 40, 108},
        {"Kwekerij", 4, 131}, {"0297-123456", 118, 135}, {"E-mail:", 4, 146}, {"GGN:", 104, 144},
        // Row a.
        {"2", 6 + 2 * 7.2 * kMmPerPt, 169}, {"50", 32 + 2 * 3, 169}, {"24", 17 + 2 * 3, 169}, {"S", 104, 169}, {"Rosa", 71, 169},
        {"K", 129, 179.5}, {"5", 99, 179.5}, {"Opmerking", 6, 179.5},
        // Footer.
        {"SNY,GP", 5, 273}, {"567", 86, 260}, {"3", 56 + 3 * 7.2 * kMmPerPt, 269},
    };
    // The trace names the text, and the stream gives the layout coordinates that were looked for.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        EXPECT_TRUE(at(w, QLatin1String(e.text), e.x, e.y)) << e.x << "," << e.y;
    }
    // The footer mark "GP" spaced from X 74 (55 pt); no copy caption on the original.
    EXPECT_TRUE(at(w, QStringLiteral("GP"), 74, 201) || at(w, QStringLiteral("G"), 74, 201));
    EXPECT_FALSE(contains(w, QStringLiteral("KOPIE")));

    // Frames: the quality box 160..183 x 124.8..142.8 and the partij block 0..205 x 154.8..185.8.
    const QImage img = raster(pdf);
    ASSERT_FALSE(img.isNull());
    // Shorthand so the frame checks below read in layout coordinates.
    const auto p = [this](double x, double y) { return onPaper(x, y); };
    // Top edge of the quality box.
    EXPECT_GT(darkAlong(img, p(160.5, 124.8), p(182.5, 124.8)), 0.95);
    EXPECT_GT(darkAlong(img, p(160, 131), p(160, 142)), 0.95);
    EXPECT_GT(darkAlong(img, p(10, 185.8), p(200, 185.8)), 0.95);
    // A blank band between the frames, so the raster is not dark everywhere.
    EXPECT_LT(darkAlong(img, p(60, 150), p(100, 150)), 0.05);

    // zbar checks the check digit itself: 2, 001234, 00567 and 8.
    const QStringList code{QStringLiteral("EAN-13:2001234005678")};
    // The two crops, 145..209 x 58..86 and 145..209 x 89..117 mm, must each decode exactly the
    // same one symbol.
    EXPECT_EQ(barcodes(pdf, 145, 58, 64, 28), code);
    EXPECT_EQ(barcodes(pdf, 145, 89, 64, 28), code);
}

TEST_F(AabPaperLayoutTest, A4WithoutBackgroundAndTheUsersOffsets)
{
    AabPaperSheetView v = gpNote();
    // Dropping the background must remove the form's printed texts and frames. isCopy adds the
    // "KOPIE" caption.
    v.background = false;
    v.isCopy = true;
    const QString pdf = sheet(v, 1, 2);
    const QList<Word> w = words(pdf);
    for (const char* formText : {"AANVOERBRIEF", "Telefoon", "Fustcode"})
        EXPECT_FALSE(contains(w, QLatin1String(formText))) << formText;
    // Offsets 1 and 2: one millimetre right, two down.
    EXPECT_TRUE(at(w, QStringLiteral("Rosa"), 71, 169));
    // at() already placed the word within tolerance. These lines pin its absolute position: X 72
    // and Y 169 - 7.8 + 2 = 163.2 mm.
    EXPECT_NEAR(at(w, QStringLiteral("Rosa"), 71, 169)->x0, 71 + 1, kTolerance);
    EXPECT_NEAR(at(w, QStringLiteral("Rosa"), 71, 169)->y0, 169 - 7.8 + 2, kTolerance);
    EXPECT_TRUE(at(w, QStringLiteral("KOPIE"), 4, 225));
    EXPECT_TRUE(at(w, QStringLiteral("567"), 90, 70));
    // Without the background the quality box frame is gone.
    EXPECT_LT(darkAlong(raster(pdf), onPaper(160.5, 124.8), onPaper(182.5, 124.8)), 0.05);
    // Crop shifted 1 mm right and 2 mm down from the first test's crop, following the offsets.
    EXPECT_EQ(barcodes(pdf, 146, 60, 64, 28), QStringList{QStringLiteral("EAN-13:2001234005678")});
}

TEST_F(AabPaperLayoutTest, PreprintedFormCarriesTheDataOnlyShiftedByTheOffsets)
{
    AabPaperSheetView v = gpNote();
    // Fanfold paper, 612 x 864 pt, which is 8.5 x 12 in.
    v.a4 = false;
    v.sheetNumber.clear();
    v.barcodeDigits.clear();
    // With offsets 2 and 1 the origin comes out at (8, 9).
    const QString pdf = sheet(v, 2, 1);
    const QSizeF size = pageSize(pdf);
    EXPECT_NEAR(size.width(), 612, 0.5);
    EXPECT_NEAR(size.height(), 864, 0.5);
    const QList<Word> w = words(pdf);
    // Offsets 2 and 1: X - 8 and Y - 9 from the printable corner.
    for (const auto& [text, x, y] : {std::tuple{"Rosa", 71.0, 169.0}, {"SNY", 10.0, 15.8}, {"001234", 8.0, 70.0},
                                     {"567", 86.0, 260.0}}) {
        const auto word = at(w, QLatin1String(text), x, y);
        ASSERT_TRUE(word) << text;
        EXPECT_NEAR(word->x0, kOffset + x - 8, kTolerance) << text;
        EXPECT_NEAR(word->y0, kOffset + y - 9, kTolerance) << text;
    }
    for (const char* formText : {"AANVOERBRIEF", "Naam"})
        EXPECT_FALSE(contains(w, QLatin1String(formText))) << formText;
    // Neither the large number nor the barcodes: the form carries its own.
    EXPECT_FALSE(at(w, QStringLiteral("567"), 90, 70));
    // Nearly the whole page, 2150 x 3040 pixels.
    EXPECT_TRUE(barcodes(pdf, 0, 0, 215, 304).isEmpty());
}

TEST_F(AabPaperLayoutTest, DescriptionsWrapIntoThreeLinesOfThirtyMillimetres)
{
    const struct {
        const char* description;
        int lines;
    } rows[] = {
        {"Rosa", 1},
        {"Rosa Grand Prix", 2},
        {"Rosa Grand Prix Naomi Red", 3},
        {"Rosa Grand Prix Naomi Red Sweet Avalanche Peach", 3}, // the fourth line is cut
        {"Zantedeschiaelliottianaxhybrida", 1},                 // shortened to 30 mm
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.description);
        AabPaperSheetView v = gpNote();
        // Only the description changes; every other field comes from gpNote().
        v.partijen.first().description = QLatin1String(r.description);
        const QList<Word> w = words(sheet(v, 0, 0));
        ASSERT_EQ(m_lines.size(), r.lines) << m_lines.join(u'|').toStdString();
        // The joined lines, less their last character, must begin the description. This lets the
        // final line end in a shortened word.
        EXPECT_TRUE(QString::fromLatin1(r.description).startsWith(m_lines.join(u' ').chopped(1)));
        // The lines' tops at X 71, and the extent of each line's words.
        QList<double> tops;
        // Finds each line's first word at X 71. Words whose top is already taken by an earlier
        // line are skipped, so a repeated first word still maps to a different line.
        for (const QString& line : m_lines) {
            const QString first = line.section(u' ', 0, 0);
            const Word* word = nullptr;
            for (const Word& candidate : w) {
                if (candidate.text == first && std::abs(candidate.x0 - onPaper(71, 0).x()) <= kTolerance
                    && !tops.contains(candidate.y0))
                    word = &candidate;
            }
            ASSERT_TRUE(word) << first.toStdString();
            tops << word->y0;
            double right = word->x1;
            for (const Word& other : w) {
                // Words on the same top (within 0.3 mm), right of the first word and left of X
                // 103, make up the line; its width may not exceed 30 mm plus 0.3.
                if (std::abs(other.y0 - word->y0) < 0.3 && other.x0 > word->x0 && other.x0 < onPaper(103, 0).x())
                    right = std::max(right, other.x1);
            }
            EXPECT_LE(right - word->x0, 30 + 0.3) << line.toStdString();
        }
        // One line at Y1; more lines around Y1 a text height apart (Y1 - h, Y1, Y1 + h).
        const double y1 = onPaper(0, 169).y();
        if (tops.size() == 1) {
            EXPECT_NEAR(tops[0], y1, kTolerance);
            continue;
        }
        std::sort(tops.begin(), tops.end());
        EXPECT_NEAR(tops[1], y1, kTolerance);
        const double h = tops[1] - tops[0];
        // Line pitch between 4 and 6 mm.
        EXPECT_GT(h, 4.0);
        EXPECT_LT(h, 6.0);
        if (tops.size() == 3) {
            EXPECT_NEAR(tops[2] - tops[1], h, 0.2);
        }
    }
}

TEST_F(AabPaperLayoutTest, FHCBlockDanishCartsAndPriceAtTheirPlaces)
{
    AabPaperSheetView v = gpNote();
    // An FHC sale type mark replaces the clock one, so the header and footer pick up the buyer,
    // times and delivery place below.
    v.saleTypeMark = paper::SaleTypeMark(supplynotes::AabFHC, true, 1, 1);
    v.deliveryTime = QStringLiteral("06:30");
    v.deliveryTimeLarge = QStringLiteral("06:30");
    v.fhcNote = true;
    v.buyerNumber = QStringLiteral("4321");
    v.buyerName = QStringLiteral("Bloemenhandel De Grote Koper BV");
    v.deliveryPlace = QStringLiteral("BLO");
    v.fhcCounts = {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("2")};
    v.looseShelves.clear();
    v.danishCarts = QStringLiteral("3");
    v.danishShelves = QStringLiteral("15");
    v.danishAfrekNr = QStringLiteral("998");
    v.danishName = QStringLiteral("Deen");
    v.partijen.first().fhcOrder = QStringLiteral("ORD7");
    // The price is built by PriceText with a comma as the decimal sign.
    v.partijen.first().price = paper::PriceText(1.5, u',');
    const QList<Word> w = words(sheet(v, 0, 0));
    const double c12 = 7.2 * kMmPerPt; // a Courier 12 character
    const struct {
        const char* text;
        double x, y;
    } expected[] = {
        {"06:30", 165, 59},         {"06:30", 166, 278},         {"BLO", 88, 285},
        {"Bloemenhandel", 156, 264}, {"2", 115 + 3 * c12, 287},  {"5", 132 + 3 * c12, 287},
        {"3", 56 + 3 * c12, 259},   {"15", 56 + 2 * c12, 269},   {"998", 50, 280},
        {"Deen", 50, 288},          {"ORD7", 176, 169},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        EXPECT_TRUE(at(w, QLatin1String(e.text), e.x, e.y)) << e.x << "," << e.y;
    }
    // The buyer's number spaced step 5 from X 119 in six places; the name cut after 18 characters.
    EXPECT_TRUE(at(w, QStringLiteral("4"), 119 + 2 * 5, 264));
    EXPECT_TRUE(at(w, QStringLiteral("1"), 119 + 5 * 5, 264));
    // Cut after 18 characters the name reads "Bloemenhandel De G", so "Koper" never appears.
    EXPECT_FALSE(contains(w, QStringLiteral("Koper")));
    // "GP/BLO" ends at X 205 in steps of 14; the price "    1,50" spaced step 3 from X 178.
    EXPECT_TRUE(at(w, QStringLiteral("G"), 205 - 6 * 14, 15.8) || at(w, QStringLiteral("GP/BLO"), 205 - 6 * 14, 15.8));
    bool price = false;
    // "    1,50" has four leading blanks at step 3, so "1" lands at X 190. Any word starting with
    // "1" at that place passes, however the letters are grouped.
    for (const Word& word : w)
        price |= word.text.startsWith(u'1') && std::abs(word.x0 - (178 + 4 * 3)) <= kTolerance
                 && std::abs(word.y0 - onPaper(0, 179.5).y()) <= kTolerance;
    EXPECT_TRUE(price);
}

} // namespace
