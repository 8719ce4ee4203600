// Bringing picture files into the archive, read back with ImageMagick, cmp and exiftool.

#include "core/settings/picturekeys.h"
#include "pictures/imageio.h"
#include "pictures/picturefiles.h"
#include "pictures/picturesettings.h"
#include "tests/pictures/picturesfixture.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>

using namespace kv;
using kv::keys::HorMaxRes;

namespace {

class ConversionTest : public kv::test::PictureStoreTest
{
protected:
    // Passes the two zero arguments as they stand. made receives the full path of the archive
    // file, orig the full path of the kept unprocessed copy or empty when none is kept, and the
    // result says whether conversion succeeded.
    bool convert(const QString& source, int usage, QString& orig, QString& made, bool keepName = false,
                 kv::test::InfoLines* info = nullptr)
    {
        return store->ConvertImageFile(keepName, source, info, 0, 0, usage, orig, made);
    }
};

TEST_F(ConversionTest, AuctionPicturesGetTheBanksSizeResolutionAndQuality)
{
    const struct
    {
        const char* name;
        QSize size;
        int dpi;
        const char* expected; // w h xdpi ydpi quality
    } cases[] = {
        {"liggend.jpg", {800, 600}, 96, "640 480 72 72 90"},
        {"staand.jpg", {600, 800}, 96, "480 640 72 72 90"},
        {"smal.jpg", {1000, 100}, 72, "640 64 72 72 90"},
        // Small enough, but at 96 dpi: only the resolution changes.
        {"klein.jpg", {320, 200}, 96, "320 200 72 72 90"},
        // Not a JPEG: converted even when it fits.
        {"plaatje.png", {640, 480}, 72, "640 480 72 72 90"},
    };
    // Expectations show a 640 x 640 box with the aspect kept: 800 x 600 gives 640 x 480, 600 x 800
    // gives 480 x 640, and 1000 x 100 gives 640 x 64.
    for (const auto& c : cases) {
        const QString source = magick(QString::fromLatin1(c.name), c.size, c.dpi);
        QString orig;
        QString made;
        ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made)) << c.name;
        // The archive name is the source's base name with .jpg, placed in the picture folder. By
        // default no unprocessed copy is kept.
        EXPECT_EQ(QFileInfo(made).fileName(), QFileInfo(QString::fromLatin1(c.name)).completeBaseName() + QStringLiteral(".jpg"));
        EXPECT_EQ(QFileInfo(made).absolutePath() + u'/', folder);
        EXPECT_TRUE(orig.isEmpty()) << c.name;
        EXPECT_EQ(identify(made), QString::fromLatin1(c.expected)) << c.name;
    }
    // None of these conversions shows a dialog.
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(ConversionTest, AFittingJpegAt72DpiIsCopiedUnlessATextGoesOnIt)
{
    // A white 640 x 480 JPEG at 72 dpi already meets every target, so it is copied byte for byte
    // under its own name.
    const QString source = magick(QStringLiteral("past.jpg"), {640, 480}, 72, QStringLiteral("xc:white"));
    QString orig;
    QString made;
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made));
    EXPECT_EQ(made, folder + QStringLiteral("past.jpg"));
    EXPECT_TRUE(sameBytes(source, made));
    // The copy is the archive's own: its owner may change it.
    EXPECT_TRUE(QFileInfo(made).isWritable());

    // With the automatic text the picture is saved anew with the text on it, under a free name.
    reg->writeBool(QStringLiteral("StdImageAutoText"), true);
    // With automatic text on, the picture is drawn anew. past.jpg is taken by the copy above, so
    // the new file gets past_1.jpg.
    reg->writeString(QStringLiteral("StdImageText"), QStringLiteral("Kwekerij"));
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made));
    EXPECT_EQ(made, folder + QStringLiteral("past_1.jpg"));
    EXPECT_FALSE(sameBytes(source, made));
    EXPECT_EQ(identify(made), QStringLiteral("640 480 72 72 90"));
    // Black letters in the top left corner (position 2, margin 4), white elsewhere.
    const QImage saved(made);
    // Counts pixels darker than grey 100 in the 116 x 36 area from (4,4), where the text is
    // expected. More than 50 means letters were drawn, and the pixel at (600,400) must stay near
    // white.
    int dark = 0;
    for (int y = 4; y < 40; ++y)
        for (int x = 4; x < 120; ++x)
            dark += qGray(saved.pixel(x, y)) < 100;
    EXPECT_GT(dark, 50);
    EXPECT_GT(qGray(saved.pixel(600, 400)), 245);
}

TEST_F(ConversionTest, LogosAndCloseupsAreTakenAsTheyAre)
{
    // A PNG logo keeps its bytes and its type.
    const QString logo = magick(QStringLiteral("Bedrijf.PNG"), {300, 300}, 96, QStringLiteral("xc:blue"));
    QString orig;
    QString made;
    ASSERT_TRUE(convert(logo, kv::core::pictures::LogoImage, orig, made));
    // A logo gets the logo_ prefix and a lower-case name and keeps .png, with unchanged bytes.
    EXPECT_EQ(made, folder + QStringLiteral("logo_bedrijf.png"));
    EXPECT_TRUE(sameBytes(logo, made));
    // Its name taken, the next one ends in ".jpg"; renaming to the real type gives ".png" again.
    ASSERT_TRUE(convert(logo, kv::core::pictures::LogoImage, orig, made));
    EXPECT_EQ(made, folder + QStringLiteral("logo_bedrijf_1.jpg"));
    EXPECT_TRUE(sameBytes(logo, made));
    QString renamed;
    QString failed;
    // The file is renamed to the extension of the type read from its content. failed stays empty
    // when the rename succeeds.
    EXPECT_TRUE(kv::pictures::RenameToFileTypeExt(folder, kv::pictures::imageio::fileType(made), QFileInfo(made).fileName(),
                                                  renamed, &failed));
    EXPECT_EQ(renamed, QStringLiteral("logo_bedrijf_1.png"));
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(QFile::exists(folder + renamed));

    // A close-up larger than the bank's size keeps its size; a name with the prefix keeps it once.
    const QString closeup = magick(QStringLiteral("closeup_tulp.jpg"), {900, 700}, 96);
    ASSERT_TRUE(convert(closeup, kv::core::pictures::CloseUpImage, orig, made));
    EXPECT_EQ(made, folder + QStringLiteral("closeup_tulp.jpg"));
    // Equal bytes show the close-up was neither scaled nor saved again.
    EXPECT_TRUE(sameBytes(closeup, made));
}

TEST_F(ConversionTest, NamesLoseOrigAndStayFree)
{
    const QString source = magick(QStringLiteral("Kas_ORIG.jpg"), {800, 600}, 96);
    QString orig;
    QString made;
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made));
    // The _ORIG part is dropped and the name lower-cased, so Kas_ORIG.jpg becomes kas.jpg.
    EXPECT_EQ(made, folder + QStringLiteral("kas.jpg"));
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made));
    // kas.jpg is taken, so the second conversion gets kas_1.jpg.
    EXPECT_EQ(made, folder + QStringLiteral("kas_1.jpg"));
    // KeepName converts onto the name itself.
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made, true));
    EXPECT_EQ(made, folder + QStringLiteral("kas.jpg"));
    // Converting onto kas.jpg replaces that file, so the folder still holds exactly two files.
    EXPECT_EQ(pictureFiles(), (QStringList{QStringLiteral("kas.jpg"), QStringLiteral("kas_1.jpg")}));
}

TEST_F(ConversionTest, TheUnprocessedCopyIsKeptWhenAsked)
{
    // With KeepOriginal, the source bytes are kept as the base name plus _orig.jpg, next to the
    // converted file.
    reg->writeBool(QStringLiteral("KeepOriginal"), true);
    const QString source = magick(QStringLiteral("veld.jpg"), {800, 600}, 96);
    QString orig;
    QString made;
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made));
    EXPECT_EQ(orig, folder + QStringLiteral("veld_orig.jpg"));
    EXPECT_TRUE(sameBytes(source, orig));
    EXPECT_EQ(identify(made), QStringLiteral("640 480 72 72 90"));
    // A second time both names move on.
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made));
    // The kept copy takes the suffix after _orig, giving veld_orig_1.jpg, while the converted file
    // becomes veld_1.jpg.
    EXPECT_EQ(orig, folder + QStringLiteral("veld_orig_1.jpg"));
    EXPECT_EQ(made, folder + QStringLiteral("veld_1.jpg"));
}

TEST_F(ConversionTest, RefusalsSayWhyAndWriteNothing)
{
    QString orig;
    QString made;
    // weg.jpg is never created, so the refusal is about a missing file.
    const QString missing = input + QStringLiteral("weg.jpg");
    EXPECT_FALSE(convert(missing, kv::core::pictures::AuctionImage, orig, made));
    QFile video(input + QStringLiteral("film.mp4"));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.write("not a picture");
    video.close();
    // A file with a non-picture extension is refused with the unknown-format message.
    EXPECT_FALSE(convert(video.fileName(), kv::core::pictures::AuctionImage, orig, made));
    // A picture extension over other content.
    QFile broken(input + QStringLiteral("kapot.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no JPEG at all");
    broken.close();
    // A .jpg holding non-JPEG bytes is refused on its content.
    EXPECT_FALSE(convert(broken.fileName(), kv::core::pictures::AuctionImage, orig, made));
    // One error dialog per refusal, in call order. The texts are compared whole, including the
    // \r\n in the third.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
              (QStringList{QStringLiteral("Kan beeldbestand %1 niet converteren. Bestand bestaat niet").arg(missing),
                           QStringLiteral("Kan beeldbestand %1 niet converteren. Onbekend beeld format.").arg(video.fileName()),
                           QStringLiteral("Kan beeldbestand %1 niet converteren.\r\nHet bestand %1 is geen beeld: de inhoud "
                                          "is van geen beeldsoort die het programma kent.")
                               .arg(broken.fileName())}));
    // No refusal leaves a file in the picture folder.
    EXPECT_TRUE(pictureFiles().isEmpty());
}

TEST_F(ConversionTest, ReportsItsStepsAndTheSavedFile)
{
    const QString source = magick(QStringLiteral("info.jpg"), {800, 600}, 96);
    kv::test::InfoLines info;
    QString orig;
    QString made;
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made, false, &info));
    // Resolution and resize steps come first, then a description of the saved file. The list is
    // compared whole, so any added, dropped or reworded line fails the test.
    EXPECT_EQ(info.lines, (QStringList{QStringLiteral("Setting 72 DPI ..."), QStringLiteral("Resizing image file ..."),
                                       QStringLiteral("Image resized sucessfully ..."), QStringLiteral("FileType: JPEG ..."),
                                       QStringLiteral("Dimensions: 640 x 480 pixels ..."), QStringLiteral("DPI: 72 ..."),
                                       QStringLiteral("Color: 16 Million colors ..."), QStringLiteral("BitsPerSample: 8 ..."),
                                       QStringLiteral("SamplesPerPixel: 3 ..."), QStringLiteral("ColorMapCount: 0 ...")}));
}

TEST_F(ConversionTest, ItsOwnSizeAndResolutionSettingsApply)
{
    // Registry values replace the 640 box, 72 dpi and quality 90. Here 800 x 600 fits 300 x 300 as
    // 300 x 225 (600 x 300 / 800), at 150 dpi and quality 75.
    reg->write(HorMaxRes, 300);
    reg->writeInteger(QStringLiteral("VerMaxRes"), 300);
    reg->writeInteger(QStringLiteral("HorDpi"), 150);
    reg->writeInteger(QStringLiteral("VerDpi"), 150);
    reg->writeInteger(QStringLiteral("JPEGquality"), 75);
    const QString source = magick(QStringLiteral("instelling.jpg"), {800, 600}, 96);
    QString orig;
    QString made;
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made));
    EXPECT_EQ(identify(made), QStringLiteral("300 225 150 150 75"));
}

TEST_F(ConversionTest, APictureTurnedByItsOrientationIsStoredUpright)
{
    // The test is skipped when exiftool cannot be run.
    if (!kv::test::runTool(QStringLiteral("exiftool"), {QStringLiteral("-ver")}))
        GTEST_SKIP() << "exiftool is not installed";
    // Stored lying down, left half red and right half blue, with "Rotate 90 CW": shown standing, red on top.
    const QString source = magick(QStringLiteral("staand.jpg"), {800, 600}, 72, QStringLiteral("xc:red"),
                                  {QStringLiteral("-fill"), QStringLiteral("blue"), QStringLiteral("-draw"),
                                   QStringLiteral("rectangle 400,0 799,599")});
    // The # suffix makes exiftool write the numeric orientation value 6 directly.
    ASSERT_TRUE(kv::test::runTool(QStringLiteral("exiftool"),
                                  {QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation#=6"), source}));
    // Returns the numeric orientation tag of a file, or ? when exiftool gives no output.
    const auto orientation = [](const QString& file) {
        return kv::test::runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-n"),
                                                              QStringLiteral("-Orientation"), file})
            .value_or(QStringLiteral("?"));
    };
    ASSERT_EQ(orientation(source), QStringLiteral("6"));

    // Read as shown.
    const kv::pictures::ImageFileParams params = kv::pictures::imageio::readParams(source);
    // readParams reports the shown size, 600 x 800, not the stored 800 x 600.
    EXPECT_EQ(QSize(params.width, params.height), QSize(600, 800));
    // Both a full load and a load scaled to 100 x 100 apply the orientation: taller than wide, red
    // near the top and blue near the bottom.
    for (const QSize target : {QSize(), QSize(100, 100)}) {
        const QImage shown = kv::pictures::imageio::load(source, nullptr, target);
        ASSERT_FALSE(shown.isNull());
        EXPECT_LT(shown.width(), shown.height());
        EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 8)).red() > 200, true);
        EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() * 7 / 8)).blue() > 200, true);
    }

    // Stored with its pixels upright and orientation 1: every reader shows it the same way.
    QString orig;
    QString made;
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made));
    // The archive file is 480 x 640, the shown size scaled into the 640 box, and carries
    // orientation 1.
    EXPECT_EQ(identify(made), QStringLiteral("480 640 72 72 90"));
    EXPECT_EQ(orientation(made), QStringLiteral("1"));
    QImage raw;
    ASSERT_TRUE(raw.load(made));
    // With orientation 1 the stored pixels themselves are upright: red at (240,40) near the top
    // and blue at (240,600) near the bottom.
    EXPECT_GT(QColor(raw.pixel(240, 40)).red(), 200);
    EXPECT_GT(QColor(raw.pixel(240, 600)).blue(), 200);
}

TEST_F(ConversionTest, ASixteenBitCameraTiffIsTaken)
{
    // A 6000 x 4000 16-bit zip-compressed TIFF at 300 dpi. It must come out as 640 x 426, since
    // 4000 x 640 / 6000 = 426.7 gives 426.
    const QString source = magick(QStringLiteral("scan16.tif"), {6000, 4000}, 300, QStringLiteral("gradient:red-blue"),
                                  {QStringLiteral("-depth"), QStringLiteral("16"), QStringLiteral("-compress"),
                                   QStringLiteral("zip")});
    QString orig;
    QString made;
    // On failure, the texts of every dialog shown are printed.
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made)) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(identify(made), QStringLiteral("640 426 72 72 90"));
}

TEST_F(ConversionTest, TheDateTakenTravelsWithThePicture)
{
    if (!kv::test::runTool(QStringLiteral("exiftool"), {QStringLiteral("-ver")}))
        GTEST_SKIP() << "exiftool is not installed";
    // A camera-sized 4000 x 3000 JPEG at 180 dpi, tagged below with a date taken and a make.
    const QString source = magick(QStringLiteral("camera.jpg"), {4000, 3000}, 180);
    ASSERT_TRUE(kv::test::runTool(QStringLiteral("exiftool"),
                                  {QStringLiteral("-overwrite_original"), QStringLiteral("-DateTimeOriginal=2012:05:06 14:30:00"),
                                   QStringLiteral("-Make=Testcam"), source}));
    QString orig;
    QString made;
    ASSERT_TRUE(convert(source, kv::core::pictures::AuctionImage, orig, made));
    EXPECT_EQ(identify(made), QStringLiteral("640 480 72 72 90"));
    const auto tags = kv::test::runTool(QStringLiteral("exiftool"),
                                        {QStringLiteral("-s3"), QStringLiteral("-DateTimeOriginal"), QStringLiteral("-Make"),
                                         QStringLiteral("-ExifImageWidth"), QStringLiteral("-ExifImageHeight"), made});
    ASSERT_TRUE(tags);
    // exiftool prints one tag per line in the order asked. The date and make come through
    // unchanged, while the EXIF size tags give the new 640 x 480.
    EXPECT_EQ(tags->split(u'\n'), (QStringList{QStringLiteral("2012:05:06 14:30:00"), QStringLiteral("Testcam"),
                                              QStringLiteral("640"), QStringLiteral("480")}));
    // The thumbnail shows the new picture, at most 160 x 120.
    const QImage thumb = kv::pictures::imageio::exifThumbnail(made);
    // The 4:3 picture scaled into the 160 x 120 limit fills it exactly.
    EXPECT_EQ(thumb.size(), QSize(160, 120));
}

} // namespace
