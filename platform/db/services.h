#pragma once

#include "platform/db/connection.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace kv {
class Progress;
}

namespace kv::db {

// The Firebird services manager for one database: the embedded engine's for a local file,
// the server's for "host/port:path". Each call returns the service's output lines or throws DbError.
// File names travel as UTF-8 whatever the process locale is.
//
// A running call hands each output line to the line handler as it comes (backup and restore report
// every table and every 20000 records) and looks for a cancel several times a second: the cancel check
// or a termination signal. A cancelled call ends the service's work, waits until the service let go of
// its files and throws the cancel error (isCancelError). What a cancelled backup or restore wrote is
// then incomplete: callers write into a new file and remove it.
class ServiceManager
{
public:
    using LineHandler = std::function<void(const QString& line)>;
    using CancelCheck = std::function<bool()>;

    // params.database names the database the calls act on; user and password log in to the manager.
    explicit ServiceManager(const ConnectParams& params);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    enum class Garbage { Collect, Leave };
    // gbak-style backup to a file (on the server's side for a server database). Leave skips the collection of
    // old row versions (gbak -g), which the engine's sweep then does; the backup holds the same rows.
    QStringList backup(const QString& backupFile, Garbage garbage = Garbage::Collect);
    // Restores a backup file as the database; replace overwrites an existing file, otherwise it must not exist.
    QStringList restore(const QString& backupFile, bool replace);
    // Validates the database (no attachment may be open); full checks record structures too,
    // readOnly reports without mending.
    QStringList validate(bool full = true, bool readOnly = true);
    // Mends what validation found (gfix -mend -full): damaged records and pages are released, so that a
    // backup of the database can then be made.
    QStringList mend();
    // Single-user shutdown (only the owner or SYSDBA may attach, one attachment), effective at once.
    QStringList shutdown();
    // Back to normal operation after a shutdown.
    QStringList bringOnline();
    // Lets the database take changes again after it was set read-only (gfix -mode read_write).
    QStringList setReadWrite();

    // Called on the thread that runs the call.
    void setLineHandler(LineHandler handler);
    void setCancelCheck(CancelCheck check);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Runs call on a worker thread (runCancellable) with a services manager for params: progress moves
// from `from` to `to` as the service reports the data of each of expectedTables tables, and its
// "Annuleer" or a termination signal stops the service (the call then throws the cancel error).
void runServiceWithProgress(kv::Progress& progress, const ConnectParams& params, int expectedTables, double from,
                            double to, const std::function<void(ServiceManager&)>& call);

} // namespace kv::db
