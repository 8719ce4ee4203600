/*
 * Lists the pictures of a postbox folder as thumbnails, shows the chosen one large for rotating,
 * cropping, colour correction and saving, and collects a category, subject, product and remark
 * before the caller takes the pictures in. PictureDetailView draws one picture at a fitted or free
 * zoom, pans it, and keeps a rectangular selection in the picture's own pixel coordinates.
 * TImagesTransitForm polls the folder on a timer, hands each file list to a ThumbnailCache that
 * reports back through signals, and holds edits in the view until they are saved or undone on
 * leaving the picture. After an accepted exec the caller works through TransitWindowAdapter:
 * counts, copies, release callbacks and the data fields. When the form is destroyed it clears the
 * folder according to the stored settings and keeps pictures that were taken but never released.
 */
#include "pictures/ui/imagestransitform.h"

#include "core/settings/picturekeys.h"
#include "pictures/ui/coloradjustdialog.h"

#include "pictures/imageeffects.h"
#include "pictures/imageio.h"
#include "pictures/picturefiles.h"
#include "pictures/picturestore.h"
#include "pictures/thumbnailcache.h"
#include "platform/dialogs.h"
#include "platform/db/dberror.h"
#include "platform/filefailure.h"
#include "platform/imageread.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/choicelistmodel.h"
#include "platform/ui/dropdown.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace kv::pictures {

namespace cp = kv::core::pictures;

namespace {

// Rotated through the count panel by animationTick while the list is empty; the trailing spaces
// keep the end of the text apart from its start when it wraps around.
const QString waitingText = QStringLiteral("Wachtend op beelden....   ");
// One side in pixels serves the cache's thumbnails, the list's icon size, the blank placeholder
// icon and the list's minimum width (this side plus 40).
constexpr int thumbnailSide = 120;

// Category items and the values they stand for.
const QList<QPair<QString, int>> categories = {{QStringLiteral("Commercieel"), 1}, {QStringLiteral("Aanvoerder"), 4}};
// A subject's button id is its index here; the grid has four rows, so index 5 ("Doos") lands in
// row 1, column 1.
const QStringList subjects = {QStringLiteral("Plant"), QStringLiteral("Tray"),      QStringLiteral("Kar"),
                              QStringLiteral("Tak"),   QStringLiteral("Bloem"),     QStringLiteral("Doos"),
                              QStringLiteral("Bos"),   QStringLiteral("Container")};

} // namespace

// --- PictureDetailView

PictureDetailView::PictureDetailView(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(200, 150);
    setMouseTracking(false);
}

// Without keepSelection the old selection is dropped, since it was in the previous picture's pixel
// coordinates; zoom, fit and pan offset stay as they are.
void PictureDetailView::setImage(const QImage& image, bool keepSelection)
{
    m_image = image;
    if (!keepSelection)
        m_selection = QRect();
    update();
}

// Turning fit on drops the pan offset so the picture is centred again; turning it off keeps the
// offset, and scale() then returns the stored m_zoom rather than the fitted scale.
void PictureDetailView::setFit(bool fit)
{
    m_fit = fit;
    if (fit)
        m_offset = {};
    update();
}

// Clipped to the picture, so a crop never copies outside it; a null or fully outside rectangle
// leaves an empty selection, which counts as none.
void PictureDetailView::setSelection(const QRect& rect)
{
    m_selection = rect.intersected(m_image.rect());
    update();
}

// Fitted scale is the smaller of the width and height ratios, capped at 1 so small pictures are
// never enlarged: 2000x1000 in a 500x400 view gives min(0.25, 0.4) = 0.25; a 300x200 picture stays
// at 1.0.
double PictureDetailView::scale() const
{
    if (m_image.isNull())
        return 1.0;
    if (!m_fit)
        return m_zoom;
    return std::min(1.0, std::min(double(width()) / m_image.width(), double(height()) / m_image.height()));
}

// Centres the scaled picture and, outside fit mode, adds the pan offset: 2000x1000 at 0.25 in
// 500x400 is 500x250, so the origin is (0, 75).
QPointF PictureDetailView::origin() const
{
    const double s = scale();
    const QPointF centred((width() - m_image.width() * s) / 2.0, (height() - m_image.height() * s) / 2.0);
    return m_fit ? centred : centred + m_offset;
}

// Widget point to picture pixel, rounded and clamped to 0..width and 0..height inclusive, so a
// drag past the edge stops on the border; with origin (0, 75) and scale 0.25, the point (100, 100)
// maps to (400, 100).
QPoint PictureDetailView::toImage(const QPointF& p) const
{
    const QPointF i = (p - origin()) / scale();
    return QPoint(qBound(0, int(std::lround(i.x())), m_image.width()), qBound(0, int(std::lround(i.y())), m_image.height()));
}

// The selection is scaled and moved by the same origin as the picture, so its dashed frame stays
// on the same pixels at any zoom or pan.
void PictureDetailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().dark());
    if (m_image.isNull())
        return;
    const double s = scale();
    const QRectF target(origin(), QSizeF(m_image.width() * s, m_image.height() * s));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
    if (!m_selection.isEmpty()) {
        const QRectF sel(origin() + QPointF(m_selection.x() * s, m_selection.y() * s),
                         QSizeF(m_selection.width() * s, m_selection.height() * s));
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.drawRect(sel);
    }
}

// Press records the starting widget point, picture point and offset that a drag measures from; in
// select mode a left press first clears the selection, so a click without a drag leaves none.
void PictureDetailView::mousePressEvent(QMouseEvent* event)
{
    m_pressWidget = event->position();
    m_pressImage = toImage(event->position());
    m_pressOffset = m_offset;
    if (!m_pan && event->button() == Qt::LeftButton)
        setSelection(QRect());
}

// Only drags with the left button count; an empty view ignores them.
void PictureDetailView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_image.isNull())
        return;
    if (m_pan) {
        // The first pan out of fit mode freezes the current fitted scale into m_zoom, so the
        // picture keeps its size instead of jumping to an older zoom.
        if (m_fit) {
            m_zoom = scale();
            m_fit = false;
        }
        // Offset is the pressed offset plus the distance dragged, so the picture follows the
        // pointer one to one.
        m_offset = m_pressOffset + (event->position() - m_pressWidget);
        update();
        emit panned();
        return;
    }
    // Normalised so dragging up or left still gives a positive rectangle from the press point to
    // the pointer.
    setSelection(QRect(m_pressImage, toImage(event->position())).normalized());
}

// Each notch up multiplies the current scale by 1.25 and each notch down by 0.8, bounded to
// 0.05..16; from a fitted 0.25 one notch up gives 0.3125. Zoom keeps the centred origin plus
// offset, not the pointer position.
void PictureDetailView::wheelEvent(QWheelEvent* event)
{
    if (m_image.isNull())
        return;
    const double current = scale();
    m_fit = false;
    m_zoom = qBound(0.05, current * (event->angleDelta().y() > 0 ? 1.25 : 0.8), 16.0);
    update();
    emit zoomedByWheel();
}

namespace {

// The thumbnail list. Taking the focus makes its first picture current without the user choosing it; that
// change is told apart from the user's moves.
class ThumbnailList : public QListWidget
{
public:
    using QListWidget::QListWidget;
    bool takingFocus() const { return m_takingFocus; }

protected:
    // The flag is true only while the base class handles focus, which is when QListWidget may make
    // an item current by itself; the scope guard clears it on every way out.
    void focusInEvent(QFocusEvent* event) override
    {
        m_takingFocus = true;
        const auto done = qScopeGuard([this] { m_takingFocus = false; });
        QListWidget::focusInEvent(event);
    }

private:
    bool m_takingFocus = false;
};

} // namespace

// --- TImagesTransitForm

TImagesTransitForm::TImagesTransitForm(PostboxEnvironment env, QWidget* owner)
    : QDialog(owner)
    , m_env(std::move(env))
    , m_postbox([this] {
        // Postbox folder from the registry; a blank or whitespace-only value, or no registry,
        // falls back to the environment's default folder.
        QString folder = m_env.reg ? m_env.reg->read(kv::keys::ImagesPostboxPath) : QString();
        return folder.trimmed().isEmpty() ? m_env.defaultFolder : folder;
    }(),
                m_env.keptFolders)
{
    setObjectName(QStringLiteral("ImagesTransitForm"));
    setWindowTitle(QStringLiteral("Beelden postbus"));
    m_listTimer.setObjectName(QStringLiteral("ListTimer"));
    m_animationTimer.setObjectName(QStringLiteral("AnimationTimer"));
    // The waiting animation ticks every 200 ms; the list timer's interval comes from readInterval.
    m_animationTimer.setInterval(200);
    connect(&m_listTimer, &QTimer::timeout, this, &TImagesTransitForm::RefreshActionExecute);
    connect(&m_animationTimer, &QTimer::timeout, this, &TImagesTransitForm::animationTick);
    // The cache is a child of the form; thumbnailReady updates one list item and progress drives
    // the status bar's bar.
    m_thumbCache = new ThumbnailCache(thumbnailSide, this);
    connect(m_thumbCache, &ThumbnailCache::thumbnailReady, this, &TImagesTransitForm::showThumbnail);
    connect(m_thumbCache, &ThumbnailCache::progress, this, &TImagesTransitForm::showThumbnailProgress);
    buildWindow();
    // Only sets the interval; polling starts in showEvent.
    readInterval();
}

TImagesTransitForm::~TImagesTransitForm()
{
    // The caller has taken the chosen pictures in by now. One that did not come to stand stays, marked, as do
    // those marked before.
    const bool clearAll = m_env.reg && m_env.reg->read(kv::keys::ImagesPostboxCloseClearAll);
    const bool clearSelected = m_env.reg && m_env.reg->read(kv::keys::ImagesPostboxCloseClearSelected);
    const QStringList kept = takenNotStored();
    PicturePostbox::keep(kept);
    if (clearAll) {
        m_postbox.clearAllButKept(kept);
    } else if (clearSelected) {
        QStringList files = selectedFiles();
        // Files kept now or kept from earlier sessions are taken out of the delete list.
        for (const QString& file : kept + m_postbox.keptHere())
            files.removeAll(file);
        m_postbox.deleteListed(files);
    }
}

// Only after Accepted: the pictures in the taken set (all, or only the selected in selection mode)
// whose release callback has not run and whose file still exists.
QStringList TImagesTransitForm::takenNotStored() const
{
    QStringList files;
    if (result() != QDialog::Accepted)
        return files;
    for (int i = 0; i < m_thumbnails->count(); ++i) {
        const QListWidgetItem* item = m_thumbnails->item(i);
        const QString file = item->data(Qt::UserRole).toString();
        if ((!SelectionOnly || item->isSelected()) && !m_released->contains(file) && QFileInfo::exists(file))
            files << file;
    }
    return files;
}

// Gives the caller the file and a callback to run once the picture is stored; an index outside the
// list gives an empty release.
cp::PictureRelease TImagesTransitForm::releaseOf(int index) const
{
    const QListWidgetItem* item = m_thumbnails->item(index);
    if (!item)
        return {};
    const QString file = item->data(Qt::UserRole).toString();
    // Whether the source leaves is decided now, from the close settings and the item's selection
    // at this moment, not at close.
    const bool leaves = m_env.reg
                        && (m_env.reg->read(kv::keys::ImagesPostboxCloseClearAll)
                            || (m_env.reg->read(kv::keys::ImagesPostboxCloseClearSelected) && item->isSelected()));
    // The callback holds the shared set itself, so it still records the release after the form is
    // gone.
    const std::shared_ptr<QSet<QString>> released = m_released;
    // As it was when its picture was read: written to since, it stays.
    const cp::FileStamp read = m_read.value(file);
    // Running it marks the file released (so the destructor no longer keeps it), drops it from the
    // kept list, and removes the source only when it should leave and is unchanged since the
    // stamp.
    return {file, [file, leaves, released, read](const cp::StoredPicture& picture) {
                released->insert(file);
                PicturePostbox::forget({file});
                if (leaves)
                    cp::RemovePictureSource(picture, file, read);
            }};
}

// Shortcuts work anywhere in this window because each action is added to the dialog itself; that
// also makes the shortcuts of actions left off the toolbar (Help, unselect) fire.
// QWidget::addAction is named because this member of the same name hides it.
QAction* TImagesTransitForm::addAction(const char* name, const QString& caption, const QKeySequence& key)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    QWidget::addAction(action);
    return action;
}

void TImagesTransitForm::buildWindow()
{
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // Checkable: a click flips the check and RefreshActionExecute then starts or stops both timers
    // to match it.
    m_refresh = addAction("RefreshAction", QStringLiteral("&Vernieuwen"), Qt::Key_F5);
    m_refresh->setCheckable(true);
    connect(m_refresh, &QAction::triggered, this, [this](bool) {
        RefreshActionExecute();
    });
    QAction* del = addAction("DeleteAction", QStringLiteral("Ver&wijderen"), Qt::Key_Delete);
    connect(del, &QAction::triggered, this, &TImagesTransitForm::deleteSelected);
    QAction* delAll = addAction("DeleteAllAction", QStringLiteral("&Leegmaken"), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    connect(delAll, &QAction::triggered, this, &TImagesTransitForm::deleteAll);
    QAction* settings = addAction("SettingsAction", QStringLiteral("&Instellingen"), QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(settings, &QAction::triggered, this, &TImagesTransitForm::openSettings);
    QAction* help = addAction("HelpAction", QStringLiteral("&Help"), Qt::Key_F1);
    help->setEnabled(false); // no help on this platform
    m_fit = addAction("FitImageAction", QStringLiteral("Autozoom"), QKeySequence(Qt::CTRL | Qt::Key_A));
    m_fit->setCheckable(true);
    m_fit->setChecked(true);
    // Any manual zoom choice stops polling so the list does not change under the user.
    connect(m_fit, &QAction::triggered, this, [this](bool on) {
        SetAutoRefresh(false);
        m_view->setFit(on);
    });
    // The group makes Select and Pan exclusive; each only switches the view's mouse mode.
    auto* modes = new QActionGroup(this);
    QAction* select = addAction("SelectAction", QStringLiteral("Selecteer"), QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction* pan = addAction("PanAction", QStringLiteral("Schuiven"), QKeySequence(Qt::CTRL | Qt::Key_V));
    for (QAction* a : {select, pan}) {
        a->setCheckable(true);
        modes->addAction(a);
    }
    select->setChecked(true);
    connect(select, &QAction::triggered, this, [this] { m_view->setPanMode(false); });
    connect(pan, &QAction::triggered, this, [this] { m_view->setPanMode(true); });
    QAction* right = addAction("Rotate90Action", QStringLiteral("Rechtsom"), QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(right, &QAction::triggered, this, [this] { rotate(true); });
    QAction* left = addAction("Rotate90ccwAction", QStringLiteral("Linksom"), QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(left, &QAction::triggered, this, [this] { rotate(false); });
    QAction* cropAction = addAction("CropAction", QStringLiteral("Uitsnijden"), QKeySequence(Qt::CTRL | Qt::Key_U));
    connect(cropAction, &QAction::triggered, this, &TImagesTransitForm::crop);
    QAction* white = addAction("AutoWhiteAction", QStringLiteral("Opfrissen"), QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(white, &QAction::triggered, this, &TImagesTransitForm::autoWhite);
    QAction* colors = addAction("ColorsAction", QStringLiteral("Kleuren"), QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(colors, &QAction::triggered, this, &TImagesTransitForm::adjustColors);
    QAction* save = addAction("SaveDetailImageAction", QStringLiteral("Opslaan"), QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(save, &QAction::triggered, this, &TImagesTransitForm::saveDetail);
    m_undo = addAction("DetailImageUndoAction", QStringLiteral("Ongedaan"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(m_undo, &QAction::triggered, this, &TImagesTransitForm::undo);
    QAction* unselect =
        addAction("DetailImageUnselectAction", QStringLiteral("Annuleer selectie"), QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(unselect, &QAction::triggered, this, [this] { m_view->setSelection(QRect()); });
    // Help and unselect stay off the toolbar; unselect is reached through its shortcut and the
    // view's context menu.
    for (QAction* a : {m_refresh, del, delAll, settings, m_fit, select, pan, right, left, cropAction, white, colors, save, m_undo})
        toolbar->addAction(a);

    auto* thumbnails = new ThumbnailList(this);
    m_thumbnails = thumbnails;
    m_thumbnails->setObjectName(QStringLiteral("ThumbnailList"));
    m_thumbnails->setViewMode(QListView::IconMode);
    m_thumbnails->setIconSize(QSize(thumbnailSide, thumbnailSide));
    m_thumbnails->setResizeMode(QListView::Adjust);
    m_thumbnails->setMovement(QListView::Static);
    m_thumbnails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_thumbnails->setMinimumWidth(thumbnailSide + 40);
    // A name on one line, shortened in the middle where it is too long: wrapped, the current item's name showed twice.
    m_thumbnails->setWordWrap(false);
    m_thumbnails->setTextElideMode(Qt::ElideMiddle);
    // A click and a change of current item can both call choosePicture; it skips leaving and
    // reloading when the same file is already shown.
    connect(m_thumbnails, &QListWidget::itemClicked, this, &TImagesTransitForm::choosePicture);
    // The detail follows the current picture however it moves (keys, mouse); a refresh keeps it quiet.
    connect(m_thumbnails, &QListWidget::currentItemChanged, this, [this, thumbnails](QListWidgetItem* current) {
        // Ignores the item the list makes current when it takes the focus; refreshes avoid this
        // path by blocking the list's signals.
        if (current && !thumbnails->takingFocus())
            choosePicture(current);
    });
    connect(m_thumbnails, &QListWidget::itemSelectionChanged, this, &TImagesTransitForm::ShowPostboxCount);

    auto* detail = new QWidget(this);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailCaption = new QLabel(detail);
    m_detailCaption->setObjectName(QStringLiteral("DetailFrameCaption"));
    m_view = new PictureDetailView(detail);
    m_view->setObjectName(QStringLiteral("DetailImage"));
    // Right-click on the picture shows the actions added to the view, here only the unselect
    // action.
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_view->QWidget::addAction(unselect);
    // The view has already left fit mode itself; only the Autozoom check and polling are brought
    // in line.
    connect(m_view, &PictureDetailView::zoomedByWheel, this, [this] {
        SetAutoRefresh(false);
        m_fit->setChecked(false);
    });
    connect(m_view, &PictureDetailView::panned, this, [this] {
        SetAutoRefresh(false);
        m_fit->setChecked(false);
    });
    detailLayout->addWidget(m_detailCaption);
    detailLayout->addWidget(m_view, 1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_thumbnails);
    splitter->addWidget(detail);
    splitter->setStretchFactor(1, 1);

    // Data panel: category, subject, product, remark.
    auto* data = new QWidget(this);
    data->setObjectName(QStringLiteral("DataPanel"));
    auto* dataLayout = new QHBoxLayout(data);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    m_categoryGroup = new QGroupBox(QStringLiteral("Categorie"), data);
    m_categoryGroup->setObjectName(QStringLiteral("CategoryGroup"));
    // Each category button's id is the value paired with its caption, so categoryIndex returns
    // that value, or -1 when none is checked.
    m_category = new QButtonGroup(this);
    auto* cl = new QVBoxLayout(m_categoryGroup);
    for (const auto& [caption, value] : categories) {
        auto* b = new QRadioButton(caption, m_categoryGroup);
        m_category->addButton(b, value);
        cl->addWidget(b);
    }
    m_subjectGroup = new QGroupBox(QStringLiteral("Onderwerp"), data);
    m_subjectGroup->setObjectName(QStringLiteral("SubjectGroup"));
    m_subject = new QButtonGroup(this);
    auto* sl = new QGridLayout(m_subjectGroup);
    for (int i = 0; i < subjects.size(); ++i) {
        auto* b = new QRadioButton(subjects[i], m_subjectGroup);
        m_subject->addButton(b, i);
        sl->addWidget(b, i % 4, i / 4);
    }
    m_productGroup = new QGroupBox(QStringLiteral("Product"), data);
    m_productGroup->setObjectName(QStringLiteral("ProductGroup"));
    m_product = new kv::ui::DropDown(m_productGroup);
    m_product->setObjectName(QStringLiteral("ProductLookup"));
    // Every product: given to the box at once.
    kv::ui::ChoiceListModel::Items products{{QString(), 0}};
    if (m_env.productCodes)
        for (const auto& [code, name] : m_env.productCodes())
            products.append({QStringLiteral("%1  %2").arg(code).arg(name), code});
    m_product->setModel(new kv::ui::ChoiceListModel(products, false, m_product));
    kv::ui::sizeForLongList(*m_product, int(products.size()));
    (new QVBoxLayout(m_productGroup))->addWidget(m_product);
    m_remarksGroup = new QGroupBox(QStringLiteral("Opmerking"), data);
    m_remarksGroup->setObjectName(QStringLiteral("RemarksGroup"));
    m_remark = new QPlainTextEdit(m_remarksGroup);
    m_remark->setObjectName(QStringLiteral("RemarkMemo"));
    (new QVBoxLayout(m_remarksGroup))->addWidget(m_remark);
    dataLayout->addWidget(m_categoryGroup);
    dataLayout->addWidget(m_subjectGroup);
    dataLayout->addWidget(m_productGroup);
    dataLayout->addWidget(m_remarksGroup, 1);

    auto* cancel = new QPushButton(QStringLiteral("Annuleer"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* selection = new QPushButton(QStringLiteral("&Selectie"), this);
    selection->setObjectName(QStringLiteral("SelectionButton"));
    selection->setToolTip(QStringLiteral("Alleen geseleteerde beelden toevoegen"));
    // Both buttons go through GetActionExecute, which closes the dialog only when its checks pass.
    connect(selection, &QPushButton::clicked, this, [this] { GetActionExecute(true); });
    auto* all = new QPushButton(QStringLiteral("&Alles"), this);
    all->setObjectName(QStringLiteral("AllButton"));
    all->setToolTip(QStringLiteral("Alle beelden in postbus toevoegen"));
    connect(all, &QPushButton::clicked, this, [this] { GetActionExecute(false); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(selection);
    buttons->addWidget(all);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setSizeGripEnabled(false);
    m_countPanel = new QLabel(m_status);
    m_countPanel->setObjectName(QStringLiteral("CountPanel"));
    m_factsPanel = new QLabel(m_status);
    m_factsPanel->setObjectName(QStringLiteral("FactsPanel"));
    m_thumbProgress = new QProgressBar(m_status);
    m_thumbProgress->setObjectName(QStringLiteral("ThumbnailProgressBar"));
    m_thumbProgress->setFormat(QStringLiteral("Miniaturen %v van %m"));
    m_thumbProgress->setVisible(false);
    // Stretch factors 1:1:2 share the bar between count, thumbnail progress and picture facts.
    m_status->addWidget(m_countPanel, 1);
    m_status->addWidget(m_thumbProgress, 1);
    m_status->addWidget(m_factsPanel, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar);
    layout->addWidget(splitter, 1);
    layout->addWidget(data);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
    resize(900, 640);
    // Starts disabled: no edits yet.
    updateUndo();
}

void TImagesTransitForm::readInterval()
{
    // Stored in seconds, turned into milliseconds with a minimum of 1: 1.5 gives 1500, 0 gives 1;
    // with no registry, one second.
    const double seconds = m_env.reg ? m_env.reg->read(kv::keys::ImagesPostboxRefreshInterval) : 1.0;
    m_listTimer.setInterval(std::max(1, int(std::lround(seconds * 1000.0))));
}

void TImagesTransitForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done once per form: showEvent runs again whenever the dialog is shown again.
    if (m_opened)
        return;
    m_opened = true;
    if (m_env.reg && m_env.reg->read(kv::keys::ImagesPostboxOpenClearAll)) {
        QString reason;
        // A picture handed out earlier that did not come to stand stays until it does or the user deletes it.
        if (m_postbox.mayClear(&reason))
            m_postbox.clearAllButKept();
        else if (m_env.dialogs && m_postbox.isUsable())
            m_env.dialogs->warning(reason);
    }
    // Turning the refresh check on before refreshing makes RefreshActionExecute start both timers;
    // readInterval then applies the stored interval to the running timer.
    Edited = false;
    m_refresh->setChecked(true);
    RefreshActionExecute();
    readInterval();
}

void TImagesTransitForm::RefreshActionExecute()
{
    // Pictures held elsewhere (awaitingStore) are hidden, and thumbnails are asked for every
    // remaining file.
    QStringList files = m_postbox.listPictures();
    if (m_env.awaitingStore)
        files.removeIf(m_env.awaitingStore);
    // The thumbnails come from the cache, made once per file version away from this thread.
    m_thumbCache->request(files);
    QStringList listed;
    for (int i = 0; i < m_thumbnails->count(); ++i)
        listed << m_thumbnails->item(i)->data(Qt::UserRole).toString();
    // The list is rebuilt only when the files or their order changed, so an unchanged poll leaves
    // the selection, current item and scroll position alone.
    if (listed != files) {
        const QString current =
            m_thumbnails->currentItem() ? m_thumbnails->currentItem()->data(Qt::UserRole).toString() : QString();
        const QStringList selected = selectedFiles();
        // With signals blocked, restoring the current item does not load the detail and restoring
        // the selection does not update the count, so the count is refreshed below.
        const QSignalBlocker block(m_thumbnails);
        m_thumbnails->clear();
        for (const QString& file : files) {
            auto* item = new QListWidgetItem(QFileInfo(file).fileName(), m_thumbnails);
            item->setData(Qt::UserRole, file);
            showThumbnail(file);
            item->setSelected(selected.contains(file));
            if (file == current)
                m_thumbnails->setCurrentItem(item, QItemSelectionModel::NoUpdate);
        }
    }
    // Keeps both timers in step with the refresh check on every poll.
    SetAutoRefresh(m_refresh->isChecked());
    ShowPostboxCount();
    // The detail shows what the user chose (a list that takes the focus makes an item current by itself);
    // a picture gone from the folder leaves it.
    if (!m_shownFile.isEmpty() && !files.contains(m_shownFile)) {
        // m_loaded is cleared too, so an undo cannot bring back a picture that has left the
        // folder.
        m_shownFile.clear();
        m_loaded = QImage();
        m_view->setImage(m_loaded);
        m_detailCaption->clear();
        m_factsPanel->clear();
    }
}

// Finds the item by full path; a file no longer listed is ignored. A failure also adds a second
// line to the item's text and puts the reason in its tooltip.
void TImagesTransitForm::showThumbnail(const QString& file)
{
    for (int i = 0; i < m_thumbnails->count(); ++i) {
        QListWidgetItem* item = m_thumbnails->item(i);
        if (item->data(Qt::UserRole).toString() != file)
            continue;
        const QImage thumb = m_thumbCache->thumbnail(file);
        const QString failure = m_thumbCache->failure(file);
        item->setToolTip(failure);
        item->setText(QFileInfo(file).fileName() + (failure.isEmpty() ? QString() : QStringLiteral("\n(niet te tonen)")));
        if (!thumb.isNull()) {
            item->setIcon(QIcon(QPixmap::fromImage(thumb)));
        } else if (!failure.isEmpty()) {
            // A picture that is not shown says so, not an empty square.
            item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        } else {
            // Until it is made: an empty square of the thumbnails' size.
            QPixmap blank(thumbnailSide, thumbnailSide);
            blank.fill(Qt::transparent);
            item->setIcon(QIcon(blank));
        }
        return;
    }
}

void TImagesTransitForm::showThumbnailProgress(int done, int total)
{
    // A zero total would give a 0..0 range, which QProgressBar draws as a busy indicator, so the
    // maximum is at least 1; the bar is visible only while work remains, e.g. 3 of 10.
    m_thumbProgress->setMaximum(std::max(1, total));
    m_thumbProgress->setValue(done);
    m_thumbProgress->setVisible(done < total);
}

void TImagesTransitForm::SetAutoRefresh(bool on)
{
    if (on) {
        // Only timers not yet running are started, since start() on an active timer would restart
        // its count at each poll.
        if (!m_listTimer.isActive())
            m_listTimer.start();
        if (!m_animationTimer.isActive())
            m_animationTimer.start();
        m_refresh->setChecked(true);
        m_refresh->setText(QStringLiteral("&Vernieuwen..."));
    } else {
        m_listTimer.stop();
        m_animationTimer.stop();
        m_refresh->setChecked(false);
        m_refresh->setText(QStringLiteral("&Vernieuw"));
        // Stopping also replaces a waiting animation with the real count.
        ShowPostboxCount();
    }
}

void TImagesTransitForm::animationTick()
{
    ++m_animationStep;
    if (m_thumbnails->count() > 0)
        return;
    // Step 3 shows the text from its fourth character followed by its first three, so it seems to
    // scroll left.
    const int shift = m_animationStep % waitingText.size();
    m_countPanel->setText(waitingText.mid(shift) + waitingText.left(shift));
}

void TImagesTransitForm::ShowPostboxCount()
{
    // While the list is empty and the animation runs, the panel is left to the animation.
    if (m_thumbnails->count() == 0 && m_animationTimer.isActive())
        return;
    m_countPanel->setText(QStringLiteral("%1 beelden, %2 geselecteerd")
                              .arg(m_thumbnails->count())
                              .arg(m_thumbnails->selectedItems().size()));
}

void TImagesTransitForm::choosePicture(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString file = item->data(Qt::UserRole).toString();
    // Pending edits are saved or dropped only when a different file is chosen; clicking the shown
    // picture again keeps them.
    if (file != m_shownFile)
        LeavePicture();
    SetAutoRefresh(false);
    m_fit->setChecked(true);
    m_view->setFit(true);
    loadDetail(file);
    ShowPostboxCount();
}

void TImagesTransitForm::loadDetail(const QString& file)
{
    // Returns early when the file is already shown and loaded, keeping edits; a file that failed
    // to load is tried again each time.
    if (file == m_shownFile && !m_loaded.isNull())
        return;
    m_shownFile = file;
    QString failure;
    m_loaded = imageio::load(file, &failure);
    m_view->setImage(m_loaded);
    m_detailCaption->setText(QFileInfo(file).fileName());
    // A picture that cannot be shown says why, naming its file.
    m_factsPanel->setText(m_loaded.isNull() && !failure.isEmpty()
                              ? failure
                              : ImageFileInfoPanels(m_loaded, file).join(QStringLiteral("   ")));
    // A freshly loaded picture has nothing to undo.
    m_undoCount = 0;
    Edited = false;
    updateUndo();
}

// Every edit passes here; m_loaded keeps the last read or saved version, so undo returns to it in
// one step however many edits were made.
void TImagesTransitForm::changePicture(const QImage& image)
{
    SetAutoRefresh(false);
    ++m_undoCount;
    m_view->setImage(image);
    m_factsPanel->setText(ImageFileInfoPanels(image, m_shownFile).join(QStringLiteral("   ")));
    Edited = true;
    updateUndo();
}

void TImagesTransitForm::rotate(bool clockwise)
{
    if (m_view->image().isNull())
        return;
    // A quarter turn gives a new image with width and height swapped.
    changePicture(m_view->image().transformed(QTransform().rotate(clockwise ? 90 : -90)));
}

void TImagesTransitForm::crop()
{
    if (m_view->image().isNull())
        return;
    const QRect selection = m_view->selection();
    if (selection.isEmpty()) {
        if (m_env.dialogs)
            m_env.dialogs->information(
                QStringLiteral("Maak eerst een selectie in de afbeelding welke u wilt uitsnijden."));
        return;
    }
    // The selection was clipped to the picture by setSelection, so the copy stays inside it.
    changePicture(m_view->image().copy(selection));
}

void TImagesTransitForm::autoWhite()
{
    if (!m_view->image().isNull())
        changePicture(autoWhiteBalance(m_view->image()));
}

void TImagesTransitForm::adjustColors()
{
    if (m_view->image().isNull())
        return;
    SetAutoRefresh(false);
    // Nothing comes back when the colour dialog is cancelled, and the picture stays unchanged.
    if (const std::optional<QImage> adjusted = ColorAdjustDialog::adjust(m_view->image(), this))
        changePicture(*adjusted);
}

// Writes the view's picture over the shown file. JPEG keeps the file's own dpi and uses the stored
// quality (90 without a registry); other types are written through a SaveFile that is only
// committed when every step succeeded, with the format taken from the suffix.
void TImagesTransitForm::saveDetail()
{
    if (m_shownFile.isEmpty() || m_view->image().isNull())
        return;
    SetAutoRefresh(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QImage picture = m_view->image();
    const ImageFileParams params = imageio::readParams(m_shownFile);
    bool saved = false;
    if (params.fileType == QLatin1String("jpeg")) {
        const int quality = m_env.reg ? m_env.reg->read(kv::keys::JPEGquality) : 90;
        // Written whole, then put in place; its EXIF block travels along with a new thumbnail.
        saved = imageio::saveJpeg(picture, m_shownFile, quality, params.dpiX, params.dpiY, m_shownFile);
    } else {
        kv::SaveFile file(m_shownFile);
        const QByteArray format = QFileInfo(m_shownFile).suffix().toLatin1();
        saved = file.open(QIODevice::WriteOnly) && picture.save(&file, format.constData()) && kv::commitSaveFile(file);
    }
    // The cursor is restored before any message, so the error box does not show a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!saved) {
        if (m_env.dialogs)
            m_env.dialogs->error(QStringLiteral("Kan beeldbestand %1 niet opslaan.").arg(QDir::toNativeSeparators(m_shownFile)));
        // On failure the edits and the Edited flag stay, so nothing is lost.
        return;
    }
    // The saved picture becomes the undo point; the postbox is told the file was written and the
    // cache gets its new thumbnail directly.
    m_loaded = picture;
    m_postbox.noteWritten(m_shownFile);
    m_thumbCache->put(m_shownFile, picture);
    m_undoCount = 0;
    Edited = false;
    updateUndo();
}

// Puts back the last read or saved version and discards every edit since.
void TImagesTransitForm::undo()
{
    m_view->setImage(m_loaded);
    m_factsPanel->setText(ImageFileInfoPanels(m_loaded, m_shownFile).join(QStringLiteral("   ")));
    m_undoCount = 0;
    Edited = false;
    updateUndo();
}

void TImagesTransitForm::updateUndo()
{
    m_undo->setEnabled(m_undoCount > 0);
}

// With auto-save on, or when the user answers yes, the edit is saved; otherwise it is undone,
// which also happens when there are no dialogs. Edited ends false in every case, so the question
// is not asked twice.
void TImagesTransitForm::LeavePicture()
{
    if (!Edited)
        return;
    const bool autoSave = m_env.reg && m_env.reg->read(kv::keys::ImageEditAutoSave);
    if (autoSave || (m_env.dialogs && m_env.dialogs->yesNo(QStringLiteral("Wijzigingen afbeelding opslaan?"))))
        saveDetail();
    else
        undo();
    Edited = false;
}

// Full paths of the selected items, in list order.
QStringList TImagesTransitForm::selectedFiles() const
{
    QStringList files;
    for (int i = 0; i < m_thumbnails->count(); ++i)
        if (m_thumbnails->item(i)->isSelected())
            files << m_thumbnails->item(i)->data(Qt::UserRole).toString();
    return files;
}

void TImagesTransitForm::deleteSelected()
{
    // Deletes without asking; the refresh then drops the gone files from the list.
    m_postbox.deleteListed(selectedFiles());
    RefreshActionExecute();
}

void TImagesTransitForm::deleteAll()
{
    QString reason;
    // When clearing is refused, the reason is shown and nothing is deleted.
    if (!m_postbox.mayClear(&reason)) {
        if (m_env.dialogs)
            m_env.dialogs->warning(reason);
        return;
    }
    // What the user does not see here (a picture waiting in a note being edited) stays.
    QStringList waiting;
    if (m_env.awaitingStore)
        for (const QString& file : m_postbox.listPictures())
            if (m_env.awaitingStore(file))
                waiting << file;
    // Files waiting to be stored elsewhere are passed as exceptions to the clear.
    m_postbox.clearAll(waiting);
    RefreshActionExecute();
}

void TImagesTransitForm::openSettings()
{
    const auto& factory = cp::pictureServices();
    if (!factory.createImagesSettingsWindow)
        return;
    SetAutoRefresh(false);
    // The window is modal; afterwards the interval is read again because the settings may have
    // changed it. Polling is not restarted.
    if (auto window = factory.createImagesSettingsWindow(this))
        window->exec();
    readInterval();
}

bool TImagesTransitForm::GetActionExecute(bool selectionOnly)
{
    SetAutoRefresh(false);
    LeavePicture();
    // Stored before the checks; takenNotStored and selectionMode read it later.
    SelectionOnly = selectionOnly;
    const int count = selectionOnly ? int(m_thumbnails->selectedItems().size()) : m_thumbnails->count();
    const PicturePostbox::TakeCheck check = PicturePostbox::checkTake(count, categoryIndex(), subjectIndex());
    // Nothing also passes, so the dialog can be accepted with no pictures to take.
    if (check != PicturePostbox::TakeCheck::Take && check != PicturePostbox::TakeCheck::Nothing) {
        if (m_env.dialogs)
            m_env.dialogs->error(PicturePostbox::takeCheckText(check));
        return false;
    }
    // The remark goes with every picture's row: refused here when the database cannot hold it.
    try {
        kv::db::refuseUnstorableText({{kv::ui::controlCaption(m_remark), remark()}});
    } catch (const kv::db::UnstorableTextError& e) {
        if (m_env.dialogs)
            m_env.dialogs->error(e.message());
        return false;
    }
    accept();
    return true;
}

void TImagesTransitForm::setProductGroupVisible(bool visible)
{
    m_productGroup->setVisible(visible);
}

void TImagesTransitForm::setRemarksGroupVisible(bool visible)
{
    m_remarksGroup->setVisible(visible);
}

// Limits the whole data panel to the taller of the category and subject groups plus a small
// margin.
void TImagesTransitForm::fitDataPanelToCategoryGroup()
{
    // As low as the groups allow: the subject group has more rows than the category group, and none is cut.
    const int groups = std::max(m_categoryGroup->sizeHint().height(), m_subjectGroup->sizeHint().height());
    m_categoryGroup->parentWidget()->setMaximumHeight(groups + 8);
}

void TImagesTransitForm::setCategoryIndex(int category)
{
    // An id with no button (-1 or an unknown value) unchecks the group; an exclusive group does
    // not let its checked button be unchecked, so exclusivity is turned off for that one step.
    // setCategoryIndex(4) checks "Aanvoerder", setCategoryIndex(2) clears.
    if (QAbstractButton* b = m_category->button(category)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = m_category->checkedButton()) {
        m_category->setExclusive(false);
        checked->setChecked(false);
        m_category->setExclusive(true);
    }
}

void TImagesTransitForm::setSubjectIndex(int subject)
{
    if (QAbstractButton* b = m_subject->button(subject)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = m_subject->checkedButton()) {
        m_subject->setExclusive(false);
        checked->setChecked(false);
        m_subject->setExclusive(true);
    }
}

bool TImagesTransitForm::execModal()
{
    // True only for Accepted; a closed or cancelled dialog gives false.
    return QDialog::exec() == QDialog::Accepted;
}

int TImagesTransitForm::pictureCount() const
{
    return m_thumbnails->count();
}

bool TImagesTransitForm::isPictureSelected(int index) const
{
    const QListWidgetItem* item = m_thumbnails->item(index);
    return item && item->isSelected();
}

QString TImagesTransitForm::pictureFile(int index) const
{
    const QListWidgetItem* item = m_thumbnails->item(index);
    // Native separators for the caller; empty for an index outside the list.
    return item ? QDir::toNativeSeparators(item->data(Qt::UserRole).toString()) : QString();
}

// Copies the picture at index to fileName for the caller; on false the reason is in m_saveError,
// cleared at the start of each call.
bool TImagesTransitForm::savePicture(int index, const QString& fileName) const
{
    m_saveError.clear();
    const QListWidgetItem* item = m_thumbnails->item(index);
    if (!item)
        return false;
    const QString source = item->data(Qt::UserRole).toString();
    // Taken only whole, as it stood when it was read; the stamp decides later whether it may leave.
    QString why;
    const std::optional<imageio::WholePicture> whole = imageio::readWhole(source, &why);
    if (!whole) {
        m_saveError = why;
        return false;
    }
    // The stamp is recorded even if the write below fails; releaseOf compares it before removing
    // the source.
    m_read.insert(source, whole->stamp);
    const QString targetSuffix = QFileInfo(fileName).suffix().toLower();
    const bool jpegTarget = targetSuffix == QLatin1String("jpg") || targetSuffix == QLatin1String("jpeg");
    // Every way of writing makes a new file: never where an entry of that name stands, never through a link.
    if ((jpegTarget && whole->type == QLatin1String("jpeg")) || targetSuffix == QFileInfo(source).suffix().toLower())
        return PutPictureFile(whole->bytes, fileName, PictureWrite::NewName, &m_saveError);
    QString error;
    const QImage picture = kv::images::fromData(whole->bytes, QStringLiteral("Het beeld ") + QDir::toNativeSeparators(source),
                                                nullptr, &error);
    if (picture.isNull()) {
        m_saveError = texts::convertUnreadable(source, error);
        return false;
    }
    if (jpegTarget) {
        // As a conversion does: transparent parts become white.
        const ImageFileParams facts = imageio::describe(picture);
        // Converted JPEGs use quality 100 and the picture's dpi, or 72 where it has none.
        return imageio::saveJpeg(picture, fileName, 100, facts.dpiX > 0 ? facts.dpiX : 72,
                                 facts.dpiY > 0 ? facts.dpiY : 72, {}, &m_saveError, PictureWrite::NewName);
    }
    // Other formats are encoded by the target suffix in memory first, so a format Qt cannot write
    // leaves no partial file behind.
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, targetSuffix.toLatin1().constData())) {
        m_saveError = texts::convertUnknownFormat(source);
        return false;
    }
    return PutPictureFile(data, fileName, PictureWrite::NewName, &m_saveError);
}

QString TImagesTransitForm::pictureSuffix(int index) const
{
    const QListWidgetItem* item = m_thumbnails->item(index);
    // Lower-case suffix of the source; empty for an index outside the list.
    return item ? QFileInfo(item->data(Qt::UserRole).toString()).suffix().toLower() : QString();
}

int TImagesTransitForm::categoryIndex() const
{
    // The checked button's id, which is the category value from the table, or -1 when none is
    // checked.
    return m_category->checkedId();
}

int TImagesTransitForm::subjectIndex() const
{
    // Index into the subject list, or -1 when none is checked.
    return m_subject->checkedId();
}

int TImagesTransitForm::productCode() const
{
    return m_product->currentData().toInt();
}

QString TImagesTransitForm::remark() const
{
    return m_remark->toPlainText();
}

namespace {

// Owns the form and forwards each interface call to it; destroying the adapter destroys the form,
// which runs its folder clean-up.
class TransitWindowAdapter : public cp::ImagesTransitWindow
{
public:
    explicit TransitWindowAdapter(std::unique_ptr<TImagesTransitForm> form)
        : m_form(std::move(form))
    {
    }
    void setProductGroupVisible(bool visible) override { m_form->setProductGroupVisible(visible); }
    void setRemarksGroupVisible(bool visible) override { m_form->setRemarksGroupVisible(visible); }
    void fitDataPanelToCategoryGroup() override { m_form->fitDataPanelToCategoryGroup(); }
    void setCategoryIndex(int category) override { m_form->setCategoryIndex(category); }
    void setSubjectIndex(int subject) override { m_form->setSubjectIndex(subject); }
    bool exec() override { return m_form->execModal(); }
    int pictureCount() const override { return m_form->pictureCount(); }
    bool isPictureSelected(int index) const override { return m_form->isPictureSelected(index); }
    bool savePicture(int index, const QString& fileName) const override { return m_form->savePicture(index, fileName); }
    QString pictureSuffix(int index) const override { return m_form->pictureSuffix(index); }
    cp::PictureRelease releaseOf(int index) override { return m_form->releaseOf(index); }
    QString savePictureError() const override { return m_form->savePictureError(); }
    QString pictureFile(int index) const override { return m_form->pictureFile(index); }
    bool selectionMode() const override { return m_form->selectionMode(); }
    int categoryIndex() const override { return m_form->categoryIndex(); }
    int subjectIndex() const override { return m_form->subjectIndex(); }
    int productCode() const override { return m_form->productCode(); }
    QString remark() const override { return m_form->remark(); }

private:
    std::unique_ptr<TImagesTransitForm> m_form;
};

} // namespace

std::unique_ptr<cp::ImagesTransitWindow> makeImagesTransitWindow(PostboxEnvironment env, QWidget* owner)
{
    // The caller only sees the interface; the form lives as long as the returned pointer.
    return std::make_unique<TransitWindowAdapter>(std::make_unique<TImagesTransitForm>(std::move(env), owner));
}

} // namespace kv::pictures
