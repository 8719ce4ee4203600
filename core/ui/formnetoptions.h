#pragma once

#include "core/settings/locationsettings.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kv::settings {
class AppSettings;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::core {

class TJQglobalDmod;

struct NetOptionsEnvironment
{
    kv::settings::AppSettings* settings = nullptr; // required
    kv::ui::Dialogs* dialogs = nullptr;            // null: Dialogs::current()
    QString defaultPicturesFolder;                 // the default of DbaseImagesPath
    QString applicName = QStringLiteral("Kolvanta EAB");
    // Whether the user may change the database settings; empty: kv::util::IsUserAdmin().
    std::function<bool()> isUserAdmin;
};

// "Netwerk Instellingen": a local database file with the embedded engine or a database on a Firebird
// server, connect and disconnect, the versions of client and server, and the picture archive's folder.
// Made once at start-up; the main window shows it modally, the open error with its own caption.
// Only an administrator changes anything; for others it is read-only.
class TFormNetOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TFormNetOptions(NetOptionsEnvironment environment, QWidget* parent = nullptr);
    ~TFormNetOptions() override;

    // The global module, made after this window.
    void setGlobal(TJQglobalDmod* global);

    // Shows the window modally with caption; true when it closed with OK and the database is open.
    bool execWithCaption(const QString& caption = QStringLiteral("Netwerk Instellingen"));

    // "Verbinding maken" / "Verbinding verbreken".
    void ConnectButtonClick();
    // The values of the controls.
    LocationSettings controlValues() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool isAdmin() const;
    // False (after the message) for a user without administrator rights.
    bool checkAdmin();
    kv::ui::Dialogs& dialogs() const;
    void buildControls();
    void showHandler();
    void showValues(const LocationSettings& values);
    void updateControlStates();
    void updateVersionLabels();
    void radioChanged(bool fromRadio);
    void applyAndConnect();
    void selectFile();
    void standardFile();
    void refreshServers();
    void browseImagesFolder();
    void showNetAccess();
    void okClicked();
    bool connected() const;

    NetOptionsEnvironment m_env;
    QPointer<TJQglobalDmod> m_global;
    QString m_caption;
    bool m_loading = false;

    QWidget* m_content = nullptr;
    QRadioButton* m_localRadio = nullptr;
    QRadioButton* m_serverRadio = nullptr;
    QGroupBox* m_fileGroup = nullptr;
    QLineEdit* m_file = nullptr;
    QLabel* m_localVersion = nullptr;
    QGroupBox* m_serverGroup = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_server = nullptr;
    QLineEdit* m_serverPath = nullptr;
    QLabel* m_serverVersion = nullptr;
    QPushButton* m_connect = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QCheckBox* m_imagesLocal = nullptr;
    QGroupBox* m_imagesFolderGroup = nullptr;
    QLineEdit* m_imagesPath = nullptr;
    QPushButton* m_imagesBrowse = nullptr;
};

// The master-right window: whether this workstation may upgrade a shared database without asking.
// Only an administrator changes it.
class TNetAccessForm : public QDialog
{
    Q_OBJECT
public:
    TNetAccessForm(kv::settings::AppSettings& settings, kv::ui::Dialogs& dialogs, const QString& applicName,
                   const QString& databasePath, bool embedded, bool admin, QWidget* parent = nullptr);

private:
    void okClicked();

    kv::settings::AppSettings& m_settings;
    kv::ui::Dialogs& m_dialogs;
    QCheckBox* m_box;
    QPlainTextEdit* m_memo;
    bool m_admin;
};

} // namespace kv::core
