/*
 * Adapts a DataGrid to the LayoutFile interface by passing save, load and reset straight to the
 * grid, which is held by reference and so must outlive this object.
 */
#include "core/ui/gridlayoutfile.h"

#include "platform/ui/grid/datagrid.h"

namespace kv::core {

GridLayoutFile::GridLayoutFile(kv::ui::DataGrid& grid, QString storageName)
    : m_grid(grid)
    , m_name(std::move(storageName))
{
}

bool GridLayoutFile::saveLayout(const QString& fileName)
{
    return m_grid.saveLayout(fileName);
}

bool GridLayoutFile::loadLayout(const QString& fileName)
{
    return m_grid.loadLayout(fileName);
}

void GridLayoutFile::resetLayout()
{
    m_grid.resetLayout();
}

QString GridLayoutFile::storageName() const
{
    // An empty storage name falls back to the grid's objectName, so the name given to the
    // constructor is used only when it is non-empty.
    return m_name.isEmpty() ? m_grid.objectName() : m_name;
}

} // namespace kv::core
