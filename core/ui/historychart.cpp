/*
 * Builds the "Historie" widget: a panel with a measure drop-down, option check boxes, a per-page
 * spin box and page buttons, above a Qt Charts view with one date axis and one value axis. Every
 * option change and page button goes through ShowHistoryPage, which clamps the page and calls
 * BuildHistoryChart. BuildHistoryChart updates the titles, reads rows from the row source while
 * the progress box shows, has HistoryBuilder turn them into the current page's lines, and refits
 * both axes. m_building stops signals fired during a build from starting another one, and the
 * m_seriesTotal of the last build sets the page count that the next clamp uses.
 */
#include "core/ui/historychart.h"

#include "core/notes/partijrules.h"
#include "core/ui/yqutilui.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/typedboxes.h"
#include "platform/ui/progressbox.h"
#include "platform/waitcursor.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace kv::core {

namespace {

// Lines take these colours in turn.
const QColor kColours[] = {QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(0, 0, 255),   QColor(128, 0, 0),
                           QColor(128, 128, 0), QColor(128, 0, 128), QColor(0, 255, 255), QColor(0, 128, 128),
                           QColor(0, 255, 0),   QColor(255, 0, 255), QColor(0, 0, 128)};
// Colours cycle by series index modulo this count.
constexpr int kColourCount = int(std::size(kColours));
const QColor kGrey(128, 128, 128);

// Shapes cycle by series index modulo 5, apart from the colours; with 11 colours the same colour
// and shape pair comes back only every 55 lines.
enum class Marker { Rectangle, Circle, Triangle, DownTriangle, Diamond };
constexpr Marker kMarkers[] = {Marker::Rectangle, Marker::Circle, Marker::Triangle, Marker::DownTriangle,
                               Marker::Diamond};

// Draws the shape into a transparent 16x16 image, inside a 12x12 square inset 2 pixels, which
// leaves room for the 1.5-wide antialiased pen at the edges.
QImage markerImage(Marker shape, const QColor& fill, const QColor& outline)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(outline, 1.5));
    p.setBrush(fill);
    const QRectF r(2, 2, 12, 12);
    QPainterPath path;
    switch (shape) {
    case Marker::Rectangle:
        path.addRect(r);
        break;
    case Marker::Circle:
        path.addEllipse(r);
        break;
    case Marker::Triangle:
        path.moveTo(r.center().x(), r.top());
        path.lineTo(r.bottomRight());
        path.lineTo(r.bottomLeft());
        path.closeSubpath();
        break;
    case Marker::DownTriangle:
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.center().x(), r.bottom());
        path.closeSubpath();
        break;
    case Marker::Diamond:
        path.moveTo(r.center().x(), r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.center().x(), r.bottom());
        path.lineTo(r.left(), r.center().y());
        path.closeSubpath();
        break;
    }
    p.drawPath(path);
    return image;
}

// Value-axis title and label decimals; kAxes is indexed by Measure, so its order must match
// Prijzen, PrijzenGemVeiling, PrijzenVsVeiling, Aantallen.
struct AxisLook
{
    const char* title;
    int decimals;
};

// Prices per stem with the decimals they have everywhere (StemPriceText).
const AxisLook kAxes[] = {{"Stuksprijs", kStemPriceDecimals},
                          {"Gem.veilingprijs", kStemPriceDecimals},
                          {"Prijs ___ vs. gem.veiling _ _", kStemPriceDecimals},
                          {"Aantal stuks", 0}};

// The x coordinate is the start of that day in local time, in ms since the epoch, so every point
// of one date shares the same x.
qreal msOf(const QDate& date)
{
    return qreal(date.startOfDay().toMSecsSinceEpoch());
}

} // namespace

// hiddenFromLegend lists the series whose legend markers are hidden once a build has finished.
class HistoryChart::Private
{
public:
    QChart* chart = nullptr;
    QChartView* view = nullptr;
    QDateTimeAxis* dates = nullptr;
    QValueAxis* values = nullptr;
    QList<QLineSeries*> hiddenFromLegend;
};

HistoryChart::HistoryChart(ui::TProgressBox* progress, QWidget* parent)
    : QWidget(parent), d(new Private), m_progress(progress)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("HistoryPanel"));
    buildPanel(m_panel);
    layout->addWidget(m_panel);

    // The chart is made without a parent and then handed to the view, which takes ownership of it.
    d->chart = new QChart;
    d->chart->setBackgroundBrush(Qt::white);
    // Numbers as the rest of the program writes them (the default locale's decimal sign).
    d->chart->setLocalizeNumbers(true);
    d->chart->legend()->setAlignment(Qt::AlignBottom);
    d->view = new QChartView(d->chart, this);
    d->view->setObjectName(QStringLiteral("Chart1"));
    d->view->setRenderHint(QPainter::Antialiasing);
    // Dragging a rectangle zooms in; isZoomed and undoZoom work on the result.
    d->view->setRubberBand(QChartView::RectangleRubberBand);
    d->view->setToolTip(
        QStringLiteral("Sleep muis van linksboven naar rechtsonder om in te zoomen, Esc om uit te zoomen"));
    layout->addWidget(d->view, 1);
    // Both axes are made once here; each build only restyles them and sets their ranges.
    d->dates = new QDateTimeAxis(d->chart);
    d->dates->setLabelsAngle(-90);
    d->values = new QValueAxis(d->chart);
    d->chart->addAxis(d->dates, Qt::AlignBottom);
    d->chart->addAxis(d->values, Qt::AlignLeft);

    m_title = QStringLiteral("Prijshistorie");
    d->chart->setTitle(m_title);
}

HistoryChart::~HistoryChart()
{
    delete d;
}

void HistoryChart::buildPanel(QWidget* panel)
{
    // The choices above, the pages below: side by side they were wider than a small screen.
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    m_measure = new kv::ui::DropDown(panel);
    m_measure->setObjectName(QStringLiteral("HistoryCBox"));
    m_measure->addItems({QStringLiteral("Prijzen"), QStringLiteral("Prijzen gem.veiling"),
                         QStringLiteral("Prijzen  vs. veiling"), QStringLiteral("Aantallen")});
    row->addWidget(m_measure);
    // Every option box starts checked and sits on the first row after the drop-down.
    auto box = [panel, row](const char* name, const char* text, const char* hint) {
        auto* c = new QCheckBox(QString::fromUtf8(text), panel);
        c->setObjectName(QLatin1String(name));
        c->setToolTip(QString::fromUtf8(hint));
        c->setChecked(true);
        row->addWidget(c);
        return c;
    };
    m_perArtikel = box("PerArtikelCBox", "Per Artikel/Cultivar", "Alle stuksprijzen per artikel/cultivar en partij");
    m_avgAll = box("AvgAllCBox", "Alles gemiddeld", "Gemiddelde van alle Artikelen/Cultivars");
    m_artikelAvg = box("ArtikelAvgCBox", "Artikel gemiddeld", "Per Artikel/Cultivar gemiddeld");
    m_weighted = box("WAvgCbox", "Gewogen gemiddelden", "Gewogen gemiddelden gebaseerd op aantal");
    m_noZero = box("NoZeroCBox", "Geen 0", "0 en/niet ingevulde waarden weglaten");
    row->addStretch(1);
    row = new QHBoxLayout;
    rows->addLayout(row);

    auto* perLabel = new QLabel(QStringLiteral("Per Pag"), panel);
    row->addWidget(perLabel);
    m_perPage = new kv::ui::WholeNumberBox(panel);
    m_perPage->setObjectName(QStringLiteral("PerPageSpinEdit"));
    // Defaults to 4 lines a page; the minimum of 1 keeps the page count division away from zero
    // lines a page.
    m_perPage->setRange(1, 9999);
    m_perPage->setValue(4);
    m_perPage->setToolTip(QStringLiteral("Aantal staven/staafgroepen per grafiekpagina"));
    perLabel->setBuddy(m_perPage);
    row->addWidget(m_perPage);

    // go is connected to clicked; the page buttons can pass targets out of range, such as 0 on
    // page 1, because ShowHistoryPage clamps them.
    auto button = [this, panel, row](const char* name, const char* text, const char* hint, auto go) {
        auto* b = new QToolButton(panel);
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        connect(b, &QToolButton::clicked, this, go);
        row->addWidget(b);
        return b;
    };
    m_first = button("HistFirstButton", "|<", "Eerste pagina", [this] { ShowHistoryPage(1); });
    m_prior = button("HistPriorButton", "<", "Vorige pagina", [this] { ShowHistoryPage(m_page - 1); });
    m_next = button("HistNextButton", ">", "Volgende pagina", [this] { ShowHistoryPage(m_page + 1); });
    m_last = button("HistLastButton", ">|", "Laatste pagina", [this] { ShowHistoryPage(m_pageCount); });
    m_pageLabel = new QLabel(panel);
    m_pageLabel->setObjectName(QStringLiteral("Label5"));
    row->addWidget(m_pageLabel);
    row->addStretch(1);

    // Each toggle and each spin box change rebuilds the current page through optionChanged.
    for (QCheckBox* c : {m_perArtikel, m_avgAll, m_artikelAvg, m_weighted, m_noZero})
        connect(c, &QCheckBox::toggled, this, &HistoryChart::optionChanged);
    connect(m_perPage, &QSpinBox::valueChanged, this, &HistoryChart::optionChanged);
    // activated fires only on a user choice, so reset's setCurrentIndex causes no rebuild. The
    // blocker stops the spin box change from causing a second rebuild through optionChanged, so
    // the page is built once.
    connect(m_measure, &QComboBox::activated, this, [this] {
        if (measure() == PrijzenVsVeiling) {
            // One list or article a page, with its two lines.
            const QSignalBlocker block(m_perPage);
            m_perPage->setValue(1);
        }
        ShowHistoryPage(m_page);
    });
}

HistoryChart::Measure HistoryChart::measure() const
{
    // An index of -1 (nothing selected) becomes Prijzen, which keeps kAxes[m] in range.
    return Measure(std::clamp(m_measure->currentIndex(), 0, 3));
}

void HistoryChart::setAllLists(bool all)
{
    m_allLists = all;
}

void HistoryChart::reset()
{
    // Setting the index in code does not emit activated, so nothing is rebuilt until the next
    // ShowHistoryPage.
    m_measure->setCurrentIndex(Prijzen);
    m_seriesTotal = 0;
}

void HistoryChart::optionChanged()
{
    // While the drop-down has focus, option signals do not rebuild the chart; the drop-down's
    // activated handler does that instead.
    if (m_building || m_measure->hasFocus())
        return;
    ShowHistoryPage(m_page);
}

void HistoryChart::ShowHistoryPage(int page)
{
    // Nothing is drawn while the page is hidden or while a build is running.
    if (!m_active || m_building)
        return;
    // Uses the total from the last build. For example, asking for page 7 when there are 5 pages
    // gives 5, and asking for 0 gives 1; the outer max also gives 1 when the count is 0.
    m_pageCount = historyPageCount(m_seriesTotal, m_perPage->value());
    m_page = std::max(1, std::min(page, m_pageCount));
    BuildHistoryChart();
    m_first->setEnabled(m_page > 1);
    m_prior->setEnabled(m_page > 1);
    m_next->setEnabled(m_page < m_pageCount);
    m_last->setEnabled(m_page < m_pageCount);
}

void HistoryChart::UpdateHistoryTitles()
{
    // UpdateHistoryTitles runs before m_building is set, so without this blocker, forcing the box
    // checked would emit toggled and start a second build from inside this one.
    const QSignalBlocker block1(m_avgAll);
    m_perArtikel->setEnabled(!m_allLists);
    if (m_allLists)
        m_avgAll->setChecked(true);
    m_avgAll->setEnabled(!m_allLists);
    // "Artikel gemiddeld" counts only with "Per Artikel/Cultivar" checked and not all lists.
    m_artikelAvg->setEnabled(m_perArtikel->isChecked() && m_perArtikel->isEnabled());
    const Measure m = measure();
    // Weighting applies only to Prijzen with at least one average shown.
    m_weighted->setEnabled(m == Prijzen && (m_avgAll->isChecked() || m_artikelAvg->isChecked()));

    const QString currency = QLocale().currencySymbol();
    switch (m) {
    case PrijzenVsVeiling:
        m_title = QStringLiteral("Prijs vergeleken met gem. prijs veiling [%1]").arg(currency);
        break;
    case Aantallen:
        m_title = QStringLiteral("Historie geleverde aantallen");
        break;
    default:
        // Covers Prijzen and PrijzenGemVeiling: the drop-down's text plus the currency symbol.
        m_title = m_measure->currentText() + QStringLiteral(" [%1]").arg(currency);
        break;
    }
    QStringList parts;
    if (m_allLists)
        parts << QStringLiteral("Gemiddeld per schema");
    if (m_weighted->isChecked() && m == Prijzen)
        parts << QStringLiteral("Gewogen gemiddelden (naar aantallen)");
    if (m_artikelAvg->isEnabled() && m_artikelAvg->isChecked())
        parts << QStringLiteral("Gemiddelden per Artikel/Cultivar");
    m_subtitle = parts.join(QStringLiteral("  -  "));
    // The title is rich text; escaping keeps a "&" or "<" in the texts from breaking the markup.
    QString html = QStringLiteral("<span style=\"font-size:18px; font-weight:bold\">%1</span>").arg(m_title.toHtmlEscaped());
    if (!m_subtitle.isEmpty())
        html += QStringLiteral("<br/>") + m_subtitle.toHtmlEscaped();
    d->chart->setTitle(html);
}

void HistoryChart::BuildHistoryChart()
{
    UpdateHistoryTitles();
    // From here on, any optionChanged or ShowHistoryPage call caused by this build returns at
    // once, and the disabled panel stops the user from changing options.
    m_building = true;
    m_pageCount = 1;
    util::WaitCursor wait;
    m_panel->setEnabled(false);
    QChart* chart = d->chart;
    // removeAllSeries deletes the series, so the list of hidden ones is cleared along with them to
    // leave no dangling pointers.
    chart->removeAllSeries();
    d->hiddenFromLegend.clear();
    // The axes stay: only their look follows the measure.
    const Measure m = measure();
    const AxisLook& look = kAxes[m];
    d->values->setTitleText(QString::fromUtf8(look.title));
    // Gives a printf-style format: 2 decimals becomes "%.2f", and 0 for Aantallen becomes "%.0f".
    d->values->setLabelFormat(QStringLiteral("%.%1f").arg(look.decimals));
    // With all lists the year is left out of the date labels.
    d->dates->setFormat(m_allLists ? QStringLiteral("dd MMM") : QStringLiteral("dd MMM yy"));
    const QColor gridColour = m_blackWhite ? QColor(Qt::black) : kGrey;
    d->values->setGridLineColor(gridColour);
    d->dates->setGridLineColor(gridColour);

    // The inner catch sets m_seriesTotal to 0 on any exception from the row source and then
    // rethrows it; this outer catch handles exceptions derived from std::exception, from the read
    // or from building the lines.
    try {
        m_progress->setCaption(m_allLists                  ? QStringLiteral(" Moment, doorlopen Schema\"s....")
                               : m_perArtikel->isChecked() ? QStringLiteral(" Moment, doorlopen Partijen database....")
                                                           : QStringLiteral(" Moment, bepalen Schema gemiddelde...."));
        m_progress->show();
        m_progress->setPosition(0);
        std::vector<HistoryRow> rows;
        try {
            // Without a source, rows stays empty and the builder gets no rows.
            if (m_source)
                rows = m_source(*m_progress);
        } catch (...) {
            m_seriesTotal = 0; // nothing was read, so no line is drawn on any page
            throw;
        }
        switch (m) {
        case Prijzen:
            addSeriesSet(rows, HistoryMeasure::StemPrice, Qt::SolidLine, 3, false, true);
            break;
        case PrijzenGemVeiling:
            addSeriesSet(rows, HistoryMeasure::AuctionPrice, Qt::DashDotLine, 2, true, true);
            break;
        // Two sets are drawn: auction prices as dash-dot lines with hollow markers left out of the
        // legend, then stem prices. The second call's total replaces the first one's in
        // m_seriesTotal.
        case PrijzenVsVeiling:
            addSeriesSet(rows, HistoryMeasure::AuctionPrice, Qt::DashDotLine, 2, true, false);
            addSeriesSet(rows, HistoryMeasure::StemPrice, Qt::SolidLine, 3, false, true);
            break;
        case Aantallen:
            addSeriesSet(rows, HistoryMeasure::Stems, Qt::SolidLine, 3, false, true);
            break;
        }
    } catch (const std::exception&) {
        // The chart keeps the lines built so far.
    }
    // Reached both after a full build and after a caught std::exception.
    ui::HideProgressBox(*m_progress);

    // Both axes span every point drawn.
    qreal minX = std::numeric_limits<qreal>::max(), maxX = std::numeric_limits<qreal>::lowest();
    qreal maxY = 0, minY = 0;
    for (QAbstractSeries* s : chart->series()) {
        for (const QPointF& p : static_cast<QLineSeries*>(s)->points()) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            maxY = std::max(maxY, p.y());
            minY = std::min(minY, p.y());
        }
    }
    // With no points both bounds become today, which gives the axis a valid range.
    if (minX > maxX) {
        const qreal today = msOf(QDate::currentDate());
        minX = maxX = today;
    }
    constexpr qreal day = 24.0 * 3600 * 1000;
    // One day of padding on each side. For example, points on a single date give a range two days
    // wide.
    d->dates->setRange(QDateTime::fromMSecsSinceEpoch(qint64(minX - day)), QDateTime::fromMSecsSinceEpoch(qint64(maxX + day)));
    // A tick a day at most, so no date is labelled twice.
    d->dates->setTickCount(int(std::clamp((maxX - minX) / day + 3, 2.0, 13.0)));
    // 10% headroom above the highest point; for example a top of 20 becomes 22 before nice
    // numbers. When no value is above 0 the top is 1.
    d->values->setRange(minY, maxY > 0 ? maxY * 1.1 : 1);
    d->values->applyNiceNumbers();
    // Legend markers exist only after the series are added, so they are hidden here, after the
    // build.
    for (QLineSeries* s : d->hiddenFromLegend) {
        for (QLegendMarker* marker : chart->legend()->markers(s))
            marker->setVisible(false);
    }

    // Recomputed from the total of this build; m_page is not clamped again here.
    m_pageCount = historyPageCount(m_seriesTotal, m_perPage->value());
    m_pageLabel->setText(QStringLiteral("Pagina %1 van %2").arg(m_page).arg(m_pageCount));
    m_panel->setEnabled(true);
    m_building = false;
}

void HistoryChart::addSeriesSet(const std::vector<HistoryRow>& rows, HistoryMeasure measure, Qt::PenStyle pen,
                                int width, bool markers, bool inLegend)
{
    HistoryOptions o;
    o.allLists = m_allLists;
    // With all lists, per-article is always off and average-all always on, whatever the boxes
    // show.
    o.perArticle = m_perArtikel->isChecked() && !m_allLists;
    o.averageAll = m_avgAll->isChecked() || m_allLists;
    o.articleAverage = m_artikelAvg->isChecked();
    o.weighted = m_weighted->isChecked();
    o.noZero = m_noZero->isChecked();
    o.perPage = m_perPage->value();
    // The builder returns only the lines of the current page, plus the total number of lines over
    // all pages.
    const HistorySet set = HistoryBuilder(o, measure).build(rows, m_page);
    m_progress->setPosition(50);

    for (const HistorySeries& hs : set.series) {
        auto* line = new QLineSeries;
        line->setName(hs.title);
        QPen linePen = line->pen();
        linePen.setStyle(pen);
        // The all-averaged line is grey (black in black and white) at the given width and gets no
        // marker; every other line gets a colour and marker chosen by its index.
        if (hs.kind == HistorySeries::AllAveraged) {
            linePen.setColor(m_blackWhite ? QColor(Qt::black) : kGrey);
            linePen.setWidth(width);
        } else {
            const QColor colour = m_blackWhite ? QColor(Qt::black) : kColours[hs.index % kColourCount];
            linePen.setColor(colour);
            const Marker shape = kMarkers[hs.index % int(std::size(kMarkers))];
            // With markers: a white fill and a coloured outline at size 7; otherwise a coloured
            // fill and a black outline at size 9.
            if (markers) {
                line->setLightMarker(markerImage(shape, Qt::white, colour));
                line->setMarkerSize(7);
            } else {
                line->setLightMarker(markerImage(shape, colour, Qt::black));
                line->setMarkerSize(9);
            }
        }
        line->setPen(linePen);
        for (const HistoryPoint& p : hs.points)
            line->append(msOf(p.date), p.value);
        d->chart->addSeries(line);
        // The axes were added to the chart on their own, so each series must be attached to both
        // or its points would not map onto them.
        line->attachAxis(d->dates);
        line->attachAxis(d->values);
        if (!inLegend)
            d->hiddenFromLegend.append(line);
    }
    m_seriesTotal = set.seriesTotal;
}

bool HistoryChart::isZoomed() const
{
    return d->chart->isZoomed();
}

void HistoryChart::undoZoom()
{
    d->chart->zoomReset();
}

QChart* HistoryChart::chart() const
{
    return d->chart;
}

QWidget* HistoryChart::chartView() const
{
    return d->view;
}

QList<HistoryChart::DrawnSeries> HistoryChart::drawnSeries() const
{
    QList<DrawnSeries> result;
    for (QAbstractSeries* s : d->chart->series()) {
        // This cast holds because this file adds only QLineSeries to the chart. Legend membership
        // is read back from hiddenFromLegend.
        auto* line = static_cast<QLineSeries*>(s);
        result.append({line->name(), !d->hiddenFromLegend.contains(line), line->points()});
    }
    return result;
}

} // namespace kv::core
