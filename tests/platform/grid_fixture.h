/*
 * Shared pieces for the grid tests: a five-note QStandardItemModel whose header texts equal the
 * field names, and the three matching GridColumns with captions, widths and summaries. It also
 * gives a helper that lists what a grid shows in view order, and NotesGridTest, which joins model
 * and columns in a grid with its footer shown.
 */
#pragma once

#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"

#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

// gtest picks this up to print QString values as quoted text in failed expectations.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kv::test {

// Five notes: NAME, AUCTION, CARTS, with header texts as field names.
inline std::unique_ptr<QStandardItemModel> makeNotesModel()
{
    struct Row
    {
        const char* name;
        int auction;
        // A QVariant, so that Asters can hold a null cart count, which the summaries leave out.
        QVariant carts;
    };
    // CARTS over the non-null rows is 3 + 2 + 5 + 4 = 14, the default footer sum the tests check.
    const Row rows[] = {
        {"Rozen", 1, 3}, {"tulpen", 3, 2}, {"Lelies", 1, 5}, {"Asters", 4, QVariant()}, {"rozen", 3, 4},
    };
    auto model = std::make_unique<QStandardItemModel>(0, 3);
    model->setHorizontalHeaderLabels({QStringLiteral("NAME"), QStringLiteral("AUCTION"), QStringLiteral("CARTS")});
    for (const Row& r : rows) {
        QList<QStandardItem*> items{new QStandardItem, new QStandardItem, new QStandardItem};
        items[0]->setData(QString::fromLatin1(r.name), Qt::EditRole);
        items[1]->setData(r.auction, Qt::EditRole);
        items[2]->setData(r.carts, Qt::EditRole);
        model->appendRow(items);
    }
    return model;
}

inline std::vector<kv::ui::GridColumn> notesColumns()
{
    using kv::ui::GridColumn;
    using kv::ui::SummaryKind;
    GridColumn name;
    name.field = QStringLiteral("NAME");
    name.caption = QStringLiteral("Naam");
    name.width = 120;
    name.summary = SummaryKind::Count;
    name.summaryFormat = QStringLiteral("%1 aanvoerbrieven");
    GridColumn auction;
    auction.field = QStringLiteral("AUCTION");
    auction.caption = QStringLiteral("Veiling");
    auction.width = 60;
    auction.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // Copied from auction so that CARTS keeps its right alignment; its field, caption, width and
    // summary are then set anew.
    GridColumn carts = auction;
    carts.field = QStringLiteral("CARTS");
    carts.caption = QStringLiteral("Karren");
    carts.width = 50;
    carts.summary = SummaryKind::Sum;
    return {name, auction, carts};
}

// Names of the rows in view order; group rows as "[<count>]".
inline QStringList shownRows(const kv::ui::DataGrid& grid)
{
    QStringList out;
    const kv::ui::GridModel* m = grid.gridModel();
    const int nameColumn = grid.columnOfField(QStringLiteral("NAME"));
    // Group rows show their row count; data rows are mapped back to their source row and read as
    // display text from the NAME column.
    for (int r = 0; r < m->rowCount(); ++r)
        out << (m->isGroupRow(r) ? QStringLiteral("[%1]").arg(m->groupCount(r))
                                 : m->displayText(m->sourceRow(r), nameColumn));
    return out;
}

// A grid over the five notes with their columns and the footer shown.
class NotesGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source = makeNotesModel();
        grid.setColumns(notesColumns());
        grid.setSourceModel(source.get());
        grid.setFooterVisible(true);
    }
    std::unique_ptr<QStandardItemModel> source;
    kv::ui::DataGrid grid;
};

inline QStringList latin1List(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out << QString::fromLatin1(s);
    return out;
}

} // namespace kv::test
