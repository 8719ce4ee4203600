#pragma once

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

// One prepared page: the drawing recorded once, in millimetres, and what was drawn as text and pictures.
struct ReportPage
{
    QPicture picture;
    QList<PageText> texts;
    QList<PageImage> images;
    QList<PageCell> cells;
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
    const ReportPage& page(int index) const { return *m_pages.at(index); }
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

// Draws one page of a prepared report in millimetres and indexes its texts. The painter's
// coordinates are millimetres from the paper's top-left; font sizes are points.
class PageCanvas
{
public:
    PageCanvas(PreparedReport& report, ReportPage& page);
    ~PageCanvas(); // ends the recording
    PageCanvas(const PageCanvas&) = delete;
    PageCanvas& operator=(const PageCanvas&) = delete;

    QPainter& painter() { return m_painter; }
    QSizeF paperMm() const { return m_paperMm; }

    void setFont(const QFont& font);
    // Writes `text` inside `mm` with the alignment flags; returns the rectangle it took (mm).
    QRectF text(const QRectF& mm, const QString& text, int flags = Qt::AlignLeft | Qt::AlignTop);
    // As text(), and records the typed value as cell (row, column) of the report's table.
    QRectF cell(const QRectF& mm, const QString& text, int row, int column, const QVariant& value,
                int flags = Qt::AlignLeft | Qt::AlignTop);
    void line(const QPointF& fromMm, const QPointF& toMm, double widthMm = 0.2, const QColor& colour = Qt::black);
    void frame(const QRectF& mm, double widthMm = 0.2, const QColor& colour = Qt::black);
    void fill(const QRectF& mm, const QColor& colour);
    void image(const QRectF& mm, const QImage& image);
    // Ends the recording; further drawing is not possible.
    void finish();

private:
    ReportPage& m_page;
    QSizeF m_paperMm;
    QPainter m_painter;
};

// Millimetres per device unit of a picture recording.
double pictureUnitsPerMm();

} // namespace kv::report
