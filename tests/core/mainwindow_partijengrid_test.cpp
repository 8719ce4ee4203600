/*
 * Checks what the main window's partijen grid shows for two EDA quantity columns and for a stem
 * price derived from the partij. Each test writes values into AVPARTIJEN rows through the
 * connection and commits them. It then opens the work datasets, builds and shows the window, and
 * selects the first note so that note's partijen load. shownByPartij reads back each row's display
 * text for one field and keys it by PARTIJNR, so cases match no matter which row a partij lands
 * on. TearDown destroys the window before the base fixture goes.
 */
#include "tests/core/aflevdmod_fixture.h"

#include "core/ui/mainwindow.h"
#include "platform/language.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"

#include <QLocale>
#include <QMap>
#include <QScopeGuard>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

class MainWindowPartijenGridTest : public AflevDModTest
{
protected:
    // The window is destroyed first, while the fixture objects it was built on still exist.
    void TearDown() override
    {
        win.reset();
        AflevDModTest::TearDown();
    }

    // The main window over the work datasets, on the list's first note.
    void showPartijen()
    {
        // The first show asks nothing.
        delivery.setValue(QStringLiteral("PrintA4FH"), false);
        // The same settings flag the other main window tests set before showing the window.
        reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);
        mod->OpenWorkDatasets();
        win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
        win->setListTable(lists.get());
        // Grid view files go into the test's own directory, so a stored layout cannot leak between
        // runs.
        win->setGridViewsFolder(m_dir.filePath(QStringLiteral("gridviews/")));
        win->show();
        // Selecting the first note is what fills the partijen dataset the grid shows.
        win->notesGrid()->setCurrentSourceRow(0);
    }

    // What the partijen grid shows in the column of field, by partij number.
    QMap<int, QString> shownByPartij(const QString& field)
    {
        ui::DataGrid& grid = *win->partijenGrid();
        db::Dataset& partijen = mod->tbListAVpartijen();
        const int column = grid.columnOfField(field);
        QMap<int, QString> shown;
        // Uses the same index for the dataset row and the grid model row, so it relies on the grid
        // showing the rows unsorted and unfiltered.
        for (int row = 0; row < partijen.recordCount(); ++row)
            shown.insert(partijen.rowValue(row, partijen.fieldIndex(QStringLiteral("PARTIJNR"))).toInt(),
                         grid.gridModel()->displayText(row, column));
        return shown;
    }

    std::unique_ptr<core::TJQaflevform> win;
};

TEST_F(MainWindowPartijenGridTest, settlementUnitShowsItsTextAndAZeroQuantityErrorShowsEmpty)
{
    // The last argument matches the four partijen asserted below, numbered 1 to 4.
    const qint64 id = addNote(3, QStringLiteral("B22"), 4);
    // Units 2 and 3 have texts, while 9 and NULL both show "onbekend". An error of 0 or NULL shows
    // empty, and any other number shows as written, e.g. -40.
    const struct
    {
        int partij;
        QVariant unit;
        QVariant error;
        const char* unitText;
        const char* errorText;
    } cases[] = {
        {1, 2, 0, "Bos", ""},
        {2, 3, -40, "Fust", "-40"},
        {3, 9, QVariant(), "onbekend", ""},
        {4, QVariant(), 5, "onbekend", "5"},
    };
    for (const auto& c : cases)
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET EDAQTYUNIT = :U, EDAQTYERROR = :E WHERE IDAVB = :A AND PARTIJNR = :P"),
                     {{QStringLiteral("U"), c.unit}, {QStringLiteral("E"), c.error}, {QStringLiteral("A"), id},
                      {QStringLiteral("P"), c.partij}});
    // Committed before the datasets are opened, so the window reads the updated rows.
    conn.commitRetaining();
    showPartijen();
    ASSERT_EQ(mod->tbListAVpartijen().recordCount(), 4);
    const QMap<int, QString> units = shownByPartij(QStringLiteral("EDAQtyUnit"));
    const QMap<int, QString> errors = shownByPartij(QStringLiteral("EDAQtyError"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.partij);
        EXPECT_EQ(units.value(c.partij), QLatin1String(c.unitText));
        EXPECT_EQ(errors.value(c.partij), QLatin1String(c.errorText));
    }
}

// "Stuksprijs" is the partij's price over its stems with the four decimals the analysis shows, not every digit
// of the division.
TEST_F(MainWindowPartijenGridTest, stemPriceShowsFourDecimals)
{
    const qint64 id = addNote(3, QStringLiteral("B23"), 3);
    // Price per stem, worked through: 24.75 / 1150 = 0.021521…, which shows as 0,0215. Then 1234.5
    // / 200 = 6.1725 exactly. With 0 stems the cell shows 0,0000 and no division takes place.
    const struct
    {
        int partij;
        int fusten;
        QVariant price;
        const char* shown;
    } cases[] = {
        {1, 23, 24.75, "0,0215"},     // 1150 stems
        {2, 4, 1234.5, "6,1725"},     // 200 stems
        {3, 0, 10.0, "0,0000"},       // no stems
    };
    for (const auto& c : cases)
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET FUSTCOUNT = :F, PARTIJPRIJS = :P WHERE IDAVB = :A AND PARTIJNR = :N"),
                     {{QStringLiteral("F"), c.fusten}, {QStringLiteral("P"), c.price}, {QStringLiteral("A"), id},
                      {QStringLiteral("N"), c.partij}});
    conn.commitRetaining();
    const QLocale before;
    QLocale::setDefault(programLocale());
    // The program locale gives the decimal comma expected below. The guard restores the old
    // default even when an assertion ends the test early.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    showPartijen();
    ASSERT_EQ(mod->tbListAVpartijen().recordCount(), 3);
    const QMap<int, QString> prices = shownByPartij(QStringLiteral("BloemPrijs"));
    for (const auto& c : cases)
        EXPECT_EQ(prices.value(c.partij), QLatin1String(c.shown)) << c.partij;
}

} // namespace
