/*
 * Draws one sheet of the FloraHolland paper supply note onto the printer's canvas, in millimetres,
 * through NoteDrawing. drawSheet draws the printed form (frames, captions, barcodes, logo and copy
 * mark) only on blank A4, then always the data. On a pre-printed form only drawData runs, with its
 * row pitch widened from 11 to 12.7 mm to match the form's rows. Font and pen are canvas state set
 * by setFont and setPen, so each text or line uses whatever the last such call chose. The layout
 * holds only references, so the drawing, print set and printer must outlive it.
 */
#include "supplynotes/fhpaperlayout.h"

#include "supplynotes/notedrawing.h"
#include "toolkit/barcode/barcode.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printset.h"

#include <QPainter>

#include <cmath>

namespace kv::supplynotes {

namespace {
const QString kArial = QStringLiteral("Arial");
const QString kCourier = QStringLiteral("Courier New");
// Row pitch on blank A4; drawData uses 12.7 mm for a pre-printed form instead.
constexpr double kPitch = 11.0; // blank A4 row pitch of the data
} // namespace

FHPaperLayout::FHPaperLayout(NoteDrawing& drawing, kv::toolkit::TPrintSet& printSet,
                             const kv::toolkit::PrinterObject& printer)
    : m_d(drawing)
    , m_printSet(printSet)
    , m_printer(printer)
{
}

void FHPaperLayout::setFont(const QString& family, int points, bool bold)
{
    m_printer.canvas()->setFont(PaperFont(family, points, bold));
}

void FHPaperLayout::setPen(bool thick)
{
    QPainter* c = m_printer.canvas();
    QPen pen(Qt::black);
    // A thick pen is 0.5 mm converted through the horizontal resolution; at 600 dpi, 600*0.5/25.4
    // = 11.8 rounds to 12 pixels. A thin pen stays 2 pixels whatever the resolution.
    pen.setWidth(thick ? static_cast<int>(std::lround(m_printSet.dpiX() * 0.5 / 25.4)) : 2);
    c->setPen(pen);
    c->setBrush(Qt::NoBrush);
}

void FHPaperLayout::line(double x0, double y0, double x1, double y1)
{
    m_d.MoveToMm(x0, y0);
    m_d.LineToMm(x1, y1);
}

// Code 39 without human-readable text, with a narrow bar of 0.45 mm in pixels (at least 1) and
// wide bars twice that. The position goes through the drawing's millimetre-to-inch conversion,
// while the height is converted directly; for example, 15 mm at 300 dpi is 15/25.4*300 = 177.2, so
// 177 pixels.
void FHPaperLayout::barcode(const QString& number, double left, double top, double heightMm)
{
    kv::toolkit::TAsBarcode bc;
    bc.setTyp(kv::toolkit::bcCode39);
    bc.setShowText(kv::toolkit::bcoNone);
    bc.setShowTextPosition(kv::toolkit::stpBottomCenter);
    bc.setModul(std::max(1, m_printSet.inchToPixelX(0.45 / 25.4)));
    bc.setRatio(2.0);
    bc.setLeft(static_cast<int>(std::lround(m_d.MmToInchX(left) * m_printSet.dpiX())));
    bc.setTop(static_cast<int>(std::lround(m_d.MmToInchY(top) * m_printSet.dpiY())));
    bc.setHeight(static_cast<int>(std::lround(heightMm / 25.4 * m_printSet.dpiY())));
    bc.setText(number);
    bc.drawOnCanvas(*m_printer.canvas());
}

// The form is drawn first so the data text lands on top of its frames.
void FHPaperLayout::drawSheet(const FHPaperSheetView& view)
{
    if (view.blankA4)
        drawForm(view);
    drawData(view);
}

void FHPaperLayout::drawForm(const FHPaperSheetView& v)
{
    QPainter* c = m_printer.canvas();
    setPen(false);

    // The sheet number appears three times and is barcoded twice: small and large at the top left,
    // and at the bottom right-aligned to end at 69 mm, just before the second barcode starting at
    // 70 mm.
    setFont(kArial, 16, false);
    m_d.TextOutMm(v.sheetNumber, 16, 5);
    setFont(kArial, 25, false);
    m_d.TextOutMm(v.sheetNumber, 7, 27);
    barcode(v.sheetNumber, 5, 12, 15);
    setFont(kArial, 14, false);
    m_d.TextOutMm(v.sheetNumber, 69 - m_d.TextWidthMm(v.sheetNumber), 274);
    barcode(v.sheetNumber, 70, 274, 10);

    setPen(false);
    for (double x : {53.0, 81.0, 99.0, 137.0})
        line(x, 6, x, 10);
    line(53, 10, 137, 10);
    setFont(kArial, 6, false);
    m_d.TextOutMm(QStringLiteral("Rijnummer"), 54, 7);
    m_d.TextOutMm(QStringLiteral("Keurmeester"), 83, 7);

    // The logo is scaled into the box from (163,7) to (205,15) mm, converted to device pixels here
    // because drawImage takes pixels, not millimetres.
    if (!v.logo.isNull()) {
        auto px = [&](double x) { return m_d.MmToInchX(x) * m_printSet.dpiX(); };
        auto py = [&](double y) { return m_d.MmToInchY(y) * m_printSet.dpiY(); };
        c->drawImage(QRectF(QPointF(px(163), py(7)), QPointF(px(205), py(15))), v.logo);
    }
    if (v.isCopy) {
        setFont(kArial, 28, true);
        m_d.TextOutMm(QStringLiteral("KOPIE"), 138, 4);
    }
    setFont(kArial, 8, false);
    m_d.TextOutMm(QStringLiteral("Aangevoerd door:"), 55, 15);

    setFont(kArial, 6, false);
    // The height of the 6-point font places "Maand" and "Jaar" one line above the date box's top
    // edge at 19 mm.
    const double h6 = FontHeightMm(*c, m_printSet.dpiY());
    m_d.PrintLabelBox(true, 0, 150, 19, 180, 31, 0, QStringLiteral(" Dag"), QString());
    m_d.TextOutMm(QStringLiteral("Maand"), 163, 19 - h6);
    m_d.TextOutMm(QStringLiteral("Jaar"), 175, 19 - h6);
    m_d.PrintLabelBox(true, 0, 195, 19, 205, 31, 0, QStringLiteral("Briefvolgnr."), QString());

    m_d.RectangleMm(150, 33, 205, 65);
    setFont(kArial, 12, true);
    m_d.TextOutMm(QStringLiteral("GP info"), 151, 33);
    setFont(kArial, 6, false);
    m_d.PrintLabelBox(true, 0, 175, 36, 205, 48, 0, QStringLiteral("Nummer eerste brief"), QString());
    m_d.PrintLabelBox(true, 0, 150, 53, 165, 65, 0, QStringLiteral(" Karren"), QString());
    m_d.PrintLabelBox(true, 0, 167.5, 53, 188, 65, 0, QStringLiteral("Fusten"), QString());
    m_d.PrintLabelBox(true, 0, 190, 53, 205, 65, 0, QStringLiteral("Losse leg-"), QStringLiteral("borden/platen"));

    m_d.PrintLabelBox(true, 0, 5, 53, 35, 65, 0, QStringLiteral("Aanvoerdernummer"), QString());
    m_d.PrintLabelBox(true, 0, 5, 70, 35, 82, 0, QStringLiteral("Stapelwagennummer (STW)"), QString());
    m_d.PrintLabelBox(true, 0, 38, 70, 48, 82, 0, QStringLiteral("Los legbord"), QString());
    m_d.RectangleMm(150, 70, 157.5, 82);
    m_d.PrintLabelBox(true, 0, 160, 70, 205, 82, 0, QStringLiteral("Deense Containters"), QString());
    line(160, 73.5, 205, 73.5);
    line(180, 70, 180, 82);
    m_d.TextOutMm(QStringLiteral("Aantal onderstellen"), 161, 71);
    m_d.TextOutMm(QStringLiteral("Aantal platen"), 181, 71);

    // Each entry is a box in millimetres with its caption, drawn with the thin pen.
    const struct {
        double l, t, r, b;
        const char* caption;
    } inside[] = {{5, 86, 64, 113, "Naam koper"},
                  {73, 86, 137, 98, "Kopernummer"},
                  {73, 101, 137, 113, "Afleverlocatie koper"},
                  {142, 86, 205, 98, "Transport (af bedrijf)"},
                  {142, 101, 205, 113, "Vervolgtransport"},
                  {5, 116, 64, 143, "Specifieke aanvoerwijze"},
                  {73, 116, 137, 143, "Eindvestiging"},
                  {142, 116, 187, 143, "Veilgroep/levering bemiddeling"},
                  {190, 116, 205, 143, "Karvolgnr"}};
    for (const auto& b : inside)
        m_d.PrintLabelBox(false, 0, b.l, b.t, b.r, b.b, 0, QString::fromUtf8(b.caption), QString());

    // The column heads are drawn with the thick pen.
    setPen(true);
    const struct {
        double l, r;
        const char *c1, *c2;
    } heads[] = {{5, 15, "Partij", "volgnr."},
                 {15, 35, "Aantal", "verkoopeenh."},
                 {35, 55, "Aantal stuks per", "verkoopeenheid"},
                 {55, 70, "Fustcode", ""},
                 {70, 97, "Productcode", ""},
                 {97, 145, "Productomschrijving", ""}};
    for (const auto& h : heads)
        m_d.PrintLabelBox(false, 0, h.l, 147, h.r, 158, 1, QString::fromUtf8(h.c1), QString::fromUtf8(h.c2));
    m_d.PrintLabelBox(false, 0, 145, 147, 205, 151, 1, QStringLiteral("Sorteringscode"), QString());
    // Four sort-code columns, each 15 mm wide, run from 145 to 205 mm: 145-160, 160-175, 175-190
    // and 190-205.
    for (int i = 0; i < 4; ++i)
        m_d.PrintLabelBox(false, 1, 145 + 15 * i, 151, 160 + 15 * i, 158, 1, QString::number(i + 1), QString());

    // Five 22 mm blocks lettered A to E, starting at 158 mm (block A) and ending at 268 mm, where
    // the total box begins. Each has an upper 11 mm band of data cells and a lower band of
    // captioned boxes.
    for (int i = 1; i <= 5; ++i) {
        const double y0 = 158 + 22 * (i - 1);
        // The pen is reset to thin here because the previous block ended with the thick separator
        // line.
        setPen(false);
        double prev = 5;
        for (double x : {15.0, 35.0, 55.0, 70.0, 97.0, 145.0, 205.0}) {
            m_d.RectangleMm(prev, y0, x, y0 + 11);
            prev = x;
        }
        for (double x : {160.0, 175.0, 190.0})
            line(x, y0 + 5, x, y0 + 11);
        setFont(kArial, 12, false);
        m_d.TextOutMm(QString(QChar(u'A' + (i - 1))), 8, y0 + 13);
        setFont(kArial, 6, false);
        const struct {
            double l, r;
            const char* caption;
        } boxes[] = {{20, 50, "Totaal aantal"},  {50, 65, "Keurcode 1"},   {65, 80, "Keurcode 2"},
                     {80, 97, "Informatiecode"}, {97, 114, "Pos. Keurmerk"}, {114, 135, "Servicecode"},
                     {135, 170, "Prijs"},        {170, 200, "Ordernummer"}};
        for (const auto& b : boxes)
            m_d.PrintLabelBox(false, 0, b.l, y0 + 11, b.r, y0 + 22, 0, QString::fromUtf8(b.caption), QString());
        line(102, y0 + 16, 102, y0 + 22);
        line(108, y0 + 16, 108, y0 + 22);
        line(155, y0 + 16, 155, y0 + 22);
        m_d.RectangleMm(200, y0 + 11, 205, y0 + 22);
        setPen(true);
        line(5, y0 + 22, 205, y0 + 22);
    }
    setPen(false);
    setFont(kArial, 6, false);
    m_d.PrintLabelBox(false, 1, 15, 268, 40, 278, 0, QStringLiteral("Totaal verkoop eenh."), QString());
}

void FHPaperLayout::drawData(const FHPaperSheetView& v)
{
    // The pitch feeds the partij rows and the footer; the constants here duplicate RowPitch,
    // RowY1, TotalY and RemarkY.
    const double pitch = v.blankA4 ? kPitch : 12.7;
    setPen(false);
    setFont(kCourier, 12, true);
    // Only a pre-printed form gets the number spaced into its boxes; on blank A4 the form already
    // shows it.
    if (!v.blankA4 && !v.preprintedNumber.isEmpty())
        m_d.PrintSpacedText(v.preprintedNumber.rightJustified(6), 6, 39.5, 5);
    for (int i = 0; i < v.companyLines.size(); ++i) {
        // The sixth line prints in 10 points and the others in 12, each 7 mm lower than the last
        // from 20 mm. An empty line is skipped but keeps its slot.
        setFont(kCourier, i == 5 ? 10 : 12, true);
        if (!v.companyLines.at(i).isEmpty())
            m_d.TextOutMm(v.companyLines.at(i), 55, 20 + 7 * i);
    }
    setFont(kCourier, 12, true);
    if (!v.weekdayCode.isEmpty())
        m_d.TextOutMm(v.weekdayCode, 142, 22);
    m_d.TextOutMm(v.day, 151, 22);
    m_d.TextOutMm(v.month, 163, 22);
    m_d.TextOutMm(v.year, 174, 22);
    if (!v.pageNumber.isEmpty())
        m_d.TextOutMm(v.pageNumber.rightJustified(2), 195, 22);
    // The supplier number uses 16 points, and the font goes back to 12 because the following
    // fields assume it.
    if (!v.supplierNumber.isEmpty()) {
        setFont(kCourier, 16, true);
        m_d.TextOutMm(v.supplierNumber, 10, 55);
        setFont(kCourier, 12, true);
    }
    if (!v.cartNumber.isEmpty())
        m_d.PrintSpacedText(v.cartNumber.trimmed().rightJustified(6), 6, 72, 5);
    if (!v.looseShelves.isEmpty())
        m_d.PrintSpacedText(v.looseShelves.rightJustified(2), 39, 72, 5);
    if (v.selfInspection) {
        setFont(kCourier, 24, true);
        m_d.TextOutMm(QStringLiteral("Z"), 151, 72);
        setFont(kCourier, 12, true);
    }
    // The plate count is drawn only when a Danish cart count is present.
    if (!v.danishCarts.isEmpty()) {
        m_d.PrintSpacedText(v.danishCarts.rightJustified(3), 163, 75, 5);
        m_d.PrintSpacedText(v.danishPlates.rightJustified(4), 183, 75, 5);
    }
    // Buyer fields appear only on BB notes. The location lines are spaced by the current font's
    // height rounded to whole millimetres.
    if (v.bbNote) {
        m_d.TextOutMm(v.buyerNumber.rightJustified(22), 74, 89);
        m_d.TextOutMm(v.buyerName, 8, 95);
        QPainter* c = m_printer.canvas();
        const double lineMm = std::round(FontHeightMm(*c, m_printSet.dpiY()));
        for (int i = 0; i < v.buyerLocation.size(); ++i)
            m_d.TextOutMm(v.buyerLocation.at(i), 74, 104 + lineMm * i);
    }
    m_d.TextOutMm(v.carrier, 143, 89);
    m_d.TextOutMm(v.connectingCarrier, 143, 104);
    // The three large codes use 50 points, and the location is cut to its first 3 characters.
    setFont(kCourier, 50, true);
    m_d.TextOutMm(v.saleTypeOrGP, 10, 120);
    m_d.TextOutMm(v.location.left(3), 75, 120);
    if (v.bbNote) {
        m_d.TextOutMm(v.deliveryKindOrGroup, 145, 120);
    } else if (v.smallGroupPrefix) {
        setFont(kCourier, 40, true);
        m_d.TextOutMm(QStringLiteral("B ") + v.deliveryKindOrGroup, 142, 120);
    } else {
        m_d.TextOutMm(v.deliveryKindOrGroup, 142, 120);
    }
    // The font is restored to 50 points because the branch above may have left it at 40.
    setFont(kCourier, 50, true);
    if (!v.cartSequence.isEmpty())
        m_d.TextOutMm(v.cartSequence, 191, 120);

    setFont(kCourier, 12, true);
    // At most five partijen, each taking two lines: y1 = 162 + 2*pitch*n and y2 = y1 + pitch. On
    // blank A4, the fifth partij (n = 4) lands at 250 and 261 mm.
    for (int n = 0; n < v.partijen.size() && n < 5; ++n) {
        const auto& p = v.partijen.at(n);
        const double y1 = 162 + 2 * pitch * n;
        const double y2 = y1 + pitch;
        // The width argument right-aligns the number in 2 characters; the containers use 5 the
        // same way.
        m_d.PrintSpacedText(QStringLiteral("%1").arg(p.number, 2), 8, y1, 3);
        m_d.PrintSpacedText(QStringLiteral("%1").arg(p.containers, 5), 19, y1, 3);
        m_d.PrintSpacedText(p.perContainer.rightJustified(5), 39, y1, 3);
        m_d.PrintSpacedText(p.containerCode.rightJustified(3), 58, y1, 4);
        m_d.PrintSpacedText(p.productCode.rightJustified(7), 75, y1, 3);
        // With a remark, the description moves up 3 mm and the remark sits 2 mm below, so both fit
        // in one row.
        if (!p.remark.isEmpty()) {
            m_d.TextOutMm(p.description, 98, y1 - 3);
            m_d.TextOutMm(p.remark, 98, y1 + 2);
        } else {
            m_d.TextOutMm(p.description, 98, y1);
        }
        for (int k = 0; k < p.sortColumns.size() && k < 4; ++k)
            m_d.PrintSpacedText(p.sortColumns.at(k).rightJustified(3), 146 + 15 * k, y1, 5);
        m_d.PrintSpacedText(QStringLiteral("%1").arg(p.stems, 7), 22, y2, 4);
        m_d.PrintSpacedText(p.keur1.rightJustified(3), 52, y2, 5);
        m_d.PrintSpacedText(p.keur2.rightJustified(3), 67, y2, 5);
        m_d.PrintSpacedText(p.infoCode.rightJustified(3), 82, y2, 5);
        m_d.TextOutMm(p.pka, 97.5, y2);
        m_d.TextOutMm(p.pkb, 103.5, y2);
        m_d.TextOutMm(p.pkc, 109.5, y2);
        m_d.PrintSpacedText(p.serviceCode.rightJustified(4), 115, y2, 5);
        // The price digits are spaced from 140 mm, and the decimal separator is drawn on its own
        // at 153.5 mm, between the digit boxes.
        if (!p.priceDigits.isEmpty()) {
            m_d.PrintSpacedText(p.priceDigits, 140, y2, 4);
            m_d.TextOutMm(QString(v.decimalSeparator), 153.5, y2);
        }
        m_d.TextOutMm(p.orderNumber, 172, y2);
    }

    if (!v.firstNoteNumber.isEmpty())
        m_d.PrintSpacedText(v.firstNoteNumber.rightJustified(6), 176, 39.5, 5);
    if (!v.gpCarts.isEmpty()) {
        m_d.PrintSpacedText(v.gpCarts.rightJustified(3), 151, 58.5, 5);
        m_d.PrintSpacedText(v.gpContainers.rightJustified(4), 169, 58.5, 5);
        if (!v.gpShelves.isEmpty())
            m_d.PrintSpacedText(v.gpShelves.rightJustified(3), 191, 58.5, 5);
    }
    // The footer sits 10 pitches below the first row: on blank A4 the total is at 272 mm, the
    // related note at 269 and the remark at 268; on a pre-printed form these are 289, 286 and 285.
    if (!v.total.isEmpty())
        m_d.TextOutMm(v.total.rightJustified(8), 17, 162 + 10 * pitch);
    if (!v.relatedNote.isEmpty())
        m_d.TextOutMm(QStringLiteral("Hoort bij ") + v.relatedNote, 120, 159 + 10 * pitch);
    if (!v.remark.isEmpty())
        m_d.TextOutMm(v.remark, 43, 158 + 10 * pitch);
}

} // namespace kv::supplynotes
