// The archive window's list: the usage tabs, the grid and its cards, the filters and the status bar.
#include "pictures/ui/beeldenform.h"

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "pictures/archivestore.h"
#include "pictures/imagecelldrawing.h"
#include "pictures/picturesettings.h"
#include "pictures/ui/archivedatapanel.h"
#include "pictures/ui/imagecardview.h"
#include "pictures/ui/imageeditpane.h"
#include "pictures/ui/thumbnaildelegate.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QVBoxLayout>

#include <tuple>

namespace kv::pictures {

namespace cp = kv::core::pictures;
using kv::db::Dataset;

namespace {

QString statusName(const QVariant& v)
{
    // A null cell is folded into 0 before the switch, so null, 0 and any value other than 1 or 2
    // all show "Nieuw".
    switch (v.isNull() ? 0 : v.toInt()) {
    case 1: return QStringLiteral("Te verzenden/updaten");
    case 2: return QStringLiteral("Verzonden");
    default: return QStringLiteral("Nieuw");
    }
}

// The send status cells: the icon of the value.
class StatusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints from GridRawValueRole, the unformatted value, not from the caption that the column's
    // format produces. Focus wins over selection, and odd rows pass the alternate flag so the cell
    // follows the grid's banding.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const CellState state = option.state & QStyle::State_HasFocus  ? CellState::Focused
                                : option.state & QStyle::State_Selected ? CellState::Selected
                                                                        : CellState::Normal;
        // DrawStatusCell may change the painter's pen or brush; the save and restore pair keeps
        // those changes from reaching the next cell.
        painter->save();
        DrawStatusCell(*painter, option.rect, index.data(kv::ui::GridRawValueRole), state, index.row() % 2 == 1,
                       option.palette.color(QPalette::Base));
        painter->restore();
    }
};

} // namespace

// The tab order fixes the usage numbers that the rest of the form switches on: 0 is auction
// pictures, 1 is logos and 2 is close-ups.
void TBeeldenForm::buildUsageTabs(QVBoxLayout* layout)
{
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("BeeldUsagecxTabControl"));
    for (const char* caption : {"Beeldveilen", "Logo", "Close-up"})
        m_tabs->addTab(QString::fromLatin1(caption));
    layout->addWidget(m_tabs);
}

// The list side: the picker's lot filters, the grid and its card view.
QWidget* TBeeldenForm::buildGridPanel(QWidget* parent)
{
    auto* gridPanel = new QWidget(parent);
    gridPanel->setObjectName(QStringLiteral("ImageGridPanel"));
    auto* gl = new QVBoxLayout(gridPanel);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->addWidget(buildLotFilters(gridPanel));
    // buildGrid must run before m_grid is added to the layout and before the card view is made,
    // because both use m_grid.
    buildGrid(gridPanel);
    gl->addWidget(m_grid, 1);
    // The card view works over the same grid. It takes the size and DPI setting through a lambda,
    // so it reads the current value each time rather than a copy made here.
    m_cards = new ImageCardView(m_grid, m_env.picturesFolder, [this] { return m_env.setting(kv::keys::SizeandDPIinfo); },
                                gridPanel);
    m_cards->setObjectName(QStringLiteral("BeeldencxGridCardView"));
    // Starts hidden; the card view action swaps its visibility with the grid's.
    m_cards->setVisible(false);
    gl->addWidget(m_cards, 1);
    return gridPanel;
}

QWidget* TBeeldenForm::buildLotFilters(QWidget* parent)
{
    auto* lotFilters = new QWidget(parent);
    lotFilters->setObjectName(QStringLiteral("LotFilterPanel"));
    auto* fl = new QHBoxLayout(lotFilters);
    fl->setContentsMargins(0, 0, 0, 0);
    m_filterOnProduct = new QCheckBox(QStringLiteral("Filter op avb.partij productcode"), lotFilters);
    m_filterOnProduct->setObjectName(QStringLiteral("FilterImagesOnProductCodeCheckBox"));
    m_filterOnData = new QCheckBox(QStringLiteral("Sort.kenm./a.p.e."), lotFilters);
    m_filterOnData->setObjectName(QStringLiteral("FilterImagesOnDataCheckBox"));
    fl->addWidget(m_filterOnProduct);
    fl->addWidget(m_filterOnData);
    fl->addStretch();
    m_filterOnProduct->setVisible(false);
    m_filterOnData->setVisible(false);
    for (QCheckBox* box : {m_filterOnProduct, m_filterOnData}) {
        // By the time clicked fires, the box has already changed state. If pending edits are not
        // confirmed, the box is set back, and because setChecked does not emit clicked, this
        // handler does not run again.
        connect(box, &QCheckBox::clicked, this, [this, box](bool on) {
            if (!ConfirmPendingEdits()) {
                box->setChecked(!on);
                return;
            }
            ApplyLotFilter();
        });
    }
    return lotFilters;
}

void TBeeldenForm::buildGrid(QWidget* parent)
{
    Dataset& images = m_env.aflev->tbImages();
    m_grid = new kv::ui::DataGrid(parent);
    m_grid->setObjectName(QStringLiteral("BeeldencxGrid"));
    m_grid->setGroupingEnabled(false);
    m_grid->setBandedHeader();
    // The model wraps the images dataset and is parented to the grid, so it is deleted along with
    // the grid.
    m_model = new kv::db::DatasetModel(&images, m_grid);
    m_grid->setColumns(gridColumns());
    m_grid->setSourceModel(m_model);
    // The row height equals the thumbnail height so each thumbnail fills its row.
    m_grid->view()->verticalHeader()->setDefaultSectionSize(ThumbnailHeight);
    // The newest pictures come first.
    m_grid->sortBy(QStringLiteral("DATETAKEN"), Qt::DescendingOrder);
}

std::vector<kv::ui::GridColumn> TBeeldenForm::gridColumns()
{
    auto* thumbs = new ThumbnailDelegate(
        m_env.picturesFolder,
        [this](const QModelIndex& index) {
            // The view row is first mapped to the dataset row through the grid model, because
            // sorting changes the order. The result is -1 when the row has no mapping, the field
            // is missing or the value is null.
            const int row = m_grid->gridModel()->sourceRow(index.row());
            const int field = m_env.aflev->tbImages().fieldIndex(QStringLiteral("CATEGORYINDEX"));
            if (row < 0 || field < 0)
                return -1;
            const QVariant v = m_env.aflev->tbImages().rowValue(row, field);
            return v.isNull() ? -1 : v.toInt();
        },
        [this] { return m_env.setting(kv::keys::SizeandDPIinfo); }, QSize(ThumbnailWidth, ThumbnailHeight), m_grid);
    QString band = QStringLiteral("Afbeelding");
    // col captures band by reference, so each reassignment of band below applies to every column
    // made after it. The thumbnail goes in "Afbeelding", the data columns in "Gegevens", the SK
    // columns, AANTALPEREENHEID and COMMENT in "Kenmerken", and the hidden counters have no band.
    auto col = [&band](const char* field, const QString& caption, int width = 80) {
        kv::ui::GridColumn c;
        c.field = QString::fromLatin1(field);
        c.caption = caption;
        c.band = band;
        c.width = width;
        return c;
    };
    std::vector<kv::ui::GridColumn> columns;
    kv::ui::GridColumn image = col("IMAGEPATH", QStringLiteral("Tabelkop (uitleg velden/legenda)"), ThumbnailWidth);
    image.delegate = thumbs;
    columns.push_back(image);
    band = QStringLiteral("Gegevens");
    columns.push_back(col("IMAGEID", QStringLiteral("No"), 90));
    columns.push_back(col("PRODUCTCODE", QStringLiteral("Productcode")));
    columns.push_back(col("ProductName", QStringLiteral("Productnaam"), 160));
    // Both status columns share width, alignment and formatting. Each gets its own StatusDelegate,
    // parented to the grid.
    for (const auto& [field, caption, hint] : {std::tuple{"STATUSNLD", "FH", "FloraHolland verzendstatus"},
                                               std::tuple{"STATUSPLANTION", "Plantion", "Plantion verzendstatus"}}) {
        kv::ui::GridColumn c = col(field, QLatin1String(caption), 56);
        // The format gives the text caption, while the delegate paints from the raw value.
        c.format = statusName;
        c.hint = QLatin1String(hint);
        c.alignment = Qt::AlignCenter;
        c.delegate = new StatusDelegate(m_grid);
        columns.push_back(c);
    }
    kv::ui::GridColumn category = col("CATEGORYINDEX", QStringLiteral("Categorie"), 90);
    category.format = [](const QVariant& v) { return v.isNull() ? QString() : cp::ImageCategoryName(v.toInt()); };
    columns.push_back(category);
    kv::ui::GridColumn subject = col("SUBJECTINDEX", QStringLiteral("Onderwerp"), 80);
    subject.format = [](const QVariant& v) { return v.isNull() ? QString() : cp::ImageSubjectName(v.toInt()); };
    columns.push_back(subject);
    columns.push_back(col("STARTDATE", QStringLiteral("Geldig van")));
    kv::ui::GridColumn end = col("ENDDATE", QStringLiteral("tot"));
    // An uploaded picture has blue text (read-only look); an expired end date is red.
    auto uploaded = [this](int row) {
        Dataset& rows = m_env.aflev->tbImages();
        // A row counts as uploaded when either bank's upload count is above 0. For example,
        // UPLOADCOUNTFH 0 with UPLOADCOUNTPLANTION 2 gives true, while a missing field or a
        // negative row gives false.
        for (const char* field : {"UPLOADCOUNTFH", "UPLOADCOUNTPLANTION"}) {
            const int f = rows.fieldIndex(QLatin1String(field));
            if (row >= 0 && f >= 0 && rows.rowValue(row, f).toInt() > 0)
                return true;
        }
        return false;
    };
    end.textColor = [this, uploaded](int row, const QVariant& v) {
        // Expiry is checked first, so an expired picture shows red even when it was uploaded. A
        // null end date is never red, and an invalid QColor leaves the default colour.
        if (!v.isNull() && v.toDateTime() < m_env.currentTime())
            return QColor(Qt::red);
        return uploaded(row) ? QColor(Qt::blue) : QColor();
    };
    columns.push_back(end);
    columns.push_back(col("DATETAKEN", QStringLiteral("Datum/tijd foto"), 120));
    band = QStringLiteral("Kenmerken");
    // Builds four groups of four columns, SK1, SK1omschr, SK1VALUE and SK1MAX through SK4MAX,
    // which makes 16 columns. The temporary Latin-1 buffer lives until col returns, and col copies
    // it into a QString.
    for (int n = 1; n <= 4; ++n) {
        columns.push_back(col(QStringLiteral("SK%1").arg(n).toLatin1().constData(), QStringLiteral("SK%1").arg(n), 40));
        columns.push_back(
            col(QStringLiteral("SK%1omschr").arg(n).toLatin1().constData(), QStringLiteral("Omschrijving"), 100));
        columns.push_back(
            col(QStringLiteral("SK%1VALUE").arg(n).toLatin1().constData(), QStringLiteral("Waarde"), 45));
        columns.push_back(col(QStringLiteral("SK%1MAX").arg(n).toLatin1().constData(), QStringLiteral("Max"), 45));
    }
    columns.push_back(col("AANTALPEREENHEID", QStringLiteral("a.p.eenh.")));
    columns.push_back(col("COMMENT", QStringLiteral("Opmerkingen"), 160));
    band.clear();
    // The upload counters are columns only so the grid carries them. They start hidden, and
    // ConfigureForUsage hides them again on each usage change.
    for (const char* hidden : {"UPLOADCOUNTFH", "UPLOADCOUNTPLANTION"}) {
        kv::ui::GridColumn c = col(hidden, QString::fromLatin1(hidden));
        c.visible = false;
        columns.push_back(c);
    }
    // This must run after every column is added. Each column without its own delegate or colour
    // rule gets the blue "uploaded" rule, which leaves the thumbnail, the two status columns and
    // ENDDATE with their own drawing.
    for (kv::ui::GridColumn& c : columns)
        if (!c.delegate && !c.textColor)
            c.textColor = [uploaded](int row, const QVariant&) { return uploaded(row) ? QColor(Qt::blue) : QColor(); };
    return columns;
}

void TBeeldenForm::buildStatusBar(QVBoxLayout* layout)
{
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    m_statusText = new QLabel(status);
    m_statusText->setObjectName(QStringLiteral("StatusText"));
    // A stretch factor of 1 lets the label take the bar's full width.
    status->addWidget(m_statusText, 1);
    layout->addWidget(status);
}

void TBeeldenForm::connectListSignals()
{
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int to) {
        // A repeat of the current index is ignored. On a refused confirmation, the tab bar goes
        // back to m_lastTab with its signals blocked, so this handler is not entered again.
        if (to == m_lastTab)
            return;
        if (!ConfirmPendingEdits()) {
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(m_lastTab);
            return;
        }
        // m_lastTab is updated only after tabChanging, which needs the tab being left in order to
        // save its bookmark.
        tabChanging(m_lastTab, to);
        m_lastTab = to;
    });
    connect(m_grid, &kv::ui::DataGrid::currentSourceRowChanged, this, [this] {
        Dataset& images = m_env.aflev->tbImages();
        // Set while setRecNo moves the record back below; that move can emit this signal again,
        // and the flag makes the nested call return at once.
        if (m_confirming)
            return;
        // Confirmation is asked only when the pane holds edits and the current record has moved
        // away from the row being edited.
        if (m_pane->isModified() && images.recNo() != m_paneRow) {
            const int back = m_paneRow;
            if (!ConfirmPendingEdits()) {
                // Cancel: stay on the picture being edited.
                m_confirming = true;
                images.setRecNo(back);
                m_confirming = false;
                return;
            }
        }
        // Runs after any accepted move, or when there was nothing to confirm.
        ShowDetailImage();
        UpdateRowLocks();
        UpdateStatusBar();
    });
    connect(m_grid, &kv::ui::DataGrid::selectionChanged, this, [this] { UpdateStatusBar(); });
    connect(m_grid, &kv::ui::DataGrid::deleteRequested, this, [this] { DeleteSelectedImages(); });
    connect(m_grid, &kv::ui::DataGrid::activated, this, [this] {
        // In select mode, activating a row closes the dialog with result 1 as the chosen picture;
        // otherwise nothing happens.
        if (SelectMode)
            done(1);
    });
    connect(m_cards, &QAbstractItemView::doubleClicked, this, [this] {
        if (SelectMode)
            done(1);
    });
}

void TBeeldenForm::tabChanging(int from, int to)
{
    kv::core::AflevDMod& aflev = *m_env.aflev;
    Dataset& images = aflev.tbImages();
    // The position in the auction and close-up tabs is kept on the data module so it can be
    // restored later; the logo tab keeps none. This happens before the visibility check, so the
    // bookmark is saved even while the window is hidden.
    if (from == 0)
        aflev.AuctionImagesBookmark() = images.bookmark();
    else if (from == 2)
        aflev.CloseUpImagesBookmark() = images.bookmark();
    // While hidden, only the bookmark is saved; the filter and the layout are not touched.
    if (!isVisible())
        return;
    if (to != 0) {
        // The outbox filter applies only to auction pictures. Its check is cleared with signals
        // blocked, so its toggled handler does not ask for confirmation or filter again.
        const QSignalBlocker block(m_outbox);
        m_outbox->setChecked(false);
    }
    aflev.FilterImages(false, 0, to, true);
    m_max640->setChecked(true);
    ConfigureForUsage(to);
    // Logos at their own size on a chessboard that shows their transparency.
    const bool logo = to == 1;
    m_fit->setChecked(!logo);
    if (logo) {
        // A 16 by 16 white tile with grey 8 by 8 squares in two opposite corners; repeated by the
        // brush, it forms a chessboard. p.end finishes painting before the pixmap is used.
        QPixmap squares(16, 16);
        squares.fill(Qt::white);
        QPainter p(&squares);
        p.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
        p.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
        p.end();
        m_pane->setBackgroundBrush(QBrush(squares));
    } else {
        m_pane->setBackgroundBrush(Qt::NoBrush);
    }
    ShowDetailImage();
    UpdateActions();
    UpdateStatusBar();
}

void TBeeldenForm::ConfigureForUsage(int usage)
{
    // Category, subject, validity and status columns show only for usage 0. Characteristics,
    // amount per unit and product name are hidden only for logos, so close-ups show
    // characteristics but none of the auction columns.
    const bool auction = usage == 0;
    for (const char* field : {"CATEGORYINDEX", "SUBJECTINDEX", "STARTDATE", "ENDDATE", "STATUSNLD", "STATUSPLANTION"})
        m_grid->setColumnVisible(QLatin1String(field), auction);
    const bool logo = usage == 1;
    for (int n = 1; n <= 4; ++n)
        for (const QString& f : {QStringLiteral("SK%1"), QStringLiteral("SK%1omschr"), QStringLiteral("SK%1VALUE"),
                                 QStringLiteral("SK%1MAX")})
            m_grid->setColumnVisible(f.arg(n), !logo);
    m_grid->setColumnVisible(QStringLiteral("AANTALPEREENHEID"), !logo);
    m_grid->setColumnVisible(QStringLiteral("ProductName"), !logo);
    m_dataPanel->setVisible(!logo);
    m_logoPanel->setVisible(logo);
    m_dataPanel->ConfigureForUsage(usage);
    m_grid->setColumnCaption(QStringLiteral("PRODUCTCODE"),
                             logo ? QStringLiteral("Aanvoerdernummer") : QStringLiteral("Productcode"));
    m_grid->setColumnCaption(QStringLiteral("DATETAKEN"),
                             logo ? QStringLiteral("Datum/tijd logo") : QStringLiteral("Datum/tijd foto"));
    // Logos have no characteristics: their comment moves to the data.
    m_grid->setColumnBand(QStringLiteral("COMMENT"), logo ? QStringLiteral("Gegevens") : QStringLiteral("Kenmerken"));
    m_grid->setColumnVisible(QStringLiteral("UPLOADCOUNTFH"), false);
    m_grid->setColumnVisible(QStringLiteral("UPLOADCOUNTPLANTION"), false);
    // Replace is available only outside the auction tab, and only while m_adding is set.
    m_replace->setEnabled(!auction && m_adding);
}

void TBeeldenForm::UpdateStatusBar()
{
    Dataset& images = m_env.aflev->tbImages();
    // With the dataset inactive, the previous text stays.
    if (!images.isActive())
        return;
    // Counts the rows the grid shows after its filters, not every row of the dataset.
    const int rows = m_grid->shownRowCount();
    const int selected = int(m_grid->selectedSourceRows().size());
    QString text;
    switch (usageTab()) {
    case 1: text = QStringLiteral("%1 logos").arg(rows); break;
    case 2: text = QStringLiteral("%1 close-ups %2 geselecteerd").arg(rows).arg(selected); break;
    default:
        // Only the auction line queries the store. A DbError from either count replaces the whole
        // line with its message. Example: 120 rows, 3 to send, 2 selected and 5 expired give "120
        // beelden   3 te verzenden  2 geselecteerd  5 verlopen".
        try {
            text = QStringLiteral("%1 beelden   %2 te verzenden  %3 geselecteerd  %4 verlopen")
                       .arg(rows)
                       .arg(m_store->outboxCount())
                       .arg(selected)
                       .arg(m_store->expiredCount(m_env.currentTime(), ExpiredMargin));
        } catch (const kv::db::DbError& e) {
            text = kv::db::userMessage(e);
        }
        break;
    }
    m_statusText->setText(text);
}

QString TBeeldenForm::statusText() const
{
    return m_statusText->text();
}

void TBeeldenForm::ApplyLotFilter()
{
    kv::core::AflevDMod& aflev = *m_env.aflev;
    // Resets the images filter first, so with both boxes off that reset is the final state.
    aflev.FilterImages(false, 0, 0, false);
    Dataset& images = aflev.tbImages();
    const bool onProduct = m_filterOnProduct->isChecked();
    const bool onData = m_filterOnData->isChecked();
    if (!onProduct && !onData)
        return;
    // The picker shows the lot's auction pictures: the usage filter and the lot filter together.
    const LotFilterData lot = m_lot;
    images.setClientFilter([lot, onProduct, onData](const kv::db::Record& r) {
        const kv::db::Value use = r.value(QStringLiteral("BEELDUSAGEINDEX"));
        // A null usage counts as auction; any other usage value is rejected before the lot test.
        if (!use.isNull() && use.asInt() != 0)
            return false;
        const ArchiveImageRow row = ReadArchiveImageRow([&r](const QString& f) { return r.value(f).variant(); });
        return LotFilterAccepts(row, lot, onProduct, onData);
    });
}

void TBeeldenForm::ResetFilters()
{
    Dataset& images = m_env.aflev->tbImages();
    // Keeps the current record so the cursor can return to it after refiltering.
    const kv::db::Bookmark here = images.bookmark();
    images.checkBrowseMode();
    {
        // Blocked so the outbox toggled handler does not confirm edits or filter again.
        const QSignalBlocker block(m_outbox);
        m_outbox->setChecked(false);
    }
    // setChecked does not emit clicked, so clearing the lot boxes does not call ApplyLotFilter.
    m_filterOnProduct->setChecked(false);
    m_filterOnData->setChecked(false);
    m_env.aflev->FilterImages(false, 0, usageTab(), false);
    if (here.isValid())
        images.gotoBookmark(here);
}

void TBeeldenForm::ShowOutboxItems(bool on)
{
    // The outbox exists only among auction pictures, so the auction tab is selected first.
    if (on && usageTab() != 0)
        setUsageTab(0);
    m_env.aflev->FilterImages(on, 2, 0, false);
    UpdateStatusBar();
}

QStringList TBeeldenForm::selectedOrFocusedIds() const
{
    Dataset& images = m_env.aflev->tbImages();
    const int field = images.fieldIndex(QStringLiteral("IMAGEID"));
    QStringList ids;
    // Ids are trimmed. With nothing selected, the current record's id is used, and an empty
    // dataset gives an empty list.
    for (int row : m_grid->selectedSourceRows())
        ids << images.rowValue(row, field).toString().trimmed();
    if (ids.isEmpty() && !images.isEmpty())
        ids << images.value(QStringLiteral("IMAGEID")).toString().trimmed();
    return ids;
}

void TBeeldenForm::DeleteSelectedImages()
{
    Dataset& images = m_env.aflev->tbImages();
    if (!images.isActive() || images.isEmpty())
        return;
    if (!ConfirmPendingEdits())
        return;
    if (!m_env.dialogs->yesNo(QStringLiteral("Geselecteerde item(s) verwijderen?")))
        return;
    // The ids are gathered after both dialogs, so they reflect the selection at the moment of
    // deletion.
    const QStringList ids = selectedOrFocusedIds();
    images.checkBrowseMode();
    const ArchiveStore::DeleteResult result = m_store->deleteImages(ids);
    // Refreshes even when some deletes were refused, so the grid shows exactly what the store
    // kept.
    images.refresh();
    if (!result.refused.isEmpty())
        m_env.dialogs->error(QStringLiteral("Kan beeld(en) %1 niet verwijderen.\r\n%2")
                                 .arg(result.refused.join(QStringLiteral(", ")), result.error));
    UpdateStatusBar();
}

} // namespace kv::pictures
