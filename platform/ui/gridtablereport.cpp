#include "platform/ui/gridtablereport.h"

#include "platform/report/bandreport.h"
#include "platform/ui/reportpreview.h"

#include <QEventLoop>
#include <QLocale>
#include <QPointer>

namespace kv::ui {

namespace {

PreviewShower& shower()
{
    static PreviewShower s;
    return s;
}

constexpr double kRowMmPerPoint = 0.5; // row height: half a millimetre per point of the font

} // namespace

report::PreparedReport gridTableReport(const GridTable& table, const report::TablePrintSettings& settings,
                                       const QDateTime& printedAt)
{
    using namespace report;
    BandReport r(QPageSize(QPageSize::A4), settings.orientation, settings.marginMm);
    r.reportTitle = settings.title;
    const double width = r.bandWidthMm();
    const int columns = int(table.captions.size());

    // Column edges in mm: screen widths scaled to the page, or at 0.26 mm a pixel when not fitted.
    double screenTotal = 0;
    for (int c = 0; c < columns; ++c) {
        screenTotal += c < int(table.widths.size()) ? qMax(1, table.widths[c]) : 80;
    }
    const double scale = settings.fitToWidth && screenTotal > 0 ? width / screenTotal : 0.26;
    std::vector<double> lefts;
    std::vector<double> widths;
    double x = 0;
    for (int c = 0; c < columns; ++c) {
        const double w = (c < int(table.widths.size()) ? qMax(1, table.widths[c]) : 80) * scale;
        lefts.push_back(x);
        widths.push_back(w);
        x += w;
    }
    const double rowMm = settings.fontPoints * kRowMmPerPoint;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(settings.fontPoints);
    QFont bold(font);
    bold.setBold(true);
    const QLocale dutch(QLocale::Dutch);
    const auto alignment = [&](int c) {
        const Qt::Alignment a = c < int(table.alignments.size()) ? table.alignments[c] : Qt::AlignLeft;
        return int((a & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    };
    const auto drawCells = [&](PageCanvas& canvas, double top, const QStringList& cells, int row) {
        for (int c = 0; c < columns && c < cells.size(); ++c) {
            if (lefts[c] >= width) {
                break; // a column beyond the paper is left out when the table is not fitted
            }
            const QRectF rect(settings.marginMm + lefts[c] + 0.5, top, qMin(widths[c], width - lefts[c]) - 1, rowMm);
            const QString text = cells.at(c);
            QVariant value = text;
            if (row >= 0 && (alignment(c) & Qt::AlignRight)) {
                bool ok = false;
                const double number = dutch.toDouble(QString(text).remove(dutch.groupSeparator()), &ok);
                if (ok) {
                    value = number;
                }
            }
            if (row >= 0) {
                canvas.cell(rect, text, row, c, value, alignment(c));
            } else {
                canvas.text(rect, text, alignment(c));
            }
        }
    };

    if (!settings.title.isEmpty()) {
        r.title = {settings.fontPoints * 1.2, [&](PageCanvas& c, const QRectF& mm, const BandContext&) {
                       QFont t(bold);
                       t.setPointSizeF(settings.fontPoints * 1.6);
                       c.setFont(t);
                       c.text(mm, settings.title, Qt::AlignLeft | Qt::AlignTop);
                       c.setFont(font);
                   }};
    }
    r.columnHeader = {rowMm + 1, [&](PageCanvas& c, const QRectF& mm, const BandContext&) {
                          c.setFont(bold);
                          drawCells(c, mm.top(), table.captions, -1);
                          c.line(QPointF(mm.left(), mm.top() + rowMm + 0.5), QPointF(mm.left() + qMin(x, width), mm.top() + rowMm + 0.5));
                          c.setFont(font);
                      }};
    r.detail = {rowMm, [&](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                    const bool group = ctx.row < int(table.groupRows.size()) && table.groupRows[ctx.row];
                    if (group) {
                        c.setFont(bold);
                        c.fill(QRectF(mm.left(), mm.top(), qMin(x, width), rowMm), QColor(230, 230, 230));
                        c.text(QRectF(mm.left() + 0.5, mm.top(), width - 1, rowMm),
                               table.rows[ctx.row].value(0), Qt::AlignLeft | Qt::AlignVCenter);
                        c.setFont(font);
                    } else {
                        c.setFont(font);
                        drawCells(c, mm.top(), table.rows[ctx.row], ctx.row);
                    }
                }};
    if (!table.footer.isEmpty()) {
        r.summary = {rowMm + 1, [&](PageCanvas& c, const QRectF& mm, const BandContext&) {
                         c.line(QPointF(mm.left(), mm.top() + 0.3), QPointF(mm.left() + qMin(x, width), mm.top() + 0.3));
                         c.setFont(bold);
                         drawCells(c, mm.top() + 0.8, table.footer, -1);
                         c.setFont(font);
                     }};
    }
    if (settings.printDate) {
        const QString printed = QStringLiteral("Afgedrukt op: ") + dutch.toString(printedAt, QStringLiteral("dd-MM-yyyy HH:mm"));
        r.pageFooter = {6, [&, printed](PageCanvas& c, const QRectF& mm, const BandContext& ctx) {
                            c.setFont(font);
                            c.text(mm, printed, Qt::AlignLeft | Qt::AlignBottom);
                            c.text(mm, QStringLiteral("Pagina %1").arg(ctx.page), Qt::AlignRight | Qt::AlignBottom);
                        }};
    }
    return r.prepare(int(table.rows.size()));
}

void showPreviewModal(const report::PreparedReport& report, QWidget* parent)
{
    if (shower()) {
        shower()(report, parent);
        return;
    }
    auto* form = new TJQPreviewForm(report, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowFlag(Qt::Window);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    loop.exec();
}

PreviewShower setPreviewShower(PreviewShower s)
{
    PreviewShower previous = std::move(shower());
    shower() = std::move(s);
    return previous;
}

void PreviewGridReport(const DataGrid& grid, const report::TablePrintSettings& settings, QWidget* parent)
{
    showPreviewModal(gridTableReport(grid.table(), settings), parent);
}

} // namespace kv::ui
