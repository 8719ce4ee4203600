/*
 * Tests the tab pages for editing a supply note against a database fixture: the partijen grid, the
 * sort-characteristic grid, and the buyer, container and other pages, plus the free helpers
 * FormatPrice and IncotermsLocKindOf. Each fixture test first seeds product and sort codes. It
 * then creates a note with a chosen number of partijen and opens it for editing. Next it builds a
 * page on a FakeHost whose env points at the fixture's connection, module, registry and dialogs.
 * It drives the page's grid model, lookup combos, buttons and actions, and checks the result in
 * the edit datasets or by reading the stored row with SQL. The company-window tests open a modal
 * form and act inside it through a zero-delay timer. Several tests count the records read, to hold
 * the buyer and location lists to a bounded number of reads.
 */
#include "tests/core/aflevdmod_fixture.h"
#include "tests/supplynotes/fakenotehost.h"

#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "supplynotes/ui/notecontrols.h"
#include "supplynotes/ui/notegrid.h"
#include "supplynotes/ui/notetabs.h"
#include "core/settings/notekeys.h"
#include "core/ui/masterdataforms.h"
#include "platform/db/dberror.h"
#include "platform/progress.h"
#include "platform/ui/grid/datagrid.h"
#include "tests/support/typing.h"

#include <QLabel>
#include <QAbstractItemModel>
#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QPushButton>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>

using namespace kv;
using namespace kv::supplynotes;
using kv::test::AflevDModTest;
using kv::test::FakeHost;

namespace {

// The fixture shared by every TEST_F below. It builds on AflevDModTest and adds a FakeHost that
// the pages under test take as their host.
class NoteTabsTest : public AflevDModTest
{
protected:
    // Wires the host and seeds lookup data the tests depend on. Product 100 is active and product
    // 200 is inactive, which the name-display and "active products only" checks rely on. Sort
    // codes S20 to S22 give the sort columns and description choices something to resolve.
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // When the base set-up failed or skipped the test, nothing is wired or inserted, so the
        // test body ends without touching the database.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The pages reach the connection, module, registry and dialog stub only through host.env,
        // so these must be set before any page is built.
        host.env.connection = &conn;
        host.env.aflev = mod.get();
        host.env.reg = reg.get();
        host.env.dialogs = &dialogs;
        // Product 100 is the one a new note's partij shows by name ("Roos Avalanche") in the grid
        // tests. Product 200 is inactive ("ACTIVE" 0) and is left out once ActiveArtikelCodesOnly
        // is set.
        exec("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, \"ACTIVE\") VALUES (100, 'Roos Avalanche', 1)");
        exec("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, \"ACTIVE\") VALUES (200, 'Tulp Strong Gold', 0)");
        // S21 resolves to "Gewicht" in the sort grid test. S20 and S21 also carry the SKVALUES
        // rows used by the drop-down test.
        exec("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte')");
        exec("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S21', 'Gewicht')");
        exec("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S22', 'Rijpheid')");
    }

    // Runs one statement with named parameters, then commits retaining. Rows written here are then
    // visible to datasets that refresh afterwards.
    void exec(const char* sql, const db::Params& params = {})
    {
        conn.execute(QString::fromLatin1(sql), params);
        conn.commitRetaining();
    }

    // Opens the working datasets and an existing note for editing.
    void editNote(qint64 id)
    {
        // The order matters. The work datasets are opened, auction 3 is selected to match the
        // auction addNote uses below, and the list is refreshed and moved to the note's ID. Only
        // then is the edit session begun. The last assertion checks that the edit dataset landed
        // on the same note.
        mod->OpenWorkDatasets();
        mod->setCurrentVeilingNr(3);
        mod->tbListAVbrieven().refresh();
        ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->BeginEditSession(true);
        ASSERT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("ID")).toLongLong(), id);
    }

    // "Koperslijst" opens the company window as the program does.
    void useCompanyWindow()
    {
        // Replaces the host's buyer picker with one that opens the real company form as a modal
        // window, so "Koperslijst" tests can act inside it.
        host.env.selectBuyer = [this](QWidget* owner, const QString& ean) {
            return core::TKoperNummersForm::pickBuyer(*mod, *reg, dialogs, {}, owner, ean);
        };
    }

    // The page on screen as the note shows its tab.
    static void showShown(BBPage& page)
    {
        // Giving the page a size, showing it and calling onShown fills its lookups as they are
        // filled when the user opens the tab.
        page.resize(900, 600);
        page.show();
        page.onShown();
    }

    // Adds a note for auction 3 with the given number of partijen and opens it for editing. It
    // returns the note's ID for later SQL checks.
    qint64 editNewNote(int partijen)
    {
        const qint64 id = addNote(3, QStringLiteral("000101"), partijen);
        editNote(id);
        return id;
    }

    // The first grid column whose band caption is band.
    static int bandColumn(const QAbstractItemModel* model, const QString& band, int nth = 0)
    {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == band && nth-- == 0)
                return c;
        return -1;
    }

    // Reads the stored value of one AVBRIEVEN column straight from the database, bypassing the
    // datasets. This shows what a post actually wrote. The column name is spliced into the SQL
    // text; only the ID is bound.
    QVariant noteSql(const char* column, qint64 id)
    {
        return conn.scalar(QStringLiteral("SELECT %1 FROM AVBRIEVEN WHERE ID = :ID").arg(QLatin1String(column)),
                           {{QStringLiteral("ID"), id}});
    }

    FakeHost host;
};

// Each partij takes two grid rows: the first line of every band, then the second line. Partij n
// therefore sits at rows 2(n-1) and 2(n-1)+1. With two partijen the model has 4 rows, and partij 2
// is rows 2 and 3.
TEST_F(NoteTabsTest, partijenGridShowsTwoRowsPerPartijAndWritesTheFieldOfTheEditedRow)
{
    const qint64 id = editNewNote(2);
    // Partij 2 is given a colour and a per-bunch count in the database, so the grid must read them
    // from the refreshed dataset rather than from defaults.
    exec("UPDATE AVPARTIJEN SET KLEUR = 'rood', PERBOS = 10 WHERE IDAVB = :A AND PARTIJNR = 2",
         {{QStringLiteral("A"), id}});
    mod->tbEditAVpartijen().refresh();
    PartijenPage page(host);
    auto* grid = page.findChild<QTableView*>(QStringLiteral("PartijenGrid"));
    ASSERT_NE(grid, nullptr);
    QAbstractItemModel* model = grid->model();
    ASSERT_EQ(model->rowCount(), 4);

    // Band captions name both lines, split by the slash: "Kleur/per Bos" is colour on the first
    // line and per bunch on the second.
    const int kleur = bandColumn(model, QStringLiteral("Kleur/per Bos"));
    const int product = bandColumn(model, QStringLiteral("Product/Code"));
    const int perFust = bandColumn(model, QStringLiteral("Per fst/Tot."));
    const int partij = bandColumn(model, QStringLiteral("Ptij/Snelcode"));
    ASSERT_GE(kleur, 0);
    EXPECT_EQ(model->index(2, kleur).data().toString(), QStringLiteral("rood"));
    EXPECT_EQ(model->index(3, kleur).data().toString(), QStringLiteral("10"));
    EXPECT_EQ(model->index(2, partij).data().toString(), QStringLiteral("2"));
    // The product shows by name on the first row and by code on the second.
    EXPECT_EQ(model->index(0, product).data().toString(), QStringLiteral("Roos Avalanche"));
    EXPECT_EQ(model->index(1, product).data().toString(), QStringLiteral("100"));
    EXPECT_EQ(model->index(1, perFust).data().toString(), QStringLiteral("200")); // 4 x 50

    // Second row of partij 2 writes PERBOS of partij 2, not of the current partij 1.
    db::Dataset& p = mod->tbEditAVpartijen();
    // Partij 1 is made current, so the write to row 3 must move the dataset to partij 2 before
    // storing PERBOS there.
    p.first();
    ASSERT_TRUE(model->setData(model->index(3, kleur), 12));
    EXPECT_EQ(p.value(QStringLiteral("PARTIJNR")).toInt(), 2);
    EXPECT_EQ(p.value(QStringLiteral("PERBOS")).toInt(), 12);
    // Choosing the product by name writes its code; an inactive product still shows its name.
    ASSERT_TRUE(model->setData(model->index(2, product), 200));
    EXPECT_EQ(p.value(QStringLiteral("PRODUCTCODE")).toInt(), 200);
    EXPECT_EQ(model->index(2, product).data().toString(), QStringLiteral("Tulp Strong Gold"));
    // Posting writes the edited partij. The SQL read then confirms that the value 12 reached
    // partij 2's stored row.
    ASSERT_TRUE(p.post());
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT PERBOS FROM AVPARTIJEN WHERE IDAVB = :A AND PARTIJNR = 2"),
                          {{QStringLiteral("A"), id}})
                  .toInt(),
              12);

    // Computed and numbering cells cannot be edited; their text is greyed.
    for (const QModelIndex& ro : {model->index(0, partij), model->index(1, perFust)}) {
        EXPECT_FALSE(model->flags(ro) & Qt::ItemIsEditable);
        EXPECT_TRUE(ro.data(Qt::ForegroundRole).isValid());
    }
    // The second line of the partij band is the quick code, which stays editable.
    EXPECT_TRUE(model->flags(model->index(1, partij)) & Qt::ItemIsEditable); // Snelcode

    // Hints: the cell's caption, else the general text.
    EXPECT_EQ(model->index(1, perFust).data(Qt::ToolTipRole).toString(), QStringLiteral("Totaal aantal deze partij"));
    EXPECT_TRUE(grid->toolTip().startsWith(QStringLiteral("Betekenis koppen: voor schuine streep = 1e regel,\r\n")));
}

// The container's price from AFLEVFUST is copied into PFUSTPRIJS only when the PFUSTPRIJS column
// is visible. When it is hidden, the field keeps its value, 0 here.
TEST_F(NoteTabsTest, choosingAContainerCopiesItsPriceOnlyWhileTheCostBandShows)
{
    exec("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, VOORRAAD, PRIJS) VALUES (581, 'Emmer', 10, 0.35)");
    editNewNote(1);
    PartijenPage page(host);
    QAbstractItemModel* model = static_cast<QTableView*>(page.gridWidget())->model();
    const int fust = bandColumn(model, QStringLiteral("Fstn/code"));
    db::Dataset& p = mod->tbEditAVpartijen();

    struct Case
    {
        bool bandVisible;
        double expected;
    };
    // Hidden first, expecting 0.0; then visible, expecting 0.35 from the seeded container 581.
    for (const Case& c : {Case{false, 0.0}, Case{true, 0.35}}) {
        page.setColumnVisible(QStringLiteral("PFUSTPRIJS"), c.bandVisible);
        // Discarding the previous case's edit keeps the second case from starting with a price
        // already copied.
        if (p.isEditing())
            p.cancel();
        // Row 1 is the second line of partij 1, where the "Fstn/code" band holds the container
        // code.
        ASSERT_TRUE(model->setData(model->index(1, fust), 581)) << c.bandVisible;
        EXPECT_EQ(p.value(QStringLiteral("FUSTCODE")).toInt(), 581);
        EXPECT_DOUBLE_EQ(p.value(QStringLiteral("PFUSTPRIJS")).toDouble(), c.expected) << c.bandVisible;
    }
}

// A grid edit asks the host to fill the follow cart numbers only while host.active is set. The
// counter stays at 0 for the first edit and rises after the flag is turned on.
TEST_F(NoteTabsTest, gridChangesFillTheFollowCartNumbersOnlyForTheActiveEditor)
{
    editNewNote(1);
    PartijenPage page(host);
    QAbstractItemModel* model = static_cast<QTableView*>(page.gridWidget())->model();
    const int kleur = bandColumn(model, QStringLiteral("Kleur/per Bos"));

    ASSERT_TRUE(model->setData(model->index(0, kleur), QStringLiteral("wit")));
    EXPECT_EQ(host.followCartFills, 0);
    host.active = true;
    ASSERT_TRUE(model->setData(model->index(0, kleur), QStringLiteral("geel")));
    EXPECT_GT(host.followCartFills, 0);
}

// Partij 1 uses sort characteristic 1 and partij 3 uses characteristic 3. Reading all stored
// partijen therefore shows columns 1 and 3 and hides 2 and 4.
TEST_F(NoteTabsTest, sortColumnsShowWherePartijenUseThem)
{
    const qint64 id = editNewNote(3);
    exec("UPDATE AVPARTIJEN SET SK1 = 'S20', SK1VALUE = '060' WHERE IDAVB = :A AND PARTIJNR = 1",
         {{QStringLiteral("A"), id}});
    exec("UPDATE AVPARTIJEN SET SK3 = 'S21' WHERE IDAVB = :A AND PARTIJNR = 3", {{QStringLiteral("A"), id}});
    db::Dataset& p = mod->tbEditAVpartijen();
    p.refresh();
    PartijenPage page(host);

    // With false, the columns follow what the stored partijen use. SK3 is set without a value, yet
    // its value column still shows.
    page.UpdateSortColumns(false);
    EXPECT_TRUE(page.sortColumnVisible(1));
    EXPECT_FALSE(page.sortColumnVisible(2));
    EXPECT_TRUE(page.sortColumnVisible(3));
    EXPECT_FALSE(page.sortColumnVisible(4));
    EXPECT_TRUE(page.isColumnVisible(QStringLiteral("SK3VALUE")));

    // The current partij adds its own columns and, with several partijen, hides none.
    p.setRecNo(2);
    ASSERT_TRUE(p.edit());
    p.fieldByName(QStringLiteral("SK4")).setValue(QStringLiteral("S22"));
    // With true, the current partij's unsaved SK4 is added, so column 4 appears. With three
    // partijen the columns of the others stay shown as well.
    page.UpdateSortColumns(true);
    EXPECT_TRUE(page.sortColumnVisible(1));
    EXPECT_TRUE(page.sortColumnVisible(4));
    // Reading all partijen leaves the current one where it was, still in edit.
    page.UpdateSortColumns(false);
    EXPECT_EQ(p.recNo(), 2);
    EXPECT_TRUE(p.isEditing());
    EXPECT_TRUE(page.sortColumnVisible(4));
    p.cancel();
}

// With one partij, columns the partij does not use are hidden, even when they were shown before.
// All four are made visible first, and afterwards only column 2 (SK2 = S21) remains.
TEST_F(NoteTabsTest, aSinglePartijShowsOnlyItsOwnSortColumns)
{
    const qint64 id = editNewNote(1);
    exec("UPDATE AVPARTIJEN SET SK2 = 'S21' WHERE IDAVB = :A", {{QStringLiteral("A"), id}});
    mod->tbEditAVpartijen().refresh();
    PartijenPage page(host);
    for (int n = 1; n <= 4; ++n)
        page.setColumnVisible(QStringLiteral("SK%1VALUE").arg(n), true);
    page.UpdateSortColumns(true);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(page.sortColumnVisible(n), n == 2) << n;
}

// The table text has two CRLF-separated lines per partij with tab-separated cells. It starts with
// the partij number on the first line and leaves the second line's first cell empty.
TEST_F(NoteTabsTest, copiedTableHasTwoTabSeparatedLinesPerPartij)
{
    const qint64 id = editNewNote(2);
    exec("UPDATE AVPARTIJEN SET KLEUR = 'rood', BBPRIJS = 0.125 WHERE IDAVB = :A AND PARTIJNR = 1",
         {{QStringLiteral("A"), id}});
    mod->tbEditAVpartijen().refresh();
    PartijenPage page(host);
    // Numbers follow the default locale. Under Dutch settings 0.125 is written "0,125". The
    // default is restored straight away so later tests format with a point.
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    const QString text = page.tableText();
    QLocale::setDefault(QLocale::c());
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    const QStringList first = lines[0].split(u'\t');
    const QStringList second = lines[1].split(u'\t');
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(first.mid(0, 3), (QStringList{QStringLiteral("1"), QStringLiteral("Roos Avalanche"), QStringLiteral("rood")}));
    // The second line starts with an empty partij cell and then the product code, mirroring the
    // grid's name/code split.
    EXPECT_EQ(second.mid(0, 2), (QStringList{QString(), QStringLiteral("100")}));
    EXPECT_TRUE(first.contains(QStringLiteral("0,125"))) << qPrintable(lines[0]);
    EXPECT_TRUE(first.contains(QStringLiteral("PosA/B/C:")));
    // Partij 2's first line is the third line of the text, since each partij adds two lines.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2\t")));

    // Copying puts exactly the table text on the system clipboard.
    page.copyTableToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), page.tableText());
}

// Prices keep at least two and at most four decimals, rounding beyond that: 2.34567 becomes
// 2.3457, while 0.125 and 12.0001 keep their digits. The C locale makes the separator a point.
TEST(NoteTabsFormat, pricesShowTwoToFourDecimals)
{
    QLocale::setDefault(QLocale::c());
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.00"}, {1.5, "1.50"}, {0.125, "0.125"}, {2.34567, "2.3457"}, {12.0001, "12.0001"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(FormatPrice(value), QLatin1String(expected)) << value;
}

// The sort-characteristic grid has one row per partij. Each characteristic occupies three adjacent
// columns, code then description then value, starting at column 1.
TEST_F(NoteTabsTest, sortGridDescriptionChoiceSetsTheCode)
{
    editNewNote(1);
    SortKenmPage page(host);
    auto* grid = page.findChild<QTableView*>(QStringLiteral("SortKenmGrid"));
    ASSERT_NE(grid, nullptr);
    QAbstractItemModel* model = grid->model();
    ASSERT_EQ(model->rowCount(), 1);
    ASSERT_EQ(model->columnCount(), 31);
    // Sort characteristic 5: code, description, value.
    const int code = 1 + 4 * 3;
    EXPECT_FALSE(model->flags(model->index(0, code)) & Qt::ItemIsEditable);
    // Choosing a description by its code writes SK5. The read-only code column then shows S21 and
    // the description column shows its text from SORTCODES.
    ASSERT_TRUE(model->setData(model->index(0, code + 1), QStringLiteral("S21")));
    EXPECT_EQ(mod->tbEditAVpartijen().value(QStringLiteral("SK5")).toString(), QStringLiteral("S21"));
    EXPECT_EQ(model->index(0, code).data().toString(), QStringLiteral("S21"));
    EXPECT_EQ(model->index(0, code + 1).data().toString(), QStringLiteral("Gewicht"));
    ASSERT_TRUE(model->setData(model->index(0, code + 2), QStringLiteral("050")));
    EXPECT_EQ(mod->tbEditAVpartijen().value(QStringLiteral("SK5VALUE")).toString(), QStringLiteral("050"));
}

// A location ID is kind 1 when it is empty, blank or only digits with surrounding spaces allowed.
// It is kind 2 as soon as it holds a letter, a sign or a decimal point.
TEST(NoteTabsIncoterms, kindOfALocationId)
{
    const std::pair<const char*, int> cases[] = {
        {"", 1}, {"   ", 1}, {"8712345678901", 1}, {"42", 1}, {" 7 ", 1},
        {"NL", 2}, {"-5", 2}, {"12a", 2}, {"+5", 2}, {"1.5", 2},
    };
    for (const auto& [id, kind] : cases)
        EXPECT_EQ(IncotermsLocKindOf(QLatin1String(id)), kind) << id;
}

// Filling the description looks the ID up by its kind. A known location gives the location's name,
// a country code gives the country name, and an unknown location or code leaves the field as it
// was.
TEST_F(NoteTabsTest, incotermsDescriptionComesFromTheLocationOrTheCountry)
{
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES ('8712345000001', 'Veiling', 'B', 1)");
    exec("INSERT INTO EANLOCNRS (EANLOC, EANCOM, POSTALCODE, CITY, COUNTRYCODE, LOCNAME, \"ACTIVE\") VALUES "
         "('8712345678901', '8712345000001', '2671', 'Naaldwijk', 'NL', 'Veilingcomplex Naaldwijk Noord', 1)");
    exec("UPDATE OR INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES ('NL', 'Nederland') MATCHING (UDBCODE)");
    const qint64 id = editNewNote(1);
    BBPage page(host);
    db::Dataset& note = mod->tbEditAVbrieven();

    struct Case
    {
        const char* locId;
        const char* descr; // expected; nullptr: unchanged
    };
    const Case cases[] = {
        {"8712345678901", "Veilingcomplex Na"}, // the location's name, cut to the field's 17 characters
        {"NL", "Nederland"},
        {"8712345678999", nullptr}, // unknown location
        {"ABC", nullptr},
    };
    for (const Case& c : cases) {
        // Each case needs the note in edit. The first case starts editing and the later ones reuse
        // the open edit.
        ASSERT_TRUE(note.isEditing() || note.edit());
        // The previous text is set first, so a case that changes nothing is seen as still holding
        // "vorig".
        note.fieldByName(QStringLiteral("INCOTERMSLOCDESCR")).setValue(QStringLiteral("vorig"));
        note.fieldByName(QStringLiteral("INCOTERMSLOCID")).setValue(QLatin1String(c.locId));
        page.fillIncotermsLocDescr();
        EXPECT_EQ(note.value(QStringLiteral("INCOTERMSLOCDESCR")).toString(),
                  c.descr ? QLatin1String(c.descr) : QLatin1String("vorig"))
            << c.locId;
    }
    // The last case left "vorig", so that is what the post stores.
    ASSERT_TRUE(note.post());
    EXPECT_EQ(noteSql("INCOTERMSLOCDESCR", id).toString(), QStringLiteral("vorig"));
}

// Switching the Incoterms kind clears INCOTERMSLOCID only when its value belongs to the other
// kind. Passing 0 derives the kind from the value present, so "NL" gives kind 2 and checks the
// country button.
TEST_F(NoteTabsTest, switchingTheIncotermsKindClearsOnlyAValueOfTheOtherKind)
{
    editNewNote(1);
    BBPage page(host);
    db::Dataset& note = mod->tbEditAVbrieven();
    auto* gln = page.findChild<QAbstractButton*>(QStringLiteral("IncotermsGLN"));
    auto* land = page.findChild<QAbstractButton*>(QStringLiteral("IncotermsLand"));
    ASSERT_TRUE(gln && land);

    ASSERT_TRUE(note.edit());
    note.fieldByName(QStringLiteral("INCOTERMSLOCID")).setValue(QStringLiteral("NL"));
    page.SetIncotermsLocKind(0);
    EXPECT_EQ(page.incotermsLocKind(), 2);
    EXPECT_TRUE(land->isChecked());
    // Setting the kind the value already has keeps the value.
    page.SetIncotermsLocKind(2);
    EXPECT_EQ(note.value(QStringLiteral("INCOTERMSLOCID")).toString(), QStringLiteral("NL"));

    // The GLN button switches to kind 1, and the country code "NL" no longer fits, so it is
    // cleared.
    gln->click();
    EXPECT_EQ(page.incotermsLocKind(), 1);
    EXPECT_TRUE(note.value(QStringLiteral("INCOTERMSLOCID")).isNull());

    note.fieldByName(QStringLiteral("INCOTERMSLOCID")).setValue(QStringLiteral("8712345678901"));
    page.SetIncotermsLocKind(1);
    EXPECT_EQ(note.value(QStringLiteral("INCOTERMSLOCID")).toString(), QStringLiteral("8712345678901"));
    // The reverse: a digits-only location ID is cleared when the country button is clicked.
    land->click();
    EXPECT_TRUE(note.value(QStringLiteral("INCOTERMSLOCID")).isNull());
    note.cancel();
}

// Seeds one active buyer, one inactive buyer and one active company with role C. The buyer list
// shows role B only, so it has 1 row with "Alleen actieve" and 2 rows without, never the carrier.
TEST_F(NoteTabsTest, buyerLookupFollowsAlleenActieveAndShowsTheChosenBuyersData)
{
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\", EMAIL_EKT, NADFLA) VALUES "
         "('8712345000001', 'Bloemen BV', 123456, 'B', 1, 'ekt@bloemen.nl', 7)");
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") VALUES "
         "('8712345000002', 'Oud BV', 222222, 'B', 0)");
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES ('8712345000003', 'Trans', 'C', 1)");
    const qint64 id = editNewNote(1);
    BBPage page(host);
    page.onShown();
    auto* select = page.findChild<LookupCombo*>(QStringLiteral("KoperSelecteer"));
    ASSERT_NE(select, nullptr);

    page.setActiveBuyersOnly(true);
    // The combo fills its rows when its popup is about to open. Emitting the signal is therefore
    // what makes rowCount reflect the current filter.
    emit select->aboutToShowPopup();
    EXPECT_EQ(select->rowCount(), 1);
    page.setActiveBuyersOnly(false);
    emit select->aboutToShowPopup();
    ASSERT_EQ(select->rowCount(), 2);

    const int row = select->findKey(QStringLiteral("8712345000001"));
    ASSERT_GE(row, 0);
    // Selecting a row writes its EAN to EANBUYER and fills the buyer's e-mail, FH number and
    // NADFLA fields from the company row.
    select->setCurrentIndex(row);
    emit select->activated(row);
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("EANBUYER")).toString(), QStringLiteral("8712345000001"));
    EXPECT_EQ(page.findChild<QLineEdit*>(QStringLiteral("KoperEmailEKT"))->text(), QStringLiteral("ekt@bloemen.nl"));
    EXPECT_EQ(page.findChild<QLineEdit*>(QStringLiteral("KoperNr_FH"))->text(), QStringLiteral("123456"));
    EXPECT_EQ(page.findChild<QLineEdit*>(QStringLiteral("EKT_NADFLA_LU"))->text(), QStringLiteral("7"));
    ASSERT_TRUE(mod->tbEditAVbrieven().post());
    EXPECT_EQ(noteSql("EANBUYER", id).toString(), QStringLiteral("8712345000001"));
}

// The Koperslijst button is enabled only when the host offers a selectBuyer callback. The first
// page, built without one, is destroyed at the end of its block before the second page is built.
TEST_F(NoteTabsTest, koperslijstPostsTheChosenBuyerAndIsOffWithoutTheList)
{
    const qint64 id = editNewNote(1);
    {
        BBPage page(host);
        EXPECT_FALSE(page.findChild<QAbstractButton*>(QStringLiteral("KoperslijstButton"))->isEnabled());
    }
    QString askedFor = QStringLiteral("unset");
    // The stub records what the page asked for and always answers with a fixed EAN. The note has
    // no buyer yet, so an empty string is passed.
    host.env.selectBuyer = [&](QWidget*, const QString& ean) -> std::optional<QString> {
        askedFor = ean;
        return QStringLiteral("8712345000009");
    };
    BBPage page(host);
    auto* button = page.findChild<QAbstractButton*>(QStringLiteral("KoperslijstButton"));
    ASSERT_TRUE(button->isEnabled());
    // A chosen buyer is posted at once, which is why the dataset is no longer editing and the
    // stored row already holds the EAN.
    button->click();
    EXPECT_EQ(askedFor, QString());
    EXPECT_FALSE(mod->tbEditAVbrieven().isEditing());
    EXPECT_EQ(noteSql("EANBUYER", id).toString(), QStringLiteral("8712345000009"));
    EXPECT_EQ(page.findChild<QLineEdit*>(QStringLiteral("EANBUYER"))->text(), QStringLiteral("8712345000009"));
}

// Drives the real company window. With ActiveEANcomOnly set, the inactive "Kwekerij Slaap" is
// hidden at first, so the box must be unticked by hand before the search finds it.
TEST_F(NoteTabsTest, koperslijstPicksTheBuyerInTheCompanyWindow)
{
    const qint64 id = editNewNote(1);
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES (8712345000001, 'Bloemenhandel Actief', 'B', 1)");
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES (8712345000002, 'Kwekerij Slaap', 'B', 0)");
    reg->write(keys::ActiveEANcomOnly, true);
    useCompanyWindow();
    BBPage page(host);
    page.resize(900, 600);
    page.show();
    // In the window: search the inactive company (the box goes off by hand) and select it.
    bool picked = false;
    // The button's click blocks in the modal window's event loop. A zero-delay timer set
    // beforehand runs inside that loop, where the window is the active modal widget. An assertion
    // in the lambda leaves only the lambda, so picked is checked afterwards.
    QTimer::singleShot(0, &page, [&] {
        auto* picker = qobject_cast<core::TKoperNummersForm*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        picker->activeOnlyBox()->click();
        picker->searchField()->setText(QStringLiteral("slaap"));
        picker->search();
        // When KV_SCREENSHOT_DIR is set, images of the window and of the note are saved there.
        // Without it, nothing is written.
        const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            picker->grab().save(shots + QStringLiteral("/buyer-picker.png"));
        picked = true;
        picker->findChild<QPushButton*>(QStringLiteral("SelecteerBtn"))->click();
    });
    page.findChild<QAbstractButton*>(QStringLiteral("KoperslijstButton"))->click();
    ASSERT_TRUE(picked);
    EXPECT_EQ(noteSql("EANBUYER", id).toString(), QStringLiteral("8712345000002"));
    EXPECT_EQ(page.findChild<QLineEdit*>(QStringLiteral("EANBUYER"))->text(), QStringLiteral("8712345000002"));
    const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        page.grab().save(shots + QStringLiteral("/buyer-in-note.png"));
}

// Types text into a cell of the company window's grid and leaves the cell with Tab, as a user does.
void typeCell(core::TKoperNummersForm& picker, int row, const char* field, const QString& text)
{
    // F2 opens the cell editor. Ctrl+A selects its text so the typed text replaces it, and Tab
    // leaves the cell, which hands the value to the model as a user's edit would.
    QTableView* view = picker.grid()->view();
    const QModelIndex index = view->model()->index(row, picker.grid()->columnOfField(QLatin1String(field)));
    view->setCurrentIndex(index);
    QTest::keyClick(view, Qt::Key_F2);
    QWidget* editor = view->indexWidget(index);
    ASSERT_TRUE(editor) << field;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Tab);
}

// Three rounds through the company window: rename a buyer, add a new one, and find an inactive
// one. After each Selecteer the note stores the EAN and shows the name and FH number as they now
// are. The page's own "Alleen actieve" stays ticked even though the window's box was unticked.
TEST_F(NoteTabsTest, koperslijstShowsTheChosenBuyerAsEditedInTheCompanyWindow)
{
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") VALUES "
         "(8712345000001, 'Bloemen BV', 123456, 'B', 1)");
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") VALUES "
         "(8712345000003, 'Slapend BV', 333333, 'B', 0)");
    const qint64 id = editNewNote(1);
    useCompanyWindow();
    BBPage page(host);
    showShown(page);
    auto* name = page.findChild<LookupCombo*>(QStringLiteral("KoperSelecteer"));
    auto* number = page.findChild<QLineEdit*>(QStringLiteral("KoperNr_FH"));
    ASSERT_TRUE(name && number);

    // While the note lists active buyers only: a buyer renamed, a new one added, an inactive one found, each
    // chosen with "Selecteer". The note shows the chosen buyer as it is now, an inactive one too, and the box
    // "Alleen actieve" stays as the user set it.
    page.setActiveBuyersOnly(true);
    enum Action { Rename, Add, Find };
    struct Case
    {
        Action action;
        const char* ean;
        const char* name;
        const char* fhnr;
        bool activeOnlyAfter;
    };
    for (const Case& c : {Case{Rename, "8712345000001", "Bloemen en Zo", "123456", true},
                          Case{Add, "8712345000002", "Nieuwe Koper BV", "654321", true},
                          Case{Find, "8712345000003", "Slapend BV", "333333", true}}) {
        bool picked = false;
        QTimer::singleShot(0, &page, [&] {
            auto* picker = qobject_cast<core::TKoperNummersForm*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            QTableView* view = picker->grid()->view();
            switch (c.action) {
            case Rename:
                typeCell(*picker, view->currentIndex().row(), "COMPANY_NAME", QLatin1String(c.name));
                break;
            case Add:
                // A new row is inserted through the window's navigator, then its EAN, name and FH
                // number are typed in that order into the new current row.
                picker->findChild<QAbstractButton*>(QStringLiteral("NavInsert"))->click();
                typeCell(*picker, view->currentIndex().row(), "EAN", QLatin1String(c.ean));
                typeCell(*picker, view->currentIndex().row(), "COMPANY_NAME", QLatin1String(c.name));
                typeCell(*picker, view->currentIndex().row(), "FHNR", QLatin1String(c.fhnr));
                break;
            case Find:
                // The window's box is unticked only when ticked; clicking it unconditionally could
                // re-tick it.
                if (picker->activeOnlyBox()->isChecked())
                    picker->activeOnlyBox()->click();
                picker->searchField()->setText(QLatin1String(c.name));
                picker->search();
                break;
            }
            picked = true;
            picker->findChild<QPushButton*>(QStringLiteral("SelecteerBtn"))->click();
        });
        page.findChild<QAbstractButton*>(QStringLiteral("KoperslijstButton"))->click();
        ASSERT_TRUE(picked) << c.name;
        // Any error dialog raised during the round is joined into the failure message.
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
        EXPECT_EQ(noteSql("EANBUYER", id).toString(), QLatin1String(c.ean));
        EXPECT_EQ(name->currentText(), QLatin1String(c.name));
        EXPECT_EQ(number->text(), QLatin1String(c.fhnr)) << c.name;
        EXPECT_EQ(page.activeBuyersOnly(), c.activeOnlyAfter) << c.name;
    }
}

// With many companies, the buyer list costs what it shows: "Koperslijst" reads the companies once, and after a
// rename and "Selecteer" only the changed buyer is read again, while the note and its drop-down show the new
// name; the drop-down is not filled with every buyer until it is opened.
TEST_F(NoteTabsTest, koperslijstReadsTheCompaniesOnceAndAfterwardsOnlyWhatChanged)
{
    constexpr int kCompanies = 4000;
    conn.executeScript(QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                      "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") VALUES "
                                      "(8700000000000 + :I, 'Koper ' || :I, :I, 'B', 1); I = I + 1; END END^\n"
                                      "SET TERM ; ^\nCOMMIT;")
                           .arg(kCompanies));
    const qint64 id = editNewNote(1);
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET EANBUYER = 8700000000007 WHERE ID = :I"), {{QStringLiteral("I"), id}});
    mod->tbEditAVbrieven().refresh();
    useCompanyWindow();
    BBPage page(host);
    showShown(page);
    auto* name = page.findChild<LookupCombo*>(QStringLiteral("KoperSelecteer"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->currentText(), QStringLiteral("Koper 7"));
    EXPECT_LE(name->rowCount(), 1);

    // The read counter is sampled before the window opens, after the rename inside it, and after
    // Selecteer.
    const qint64 before = recordsRead();
    qint64 atSelect = 0;
    bool picked = false;
    QTimer::singleShot(0, &page, [&] {
        auto* picker = qobject_cast<core::TKoperNummersForm*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        typeCell(*picker, picker->grid()->view()->currentIndex().row(), "COMPANY_NAME", QStringLiteral("Koper Zeven"));
        atSelect = recordsRead();
        picked = true;
        picker->findChild<QPushButton*>(QStringLiteral("SelecteerBtn"))->click();
    });
    page.findChild<QAbstractButton*>(QStringLiteral("KoperslijstButton"))->click();
    ASSERT_TRUE(picked);
    const qint64 after = recordsRead();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(name->currentText(), QStringLiteral("Koper Zeven"));
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("KoperNaam")).toString(), QStringLiteral("Koper Zeven"));
    EXPECT_LE(name->rowCount(), 1);
    // Less than 1.5 × 4000 = 6000 reads allows the companies to be read only once by the window.
    // After Selecteer, less than 4000 / 10 = 400 reads allows only the changed buyer to be read
    // again.
    EXPECT_LT(atSelect - before, kCompanies * 3 / 2) << "the company window read the companies more than once";
    EXPECT_LT(after - atSelect, kCompanies / 10) << "the companies were read again after Selecteer";

    // Opened, the drop-down lists every buyer.
    emit name->aboutToShowPopup();
    EXPECT_EQ(name->rowCount(), kCompanies);
}

TEST_F(NoteTabsTest, theBuyerDropDownIsFilledOnceAndAgainOnlyWhenTheCompaniesChange)
{
    constexpr int kCompanies = 4000;
    conn.executeScript(QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                      "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") VALUES "
                                      "(8700000000000 + :I, 'Koper ' || :I, :I, 'B', IIF(MOD(:I, 4) = 0, 0, 1)); "
                                      "I = I + 1; END END^\nSET TERM ; ^\nCOMMIT;")
                           .arg(kCompanies));
    editNewNote(1);
    auto page = std::make_unique<BBPage>(host);
    showShown(*page);
    auto* select = page->findChild<LookupCombo*>(QStringLiteral("KoperSelecteer"));
    ASSERT_TRUE(select);
    page->setActiveBuyersOnly(false);
    // Each opening: the resets of the list's rows and what was read for them.
    const auto open = [&](LookupCombo* box) {
        QSignalSpy resets(box->model(), &QAbstractItemModel::modelReset);
        const qint64 before = recordsRead();
        emit box->aboutToShowPopup();
        return std::pair<int, qint64>(int(resets.count()), recordsRead() - before);
    };
    // The first opening builds the list with one reset.
    EXPECT_EQ(open(select).first, 1);
    EXPECT_EQ(select->rowCount(), kCompanies);
    // A second opening neither resets nor reads.
    EXPECT_EQ(open(select), (std::pair<int, qint64>(0, 0))) << "opened again, the list stays as it is";
    // Switching the filter rebuilds the rows once but reads nothing, so the filter works on rows
    // already held: 4000 - 1000 = 3000 remain.
    page->setActiveBuyersOnly(true);
    EXPECT_EQ(open(select), (std::pair<int, qint64>(1, 0)));
    EXPECT_EQ(select->rowCount(), kCompanies - kCompanies / 4);
    page->setActiveBuyersOnly(false);
    EXPECT_EQ(open(select), (std::pair<int, qint64>(1, 0)));

    // The next note's page makes no list of its own: the buyers' texts are kept with the buyers.
    page.reset();
    BBPage next(host);
    showShown(next);
    auto* nextSelect = next.findChild<LookupCombo*>(QStringLiteral("KoperSelecteer"));
    next.setActiveBuyersOnly(false);
    EXPECT_EQ(open(nextSelect).second, 0);
    EXPECT_EQ(nextSelect->rowCount(), kCompanies);

    // A company changed: the list is made again, once.
    exec("UPDATE EANCOMNRS SET COMPANY_NAME = 'Koper Zeven' WHERE EAN = 8700000000007");
    // After one company is changed and refreshed by its EAN, the next opening resets once and
    // shows the new name. The opening after that is again free.
    kv::HeadlessProgress progress;
    mod->refreshCompanies(QVariantList{8700000000007LL}, progress);
    EXPECT_EQ(open(nextSelect).first, 1);
    EXPECT_GE(nextSelect->findText(QStringLiteral("Koper Zeven")), 0);
    EXPECT_EQ(open(nextSelect), (std::pair<int, qint64>(0, 0)));
}

// Closing a note takes the "Alleen actieve" filters off the company and location lists (releaseLookups) without
// reading what they still hold back; the lists give every company once one is asked for.
TEST_F(NoteTabsTest, closingANoteReadsNoCompanyListWhole)
{
    constexpr int kCompanies = 4000;
    conn.executeScript(QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                      "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") VALUES "
                                      "(8700000000000 + :I, 'Bedrijf ' || :I, :I, IIF(MOD(:I, 2) = 0, 'B', 'C'), "
                                      "IIF(MOD(:I, 5) = 0, 0, 1)); "
                                      "INSERT INTO EANLOCNRS (EANLOC, EANCOM, LOCNAME, POSTALCODE, CITY, COUNTRYCODE, "
                                      "\"ACTIVE\") VALUES (8710000000000 + :I, 8700000000000 + :I, 'Locatie ' || :I, '1431', "
                                      "'Aalsmeer', 'NL', IIF(MOD(:I, 5) = 0, 0, 1)); "
                                      "I = I + 1; END END^\nSET TERM ; ^\nCOMMIT;")
                           .arg(kCompanies));
    editNewNote(1);
    {
        BBPage bb(host);
        showShown(bb);
        OverigPage overig(host);
        overig.onShown();
        const qint64 before = recordsRead();
        bb.releaseLookups();
        overig.releaseLookups();
        EXPECT_LT(recordsRead() - before, kCompanies / 4) << "a company or location list was read whole";
    }
    // Every buyer is there for the next note's drop-down, which reads the rest with its box.
    BBPage next(host);
    showShown(next);
    next.setActiveBuyersOnly(false);
    auto* select = next.findChild<LookupCombo*>(QStringLiteral("KoperSelecteer"));
    ASSERT_TRUE(select);
    emit select->aboutToShowPopup();
    EXPECT_EQ(select->rowCount(), kCompanies / 2);
    EXPECT_EQ(mod->tbEANkopersLU().recordCount(), kCompanies / 2);
    EXPECT_EQ(mod->tbEANlocLU().recordCount(), kCompanies);
}

// The Danish carts group is enabled only when LADINGDRAGER is 1. Null, 0, 2 and 3 all leave it
// disabled.
TEST_F(NoteTabsTest, danishContainerGroupIsEnabledForLoadCarrierOneOnly)
{
    editNewNote(1);
    FustPage page(host);
    auto* group = page.findChild<QGroupBox*>(QStringLiteral("DeenseWagensGroupBox"));
    ASSERT_NE(group, nullptr);
    db::Dataset& note = mod->tbEditAVbrieven();
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(), false}, {0, false}, {1, true}, {2, false}, {3, false}};
    for (const auto& [carrier, enabled] : cases) {
        ASSERT_TRUE(note.isEditing() || note.edit());
        note.fieldByName(QStringLiteral("LADINGDRAGER")).setValue(carrier);
        page.updateLadingdrager();
        EXPECT_EQ(group->isEnabled(), enabled) << carrier.toString().toStdString();
    }
    // Clicking a carrier of the user runs the rule at once.
    host.active = true;
    page.findChild<QAbstractButton*>(QStringLiteral("LADINGDRAGER1"))->click();
    EXPECT_EQ(note.value(QStringLiteral("LADINGDRAGER")).toInt(), 1);
    EXPECT_TRUE(group->isEnabled());
    page.findChild<QAbstractButton*>(QStringLiteral("LADINGDRAGER2"))->click();
    EXPECT_FALSE(group->isEnabled());
    note.cancel();
}

// When the note is not of the kind UpdateNoFustCharge is told it is, NOFUSTCHARGE is unticked and
// disabled. The unticking is a real field change that the post stores as 0.
TEST_F(NoteTabsTest, noFustChargeIsUntickedAndDisabledForNotesOtherThanBB)
{
    const qint64 id = editNewNote(1);
    exec("UPDATE AVBRIEVEN SET NOFUSTCHARGE = 1 WHERE ID = :ID", {{QStringLiteral("ID"), id}});
    mod->tbEditAVbrieven().refresh();
    FustPage page(host);
    auto* box = page.findChild<QCheckBox*>(QStringLiteral("NOFUSTCHARGE"));
    ASSERT_TRUE(box->isChecked());

    // With true, the stored tick stays and the box stays usable.
    page.UpdateNoFustCharge(true);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    page.UpdateNoFustCharge(false);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    ASSERT_TRUE(mod->tbEditAVbrieven().post());
    EXPECT_EQ(noteSql("NOFUSTCHARGE", id).toInt(), 0);
    // The box stays disabled when the note changes state.
    ASSERT_TRUE(mod->tbEditAVbrieven().edit());
    EXPECT_FALSE(box->isEnabled());
    mod->tbEditAVbrieven().cancel();
}

// The memos show one number per line with LF, while the stored text uses CRLF. The stored value
// may come back as bytes, so both forms are turned into text before comparing.
TEST_F(NoteTabsTest, cartNumberMemosStoreOneNumberPerLine)
{
    const qint64 id = editNewNote(1);
    FustPage page(host);
    for (const char* field : {"KARNRS", "RFIDWAGENNRS"}) {
        auto* memo = page.findChild<QPlainTextEdit*>(QLatin1String(field));
        ASSERT_NE(memo, nullptr) << field;
        // With focus in the memo, replacing its text starts editing the note, which the assertion
        // requires before posting.
        memo->setFocus();
        memo->setPlainText(QStringLiteral("1001\n1002"));
        ASSERT_TRUE(mod->tbEditAVbrieven().isEditing()) << field;
        ASSERT_TRUE(mod->tbEditAVbrieven().post()) << field;
        const QVariant stored = noteSql(field, id);
        const QString text = stored.typeId() == QMetaType::QByteArray ? QString::fromLatin1(stored.toByteArray())
                                                                      : stored.toString();
        EXPECT_EQ(text, QStringLiteral("1001\r\n1002")) << field;
    }
    // Shown again after a re-read, one number per line.
    mod->tbEditAVbrieven().refresh();
    EXPECT_EQ(page.findChild<QPlainTextEdit*>(QStringLiteral("RFIDWAGENNRS"))->toPlainText(),
              QStringLiteral("1001\n1002"));
}

// A name typed in a note's field with characters the database cannot hold: the note is not stored until the field
// is mended, and the message names the field as the window shows it.
TEST_F(NoteTabsTest, typedNoteFieldTheDatabaseCannotHoldIsRefusedByItsLabel)
{
    const qint64 id = editNewNote(1);
    FustPage page(host);
    // The group is made visible so the field can take mouse focus and typed keys.
    page.findChild<QGroupBox*>(QStringLiteral("DeenseWagensGroupBox"))->setVisible(true);
    page.show();
    auto* name = page.findChild<QLineEdit*>(QStringLiteral("NDANISHNAME"));
    ASSERT_NE(name, nullptr);
    QTest::mouseClick(name, Qt::LeftButton);
    kv::test::typeText(name, QStringLiteral("Hurtownia \u0141\u00f3d\u017a"));
    db::Dataset& note = mod->tbEditAVbrieven();
    try {
        note.post();
        ADD_FAILURE() << "posted";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Het veld \"Naam\" bevat tekens die de database niet kan bewaren: \"\u0141\", "
                                              "\"\u017a\".\r\nVervang of verwijder deze tekens."));
    }
    EXPECT_TRUE(note.isEditing());
    EXPECT_TRUE(noteSql("NDANISHNAME", id).isNull());
    name->selectAll();
    kv::test::typeText(name, QStringLiteral("Hurtownia \u00d3d"));
    ASSERT_TRUE(note.post());
    EXPECT_EQ(noteSql("NDANISHNAME", id).toString(), QStringLiteral("Hurtownia \u00d3d"));
}

// The label and tooltip of the related-note field switch between the Danish-follow wording (true)
// and the sample-partij wording (false).
TEST_F(NoteTabsTest, sampleLabelsFollowTheSampleBox)
{
    editNewNote(1);
    OverigPage page(host);
    auto* label = page.findChild<QLabel*>(QStringLiteral("RelatedAVBnrLabel"));
    auto* edit = page.findChild<QLineEdit*>(QStringLiteral("RelatedAVBnrDBMaskEdit"));
    ASSERT_TRUE(label && edit);
    page.updateSampleLabels(true);
    EXPECT_EQ(label->text(), QStringLiteral("Hoort bij (denenpartij) aanvoerbrief"));
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Vul aanvoerbrief nummer eerste denen volgbrief in"));
    page.updateSampleLabels(false);
    EXPECT_EQ(label->text(), QStringLiteral("Hoort bij monster partij aanvoerbrief"));
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Vul aanvoerbriefnummer monsterpartij in"));
}

// A chosen buyer or carrier that "Alleen actieve" hides in its list still shows by name: when the page shows,
// after its list was opened, and when the page shows again after the list was opened filtered.
TEST_F(NoteTabsTest, chosenInactiveBuyerAndCarrierShowByNameWhileAlleenActieveHidesThem)
{
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") VALUES "
         "('8712345000001', 'Bloemen BV', 123456, 'B', 1)");
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") VALUES "
         "('8712345000002', 'Oud BV', 222222, 'B', 0)");
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES ('8712345000003', 'Trans', 'C', 1)");
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES ('8712345000004', 'Oud Trans', 'C', 0)");
    const qint64 id = editNewNote(1);
    exec("UPDATE AVBRIEVEN SET EANBUYER = 8712345000002, CARRIER = '8712345000004' WHERE ID = :ID",
         {{QStringLiteral("ID"), id}});
    mod->tbEditAVbrieven().refresh();

    BBPage buyerPage(host);
    buyerPage.setActiveBuyersOnly(true);
    showShown(buyerPage);
    auto* buyer = buyerPage.findChild<LookupCombo*>(QStringLiteral("KoperSelecteer"));
    ASSERT_NE(buyer, nullptr);
    EXPECT_EQ(buyer->currentText(), QStringLiteral("Oud BV"));
    // Its number from the company list as well.
    EXPECT_EQ(buyerPage.findChild<QLineEdit*>(QStringLiteral("KoperNr_FH"))->text(), QStringLiteral("222222"));
    emit buyer->aboutToShowPopup();
    EXPECT_EQ(buyer->currentText(), QStringLiteral("Oud BV"));
    EXPECT_GE(buyer->findKey(QStringLiteral("8712345000001")), 0);
    // The filtered list has the active buyer plus the chosen inactive one, 2 rows, so the current
    // text can resolve.
    EXPECT_EQ(buyer->rowCount(), 2);
    buyerPage.onShown();
    EXPECT_EQ(buyer->currentText(), QStringLiteral("Oud BV"));
    EXPECT_EQ(noteSql("EANBUYER", id).toLongLong(), 8712345000002);

    OverigPage carrierPage(host);
    carrierPage.setActiveTransportOnly(true);
    carrierPage.onShown();
    auto* carrier = carrierPage.findChild<LookupCombo*>(QStringLiteral("CARRIER"));
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->currentText(), QStringLiteral("Oud Trans"));
    emit carrier->aboutToShowPopup();
    EXPECT_EQ(carrier->currentText(), QStringLiteral("Oud Trans"));
    carrierPage.onShown();
    EXPECT_EQ(carrier->currentText(), QStringLiteral("Oud Trans"));
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("CARRIER")).toString(), QStringLiteral("8712345000004"));
    mod->tbEditAVbrieven().cancel();
}

// The carrier list takes role C companies only, so the active buyer never appears. It has 1 row
// with "Alleen actieve" and 2 rows without. Choosing the inactive one writes its EAN to CARRIER.
TEST_F(NoteTabsTest, carrierLookupFollowsAlleenActieve)
{
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES ('8712345000003', 'Trans', 'C', 1)");
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES ('8712345000004', 'Oud', 'C', 0)");
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES ('8712345000005', 'Koper', 'B', 1)");
    const qint64 id = editNewNote(1);
    exec("UPDATE AVBRIEVEN SET CARRIER = '8712345000003' WHERE ID = :ID", {{QStringLiteral("ID"), id}});
    mod->tbEditAVbrieven().refresh();
    OverigPage page(host);
    page.onShown();
    auto* carrier = page.findChild<LookupCombo*>(QStringLiteral("CARRIER"));
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->currentText(), QStringLiteral("Trans")); // the stored carrier by name
    page.setActiveTransportOnly(true);
    emit carrier->aboutToShowPopup();
    EXPECT_EQ(carrier->rowCount(), 1);
    page.setActiveTransportOnly(false);
    emit carrier->aboutToShowPopup();
    EXPECT_EQ(carrier->rowCount(), 2);
    const int row = carrier->findKey(QStringLiteral("8712345000004"));
    ASSERT_GE(row, 0);
    carrier->setCurrentIndex(row);
    emit carrier->activated(row);
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("CARRIER")).toString(), QStringLiteral("8712345000004"));
    mod->tbEditAVbrieven().cancel();
}

} // namespace

namespace {

// Builds the cell's editor as the delegate would for editing and collects its non-empty item
// texts. An editor that is not a combo gives an empty list. The editor is deleted when the
// function returns.
QStringList editorItems(QTableView* grid, const QModelIndex& index)
{
    std::unique_ptr<QWidget> editor(grid->itemDelegate()->createEditor(grid->viewport(), QStyleOptionViewItem(), index));
    auto* box = qobject_cast<QComboBox*>(editor.get());
    QStringList items;
    for (int i = 0; box && i < box->count(); ++i)
        if (!box->itemText(i).isEmpty())
            items << box->itemText(i);
    return items;
}

// Each sort-characteristic cell lists only the values of the code its own partij uses: S20 for
// partij 2 and S21 for partij 1. Each item is "value  description" with two spaces. The product
// editor lists all products unless ActiveArtikelCodesOnly is set.
TEST_F(NoteTabsTest, dropDownsListTheValuesOfTheCellsCharacteristicAndTheProductsTheSettingAllows)
{
    exec("INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S20', '060', '60 cm')");
    exec("INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S20', '070', '70 cm')");
    exec("INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S21', '010', '10 g')");
    const qint64 id = editNewNote(2);
    exec("UPDATE AVPARTIJEN SET SK1 = 'S20' WHERE IDAVB = :A AND PARTIJNR = 2", {{QStringLiteral("A"), id}});
    exec("UPDATE AVPARTIJEN SET SK1 = 'S21' WHERE IDAVB = :A AND PARTIJNR = 1", {{QStringLiteral("A"), id}});
    mod->tbEditAVpartijen().refresh();
    PartijenPage page(host);
    auto* grid = static_cast<QTableView*>(page.gridWidget());
    QAbstractItemModel* model = grid->model();
    const int sk1 = bandColumn(model, QStringLiteral("Sorteerkenmerken"));
    const int product = bandColumn(model, QStringLiteral("Product/Code"));

    // Partij 2 (rows 2 and 3) uses S20: only its values, whatever partij was current.
    mod->tbEditAVpartijen().first();
    EXPECT_EQ(editorItems(grid, model->index(3, sk1)),
              (QStringList{QStringLiteral("060  60 cm"), QStringLiteral("070  70 cm")}));
    EXPECT_EQ(mod->tbEditAVpartijen().recNo(), 2);
    EXPECT_EQ(editorItems(grid, model->index(1, sk1)), (QStringList{QStringLiteral("010  10 g")}));

    EXPECT_EQ(editorItems(grid, model->index(0, product)),
              (QStringList{QStringLiteral("Roos Avalanche"), QStringLiteral("Tulp Strong Gold")}));
    reg->writeBool(QStringLiteral("ActiveArtikelCodesOnly"), true);
    EXPECT_EQ(editorItems(grid, model->index(0, product)), (QStringList{QStringLiteral("Roos Avalanche")}));
}

// Insert adds a partij in insert state, which makes the grid 4 rows. Cancel removes it and returns
// to the original partij, 1 record and 2 rows.
TEST_F(NoteTabsTest, navigatorInsertsAndCancelsAndHidesInsertAndDeleteWhenNumbersAreLocked)
{
    editNewNote(1);
    PartijenPage page(host);
    auto* navigator = page.findChild<QWidget*>(QStringLiteral("PartijenNavigator"));
    ASSERT_NE(navigator, nullptr);
    auto action = [&](const char* name) { return navigator->findChild<QAction*>(QLatin1String(name)); };
    db::Dataset& p = mod->tbEditAVpartijen();
    ASSERT_TRUE(action("PartijInsert")->isEnabled());
    EXPECT_FALSE(action("PartijPost")->isEnabled());
    const qint64 original = p.value(QStringLiteral("ID")).toLongLong();

    action("PartijInsert")->trigger();
    EXPECT_EQ(p.state(), db::DatasetState::Insert);
    EXPECT_EQ(static_cast<QTableView*>(page.gridWidget())->model()->rowCount(), 4);
    EXPECT_TRUE(action("PartijCancel")->isEnabled());
    action("PartijCancel")->trigger();
    // The grid following the removed row must not take the partij it lands on with it.
    EXPECT_EQ(p.recordCount(), 1);
    EXPECT_EQ(p.value(QStringLiteral("ID")).toLongLong(), original);
    EXPECT_EQ(p.state(), db::DatasetState::Browse);
    EXPECT_EQ(static_cast<QTableView*>(page.gridWidget())->model()->rowCount(), 2);

    // Locking the numbers hides insert and delete but keeps post. setDeletingAllowed(false) hides
    // delete alone.
    page.setNumbersEditable(false);
    EXPECT_FALSE(action("PartijInsert")->isVisible());
    EXPECT_FALSE(action("PartijDelete")->isVisible());
    EXPECT_TRUE(action("PartijPost")->isVisible());
    page.setNumbersEditable(true);
    page.setDeletingAllowed(false);
    EXPECT_TRUE(action("PartijInsert")->isVisible());
    EXPECT_FALSE(action("PartijDelete")->isVisible());
}

// Post takes the text still in the open cell editor: "geel" is typed but not committed and is the
// stored colour. Cancel drops both the committed and the uncommitted text and closes the editor.
TEST_F(NoteTabsTest, navigatorPostTakesWhatTheCellEditorHolds)
{
    const qint64 id = editNewNote(1);
    PartijenPage page(host);
    page.resize(900, 300);
    page.show();
    // The window must be active for the editor to take focus, since the editor is found through
    // the focus widget.
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    auto* grid = static_cast<QTableView*>(page.gridWidget());
    const QModelIndex kleur = grid->model()->index(0, bandColumn(grid->model(), QStringLiteral("Kleur/per Bos")));
    auto* navigator = page.findChild<QWidget*>(QStringLiteral("PartijenNavigator"));
    auto action = [&](const char* name) { return navigator->findChild<QAction*>(QLatin1String(name)); };

    // Opens the colour cell, replaces its text and, when enter is set, commits with Return. Events
    // are then processed so the view hands the value to the model.
    const auto type = [&](const QString& text, bool enter) {
        grid->setCurrentIndex(kleur);
        grid->edit(kleur);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_TRUE(qobject_cast<QLineEdit*>(editor));
        static_cast<QLineEdit*>(editor)->selectAll();
        QTest::keyClicks(editor, text);
        if (enter) {
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents(); // the view hands the value over after the key
        }
    };

    // A first colour handed over with Enter; the second, typed but not handed over, is what ✓ posts.
    type(QStringLiteral("rood"), true);
    ASSERT_TRUE(action("PartijPost")->isEnabled());
    type(QStringLiteral("geel"), false);
    action("PartijPost")->trigger();
    EXPECT_EQ(mod->tbEditAVpartijen().state(), db::DatasetState::Browse);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT KLEUR FROM AVPARTIJEN WHERE IDAVB = :A AND PARTIJNR = 1"),
                          {{QStringLiteral("A"), id}})
                  .toString(),
              QStringLiteral("geel"));

    // ✗ drops what is being typed as well as what was handed over.
    type(QStringLiteral("blauw"), true);
    type(QStringLiteral("paars"), false);
    action("PartijCancel")->trigger();
    EXPECT_EQ(mod->tbEditAVpartijen().value(QStringLiteral("KLEUR")).toString(), QStringLiteral("geel"));
    EXPECT_EQ(grid->indexWidget(kleur), nullptr);
}

// The grid's popup action asks for a name through the dialog stub and saves the current partij as
// a quick code under that name. The saved row carries the partij's product 100.
TEST_F(NoteTabsTest, popupMenuMakesAQuickCodeOfThePartij)
{
    editNewNote(1);
    PartijenPage page(host);
    auto* make = page.gridWidget()->findChild<QAction*>(QStringLiteral("MakeSnelcodeAction"));
    ASSERT_NE(make, nullptr);
    EXPECT_EQ(make->text(), QStringLiteral("&Voeg geselecteerde partij toe als snelcode"));
    dialogs.expectInput(QStringLiteral("Roos lang"));
    make->trigger();
    dialogs.verifyDone();
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT PRODUCTCODE FROM AVBSNELCODES WHERE SNELCODE = 'Roos lang'")).toInt(),
              100);
}

} // namespace

namespace {

// The location combo takes exactly 13 digits by its input mask. It lists 1 location with "Alleen
// actieve" and 2 without. Choosing one writes LOCATIE and, once the popup has closed and events
// have run, fills the location's name and description fields.
TEST_F(NoteTabsTest, locationDropDownsFollowAlleenActieveAndTheIncotermsKind)
{
    exec("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES ('8712345000001', 'Veiling', 'B', 1)");
    exec("INSERT INTO EANLOCNRS (EANLOC, EANCOM, POSTALCODE, CITY, COUNTRYCODE, LOCNAME, LOCDESCR, \"ACTIVE\") VALUES "
         "('8712345678901', '8712345000001', '2671', 'Naaldwijk', 'NL', 'Hal Noord', 'Dock 4', 1)");
    exec("INSERT INTO EANLOCNRS (EANLOC, EANCOM, POSTALCODE, CITY, COUNTRYCODE, LOCNAME, \"ACTIVE\") VALUES "
         "('8712345678918', '8712345000001', '2671', 'Naaldwijk', 'NL', 'Hal Oud', 0)");
    exec("UPDATE OR INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES ('NL', 'Nederland') MATCHING (UDBCODE)");
    editNewNote(1);
    BBPage page(host);
    page.onShown();
    auto* locatie = page.findChild<LookupCombo*>(QStringLiteral("LOCATIE"));
    ASSERT_NE(locatie, nullptr);
    EXPECT_EQ(locatie->lineEdit()->inputMask(), QStringLiteral("0000000000000;_"));

    page.setActiveLocationsOnly(true);
    emit locatie->aboutToShowPopup();
    EXPECT_EQ(locatie->rowCount(), 1);
    page.setActiveLocationsOnly(false);
    emit locatie->aboutToShowPopup();
    ASSERT_EQ(locatie->rowCount(), 2);
    const int row = locatie->findKey(QStringLiteral("8712345678901"));
    locatie->setCurrentIndex(row);
    emit locatie->activated(row);
    emit locatie->popupClosed();
    QCoreApplication::processEvents();
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("LOCATIE")).toString(), QStringLiteral("8712345678901"));
    EXPECT_EQ(page.findChild<QLineEdit*>(QStringLiteral("LOCATIENAME_LU"))->text(), QStringLiteral("Hal Noord"));
    EXPECT_EQ(page.findChild<QLineEdit*>(QStringLiteral("LOCATIEDESCR_LU"))->text(), QStringLiteral("Dock 4"));

    // The Incoterms location lists countries or locations by its kind.
    auto* incoLoc = page.findChild<LookupCombo*>(QStringLiteral("INCOTERMSLOCID"));
    ASSERT_NE(incoLoc, nullptr);
    page.SetIncotermsLocKind(2);
    emit incoLoc->aboutToShowPopup();
    ASSERT_GE(incoLoc->findKey(QStringLiteral("NL")), 0);
    EXPECT_EQ(incoLoc->columnText(incoLoc->findKey(QStringLiteral("NL")), 1), QStringLiteral("Nederland"));
    page.SetIncotermsLocKind(1);
    emit incoLoc->aboutToShowPopup();
    EXPECT_EQ(incoLoc->rowCount(), 2);
    EXPECT_LT(incoLoc->findKey(QStringLiteral("NL")), 0);
    mod->tbEditAVbrieven().cancel();
}

} // namespace

namespace {

// A container code typed into the drop-down is taken even when the container table does not list it.
TEST_F(NoteTabsTest, typedContainerCodeIsTakenWhenTheListLacksIt)
{
    exec("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, VOORRAAD, PRIJS) VALUES (581, 'Emmer', 10, 0.35)");
    editNewNote(1);
    PartijenPage page(host);
    auto* grid = static_cast<QTableView*>(page.gridWidget());
    QAbstractItemModel* model = grid->model();
    const QModelIndex index = model->index(1, bandColumn(model, QStringLiteral("Fstn/code")));
    for (const QString& typed : {QStringLiteral("566"), QStringLiteral("581")}) {
        std::unique_ptr<QWidget> editor(grid->itemDelegate()->createEditor(grid->viewport(), QStyleOptionViewItem(), index));
        auto* box = qobject_cast<QComboBox*>(editor.get());
        ASSERT_TRUE(box && box->isEditable());
        // The editor is loaded from the model first, then overwritten with the typed text. Return
        // is sent to its line edit before setModelData, as happens when a user types and presses
        // Enter.
        grid->itemDelegate()->setEditorData(box, index);
        box->setEditText(typed);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box->lineEdit(), &press);
        grid->itemDelegate()->setModelData(box, model, index);
        EXPECT_EQ(mod->tbEditAVpartijen().value(QStringLiteral("FUSTCODE")).toInt(), typed.toInt());
    }
}

} // namespace
