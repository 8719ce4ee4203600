/*
 * Wires the picture windows and services into the core's picture-service factory. PictureServices
 * owns a Private that holds the context, the overlay pickers, the picture store and, when a
 * deliveries module is present, the operations service. Private's methods build each window's
 * environment fresh from the context at every call. install() copies the current factory, replaces
 * its makers with lambdas pointing at Private, and sets it back; the destructor clears those
 * makers again, so the factory keeps no lambda into a destroyed Private. attachPictureServices
 * registers a maker with the application that builds and installs a new PictureServices for each
 * note window context.
 */
#include "pictures/ui/pictureservicesinstall.h"

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "core/startup/folders.h"
#include "core/startup/startup.h"
#include "core/ui/application.h"
#include "core/util/jqglobal.h"
#include "pictures/pictureoperations.h"
#include "pictures/picturestore.h"
#include "pictures/ui/beeldenform.h"
#include "pictures/ui/beeldinfoform.h"
#include "pictures/ui/captureform.h"
#include "pictures/ui/beeldsendform.h"
#include "pictures/ui/beeldsyncform.h"
#include "pictures/ui/imagessettingsform.h"
#include "pictures/ui/imagestransitform.h"
#include "pictures/ui/overlaypickers.h"
#include "platform/db/cancellable.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/settings/appsettings.h"

#include <QDir>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QWidget>

namespace kv::pictures {

namespace cp = kv::core::pictures;

namespace {

// The settings window as the core and the supply notes open it.
class SettingsWindowAdapter : public cp::ImagesSettingsWindow
{
public:
    explicit SettingsWindowAdapter(std::unique_ptr<TImagesSettingsForm> form) : m_form(std::move(form)) {}
    // Only dialog result 1 counts as accepted.
    bool exec() override { return m_form->showModal() == 1; }

private:
    std::unique_ptr<TImagesSettingsForm> m_form;
};

} // namespace

PictureFolderDefaults pictureFolderDefaults(const kv::core::AppFolders& folders)
{
    PictureFolderDefaults d;
    d.pictures = folders.DefaultPicturesFolder;
    d.postbox = folders.PicturePostboxFolder;
    // The import default is the user's Pictures location with a slash added, so
    // "C:/Users/x/Pictures" becomes "C:/Users/x/Pictures/". An empty location stays empty.
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && !pictures.endsWith(u'/'))
        pictures += u'/';
    d.imports = pictures;
    return d;
}

struct PictureServices::Private
{
    PictureServicesContext context;
    // Members are destroyed in reverse order, so declaring the pickers before the store makes the
    // store go first.
    std::unique_ptr<OverlayPickerWindows> pickers; // outlives the store that asks it
    std::unique_ptr<PictureStore> store;
    std::unique_ptr<PictureOperationsService> operations;
    bool installed = false;

    std::unique_ptr<TImagesSettingsForm> settingsForm(QWidget* owner)
    {
        ImagesSettingsEnvironment env;
        env.connection = context.connection;
        env.settings = context.settings;
        env.dialogs = context.dialogs;
        env.aflev = context.aflev;
        env.folders = context.folders;
        env.applicationTitle = context.applicationTitle;
        return std::make_unique<TImagesSettingsForm>(std::move(env), owner);
    }

    BeeldenEnvironment archiveEnvironment()
    {
        BeeldenEnvironment env;
        env.connection = context.connection;
        env.aflev = context.aflev;
        env.reg = &context.settings->Reg();
        env.dialogs = context.dialogs;
        env.picturesFolder = picturesFolder();
        // These callbacks capture this Private and rebuild their environment each time they run.
        env.showUploadWindow = [this](int bank, QWidget* owner) {
            TBeeldSendForm form(sendEnvironment(), bank, owner);
            form.showModal();
        };
        env.showFetchWindow = [this](int bank, QWidget* owner) {
            TBeeldSyncForm form(syncEnvironment(), bank, owner);
            form.exec();
        };
        // True only when the settings window closes with 1. The form is destroyed as the statement
        // ends.
        env.showSettingsWindow = [this](QWidget* owner) { return settingsForm(owner)->showModal() == 1; };
        env.store = store.get();
        env.layoutFolder = context.layoutFolder;
        return env;
    }

    // The picture folder as the store finds it at each call.
    std::function<QString()> picturesFolder() const
    {
        PictureStore* s = store.get();
        // Only the store pointer is captured, so the returned function must not run after the
        // store is destroyed.
        return [s] { return s->picturesFolder(); };
    }

    // Reloads the archive's picture rows after pictures went to or came from a bank.
    std::function<void()> imagesRefresher() const
    {
        kv::core::AflevDMod* aflev = context.aflev;
        return [aflev] {
            // Without a module, or with the images table closed, nothing is reloaded.
            if (aflev && aflev->tbImages().isActive())
                aflev->tbImages().refresh();
        };
    }

    // The product code list of the deliveries module, code and name.
    auto productCodes() const
    {
        kv::core::AflevDMod* aflev = context.aflev;
        return [aflev] {
            QList<QPair<int, QString>> list;
            if (!aflev)
                return list;
            // The module's list of the active products, made once (their box showing once it takes a while).
            kv::ui::Dialogs& dialogs = kv::ui::Dialogs::current();
            try {
                std::unique_ptr<kv::Progress> progress = dialogs.createProgress(QStringLiteral(" Moment, inlezen...."));
                progress->setRange(0, 0);
                // The guard hides the progress box both on return and when productLists throws.
                const auto hide = qScopeGuard([&progress] { progress->hide(); });
                const QList<QStringList> products = aflev->productLists(true, *progress).byCode;
                list.reserve(products.size());
                for (const QStringList& p : products)
                    list.append({p.value(0).toInt(), p.value(1)});
            } catch (const kv::db::DbError& e) {
                // A cancelled read returns the empty list silently. Any other database error is
                // reported first.
                if (!kv::db::isCancelError(e))
                    dialogs.error(kv::db::userMessage(e));
            }
            return list;
        };
    }

    // The sort-code list of the deliveries module, code and description.
    auto sortCodes() const
    {
        kv::core::AflevDMod* aflev = context.aflev;
        return [aflev] {
            QList<QStringList> list;
            if (!aflev)
                return list;
            kv::db::Dataset& source = aflev->tbSortcodes();
            // The sort-code table is opened when needed and left open.
            if (!source.isActive())
                source.open();
            const int code = source.fieldIndex(QStringLiteral("CODE"));
            const int name = source.fieldIndex(QStringLiteral("OMSCHRIJVING"));
            for (int r = 0; r < source.recordCount(); ++r)
                list.append({source.rowValue(r, code).toString().trimmed(), source.rowValue(r, name).toString().trimmed()});
            return list;
        };
    }

    BeeldSendEnvironment sendEnvironment()
    {
        BeeldSendEnvironment env;
        env.connection = context.connection;
        env.settings = context.settings;
        env.dialogs = context.dialogs;
        env.picturesFolder = picturesFolder();
        env.afterSend = imagesRefresher();
        return env;
    }

    PostboxEnvironment postboxEnvironment()
    {
        PostboxEnvironment env;
        env.reg = &context.settings->Reg();
        env.dialogs = context.dialogs;
        env.defaultFolder = context.folders.postbox;
        QString imports = env.reg->read(kv::keys::ImagesImportPath);
        // A setting of only whitespace counts as empty and falls back to the default import
        // folder.
        if (imports.trimmed().isEmpty())
            imports = context.folders.imports;
        // The store's current picture folder and the default one can differ, so both are listed.
        env.keptFolders = {store->picturesFolder(), context.folders.pictures, imports};
        env.productCodes = productCodes();
        // Without a module, awaitingStore stays unset.
        if (kv::core::AflevDMod* aflev = context.aflev)
            env.awaitingStore = [aflev](const QString& file) { return aflev->PictureSourceAwaitingStore(file); };
        return env;
    }

    CaptureEnvironment captureEnvironment()
    {
        CaptureEnvironment env;
        env.reg = &context.settings->Reg();
        env.dialogs = context.dialogs;
        env.save.connection = context.connection;
        env.save.aflev = context.aflev;
        env.save.reg = env.reg;
        env.save.store = store.get();
        // Each call makes a new info window, shared with whoever asks for it.
        env.save.infoWindow = []() -> std::shared_ptr<cp::BeeldInfoWindow> { return std::make_shared<TBeeldInfoForm>(); };
        // An empty temporary folder falls back to the system temp path.
        env.temporaryFolder = context.temporaryFolder.isEmpty() ? QDir::tempPath() : context.temporaryFolder;
        env.productCodes = productCodes();
        env.sortCodes = sortCodes();
        return env;
    }

    BeeldSyncEnvironment syncEnvironment()
    {
        BeeldSyncEnvironment env;
        env.connection = context.connection;
        env.settings = context.settings;
        env.dialogs = context.dialogs;
        env.picturesFolder = picturesFolder();
        env.afterUpdate = imagesRefresher();
        return env;
    }
};

PictureServices::PictureServices(PictureServicesContext context)
    : d(std::make_unique<Private>())
{
    // The context is moved in first, since everything below reads it from d.
    d->context = std::move(context);
    PictureStoreEnvironment env;
    env.connection = d->context.connection;
    env.reg = &d->context.settings->Reg();
    env.dialogs = d->context.dialogs;
    kv::core::AflevDMod* aflev = d->context.aflev;
    const QString fallback = d->context.folders.pictures;
    // The module is asked for the folder at each call. When the module is absent or answers an
    // empty string, the default picture folder is used.
    env.picturesFolder = [aflev, fallback] {
        const QString folder = aflev ? aflev->picturesFolder() : QString();
        return folder.isEmpty() ? fallback : folder;
    };
    // The pickers get the same folder function, so their thumbnails resolve paths as the store
    // does.
    d->pickers = std::make_unique<OverlayPickerWindows>(env.picturesFolder);
    env.pickers = d->pickers.get();
    d->store = std::make_unique<PictureStore>(std::move(env));
    if (d->context.aflev)
        d->operations = std::make_unique<PictureOperationsService>(*d->store, *d->context.aflev);
}

PictureServices::~PictureServices()
{
    // Only after install() ran; the makers install() may set are cleared, and the rest of the
    // factory is put back untouched.
    if (d->installed) {
        cp::PictureServicesFactory f = cp::pictureServices();
        f.createImagesSettingsWindow = {};
        f.createBeeldInfoWindow = {};
        f.createBeeldSendWindow = {};
        f.createBeeldenWindow = {};
        f.createImagesTransitWindow = {};
        f.createCaptureWindow = {};
        f.operations = {};
        cp::setPictureServices(std::move(f));
    }
}

PictureStore& PictureServices::store()
{
    return *d->store;
}

void PictureServices::install()
{
    cp::PictureServicesFactory f = cp::pictureServices();
    // The lambdas hold a raw Private pointer, which the destructor's clearing keeps from outliving
    // this object.
    Private* p = d.get();
    f.createImagesSettingsWindow = [p](QObject* owner) -> std::unique_ptr<cp::ImagesSettingsWindow> {
        return std::make_unique<SettingsWindowAdapter>(p->settingsForm(qobject_cast<QWidget*>(owner)));
    };
    f.createBeeldSendWindow = [p](QObject* owner) -> std::unique_ptr<cp::BeeldSendWindow> {
        return std::make_unique<TBeeldSendForm>(p->sendEnvironment(), 0, qobject_cast<QWidget*>(owner));
    };
    f.createBeeldInfoWindow = [](QObject* owner) -> std::unique_ptr<cp::BeeldInfoWindow> {
        return std::make_unique<TBeeldInfoForm>(qobject_cast<QWidget*>(owner));
    };
    // The archive window needs both the module and a connection. Otherwise the factory keeps
    // whatever maker it had.
    if (p->context.aflev && p->context.connection) {
        f.createBeeldenWindow = [p](QObject* owner) -> std::unique_ptr<cp::BeeldenWindow> {
            return std::make_unique<TBeeldenForm>(p->archiveEnvironment(), qobject_cast<QWidget*>(owner));
        };
    }
    f.createCaptureWindow = [p](QObject* owner) -> std::unique_ptr<cp::CaptureWindow> {
        CaptureEnvironment env = p->captureEnvironment();
        // Opened from the archive window: the pictures' automatic overlays use its view and font.
        env.save.archive = qobject_cast<TBeeldenForm*>(owner);
        return makeCaptureWindow(std::move(env), qobject_cast<QWidget*>(owner));
    };
    f.createImagesTransitWindow = [p](QObject* owner) -> std::unique_ptr<cp::ImagesTransitWindow> {
        return makeImagesTransitWindow(p->postboxEnvironment(), qobject_cast<QWidget*>(owner));
    };
    if (p->operations)
        f.operations = [p]() -> cp::PictureOperations* { return p->operations.get(); };
    cp::setPictureServices(std::move(f));
    d->installed = true;
}

void attachPictureServices(kv::core::Application& program, std::unique_ptr<PictureServices>& holder)
{
    kv::core::Application* app = &program;
    std::unique_ptr<PictureServices>* target = &holder;
    // The maker keeps pointers to the application and the holder, so both must outlive it.
    program.setPictureServicesMaker([app, target](const kv::core::NoteWindowContext& c) {
        PictureServicesContext context;
        context.connection = &c.connection;
        context.aflev = &c.aflev;
        context.settings = app->startup().settings();
        context.dialogs = &c.dialogs;
        context.folders = pictureFolderDefaults(app->startup().folders());
        context.temporaryFolder = app->startup().folders().TempFolder;
        context.applicationTitle = kv::core::ProgramTitle();
        // Without settings the holder keeps its previous services.
        if (!context.settings)
            return;
        kv::settings::AppSettings* settings = context.settings;
        // The layout folder is looked up from the current settings at each call.
        context.layoutFolder = [app, settings] {
            return kv::util::GetLayoutFolder(settings->Reg(), app->startup().folders().layoutFolders());
        };
        *target = std::make_unique<PictureServices>(std::move(context));
        (*target)->install();
    });
}

bool PictureServices::showPictureSettings(QWidget* owner)
{
    return d->settingsForm(owner)->showModal() == 1;
}

void PictureServices::showUploadWindow(int bank, QWidget* owner)
{
    // The upload window lives on the stack and closes with showModal().
    TBeeldSendForm form(d->sendEnvironment(), bank, owner);
    form.showModal();
}

void PictureServices::showFetchWindow(int bank, QWidget* owner)
{
    // The fetch window is run with exec() and destroyed on return.
    TBeeldSyncForm form(d->syncEnvironment(), bank, owner);
    form.exec();
}

} // namespace kv::pictures
