/*
 * Shows overlay candidates (logos or close-ups) in read-only banded grids and returns the index of
 * the one chosen. candidateGrid fills an item model from the candidates, with one column per field
 * name, and wraps it in a DataGrid sorted newest first. The view order can therefore differ from
 * the source order, but a choice is always read back as a source row, which is the candidate's
 * index. The two forms each build such a grid with their own columns and close with 1 on a choice
 * or 2 on cancel. OverlayPickerWindows runs them modally over the active window and turns 1 into
 * an index and anything else into no choice.
 */
#include "pictures/ui/overlaypickers.h"

#include "pictures/ui/thumbnaildelegate.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kv::pictures {

namespace {

// The picture column has no header of its own under its band (an empty caption would show the field name).
const QString kBlankHeader = QStringLiteral(" ");

// Each thumbnail is drawn at this size. Its width sets the picture column and its height the row
// height.
const QSize ThumbnailCell(168, 128);

// One grid column: field names both the candidate value and the grid field, caption heads it under
// its band, and width is its width.
struct Column
{
    const char* field;
    QString caption;
    QString band;
    int width;
};

// A read-only banded grid over the candidates, newest picture first; the source rows keep the candidates' order.
kv::ui::DataGrid* candidateGrid(QWidget* parent, const QList<OverlayCandidate>& rows, const std::vector<Column>& columns,
                                std::function<QString()> folder)
{
    auto* model = new QStandardItemModel(int(rows.size()), int(columns.size()), parent);
    for (size_t c = 0; c < columns.size(); ++c)
        model->setHeaderData(int(c), Qt::Horizontal, QString::fromLatin1(columns[c].field), Qt::UserRole);
    for (int r = 0; r < rows.size(); ++r) {
        const OverlayCandidate& o = rows[r];
        for (size_t c = 0; c < columns.size(); ++c) {
            const QString field = QString::fromLatin1(columns[c].field);
            QVariant v;
            // The picture column and the file column both carry the image path. The picture
            // column's delegate is given the path; the file column shows it as text.
            if (field == u"THUMBNAIL" || field == u"IMAGEPATH")
                v = o.imagePath;
            else if (field == u"IMAGEID")
                v = o.imageId;
            else if (field == u"PRODUCTCODE")
                v = o.productCode;
            else if (field == u"ProductName")
                v = o.productName;
            else if (field == u"DATETAKEN")
                v = o.dateTaken;
            else if (field == u"COMMENT")
                v = o.comment;
            else if (field.startsWith(u"SK")) {
                // An SK field picks one of four sorts by its third character: "SK3omschr" reads
                // digit 3 and so o.sorts[2]. The suffix then picks the part, and a bare "SK3"
                // gives the code.
                const OverlayCandidate::Sort& s = o.sorts[size_t(field.at(2).digitValue() - 1)];
                v = field.endsWith(u"omschr") ? s.description
                    : field.endsWith(u"VALUE") ? s.value
                    : field.endsWith(u"MAX")   ? s.max
                                               : s.code;
            }
            // Every cell is read-only and holds its value under EditRole.
            auto* item = new QStandardItem;
            item->setData(v, Qt::EditRole);
            item->setEditable(false);
            model->setItem(r, int(c), item);
        }
    }

    auto* grid = new kv::ui::DataGrid(parent);
    grid->setGroupingEnabled(false);
    grid->setColumnsMovable(false);
    grid->setBandedHeader();
    std::vector<kv::ui::GridColumn> defs;
    for (const Column& c : columns) {
        kv::ui::GridColumn d;
        d.field = QString::fromLatin1(c.field);
        d.caption = c.caption;
        d.band = c.band;
        d.width = c.width;
        // Only the picture column gets a delegate. It receives the picture-folder function and the
        // thumbnail cell size.
        if (d.field == u"THUMBNAIL")
            d.delegate = new ThumbnailDelegate(std::move(folder), {}, {}, ThumbnailCell, grid);
        defs.push_back(d);
    }
    grid->setColumns(std::move(defs));
    grid->setSourceModel(model);
    // Rows are as high as a thumbnail. The close-up form raises this afterwards.
    grid->view()->verticalHeader()->setDefaultSectionSize(ThumbnailCell.height());
    // The sort is applied after the model is set. It reorders only the view, so source rows and
    // the indices the callers use keep the candidates' order.
    grid->sortBy(QStringLiteral("DATETAKEN"), Qt::DescendingOrder);
    // The first candidate (source row 0) starts as current even when it is not the top row after
    // sorting. An empty list leaves no current row.
    if (!rows.isEmpty())
        grid->setCurrentSourceRow(0);
    return grid;
}

} // namespace

TLogoSelectForm::TLogoSelectForm(const QList<OverlayCandidate>& logos, std::function<QString()> picturesFolder,
                                 QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LogoSelectForm"));
    setWindowTitle(QStringLiteral("Selecteer logo"));
    auto* layout = new QVBoxLayout(this);
    const QString data = QStringLiteral("Gegevens");
    // The logo table has a picture band and a data band. The supplier-number column shows the
    // candidate's product code.
    m_grid = candidateGrid(this, logos,
                           {{"THUMBNAIL", kBlankHeader, QStringLiteral("Afbeelding"), ThumbnailCell.width()},
                            {"IMAGEID", QStringLiteral("No"), data, 90},
                            {"IMAGEPATH", QStringLiteral("Bestand"), data, 160},
                            {"PRODUCTCODE", QStringLiteral("Aanvoerdernummer"), data, 100},
                            {"DATETAKEN", QStringLiteral("Datum/tijd logo"), data, 120}},
                           std::move(picturesFolder));
    m_grid->setObjectName(QStringLiteral("LogoSelectcxGrid"));
    layout->addWidget(m_grid, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    layout->addWidget(buttons);
    // OK and row activation close with 1 and Cancel with 2. Escape or the window frame go through
    // reject and give 0, which selectLogo also treats as no choice.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(m_grid, &kv::ui::DataGrid::activated, this, [this] { done(1); });
    resize(640, 480);
}

void TLogoSelectForm::setCurrentLogo(int index)
{
    // A negative index leaves the current row that candidateGrid set, i.e. the first candidate.
    if (index >= 0)
        m_grid->setCurrentSourceRow(index);
}

int TLogoSelectForm::currentLogo() const
{
    return m_grid->currentSourceRow();
}

TCloseUpSelectForm::TCloseUpSelectForm(const QString& caption, const QList<OverlayCandidate>& closeups,
                                       std::function<QString()> picturesFolder, QWidget* parent)
    : QDialog(parent)
    , m_closeups(closeups)
{
    setObjectName(QStringLiteral("CloseUpSelectForm"));
    // An empty caption falls back to the default title.
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Selecteer close-up....") : caption);
    auto* layout = new QVBoxLayout(this);
    const QString data = QStringLiteral("Gegevens");
    const QString sorts = QStringLiteral("Kenmerken");
    std::vector<Column> columns = {
        {"THUMBNAIL", kBlankHeader, QStringLiteral("Close-up afbeelding"), ThumbnailCell.width()},
        {"IMAGEID", QStringLiteral("No"), data, 90},
        {"IMAGEPATH", QStringLiteral("Bestand"), data, 160},
        {"PRODUCTCODE", QStringLiteral("Code"), data, 60},
        {"ProductName", QStringLiteral("Productnaam"), data, 160},
        {"DATETAKEN", QStringLiteral("Datum/tijd foto"), data, 120},
        {"COMMENT", QStringLiteral("Opmerkingen"), data, 160},
    };
    // Four groups of four columns, SK1 to SK4, are appended after the data columns. Their names
    // drive the SK branch in candidateGrid.
    static const char* const fields[4][4] = {{"SK1", "SK1omschr", "SK1VALUE", "SK1MAX"},
                                             {"SK2", "SK2omschr", "SK2VALUE", "SK2MAX"},
                                             {"SK3", "SK3omschr", "SK3VALUE", "SK3MAX"},
                                             {"SK4", "SK4omschr", "SK4VALUE", "SK4MAX"}};
    for (int n = 0; n < 4; ++n) {
        columns.push_back({fields[n][0], QStringLiteral("SK%1").arg(n + 1), sorts, 40});
        columns.push_back({fields[n][1], QStringLiteral("Omschrijving"), sorts, 100});
        columns.push_back({fields[n][2], QStringLiteral("Waarde"), sorts, 45});
        columns.push_back({fields[n][3], QStringLiteral("Max"), sorts, 45});
    }
    m_grid = candidateGrid(this, closeups, columns, std::move(picturesFolder));
    m_grid->setObjectName(QStringLiteral("CloseUpSelectcxGrid"));
    // The picture spans seven lines of the view.
    QTableView* view = m_grid->view();
    view->verticalHeader()->setDefaultSectionSize(
        std::max(ThumbnailCell.height(), 7 * (view->fontMetrics().height() + 6)));
    layout->addWidget(m_grid, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Selecteer"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("SelectButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Annuleer"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    layout->addWidget(buttons);
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    m_status = new QLabel(status);
    m_status->setObjectName(QStringLiteral("StatusText"));
    status->addWidget(m_status, 1);
    layout->addWidget(status);
    connect(ok, &QPushButton::clicked, this, [this] { select(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    // Only a double click on the picture chooses.
    connect(m_grid->view(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click on any other column does nothing. Unlike the logo form, row activation is
        // not connected here.
        if (index.column() == m_grid->columnOfField(QStringLiteral("THUMBNAIL")))
            select();
    });
    resize(900, 520);
}

void TCloseUpSelectForm::showEvent(QShowEvent* event)
{
    // The count is set from the candidate list each time the form shows, e.g. " 3 close-up
    // afbeeldingen".
    m_status->setText(QStringLiteral(" %1 close-up afbeeldingen").arg(m_closeups.size()));
    QDialog::showEvent(event);
}

QString TCloseUpSelectForm::statusText() const
{
    return m_status->text();
}

void TCloseUpSelectForm::select()
{
    const int row = m_grid->currentSourceRow();
    // Without a valid current row the dialog stays open, so done(1) only follows a real choice.
    if (row < 0 || row >= m_closeups.size())
        return;
    m_selected = row;
    // The path is stored before closing so the caller can read it after exec().
    SelectedImagePath = m_closeups[row].imagePath;
    done(1);
}

OverlayPickerWindows::OverlayPickerWindows(std::function<QString()> picturesFolder)
    : m_folder(std::move(picturesFolder))
{
}

std::optional<int> OverlayPickerWindows::selectLogo(const QList<OverlayCandidate>& logos, int current)
{
    // The form lives for this one modal run. The folder function is copied into it, so m_folder
    // stays usable for later calls.
    TLogoSelectForm form(logos, m_folder, QApplication::activeWindow());
    form.setCurrentLogo(current);
    // Only result 1 with a current row counts. Cancel (2), Escape (0) or an empty grid give
    // nullopt.
    if (form.exec() != 1 || form.currentLogo() < 0)
        return std::nullopt;
    return form.currentLogo();
}

std::optional<int> OverlayPickerWindows::selectCloseup(const QString& caption, const QList<OverlayCandidate>& closeups)
{
    TCloseUpSelectForm form(caption, closeups, m_folder, QApplication::activeWindow());
    // done(1) comes only from select(), which sets the index first; Cancel and Escape leave it at
    // -1.
    if (form.exec() != 1 || form.selectedCloseup() < 0)
        return std::nullopt;
    return form.selectedCloseup();
}

} // namespace kv::pictures
