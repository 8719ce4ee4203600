// Barcodes drawn by TAsBarcode, read back by real decoders (zbarimg) or compared with zint's module dump.
#include "toolkit/barcode/barcode.h"
#include "tests/support/pdfcheck.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::toolkit;

// Lets gtest print QString values in failure messages as quoted text instead of its default byte
// dump.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Waits up to 30 seconds, returns only trimmed standard output and drops standard error; the exit
// code is written only when the caller passes a place for it.
QString runTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool haveTool(const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// Draws the barcode with a quiet zone of 12 modules on a white image.
QImage render(TAsBarcode& bc)
{
    // Example: modul 3 gives a quiet zone of 36 pixels on each side. At 90 or 270 degrees the box
    // swaps, so its width is the bar height plus one and its height the barcode width.
    const int quiet = 12 * bc.modul();
    const int w = bc.width();
    const bool upright = bc.angle() == 90 || bc.angle() == 270;
    const int boxW = upright ? bc.height() + 1 : w;
    const int boxH = upright ? w : bc.height() + 1;
    QImage img(boxW + 2 * quiet, boxH + 2 * quiet, QImage::Format_RGB32);
    img.fill(Qt::white);
    // The barcode starts at the quiet zone's inner corner, which leaves an equal margin on every
    // side.
    bc.setLeft(quiet);
    bc.setTop(quiet);
    QPainter p(&img);
    bc.drawOnCanvas(p);
    return img;
}

QString decode(const QImage& img, const QStringList& options = {})
{
    // The folder and its image are removed on return, after runTool has waited for zbarimg.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code.png"));
    img.save(file);
    // --raw prints only the decoded data, which the tests compare exactly; the case's options,
    // such as -Supca.enable, go before the file name.
    QStringList args{QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("--nodbus")};
    args += options;
    args << file;
    return runTool(QStringLiteral("zbarimg"), args);
}

struct DecodeCase {
    TBarcodeType typ;
    const char* text;
    bool checksum;
    const char* options; // zbarimg -S settings, space-separated
    // What zbarimg should print, which can differ from text by added check characters, leading
    // zeros or case.
    const char* expected;
};

class BarcodeDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BarcodeDecode, ZbarReadsWhatWasDrawn)
{
    if (!haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg missing";
    const DecodeCase& c = GetParam();
    // Each case is drawn at two module widths with the height scaled to match, so a pattern that
    // decodes at only one scale fails.
    for (int modul : {2, 3}) {
        TAsBarcode bc;
        bc.setTyp(c.typ);
        bc.setText(QString::fromLatin1(c.text));
        bc.setChecksum(c.checksum);
        bc.setModul(modul);
        bc.setHeight(40 * modul);
        // Splitting on spaces with empty parts skipped means an empty options string passes
        // nothing.
        const QStringList options = QString::fromLatin1(c.options).split(u' ', Qt::SkipEmptyParts);
        EXPECT_EQ(decode(render(bc), options), QString::fromLatin1(c.expected))
            << TAsBarcode::typeName(c.typ).toStdString() << " modul " << modul;
    }
}

// Expected values include what TAsBarcode adds, such as check digits when checksum is true, and
// what zbarimg prints around the data, such as Codabar's leading A and trailing B.
INSTANTIATE_TEST_SUITE_P(
    AllReadable, BarcodeDecode,
    ::testing::Values(
        DecodeCase{bcCode_2_5_interleaved, "123456", false, "", "123456"},
        // An odd count gets a leading zero instead of losing its last digit.
        DecodeCase{bcCode_2_5_interleaved, "1234567", false, "", "01234567"},
        DecodeCase{bcCode39, "00123400567", false, "", "00123400567"},
        // Lower-case letters are encoded as capitals; the check character comes back as data.
        DecodeCase{bcCode39, "ab12", true, "", "AB12O"},
        DecodeCase{bcCode39, "12", true, "", "123"},
        DecodeCase{bcCode39Extended, "Ab-c.1", false, "", "A+B/M+C/N1"},
        DecodeCase{bcCode128A, "HELLO 12_", false, "", "HELLO 12_"},
        DecodeCase{bcCode128B, "Kolvanta eab~", false, "", "Kolvanta eab~"},
        DecodeCase{bcCode128C, "123456", false, "", "123456"},
        DecodeCase{bcCode128C, "12345", false, "", "012345"},
        DecodeCase{bcCode93, "CODE 93-$/+%.", false, "", "CODE 93-$/+%."},
        // Long enough for both check weights to start again (after 20 and after 15).
        DecodeCase{bcCode93, "KOLVANTA EAB 1234567890 ABCDEF", false, "", "KOLVANTA EAB 1234567890 ABCDEF"},
        DecodeCase{bcCode93Extended, "Abc12!", false, "", "Abc12!"},
        DecodeCase{bcCodeCodabar, "40156-$:/.+", false, "", "A40156-$:/.+B"},
        DecodeCase{bcCodeEAN8, "1234567", true, "", "12345670"},
        DecodeCase{bcCodeEAN8, "55123457", false, "", "55123457"},
        DecodeCase{bcCodeEAN13, "200123400567", true, "", "2001234005678"},
        DecodeCase{bcCodeEAN13, "", true, "", "0000000000000"},
        DecodeCase{bcCodeEAN13, "8711234567895", false, "", "8711234567895"},
        DecodeCase{bcCodeUPC_A, "036000291450", true, "-Supca.enable", "036000291452"},
        DecodeCase{bcCodeUPC_E0, "6543210", false, "-Supce.enable", "06543217"},
        DecodeCase{bcCodeUPC_E0, "0123450", false, "-Supce.enable", "00123457"},
        DecodeCase{bcCodeUPC_Supp2, "12", false, "-Sean2.enable", "12"},
        DecodeCase{bcCodeUPC_Supp5, "52495", false, "-Sean5.enable", "52495"},
        DecodeCase{bcCodeEAN128A, "AB12", false, "", "AB12"},
        DecodeCase{bcCodeEAN128B, "01ab", false, "", "01ab"},
        DecodeCase{bcCodeEAN128C, "0112345678901231", false, "", "0112345678901231"},
        DecodeCase{bcCodeEAN128C, "123", true, "", "1236"}));

// The FH Aalsmeer and Plantion codes keep reading when turned.
TEST(BarcodeDecodeRotated, ReadsAtEveryRightAngle)
{
    if (!haveTool(QStringLiteral("zbarimg")))
        GTEST_SKIP() << "zbarimg missing";
    for (double angle : {0.0, 90.0, 180.0, 270.0}) {
        // ean never calls setTyp, so it is drawn with the type TAsBarcode has by default.
        TAsBarcode ean;
        ean.setText(QStringLiteral("200123400567"));
        ean.setChecksum(true);
        ean.setModul(3);
        ean.setHeight(120);
        ean.setAngle(angle);
        EXPECT_EQ(decode(render(ean)), QStringLiteral("2001234005678")) << angle;

        TAsBarcode c39;
        c39.setTyp(bcCode39);
        c39.setText(QStringLiteral("00123400567"));
        c39.setModul(2);
        c39.setHeight(80);
        c39.setAngle(angle);
        EXPECT_EQ(decode(render(c39)), QStringLiteral("00123400567")) << angle;
    }
}

// The print path: a PDF at printer resolution, rasterised by poppler, read by zbar; the text by pdftotext.
TEST(BarcodeDecodePdf, Ean13WithTextOnA4Pdf)
{
    if (!haveTool(QStringLiteral("zbarimg")) || !haveTool(QStringLiteral("pdftoppm")) || !haveTool(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "zbarimg or poppler-utils missing";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("note.pdf"));
    {
        // The writer and painter are scoped so the PDF is finished and closed before the external
        // tools read it.
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        TAsBarcode bc;
        bc.setText(QStringLiteral("200123400567"));
        bc.setChecksum(true);
        bc.setShowText(bcoCode);
        bc.setShowTextPosition(stpBottomCenterEAN13);
        // At 600 dots per inch, 0.5 mm is 600*0.5/25.4 = 11.8, cut to 11 dots per module; the 20
        // mm height gives 472 dots.
        bc.setModul(static_cast<int>(600 * 0.5 / 25.4)); // 0.5 mm
        bc.setHeight(static_cast<int>(600 * 20 / 25.4));
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(12);
        bc.setShowTextFont(font);
        // 600 dots is one inch at this resolution, which the text position check below relies on.
        bc.setLeft(600);
        bc.setTop(600);
        bc.drawOnCanvas(p);
    }
    int rc = -1;
    // Rasterising at 300 dpi halves each 11-dot module to about 5.5 pixels; -singlefile makes
    // poppler write page.png with no page number.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))},
            &rc);
    ASSERT_EQ(rc, 0);
    const QString png = dir.filePath(QStringLiteral("page.png"));
    EXPECT_EQ(runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("--nodbus"), png}),
              QStringLiteral("2001234005678"));

    // 1 + 6 + 6 digits in that order; the first left of the bars (Left = 1 inch = 72 pt).
    QString digits;
    QList<double> xs;
    for (const kv::test::PdfWord& word : kv::test::pdfWords(pdf)) {
        digits += word.text;
        // Dividing by kPdfMmPerPt puts each word's left edge in the same unit as the 72 compared
        // below.
        xs.append(word.x0 / kv::test::kPdfMmPerPt);
    }
    EXPECT_EQ(digits, QStringLiteral("2001234005678"));
    ASSERT_FALSE(xs.isEmpty());
    // The lone first digit of EAN-13 text sits left of the bars, so it must start before the
    // one-inch left edge.
    EXPECT_LT(xs.first(), 72.0);
    // Three words: the leading digit and the two six-digit halves.
    EXPECT_EQ(xs.size(), 3) << "three groups of text";
}

// Symbologies zbar cannot read: same bar/space sequence as zint, element widths mapped class by class.
struct ElementRun {
    bool bar;
    int length; // zint: modules; ours: width class (bars of two heights keep the height in `half`)
    bool half;
    bool operator==(const ElementRun&) const = default;
};

// Reads TAsBarcode's pattern: '0' to '3' are spaces and '5' to '8' bars of width class 1 to 4; any
// other character is a half-height bar whose class counts from 'A'. Trailing spaces are trimmed
// here as in runsFromZint, so both sides end on a bar.
QList<ElementRun> runsFromPattern(const QString& pattern)
{
    QList<ElementRun> runs;
    for (QChar c : pattern) {
        const ushort u = c.unicode();
        if (u >= u'0' && u <= u'3')
            runs.append({false, u - u'0' + 1, false});
        else if (u >= u'5' && u <= u'8')
            runs.append({true, u - u'5' + 1, false});
        else
            runs.append({true, u - u'A' + 1, true});
    }
    while (!runs.isEmpty() && !runs.last().bar)
        runs.removeLast();
    return runs;
}

// Parses zint's --dump output: each line is one row of hexadecimal groups, each hex digit
// expanding to four modules, most significant bit first. Example: group "A3" gives
// 1,0,1,0,0,0,1,1.
QList<QList<bool>> zintRows(int symbology, const QString& data, const QStringList& extra = {})
{
    QStringList args{QStringLiteral("-b"), QString::number(symbology), QStringLiteral("-d"), data, QStringLiteral("--dump")};
    args += extra;
    QList<QList<bool>> rows;
    for (const QString& line : runTool(QStringLiteral("zint"), args).split(u'\n', Qt::SkipEmptyParts)) {
        QList<bool> bits;
        for (const QString& group : line.split(u' ', Qt::SkipEmptyParts)) {
            const int n = group.size() * 4;
            const uint v = group.toUInt(nullptr, 16);
            for (int i = n - 1; i >= 0; --i)
                bits.append((v >> i) & 1);
        }
        rows.append(bits);
    }
    return rows;
}

// Runs of zint's last row; a bar is half height when the first row lacks it (POSTNET).
QList<ElementRun> runsFromZint(const QList<QList<bool>>& rows)
{
    QList<ElementRun> runs;
    if (rows.isEmpty())
        return runs;
    const QList<bool>& base = rows.last();
    const QList<bool>& topRow = rows.first();
    for (qsizetype i = 0; i < base.size();) {
        qsizetype j = i;
        while (j < base.size() && base[j] == base[i])
            ++j;
        // A bar is half height only when zint gave more than one row and the top row is empty at
        // that module; value() yields false past the top row's end.
        const bool half = base[i] && rows.size() > 1 && !topRow.value(i);
        runs.append({base[i], static_cast<int>(j - i), half});
        i = j;
    }
    while (!runs.isEmpty() && !runs.last().bar)
        runs.removeLast();
    return runs;
}

// Same colours and heights in the same order, and each colour's widths map one to one in the same order.
::testing::AssertionResult sameStructure(const QList<ElementRun>& ours, const QList<ElementRun>& zint)
{
    if (ours.size() != zint.size())
        return ::testing::AssertionFailure() << "element count " << ours.size() << " vs zint " << zint.size();
    // map sends a zint width to our class and back the reverse, one pair of maps per colour, so
    // every pairing must be one to one: once zint width 1 meets our class 1, a later zint 1 with
    // class 2 fails, as does another zint width with class 1.
    QMap<int, int> map[2];
    QMap<int, int> back[2];
    for (qsizetype i = 0; i < ours.size(); ++i) {
        if (ours[i].bar != zint[i].bar || ours[i].half != zint[i].half)
            return ::testing::AssertionFailure() << "element " << i << " differs in colour or height";
        const int colour = ours[i].bar ? 1 : 0;
        // value() returns the current element's own length when a width is not yet in the map, so
        // a width's first sighting always passes.
        if (map[colour].value(zint[i].length, ours[i].length) != ours[i].length
            || back[colour].value(ours[i].length, zint[i].length) != zint[i].length)
            return ::testing::AssertionFailure() << "element " << i << " width class differs";
        map[colour][zint[i].length] = ours[i].length;
        back[colour][ours[i].length] = zint[i].length;
    }
    // A QMap iterates by zint width ascending, so our classes must ascend too. Example: zint
    // widths 1 and 3 paired with classes 2 and 1 fail as "width order differs".
    for (const auto& m : map) {
        int last = 0;
        for (int cls : m) {
            if (cls < last)
                return ::testing::AssertionFailure() << "width order differs";
            last = cls;
        }
    }
    return ::testing::AssertionSuccess();
}

struct ZintCase {
    TBarcodeType typ;
    const char* text;
    int zintType;
    const char* zintData;
    const char* zintOptions;
};

class BarcodeZint : public ::testing::TestWithParam<ZintCase> {};

TEST_P(BarcodeZint, SameModulesAsZint)
{
    if (!haveTool(QStringLiteral("zint")))
        GTEST_SKIP() << "zint missing";
    const ZintCase& c = GetParam();
    TAsBarcode bc;
    bc.setTyp(c.typ);
    bc.setText(QString::fromLatin1(c.text));
    // Our elements come from bc.pattern() without drawing anything; zint's symbology number, data
    // and options are passed as the case gives them.
    const QList<ElementRun> ours = runsFromPattern(bc.pattern());
    const QStringList options = QString::fromLatin1(c.zintOptions).split(u' ', Qt::SkipEmptyParts);
    const QList<ElementRun> reference = runsFromZint(zintRows(c.zintType, QString::fromLatin1(c.zintData), options));
    EXPECT_TRUE(sameStructure(ours, reference)) << TAsBarcode::typeName(c.typ).toStdString();
}

// text and zintData differ in some cases so that both sides describe the same symbol, as the case
// comments note.
INSTANTIATE_TEST_SUITE_P(
    NotReadableByZbar, BarcodeZint,
    ::testing::Values(ZintCase{bcCode_2_5_industrial, "1234567890", 7, "1234567890", ""},
                      ZintCase{bcCode_2_5_matrix, "1234567890", 2, "1234567890", ""},
                      // The published MSI modulo-10 digit, as zint's check option writes it.
                      ZintCase{bcCodeMSI, "80523", 47, "80523", "--vers=1"},
                      ZintCase{bcCodeMSI, "1234567", 47, "1234567", "--vers=1"},
                      // zint always adds the POSTNET check digit (5 for 12345); we draw the digits given.
                      ZintCase{bcCodePostNet, "123455", 40, "12345", ""},
                      ZintCase{bcCodeUPC_E1, "1234560", 37, "1123456", ""},
                      ZintCase{bcCodeUPC_E1, "6543210", 37, "1654321", ""},
                      ZintCase{bcCodeUPC_E0, "1234550", 37, "0123455", ""}));

} // namespace
