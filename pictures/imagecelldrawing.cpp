/*
 * Paints the picture cells and send-status cells of the picture grids. DrawImageCell resolves a
 * file through the picture-path service. When the file exists, it takes the caller's already
 * loaded image, or loads one, and hands it to DrawImageThumbnail, which paints the state
 * background, the marker fill, the fitted picture and the size text. DrawStatusCell turns a stored
 * value into a SendState with sendStateOf and centres that state's icon, drawn once by
 * SendStatusIcon and then cached.
 */
#include "pictures/imagecelldrawing.h"

#include "core/services/pictureservices.h"
#include "pictures/imageio.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

namespace kv::pictures {

void DrawImageThumbnail(QPainter& painter, const QRect& rect, const QImage& picture, const ImageCellStyle& style)
{
    QRect r = rect;
    if (style.drawBackground) {
        const QColor back = style.state == CellState::Focused    ? QColor(Qt::blue)
                            : style.state == CellState::Selected ? QColor(170, 203, 240)
                                                                 : QColor(213, 228, 242);
        painter.fillRect(r, back);
        // A 4-pixel frame keeps the state colour; a 100 x 80 cell leaves a 92 x 72 inner rectangle
        // for the marker and the picture.
        r.adjust(4, 4, -4, -4);
        painter.fillRect(r, style.marker == 1 ? QColor(242, 107, 104) : QColor(213, 228, 242));
    } else {
        // The inset applies even without a background, so the picture sits in the same place
        // either way.
        r.adjust(4, 4, -4, -4);
    }
    // A null picture, or a cell 8 pixels or less across, leaves only the background.
    if (picture.isNull() || r.width() <= 0 || r.height() <= 0)
        return;
    QSize size = picture.size();
    // A picture too big for the inner rectangle shrinks to fit, so 400 x 300 in 92 x 72 becomes 92
    // x 69. A picture that fits is still capped at 160 x 120, so 200 x 100 becomes 160 x 80, and
    // smaller ones keep their size.
    if (size.width() > r.width() || size.height() > r.height())
        size = size.scaled(r.size(), Qt::KeepAspectRatio);
    else if (size.width() > 160 || size.height() > 120)
        size = size.scaled(QSize(160, 120), Qt::KeepAspectRatio);
    // Anchored at the top left, not centred.
    painter.drawImage(QRect(r.topLeft(), size), picture);
    if (!style.sizeInfo.isEmpty()) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(6);
        // save and restore keep the font change off the caller's painter.
        painter.save();
        painter.setFont(font);
        // Lifted by the font's descent so descenders stay inside the inner rectangle.
        painter.drawText(r.bottomLeft() - QPoint(0, QFontMetrics(font).descent()), style.sizeInfo);
        painter.restore();
    }
}

void DrawImageCell(QPainter& painter, const QRect& rect, const QString& folder, const QString& imagePath,
                   const QImage& loaded, const ImageCellStyle& style)
{
    const QString file = kv::core::pictures::ResolvePicturePath(folder, imagePath);
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        // The not-found cell fills the whole rect, with no inset, and writes the path and the
        // message on two lines, 2 pixels in.
        painter.fillRect(rect, QColor(213, 228, 242));
        const int line = painter.fontMetrics().height();
        painter.drawText(rect.topLeft() + QPoint(2, 2 + painter.fontMetrics().ascent()), imagePath);
        painter.drawText(rect.topLeft() + QPoint(2, 2 + line + painter.fontMetrics().ascent()),
                         QStringLiteral("Bestand niet gevonden"));
        return;
    }
    QImage picture = loaded;
    // Loads only when the caller has no image; a failed load stays null, and the thumbnail then
    // shows just the background.
    if (picture.isNull())
        picture = imageio::load(file);
    DrawImageThumbnail(painter, rect, picture, style);
}

SendState sendStateOf(const QVariant& value)
{
    if (value.isNull())
        return SendState::New;
    // Non-numeric values convert to 0 and, like 0 and any other number, fall to New.
    switch (value.toInt()) {
    case 1: return SendState::ToSend;
    case 2: return SendState::Sent;
    default: return SendState::New;
    }
}

QImage SendStatusIcon(SendState state)
{
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    switch (state) {
    case SendState::New: // a white sheet with a folded corner
        p.setPen(QPen(QColor(96, 96, 96), 1));
        p.setBrush(Qt::white);
        // Half-pixel coordinates put the 1-pixel outline on pixel centres, which keeps it crisp.
        p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(9.5, 1.5), QPointF(12.5, 4.5), QPointF(12.5, 14.5),
                                 QPointF(3.5, 14.5)}));
        p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
        p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
        break;
    case SendState::ToSend: // an orange arrow to the right
        p.setPen(QPen(QColor(160, 80, 0), 1));
        p.setBrush(QColor(255, 150, 0));
        p.drawPolygon(QPolygonF({QPointF(1.5, 5.5), QPointF(8.5, 5.5), QPointF(8.5, 1.5), QPointF(14.5, 8),
                                 QPointF(8.5, 14.5), QPointF(8.5, 10.5), QPointF(1.5, 10.5)}));
        break;
    case SendState::Sent: { // a green check mark
        QPen pen(QColor(0, 150, 40), 3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
        break;
    }
    }
    return icon;
}

void DrawStatusCell(QPainter& painter, const QRect& rect, const QVariant& value, CellState state, bool oddRow,
                    const QColor& window)
{
    const QColor back = state == CellState::Focused    ? QColor(138, 185, 236)
                        : state == CellState::Selected ? QColor(170, 203, 240)
                        : oddRow                       ? QColor(243, 243, 243)
                                                       : window;
    painter.fillRect(rect, back);
    // Built once, on the first call. The array is indexed by the SendState's integer value, so its
    // order must follow the enumeration.
    static const QImage icons[] = {SendStatusIcon(SendState::New), SendStatusIcon(SendState::ToSend),
                                   SendStatusIcon(SendState::Sent)};
    const QImage& icon = icons[static_cast<int>(sendStateOf(value))];
    const QRect target(QPoint(0, 0), icon.size());
    painter.drawImage(target.translated(rect.center() - target.center()), icon);
}

} // namespace kv::pictures
