// TAsBarcode properties, check digits, failures and pixel geometry.
#include "toolkit/barcode/barcode.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::toolkit;

// Lets gtest print a QString in a failure message as quoted text rather than as the raw object; it
// is defined globally so that argument-dependent lookup finds it for QString.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Calls width() to run the encoding, which throws BarcodeError on bad data, and returns that
// error's message. It returns an empty string when the code encodes, so a startsWith check against
// a non-empty prefix fails for a valid code.
QString failureOf(TAsBarcode& bc)
{
    try {
        bc.width();
    } catch (const BarcodeError& e) {
        return e.message();
    }
    return QString();
}

// The expected values follow the GS1 modulo-10 rule: weight the digits 3,1,3,… from the right,
// then take the check digit that brings the sum to a multiple of 10. For "1234567" that is
// 21+6+15+4+9+2+3 = 60, so the check digit is 0. An empty string sums to 0 and gets "0".
TEST(BarcodeCheckDigit, Gs1Modulo10)
{
    const struct {
        const char* data;
        const char* withCheck;
    } cases[] = {
        {"200123400567", "2001234005678"}, // FH Aalsmeer: "2", supplier 1234, note 567
        {"400638133393", "4006381333931"},
        {"978030640615", "9780306406157"},
        {"03600029145", "036000291452"},
        {"1234567", "12345670"},
        {"", "0"},
    };
    TAsBarcode bc;
    for (const auto& c : cases) {
        EXPECT_EQ(bc.checksumModulo10(QString::fromLatin1(c.data)), QString::fromLatin1(c.withCheck)) << c.data;
        // lastCheckDigit() keeps the digit appended by the most recent checksumModulo10 call.
        EXPECT_EQ(bc.lastCheckDigit(), QString::fromLatin1(c.withCheck).right(1));
    }
    // With csmNone the text is returned without a check digit; switching back to csmModulo10 makes
    // non-digits throw.
    bc.setCheckSumMethod(csmNone);
    EXPECT_EQ(bc.checksumModulo10(QStringLiteral("123")), QStringLiteral("123"));
    bc.setCheckSumMethod(csmModulo10);
    EXPECT_THROW(bc.checksumModulo10(QStringLiteral("12A")), BarcodeError);
}

TEST(BarcodeProperties, DefaultsAfterCreation)
{
    TAsBarcode bc;
    EXPECT_EQ(bc.height(), 0);
    EXPECT_EQ(bc.modul(), 1);
    EXPECT_EQ(bc.ratio(), 2.0);
    EXPECT_EQ(bc.typ(), bcCodeEAN13);
    EXPECT_FALSE(bc.checksum());
    EXPECT_EQ(bc.showText(), bcoNone);
    EXPECT_EQ(bc.color(), QColor(Qt::white));
    EXPECT_EQ(bc.colorBar(), QColor(Qt::black));
    EXPECT_EQ(bc.checkSumMethod(), csmModulo10);
    EXPECT_EQ(bc.showTextPosition(), stpTopLeft);
}

TEST(BarcodeProperties, ModulRangeAndChangeNotification)
{
    TAsBarcode bc;
    int changes = 0;
    bc.setOnChange([&changes](TAsBarcode&) { ++changes; });
    // Only 1..249 is kept. 0, 250 and -3 all fall back to 1, and the first call already counts as
    // a change even though the value stays 1.
    for (auto [in, out] : {std::pair{0, 1}, {250, 1}, {-3, 1}, {249, 249}, {1, 1}}) {
        bc.setModul(in);
        EXPECT_EQ(bc.modul(), out) << in;
    }
    EXPECT_EQ(changes, 5) << "Modul always notifies";

    changes = 0;
    // Each setter is called twice with the same value, so only the first call of each pair may
    // notify: 4 notifications from 8 calls.
    bc.setHeight(10);
    bc.setHeight(10);
    bc.setText(QStringLiteral("1"));
    bc.setText(QStringLiteral("1"));
    bc.setTyp(bcCode39);
    bc.setTyp(bcCode39);
    bc.setAngle(90);
    bc.setAngle(90);
    EXPECT_EQ(changes, 4) << "only changed values notify";
    bc.setColor(Qt::red);
    bc.setColorBar(Qt::blue);
    bc.setCheckSumMethod(csmNone);
    EXPECT_EQ(changes, 4) << "colours and check method are stored silently";
    // A default-constructed font still triggers a notification, unlike the colour setters above.
    bc.setShowTextFont(QFont());
    EXPECT_EQ(changes, 5);
}

// Ratio is not clamped by setRatio but when width() encodes. It is forced into a range per
// symbology, for example EAN13 to 2..3 and 2-of-5 matrix to 2.25..3, and notifies once only if it
// actually moved.
TEST(BarcodeProperties, RatioForcedIntoSymbologyRange)
{
    const struct {
        TBarcodeType typ;
        const char* text;
        double ratio;
        double after;
    } cases[] = {
        {bcCodeEAN13, "1", 1.5, 2.0},   {bcCodeEAN13, "1", 3.5, 3.0},    {bcCode39, "A", 2.5, 2.5},
        {bcCode128B, "A", 1.5, 1.5},    {bcCode_2_5_matrix, "1", 2.0, 2.25}, {bcCode_2_5_matrix, "1", 4.0, 3.0},
        {bcCodeCodabar, "1", 1.0, 2.0}, {bcCode93, "A", 5.0, 5.0},
    };
    for (const auto& c : cases) {
        TAsBarcode bc;
        bc.setTyp(c.typ);
        bc.setText(QString::fromLatin1(c.text));
        bc.setRatio(c.ratio);
        int changes = 0;
        // The handler is installed after setRatio, so only a clamp made inside width() is counted.
        bc.setOnChange([&changes](TAsBarcode&) { ++changes; });
        bc.width();
        EXPECT_EQ(bc.ratio(), c.after) << TAsBarcode::typeName(c.typ).toStdString() << " " << c.ratio;
        EXPECT_EQ(changes, c.after != c.ratio ? 1 : 0);
    }
}

TEST(BarcodeGeometry, WidthsInModules)
{
    TAsBarcode ean;
    ean.setChecksum(true);
    ean.setText(QStringLiteral("200123400567"));
    for (int modul : {1, 3, 40, 249}) {
        ean.setModul(modul);
        // An EAN13 with its check digit is 95 modules wide, so the pixel width scales exactly with
        // Modul.
        EXPECT_EQ(ean.width(), 95 * modul) << modul;
    }
    // No overflow of the widest class at the largest module.
    EXPECT_EQ(ean.elementWidth(3), 4 * 249);

    TAsBarcode c39;
    c39.setTyp(bcCode39);
    c39.setModul(3);
    c39.setText(QStringLiteral("00123400567"));
    // Code 39 adds a start and a stop character to the 11 data characters. Each character takes 13
    // modules including its gap, and the last gap is dropped: (13*13-1)*3 = 504. The checksum adds
    // one more 13-module character.
    EXPECT_EQ(c39.width(), ((11 + 2) * 13 - 1) * 3);
    c39.setChecksum(true);
    EXPECT_EQ(c39.width(), ((11 + 2) * 13 - 1) * 3 + 13 * 3);

    // Class 2 rounds half to even; class 3 is class 2 * 3 div 2; class 4 twice class 2.
    TAsBarcode r;
    r.setTyp(bcCode39);
    r.setText(QStringLiteral("A"));
    r.setRatio(2.5);
    // At ratio 2.5: for modul 3, 7.5 rounds to 8, then 8*3 div 2 = 12 and 2*8 = 16. For modul 5,
    // 12.5 rounds to the even 12, giving 18 and 24. For modul 1, 2.5 rounds to 2, giving 3 and 4.
    for (auto [modul, c2, c3, c4] : {std::tuple{3, 8, 12, 16}, {5, 12, 18, 24}, {1, 2, 3, 4}}) {
        r.setModul(modul);
        // The element widths are computed by width(), so they must be read after it.
        r.width();
        EXPECT_EQ(r.elementWidth(0), modul);
        EXPECT_EQ(r.elementWidth(1), c2) << modul;
        EXPECT_EQ(r.elementWidth(2), c3) << modul;
        EXPECT_EQ(r.elementWidth(3), c4) << modul;
    }

    TAsBarcode s;
    s.setText(QStringLiteral("200123400567"));
    s.setChecksum(true);
    // setWidth derives Modul from the requested pixel width instead of storing the width.
    s.setWidth(300);
    EXPECT_EQ(s.modul(), 3); // 1 * 300 div 95
}

TEST(BarcodeFailures, MessagesAsDocumented)
{
    const struct {
        TBarcodeType typ;
        const char* text;
        bool checksum;
        const char* message; // prefix
    } cases[] = {
        {bcCodeEAN13, "12a4", false, "Barcode must be numeric"},
        {bcCode_2_5_interleaved, "12-4", false, "Barcode must be numeric"},
        {bcCodeEAN13, "2001234005678", true, "Invalid Text len (EAN13)"},
        {bcCodeEAN13, "12345678901234", false, "Invalid Text len (EAN13)"},
        {bcCodeEAN8, "12345678", true, "Invalid Text len (EAN8)"},
        {bcCodeEAN8, "123456789", false, "Invalid Text len (EAN8)"},
        {bcCode93, "abc", false, "TAsBarcode:Code93 bad Data <abc>"},
        {bcCodeCodabar, "12X", false, "TAsBarcode:Codabar bad Data <12X>"},
        {static_cast<TBarcodeType>(23), "1", false, "TAsBarcode: wrong BarcodeType"},
    };
    for (const auto& c : cases) {
        TAsBarcode bc;
        bc.setTyp(c.typ);
        bc.setText(QString::fromLatin1(c.text));
        bc.setChecksum(c.checksum);
        // failureOf is called a second time only to show the actual message when the prefix does
        // not match.
        EXPECT_TRUE(failureOf(bc).startsWith(QString::fromLatin1(c.message))) << c.text << ": " << failureOf(bc).toStdString();
    }
}

TEST(BarcodeData, DigitsTrimmedAndTextKeptAcrossDrawings)
{
    TAsBarcode bc;
    bc.setText(QStringLiteral("  200123400567 "));
    bc.setChecksum(true);
    // width() trims the leading and trailing blanks from Text itself, not just from an internal
    // copy.
    bc.width();
    EXPECT_EQ(bc.text(), QStringLiteral("200123400567"));

    // Check digits that only the bars carry never pile up in Text.
    for (TBarcodeType typ : {bcCodeEAN128C, bcCodeEAN128A, bcCodeUPC_Supp5, bcCodeUPC_Supp2}) {
        TAsBarcode b;
        b.setTyp(typ);
        b.setText(typ == bcCodeUPC_Supp2 ? QStringLiteral("12") : QStringLiteral("12345"));
        b.setChecksum(true);
        b.setModul(2);
        b.setHeight(30);
        const QString before = b.text();
        QImage a(600, 40, QImage::Format_RGB32);
        QImage c(600, 40, QImage::Format_RGB32);
        a.fill(Qt::white);
        c.fill(Qt::white);
        {
            QPainter p(&a);
            b.drawOnCanvas(p);
        }
        b.width();
        {
            QPainter p(&c);
            b.drawOnCanvas(p);
        }
        EXPECT_EQ(b.text(), before) << TAsBarcode::typeName(typ).toStdString();
        EXPECT_EQ(a, c) << TAsBarcode::typeName(typ).toStdString();
    }
}

// Run lengths of one image row between two x positions: (dark?, length).
QList<std::pair<bool, int>> runs(const QImage& img, int y, int x0, int x1)
{
    // A pixel with gray below 128 counts as dark. For dark, dark, light the result is
    // [(true,2),(false,1)].
    QList<std::pair<bool, int>> out;
    for (int x = x0; x < x1; ++x) {
        const bool dark = qGray(img.pixel(x, y)) < 128;
        if (out.isEmpty() || out.last().first != dark)
            out.append({dark, 1});
        else
            ++out.last().second;
    }
    return out;
}

// At angle 0 the bars start at Left and Top and follow pattern() run by run, with nothing drawn
// outside that box.
TEST(BarcodeDrawing, PixelExactBarsAtAngleZero)
{
    TAsBarcode bc;
    bc.setText(QStringLiteral("200123400567"));
    bc.setChecksum(true);
    bc.setModul(3);
    bc.setHeight(50);
    bc.setLeft(20);
    bc.setTop(10);
    QImage img(400, 80, QImage::Format_RGB32);
    img.fill(Qt::gray);
    {
        QPainter p(&img);
        bc.drawOnCanvas(p);
    }
    QList<std::pair<bool, int>> expected;
    // Pattern characters '0'..'3' are spaces and '5'..'8' are bars of width class 0..3; a run is
    // (class+1)*Modul pixels. So '6' is a 6-pixel bar at Modul 3.
    for (QChar c : bc.pattern()) {
        const bool bar = c >= u'5';
        const int cls = bar ? c.unicode() - u'5' : c.unicode() - u'0';
        expected.append({bar, (cls + 1) * 3});
    }
    // Row 30 lies inside the bars (10..60); the scan covers exactly the 95 modules.
    EXPECT_EQ(runs(img, 30, 20, 20 + 95 * 3), expected);
    // Bars span Top..Top+Height; nothing is drawn outside the box.
    EXPECT_LT(qGray(img.pixel(20, 10)), 128);
    // Bars cover Top through Top+Height inclusive, i.e. 51 rows, so row 60 is dark and row 61
    // keeps the background.
    EXPECT_LT(qGray(img.pixel(20, 60)), 128);
    EXPECT_EQ(img.pixel(20, 61), QColor(Qt::gray).rgb());
    EXPECT_EQ(img.pixel(19, 30), QColor(Qt::gray).rgb());
    EXPECT_EQ(img.pixel(20 + 95 * 3, 30), QColor(Qt::gray).rgb());
    // Spaces are painted in Color.
    EXPECT_EQ(img.pixel(23, 30), QColor(Qt::white).rgb());
}

// With stpBottomCenterEAN13 the digit bars end above the text line, while the guard bars keep the
// full height.
TEST(BarcodeDrawing, Ean13TextPositionShortensDigitBarsOnly)
{
    TAsBarcode bc;
    bc.setText(QStringLiteral("200123400567"));
    bc.setChecksum(true);
    bc.setModul(3);
    bc.setHeight(100);
    bc.setLeft(40);
    bc.setTop(10);
    bc.setShowTextPosition(stpBottomCenterEAN13);
    QImage img(400, 140, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        bc.drawOnCanvas(p);
    }
    // This is the bottom row that the full-height bars still reach.
    const int bottom = 10 + 100;
    // Start guard (modules 0 and 2), centre guard (46, 48) and end guard (92, 94) reach the bottom.
    for (int module : {0, 2, 46, 48, 92, 94})
        EXPECT_LT(qGray(img.pixel(40 + module * 3 + 1, bottom)), 128) << module;
    // No digit bar does.
    int dark = 0;
    // Modules 3..44 are the left digit half between the start guard and the centre guard.
    for (int x = 40 + 3 * 3; x < 40 + 45 * 3; ++x)
        dark += qGray(img.pixel(x, bottom)) < 128;
    EXPECT_EQ(dark, 0);
}

// PostNet draws tall and short bars. The short ones reach down to the same bottom edge as the tall
// ones, so they are missing only in the upper rows.
TEST(BarcodeDrawing, PostNetShortBarsStandOnTheBaseline)
{
    TAsBarcode bc;
    bc.setTyp(bcCodePostNet);
    bc.setText(QStringLiteral("1"));
    bc.setModul(2);
    bc.setHeight(50);
    QImage img(80, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        bc.drawOnCanvas(p);
    }
    // "1" is short, short, short, tall, tall after the tall frame bar: the first short bar at x 6..7.
    EXPECT_LT(qGray(img.pixel(0, 0)), 128);
    EXPECT_EQ(img.pixel(6, 0), QColor(Qt::white).rgb());
    EXPECT_EQ(img.pixel(6, 29), QColor(Qt::white).rgb());
    EXPECT_LT(qGray(img.pixel(6, 30)), 128);
    EXPECT_LT(qGray(img.pixel(6, 50)), 128);
    EXPECT_LT(qGray(img.pixel(0, 50)), 128);
}

TEST(BarcodeDrawing, Angle90RunsUpwardsFromBottomLeft)
{
    TAsBarcode bc;
    bc.setText(QStringLiteral("200123400567"));
    bc.setChecksum(true);
    bc.setModul(2);
    bc.setHeight(40);
    bc.setLeft(10);
    bc.setTop(10);
    bc.setAngle(90);
    QImage img(100, 240, QImage::Format_RGB32);
    img.fill(Qt::gray);
    {
        QPainter p(&img);
        bc.drawOnCanvas(p);
    }
    // Collects the bounding box of every pixel that differs from the gray background.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != QColor(Qt::gray).rgb())
                box |= QRect(x, y, 1, 1);
    // Origin moved down by the code's width; the rotated bars end one pixel below it, as at angle 0.
    EXPECT_EQ(box, QRect(10, 11, 41, 190));
    // The start guard's first bar is the bottom row pair; the rows above it are its space.
    EXPECT_LT(qGray(img.pixel(20, 200)), 128);
    // At angle 90 the first module of the start guard becomes the two bottom rows at Modul 2, 199
    // and 200.
    EXPECT_LT(qGray(img.pixel(20, 199)), 128);
    EXPECT_EQ(img.pixel(20, 198), QColor(Qt::white).rgb());
}

// drawOnCanvas must hand back the painter with the caller's pen, brush and font, both when it
// returns and when it throws.
TEST(BarcodeDrawing, PainterStateRestoredAlsoAfterFailure)
{
    QImage img(200, 50, QImage::Format_RGB32);
    QPainter p(&img);
    const QPen pen(Qt::green, 3);
    const QBrush brush(Qt::yellow);
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPointSize(7);
    p.setPen(pen);
    p.setBrush(brush);
    p.setFont(font);

    TAsBarcode ok;
    ok.setText(QStringLiteral("1234567"));
    ok.setTyp(bcCodeEAN8);
    ok.setChecksum(true);
    ok.setShowText(bcoBoth);
    ok.setHeight(20);
    ok.drawOnCanvas(p);
    EXPECT_EQ(p.pen(), pen);
    EXPECT_EQ(p.brush(), brush);
    EXPECT_EQ(p.font(), font);

    // Code 39 with Checksum and shown text: the modulo-10 step on letters fails.
    TAsBarcode bad;
    bad.setTyp(bcCode39);
    bad.setText(QStringLiteral("AB1"));
    bad.setChecksum(true);
    bad.setShowText(bcoCode);
    bad.setHeight(20);
    // The exception leaves drawOnCanvas after it may already have changed the painter, which is
    // what the following checks cover.
    EXPECT_THROW(bad.drawOnCanvas(p), BarcodeError);
    EXPECT_EQ(p.pen(), pen);
    EXPECT_EQ(p.brush(), brush);
    EXPECT_EQ(p.font(), font);
}

TEST(BarcodeDrawing, TypeNameAndCodeTextInPdf)
{
    // The test reads the PDF back with the pdftotext command-line tool and is skipped when the
    // tool is not on the PATH.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext missing";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("c39.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        QPainter p(&writer);
        TAsBarcode bc;
        bc.setTyp(bcCode39);
        bc.setText(QStringLiteral("00123400567"));
        bc.setShowText(bcoBoth);
        bc.setShowTextPosition(stpBottomLeft);
        bc.setModul(4);
        bc.setHeight(300);
        bc.setLeft(600);
        bc.setTop(1200);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(12);
        bc.setShowTextFont(font);
        bc.drawOnCanvas(p);
    }
    QProcess tool;
    // -layout keeps the page positions, so text drawn higher comes earlier in the output. The "-"
    // writes the text to standard output.
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    tool.waitForFinished();
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Code39"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("00123400567"))) << text.toStdString();
    // The symbology name stands above the code text (2.5 font heights above Top).
    EXPECT_LT(text.indexOf(QStringLiteral("Code39")), text.indexOf(QStringLiteral("00123400567")));
}

// assign copies every property and the OnChange handler, but not ShowTextFont, and it sends no
// notification itself.
TEST(BarcodeAssign, CopiesPropertiesButNotFont)
{
    TAsBarcode a;
    a.setTyp(bcCode39);
    a.setText(QStringLiteral("X1"));
    a.setModul(7);
    a.setRatio(2.5);
    a.setHeight(33);
    a.setLeft(4);
    a.setTop(5);
    a.setAngle(180);
    a.setChecksum(true);
    a.setShowText(bcoTyp);
    a.setShowTextPosition(stpTopCenter);
    a.setColor(Qt::yellow);
    a.setColorBar(Qt::blue);
    a.setCheckSumMethod(csmNone);
    int calls = 0;
    a.setOnChange([&calls](TAsBarcode&) { ++calls; });
    QFont big;
    big.setPointSize(30);
    a.setShowTextFont(big);
    // The counter is reset so that only notifications caused by assign or after it are counted.
    calls = 0;

    TAsBarcode b;
    b.assign(a);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(b.typ(), bcCode39);
    EXPECT_EQ(b.text(), QStringLiteral("X1"));
    EXPECT_EQ(b.modul(), 7);
    EXPECT_EQ(b.ratio(), 2.5);
    EXPECT_EQ(b.height(), 33);
    EXPECT_EQ(b.left(), 4);
    EXPECT_EQ(b.top(), 5);
    EXPECT_EQ(b.angle(), 180);
    EXPECT_TRUE(b.checksum());
    EXPECT_EQ(b.showText(), bcoTyp);
    EXPECT_EQ(b.showTextPosition(), stpTopCenter);
    EXPECT_EQ(b.color(), QColor(Qt::yellow));
    EXPECT_EQ(b.colorBar(), QColor(Qt::blue));
    EXPECT_EQ(b.checkSumMethod(), csmNone);
    // b keeps its own default font size instead of the 30 points set on a.
    EXPECT_NE(b.showTextFont().pointSize(), 30);
    b.setHeight(1);
    // The copied handler still increments a's counter, so a change on b is reported there.
    EXPECT_EQ(calls, 1) << "OnChange is copied";
}

} // namespace
