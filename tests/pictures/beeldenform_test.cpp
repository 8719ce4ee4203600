// The picture archive window on a real database and picture folder.

#include "core/dmod/aflevdmod.h"
#include "core/settings/picturekeys.h"
#include "pictures/archivestore.h"
#include "pictures/picturesettings.h"
#include "pictures/ui/beeldenform.h"
#include "pictures/ui/imageeditpane.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/transaction.h"
#include "pictures/imagecelldrawing.h"
#include "platform/ui/typedboxes.h"
#include "platform/ui/grid/bandheader.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridcolumn.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/lookupcombo.h"
#include "tests/pictures/picturesfixture.h"
#include "tests/support/captions.h"
#include "tests/support/typing.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QApplication>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QLineEdit>
#include <QMenu>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <map>
#include <set>

using namespace kv;
using kv::ui::Button;
using kv::ui::Icon;
namespace pic = kv::pictures;

namespace {

// Fixture for the archive window tests. picture() adds rows with their files, window() opens a
// TBeeldenForm on the fixture's connection, data module, settings and scripted dialogs, and
// archive() reaches the delete logic without a window. A fixed clock makes every date rule give
// the same answer on each run.
class BeeldenFormTest : public kv::test::PictureStoreTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first, because the folder, connection and data module used below
        // come from it.
        PictureStoreTest::SetUp();
        // When the base setup failed fatally or skipped the test, nothing below is prepared, so
        // the clock is left unset.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Every window gets 10 March 2026 10:00 as its clock. An end date of 9 March is therefore
        // expired, 11 March 00:00 is only 14 hours ahead, and the calendar's first allowed day is
        // 10 March.
        now = QDateTime(QDate(2026, 3, 10), QTime(10, 0));
    }

    // An auction picture with its file (and an original when withOrig).
    void picture(const QString& id, std::optional<int> category, std::optional<int> subject, bool withOrig = false)
    {
        // The file name is the lower-cased id plus ".jpg", for example "NL1" gives "nl1.jpg". The
        // delete tests compare pictureFiles() against names built this way.
        const QString name = id.toLower() + QStringLiteral(".jpg");
        // A small solid image, so the window finds a real file that it can load for the row.
        solidFile(name, QSize(64, 48), Qt::green);
        // The second argument is the usage index under which UsageTabsShowTheirRows finds a row: 0
        // for auction pictures, 1 for logos, 2 for close-ups.
        imageRow(id, 0, 100, name);
        // An empty optional becomes an invalid QVariant and so a NULL column.
        // PickerChecksEveryChosenPicture relies on this for a picture without a category.
        conn.execute(QStringLiteral("UPDATE IMAGES SET CATEGORYINDEX = :C, SUBJECTINDEX = :S WHERE IMAGEID = :I"),
                     {{QStringLiteral("C"), category ? QVariant(*category) : QVariant()},
                      {QStringLiteral("S"), subject ? QVariant(*subject) : QVariant()},
                      {QStringLiteral("I"), id}});
        // With withOrig a second file of a different colour is made and named in IMAGEPATHORIG, so
        // the delete tests can see that both files of a row go or stay together.
        if (withOrig) {
            const QString orig = id.toLower() + QStringLiteral("_orig.jpg");
            solidFile(orig, QSize(64, 48), Qt::blue);
            conn.execute(QStringLiteral("UPDATE IMAGES SET IMAGEPATHORIG = :O WHERE IMAGEID = :I"),
                         {{QStringLiteral("O"), orig}, {QStringLiteral("I"), id}});
        }
        // Commits the updates so that the data module's dataset and a second connection both see
        // the finished row.
        conn.commitRetaining();
    }

    // Builds a window on the fixture's state. Each test that needs a fresh window calls this
    // again.
    std::unique_ptr<pic::TBeeldenForm> window()
    {
        pic::BeeldenEnvironment env;
        env.connection = &conn;
        env.aflev = mod.get();
        env.reg = reg.get();
        env.dialogs = &dialogs;
        // The folder and the clock are copied into the lambdas by value, so changing a fixture
        // field later only affects windows made after the change.
        const QString f = folder;
        env.picturesFolder = [f] { return f; };
        const QDateTime at = now;
        env.now = [at] { return at; };
        // A layout folder is given only when a test set layoutDir. LayoutIsKeptBetweenOpenings
        // changes layoutDir between windows to test a folder that cannot be written.
        if (!layoutDir.isEmpty()) {
            const QString l = layoutDir;
            env.layoutFolder = [l] { return l; };
        }
        return std::make_unique<pic::TBeeldenForm>(std::move(env));
    }

    // The store works on the same connection and folder as the windows, so a deletion done here is
    // seen by the row counts and file lists of the test.
    pic::ArchiveStore archive()
    {
        const QString f = folder;
        return pic::ArchiveStore(conn, [f] { return f; });
    }

    // Counts every row in IMAGES, whatever its usage, through the fixture's own connection.
    int rows() { return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES")).toInt(); }

    // A picture of the widget for the screenshots when KV_TEST_SHOTS names a folder.
    static void saveShot(QWidget& widget, const char* name)
    {
        // Screenshots are optional: with the variable unset this returns before touching the disk.
        const QString dir = qEnvironmentVariable("KV_TEST_SHOTS");
        if (dir.isEmpty())
            return;
        // mkpath creates the whole folder chain and also succeeds when the folder already exists.
        QDir().mkpath(dir);
        widget.grab().save(dir + u'/' + QLatin1String(name));
    }

    // The moment returned by env.now for windows built afterwards. SetUp sets it.
    QDateTime now;
    // Empty means the window gets no layout folder.
    QString layoutDir;
};

// Four rows with two files each. A second connection holds a lock on NL4, so the store must delete
// what it can and report the rest.
TEST_F(BeeldenFormTest, DeletesRowsThenTheirFilesAndKeepsALockedRow)
{
    for (const char* id : {"NL1", "NL2", "NL3", "NL4"})
        picture(QString::fromLatin1(id), 1, 0, true);
    // A separate connection and transaction. The UPDATE on NL4 stays uncommitted, which keeps that
    // row locked against the fixture's connection.
    std::unique_ptr<db::Connection> other = connect();
    std::unique_ptr<db::Transaction> tx = other->newTransaction();
    other->execute(QStringLiteral("UPDATE IMAGES SET COMMENT = 'bezig' WHERE IMAGEID = 'NL4'"), {}, tx.get());

    // deleteImages returns three things: the ids it removed, the ids it refused, and an error
    // text.
    const pic::ArchiveStore::DeleteResult result =
        archive().deleteImages({QStringLiteral("NL1"), QStringLiteral("NL2"), QStringLiteral("NL3"),
                                QStringLiteral("NL4")});
    // NL1 to NL3 are deleted in the order given. NL4 is refused because of the lock, and the error
    // text is not empty.
    EXPECT_EQ(result.deleted, QStringList({"NL1", "NL2", "NL3"}));
    EXPECT_EQ(result.refused, QStringList({"NL4"}));
    EXPECT_FALSE(result.error.isEmpty());
    // Only NL4's picture and original remain on disk. A refused row keeps its files, and each
    // deleted row lost both of its files.
    EXPECT_EQ(pictureFiles(), QStringList({"nl4.jpg", "nl4_orig.jpg"}));
    // The rollback releases the lock and drops the uncommitted comment. The count then shows NL4
    // as the single surviving row.
    tx->rollback();
    EXPECT_EQ(rows(), 1);
}

// The original's path climbs out of the picture folder with "../". Deleting the row must remove
// the row and the picture inside the folder, but leave the outside file alone.
TEST_F(BeeldenFormTest, DeleteLeavesFilesOutsideThePictureFolder)
{
    picture(QStringLiteral("NL1"), 1, 0);
    // An empty file in the input folder. This is the one the relative path in IMAGEPATHORIG names.
    QFile outside(input + QStringLiteral("keep.jpg"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    conn.execute(QStringLiteral("UPDATE IMAGES SET IMAGEPATHORIG = '../in/keep.jpg' WHERE IMAGEID = 'NL1'"));
    conn.commitRetaining();
    // One row is reported deleted even though one of its files was skipped.
    EXPECT_EQ(archive().deleteImages({QStringLiteral("NL1")}).deleted.size(), 1);
    EXPECT_TRUE(QFile::exists(input + QStringLiteral("keep.jpg")));
    EXPECT_TRUE(pictureFiles().isEmpty());
}

// The window's delete action asks first. Answering No leaves all three rows; answering Yes removes
// the rows, their files and the grid lines.
TEST_F(BeeldenFormTest, WindowDeletesTheSelectionAfterAsking)
{
    for (const char* id : {"NL1", "NL2", "NL3"})
        picture(QString::fromLatin1(id), 1, 0, true);
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    auto* grid = w->findChild<kv::ui::DataGrid*>(QStringLiteral("BeeldencxGrid"));
    ASSERT_NE(grid, nullptr);
    // All three auction pictures are listed on the tab the window opens on.
    EXPECT_EQ(grid->shownRowCount(), 3);
    // A refusal of what is typed names its control as the window shows it.
    EXPECT_EQ(kv::test::misnamedTypedTexts(*w), QStringList());
    // The focused row counts as selected.
    EXPECT_EQ(w->statusText(), QStringLiteral("3 beelden   0 te verzenden  1 geselecteerd  0 verlopen"));
    // Selects the three rows by their source positions, so the delete covers all of them.
    grid->selectSourceRows({0, 1, 2});
    // The first answer is No: the action must then leave the database untouched.
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Geselecteerde item(s) verwijderen?"));
    w->findChild<QAction*>(QStringLiteral("DeleteSelectedImagesAction"))->trigger();
    // Still three rows after the refusal.
    EXPECT_EQ(rows(), 3);
    // The same question answered Yes this time, with the same buttons offered.
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Geselecteerde item(s) verwijderen?"));
    w->findChild<QAction*>(QStringLiteral("DeleteSelectedImagesAction"))->trigger();
    // Fails if any scripted answer was not used, which proves the question was asked on each
    // trigger.
    dialogs.verifyDone();
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(pictureFiles().isEmpty());
    // The grid drops the deleted rows straight away, without a manual refresh.
    EXPECT_EQ(grid->shownRowCount(), 0);
}

// Picker mode: each picture handed back must have both a category and a subject. NL1 has subject
// -1, NL2 has no category, and NL3 is complete.
TEST_F(BeeldenFormTest, PickerChecksEveryChosenPicture)
{
    picture(QStringLiteral("NL1"), 1, -1);
    picture(QStringLiteral("NL2"), std::nullopt, 2);
    picture(QStringLiteral("NL3"), 4, 5);
    mod->tbImages().open();

    std::unique_ptr<pic::TBeeldenForm> w = window();
    // The supplier number, picker mode and tab caption are set before the window is shown, as a
    // caller would set them.
    w->setSupplierNumber(12);
    w->setPickerMode(true);
    w->setUsageTabText(QStringLiteral("Beeldveilen"));
    // NL3 becomes the focused row when the picker opens. The first round checks that this row is
    // the one chosen.
    w->setPreselectedImageId(QStringLiteral("NL3"));
    // execPicker blocks in its own event loop, so the clicks are queued with a zero timer and run
    // once that loop is running.
    QTimer::singleShot(0, w.get(), [&] {
        auto* grid = w->findChild<kv::ui::DataGrid*>(QStringLiteral("BeeldencxGrid"));
        // Nothing selected: the focused picture (the one of the note) is chosen.
        w->findChild<QPushButton*>(QStringLiteral("ToevoegenBtn"))->click();
        // Clicking Add with nothing selected takes the focused row. If the window is still
        // visible, the focused picture was refused.
        if (!w->isVisible())
            return;
        ADD_FAILURE() << "the focused picture was refused";
        (void)grid;
        // Ends the modal loop after a failure, so that execPicker returns instead of hanging.
        w->reject();
    });
    // The Add button ends the picker with Add, and the only id handed back is the preselected NL3.
    EXPECT_EQ(w->execPicker(), kv::core::pictures::PickerResult::Add);
    EXPECT_EQ(w->chosenImageIds(), QStringList({"NL3"}));

    // A second picker with no preselection, where every listed row is chosen.
    std::unique_ptr<pic::TBeeldenForm> again = window();
    again->setSupplierNumber(12);
    again->setPickerMode(true);
    bool stayedOpen = false;
    // As in the first round, the clicks run from a queued timer inside execPicker's loop.
    QTimer::singleShot(0, again.get(), [&] {
        auto* grid = again->findChild<kv::ui::DataGrid*>(QStringLiteral("BeeldencxGrid"));
        std::vector<int> all;
        // Collects every shown row index for the selection below.
        for (int r = 0; r < grid->shownRowCount(); ++r)
            all.push_back(r);
        const QString shots = qEnvironmentVariable("KV_TEST_SHOTS");
        if (!shots.isEmpty()) {
            // Selects only the first two rows for the optional screenshot. The full selection
            // below replaces it.
            grid->selectSourceRows({all[0], all[1]});
            QDir().mkpath(shots);
            again->grab().save(shots + QStringLiteral("/picker-two-pictures-for-a-partij.png"));
        }
        // All three rows selected. Replace must check each of them.
        grid->selectSourceRows(all);
        again->findChild<QPushButton*>(QStringLiteral("VervangenBtn"))->click();
        // The window stays open because NL1 and NL2 are incomplete.
        stayedOpen = again->isVisible();
        // Cancel is then the only way out, so execPicker reports Cancelled.
        again->findChild<QPushButton*>(QStringLiteral("AnnuleerBtn"))->click();
    });
    EXPECT_EQ(again->execPicker(), kv::core::pictures::PickerResult::Cancelled);
    EXPECT_TRUE(stayedOpen);
    const QStringList errors = dialogs.texts(Icon::Error);
    // One error per incomplete picture and none for NL3: the checks do not stop at the first
    // failure. A subject of -1 counts as empty, just like a NULL category.
    EXPECT_EQ(errors.size(), 2) << errors.join(u'|').toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Vul onderwerp in voor beeld nr NL1")));
    EXPECT_TRUE(errors.contains(QStringLiteral("Vul categorie in voor beeld nr NL2")));
}

// NL1 has been sent once (STATUSNLD 1, upload count 1). NL2 never was. The auction data of NL1
// must be read-only while the rest stays editable.
TEST_F(BeeldenFormTest, SentPictureIsLockedAndSentStatusIsRefused)
{
    picture(QStringLiteral("NL1"), 1, 0);
    conn.execute(QStringLiteral("UPDATE IMAGES SET STATUSNLD = 1, UPLOADCOUNTFH = 1 WHERE IMAGEID = 'NL1'"));
    conn.commitRetaining();
    picture(QStringLiteral("NL2"), 1, 0);
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    ASSERT_TRUE(mod->tbImages().locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL1")}));
    // Sent once: the auction data is locked, the rest stays editable; a picture never sent is open throughout.
    const struct
    {
        const char* name;
        bool lockedWhenSent;
    } controls[] = {{"CategoryRadioGroup", true},        {"SubjectRadioGroup", true},
                    {"SK1", true},                       {"SK4", true},
                    {"SK2value", true},                  {"SK3max", true},
                    {"StartDatecxDBDateEdit", true},     {"ProductCodecxDBLookupComboBox", true},
                    {"ProductNaamcxDBLookupComboBox", true}, {"Pka", true},
                    {"Pkb", true},                   {"Pkc", true},
                    {"Keurcode1", true},             {"Keurcode2", true},
                    {"EndDatecxDBDateEdit", false},      {"AantalPerEenheidEdit", false},
                    {"FustcodeEdit", false},             {"Infocode", false},
                    {"CommentEdit", false},              {"StatusFHcxDBImageComboBox", false}};
    // Visits NL1, NL2, then NL1 again. This proves that moving between rows both clears and
    // reapplies the lock, rather than setting it once.
    for (const QString& id : {QStringLiteral("NL1"), QStringLiteral("NL2"), QStringLiteral("NL1")}) {
        ASSERT_TRUE(mod->tbImages().locate({QStringLiteral("IMAGEID")}, {id}));
        for (const auto& c : controls) {
            auto* control = w->findChild<QWidget*>(QLatin1String(c.name));
            ASSERT_NE(control, nullptr) << c.name;
            // Enabled unless the control is one of the locked ones and the current row is the sent
            // NL1.
            EXPECT_EQ(control->isEnabled(), !(c.lockedWhenSent && id == u"NL1")) << c.name << " on " << id.toStdString();
        }
    }
    auto* status = w->findChild<QComboBox*>(QStringLiteral("StatusFHcxDBImageComboBox"));
    // Item 1 of the status box is "Updaten", and NL1's stored status 1 is shown as its data.
    EXPECT_EQ(status->itemText(1), QStringLiteral("Updaten"));
    EXPECT_EQ(status->currentData().toInt(), 1);

    // setCurrentIndex alone does not emit activated. The signal is emitted by hand so that the
    // window reacts as it would to a user's choice.
    status->setCurrentIndex(2);
    emit status->activated(2);
    // Item 2 is a status only the program may set. The window refuses it with a message.
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Verzonden status kan alleen door programma zelf")));
    // After the refusal the box shows status 1 again and the database still holds 1.
    EXPECT_EQ(status->currentData().toInt(), 1);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT STATUSNLD FROM IMAGES WHERE IMAGEID = 'NL1'")).toInt(), 1);

    // Choosing item 0 is allowed. It is written to the database at once, with no PostImage call.
    status->setCurrentIndex(0);
    emit status->activated(0);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT STATUSNLD FROM IMAGES WHERE IMAGEID = 'NL1'")).toInt(), 0);
}

// Product codes 100 "Tulp" (inactive), 200 "Anemoon" and 300 "Roos"; two sort codes; quick code "ROOS60".
void dataPanelLists(kv::db::Connection& conn, kv::core::AflevDMod& mod)
{
    // Inactive Tulp (100) lets ProductLookupsListCodesAndClear test ActiveArtikelCodesOnly. The
    // quick code ROOS60 carries product 300, 50 per unit, two sort characteristics with values,
    // and quality code A1.
    for (const char* sql : {"INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (100, 'Tulp', 0)",
                            "INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (200, 'Anemoon', 1)",
                            "INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (300, 'Roos', 1)",
                            "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Steellengte')",
                            "INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('L11', 'Rijpheidstadium')",
                            "INSERT INTO AVBSNELCODES (SNELCODE, PRODUCTCODE, AANTALPERFUST, SK1, SK1VALUE, SK2, "
                            "SK2VALUE, PKA) VALUES ('ROOS60', 300, 50, 'S20', '060', 'L11', '2', 'A1')"})
        conn.execute(QString::fromLatin1(sql));
    // Committed before the quick code list is loaded, so the load reads the rows just inserted.
    conn.commitRetaining();
    // Reloads the data module's quick code list, which the quick code drop-down offers.
    mod.LoadSnelcodeList();
}

// Choosing quick code ROOS60 fills the product and sort fields from its row. One post stores all
// of them.
TEST_F(BeeldenFormTest, QuickCodeFillsProductAndSortCharacteristics)
{
    // The lists must exist before the window is built, so that its drop-downs are filled from
    // them.
    dataPanelLists(conn, *mod);
    picture(QStringLiteral("NL1"), 1, 0);
    conn.execute(QStringLiteral("UPDATE IMAGES SET COMMENT = 'Bos van 10', STARTDATE = '2026-03-02', "
                                "ENDDATE = '2026-04-02' WHERE IMAGEID = 'NL1'"));
    conn.commitRetaining();
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->resize(1400, 800);
    w->show();
    // Typed into directly rather than through its popup list.
    auto* quick = w->findChild<kv::ui::LookupCombo*>(QStringLiteral("SnelcodecxDBLookupComboBox"));
    ASSERT_NE(quick, nullptr);
    // Typing in the closed box picks the quick code.
    QTest::keyClicks(quick, QStringLiteral("R"));
    // ROOS60 is the only quick code, so the single letter "R" is enough to select it.
    EXPECT_EQ(quick->currentText(), QStringLiteral("ROOS60"));
    // The product name box follows the quick code's product 300, shown by its name "Roos".
    EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("ProductNaamcxDBLookupComboBox"))->currentText(),
              QStringLiteral("Roos"));
    EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("SK1"))->currentText(), QStringLiteral("S20"));
    // The edit may pad the value, so it is trimmed before comparing with the quick code's "2".
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("SK2value"))->text().trimmed(), QStringLiteral("2"));
    saveShot(*w->findChild<QWidget*>(QStringLiteral("ImageDataGroupBox")), "data-panel.png");
    // The quick code's values reach the database only through this post.
    ASSERT_TRUE(mod->PostImage());

    // What ROOS60 brings: AANTALPERFUST goes into AANTALPEREENHEID, and SK1VALUE keeps its leading
    // zero as "060".
    const std::pair<const char*, const char*> stored[] = {
        {"SNELCODE", "ROOS60"}, {"PRODUCTCODE", "300"}, {"AANTALPEREENHEID", "50"}, {"SK1", "S20"},
        {"SK1VALUE", "060"},    {"SK2", "L11"},         {"SK2VALUE", "2"},          {"PKA", "A1"}};
    for (const auto& [column, value] : stored)
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT %1 FROM IMAGES WHERE IMAGEID = 'NL1'").arg(QLatin1String(column)))
                      .toString()
                      .trimmed(),
                  QLatin1String(value))
            << column;

    // A quality code picked from its list stores the code alone.
    auto* pkb = w->findChild<kv::ui::LookupCombo*>(QStringLiteral("Pkb"));
    // At least three rows, so that index 2 exists.
    ASSERT_GE(pkb->rowCount(), 3);
    pkb->setCurrentIndex(2);
    // Emitted by hand, because setCurrentIndex does not send activated.
    emit pkb->activated(2);
    ASSERT_TRUE(mod->PostImage());
    // PKB holds exactly keyAt(2), and that key is a single character.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT PKB FROM IMAGES WHERE IMAGEID = 'NL1'")).toString(), pkb->keyAt(2));
    EXPECT_EQ(pkb->keyAt(2).size(), 1);
}

// Runs once showing all product codes and once with ActiveArtikelCodesOnly. Each round checks list
// order, clearing, browsing without choosing, and typing a code.
TEST_F(BeeldenFormTest, ProductLookupsListCodesAndClear)
{
    dataPanelLists(conn, *mod);
    picture(QStringLiteral("NL1"), 1, 0); // product 100
    // The setting is written first, then the dataset is reopened and a new window is built, so
    // each round starts from the new value.
    for (bool activeOnly : {false, true}) {
        SCOPED_TRACE(activeOnly);
        reg->writeBool(QStringLiteral("ActiveArtikelCodesOnly"), activeOnly);
        mod->tbImages().close();
        mod->tbImages().open();
        std::unique_ptr<pic::TBeeldenForm> w = window();
        w->show();
        auto* code = w->findChild<kv::ui::LookupCombo*>(QStringLiteral("ProductCodecxDBLookupComboBox"));
        auto* name = w->findChild<kv::ui::LookupCombo*>(QStringLiteral("ProductNaamcxDBLookupComboBox"));
        ASSERT_TRUE(code && name);
        // A list longer than 16 items would scroll.
        EXPECT_EQ(code->maxVisibleItems(), 16);
        auto column = [](kv::ui::LookupCombo* box, int c) {
            QStringList texts;
            for (int r = 0; r < box->rowCount(); ++r)
                texts << box->columnText(r, c);
            return texts.join(u',');
        };
        // The code box lists codes in code order. The name box lists names alphabetically, with
        // each code in column 1. With activeOnly the inactive 100 "Tulp" is left out.
        EXPECT_EQ(column(code, 0), activeOnly ? QStringLiteral("200,300") : QStringLiteral("100,200,300"));
        EXPECT_EQ(column(name, 0), activeOnly ? QStringLiteral("Anemoon,Roos") : QStringLiteral("Anemoon,Roos,Tulp"));
        EXPECT_EQ(column(name, 1), activeOnly ? QStringLiteral("200,300") : QStringLiteral("200,300,100"));
        EXPECT_EQ(code->currentText(), QStringLiteral("100"));
        // The row's product 100 is inactive. With activeOnly the code box still shows 100 while
        // the name box shows nothing.
        EXPECT_EQ(name->currentText(), activeOnly ? QString() : QStringLiteral("Tulp"));

        // Delete empties both boxes and the product code.
        QTest::keyClick(code, Qt::Key_Delete);
        EXPECT_EQ(code->currentText(), QString());
        EXPECT_EQ(name->currentText(), QString());
        ASSERT_TRUE(mod->PostImage());
        EXPECT_TRUE(conn.scalar(QStringLiteral("SELECT PRODUCTCODE FROM IMAGES WHERE IMAGEID = 'NL1'")).isNull());

        // A name looked for in the list but not chosen leaves the box empty when the list closes.
        name->showPopup();
        name->setCurrentIndex(1);
        name->hidePopup();
        EXPECT_EQ(name->currentText(), QString());
        EXPECT_TRUE(mod->tbImages().value(QStringLiteral("PRODUCTCODE")).isNull());

        // A typed code is taken when the box is left; the name box follows.
        QTest::keyClicks(code, QStringLiteral("300"));
        emit code->lineEdit()->editingFinished();
        EXPECT_EQ(mod->tbImages().value(QStringLiteral("PRODUCTCODE")).toInt(), 300);
        EXPECT_EQ(name->currentText(), QStringLiteral("Roos"));
        // Throws away the unposted edit, so the next round starts from the stored row.
        mod->tbImages().cancel();

        // Puts product 100 back for the second round.
        conn.execute(QStringLiteral("UPDATE IMAGES SET PRODUCTCODE = 100 WHERE IMAGEID = 'NL1'"));
        conn.commitRetaining();
    }
}

// Every drop-down of the data panel, typed at speed with real keys, whichever way the edit ends: a code typed is
// stored, not a longer one of the list; a code of a fixed list is the item typed whole; a code no item of a fixed
// list starts with is refused by the box's name.
TEST_F(BeeldenFormTest, EveryDropDownOfTheDataPanelStoresTheCodeTyped)
{
    // The same lists as the quick code test, so every drop-down has items to match the typed text
    // against.
    dataPanelLists(conn, *mod);
    picture(QStringLiteral("NL1"), 1, 0);
    mod->tbImages().open();
    // Each row of cases gives the box, the text typed into it, the column it writes, and the value
    // that must be stored.
    struct Case
    {
        const char* box;
        const char* typed;
        const char* field;
        const char* stored;
    };
    // Where the stored value differs from the typed one, the box completes the text to a list
    // item: "Ro" becomes 300, "ROOS" becomes ROOS60, "10" becomes 106, and "Te" becomes status 1.
    // In the other rows the text is stored as typed, so "20" stays 20 even though 200 is in the
    // list.
    const Case cases[] = {
        {"ProductCodecxDBLookupComboBox", "20", "PRODUCTCODE", "20"},
        {"ProductNaamcxDBLookupComboBox", "Ro", "PRODUCTCODE", "300"},
        {"SnelcodecxDBLookupComboBox", "ROOS", "SNELCODE", "ROOS60"},
        {"SK1", "S2", "SK1", "S2"},
        {"SK2", "L11", "SK2", "L11"},
        {"Pka", "2", "PKA", "2"},
        {"Pkb", "7", "PKB", "7"},
        {"Pkc", "3", "PKC", "3"},
        {"Keurcode1", "507", "KEURCODE1", "507"},
        {"Keurcode2", "10", "KEURCODE2", "106"},
        {"Infocode", "50", "INFOCODE", "50"},
        {"StatusFHcxDBImageComboBox", "Te", "STATUSNLD", "1"},
    };
    // Four ways to finish typing: Return, Tab, Shift+Tab, or a mouse click elsewhere. There are 12
    // cases times 4 endings, 48 rounds in all.
    const char* const ends[] = {"{Return}", "{Tab}", "{Backtab}", "{Click}"};
    // Counts finished rounds. A failed ASSERT leaves a round early, and the count then falls short
    // of 48.
    int n = 0;
    for (const Case& c : cases)
        for (const char* end : ends) {
            SCOPED_TRACE(std::string(c.box) + " " + end);
            // A new window for every round, so that no focus or edit state carries over between
            // rounds.
            std::unique_ptr<pic::TBeeldenForm> w = window();
            w->resize(1400, 800);
            w->show();
            // Real key events need an active window. Without this wait the typed text could reach
            // no widget.
            QApplication::setActiveWindow(w.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
            auto* box = w->findChild<QComboBox*>(QLatin1String(c.box));
            // The box must be on screen and editable, otherwise typing into it would prove
            // nothing.
            ASSERT_TRUE(box && box->isVisible() && box->isEnabled()) << c.box;
            auto* comment = w->findChild<QLineEdit*>(QStringLiteral("CommentEdit"));
            ASSERT_TRUE(comment);
            box->setFocus(Qt::TabFocusReason);
            // The lambda clicks into CommentEdit and processes events, moving focus out of the box
            // as a mouse user would.
            kv::test::pressKeys(QLatin1String(c.typed) + QLatin1String(end), box, [comment](const QString&) {
                QTest::mouseClick(comment, Qt::LeftButton);
                QApplication::processEvents();
            });
            // No message of any kind for a correct code.
            EXPECT_EQ(dialogs.allTexts(), QStringList{});
            ASSERT_TRUE(mod->PostImage());
            EXPECT_EQ(conn.scalar(QStringLiteral("SELECT %1 FROM IMAGES WHERE IMAGEID = 'NL1'").arg(QLatin1String(c.field)))
                          .toString()
                          .trimmed(),
                      QLatin1String(c.stored));
            // Closed as its caller closes it: hidden first.
            w->hide();
            w.reset();
            // Resets every column a case can write, and the status, so that each round starts from
            // the same stored row.
            conn.execute(QStringLiteral("UPDATE IMAGES SET PRODUCTCODE = 100, SNELCODE = NULL, SK1 = NULL, SK2 = NULL, "
                                        "PKA = NULL, PKB = NULL, PKC = NULL, KEURCODE1 = NULL, KEURCODE2 = NULL, "
                                        "INFOCODE = NULL, STATUSNLD = 0 WHERE IMAGEID = 'NL1'"));
            conn.commitRetaining();
            // The dataset re-reads the reset row before the next window opens.
            mod->tbImages().refresh();
            dialogs.clear();
            ++n;
        }
    // Every combination ran to the end: 12 times 4 is 48.
    EXPECT_EQ(n, int(std::size(cases) * std::size(ends)));

    // A code none of a fixed list's items starts with: refused by the box's name, the picture keeps its code.
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    auto* info = w->findChild<QComboBox*>(QStringLiteral("Infocode"));
    ASSERT_TRUE(info);
    info->setFocus(Qt::TabFocusReason);
    // Tab leaves the box. That is when the typed text is checked against the list.
    kv::test::pressKeys(QStringLiteral("A{Tab}"), info);
    // The refusal names the box by its caption "Inf.c.", and nothing is stored.
    EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{QStringLiteral("'A' staat niet in de lijst van Inf.c.")});
    ASSERT_TRUE(mod->PostImage());
    EXPECT_TRUE(conn.scalar(QStringLiteral("SELECT INFOCODE FROM IMAGES WHERE IMAGEID = 'NL1'")).isNull());
    w->hide();
}

// The picture number edit filters every character as it arrives. Any letter or digit passes,
// including accented letters and ß; spaces, punctuation and currency signs are dropped.
TEST_F(BeeldenFormTest, PictureNumberTakesLettersAndDigitsOnly)
{
    picture(QStringLiteral("NL1"), 1, 0);
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    auto* number = w->findChild<QLineEdit*>(QStringLiteral("VolgNrDBEdit"));
    ASSERT_NE(number, nullptr);
    const struct
    {
        QString typed;
        QString kept;
    } cases[] = {{QStringLiteral("AB12"), QStringLiteral("AB12")},
                 {QStringLiteral("A-B 1.2/_"), QStringLiteral("AB12")},
                 {QStringLiteral("Éß3€$"), QStringLiteral("Éß3")},
                 {QStringLiteral("x;y"), QStringLiteral("xy")}};
    for (const auto& c : cases) {
        // Each case types into an empty edit, so the result is that case's text alone.
        number->clear();
        // Key presses carrying each character (the ASCII key map of QTest knows no accented letters).
        for (const QChar ch : c.typed) {
            // The key code is unknown and only the text is carried, so the filter has to decide on
            // the character itself.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(number, &press);
        }
        EXPECT_EQ(number->text(), c.kept) << c.typed.toStdString();
    }
    // Control keys still work; pasted text is filtered the same way.
    QTest::keyClick(number, Qt::Key_Backspace);
    EXPECT_EQ(number->text(), QStringLiteral("x"));
    // Inserted text goes through the same filter: "7 8" loses its space, and "x" becomes "x78".
    number->insert(QStringLiteral("7 8"));
    EXPECT_EQ(number->text(), QStringLiteral("x78"));
}

// An empty picture number, or a count too large for its field, makes the post fail. Nothing of the
// row changes, not even its status.
TEST_F(BeeldenFormTest, AnEmptyNumberOrATooLargeNumberIsRefusedAndNothingIsStored)
{
    picture(QStringLiteral("NL1"), 4, 0);
    // NL1 starts with category 4, status 1 and a count of 10. The test checks that all of these
    // survive a refused post.
    conn.execute(QStringLiteral("UPDATE IMAGES SET STATUSNLD = 1, AANTALPEREENHEID = 10 WHERE IMAGEID = 'NL1'"));
    conn.commitRetaining();
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    // One text for the whole table: each row as id/category/count, with a NULL count shown as 0.
    // Any stored change shows up in it.
    const auto stored = [this] {
        return conn.scalar(QStringLiteral("SELECT LIST(TRIM(IMAGEID) || '/' || CATEGORYINDEX || '/' || "
                                          "COALESCE(AANTALPEREENHEID, 0)) FROM IMAGES"))
            .toString();
    };
    ASSERT_EQ(stored(), QStringLiteral("NL1/4/10"));

    const struct
    {
        const char* edit;
        const char* typed;
        const char* message;
    } cases[] = {{"VolgNrDBEdit", "", "Vul een beeld volgnummer in"},
                 {"AantalPerEenheidEdit", "99999999999", "Een ingevoerd getal is te groot voor het veld"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        dialogs.clear();
        auto* edit = w->findChild<QLineEdit*>(QLatin1String(c.edit));
        ASSERT_TRUE(edit);
        // Whatever is in the edit is cleared first, so only the typed text remains.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QLatin1String(c.typed));
        // The category posts at once: refused, with a Dutch sentence first.
        w->findChild<QRadioButton*>(QStringLiteral("CategoryRadioGroup1"))->click();
        const QStringList errors = dialogs.texts(Icon::Error);
        // Exactly one error, and it starts with the Dutch sentence of that case.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(QLatin1String(c.message))) << errors.first().toStdString();
        // The category click was refused too: the row still has category 4.
        EXPECT_EQ(stored(), QStringLiteral("NL1/4/10"));
        // Escape leaves the edit: the row as it was, in the window and in the database.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        EXPECT_EQ(stored(), QStringLiteral("NL1/4/10"));
        // The sent status of 1 stays; a refused post does not reset it.
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE STATUSNLD = 1")).toInt(), 1);
        if (w->isVisible()) {
            // With the window still open, the edit shows the stored number again.
            EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("VolgNrDBEdit"))->text(), QStringLiteral("NL1"));
        } else {
            // If Escape closed the window, a new one is opened for the next case.
            w = window();
            w->show();
        }
    }
}

// The start of a picture's validity and its whole numbers, typed at speed after Tab as a grower types them: stored
// as typed, or refused naming the field with nothing stored.
TEST_F(BeeldenFormTest, AStartDateOrACountTypedIsStoredAsTypedOrRefusedNamingItsField)
{
    // Dutch date and number formats for the typed text. The guard restores the C locale even when
    // an assertion leaves the test early.
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    const auto cLocale = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    picture(QStringLiteral("NL1"), 1, 0);
    // Start date 1 March and a count of 4 as the values that are stored before the first case.
    conn.execute(QStringLiteral("UPDATE IMAGES SET STARTDATE = '2026-03-01 00:00', AANTALPEREENHEID = 4 WHERE IMAGEID = 'NL1'"));
    conn.commitRetaining();
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const struct
    {
        const char* box;
        const char* keys;
        const char* column;
        QVariant stored;
        // refusal is set only for text that must be rejected. The expected stored value then
        // repeats the one before it.
        const char* refusal = nullptr;
    } cases[] = {
        {"StartDatecxDBDateEdit", "14-12-2026", "STARTDATE", QDateTime(QDate(2026, 12, 14), QTime(0, 0))},
        {"StartDatecxDBDateEdit", "1.4.26", "STARTDATE", QDateTime(QDate(2026, 4, 1), QTime(0, 0))},
        {"StartDatecxDBDateEdit", "02042026", "STARTDATE", QDateTime(QDate(2026, 4, 2), QTime(0, 0))},
        {"StartDatecxDBDateEdit", "31-02-2026", "STARTDATE", QDateTime(QDate(2026, 4, 2), QTime(0, 0)),
         "'31-02-2026' is geen geldige datum voor \"Geldig van\". Typ dag-maand-jaar, bijvoorbeeld 05-01-2027."},
        {"AantalPerEenheidEdit", "25", "AANTALPEREENHEID", 25},
        {"AantalPerEenheidEdit", "10,5", "AANTALPEREENHEID", 25, "\"ape\" is een heel getal; '10,5' is dat niet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.keys);
        auto* box = w->findChild<QWidget*>(QLatin1String(c.box));
        ASSERT_TRUE(box);
        // Focus as if reached by Tab. The keys then go to whichever widget really holds focus,
        // which can be an inner editor of the box.
        box->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), QLatin1String(c.keys));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        if (c.refusal) {
            EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{QString::fromUtf8(c.refusal)});
            dialogs.clear();
            // A post now refuses it again, or finds it was not taken.
            try {
                mod->PostImage();
            } catch (const db::DbError&) {
            }
            // Throws away the refused edit, so the next case starts from the stored row.
            mod->tbImages().cancel();
        } else {
            // Tab moved focus on, which shows the value was accepted.
            EXPECT_FALSE(box->hasFocus());
            EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
            ASSERT_TRUE(mod->PostImage());
        }
        // Compares the stored column with the case's value in both paths: the new value, or the
        // old one after a refusal.
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT %1 FROM IMAGES WHERE IMAGEID = 'NL1'").arg(QLatin1String(c.column))),
                  c.stored);
        dialogs.clear();
    }
}

// The window, in normal and picker mode, must fit a 1366 by 768 screen with every working control
// fully inside it.
TEST_F(BeeldenFormTest, TheWindowFitsA1366By768Screen)
{
    picture(QStringLiteral("NL1"), 1, 0);
    mod->tbImages().open();
    // The screen less a task bar and the window's frame.
    const QSize room(1366, 768 - 40 - 30);
    for (const bool picker : {false, true}) {
        SCOPED_TRACE(picker);
        std::unique_ptr<pic::TBeeldenForm> w = window();
        w->setPickerMode(picker);
        w->show();
        QApplication::processEvents();
        w->resize(room);
        QApplication::processEvents();
        // The larger of the size hint and the minimum size is the smallest the window will go.
        // Both dimensions must fit the room.
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_LE(least.width(), room.width());
        EXPECT_LE(least.height(), room.height());
        EXPECT_LE(w->height(), room.height());
        // What the user works with lies inside the window.
        QStringList names{QStringLiteral("SubjectRadioGroup"), QStringLiteral("CategoryRadioGroup"),
                          QStringLiteral("StatusPlantioncxDBImageComboBox"), QStringLiteral("VolgNrDBEdit"),
                          QStringLiteral("AantalPerEenheidEdit"), QStringLiteral("BeeldencxGrid")};
        // Picker mode adds its three buttons to the controls that must be inside the window.
        if (picker)
            names << QStringLiteral("VervangenBtn") << QStringLiteral("ToevoegenBtn") << QStringLiteral("AnnuleerBtn");
        for (const QString& name : names) {
            auto* control = w->findChild<QWidget*>(name);
            ASSERT_TRUE(control) << name.toStdString();
            // The control's rectangle in window coordinates must lie wholly inside the window.
            const QRect at(control->mapTo(w.get(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(w->rect().contains(at)) << name.toStdString() << " at " << at.y() << "+" << at.height()
                                                << " in a window " << w->height() << " high";
            EXPECT_TRUE(control->isVisibleTo(w.get())) << name.toStdString();
        }
    }
}

// The user drags the handle between the list and the picture to the right, a little further than the list's first
// columns need and then as far as it goes: those columns show whole and the picture stays beside the list.
void expectListWidens(pic::TBeeldenForm& w)
{
    auto* splitter = w.findChild<QSplitter*>(QStringLiteral("ImageSplitter"));
    auto* grid = w.findChild<kv::ui::DataGrid*>(QStringLiteral("BeeldencxGrid"));
    auto* pane = w.findChild<pic::ImageEditPane*>();
    ASSERT_TRUE(splitter && grid && pane);
    // The thumbnail, the number, the product code and the product name.
    const QHeaderView* header = grid->view()->horizontalHeader();
    int columns = 0;
    for (int i = 0; i < 4; ++i)
        columns += header->sectionSize(header->logicalIndex(i));
    const int width = w.width();
    // First a drag to 60 pixels past the columns' width, then 2000 pixels past it, which is
    // further than the window allows.
    for (const int extra : {60, 2000}) {
        SCOPED_TRACE(extra);
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint from = handle->rect().center();
        // The drag distance is the wanted left width minus the current one. For example, with 400
        // pixels of columns and a 300-pixel list, the first drag moves 160 pixels.
        const QPoint to = from + QPoint(columns + extra - splitter->sizes().value(0), 0);
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, to);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
        QApplication::processEvents();
        // The list's viewport is at least as wide as the four columns.
        EXPECT_GE(grid->view()->viewport()->width(), columns) << splitter->sizes().value(0);
        // Even at the far drag the picture pane stays visible and at least 100 wide.
        EXPECT_TRUE(pane->isVisible());
        EXPECT_GE(pane->width(), 100);
        // Widening the list must not grow the window.
        EXPECT_EQ(w.width(), width);
        const QString shots = qEnvironmentVariable("KV_TEST_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            w.grab().save(shots + QStringLiteral("/archive-list-widened-%1.png").arg(extra));
        }
    }
}

// The part of control that shows, in the window's coordinates: its rectangle cut by each widget it lies in.
QRect shownPart(const QWidget& control, const QWidget& window)
{
    QRect r(control.mapTo(&window, QPoint(0, 0)), control.size());
    for (const QWidget* p = control.parentWidget(); p && p != &window; p = p->parentWidget())
        r &= QRect(p->mapTo(&window, QPoint(0, 0)), p->size());
    return r & window.rect();
}

// At 1280 by 700 the data panel needs no horizontal scroll bar, and the list can still be widened.
TEST_F(BeeldenFormTest, TheListBesideThePictureCanBeWidenedToShowItsColumns)
{
    picture(QStringLiteral("NL1"), 1, 0);
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    w->resize(1280, 700);
    QApplication::processEvents();
    // As it opens, the picture's data show whole.
    auto* data = w->findChild<QScrollArea*>(QStringLiteral("ImageDataScrollArea"));
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->horizontalScrollBar()->isVisible());
    expectListWidens(*w);
}

// A grower's long file name in the picture's caption: at the standard size every data control shows whole, the
// caption is cut to the picture's width, and the list can still be widened.
TEST_F(BeeldenFormTest, ALongFileNameLeavesEveryDataControlInView)
{
    // A long file name in the caption must not push the data controls out of view.
    const QString name = QStringLiteral("Alstroemeria Virginia wit extra lang 2026 week 50 kas 3.jpg");
    solidFile(name, QSize(64, 48), Qt::green);
    imageRow(QStringLiteral("NL1"), 0, 100, name);
    // No WHERE clause, but NL1 is the only row, so it gets the date taken and category 4.
    conn.execute(QStringLiteral("UPDATE IMAGES SET DATETAKEN = '2026-12-01 08:30:00', CATEGORYINDEX = 4"));
    conn.commitRetaining();
    mod->tbImages().open();
    // A layout folder is given so that the restore action has a layout to return to.
    layoutDir = input + QStringLiteral("layout/");
    ASSERT_TRUE(QDir().mkpath(layoutDir));
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    w->resize(1000, 600);
    // Restoring the original layout moves the window from 1000 by 600 back to its standard 1280 by
    // 700.
    w->findChild<QAction*>(QStringLiteral("RestoreOrigLayoutAction"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(w->size(), QSize(1280, 700));
    auto* frame = w->findChild<QGroupBox*>(QStringLiteral("DetailImagecxGroupBox"));
    ASSERT_TRUE(frame);
    // The tooltip holds the full file name followed by the date taken, written as day-month-year.
    EXPECT_TRUE(frame->toolTip().contains(name + QStringLiteral("  datum 01-12-2026"))) << frame->toolTip().toStdString();
    saveShot(*w, "archive-long-file-name.png");
    for (const char* control : {"ProductCodecxDBLookupComboBox", "ProductNaamcxDBLookupComboBox", "StartDatecxDBDateEdit",
                                "EndDatecxDBDateEdit", "Pka", "Pkb", "Pkc", "AantalPerEenheidEdit", "FustcodeEdit",
                                "CategoryRadioGroup"}) {
        auto* c = w->findChild<QWidget*>(QLatin1String(control));
        ASSERT_TRUE(c) << control;
        EXPECT_TRUE(c->isVisibleTo(w.get())) << control;
        const QRect whole(c->mapTo(w.get(), QPoint(0, 0)), c->size());
        // The part on screen equals the whole control: nothing is cut off by a scroll area or by
        // the window edge.
        EXPECT_EQ(shownPart(*c, *w), whole) << control << " at " << whole.x() << "+" << whole.width() << " in a window "
                                            << w->width() << " wide";
    }
    expectListWidens(*w);
}

// On the close-up tab the auction-only controls are hidden. Plantion's status box stays disabled
// even after a save refreshes the controls.
TEST_F(BeeldenFormTest, OnlyAuctionPicturesShowTheirAuctionDataAndABankThatIsOffStaysLocked)
{
    picture(QStringLiteral("NL1"), 4, 0);
    imageRow(QStringLiteral("closeup_1"), 2, 100, QStringLiteral("closeup_1.jpg"));
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    const QStringList auctionOnly{QStringLiteral("SubjectRadioGroup"), QStringLiteral("CategoryRadioGroup"),
                                  QStringLiteral("StatusFHcxDBImageComboBox"),
                                  QStringLiteral("StatusPlantioncxDBImageComboBox"),
                                  QStringLiteral("StartDatecxDBDateEdit"), QStringLiteral("EndDatecxDBDateEdit"),
                                  QStringLiteral("StartDateLabel"), QStringLiteral("EndDateLabel")};
    // Tab 2 hides the auction-only controls and tab 0 shows them again.
    for (const int tab : {2, 0}) {
        w->setUsageTab(tab);
        for (const QString& name : auctionOnly)
            EXPECT_EQ(w->findChild<QWidget*>(name)->isVisibleTo(w.get()), tab == 0) << tab << name.toStdString();
    }
    // Plantion is off: its status box stays locked after a save, FloraHolland's does not.
    auto* plantion = w->findChild<QComboBox*>(QStringLiteral("StatusPlantioncxDBImageComboBox"));
    auto* fh = w->findChild<QComboBox*>(QStringLiteral("StatusFHcxDBImageComboBox"));
    EXPECT_FALSE(plantion->isEnabledTo(w.get()));
    // The category click stores category 1 at once. Because this refreshes the controls, it checks
    // that Plantion's box stays disabled and the FH box stays enabled.
    w->findChild<QRadioButton*>(QStringLiteral("CategoryRadioGroup1"))->click();
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT CATEGORYINDEX FROM IMAGES WHERE IMAGEID = 'NL1'")).toInt(), 1);
    EXPECT_FALSE(plantion->isEnabledTo(w.get()));
    EXPECT_TRUE(fh->isEnabledTo(w.get()));
}

// NL2's file weg.jpg was never created. Moving to NL2 must clear NL1's caption and report the
// missing file.
TEST_F(BeeldenFormTest, APictureWithoutItsFileLeavesNoCaptionOfTheOneBefore)
{
    picture(QStringLiteral("NL1"), 4, 0);
    imageRow(QStringLiteral("NL2"), 0, 100, QStringLiteral("weg.jpg"));
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    auto* frame = w->findChild<QGroupBox*>(QStringLiteral("DetailImagecxGroupBox"));
    ASSERT_TRUE(frame);
    ASSERT_TRUE(mod->tbImages().locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL1")}));
    // Lets the updates queued by the row change run before the caption is read.
    QApplication::processEvents();
    EXPECT_TRUE(frame->title().contains(QStringLiteral("nl1.jpg"))) << frame->title().toStdString();
    ASSERT_TRUE(mod->tbImages().locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL2")}));
    QApplication::processEvents();
    // No leftover "nl1.jpg" in the caption of the row without a file.
    EXPECT_EQ(frame->title(), QString());
    EXPECT_EQ(w->detailText(), QStringLiteral("Beeldbestand weg.jpg niet gevonden"));
}

// NL1 was sent three times and has an expired end date of 9 March. A new end date must be at least
// a day ahead, and an accepted one puts the picture back in the send queue for both auctions.
TEST_F(BeeldenFormTest, EndDateIsCheckedAndRequeuesASentPicture)
{
    picture(QStringLiteral("NL1"), 1, 0);
    conn.execute(QStringLiteral("UPDATE IMAGES SET STATUSNLD = 2, UPLOADCOUNTFH = 3, ENDDATE = '2026-03-09 00:00' "
                                "WHERE IMAGEID = 'NL1'"));
    conn.commitRetaining();
    // Both auction settings are on, so the requeue shows in STATUSNLD and in STATUSPLANTION.
    reg->writeBool(QStringLiteral("BeeldVeilenFH"), true);
    reg->writeBool(QStringLiteral("BeeldVeilenPlantion"), true);
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    auto* end = w->findChild<kv::ui::MomentEdit*>(QStringLiteral("EndDatecxDBDateEdit"));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->date(), QDate(2026, 3, 9));
    auto stored = [this] {
        return conn.scalar(QStringLiteral("SELECT ENDDATE FROM IMAGES WHERE IMAGEID = 'NL1'")).toDateTime().date();
    };

    // Typed as a grower types it. At 10:00 tomorrow lies less than a day ahead.
    auto type = [end](const QString& text) {
        end->setFocus();
        end->selectAll();
        QTest::keyClicks(end, text);
        QTest::keyClick(end, Qt::Key_Return);
    };
    // 11 March is read as 00:00. That is 14 hours after the fixed 10:00 on 10 March, less than a
    // day, so it is refused.
    type(QStringLiteral("11-3-26"));
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Kan geldigheids-einddatum alleen minimaal 1 dag")));
    // After the refusal both the edit and the row keep 9 March.
    EXPECT_EQ(end->date(), QDate(2026, 3, 9));
    EXPECT_EQ(stored(), QDate(2026, 3, 9));

    dialogs.clear();
    // 20 March is ten days ahead and is accepted.
    type(QStringLiteral("20.03.2026"));
    const QStringList info = dialogs.texts(Icon::Information);
    ASSERT_EQ(info.size(), 1);
    // The message names the old date marked as expired, the new date, and the three earlier sends.
    EXPECT_TRUE(info[0].startsWith(QStringLiteral("U heeft de geldigheids-einddatum veranderd\r\nvan 09-03-2026 "
                                                  "(VERLOPEN) in 20-03-2026\r\nen dit beeld is al 3 keer")))
        << info[0].toStdString();
    EXPECT_EQ(stored(), QDate(2026, 3, 20));
    // Both status columns are set to 1, so the picture is queued again for each auction.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT STATUSNLD FROM IMAGES WHERE IMAGEID = 'NL1'")).toInt(), 1);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT STATUSPLANTION FROM IMAGES WHERE IMAGEID = 'NL1'")).toInt(), 1);
}

// The calendar starts at today and keeps the expired date until one is picked. Its today button
// counts as a click on 10 March, and that is refused.
TEST_F(BeeldenFormTest, EndDatePopupOffersTodayAndLaterWithATodayButton)
{
    picture(QStringLiteral("NL1"), 1, 0);
    conn.execute(QStringLiteral("UPDATE IMAGES SET ENDDATE = '2026-03-09 00:00' WHERE IMAGEID = 'NL1'"));
    conn.commitRetaining();
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    auto* end = w->findChild<kv::ui::MomentEdit*>(QStringLiteral("EndDatecxDBDateEdit"));
    ASSERT_TRUE(end);
    // Opened twice, because the edit gives the calendar its range anew on each opening. A second
    // opening must show the same range.
    for (int round = 0; round < 2; ++round) { // the edit gives the pop-up its range anew each time
        // A click near the right edge opens the calendar.
        QTest::mouseClick(end, Qt::LeftButton, {}, QPoint(end->width() - 4, end->height() / 2));
        QCalendarWidget* calendar = end->calendarWidget();
        ASSERT_TRUE(calendar->isVisible()) << round;
        // Today under the fixed clock: 10 March 2026.
        EXPECT_EQ(calendar->minimumDate(), QDate(2026, 3, 10)) << round;
        EXPECT_EQ(end->date(), QDate(2026, 3, 9)) << round; // the expired date is kept until one is chosen
        calendar->window()->close();
        QApplication::processEvents();
        EXPECT_EQ(end->date(), QDate(2026, 3, 9)) << round;
    }
    // "Vandaag" picks today, checked as a click on the day: less than a day ahead is refused.
    QTest::mouseClick(end, Qt::LeftButton, {}, QPoint(end->width() - 4, end->height() / 2));
    auto* today = end->calendarWidget()->findChild<QPushButton*>(QStringLiteral("EndDateTodayButton"));
    ASSERT_TRUE(today && today->isVisible());
    EXPECT_EQ(today->text(), QStringLiteral("Vandaag"));
    today->click();
    QApplication::processEvents();
    // The button closes the calendar as a picked day would.
    EXPECT_FALSE(end->calendarWidget()->isVisible());
    // One error and no more. 10 March 00:00 lies before the fixed 10:00, and the date stored stays
    // 9 March.
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Kan geldigheids-einddatum alleen minimaal 1 dag")));
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT ENDDATE FROM IMAGES WHERE IMAGEID = 'NL1'")).toDateTime().date(),
              QDate(2026, 3, 9));
}

// A message box takes the focus from the field that was being edited, as a modal box does.
class FocusTakingDialogs : public kv::test::ScriptedDialogs
{
public:
    FocusTakingDialogs()
        : ScriptedDialogs(false)
    {
    }
    // Focus goes first, then the scripted answer is given as usual.
    kv::ui::Button show(const kv::ui::Message& message) override
    {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        return ScriptedDialogs::show(message);
    }
};

// The picked end dates go through a dialog that takes focus. The refused today and the accepted 20
// March each give exactly one message.
TEST_F(BeeldenFormTest, AnEndDatePickedInThePopupGivesItsMessageOnce)
{
    picture(QStringLiteral("NL1"), 1, 0);
    conn.execute(QStringLiteral("UPDATE IMAGES SET STATUSNLD = 2, UPLOADCOUNTFH = 3, ENDDATE = '2026-03-09 00:00' "
                                "WHERE IMAGEID = 'NL1'"));
    conn.commitRetaining();
    mod->tbImages().open();
    FocusTakingDialogs boxes;
    // Built by hand because window() uses the fixture's dialogs, and this test needs the
    // focus-taking ones.
    pic::BeeldenEnvironment env;
    env.connection = &conn;
    env.aflev = mod.get();
    env.reg = reg.get();
    env.dialogs = &boxes;
    const QString f = folder;
    env.picturesFolder = [f] { return f; };
    const QDateTime at = now;
    env.now = [at] { return at; };
    pic::TBeeldenForm w(std::move(env));
    w.show();
    QApplication::setActiveWindow(&w);
    auto* end = w.findChild<kv::ui::MomentEdit*>(QStringLiteral("EndDatecxDBDateEdit"));
    ASSERT_TRUE(end);
    // An invalid date presses the today button. A valid one is selected, and clicked is emitted by
    // hand, since setSelectedDate does not send it.
    auto pick = [end](const QDate& day) {
        end->setFocus();
        QTest::mouseClick(end, Qt::LeftButton, {}, QPoint(end->width() - 4, end->height() / 2));
        QCalendarWidget* calendar = end->calendarWidget();
        if (day.isValid()) {
            calendar->setSelectedDate(day);
            emit calendar->clicked(day);
        } else {
            calendar->findChild<QPushButton*>(QStringLiteral("EndDateTodayButton"))->click();
        }
        QApplication::processEvents();
    };
    // Today is less than a day ahead, so exactly one error is expected.
    pick(QDate()); // today: refused
    EXPECT_EQ(boxes.texts(Icon::Error).size(), 1) << boxes.allTexts().join(u'|').toStdString();
    boxes.clear();
    // Ten days ahead on a sent picture: one information message about sending it again, and the
    // date is stored.
    pick(QDate(2026, 3, 20)); // a sent picture: to be sent again
    EXPECT_EQ(boxes.texts(Icon::Information).size(), 1) << boxes.allTexts().join(u'|').toStdString();
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT ENDDATE FROM IMAGES WHERE IMAGEID = 'NL1'")).toDateTime().date(),
              QDate(2026, 3, 20));
}

// The window writes its original layout when shown and its current layout when closed. The next
// window reopens at the saved size, and the restore action goes back to the original. A layout
// folder that cannot be written gives a warning and does not stop the window.
TEST_F(BeeldenFormTest, LayoutIsKeptBetweenOpenings)
{
    mod->tbImages().open();
    layoutDir = input + QStringLiteral("layout/");
    ASSERT_TRUE(QDir().mkpath(layoutDir));
    {
        std::unique_ptr<pic::TBeeldenForm> w = window();
        w->resize(1200, 650);
        w->show();
        // Showing the window already writes the original layout file.
        EXPECT_TRUE(QFile::exists(layoutDir + QStringLiteral("BeeldenFormPropStore_orig.ini")));
        w->resize(1300, 600);
        // Closing writes the current layout with its width of 1300.
        w->reject();
    }
    ASSERT_TRUE(QFile::exists(layoutDir + QStringLiteral("BeeldenFormPropStore.ini")));
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->resize(1200, 650);
    w->show();
    // The saved 1300 wins over the 1200 set before showing.
    EXPECT_EQ(w->width(), 1300);
    // Restoring the original layout goes back to the 1200 width from the first window.
    w->findChild<QAction*>(QStringLiteral("RestoreOrigLayoutAction"))->trigger();
    EXPECT_EQ(w->width(), 1200);
    w->reject();

    // A folder that cannot take the files: a warning, the window opens all the same.
    QFile blocker(input + QStringLiteral("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    layoutDir = input + QStringLiteral("blocked/");
    std::unique_ptr<pic::TBeeldenForm> other = window();
    other->show();
    EXPECT_TRUE(other->isVisible());
    // The window still opens, with a warning that the layout settings cannot be saved.
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("voor onthouden beeldarchief layout instellingen niet opslaan.")));
    // The reason the disk gives, not a guess.
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("bestaat niet"))) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_FALSE(dialogs.anyContains(QStringLiteral("virusscanner"))) << dialogs.allTexts().join(u'|').toStdString();
}

// Each usage tab lists only its own rows, with its own status text, status column and data panel.
TEST_F(BeeldenFormTest, UsageTabsShowTheirRows)
{
    // One row for each of usage 0 and 1, and two rows for usage 2.
    picture(QStringLiteral("NL1"), 1, 0);
    imageRow(QStringLiteral("logo_1"), 1, 12, QStringLiteral("logo_1.png"));
    imageRow(QStringLiteral("CU1"), 2, 100, QStringLiteral("closeup_1.jpg"));
    imageRow(QStringLiteral("CU2"), 2, 100, QStringLiteral("closeup_2.jpg"));
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    auto* grid = w->findChild<kv::ui::DataGrid*>(QStringLiteral("BeeldencxGrid"));
    const struct
    {
        int tab;
        int rows;
        const char* status;
        bool statusColumn;
        bool dataPanel;
    } cases[] = {
        {1, 1, "1 logos", false, false},
        {2, 2, "2 close-ups 1 geselecteerd", false, true},
        {0, 1, "1 beelden   0 te verzenden  1 geselecteerd  0 verlopen", true, true},
    };
    for (const auto& c : cases) {
        w->setUsageTab(c.tab);
        EXPECT_EQ(grid->shownRowCount(), c.rows) << c.tab;
        EXPECT_EQ(w->statusText(), QString::fromLatin1(c.status));
        EXPECT_EQ(grid->isColumnVisible(QStringLiteral("STATUSNLD")), c.statusColumn) << c.tab;
        // The data panel shows on the close-up and auction tabs.
        EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("ImageDataGroupBox"))->isVisibleTo(w.get()), c.dataPanel);
    }
}

// Toolbar captions follow the stored setting. Toggling the item in either toolbar's popup menu
// writes the setting and restyles both toolbars.
TEST_F(BeeldenFormTest, ToolbarCaptionsFollowTheSettingAndTheirPopupItem)
{
    // Captions off before the window opens, so both toolbars start with icons only.
    reg->writeBool(kv::keys::BeeldShowToolbarCaptions.name(), false);
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    const QList<QToolBar*> bars{w->findChild<QToolBar*>(QStringLiteral("ManageListToolBar")),
                                w->findChild<QToolBar*>(QStringLiteral("StandardToolBar"))};
    auto* item = w->findChild<QAction*>(QStringLiteral("ToolbarCaptionsAction"));
    ASSERT_TRUE(item && bars[0] && bars[1]);
    EXPECT_EQ(item->text(), QStringLiteral("Text in knoppenbalk"));
    for (QToolBar* bar : bars) {
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // The item is in the pop-up of each toolbar.
        emit bar->customContextMenuRequested(QPoint(5, 5));
        auto* menu = w->findChild<QMenu*>(QStringLiteral("ToolbarPopupMenu"));
        ASSERT_TRUE(menu && menu->isVisible());
        EXPECT_TRUE(menu->actions().contains(item));
        // The item is unchecked, matching the setting that is off.
        EXPECT_FALSE(item->isChecked());
        menu->hide();
    }
    // One toggle turns the setting on and gives both toolbars text under their icons.
    item->trigger();
    EXPECT_TRUE(reg->readBool(kv::keys::BeeldShowToolbarCaptions.name(), false));
    for (QToolBar* bar : bars)
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // A second toggle turns it off and brings back icons only.
    item->trigger();
    EXPECT_FALSE(reg->readBool(kv::keys::BeeldShowToolbarCaptions.name(), true));
    for (QToolBar* bar : bars)
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

// A logo is shown at its own size over a chessboard. Changing tab returns the size actions to the
// auction size, with fitting on for tabs 0 and 2 and off for the logos tab.
TEST_F(BeeldenFormTest, LogosAtTheirOwnSizeOnAChessboardAndTheAuctionSizeAgainOnATabChange)
{
    picture(QStringLiteral("NL1"), 1, 0);
    // A fully transparent logo, so that only the background behind it shows.
    QImage clear(40, 40, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    ASSERT_TRUE(clear.save(folder + QStringLiteral("logo_1.png")));
    imageRow(QStringLiteral("logo_1"), 1, 12, QStringLiteral("logo_1.png"));
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    auto* max640 = w->findChild<QAction*>(QStringLiteral("MaxSizeImageAction"));
    auto* original = w->findChild<QAction*>(QStringLiteral("OrigImageAction"));
    auto* fit = w->findChild<QAction*>(QStringLiteral("FitImageAction"));
    auto* pane = w->findChild<pic::ImageEditPane*>();
    ASSERT_TRUE(max640 && original && fit && pane);
    // Two neighbouring squares of the pane's corner: different on a chessboard.
    auto squaresDiffer = [pane] {
        QApplication::processEvents();
        const QImage shot = pane->viewport()->grab().toImage();
        // The two points differ only when a chessboard lies behind the picture.
        return shot.pixel(2, 2) != shot.pixel(10, 2);
    };
    const struct
    {
        int tab;
        bool fitted;
        bool chessboard;
    } cases[] = {{1, false, true}, {0, true, false}, {1, false, true}, {2, true, false}};
    for (const auto& c : cases) {
        // Before each tab change the size and fit actions are set away from what the tab should
        // give, so only the tab change can explain the result.
        original->setChecked(true);
        fit->setChecked(!c.fitted);
        w->setUsageTab(c.tab);
        // Every tab change selects the maximum size action, whatever was checked before.
        EXPECT_TRUE(max640->isChecked()) << c.tab;
        EXPECT_EQ(fit->isChecked(), c.fitted) << c.tab;
        EXPECT_EQ(pane->autoZoom(), c.fitted) << c.tab;
        EXPECT_EQ(squaresDiffer(), c.chessboard) << c.tab;
    }
}

// Rows sent to either auction have blue text. An expired end date of a sent row is red. A row
// never sent has no colour of its own.
TEST_F(BeeldenFormTest, UploadedPicturesAreBlueAndAnExpiredEndDateRed)
{
    for (const char* id : {"NL1", "NL2", "NL3", "NL4"})
        picture(QString::fromLatin1(id), 1, 0);
    // Every end date is 1 April, after the fixed clock, except where a later update changes it.
    conn.execute(QStringLiteral("UPDATE IMAGES SET ENDDATE = '2026-04-01 00:00'"));
    conn.execute(QStringLiteral("UPDATE IMAGES SET UPLOADCOUNTFH = 1 WHERE IMAGEID = 'NL1'"));
    conn.execute(QStringLiteral("UPDATE IMAGES SET UPLOADCOUNTPLANTION = 2 WHERE IMAGEID = 'NL3'"));
    // NL4 was sent and its end date of 1 March has passed.
    conn.execute(QStringLiteral("UPDATE IMAGES SET UPLOADCOUNTFH = 1, ENDDATE = '2026-03-01 00:00' WHERE IMAGEID = 'NL4'"));
    conn.commitRetaining();
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    kv::ui::GridModel* model = w->findChild<kv::ui::DataGrid*>(QStringLiteral("BeeldencxGrid"))->gridModel();
    const int idColumn = model->columnOfField(QStringLiteral("IMAGEID"));
    const int commentColumn = model->columnOfField(QStringLiteral("COMMENT"));
    const int endColumn = model->columnOfField(QStringLiteral("ENDDATE"));
    auto colour = [model](int row, int column) {
        return model->index(row, column).data(Qt::ForegroundRole).value<QBrush>().color();
    };
    const std::map<QString, std::pair<QColor, QColor>> expected{
        // text, end date
        {QStringLiteral("NL1"), {Qt::blue, Qt::blue}},
        {QStringLiteral("NL2"), {QColor(Qt::black), QColor(Qt::black)}},
        {QStringLiteral("NL3"), {Qt::blue, Qt::blue}},
        {QStringLiteral("NL4"), {Qt::blue, Qt::red}},
    };
    ASSERT_EQ(model->rowCount(), 4);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString id = model->index(row, idColumn).data().toString();
        const auto& [text, end] = expected.at(id);
        // Black in the table stands for no foreground colour at all: the role must be invalid for
        // NL2.
        const bool plain = text == QColor(Qt::black);
        EXPECT_EQ(model->index(row, idColumn).data(Qt::ForegroundRole).isValid(), !plain) << id.toStdString();
        if (!plain) {
            // Both the id and the comment of a sent row use the row colour.
            EXPECT_EQ(colour(row, idColumn), text) << id.toStdString();
            EXPECT_EQ(colour(row, commentColumn), text) << id.toStdString();
        }
        // NL1 and NL3 have blue end dates, NL4 a red one, and NL2 none.
        if (end != QColor(Qt::black))
            EXPECT_EQ(colour(row, endColumn), end) << id.toStdString();
        else
            EXPECT_FALSE(model->index(row, endColumn).data(Qt::ForegroundRole).isValid()) << id.toStdString();
    }
}

// The status cell fills with the colour of the row state and draws the send icon of the value in
// its centre, for NULL, the known values and the unknown 7.
TEST(StatusCell, IconCentredOnTheColourOfTheRowState)
{
    const QColor window(255, 255, 255);
    const struct
    {
        QVariant value;
        pic::CellState state;
        bool odd;
        QColor back;
    } cases[] = {
        {QVariant(), pic::CellState::Normal, false, window},
        {0, pic::CellState::Normal, true, QColor(243, 243, 243)},
        {1, pic::CellState::Selected, true, QColor(170, 203, 240)},
        {2, pic::CellState::Focused, false, QColor(138, 185, 236)},
        {7, pic::CellState::Normal, false, window},
    };
    for (const auto& c : cases) {
        QImage cell(40, 30, QImage::Format_ARGB32);
        // Black first, so any pixel that the drawing leaves untouched stands out.
        cell.fill(Qt::black);
        {
            QPainter p(&cell);
            pic::DrawStatusCell(p, cell.rect(), c.value, c.state, c.odd, window);
        }
        // The corner shows only the background of the state.
        EXPECT_EQ(cell.pixelColor(0, 0), c.back) << c.value.toString().toStdString();
        // The icon drawn over the same background, to compare with the cell's centre.
        QImage expected(16, 16, QImage::Format_ARGB32);
        expected.fill(c.back);
        {
            QPainter p(&expected);
            p.drawImage(0, 0, pic::SendStatusIcon(pic::sendStateOf(c.value)));
        }
        // 40 x 30 centres the icon at (12, 7).
        EXPECT_EQ(cell.copy(12, 7, 16, 16), expected) << c.value.toString().toStdString();
    }
    // The three send states each have their own icon.
    EXPECT_NE(pic::SendStatusIcon(pic::SendState::New), pic::SendStatusIcon(pic::SendState::ToSend));
    EXPECT_NE(pic::SendStatusIcon(pic::SendState::ToSend), pic::SendStatusIcon(pic::SendState::Sent));
}

// The grid draws each status cell with its state's icon, and its header groups columns into bands
// that change with the usage tab.
TEST_F(BeeldenFormTest, GridDrawsStatusIconsUnderItsBands)
{
    picture(QStringLiteral("NL1"), 1, 0);
    picture(QStringLiteral("NL2"), 1, 0);
    conn.execute(QStringLiteral("UPDATE IMAGES SET STATUSNLD = 2 WHERE IMAGEID = 'NL1'"));
    conn.execute(QStringLiteral("UPDATE IMAGES SET STATUSNLD = 1 WHERE IMAGEID = 'NL2'"));
    conn.commitRetaining();
    // A logo row on tab 1 does not show in the auction tab's rows below.
    imageRow(QStringLiteral("logo_1"), 1, 12, QStringLiteral("logo_1.png"));
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->resize(1400, 700);
    w->show();
    auto* grid = w->findChild<kv::ui::DataGrid*>(QStringLiteral("BeeldencxGrid"));
    QTableView* view = grid->view();
    auto* header = dynamic_cast<kv::ui::BandHeader*>(view->horizontalHeader());
    ASSERT_NE(header, nullptr);

    // Each row's status cell shows the icon of its own value.
    const int fh = grid->columnOfField(QStringLiteral("STATUSNLD"));
    // Scrolls the status column into view before the screenshot.
    view->scrollTo(view->model()->index(0, fh));
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    std::set<pic::SendState> seen;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, fh);
        const QRect rect = view->visualRect(index);
        ASSERT_TRUE(shot.rect().contains(rect.center())) << row;
        const pic::SendState state = pic::sendStateOf(index.data(kv::ui::GridRawValueRole));
        seen.insert(state);
        // For a 40-pixel cell from x 0 the centre is x 19, so the icon starts at 12, as in the
        // cell test.
        const QRect icon(rect.center() - QPoint(7, 7), QSize(16, 16));
        QImage expected(16, 16, QImage::Format_ARGB32);
        // The background is taken one pixel inside the cell's corner, away from the grid line.
        expected.fill(shot.pixelColor(rect.topLeft() + QPoint(1, 1)));
        {
            QPainter p(&expected);
            p.drawImage(0, 0, pic::SendStatusIcon(state));
        }
        EXPECT_EQ(shot.copy(icon), expected) << row;
    }
    // Statuses 2 and 1 give two states, one per auction row.
    EXPECT_EQ(seen.size(), 2u);

    // The columns share the band of their group; a logo's comment joins the data.
    auto band = [&](const char* field) {
        return header->bandRect(grid->columnOfField(QLatin1String(field)), 0);
    };
    auto lines = [&](const char* field) {
        return view->model()
            ->headerData(grid->columnOfField(QLatin1String(field)), Qt::Horizontal, kv::ui::GridHeaderLinesRole)
            .toString();
    };
    // A column's header lines are its band text followed by its own caption.
    EXPECT_EQ(lines("IMAGEPATH"), QStringLiteral("Afbeelding\nTabelkop (uitleg velden/legenda)"));
    // IMAGEID and STATUSNLD share a band, as do SK1 and COMMENT, but the two bands differ.
    EXPECT_EQ(band("IMAGEID"), band("STATUSNLD"));
    EXPECT_EQ(band("SK1"), band("COMMENT"));
    EXPECT_NE(band("IMAGEID"), band("COMMENT"));
    EXPECT_EQ(view->model()->headerData(fh, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("FloraHolland verzendstatus"));
    w->setUsageTab(1);
    // On the logos tab the comment moves into the data band, and PRODUCTCODE gets a different
    // caption.
    EXPECT_EQ(lines("COMMENT"), QStringLiteral("Gegevens\nOpmerkingen"));
    EXPECT_EQ(lines("PRODUCTCODE"), QStringLiteral("Gegevens\nAanvoerdernummer"));
    EXPECT_EQ(lines("DATETAKEN"), QStringLiteral("Gegevens\nDatum/tijd logo"));
    EXPECT_EQ(band("IMAGEID"), band("COMMENT"));
    w->setUsageTab(0);
    // Back on tab 0 the captions return.
    EXPECT_EQ(lines("PRODUCTCODE"), QStringLiteral("Gegevens\nProductcode"));
    EXPECT_EQ(lines("COMMENT"), QStringLiteral("Kenmerken\nOpmerkingen"));
}

// The card view shows the grid's rows. A click on a card moves the grid's current row, and each
// card colours its category line.
TEST_F(BeeldenFormTest, CardViewSharesTheRowsAndTheCurrentPicture)
{
    picture(QStringLiteral("NL1"), 1, 0);
    picture(QStringLiteral("NL2"), 4, 0);
    picture(QStringLiteral("NL3"), 1, 4);
    // Product 100 exists and is active, so the cards have a product name to show.
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (100, 'Tulp', 1)"));
    conn.commitRetaining();
    mod->tbImages().open();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->resize(1400, 700);
    w->show();
    auto* grid = w->findChild<kv::ui::DataGrid*>(QStringLiteral("BeeldencxGrid"));
    auto* cards = w->findChild<QListView*>(QStringLiteral("BeeldencxGridCardView"));
    ASSERT_NE(cards, nullptr);
    // The action shows the cards and hides the grid. Column header settings make no sense on
    // cards, so that action is disabled.
    w->findChild<QAction*>(QStringLiteral("ShowBeeldCardDataAction"))->trigger();
    EXPECT_TRUE(cards->isVisible());
    saveShot(*w, "card-view.png");
    EXPECT_FALSE(grid->isVisible());
    EXPECT_FALSE(w->findChild<QAction*>(QStringLiteral("TableHeaderAction"))->isEnabled());

    // A click on a card makes its picture the current one; its category row carries the category's colour.
    const int line = cards->fontMetrics().height() + 4;
    const int categoryColumn = grid->columnOfField(QStringLiteral("CATEGORYINDEX"));
    // Clicks card 1 first and then card 0, so the current row changes both times.
    for (int row : {1, 0}) {
        const QModelIndex card = cards->model()->index(row, cards->modelColumn());
        const QRect rect = cards->visualRect(card);
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, rect.center());
        // The grid's current row is the source row behind the clicked card.
        EXPECT_EQ(grid->currentSourceRow(), grid->gridModel()->sourceRow(row));
        const QImage shot = cards->viewport()->grab().toImage();
        const int category = cards->model()->index(row, categoryColumn).data(kv::ui::GridRawValueRole).toInt();
        // The point the test takes for the category line, counted down from the card's top by the
        // fixed offset and two text lines.
        const QPoint inCategory(rect.right() - 6, rect.top() + 1 + 130 + 2 * line + 1);
        // Category 1 has its own colour; other categories show the second colour.
        EXPECT_EQ(shot.pixelColor(inCategory), category == 1 ? QColor(242, 107, 104) : QColor(213, 228, 242)) << row;
    }

    // The same action switches back to the grid.
    w->findChild<QAction*>(QStringLiteral("ShowBeeldCardDataAction"))->trigger();
    EXPECT_TRUE(grid->isVisible());
    EXPECT_FALSE(cards->isVisible());
}

} // namespace
