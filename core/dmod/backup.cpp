/*
 * Makes and restores the program's backup archives. An archive is a zip holding a Firebird backup
 * of the database when the database is local, the message files and JQDBase.ini from the database
 * folder with the user's registry settings exported into it, and optionally the pictures.
 * BackupWithDialog, BackupAndMail and ScheduledBackup all end in WriteBackup and writeArchive.
 * RestoreWithDialog first makes a safety backup; RestoreBackup then runs restoreArchive, which
 * builds the new database beside the old one, checks it with refuseRestored and only then renames
 * it over, after which reopenAfterRestore upgrades and reopens it. Backup and restore close the
 * shared database connection of the global module and report through its dialogs and progress box.
 * Work files carry a hidden ".kv-" name so removeLeftovers can clear what an interrupted run left.
 */
#include "core/dmod/backup.h"

#include "core/dmod/dbcheck.h"
#include "core/dmod/globaldmod.h"
#include "core/schema/dbaseini.h"
#include "core/schema/programcode.h"
#include "core/schema/upgrade.h"
#include "core/settings/generalkeys.h"
#include "core/util/waitcursor.h"
#include "core/util/yqutil.h"
#include "platform/db/cancellable.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/services.h"
#include "platform/db/validationhelper.h"
#include "platform/dialogs.h"
#include "platform/mail/mailaddress.h"
#include "platform/messagetexts.h"
#include "platform/progress.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/inifile.h"
#include "platform/settings/yqregistry.h"
#include "platform/termination.h"
#include "platform/zip/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kv::core {

// Log category for restore diagnostics; refuseRestored writes validation findings and open
// failures here, which the user's messages leave out.
Q_LOGGING_CATEGORY(lcRestore, "kv.restore")

namespace {

// Name of the ini section that carries the registry settings: writeArchive exports into it before
// zipping, and restoreArchive imports from it when the user asks.
const QString kSettingsSection = QStringLiteral("SettingsHKCU");
// Files taken from the database folder into the archive and put back there on restore; the
// database ini name is among them, so the settings travel with the message files.
const QStringList kMessageMasks = {QStringLiteral("*.txt"), QStringLiteral("*.edi*"), QStringLiteral("*.xml"),
                                   QString::fromLatin1(schema::kDbaseIniName)};
// Picture file masks; on restore an entry is unpacked as a picture only when it matches one of
// these.
const QStringList kPictureMasks = {QStringLiteral("*.jpg"), QStringLiteral("*.png")};
// Files named Backup.* are left out whenever folders are gathered into an archive.
const QStringList kExcluded = {QStringLiteral("Backup.*")};
// Settings that belong to this installation and are never taken from an archive.
const QStringList kRestoreSkipList = {
    QStringLiteral("UserSetsLoc"),      QStringLiteral("UserRightsLevel"),   QStringLiteral("Version"),
    QStringLiteral("ImagesImportPath"), QStringLiteral("ImagesPostboxPath"), QStringLiteral("DbaseImagesPath"),
    QStringLiteral("FBdbaseType"),      QStringLiteral("FBembeddeddbasepath"), QStringLiteral("ServerName"),
    QStringLiteral("ServerUserName"),   QStringLiteral("ServerPassWord"),    QStringLiteral("ServerDatabase")};
// Shown whenever a user cancel or a termination request stops a backup or restore; unlike the
// other refusal texts, it gets no line about the database being unchanged.
const QString kCancelledText = QStringLiteral("De bewerking is afgebroken; er is niets vervangen.");

// Appends one '/' unless the folder is empty or already ends in one: "C:/bu" gives "C:/bu/" and ""
// stays "". Joining with a file name therefore never doubles a slash or turns a relative name
// absolute.
QString withSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

// Folder key for equality checks: cleaned, trailing slashes dropped (a lone "/" kept) and
// upper-cased, so "c:/Temp/" and "C:/TEMP" compare equal.
QString comparable(QString path)
{
    path = QDir::cleanPath(path);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.toUpper();
}

// An entry counts as a picture when it lies under the pictures prefix (in any case) or has a
// picture mask; the message-file filter and the picture counting in restoreArchive both rely on
// this.
bool isPictureEntry(const QString& name)
{
    return name.startsWith(QLatin1String(BackupModule::kPicturesPrefix), Qt::CaseInsensitive)
        || zip::matchesAnyMask(name, kPictureMasks);
}

// Most bytes the entries of one kind may unpack to: what their data can grow to from the archive's
// size (texts pack well, pictures hardly), and never less than a floor for small archives.
qint64 unpackBound(const QString& archive, qint64 ratio)
{
    // Example: a 10 MB archive allows 1000 MB of text at ratio 100 but only 20 MB of pictures,
    // which the 64 MB floor raises to 64 MB. The bound becomes maxTotalSize for each extract.
    constexpr qint64 kFloor = qint64(64) * 1024 * 1024;
    return std::max(kFloor, QFileInfo(archive).size() * ratio);
}
// Ratios for unpackBound: the text ratio covers the database and message-file entries, the picture
// ratio the picture entries.
constexpr qint64 kTextRatio = 100;
constexpr qint64 kPictureRatio = 2;

// What a restore or repair that was killed left in folder: our hidden work files and folders. A link
// among them is removed, never followed.
void removeLeftovers(const QString& folder)
{
    // An empty name would make QDir look in the current directory, so no folder at all (no
    // pictures folder) is skipped.
    if (folder.isEmpty())
        return;
    // Hidden and system entries are listed too, since the ".kv-" prefix makes every work file a
    // dot-file.
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral(".kv-*")},
                                                           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : found) {
        // A symbolic link to a folder goes to QFile::remove, which deletes the link itself and
        // leaves the folder's contents alone.
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

// True when the folder exists and holds any entry, files and subfolders alike; writeArchive leaves
// out the pictures when there are none.
bool folderHasFiles(const QString& folder)
{
    QDir dir(folder);
    return dir.exists() && !dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}

} // namespace

namespace backupfiles {

// Counts the user tables, excluding views and system relations, for the progress estimate of a
// backup or restore service. Any database error yields 0 instead of stopping the operation.
int userTableCount(db::Connection& connection)
{
    try {
        return connection
            .scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                   "AND RDB$VIEW_BLR IS NULL"))
            .toInt();
    } catch (const db::DbError&) {
        return 0;
    }
}

// Builds a hidden work name in folder: ".kv-", the first 12 hex digits of a fresh UUID, then
// suffix, e.g. "<folder>/.kv-<12 hex>.fdb". The prefix is what removeLeftovers later matches.
QString freshName(const QString& folder, const QString& suffix)
{
    return withSlash(folder) + QStringLiteral(".kv-") + QUuid::createUuid().toString(QUuid::Id128).left(12) + suffix;
}

// Renames with std::filesystem::rename, which replaces an existing file at to. The error text goes
// to *error only when a pointer is given, and the result is true exactly when no error code was
// set.
bool renameOver(const QString& from, const QString& to, QString* error)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
    if (ec && error)
        *error = QString::fromLocal8Bit(ec.message().c_str());
    return !ec;
}

} // namespace backupfiles

using namespace backupfiles;

// Only global and settings are required and asserted; every other hook of the environment is
// checked before use and either has a fallback or is skipped.
BackupModule::BackupModule(BackupEnvironment environment) : m_env(std::move(environment))
{
    Q_ASSERT(m_env.global && m_env.settings);
}

kv::ui::Dialogs& BackupModule::dialogs() const
{
    return m_env.global->dialogs();
}

// Hides the progress box before returning the dialogs, so each message during a long operation is
// shown without it; where work continues after a message, the caller shows the box again (see
// restoreArchive).
kv::ui::Dialogs& BackupModule::tell() const
{
    m_env.global->progressBox().hide();
    return dialogs();
}

// The environment may supply its own clock; it stamps file names and LastBUdatetime and feeds the
// due checks.
QDateTime BackupModule::now() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTime();
}

// Empty when the low byte of FBdbaseType is 0; otherwise the part of ServerName before the first
// '/', so "srv/3050" gives "srv".
QString BackupModule::serverHost() const
{
    const int type = m_env.settings->Reg().read(keys::FBdbaseType) & 0xFF;
    if (type == 0)
        return {};
    // "host/port" names its port after the host.
    return m_env.settings->Reg().read(keys::ServerName).trimmed().section(u'/', 0, 0);
}

// Local means an embedded connection, or a server host named LOCALHOST or this computer's name,
// compared without case; the environment may supply the computer name.
bool BackupModule::DatabaseIsLocal() const
{
    if (m_env.global->IsEmbeddedConnection())
        return true;
    const QString host = serverHost();
    const QString computer = m_env.computerName ? m_env.computerName() : QSysInfo::machineHostName();
    return host.compare(QLatin1String("LOCALHOST"), Qt::CaseInsensitive) == 0
        || host.compare(computer, Qt::CaseInsensitive) == 0;
}

// Returns whether a backup or restore may go on. The user must be an administrator and alone on
// the database; otherwise an information box appears and the result is false. For a local database
// or an automatic backup that is enough. With a remote server the user is asked, and Ok means
// going on with the local settings only.
bool BackupModule::MaintenanceAllowed(bool automatic)
{
    const bool admin = m_env.isUserAdmin ? m_env.isUserAdmin() : util::IsUserAdmin();
    if (!m_env.global->NoOtherUsers() || !admin) {
        dialogs().information(texts::format(
            QStringLiteral("U kunt alleen vanuit %s backups maken, importeren en terugzetten als er geen andere gebruikers "
                           "op de database actief zijn en als u administrator bent."),
            {m_env.applicationTitle}));
        return false;
    }
    if (DatabaseIsLocal() || automatic)
        return true;
    // %0:s and %1:s pick the arguments by position, so the title appears twice from one argument.
    const QString text = texts::format(
        QStringLiteral(
            "De database wordt beheerd door een FireBird server (op een andere computer met naam %0:s).\r\n\r\n"
            "U kunt alleen vanuit %1:s database backups maken, terugzetten en data importeren met een locale database.\r\n\r\n"
            "Maak evt. de backup op de server computer met %1:s als het daarop geinstalleerd is of anders handmatig of "
            "met de Firebird Server Manager of een ander Firebird management programma.\r\n\r\n"
            "Van de locale instellingen en evt. beelden op deze PC kan wel een backup gemaakt of teruggezet worden.\r\n"
            "Klik op Ok om een backup (\"localsetsonly\") van de locale instellingen te maken c.q. terug te zetten, "
            "of Annuleer om af te breken."),
        {serverHost(), m_env.applicationTitle});
    return dialogs().ask(ui::Icon::Information, ui::Button::Ok | ui::Button::Cancel, text) == ui::Button::Ok;
}

// Refuses the temporary folder, compared through comparable so case and trailing slashes do not
// matter, and any path that is not an existing folder. Each refusal shows an error.
bool BackupModule::CheckBackupFolder(const QString& folder)
{
    if (comparable(folder) == comparable(m_env.tempFolder)) {
        dialogs().error(texts::format(QStringLiteral("De folder %s kan niet voor back-ups en archief-files\r\n"
                                                     "gebruikt worden. Kies een andere folder s.v.p."),
                                      {folder}));
        return false;
    }
    if (!QFileInfo(folder).isDir()) {
        dialogs().error(texts::format(
            QStringLiteral("De folder %s bestaat niet, of de diskette of CD R(W) zit\r\nniet in de drive.\r\n"
                           "Verander voor automatische back-up evt. uw automatische\r\nback-up map in Algemene instellingen"),
            {folder}));
        return false;
    }
    return true;
}

// Builds "EABbu_<stamp>.ebu", or "EABbu_localsetsonly_<stamp>.ebu" when the database is not local,
// with the stamp taken from now() as yyMMdd-hhmmss. Seconds in the stamp keep two backups made in
// the same minute apart.
QString BackupModule::BackupFileName() const
{
    return texts::format(QStringLiteral("%s%s_%s%s"),
                         {QStringLiteral("EABbu"), DatabaseIsLocal() ? QString() : QStringLiteral("_localsetsonly"),
                          now().toString(QStringLiteral("yyMMdd-hhmmss")), QStringLiteral(".ebu")});
}

// Does the work for WriteBackup, reports its own failures and then returns false. kind receives
// the text for the success message: "Database" or "Locale instellingen", with " en beelden" added
// when pictures went in. The database is closed here and left closed, and settings errors are
// thrown for the caller.
bool BackupModule::writeArchive(const QString& fileName, const QString& caption, bool withPictures, QString& kind)
{
    TJQglobalDmod& g = *m_env.global;
    kv::Progress& progress = g.progressBox();
    // Locality, connect parameters and the table count are taken before the database is closed,
    // since counting needs the open connection.
    const bool local = DatabaseIsLocal();
    const db::ConnectParams params = g.configuredParams();
    const int tables = g.JQDatabase().isOpen() ? userTableCount(g.JQDatabase()) : 0;
    g.CloseDatabase(false);

    // The user's settings travel in JQDBase.ini.
    const QString iniPath = g.iniFileName();
    settings::IniFile ini;
    if (QFileInfo::exists(iniPath) && !ini.load(iniPath))
        throw settings::SettingsError(ini.errorString());
    // The section is erased first, so keys already removed from the registry do not survive from
    // an earlier export.
    ini.eraseSection(kSettingsSection);
    m_env.settings->Reg().exportIniSection(kSettingsSection, ini);
    ini.save(iniPath);

    const QString folder = QFileInfo(fileName).absolutePath();
    zip::ZipWriter writer(fileName);
    QString fbk;
    // Deletes the temporary .fbk on every way out of this function, exceptions included; fbk stays
    // empty when no database backup is made, so nothing is removed then.
    struct Remove
    {
        QString* path;
        ~Remove()
        {
            if (!path->isEmpty())
                QFile::remove(*path);
        }
    } removeFbk{&fbk};
    // Only a local database is backed up through the service manager, filling the progress from 0
    // to 60 weighted by the table count; a remote one gives a settings-only archive.
    if (local) {
        kind = QStringLiteral("Database");
        fbk = freshName(folder, QStringLiteral(".fbk"));
        try {
            // The old row versions of a large update are left to the engine's sweep: collecting them here
            // writes pages all through the backup and slows it many times over.
            db::runServiceWithProgress(progress, params, tables, 0, 60, [&](db::ServiceManager& svc) {
                svc.backup(fbk, db::ServiceManager::Garbage::Leave);
            });
        } catch (const db::DbError& e) {
            // A cancel from the progress box arrives as a database error and gets the plain cancel
            // text; any other error is shown with the engine's message.
            if (db::isCancelError(e)) {
                tell().warning(kCancelledText);
                return false;
            }
            tell().warning(db::userMessage(e, QStringLiteral("Fout tijdens maken database back-up, melding: \r\n")));
            return false;
        }
        // The backup enters the archive under the fixed entry name that restoreArchive looks for.
        writer.addFile(fbk, QString::fromLatin1(kDatabaseEntry));
    } else {
        kind = QStringLiteral("Locale instellingen");
    }
    // Message files and the ini from the database folder go in for local and remote databases
    // alike.
    writer.addFiles(m_env.dbaseFolder, kMessageMasks, kExcluded);
    const QString pictures = m_env.picturesFolder ? m_env.picturesFolder() : QString();
    if (withPictures && !pictures.isEmpty() && folderHasFiles(pictures)) {
        progress.setCaption(QStringLiteral("Beelden toevoegen aan back-up"));
        // Pictures are stored under the pictures prefix, message files among them, so that a
        // restore can tell them apart from the database folder's files.
        writer.addFiles(pictures, kPictureMasks + kMessageMasks, kExcluded, QString::fromLatin1(kPicturesPrefix));
        kind += QStringLiteral(" en beelden");
    }
    progress.setCaption(caption);
    progress.setPosition(60);
    // The commit does the compressing and moves the progress on from 60. On failure, a cancel or
    // termination gets the cancel text and any other error the zip message with likely causes.
    const zip::ZipResult result = writer.commit(&progress);
    if (!result.succeeded()) {
        if (progress.cancelled() || kv::terminationRequested())
            tell().warning(kCancelledText);
        else
            tell().warning(QStringLiteral("Fout tijdens ZIPPEN database, melding: ") + result.message
                              + QStringLiteral("\r\n\r\nMogelijke oorzaken:\r\nOngeldige map, netwerk map, te weinig\r\n"
                                               "ruimte op, of onbeschijfbare schijf."));
        return false;
    }
    // Read back what was written before it counts as a backup.
    try {
        // Reopening the archive confirms it can be read; a local backup must also contain the
        // database entry, and its absence is reported like a zip error.
        zip::ZipReader check(fileName);
        if (local && check.indexOf(QString::fromLatin1(kDatabaseEntry)) < 0)
            throw zip::ZipError(QStringLiteral("De database ontbreekt in het archief."));
    } catch (const zip::ZipError& e) {
        tell().warning(QStringLiteral("Fout tijdens ZIPPEN database, melding: ") + e.message());
        return false;
    }
    return true;
}

// Wraps writeArchive in the busy flag, a wait cursor and a cancellable progress box, and catches
// anything it throws. On success it keeps the archive's folder as backup folder and stamps
// LastBUdatetime; a failing stamp only warns. The database is reopened when asked, even after a
// failure, unless the program is terminating.
bool BackupModule::WriteBackup(const QString& fileName, const QString& caption, bool showSuccess, bool withPictures,
                               bool reopen)
{
    if (!CheckBackupFolder(QFileInfo(fileName).absolutePath()))
        return false;
    TJQglobalDmod& g = *m_env.global;
    kv::Progress& progress = g.progressBox();
    // The earlier busy state is restored at the end rather than cleared, so a caller that was
    // already busy stays busy.
    const bool wasBusy = g.busy();
    g.setBusy(true);
    bool ok = false;
    {
        util::WaitCursor wait;
        progress.setCaption(caption);
        progress.setRange(0, 100);
        progress.setPosition(0);
        // A backup can be stopped: nothing is replaced then.
        progress.setCancelVisible(true);
        progress.show();
        QString kind;
        try {
            ok = writeArchive(fileName, caption, withPictures, kind);
        } catch (const std::exception& e) {
            tell().warning(QStringLiteral("Fout tijdens ZIPPEN database, melding: \r\n") + ui::exceptionMessage(e));
        }
        progress.hide();
        progress.setCancelVisible(false);
        if (ok) {
            if (showSuccess)
                tell().information(texts::format(QStringLiteral("%s back-up succesvol gecopieerd in bestand:\r\n%s"),
                                                     {kind, fileName}));
            // Stored with a trailing slash, since callers join it directly with BackupFileName().
            g.setBackupFolder(withSlash(QFileInfo(fileName).absolutePath()));
            try {
                m_env.settings->Reg().write(keys::LastBUdatetime, now());
            } catch (const std::exception& e) {
                tell().warning(ui::exceptionMessage(e));
            }
        }
    }
    if (reopen && !kv::terminationRequested())
        g.OpenDatabase(true, 2);
    g.setBusy(wasBusy);
    return ok;
}

// Entry for a manual or automatic backup. A missing backup folder falls back to the default one.
// Automatic writes straight into the backup folder without a success message. Otherwise a save
// dialog proposes a name, and an empty answer or no dialog hook ends with false. written receives
// the path only on success, and the mail step never changes the result.
bool BackupModule::BackupWithDialog(const QString& title, const QString& extension, bool automatic, bool reopen,
                                    QString* written)
{
    if (!MaintenanceAllowed(automatic))
        return false;
    TJQglobalDmod& g = *m_env.global;
    if (!QFileInfo(g.backupFolder()).isDir()) {
        dialogs().information(texts::format(
            QStringLiteral("Uw back-up map (%s) kan niet gevonden worden.\r\nBack-up komt in standaard back-up map %s"),
            {g.backupFolder(), m_env.defaultBackupFolder}));
        g.setBackupFolder(withSlash(m_env.defaultBackupFolder));
    }
    QString file;
    QString caption;
    if (automatic) {
        file = g.backupFolder() + BackupFileName();
        caption = texts::format(QStringLiteral("Aanmaken extra back-up vooraf in %s"), {file});
    } else {
        BackupFileRequest request;
        request.title = title;
        // ".ebu" and "*.ebu" alike give the pattern "*.ebu", so that the dialog lists the backups there.
        QString suffix = extension;
        // Example: "*.ebu" and "ebu" both become ".ebu", and the filter then reads "<title>
        // database back-up (*.ebu)|*.ebu".
        while (suffix.startsWith(u'*'))
            suffix.remove(0, 1);
        if (!suffix.startsWith(u'.'))
            suffix.prepend(u'.');
        request.defaultExtension = suffix;
        request.filter = texts::format(m_env.applicationTitle + QStringLiteral(" database back-up (*%0:s)|*%0:s"), {suffix});
        request.folder = g.backupFolder();
        request.proposedName = BackupFileName();
        file = m_env.chooseSaveFile ? m_env.chooseSaveFile(request) : QString();
        if (file.isEmpty())
            return false;
        caption = QStringLiteral("Aanmaken database back-up....");
    }
    // Pictures are included as ImagesInBU says; the database is reopened only when reopen is set,
    // which RestoreWithDialog turns off for its safety copy.
    if (!WriteBackup(file, caption, !automatic, m_env.settings->Reg().read(keys::ImagesInBU), reopen))
        return false;
    if (written)
        *written = file;
    if (m_env.settings->Reg().read(keys::BUemail))
        MailBackup(file);
    return true;
}

// Backs up into the backup folder with no dialog and no success message, reopens the database,
// then offers the mail. Since MailBackup returns true on every path, the result is that of the
// backup.
bool BackupModule::BackupAndMail()
{
    if (!MaintenanceAllowed(false))
        return false;
    const QString file = m_env.global->backupFolder() + BackupFileName();
    if (!WriteBackup(file, QStringLiteral("Aanmaken database back-up...."), false, m_env.settings->Reg().read(keys::ImagesInBU),
                     true))
        return false;
    return MailBackup(file);
}

// Offers to mail the archive: the dialog shows its name and size, with the address from
// BUemailaddress. A missing dialog or a declined answer ends quietly. The draft goes to the mail
// program, and the address is saved trimmed when the user asks. Every path returns true.
bool BackupModule::MailBackup(const QString& fileName)
{
    const QFileInfo info(fileName);
    BackupMailRequest request;
    // Size in KB rounded to nearest: 1536 bytes give 1.5, which llround makes 2.
    request.fileLabel = QStringLiteral("Bestand:  ") + info.fileName() + QStringLiteral("\r\nGrootte:  ")
        + QString::number(std::llround(double(info.size()) / 1024.0)) + QStringLiteral(" KB");
    request.warningLabel = QStringLiteral("(Waarschuwing: bij zeer grote bestanden (>2000 KB) en\r\n"
                                          "langzame internetverbinding kan het verzenden lang duren)");
    request.address = m_env.settings->Reg().read(keys::BUemailaddress);
    if (!m_env.mailDialog)
        return true;
    const BackupMailAnswer answer = m_env.mailDialog(request);
    if (!answer.ok)
        return true;
    util::MailDraft draft;
    draft.to = {answer.address.trimmed()};
    const QString company = m_env.companyName ? m_env.companyName() : QString();
    draft.subject = company + u' ' + info.fileName();
    draft.attachments = {info.absoluteFilePath()};
    // The mail program's own errors are its to show.
    (m_env.mailHandOff ? m_env.mailHandOff : util::MailHandOff(util::XdgEmail))(draft);
    if (answer.saveAddress) {
        try {
            m_env.settings->Reg().write(keys::BUemailaddress, answer.address.trimmed());
        } catch (const std::exception& e) {
            dialogs().warning(ui::exceptionMessage(e));
        }
    }
    return true;
}

bool BackupModule::ValidMailAddress(const QString& address)
{
    const QString a = address.trimmed();
    const qsizetype at = a.indexOf(u'@');
    if (!kv::mail::isPlainAddress(a) || a.size() < 5)
        return false;
    const qsizetype dot = a.indexOf(u'.', at + 1);
    return dot > at + 1 && dot < a.size() - 1;
}

// Due rule per interval value: 1 after an average month (30.4375 days, 365.25 over 12), 2 after a
// week, 3 after a day, 4 and 5 after more than 12 or 6 whole hours, 6 always, anything else never.
// Example: 12 h 59 min is 12 whole hours, so interval 4 is not yet due. A last time after now
// gives negative values and is due only for 6.
bool BackupModule::BackupDue(int interval, const QDateTime& last, const QDateTime& now)
{
    const qint64 seconds = last.secsTo(now);
    const double days = double(seconds) / 86400.0;
    const qint64 hours = seconds / 3600; // whole hours
    switch (interval) {
    case 1: return days >= 30.4375;
    case 2: return days >= 7;
    case 3: return days >= 1;
    case 4: return hours > 12;
    case 5: return hours > 6;
    case 6: return true;
    default: return false;
    }
}

// Text for the scheduled-backup question, "dd-<month>-yyyy hh:mm uur" with the month from the
// Dutch table. An invalid time, or one before the cut-off date, gives "Nooit / Onbekend".
QString BackupModule::LastBackupText(const QDateTime& last)
{
    if (!last.isValid() || last.date() < QDate(2003, 10, 18))
        return QStringLiteral("Nooit / Onbekend");
    static const char* const months[] = {"jan", "feb", "mrt", "apr", "mei", "jun",
                                         "jul", "aug", "sep", "okt", "nov", "dec"};
    return last.toString(QStringLiteral("dd-")) + QLatin1String(months[last.date().month() - 1])
        + last.toString(QStringLiteral("-yyyy hh:mm")) + QStringLiteral(" uur");
}

// Makes a backup when the interval since LastBUdatetime has passed. A missing or zero stamp is set
// to now with no backup, which starts the interval. With BUconfirm the user is asked through the
// hook and the backup goes through the save dialog. Otherwise it is written to the backup folder
// with a success message, and mailed when BUemail is set.
bool BackupModule::ScheduledBackup()
{
    settings::TYqRegistry& reg = m_env.settings->Reg();
    const QDateTime last = reg.read(keys::LastBUdatetime);
    const QDateTime current = now();
    if (!reg.exists(keys::LastBUdatetime) || settings::toOleDate(last) == 0) {
        reg.write(keys::LastBUdatetime, current);
        return false;
    }
    if (!BackupDue(reg.read(keys::BUinterval), last, current))
        return false;
    if (reg.read(keys::BUconfirm)) {
        const QString text = texts::format(
            QStringLiteral("U laatste %s database backup is gemaakt op \r\n\r\n%s\r\n\r\nVolgens uw instellingen dient u nu "
                           "een nieuwe database\r\nbackup te maken. Klik op Ok om door te gaan of op\r\nCancel/Annuleer om "
                           "de database backup over te slaan.\r\n\r\nKlik op Instellingen om nu uw Database back-up "
                           "instellingen\r\naan te passen."),
            {m_env.applicationTitle, LastBackupText(last)});
        // Without a confirm hook nothing is backed up.
        if (!m_env.confirmScheduledBackup || !m_env.confirmScheduledBackup(text))
            return false;
        return BackupWithDialog(QStringLiteral("Maak Database back-up"), QStringLiteral(".ebu"), false, true);
    }
    const QString file = m_env.global->backupFolder() + BackupFileName();
    if (!WriteBackup(file, QStringLiteral("Automatische database back-up...."), true, reg.read(keys::ImagesInBU), true))
        return false;
    if (reg.read(keys::BUemail))
        MailBackup(file);
    return true;
}

// Reads the on-disk structure version from the first 20 bytes. Returns 0 when the file cannot be
// read, is shorter, or does not start with page type 1. Otherwise it takes bytes 18 and 19
// little-endian and clears the top bit: 0x0C, 0x80 give 0x800C, then 12.
int BackupModule::OdsMajorVersion(const QString& databaseFile)
{
    QFile f(databaseFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = f.read(20);
    if (header.size() < 20 || header.at(0) != 1) // page type 1: the header page
        return 0;
    const unsigned ods = unsigned(uchar(header.at(18))) | (unsigned(uchar(header.at(19))) << 8);
    return int(ods & 0x7FFF);
}

// Restore entry: checks, confirms and lets the user pick an archive, then makes an automatic
// safety backup without reopening, so the database stays closed into the restore. If the safety
// backup fails, the database is opened again and nothing is restored.
bool BackupModule::RestoreWithDialog()
{
    TJQglobalDmod& g = *m_env.global;
    if (!MaintenanceAllowed(false))
        return false;
    if (!g.NoOtherUsers()) {
        dialogs().error(QStringLiteral("Back-up terugzetten kan alleen als er\r\ngeen andere gebruikers actief zijn\r\n"
                                       "(zie. Window|Netwerk gebruiks-status)"));
        return false;
    }
    const QString question =
        QStringLiteral("Weet u zeker dat u een back-up wilt terugzetten?\r\nZorg dat alle andere programma\"s eerst zijn "
                       "afgesloten om storingen te vermijden.\r\nEr wordt tijdens het terugzetten een extra database back-up "
                       "gemaakt voor het geval er problemen optreden tijdens/na deze actie zoals computer- of stroomstoring. "
                       "In dat geval kunt u uw database vanuit deze back-up weer terugzetten.")
        + QStringLiteral("\r\n\r\nKlik op Ok om door te gaan; Annuleer/Cancel om af te breken.");
    if (!dialogs().confirm(question))
        return false;
    BackupFileRequest request;
    request.title = QStringLiteral("Selecteer back-up bestand....");
    request.defaultExtension = QStringLiteral(".ebu");
    request.filter = QStringLiteral("Kolvanta EAB database back-up (*.ebu)|*.ebu");
    request.folder = g.backupFolder();
    const QString file = m_env.chooseOpenFile ? m_env.chooseOpenFile(request) : QString();
    if (file.isEmpty())
        return false;
    // Only with a good safety copy is the database replaced.
    QString safety;
    if (!BackupWithDialog(QStringLiteral("Maak eerst database Back-up"), QStringLiteral(".ebu"), true, false, &safety)) {
        g.OpenDatabase(true, 2);
        return false;
    }
    // Kept in the member while RestoreBackup runs so its failure message can name the safety copy;
    // cleared right after.
    m_safetyBackup = safety;
    const bool restored = RestoreBackup(file);
    m_safetyBackup.clear();
    // The settings windows read their values again; the backup folder stays the archive's.
    const QString folder = g.backupFolder();
    if (m_env.reloadSettings)
        m_env.reloadSettings();
    g.setBackupFolder(folder);
    return restored;
}

// Runs restoreArchive under the busy flag, a wait cursor and a cancellable progress box, turning
// exceptions into error boxes. reopenAfterRestore runs whether or not anything was restored, so a
// failed restore still reopens the user's database. A restore whose result cannot be opened or
// upgraded is turned into a failure with advice.
bool BackupModule::RestoreBackup(const QString& fileName)
{
    TJQglobalDmod& g = *m_env.global;
    kv::Progress& progress = g.progressBox();
    const bool wasBusy = g.busy();
    g.setBusy(true);
    bool restored = false;
    {
        util::WaitCursor wait;
        progress.setCaption(QStringLiteral("Terugzetten database back-up...."));
        progress.setRange(0, 100);
        progress.setPosition(0);
        progress.setCancelVisible(true);
        progress.show();
        try {
            restored = restoreArchive(fileName);
        } catch (const zip::ZipError& e) {
            tell().error(QStringLiteral("Fout tijdens UNZIPPEN database, melding: \r\n") + e.message());
        } catch (const std::exception& e) {
            tell().error(ui::exceptionMessage(e));
        }
        progress.hide();
        progress.setCancelVisible(false);
    }
    if (!reopenAfterRestore(restored) && restored) {
        // The user's database has been replaced by one the program cannot use: never a success.
        restored = false;
        tell().error(
            QStringLiteral("De back-up is teruggezet, maar de teruggezette database kan niet worden geopend of bijgewerkt.\r\n")
            + (m_safetyBackup.isEmpty()
                   ? QStringLiteral("Zet een eerdere back-up terug met \"Back-up terugzetten\".")
                   : texts::format(QStringLiteral("Uw database van voor het terugzetten staat in de extra back-up\r\n%s\r\n"
                                                  "Zet die terug met \"Back-up terugzetten\"."),
                                   {QDir::toNativeSeparators(m_safetyBackup)})));
    }
    g.setBusy(wasBusy);
    return restored;
}

// Opens the database after a restore, or returns true without opening when the program is
// terminating. Errors are shown inside and never thrown. The result is whether the database ended
// up open, with the upgrade done after a restore. Code lists are imported only after a restore
// that opened.
bool BackupModule::reopenAfterRestore(bool restored)
{
    TJQglobalDmod& g = *m_env.global;
    if (kv::terminationRequested())
        return true;
    // Each step shows what went wrong; nothing of it leaves the command.
    const auto shown = [&](const std::function<void()>& step) {
        try {
            step();
            return true;
        } catch (const db::DbError& e) {
            return g.ShowOpenError(e, m_env.applicationTitle);
        } catch (const schema::ForeignDatabaseError& e) {
            dialogs().error(schema::foreignDatabaseText(g.configuredParams().database, e, m_env.applicationTitle));
        } catch (const std::exception& e) {
            dialogs().error(ui::exceptionMessage(e));
        }
        return false;
    };
    // The restored database is brought to this program's version; the user's own, when nothing was restored, is
    // opened again as it was.
    const bool upgraded = !restored || shown([&] {
        if (!g.JQDatabase().isOpen())
            g.JQDatabase().open(g.configuredParams());
        g.RunUpgrade();
    });
    // A second pass of the open may upgrade as well; a database that did not open was told about once.
    if (upgraded || g.JQDatabase().isOpen())
        shown([&] { g.OpenDatabase(true, 2); });
    // A failed upgrade makes the result false even when the second open worked.
    const bool open = upgraded && g.JQDatabase().isOpen();
    if (restored && open && m_env.importCodeLists)
        m_env.importCodeLists();
    return open;
}

// Restores from the archive and returns false after showing why. The database is unpacked and,
// from a .fbk, restored by the service into a new hidden file in the database's folder, then
// validated. Only after the message files are unpacked is it renamed over the old file; the
// pictures and, on request, the settings follow. Up to that rename, every failure leaves the
// current database in place.
bool BackupModule::restoreArchive(const QString& fileName)
{
    TJQglobalDmod& g = *m_env.global;
    kv::Progress& progress = g.progressBox();
    zip::ZipReader archive(fileName);
    const QString fbkEntry = QString::fromLatin1(kDatabaseEntry);
    // Two kinds of database entry exist: the service backup under the fixed name, or a raw
    // database file named JQEAB.FDB; the backup entry wins when both are present.
    const int fbkIndex = archive.indexOf(fbkEntry, Qt::CaseInsensitive);
    const int fdbIndex = archive.indexOf(QStringLiteral("JQEAB.FDB"), Qt::CaseInsensitive);
    const bool hasIni = archive.indexOf(QString::fromLatin1(schema::kDbaseIniName), Qt::CaseInsensitive) >= 0;
    // Without a database entry, an old-format marker gets advice, a missing ini means no archive
    // of this program, and otherwise the user may restore the settings only.
    if (fbkIndex < 0 && fdbIndex < 0) {
        if (archive.indexOf(QStringLiteral("UDBlandcodes.DB"), Qt::CaseInsensitive) >= 0) {
            tell().error(QStringLiteral(
                "Geen geldige Kolvanta 10.1 backup.\r\n\r\nOude back-ups van voor versie 10.1\r\nkunt u terugzetten met een "
                "10.0.x.x versie\r\nvan het programma en dan in 10.1 importeren middels de\r\n\"Importeer oude BDE versie "
                "database\" optie onder\r\nBestand menu / Database beheer"));
            return false;
        }
        if (!hasIni) {
            tell().error(QStringLiteral("Geen geldig Kolvanta backup bestand."));
            return false;
        }
        if (!tell().confirm(QStringLiteral("Deze backup file bevat alleen locale instellingen en geen database. Klik Ok "
                                              "om deze instellingen terug te zetten of Annuleer om af te breken.")))
            return false;
    }
    const db::ConnectParams params = g.configuredParams();
    // A server on this computer ("host/port:path") keeps its database in a file here as well: the restore
    // goes through the server into a new file beside it, which then replaces the database.
    const bool embedded = g.IsEmbeddedConnection();
    // Example: "srv/3050:/data/x.fdb" gives the prefix "srv/3050:" and the file "/data/x.fdb"; an
    // embedded connection keeps the whole name as the file.
    const qsizetype colon = embedded ? -1 : params.database.indexOf(u':');
    const QString serverPrefix = colon > 0 ? params.database.left(colon + 1) : QString();
    const QString database = params.database.mid(serverPrefix.size());
    const bool hasDatabase = fbkIndex >= 0 || fdbIndex >= 0;
    // The database is replaced only where this process can reach its file: an embedded connection,
    // or a local server whose file exists.
    const bool restoreDatabase = hasDatabase && (embedded || (DatabaseIsLocal() && QFileInfo::exists(database)));
    if (hasDatabase && !restoreDatabase) {
        tell().error(QStringLiteral("De database staat op een Firebird server: zet de database op de server terug "
                                       "met gbak.\r\nAlleen de locale instellingen en beelden worden teruggezet."));
        // tell() hid the progress box, so it is shown again for the rest of the restore.
        progress.show();
    }
    // Counted before the close, as in writeArchive.
    const int tables = g.JQDatabase().isOpen() ? userTableCount(g.JQDatabase()) : 0;
    g.CloseDatabase(false);
    QDir().mkpath(m_env.dbaseFolder);
    // Leftovers are cleared in the database's folder only when that file is on this computer, and
    // in the pictures folder.
    if (DatabaseIsLocal())
        removeLeftovers(QFileInfo(database).absolutePath());
    removeLeftovers(m_env.picturesFolder ? m_env.picturesFolder() : QString());

    // The database first, into a new file beside the old one; it replaces the old one only when complete.
    QString newDatabase;
    // Deletes the new database file on every way out until the rename over the old one clears
    // newDatabase.
    struct Remove
    {
        QString* path;
        ~Remove()
        {
            if (!path->isEmpty())
                QFile::remove(*path);
        }
    } removeNew{&newDatabase};
    if (restoreDatabase) {
        const QString folder = QFileInfo(database).absolutePath();
        // The work folder sits beside the database so the later renames stay on one file system,
        // and its hidden name lets removeLeftovers clear it after a kill; QTemporaryDir deletes it
        // when the block ends.
        QTemporaryDir work(withSlash(folder) + QStringLiteral(".kv-restore-XXXXXX"));
        if (!work.isValid()) {
            tell().error(QStringLiteral("Kan geen tijdelijke map maken in ") + folder);
            return false;
        }
        // Only the one database entry is unpacked, without its folders, and within the text-ratio
        // bound.
        zip::ExtractOptions only;
        const QString entryName = archive.entries().at(fbkIndex >= 0 ? fbkIndex : fdbIndex).name;
        only.select = [&entryName](const zip::ZipEntry& e) { return e.name == entryName; };
        only.keepFolders = false;
        only.progress = &progress;
        only.maxTotalSize = unpackBound(fileName, kTextRatio);
        progress.setPosition(0);
        const zip::ZipResult unpacked = archive.extract(work.path(), only);
        // An extraction that succeeds but writes nothing also fails, since written.first() is used
        // next.
        if (!unpacked.succeeded() || unpacked.written.isEmpty()) {
            if (progress.cancelled() || kv::terminationRequested())
                tell().warning(kCancelledText);
            else
                tell().error(QStringLiteral("Uitpakken database mislukt.\r\n\r\nfoutmelding:\r\n\r\n") + unpacked.message);
            return false;
        }
        // The new name is only reserved here; the service restore or the rename creates the file.
        newDatabase = freshName(folder, QStringLiteral(".fdb"));
        if (fbkIndex >= 0) {
            progress.setCaption(QStringLiteral("Terugzetten database back-up...."));
            db::ConnectParams target = params;
            target.database = serverPrefix + newDatabase;
            try {
                // The service restores through the same server prefix into the new file, moving
                // the progress from 0 to 90.
                db::runServiceWithProgress(progress, target, tables, 0, 90, [&](db::ServiceManager& svc) {
                    svc.restore(unpacked.written.first(), false);
                });
            } catch (const db::DbError& e) {
                // A cancel shows only the cancel text; any other error ends with the line that the
                // database is unchanged.
                tell().error(db::isCancelError(e) ? kCancelledText
                                                     : db::userMessage(e, QStringLiteral("Terugzetten database mislukt, melding: \r\n"))
                                    + QStringLiteral("\r\nUw huidige database is niet veranderd."));
                return false;
            }
        } else {
            // A raw database file must have structure version 12; a header that cannot be read
            // shows as 0.
            const int ods = OdsMajorVersion(unpacked.written.first());
            if (ods != 12) {
                tell().error(texts::format(
                    QStringLiteral("De database in deze back-up heeft een formaat (ODS %d) dat Firebird 3 niet kan openen.\r\n"
                                   "Zet de database eerst om met gbak: een back-up met Firebird 2.5 en een restore met "
                                   "Firebird 3.\r\nUw huidige database is niet veranderd."),
                    {ods}));
                return false;
            }
            QString error;
            // The raw file is moved out of the work folder before that folder is deleted.
            if (!renameOver(unpacked.written.first(), newDatabase, &error)) {
                tell().error(QStringLiteral("Uitpakken database mislukt.\r\n\r\nfoutmelding:\r\n\r\n") + error);
                return false;
            }
        }
        // Only a whole database of this program replaces the user's.
        db::ConnectParams check = params;
        check.database = serverPrefix + newDatabase;
        // Database triggers stay off while the restored file is checked, so none of its own code
        // runs.
        check.noDatabaseTriggers = true;
        const QString refused = refuseRestored(check, newDatabase);
        if (!refused.isEmpty()) {
            tell().error(refused);
            return false;
        }
    }

    // The message files and JQDBase.ini; nothing else goes into the database folder.
    zip::ExtractOptions files;
    // Takes only plain message-file entries outside the pictures: no folders, no picture entries
    // and nothing with "images" in its path.
    files.select = [](const zip::ZipEntry& e) {
        return !e.isDir && !isPictureEntry(e.name) && !e.name.contains(QLatin1String("images"), Qt::CaseInsensitive)
            && zip::matchesAnyMask(e.name, kMessageMasks);
    };
    files.maxTotalSize = unpackBound(fileName, kTextRatio);
    const zip::ZipResult extracted = archive.extract(m_env.dbaseFolder, files);
    // The user may accept a failed unpack of these files; refusing still keeps the old database,
    // since the guard deletes the new one.
    if (!extracted.succeeded()
        && !tell().confirm(QStringLiteral("Uitpakken database mislukt.\r\n\r\nfoutmelding:\r\n\r\nKlik Ok om verder te gaan "
                                             "met uitpakken of Annuleer om af te breken.\r\n")
                              + extracted.message))
        return false;
    if (!newDatabase.isEmpty()) {
        QString error;
        // Replaces the old database file; clearing newDatabase afterwards stops the guard from
        // deleting it.
        if (!renameOver(newDatabase, database, &error)) {
            tell().error(QStringLiteral("De teruggezette database kan de huidige niet vervangen: ") + error);
            return false;
        }
        newDatabase.clear();
        // Until the upgrade writes it, the restored database has no version of this program.
        schema::writeIniValue(g.iniFileName(), QStringLiteral("DBase"), QStringLiteral("Version"), QString());
    }

    // Pictures, only into the picture folder.
    qint64 pictureBytes = 0;
    for (const zip::ZipEntry& e : archive.entries())
        if (!e.isDir && !e.isSymlink && isPictureEntry(e.name) && zip::matchesAnyMask(e.name, kPictureMasks))
            pictureBytes += e.size;
    const QString pictures = m_env.picturesFolder ? m_env.picturesFolder() : QString();
    if (pictureBytes > 0 && !pictures.isEmpty()) {
        progress.setCaption(QStringLiteral("Beelden ophalen uit back-up"));
        if (tell().yesNo(texts::format(QStringLiteral("Wilt u ook de beelden uit de back-up terugzetten.\r\n(totaal ca. %n Mb)"),
                                          {double(pictureBytes) / 1000000.0}))) {
            progress.show();
            QDir().mkpath(pictures);
            // The pictures are unpacked into a hidden work folder inside the pictures folder and
            // then moved into place; an invalid work folder counts as a fatal extraction.
            QTemporaryDir work(withSlash(pictures) + QStringLiteral(".kv-restore-XXXXXX"));
            zip::ExtractOptions images;
            images.select = [](const zip::ZipEntry& e) { return isPictureEntry(e.name) && zip::matchesAnyMask(e.name, kPictureMasks); };
            images.progress = &progress;
            images.maxTotalSize = unpackBound(fileName, kPictureRatio);
            zip::ZipResult got;
            if (work.isValid())
                got = archive.extract(work.path(), images);
            else
                got.outcome = zip::Outcome::Fatal;
            // Our archives keep the pictures under "beelden/"; older ones at the top.
            const QString base = withSlash(work.path());
            for (const QString& path : got.written) {
                // Example: "<work>/<prefix>a/b.jpg" becomes "<pictures>/a/b.jpg", and a picture at
                // the top keeps its name. A failed move is not reported.
                QString relative = path.mid(base.size());
                if (relative.startsWith(QLatin1String(kPicturesPrefix), Qt::CaseInsensitive))
                    relative = relative.mid(qsizetype(qstrlen(kPicturesPrefix)));
                const QString target = withSlash(pictures) + relative;
                QDir().mkpath(QFileInfo(target).absolutePath());
                renameOver(path, target, nullptr);
            }
            if (!got.succeeded()
                && !tell().confirm(QStringLiteral("Uitpakken beelden mislukt.\r\n\r\nfoutmelding:\r\n\r\nKlik Ok om verder "
                                                     "te gaan met uitpakken of Annuleer om af te breken.\r\n")
                                      + got.message))
                return false;
        }
    }

    // The answer defaults to No. The settings come from the ini just unpacked, only if the archive
    // had one, and kRestoreSkipList keeps this installation's own keys.
    if (tell().yesNo(QStringLiteral("Wilt u ook alle instellingen uit de back-up terugzetten?\r\nDit zijn o.a. internet/EAB "
                                       "instellingen, voorkeuren etc.\r\n\r\nDit is alleen aanbevolen als u een back-up "
                                       "terugzet op\r\neen nieuwe installatie van het programma op\r\nbijvoorbeeld een nieuwe "
                                       "PC.\r\nAls u het niet weet, antwoord dan Nee/No."),
                        ui::Button::No)) {
        settings::IniFile ini;
        if (hasIni && ini.load(g.iniFileName()) && ini.sectionExists(kSettingsSection))
            m_env.settings->Reg().importIniSection(kSettingsSection, ini, kRestoreSkipList);
        else
            tell().warning(QStringLiteral("Geen instellingen bestand in back-up gevonden"));
    }
    // The archive's folder becomes the backup folder; RestoreWithDialog keeps it across its
    // settings reload.
    g.setBackupFolder(withSlash(QFileInfo(fileName).absolutePath()));
    return true;
}

// Checks the restored file before it may replace the database, returning an empty string to accept
// it or the message to show. It is first validated in a separate process under a time limit. Then,
// opened here, it must be writable and pass the schema inspection, after which the program's own
// code is written into it. Database errors become a refusal; other exceptions go to the caller.
QString BackupModule::refuseRestored(const db::ConnectParams& check, const QString& file)
{
    const QString unchanged = QStringLiteral("\r\nUw huidige database is niet veranderd.");
    kv::Progress& progress = m_env.global->progressBox();
    progress.setCaption(QStringLiteral("Controleren teruggezette database...."));
    // The engine can hang on a damaged file for good: it is validated in a process that is stopped
    // when its time is up, and opened here only when whole.
    const std::chrono::milliseconds limit =
        m_env.validationTimeLimit.count() > 0 ? m_env.validationTimeLimit : db::validationTimeLimit(file);
    // The limit is the environment's when positive, else one that validationTimeLimit derives from
    // the file; cancel, timeout and failure each return their own refusal.
    const db::HelperValidation validation = db::validateInHelper(check, limit, &progress, m_env.databaseValidator);
    switch (validation.outcome) {
    case db::HelperValidation::Outcome::Cancelled:
        return kCancelledText;
    case db::HelperValidation::Outcome::TimedOut:
        return texts::format(QStringLiteral("De controle van de database in deze back-up was niet binnen %d seconden klaar "
                                            "en is gestopt: de database kan beschadigd zijn en is niet teruggezet."),
                             {int(std::chrono::duration_cast<std::chrono::seconds>(limit).count())})
            + unchanged;
    case db::HelperValidation::Outcome::Failed:
        return QStringLiteral("De database in deze back-up kon niet worden gecontroleerd.\r\n") + validation.message + unchanged;
    case db::HelperValidation::Outcome::Done:
        break;
    }
    // A validation that ran but found errors refuses the file; its lines go to the log, not into
    // the message.
    if (DatabaseMaintenance::ReportsErrors(validation.lines)) {
        qCWarning(lcRestore).noquote() << "the validation of" << file << "found:" << validation.lines.join(u'\n');
        return QStringLiteral("De database in deze back-up is beschadigd: Firebird vond fouten bij de controle.") + unchanged;
    }
    try {
        // A database set read-only would refuse every change after the restore.
        db::ServiceManager(check).setReadWrite();
        db::Connection restored;
        restored.open(check);
        // Code of another would run at the first start of the program (a trigger, a computed column, a procedure
        // the upgrade calls), and could refuse it, change the user's data or never end; a schema made otherwise
        // (a key, a type, a default) would take or keep rows the program relies on having or not.
        const schema::SchemaFindings findings = schema::inspectDatabase(restored);
        if (findings.refused())
            return QStringLiteral("De database in deze back-up is niet herkend als een %1 database").arg(m_env.applicationTitle)
                + schema::findingsText(findings.missing, findings.code, findings.differing, QStringLiteral("het programma"))
                + u'.' + unchanged;
        // What the engine runs is the program's own code, whatever the file keeps under its names.
        schema::renewProgramCode(restored, findings);
        restored.close();
    } catch (const db::DbError& e) {
        qCWarning(lcRestore).noquote() << "opening" << file << "failed:" << e.message();
        return QStringLiteral("De database in deze back-up kan niet worden geopend: Firebird weigert het bestand.") + unchanged;
    }
    return {};
}

} // namespace kv::core
