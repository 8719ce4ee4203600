#pragma once

#include "platform/report/preparedreport.h"

#include <QSizeF>
#include <QString>

#include <functional>

namespace kv::db {
class Connection;
class Dataset;
class Record;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::core {

// One label layout: a row of LEVFUSTLABELS. Lengths in mm, font sizes in points.
struct LabelLayout
{
    int id = 0;
    QString name;
    int paperSize = 0; // 0 printer's paper, 1 A4, 2 Letter, 3 fanfold 12", 4 own length
    double pageLength = 297;
    double leftMargin = 10;
    double topMargin = 10;
    double betweenMargin = 10;
    int colCount = 1;
    int rowCount = 1;
    double horPitch = 100;
    double vertPitch = 100;
    int largeFontSize = 24;
    int smallFontSize = 16;
    double xHeader = 0;
    double yHeader = 0;
    QString opm;
    int opmFontSize = 0;
    int maxLabelsPartij = 0; // 0: no maximum
    bool showFrames = false;

    // The current row of a dataset on LEVFUSTLABELS.
    static LabelLayout fromDataset(const db::Dataset& layouts);
};

// The paper sizes of a layout, by PAPERSIZE value.
QStringList labelPaperSizeNames();

// Where the labels of a layout go on the paper.
struct LabelSheet
{
    QSizeF paperMm;
    double leftMm = 0;
    double topMm = 0;
    int columns = 1;
    int rows = 1;
    double colPitch = 0; // left edge to left edge
    double gap = 0;      // between columns; 0 with one column
    double rowPitch = 0; // top edge to top edge
    double bandWidth = 0;
    double bandHeight = 0;
    double footerHeight = 0;
    int labelsPerPage() const { return columns * rows; }
    // The band of label `index` of a page (0-based, across then down).
    QRectF band(int index) const;
};

// The labels a partij gets: its containers, at most maxPerPartij when that is above 0.
int labelsForPartij(int fustCount, int maxPerPartij);

// A sheet of labels in columns and rows, made in code from a layout of LEVFUSTLABELS. Subclasses give the
// contents and the count of the labels.
class TLabelReportForm
{
public:
    // `layouts` is open on the layout to print; an adjusted pitch is stored in it.
    TLabelReportForm(db::Dataset& layouts, ui::Dialogs& dialogs);
    virtual ~TLabelReportForm();
    TLabelReportForm(const TLabelReportForm&) = delete;
    TLabelReportForm& operator=(const TLabelReportForm&) = delete;

    // Works the sheet out for the current layout on `printerPaperMm` (the printer's own paper): warns when
    // the columns or rows do not fit and stores the adjusted pitch. False when the user cancelled, the
    // pitch could not be stored or the layout cannot be printed (then nothing is to be printed).
    bool SetupSheet(const QSizeF& printerPaperMm);
    const LabelSheet& sheet() const { return m_sheet; }
    const LabelLayout& layout() const { return m_layout; }

    // The report's paper and title, to prepare into.
    report::PreparedReport emptyReport() const;
    // Draws every label; `progress` gets the labels done and their total and stops the work by returning
    // false. SetupSheet() must have succeeded.
    void prepareInto(report::PreparedReport& into, const std::function<bool(int done, int total)>& progress = {});

    // The number of labels the data give.
    virtual int CountLabels();

protected:
    // Positions on the first label's data and resets the counters.
    virtual void PrepareLabels() = 0;
    // Moves to the next label's data; false when no label remains. The first call gives the first label.
    virtual bool NextLabel() = 0;
    // Draws the label of the current data; calls PlaceControl() for its lines.
    virtual void LayoutLabel(report::PageCanvas& canvas, const QRectF& band) = 0;

    enum Kind { Left = 3, Right = 4 };
    // Writes a text of the label at y (mm within `band`): Left from the text start, Right ending at the
    // frame's right edge less the inner margin. Large fonts for the first lines, small for the rest.
    void PlaceControl(report::PageCanvas& canvas, const QRectF& band, bool visible, double y, Kind kind,
                      const QString& text, bool large);
    double innerMargin() const { return m_inner; }
    double largeHeight() const { return m_largeHeight; }
    double smallHeight() const { return m_smallHeight; }
    // The frame within the band (mm from the band's top left).
    QRectF frameRect() const { return m_frame; }
    double textLeft() const { return m_frame.left() + m_inner; }
    double textTop() const { return m_frame.top() + m_inner; }

private:
    db::Dataset& m_layouts;
    ui::Dialogs& m_dialogs;
    LabelLayout m_layout;
    LabelSheet m_sheet;
    QRectF m_frame;
    double m_inner = 0;
    double m_largeHeight = 0;
    double m_smallHeight = 0;
    bool m_ready = false;
};

// Container labels of one note: one label per container of each partij, up to the layout's maximum.
class TLevFustLabelReportForm : public TLabelReportForm
{
public:
    // `partijen` holds the partijen of the note (read by row, its position is left alone); `companyName`
    // heads every label; `noteNumber` follows "Nota nr " (direct delivery) or stays empty.
    TLevFustLabelReportForm(db::Dataset& layouts, ui::Dialogs& dialogs, const db::Dataset& partijen,
                            QString companyName, QString noteNumber = {});

    // The company name of a note: BEDRNAAM of its auction and supplier number.
    static QString companyNameOf(db::Connection& connection, const db::Dataset& note);

    int totalContainers() const { return m_totalContainers; }

protected:
    void PrepareLabels() override;
    bool NextLabel() override;
    void LayoutLabel(report::PageCanvas& canvas, const QRectF& band) override;

private:
    int labelsOf(int row) const;

    const db::Dataset& m_partijen;
    QString m_companyName;
    QString m_noteNumber;
    int m_totalContainers = 0;
    int m_row = -1;   // the partij of the current label
    int m_inRow = 0;  // its labels so far
};

} // namespace kv::core
