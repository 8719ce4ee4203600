#pragma once

#include "core/util/jqglobal.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace kv {
class Progress;
}
namespace kv::db {
class Connection;
struct ConnectParams;
}
namespace kv::settings {
class AppSettings;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::core {

class TJQglobalDmod;

// File steps shared by the backup and the repair.
namespace backupfiles {
// Tables of the database (for the progress of a backup or restore); 0 when unknown.
int userTableCount(db::Connection& connection);
// A hidden name in folder that nothing else uses, ending in suffix.
QString freshName(const QString& folder, const QString& suffix);
// Renames from over to in one step (an existing to is replaced); false with the reason otherwise.
bool renameOver(const QString& from, const QString& to, QString* error);
} // namespace backupfiles

// A file dialog as the backup commands ask for it.
struct BackupFileRequest
{
    QString title;
    QString defaultExtension; // ".ebu"
    QString filter;           // "Kolvanta EAB database back-up (*.ebu)|*.ebu"
    QString folder;
    QString proposedName;     // save dialogs only
};

// What the e-mail window (TEmailDlgForm) shows and gives back.
struct BackupMailRequest
{
    QString fileLabel;    // "Bestand:  ...\r\nGrootte:  ... KB"
    QString warningLabel;
    QString address;      // BUemailaddress
};
struct BackupMailAnswer
{
    bool ok = false;
    QString address;
    bool saveAddress = false;
};

// What the backup commands take from the program around them. Windows are hooks; each may be left
// empty, which answers as Cancel.
struct BackupEnvironment
{
    TJQglobalDmod* global = nullptr;               // required
    kv::settings::AppSettings* settings = nullptr; // required
    QString dbaseFolder;
    QString tempFolder;
    QString defaultBackupFolder; // BackupFolder
    QString applicationTitle = QStringLiteral("Kolvanta EAB");
    // The active picture folder.
    std::function<QString()> picturesFolder;
    std::function<QDateTime()> now;            // default: the clock
    std::function<QString()> computerName;     // default: the host name
    std::function<bool()> isUserAdmin;         // default: util::IsUserAdmin
    std::function<QString(const BackupFileRequest&)> chooseSaveFile;
    std::function<QString(const BackupFileRequest&)> chooseOpenFile;
    std::function<BackupMailAnswer(const BackupMailRequest&)> mailDialog;
    // TBUconfirmDlg with its text; true for OK.
    std::function<bool(const QString& text)> confirmScheduledBackup;
    util::MailHandOff mailHandOff;             // default: util::XdgEmail
    // The main company's name (GetBedrijfsgegeven of auction 0, number 0, BEDRNAAM).
    std::function<QString()> companyName;
    // After a restore: the settings windows read their values again.
    std::function<void()> reloadSettings;
    // After a successful restore: the code lists waiting in their folder are imported.
    std::function<void()> importCodeLists;
    // The program that validates a restored database in a process of its own before it replaces the user's
    // (empty: the helper beside the program), and how long it may take (zero: by the database's size).
    QString databaseValidator;
    std::chrono::milliseconds validationTimeLimit{0};
};

// Backup of the database, the message files and the settings into a ".ebu" zip archive, its restore
// and the backup schedule. The database goes into the archive as a backup made by the engine
// ("JQEAB.fbk") of the database the program is connected to; pictures go under "beelden/".
class BackupModule
{
public:
    explicit BackupModule(BackupEnvironment environment);

    static constexpr const char* kDatabaseEntry = "JQEAB.fbk";
    static constexpr const char* kPicturesPrefix = "beelden/";

    bool DatabaseIsLocal() const;
    bool MaintenanceAllowed(bool automatic);
    bool CheckBackupFolder(const QString& folder);
    // "EABbu[_localsetsonly]_yymmdd-hhnnss.ebu"
    QString BackupFileName() const;
    // Writes the archive; false (nothing replaced, LastBUdatetime kept) when it failed or was cancelled.
    bool WriteBackup(const QString& fileName, const QString& caption, bool showSuccess, bool withPictures, bool reopen);
    // written: the file of the backup, when one was written.
    bool BackupWithDialog(const QString& title, const QString& extension, bool automatic, bool reopen,
                          QString* written = nullptr);
    bool BackupAndMail();
    bool MailBackup(const QString& fileName);
    bool ScheduledBackup();
    bool RestoreBackup(const QString& fileName);
    // "Back-up &terugzetten": the checks, the question, the choice of the archive, the safety copy and
    // the restore.
    bool RestoreWithDialog();

    // Whether a backup is due after last by the BUinterval value.
    static bool BackupDue(int interval, const QDateTime& last, const QDateTime& now);
    // The date of the last backup as the schedule's question shows it.
    static QString LastBackupText(const QDateTime& last);
    // The e-mail window's check of an address.
    static bool ValidMailAddress(const QString& address);
    // The on-disk structure's major version of a database file (12 for Firebird 3), 0 when unreadable.
    static int OdsMajorVersion(const QString& databaseFile);

private:
    kv::ui::Dialogs& dialogs() const;
    // The dialogs, with the progress box put away first: a message is never hidden under it.
    kv::ui::Dialogs& tell() const;
    QDateTime now() const;
    QString serverHost() const;
    bool writeArchive(const QString& fileName, const QString& caption, bool withPictures, QString& kind);
    bool restoreArchive(const QString& fileName);
    // Why the restored database at check must not replace the user's; empty when it may.
    QString refuseRestored(const db::ConnectParams& check, const QString& file);
    // Opens and upgrades the database after a restore; false when it could not (each failure was shown).
    bool reopenAfterRestore(bool restored);

    BackupEnvironment m_env;
    // The backup made before the restore that runs, to return to when the restored database cannot be used.
    QString m_safetyBackup;
};

} // namespace kv::core
