#pragma once

#include <QPointF>
#include <QString>

class QPainter;

namespace kv::print {

// Text on a printer canvas. A sheet's canvas counts in the printer's pixels, which may be finer vertically
// than horizontally (600 x 1200 dpi): text keeps the point size of the canvas's font all the same, and
// its measures come in canvas units of their own axis.

// Canvas units a vertical font measure of the painter's device takes (1 when both axes are alike).
double canvasTextYScale(const QPainter& canvas);
// The line height and ascent of the canvas's font, in vertical canvas units.
double canvasTextHeight(const QPainter& canvas);
double canvasTextAscent(const QPainter& canvas);
// Writes `text` in the canvas's font with the top-left of its cell at `topLeft` (canvas units).
void drawCanvasText(QPainter& canvas, const QPointF& topLeft, const QString& text);

} // namespace kv::print
