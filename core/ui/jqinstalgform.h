#pragma once

#include "core/settings/generalsettings.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;

namespace kv::settings {
class AppSettings;
}
namespace kv::ui {
class Dialogs;
}
namespace kv::toolkit {
class PrintSystem;
}

namespace kv::core {

// What the general settings window takes from the program. Hooks may be set or changed later (the
// modules they reach are made after the window); an empty hook leaves its part of the window off.
struct InstAlgEnvironment
{
    kv::settings::AppSettings* settings = nullptr; // required
    kv::ui::Dialogs* dialogs = nullptr;            // null: Dialogs::current()
    QString backupFolder;                          // BackupFolder, the default of AutoBUpath
    QString codeListFolder;                        // where the country-code file is looked for
    kv::toolkit::PrintSystem* printSystem = nullptr; // null: the CUPS queues
    // DBASEVERSION of the open database.
    std::function<QString()> databaseVersion;
    // Gives the global module its backup folder (with a trailing '/').
    std::function<void(const QString& folder)> setModuleBackupFolder;
    // "Nu updaten": downloads and imports the code lists now, from the server the window shows (the values
    // of the added setting groups by key, as shownSettingFields gives them).
    std::function<void(const QVariantMap& shown)> downloadCodeLists;
    // "Update UDB landcodes van udb lijst": imports the country codes of the chosen file.
    std::function<void(const QString& file)> importCountryCodes;
};

// "Instellingen Algemeen": the settings of the installation as a whole on five pages. Made once at
// start-up and shown modally by the main window, the backup reminder and the backup mail window.
class TJQInstAlgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TJQInstAlgForm(InstAlgEnvironment environment, QWidget* parent = nullptr);
    ~TJQInstAlgForm() override;

    InstAlgEnvironment& environment();

    // Puts a group of another module's settings on one of the pages; loaded and written with the rest.
    void addSettingGroup(const SettingGroup& group);

    // Reads every setting into its control (asks about a missing backup folder).
    void LoadSettings();
    // Shows the window modally, on page (a page's objectName) when given; true on OK.
    bool execAt(const QString& page = {});
    // The OK button: writes every setting and loads them again; false (after the message) when the
    // store cannot be written.
    bool saveSettings();
    // The values the added setting groups' controls show now, by key (stored or not).
    QVariantMap shownSettingFields() const;

    QTabWidget* PageControl1() const { return m_pages; }

    // The page objectNames.
    static const QString DatabaseBackupPage;
    static const QString PrintOptionsPage;
    static const QString TableExportPage;
    static const QString MaintenancePage;
    static const QString AdvancedPage;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Private;

    void buildPages();
    void fillPrinterLists();
    void showHandler();
    void updateHookButtons();
    GeneralSettings readControls() const;
    void browseBackupFolder();
    void importCountryCodes();
    void copyPreviousVersion();
    void downloadCodeLists();

    std::unique_ptr<Private> d;
    QTabWidget* m_pages = nullptr;
};

} // namespace kv::core
