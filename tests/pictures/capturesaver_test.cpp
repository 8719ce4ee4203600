// "Toevoegen" of the capture window on a real database: rows, files and the next picture number.

#include "core/settings/picturekeys.h"
#include "pictures/capturesaver.h"
#include "pictures/imageio.h"
#include "pictures/picturesettings.h"
#include "tests/pictures/picturesfixture.h"

#include <QDir>

using namespace kv;
using namespace kv::pictures;

namespace {

// Fixture on the picture-store test base. SetUp sets a known picture-number prefix and counter,
// then points a CaptureSaveEnvironment at the base's connection, module, registry and store, so
// SaveCapturedPictures runs against the test database.
class CaptureSaverTest : public kv::test::PictureStoreTest
{
protected:
    void SetUp() override
    {
        PictureStoreTest::SetUp();
        // When the base setup failed fatally or skipped the test, stop here so nothing below
        // touches a fixture that was never prepared.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The tests expect IDs built from prefix NL and counter 500, so the first saved picture is
        // NL500. The update is committed before the work datasets are opened.
        conn.execute(QStringLiteral("UPDATE SETTINGS SET IMAGENRPREFIX = 'NL', NEXTIMAGEIDNR = 500"));
        conn.commitRetaining();
        mod->OpenWorkDatasets();
        env.connection = &conn;
        env.aflev = mod.get();
        env.reg = reg.get();
        env.store = store.get();
        // The info window is the fixture's InfoLines, so a test can read the lines the save
        // writes. Closing does nothing, so the same object stays readable after each save.
        env.infoWindow = [this] { return info; };
        env.closeInfoWindow = [](std::shared_ptr<core::pictures::BeeldInfoWindow>) {};
    }

    // Builds n distinct 1600 x 1200 pictures with red levels 0, 40, 80 for n = 3. They are wider
    // than the 640 limit the first test checks, so a saved file can only pass that check by being
    // scaled down.
    static QList<QImage> pictures(int n)
    {
        QList<QImage> list;
        for (int i = 0; i < n; ++i) {
            QImage image(1600, 1200, QImage::Format_RGB32);
            image.fill(QColor(40 * i, 120, 60));
            list << image;
        }
        return list;
    }

    // Reads one column of the IMAGES row for an ID. The column name is formatted into the SQL and
    // the ID is bound as :I. The value is trimmed, so surrounding blanks in the stored value don't
    // affect the comparisons.
    QString column(const QString& id, const QString& name)
    {
        return conn.scalar(QStringLiteral("SELECT %1 FROM IMAGES WHERE IMAGEID = :I").arg(name), {{QStringLiteral("I"), id}})
            .toString()
            .trimmed();
    }

    CaptureSaveEnvironment env;
    // Collects what is written through env.infoWindow. The first test checks that a save left at
    // least one line here.
    std::shared_ptr<kv::test::InfoLines> info = std::make_shared<kv::test::InfoLines>();
};

} // namespace

TEST_F(CaptureSaverTest, ThreeAuctionPicturesBecomeRowsAndFilesWithinTheBanksSize)
{
    // With this registry flag on, every row must carry STATUSPLANTION 1 next to STATUSNLD 1.
    reg->writeBool(kv::keys::BeeldVeilenPlantion.name(), true);
    CaptureSaveRequest request;
    request.data.productCode = 100;
    request.data.productCodeText = QStringLiteral("100");
    request.data.category = 4;
    request.data.subject = 2;
    request.data.comment = QStringLiteral("Eerste snit");
    request.data.sk[0] = QStringLiteral("S20");
    request.data.skValue[0] = QStringLiteral("060");
    request.data.countPerUnit = 10;
    // Three pictures take three consecutive numbers from the counter, NL500 to NL502, and the
    // counter moves on to 500 + 3 = 503.
    const QStringList ids = SaveCapturedPictures(env, pictures(3), request);
    EXPECT_EQ(ids, QStringList({"NL500", "NL501", "NL502"}));
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT NEXTIMAGEIDNR FROM SETTINGS")).toInt(), 503);
    for (const QString& id : ids) {
        const QString file = column(id, QStringLiteral("IMAGEPATH"));
        // The stored file name is the ID in lower case plus .jpg, for example nl500.jpg.
        EXPECT_EQ(file, id.toLower() + QStringLiteral(".jpg"));
        // identify gives the width first. The saved width must be at most 640, down from the 1600
        // of the source.
        const QStringList size = identify(folder + file).split(u' ');
        ASSERT_GE(size.size(), 2) << qPrintable(file);
        EXPECT_LE(size[0].toInt(), 640) << qPrintable(file);
        EXPECT_EQ(column(id, QStringLiteral("PRODUCTCODE")), QStringLiteral("100"));
        EXPECT_EQ(column(id, QStringLiteral("CATEGORYINDEX")), QStringLiteral("4"));
        EXPECT_EQ(column(id, QStringLiteral("SUBJECTINDEX")), QStringLiteral("2"));
        EXPECT_EQ(column(id, QStringLiteral("COMMENT")), QStringLiteral("Eerste snit"));
        EXPECT_EQ(column(id, QStringLiteral("SK1VALUE")), QStringLiteral("060"));
        EXPECT_EQ(column(id, QStringLiteral("AANTALPEREENHEID")), QStringLiteral("10"));
        EXPECT_EQ(column(id, QStringLiteral("STATUSNLD")), QStringLiteral("1"));
        EXPECT_EQ(column(id, QStringLiteral("STATUSPLANTION")), QStringLiteral("1"));
    }
    EXPECT_FALSE(info->lines.isEmpty());

    // Saved again: the same pictures under new IDs.
    EXPECT_EQ(SaveCapturedPictures(env, pictures(3), request), QStringList({"NL503", "NL504", "NL505"}));
}

// A picture downloaded from a camera keeps the time the camera took it in its file's EXIF block, converted or not.
TEST_F(CaptureSaverTest, ACameraPictureKeepsTheTimeItWasTaken)
{
    CaptureSaveRequest request;
    request.data.productCode = 100;
    request.data.productCodeText = QStringLiteral("100");
    request.data.category = 4;
    request.data.subject = 2;
    // Two usage values are tried, each saving one new picture under the next free ID. SCOPED_TRACE
    // labels any failure with the usage.
    for (const int usage : {0, 2}) {
        SCOPED_TRACE(usage);
        request.usage = usage;
        QList<QImage> taken = pictures(1);
        // The time travels as QImage text under DateTimeOriginal, in EXIF's colon format, and the
        // same string must be read back from the stored file's EXIF.
        taken[0].setText(QStringLiteral("DateTimeOriginal"), QStringLiteral("2025:06:01 07:30:15"));
        const QStringList ids = SaveCapturedPictures(env, taken, request);
        ASSERT_EQ(ids.size(), 1);
        const QString file = folder + column(ids.first(), QStringLiteral("IMAGEPATH"));
        EXPECT_EQ(imageio::exifDateTimeOriginal(file), QStringLiteral("2025:06:01 07:30:15")) << qPrintable(file);
    }
}

TEST_F(CaptureSaverTest, ALogoSavesOnlyTheFirstAndMissingDataSavesNothing)
{
    CaptureSaveRequest logo;
    // Usage 1 is the logo case here. Of three pictures only one is saved, its ID starts with
    // logo_, and no picture number is used, so the counter stays at 500.
    logo.usage = 1;
    const QStringList ids = SaveCapturedPictures(env, pictures(3), logo);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_TRUE(ids.first().startsWith(QStringLiteral("logo_")));
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT NEXTIMAGEIDNR FROM SETTINGS")).toInt(), 500);

    CaptureSaveRequest required;
    required.requireImageData = true;
    required.data.productCodeText = QStringLiteral("100");
    // Category -1 with requireImageData set must make the save throw CaptureSaveError naming the
    // category. ADD_FAILURE catches the case where the call returns normally.
    required.data.category = -1;
    required.data.subject = 2;
    try {
        SaveCapturedPictures(env, pictures(1), required);
        ADD_FAILURE() << "saved without a category";
    } catch (const CaptureSaveError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Beeld categorie niet ingevuld"))) << qPrintable(e.message());
    }
    // The count of 1 is the logo row alone, so the refused save wrote no row.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES")).toInt(), 1);
}
