/*
 * Draws the paper supply notes in millimetres on the canvas of the printer. NoteDrawing subtracts
 * the print origin from a millimetre position, divides by 25.4 for inches, and multiplies by the
 * print set's DPI for device pixels. Text, lines and frames go to the QPainter that the printer
 * object exposes, which exists only while a job is printing. LineToMm starts from the pen position
 * left by MoveToMm or the previous LineToMm, so a path begins with MoveToMm. Free functions pick a
 * sheet's note number, build paper fonts and give line heights in millimetres.
 */
#include "supplynotes/notedrawing.h"

#include "platform/dialogs.h"
#include "platform/print/canvastext.h"
#include "toolkit/print/printset.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kv::supplynotes {

namespace {
constexpr double kMmPerInch = 25.4;
// Differences up to this value, negative ones included, map to 0, so positions at or before the
// origin land on the printable edge.
constexpr double kOriginTolerance = 0.00001;
} // namespace

NoteDrawing::NoteDrawing(kv::toolkit::TPrintSet& printSet, const kv::toolkit::PrinterObject& printer)
    : m_printSet(printSet)
    , m_printer(printer)
{
}

QPainter& NoteDrawing::canvas() const
{
    // Every drawing call throws PrinterError outside a print job.
    QPainter* c = m_printer.canvas();
    if (!c)
        throw kv::toolkit::PrinterError(QStringLiteral("Printer is not currently printing"));
    return *c;
}

double NoteDrawing::MmToInchX(double x) const
{
    // With origin 10, x = 35.4 gives 25.4 / 25.4 = 1 inch, and x = 9 gives 0.
    const double d = x - PrintOriginX;
    return d <= kOriginTolerance ? 0.0 : d / kMmPerInch;
}

double NoteDrawing::MmToInchY(double y) const
{
    const double d = y - PrintOriginY;
    return d <= kOriginTolerance ? 0.0 : d / kMmPerInch;
}

int NoteDrawing::pixelX(double mm) const
{
    // Rounded to the nearest pixel, so 1 inch at 600 dpi is pixel 600.
    return static_cast<int>(std::lround(MmToInchX(mm) * m_printSet.dpiX()));
}

int NoteDrawing::pixelY(double mm) const
{
    return static_cast<int>(std::lround(MmToInchY(mm) * m_printSet.dpiY()));
}

double NoteDrawing::textWidthPx(const QString& text) const
{
    QPainter& c = canvas();
    // Measured with the painter's current font at the resolution of its device.
    return QFontMetricsF(c.font(), c.device()).horizontalAdvance(text);
}

double NoteDrawing::textHeightPx(const QString&) const
{
    // The text is ignored: the height is the line height of the current font.
    return kv::print::canvasTextHeight(canvas());
}

void NoteDrawing::TextOutMm(const QString& text, double x, double y)
{
    kv::print::drawCanvasText(canvas(), QPointF(pixelX(x), pixelY(y)), text);
}

void NoteDrawing::MoveToMm(double x, double y)
{
    // Called only so that a move outside a print job throws, as drawing does.
    canvas();
    m_pen = QPoint(pixelX(x), pixelY(y));
}

void NoteDrawing::LineToMm(double x, double y)
{
    const QPoint to(pixelX(x), pixelY(y));
    canvas().drawLine(m_pen, to);
    // Keeping the end point lets consecutive calls draw a connected path.
    m_pen = to;
}

void NoteDrawing::RectangleMm(double left, double top, double right, double bottom)
{
    const QPoint a(pixelX(left), pixelY(top));
    const QPoint b(pixelX(right), pixelY(bottom));
    // QRect(a, b) includes b, so one pixel is taken off to end at b's edge. normalized also
    // accepts right < left or bottom < top.
    canvas().drawRect(QRect(a, b - QPoint(1, 1)).normalized());
}

double NoteDrawing::TextWidthMm(const QString& text) const
{
    // The inverse of the pixel scale without the origin, because a width is a distance and not a
    // position.
    return textWidthPx(text) * kMmPerInch / m_printSet.dpiX();
}

void NoteDrawing::PrintSpacedText(const QString& text, double x0, double y, double step)
{
    // Goes through the print set's textOutAt in inches, not through the canvas. For "123" at x0 =
    // 20 and step 5 the characters land at 20, 25 and 30 mm.
    for (qsizetype i = 0; i < text.size(); ++i)
        m_printSet.textOutAt(text.mid(i, 1), MmToInchX(x0 + double(i) * step), MmToInchY(y));
}

void NoteDrawing::PrintLabelBox(bool captionAbove, quint8 hAlign, double left, double top, double right,
                                double bottom, quint8 vAlign, const QString& caption, const QString& caption2)
{
    RectangleMm(left, top, right, bottom);
    const double pxPerMmX = m_printSet.dpiX() / kMmPerInch;
    const double pxPerMmY = m_printSet.dpiY() / kMmPerInch;
    // One "H" gives the line height and one "W" gives the inset of left-aligned text inside the
    // frame (half its width). Both are converted from pixels to mm per axis.
    const double hMm = textHeightPx(QStringLiteral("H")) / pxPerMmY;
    const double wMm = textWidthPx(QStringLiteral("W")) / pxPerMmX;
    auto xFor = [&](const QString& text) {
        const double width = textWidthPx(text) / pxPerMmX;
        switch (hAlign) {
        case 1: return (left + right) / 2 - width / 2;
        case 2: return right - width;
        default: return captionAbove ? left : left + wMm / 2;
        }
    };
    double y;
    // Above the frame the caption sits one line over top. Inside, it sits at the bottom edge,
    // centred, or 0.3 mm under the top.
    if (captionAbove)
        y = top - hMm;
    else if (vAlign == 2)
        y = bottom - hMm;
    else if (vAlign == 1)
        y = (top + bottom) / 2 - hMm / 2;
    else
        y = top + 0.3;
    if (caption2.isEmpty()) {
        TextOutMm(caption, xFor(caption), y);
        return;
    }
    // With two lines the first moves up half a line when centred, and a full line at the bottom or
    // above the frame, so the pair keeps the single line's place. For example, with top 10, bottom
    // 20 and a 4 mm line: one line sits at 13, two lines at 11 and 15.
    if (vAlign == 1)
        y -= hMm / 2;
    else if (vAlign == 2 || (vAlign == 0 && captionAbove))
        y -= hMm;
    // Each line is placed on its own width.
    TextOutMm(caption, xFor(caption), y);
    TextOutMm(caption2, xFor(caption2), y + hMm);
}

bool GetCartNoteNumber(int index, QString& number, const QString& noteNumber, const QString& followNumbers,
                       kv::ui::Dialogs& dialogs)
{
    // Index 3 takes the second follow-cart line. Line endings are made \n first so CRLF memos
    // split the same way. A blank line, a missing line or an index of 0 or below all lead to the
    // error box.
    if (index == 1) {
        number = noteNumber.toUpper();
        return true;
    }
    if (index >= 2) {
        const QStringList lines = QString(followNumbers).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
        if (index - 2 < lines.size() && !lines.at(index - 2).trimmed().isEmpty()) {
            // Trimmed, and upper-cased like the note's own number: Code 39 has no lower-case letters.
            number = lines.at(index - 2).trimmed().toUpper();
            return true;
        }
    }
    dialogs.error(QStringLiteral("Geen aanvoerbriefnummer (voor printen) bekend voor brief/kar %1.\r\nOm dit te voorkomen, "
                                 "vul Aanvoerbriefnummers volgwagens in (klein knopje met '+'je\r\nnaast "
                                 "aanvoerbriefnummer), of zet voortaan Autoinvul optie aan in Aflevering/EAB\r\n"
                                 "instellingen van de betreffende veiling.")
                      .arg(index));
    return false;
}

QFont PaperFont(const QString& family, double points, bool bold)
{
    // Only the exact family "Courier New" becomes fixed-pitch; every other name gets a sans style
    // hint.
    const bool courier = family == QLatin1String("Courier New");
    QFont font(family);
    font.setStyleHint(courier ? QFont::Courier : QFont::Helvetica);
    font.setFixedPitch(courier);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

double FontHeightMm(const QPainter& canvas, int dpiY)
{
    // For example, 50 px at 600 dpi gives 50 x 25.4 / 600, about 2.12 mm.
    return kv::print::canvasTextHeight(canvas) * 25.4 / dpiY;
}

} // namespace kv::supplynotes
