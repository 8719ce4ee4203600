#pragma once

#include <QImage>

// The colour adjustments of the picture editors. Each returns a new picture in RGB32 (ARGB32 when the
// source has an alpha channel, which is kept); a null picture stays null. Results are rounded to the
// nearest value and clipped to 0..255.
namespace kv::pictures {

// contrast -100..100 scales each channel around 128 by (100 + contrast) / 100; brightness -100..100 then
// adds brightness * 2.55.
QImage adjustContrast(const QImage& picture, int contrast, int brightness);

// hue -180..180 degrees turns the hue (grey stays grey); saturation and value -100..100 add that percent
// of the full range.
QImage adjustHsv(const QImage& picture, int hue, int saturation, int value);
// The same in the HSL model: hue, saturation and lightness.
QImage adjustHsl(const QImage& picture, int hue, int saturation, int lightness);

// Adds red, green and blue (-255..255) to each pixel.
QImage adjustRgb(const QImage& picture, int red, int green, int blue);

// Histogram equalization of each colour channel on its own: a channel's values are spread so that its
// cumulative histogram becomes a straight line; a channel of one value is left as it is.
QImage equalizeHistogram(const QImage& picture);

// A frequency filter over each colour channel: frequencies within radius percent of the highest one are
// kept (lowPass) or cleared (high pass, which keeps the average so the picture keeps its brightness).
QImage fftFilter(const QImage& picture, int radius, bool lowPass);

// value = 255 * (value / 255) ^ (1 / gamma); gamma 0.1..10, 1 changes nothing.
QImage adjustGamma(const QImage& picture, double gamma);

// Sharpening with the four neighbours: value + amount/100 * (4 * value - neighbours); the edge repeats.
QImage sharpen(const QImage& picture, int amount);

} // namespace kv::pictures
