/*
 * Shows a prepared report in a main window: a toolbar for navigation, zoom, print, export and
 * mail, with thumbnail and search tabs beside a scroll area holding the current page.
 * PreviewPageView and PreviewThumbDelegate keep references to the form's m_report, so assigning a
 * new report there is enough for both once the thumbnail cache is forgotten. Long work runs on the
 * GUI thread through runBusy, which sets m_working and the busy buttons. This covers both
 * preparing pages with a preparer and exporting. Each step calls keepAlive, which processes events
 * about every 50 ms and returns false once Stop sets m_cancelled. A close during such work only
 * stops it and closes afterwards through m_closeWhenDone, a close while printing is refused, and
 * keys and wheel turns reach handleKey through the event filter.
 */
#include "platform/ui/reportpreview.h"

#include "platform/dialogs.h"
#include "platform/mailhandoff.h"
#include "platform/print/printsession.h"
#include "platform/report/previewlogic.h"
#include "platform/report/qrpfile.h"
#include "platform/report/reportexport.h"
#include "platform/report/reportprint.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/printtarget.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCache>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QAction>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kv::ui {

namespace {

// Pixel steps for the scroll bars; scrollUp and scrollDown move by the vertical step too.
constexpr int kVerticalStep = 43;
constexpr int kHorizontalStep = 52;

// A function-local static shared by every preview form and set by setFileChooser. While it is
// empty, askFile shows a real QFileDialog.
TJQPreviewForm::FileChooser& fileChooser()
{
    static TJQPreviewForm::FileChooser chooser;
    return chooser;
}

std::optional<std::pair<QString, int>> askFile(QWidget* parent, const QString& title, const QStringList& filters)
{
    // A set chooser replaces the dialog entirely and returns the file name and filter index
    // itself.
    if (fileChooser()) {
        return fileChooser()(parent, title, filters);
    }
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // The filter index is the chosen filter's position in filters, or -1 when it is not found.
    // saveToFile hands it to report::exportTarget.
    return std::make_pair(dialog.selectedFiles().first(), int(filters.indexOf(dialog.selectedNameFilter())));
}

} // namespace

// Shows one page of the report at the preview's zoom.
class PreviewPageView : public QWidget
{
public:
    explicit PreviewPageView(const report::PreparedReport& report, QWidget* parent)
        : QWidget(parent), m_report(report)
    {
        setAutoFillBackground(false);
    }
    void showPage(int index, int zoom)
    {
        m_index = index;
        const QSizeF paper = m_report.paperMm();
        // Pixels per millimetre at the zoom. At 96 dpi and 100% that is about 3.78, so a 210 mm
        // wide page is 794 pixels wide.
        const double perMm = logicalDpiX() / 25.4 * zoom / 100.0;
        // At least 1×1 pixel, even for a paper size of zero.
        resize(qMax(1, qRound(paper.width() * perMm)), qMax(1, qRound(paper.height() * perMm)));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // An index out of range draws the white paper only. That covers the initial -1 and a
        // report that has fewer pages now.
        if (m_index >= 0 && m_index < m_report.pageCount()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            // The page is played into the whole widget, so the zoom lies only in the widget's
            // size.
            m_report.play(m_index, painter, QRectF(rect()));
        }
    }

private:
    const report::PreparedReport& m_report;
    int m_index = -1;
};

// Draws a page's thumbnail when its row is painted, so that a long report does not draw every page at once.
// The pictures are kept until the thumbnails are laid out anew.
class PreviewThumbDelegate : public QStyledItemDelegate
{
public:
    PreviewThumbDelegate(const report::PreparedReport& report, QObject* parent)
        : QStyledItemDelegate(parent), m_report(report)
    {
    }

    void setImageWidth(int width)
    {
        // Cached pictures were rendered at the old width, so a new width drops them all.
        if (width != m_width) {
            m_width = width;
            m_pictures.clear();
        }
    }
    void forget() { m_pictures.clear(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem panel(option);
        initStyleOption(&panel, index);
        // The style draws the row's background and selection without text; the page number is
        // drawn separately at the top left.
        panel.text.clear();
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);
        const int page = index.row();
        if (page >= 0 && page < m_report.pageCount() && m_width > 0) {
            const QPixmap* picture = m_pictures.object(page);
            // A page is rendered only the first time its row is painted at the current width.
            if (!picture) {
                auto* made = new QPixmap(QPixmap::fromImage(m_report.render(page, m_width)));
                picture = made;
                // The cost is the picture's size in KiB at 4 bytes a pixel. A 180×254 thumbnail
                // costs 178, so about 368 of them fit in the cache.
                m_pictures.insert(page, made, qMax(1, int(qint64(made->width()) * made->height() * 4 / 1024)));
            }
            // The picture sits 10 pixels in from the left and top, matching the 20 that
            // layOutThumbnails adds to the row height.
            painter->drawPixmap(option.rect.left() + 10, option.rect.top() + 10, *picture);
        }
        painter->save();
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(page + 1));
        painter->restore();
    }

private:
    const report::PreparedReport& m_report;
    int m_width = 0;
    // Mutable because paint is const. QCache owns the pixmaps and drops the least recently used
    // ones beyond 64 MiB.
    mutable QCache<int, QPixmap> m_pictures{64 * 1024}; // in KiB
};

namespace {

// Adds an auto-raised tool button with the given object name, text and tool tip to the bar.
QToolButton* button(QToolBar* bar, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

} // namespace

TJQPreviewForm::TJQPreviewForm(report::PreparedReport report, QWidget* parent)
    : QMainWindow(parent), m_report(std::move(report))
{
    build();
    setBusy(false);
    goToPage(1);
}

TJQPreviewForm::TJQPreviewForm(report::PreparedReport report, Preparer preparer, QWidget* parent)
    : QMainWindow(parent), m_report(std::move(report)), m_preparer(std::move(preparer))
{
    // The report is complete exactly when no preparer is given. An incomplete report keeps the
    // buttons busy until prepare ends.
    m_complete = !m_preparer;
    build();
    setBusy(!m_complete);
    goToPage(1);
}

TJQPreviewForm::~TJQPreviewForm() = default;

void TJQPreviewForm::setFileChooser(FileChooser chooser) { fileChooser() = std::move(chooser); }

void TJQPreviewForm::build()
{
    setObjectName(QStringLiteral("TJQPreviewForm"));
    // Closing hides the window rather than deleting it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const QString title = m_report.title();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Print voorbeeld : ") : QStringLiteral("Print voorbeeld : ") + title);
    resize(900, 700);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    addToolBar(m_toolBar);
    m_first = button(m_toolBar, "FirstPage", QStringLiteral("|<"), QStringLiteral("1e pagina"));
    m_previous = button(m_toolBar, "PreviousPage", QStringLiteral("<"), QStringLiteral("Vorige pagina"));
    m_next = button(m_toolBar, "nextPage", QStringLiteral(">"), QStringLiteral("Volgende pagina"));
    m_last = button(m_toolBar, "LastPage", QStringLiteral(">|"), QStringLiteral("Laatste pagina"));
    m_gotoPage = button(m_toolBar, "GotoPageButton", QStringLiteral("#"), QStringLiteral("Selecteer pagina"));
    m_find = button(m_toolBar, "FindButton", QStringLiteral("Zoek"), QStringLiteral("Zoek Tekst"));
    m_copy = button(m_toolBar, "CopyButton", QStringLiteral("Kopie"), QStringLiteral("Copy page to clipboard"));
    m_toolBar->addSeparator();
    m_zoomFit = button(m_toolBar, "ZoomFit", QStringLiteral("[ ]"), QStringLiteral("Hele pagina"));
    m_zoomWidth = button(m_toolBar, "ZoomToWidth", QStringLiteral("<->"), QStringLiteral("Pagina breedte"));
    m_zoom100 = button(m_toolBar, "Zoom100", QStringLiteral("100%"), QStringLiteral("100%"));
    m_zoomGroup = new QButtonGroup(this);
    // The zoom buttons are exclusive through m_zoomGroup. setZoomPercent lifts the exclusivity
    // briefly to clear all three.
    for (QToolButton* b : {m_zoomFit, m_zoomWidth, m_zoom100}) {
        b->setCheckable(true);
        m_zoomGroup->addButton(b);
    }
    m_zoomBox = new kv::ui::DropDown(m_toolBar);
    m_zoomBox->setObjectName(QStringLiteral("ComboBoxZoom"));
    m_zoomBox->setToolTip(QStringLiteral("Vergroting"));
    // The order matters: zoomFromList maps indices 0–5 to these percentages, 6 to whole page and 7
    // to page width, and setZoomKind selects 6 and 7 by number.
    m_zoomBox->addItems({QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                         QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("Hele pagina"),
                         QStringLiteral("Pagina breedte")});
    // As wide as its percentages; the list itself opens as wide as its texts.
    m_zoomBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_zoomBox->setMinimumContentsLength(5);
    // The open list is as wide as its widest text plus 8 pixels.
    m_zoomBox->view()->setMinimumWidth(m_zoomBox->view()->sizeHintForColumn(0) + 8);
    m_toolBar->addWidget(m_zoomBox);
    m_zoomIn = button(m_toolBar, "ZoomInBtn", QStringLiteral("+"), QStringLiteral("Zoom in"));
    m_zoomOut = button(m_toolBar, "ZoomOutBtn", QStringLiteral("-"), QStringLiteral("Zoom uit"));
    m_toolBar->addSeparator();
    m_print = button(m_toolBar, "Print", QStringLiteral("Print"), QStringLiteral("Print"));
    m_printSetup = button(m_toolBar, "PrintSetup", QStringLiteral("Printer"), QStringLiteral("Printer instellingen"));
    m_save = button(m_toolBar, "SaveReport", QStringLiteral("Exporteer"), QStringLiteral("Exporteer"));
    m_email = button(m_toolBar, "EmailBtn", QStringLiteral("E-mail"), QStringLiteral("Save en e-mail rapport"));
    // A widget added to a QToolBar is shown through the QAction the bar made for it, so the loop
    // below hides that action rather than the button.
    m_help = button(m_toolBar, "HelpButton", QStringLiteral("?"), QStringLiteral("Vraag om help"));
    // The program has no help file on this platform.
    for (QAction* action : m_toolBar->actions())
        if (m_toolBar->widgetForAction(action) == m_help)
            action->setVisible(false);
    m_cancel = button(m_toolBar, "CancelButton", QStringLiteral("Stop"), QStringLiteral("Cancel the report"));
    // Stop is enabled only while setBusy(true) holds.
    m_cancel->setEnabled(false);
    m_exit = button(m_toolBar, "ExitButton", QStringLiteral("&Sluiten"), QStringLiteral("Sluit printvoorbeeld"));
    // Every button within reach at the first size, also with a larger font than ours.
    if (m_toolBar->sizeHint().width() > width()) {
        resize(m_toolBar->sizeHint().width(), height());
    }

    auto* splitter = new QSplitter(this);
    m_tabs = new QTabWidget(splitter);
    m_tabs->setObjectName(QStringLiteral("Tabs"));
    auto* tabThumbs = new QWidget(m_tabs);
    tabThumbs->setObjectName(QStringLiteral("TabThumbs"));
    auto* thumbLayout = new QVBoxLayout(tabThumbs);
    thumbLayout->setContentsMargins(0, 0, 0, 0);
    // One column with one row per page; the delegate draws each row and the fixed row height comes
    // from layOutThumbnails.
    m_thumbs = new QTableWidget(0, 1, tabThumbs);
    m_thumbs->setObjectName(QStringLiteral("ThumbGrid"));
    m_thumbs->horizontalHeader()->hide();
    m_thumbs->verticalHeader()->hide();
    m_thumbs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_thumbs->setSelectionMode(QAbstractItemView::SingleSelection);
    m_thumbs->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_thumbs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_thumbs->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The delegate is owned by the grid and keeps a reference to m_report.
    m_thumbDelegate = new PreviewThumbDelegate(m_report, m_thumbs);
    m_thumbs->setItemDelegate(m_thumbDelegate);
    thumbLayout->addWidget(m_thumbs);
    m_tabs->addTab(tabThumbs, QStringLiteral("ThumbNails"));

    auto* tabSearch = new QWidget(m_tabs);
    tabSearch->setObjectName(QStringLiteral("TabSearchResult"));
    auto* searchLayout = new QVBoxLayout(tabSearch);
    auto* group = new QGroupBox(QStringLiteral("Zoek Tekst"), tabSearch);
    auto* groupLayout = new QVBoxLayout(group);
    m_searchText = new QLabel(group);
    m_searchText->setObjectName(QStringLiteral("SearchTextLabel"));
    groupLayout->addWidget(m_searchText);
    searchLayout->addWidget(group);
    m_searchResults = new QListWidget(tabSearch);
    m_searchResults->setObjectName(QStringLiteral("SearchResultBox"));
    // Stays disabled until a search finds a page.
    m_searchResults->setEnabled(false);
    searchLayout->addWidget(m_searchResults);
    m_tabs->addTab(tabSearch, QStringLiteral("Zoekresultaten"));
    m_tabs->setMinimumWidth(160);

    m_view = new QScrollArea(splitter);
    m_view->setObjectName(QStringLiteral("QRPreview"));
    m_view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_view->setBackgroundRole(QPalette::Dark);
    m_view->verticalScrollBar()->setSingleStep(kVerticalStep);
    m_view->horizontalScrollBar()->setSingleStep(kHorizontalStep);
    m_pageView = new PreviewPageView(m_report, m_view);
    m_view->setWidget(m_pageView);
    // Not resizable: the page view keeps the size showPage gives it, and the area scrolls over a
    // page larger than itself.
    m_view->setWidgetResizable(false);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_view);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    m_progressPanel = new QLabel(status);
    m_progressPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_progressPanel->setMinimumWidth(50);
    m_pagePanel = new QLabel(status);
    m_titlePanel = new QLabel(title, status);
    status->addWidget(m_progressPanel);
    status->addWidget(m_pagePanel);
    status->addWidget(m_titlePanel, 1);
    setStatusBar(status);

    connect(m_first, &QToolButton::clicked, this, [this] { goToPage(1); });
    connect(m_previous, &QToolButton::clicked, this, [this] { goToPage(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { goToPage(m_page + 1); });
    // The last page to show depends on whether preparation has finished.
    connect(m_last, &QToolButton::clicked, this,
            [this] { goToPage(report::lastPage(m_report.pageCount(), m_complete)); });
    connect(m_gotoPage, &QToolButton::clicked, this, &TJQPreviewForm::goToPageAsked);
    connect(m_find, &QToolButton::clicked, this, &TJQPreviewForm::findAsked);
    connect(m_copy, &QToolButton::clicked, this, &TJQPreviewForm::copyPage);
    connect(m_zoomFit, &QToolButton::clicked, this, [this] { setZoomKind(ZoomKind::Fit); });
    connect(m_zoomWidth, &QToolButton::clicked, this, [this] { setZoomKind(ZoomKind::Width); });
    connect(m_zoom100, &QToolButton::clicked, this, [this] { setZoomPercent(100); });
    // activated fires only for the user's own choices. When setZoomPercent and setZoomKind set the
    // index, it does not fire, so they do not start this again.
    connect(m_zoomBox, &QComboBox::activated, this, &TJQPreviewForm::zoomFromList);
    connect(m_zoomIn, &QToolButton::clicked, this, &TJQPreviewForm::zoomIn);
    connect(m_zoomOut, &QToolButton::clicked, this, &TJQPreviewForm::zoomOut);
    connect(m_print, &QToolButton::clicked, this, &TJQPreviewForm::print);
    connect(m_printSetup, &QToolButton::clicked, this, &TJQPreviewForm::printSetup);
    connect(m_save, &QToolButton::clicked, this, [this] { saveToFile(QStringLiteral("Exporteer")); });
    connect(m_email, &QToolButton::clicked, this, &TJQPreviewForm::mail);
    // Stop only raises the flag; the next keepAlive returns false.
    connect(m_cancel, &QToolButton::clicked, this, [this] { m_cancelled = true; });
    connect(m_exit, &QToolButton::clicked, this, &TJQPreviewForm::close);
    // goToPage sets m_selectingThumb while it moves the current cell itself, so that move does not
    // call goToPage a second time.
    connect(m_thumbs, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!m_selectingThumb && row >= 0) {
            goToPage(row + 1);
        }
    });
    connect(m_searchResults, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        bool ok = false;
        const int page = item->data(Qt::UserRole).toInt(&ok);
        // An item without a valid page number, or with one below 1, shows page 1.
        goToPage(ok && page >= 1 ? page : 1);
    });

    // The window sees keys and wheel turns first.
    for (QWidget* w : {static_cast<QWidget*>(m_view), m_view->viewport(), static_cast<QWidget*>(m_pageView),
                       static_cast<QWidget*>(m_thumbs), m_thumbs->viewport(), static_cast<QWidget*>(this)}) {
        // The filter on the two viewports also delivers their Resize events, which lay out the
        // thumbnails and re-fit the zoom.
        w->installEventFilter(this);
    }

    // Starts at whole page, with the button and list entry 6 agreeing.
    m_zoomFit->setChecked(true);
    m_zoomBox->setCurrentIndex(6);
    updateThumbnails();
}

int TJQPreviewForm::pageCountShown() const
{
    // While the report is incomplete the newest page is left out. With 5 pages prepared, 4 rows
    // are shown.
    return m_complete ? m_report.pageCount() : qMax(0, m_report.pageCount() - 1);
}

void TJQPreviewForm::prepare()
{
    // Runs at most once: it is skipped when the report is complete, when there is no preparer, or
    // while other work runs.
    if (m_complete || !m_preparer || m_working) {
        return;
    }
    int pagesSeen = m_report.pageCount();
    const auto step = [this, &pagesSeen](int done, int total) {
        // pagesSeen is captured by reference. The views are refreshed only when the page count
        // changed, and at most every 50 ms on the same timer keepAlive uses.
        if (m_report.pageCount() != pagesSeen && (!m_lastEvents.isValid() || m_lastEvents.elapsed() >= 50)) {
            // New pages are shown when the window is next painted.
            pagesSeen = m_report.pageCount();
            updateThumbnails();
            updatePageLine();
            // A current page outside the count moves to page 1. Otherwise the shown page is only
            // repainted, since it may have grown.
            if (m_page < 1 || m_page > m_report.pageCount()) {
                goToPage(1);
            } else {
                m_pageView->update();
            }
        }
        // Returns false after Stop, which tells the preparer to end.
        return keepAlive(done, total);
    };
    // A preparer that throws is reported; the report then holds whatever pages it has.
    try {
        runBusy([&] { m_preparer(m_report, step); });
    } catch (const std::exception& e) {
        Dialogs::current().error(
            QStringLiteral("Het rapport kon niet worden gemaakt.\r\n%1").arg(QString::fromUtf8(e.what())));
    }
    // Set after Stop and after errors too, so prepare never runs again for this report.
    m_complete = true;
    setBusy(false);
    updateThumbnails();
    // Keeps the current page when it is still in range. An empty report clamps to 1, which
    // goToPage handles.
    goToPage(qBound(1, m_page, qMax(1, m_report.pageCount())));
    QThread::msleep(100);
    if (m_closeWhenDone) {
        // A close asked for during the work (closeEvent) happens now, from the event loop.
        QTimer::singleShot(0, this, &TJQPreviewForm::close);
    }
}

bool TJQPreviewForm::keepAlive(int done, int total)
{
    // 3 of 8 done gives 37%. A total of 0 gives 0, which clears the panel. qint64 keeps done×100
    // from overflowing.
    updateProgress(total > 0 ? int(qint64(done) * 100 / total) : 0);
    // Events now and then: often enough to paint and to see Stop, seldom enough not to slow the work.
    if (!m_lastEvents.isValid() || m_lastEvents.elapsed() >= 50) {
        QCoreApplication::processEvents();
        m_lastEvents.restart();
    }
    return !m_cancelled;
}

void TJQPreviewForm::runBusy(const std::function<void()>& work)
{
    // Clears any earlier Stop. The invalidated timer makes the first keepAlive process events at
    // once.
    m_cancelled = false;
    m_working = true;
    m_lastEvents.invalidate();
    setBusy(true);
    try {
        // Both the normal and the throwing path restore the same state. The exception goes on to
        // prepare or saveToFile, which report it.
        work();
    } catch (...) {
        m_working = false;
        updateProgress(100);
        // The buttons stay busy while the report is still incomplete.
        setBusy(!m_complete);
        throw;
    }
    m_working = false;
    updateProgress(100);
    setBusy(!m_complete);
}

void TJQPreviewForm::replaceReport(report::PreparedReport report)
{
    // Refused while preparing, printing or exporting, since that work uses m_report.
    if (!m_complete || m_printing || m_working) {
        return;
    }
    m_report = std::move(report);
    const QString title = m_report.title();
    setWindowTitle(QStringLiteral("Print voorbeeld : ") + title);
    m_titlePanel->setText(title);
    m_searchResults->clear();
    m_searchResults->setEnabled(false);
    // Rows and cached pictures of the old report are dropped; updateThumbnails then rebuilds the
    // rows for the new one.
    m_thumbs->setRowCount(0);
    m_thumbDelegate->forget();
    updateThumbnails();
    goToPage(qBound(1, m_page, qMax(1, m_report.pageCount())));
    m_pageView->update();
}

void TJQPreviewForm::setBusy(bool busy)
{
    // Zoom and Sluiten stay usable during work; Stop is the opposite of the rest.
    for (QToolButton* b : {m_print, m_printSetup, m_save, m_email, m_find, m_gotoPage, m_first, m_previous, m_next, m_last}) {
        b->setEnabled(!busy);
    }
    m_cancel->setEnabled(busy);
}

void TJQPreviewForm::updateProgress(int percent)
{
    // 0 and 100 clear the panel. In between, the text changes only in jumps of at least 5 points:
    // starting from 0, 3% is not shown, 5% is, then 9% is skipped and 10% is shown.
    if (percent <= 0 || percent >= 100) {
        m_progressPanel->clear();
        m_lastProgress = percent >= 100 ? 100 : 0;
        return;
    }
    if (percent - m_lastProgress >= 5) {
        m_progressPanel->setText(QStringLiteral("%1%").arg(percent));
        m_lastProgress = percent;
    }
}

void TJQPreviewForm::updatePageLine()
{
    // The total includes a page still being prepared, unlike the thumbnail rows.
    m_pagePanel->setText(QStringLiteral("Pagina %1 van %2").arg(m_page).arg(m_report.pageCount()));
}

void TJQPreviewForm::updateThumbnails()
{
    const int rows = pageCountShown();
    if (m_thumbs->rowCount() != rows) {
        m_thumbs->setRowCount(rows);
    }
    layOutThumbnails();
}

void TJQPreviewForm::layOutThumbnails()
{
    // One column as wide as the grid; the picture 10 pixels in, in the paper's proportions.
    const int width = qMax(40, m_thumbs->viewport()->width() - 4);
    const QSizeF paper = m_report.paperMm();
    const int imageWidth = qMax(20, width - 20);
    const int rowHeight = qRound(imageWidth * paper.height() / paper.width()) + 20;
    m_thumbs->setColumnWidth(0, width);
    m_thumbs->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_thumbDelegate->setImageWidth(imageWidth);
    // Repaints so the delegate renders at the new width.
    m_thumbs->viewport()->update();
}

void TJQPreviewForm::goToPage(int page)
{
    const int count = m_report.pageCount();
    // For an empty report, page 1 is recorded, the line reads "Pagina 1 van 0" and nothing is
    // drawn.
    if (count == 0) {
        m_page = 1;
        updatePageLine();
        return;
    }
    // A page out of range is ignored, so Previous on the first page or Next on the last one does
    // nothing.
    if (page < 1 || page > count) {
        return;
    }
    m_page = page;
    // Shows the page at the old zoom first; applyZoom then recomputes a whole-page or page-width
    // zoom and shows it again.
    m_pageView->showPage(page - 1, m_zoom);
    applyZoom();
    updatePageLine();
    // A page still being prepared has no thumbnail row yet.
    if (page <= m_thumbs->rowCount()) {
        m_selectingThumb = true;
        m_thumbs->setCurrentCell(page - 1, 0);
        m_selectingThumb = false;
    }
}

void TJQPreviewForm::goToPageAsked()
{
    const int count = m_report.pageCount();
    const std::optional<QString> entry = Dialogs::current().inputBox(
        QStringLiteral("Selecteer pagina van 1 tot %1").arg(count), QStringLiteral("Geef pagina nummer"),
        QString::number(m_page));
    if (entry) {
        // pageFromEntry turns the text into a page number; goToPage ignores any number out of
        // range.
        goToPage(report::pageFromEntry(*entry, count));
    }
}

void TJQPreviewForm::setZoomPercent(int percent)
{
    m_zoomKind = ZoomKind::Percent;
    // Clamped to 5–400. A percentage missing from the list, such as 120, makes findText return -1
    // and leaves the list with no choice.
    m_zoom = qBound(5, percent, 400);
    if (percent == 100) {
        m_zoom100->setChecked(true);
    } else {
        // An exclusive group will not uncheck its checked button, so the exclusivity is lifted
        // while all three are cleared.
        m_zoomGroup->setExclusive(false);
        for (QAbstractButton* b : m_zoomGroup->buttons()) {
            b->setChecked(false);
        }
        m_zoomGroup->setExclusive(true);
    }
    const int index = m_zoomBox->findText(QStringLiteral("%1%").arg(m_zoom));
    m_zoomBox->setCurrentIndex(index);
    applyZoom();
}

void TJQPreviewForm::setZoomKind(ZoomKind kind)
{
    if (kind == ZoomKind::Percent) {
        // Choosing the percentage kind re-applies the current zoom through setZoomPercent.
        setZoomPercent(m_zoom);
        return;
    }
    m_zoomKind = kind;
    (kind == ZoomKind::Fit ? m_zoomFit : m_zoomWidth)->setChecked(true);
    m_zoomBox->setCurrentIndex(kind == ZoomKind::Fit ? 6 : 7);
    applyZoom();
}

void TJQPreviewForm::zoomFromList(int index)
{
    // Matches the order of the items added in build.
    static const int percents[] = {25, 50, 75, 100, 150, 200};
    if (index >= 0 && index < 6) {
        setZoomPercent(percents[index]);
    } else if (index == 6) {
        setZoomKind(ZoomKind::Fit);
    } else if (index == 7) {
        setZoomKind(ZoomKind::Width);
    }
}

void TJQPreviewForm::zoomIn()
{
    // zoomInStep picks the next percentage; applyZoom keeps the buttons' enabled states in line.
    if (report::zoomInEnabled(m_zoom)) {
        setZoomPercent(report::zoomInStep(m_zoom));
    }
}

void TJQPreviewForm::zoomOut()
{
    if (report::zoomOutEnabled(m_zoom)) {
        setZoomPercent(report::zoomOutStep(m_zoom));
    }
}

void TJQPreviewForm::applyZoom()
{
    const QSizeF paper = m_report.paperMm();
    const double pxPerMmAt100 = logicalDpiX() / 25.4;
    const QSize area = m_view->viewport()->size();
    if (m_zoomKind == ZoomKind::Fit) {
        // The largest zoom at which the whole page fits, truncated and at least 1. A 700×600
        // viewport at 96 dpi with A4 paper gives min(0.88, 0.53), so 53.
        m_zoom = qMax(1, int(100 * qMin(area.width() / (paper.width() * pxPerMmAt100),
                                        area.height() / (paper.height() * pxPerMmAt100))));
    } else if (m_zoomKind == ZoomKind::Width) {
        // A vertical scroll bar's width is taken off, so the page still fits the width when the
        // bar appears.
        m_zoom = qMax(1, int(100 * (area.width() - m_view->verticalScrollBar()->sizeHint().width()) /
                             (paper.width() * pxPerMmAt100)));
    }
    // In whole-page and page-width modes m_zoom holds the computed value, and zoomIn and zoomOut
    // step from it.
    m_zoomIn->setEnabled(report::zoomInEnabled(m_zoom));
    m_zoomOut->setEnabled(report::zoomOutEnabled(m_zoom));
    m_pageView->showPage(m_page - 1, m_zoom);
}

void TJQPreviewForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Whole-page and page-width zooms follow the window size; a percentage is shown again
    // unchanged.
    applyZoom();
}

void TJQPreviewForm::search(const QString& text, Qt::CaseSensitivity cs)
{
    // Refused while printing.
    if (m_printing) {
        return;
    }
    m_searchText->setText(text);
    m_searchResults->clear();
    const QList<int> pages = m_report.findText(text, cs);
    for (int page : pages) {
        auto* item = new QListWidgetItem(QStringLiteral("Pagina %1").arg(page), m_searchResults);
        // The page number goes into UserRole for the click handler.
        item->setData(Qt::UserRole, page);
    }
    if (pages.isEmpty()) {
        // An empty result shows one placeholder line in a disabled list.
        m_searchResults->addItem(QStringLiteral("Geen tekst gevonden"));
    }
    m_searchResults->setEnabled(!pages.isEmpty());
    // Switches to the search results tab.
    m_tabs->setCurrentIndex(1);
}

void TJQPreviewForm::findAsked()
{
    const std::optional<QString> text =
        Dialogs::current().inputBox(QStringLiteral("Zoek Tekst"), QStringLiteral("Zoek naar:"), m_searchText->text());
    // Cancelled or empty input leaves the earlier results in place.
    if (text && !text->isEmpty()) {
        search(*text);
    }
}

void TJQPreviewForm::copyPage()
{
    if (m_report.pageCount() == 0) {
        return;
    }
    // The page at 150 dpi.
    const int width = qRound(m_report.paperMm().width() / 25.4 * 150);
    QGuiApplication::clipboard()->setImage(m_report.render(m_page - 1, width));
    emit copied();
}

void TJQPreviewForm::printSetup()
{
    // The dialog edits m_printer in place; print reads its settings later.
    QPrintDialog dialog(&m_printer, this);
    dialog.setMinMax(1, qMax(1, m_report.pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies);
    dialog.exec(); // a cancelled dialog leaves the printer as it was
}

void TJQPreviewForm::print()
{
    if (m_report.pageCount() == 0 || m_printing) {
        return;
    }
    report::ReportPrintOptions options;
    // A file target leaves the queue empty, so printReport gets either a file or a queue.
    const PrintTarget target = printTargetOf(m_printer);
    options.printer = target.queue;
    options.outputFile = target.file;
    options.copies = m_printer.copyCount();
    options.collate = m_printer.collateCopies();
    options.tray = m_tray;
    // Other duplex modes leave options.duplex at its default.
    if (m_printer.duplex() == QPrinter::DuplexLongSide) {
        options.duplex = report::ReportPrintOptions::Duplex::LongEdge;
    } else if (m_printer.duplex() == QPrinter::DuplexShortSide) {
        options.duplex = report::ReportPrintOptions::Duplex::ShortEdge;
    }
    // Only an explicit page range sets fromPage and toPage.
    if (m_printer.printRange() == QPrinter::PageRange) {
        options.fromPage = m_printer.fromPage();
        options.toPage = m_printer.toPage();
    }
    // m_printing blocks closing, searching, replacing and a second print while printReport
    // processes events.
    m_printing = true;
    try {
        print::PrinterSession session;
        // The progress callback processes events at each call and never asks to stop.
        report::printReport(m_report, options, session, [](int) {
            QCoreApplication::processEvents();
            return true;
        });
        m_printing = false;
        emit printed();
        return;
    } catch (const print::PrintError& e) {
        // A print error is reported, and the flag is cleared below.
        Dialogs::current().error(QStringLiteral("Het rapport kon niet worden afgedrukt.\r\n%1").arg(e.message()));
    }
    m_printing = false;
}

namespace {

// ".pdf, .qrp, ... of .txt"
QString knownExtensions()
{
    // Lower-case extensions with a dot, the last joined with "of": types PDF, QRP and TXT give
    // ".pdf, .qrp of .txt".
    QStringList names;
    for (const report::ExportType& t : report::exportTypes()) {
        names.append(u'.' + t.extension.toLower());
    }
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" of ") + last;
}

} // namespace

bool TJQPreviewForm::saveToFile(const QString& title)
{
    // No export while other work runs.
    if (m_working) {
        return false;
    }
    const std::optional<std::pair<QString, int>> chosen = askFile(this, title, report::exportFilters());
    // A cancelled dialog or an empty name saves nothing.
    if (!chosen || chosen->first.isEmpty()) {
        return false;
    }
    const report::ExportTarget target = report::exportTarget(chosen->first, chosen->second);
    // An empty extension means neither the name nor the chosen filter matched a known export type.
    if (target.extension.isEmpty()) {
        Dialogs::current().warning(
            QStringLiteral("Onbekend bestandstype: %1\r\nKies een naam die eindigt op %2.")
                .arg(chosen->first, knownExtensions()));
        return false;
    }
    if (target.extension == QStringLiteral("SVG")) {
        // Every page is a file of its own: the files beside the chosen one are replaced only when asked.
        QStringList existing;
        const QStringList names = report::svgFileNames(m_report, target.fileName);
        // Starts at 1: the first name is the chosen file itself, so only the other pages' files
        // are checked.
        for (int i = 1; i < names.size(); ++i) {
            if (QFileInfo::exists(names.at(i))) {
                existing.append(QFileInfo(names.at(i)).fileName());
            }
        }
        if (!existing.isEmpty()) {
            // At most 10 names are listed. With 15 existing files, the line "en nog 5 bestanden"
            // follows.
            QStringList shown = existing.mid(0, 10);
            if (existing.size() > shown.size()) {
                shown.append(QStringLiteral("en nog %1 bestanden").arg(existing.size() - shown.size()));
            }
            if (!Dialogs::current().yesNo(QStringLiteral("Deze bestanden bestaan al:\r\n%1\r\nWilt u ze vervangen?")
                                              .arg(shown.join(QStringLiteral("\r\n"))),
                                          Button::No)) {
                return false;
            }
        }
    }
    // Stays false after Stop or an export error.
    bool written = false;
    try {
        runBusy([&] { exportTo(target.fileName, target.extension); });
        written = true;
    } catch (const report::ExportStopped&) {
        // Stopped by the user: nothing was written.
    } catch (const report::ExportError& e) {
        Dialogs::current().error(e.message());
    }
    // A close asked for during the export happens now, whether or not the file was written.
    if (m_closeWhenDone) {
        QTimer::singleShot(0, this, &TJQPreviewForm::close);
    }
    if (!written) {
        return false;
    }
    // Remembered so mail can attach the file just written.
    m_lastExport = target.fileName;
    emit saved(m_lastExport);
    return true;
}

void TJQPreviewForm::exportTo(const QString& fileName, const QString& extension)
{
    const report::ExportProgress progress = [this](int done, int total) { return keepAlive(done, total); };
    if (extension == QStringLiteral("PDF")) {
        report::exportPdf(m_report, fileName, 1200, progress);
    } else if (extension == QStringLiteral("QRP")) {
        report::saveQrp(m_report, fileName, progress);
    } else if (extension == QStringLiteral("HTML")) {
        report::exportHtml(m_report, fileName, progress);
    } else if (extension == QStringLiteral("XLSX")) {
        report::exportXlsx(m_report, fileName, progress);
    } else if (extension == QStringLiteral("RTF")) {
        report::exportRtf(m_report, fileName, progress);
    } else if (extension == QStringLiteral("SVG")) {
        report::exportSvg(m_report, fileName, progress);
    } else {
        // Any other known extension is written as plain text.
        report::exportText(m_report, fileName, progress);
    }
}

void TJQPreviewForm::mail()
{
    // Mails only after a successful save; the saved file is the attachment.
    if (saveToFile(QStringLiteral("Bewaar en e-mail rapport"))) {
        // The mail program reads the file later, so it stays. A mail program that does not start at all is
        // reported: the user would believe the report was sent.
        if (!platform::startMailProgram({QStringLiteral("--attach"), m_lastExport})) {
            Dialogs::current().error(platform::mailProgramNotStartedText()
                                     + QStringLiteral("\r\nHet rapport is bewaard als %1; verstuur het zelf als bijlage.")
                                           .arg(m_lastExport));
            return;
        }
        // Emitted only when the mail program started.
        emit mailed(m_lastExport);
    }
}

void TJQPreviewForm::closeEvent(QCloseEvent* event)
{
    if (m_printing) {
        Dialogs::current().information(QStringLiteral("Wacht tot printen gereed is."));
        event->ignore();
        return;
    }
    if (m_working) {
        // The work stops first; the window closes when it has.
        m_cancelled = true;
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TJQPreviewForm::scrollUp()
{
    QScrollBar* bar = m_view->verticalScrollBar();
    // One step up within the page. At or within one step of the top, page 1 goes to 0, and a later
    // page shows the previous page one step above its bottom.
    const int position = bar->value() - kVerticalStep;
    if (position > 0) {
        bar->setValue(position);
        return;
    }
    if (bar->value() > 0 || m_page <= 1) {
        bar->setValue(0);
        if (m_page <= 1 || bar->value() > 0) {
            return;
        }
    }
    goToPage(m_page - 1);
    bar->setValue(qMax(0, bar->maximum() - kVerticalStep));
}

void TJQPreviewForm::scrollDown()
{
    QScrollBar* bar = m_view->verticalScrollBar();
    const int position = bar->value() + kVerticalStep;
    // One step down while it stays below the maximum; otherwise the bar first snaps to the bottom.
    // Only a press at the bottom moves to the next page's top.
    if (position < bar->maximum()) {
        bar->setValue(position);
        return;
    }
    if (bar->value() < bar->maximum()) {
        bar->setValue(bar->maximum());
        return;
    }
    // The next page may be one still being prepared, since pageCount includes it.
    if (m_page < m_report.pageCount()) {
        goToPage(m_page + 1);
        bar->setValue(0);
    }
}

void TJQPreviewForm::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Counts as Control only when Control is held alone; Ctrl+Shift+PageUp acts as plain PageUp.
    const bool ctrl = (modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_PageUp:
        // Ctrl+PageUp goes to the first page, PageUp to the previous one.
        goToPage(ctrl ? 1 : m_page - 1);
        break;
    case Qt::Key_PageDown:
        goToPage(ctrl ? report::lastPage(m_report.pageCount(), m_complete) : m_page + 1);
        break;
    case Qt::Key_End:
        goToPage(report::lastPage(m_report.pageCount(), m_complete));
        break;
    case Qt::Key_Home:
        goToPage(1);
        break;
    case Qt::Key_Up:
        scrollUp();
        break;
    case Qt::Key_Down:
        scrollDown();
        break;
    default:
        break;
    }
}

bool TJQPreviewForm::eventFilter(QObject* watched, QEvent* event)
{
    // These keys are consumed, so the scroll area and thumbnail grid do not also act on them;
    // other keys pass on.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Up:
        case Qt::Key_Down:
            handleKey(key->key(), key->modifiers());
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::Resize && watched == m_thumbs->viewport()) {
        // The thumbnails' width follows the grid's viewport.
        layOutThumbnails();
    } else if (event->type() == QEvent::Resize && watched == m_view->viewport()) {
        // The page area gets its size after the window's own resize (at the first show, for one):
        // whole page and page width are worked out again from it.
        if (m_zoomKind != ZoomKind::Percent) {
            applyZoom();
        }
    } else if (event->type() == QEvent::Wheel && watched != m_thumbs && watched != m_thumbs->viewport()) {
        // Wheel turns over the thumbnails scroll them normally. Elsewhere each wheel event counts
        // as one Up or Down, whatever its size, and a turn with no vertical part counts as Down.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        handleKey(wheel->angleDelta().y() > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace kv::ui
