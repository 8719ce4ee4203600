#pragma once

#include <functional>

#include "pictures/picturesettings.h"

#include <QString>

#include <memory>

class QWidget;

namespace kv::core {
class AflevDMod;
class Application;
struct AppFolders;
}
namespace kv::db {
class Connection;
}
namespace kv::settings {
class AppSettings;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::pictures {

class PictureStore;

// What the picture layer needs of the running program.
struct PictureServicesContext
{
    kv::db::Connection* connection = nullptr;
    kv::core::AflevDMod* aflev = nullptr;
    kv::settings::AppSettings* settings = nullptr;
    kv::ui::Dialogs* dialogs = nullptr;
    PictureFolderDefaults folders;
    QString temporaryFolder; // downloads of the tethered camera; empty: the system's
    QString applicationTitle = QStringLiteral("Kolvanta EAB");
    std::function<QString()> layoutFolder; // empty: the archive keeps no layout
};

// The folder defaults of the picture settings from the program's folders.
PictureFolderDefaults pictureFolderDefaults(const kv::core::AppFolders& folders);

// The picture layer of a run: its store and operations, and the windows it makes through the factory of
// the core. Installing fills that factory; the object removes what it installed when it goes.
class PictureServices
{
public:
    explicit PictureServices(PictureServicesContext context);
    ~PictureServices();
    PictureServices(const PictureServices&) = delete;
    PictureServices& operator=(const PictureServices&) = delete;

    void install();
    PictureStore& store();

    // The picture settings window, modal; true when closed with OK.
    bool showPictureSettings(QWidget* owner);

    // The archive's bank actions: the upload of every waiting picture and the fetch window, both modal.
    void showUploadWindow(int bank, QWidget* owner);
    void showFetchWindow(int bank, QWidget* owner);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Makes program install the picture layer into holder when its main window is made (holder must outlive
// program's run).
void attachPictureServices(kv::core::Application& program, std::unique_ptr<PictureServices>& holder);

} // namespace kv::pictures
