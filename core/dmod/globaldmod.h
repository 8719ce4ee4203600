#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTimer;

namespace kv {
class Progress;
}
namespace kv::db {
class Connection;
class Dataset;
class DbError;
struct ConnectParams;
}
namespace kv::settings {
class AppSettings;
}
namespace kv::ui {
class Dialogs;
}
namespace kv::core::schema {
class ForeignDatabaseError;
}

namespace kv::core {

// One row of MON$ATTACHMENTS as the users window shows it.
struct AttachmentRow
{
    qint64 id = 0;
    int state = 0;
    QDateTime timestamp;
    QString remoteAddress;
    QString remoteHost;
    QString remoteProcess;
    QString attachmentName;
    QString user;
    QString role;
    QString remoteName; // computer name, resolved from the address
};

// What the module needs of the users window; the window implements it and registers itself.
class NetworkUsersView
{
public:
    virtual ~NetworkUsersView();
    virtual void appendStatusLine(const QString& line) = 0;
    virtual void showUsers() = 0; // without blocking
    virtual bool isUsersVisible() const = 0;
    virtual void focusMemo() = 0;
    virtual void setDbStatus(const QString& serverText, const QString& text, bool isError) = 0;
    virtual void attachmentsChanged() = 0;
};

// Where the main connection goes: a file opened with the embedded engine, or a database on a server.
struct DatabaseLocation
{
    QString serverName; // blank: the file with the embedded engine; else "host" or "host/port"
    QString database;   // the file, or the database's path on the server
    QString user = QStringLiteral("SYSDBA");
    QString password;

    bool isServer() const { return !serverName.trimmed().isEmpty(); }
    // "host/3050:path" ("host/port:path" when the name gives its port) or the file.
    db::ConnectParams connectParams() const;
    // The same database as other: the same file, or the same server, path and login.
    bool sameDatabase(const DatabaseLocation& other) const;
};

// What the module takes from the program around it. Every hook may be left empty.
struct GlobalDmodEnvironment
{
    kv::settings::AppSettings* settings = nullptr; // required
    kv::ui::Dialogs* dialogs = nullptr;            // null: Dialogs::current()
    QString dbaseFolder;                           // holds JQEAB.FDB and JQDBase.ini
    QString backupFolder;                          // BackupFolder, the default of AutoBUpath
    QString programVersion = QStringLiteral(KV_PROGRAM_VERSION);
    QString applicationTitle = QStringLiteral("Kolvanta EAB");
    bool firstRunOfNewVersion = false;
    // This run made the database (a first start): it has the program's schema and needs no upgrade question.
    bool databaseCreated = false;

    // Backup (WriteBackup of the backup module) of the local database to a file; false when it failed.
    std::function<bool(const QString& file)> writeBackup;
    std::function<void()> scheduledBackup;
    std::function<void()> checkCodeListSchedule;
    // Offers to mail an error report ("database" context).
    std::function<void(const QString& message)> mailErrorReport;
    // The database-location window, shown modally with the caption; true when it closed with OK and
    // the database is open.
    std::function<bool(const QString& caption)> showLocationWindow;
    // Steps of the open that belong to other modules.
    std::function<void()> ensureMainCompanyRow;
    std::function<void()> openWorkDatasets;
    std::function<void()> openLists;
    // Reverse lookup of a remote address; empty: kv::util::HostNameOfAddress without the full name.
    std::function<QString(const QString& address)> hostNameOfAddress;
    // How long an attach may take before it is given up (a trigger of the database that does not end); 0: 60 s.
    std::chrono::milliseconds openTimeLimit{0};
    // Conversion of an earlier version's database during the upgrade.
    std::function<bool()> oldDatabaseExists;
    std::function<QString()> oldDatabaseFolder;
    std::function<void()> convertOldDatabase;
};

// The global data module: the connection to the database, the upgrade decision and the network-user monitor.
class TJQglobalDmod : public QObject
{
    Q_OBJECT
public:
    explicit TJQglobalDmod(GlobalDmodEnvironment environment, QObject* parent = nullptr);
    ~TJQglobalDmod() override;

    // The create handler: connects, upgrades when due, runs the backup and code-list schedules and starts the monitor.
    void JQglobalDmodCreate();

    db::Connection& JQDatabase() const;
    db::Connection& LocalJQdatabase() const;
    db::Connection& SchedArchiveIBCConnection() const;
    db::Dataset& tbSettings() const;
    db::Dataset& tbUDBlandcodes() const;
    kv::Progress& progressBox() const;
    kv::ui::Dialogs& dialogs() const;

    // JQEAB.FDB in the database folder.
    QString standardLocalPath() const;
    QString iniFileName() const;
    // Connect parameters of the main connection as the settings give them (server "host/3050:path" or a file).
    db::ConnectParams connectParams() const;
    // The parameters ConfigureConnection (or setLocation) set; the next connect uses them.
    const db::ConnectParams& configuredParams() const;
    // The location the settings give (FBdbaseType, ServerName, ServerDatabase, FBembeddeddbasepath,
    // ServerUserName, ServerPassWord deciphered).
    DatabaseLocation storedLocation() const;
    // The location the next connect uses (the live connection's while connected).
    const DatabaseLocation& location() const { return m_location; }
    // Sets the location of the next connect; an open connection is closed first.
    void setLocation(const DatabaseLocation& location);
    // Closes an open connection, sets the location and opens it (one pass, errors shown); true when open.
    bool ConnectTo(const DatabaseLocation& location);
    // DBASEVERSION of the open database; empty when closed.
    QString databaseVersion();
    void setBackupFolder(const QString& folder) { m_backupFolder = folder; }

    void ConfigureConnection();
    void OpenDatabase(bool showDbError, int passes);
    void CloseDatabase(bool showProgress);
    // The open error box; missingFile chooses the "Error DB 3" box (also chosen when message holds "not exist").
    // Marks the database for an upgrade at the next start only when this run's upgrade failed.
    void ShowOpenError(const QString& message, const QString& title, bool missingFile = false);
    // The open error box for a database error: a lost connection offers to reconnect (true when the
    // database is open again), a read-only database says so; other errors show "Error DB 1" or "Error DB 3"
    // with the message explained. The mark for an upgrade is set when this run's upgrade failed or a
    // table, column or procedure is missing in a database of ours.
    bool ShowOpenError(const db::DbError& error, const QString& title);
    // Shows a database error in Dutch with the engine's text; a lost connection offers to reconnect.
    void ReportDatabaseError(const db::DbError& error, const QString& context = {});
    // Closes the dead connection and opens the database again (one pass); true when it is open.
    bool Reconnect();
    void RequestUpgrade();
    // The upgrade decision after another database was chosen: when the store asks for an upgrade or the
    // stored version differs from the program's, RequestUpgrade (master right or question, no other user
    // attached). Errors are shown; false when the database is not ours or the upgrade failed.
    bool UpgradeIfDue();
    bool RunUpgrade();
    void UpdateLocalTables();
    bool NoOtherUsers();
    bool IsEmbeddedConnection() const;
    void UpdateDBstatusString(const QString& text, bool isError);
    void RefreshMonAttachments();
    void RefreshUsers();

    // Handles an error of the main connection: a unique violation (not on UQ_CDATA) shows its text and
    // answers true (the caller then stops quietly, nothing stored); a lost connection updates the status.
    bool HandleDatabaseError(const db::DbError& error);
    // Posts the dataset; false (state kept) when it failed with a handled error, other errors pass on.
    bool PostDataset(db::Dataset& dataset);

    // One tick of the network-user monitor (the timer calls it every 10 seconds).
    void NetworkDbaseUsageTimerTimer();
    QTimer& NetworkDbaseUsageTimer() const;
    const QList<AttachmentRow>& monAttachments() const { return m_monRows; }
    // Computer name of a remote address ("address/port" as the monitor table gives it).
    QString ComputerNameOfAddress(const QString& remoteAddress, const QString& remoteHost = {});

    void setUsersView(NetworkUsersView* view) { m_usersView = view; }
    NetworkUsersView* usersView() const { return m_usersView; }

    bool masterRight() const { return m_masterRight; }
    bool upgradeWanted() const { return m_upgradeWanted; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }
    bool imported() const { return m_imported; }
    void setImported(bool imported) { m_imported = imported; }
    bool cancelFlag() const { return m_cancel; }
    void setCancelFlag(bool cancel) { m_cancel = cancel; }
    QString backupFolder() const { return m_backupFolder; }
    QString serverText() const;
    QString lastStatus() const { return m_lastStatus; }

    // A new major version: the leading digit runs of the two versions differ (empty and "0..." never).
    static bool isNewMajorVersion(const QString& storedVersion, const QString& programVersion);
    // The backup made before a major upgrade: folder + applicName + version without points + ".ebu".
    static QString majorBackupFileName(const QString& folder, const QString& applicName, const QString& storedVersion);
    static QString defaultWsdlLocation();

signals:
    void dbStatusChanged(const QString& serverText, const QString& text, bool isError);
    // The database was opened and the modules read it (at start, after a restore, on another database, after a
    // reconnect): the windows show it as it is now.
    void databaseOpened();

private:
    void openSharedDatasets();
    void closeAfterFailedOpen();
    void decideUpgrade();
    void backupBeforeMajorUpgrade(const QString& storedVersion);
    void waitUntilAloneAndUpgrade();
    void runSchemaUpgrade();
    void writeApplicationRow();
    void startMonitor();
    // Asks to reconnect until a try succeeds, fails otherwise or the user answers No.
    bool offerReconnect(const db::DbError& error, const QString& title);
    // True when the location window was shown from the box and another database is open.
    bool showOpenErrorBox(const QString& message, const QString& title, bool missingFile);
    bool showLocationWindow();
    void markForUpgrade();
    bool isOwnDatabase();
    // The configured database checked against the program's schema through an attachment of its own that runs
    // none of the database's code (schema::admitDatabase): refused with what it lacks or holds, or admitted with the
    // program's own code written again where its compiled form is another. False when such an attachment is not
    // allowed (only the owner of a server database and SYSDBA may make it) or fails. Annuleer stops it.
    bool admitBeforeOpen(std::unique_ptr<schema::ForeignDatabaseError>& refused);
    std::chrono::milliseconds openTimeLimit() const;
    // The same on the open main connection, for a user who could not attach without the database's triggers:
    // those have run by then, which a refusal says. Annuleer stops it.
    std::unique_ptr<schema::ForeignDatabaseError> admitAfterOpen();
    // True when the location window opened another database.
    bool refuseForeignDatabase(const schema::ForeignDatabaseError& error);

    GlobalDmodEnvironment m_env;
    std::unique_ptr<db::ConnectParams> m_params;
    std::unique_ptr<db::Connection> m_db;
    std::unique_ptr<db::Connection> m_localDb;
    std::unique_ptr<db::Connection> m_archiveDb;
    std::unique_ptr<db::Dataset> m_tbSettings;
    std::unique_ptr<db::Dataset> m_tbLandcodes;
    std::unique_ptr<kv::Progress> m_progress;
    QTimer* m_timer = nullptr;
    NetworkUsersView* m_usersView = nullptr;

    bool m_masterRight = false;
    bool m_upgradeWanted = false;
    bool m_imported = false;
    bool m_busy = false;
    bool m_cancel = false;
    bool m_upgradeFailed = false; // the schema upgrade of this run failed
    QString m_backupFolder;
    DatabaseLocation m_location;
    QString m_lastStatus;
    // While a reconnect is tried: the lost connection it ran into, for the next question.
    bool m_reconnecting = false;
    std::unique_ptr<db::DbError> m_lostInTry;

    QList<AttachmentRow> m_monRows;
    std::vector<std::pair<qint64, QString>> m_attachmentList;
    QHash<QString, QString> m_addressCache;
    int m_prevCount = 0;
    QTime m_prevTickTime;
};

} // namespace kv::core
