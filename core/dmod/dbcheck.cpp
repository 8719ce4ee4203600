/*
 * Runs the database check and the repair for the maintenance commands. Each command closes the
 * connection held by TJQglobalDmod and marks it busy. It then drives the shared progress box while
 * a database service runs, and at the end reopens the database unless termination was requested,
 * putting back the earlier busy state. CheckDatabase collects the report lines in m_lines and an
 * optional log window, then saves them to a timestamped text file in the documents folder.
 * CheckWithSafetyCopy and RepairDatabase first ask the user and write a backup through
 * BackupModule; when that is declined or fails, they reopen the database if it is closed and stop.
 */
#include "core/dmod/dbcheck.h"

#include "core/dmod/backup.h"
#include "core/dmod/globaldmod.h"
#include "core/util/progresslog.h"
#include "core/util/waitcursor.h"
#include "platform/db/cancellable.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/services.h"
#include "platform/db/validationhelper.h"
#include "platform/dialogs.h"
#include "platform/filefailure.h"
#include "platform/messagetexts.h"
#include "platform/progress.h"
#include "platform/termination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv::core {

namespace {

const QString kCheckCaption = QStringLiteral("Controleren database");

// The three texts fill the %s places in order, and the shared OK/Cancel line is appended after the
// formatted text.
QString safetyQuestion(const QString& what, const QString& during, const QString& like)
{
    return texts::format(QStringLiteral("Er wordt eerst een extra database back-up gemaakt\r\nvoor het verder gaan met %s.\r\n"
                                        "Dit is voor het geval er problemen optreden tijdens/na\r\n%s zoals %s.\r\n"
                                        "In dat geval kunt u uw database\r\nvanuit deze back-up weer terugzetten\r\n"
                                        "of voor reparatie naar Ostrevan e-mailen."),
                         {what, during, like})
        + QStringLiteral("\r\n\r\nKlik op Ok om door te gaan; Annuleer/Cancel om af te breken.");
}

// A database file on this computer is validated in the helper process, which stops a validation that reports
// errors without end and is killed when the engine hangs on the file. Fills found; the failure, if any.
QString validateLocalFile(const db::ConnectParams& params, kv::Progress& progress, QStringList& found)
{
    // The limit depends on the file, and a timeout reports it in whole seconds: 90500 ms is
    // truncated to 90.
    const std::chrono::milliseconds limit = db::validationTimeLimit(params.database);
    const db::HelperValidation validation = db::validateInHelper(params, limit, &progress);
    // Only Done fills found. Cancelled and TimedOut return their own texts, while Failed falls
    // through to the helper's message after the switch.
    switch (validation.outcome) {
    case db::HelperValidation::Outcome::Done:
        found = validation.lines;
        return {};
    case db::HelperValidation::Outcome::Cancelled:
        return QStringLiteral("De controle is afgebroken.");
    case db::HelperValidation::Outcome::TimedOut:
        return texts::format(QStringLiteral("Controleren database mislukt: de controle was niet binnen %d seconden klaar en is "
                                            "gestopt."),
                             {int(std::chrono::duration_cast<std::chrono::seconds>(limit).count())});
    case db::HelperValidation::Outcome::Failed:
        break;
    }
    return QStringLiteral("Controleren database mislukt: ") + validation.message;
}

} // namespace

DatabaseMaintenance::DatabaseMaintenance(MaintenanceEnvironment environment) : m_env(std::move(environment))
{
    // global is required because every method dereferences it without a check.
    Q_ASSERT(m_env.global);
}

QDateTime DatabaseMaintenance::now() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTime();
}

// Each line goes to m_lines, which becomes the saved file, and also to the log window while one is
// open.
void DatabaseMaintenance::addLine(const QString& line)
{
    m_lines << line;
    if (m_log)
        m_log->addLine(line);
}

// Any line containing "error" in any letter case counts as an error; an empty list counts as
// healthy.
bool DatabaseMaintenance::ReportsErrors(const QStringList& serviceLines)
{
    for (const QString& line : serviceLines)
        if (line.contains(QLatin1String("error"), Qt::CaseInsensitive))
            return true;
    return false;
}

bool DatabaseMaintenance::CheckDatabase()
{
    TJQglobalDmod& g = *m_env.global;
    // Cleared first so lines of an earlier check never reach this file. m_logFile stays empty
    // unless saving succeeds.
    m_lines.clear();
    m_logFile.clear();
    m_log = m_env.openLog ? m_env.openLog() : nullptr;
    if (m_log)
        m_log->begin(kCheckCaption);
    addLine(texts::format(QStringLiteral("Controleren database: %s"), {QStringLiteral("JQEAB")}));
    addLine(QStringLiteral("(dit kan enkele minuten duren)"));
    addLine(QString(53, u'='));
    addLine(QString());

    // The earlier busy state is restored at the end rather than cleared, so a caller that was
    // already busy stays busy.
    const bool wasBusy = g.busy();
    g.setBusy(true);
    bool healthy = false;
    QString failure;
    try {
        // The parameters are read before CloseDatabase, since the connection they describe is
        // closed next.
        const db::ConnectParams params = g.configuredParams();
        g.CloseDatabase(false);
        QStringList found;
        kv::Progress& progress = g.progressBox();
        progress.setCaption(kCheckCaption);
        progress.setPosition(0);
        progress.setCancelVisible(true);
        progress.show();
        try {
            // An embedded database is validated in the helper process. Otherwise the service
            // manager validates it with progress running from 0 to 100.
            if (g.IsEmbeddedConnection())
                failure = validateLocalFile(params, progress, found);
            else
                db::runServiceWithProgress(progress, params, 1, 0, 100,
                                           [&](db::ServiceManager& svc) { found = svc.validate(true, true); });
        } catch (...) {
            // Hides the box before rethrowing, so the outer handlers report their message with the
            // progress box already gone.
            progress.hide();
            progress.setCancelVisible(false);
            throw;
        }
        progress.hide();
        progress.setCancelVisible(false);
        // A failure text from validateLocalFile is not an exception. In that case the report lines
        // are not added, and healthy stays false.
        if (failure.isEmpty()) {
            for (const QString& line : std::as_const(found))
                addLine(line);
            healthy = !ReportsErrors(found);
            if (healthy)
                addLine(QStringLiteral("Geen fouten gevonden."));
        } else {
            addLine(failure);
        }
    } catch (const db::DbError& e) {
        // A cancelled check gets its own text instead of the engine's message.
        failure = db::isCancelError(e) ? QStringLiteral("De controle is afgebroken.")
                                       : db::userMessage(e, QStringLiteral("Controleren database mislukt: "));
        addLine(failure);
    } catch (const std::exception& e) {
        failure = ui::exceptionMessage(e);
        addLine(failure);
    }

    // The log is saved whether or not the check succeeded. Its name carries a timestamp in the
    // form yyMMdd-hhmmss, down to the second.
    QDir().mkpath(m_env.documentsFolder);
    const QString path = QDir(m_env.documentsFolder)
                             .filePath(QStringLiteral("JQEAB_checklog") + now().toString(QStringLiteral("yyMMdd-hhmmss"))
                                       + QStringLiteral(".txt"));
    kv::SaveFile file(path);
    bool saved = file.open(QIODevice::WriteOnly);
    if (saved) {
        // Lines are joined with CRLF, given a trailing CRLF and written as UTF-8. Only a
        // successful commit counts as saved.
        file.write((m_lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        saved = kv::commitSaveFile(file);
    }
    // These closing lines come after the file was written, so they reach the log window and
    // m_lines but not the file.
    addLine(QString());
    if (saved) {
        m_logFile = path;
        addLine(QStringLiteral("Log bestand opgeslagen in ") + path);
    } else {
        addLine(QStringLiteral("Kan log bestand ") + path + QStringLiteral(" niet opslaan"));
    }
    // From here on the user may close the window, which frees it.
    if (m_log)
        m_log->finish();
    m_log = nullptr;
    if (!kv::terminationRequested())
        g.OpenDatabase(true, 2);
    g.setBusy(wasBusy);
    // The error is shown only after the reopen and the busy reset. The result is true only when no
    // error line was reported and nothing failed.
    if (!failure.isEmpty())
        g.dialogs().error(failure);
    return healthy && failure.isEmpty();
}

bool DatabaseMaintenance::CheckWithSafetyCopy()
{
    TJQglobalDmod& g = *m_env.global;
    // Cleared before the question, so a declined question or backup leaves no lines from an
    // earlier check.
    m_lines.clear();
    if (g.dialogs().ask(ui::Icon::Information, ui::Button::Ok | ui::Button::Cancel,
                        safetyQuestion(QStringLiteral("controleren van de database"), QStringLiteral("de controle"),
                                       QStringLiteral("zoals computer- of stroomstoring")))
        != ui::Button::Ok)
        return false;
    // A missing backup module counts as a declined backup. The isOpen check reopens the database
    // if the backup attempt left it closed.
    if (!m_env.backup
        || !m_env.backup->BackupWithDialog(QStringLiteral("Maak eerst database Back-up"), QStringLiteral(".ebu"), true, false)) {
        if (!g.JQDatabase().isOpen())
            g.OpenDatabase(true, 2);
        return false;
    }
    return CheckDatabase();
}

bool DatabaseMaintenance::RepairDatabase()
{
    TJQglobalDmod& g = *m_env.global;
    // Repair needs exclusive use, so it is refused while other users are connected.
    if (!g.NoOtherUsers()) {
        g.dialogs().error(QStringLiteral("Database repareren of herrangschikken kan alleen\r\nals er geen andere gebruikers "
                                         "actief zijn\r\n(zie. Window|Netwerk gebruiks-status)"));
        return false;
    }
    if (g.dialogs().ask(ui::Icon::Information, ui::Button::Ok | ui::Button::Cancel,
                        safetyQuestion(QStringLiteral("reparatie of herrangschikken van de database"),
                                       QStringLiteral("de reparatie"), QStringLiteral("zoals computer- of stroomstoring")))
        != ui::Button::Ok)
        return false;
    if (!m_env.backup
        || !m_env.backup->BackupWithDialog(QStringLiteral("Maak eerst database Back-up"), QStringLiteral(".pbu"), true, false)) {
        if (!g.JQDatabase().isOpen())
            g.OpenDatabase(true, 2);
        return false;
    }

    const bool wasBusy = g.busy();
    g.setBusy(true);
    bool repaired = false;
    QString failure;
    kv::Progress& progress = g.progressBox();
    {
        // The wait cursor is scoped to this block, so it is gone before the reopen and the final
        // dialog.
        util::WaitCursor wait;
        progress.setCaption(QStringLiteral("Repareren database tables...."));
        progress.setRange(0, 100);
        progress.setPosition(0);
        progress.setCancelVisible(true);
        progress.show();
        progress.setPosition(10);
        QString fbk;
        QString fresh;
        try {
            const db::ConnectParams params = g.configuredParams();
            // The table count is read before closing, or is 0 when the database is already closed.
            // It sizes the progress of the backup and restore steps.
            const int tables = g.JQDatabase().isOpen() ? backupfiles::userTableCount(g.JQDatabase()) : 0;
            g.CloseDatabase(false);
            // Mend runs for every connection type and takes progress from 10 to 20. Only the
            // embedded path continues: backup from 20 to 60, then restore from 60 to 95.
            db::runServiceWithProgress(progress, params, 1, 10, 20, [](db::ServiceManager& svc) { svc.mend(); });
            if (g.IsEmbeddedConnection()) {
                // A backup and a restore rebuild every page, index and key; the result replaces the
                // database only when complete.
                const QString folder = QFileInfo(params.database).absolutePath();
                // Both temporary files get unused hidden names in the database's own folder, so
                // the final rename stays within that folder.
                fbk = backupfiles::freshName(folder, QStringLiteral(".fbk"));
                fresh = backupfiles::freshName(folder, QStringLiteral(".fdb"));
                db::runServiceWithProgress(progress, params, tables, 20, 60, [&](db::ServiceManager& svc) { svc.backup(fbk); });
                db::ConnectParams target = params;
                target.database = fresh;
                db::runServiceWithProgress(progress, target, tables, 60, 95,
                                           [&](db::ServiceManager& svc) { svc.restore(fbk, false); });
                QString error;
                // A failed rename becomes a runtime_error and is reported by the generic handler
                // below. The original database file is then left in place.
                if (!backupfiles::renameOver(fresh, params.database, &error))
                    throw std::runtime_error(error.toStdString());
                // Cleared after the rename so the cleanup below does not touch the path that now
                // holds the repaired database.
                fresh.clear();
            }
            repaired = true;
        } catch (const db::DbError& e) {
            failure = db::isCancelError(e) ? QStringLiteral("De reparatie is afgebroken; de database is niet vervangen.")
                                           : db::userMessage(e, QStringLiteral("Database reparatie mislukt, melding: \r\n"));
        } catch (const std::exception& e) {
            failure = QStringLiteral("Database reparatie mislukt, melding: \r\n") + ui::exceptionMessage(e);
        }
        // The temporary files are removed after success, failure and cancellation alike.
        if (!fbk.isEmpty())
            QFile::remove(fbk);
        if (!fresh.isEmpty())
            QFile::remove(fresh);
        progress.setPosition(100);
        progress.hide();
        progress.setCancelVisible(false);
    }
    if (!kv::terminationRequested())
        g.OpenDatabase(true, 2);
    g.setBusy(wasBusy);
    // Success shows an information box; otherwise the failure text collected above is shown as an
    // error.
    if (repaired)
        g.dialogs().information(QStringLiteral("Database reparatie (Csizes Foreign Key recreate) succesvol voltooid."));
    else
        g.dialogs().error(failure);
    return repaired;
}

} // namespace kv::core
