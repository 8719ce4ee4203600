/*
 * Builds a form of controls for one QCamera, adding a row only for each mode choice or feature the
 * camera reports, and wires each control so every change goes straight to the camera. The
 * constructor calls the four add methods in turn; each one increments m_count per row it adds, and
 * a count of zero afterwards shows the no-settings label instead. Mode lists go through modeBox,
 * which drops the box when fewer than two modes are supported. Numeric settings go through slider,
 * with the camera's floating values scaled to integer steps.
 */
#include "pictures/ui/webcamsettingsdialog.h"

#include "platform/ui/dropdown.h"

#include <QCamera>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kv::pictures {

namespace {

// The modes of one kind the camera supports, in a combo box; null when there is no choice.
template <typename Mode, typename Supported>
QComboBox* modeBox(QWidget* parent, const char* name, const std::vector<std::pair<Mode, const char*>>& modes,
                   Supported supported, Mode current)
{
    // Only supported modes are added, with the enum value as item data so handlers can cast
    // currentData back.
    auto* box = new kv::ui::DropDown(parent);
    box->setObjectName(QLatin1String(name));
    for (const auto& [mode, caption] : modes)
        if (supported(mode))
            box->addItem(QString::fromUtf8(caption), int(mode));
    // With zero or one supported mode there is nothing to choose, so the box is deleted and the
    // caller adds no row.
    if (box->count() < 2) {
        delete box;
        return nullptr;
    }
    // findData gives -1 when the current mode is not in the list, and max then falls back to the
    // first item. This runs before the caller connects the box, so nothing is sent to the camera
    // here.
    box->setCurrentIndex(std::max(0, box->findData(int(current))));
    return box;
}

QSlider* slider(QWidget* parent, const char* name, int min, int max, int value)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    // Set before the caller connects valueChanged, so the starting value is not written back to
    // the camera.
    s->setValue(std::clamp(value, min, max));
    s->setMinimumWidth(220);
    return s;
}

} // namespace

WebcamSettingsDialog::WebcamSettingsDialog(QCamera* camera, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WebcamSettingsDialog"));
    setWindowTitle(QStringLiteral("Webcam"));
    auto* layout = new QVBoxLayout(this);
    // With a null camera no add method runs, m_count stays 0 and only the no-settings text shows.
    if (camera) {
        auto* title = new QLabel(camera->cameraDevice().description(), this);
        title->setObjectName(QStringLiteral("CameraNameLabel"));
        layout->addWidget(title);
        auto* form = new QFormLayout;
        layout->addLayout(form);
        addExposure(camera, form);
        addWhiteBalance(camera, form);
        addFocus(camera, form);
        addZoom(camera, form);
    }
    if (m_count == 0) {
        auto* none = new QLabel(QStringLiteral("Deze webcam heeft geen instellingen die het programma kan wijzigen."), this);
        none->setObjectName(QStringLiteral("NoSettingsLabel"));
        layout->addWidget(none);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Sluiten"));
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("CloseButton"));
    // Close emits rejected, which is turned into accept, so closing with the button returns
    // Accepted. Escape or the window frame still reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void WebcamSettingsDialog::addExposure(QCamera* camera, QFormLayout* form)
{
    const std::vector<std::pair<QCamera::ExposureMode, const char*>> modes = {
        {QCamera::ExposureAuto, "Automatisch"},       {QCamera::ExposureManual, "Handmatig"},
        {QCamera::ExposurePortrait, "Portret"},       {QCamera::ExposureNight, "Nacht"},
        {QCamera::ExposureSports, "Sport"},           {QCamera::ExposureLandscape, "Landschap"},
        {QCamera::ExposureSteadyPhoto, "Stilstaand"},
    };
    if (QComboBox* box = modeBox(this, "ExposureModeCombo", modes,
                                 [camera](auto m) { return camera->isExposureModeSupported(m); },
                                 camera->exposureMode())) {
        // The camera is the connection's context, so the link goes away if the camera is
        // destroyed.
        connect(box, &QComboBox::currentIndexChanged, camera, [camera, box] {
            camera->setExposureMode(QCamera::ExposureMode(box->currentData().toInt()));
        });
        form->addRow(QStringLiteral("Belichting"), box);
        ++m_count;
    }
    const QCamera::Features features = camera->supportedFeatures();
    if (features & QCamera::Feature::ExposureCompensation) {
        // Tenths of a stop, -2 to +2.
        QSlider* s = slider(this, "ExposureCompensationSlider", -20, 20,
                            int(std::lround(camera->exposureCompensation() * 10)));
        // For example, slider position -7 sets -0.7.
        connect(s, &QSlider::valueChanged, camera, [camera](int v) { camera->setExposureCompensation(v / 10.0f); });
        form->addRow(QStringLiteral("Belichtingscorrectie"), s);
        ++m_count;
    }
    // A maximum exposure time of zero is taken as no usable range, and the row is skipped.
    if (features & QCamera::Feature::ManualExposureTime && camera->maximumExposureTime() > 0) {
        // Milliseconds within the camera's range.
        const int low = std::max(1, int(std::lround(camera->minimumExposureTime() * 1000)));
        const int high = std::max(low, int(std::lround(camera->maximumExposureTime() * 1000)));
        QSlider* s = slider(this, "ExposureTimeSlider", low, high, int(std::lround(camera->exposureTime() * 1000)));
        // Each position goes back as seconds, for example 250 as 0.25.
        connect(s, &QSlider::valueChanged, camera, [camera](int v) { camera->setManualExposureTime(v / 1000.0f); });
        form->addRow(QStringLiteral("Sluitertijd (ms)"), s);
        ++m_count;
    }
}

void WebcamSettingsDialog::addWhiteBalance(QCamera* camera, QFormLayout* form)
{
    const std::vector<std::pair<QCamera::WhiteBalanceMode, const char*>> modes = {
        {QCamera::WhiteBalanceAuto, "Automatisch"},     {QCamera::WhiteBalanceManual, "Handmatig"},
        {QCamera::WhiteBalanceSunlight, "Zonlicht"},    {QCamera::WhiteBalanceCloudy, "Bewolkt"},
        {QCamera::WhiteBalanceShade, "Schaduw"},        {QCamera::WhiteBalanceTungsten, "Gloeilamp"},
        {QCamera::WhiteBalanceFluorescent, "TL-licht"}, {QCamera::WhiteBalanceFlash, "Flitser"},
        {QCamera::WhiteBalanceSunset, "Zonsondergang"},
    };
    QComboBox* box = modeBox(this, "WhiteBalanceCombo", modes,
                             [camera](auto m) { return camera->isWhiteBalanceModeSupported(m); },
                             camera->whiteBalanceMode());
    if (box) {
        connect(box, &QComboBox::currentIndexChanged, camera, [camera, box] {
            camera->setWhiteBalanceMode(QCamera::WhiteBalanceMode(box->currentData().toInt()));
        });
        form->addRow(QStringLiteral("Witbalans"), box);
        ++m_count;
    }
    if (camera->supportedFeatures() & QCamera::Feature::ColorTemperature) {
        // A camera that reports no temperature (0 or less) starts the slider at 5600 K.
        QSlider* s = slider(this, "ColorTemperatureSlider", 2000, 10000,
                            camera->colorTemperature() > 0 ? camera->colorTemperature() : 5600);
        s->setSingleStep(100);
        s->setPageStep(500);
        // Setting a temperature puts the camera in manual white balance.
        connect(s, &QSlider::valueChanged, camera, [camera, box](int v) {
            // The box is then re-read from the camera, so it shows whatever mode the camera
            // switched to. Changing its index also fires the box's own handler, which sets that
            // same mode again.
            camera->setColorTemperature(v);
            if (box)
                box->setCurrentIndex(std::max(0, box->findData(int(camera->whiteBalanceMode()))));
        });
        form->addRow(QStringLiteral("Kleurtemperatuur (K)"), s);
        ++m_count;
    }
}

void WebcamSettingsDialog::addFocus(QCamera* camera, QFormLayout* form)
{
    const std::vector<std::pair<QCamera::FocusMode, const char*>> modes = {
        {QCamera::FocusModeAuto, "Automatisch"},         {QCamera::FocusModeAutoNear, "Automatisch dichtbij"},
        {QCamera::FocusModeAutoFar, "Automatisch veraf"}, {QCamera::FocusModeHyperfocal, "Hyperfocaal"},
        {QCamera::FocusModeInfinity, "Oneindig"},         {QCamera::FocusModeManual, "Handmatig"},
    };
    QComboBox* box = modeBox(this, "FocusModeCombo", modes,
                             [camera](auto m) { return camera->isFocusModeSupported(m); }, camera->focusMode());
    if (box) {
        form->addRow(QStringLiteral("Scherpstelling"), box);
        ++m_count;
    }
    QSlider* distance = nullptr;
    if (camera->supportedFeatures() & QCamera::Feature::FocusDistance) {
        // 0 near to 100 far; the camera takes it in manual focus only.
        distance = slider(this, "FocusDistanceSlider", 0, 100, int(std::lround(camera->focusDistance() * 100)));
        // Starts disabled unless the camera is already in manual focus.
        distance->setEnabled(camera->focusMode() == QCamera::FocusModeManual);
        connect(distance, &QSlider::valueChanged, camera, [camera](int v) { camera->setFocusDistance(v / 100.0f); });
        form->addRow(QStringLiteral("Afstand"), distance);
        ++m_count;
    }
    // The box is connected only after the slider exists, so its handler can capture the slider;
    // distance is null when the camera has no focus distance.
    if (box)
        connect(box, &QComboBox::currentIndexChanged, camera, [camera, box, distance] {
            camera->setFocusMode(QCamera::FocusMode(box->currentData().toInt()));
            if (distance)
                distance->setEnabled(camera->focusMode() == QCamera::FocusModeManual);
        });
}

void WebcamSettingsDialog::addZoom(QCamera* camera, QFormLayout* form)
{
    // Tenths of the zoom factor.
    const int low = int(std::lround(camera->minimumZoomFactor() * 10));
    // For example, a camera from 1.0x to 4.0x gives a slider from 10 to 40.
    const int high = int(std::lround(camera->maximumZoomFactor() * 10));
    // No row is added when the range rounds to a single step or less, for example a fixed 1.0x
    // camera where both ends are 10.
    if (high <= low)
        return;
    QSlider* s = slider(this, "ZoomSlider", low, high, int(std::lround(camera->zoomFactor() * 10)));
    // For example, position 25 sets 2.5x.
    connect(s, &QSlider::valueChanged, camera, [camera](int v) { camera->setZoomFactor(v / 10.0f); });
    form->addRow(QStringLiteral("Zoom"), s);
    ++m_count;
}

} // namespace kv::pictures
