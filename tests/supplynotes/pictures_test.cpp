/*
 * Tests the supply-note pictures feature at four levels. The lowest level is the list helpers that
 * edit a partij's memo of image IDs. Next come the OK and cancel checks, run against the fixture's
 * database, registry and scripted dialogs. Then the layout and painting of one picture cell, and
 * finally the pictures page with its picker, capture and postbox windows. Most cases install fake
 * service windows through setPictureServices before calling the code, so each fake's script
 * decides what its window returns and its log records what it was handed.
 */
#include "tests/supplynotes/pictures_fixture.h"

#include "supplynotes/picturelist.h"
#include "supplynotes/ui/picturecell.h"
#include "supplynotes/ui/picturespage.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>

using namespace kv;
using namespace kv::supplynotes;
using kv::test::PicturesTest;
using kv::ui::Button;
using kv::ui::Buttons;
using kv::ui::Icon;
namespace pics = kv::core::pictures;

namespace {

// Builds a list from comma-separated Latin-1 text, e.g. "A,B" gives {"A","B"}. SkipEmptyParts
// makes "" an empty list, so the empty-list rows compare equal to a parsed blank expectation.
QStringList L(const char* text)
{
    return QString::fromLatin1(text).split(u',', Qt::SkipEmptyParts);
}

} // namespace

// --- List positions ---

TEST(PictureListTest, positionsForReplaceAddAndDelete)
{
    enum Op { Replace, Add, Delete };
    // One row per list operation. It holds the starting list, the operation, the zero-based
    // focused position, the IDs handed in and the expected list, all written as comma text for L.
    struct Case
    {
        const char* list;
        Op op;
        int position;
        int chosenCount; // Replace: how many were chosen
        const char* ids;
        const char* expected;
    };
    // Negative positions count as the start for Replace and Add but make Delete do nothing, and
    // positions past the end append. Replace removes chosenCount entries from the position even
    // when fewer IDs arrive. For example, "A,B,C" at 0 with 2 chosen and only X accepted drops A
    // and B and gives "X,C".
    const Case cases[] = {
        // Two chosen while "Beeld 2" is focused on three pictures: pictures 2 and 3 are replaced.
        {"A,B,C", Replace, 1, 2, "X,Y", "A,X,Y"},
        // "Beeld 3" focused: picture 3 replaced, the second chosen appended.
        {"A,B,C", Replace, 2, 2, "X,Y", "A,B,X,Y"},
        // A refused picture still takes its place out of the list.
        {"A,B,C", Replace, 0, 2, "X", "X,C"},
        {"A,B,C", Replace, -1, 1, "X", "X,B,C"},
        {"", Replace, 0, 2, "X,Y", "X,Y"},
        {"A", Replace, 7, 1, "X", "A,X"},
        {"A,B,C", Add, 1, 0, "X,Y", "A,X,Y,B,C"},
        {"A,B,C", Add, 0, 0, "X", "X,A,B,C"},
        {"A,B,C", Add, -3, 0, "X", "X,A,B,C"},
        // Beyond the end of the list: appended.
        {"A", Add, 5, 0, "X,Y", "A,X,Y"},
        {"", Add, 3, 0, "X", "X"},
        {"A,B,C", Delete, 1, 0, "", "A,C"},
        {"A,B,C", Delete, 3, 0, "", "A,B,C"},
        {"A,B,C", Delete, -1, 0, "", "A,B,C"},
        {"", Delete, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        QStringList list = L(c.list);
        switch (c.op) {
        case Replace: ReplaceImageIds(list, c.position, c.chosenCount, L(c.ids)); break;
        case Add: InsertImageIds(list, c.position, L(c.ids)); break;
        case Delete: RemoveImageIdAt(list, c.position); break;
        }
        // The streamed message names the starting list, the operation as its enum number and the
        // position, so a failing row can be found.
        EXPECT_EQ(list, L(c.expected)) << c.list << " op " << c.op << " at " << c.position;
    }
}

// Reading splits on either CRLF or LF, trims each line and drops blank ones, while writing joins
// with CRLF.
TEST(PictureListTest, memoLinesAreTrimmedAndBlankLinesSkipped)
{
    EXPECT_EQ(ImageIdList(QStringLiteral("NL1\r\n NL2 \r\n\r\nNL3\n")), L("NL1,NL2,NL3"));
    EXPECT_EQ(ImageIdText(L("NL1,NL2")), QStringLiteral("NL1\r\nNL2"));
    // A null string reads as no IDs at all.
    EXPECT_TRUE(ImageIdList(QString()).isEmpty());
}

// --- Pictures on OK ---

TEST_F(PicturesTest, onOkDecisionTable)
{
    // One row per outcome of the OK check for a single picture NL9 on partij 1, covering the
    // archive rule, the end date and the bank status.
    struct Case
    {
        const char* name;
        int unknownAction;
        int endOffset;       // days after the sale date; 99: no end date; -99: picture not in the archive
        QVariant bankStatus; // STATUSNLD before
        bool expectOk;
        QChar position6;     // STATUS position 6 afterwards (when OK)
        const char* message; // fragment of the one message shown, or empty for none
        Icon icon;
        QVariant statusAfter;
    };
    // A null QVariant stands for a NULL column, both before and after.
    const QVariant null;
    // The first four rows cover UnknownIRNAction: 0 refuses with an error, 1 accepts with a
    // warning, 2 accepts silently and any other index refuses. An end date before the sale date
    // refuses. An end date on the sale day or the day after warns, while three days later or none
    // passes silently. STATUSNLD NULL, 0 or 1 ends at 1, and 2 stays 2.
    const Case cases[] = {
        {"unknown stops", 0, -99, null, false, u' ', "Beeld NL9 niet in archief gevonden\r\nVerwijder dit beeld", Icon::Error, null},
        {"unknown warns", 1, -99, null, true, u'1', "Beeld NL9 niet in archief gevonden\r\nbeeld wordt niet naar", Icon::Warning, null},
        {"unknown silent", 2, -99, null, true, u'1', "", Icon::Warning, null},
        {"unknown bad index", 7, -99, null, false, u' ', "Ongeldige UnknownIRNAction index", Icon::Error, null},
        {"expired", 1, -1, null, false, u' ', "is verlopen t.o.v. veildatum", Icon::Error, null},
        {"ends on sale day", 1, 0, null, true, u'3', "zal verlopen 0 dagen na veildatum", Icon::Warning, 1},
        {"ends day after", 1, 1, 0, true, u'3', "zal verlopen 1 dagen na veildatum", Icon::Warning, 1},
        {"ends later", 1, 3, 1, true, u'3', "", Icon::Warning, 1},
        {"no end date", 1, 99, null, true, u'3', "", Icon::Warning, 1},
        {"already at the bank", 1, 99, 2, true, u'3', "", Icon::Warning, 2},
    };
    kv::test::FakeSendWindow::Log sendLog;
    pics::PictureServicesFactory f;
    // Every upload window the OK check creates is a fake that writes into sendLog, which lets the
    // loop count how many were created.
    f.createBeeldSendWindow = [&sendLog](QObject*) { return std::make_unique<kv::test::FakeSendWindow>(sendLog, 100); };
    pics::setPictureServices(f);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty IMAGES table, and an offset of -99 leaves it empty so NL9
        // is unknown to the archive.
        conn.execute(QStringLiteral("DELETE FROM IMAGES"));
        if (c.endOffset != -99)
            addImage(QStringLiteral("NL9"), 100, c.endOffset == 99 ? QVariant() : QVariant(sellDate().addDays(c.endOffset)),
                     c.bankStatus);
        setPartijIds(1, QStringLiteral("NL9"));
        // The registry value chooses how a picture absent from the archive is treated, as in the
        // first four rows.
        reg->writeInteger(QStringLiteral("UnknownIRNAction"), c.unknownAction);
        db::Dataset& note = mod->tbEditAVbrieven();
        ASSERT_TRUE(note.edit());
        // Ten characters with '4' at one-based position 6, so a refused row can show that position
        // left as it was.
        note.fieldByName(QStringLiteral("STATUS")).setValue(QStringLiteral("     4    "));
        // The dialog record and the send log are cleared so each row is judged only on what its
        // own call did.
        dialogs.clear();
        sendLog = {};

        EXPECT_EQ(ProcessPicturesOnOk(host), c.expectOk);
        const QStringList shown = dialogs.allTexts();
        // An empty fragment means no dialog may appear at all. Otherwise exactly one is expected,
        // containing the fragment and carrying the row's icon.
        if (QString::fromLatin1(c.message).isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown.first().contains(QString::fromLatin1(c.message))) << shown.first().toStdString();
            EXPECT_EQ(dialogs.shown().first().icon, c.icon);
        }
        // Refused: position 6 stays as it was.
        EXPECT_EQ(picturePosition(), c.expectOk ? c.position6 : QChar(u'4'));
        // The status column is checked only when the row put a picture into the archive.
        if (c.endOffset != -99) {
            EXPECT_EQ(imageValue(QStringLiteral("NL9"), QStringLiteral("STATUSNLD")), c.statusAfter);
        }
        // Only pictures still to be sent reach the upload window.
        EXPECT_EQ(sendLog.created, c.expectOk && c.statusAfter == QVariant(1) ? 1 : 0);
        // Posting ends the edit so the next row's edit() starts from a stored note.
        ASSERT_TRUE(note.post());
    }
}

TEST_F(PicturesTest, onOkExpiryMessagesCarryDatesAndIds)
{
    const QDate sale = sellDate();
    // The end date falls the day after the sale, which draws the expiry warning but does not
    // refuse.
    addImage(QStringLiteral("NL5"), 100, sale.addDays(1));
    setPartijIds(1, QStringLiteral("NL5"));
    // No upload window in the pictures layer: the picture stays unsent.
    dialogs.expect(Buttons(Button::Ok) | Button::Cancel, Button::Ok, QStringLiteral("Er zijn nog 1 beelden"));
    // OK still succeeds, because the scripted Ok answers the question about unsent pictures.
    EXPECT_TRUE(ProcessPicturesOnOk(host));
    // Both the picture's end date and the sale date appear in the message in this day-month-year
    // format.
    const QString fmt = QStringLiteral("dd-MM-yyyy");
    const QString expected = QStringLiteral("Eind-geldigheidsdatum (%1) van beeld NL5\r\nzal verlopen 1 dagen na veildatum (%2)."
                                            "\r\n\r\nVerleng evt. spoedig de geldigheidsdatum\r\nin uw Beeldarchief "
                                            "(waarna Kolvanta de\r\nbeeldbank zal updaten bij volgende gelegenheid).")
                                 .arg(sale.addDays(1).toString(fmt), sale.toString(fmt));
    ASSERT_FALSE(dialogs.texts(Icon::Warning).isEmpty());
    EXPECT_EQ(dialogs.texts(Icon::Warning).first(), expected);

    dialogs.clear();
    // Moving the end date to midnight the day before the sale turns the warning into a refusal.
    conn.execute(QStringLiteral("UPDATE IMAGES SET ENDDATE = :E"),
                 {{QStringLiteral("E"), QDateTime(sale.addDays(-1), QTime(0, 0))}});
    EXPECT_FALSE(ProcessPicturesOnOk(host));
    EXPECT_EQ(dialogs.texts(Icon::Error),
              QStringList{QStringLiteral("Einddatum (%1) van beeld NL5 is verlopen t.o.v. veildatum (%2).\r\nKies ander "
                                         "(of verwijder) beeld of verleng geldigheidsperiode in Beeldarchief/beeldbank")
                              .arg(sale.addDays(-1).toString(fmt), sale.toString(fmt))});
    // On refusal the host is asked to show the pictures tab, and the first tab it activated is
    // checked.
    EXPECT_EQ(host.activated.value(0), NoteTab::Beelden);
}

TEST_F(PicturesTest, onOkGlnMustHaveThirteenCharacters)
{
    addImage(QStringLiteral("NL1"), 100);
    setPartijIds(1, QStringLiteral("NL1"));
    int settingsShown = 0;
    // The settings window fake counts how often it is shown, and its exec always reports success.
    struct Settings : pics::ImagesSettingsWindow
    {
        int& n;
        explicit Settings(int& c) : n(c) {}
        bool exec() override { return ++n > 0; }
    };
    pics::PictureServicesFactory f;
    f.createImagesSettingsWindow = [&settingsShown](QObject*) { return std::make_unique<Settings>(settingsShown); };
    pics::setPictureServices(f);

    // 12 characters in the supplier's company data.
    conn.execute(QStringLiteral("UPDATE AANVOERDERNRS SET BEDREAN = '871234567890'"));
    // Answering Yes opens the settings window once, but OK is still refused.
    dialogs.expect(Buttons(Button::Yes) | Button::No, Button::Yes, QStringLiteral("Nu naar beeldveilinstellingen gaan?"));
    EXPECT_FALSE(ProcessPicturesOnOk(host));
    EXPECT_EQ(settingsShown, 1);
    ASSERT_EQ(dialogs.texts(Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(Icon::Error).first().startsWith(
        QStringLiteral("Ongeldige bedrijfs-GLN(EAN) nummer\r\nvoor beeldveilen.\r\nVul uw 13 cijferig GLN nummer in")));
    EXPECT_TRUE(dialogs.texts(Icon::Error).first().endsWith(QStringLiteral("\r\nonder \"Bedrijfscoderingen\"")));

    // No company row: the delivery setting counts.
    dialogs.clear();
    // With no company row, the GLN is taken from the delivery setting BedrEAN. Its 13 characters
    // pass, so only the unsent-pictures question remains.
    conn.execute(QStringLiteral("DELETE FROM AANVOERDERNRS"));
    delivery.setValue(QStringLiteral("BedrEAN"), QStringLiteral("8712345678901"));
    dialogs.expect(Buttons(Button::Ok) | Button::Cancel, Button::Ok, QStringLiteral("Er zijn nog 1 beelden"));
    EXPECT_TRUE(ProcessPicturesOnOk(host));
    EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty());
}

TEST_F(PicturesTest, onOkUploadAcceptingSomeAsksAndSetsTheStatusCode)
{
    // One row per upload outcome: the EABautoSend setting, how many pictures the fake window
    // accepts, the scripted reply to the question and the expected result.
    struct Case
    {
        int autoSend;
        int accept;
        Button answer; // NoButton: no question expected
        bool expectOk;
        QChar position6;
    };
    // Three pictures over two partijen. Accepting all 3 asks nothing and sets '3'. Accepting fewer
    // asks about 3 - accept pictures, e.g. accept 1 asks about 2. Ok then sets '2', while Cancel
    // refuses and leaves the cleared position blank.
    const Case cases[] = {
        {0, 3, Button::NoButton, true, u'3'},
        {0, 2, Button::Ok, true, u'2'},
        {0, 0, Button::Cancel, false, u' '},
        {1, 3, Button::NoButton, true, u'3'},
        {1, 1, Button::Ok, true, u'2'},
    };
    // All three start with bank status 0 and no end date, so none is refused.
    for (const char* id : {"NL1", "NL2", "NL3"})
        addImage(QString::fromLatin1(id), 100, {}, 0);
    setPartijIds(1, QStringLiteral("NL1\r\nNL2"));
    setPartijIds(2, QStringLiteral("NL3"));
    kv::test::FakeSendWindow::Log sendLog;
    int accept = 0;
    pics::PictureServicesFactory f;
    // The lambda captures accept by reference, so the window created during each call sees that
    // row's value.
    f.createBeeldSendWindow = [&](QObject*) { return std::make_unique<kv::test::FakeSendWindow>(sendLog, accept); };
    pics::setPictureServices(f);

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "autoSend " << c.autoSend << " accept " << c.accept);
        reg->writeInteger(QStringLiteral("EABautoSend"), c.autoSend);
        accept = c.accept;
        sendLog = {};
        dialogs.clear();
        mod->tbEditAVbrieven().edit();
        // STATUS is cleared in each round so the position 6 check reflects only this call.
        mod->tbEditAVbrieven().fieldByName(QStringLiteral("STATUS")).setValue(QString());
        if (c.answer != Button::NoButton)
            dialogs.expect(Buttons(Button::Ok) | Button::Cancel, c.answer,
                           QStringLiteral("Er zijn nog %1 beelden te verzenden").arg(3 - c.accept));
        EXPECT_EQ(ProcessPicturesOnOk(host), c.expectOk);
        dialogs.verifyDone();
        // Every call hands all three IDs in partij order, together with the note number and bank
        // 0.
        EXPECT_EQ(sendLog.handed, L("NL1,NL2,NL3"));
        EXPECT_EQ(sendLog.noteNumber, QStringLiteral("000101"));
        EXPECT_EQ(sendLog.bank, 0);
        // Send runs only with autoSend, and the window is shown modally unless autoSend got all
        // three accepted.
        EXPECT_EQ(sendLog.sendCalled, c.autoSend != 0);
        EXPECT_EQ(sendLog.modal, c.autoSend == 0 || c.accept < 3);
        EXPECT_EQ(picturePosition(), c.position6);
    }
    // Every picture was marked to be sent.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE STATUSNLD = 1")).toInt(), 3);
}

TEST_F(PicturesTest, onOkWithoutUploadWindowAsksAndThePlantionColumnIsUsed)
{
    // PL1 is already at status 2 for bank 0 but has no status for bank 1.
    conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, PRODUCTCODE, STATUSNLD) VALUES ('PL1', 100, 2)"));
    setPartijIds(1, QStringLiteral("PL1"));
    // For bank 1 the OK check reads and writes STATUSPLANTION instead of STATUSNLD, so PL1 still
    // counts as unsent.
    host.bank = 1;
    dialogs.expect(Buttons(Button::Ok) | Button::Cancel, Button::Ok, QStringLiteral("Er zijn nog 1 beelden te verzenden"));
    EXPECT_TRUE(ProcessPicturesOnOk(host));
    // Only the bank 1 column is set to 1, and the bank 0 column keeps its 2.
    EXPECT_EQ(imageValue(QStringLiteral("PL1"), QStringLiteral("STATUSPLANTION")).toInt(), 1);
    EXPECT_EQ(imageValue(QStringLiteral("PL1"), QStringLiteral("STATUSNLD")).toInt(), 2);
    EXPECT_EQ(picturePosition(), u'2');
}

TEST_F(PicturesTest, onOkPhotoServiceAndNoPictures)
{
    addImage(QStringLiteral("NL1"), 100, sellDate().addDays(-5));
    setPartijIds(1, QStringLiteral("NL1"));
    // With the photo service on, OK succeeds, sets position 6 to '4' and skips the expiry check of
    // the expired picture.
    host.photo = true;
    EXPECT_TRUE(ProcessPicturesOnOk(host));
    EXPECT_EQ(picturePosition(), u'4');
    EXPECT_TRUE(dialogs.allTexts().isEmpty()); // the expired picture is not looked at

    host.photo = false;
    // With no IDs left on the partij, position 6 ends blank.
    setPartijIds(1, QString());
    EXPECT_TRUE(ProcessPicturesOnOk(host));
    EXPECT_EQ(picturePosition(), u' ');
}

// --- Cancel with taken pictures ---

TEST_F(PicturesTest, cancelAnswers)
{
    // One row per pair of answers to the two cancel questions, with the expected result, the
    // number of taken rows left and whether their statuses were cleared.
    struct Case
    {
        Button first;
        Button second; // NoButton: not asked
        bool expectOk;
        int rowsLeft;
        bool statusesEmpty;
    };
    // Yes at the first question deletes both taken rows. No leads to a second question: Yes there
    // keeps the rows but clears both statuses, No keeps everything, and Cancel at either step
    // returns false and changes nothing.
    const Case cases[] = {
        {Button::Yes, Button::NoButton, true, 0, false},
        {Button::No, Button::Yes, true, 2, true},
        {Button::No, Button::No, true, 2, false},
        {Button::No, Button::Cancel, false, 2, false},
        {Button::Cancel, Button::NoButton, false, 2, false},
    };
    for (const Case& c : cases) {
        conn.execute(QStringLiteral("DELETE FROM IMAGES"));
        for (const char* id : {"NL1", "NL2"})
            conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, STATUSNLD, STATUSPLANTION) VALUES (:ID, 1, 1)"),
                         {{QStringLiteral("ID"), QString::fromLatin1(id)}});
        // KEEP is not among the taken IDs, so its status must survive every answer.
        addImage(QStringLiteral("KEEP"), 100, {}, 1);
        host.taken = L("NL1,NL2");
        const Buttons ync = Buttons(Button::Yes) | Button::No | Button::Cancel;
        // The first question quotes the count of taken pictures, here 2.
        dialogs.expect(ync, c.first, QStringLiteral("Er zijn echter 2 foto's gemaakt in deze aanvoerbrief."));
        if (c.second != Button::NoButton)
            dialogs.expect(ync, c.second, QStringLiteral("Wilt u de gemaakte foto's uit de beeldbank postbus verwijderen?"));
        EXPECT_EQ(ConfirmCancelWithTakenPictures(host), c.expectOk);
        dialogs.verifyDone();
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE IMAGEID <> 'KEEP'")).toInt(), c.rowsLeft);
        // Statuses are checked only when rows remain after the answers.
        if (c.rowsLeft) {
            const int empty = conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE IMAGEID <> 'KEEP' AND "
                                                         "STATUSNLD IS NULL AND STATUSPLANTION IS NULL"))
                                  .toInt();
            EXPECT_EQ(empty, c.statusesEmpty ? 2 : 0);
        }
        EXPECT_EQ(imageValue(QStringLiteral("KEEP"), QStringLiteral("STATUSNLD")).toInt(), 1);
    }
    host.taken.clear();
    // An empty taken list returns true without any dialog, since none is scripted.
    EXPECT_TRUE(ConfirmCancelWithTakenPictures(host)); // nothing asked
}

// --- Picture cells ---

class PictureCellTest : public ::testing::Test
{
protected:
    // Pictures live in a pics subfolder of a temporary dir, with a trailing slash, because the
    // layout joins folder and file name directly.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        folder = m_dir.filePath(QStringLiteral("pics")) + u'/';
        QDir().mkpath(folder);
    }

    // Writes a single-colour JPEG whose resolution is stored as dots per metre, e.g. 300 dpi /
    // 0.0254 gives 11811. A name with "../" lands outside the pictures folder.
    QString writeJpeg(const QString& name, QSize size, int dpi, QColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        const QString path = folder + name;
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }

    // Collects the cell's text lines in layout order, so a test can compare or search them.
    static QStringList texts(const PictureCellLayout& l)
    {
        QStringList out;
        for (const PictureCellText& t : l.texts)
            out << t.text;
        return out;
    }

    QTemporaryDir m_dir;
    QString folder;
    // A 160 by 120 cell, which matches the column width the page uses.
    const QRect cell{0, 0, 160, 120};
};

TEST_F(PictureCellTest, pictureDrawsThumbnailSizeAndDpiOfTheFile)
{
    const QString path = writeJpeg(QStringLiteral("nl1.jpg"), QSize(800, 600), 300, Qt::red);
    PictureCellInput in;
    in.imageId = QStringLiteral("NL1");
    in.picturesFolder = folder;
    // A row whose category 4 is expected back as a category name among the texts.
    in.row = PictureRowInfo{QStringLiteral("NL1"), QStringLiteral("nl1.jpg"), QStringLiteral("Tulp"), 100, 1, 4, 2};
    const PictureCellLayout l = LayoutPictureCell(in, cell, QFont());
    ASSERT_EQ(l.kind, PictureCellLayout::Kind::Picture);

    // An independent reader of the file gives the same figures.
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    ASSERT_FALSE(identify.isEmpty()) << "ImageMagick identify is missing";
    QProcess p;
    // Asks for width, height and both resolutions in pixels per inch. The resolutions are rounded
    // because a metric value read back as inches can be fractional.
    p.start(identify, {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-format"),
                       QStringLiteral("%w %h %x %y"), path});
    ASSERT_TRUE(p.waitForFinished());
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).split(u' ');
    ASSERT_EQ(f.size(), 4);
    const QString expected =
        QStringLiteral("%1x%2 %3/%4 dpi").arg(f[0], f[1]).arg(qRound(f[2].toDouble())).arg(qRound(f[3].toDouble()));
    // The outside reader must confirm the written figures before the same text is looked for in
    // the layout.
    EXPECT_EQ(expected, QStringLiteral("800x600 300/300 dpi"));
    EXPECT_TRUE(texts(l).contains(expected)) << texts(l).join(u'|').toStdString();
    EXPECT_TRUE(texts(l).contains(QStringLiteral("Tulp")));
    EXPECT_TRUE(texts(l).contains(QStringLiteral("100")));
    EXPECT_TRUE(texts(l).contains(QStringLiteral("nl1.jpg")));
    EXPECT_TRUE(texts(l).contains(QStringLiteral("NL1")));
    EXPECT_TRUE(texts(l).contains(kv::core::pictures::ImageCategoryName(4)));

    // Fitted into the cell less 8 pixels at 4 pixels from the top left, aspect kept.
    EXPECT_EQ(l.thumbRect, QRect(4, 4, 149, 112));
    QImage canvas(cell.size(), QImage::Format_RGB32);
    QPainter painter(&canvas);
    PaintPictureCell(painter, cell, l, QFont(), true);
    painter.end();
    // Pixel (1,1) lies outside the thumbnail, which starts at 4, so it shows the selected
    // background that the final true argument asks for.
    EXPECT_EQ(canvas.pixelColor(1, 1), QColor(166, 202, 240)); // selected fill
    // The centre of the thumbnail must show the red of the file.
    const QColor inside = canvas.pixelColor(80, 60);
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 60);

    // Without the info settings no texts are drawn.
    in.idInfo = false;
    in.sizeInfo = false;
    EXPECT_TRUE(LayoutPictureCell(in, cell, QFont()).texts.isEmpty());
}

TEST_F(PictureCellTest, missingRowMissingFileAndPathsLeavingTheFolder)
{
    PictureCellInput in;
    in.picturesFolder = folder;
    in.imageId = QStringLiteral("NL77");
    // With no archive row, the cell shows three lines: a label, the ID and the not-in-archive
    // note.
    EXPECT_EQ(texts(LayoutPictureCell(in, cell, QFont())), L("Beeld no:,NL77,niet in archief"));
    in.photoService = true;
    // With the photo service on, the cell shows four lines about a picture that appears after
    // fetching.
    EXPECT_EQ(texts(LayoutPictureCell(in, cell, QFont())),
              QStringList({QStringLiteral("Fotodienst beeld no:"), QStringLiteral("NL77"),
                           QStringLiteral("(zichtbaar na ophalen"), QStringLiteral("(na veilen) uit beeldbank)")}));
    in.photoService = false;
    // Line 4 of the cell's font.
    const PictureCellLayout notFound = LayoutPictureCell(in, cell, QFont());
    // The third text sits on the fourth line: a 4 pixel margin plus three line heights of the
    // default font.
    EXPECT_EQ(notFound.texts.at(2).rect.top(), 4 + 3 * QFontMetrics(QFont()).height());

    // The named file does not exist, so the cell reports the full joined path as not found.
    in.row = PictureRowInfo{QStringLiteral("NL77"), QStringLiteral("weg.jpg"), {}, 0, -1, -1, 0};
    PictureCellLayout l = LayoutPictureCell(in, cell, QFont());
    EXPECT_EQ(l.kind, PictureCellLayout::Kind::FileMissing);
    EXPECT_EQ(texts(l), QStringList{folder + QStringLiteral("weg.jpg niet gevonden")});

    // A picture outside the folder is not read, even when it exists.
    writeJpeg(QStringLiteral("../buiten.jpg"), QSize(20, 20), 72, Qt::blue);
    ASSERT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("buiten.jpg"))));
    // Paths leaving the folder with either slash style are treated as missing, whether or not the
    // file exists.
    in.row->imagePath = QStringLiteral("../buiten.jpg");
    EXPECT_EQ(LayoutPictureCell(in, cell, QFont()).kind, PictureCellLayout::Kind::FileMissing);
    in.row->imagePath = QStringLiteral("..\\buiten.jpg");
    EXPECT_EQ(LayoutPictureCell(in, cell, QFont()).kind, PictureCellLayout::Kind::FileMissing);
    // A ".." that stays inside the folder is folded away, while ".." on its own resolves to an
    // empty path.
    EXPECT_EQ(kv::core::pictures::ResolvePicturePath(folder, QStringLiteral("sub/../nl1.jpg")), folder + QStringLiteral("nl1.jpg"));
    EXPECT_TRUE(kv::core::pictures::ResolvePicturePath(folder, QStringLiteral("..")).isEmpty());

    // No ID for this column: nothing at all.
    in.imageId.clear();
    // With no ID, the cell has nothing to lay out.
    EXPECT_EQ(LayoutPictureCell(in, cell, QFont()).kind, PictureCellLayout::Kind::Empty);
}

// --- The page ---

class PicturesPageTest : public PicturesTest
{
protected:
    // The base setup runs first. On a fatal failure no fakes are installed, so a broken fixture is
    // not masked.
    void SetUp() override
    {
        PicturesTest::SetUp();
        if (HasFatalFailure())
            return;
        // Each factory captures this, so the fakes read and write the test's script members.
        factory.createBeeldenWindow = [this](QObject*) { return std::make_unique<kv::test::FakeBeeldenWindow>(picker); };
        factory.createCaptureWindow = [this](QObject*) { return std::make_unique<kv::test::FakeCaptureWindow>(capture); };
        factory.createImagesTransitWindow = [this](QObject*) {
            return std::make_unique<kv::test::FakeTransitWindow>(transit);
        };
        pics::setPictureServices(factory);
    }

    std::unique_ptr<PicturesPage> makePage()
    {
        // refresh fills the grid so helpers and tests can find cells straight away.
        auto page = std::make_unique<PicturesPage>(host);
        page->refresh();
        return page;
    }

    // Focuses picture column position (0-based) of partij row n (1-based).
    void focus(PicturesPage& page, int n, int position)
    {
        auto* view = page.findChild<QTableView*>(QStringLiteral("BeeldenGrid"));
        ASSERT_NE(view, nullptr);
        // Setting the current index moves the partij dataset to row n, which the assertion
        // confirms. On failure the assertion only returns from this helper.
        view->setCurrentIndex(view->model()->index(n - 1, page.FirstImageColumn() + position));
        ASSERT_EQ(mod->tbEditAVpartijen().recNo(), n);
    }

    pics::PictureServicesFactory factory;
    kv::test::FakeBeeldenWindow::Script picker;
    kv::test::FakeCaptureWindow::Script capture;
    kv::test::FakeTransitWindow::Script transit;
};

TEST_F(PicturesPageTest, viewShowsTheListPerColumnAndTheToolbarNamesItsActions)
{
    setPartijIds(1, QStringLiteral("NL1\r\nNL2"));
    auto page = makePage();
    auto* view = page->findChild<QTableView*>(QStringLiteral("BeeldenGrid"));
    ASSERT_NE(view, nullptr);
    const int first = page->FirstImageColumn();
    // Fifteen picture columns follow the fixed ones, each 160 wide and headed "Beeld N" counting
    // from 1.
    EXPECT_EQ(view->model()->columnCount(), first + 15);
    EXPECT_EQ(view->columnWidth(first + 14), 160);
    EXPECT_EQ(view->model()->headerData(first + 14, Qt::Horizontal).toString(), QStringLiteral("Beeld 15"));
    // Column first + k shows the partij's k-th ID, counting from 0, and positions past the list
    // are empty.
    EXPECT_EQ(view->model()->index(0, first + 1).data().toString(), QStringLiteral("NL2"));
    EXPECT_EQ(view->model()->index(0, first + 2).data().toString(), QString());
    EXPECT_EQ(view->model()->index(0, 1).data().toString(), QStringLiteral("Tulp"));
    // Each toolbar action is found by its object name.
    for (const char* name : {"ShowBeeldenForm", "Beeldenpostbus", "TakePhotoAction", "BeeldVeilSettingsAction", "DeleteBeeld"})
        EXPECT_NE(page->findChild<QAction*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(page->findChild<QAction*>(QStringLiteral("DeleteBeeld"))->toolTip(), QStringLiteral("Verwijder beeld"));
    // No settings window in the pictures layer: its action is disabled.
    EXPECT_FALSE(page->findChild<QAction*>(QStringLiteral("BeeldVeilSettingsAction"))->isEnabled());
    EXPECT_TRUE(page->findChild<QAction*>(QStringLiteral("ShowBeeldenForm"))->isEnabled());
    // The photo-service box is hidden until the page is told to show it.
    EXPECT_TRUE(page->findChild<QCheckBox*>(QStringLiteral("FOTODIENST"))->isHidden());

    // The cells draw through the delegate with the rows of the database (one missing from the archive).
    addImage(QStringLiteral("NL1"), 100, {}, 1, QStringLiteral("nl1.jpg"));
    page->refresh();
    page->resize(900, 300);
    EXPECT_FALSE(page->grab().isNull());
}

TEST_F(PicturesPageTest, pickerReplacesFromTheFocusedPositionAndRefusesByCodeAndDate)
{
    const QDate sale = sellDate();
    for (const char* id : {"A", "B", "C", "X"})
        addImage(QString::fromLatin1(id), 100);
    addImage(QStringLiteral("ROOS"), 200);
    addImage(QStringLiteral("OUD"), 100, sale.addDays(-1));
    setPartijIds(1, QStringLiteral("A\r\nB\r\nC"));
    auto page = makePage();
    focus(*page, 1, 1); // "Beeld 2"

    picker.result = pics::PickerResult::Replace;
    picker.chosen = L("X,ROOS,OUD");
    page->findChild<QAction*>(QStringLiteral("ShowBeeldenForm"))->trigger();
    // The picker opens on the focused ID, filtered on the partij's product code with its box
    // checked.
    EXPECT_EQ(picker.preselected, QStringLiteral("B"));
    EXPECT_EQ(picker.productFilter, 100);
    EXPECT_TRUE(picker.productBoxChecked);
    // The host is marked busy around the picker and released afterwards.
    EXPECT_EQ(host.busy, QList<bool>({true, false}));
    // Three chosen: B and C (as far as they exist) are replaced by the one accepted.
    EXPECT_EQ(mod->tbEditAVpartijen().state(), db::DatasetState::Edit);
    EXPECT_EQ(ImageIdList(partijIds(1)), L("A,X"));
    // An accepted picture is marked to be sent.
    EXPECT_EQ(imageValue(QStringLiteral("X"), QStringLiteral("STATUSNLD")).toInt(), 1);

    // The product-code refusal warns while the expiry refusal is an error, and each appears once.
    ASSERT_EQ(dialogs.texts(Icon::Warning).size(), 1);
    EXPECT_EQ(dialogs.texts(Icon::Warning).first(),
              QStringLiteral("Toevoegen beeld (200 - Roos ) is geweigerd.\r\nProductcode van het beeld\r\nkomt niet overeen "
                             "met Artikelcode partij\r\n(100 - Tulp).\r\n\r\nKies evt. ander beeld of pas beeld- of\r\n"
                             "partij-productcode aan om conflicten\r\nin gegevens te voorkomen en probeer opnieuw."));
    ASSERT_EQ(dialogs.texts(Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(Icon::Error).first().startsWith(QStringLiteral("Einddatum (%1) van beeld OUD is verlopen")
                                                                   .arg(sale.addDays(-1).toString(QStringLiteral("dd-MM-yyyy")))));

    // Cancelled picker: nothing changes.
    picker.result = pics::PickerResult::Cancelled;
    page->SelectPartijImages();
    EXPECT_EQ(ImageIdList(partijIds(1)), L("A,X"));
}

TEST_F(PicturesPageTest, pickerAddsAndTakesTheProductCodeForAPictureWithout)
{
    // Every partij gets a sort code with its value and a count per container of 25.
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET SK1 = 'S20', SK1VALUE = '040', AANTALPERFUST = 25"));
    // NEW has no product code but has its own PKA and SK2, which the partij can take over.
    conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, STATUSNLD, PKA, SK2, SK2VALUE) VALUES ('NEW', 0, '4', 'L11', '050')"));
    mod->tbEditAVpartijen().refresh();
    setPartijIds(1, QStringLiteral("A"));
    reg->writeBool(QStringLiteral("CopySKsToAVB"), true);
    auto page = makePage();
    QString asked;
    // The question is answered through a callback instead of a dialog, and the text asked is
    // recorded.
    page->setImageDataUpdateAsk([&asked](QWidget*, const QString& text) {
        asked = text;
        return std::optional<PicturesPage::ImageDataUpdateChoice>({true, true});
    });
    // Position 7 lies past the one-ID list, so the added picture is appended.
    focus(*page, 1, 7); // beyond the end

    picker.result = pics::PickerResult::Add;
    picker.chosen = L("NEW");
    page->SelectPartijImages();
    EXPECT_EQ(asked, QStringLiteral("Voor het geselecteerde beeld NEW\r\nis nog geen productcode/naam ingevuld.\r\n"
                                    "Wilt u productcode van deze partij\r\n(100 - Tulp)\r\nvoor het beeld invullen (aanbevolen)?"));
    EXPECT_EQ(ImageIdList(partijIds(1)), L("A,NEW"));
    // The picture takes the partij's product code and count, plus its SK1 because CopySKsToAVB is
    // on.
    EXPECT_EQ(imageValue(QStringLiteral("NEW"), QStringLiteral("PRODUCTCODE")).toInt(), 100);
    EXPECT_EQ(imageValue(QStringLiteral("NEW"), QStringLiteral("AANTALPEREENHEID")).toInt(), 25);
    EXPECT_EQ(imageValue(QStringLiteral("NEW"), QStringLiteral("SK1")).toString().trimmed(), QStringLiteral("S20"));
    EXPECT_EQ(imageValue(QStringLiteral("NEW"), QStringLiteral("STATUSNLD")).toInt(), 1);
    // The picture's data went into the partij (its sort characteristics were just overwritten with the partij's).
    db::Dataset& p = mod->tbEditAVpartijen();
    EXPECT_EQ(p.value(QStringLiteral("PKA")).toString().trimmed(), QStringLiteral("4"));
    EXPECT_EQ(p.value(QStringLiteral("SK1")).toString().trimmed(), QStringLiteral("S20"));
}

TEST_F(PicturesPageTest, refusalsBeforeAnyWindowOpens)
{
    auto page = makePage();
    auto* box = page->findChild<QCheckBox*>(QStringLiteral("FOTODIENST"));
    // Clicking the box ticks it and writes FOTODIENST on the note.
    page->setPhotoServiceVisible(true);
    box->click();
    ASSERT_TRUE(page->photoServiceTicked());
    EXPECT_TRUE(db::Value(mod->tbEditAVbrieven().value(QStringLiteral("FOTODIENST"))).asBool());

    // Both the picker and the camera are refused with their own messages, in call order, before
    // any window opens.
    page->SelectPartijImages();
    page->TakePhoto();
    EXPECT_EQ(picker.opened, 0);
    EXPECT_FALSE(capture.shown);
    EXPECT_EQ(dialogs.texts(Icon::Error),
              QStringList({QStringLiteral("Kan niet tegelijk Fotodienst gebruiken en eigen beelden inzenden.\r\n"
                                          "Deactiveer Fotodienst alvorens beelden toe te voegen.\r\nof sluit "
                                          "aanvoerbriefwindow en ga dan naar Beeldenarchief."),
                           QStringLiteral("Kan niet tegelijk Fotodienst gebruiken en eigen beelden inzenden.\r\n"
                                          "Deactiveer Fotodienst alvorens beelden toe te voegen.")}));

    // A partij without product code.
    box->click();
    dialogs.clear();
    db::Dataset& p = mod->tbEditAVpartijen();
    p.setRecNo(1);
    p.edit();
    // A product code of 0 makes the picker refuse before it opens.
    p.fieldByName(QStringLiteral("PRODUCTCODE")).setValue(0);
    page->SelectPartijImages();
    EXPECT_EQ(picker.opened, 0);
    EXPECT_EQ(dialogs.texts(Icon::Error),
              QStringList{QStringLiteral("Kies eerst Artikel in in Partijen tabel\r\nvoordat u beelden toevoegt")});
}

TEST_F(PicturesPageTest, photoServiceRefusedWhileThePartijHasPictures)
{
    setPartijIds(1, QStringLiteral("NL1"));
    auto page = makePage();
    page->setPhotoServiceVisible(true);
    focus(*page, 1, 0);
    // Partij 1 already has a picture, so ticking is undone in both the box and the note field.
    page->findChild<QCheckBox*>(QStringLiteral("FOTODIENST"))->click();
    EXPECT_FALSE(page->photoServiceTicked());
    EXPECT_FALSE(db::Value(mod->tbEditAVbrieven().value(QStringLiteral("FOTODIENST"))).asBool());
    ASSERT_EQ(dialogs.texts(Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(Icon::Error).first().startsWith(
        QStringLiteral("Fotodienst gebruiken kan niet als u ook beelden/beeldnummers")));

    // A partij without pictures of an FH Aalsmeer note shows its photo-service reference once ticked.
    host.veilingnr = 1;
    focus(*page, 2, 0);
    page->findChild<QCheckBox*>(QStringLiteral("FOTODIENST"))->click();
    EXPECT_TRUE(page->photoServiceTicked());
    auto* view = page->findChild<QTableView*>(QStringLiteral("BeeldenGrid"));
    const QModelIndex cell = view->model()->index(1, page->FirstImageColumn());
    // The cell is flagged for the delegate, and its text starts with 000001.
    EXPECT_TRUE(cell.data(PictureCellDelegate::PhotoServiceRole).toBool());
    EXPECT_TRUE(cell.data().toString().startsWith(QStringLiteral("000001"))) << cell.data().toString().toStdString();
    // The partij with its own picture keeps showing it.
    EXPECT_EQ(view->model()->index(0, page->FirstImageColumn()).data().toString(), QStringLiteral("NL1"));
}

TEST_F(PicturesPageTest, deleteRemovesTheFocusedIdOnlyOnThePicturesTab)
{
    addImage(QStringLiteral("NL2"), 100);
    setPartijIds(1, QStringLiteral("NL1\r\nNL2\r\nNL3"));
    auto page = makePage();
    focus(*page, 1, 1);
    // Outside the pictures tab, DeleteBeeld leaves the list alone.
    host.tab = NoteTab::Partijen;
    page->DeleteBeeld();
    EXPECT_EQ(ImageIdList(partijIds(1)), L("NL1,NL2,NL3"));
    host.tab = NoteTab::Beelden;
    page->findChild<QAction*>(QStringLiteral("DeleteBeeld"))->trigger();
    EXPECT_EQ(ImageIdList(partijIds(1)), L("NL1,NL3"));
    // Deleting removes the ID only from the partij's list, and the archive row stays.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE IMAGEID = 'NL2'")).toInt(), 1);
}

TEST_F(PicturesPageTest, takePhotoInsertsTheTakenIdsAndRemembersThem)
{
    setPartijIds(2, QStringLiteral("NL1\r\nNL2"));
    auto page = makePage();
    focus(*page, 2, 1);

    // When the camera does not start, the capture window is never shown.
    capture.cameraStarts = false;
    page->TakePhoto();
    EXPECT_FALSE(capture.shown);

    capture.cameraStarts = true;
    capture.taken = L("T1,T2");
    conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, PRODUCTCODE) VALUES ('T1', 100)"));
    conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, PRODUCTCODE) VALUES ('T2', 100)"));
    host.taken = L("EARLIER");
    // The taken IDs are inserted at the focused position 1 of partij 2 and also appended to the
    // host's taken list.
    page->findChild<QAction*>(QStringLiteral("TakePhotoAction"))->trigger();
    EXPECT_TRUE(capture.shown);
    EXPECT_EQ(capture.productCode, 100);
    EXPECT_EQ(capture.countPerContainer, 50);
    EXPECT_EQ(ImageIdList(partijIds(2)), L("NL1,T1,T2,NL2"));
    EXPECT_EQ(host.taken, L("EARLIER,T1,T2"));
}

TEST_F(PicturesPageTest, postboxPicturesNeverKeepASortValueWithoutItsCode)
{
    // Partij 1: SK1 with value, SK3 a value without code; defaults for SK2 and SK3 in the settings.
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET SK1 = 'S20', SK1VALUE = '040', SK3VALUE = '007' WHERE PARTIJNR = 1"));
    mod->tbEditAVpartijen().refresh();
    // Registry defaults for new postbox pictures. S99 loses to the partij's own SK1, and "x" is
    // not a number.
    reg->writeString(QStringLiteral("StdSK1image"), QStringLiteral("S99"));
    reg->writeString(QStringLiteral("StdSK2image"), QStringLiteral("L11"));
    reg->writeString(QStringLiteral("Stdpereenheidimage"), QStringLiteral("x"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // Three pictures with the first and third selected in selection mode, so only two are
    // imported.
    transit.pictures = {picture, picture, picture};
    transit.selected = {true, false, true};
    transit.selectionMode = true;
    // With prefix NL and next number 5, the two imports get NL5 and NL6 and the counter ends at 7.
    conn.execute(QStringLiteral("UPDATE SETTINGS SET IMAGENRPREFIX = 'NL', NEXTIMAGEIDNR = 5"));

    auto page = makePage();
    focus(*page, 1, 0);
    page->findChild<QAction*>(QStringLiteral("Beeldenpostbus"))->trigger();
    // The transit window is set to category 4, which each imported row carries.
    EXPECT_EQ(transit.categorySet, 4);

    // Both imported IDs are put on partij 1 and remembered as taken.
    EXPECT_EQ(host.taken.size(), 2);
    EXPECT_EQ(ImageIdList(partijIds(1)), host.taken);
    for (const QString& id : host.taken) {
        SCOPED_TRACE(id.toStdString());
        auto v = [&](const char* column) { return imageValue(id, QLatin1String(column)); };
        EXPECT_EQ(v("SK1").toString().trimmed(), QStringLiteral("S20")); // the partij's code wins
        EXPECT_EQ(v("SK1VALUE").toString().trimmed(), QStringLiteral("040"));
        EXPECT_EQ(v("SK2").toString().trimmed(), QStringLiteral("L11")); // default where the partij had none
        EXPECT_TRUE(v("SK2VALUE").isNull());
        EXPECT_TRUE(v("SK3").isNull());
        EXPECT_TRUE(v("SK3VALUE").isNull()); // no value without its code
        EXPECT_EQ(v("AANTALPEREENHEID").toInt(), 0); // "x" is no number
        EXPECT_EQ(v("PRODUCTCODE").toInt(), 100);
        EXPECT_EQ(v("STATUSNLD").toInt(), 1);
        EXPECT_EQ(v("CATEGORYINDEX").toInt(), 4);
        EXPECT_EQ(v("SUBJECTINDEX").toInt(), 2);
        EXPECT_EQ(v("ABVOLGNR").toString(), QStringLiteral("000101"));
        EXPECT_EQ(v("PARTIJNR").toInt(), 1);
        EXPECT_FALSE(v("ENDDATE").isNull()); // the module's rules for a new picture ran
        const QString path = v("IMAGEPATH").toString();
        // The stored path is lower case, and the file exists under the module's pictures folder.
        EXPECT_EQ(path, path.toLower());
        EXPECT_TRUE(QFile::exists(mod->picturesFolder() + path)) << path.toStdString();
    }
    EXPECT_EQ(host.taken, L("NL5,NL6"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NEXTIMAGEIDNR FROM SETTINGS")).toInt(), 7);
}
