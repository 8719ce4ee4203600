// The resampling filters against ImageMagick's own, and the properties every filter must keep.

#include "pictures/imageeffects.h"
#include "pictures/resample.h"
#include "tests/pictures/picturesfixture.h"

#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

using kv::pictures::ResampleFilter;
using kv::pictures::resampleImage;

namespace {

// A chart with gradients, fine lines, circles and text.
QImage chart()
{
    // RGB32 makes every pixel opaque, so psnr, which reads only red, green and blue, compares all
    // of the content. The 600x450 size is 4:3, close to the ratio of every target size used below.
    QImage image(600, 450, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 450);
    g.setColorAt(0, Qt::yellow);
    g.setColorAt(0.5, QColor(20, 120, 200));
    g.setColorAt(1, Qt::darkRed);
    // The gradient fills the whole rectangle first, so every pixel is set before the lines,
    // ellipses and text are drawn over it.
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 30; ++i) {
        // Hues step by 12 over 30 passes, from 0 to 348. Pen widths cycle 1, 2, 3, so the filters
        // meet lines of several thicknesses.
        p.setPen(QPen(QColor::fromHsv(i * 12, 255, 200), 1 + i % 3));
        // Each line slants differently from top to bottom, from (10,10)-(300,440) for i = 0 to
        // (561,10)-(97,440) for i = 29. The lines therefore cross and give fine detail.
        p.drawLine(10 + i * 19, 10, 300 - i * 7, 440);
        // The ellipses share the centre (450,220) and grow by 4 and 3 pixels per pass, from 10x8
        // up to 126x95.
        p.drawEllipse(QPoint(450, 220), 10 + i * 4, 8 + i * 3);
    }
    p.setPen(Qt::black);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(28);
    p.setFont(f);
    p.drawText(QRect(320, 360, 270, 80), Qt::AlignLeft, QStringLiteral("Kolvanta 0123"));
    // Ending the painter before the image is returned finishes all drawing on it.
    p.end();
    return image;
}

// Peak signal-to-noise ratio in decibels over red, green and blue, ignoring alpha. Pixels of b are
// read at a's coordinates, so b must be at least as large as a. For example, an mse of 6.5 gives
// 10 * log10(65025 / 6.5), about 40 dB.
double psnr(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int dr = qRed(p) - qRed(q);
            const int dg = qGreen(p) - qGreen(q);
            const int db = qBlue(p) - qBlue(q);
            // A pixel adds at most 3 * 255 * 255 = 195075, and the total is kept in a double, so
            // even large images cannot overflow it.
            sum += dr * dr + dg * dg + db * db;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    // Identical images return 99 rather than taking the log of a division by zero, and 99 passes
    // every lower bound used here.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Each filter is compared with the ImageMagick filter named beside it at a reduction, an odd-sized
// reduction and an enlargement. Every pair must come within 38 dB.
TEST(Resample, FollowsImageMagicksFilters)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("chart.png"));
    // Saving to PNG is lossless, so ImageMagick and resampleImage both start from the very same
    // pixels.
    ASSERT_TRUE(chart().save(source));
    // Linear and Triangle are both held to ImageMagick's Triangle filter, and Bell to its
    // Quadratic filter.
    const struct
    {
        ResampleFilter filter;
        const char* magick;
    } cases[] = {
        {ResampleFilter::Lanczos3, "Lanczos"}, {ResampleFilter::Mitchell, "Mitchell"},
        {ResampleFilter::Triangle, "Triangle"}, {ResampleFilter::Linear, "Triangle"},
        {ResampleFilter::Hermite, "Hermite"},  {ResampleFilter::Bell, "Quadratic"},
        {ResampleFilter::BSpline, "Spline"},   {ResampleFilter::Bicubic, "Catrom"},
    };
    // The source is loaded back from the saved file rather than taken from chart() again, so both
    // sides get byte-identical input.
    const QImage original(source);
    for (const QSize size : {QSize(200, 150), QSize(451, 338), QSize(900, 675)}) {
        for (const auto& c : cases) {
            // The output name carries the filter and the width, for example "im-Lanczos-200.png",
            // which the checks after the loops open again.
            const QString out = dir.filePath(QStringLiteral("im-%1-%2.png").arg(QLatin1String(c.magick)).arg(size.width()));
            // The "!" after the geometry makes ImageMagick ignore the aspect ratio and give
            // exactly the requested size, just as resampleImage does.
            ASSERT_TRUE(kv::test::runTool(QStringLiteral("convert"),
                                          {source, QStringLiteral("-filter"), QLatin1String(c.magick), QStringLiteral("-resize"),
                                           QStringLiteral("%1x%2!").arg(size.width()).arg(size.height()), out}));
            const QImage ours = resampleImage(original, size.width(), size.height(), c.filter);
            // The size is checked first because psnr reads the reference at the coordinates of
            // ours.
            ASSERT_EQ(ours.size(), size);
            EXPECT_GT(psnr(ours, QImage(out)), 38.0) << c.magick << " to " << size.width();
        }
    }
    // The bound tells filters apart: a reduction without filtering is far from ImageMagick's Lanczos.
    const QImage lanczos(dir.filePath(QStringLiteral("im-Lanczos-200.png")));
    // Nearest must fall below 30 dB. This shows that an unfiltered reduction stays well short of
    // the 38 dB bound.
    EXPECT_LT(psnr(resampleImage(original, 200, 150, ResampleFilter::Nearest), lanczos), 30.0);
    // Even BSpline, which smooths, fails the 38 dB bound against Lanczos. Passing therefore means
    // matching the particular filter, not just any smoothing.
    EXPECT_LT(psnr(resampleImage(original, 200, 150, ResampleFilter::BSpline), lanczos), 38.0);
}

TEST(Resample, EveryFilterGivesTheSizeAndKeepsAFlatPictureFlat)
{
    QImage flat(333, 217, QImage::Format_RGB32);
    flat.fill(QColor(90, 140, 200));
    // 2835 dots per metre is about 72 dpi. The loop checks that every result keeps this value.
    flat.setDotsPerMeterX(2835);
    // Every filter index from 0 to kResampleFilterCount - 1 is turned into the enum and tried.
    for (int f = 0; f < kv::pictures::kResampleFilterCount; ++f) {
        // The sizes are a reduction, an enlargement with a different ratio, and 1x1, where the
        // whole picture collapses into one pixel.
        for (const QSize size : {QSize(100, 65), QSize(700, 400), QSize(1, 1)}) {
            const QImage out = resampleImage(flat, size.width(), size.height(), ResampleFilter(f));
            ASSERT_EQ(out.size(), size) << f;
            EXPECT_EQ(out.dotsPerMeterX(), 2835) << f;
            // A flat input must come out exactly the same colour. Weights that do not add up to
            // one, or edges handled differently from the middle, would show here as changed values
            // at the corners or the centre.
            for (const QPoint p : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1), QPoint(size.width() / 2, size.height() / 2)})
                EXPECT_EQ(out.pixel(p), flat.pixel(0, 0)) << "filter " << f << " at " << p.x() << "," << p.y();
        }
    }
    // Out of range: the default filter.
    EXPECT_EQ(kv::pictures::resampleFilterOf(99), ResampleFilter::Lanczos3);
    // A zero width gives a null image rather than a resized one.
    EXPECT_TRUE(resampleImage(flat, 0, 10, ResampleFilter::Lanczos3).isNull());
}

TEST(Resample, ProjectionFiltersKeepThinLines)
{
    QImage lines(400, 400, QImage::Format_RGB32);
    lines.fill(Qt::white);
    QPainter p(&lines);
    p.setPen(QPen(Qt::black, 1));
    // Reducing by 4 maps source row 201 into output row 50, which covers source rows 200 to 203.
    p.drawLine(0, 201, 399, 201);
    p.end();
    // Reduced to a quarter, the line stays black with the black-on-white projection; a smoothing filter greys it.
    const QImage bw = resampleImage(lines, 100, 100, ResampleFilter::ProjectBW);
    const QImage lanczos = resampleImage(lines, 100, 100, ResampleFilter::Lanczos3);
    // Output row 50 holds the line, and the projection keeps it fully black.
    EXPECT_EQ(qGray(bw.pixel(50, 50)), 0);
    // Output row 20 covers source rows 80 to 83, which are all white.
    EXPECT_EQ(qGray(bw.pixel(50, 20)), 255);
    // Lanczos mixes one black row with three white ones, so the same pixel comes out light grey,
    // above 100.
    EXPECT_GT(qGray(lanczos.pixel(50, 50)), 100);
    // Inverting gives a white line on black for the opposite projection.
    lines.invertPixels();
    const QImage wb = resampleImage(lines, 100, 100, ResampleFilter::ProjectWB);
    EXPECT_EQ(qGray(wb.pixel(50, 50)), 255);
    // Output row 80 covers source rows 320 to 323, which are all black after inverting.
    EXPECT_EQ(qGray(wb.pixel(50, 80)), 0);
}

TEST(Resample, TransparencyDoesNotColourItsNeighbours)
{
    QImage logo(100, 100, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    // The square covers source pixels 25 to 74. At a scale of 2.5 it maps to output pixels 10 to
    // 30.
    p.fillRect(25, 25, 50, 50, Qt::red);
    p.end();
    const QImage small = resampleImage(logo, 40, 40, ResampleFilter::Lanczos3);
    ASSERT_TRUE(small.hasAlphaChannel());
    // The corner lies far outside the square and stays fully transparent.
    EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0);
    // Output (20,20) comes from source pixel 50, deep inside the square, so it must be exactly
    // opaque red.
    EXPECT_EQ(small.pixel(20, 20), qRgba(255, 0, 0, 255));
    // At the edge the colour stays red, only less opaque.
    const QRgb edge = small.pixel(10, 20);
    EXPECT_GT(qAlpha(edge), 0);
    EXPECT_LT(qAlpha(edge), 255);
    // Green must be exactly 0, so no colour other than the red square's may reach the edge pixel.
    EXPECT_EQ(qGreen(edge), 0);
}

TEST(Effects, CanvasGrowthAndSoftShadow)
{
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(Qt::red);
    // The growth of 10 by 6 is split evenly: 5 columns left and right, 3 rows top and bottom. The
    // picture therefore spans (5,3) to (204,102), which the four pixel checks test from both
    // sides.
    const QImage framed = kv::pictures::enlargeCanvas(logo, 10, 6, Qt::black);
    ASSERT_EQ(framed.size(), QSize(210, 106));
    EXPECT_EQ(framed.pixelColor(4, 2), QColor(Qt::black));
    EXPECT_EQ(framed.pixelColor(5, 3), QColor(Qt::red));
    EXPECT_EQ(framed.pixelColor(204, 102), QColor(Qt::red));
    EXPECT_EQ(framed.pixelColor(205, 103), QColor(Qt::black));

    // The arguments here are blur radius 5, offset 4 by 4, blue, and strength 100. The shadow
    // starts at offset minus radius, 4 - 5 = -1, which is the one extra pixel at the top and left.
    // It ends 4 + 5 = 9 pixels past the picture, giving 1 + 200 + 9 = 210 columns.
    const QImage shadowed = kv::pictures::addSoftShadow(logo, 5, 4, 4, Qt::blue, 100);
    // The shadow reaches offset + radius beyond the picture (one pixel above and left of it here); the
    // picture keeps its pixels.
    ASSERT_EQ(shadowed.size(), QSize(210, 110));
    // The picture sits at (1,1) to (200,100), so both of its corner pixels are still plain red.
    EXPECT_EQ(shadowed.pixel(1, 1), qRgba(255, 0, 0, 255));
    EXPECT_EQ(shadowed.pixel(200, 100), qRgba(255, 0, 0, 255));
    // Column 201 lies just right of the picture, inside the shadow's solid core, which spans
    // columns 5 to 204.
    const QRgb under = shadowed.pixel(201, 60);
    EXPECT_EQ(qRed(under), 0);
    EXPECT_GE(qBlue(under), 250);
    EXPECT_GT(qAlpha(under), 100);
    // Soft: thinner towards its edge.
    EXPECT_LT(qAlpha(shadowed.pixel(208, 60)), qAlpha(shadowed.pixel(205, 60)));
    EXPECT_LT(qAlpha(shadowed.pixel(205, 60)), 255);
    // A sharp shadow: full strength up to its edge.
    const QImage sharp = kv::pictures::addSoftShadow(logo, 0, 4, 4, Qt::blue, 50);
    // With radius 0 the result grows only by the offset, to 200+4 by 100+4, and the picture stays
    // at (0,0).
    ASSERT_EQ(sharp.size(), QSize(204, 104));
    // Strength 50 gives alpha 127, that is 255 * 50 / 100 rounded down.
    EXPECT_EQ(qAlpha(sharp.pixel(203, 103)), 127);
    // The shadow starts at row 4, so (203,2), right of the picture but above the shadow, is fully
    // transparent.
    EXPECT_EQ(qAlpha(sharp.pixel(203, 2)), 0);
}

} // namespace
