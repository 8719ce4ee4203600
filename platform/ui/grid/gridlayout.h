#pragma once

#include "platform/ui/grid/gridcolumn.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QIODevice;

namespace kv::ui {

// A grid's layout by field names, as stored in a layout file.
struct GridLayout
{
    struct Column
    {
        QString field;
        bool visible = true;
        int width = 0;
    };
    struct SortKey
    {
        QString field;
        Qt::SortOrder order = Qt::AscendingOrder;
    };
    struct Summary
    {
        QString field;
        SummaryKind kind = SummaryKind::None;
    };
    std::vector<Column> columns; // view order
    std::vector<SortKey> sortKeys;
    QStringList groupFields;
    std::vector<Summary> summaries;

    // Text of our own, ini-like:
    //   [Columns] Column=<field>;<visible 0|1>;<width>   (one line per column, in view order)
    //   [Sort]    Key=<field>;<asc|desc>
    //   [Group]   Column=<field>
    //   [Summary] <field>=<none|count|sum|min|max|avg>
    bool write(QIODevice& device) const;
    // nullopt when the device cannot be read or is no grid layout.
    static std::optional<GridLayout> read(QIODevice& device);
};

} // namespace kv::ui
