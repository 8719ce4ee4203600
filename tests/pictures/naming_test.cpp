// Picture IDs, file names and the date a picture was taken, on a real database and picture folder.

#include "core/dmod/aflevdmod.h"
#include "pictures/imageio.h"
#include "pictures/picturefiles.h"
#include "pictures/pictureoperations.h"
#include "platform/db/dataset.h"
#include "tests/pictures/picturesfixture.h"

#include <QFile>
#include <QFileInfo>

using namespace kv;
namespace cp = kv::core::pictures;
namespace pic = kv::pictures;

namespace {

// Checks, on the fixture's real database and picture folder, how picture IDs and file names are
// chosen, made storable and resolved, and how the date taken is read from a file. NamingTest adds
// touch, which makes an empty file so that a name counts as taken. Each test first builds the
// folder contents, with links and outside targets placed in input, and then compares what the
// functions return with exact strings. The ID and date tests also go through the module's image
// dataset, so OpenWorkDatasets must run before rows are appended and posted. The plain TESTs check
// text rules only: storable names, EXIF date text and colour count labels.
class NamingTest : public kv::test::PictureStoreTest
{
protected:
    // An empty file is enough here, because these tests only need the name to be taken. A failing
    // ASSERT_TRUE inside this void helper ends touch only, and the calling test carries on.
    void touch(const QString& name)
    {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

// When a name is taken, a counter is added or raised past every taken number. kas_2 with kas_3
// also present gives kas_4. nl1234 has no "_digits" ending, so it gets _1. my_photo and _5 also
// get _1, so a counter needs a stem in front of it.
TEST_F(NamingTest, FreeFileNames)
{
    touch(QStringLiteral("nl1234.jpg"));
    touch(QStringLiteral("logo_3.png"));
    touch(QStringLiteral("my_photo.jpg"));
    touch(QStringLiteral("_5.jpg"));
    touch(QStringLiteral("kas_2.jpg"));
    touch(QStringLiteral("kas_3.jpg"));
    // Any entry counts, also a link to nothing.
    ASSERT_TRUE(QFile::link(input + QStringLiteral("weg.jpg"), folder + QStringLiteral("dahlia.jpg")));
    // forceJpg picks the extension first. With it, logo_3.png becomes logo_3.jpg, which is free,
    // so no counter is added. Without it, the .png stays and logo_3 moves on to logo_4.
    const struct
    {
        const char* name;
        bool forceJpg;
        const char* expected;
    } cases[] = {
        {"nl1234.jpg", true, "nl1234_1.jpg"},
        {"logo_3.png", false, "logo_4.png"},
        {"logo_3.png", true, "logo_3.jpg"},
        {"my_photo.jpg", true, "my_photo_1.jpg"},
        {"_5.jpg", true, "_5_1.jpg"},
        {"kas_2.jpg", true, "kas_4.jpg"},
        {"dahlia.jpg", true, "dahlia_1.jpg"},
        // A free name comes back as it is, extension included.
        {"vrij.png", true, "vrij.png"},
    };
    // Names go in and come out as full paths inside folder, and every case sees the same folder
    // contents. The case name is streamed so that a failure shows which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(pic::MakeUniqueImageFileName(folder, folder + QLatin1String(c.name), c.forceJpg),
                  folder + QLatin1String(c.expected))
            << c.name;
    // Only the file name of the second argument is used, and it is placed in the given folder with
    // _orig before the extension: /elders/nl7.jpg becomes folder + nl7_orig.jpg.
    EXPECT_EQ(pic::OrigImageFileName(folder, QStringLiteral("/elders/nl7.jpg")), folder + QStringLiteral("nl7_orig.jpg"));
}

// A new file never takes the place of an entry of its name; a picture saved over a name replaces the entry
// itself, never what a link points to.
TEST_F(NamingTest, NothingIsWrittenThroughALinkOrOverAnotherEntry)
{
    solidFile(QStringLiteral("bron.jpg"), {10, 10}, Qt::red);
    // doel.jpg lies in input, outside the picture folder, and holds known bytes, so any write
    // through a link to it can be seen afterwards.
    QFile outsideFile(input + QStringLiteral("doel.jpg"));
    ASSERT_TRUE(outsideFile.open(QIODevice::WriteOnly));
    outsideFile.write("buiten");
    outsideFile.close();
    // There are four kinds of taken target: an empty file, a link to a missing file, a link to a
    // file outside the folder, and a directory with a picture name.
    touch(QStringLiteral("bestand.jpg"));
    ASSERT_TRUE(QFile::link(input + QStringLiteral("weg.jpg"), folder + QStringLiteral("naarniets.jpg")));
    ASSERT_TRUE(QFile::link(input + QStringLiteral("doel.jpg"), folder + QStringLiteral("naarbuiten.jpg")));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("map.jpg")));
    for (const char* name : {"bestand.jpg", "naarniets.jpg", "naarbuiten.jpg", "map.jpg"}) {
        SCOPED_TRACE(name);
        QString error;
        // Every copy must fail with the application's own wording, and the operating system's raw
        // "File exists" text must not appear in the error.
        EXPECT_FALSE(pic::CopyPictureFile(folder + QStringLiteral("bron.jpg"), folder + QLatin1String(name), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("bestaat al"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("File exists"))) << error.toStdString();
    }
    // The dangling link's target is still missing and bestand.jpg is still empty, so the failed
    // copies created nothing through the link and wrote nothing over the file.
    EXPECT_FALSE(QFileInfo::exists(input + QStringLiteral("weg.jpg")));
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("bestand.jpg")).size(), 0);

    // Saving, unlike copying, may replace a name that is taken. Each link must become a real file
    // holding the new 12x8 picture, and the link is not followed.
    QImage picture(QSize(12, 8), QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (const char* name : {"naarniets.jpg", "naarbuiten.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pic::imageio::saveJpeg(picture, folder + QLatin1String(name), 90, 72, 72));
        const QFileInfo saved(folder + QLatin1String(name));
        EXPECT_TRUE(saved.isFile() && !saved.isSymLink());
        EXPECT_EQ(QImage(saved.filePath()).size(), picture.size());
    }
    // The link targets are untouched: weg.jpg still does not exist, and doel.jpg, reopened because
    // it was closed after writing, still holds "buiten".
    EXPECT_FALSE(QFileInfo::exists(input + QStringLiteral("weg.jpg")));
    ASSERT_TRUE(outsideFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(outsideFile.readAll(), QByteArray("buiten"));
}

// The result tells whether a rename was needed, and newName receives the chosen name even when the
// move itself fails. A failed move is reported only through failed.
TEST_F(NamingTest, RenamingToTheRealTypeNeverReplacesAFile)
{
    solidFile(QStringLiteral("logo_1.jpg"), {10, 10}, Qt::red);
    // The picture is written under a .jpg name and then given a .png one, so its extension no
    // longer matches its type.
    QFile::rename(folder + QStringLiteral("logo_1.jpg"), folder + QStringLiteral("logo_1.png"));
    QString newName;
    QString failed;
    // Already the right extension (in any case): nothing happens.
    EXPECT_FALSE(pic::RenameToFileTypeExt(folder, QStringLiteral("jpeg"), QStringLiteral("NL1.JPG"), newName, &failed));
    // The type name jpeg gives the extension .jpg, so logo_1.png becomes logo_1.jpg.
    EXPECT_TRUE(pic::RenameToFileTypeExt(folder, QStringLiteral("jpeg"), QStringLiteral("logo_1.png"), newName, &failed));
    EXPECT_EQ(newName, QStringLiteral("logo_1.jpg"));
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(QFile::exists(folder + newName));
    // The target is taken: the file moves on to the next free name and the other stays as it is.
    solidFile(QStringLiteral("logo_2.png"), {10, 10}, Qt::red);
    solidFile(QStringLiteral("logo_2.jpg"), {10, 10}, Qt::blue);
    // logo_2.png is taken by the red file, so the blue picture moves on to logo_3.png. The red
    // file keeps its pixels, and logo_2.jpg no longer exists.
    EXPECT_TRUE(pic::RenameToFileTypeExt(folder, QStringLiteral("png"), QStringLiteral("logo_2.jpg"), newName, &failed));
    EXPECT_EQ(newName, QStringLiteral("logo_3.png"));
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(QImage(folder + QStringLiteral("logo_2.png")).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_GT(qBlue(QImage(folder + QStringLiteral("logo_3.png")).pixel(0, 0)), 200);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("logo_2.jpg")));
    // A move that fails names both and says why; the caller still gets the new name.
    EXPECT_TRUE(pic::RenameToFileTypeExt(folder, QStringLiteral("png"), QStringLiteral("logo_7.jpg"), newName, &failed));
    EXPECT_EQ(newName, QStringLiteral("logo_7.png"));
    // The message names the old and the new file, and a CRLF separates it from the reason.
    EXPECT_EQ(failed, QStringLiteral("Kan beeldbestand niet hernoemen van logo_7.jpg naar logo_7.png\r\n"
                                     "Het besturingssysteem weigerde het schrijven."));
}

// NEXTIMAGEIDNR moves on only when an auction-usage row is posted. Logo IDs come from scanning the
// folder instead.
TEST_F(NamingTest, IdsMoveTheNextNumberOnlyForAuctionPictures)
{
    // The prefix NL and the number 1234 give the ID NL1234 and the lower-case file nl1234.jpg. The
    // change is committed before the work datasets are opened.
    conn.execute(QStringLiteral("UPDATE SETTINGS SET IMAGENRPREFIX = 'NL', NEXTIMAGEIDNR = 1234"));
    conn.commitRetaining();
    mod->OpenWorkDatasets();
    // The source reads the settings through conn and looks for taken names in folder. counter is
    // passed by reference and holds the number used after each call.
    const cp::DbImageIdSource source(conn, folder);
    int counter = 0;
    QString id;
    QString file;
    cp::NewUniqueImageID(QStringLiteral("Beeldarchief"), cp::AuctionImage, counter, id, file, source);
    EXPECT_EQ(id, QStringLiteral("NL1234"));
    EXPECT_EQ(file, folder + QStringLiteral("nl1234.jpg"));

    db::Dataset& images = mod->tbImages();
    // post appends a row with the given ID and usage and posts it through the module. Posting is
    // the step whose effect on NEXTIMAGEIDNR is checked after each call.
    auto post = [&](const QString& imageId, int usage) {
        ASSERT_TRUE(images.append());
        images.fieldByName(QStringLiteral("IMAGEID")).setValue(imageId);
        images.fieldByName(QStringLiteral("BEELDUSAGEINDEX")).setValue(usage);
        ASSERT_TRUE(mod->PostImage());
    };
    post(id, cp::AuctionImage);
    // Posting the auction row NL1234 raises the stored number to 1235.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT NEXTIMAGEIDNR FROM SETTINGS")).toInt(), 1235);

    // A logo counts from logo_1, past a file that is there already, and leaves the number alone.
    touch(QStringLiteral("logo_1.jpg"));
    QString logoFile;
    cp::NewUniqueImageID(QStringLiteral("Beeldarchief"), cp::LogoImage, counter, id, logoFile, source);
    // logo_1.jpg is already taken, so the logo gets logo_2. Posting it leaves the stored number at
    // 1235.
    EXPECT_EQ(id, QStringLiteral("logo_2"));
    post(id, cp::LogoImage);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT NEXTIMAGEIDNR FROM SETTINGS")).toInt(), 1235);

    // The next auction picture passes a file taken under its lower-case name.
    touch(QStringLiteral("nl1235.jpg"));
    file.clear();
    cp::NewUniqueImageID(QStringLiteral("Beeldarchief"), cp::AuctionImage, counter, id, file, source);
    // The stored number is 1235, but nl1235.jpg exists, so the ID skips to NL1236 and counter
    // reports 1236.
    EXPECT_EQ(id, QStringLiteral("NL1236"));
    EXPECT_EQ(counter, 1236);
}

// The name a picture file gets is one its row (Windows-1252, 255 long) holds as it is, with room for a counter
// and "_orig".
TEST(StorableNames, CharactersTheDatabaseLacksAreReplacedAndLongNamesShortened)
{
    const QString e200 = QString(200, QChar(0xE9)); // "é": one character, two bytes in a file name
    // The rules these cases show: names are lower-cased, and letters outside the row's character
    // set are transliterated (Ł→l, ż→z). Any other character becomes one "_" each, even the emoji
    // that takes two UTF-16 units. Outer spaces are trimmed, and compatibility forms are split
    // (ﬁ→fi, ①→1). Long stems are cut so that each é counts twice: 300 a's keep 234, and 200 é's
    // keep 117.
    const struct
    {
        QString name;
        QString storable;
    } cases[] = {
        {QStringLiteral("nl7.jpg"), QStringLiteral("nl7.jpg")},
        {QStringLiteral("Kas 3.JPG"), QStringLiteral("kas 3.jpg")},
        {QStringLiteral("Łąka kas 3.jpg"), QStringLiteral("laka kas 3.jpg")},
        {QStringLiteral("Róża ✿ 日本.jpg"), QStringLiteral("róza _ __.jpg")},
        {QStringLiteral("Crème brûlée €.png"), QStringLiteral("crème brûlée €.png")},
        {QStringLiteral("tulp😀.jpg"), QStringLiteral("tulp_.jpg")},
        {QStringLiteral("a\\b\tc.jpg"), QStringLiteral("a_b_c.jpg")},
        {QStringLiteral("  tulp .jpg  "), QStringLiteral("tulp .jpg")},
        {QStringLiteral("ﬁjn①.jpg"), QStringLiteral("fijn1.jpg")},
        {QStringLiteral(".."), QStringLiteral("_")},
        {QStringLiteral("日本"), QStringLiteral("__")},
        {QString(300, u'a') + QStringLiteral(".jpeg"), QString(234, u'a') + QStringLiteral(".jpeg")},
        {e200 + QStringLiteral(".jpg"), QString(117, QChar(0xE9)) + QStringLiteral(".jpg")},
        {QStringLiteral("/map/Sub Map/Łąka.JPG"), QStringLiteral("/map/Sub Map/laka.jpg")},
        // A letter and its accent written apart are composed first.
        {QStringLiteral("Cafe\u0301 Ro\u0308sli.jpg"), QStringLiteral("caf\u00e9 r\u00f6sli.jpg")},
        // What a Windows folder cannot hold: its forbidden characters, its device names, a dot at the end.
        {QStringLiteral("kas 3: tulp?*|<>\".jpg"), QStringLiteral("kas 3_ tulp______.jpg")},
        {QStringLiteral("con.jpg"), QStringLiteral("con_.jpg")},
        {QStringLiteral("NUL.tar.JPG"), QStringLiteral("nul_.tar.jpg")},
        {QStringLiteral("Lpt1.jpg"), QStringLiteral("lpt1_.jpg")},
        {QStringLiteral("aux"), QStringLiteral("aux_")},
        {QStringLiteral("beeld."), QStringLiteral("beeld_")},
        {QStringLiteral("console.jpg"), QStringLiteral("console.jpg")},
        {QStringLiteral("com10.jpg"), QStringLiteral("com10.jpg")},
    };
    // Each case is checked three ways: the exact name, that its file name part passes
    // PictureFileNameStorable, and that making it again changes nothing. Only the file name part
    // is checked, because the path case keeps its "/" separators.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString made = cp::StorablePictureFileName(c.name);
        EXPECT_EQ(made, c.storable);
        EXPECT_TRUE(cp::PictureFileNameStorable(QFileInfo(made).fileName()));
        EXPECT_EQ(cp::StorablePictureFileName(made), made);
    }
    // These all fail the check: characters outside the charset, outer spaces, either path
    // separator, 256 characters, 128 é's (256 counted), the empty name, "..", an uncomposed
    // accent, a Windows-forbidden character, a device name in any case, and a trailing dot.
    for (const QString& name : {QStringLiteral("Łąka.jpg"), QStringLiteral(" tulp.jpg"), QStringLiteral("a/b.jpg"),
                                QStringLiteral("a\\b.jpg"), QString(256, u'a'), QString(128, QChar(0xE9)), QString(),
                                QStringLiteral(".."), QStringLiteral("cafe\u0301.jpg"), QStringLiteral("a:b.jpg"),
                                QStringLiteral("Con.jpg"), QStringLiteral("beeld.")})
        EXPECT_FALSE(cp::PictureFileNameStorable(name)) << name.toStdString();
    // Upper case is the name of a file as it is, which a row holds.
    EXPECT_TRUE(cp::PictureFileNameStorable(QStringLiteral("OudBeeld.JPG")));
}

// A name at the longest still takes its counter and "_orig" within the column.
TEST_F(NamingTest, TheLongestNameKeepsRoomForACounterAndAnOriginal)
{
    // The 304-character name is first cut down. Once that result is taken, the counted name is 235
    // x's plus _1.jpg and the original is 235 x's plus _orig.jpg, which is 244 characters and
    // still storable.
    const QString name = QString(300, u'x') + QStringLiteral(".jpg");
    const QString first = pic::MakeUniqueImageFileName(folder, folder + name, true);
    touch(QFileInfo(first).fileName());
    const QString counted = QFileInfo(pic::MakeUniqueImageFileName(folder, first, true)).fileName();
    EXPECT_EQ(counted, QString(235, u'x') + QStringLiteral("_1.jpg"));
    // The _orig name is built from the first name, and MakeUniqueImageFileName without forceJpg
    // then keeps .jpg and only makes sure the name is free.
    const QString original = QFileInfo(pic::MakeUniqueImageFileName(folder, pic::OrigImageFileName(folder, first), false))
                                 .fileName();
    EXPECT_EQ(original, QString(235, u'x') + QStringLiteral("_orig.jpg"));
    for (const QString& made : {counted, original})
        EXPECT_TRUE(cp::PictureFileNameStorable(made)) << made.size();
}

// Dates may use colons or dashes, a T before the time, leading spaces and single digits, and a
// date without a time means midnight. An all-zero date, month 13, 30 February, hour 25, a missing
// day, blank text and an oversized year all fail.
TEST(ExifDates, TextsThatMakeADate)
{
    const struct
    {
        const char* text;
        bool ok;
        QDateTime expected;
    } cases[] = {
        {"2012:05:06 14:30:00", true, QDateTime(QDate(2012, 5, 6), QTime(14, 30, 0))},
        {"2012:05:06", true, QDateTime(QDate(2012, 5, 6), QTime(0, 0))},
        {"  2012-5-6T7:8", true, QDateTime(QDate(2012, 5, 6), QTime(7, 8))},
        {"0000:00:00 00:00:00", false, {}},
        {"2012:13:06 10:00:00", false, {}},
        {"2012:02:30", false, {}},
        {"2012:05:06 25:00:00", false, {}},
        {"2012:05", false, {}},
        {"   ", false, {}},
        {"99999999999999999999:1:1", false, {}},
    };
    for (const auto& c : cases) {
        QDateTime parsed;
        EXPECT_EQ(pic::ParseExifDateTime(QString::fromLatin1(c.text), parsed), c.ok) << c.text;
        // parsed is compared only on success; its value after a failure is not checked.
        if (c.ok) {
            EXPECT_EQ(parsed, c.expected) << c.text;
        }
    }
}

// Depths 12 and 0 show that a depth outside the listed ones gives "Unknown".
TEST(ColorCounts, TextsOfPixelDepths)
{
    const std::pair<int, const char*> cases[] = {{1, "2"},           {4, "16"},         {8, "256"},
                                                 {16, "65,536"},      {24, "16 Million"}, {32, "32 Million"},
                                                 {12, "Unknown"},     {0, "Unknown"}};
    for (const auto& [bits, text] : cases)
        EXPECT_EQ(pic::ColorCountText(bits), QLatin1String(text)) << bits;
    // The last two arguments multiply into the depth: 8 x 3 is 24 bits, shown as 16777216 colours,
    // while 8 x 4 is 32 bits and gets the "16 miljoen" label.
    EXPECT_EQ(pic::ImageInfoPanels(640, 480, 72, 72, 8, 3),
              (QStringList{QStringLiteral("640x480 pixels"), QStringLiteral("dpix=72 dpiy=72"),
                           QStringLiteral("16777216 kleuren (24 bit)")}));
    EXPECT_EQ(pic::ImageInfoPanels(10, 10, 96, 96, 8, 4).at(2), QStringLiteral("16 miljoen kleuren (32 bit)"));
    QImage grey(30, 20, QImage::Format_Grayscale8);
    // 2835 and 3780 dots per metre round to 72 and 96 dpi (2835 x 0.0254 = 72.0 and 3780 x 0.0254
    // = 96.0). A Grayscale8 image counts as 8 bit, 256 colours.
    grey.setDotsPerMeterX(2835);
    grey.setDotsPerMeterY(3780);
    EXPECT_EQ(pic::ImageFileInfoPanels(grey, QString()),
              (QStringList{QStringLiteral("30x20 pixels"), QStringLiteral("dpix=72 dpiy=96"),
                           QStringLiteral("256 kleuren (8 bit)"), QString()}));
    // A null image still gives four panels, all of them empty.
    EXPECT_EQ(pic::ImageFileInfoPanels(QImage(), QString()), (QStringList{QString(), QString(), QString(), QString()}));
}

class DateTakenTest : public kv::test::PictureStoreTest
{
};

TEST_F(DateTakenTest, FromTheExifTextElseNowAndEmptyWithoutFile)
{
    // The dates are written with the exiftool program, so the test is skipped where that tool does
    // not run.
    if (!kv::test::runTool(QStringLiteral("exiftool"), {QStringLiteral("-ver")}))
        GTEST_SKIP() << "exiftool is not installed";
    const struct
    {
        const char* file;
        const char* written; // by exiftool, as it stands; null: no date at all
        QDateTime expected;  // invalid: now
    } cases[] = {
        {"vol.jpg", "2012:05:06 14:30:00", QDateTime(QDate(2012, 5, 6), QTime(14, 30))},
        {"datum.jpg", "2012:05:06", QDateTime(QDate(2012, 5, 6), QTime(0, 0))},
        {"nullen.jpg", "0000:00:00 00:00:00", {}},
        {"zonder.jpg", nullptr, {}},
    };
    // The picture table as the delivery module keeps it, with its rule on a changed file.
    pic::PictureOperationsService operations(*store, *mod);
    // The factory hands out the local operations service. Restore clears it again when the scope
    // ends, even after a failed ASSERT, so no later test sees a pointer to this stack object.
    cp::PictureServicesFactory factory;
    factory.operations = [&operations] { return &operations; };
    cp::setPictureServices(factory);
    struct Restore
    {
        ~Restore() { cp::setPictureServices({}); }
    } restore;
    mod->OpenWorkDatasets();
    db::Dataset& images = mod->tbImages();
    int n = 0;
    for (const auto& c : cases) {
        // Each file is a fresh 40x30 green picture. exiftool then writes the date in place, and -n
        // makes it write the text as given.
        solidFile(QLatin1String(c.file), {40, 30}, Qt::green);
        if (c.written) {
            ASSERT_TRUE(kv::test::runTool(QStringLiteral("exiftool"),
                                          {QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                           QStringLiteral("-DateTimeOriginal=") + QLatin1String(c.written),
                                           folder + QLatin1String(c.file)}));
        }
        // A one-second margin on each side keeps the "now" check from failing at a second
        // boundary.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        ASSERT_TRUE(images.append());
        images.fieldByName(QStringLiteral("IMAGEID")).setValue(QStringLiteral("T%1").arg(++n));
        images.fieldByName(QStringLiteral("IMAGEPATH")).setValue(QLatin1String(c.file));
        // DATETAKEN is read right after IMAGEPATH is set, so setting the path is what fills it:
        // from DateTimeOriginal when that text parses, and otherwise with the current time, as for
        // the all-zero date.
        const QDateTime taken = images.fieldByName(QStringLiteral("DATETAKEN")).asDateTime();
        if (c.expected.isValid()) {
            EXPECT_EQ(taken, c.expected) << c.file;
        } else {
            EXPECT_GE(taken, before) << c.file;
            EXPECT_LE(taken, QDateTime::currentDateTime().addSecs(1)) << c.file;
        }
        ASSERT_TRUE(mod->PostImage());
    }

    // In its own edit and post: a file that is gone leaves the date empty.
    QFile::remove(folder + QStringLiteral("vol.jpg"));
    // The T1 row of vol.jpg must be current before SetImageDateTaken works on it. The call leaves
    // the dataset out of edit mode, and the stored date is NULL.
    ASSERT_TRUE(images.locate({QStringLiteral("IMAGEID")}, {QStringLiteral("T1")}));
    operations.SetImageDateTaken(true);
    EXPECT_FALSE(images.isEditing());
    EXPECT_TRUE(conn.scalar(QStringLiteral("SELECT DATETAKEN FROM IMAGES WHERE IMAGEID = 'T1'")).isNull());
}

// A row's name is joined to the folder as written, with no search for other letter cases. A name
// that climbs out of the folder gives an empty result with either separator.
TEST_F(DateTakenTest, PicturesAreFoundUnderTheirOwnNameAndInsideTheFolderOnly)
{
    solidFile(QStringLiteral("nl9.jpg"), {4, 4}, Qt::red);
    EXPECT_EQ(cp::ResolvePicturePath(folder, QStringLiteral("nl9.jpg")), folder + QStringLiteral("nl9.jpg"));
    // A name in another letter case is another file: where the row's own would be.
    EXPECT_EQ(cp::ResolvePicturePath(folder, QStringLiteral("NL9.JPG")), folder + QStringLiteral("NL9.JPG"));
    solidFile(QStringLiteral("OudBeeld.JPG"), {4, 4}, Qt::red);
    // OudBeeld.JPG exists, but the lower-case name comes back unchanged, so no case-insensitive
    // match is made.
    EXPECT_EQ(cp::ResolvePicturePath(folder, QStringLiteral("oudbeeld.jpg")), folder + QStringLiteral("oudbeeld.jpg"));
    EXPECT_TRUE(cp::ResolvePicturePath(folder, QStringLiteral("../in/x.jpg")).isEmpty());
    EXPECT_TRUE(cp::ResolvePicturePath(folder, QStringLiteral("..\\in\\x.jpg")).isEmpty());
    // A missing file: where it would be.
    EXPECT_EQ(cp::ResolvePicturePath(folder, QStringLiteral("nieuw.jpg")), folder + QStringLiteral("nieuw.jpg"));
}

} // namespace
