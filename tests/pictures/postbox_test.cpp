// The picture postbox: what it lists and deletes, and its window over a real folder.

#include "core/settings/picturekeys.h"
#include "pictures/picturepostbox.h"
#include "pictures/picturesettings.h"
#include "pictures/thumbnailcache.h"
#include "pictures/ui/coloradjustdialog.h"
#include "pictures/ui/imagestransitform.h"
#include "platform/settings/yqregistry.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/typing.h"

#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QRadioButton>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <optional>

using namespace kv::pictures;
using kv::ui::Button;

namespace {

// A picture written a while ago, which stands still (as one a camera finished writing).
void writePicture(const QString& path, int width = 40, int height = 20, Qt::GlobalColor colour = Qt::darkGreen)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path)) << qPrintable(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
}

// Files written a while ago: they stand still, as a picture the camera finished writing does.
void standStill(const QStringList& files)
{
    for (const QString& file : files) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << qPrintable(file);
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name);
}

class PostboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        box = dir.filePath(QStringLiteral("postbus"));
        QDir().mkpath(box);
        reg = std::make_unique<kv::settings::TYqRegistry>(
            kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
        reg->writeString(kv::keys::ImagesPostboxPath.name(), box);
        reg->writeFloat(kv::keys::ImagesPostboxRefreshInterval.name(), 0.05);
    }

    std::unique_ptr<TImagesTransitForm> openWindow(QStringList kept = {})
    {
        PostboxEnvironment env;
        env.reg = reg.get();
        env.dialogs = &dialogs;
        env.keptFolders = std::move(kept);
        auto w = std::make_unique<TImagesTransitForm>(std::move(env));
        w->show();
        return w;
    }

    QString in(const QString& name) const { return QDir(box).filePath(name); }

    QTemporaryDir dir;
    QString box;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
    kv::test::ScriptedDialogs dialogs;
};

} // namespace

TEST_F(PostboxTest, ListsAndDeletesOnlyItsOwnPictureFiles)
{
    writePicture(in(QStringLiteral("b.jpg")));
    writePicture(in(QStringLiteral("A.png")));
    QFile text(in(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    QDir().mkpath(in(QStringLiteral("sub")));
    writePicture(in(QStringLiteral("sub/inner.jpg")));
    const QString outside = dir.filePath(QStringLiteral("outside.jpg"));
    writePicture(outside);
    ASSERT_TRUE(QFile::link(outside, in(QStringLiteral("link.jpg"))));

    PicturePostbox postbox(box, {});
    EXPECT_EQ(postbox.listPictures(), QStringList({in(QStringLiteral("A.png")), in(QStringLiteral("b.jpg"))}));

    // A file that arrived after the listing, and names outside the folder, are left alone.
    writePicture(in(QStringLiteral("late.jpg")));
    EXPECT_EQ(postbox.deleteListed({in(QStringLiteral("late.jpg")), outside, in(QStringLiteral("link.jpg")),
                                    in(QStringLiteral("sub/inner.jpg")), in(QStringLiteral("b.jpg"))}),
              1);
    EXPECT_EQ(postbox.clearAll(), 2); // A.png and late.jpg
    EXPECT_EQ(namesIn(box), QStringList({"link.jpg", "notes.txt"}));
    EXPECT_TRUE(QFile::exists(outside));

    // A file written a moment ago may still be being written: no emptying takes it. One written to after it was
    // listed is left too.
    writePicture(in(QStringLiteral("klaar.jpg")));
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(in(QStringLiteral("nieuw.jpg"))));
    }
    EXPECT_EQ(postbox.listPictures(), QStringList({in(QStringLiteral("klaar.jpg")), in(QStringLiteral("nieuw.jpg"))}));
    {
        QFile more(in(QStringLiteral("klaar.jpg")));
        ASSERT_TRUE(more.open(QIODevice::Append));
        more.write("meer");
    }
    EXPECT_EQ(postbox.deleteListed({in(QStringLiteral("klaar.jpg"))}), 0);
    EXPECT_EQ(postbox.clearAll(), 0);
    EXPECT_EQ(namesIn(box), QStringList({"klaar.jpg", "link.jpg", "nieuw.jpg", "notes.txt"}));
    EXPECT_TRUE(QFile::exists(in(QStringLiteral("sub/inner.jpg"))));
}

TEST_F(PostboxTest, RefusesToClearAFolderThatIsOrHoldsAKeptOne)
{
    const QString pictures = dir.filePath(QStringLiteral("beelden"));
    QDir().mkpath(pictures);
    struct Row
    {
        const char* what;
        QString folder;
        QStringList kept;
        bool mayClear;
    };
    const Row rows[] = {
        {"an ordinary postbox", box, {pictures}, true},
        {"the picture folder itself", pictures, {pictures}, false},
        {"a folder holding the import folder", dir.path(), {pictures}, false},
        {"home", QDir::homePath(), {}, false},
        {"the root", QStringLiteral("/"), {}, false},
        {"no path", QString(), {}, false},
    };
    for (const Row& r : rows) {
        PicturePostbox postbox(r.folder, r.kept);
        QString reason;
        EXPECT_EQ(postbox.mayClear(&reason), r.mayClear) << r.what;
        EXPECT_EQ(reason.isEmpty(), r.mayClear) << r.what;
    }
    writePicture(QDir(pictures).filePath(QStringLiteral("keep.jpg")));
    PicturePostbox postbox(pictures, {pictures});
    EXPECT_EQ(postbox.clearAll(), 0);
    EXPECT_EQ(namesIn(pictures), QStringList{"keep.jpg"});
}

TEST_F(PostboxTest, TakeChecks)
{
    using C = PicturePostbox::TakeCheck;
    struct Row
    {
        int count, category, subject;
        C check;
        const char* text;
    };
    const Row rows[] = {
        {0, -1, -1, C::Nothing, ""},
        {3, -1, 2, C::NoCategory, "Selecteer eerst Categorie"},
        {3, 4, -1, C::NoSubject, "Selecteer eerst Onderwerp"},
        {17, 4, 2, C::TooMany, "Maximum van 16 beelden per partij overschreden"},
        {16, 1, 0, C::Take, ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PicturePostbox::checkTake(r.count, r.category, r.subject), r.check) << r.count;
        EXPECT_EQ(PicturePostbox::takeCheckText(r.check), QLatin1String(r.text)) << r.count;
    }
}

TEST_F(PostboxTest, OpeningEmptiesTheFolderAndACopiedFileIsListedButNotWhileEditing)
{
    writePicture(in(QStringLiteral("old.jpg")));
    auto w = openWindow();
    auto* list = w->findChild<QListWidget*>(QStringLiteral("ThumbnailList"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(namesIn(box).isEmpty());
    EXPECT_TRUE(w->autoRefresh());

    writePicture(in(QStringLiteral("one.jpg")), 40, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1; }, 3000));

    // Choosing and rotating stops the refresh: a new file waits for the refresh action.
    list->setCurrentRow(0);
    emit list->itemClicked(list->item(0));
    w->findChild<QAction*>(QStringLiteral("Rotate90Action"))->trigger();
    EXPECT_TRUE(w->Edited);
    EXPECT_FALSE(w->autoRefresh());
    writePicture(in(QStringLiteral("two.jpg")));
    QTest::qWait(300);
    EXPECT_EQ(list->count(), 1);

    // Leaving the edited picture asks; Yes saves the rotation over the file.
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Wijzigingen afbeelding opslaan?"));
    w->findChild<QAction*>(QStringLiteral("RefreshAction"))->trigger();
    ASSERT_EQ(list->count(), 2);
    emit list->itemClicked(list->item(1));
    EXPECT_EQ(QImage(in(QStringLiteral("one.jpg"))).size(), QSize(20, 40));
    EXPECT_FALSE(w->Edited);

    // No undoes it and leaves the file.
    w->findChild<QAction*>(QStringLiteral("Rotate90ccwAction"))->trigger();
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Wijzigingen afbeelding opslaan?"));
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(QImage(in(QStringLiteral("two.jpg"))).size(), QSize(40, 20));
    dialogs.verifyDone();
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty());
}

// The detail shows the current picture however it became current: the mouse or the keys that move through the
// list (arrows, Home, End, Page Up and Down). The list taking the focus chooses nothing, so the refresh runs on.
TEST_F(PostboxTest, TheDetailFollowsTheCurrentPictureAlsoMovedByTheKeyboard)
{
    reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        writePicture(in(QLatin1String(name)));
    auto w = openWindow();
    auto* list = w->findChild<QListWidget*>(QStringLiteral("ThumbnailList"));
    auto* caption = w->findChild<QLabel*>(QStringLiteral("DetailFrameCaption"));
    ASSERT_TRUE(list && caption);
    ASSERT_EQ(list->count(), 4);
    QApplication::setActiveWindow(w.get());
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000));
    EXPECT_TRUE(w->autoRefresh());
    EXPECT_TRUE(caption->text().isEmpty()) << caption->text().toStdString();

    const struct
    {
        Qt::Key key;
        const char* shown;
    } moves[] = {{Qt::Key_End, "d.jpg"}, {Qt::Key_Home, "a.jpg"}, {Qt::Key_Right, "b.jpg"},
                 {Qt::Key_End, "d.jpg"}, {Qt::Key_Left, "c.jpg"}, {Qt::Key_Home, "a.jpg"}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.shown);
        QTest::keyClick(list, m.key);
        EXPECT_EQ(list->currentItem()->text(), QLatin1String(m.shown));
        EXPECT_EQ(caption->text(), QLatin1String(m.shown));
        EXPECT_FALSE(w->autoRefresh());
    }
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(caption->text(), QStringLiteral("c.jpg"));
}

namespace {

// Answers the next colour dialog: on OK with red raised by red on the RGB page, else cancelled.
void answerColorDialog(std::optional<int> red)
{
    QTimer::singleShot(0, [red] {
        auto* dialog = qobject_cast<ColorAdjustDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        if (!red) {
            dialog->reject();
            return;
        }
        dialog->findChild<QTabWidget*>(QStringLiteral("PagesTab"))->setCurrentIndex(3);
        dialog->findChild<QSlider*>(QStringLiteral("RedSlider"))->setValue(*red);
        dialog->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    });
}

} // namespace

TEST_F(PostboxTest, TheColourDialogChangesTheShownPictureAndCancelChangesNothing)
{
    reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
    writePicture(in(QStringLiteral("plant.png")), 8, 6, Qt::darkGreen);
    auto w = openWindow();
    auto* list = w->findChild<QListWidget*>(QStringLiteral("ThumbnailList"));
    ASSERT_TRUE(list && list->count() == 1);
    list->setCurrentRow(0);
    emit list->itemClicked(list->item(0));
    auto* view = w->findChild<PictureDetailView*>(QStringLiteral("DetailImage"));
    auto* colors = w->findChild<QAction*>(QStringLiteral("ColorsAction"));
    ASSERT_TRUE(view && colors);
    EXPECT_EQ(colors->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));

    answerColorDialog(std::nullopt);
    colors->trigger();
    EXPECT_FALSE(w->Edited);
    EXPECT_EQ(view->image().pixel(3, 3) | 0xff000000u, qRgb(0, 128, 0));

    answerColorDialog(100);
    colors->trigger();
    EXPECT_TRUE(w->Edited);
    EXPECT_FALSE(w->autoRefresh());
    EXPECT_TRUE(w->findChild<QAction*>(QStringLiteral("DetailImageUndoAction"))->isEnabled());
    EXPECT_EQ(view->image().pixel(3, 3) | 0xff000000u, qRgb(100, 128, 0));

    w->findChild<QAction*>(QStringLiteral("SaveDetailImageAction"))->trigger();
    EXPECT_FALSE(w->Edited);
    EXPECT_EQ(QImage(in(QStringLiteral("plant.png"))).pixel(3, 3) | 0xff000000u, qRgb(100, 128, 0));
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty());
}

TEST_F(PostboxTest, OkChecksTheCountCategoryAndSubject)
{
    reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
    for (int i = 0; i < 17; ++i)
        writePicture(in(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
    auto w = openWindow();
    auto* list = w->findChild<QListWidget*>(QStringLiteral("ThumbnailList"));
    ASSERT_EQ(list->count(), 17);
    w->setCategoryIndex(4);
    w->setSubjectIndex(-1);

    w->findChild<QPushButton*>(QStringLiteral("AllButton"))->click();
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error), QStringList{"Selecteer eerst Onderwerp"});
    EXPECT_TRUE(w->isVisible());

    w->setSubjectIndex(2);
    w->findChild<QPushButton*>(QStringLiteral("AllButton"))->click();
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error).last(), QStringLiteral("Maximum van 16 beelden per partij overschreden"));
    EXPECT_TRUE(w->isVisible());

    for (int i = 0; i < 16; ++i)
        list->item(i)->setSelected(true);
    w->findChild<QPushButton*>(QStringLiteral("SelectionButton"))->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(w->selectionMode());
    EXPECT_EQ(w->categoryIndex(), 4);
    EXPECT_EQ(w->subjectIndex(), 2);
    EXPECT_TRUE(w->isPictureSelected(15));
    EXPECT_FALSE(w->isPictureSelected(16));
    const QString copy = dir.filePath(QStringLiteral("copy.jpg"));
    EXPECT_TRUE(w->savePicture(0, copy));
    EXPECT_EQ(QImage(copy).size(), QSize(40, 20));

    // Destroyed with the default settings: the folder is emptied but for the pictures taken that no caller
    // stored, which stay.
    w.reset();
    QStringList chosen;
    for (int i = 0; i < 16; ++i)
        chosen << QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(namesIn(box), chosen);
}

// Pictures taken with OK that no caller stored stay in the postbox, also when it is emptied on opening later in
// this run; a picture that was not taken goes as the settings say.
TEST_F(PostboxTest, APictureTakenButNotStoredStaysAlsoWhenThePostboxOpensAgain)
{
    {
        auto w = openWindow();
        writePicture(in(QStringLiteral("a.jpg")));
        writePicture(in(QStringLiteral("b.jpg")));
        w->RefreshActionExecute();
        w->setCategoryIndex(4);
        w->setSubjectIndex(2);
        w->findChild<QPushButton*>(QStringLiteral("AllButton"))->click();
        ASSERT_EQ(w->result(), QDialog::Accepted);
    }
    EXPECT_EQ(namesIn(box), QStringList({"a.jpg", "b.jpg"}));
    writePicture(in(QStringLiteral("oud.jpg")));
    auto w = openWindow();
    EXPECT_EQ(namesIn(box), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_EQ(w->findChild<QListWidget*>(QStringLiteral("ThumbnailList"))->count(), 2);
    // Deleted by the user, a picture is forgotten.
    w->findChild<QAction*>(QStringLiteral("DeleteAllAction"))->trigger();
    EXPECT_TRUE(namesIn(box).isEmpty());
}

// Started by the test after it, as a later run of the program: a postbox opened with "Bij openen: Map leegmaken"
// and closed with "Annuleer".
TEST_F(PostboxTest, DISABLED_OpensAndClosesInALaterRun)
{
    const QString later = qEnvironmentVariable("KV_TEST_POSTBOX");
    ASSERT_FALSE(later.isEmpty());
    reg->writeString(kv::keys::ImagesPostboxPath.name(), later);
    auto w = openWindow();
    w->reject();
}

// A picture taken that did not come to stand (the archive refused it) stays through every later emptying: when
// the postbox opens and is closed with "Annuleer" in the same run, with "Bij sluiten: geselecteerde" too, and in a
// later run of the program.
TEST_F(PostboxTest, APictureTakenButNotStoredSurvivesEveryLaterEmptyingAlsoInALaterRun)
{
    {
        auto w = openWindow();
        writePicture(in(QStringLiteral("a.jpg")));
        writePicture(in(QStringLiteral("b.jpg")));
        w->RefreshActionExecute();
        w->setCategoryIndex(4);
        w->setSubjectIndex(2);
        w->findChild<QPushButton*>(QStringLiteral("AllButton"))->click();
        ASSERT_EQ(w->result(), QDialog::Accepted);
    }
    const QStringList kept{"a.jpg", "b.jpg"};
    ASSERT_EQ(namesIn(box), kept);

    {
        auto w = openWindow();
        EXPECT_EQ(namesIn(box), kept);
        writePicture(in(QStringLiteral("nieuw.jpg")));
        w->RefreshActionExecute();
        w->reject();
    }
    EXPECT_EQ(namesIn(box), kept); // the new one went

    reg->writeBool(kv::keys::ImagesPostboxCloseClearAll.name(), false);
    reg->writeBool(kv::keys::ImagesPostboxCloseClearSelected.name(), true);
    {
        auto w = openWindow();
        w->findChild<QListWidget*>(QStringLiteral("ThumbnailList"))->selectAll();
        w->reject();
    }
    EXPECT_EQ(namesIn(box), kept);

    QProcess later;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_TEST_POSTBOX"), box);
    later.setProcessEnvironment(env);
    later.setProcessChannelMode(QProcess::MergedChannels);
    later.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PostboxTest.DISABLED_OpensAndClosesInALaterRun"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(later.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(later.readAll());
    EXPECT_EQ(later.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_EQ(namesIn(box), kept);
}

// The remark goes into every taken picture's row: one the database cannot hold is refused by its caption, and
// the window stays open with the remark as typed.
TEST_F(PostboxTest, ARemarkTheDatabaseCannotHoldIsRefusedBeforeThePicturesAreTaken)
{
    reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
    writePicture(in(QStringLiteral("p1.jpg")));
    auto w = openWindow();
    w->setCategoryIndex(4);
    w->setSubjectIndex(2);
    auto* remark = w->findChild<QPlainTextEdit*>(QStringLiteral("RemarkMemo"));
    ASSERT_TRUE(remark);
    kv::test::typeText(remark, QStringLiteral("Caf\u00e9 \u0141\u0105ka"));
    w->findChild<QPushButton*>(QStringLiteral("AllButton"))->click();
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
              QStringList{QStringLiteral("Het veld \"Opmerking\" bevat tekens die de database niet kan bewaren: \"\u0141\", "
                                         "\"\u0105\".\r\nVervang of verwijder deze tekens.")});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->remark(), QStringLiteral("Caf\u00e9 \u0141\u0105ka"));
}

TEST_F(PostboxTest, ThumbnailsOfCameraPicturesAreMadeOnceAwayFromTheWindowsThread)
{
    reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
    {
        QImage camera(6000, 4000, QImage::Format_RGB32);
        camera.fill(Qt::darkGreen);
        ASSERT_TRUE(camera.save(in(QStringLiteral("p00.jpg")), "JPEG", 90));
    }
    QStringList files = {in(QStringLiteral("p00.jpg"))};
    for (int i = 1; i < 17; ++i) {
        files << in(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(QFile::copy(files.first(), files.last()));
    }
    standStill(files);

    auto w = openWindow();
    auto* list = w->findChild<QListWidget*>(QStringLiteral("ThumbnailList"));
    auto* progress = w->findChild<QProgressBar*>(QStringLiteral("ThumbnailProgressBar"));
    auto* cache = w->findChild<ThumbnailCache*>();
    ASSERT_TRUE(list && progress && cache);
    ASSERT_EQ(list->count(), 17);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->maximum(), 17);
    const auto shown = [&](int i) {
        const QImage icon = list->item(i)->icon().pixmap(QSize(120, 120)).toImage();
        return !icon.isNull() && qGreen(icon.pixel(icon.width() / 2, icon.height() / 2)) > 80;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < list->count(); ++i)
                if (!shown(i))
                    return false;
            return true;
        },
        60000));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(progress->value(), 17);
    // Made once, each on a worker: refreshes of the list decode nothing again.
    for (int i = 0; i < 20; ++i) {
        w->RefreshActionExecute();
        QApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache->pending() == 0; }, 60000));
    ASSERT_TRUE(w->autoRefresh());
    QStringList decoded;
    for (const ThumbnailCache::Decode& d : cache->decodes()) {
        decoded << d.file;
        EXPECT_TRUE(d.awayFromOwner) << qPrintable(d.file) << " was decoded on the window's thread";
    }
    decoded.sort();
    EXPECT_EQ(decoded, files);

    // "&Alles" answers without decoding a picture (here: too many for one partij).
    w->setCategoryIndex(4);
    w->setSubjectIndex(2);
    w->findChild<QPushButton*>(QStringLiteral("AllButton"))->click();
    EXPECT_EQ(cache->decodes().size(), files.size());
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error), QStringList{"Maximum van 16 beelden per partij overschreden"});
}

// A camera writes its picture into the postbox in pieces while the window refreshes: what stands is no whole picture,
// so its thumbnail says so and shows nothing of it (never a lower half filled in grey); once the rest came, the next
// refresh shows the whole picture.
TEST_F(PostboxTest, APictureBeingWrittenIsShownOnlyOnceItIsWhole)
{
    reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
    QByteArray camera;
    {
        QImage picture(QSize(1600, 1200), QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        for (int y = 600; y < 1200; ++y)
            for (int x = 0; x < 1600; ++x)
                picture.setPixel(x, y, qRgb(200, 30, 30 + (x * 7 + y * 3) % 40));
        QBuffer buffer(&camera);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "JPEG", 95));
    }
    auto w = openWindow();
    auto* list = w->findChild<QListWidget*>(QStringLiteral("ThumbnailList"));
    auto* cache = w->findChild<ThumbnailCache*>();
    ASSERT_TRUE(list && cache);
    const QString file = in(QStringLiteral("IMG_0001.JPG"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const qsizetype half = camera.size() * 6 / 10;
    ASSERT_EQ(f.write(camera.left(half)), half);
    f.flush();

    w->RefreshActionExecute();
    ASSERT_EQ(list->count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache->pending() == 0 && !cache->failure(file).isEmpty(); }, 60000));
    EXPECT_TRUE(cache->thumbnail(file).isNull());
    EXPECT_TRUE(cache->failure(file).contains(QLatin1String("onvolledig JPEG-beeld"))) << cache->failure(file).toStdString();

    ASSERT_EQ(f.write(camera.mid(half)), camera.size() - half);
    f.close();
    w->RefreshActionExecute();
    const auto redBelow = [&] {
        const QImage icon = list->item(0)->icon().pixmap(QSize(120, 120)).toImage();
        if (icon.isNull())
            return false;
        const QRgb below = icon.pixel(icon.width() / 2, icon.height() * 3 / 4);
        return qRed(below) > 150 && qGreen(below) < 90;
    };
    EXPECT_TRUE(QTest::qWaitFor(redBelow, 60000));
}

// Opened from a note (no product, no remark), the data panel is as low as its groups allow: every subject reads
// whole ("Tray" not cut to "Trav").
TEST_F(PostboxTest, OpenedFromANoteEverySubjectReadsWhole)
{
    auto w = openWindow();
    w->setProductGroupVisible(false);
    w->setRemarksGroupVisible(false);
    w->fitDataPanelToCategoryGroup();
    w->layout()->activate();
    QApplication::processEvents();
    auto* group = w->findChild<QGroupBox*>(QStringLiteral("SubjectGroup"));
    ASSERT_TRUE(group);
    const QList<QRadioButton*> subjects = group->findChildren<QRadioButton*>();
    ASSERT_EQ(subjects.size(), 8);
    for (const QRadioButton* b : subjects) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_GE(b->height(), b->sizeHint().height());
        EXPECT_TRUE(group->contentsRect().contains(b->geometry()));
    }
}

// A file whose header claims a picture beyond the bound is not shown blank: its thumbnail says it cannot be shown,
// and chosen, the window names the file and says why.
TEST_F(PostboxTest, APictureThatCannotBeShownSaysSoNamingTheFile)
{
    reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
    writePicture(in(QStringLiteral("goed.jpg")));
    {
        // A GIF of some bytes whose screen and frame claim 30000 x 30000 pixels.
        const auto le16 = [](int v) { return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff); };
        QByteArray gif = "GIF89a" + le16(30000) + le16(30000) + QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9);
        gif += '\x2c' + le16(0) + le16(0) + le16(30000) + le16(30000) + '\0' + QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
        QFile f(in(QStringLiteral("reus.gif")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gif);
    }
    auto w = openWindow();
    auto* list = w->findChild<QListWidget*>(QStringLiteral("ThumbnailList"));
    auto* facts = w->findChild<QLabel*>(QStringLiteral("FactsPanel"));
    ASSERT_TRUE(list && facts);
    ASSERT_EQ(list->count(), 2);
    QListWidgetItem* huge = list->item(0)->data(Qt::UserRole).toString().endsWith(QLatin1String("reus.gif")) ? list->item(0)
                                                                                                              : list->item(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return huge->text().contains(QLatin1String("niet te tonen")); }, 60000))
        << huge->text().toStdString();
    EXPECT_TRUE(huge->toolTip().contains(QLatin1String("reus.gif"))) << huge->toolTip().toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(huge).center());
    EXPECT_TRUE(facts->text().contains(QLatin1String("reus.gif"))) << facts->text().toStdString();
    EXPECT_FALSE(facts->isHidden());
}

TEST_F(PostboxTest, APostboxThatIsThePictureFolderIsNeverEmptied)
{
    writePicture(in(QStringLiteral("archive.jpg")));
    auto w = openWindow({box});
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Warning).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Warning).first().contains(QStringLiteral("wordt niet leeggemaakt")));
    auto* list = w->findChild<QListWidget*>(QStringLiteral("ThumbnailList"));
    EXPECT_EQ(list->count(), 1);
    w.reset();
    EXPECT_EQ(namesIn(box), QStringList{"archive.jpg"});
}

// A picture handed over is a new file: a name any entry has (a link also when it leads nowhere) is refused, in
// each way of writing (a copy, a JPEG made of another type, another type made of a JPEG).
TEST_F(PostboxTest, SavesAPictureOnlyUnderANameNoEntryHas)
{
    reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
    writePicture(in(QStringLiteral("a.jpg")));
    writePicture(in(QStringLiteral("b.png")));
    auto w = openWindow();
    ASSERT_EQ(w->pictureCount(), 2);
    const QString target = dir.filePath(QStringLiteral("doel")) + u'/';
    const QString outside = dir.filePath(QStringLiteral("buiten")) + u'/';
    QDir().mkpath(target);
    QDir().mkpath(outside);
    const auto outsideBytes = [&] {
        QFile f(outside + QStringLiteral("bestaand.jpg"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (int i = 0; i < 2; ++i) {
        for (const char* suffix : {"jpg", "png", "bmp"}) {
            for (const char* holder : {"", "link to nothing", "link outside", "file"}) {
                SCOPED_TRACE(w->pictureSuffix(i).toStdString() + " as " + suffix + ", " + holder);
                const QString name = target + QStringLiteral("nieuw.") + QLatin1String(suffix);
                QFile::remove(name);
                QFile::remove(outside + QStringLiteral("weg.jpg"));
                writePicture(outside + QStringLiteral("bestaand.jpg"), 8, 8, Qt::yellow);
                const QByteArray outsideBefore = outsideBytes();
                const QString h = QLatin1String(holder);
                if (h == u"link to nothing")
                    ASSERT_TRUE(QFile::link(outside + QStringLiteral("weg.jpg"), name));
                else if (h == u"link outside")
                    ASSERT_TRUE(QFile::link(outside + QStringLiteral("bestaand.jpg"), name));
                else if (h == u"file")
                    writePicture(name, 4, 4, Qt::red);

                EXPECT_EQ(w->savePicture(i, name), h.isEmpty());
                if (h.isEmpty()) {
                    EXPECT_EQ(QImage(name).size(), QSize(40, 20));
                } else if (h == u"file") {
                    EXPECT_EQ(QImage(name).size(), QSize(4, 4));
                } else {
                    EXPECT_TRUE(QFileInfo(name).isSymLink());
                }
                EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("weg.jpg")));
                EXPECT_TRUE(outsideBytes() == outsideBefore);
            }
        }
    }
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty());
}

// Under a real X server (xvfb-run with QT_QPA_PLATFORM=xcb and KV_SCREENSHOT_DIR set) this saves the postbox
// with three pictures, one of them shown.
TEST_F(PostboxTest, Screenshot)
{
    const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (shots.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "set KV_SCREENSHOT_DIR and run under an X server";
    reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
    const Qt::GlobalColor colours[] = {Qt::darkGreen, Qt::darkMagenta, Qt::darkYellow};
    for (int i = 0; i < 3; ++i)
        writePicture(in(QStringLiteral("tulp%1.jpg").arg(i + 1)), 640, 480, colours[i]);
    auto w = openWindow();
    w->setCategoryIndex(4);
    w->setSubjectIndex(4);
    auto* list = w->findChild<QListWidget*>(QStringLiteral("ThumbnailList"));
    ASSERT_EQ(list->count(), 3);
    list->setCurrentRow(1);
    emit list->itemClicked(list->item(1));
    QApplication::setActiveWindow(w.get());
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const QRect area = w->frameGeometry();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    EXPECT_TRUE(shot.save(QDir(shots).filePath(QStringLiteral("postbox.png"))));
    reg->writeBool(kv::keys::ImagesPostboxCloseClearAll.name(), false);
}
