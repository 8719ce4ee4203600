// Numeric grids as field controls of a field form: stream and XML records, and the registry.

#include "tests/support/scripteddialogs.h"
#include "toolkit/ui/fieldform.h"
#include "toolkit/ui/fieldregistry.h"
#include "toolkit/ui/numgrid.h"

#include <QApplication>
#include <QBuffer>
#include <QLocale>

#include <gtest/gtest.h>

#include <memory>

using namespace kv::toolkit;

namespace {

// Holds a TTimeSeriesGrid named Reeks only when asked, so the same form class serves as the writer
// and as a reader that lacks the grid.
class GridForm : public TFieldForm
{
public:
    explicit GridForm(bool withGrid)
    {
        setObjectName(QStringLiteral("GridForm"));
        if (withGrid) {
            grid = new TTimeSeriesGrid(this);
            grid->setObjectName(QStringLiteral("Reeks"));
        }
    }
    TTimeSeriesGrid* grid = nullptr;
};

class NumGridFieldTest : public ::testing::Test
{
protected:
    // Creates one QApplication for the suite if none exists. argc and argv are static because
    // QApplication keeps references to them for its whole lifetime.
    static void SetUpTestSuite()
    {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "test";
            static char* argv[] = {arg0, nullptr};
            static QApplication app(argc, argv);
        }
    }
    void fill(TNumGrid& g)
    {
        // Two rows of two cells, pasted from column 0 into row 1, the first row below the
        // headings.
        g.table().pasteText(QStringLiteral("1\t2\r\n3\t4\r\n"), 0, 1);
    }
    QByteArray record(TFieldForm& form)
    {
        // The writer and buffer go out of scope before the filled byte array is returned.
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        FieldStreamWriter w(&buf);
        form.writeFieldsToStream(w);
        return bytes;
    }
    kv::test::ScriptedDialogs dialogs;
};

TEST_F(NumGridFieldTest, GridsAreCreatableFieldClassesTheNavigatorIsNot)
{
    std::unique_ptr<QWidget> grid(createFieldObject(QStringLiteral("TNumGrid")));
    std::unique_ptr<QWidget> series(createFieldObject(QStringLiteral("TTimeSeriesGrid")));
    ASSERT_NE(dynamic_cast<TNumGrid*>(grid.get()), nullptr);
    ASSERT_NE(qobject_cast<TTimeSeriesGrid*>(series.get()), nullptr);
    EXPECT_EQ(fieldClassName(series.get()), QStringLiteral("TTimeSeriesGrid"));
    EXPECT_TRUE(isRegisteredFieldClass(QStringLiteral("TNumGridNavigator")));
    EXPECT_EQ(createFieldObject(QStringLiteral("TNumGridNavigator")), nullptr);
}

TEST_F(NumGridFieldTest, FormStreamCarriesTheTableAndAFormWithoutItSkipsIt)
{
    GridForm source(true);
    fill(*source.grid);
    // Two records back to back, so one reader can serve two forms in turn.
    QByteArray bytes = record(source) + record(source);

    GridForm target(true);
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    FieldStreamReader r(&buf);
    ASSERT_TRUE(target.readFieldsFromStream(r, false));
    EXPECT_EQ(target.readStatus(), TFieldForm::ReadOk);
    ASSERT_EQ(target.grid->table().rows(), source.grid->table().rows());
    // Row 0 holds the headings, so only the data rows are compared.
    for (int row = 1; row < source.grid->table().rows(); ++row)
        EXPECT_EQ(target.grid->table().rowTexts(row), source.grid->table().rowTexts(row)) << row;
    // A freshly read grid counts as unchanged.
    EXPECT_FALSE(target.grid->isChanged());

    // The second record, read by a form without the grid: skipped item by item, the record ends cleanly.
    GridForm older(false);
    EXPECT_TRUE(older.readFieldsFromStream(r, false));
    // The missing field shows only in readStatus; the call itself returns true.
    EXPECT_EQ(older.readStatus(), TFieldForm::FieldNotFound);
    EXPECT_TRUE(buf.atEnd());
}

TEST_F(NumGridFieldTest, FormXmlCarriesTheTable)
{
    GridForm source(true);
    fill(*source.grid);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Form");
    source.writeFieldsToXML(node);
    // Each field control is written as an INumFld child carrying the field's object name as ID and
    // its class name.
    const pugi::xml_node entry = node.child("INumFld");
    EXPECT_STREQ(entry.attribute("ID").value(), "Reeks");
    EXPECT_STREQ(entry.attribute("ClassName").value(), "TTimeSeriesGrid");

    GridForm target(true);
    ASSERT_TRUE(target.readFieldsFromXML(node, false));
    EXPECT_EQ(target.readStatus(), TFieldForm::ReadOk);
    EXPECT_EQ(target.grid->table().rowTexts(2), source.grid->table().rowTexts(2));
    // The grid read from the entry matches it.
    EXPECT_FALSE(target.grid->xmlValueDiffers(entry));
}

// XML numbers: '.' and no grouping whatever the locale; reading takes either separator.
TEST_F(NumGridFieldTest, XmlNumbersUseAPointWhateverTheLocale)
{
    // The previous default locale is saved here and put back at the end, so the Dutch setting does
    // not reach later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    NumGridModel g(3, 2);
    // Column index 2 is the third column, made a text column whose cells are written as typed.
    g.column(2).stringCol = true;
    // Cells are addressed (col, row); row 0 holds the headings, so row 1 is the first data row.
    g.setCell(0, 1, QStringLiteral("1,5"));
    g.setCell(1, 1, QStringLiteral("a+b"));
    g.setCell(2, 1, QStringLiteral("3,5 m"));
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Grid");
    g.writeToXml(node);
    const QString row1 = QString::fromUtf8(node.child("Rows").child("Row1").text().get());
    // A row's cells are joined by ';', and the numeric "1,5" is written with a point.
    EXPECT_EQ(row1.section(QLatin1Char(';'), 0, 0), QStringLiteral("1.5"));
    EXPECT_EQ(row1.section(QLatin1Char(';'), 1, 1), QStringLiteral("a+b")); // a formula as typed
    EXPECT_EQ(row1.section(QLatin1Char(';'), 2, 2), QStringLiteral("3,5 m")); // a text column as typed
    EXPECT_FALSE(g.xmlValueDiffers(node));

    NumGridModel copy(3, 2);
    copy.readFromXml(node);
    EXPECT_EQ(copy.rowTexts(1), g.rowTexts(1));

    // A file written with ',' still reads.
    node.child("Rows").child("Row1").text().set("2,25;0;x");
    copy.readFromXml(node);
    // The ',' in the file is accepted and the cell keeps the text as written.
    EXPECT_EQ(copy.cell(0, 1), QStringLiteral("2,25"));
    QLocale::setDefault(before);
}

} // namespace
