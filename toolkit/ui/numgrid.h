#pragma once

#include "toolkit/grid/numgridmodel.h"
#include "toolkit/ui/inumfld.h"

#include <QPointer>
#include <QTableView>

#include <functional>

class QLineEdit;

namespace kv::toolkit {

// A string grid for tables of numbers over NumGridModel: row 0 (the headings) shows as the header,
// cells are validated as they are left, Ctrl+V pastes a table, Ctrl+C copies it, Insert and Delete
// insert and delete rows. As a field control it reads and writes its whole table.
class TNumGrid : public QTableView, public TFieldBase
{
    Q_OBJECT

public:
    using CellChangeEvent = std::function<void(TNumGrid* sender, int col, int row, int oldCol, int oldRow)>;
    using RowEvent = std::function<void(TNumGrid* sender, int row)>;

    explicit TNumGrid(QWidget* parent = nullptr);
    ~TNumGrid() override;

    NumGridModel& table() const { return *m_table; }

    // The number in a cell, in stored units.
    long double dValues(int col, int row) const { return m_table->dValue(col, row); }
    void setDValues(int col, int row, long double value) { m_table->setDValue(col, row, value); }

    int currentCol() const;
    int currentRow() const;
    void setCurrentCell(int col, int row);

    // Editing on or off (off: cells are only shown).
    bool editingEnabled() const { return m_editing; }
    void setEditingEnabled(bool on);
    bool highLightSelect() const { return m_highLightSelect; }
    void setHighLightSelect(bool on) { m_highLightSelect = on; }

    // Column widths and visibility from the column objects.
    void applyColumnWidths();
    bool validateCurrentCell();
    void insertRowAt(int row);
    void appendRow();
    void deleteCurrentRow();

    // Clipboard.
    void pasteFromClipboard();
    void copyToClipboard();
    bool pasteRunning() const { return m_pasteRunning; }
    // A cell editor is open.
    bool isEditingCell() const { return state() == EditingState; }

    // Field interface.
    QString displayName() const { return getDisplayName(); }
    bool isReadOnlyField() const { return !m_editing; }
    bool isChanged() override;
    void storeOriginal() override;
    void restoreOriginal() override;
    bool markIfChanged() override;
    QString getDisplayName() const override;
    bool getReadOnly() const override { return !m_editing; }
    bool xmlValueDiffers(pugi::xml_node node) override;
    QVariant getVariantValue() override;
    QString getText() override;
    QString xmlValueText(pugi::xml_node node) override;
    void storeText() override {}
    void restoreText() override;
    void assignFrom(QObject* source) override;
    QWidget* fieldWidget() override { return this; }

    // Events
    CellChangeEvent onCellChange;
    RowEvent onRowEdit;
    RowEvent onCancel;
    RowEvent onRefresh;
    RowEvent onPost;
    std::function<void(TNumGrid* sender)> onColWidthsChanged;
    std::function<void(TNumGrid* sender)> onResize;

protected:
    explicit TNumGrid(NumGridModel* table, QWidget* parent);
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void showEvent(QShowEvent* event) override;
    void readValue(FieldStreamReader& reader) override;
    void skipValue(FieldStreamReader& reader) override;
    void writeValue(FieldStreamWriter& writer) override;
    void writeXmlValue(pugi::xml_node node) override;
    void readXmlValue(pugi::xml_node node) override;
    // The table's own stream holds Visible and Enabled.
    bool streamsStates() const override { return false; }

private:
    friend class NumGridDelegate;
    void setup();
    void updateHeaderHeight();
    void updateOwnerName();
    // Drops a typed character by the column's rules; true when dropped.
    bool filterTyped(int col, QKeyEvent* event, bool inEditor);
    bool handleEditorKey(QWidget* editor, QKeyEvent* event);

    NumGridModel* m_table = nullptr;
    bool m_editing = true;
    bool m_highLightSelect = true;
    bool m_pasteRunning = false;
    bool m_copyRunning = false;
    bool m_stopRequested = false;
    bool m_validating = false;
    QPointer<QLineEdit> m_editor;
};

// A numeric grid whose first column is an ascending time.
class TTimeSeriesGrid : public TNumGrid
{
    Q_OBJECT

public:
    explicit TTimeSeriesGrid(QWidget* parent = nullptr);
    TimeSeriesModel& series() const;
};

} // namespace kv::toolkit
