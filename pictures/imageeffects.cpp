/*
 * Pixel operations on QImage; each returns a new image and hands a null input back unchanged.
 * addSoftShadow copies the image's alpha into an integer plane sized for both image and shadow. It
 * blurs that plane with three pairs of horizontal and vertical boxBlur passes, colours it, and
 * draws the image over it. enlargeCanvas and autoWhiteBalance work directly on the pixels.
 */
#include "pictures/imageeffects.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace kv::pictures {

namespace {

// One box blur pass over a plane of alpha values, along rows (horizontal) or columns.
void boxBlur(std::vector<int>& plane, int w, int h, int r, bool horizontal)
{
    if (r <= 0)
        return;
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // The line is copied first because the results overwrite values the running sum still needs.
    std::vector<int> line(length);
    const int window = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> int& { return horizontal ? plane[size_t(l) * w + i] : plane[size_t(i) * w + l]; };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum = 0;
        // Positions outside the line count as zero while the divisor stays the full window, so
        // edges fade: r = 1 on [9, 9, 9] gives [6, 9, 6].
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = sum / window;
            // The window slides by dropping the value at i - r and adding the one at i + r + 1.
            const int out = i - r;
            const int in = i + r + 1;
            if (out >= 0)
                sum -= line[out];
            if (in < length)
                sum += line[in];
        }
    }
}

} // namespace

QImage enlargeCanvas(const QImage& image, int extraWidth, int extraHeight, const QColor& fill)
{
    if (image.isNull())
        return image;
    // Negative extras count as zero, so the canvas never shrinks.
    const int w = image.width() + std::max(0, extraWidth);
    const int h = image.height() + std::max(0, extraHeight);
    QImage out(w, h, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    out.fill(fill);
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    QPainter p(&out);
    // Integer halves put an odd extra pixel on the right or bottom: 100 wide plus 5 gives a left
    // margin of 2 and a right margin of 3.
    p.drawImage((w - image.width()) / 2, (h - image.height()) / 2, image);
    p.end();
    return out;
}

QImage addSoftShadow(const QImage& image, int radius, int dx, int dy, const QColor& color, int intensity)
{
    if (image.isNull())
        return image;
    radius = std::clamp(radius, 0, 1000);
    intensity = std::clamp(intensity, 0, 100);
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int iw = src.width();
    const int ih = src.height();
    // The shadow rectangle, in the picture's coordinates, and the bounding box of both.
    const int sx0 = dx - radius;
    const int sy0 = dy - radius;
    const int sx1 = dx + iw + radius;
    const int sy1 = dy + ih + radius;
    const int left = std::min(0, sx0);
    const int top = std::min(0, sy0);
    const int right = std::max(iw, sx1);
    const int bottom = std::max(ih, sy1);
    const int w = right - left;
    const int h = bottom - top;

    // The image's alpha in a plane as big as the result, at the shadow's place, blurred three times (close to a
    // Gaussian).
    std::vector<int> plane(size_t(w) * h, 0);
    // ox and oy place the unblurred shadow in the plane; in the example above, ox is 10.
    const int ox = dx - left;
    const int oy = dy - top;
    for (int y = 0; y < ih; ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        int* d = plane.data() + size_t(y + oy) * w + ox;
        for (int x = 0; x < iw; ++x)
            d[x] = qAlpha(s[x]);
    }
    // The three pass radii add up to radius: 10 gives 3, 3 and 4, and 1 gives 0, 0 and 1. Radius 0
    // skips blurring and gives a sharp shadow.
    const int r = (radius + 1) / 3;
    for (int pass = 0; pass < 3 && radius > 0; ++pass) {
        const int rr = pass == 2 ? std::max(0, radius - 2 * r) : r;
        boxBlur(plane, w, h, rr, true);
        boxBlur(plane, w, h, rr, false);
    }

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int* s = plane.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            // Intensity scales the blurred alpha: 255 at 50 percent gives 127.
            const int a = s[x] * intensity / 100;
            d[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    QPainter p(&out);
    // The offset of -left, -top puts the image where the bounding box placed it, over the shadow.
    p.drawImage(-left, -top, src);
    p.end();
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out.convertToFormat(QImage::Format_ARGB32);
}

QImage autoWhiteBalance(const QImage& image)
{
    if (image.isNull())
        return image;
    QImage result = image.convertToFormat(QImage::Format_RGB32);
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < result.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(result.constScanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            sum[0] += qRed(line[x]);
            sum[1] += qGreen(line[x]);
            sum[2] += qBlue(line[x]);
        }
    }
    // Channel sums stand in for averages, since all three share the pixel count: sums of 300, 150
    // and 150 give grey 200 and gains of 0.67, 1.33 and 1.33.
    const double grey = (sum[0] + sum[1] + sum[2]) / 3.0;
    double gain[3];
    for (int c = 0; c < 3; ++c)
        gain[c] = sum[c] > 0 ? grey / sum[c] : 1.0;
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const auto channel = [&](int value, int c) { return qBound(0, int(value * gain[c] + 0.5), 255); };
            line[x] = qRgb(channel(qRed(line[x]), 0), channel(qGreen(line[x]), 1), channel(qBlue(line[x]), 2));
        }
    }
    return result;
}

} // namespace kv::pictures
