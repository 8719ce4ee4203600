#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv::core {

class BackupModule;
class TJQglobalDmod;

// The log window of the check (TProgressMemoForm): what the check shows while it runs.
struct MaintenanceLogView
{
    // Shown with the caption, busy, "Doorgaan" disabled, the memo empty.
    std::function<void(const QString& caption)> start;
    std::function<void(const QString& line)> addLine;
    // Not busy any more, the information hidden, "Doorgaan" enabled.
    std::function<void()> finish;
};

struct MaintenanceEnvironment
{
    TJQglobalDmod* global = nullptr; // required
    BackupModule* backup = nullptr;  // the safety copy before the repair; required for it
    QString documentsFolder;         // where the check's log is saved
    std::function<QDateTime()> now;  // default: the clock
    MaintenanceLogView log;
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

    MaintenanceEnvironment m_env;
    QStringList m_lines;
    QString m_logFile;
};

} // namespace kv::core
