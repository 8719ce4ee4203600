/*
 * Presents the rows of a source model through a list of GridColumns, each matched to a source
 * column by field name. The rows are filtered, sorted by sort keys and split into collapsible
 * group rows that carry per-group summaries, with totals kept for the whole shown range.
 * resolveColumns maps fields to source columns, and rebuild then derives m_sorted (the shown
 * source rows in order), m_groups, m_entries (the flat rows: a source row or a group index) and
 * m_rowOfSource (its inverse). When the source is a dataset whose rows are still pending and
 * sorting, grouping or filtering needs every value, readSourceRows reads the whole dataset first,
 * and the dataset's reset brings the rebuild. Edits to key, group or summary columns are regrouped
 * in place, so that persistent indexes follow their rows.
 */
#include "platform/ui/grid/gridmodel.h"

#include "platform/language.h"
#include "platform/varianttypes.h"

#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/dialogs.h"
#include "platform/ui/datasetread.h"

#include <QBrush>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <optional>
#include <numeric>

namespace kv::ui {

namespace {

// Joins a parent group's key to a child's own "field=value" part, so a nested group's key names
// every level above it.
const QChar kKeySeparator(0x1f);

// Nulls first, texts without regard to case, numbers and dates by value.
int compareValues(const QVariant& a, const QVariant& b)
{
    // Two nulls are equal, and a single null sorts before any value.
    const bool an = a.isNull();
    const bool bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // Two texts that differ only in case are ordered case-sensitively. This gives "abc" and "ABC"
    // a fixed order instead of leaving them equal.
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
        const QString sa = a.toString();
        const QString sb = b.toString();
        const int c = sa.compare(sb, Qt::CaseInsensitive);
        return c != 0 ? c : sa.compare(sb);
    }
    // For other types, an unordered result from QVariant::compare falls through to comparing the
    // text forms without regard to case.
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less)
        return -1;
    if (o == QPartialOrdering::Greater)
        return 1;
    if (o == QPartialOrdering::Equivalent)
        return 0;
    return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

// A cell's value read once for a sort: numbers, texts and dates compare without going through QVariant.
struct SortValue
{
    enum Kind : quint8 { Null, Integer, Real, Text, Date, DateTime, Other };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0;
    QString text;   // as read
    QString folded; // case folded

    // Reads the variant's type once. Dates are stored as Julian days and date-times as
    // milliseconds since the epoch, so each compares as an integer within its own kind.
    static SortValue of(const QVariant& v)
    {
        SortValue s;
        if (v.isNull())
            return s;
        switch (v.typeId()) {
        case QMetaType::QString:
            s.kind = Text;
            s.text = v.toString();
            s.folded = s.text.toCaseFolded();
            return s;
        case QMetaType::QDate:
            s.kind = Date;
            s.integer = v.toDate().toJulianDay();
            return s;
        case QMetaType::QDateTime:
            s.kind = DateTime;
            s.integer = v.toDateTime().toMSecsSinceEpoch();
            return s;
        case QMetaType::Double:
        case QMetaType::Float:
            s.kind = Real;
            s.real = v.toDouble();
            return s;
        default:
            break;
        }
        // Signed and smaller integral types are also stored as a double so they can be compared
        // with Real values. Unsigned 64-bit values go to Other and are left to compareValues.
        if (kv::isIntegralVariant(v) && v.typeId() != QMetaType::ULongLong) {
            s.kind = Integer;
            s.integer = v.toLongLong();
            s.real = double(s.integer);
            return s;
        }
        s.kind = Other;
        return s;
    }
};

// As compareValues; null when the kinds call for compareValues itself.
std::optional<int> compareSortValues(const SortValue& a, const SortValue& b)
{
    // Nulls are handled exactly as in compareValues: null first, two nulls equal.
    if (a.kind == SortValue::Null || b.kind == SortValue::Null)
        return a.kind == b.kind ? 0 : (a.kind == SortValue::Null ? -1 : 1);
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const bool aNumber = a.kind == SortValue::Integer || a.kind == SortValue::Real;
    const bool bNumber = b.kind == SortValue::Integer || b.kind == SortValue::Real;
    // Two integers are compared as qint64, not through double, so large values keep their exact
    // order.
    if (a.kind == SortValue::Integer && b.kind == SortValue::Integer)
        return order(a.integer, b.integer);
    // An integer mixed with a real is compared as double. A NaN on either side hands the pair to
    // compareValues.
    if (aNumber && bNumber) {
        if (std::isnan(a.real) || std::isnan(b.real))
            return std::nullopt;
        return order(a.real, b.real);
    }
    // Different kinds (e.g. Text against Date), or Other, return nullopt so the caller uses
    // compareValues.
    if (a.kind != b.kind || a.kind == SortValue::Other)
        return std::nullopt;
    // The folded text decides first. Exact text breaks ties, as in compareValues.
    if (a.kind == SortValue::Text) {
        const int c = a.folded.compare(b.folded);
        return c != 0 ? c : a.text.compare(b.text);
    }
    // Only Date or DateTime pairs of the same kind reach here, and they compare by their integer.
    return order(a.integer, b.integer);
}

} // namespace

int GridModel::compareCells(const QVariant& a, const QVariant& b)
{
    return compareValues(a, b);
}

// Returns a permutation of value positions, not the values themselves. The sort is stable, so
// equal values keep their input order: {"b", null, "a"} gives {1, 2, 0}. Without a compare
// function, each value is converted to a SortValue once and compareValues handles only the pairs
// that SortValue cannot order.
std::vector<size_t> GridModel::sortedPositions(const std::vector<QVariant>& values,
                                               const std::function<int(const QVariant&, const QVariant&)>& compare)
{
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (compare) {
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return compare(values[a], values[b]) < 0; });
        return order;
    }
    std::vector<SortValue> ready;
    ready.reserve(values.size());
    for (const QVariant& v : values)
        ready.push_back(SortValue::of(v));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::optional<int> quick = compareSortValues(ready[a], ready[b]);
        return (quick ? *quick : compareValues(values[a], values[b])) < 0;
    });
    return order;
}

// These names are what the layout file stores. None, and any value not listed, gives "none".
QString summaryKindName(SummaryKind kind)
{
    switch (kind) {
    case SummaryKind::Count: return QStringLiteral("count");
    case SummaryKind::Sum: return QStringLiteral("sum");
    case SummaryKind::Min: return QStringLiteral("min");
    case SummaryKind::Max: return QStringLiteral("max");
    case SummaryKind::Avg: return QStringLiteral("avg");
    case SummaryKind::Custom: return QStringLiteral("custom");
    case SummaryKind::None: break;
    }
    return QStringLiteral("none");
}

// Matching ignores case. "none" and any unknown name give None because None is not in the list.
SummaryKind summaryKindFromName(const QString& name)
{
    for (SummaryKind k : {SummaryKind::Count, SummaryKind::Sum, SummaryKind::Min, SummaryKind::Max, SummaryKind::Avg,
                          SummaryKind::Custom})
        if (name.compare(summaryKindName(k), Qt::CaseInsensitive) == 0)
            return k;
    return SummaryKind::None;
}

GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

GridModel::~GridModel() = default;

// Sort keys and group columns are cleared because they hold positions in the old column list,
// which may now name other fields.
void GridModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_sortKeys.clear();
    m_groupColumns.clear();
    resolveColumns();
    rebuild();
    endResetModel();
}

// Returns the first column whose field matches without regard to case, or -1.
int GridModel::columnOfField(const QString& field) const
{
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

void GridModel::setSourceModel(QAbstractItemModel* source)
{
    // The old source's connections are dropped first, so its signals no longer reach this model.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    beginResetModel();
    m_source = source;
    // Collapsed keys name values of the old source, so they are cleared.
    m_collapsed.clear();
    if (source) {
        // The reset lambda runs resolveColumns first so that needsEveryValue sees the source's
        // current columns. When readSourceRows reports a rebuild, the dataset's own reset has
        // already refreshed this model and nothing more is done.
        auto reset = [this] {
            // The source's columns as they are now say which keys take every row's value (a dataset opened
            // after the grid was sorted brings its columns only now).
            resolveColumns();
            if (readSourceRows())
                return;
            beginResetModel();
            resolveColumns();
            rebuild();
            endResetModel();
        };
        // Every structural change of the source leads to a full reset, while dataChanged is
        // handled row by row. When the source is destroyed the grid detaches and shows no rows.
        m_connections = {
            connect(source, &QAbstractItemModel::modelReset, this, reset),
            connect(source, &QAbstractItemModel::layoutChanged, this, reset),
            connect(source, &QAbstractItemModel::rowsInserted, this, reset),
            connect(source, &QAbstractItemModel::rowsRemoved, this, reset),
            connect(source, &QAbstractItemModel::rowsMoved, this, reset),
            connect(source, &QAbstractItemModel::columnsInserted, this, reset),
            connect(source, &QAbstractItemModel::columnsRemoved, this, reset),
            connect(source, &QAbstractItemModel::headerDataChanged, this, reset),
            connect(source, &QAbstractItemModel::dataChanged, this, &GridModel::sourceDataChanged),
            connect(source, &QObject::destroyed, this, [this] { setSourceModel(nullptr); }),
        };
    }
    resolveColumns();
    rebuild();
    endResetModel();
}

// A dataset model is asked for the field first. Otherwise each source header is scanned, using its
// UserRole name when present and its display text when not. A field with no match maps to -1, and
// such columns show no data and are left out of sorting and grouping.
void GridModel::resolveColumns()
{
    m_sourceColumns.assign(m_columns.size(), -1);
    if (!m_source)
        return;
    auto* dataset = qobject_cast<kv::db::DatasetModel*>(m_source.data());
    const int count = m_source->columnCount();
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const QString& field = m_columns[c].field;
        int found = dataset ? dataset->columnOfField(field) : -1;
        for (int s = 0; found < 0 && s < count; ++s) {
            const QVariant name = m_source->headerData(s, Qt::Horizontal, Qt::UserRole);
            if (name.isValid() ? name.toString().compare(field, Qt::CaseInsensitive) == 0
                               : m_source->headerData(s, Qt::Horizontal).toString().compare(field, Qt::CaseInsensitive) == 0)
                found = s;
        }
        m_sourceColumns[c] = found;
        // The grid caption is handed to the dataset for each matched field that has one.
        if (dataset && found >= 0 && !m_columns[c].caption.isEmpty())
            dataset->setFieldCaption(field, m_columns[c].caption);
    }
}

void GridModel::setSortKeys(std::vector<GridSortKey> keys, bool orderOnly)
{
    // Keys naming a column outside the current list are dropped, so later lookups by key column
    // stay in range.
    std::erase_if(keys, [this](const GridSortKey& k) { return k.column < 0 || k.column >= columnCount(); });
    m_sortKeys = std::move(keys);
    resetRows(orderOnly);
}

// Out-of-range columns and repeats are dropped, keeping the first occurrence: {2, 0, 2} becomes
// {2, 0}.
void GridModel::setGroupColumns(std::vector<int> columns)
{
    std::erase_if(columns, [this](int c) { return c < 0 || c >= columnCount(); });
    m_groupColumns.clear();
    std::vector<bool> taken(m_columns.size(), false);
    for (int c : columns) {
        if (!taken[size_t(c)])
            m_groupColumns.push_back(c);
        taken[size_t(c)] = true;
    }
    resetRows();
}

// Sort keys are set without a reset of their own, so setGroupColumns does a single reset for both.
void GridModel::setGroupsAndSortKeys(std::vector<int> columns, std::vector<GridSortKey> keys)
{
    std::erase_if(keys, [this](const GridSortKey& k) { return k.column < 0 || k.column >= columnCount(); });
    m_sortKeys = std::move(keys);
    setGroupColumns(std::move(columns));
}

void GridModel::resetRows(bool orderOnly)
{
    // A whole read already rebuilt the model through the dataset's reset, so a second reset is
    // skipped.
    if (readSourceRows())
        return;
    beginResetModel();
    rebuild(orderOnly);
    endResetModel();
}

kv::db::Dataset* GridModel::sourceDataset() const
{
    const auto* model = qobject_cast<const kv::db::DatasetModel*>(m_source.data());
    return model ? model->dataset() : nullptr;
}

// Indexed by grid column. When two keys name one column, the first one wins.
std::vector<const GridSortKey*> GridModel::sortKeyOfColumn() const
{
    std::vector<const GridSortKey*> keyOf(m_columns.size(), nullptr);
    for (const GridSortKey& k : m_sortKeys)
        if (k.column >= 0 && size_t(k.column) < keyOf.size() && !keyOf[size_t(k.column)])
            keyOf[size_t(k.column)] = &k;
    return keyOf;
}

// True when a sort key or group column maps to a source column, or when any filter is set. Keys on
// unmatched columns cannot sort anything, so they never force a read.
bool GridModel::needsEveryValue() const
{
    auto resolved = [this](int c) { return c >= 0 && size_t(c) < m_sourceColumns.size() && m_sourceColumns[size_t(c)] >= 0; };
    return std::any_of(m_sortKeys.begin(), m_sortKeys.end(), [&](const GridSortKey& k) { return resolved(k.column); })
           || std::any_of(m_groupColumns.begin(), m_groupColumns.end(), resolved) || !m_filters.empty();
}

bool GridModel::readSourceRows()
{
    kv::db::Dataset* dataset = sourceDataset();
    // The read happens only for an active dataset that still has rows or values pending, and only
    // when needsEveryValue holds. m_readingRows stops the reset that the read causes from starting
    // another read through the reset lambda.
    if (m_readingRows || !dataset || !dataset->isActive() || !needsEveryValue()
        || (!dataset->fetchPending() && !dataset->valuesPending()))
        return false;
    m_readingRows = true;
    const auto done = qScopeGuard([this] { m_readingRows = false; });
    // m_rebuilds is noted here so it can later show whether the read brought a rebuild. Errors are
    // reported and then treated like a read without one.
    const quint64 rebuilds = m_rebuilds;
    try {
        readWhole(*dataset, Dialogs::current());
    } catch (const kv::db::DbError& e) {
        Dialogs::current().error(kv::db::userMessage(e));
    } catch (const std::exception& e) {
        Dialogs::current().error(exceptionMessage(e));
    }
    // The read reset the dataset, and this model with it (not while the dataset's views wait).
    return m_rebuilds != rebuilds;
}

// Group rows put their caption text in this column, so only display text is repainted when it
// changes.
void GridModel::setGroupTextColumn(int column)
{
    if (column == m_groupTextColumn)
        return;
    m_groupTextColumn = column;
    if (!m_groups.empty() && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

// orderOnly lets the previous totals be kept when only the order can have changed.
void GridModel::rebuild(bool orderOnly)
{
    ++m_rebuilds;
    const size_t shownBefore = m_sorted.size();
    // The old totals are moved aside so they can be reused below.
    std::vector<QVariant> totalsBefore = std::move(m_totals);
    m_sorted.clear();
    m_groups.clear();
    m_entries.clear();
    m_rowOfSource.clear();
    m_totals.assign(m_columns.size(), QVariant());
    const int n = m_source ? m_source->rowCount() : 0;
    m_sorted.resize(size_t(n));
    // m_sorted starts as 0..n-1 and becomes the shown source rows in display order.
    std::iota(m_sorted.begin(), m_sorted.end(), 0);
    // Rows read by key only (their reading was stopped) keep the dataset's order, unfiltered: one by one they
    // would be read without the box.
    const kv::db::Dataset* dataset = sourceDataset();
    // Values are complete when the source is not a dataset, when nothing needs every value, or
    // when no values are pending. Otherwise filters, sort keys and grouping are all skipped
    // further down.
    const bool whole = !dataset || !needsEveryValue() || !dataset->valuesPending();
    if (!m_filters.empty() && whole)
        std::erase_if(m_sorted, [this](int r) { return !passesFilters(r); });
    const int shown = int(m_sorted.size());

    // Group columns lead the order, each in the direction of its sort key when it has one.
    std::vector<GridSortKey> keys;
    // Example: with groups {3} and sort keys {(1, desc), (3, desc)}, keys becomes {(3, desc), (1,
    // desc)}. The group column takes its sort key's direction, and its own entry in the sort keys
    // is skipped.
    const std::vector<const GridSortKey*> keyOf = sortKeyOfColumn();
    std::vector<bool> grouped(m_columns.size(), false);
    for (int g : m_groupColumns) {
        grouped[size_t(g)] = true;
        keys.push_back({g, keyOf[size_t(g)] ? keyOf[size_t(g)]->order : Qt::AscendingOrder});
    }
    for (const GridSortKey& k : m_sortKeys)
        if (!grouped[size_t(k.column)])
            keys.push_back(k);
    // Keys on unmatched columns are dropped. The group columns that remain still lead, which
    // buildLevel relies on.
    std::erase_if(keys, [this](const GridSortKey& k) { return m_sourceColumns[size_t(k.column)] < 0; });
    if (!whole)
        keys.clear();

    const size_t k = keys.size();
    // The values are stored row by row: the value of source row r for key i sits at r * k + i.
    // Rows removed by the filter are read too, but never used.
    std::vector<QVariant> values(k * size_t(n));
    if (k > 0) {
        for (int r = 0; r < n; ++r)
            for (size_t i = 0; i < k; ++i)
                values[size_t(r) * k + i] = m_source->index(r, m_sourceColumns[size_t(keys[i].column)]).data(Qt::EditRole);
        // Each value made ready for comparing once, not at every comparison.
        std::vector<SortValue> ready(values.size());
        // Columns with their own compare function take no SortValue.
        for (size_t i = 0; i < k; ++i)
            if (!m_columns[size_t(keys[i].column)].compare)
                for (int r : m_sorted)
                    ready[size_t(r) * k + i] = SortValue::of(values[size_t(r) * k + i]);
        // The sort is stable, so rows equal on every key keep the source's order. A descending key
        // turns the comparison result around.
        std::stable_sort(m_sorted.begin(), m_sorted.end(), [&](int a, int b) {
            for (size_t i = 0; i < k; ++i) {
                const auto& compare = m_columns[size_t(keys[i].column)].compare;
                const QVariant& x = values[size_t(a) * k + i];
                const QVariant& y = values[size_t(b) * k + i];
                int c = 0;
                if (compare) {
                    c = compare(x, y);
                } else {
                    const std::optional<int> quick = compareSortValues(ready[size_t(a) * k + i], ready[size_t(b) * k + i]);
                    c = quick ? *quick : compareValues(x, y);
                }
                if (c != 0)
                    return keys[i].order == Qt::AscendingOrder ? c < 0 : c > 0;
            }
            return false;
        });
    }

    // The totals are reused only when the column count and the number of shown rows are unchanged.
    if (orderOnly && totalsBefore.size() == m_columns.size() && shownBefore == size_t(shown)) {
        m_totals = std::move(totalsBefore);
    } else {
        for (size_t c = 0; c < m_columns.size(); ++c)
            m_totals[c] = summarize(int(c), 0, shown);
        applyCustomSummaries(m_totals);
    }

    // The leading keys are the group columns, so group values sit at the same positions.
    const size_t groupKeys = !whole ? 0 : std::count_if(m_groupColumns.begin(), m_groupColumns.end(),
                                           [this](int g) { return m_sourceColumns[size_t(g)] >= 0; });
    std::vector<QVariant> groupValues;
    if (groupKeys > 0) {
        groupValues.resize(size_t(shown) * groupKeys);
        // Group values are copied into shown order: position i, level g sits at i * groupKeys + g.
        for (int i = 0; i < shown; ++i)
            for (size_t g = 0; g < groupKeys; ++g)
                groupValues[size_t(i) * groupKeys + g] = values[size_t(m_sorted[size_t(i)]) * k + g];
    }
    buildLevel(0, 0, shown, QString(), groupValues);

    // Source rows filtered out or inside a collapsed group stay at -1.
    m_rowOfSource.assign(size_t(n), -1);
    for (size_t r = 0; r < m_entries.size(); ++r)
        if (m_entries[r].sourceRow >= 0)
            m_rowOfSource[size_t(m_entries[r].sourceRow)] = int(r);
}

void GridModel::buildLevel(int level, int first, int last, const QString& parentKey,
                           const std::vector<QVariant>& groupValues)
{
    // The level count comes from the size of groupValues. With no grouping it is 0, and every
    // shown row becomes a plain entry.
    const size_t levels = m_sorted.empty() ? 0 : groupValues.size() / m_sorted.size();
    if (size_t(level) >= levels) {
        for (int i = first; i < last; ++i)
            m_entries.push_back({m_sorted[size_t(i)], -1});
        return;
    }
    // These are the matched group columns, in the same order as the leading sort keys.
    std::vector<int> active;
    for (int g : m_groupColumns)
        if (m_sourceColumns[size_t(g)] >= 0)
            active.push_back(g);
    const int column = active[size_t(level)];
    const int depth = level;
    auto valueAt = [&](int i) -> const QVariant& { return groupValues[size_t(i) * levels + size_t(depth)]; };

    // The rows are sorted by the group values first, so each run of equal values (by
    // compareValues) in [first, last) forms one group [i, j).
    for (int i = first; i < last;) {
        int j = i + 1;
        while (j < last && compareValues(valueAt(i), valueAt(j)) == 0)
            ++j;
        Group g;
        g.level = depth;
        g.column = column;
        g.value = valueAt(i);
        g.first = i;
        g.last = j;
        // Example: field "City" with value "Berlin" under the key "Country=DE" gives "Country=DE",
        // the separator, then "City=Berlin". This key is what m_collapsed stores.
        const QString own = m_columns[size_t(column)].field + QLatin1Char('=') + g.value.toString();
        g.key = parentKey.isEmpty() ? own : parentKey + kKeySeparator + own;
        g.summaries.resize(m_columns.size());
        for (size_t c = 0; c < m_columns.size(); ++c)
            if (m_columns[c].summary != SummaryKind::None)
                g.summaries[c] = summarize(int(c), i, j);
        applyCustomSummaries(g.summaries);
        const QString key = g.key;
        m_groups.push_back(std::move(g));
        // The group's own entry comes before its children. A collapsed group keeps its entry but
        // adds none below it.
        m_entries.push_back({-1, int(m_groups.size()) - 1});
        if (!m_collapsed.contains(key))
            buildLevel(depth + 1, i, j, key, groupValues);
        i = j;
    }
}

// Works over positions [first, last) of m_sorted. Count includes rows with null values. Other
// kinds skip nulls, and Custom is left null here.
QVariant GridModel::summarize(int column, int first, int last) const
{
    const GridColumn& col = m_columns[size_t(column)];
    if (col.summary == SummaryKind::None || col.summary == SummaryKind::Custom)
        return {};
    if (col.summary == SummaryKind::Count)
        return qlonglong(last - first);
    const int sc = m_sourceColumns[size_t(column)];
    if (sc < 0)
        return {};
    QVariant best;
    qlonglong intSum = 0;
    double sum = 0;
    bool allIntegral = true;
    int counted = 0;
    for (int i = first; i < last; ++i) {
        const QVariant v = m_source->index(m_sorted[size_t(i)], sc).data(Qt::EditRole);
        if (v.isNull())
            continue;
        ++counted;
        switch (col.summary) {
        case SummaryKind::Min:
            if (best.isNull() || compareValues(v, best) < 0)
                best = v;
            break;
        case SummaryKind::Max:
            if (best.isNull() || compareValues(v, best) > 0)
                best = v;
            break;
        // Sum stays integral only while every non-null value is integral or bool. For {2, null,
        // 3.5}, Sum is 5.5 as a double and Avg is 5.5 / 2 = 2.75.
        default:
            if (kv::isIntegralVariant(v) || v.typeId() == QMetaType::Bool)
                intSum += v.toLongLong();
            else
                allIntegral = false;
            sum += v.toDouble();
            break;
        }
    }
    switch (col.summary) {
    case SummaryKind::Sum:
        return allIntegral ? QVariant(intSum) : QVariant(sum);
    case SummaryKind::Avg:
        return counted == 0 ? QVariant() : QVariant(sum / counted);
    default:
        return best;
    }
}

// Min and Max use the column's own value text. Integral results with summaryDecimals of 0 or less
// are shown without decimals, and other results use summaryDecimals, or 2 when it is negative. For
// example, 2.75 with -1 decimals gives "2.75". A null result gives empty text, which summaryFormat
// still wraps by replacing "%1".
QString GridModel::formatSummary(int column, const QVariant& value) const
{
    const GridColumn& col = m_columns[size_t(column)];
    if (col.summary == SummaryKind::None)
        return {};
    QString text;
    if (value.isNull())
        text = QString();
    else if (col.summary == SummaryKind::Min || col.summary == SummaryKind::Max)
        text = valueText(column, value);
    else if ((kv::isIntegralVariant(value) || value.typeId() == QMetaType::Bool) && col.summaryDecimals <= 0)
        text = QLocale().toString(value.toLongLong());
    else
        text = QLocale().toString(value.toDouble(), 'f', col.summaryDecimals < 0 ? 2 : col.summaryDecimals);
    return col.summaryFormat.isEmpty() ? text : QString(col.summaryFormat).replace(QStringLiteral("%1"), text);
}

QVariant GridModel::summaryValue(int column) const
{
    return column >= 0 && size_t(column) < m_totals.size() ? m_totals[size_t(column)] : QVariant();
}

QString GridModel::summaryText(int column) const
{
    return column >= 0 && size_t(column) < m_totals.size() ? formatSummary(column, m_totals[size_t(column)]) : QString();
}

QString GridModel::valueText(int column, const QVariant& value) const
{
    const GridColumn& col = m_columns[size_t(column)];
    if (col.format)
        return col.format(value);
    return kv::shownText(value);
}

// With a format or rowFormat, the formatter gets the EditRole value. Otherwise the source's
// DisplayRole text is used.
QString GridModel::displayText(int sourceRow, int column) const
{
    const int sc = m_sourceColumns[size_t(column)];
    if (sc < 0 || !m_source)
        return {};
    const QModelIndex si = m_source->index(sourceRow, sc);
    const GridColumn& col = m_columns[size_t(column)];
    if (col.rowFormat || col.format)
        return textOfValue(sourceRow, column, si.data(Qt::EditRole), false);
    return kv::shownText(si.data(Qt::DisplayRole));
}

// When called from displayText, a formatter always exists, so the fallback to displayText at the
// end is never reached from there and the two do not loop.
QString GridModel::textOfValue(int sourceRow, int column, const QVariant& value, bool valueIsShown) const
{
    const GridColumn& col = m_columns[size_t(column)];
    if (col.rowFormat)
        return col.rowFormat(sourceRow, value);
    if (col.format)
        return col.format(value);
    if (valueIsShown)
        return kv::shownText(value);
    return displayText(sourceRow, column);
}

// A change is structural when a changed source column backs a sort key, a group column or a
// summary, since rows may then move or sums change. Otherwise only the shown rows in the range are
// repainted.
void GridModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    bool structural = false;
    const std::vector<const GridSortKey*> keyOf = sortKeyOfColumn();
    std::vector<bool> grouped(m_columns.size(), false);
    for (int g : m_groupColumns)
        grouped[size_t(g)] = true;
    for (size_t c = 0; c < m_columns.size() && !structural; ++c) {
        const int sc = m_sourceColumns[c];
        if (sc < topLeft.column() || sc > bottomRight.column())
            continue;
        structural = keyOf[c] || grouped[c] || m_columns[c].summary != SummaryKind::None;
    }
    if (structural) {
        regroupInPlace(topLeft.row(), bottomRight.row());
        return;
    }
    for (int s = topLeft.row(); s <= bottomRight.row(); ++s) {
        const int r = rowOfSource(s);
        if (r >= 0)
            emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
}

// The current state is moved aside and rebuilt. Comparing entries by source row, and by group key
// for group rows, tells whether any row moved.
void GridModel::regroupInPlace(int firstSource, int lastSource)
{
    // The order and sums of now, the ones shown kept aside.
    std::vector<int> sorted = std::move(m_sorted);
    std::vector<Group> groups = std::move(m_groups);
    std::vector<Entry> entries = std::move(m_entries);
    std::vector<int> shownRows = std::move(m_rowOfSource);
    std::vector<QVariant> totals = std::move(m_totals);
    rebuild();
    const bool sameRows = m_entries.size() == entries.size()
                          && std::equal(m_entries.begin(), m_entries.end(), entries.begin(), [&](const Entry& a, const Entry& b) {
                                 return a.sourceRow == b.sourceRow
                                        && (a.sourceRow >= 0 || m_groups[size_t(a.group)].key == groups[size_t(b.group)].key);
                             });
    if (sameRows) {
        // Nothing moved: the rows changed (and the sums of the group rows and below) are painted again.
        if (!m_groups.empty() && rowCount() > 0) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            return;
        }
        for (int s = firstSource; s <= lastSource; ++s)
            if (const int r = rowOfSource(s); r >= 0)
                emit dataChanged(index(r, 0), index(r, columnCount() - 1));
        return;
    }
    // Rows move: the view keeps its current row, selection and open editor on the rows they were on.
    std::swap(sorted, m_sorted);
    std::swap(groups, m_groups);
    std::swap(entries, m_entries);
    std::swap(shownRows, m_rowOfSource);
    std::swap(totals, m_totals);
    emit layoutAboutToBeChanged();
    const QModelIndexList from = persistentIndexList();
    std::vector<std::pair<int, QString>> held; // source row, or the key of a group row
    held.reserve(size_t(from.size()));
    for (const QModelIndex& i : from)
        held.emplace_back(sourceRow(i.row()), groupKey(i.row()));
    m_sorted = std::move(sorted);
    m_groups = std::move(groups);
    m_entries = std::move(entries);
    m_rowOfSource = std::move(shownRows);
    m_totals = std::move(totals);
    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype k = 0; k < from.size(); ++k) {
        const auto& [source, key] = held[size_t(k)];
        const int row = source >= 0 ? rowOfSource(source) : rowOfGroupKey(key);
        to.append(row >= 0 ? index(row, from.at(k).column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

bool GridModel::isGroupRow(int row) const
{
    return row >= 0 && size_t(row) < m_entries.size() && m_entries[size_t(row)].sourceRow < 0;
}

int GridModel::sourceRow(int row) const
{
    return row >= 0 && size_t(row) < m_entries.size() ? m_entries[size_t(row)].sourceRow : -1;
}

int GridModel::rowOfSource(int sourceRow) const
{
    return sourceRow >= 0 && size_t(sourceRow) < m_rowOfSource.size() ? m_rowOfSource[size_t(sourceRow)] : -1;
}

QString GridModel::groupKey(int row) const
{
    return isGroupRow(row) ? m_groups[size_t(m_entries[size_t(row)].group)].key : QString();
}

// A linear scan, returning -1 when no group row shows that key.
int GridModel::rowOfGroupKey(const QString& key) const
{
    for (size_t r = 0; r < m_entries.size(); ++r)
        if (m_entries[r].sourceRow < 0 && m_groups[size_t(m_entries[r].group)].key == key)
            return int(r);
    return -1;
}

// Includes rows under collapsed subgroups, since it reads m_sorted, not the entries.
std::vector<int> GridModel::sourceRowsOfGroup(int row) const
{
    if (!isGroupRow(row))
        return {};
    const Group& g = m_groups[size_t(m_entries[size_t(row)].group)];
    return {m_sorted.begin() + g.first, m_sorted.begin() + g.last};
}

int GridModel::groupCount(int row) const
{
    if (!isGroupRow(row))
        return 0;
    const Group& g = m_groups[size_t(m_entries[size_t(row)].group)];
    return g.last - g.first;
}

// Rows that are not group rows, and requests that change nothing, return without a reset.
void GridModel::setExpanded(int row, bool expanded)
{
    const QString key = groupKey(row);
    if (key.isEmpty() || m_collapsed.contains(key) == !expanded)
        return;
    beginResetModel();
    if (expanded)
        m_collapsed.remove(key);
    else
        m_collapsed.insert(key);
    rebuild();
    endResetModel();
}

void GridModel::setAllExpanded(bool expanded)
{
    // Nothing collapsed: every row shows already, in the order of now (a list of many rows is not sorted again).
    if (expanded && m_collapsed.isEmpty())
        return;
    beginResetModel();
    m_collapsed.clear();
    // With nothing collapsed, one rebuild creates a group at every level. Their keys are then
    // collected and a second rebuild hides them.
    if (!expanded) {
        rebuild();
        for (const Group& g : m_groups)
            m_collapsed.insert(g.key);
    }
    rebuild();
    endResetModel();
}

// Only for a source row that is hidden while something is collapsed. A row removed by the filter
// is not found in m_sorted, so no group contains its position and nothing opens.
void GridModel::expandToSource(int sourceRow)
{
    if (rowOfSource(sourceRow) >= 0 || m_collapsed.isEmpty() || !m_source || sourceRow >= m_source->rowCount())
        return;
    const auto pos = std::find(m_sorted.begin(), m_sorted.end(), sourceRow) - m_sorted.begin();
    beginResetModel();
    for (const Group& g : m_groups)
        if (pos >= g.first && pos < g.last)
            m_collapsed.remove(g.key);
    // Groups below a collapsed one appear only once their parent is open.
    for (int pass = 0; pass < int(m_groupColumns.size()); ++pass) {
        rebuild();
        for (const Group& g : m_groups)
            if (pos >= g.first && pos < g.last)
                m_collapsed.remove(g.key);
    }
    rebuild();
    endResetModel();
}

// A flat table: any valid parent has no rows.
int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_entries.size())
        return {};
    const Entry& e = m_entries[size_t(index.row())];
    const int column = index.column();
    const GridColumn& col = m_columns[size_t(column)];
    if (e.sourceRow < 0) {
        const Group& g = m_groups[size_t(e.group)];
        switch (role) {
        case GridIsGroupRole:
            return true;
        case GridLevelRole:
            return g.level;
        case GridExpandedRole:
            return !m_collapsed.contains(g.key);
        case Qt::DisplayRole:
            // Example: a level-1 group reads "   ▾ City: Berlin (12)", indented 3 spaces per
            // level, with ▸ when collapsed. The other columns of a group row show its summaries.
            if (column == m_groupTextColumn) {
                const GridColumn& gc = m_columns[size_t(g.column)];
                return QString(g.level * 3, QLatin1Char(' ')) + (m_collapsed.contains(g.key) ? QStringLiteral("▸ ") : QStringLiteral("▾ "))
                     + (gc.caption.isEmpty() ? gc.field : gc.caption) + QStringLiteral(": ") + valueText(g.column, g.value)
                     + QStringLiteral(" (%1)").arg(g.last - g.first);
            }
            return formatSummary(column, g.summaries[size_t(column)]);
        case Qt::FontRole: {
            QFont f;
            f.setBold(true);
            return f;
        }
        case Qt::BackgroundRole:
            return QBrush(QPalette().color(QPalette::Button));
        case Qt::TextAlignmentRole:
            return column == m_groupTextColumn ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter)) : QVariant(int(col.alignment));
        default:
            return {};
        }
    }
    switch (role) {
    case GridIsGroupRole:
        return false;
    // Gives the source's EditRole value, unformatted.
    case GridRawValueRole: {
        const int sc = m_sourceColumns[size_t(column)];
        return sc < 0 ? QVariant() : m_source->index(e.sourceRow, sc).data(Qt::EditRole);
    }
    case Qt::DisplayRole:
        if (col.checkBox)
            return {};
        return displayText(e.sourceRow, column);
    case Qt::TextAlignmentRole:
        return int(col.checkBox ? Qt::AlignCenter : col.alignment);
    // Check box columns show no text. A nonzero integer value is Checked, and null is Unchecked.
    case Qt::CheckStateRole: {
        if (!col.checkBox)
            return {};
        const int sc = m_sourceColumns[size_t(column)];
        const QVariant v = sc < 0 ? QVariant() : m_source->index(e.sourceRow, sc).data(Qt::EditRole);
        return (!v.isNull() && v.toInt() != 0) ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::ForegroundRole:
        if (col.textColor) {
            const int sc = m_sourceColumns[size_t(column)];
            const QColor c = col.textColor(e.sourceRow, sc < 0 ? QVariant() : m_source->index(e.sourceRow, sc).data(Qt::EditRole));
            if (c.isValid())
                return QBrush(c);
        }
        break;
    default:
        break;
    }
    // Roles not handled above come from the matched source cell, and are null for an unmatched
    // column.
    const int sc = m_sourceColumns[size_t(column)];
    return sc < 0 ? QVariant() : m_source->index(e.sourceRow, sc).data(role);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && size_t(section) < m_columns.size()) {
        const GridColumn& col = m_columns[size_t(section)];
        if (role == Qt::DisplayRole)
            return col.caption.isEmpty() ? col.field : col.caption;
        // The field name here is also what resolveColumns reads from a source, so one grid model
        // can feed another.
        if (role == Qt::UserRole)
            return col.field;
        // The band, when present, goes on a line above the caption.
        if (role == GridHeaderLinesRole) {
            const QString caption = col.caption.isEmpty() ? col.field : col.caption;
            return col.band.isEmpty() ? caption : col.band + u'\n' + caption;
        }
        if (role == Qt::ToolTipRole && !col.hint.isEmpty())
            return col.hint;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Cells can be edited only when the grid is editable, the row is a data row, the column is
    // matched and the source allows the edit. Check box columns then become user-checkable instead
    // of editable.
    if (m_editable && m_source && size_t(index.row()) < m_entries.size()) {
        const int row = m_entries[size_t(index.row())].sourceRow;
        const int sc = m_sourceColumns[size_t(index.column())];
        if (row >= 0 && sc >= 0) {
            const bool editable = m_source->flags(m_source->index(row, sc)) & Qt::ItemIsEditable;
            if (editable)
                f |= m_columns[size_t(index.column())].checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        }
    }
    return f;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const Qt::ItemFlags f = flags(index);
    // flags holds the row and column checks, so the entry lookups below stay in range.
    if (role == Qt::CheckStateRole) {
        // A check box writes true or false.
        if (!(f & Qt::ItemIsUserCheckable))
            return false;
        const int row = m_entries[size_t(index.row())].sourceRow;
        const bool on = value.toInt() == Qt::Checked;
        return m_source->setData(m_source->index(row, m_sourceColumns[size_t(index.column())]), on ? 1 : 0, Qt::EditRole);
    }
    if (!(f & Qt::ItemIsEditable))
        return false;
    const int row = m_entries[size_t(index.row())].sourceRow;
    // What is refused is refused under the caption of the column typed in (two columns may show one field).
    const GridColumn& column = m_columns[size_t(index.column())];
    // The caption is set on each edit because two grid columns may show one field under different
    // captions.
    if (auto* dataset = qobject_cast<kv::db::DatasetModel*>(m_source.data()); dataset && !column.caption.isEmpty())
        dataset->setFieldCaption(column.field, column.caption);
    return m_source->setData(m_source->index(row, m_sourceColumns[size_t(index.column())]), value, role);
}

// Every cell is repainted so that views ask for the changed flags again.
void GridModel::setEditable(bool on)
{
    m_editable = on;
    if (!m_entries.empty() && !m_columns.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

} // namespace kv::ui
