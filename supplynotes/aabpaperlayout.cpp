/*
 * Lays out one FH Aalsmeer supply note sheet on a printer canvas, with every position in
 * millimetres. The aabpaper helpers are pure functions that derive a sheet's marks, texts, ranges
 * and positions from note values, the kind of results the AabPaperSheetView fields carry
 * (productMark, saleTypeMark, kindLine, barcodeDigits). drawSheet draws a view in two passes:
 * first the form's printed background, only on A4 and when asked, then the data on top of it.
 * AabPaperLayout keeps references to the drawing, print set and printer it is built with. Text
 * measurement always uses the canvas font set last, so each step calls setFont before it measures
 * or draws.
 */
#include "supplynotes/aabpaperlayout.h"

#include "core/util/jqutil.h"
#include "supplynotes/aabnoterules.h"
#include "supplynotes/notedrawing.h"
#include "toolkit/barcode/barcode.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printset.h"

#include <QPainter>

#include <cmath>

namespace kv::supplynotes {

namespace aabpaper {

// On A4 the origin is the printer offset, shifted down by kA4TopShift. Any other paper uses a
// fixed 10 mm. xoff and yoff are subtracted in both cases.
QPointF PrintOrigin(bool a4, double printerOffsetX, double printerOffsetY, double xoff, double yoff)
{
    if (a4)
        return {printerOffsetX - xoff, printerOffsetY + kA4TopShift - yoff};
    return {10.0 - xoff, 10.0 - yoff};
}

// The partij rows are 21 mm apart, the same step as rows b, c and d in drawBackground. Row 0 lies
// at 169 mm and row 1 at 190 mm. RowY2 is the row's second line, 10.5 mm lower.
double RowY1(int row)
{
    return 169.0 + 21.0 * row;
}

double RowY2(int row)
{
    return 179.5 + 21.0 * row;
}

// noteIndex counts from 1. For the first cart, note n covers partijen kPartijenPerPage*(n-1)+1 up
// to kPartijenPerPage*n. For a later cart the range starts at partij 1 and runs to the same end.
QPair<int, int> PartijRange(int cartIndex, int noteIndex)
{
    const int last = kPartijenPerPage * noteIndex;
    if (cartIndex > 1)
        return {1, last};
    return {last - kPartijenPerPage + 1, last};
}

// Partijen are hidden only on a later cart of a Klok note whose product type is not 3.
bool ShowsPartijen(int cartIndex, int productType, int abtype)
{
    return !(cartIndex > 1 && productType != 3 && abtype == AabKlok);
}

QString ProductMark(int productType)
{
    return productType == 3 ? QStringLiteral("PL") : QStringLiteral("SNY");
}

// A VV note prints "VV" on cart 1 and "LV" on the carts after it. FHC maps aanvoertype 1 to BLO
// and 2 to LOG, with FHC otherwise. GP prefixes the result, giving "GP/LOG", for example.
QString SaleTypeMark(int abtype, bool gp, int aanvoertype, int cartIndex)
{
    switch (abtype) {
    case AabKlok: return gp ? QStringLiteral("GP") : QString();
    case AabFHC: {
        const QString kind = aanvoertype == 1   ? QStringLiteral("BLO")
                             : aanvoertype == 2 ? QStringLiteral("LOG")
                                                : QStringLiteral("FHC");
        return gp ? QStringLiteral("GP/") + kind : kind;
    }
    case AabVersMV: return gp ? QStringLiteral("MV(GP)") : QStringLiteral("MV");
    case AabVersVV: return cartIndex == 1 ? QStringLiteral("VV") : QStringLiteral("LV");
    case AabCC: return QStringLiteral("CC");
    default: return {};
    }
}

// Narrower than SaleTypeMark. Klok shows GP only on cart 1 for a product type other than 3. VV
// shows only on cart 1. FHC and CC show nothing.
QString FooterKindMark(int abtype, bool gp, int cartIndex, int productType)
{
    switch (abtype) {
    case AabKlok: return gp && cartIndex == 1 && productType != 3 ? QStringLiteral("GP") : QString();
    case AabVersMV: return gp ? QStringLiteral("MV(GP)") : QStringLiteral("MV");
    case AabVersVV: return cartIndex == 1 ? QStringLiteral("VV") : QString();
    default: return {};
    }
}

// Returns the text with its point size. CC always gets the note number at 12 pt. Cart 1 gets the
// product mark, joined by a comma to a non-blank sale mark ("PL,MV"), at 16 pt. A later cart
// refers back with "VV nr: " for VV and "GP nr: " for any other type, at 12 pt.
QPair<QString, int> KindLine(int abtype, int cartIndex, const QString& productMark, const QString& saleTypeMark,
                             const QString& noteNumberText)
{
    if (abtype == AabCC)
        return {QStringLiteral("CC nr: ") + noteNumberText, 12};
    if (cartIndex == 1)
        return {saleTypeMark.trimmed().isEmpty() ? productMark : productMark + u',' + saleTypeMark, 16};
    return {(abtype == AabVersVV ? QStringLiteral("VV nr: ") : QStringLiteral("GP nr: ")) + noteNumberText, 12};
}

QString FirstNoteText(int abtype, bool gp, int cartIndex, const QString& noteNumberText)
{
    if (cartIndex <= 1)
        return {};
    if (abtype == AabVersVV)
        return QStringLiteral("VV:") + noteNumberText;
    if (gp)
        return QStringLiteral("GP:") + noteNumberText;
    return {};
}

// Day and two-digit year are zero-padded and each month abbreviation has three letters, so a valid
// date always gives nine characters. An invalid date gives an empty text.
QString SaleDateText(const QDate& date)
{
    // Windows' Dutch abbreviations, without the dot the locale adds ("mrt.").
    static const char* const kMonths[] = {"JAN", "FEB", "MRT", "APR", "MEI", "JUN",
                                          "JUL", "AUG", "SEP", "OKT", "NOV", "DEC"};
    if (!date.isValid())
        return {};
    return QStringLiteral("%1 %2 %3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMonths[date.month() - 1]))
        .arg(date.year() % 100, 2, 10, QLatin1Char('0'));
}

// Gives twelve digits when the supplier and number fit their widths. The thirteenth EAN-13 digit
// is left to the barcode, which is drawn with setChecksum(true).
QString BarcodeDigits(int supplier, const QString& noteNumber)
{
    return QStringLiteral("2") + kv::util::ZeroPad(QString::number(supplier), 6)
           + kv::util::ZeroPad(noteNumber.trimmed(), 5);
}

// Checks digits only after trimming, and a blank number fails. Unlike AabNoteNumberValid, it does
// not check whether the number fits an int.
QString SheetNumberError(int sheet, const QString& number)
{
    const QString t = number.trimmed();
    bool digits = !t.isEmpty();
    for (const QChar c : t)
        digits = digits && c >= u'0' && c <= u'9';
    if (digits)
        return {};
    return QStringLiteral("Aanvoerbriefnr. \"%1\" van brief/kar %2 is ongeldig: het moet geheel numeriek zijn.\r\n"
                          "Pas de aanvoerbriefnummers volgwagens aan (knopje met '+' naast het aanvoerbriefnummer).\r\n"
                          "Deze brief is niet geprint.")
        .arg(number)
        .arg(sheet);
}

// Wraps greedily. A line starts with one word and takes the next while the joined width stays
// below maxWidth. A line still too wide, a single long word for example, loses characters from its
// end until it fits or one character is left; the chopped part is dropped. At most three lines are
// made, and the words after them are dropped.
QStringList WrapDescription(const QString& description, double maxWidth,
                            const std::function<double(const QString&)>& width)
{
    const QStringList words = description.trimmed().split(u' ', Qt::SkipEmptyParts);
    QStringList lines;
    qsizetype next = 0;
    while (next < words.size() && lines.size() < 3) {
        QString line = words.at(next++);
        while (next < words.size() && width(line + u' ' + words.at(next)) < maxWidth)
            line += u' ' + words.at(next++);
        while (line.size() > 1 && width(line) > maxWidth)
            line.chop(1);
        lines << line;
    }
    return lines;
}

// Starts from four decimals and strips trailing zeros while more than two remain: 1.5 gives
// "1.5000", then "1.500", then "1.50". 1.2345 stays whole. The separator is swapped last, so the
// '.' search still works.
QString PriceText(double price, QChar decimalSeparator)
{
    // "0.00##": two to four decimals.
    QString text = QString::number(price, 'f', 4);
    while (text.endsWith(u'0') && text.indexOf(u'.') < text.size() - 3)
        text.chop(1);
    text.replace(u'.', decimalSeparator);
    return text;
}

// Pads on the left with spaces. A text at or over the width comes back whole, not cut.
QString RightAligned(const QString& text, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), u' ') + text;
}

} // namespace aabpaper

namespace {
const QString kArial = QStringLiteral("Arial");
const QString kCourier = QStringLiteral("Courier New");
// The wrap width in millimetres used by descriptionLines. The description box in drawBackground
// spans 71 to 102 mm.
constexpr double kDescriptionWidth = 30.0;
} // namespace

// Only references are stored, so the drawing, print set and printer must outlive this object.
AabPaperLayout::AabPaperLayout(NoteDrawing& drawing, kv::toolkit::TPrintSet& printSet,
                               const kv::toolkit::PrinterObject& printer)
    : m_d(drawing)
    , m_printSet(printSet)
    , m_printer(printer)
{
}

void AabPaperLayout::setFont(const QString& family, int points, bool bold)
{
    m_printer.canvas()->setFont(PaperFont(family, points, bold));
}

// Measures the font set last on the canvas, at the print set's vertical resolution.
double AabPaperLayout::textHeightMm() const
{
    return FontHeightMm(*m_printer.canvas(), m_printSet.dpiY());
}

void AabPaperLayout::box(double l, double t, double r, double b, const QString& caption, const QString& caption2)
{
    m_d.PrintLabelBox(false, 1, l, t, r, b, 0, caption, caption2);
}

// left and top are millimetres converted to printer pixels. The module is half a millimetre but at
// least one pixel, and the bars are 0.7 inch high.
void AabPaperLayout::barcode(const QString& digits, double left, double top)
{
    kv::toolkit::TAsBarcode bc;
    bc.setTyp(kv::toolkit::bcCodeEAN13);
    bc.setChecksum(true);
    bc.setShowText(kv::toolkit::bcoCode);
    bc.setShowTextPosition(kv::toolkit::stpBottomCenterEAN13);
    bc.setShowTextFont(PaperFont(kCourier, 12, false));
    bc.setModul(std::max(1, m_printSet.inchToPixelX(0.5 / 25.4)));
    bc.setRatio(2.0);
    bc.setLeft(static_cast<int>(std::lround(m_d.MmToInchX(left) * m_printSet.dpiX())));
    bc.setTop(static_cast<int>(std::lround(m_d.MmToInchY(top) * m_printSet.dpiY())));
    bc.setHeight(m_printSet.inchToPixelY(0.7));
    bc.setText(digits);
    bc.drawOnCanvas(*m_printer.canvas());
}

void AabPaperLayout::drawSheet(const AabPaperSheetView& view)
{
    // Frames and lines: a 0.1 mm line, at least a printer pixel.
    QPainter* c = m_printer.canvas();
    QPen pen(Qt::black);
    // 0.1 mm in pixels, at least 1: 600 dpi gives lround(2.36) = 2, while 96 dpi rounds 0.38 to 0
    // and is raised to 1.
    pen.setWidth(std::max(1, static_cast<int>(std::lround(m_printSet.dpiX() * 0.1 / 25.4))));
    c->setPen(pen);
    c->setBrush(Qt::NoBrush);
    setFont(kArial, 6, true);
    // The data is drawn after the background so it lies on top of the form.
    if (view.a4 && view.background)
        drawBackground();
    drawData(view);
}

QStringList AabPaperLayout::descriptionLines(const QString& description)
{
    // The descriptions are measured in 12 pt bold Arial, and drawData prints them without changing
    // the font again, so the wrap widths match what is drawn.
    setFont(kArial, 12, true);
    return aabpaper::WrapDescription(description, kDescriptionWidth,
                                     [this](const QString& text) { return m_d.TextWidthMm(text); });
}

void AabPaperLayout::drawBackground()
{
    // The helpers take UTF-8 literals. The second caption of b defaults to empty.
    const auto text = [this](double x, double y, const char* t) { m_d.TextOutMm(QString::fromUtf8(t), x, y); };
    const auto b = [this](double l, double t, double r, double bo, const char* c1, const char* c2 = "") {
        box(l, t, r, bo, QString::fromUtf8(c1), QString::fromUtf8(c2));
    };

    setFont(kArial, 6, true);
    text(1, 7.8, "Soort product");
    text(178, 7.8, "Partijsoort / leveringswijze");
    setFont(kArial, 12, true);
    text(87, 7.8, "AANVOERBRIEF");

    setFont(kArial, 6, true);
    b(18, 51.8, 69, 66.8, "Hoort bij aanvoerbrief volgnr.");
    b(110, 51.8, 159, 66.8, "Dag              Maand              Jaar");
    b(161, 51.8, 183, 66.8, "Aflevertijd koper", "(alleen voor FHC)");
    b(185, 51.8, 202.8, 66.8, "Groep");
    b(0, 90.8, 73, 94.8, "Aanvoerdernummer");
    b(80, 90.8, 151, 94.8, "Aanvoerbriefvolgnummer");
    b(85, 105.8, 99, 120.8, "Dag");
    b(99, 105.8, 119, 120.8, "Maand");
    b(119, 105.8, 133, 120.8, "Jaar");

    setFont(kArial, 8, true);
    m_d.RectangleMm(0, 124.8, 158, 151.8);
    text(5, 126.8, "Naam");
    text(21, 126.8, "Adres");
    text(35, 126.8, "Woonplaats");
    text(104, 126.8, "Land van herkomst");
    text(104, 135.8, "Telefoon");
    text(104, 139.8, "Fax");

    setFont(kArial, 6, true);
    b(160, 124.8, 183, 142.8, "Kwal. aanduiding");
    b(185, 124.8, 202.8, 142.8, "Groep");
    m_d.RectangleMm(0, 154.8, 205, 185.8);

    setFont(kArial, 8, true);
    text(35, 156.8, "In te vullen door aanvoerder");
    setFont(kArial, 6, false);
    b(103, 156.8, 162, 160.8, "Sorteer/Produktkenmerk");
    setFont(kArial, 4, false);
    text(108, 158.8, "Lengte");
    text(122, 158.8, "Gewicht");
    text(137, 158.8, "Diversen");

    // Row a.
    setFont(kArial, 14, false);
    text(0, 166.8, "a");
    // Each entry of row a holds the box's left and right edges, its caption size and two caption
    // lines. The font is set before each box, since the caption is drawn in the current font.
    const struct {
        double l, r;
        int size;
        const char *c1, *c2;
    } rowA[] = {{7, 14, 4, "Aantal", "STW klok"},
                {15, 29, 4, "Aantal verkoopeenh.", "per STW./Partij"},
                {30, 44, 4, "Aantal stuks per", "verkoopeenheid"},
                {45, 69, 6, "Artikelcode", ""},
                {71, 102, 6, "Artikelomschrijving", ""},
                {103, 117, 4, "Potmaat", ""},
                {118, 132, 4, "Hoogte/Diameter", ""},
                {133, 147, 4, "Aantal", ""},
                {148, 162, 4, "Overig", ""},
                {163, 172, 4, "Serv. code", ""}};
    for (const auto& c : rowA) {
        setFont(kArial, c.size, false);
        b(c.l, 160.8, c.r, 174.8, c.c1, c.c2);
    }
    setFont(kArial, 6, false);
    b(175, 165.8, 202.8, 174.8, "FHC Orderregelnummer");
    setFont(kArial, 4, false);
    // The lower half of row a: boxes without captions.
    for (const auto& [l, r] : {std::pair{7.0, 14.0}, {15.0, 29.0}, {30.0, 44.0}, {45.0, 69.0}, {71.0, 97.0}})
        m_d.RectangleMm(l, 175.8, r, 184.8);
    text(101, 175.8, "Fustcode");
    b(113, 175.8, 127, 177.8, "Pos. Keurmerk");
    b(113, 177.8, 117, 184.8, "A");
    b(118, 177.8, 122, 184.8, "B");
    b(123, 177.8, 127, 184.8, "C");
    b(128, 175.8, 142, 184.8, "Keurcode 1");
    b(143, 175.8, 157, 184.8, "Keurcode 2");
    b(158, 175.8, 172, 184.8, "Voorbeh. mid.");
    setFont(kArial, 6, false);
    b(175, 175.8, 202.8, 184.8, "Prijs");

    // Rows b, c and d.
    const char* const letters[] = {"b", "c", "d"};
    // Rows b, c and d repeat the lower part of row a, each 21 mm further down, matching RowY1 and
    // RowY2.
    for (int i = 0; i < 3; ++i) {
        const double r = 21.0 * i;
        setFont(kArial, 6, false);
        m_d.RectangleMm(0, r + 185.8, 205, r + 206.8);
        setFont(kArial, 14, true);
        text(11, r + 187.8, letters[i]);
        setFont(kArial, 6, false);
        for (const auto& [l, rr] : {std::pair{15.0, 29.0}, {30.0, 44.0}, {45.0, 69.0}, {71.0, 102.0}, {103.0, 117.0},
                                    {118.0, 132.0}, {133.0, 147.0}, {148.0, 162.0}, {163.0, 172.0}})
            m_d.RectangleMm(l, r + 185.8, rr, r + 195.8);
        b(175, r + 185.8, 202.8, r + 195.8, "FHC Orderregelnummer");
        for (const auto& [l, rr] : {std::pair{15.0, 29.0}, {30.0, 44.0}, {45.0, 69.0}})
            m_d.RectangleMm(l, r + 196.8, rr, r + 205.8);
        // Only row b carries the "monster" caption. It is drawn at 5 pt, and the font goes back to
        // 6 pt for the rest of the row.
        if (i == 0) {
            setFont(kArial, 5, false);
            b(71, r + 196.8, 97, r + 205.8, "Invullen bij veilen op monster");
            setFont(kArial, 6, false);
        } else {
            m_d.RectangleMm(71, r + 196.8, 97, r + 205.8);
        }
        m_d.RectangleMm(113, r + 196.8, 127, r + 198.8);
        for (const auto& [l, rr] : {std::pair{113.0, 117.0}, {118.0, 122.0}, {123.0, 127.0}})
            m_d.RectangleMm(l, r + 198.8, rr, r + 205.8);
        for (const auto& [l, rr] : {std::pair{128.0, 142.0}, {143.0, 157.0}, {158.0, 172.0}})
            m_d.RectangleMm(l, r + 196.8, rr, r + 205.8);
        b(175, r + 196.8, 202.8, r + 205.8, "Prijs");
    }

    // Footer.
    setFont(kArial, 8, true);
    b(0, 251.8, 40, 265.8, "Kwaliteitsopmerkigen");
    b(0, 266.8, 40, 281.8, "Partijsoort/hoort bij brf.nr.");
    b(0, 282.8, 40, 297.8, "Controle (paraaf BVV)");
    b(42, 251.8, 76, 297.8, "Deense wagen");
    setFont(kArial, 6, false);
    b(43, 255.8, 75, 264.8, "Aantal onderstel incl. 4 stijlen");
    b(43, 265.8, 75, 275.8, "Aantal tableaus");
    b(43, 276.8, 75, 286.8, "Afrekening op aanv. nummer");
    b(43, 287.8, 75, 296.8, "Naam");

    setFont(kArial, 8, true);
    text(113, 273.8, "Grote partij samenstelling FHC");
    b(78, 251.8, 108, 273.8, "E.A.B. nr.");
    b(78, 275.8, 110, 297.8, "Plaats aflevering");
    b(110, 251.8, 205, 297.8, "Alleen bij FHC-aanvoer");
    setFont(kArial, 6, false);
    b(80, 279.8, 106, 296.8, "(LOG of BLO)");
    b(112, 254.8, 150, 268.8, "Kopernummer");
    b(152, 254.8, 202.8, 268.8, "Naam koper");
    b(161, 271.8, 202.8, 296.8, "Aflevertijd koper");
    setFont(kArial, 5, false);
    text(117, 279.8, "Gelijk beladen wagens");
    b(112, 283.8, 126, 296.8, "Aantal stw");
    b(129, 283.8, 143, 296.8, "Per stw");
    b(146, 279.8, 159, 296.8, "Rest aantal", "eenheden");
    text(148, 283.8, "van de partij");
}

void AabPaperLayout::drawData(const AabPaperSheetView& v)
{
    using aabpaper::RightAligned;
    const auto spaced = [this](const QString& text, double x0, double y, double step) {
        m_d.PrintSpacedText(text, x0, y, step);
    };

    // Header.
    setFont(kCourier, 60, true);
    m_d.TextOutMm(v.productMark, 10, 15.8);
    // The sale mark ends at 205 mm at 14 mm per character: "MV(GP)" has six characters and starts
    // at 121 mm.
    spaced(v.saleTypeMark, 205 - 14.0 * v.saleTypeMark.size(), 15.8, 14);
    setFont(kCourier, 12, true);
    if (!v.firstNote.isEmpty())
        m_d.TextOutMm(v.firstNote, 25, 59);
    // The weekday code and the sale date are printed twice, in the upper date boxes and in the
    // day/month/year boxes lower down.
    if (!v.weekdayCode.isEmpty()) {
        m_d.TextOutMm(v.weekdayCode, 103, 59);
        m_d.TextOutMm(v.weekdayCode, 78, 114);
    }
    spaced(v.saleDate, 113, 59, 5);
    spaced(v.saleDate, 88, 114, 5);
    if (!v.deliveryTime.isEmpty())
        m_d.TextOutMm(v.deliveryTime, 165, 59);
    setFont(kCourier, 20, true);
    m_d.TextOutMm(v.veilgroep, 189, 57);
    // The supplier number goes in large in the upper box and again in small.
    if (!v.supplierNumber.isEmpty()) {
        setFont(kCourier, 40, true);
        m_d.TextOutMm(v.supplierNumber, 8, 70);
        setFont(kCourier, 20, true);
        m_d.TextOutMm(v.supplierNumber, 8, 108);
    }
    // The sheet number and both barcodes are printed only on A4.
    if (v.a4) {
        setFont(kCourier, 40, true);
        m_d.TextOutMm(v.sheetNumber, 90, 70);
        setFont(kCourier, 20, true);
        m_d.TextOutMm(v.sheetNumber, 40, 108);
        barcode(v.barcodeDigits, 155, 70);
        barcode(v.barcodeDigits, 155, 101);
    }
    setFont(kCourier, 12, true);
    if (v.company) {
        m_d.TextOutMm(v.bedrNaam, 4, 131);
        m_d.TextOutMm(v.bedrAdres, 4, 136);
        m_d.TextOutMm(v.bedrPCPlaats, 4, 141);
        m_d.TextOutMm(v.bedrTel, 118, 135);
        m_d.TextOutMm(v.bedrFax, 118, 139);
        m_d.TextOutMm(QStringLiteral("E-mail: ") + v.bedrEmail, 4, 146);
        if (!v.bedrGGN.trimmed().isEmpty())
            m_d.TextOutMm(QStringLiteral("GGN: ") + v.bedrGGN, 104, 144);
    }
    setFont(kCourier, 20, true);
    m_d.TextOutMm(v.veilgroep, 189, 132);
    if (!v.qcode.isEmpty())
        m_d.TextOutMm(v.qcode, 166, 132);

    // Partij rows.
    for (int n = 0; n < v.partijen.size() && n < aabpaper::kPartijenPerPage; ++n) {
        const auto& p = v.partijen.at(n);
        const double y1 = aabpaper::RowY1(n);
        const double y2 = aabpaper::RowY2(n);
        setFont(kCourier, 12, true);
        if (!p.carts.isEmpty())
            m_d.TextOutMm(RightAligned(p.carts, 3), 6, y1);
        spaced(RightAligned(p.containers, 4), 17, y1, 3);
        spaced(RightAligned(p.perContainer, 4), 32, y1, 3);
        spaced(RightAligned(p.productCode, 7), 48, y1, 3);
        // The remark goes only on the first row, at the height of RowY2(0).
        if (n == 0 && !v.remark.isEmpty())
            m_d.TextOutMm(v.remark, 6, 179.5);
        // No more than four sort values are drawn, 15 mm apart from 104 mm.
        for (int k = 0; k < 4 && k < p.sortValues.size(); ++k)
            spaced(RightAligned(p.sortValues.at(k), 3), 104 + 15.0 * k, y1, 5);
        spaced(RightAligned(p.serviceCode, 3), 163.5, y1, 3);
        if (!p.fhcOrder.isEmpty())
            m_d.TextOutMm(p.fhcOrder, 176, y1);
        spaced(RightAligned(p.containerCode, 3), 99, y2, 5);
        m_d.TextOutMm(p.pka, 114, y2);
        m_d.TextOutMm(p.pkb, 119, y2);
        m_d.TextOutMm(p.pkc, 124, y2);
        spaced(RightAligned(p.keur1, 3), 129, y2, 5);
        spaced(RightAligned(p.keur2, 3), 144, y2, 5);
        spaced(RightAligned(p.voorbehMiddel, 3), 159, y2, 5);
        if (!p.price.isEmpty())
            spaced(RightAligned(p.price, 8), 178, y2, 3);
        // descriptionLines switches the font to Arial, so textHeightMm must come after it to
        // measure that font. One line sits at y1. With more lines, line k sits at y1 + (k-1)*h, so
        // the first starts one line height above y1.
        const QStringList lines = descriptionLines(p.description);
        const double h = textHeightMm();
        for (int k = 0; k < lines.size(); ++k)
            m_d.TextOutMm(lines.at(k), 71, lines.size() == 1 ? y1 : y1 + (k - 1) * h);
    }

    // Footer.
    if (v.isCopy) {
        setFont(kCourier, 55, false);
        m_d.TextOutMm(QStringLiteral("KOPIE voor KOPER"), 4, 225);
    }
    setFont(kCourier, 55, true);
    spaced(v.kindMark, 74, 201, 14);
    // The size comes from KindLine, 12 or 16 pt.
    setFont(kCourier, v.kindLine.second, true);
    m_d.TextOutMm(v.kindLine.first, 5, 273);
    setFont(kCourier, 12, true);
    if (!v.danishCarts.isEmpty()) {
        m_d.TextOutMm(RightAligned(v.danishCarts, 4), 56, 259);
        m_d.TextOutMm(RightAligned(v.danishShelves, 4), 56, 269);
        m_d.TextOutMm(v.danishAfrekNr, 50, 280);
        m_d.TextOutMm(v.danishName, 50, 288);
    }
    if (!v.looseShelves.isEmpty())
        m_d.TextOutMm(RightAligned(v.looseShelves, 4), 56, 269);
    setFont(kCourier, 14, true);
    m_d.TextOutMm(v.cartNoteNumber, 86, 260);
    setFont(kCourier, 12, true);
    // No more than three FHC counts are drawn, one under each of the "Aantal stw", "Per stw" and
    // "Rest aantal" boxes.
    for (int i = 0; i < v.fhcCounts.size() && i < 3; ++i) {
        const double xs[] = {115, 132, 148};
        m_d.TextOutMm(RightAligned(v.fhcCounts.at(i), 4), xs[i], 287);
    }
    if (v.fhcNote) {
        spaced(RightAligned(v.buyerNumber, 6), 119, 264, 5);
        // The buyer name is cut to 18 characters to fit beside the buyer number.
        m_d.TextOutMm(v.buyerName.left(18), 156, 264);
        // A location name or description pieces replace deliveryPlace. The pieces are printed at
        // 10 pt, 3 mm apart, from 286 mm down.
        if (!v.locName.isEmpty() || !v.locDescrPieces.isEmpty()) {
            setFont(kCourier, 10, true);
            m_d.TextOutMm(v.locName, 80, 283);
            for (int i = 0; i < v.locDescrPieces.size(); ++i)
                m_d.TextOutMm(v.locDescrPieces.at(i), 80, 286 + 3.0 * i);
        } else {
            m_d.TextOutMm(v.deliveryPlace, 88, 285);
        }
        setFont(kCourier, 35, true);
        m_d.TextOutMm(v.deliveryTimeLarge, 166, 278);
    }
}

} // namespace kv::supplynotes
