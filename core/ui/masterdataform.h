#pragma once

#include "core/dmod/masterdata.h"
#include "core/util/datasetutil.h"
#include "platform/settings/settingkey.h"

#include <QDialog>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QHBoxLayout;
class QKeySequence;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolBar;
class QVBoxLayout;

namespace kv::db {
class Dataset;
class DatasetModel;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class DataGrid;
class DatasetNavigator;
class Dialogs;
}

namespace kv::core {

// The frame of a master-data window: an editing grid on one table with its navigator, a close button, the
// grid's copy menu and, where the window asks for them, the group actions, the all-active actions, the
// "Alleen actieve" box and the name search.
class MasterDataForm : public QDialog
{
    Q_OBJECT
public:
    MasterDataForm(db::Dataset& table, settings::TYqRegistry& reg, ui::Dialogs& dialogs, QWidget* parent = nullptr);
    ~MasterDataForm() override;

    db::Dataset& table() const { return m_table; }
    ui::DataGrid* grid() const { return m_grid; }
    ui::DatasetNavigator* navigator() const { return m_navigator; }
    QCheckBox* activeOnlyBox() const { return m_activeOnly; }
    QLineEdit* searchField() const { return m_search; }
    QStatusBar* statusBar() const { return m_statusBar; }

    // The search: steps to the next row whose nameField holds the search text (green and bold), else red.
    void search();
    int lastFoundRow() const { return m_nameSearch.lastFound(); }

protected:
    // --- Building, in the subclass's constructor ---
    void addGroupActions();
    // The two all-active actions on tableName with the question's description.
    void addAllActiveActions(util::CodeListTable tableName, const QString& description);
    // "Alleen actieve", stored in key (none: not stored).
    void addActiveOnlyBox(std::optional<settings::BoolKey> key);
    void addSearch(const QString& nameField);
    // A button in the bottom row, left of the close button.
    QPushButton* addButton(const QString& objectName, const QString& text);
    // The import button "I": runs import (disabled without one) after unticking "Alleen actieve" when
    // untickActiveOnly; the table is re-read after.
    QPushButton* addImportButton(const QString& hint, std::function<bool(QWidget*)> import, bool untickActiveOnly);
    // Runs an import with the window disabled, one at a time: a click that comes while one runs (its
    // progress box lets clicks through) does nothing. False when one was running already.
    bool runImport(const std::function<void()>& work);
    // The grid's copy command under another text and shortcut.
    void setCopyAction(const QString& text, const QKeySequence& shortcut);
    QHBoxLayout* bottomRow() const { return m_bottom; }
    QVBoxLayout* body() const { return m_body; }
    QToolBar* toolBar() const { return m_tools; }

    // Opens the table with "Alleen actieve" applied; override to do more on show.
    void showEvent(QShowEvent* event) override;
    // The user stopped the table's read when the window showed: it closes again.
    bool readStopped() const { return m_readStopped; }
    // Posts or cancels a pending edit; override to do more on close (call this first).
    virtual void closing();
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

    // Applies the "Alleen actieve" box to the table's client filter (to the rows read).
    virtual void applyActiveFilter();
    // Many rows of the table were written at once (an import, all made active or inactive).
    virtual void tableRewritten() {}
    void setActiveOnly(bool on);
    // Posts a modified row, cancels an untouched one; errors are reported.
    bool finishEdit();
    // Reads the table whole on the cancellable path with the box " Moment, inlezen...."; false when stopped.
    bool readTable();

    settings::TYqRegistry& m_reg;
    ui::Dialogs& m_dialogs;

private:
    void setAllActive(bool active);
    void resetSearch();
    void showSearchState(int state); // 0 normal, 1 found, 2 not found

    db::Dataset& m_table;
    db::DatasetModel* m_model = nullptr;
    ui::DataGrid* m_grid = nullptr;
    QAction* m_copy = nullptr;
    ui::DatasetNavigator* m_navigator = nullptr;
    QToolBar* m_tools = nullptr;
    QVBoxLayout* m_body = nullptr;
    QHBoxLayout* m_bottom = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QCheckBox* m_activeOnly = nullptr;
    std::optional<settings::BoolKey> m_activeKey;
    util::CodeListTable m_tableName{};
    QString m_description;
    QLineEdit* m_search = nullptr;
    QString m_nameField;
    masterdata::NameSearch m_nameSearch;
    bool m_closed = false;
    bool m_importing = false;
    bool m_readStopped = false;
};

} // namespace kv::core
