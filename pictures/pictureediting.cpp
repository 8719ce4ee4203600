/*
 * Holds the picture steps of the editing pane and the save that writes an edited picture over its
 * file. The pixel steps (crop, quarter turn, white balance, colour-to-transparent, stretched
 * paste) each take a QImage and either return a new image or change the given one in place.
 * PaintPicturePage prints a picture at its own physical size, shrinking it when needed.
 * SavePictureOver writes to a temporary file in the target's folder and only renames it over the
 * target once the whole image is written. For JPEG it also carries over the dpi and EXIF data of
 * the file it replaces and adds a thumbnail.
 */
#include "pictures/pictureediting.h"

#include "pictures/imageio.h"
#include "platform/filefailure.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryFile>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cstdio>

namespace kv::pictures {

void PaintPicturePage(QPainter& painter, const QSize& area, int dpi, const QImage& picture)
{
    if (picture.isNull() || area.isEmpty() || dpi <= 0)
        return;
    // Converts a pixel count to inches from the image's dots per metre (1 inch = 0.0254 m);
    // without a stored resolution the image is taken as 96 pixels per inch. Example: 1200 pixels
    // at 11811 dots per metre is 300 per inch, so 4 inches.
    const auto inches = [](int pixels, int dotsPerMeter) {
        return pixels / (dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : 96.0);
    };
    // Physical size in device pixels: the 4-inch example at dpi 600 gives 2400.
    QSizeF size(inches(picture.width(), picture.dotsPerMeterX()) * dpi,
                inches(picture.height(), picture.dotsPerMeterY()) * dpi);
    // The picture is only ever shrunk to the area, never enlarged; the aspect ratio is kept.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(QSizeF(area), Qt::KeepAspectRatio);
    const QRectF target(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
    // save/restore keeps the caller's render hints unchanged after this call.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, picture);
    painter.restore();
}

QImage CropPicture(const QImage& picture, const QRect& selection)
{
    // normalized() accepts a selection dragged in any direction; the intersection drops whatever
    // lies outside the picture.
    const QRect part = selection.normalized().intersected(picture.rect());
    if (part.isEmpty())
        return {};
    return picture.copy(part);
}

QImage RotateQuarter(const QImage& picture, bool clockwise)
{
    // The rotated image's size is worked out by transformed(), so a W×H picture comes back H×W.
    return picture.transformed(QTransform().rotate(clockwise ? 90 : -90), Qt::SmoothTransformation);
}

QImage AutoWhiteBalance(const QImage& picture)
{
    if (picture.isNull())
        return picture;
    // A 32-bit format lets each scan line be read as an array of QRgb; the alpha channel is kept
    // when the picture has one.
    QImage image = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::array<std::array<qint64, 256>, 3> histogram{};
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            ++histogram[0][size_t(qRed(line[x]))];
            ++histogram[1][size_t(qGreen(line[x]))];
            ++histogram[2][size_t(qBlue(line[x]))];
        }
    }
    const qint64 total = qint64(image.width()) * image.height();
    // Half a percent of the pixels may be cut off at each end: a 100×100 picture has 10000 pixels,
    // so up to 50 at each end.
    const qint64 clip = total / 200;
    std::array<std::array<int, 256>, 3> map{};
    for (size_t c = 0; c < 3; ++c) {
        int low = 0;
        qint64 seen = 0;
        // low climbs from 0 while the pixels passed stay within clip, so it stops at the first
        // level that would push the count past clip; high does the same downward from 255.
        while (low < 255 && seen + histogram[c][size_t(low)] <= clip)
            seen += histogram[c][size_t(low++)];
        int high = 255;
        seen = 0;
        while (high > 0 && seen + histogram[c][size_t(high)] <= clip)
            seen += histogram[c][size_t(high--)];
        for (int v = 0; v < 256; ++v)
            map[c][size_t(v)] = high > low ? std::clamp((v - low) * 255 / (high - low), 0, 255) : v;
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(map[0][size_t(qRed(line[x]))], map[1][size_t(qGreen(line[x]))],
                            map[2][size_t(qBlue(line[x]))], qAlpha(line[x]));
    }
    return image;
}

bool MakeColorTransparent(QImage& picture, const QPoint& point)
{
    if (!picture.rect().contains(point))
        return false;
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque on both sides of the comparison, so only the colour decides a
    // match.
    const QRgb key = image.pixel(point) | 0xff000000u;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xff000000u) == key && qAlpha(line[x]) != 0)
                line[x] = 0;
    }
    // The caller's picture is only replaced on success, and then always in ARGB32 format.
    picture = image;
    return true;
}

void PasteStretched(QImage& target, const QImage& source, const QRect& rect)
{
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // normalized() lets a rect with negative width or height still draw; source is scaled to fill
    // the rect.
    painter.drawImage(rect.normalized(), source);
}

bool SavePictureOver(const QImage& picture, const QString& fileName, int quality, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // A null picture fails before any file is made.
    if (picture.isNull())
        return fail(QStringLiteral("geen beeld"));
    const QFileInfo target(fileName);
    const bool png = target.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    // The temporary file is created beside the target, so the final rename stays within one file
    // system; it keeps the target's suffix.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.kv_XXXXXX.") + target.suffix());
    temp.setAutoRemove(true);
    if (!temp.open())
        return fail(kv::fileWriteFailure(fileName, temp));
    const QString tempName = temp.fileName();
    // Closed so that the image writer below can open the file again by name; autoRemove still
    // deletes it if any later step fails.
    temp.close();
    if (png) {
        if (!picture.save(tempName, "PNG"))
            return fail(QStringLiteral("kan niet schrijven"));
    } else {
        const ImageFileParams old = imageio::readParams(fileName);
        // The dpi of the file being replaced is kept; 72 is used when that file gives none or it
        // cannot be read.
        const int dpiX = old.valid && old.dpiX > 0 ? old.dpiX : 72;
        const int dpiY = old.valid && old.dpiY > 0 ? old.dpiY : 72;
        QString why;
        // The old file's name is only passed when it exists, for its EXIF block to be copied into
        // the new file.
        if (!imageio::saveJpeg(picture, tempName, quality, dpiX, dpiY, target.exists() ? fileName : QString(), &why))
            return fail(why);
        // The thumbnail is 160 pixels wide.
        const int side = picture.width() >= picture.height()
            ? 160
            : std::max(160, int(qint64(160) * picture.height() / std::max(1, picture.width())));
        imageio::writeExifThumbnail(tempName, picture, side);
    }
    // Only here does the old file get replaced; every failure before this point leaves it
    // untouched.
    if (std::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(fileName).constData()) != 0)
        return fail(QStringLiteral("kan bestand niet vervangen"));
    // After the rename nothing is left under the temporary name, so automatic removal is switched
    // off.
    temp.setAutoRemove(false);
    // The new file becomes readable for everyone and writable only by its owner.
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

} // namespace kv::pictures
