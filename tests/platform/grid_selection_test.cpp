// A selection of many rows: counted in one pass over its ranges, and kept as one range per run of rows when the
// grid rebuilds its rows.
#include "tests/platform/grid_fixture.h"

#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace kv::ui;

namespace {

constexpr int kRows = 20000;

std::unique_ptr<QStandardItemModel> manyNotes(int rows)
{
    auto model = std::make_unique<QStandardItemModel>(rows, 3);
    model->setHorizontalHeaderLabels({QStringLiteral("NAME"), QStringLiteral("AUCTION"), QStringLiteral("CARTS")});
    for (int r = 0; r < rows; ++r) {
        model->setData(model->index(r, 0), QStringLiteral("Partij %1").arg(r));
        model->setData(model->index(r, 1), 1 + r % 4);
        model->setData(model->index(r, 2), r % 7);
    }
    return model;
}

// The rows Qt itself counts as selected (every column), ascending: the reference for small selections.
std::vector<int> qtSelectedRows(const QItemSelectionModel& selection)
{
    std::vector<int> rows;
    for (const QModelIndex& i : selection.selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(GridSelection, everyOf20000RowsSelectedStaysOneRangeWhenTheGridRebuildsItsRows)
{
    std::unique_ptr<QStandardItemModel> source = manyNotes(kRows);
    DataGrid grid;
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(source.get());
    grid.resize(600, 400);
    grid.show();
    grid.view()->setFocus();
    QTest::keyClick(grid.view(), Qt::Key_A, Qt::ControlModifier);

    // Sorted the other way: the rows are built anew and the selection put back.
    int signalled = 0;
    QObject::connect(&grid, &DataGrid::selectionChanged, [&signalled] { ++signalled; });
    grid.clickHeader(grid.columnOfField(QStringLiteral("CARTS")), Qt::NoModifier);
    // As one range: a range per row makes the selection model's own searches take the square of the rows.
    ASSERT_EQ(grid.view()->selectionModel()->selection().size(), 1);
    EXPECT_EQ(grid.selectedSourceRows().size(), size_t(kRows));
    EXPECT_EQ(signalled, 0) << "putting the selection back is no change of it";

    // Every other row selected and sorted again: a range per kept run, all counted.
    std::vector<int> even;
    for (int r = 0; r < kRows; r += 2)
        even.push_back(r);
    grid.selectSourceRows(even);
    grid.clickHeader(grid.columnOfField(QStringLiteral("NAME")), Qt::NoModifier);
    std::vector<int> kept = grid.selectedSourceRows();
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, even);
}

TEST(GridSelection, theSelectedRowsAreTheRowsWhoseEveryColumnIsSelected)
{
    QStandardItemModel model(12, 4);
    QItemSelectionModel selection(&model);
    const auto range = [&model](int top, int left, int bottom, int right) {
        return QItemSelectionRange(model.index(top, left), model.index(bottom, right));
    };
    struct Case
    {
        const char* name;
        QList<QItemSelectionRange> ranges;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"whole rows apart", {range(1, 0, 1, 3), range(4, 0, 6, 3), range(11, 0, 11, 3)}},
        {"one row in two parts", {range(2, 0, 2, 1), range(2, 2, 2, 3)}},
        {"part of a row only", {range(3, 1, 3, 3)}},
        {"overlapping runs", {range(0, 0, 5, 3), range(3, 0, 8, 3)}},
        {"parts over several rows", {range(5, 0, 9, 1), range(7, 2, 10, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QItemSelection s;
        for (const QItemSelectionRange& r : c.ranges)
            s.append(r);
        selection.select(s, QItemSelectionModel::ClearAndSelect);
        EXPECT_EQ(selectedViewRows(selection), qtSelectedRows(selection));
    }
    // Ranges picked at random, selected and deselected in turn (Ctrl+click over a selection).
    QRandomGenerator random(81);
    for (int round = 0; round < 40; ++round) {
        selection.clearSelection();
        for (int k = 0; k < 6; ++k) {
            const int top = random.bounded(12);
            const int left = random.bounded(4);
            const auto flag = random.bounded(3) == 0 ? QItemSelectionModel::Deselect : QItemSelectionModel::Select;
            selection.select(QItemSelection(model.index(top, left),
                                            model.index(top + random.bounded(12 - top), left + random.bounded(4 - left))),
                             flag);
        }
        EXPECT_EQ(selectedViewRows(selection), qtSelectedRows(selection)) << "round " << round;
    }
}

} // namespace
