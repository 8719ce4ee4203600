// The main window's unit of work for a note edit, without a window.
#include "tests/core/aflevdmod_fixture.h"

#include "core/dmod/aflevdmod.h"
#include "core/dmod/noteeditunit.h"

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// Fixture that steps through a note edit as the main window does and reads the stored count
// through a separate attachment to see what was committed.
class NoteEditUnitTest : public AflevDModTest
{
protected:
    // Opens the note in the unit as the main window's edit button does.
    void beginOn(core::NoteEditUnit& edit, qint64 id)
    {
        mod->OpenWorkDatasets();
        ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->setEditingExisting(true);
        // Auction number 1 on an existing note is expected to start the unit, which then reports
        // the located note's id.
        ASSERT_EQ(edit.begin(1), core::NoteEditUnit::Start::Started);
        EXPECT_EQ(edit.noteId(), id);
        EXPECT_TRUE(mod->editSessionOpen());
    }

    void changePartijCount(int count)
    {
        db::Dataset& p = mod->tbEditAVpartijen();
        p.first();
        ASSERT_TRUE(mod->EditRecord(p));
        p.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(count);
        // Posted only, so the change stays in the unit's transaction until keep() or undo().
        ASSERT_TRUE(p.post());
    }

    int storedCount(qint64 id)
    {
        auto other = connect();
        return other->scalar(QStringLiteral("SELECT FUSTCOUNT FROM AVPARTIJEN WHERE IDAVB = :I"), {{QStringLiteral("I"), id}})
            .toInt();
    }
};

TEST_F(NoteEditUnitTest, KeptEditsAreCommittedAndOthersUndone)
{
    const qint64 id = addNote(1, QStringLiteral("000101"), 1, 0, 4);
    {
        core::NoteEditUnit edit(conn, *mod);
        beginOn(edit, id);
        changePartijCount(9);
        // keep() commits the count of 9 and closes both the unit and the module's edit session.
        edit.keep();
        EXPECT_FALSE(edit.isOpen());
        EXPECT_FALSE(mod->editSessionOpen());
    }
    EXPECT_EQ(storedCount(id), 9);

    {
        core::NoteEditUnit edit(conn, *mod);
        beginOn(edit, id);
        changePartijCount(2);
        edit.undo();
    }
    EXPECT_EQ(storedCount(id), 9);

    // An edit that ends without a word (an exception past the window) is undone too.
    {
        core::NoteEditUnit edit(conn, *mod);
        beginOn(edit, id);
        // The unit is destroyed without keep() or undo(). The count of 3 must be discarded and the
        // session closed, just as an explicit undo would.
        changePartijCount(3);
    }
    EXPECT_FALSE(mod->editSessionOpen());
    EXPECT_EQ(storedCount(id), 9);
}

TEST_F(NoteEditUnitTest, ANewNoteWithoutANoteTakingAuctionDoesNothing)
{
    mod->OpenWorkDatasets();
    mod->setEditingExisting(false);
    // For a new note, the test expects each of these auction numbers to return NoAuction. The unit
    // stays closed, reports id -1, and adds no AVBRIEVEN rows.
    for (int veilingnr : {-1, 2, 33}) {
        core::NoteEditUnit edit(conn, *mod);
        EXPECT_EQ(edit.begin(veilingnr), core::NoteEditUnit::Start::NoAuction) << veilingnr;
        EXPECT_FALSE(edit.isOpen());
        EXPECT_EQ(edit.noteId(), -1);
    }
    EXPECT_FALSE(mod->editSessionOpen());
    // The count runs on the shared connection, so even an uncommitted note insert would be
    // counted.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 0);
}

} // namespace
