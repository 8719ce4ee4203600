// Logo, close-up and text overlays: where they go, how big they are, what they need from the archive.

#include "core/settings/picturekeys.h"
#include "pictures/picturefiles.h"
#include "pictures/picturesettings.h"
#include "pictures/ui/overlaypickers.h"
#include "platform/db/connection.h"
#include "platform/ui/grid/bandheader.h"
#include "platform/ui/grid/datagrid.h"
#include "tests/pictures/picturesfixture.h"

#include <QDir>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace kv;
namespace pic = kv::pictures;

namespace {

// Tests how the picture store places logo, close-up and text overlays on a picture and what it
// asks of the database, the settings and the pickers. OverlaysTest builds white 640x480
// PictureView objects and can save window screenshots. FixedPickers and ArchiveLink implement the
// picker and archive-window interfaces with set answers, and they record what they were offered or
// told. Settings are written through reg before each call, and image rows and files come from
// imageRow and solidFile. A second PictureStore is built from a PictureStoreEnvironment whenever a
// test needs pickers or a connection that cannot be read. Results are read from the view's layer
// of objects or, for burnt-in overlays, from the pixels of its image.
class OverlaysTest : public kv::test::PictureStoreTest
{
protected:
    // A picture of the window for the screenshots when KV_TEST_SHOTS names a folder.
    static void saveShot(QWidget& window, const char* name)
    {
        // When the variable is empty nothing is written, so ordinary runs save no files. mkpath
        // creates the folder and its parents before grab renders the widget.
        const QString dir = qEnvironmentVariable("KV_TEST_SHOTS");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        window.grab().save(dir + u'/' + QLatin1String(name));
    }

    // The 640x480 default is the size that every corner position in these tests is worked out
    // from.
    static pic::PictureView whitePicture(QSize size = {640, 480})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        return pic::PictureView(image);
    }
};

// Picks a fixed row, and remembers what it was offered.
class FixedPickers : public pic::OverlayPickers
{
public:
    // offered counts the logos handed over, and shownFirst keeps the index marked as current. The
    // stored answer goes back unchanged, and an empty one makes the store add nothing, as the
    // tests check.
    std::optional<int> selectLogo(const QList<pic::OverlayCandidate>& logos, int current) override
    {
        offered = logos.size();
        shownFirst = current;
        return answer;
    }
    // caption keeps the title the store built from the product code and name.
    std::optional<int> selectCloseup(const QString& text, const QList<pic::OverlayCandidate>& rows) override
    {
        caption = text;
        offered = rows.size();
        return answer;
    }
    std::optional<int> answer;
    qsizetype offered = 0;
    int shownFirst = -2;
    QString caption;
};

// The cases show index 0 as bottom left, 1 bottom right, 2 top left and 3 top right, with the
// margin measured from both outer edges. Right and bottom give one pixel more: a 200x100 logo at
// index 1 with margin 4 gets x = 640 - 4 - 200 - 1 = 435 and y = 480 - 4 - 100 - 1 = 375.
TEST_F(OverlaysTest, PlacementInTheFourCorners)
{
    const struct
    {
        int position;
        int margin;
        QSize logo;
        int width;  // setting; 0 keeps the bitmap's size
        int height;
        QRect expected;
    } cases[] = {
        {1, 4, {200, 100}, 200, 200, {435, 375, 200, 100}},
        {0, 4, {200, 100}, 200, 200, {4, 375, 200, 100}},
        {2, 10, {200, 100}, 200, 200, {10, 10, 200, 100}},
        {3, 0, {200, 100}, 200, 200, {439, 0, 200, 100}},
        // Fitted into the box with its aspect kept.
        {2, 4, {400, 100}, 200, 200, {4, 4, 200, 50}},
        {2, 4, {100, 300}, 200, 200, {4, 4, 67, 200}},
        {1, 4, {30, 20}, 0, 200, {605, 455, 30, 20}},
        // Any other index leaves it where it was.
        {7, 4, {200, 100}, 200, 200, {11, 12, 200, 100}},
    };
    // The rect starts at (11, 12), so index 7 shows the position is kept while the size still
    // follows the fitted logo. For fitting, 400x100 in a 200x200 box gives 200x50, and 100x300
    // gives 66.7 rounded to 67 by 200.
    for (const auto& c : cases) {
        reg->writeInteger(QStringLiteral("StdImageLogoPositionIndex"), c.position);
        reg->writeInteger(QStringLiteral("StdImageLogoMargin"), c.margin);
        reg->writeInteger(QStringLiteral("StdImageLogoWidth"), c.width);
        reg->writeInteger(QStringLiteral("StdImageLogoHeight"), c.height);
        pic::ImageObject o;
        o.bitmap = QImage(c.logo, QImage::Format_RGB32);
        o.rect = QRect(11, 12, 1, 1);
        store->PlaceOverlayObject({640, 480}, o, kv::keys::StdImageLogo);
        EXPECT_EQ(o.rect, c.expected) << "position " << c.position << " logo " << c.logo.width() << "x" << c.logo.height();
    }
}

// With automatic set, supplier 7's logo is burnt into the image. The layer stays empty, and only
// the rectangle from (435, 375) to (634, 474) turns red, while its outside neighbours stay white.
TEST_F(OverlaysTest, AnAutomaticLogoIsBurntIn)
{
    solidFile(QStringLiteral("logo_1.png"), {200, 100}, Qt::red);
    imageRow(QStringLiteral("logo_1"), 1, 7, QStringLiteral("logo_1.png"));
    reg->writeInteger(QStringLiteral("StdImageLogoPositionIndex"), 1);
    pic::PictureView view = whitePicture();
    store->AddLogoOverlay(view, true, 7);
    EXPECT_TRUE(view.layer().isEmpty());
    const QImage& p = view.image();
    EXPECT_EQ(p.pixelColor(435, 375), QColor(Qt::red));
    EXPECT_EQ(p.pixelColor(634, 474), QColor(Qt::red));
    EXPECT_EQ(p.pixelColor(434, 375), QColor(Qt::white));
    EXPECT_EQ(p.pixelColor(435, 374), QColor(Qt::white));
    EXPECT_EQ(p.pixelColor(635, 474), QColor(Qt::white));
    EXPECT_EQ(p.pixelColor(634, 475), QColor(Qt::white));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(OverlaysTest, TheLogoOfTheSupplierOrThePickersChoice)
{
    solidFile(QStringLiteral("logo_1.png"), {200, 100}, Qt::red);
    solidFile(QStringLiteral("logo_2.png"), {200, 100}, Qt::blue);
    imageRow(QStringLiteral("logo_1"), 1, 7, QStringLiteral("logo_1.png"));
    imageRow(QStringLiteral("logo_2"), 1, 9, QStringLiteral("logo_2.png"));
    reg->writeInteger(QStringLiteral("StdImageLogoPositionIndex"), 2);
    const QPoint inside(10, 10);

    pic::PictureView view = whitePicture();
    // Supplier 9 matches the logo_2 row, so the blue logo lands at the top left. In these tests
    // imageRow takes usage 1 for logos and 2 for close-ups.
    store->AddLogoOverlay(view, true, 9);
    EXPECT_EQ(view.image().pixelColor(inside), QColor(Qt::blue));

    // Without the automatic choice, or for a supplier without a logo, the picker decides; no picker, no logo.
    reg->writeBool(QStringLiteral("AutoSelectLogoByAanvoerdernr"), false);
    // The fixture's store has no picker, so with the automatic choice off nothing is added.
    view = whitePicture();
    store->AddLogoOverlay(view, true, 9);
    EXPECT_EQ(view.image().pixelColor(inside), QColor(Qt::white));

    // withPickers shares the fixture's connection, settings and dialogs and adds FixedPickers. The
    // folder is copied into the lambda by value.
    FixedPickers pickers;
    pic::PictureStoreEnvironment env;
    env.connection = &conn;
    env.reg = reg.get();
    env.dialogs = &dialogs;
    const QString f = folder;
    env.picturesFolder = [f] { return f; };
    env.pickers = &pickers;
    pic::PictureStore withPickers(env);
    // The answer 0 takes the first of the two logos, logo_1, which is red. shownFirst 1 shows that
    // supplier 9's own logo_2 was marked current.
    pickers.answer = 0;
    view = whitePicture();
    withPickers.AddLogoOverlay(view, true, 9);
    EXPECT_EQ(pickers.offered, 2);
    EXPECT_EQ(pickers.shownFirst, 1);
    EXPECT_EQ(view.image().pixelColor(inside), QColor(Qt::red));
    // An empty answer with automatic off adds no object and shows no message.
    pickers.answer.reset();
    view = whitePicture();
    withPickers.AddLogoOverlay(view, false, 9);
    EXPECT_TRUE(view.layer().isEmpty());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(OverlaysTest, FrameAndShadowGrowTheLogo)
{
    solidFile(QStringLiteral("logo_1.png"), {200, 100}, Qt::red);
    // With automatic off, the logo becomes a layer object, aspect-locked, in a 200x100 rect at the
    // bottom left (y = 480 - 4 - 100 - 1 = 375). Frame and shadow enlarge only its bitmap.
    imageRow(QStringLiteral("logo_1"), 1, 0, QStringLiteral("logo_1.png"));
    reg->writeInteger(QStringLiteral("StdImageLogoBorderWidth"), 10);
    reg->writeInteger(QStringLiteral("StdImageLogoBorderColor"), 0x00FF00); // green
    reg->writeBool(QStringLiteral("StdImageLogoShadow"), true);
    pic::PictureView view = whitePicture();
    store->AddLogoOverlay(view, false, 0);
    ASSERT_EQ(view.layer().count(), 1);
    const pic::ImageObject& o = view.layer().at(0);
    EXPECT_EQ(o.rect, QRect(4, 375, 200, 100));
    EXPECT_TRUE(o.aspectLocked);
    // 10 pixels of frame, then the shadow: 4 offset + 5 radius beyond, 1 before.
    EXPECT_EQ(o.bitmap.size(), QSize(220, 120));
    // (1, 1) lies in the green frame, and (11, 11) lies just inside it on the red logo.
    EXPECT_EQ(o.bitmap.pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(o.bitmap.pixelColor(11, 11), QColor(Qt::red));
    // Interactive: the object stays selectable, the picture unchanged.
    EXPECT_EQ(view.image().pixelColor(100, 400), QColor(Qt::white));
}

TEST_F(OverlaysTest, CloseupMessagesOnlyWhenInteractive)
{
    conn.execute(QStringLiteral("UPDATE OR INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (100, 'Tulp') "
                                "MATCHING (PRODUCTCODE)"));
    conn.commitRetaining();
    // Neither product code 0 nor a code without a close-up row adds anything, whether the call is
    // automatic or not.
    for (bool automatic : {true, false}) {
        pic::PictureView view = whitePicture();
        store->AddCloseupOverlay(view, automatic, 0);
        store->AddCloseupOverlay(view, automatic, 100);
        EXPECT_TRUE(view.layer().isEmpty());
    }
    imageRow(QStringLiteral("closeup_1"), 2, 100, QStringLiteral("closeup_1.jpg"));
    pic::PictureView view = whitePicture();
    store->AddCloseupOverlay(view, true, 100);
    store->AddCloseupOverlay(view, false, 100);
    // The three errors come from the non-automatic loop pass (code 0, then 100 without a row) and
    // from the last call, whose row names a file that is missing. The automatic calls add none.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
              (QStringList{QStringLiteral("Geen productcode ingevuld voor dit beeld\r\nom een Close-up aan te kunnen koppelen"),
                           QStringLiteral("Geen Close-up beeld gevonden voor 100 Tulp"),
                           QStringLiteral("Bestand %1closeup_1.jpg niet gevonden voor Close-up beeld voor 100 Tulp").arg(folder)}));

    // The file there: placed bottom right at its own box (150 x 150).
    solidFile(QStringLiteral("closeup_1.jpg"), {300, 150}, Qt::darkGreen);
    store->AddCloseupOverlay(view, false, 100);
    ASSERT_EQ(view.layer().count(), 1);
    // The 300x150 file fitted into 150x150 becomes 150x75. Bottom right with margin 4 gives x =
    // 485 and y = 400.
    EXPECT_EQ(view.layer().at(0).rect, QRect(640 - 4 - 150 - 1, 480 - 4 - 75 - 1, 150, 75));

    // Several: the picker with the product in its caption.
    imageRow(QStringLiteral("closeup_2"), 2, 100, QStringLiteral("closeup_1.jpg"));
    FixedPickers pickers;
    pic::PictureStoreEnvironment env;
    env.connection = &conn;
    env.reg = reg.get();
    env.dialogs = &dialogs;
    const QString f = folder;
    env.picturesFolder = [f] { return f; };
    env.pickers = &pickers;
    pic::PictureStore withPickers(env);
    // Two rows for product 100 send the choice to the picker. Its empty default answer adds
    // nothing, so the layer still holds only the earlier object.
    withPickers.AddCloseupOverlay(view, false, 100);
    EXPECT_EQ(pickers.caption, QStringLiteral("Selecteer close-up voor: 100  Tulp"));
    EXPECT_EQ(pickers.offered, 2);
    EXPECT_EQ(view.layer().count(), 1);
}

TEST_F(OverlaysTest, TextSizePositionAndStyle)
{
    reg->writeString(QStringLiteral("StdImageText"), QStringLiteral("AB\r\nABCDEF"));
    reg->writeInteger(QStringLiteral("StdImageFontSize"), 18);
    reg->writeBool(QStringLiteral("StdImageFontBold"), true);
    // Colours keep red in the low byte, so 0x0000FF is red and 0xFF0000 is blue.
    reg->writeInteger(QStringLiteral("StdImageFontColor"), 0x0000FF); // red
    reg->writeBool(QStringLiteral("StdImageTextBackgroundTrans"), false);
    reg->writeInteger(QStringLiteral("StdImageTextBackgroundColor"), 0xFF0000); // blue
    for (int position : {2, 1}) {
        reg->writeInteger(QStringLiteral("StdImageTextPositionIndex"), position);
        pic::PictureView view = whitePicture();
        store->AddTextOverlay(view, false);
        ASSERT_EQ(view.layer().count(), 1);
        const pic::ImageObject o = view.layer().at(0);
        EXPECT_EQ(o.font.pixelSize(), 24); // 18 points at 96 dpi
        EXPECT_TRUE(o.font.bold());
        const QFontMetrics m(o.font);
        // The two lines are split at the CRLF. The box is the widest line plus half a W plus one
        // pixel wide, and two and a half line heights tall.
        const QSize size(m.horizontalAdvance(QStringLiteral("ABCDEF")) + m.horizontalAdvance(QStringLiteral("W")) / 2 + 1,
                         qRound(2.5 * m.height()));
        EXPECT_EQ(o.rect.size(), size);
        // Index 2 puts the box at the top left, left-aligned. Index 1 puts it at the bottom right,
        // right-aligned, with the same margin and extra pixel that the logo uses.
        if (position == 2) {
            EXPECT_EQ(o.rect.topLeft(), QPoint(4, 4));
            EXPECT_EQ(o.alignment, Qt::AlignLeft);
        } else {
            EXPECT_EQ(o.rect.topLeft(), QPoint(640 - 4 - size.width() - 1, 480 - 4 - size.height() - 1));
            EXPECT_EQ(o.alignment, Qt::AlignRight);
        }
        // Merged: the background box and red letters on it.
        view.mergeObjects();
        EXPECT_EQ(view.image().pixelColor(o.rect.bottomLeft() + QPoint(1, -1)), QColor(Qt::blue));
        int red = 0;
        for (int y = o.rect.top(); y <= o.rect.bottom(); ++y)
            for (int x = o.rect.left(); x <= o.rect.right(); ++x)
                red += qRed(view.image().pixel(x, y)) > 200 && qBlue(view.image().pixel(x, y)) < 60;
        EXPECT_GT(red, 40);
    }
}

// The archive window an overlay is added from, as the store sees it.
class ArchiveLink : public pic::ArchiveWindowLink
{
public:
    // fullSize counts requests for the full-size view, and added collects each index passed to
    // overlayAdded. The font returned is the one the test sets.
    void showFullSizeForOverlay() override { ++fullSize; }
    pic::ImageFont currentFont() const override { return font; }
    pic::FontStyle currentFontStyle() const override { return {}; }
    void overlayAdded(pic::PictureView&, int index) override { added << index; }

    pic::ImageFont font;
    int fullSize = 0;
    QList<int> added;
};

TEST_F(OverlaysTest, TheArchiveWindowPassedInGivesItsFontAndFullSizeViewAndSeesTheObject)
{
    reg->writeString(QStringLiteral("StdImageText"), QStringLiteral("Tulp"));
    reg->writeString(QStringLiteral("StdImageFontName"), QStringLiteral("DejaVu Sans"));
    ArchiveLink archive;
    archive.font.font = QFont(QStringLiteral("DejaVu Serif"), 30);

    // Without a link, the font family comes from StdImageFontName. With one, the window's DejaVu
    // Serif at 30 points (40 pixels at 96 dpi) wins, the full-size view is asked for once, and
    // index 0 is reported.
    pic::PictureView alone = whitePicture();
    store->AddTextOverlay(alone, false);
    ASSERT_EQ(alone.layer().count(), 1);
    EXPECT_EQ(alone.layer().at(0).font.family(), QStringLiteral("DejaVu Sans"));

    pic::PictureView fromWindow = whitePicture();
    store->AddTextOverlay(fromWindow, false, &archive);
    ASSERT_EQ(fromWindow.layer().count(), 1);
    EXPECT_EQ(fromWindow.layer().at(0).font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(fromWindow.layer().at(0).font.pixelSize(), 40); // 30 points at 96 dpi
    EXPECT_EQ(archive.fullSize, 1);
    EXPECT_EQ(archive.added, QList<int>{0});

    // An import from the window: the automatic text sees it too, and is burnt in.
    reg->writeBool(QStringLiteral("StdImageAutoText"), true);
    const QString source = magick(QStringLiteral("import.jpg"), QSize(800, 600), 72);
    QString orig, made;
    // The import uses the same link, so the full-size count rises to 2. added stays {0}, so the
    // burnt-in automatic text is not reported as an object.
    ASSERT_TRUE(store->ConvertImageFile(false, source, nullptr, 0, 0, 0, orig, made, &archive));
    EXPECT_EQ(archive.fullSize, 2);
    EXPECT_EQ(archive.added, QList<int>{0});
}

TEST_F(OverlaysTest, ADatabaseErrorDuringTheAutomaticOverlaysSavesNothing)
{
    reg->writeBool(QStringLiteral("StdImageAutoLogo"), true);
    // The store gets a Connection that this test never opens, so the logo lookup fails, as the
    // expected message confirms.
    kv::db::Connection closed;
    pic::PictureStoreEnvironment env;
    env.connection = &closed;
    env.reg = reg.get();
    env.dialogs = &dialogs;
    const QString f = folder;
    env.picturesFolder = [f] { return f; };
    pic::PictureStore broken(env);
    pic::PictureView view = whitePicture();
    QString file = folder + QStringLiteral("nl1.png");
    // The call returns false, writes no picture file and shows exactly one error, which names the
    // file that was not saved.
    EXPECT_FALSE(broken.ApplyAutoOverlaysAndSave(view, 7, 0, kv::core::pictures::AuctionImage, file, {}));
    EXPECT_TRUE(pictureFiles().isEmpty());
    const QStringList errors = dialogs.texts(kv::ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Het logo of de close-up kon niet uit de database gelezen worden; "
                                                         "het beeld %1nl1.png is niet opgeslagen.")
                                              .arg(folder)))
        << errors.first().toStdString();

    // Logos and close-ups belong to auction pictures only: a logo of its own is saved without asking the database.
    file = folder + QStringLiteral("logo_1.png");
    // A LogoImage save succeeds without asking the broken connection. The file asked for as
    // logo_1.png ends up as logo_1.jpg, the only picture file in the folder.
    EXPECT_TRUE(broken.ApplyAutoOverlaysAndSave(view, 7, 0, kv::core::pictures::LogoImage, file, {}));
    EXPECT_EQ(pictureFiles(), QStringList{QStringLiteral("logo_1.jpg")});
}

// Answers the next modal picker with act, once it is shown.
template <typename Form>
void answerPicker(std::function<void(Form&)> act)
{
    // The zero-time timer fires once an event loop runs, which by then is the modal picker's own,
    // so activeModalWidget is the form. act must close the form, or the modal call does not
    // return. A failing ASSERT_NE ends only this lambda.
    QTimer::singleShot(0, [act] {
        auto* form = dynamic_cast<Form*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(*form);
    });
}

// Runs the real picker windows on two close-ups and two logos. closeup_2 and logo_2 carry the
// later date.
TEST_F(OverlaysTest, PickerWindowsChooseAmongSeveral)
{
    conn.execute(QStringLiteral("UPDATE OR INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (100, 'Tulp') "
                                "MATCHING (PRODUCTCODE)"));
    solidFile(QStringLiteral("closeup_1.png"), {150, 150}, Qt::darkGreen);
    solidFile(QStringLiteral("closeup_2.png"), {150, 150}, Qt::magenta);
    imageRow(QStringLiteral("closeup_1"), 2, 100, QStringLiteral("closeup_1.png"));
    imageRow(QStringLiteral("closeup_2"), 2, 100, QStringLiteral("closeup_2.png"));
    solidFile(QStringLiteral("logo_1.png"), {200, 100}, Qt::red);
    solidFile(QStringLiteral("logo_2.png"), {200, 100}, Qt::blue);
    imageRow(QStringLiteral("logo_1"), 1, 7, QStringLiteral("logo_1.png"));
    imageRow(QStringLiteral("logo_2"), 1, 9, QStringLiteral("logo_2.png"));
    conn.execute(QStringLiteral("UPDATE IMAGES SET DATETAKEN = '2026-03-01 10:00', COMMENT = 'oud', SK1 = 'S20' "
                                "WHERE IMAGEID IN ('closeup_1', 'logo_1')"));
    conn.execute(QStringLiteral("UPDATE IMAGES SET DATETAKEN = '2026-03-05 10:00' WHERE IMAGEID IN ('closeup_2', 'logo_2')"));
    conn.commitRetaining();
    reg->writeBool(QStringLiteral("AutoSelectLogoByAanvoerdernr"), false);
    pic::OverlayPickerWindows pickers([f = folder] { return f; });
    pic::PictureStoreEnvironment env;
    env.connection = &conn;
    env.reg = reg.get();
    env.dialogs = &dialogs;
    env.picturesFolder = [f = folder] { return f; };
    env.pickers = &pickers;
    pic::PictureStore withPickers(env);
    const QPoint inside(630, 470); // both overlays go bottom right

    // Newest first under its bands; a double click on the picture takes that row.
    answerPicker<pic::TCloseUpSelectForm>([](pic::TCloseUpSelectForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Selecteer close-up voor: 100  Tulp"));
        EXPECT_EQ(form.statusText(), QStringLiteral(" 2 close-up afbeeldingen"));
        saveShot(form, "closeup-picker.png");
        QTableView* view = form.grid()->view();
        const int comment = form.grid()->columnOfField(QStringLiteral("COMMENT"));
        // The older closeup_1, with its comment, is in row 1, so the newer row comes first.
        // COMMENT shares a band with IMAGEID but not with SK1.
        EXPECT_EQ(view->model()->index(1, comment).data().toString(), QStringLiteral("oud"));
        auto* header = dynamic_cast<kv::ui::BandHeader*>(view->horizontalHeader());
        EXPECT_EQ(header->bandRect(comment, 0), header->bandRect(form.grid()->columnOfField(QStringLiteral("IMAGEID")), 0));
        EXPECT_NE(header->bandRect(comment, 0), header->bandRect(form.grid()->columnOfField(QStringLiteral("SK1")), 0));
        const QModelIndex picture = view->model()->index(0, form.grid()->columnOfField(QStringLiteral("THUMBNAIL")));
        // The click makes row 0's thumbnail current before the double click, which takes
        // closeup_2.png, the newer file, as the selection.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(picture).center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(picture).center());
        EXPECT_EQ(form.SelectedImagePath, QStringLiteral("closeup_2.png"));
    });
    pic::PictureView view = whitePicture();
    withPickers.AddCloseupOverlay(view, true, 100);
    // The magenta closeup_2 lands at the bottom right, and after Cancel the picture stays white.
    EXPECT_EQ(view.image().pixelColor(inside), QColor(Qt::magenta));

    answerPicker<pic::TCloseUpSelectForm>(
        [](pic::TCloseUpSelectForm& form) { form.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click(); });
    view = whitePicture();
    withPickers.AddCloseupOverlay(view, true, 100);
    EXPECT_EQ(view.image().pixelColor(inside), QColor(Qt::white));

    // The logo of the supplier is offered first; "OK" takes the current row, "Cancel" nothing.
    reg->writeInteger(QStringLiteral("StdImageLogoPositionIndex"), 1);
    answerPicker<pic::TLogoSelectForm>([](pic::TLogoSelectForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Selecteer logo"));
        // currentLogo 0 shows that supplier 7's logo_1 is offered first, ahead of the newer
        // logo_2. OK takes it, so the corner turns red.
        EXPECT_EQ(form.currentLogo(), 0);
        saveShot(form, "logo-picker.png");
        form.findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    });
    view = whitePicture();
    withPickers.AddLogoOverlay(view, true, 7);
    EXPECT_EQ(view.image().pixelColor(inside), QColor(Qt::red));
    answerPicker<pic::TLogoSelectForm>(
        [](pic::TLogoSelectForm& form) { form.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click(); });
    view = whitePicture();
    withPickers.AddLogoOverlay(view, true, 7);
    EXPECT_EQ(view.image().pixelColor(inside), QColor(Qt::white));
    // No message dialog appears in this whole test, since every choice went through the pickers.
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace
