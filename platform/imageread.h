#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QImageReader;

// The one way the program reads a picture from a file or from bytes: what its header claims is bounded before
// anything is decoded, so that a small file that claims a huge picture is refused at once instead of taking
// seconds and hundreds of megabytes.
namespace kv::images {

// The largest picture read: more than the largest a camera (some 50 megapixels) or the picture bank gives, and a
// scan of A4 at 600 dpi.
constexpr qint64 kMaxPixels = 100'000'000;
// Pixels any picture may claim whatever its size; beyond, a picture may claim at most this many per byte of its
// file (more than the best compression of any picture format gives).
constexpr qint64 kFreePixels = 16'000'000;
constexpr qint64 kPixelsPerByte = 16'384;

// Why the picture of reader (of bytes bytes, 0 when unknown) is not read, in Dutch and naming name (a file name,
// or a description such as "het logo"); empty when it may be read. Reads the header only.
QString refusal(QImageReader& reader, qint64 bytes, const QString& name);

// The picture of reader after the check, or a null image with the reason in error.
QImage read(QImageReader& reader, qint64 bytes, const QString& name, QString* error = nullptr);
QImage fromFile(const QString& fileName, QString* error = nullptr);
QImage fromData(const QByteArray& data, const QString& name, const char* format = nullptr, QString* error = nullptr);

} // namespace kv::images
