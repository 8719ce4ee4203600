// The archive's editing pane: its steps, one-level undo, saving over the file and the question about
// unsaved changes; files read back with ImageMagick and exiftool.

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "pictures/pictureediting.h"
#include "pictures/ui/beeldenform.h"
#include "pictures/ui/colorpanel.h"
#include "pictures/ui/imageeditpane.h"
#include "pictures/ui/texttoolcontrols.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "tests/pictures/picturesfixture.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QGraphicsTextItem>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

using namespace kv;
using kv::ui::Button;
using kv::ui::Icon;
namespace pic = kv::pictures;

namespace {

// A pixel within a JPEG's reach of a colour.
bool near(QRgb p, const QColor& c)
{
    // Each channel may differ by up to 39 in either direction, which leaves room for JPEG
    // rounding: (230, 20, 10) counts as red because 25, 20 and 10 are all under 40, while (254,
    // 255, 255) also counts as white.
    return std::abs(qRed(p) - c.red()) < 40 && std::abs(qGreen(p) - c.green()) < 40 && std::abs(qBlue(p) - c.blue()) < 40;
}

// The image is one row of four pixels. Pixels 0 and 2 are pure white, pixel 1 is one step off in
// red, and pixel 3 is black, so only exact matches of the clicked colour may lose their alpha.
TEST(PictureEditing, TransparencyTakesTheExactColourOnly)
{
    QImage image(QSize(4, 1), QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(254, 255, 255));
    image.setPixel(2, 0, qRgb(255, 255, 255));
    image.setPixel(3, 0, qRgb(0, 0, 0));
    // x runs from 0 to 3 in a 4-pixel-wide image, so (4, 0) is outside; the call must refuse and
    // must not add an alpha channel on the way.
    EXPECT_FALSE(pic::MakeColorTransparent(image, QPoint(4, 0)));
    EXPECT_FALSE(image.hasAlphaChannel());
    // Clicking pixel 2 picks pure white. Pixels 0 and 2 become fully transparent, while the
    // near-white pixel 1 and the black pixel 3 keep alpha 255.
    ASSERT_TRUE(pic::MakeColorTransparent(image, QPoint(2, 0)));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 255);
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(3, 0)), 255);
}

// A null QImage cannot be written. The existing JPEG must keep its exact bytes, and no second file
// may be left beside it.
TEST(PictureEditing, AFailedSaveLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("nl1.jpg"));
    QImage old(QSize(40, 30), QImage::Format_RGB32);
    old.fill(Qt::green);
    ASSERT_TRUE(old.save(file));
    // The bytes are read before the save attempt so they can be compared byte for byte afterwards.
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
    // QDir::Hidden is included so that a leftover file whose name starts with a dot would also be
    // listed and make the comparison fail.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"nl1.jpg"}));
}

// Fixture that builds a real archive form over one 400×300 picture, NL1, and offers helpers to add
// objects, drag with the mouse, type text and find actions and controls by object name.
class EditPaneTest : public kv::test::PictureStoreTest
{
protected:
    void SetUp() override
    {
        PictureStoreTest::SetUp();
        // If the base setup failed fatally or skipped, the remaining steps are not run, so a
        // skipped run does not turn into a string of follow-on failures.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Several cases depend on the 400×300 size: crop sizes, the print page size and pixel
        // positions are all checked against it.
        magick(QStringLiteral("nl1.jpg"), QSize(400, 300), 72);
        ASSERT_TRUE(QFile::copy(input + QStringLiteral("nl1.jpg"), folder + QStringLiteral("nl1.jpg")));
        imageRow(QStringLiteral("NL1"), 0, 100, QStringLiteral("nl1.jpg"));
        mod->tbImages().open();
        makeWindow();
    }

    // The old form is destroyed first, which also invalidates the old pane pointer. The pane is
    // fetched again from the new form at the end.
    void makeWindow()
    {
        w.reset();
        pic::BeeldenEnvironment env;
        env.connection = &conn;
        env.aflev = mod.get();
        env.reg = reg.get();
        env.dialogs = &dialogs;
        env.store = store.get();
        const QString f = folder;
        // The folder path is copied into the lambda, so the form always sees the value it had when
        // the window was made.
        env.picturesFolder = [f] { return f; };
        // The hook reads the settingsSaved member when it is called, not when the window is made.
        // A case may set it afterwards; an empty member makes the settings window report false.
        env.showSettingsWindow = [this](QWidget*) { return settingsSaved ? settingsSaved() : false; };
        // Like the settings hook, this reads printPreview at call time, so the print case can
        // install its handler after SetUp has already made the window.
        env.execPrintPreview = [this](QPrintPreviewDialog& dialog) {
            if (printPreview)
                printPreview(dialog);
        };
        w = std::make_unique<pic::TBeeldenForm>(std::move(env));
        w->show();
        // This is a non-owning pointer into the form. It is valid only until the next makeWindow
        // or the end of the case.
        pane = w->detailView();
    }

    // Returns an empty string when KV_TEST_SHOTS is unset; callers then skip their screen grabs.
    // Otherwise the directory is created first so the later saves can succeed.
    static QString shots()
    {
        const QString dir = qEnvironmentVariable("KV_TEST_SHOTS");
        if (!dir.isEmpty())
            QDir().mkpath(dir);
        return dir;
    }

    // A failed ASSERT in this void helper returns from the helper only; the calling case keeps
    // running.
    void imageio_copy(const QString& name)
    {
        ASSERT_TRUE(QFile::copy(input + name, folder + name));
    }

    // Finds the action by objectName anywhere among the form's children and returns nullptr when
    // there is none.
    QAction* act(const char* name) { return w->findChild<QAction*>(QLatin1String(name)); }

    // The two red bitmaps cover x 10–49, y 10–39 and x 300–359, y 200–239. Checks at (20, 20) and
    // (320, 220) therefore fall inside them, and (200, 150) falls outside both.
    void addTwoObjects()
    {
        for (const QRect& r : {QRect(10, 10, 40, 30), QRect(300, 200, 60, 40)}) {
            pic::ImageObject o;
            o.rect = r;
            o.bitmap = QImage(r.size(), QImage::Format_RGB32);
            o.bitmap.fill(Qt::red);
            // The object is added to the pane's layer first; the index returned by add is then
            // passed to overlayAdded on the form.
            w->overlayAdded(*pane, pane->layer().add(o));
        }
    }

    // Draws a rectangle with the mouse on the picture (picture pixels).
    void drag(const QRect& rect)
    {
        QWidget* port = pane->viewport();
        // mapFromScene turns picture pixels into viewport positions, so the rectangle lands on the
        // same picture pixels whatever the zoom or scroll.
        const QPoint from = pane->mapFromScene(rect.topLeft());
        const QPoint to = pane->mapFromScene(rect.bottomRight());
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        // The move event is built by hand so that its buttons field reports the left button as
        // held down during the drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), port->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        QTest::mouseRelease(port, Qt::LeftButton, {}, to);
    }

    // Places a text object over rect with the text tool and types text into it.
    QGraphicsTextItem* placeText(const QRect& rect, const QString& text)
    {
        // The window must be active before the key clicks below can reach the viewport's focus.
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        act("TextAction")->trigger();
        drag(rect);
        // May be null if the drag did not open a text object; callers check this before using it.
        QGraphicsTextItem* item = pane->editingText();
        if (item && !text.isEmpty()) {
            const QStringList lines = text.split(u'\n');
            for (const QString& line : lines) {
                // The loop compares addresses to spot the first line, so Return goes only between
                // lines: "Tulp\nNarcis" is typed as Tulp, Return, Narcis.
                if (&line != &lines.first())
                    QTest::keyClick(pane->viewport(), Qt::Key_Return);
                QTest::keyClicks(pane->viewport(), line);
            }
        }
        return item;
    }

    template<typename T>
    T* control(const char* name)
    {
        // Like act, this returns nullptr when no child of type T has the given objectName.
        return w->findChild<T*>(QLatin1String(name));
    }

    std::unique_ptr<pic::TBeeldenForm> w;
    pic::ImageEditPane* pane = nullptr;
    // Answer of the settings window; true means settings were saved. While empty, the settings
    // hook returns false.
    std::function<bool()> settingsSaved;
    // Run in place of the print preview dialog's exec; while empty, the preview does nothing.
    std::function<void(QPrintPreviewDialog&)> printPreview;
};

TEST_F(EditPaneTest, CropIsUndoneByOngedaan)
{
    ASSERT_EQ(pane->image().size(), QSize(400, 300));
    // With no selection, cropping only shows a message asking for a selection first.
    act("CropAction")->trigger();
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Maak eerst een selectie")));
    pane->setSelection(QRect(100, 50, 120, 80));
    act("CropAction")->trigger();
    EXPECT_EQ(pane->image().size(), QSize(120, 80));
    EXPECT_TRUE(pane->isModified());
    EXPECT_TRUE(act("DetailImageUndoAction")->isEnabled());
    // Undo holds one level: a single undo brings back 400×300, clears the modified state and
    // disables undo again.
    act("DetailImageUndoAction")->trigger();
    EXPECT_EQ(pane->image().size(), QSize(400, 300));
    EXPECT_FALSE(pane->isModified());
    EXPECT_FALSE(act("DetailImageUndoAction")->isEnabled());
}

TEST_F(EditPaneTest, SaveBurnsTheObjectsInWithAThumbnail160Wide)
{
    // The crop to 380×290 comes before the objects are added, so the saved file must carry both
    // the crop and the burned-in objects.
    pane->setSelection(QRect(0, 0, 380, 290));
    act("CropAction")->trigger();
    addTwoObjects();
    EXPECT_TRUE(act("SelectObjectAction")->isEnabled());
    act("SaveDetailImageAction")->trigger();
    EXPECT_FALSE(pane->isModified());
    EXPECT_TRUE(pane->layer().isEmpty());
    const QString file = folder + QStringLiteral("nl1.jpg");
    // The first two space-separated fields of identify's output are compared with width and
    // height.
    EXPECT_EQ(identify(file).section(u' ', 0, 1), QStringLiteral("380 290"));
    const QImage saved(file);
    // (20, 20) lies inside the first red object, so strong red with little green there shows the
    // object was burned into the saved file.
    EXPECT_GT(qRed(saved.pixel(20, 20)), 200);
    EXPECT_LT(qGreen(saved.pixel(20, 20)), 60);
    const QString thumb = input + QStringLiteral("thumb.jpg");
    QProcess exif;
    // exiftool -b writes the embedded thumbnail as raw bytes to standard output, which is
    // redirected into thumb.jpg for identify to measure.
    exif.setStandardOutputFile(thumb);
    exif.start(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), file});
    ASSERT_TRUE(exif.waitForFinished(60000));
    EXPECT_EQ(identify(thumb).section(u' ', 0, 0), QStringLiteral("160"));
    // Only nl1.jpg may remain in the folder, so saving over the file leaves no extra files behind.
    EXPECT_EQ(pictureFiles(), QStringList({"nl1.jpg"}));
}

TEST_F(EditPaneTest, PendingEditsAskUnlessAutoSave)
{
    const QByteArray original = [this] {
        QFile f(folder + QStringLiteral("nl1.jpg"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Every case compares against the bytes read before the first case. That is why the auto-save
    // case, the only one that writes the file, must stay last.
    auto fileChanged = [&] {
        QFile f(folder + QStringLiteral("nl1.jpg"));
        f.open(QIODevice::ReadOnly);
        return f.readAll() != original;
    };
    // Each row gives the setup (modify, autoSave), the expected question and its answer, and then
    // the expected return value, whether the file changed and whether the pane stays modified.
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
        // The pointer difference gives the row index, so a failure names the case that produced
        // it.
        SCOPED_TRACE(int(&c - cases));
        reg->writeBool(QStringLiteral("ImageEditAutoSave"), c.autoSave);
        if (c.modify)
            addTwoObjects();
        if (c.answer)
            dialogs.expect(Button::Yes | Button::No | Button::Cancel, *c.answer,
                           QStringLiteral("Wijzigingen afbeelding opslaan?"));
        // Cancel returns false and keeps the edits. No returns true and drops them. With auto-save
        // on, no question is asked and the edits are written.
        EXPECT_EQ(w->ConfirmPendingEdits(), c.result);
        dialogs.verifyDone();
        EXPECT_EQ(fileChanged(), c.saved);
        EXPECT_EQ(pane->isModified(), c.stillModified);
        // Only the Cancel row leaves edits behind; they are dropped so the next row starts from
        // the stored file.
        if (c.stillModified) {
            // Start the next case from the file as stored.
            pane->layer().clear();
            pane->setModified(false);
        }
        EXPECT_TRUE(c.stillModified || pane->layer().isEmpty());
    }
}

// Every route away from an edited picture is tried: capture, postbus, settings and outbox. Each
// must ask the unsaved-changes question and may run only after the answer is No.
TEST_F(EditPaneTest, EveryWayOffTheEditedPictureAsksFirst)
{
    namespace cp = kv::core::pictures;
    const kv::test::PictureServicesRestore restore;
    int opened = 0;
    // The factory starts as a copy of the saved one, so only the two window creators change. Each
    // counts a call and returns no window.
    cp::PictureServicesFactory f = restore.saved;
    f.createCaptureWindow = [&](QObject*) -> std::unique_ptr<cp::CaptureWindow> {
        ++opened;
        return nullptr;
    };
    f.createImagesTransitWindow = [&](QObject*) -> std::unique_ptr<cp::ImagesTransitWindow> {
        ++opened;
        return nullptr;
    };
    cp::setPictureServices(f);
    settingsSaved = [&] {
        ++opened;
        return false;
    };
    // The window is rebuilt after the factory and settingsSaved are set, so the new form uses
    // both.
    makeWindow();

    for (const char* name : {"CaptureAction", "BeeldenPostbusAction", "SettingsAction", "ShowOutboxItemsAction"}) {
        SCOPED_TRACE(name);
        QAction* action = act(name);
        ASSERT_TRUE(action && action->isEnabled());
        const int before = opened;
        // Each pass makes its own crop because the previous pass's No answer dropped the edit.
        pane->setSelection(QRect(100, 50, 120, 80));
        act("CropAction")->trigger();
        ASSERT_TRUE(pane->isModified());

        // Cancel: nothing happens and the crop stays.
        dialogs.expect(Button::Yes | Button::No | Button::Cancel, Button::Cancel,
                       QStringLiteral("Wijzigingen afbeelding opslaan?"));
        action->trigger();
        dialogs.verifyDone();
        EXPECT_EQ(opened, before);
        EXPECT_FALSE(action->isChecked());
        EXPECT_TRUE(pane->isModified());
        EXPECT_EQ(pane->image().size(), QSize(120, 80));

        // No: the crop goes and the action runs.
        dialogs.expect(Button::Yes | Button::No | Button::Cancel, Button::No,
                       QStringLiteral("Wijzigingen afbeelding opslaan?"));
        action->trigger();
        dialogs.verifyDone();
        // A non-checkable action opens its window once after No. A checkable action becomes
        // checked instead and opens nothing counted here.
        EXPECT_EQ(opened, before + (action->isCheckable() ? 0 : 1));
        EXPECT_EQ(action->isChecked(), action->isCheckable());
        EXPECT_FALSE(pane->isModified());
        // The checkable action is unchecked again so the next pass starts with every action off.
        if (action->isCheckable())
            action->setChecked(false);
    }
    // No answer was ever Yes, so the stored file keeps its original 400×300 size.
    EXPECT_EQ(QImage(folder + QStringLiteral("nl1.jpg")).size(), QSize(400, 300));
}

TEST_F(EditPaneTest, CtrlDelDeletesRowsInTheListAndObjectsInThePicture)
{
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // The archive list is the table view inside the child named BeeldencxGrid.
    QWidget* list = w->findChild<QWidget*>(QStringLiteral("BeeldencxGrid"))->findChild<QTableView*>();
    ASSERT_TRUE(list);
    list->setFocus();
    // Ctrl+Del in the list asks the delete question; answering No must leave the row in place.
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Geselecteerde item(s) verwijderen?"));
    QTest::keyClick(list, Qt::Key_Delete, Qt::ControlModifier);
    dialogs.verifyDone();

    // Switching to the object tool and selecting every scene item gives Ctrl+Del in the viewport
    // something to delete.
    act("SelectObjectAction")->trigger();
    addTwoObjects();
    for (QGraphicsItem* item : pane->scene()->items())
        item->setSelected(true);
    pane->viewport()->setFocus();
    QTest::keyClick(pane->viewport(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(pane->layer().isEmpty());
    EXPECT_EQ(dialogs.shown().size(), 1); // no question about the rows this time
    // The IMAGES table still holds one row, so the key press in the picture deleted objects and no
    // archive rows.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES")).toInt(), 1);
}

TEST_F(EditPaneTest, LogoAndStandardTextBecomeObjectsUntilSaved)
{
    const struct
    {
        const char* id;
        const char* spec;
    } more[] = {{"NL2", "gradient:yellow-darkgreen"}, {"NL3", "plasma:red-purple"}, {"NL4", "gradient:orange-white"}};
    for (const auto& m : more) {
        // The IDs give lower-case file names, for example NL2 becomes nl2.jpg.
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
    // 12 is the same value passed with the logo_1 row.
    w->setSupplierNumber(12);
    w->resize(1280, 800);
    // NL1 is made current so the detail pane shows the picture the objects are added to.
    ASSERT_TRUE(mod->tbImages().locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL1")}));

    if (!shots().isEmpty())
        w->grab().save(shots() + QStringLiteral("/archive-with-thumbnails.png"));
    act("AddLogoAction")->trigger();
    act("AddStdTextAction")->trigger();
    // On failure, all dialog texts are printed joined with | so the cause can be read.
    EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(pane->layer().count(), 2);
    EXPECT_TRUE(pane->isModified());
    EXPECT_TRUE(act("SelectObjectAction")->isEnabled());
    EXPECT_TRUE(act("DetailImageUndoAllAction")->isEnabled());
    if (!shots().isEmpty())
        w->grab().save(shots() + QStringLiteral("/archive-picture-with-logo-and-text.png"));
    // The placed text becomes a third object next to the logo and the standard text.
    ASSERT_NE(placeText(QRect(20, 200, 330, 60), QStringLiteral("Tulipa 'Ad Rem'\n50 cm")), nullptr);
    control<QToolButton>("CenterAlign")->click();
    EXPECT_EQ(pane->layer().count(), 3);
    if (!shots().isEmpty())
        w->grab().save(shots() + QStringLiteral("/text-tool.png"));
    // Undo-all drops every object at once, unlike the one-level undo, and leaves the pane
    // unmodified.
    act("DetailImageUndoAllAction")->trigger();
    EXPECT_TRUE(pane->layer().isEmpty());
    EXPECT_FALSE(pane->isModified());
}

TEST_F(EditPaneTest, OriginalWithoutCopySaysSo)
{
    // With no separate original stored, the pane shows an explanation and disables cropping until
    // Max640 is chosen again.
    act("OrigImageAction")->trigger();
    EXPECT_EQ(w->detailText(),
              QStringLiteral("Geen apart origineel. Klik \"Max640\" knop om terug te keren naar het Beeldveil beeld."));
    EXPECT_FALSE(act("CropAction")->isEnabled());
    act("MaxSizeImageAction")->trigger();
    EXPECT_TRUE(w->detailText().isEmpty());
    EXPECT_TRUE(act("CropAction")->isEnabled());
}

TEST_F(EditPaneTest, TextControlsStartFromTheStandardFont)
{
    // storedColor is read with red in the low byte, so 0x0000FF becomes QColor(255, 0, 0) and
    // 0xFF0000 becomes blue.
    const struct
    {
        bool afterSettings; // false: as the window is made
        const char* family;
        int size;
        bool bold, italic, underline;
        int storedColor;
        QColor color;
    } cases[] = {
        {false, "DejaVu Serif", 22, true, false, true, 0x0000FF, QColor(255, 0, 0)},
        {false, "DejaVu Sans", 0, false, true, false, 0, QColor(0, 0, 0)},
        {true, "DejaVu Sans Mono", 9, false, false, true, 0xFF0000, QColor(0, 0, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        auto write = [&] {
            reg->writeString(QStringLiteral("StdImageFontName"), QString::fromLatin1(c.family));
            reg->writeInteger(QStringLiteral("StdImageFontSize"), c.size);
            reg->writeBool(QStringLiteral("StdImageFontBold"), c.bold);
            reg->writeBool(QStringLiteral("StdImageFontItalic"), c.italic);
            reg->writeBool(QStringLiteral("StdImageFontUnderline"), c.underline);
            reg->writeInteger(QStringLiteral("StdImageFontColor"), c.storedColor);
        };
        // The third row changes the settings through the settings window while the window already
        // exists. Its controls must follow without a new window.
        if (c.afterSettings) {
            // The lambda captures the row by reference; it is used only while that row is the
            // current one.
            settingsSaved = [&] {
                write();
                return true;
            };
            act("SettingsAction")->trigger();
        } else {
            write();
            makeWindow();
        }
        EXPECT_EQ(control<QFontComboBox>("ImageTextFontNameComboBox")->currentFont().family(),
                  QString::fromLatin1(c.family));
        // A stored size of 0 shows the default of 14 in the size field.
        EXPECT_EQ(control<QAbstractSpinBox>("FontSizeMaskEdit")->text(), QString::number(c.size > 0 ? c.size : 14));
        EXPECT_EQ(control<QToolButton>("BoldButton")->isChecked(), c.bold);
        EXPECT_EQ(control<QToolButton>("ItalicButton")->isChecked(), c.italic);
        EXPECT_EQ(control<QToolButton>("UnderlineButton")->isChecked(), c.underline);
        const pic::ImageFont font = w->currentFont();
        EXPECT_EQ(font.color, c.color);
        EXPECT_EQ(font.font.family(), QString::fromLatin1(c.family));
        EXPECT_EQ(font.font.bold(), c.bold);
    }
}

TEST_F(EditPaneTest, TypingInAPlacedTextModifiesAndUndoRemovesIt)
{
    // Placing an empty text creates an object but does not mark the pane modified; only typing
    // does.
    QGraphicsTextItem* text = placeText(QRect(40, 40, 200, 60), QString());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(pane->layer().count(), 1);
    EXPECT_TRUE(act("SelectObjectAction")->isChecked());
    EXPECT_FALSE(pane->isModified());
    QTest::keyClicks(pane->viewport(), QStringLiteral("Tulp"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Tulp"));
    EXPECT_TRUE(pane->isModified());
    ASSERT_TRUE(act("DetailImageUndoAction")->isEnabled());
    // Undo removes the just-placed text object entirely, not only the typed letters, and ends text
    // editing.
    act("DetailImageUndoAction")->trigger();
    EXPECT_TRUE(pane->layer().isEmpty());
    EXPECT_EQ(pane->editingText(), nullptr);
    EXPECT_FALSE(pane->isModified());
    // No objects left: back to the selection tool.
    EXPECT_TRUE(act("SelectAction")->isChecked());
    EXPECT_EQ(pane->tool(), pic::ImageEditPane::Tool::Select);
}

TEST_F(EditPaneTest, ApplyTextFormatTakesTheControls)
{
    const struct
    {
        const char* size;
        // An empty or non-numeric size leaves 19 pixels, that is 14 points × 96 / 72 ≈ 18.7
        // rounded. The size 30 gives 30 × 96 / 72 = 40.
        int pixels; // the points at 96 dpi
        const char* alignButton;
        Qt::Alignment alignment;
        QColor color;
    } cases[] = {
        {"", 19, "RightAlign", Qt::AlignRight, QColor(200, 0, 0)},
        {"30", 40, "JustifyAlign", Qt::AlignJustify, QColor(0, 0, 160)},
        {"abc", 19, "CenterAlign", Qt::AlignHCenter, QColor(0, 128, 0)},
    };
    QGraphicsTextItem* text = placeText(QRect(20, 20, 300, 80), QStringLiteral("Tulp\nNarcis"));
    ASSERT_NE(text, nullptr);
    // Font and bold are set once; each row then changes only size, colour and alignment.
    control<QFontComboBox>("ImageTextFontNameComboBox")->setCurrentFont(QFont(QStringLiteral("DejaVu Serif")));
    control<QToolButton>("BoldButton")->click();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignButton);
        auto* size = control<QAbstractSpinBox>("FontSizeMaskEdit");
        // The text is written straight into the spin box's line edit so that "" and "abc" reach
        // the control unparsed.
        size->findChild<QLineEdit*>()->setText(QString::fromLatin1(c.size));
        // The colour chooser is replaced so that clicking the colour button returns the row's
        // colour without opening a dialog.
        pic::ColorPanel::setColorChooser([&](const QColor&, QWidget*) { return c.color; });
        control<QToolButton>("ImageTextColorSelect")->click();
        control<QToolButton>(c.alignButton)->click();
        QTextDocument* doc = text->document();
        // Every block is checked, so the alignment must apply to both lines and not only to the
        // one holding the cursor.
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            EXPECT_EQ(block.blockFormat().alignment(), c.alignment);
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::End);
        const QTextCharFormat format = cursor.charFormat();
        EXPECT_EQ(format.font().family(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(format.font().pixelSize(), c.pixels);
        EXPECT_TRUE(format.font().bold());
        EXPECT_EQ(format.foreground().color(), c.color);
        // Focus must return to the pane after each control click, so typing keeps going into the
        // text.
        EXPECT_TRUE(pane->hasFocus());
    }
    // The chooser is restored because the replacement is set through a static call and would
    // otherwise reach later cases.
    pic::ColorPanel::setColorChooser({});
    // Saved into the object the picture keeps.
    pane->endTextEditing();
    const pic::ImageObject& o = pane->layer().at(0);
    EXPECT_EQ(o.text, QStringLiteral("Tulp\nNarcis"));
    EXPECT_EQ(o.alignment, Qt::AlignHCenter);
    EXPECT_EQ(o.font.pixelSize(), 19);
    EXPECT_EQ(o.textColor, QColor(0, 128, 0));

    // A double click on the text edits it again in the controls' format.
    control<QToolButton>("ItalicButton")->setChecked(true);
    ASSERT_EQ(pane->editingText(), nullptr);
    // (40, 30) lies inside the text placed at (20, 20, 300, 80).
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, pane->mapFromScene(QPointF(40, 30)));
    ASSERT_EQ(pane->editingText(), text);
    QTextCursor cursor(text->document());
    cursor.movePosition(QTextCursor::End);
    EXPECT_TRUE(cursor.charFormat().font().italic());
}

TEST_F(EditPaneTest, SavingBurnsATextIn)
{
    // An opaque white background, green text at 0x00FF00 (unchanged by the byte order) and size 30
    // are used, so the burned text can be told apart from the picture.
    reg->writeBool(QStringLiteral("StdImageTextBackgroundTrans"), false);
    reg->writeInteger(QStringLiteral("StdImageTextBackgroundColor"), 0xFFFFFF);
    reg->writeInteger(QStringLiteral("StdImageFontColor"), 0x00FF00);
    reg->writeInteger(QStringLiteral("StdImageFontSize"), 30);
    makeWindow();
    // The box covers x 50–309 and y 100–189, which is 260 × 90 = 23400 pixels.
    const QRect box(50, 100, 260, 90);
    ASSERT_NE(placeText(box, QStringLiteral("HHHH")), nullptr);
    act("SaveDetailImageAction")->trigger();
    EXPECT_FALSE(pane->isModified());
    EXPECT_TRUE(pane->layer().isEmpty());
    const QImage saved(folder + QStringLiteral("nl1.jpg"));
    ASSERT_EQ(saved.size(), QSize(400, 300));
    int green = 0;
    int white = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            green += near(saved.pixel(x, y), Qt::green);
            white += near(saved.pixel(x, y), Qt::white);
        }
    EXPECT_GT(green, 300);
    // More than a third of the box, 7800 pixels, must be near white, which shows the opaque
    // background was burned in.
    EXPECT_GT(white, box.width() * box.height() / 3);
    // Beside the box the picture is as it was: the red to blue gradient, nothing white.
    EXPECT_FALSE(near(saved.pixel(box.right() + 20, box.top() + 10), Qt::white));
    EXPECT_FALSE(near(saved.pixel(box.left() - 20, box.bottom() - 10), Qt::green));
}

TEST_F(EditPaneTest, PrintPreviewPaintsThePictureWithItsObjects)
{
    addTwoObjects();
    const QString pdf = input + QStringLiteral("print.pdf");
    QString title;
    // The handler stands in for running the dialog. It renders the preview into a PDF by emitting
    // paintRequested with a printer it builds itself.
    printPreview = [&](QPrintPreviewDialog& dialog) {
        title = dialog.windowTitle();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        emit dialog.paintRequested(&printer);
    };
    act("PrintImageAction")->trigger();
    EXPECT_EQ(title, QStringLiteral("Print beeld"));
    // The preview shows the objects, the picture keeps them until saved.
    EXPECT_EQ(pane->layer().count(), 2);
    ASSERT_TRUE(
        kv::test::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, input + QStringLiteral("page")}).has_value());
    const QImage page(input + QStringLiteral("page-000.png"));
    ASSERT_EQ(page.size(), QSize(400, 300));
    EXPECT_TRUE(near(page.pixel(20, 20), Qt::red));
    EXPECT_TRUE(near(page.pixel(320, 220), Qt::red));
    EXPECT_FALSE(near(page.pixel(200, 150), Qt::red));
}

} // namespace
