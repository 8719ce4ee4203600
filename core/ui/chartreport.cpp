/*
 * Turns an on-screen chart into an SVG drawing and places it as the only detail band of a report
 * page. CopyChartToReport captures the drawing and the page number for the footer. The detail band
 * is sized by chartRectMm and draws the stored bytes into that band, and prepare lays out one
 * detail row. Without a captured drawing the band stays blank.
 */
#include "core/ui/chartreport.h"

#include <QBuffer>
#include <QChart>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QSvgGenerator>

namespace kv::core {

namespace {

// The title band, the page footer and a little air.
constexpr double kTitleMm = 24;
// Millimetre sizes that chartRectMm subtracts from the paper height.
constexpr double kFooterMm = 7;
constexpr double kAirMm = 2;

TJQrepForm::Info titled(TJQrepForm::Info info)
{
    info.title = QStringLiteral("Afleveringsanalyse-grafiek");
    return info;
}

} // namespace

QByteArray chartDrawing(QChart& chart)
{
    // Drawn as it stands on screen: the report scales the drawing to its place. A chart rebuilt just
    // now lays its items out first.
    QCoreApplication::sendPostedEvents();
    if (chart.layout())
        chart.layout()->activate();
    // geometry is in scene coordinates, so rendering exactly that rectangle onto a view box
    // starting at 0,0 captures just the chart.
    const QRectF area = chart.geometry();
    const QBrush oldBackground = chart.backgroundBrush();
    const bool oldShadow = chart.isDropShadowEnabled();
    // The white background and the absent shadow apply only to the capture; both are restored
    // after the painter has finished.
    chart.setBackgroundBrush(Qt::white);
    chart.setDropShadowEnabled(false);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(area.size().toSize());
    svg.setViewBox(QRectF(QPointF(0, 0), area.size()));
    svg.setTitle(QStringLiteral("Grafiek"));
    {
        QPainter painter(&svg);
        painter.setRenderHint(QPainter::Antialiasing);
        if (QGraphicsScene* scene = chart.scene())
            scene->render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    }
    chart.setBackgroundBrush(oldBackground);
    chart.setDropShadowEnabled(oldShadow);
    return buffer.data();
}

TJQAflevChartRepForm::TJQAflevChartRepForm(Info info, QString listDescr)
    : TJQSchedRepForm(titled(std::move(info)), std::move(listDescr))
{
    report::BandReport& r = report();
    // Every detail row is as tall as the chart area, so the single row fills the page below the
    // title.
    r.detailHeight = [this](int) { return chartRectMm().height(); };
    r.detail = {1, [this](report::PageCanvas& c, const QRectF& band, const report::BandContext&) {
                    if (!m_drawing.isEmpty())
                        c.drawing(band, m_drawing);
                }};
}

QRectF TJQAflevChartRepForm::chartRectMm() const
{
    const report::BandReport& r = report();
    const QSizeF paper = r.emptyReport().paperMm();
    const double top = r.marginMm() + kTitleMm;
    // Height is what remains after both margins, the title band, the footer and the air. For
    // example, 210 mm paper with 10 mm margins gives 210 - 20 - 24 - 7 - 2 = 157 mm.
    const double height = paper.height() - 2 * r.marginMm() - kTitleMm - kFooterMm - kAirMm;
    return QRectF(r.marginMm(), top, r.bandWidthMm(), height);
}

void TJQAflevChartRepForm::CopyChartToReport(QChart& chart, int chartPage)
{
    m_drawing = chartDrawing(chart);
    setFooterPage(chartPage);
}

report::PreparedReport TJQAflevChartRepForm::prepare()
{
    // One detail row, holding the single chart.
    return report().prepare(1);
}

} // namespace kv::core
