// The archive's editing pane: its steps, one-level undo, saving over the file and the question about
// unsaved changes; files read back with ImageMagick and exiftool.

#include "core/dmod/aflevdmod.h"
#include "pictures/pictureediting.h"
#include "pictures/ui/beeldenform.h"
#include "pictures/ui/imageeditpane.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "tests/pictures/picturesfixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kv;
using kv::ui::Button;
using kv::ui::Icon;
namespace pic = kv::pictures;

namespace {

TEST(PictureEditing, TransparencyTakesTheExactColourOnly)
{
    QImage image(QSize(4, 1), QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(254, 255, 255));
    image.setPixel(2, 0, qRgb(255, 255, 255));
    image.setPixel(3, 0, qRgb(0, 0, 0));
    EXPECT_FALSE(pic::MakeColorTransparent(image, QPoint(4, 0)));
    EXPECT_FALSE(image.hasAlphaChannel());
    ASSERT_TRUE(pic::MakeColorTransparent(image, QPoint(2, 0)));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 255);
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(3, 0)), 255);
}

TEST(PictureEditing, AFailedSaveLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("nl1.jpg"));
    QImage old(QSize(40, 30), QImage::Format_RGB32);
    old.fill(Qt::green);
    ASSERT_TRUE(old.save(file));
    const QByteArray before = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QString error;
    EXPECT_FALSE(pic::SavePictureOver(QImage(), file, 90, &error));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"nl1.jpg"}));
}

class EditPaneTest : public kv::test::PictureStoreTest
{
protected:
    void SetUp() override
    {
        PictureStoreTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        magick(QStringLiteral("nl1.jpg"), QSize(400, 300), 72);
        ASSERT_TRUE(QFile::copy(input + QStringLiteral("nl1.jpg"), folder + QStringLiteral("nl1.jpg")));
        imageRow(QStringLiteral("NL1"), 0, 100, QStringLiteral("nl1.jpg"));
        mod->tbImages().open();
        pic::BeeldenEnvironment env;
        env.connection = &conn;
        env.aflev = mod.get();
        env.reg = reg.get();
        env.dialogs = &dialogs;
        env.store = store.get();
        const QString f = folder;
        env.picturesFolder = [f] { return f; };
        w = std::make_unique<pic::TBeeldenForm>(std::move(env));
        w->show();
        pane = w->detailView();
    }

    static QString shots()
    {
        const QString dir = qEnvironmentVariable("KV_TEST_SHOTS");
        if (!dir.isEmpty())
            QDir().mkpath(dir);
        return dir;
    }

    void imageio_copy(const QString& name)
    {
        ASSERT_TRUE(QFile::copy(input + name, folder + name));
    }

    QAction* act(const char* name) { return w->findChild<QAction*>(QLatin1String(name)); }

    void addTwoObjects()
    {
        for (const QRect& r : {QRect(10, 10, 40, 30), QRect(300, 200, 60, 40)}) {
            pic::ImageObject o;
            o.rect = r;
            o.bitmap = QImage(r.size(), QImage::Format_RGB32);
            o.bitmap.fill(Qt::red);
            w->overlayAdded(*pane, pane->layer().add(o));
        }
    }

    std::unique_ptr<pic::TBeeldenForm> w;
    pic::ImageEditPane* pane = nullptr;
};

TEST_F(EditPaneTest, CropIsUndoneByOngedaan)
{
    ASSERT_EQ(pane->image().size(), QSize(400, 300));
    act("CropAction")->trigger();
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Maak eerst een selectie")));
    pane->setSelection(QRect(100, 50, 120, 80));
    act("CropAction")->trigger();
    EXPECT_EQ(pane->image().size(), QSize(120, 80));
    EXPECT_TRUE(pane->isModified());
    EXPECT_TRUE(act("DetailImageUndoAction")->isEnabled());
    act("DetailImageUndoAction")->trigger();
    EXPECT_EQ(pane->image().size(), QSize(400, 300));
    EXPECT_FALSE(pane->isModified());
    EXPECT_FALSE(act("DetailImageUndoAction")->isEnabled());
}

TEST_F(EditPaneTest, SaveBurnsTheObjectsInWithAThumbnail160Wide)
{
    pane->setSelection(QRect(0, 0, 380, 290));
    act("CropAction")->trigger();
    addTwoObjects();
    EXPECT_TRUE(act("SelectObjectAction")->isEnabled());
    act("SaveDetailImageAction")->trigger();
    EXPECT_FALSE(pane->isModified());
    EXPECT_TRUE(pane->layer().isEmpty());
    const QString file = folder + QStringLiteral("nl1.jpg");
    EXPECT_EQ(identify(file).section(u' ', 0, 1), QStringLiteral("380 290"));
    const QImage saved(file);
    EXPECT_GT(qRed(saved.pixel(20, 20)), 200);
    EXPECT_LT(qGreen(saved.pixel(20, 20)), 60);
    const QString thumb = input + QStringLiteral("thumb.jpg");
    QProcess exif;
    exif.setStandardOutputFile(thumb);
    exif.start(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), file});
    ASSERT_TRUE(exif.waitForFinished(60000));
    EXPECT_EQ(identify(thumb).section(u' ', 0, 0), QStringLiteral("160"));
    EXPECT_EQ(pictureFiles(), QStringList({"nl1.jpg"}));
}

TEST_F(EditPaneTest, PendingEditsAskUnlessAutoSave)
{
    const QByteArray original = [this] {
        QFile f(folder + QStringLiteral("nl1.jpg"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    auto fileChanged = [&] {
        QFile f(folder + QStringLiteral("nl1.jpg"));
        f.open(QIODevice::ReadOnly);
        return f.readAll() != original;
    };
    const struct
    {
        bool modify;
        bool autoSave;
        std::optional<Button> answer; // nullopt: no question
        bool result;
        bool saved;
        bool stillModified;
    } cases[] = {
        {false, false, std::nullopt, true, false, false},
        {true, false, Button::Cancel, false, false, true},
        {true, false, Button::No, true, false, false},
        {true, true, std::nullopt, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        reg->writeBool(QStringLiteral("ImageEditAutoSave"), c.autoSave);
        if (c.modify)
            addTwoObjects();
        if (c.answer)
            dialogs.expect(Button::Yes | Button::No | Button::Cancel, *c.answer,
                           QStringLiteral("Wijzigingen afbeelding opslaan?"));
        EXPECT_EQ(w->ConfirmPendingEdits(), c.result);
        dialogs.verifyDone();
        EXPECT_EQ(fileChanged(), c.saved);
        EXPECT_EQ(pane->isModified(), c.stillModified);
        if (c.stillModified) {
            // Start the next case from the file as stored.
            pane->layer().clear();
            pane->setModified(false);
        }
        EXPECT_TRUE(c.stillModified || pane->layer().isEmpty());
    }
}

TEST_F(EditPaneTest, LogoAndStandardTextBecomeObjectsUntilSaved)
{
    const struct
    {
        const char* id;
        const char* spec;
    } more[] = {{"NL2", "gradient:yellow-darkgreen"}, {"NL3", "plasma:red-purple"}, {"NL4", "gradient:orange-white"}};
    for (const auto& m : more) {
        const QString name = QString::fromLatin1(m.id).toLower() + QStringLiteral(".jpg");
        magick(name, QSize(640, 480), 72, QString::fromLatin1(m.spec));
        imageio_copy(name);
        imageRow(QString::fromLatin1(m.id), 0, 100, name);
    }
    magick(QStringLiteral("logo_1.png"), QSize(160, 80), 72, QStringLiteral("gradient:navy-skyblue"));
    imageio_copy(QStringLiteral("logo_1.png"));
    imageRow(QStringLiteral("logo_1"), 1, 12, QStringLiteral("logo_1.png"));
    reg->writeString(QStringLiteral("StdImageText"), QStringLiteral("Kwekerij De Tulp"));
    mod->tbImages().refresh();
    w->setSupplierNumber(12);
    w->resize(1280, 800);
    ASSERT_TRUE(mod->tbImages().locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL1")}));

    if (!shots().isEmpty())
        w->grab().save(shots() + QStringLiteral("/archive-with-thumbnails.png"));
    act("AddLogoAction")->trigger();
    act("AddStdTextAction")->trigger();
    EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(pane->layer().count(), 2);
    EXPECT_TRUE(pane->isModified());
    EXPECT_TRUE(act("SelectObjectAction")->isEnabled());
    EXPECT_TRUE(act("DetailImageUndoAllAction")->isEnabled());
    if (!shots().isEmpty())
        w->grab().save(shots() + QStringLiteral("/archive-picture-with-logo-and-text.png"));
    act("DetailImageUndoAllAction")->trigger();
    EXPECT_TRUE(pane->layer().isEmpty());
    EXPECT_FALSE(pane->isModified());
}

TEST_F(EditPaneTest, OriginalWithoutCopySaysSo)
{
    act("OrigImageAction")->trigger();
    EXPECT_EQ(w->detailText(),
              QStringLiteral("Geen apart origineel. Klik \"Max640\" knop om terug te keren naar het Beeldveil beeld."));
    EXPECT_FALSE(act("CropAction")->isEnabled());
    act("MaxSizeImageAction")->trigger();
    EXPECT_TRUE(w->detailText().isEmpty());
    EXPECT_TRUE(act("CropAction")->isEnabled());
}

} // namespace
