/*
 * Turns one label layout row into printed sheets of labels. Layout fields are read with defaults,
 * and SetupSheet works out the band of every label on the paper. When columns or rows do not fit,
 * it asks to shrink the pitch and writes the new value back into the layout row. prepareInto then
 * draws the labels page by page, driven by a subclass through PrepareLabels, NextLabel and
 * LayoutLabel, but only after SetupSheet has succeeded (m_ready). The partij subclass gives each
 * partij row its number of labels and draws company, product, partij, sort characteristics and
 * remarks.
 */
#include "core/report/labelreport.h"

#include "core/services/bedrijfsgegeven.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"

#include <QFont>

#include <algorithm>
#include <memory>

namespace kv::core {

namespace {

// The size is raised to at least 1 point, so a layout with 0 or a negative font size still gives a
// drawable bold font.
QFont labelFont(int pointSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPointSizeF(std::max(1, pointSize));
    return font;
}

// A null field gives `def`, so a layout row with PAGELENGTH unset reads as 297 mm; integer() below
// works the same for whole numbers.
double number(const db::Dataset& ds, const char* field, double def)
{
    const QVariant v = ds.value(QLatin1String(field));
    return v.isNull() ? def : v.toDouble();
}

int integer(const db::Dataset& ds, const char* field, int def)
{
    const QVariant v = ds.value(QLatin1String(field));
    return v.isNull() ? def : v.toInt();
}

} // namespace

LabelLayout LabelLayout::fromDataset(const db::Dataset& ds)
{
    LabelLayout l;
    l.id = integer(ds, "ID", 0);
    l.name = ds.value(QStringLiteral("FLABELNAME")).toString();
    l.paperSize = integer(ds, "PAPERSIZE", 0);
    l.pageLength = number(ds, "PAGELENGTH", 297);
    l.leftMargin = number(ds, "LEFTMARGIN", 10);
    l.topMargin = number(ds, "TOPMARGIN", 10);
    l.betweenMargin = number(ds, "BETWEENMARGIN", 10);
    // Column and row counts are raised to at least 1, so labelsPerPage() is never 0 and band()
    // never divides by zero.
    l.colCount = std::max(1, integer(ds, "COLCOUNT", 1));
    l.rowCount = std::max(1, integer(ds, "ROWCOUNT", 1));
    l.horPitch = number(ds, "HORPITCH", 100);
    l.vertPitch = number(ds, "VERTPITCH", 100);
    l.largeFontSize = integer(ds, "LARGEFONTSIZE", 24);
    l.smallFontSize = integer(ds, "SMALLFONTSIZE", 16);
    l.xHeader = number(ds, "XHEADER", 0);
    l.yHeader = number(ds, "YHEADER", 0);
    l.opm = ds.value(QStringLiteral("OPM")).toString();
    l.opmFontSize = integer(ds, "OPMFONTSIZE", 0);
    l.maxLabelsPartij = integer(ds, "MAXLABELSPARTIJ", 0);
    l.showFrames = integer(ds, "SHOWFRAMES", 0) != 0;
    return l;
}

// The list index is the PAPERSIZE value: SetupSheet gives 1 and 2 fixed sizes and 4 the layout's
// own length, while 0, 3 and any other value take the printer's paper.
QStringList labelPaperSizeNames()
{
    return {QStringLiteral("Standaard"), QStringLiteral("A4 (297mm)"), QStringLiteral("Letter (279.4mm)"),
            QStringLiteral("Fanfold 12\" (304.8mm)"), QStringLiteral("Zelf instellen")};
}

// Labels go across, then down, and the row wraps with % rows. Example: 3 columns, 2 rows, index 4
// gives column 1, row 1, at leftMm + colPitch, topMm + rowPitch.
QRectF LabelSheet::band(int index) const
{
    const int column = index % columns;
    const int row = (index / columns) % rows;
    return QRectF(leftMm + column * colPitch, topMm + row * rowPitch, bandWidth, bandHeight);
}

// A negative count gives 0 labels. Example: 7 containers with a maximum of 5 give 5; with a
// maximum of 0 they give 7.
int labelsForPartij(int fustCount, int maxPerPartij)
{
    const int n = std::max(0, fustCount);
    return maxPerPartij > 0 ? std::min(n, maxPerPartij) : n;
}

// --- TLabelReportForm ---

TLabelReportForm::TLabelReportForm(db::Dataset& layouts, ui::Dialogs& dialogs)
    : m_layouts(layouts)
    , m_dialogs(dialogs)
{
}

TLabelReportForm::~TLabelReportForm() = default;

bool TLabelReportForm::SetupSheet(const QSizeF& printerPaperMm)
{
    // Cleared first, so any early return leaves prepareInto doing nothing until a later call
    // succeeds.
    m_ready = false;
    m_layout = LabelLayout::fromDataset(m_layouts);
    LabelSheet s;
    switch (m_layout.paperSize) {
    case 1:
        s.paperMm = QSizeF(210, 297);
        break;
    case 2:
        s.paperMm = QSizeF(215.9, 279.4);
        break;
    case 4:
        // Own length keeps the printer's width and takes the height from PAGELENGTH.
        s.paperMm = QSizeF(printerPaperMm.width(), m_layout.pageLength);
        break;
    default:
        s.paperMm = printerPaperMm;
        break;
    }
    s.topMm = m_layout.topMargin;
    s.leftMm = m_layout.leftMargin;
    s.columns = m_layout.colCount;
    s.rows = m_layout.rowCount;
    // The gap only exists between columns, and it narrows the frame further down.
    s.gap = s.columns >= 2 ? m_layout.betweenMargin : 0;
    const double h = s.paperMm.height() - s.topMm; // bottom margin 0
    const double w = s.paperMm.width() - s.leftMm;
    if (h <= 0 || w <= 0) {
        m_dialogs.error(QStringLiteral("De marges zijn groter dan het papier: er past geen label op."));
        return false;
    }
    // Writes an adjusted pitch into the current layout row. If it throws, a pending edit is
    // cancelled so the dataset is not left in edit state, and the message is shown; false stops
    // the setup.
    auto store = [this](const char* field, double value) {
        try {
            if (!m_layouts.edit())
                return false;
            m_layouts.fieldByName(QLatin1String(field)).setValue(value);
            return m_layouts.post();
        } catch (const std::exception& e) {
            if (m_layouts.isEditing())
                m_layouts.cancel();
            m_dialogs.error(ui::exceptionMessage(e));
            return false;
        }
    };

    // Columns.
    s.colPitch = m_layout.horPitch;
    // One column takes all the usable width; colPitch keeps HORPITCH and still caps the frame
    // width below.
    if (s.columns == 1) {
        s.bandWidth = w;
    } else {
        if (m_layout.horPitch <= 0) {
            m_dialogs.error(QStringLiteral("Een breedte van 0 mm kan niet met %1 kolommen.").arg(s.columns));
            return false;
        }
        // Example: 190 mm usable, 3 columns of 70 mm need 210 mm, so after the user agrees
        // HORPITCH becomes 63.33 and is stored before it is used.
        if (s.columns * m_layout.horPitch > w) {
            const double fit = w / s.columns;
            const QString text = QString::asprintf(
                "Colombreedte (%8.2f) te groot voor %d colommen\r\ncolombreedte aangepast naar %8.2f",
                m_layout.horPitch, s.columns, fit);
            if (m_dialogs.ask(ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel, text) != ui::Button::Ok)
                return false;
            if (!store("HORPITCH", fit))
                return false;
            s.colPitch = fit;
        }
        s.bandWidth = s.colPitch;
    }

    // Rows.
    s.rowPitch = m_layout.vertPitch;
    // One row fills the usable height, so no footer is left.
    if (s.rows == 1) {
        s.bandHeight = h;
        s.rowPitch = h;
        s.footerHeight = 0;
    } else {
        if (m_layout.vertPitch <= 0) {
            m_dialogs.error(QStringLiteral("Een hoogte van 0 mm kan niet met %1 rijen.").arg(s.rows));
            return false;
        }
        if (s.rows * m_layout.vertPitch > h) {
            const double fit = h / s.rows;
            const QString text =
                QString::asprintf("Rijhoogte (%8.2f) te groot voor %d rijen\r\nrijhoogte aangepast naar %8.2f",
                                  m_layout.vertPitch, s.rows, fit);
            if (m_dialogs.ask(ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel, text) != ui::Button::Ok)
                return false;
            if (!store("VERTPITCH", fit))
                return false;
            s.rowPitch = fit;
        }
        s.bandHeight = s.rowPitch;
        // What is left below the rows, counting one extra mm per row. Example: 287 mm usable, 4
        // rows of 70 mm leave 287 − 284 = 3 mm.
        s.footerHeight = std::max(0.0, h - s.rows * (s.rowPitch + 1));
    }
    m_sheet = s;

    // Fonts and frame.
    m_smallHeight = report::TextMeasure(labelFont(m_layout.smallFontSize)).lineHeight();
    m_largeHeight = report::TextMeasure(labelFont(m_layout.largeFontSize)).lineHeight();
    // The inner margin, half a small line, sets where text starts inside the frame and where
    // right-aligned text ends.
    m_inner = m_smallHeight / 2;
    // The frame is capped by the column pitch less the gap and by the band less the x offset, and
    // is never negative. Its height stops 0.25 mm above the band's bottom.
    const double frameWidth = std::max(0.0, std::min(s.colPitch - s.gap, s.bandWidth - m_layout.xHeader));
    m_frame = QRectF(m_layout.xHeader, m_layout.yHeader, frameWidth,
                     std::max(0.0, s.bandHeight - m_layout.yHeader - 0.25));
    m_ready = true;
    return true;
}

report::PreparedReport TLabelReportForm::emptyReport() const
{
    report::PreparedReport r(QPageSize(m_sheet.paperMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                             QPageLayout::Portrait);
    r.setTitle(QStringLiteral("Fustlabels"));
    return r;
}

// Runs the whole sequence once and leaves it at its end, so a caller must call PrepareLabels again
// before drawing, as prepareInto does.
int TLabelReportForm::CountLabels()
{
    PrepareLabels();
    int n = 0;
    while (NextLabel())
        ++n;
    return n;
}

void TLabelReportForm::prepareInto(report::PreparedReport& into,
                                   const std::function<bool(int done, int total)>& progress)
{
    if (!m_ready)
        return;
    // The total is counted first for progress, then the sequence is restarted for drawing.
    const int total = CountLabels();
    PrepareLabels();
    std::unique_ptr<report::PageCanvas> canvas;
    int done = 0;
    while (NextLabel()) {
        // A new page starts every labelsPerPage labels. Example: 2×3 labels per page puts label 6
        // in band 0 of page two.
        const int onPage = done % m_sheet.labelsPerPage();
        if (onPage == 0) {
            // The previous page's canvas is destroyed before the next page is added.
            canvas.reset(); // ends the previous page
            canvas = std::make_unique<report::PageCanvas>(into, into.addPage());
        }
        LayoutLabel(*canvas, m_sheet.band(onPage));
        ++done;
        // When progress returns false, drawing stops; the pages drawn so far stay in `into`.
        if (progress && !progress(done, total))
            break;
    }
}

void TLabelReportForm::PlaceControl(report::PageCanvas& canvas, const QRectF& band, bool visible, double y, Kind kind,
                                    const QString& text, bool large)
{
    // Hidden or empty texts draw nothing, so empty fields leave no blank text box.
    if (!visible || text.isEmpty())
        return;
    canvas.setFont(labelFont(large ? m_layout.largeFontSize : m_layout.smallFontSize));
    const double height = large ? m_largeHeight : m_smallHeight;
    // Text runs from the frame's left plus the inner margin to its right less the inner margin.
    // Example: frame 0–60 mm, inner margin 2 mm gives 2–58 mm of the band.
    const double left = band.left() + textLeft();
    const double right = band.left() + m_frame.right() - m_inner;
    const QRectF where(left, band.top() + y, std::max(0.0, right - left), height);
    canvas.text(where, text, Qt::AlignTop | (kind == Right ? Qt::AlignRight : Qt::AlignLeft));
}

// --- TLevFustLabelReportForm ---

TLevFustLabelReportForm::TLevFustLabelReportForm(db::Dataset& layouts, ui::Dialogs& dialogs,
                                                 const db::Dataset& partijen, QString companyName, QString noteNumber)
    : TLabelReportForm(layouts, dialogs)
    , m_partijen(partijen)
    , m_companyName(std::move(companyName))
    , m_noteNumber(std::move(noteNumber))
{
}

QString TLevFustLabelReportForm::companyNameOf(db::Connection& connection, const db::Dataset& note)
{
    return GetBedrijfsgegeven(connection, note.value(QStringLiteral("JQVEILINGNR")).toInt(),
                              note.value(QStringLiteral("AANVOERDERNR")).toInt(), QStringLiteral("BEDRNAAM"));
}

int TLevFustLabelReportForm::labelsOf(int row) const
{
    // The row's container count, capped by the layout's maximum per partij.
    return labelsForPartij(m_partijen.record(row).value(QStringLiteral("FUSTCOUNT")).asInt(),
                           layout().maxLabelsPartij);
}

void TLevFustLabelReportForm::PrepareLabels()
{
    // The total counts every container of every row, ignoring negatives, and is not capped by the
    // maximum.
    m_totalContainers = 0;
    const int rows = m_partijen.isActive() ? m_partijen.recordCount() : 0;
    for (int r = 0; r < rows; ++r)
        m_totalContainers += std::max(0, m_partijen.record(r).value(QStringLiteral("FUSTCOUNT")).asInt());
    // With no rows or an inactive dataset the row is −1, so the first NextLabel already returns
    // false.
    m_row = rows > 0 ? 0 : -1;
    m_inRow = 0;
}

bool TLevFustLabelReportForm::NextLabel()
{
    if (m_row < 0)
        return false;
    const int rows = m_partijen.recordCount();
    // Skips rows whose labels are all given, including rows with none. Example: rows giving 2, 0
    // and 1 labels yield row 0 twice, then row 2 once.
    while (m_row < rows && m_inRow >= labelsOf(m_row)) {
        ++m_row;
        m_inRow = 0;
    }
    if (m_row >= rows) {
        // At the end the row goes back to −1, so later calls keep returning false until
        // PrepareLabels.
        m_row = -1;
        return false;
    }
    ++m_inRow;
    return true;
}

void TLevFustLabelReportForm::LayoutLabel(report::PageCanvas& canvas, const QRectF& band)
{
    const db::Record rec = m_partijen.record(m_row);
    // Fields the partijen do not have (a lookup not made) print empty.
    struct Row
    {
        const db::Dataset& ds;
        const db::Record& r;
        db::Value value(const QString& name) const { return ds.fieldIndex(name) >= 0 ? r.value(name) : db::Value(); }
    } p{m_partijen, rec};
    const LabelLayout& l = layout();
    if (l.showFrames) {
        // The frame is kept relative to the band, so it is moved to this band's position.
        const QRectF frame = frameRect().translated(band.topLeft());
        canvas.frame(frame, 0.3);
    }
    // Half the inner margin between lines; each line moves y down by this step plus its line
    // height.
    const double step = innerMargin() / 2;
    double y = textTop();
    // Company name and, for direct delivery, the note number.
    PlaceControl(canvas, band, true, y, Left, m_companyName, true);
    // The note number goes on the company line, aligned to the right.
    PlaceControl(canvas, band, !m_noteNumber.isEmpty(), y, Right, QStringLiteral("Nota nr ") + m_noteNumber, true);
    y += step + largeHeight();
    // Product.
    PlaceControl(canvas, band, true, y, Left,
                 p.value(QStringLiteral("PRODUCTCODE")).asString() + u' ' + p.value(QStringLiteral("ProductNaam")).asString(),
                 true);
    y += step + largeHeight();
    PlaceControl(canvas, band, true, y, Left, QStringLiteral("Partij ") + p.value(QStringLiteral("PARTIJNR")).asString(),
                 false);
    PlaceControl(canvas, band, true, y, Right,
                 QStringLiteral(" per fust: ") + p.value(QStringLiteral("AANTALPERFUST")).asString(), false);
    y += step + smallHeight();
    // The sort characteristics this partij has.
    for (int n = 1; n <= 4; ++n) {
        const QString code = p.value(QStringLiteral("SK%1").arg(n)).asString().trimmed();
        if (code.isEmpty())
            continue;
        PlaceControl(canvas, band, true, y, Left,
                     code + u' ' + p.value(QStringLiteral("SK%1omschr").arg(n)).asString(), false);
        PlaceControl(canvas, band, true, y, Right, p.value(QStringLiteral("SK%1VALUE").arg(n)).asString().trimmed(),
                     false);
        y += step + smallHeight();
    }
    // The remarks fill what is left of the label.
    const double remarksHeight = frameRect().bottom() - y;
    if (!l.opm.isEmpty() && remarksHeight > 0) {
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        // Without its own size the remarks use the small font size, at least 1 point.
        font.setPointSizeF(l.opmFontSize > 0 ? l.opmFontSize : std::max(1, l.smallFontSize));
        canvas.setFont(font);
        const double left = band.left() + textLeft();
        const double width = std::max(0.0, frameRect().right() - innerMargin() - textLeft());
        canvas.text(QRectF(left, band.top() + y, width, remarksHeight), l.opm,
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    }
}

} // namespace kv::core
