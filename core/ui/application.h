#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace kv::ui {
class Dialogs;
}
namespace kv::db {
class Connection;
}
namespace kv::settings {
class TYqRegistry;
}

namespace kv::core {

class Startup;
class TJQaflevform;
class TAflOptForm;
struct AflOptEnvironment;
class TJQglobalDmod;
class TJQEABDMod;
class TNetworkUsageFrm;
class TJQInstAlgForm;
class TFormNetOptions;
class AflevDMod;
class DeliverySettings;
class NoteWindowFactory;

// What a note window factory may use of the running program.
struct NoteWindowContext
{
    db::Connection& connection;
    AflevDMod& aflev;
    settings::TYqRegistry& reg;
    const DeliverySettings& delivery;
    ui::Dialogs& dialogs;
    TJQaflevform& mainWindow;
    bool firstRunOfNewVersion = false;
    // The delivery settings window (null when it was not made).
    TAflOptForm* deliverySettingsWindow = nullptr;
};
using NoteWindowFactoryMaker = std::function<std::unique_ptr<NoteWindowFactory>(const NoteWindowContext&)>;
// Fills the delivery settings window's hooks into the subsystems above the core, before the window is made.
using DeliverySettingsHooks = std::function<void(AflOptEnvironment&)>;
// Installs the picture layer's services (the factory of core/services/pictureservices) when the main window is
// made, before its hooks are set.
using PictureServicesMaker = std::function<void(const NoteWindowContext&)>;

// The program's run: the start-up order after the single-instance check and the orderly shutdown.
class Application
{
public:
    // Folders, settings and instance lock from the environment.
    explicit Application(kv::ui::Dialogs& dialogs);
    // Ends the run in the shutdown order (when start() got that far).
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The note windows of the program, made when the main window is; without one no note window opens.
    void setNoteWindowFactoryMaker(NoteWindowFactoryMaker maker);
    void setDeliverySettingsHooks(DeliverySettingsHooks hooks);
    void setPictureServicesMaker(PictureServicesMaker maker);

    // Claims the single instance, then splash, folders, settings, database, lists, delivery settings,
    // delivery module and the main window, shown. False (after the message) when the program must end.
    bool start();
    // The main window saves its layout and goes, the delivery module goes, the lists module stores the
    // current list, the global module commits and closes the database. A second call does nothing.
    void shutdown();
    // start(), the event loop, shutdown(); the process exit code.
    int run();

    TJQaflevform* mainWindow() const;
    TJQglobalDmod* globalDmod() const;
    TJQEABDMod* lists() const;
    // The database-users window, made with the global module.
    TNetworkUsageFrm* networkUsers() const;
    // "Instellingen Algemeen" and "Netwerk Instellingen", made before the data modules.
    TJQInstAlgForm* generalSettingsWindow() const;
    TFormNetOptions* locationWindow() const;
    AflevDMod* aflev() const;
    const Startup& startup() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kv::core
