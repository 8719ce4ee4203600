#pragma once

#include "core/util/jqglobal.h"

namespace kv::ui {
class DataGrid;
}

namespace kv::core {

// A DataGrid seen as a layout file, for SaveGridViewLayout and RestoreGridViewLayout.
class GridLayoutFile : public kv::util::LayoutFile
{
public:
    GridLayoutFile(kv::ui::DataGrid& grid, QString storageName);

    bool saveLayout(const QString& fileName) override;
    bool loadLayout(const QString& fileName) override;
    void resetLayout() override;
    QString storageName() const override;

private:
    kv::ui::DataGrid& m_grid;
    QString m_name;
};

} // namespace kv::core
