#include "platform/db/validationhelper.h"

#include "platform/db/cancellable.h"
#include "platform/db/dberror.h"
#include "platform/db/fbinternal.h"
#include "platform/db/services.h"

#include "kv_helpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <condition_variable>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

namespace kv::db {

Q_LOGGING_CATEGORY(lcCheck, "kv.dbcheck")

namespace {

constexpr char kHelperName[] = "kolvanta-eab-dbcheck";
// The helper's last line: the validation ran to its end (or was stopped at its first errors).
constexpr char kReportEnd[] = "kolvanta-eab-dbcheck: controle uitgevoerd";
// How often the wait for the helper looks at the cancel and the clock.
constexpr int kWaitSliceMs = 100;
// How often the helper looks in the engine's log for errors of its validation.
constexpr int kLogLookMs = 100;
// The status with which a validation that found errors ends ("Summary of validation errors", gfix's
// message 24); its text lists what was found.
constexpr long kValidationSummary = 335740952L;

void stop(QProcess& process)
{
    process.kill();
    process.waitForFinished(10000);
}

// Why the helper could not be started, in Dutch; the system's words go to the log.
QString startFailure(const QString& program, const QProcess& process)
{
    qCWarning(lcCheck).noquote() << "starting" << program << "failed:" << process.errorString();
    const QFileInfo file(program);
    if (!file.exists())
        return QStringLiteral("Het controleprogramma %1 ontbreekt; installeer het programma opnieuw.")
            .arg(QDir::toNativeSeparators(program));
    if (!file.isExecutable() || process.errorString().contains(QLatin1String("Permission denied")))
        return QStringLiteral("Het controleprogramma %1 mag niet worden gestart (het bestand heeft geen rechten om te "
                              "worden uitgevoerd).")
            .arg(QDir::toNativeSeparators(program));
    return QStringLiteral("Het controleprogramma %1 kon niet worden gestart.").arg(QDir::toNativeSeparators(program));
}

// The engine's log as a validation writes into it: an entry per error found ("Database: <file>" and on the
// next line "Error: ..."), as it goes. Reads what was added after it was made.
class EngineLogWatch
{
public:
    explicit EngineLogWatch(const QString& database)
    {
        const QFileInfo file(database);
        m_names << file.absoluteFilePath();
        if (!file.canonicalFilePath().isEmpty())
            m_names << file.canonicalFilePath();
        for (const QString& log : engineLogs())
            m_logs.push_back({log, QFileInfo(log).size(), {}});
    }

    // The errors about the database written since the last look.
    QStringList newErrors()
    {
        QStringList errors;
        for (Log& log : m_logs) {
            QFile f(log.path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            if (f.size() < log.offset) // started anew
                log.offset = 0;
            if (!f.seek(log.offset))
                continue;
            // Enough to find an error; a log that grows faster is read on at the next look.
            constexpr qint64 kMostPerLook = 4 * 1024 * 1024;
            log.pending += f.read(kMostPerLook);
            log.offset = f.pos();
            const qsizetype end = log.pending.lastIndexOf('\n');
            if (end < 0)
                continue;
            for (const QByteArray& raw : log.pending.left(end).split('\n')) {
                const QString line = QString::fromUtf8(raw).trimmed();
                if (line.startsWith(QLatin1String("Database: ")))
                    log.ours = m_names.contains(line.mid(10).trimmed());
                else if (log.ours && line.startsWith(QLatin1String("Error: ")))
                    errors << line;
            }
            log.pending.remove(0, end + 1);
        }
        return errors;
    }

private:
    struct Log
    {
        QString path;
        qint64 offset = 0;
        QByteArray pending;
        bool ours = false;
    };
    QStringList m_names;
    std::vector<Log> m_logs;
};

// The validation on a thread of its own, so that the helper can look at the engine's log meanwhile.
struct ValidationRun
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QStringList lines;
    std::optional<DbError> error;
};

} // namespace

QString validationHelper()
{
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + u'/' + QLatin1String(kHelperName);
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(KV_VALIDATION_HELPER_BUILD_PATH);
}

std::chrono::milliseconds validationTimeLimit(const QString& file)
{
    constexpr qint64 kFloorSeconds = 120;
    constexpr qint64 kBytesPerSecond = qint64(1024) * 1024;
    return std::chrono::seconds(kFloorSeconds + QFileInfo(file).size() / kBytesPerSecond);
}

QStringList engineLogs()
{
    const char* folder = fb::master()->getConfigManager()->getDirectory(Firebird::IConfigManager::DIR_LOG);
    if (!folder || !*folder)
        return {};
    QStringList logs;
    const QDir dir(QFile::decodeName(folder));
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("firebird*.log")}, QDir::Files | QDir::Readable))
        logs << file.absoluteFilePath();
    return logs;
}

HelperValidation validateInHelper(const ConnectParams& params, std::chrono::milliseconds timeLimit, kv::Progress* progress,
                                  const QString& helper)
{
    HelperValidation result;
    const QString program = helper.isEmpty() ? validationHelper() : helper;
    runCancellable({}, progress, [&](WorkControl& control) {
        // The helper's engine keeps its shared locks (lock table, trace) in a folder of its own, removed once the
        // helper has ended: a helper ended halfway through the engine's work (killed, timed out, or ending itself
        // under a validation) would otherwise leave a lock held for every process that uses the engine here. The
        // file itself stays guarded: an engine of another lock folder cannot open a file this one has open.
        QTemporaryDir locks(QDir::tempPath() + QStringLiteral("/kolvanta-eab-dbcheck-XXXXXX"));
        if (!locks.isValid()) {
            qCWarning(lcCheck).noquote() << "no lock folder for the check:" << locks.errorString();
            result.message = QStringLiteral("Er kon geen tijdelijke map voor de controle worden gemaakt in %1.")
                                 .arg(QDir::toNativeSeparators(QDir::tempPath()));
            return;
        }
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), locks.path());
        process.setProcessEnvironment(environment);
        // The helper ends with the thread that starts it, which waits for it here: a program killed while the
        // engine hangs in the helper leaves nothing behind.
        const pid_t parent = ::getpid();
        process.setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
        });
        process.start(program, {});
        if (!process.waitForStarted(30000)) {
            result.message = startFailure(program, process);
            stop(process);
            return;
        }
        // The password travels on the helper's input, never on its command line.
        process.write(params.database.toUtf8() + '\n' + params.user.toUtf8() + '\n' + params.password.toUtf8() + '\n');
        process.closeWriteChannel();
        const QDeadlineTimer deadline(timeLimit);
        while (!process.waitForFinished(kWaitSliceMs)) {
            if (process.state() == QProcess::NotRunning)
                break;
            if (control.cancelRequested()) {
                stop(process);
                result.outcome = HelperValidation::Outcome::Cancelled;
                return;
            }
            if (deadline.hasExpired()) {
                stop(process);
                result.outcome = HelperValidation::Outcome::TimedOut;
                return;
            }
        }
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError()).trimmed();
        if (!err.isEmpty())
            qCWarning(lcCheck).noquote() << program << "reported:" << err;
        QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        for (QString& line : lines)
            if (line.endsWith(u'\r'))
                line.chop(1);
        if (process.exitStatus() != QProcess::NormalExit) {
            result.message = QStringLiteral("De controle is onverwacht gestopt.");
        } else if (process.exitCode() != 0) {
            result.message = err.isEmpty() ? QStringLiteral("De controle eindigde met code %1.").arg(process.exitCode())
                                           : QStringLiteral("Firebird kon de database niet controleren.");
        } else if (lines.isEmpty() || lines.constLast() != QLatin1String(kReportEnd)) {
            // Without its last line the helper did not validate: nothing it says counts.
            qCWarning(lcCheck).noquote() << program << "ended without its report:" << out;
            result.message = QStringLiteral("Het controleprogramma gaf geen volledig verslag.");
        } else {
            lines.removeLast();
            result.outcome = HelperValidation::Outcome::Done;
            result.lines = lines;
        }
    });
    return result;
}

int runValidationHelper(std::istream& in, std::ostream& out, std::ostream& err)
{
    std::string database;
    std::string user;
    std::string password;
    if (!std::getline(in, database) || database.empty()) {
        err << "geen database opgegeven\n";
        return 2;
    }
    std::getline(in, user);
    std::getline(in, password);
    ConnectParams params;
    params.database = QString::fromStdString(database);
    params.user = QString::fromStdString(user);
    params.password = QString::fromStdString(password);

    // A validation that finds errors may go on finding them for ever, each written into the engine's log: it is
    // stopped once it has reported errors, as the database is refused anyway.
    EngineLogWatch log(params.database);
    auto run = std::make_shared<ValidationRun>();
    std::thread([run, params] {
        QStringList lines;
        std::optional<DbError> error;
        try {
            ServiceManager svc(params);
            lines = svc.validate(true, true);
        } catch (const DbError& e) {
            error = e;
        }
        std::lock_guard lock(run->mutex);
        run->lines = lines;
        run->error = error;
        run->done = true;
        run->finished.notify_all();
    }).detach();

    QStringList reported;
    std::unique_lock lock(run->mutex);
    while (!run->done && reported.isEmpty()) {
        if (run->finished.wait_for(lock, std::chrono::milliseconds(kLogLookMs), [&run] { return run->done; }))
            break;
        lock.unlock();
        reported = log.newErrors();
        lock.lock();
    }
    if (!run->done) {
        lock.unlock();
        for (const QString& line : std::as_const(reported))
            out << line.toStdString() << '\n';
        out << kReportEnd << '\n';
        out.flush();
        err.flush();
        // The validation still runs in the engine, and an engine shut down under it may hang or crash on the
        // damaged file: the report is out, so the process ends at once and its end lets the file go.
        std::_Exit(0);
    }

    if (run->error && !run->error->hasCode(kValidationSummary)) {
        err << run->error->message().toStdString() << '\n';
        return 1;
    }
    for (const QString& line : std::as_const(run->lines))
        out << line.toStdString() << '\n';
    if (run->error)
        out << run->error->message().toStdString() << '\n';
    out << kReportEnd << '\n';
    out.flush();
    return 0;
}

} // namespace kv::db
