/*
 * Joins the program's subsystems at startup: the picture layer is installed first, then two
 * callbacks are handed to the Application. The note-window maker runs with a NoteWindowContext.
 * Each call first builds the auction messaging factory (EAB mailbox, orders mailbox, OverVeil
 * dialog, EDA text viewer) and installs it for the whole process, then builds the note editor's
 * environment and returns the note form factory. The delivery settings hooks give the settings
 * window the shared printer and the FloraHolland number window. The lambdas hold raw pointers into
 * the context and references to printer and program, so those objects must outlive every factory
 * and window made from them.
 */
#include "app/programwiring.h"

#include "core/startup/folders.h"
#include "core/ui/afloptform.h"
#include "core/ui/application.h"
#include "core/ui/mainwindow.h"
#include "messaging/ui/connectprogressform.h"
#include "messaging/ui/eabpostbusform.h"
#include "messaging/ui/edatextform.h"
#include "messaging/ui/orderspostbusform.h"
#include "messaging/ui/overveilavbform.h"
#include "pictures/ui/pictureservicesinstall.h"
#include "core/services/auctionmessaging.h"
#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverykeys.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/settings/appsettings.h"
#include "core/startup/startup.h"
#include "supplynotes/ui/auctionforms.h"
#include "supplynotes/auctionprinter.h"
#include "supplynotes/directmail.h"
#include "supplynotes/documentnumbers.h"
#include "supplynotes/fhbriefnrs.h"
#include "supplynotes/ui/fhbriefnummers.h"
#include "toolkit/print/printset.h"

#include <QApplication>

namespace kv::app {

// printer and program are captured by reference in lambdas stored on program; main keeps both on
// its stack for the whole run.
void wireProgram(kv::core::Application& program, kv::toolkit::PrinterObject& printer,
                 std::unique_ptr<kv::pictures::PictureServices>& pictureServices)
{
    // The layer is moved into the caller's pictureServices, which main declares before the program
    // so it is destroyed after it.
    kv::pictures::attachPictureServices(program, pictureServices);
    // Every call replaces the process-wide messaging factory through setAuctionMessaging, so the
    // factory built from the latest context is the one in use.
    program.setNoteWindowFactoryMaker([&printer, &program](const kv::core::NoteWindowContext& c) {
        {
            // The EAB mailbox over the running program's database and settings.
            kv::db::Connection* connection = &c.connection;
            const kv::core::DeliverySettings* delivery = &c.delivery;
            kv::settings::TYqRegistry* registry = &c.reg;
            kv::core::TAflOptForm* settingsWindow = c.deliverySettingsWindow;
            kv::core::AflevDMod* aflev = &c.aflev;
            kv::core::TJQaflevform* mainWindow = &c.mainWindow;
            // The folders are read once per call and captured as QString copies by the lambdas
            // below, so the lambdas keep the values of that moment.
            const QString dbaseFolder = program.startup().folders().DbaseFolder;
            const QString reportsFolder = program.startup().folders().ReportsFolder;
            const QString stdReportsFolder = program.startup().folders().StdReportsFolder;
            kv::core::messaging::AuctionMessagingFactory factory = kv::core::messaging::auctionMessaging();
            kv::messaging::EABMailboxContext mailbox;
            mailbox.connection = connection;
            mailbox.delivery = delivery;
            mailbox.registry = registry;
            mailbox.aflev = aflev;
            mailbox.mainWindow = mainWindow;
            mailbox.dbaseFolder = dbaseFolder;
            // A direct delivery's made text goes as its notes are when it goes.
            mailbox.mailTextMaker = kv::supplynotes::DirectMailTextMaker(*connection, reportsFolder, stdReportsFolder);
            // Its number is recorded with the total it went with.
            mailbox.mailTextSent = kv::supplynotes::DirectMailTextSent(*connection);
            // It goes with that number only as the document it names, its total asked about when it changed.
            mailbox.mailTextMayLeave = kv::supplynotes::DirectMailTextMayLeave(*connection);
            if (settingsWindow)
                mailbox.deliverySettings = [settingsWindow] { settingsWindow->execAt(QStringLiteral("EDITabSheet")); };
            // qobject_cast yields nullptr when owner is null or not a widget, and the window then
            // gets no parent.
            factory.createEABPostbus = [mailbox](QObject* owner) -> std::unique_ptr<kv::core::messaging::EABPostbus> {
                return kv::messaging::CreateEABPostbusWindow(mailbox, qobject_cast<QWidget*>(owner));
            };
            factory.createOverVeilAVBDialog = &kv::messaging::createOverVeilAVBDialog;
            // The orders mailbox: its own record of handled mails, its texts in Orders/.
            factory.createOrdersPostbus = [=](QObject* owner) -> std::unique_ptr<kv::core::messaging::OrdersPostbus> {
                // Built fresh on each call from the delivery settings and the registry, so the
                // orders mailbox reads the settings current at that moment rather than a copy
                // taken when the window opened.
                auto settings = [delivery, registry] {
                    kv::messaging::MailboxSettings s = kv::messaging::MailboxSettings::from(*delivery);
                    s.sendReceiveOnShow = registry->read(kv::keys::SendReceiveOnShow);
                    return s;
                };
                auto logic = std::make_unique<kv::messaging::OrdersPostbus>(*connection, settings, dbaseFolder);
                kv::messaging::OrdersHost host;
                host.showAllNotes = [mainWindow] { mainWindow->ShowAllNotes(); };
                host.newAVB = [mainWindow](int veilingnr) { mainWindow->NewAVB(veilingnr); };
                host.editNote = [mainWindow](qint64 list, qint64 note) { return mainWindow->EditNoteOfList(list, note); };
                host.pickItem = [mainWindow](const QStringList& items) { return mainWindow->SelectVeilingItem(items); };
                auto window = std::make_unique<kv::messaging::TOrdersPostbusform>(std::move(logic), registry, std::move(host),
                                                                                  qobject_cast<QWidget*>(owner));
                if (settingsWindow)
                    window->setDeliverySettingsHook([settingsWindow] { settingsWindow->execAt(QStringLiteral("EDITabSheet")); });
                return window;
            };
            // Unlike the other creators this returns a raw pointer, and nullptr when the aflev
            // module has no list master; callers must handle both.
            factory.createEDATextViewer = [=](QObject* owner) -> kv::core::messaging::EDATextViewer* {
                kv::messaging::EDAViewerEnvironment env;
                env.connection = connection;
                env.lists = aflev->listMaster();
                if (!env.lists)
                    return nullptr;
                env.reg = registry;
                env.veilingFilter = [aflev] { return aflev->currentVeilingNr(); };
                // Negative auction numbers are clamped for the selector only: -1 gives 0, and 3
                // stays 3; veilingFilter above passes the value unchanged.
                env.selectorVeiling = [aflev] { return std::max(0, aflev->currentVeilingNr()); };
                // Gives 0 when the notes dataset is closed or has no rows; otherwise the current
                // row's ID.
                env.currentNoteId = [aflev] {
                    kv::db::Dataset& notes = aflev->tbListAVbrieven();
                    return notes.isActive() && !notes.isEmpty() ? notes.value(QStringLiteral("ID")).toLongLong() : qint64(0);
                };
                env.notesChanged = [mainWindow] { mainWindow->NotesChanged(); };
                env.reportsFolder = reportsFolder;
                env.stdReportsFolder = stdReportsFolder;
                return kv::messaging::createEDATextForm(env, qobject_cast<QWidget*>(owner));
            };
            // The factory is moved out here; only the installed copy is used from now on.
            kv::core::messaging::setAuctionMessaging(std::move(factory));
        }
        kv::supplynotes::NoteEditorEnvironment env;
        env.connection = &c.connection;
        env.aflev = &c.aflev;
        env.reg = &c.reg;
        env.delivery = &c.delivery;
        env.dialogs = &c.dialogs;
        env.firstRunOfNewVersion = c.firstRunOfNewVersion;
        env.printer = &printer;
        env.reportsFolder = program.startup().folders().ReportsFolder;
        env.stdReportsFolder = program.startup().folders().StdReportsFolder;
        env.tempFolder = program.startup().folders().TempFolder;
        const kv::core::DeliverySettings* delivery = &c.delivery;
        kv::ui::Dialogs* shown = &c.dialogs;
        // Each call builds a new TPrintSet over the shared printer; showPrintDialog is read and
        // may be changed by SetupAVBPrinter through the reference.
        env.setupAVBPrinter = [delivery, shown, &printer](int veilingnr, bool& showPrintDialog) {
            kv::toolkit::TPrintSet printSet(printer);
            kv::supplynotes::SetupAVBPrinter(*delivery, printer, printSet, *shown, veilingnr, showPrintDialog);
        };
        kv::core::TJQaflevform* window = &c.mainWindow;
        env.currentVeilingNr = [window] { return window->CurrentVeilingNr(); };
        env.setPartijenGridBackground = [window](QWidget*, int veilingnr) { window->SetPartijenGridBackground(veilingnr); };
        env.beep = [] { QApplication::beep(); };
        // The container window and the buyer picker belong to the main window.
        env.showFustWindow = [window](int fustcode, const QString& statusText) {
            window->ShowFustWindow(fustcode, statusText);
        };
        env.selectBuyer = [window](QWidget* owner, const QString& ean) { return window->SelectBuyer(owner, ean); };
        kv::settings::TYqRegistry* registry = env.reg;
        // Each call makes a new progress form owned by the caller, with nullptr as its first
        // argument and the registry and parent passed through.
        env.makeConnectProgress = [registry](QWidget* parent) -> std::unique_ptr<kv::core::messaging::ConnectProgress> {
            return std::make_unique<kv::messaging::TFormConnectProgress>(nullptr, registry, parent);
        };
        // The three hooks in this block are set only when the context has a settings window;
        // otherwise they keep their defaults in env.
        if (kv::core::TAflOptForm* settings = c.deliverySettingsWindow) {
            // The editor's settings button opens the page of the note's auction.
            env.showDeliverySettings = [settings, window] {
                const int veilingnr = window->CurrentVeilingNr();
                // The auction number picks the tab: 1 gives VBAtabsheet, 2 or 3 give BVFTabSheet,
                // 4 gives VONTabSheet, 0 gives DirectLevTabsheet, and any other number gives an
                // empty page name.
                const QString page = veilingnr == 1   ? QStringLiteral("VBAtabsheet")
                                     : veilingnr == 2 || veilingnr == 3 ? QStringLiteral("BVFTabSheet")
                                     : veilingnr == 4 ? QStringLiteral("VONTabSheet")
                                     : veilingnr == 0 ? QStringLiteral("DirectLevTabsheet")
                                                      : QString();
                return settings->execAt(page);
            };
            env.checkInvulcheck = [settings](int veilingnr) { settings->CheckInvulcheck(veilingnr); };
            env.markDeliverySettingsFromFHNote = [settings](bool on) { settings->setFHNoteOpen(on); };
        }
        // env is moved into the factory, so it must be fully filled before this line.
        return std::make_unique<kv::supplynotes::AVBriefFormFactory>(std::move(env), window);
    });
    // Runs with the settings window's environment; the hooks below capture its connection,
    // registry and aflev pointers by value.
    program.setDeliverySettingsHooks([&printer](kv::core::AflOptEnvironment& env) {
        env.printer = &printer;
        kv::db::Connection* connection = env.connection;
        kv::settings::TYqRegistry* reg = &env.settings->Reg();
        // "Briefnrs." shows the FloraHolland number series; the stock box counts what is left of them.
        kv::core::AflevDMod* aflev = env.aflev;
        env.showFHBriefnummers = [connection, reg, aflev] {
            // The window runs modally through exec and lives only for this call, with its own
            // progress-form maker over the same registry.
            kv::supplynotes::TfFHbriefnummers window(
                *connection, reg, [reg](QWidget* parent) -> std::unique_ptr<kv::core::messaging::ConnectProgress> {
                    return std::make_unique<kv::messaging::TFormConnectProgress>(nullptr, reg, parent);
                });
            // Opened from a note's settings: its changes go with that note.
            window.setCommittedByCaller(aflev && aflev->editSessionOpen());
            window.exec();
        };
        env.availableFHBriefnrsCount = [connection] {
            // A new store over the connection is made on every call, so the count is read from the
            // database each time the stock box asks.
            return kv::supplynotes::FHBriefnrsStore(*connection).AvailableFHBriefnrsCount(false);
        };
    });
}

} // namespace kv::app
