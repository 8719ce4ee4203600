/*
 * Records report pages as lists of drawing operations in hundredths of a millimetre and plays them
 * back to any painter. A PageCanvas made over a page of a PreparedReport appends one PageOp per
 * drawing call, registers each distinct font once in the page's font list, and queues every
 * non-blank text, whose bounds in millimetres are only measured when page() is first asked for
 * that page. play scales the recorded units to the target rectangle and replays the ops in order,
 * carrying font and pen from one op to the next; a page with no ops but a recorded picture is
 * played from the picture. render and findText build on play and page, and TextMeasure measures
 * with the same unhinted page fonts the canvas records.
 */
#include "platform/report/preparedreport.h"

#include <QPaintEngine>
#include <QSvgRenderer>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>

#include <algorithm>

namespace kv::report {

namespace {

// Drawing units of a page: hundredths of a millimetre, so that pixel-sized fonts stay exact on
// every device the recording is played to.
constexpr double kUnitsPerMm = 100.0;

// A point is 25.4/72 mm, so 10 pt is 352.78 units.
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

// A font as pages draw it: its size in drawing units, not hinted, so that it measures the same on every device.
QFont pageFont(const QFont& font)
{
    QFont f(font);
    // A font sized in pixels reports a point size of -1, so it is taken as 10 pt.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    // 10 pt becomes 353 pixels (352.78 rounded); the floor of 1 keeps a tiny size valid.
    f.setPixelSize(qMax(1, qRound(pointsToUnits(points))));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The recording's device pixels per millimetre.
double pictureDeviceMm(const QPicture& picture) { return picture.logicalDpiX() / 25.4; }

// Where a text drawn into `units` with `flags` stands, as QPainter::drawText() lays it out. One line
// without tabs or mnemonics is measured directly, which is much cheaper than a layout.
QRectF textBounds(const QFontMetricsF& metrics, const QRectF& units, const QString& text, int flags)
{
    constexpr int kLayoutFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextShowMnemonic | Qt::TextExpandTabs
                                 | Qt::TextJustificationForced;
    // Any layout flag, line break, tab, ampersand, surrogate pair or character in the two ranges
    // marked right to left sends the text through Qt's full layout; only plain single-line text is
    // measured here.
    const bool oneLine = !(flags & kLayoutFlags)
                         && std::none_of(text.cbegin(), text.cend(), [](QChar c) {
                                return c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('&')
                                       || c == QChar::LineSeparator || c.isHighSurrogate()
                                       || (c.unicode() >= 0x0590 && c.unicode() < 0x0900) // right to left
                                       || (c.unicode() >= 0xFB1D && c.unicode() < 0xFF00);
                            });
    if (!oneLine)
        return metrics.boundingRect(units, flags, text);
    // The natural width is kept even when the text is wider than the box: a 5000-unit text
    // right-aligned in a 3000-unit box starts 2000 units left of it, which is how drawBoxedText
    // sees the overflow.
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
    double x = units.left();
    if (flags & Qt::AlignRight)
        x = units.right() - width;
    else if (flags & Qt::AlignHCenter)
        x = units.left() + (units.width() - width) / 2;
    double y = units.top();
    if (flags & Qt::AlignBottom)
        y = units.bottom() - height;
    else if (flags & Qt::AlignVCenter)
        y = units.top() + (units.height() - height) / 2;
    return QRectF(x, y, width, height);
}

// The outline of a text as drawText() lays it out in `rect`.
QPainterPath textOutline(const QFont& font, const QRectF& rect, int flags, const QString& text)
{
    QString laidOut = text;
    // drawText breaks at a newline, but QTextLayout breaks lines only at the line separator.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextOption option;
    option.setWrapMode((flags & Qt::TextWrapAnywhere) ? QTextOption::WrapAnywhere
                       : (flags & Qt::TextWordWrap)  ? QTextOption::WordWrap
                                                     : QTextOption::ManualWrap);
    QTextLayout layout(laidOut, font);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    // Lines are stacked from 0, since the total height is known only after the loop; the vertical
    // alignment is applied in the second pass.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    double top = rect.top();
    if (flags & Qt::AlignBottom)
        top = rect.bottom() - height;
    else if (flags & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - height) / 2;
    QPainterPath path;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const double width = line.naturalTextWidth();
        double x = rect.left();
        if (flags & Qt::AlignRight)
            x = rect.right() - width;
        else if (flags & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - width) / 2;
        // The separator is removed from each line so addText draws no glyph for it.
        path.addText(QPointF(x, top + line.y() + line.ascent()), font,
                     laidOut.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
    return path;
}

// A text that does not fit its box is cut at the box, as drawText() does on a page. For a drawing that
// keeps no clip (SVG) the text is drawn as its outline cut to the box.
void drawBoxedText(QPainter& painter, const QFont& font, const PageOp& op, bool clipByHand)
{
    if (clipByHand && !op.text.isEmpty()) {
        const QRectF bounds = textBounds(QFontMetricsF(font), op.rect, op.text, op.flags);
        // Half a unit of slack keeps rounding from sending a fitting text down the outline path.
        if (!op.rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(bounds)) {
            QPainterPath box;
            box.addRect(op.rect);
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(op.colour);
            // The outline is filled with the text colour and no pen, so it looks like drawn text.
            painter.drawPath(textOutline(font, op.rect, op.flags, op.text).intersected(box));
            painter.restore();
            return;
        }
    }
    painter.drawText(op.rect, op.flags, op.text);
}

} // namespace

double pictureUnitsPerMm() { return kUnitsPerMm; }

PreparedReport::PreparedReport(QPageSize pageSize, QPageLayout::Orientation orientation)
    : m_pageSize(std::move(pageSize)), m_orientation(orientation)
{
}

QSizeF PreparedReport::paperMm() const
{
    const QSizeF size = m_pageSize.size(QPageSize::Millimeter);
    // The size is transposed for landscape, matching bandWidthMm in the band report.
    return m_orientation == QPageLayout::Landscape ? size.transposed() : size;
}

QPageLayout PreparedReport::pageLayout() const
{
    // No margins: the ops already carry their places on the whole paper.
    return QPageLayout(m_pageSize, m_orientation, QMarginsF(0, 0, 0, 0));
}

ReportPage& PreparedReport::addPage()
{
    // Each page lives on the heap, so the returned reference stays valid while the list grows.
    m_pages.append(std::make_shared<ReportPage>());
    return *m_pages.last();
}

const ReportPage& PreparedReport::page(int index) const
{
    // page() is const yet fills in text bounds: pages are reached through pointers, so measuring
    // them on first call works on a const report. One metrics object per font is shared within the
    // call.
    ReportPage& p = *m_pages.at(index);
    if (!p.pending.isEmpty()) {
        std::vector<std::unique_ptr<QFontMetricsF>> metrics(p.fonts.size());
        for (const ReportPage::PendingText& t : std::as_const(p.pending)) {
            // A pending text with a font index out of range is skipped and keeps an empty
            // rectangle.
            if (t.font < 0 || t.font >= p.fonts.size())
                continue;
            if (!metrics[t.font])
                metrics[t.font] = std::make_unique<QFontMetricsF>(p.fonts.at(t.font));
            PageText& text = p.texts[t.text];
            text.mm = toMm(textBounds(*metrics[t.font], t.units, text.text, t.flags));
        }
        p.pending.clear();
    }
    return p;
}

void PreparedReport::play(int index, QPainter& painter, const QRectF& target) const
{
    // Replaying the ops needs no measured bounds, so the pending texts are left for page().
    const ReportPage& p = *m_pages.at(index); // playing needs no text index
    const QSizeF paper = paperMm();
    painter.save();
    painter.translate(target.topLeft());
    if (p.ops.isEmpty() && !p.picture.isNull()) {
        // Qt plays a recording at the target's resolution itself: scale only what the target asks beyond it.
        const double perMm = painter.device() ? painter.device()->logicalDpiX() / 25.4 : pictureDeviceMm(p.picture);
        const double perMmY = painter.device() ? painter.device()->logicalDpiY() / 25.4 : perMm;
        painter.scale(target.width() / (paper.width() * perMm), target.height() / (paper.height() * perMmY));
        painter.drawPicture(0, 0, p.picture);
        painter.restore();
        return;
    }
    // A4 210 mm played into a 1050 px wide image scales by 1050 / 21000 = 0.05 px per unit.
    painter.scale(target.width() / (paper.width() * kUnitsPerMm), target.height() / (paper.height() * kUnitsPerMm));
    painter.setBrush(Qt::NoBrush);
    // Only the SVG engine gets text cut by hand.
    const bool clipByHand = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::SVG;
    int font = -1;
    QPen pen(Qt::black);
    painter.setPen(pen);
    // The pen is replaced only when colour or width change, sparing a state change per op.
    const auto usePen = [&](const QColor& colour, double width) {
        if (pen.color() != colour || pen.widthF() != width) {
            pen = QPen(colour, width);
            painter.setPen(pen);
        }
    };
    for (const PageOp& op : p.ops) {
        switch (op.kind) {
        case PageOp::Text:
            // An op with a font index out of range keeps the font already set.
            if (op.font != font && op.font >= 0 && op.font < p.fonts.size()) {
                font = op.font;
                painter.setFont(p.fonts.at(font));
            }
            // Text is drawn with a zero-width pen, as only its colour matters.
            usePen(op.colour, 0);
            // Before any valid font the painter's current font is used.
            drawBoxedText(painter, font >= 0 ? p.fonts.at(font) : painter.font(), op, clipByHand);
            break;
        case PageOp::Line:
            usePen(op.colour, op.width);
            painter.drawLine(op.rect.topLeft(), op.rect.bottomRight());
            break;
        case PageOp::Frame:
            usePen(op.colour, op.width);
            painter.drawRect(op.rect);
            break;
        case PageOp::Fill:
            painter.fillRect(op.rect, op.colour);
            break;
        case PageOp::Image:
            if (op.image >= 0 && op.image < p.images.size())
                painter.drawImage(op.rect, p.images.at(op.image).image);
            break;
        case PageOp::Drawing:
            if (op.image >= 0 && op.image < p.drawings.size()) {
                QSvgRenderer svg(p.drawings.at(op.image));
                if (svg.isValid()) {
                    painter.save();
                    // As large as fits, in its own proportions, centred at the top.
                    const QSizeF size = svg.viewBoxF().size().scaled(op.rect.size(), Qt::KeepAspectRatio);
                    svg.render(&painter, QRectF(op.rect.left() + (op.rect.width() - size.width()) / 2, op.rect.top(),
                                                size.width(), size.height()));
                    painter.restore();
                    painter.setPen(pen);
                    painter.setBrush(Qt::NoBrush);
                    if (font >= 0)
                        painter.setFont(p.fonts.at(font));
                }
            }
            break;
        }
    }
    painter.restore();
}

QImage PreparedReport::render(int index, int widthPx) const
{
    const QSizeF paper = paperMm();
    // The height follows the paper's proportions: A4 portrait at 1000 px is 1414 px high.
    const int heightPx = qMax(1, qRound(widthPx * paper.height() / paper.width()));
    QImage image(qMax(1, widthPx), heightPx, QImage::Format_ARGB32_Premultiplied);
    // A new image's pixels are not initialised, so it is filled with white first.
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
    // An empty search finds nothing rather than every page.
    if (text.isEmpty()) {
        return found;
    }
    for (int i = 0; i < m_pages.size(); ++i) {
        // Going through page() measures the pending texts of each page searched; page numbers are
        // 1-based and a page appears once however many of its texts match.
        for (const PageText& t : page(i).texts) {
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
    // A default font is set at once, so m_fontIndex is valid before the first text.
    setFont(QFont(QStringLiteral("Liberation Sans"), 10));
}

PageCanvas::~PageCanvas() { finish(); }

void PageCanvas::finish() { m_finished = true; }

void PageCanvas::setFont(const QFont& font)
{
    const QFont f = pageFont(font);
    // An unchanged font returns early; m_fontIndex at 0 or above means a font is already
    // registered.
    if (m_fontIndex >= 0 && f == m_font)
        return;
    m_font = f;
    m_metrics = std::make_unique<QFontMetricsF>(m_font);
    // Fonts are shared by equality, so every canvas over the same page reuses one entry.
    m_fontIndex = int(m_page.fonts.indexOf(m_font));
    if (m_fontIndex < 0) {
        m_page.fonts.append(m_font);
        m_fontIndex = int(m_page.fonts.size()) - 1;
    }
}

QRectF PageCanvas::textExtent(const QRectF& mm, const QString& text, int flags) const
{
    return toMm(textBounds(*m_metrics, toUnits(mm), text, flags));
}

void PageCanvas::text(const QRectF& mm, const QString& text, int flags)
{
    // After finish the calls are ignored and the page stays as it was.
    if (m_finished)
        return;
    const QRectF units = toUnits(mm);
    PageOp op;
    op.kind = PageOp::Text;
    op.rect = units;
    op.text = text;
    op.flags = flags;
    op.font = m_fontIndex;
    m_page.ops.append(std::move(op));
    // Blank texts are still drawn but get no entry for search or bounds.
    if (!text.trimmed().isEmpty()) {
        // The point size is derived back from the pixel size: 353 units give 10.006 pt.
        const double points = m_font.pixelSize() / kUnitsPerMm / 25.4 * 72.0;
        // The index is that of the text appended next, which page() fills with its measured
        // bounds.
        m_page.pending.append({int(m_page.texts.size()), units, flags, m_fontIndex});
        m_page.texts.append({QRectF(), text, points});
    }
}

void PageCanvas::cell(const QRectF& mm, const QString& value, int row, int column, const QVariant& typed, int flags)
{
    const int before = int(m_page.texts.size());
    text(mm, value, flags);
    // The cell's text index is -1 when the value was blank and added no text.
    m_page.cells.append({row, column, typed, int(m_page.texts.size()) > before ? before : -1});
}

void PageCanvas::line(const QPointF& fromMm, const QPointF& toMm, double widthMm, const QColor& colour)
{
    if (m_finished)
        return;
    PageOp op;
    op.kind = PageOp::Line;
    // The rectangle's two corners hold the line's ends unnormalised, so play draws from the first
    // point to the second whatever their direction.
    op.rect = QRectF(fromMm * kUnitsPerMm, toMm * kUnitsPerMm);
    op.colour = colour;
    op.width = widthMm * kUnitsPerMm;
    m_page.ops.append(std::move(op));
}

void PageCanvas::frame(const QRectF& mm, double widthMm, const QColor& colour)
{
    if (m_finished)
        return;
    PageOp op;
    op.kind = PageOp::Frame;
    op.rect = toUnits(mm);
    op.colour = colour;
    op.width = widthMm * kUnitsPerMm;
    m_page.ops.append(std::move(op));
}

void PageCanvas::fill(const QRectF& mm, const QColor& colour)
{
    if (m_finished)
        return;
    PageOp op;
    op.kind = PageOp::Fill;
    op.rect = toUnits(mm);
    op.colour = colour;
    m_page.ops.append(std::move(op));
}

void PageCanvas::image(const QRectF& mm, const QImage& image)
{
    if (m_finished)
        return;
    // The image keeps its millimetre rectangle beside the one in the op.
    m_page.images.append({mm, image});
    PageOp op;
    op.kind = PageOp::Image;
    op.rect = toUnits(mm);
    // The op's image field indexes the images here and the drawings for a drawing.
    op.image = int(m_page.images.size()) - 1;
    m_page.ops.append(std::move(op));
}

void PageCanvas::drawing(const QRectF& mm, const QByteArray& svg)
{
    if (m_finished)
        return;
    m_page.drawings.append(svg);
    PageOp op;
    op.kind = PageOp::Drawing;
    op.rect = toUnits(mm);
    op.image = int(m_page.drawings.size()) - 1;
    m_page.ops.append(std::move(op));
}

TextMeasure::TextMeasure(const QFont& font) : m_metrics(pageFont(font)) {}

double TextMeasure::width(const QString& text) const { return m_metrics.horizontalAdvance(text) / kUnitsPerMm; }

double TextMeasure::lineHeight() const { return m_metrics.height() / kUnitsPerMm; }

double TextMeasure::wrappedHeight(const QString& text, double widthMm, bool anywhere) const
{
    // The area is made very tall so the height of the wrapped text is never cut.
    const QRectF area(0, 0, widthMm * kUnitsPerMm, 1e9);
    const int wrap = anywhere ? Qt::TextWrapAnywhere : Qt::TextWordWrap;
    return m_metrics.boundingRect(area, Qt::AlignLeft | Qt::AlignTop | wrap, text).height() / kUnitsPerMm;
}

QString TextMeasure::elided(const QString& text, double widthMm) const
{
    // The width is turned into units, as the metrics measure in units.
    return m_metrics.elidedText(text, Qt::ElideRight, widthMm * kUnitsPerMm);
}

} // namespace kv::report
