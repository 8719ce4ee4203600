#pragma once

#include "toolkit/format/partypes.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <memory>
#include <vector>


namespace pugi {
class xml_node;
}

namespace kv::toolkit {

class FieldStreamReader;
class FieldStreamWriter;

class NumGridModel;

using TExprCheckVariableEvent =
    std::function<void(QObject* sender, const QString& name, bool& checkOK, bool& varIsNull)>;

// One column of a numeric grid: a typed number, a text or a check box.
class TNumColumn
{
public:
    using GetNumTextEvent = std::function<void(TNumColumn* sender, int row, long double value, long double scaled,
                                               QString& numText)>;
    using SetNumValueEvent = std::function<void(TNumColumn* sender, int row, const QString& numText, long double& value)>;
    using NotifyEvent = std::function<void(TNumColumn* sender)>;

    Qt::Alignment alignment = Qt::AlignRight;
    bool readOnly = false;
    QString caption;
    QColor color;
    int width = 64;
    bool visible = true;
    NumberFormat format;
    QString customUnitStr;
    long double max = 0;
    long double min = 0;
    bool stringCol = false;
    QString defaultStr;
    bool validate = true;
    bool autoReformat = true;
    int tag = 0;

    GetNumTextEvent onGetNumtext;
    SetNumValueEvent onSetNumValue;
    NotifyEvent onUnitSystemChange;
    TExprCheckVariableEvent onExprCheckVariable;

    bool checkBoxCol() const { return m_checkBoxCol; }
    // A check-box column is a text column too.
    void setCheckBoxCol(bool on);
    bool isFormula() const { return bool(onExprCheckVariable); }
    // Text and formula columns take their text as it stands.
    bool isTextual() const { return stringCol || isFormula(); }
    // An invisible column reads as width -1.
    int shownWidth() const { return visible ? width : -1; }
    // The heading's second line: the custom unit, else the parameter type's unit.
    QString unitText() const;

    // The text of a stored-unit value in display units; OnGetNumtext may change it.
    QString formatCell(int row, long double value);
    // The number of a cell text; with toStored in stored units. Throws ConvertError on unreadable text
    // where the rules ask for it; parser errors propagate.
    long double parseCell(int row, const QString& text, bool toStored, bool updating, const QString& gridName);

private:
    bool m_checkBoxCol = false;
};

// Reads clipboard text into rows of cells: Tab, blank, ';', CR and LF separate cells, CR or LF (a CR LF
// pair once) ends a row, and a blank directly after another separator opens no new column.
// At most maxRows rows are returned; truncated tells whether text was left.
QList<QStringList> tokenizePasteText(QStringView text, int maxRows = -1, bool* truncated = nullptr);

// True when a check-box cell's text reads as ticked.
bool isTickedText(const QString& text);

// The string table of a numeric grid and its rules: row 0 holds the headings, the rest are data rows.
// Windows show it through TNumGrid; everything here runs without one.
class NumGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kMaxPasteRows = 10000;

    using RowEvent = std::function<void(int row)>;
    using CellTextEvent = std::function<void(int col, int row, const QString& oldText)>;
    using PasteEvent = std::function<void(int col, int row, int oldCol, int oldRow)>;
    using GetCellTextEvent = std::function<void(int col, int row, QString& value)>;

    explicit NumGridModel(int colCount = 5, int rowCount = 5, QObject* parent = nullptr);
    ~NumGridModel() override;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // --- Table ---
    int rows() const { return int(m_cells.size()); }
    int cols() const { return int(m_columns.size()); }
    void setRowCount(int rows);
    void setColCount(int cols);
    int fixedCols() const { return m_fixedCols; }
    void setFixedCols(int n);
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    QStringList rowTexts(int row) const;
    TNumColumn& column(int col) { return *m_columns[size_t(col)]; }
    const TNumColumn& column(int col) const { return *m_columns[size_t(col)]; }
    // Rewrites the heading cells from the captions and units.
    void refreshHeadings();
    bool isUpdating() const { return m_updating > 0; }
    void beginUpdate() { ++m_updating; }
    void endUpdate();

    // The grid's name (parser identification) and its owner's name (error texts).
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QString ownerName() const { return m_ownerName; }
    void setOwnerName(const QString& name) { m_ownerName = name; }
    bool designing() const { return m_designing; }
    void setDesigning(bool on) { m_designing = on; }

    // --- Cells ---
    long double dValue(int col, int row);
    void setDValue(int col, int row, long double value);
    bool isTicked(int col, int row) const;
    void toggleCheck(int col, int row);
    bool isColumnEditable(int col) const;

    // --- Validation ---
    virtual bool validateCell(int col, int row);
    virtual bool validateRow(int row);
    bool validateAllRows();

    // --- Rows and columns ---
    virtual void initRow(int row);
    virtual void initCol(int col);
    virtual void copyPriorRow(int row);
    // Inserts a row before row (appends at rows()); false when the row count is fixed.
    virtual bool insertRow(int row);
    // Deletes a row by the delete rules; false when nothing happened.
    bool deleteRow(int row);
    // Two rows, row 1 filled, AfterClear.
    void clearTable();
    // Changes a column's unit system, converting a numeric column's cells.
    void setColumnUnitSystem(int col, TUnitSystem system);

    // --- Paste ---
    // Writes tokenised text from (col, row) on; poll is called now and then and stops the paste when it
    // returns true. Returns the last cell reached through lastCol/lastRow.
    void pasteText(const QString& text, int startCol, int startRow, const std::function<bool()>& poll = {});
    void stopPaste() { m_stopPaste = true; }

    // --- Field interface ---
    bool isChanged() const;
    void storeOriginal();
    bool markIfChanged();
    void restoreOriginal();
    // The table as one line of text (cut at 120 characters).
    QString text() const;
    void restoreText();

    // --- Stream and XML ---
    bool readColTitlesFromStream = false;
    bool ignoreColCountRead = false;
    bool ignoreRowCountRead = false;
    bool ignoreColPropsRead = false;
    // Column formats: a "!" entry is not editable, a "STRING" entry becomes a text column when read.
    QStringList colFormats;
    // The table in the field form's typed stream, followed by Visible and Enabled.
    void writeToStream(FieldStreamWriter& out, bool visible, bool enabled) const;
    // Returns the stored Visible and Enabled; ConvertError on damaged data, the grid left as it was.
    void readFromStream(FieldStreamReader& in, bool& visible, bool& enabled);
    static void skipInStream(FieldStreamReader& in);
    void writeToXml(pugi::xml_node& node) const;
    void readFromXml(const pugi::xml_node& node);
    bool xmlValueDiffers(const pugi::xml_node& node) const;
    static QString xmlValueText(const pugi::xml_node& node);

    // --- Options ---
    bool confirmDelete = false;
    bool rowCountFixed = false;
    bool autoAddRow = false;
    bool insertCopyRow = false;
    bool clearLastDelRow = false;
    bool allowPaste = true;
    bool allowDataDialog = true;
    bool alwaysPasteFromLeftCol = false;
    bool extrapolate = false;
    int titleLineCount = 2;

    // --- Events ---
    CellTextEvent onCellTxtChange;
    RowEvent onNewRow;
    RowEvent afterDeleteRow;
    RowEvent afterInitRow;
    RowEvent beforeDeleteRow;
    std::function<void()> afterClear;
    std::function<void()> onAfterRead;
    PasteEvent afterPaste;
    GetCellTextEvent onGetCellText;
    // A failed cell asks for the focus.
    std::function<void(int col, int row)> onFocusCell;
    // The row that insertRow made current.
    std::function<void(int row)> onCurrentRow;

protected:
    void showError(const QString& text) const;
    void showWarning(const QString& text) const;
    QString inOwner() const;
    // True once a time dialog (or the like) was cancelled during the running paste.
    bool m_pasteCancelled = false;
    // A table is being read from a stream or XML.
    bool m_reading = false;

private:
    void insertBlankRow(int row);
    void emitRow(int row);
    void emitAll();
    void readTable(int rows, int cols, const QList<TUnitSystem>& units, const QList<bool>& stringFlags,
                   const QList<QStringList>& cells);
    void applyStringFormats();
    // A row's cells as XML holds them.
    QStringList xmlRowCells(int row) const;

    std::vector<std::unique_ptr<TNumColumn>> m_columns;
    QList<QStringList> m_cells;
    QList<QStringList> m_original;
    int m_fixedCols = 0;
    int m_updating = 0;
    bool m_designing = false;
    bool m_stopPaste = false;
    QString m_name;
    QString m_ownerName;
};

// A grid whose column 0 holds an ascending time.
class TimeSeriesModel : public NumGridModel
{
    Q_OBJECT

public:
    explicit TimeSeriesModel(int colCount = 5, QObject* parent = nullptr);

    void initRow(int row) override;
    bool insertRow(int row) override;
    bool validateCell(int col, int row) override;
    bool validateRow(int row) override;

    // Asks for the time of row with the dialog rules; false when cancelled or refused.
    bool askTime(int row);
    // Loading, reading or resizing: the time checks are off.
    void setLoading(bool on) { m_loading = on; }

    // Asks for a number between min and max starting at value; nullopt on Cancel. The grid window sets
    // its numeric input dialog here; without one the time is asked as text through the dialogs service.
    using AskNumber = std::function<std::optional<long double>(const QString& caption, const QString& prompt,
                                                               long double min, long double max, long double value)>;
    AskNumber askNumber;

private:
    long double timeAt(int row);
    QString title() const;
    bool m_loading = false;
};

} // namespace kv::toolkit
