// The note windows' field changes on a plain row of AVBRIEVEN and on the edit datasets, without a window.

#include "tests/core/aflevdmod_fixture.h"

#include "supplynotes/directnote.h"
#include "supplynotes/notefields.h"

using namespace kv;

namespace {

// Helpers that reach one AVBRIEVEN row in two ways: through a dataset that the field functions
// change, and through a direct query on conn that bypasses that dataset. Comparing the two shows
// what a post() really wrote.
class NoteFieldsTest : public test::AflevDModTest
{
protected:
    // A plain dataset on the note's row.
    std::unique_ptr<db::Dataset> noteRow(qint64 id)
    {
        auto row = std::make_unique<db::Dataset>(conn);
        row->setTableName(QStringLiteral("AVBRIEVEN"));
        // Filtering on the server by ID gives at most one row. An id without a row, such as -1
        // below, opens an empty dataset, which the field functions must refuse.
        row->setServerFilter(QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), id}});
        row->open();
        return row;
    }
    QVariant stored(const char* field, qint64 id)
    {
        // The column name is put into the SQL text and the id is bound as a parameter. The value
        // is read past the dataset, so a check sees only what was posted.
        return conn.scalar(QStringLiteral("SELECT %1 FROM AVBRIEVEN WHERE ID = :ID").arg(QLatin1String(field)),
                           {{QStringLiteral("ID"), id}});
    }
    void set(db::Dataset& row, const char* field, const QVariant& value)
    {
        // Edit is entered only when the row is not already editing, so several set calls gather
        // into one pending change that a single post() writes.
        if (!row.isEditing())
            row.edit();
        row.fieldByName(QLatin1String(field)).setValue(value);
    }
};

} // namespace

TEST_F(NoteFieldsTest, theNumbersOfTheFollowCartsAreStoredOneALine)
{
    const qint64 id = addNote(3, QStringLiteral("000501"), 0);
    auto row = noteRow(id);
    // Note number 000501 with 3 carts, numbered up to cart 3: carts 2 and 3 get 000502 and 000503,
    // stored one a line with CRLF between them.
    supplynotes::FillFollowCartNumbers(*row, QStringLiteral("000501"), 3, 3);
    ASSERT_TRUE(row->post());
    EXPECT_EQ(stored("ABVOLGNRS_VOLGWAGENS", id).toString(), QStringLiteral("000502\r\n000503"));

    // Numbering only up to cart 1 leaves no follow carts, and the column is stored as NULL rather
    // than as an empty text.
    supplynotes::FillFollowCartNumbers(*row, QStringLiteral("000501"), 3, 1);
    ASSERT_TRUE(row->post());
    EXPECT_TRUE(stored("ABVOLGNRS_VOLGWAGENS", id).isNull());

    // Both numbers are given as they stand: the note's own goes to ABVOLGNR, and the list is
    // joined with CRLF as above.
    supplynotes::SetNoteNumbers(*row, QStringLiteral("000610"), {QStringLiteral("000611"), QStringLiteral("000612")});
    ASSERT_TRUE(row->post());
    EXPECT_EQ(stored("ABVOLGNR", id).toString(), QStringLiteral("000610"));
    EXPECT_EQ(stored("ABVOLGNRS_VOLGWAGENS", id).toString(), QStringLiteral("000611\r\n000612"));
}

TEST_F(NoteFieldsTest, theGPCodeAndTheFloraHollandNoteKindWriteOnlyWhatChanges)
{
    const qint64 id = addNote(3, QStringLiteral("000301"), 0);
    auto row = noteRow(id);
    set(*row, "GPCODE", QStringLiteral("GP"));
    set(*row, "VEILGROEPNR", QStringLiteral("7"));
    set(*row, "MONSTERBRIEF", true);
    ASSERT_TRUE(row->post());

    // An unchanged code leaves the row out of edit; an empty one clears it.
    supplynotes::SetNoteGPCode(*row, QStringLiteral("GP"));
    // The code equals the stored "GP", so nothing is written and the row is never put into edit.
    EXPECT_FALSE(row->isEditing());
    // An empty code clears the column to NULL and puts the row into edit; the post below writes
    // that change.
    supplynotes::SetNoteGPCode(*row, QString());
    EXPECT_TRUE(row->value(QStringLiteral("GPCODE")).isNull());
    ASSERT_TRUE(row->post());

    // Each case gives the two inputs to ApplyFHNoteKind (bb, sampleKind) and whether VEILGROEPNR
    // and MONSTERBRIEF should survive. The table shows that a BB note drops the group and that a
    // kind that is not a sample drops MONSTERBRIEF.
    const struct
    {
        bool bb;
        bool sampleKind;
        bool groupKept;
        bool sampleKept;
    } cases[] = {
        {false, true, true, true},
        {true, true, false, true},
        {false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bb << c.sampleKind);
        set(*row, "VEILGROEPNR", QStringLiteral("7"));
        set(*row, "MONSTERBRIEF", true);
        ASSERT_TRUE(row->post());
        supplynotes::ApplyFHNoteKind(*row, c.bb, c.sampleKind);
        // The row is in edit exactly when at least one of the two fields had to be cleared; when
        // both are kept, nothing is touched.
        EXPECT_EQ(row->isEditing(), !(c.groupKept && c.sampleKept));
        if (row->isEditing())
            ASSERT_TRUE(row->post());
        EXPECT_EQ(stored("VEILGROEPNR", id).isNull(), !c.groupKept);
        EXPECT_EQ(stored("MONSTERBRIEF", id).toBool(), c.sampleKept);
    }
}

TEST_F(NoteFieldsTest, theBuyerAndDeliveryPlaceOfABBNote)
{
    const qint64 id = addNote(3, QStringLiteral("000301"), 0);
    auto row = noteRow(id);
    // Returns true when the value was written to the row; compare the empty row below, where both
    // setters return false.
    EXPECT_TRUE(supplynotes::SetNoteBuyer(*row, QStringLiteral("8712345000024")));
    set(*row, "INCOTERMSLOCID", QStringLiteral("NL"));
    // The name is cut to the column's 17 characters.
    EXPECT_TRUE(supplynotes::SetIncotermsLocationName(*row, QStringLiteral("Koninkrijk der Nederlanden")));
    ASSERT_TRUE(row->post());
    EXPECT_EQ(stored("EANBUYER", id).toString(), QStringLiteral("8712345000024"));
    EXPECT_EQ(stored("INCOTERMSLOCDESCR", id).toString(), QStringLiteral("Koninkrijk der Ne"));
    // Clearing the location empties INCOTERMSLOCID, and the call reports success like the setters
    // do.
    EXPECT_TRUE(supplynotes::ClearIncotermsLocation(*row));
    ASSERT_TRUE(row->post());
    EXPECT_TRUE(stored("INCOTERMSLOCID", id).isNull());

    // A note without a row takes nothing.
    auto none = noteRow(-1);
    EXPECT_FALSE(supplynotes::SetNoteBuyer(*none, QStringLiteral("8712345000024")));
    EXPECT_FALSE(supplynotes::SetIncotermsLocationName(*none, QStringLiteral("Nederland")));
    // Refusing on an empty dataset also means edit was never started.
    EXPECT_FALSE(none->isEditing());
}

// A direct note of kind 1 is one cart of sales units: every partij counts them.
TEST_F(NoteFieldsTest, aDirectNoteOfSalesUnitsGivesEveryPartijTheirNumber)
{
    const qint64 id = addNote(0, QStringLiteral("D1"), 2, 0, 4);
    // The edit datasets need the work datasets open, the auction number set and the list
    // positioned on the note before BeginEditSession loads the note and its partijen.
    mod->OpenWorkDatasets();
    mod->setCurrentVeilingNr(0);
    mod->tbListAVbrieven().refresh();
    ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
    mod->BeginEditSession(true);
    db::Dataset& n = mod->tbEditAVbrieven();
    db::Dataset& p = mod->tbEditAVpartijen();
    set(n, "ABTYPE", 1);
    set(n, "NWAGENS", 3);
    set(n, "FUSTENPERKAR", 0);
    // The last partij is left in edit on purpose; the checks below expect the call to post it and
    // end on the first record.
    p.last();
    set(p, "FUSTCOUNT", 9);
    // Kind 1 with NWAGENS 3 and FUSTENPERKAR 0: the note becomes one cart, the per-cart count of 0
    // becomes 1, and every partij's FUSTCOUNT takes that 1.
    supplynotes::ApplyDirectSalesUnitKind(n, p);
    EXPECT_EQ(n.value(QStringLiteral("NWAGENS")).toInt(), 1);
    EXPECT_EQ(n.value(QStringLiteral("FUSTENPERKAR")).toInt(), 1);
    EXPECT_FALSE(p.isEditing());
    EXPECT_EQ(p.recNo(), 1);
    for (p.first(); !p.eof(); p.next())
        EXPECT_EQ(p.value(QStringLiteral("FUSTCOUNT")).toInt(), 1);

    set(n, "FUSTENPERKAR", 6);
    // With FUSTENPERKAR 6 on the single cart, each partij's FUSTCOUNT follows to 6.
    supplynotes::ApplyDirectSalesUnitKind(n, p);
    for (p.first(); !p.eof(); p.next())
        EXPECT_EQ(p.value(QStringLiteral("FUSTCOUNT")).toInt(), 6);
    mod->EndEditSession(false);

    // The only partij of a new note, still being added, gets a count and stays in insert.
    mod->setEditingExisting(false);
    ASSERT_TRUE(mod->NewAVB());
    if (!p.isActive())
        p.open();
    if (p.isEmpty())
        p.append();
    set(mod->tbEditAVbrieven(), "FUSTENPERKAR", 5);
    supplynotes::ApplyDirectSalesUnitKind(mod->tbEditAVbrieven(), p);
    EXPECT_EQ(p.state(), db::DatasetState::Insert);
    // Even with FUSTENPERKAR 5, the one partij of the new note ends with a count of 1, and its
    // pending insert is neither posted nor cancelled.
    EXPECT_EQ(p.value(QStringLiteral("FUSTCOUNT")).toInt(), 1);
}
