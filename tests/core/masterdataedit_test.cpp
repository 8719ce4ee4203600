// The master-data windows' row changes and unit of work, without a window.
#include "tests/core/aflevdmod_fixture.h"

#include "core/dmod/aflevdmod.h"
#include "core/dmod/masterdataedit.h"
#include "core/dmod/noteeditunit.h"
#include "core/settings/companyrows.h"
#include "core/util/datasetutil.h"
#include "platform/progress.h"

#include <functional>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// Fixture for MasterDataEdit that drives the datasets of the inherited module as the master-data
// windows would, and checks results through a second attachment so that only committed rows count.
class MasterDataEditTest : public AflevDModTest
{
protected:
    // A new company as the company window makes it: insert, the window's defaults, then the typed values.
    void newCompany(core::MasterDataEdit& edit, qint64 ean, const QVariant& role)
    {
        // The role is set before newCompany() and the typed values after it. With this order, the
        // test expects an explicit role such as "C" to survive the window's defaults and a null
        // role to end up as "B".
        db::Dataset& companies = mod->tbEANcom();
        // ASSERT_TRUE inside a void helper only returns from the helper, so a failed insert stops
        // the rest of this company but not the calling test.
        ASSERT_TRUE(companies.insert());
        if (!role.isNull())
            companies.fieldByName(QStringLiteral("ROLE_CODE")).setValue(role);
        edit.newCompany();
        companies.fieldByName(QStringLiteral("EAN")).setValue(ean);
        companies.fieldByName(QStringLiteral("COMPANY_NAME")).setValue(QStringLiteral("Bedrijf %1").arg(ean));
        companies.fieldByName(QStringLiteral("ACTIVE")).setValue(true);
        ASSERT_TRUE(companies.post());
    }

    // The companies another attachment sees: only what was committed.
    QStringList committedCompanies()
    {
        // Each call opens a fresh attachment, so rows that are posted but still inside this
        // connection's open transaction stay invisible here.
        auto other = connect();
        QStringList rows;
        db::Dataset ds(*other);
        ds.setTableName(QStringLiteral("EANCOMNRS"));
        ds.open();
        for (ds.first(); !ds.eof(); ds.next())
            rows << ds.value(QStringLiteral("EAN")).toString() + u'=' + ds.value(QStringLiteral("ROLE_CODE")).toString();
        // The list is sorted so the comparison does not depend on the table's row order.
        rows.sort();
        return rows;
    }

    // The buyer lookup is read as it is currently loaded, not reopened. A new company therefore
    // appears here only after something refreshes the dataset.
    QStringList buyersShown()
    {
        db::Dataset& buyers = mod->tbEANkopersLU();
        QStringList eans;
        for (buyers.first(); !buyers.eof(); buyers.next())
            eans << buyers.value(QStringLiteral("EAN")).toString();
        return eans;
    }
};

TEST_F(MasterDataEditTest, NewCompaniesAreBuyersUnlessGivenARoleAndTheBuyerListShowsThemOnClose)
{
    core::MasterDataEdit edit(*mod);
    mod->tbEANcom().open();
    mod->tbEANkopersLU().open();

    newCompany(edit, 8710000000001, QVariant());
    newCompany(edit, 8710000000002, QStringLiteral("C"));
    newCompany(edit, 8710000000003, QStringLiteral("B"));
    // Until the window closes, the buyer list still shows its old contents, even though three
    // companies were posted.
    EXPECT_EQ(buyersShown(), QStringList());
    // With no note edit running, closing the company window commits the companies and refreshes
    // the buyer list. Only the two "B" rows appear there, so the "C" company is left out.
    edit.companiesClosed(dialogs);
    EXPECT_EQ(committedCompanies(), (QStringList{QStringLiteral("8710000000001=B"), QStringLiteral("8710000000002=C"),
                                                 QStringLiteral("8710000000003=B")}));
    EXPECT_EQ(buyersShown(), (QStringList{QStringLiteral("8710000000001"), QStringLiteral("8710000000003")}));
}

TEST_F(MasterDataEditTest, WithinANoteEditTheCompanyWindowKeepsItsSavesApartFromTheNote)
{
    core::MasterDataEdit edit(*mod);
    const qint64 id = addNote(1, QStringLiteral("000101"), 1, 0, 4);
    // The count is read through a new attachment on every call, so it reports only what has been
    // committed.
    const auto storedCount = [this, id] {
        return connect()->scalar(QStringLiteral("SELECT FUSTCOUNT FROM AVPARTIJEN WHERE IDAVB = :I"), {{QStringLiteral("I"), id}}).toInt();
    };

    // During a note edit the note's changes are left to its OK or Cancel.
    {
        core::NoteEditUnit unit(conn, *mod);
        mod->OpenWorkDatasets();
        ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->setEditingExisting(true);
        // Begins an edit on an existing note with auction number 1. From here the note's changes
        // stay uncommitted until undo() or keep().
        ASSERT_EQ(unit.begin(1), core::NoteEditUnit::Start::Started);
        db::Dataset& p = mod->tbEditAVpartijen();
        p.first();
        ASSERT_TRUE(mod->EditRecord(p));
        // The count changes from 4 to 9 and is posted on the shared connection, but it is not
        // committed.
        p.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(9);
        ASSERT_TRUE(p.post());
        // A company saved in the window opened from the note (its buyer list) does not commit the note.
        mod->tbEANcom().open();
        edit.companiesOpened();
        newCompany(edit, 8710000000001, QVariant());
        // Saving the company has not committed the note's pending count of 9.
        EXPECT_EQ(storedCount(), 4);
        // Closing the window inside a note edit still leaves the note uncommitted.
        edit.companiesClosed(dialogs);
        EXPECT_EQ(storedCount(), 4);
        unit.undo();
    }
    // The note's change is undone, the company the user saved is kept.
    EXPECT_EQ(storedCount(), 4);
    // Although undo() discarded the count of 9, the company saved during the edit is visible to
    // another attachment.
    EXPECT_EQ(committedCompanies(), QStringList{QStringLiteral("8710000000001=B")});

    // Outside a note edit a saved company is committed at once.
    edit.companiesOpened();
    // With no unit open, posting the company alone makes it visible. The earlier company stays, so
    // two rows are expected.
    newCompany(edit, 8710000000002, QVariant());
    EXPECT_EQ(committedCompanies(), (QStringList{QStringLiteral("8710000000001=B"), QStringLiteral("8710000000002=B")}));

    // Otherwise what the transaction holds is committed.
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET FUSTCOUNT = 7 WHERE IDAVB = :I"), {{QStringLiteral("I"), id}});
    // The UPDATE runs on the shared connection without a commit, so other attachments still read
    // 4.
    EXPECT_EQ(storedCount(), 4);
    edit.companiesClosed(dialogs);
    // Closing the window with no note edit commits whatever the connection's transaction holds,
    // including the unrelated UPDATE.
    EXPECT_EQ(storedCount(), 7);
}

// What the user saved in a master-data window opened from a note outlives the note's Annuleer; the note's own
// change does not.
TEST_F(MasterDataEditTest, MasterDataSavedFromANoteIsKeptWhenTheNoteIsCancelled)
{
    // Each entry is one way of saving master data from within a note edit. It holds a label for
    // the trace, the save action, and the expected company rows.
    struct Path
    {
        const char* name;
        std::function<void(core::MasterDataEdit&)> save;
        // The format matches the LIST query further down: entries are joined with ';' in EAN
        // order, for example "8710000000001=1;8710000000009=1".
        const char* kept; // the companies another attachment sees afterwards, "EAN=ACTIVE"
    };
    const Path paths[] = {
        {"Koperslijst, a new company",
         [this](core::MasterDataEdit& e) { newCompany(e, 8710000000009, QVariant()); },
         "8710000000001=1;8710000000009=1"},
        {"Koperslijst, Alles inactief",
         [this](core::MasterDataEdit& e) {
             // companiesRewritten() is called before SetAllActive rewrites every row, so the edit
             // knows a bulk change is coming.
             e.companiesRewritten();
             // The confirmation dialog is expected with Yes and No buttons and a text containing
             // "deactiveren". It is answered Yes, so the deactivation goes ahead.
             dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("deactiveren"));
             kv::HeadlessProgress progress;
             ASSERT_TRUE(util::SetAllActive(mod->tbEANcom(), util::CodeListTable::Companies, false,
                                            QStringLiteral("bedrijven"), dialogs, progress));
         },
         "8710000000001=0"},
        {"Instellingen, the own company's row",
         [this](core::MasterDataEdit&) {
             // Removes the own company's row so that EnsureMainCompanyRow has to recreate it. The
             // count check below expects exactly one such row afterwards.
             conn.execute(QStringLiteral("DELETE FROM AANVOERDERNRS WHERE JQVEILINGNR = 0"));
             ASSERT_TRUE(core::companyrows::EnsureMainCompanyRow(conn, *reg));
         },
         "8710000000001=1"},
    };
    // One note serves all paths. Its committed count of 4 must still read 4 after every path's
    // undo().
    const qint64 id = addNote(1, QStringLiteral("000102"), 1, 0, 4);
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        // Each path starts from the same committed single active buyer. Because of
        // commitRetaining, the other attachment sees this baseline rather than the previous path's
        // leftovers.
        conn.execute(QStringLiteral("DELETE FROM EANCOMNRS"));
        conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE) "
                                    "VALUES (8710000000001, 'Koper', 'B', 1)"));
        conn.commitRetaining();
        // A fresh MasterDataEdit per path keeps the opened/closed state of one path from leaking
        // into the next.
        core::MasterDataEdit edit(*mod);
        {
            core::NoteEditUnit unit(conn, *mod);
            mod->OpenWorkDatasets();
            ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
            mod->setEditingExisting(true);
            ASSERT_EQ(unit.begin(1), core::NoteEditUnit::Start::Started);
            db::Dataset& p = mod->tbEditAVpartijen();
            p.first();
            ASSERT_TRUE(mod->EditRecord(p));
            p.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(9);
            ASSERT_TRUE(p.post());
            mod->tbEANcom().open();
            edit.companiesOpened();
            path.save(edit);
            edit.companiesClosed(dialogs);
            unit.undo();
        }
        // Fails if any expected dialog was not shown. Only the "Alles inactief" path queues one.
        dialogs.verifyDone();
        auto other = connect();
        EXPECT_EQ(other->scalar(QStringLiteral("SELECT FUSTCOUNT FROM AVPARTIJEN WHERE IDAVB = :I"), {{QStringLiteral("I"), id}})
                      .toInt(),
                  4);
        // Only the settings path touches AANVOERDERNRS, so only that path checks it.
        if (std::string(path.name).starts_with("Instellingen"))
            EXPECT_EQ(other->scalar(QStringLiteral("SELECT COUNT(*) FROM AANVOERDERNRS WHERE JQVEILINGNR = 0")).toInt(), 1);
        EXPECT_EQ(other->scalar(QStringLiteral("SELECT LIST(EAN || '=' || ACTIVE, ';') FROM "
                                               "(SELECT EAN, ACTIVE FROM EANCOMNRS ORDER BY EAN)"))
                      .toString()
                      .toStdString(),
                  path.kept);
    }
}

TEST_F(MasterDataEditTest, SortValuesFollowTheirCharacteristicAndNewOnesBelongToIt)
{
    // CHAR(3) codes come back padded; the values' codes are not.
    conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S2', 'Lengte')"));
    // 'S2' and 'S21' share a prefix. This catches matching on a trimmed or prefixed code picking
    // up the wrong characteristic's values.
    conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S21', 'Gewicht')"));
    for (const char* row : {"('S2', '60')", "('S2', '70')", "('S21', '7')"})
        conn.execute(QStringLiteral("INSERT INTO SKVALUES (SKCODE, SKVALUE) VALUES ") + QLatin1String(row));
    conn.commitRetaining();

    core::MasterDataEdit edit(*mod);
    db::Dataset& codes = mod->tbSortcodes();
    db::Dataset& values = mod->tbSKvalues();
    // Reads the values as currently loaded, sorted, in "code/value" form.
    const auto shown = [&values] {
        QStringList rows;
        for (values.first(); !values.eof(); values.next())
            rows << values.value(QStringLiteral("SKCODE")).toString() + u'/' + values.value(QStringLiteral("SKVALUE")).toString();
        rows.sort();
        return rows;
    };
    // Inserts a row and lets newSortValue fill in the code. The value is typed but the row is left
    // unposted, so the caller decides when it posts.
    const auto newValue = [&](const char* value) {
        ASSERT_TRUE(values.insert());
        edit.newSortValue();
        values.fieldByName(QStringLiteral("SKVALUE")).setValue(QLatin1String(value));
    };

    // Trimming lets the plain "S2" match the padded code. Because the comparison is exact, "S2"
    // never stops on "S21".
    const auto toCode = [&codes](const QString& code) {
        for (codes.first(); !codes.eof(); codes.next())
            if (codes.value(QStringLiteral("CODE")).toString().trimmed() == code)
                return true;
        return false;
    };
    codes.open();
    ASSERT_TRUE(toCode(QStringLiteral("S2")));
    edit.showValuesOfCurrentCode();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("S2/60"), QStringLiteral("S2/70")}));

    // A value being typed when the characteristic changes is posted under its own one.
    newValue("80");
    ASSERT_TRUE(toCode(QStringLiteral("S21")));
    edit.showValuesOfCurrentCode();
    // The "80" typed under S2 no longer shows here, because its row was posted under S2 when the
    // code moved.
    EXPECT_EQ(shown(), QStringList{QStringLiteral("S21/7")});
    newValue("9");
    // Posted while S21 is current, so it appears under S21 below as "S21/9".
    ASSERT_TRUE(values.post());
    ASSERT_TRUE(toCode(QStringLiteral("S2")));
    edit.showValuesOfCurrentCode();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("S2/60"), QStringLiteral("S2/70"), QStringLiteral("S2/80")}));

    // A value given its characteristic keeps it.
    ASSERT_TRUE(values.insert());
    // The code is set before newSortValue(). The test expects "8" to stay under S21, whatever code
    // is current.
    values.fieldByName(QStringLiteral("SKCODE")).setValue(QStringLiteral("S21"));
    edit.newSortValue();
    values.fieldByName(QStringLiteral("SKVALUE")).setValue(QStringLiteral("8"));
    ASSERT_TRUE(values.post());
    ASSERT_TRUE(toCode(QStringLiteral("S21")));
    edit.showValuesOfCurrentCode();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("S21/7"), QStringLiteral("S21/8"), QStringLiteral("S21/9")}));

    // Without characteristics no values are shown.
    codes.setServerFilter(QStringLiteral("CODE = 'X'"));
    edit.showValuesOfCurrentCode();
    EXPECT_EQ(shown(), QStringList());
}

} // namespace
