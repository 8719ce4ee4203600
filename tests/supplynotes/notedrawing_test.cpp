// The paper notes' drawing operations through the real sheet path (printer session into a PDF of the
// paper, origin at the printable corner), read back with pdftotext -bbox.
#include "platform/print/printsession.h"
#include "supplynotes/notedrawing.h"
#include "tests/support/pdfcheck.h"
#include "tests/support/scripteddialogs.h"
#include "toolkit/print/printset.h"
#include "toolkit/print/sheetsettings.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
using kv::supplynotes::NoteDrawing;

namespace {

// pdftotext reports positions in points; the checks convert them to millimetres with this factor,
// 25.4 / 72 ≈ 0.353.
constexpr double kMmPerPt = 25.4 / 72.0;
constexpr double kTolerance = 0.5; // mm
// ImageableArea of the fixture printer: 12 pt on every side.
constexpr double kOffset = 12 * kMmPerPt;

using Word = kv::test::PdfWord;

// A bold 12 pt fixed-pitch Courier. The width checks assume each character advances 0.6 of the
// point size, 12 × 0.6 × 0.353 ≈ 2.54 mm.
QFont noteFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Courier);
    font.setFixedPitch(true);
    font.setPointSize(12);
    font.setBold(true);
    return font;
}

// The fixture skips the test without KV_TEST_DATA or pdftotext. Otherwise it installs a printer
// from the kvtest PPD in that directory and sets A4 paper.
class NoteDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KV_TEST_DATA"))
            GTEST_SKIP() << "KV_TEST_DATA not set";
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "poppler-utils missing";
        print::registerPrintFontSubstitutes();
        system.addPrinter(QStringLiteral("kvtest"), qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/kvtest.ppd"));
        printer.selectPrinter(QStringLiteral("kvtest"));
        printSet.loadDeviceMode(false);
        printSet.setPaperSize(toolkit::kPaperA4);
    }

    // Draws one sheet into a PDF and returns its words.
    QList<Word> sheet(const std::function<void(NoteDrawing&)>& draw)
    {
        // Each call writes its own numbered PDF in the temporary directory, so sheets drawn in one
        // test do not overwrite each other.
        print::SheetSettings settings = toolkit::sheetSettingsFor(printer);
        settings.outputFile = dir.filePath(QStringLiteral("sheet%1.pdf").arg(++m_sheets));
        print::PrinterSession session(settings);
        session.beginDoc(QStringLiteral("test"));
        session.canvas()->setFont(noteFont());
        // The printer draws on the session's canvas only while draw runs and is detached before
        // endDoc closes the document.
        printer.setCanvas(session.canvas());
        NoteDrawing drawing(printSet, printer);
        draw(drawing);
        printer.setCanvas(nullptr);
        session.endDoc();
        return kv::test::pdfWords(settings.outputFile);
    }

    // The font's metrics at printer resolution, in mm.
    static QFontMetricsF metrics()
    {
        // A 1 × 1 image at 600 dpi on both axes (600 / 0.0254 ≈ 23622 dots per metre) gives font
        // metrics at printer resolution without a printer; the static makes it once.
        static QImage device = [] {
            QImage img(1, 1, QImage::Format_RGB32);
            img.setDotsPerMeterX(qRound(600 / 0.0254));
            img.setDotsPerMeterY(qRound(600 / 0.0254));
            return img;
        }();
        return QFontMetricsF(noteFont(), &device);
    }
    // Converts 600 dpi pixels to millimetres: 600 px is 25.4 mm.
    static double mm(double px) { return px * 25.4 / 600; }

    QTemporaryDir dir;
    toolkit::PpdFilePrintSystem system;
    toolkit::PrinterObject printer{system};
    toolkit::TPrintSet printSet{printer};
    int m_sheets = 0;
};

TEST_F(NoteDrawingTest, TextLinesAndTheClampAtTheOrigin)
{
    const QList<Word> w = sheet([](NoteDrawing& d) {
        // With the origin still at zero, text lands at the given millimetres plus the
        // printable-area offset.
        d.TextOutMm(QStringLiteral("PLAIN"), 20, 30);
        d.PrintOriginX = 10;
        d.PrintOriginY = 5;
        // Left of and above the origin: the printable area's edge.
        d.TextOutMm(QStringLiteral("EDGE"), 4, 2);
        // After the origin moves to (10, 5), (30, 65) lands at (20, 60).
        d.TextOutMm(QStringLiteral("SHIFTED"), 30, 65);
        // 10.000005 mm is only 5e-6 mm past the origin, and the result must be exactly zero, so
        // such a tiny distance does not survive the conversion.
        EXPECT_DOUBLE_EQ(d.MmToInchX(10.000005), 0.0);
        // 35.4 − 10 = 25.4 mm, which is one inch.
        EXPECT_NEAR(d.MmToInchX(35.4), 1.0, 1e-9);
        // Five characters of about 2.54 mm each make about 12.7 mm.
        EXPECT_NEAR(d.TextWidthMm(QStringLiteral("ABCDE")), 5 * 12 * 0.6 * kMmPerPt, 0.1);
    });
    const struct {
        const char* text;
        double x, y;
    } expected[] = {{"PLAIN", 20, 30}, {"EDGE", 0, 0}, {"SHIFTED", 20, 60}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        const auto word = kv::test::findWord(w, QLatin1String(e.text));
        ASSERT_TRUE(word);
        EXPECT_NEAR(word->x0, kOffset + e.x, kTolerance);
        EXPECT_NEAR(word->y0, kOffset + e.y, kTolerance);
    }
}

TEST_F(NoteDrawingTest, SpacedTextStepsPerCharacterAndEmptyDrawsNothing)
{
    for (double step : {3.0, 3.5, 4.0}) {
        SCOPED_TRACE(step);
        const QList<Word> w = sheet([step](NoteDrawing& d) {
            // The same seven characters are drawn at steps of 3, 3.5 and 4 mm. The empty call at y
            // = 80 must add no word to the sheet.
            d.PrintSpacedText(QStringLiteral("2001234"), 30, 40, step);
            d.PrintSpacedText(QString(), 30, 80, step);
        });
        // The characters join into one word from X0 to X0 + (n - 1) * step + one character.
        ASSERT_EQ(w.size(), 1);
        EXPECT_EQ(w[0].text, QStringLiteral("2001234"));
        EXPECT_NEAR(w[0].x0, kOffset + 30, kTolerance);
        // With step 3, the word ends at 30 + 6 × 3 + 2.54 = 50.54 mm past the offset.
        EXPECT_NEAR(w[0].x1, kOffset + 30 + 6 * step + 12 * 0.6 * kMmPerPt, kTolerance);
        EXPECT_NEAR(w[0].y0, kOffset + 40, kTolerance);
    }
}

TEST_F(NoteDrawingTest, LabelBoxCaptionPlaces)
{
    const double left = 20, top = 100, right = 90, bottom = 130;
    // Expected positions come from the font's own metrics at 600 dpi, so the checks follow
    // whatever substitute font renders Courier New.
    const QFontMetricsF fm = metrics();
    const double h = mm(fm.height());
    const double wHalf = mm(fm.horizontalAdvance(QStringLiteral("W"))) / 2;
    const QString cap = QStringLiteral("KOP");
    const QString cap2 = QStringLiteral("TWEEDEREGEL");
    const double capW = mm(fm.horizontalAdvance(cap));
    const double cap2W = mm(fm.horizontalAdvance(cap2));
    // All 36 combinations are drawn (above or inside, three horizontal and three vertical
    // alignments, with or without a second line), each on its own sheet.
    for (bool above : {false, true}) {
        for (int hAlign = 0; hAlign <= 2; ++hAlign) {
            for (int vAlign = 0; vAlign <= 2; ++vAlign) {
                for (bool second : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("above %1 h %2 v %3 second %4").arg(above).arg(hAlign).arg(vAlign).arg(second).toStdString());
                    const QList<Word> w = sheet([&](NoteDrawing& d) {
                        d.PrintLabelBox(above, quint8(hAlign), left, top, right, bottom, quint8(vAlign), cap,
                                        second ? cap2 : QString());
                    });
                    // Where the first caption line belongs.
                    double y = above ? top - h : vAlign == 2 ? bottom - h : vAlign == 1 ? (top + bottom) / 2 - h / 2 : top + 0.3;
                    if (second)
                        y -= vAlign == 1 ? h / 2 : (vAlign == 2 || (vAlign == 0 && above)) ? h : 0;
                    // Centred and right alignment use the line's width. Left alignment indents
                    // half a W inside the box but is flush with left when above it.
                    auto xOf = [&](double width) {
                        return hAlign == 1 ? (left + right) / 2 - width / 2 : hAlign == 2 ? right - width
                                                                          : above ? left : left + wHalf;
                    };
                    const auto first = kv::test::findWord(w, cap);
                    ASSERT_TRUE(first);
                    EXPECT_NEAR(first->x0, kOffset + xOf(capW), kTolerance);
                    EXPECT_NEAR(first->y0, kOffset + y, kTolerance);
                    const auto next = kv::test::findWord(w, cap2);
                    ASSERT_EQ(next.has_value(), second);
                    if (next) {
                        EXPECT_NEAR(next->x0, kOffset + xOf(cap2W), kTolerance);
                        // The second line starts one line height below the first.
                        EXPECT_NEAR(next->y0, kOffset + y + h, kTolerance);
                    }
                }
            }
        }
    }
}

TEST_F(NoteDrawingTest, APrinterFinerVerticallyKeepsTextSizesAndPlaces)
{
    // The same printer as a 600 x 1200 dpi model.
    QFile ppd(qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/kvtest.ppd"));
    // The test PPD is copied with only its default resolution changed to 600x1200 dpi, so any
    // difference in output comes from the uneven resolution.
    ASSERT_TRUE(ppd.open(QIODevice::ReadOnly));
    QByteArray text = ppd.readAll();
    text.replace("*DefaultResolution: 600dpi", "*DefaultResolution: 600x1200dpi");
    const QString finePpd = dir.filePath(QStringLiteral("fine.ppd"));
    QFile fine(finePpd);
    ASSERT_TRUE(fine.open(QIODevice::WriteOnly));
    fine.write(text);
    fine.close();

    const auto draw = [](NoteDrawing& d) {
        d.TextOutMm(QStringLiteral("HOOGTE"), 20, 30);
        d.PrintSpacedText(QStringLiteral("AB"), 20, 60, 5);
        d.PrintLabelBox(false, 1, 20, 100, 90, 130, 1, QStringLiteral("KOP"), QStringLiteral("TWEEDEREGEL"));
    };
    // The same drawing goes first to the even printer, whose words are the reference for the fine
    // one.
    const QList<Word> even = sheet(draw);
    system.addPrinter(QStringLiteral("fijn"), finePpd);
    printer.selectPrinter(QStringLiteral("fijn"));
    printSet.loadDeviceMode(false);
    printSet.setPaperSize(toolkit::kPaperA4);
    // These asserts confirm the edited PPD took effect, otherwise the comparison would test
    // nothing.
    ASSERT_EQ(printSet.dpiX(), 600);
    ASSERT_EQ(printSet.dpiY(), 1200);
    const QList<Word> finer = sheet(draw);
    ASSERT_EQ(finer.size(), even.size());
    for (const Word& e : even) {
        SCOPED_TRACE(e.text.toStdString());
        const auto f = kv::test::findWord(finer, e.text);
        ASSERT_TRUE(f);
        // Placement may differ by at most 0.5 mm and glyph size by at most 0.2 mm.
        EXPECT_NEAR(f->x0, e.x0, kTolerance);
        EXPECT_NEAR(f->y0, e.y0, kTolerance);
        // The glyphs keep their height and width.
        EXPECT_NEAR(f->y1 - f->y0, e.y1 - e.y0, 0.2);
        EXPECT_NEAR(f->x1 - f->x0, e.x1 - e.x0, 0.2);
    }
    const auto word = kv::test::findWord(finer, QStringLiteral("HOOGTE"));
    ASSERT_TRUE(word);
    // The fine printer's text also lands at the absolute position, not just the same position as
    // the even printer's.
    EXPECT_NEAR(word->y0, kOffset + 30, kTolerance);
}

TEST(GetCartNoteNumber, NumbersOfTheSheets)
{
    test::ScriptedDialogs dialogs;
    const QString memo = QStringLiteral("ab100002\r\n  \r\nab100004 ");
    const struct {
        int index;
        bool found;
        const char* number;
    } cases[] = {{1, true, "AB100001"}, {2, true, "AB100002"}, {3, false, "kept"}, {4, true, "AB100004"},
                 {5, false, "kept"},    {0, false, "kept"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        dialogs.clear();
        QString number = QStringLiteral("kept");
        EXPECT_EQ(supplynotes::GetCartNoteNumber(c.index, number, QStringLiteral("ab100001"), memo, dialogs), c.found);
        EXPECT_EQ(number, QLatin1String(c.number));
        const QStringList errors = dialogs.texts(ui::Icon::Error);
        if (c.found) {
            EXPECT_TRUE(errors.isEmpty());
        } else {
            ASSERT_EQ(errors.size(), 1);
            // Each failure shows exactly one error, and it starts with the sheet index.
            EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Geen aanvoerbriefnummer (voor printen) bekend voor brief/kar %1.\r\n").arg(c.index)));
        }
    }
}

} // namespace
