// Column filters and best fit of the grid.

#include "platform/ui/grid/datagrid.h"

#include "platform/ui/grid/gridmodel.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace kv::ui {

namespace {

// A filter list longer than this shows its first values only.
constexpr int kFilterMenuValues = 300;

} // namespace

void DataGrid::setColumnFilter(const QString& field, const QStringList& texts)
{
    m_model->setColumnFilter(columnOfField(field), texts);
}

QStringList DataGrid::columnFilter(const QString& field) const
{
    return m_model->columnFilter(columnOfField(field));
}

void DataGrid::clearFilters()
{
    m_model->clearFilters();
}

QStringList DataGrid::filterValues(const QString& field) const
{
    return m_model->filterValues(columnOfField(field));
}

void DataGrid::setFilterCaseSensitive(bool on)
{
    m_model->setFilterCaseSensitive(on);
}

bool DataGrid::filterCaseSensitive() const
{
    return m_model->filterCaseSensitive();
}

void DataGrid::bestFitColumns()
{
    QHeaderView* header = m_view->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            m_view->resizeColumnToContents(c);
}

void DataGrid::addFilterMenu(QMenu& menu, int column)
{
    const QString field = m_model->columns()[size_t(column)].field;
    QMenu* filter = menu.addMenu(QStringLiteral("Filter"));
    const QStringList chosen = m_model->columnFilter(column);
    filter->addAction(QStringLiteral("(Alle)"), this, [this, field] { setColumnFilter(field, {}); });
    if (m_model->hasFilters())
        menu.addAction(QStringLiteral("Alle filters opheffen"), this, &DataGrid::clearFilters);
    filter->addSeparator();
    const Qt::CaseSensitivity cs = m_model->filterCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QStringList values = m_model->filterValues(column);
    for (int i = 0; i < values.size() && i < kFilterMenuValues; ++i) {
        const QString text = values[i];
        QAction* a = filter->addAction(text.isEmpty() ? QStringLiteral("(Leeg)") : text);
        a->setCheckable(true);
        a->setChecked(chosen.contains(text, cs));
        // Ticking adds the value to the column's filter, unticking takes it out.
        connect(a, &QAction::toggled, this, [this, field, text](bool on) {
            QStringList now = columnFilter(field);
            if (on)
                now.append(text);
            else
                now.removeAll(text);
            setColumnFilter(field, now);
        });
    }
}

} // namespace kv::ui
