#pragma once

#include <QDate>
#include <QString>

#include <vector>

namespace kv::core {

// One partij as the price history reads it.
struct HistoryRow
{
    qint64 id = 0;     // the partij (orders rows of equal keys)
    qint64 listId = 0; // IDSCHED
    QString listDescr;
    QDate sellDate;
    QString productName;
    double stemPrice = 0;    // Bloemprijs
    double auctionPrice = 0; // EDAAVGVEILINGPRICE
    double stems = 0;        // BloemCount
};

enum class HistoryMeasure { StemPrice, AuctionPrice, Stems };

// What the history page asks for.
struct HistoryOptions
{
    bool allLists = false;   // "Alle Lijsten" in place of the selected list
    bool perArticle = true;  // "Per Artikel/Cultivar"
    bool averageAll = true;  // "Alles gemiddeld"
    bool articleAverage = true; // "Artikel gemiddeld"
    bool weighted = true;    // "Gewogen gemiddelden"
    bool noZero = true;      // "Geen 0"
    int perPage = 4;
};

struct HistoryPoint
{
    QDate date;
    double value = 0;
};

// One line of the chart.
struct HistorySeries
{
    enum Kind { List, AllAveraged, Article };
    Kind kind = List;
    int index = 0; // run or article number: picks colour and marker
    QString title;
    std::vector<HistoryPoint> points;
};

struct HistorySet
{
    std::vector<HistorySeries> series;
    int seriesTotal = 0; // lists or articles over all pages
};

// The number of pages of `seriesTotal` lines, `perPage` (at least 1) a page.
int historyPageCount(int seriesTotal, int perPage);

// Builds the lines of one page of the price history from the partijen of the chosen list (or of all lists),
// in any order: per list laid over the year 2000 (all lists), everything averaged, and per article. Points
// group the rows of one sell date and average them, weighted by stems when asked and measuring stem prices.
class HistoryBuilder
{
public:
    HistoryBuilder(HistoryOptions options, HistoryMeasure measure);

    // The lines of page `page` (1-based); the total counts lists (all lists) or articles when drawn.
    HistorySet build(const std::vector<HistoryRow>& rows, int page) const;

    // The date a sell date is drawn at on the all-lists chart: its day and month in 2000.
    static QDate inYear2000(const QDate& date);

private:
    double valueOf(const HistoryRow& row) const;
    bool isWeighted() const;
    // Adds a point of rows [first, last) at `date`: averaged or the first row's value.
    void addPoint(HistorySeries& series, const std::vector<const HistoryRow*>& rows, size_t first, size_t last,
                  const QDate& date, bool averaged) const;

    HistoryOptions m_options;
    HistoryMeasure m_measure;
};

} // namespace kv::core
