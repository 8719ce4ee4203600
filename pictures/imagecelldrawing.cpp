#include "pictures/imagecelldrawing.h"

#include "core/services/pictureservices.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace kv::pictures {

void DrawImageThumbnail(QPainter& painter, const QRect& rect, const QImage& picture, const ImageCellStyle& style)
{
    QRect r = rect;
    if (style.drawBackground) {
        const QColor back = style.state == CellState::Focused    ? QColor(Qt::blue)
                            : style.state == CellState::Selected ? QColor(170, 203, 240)
                                                                 : QColor(213, 228, 242);
        painter.fillRect(r, back);
        r.adjust(4, 4, -4, -4);
        painter.fillRect(r, style.marker == 1 ? QColor(242, 107, 104) : QColor(213, 228, 242));
    } else {
        r.adjust(4, 4, -4, -4);
    }
    if (picture.isNull() || r.width() <= 0 || r.height() <= 0)
        return;
    QSize size = picture.size();
    if (size.width() > r.width() || size.height() > r.height())
        size = size.scaled(r.size(), Qt::KeepAspectRatio);
    else if (size.width() > 160 || size.height() > 120)
        size = size.scaled(QSize(160, 120), Qt::KeepAspectRatio);
    painter.drawImage(QRect(r.topLeft(), size), picture);
    if (!style.sizeInfo.isEmpty()) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(6);
        painter.save();
        painter.setFont(font);
        painter.drawText(r.bottomLeft() - QPoint(0, QFontMetrics(font).descent()), style.sizeInfo);
        painter.restore();
    }
}

void DrawImageCell(QPainter& painter, const QRect& rect, const QString& folder, const QString& imagePath,
                   const QImage& loaded, const ImageCellStyle& style)
{
    const QString file = kv::core::pictures::ResolvePicturePath(folder, imagePath);
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        painter.fillRect(rect, QColor(213, 228, 242));
        const int line = painter.fontMetrics().height();
        painter.drawText(rect.topLeft() + QPoint(2, 2 + painter.fontMetrics().ascent()), imagePath);
        painter.drawText(rect.topLeft() + QPoint(2, 2 + line + painter.fontMetrics().ascent()),
                         QStringLiteral("Bestand niet gevonden"));
        return;
    }
    QImage picture = loaded;
    if (picture.isNull())
        picture.load(file);
    DrawImageThumbnail(painter, rect, picture, style);
}

} // namespace kv::pictures
