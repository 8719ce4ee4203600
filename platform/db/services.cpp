/*
 * Runs actions of the Firebird services manager for one database. Each public action fills a start
 * parameter block through a callback. Private::run attaches to the manager (the embedded engine
 * for a local file, the server's otherwise), starts the action and polls its output line by line
 * until it ends or a cancel is seen. Each line goes to the line handler as it arrives and is also
 * collected for the caller. Backup and restore pass the collected lines through checkedGbakOutput,
 * which throws when the output shows gbak stopped early. runServiceWithProgress wraps a call in
 * runCancellable and turns table lines into progress positions.
 */
#include "platform/db/services.h"

#include "platform/db/cancellable.h"
#include "platform/db/fbinternal.h"
#include "platform/termination.h"

#include <QFile>

#include <ibase.h>

#include <algorithm>

namespace kv::db {

using namespace Firebird;

namespace {

// How long one query waits for an output line before the cancel is looked at again.
constexpr int kQueryTimeoutSeconds = 1;

// The lines in which gbak reports that it did not finish. The service itself then ends normally.
QStringList gbakErrors(const QStringList& lines)
{
    QStringList errors;
    for (const QString& line : lines) {
        // The line is trimmed and a leading "gbak:" is dropped before matching, so "gbak: ERROR
        // ..." and "ERROR ..." both count; the reported line keeps its prefix.
        QString text = line.trimmed();
        if (text.startsWith(QLatin1String("gbak:")))
            text = text.mid(5).trimmed();
        if (text.startsWith(QLatin1String("ERROR"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("Exiting before completion"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("Press return to reopen"), Qt::CaseInsensitive))
            errors << line.trimmed();
    }
    return errors;
}

// A backup or restore that gbak broke off fails as the engine's own errors do. gbak ends a whole one
// with its closing line (finished names it); some stops it tells only on the process's own output.
QStringList checkedGbakOutput(const QStringList& lines, QLatin1String finished)
{
    // Output passes only when no error line was found and some line contains the finishing phrase;
    // every other case throws.
    QStringList errors = gbakErrors(lines);
    const bool done = std::any_of(lines.begin(), lines.end(), [finished](const QString& line) {
        return line.contains(finished, Qt::CaseInsensitive);
    });
    if (errors.isEmpty() && done)
        return lines;
    // With no error line and no closing line, the last three lines are shown as the reason, or all
    // of them if there are fewer; e.g. 10 lines give indices 7 to 9.
    if (errors.isEmpty())
        errors = lines.mid(std::max<qsizetype>(0, lines.size() - 3));
    // Each reason line follows the message on its own CRLF-separated line.
    QString text = QStringLiteral("Firebird heeft de bewerking niet afgemaakt.");
    for (const QString& line : std::as_const(errors))
        text += QStringLiteral("\r\n") + line.trimmed();
    throw DbError(text);
}

} // namespace

// State of one manager: the connection parameters, whether calls go to the embedded engine, the
// database path without server prefix as UTF-8, and the two callbacks.
struct ServiceManager::Private
{
    ConnectParams params;
    bool embedded = false;
    QByteArray dbPath;
    LineHandler onLine;
    CancelCheck cancelCheck;

    // A process-wide termination request or the caller's check both count as a cancel; with no
    // check set, only termination does.
    bool cancelRequested() const { return kv::terminationRequested() || (cancelCheck && cancelCheck()); }
    // Starts one action and reads its output to the end.
    QStringList run(const std::function<void(fb::Status&, fb::Xpb&)>& fill);
};

// Attaches, lets fill add the action to the start block, starts it and queries until a reply has
// neither a line nor a waiting marker. It returns every non-empty line in order. Engine failures
// become DbError through toError; a cancel throws the cancel error.
QStringList ServiceManager::Private::run(const std::function<void(fb::Status&, fb::Xpb&)>& fill)
{
    // A cancel before attaching throws at once, so nothing is started.
    if (cancelRequested())
        throw DbError(QStringLiteral("De bewerking is afgebroken."), {isc_cancelled});
    fb::Status st;
    IService* svc = nullptr;
    QStringList lines;
    bool cancelled = false;
    try {
        fb::Xpb attach(st, IXpbBuilder::SPB_ATTACH);
        // Every text of the parameter blocks is UTF-8, as Qt names files.
        attach->insertTag(&st, isc_spb_utf8_filename);
        if (!params.user.isEmpty())
            attach->insertString(&st, isc_spb_user_name, params.user.toUtf8().constData());
        if (!params.password.isEmpty())
            attach->insertString(&st, isc_spb_password, params.password.toUtf8().constData());
        // For a local file the attach goes to the embedded engine through its configuration entry.
        if (embedded)
            attach->insertString(&st, isc_spb_config, fb::embeddedEngineConfig());
        // The manager name is the server prefix plus "service_mgr": a local path yields plain
        // "service_mgr", and "host/3050:path" yields "host/3050:service_mgr".
        const QByteArray manager = fb::serverPrefix(params.database).toUtf8() + "service_mgr";
        svc = fb::provider()->attachServiceManager(&st, manager.constData(), attach.length(), attach.buffer());

        fb::Xpb start(st, IXpbBuilder::SPB_START);
        // fill writes through the same throwing status, so an error it raises is caught below like
        // any engine failure.
        fill(st, start);
        svc->start(&st, start.length(), start.buffer());

        // The send block asks for a wait of one second per query: the tag, a length of 4 as two
        // bytes with the low byte first, then the timeout as a four-byte little-endian integer. A
        // query thus returns within about a second even without output, so the cancel is looked at
        // again.
        const unsigned char send[] = {isc_info_svc_timeout, 4, 0, kQueryTimeoutSeconds, 0, 0, 0};
        const unsigned char items[] = {isc_info_svc_line};
        std::vector<unsigned char> buffer(32000); // the length travels as 16 bits
        for (;;) {
            // Cancel is checked before each query, so it is noticed within about one timeout.
            if (cancelRequested()) {
                cancelled = true;
                break;
            }
            svc->query(&st, sizeof send, send, sizeof items, items, unsigned(buffer.size()), buffer.data());
            bool gotLine = false;
            bool waiting = false;
            const unsigned char* p = buffer.data();
            const unsigned char* end = p + buffer.size();
            // A reply is a list of items ended by isc_info_end. Timeout and not-ready markers
            // carry no data and only mean the service is still working. A line item has a two-byte
            // little-endian length, then that many UTF-8 bytes. Any other item, or a length that
            // would run past the buffer, stops parsing this reply.
            while (p < end && *p != isc_info_end) {
                const unsigned char item = *p++;
                if (item == isc_info_svc_timeout || item == isc_info_data_not_ready) {
                    waiting = true;
                    continue;
                }
                if (item != isc_info_svc_line || p + 2 > end)
                    break;
                const unsigned len = unsigned(p[0]) | (unsigned(p[1]) << 8);
                p += 2;
                if (p + len > end)
                    break;
                // An empty line is neither collected nor handed to the line handler.
                if (len > 0) {
                    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(p), len);
                    lines << line;
                    if (onLine)
                        onLine(line);
                    gotLine = true;
                }
                p += len;
            }
            // The loop ends once a reply carries neither a line nor a waiting marker, e.g. a reply
            // holding only a zero-length line.
            if (!gotLine && !waiting)
                break;
        }
        if (cancelled) {
            // Detaching ends the service's work; the utility stops at its next output line.
            svc->detach(&st);
            svc = nullptr;
        } else {
            svc->detach(&st);
        }
    } catch (const FbException& e) {
        // On failure the handle is released without detaching. The error becomes DbError, marked
        // embedded when the call went to the local engine.
        if (svc)
            svc->release();
        throw fb::toError(e, embedded);
    }
    // The cancel error is thrown only after the service was detached.
    if (cancelled)
        throw DbError(QStringLiteral("De bewerking is afgebroken."), {isc_cancelled});
    return lines;
}

// embedded follows from the connection string: anything that is not a server path goes to the
// embedded engine. dbPath is the path without prefix, as the engine that runs the action sees it.
ServiceManager::ServiceManager(const ConnectParams& params)
    : d(std::make_unique<Private>())
{
    d->params = params;
    d->embedded = !fb::isServerPath(params.database);
    d->dbPath = fb::pathPart(params.database).toUtf8();
}

ServiceManager::~ServiceManager() = default;

void ServiceManager::setLineHandler(LineHandler handler)
{
    d->onLine = std::move(handler);
}

void ServiceManager::setCancelCheck(CancelCheck check)
{
    d->cancelCheck = std::move(check);
}

QStringList ServiceManager::backup(const QString& backupFile, Garbage garbage)
{
    // Backup succeeds only if gbak's output holds its closing phrase and no error line.
    const QByteArray file = backupFile.toUtf8();
    return checkedGbakOutput(d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_backup);
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        spb->insertString(&st, isc_spb_bkp_file, file.constData());
        // Leave adds the no-garbage-collect option; Collect sends no options item at all.
        if (garbage == Garbage::Leave)
            spb->insertInt(&st, isc_spb_options, isc_spb_bkp_no_garbage_collect);
        // Verbose output produces the per-table lines that progress counts and the closing line
        // that checkedGbakOutput looks for.
        spb->insertTag(&st, isc_spb_verbose);
    }), QLatin1String("committing, and finishing"));
}

QStringList ServiceManager::restore(const QString& backupFile, bool replace)
{
    const QByteArray file = backupFile.toUtf8();
    return checkedGbakOutput(d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_restore);
        spb->insertString(&st, isc_spb_bkp_file, file.constData());
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        // Without replace, the create option makes the restore fail when the database file already
        // exists.
        spb->insertInt(&st, isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
        spb->insertTag(&st, isc_spb_verbose);
    }), QLatin1String("finishing, closing, and going home"));
}

QStringList ServiceManager::validate(bool full, bool readOnly)
{
    // The flags combine bit by bit: validate(true, true) sends validate, full and check;
    // validate(false, false) sends validate alone. The output is returned unchecked.
    int options = isc_spb_rpr_validate_db;
    if (full)
        options |= isc_spb_rpr_full;
    if (readOnly)
        options |= isc_spb_rpr_check_db;
    return d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_repair);
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        spb->insertInt(&st, isc_spb_options, options);
    });
}

QStringList ServiceManager::mend()
{
    // Mend and full go together in one options value; the output is returned unchecked.
    return d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_repair);
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        spb->insertInt(&st, isc_spb_options, isc_spb_rpr_mend_db | isc_spb_rpr_full);
    });
}

QStringList ServiceManager::shutdown()
{
    return d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_properties);
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        spb->insertBytes(&st, isc_spb_prp_shutdown_mode, "\x02", 1);
        // A zero wait for the forced shutdown makes it take effect at once.
        spb->insertInt(&st, isc_spb_prp_force_shutdown, 0);
    });
}

QStringList ServiceManager::bringOnline()
{
    return d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_properties);
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        spb->insertBytes(&st, isc_spb_prp_online_mode, "\x00", 1);
    });
}

QStringList ServiceManager::setReadWrite()
{
    return d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_properties);
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        // The access mode travels as a single byte holding the read-write constant.
        const char mode = char(isc_spb_prp_am_readwrite);
        spb->insertBytes(&st, isc_spb_prp_access_mode, &mode, 1);
    });
}

void runServiceWithProgress(kv::Progress& progress, const ConnectParams& params, int expectedTables, double from,
                            double to, const std::function<void(ServiceManager&)>& call)
{
    // The position is recomputed on every output line from the count of "data for table" lines,
    // capped at 1 and mapped into [from, to]. E.g. from 0.2, to 0.8, 10 expected tables and 5
    // seen: 0.2 + 0.6 × 0.5 = 0.5. An expectedTables below 1 counts as 1.
    runCancellable({}, &progress, [&](WorkControl& control) {
        ServiceManager svc(params);
        int done = 0;
        svc.setLineHandler([&](const QString& line) {
            if (line.contains(QLatin1String("data for table")))
                ++done;
            control.setPosition(from + (to - from) * std::min(1.0, double(done) / std::max(1, expectedTables)));
        });
        // The service polls this check, so the worker's cancel reaches the running action.
        svc.setCancelCheck([&control] { return control.cancelRequested(); });
        call(svc);
    });
}

} // namespace kv::db
