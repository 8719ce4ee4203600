/*
 * Covers assorted helpers and tables of the delivery module: comparing the leading numbers of
 * auction group codes, the container stock warning, the sort-value filter, applying quick codes
 * and making them from a partij, the archive datasets on their own connection, quick-code post
 * errors, and which datasets stay closed. Most tests seed rows through conn, commit, and then call
 * OpenWorkDatasets so the module reads them. The quick-code tests share a fixture that opens an
 * edit session on a two-partij note.
 */
#include "tests/core/aflevdmod_fixture.h"

#include "core/dmod/aflevdmod.h"
#include "core/schema/schema.h"
#include "platform/db/dberror.h"

using namespace kv;
using kv::test::AflevDModTest;

TEST(AflevDModCompare, leadingNumbersOfAuctionGroups)
{
    // Only leading digits count: "12a" against "9" compares 12 with 9, and "10b2" equals "10".
    // Text without a number is below "1" but equal to an empty string. The int extremes would give
    // the wrong sign if the difference were taken in int.
    const struct { const char* a; const char* b; int sign; } cases[] = {
        {"12a", "9", 1},   {"9", "12a", -1}, {"7", "7", 0},          {"abc", "1", -1},
        {"abc", "", 0},    {"10b2", "10", 0}, {"2147483647", "-1", 1}, {"-2147483648", "1", -1},
    };
    for (const auto& c : cases) {
        const int r = core::AflevDMod::CompareLeadingNumbers(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Only the sign of the result is checked, reduced to -1, 0 or 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST_F(AflevDModTest, containerStockWarning)
{
    conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, VOORRAAD) VALUES (1, NULL)"));
    conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, VOORRAAD) VALUES (2, 6)"));
    conn.commitRetaining();
    mod->OpenWorkDatasets();
    // Container 1 has null stock and container 2 has 6, and container 3 is added per case. A
    // warning comes when some stock is at or below the margin: 6 warns at margin 6 but not at 5,
    // and 0 warns at margin 0 but 1 does not. The null stock is never counted.
    const struct { int margin; QVariant extra; bool warns; } cases[] = {
        {-1, 0, false}, {0, {}, false}, {0, 0, true}, {0, 1, false}, {5, {}, false}, {6, {}, true}, {5, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.margin);
        // Container 3 is removed on every round so that only the current case's extra stock is
        // present.
        conn.execute(QStringLiteral("DELETE FROM AFLEVFUST WHERE FUSTCODE = 3"));
        if (c.extra.isValid())
            conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, VOORRAAD) VALUES (3, :V)"),
                         {{QStringLiteral("V"), c.extra}});
        conn.commitRetaining();
        mod->tbAflevFust().refresh();
        reg->writeInteger(QStringLiteral("AflevVoorraadMargin"), c.margin);
        EXPECT_EQ(mod->FustVoorraadBelowMargin(), c.warns);
    }
}

TEST_F(AflevDModTest, sortValueFilterTakesTheCharacteristicOfTheColumnAsAParameter)
{
    // The doubled quote in O''K puts a code containing a quote into the table; the filter has to
    // pass such a code as a parameter.
    conn.execute(QStringLiteral("INSERT INTO SKVALUES (SKCODE, SKVALUE) VALUES ('O''K', '001')"));
    conn.execute(QStringLiteral("INSERT INTO SKVALUES (SKCODE, SKVALUE) VALUES ('S20', '002')"));
    conn.execute(QStringLiteral("INSERT INTO SKVALUES (SKCODE, SKVALUE) VALUES ('S20', '003')"));
    const qint64 id = addNote(3, QStringLiteral("000401"), 1);
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET SK2 = 'O''K', SK10 = 'S20' WHERE IDAVB = :A"),
                 {{QStringLiteral("A"), id}});
    conn.commitRetaining();
    mod->OpenWorkDatasets();
    ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
    db::Dataset& source = mod->tbListAVpartijen();

    // The column name picks the characteristic of the current partij: SK2value reads SK2 (O'K, one
    // value), and SK10VALUE reads SK10 (S20, two values) regardless of case.
    ASSERT_TRUE(mod->SetSKvaluesFilter(source, QStringLiteral("SK2value")));
    EXPECT_EQ(mod->tbSKvalues().recordCount(), 1);
    EXPECT_EQ(mod->tbSKvalues().value(QStringLiteral("SKVALUE")).toString(), QStringLiteral("001"));
    ASSERT_TRUE(mod->SetSKvaluesFilter(source, QStringLiteral("SK10VALUE")));
    EXPECT_EQ(mod->tbSKvalues().recordCount(), 2);
    // Each rejected name returns false and leaves the previous filter in place, still showing two
    // rows.
    for (const char* other : {"SKxvalue", "SK0value", "SK1", "SK100value", "PRODUCTCODE"})
        EXPECT_FALSE(mod->SetSKvaluesFilter(source, QLatin1String(other))) << other;
    EXPECT_EQ(mod->tbSKvalues().recordCount(), 2);
}

namespace {

class AflevDModSnelcodeTest : public AflevDModTest
{
protected:
    // Makes a note with QCODE A1 and two partijen that each have service code X1 and price 1. It
    // adds a ROOS quick code that differs in every field, and then opens an edit session on the
    // note for the given auction.
    qint64 editTwoPartijNote(int veiling)
    {
        const qint64 id = addNote(veiling, QStringLiteral("000501"), 2);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET QCODE = 'A1' WHERE ID = :A"), {{QStringLiteral("A"), id}});
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET SERVICECODE = 'X1', PARTIJPRIJS = 1 WHERE IDAVB = :A"),
                     {{QStringLiteral("A"), id}});
        conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE, PRODUCTCODE, AANTALPERFUST, QCODE, "
                                    "PARTIJPRIJS, SERVICECODE, OPM) VALUES ('ROOS', 200, 60, 'B9', 9.5, '', 'uit snelcode')"));
        conn.commitRetaining();
        mod->OpenWorkDatasets();
        EXPECT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->setCurrentVeilingNr(veiling);
        mod->BeginEditSession(true);
        return id;
    }

    void applyTo(int partijnr)
    {
        db::Dataset& p = mod->tbEditAVpartijen();
        p.setRecNo(partijnr);
        ASSERT_TRUE(mod->EditRecord(p));
        // The spaces around ROOS are trimmed before the quick code is looked up.
        p.fieldByName(QStringLiteral("SNELCODE")).setValue(QStringLiteral(" ROOS "));
    }
};

} // namespace

TEST_F(AflevDModSnelcodeTest, aQuickCodeOnPartijTwoLeavesTheNoteAlone)
{
    editTwoPartijNote(3);
    applyTo(2);
    db::Dataset& p = mod->tbEditAVpartijen();
    db::Dataset& note = mod->tbEditAVbrieven();
    EXPECT_EQ(p.value(QStringLiteral("PRODUCTCODE")).toInt(), 200);
    EXPECT_EQ(p.value(QStringLiteral("AANTALPERFUST")).toInt(), 60);
    EXPECT_EQ(p.value(QStringLiteral("OPM")).toString(), QStringLiteral("uit snelcode"));
    // The quick code's empty SERVICECODE overwrites X1 because SCnullcopy is on.
    EXPECT_EQ(p.value(QStringLiteral("SERVICECODE")).toString(), QString()); // SCnullcopy on by default
    EXPECT_DOUBLE_EQ(p.value(QStringLiteral("PARTIJPRIJS")).toDouble(), 1.0); // an auction keeps its price
    // Applied to partij 2, the quick code leaves the note's QCODE at A1 and the note unmodified;
    // applied to partij 1 below, it carries B9 to the note.
    EXPECT_EQ(note.value(QStringLiteral("QCODE")).toString(), QStringLiteral("A1"));
    EXPECT_FALSE(note.isModified());
    p.post();

    applyTo(1);
    EXPECT_EQ(note.value(QStringLiteral("QCODE")).toString(), QStringLiteral("B9"));
    mod->EndEditSession(false);
}

TEST_F(AflevDModSnelcodeTest, directDeliveryTakesThePriceAndEmptyValuesCanBeSkipped)
{
    // With SCnullcopy off, empty quick-code values leave the partij's own values, so X1 stays. For
    // auction 0 the quick code's price 9.5 replaces the price of 1.
    reg->writeBool(QStringLiteral("SCnullcopy"), false);
    editTwoPartijNote(0);
    applyTo(1);
    db::Dataset& p = mod->tbEditAVpartijen();
    EXPECT_DOUBLE_EQ(p.value(QStringLiteral("PARTIJPRIJS")).toDouble(), 9.5);
    EXPECT_EQ(p.value(QStringLiteral("SERVICECODE")).toString(), QStringLiteral("X1"));
    EXPECT_EQ(p.value(QStringLiteral("FUSTCODE")).toInt(), 0); // null in the quick code: kept
    mod->EndEditSession(false);
}

TEST_F(AflevDModSnelcodeTest, makingAQuickCodeFromAPartij)
{
    editTwoPartijNote(3);
    db::Dataset& p = mod->tbEditAVpartijen();
    p.setRecNo(1);
    ASSERT_TRUE(mod->EditRecord(p));
    p.fieldByName(QStringLiteral("OPM")).setValue(QStringLiteral("nog niet bewaard"));
    ASSERT_TRUE(p.post());
    // Queues NIEUW as the answer to the prompt titled "Naam nieuwe snelcode".
    dialogs.expectInput(QStringLiteral("NIEUW"), QStringLiteral("Naam nieuwe snelcode"));
    // The quick code is made from the posted partij inside the open session; it takes the note's
    // QCODE A1 and the partij's X1.
    ASSERT_TRUE(mod->MakeSnelcodeFromPartij());
    EXPECT_TRUE(mod->SnelcodeList().contains(QStringLiteral("NIEUW")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT QCODE FROM AVBSNELCODES WHERE SNELCODE = 'NIEUW'")).toString(),
              QStringLiteral("A1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT SERVICECODE FROM AVBSNELCODES WHERE SNELCODE = 'NIEUW'")).toString(),
              QStringLiteral("X1"));

    dialogs.expectInput(QStringLiteral("NIEUW"));
    // The same name again is refused with the uniqueness error.
    EXPECT_FALSE(mod->MakeSnelcodeFromPartij());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Snelcode bestaat reeds (moet uniek zijn)\rkies een andere code of verwijder de "
                                         "bestaande eerst)")});

    dialogs.expectInput(std::nullopt);
    // nullopt answers the prompt with a cancel; the list keeps its two codes, ROOS and NIEUW.
    EXPECT_FALSE(mod->MakeSnelcodeFromPartij());
    EXPECT_EQ(mod->SnelcodeList().size(), 2);

    // A name the database cannot hold is refused by name, not stored as "?".
    dialogs.clear();
    dialogs.expectInput(QStringLiteral("\u03a9\u03bc\u03ad\u03b3\u03b1"));
    EXPECT_FALSE(mod->MakeSnelcodeFromPartij());
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Het veld \"Naam nieuwe snelcode\" bevat tekens die de database niet kan bewaren: "
                                         "\"\u03a9\", \"\u03bc\", \"\u03ad\", \"\u03b3\", \"\u03b1\".\r\n"
                                         "Vervang of verwijder deze tekens.")});
    EXPECT_EQ(mod->SnelcodeList().size(), 2);

    // The quick code stays; the edit it was made in is still the user's to cancel.
    mod->EndEditSession(false);
    EXPECT_EQ(scalar(QStringLiteral("SELECT OPM FROM AVBSNELCODES WHERE SNELCODE = 'NIEUW'")).toString(),
              QStringLiteral("nog niet bewaard"));
    EXPECT_TRUE(scalar(QStringLiteral("SELECT OPM FROM AVPARTIJEN WHERE PARTIJNR = 1")).isNull());
}

TEST_F(AflevDModTest, archiveDatasetsFollowTheArchivedListOnItsOwnConnection)
{
    // Creates a separate list database file, fills one note and partij through its own connection,
    // and hands that connection and its list-master dataset to the module.
    const QString file = core::schema::createListDatabase(m_dir.path(), QStringLiteral("Week 1"));
    db::Connection archive;
    db::ConnectParams params;
    params.database = file;
    archive.open(params);
    const qint64 list = archive.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 1') "
                                                      "RETURNING ID")).toLongLong();
    const qint64 note = archive.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, "
                                                      "JQVEILINGNR) VALUES (:L, 1, '000901', 3) RETURNING ID"),
                                       {{QStringLiteral("L"), list}}).toLongLong();
    archive.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                   "VALUES (:A, 1, 100, 2, 50)"),
                    {{QStringLiteral("A"), note}});
    archive.commitRetaining();
    db::Dataset archiveLists(archive);
    archiveLists.setTableName(QStringLiteral("AVBLISTMASTER"));
    archiveLists.open();

    mod->setArchiveConnection(&archive, &archiveLists);
    // The archive datasets exist only while an archive connection is set; after
    // setArchiveConnection(nullptr, nullptr) the pointer is null again.
    ASSERT_TRUE(mod->tbAVbrievenArchive());
    mod->tbAVbrievenArchive()->open();
    mod->tbAVpartijenArchive()->open();
    // The archived note and partij are read through the archive connection, not through conn.
    EXPECT_EQ(mod->tbAVbrievenArchive()->value(QStringLiteral("ABVOLGNR")).toString(), QStringLiteral("000901"));
    EXPECT_EQ(mod->tbAVpartijenArchive()->value(QStringLiteral("FUSTCOUNT")).toInt(), 2);
    mod->setArchiveConnection(nullptr, nullptr);
    EXPECT_EQ(mod->tbAVbrievenArchive(), nullptr);
}

TEST_F(AflevDModTest, quickCodeTableErrors)
{
    conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE) VALUES ('ROOS')"));
    conn.commitRetaining();
    mod->OpenWorkDatasets();
    db::Dataset& sc = mod->tbSnelcodes();

    // A required value left empty: told, and the row stays for the user to finish.
    ASSERT_TRUE(sc.append());
    // An empty SNELCODE is caught before the database: PostSnelcode returns false, shows which
    // fields are required, and leaves the row in insert.
    sc.fieldByName(QStringLiteral("SNELCODE")).clear();
    EXPECT_FALSE(mod->PostSnelcode());
    EXPECT_EQ(sc.state(), db::DatasetState::Insert);
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("De velden \"Snelcode\", \"Artikelomschr\" en \"per fust\"\r\nmoeten een "
                                         "waarde hebben.")});

    // A duplicate: told, and the error goes on to the caller.
    sc.fieldByName(QStringLiteral("SNELCODE")).setValue(QStringLiteral("ROOS"));
    // ROOS already exists: PostSnelcode shows a second error and rethrows the DbError to the
    // caller.
    EXPECT_THROW(mod->PostSnelcode(), db::DbError);
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).size(), 2);
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).last().startsWith(QStringLiteral("Snelcode bestaat reeds")));
    sc.cancel();
}

TEST_F(AflevDModTest, theWorkDatasetsLeaveTheHistoryOfAllPartijenUnread)
{
    addNote(3, QStringLiteral("000501"), 1);
    conn.commitRetaining();
    mod->OpenWorkDatasets();
    EXPECT_TRUE(mod->tbListAVpartijen().isActive());
    // tbAllPartijen stays closed after the open and after a full edit-session round.
    EXPECT_FALSE(mod->tbAllPartijen().isActive());
    // Ending an edit session refreshes what is open, and opens nothing more.
    mod->BeginEditSession(false);
    mod->EndEditSession(false);
    EXPECT_FALSE(mod->tbAllPartijen().isActive());
}
