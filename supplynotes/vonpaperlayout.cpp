/*
 * Lays out one Plantion paper note on a printer canvas in millimetres. drawSheet picks one of two
 * paths. On continuous paper only the data is drawn, into the fields of a pre-printed form. On
 * blank A4, drawForm draws the boxes and captions, drawBarcode draws the supplier-and-sheet
 * barcode, and drawA4Data writes the values into those boxes. Text goes through NoteDrawing's
 * mm-based calls, while the logo and barcode are placed in device pixels derived from the print
 * set's dpi. Font state lives on the shared canvas, so each step sets the font or size it needs
 * before drawing.
 */
#include "supplynotes/vonpaperlayout.h"

#include "core/util/jqutil.h"
#include "supplynotes/notedrawing.h"
#include "toolkit/barcode/barcode.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printset.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace kv::supplynotes {

namespace {
const QString kArial = QStringLiteral("Arial");
// Vertical step in mm between partij rows and blocks: row i sits 26.5 * i below the first, so the
// third row (i = 2) is 53 mm lower.
constexpr double kRowPitch = 26.5;
constexpr double kMmPerInch = 25.4;

// Right-aligns an integer to the given width: 7 with width 3 gives "  7".
QString num(int value, int width)
{
    return vonpaper::RightAligned(QString::number(value), width);
}
} // namespace

namespace vonpaper {

QPointF PrintOrigin(bool blankA4, double printerOffsetX, double printerOffsetY, double xoff, double yoff)
{
    // Example: margins (4, 3) and offsets (1, 2) give (15, 23.8) on A4. Continuous paper gives (9,
    // 8) and ignores the margins.
    if (blankA4)
        return {printerOffsetX - xoff + 12, printerOffsetY + 22.8 - yoff};
    return {10 - xoff, 10 - yoff};
}

QList<int> BlockPartijen(int noteIndex, int partijCount)
{
    QList<int> numbers;
    // Six partijen per note. noteIndex 2 with 8 partijen gives [7, 8]. noteIndex 1 with 0 partijen
    // gives an empty list, so no blocks are drawn.
    for (int p = (noteIndex - 1) * 6 + 1; p <= std::min(partijCount, noteIndex * 6); ++p)
        numbers << p;
    return numbers;
}

QString SaleTypeText(int abtype, int aanvoertype, bool gp)
{
    QString text;
    switch (abtype) {
    case 0: text = QStringLiteral("KLOK"); break;
    // abtype 1 gives BDO only for aanvoertype 1; any other aanvoertype gives BBDIS.
    case 1: text = aanvoertype == 1 ? QStringLiteral("BDO") : QStringLiteral("BBDIS"); break;
    case 2: text = QStringLiteral("IB"); break;
    // An unknown abtype leaves the text empty, but the GP suffix is still appended.
    default: break;
    }
    if (gp)
        text += QStringLiteral("   GP");
    return text;
}

QString LocationSuffix(int vestnr)
{
    switch (vestnr) {
    case 1: return QStringLiteral(" VBA");
    case 2: return QStringLiteral(" FHN");
    case 3: return QStringLiteral(" FHR");
    case 4: return QStringLiteral(" FHB");
    case 5: return QStringLiteral(" FHV");
    case 6: return QStringLiteral(" Ede");
    case 7: return QStringLiteral(" ELD");
    case 8: return QStringLiteral(" Ede");
    default: return {};
    }
}

QString CarrierCount(int nwagensCount, int aanvoertype, int abtype, bool singleAvb)
{
    // Only this combination prints the cart count, e.g. 3 carts as " 3". Every other note shows a
    // single carrier.
    if (aanvoertype == 1 && abtype > 0 && singleAvb)
        return num(nwagensCount, 2);
    return QStringLiteral("1");
}

QString RightAligned(const QString& text, int width)
{
    // Passing false keeps longer text whole instead of cutting it, so a value can run past its
    // width.
    return text.rightJustified(width, u' ', false);
}

QString FixedNumber(double value, int width, int decimals)
{
    // A default-constructed locale, so the decimal separator follows the application's default
    // locale. With group separators omitted, 1234.5 with 2 decimals becomes "1234,50" under a
    // comma locale, and it is not cut to width 6.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return RightAligned(locale.toString(value, 'f', decimals), width);
}

} // namespace vonpaper

VONPaperLayout::VONPaperLayout(NoteDrawing& drawing, kv::toolkit::TPrintSet& printSet,
                               const kv::toolkit::PrinterObject& printer)
    : m_d(drawing)
    , m_printSet(printSet)
    , m_printer(printer)
{
}

void VONPaperLayout::setFont(const QString& family, double points, bool bold)
{
    m_printer.canvas()->setFont(PaperFont(family, points, bold));
}

void VONPaperLayout::setSize(double points)
{
    QPainter* c = m_printer.canvas();
    // Keeps the current family and weight and changes only the size. drawContinuous relies on
    // this, since it never sets a family.
    QFont font = c->font();
    font.setPointSizeF(points);
    c->setFont(font);
}

double VONPaperLayout::lineHeightMm() const
{
    // Height of the canvas's current font in mm at the print set's vertical dpi, so the result
    // depends on the font that was set last.
    return FontHeightMm(*m_printer.canvas(), m_printSet.dpiY());
}

void VONPaperLayout::drawSheet(const VONPaperSheetView& view)
{
    QPainter* c = m_printer.canvas();
    // A 2-pixel black pen and no brush are set before either path, so boxes and rectangles come
    // out as unfilled outlines.
    QPen pen(Qt::black);
    pen.setWidth(2);
    c->setPen(pen);
    c->setBrush(Qt::NoBrush);
    if (!view.blankA4) {
        drawContinuous(view);
        return;
    }
    // Order matters: form, then barcode, then data. The barcode copies the canvas font that
    // drawForm leaves behind, and the data is written over the boxes.
    drawForm(view);
    drawBarcode(view);
    drawA4Data(view);
}

void VONPaperLayout::drawContinuous(const VONPaperSheetView& v)
{
    using vonpaper::RightAligned;
    // 25 points for the auction group number, spread over its five cells; the rest of the header
    // uses 12 points.
    setSize(25);
    m_d.PrintSpacedText(RightAligned(v.veilgroepnr, 5), 53, 7, 5);
    setSize(12);
    // Empty strings are skipped, so fields without data cause no drawing call.
    const auto text = [this](const QString& s, double x, double y) {
        if (!s.isEmpty())
            m_d.TextOutMm(s, x, y);
    };
    text(v.bedrNaam, 10, 118);
    text(v.bedrAdres, 10, 125);
    text(v.bedrPCPlaats, 16, 134);
    text(v.bedrTel, 77, 125);
    text(v.bedrFax, 77, 134);
    if (!v.bedrGGN.trimmed().isEmpty())
        m_d.TextOutMm(QStringLiteral("GGN: ") + v.bedrGGN.trimmed(), 77, 142);
    m_d.PrintSpacedText(RightAligned(v.qcode, 3), 140, 133, 5);
    // Self inspection adds 80 beside the quality group and marks its box with a 25-point X.
    if (v.selfInspection) {
        m_d.PrintSpacedText(RightAligned(QStringLiteral("80"), 3), 161, 133, 5);
        setSize(25);
        m_d.TextOutMm(QStringLiteral("X"), 71, 139);
    }
    if (v.eenkoop) {
        setSize(25);
        m_d.TextOutMm(QStringLiteral("X"), 86, 139);
    }
    // Back to 12 points after either X, so the date and later fields are not drawn large.
    setSize(12);
    if (v.sellDate.isValid()) {
        // Two-digit zero-padded fields: 7 March 2024 prints 07, 03 and 24 (the year minus 2000).
        m_d.PrintSpacedText(QStringLiteral("%1").arg(v.sellDate.day(), 2, 10, QLatin1Char('0')), 179, 133, 5);
        m_d.PrintSpacedText(QStringLiteral("%1").arg(v.sellDate.month(), 2, 10, QLatin1Char('0')), 191, 133, 5);
        m_d.PrintSpacedText(QStringLiteral("%1").arg(v.sellDate.year() - 2000, 2, 10, QLatin1Char('0')), 202, 133, 5);
    }
    if (v.hasCartNumber)
        m_d.PrintSpacedText(RightAligned(v.cartNumber, 5), 3, 144, 5);
    if (v.gp) {
        m_d.PrintSpacedText(num(v.nwagensCount, 2), 33, 144, 5);
        setSize(25);
        m_d.TextOutMm(QStringLiteral("X"), 56, 139);
        setSize(12);
    }
    // Only for ladingdrager 1 are the cart count and the shelf total printed, each right-aligned
    // in three cells.
    if (v.ladingdrager == 1) {
        m_d.PrintSpacedText(num(v.nwagensCount, 3), 179, 144, 5);
        m_d.PrintSpacedText(num(v.totaalLegborden, 3), 197, 144, 5);
    }

    // productType 3 switches the characteristic fields to the four-field layout, drawn 5 mm higher
    // than the three-field one.
    const bool plants = v.productType == 3;
    for (int i = 0; i < v.partijen.size(); ++i) {
        const auto& p = v.partijen.at(i);
        // Each partij row is one pitch lower; this path draws every row that the view holds.
        const double d = kRowPitch * i;
        if (v.bbNote)
            m_d.PrintSpacedText(RightAligned(p.bbOrdernr, 4), 21, 161 + d, 5);
        m_d.PrintSpacedText(num(p.fustenRegel, 3), 41.5, 161 + d, 5);
        m_d.PrintSpacedText(RightAligned(p.aantalPerFust, 3), 56, 161 + d, 5);
        m_d.PrintSpacedText(RightAligned(p.fustCode, 3), 71, 161 + d, 5);
        m_d.PrintSpacedText(RightAligned(p.productCode, 7), 90, 161 + d, 3);
        if (plants) {
            const int widths[] = {2, 3, 2, 1};
            const double xs[] = {113, 126, 144, 157};
            for (int k = 0; k < 4; ++k)
                m_d.PrintSpacedText(RightAligned(p.sk[k], widths[k]), xs[k], 157 + d, 5);
        } else {
            const int widths[] = {3, 3, 2};
            const double xs[] = {113, 131, 150};
            for (int k = 0; k < 3; ++k)
                m_d.PrintSpacedText(RightAligned(p.sk[k], widths[k]), xs[k], 162 + d, 5);
        }
        m_d.PrintSpacedText(RightAligned(p.infoCode, 3), 163, 161 + d, 5);
        // The price appears only on a BB note with price printing on, with two decimals here.
        if (v.bbNote && v.printPrice)
            m_d.PrintSpacedText(vonpaper::FixedNumber(p.bbPrijs, 6, 2), 181, 161 + d, 5);
        text(p.description, 22, 171.5 + d);
        m_d.PrintSpacedText(RightAligned(p.keur1, 3), 147, 171.5 + d, 5);
        m_d.PrintSpacedText(RightAligned(p.keur2, 3), 165, 171.5 + d, 5);
        text(p.pka, 185, 171.5 + d);
        text(p.pkb, 195, 171.5 + d);
        text(p.pkc, 205, 171.5 + d);
    }
    // The BB mark's height depends on the layout: 291.5 mm for productType 3, 296 mm otherwise.
    if (v.bbNote)
        m_d.TextOutMm(QStringLiteral("X"), 23, plants ? 291.5 : 296);
}

void VONPaperLayout::drawForm(const VONPaperSheetView& v)
{
    QPainter* c = m_printer.canvas();
    setFont(QStringLiteral("DejaVu Sans"), 18, true);
    m_d.TextOutMm(QStringLiteral("Plantion"), 152, 30.8);
    if (!v.logo.isNull()) {
        // drawImage works in device pixels, so the mm positions go through MmToInchX/Y and are
        // multiplied by the dpi.
        const auto px = [&](double x) { return m_d.MmToInchX(x) * m_printSet.dpiX(); };
        const auto py = [&](double y) { return m_d.MmToInchY(y) * m_printSet.dpiY(); };
        c->drawImage(QRectF(QPointF(px(188), py(28.8)), QPointF(px(210), py(46.8))), v.logo);
    }
    setFont(kArial, 12, true);
    m_d.TextOutMm(QStringLiteral("AANVOERDOCUMENT"), 90, 27.8);

    // Caption placement: the Centre places set horizontal alignment 1, the Middle places set
    // vertical alignment 1, and NoCaption draws a bare rectangle.
    enum Place { LeftTop, CentreTop, CentreMiddle, LeftMiddle, NoCaption };
    // Each box holds its caption, its left, top, right and bottom in mm, its caption place, and
    // its font size and weight; the font is set per box before it is drawn.
    const struct {
        const char* caption;
        double l, t, r, b;
        Place place;
        double size;
        bool bold;
    } boxes[] = {
        {"Briefnummer", 29, 51.8, 86, 60.8, LeftTop, 5, true},
        {"Veildatum/afleverdatum (BB)", 29, 63.8, 57, 72.8, LeftTop, 5, true},
        {"Kwaliteitsgroep", 59, 63.8, 86, 72.8, LeftTop, 5, true},
        {"", 88, 32.8, 150, 72.8, NoCaption, 5, true},
        {"", 113, 34.8, 148, 44.8, NoCaption, 5, true},
        {"GP info", 152, 49.8, 210, 73.3, CentreTop, 8, true},
        {"Nummmer eerste brief", 153, 53.8, 208.5, 58.8, LeftTop, 5, false},
        {"Karren", 153, 59.8, 169.5, 70.3, LeftTop, 5, false},
        {"Fusten", 170, 59.8, 185.5, 70.3, LeftTop, 5, false},
        {"Losse legborden/ platen", 186, 59.8, 208.5, 70.3, LeftTop, 5, false},
        {"Logistieke drager", 29, 73.8, 124.5, 77.8, CentreMiddle, 5, true},
        {"Code", 29, 77.8, 48, 86.8, LeftTop, 5, false},
        {"Soort", 48, 77.8, 88.5, 86.8, LeftTop, 5, false},
        {"STW nr", 88.5, 77.8, 110.5, 86.8, LeftTop, 5, false},
        {"Aantal", 110.5, 77.8, 124.5, 86.8, LeftTop, 5, false},
        {"Losse legborden/ platen", 127, 73.8, 210, 77.8, CentreMiddle, 5, true},
        {"Code", 127, 77.8, 144.5, 86.8, LeftTop, 5, false},
        {"Soort", 144.5, 77.8, 194.5, 86.8, LeftTop, 5, false},
        {"Aantal", 194.5, 77.8, 210, 86.8, LeftTop, 5, false},
        {"Naam Koper", 29, 87.8, 83, 95.8, LeftTop, 5, false},
        {"Plantion Kopernummer", 29, 95.8, 83, 102.8, LeftTop, 5, false},
        {"Afleverlocatie koper", 29, 102.8, 83, 118.8, LeftTop, 5, false},
        {"Specifieke aanvoerwijze", 83, 87.8, 141, 108.8, LeftTop, 5, false},
        {"Eindvestiging", 83, 108.8, 141, 118.8, LeftTop, 5, false},
        {"Transport (af bedrijf)", 141, 87.8, 210, 97.8, LeftTop, 5, false},
        {"vervolgtransport", 141, 97.8, 210, 107.8, LeftTop, 5, false},
        {"Eenkoopskar (vakje aankruisen indien van toepassing):", 141, 107.8, 210, 118.8, LeftMiddle, 5, false},
        {"", 198, 109.8, 204, 116.8, NoCaption, 5, false},
    };
    for (const auto& b : boxes) {
        setFont(kArial, b.size, b.bold);
        if (b.place == NoCaption) {
            m_d.RectangleMm(b.l, b.t, b.r, b.b);
            continue;
        }
        const quint8 h = (b.place == CentreTop || b.place == CentreMiddle) ? 1 : 0;
        const quint8 va = (b.place == CentreMiddle || b.place == LeftMiddle) ? 1 : 0;
        m_d.PrintLabelBox(false, h, b.l, b.t, b.r, b.b, va, QString::fromUtf8(b.caption), QString());
    }

    // Supplier labels form a column at x = 90 in 5-point bold; the company values go at x = 110
    // beside them.
    setFont(kArial, 5, true);
    const struct {
        const char* text;
        double y;
    } labels[] = {{"Aangevoerd door:", 32.8}, {"Aanvoernummer:", 38.8}, {"Naam:", 46.8}, {"Adres:", 50.3},
                  {"Woonplaats", 53.8},       {"Tel:", 57.3},           {"Fax:", 60.8},  {"e-mailadres:", 64.3}};
    for (const auto& l : labels)
        m_d.TextOutMm(QString::fromUtf8(l.text), 90, l.y);
    setFont(kArial, 25, true);
    // Sheet number through ZeroPad with 6 and supplier number through ZeroPad with 5: the same two
    // parts the barcode encodes.
    m_d.TextOutMm(kv::util::ZeroPad(v.sheetNumber, 6), 40, 51.8);
    setFont(kArial, 30, true);
    m_d.TextOutMm(kv::util::ZeroPad(v.supplierNumber, 5), 116, 33.8);
    setFont(kArial, 6, true);
    const QString company[] = {v.bedrNaam, v.bedrAdres, v.bedrPCPlaats, v.bedrTel, v.bedrFax, v.bedrEmail};
    // Company lines step 3.5 mm down from 46.8, so the sixth (the e-mail address) lands at 64.3,
    // level with its label. An empty value leaves its row blank.
    for (int i = 0; i < 6; ++i) {
        if (!company[i].isEmpty())
            m_d.TextOutMm(company[i], 110, 46.8 + 3.5 * i);
    }
    if (!v.bedrGGN.trimmed().isEmpty())
        m_d.TextOutMm(QStringLiteral("GGN: ") + v.bedrGGN.trimmed(), 110, 67.8);

    // The partij blocks.
    const QList<int> blocks = vonpaper::BlockPartijen(v.noteIndex, v.partijCount);
    // One block per partij number of this note, each 26.5 mm lower than the last. A block has a
    // header row from 121.8 to 127.3, a value row to 136.8 and a lower row to 145.8, all shifted
    // by d.
    for (int k = 0; k < blocks.size(); ++k) {
        const double d = kRowPitch * k;
        setFont(kArial, 5, false);
        const struct {
            double l, r;
            const char *c1, *c2;
        } heads[] = {{29, 36.5, "Partij-", "letter"}, {36.5, 50, "Aantal", "fusten"}, {50, 61, "Inhoud", "per fust"}};
        for (const auto& h : heads)
            m_d.PrintLabelBox(false, 1, h.l, 121.8 + d, h.r, 127.3 + d, 0, QString::fromUtf8(h.c1), QString::fromUtf8(h.c2));
        const struct {
            double l, r;
            const char* caption;
        } middle[] = {{61, 73, "Fustcode"}, {73, 102, "productcode"}, {102, 152, "Productomschrijving"},
                      {152, 208, "verplichtekenmerken"}};
        for (const auto& m : middle)
            m_d.PrintLabelBox(false, 1, m.l, 121.8 + d, m.r, 127.3 + d, 1, QString::fromUtf8(m.caption), QString());
        setFont(kArial, 12, true);
        // The partij letter comes from the partij number and sits in its own 12-point box at the
        // left of the value row.
        m_d.PrintLabelBox(false, 1, 29, 127.3 + d, 36.5, 136.8 + d, 1, QString(kv::util::SeqLetter(blocks.at(k), 24)),
                          QString());
        setFont(kArial, 5, false);
        for (const auto& [l, r] : {std::pair{36.5, 50.0}, std::pair{50.0, 61.0}, std::pair{61.0, 73.0},
                                   std::pair{73.0, 102.0}, std::pair{102.0, 152.0}})
            m_d.RectangleMm(l, 127.3 + d, r, 136.8 + d);
        // Four numbered characteristic boxes, each 14 mm wide from 152: 152–166, 166–180, 180–194
        // and 194–208. drawA4Data writes the values into them.
        for (int i = 0; i < 4; ++i)
            m_d.PrintLabelBox(false, 0, 152 + 14 * i, 127.3 + d, 166 + 14 * i, 136.8 + d, 0,
                              QStringLiteral("(%1)").arg(i + 1), QString());
        const struct {
            double l, r;
            const char* caption;
            bool centred;
        } lower[] = {{62, 90, "ordernummer", true},   {90, 107, "Prijs", true},     {107, 134, "Registratiecode", true},
                     {134, 150, "Keurcode 1", false}, {150, 166, "Keurcode 2", false}, {166, 180, "Pos 1", false},
                     {180, 194, "Pos 2", false},      {194, 208, "Pos 3", false}};
        for (const auto& b : lower)
            m_d.PrintLabelBox(false, b.centred ? 1 : 0, b.l, 136.8 + d, b.r, 145.8 + d, 0, QString::fromUtf8(b.caption),
                              QString());
    }
}

void VONPaperLayout::drawBarcode(const VONPaperSheetView& v)
{
    QPainter* c = m_printer.canvas();
    kv::toolkit::TAsBarcode bc;
    bc.setTyp(kv::toolkit::bcCode39);
    // Supplier number through ZeroPad with 5, followed by the sheet number through ZeroPad with 6.
    bc.setText(kv::util::ZeroPad(v.supplierNumber, 5) + kv::util::ZeroPad(v.sheetNumber, 6));
    // 0.3597 mm is about 0.01416 inch, or about 8.5 device pixels at 600 dpi; the module is never
    // below 1 pixel.
    bc.setModul(std::max(1, m_printSet.inchToPixelX(0.3597 / kMmPerInch)));
    bc.setRatio(2);
    bc.setShowText(kv::toolkit::bcoCode);
    bc.setShowTextPosition(kv::toolkit::stpBottomCenter);
    // The caption font copies the canvas font, so its family is whatever drawForm set last; it is
    // then made 12-point regular.
    QFont font = c->font();
    font.setBold(false);
    font.setPointSize(12);
    bc.setShowTextFont(font);
    // Height, left and top are in device pixels; left and top are the mm positions 29 and 32.8
    // converted through inches.
    bc.setHeight(m_printSet.inchToPixelY(0.7));
    bc.setLeft(m_printSet.inchToPixelX(m_d.MmToInchX(29)));
    bc.setTop(m_printSet.inchToPixelY(m_d.MmToInchY(32.8)));
    bc.drawOnCanvas(*c);
}

void VONPaperLayout::drawA4Data(const VONPaperSheetView& v)
{
    using vonpaper::RightAligned;
    const auto text = [this](const QString& s, double x, double y) {
        if (!s.isEmpty())
            m_d.TextOutMm(s, x, y);
    };
    // Formatted as dd-MM-yy, so 7 March 2024 reads 07-03-24; an invalid date leaves the field
    // empty.
    const QString date = v.sellDate.isValid() ? v.sellDate.toString(QStringLiteral("dd-MM-yy")) : QString();
    // With weekday letters, the date moves right to 39 mm at 12 points; without them, it fills the
    // box at 16 points.
    if (!v.weekdayCode.isEmpty()) {
        setFont(kArial, 9, false);
        m_d.TextOutMm(v.weekdayCode, 29.5, 68.8);
        setFont(kArial, 12, false);
        text(date, 39, 67.8);
    } else {
        setFont(kArial, 16, false);
        text(date, 31, 66.8);
    }
    setFont(kArial, 16, false);
    m_d.TextOutMm(RightAligned(v.qcode, 3), 61, 66.8);
    setFont(kArial, 12, false);
    // On a multi-cart note, the first cart prints the cart, fust and shelf counts in the GP info
    // boxes, and a follow cart prints the first note's number. A single-cart note prints neither.
    if (v.nwagensCount > 1 && v.cartIndex == 1) {
        m_d.TextOutMm(num(v.nwagensCount, 2), 155, 63.8);
        m_d.TextOutMm(num(v.firstPartijFustCount, 2), 172, 63.8);
        m_d.TextOutMm(num(v.totaalLegborden, 2), 192, 63.8);
    } else if (v.nwagensCount > 1) {
        m_d.TextOutMm(kv::util::ZeroPad(v.firstNoteNumber, 6), 173, 53.8);
    }
    // ladingdrager 1 switches the carrier fields to codes 2 and 11 with the Danish-container
    // texts; any other value gives 1 and 19.
    const bool danish = v.ladingdrager == 1;
    m_d.TextOutMm(danish ? QStringLiteral("2") : QStringLiteral("1"), 33, 80.8);
    m_d.TextOutMm(danish ? QStringLiteral("Deense containers") : QStringLiteral("Stapelwagens"), 52, 80.8);
    if (v.hasCartNumber)
        m_d.TextOutMm(RightAligned(v.cartNumber, 5), 92, 80.8);
    m_d.TextOutMm(vonpaper::CarrierCount(v.nwagensCount, v.aanvoertype, v.abtype, v.singleAvb), 114, 80.8);
    m_d.TextOutMm(danish ? QStringLiteral("11") : QStringLiteral("19"), 130, 80.8);
    m_d.TextOutMm(danish ? QStringLiteral("Platen Deense container") : QStringLiteral("Losse legborden"), 148, 80.8);
    m_d.TextOutMm(num(v.looseShelvesOnCart, 4), 194.5, 80.8);
    if (v.bbNote) {
        text(v.buyerName, 32, 90.8);
        text(v.buyerNumber, 32, 97.8);
        // The buyer location wraps in 24-character slices, stepping by the current 12-point line
        // height rounded to whole mm. A 50-character location takes three lines starting at y =
        // 105. The loop stops at the first blank remainder, so trailing spaces add no lines.
        const double step = std::round(lineHeightMm());
        QString rest = v.buyerLocation;
        double y = 105;
        while (!rest.trimmed().isEmpty()) {
            m_d.TextOutMm(rest.left(24), 32, y);
            rest = rest.mid(24);
            y += step;
        }
    }
    setFont(kArial, 25, true);
    // Sale type in 25-point bold: abtype 1 with aanvoertype 1 on a GP note gives "BDO   GP".
    m_d.TextOutMm(vonpaper::SaleTypeText(v.abtype, v.aanvoertype, v.gp), 90, 93.8);
    setFont(kArial, 18, false);
    text(vonpaper::LocationSuffix(v.vestnr), 100, 110.8);
    if (v.eenkoop) {
        setFont(kArial, 26, false);
        m_d.TextOutMm(QStringLiteral("X"), 198, 108.3);
    }

    setFont(kArial, 12, false);
    for (int i = 0; i < v.partijen.size(); ++i) {
        const auto& p = v.partijen.at(i);
        // Same 26.5 mm pitch as the blocks drawn by drawForm, so row i falls in block i.
        const double d = kRowPitch * i;
        m_d.TextOutMm(num(p.fustenRegel, 3), 41, 129.8 + d);
        m_d.TextOutMm(RightAligned(p.aantalPerFust, 3), 53, 129.8 + d);
        m_d.TextOutMm(RightAligned(p.fustCode, 3), 63, 129.8 + d);
        m_d.TextOutMm(RightAligned(p.productCode, 7), 73, 129.8 + d);
        text(p.description, 105, 129.8 + d);
        // Each value sits 3 mm inside its numbered box (155 + 14k). Its code is drawn in 4 points,
        // 2 mm further right and 5 mm lower.
        const int widths[] = {2, 3, 2, 1};
        for (int k = 0; k < 4; ++k)
            m_d.TextOutMm(RightAligned(p.sk[k], widths[k]), 155 + 14 * k, 129.8 + d);
        setFont(kArial, 4, false);
        for (int k = 0; k < 4; ++k)
            m_d.TextOutMm(RightAligned(p.skCode[k], widths[k]), 157 + 14 * k, 134.8 + d);
        setFont(kArial, 12, false);
        m_d.TextOutMm(RightAligned(p.bbOrdernr, 4), 64, 139.8 + d);
        if (v.bbNote && v.printPrice)
            m_d.TextOutMm(vonpaper::FixedNumber(p.bbPrijs, 6, 3), 93, 139.8 + d);
        m_d.TextOutMm(RightAligned(p.infoCode, 3), 112, 139.8 + d);
        m_d.TextOutMm(RightAligned(p.keur1, 3), 137, 139.8 + d);
        m_d.TextOutMm(RightAligned(p.keur2, 3), 151, 139.8 + d);
        text(p.pka, 169, 139.8 + d);
        text(p.pkb, 183, 139.8 + d);
        text(p.pkc, 197, 139.8 + d);
    }
}

} // namespace kv::supplynotes
