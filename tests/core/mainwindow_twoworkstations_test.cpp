// The main window on a database of the Firebird server that a second workstation (a second attachment) uses at
// the same time: new notes, notes deleted or held there.

#include "tests/core/aflevdmod_fixture.h"

#include "core/dmod/noteeditunit.h"
#include "core/ui/mainwindow.h"
#include "platform/db/dataset.h"
#include "platform/ui/grid/datagrid.h"

#include <QApplication>

using namespace kv;
using kv::test::AflevDModTest;
using kv::test::FakeNoteWindow;

namespace {

class FakeFactory : public core::NoteWindowFactory
{
public:
    std::unique_ptr<core::NoteWindow> create(core::NoteWindowKind) override { return std::make_unique<FakeNoteWindow>(); }
};

// The other workstation: its own attachment and data module on the same list.
struct OtherWorkstation
{
    OtherWorkstation(std::unique_ptr<db::Connection> c, settings::TYqRegistry& reg, core::DeliverySettings& delivery,
                     ui::Dialogs& dialogs)
        : conn(std::move(c)), lists(*conn), mod(*conn, reg, delivery, dialogs)
    {
        lists.setTableName(QStringLiteral("AVBLISTMASTER"));
        lists.open();
        mod.setListMaster(&lists);
        mod.setNoteWindow(&window);
        mod.OpenWorkDatasets();
    }
    std::unique_ptr<db::Connection> conn;
    db::Dataset lists;
    FakeNoteWindow window;
    core::AflevDMod mod;
};

class TwoWorkstationsWindow : public AflevDModTest
{
protected:
    void SetUp() override
    {
        m_onServer = true;
        AflevDModTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);
        mod->setNoteWindowFactory(&factory);
    }
    void TearDown() override
    {
        win.reset();
        other.reset();
        AflevDModTest::TearDown();
    }
    core::TJQaflevform& showWindow()
    {
        if (!mod->tbListAVbrieven().isActive())
            mod->OpenWorkDatasets();
        win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
        win->setListTable(lists.get());
        win->setGridViewsFolder(m_dir.filePath(QStringLiteral("gridviews/")));
        win->setHooks(hooks);
        win->show();
        return *win;
    }
    OtherWorkstation& otherWorkstation()
    {
        other = std::make_unique<OtherWorkstation>(connect(), *reg, delivery, dialogs);
        return *other;
    }
    void select(qint64 id)
    {
        db::Dataset& ds = mod->tbListAVbrieven();
        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.rowValue(r, ds.fieldIndex(QStringLiteral("ID"))).toLongLong() == id)
                win->notesGrid()->setCurrentSourceRow(r);
        ASSERT_EQ(ds.value(QStringLiteral("ID")).toLongLong(), id);
        // Its number as the grid shows it.
        ASSERT_FALSE(ds.value(QStringLiteral("ABVOLGNR")).toString().isEmpty());
    }
    QString errors() const { return dialogs.allTexts().join(u'|'); }

    FakeFactory factory;
    core::TJQaflevform::Hooks hooks;
    std::unique_ptr<core::TJQaflevform> win;
    std::unique_ptr<OtherWorkstation> other;
};

// The other workstation has a new note open (its number inserted, not yet stored there): "Nieuw" here takes the
// next free number.
TEST_F(TwoWorkstationsWindow, aNewNoteTakesTheNextNumberWhileTheOtherHasOneOpen)
{
    addNote(1, QStringLiteral("00010"), 1);
    OtherWorkstation& there = otherWorkstation();
    there.mod.setEditingExisting(false);
    core::NoteEditUnit open(*there.conn, there.mod);
    ASSERT_EQ(open.begin(1), core::NoteEditUnit::Start::Started);
    const QString theirs = there.mod.tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();

    QString ours;
    hooks.showNoteWindow = [&](core::NoteWindow&) {
        ours = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
        return 1;
    };
    showWindow();
    win->NewAVB(1);
    EXPECT_TRUE(dialogs.shown().isEmpty()) << errors().toStdString();
    ASSERT_FALSE(ours.isEmpty());
    EXPECT_NE(ours, theirs);
    // Both are stored, each under its own number.
    open.keep();
    EXPECT_EQ(there.conn->scalar(QStringLiteral("SELECT COUNT(DISTINCT ABVOLGNR) FROM AVBRIEVEN")).toInt(), 3);
}

// A note the other workstation deleted after this one read its list: opening it says so, opens nothing, and the
// list shows the notes as they now are.
TEST_F(TwoWorkstationsWindow, aNoteDeletedOnTheOtherWorkstationIsSaidWhenOpened)
{
    const qint64 kept = addNote(1, QStringLiteral("00010"), 1);
    const qint64 gone = addNote(1, QStringLiteral("00011"), 1);
    int shown = 0;
    hooks.showNoteWindow = [&](core::NoteWindow&) {
        ++shown;
        return 2;
    };
    showWindow();
    select(gone);
    OtherWorkstation& there = otherWorkstation();
    there.conn->execute(QStringLiteral("DELETE FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), gone}});
    there.conn->commit();

    win->EditAVB();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(dialogs.texts(ui::Icon::Warning),
              QStringList{QStringLiteral("Aanvoerbrief 00011 bestaat niet meer: hij is op een andere werkplek verwijderd.")})
        << errors().toStdString();
    EXPECT_EQ(win->notesGrid()->shownRowCount(), 1);
    EXPECT_EQ(mod->tbListAVbrieven().value(QStringLiteral("ID")).toLongLong(), kept);
}

// A note the other workstation has open in its note window: changing it here is refused, in Dutch, naming the
// note and who has it; nothing of it is changed.
TEST_F(TwoWorkstationsWindow, aNoteOpenOnTheOtherWorkstationIsNamedWhenChangedHere)
{
    const qint64 id = addNote(1, QStringLiteral("00012"), 1);
    OtherWorkstation& there = otherWorkstation();
    there.mod.tbListAVbrieven().locate({QStringLiteral("ID")}, {id});
    there.mod.setEditingExisting(true);
    core::NoteEditUnit open(*there.conn, there.mod);
    ASSERT_EQ(open.begin(1), core::NoteEditUnit::Start::Started);
    ASSERT_TRUE(there.mod.EditRecord(there.mod.tbEditAVbrieven()));

    bool edited = true;
    hooks.showNoteWindow = [&](core::NoteWindow&) {
        edited = mod->EditRecord(mod->tbEditAVbrieven());
        return 2;
    };
    showWindow();
    select(id);
    win->EditAVB();
    EXPECT_FALSE(edited);
    const QStringList refused = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(refused.size(), 1) << errors().toStdString();
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("Aanvoerbrief 00012 is op dit moment in gebruik door gebruiker SYSDBA")))
        << refused[0].toStdString();
    for (const char* engine : {"deadlock", "update conflicts", "lock conflict", "concurrent"})
        EXPECT_FALSE(refused[0].contains(QLatin1String(engine), Qt::CaseInsensitive)) << refused[0].toStdString();
}

} // namespace
