/*
 * Implements the picture capture dialog for sources chosen by the CameraSource setting: 0 is a
 * webcam video stream, 2 is a remote camera session, and any other value opens a scanner device,
 * which TakePhoto reads only for 1. Each taken picture becomes a thumbnail whose full image is
 * kept in the item's UserRole data. SaveFramesExecute passes those images, with the typed product
 * and sort data, to SaveCapturedPictures and removes the ones stored. A 100 ms timer, started on
 * activation, fires direct capture, collects pictures the remote session delivers, and saves and
 * closes after an automatic shot. CaptureWindowAdapter exposes the form through the CaptureWindow
 * interface built by makeCaptureWindow.
 */
#include "pictures/ui/captureform.h"

#include "camera/camvorel.h"
#include "camera/sdksettings.h"
#include "core/settings/picturekeys.h"
#include "pictures/capturesession.h"
#include "pictures/picturefiles.h"
#include "pictures/ui/imagestransitform.h"
#include "pictures/ui/waitinfoform.h"
#include "pictures/ui/webcamsettingsdialog.h"
#include "platform/ui/typedboxes.h"
#include "platform/capture/capturedevices.h"
#include "platform/capture/scannersource.h"
#include "platform/capture/videosource.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/choicelistmodel.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/lookupcombo.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv::pictures {

namespace cp = kv::core::pictures;

namespace {

// Thumbnail icons are 100 pixels square, and the list is 40 pixels taller to leave room for them.
constexpr int thumbnailSide = 100;
// Each pair is a caption and the button id that checkedId returns as the category.
const QList<QPair<QString, int>> categories = {{QStringLiteral("Commercieel"), 1}, {QStringLiteral("Aanvoerder"), 4}};
// The list index is the button id and so the subject value; the buttons fill a four-row grid
// column by column.
const QStringList subjects = {QStringLiteral("Plant"), QStringLiteral("Tray"),  QStringLiteral("Kar"),
                              QStringLiteral("Tak"),   QStringLiteral("Bloem"), QStringLiteral("Doos"),
                              QStringLiteral("Bos"),   QStringLiteral("Container")};

// Shows the wait cursor for the object's lifetime and restores it on every way out of the scope.
struct HourGlass
{
    HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourGlass() { QApplication::restoreOverrideCursor(); }
};

void clearGroup(QButtonGroup* group)
{
    if (QAbstractButton* checked = group->checkedButton()) {
        // An exclusive group will not uncheck its checked button, so exclusivity is lifted for the
        // moment; afterwards checkedId returns -1.
        group->setExclusive(false);
        checked->setChecked(false);
        group->setExclusive(true);
    }
}

} // namespace

TCaptureForm::TCaptureForm(CaptureEnvironment env, QWidget* owner)
    : QDialog(owner)
    , m_env(std::move(env))
    , m_video(std::make_unique<kv::capture::VideoSource>())
{
    setObjectName(QStringLiteral("CaptureForm"));
    setWindowTitle(QStringLiteral("Maak foto"));
    // Without a settings registry, source 0, the webcam, is used.
    m_type = m_env.reg ? m_env.reg->read(kv::keys::CameraSource) : 0;
    m_timer.setObjectName(QStringLiteral("TimerReceivePictures"));
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &TCaptureForm::onTimer);
    buildWindow();
    // Webcam frames reach the preview only while the source is 0. The selection drawn on the
    // preview is kept, because TakePhoto crops to it.
    connect(m_video.get(), &kv::capture::VideoSource::frameReady, this, [this](const QImage& frame) {
        if (m_type == 0)
            m_preview->setImage(frame, /*keepSelection=*/true);
    });
}

TCaptureForm::~TCaptureForm()
{
    // The timer is stopped first, so onTimer cannot run against a stopped camera.
    m_timer.stop();
    StopCamera();
}

bool TCaptureForm::CameraConnected() const
{
    // A session exists only after StartCamera has run with source 2; without one, these report not
    // connected and a default ConnectInfo.
    return m_session && m_session->CameraConnected;
}

bool TCaptureForm::InRemoteMode() const
{
    return m_session && m_session->InRemoteMode;
}

camera::ConnectInfoType TCaptureForm::ConnectInfo() const
{
    return m_session ? m_session->ConnectInfo : camera::ConnectInfoType();
}

void TCaptureForm::buildWindow()
{
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("CaptureToolBar"));
    auto action = [this, toolbar](const char* name, const QString& caption, const QKeySequence& key = {}) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        // Each action is added to the dialog as well as the toolbar, so shortcuts such as F9 work
        // wherever the focus is in the window.
        QWidget::addAction(a);
        toolbar->addAction(a);
        return a;
    };
    connect(action("TakePhotoAction", QStringLiteral("Neem foto"), Qt::Key_F9), &QAction::triggered, this,
            &TCaptureForm::TakePhoto);
    QAction* remove = action("DeleteAction", QStringLiteral("Verwijder"));
    connect(remove, &QAction::triggered, this, &TCaptureForm::deleteSelected);
    connect(action("SettingsAction", QStringLiteral("Instellingen")), &QAction::triggered, this, &TCaptureForm::openSettings);
    QAction* search = action("SearchCameraAction", QStringLiteral("Zoek camera"));
    search->setToolTip(QStringLiteral("Probeer opnieuw met camera te verbinden."));
    connect(search, &QAction::triggered, this, &TCaptureForm::searchCamera);
    QAction* webcam = action("WebcamAction", QStringLiteral("Webcam"));
    webcam->setToolTip(QStringLiteral("Instellingen van de webcam"));
    // The webcam button is visible only for source 0, and openSettings updates it when the source
    // changes.
    webcam->setVisible(m_type == 0);
    connect(webcam, &QAction::triggered, this, &TCaptureForm::webcamSettings);
    m_autoScale = action("AutoScaleAction", QStringLiteral("Auto schaal"));
    m_autoScale->setCheckable(true);
    connect(m_autoScale, &QAction::toggled, this, [this](bool on) { m_detail->setFit(on); });

    m_preview = new PictureDetailView(this);
    m_preview->setObjectName(QStringLiteral("PreviewView"));
    m_detail = new PictureDetailView(this);
    m_detail->setObjectName(QStringLiteral("DetailView"));
    m_thumbnails = new QListWidget(this);
    m_thumbnails->setObjectName(QStringLiteral("Thumbnails"));
    m_thumbnails->setViewMode(QListView::IconMode);
    m_thumbnails->setIconSize(QSize(thumbnailSide, thumbnailSide));
    m_thumbnails->setFlow(QListView::LeftToRight);
    m_thumbnails->setMovement(QListView::Static);
    m_thumbnails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_thumbnails->setMaximumHeight(thumbnailSide + 40);
    // Delete removes the selected thumbnails only while the list has focus, so Delete in a text
    // field still edits that field.
    auto* deleteKey = new QAction(m_thumbnails);
    deleteKey->setShortcut(Qt::Key_Delete);
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    m_thumbnails->addAction(deleteKey);
    connect(deleteKey, &QAction::triggered, this, &TCaptureForm::deleteSelected);
    connect(m_thumbnails, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            showDetail(item->data(Qt::UserRole).value<QImage>());
    });

    auto* views = new QSplitter(this);
    auto* previewBox = new QGroupBox(QStringLiteral("Camerabeeld "), views);
    previewBox->setObjectName(QStringLiteral("PreviewPanel"));
    (new QVBoxLayout(previewBox))->addWidget(m_preview);
    auto* detailBox = new QGroupBox(QStringLiteral("Detail foto "), views);
    (new QVBoxLayout(detailBox))->addWidget(m_detail);
    views->addWidget(previewBox);
    views->addWidget(detailBox);

    // Picture data.
    auto* data = new QGroupBox(QStringLiteral("Gegevens toe te voegen beelden"), this);
    auto* grid = new QGridLayout(data);
    m_product = new kv::ui::DropDown(data);
    m_product->setObjectName(QStringLiteral("ProductLookup"));
    // Every product: given to the box at once.
    kv::ui::ChoiceListModel::Items products{{QString(), 0}};
    if (m_env.productCodes)
        for (const auto& [code, name] : m_env.productCodes())
            products.append({QStringLiteral("%1  %2").arg(code).arg(name), code});
    m_product->setModel(new kv::ui::ChoiceListModel(products, false, m_product));
    kv::ui::sizeForLongList(*m_product, int(products.size()));
    m_code = new QLineEdit(data);
    m_code->setObjectName(QStringLiteral("CodeEdit"));
    // Choosing a row writes its code into the code field, and choosing the empty row clears the
    // field.
    connect(m_product, &QComboBox::activated, this, [this](int index) {
        const int code = m_product->itemData(index).toInt();
        m_code->setText(code > 0 ? QString::number(code) : QString());
    });
    grid->addWidget(new QLabel(QStringLiteral("Product"), data), 0, 0);
    grid->addWidget(m_product, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Code"), data), 0, 2);
    grid->addWidget(m_code, 0, 3);

    auto* categoryBox = new QGroupBox(QStringLiteral("Categorie"), data);
    categoryBox->setObjectName(QStringLiteral("CategoryGroup"));
    m_category = new QButtonGroup(this);
    auto* cl = new QVBoxLayout(categoryBox);
    for (const auto& [caption, value] : categories) {
        auto* b = new QRadioButton(caption, categoryBox);
        m_category->addButton(b, value);
        cl->addWidget(b);
    }
    auto* subjectBox = new QGroupBox(QStringLiteral("Onderwerp"), data);
    subjectBox->setObjectName(QStringLiteral("SubjectGroup"));
    m_subject = new QButtonGroup(this);
    auto* sl = new QGridLayout(subjectBox);
    for (int i = 0; i < subjects.size(); ++i) {
        auto* b = new QRadioButton(subjects[i], subjectBox);
        m_subject->addButton(b, i);
        // Eight subjects fill four rows column by column; for example, index 5 goes to row 1,
        // column 1.
        sl->addWidget(b, i % 4, i / 4);
    }
    // The Delete key clears a choice.
    for (auto [box, group] : {std::pair{categoryBox, m_category}, std::pair{subjectBox, m_subject}}) {
        auto* clear = new QAction(box);
        clear->setShortcut(Qt::Key_Delete);
        clear->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        box->addAction(clear);
        // The lambda captures the group pointer by value, so it does not depend on the loop
        // variable after the loop ends.
        connect(clear, &QAction::triggered, this, [g = group] { clearGroup(g); });
    }
    grid->addWidget(categoryBox, 1, 0, 1, 2);
    grid->addWidget(subjectBox, 1, 2, 1, 2);

    m_comment = new QLineEdit(data);
    m_comment->setObjectName(QStringLiteral("CommentEdit"));
    m_comment->setMaxLength(70);
    grid->addWidget(new QLabel(QStringLiteral("Opmerkingen"), data), 2, 0);
    grid->addWidget(m_comment, 2, 1, 1, 3);
    auto* sks = new QGridLayout;
    sks->addWidget(new QLabel(QStringLiteral("SK code  waarde  max"), data), 0, 0, 1, 3);
    for (int n = 0; n < 4; ++n) {
        m_sk[n] = new kv::ui::LookupCombo({QStringLiteral("Code"), QStringLiteral("Omschrijving")}, 0, data);
        m_sk[n]->setObjectName(QStringLiteral("SK%1Edit").arg(n + 1));
        m_sk[n]->setEditable(true);
        // The code, value and max fields each take at most three characters.
        m_sk[n]->setTextLimit(3);
        m_skValue[n] = new QLineEdit(data);
        m_skValue[n]->setObjectName(QStringLiteral("SK%1ValueEdit").arg(n + 1));
        m_skValue[n]->setMaxLength(3);
        m_skMax[n] = new QLineEdit(data);
        m_skMax[n]->setObjectName(QStringLiteral("SK%1MaxEdit").arg(n + 1));
        m_skMax[n]->setMaxLength(3);
        sks->addWidget(m_sk[n], n + 1, 0);
        sks->addWidget(m_skValue[n], n + 1, 1);
        sks->addWidget(m_skMax[n], n + 1, 2);
    }
    grid->addLayout(sks, 0, 4, 3, 1);
    m_count = new kv::ui::WholeNumberBox(data);
    m_count->setObjectName(QStringLiteral("CountPerUnitEdit"));
    // imageData passes the count on only when it is above 0, so 0 means no count.
    m_count->setRange(0, 10000000);
    grid->addWidget(new QLabel(QStringLiteral("aantal per eenh (ape)"), data), 3, 0);
    grid->addWidget(m_count, 3, 1);

    auto* save = new QPushButton(QStringLiteral("Toevoegen"), this);
    save->setObjectName(QStringLiteral("SaveFramesButton"));
    connect(save, &QPushButton::clicked, this, [this] { SaveFramesExecute(); });
    m_okButton = new QPushButton(QStringLiteral("Toevoegen en sluiten"), this);
    m_okButton->setObjectName(QStringLiteral("OKBtn"));
    connect(m_okButton, &QPushButton::clicked, this, &TCaptureForm::OKBtnClick);
    auto* cancel = new QPushButton(QStringLiteral("Annuleer"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Cancel ends the dialog with result 2 and OKBtnClick with 1; the adapter's exec reports true
    // only for 1.
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(m_okButton);
    buttons->addWidget(cancel);

    auto* cameraBar = new QStatusBar(this);
    cameraBar->setObjectName(QStringLiteral("CameraStatusBar"));
    cameraBar->setSizeGripEnabled(false);
    m_cameraPanel = new QLabel(cameraBar);
    m_cameraPanel->setObjectName(QStringLiteral("CameraPanel"));
    m_statePanel = new QLabel(cameraBar);
    m_statePanel->setObjectName(QStringLiteral("StatePanel"));
    cameraBar->addWidget(m_cameraPanel, 1);
    cameraBar->addWidget(m_statePanel, 1);
    auto* detailBar = new QStatusBar(this);
    detailBar->setObjectName(QStringLiteral("DetailStatusBar"));
    detailBar->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        m_detailPanels[i] = new QLabel(detailBar);
        detailBar->addWidget(m_detailPanels[i], 1);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar);
    layout->addWidget(views, 1);
    layout->addWidget(m_thumbnails);
    layout->addWidget(data);
    layout->addLayout(buttons);
    layout->addWidget(detailBar);
    layout->addWidget(cameraBar);
    resize(1000, 760);
}

void TCaptureForm::setPanels(const QString& cameraText, const QString& stateText)
{
    m_cameraPanel->setText(cameraText);
    m_statePanel->setText(stateText);
}

bool TCaptureForm::StartCamera()
{
    // The wait form and the cursor stay up until StartCamera returns, whichever branch ends it.
    HourGlass hourGlass;
    TWaitInfoForm wait(this);
    wait.setText(QStringLiteral("Wacht, starten afstandbediening camera"));
    wait.showNow();
    // Cleared so that a later StopCamera really stops the source.
    m_stopped = false;
    switch (m_type) {
    case 0: {
        const bool started = StartWebcam();
        setPanels(QStringLiteral("Web cam (DirectShow)"), QString());
        if (!started && m_env.dialogs)
            m_env.dialogs->error(QStringLiteral("Geen webcam gevonden of geselecteerd in instellingen"));
        return started;
    }
    case 2: {
        // The session is created once and reused on restart, and its signals are connected only at
        // creation, so the handlers are not doubled.
        if (!m_session) {
            std::unique_ptr<camera::TCamVorel> cam;
            // A makeCamera factory in the environment replaces the real camera, and then no SDK
            // setup is done.
            if (m_env.makeCamera) {
                cam = m_env.makeCamera();
            } else {
                // The SDK libraries from the folder of the settings, until one is loaded.
                if (m_env.reg)
                    camera::ConfigureSdkLibraries(*m_env.reg);
                cam = std::make_unique<camera::TCamVorel>(nullptr);
            }
            m_session = std::make_unique<RemoteCaptureSession>(std::move(cam), m_env.temporaryFolder);
            connect(m_session.get(), &RemoteCaptureSession::statusChanged, this,
                    [this] { setPanels(m_session->cameraText(), m_session->stateText()); });
            connect(m_session.get(), &RemoteCaptureSession::viewfinderFrame, this,
                    [this](const QImage& frame) { m_preview->setImage(frame); });
            connect(m_session.get(), &RemoteCaptureSession::cameraFailed, this, [this](const QString& message) {
                if (m_env.dialogs)
                    m_env.dialogs->error(message);
            });
        }
        QString error;
        // Start reports its failure through error, which is shown after the panels are updated.
        const bool started = m_session->Start(&error);
        setPanels(m_session->cameraText(), m_session->stateText());
        if (!started && m_env.dialogs)
            m_env.dialogs->error(error);
        return started;
    }
    default: {
        const QList<kv::capture::ScannerDevice> devices = kv::capture::createSystemCaptureDevices()->scannerDevices();
        // The CaptureSource setting is an index into the list of scanner devices. An index out of
        // range, including any index into an empty list, stops here.
        const int index = m_env.reg ? m_env.reg->read(kv::keys::CaptureSource) : 0;
        if (index < 0 || index >= devices.size()) {
            if (m_env.dialogs)
                m_env.dialogs->error(QStringLiteral("Geen WIA camera gevonden of geselecteerd in instellingen"));
            return false;
        }
        const kv::capture::ScannerDevice& device = devices.at(index);
        m_scanner = device.name;
        QString error;
        const bool opened = kv::capture::CanOpenScanner(m_scanner, &error);
        // Vendor and model are joined and trimmed, so a missing vendor leaves no leading space.
        // The state panel shows the open error, if there is one.
        setPanels(QStringLiteral("%1 %2").arg(device.vendor, device.model).trimmed() + QStringLiteral("  (WIA camera)"),
                  opened ? QString() : error);
        return opened;
    }
    }
}

bool TCaptureForm::StartWebcam()
{
    HourGlass hourGlass;
    // When the environment gives startVideo, that function starts the source and the registry is
    // not read.
    if (m_env.startVideo)
        return m_env.startVideo(*m_video);
    // Without startVideo, m_env.reg must be set, because it is read here without a check.
    const int device = m_env.reg->read(kv::keys::CaptureSource);
    const int instance = m_env.reg->read(kv::keys::CameraVolgNr);
    const QSize size(m_env.reg->read(kv::keys::DirectShowCaptureWidth),
                     m_env.reg->read(kv::keys::DirectShowCaptureHeight));
    return m_video->start(device, instance, size);
}

void TCaptureForm::webcamSettings()
{
    if (m_type != 0)
        return;
    // The settings dialog needs a started camera, so one is started here when the video is neither
    // running nor holding a camera.
    if (!m_video->isActive() && !m_video->camera()) {
        if (!StartWebcam()) {
            if (m_env.dialogs)
                m_env.dialogs->error(QStringLiteral("Geen webcam gevonden of geselecteerd in instellingen"));
            return;
        }
        // Marks the camera as running, so a later StopCamera stops it.
        m_stopped = false;
    }
    WebcamSettingsDialog dialog(m_video->camera(), this);
    dialog.exec();
}

void TCaptureForm::StopCamera()
{
    // m_stopped makes every stop after the first do nothing; closeEvent, done and the destructor
    // all call this.
    if (m_stopped)
        return;
    m_stopped = true;
    HourGlass hourGlass;
    if (m_type == 0)
        m_video->stop();
    else if (m_type == 2 && m_session)
        m_session->Stop();
}

void TCaptureForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The one-time setup runs only on the first show; later shows just call activated.
    if (!m_shown) {
        m_shown = true;
        if (m_env.sortCodes) {
            try {
                const QList<QStringList> codes = m_env.sortCodes();
                // The same code list fills all four SK boxes.
                for (kv::ui::LookupCombo* box : m_sk)
                    box->setRows(codes); // keeps what the box shows
            } catch (const kv::db::DbError&) {
                // Without the list the codes are typed.
            }
        }
        if (m_env.reg) {
            setCategoryIndex(m_env.reg->read(kv::keys::StdCategoryIndex));
            setSubjectIndex(m_env.reg->read(kv::keys::StdSubjectIndex));
            // The default SK codes and count are applied only when no partij data was handed in,
            // so handed-in values stay. The category and subject defaults above are applied in
            // either case.
            for (int n = 0; n < 4 && !PartijDataHandedIn; ++n) {
                const QString code = m_env.reg->read(kv::keys::StdSKimage[n]).trimmed();
                if (!code.isEmpty())
                    m_sk[n]->setEditText(code);
            }
            const QString perUnit = m_env.reg->read(kv::keys::Stdpereenheidimage).trimmed();
            if (!perUnit.isEmpty() && !PartijDataHandedIn)
                m_count->setValue(perUnit.toInt());
        }
        // The remote viewfinder starts only after the window is first shown.
        if (m_type == 2 && m_session)
            m_session->StartViewfinder();
    }
    activated();
}

void TCaptureForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Reapplies the settings each time the window is activated again, so changes made while it was
    // inactive are picked up.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_shown)
        activated();
}

void TCaptureForm::activated()
{
    ApplyViewSettings();
    UpdateOkButton();
    if (!m_timer.isActive())
        m_timer.start();
    // DirectCapture arms one automatic OK for the next timer tick, and onTimer disarms it before
    // acting.
    DirectCaptureArmed = m_env.reg && m_env.reg->read(kv::keys::DirectCapture);
}

void TCaptureForm::ApplyViewSettings()
{
    // Without a registry, captions count as on.
    const bool captions = !m_env.reg || m_env.reg->read(kv::keys::BeeldShowToolbarCaptions);
    if (auto* bar = findChild<QToolBar*>(QStringLiteral("CaptureToolBar")))
        bar->setToolButtonStyle(captions ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    // The auto scale action and the detail fit both follow the same captions setting.
    m_autoScale->setChecked(captions);
    m_detail->setFit(captions);
    if (auto* preview = findChild<QWidget*>(QStringLiteral("PreviewPanel")))
        preview->setVisible(m_type == 0 || m_type == 2);
}

void TCaptureForm::UpdateOkButton()
{
    const bool autoCapture = m_env.reg && m_env.reg->read(kv::keys::AutoCapture);
    // OK is enabled with at least one thumbnail, or with AutoCapture on, in which case OKBtnClick
    // takes the photo itself.
    m_okButton->setEnabled(m_thumbnails->count() > 0 || autoCapture);
}

void TCaptureForm::addThumbnail(const QImage& picture)
{
    // The icon is a scaled copy that keeps its aspect ratio, so 640x480 becomes 100x75. The full
    // image is kept as item data for saving.
    auto* item = new QListWidgetItem(
        QIcon(QPixmap::fromImage(picture.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation))),
        QString(), m_thumbnails);
    item->setData(Qt::UserRole, picture);
    showDetail(picture);
    UpdateOkButton();
}

void TCaptureForm::showDetail(const QImage& picture)
{
    m_detail->setImage(picture);
    // Up to three info texts are shown; value returns an empty string for a missing one, which
    // clears that panel.
    const QStringList panels = ImageFileInfoPanels(picture, QString());
    for (int i = 0; i < 3; ++i)
        m_detailPanels[i]->setText(panels.value(i));
}

QList<QImage> TCaptureForm::thumbnails() const
{
    QList<QImage> pictures;
    for (int i = 0; i < m_thumbnails->count(); ++i)
        pictures << m_thumbnails->item(i)->data(Qt::UserRole).value<QImage>();
    return pictures;
}

void TCaptureForm::TakePhoto()
{
    HourGlass hourGlass;
    if (m_type == 0) {
        // Frames keep arriving while the grab waits.
        QElapsedTimer waited;
        // Events are processed in slices of at most 20 ms until 200 ms have passed.
        waited.start();
        while (waited.elapsed() < 200)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QImage picture = m_video->lastFrame();
        if (picture.isNull())
            return;
        const QRect cut = m_preview->selection();
        // An empty preview selection keeps the whole frame.
        if (!cut.isEmpty())
            picture = picture.copy(cut);
        addThumbnail(picture);
        // PendingPictures counts local shots for onTimer, which takes one off on each tick.
        ++PendingPictures;
    } else if (m_type == 1) {
        QString error;
        const QImage picture = kv::capture::ScanPicture(m_scanner, &error);
        if (picture.isNull()) {
            if (m_env.dialogs)
                m_env.dialogs->error(error);
        } else {
            addThumbnail(picture);
            ++PendingPictures;
        }
    } else if (m_type == 2 && m_session) {
        QString error;
        // The remote photo is not added here; it arrives later through the session's
        // PendingPictures, which onTimer collects.
        if (!m_session->TakePhoto(&error) && m_env.dialogs)
            m_env.dialogs->error(error);
    }
    UpdateOkButton();
}

void TCaptureForm::onTimer()
{
    // An armed direct capture runs OK once, in place of any other work on this tick.
    if (DirectCaptureArmed) {
        DirectCaptureArmed = false;
        OKBtnClick();
        return;
    }
    // The remote session's pending pictures come first. A local count is only decreased, because
    // TakePhoto already added its thumbnail.
    const bool remote = m_type == 2 && m_session && m_session->PendingPictures > 0;
    if (!remote && PendingPictures <= 0)
        return;
    if (remote) {
        HourGlass hourGlass;
        QString error;
        const QImage picture = m_session->HandlePendingPicture(&error);
        if (!picture.isNull())
            addThumbnail(picture);
        if (!error.isEmpty() && m_env.dialogs)
            m_env.dialogs->error(error);
    } else {
        --PendingPictures;
    }
    // After an automatic shot from OKBtnClick, the first tick that handles a picture saves and
    // closes the dialog when the save succeeds.
    if (CloseAfterPicture) {
        CloseAfterPicture = false;
        if (SaveFramesExecute())
            done(1);
    }
}

bool TCaptureForm::SaveFramesExecute()
{
    CaptureSaveRequest request;
    request.usage = UsageIndex;
    request.supplierNr = SupplierNr;
    request.fromSupplyNote = FromSupplyNote;
    request.requireImageData = RequireImageData;
    request.data = imageData();
    const QList<QImage> pictures = thumbnails();
    // For usage 1, at most one picture counts: with 3 thumbnails toSave is 1, and with none it is
    // 0.
    const int toSave = UsageIndex == 1 ? std::min<int>(1, int(pictures.size())) : int(pictures.size());
    CapturedPicturesStored stored;
    QString error;
    // Nothing is saved while a typed text is one the picture rows cannot hold.
    QList<kv::db::TypedText> typed{{kv::ui::controlCaption(m_comment), request.data.comment}};
    for (int n = 0; n < 4; ++n) {
        typed.append({QStringLiteral("SK%1 code").arg(n + 1), request.data.sk[n]});
        typed.append({QStringLiteral("SK%1 waarde").arg(n + 1), request.data.skValue[n]});
        typed.append({QStringLiteral("SK%1 max").arg(n + 1), request.data.skMax[n]});
    }
    try {
        // When a text cannot be stored, its error message is shown and no picture is saved.
        kv::db::refuseUnstorableText(typed);
    } catch (const kv::db::UnstorableTextError& e) {
        if (m_env.dialogs)
            m_env.dialogs->error(e.message());
        return false;
    }
    {
        HourGlass hourGlass;
        try {
            SaveCapturedPictures(m_env.save, pictures, request, &stored);
        } catch (const CaptureSaveError& e) {
            error = e.message();
        }
    }
    // The IDs of a save that stopped part-way stay with the next one.
    SavedImageIDs = m_savedBefore + stored.ids;
    // Success needs no error and exactly toSave stored pictures; only then are the carried-over
    // IDs dropped.
    if (error.isEmpty() && stored.indexes.size() == toSave) {
        m_savedBefore.clear();
        if (m_env.afterSave)
            m_env.afterSave();
        return true;
    }
    // What stands leaves the list, so that it is not stored twice; a picture that was refused stays.
    m_savedBefore = SavedImageIDs;
    // Items are deleted from the highest stored index down, so the lower indexes still point at
    // the right rows; stored indexes 0 and 2 delete row 2, then row 0.
    for (auto it = stored.indexes.crbegin(); it != stored.indexes.crend(); ++it)
        delete m_thumbnails->item(*it);
    UpdateOkButton();
    if (!error.isEmpty() && m_env.dialogs)
        m_env.dialogs->error(error);
    // afterSave also runs after a partial save when anything new was stored.
    if (!stored.ids.isEmpty() && m_env.afterSave)
        m_env.afterSave();
    return false;
}

void TCaptureForm::OKBtnClick()
{
    const bool autoCapture = m_env.reg && m_env.reg->read(kv::keys::AutoCapture);
    // With AutoCapture on and no thumbnails, OK takes a photo and leaves saving and closing to
    // onTimer.
    if (autoCapture && m_thumbnails->count() == 0) {
        TakePhoto();
        CloseAfterPicture = true;
        return;
    }
    if (SaveFramesExecute())
        done(1);
}

void TCaptureForm::deleteSelected()
{
    // Deleting a QListWidgetItem removes it from its list.
    qDeleteAll(m_thumbnails->selectedItems());
    UpdateOkButton();
}

void TCaptureForm::openSettings()
{
    const auto& factory = cp::pictureServices();
    // The camera is stopped before the settings window opens, then restarted with the CameraSource
    // setting read again.
    StopCamera();
    if (factory.createImagesSettingsWindow)
        if (auto window = factory.createImagesSettingsWindow(this))
            window->exec();
    // The preview is blanked so no frame of the old source stays on screen.
    m_preview->setImage(QImage());
    m_type = m_env.reg ? m_env.reg->read(kv::keys::CameraSource) : m_type;
    if (auto* webcam = findChild<QAction*>(QStringLiteral("WebcamAction")))
        webcam->setVisible(m_type == 0);
    ApplyViewSettings();
    StartCamera();
}

void TCaptureForm::searchCamera()
{
    // Only the remote camera can be searched; the other sources ignore this action.
    if (m_type != 2)
        return;
    StopCamera();
    StartCamera();
}

void TCaptureForm::closeEvent(QCloseEvent* event)
{
    m_timer.stop();
    StopCamera();
    QDialog::closeEvent(event);
}

void TCaptureForm::done(int result)
{
    m_timer.stop();
    StopCamera();
    // Each ending through done, from OK, cancel or an automatic close, stops the timer and the
    // camera first.
    QDialog::done(result);
}

void TCaptureForm::setProductCode(int code)
{
    const int index = m_product->findData(code);
    // An unknown code selects the empty row 0 but still shows the code in the field.
    m_product->setCurrentIndex(index < 0 ? 0 : index);
    m_code->setText(code > 0 ? QString::number(code) : QString());
}

void TCaptureForm::setProductCodeText(const QString& text)
{
    m_code->setText(text);
}

void TCaptureForm::setCategoryIndex(int category)
{
    // An id with no button, such as -1, clears the group.
    if (QAbstractButton* b = m_category->button(category))
        b->setChecked(true);
    else
        clearGroup(m_category);
}

void TCaptureForm::setSubjectIndex(int subject)
{
    if (QAbstractButton* b = m_subject->button(subject))
        b->setChecked(true);
    else
        clearGroup(m_subject);
}

void TCaptureForm::setSortCharacteristic(int index, const QString& code, const QString& value)
{
    // Only SK indexes 0 to 3 exist; any other index is ignored.
    if (index < 0 || index >= 4)
        return;
    m_sk[index]->setEditText(code);
    m_skValue[index]->setText(value);
}

void TCaptureForm::setCountPerUnit(int count)
{
    m_count->setValue(count);
}

CaptureImageData TCaptureForm::imageData() const
{
    CaptureImageData data;
    data.productCodeText = m_code->text();
    // A non-numeric code gives 0, and the raw text is kept beside it in productCodeText.
    data.productCode = m_code->text().trimmed().toInt();
    // checkedId is -1 when no button is checked.
    data.category = m_category->checkedId();
    data.subject = m_subject->checkedId();
    data.comment = m_comment->text();
    for (int n = 0; n < 4; ++n) {
        data.sk[n] = m_sk[n]->currentKey();
        data.skValue[n] = m_skValue[n]->text();
        data.skMax[n] = m_skMax[n]->text();
    }
    if (m_count->value() > 0)
        data.countPerUnit = m_count->value();
    return data;
}

namespace {

// Owns the form and forwards the CaptureWindow calls to it, mostly by setting the form's public
// fields.
class CaptureWindowAdapter : public cp::CaptureWindow
{
public:
    explicit CaptureWindowAdapter(std::unique_ptr<TCaptureForm> form)
        : m_form(std::move(form))
    {
    }
    void setOpenedFromSupplyNote(bool fromNote) override { m_form->FromSupplyNote = fromNote; }
    bool StartCamera() override { return m_form->StartCamera(); }
    void setSupplierNumber(int supplierNumber) override { m_form->SupplierNr = supplierNumber; }
    void setSubjectIndex(int subject) override { m_form->setSubjectIndex(subject); }
    void setCategoryIndex(int category) override { m_form->setCategoryIndex(category); }
    void setUsageIndex(int usage) override { m_form->UsageIndex = usage; }
    void setProductCodeText(const QString& text) override { m_form->setProductCodeText(text); }
    void setProductCode(int productCode) override { m_form->setProductCode(productCode); }
    void setSortCharacteristic(int index, const cp::CaptureSortCharacteristic& value) override
    {
        m_form->setSortCharacteristic(index, value.code, value.value);
    }
    void setCountPerContainer(int count) override { m_form->setCountPerUnit(count); }
    // Handing in partij data also makes image data required when saving.
    void setPartijDataHandedIn(bool handedIn) override
    {
        m_form->PartijDataHandedIn = handedIn;
        m_form->RequireImageData = handedIn;
    }
    // Returns true only for done(1), which comes from OK or an automatic close; cancel gives 2.
    bool exec() override { return m_form->exec() == 1; }
    // The IDs of the last save, including any carried over from an earlier partial save.
    QStringList takenImageIds() const override { return m_form->SavedImageIDs; }

private:
    std::unique_ptr<TCaptureForm> m_form;
};

} // namespace

std::unique_ptr<cp::CaptureWindow> makeCaptureWindow(CaptureEnvironment env, QWidget* owner)
{
    // The adapter owns the form, so the form lives as long as the returned window.
    return std::make_unique<CaptureWindowAdapter>(std::make_unique<TCaptureForm>(std::move(env), owner));
}

} // namespace kv::pictures
