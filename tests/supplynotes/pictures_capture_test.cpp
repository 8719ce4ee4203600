// A picture taken from a note's pictures tab with the real capture window, a film playing into its web cam:
// the partij shows the new picture.

#include "core/settings/picturekeys.h"
#include "pictures/picturesettings.h"
#include "pictures/picturestore.h"
#include "pictures/ui/captureform.h"
#include "platform/capture/videosource.h"
#include "supplynotes/picturelist.h"
#include "supplynotes/ui/picturespage.h"
#include "tests/pictures/testfilm.h"
#include "tests/supplynotes/pictures_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QVideoSink>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace kv::test {
namespace {

using kv::pictures::TCaptureForm;

TEST_F(PicturesTest, aPhotoTakenFromTheTabIsAddedToThePartijAndShown)
{
    // makeTestFilm returns an empty path when the film cannot be made.
    const QString film = makeTestFilm(m_dir.path());
    ASSERT_FALSE(film.isEmpty()) << "gst-launch-1.0 could not make the film";

    kv::pictures::PictureStoreEnvironment storeEnv;
    storeEnv.connection = &conn;
    storeEnv.reg = reg.get();
    storeEnv.dialogs = &dialogs;
    core::AflevDMod* aflev = mod.get();
    // The lambda asks the module at call time, so the store always uses the module's current
    // pictures folder.
    storeEnv.picturesFolder = [aflev] { return aflev->picturesFolder(); };
    kv::pictures::PictureStore store(std::move(storeEnv));

    // Owned here so the film keeps playing until the test ends; playFilm fills it when the video
    // starts.
    std::unique_ptr<QMediaPlayer> player;
    kv::pictures::CaptureEnvironment env;
    env.reg = reg.get();
    env.dialogs = &dialogs;
    env.save.connection = &conn;
    env.save.aflev = mod.get();
    env.save.reg = reg.get();
    env.save.store = &store;
    env.temporaryFolder = m_dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(env.temporaryFolder));
    // The capture window's video comes from the test film instead of a camera.
    env.startVideo = kv::test::playFilm(player, film);
    reg->writeInteger(kv::keys::CameraSource.name(), 0);
    reg->writeInteger(kv::keys::StdSubjectIndex.name(), 2);
    pics::PictureServicesFactory factory;
    // qobject_cast yields null when the owner is not a widget, so the window then has no parent.
    factory.createCaptureWindow = [&env](QObject* owner) {
        return kv::pictures::makeCaptureWindow(env, qobject_cast<QWidget*>(owner));
    };
    pics::setPictureServices(factory);

    setPartijIds(1, QStringLiteral("NL1"));
    supplynotes::PicturesPage page(host);
    page.refresh();
    page.resize(1000, 320);
    page.show();
    auto* view = page.findChild<QTableView*>(QStringLiteral("BeeldenGrid"));
    ASSERT_NE(view, nullptr);
    // Focuses the cell after the first picture column, so the new picture is placed after NL1.
    view->setCurrentIndex(view->model()->index(0, page.FirstImageColumn() + 1));

    // In the window: wait for the film, take one picture, "Toevoegen en sluiten".
    const QString shots = qEnvironmentVariable("KV_TEST_SHOTS");
    // Screenshots are taken only when a folder is given and a real display is present, because
    // grabWindow needs a screen.
    const bool onScreen = !shots.isEmpty() && QGuiApplication::platformName() != QLatin1String("offscreen");
    bool driven = false;
    QTimer poll;
    poll.setInterval(50);
    // Triggering the action blocks in the capture window's own event loop, so this timer, running
    // inside that loop, drives the window.
    QObject::connect(&poll, &QTimer::timeout, &page, [&] {
        TCaptureForm* form = page.findChild<TCaptureForm*>();
        // Waits until the window is shown and its video source has a frame, so TakePhoto has an
        // image to keep.
        if (!form || !form->isVisible() || form->videoSource().lastFrame().isNull())
            return;
        // Stopping first makes the handler act only once, even if the OK click processes further
        // events.
        poll.stop();
        form->TakePhoto();
        if (onScreen) {
            QTest::qWait(300);
            const QRect area = form->frameGeometry();
            QGuiApplication::primaryScreen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .save(QDir(shots).filePath(QStringLiteral("note-capture.png")));
        }
        driven = true;
        form->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    // Gives up on a film that never plays or a window that stays open, so the test ends.
    QTimer::singleShot(30000, &page, [&] {
        poll.stop();
        if (TCaptureForm* form = page.findChild<TCaptureForm*>())
            form->reject();
    });
    poll.start();
    // Returns only after the capture window has closed.
    page.findChild<QAction*>(QStringLiteral("TakePhotoAction"))->trigger();
    ASSERT_TRUE(driven) << "no frame reached the capture window";
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty()) << qPrintable(dialogs.allTexts().join(u'|'));

    // The new row has its file in the picture folder and stands after the focused picture in the partij.
    const QStringList ids = supplynotes::ImageIdList(partijIds(1));
    ASSERT_EQ(ids.size(), 2) << qPrintable(ids.join(u','));
    EXPECT_EQ(ids.first(), QStringLiteral("NL1"));
    const QString taken = ids.last();
    // The host's taken list, filled through TakenImageIDs, holds exactly the new ID.
    EXPECT_EQ(host.taken, QStringList{taken});
    const QString path = imageValue(taken, QStringLiteral("IMAGEPATH")).toString().trimmed();
    ASSERT_FALSE(path.isEmpty());
    const QImage saved(mod->picturesFolder() + path);
    EXPECT_FALSE(saved.isNull()) << qPrintable(mod->picturesFolder() + path);
    EXPECT_EQ(imageValue(taken, QStringLiteral("PRODUCTCODE")).toInt(), 100);

    // The tab's cell of the new picture draws it.
    const QModelIndex cell = view->model()->index(0, page.FirstImageColumn() + 1);
    // The second picture column of the row now holds the new picture's ID.
    EXPECT_EQ(cell.data().toString(), taken);
    // The film's colour bars are in it: strongly coloured pixels of several hues.
    const QImage drawn = view->viewport()->grab(view->visualRect(cell)).toImage();
    QSet<int> hues;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Only strongly saturated, bright pixels count, which leaves out grey, black and
            // white; hues are put in 30° buckets, giving 12 possible buckets.
            if (c.hsvSaturation() > 150 && c.value() > 100)
                hues.insert(c.hsvHue() / 30);
        }
    // At least 4 different hue buckets show that the frame's colours were drawn and not a plain
    // fill.
    EXPECT_GE(hues.size(), 4);
    if (onScreen) {
        // Activating the page and processing events lets it repaint as the active window before
        // the grab.
        QApplication::setActiveWindow(&page);
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        const QRect area = page.frameGeometry();
        EXPECT_TRUE(QGuiApplication::primaryScreen()
                        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                        .save(QDir(shots).filePath(QStringLiteral("note-partij-picture.png"))));
    }
}

} // namespace
} // namespace kv::test
