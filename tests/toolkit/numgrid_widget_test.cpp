/*
 * Exercises the grid and its navigator bar as widgets, driving them with key and mouse events sent
 * synchronously and with navigator button clicks. The fixture builds a form holding a grid of
 * three columns and four rows (column 1 text, column 2 check boxes) with a navigator bound to it,
 * and makes the first data row current. Row 0 holds the headings, and cells are addressed as
 * (column, row). Message questions go to the ScriptedDialogs member: a test queues each expected
 * question and its answer with expect, then checks with verifyDone, texts or shown what was asked.
 */
#include "toolkit/ui/numgrid.h"
#include "toolkit/ui/numgridnavigator.h"
#include "toolkit/ui/numfld.h"
#include "toolkit/ui/numinpdlg.h"

#include "tests/support/scripteddialogs.h"

#include <QBuffer>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kv::toolkit;
using kv::ui::Button;
using kv::ui::Icon;

// Lets gtest print QString values as quoted text in failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Press and release go straight to the widget, so both are handled before the function returns;
// text is the typed character that character checks see, and keys such as Return need none.
void keyClick(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

void mouse(QWidget* w, QEvent::Type type, const QPoint& at = QPoint(5, 5))
{
    // The release reports no buttons held, as after a real release.
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Processes events until done() holds or five seconds pass.
template <class F>
bool waitFor(F done)
{
    QElapsedTimer t;
    t.start();
    // Events run in slices of at most 20 ms; done() is asked again at the end, so a late success
    // still counts.
    while (!done() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class NumGridWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The C locale gives a point as decimal separator, so values read back as "7.5" or
        // "3.000".
        QLocale::setDefault(QLocale::c());
        form.setObjectName(QStringLiteral("GridForm"));
        grid = new TNumGrid(&form);
        grid->setObjectName(QStringLiteral("NumGrid1"));
        grid->table().setColCount(3);
        grid->table().setRowCount(4);
        grid->table().column(1).stringCol = true;
        grid->table().column(2).setCheckBoxCol(true);
        // The owner name ends error texts, as in "in GridForm".
        grid->table().setOwnerName(form.objectName());
        grid->resize(300, 200);
        nav = new TNumGridNavigator(&form);
        nav->setNumGrid(grid);
        nav->move(0, 210);
        // Column 0, row 1: the first numeric cell under the headings.
        grid->setCurrentCell(0, 1);
    }

    QWidget form;
    TNumGrid* grid = nullptr;
    TNumGridNavigator* nav = nullptr;
    kv::test::ScriptedDialogs dialogs;
};

} // namespace

TEST_F(NumGridWidgetTest, PasteWithYesStartsAtTheHeadingRow)
{
    // Headings plus one data row; the three pasted lines then need rows 0 to 2.
    grid->table().setRowCount(2);
    // Both pasted columns become numeric.
    grid->table().column(1).stringCol = false;
    QGuiApplication::clipboard()->setText(QStringLiteral("Time\tValue\r\n1\t2\r\n3\t4\r\n"));
    // Yes pastes from row 0: "Time" and "Value" land in the heading row, "1" and "2" in row 1, "3"
    // and "4" in row 2, so the table grows to 3 rows.
    dialogs.expect(Button::Yes | Button::No | Button::Cancel, Button::Yes,
                   QStringLiteral("Paste from upper left cell? (Yes)\r\n(No = from selected cell)"));
    int pastes = 0;
    grid->table().afterPaste = [&](int, int, int, int) { ++pastes; };
    keyClick(grid, Qt::Key_V, QString(), Qt::ControlModifier);
    dialogs.verifyDone();
    ASSERT_EQ(grid->table().rows(), 3);
    EXPECT_EQ(grid->table().cell(0, 1), QStringLiteral("1"));
    EXPECT_EQ(grid->table().cell(1, 2), QStringLiteral("4"));
    EXPECT_EQ(pastes, 1);
    EXPECT_FALSE(grid->pasteRunning());
    // Both flags are expected back at their normal values once the paste ends.
    EXPECT_TRUE(grid->table().allowDataDialog);

    // No pastes from the current cell; Cancel pastes nothing.
    grid->setCurrentCell(1, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("9"));
    // No pastes "9" at the current cell, column 1, row 2.
    dialogs.expect(Button::Yes | Button::No | Button::Cancel, Button::No);
    grid->pasteFromClipboard();
    EXPECT_EQ(grid->table().cell(1, 2), QStringLiteral("9"));
    // This flag changes the question, and Cancel leaves both the table and the paste count alone.
    grid->table().alwaysPasteFromLeftCol = true;
    dialogs.expect(Button::Yes | Button::No | Button::Cancel, Button::Cancel, QStringLiteral("Paste from upper row?"));
    grid->pasteFromClipboard();
    EXPECT_EQ(pastes, 2);
    dialogs.verifyDone();
}

TEST_F(NumGridWidgetTest, KeyRules)
{
    form.show();
    grid->setFocus();
    // A numeric column drops letters; a text column drops ';'.
    keyClick(grid, Qt::Key_X, QStringLiteral("x"));
    EXPECT_FALSE(grid->isEditingCell());
    keyClick(grid, Qt::Key_7, QStringLiteral("7"));
    EXPECT_TRUE(grid->isEditingCell());
    auto* editor = form.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Inside the numeric editor the letter is dropped too, while the point and the digit are kept.
    keyClick(editor, Qt::Key_A, QStringLiteral("a"));
    keyClick(editor, Qt::Key_Period, QStringLiteral("."));
    keyClick(editor, Qt::Key_5, QStringLiteral("5"));
    EXPECT_EQ(editor->text(), QStringLiteral("7.5"));
    keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the editor commits through a queued call
    EXPECT_EQ(grid->table().cell(0, 1), QStringLiteral("7.5"));

    grid->setCurrentCell(1, 1);
    keyClick(grid, Qt::Key_Semicolon, QStringLiteral(";"));
    EXPECT_FALSE(grid->isEditingCell());

    // Space toggles a check cell.
    grid->setCurrentCell(2, 1);
    // "yes" reads as checked, so one toggle writes "FALSE".
    grid->table().setCell(2, 1, QStringLiteral("yes"));
    keyClick(grid, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(grid->table().cell(2, 1), QStringLiteral("FALSE"));

    // Insert adds a row at the current one, Delete removes it; Down on the last row appends with AutoAddRow.
    grid->setCurrentCell(0, 2);
    // The table had rows 0 to 3; the new row goes in at row 2, and that row stays current.
    keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(grid->table().rows(), 5);
    EXPECT_EQ(grid->currentRow(), 2);
    keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(grid->table().rows(), 4);
    // Row 3 is then the last, so Down appends row 4 and moves to it.
    grid->table().autoAddRow = true;
    grid->setCurrentCell(0, 3);
    keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->table().rows(), 5);
    EXPECT_EQ(grid->currentRow(), 4);
}

TEST_F(NumGridWidgetTest, FailingCellBlocksKeysAndNavigator)
{
    form.show();
    // Column 0 is numeric, so "abc" fails the check made before leaving the cell.
    grid->table().setCell(0, 1, QStringLiteral("abc"));
    keyClick(grid, Qt::Key_Down);
    // Down, Next and Last each raise one error and leave row 1 current, which gives three error
    // texts.
    EXPECT_EQ(grid->currentRow(), 1);
    nav->button(TNumGridBtn::ngbNext)->click();
    nav->button(TNumGridBtn::ngbLast)->click();
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 3);
    EXPECT_EQ(dialogs.texts(Icon::Error).first(), QStringLiteral("abc is no valid numeric input.\r\nin GridForm"));

    grid->table().setCell(0, 1, QStringLiteral("2"));
    QList<int> moves;
    // Each move logs old and new row: from row 1, Last gives 1 to 3, Next at the end logs nothing,
    // Prior gives 3 to 2, First 2 to 1, and Prior on row 1 logs nothing; afterClick still counts
    // all five clicks.
    grid->onCellChange = [&](TNumGrid*, int, int row, int, int oldRow) { moves << oldRow << row; };
    int after = 0;
    nav->afterClick = [&](TNumGridNavigator*, TNumGridBtn) { ++after; };
    nav->button(TNumGridBtn::ngbLast)->click();
    nav->button(TNumGridBtn::ngbNext)->click();
    nav->button(TNumGridBtn::ngbPrior)->click();
    nav->button(TNumGridBtn::ngbFirst)->click();
    nav->button(TNumGridBtn::ngbPrior)->click();
    EXPECT_EQ(moves, (QList<int>{1, 3, 3, 2, 2, 1}));
    EXPECT_EQ(after, 5);
}

TEST_F(NumGridWidgetTest, NavigatorEditButtons)
{
    QStringList events;
    grid->onRowEdit = [&](TNumGrid*, int row) { events << QStringLiteral("edit %1").arg(row); };
    grid->onPost = [&](TNumGrid*, int row) { events << QStringLiteral("post %1").arg(row); };
    grid->onRefresh = [&](TNumGrid*, int row) { events << QStringLiteral("refresh %1").arg(row); };
    grid->onCancel = [&](TNumGrid*, int row) { events << QStringLiteral("cancel %1").arg(row); };
    int cleared = 0;
    grid->table().afterClear = [&] { ++cleared; };

    // Add appends row 4 and makes it current; Insert then puts a row at 4 and Delete removes it,
    // so row 4 stays current for the later callbacks.
    nav->button(TNumGridBtn::ngbAdd)->click();
    EXPECT_EQ(grid->table().rows(), 5);
    nav->button(TNumGridBtn::ngbInsert)->click();
    EXPECT_EQ(grid->table().rows(), 6);
    nav->button(TNumGridBtn::ngbDelete)->click();
    EXPECT_EQ(grid->table().rows(), 5);
    nav->button(TNumGridBtn::ngbEdit)->click();
    nav->button(TNumGridBtn::ngbPost)->click();
    nav->button(TNumGridBtn::ngbRefresh)->click();

    // Cancel asks first; No keeps all five rows, though onCancel is still called, as the two
    // "cancel 4" entries show.
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Clear entire table?"));
    nav->button(TNumGridBtn::ngbCancel)->click();
    EXPECT_EQ(grid->table().rows(), 5);
    grid->table().setCell(0, 1, QStringLiteral("8"));
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Clear entire table?"));
    nav->button(TNumGridBtn::ngbCancel)->click();
    // Clearing leaves the heading row and one data row, with the numeric cell reading "0" and row
    // 1 current.
    EXPECT_EQ(grid->table().rows(), 2);
    EXPECT_EQ(grid->table().cell(0, 1), QStringLiteral("0"));
    EXPECT_EQ(cleared, 1);
    dialogs.verifyDone();
    // Add and Insert made row 4 current; Delete kept it.
    EXPECT_EQ(events, (QStringList{"edit 4", "post 4", "refresh 4", "cancel 4", "cancel 4"}));
    EXPECT_EQ(grid->currentRow(), 1);
}

TEST_F(NumGridWidgetTest, HeldNextRepeats)
{
    grid->table().setRowCount(30);
    form.show();
    auto* next = nav->button(TNumGridBtn::ngbNext);
    // The first repeat comes 400 ms after the press, then one every 100 ms, so three moves from
    // row 1 to row 4 take about 600 ms, well within waitFor's five seconds.
    EXPECT_EQ(next->autoRepeatDelay(), 400);
    EXPECT_EQ(next->autoRepeatInterval(), 100);
    // Last does not repeat when held.
    EXPECT_FALSE(nav->button(TNumGridBtn::ngbLast)->autoRepeat());
    mouse(next, QEvent::MouseButtonPress);
    EXPECT_TRUE(waitFor([&] { return grid->currentRow() >= 4; }));
    mouse(next, QEvent::MouseButtonRelease);
    const int stopped = grid->currentRow();
    QApplication::processEvents();
    // The release may add one more move, but no repeat follows it.
    EXPECT_LE(grid->currentRow(), stopped + 1);
}

TEST_F(NumGridWidgetTest, NavigatorBarLayoutHintsKeysAndTarget)
{
    EXPECT_EQ(nav->size(), QSize(265, 25));
    // Eleven buttons in all; 265 by 25 is the bar's size before any resize.
    EXPECT_EQ(nav->buttonCount(), 11);
    EXPECT_EQ(nav->button(TNumGridBtn::ngbCancel)->toolTip(), QStringLiteral("Clear Table"));
    // An empty hint keeps the button's own tooltip, as the Prior check shows.
    nav->setHints({QStringLiteral("Naar boven"), QString()});
    EXPECT_EQ(nav->button(TNumGridBtn::ngbFirst)->toolTip(), QStringLiteral("Naar boven"));
    EXPECT_EQ(nav->button(TNumGridBtn::ngbPrior)->toolTip(), QStringLiteral("Prior Row"));

    form.show();
    QApplication::setActiveWindow(&form);
    nav->setVisibleButtons({TNumGridBtn::ngbFirst, TNumGridBtn::ngbNext, TNumGridBtn::ngbLast});
    nav->resize(100, 25);
    QList<int> widths;
    for (auto* b : nav->visibleButtons())
        widths << b->width();
    // 100 pixels over three visible buttons gives 33 each with the remainder unused, and Next
    // starts right after First.
    EXPECT_EQ(widths, (QList<int>{33, 33, 33}));
    EXPECT_EQ(nav->button(TNumGridBtn::ngbNext)->x(), 33);

    // Keyboard: Right skips the hidden buttons, Space clicks.
    nav->setFocus();
    keyClick(nav, Qt::Key_Right);
    EXPECT_EQ(nav->focusedButton(), int(TNumGridBtn::ngbNext));
    EXPECT_TRUE(nav->button(TNumGridBtn::ngbNext)->focusMark());
    // Space clicks the focused Next, moving from row 1 to row 2.
    keyClick(nav, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(grid->currentRow(), 2);
    keyClick(nav, Qt::Key_Right);
    // The second Right stays on Last, the last visible button, instead of wrapping.
    keyClick(nav, Qt::Key_Right);
    EXPECT_EQ(nav->focusedButton(), int(TNumGridBtn::ngbLast));
    keyClick(nav, Qt::Key_Left);
    EXPECT_EQ(nav->focusedButton(), int(TNumGridBtn::ngbNext));

    // The bar follows the grid's enabled state.
    grid->setEnabled(false);
    EXPECT_FALSE(nav->isEnabled());
    grid->setEnabled(true);
    EXPECT_TRUE(nav->isEnabled());
    // Deleting the grid clears the bar's grid and target, so a later click has nothing to act on.
    delete grid;
    EXPECT_EQ(nav->numGrid(), nullptr);
    EXPECT_EQ(nav->target(), nullptr);
    nav->button(TNumGridBtn::ngbNext)->click(); // nothing to move
}

TEST_F(NumGridWidgetTest, StreamKeepsVisibleAndEnabledOnlyWhenAsked)
{
    grid->table().setCell(0, 1, QStringLiteral("5"));
    // The disabled state is written to the stream along with the cells.
    grid->setEnabled(false);
    QByteArray bytes;
    {
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        FieldStreamWriter writer(&out);
        grid->writeToWriter(writer);
    }
    const auto readInto = [&bytes](TNumGrid& target) {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        FieldStreamReader reader(&in);
        target.readFromReader(reader);
    };
    TNumGrid other(&form);
    readInto(other);
    EXPECT_EQ(other.table().cell(0, 1), QStringLiteral("5"));
    // By default reading takes the cells but keeps the reader's own enabled state; after the
    // setter it also takes the stored disabled state.
    EXPECT_TRUE(other.isEnabled());
    other.setStreamReadVisibleandEnabled(true);
    readInto(other);
    EXPECT_FALSE(other.isEnabled());
    // displayName stays empty until a custom ID string is set.
    EXPECT_EQ(other.displayName(), QString());
    other.setCustomIDstring(QStringLiteral("Tabel"));
    EXPECT_EQ(other.displayName(), QStringLiteral("Tabel"));
}

TEST_F(NumGridWidgetTest, TimeSeriesGridAsksTimeOnInsert)
{
    TTimeSeriesGrid series(&form);
    series.table().setOwnerName(QStringLiteral("GridForm"));
    // Column 0 holds the times; row 1 gets time 1.
    series.table().setFixedCols(1);
    series.table().setCell(0, 1, QStringLiteral("1"));
    series.setCurrentCell(1, 1);
    TNumGridNavigator seriesNav(&form);
    seriesNav.setNumGrid(&series);
    // The time is asked in the numeric input dialog.
    QString prompt;
    QString caption;
    // The Add click blocks in the modal dialog's event loop; this zero-delay timer runs inside
    // that loop, reads the caption and prompt, enters 3 and accepts.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TNumInpDlgForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        caption = dlg->windowTitle();
        prompt = dlg->numFld1()->editLabel()->text();
        dlg->numFld1()->setValue(3);
        dlg->accept();
    });
    seriesNav.button(TNumGridBtn::ngbAdd)->click();
    dialogs.verifyDone();
    // The prompt names the last time, 1, as the lower bound.
    EXPECT_TRUE(prompt.contains(QStringLiteral("larger than 1"))) << prompt.toStdString();
    EXPECT_TRUE(caption.endsWith(QStringLiteral(" series table"))) << caption.toStdString();
    EXPECT_EQ(series.table().rows(), 3);
    // Time 3 goes into column 0 of the appended row 2, with three decimals in the C locale, and
    // the new row becomes current.
    EXPECT_EQ(series.table().cell(0, 2), QStringLiteral("3.000"));
    EXPECT_EQ(series.currentRow(), 2);
}

TEST_F(NumGridWidgetTest, CopyAndPasteIntoAnOpenEditor)
{
    grid->table().column(0).caption = QStringLiteral("Lengte");
    grid->table().refreshHeadings();
    grid->setDValues(0, 1, 2.5);
    grid->table().setCell(1, 1, QStringLiteral("a b"));
    keyClick(grid, Qt::Key_C, QString(), Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    // Each heading cell carries a trailing space, so empty captions read as one space; row 1
    // follows with 2.5, the text "a b" and the unchecked box as 0, fields split by tabs and rows
    // ended by CRLF.
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Lengte \t \t \r\n2.5\ta b\t0\r\n"))) << copied.toStdString();

    // In an open numeric editor the clipboard must read as a number, else the editor keeps its text.
    form.show();
    grid->setFocus();
    grid->setCurrentCell(0, 2);
    // Typing 4 on the numeric cell in row 2 opens the editor holding "4".
    keyClick(grid, Qt::Key_4, QStringLiteral("4"));
    auto* editor = form.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("12 kg"));
    keyClick(editor, Qt::Key_V, QString(), Qt::ControlModifier);
    // "12 kg" does not read as a number, so the editor keeps "4"; "25" does and is inserted at the
    // cursor, giving "425".
    EXPECT_EQ(editor->text(), QStringLiteral("4"));
    QGuiApplication::clipboard()->setText(QStringLiteral("25"));
    keyClick(editor, Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(editor->text(), QStringLiteral("425"));
    EXPECT_TRUE(dialogs.shown().isEmpty()) << "no paste question with an open editor";
}
