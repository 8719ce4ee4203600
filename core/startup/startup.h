#pragma once

#include "core/startup/folders.h"
#include "platform/settings/yqregistry.h"

#include <memory>

namespace kv::settings {
class AppSettings;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::core {

class SingleInstance;

// The steps of start-up that come before the data modules. main() calls them in this order:
// claimInstance, initialise, (main window), createSettings, then the database and the modules.
class Startup
{
public:
    Startup(kv::ui::Dialogs& dialogs, AppFolders folders, kv::settings::SettingsRoots roots,
            const QString& lockFolder);
    // Folders, settings and lock folder from the environment.
    explicit Startup(kv::ui::Dialogs& dialogs);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // Refuses a second instance with an error box; false means the program must end.
    // When no lock can be made at all the start goes on.
    bool claimInstance();

    // Makes the program's folders, empties PrivFolder and copies the report templates that the
    // user does not have yet. False (after an error box) when the folders cannot be formed or made.
    bool initialise();

    // Creates the settings object and prepares its store (company move, version copy,
    // FirstRunOfNewVersion). Created once; later calls return the same object.
    kv::settings::AppSettings& createSettings();
    // The settings object, or nullptr before createSettings.
    kv::settings::AppSettings* settings() const { return m_settings.get(); }

    const AppFolders& folders() const { return m_folders; }

    // Text shown when the user's folders cannot be determined.
    static QString noHomeText();
    // Text shown when a folder cannot be made (%1: the folder).
    static QString cannotCreateFolderText();

private:
    kv::ui::Dialogs& m_dialogs;
    AppFolders m_folders;
    kv::settings::SettingsRoots m_roots;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<kv::settings::AppSettings> m_settings;
};

} // namespace kv::core
