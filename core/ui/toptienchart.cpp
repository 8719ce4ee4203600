/*
 * Shows buyer totals as horizontal bars, ten per page, with page buttons and a page label. setBars
 * stores the data and setPage moves between pages; both call draw. draw rebuilds the whole chart
 * from m_bars and m_page each time, so the two fields are the only state it reads. The Private
 * class holds the chart and its view.
 */
#include "core/ui/toptienchart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace kv::core {

// The chart objects are kept out of the header, which only forward-declares QChart.
class TopTienChart::Private
{
public:
    QChart* chart = nullptr;
    QChartView* view = nullptr;
};

TopTienChart::TopTienChart(QWidget* parent)
    : QWidget(parent), d(new Private)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->chart = new QChart;
    d->chart->setTitle(QStringLiteral("Kopers Top 10"));
    d->chart->legend()->hide();
    // The view takes ownership of the chart, so d->chart is never deleted directly.
    d->view = new QChartView(d->chart, this);
    d->view->setObjectName(QStringLiteral("DBChart1"));
    d->view->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(d->view, 1);

    auto* row = new QHBoxLayout;
    // Creates a tool button, connects its click to go and adds it to the button row.
    auto button = [this, row](const char* name, const char* text, auto go) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromUtf8(text));
        connect(b, &QToolButton::clicked, this, go);
        row->addWidget(b);
    };
    button("FirstPageBtn", "|<", [this] { setPage(1); });
    // No bounds check is needed here because setPage clamps, so "<" on page 1 does nothing.
    button("PriorPageBtn", "<", [this] { setPage(m_page - 1); });
    button("NextPageBtn", ">", [this] { setPage(m_page + 1); });
    button("LastPageBtn", ">|", [this] { setPage(pageCount()); });
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("PageLabel"));
    row->addWidget(m_pageLabel);
    row->addStretch(1);
    layout->addLayout(row);
    setFocusPolicy(Qt::StrongFocus);
    // The first draw shows an empty page and "Pagina 1 van 1".
    draw();
}

TopTienChart::~TopTienChart()
{
    delete d;
}

void TopTienChart::setBars(std::vector<Bar> bars, int decimals, const QString& axisTitle)
{
    m_bars = std::move(bars);
    m_decimals = decimals;
    m_axisTitle = axisTitle;
    // Keeps the current page when it still exists. Example: on page 3 with 12 new bars there are 2
    // pages, so the chart moves to page 2.
    m_page = std::clamp(m_page, 1, pageCount());
    draw();
}

int TopTienChart::pageCount() const
{
    // Rounds up, with at least one page. Example: 23 bars make 3 pages and 0 bars make 1.
    return std::max<int>(1, int((m_bars.size() + BarsPerPage - 1) / BarsPerPage));
}

void TopTienChart::setPage(int page)
{
    page = std::clamp(page, 1, pageCount());
    // Returns early for the same page, so no redraw happens.
    if (page == m_page)
        return;
    m_page = page;
    draw();
}

QWidget* TopTienChart::chartView() const
{
    return d->view;
}

QChart* TopTienChart::chart() const
{
    return d->chart;
}

QString TopTienChart::pageText() const
{
    return m_pageLabel->text();
}

// PageUp and PageDown page through the chart. Other keys go to QWidget. The widget needs focus,
// which the StrongFocus policy allows.
void TopTienChart::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_PageUp) {
        setPage(m_page - 1);
        return;
    }
    if (event->key() == Qt::Key_PageDown) {
        setPage(m_page + 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TopTienChart::draw()
{
    QChart* chart = d->chart;
    // Removing and re-adding everything means no series or axes from the previous page stay
    // attached.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);

    // Example: page 2 of 23 bars gives first = 10 and last = 20. The loop appends bars 19 down to
    // 10.
    const size_t first = size_t(m_page - 1) * BarsPerPage;
    const size_t last = std::min(m_bars.size(), first + BarsPerPage);
    auto* set = new QBarSet(m_axisTitle);
    QStringList labels;
    double top = 0;
    // The first bar of the page stands at the top.
    for (size_t i = last; i > first; --i) {
        const Bar& b = m_bars[i - 1];
        *set << b.value;
        labels << b.label;
        top = std::max(top, b.value);
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    chart->addSeries(series);

    auto* categories = new QBarCategoryAxis;
    // With no bars the axis gets one empty category, so the category axis is not left empty.
    categories->append(labels.isEmpty() ? QStringList{QString()} : labels);
    chart->addAxis(categories, Qt::AlignLeft);
    series->attachAxis(categories);
    auto* values = new QValueAxis;
    values->setTitleText(m_axisTitle);
    // The 15% headroom leaves room for the value labels outside the bar ends. A page of zero or no
    // values shows 0..1.
    values->setRange(0, top > 0 ? top * 1.15 : 1);
    // Any decimals other than 0 gives three decimals on the axis.
    values->setLabelFormat(m_decimals == 0 ? QStringLiteral("%.0f") : QStringLiteral("%.3f"));
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);

    m_pageLabel->setText(QStringLiteral("Pagina %1 van %2").arg(m_page).arg(pageCount()));
}

} // namespace kv::core
