#pragma once

#include "core/analysis/analysisqueries.h"
#include "core/ui/kopersreport.h"
#include "platform/report/reportprint.h"
#include "platform/report/tableprintsettings.h"
#include "platform/ui/printtarget.h"

#include <QDialog>

#include <array>
#include <memory>
#include <optional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QTabWidget;
class QWidget;

namespace kv::db {
class Connection;
class Dataset;
class DatasetModel;
}
namespace kv::print {
class PrinterSession;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::toolkit {
class TNumFld;
}
namespace kv::ui {
class DataGrid;
class Dialogs;
class TProgressBox;
}

namespace kv::core {

class AflevDMod;
class HistoryChart;
class TopTienChart;

// "Afleverings-analyse": the deliveries of the current list or of all lists by buyer, top ten, purchase and
// partij, each page filtered, grouped and laid out in its grid.
class TAflevAnalyseForm : public QDialog
{
    Q_OBJECT
public:
    enum Page { KopersPage, TopTienPage, AankopenPage, HistoriePage, PartijenPage };

    TAflevAnalyseForm(db::Connection& conn, AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                      QWidget* parent = nullptr);
    ~TAflevAnalyseForm() override;

    // Where the grid layouts are kept (empty: not kept).
    void setGridViewsFolder(const QString& folder) { m_gridViewsFolder = folder; }

    // Rebuilds the data of the page shown.
    void RefreshActiveTab();
    void BuildKopersQuery(KopersOrder order);
    void OpenAankopenQuery();
    void OpenPartijenQuery(const QString& order, bool descending);
    // "Std.Print" (standard) or "Print tabel met report designer" on the page shown.
    void PrintActivePage(bool standard);
    // "Report designer terug naar standaard": the page's table report as designed.
    void RevertActiveReportLayout();
    // The table report of a grid page (buyers, purchases, partijen).
    const report::TablePrintSettings& tableReport(Page page) const { return m_tables[size_t(tableOf(page))].settings; }
    report::TablePrintSettings& tableReport(Page page) { return m_tables[size_t(tableOf(page))].settings; }
    TJQKopersRepForm::Options kopersReportOptions() const;
    // Where pages printed without preview go: the printer named by ReportPrinter, else the default one.
    report::ReportPrintOptions& directPrint() { return m_directPrint; }

    QTabWidget* pages() const { return m_pages; }
    ui::DataGrid* kopersGrid() const { return m_kopersGrid; }
    ui::DataGrid* aankopenGrid() const { return m_aankopenGrid; }
    ui::DataGrid* partijenGrid() const { return m_partijenGrid; }
    TopTienChart* topTienChart() const { return m_topTien; }
    HistoryChart* historyChart() const { return m_history; }
    db::Dataset& partijenQuery() const { return *m_partijen; }
    bool allLists() const;
    // Empty when no maximum is set: every row prints.
    std::optional<int> printMax() const;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildTopPanel(QWidget* panel);
    void buildToolbar(QWidget* bar);
    QWidget* buildKopersPage();
    QWidget* buildTopTienPage();
    QWidget* buildHistoriePage();
    QWidget* buildAankopenPage();
    QWidget* buildPartijenPage();
    void defineKopersColumns();
    void defineAankopenColumns();
    void definePartijenColumns();
    void pageChanged();
    ui::DataGrid* activeGrid() const;
    void readSettings();
    static int tableOf(int page); // -1 for a page without a grid
    void restoreLayouts();
    void saveLayouts();
    void writeSettings();
    qint64 currentListId() const;
    void refreshOnUserChange();
    // Opens a page's query on the cancellable path, the progress box showing.
    void openPageQuery(db::Dataset& dataset, const AnalysisQuery& query);
    void fillTopTien();
    TJQrepForm::Info reportInfo() const;
    QString reportListDescr() const;
    // "Std.Print" on the top-ten and history pages: the chart page previewed, or every page printed.
    void printChart(bool history);
    void printDirect(const report::PreparedReport& pages, print::PrinterSession& session);
    // Where every print of the window goes: the printer chosen under "Printer instellingen" (a file or a queue),
    // also from a preview until its own set-up says otherwise.
    ui::PrintTarget printTarget() const;

    db::Connection& m_conn;
    AflevDMod& m_aflev;
    settings::TYqRegistry& m_reg;
    ui::Dialogs& m_dialogs;

    QComboBox* m_veiling = nullptr;
    QComboBox* m_productType = nullptr;
    QGroupBox* m_schema = nullptr;
    QButtonGroup* m_schemaChoice = nullptr;
    QCheckBox* m_caseSens = nullptr;
    QLabel* m_currency = nullptr;
    QTabWidget* m_pages = nullptr;
    QAction* m_expand = nullptr;
    QAction* m_collapse = nullptr;
    QAction* m_fit = nullptr;
    QAction* m_stdLayout = nullptr;
    QAction* m_designerPrint = nullptr;
    QAction* m_designerRevert = nullptr;
    QAction* m_stdPrint = nullptr;

    ui::DataGrid* m_kopersGrid = nullptr;
    ui::DataGrid* m_aankopenGrid = nullptr;
    ui::DataGrid* m_partijenGrid = nullptr;
    toolkit::TNumFld* m_printMax = nullptr;
    QCheckBox* m_typeApart = nullptr;
    QComboBox* m_parameter = nullptr;
    TopTienChart* m_topTien = nullptr;
    HistoryChart* m_history = nullptr;
    // Shown while a page reads all lists or the history builds; "Annuleer" stops the read.
    ui::TProgressBox* m_progress = nullptr;

    std::unique_ptr<db::Dataset> m_partijen;
    db::DatasetModel* m_kopersModel = nullptr;
    db::DatasetModel* m_aankopenModel = nullptr;
    db::DatasetModel* m_partijenModel = nullptr;
    // Groups are expanded the first time each grid fills.
    bool m_expandedOnce[5] = {};
    bool m_settingByCode = false;
    bool m_layoutsRestored = false;
    bool m_stop = false;     // Esc while printing pages
    bool m_printing = false;
    report::ReportPrintOptions m_directPrint;
    struct TableReport
    {
        const char* name = "";
        report::TablePrintSettings standard;
        report::TablePrintSettings settings;
    };
    std::array<TableReport, 3> m_tables;
    QList<QObject*> m_historyKeys;
    QString m_gridViewsFolder;
};

} // namespace kv::core
