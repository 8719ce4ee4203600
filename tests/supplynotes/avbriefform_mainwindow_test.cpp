/*
 * Drives the note editor through the main window's own NewAVB, so the module's factory makes the
 * editor and the main window ends the edit itself. NewAVB does not return until the modal editor
 * closes, so each test queues its clicks with onModal before calling it; onModal finds the active
 * modal dialog from a zero-delay timer and re-queues itself while none is shown. modalsSeen lets a
 * test check how many editors opened in one call.
 */
#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/ui/mainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace kv;

namespace {

// Adds a way to act inside modal editor windows while the main window blocks in their event loop.
class MainWindowEditorTest : public kv::test::AVBriefFormTest
{
protected:
    // Runs step on the next modal window once it shows.
    void onModal(std::function<void(QDialog&)> step, int tries = 50)
    {
        // The zero-delay shot runs once an event loop turns, which is inside the modal loop NewAVB
        // starts; each miss queues another shot, so with the default of 50 it gives up after 51
        // looks without calling step.
        QTimer::singleShot(0, [this, step, tries] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                if (tries > 0)
                    onModal(step, tries - 1);
                return;
            }
            ++modalsSeen;
            step(*dialog);
        });
    }

    int modalsSeen = 0;
};

} // namespace

TEST_F(MainWindowEditorTest, okNieuwCommitsTheNoteAndOpensTheNextOne)
{
    reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1); // no picture-settings question at start
    supplynotes::AVBriefFormFactory factory(environment());
    mod->setNoteWindowFactory(&factory);
    core::TJQaflevform win(conn, *reg, *mod, delivery, dialogs);
    win.setListTable(lists.get());
    win.show();

    // The second step is queued from inside the first, so it looks for the window that OK-Nieuw
    // opens after the first closes.
    onModal([this](QDialog& first) {
        fillValid(3);
        first.findChild<QPushButton*>(QStringLiteral("OKNieuwBtn"))->click();
        onModal([](QDialog& second) { second.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click(); });
    });
    win.NewAVB(3);

    // Two editors opened, but only the filled one was stored: supplier 12 and 10 containers taken
    // from the 100 in stock.
    EXPECT_EQ(modalsSeen, 2);
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 1);
    EXPECT_EQ(sql(QStringLiteral("SELECT AANVOERDERNR FROM AVBRIEVEN")).toInt(), 12);
    EXPECT_EQ(stock(), 90);
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // Cleared before the local factory goes out of scope.
    mod->setNoteWindowFactory(nullptr);
}

TEST_F(MainWindowEditorTest, cancelAfterARefusedOkLeavesTheCountsAsStored)
{
    reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);
    supplynotes::AVBriefFormFactory factory(environment());
    mod->setNoteWindowFactory(&factory);
    core::TJQaflevform win(conn, *reg, *mod, delivery, dialogs);
    win.setListTable(lists.get());
    win.show();
    auto* total = win.findChild<QLabel*>(QStringLiteral("StatusPanel1"));
    ASSERT_TRUE(total);
    EXPECT_EQ(total->text(), QStringLiteral("(totaal 0)"));

    // OK stores the note in the edit's transaction, then refuses it for a picture the archive does not
    // hold (its message says why); the user gives up.
    reg->writeInteger(QStringLiteral("UnknownIRNAction"), 0);
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, QStringLiteral("beeldveilinstellingen"));
    onModal([this](QDialog& note) {
        fillValid(3);
        setPartij("BEELDIRNS", QStringLiteral("NL0000000000001"));
        note.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        // An ASSERT inside the lambda only returns from the lambda, not from the test.
        ASSERT_TRUE(note.isVisible());
        note.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    });
    win.NewAVB(3);

    EXPECT_EQ(modalsSeen, 1);
    EXPECT_FALSE(dialogs.texts(ui::Icon::Error).isEmpty());
    // No row and an unchanged total: what OK stored inside the edit's transaction is gone after
    // Cancel.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 0);
    EXPECT_EQ(total->text(), QStringLiteral("(totaal 0)"));
    mod->setNoteWindowFactory(nullptr);
}
