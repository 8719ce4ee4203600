#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The EXIF block of JPEG files, read and written through libexiv2 (kept to one source file).
namespace kv::pictures::exif {

QString dateTimeOriginal(const QString& fileName);
bool writeDateTimeOriginal(const QString& fileName, const QString& text);
// jpeg with DateTimeOriginal := text ("yyyy:MM:dd hh:mm:ss"); unchanged when that cannot be done.
QByteArray withDateTimeOriginal(const QByteArray& jpeg, const QString& text);
QImage thumbnail(const QString& fileName);
// thumbJpeg: a JPEG of the thumbnail.
bool writeThumbnail(const QString& fileName, const QByteArray& thumbJpeg);
// The file's resolution from its EXIF block (dots per inch), false when it has none.
bool resolution(const QString& fileName, int& dpiX, int& dpiY);
// The EXIF orientation (1..8; 1, upright, when the file has none).
int orientation(const QString& fileName);
// jpeg with the EXIF block of sourceFile (when it has one): the block's size and resolution follow the new
// picture, its orientation becomes upright (the pixels are taken as shown), and its thumbnail becomes thumbJpeg (or none when empty). jpeg unchanged when there is nothing to
// carry over or it cannot be done.
QByteArray carryOver(const QByteArray& jpeg, const QString& sourceFile, QSize size, int dpiX, int dpiY,
                     const QByteArray& thumbJpeg);

} // namespace kv::pictures::exif
