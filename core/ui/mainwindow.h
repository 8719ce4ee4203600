#pragma once

#include "core/ui/masterdataimports.h"
#include "core/util/weblinks.h"
#include "core/util/sysinfo.h"

#include <QMainWindow>
#include <QPointer>
#include <QPixmap>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAbstractItemModel;
class QAction;
class QBoxLayout;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QToolButton;

namespace kv::db {
class Connection;
class Dataset;
class DbError;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class DataGrid;
class Dialogs;
}

namespace kv::core {

class AflevDMod;
class TAflevAnalyseForm;
class TAflevFustForm;
class DeliverySettings;
class ListCommands;
class NoteWindow;

// The main window: the notes of the current list with the partijen of the selected note, the auction
// filter, the make-and-edit cycle of a note and the status-bar counts.
class TJQaflevform : public QMainWindow
{
    Q_OBJECT
public:
    // What the window needs from windows and modules made elsewhere; every hook may be left empty.
    struct Hooks
    {
        // The auction picker: the chosen auction, or -1 when cancelled.
        std::function<int()> selectVeiling;
        // The auction picker with other items: the chosen index, or -1 when cancelled.
        std::function<int(const QStringList& items)> selectVeilingItem;
        // Shows the note window modally: 1 OK, 2 cancelled, 3 OK and start the next note.
        std::function<int(NoteWindow&)> showNoteWindow;
        // The update check at start-up, without messages; true when it started an installer (the window then closes).
        std::function<bool()> checkForUpdate;
        // "&Check voor update": the same with its messages.
        std::function<bool()> checkForUpdateByHand;
        // The database menu: a backup to a chosen file (the title for its dialog), a backup mailed, a backup
        // put back, the conversion of an earlier version's database, the check and the repair.
        std::function<bool(const QString& title)> makeBackup;
        std::function<bool()> mailBackup;
        std::function<bool()> restoreBackup;
        std::function<void()> importOldDatabase;
        std::function<void()> checkDatabase;
        std::function<bool()> repairDatabase;
        // "&Update alle tabellen in uw database": the tables brought to this program's version.
        std::function<void()> updateAllTables;
        // Opens a web address in the user's browser (the help menu's manual, questions page and web sites).
        std::function<void(const QString& address)> openWebPage;
        // Starts the remote-help program; without one its item is hidden.
        std::function<void()> startRemoteHelp;
        // The container window with its stock warning, shown without blocking.
        std::function<void(const QString& message)> showFustWarning;
        // The picture settings window, modal; true when closed with OK.
        std::function<bool()> showPictureSettings;
        // The picture archive window, modal.
        std::function<void()> showPictureArchive;
        // The delivery settings window, modal; true when it closed with OK and a new default auction.
        std::function<bool()> showDeliverySettings;
        // The delivery settings window on its FloraHolland page.
        std::function<void()> showDeliverySettingsFH;
        // The database-error report.
        std::function<void(const QString& context, const db::DbError& error)> reportDbError;
        // The lists window, modal.
        std::function<void()> showListsWindow;
        // The database-users window, shown without blocking.
        std::function<void()> showNetworkUsers;
        // The general settings window, modal.
        std::function<void()> showGeneralSettings;
        // The database-location window, modal.
        std::function<void()> showNetworkSettings;
        // The code-list imports of the master-data windows; an empty one leaves its button disabled.
        MasterDataImports imports;
        // Downloads and imports the sector's code lists ("&Update codelijsten").
        std::function<void()> updateCodeLists;
        // The database lines of the system information.
        std::function<util::SystemInfoInput()> systemInfo;
        // The folder whose disk the system information measures.
        QString dataFolder;
    };

    TJQaflevform(db::Connection& connection, settings::TYqRegistry& reg, AflevDMod& aflev,
                 const DeliverySettings& delivery, ui::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TJQaflevform() override;

    void setHooks(Hooks hooks);
    // The list table (its current row is the current list).
    void setListTable(db::Dataset* lists);
    void setGridViewsFolder(const QString& folder) { m_gridViewsFolder = folder; }
    void setArguments(const QStringList& arguments) { m_arguments = arguments; }
    void setApplicationInfo(const QString& applicName, const QString& version);
    void setMasterRight(bool master);
    // The commands of the list menu; without them the menu's items are disabled.
    void setListCommands(ListCommands* commands);
    // The addresses of the help menu's web items; an item without one is hidden.
    void setWebLinks(const util::WebLinks& links);
    // The status strip at the top: " server: " and the state, red for an error, else blue.
    void setServerInfo(const QString& server, const QString& state, bool isError);

    int CurrentVeilingNr() const { return m_currentVeilingNr; }
    qint64 LastAVBID() const { return m_lastAVBID; }

    void NewAVB(int veilingnr);
    void EditAVB();
    int ShowAVBEditor(int veilingnr);
    void UpdateStatusBar(int panels);
    // The notes changed outside this window (a mailbox sent or booked them, the settlement viewer changed
    // them): the notes and the partijen of the current note are read anew and counted in the status bar.
    // Never throws: what cannot be read now is read at the next refresh.
    void NotesChanged();
    // The partijen grid's background: the logo of the auction, or none.
    void SetPartijenGridBackground(int veilingnr);
    int partijenBackgroundVeiling() const { return m_backgroundVeiling; }

    virtual int SelectVeiling();
    int SelectVeilingItem(const QStringList& items);
    // "&Orders": the orders mailbox, modal, known to the note editor while it is open.
    void ShowOrdersPostbus();
    // "E&DA": a new EDA viewer, shown without blocking.
    void ShowEDAViewer();
    // The delivery analysis, modal; on its partijen page for "&Partijen tabel".
    void ShowAflevAnalyse(bool partijenPage);
    // The analysis window while it is shown (the analysis reports read it), else nullptr.
    TAflevAnalyseForm* aflevAnalyseForm() const { return m_analyseForm; }
    // The auction selection to "Alle aanvoerbrieven".
    void ShowAllNotes();
    // Makes the list current and opens its note in the editor; false when either is not found.
    bool EditNoteOfList(qint64 listId, qint64 noteId);
    virtual void ApplyStdVeiling();

    void UpdateTitle();
    void UpdateNetworkControls();
    void DeleteSelectedAVBs();

    // The list commands: the lists window, list archives, deleting a list, moving notes to another list.
    void EditLists();
    bool SaveListArchive(const QString& title);
    void MoveListToArchive(const QString& title);
    void DeleteList();
    void ImportListArchive(const QString& title);
    void MoveSelectedToOtherList();
    // The notes grid as a table in the print preview, with the table layout kept in the report layouts.
    void PrintNotesTable();
    // The standard table layout of that report back.
    void RevertNotesTableLayout();
    QPixmap DrawStatusIcon(int index) const;

    // The container window, made once and shown without blocking; positioned on fustcode (0: none) with a
    // status text.
    void ShowFustWindow(int fustcode = 0, const QString& statusText = {});
    TAflevFustForm* fustWindow() const;
    // The company window as buyer picker, positioned on ean: the chosen company's EAN, nullopt when cancelled.
    std::optional<QString> SelectBuyer(QWidget* owner, const QString& ean);
    // Opens a master-data window by its command (the main window's menu and toolbar).
    void ShowMasterDataWindow(const QString& name);

    ui::DataGrid* notesGrid() const { return m_notesGrid; }
    ui::DataGrid* partijenGrid() const { return m_partijenGrid; }
    static const QString LayoutName;

Q_SIGNALS:
    // The window was closed: the program ends, also while other windows of it are open.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void buildNavigator(QWidget* parent, QBoxLayout* layout);
    void defineNotesColumns();
    void definePartijenColumns();
    void firstShow();
    void VeilingSelectChange();
    void setFilterValue(int value);
    int filterValue() const;
    void notesChanged();
    void partijenChanged();
    void updateListLabel();
    void refreshGrids(bool locateLast);
    // After a note was stored: the note becomes the current one of the list.
    void showStoredNote();
    // The notes read again: whole on the cancellable path when the grid takes every note's value.
    void readNotesAgain();
    // "EAB pos&tbus": the mailbox, modal; the notes are re-read afterwards.
    void ShowEABPostbus();
    void selectNote(qint64 id);
    int currentNoteVeiling() const;
    void reportError(const QString& context, const std::exception& e);
    // The archive file the user picks; empty when cancelled.
    QString chooseArchiveFile(bool save, const QString& title);
    void updateCommands();

    db::Connection& m_conn;
    settings::TYqRegistry& m_reg;
    AflevDMod& m_aflev;
    const DeliverySettings& m_delivery;
    ui::Dialogs& m_dialogs;
    Hooks m_hooks;
    db::Dataset* m_lists = nullptr;

    int m_currentVeilingNr = -1;
    qint64 m_lastAVBID = -1;
    QPixmap m_statusBitmap;
    QString m_titleSuffix = QStringLiteral("  Netwerk");
    bool m_master = false;
    QString m_applicName = QStringLiteral("Kolvanta EAB");
    QString m_version;
    QString m_gridViewsFolder;
    QStringList m_arguments;
    bool m_shownOnce = false;
    bool m_closing = false;
    int m_backgroundVeiling = -1;

    ui::DataGrid* m_notesGrid = nullptr;
    ui::DataGrid* m_partijenGrid = nullptr;
    QAbstractItemModel* m_notesModel = nullptr;
    QAbstractItemModel* m_partijenModel = nullptr;
    QComboBox* m_veilingSelect = nullptr;
    QGroupBox* m_notesGroup = nullptr;
    QGroupBox* m_partijenGroup = nullptr;
    QLabel* m_listDescr = nullptr;
    QLabel* m_serverLabel = nullptr;
    QLabel* m_connectionLabel = nullptr;
    QLabel* m_panels[3] = {nullptr, nullptr, nullptr};
    QToolButton* m_newBtn = nullptr;
    QToolButton* m_editBtn = nullptr;
    QToolButton* m_eabBtn = nullptr;
    QToolButton* m_ordersBtn = nullptr;
    QToolButton* m_edaBtn = nullptr;
    QToolButton* m_beeldenBtn = nullptr;
    QAction* m_ordersAction = nullptr;
    QAction* m_edaAction = nullptr;
    QToolButton* m_navDelete = nullptr;
    QToolButton* m_listsBtn = nullptr;
    QAction* m_versionAction = nullptr;
    QAction* m_updateCodeListsAction = nullptr;
    QPointer<QWidget> m_fustForm;
    void buildMasterDataMenu();
    // The command table: each menu item with what enables it and what it runs.
    struct Command
    {
        QAction* action = nullptr;
        // Whether what it runs is there; an empty test means always.
        std::function<bool()> available;
        std::function<void()> run;
        // The main window is disabled while it runs.
        bool disablesWindow = false;
    };
    QAction* addCommand(QMenu* menu, const QString& name, const QString& caption, std::function<bool()> available,
                        std::function<void()> run, bool disablesWindow = false);
    // A Window-menu item that does what its toolbar button does and is enabled with it.
    QAction* addButtonCommand(QMenu* menu, const QString& name, const QString& caption, const QString& button,
                              const QString& hint = {});
    // Runs one command at a time: while one runs (its progress box lets events through) another does nothing.
    void runCommand(const Command& command);
    bool m_commandRunning = false;
    void buildHelpMenu();
    void buildPopups();
    void RepairDatabase();
    std::vector<Command> m_commands;
    QMenu* m_notesPopup = nullptr;
    QMenu* m_partijenPopup = nullptr;
    QMenu* m_websitesMenu = nullptr;
    util::WebLinks m_webLinks;
    QAction* m_checkUpdateAction = nullptr;
    QAction* m_networkUsersAction = nullptr;
    QAction* m_pictureSettingsAction = nullptr;
    QAction* m_generalSettingsAction = nullptr;
    QAction* m_networkSettingsAction = nullptr;
    QAction* m_listsAction = nullptr;
    QList<QAction*> m_masterActions;
    ListCommands* m_listCommands = nullptr;
    TAflevAnalyseForm* m_analyseForm = nullptr;
};

} // namespace kv::core
