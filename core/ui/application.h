#pragma once

#include <QString>

#include <memory>

namespace kv::ui {
class Dialogs;
}

namespace kv::core {

class Startup;
class TJQaflevform;
class TJQglobalDmod;
class TJQEABDMod;
class AflevDMod;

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
    AflevDMod* aflev() const;
    const Startup& startup() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kv::core
