#pragma once

#include "core/analysis/historybuilder.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;
QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace kv {
class Progress;
}
namespace kv::ui {
class TProgressBox;
}

namespace kv::core {

// "Historie": the course of the deliveries over the sell date as lines, per list, per article or averaged,
// a number of lines a page, with its options, page buttons and a zoom by dragging.
class HistoryChart : public QWidget
{
    Q_OBJECT
public:
    enum Measure { Prijzen, PrijzenGemVeiling, PrijzenVsVeiling, Aantallen };

    // Reads the partijen of the chosen list, or of all lists, while the build's progress box shows; throws on
    // failure, and with the cancel error when its "Annuleer" stopped the read.
    using RowSource = std::function<std::vector<HistoryRow>(kv::Progress& progress)>;

    // progress: the window's box, shown while a build reads the partijen.
    explicit HistoryChart(ui::TProgressBox* progress, QWidget* parent = nullptr);
    ~HistoryChart() override;

    void setRowSource(RowSource source) { m_source = std::move(source); }
    // "Alle Lijsten" in place of the selected list.
    void setAllLists(bool all);
    void setBlackWhite(bool on) { m_blackWhite = on; }
    // Whether the page is shown: ShowHistoryPage does nothing otherwise.
    void setActive(bool active) { m_active = active; }
    // As the window is shown: "Prijzen" and no lines counted yet.
    void reset();

    void ShowHistoryPage(int page);
    int currentPage() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int seriesTotal() const { return m_seriesTotal; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

    bool isZoomed() const;
    void undoZoom();
    QChart* chart() const;
    QWidget* chartView() const;
    // The lines drawn now: title and points (x in ms since the epoch) of each.
    struct DrawnSeries
    {
        QString title;
        bool inLegend = true;
        QList<QPointF> points;
    };
    QList<DrawnSeries> drawnSeries() const;

private:
    void buildPanel(QWidget* panel);
    void UpdateHistoryTitles();
    void BuildHistoryChart();
    void addSeriesSet(const std::vector<HistoryRow>& rows, HistoryMeasure measure, Qt::PenStyle pen, int width,
                      bool markers, bool inLegend);
    void optionChanged();
    Measure measure() const;

    class Private;
    Private* d;
    RowSource m_source;
    bool m_allLists = false;
    bool m_blackWhite = false;
    bool m_active = false;
    bool m_building = false;
    int m_page = 1;
    int m_pageCount = 0;
    int m_seriesTotal = 0;
    QString m_title;
    QString m_subtitle;

    QComboBox* m_measure = nullptr;
    QCheckBox* m_perArtikel = nullptr;
    QCheckBox* m_avgAll = nullptr;
    QCheckBox* m_artikelAvg = nullptr;
    QCheckBox* m_weighted = nullptr;
    QCheckBox* m_noZero = nullptr;
    QSpinBox* m_perPage = nullptr;
    QToolButton* m_first = nullptr;
    QToolButton* m_prior = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
    QLabel* m_pageLabel = nullptr;
    QWidget* m_panel = nullptr;
    ui::TProgressBox* m_progress = nullptr;
};

} // namespace kv::core
