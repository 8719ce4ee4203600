#pragma once

#include "platform/db/connection.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <iosfwd>

namespace kv {
class Progress;
}

namespace kv::db {

// The engine's full validation of a database (as gfix -v -full, reporting only) in a helper process.
// The engine can hang for good on a damaged file inside the process that opened it; a helper process is
// killed when its time is up, so the program itself never waits for ever on a file it does not know.
struct HelperValidation
{
    enum class Outcome { Done, TimedOut, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    QStringList lines; // what the validation reported (Done)
    QString message;   // why it could not run (Failed), a Dutch sentence; the system's words went to the log
};

// How long the validation of a database file may take: a generous floor, and more for a larger file.
std::chrono::milliseconds validationTimeLimit(const QString& file);

// Validates params.database in the helper program (validationHelper() when helper is empty). The helper is
// killed when timeLimit has passed, on progress's "Annuleer" or on a termination signal.
HelperValidation validateInHelper(const ConnectParams& params, std::chrono::milliseconds timeLimit, kv::Progress* progress,
                                  const QString& helper = {});

// The helper program: beside this program, or else the one this build made.
QString validationHelper();

// The engine's log files this process can read (where a validation reports each error as it finds it).
QStringList engineLogs();

// The helper's own work: reads the database, the user and the password as three lines from in, validates,
// writes the validation's lines to out and a failure to err. A validation that reports errors in the engine's
// log is stopped there. The report ends with a line of its own, without which the program takes it for none.
// Returns the helper's exit code.
int runValidationHelper(std::istream& in, std::ostream& out, std::ostream& err);

} // namespace kv::db
