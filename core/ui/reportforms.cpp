/*
 * Builds a base report on an A4 page. Its title band draws a painted logo, the program name with
 * its version, the report title and a navy-framed box whose contents come from the virtual
 * drawBox. When requested, a footer band adds the print time and the page number. TJQSchedRepForm
 * uses landscape and fills the box with "Lijst:" and its list description.
 */
#include "core/ui/reportforms.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace kv::core {

namespace {

const QColor kNavy(0, 0, 128);
// Band heights passed to the report.
constexpr double kTitleBandMm = 24;
constexpr double kFooterBandMm = 7;

} // namespace

// Paints the logo again on every call, and the title band calls it each time it draws.
QImage TJQrepForm::logo()
{
    // A navy tile with a green leaf and the program's initial.
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kNavy);
    p.drawRoundedRect(QRectF(0, 0, 160, 160), 24, 24);
    p.setBrush(QColor(60, 170, 80));
    QPainterPath leaf;
    leaf.moveTo(30, 130);
    leaf.cubicTo(30, 60, 90, 30, 135, 25);
    leaf.cubicTo(130, 80, 100, 130, 30, 130);
    p.drawPath(leaf);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(80);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 160, 160), Qt::AlignCenter, QStringLiteral("K"));
    return image;
}

TJQrepForm::TJQrepForm(Info info, QPageLayout::Orientation orientation)
    : m_info(std::move(info)), m_report(QPageSize(QPageSize::A4), orientation, 12.7)
{
    m_report.reportTitle = m_info.title;
    // The band lambdas capture this and run when the report renders. By then construction has
    // finished, so drawBox reaches the subclass override, and the form must outlive that
    // rendering.
    m_report.title = {kTitleBandMm, [this](report::PageCanvas& c, const QRectF& band, const report::BandContext&) {
                          const QString program = QStringLiteral("Kolvanta EAB");
                          c.image(QRectF(band.left(), band.top(), 18, 18), logo()); // QRImageEAB
                          c.setFont(QFont(QStringLiteral("Liberation Sans"), 14, QFont::Bold));
                          c.text(QRectF(band.left() + 21, band.top(), 70, 8), program); // QRLabelKolvanta
                          c.setFont(QFont(QStringLiteral("Liberation Sans"), 8));
                          c.text(QRectF(band.left() + 21, band.top() + 8, 70, 5),
                                 (program + QLatin1Char(' ') + m_info.version).trimmed()); // QRLabel47
                          c.setFont(QFont(QStringLiteral("Liberation Sans"), 14, QFont::Bold));
                          const double boxWidth = 80;
                          // The title leaves room for the box: with a band 272 wide, the width is
                          // 272 - 80 - 25 = 167.
                          c.text(QRectF(band.left() + 21, band.top() + 13, band.width() - boxWidth - 25, 8),
                                 m_info.title); // QRSysRepTitle
                          const QRectF box(band.right() - boxWidth, band.top() + 1, boxWidth, 16);
                          c.frame(box, 0.8, kNavy); // ScheduleBoxQRShape
                          c.setFont(QFont(QStringLiteral("Liberation Sans"), 10));
                          drawBox(c, box);
                      }};
    if (m_info.doPageFooter) {
        // The print time is formatted once at construction, so every page shows the same time.
        const QString printed =
            QStringLiteral("Afgedrukt op: ") + QLocale(QLocale::Dutch).toString(m_info.printedAt, QStringLiteral("dd-MM-yyyy HH:mm"));
        m_report.pageFooter = {kFooterBandMm, [this, printed](report::PageCanvas& c, const QRectF& band,
                                                              const report::BandContext& ctx) {
                                   c.setFont(QFont(QStringLiteral("Liberation Sans"), 8));
                                   c.line(band.topLeft() + QPointF(0, 1), band.topRight() + QPointF(0, 1), 0.2);
                                   c.text(band, printed, Qt::AlignLeft | Qt::AlignBottom);
                                   // A positive m_footerPage overrides the page number from the
                                   // render context.
                                   c.text(band, QStringLiteral("Pagina %1").arg(m_footerPage > 0 ? m_footerPage : ctx.page), Qt::AlignRight | Qt::AlignBottom);
                               }};
    }
}

TJQrepForm::~TJQrepForm() = default;

// The base form leaves the framed box empty.
void TJQrepForm::drawBox(report::PageCanvas&, const QRectF&) {}

TJQSchedRepForm::TJQSchedRepForm(Info info, QString listDescr)
    : TJQrepForm(std::move(info), QPageLayout::Landscape), m_listDescr(std::move(listDescr))
{
}

void TJQSchedRepForm::drawBox(report::PageCanvas& canvas, const QRectF& box)
{
    canvas.setFont(QFont(QStringLiteral("Liberation Sans"), 10, QFont::Bold));
    // The label is inset 3 on the left and 2 at the top and bottom; a box 16 high gives a label 12
    // high.
    const QRectF label(box.left() + 3, box.top() + 2, 15, box.height() - 4);
    canvas.text(label, QStringLiteral("Lijst:"), Qt::AlignLeft | Qt::AlignVCenter); // ScheduleQRLabel
    canvas.setFont(QFont(QStringLiteral("Liberation Sans"), 10));
    // The description fills the rest of the box: for a box 80 wide, label.right is left + 18, so
    // the width is 80 - 18 - 4 = 58.
    canvas.text(QRectF(label.right() + 1, label.top(), box.right() - label.right() - 4, label.height()), m_listDescr,
                Qt::AlignLeft | Qt::AlignVCenter); // ScheduleNameQRDBText
}

} // namespace kv::core
