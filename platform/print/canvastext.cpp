/*
 * Measures and draws text on a painter whose world transform scales the two axes differently, so
 * glyphs keep their shape and measures come out in vertical canvas units.
 */
#include "platform/print/canvastext.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kv::print {

double canvasTextYScale(const QPainter& canvas)
{
    const QTransform& world = canvas.worldTransform();
    const double sx = std::hypot(world.m11(), world.m12());
    const double sy = std::hypot(world.m21(), world.m22());
    if (sx <= 0 || sy <= 0)
        return 1.0;
    // With Y scaled by 0.5 (600 × 1200 dpi), sx is 1 and sy 0.5, giving 2 canvas units per device
    // pixel.
    return sx / sy;
}

double canvasTextHeight(const QPainter& canvas)
{
    return QFontMetricsF(canvas.font(), canvas.device()).height() * canvasTextYScale(canvas);
}

double canvasTextAscent(const QPainter& canvas)
{
    return QFontMetricsF(canvas.font(), canvas.device()).ascent() * canvasTextYScale(canvas);
}

void drawCanvasText(QPainter& canvas, const QPointF& topLeft, const QString& text)
{
    const double ascent = QFontMetricsF(canvas.font(), canvas.device()).ascent();
    const double yScale = canvasTextYScale(canvas);
    if (std::abs(yScale - 1.0) < 1e-9) {
        canvas.drawText(topLeft + QPointF(0, ascent), text);
        return;
    }
    // The glyphs are drawn on axes of one scale, from the cell's corner on.
    const QTransform world = canvas.worldTransform();
    canvas.save();
    // Scaling Y by yScale first cancels the world's Y scale, so glyphs and ascent keep device
    // proportions from topLeft on.
    canvas.setWorldTransform(QTransform::fromScale(1, yScale) * QTransform::fromTranslate(topLeft.x(), topLeft.y()) * world);
    canvas.drawText(QPointF(0, ascent), text);
    canvas.restore();
}

} // namespace kv::print
