#pragma once

#include "platform/ui/grid/gridcolumn.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <vector>

class QAbstractItemModel;
class QAction;
class QHeaderView;
class QIODevice;
class QItemSelectionModel;
class QLabel;
class QMenu;
class QPainter;
class QTableView;

namespace kv::ui {

class Dialogs;
class GridModel;
struct GridLayout;

// The visible rows of a grid as text, for printing and reports.
struct GridTable
{
    QStringList captions;
    std::vector<int> widths; // pixels on screen
    std::vector<Qt::Alignment> alignments;
    std::vector<QStringList> rows;
    std::vector<bool> groupRows; // per row: a group row (its text in the first cell)
    QStringList footer;          // empty when the grid has no summaries

    // Draws rows from firstRow on, with the captions on top and the footer after the last row, scaled to the
    // width of area. Returns the first row that did not fit (rows.size() when all are drawn).
    int paint(QPainter& painter, const QRectF& area, int firstRow) const;
};

// The rows of the selection's model whose every column is selected, ascending, each once, read in one pass over
// the selection's ranges (QItemSelectionModel::selectedRows searches every range for every row: the square of a
// selection that a sort or a reset broke into a range per row). Every count or pass over a selection uses it.
std::vector<int> selectedViewRows(const QItemSelectionModel& selectionModel);

// A grid over any table model: sortable on several keys, groupable with collapsible group rows, with summaries
// under the columns, a stored layout and copying of the selected rows. Follows the current row of a DatasetModel
// both ways. Read-only unless made editable: then the source's editable cells are edited in place (a text box of
// at most the column's length; a column's own delegate may bring another editor), a new row of the dataset opens
// its first editable column, and a post of the dataset first takes the open editor's value.
class DataGrid : public QWidget
{
    Q_OBJECT
public:
    static const QString GroupPanelText;
    static const QString EmptyText;
    // The question before deleting the selection.
    static QString deleteQuestion(int selectedCount);

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // Defines the columns; the layout they give is the one resetLayout() returns to.
    void setColumns(std::vector<GridColumn> columns);
    void setSourceModel(QAbstractItemModel* model);
    QAbstractItemModel* sourceModel() const;

    QTableView* view() const { return m_view; }
    GridModel* gridModel() const { return m_model; }
    int columnOfField(const QString& field) const;

    // Features the program may switch off (a simple list has none of them).
    void setSortingEnabled(bool on);
    void setGroupingEnabled(bool on); // also shows or hides the group panel
    void setColumnsMovable(bool on);
    void setFooterVisible(bool on);
    // Off (the default): nothing is edited in the grid. On: a cell the source model lets edit opens an editor.
    void setEditable(bool on);
    bool isEditable() const;
    // Hands the open cell editor's value to the source and closes it. False, with the editor left open, when the
    // source refused the value; true without an open editor.
    bool commitEditor();
    // Closes the open cell editor without handing its value over.
    void discardEditor();
    // Opens the cell editor of the current row in the field's column (when it is editable and shown).
    void editField(const QString& field);

    // Sorting: a plain header click sorts on that column alone (again: the other way), a Shift-click adds it as
    // a further key (or turns its direction).
    void sortBy(const QString& field, Qt::SortOrder order, bool addKey = false);
    void clickHeader(int column, Qt::KeyboardModifiers modifiers);
    void clearSort();
    std::vector<GridSortKey> sortKeys() const;

    void groupBy(const QString& field); // adds a group level
    void ungroup(const QString& field);
    void clearGrouping();
    QStringList groupFields() const;
    void expandAll();
    void collapseAll();

    // A header with bands (GridColumn::band) over the columns; set before the columns.
    void setBandedHeader();
    void setColumnBand(const QString& field, const QString& band);
    void setColumnCaption(const QString& field, const QString& caption);
    void setColumnVisible(const QString& field, bool visible);
    bool isColumnVisible(const QString& field) const;
    void setColumnWidth(const QString& field, int width);
    int columnWidth(const QString& field) const;
    void moveColumn(const QString& field, int visualIndex);
    QStringList visibleFields() const; // in view order
    void setSummary(const QString& field, SummaryKind kind);

    // Column filters (gridfilter): the rows whose text in the column is one of texts; an empty list lifts it.
    // The header menu offers each column's values. Case sensitivity applies to every column.
    void setColumnFilter(const QString& field, const QStringList& texts);
    QStringList columnFilter(const QString& field) const;
    void clearFilters();
    QStringList filterValues(const QString& field) const;
    void setFilterCaseSensitive(bool on);
    bool filterCaseSensitive() const;
    // Every visible column as wide as its caption and its widest shown cell.
    void bestFitColumns();

    QString footerText(const QString& field) const;
    QVariant footerValue(const QString& field) const;

    // Rows of the source model.
    int currentSourceRow() const;
    void setCurrentSourceRow(int row);
    // Selected data rows in view order (a selected group row stands for its rows).
    std::vector<int> selectedSourceRows() const;
    void selectSourceRows(const std::vector<int>& rows);
    int shownRowCount() const; // data rows of the source

    // The selected rows (else the current one) as tab-separated text of the visible columns in view order.
    QString selectedRowsText() const;
    // The same on the clipboard, through CopyLinesToClipboard (its progress box can stop it) with the dialogs of
    // setCopyMenu, else the current ones.
    void copyToClipboard() const;
    // A pop-up menu over the rows (datagrid_copy): `allText` (Ctrl+C) copies every shown row with a progress
    // box, "Kopieer Selectie naar Clipboard" (Ctrl+Alt+C) the selected rows.
    void setCopyMenu(const QString& allText, Dialogs& dialogs);
    QAction* copyAllAction() const { return m_copyAll; }
    QAction* copySelectionAction() const { return m_copySelection; }

    GridLayout layout() const;
    void applyLayout(const GridLayout& layout);
    bool saveLayout(QIODevice& device) const;
    bool saveLayout(const QString& fileName) const;
    bool loadLayout(QIODevice& device);
    bool loadLayout(const QString& fileName);
    void resetLayout();

    GridTable table() const;

signals:
    void currentSourceRowChanged(int row);
    void selectionChanged();
    // Delete pressed on the grid; the owner asks and deletes.
    void deleteRequested();
    void activated(int sourceRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupHeader(QHeaderView* header);
    void saveSelection();
    void restoreSelection();
    void updateGroupPanel();
    void updateSortIndicator();
    void updateGroupTextColumn();
    void followSourceCurrent(int row);
    void editFirstColumn();
    void viewCurrentChanged();
    void showHeaderMenu(const QPoint& pos);
    void showFooterMenu(const QPoint& pos);
    void addFilterMenu(QMenu& menu, int column);
    // Ticking a value of a filter list adds it to the column's filter, unticking takes it out.
    void toggleFilterValue(const QString& field, const QString& text, bool on);
    void toggleGroup(int row);
    void setSortKeys(std::vector<GridSortKey> keys);
    void setGroupColumns(std::vector<int> columns);
    void startGroupDrag();
    std::vector<int> rowsToCopy() const;
    std::vector<int> shownColumns() const;
    QString rowText(int sourceRow, const std::vector<int>& columns) const;

    GridModel* m_model;
    QTableView* m_view;
    QWidget* m_groupPanel;
    QLabel* m_groupText;
    QLabel* m_groupFields;
    QWidget* m_footer;
    QAbstractItemModel* m_datasetModel = nullptr; // the source when it is a DatasetModel
    std::vector<GridColumn> m_defaults;
    bool m_sorting = true;
    bool m_grouping = true;
    bool m_restoring = false;
    // A header dragged up into the group panel.
    int m_dragColumn = -1;
    QPoint m_dragStart;
    bool m_ignoreHeaderClick = false;
    // The dataset under the source began a new row: its editor opens once the grid is on it.
    bool m_editNewRow = false;
    QAbstractItemDelegate* m_editDelegate = nullptr;
    // Kept across a rebuild of the rows.
    int m_keptCurrentSource = -1;
    QString m_keptCurrentGroup;
    int m_keptColumn = 0;
    std::vector<int> m_keptSelection;
    QAction* m_copyAll = nullptr;
    QAction* m_copySelection = nullptr;
    Dialogs* m_dialogs = nullptr;
};

} // namespace kv::ui
