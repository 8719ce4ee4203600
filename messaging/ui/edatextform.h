#pragma once

#include "core/services/auctionmessaging.h"
#include "messaging/edaviewer.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace kv::db {
class Connection;
class Dataset;
class DatasetModel;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class DataGrid;
class TJQPreviewForm;
}

namespace kv::messaging {

// What the viewer needs of the program around it.
struct EDAViewerEnvironment
{
    kv::db::Connection* connection = nullptr;
    kv::db::Dataset* lists = nullptr;             // the note lists; the current row is the current list
    const kv::settings::TYqRegistry* reg = nullptr; // "ActiveEANcomOnly"; none: all companies
    std::function<int()> veilingFilter;           // the main window's notes filter (-1 all)
    std::function<int()> selectorVeiling;         // the main window's auction selector (0 none)
    std::function<qint64()> currentNoteId;        // the main window's current note
    std::function<void()> notesChanged;           // the main window reads its notes again
    QString reportsFolder;                        // the user's report templates
    QString stdReportsFolder;                     // the installation's standard templates
};

// The EDA viewer "EDA tekst": the settlement per note and lot or per sale day, its purchases, and
// the note and day reports. Shown without blocking; frees itself when closed.
class TEDAtextForm : public QDialog, public kv::core::messaging::EDATextViewer
{
    Q_OBJECT

public:
    explicit TEDAtextForm(EDAViewerEnvironment env, QWidget* parent = nullptr);
    ~TEDAtextForm() override;

    void showNonModal() override;

    EDAViewer& viewer() { return *m_viewer; }
    kv::ui::DataGrid* purchaseGrid() const { return m_purchaseGrid; }
    QString EDAReportFolder() const { return m_noteFolder; }
    QString EDADayReportFolder() const { return m_dayFolder; }

    void ShowPage(bool perDay);
    void ShowStatusIcon();
    void ResetEDA_OK_BitBtnClick();
    void SetBBkoperBtnClick();
    // Mode 1 the preview, 0 the template in the desktop's editor with a preview that follows it.
    kv::ui::TJQPreviewForm* RunReport(int mode, QWidget* anchor, const QString& defaultName, const QString& folder);
    void KopieernaarClipboard1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildNotePage();
    QWidget* buildDayPage();
    QWidget* buildPurchases();
    void noteChanged();
    void updateBBButton();

    EDAViewerEnvironment m_env;
    std::unique_ptr<EDAViewer> m_viewer;
    QString m_noteFolder;
    QString m_dayFolder;
    QTabWidget* m_pages = nullptr;
    QLabel* m_statusImage = nullptr;
    QLabel* m_statusCaption = nullptr;
    QLabel* m_lotCount = nullptr;
    QLabel* m_avbCount = nullptr;
    QPushButton* m_resetBtn = nullptr;
    QPushButton* m_bbBtn = nullptr;
    QPushButton* m_printBtn = nullptr;
    QPushButton* m_dayPrintBtn = nullptr;
    kv::ui::DataGrid* m_purchaseGrid = nullptr;
    kv::ui::DataGrid* m_dayNotesGrid = nullptr;
    kv::ui::DataGrid* m_dayLotsGrid = nullptr;
    QStatusBar* m_statusBar = nullptr;
    std::vector<kv::db::DatasetModel*> m_models;
    bool m_shown = false;
};

// Makes a viewer owned by parent (the caller never frees it).
TEDAtextForm* createEDATextForm(const EDAViewerEnvironment& env, QWidget* parent);

} // namespace kv::messaging
