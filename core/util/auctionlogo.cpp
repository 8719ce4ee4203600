/*
 * Draws an auction's logo into a new transparent image. The veilingnr picks a name and a colour;
 * then a rounded plate is filled and the name is drawn centred over it in bold white. An unknown
 * number or an empty size gives a null image before any painting.
 */
#include "core/util/auctionlogo.h"

#include <QColor>
#include <QFont>
#include <QPainter>

namespace kv::core {

QImage AuctionLogo(int veilingnr, QSize size)
{
    QString name;
    QColor colour;
    switch (veilingnr) {
    case 1: name = QStringLiteral("FH Aalsmeer"); colour = QColor(0, 110, 60); break;
    case 2:
    case 3: name = QStringLiteral("FloraHolland"); colour = QColor(0, 120, 70); break;
    case 4: name = QStringLiteral("Plantion"); colour = QColor(200, 30, 40); break;
    default: return {};
    }
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    // The corner radius and the starting font size both follow the height. At h = 40 the radius is
    // 7.2 and the font starts at int(14.8) = 14 pixels, never under 1.
    const qreal radius = h * 0.18;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), radius, radius);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(std::max(1, int(h * 0.37)));
    // The name stays inside the plate on a narrow logo.
    while (font.pixelSize() > 1 && QFontMetricsF(font).horizontalAdvance(name) > w * 0.9)
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, name);
    return image;
}

} // namespace kv::core
