#pragma once

#include "camera/camdefines.h"
#include "core/services/pictureservices.h"
#include "pictures/capturesaver.h"

#include <QDialog>
#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace camera {
class TCamVorel;
}
namespace kv::capture {
class VideoSource;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class LookupCombo;
class Dialogs;
}

namespace kv::pictures {

class PictureDetailView;
class RemoteCaptureSession;

// What the capture window needs of the program.
struct CaptureEnvironment
{
    kv::settings::TYqRegistry* reg = nullptr;
    kv::ui::Dialogs* dialogs = nullptr;
    CaptureSaveEnvironment save;
    QString temporaryFolder;
    std::function<QList<QPair<int, QString>>()> productCodes;
    // The sort-code list for the SK fields: code and description per row.
    std::function<QList<QStringList>()> sortCodes;
    // The tethered camera component; default: over the SDK libraries of the settings.
    std::function<std::unique_ptr<camera::TCamVorel>()> makeCamera;
    // Starts the web cam into the source; default: the video input chosen in the settings.
    std::function<bool(kv::capture::VideoSource&)> startVideo;
    // After a save: the archive reloads its detail pane.
    std::function<void()> afterSave;
};

// "Maak foto" (TCaptureForm): pictures from a web cam or a tethered camera, collected as thumbnails and
// saved with the data typed in the window. Result 1 when a save closed it, 2 on "Annuleer".
class TCaptureForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCaptureForm(CaptureEnvironment env, QWidget* owner = nullptr);
    ~TCaptureForm() override;

    int UsageIndex = 0;
    int SupplierNr = -1;
    bool FromSupplyNote = false;
    bool RequireImageData = false;
    // The caller filled the data fields from a partij: showing keeps them.
    bool PartijDataHandedIn = false;
    QStringList SavedImageIDs;
    int PendingPictures = 0;
    bool CloseAfterPicture = false;
    bool DirectCaptureArmed = false;
    bool CameraConnected() const;
    bool InRemoteMode() const;
    camera::ConnectInfoType ConnectInfo() const;

    bool StartCamera();
    // The web cam of the settings into the video source; false when there is none.
    bool StartWebcam();
    void StopCamera();
    void TakePhoto();
    // "Toevoegen": false after its message, also when a picture was refused (it stays in the list; the pictures
    // stored leave it).
    bool SaveFramesExecute();
    void OKBtnClick();
    void UpdateOkButton();
    void ApplyViewSettings();
    int cameraType() const { return m_type; }
    kv::capture::VideoSource& videoSource() { return *m_video; }
    RemoteCaptureSession* remoteSession() { return m_session.get(); }
    QList<QImage> thumbnails() const;

    // The picture data fields.
    void setProductCode(int code);
    void setProductCodeText(const QString& text);
    void setCategoryIndex(int category);
    void setSubjectIndex(int subject);
    void setSortCharacteristic(int index, const QString& code, const QString& value);
    void setCountPerUnit(int count);
    CaptureImageData imageData() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void buildWindow();
    void onTimer();
    void addThumbnail(const QImage& picture);
    void showDetail(const QImage& picture);
    void deleteSelected();
    void openSettings();
    void searchCamera();
    void webcamSettings();
    void setPanels(const QString& cameraText, const QString& stateText);
    void activated();

    CaptureEnvironment m_env;
    QStringList m_savedBefore; // stored by a save that refused a picture, until one stores all
    int m_type = 0;
    QString m_scanner; // the scanner library's device name (type 1)
    bool m_shown = false;
    bool m_stopped = true;
    std::unique_ptr<kv::capture::VideoSource> m_video;
    std::unique_ptr<RemoteCaptureSession> m_session;
    QTimer m_timer;

    PictureDetailView* m_preview = nullptr;
    PictureDetailView* m_detail = nullptr;
    QListWidget* m_thumbnails = nullptr;
    QLabel* m_cameraPanel = nullptr;
    QLabel* m_statePanel = nullptr;
    QLabel* m_detailPanels[3] = {};
    QComboBox* m_product = nullptr;
    QLineEdit* m_code = nullptr;
    QButtonGroup* m_category = nullptr;
    QButtonGroup* m_subject = nullptr;
    QLineEdit* m_comment = nullptr;
    kv::ui::LookupCombo* m_sk[4] = {};
    QLineEdit* m_skValue[4] = {};
    QLineEdit* m_skMax[4] = {};
    QSpinBox* m_count = nullptr;
    QPushButton* m_okButton = nullptr;
    QAction* m_autoScale = nullptr;
};

// The window behind the core's CaptureWindow, for the factory.
std::unique_ptr<kv::core::pictures::CaptureWindow> makeCaptureWindow(CaptureEnvironment env, QWidget* owner);

} // namespace kv::pictures
