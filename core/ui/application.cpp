/*
 * Runs the program from start to exit. start() claims the single instance, shows the splash and
 * prepares the settings store. It then builds the settings windows, opens the database through the
 * global module (with backup, maintenance and update), builds the lists and delivery modules with
 * the delivery settings window, and finally builds the main window and wires its hooks. Private
 * owns every module, and the hooks handed out capture Private or raw pointers into it, so a hook
 * that can run before its target exists checks for null when called. shutdown() frees everything
 * in a fixed order that keeps the global module alive until the modules that capture it are gone.
 */
#include "core/ui/application.h"

#include "platform/termination.h"

#include "core/codelists/codelistdownload.h"
#include "core/codelists/codelistimport.h"
#include "core/dmod/aflevdmod.h"
#include "core/dmod/backup.h"
#include "core/dmod/dbcheck.h"
#include "core/services/bedrijfsgegeven.h"
#include "core/services/programupdate.h"
#include "core/settings/generalkeys.h"
#include "core/ui/backupforms.h"
#include "core/ui/codelistpicking.h"
#include "core/util/yqutil.h"
#include "core/dmod/globaldmod.h"
#include "core/dmod/listcommands.h"
#include "core/dmod/lists.h"
#include "core/schema/firstrun.h"
#include "core/schema/schema.h"
#include "core/services/pictureservices.h"
#include "core/settings/companyrows.h"
#include "core/settings/deliverysettings.h"
#include "core/ui/afloptform.h"
#include "core/ui/formnetoptions.h"
#include "core/ui/jqinstalgform.h"
#include "core/startup/startup.h"
#include "core/ui/listsform.h"
#include "core/ui/mainwindow.h"
#include "core/ui/networkusers.h"
#include "core/ui/progressmemoform.h"
#include "core/ui/splashform.h"
#include "core/ui/veilselectform.h"
#include "core/util/jqglobal.h"
#include "core/util/weblinks.h"
#include "platform/db/cancellable.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/settings/appsettings.h"
#include "platform/ui/screenfit.h"

#include <QApplication>
#include <QScopeGuard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QObject>
#include <QPointer>

namespace kv::core {

// Owns every module and window of one run. The hooks given to the modules capture this struct, so
// it must outlive all of them; shutdown() resets the members in its own order rather than leaving
// it to declaration order.
struct Application::Private
{
    // The same dialogs object serves Startup and every module, so the caller's Dialogs must
    // outlive the Application.
    explicit Private(ui::Dialogs& dialogs) : dialogs(dialogs), startup(dialogs) {}

    ui::Dialogs& dialogs;
    // Every create step dereferences startup.settings(), so they run only after createSettings()
    // in start().
    Startup startup;
    std::unique_ptr<TJQglobalDmod> global;
    std::unique_ptr<BackupModule> backup;
    std::unique_ptr<DatabaseMaintenance> maintenance;
    std::unique_ptr<ProgramUpdate> update;
    std::unique_ptr<TNetworkUsageFrm> users;
    std::unique_ptr<TJQEABDMod> lists;
    std::unique_ptr<ListCommands> listCommands;
    // Held by value: its address goes to the delivery module, the delivery settings window and the
    // main window, and stays valid for the life of Private.
    DeliverySettings delivery;
    std::unique_ptr<AflevDMod> aflev;
    // The three makers are filled by the setters before start(); an empty maker is skipped where
    // it would be called.
    NoteWindowFactoryMaker noteWindowMaker;
    DeliverySettingsHooks deliverySettingsHooks;
    PictureServicesMaker pictureServicesMaker;
    std::unique_ptr<NoteWindowFactory> noteWindows;
    std::unique_ptr<TAflOptForm> aflOpt;
    std::unique_ptr<TFormNetOptions> netOptions;
    std::unique_ptr<TJQInstAlgForm> instAlg;
    std::unique_ptr<TJQaflevform> window;
    // The log of the last code-list import, open until its user closes it.
    QPointer<TProgressMemoForm> codeListLog;
    // Set only once createSettings() has succeeded; shutdown() does nothing without it, so a start
    // that failed earlier tears nothing down.
    bool started = false;
    // Makes shutdown() run once, although run() and the destructor both call it.
    bool shutDown = false;

    void createSettingsWindows();
    bool openDatabase(TSplashForm& splash);
    void createMaintenance();
    void createModules();
    void createMainWindow();

    // The code lists: their imports, the download and the tables an import changed.
    CodeListEnvironment codeListEnvironment();
    CodeListDownloadEnvironment codeListDownloadEnvironment();
    // From server; none: the stored one.
    bool downloadCodeLists(bool importAfter, bool showAlways, std::optional<CodeListServer> server = {});
    void importCodeListFiles(bool showAlways);
    void importCountryCodes(const QString& fileName);
    void refreshTable(const QString& table);
};

namespace {

// Converts the exception text from the local 8-bit encoding and wraps it in the start-up error
// message that start() shows for any std::exception.
QString unexpectedText(const char* what)
{
    return QStringLiteral("Onverwachte fout bij het opstarten van Kolvanta EAB:\r\n%1\r\n\r\n"
                          "Meld deze foutmelding bij Ostrevan SVP")
        .arg(QString::fromLocal8Bit(what));
}

} // namespace

// The database-location window and the general settings window, made before the data modules. Their
// hooks into the modules look for them when called.
void Application::Private::createSettingsWindows()
{
    // Both windows exist before the database does, which is why their hooks into the global module
    // test global when called.
    settings::AppSettings& appSettings = *startup.settings();
    const AppFolders& folders = startup.folders();

    NetOptionsEnvironment netEnv;
    netEnv.settings = &appSettings;
    netEnv.dialogs = &dialogs;
    netEnv.defaultPicturesFolder = folders.DefaultPicturesFolder;
    netEnv.applicName = appSettings.Reg().ApplicName();
    netOptions = std::make_unique<TFormNetOptions>(std::move(netEnv));

    InstAlgEnvironment algEnv;
    algEnv.settings = &appSettings;
    algEnv.dialogs = &dialogs;
    algEnv.backupFolder = folders.BackupFolder;
    algEnv.codeListFolder = folders.CodeListFolder;
    // global stays null until openDatabase(); until then the version reads empty, and the folder
    // and download hooks do nothing.
    algEnv.databaseVersion = [this] { return global ? global->databaseVersion() : QString(); };
    algEnv.setModuleBackupFolder = [this](const QString& folder) {
        if (global)
            global->setBackupFolder(folder);
    };
    // The server comes from the fields the window shows at that moment, not from the stored
    // settings; the download imports afterwards and always shows its result.
    algEnv.downloadCodeLists = [this](const QVariantMap& shown) {
        if (global)
            downloadCodeLists(true, true, CodeListServerFromFields(shown));
    };
    algEnv.importCountryCodes = [this](const QString& file) { importCountryCodes(file); };
    instAlg = std::make_unique<TJQInstAlgForm>(std::move(algEnv));
    // The code-list server fields join the general settings window as a group of their own.
    instAlg->addSettingGroup(CodeListServerSettings());
    // Where the update check looks; empty, it asks nothing of anyone.
    instAlg->addSettingGroup({TJQInstAlgForm::MaintenancePage, QStringLiteral("UpdateAdresGroupBox"),
                              QStringLiteral("Website voor programma updates"),
                              {SettingField::text(keys::UpdateAddress, QStringLiteral("Adres (https://...)"),
                                                  QStringLiteral("UpdateAddress"))}});
}

// Dereferences global, so an environment can only be built after openDatabase() has made the
// global module.
CodeListEnvironment Application::Private::codeListEnvironment()
{
    CodeListEnvironment env;
    env.connection = &global->JQDatabase();
    env.dialogs = &dialogs;
    env.progress = &global->progressBox();
    env.registry = &startup.settings()->Reg();
    env.codeListFolder = startup.folders().CodeListFolder;
    // Every table an import changes is routed to refreshTable, which reads the affected lists
    // again.
    env.tableChanged = [this](const QString& table) { refreshTable(table); };
    return env;
}

void Application::Private::refreshTable(const QString& table)
{
    // Two steps: the delivery module reloads its lists on the table, then the country-code table
    // is refreshed, but only when it is already open.
    try {
        if (aflev) {
            // The lists on the table read it again on the cancellable path, the box showing once it takes a while.
            kv::Progress& box = global->progressBox();
            box.setCaption(QStringLiteral(" Moment, inlezen...."));
            // A 0..0 range for the time of the reload; the guard below puts back 0..100.
            box.setRange(0, 0);
            // The guard also runs when RefreshTable throws, so the box is never left shown with
            // the busy range.
            const auto hide = qScopeGuard([&box] {
                box.hide();
                box.setRange(0, 100);
            });
            aflev->RefreshTable(table, box);
        }
        // Exact, case-sensitive match on the table name; any other table skips this step.
        if (global && table == u"UBDLANDCODES" && global->tbUDBlandcodes().isActive())
            global->tbUDBlandcodes().refresh();
    } catch (const db::DbError& e) {
        // Stopped: the lists not read again show what they showed.
        if (!db::isCancelError(e))
            global->ReportDatabaseError(e);
    }
}

CodeListDownloadEnvironment Application::Private::codeListDownloadEnvironment()
{
    CodeListDownloadEnvironment env;
    env.settings = startup.settings();
    env.dialogs = &dialogs;
    env.progress = &global->progressBox();
    env.codeListFolder = startup.folders().CodeListFolder;
    return env;
}

// Builds a fresh downloader for each call. Any std::exception becomes an error dialog and a false
// result, so callers see a failed download without having to catch anything.
bool Application::Private::downloadCodeLists(bool importAfter, bool showAlways, std::optional<CodeListServer> server)
{
    CodeListDownloadEnvironment env = codeListDownloadEnvironment();
    env.server = std::move(server);
    // The downloader imports through this hook, which leads to importCodeListFiles below.
    env.importCodeListFiles = [this](bool always) { importCodeListFiles(always); };
    try {
        return CodeListDownloader(std::move(env)).DownloadCodeLists(importAfter, showAlways);
    } catch (const std::exception& e) {
        dialogs.error(ui::exceptionMessage(e));
        return false;
    }
}

void Application::Private::importCodeListFiles(bool showAlways)
{
    // With the database closed the import is skipped entirely and no log window is made.
    if (!global->JQDatabase().isOpen())
        return;
    // One log at a time: an earlier one still open gives way to this one.
    delete codeListLog;
    // The delivery module's start hook calls this before createMainWindow(), when window is still
    // null; the log is then made without a parent.
    auto* log = new TProgressMemoForm(window.get());
    log->setWindowFlag(Qt::WindowStaysOnTopHint);
    log->resize(500, log->height());
    bool show = false;
    try {
        // The importer returns whether there is anything to show; a thrown error counts as nothing
        // to show after its message.
        show = CodeListImporter(codeListEnvironment()).ImportCodeListFiles(showAlways, *log);
    } catch (const std::exception& e) {
        dialogs.error(ui::exceptionMessage(e));
        show = false;
    }
    // Nothing to show: the unused log is freed at once and codeListLog keeps its previous
    // (possibly null) value.
    if (!show) {
        delete log;
        return;
    }
    // Shown without blocking the caller, but above every other window (also a modal settings window)
    // until "Doorgaan" closes and frees it.
    codeListLog = log;
    log->setWindowModality(Qt::ApplicationModal);
    log->show();
}

void Application::Private::importCountryCodes(const QString& fileName)
{
    // The general settings window can call this before the database is opened, hence the test on
    // global as well as on the connection.
    if (!global || !global->JQDatabase().isOpen())
        return;
    try {
        CodeListImporter(codeListEnvironment()).ImportCountryCodes(fileName);
    } catch (const std::exception& e) {
        dialogs.error(ui::exceptionMessage(e));
    }
}

// Returns false after telling the user; start() then ends without another message. The splash is
// closed before each error dialog so the message is not hidden behind it.
bool Application::Private::openDatabase(TSplashForm& splash)
{
    const AppFolders& folders = startup.folders();
    bool created = false;
    try {
        // True when the database had to be made; it reaches the global module as databaseCreated.
        created = ensureDatabase(folders.DbaseFolder);
    } catch (const schema::DatabaseFileError& e) {
        splash.close();
        dialogs.error(e.text());
        return false;
    } catch (const db::DbError& e) {
        splash.close();
        // A database held by another process gets its own text naming the database file; every
        // other open error is explained in the general open-error text.
        dialogs.error(e.isInUseElsewhere() ? databaseInUseText(folders.DatabaseFileName)
                                           : databaseOpenErrorText(kv::db::explainedMessage(e)));
        return false;
    }

    settings::AppSettings& appSettings = *startup.settings();
    GlobalDmodEnvironment env;
    env.settings = &appSettings;
    env.dialogs = &dialogs;
    env.dbaseFolder = folders.DbaseFolder;
    env.backupFolder = folders.BackupFolder;
    env.programVersion = ProgramVersion();
    env.applicationTitle = ProgramTitle();
    env.firstRunOfNewVersion = appSettings.FirstRunOfNewVersion();
    env.databaseCreated = created;
    env.mailErrorReport = [this](const QString& message) { util::MailErrorReport(message, QStringLiteral("database"), dialogs); };
    // A reconnect later in the run reopens the modules that exist by then.
    env.ensureMainCompanyRow = [this] {
        // aflOpt is only made in createModules(); a call during JQglobalDmodCreate() at start-up
        // does nothing, and createModules() runs initialize() itself when the database is open.
        if (!aflOpt)
            return;
        try {
            aflOpt->EnsureMainCompanyRow();
        } catch (const CompanyRowError& e) {
            dialogs.error(e.message());
        }
    };
    env.openWorkDatasets = [this] {
        if (aflev)
            aflev->OpenWorkDatasets();
    };
    env.openLists = [this] {
        if (lists)
            lists->OpenLists();
    };
    // Captured as a raw pointer; netOptions exists from createSettingsWindows() and is reset last
    // in shutdown(), after the global module that holds this hook.
    TFormNetOptions* location = netOptions.get();
    env.showLocationWindow = [location](const QString& caption) { return location->execWithCaption(caption); };
    // A scheduled download only fetches; the import follows when the delivery module starts.
    env.checkCodeListSchedule = [this] {
        try {
            CodeListDownloader(codeListDownloadEnvironment()).CheckCodeListSchedule();
        } catch (const std::exception& e) {
            dialogs.error(ui::exceptionMessage(e));
        }
    };
    // The backup module is made right after the global module; the start-up's backups go through it.
    env.writeBackup = [this](const QString& file) {
        // False when the backup module does not exist. Whether images go into the backup is read
        // from the settings at the moment of each backup.
        return backup && backup->WriteBackup(file, QStringLiteral("Aanmaken database back-up...."), true,
                                             startup.settings()->Reg().read(keys::ImagesInBU), true);
    };
    env.scheduledBackup = [this] {
        if (backup)
            backup->ScheduledBackup();
    };
    // The global module exists from here; the steps up to JQglobalDmodCreate() make everything its
    // hooks reach for during the opening.
    global = std::make_unique<TJQglobalDmod>(std::move(env));
    netOptions->setGlobal(global.get());
    createMaintenance();
    // The users window is made with the module, so that the monitor's first tick already reaches it.
    users = std::make_unique<TNetworkUsageFrm>(*global);
    // The actual opening runs here and may call the hooks above, including the backups and the
    // location window.
    global->JQglobalDmodCreate();
    // What kept the database closed (a refusal, an open error, a stop) has been told; the start ends without
    // another message.
    return global->JQDatabase().isOpen();
}

namespace {

// Returns the chosen path, or an empty string when the dialog is cancelled or nothing is selected.
QString chooseBackupFile(const BackupFileRequest& r, bool save)
{
    QFileDialog dialog(QApplication::activeWindow(), r.title, r.folder,
                       r.filter.section(u'|', 0, 0));
    dialog.setObjectName(save ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A leading dot is dropped: ".ebu" becomes "ebu", while "ebu" stays as it is.
    dialog.setDefaultSuffix(r.defaultExtension.mid(r.defaultExtension.startsWith(u'.') ? 1 : 0));
    if (save)
        dialog.selectFile(r.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

void Application::Private::createMaintenance()
{
    settings::AppSettings& appSettings = *startup.settings();
    const AppFolders& folders = startup.folders();
    // Captured raw by the hooks below; backup, maintenance and update are all reset before global
    // in shutdown(), so g outlives them.
    TJQglobalDmod* g = global.get();

    BackupEnvironment b;
    b.global = g;
    b.settings = &appSettings;
    b.dbaseFolder = folders.DbaseFolder;
    b.tempFolder = folders.TempFolder;
    b.defaultBackupFolder = folders.BackupFolder;
    b.applicationTitle = ProgramTitle();
    const QString defaultPictures = folders.DefaultPicturesFolder;
    // aflev is made later, in createModules(), and is reset before the backup module; until it
    // exists the default pictures folder is used, captured by value.
    b.picturesFolder = [this, defaultPictures] { return aflev ? aflev->picturesFolder() : defaultPictures; };
    b.chooseSaveFile = [](const BackupFileRequest& r) { return chooseBackupFile(r, true); };
    b.chooseOpenFile = [](const BackupFileRequest& r) { return chooseBackupFile(r, false); };
    // Raw pointers rather than this, so the mail dialog reaches only the dialogs and the registry.
    ui::Dialogs* shown = &dialogs;
    settings::TYqRegistry* reg = &appSettings.Reg();
    // "Instellingen" of the backup windows: the general settings window on its backup page.
    auto backupSettings = [this] { return instAlg && instAlg->execAt(TJQInstAlgForm::DatabaseBackupPage); };
    b.mailDialog = [shown, reg, backupSettings](const BackupMailRequest& r) {
        TEmailDlgForm form(*shown, QApplication::activeWindow());
        form.setRequest(r);
        form.setShowSettings(backupSettings);
        form.setSupportAddress(util::ErrorReportAddress().address);
        form.setStoredAddress([reg] { return reg->read(keys::BUemailaddress); });
        form.exec();
        return form.answer();
    };
    // True only when the user accepts; any other close refuses the scheduled backup.
    b.confirmScheduledBackup = [backupSettings](const QString& text) {
        TBUconfirmDlg dlg(QApplication::activeWindow());
        dlg.setMessage(text);
        dlg.setShowSettings([backupSettings] { backupSettings(); });
        return dlg.exec() == QDialog::Accepted;
    };
    b.companyName = [g] {
        try {
            // Any std::exception, a closed database among them, yields an empty company name
            // instead of stopping the backup.
            return GetBedrijfsgegeven(g->JQDatabase(), 0, 0, QStringLiteral("BEDRNAAM"));
        } catch (const std::exception&) {
            return QString();
        }
    };
    // After a restore the stored settings are read again with default load options, and both
    // settings windows show the new values; each is tested because either may not exist yet.
    b.reloadSettings = [this] {
        DeliverySettings::LoadOptions options;
        delivery.load(*startup.settings(), options);
        if (aflOpt)
            aflOpt->LoadSettings(false, false);
        if (instAlg)
            instAlg->LoadSettings();
    };
    // A restored database takes the code lists that came with it.
    b.importCodeLists = [this] { importCodeListFiles(false); };
    backup = std::make_unique<BackupModule>(std::move(b));

    MaintenanceEnvironment m;
    m.global = g;
    m.backup = backup.get();
    m.documentsFolder = folders.DocumentsFolder;
    // Each call makes a new log window that is already shown and parented to the active window;
    // the returned pointer relies on TProgressMemoForm being a ProgressLog.
    m.openLog = []() -> ProgressLog* {
        auto* log = new TProgressMemoForm(QApplication::activeWindow());
        log->setWindowFlag(Qt::WindowStaysOnTopHint);
        log->show();
        return log;
    };
    maintenance = std::make_unique<DatabaseMaintenance>(std::move(m));

    UpdateEnvironment u;
    u.reg = reg;
    u.dialogs = &dialogs;
    u.progress = &g->progressBox();
    u.programVersion = ProgramVersion();
    u.applicationTitle = ProgramTitle();
    u.tempFolder = folders.TempFolder;
    u.noOtherUsers = [g] { return g->NoOtherUsers(); };
    u.isUserAdmin = [] { return util::IsUserAdmin(); };
    // The auto-update choice is written back whether the form was accepted or cancelled; the
    // answer holds OK and the form's standard value.
    u.showUpdateForm = [reg](const UpdateFormRequest& r) {
        TUpdateForm form(QApplication::activeWindow());
        form.setRequest(r, reg->read(keys::ProgramAutoUpdate));
        const bool ok = form.exec() == QDialog::Accepted;
        reg->write(keys::ProgramAutoUpdate, form.autoUpdate());
        return UpdateFormAnswer{ok, form.standard()};
    };
    update = std::make_unique<ProgramUpdate>(std::move(u));
}

// Order matters: the delivery settings are loaded before the delivery module takes a reference to
// them, and the delivery module exists before the lists module and the settings window get a
// pointer to it.
void Application::Private::createModules()
{
    settings::AppSettings& appSettings = *startup.settings();
    const AppFolders& folders = startup.folders();

    ListsEnvironment listsEnv;
    listsEnv.global = global.get();
    listsEnv.connection = &global->JQDatabase();
    listsEnv.registry = &appSettings.Reg();
    listsEnv.dialogs = &dialogs;
    listsEnv.tempFolder = folders.TempFolder;
    TJQglobalDmod* g = global.get();
    listsEnv.oldDatabaseConverted = [g] { return g->imported(); };
    lists = std::make_unique<TJQEABDMod>(std::move(listsEnv));
    lists->JQEABDModCreate();

    DeliverySettings::LoadOptions options;
    // firstLoad is true only for this load; the reload after a restore uses default options.
    options.firstLoad = true;
    options.firstRunOfNewVersion = appSettings.FirstRunOfNewVersion();
    delivery.load(appSettings, options);

    aflev = std::make_unique<AflevDMod>(global->JQDatabase(), appSettings.Reg(), delivery, dialogs);
    aflev->setDefaultPicturesFolder(folders.DefaultPicturesFolder);
    lists->setAflevDMod(aflev.get());
    AflevDMod::StartHooks hooks;
    // The delivery module is reset before global in shutdown(), so this hook never outlives the
    // module it calls.
    hooks.reportDbError = [this](const QString& context, const db::DbError& error) { global->ShowOpenError(error, context); };
    hooks.importCodeLists = [this] { importCodeListFiles(false); };
    aflev->Start(hooks);

    // The delivery settings window lives for the whole run; its creation arms the scheduled send/receive.
    AflOptEnvironment optEnv;
    optEnv.connection = &global->JQDatabase();
    optEnv.settings = &appSettings;
    optEnv.delivery = &delivery;
    optEnv.dialogs = &dialogs;
    optEnv.countries = &global->tbUDBlandcodes();
    optEnv.aflev = aflev.get();
    optEnv.firstRunOfNewVersion = appSettings.FirstRunOfNewVersion();
    optEnv.applicationName = ProgramTitle();
    // The hook may fill the fields left unset here (printer, FloraHolland hooks, scheduled run);
    // without it those stay null or empty, which the window accepts.
    if (deliverySettingsHooks)
        deliverySettingsHooks(optEnv);
    aflOpt = std::make_unique<TAflOptForm>(std::move(optEnv));
    // With the database closed the load and main-company step are skipped here.
    if (global->JQDatabase().isOpen())
        aflOpt->initialize();
}

void Application::Private::createMainWindow()
{
    settings::AppSettings& appSettings = *startup.settings();
    // The delivery module, the delivery settings and the dialogs are passed by reference and
    // outlive the window, which shutdown() frees first.
    window = std::make_unique<TJQaflevform>(global->JQDatabase(), appSettings.Reg(), *aflev, delivery, dialogs);
    window->setListTable(&lists->tbAVBlistmaster());
    window->setGridViewsFolder(util::GetGridViewsFolder(appSettings.Reg(), startup.folders().layoutFolders()));
    window->setArguments(QCoreApplication::arguments().mid(1));
    // The title names the settings store's application and version ("Kolvanta EAB 10.1").
    window->setApplicationInfo(appSettings.Reg().ApplicName(), appSettings.Reg().Version());
    window->setMasterRight(global->masterRight());
    const bool connected = global->JQDatabase().isOpen();
    // "Geen verbinding" when the database is closed or no status text exists yet; connected with
    // an empty status still shows it, but not as an error.
    const QString state = global->lastStatus().isEmpty() || !connected ? QStringLiteral("Geen verbinding") : global->lastStatus();
    window->setServerInfo(global->serverText(), state, !connected);
    TJQaflevform* win = window.get();
    // With win as context, these connections end by themselves when the main window is destroyed.
    QObject::connect(global.get(), &TJQglobalDmod::dbStatusChanged, win,
                     [win](const QString& server, const QString& text, bool isError) {
                         win->setServerInfo(server, text, isError);
                     });
    QObject::connect(lists.get(), &TJQEABDMod::currentListChanged, win, [win](qint64) { win->UpdateStatusBar(1); });
    // The database opened again (a restore, another database, a reconnect): the counts of the status bar anew.
    QObject::connect(global.get(), &TJQglobalDmod::databaseOpened, win, [win] { win->UpdateStatusBar(7); });

    // The auction picker and the lists window live as long as the main window.
    auto* picker = new TVeilSelectForm(win);
    auto* listsForm = new ui::TABlijstForm(*lists, win);

    ListCommandsEnvironment listEnv;
    listEnv.lists = lists.get();
    listEnv.connection = &global->JQDatabase();
    listEnv.aflev = aflev.get();
    listEnv.global = global.get();
    listEnv.dialogs = &dialogs;
    listEnv.listsFolder = startup.folders().ListsFolder;
    listCommands = std::make_unique<ListCommands>(std::move(listEnv));
    window->setListCommands(listCommands.get());

    TJQaflevform::Hooks windowHooks;
    // The window hooks capture raw pointers to objects that live at least as long as the window.
    windowHooks.selectVeiling = [picker, win] { return picker->ask(win); };
    windowHooks.selectVeilingItem = [picker, win](const QStringList& items) { return picker->askItems(items, win); };
    windowHooks.showListsWindow = [listsForm] { listsForm->exec(); };
    TNetworkUsageFrm* usersWindow = users.get();
    windowHooks.showNetworkUsers = [usersWindow] { usersWindow->showUsers(); };
    windowHooks.updateCodeLists = [this] { downloadCodeLists(true, true); };
    windowHooks.reportDbError = [this](const QString& context, const db::DbError& error) {
        global->ReportDatabaseError(error, context);
    };
    TAflOptForm* opt = aflOpt.get();
    // True only when the window closed with OK and the standard auction changed.
    windowHooks.showDeliverySettings = [opt] { return opt->execAt() && opt->StdVeilingChanged(); };
    // Opens on the page whose objectName is "BVFTabSheet"; the result is ignored.
    windowHooks.showDeliverySettingsFH = [opt] { opt->execAt(QStringLiteral("BVFTabSheet")); };

    // Built after the main window exists, since it holds a reference to it; the same context goes
    // to the picture services maker and the note window maker.
    const NoteWindowContext context{global->JQDatabase(), *aflev, appSettings.Reg(), delivery, dialogs, *win,
                                    appSettings.FirstRunOfNewVersion(), aflOpt.get()};
    if (pictureServicesMaker)
        pictureServicesMaker(context);
    // The hook is installed only when the factory function exists now, and is checked again when
    // called.
    if (pictures::pictureServices().createImagesSettingsWindow) {
        windowHooks.showPictureSettings = [win] {
            const auto& factory = pictures::pictureServices();
            if (!factory.createImagesSettingsWindow)
                return false;
            // Held in a unique_ptr, so the settings window is freed when the hook returns; false
            // when none was made.
            const std::unique_ptr<pictures::ImagesSettingsWindow> settingsWindow = factory.createImagesSettingsWindow(win);
            return settingsWindow && settingsWindow->exec();
        };
    }
    if (pictures::pictureServices().createBeeldenWindow) {
        windowHooks.showPictureArchive = [win] {
            const auto& factory = pictures::pictureServices();
            if (!factory.createBeeldenWindow)
                return;
            const std::unique_ptr<pictures::BeeldenWindow> archive = factory.createBeeldenWindow(win);
            if (!archive)
                return;
            archive->setCaption(QStringLiteral("Beelden archief"));
            archive->showModal();
        };
    }
    TJQInstAlgForm* general = instAlg.get();
    windowHooks.showGeneralSettings = [general] { general->execAt(); };
    TFormNetOptions* location = netOptions.get();
    windowHooks.showNetworkSettings = [location] { location->execWithCaption(); };
    TJQglobalDmod* g = global.get();
    settings::TYqRegistry* reg = &appSettings.Reg();
    // Fills the system information on request; the settings row is opened when needed, and a
    // database error leaves the database version empty.
    windowHooks.systemInfo = [g, reg] {
        util::SystemInfoInput input;
        input.applicName = reg->ApplicName();
        input.fileVersion = util::GetFileVersionString(QCoreApplication::applicationFilePath(), 2);
        try {
            db::Dataset& settingsRow = g->tbSettings();
            if (!settingsRow.isActive())
                settingsRow.open();
            input.dbaseVersion = settingsRow.value(QStringLiteral("DBASEVERSION")).toString().trimmed();
        } catch (const db::DbError&) {
            // Shown empty without a database.
        }
        input.mainDatabase = g->configuredParams().database;
        input.localDatabase = g->standardLocalPath();
        return input;
    };
    windowHooks.dataFolder = startup.folders().DbaseFolder;
    // Each import gets a fresh importer built from the current environment through this factory.
    windowHooks.imports =
        codeListMasterDataImports(startup.folders().CodeListFolder, [this] { return CodeListImporter(codeListEnvironment()); });
    ProgramUpdate* programUpdate = update.get();
    windowHooks.checkForUpdate = [programUpdate] { return programUpdate->CheckForUpdate(false); };
    windowHooks.checkForUpdateByHand = [programUpdate] { return programUpdate->CheckForUpdate(true); };
    BackupModule* backupModule = backup.get();
    DatabaseMaintenance* dbMaintenance = maintenance.get();
    windowHooks.makeBackup = [backupModule](const QString& title) {
        return backupModule->BackupWithDialog(title, QStringLiteral(".ebu"), false, true);
    };
    windowHooks.mailBackup = [backupModule] { return backupModule->BackupAndMail(); };
    windowHooks.restoreBackup = [backupModule] { return backupModule->RestoreWithDialog(); };
    windowHooks.importOldDatabase = [this] {
        if (!DatabaseMaintenance::OldDatabaseExists())
            dialogs.information(QStringLiteral("Geen oude type (BDE) Kolvanta EAB database gevonden op deze PC"));
    };
    // The check shows its log in a window of its own, which the user closes.
    windowHooks.checkDatabase = [dbMaintenance] { dbMaintenance->CheckWithSafetyCopy(); };
    windowHooks.repairDatabase = [dbMaintenance] { return dbMaintenance->RepairDatabase(); };
    // Database errors get the open-error display under the program title; any other std::exception
    // gets a plain error dialog.
    windowHooks.updateAllTables = [this] {
        try {
            global->RunUpgrade();
        } catch (const db::DbError& e) {
            global->ShowOpenError(e, ProgramTitle());
        } catch (const std::exception& e) {
            dialogs.error(ui::exceptionMessage(e));
        }
    };
    windowHooks.openWebPage = [this](const QString& address) {
        if (!util::OpenWebPage(address))
            dialogs.error(QStringLiteral("Kan de website %1 niet openen.").arg(address));
    };
    // Remote help only where the release put its program beside this one.
    const QString remoteHelp = util::ReleaseWebLinks().remoteHelpProgram;
    // An empty program name from the release links gives an empty path; otherwise the name is
    // resolved against the program folder.
    const QString remoteHelpPath =
        remoteHelp.isEmpty() ? QString() : QDir(startup.folders().ProgramFolder).absoluteFilePath(remoteHelp);
    // Unless the file exists and is executable, startRemoteHelp stays empty.
    if (!remoteHelpPath.isEmpty() && QFileInfo(remoteHelpPath).isExecutable()) {
        windowHooks.startRemoteHelp = [this, remoteHelpPath] {
            // Started detached, so it runs on its own; a failed start shows the full path.
            if (!QProcess::startDetached(remoteHelpPath, {}))
                dialogs.error(QStringLiteral("Kan het programma voor hulp op afstand niet starten:\r\n%1").arg(remoteHelpPath));
        };
    }
    win->setHooks(std::move(windowHooks));

    // Without a maker noteWindows stays null and the delivery module receives null.
    if (noteWindowMaker)
        noteWindows = noteWindowMaker(context);
    aflev->setNoteWindowFactory(noteWindows.get());
}

// Only builds Private; nothing is started until start() or run().
Application::Application(ui::Dialogs& dialogs) : d(std::make_unique<Private>(dialogs)) {}

// Read in createMainWindow(), so this must be called before start().
void Application::setNoteWindowFactoryMaker(NoteWindowFactoryMaker maker)
{
    d->noteWindowMaker = std::move(maker);
}

// Read in createModules(), so this must be called before start().
void Application::setDeliverySettingsHooks(DeliverySettingsHooks hooks)
{
    d->deliverySettingsHooks = std::move(hooks);
}

// Read in createMainWindow(), so this must be called before start().
void Application::setPictureServicesMaker(PictureServicesMaker maker)
{
    d->pictureServicesMaker = std::move(maker);
}

Application::~Application()
{
    // Does nothing when run() already shut down or start never got past createSettings().
    shutdown();
}

bool Application::start()
{
    // A second instance is refused before anything is shown or touched.
    if (!d->startup.claimInstance())
        return false;
    // Skipped when the application object is not a QApplication.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        ui::keepWindowsOnScreen(*app);

    TSplashForm splash;
    splash.showNow();
    try {
        // A false result returns without a message from here; the local splash goes away as
        // start() returns.
        if (!d->startup.initialise())
            return false;
        d->startup.createSettings();
        // From here on, shutdown() has something to tear down.
        d->started = true;
        d->createSettingsWindows();
        if (!d->openDatabase(splash))
            return false;
        d->createModules();
        d->createMainWindow();
    } catch (const std::exception& e) {
        splash.close();
        d->dialogs.error(unexpectedText(e.what()));
        return false;
    }
    splash.close();
    d->window->show();
    return true;
}

// Frees everything in a fixed order: the window first so its close handler still finds the
// modules, and then the modules that use the global module before global itself.
void Application::shutdown()
{
    if (!d->started || d->shutDown)
        return;
    d->shutDown = true;
    // The window's close handler stores the notes grid layout.
    if (d->window) {
        if (d->window->isVisible())
            d->window->close();
        // The factory pointer is cleared before noteWindows is reset below, so the delivery module
        // never keeps a freed factory.
        if (d->aflev)
            d->aflev->setNoteWindowFactory(nullptr);
        d->window.reset();
    }
    // The log was a child of the main window when it had one; window.reset() then freed it
    // already, the QPointer went null, and this delete does nothing.
    delete d->codeListLog;
    d->aflOpt.reset();
    d->instAlg.reset();
    d->listCommands.reset();
    d->noteWindows.reset();
    d->aflev.reset();
    // Stores the current list as the last used one.
    d->lists.reset();
    d->users.reset();
    d->update.reset();
    d->maintenance.reset();
    d->backup.reset();
    // Commits and closes the database; no backup at exit.
    d->global.reset();
    // Last, after global, to which openDatabase() gave it a pointer with setGlobal().
    d->netOptions.reset();
}

// Exit code 1 when the start fails, otherwise the result of the message loop; shutdown() runs in
// both cases, before the destructor would.
int Application::run()
{
    if (!start()) {
        shutdown();
        return 1;
    }
    // Closing the main window ends the message loop, also while a window shown without blocking (the
    // database users) is still open.
    QObject::connect(d->window.get(), &TJQaflevform::closed, qApp, [] { QCoreApplication::exit(0); });
    // A termination signal during start-up ended its dialogs' loops; the main loop is not started then.
    const int result = kv::terminationRequested() ? 0 : QApplication::exec();
    shutdown();
    return result;
}

// Each accessor returns null before its object is made and after shutdown() has freed it.
TJQaflevform* Application::mainWindow() const { return d->window.get(); }
TJQglobalDmod* Application::globalDmod() const { return d->global.get(); }
TJQEABDMod* Application::lists() const { return d->lists.get(); }
TNetworkUsageFrm* Application::networkUsers() const { return d->users.get(); }
TJQInstAlgForm* Application::generalSettingsWindow() const { return d->instAlg.get(); }
TFormNetOptions* Application::locationWindow() const { return d->netOptions.get(); }
AflevDMod* Application::aflev() const { return d->aflev.get(); }
const Startup& Application::startup() const { return d->startup; }

} // namespace kv::core
