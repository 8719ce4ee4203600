/*
 * Turns m_text into a pattern of element characters and draws it. makeData checks the type and the
 * text, then hands the text to one encoder per symbology, and each returns a string where '0'..'3'
 * are spaces, '5'..'8' full bars and 'A'..'D' short bars. Each digit indexes m_widths, which
 * computeWidths fills from m_modul and m_ratio at the start of every makeData call, so
 * patternWidth is correct only after makeData. width, setWidth and drawOnCanvas all build the
 * pattern this way. Every setter that changes a value calls doChange. makeData can change m_text
 * and m_ratio itself, which also runs the callback.
 */
#include "toolkit/barcode/barcode.h"

#include "platform/print/canvastext.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kv::toolkit {

namespace {

// Prefix for error messages.
const QString kClassName = QStringLiteral("TAsBarcode");

// 2 of 5 patterns, 1 = wide.
const char* const kTwoOfFive[10] = {"00110", "10001", "01001", "11000", "00101",
                                    "10100", "01100", "00011", "10010", "01010"};

// EAN/UPC number set A as element widths: space, bar, space, bar.
const char* const kEanA[10] = {"3211", "2221", "2122", "1411", "1132", "1231", "1114", "1312", "1213", "3112"};

// Code 39: characters in check-value order and their patterns (bar, space, ... bar; 1 = wide).
const char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
const char* const kCode39[44] = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000", "000100101",
    "100100100", "001100100", "100001001", "001001001", "101001000", "000011001", "100011000", "001011000",
    "000001101", "100001100", "001001100", "000011100", "100000011", "001000011", "101000010", "000010011",
    "100010010", "001010010", "000000111", "100000110", "001000110", "000010110", "110000001", "011000001",
    "111000000", "010010001", "110010000", "011010000", "010000101", "110000100", "011000100", "010101000",
    "010100010", "010001010", "000101010", "010010100" /* "*" */};

// Full ASCII forms of codes 0..127 for Code 39 ("$", "%", "/", "+" shifts).
const char* const kFullAscii39[128] = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",
    " ",  "/A", "/B", "/C", "/D", "/E", "/F", "/G", "/H", "/I", "/J", "/K", "/L", "/M", "/N", "/O",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "/Z", "%F", "%G", "%H", "%I", "%J",
    "%V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "%K", "%L", "%M", "%N", "%O",
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T"};

// Code 93: 47 characters (shifts written "[", "]", "{", "}") with their module widths.
const char kCode93Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%[]{}";
const char* const kCode93[47] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114", "131211", "141111",
    "211113", "211212", "211311", "221112", "221211", "231111", "112113", "112212", "112311", "122112",
    "132111", "111123", "111222", "111321", "121122", "131121", "212112", "212211", "211122", "211221",
    "221121", "222111", "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
    "112131", "113121", "211131", "121221", "312111", "311121", "122211"};

// Code 128 module widths of values 0..106 (106 is the stop).
const char* const kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// POSTNET, 1 = full bar.
const char* const kPostNet[10] = {"11000", "00011", "00101", "00110", "01001",
                                  "01010", "01100", "10001", "10010", "10100"};

// Codabar: 7 elements bar, space, ..., bar; 1 = wide.
const char kCodabarChars[] = "0123456789-$:/.+ABCD";
const char* const kCodabar[20] = {"0000011", "0000110", "0001001", "1100000", "0010010", "1000010", "0100001",
                                  "0100100", "0110000", "1001000", "0001100", "0011000", "1000101", "1010001",
                                  "1010100", "0010101", "0011010", "0101001", "0001011", "0001110"};

// EAN-13 parity rows by first digit (A = set A, B = set B).
const char* const kEan13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                      "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// UPC-E parity rows (number system 0) by check digit; O = set A, E = set B.
const char* const kUpcEParity[10] = {"EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO",
                                     "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE"};
// Five-digit add-on parity rows by its check digit.
const char* const kSupp5Parity[10] = {"EEOOO", "EOEOO", "EOOEO", "EOOOE", "OEEOO",
                                      "OOEEO", "OOOEE", "OEOEO", "OEOOE", "OOEOE"};

// typeName indexes this array by the enum value, so the entries must follow the order of
// TBarcodeType and there must be exactly kBarcodeTypeCount of them.
const char* const kTypeNames[kBarcodeTypeCount] = {
    "2_5_interleaved", "2_5_industrial", "2_5_matrix", "Code39",    "Code39 Extended", "Code128A",
    "Code128B",        "Code128C",       "Code93",     "Code93 Extended", "MSI",        "PostNet",
    "Codebar",         "EAN8",           "EAN13",      "UPC_A",     "UPC_E0",          "UPC_E1",
    "UPC Supp2",       "UPC Supp5",      "EAN128A",    "EAN128B",   "EAN128C"};

// Width classes 1..4 become bar characters '5'..'8' and space characters '0'..'3'. These index
// m_widths[0..3], so bar(2) is '6' and space(2) is '1'.
QChar bar(int widthClass) { return QChar(u'5' + widthClass - 1); }
QChar space(int widthClass) { return QChar(u'0' + widthClass - 1); }

// No range check. Callers reach it only with text that makeData has checked as numeric, or with
// digits they produced themselves.
int digit(QChar c) { return c.unicode() - u'0'; }

// Module-width string (bar first, alternating) to element pattern.
QString modulesToPattern(const QString& modules)
{
    QString out;
    out.reserve(modules.size());
    // Even positions become bars and odd positions spaces, keeping the width class. Module string
    // "2112" becomes "6051".
    for (qsizetype i = 0; i < modules.size(); ++i)
        out += QChar(modules[i].unicode() + (i % 2 == 0 ? 4 : -1));
    return out;
}

// A digit of an EAN/UPC number set: 'A' (odd), 'B' (even, mirrored C) or 'C' (right-hand).
QString eanDigit(int d, char set)
{
    // Set A reads the four widths left to right starting with a space, B reads them reversed, and
    // C reads them in A's order but starts with a bar. Widths 3,2,1,1 give "2605" in A, "0517" in
    // B and "7150" in C.
    const char* w = kEanA[d];
    QString out;
    if (set == 'A') {
        out += space(w[0] - '0');
        out += bar(w[1] - '0');
        out += space(w[2] - '0');
        out += bar(w[3] - '0');
    } else if (set == 'B') {
        out += space(w[3] - '0');
        out += bar(w[2] - '0');
        out += space(w[1] - '0');
        out += bar(w[0] - '0');
    } else {
        out += bar(w[0] - '0');
        out += space(w[1] - '0');
        out += bar(w[2] - '0');
        out += space(w[3] - '0');
    }
    return out;
}

// GS1 check digit of a digit string (weights 3, 1, ... from the right).
int gs1CheckDigit(const QString& digits)
{
    // Weights alternate 3,1,3… starting at the rightmost digit. The outer % 10 turns a sum that is
    // a multiple of 10 into 0 rather than 10. For "123": 3·3 + 2·1 + 1·3 = 14, so the result is 6.
    int sum = 0;
    int weight = 3;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += digit(digits[i]) * weight;
        weight = weight == 3 ? 1 : 3;
    }
    return (10 - sum % 10) % 10;
}

// Pads on the left only and never cuts, so a text that is too long stays too long and the callers'
// length checks reject it.
QString padLeft(const QString& text, int length) { return text.size() >= length ? text : text.rightJustified(length, u'0'); }

// UPC-E number (six digits) expanded to the eleven digits of its UPC-A form.
QString expandUpcE(const QString& six, int numberSystem)
{
    // The last of the six digits picks the layout. For "123453" in number system 0, last = 3 gives
    // "0" + "123" + "00000" + "45" = "01230000045", which is eleven digits.
    const QString ns = QString::number(numberSystem);
    const int last = digit(six[5]);
    if (last <= 2)
        return ns + six.mid(0, 2) + six[5] + QStringLiteral("0000") + six.mid(2, 3);
    if (last == 3)
        return ns + six.mid(0, 3) + QStringLiteral("00000") + six.mid(3, 2);
    if (last == 4)
        return ns + six.mid(0, 4) + QStringLiteral("00000") + six[4];
    return ns + six.mid(0, 5) + QStringLiteral("0000") + six[5];
}

int roundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

// Keeps the QString next to the UTF-8 text that what() returns, so callers can read message()
// without converting back.
BarcodeError::BarcodeError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

TAsBarcode::TAsBarcode(QObject* parent)
    : QObject(parent)
{
}

TAsBarcode::~TAsBarcode() = default;

void TAsBarcode::setHeight(int value)
{
    if (value != m_height) {
        m_height = value;
        doChange();
    }
}

void TAsBarcode::setText(const QString& value)
{
    if (value != m_text) {
        m_text = value;
        doChange();
    }
}

void TAsBarcode::setTop(int value)
{
    if (value != m_top) {
        m_top = value;
        doChange();
    }
}

void TAsBarcode::setLeft(int value)
{
    if (value != m_left) {
        m_left = value;
        doChange();
    }
}

void TAsBarcode::setModul(int value)
{
    // Out-of-range values are reset to 1 instead of clamped, so 0 and 250 both give 1. The
    // callback runs even when the value is unchanged.
    m_modul = (value >= 1 && value <= 249) ? value : 1;
    doChange();
}

void TAsBarcode::setRatio(double value)
{
    if (value != m_ratio) {
        m_ratio = value;
        doChange();
    }
}

void TAsBarcode::setTyp(TBarcodeType value)
{
    if (value != m_typ) {
        m_typ = value;
        doChange();
    }
}

void TAsBarcode::setChecksum(bool value)
{
    if (value != m_checksum) {
        m_checksum = value;
        doChange();
    }
}

void TAsBarcode::setShowText(TBarcodeOption value)
{
    if (value != m_showText) {
        m_showText = value;
        doChange();
    }
}

void TAsBarcode::setAngle(double value)
{
    if (value != m_angle) {
        m_angle = value;
        doChange();
    }
}

void TAsBarcode::setShowTextFont(const QFont& font)
{
    // Runs the callback without comparing, because the font is replaced even if it is equal.
    m_showTextFont = font;
    doChange();
}

void TAsBarcode::setShowTextPosition(TShowTextPosition value)
{
    if (value != m_showTextPosition) {
        m_showTextPosition = value;
        doChange();
    }
}

void TAsBarcode::doChange()
{
    // The callback is optional; when none is set, a change is just stored.
    if (m_onChange)
        m_onChange(*this);
}

void TAsBarcode::assign(const TAsBarcode& source)
{
    // Copies without notifying. The text font, text colour, cached widths and last check digit
    // keep the values this object already has.
    m_height = source.m_height;
    m_text = source.m_text;
    m_top = source.m_top;
    m_left = source.m_left;
    m_modul = source.m_modul;
    m_ratio = source.m_ratio;
    m_typ = source.m_typ;
    m_checksum = source.m_checksum;
    m_showText = source.m_showText;
    m_showTextPosition = source.m_showTextPosition;
    m_angle = source.m_angle;
    m_color = source.m_color;
    m_colorBar = source.m_colorBar;
    m_checkSumMethod = source.m_checkSumMethod;
    m_onChange = source.m_onChange;
}

QString TAsBarcode::typeName(TBarcodeType type)
{
    // Values past the table give an empty name instead of reading outside kTypeNames.
    if (type >= kBarcodeTypeCount)
        return QString();
    return QString::fromLatin1(kTypeNames[type]);
}

bool TAsBarcode::digitsOnly(TBarcodeType type)
{
    // makeData trims and checks the text of exactly these types, so their encoders can call
    // digit() on every character.
    switch (type) {
    case bcCode_2_5_interleaved:
    case bcCode_2_5_industrial:
    case bcCode_2_5_matrix:
    case bcCode128C:
    case bcCodeMSI:
    case bcCodePostNet:
    case bcCodeEAN8:
    case bcCodeEAN13:
    case bcCodeUPC_A:
    case bcCodeUPC_E0:
    case bcCodeUPC_E1:
    case bcCodeUPC_Supp2:
    case bcCodeUPC_Supp5:
    case bcCodeEAN128C:
        return true;
    default:
        return false;
    }
}

QString TAsBarcode::checksumModulo10(const QString& data)
{
    // With csmNone the data is returned unchanged, so callers that expect one more digit see the
    // old length. Otherwise "123" becomes "1236", and the digit is also kept in m_lastCheckDigit.
    if (m_checkSumMethod == csmNone)
        return data;
    for (QChar c : data) {
        if (c < u'0' || c > u'9')
            throw BarcodeError(QStringLiteral("'%1' is not a valid integer value").arg(QString(c)));
    }
    m_lastCheckDigit = QString::number(gs1CheckDigit(data));
    return data + m_lastCheckDigit;
}

void TAsBarcode::computeWidths()
{
    // Some types clamp the ratio through setRatio, so running the encoder can itself run the
    // change callback.
    switch (m_typ) {
    case bcCode_2_5_matrix:
        if (m_ratio < 2.25)
            setRatio(2.25);
        if (m_ratio > 3.0)
            setRatio(3.0);
        break;
    case bcCode_2_5_interleaved:
    case bcCode_2_5_industrial:
    case bcCode39:
    case bcCode39Extended:
    case bcCodeCodabar:
    case bcCodeEAN8:
    case bcCodeEAN13:
    case bcCodeUPC_A:
    case bcCodeUPC_E0:
    case bcCodeUPC_E1:
    case bcCodeUPC_Supp2:
    case bcCodeUPC_Supp5:
        if (m_ratio < 2.0)
            setRatio(2.0);
        if (m_ratio > 3.0)
            setRatio(3.0);
        break;
    default:
        break;
    }
    // 64-bit widths: high printer resolutions with a large Modul must not overflow.
    m_widths[0] = m_modul;
    m_widths[1] = static_cast<qint64>(std::nearbyint(static_cast<double>(m_modul) * m_ratio));
    m_widths[2] = m_widths[1] * 3 / 2;
    m_widths[3] = m_widths[1] * 2;
}

QString TAsBarcode::pattern() { return makeData(); }

QString TAsBarcode::makeData()
{
    // Runs first so the clamped ratio and fresh widths are in place before any caller measures or
    // draws the result.
    computeWidths();
    if (m_typ >= kBarcodeTypeCount)
        throw BarcodeError(QStringLiteral("%1: wrong BarcodeType").arg(kClassName));
    if (digitsOnly(m_typ)) {
        // Goes through setText, so the trimmed text is stored and a change is reported when there
        // was whitespace.
        setText(m_text.trimmed());
        for (QChar c : std::as_const(m_text)) {
            if (c < u'0' || c > u'9')
                throw BarcodeError(QStringLiteral("Barcode must be numeric"));
        }
    }
    switch (m_typ) {
    case bcCode_2_5_interleaved:
        return codeInterleaved(m_text);
    case bcCode_2_5_industrial:
        return codeIndustrial(m_text);
    case bcCode_2_5_matrix:
        return codeMatrix(m_text);
    case bcCode39:
        return code39(m_text);
    case bcCode39Extended:
        return code39Extended(m_text);
    case bcCode128A:
    case bcCode128B:
    case bcCode128C:
    case bcCodeEAN128A:
    case bcCodeEAN128B:
    case bcCodeEAN128C:
        return code128(m_text);
    case bcCode93:
        return code93(m_text);
    case bcCode93Extended:
        return code93Extended(m_text);
    case bcCodeMSI:
        return codeMsi(m_text);
    case bcCodePostNet:
        return codePostNet(m_text);
    case bcCodeCodabar:
        return codeCodabar(m_text);
    case bcCodeEAN8:
        return codeEan8(m_text);
    case bcCodeEAN13:
        return codeEan13(m_text);
    case bcCodeUPC_A:
        return codeUpcA(m_text);
    case bcCodeUPC_E0:
        return codeUpcE(m_text, false);
    case bcCodeUPC_E1:
        return codeUpcE(m_text, true);
    case bcCodeUPC_Supp2:
        return codeSupp2(m_text);
    case bcCodeUPC_Supp5:
        return codeSupp5(m_text);
    }
    // Reached only by enum values that none of the cases names.
    throw BarcodeError(QStringLiteral("%1: wrong BarcodeType").arg(kClassName));
}

QString TAsBarcode::codeInterleaved(const QString& text) const
{
    // An odd count is completed with a leading zero, so that no digit is lost.
    const QString data = text.size() % 2 ? QStringLiteral("0") + text : text;
    // Starts with narrow bar, narrow space twice. The digits of each pair are then woven together:
    // the first digit's pattern sets the bar widths and the second the space widths. "123" is
    // drawn as pairs 01 and 23.
    QString out = QStringLiteral("5050");
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const char* a = kTwoOfFive[digit(data[i])];
        const char* b = kTwoOfFive[digit(data[i + 1])];
        for (int k = 0; k < 5; ++k) {
            out += a[k] == '1' ? u'6' : u'5';
            out += b[k] == '1' ? u'1' : u'0';
        }
    }
    out += QStringLiteral("605");
    return out;
}

QString TAsBarcode::codeIndustrial(const QString& text) const
{
    // Only the bars carry data. Every bar is followed by a narrow space, whatever its digit.
    QString out = QStringLiteral("606050");
    for (QChar c : text) {
        const char* p = kTwoOfFive[digit(c)];
        for (int k = 0; k < 5; ++k) {
            out += p[k] == '1' ? u'6' : u'5';
            out += u'0';
        }
    }
    out += QStringLiteral("605060");
    return out;
}

QString TAsBarcode::codeMatrix(const QString& text) const
{
    // The five elements of a digit alternate bar, space, bar, space, bar, and a narrow space
    // follows each digit. The guards use class-3 bars ('7').
    QString out = QStringLiteral("705050");
    for (QChar c : text) {
        const char* p = kTwoOfFive[digit(c)];
        for (int k = 0; k < 5; ++k) {
            if (k % 2 == 0)
                out += p[k] == '1' ? u'6' : u'5';
            else
                out += p[k] == '1' ? u'1' : u'0';
        }
        out += u'0';
    }
    out += QStringLiteral("70505");
    return out;
}

QString TAsBarcode::code39(const QString& text) const
{
    // Writes the nine elements of one character alternately as bar and space.
    auto append = [](QString& out, const char* p) {
        for (int k = 0; k < 9; ++k) {
            if (k % 2 == 0)
                out += p[k] == '1' ? u'6' : u'5';
            else
                out += p[k] == '1' ? u'1' : u'0';
        }
    };
    QString out;
    // Entry 43 is the start/stop character. A narrow gap follows every character except the final
    // stop.
    append(out, kCode39[43]);
    out += u'0';
    int sum = 0;
    for (QChar c : text) {
        // Lower-case letters are written as capitals, so the bars carry the printed letters.
        const QChar u = (c >= u'a' && c <= u'z') ? c.toUpper() : c;
        if (u.unicode() > 127)
            continue;
        const char* pos = std::strchr(kCode39Chars, static_cast<char>(u.unicode()));
        // std::strchr also matches the terminating NUL, which sits at index 43, so without this
        // test a NUL in the text would be drawn as an extra start/stop character. Characters not
        // in the table are dropped without an error.
        if (!pos || u.unicode() == 0)
            continue;
        const int value = static_cast<int>(pos - kCode39Chars);
        append(out, kCode39[value]);
        out += u'0';
        // The check value is the sum of the character positions mod 43. "AB" gives 10 + 11 = 21.
        sum += value;
    }
    if (m_checksum) {
        append(out, kCode39[sum % 43]);
        out += u'0';
    }
    append(out, kCode39[43]);
    return out;
}

QString TAsBarcode::code39Extended(const QString& text) const
{
    QString data;
    for (QChar c : text) {
        // Characters at or above 128 are dropped; each other character becomes its one- or
        // two-character form before plain Code 39 encoding.
        if (c.unicode() < 128)
            data += QString::fromLatin1(kFullAscii39[c.unicode()]);
    }
    return code39(data);
}

QString TAsBarcode::code93(const QString& text) const
{
    QList<int> values;
    values.reserve(text.size() + 2);
    for (QChar c : text) {
        // Characters that are NUL, non-ASCII or not in the table throw, and the message quotes the
        // whole m_text rather than the argument.
        const char* pos = c.unicode() > 0 && c.unicode() < 128 ? std::strchr(kCode93Chars, static_cast<char>(c.unicode())) : nullptr;
        if (!pos)
            throw BarcodeError(QStringLiteral("%1:Code93 bad Data <%2>").arg(kClassName, m_text));
        values.append(static_cast<int>(pos - kCode93Chars));
    }
    // Weights run 1,2,…,maxWeight and then start again at 1, counting from the rightmost value.
    auto check = [&values](int maxWeight) {
        int sum = 0;
        int weight = 1;
        for (qsizetype i = values.size() - 1; i >= 0; --i) {
            sum += values[i] * weight;
            weight = weight == maxWeight ? 1 : weight + 1;
        }
        return sum % 47;
    };
    // The second check covers the first one, so the order matters. For values [1,2]: first 2·1 +
    // 1·2 = 4; second over [1,2,4] is 4·1 + 2·2 + 1·3 = 11.
    values.append(check(20));
    values.append(check(15));
    QString modules = QStringLiteral("111141");
    for (int v : values)
        modules += QString::fromLatin1(kCode93[v]);
    modules += QStringLiteral("1111411");
    return modulesToPattern(modules);
}

QString TAsBarcode::code93Extended(const QString& text) const
{
    QString data;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 128)
            continue;
        // These two characters are in the Code 93 table themselves, so they skip the two-character
        // forms.
        if (u == '-' || u == '.') {
            data += c;
            continue;
        }
        QString form = QString::fromLatin1(kFullAscii39[u]);
        // Only two-character forms have a shift prefix. It is swapped for the bracket that stands
        // for the matching Code 93 shift in kCode93Chars.
        if (form.size() == 2) {
            switch (form[0].unicode()) {
            case '$': form[0] = u'['; break;
            case '%': form[0] = u']'; break;
            case '/': form[0] = u'{'; break;
            case '+': form[0] = u'}'; break;
            }
        }
        data += form;
    }
    return code93(data);
}

QString TAsBarcode::code128(const QString& text)
{
    const bool ean = m_typ == bcCodeEAN128A || m_typ == bcCodeEAN128B || m_typ == bcCodeEAN128C;
    char set = 0;
    switch (m_typ) {
    case bcCode128A:
    case bcCodeEAN128A:
        set = 'A';
        break;
    case bcCode128B:
    case bcCodeEAN128B:
        set = 'B';
        break;
    case bcCode128C:
    case bcCodeEAN128C:
        set = 'C';
        break;
    default:
        throw BarcodeError(QStringLiteral("%1: wrong BarcodeType in Code_128").arg(kClassName));
    }
    // The check digit goes into a copy: drawing must not change Text.
    QString data = text;
    // With the check digit on, EAN text must be all digits, because checksumModulo10 throws on
    // anything else.
    if (ean && m_checksum)
        data = checksumModulo10(data);
    // Set C codes digit pairs, so an odd count gets a leading zero. For plain Code 128C the stored
    // Text is padded too (and the callback runs); for EAN only the drawn copy is.
    if (set == 'C' && data.size() % 2) {
        if (!ean)
            setText(QStringLiteral("0") + m_text);
        data.prepend(u'0');
    }

    QList<int> values;
    // The start value depends on the set. For EAN types value 102 follows it.
    values.append(set == 'A' ? 103 : set == 'B' ? 104 : 105);
    if (ean)
        values.append(102);
    if (set == 'C') {
        for (qsizetype i = 0; i + 1 < data.size(); i += 2)
            values.append(digit(data[i]) * 10 + digit(data[i + 1]));
    } else {
        const ushort last = set == 'A' ? u'_' : u'~';
        for (QChar c : data) {
            const ushort u = c.unicode();
            // Characters outside the set's range, from space up to '_' or '~', are coded as 0,
            // which is the value of a space.
            values.append(u >= u' ' && u <= last ? u - u' ' : 0);
        }
    }
    // The start value has weight 1 and each following value its position. Code 128B "AB": 104 +
    // 33·1 + 34·2 = 205, and 205 mod 103 = 102.
    int sum = values[0];
    for (qsizetype i = 1; i < values.size(); ++i)
        sum += values[i] * static_cast<int>(i);
    values.append(sum % 103);

    QString modules;
    for (int v : values)
        modules += QString::fromLatin1(kCode128[v]);
    // Entry 106 has seven module widths, so the pattern ends on a bar.
    modules += QString::fromLatin1(kCode128[106]);
    return modulesToPattern(modules);
}

QString TAsBarcode::codeMsi(const QString& text) const
{
    // Published MSI modulo-10 check digit: every other digit from the right doubled, digit sums added.
    int sum = 0;
    // For "1234": 4 doubled is 8, plus 3, 2 doubled is 4, plus 1, a sum of 16, so the check digit
    // is 4 and the coded data is "12344".
    bool doubled = true;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        int d = digit(text[i]);
        if (doubled) {
            d *= 2;
            d = d / 10 + d % 10;
        }
        sum += d;
        doubled = !doubled;
    }
    const QString data = text + QString::number((10 - sum % 10) % 10);
    QString out = QStringLiteral("60");
    for (QChar c : data) {
        const int d = digit(c);
        // Four bits per digit, highest bit first: a 1 is wide bar then narrow space ("60") and a 0
        // is narrow bar then wide space ("51").
        for (int bit = 3; bit >= 0; --bit)
            out += (d >> bit) & 1 ? QStringLiteral("60") : QStringLiteral("51");
    }
    out += QStringLiteral("515");
    return out;
}

QString TAsBarcode::codePostNet(const QString& text) const
{
    // Each digit gives five bars, full ('5') or short ('A'), each followed by a class-2 space. A
    // full bar closes the code. No check digit is added.
    QString out = QStringLiteral("51");
    for (QChar c : text) {
        const char* p = kPostNet[digit(c)];
        for (int k = 0; k < 5; ++k) {
            out += p[k] == '1' ? u'5' : u'A';
            out += u'1';
        }
    }
    out += u'5';
    return out;
}

QString TAsBarcode::codeCodabar(const QString& text) const
{
    auto append = [](QString& out, const char* p) {
        for (int k = 0; k < 7; ++k) {
            if (k % 2 == 0)
                out += p[k] == '1' ? u'6' : u'5';
            else
                out += p[k] == '1' ? u'1' : u'0';
        }
    };
    QString out;
    // Index 16 is 'A' and index 17 is 'B' in kCodabarChars. Start and stop letters can also appear
    // in the text itself.
    append(out, kCodabar[16]); // start A
    out += u'0';
    for (QChar c : text) {
        const char* pos = c.unicode() > 0 && c.unicode() < 128 ? std::strchr(kCodabarChars, static_cast<char>(c.unicode())) : nullptr;
        // Any character not in the table throws, including lower-case letters.
        if (!pos)
            throw BarcodeError(QStringLiteral("%1:Codabar bad Data <%2>").arg(kClassName, m_text));
        append(out, kCodabar[pos - kCodabarChars]);
        out += u'0';
    }
    append(out, kCodabar[17]); // stop B
    return out;
}

QString TAsBarcode::codeEan8(const QString& text)
{
    QString data;
    // With the check digit on, the text is padded to seven digits and then gets its GS1 digit:
    // "123" becomes "0000123", then "00001236". Without it the text must already fit in eight
    // digits.
    if (m_checksum) {
        const QString seven = padLeft(text, 7);
        // A longer text is refused rather than cut.
        if (seven.size() != 7)
            throw BarcodeError(QStringLiteral("Invalid Text len (EAN8)"));
        data = checksumModulo10(seven);
    } else {
        data = padLeft(text, 8);
    }
    if (data.size() != 8)
        throw BarcodeError(QStringLiteral("Invalid Text len (EAN8)"));
    // Four left digits in set A, a centre guard, then four right digits in set C.
    QString out = QStringLiteral("505");
    for (int i = 0; i < 4; ++i)
        out += eanDigit(digit(data[i]), 'A');
    out += QStringLiteral("05050");
    for (int i = 4; i < 8; ++i)
        out += eanDigit(digit(data[i]), 'C');
    out += QStringLiteral("505");
    return out;
}

QString TAsBarcode::codeEan13(const QString& text)
{
    // Twelve digits plus a check digit, or thirteen as given. Longer input fails the size check
    // instead of being cut.
    const QString data = m_checksum ? checksumModulo10(padLeft(text, 12)) : padLeft(text, 13);
    if (data.size() != 13)
        throw BarcodeError(QStringLiteral("Invalid Text len (EAN13): %1").arg(data));
    // The first digit gets no bars of its own. It only picks which of the next six digits use set
    // A or B.
    const char* parity = kEan13Parity[digit(data[0])];
    QString out = QStringLiteral("505");
    for (int i = 1; i <= 6; ++i)
        out += eanDigit(digit(data[i]), parity[i - 1]);
    out += QStringLiteral("05050");
    for (int i = 7; i <= 12; ++i)
        out += eanDigit(digit(data[i]), 'C');
    out += QStringLiteral("505");
    return out;
}

QString TAsBarcode::codeUpcA(const QString& text)
{
    // With the check digit on, the twelfth digit is replaced by the computed one. The stored Text
    // then becomes the full twelve digits, which runs the change callback.
    QString data = padLeft(text, 12);
    if (data.size() != 12)
        throw BarcodeError(QStringLiteral("Invalid Text len (UPC_A)"));
    if (m_checksum)
        data = checksumModulo10(data.left(11));
    setText(data);
    QString out = QStringLiteral("505");
    for (int i = 0; i < 6; ++i)
        out += eanDigit(digit(data[i]), 'A');
    out += QStringLiteral("05050");
    for (int i = 6; i < 12; ++i)
        out += eanDigit(digit(data[i]), 'C');
    out += QStringLiteral("505");
    return out;
}

QString TAsBarcode::codeUpcE(const QString& text, bool numberSystem1)
{
    // Seven digits: six coded digits and a seventh that is stored but never drawn. The check digit
    // comes from the expanded number instead.
    const QString data = padLeft(text, 7);
    if (data.size() != 7)
        throw BarcodeError(QStringLiteral("Invalid Text len (UPC_E)"));
    setText(data);
    const QString six = data.left(6);
    // The check digit of the expanded UPC-A number, as scanners verify it.
    const int check = gs1CheckDigit(expandUpcE(six, numberSystem1 ? 1 : 0));
    if (m_checksum)
        setText(six + QString::number(check));
    const char* parity = kUpcEParity[check];
    QString out = QStringLiteral("505");
    for (int i = 0; i < 6; ++i) {
        // Number system 1 inverts every row, so each O becomes set B and each E becomes set A.
        const bool odd = (parity[i] == 'O') != numberSystem1;
        out += eanDigit(digit(six[i]), odd ? 'A' : 'B');
    }
    // There is no centre guard; the end guard takes its place.
    out += QStringLiteral("050505");
    return out;
}

QString TAsBarcode::codeSupp2(const QString& text) const
{
    const QString data = padLeft(text, 2);
    if (data.size() != 2)
        throw BarcodeError(QStringLiteral("Invalid Text len (UPC Supp2)"));
    // The value mod 4 picks the parity: 0 gives A,A; 1 gives A,B; 2 gives B,A; 3 gives B,B. For
    // "34", 34 mod 4 = 2, so B then A. No check digit is drawn.
    const int mod = (digit(data[0]) * 10 + digit(data[1])) % 4;
    QString out = QStringLiteral("506");
    out += eanDigit(digit(data[0]), mod < 2 ? 'A' : 'B');
    out += QStringLiteral("05");
    out += eanDigit(digit(data[1]), mod % 2 == 0 ? 'A' : 'B');
    return out;
}

QString TAsBarcode::codeSupp5(const QString& text) const
{
    const QString data = padLeft(text, 5);
    if (data.size() != 5)
        throw BarcodeError(QStringLiteral("Invalid Text len (UPC Supp5)"));
    // Odd positions are weighted 3 and even positions 9. "12345": 3·(1+3+5) + 9·(2+4) = 81, so the
    // check is 1. It only chooses the parity row.
    const int check = (3 * (digit(data[0]) + digit(data[2]) + digit(data[4])) + 9 * (digit(data[1]) + digit(data[3]))) % 10;
    const char* parity = kSupp5Parity[check];
    QString out = QStringLiteral("506");
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            out += QStringLiteral("05");
        out += eanDigit(digit(data[i]), parity[i] == 'O' ? 'A' : 'B');
    }
    return out;
}

qint64 TAsBarcode::patternWidth(const QString& pattern) const
{
    qint64 total = 0;
    for (QChar c : pattern) {
        const ushort u = c.unicode();
        // Each character's offset within its group indexes m_widths, so space, full bar and short
        // bar of the same class are equally wide. Any other character throws.
        if (u >= u'0' && u <= u'3')
            total += m_widths[u - u'0'];
        else if (u >= u'5' && u <= u'8')
            total += m_widths[u - u'5'];
        else if (u >= u'A' && u <= u'D')
            total += m_widths[u - u'A'];
        else
            throw BarcodeError(QStringLiteral("%1: internal Error").arg(kClassName));
    }
    return total;
}

int TAsBarcode::width()
{
    // The argument is built first, so computeWidths has already run when the widths are summed.
    // The result is capped at INT_MAX.
    const qint64 w = patternWidth(makeData());
    return w > INT_MAX ? INT_MAX : static_cast<int>(w);
}

void TAsBarcode::setWidth(int value)
{
    // Scales the Modul in proportion, truncating. Modul 2, pattern width 200 and target 300 give
    // Modul 3. A result below 1 or above 249 falls back to 1 in setModul, and the new width only
    // approximates the target because the wide widths are rounded.
    const qint64 w = patternWidth(makeData());
    if (w > 0)
        setModul(static_cast<int>(static_cast<qint64>(m_modul) * value / w));
}

void TAsBarcode::drawOnCanvas(QPainter& painter)
{
    // The guard struct restores the painter even when makeData or patternWidth throws partway
    // through.
    painter.save();
    struct Restore {
        QPainter& p;
        ~Restore() { p.restore(); }
    } restore{painter};

    const QString data = makeData();
    const qint64 w = patternWidth(data);
    const int totalWidth = w > INT_MAX ? INT_MAX : static_cast<int>(w);

    // The angle is in degrees. Sine and cosine near zero are forced to exactly zero so that
    // rightAngle below holds at 0, 90, 180 and 270 degrees.
    const double rad = m_angle / 180.0 * M_PI;
    double s = std::sin(rad);
    double c = std::cos(rad);
    // Exact values at the right angles, so that bars land on whole pixels.
    if (std::abs(s) < 1e-12)
        s = 0.0;
    if (std::abs(c) < 1e-12)
        c = 0.0;
    const double W = static_cast<double>(w);
    const double H = m_height;
    qint64 ox = m_left;
    qint64 oy = m_top;
    // Moves the origin so that the rotated box of width W and height H still begins at Left/Top.
    // At 90 degrees (s = 1, c = 0) oy grows by W and the bars run upward. At 180 degrees (s = 0, c
    // = -1) ox grows by W and oy by H.
    if (s >= 0 && c >= 0) {
        oy += roundHalfEven(W * s);
    } else if (s >= 0 && c < 0) {
        ox += -roundHalfEven(W * c);
        oy += roundHalfEven(W * s - H * c);
    } else if (c >= 0) {
        ox += -roundHalfEven(H * s);
    } else {
        ox += -roundHalfEven(W * c) - roundHalfEven(H * s);
        oy += -roundHalfEven(H * c);
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(m_showTextFont);
    const bool rightAngle = s == 0.0 || c == 0.0;
    const bool shorten = m_showTextPosition == stpBottomCenterEAN13;
    // Only the EAN-13 text layout shortens bars, by half a text line plus one pixel, to leave room
    // for the digits.
    const int shortenBy = shorten ? QFontMetrics(m_showTextFont, painter.device()).height() / 2 + 1 : 0;

    // Turns pattern coordinates into device points. With y pointing down, a positive angle turns
    // the barcode counter-clockwise on the page.
    auto rot = [&](qint64 x, qint64 y) {
        return QPoint(static_cast<int>(ox + std::llround(std::nearbyint(x * c + y * s))),
                      static_cast<int>(oy + std::llround(std::nearbyint(-x * s + y * c))));
    };

    qint64 x = 0;
    const qsizetype len = data.size();
    for (qsizetype i = 0; i < len; ++i) {
        const ushort u = data[i].unicode();
        qint64 ew;
        bool isBar = true;
        qint64 y0 = 0;
        qint64 h = m_height;
        if (u >= u'0' && u <= u'3') {
            ew = m_widths[u - u'0'];
            isBar = false;
        } else if (u >= u'5' && u <= u'8') {
            ew = m_widths[u - u'5'];
        } else if (u >= u'A' && u <= u'D') {
            ew = m_widths[u - u'A'];
            // Short bars stand on the baseline of the full bars, as POSTNET readers expect.
            y0 = m_height - static_cast<qint64>(m_height) * 2 / 5;
        } else {
            throw BarcodeError(QStringLiteral("%1: internal Error").arg(kClassName));
        }
        const qsizetype pos = i + 1;
        // Positions are 1-based. For the 59-element EAN-13 pattern, positions 1–3, 28–31 and 57–59
        // keep full height, and all digit elements are shortened.
        if (shorten && ((pos >= 4 && pos <= 27) || (pos >= 32 && pos <= len - 3)))
            h -= shortenBy;
        const QColor& colour = isBar ? m_colorBar : m_color;
        const QPoint p1 = rot(x, y0);
        const QPoint p2 = rot(x, h);
        // x + ew − 1 makes the element cover exactly ew pixels with inclusive corners. The next
        // element starts at x + ew.
        const QPoint p3 = rot(x + ew - 1, h);
        const QPoint p4 = rot(x + ew - 1, y0);
        if (rightAngle) {
            // Same pixels as the outlined polygon, as one exact rectangle.
            const int x0 = std::min({p1.x(), p2.x(), p3.x(), p4.x()});
            const int x1 = std::max({p1.x(), p2.x(), p3.x(), p4.x()});
            const int y0 = std::min({p1.y(), p2.y(), p3.y(), p4.y()});
            const int y1 = std::max({p1.y(), p2.y(), p3.y(), p4.y()});
            // The + 1 makes the inclusive corner range into a width and height.
            painter.fillRect(QRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1), colour);
        } else {
            painter.setPen(QPen(colour, 1));
            painter.setBrush(colour);
            const QPoint pts[4] = {p1, p2, p3, p4};
            painter.drawPolygon(pts, 4);
        }
        // Spaces are painted too, in m_color, so the whole barcode area is covered.
        x += ew;
    }

    if (m_showText != bcoNone)
        drawText(painter, totalWidth);
}

void TAsBarcode::drawText(QPainter& painter, int totalWidth)
{
    const QFontMetrics fm(m_showTextFont, painter.device());
    painter.setFont(m_showTextFont);
    painter.setPen(m_showTextColor);
    painter.setBrush(QColor(0xFF, 0xFF, 0xFF));
    // Heights in the canvas's vertical units, which may be finer than its horizontal ones.
    const int textHeight = static_cast<int>(std::lround(kv::print::canvasTextHeight(painter)));

    // Opaque text: the cell is filled white first, as the text covers what lies under it.
    auto textOut = [&](int x, int y, const QString& s) {
        // The white cell is as wide as the text's advance and as tall as textHeight.
        painter.fillRect(QRect(x, y, fm.horizontalAdvance(s), textHeight), QColor(0xFF, 0xFF, 0xFF));
        kv::print::drawCanvasText(painter, QPointF(x, y), s);
    };

    // With the check digit on, non-digit text makes checksumModulo10 throw here, after the bars
    // have already been drawn.
    const QString code = m_checksum ? checksumModulo10(m_text) : m_text;
    const int textWidth = fm.horizontalAdvance(code);

    int x = m_left;
    switch (m_showTextPosition) {
    case stpTopLeft:
    case stpBottomLeft:
        x = m_left;
        break;
    case stpTopRight:
    case stpBottomRight:
        x = m_left + totalWidth - textWidth;
        break;
    case stpTopCenter:
    case stpBottomCenter:
        x = m_left + static_cast<int>(std::trunc((totalWidth - textWidth) / 2.0));
        break;
    case stpBottomCenterEAN13:
        // The first EAN-13 digit sits left of the bars, one "W" wide plus two pixels away. The row
        // sits half a text line below the bottom.
        x = m_left - fm.horizontalAdvance(QStringLiteral("W")) - 2;
        break;
    }
    int y = m_top;
    switch (m_showTextPosition) {
    case stpBottomLeft:
    case stpBottomRight:
    case stpBottomCenter:
        y = m_top + m_height - textHeight + 1;
        break;
    case stpBottomCenterEAN13:
        y = m_top + m_height - textHeight / 2;
        break;
    default:
        break;
    }

    if (m_showText == bcoCode || m_showText == bcoBoth) {
        if (code.size() >= 13 && m_showTextPosition == stpBottomCenterEAN13) {
            // m is three narrow modules. step divides what is left into twelve digit cells, minus
            // one pixel: a total width of 190 with m = 3 gives (190 − 9)/12 − 1 = 14.
            const int m = static_cast<int>(3 * m_widths[0]);
            const int step = (totalWidth - 3 * m) / 12 - 1;
            const int zero = fm.horizontalAdvance(QStringLiteral("0")) / 3;
            textOut(x, y, code.mid(0, 1));
            int cx = m_left + m + zero;
            for (int i = 1; i <= 6; ++i, cx += step)
                textOut(cx, y, code.mid(i, 1));
            // The right-hand digits start just past the middle of the bars.
            cx = totalWidth / 2 + m_left + m / 2 + zero;
            for (int i = 7; i <= 12; ++i, cx += step)
                textOut(cx, y, code.mid(i, 1));
        } else {
            textOut(x, y, code);
        }
    }
    if (m_showText == bcoTyp || m_showText == bcoBoth) {
        // The font's height value is negative for a size in points, as on the original canvas.
        const int pixelSize = m_showTextFont.pixelSize() > 0
            ? m_showTextFont.pixelSize()
            : static_cast<int>(std::lround(m_showTextFont.pointSizeF() * painter.device()->logicalDpiY() / 72.0));
        // Places the type name 2.5 text heights above Top. A 12-point font at 96 logical dpi is 16
        // pixels, so the offset is −40.
        textOut(m_left, m_top + roundHalfEven(2.5 * -pixelSize), typeName(m_typ));
    }
}

} // namespace kv::toolkit
