/*
 * Draws picture objects with a QPainter and keeps them in an ordered layer: paintImageObject
 * renders one bitmap or text object, ImageObjectLayer::paint draws the list in insertion order so
 * later objects cover earlier ones, and mergeInto paints them into a QImage and then empties the
 * list. PictureView::mergeObjects applies this to its own picture and reports it through
 * changed().
 */
#include "pictures/objectlayer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

namespace kv::pictures {

QStringList ImageObject::lines() const
{
    // CR LF is tried before a lone CR or LF, so a Windows break splits only once; empty text gives
    // one empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

void paintImageObject(QPainter& painter, const ImageObject& object)
{
    // Nothing is drawn for an empty rect or an opacity of 0 or less.
    if (object.rect.isEmpty() || object.opacity <= 0)
        return;
    // save and restore leave the caller's painter settings as they were.
    painter.save();
    // Maps 0..255 to 0..1: 128 gives about 0.5.
    painter.setOpacity(object.opacity / 255.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QRect r = object.rect;
    if (object.kind == ImageObject::Kind::Bitmap) {
        if (!object.bitmap.isNull())
            painter.drawImage(r, object.bitmap);
    } else {
        if (!object.backgroundTransparent)
            painter.fillRect(r, object.backgroundColor);
        painter.setFont(object.font);
        painter.setPen(object.textColor);
        const QFontMetrics metrics(object.font);
        const int lineHeight = metrics.height();
        // Each line gets its own row, one font height tall, from the top of rect down; alignment
        // acts horizontally within that row.
        int y = r.top();
        for (const QString& line : object.lines()) {
            const QRect lineRect(r.left(), y, r.width(), lineHeight);
            painter.drawText(lineRect, int(object.alignment | Qt::AlignTop) | Qt::TextSingleLine, line);
            y += lineHeight;
        }
    }
    if (object.frameLine && object.frameWidth > 0) {
        QPen pen(object.frameColor);
        pen.setWidth(object.frameWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Shrunk by one so that a one-pixel frame drawn without antialiasing lies on the rect's
        // outermost pixels rather than one pixel beyond its right and bottom edges.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

int ImageObjectLayer::add(const ImageObject& object)
{
    m_objects.append(object);
    return int(m_objects.size()) - 1;
}

void ImageObjectLayer::remove(int index)
{
    if (index >= 0 && index < m_objects.size())
        m_objects.removeAt(index);
}

void ImageObjectLayer::paint(QPainter& painter) const
{
    for (const ImageObject& o : m_objects)
        paintImageObject(painter, o);
}

void ImageObjectLayer::mergeInto(QImage& picture)
{
    // With no objects or a null picture nothing is painted and the objects are kept.
    if (m_objects.isEmpty() || picture.isNull())
        return;
    // Painting needs a format QPainter draws into; the picture keeps being opaque when it was.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied
        && picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QPainter painter(&picture);
    paint(painter);
    painter.end();
    // Cleared only after painting, so the merged objects are not drawn over the picture a second
    // time.
    m_objects.clear();
}

PictureView::~PictureView() = default;

void PictureView::mergeObjects()
{
    m_layer.mergeInto(m_image);
    // Lets a derived view redraw the changed picture.
    changed();
}

} // namespace kv::pictures
