#include "tests/core/aflevdmod_fixture.h"

#include "core/ui/mainwindow.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"

using namespace kv;
using kv::test::AflevDModTest;

namespace {

class MainWindowPartijenGridTest : public AflevDModTest
{
protected:
    void TearDown() override
    {
        win.reset();
        AflevDModTest::TearDown();
    }

    std::unique_ptr<core::TJQaflevform> win;
};

TEST_F(MainWindowPartijenGridTest, settlementUnitShowsItsTextAndAZeroQuantityErrorShowsEmpty)
{
    const qint64 id = addNote(3, QStringLiteral("B22"), 4);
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
    conn.commitRetaining();
    // The first show asks nothing.
    delivery.setValue(QStringLiteral("PrintA4FH"), false);
    reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);
    mod->OpenWorkDatasets();
    win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
    win->setListTable(lists.get());
    win->setGridViewsFolder(m_dir.filePath(QStringLiteral("gridviews/")));
    win->show();
    win->notesGrid()->setCurrentSourceRow(0);

    ui::DataGrid& grid = *win->partijenGrid();
    db::Dataset& partijen = mod->tbListAVpartijen();
    ASSERT_EQ(partijen.recordCount(), 4);
    const int unit = grid.columnOfField(QStringLiteral("EDAQtyUnit"));
    const int error = grid.columnOfField(QStringLiteral("EDAQtyError"));
    for (int row = 0; row < partijen.recordCount(); ++row) {
        const int nr = partijen.rowValue(row, partijen.fieldIndex(QStringLiteral("PARTIJNR"))).toInt();
        SCOPED_TRACE(nr);
        const auto& c = cases[nr - 1];
        EXPECT_EQ(grid.gridModel()->displayText(row, unit), QLatin1String(c.unitText));
        EXPECT_EQ(grid.gridModel()->displayText(row, error), QLatin1String(c.errorText));
    }
}

} // namespace
