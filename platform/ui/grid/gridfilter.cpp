// Column filters and custom summaries of the grid model.

#include "platform/ui/grid/gridmodel.h"

#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/ui/datasetread.h"

#include <QHash>
#include <QScopeGuard>

#include <numeric>

#include <algorithm>

namespace kv::ui {

bool GridModel::FilterText::operator==(const FilterText& other) const
{
    // Equality follows this key's own case flag, so keys in one set must share a flag; filterTexts
    // gives them all m_filterCaseSensitive.
    return text.compare(other.text, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

size_t qHash(const GridModel::FilterText& key, size_t seed)
{
    // Case-insensitive keys hash their case-folded characters, so "Abc" and "aBC" get the same
    // hash, as their equality requires.
    if (key.caseSensitive)
        return qHash(key.text, seed);
    size_t h = seed;
    for (const QChar c : key.text)
        h = h * 31 + c.toCaseFolded().unicode();
    return h;
}

QSet<GridModel::FilterText> GridModel::filterTexts(const QStringList& texts) const
{
    QSet<FilterText> set;
    set.reserve(texts.size());
    for (const QString& t : texts)
        set.insert({t, m_filterCaseSensitive});
    return set;
}

void GridModel::setColumnFilter(int column, const QStringList& texts)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    // Erasing first makes a set call replace the old filter. An empty list leaves the column
    // unfiltered. Both the texts (for columnFilter) and the set (for lookups) are kept.
    m_filters.erase(column);
    if (!texts.isEmpty())
        m_filters.emplace(column, ColumnFilter{texts, filterTexts(texts)});
    resetRows();
}

QStringList GridModel::columnFilter(int column) const
{
    const auto it = m_filters.find(column);
    return it == m_filters.end() ? QStringList() : it->second.texts;
}

void GridModel::clearFilters()
{
    // With no filters there is nothing to lift, and no model reset is signalled.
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
    // The sets are rebuilt under the new flag, because the hashing and equality of their keys
    // depend on it.
    for (auto& [column, filter] : m_filters)
        filter.set = filterTexts(filter.texts);
    resetRows();
}

bool GridModel::passesFilters(int sourceRow) const
{
    for (const auto& [column, filter] : m_filters) {
        // A grid column without a source column never filters out a row.
        if (m_sourceColumns[size_t(column)] < 0)
            continue;
        // The row's display text is matched, not its raw value, so a filter holds texts as the
        // cells show them.
        if (!filter.set.contains({displayText(sourceRow, column), m_filterCaseSensitive}))
            return false;
    }
    return true;
}

bool GridModel::readEveryRow()
{
    kv::db::Dataset* dataset = sourceDataset();
    // Returns true when there is nothing to read: a nested call, no dataset, a closed dataset, or
    // no rows or values pending. Callers then go on with the rows already there.
    if (m_readingRows || !dataset || !dataset->isActive() || (!dataset->fetchPending() && !dataset->valuesPending()))
        return true;
    m_readingRows = true;
    // The guard clears the flag on every exit, exceptions included.
    const auto done = qScopeGuard([this] { m_readingRows = false; });
    try {
        // Errors are shown through the current dialogs and reported as false, so filterValues then
        // returns no values.
        return readWhole(*dataset, Dialogs::current());
    } catch (const kv::db::DbError& e) {
        Dialogs::current().error(kv::db::userMessage(e));
    } catch (const std::exception& e) {
        Dialogs::current().error(exceptionMessage(e));
    }
    return false;
}

QStringList GridModel::filterValues(int column, int limit)
{
    if (!m_source || column < 0 || column >= int(m_columns.size()) || m_sourceColumns[size_t(column)] < 0)
        return {};
    if (!readEveryRow())
        return {};
    const int sc = m_sourceColumns[size_t(column)];
    const int n = m_source->rowCount();
    const auto& compare = m_columns[size_t(column)].compare;
    // The column's own compare when it has one, else compareCells.
    auto order = [&compare](const QVariant& a, const QVariant& b) {
        return compare ? compare(a, b) : compareCells(a, b);
    };
    // Each text once, in one pass: it stands where its lowest value stands in the column's order (equal values in
    // the order their texts first come), shown as the row of that value shows it.
    std::vector<QVariant> values;
    QStringList texts;
    values.reserve(size_t(n));
    texts.reserve(n);
    QHash<FilterText, qsizetype> seen;
    seen.reserve(n);
    const bool valueIsShown = sourceDataset() != nullptr;
    // Many rows take a while: the box, once it is up, can stop it.
    constexpr int kPollRows = 4096;
    // A real progress box is used only above 4 × 4096 = 16384 rows; fewer rows use a headless one.
    std::unique_ptr<kv::Progress> box = n > 4 * kPollRows ? Dialogs::current().createProgress(QStringLiteral(" Moment, inlezen...."))
                                                          : std::make_unique<kv::HeadlessProgress>();
    box->setRange(0, n);
    kv::DelayedProgress progress(*box);
    progress.show();
    const auto hide = qScopeGuard([&progress] { progress.hide(); });
    for (int r = 0; r < n; ++r) {
        // Polled every 4096 rows; when setPosition returns true, reading stops and no values are
        // returned.
        if (r % kPollRows == 0 && progress.setPosition(r))
            return {};
        QVariant value = m_source->index(r, sc).data(Qt::EditRole);
        QString text = textOfValue(r, column, value, valueIsShown);
        const FilterText key{text, m_filterCaseSensitive};
        // The first sight of a text records its slot. A later equal text replaces that slot's
        // value and text only when its value sorts lower: case-insensitive, "a" (value 5) and then
        // "A" (value 2) leave value 2 with text "A".
        if (const auto it = seen.constFind(key); it == seen.cend()) {
            seen.insert(key, texts.size());
            values.push_back(std::move(value));
            texts.append(std::move(text));
        } else if (order(value, values[size_t(*it)]) < 0) {
            values[size_t(*it)] = std::move(value);
            texts[*it] = std::move(text);
        }
    }
    // Dates run newest first: the current weeks come before the menu's end.
    const auto dated = std::find_if(values.begin(), values.end(), [](const QVariant& v) { return !v.isNull(); });
    const bool dates = dated != values.end()
        && (dated->typeId() == QMetaType::QDate || dated->typeId() == QMetaType::QDateTime);
    const bool reversed = dates || m_columns[size_t(column)].filterListReversed;
    std::vector<size_t> sorted;
    // A limit below the count sorts only the first limit positions: 1000 texts with a limit of 300
    // put 300 in order and drop the rest.
    if (limit >= 0 && size_t(limit) < values.size()) {
        // The first ones only: each taken by comparing as it stands, none made ready for it.
        sorted.resize(values.size());
        std::iota(sorted.begin(), sorted.end(), size_t(0));
        std::partial_sort(sorted.begin(), sorted.begin() + limit, sorted.end(), [&](size_t a, size_t b) {
            if (a == b)
                return false;
            int c = order(values[a], values[b]);
            // Ties break on first-seen position, which makes the comparison strict. Reversing
            // flips the tie order too, so equal values then come in reverse order of first sight.
            if (c == 0)
                c = a < b ? -1 : 1;
            return reversed ? c > 0 : c < 0;
        });
        sorted.resize(size_t(limit));
    } else {
        // With no limit (negative, or not below the count), the whole list is sorted and then
        // reversed if needed.
        sorted = sortedPositions(values, compare);
        if (reversed)
            std::reverse(sorted.begin(), sorted.end());
    }
    QStringList out;
    out.reserve(qsizetype(sorted.size()));
    for (size_t i : sorted)
        out.append(texts[qsizetype(i)]);
    return out;
}

void GridModel::applyCustomSummaries(std::vector<QVariant>& summaries) const
{
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const GridColumn& col = m_columns[c];
        if (col.summary != SummaryKind::Custom || !col.customSummary)
            continue;
        // Custom summaries run in column order over the array as it stands, so a Custom column
        // that names another Custom column further right sees that column's value from before this
        // pass.
        summaries[c] = col.customSummary([this, &summaries](const QString& field) {
            const int other = columnOfField(field);
            // An unknown field gives an invalid QVariant.
            return other < 0 ? QVariant() : summaries[size_t(other)];
        });
    }
}

} // namespace kv::ui
