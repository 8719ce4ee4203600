/*
 * Declares the bank fetch dialog around a BeeldSyncer. Its public list methods are the ones its
 * toolbar actions call, and syncer, grid, memo and dataSource give access to its parts. The form
 * owns the syncer and the data source through unique_ptr, while Qt parenting owns the widgets.
 */
#pragma once

#include "pictures/beeldsync.h"

#include <QDialog>

#include <memory>

class QAction;
class QLabel;
class QPlainTextEdit;
class QSortFilterProxyModel;
class QStyledItemDelegate;
class QTabWidget;
class QTableView;
class QToolBar;

namespace kv::pictures {

// Only declared here. The destructor is defined in the .cpp file, so unique_ptr deletes the
// complete type there.
class TImageLinesDataSource;

// "Ophalen beelden van ... beeldbank": the bank's pictures of the company beside the archive; chosen lines
// are taken into the archive.
class TBeeldSyncForm : public QDialog
{
    Q_OBJECT
public:
    TBeeldSyncForm(BeeldSyncEnvironment env, int bank, QWidget* owner = nullptr);
    ~TBeeldSyncForm() override;

    BeeldSyncer& syncer() { return *m_syncer; }
    QTableView* grid() const { return m_grid; }
    QPlainTextEdit* memo() const { return m_memo; }
    TImageLinesDataSource* dataSource() const { return m_source.get(); }

    void ReloadFromBank(bool skipCount);
    void BuildLineIndex(bool all, bool onlyValid);
    void UpdateArchive();
    void EnableListActions();
    void ShowListStatus();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QAction* action(const char* name, const QString& caption);
    void addLine(const QString& text);
    void replaceLastLine(const QString& text);
    QString lastLine() const;
    void applyToolbarCaptions();
    void run(const std::function<void()>& work);

    BeeldSyncEnvironment m_env;
    std::unique_ptr<BeeldSyncer> m_syncer;
    std::unique_ptr<TImageLinesDataSource> m_source;
    QSortFilterProxyModel* m_sorted = nullptr;
    // Set on the first activation, so the bank is fetched only once.
    bool m_activated = false;
    bool m_busy = false; // a fetch or an update runs
    QTabWidget* m_pages = nullptr;
    QWidget* m_gridTab = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QTableView* m_grid = nullptr;
    QStyledItemDelegate* m_cells = nullptr; // draws the picture cells
    QToolBar* m_toolbar = nullptr;
    // The bank summary, the number of lines in the list, and the number of selected rows.
    QLabel* m_panels[3] = {};
    QAction* m_onlyDifferent = nullptr;
    QAction* m_allImages = nullptr;
    QAction* m_excludeExpired = nullptr;
    QAction* m_tableHeader = nullptr;
    QList<QAction*> m_listActions;
};

} // namespace kv::pictures
