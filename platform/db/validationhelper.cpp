#include "platform/db/validationhelper.h"

#include "platform/db/cancellable.h"
#include "platform/db/dberror.h"
#include "platform/db/services.h"

#include "kv_helpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <istream>
#include <ostream>
#include <string>

namespace kv::db {

namespace {

constexpr char kHelperName[] = "kolvanta-eab-dbcheck";
// How often the wait for the helper looks at the cancel and the clock.
constexpr int kWaitSliceMs = 100;
// The status with which a validation that found errors ends ("Summary of validation errors", gfix's
// message 24); its text lists what was found.
constexpr long kValidationSummary = 335740952L;

void stop(QProcess& process)
{
    process.kill();
    process.waitForFinished(10000);
}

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

HelperValidation validateInHelper(const ConnectParams& params, std::chrono::milliseconds timeLimit, kv::Progress* progress,
                                  const QString& helper)
{
    HelperValidation result;
    const QString program = helper.isEmpty() ? validationHelper() : helper;
    runCancellable({}, progress, [&](WorkControl& control) {
        QProcess process;
        process.start(program, {});
        if (!process.waitForStarted(30000)) {
            result.message = process.errorString();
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
        if (process.exitStatus() != QProcess::NormalExit) {
            result.message = QStringLiteral("de controle is onverwacht gestopt");
        } else if (process.exitCode() != 0) {
            result.message = err.isEmpty() ? QStringLiteral("de controle eindigde met code %1").arg(process.exitCode()) : err;
        } else {
            result.outcome = HelperValidation::Outcome::Done;
            result.lines = out.split(u'\n', Qt::SkipEmptyParts);
            for (QString& line : result.lines)
                if (line.endsWith(u'\r'))
                    line.chop(1);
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
    try {
        ServiceManager svc(params);
        for (const QString& line : svc.validate(true, true))
            out << line.toStdString() << '\n';
        out.flush();
        return 0;
    } catch (const DbError& e) {
        if (e.hasCode(kValidationSummary)) {
            out << e.message().toStdString() << '\n';
            return 0;
        }
        err << e.message().toStdString() << '\n';
        return 1;
    }
}

} // namespace kv::db
