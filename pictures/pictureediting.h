#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

// The steps of the archive's editing pane on a picture, and saving it over its file.
namespace kv::pictures {

// The part of picture inside selection (clipped to the picture); a null image when nothing is left.
QImage CropPicture(const QImage& picture, const QRect& selection);
// A quarter turn: clockwise true turns to the right.
QImage RotateQuarter(const QImage& picture, bool clockwise);
// Stretches each colour channel so that its darkest and lightest values (ignoring the outer half percent)
// span the full range: a simple automatic white balance.
QImage AutoWhiteBalance(const QImage& picture);
// Every pixel of exactly the colour at point becomes fully transparent; false (and picture unchanged) when
// point lies outside the picture.
bool MakeColorTransparent(QImage& picture, const QPoint& point);
// Paints source stretched into target's rect.
void PasteStretched(QImage& target, const QImage& source, const QRect& rect);

// Paints picture on a page whose printable area is area (device pixels at dpi, origin at its corner): at
// the picture's own size by its resolution, made smaller to fit the area, centred.
void PaintPicturePage(QPainter& painter, const QSize& area, int dpi, const QImage& picture);

// Writes picture over fileName in the format of its extension (".png" as PNG, else JPEG at quality with
// the dpi and EXIF block of the file it replaces and an embedded thumbnail 160 pixels wide). The picture is
// written to a temporary file beside it first and renamed over the old file once complete, so a failure
// leaves the old file whole. False with error set on failure.
bool SavePictureOver(const QImage& picture, const QString& fileName, int quality, QString* error = nullptr);

} // namespace kv::pictures
