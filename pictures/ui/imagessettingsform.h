#pragma once

#include "pictures/picturesettings.h"
#include "pictures/ui/colorpanel.h"
#include "toolkit/ui/settingcontrols.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QGroupBox;
class QListWidget;
class QTabWidget;

namespace kv::capture {
class CaptureDevices;
struct VideoFormat;
}
namespace kv::core {
class AflevDMod;
}
namespace kv::db {
class Connection;
}
namespace kv::keys {
struct PictureOverlayKeys;
}
namespace kv::settings {
class AppSettings;
}
namespace kv::toolkit {
class TRadioGrpFld;
}
namespace kv::ui {
class Dialogs;
class FieldBinder;
}

namespace kv::pictures {

class PictureSettingsRows;

// A colour field: shows its colour and offers the colour dialog when clicked.
struct ImagesSettingsEnvironment
{
    kv::db::Connection* connection = nullptr;
    kv::settings::AppSettings* settings = nullptr;
    kv::ui::Dialogs* dialogs = nullptr;
    // The sort characteristics of the SK lookups (may be null: codes are typed).
    kv::core::AflevDMod* aflev = nullptr;
    // Video inputs and scanner devices; null: the computer's own.
    kv::capture::CaptureDevices* devices = nullptr;
    PictureFolderDefaults folders;
    QString applicationTitle = QStringLiteral("Kolvanta EAB");
    // The folder dialog; tests replace it. Returns an empty text when cancelled.
    std::function<QString(QWidget* parent, const QString& start)> chooseFolder;
};

// "Instellingen Beeldveilen": every setting of the picture functions, the company GLN and the picture
// numbering. OK stores, Cancel (and the close box) brings back what is stored.
class TImagesSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImagesSettingsForm(ImagesSettingsEnvironment environment, QWidget* parent = nullptr);
    ~TImagesSettingsForm() override;

    // Modal: 1 when closed with OK, 2 otherwise.
    int showModal();

    // Fills the controls from the store; standard: the values without the company level, logins kept.
    void LoadSettings(bool standard);
    void UpdateControls();
    void ListCaptureSources();
    bool ListVideoFormats();
    // The OK steps; false (after the message) when a check refused, nothing stored then.
    bool saveSettings();
    // "Standaard": after the confirmation, the standard settings in the controls (nothing stored yet).
    void StdSettingsBitBtnClick();

    QTabWidget* PageControl1() const { return m_pages; }
    kv::toolkit::TRadioGrpFld* CameraSourceRadioGroup() const { return m_cameraSource; }
    QComboBox* CaptureSourceComboBox() const { return m_captureSource; }
    // The control of a setting (every key of PictureSettings has one).
    QWidget* control(const QString& key) const;
    PictureSettingsRows& rows() const { return *m_rows; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Binding = kv::toolkit::SettingControl;
    void build();
    QWidget* buildBankPage();
    QWidget* buildPhotoServicePage();
    QWidget* buildNewImagesPage();
    QWidget* buildNotePage();
    QWidget* buildCameraPage();
    QWidget* buildDisplayPage();
    // The logo's or the close-up's page; its group boxes are named after name.
    QWidget* buildOverlayPage(const kv::keys::PictureOverlayKeys& overlay, const QString& name);
    QWidget* buildTextPage();
    QWidget* buildAdvancedPage();
    QWidget* buildDatabasePage();
    QWidget* buildFoldersPage();
    // A read-only folder field with its "..." button in a group titled title; the field is bound to key.
    QGroupBox* folderField(QWidget* page, const QString& key, const QString& title);
    void bind(QWidget* control, const QString& key, Binding::Kind kind, QList<int> values = {});
    void showValues(const PictureSettings& values);
    void readControls(PictureSettings& values) const;
    void enableLoginGroups();
    void flushRowEdits();
    void showNumbering();
    template <class W>
    W* child(const QString& name) const
    {
        return findChild<W*>(name);
    }
    kv::capture::CaptureDevices& devices();
    kv::ui::Dialogs& dialogs() const;

    ImagesSettingsEnvironment m_env;
    std::unique_ptr<kv::capture::CaptureDevices> m_ownDevices;
    std::unique_ptr<PictureSettingsRows> m_rows;
    std::vector<Binding> m_bindings;
    QHash<QString, QWidget*> m_controls; // by lower-case key
    QList<kv::ui::FieldBinder*> m_rowBinders;
    QList<kv::capture::VideoFormat> m_formats;
    QTabWidget* m_pages = nullptr;
    kv::toolkit::TRadioGrpFld* m_cameraSource = nullptr;
    QComboBox* m_captureSource = nullptr;
    QListWidget* m_videoFormats = nullptr;
    bool m_loading = false;
};

} // namespace kv::pictures
