#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPicture>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <memory>

namespace kv::report {

// A text drawn on a page: where it stands (mm from the paper's top-left) and what it says.
struct PageText
{
    QRectF mm;
    QString text;
    double pointSize = 10;
};

// A picture drawn on a page, kept for the exporters that cannot play the recording.
struct PageImage
{
    QRectF mm;
    QImage image;
};

// A typed cell of a table on a page, where the producer knows one (numbers stay numbers in a sheet).
struct PageCell
{
    int row = 0; // rows count over the whole report
    int column = 0;
    QVariant value;
    int text = -1; // index of its text in the page's texts; -1 when nothing was drawn
};

// One drawing step of a page, in hundredths of a millimetre from the paper's top-left.
struct PageOp
{
    enum Kind : quint8 { Text, Line, Frame, Fill, Image, Drawing };
    Kind kind = Text;
    QRectF rect;      // a line runs from topLeft to bottomRight
    QString text;
    int flags = 0;    // alignment of a text
    int font = -1;    // a text's font in ReportPage::fonts
    QColor colour = Qt::black;
    double width = 0; // pen width of a line or frame
    int image = -1;   // a picture in ReportPage::images, or a drawing in ReportPage::drawings
};

// One prepared page: the drawing recorded once, and what was drawn as text and pictures.
struct ReportPage
{
    QList<PageOp> ops;
    QList<QFont> fonts;
    QPicture picture; // pages of older prepared-report files, played when there are no ops
    QList<PageText> texts;
    // Texts whose place in `texts` is worked out when the page is first read through
    // PreparedReport::page(): a report that only goes to a printer or PDF never needs it.
    struct PendingText
    {
        int text;
        QRectF units;
        int flags;
        int font;
    };
    QList<PendingText> pending;
    QList<PageImage> images;
    QList<PageCell> cells;
    // Vector drawings (SVG documents), scaled into their step's rectangle.
    QList<QByteArray> drawings;
};

// Paper and pages of a report, prepared once and played to the screen, a printer or a file.
class PreparedReport
{
public:
    explicit PreparedReport(QPageSize pageSize = QPageSize(QPageSize::A4),
                            QPageLayout::Orientation orientation = QPageLayout::Portrait);

    QPageSize pageSize() const { return m_pageSize; }
    QPageLayout::Orientation orientation() const { return m_orientation; }
    // The paper in millimetres, turned for the orientation.
    QSizeF paperMm() const;
    QPageLayout pageLayout() const;

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }

    int pageCount() const { return int(m_pages.size()); }
    // The page, with the places of its texts worked out.
    const ReportPage& page(int index) const;
    ReportPage& addPage();

    // Plays page `index` (0-based) into `target` (device units of the painter), scaled to fill it.
    void play(int index, QPainter& painter, const QRectF& target) const;
    // The page as a picture `widthPx` wide, on white.
    QImage render(int index, int widthPx) const;

    // 1-based numbers of the pages whose texts contain `text`.
    QList<int> findText(const QString& text, Qt::CaseSensitivity cs) const;

private:
    QPageSize m_pageSize;
    QPageLayout::Orientation m_orientation;
    QString m_title;
    QList<std::shared_ptr<ReportPage>> m_pages;
};

// Draws one page of a prepared report in millimetres and indexes its texts. Coordinates are
// millimetres from the paper's top-left; font sizes are points. The drawing is kept as a list of
// steps that play() hands to any painter.
class PageCanvas
{
public:
    PageCanvas(PreparedReport& report, ReportPage& page);
    ~PageCanvas(); // ends the recording
    PageCanvas(const PageCanvas&) = delete;
    PageCanvas& operator=(const PageCanvas&) = delete;

    QSizeF paperMm() const { return m_paperMm; }

    void setFont(const QFont& font);
    // Writes `text` inside `mm` with the alignment flags.
    void text(const QRectF& mm, const QString& text, int flags = Qt::AlignLeft | Qt::AlignTop);
    // As text(), and records the typed value as cell (row, column) of the report's table.
    void cell(const QRectF& mm, const QString& text, int row, int column, const QVariant& value,
              int flags = Qt::AlignLeft | Qt::AlignTop);
    // The rectangle (mm) that text() takes for `text` in `mm` with the current font.
    QRectF textExtent(const QRectF& mm, const QString& text, int flags = Qt::AlignLeft | Qt::AlignTop) const;
    void line(const QPointF& fromMm, const QPointF& toMm, double widthMm = 0.2, const QColor& colour = Qt::black);
    void frame(const QRectF& mm, double widthMm = 0.2, const QColor& colour = Qt::black);
    void fill(const QRectF& mm, const QColor& colour);
    void image(const QRectF& mm, const QImage& image);
    // A vector drawing (an SVG document) as large as fits in `mm` in its own proportions, centred at the top;
    // it stays sharp at any resolution.
    void drawing(const QRectF& mm, const QByteArray& svg);
    // Ends the recording; further drawing is not possible.
    void finish();

private:
    ReportPage& m_page;
    QSizeF m_paperMm;
    QFont m_font;
    int m_fontIndex = -1;
    std::unique_ptr<QFontMetricsF> m_metrics;
    bool m_finished = false;
};

// Millimetres per device unit of a picture recording.
double pictureUnitsPerMm();

// Measures texts in millimetres as a page lays them out in a font (its point size as on the page).
class TextMeasure
{
public:
    explicit TextMeasure(const QFont& font);

    double width(const QString& text) const;
    // The height of one line.
    double lineHeight() const;
    // The height of `text` wrapped at its words into `widthMm`, or anywhere when `anywhere`.
    double wrappedHeight(const QString& text, double widthMm, bool anywhere = false) const;
    // `text` shortened to `widthMm` with "…" at its end (the whole text when it fits).
    QString elided(const QString& text, double widthMm) const;

private:
    QFontMetricsF m_metrics;
};

} // namespace kv::report
