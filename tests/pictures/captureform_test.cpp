// The capture window on a real database: a web cam fed from a motion-JPEG file, and a tethered camera over
// the simulated EDSDK.

#include "camera/sdkloader.h"
#include "core/settings/picturekeys.h"
#include "pictures/capturesession.h"
#include "pictures/picturesettings.h"
#include "pictures/ui/beeldenform.h"
#include "pictures/ui/captureform.h"
#include "platform/ui/lookupcombo.h"
#include "pictures/ui/pictureservicesinstall.h"
#include "platform/settings/appsettings.h"
#include "pictures/ui/imagestransitform.h"
#include "pictures/ui/webcamsettingsdialog.h"
#include "platform/capture/videosource.h"
#include "tests/camera/simsdkfolder.h"
#include "tests/pictures/picturesfixture.h"
#include "tests/pictures/testfilm.h"
#include "tests/support/typing.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QVideoSink>
#include <QListWidget>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace kv;
using namespace kv::pictures;

namespace {

class CaptureFormTest : public kv::test::PictureStoreTest
{
protected:
    void SetUp() override
    {
        PictureStoreTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        mod->OpenWorkDatasets();
        env.reg = reg.get();
        env.dialogs = &dialogs;
        env.save.connection = &conn;
        env.save.aflev = mod.get();
        env.save.reg = reg.get();
        env.save.store = store.get();
        env.temporaryFolder = m_dir.filePath(QStringLiteral("tmp"));
        QDir().mkpath(env.temporaryFolder);
        reg->writeInteger(kv::keys::StdSubjectIndex.name(), 2);
    }

    int imageRows() { return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES")).toInt(); }

    // The program's own picture services over this database and dialogs, with the settings of app.
    std::unique_ptr<PictureServices> installPictureServices(settings::AppSettings& app)
    {
        PictureServicesContext context;
        context.connection = &conn;
        context.aflev = mod.get();
        context.settings = &app;
        context.dialogs = &dialogs;
        context.temporaryFolder = env.temporaryFolder;
        auto services = std::make_unique<PictureServices>(std::move(context));
        services->install();
        return services;
    }

    CaptureEnvironment env;
    std::unique_ptr<QMediaPlayer> player;
};

} // namespace

// Each form lives in its own scope and is destroyed before the next one is built. The first form
// checks manual grabs: one by TakePhoto and one by the toolbar action. The second form runs the
// automatic direct-capture path.
TEST_F(CaptureFormTest, AWebcamGrabIsCutToTheDrawnRectangleAndDirectCaptureSavesAndCloses)
{
    // makeTestFilm returns an empty path when gst-launch-1.0 could not produce the motion-JPEG
    // file, so the assert stops the test before any playback is tried.
    const QString film = kv::test::makeTestFilm(m_dir.path());
    ASSERT_FALSE(film.isEmpty()) << "gst-launch-1.0 could not make the film";
    // playFilm keeps its player in the fixture's player member and returns the startVideo
    // callback, so the film keeps feeding frames while every form built below is alive.
    env.startVideo = kv::test::playFilm(player, film);
    // CameraSource 0 selects the web cam path, which is the one that calls env.startVideo.
    reg->writeInteger(kv::keys::CameraSource.name(), 0);
    {
        TCaptureForm form(env);
        ASSERT_TRUE(form.StartCamera());
        // Up to 15 seconds may pass before the first decoded frame arrives. The size check and the
        // crop below need a real frame, not a null image.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.videoSource().lastFrame().isNull(); }, 15000))
            << "no frame from the film";
        // The film's frames are 320x240, so the 100x50 rectangle at (10,20) lies fully inside
        // them.
        EXPECT_EQ(form.videoSource().lastFrame().size(), QSize(320, 240));
        // The rectangle drawn on the preview decides the crop: the grab is cut to it, so the
        // thumbnail is 100x50 rather than the full 320x240 frame.
        form.findChild<PictureDetailView*>(QStringLiteral("PreviewView"))->setSelection(QRect(10, 20, 100, 50));
        form.TakePhoto();
        const QList<QImage> taken = form.thumbnails();
        ASSERT_EQ(taken.size(), 1);
        EXPECT_EQ(taken.first().size(), QSize(100, 50));
        // Triggering the action takes a second picture, so the list grows to two thumbnails
        // without any save.
        form.findChild<QAction*>(QStringLiteral("TakePhotoAction"))->trigger();
        EXPECT_EQ(form.thumbnails().size(), 2);
    }

    // Direct capture: shown, the timer takes a picture and saves it and the window closes with 1.
    reg->writeBool(kv::keys::AutoCapture.name(), true);
    // Settings are written to reg before the form is built, because the form reads AutoCapture and
    // DirectCapture from reg when it is created.
    reg->writeBool(kv::keys::DirectCapture.name(), true);
    TCaptureForm form(env);
    ASSERT_TRUE(form.StartCamera());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.videoSource().lastFrame().isNull(); }, 15000));
    // show is queued with a zero-time single shot so it runs inside exec's event loop. That lets
    // the form's own timer take and save the picture and close the dialog, which ends exec.
    QTimer::singleShot(0, &form, [&] { form.show(); });
    const int result = form.exec();
    EXPECT_EQ(result, 1);
    // Only the direct capture writes to the database; the two thumbnails of the first form were
    // never saved, so the table holds exactly one row.
    ASSERT_EQ(form.SavedImageIDs.size(), 1);
    EXPECT_EQ(imageRows(), 1);
    // On failure, the message joins every dialog text with '|' so any warning or error is visible.
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty()) << qPrintable(dialogs.allTexts().join(u'|'));
}

TEST_F(CaptureFormTest, AScannerLibraryDevicePictureHasTheSizeScanimageGives)
{
    // SANE_CONFIG_DIR points the scanner library at the test data's configuration, for both
    // scanimage and the form. It is unset again at the end.
    const QString config = qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/sane");
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(config));
    const QString reference = m_dir.filePath(QStringLiteral("reference.pnm"));
    // scanimage grabs a colour PNM from device test:0 with stdout written to the reference file.
    // The size of that image is what the form's picture must match.
    QProcess scanimage;
    scanimage.setStandardOutputFile(reference);
    scanimage.start(QStringLiteral("scanimage"),
                    {QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--mode"), QStringLiteral("Color"),
                     QStringLiteral("--format=pnm")});
    ASSERT_TRUE(scanimage.waitForFinished(60000));
    ASSERT_EQ(scanimage.exitCode(), 0);
    const QSize expected = QImage(reference).size();
    ASSERT_FALSE(expected.isEmpty());

    // CameraSource 1 takes the scanner-library path, and CaptureSource 0 picks the first device of
    // its list. The panel label then ends with "(WIA camera)".
    reg->writeInteger(kv::keys::CameraSource.name(), 1);
    reg->writeInteger(kv::keys::CaptureSource.name(), 0);
    TCaptureForm form(env);
    ASSERT_TRUE(form.StartCamera()) << qPrintable(dialogs.allTexts().join(u'|'));
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("CameraPanel"))->text().endsWith(QStringLiteral("  (WIA camera)")));
    form.TakePhoto();
    ASSERT_EQ(form.thumbnails().size(), 1) << qPrintable(dialogs.allTexts().join(u'|'));
    EXPECT_EQ(form.thumbnails().first().size(), expected);
    // allGray false shows the picture carries colour rather than a blank grey frame of the right
    // size.
    EXPECT_FALSE(form.thumbnails().first().allGray());

    // A device index past the list refuses to start.
    reg->writeInteger(kv::keys::CaptureSource.name(), 5);
    TCaptureForm none(env);
    EXPECT_FALSE(none.StartCamera());
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error).last(), QStringLiteral("Geen WIA camera gevonden of geselecteerd in instellingen"));
    qunsetenv("SANE_CONFIG_DIR");
}

// Without a category, a save with RequireImageData set is refused: one error naming the category
// is shown, the window stays open and no IMAGES row is written.
TEST_F(CaptureFormTest, RequiredDataMissingKeepsTheWindowOpen)
{
    reg->writeInteger(kv::keys::CameraSource.name(), 0);
    // This startVideo reports success without feeding frames, so the form can be built and shown
    // without any camera or film.
    env.startVideo = [](kv::capture::VideoSource&) { return true; };
    // A StdCategoryIndex of -1 leaves no category selected in the new form.
    reg->writeInteger(kv::keys::StdCategoryIndex.name(), -1);
    TCaptureForm form(env);
    form.RequireImageData = true;
    form.show();
    form.setProductCodeText(QStringLiteral("100"));
    form.findChild<QPushButton*>(QStringLiteral("SaveFramesButton"))->click();
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).first().contains(QStringLiteral("categorie")));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(imageRows(), 0);
}

// A typed comment or sort value the picture rows cannot hold is refused by its caption before any picture is
// saved; mended, the picture goes in as typed.
TEST_F(CaptureFormTest, ATypedTextThePictureRowCannotHoldIsRefusedBeforeSaving)
{
    const QString film = kv::test::makeTestFilm(m_dir.path());
    ASSERT_FALSE(film.isEmpty()) << "gst-launch-1.0 could not make the film";
    env.startVideo = kv::test::playFilm(player, film);
    reg->writeInteger(kv::keys::CameraSource.name(), 0);
    TCaptureForm form(env);
    form.show();
    ASSERT_TRUE(form.StartCamera());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.videoSource().lastFrame().isNull(); }, 15000)) << "no frame from the film";
    form.TakePhoto();
    ASSERT_EQ(form.thumbnails().size(), 1);
    auto* comment = form.findChild<QLineEdit*>(QStringLiteral("CommentEdit"));
    // Only the second and fourth characters of the comment are named in the expected error, so ó
    // passes. The check is made character by character, not by rejecting the whole text.
    kv::test::typeText(comment, QStringLiteral("R\u00f3\u017ca \u2740"));
    kv::test::typeText(form.findChild<QLineEdit*>(QStringLiteral("SK2ValueEdit")), QStringLiteral("\u0141"));
    form.findChild<QPushButton*>(QStringLiteral("SaveFramesButton"))->click();
    // A single error dialog carries both fields' complaints, the comment first and then the SK2
    // value, joined by \r\n and ending with one instruction.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
              QStringList{QStringLiteral("Het veld \"Opmerkingen\" bevat tekens die de database niet kan bewaren: \"\u017c\", "
                                         "\"\u2740\".\r\nHet veld \"SK2 waarde\" bevat tekens die de database niet kan "
                                         "bewaren: \"\u0141\".\r\nVervang of verwijder deze tekens.")});
    EXPECT_EQ(imageRows(), 0);
    // The refused save leaves the thumbnail in place, so the mended text is saved with the same
    // picture.
    EXPECT_EQ(form.thumbnails().size(), 1);

    comment->clear();
    // € is accepted where ż and ❀ were not; after clearing SK2, nothing on the form holds a
    // character the database refuses.
    kv::test::typeText(comment, QStringLiteral("R\u00f3za \u20ac"));
    form.findChild<QLineEdit*>(QStringLiteral("SK2ValueEdit"))->clear();
    form.findChild<QPushButton*>(QStringLiteral("SaveFramesButton"))->click();
    // The count is still one, so the second save added no new error to the first.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1) << qPrintable(dialogs.allTexts().join(u'|'));
    ASSERT_EQ(imageRows(), 1);
    // Read back through db::Value, the stored comment equals the typed text, showing ó and € go in
    // unchanged.
    EXPECT_EQ(db::Value(conn.scalar(QStringLiteral("SELECT COMMENT FROM IMAGES"))).asString(), QStringLiteral("R\u00f3za \u20ac"));
}

TEST_F(CaptureFormTest, TheWebcamActionStartsTheWebcamAndShowsItsSettingsOrSaysThereIsNone)
{
    reg->writeInteger(kv::keys::CameraSource.name(), 0);
    int starts = 0;
    bool present = false;
    // Counting calls and returning present lets the test switch between "no web cam" and "web cam
    // found" without any device.
    env.startVideo = [&](kv::capture::VideoSource&) {
        ++starts;
        return present;
    };
    TCaptureForm form(env);
    auto* webcam = form.findChild<QAction*>(QStringLiteral("WebcamAction"));
    ASSERT_TRUE(webcam);
    EXPECT_TRUE(webcam->isVisible());

    // With present false, the action calls startVideo once and then reports that no web cam was
    // found or selected.
    webcam->trigger();
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1);
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error).first(), QStringLiteral("Geen webcam gevonden of geselecteerd in instellingen"));

    // A source without camera controls (here a film) offers nothing to set, and says so.
    present = true;
    bool answered = false;
    // The single shot is queued before the second trigger. The settings dialog is modal, so
    // trigger blocks in its loop and this lambda runs inside it, checks the dialog and closes it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<WebcamSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->settingCount(), 0);
        EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("NoSettingsLabel")));
        answered = true;
        dialog->findChild<QPushButton*>(QStringLiteral("CloseButton"))->click();
    });
    webcam->trigger();
    // Each trigger starts the video again, so the count reaches two.
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(answered);
    // A found source with no controls adds no error; the count stays at the first failure's one.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1);

    // Other camera types have no web cam settings.
    reg->writeInteger(kv::keys::CameraSource.name(), 2);
    TCaptureForm remote(env);
    EXPECT_FALSE(remote.findChild<QAction*>(QStringLiteral("WebcamAction"))->isVisible());
}

TEST_F(CaptureFormTest, TheArchivesCameraButtonWithTheDefaultCameraTypeOpensWithoutAnInjectedSource)
{
    // The program's own services, as a user's run installs them; nothing set for the camera.
    settings::AppSettings app(
        settings::SettingsRoots{m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
    // Fresh settings roots under m_dir hold no CameraSource value, so the window uses the default
    // camera type with no injected startVideo.
    ASSERT_FALSE(app.Reg().valueExists(kv::keys::CameraSource.name()));
    const std::unique_ptr<PictureServices> services = installPictureServices(app);
    const auto& factory = kv::core::pictures::pictureServices();
    ASSERT_TRUE(factory.createBeeldenWindow);
    // The factory builds the archive window; the dynamic_cast checks it is a TBeeldenForm before
    // its actions are searched.
    std::unique_ptr<kv::core::pictures::BeeldenWindow> archive = factory.createBeeldenWindow(nullptr);
    auto* form = dynamic_cast<TBeeldenForm*>(archive.get());
    ASSERT_TRUE(form);
    form->show();

    // A camera on this machine: its window opens and is closed again.
    bool shown = false;
    // The capture dialog is modal and would block trigger, so a timer polling every 50 ms rejects
    // any modal TCaptureForm it finds and records that one was shown.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* capture = qobject_cast<TCaptureForm*>(QApplication::activeModalWidget())) {
            shown = true;
            capture->reject();
        }
    });
    closer.start(50);
    auto* button = form->findChild<QAction*>(QStringLiteral("CaptureAction"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    button->trigger();
    // The result depends on the machine. With no video inputs, no capture window appears and the
    // no-webcam error is the only dialog text; otherwise the capture window must have been shown.
    if (QMediaDevices::videoInputs().isEmpty()) {
        EXPECT_FALSE(shown);
        EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
                  QStringList{QStringLiteral("Geen webcam gevonden of geselecteerd in instellingen")});
    } else {
        EXPECT_TRUE(shown);
    }
    // Either way the archive window stays open and nothing is saved.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(imageRows(), 0);
}

TEST_F(CaptureFormTest, TheSortCodeFieldsLookUpTheSortCodeList)
{
    conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte')"));
    conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S21', 'Gewicht')"));
    conn.commitRetaining();
    if (mod->tbSortcodes().isActive())
        mod->tbSortcodes().refresh();
    settings::AppSettings app(
        settings::SettingsRoots{m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
    // The default for the second sort code is S21, so only box SK2Edit starts with a current key;
    // the others start empty.
    app.Reg().writeString(kv::keys::StdSKimage[1].name(), QStringLiteral("S21"));
    const std::unique_ptr<PictureServices> services = installPictureServices(app);
    // createCaptureWindow returns the interface, so the TCaptureForm itself is found among the
    // top-level widgets; the last match in the list is taken.
    std::unique_ptr<kv::core::pictures::CaptureWindow> window =
        kv::core::pictures::pictureServices().createCaptureWindow(nullptr);
    ASSERT_TRUE(window);
    TCaptureForm* form = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TCaptureForm*>(top))
            form = f;
    ASSERT_TRUE(form);
    form->show();
    // Every one of the four boxes lists both codes. The cell at (0,0) gives S20 and the cell at
    // (1,1) gives Gewicht.
    for (int n = 1; n <= 4; ++n) {
        auto* box = form->findChild<kv::ui::LookupCombo*>(QStringLiteral("SK%1Edit").arg(n));
        ASSERT_TRUE(box) << n;
        ASSERT_EQ(box->rowCount(), 2) << n;
        EXPECT_EQ(box->columnText(0, 0), QStringLiteral("S20"));
        EXPECT_EQ(box->columnText(1, 1), QStringLiteral("Gewicht"));
        EXPECT_EQ(box->currentKey(), n == 2 ? QStringLiteral("S21") : QString()) << n;
    }
    // Chosen from the list or typed: the code goes to the new picture.
    auto* first = form->findChild<kv::ui::LookupCombo*>(QStringLiteral("SK1Edit"));
    first->setCurrentIndex(first->findKey(QStringLiteral("S20")));
    auto* third = form->findChild<kv::ui::LookupCombo*>(QStringLiteral("SK3Edit"));
    // X9 is not in the list; typed text is still taken as the code, as sk[2] shows. sk[3] stays
    // empty because nothing set it.
    third->setEditText(QStringLiteral("X9"));
    const auto data = form->imageData();
    EXPECT_EQ(data.sk[0], QStringLiteral("S20"));
    EXPECT_EQ(data.sk[1], QStringLiteral("S21"));
    EXPECT_EQ(data.sk[2], QStringLiteral("X9"));
    EXPECT_EQ(data.sk[3], QString());
    form->reject();
}

// Each sort-code box typed at speed with real keys, whichever way the edit ends: the code typed goes to the new
// picture, not a longer code of the list it starts.
TEST_F(CaptureFormTest, ASortCodeTypedIsTheCodeNotALongerOneOfTheList)
{
    conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte')"));
    conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S21', 'Gewicht')"));
    conn.commitRetaining();
    if (mod->tbSortcodes().isActive())
        mod->tbSortcodes().refresh();
    settings::AppSettings app(
        settings::SettingsRoots{m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
    const std::unique_ptr<PictureServices> services = installPictureServices(app);
    // The edit ends in four ways in turn: Return, Tab, Backtab and a mouse click on the comment
    // field. Each pass uses a new form and the box with the same index.
    const char* const ends[] = {"{Return}", "{Tab}", "{Backtab}", "{Click}"};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(ends[n]);
        std::unique_ptr<kv::core::pictures::CaptureWindow> window =
            kv::core::pictures::pictureServices().createCaptureWindow(nullptr);
        ASSERT_TRUE(window);
        TCaptureForm* form = nullptr;
        // Only hidden capture forms are candidates, skipping any still shown; the last match in
        // the list is taken.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TCaptureForm*>(top); f && f->isHidden())
                form = f;
        ASSERT_TRUE(form);
        form->show();
        // The window must be active, or the real key events sent below do not reach the box.
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        auto* box = form->findChild<kv::ui::LookupCombo*>(QStringLiteral("SK%1Edit").arg(n + 1));
        ASSERT_TRUE(box && box->rowCount() == 2);
        auto* comment = form->findChild<QLineEdit*>(QStringLiteral("CommentEdit"));
        ASSERT_TRUE(comment);
        box->setFocus(Qt::TabFocusReason);
        // pressKeys types "S2" and then the ending. The callback handles the click case by
        // clicking CommentEdit and processing events, so focus leaves the box.
        kv::test::pressKeys(QStringLiteral("S2") + QLatin1String(ends[n]), box, [comment](const QString&) {
            QTest::mouseClick(comment, Qt::LeftButton);
            QApplication::processEvents();
        });
        // S20 and S21 both start with "S2"; the stored code must stay the two typed characters and
        // not be completed to either one.
        EXPECT_EQ(form->imageData().sk[n], QStringLiteral("S2"));
        form->reject();
    }
}

TEST(PictureSettingsTable, TheWebcamSizeIsKnownButNotAControlOfTheWindow)
{
    // The web cam width and height keys have definitions and a default of 0, yet neither appears
    // in definitions(), the list from which the window's settings are taken.
    for (const QString& key : {kv::keys::DirectShowCaptureWidth.name(), kv::keys::DirectShowCaptureHeight.name()}) {
        ASSERT_TRUE(PictureSettings::definition(key)) << key.toStdString();
        EXPECT_EQ(PictureSettings::defaultValue(key).toInt(), 0);
        for (const auto& def : PictureSettings::definitions())
            EXPECT_NE(def.key, key);
    }
}

// Under a real X server (xvfb-run with QT_QPA_PLATFORM=xcb and KV_SCREENSHOT_DIR set) this saves the window
// with the film in its preview and two thumbnails.
TEST_F(CaptureFormTest, Screenshot)
{
    const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    // The test is skipped unless a target folder is set and the platform can really grab the
    // screen; the offscreen platform cannot.
    if (shots.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "set KV_SCREENSHOT_DIR and run under an X server";
    const QString film = kv::test::makeTestFilm(m_dir.path());
    ASSERT_FALSE(film.isEmpty());
    env.startVideo = kv::test::playFilm(player, film);
    reg->writeInteger(kv::keys::CameraSource.name(), 0);
    TCaptureForm form(env);
    ASSERT_TRUE(form.StartCamera());
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.videoSource().lastFrame().isNull(); }, 15000));
    form.setProductCodeText(QStringLiteral("100"));
    form.TakePhoto();
    QTest::qWait(400);
    form.TakePhoto();
    QApplication::setActiveWindow(&form);
    // Ten rounds of event processing let the thumbnails and preview paint before the grab.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const QRect area = form.frameGeometry();
    // grabWindow(0, ...) copies that rectangle of the screen, so the saved image includes the
    // window frame given by frameGeometry.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    EXPECT_TRUE(shot.save(QDir(shots).filePath(QStringLiteral("capture.png"))));
}

// The suite setup builds a simulated EDSDK folder in a temporary directory and loads the library
// from it once for all tests of this suite. eds looks up a simulator control function by name and
// casts it to Fn.
class CaptureFormCameraTest : public CaptureFormTest
{
protected:
    static void SetUpTestSuite()
    {
        sdkDir = new QTemporaryDir;
        camera::EDSDKLibrary().setLocation(
            camtest::makeSdkFolder(sdkDir->filePath(QStringLiteral("sdk")), camera::CamSdk::EDS));
        camera::EDSDKLibrary().load();
    }
    template <typename Fn>
    static Fn eds(const char* name)
    {
        return camtest::simControl<Fn>(camera::EDSDKLibrary(), name);
    }
    // Created in SetUpTestSuite, it holds the simulated library folder for the suite's whole run.
    static QTemporaryDir* sdkDir;
};

QTemporaryDir* CaptureFormCameraTest::sdkDir = nullptr;

TEST_F(CaptureFormCameraTest, AReleaseOfThreeGivesThreeThumbnailsSavedAsRows)
{
    // The simulator's state is cleared first, so cameras or data from an earlier test do not carry
    // over.
    eds<void (*)()>("sim_eds_clear")();
    // A 1600x1200 dark green JPEG is encoded in memory; the same bytes are passed three times to
    // sim_eds_set_data.
    QImage big(1600, 1200, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    QByteArray picture;
    QBuffer buffer(&picture);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "JPEG");
    eds<void (*)(const void*, int, const void*, int, const void*, int)>("sim_eds_set_data")(
        picture.constData(), int(picture.size()), picture.constData(), int(picture.size()), picture.constData(),
        int(picture.size()));
    // The camera's name is what CameraPanel must show once the form has connected to it.
    eds<int (*)(const char*, const char*, std::uint32_t, std::uint32_t)>("sim_eds_add_camera")("Canon EOS 40D", "", 0x50, 1);
    // Three release items mean a single TakePhoto yields three pictures, so the wait below is for
    // three thumbnails.
    eds<void (*)(int)>("sim_eds_set_release_items")(3);
    reg->writeInteger(kv::keys::CameraSource.name(), 2);

    {
        TCaptureForm form(env);
        ASSERT_TRUE(form.StartCamera()) << qPrintable(dialogs.allTexts().join(u'|'));
        EXPECT_TRUE(form.CameraConnected());
        EXPECT_TRUE(form.InRemoteMode());
        EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("CameraPanel"))->text(), QStringLiteral("Canon EOS 40D"));
        form.setProductCode(100);
        form.setCategoryIndex(4);
        form.show();
        form.TakePhoto();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.thumbnails().size() == 3; }, 10000));
        // No .jpg is left in the temporary folder after the downloads.
        EXPECT_TRUE(QDir(env.temporaryFolder).entryList({QStringLiteral("*.jpg")}, QDir::Files).isEmpty());
        // OK saves all three thumbnails, closes with result 1 and disconnects the camera, as the
        // next three checks show.
        form.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        EXPECT_EQ(form.result(), 1);
        EXPECT_EQ(form.SavedImageIDs.size(), 3);
        EXPECT_FALSE(form.CameraConnected());
    }
    EXPECT_EQ(imageRows(), 3);
    // For each saved picture file, the first space-separated field of identify's output, read as a
    // number, is at most 640, though the camera sent 1600x1200.
    for (const QString& file : pictureFiles())
        EXPECT_LE(identify(folder + file).section(u' ', 0, 0).toInt(), 640) << qPrintable(file);
    // The test waits until the simulator is idle before the fixture is torn down.
    eds<void (*)()>("sim_wait_idle")();
}
