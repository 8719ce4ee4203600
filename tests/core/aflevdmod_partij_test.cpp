/*
 * Tests of the partij rows under an edited delivery note in AflevDMod, and of the note rules that
 * touch them, run on the shared fixture's database and dialogs. Most tests make a note with
 * addNote, open it through editNote, change the edit datasets and then close with EndEditSession.
 * With false the session's changes are rolled back, and with true they are committed, after which
 * conn reads the stored result. Container stock in AFLEVFUST moves with partij deletes inside the
 * same session, so a cancel restores both. One test deletes from the list dataset outside a
 * session, and one calls the static DisplayText with no dataset at all.
 */
#include "tests/core/aflevdmod_fixture.h"

#include "platform/db/dataset.h"

using namespace kv;
using kv::test::AflevDModTest;

namespace {

class AflevDModPartijTest : public AflevDModTest
{
protected:
    // Opens the working datasets and an existing note for editing.
    void editNote(qint64 id)
    {
        mod->OpenWorkDatasets();
        mod->setCurrentVeilingNr(3);
        mod->tbListAVbrieven().refresh();
        ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->BeginEditSession(true);
        ASSERT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("ID")).toLongLong(), id);
    }

    // Reads a note's stored partij numbers through conn rather than the module's datasets. They
    // are sorted, so a renumbering compares as a plain list, e.g. {1, 2} once one of three is
    // deleted and committed.
    QList<int> partijNumbers(qint64 id)
    {
        QList<int> r;
        db::Statement st(conn, QStringLiteral("SELECT PARTIJNR FROM AVPARTIJEN WHERE IDAVB = :A ORDER BY PARTIJNR"));
        st.bind(QStringLiteral("A"), id);
        st.execute();
        while (st.next())
            r << st.value(0).asInt();
        st.close();
        return r;
    }

    // Stored stock of a container code. A NULL stock or a missing row reads as 0 through toInt, so
    // a test of NULL stock queries the value itself, as the no-stock test does.
    int stock(int fustcode)
    {
        return conn.scalar(QStringLiteral("SELECT VOORRAAD FROM AFLEVFUST WHERE FUSTCODE = :F"),
                           {{QStringLiteral("F"), fustcode}})
            .toInt();
    }

    // Takes the stock as a QVariant so that a NULL stock can be stored. commitRetaining makes the
    // row visible before the module opens its datasets.
    void addFust(int code, const QVariant& voorraad)
    {
        conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, VOORRAAD) VALUES (:F, 'Emmer', :V)"),
                     {{QStringLiteral("F"), code}, {QStringLiteral("V"), voorraad}});
        conn.commitRetaining();
    }
};

} // namespace

TEST_F(AflevDModPartijTest, deletingPartijTwoOfThreeRenumbersAndReturnsItsContainersInsideTheEdit)
{
    addFust(581, 10);
    // The note has three partijen with container code 581. Deleting one returns 4 containers, so
    // the stock of 10 becomes 14.
    const qint64 id = addNote(3, QStringLiteral("000101"), 3, 581, 4);
    editNote(id);
    db::Dataset& p = mod->tbEditAVpartijen();
    ASSERT_EQ(p.recordCount(), 3);
    // Record 2 is the middle partij. After the delete, the old partij 3 is renumbered 2, leaving
    // no gap.
    p.setRecNo(2);
    ASSERT_TRUE(mod->DeleteRecord(p));
    EXPECT_EQ(p.recordCount(), 2);
    EXPECT_EQ(p.value(QStringLiteral("PARTIJNR")).toInt(), 1);
    p.last();
    EXPECT_EQ(p.value(QStringLiteral("PARTIJNR")).toInt(), 2);
    // The module's own fust dataset already shows the returned stock, before anything is
    // committed.
    EXPECT_EQ(mod->tbAflevFust().value(QStringLiteral("VOORRAAD")).toInt(), 14);

    // Cancelling the edit restores partij and stock alike.
    mod->EndEditSession(false);
    EXPECT_EQ(partijNumbers(id), (QList<int>{1, 2, 3}));
    EXPECT_EQ(stock(581), 10);
    // The fust dataset is located again to read its row after the rollback, and it too shows 10.
    mod->tbAflevFust().locate({QStringLiteral("FUSTCODE")}, {581});
    EXPECT_EQ(mod->tbAflevFust().value(QStringLiteral("VOORRAAD")).toInt(), 10);

    // Committing keeps both.
    editNote(id);
    // This time the first partij goes. After the commit, the remaining two read 1 and 2 and the
    // stock keeps its 14.
    mod->tbEditAVpartijen().setRecNo(1);
    ASSERT_TRUE(mod->DeleteRecord(mod->tbEditAVpartijen()));
    mod->EndEditSession(true);
    EXPECT_EQ(partijNumbers(id), (QList<int>{1, 2}));
    EXPECT_EQ(stock(581), 14);
    // Neither delete showed any dialog.
    EXPECT_TRUE(dialogs.allTexts().isEmpty());
}

TEST_F(AflevDModPartijTest, containersWithoutStockOrCodeAreNotReturned)
{
    // With a NULL stock, deleting a partij of code 582 leaves the stock NULL instead of adding 4
    // to nothing. The note still drops to one partij, numbered 1.
    addFust(582, QVariant());
    const qint64 withoutStock = addNote(3, QStringLiteral("000201"), 2, 582, 4);
    editNote(withoutStock);
    ASSERT_TRUE(mod->DeleteRecord(mod->tbEditAVpartijen()));
    mod->EndEditSession(true);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT VOORRAAD FROM AFLEVFUST WHERE FUSTCODE = 582")).isNull());
    EXPECT_EQ(partijNumbers(withoutStock), (QList<int>{1}));
}

TEST_F(AflevDModPartijTest, theOnlyPartijCannotBeDeleted)
{
    addFust(581, 10);
    const qint64 id = addNote(3, QStringLiteral("000102"), 1, 581, 4);
    editNote(id);
    // With only one partij the delete is refused with an error dialog. The dataset stays in
    // Browse, and after the commit neither the partij nor the stock of 10 has changed.
    EXPECT_FALSE(mod->DeleteRecord(mod->tbEditAVpartijen()));
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Kan partij niet verwijderen; minimaal een partij per brief.")});
    EXPECT_EQ(mod->tbEditAVpartijen().state(), db::DatasetState::Browse);
    mod->EndEditSession(true);
    EXPECT_EQ(partijNumbers(id), QList<int>{1});
    EXPECT_EQ(stock(581), 10);
}

TEST_F(AflevDModPartijTest, listPartijDeleteReturnsStockWithoutTheMinimum)
{
    addFust(581, 10);
    const qint64 id = addNote(3, QStringLiteral("000103"), 1, 581, 6);
    mod->OpenWorkDatasets();
    ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
    ASSERT_EQ(mod->tbListAVpartijen().recordCount(), 1);
    // A delete from the list dataset, outside an edit session, is allowed for the only partij and
    // is committed at once. A second connection sees stock 10 + 6 = 16 and no partijen left.
    ASSERT_TRUE(mod->DeleteRecord(mod->tbListAVpartijen()));
    // Committed with the delete: a second attachment sees both.
    auto other = connect();
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT VOORRAAD FROM AFLEVFUST WHERE FUSTCODE = 581")).toInt(), 16);
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE IDAVB = :A"),
                            {{QStringLiteral("A"), id}})
                  .toInt(),
              0);
}

TEST_F(AflevDModPartijTest, cancellingTheOnlyNewPartijStartsANewOne)
{
    // The note has no partijen, so appending gives number 1. Cancelling that only new row leaves
    // the dataset in Insert again with one record, a fresh row instead of an empty list.
    const qint64 id = addNote(3, QStringLiteral("000104"), 0);
    editNote(id);
    db::Dataset& p = mod->tbEditAVpartijen();
    ASSERT_TRUE(p.isEmpty());
    ASSERT_TRUE(p.append());
    EXPECT_EQ(p.value(QStringLiteral("PARTIJNR")).toInt(), 1);
    p.cancel();
    EXPECT_EQ(p.state(), db::DatasetState::Insert);
    EXPECT_EQ(p.recordCount(), 1);
    mod->EndEditSession(false);
}

TEST_F(AflevDModPartijTest, newPartijTakesDefaultsAndTheCodesOfThePreviousOne)
{
    // These settings feed the new row: container code 581, 25 per container and 3 containers, read
    // back as FUSTCODE, AANTALPERFUST and FUSTCOUNT.
    delivery.setValue(QStringLiteral("BVFstdFustcode"), QStringLiteral("581"));
    delivery.setValue(QStringLiteral("Stdperfust"), 25);
    delivery.setValue(QStringLiteral("StdFustenperKP"), 3);
    const qint64 id = addNote(3, QStringLiteral("000105"), 1);
    // These are codes on the existing partij 1 that the new partij may inherit.
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET SK1 = 'S20', SK1VALUE = '050', SK2 = 'S21', PKA = 'A1', "
                                "KEURCODE1 = 'K1' WHERE IDAVB = :A"),
                 {{QStringLiteral("A"), id}});
    conn.commitRetaining();

    // Both values of CopySKandKKABpartij are tried. SK1 and SK2 are copied either way, but
    // SK1VALUE, PKA and KEURCODE1 only when it is true. Each round ends with a rollback, so the
    // new partij is number 2 both times.
    for (const bool copyAll : {false, true}) {
        SCOPED_TRACE(copyAll);
        delivery.setValue(QStringLiteral("CopySKandKKABpartij"), copyAll);
        editNote(id);
        db::Dataset& p = mod->tbEditAVpartijen();
        ASSERT_TRUE(p.append());
        EXPECT_EQ(p.value(QStringLiteral("PARTIJNR")).toInt(), 2);
        EXPECT_EQ(p.value(QStringLiteral("AANTALPERFUST")).toInt(), 25);
        EXPECT_EQ(p.value(QStringLiteral("FUSTCOUNT")).toInt(), 3);
        EXPECT_EQ(p.value(QStringLiteral("FUSTCODE")).toInt(), 581);
        EXPECT_EQ(p.value(QStringLiteral("SK1")).toString(), QStringLiteral("S20"));
        EXPECT_EQ(p.value(QStringLiteral("SK2")).toString(), QStringLiteral("S21"));
        EXPECT_EQ(p.value(QStringLiteral("SK1VALUE")).toString(), copyAll ? QStringLiteral("050") : QString());
        EXPECT_EQ(p.value(QStringLiteral("PKA")).toString(), copyAll ? QStringLiteral("A1") : QString());
        EXPECT_EQ(p.value(QStringLiteral("KEURCODE1")).toString(), copyAll ? QStringLiteral("K1") : QString());
        mod->EndEditSession(false);
    }
}

TEST_F(AflevDModPartijTest, productCodeFillsColourAndSortCodesOrTheAuctionDefaults)
{
    // Product 200 has its own SK1 and SK2. Product 201 has none, so it falls back to the delivery
    // settings read further down.
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, KLEUR, SK1, SK2, \"ACTIVE\") "
                                "VALUES (200, 'Roos Avalanche', 'wit', 'L11', 'S97', 1)"));
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, KLEUR, \"ACTIVE\") "
                                "VALUES (201, 'Tulp', 'rood', 1)"));
    conn.commitRetaining();
    const qint64 id = addNote(3, QStringLiteral("000106"), 1);
    editNote(id);
    db::Dataset& p = mod->tbEditAVpartijen();
    ASSERT_TRUE(mod->EditRecord(p));
    // Setting the code fills KLEUR, SK1, SK2 and the product name at once. SK3 stays NULL because
    // product 200 has none.
    p.fieldByName(QStringLiteral("PRODUCTCODE")).setValue(200);
    EXPECT_EQ(p.value(QStringLiteral("KLEUR")).toString(), QStringLiteral("wit"));
    EXPECT_EQ(p.value(QStringLiteral("SK1")).toString(), QStringLiteral("L11"));
    EXPECT_EQ(p.value(QStringLiteral("SK2")).toString(), QStringLiteral("S97"));
    EXPECT_TRUE(p.value(QStringLiteral("SK3")).isNull());
    EXPECT_EQ(p.value(QStringLiteral("ProductNaam")).toString(), QStringLiteral("Roos Avalanche"));

    // Without characteristics of its own: the FloraHolland defaults for cut flowers.
    p.fieldByName(QStringLiteral("PRODUCTCODE")).setValue(201);
    EXPECT_EQ(p.value(QStringLiteral("KLEUR")).toString(), QStringLiteral("rood"));
    EXPECT_EQ(p.value(QStringLiteral("SK1")).toString(), delivery.stringValue(QStringLiteral("SK1BVF_b")));
    EXPECT_EQ(p.value(QStringLiteral("SK3")).toString(), delivery.stringValue(QStringLiteral("SK3BVF_b")));
    mod->EndEditSession(false);
}

TEST_F(AflevDModPartijTest, partijPriceFollowsTheBuyerPriceOfABuyerBoundNote)
{
    const qint64 id = addNote(3, QStringLiteral("000107"), 1);
    editNote(id);
    db::Dataset& p = mod->tbEditAVpartijen();
    ASSERT_TRUE(mod->EditRecord(p));
    // With window.bb true, PARTIJPRIJS follows FUSTCOUNT × AANTALPERFUST × BBPRIJS, here 2 × 40 ×
    // 0.25 = 20, and a zero BBPRIJS clears it to NULL. With it false, changing BBPRIJS leaves a
    // price of 5.0 alone.
    window.bb = true;
    p.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(2);
    p.fieldByName(QStringLiteral("AANTALPERFUST")).setValue(40);
    p.fieldByName(QStringLiteral("BBPRIJS")).setValue(0.25);
    EXPECT_DOUBLE_EQ(p.value(QStringLiteral("PARTIJPRIJS")).toDouble(), 2 * 40 * 0.25);
    p.fieldByName(QStringLiteral("BBPRIJS")).setValue(0.0);
    EXPECT_TRUE(p.value(QStringLiteral("PARTIJPRIJS")).isNull());

    // Not a buyer-bound note: the price is left alone.
    window.bb = false;
    p.fieldByName(QStringLiteral("PARTIJPRIJS")).setValue(5.0);
    p.fieldByName(QStringLiteral("BBPRIJS")).setValue(1.0);
    EXPECT_DOUBLE_EQ(p.value(QStringLiteral("PARTIJPRIJS")).toDouble(), 5.0);
    mod->EndEditSession(false);
}

TEST_F(AflevDModPartijTest, rulesOnChangesOfTheEditedNote)
{
    const qint64 single = addNote(1, QStringLiteral("00601"), 1);
    const qint64 two = addNote(1, QStringLiteral("00602"), 2);
    // There is no WHERE clause, so both notes get these values, and each case starts from 10 and 3
    // with NOFUSTCHARGE set.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET FUSTENPERKAR = 10, FUSTENRESTKAR = 3, NOFUSTCHARGE = 1"));
    conn.commitRetaining();

    // Each case sets ABTYPE and GPCODE and states whether FUSTENPERKAR and FUSTENRESTKAR survive.
    // The single-partij note keeps them with GP+ but not with XX. The two-partij note loses them
    // with GP under type 0 and keeps them with XX under type 3.
    const struct { qint64 note; int abtype; const char* gpcode; bool keeps; } cases[] = {
        {single, 0, "GP+", true}, {single, 0, "XX", false}, {two, 0, "GP", false}, {two, 3, "XX", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gpcode);
        editNote(c.note);
        db::Dataset& note = mod->tbEditAVbrieven();
        ASSERT_TRUE(note.edit());
        note.fieldByName(QStringLiteral("ABTYPE")).setValue(c.abtype);
        note.fieldByName(QStringLiteral("GPCODE")).setValue(QLatin1String(c.gpcode));
        EXPECT_EQ(note.value(QStringLiteral("FUSTENPERKAR")).isNull(), !c.keeps);
        EXPECT_EQ(note.value(QStringLiteral("FUSTENRESTKAR")).isNull(), !c.keeps);

        // NOFUSTCHARGE reads true after LADINGDRAGER is set to 1 and false after AANVOERTYPE is
        // set to 2.
        note.fieldByName(QStringLiteral("LADINGDRAGER")).setValue(1);
        EXPECT_TRUE(note.value(QStringLiteral("NOFUSTCHARGE")).toBool());
        note.fieldByName(QStringLiteral("AANVOERTYPE")).setValue(2);
        EXPECT_FALSE(note.value(QStringLiteral("NOFUSTCHARGE")).toBool());
        mod->EndEditSession(false);
    }

    // A direct delivery of sale type 1 counts one cart's containers per partij.
    const qint64 direct = addNote(0, QStringLiteral("000603"), 1);
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET ABTYPE = 1, FUSTENPERKAR = 12 WHERE ID = :A"),
                 {{QStringLiteral("A"), direct}});
    conn.commitRetaining();
    editNote(direct);
    db::Dataset& p = mod->tbEditAVpartijen();
    ASSERT_TRUE(mod->EditRecord(p));
    // Only OPM is changed; the post itself is what fills FUSTCOUNT with the note's 12.
    p.fieldByName(QStringLiteral("OPM")).setValue(QStringLiteral("x"));
    ASSERT_TRUE(p.post());
    EXPECT_EQ(p.value(QStringLiteral("FUSTCOUNT")).toInt(), 12);
    mod->EndEditSession(false);
}

TEST(AflevDModDisplay, codedFieldsShowTheirText)
{
    using kv::core::AflevDMod;
    // Coded fields map a value to a text. Status 3 has none and gives an empty string, EDAQTYUNIT
    // 2 is Bos and an unknown price unit is (onbekend). EDAQTYERROR shows 0 as empty and other
    // values as their number, and a field without codes such as PARTIJNR gives a result that tests
    // false.
    EXPECT_EQ(AflevDMod::DisplayText(QStringLiteral("Status"), QStringLiteral("3")), QString());
    EXPECT_EQ(AflevDMod::DisplayText(QStringLiteral("EDAQTYUNIT"), 2), QStringLiteral("Bos"));
    EXPECT_EQ(AflevDMod::DisplayText(QStringLiteral("PrijsEenheid"), QStringLiteral("u")), QStringLiteral("(onbekend)"));
    EXPECT_EQ(AflevDMod::DisplayText(QStringLiteral("EDAQTYERROR"), 0), QString());
    EXPECT_EQ(AflevDMod::DisplayText(QStringLiteral("EDAQTYERROR"), -40), QStringLiteral("-40"));
    EXPECT_FALSE(AflevDMod::DisplayText(QStringLiteral("PARTIJNR"), 1));
}

TEST_F(AflevDModPartijTest, checkOfTheEditedPartijReadsNoteAndSettings)
{
    // FHBeeldCheck makes an image required, so the first check fails on the missing BEELDIRNS.
    // Once that is set, a zero AANTALPERFUST is the error. After that is restored, ABTYPE 2 on the
    // note moves the focus to BBPrijs, so CheckPartij reads the edited note as well as the partij.
    delivery.setValue(QStringLiteral("FHBeeldCheck"), true);
    const qint64 id = addNote(3, QStringLiteral("000701"), 1, 581, 4);
    editNote(id);
    db::Dataset& p = mod->tbEditAVpartijen();
    db::Dataset& note = mod->tbEditAVbrieven();
    ASSERT_TRUE(mod->EditRecord(p));
    EXPECT_EQ(mod->CheckPartij().error, QStringLiteral("Geen beeld in partij 1 (beeld verplicht ingesteld)"));
    p.fieldByName(QStringLiteral("BEELDIRNS")).setValue(QStringLiteral("B1"));
    EXPECT_TRUE(mod->CheckPartij().error.isEmpty());
    p.fieldByName(QStringLiteral("AANTALPERFUST")).setValue(0);
    EXPECT_EQ(mod->CheckPartij().error, QStringLiteral("Aantal per fust moet ingevuld en groter dan 0 zijn"));
    p.fieldByName(QStringLiteral("AANTALPERFUST")).setValue(10);
    ASSERT_TRUE(note.edit());
    note.fieldByName(QStringLiteral("ABTYPE")).setValue(2); // buyer-bound: a price is required
    EXPECT_EQ(mod->CheckPartij().focus, core::PartijCheckResult::Focus::BBPrijs);
    mod->EndEditSession(false);
}
