// Column filters and custom summaries of the grid model.

#include "platform/ui/grid/gridmodel.h"

#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/ui/datasetread.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>

namespace kv::ui {

QString GridModel::filterKey(const QString& text) const
{
    return m_filterCaseSensitive ? text : text.toCaseFolded();
}

void GridModel::setColumnFilter(int column, const QStringList& texts)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    if (texts.isEmpty()) {
        m_filters.erase(column);
    } else {
        ColumnFilter& filter = m_filters[column];
        filter.texts = texts;
        filter.keys.clear();
        for (const QString& t : texts)
            filter.keys.insert(filterKey(t));
    }
    resetRows();
}

QStringList GridModel::columnFilter(int column) const
{
    const auto it = m_filters.find(column);
    return it == m_filters.end() ? QStringList() : it->second.texts;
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
    for (auto& [column, filter] : m_filters) {
        filter.keys.clear();
        for (const QString& t : filter.texts)
            filter.keys.insert(filterKey(t));
    }
    resetRows();
}

bool GridModel::passesFilters(int sourceRow) const
{
    for (const auto& [column, filter] : m_filters) {
        if (m_sourceColumns[size_t(column)] < 0)
            continue;
        if (!filter.keys.contains(filterKey(displayText(sourceRow, column))))
            return false;
    }
    return true;
}

bool GridModel::readEveryRow()
{
    kv::db::Dataset* dataset = sourceDataset();
    if (m_readingRows || !dataset || !dataset->isActive() || (!dataset->fetchPending() && !dataset->valuesPending()))
        return true;
    m_readingRows = true;
    const auto done = qScopeGuard([this] { m_readingRows = false; });
    try {
        return readWhole(*dataset, Dialogs::current());
    } catch (const kv::db::DbError& e) {
        Dialogs::current().error(kv::db::userMessage(e));
    } catch (const std::exception& e) {
        Dialogs::current().error(exceptionMessage(e));
    }
    return false;
}

QStringList GridModel::filterValues(int column)
{
    if (!m_source || column < 0 || column >= int(m_columns.size()) || m_sourceColumns[size_t(column)] < 0)
        return {};
    if (!readEveryRow())
        return {};
    const int sc = m_sourceColumns[size_t(column)];
    const int n = m_source->rowCount();
    const auto& compare = m_columns[size_t(column)].compare;
    auto order = [&compare](const QVariant& a, const QVariant& b) {
        return compare ? compare(a, b) : compareCells(a, b);
    };
    // Each text once, in one pass: it stands where its lowest value stands in the column's order (of equal
    // values, the first row's), shown as that row shows it.
    struct Value
    {
        QVariant value;
        QString text;
        int row;
    };
    std::vector<Value> values;
    QHash<QString, size_t> seen;
    for (int r = 0; r < n; ++r) {
        QVariant value = m_source->index(r, sc).data(Qt::EditRole);
        QString text = displayText(r, column);
        const QString key = filterKey(text);
        const auto it = seen.constFind(key);
        if (it == seen.cend()) {
            seen.insert(key, values.size());
            values.push_back({std::move(value), std::move(text), r});
        } else if (order(value, values[*it].value) < 0) {
            values[*it] = {std::move(value), std::move(text), r};
        }
    }
    std::sort(values.begin(), values.end(), [&order](const Value& a, const Value& b) {
        const int c = order(a.value, b.value);
        return c != 0 ? c < 0 : a.row < b.row;
    });
    // Dates run newest first: the current weeks come before the menu's end.
    const auto dated = std::find_if(values.begin(), values.end(), [](const Value& v) { return !v.value.isNull(); });
    const bool dates = dated != values.end()
        && (dated->value.typeId() == QMetaType::QDate || dated->value.typeId() == QMetaType::QDateTime);
    QStringList out;
    out.reserve(qsizetype(values.size()));
    for (const Value& v : values)
        out.append(v.text);
    if (dates || m_columns[size_t(column)].filterListReversed)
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
