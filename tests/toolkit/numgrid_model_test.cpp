/*
 * Exercises NumGridModel, the grid's data model without a widget, and its TimeSeriesModel
 * subclass. The tests cover pasting tab-separated text, check-box and text columns, inserting and
 * deleting rows, unit-system conversion, validation messages, change tracking, and round trips
 * through field streams and XML. Cells are addressed (col, row) with row 0 holding the headings,
 * so data starts at row 1; a numeric cell keeps display text while dValue gives the stored value.
 * Messages, scripted confirmations and input prompts all go through the ScriptedDialogs member.
 * The fixture forces the C locale so '.' is the decimal separator.
 */
#include "toolkit/grid/numgridmodel.h"
#include "toolkit/fields/fieldstream.h"

#include "tests/support/scripteddialogs.h"

#include <QBuffer>
#include <QLocale>
#include <QPoint>

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace kv::toolkit;
using kv::ui::Button;
using kv::ui::Icon;

// Lets gtest print QString values in failure messages; it sits in the global namespace so
// argument-dependent lookup finds it next to QString.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class NumGridModelTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }

    // A grid of cols columns and one data row, owned by "GridForm".
    static std::unique_ptr<NumGridModel> makeGrid(int cols, int rows = 2)
    {
        auto g = std::make_unique<NumGridModel>(cols, rows);
        // The owner name appears in validation messages as "in GridForm".
        g->setOwnerName(QStringLiteral("GridForm"));
        g->setName(QStringLiteral("NumGrid1"));
        return g;
    }

    kv::test::ScriptedDialogs dialogs;
};

// One input text and the rows of cells tokenizePasteText should produce from it.
struct TokenCase
{
    const char* text;
    QList<QStringList> rows;
};

} // namespace

TEST(NumGridTokenizer, SeparatorsAndRows)
{
    const TokenCase cases[] = {
        // The second blank opens no new column.
        {"1;2  3", {{"1", "2", "3"}}},
        {"a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
        // A lone CR or LF ends a row as well; an empty line is a row of its own.
        {"1\r2\n3", {{"1"}, {"2"}, {"3"}}},
        {"1\r\n\r\n2", {{"1"}, {""}, {"2"}}},
        // Two tabs leave an empty cell; a blank after ';' or a tab is passed over.
        {"1\t\t2", {{"1", "", "2"}}},
        {"x; y\t z", {{"x", "y", "z"}}},
        {" 5 6", {{"5", "6"}}},
        {"", {}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokenizePasteText(QString::fromLatin1(c.text)), c.rows);
    }

    // With a limit of 2 rows, a third row sets truncated; exactly two rows followed by a final
    // line end do not.
    bool truncated = false;
    EXPECT_EQ(tokenizePasteText(u"1\n2\n3", 2, &truncated), (QList<QStringList>{{"1"}, {"2"}}));
    EXPECT_TRUE(truncated);
    EXPECT_EQ(tokenizePasteText(u"1\n2\n", 2, &truncated).size(), 2);
    EXPECT_FALSE(truncated);
}

TEST_F(NumGridModelTest, PasteFromHeadingFillsDataRowsAndAppends)
{
    auto g = makeGrid(3);
    // One fixed column, so the paste starts at column 1, the first a user edits.
    g->setFixedCols(1);
    g->column(1).stringCol = true;
    int afterCol = -1, afterRow = -1;
    g->afterPaste = [&](int col, int row, int, int) {
        afterCol = col;
        afterRow = row;
    };
    // Three rows of two cells from the first non-fixed column; the first row falls on the headings.
    g->pasteText(QStringLiteral("A\tB\r\nx\t2.5\r\ny\t4\tpassed over\r\n"), g->fixedCols(), 0);

    // The grid grows from 2 rows to 3 to hold the second data line; a cell beyond the last column
    // is dropped.
    ASSERT_EQ(g->rows(), 3);
    EXPECT_TRUE(g->cell(1, 0).startsWith(QStringLiteral("\r\n"))) << "headings are not pasted into";
    // The fixed column keeps its "0", and numeric column 2 takes "2.5" unchanged.
    EXPECT_EQ(g->rowTexts(1), (QStringList{"0", "x", "2.5"}));
    EXPECT_EQ(g->rowTexts(2), (QStringList{"0", "y", "4"}));
    // afterPaste receives the last column and row written.
    EXPECT_EQ(afterCol, 2);
    EXPECT_EQ(afterRow, 2);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(NumGridModelTest, PasteRowLimitAndBadNumber)
{
    auto g = makeGrid(2);
    QString text;
    // 10001 data lines, one more than the 10000-row limit.
    for (int i = 1; i <= 10001; ++i)
        text += QString::number(i) + QStringLiteral("\t") + QString::number(i * 2) + QStringLiteral("\r\n");
    g->pasteText(text, 0, 1);
    // Row 0 plus data rows 1..10000; the last line is dropped with a warning.
    EXPECT_EQ(g->rows(), 10001);
    EXPECT_EQ(g->rowTexts(10000), (QStringList{"10000", "20000"}));
    EXPECT_EQ(dialogs.texts(Icon::Warning), QStringList{"Maximum of 10000 rows in numgrid encountered"});

    dialogs.clear();
    auto h = makeGrid(2, 3);
    // "abc" in numeric column 1 of data row 2 stops the paste. The 9 before it is kept, the third
    // line is never read and no row is appended.
    h->pasteText(QStringLiteral("7\t8\r\n9\tabc\r\n11\t12"), 0, 1);
    EXPECT_EQ(h->rowTexts(1), (QStringList{"7", "8"}));
    EXPECT_EQ(h->cell(0, 2), QStringLiteral("9"));
    EXPECT_EQ(h->rows(), 3) << "the paste stops at the error";
    EXPECT_EQ(dialogs.texts(Icon::Error),
              QStringList{"Error encountered pasting string \"abc\" into grid at col 1, row 2"});
}

TEST_F(NumGridModelTest, PasteIntoParTypeColumnTakesDisplayUnits)
{
    auto g = makeGrid(1);
    g->column(0).format.numericType = TNumericType::ntParType;
    g->column(0).format.parType = TParType::ptPress; // shown in bar, stored in Pa
    g->pasteText(QStringLiteral("2.5"), 0, 1);
    // The pasted value is shown with three decimals; the stored value is 2.5 bar in Pa.
    EXPECT_EQ(g->cell(0, 1), QStringLiteral("2.500"));
    EXPECT_DOUBLE_EQ(double(g->dValue(0, 1)), 250000.0);
}

TEST_F(NumGridModelTest, CheckBoxCells)
{
    auto g = makeGrid(1, 6);
    // A check-box column is also a text column.
    g->column(0).setCheckBoxCol(true);
    EXPECT_TRUE(g->column(0).stringCol);
    const QStringList texts{" yes", "TRUE", "1", "x", "no", "0"};
    for (int i = 0; i < texts.size(); ++i)
        g->setCell(0, i + 1, texts[i]);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(g->isTicked(0, i + 1), i < 4) << texts[i].toStdString();
    // Toggling writes FALSE or TRUE, whatever text the cell held before.
    g->toggleCheck(0, 1);
    EXPECT_EQ(g->cell(0, 1), QStringLiteral("FALSE"));
    g->toggleCheck(0, 1);
    EXPECT_EQ(g->cell(0, 1), QStringLiteral("TRUE"));
}

TEST_F(NumGridModelTest, DeletingRows)
{
    auto g = makeGrid(2, 3);
    g->setCell(0, 1, QStringLiteral("1"));
    g->setCell(0, 2, QStringLiteral("2"));
    QList<int> deleted;
    g->afterDeleteRow = [&](int row) { deleted.append(row); };
    // Later rows move up, and afterDeleteRow receives the deleted row.
    EXPECT_TRUE(g->deleteRow(1));
    EXPECT_EQ(g->rows(), 2);
    EXPECT_EQ(g->cell(0, 1), QStringLiteral("2"));
    EXPECT_EQ(deleted, QList<int>{1});

    // The only data row stays; it is emptied only with ClearLastDelRow.
    EXPECT_FALSE(g->deleteRow(1));
    EXPECT_EQ(g->cell(0, 1), QStringLiteral("2"));
    g->clearLastDelRow = true;
    // With clearLastDelRow the only data row is emptied in place, so the count stays 2.
    EXPECT_TRUE(g->deleteRow(1));
    EXPECT_EQ(g->rows(), 2);
    EXPECT_EQ(g->rowTexts(1), (QStringList{"", ""}));

    // A fixed row count refuses deletion even with two data rows.
    g->rowCountFixed = true;
    g->clearLastDelRow = false;
    g->setRowCount(3);
    EXPECT_FALSE(g->deleteRow(1));

    g->rowCountFixed = false;
    g->confirmDelete = true;
    // Scripts an OK/Cancel question with this text, answered with Cancel, so the row stays.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("Delete Row ?"));
    EXPECT_FALSE(g->deleteRow(1));
    EXPECT_EQ(g->rows(), 3);
    dialogs.verifyDone();
}

TEST_F(NumGridModelTest, InsertRowFillsDefaultsOrCopiesPriorRow)
{
    auto g = makeGrid(2, 2);
    g->column(0).defaultStr = QStringLiteral("1.5");
    g->column(1).stringCol = true;
    g->column(1).defaultStr = QStringLiteral("n/a");
    int current = -1;
    g->onCurrentRow = [&](int row) { current = row; };
    g->setCell(0, 1, QStringLiteral("9"));
    // The new row 1 is filled from each column's defaultStr, the 9 moves down to row 2, and
    // onCurrentRow reports the new row.
    ASSERT_TRUE(g->insertRow(1));
    EXPECT_EQ(current, 1);
    EXPECT_EQ(g->rowTexts(1), (QStringList{"1.5", "n/a"}));
    EXPECT_EQ(g->cell(0, 2), QStringLiteral("9"));

    // With insertCopyRow the new row repeats the row above it instead of taking defaults.
    g->insertCopyRow = true;
    g->insertRow(3);
    EXPECT_EQ(g->rowTexts(3), g->rowTexts(2));

    g->rowCountFixed = true;
    // A fixed row count refuses insertion.
    EXPECT_FALSE(g->insertRow(1));
}

TEST_F(NumGridModelTest, UnitSystemSwitchConvertsTheColumn)
{
    auto g = makeGrid(2, 3);
    g->column(0).format.numericType = TNumericType::ntParType;
    g->column(0).format.parType = TParType::ptLength;
    g->column(0).caption = QStringLiteral("Length");
    g->column(1).stringCol = true;
    // Headings are rebuilt from the caption, a line break, and the unit in brackets.
    g->refreshHeadings();
    g->setCell(0, 1, QStringLiteral("0.0254"));
    g->setCell(0, 2, QStringLiteral("0.254"));
    g->setCell(1, 1, QStringLiteral("0.0254"));
    EXPECT_EQ(g->cell(0, 0), QStringLiteral("Length\r\n[m]"));
    int changes = 0;
    g->column(0).onUnitSystemChange = [&](TNumColumn*) { ++changes; };

    // Switching to imperial rewrites each numeric cell in inches from its stored metres, 0.0254
    // giving 1 and 0.254 giving 10, while dValue keeps the metres. The heading follows, and the
    // column's handler fires once.
    g->setColumnUnitSystem(0, TUnitSystem::usImperial);
    EXPECT_EQ(g->cell(0, 1), QStringLiteral("1"));
    EXPECT_EQ(g->cell(0, 2), QStringLiteral("10"));
    EXPECT_NEAR(double(g->dValue(0, 2)), 0.254, 1e-12);
    EXPECT_EQ(g->cell(0, 0), QStringLiteral("Length\r\n[in]"));
    EXPECT_EQ(changes, 1);
    g->setColumnUnitSystem(1, TUnitSystem::usImperial);
    EXPECT_EQ(g->cell(1, 1), QStringLiteral("0.0254")) << "a text column keeps its text";
}

TEST_F(NumGridModelTest, ValidationTextsRangeAndFormulas)
{
    auto g = makeGrid(3, 3);
    QList<QPoint> focused;
    g->onFocusCell = [&](int col, int row) { focused.append(QPoint(col, row)); };
    g->setCell(0, 1, QStringLiteral("12abc"));
    // The error names the owner form, and the cell is passed to onFocusCell so it can be
    // corrected.
    EXPECT_FALSE(g->validateCell(0, 1));
    EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{"12abc is no valid numeric input.\r\nin GridForm"});
    EXPECT_EQ(focused, QList<QPoint>{QPoint(0, 1)});
    // The same bad cell makes the whole-grid check fail.
    EXPECT_FALSE(g->validateAllRows());
    EXPECT_FALSE(g->markIfChanged());

    // Clipped into Min..Max and rewritten in the column's format; an empty cell counts as 0.
    dialogs.clear();
    g->column(0).min = 0;
    g->column(0).max = 10;
    g->setCell(0, 1, QStringLiteral(" 12 "));
    g->setCell(0, 2, QString());
    EXPECT_TRUE(g->validateRow(1));
    // " 12" is trimmed and clipped to Max 10 without a message, as the single error text at the
    // end shows.
    EXPECT_EQ(g->cell(0, 1), QStringLiteral("10"));
    EXPECT_TRUE(g->validateCell(0, 2));
    EXPECT_EQ(g->cell(0, 2), QStringLiteral("0"));

    // A formula column evaluates its text; a text column has no number.
    g->column(1).onExprCheckVariable = [](QObject*, const QString&, bool& ok, bool& isNull) {
        ok = false;
        isNull = false;
    };
    g->setCell(1, 1, QStringLiteral("2*(3+1)"));
    EXPECT_TRUE(g->validateCell(1, 1));
    EXPECT_DOUBLE_EQ(double(g->dValue(1, 1)), 8.0);
    g->column(2).stringCol = true;
    g->setCell(2, 1, QStringLiteral("5"));
    // Asking a text column for a number gives 0 and an error naming the column.
    EXPECT_EQ(g->dValue(2, 1), 0);
    EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{"Column nr. 2 is String column\r\nin GridForm"});

    // A NaN written into a numeric cell shows as 0.
    g->setDValue(0, 2, std::nan(""));
    EXPECT_EQ(g->cell(0, 2), QStringLiteral("0"));
}

TEST_F(NumGridModelTest, FieldInterfaceSnapshotAndText)
{
    auto g = makeGrid(2, 3);
    g->column(0).caption = QStringLiteral("A");
    g->column(1).caption = QStringLiteral("B");
    g->column(1).stringCol = true;
    g->column(1).defaultStr = QStringLiteral("-");
    g->refreshHeadings();
    g->setCell(0, 1, QStringLiteral("1"));
    // storeOriginal takes a snapshot. isChanged compares against it, and restoreOriginal brings
    // back both the cells and the row count.
    g->storeOriginal();
    EXPECT_FALSE(g->isChanged());
    g->setCell(0, 1, QStringLiteral("2"));
    EXPECT_TRUE(g->isChanged());
    g->restoreOriginal();
    EXPECT_EQ(g->cell(0, 1), QStringLiteral("1"));
    g->insertRow(3);
    EXPECT_TRUE(g->isChanged());
    g->restoreOriginal();
    EXPECT_EQ(g->rows(), 3);

    // The summary lists each row as RowN: followed by its cells joined by ';', rows separated by
    // "; ".
    EXPECT_EQ(g->text(), QStringLiteral("Row0:A ;B ; Row1:1;0; Row2:0;0"));
    // restoreText resets the data cells to their defaults: empty for the numeric column without
    // one, "-" for the text column.
    g->restoreText();
    EXPECT_EQ(g->rowTexts(2), (QStringList{"", "-"}));
    g->setRowCount(20);
    // Twenty rows pass the summary's length limit, so it is cut and ends in an ellipsis, 123
    // characters here.
    EXPECT_EQ(g->text().size(), 123);
    EXPECT_TRUE(g->text().endsWith(QStringLiteral("...")));
}

TEST_F(NumGridModelTest, StreamRoundTrip)
{
    auto g = makeGrid(3, 4);
    g->column(0).format.numericType = TNumericType::ntParType;
    g->column(0).format.parType = TParType::ptLength;
    g->column(0).format.unitSystem = TUnitSystem::usImperial;
    g->column(2).stringCol = true;
    g->column(0).caption = QStringLiteral("L");
    g->refreshHeadings();
    // The last line ends in a tab, leaving that text cell empty, and "two;three" holds a ';'
    // inside a text column.
    g->pasteText(QStringLiteral("1\t2\tone\r\n3\t4\ttwo;three\r\n5\t6\t"), 0, 1);

    QByteArray bytes;
    {
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        FieldStreamWriter out(&buf);
        // The block ends the writer and buffer before the bytes are used.
        g->writeToStream(out, true, false);
    }
    // Reads from a copy of the bytes.
    struct Source
    {
        // The comma expression opens the buffer before its address reaches the reader. This relies
        // on members being initialised in declaration order: data, buf, reader.
        explicit Source(const QByteArray& b) : data(b), buf(&data), reader((buf.open(QIODevice::ReadOnly), &buf)) {}
        QByteArray data;
        QBuffer buf;
        FieldStreamReader reader;
    };
    auto copy = makeGrid(1, 2);
    // Column titles are taken from the stream only with this flag; the grid named fixed below,
    // read without it, keeps its empty heading.
    copy->readColTitlesFromStream = true;
    int reads = 0;
    copy->onAfterRead = [&] { ++reads; };
    Source in(bytes);
    bool visible = false, enabled = true;
    // visible and enabled are filled from the stream, which was written with true and false.
    copy->readFromStream(in.reader, visible, enabled);
    EXPECT_TRUE(visible);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(reads, 1);
    // The counts come from the stream, so the reading grid grows from 1x2 to 3x4.
    ASSERT_EQ(copy->rows(), 4);
    ASSERT_EQ(copy->cols(), 3);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(copy->rowTexts(r), g->rowTexts(r)) << r;
    EXPECT_EQ(copy->column(0).caption, QStringLiteral("L"));
    EXPECT_EQ(copy->column(0).format.unitSystem, TUnitSystem::usImperial);
    EXPECT_TRUE(copy->column(2).stringCol);
    EXPECT_FALSE(copy->isChanged());

    // Counts and column properties kept; headings only when asked; a skip reads the same items.
    auto fixed = makeGrid(2, 2);
    fixed->ignoreRowCountRead = true;
    fixed->ignoreColCountRead = true;
    fixed->ignoreColPropsRead = true;
    QByteArray twice = bytes + bytes;
    Source in2(twice);
    // The skip consumes exactly one record, so the read below starts at the second copy.
    NumGridModel::skipInStream(in2.reader);
    fixed->readFromStream(in2.reader, visible, enabled);
    EXPECT_EQ(fixed->rows(), 2);
    EXPECT_EQ(fixed->cols(), 2);
    // Only the cells that fit the kept 2x2 shape are taken: data row 1, columns 0 and 1.
    EXPECT_EQ(fixed->rowTexts(1), (QStringList{"1", "2"}));
    EXPECT_EQ(fixed->cell(0, 0), QStringLiteral("\r\n"));
    // The source column's imperial unit is ignored along with the other column properties.
    EXPECT_EQ(fixed->column(0).format.unitSystem, TUnitSystem::usSI);

    // A cut stream is refused without touching the grid.
    Source cut(bytes.left(10));
    auto other = makeGrid(2, 2);
    EXPECT_THROW(other->readFromStream(cut.reader, visible, enabled), ConvertError);
    EXPECT_EQ(other->rows(), 2);
}

TEST_F(NumGridModelTest, XmlRoundTrip)
{
    // Eleven rows give ten data rows, enough for two-digit row names.
    auto g = makeGrid(2, 11);
    g->column(1).stringCol = true;
    g->column(0).format.unitSystem = TUnitSystem::usImperial;
    g->setCell(0, 1, QStringLiteral("4"));
    g->setCell(1, 1, QStringLiteral("a;b"));
    g->setCell(1, 10, QStringLiteral("last"));

    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("NumGrid1");
    g->writeToXml(node);
    EXPECT_STREQ(node.attribute("Delimiter").value(), ";");
    EXPECT_STREQ(node.child("Colcount").text().get(), "2");
    EXPECT_STREQ(node.child("Rowcount").text().get(), "11");
    EXPECT_STREQ(node.child("Cols").child("Units").text().get(), "usImperial;usSI");
    EXPECT_STREQ(node.child("Cols").child("StringCols").text().get(), "False;True");
    // Row names are zero-padded to the width of the highest row number, so there is no Row1. The
    // ';' of "a;b" is dropped because it is the delimiter.
    EXPECT_STREQ(node.child("Rows").child("Row01").text().get(), "4;ab");
    EXPECT_STREQ(node.child("Rows").child("Row10").text().get(), "0;last");
    EXPECT_FALSE(node.child("Rows").child("Row1"));
    // xmlValueText builds the same kind of summary from the XML node, 120 characters here.
    EXPECT_TRUE(NumGridModel::xmlValueText(node).startsWith(QStringLiteral("Row00:\r\n;\r\n; Row01:4;ab; Row02:0;0; Row03")));
    EXPECT_EQ(NumGridModel::xmlValueText(node).size(), 120);
    EXPECT_FALSE(g->xmlValueDiffers(node));

    // Writing again replaces the rows.
    g->setCell(1, 1, QStringLiteral("ab"));
    g->setRowCount(3);
    g->writeToXml(node);
    // Three rows in the grid give three Row children; the old ones are removed.
    EXPECT_EQ(std::distance(node.child("Rows").begin(), node.child("Rows").end()), 3);
    EXPECT_FALSE(g->xmlValueDiffers(node));

    auto copy = makeGrid(1, 2);
    // Counts, text-column flags and units all come from the node.
    copy->readFromXml(node);
    EXPECT_EQ(copy->cols(), 2);
    EXPECT_EQ(copy->rows(), 3);
    EXPECT_EQ(copy->rowTexts(1), (QStringList{"4", "ab"}));
    EXPECT_TRUE(copy->column(1).stringCol);
    EXPECT_EQ(copy->column(0).format.unitSystem, TUnitSystem::usImperial);
    EXPECT_FALSE(copy->xmlValueDiffers(node));
    copy->setCell(0, 2, QStringLiteral("5"));
    // A changed cell makes the grid differ from the node it was read from.
    EXPECT_TRUE(copy->xmlValueDiffers(node));
}

TEST_F(NumGridModelTest, CountsBeyondTheDataAreRefused)
{
    // A small node claiming ten million rows or columns: refused with a Dutch error, the grid untouched.
    struct XmlCase
    {
        const char* cols;
        const char* rows;
    };
    // Each claim exceeds what the node holds, since only Row0 is present, so even 2 x 3 is
    // refused.
    for (const XmlCase& c : {XmlCase{"2", "10000000"}, XmlCase{"10000000", "1"}, XmlCase{"2", "3"}}) {
        SCOPED_TRACE(std::string(c.cols) + " x " + c.rows);
        pugi::xml_document doc;
        pugi::xml_node node = doc.append_child("NumGrid1");
        node.append_child("Colcount").text().set(c.cols);
        node.append_child("Rowcount").text().set(c.rows);
        node.append_child("Rows").append_child("Row0").text().set("a;b");
        auto g = makeGrid(2, 2);
        try {
            g->readFromXml(node);
            ADD_FAILURE() << "read";
        } catch (const ConvertError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("is beschadigd"))) << e.message().toStdString();
        }
        EXPECT_EQ(g->rows(), 2);
        EXPECT_EQ(g->cols(), 2);
    }

    // The same claims in a stream, without the cells to back them.
    for (const auto& [rows, cols] : {std::pair{10'000'000, 0}, std::pair{10'000'000, 10}}) {
        QByteArray bytes;
        {
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            FieldStreamWriter out(&buf);
            out.writeInteger(rows);
            out.writeInteger(cols);
            for (int i = 0; i < 20; ++i)
                out.writeString(QStringLiteral("x"));
        }
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        FieldStreamReader reader(&in);
        auto g = makeGrid(2, 2);
        bool visible = true, enabled = true;
        EXPECT_THROW(g->readFromStream(reader, visible, enabled), ConvertError);
        EXPECT_EQ(g->rows(), 2);
    }
}

TEST_F(NumGridModelTest, StringColumnsFromColFormats)
{
    auto g = makeGrid(2, 2);
    // The format "string!" makes column 1 a text column that is not editable. A later XML read
    // without a StringCols entry derives the flag from colFormats again.
    g->colFormats = QStringList{"###0.000", "string!"};
    EXPECT_TRUE(g->isColumnEditable(0));
    EXPECT_FALSE(g->isColumnEditable(1));
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("G");
    g->writeToXml(node);
    g->column(1).stringCol = false;
    node.child("Cols").remove_child("StringCols");
    g->readFromXml(node);
    EXPECT_TRUE(g->column(1).stringCol);
}

// --- Time series ---

namespace {

class TimeSeriesTest : public NumGridModelTest
{
protected:
    // Two columns, the given times in column 0 from row 1 on, and one heading row.
    std::unique_ptr<TimeSeriesModel> makeSeries(const QStringList& times)
    {
        auto s = std::make_unique<TimeSeriesModel>(2);
        s->setOwnerName(QStringLiteral("SeriesForm"));
        s->setRowCount(times.size() + 1);
        for (int i = 0; i < times.size(); ++i)
            s->setCell(0, i + 1, times[i]);
        return s;
    }
};

} // namespace

TEST_F(TimeSeriesTest, NewRowTimes)
{
    auto s = std::make_unique<TimeSeriesModel>(2);
    EXPECT_EQ(s->rows(), 2);
    EXPECT_EQ(s->column(0).caption, QStringLiteral("Time"));
    // The constructor sets the time column's caption, which starts the heading cell.
    EXPECT_TRUE(s->cell(0, 0).startsWith(QStringLiteral("Time\r\n")));

    // Appending: prior time + 1 up to 3 rows, then the last step; the other cells copy the row above.
    s = makeSeries({"0", "10"});
    s->setCell(1, 2, QStringLiteral("7"));
    s->setRowCount(4);
    // From times 0 and 10 the new row gets 10 plus the last step of 10, shown with three decimals,
    // and copies the 7 from column 1.
    EXPECT_EQ(s->cell(0, 3), QStringLiteral("20.000"));
    EXPECT_EQ(s->cell(1, 3), QStringLiteral("7"));
    s = makeSeries({"5"});
    s->setRowCount(3);
    // A single time has no step yet, so the new time is 5 + 1.
    EXPECT_EQ(s->cell(0, 2), QStringLiteral("6.000"));

    // Between two rows: the middle of the neighbours.
    s = makeSeries({"2", "4", "8"});
    ASSERT_TRUE(s->insertRow(3));
    // Inserted between 4 and 8: (4 + 8) / 2 = 6, and the 8 moves to row 4.
    EXPECT_EQ(s->cell(0, 3), QStringLiteral("6.000"));
    EXPECT_EQ(s->cell(0, 4), QStringLiteral("8"));
    s->insertRow(s->rows());
    EXPECT_EQ(s->cell(0, 5), QStringLiteral("9.000"));
}

TEST_F(TimeSeriesTest, InsertAtFirstRowWithZeroTimeGoesOneLower)
{
    auto s = makeSeries({"0", "4"});
    ASSERT_TRUE(s->insertRow(1));
    EXPECT_EQ(s->cell(0, 1), QStringLiteral("0"));
    EXPECT_EQ(s->cell(0, 2), QStringLiteral("2.000"));
    EXPECT_EQ(s->cell(0, 3), QStringLiteral("4"));
}

TEST_F(TimeSeriesTest, TimeCellValidation)
{
    auto s = makeSeries({"1", "5", "9"});
    // Row 2 must lie between its neighbours 1 and 9: a time equal to the prior one is refused, as
    // is one beyond the next.
    s->setCell(0, 2, QStringLiteral("1"));
    EXPECT_FALSE(s->validateCell(0, 2));
    s->setCell(0, 2, QStringLiteral("9.5"));
    EXPECT_FALSE(s->validateCell(0, 2));
    s->setCell(0, 2, QStringLiteral("6"));
    EXPECT_TRUE(s->validateCell(0, 2));
    // The messages show the refused text rewritten with three decimals.
    EXPECT_EQ(dialogs.texts(Icon::Error),
              (QStringList{"1.000 is no valid numeric input.\r\nTime value less than prior row time !\r\nin SeriesForm",
                           "9.500 is no valid numeric input.\r\nTime value exceeds next row time\r\nin SeriesForm"}));
}

TEST_F(TimeSeriesTest, TimeDialogAfterInsert)
{
    auto s = makeSeries({"1", "5"});
    s->setFixedCols(1);
    // Out of range first, then a good time.
    dialogs.expectInput(QStringLiteral("7"), QStringLiteral("Enter Time value\n larger than 1   smaller than 5"))
        .expectInput(QStringLiteral("2"));
    // The prompt is first answered with 7, outside 1..5, which raises one error and asks again;
    // the 2 is then accepted.
    ASSERT_TRUE(s->insertRow(2));
    EXPECT_EQ(s->cell(0, 2), QStringLiteral("2.000"));
    dialogs.verifyDone();
    EXPECT_EQ(dialogs.shown().first().caption, QStringLiteral("Time series table"));
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 1);

    // Cancel puts the proposed time back.
    dialogs.clear();
    // A nullopt answer cancels the prompt. An appended row has no next time, so the prompt names
    // only the lower bound.
    dialogs.expectInput(std::nullopt, QStringLiteral("larger than 5"));
    s->insertRow(s->rows());
    // Cancelling keeps the proposed 5 + 1.
    EXPECT_EQ(s->cell(0, 4), QStringLiteral("6.000"));
    EXPECT_EQ(dialogs.shown().first().text, QStringLiteral("Enter Time value\n larger than 5"));

    // Neighbours out of order: an error and no question.
    dialogs.clear();
    s->allowDataDialog = false;
    // Setting row 3 to 1, below the 2 before it, breaks the ascending order. With the dialog off
    // the insert asks nothing, and askTime then reports the order instead of asking.
    s->setCell(0, 3, QStringLiteral("1"));
    s->insertRow(3);
    s->allowDataDialog = true;
    EXPECT_FALSE(s->askTime(3));
    EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{"Time column not ascending in SeriesForm\r\nplease update grid"});
}
