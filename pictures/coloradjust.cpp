/*
 * Colour adjustments that each copy a picture into a 32-bit RGB32 or ARGB32 working copy and
 * rewrite its colour channels, leaving alpha as it was. Per-value adjustments (contrast, gamma)
 * build a 256-entry table and run it through mapChannels; per-pixel ones (HSV, HSL, RGB) pass a
 * lambda to mapPixels; equalization builds one table per channel from the picture's own histogram.
 * The frequency filter pads each channel into a power-of-two complex plane, runs the radix-2 fft
 * over rows and then columns, clears frequencies by distance and transforms back. Sharpening reads
 * neighbours from an unchanged source copy.
 */
#include "pictures/coloradjust.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace kv::pictures {

namespace {

// Converting to a 32-bit format lets every scan line be read as an array of QRgb, whatever the
// source format; the alpha channel survives only when the source had one.
QImage working(const QImage& picture)
{
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Rounds half away from zero, then clamps: 127.5 gives 128, -3 gives 0, 300 gives 255.
int clip(double v)
{
    return std::clamp(int(std::lround(v)), 0, 255);
}

// Applies one table to the three colour channels.
QImage mapChannels(const QImage& picture, const std::array<int, 256>& table)
{
    if (picture.isNull())
        return picture;
    QImage out = working(picture);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgba(table[qRed(line[x])], table[qGreen(line[x])], table[qBlue(line[x])], qAlpha(line[x]));
    }
    return out;
}

// f receives the whole pixel and returns a colour whose alpha is ignored: the alpha of the working
// pixel is put back, so a lambda built on qRgb or QColor::rgb cannot make a pixel opaque.
template <typename F>
QImage mapPixels(const QImage& picture, F f)
{
    if (picture.isNull())
        return picture;
    QImage out = working(picture);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = f(line[x]);
            line[x] = qRgba(qRed(c), qGreen(c), qBlue(c), qAlpha(line[x]));
        }
    }
    return out;
}

// QColor reports -1 as the hue of a grey, which is kept so grey stays grey; otherwise the sum is
// wrapped into 0..359, the extra + 360 undoing the negative remainder of C++: 10 - 180 gives -170
// % 360 = -170, then 190.
int turn(int h, int hue)
{
    return h < 0 ? h : ((h + hue) % 360 + 360) % 360;
}

// percent scales the full 0..255 range: with 50 the step is 127.5, so 100 becomes lround(227.5) =
// 228, and the result is clipped.
int addPercent(int v, int percent)
{
    return clip(v + percent * 2.55);
}

// Single precision: a 12-megapixel picture pads to 4096 x 4096, and doubles would take twice the memory.
using Complex = std::complex<float>;

// exp(-+2 pi i k / n) for k below n / 2: the twiddles of a transform of length n.
std::vector<Complex> twiddles(int n, bool inverse)
{
    // At least one entry, so a transform of length 1, which uses no twiddle, still gets a table;
    // for n = 8 the entries are the angles 0, 45, 90 and 135 degrees, negated for the forward
    // transform.
    std::vector<Complex> table(std::max(1, n / 2));
    for (int k = 0; k < n / 2; ++k)
        table[k] = std::polar(1.0f, float(2 * M_PI * k / n * (inverse ? 1 : -1)));
    return table;
}

// In-place radix-2 transform of data[0], data[stride], ... (n a power of two) with the twiddles of n; taken
// from one table, no error builds up along a long butterfly row.
void fft(Complex* data, int n, int stride, bool inverse, const std::vector<Complex>& twiddle)
{
    // Bit-reversal permutation: j is kept as i with its log2(n) bits reversed by carrying from the
    // top bit down; for n = 8, i = 1 pairs with j = 4 and i = 3 with j = 6. Swapping only when i <
    // j moves each pair once.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i * stride], data[j * stride]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        // A butterfly of length len needs the twiddles of len, which are every step-th entry of
        // the table of n: for n = 8 and len = 4, k = 1 uses entry 2.
        const int step = n / len;
        for (int i = 0; i < n; i += len) {
            for (int k = 0; k < len / 2; ++k) {
                const Complex u = data[(i + k) * stride];
                const Complex v = data[(i + k + len / 2) * stride] * twiddle[k * step];
                data[(i + k) * stride] = u + v;
                data[(i + k + len / 2) * stride] = u - v;
            }
        }
    }
    // Only the inverse divides by n, so a forward then an inverse pass returns the input.
    if (inverse)
        for (int i = 0; i < n; ++i)
            data[i * stride] /= float(n);
}

// Smallest power of two not below n: 1 for 0 or 1, 1024 for 1000.
int powerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

QImage adjustContrast(const QImage& picture, int contrast, int brightness)
{
    std::array<int, 256> table{};
    // contrast -100 flattens everything to 128 + offset, 0 gives factor 1, 100 doubles distances
    // from 128: with contrast 50 and brightness 10, 200 maps to 72 * 1.5 + 128 + 25.5 = 261.5,
    // clipped to 255.
    const double factor = (100.0 + std::clamp(contrast, -100, 100)) / 100.0;
    const double offset = std::clamp(brightness, -100, 100) * 2.55;
    for (int v = 0; v < 256; ++v)
        table[v] = clip((v - 128) * factor + 128 + offset);
    return mapChannels(picture, table);
}

QImage adjustHsv(const QImage& picture, int hue, int saturation, int value)
{
    // The lambda captures the three amounts by reference; the round trip through QColor works on
    // whole-number hue, saturation and value.
    return mapPixels(picture, [&](QRgb p) {
        int h, s, v;
        QColor::fromRgb(p).getHsv(&h, &s, &v);
        return QColor::fromHsv(turn(h, hue), addPercent(s, saturation), addPercent(v, value)).rgb();
    });
}

QImage adjustHsl(const QImage& picture, int hue, int saturation, int lightness)
{
    return mapPixels(picture, [&](QRgb p) {
        int h, s, l;
        QColor::fromRgb(p).getHsl(&h, &s, &l);
        return QColor::fromHsl(turn(h, hue), addPercent(s, saturation), addPercent(l, lightness)).rgb();
    });
}

QImage adjustRgb(const QImage& picture, int red, int green, int blue)
{
    return mapPixels(picture, [&](QRgb p) {
        // Amounts are added as they are, unlike the percentages of the HSV and HSL variants;
        // mapPixels restores the alpha.
        return qRgb(clip(qRed(p) + red), clip(qGreen(p) + green), clip(qBlue(p) + blue));
    });
}

QImage equalizeHistogram(const QImage& picture)
{
    if (picture.isNull())
        return picture;
    QImage out = working(picture);
    // A 64-bit count, as width times height can pass the int range.
    const qint64 count = qint64(out.width()) * out.height();
    // One table per channel, in the red, green, blue order that the shift 16 - 8 * c follows.
    std::array<std::array<int, 256>, 3> table{};
    for (int c = 0; c < 3; ++c) {
        std::array<qint64, 256> cdf{};
        for (int y = 0; y < out.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(out.constScanLine(y));
            for (int x = 0; x < out.width(); ++x)
                ++cdf[(line[x] >> (16 - 8 * c)) & 0xff];
        }
        // cdf becomes cumulative in place; first stays 0 until a non-empty bin is reached, so it
        // catches the cumulative count at the lowest value that occurs.
        qint64 first = 0;
        for (int v = 0; v < 256; ++v) {
            if (v > 0)
                cdf[v] += cdf[v - 1];
            if (first == 0)
                first = cdf[v];
        }
        // The lowest occurring value maps to 0 and the highest to 255: with five pixels at 10 and
        // five at 20, first is 5 and count 10, so 10 maps to 0 and 20 to 5 * 255 / 5 = 255. When
        // one value fills the channel, count equals first and the identity avoids dividing by
        // zero.
        for (int v = 0; v < 256; ++v)
            table[c][v] = count == first ? v : clip(double(cdf[v] - first) * 255.0 / double(count - first));
    }
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgba(table[0][qRed(line[x])], table[1][qGreen(line[x])], table[2][qBlue(line[x])],
                            qAlpha(line[x]));
    }
    return out;
}

QImage fftFilter(const QImage& picture, int radius, bool lowPass)
{
    if (picture.isNull())
        return picture;
    QImage out = working(picture);
    const int w = out.width(), h = out.height();
    // Padded to powers of two by repeating the edge, so a plain border adds no frequencies.
    const int pw = powerOfTwo(w), ph = powerOfTwo(h);
    // radius is a percent of the largest normalized distance, so 100 keeps or clears every
    // frequency but the average.
    const double limit = std::clamp(radius, 0, 100) / 100.0;
    // One row-major complex plane of pw by ph, reused by both passes.
    std::vector<Complex> plane(size_t(pw) * ph);
    // Columns are copied out and back: a transform along a stride of a whole row misses the cache at every step.
    std::vector<Complex> column(ph);
    // Twiddles are built once per length and direction and shared by every row or column.
    const std::vector<Complex> rowForward = twiddles(pw, false), rowInverse = twiddles(pw, true);
    const std::vector<Complex> colForward = twiddles(ph, false), colInverse = twiddles(ph, true);
    const auto columns = [&](bool inverse) {
        for (int x = 0; x < pw; ++x) {
            for (int y = 0; y < ph; ++y)
                column[y] = plane[size_t(y) * pw + x];
            fft(column.data(), ph, 1, inverse, inverse ? colInverse : colForward);
            for (int y = 0; y < ph; ++y)
                plane[size_t(y) * pw + x] = column[y];
        }
    };
    // The filter keeps a real signal real, so two channels go through one transform: one as the real part,
    // one as the imaginary part. Red with green, then blue alone.
    const int shifts[2][2] = {{16, 8}, {0, -1}};
    // Each pass fills the plane, transforms rows then columns, filters, and undoes the columns
    // then the rows before writing its channels back.
    for (const auto& pair : shifts) {
        // A shift of -1 marks the absent second channel of the blue pass, whose imaginary part is
        // then zero.
        const auto value = [](QRgb p, int shift) { return shift < 0 ? 0.0f : float((p >> shift) & 0xff); };
        for (int y = 0; y < ph; ++y) {
            // Rows and columns past the picture repeat its last row and column.
            const auto* line = reinterpret_cast<const QRgb*>(out.constScanLine(std::min(y, h - 1)));
            for (int x = 0; x < pw; ++x) {
                const QRgb p = line[std::min(x, w - 1)];
                plane[size_t(y) * pw + x] = Complex(value(p, pair[0]), value(p, pair[1]));
            }
        }
        for (int y = 0; y < ph; ++y)
            fft(plane.data() + size_t(y) * pw, pw, 1, false, rowForward);
        columns(false);
        for (int y = 0; y < ph; ++y) {
            // Index y stands for min(y, ph - y) because indices above half are the negative
            // frequencies; dividing by half the length gives 0..1: with ph = 8, y = 5 gives 3 / 4
            // = 0.75.
            const double fy = ph > 1 ? std::min(y, ph - y) / (ph / 2.0) : 0.0;
            for (int x = 0; x < pw; ++x) {
                if (x == 0 && y == 0)
                    continue; // the average stays
                const double fx = pw > 1 ? std::min(x, pw - x) / (pw / 2.0) : 0.0;
                // Dividing by the square root of 2 makes the corner frequency, fx = fy = 1, a
                // distance of 1, so radius 100 reaches every frequency; 1e-9 keeps a distance
                // equal to the limit inside despite rounding.
                const double d = std::sqrt(fx * fx + fy * fy) / std::sqrt(2.0);
                const bool within = d <= limit + 1e-9;
                // A low pass clears what lies outside the limit, a high pass what lies within.
                if (within != lowPass)
                    plane[size_t(y) * pw + x] = 0;
            }
        }
        columns(true);
        for (int y = 0; y < ph; ++y)
            fft(plane.data() + size_t(y) * pw, pw, 1, true, rowInverse);
        // Only the original w by h area is written back; the padding is dropped.
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const Complex v = plane[size_t(y) * pw + x];
                // Each channel's byte is masked out and replaced by the clipped real or imaginary
                // part, leaving the other channels and alpha as they were.
                QRgb p = (line[x] & ~(QRgb(0xff) << pair[0])) | (QRgb(clip(v.real())) << pair[0]);
                if (pair[1] >= 0)
                    p = (p & ~(QRgb(0xff) << pair[1])) | (QRgb(clip(v.imag())) << pair[1]);
                line[x] = p;
            }
        }
    }
    return out;
}

QImage adjustGamma(const QImage& picture, double gamma)
{
    std::array<int, 256> table{};
    // gamma above 1 brightens: gamma 2 maps 64 to 255 * sqrt(64 / 255), about 127.7, so 128; 0 and
    // 255 map to themselves for every gamma.
    const double g = std::clamp(gamma, 0.1, 10.0);
    for (int v = 0; v < 256; ++v)
        table[v] = clip(255.0 * std::pow(v / 255.0, 1.0 / g));
    return mapChannels(picture, table);
}

QImage sharpen(const QImage& picture, int amount)
{
    if (picture.isNull())
        return picture;
    // The kernel reads src and writes out, so each pixel sees its neighbours' original values, not
    // sharpened ones.
    const QImage src = working(picture);
    QImage out = src;
    const int w = src.width(), h = src.height();
    // amount 100 gives a = 1: a pixel of 100 with four neighbours of 80 becomes 100 + (400 - 320)
    // = 180.
    const double a = amount / 100.0;
    for (int y = 0; y < h; ++y) {
        const auto* up = reinterpret_cast<const QRgb*>(src.constScanLine(std::max(y - 1, 0)));
        const auto* mid = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        const auto* down = reinterpret_cast<const QRgb*>(src.constScanLine(std::min(y + 1, h - 1)));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Neighbours past the border are clamped to the edge pixel; a flat area gives 4 * v -
            // neighbours = 0 and stays as it is.
            const QRgb n[4] = {up[x], down[x], mid[std::max(x - 1, 0)], mid[std::min(x + 1, w - 1)]};
            auto channel = [&](int (*get)(QRgb)) {
                const int v = get(mid[x]);
                return clip(v + a * (4 * v - get(n[0]) - get(n[1]) - get(n[2]) - get(n[3])));
            };
            line[x] = qRgba(channel(qRed), channel(qGreen), channel(qBlue), qAlpha(mid[x]));
        }
    }
    return out;
}

} // namespace kv::pictures
