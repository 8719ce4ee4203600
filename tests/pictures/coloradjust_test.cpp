// The colour adjustments on small pictures with exact expected pixels, and the adjustment dialog.

#include "pictures/coloradjust.h"
#include "pictures/ui/coloradjustdialog.h"
#include "pictures/ui/imageeditpane.h"

#include <QApplication>

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kv::pictures;

namespace {

// Builds a one-pixel-high RGB32 picture from the given colours, left to right.
QImage row(std::initializer_list<QRgb> pixels)
{
    QImage image(int(pixels.size()), 1, QImage::Format_RGB32);
    int x = 0;
    for (QRgb p : pixels)
        image.setPixel(x++, 0, p);
    return image;
}

// Square grey picture where even x + y gets dark and odd x + y gets light. Neighbours alternate on
// both axes, which makes this the finest pattern a picture can hold.
QImage checkerboard(int side, int dark, int light)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int v = (x + y) % 2 ? light : dark;
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

// Flattens the picture row by row. The OR forces alpha to 255, so RGB32 and ARGB32 results compare
// by colour alone.
QList<QRgb> pixels(const QImage& image)
{
    QList<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out << (image.pixel(x, y) | 0xff000000u);
    return out;
}

} // namespace

TEST(ColorAdjustTest, EachAdjustmentGivesTheExpectedPixels)
{
    struct Case
    {
        const char* name;
        std::function<QImage(const QImage&)> apply;
        QImage in;
        QImage out;
    };
    // Contrast 100 moves each channel twice as far from 128: 100 goes to 72, and 200 goes to 272,
    // clipped to 255. Contrast -100 leaves only 128. Brightness 20 adds 51 here: 100 goes to 151,
    // while 255 stays at 255.
    const QImage ramp = row({qRgb(100, 128, 200), qRgb(0, 64, 255)});
    // Red has three levels over a flat green. Equalizing spreads red 10, 20, 30 to 0, 128, 255
    // while green 50 and blue 0 stay as they are.
    const QImage spread = row({qRgb(10, 50, 0), qRgb(10, 50, 0), qRgb(20, 50, 0), qRgb(30, 50, 0)});
    // Gamma 2 takes 64 to 255 x sqrt(64 / 255) = 127.7, which rounds to 128. RGB offsets 10, -100
    // and 300 clip at both ends. The 0 and 254 checkerboard is pure finest pattern around a mean
    // of 127: low pass 50 flattens it to 127, high pass 50 keeps it, and high pass 100 keeps only
    // the mean.
    const Case cases[] = {
        {"contrast doubled", [](const QImage& i) { return adjustContrast(i, 100, 0); }, ramp,
         row({qRgb(72, 128, 255), qRgb(0, 0, 255)})},
        {"contrast gone", [](const QImage& i) { return adjustContrast(i, -100, 0); }, ramp,
         row({qRgb(128, 128, 128), qRgb(128, 128, 128)})},
        {"brightness", [](const QImage& i) { return adjustContrast(i, 0, 20); }, ramp,
         row({qRgb(151, 179, 251), qRgb(51, 115, 255)})},
        {"rgb clipped", [](const QImage& i) { return adjustRgb(i, 10, -100, 300); }, ramp,
         row({qRgb(110, 28, 255), qRgb(10, 0, 255)})},
        {"gamma 2", [](const QImage& i) { return adjustGamma(i, 2.0); }, row({qRgb(0, 64, 255)}),
         row({qRgb(0, 128, 255)})},
        {"gamma 1", [](const QImage& i) { return adjustGamma(i, 1.0); }, ramp, ramp},
        {"equalize, a flat channel stays", [](const QImage& i) { return equalizeHistogram(i); }, spread,
         row({qRgb(0, 50, 0), qRgb(0, 50, 0), qRgb(128, 50, 0), qRgb(255, 50, 0)})},
        {"hsv hue", [](const QImage& i) { return adjustHsv(i, 120, 0, 0); },
         row({qRgb(255, 0, 0), qRgb(128, 128, 128)}), row({qRgb(0, 255, 0), qRgb(128, 128, 128)})},
        {"hsv no saturation", [](const QImage& i) { return adjustHsv(i, 0, -100, 0); }, row({qRgb(255, 0, 0)}),
         row({qRgb(255, 255, 255)})},
        {"hsv no value", [](const QImage& i) { return adjustHsv(i, 0, 0, -100); }, ramp,
         row({qRgb(0, 0, 0), qRgb(0, 0, 0)})},
        {"hsl hue back", [](const QImage& i) { return adjustHsl(i, -120, 0, 0); }, row({qRgb(254, 0, 0)}),
         row({qRgb(0, 0, 254)})},
        {"hsl full light", [](const QImage& i) { return adjustHsl(i, 0, 0, 100); }, row({qRgb(255, 0, 0)}),
         row({qRgb(255, 255, 255)})},
        {"sharpen an edge", [](const QImage& i) { return sharpen(i, 25); },
         row({qRgb(100, 100, 100), qRgb(200, 200, 200), qRgb(100, 100, 100)}),
         row({qRgb(75, 75, 75), qRgb(250, 250, 250), qRgb(75, 75, 75)})},
        {"sharpen a flat picture", [](const QImage& i) { return sharpen(i, 100); }, checkerboard(3, 90, 90),
         checkerboard(3, 90, 90)},
        {"low pass drops the finest pattern", [](const QImage& i) { return fftFilter(i, 50, true); },
         checkerboard(4, 0, 254), checkerboard(4, 127, 127)},
        {"high pass keeps the finest pattern", [](const QImage& i) { return fftFilter(i, 50, false); },
         checkerboard(4, 0, 254), checkerboard(4, 0, 254)},
        {"low pass on an odd size, flat", [](const QImage& i) { return fftFilter(i, 10, true); },
         checkerboard(3, 77, 77), checkerboard(3, 77, 77)},
        {"high pass keeps the average", [](const QImage& i) { return fftFilter(i, 100, false); },
         checkerboard(4, 0, 254), checkerboard(4, 127, 127)},
        {"low pass keeps the channels apart", [](const QImage& i) { return fftFilter(i, 50, true); },
         row({qRgb(0, 40, 200), qRgb(254, 40, 100), qRgb(0, 40, 200), qRgb(254, 40, 100)}),
         row({qRgb(127, 40, 150), qRgb(127, 40, 150), qRgb(127, 40, 150), qRgb(127, 40, 150)})},
        {"full low pass changes nothing", [](const QImage& i) { return fftFilter(i, 100, true); }, spread, spread},
    };
    // The size is checked on its own so a size change reads clearly. Each failure carries its case
    // name.
    for (const Case& c : cases) {
        const QImage result = c.apply(c.in);
        EXPECT_EQ(result.size(), c.out.size()) << c.name;
        EXPECT_EQ(pixels(result), pixels(c.out)) << c.name;
    }
}

TEST(ColorAdjustTest, AlphaIsKeptAndANullPictureStaysNull)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 77));
    image.setPixel(1, 0, qRgba(200, 100, 0, 0));
    // Every adjustment must return ARGB32 and keep each pixel's alpha, including 0.
    for (const QImage& out : {adjustRgb(image, 5, 5, 5), adjustContrast(image, 10, 10), adjustHsv(image, 30, 0, 0),
                              equalizeHistogram(image), fftFilter(image, 20, true), sharpen(image, 50)}) {
        EXPECT_EQ(out.format(), QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(out.pixel(0, 0)), 77);
        EXPECT_EQ(qAlpha(out.pixel(1, 0)), 0);
    }
    // Gamma and the FFT filter on a null picture return a null picture.
    EXPECT_TRUE(adjustGamma(QImage(), 2).isNull());
    EXPECT_TRUE(fftFilter(QImage(), 20, true).isNull());
}

TEST(ColorAdjustDialogTest, ThePreviewFollowsWhileLockedAndTheResultIsTheChosenPage)
{
    const QImage ramp = row({qRgb(100, 128, 200), qRgb(0, 64, 255)});
    ColorAdjustDialog dialog(ramp);
    // The controls are found by object name, so these names must stay in the dialog.
    auto* pages = dialog.findChild<QTabWidget*>(QStringLiteral("PagesTab"));
    auto* lock = dialog.findChild<QCheckBox*>(QStringLiteral("PreviewLockCheck"));
    ASSERT_TRUE(pages && lock);
    // The preview lock starts checked, so the preview follows every change.
    EXPECT_TRUE(lock->isChecked());
    QStringList titles;
    for (int i = 0; i < pages->count(); ++i)
        titles << pages->tabText(i);
    EXPECT_EQ(titles, QStringList({"Contrast", "HSV", "HSL", "RGB", "Egaliseren", "FFT", "Gamma", "Verscherpen"}));
    EXPECT_EQ(pixels(dialog.result()), pixels(ramp)); // nothing moved yet

    // Index 3 is the RGB page, by the title order checked above. Red +10 turns 100 and 0 into 110
    // and 10.
    pages->setCurrentIndex(3);
    dialog.findChild<QSlider*>(QStringLiteral("RedSlider"))->setValue(10);
    EXPECT_EQ(pixels(dialog.preview()), pixels(row({qRgb(110, 128, 200), qRgb(10, 64, 255)})));
    EXPECT_EQ(pixels(dialog.result()), pixels(row({qRgb(110, 128, 200), qRgb(10, 64, 255)})));

    // Unlocked, the preview waits for its button; the result still follows the controls.
    lock->setChecked(false);
    // With the lock off, the preview keeps the earlier red 110, while the result already shows 100
    // + 20 = 120.
    dialog.findChild<QSlider*>(QStringLiteral("RedSlider"))->setValue(20);
    EXPECT_EQ(qRed(dialog.preview().pixel(0, 0)), 110);
    EXPECT_EQ(qRed(dialog.result().pixel(0, 0)), 120);

    // Another page: only its own adjustment counts.
    pages->setCurrentIndex(6);
    // Index 6 is Gamma. Slider value 200 matches adjustGamma at 2.0, and the red shift on the RGB
    // page does not appear in the result.
    dialog.findChild<QSlider*>(QStringLiteral("GammaSlider"))->setValue(200);
    EXPECT_EQ(pixels(dialog.result()), pixels(adjustGamma(ramp, 2.0)));
}

TEST(ColorAdjustDialogTest, TheArchivePaneTakesTheAdjustedPictureWithUndo)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plant.png"));
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(40, 80, 120));
    ASSERT_TRUE(picture.save(file));
    ImageEditPane pane;
    ASSERT_TRUE(pane.loadFile(file));

    // Queues a zero-delay timer before adjustColors opens the modal dialog. The timer runs inside
    // the dialog's event loop, finds the dialog as the active modal widget, sets brightness 20 on
    // the Contrast page, then accepts or rejects.
    const auto answer = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<ColorAdjustDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT here ends only this lambda, not the test.
            ASSERT_TRUE(dialog);
            dialog->findChild<QTabWidget*>(QStringLiteral("PagesTab"))->setCurrentIndex(0);
            dialog->findChild<QSlider*>(QStringLiteral("BrightnessSlider"))->setValue(20);
            ok ? dialog->accept() : dialog->reject();
        });
    };
    answer(false);
    // Rejected: adjustColors returns false, the pane stays unmodified, and the pixel keeps its
    // colour.
    EXPECT_FALSE(pane.adjustColors());
    EXPECT_FALSE(pane.isModified());
    EXPECT_EQ(pane.image().pixel(2, 2) | 0xff000000u, qRgb(40, 80, 120));

    answer(true);
    // Accepted: brightness 20 adds 51 to each channel, so 40, 80, 120 become 91, 131, 171.
    EXPECT_TRUE(pane.adjustColors());
    EXPECT_TRUE(pane.isModified());
    EXPECT_EQ(pane.image().pixel(2, 2) | 0xff000000u, qRgb(91, 131, 171));
    ASSERT_TRUE(pane.canUndo());
    // Undo restores the colour from before the adjustment.
    pane.undo();
    EXPECT_EQ(pane.image().pixel(2, 2) | 0xff000000u, qRgb(40, 80, 120));
}
