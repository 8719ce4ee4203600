#pragma once

#include <QFont>
#include <QPoint>
#include <QString>
#include <QtGlobal>

class QPainter;

namespace kv::toolkit {
class PrinterObject;
class TPrintSet;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::supplynotes {

// A font for the paper notes: "Courier New" as a fixed-pitch face, any other family as a sans face.
QFont PaperFont(const QString& family, double points, bool bold);
// The line height of the canvas's current font in mm, at the printer's vertical resolution.
double FontHeightMm(const QPainter& canvas, int dpiY);

// The drawing operations of the paper notes: millimetres on the sheet, X to the right and Y down, drawn
// on the canvas of the printer the print settings component serves.
class NoteDrawing
{
public:
    NoteDrawing(kv::toolkit::TPrintSet& printSet, const kv::toolkit::PrinterObject& printer);

    // Origin of the positions (mm); positions at or left of / above it land on the printable edge.
    double PrintOriginX = 0;
    double PrintOriginY = 0;

    double MmToInchX(double x) const;
    double MmToInchY(double y) const;
    // Text with the top of its cell at (x, y).
    void TextOutMm(const QString& text, double x, double y);
    void MoveToMm(double x, double y);
    void LineToMm(double x, double y);
    void RectangleMm(double left, double top, double right, double bottom);
    double TextWidthMm(const QString& text) const;
    // Character i (from 1) at x0 + (i - 1) * step.
    void PrintSpacedText(const QString& text, double x0, double y, double step);
    // A frame with a caption (and an optional second line) placed by hAlign (0 left, 1 centre, 2 right)
    // and vAlign (0 top, 1 middle, 2 bottom), or above the frame.
    void PrintLabelBox(bool captionAbove, quint8 hAlign, double left, double top, double right, double bottom,
                       quint8 vAlign, const QString& caption, const QString& caption2);

private:
    QPainter& canvas() const;
    int pixelX(double mm) const;
    int pixelY(double mm) const;
    double textWidthPx(const QString& text) const;
    double textHeightPx(const QString& text) const;

    kv::toolkit::TPrintSet& m_printSet;
    const kv::toolkit::PrinterObject& m_printer;
    QPoint m_pen;
};

// The note number of sheet index, upper-cased (1: the note's own number; n >= 2: line n - 1 of the
// follow-cart numbers). Without one an error box tells what to fill in, number stays as it was, and false.
bool GetCartNoteNumber(int index, QString& number, const QString& noteNumber, const QString& followNumbers,
                       kv::ui::Dialogs& dialogs);

} // namespace kv::supplynotes
