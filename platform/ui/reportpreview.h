#pragma once

#include "platform/report/preparedreport.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPrinter>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QScrollArea;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QToolButton;

namespace kv::ui {

class PreviewPageView;
class PreviewThumbDelegate;

// The preview of every report: page view with thumbnails and search, zoom, print, export, mail and copy.
class TJQPreviewForm : public QMainWindow
{
    Q_OBJECT
public:
    // Fills the report with pages; calls `step` as it goes, which shows the pages made so far and
    // returns false when the user cancelled.
    using Preparer = std::function<void(report::PreparedReport& into, const std::function<bool(int done, int total)>& step)>;
    // The export dialog: the chosen file name and the index of the chosen type, or nullopt.
    using FileChooser = std::function<std::optional<std::pair<QString, int>>(QWidget* parent, const QString& title,
                                                                                const QStringList& filters)>;

    enum class ZoomKind { Fit, Width, Percent };

    // A report whose pages are all there.
    explicit TJQPreviewForm(report::PreparedReport report, QWidget* parent = nullptr);
    // A report prepared by `preparer` when prepare() runs; `report` gives the paper and title.
    TJQPreviewForm(report::PreparedReport report, Preparer preparer, QWidget* parent = nullptr);
    ~TJQPreviewForm() override;

    // Prepares the pages through the event loop (once), with the progress in the status bar and Stop.
    void prepare();
    // Shows `report` in place of the pages shown, on the same page where it still has one (a template
    // that was edited and read again).
    void replaceReport(report::PreparedReport report);

    const report::PreparedReport& preparedReport() const { return m_report; }
    bool complete() const { return m_complete; }
    int currentPage() const { return m_page; }
    int zoom() const { return m_zoom; }
    ZoomKind zoomKind() const { return m_zoomKind; }

    void goToPage(int page);
    void setZoomPercent(int percent);
    void setZoomKind(ZoomKind kind);
    // Exports through the export dialog, with the progress in the status bar and Stop; true when a file
    // was written. Stopped, it writes no file.
    bool saveToFile(const QString& title);
    // The last file written by saveToFile().
    QString lastExport() const { return m_lastExport; }
    // Searches the pages and fills the result list.
    void search(const QString& text, Qt::CaseSensitivity cs = Qt::CaseInsensitive);
    void copyPage();
    void print();
    // The printer and choices of the set-up dialog that print() uses.
    QPrinter& printer() { return m_printer; }
    // The paper source (the queue's InputSlot) print() asks for; empty: the queue's default.
    void setTray(const QString& tray) { m_tray = tray; }
    QString tray() const { return m_tray; }

    // Replaces the export dialog (tests); an empty chooser restores the real one.
    static void setFileChooser(FileChooser chooser);

signals:
    // The report went to the printer.
    void printed();
    // The report was written as a file (Exporteer, and the file E-mail attaches).
    void saved(const QString& fileName);
    // The file of the report was handed to the user's mail program.
    void mailed(const QString& fileName);
    // A page of the report was put on the clipboard ("Kopie").
    void copied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void handleKey(int key, Qt::KeyboardModifiers modifiers);
    void scrollUp();
    void scrollDown();
    void zoomFromList(int index);
    void zoomIn();
    void zoomOut();
    void applyZoom();
    void updatePageLine();
    void updateProgress(int percent);
    void updateThumbnails();
    // Lays the thumbnails out again for the grid's width.
    void layOutThumbnails();
    void setBusy(bool busy);
    // Keeps the window alive during long work: shows the progress, handles events now and then, and
    // says whether to go on.
    bool keepAlive(int done, int total);
    // Long work with its progress and Stop; a close asked for meanwhile stops it and follows it.
    void runBusy(const std::function<void()>& work);
    void exportTo(const QString& fileName, const QString& extension);
    void goToPageAsked();
    void findAsked();
    void printSetup();
    void mail();
    int pageCountShown() const;

    report::PreparedReport m_report;
    Preparer m_preparer;
    bool m_complete = true;
    bool m_cancelled = false;
    bool m_printing = false;
    int m_page = 1;
    int m_zoom = 100;
    ZoomKind m_zoomKind = ZoomKind::Fit;
    int m_lastProgress = 0;
    bool m_selectingThumb = false;
    bool m_working = false;      // preparing or exporting
    bool m_closeWhenDone = false; // a close came while working
    QElapsedTimer m_lastEvents;
    QString m_lastExport;
    QPrinter m_printer;
    QString m_tray;

    QToolBar* m_toolBar = nullptr;
    QScrollArea* m_view = nullptr;
    PreviewPageView* m_pageView = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTableWidget* m_thumbs = nullptr;
    PreviewThumbDelegate* m_thumbDelegate = nullptr;
    QLabel* m_searchText = nullptr;
    QListWidget* m_searchResults = nullptr;
    QLabel* m_progressPanel = nullptr;
    QLabel* m_pagePanel = nullptr;
    QLabel* m_titlePanel = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QButtonGroup* m_zoomGroup = nullptr;
    QToolButton* m_first = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
    QToolButton* m_gotoPage = nullptr;
    QToolButton* m_find = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_zoomFit = nullptr;
    QToolButton* m_zoomWidth = nullptr;
    QToolButton* m_zoom100 = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_print = nullptr;
    QToolButton* m_printSetup = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_email = nullptr;
    QToolButton* m_help = nullptr;
    QToolButton* m_cancel = nullptr;
    QToolButton* m_exit = nullptr;
};

} // namespace kv::ui
