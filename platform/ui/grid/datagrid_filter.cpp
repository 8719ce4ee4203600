// Column filters and best fit of the grid.

#include "platform/ui/grid/datagrid.h"

#include "platform/ui/grid/gridmodel.h"

#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QTableView>

namespace kv::ui {

namespace {

// A filter list longer than this shows its first values only.
constexpr int kFilterMenuValues = 300;

} // namespace

void DataGrid::setColumnFilter(const QString& field, const QStringList& texts)
{
    // An unknown field gives column -1, which GridModel::setColumnFilter ignores.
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
    // Hidden columns are skipped and keep their width.
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            m_view->resizeColumnToContents(c);
}

void DataGrid::addFilterMenu(QMenu& menu, int column)
{
    // The field name is captured by value, so the actions made later set the filter by name.
    const QString field = m_model->columns()[size_t(column)].field;
    QMenu* filter = menu.addMenu(QStringLiteral("Filter"));
    if (m_model->hasFilters())
        menu.addAction(QStringLiteral("Alle filters opheffen"), this, &DataGrid::clearFilters);
    // The values take every row: they are made when the list opens, not with the menu.
    connect(filter, &QMenu::aboutToShow, this, [this, filter, field, column] {
        // The list is filled on its first showing only; a later aboutToShow finds the actions
        // already there.
        if (!filter->isEmpty())
            return;
        filter->addAction(QStringLiteral("(Alle)"), this, [this, field] { setColumnFilter(field, {}); });
        filter->addSeparator();
        // The chosen texts are folded the same way as the values below, so with case-insensitive
        // filtering a filter text "ABC" ticks the value "abc".
        QSet<QString> chosen;
        const bool cs = m_model->filterCaseSensitive();
        for (const QString& t : m_model->columnFilter(column))
            chosen.insert(cs ? t : t.toCaseFolded());
        // At most kFilterMenuValues values. When reading the rows fails or is stopped, the list is
        // empty and only "(Alle)" is offered.
        const QStringList values = m_model->filterValues(column, kFilterMenuValues);
        for (int i = 0; i < values.size(); ++i) {
            const QString text = values[i];
            // An empty text shows as "(Leeg)", but its action still toggles the empty text itself.
            QAction* a = filter->addAction(text.isEmpty() ? QStringLiteral("(Leeg)") : text);
            a->setCheckable(true);
            a->setChecked(chosen.contains(cs ? text : text.toCaseFolded()));
            connect(a, &QAction::toggled, this, [this, field, text](bool on) { toggleFilterValue(field, text, on); });
        }
    });
}

void DataGrid::toggleFilterValue(const QString& field, const QString& text, bool on)
{
    // Ticking appends to the current list, and unticking removes every copy of the text. Unticking
    // the last value leaves an empty list, which lifts the filter.
    QStringList now = columnFilter(field);
    if (on)
        now.append(text);
    else
        now.removeAll(text);
    setColumnFilter(field, now);
}

} // namespace kv::ui
