/*
 * Scales a QImage to a requested size with the chosen filter. The source is first brought to
 * 32-bit pixels, premultiplied when it has alpha. Nearest and the two projections pick whole
 * source pixels. Every kernel filter runs as two separable passes. For each axis, contributions
 * lists each target pixel's fixed-point source weights. The horizontal pass then builds an image
 * of target width and source height, and the vertical pass turns that into the target. Colours are
 * cleaned up afterwards, the source resolution is copied, and alpha images go back to straight
 * ARGB32.
 */
#include "pictures/resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv::pictures {

namespace {

// Weights are fixed point with this many fraction bits; sums of 255 x weights stay far inside 32 bits.
constexpr int kBits = 14;
// A weight of 1.0 is kOne, 16384. kRound is half of it, added before the shift so the result
// rounds to nearest.
constexpr int kOne = 1 << kBits;
constexpr int kRound = 1 << (kBits - 1);

// The normalised sinc, sin(pi x)/(pi x). At 0 it returns 1 directly, since the division would be
// 0/0.
double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

// Cubic of the (B, C) family (Mitchell-Netravali).
double cubicBC(double x, double b, double c)
{
    // Symmetric, with one cubic piece below 1 and another from 1 to 2. It is zero from 2 on, which
    // matches a support of 2.
    x = std::fabs(x);
    if (x < 1.0)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6.0;
    if (x < 2.0)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6.0;
    return 0.0;
}

// support is the half-width of the kernel in source pixels before any stretching. weight is called
// on the distance from the target pixel's centre.
struct Kernel
{
    double support;
    double (*weight)(double);
    bool widen; // on reduction the kernel stretches over the source pixels of one target pixel
};

// Triangle/Linear and FastLinear/Bilinear share one tent and differ only in widen. Without
// widening, a reduction samples only the source pixels within one pixel of each centre. Any filter
// not listed falls to Lanczos3.
Kernel kernelOf(ResampleFilter filter)
{
    switch (filter) {
    case ResampleFilter::Triangle:
    case ResampleFilter::Linear:
        return {1.0, [](double x) { x = std::fabs(x); return x < 1.0 ? 1.0 - x : 0.0; }, true};
    case ResampleFilter::FastLinear:
    case ResampleFilter::Bilinear:
        return {1.0, [](double x) { x = std::fabs(x); return x < 1.0 ? 1.0 - x : 0.0; }, false};
    case ResampleFilter::Hermite:
        return {1.0, [](double x) { x = std::fabs(x); return x < 1.0 ? (2 * x - 3) * x * x + 1 : 0.0; }, true};
    case ResampleFilter::Bell:
        return {1.5,
                [](double x) {
                    x = std::fabs(x);
                    if (x < 0.5)
                        return 0.75 - x * x;
                    if (x < 1.5)
                        return 0.5 * (x - 1.5) * (x - 1.5);
                    return 0.0;
                },
                true};
    case ResampleFilter::BSpline:
        return {2.0, [](double x) { return cubicBC(x, 1.0, 0.0); }, true};
    case ResampleFilter::Mitchell:
        return {2.0, [](double x) { return cubicBC(x, 1.0 / 3.0, 1.0 / 3.0); }, true};
    case ResampleFilter::Bicubic:
        return {2.0, [](double x) { return cubicBC(x, 0.0, 0.5); }, true};
    case ResampleFilter::Lanczos3:
    default:
        return {3.0, [](double x) { return std::fabs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }, true};
    }
}

// For each target pixel along one axis: the first source pixel and the fixed-point weights.
struct Contributions
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset; // into weights
    std::vector<int> weights;
};

// Worked example: Linear from 400 to 100 pixels gives scale 4, stretch 4 and support 4. Target 0
// has centre 2.0, so the window [-2, 6) clips to [0, 6). Its raw weights are 0.625, 0.875, 0.875,
// 0.625, 0.375 and 0.125, which total 3.5 before they are normalised.
Contributions contributions(int srcSize, int dstSize, const Kernel& kernel)
{
    Contributions c;
    c.first.resize(dstSize);
    c.count.resize(dstSize);
    c.offset.resize(dstSize);
    const double scale = double(srcSize) / dstSize;
    // Only a widening kernel on a reduction is stretched. An enlargement keeps the kernel at its
    // own width.
    const double stretch = kernel.widen && scale > 1.0 ? scale : 1.0;
    const double support = kernel.support * stretch;
    std::vector<double> w;
    for (int i = 0; i < dstSize; ++i) {
        // This is the middle of target pixel i in source coordinates. For example, scale 4 and i =
        // 1 give 6.0.
        const double centre = (i + 0.5) * scale;
        int lo = int(std::floor(centre - support));
        int hi = int(std::ceil(centre + support));
        // At the image edges the window is clipped. Dividing by total below makes the fewer
        // remaining weights still sum to one.
        lo = std::max(lo, 0);
        hi = std::min(hi, srcSize);
        w.clear();
        double total = 0;
        for (int j = lo; j < hi; ++j) {
            const double v = kernel.weight((j + 0.5 - centre) / stretch);
            w.push_back(v);
            total += v;
        }
        // Trim zero weights at both ends.
        int a = 0;
        int b = int(w.size());
        while (a < b && w[a] == 0.0)
            ++a;
        while (b > a && w[b - 1] == 0.0)
            --b;
        // Either every weight in the window is zero, or positive and negative lobes cancel to a
        // total of 0. In both cases one source pixel takes the full weight.
        if (a == b || total == 0.0) {
            // Nothing reaches this pixel: take the nearest source pixel.
            c.first[i] = std::clamp(int(centre), 0, srcSize - 1);
            c.count[i] = 1;
            c.offset[i] = int(c.weights.size());
            c.weights.push_back(kOne);
            continue;
        }
        c.first[i] = lo + a;
        c.count[i] = b - a;
        c.offset[i] = int(c.weights.size());
        int sum = 0;
        int biggest = 0;
        for (int k = a; k < b; ++k) {
            // Each weight is normalised so the row sums to about kOne. Mitchell, Bicubic and
            // Lanczos3 can produce negative entries.
            const int fixed = int(std::lround(w[k] / total * kOne));
            c.weights.push_back(fixed);
            sum += fixed;
            // The largest magnitude is tracked so the rounding remainder goes where its relative
            // error is smallest.
            if (std::abs(fixed) > std::abs(c.weights[c.offset[i] + biggest]))
                biggest = k - a;
        }
        // Rounding must not change the total: a flat area stays flat.
        c.weights[c.offset[i] + biggest] += kOne - sum;
    }
    return c;
}

// Turns a fixed-point sum into a byte and clamps it, because negative lobes can push a sum outside
// 0..255. For example, 255 x 16384 + 8192 shifted right by 14 gives 255.
inline uchar clampByte(int v)
{
    v = (v + kRound) >> kBits;
    return uchar(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Rows of 4-byte pixels: horizontal pass from src (sw wide) into dst (dw wide), rows [0, h).
void horizontal(const uchar* src, qsizetype srcStride, uchar* dst, qsizetype dstStride, int h, int dw,
                const Contributions& c)
{
    // Each of the four bytes of a pixel is filtered on its own, so the channel order does not
    // matter here.
    for (int y = 0; y < h; ++y) {
        const uchar* s = src + y * srcStride;
        uchar* d = dst + y * dstStride;
        for (int x = 0; x < dw; ++x) {
            const int* w = c.weights.data() + c.offset[x];
            const uchar* p = s + 4 * c.first[x];
            int a0 = 0, a1 = 0, a2 = 0, a3 = 0;
            for (int k = 0; k < c.count[x]; ++k, p += 4) {
                a0 += w[k] * p[0];
                a1 += w[k] * p[1];
                a2 += w[k] * p[2];
                a3 += w[k] * p[3];
            }
            d[4 * x] = clampByte(a0);
            d[4 * x + 1] = clampByte(a1);
            d[4 * x + 2] = clampByte(a2);
            d[4 * x + 3] = clampByte(a3);
        }
    }
}

// Vertical pass: each target row sums whole source rows, so the inner loop runs along the row.
void vertical(const uchar* src, qsizetype srcStride, uchar* dst, qsizetype dstStride, int rowBytes, int dh,
              const Contributions& c)
{
    // There is one accumulator per byte of a row, reused for every target row.
    std::vector<int> acc(rowBytes);
    for (int y = 0; y < dh; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const int* w = c.weights.data() + c.offset[y];
        for (int k = 0; k < c.count[y]; ++k) {
            // The row first[y] + k always stays inside [0, source height), because contributions
            // clips its windows and the fallback clamps.
            const uchar* s = src + (c.first[y] + k) * srcStride;
            const int wk = w[k];
            int* a = acc.data();
            for (int i = 0; i < rowBytes; ++i)
                a[i] += wk * s[i];
        }
        uchar* d = dst + y * dstStride;
        for (int i = 0; i < rowBytes; ++i)
            d[i] = clampByte(acc[i]);
    }
}

// Each target pixel copies the source pixel under its centre. The column indices are computed once
// and shared by all rows. The raw 32-bit access relies on the format that resampleImage converts
// to.
QImage nearest(const QImage& src, int width, int height)
{
    QImage out(width, height, src.format());
    const double sx = double(src.width()) / width;
    const double sy = double(src.height()) / height;
    std::vector<int> xs(width);
    for (int x = 0; x < width; ++x)
        xs[x] = std::min(int((x + 0.5) * sx), src.width() - 1);
    for (int y = 0; y < height; ++y) {
        const auto* s = reinterpret_cast<const quint32*>(src.constScanLine(std::min(int((y + 0.5) * sy), src.height() - 1)));
        auto* d = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < width; ++x)
            d[x] = s[xs[x]];
    }
    return out;
}

// Each target pixel takes the darkest (or lightest) source pixel of its area, by brightness.
QImage project(const QImage& src, int width, int height, bool darkest)
{
    QImage out(width, height, src.format());
    const double sx = double(src.width()) / width;
    const double sy = double(src.height()) / height;
    for (int y = 0; y < height; ++y) {
        // Target row y covers source rows [y0, y1). The clamp keeps at least one row, so an
        // enlargement still picks a pixel.
        const int y0 = std::min(int(y * sy), src.height() - 1);
        const int y1 = std::clamp(int(std::ceil((y + 1) * sy)), y0 + 1, src.height());
        auto* d = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int x0 = std::min(int(x * sx), src.width() - 1);
            const int x1 = std::clamp(int(std::ceil((x + 1) * sx)), x0 + 1, src.width());
            quint32 best = 0;
            // The start value is outside 0..255, so the first pixel of the area always replaces
            // it.
            int bestGray = darkest ? 1 << 30 : -1;
            for (int yy = y0; yy < y1; ++yy) {
                const auto* s = reinterpret_cast<const quint32*>(src.constScanLine(yy));
                for (int xx = x0; xx < x1; ++xx) {
                    const int g = qGray(s[xx]);
                    if (darkest ? g < bestGray : g > bestGray) {
                        bestGray = g;
                        best = s[xx];
                    }
                }
            }
            d[x] = best;
        }
    }
    return out;
}

} // namespace

// An index out of range yields Lanczos3.
ResampleFilter resampleFilterOf(int index)
{
    if (index < 0 || index >= kResampleFilterCount)
        return ResampleFilter::Lanczos3;
    return ResampleFilter(index);
}

QImage resampleImage(const QImage& source, int width, int height, ResampleFilter filter)
{
    // A null source or a size below 1 returns a null image.
    if (source.isNull() || width < 1 || height < 1)
        return {};
    const bool alpha = source.hasAlphaChannel();
    // Alpha is premultiplied while filtering, so that transparent pixels do not colour their neighbours.
    const QImage src = source.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QImage out;
    switch (filter) {
    case ResampleFilter::None:
    case ResampleFilter::Nearest:
        out = nearest(src, width, height);
        break;
    case ResampleFilter::ProjectBW:
    case ResampleFilter::ProjectWB:
        out = project(src, width, height, filter == ResampleFilter::ProjectBW);
        break;
    default: {
        const Kernel kernel = kernelOf(filter);
        const Contributions cx = contributions(src.width(), width, kernel);
        const Contributions cy = contributions(src.height(), height, kernel);
        // The intermediate image already has the target width but still the source height, so the
        // vertical pass reads it row by row.
        QImage mid(width, src.height(), src.format());
        horizontal(src.constBits(), src.bytesPerLine(), mid.bits(), mid.bytesPerLine(), src.height(), width, cx);
        out = QImage(width, height, src.format());
        // Each row is processed as width x 4 bytes, treating the pixels as flat bytes.
        vertical(mid.constBits(), mid.bytesPerLine(), out.bits(), out.bytesPerLine(), width * 4, height, cy);
        if (alpha) {
            // Negative lobes may leave a colour above its alpha.
            for (int y = 0; y < height; ++y) {
                auto* p = reinterpret_cast<quint32*>(out.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    const int a = qAlpha(p[x]);
                    // In premultiplied form no colour may exceed alpha, so each channel is cut
                    // down to it.
                    p[x] = qRgba(std::min(qRed(p[x]), a), std::min(qGreen(p[x]), a), std::min(qBlue(p[x]), a), a);
                }
            }
        } else {
            // RGB32 keeps its unused byte at 0xFF.
            for (int y = 0; y < height; ++y) {
                auto* p = reinterpret_cast<quint32*>(out.scanLine(y));
                for (int x = 0; x < width; ++x)
                    p[x] |= 0xFF000000u;
            }
        }
        break;
    }
    }
    // The resolution of the original source is kept, whichever filter ran.
    out.setDotsPerMeterX(source.dotsPerMeterX());
    out.setDotsPerMeterY(source.dotsPerMeterY());
    // Alpha images are returned unpremultiplied as ARGB32. Images without alpha stay RGB32.
    if (alpha)
        out = out.convertToFormat(QImage::Format_ARGB32);
    return out;
}

} // namespace kv::pictures
