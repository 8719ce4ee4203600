#pragma once

#include "platform/ui/grid/gridcolumn.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>

#include <functional>
#include <map>
#include <vector>

namespace kv::db {
class Dataset;
}

namespace kv::ui {

// The rows a DataGrid shows: the source model's rows sorted on several keys, with group rows for the grouped columns
// and summaries per group and for all rows. Reads values from the source on demand; only sort and group keys are read
// once per rebuild. Read-only unless made editable: then a data cell the source lets edit is written to the source.
class GridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return m_columns; }
    GridColumn& column(int c) { return m_columns[size_t(c)]; }
    int columnOfField(const QString& field) const; // -1 when undefined (case-insensitive)

    void setSourceModel(QAbstractItemModel* source);
    QAbstractItemModel* sourceModel() const { return m_source; }
    // Whether the rows' order or choice takes a value of every row (a sort, a group, a filter).
    bool needsEveryValue() const;
    int sourceColumn(int column) const { return m_sourceColumns[size_t(column)]; }

    // orderOnly: only the order of the rows changes (a header click), so the totals of the rows shown stand.
    void setSortKeys(std::vector<GridSortKey> keys, bool orderOnly = false);
    const std::vector<GridSortKey>& sortKeys() const { return m_sortKeys; }
    void setGroupColumns(std::vector<int> columns);
    const std::vector<int>& groupColumns() const { return m_groupColumns; }
    // Both at once, the rows made again (and read first when needed) once.
    void setGroupsAndSortKeys(std::vector<int> columns, std::vector<GridSortKey> keys);
    // Column whose cell holds the text of the group rows (the first visible one).
    void setGroupTextColumn(int column);

    bool isGroupRow(int row) const;
    int sourceRow(int row) const;           // -1 for a group row
    int rowOfSource(int sourceRow) const;   // -1 when hidden in a collapsed group
    QString groupKey(int row) const;        // empty for a data row
    int rowOfGroupKey(const QString& key) const;
    // Source rows under a group row, in view order.
    std::vector<int> sourceRowsOfGroup(int row) const;
    void setExpanded(int row, bool expanded);
    void setAllExpanded(bool expanded);
    // Opens the groups that hold the source row.
    void expandToSource(int sourceRow);
    int groupCount(int row) const;

    // Summary of a column over all rows (footer); null when the column has none.
    QVariant summaryValue(int column) const;
    QString summaryText(int column) const;
    QString displayText(int sourceRow, int column) const;
    QString valueText(int column, const QVariant& value) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void setEditable(bool on);
    bool isEditable() const { return m_editable; }

    // Column filters: a row shows when, in every filtered column, its display text is one of the chosen texts.
    void setColumnFilter(int column, const QStringList& texts); // empty list: no filter on the column
    QStringList columnFilter(int column) const;
    void clearFilters();
    bool hasFilters() const { return !m_filters.empty(); }
    void setFilterCaseSensitive(bool on);
    bool filterCaseSensitive() const { return m_filterCaseSensitive; }
    // The distinct display texts of a column over all source rows, made in one pass and sorted (case-insensitively
    // merged unless filters are case sensitive), for its filter list: dates newest first (see
    // GridColumn::filterListReversed); only the first limit of them when limit is not negative. A dataset's rows
    // are read first (readEveryRow).
    QStringList filterValues(int column, int limit = -1);
    // Reads every row of a dataset source whole on the cancellable path, its box showing once the read takes a
    // while; false when the user stopped it (or it failed, said to the user).
    bool readEveryRow();

    // The grid's order of two cell values: nulls first, texts without regard to case, numbers and dates by value.
    static int compareCells(const QVariant& a, const QVariant& b);
    // The positions of values in that order (compare, when given, in its own), equal values as they come; each
    // value is made ready for comparing once.
    static std::vector<size_t> sortedPositions(const std::vector<QVariant>& values,
                                               const std::function<int(const QVariant&, const QVariant&)>& compare = {});

private:
    struct Group
    {
        int level = 0;
        int column = -1;
        QVariant value;
        int first = 0; // range in m_sorted
        int last = 0;  // one past
        QString key;
        std::vector<QVariant> summaries; // per column
    };
    struct Entry
    {
        int sourceRow; // -1: group
        int group;
    };

    void resolveColumns();
    // Per column its (first) sort key, or null.
    std::vector<const GridSortKey*> sortKeyOfColumn() const;
    // orderOnly: the same rows in another order, so the totals of the rows shown stand.
    void rebuild(bool orderOnly = false);
    // Resets the rows after a change of order, groups or filters, the source's rows read first when needed.
    void resetRows(bool orderOnly = false);
    // The dataset shown when the rows are read from one, else nullptr.
    kv::db::Dataset* sourceDataset() const;
    // Reads every row of a dataset source whole on the cancellable path (kv::ui::readWhole) when the rows' order
    // or choice takes a value of every row; true when that read reset this model already.
    bool readSourceRows();
    void buildLevel(int level, int first, int last, const QString& parentKey, const std::vector<QVariant>& groupValues);
    QVariant summarize(int column, int first, int last) const;
    QString formatSummary(int column, const QVariant& value) const;
    void applyCustomSummaries(std::vector<QVariant>& summaries) const;
    bool passesFilters(int sourceRow) const;
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // Sorts, groups and sums again after a change of values, without a reset: the views keep their place.
    void regroupInPlace(int firstSource, int lastSource);

    QPointer<QAbstractItemModel> m_source;
    std::vector<QMetaObject::Connection> m_connections;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_sourceColumns;
    std::vector<GridSortKey> m_sortKeys;
    std::vector<int> m_groupColumns;
    int m_groupTextColumn = 0;

    std::vector<int> m_sorted; // source rows in sort order
    std::vector<Group> m_groups;
    std::vector<Entry> m_entries;
    std::vector<int> m_rowOfSource;
    QSet<QString> m_collapsed;
    bool m_editable = false;
    std::vector<QVariant> m_totals;
public:
    // A text as the filters compare it: without regard to case unless they are case sensitive, hashed and
    // compared as it stands (no folded copy made of it).
    struct FilterText
    {
        QString text;
        bool caseSensitive = false;
        bool operator==(const FilterText& other) const;
    };

private:
    QSet<FilterText> filterTexts(const QStringList& texts) const;
    struct ColumnFilter
    {
        QStringList texts;
        QSet<FilterText> set;
    };
    std::map<int, ColumnFilter> m_filters; // by column
    // A cell's text (displayText) from the value the source gives for editing; valueIsShown: the source shows
    // that value as it is (a dataset does), else its own display text is asked for.
    QString textOfValue(int sourceRow, int column, const QVariant& value, bool valueIsShown) const;
    bool m_filterCaseSensitive = false;
    bool m_readingRows = false;
    quint64 m_rebuilds = 0;
};

size_t qHash(const GridModel::FilterText& key, size_t seed = 0);

} // namespace kv::ui
