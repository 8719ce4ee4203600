/*
 * Tests for the binders that tie Qt controls (line edits, memos, radio groups, lookup combos and
 * grid cells) to columns of a Dataset. Each fixture test builds a NOTES table in an embedded
 * database and opens a Dataset on it ordered by ID, so record 1 is current when a control is
 * bound. The tests check three things: that typing puts the row into Edit state, when the binder
 * copies the control's text into the row, and what a post then stores, read back with stored(). A
 * separate test checks controlCaption, the name a refusal message uses for a control.
 */
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/dberror.h"
#include "platform/ui/databinders.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/lookupcombo.h"
#include "tests/support/fbtest.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/typing.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace kv::db;

namespace {

// A note with a text memo, a binary memo, a small code and a number chosen from a list.
class DataBindersTest : public kv::test::EmbeddedDbTest
{
protected:
    // Row 1 holds a memo with a CR LF break and SUPPLIER 12. Row 2 has a null KIND, and row 3 has
    // KIND 7, which matches none of the radio buttons used below.
    void SetUp() override
    {
        // When the script fails, SetUp returns before the dataset is made, so ds stays null.
        if (!setUpWithScript(QStringLiteral(
            "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, MEMO BLOB SUB_TYPE 1, RAW BLOB SUB_TYPE 0, "
            "KIND SMALLINT, SUPPLIER INTEGER, CODE VARCHAR(5), TERMS VARCHAR(12));"
            "COMMIT;"
            "INSERT INTO NOTES (ID, MEMO, KIND, SUPPLIER) VALUES (1, 'een' || ASCII_CHAR(13) || ASCII_CHAR(10) "
            "|| 'twee', 1, 12);"
            "INSERT INTO NOTES (ID, KIND) VALUES (2, NULL);"
            "INSERT INTO NOTES (ID, KIND) VALUES (3, 7);"
            "COMMIT;")))
            return;
        // Ordering by ID makes record numbers follow the IDs: recNo 1 is ID 1.
        ds = std::make_unique<Dataset>(*conn);
        ds->setTableName(QStringLiteral("NOTES"));
        ds->setOrderBy(QStringLiteral("ID"));
        ds->open();
    }

    // Reads the column through the connection rather than the dataset, so it shows what a post
    // really wrote. The column name is pasted into the SQL, so only the fixed names the tests pass
    // belong here.
    QVariant stored(int id, const char* column)
    {
        return conn->scalar(QStringLiteral("SELECT %1 FROM NOTES WHERE ID = :ID").arg(QLatin1String(column)),
                            {{QStringLiteral("ID"), id}});
    }

    std::unique_ptr<Dataset> ds;
};

using kv::test::typeText;

// Sends the focus-out straight to the widget, so that binders that write on leaving run without
// the widget having to be shown or focused.
void leave(QWidget* w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

TEST_F(DataBindersTest, textsTakeTheirColumnsLengthAndARefusedValueIsShown)
{
    // Collects the error dialog the refused number raises below, so no real message box opens.
    kv::test::ScriptedDialogs dialogs;
    // The length comes from the column: CODE is a VARCHAR(5).
    QLineEdit code;
    // The binder sets maxLength from the column's VARCHAR(5), so the seven typed keys leave only
    // the first five.
    kv::ui::bindLineEdit(&code, ds.get(), QStringLiteral("CODE"));
    EXPECT_EQ(code.maxLength(), 5);
    QTest::keyClicks(&code, QStringLiteral("ABCDEFG"));
    EXPECT_EQ(code.text(), QStringLiteral("ABCDE"));

    // A memo counts its line breaks as the CR LF it stores: TERMS is a VARCHAR(12).
    QPlainTextEdit terms;
    // Ten digits plus a Return counted as CR LF make 12 characters, which fills VARCHAR(12), so
    // none of "abcd" gets in.
    kv::ui::bindMemo(&terms, ds.get(), QStringLiteral("TERMS"));
    QTest::keyClicks(&terms, QStringLiteral("1234567890"));
    QTest::keyClick(&terms, Qt::Key_Return);
    QTest::keyClicks(&terms, QStringLiteral("abcd"));
    EXPECT_EQ(terms.toPlainText(), QStringLiteral("1234567890\n"));
    // Leaving the memo writes its text, with the line break as CR LF, into the row.
    leave(&terms);

    // A number that is none: the user is told in Dutch, the field keeps its value.
    QLineEdit supplier;
    kv::ui::bindLineEdit(&supplier, ds.get(), QStringLiteral("SUPPLIER"));
    supplier.selectAll();
    // Typing replaces the selected "12" with "12a", which editingFinished then hands to the
    // binder.
    QTest::keyClicks(&supplier, QStringLiteral("12a"));
    emit supplier.editingFinished();
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error), QStringList{QStringLiteral("'12a' is geen geldig getal.")});
    // The refused text is thrown away and the control shows the row's unchanged value again.
    EXPECT_EQ(supplier.text(), QStringLiteral("12"));
    // One post writes what all three binders put into row 1.
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(stored(1, "CODE").toString(), QStringLiteral("ABCDE"));
    EXPECT_EQ(stored(1, "TERMS").toString(), QStringLiteral("1234567890\r\n"));
    EXPECT_EQ(stored(1, "SUPPLIER").toInt(), 12);
}

TEST_F(DataBindersTest, memoShowsLinesAndWritesCrLfOnlyWhenLeft)
{
    QPlainTextEdit memo;
    kv::ui::bindMemo(&memo, ds.get(), QStringLiteral("MEMO"));
    // The stored CR LF is shown as a single line break.
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("een\ntwee"));

    // Ctrl+End puts the cursor after "twee" before the new line is typed.
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, QStringLiteral("drie"));
    // The first keystroke already puts the dataset in Edit state, although the row's value is
    // still the old one.
    EXPECT_EQ(ds->state(), DatasetState::Edit);
    // Typing alone changes nothing in the row: the memo is written when it is left.
    EXPECT_EQ(ds->value(QStringLiteral("MEMO")).toString(), QStringLiteral("een\r\ntwee"));
    // Only the focus-out writes the text, turning each line break back into CR LF.
    leave(&memo);
    EXPECT_EQ(ds->value(QStringLiteral("MEMO")).toString(), QStringLiteral("een\r\ntwee\r\ndrie"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("een\ntwee\ndrie"));
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(stored(1, "MEMO").toString(), QStringLiteral("een\r\ntwee\r\ndrie"));

    // Text still in the memo at a post is written too; an emptied memo stores null.
    ASSERT_TRUE(ds->edit());
    memo.selectAll();
    QTest::keyClick(&memo, Qt::Key_Delete);
    ASSERT_TRUE(ds->post());
    EXPECT_TRUE(stored(1, "MEMO").isNull());
}

TEST_F(DataBindersTest, binaryMemoKeepsWindows1252Text)
{
    // The bytes are written through the connection and committed, and refresh then makes the
    // dataset reread them.
    conn->execute(QStringLiteral("UPDATE NOTES SET RAW = :R WHERE ID = 1"),
                  {{QStringLiteral("R"), QByteArray("4001 \x80")}});
    conn->commitRetaining();
    ds->refresh();
    QPlainTextEdit memo;
    kv::ui::bindMemo(&memo, ds.get(), QStringLiteral("RAW"));
    // The test name says the binary column is read as Windows-1252, so the byte above 0x7F shows
    // as the character expected here.
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("4001 \u20ac"));
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_Return);
    typeText(&memo, QStringLiteral("4002 \u00e9"));
    leave(&memo);
    ASSERT_TRUE(ds->post());
    // The typed character goes back as a single byte, and the line break as CR LF.
    EXPECT_EQ(stored(1, "RAW").toByteArray(), QByteArray("4001 \x80\r\n4002 \xe9"));
    ds->refresh();
    // After the refresh, the memo rereads the stored bytes and shows the same text.
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("4001 \u20ac\n4002 \u00e9"));
}

// What a user types with characters Windows-1252 lacks is refused at the post, named by the caption the window
// shows it under, and stays in the control and the row to be mended; nothing of it reaches the database as '?'.
TEST_F(DataBindersTest, typedTextTheDatabaseCannotHoldIsRefusedByItsCaption)
{
    const QString polish = QStringLiteral("\u0141\u00f3d\u017a \U0001F337");
    // Only the characters outside Windows-1252 are listed, each quoted and in typing order. The ó
    // is allowed, so it is not named.
    const QString refused = QStringLiteral("\"\u0141\", \"\u017a\", \"\U0001F337\"");
    QWidget window;
    auto* form = new QFormLayout(&window);
    auto* terms = new QLineEdit;
    // The form row's label "&Voorwaarden:" becomes the caption "Voorwaarden" in the message,
    // without its & and colon.
    form->addRow(QStringLiteral("&Voorwaarden:"), terms);
    kv::ui::bindLineEdit(terms, ds.get(), QStringLiteral("TERMS"));
    auto* rawLabel = new QLabel(QStringLiteral("RFID karnrs"));
    auto* raw = new QPlainTextEdit;
    // Here the label sits in its own row above the memo, and the message finds it through
    // setBuddy.
    rawLabel->setBuddy(raw);
    form->addRow(rawLabel);
    form->addRow(raw);
    kv::ui::bindMemo(raw, ds.get(), QStringLiteral("RAW"));

    typeText(terms, polish);
    EXPECT_EQ(terms->text(), polish);
    try {
        // A refused post throws DbError rather than returning false. ADD_FAILURE records the case
        // in which it does not throw.
        ds->post();
        ADD_FAILURE() << "posted";
    } catch (const DbError& e) {
        // The message is in Dutch, and its two sentences are joined by CR LF.
        EXPECT_EQ(e.message(), QStringLiteral("Het veld \"Voorwaarden\" bevat tekens die de database niet kan bewaren: ")
                                   + refused + QStringLiteral(".\r\nVervang of verwijder deze tekens."));
    }
    // After the refusal the row stays in Edit, and both the row and the control still hold the
    // typed text, so the user can correct it.
    EXPECT_EQ(ds->state(), DatasetState::Edit);
    EXPECT_EQ(ds->value(QStringLiteral("TERMS")).toString(), polish);
    EXPECT_EQ(terms->text(), polish);

    // Both fields at once, the binary memo by its label; then mended, the row goes in.
    typeText(raw, QStringLiteral("\u03a9 12"));
    // The memo writes its text only when left, so the focus-out is needed for the next post to see
    // both bad fields.
    leave(raw);
    try {
        ds->post();
        ADD_FAILURE() << "posted";
    } catch (const DbError& e) {
        // One refusal names both fields, each by its own caption.
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"Voorwaarden\"")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("Het veld \"RFID karnrs\" bevat tekens die de database niet kan "
                                                        "bewaren: \"\u03a9\".")))
            << e.message().toStdString();
    }
    terms->selectAll();
    // é and € fit in Windows-1252, so this text is accepted as typed.
    typeText(terms, QStringLiteral("Lodz \u00e9\u20ac"));
    raw->selectAll();
    typeText(raw, QStringLiteral("O 12"));
    leave(raw);
    // With both fields corrected, the post succeeds.
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(stored(1, "TERMS").toString(), QStringLiteral("Lodz \u00e9\u20ac"));
    EXPECT_EQ(stored(1, "RAW").toByteArray(), QByteArray("O 12"));
}

// The caption a refusal names a control by is what the window shows beside, above or around it, however the
// window lays it out; never the column's name.
TEST(ControlCaptionTest, NamesTheControlAsTheWindowShowsIt)
{
    // layout labels the failure output. build lays the window out and returns the control to name.
    // caption is the expected result.
    struct Case
    {
        const char* layout;
        std::function<QWidget*(QWidget&)> build; // returns the control
        QString caption;
    };
    const Case cases[] = {
        {"grid, label left", [](QWidget& w) {
             auto* g = new QGridLayout(&w);
             auto* e = new QLineEdit;
             // The trailing ": " after the label text is trimmed from the caption.
             g->addWidget(new QLabel(QStringLiteral("Onderwerp (Subject): ")), 1, 0);
             g->addWidget(e, 1, 1, 1, 2);
             return e; }, QStringLiteral("Onderwerp (Subject)")},
        {"grid, label above", [](QWidget& w) {
             auto* g = new QGridLayout(&w);
             auto* e = new QLineEdit;
             // This label sits in the same column one row above the control, and its & is dropped.
             g->addWidget(new QLabel(QStringLiteral("&Referentie:")), 0, 1);
             g->addWidget(e, 1, 1);
             return e; }, QStringLiteral("Referentie")},
        {"row of controls", [](QWidget& w) {
             auto* v = new QVBoxLayout(&w);
             auto* h = new QHBoxLayout;
             v->addLayout(h);
             auto* e = new QLineEdit;
             // This label comes before the control in the same horizontal layout.
             h->addWidget(new QLabel(QStringLiteral("Kar nrs")));
             h->addWidget(e);
             return e; }, QStringLiteral("Kar nrs")},
        {"column, label above", [](QWidget& w) {
             auto* v = new QVBoxLayout(&w);
             auto* m = new QPlainTextEdit;
             v->addWidget(new QLabel(QStringLiteral("Opmerking:")));
             v->addWidget(m);
             return m; }, QStringLiteral("Opmerking")},
        {"alone on a tab page", [](QWidget& w) {
             auto* v = new QVBoxLayout(&w);
             auto* tabs = new QTabWidget;
             v->addWidget(tabs);
             auto* page = new QWidget;
             auto* m = new QPlainTextEdit(page);
             (new QVBoxLayout(page))->addWidget(m);
             tabs->addTab(new QWidget, QStringLiteral("Voorwaarden"));
             tabs->addTab(page, QStringLiteral("Specificatie &Overige"));
             return m; }, QStringLiteral("Specificatie Overige")},
        {"the page itself", [](QWidget& w) {
             auto* v = new QVBoxLayout(&w);
             auto* tabs = new QTabWidget;
             v->addWidget(tabs);
             auto* m = new QPlainTextEdit;
             tabs->addTab(m, QStringLiteral("HTML"));
             return m; }, QStringLiteral("HTML")},
        {"in a titled box, a label of another control before it", [](QWidget& w) {
             auto* v = new QVBoxLayout(&w);
             auto* box = new QGroupBox(QStringLiteral("Leveringsvoorwaarden"));
             v->addWidget(box);
             auto* h = new QHBoxLayout(box);
             auto* other = new QLineEdit;
             auto* label = new QLabel(QStringLiteral("Code"));
             label->setBuddy(other);
             auto* m = new QPlainTextEdit;
             h->addWidget(other);
             h->addWidget(label);
             h->addWidget(m);
             return m; }, QStringLiteral("Leveringsvoorwaarden")},
        {"its accessible name before the box", [](QWidget& w) {
             auto* v = new QVBoxLayout(&w);
             auto* box = new QGroupBox(QStringLiteral("Adres"));
             v->addWidget(box);
             auto* e = new QLineEdit;
             e->setAccessibleName(QStringLiteral("Straat"));
             (new QVBoxLayout(box))->addWidget(e);
             return e; }, QStringLiteral("Straat")},
    };
    for (const Case& c : cases) {
        // Each case builds in a fresh window, which is destroyed at the end of its iteration.
        QWidget window;
        QWidget* control = c.build(window);
        // Comparing std::string values makes a failure print both captions readably.
        EXPECT_EQ(kv::ui::controlCaption(control).toStdString(), c.caption.toStdString()) << c.layout;
    }
}

// A grid cell typed in is refused the same way, named by the grid's caption of the column.
TEST_F(DataBindersTest, typedGridCellTheDatabaseCannotHoldIsRefusedByItsColumnCaption)
{
    kv::test::ScriptedDialogs dialogs;
    // The grid has a single column, bound to TERMS and headed "Betaalvoorwaarden". That caption is
    // the one the refusal should name, not the column name.
    DatasetModel model(ds.get());
    kv::ui::DataGrid grid;
    kv::ui::GridColumn code;
    code.field = QStringLiteral("TERMS");
    code.caption = QStringLiteral("Betaalvoorwaarden");
    grid.setColumns({code});
    grid.setSourceModel(&model);
    grid.setEditable(true);
    QStringList failures;
    // Refusals met while the model moves are reported through editFailed, and this collects their
    // messages.
    QObject::connect(&model, &DatasetModel::editFailed, [&](const QString& message) { failures << message; });
    grid.show();
    QTableView* view = grid.view();
    view->setCurrentIndex(grid.gridModel()->index(0, 0));
    view->edit(view->currentIndex());
    // The cell's editor is a QLineEdit, so typeText can type into it.
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
    ASSERT_TRUE(editor);
    typeText(editor, QStringLiteral("\u03a9\u03bc\u03ad\u03b3\u03b1"));
    // Committing the editor puts the Greek text into row 1's buffer. Nothing is posted yet.
    ASSERT_TRUE(grid.commitEditor());
    // Moving to another row posts the row: refused, the grid stays on it.
    model.setCurrentRow(1);
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(ds->state(), DatasetState::Edit);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith(QStringLiteral("Het veld \"Betaalvoorwaarden\" bevat tekens")))
        << failures.first().toStdString();
    // The refused text was never written, so the column is still null.
    EXPECT_TRUE(stored(1, "TERMS").isNull());
}

TEST_F(DataBindersTest, radioGroupChecksNoneForNullOrUnknownAndWritesTheClickedId)
{
    QWidget group;
    QButtonGroup buttons;
    auto* layout = new QVBoxLayout(&group);
    // Each id is both the button's text and its id in the group. The binder compares the column's
    // value with these ids.
    for (int id : {0, 1, 2}) {
        auto* b = new QRadioButton(QString::number(id), &group);
        layout->addWidget(b);
        buttons.addButton(b, id);
    }
    kv::ui::bindRadioGroup(&group, &buttons, ds.get(), QStringLiteral("KIND"));
    const struct
    {
        int recNo;
        int checked; // -1: none
    } rows[] = {{1, 1}, {2, -1}, {3, -1}, {1, 1}};
    for (const auto& r : rows) {
        ds->setRecNo(r.recNo);
        EXPECT_EQ(buttons.checkedId(), r.checked) << r.recNo;
    }

    ds->setRecNo(2);
    // Clicking a button puts the row in Edit and writes that button's id into KIND.
    buttons.button(2)->click();
    EXPECT_EQ(ds->value(QStringLiteral("KIND")).toInt(), 2);
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(stored(2, "KIND").toInt(), 2);

    // A new row with no choice stays null rather than becoming the first button.
    ASSERT_TRUE(ds->append());
    ds->fieldByName(QStringLiteral("ID")).setValue(4);
    EXPECT_EQ(buttons.checkedId(), -1);
    ASSERT_TRUE(ds->post());
    EXPECT_TRUE(stored(4, "KIND").isNull());
}

TEST_F(DataBindersTest, lookupComboWritesTheChosenOrTypedNumber)
{
    // The first column, "Nr", is matched against the bound column, so SUPPLIER 12 selects the
    // first row.
    kv::ui::LookupCombo box({QStringLiteral("Nr"), QStringLiteral("Naam"), QStringLiteral("Plaats")});
    box.setEditable(true);
    box.setRows({{QStringLiteral("12"), QStringLiteral("De Roos"), QStringLiteral("Naaldwijk")},
                 {QStringLiteral("40"), QStringLiteral("Bolk"), QStringLiteral("Lisse")}});
    kv::ui::bindLookupCombo(&box, ds.get(), QStringLiteral("SUPPLIER"));
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.columnText(box.currentIndex(), 2), QStringLiteral("Naaldwijk"));

    box.setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the test emits it as a user's choice would.
    emit box.activated(1);
    EXPECT_EQ(ds->value(QStringLiteral("SUPPLIER")).toInt(), 40);

    // A number that is not in the list is typed and written when the box is left.
    box.lineEdit()->selectAll();
    // A number not in the list is typed over the selection and written to the row only at
    // editingFinished.
    QTest::keyClicks(box.lineEdit(), QStringLiteral("77"));
    emit box.lineEdit()->editingFinished();
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(stored(1, "SUPPLIER").toInt(), 77);
    // Record 2 has a null SUPPLIER, so the box selects nothing and shows no text.
    ds->setRecNo(2);
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_TRUE(box.currentText().isEmpty());
}

// A code column shown by its description: the column's length limits no item's text, so the item chosen is the
// code stored, whether the rows come before or after the box is bound.
TEST_F(DataBindersTest, lookupComboOnAShortCodeColumnStoresTheCodeOfTheDescriptionChosen)
{
    // The same check runs with the rows set before binding and again after binding.
    for (const bool rowsFirst : {true, false}) {
        SCOPED_TRACE(rowsFirst ? "rows first" : "rows later");
        // Each pass starts on record 2, and the cancel at its end leaves that row unchanged for
        // the next pass.
        ds->setRecNo(2);
        // The second argument makes column 1, "Code", the one stored. The description shown is
        // longer than CODE's five characters but is not cut.
        kv::ui::LookupCombo box({QStringLiteral("Omschrijving"), QStringLiteral("Code")}, 1);
        box.setEditable(true);
        const QList<QStringList> rows{{QStringLiteral("Koper"), QStringLiteral("B")},
                                      {QStringLiteral("Transporteur langs de weg"), QStringLiteral("C")}};
        if (rowsFirst)
            box.setRows(rows);
        kv::ui::bindLookupCombo(&box, ds.get(), QStringLiteral("CODE"));
        if (!rowsFirst)
            box.setRows(rows);
        box.setCurrentIndex(1);
        emit box.activated(1);
        EXPECT_EQ(box.currentText().toStdString(), "Transporteur langs de weg");
        EXPECT_EQ(ds->value(QStringLiteral("CODE")).toString().toStdString(), "C");
        ds->cancel();
    }
}

TEST_F(DataBindersTest, editedComesAfterTheBinderTookTheTypedText)
{
    QLineEdit edit;
    kv::ui::FieldBinder* binder = kv::ui::bindLineEdit(&edit, ds.get(), QStringLiteral("SUPPLIER"));
    QStringList seen;
    // A handler that takes the controls over sees every keystroke, the first included.
    QObject::connect(binder, &kv::ui::FieldBinder::edited, [&] {
        emit ds->updateRecord();
        seen << ds->value(QStringLiteral("SUPPLIER")).toString();
    });
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("305"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("3"), QStringLiteral("30"), QStringLiteral("305")}));
    EXPECT_EQ(edit.text(), QStringLiteral("305"));
}

} // namespace
