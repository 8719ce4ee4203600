// What the FH Aalsmeer sheets of a stored note show: FHC with buyer and times, Danish carts, loose shelves
// and the clock note's follow carts.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "supplynotes/aabnoterules.h"
#include "supplynotes/aabpaperlayout.h"

using namespace kv;
using kv::test::AVBriefFormTest;
using kv::supplynotes::AabPaperSheetView;

namespace {

// FH Aalsmeer window tests that read the sheet views of a stored note, without printing.
class AabSheetTest : public AVBriefFormTest
{
protected:
    void SetUp() override
    {
        AVBriefFormTest::SetUp();
        // The base fixture may have skipped or failed, and then there is no window to set up.
        if (HasFatalFailure() || IsSkipped())
            return;
        // A4 and printing of the note number are set before each test opens its note.
        delivery.setValue(QStringLiteral("PrintA4VBA"), true);
        delivery.setValue(QStringLiteral("PrintAanvnrVBA"), true);
    }

    // A stored FH Aalsmeer note of supplier 1234 with partijen of 12 containers, in the window.
    supplynotes::TVBAabform& open(int partijen, const QString& set, const QString& nr = QStringLiteral("00567"))
    {
        // The caller's set text is spliced into the UPDATE as further comma-separated assignments.
        // The follow numbers are CR LF separated and supply the second and third sheets' numbers.
        const qint64 id = addNote(1, nr, partijen, kFust, 12);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 1234, VEILVESTNR = 1, VEILGROEPNR = '12', "
                                    "QCODE = 'A1', SELLDATE = '2026-03-07', ABVOLGNRS_VOLGWAGENS = '00568\r\n00569', ")
                         + set + QStringLiteral(" WHERE ID = :ID"),
                     {{QStringLiteral("ID"), id}});
        // Committed before openExisting so the window reads the updated note.
        conn.commitRetaining();
        openExisting(id, 1);
        // The reference cast throws std::bad_cast if the window is of another form type.
        return dynamic_cast<supplynotes::TVBAabform&>(*form);
    }
};

TEST_F(AabSheetTest, FHCNoteWithBuyerTimesAndEquallyLoadedCarts)
{
    // The buyer must exist in EANCOMNRS, with its lookup refreshed, for EANBUYER to resolve to FH
    // number 4321 and its name.
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") "
                                "VALUES ('8712345678906', 'Bloemenhandel De Grote Koper BV', 4321, 'B', 1)"));
    conn.commitRetaining();
    mod->tbEANkopersLU().refresh();
    supplynotes::TVBAabform& f =
        open(1, QStringLiteral("ABTYPE = 1, GPCODE = 'GP', AANVOERTYPE = 1, NWAGENS = 3, FUSTENPERKAR = 5, "
                               "FUSTENRESTKAR = 2, EANBUYER = '8712345678906', DELIVERYDATETIME = '2026-03-07 06:30'"));
    // The calls in these tests pass the cart, then the sheet.
    const AabPaperSheetView first = f.paperSheetView(1, 1, false);
    EXPECT_EQ(first.saleTypeMark, QStringLiteral("GP/BLO"));
    EXPECT_EQ(first.deliveryTime, QStringLiteral("06:30"));
    EXPECT_EQ(first.deliveryTimeLarge, QStringLiteral("06:30"));
    EXPECT_EQ(first.deliveryPlace, QStringLiteral("BLO"));
    EXPECT_EQ(first.buyerNumber, QStringLiteral("4321"));
    EXPECT_EQ(first.buyerName.left(18), QStringLiteral("Bloemenhandel De G"));
    EXPECT_EQ(first.fhcCounts, QStringList({"2", "5", "2"}));
    EXPECT_EQ(first.kindLine.first, QStringLiteral("SNY,GP/BLO"));
    EXPECT_TRUE(first.firstNote.isEmpty());
    ASSERT_EQ(first.partijen.size(), 1);
    EXPECT_EQ(first.partijen[0].carts, QStringLiteral("3"));
    EXPECT_EQ(first.partijen[0].containers, QStringLiteral("12")); // a GP FHC note: the partij's containers
    // Twelve digits: 2, the six-digit supplier and the five-digit note number. The layout test
    // reads back a thirteenth check digit.
    EXPECT_EQ(first.barcodeDigits, QStringLiteral("200123400567"));
    EXPECT_EQ(first.supplierNumber, QStringLiteral("001234"));
    // Day, Dutch month abbreviation and two-digit year.
    EXPECT_EQ(first.saleDate, QStringLiteral("07 MRT 26"));

    // The last follow cart carries the rest, its own number and the first note's number.
    const AabPaperSheetView last = f.paperSheetView(3, 3, false);
    EXPECT_EQ(last.firstNote, QStringLiteral("GP:00567"));
    EXPECT_EQ(last.sheetNumber, QStringLiteral("00569"));
    EXPECT_EQ(last.cartNoteNumber, QStringLiteral("00569"));
    EXPECT_EQ(last.kindLine.first, QStringLiteral("GP nr: 00567"));
    EXPECT_TRUE(last.fhcCounts.isEmpty());
    ASSERT_EQ(last.partijen.size(), 1);
    EXPECT_EQ(last.partijen[0].containers, QStringLiteral("2"));
    // The follow cart shows no cart count in its row.
    EXPECT_TRUE(last.partijen[0].carts.isEmpty());

    // Delivered as LOG to a buyer's location: its name and description in pieces of 12.
    conn.execute(QStringLiteral("INSERT INTO EANLOCNRS (EANLOC, EANCOM, POSTALCODE, CITY, COUNTRYCODE, LOCNAME, LOCDESCR, "
                                "\"ACTIVE\") VALUES ('8712345000011', '8712345678906', '1431', 'Aalsmeer', 'NL', "
                                "'Hal 3', 'Dock 12 achterzijde noord', 1)"));
    conn.commitRetaining();
    mod->tbEANlocLU().refresh();
    setNote("AANVOERTYPE", 2);
    setNote("LOCATIE", QStringLiteral("8712345000011"));
    const AabPaperSheetView log = f.paperSheetView(1, 1, false);
    EXPECT_EQ(log.saleTypeMark, QStringLiteral("GP/LOG"));
    EXPECT_EQ(log.locName, QStringLiteral("Hal 3"));
    // The 25-character description is cut into pieces of 12, 12 and 1.
    EXPECT_EQ(log.locDescrPieces, QStringList({"Dock 12 acht", "erzijde noor", "d"}));
    setNote("LOCATIE", QVariant());
    // Without a location the delivery place falls back to "LOG".
    EXPECT_EQ(f.paperSheetView(1, 1, false).deliveryPlace, QStringLiteral("LOG"));
}

TEST_F(AabSheetTest, DanishCartsAndLooseShelvesPerSheet)
{
    supplynotes::TVBAabform& f = open(1, QStringLiteral("ABTYPE = 0, GPCODE = 'GP', NWAGENS = 2, LADINGDRAGER = 1, "
                                                       "LEGBORDENPERKAR = 5, LEGBORDENRESTKAR = 3, DC_AFREKNR = 998, "
                                                       "NDANISHNAME = 'Deen'"));
    const AabPaperSheetView first = f.paperSheetView(1, 1, false);
    EXPECT_EQ(first.danishCarts, QStringLiteral("2"));
    // The first sheet shows both carts and all shelves, 5 + 3 = 8; the follow sheet shows the
    // remaining cart's 1 and 3.
    EXPECT_EQ(first.danishShelves, QStringLiteral("8"));
    EXPECT_EQ(first.danishAfrekNr, QStringLiteral("998"));
    EXPECT_EQ(first.danishName, QStringLiteral("Deen"));
    EXPECT_TRUE(first.looseShelves.isEmpty());
    EXPECT_EQ(first.kindMark, QStringLiteral("GP"));
    // Danish carts: no cart count in the partij row.
    ASSERT_EQ(first.partijen.size(), 1);
    EXPECT_TRUE(first.partijen[0].carts.isEmpty());
    const AabPaperSheetView follow = f.paperSheetView(2, 2, false);
    EXPECT_EQ(follow.danishCarts, QStringLiteral("1"));
    EXPECT_EQ(follow.danishShelves, QStringLiteral("3"));
    // A clock note's follow cart shows no partij rows and no quality code.
    EXPECT_TRUE(follow.partijen.isEmpty());
    EXPECT_TRUE(follow.qcode.isEmpty());
    EXPECT_TRUE(follow.kindMark.isEmpty());
    // The first window is closed and its edit ended before the next note replaces it.
    f.CancelBtnClick();
    endEdit();

    // Loose shelves on stacking carts, a note of six partijen: page 2 shows 0.
    supplynotes::TVBAabform& g = open(6, QStringLiteral("ABTYPE = 0, NWAGENS = 1, LADINGDRAGER = 0, LEGBORDENPERKAR = 4"),
                                     QStringLiteral("00570"));
    const AabPaperSheetView page1 = g.paperSheetView(1, 1, false);
    const AabPaperSheetView page2 = g.paperSheetView(1, 2, false);
    EXPECT_EQ(page1.looseShelves, QStringLiteral("4"));
    EXPECT_EQ(page2.looseShelves, QStringLiteral("0"));
    EXPECT_TRUE(page1.danishCarts.isEmpty());
    EXPECT_EQ(page1.partijen.size(), 4);
    EXPECT_EQ(page2.partijen.size(), 2);
    EXPECT_EQ(page1.partijen[0].carts, QStringLiteral("1"));
    EXPECT_TRUE(page2.partijen[0].carts.isEmpty());
    // The footer follows the note, the large number and barcodes follow the page.
    EXPECT_EQ(page2.cartNoteNumber, QStringLiteral("00570"));
    // Page 2 takes the first follow number, 00568, for its large number and barcode, while the
    // footer keeps the note's 00570.
    EXPECT_EQ(page2.sheetNumber, QStringLiteral("00568"));
    EXPECT_EQ(page2.barcodeDigits, QStringLiteral("200123400568"));
}

TEST_F(AabSheetTest, APlantsNotesFollowCartShowsItsRows)
{
    // A plants VV note with one cart gives the VV sheet and, as cart 2, its LV sheet.
    supplynotes::TVBAabform& f =
        open(1, QStringLiteral("ABTYPE = 3, PRODUCTTYPE = 3, NWAGENS = 1"));
    const AabPaperSheetView vv = f.paperSheetView(1, 1, false);
    const AabPaperSheetView lv = f.paperSheetView(2, 2, false);
    EXPECT_EQ(vv.saleTypeMark, QStringLiteral("VV"));
    EXPECT_EQ(vv.kindMark, QStringLiteral("VV"));
    EXPECT_EQ(vv.kindLine.first, QStringLiteral("PL,VV"));
    EXPECT_EQ(lv.saleTypeMark, QStringLiteral("LV"));
    EXPECT_EQ(lv.firstNote, QStringLiteral("VV:00567"));
    EXPECT_EQ(lv.kindLine.first, QStringLiteral("VV nr: 00567"));
    ASSERT_EQ(lv.partijen.size(), 1);
    // Unlike a clock note's follow cart, the LV sheet keeps its partij row and quality code.
    EXPECT_EQ(lv.partijen[0].carts, QStringLiteral("1"));
    EXPECT_EQ(lv.qcode, QStringLiteral("A1"));
}

} // namespace
