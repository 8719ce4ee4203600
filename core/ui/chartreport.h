#pragma once

#include "core/ui/reportforms.h"

#include <QByteArray>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace kv::core {

// The chart as it stands on screen, as a vector drawing (SVG) on white.
QByteArray chartDrawing(QChart& chart);

// "Afleveringsanalyse-grafiek": one chart of the delivery analysis on the list page design in landscape,
// filling the page under the title band.
class TJQAflevChartRepForm : public TJQSchedRepForm
{
public:
    // The title of info is replaced by "Afleveringsanalyse-grafiek".
    TJQAflevChartRepForm(Info info, QString listDescr);

    // Where the chart stands on the page.
    QRectF chartRectMm() const;
    // Takes the chart's current page as the report's picture; `chartPage` prints in the page footer.
    void CopyChartToReport(QChart& chart, int chartPage);
    bool hasChart() const { return !m_drawing.isEmpty(); }

    report::PreparedReport prepare();

private:
    QByteArray m_drawing;
};

} // namespace kv::core
