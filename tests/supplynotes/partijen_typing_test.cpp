/*
 * Drives the note form through its widgets as a user would, typing into the cart-count boxes, the
 * supplier lookup and the follow-cart memo, and checks the edited datasets after each step and the
 * stored rows after OK. Each test uses the AVBriefFormTest fixture for the form, data module,
 * connection, dialog recorder and helpers such as addNote, openExisting, openNew, click and sql.
 * Each test closes the form and calls endEdit before it reads stored rows with sql.
 */
#include "tests/supplynotes/avbriefform_fixture.h"

#include "platform/ui/lookupcombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

class PartijenTypingTest : public AVBriefFormTest
{
protected:
    // An existing FloraHolland note of one partij on 3 carts: 10 containers per cart, 4 on the last one.
    void openGPNote()
    {
        // The UPDATE below sets the stored note to 3 carts, 10 containers per cart and 4 on the
        // last, which matches the partij's 24 containers (10 × 2 + 4).
        const qint64 id = addNote(3, QStringLiteral("000301"), 1, kFust, 24);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET NWAGENS = 3, FUSTENPERKAR = 10, FUSTENRESTKAR = 4, VEILVESTNR = 2, "
                                    "VEILGROEPNR = '7', SELLDATE = CURRENT_DATE + 1 WHERE ID = :ID"),
                     {{QStringLiteral("ID"), id}});
        // Commits the update before openExisting reads the note, so the form sees the new cart
        // layout.
        conn.commitRetaining();
        reg->writeBool(QStringLiteral("LockUsedBriefNrs"), false);
        openExisting(id, 3);
    }

    // Finds a line edit by object name and records a non-fatal failure if it is missing or
    // disabled; a missing box still comes back as null, so callers assert on the result before
    // using it.
    QLineEdit* box(const char* name)
    {
        auto* edit = form->findChild<QLineEdit*>(QLatin1String(name));
        EXPECT_TRUE(edit && edit->isEnabled()) << name;
        return edit;
    }

    // Reads the current partij's container count from the edit dataset, so each check sees what
    // typing has already changed before any save.
    int partijFust() { return mod->tbEditAVpartijen().value(QStringLiteral("FUSTCOUNT")).toInt(); }
};

TEST_F(PartijenTypingTest, typedGPCountsSetThePartijsContainerCountAtOnce)
{
    openGPNote();
    ASSERT_EQ(partijFust(), 24);
    const struct
    {
        const char* box;
        const char* typed;
        int total; // after the last key: per cart × (carts − 1) + last cart
    } cases[] = {
        {"FUSTENPERKAR", "5", 14},  // a single key is seen at once
        {"FUSTENPERKAR", "12", 28},
        {"FUSTENRESTKAR", "6", 30},
    };
    // The cases run in order and each builds on the previous one: typing 5 over 10 gives 5 × 2 + 4
    // = 14, then 12 gives 12 × 2 + 4 = 28, then 6 in the last cart gives 12 × 2 + 6 = 30.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* edit = box(c.box);
        ASSERT_TRUE(edit);
        edit->setFocus();
        // Selecting all first makes the typed keys replace the box's value instead of adding to
        // it.
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(c.typed));
        EXPECT_EQ(partijFust(), c.total);
        // No error may appear for any of the in-between texts either, such as the '1' typed before
        // '12'.
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty());
    }
    // Deleting the last cart's count: three full carts.
    QLineEdit* rest = box("FUSTENRESTKAR");
    rest->selectAll();
    // An empty last-cart box counts as a full cart: 12 × 3 = 36.
    QTest::keyClick(rest, Qt::Key_Backspace);
    EXPECT_EQ(partijFust(), 36);

    click("OKBtn");
    EXPECT_EQ(dialogs.allTexts(), QStringList{});
    endEdit();
    // The stored values match the edits: 36 containers, 12 per cart and a NULL last-cart count
    // rather than 0.
    EXPECT_EQ(sql(QStringLiteral("SELECT FUSTCOUNT FROM AVPARTIJEN")).toInt(), 36);
    EXPECT_EQ(sql(QStringLiteral("SELECT FUSTENPERKAR FROM AVBRIEVEN")).toInt(), 12);
    EXPECT_TRUE(sql(QStringLiteral("SELECT FUSTENRESTKAR FROM AVBRIEVEN")).isNull());
}

TEST_F(PartijenTypingTest, supplierDropDownListsNumberNameAndPlaceOfTheAuction)
{
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM, BEDRPLAATS) "
                                "VALUES (3, 4021, 'Kwekerij De Roos', 'Naaldwijk')"));
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM, BEDRPLAATS) "
                                "VALUES (3, 310, 'Bolk Bloemen', 'Rijnsburg')"));
    // This supplier belongs to another auction, so opening a note for auction 3 must list only the
    // first two rows.
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM, BEDRPLAATS) "
                                "VALUES (1, 555, 'Alleen Aalsmeer', 'Aalsmeer')"));
    conn.commitRetaining();
    openNew(3);
    auto* supplier = form->findChild<ui::LookupCombo*>(QStringLiteral("AanvNrcxDBLookupComboBox"));
    ASSERT_TRUE(supplier);
    ASSERT_EQ(supplier->rowCount(), 2);
    EXPECT_EQ(supplier->columnCount(), 3);
    QStringList rows;
    for (int r = 0; r < supplier->rowCount(); ++r)
        rows << QStringList{supplier->columnText(r, 0), supplier->columnText(r, 1), supplier->columnText(r, 2)}.join(u'|');
    // 310 comes first although it was inserted second, so the order comes from the list's query
    // and not from insertion.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("310|Bolk Bloemen|Rijnsburg"),
                                 QStringLiteral("4021|Kwekerij De Roos|Naaldwijk")}));
    EXPECT_EQ(supplier->columnCaption(1), QStringLiteral("Naam"));
    EXPECT_EQ(supplier->maxVisibleItems(), 6);
    EXPECT_EQ(supplier->view()->font().pointSize(), 8);

    // Choosing a row writes its number; a typed number is written when the box is left.
    supplier->setCurrentIndex(1);
    // QComboBox emits activated only on user interaction, so the test emits it itself after
    // setting the index.
    emit supplier->activated(1);
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("AANVOERDERNR")).toInt(), 4021);
    supplier->lineEdit()->selectAll();
    QTest::keyClicks(supplier->lineEdit(), QStringLiteral("310"));
    // keyClicks sends no Return and the box keeps focus, so editingFinished is emitted by hand to
    // run the leave handling.
    emit supplier->lineEdit()->editingFinished();
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("AANVOERDERNR")).toInt(), 310);
    // A letter is not dropped to make another number of what was typed: the whole is refused, naming the box.
    supplier->lineEdit()->selectAll();
    QTest::keyClicks(supplier->lineEdit(), QStringLiteral("31x0"));
    emit supplier->lineEdit()->editingFinished();
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{QStringLiteral("'31x0' is geen geldig getal voor \"Aanvoerdernr.\".")});
    // The refused text leaves the earlier number 310 in the note.
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("AANVOERDERNR")).toInt(), 310);
    // The form is cancelled, so nothing from this test is stored.
    form->CancelBtnClick();
    endEdit();
}

TEST_F(PartijenTypingTest, typedFollowCartNumbersAreStoredWithCrLfAndTheLastOneIsKept)
{
    // Numbers typed by hand: the auction's auto-fill would number the carts itself.
    delivery.setValue(QStringLiteral("BVFautoinvul"), false);
    const qint64 id = openNew(3);
    fillValid(3);
    setNote("ABVOLGNR", QStringLiteral("000201"));
    // The button opens the follow-cart memo; it must be visible before typing.
    click("VolgwagensBtn");
    auto* memo = form->findChild<QPlainTextEdit*>(QStringLiteral("ABvolgnrs_volgwagens"));
    ASSERT_TRUE(memo && memo->isVisible());
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("000202"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("000203"));
    QTest::keyClick(memo, Qt::Key_Return); // a trailing empty line
    // Leaving the memo folds it and writes the numbers.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // Sending the focus-out event directly runs the memo's leave handling without another widget
    // having to take focus.
    QApplication::sendEvent(memo, &out);
    EXPECT_FALSE(memo->isVisible());
    // Each Return is stored as CR LF, and the trailing empty line leaves a final CR LF after the
    // last number.
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString(),
              QStringLiteral("000202\r\n000203\r\n"));

    click("OKBtn");
    // The form closes only when OK succeeds; otherwise any dialog texts are printed to explain
    // why.
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(QStringLiteral(" | ")).toStdString();
    endEdit();
    EXPECT_EQ(sql(QStringLiteral("SELECT ABVOLGNRS_VOLGWAGENS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
                  .toString(),
              QStringLiteral("000202\r\n000203\r\n"));
    // The settings keep the last follow-cart number typed, 000203, not the note's own number
    // 000201.
    EXPECT_EQ(sql(QStringLiteral("SELECT LASTGLOBALAVBNRFH FROM SETTINGS")).toString(), QStringLiteral("000203"));
}

} // namespace
