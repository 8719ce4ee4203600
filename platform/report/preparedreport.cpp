#include "platform/report/preparedreport.h"

#include <QPen>

namespace kv::report {

namespace {

// Drawing units of a page: hundredths of a millimetre, so that pixel-sized fonts stay exact on
// every device the recording is played to.
constexpr double kUnitsPerMm = 100.0;

double pointsToUnits(double points) { return points * 25.4 / 72.0 * kUnitsPerMm; }

QRectF toUnits(const QRectF& mm)
{
    return QRectF(mm.x() * kUnitsPerMm, mm.y() * kUnitsPerMm, mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm);
}

QRectF toMm(const QRectF& units)
{
    return QRectF(units.x() / kUnitsPerMm, units.y() / kUnitsPerMm, units.width() / kUnitsPerMm,
                  units.height() / kUnitsPerMm);
}

// The recording's device pixels per millimetre.
double pictureDeviceMm(const QPicture& picture) { return picture.logicalDpiX() / 25.4; }

} // namespace

double pictureUnitsPerMm() { return kUnitsPerMm; }

PreparedReport::PreparedReport(QPageSize pageSize, QPageLayout::Orientation orientation)
    : m_pageSize(std::move(pageSize)), m_orientation(orientation)
{
}

QSizeF PreparedReport::paperMm() const
{
    const QSizeF size = m_pageSize.size(QPageSize::Millimeter);
    return m_orientation == QPageLayout::Landscape ? size.transposed() : size;
}

QPageLayout PreparedReport::pageLayout() const
{
    return QPageLayout(m_pageSize, m_orientation, QMarginsF(0, 0, 0, 0));
}

ReportPage& PreparedReport::addPage()
{
    m_pages.append(std::make_shared<ReportPage>());
    return *m_pages.last();
}

void PreparedReport::play(int index, QPainter& painter, const QRectF& target) const
{
    const ReportPage& p = page(index);
    const QSizeF paper = paperMm();
    // Qt plays a recording at the target's resolution itself: scale only what the target asks beyond it.
    const double perMm = painter.device() ? painter.device()->logicalDpiX() / 25.4 : pictureDeviceMm(p.picture);
    const double perMmY = painter.device() ? painter.device()->logicalDpiY() / 25.4 : perMm;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / (paper.width() * perMm), target.height() / (paper.height() * perMmY));
    painter.drawPicture(0, 0, p.picture);
    painter.restore();
}

QImage PreparedReport::render(int index, int widthPx) const
{
    const QSizeF paper = paperMm();
    const int heightPx = qMax(1, qRound(widthPx * paper.height() / paper.width()));
    QImage image(qMax(1, widthPx), heightPx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    play(index, painter, QRectF(0, 0, image.width(), image.height()));
    return image;
}

QList<int> PreparedReport::findText(const QString& text, Qt::CaseSensitivity cs) const
{
    QList<int> found;
    if (text.isEmpty()) {
        return found;
    }
    for (int i = 0; i < m_pages.size(); ++i) {
        for (const PageText& t : m_pages.at(i)->texts) {
            if (t.text.contains(text, cs)) {
                found.append(i + 1);
                break;
            }
        }
    }
    return found;
}

PageCanvas::PageCanvas(PreparedReport& report, ReportPage& page)
    : m_page(page), m_paperMm(report.paperMm())
{
    m_painter.begin(&m_page.picture);
    const double perUnit = pictureDeviceMm(m_page.picture) / kUnitsPerMm;
    m_painter.scale(perUnit, perUnit);
    m_painter.setRenderHint(QPainter::Antialiasing);
    // Fix the recording's extent to the paper, so that every page plays at the same scale.
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(QRectF(0, 0, m_paperMm.width() * kUnitsPerMm, m_paperMm.height() * kUnitsPerMm));
    m_painter.setPen(QPen(Qt::black));
    setFont(QFont(QStringLiteral("Liberation Sans"), 10));
}

PageCanvas::~PageCanvas() { finish(); }

void PageCanvas::finish()
{
    if (m_painter.isActive()) {
        m_painter.end();
    }
}

void PageCanvas::setFont(const QFont& font)
{
    QFont f(font);
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    f.setPixelSize(qMax(1, qRound(pointsToUnits(points))));
    f.setHintingPreference(QFont::PreferNoHinting);
    m_painter.setFont(f);
}

QRectF PageCanvas::text(const QRectF& mm, const QString& text, int flags)
{
    const QRectF units = toUnits(mm);
    QRectF bounds;
    m_painter.setPen(QPen(Qt::black));
    m_painter.drawText(units, flags, text, &bounds);
    const QRectF took = toMm(bounds);
    if (!text.trimmed().isEmpty()) {
        const double points = m_painter.font().pixelSize() / kUnitsPerMm / 25.4 * 72.0;
        m_page.texts.append({took, text, points});
    }
    return took;
}

QRectF PageCanvas::cell(const QRectF& mm, const QString& value, int row, int column, const QVariant& typed, int flags)
{
    const int before = int(m_page.texts.size());
    const QRectF took = text(mm, value, flags);
    m_page.cells.append({row, column, typed, int(m_page.texts.size()) > before ? before : -1});
    return took;
}

void PageCanvas::line(const QPointF& fromMm, const QPointF& toMm, double widthMm, const QColor& colour)
{
    m_painter.setPen(QPen(colour, widthMm * kUnitsPerMm));
    m_painter.drawLine(fromMm * kUnitsPerMm, toMm * kUnitsPerMm);
}

void PageCanvas::frame(const QRectF& mm, double widthMm, const QColor& colour)
{
    m_painter.setPen(QPen(colour, widthMm * kUnitsPerMm));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(toUnits(mm));
}

void PageCanvas::fill(const QRectF& mm, const QColor& colour)
{
    m_painter.fillRect(toUnits(mm), colour);
}

void PageCanvas::image(const QRectF& mm, const QImage& image)
{
    m_painter.drawImage(toUnits(mm), image);
    m_page.images.append({mm, image});
}

} // namespace kv::report
