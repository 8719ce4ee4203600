// The capture window's logic: its checks and names, the live-view frames, and the tethered camera's
// session over the simulated EDSDK.

#include "camera/camvorel.h"
#include "camera/sdkloader.h"
#include "pictures/capturesession.h"
#include "pictures/imageio.h"
#include "tests/camera/simsdkfolder.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv::pictures;

namespace {

// Encodes a solid dark red picture of the given size as JPEG bytes in memory. Tests use different
// sizes for the picture and the live-view frame, so a decoded size tells which one arrived.
QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Looks up a simulator control function of the EDSDK library by name and casts it to Fn. A missing
// name records a test failure, and the caller gets the null pointer back.
template <typename Fn>
Fn eds(const char* name)
{
    auto f = camtest::simControl<Fn>(camera::EDSDKLibrary(), name);
    if (!f)
        ADD_FAILURE() << "missing " << name;
    return f;
}

} // namespace

TEST(CaptureChecks, RequireImageDataNamesTheFirstMissingItem)
{
    struct Row
    {
        const char* code;
        int category, subject;
        const char* missing;
    };
    // The first missing item wins: a blank or blank-only code reports productcode even when
    // category and subject are also -1. A nullptr row expects an empty text, meaning the data is
    // complete, and there category 1 and subject 0 are accepted.
    const Row rows[] = {
        {"", 4, 2, "productcode"}, {"  ", -1, -1, "productcode"}, {"100", -1, 2, "categorie"},
        {"100", 4, -1, "onderwerp"}, {"100", 1, 0, nullptr},
    };
    for (const Row& r : rows) {
        const QString text = RequireImageDataError(QLatin1String(r.code), r.category, r.subject);
        if (!r.missing) {
            EXPECT_TRUE(text.isEmpty()) << qPrintable(text);
            continue;
        }
        // The item word fills %1 twice: once for what is missing and once for the default to set
        // in the settings.
        EXPECT_EQ(text, QStringLiteral("Beeld %1 niet ingevuld of ongeldig. Vul voor direct foto nemen een standaard %1 "
                                       "in in de instellingen \"Nieuwe beelden\"")
                            .arg(QLatin1String(r.missing)));
    }
}

TEST(CaptureChecks, TwoDownloadsInOneSecondGetStampAndStamp1)
{
    QTemporaryDir dir;
    const QDateTime now(QDate(2026, 12, 13), QTime(9, 5, 7));
    // The name is the time formatted as yyMMddHHmmss plus .jpg in the given folder.
    const QString first = CapturedPictureFileName(dir.path(), now);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("261213090507.jpg"));
    // Creating the file takes the first name, so the next call must add _1.
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_EQ(QFileInfo(CapturedPictureFileName(dir.path(), now)).fileName(), QStringLiteral("261213090507_1.jpg"));
    // A link that leads nowhere takes its name as well: the camera never writes through it.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("weg.jpg")), dir.filePath(QStringLiteral("261213090507_1.jpg"))));
    // The dangling link at the _1 name counts as taken too, so the third call moves on to _2.
    EXPECT_EQ(QFileInfo(CapturedPictureFileName(dir.path(), now)).fileName(), QStringLiteral("261213090507_2.jpg"));
}

TEST(CaptureChecks, ViewfinderFrames)
{
    camera::ViewfinderPositionType position;
    position.ZoomPosition = {100, 50};
    position.ZoomRect = {0, 0, 300, 200};
    position.CoordinateSystem = {900, 600};
    auto info = std::make_unique<camera::ViewfinderInfoType>();
    info->ImageWidth = 3000;
    info->PointCount = 2;
    info->Points[0] = {true, true, true, 0, 1000, 500, 200, 150};
    info->Points[1] = {true, true, false, 0, 0, 0, 10, 10};

    // Zoom frame on both axes by the coordinate system, rounded; focus frames by W / fw on both axes.
    QList<ViewfinderFrame> frames = ViewfinderFrames(QSize(320, 240), position, info.get());
    // Three frames: the zoom frame first, then one frame per point in point order.
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0].rect, QRect(QPoint(36, 20), QPoint(142, 100))); // 35.56, 20, 142.2, 100
    EXPECT_EQ(frames[0].color, QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(frames[1].rect, QRect(QPoint(107, 53), QPoint(128, 69))); // 106.67, 53.3, 128, 69.3
    EXPECT_EQ(frames[1].color, QColor(0x00, 0x80, 0x00));
    // The second point differs from the first in its third flag and in its coordinates, and its
    // frame is yellow instead of green.
    EXPECT_EQ(frames[2].color, QColor(0xFF, 0xFF, 0x00));

    // No focus width, or no coordinate system: those frames are left out.
    info->ImageWidth = 0;
    // ImageWidth 0 drops the point frames and keeps the zoom frame. The zero coordinate system set
    // next drops the zoom frame as well, leaving none.
    EXPECT_EQ(ViewfinderFrames(QSize(320, 240), position, info.get()).size(), 1);
    position.CoordinateSystem = {0, 0};
    EXPECT_TRUE(ViewfinderFrames(QSize(320, 240), position, info.get()).isEmpty());

    // At most 128 points.
    info->ImageWidth = 3000;
    info->PointCount = 500;
    // The coordinate system is still zero here, so all 128 frames are point frames: PointCount 500
    // is cut to 128.
    EXPECT_EQ(ViewfinderFrames(QSize(320, 240), position, info.get()).size(), 128);

    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // The outline covers both corner pixels (2,2) and (6,5) of the rect, while the inner pixel
    // (4,3) stays black.
    DrawViewfinderFrames(picture, {{QRect(QPoint(2, 2), QPoint(6, 5)), Qt::white}});
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(6, 5), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(4, 3), QColor(Qt::black));
}

// Fixture for the tethered session on the simulated EDSDK. The library is pointed at a generated
// SDK folder once per suite. Each test starts from a cleared simulator and a new session that
// downloads into its own temporary folder.
class CaptureSessionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Kept in a static for the whole suite, so the folder the library is loaded from exists
        // for every test.
        sdkDir = new QTemporaryDir;
        camera::EDSDKLibrary().setLocation(camtest::makeSdkFolder(sdkDir->filePath(QStringLiteral("sdk")), camera::CamSdk::EDS));
        camera::EDSDKLibrary().load();
    }

    void SetUp() override
    {
        // Clearing and resetting the simulator before the session is made keeps cameras, data and
        // settings from an earlier test out of this one.
        eds<void (*)()>("sim_eds_clear")();
        camtest::simReset(camera::EDSDKLibrary());
        // Only the EOS SDK is installed: the CD-SDK is left alone.
        session = std::make_unique<RemoteCaptureSession>(std::make_unique<camera::TCamVorel>(nullptr), temp.path());
    }

    void TearDown() override
    {
        // The session is destroyed first, then the test waits for the simulator to go idle, so the
        // next test's clear does not meet work still running from this one.
        session.reset();
        eds<void (*)()>("sim_wait_idle")();
    }

    static QTemporaryDir* sdkDir;
    QTemporaryDir temp;
    std::unique_ptr<RemoteCaptureSession> session;
};

QTemporaryDir* CaptureSessionTest::sdkDir = nullptr;

TEST_F(CaptureSessionTest, NoCameraNoRemoteControl)
{
    QString error;
    // No simulated camera was added. Start fails with a two-part message, the state line shows its
    // first part, and CameraConnected stays false.
    EXPECT_FALSE(session->Start(&error));
    EXPECT_EQ(error, QStringLiteral("Connectie met camera mislukt.\n\nGeen camera gevonden. Verbind camera met computer "
                                    "en probeer opnieuw."));
    EXPECT_EQ(session->stateText(), QStringLiteral("Connectie met camera mislukt"));
    EXPECT_FALSE(session->CameraConnected);
}

TEST_F(CaptureSessionTest, AReleaseOfThreeGivesThreeDownloadsAndLeavesNoFile)
{
    // The camera's picture carries the time it was taken.
    QByteArray picture;
    {
        // The picture gets its EXIF time through a file in the temporary folder. That file is then
        // read into memory and removed, so the folder holds only what the session itself writes.
        const QString dated = temp.filePath(QStringLiteral("gedateerd.jpeg"));
        QFile f(dated);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpeg(80, 60));
        f.close();
        ASSERT_TRUE(imageio::writeExifDateTimeOriginal(dated, QDateTime(QDate(2025, 6, 1), QTime(7, 30, 15))));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        picture = f.readAll();
        f.close();
        f.remove();
    }
    const QByteArray frame = jpeg(32, 24);
    // Three buffers with their sizes: the same picture twice, then the live-view frame.
    eds<void (*)(const void*, int, const void*, int, const void*, int)>("sim_eds_set_data")(
        picture.constData(), int(picture.size()), picture.constData(), int(picture.size()), frame.constData(),
        int(frame.size()));
    // Adds one simulated camera. cameraText must return its name after Start; the other arguments
    // are passed as they stand.
    eds<int (*)(const char*, const char*, std::uint32_t, std::uint32_t)>("sim_eds_add_camera")("Canon EOS 40D", "", 0x50, 1);
    // Each release yields three items, so one TakePhoto must lead to three pending pictures.
    eds<void (*)(int)>("sim_eds_set_release_items")(3);

    QString error;
    ASSERT_TRUE(session->Start(&error)) << qPrintable(error);
    EXPECT_EQ(session->cameraText(), QStringLiteral("Canon EOS 40D"));
    EXPECT_EQ(session->stateText(), QStringLiteral("Gereed"));
    // The spy is attached before StartViewfinder so the first frame signal cannot be missed.
    QSignalSpy frames(session.get(), &RemoteCaptureSession::viewfinderFrame);
    session->StartViewfinder();
    // qWaitFor runs the event loop for up to five seconds until at least one frame has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 1; }, 5000));

    // The session's clock is replaced by a fixed time, so the names of the downloaded files do not
    // depend on when the test runs.
    session->now = [] { return QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)); };
    ASSERT_TRUE(session->TakePhoto(&error)) << qPrintable(error);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->PendingPictures == 3; }, 5000));
    int downloaded = 0;
    // Each HandlePendingPicture call takes one download, and the loop ends once PendingPictures
    // reaches zero after three rounds.
    while (session->PendingPictures > 0) {
        const QImage taken = session->HandlePendingPicture(&error);
        EXPECT_EQ(taken.size(), QSize(80, 60)) << qPrintable(error);
        // It goes with the picture to the file it is stored in.
        EXPECT_EQ(taken.text(QStringLiteral("DateTimeOriginal")), QStringLiteral("2025:06:01 07:30:15"));
        ++downloaded;
    }
    EXPECT_EQ(downloaded, 3);
    // After all three downloads are handled, no .jpg remains in the temporary folder. On failure
    // the full listing is printed.
    EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("*.jpg")}, QDir::Files).isEmpty())
        << qPrintable(QDir(temp.path()).entryList(QDir::Files).join(QLatin1Char(' ')));
    // Stop disconnects: CameraConnected goes false and the state text reports the closed
    // connection.
    session->Stop();
    EXPECT_FALSE(session->CameraConnected);
    EXPECT_EQ(session->stateText(), QStringLiteral("Camera connectie afgesloten"));
}

// The camera sends its picture to this computer only: a download that is no whole picture (none at all, or a JPEG
// cut short) stays in the temporary folder, named in the message that says why, and the state line speaks Dutch
// while the picture is taken.
TEST_F(CaptureSessionTest, ADownloadThatIsNoWholePictureIsKeptAndNamed)
{
    // The second case keeps the first 60% of a whole JPEG: a file of s bytes is cut to s * 6 / 10,
    // for example 1000 to 600.
    const QByteArray whole = jpeg(640, 480);
    const struct
    {
        const char* what;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"no picture", "geen beeld, maar de camera gaf het", "geen beeld"},
        {"a JPEG cut short", whole.left(whole.size() * 6 / 10), "onvolledig JPEG-beeld"},
    };
    const QByteArray frame = jpeg(32, 24);
    eds<int (*)(const char*, const char*, std::uint32_t, std::uint32_t)>("sim_eds_add_camera")("Canon EOS 40D", "", 0x50, 1);
    eds<void (*)(int)>("sim_eds_set_release_items")(1);
    QString error;
    ASSERT_TRUE(session->Start(&error)) << qPrintable(error);
    QStringList states;
    // A plain QObject as the connection's context. It is declared after states, so it is destroyed
    // first and the lambda can no longer reach states or session once the test ends.
    const QObject listening;
    QObject::connect(session.get(), &RemoteCaptureSession::statusChanged, &listening,
                     [&] { states << session->stateText(); });
    // Each case takes its photo one second later than the last, so every kept file gets its own
    // plain yyMMddHHmmss name with no suffix.
    int second = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eds<void (*)(const void*, int, const void*, int, const void*, int)>("sim_eds_set_data")(
            c.bytes.constData(), int(c.bytes.size()), c.bytes.constData(), int(c.bytes.size()), frame.constData(),
            int(frame.size()));
        const QDateTime at(QDate(2026, 12, 13), QTime(9, 5, 7 + second++));
        session->now = [at] { return at; };
        ASSERT_TRUE(session->TakePhoto(&error)) << qPrintable(error);
        // The states recorded through statusChanged while the photo is taken must include the
        // Dutch text for taking a picture.
        EXPECT_TRUE(states.contains(QStringLiteral("Foto wordt genomen"))) << qPrintable(states.join(u'|'));
        ASSERT_TRUE(QTest::qWaitFor([&] { return session->PendingPictures == 1; }, 5000));
        error.clear();
        // A download that is no whole picture gives a null image and fills error.
        EXPECT_TRUE(session->HandlePendingPicture(&error).isNull());
        // The kept file is found under the name made from the fixed time and must hold exactly the
        // bytes the camera sent.
        const QString kept = temp.filePath(at.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".jpg"));
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(QDir(temp.path()).entryList(QDir::Files).join(u' '));
        EXPECT_EQ(file.readAll(), c.bytes);
        // The message starts with a fixed sentence, then names the reason for this case and the
        // full path of the kept file.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Het beeld van de camera is niet overgenomen."))) << qPrintable(error);
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << qPrintable(error);
        EXPECT_TRUE(error.contains(kept)) << qPrintable(error);
    }
}

TEST_F(CaptureSessionTest, ACablePulledDuringLiveViewStopsTheCameraWithAMessage)
{
    eds<int (*)(const char*, const char*, std::uint32_t, std::uint32_t)>("sim_eds_add_camera")("Canon EOS 40D", "", 0x50, 1);
    QString error;
    ASSERT_TRUE(session->Start(&error)) << qPrintable(error);
    QSignalSpy failed(session.get(), &RemoteCaptureSession::cameraFailed);
    // The simulator returns this code from the live-view call. The session must then emit
    // cameraFailed exactly once, disconnect, and stop its eosTimerRunning timer.
    const std::uint32_t pulled = 0xC1;
    eds<void (*)(const std::uint32_t*, int)>("sim_eds_set_evf_results")(&pulled, 1);
    session->StartViewfinder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == 1; }, 5000));
    // The first argument of the first emitted signal is the message text.
    EXPECT_TRUE(failed.first().first().toString().startsWith(QStringLiteral("De camera meldt een fout en is gestopt.")));
    EXPECT_FALSE(session->CameraConnected);
    EXPECT_FALSE(session->camera().eosTimerRunning());
}

// A PowerShot on the simulated CD-SDK: its live view stops before each release and starts again after each
// download.
TEST(PowerShotCaptureSession, LiveViewStopsForTheReleaseAndRestartsAfterTheDownload)
{
    // Uses the CD-SDK simulator with its own temporary folders, outside the fixture, which only
    // loads the EDSDK.
    QTemporaryDir sdk;
    QTemporaryDir temp;
    camera::CDSDKLibrary().setLocation(camtest::makeSdkFolder(sdk.filePath(QStringLiteral("cd")), camera::CamSdk::CD));
    camera::CDSDKLibrary().load();
    // Control functions come back as void*, and each call site casts to that function's own
    // signature.
    auto cd = [](const char* name) { return camtest::simControl<void*>(camera::CDSDKLibrary(), name); };
    reinterpret_cast<void (*)()>(cd("sim_cd_clear"))();
    camtest::simReset(camera::CDSDKLibrary());
    const QByteArray picture = jpeg(40, 30);
    // The picture is passed twice with its size, followed by two more integers as they stand.
    reinterpret_cast<void (*)(const void*, int, const void*, int, int, int)>(cd("sim_cd_set_data"))(
        picture.constData(), int(picture.size()), picture.constData(), int(picture.size()), 20, 2);
    reinterpret_cast<int (*)(const char*, const char*, const char*, std::uint32_t, std::uint32_t)>(cd("sim_cd_add_camera"))(
        "Canon PowerShot G9", "PowerShot G9 on USB", "", 0x20000006, 0x40000003);

    auto session = std::make_unique<RemoteCaptureSession>(std::make_unique<camera::TCamVorel>(nullptr), temp.path());
    QString error;
    ASSERT_TRUE(session->Start(&error)) << qPrintable(error);
    // ConnectInfo.Kind is 1 for this camera, which connects through the CD-SDK.
    EXPECT_EQ(session->ConnectInfo.Kind, 1);
    EXPECT_EQ(session->stateText(), QStringLiteral("Gereed"));
    session->StartViewfinder();
    ASSERT_TRUE(session->TakePhoto(&error)) << qPrintable(error);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->PendingPictures > 0; }, 5000));
    EXPECT_EQ(session->HandlePendingPicture(&error).size(), QSize(40, 30)) << qPrintable(error);

    QStringList order;
    const QStringList watched = {"CDStartViewfinder", "CDTermViewfinder", "CDRelease", "CDGetReleasedData"};
    // The simulator's call log has one call per line, with the function name as its first word.
    // Only the four watched calls are kept, in the order they were made.
    for (const QString& call : camtest::simCallLog(camera::CDSDKLibrary()).split(u'\n'))
        if (watched.contains(call.section(u' ', 0, 0)))
            order << call.section(u' ', 0, 0);
    // The viewfinder is started, stopped before the release, and started again once the released
    // data has been fetched.
    EXPECT_EQ(order, QStringList({"CDStartViewfinder", "CDTermViewfinder", "CDRelease", "CDGetReleasedData",
                                  "CDStartViewfinder"}));
    // The session goes before the simulator is cleared.
    session.reset();
    // The simulator's own threads end before the process does.
    reinterpret_cast<void (*)()>(cd("sim_cd_clear"))();
}
