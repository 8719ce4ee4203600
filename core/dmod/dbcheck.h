#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv::core {

class BackupModule;
class ProgressLog;
class TJQglobalDmod;

struct MaintenanceEnvironment
{
    TJQglobalDmod* global = nullptr; // required
    BackupModule* backup = nullptr;  // the safety copy before the repair; required for it
    QString documentsFolder;         // where the check's log is saved
    std::function<QDateTime()> now;  // default: the clock
    // The log window of the check, shown; it stays open for the user after the check. Null: no window.
    std::function<ProgressLog*()> openLog;
};

// The database check and the repair of the database menu.
class DatabaseMaintenance
{
public:
    explicit DatabaseMaintenance(MaintenanceEnvironment environment);

    // Validates the whole database; the log holds what the engine found and is saved as
    // JQEAB_checklog<yymmdd-hhnnss>.txt. True when the engine reported no errors.
    bool CheckDatabase();
    // "&Controleren database": the question, a safety copy, then the check.
    bool CheckWithSafetyCopy();
    // After a safety copy: mends the database, then backs it up and restores it into a new file that
    // replaces the database only when complete. True only then.
    bool RepairDatabase();
    // The databases of the program's earlier versions need a converter that does not exist here.
    static bool OldDatabaseExists() { return false; }

    const QStringList& logLines() const { return m_lines; }
    QString lastLogFile() const { return m_logFile; }

    // Whether validation output reports errors.
    static bool ReportsErrors(const QStringList& serviceLines);

private:
    void addLine(const QString& line);
    QDateTime now() const;

    ProgressLog* m_log = nullptr;

    MaintenanceEnvironment m_env;
    QStringList m_lines;
    QString m_logFile;
};

} // namespace kv::core
