// Column filters and custom summaries of the grid model.

#include "platform/ui/grid/gridmodel.h"

#include <algorithm>

namespace kv::ui {

void GridModel::setColumnFilter(int column, const QStringList& texts)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    if (texts.isEmpty())
        m_filters.erase(column);
    else
        m_filters[column] = texts;
    resetRows();
}

QStringList GridModel::columnFilter(int column) const
{
    const auto it = m_filters.find(column);
    return it == m_filters.end() ? QStringList() : it->second;
}

void GridModel::clearFilters()
{
    if (m_filters.empty())
        return;
    beginResetModel();
    m_filters.clear();
    rebuild();
    endResetModel();
}

void GridModel::setFilterCaseSensitive(bool on)
{
    if (m_filterCaseSensitive == on)
        return;
    m_filterCaseSensitive = on;
    if (m_filters.empty())
        return;
    resetRows();
}

bool GridModel::passesFilters(int sourceRow) const
{
    const Qt::CaseSensitivity cs = m_filterCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const auto& [column, texts] : m_filters) {
        if (m_sourceColumns[size_t(column)] < 0)
            continue;
        if (!texts.contains(displayText(sourceRow, column), cs))
            return false;
    }
    return true;
}

QStringList GridModel::filterValues(int column) const
{
    if (!m_source || column < 0 || column >= int(m_columns.size()) || m_sourceColumns[size_t(column)] < 0)
        return {};
    const int sc = m_sourceColumns[size_t(column)];
    const int n = m_source->rowCount();
    // Sorted by value (dates and numbers as such), shown as the cells show them.
    std::vector<std::pair<QVariant, QString>> values;
    values.reserve(size_t(n));
    for (int r = 0; r < n; ++r)
        values.emplace_back(m_source->index(r, sc).data(Qt::EditRole), displayText(r, column));
    const auto& compare = m_columns[size_t(column)].compare;
    std::stable_sort(values.begin(), values.end(), [&compare](const auto& a, const auto& b) {
        return (compare ? compare(a.first, b.first) : compareCells(a.first, b.first)) < 0;
    });
    const Qt::CaseSensitivity cs = m_filterCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QStringList out;
    for (const auto& v : values)
        if (!out.contains(v.second, cs))
            out.append(v.second);
    if (m_columns[size_t(column)].filterListReversed)
        std::reverse(out.begin(), out.end());
    return out;
}

void GridModel::applyCustomSummaries(std::vector<QVariant>& summaries) const
{
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const GridColumn& col = m_columns[c];
        if (col.summary != SummaryKind::Custom || !col.customSummary)
            continue;
        summaries[c] = col.customSummary([this, &summaries](const QString& field) {
            const int other = columnOfField(field);
            return other < 0 ? QVariant() : summaries[size_t(other)];
        });
    }
}

} // namespace kv::ui
