#pragma once

#include <QDialog>

class QCamera;
class QFormLayout;

namespace kv::pictures {

// "Webcam": the settings the running web cam lets us change (exposure, white balance, focus, zoom), each
// shown only where the camera supports it and applied at once.
class WebcamSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // camera may be null: the dialog then says there is nothing to set.
    explicit WebcamSettingsDialog(QCamera* camera, QWidget* parent = nullptr);

    // How many settings the camera offered.
    int settingCount() const { return m_count; }

private:
    void addExposure(QCamera* camera, QFormLayout* form);
    void addWhiteBalance(QCamera* camera, QFormLayout* form);
    void addFocus(QCamera* camera, QFormLayout* form);
    void addZoom(QCamera* camera, QFormLayout* form);

    int m_count = 0;
};

} // namespace kv::pictures
