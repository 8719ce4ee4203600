#pragma once

#include <QColor>
#include <QImage>

// Frames and shadows of overlay bitmaps.
namespace kv::pictures {

// A canvas grown by extraWidth x extraHeight with image centred on it; the new margin is fill.
QImage enlargeCanvas(const QImage& image, int extraWidth, int extraHeight, const QColor& fill);

// image with a soft shadow behind it: the image's shape, offset by (dx, dy), blurred over radius pixels
// (0: a sharp shadow), in color at intensity percent. The result (ARGB32) grows to hold the shadow; the
// image keeps its pixels.
QImage addSoftShadow(const QImage& image, int radius, int dx, int dy, const QColor& color, int intensity);

// Automatic white balance: each colour channel stretched so that its average meets the grey average of the
// three (grey world), clipped to 0..255.
QImage autoWhiteBalance(const QImage& image);

} // namespace kv::pictures
