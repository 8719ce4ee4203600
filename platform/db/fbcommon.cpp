#include "platform/db/fbinternal.h"
#include "platform/termination.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>

#include <ibase.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <dlfcn.h>
#include <langinfo.h>
#include <link.h>
#include <mutex>
#include <unistd.h>

namespace kv::db::fb {

using namespace Firebird;

namespace {

// The engine keeps its lock files in /tmp/firebird, which Debian makes 0770 firebird:firebird.
// A user outside that group gets a lock folder of its own before the first call into the library.
void chooseLockFolder()
{
    if (!qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        return;
    const char* standard = "/tmp/firebird";
    if (::access(standard, W_OK | X_OK) == 0)
        return;
    if (errno == ENOENT && ::access("/tmp", W_OK | X_OK) == 0)
        return;
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isWritable())
        base = QDir::tempPath();
    const QString folder = base + QStringLiteral("/firebird-%1").arg(::getuid());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

// File names reach the engine as UTF-8, as Qt names files. The engine converts them to the character
// set of the process's locale; under the C locale that is ASCII, and a folder such as "Zoë" cannot be
// opened. Such a process gets a UTF-8 character type, as Qt itself assumes, before the engine loads.
void useUtf8FileNames()
{
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

// A termination signal (on the program's own signal thread): the running statements are cancelled
// so that the main thread gets back to its event loop, which then ends the ordinary way, closing in
// order. A watchdog ends the process when that does not happen within the grace time.
void onTerminationSignal()
{
    kv::requestTermination();
    kv::startTerminationWatchdog();
    Connection::cancelAll();
    if (QCoreApplication* app = QCoreApplication::instance())
        // exit() (unlike quit()) also ends the loops of dialogs shown before the main loop runs.
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void releaseEngine();

// The engine catches SIGINT and SIGTERM itself and would then cut off every attachment while the
// program goes on running; its handler is replaced by the program's own, and should the engine still
// start a shutdown for a signal, it is cancelled the same way.
// Whoever else shuts the engine down (shutdownEngine, or the exit handlers of the client library and its plugins
// in a process that never called it) waits for every provider to be let go: the held one goes before they end.
int onEngineShutdown(int reason, int phase, void*)
{
    if (phase == fb_shut_preproviders) {
        releaseEngine();
        return 0;
    }
    if (reason != fb_shutrsn_signal || !QCoreApplication::instance())
        return 0;
    onTerminationSignal();
    return 1; // the engine's own shutdown is cancelled
}

QString decodeText(const char* text, qsizetype length = -1)
{
    const QByteArrayView bytes = length < 0 ? QByteArrayView(text, qstrlen(text)) : QByteArrayView(text, length);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(bytes);
    if (!utf8.hasError())
        return s;
    QString latin;
    for (const char c : bytes)
        latin.append(QChar(static_cast<unsigned char>(c)));
    return latin;
}

bool namesConstraint(long code)
{
    return code == isc_unique_key_violation || code == isc_no_dup || code == isc_foreign_key
        || code == isc_check_constraint;
}

} // namespace

namespace {
std::atomic<bool> g_engineUsed{false};
} // namespace

IMaster* master()
{
    static IMaster* m = [] {
        g_engineUsed = true;
        chooseLockFolder();
        useUtf8FileNames();
        IMaster* result = fb_get_master_interface();
        ISC_STATUS_ARRAY status;
        fb_shutdown_callback(status, onEngineShutdown, fb_shut_confirmation | fb_shut_preproviders, nullptr);
        kv::handleTerminationSignals(onTerminationSignal);
        return result;
    }();
    return m;
}

IUtil* util()
{
    static IUtil* u = master()->getUtilInterface();
    return u;
}

IProvider* provider()
{
    static IProvider* p = master()->getDispatcher();
    return p;
}

Status::Status()
    : ThrowStatusWrapper(master()->getStatus())
{
}

Status::~Status()
{
    dispose();
}

Xpb::Xpb(Status& status, unsigned kind, const unsigned char* buffer, unsigned length)
    : m_status(status)
    , m_builder(util()->getXpbBuilder(&status, kind, buffer, length))
{
}

Xpb::~Xpb()
{
    m_builder->dispose();
}

unsigned Xpb::length()
{
    return m_builder->getBufferLength(&m_status);
}

const unsigned char* Xpb::buffer()
{
    return m_builder->getBuffer(&m_status);
}

DbError toError(const IStatus* status, bool embedded)
{
    auto* st = const_cast<IStatus*>(status);
    char text[4096];
    util()->formatStatus(text, sizeof text, st);

    std::vector<long> codes;
    QString constraint;
    int osError = 0;
    qint64 concurrent = 0;
    long lastCode = 0;
    int stringArgs = 0;
    const intptr_t* v = st->getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t type = *v++;
        switch (type) {
        case isc_arg_gds:
            lastCode = long(*v++);
            codes.push_back(lastCode);
            stringArgs = 0;
            break;
        case isc_arg_string:
            if (namesConstraint(lastCode) && stringArgs == 0 && constraint.isEmpty())
                constraint = decodeText(reinterpret_cast<const char*>(*v));
            // 64-bit transaction numbers travel as text.
            if (lastCode == isc_concurrent_transaction && concurrent == 0)
                concurrent = QByteArray(reinterpret_cast<const char*>(*v)).trimmed().toLongLong();
            ++stringArgs;
            ++v;
            break;
        case isc_arg_cstring:
            v += 2;
            break;
        case isc_arg_number:
            if (lastCode == isc_concurrent_transaction)
                concurrent = qint64(*v);
            ++v;
            break;
        case isc_arg_unix:
            if (osError == 0)
                osError = int(*v);
            ++v;
            break;
        default:
            ++v;
            break;
        }
    }

    QString message = decodeText(text).trimmed();
    DbError error(message, codes, int(isc_sqlcode(st->getErrors())));
    error.setConstraintName(constraint);
    error.setOsError(osError);
    error.setConcurrentTransaction(concurrent);
    error.setEmbedded(embedded);
    // A value refused for a column names it (Firebird 3: "validation error for column "TABLE"."COLUMN", ...").
    static const QRegularExpression refusedColumn(
        QStringLiteral("validation error for column (?:\"([^\"]+)\"\\.)?\"?([^\",\\s]+)\"?"));
    if (const QRegularExpressionMatch m = refusedColumn.match(message); m.hasMatch())
        error.setColumn(m.captured(1), m.captured(2));
    return error;
}

void fail(const QString& message)
{
    throw DbError(message);
}

bool isServerPath(const QString& database)
{
    if (database.startsWith(QStringLiteral("inet://"), Qt::CaseInsensitive)
        || database.startsWith(QStringLiteral("inet4://"), Qt::CaseInsensitive)
        || database.startsWith(QStringLiteral("inet6://"), Qt::CaseInsensitive))
        return true;
    if (database.startsWith(u'/'))
        return false;
    static const QRegularExpression server(QStringLiteral("^(\\[[^\\]]+\\]|[^/:\\\\\\[]+)(/[^:/]+)?:"));
    return server.match(database).hasMatch();
}

QString serverPrefix(const QString& database)
{
    if (!isServerPath(database))
        return {};
    if (database.contains(QStringLiteral("://"))) {
        const qsizetype hostStart = database.indexOf(QStringLiteral("://")) + 3;
        const qsizetype slash = database.indexOf(u'/', hostStart);
        return slash < 0 ? database : database.left(slash + 1);
    }
    static const QRegularExpression server(QStringLiteral("^(\\[[^\\]]+\\]|[^/:\\\\\\[]+)(/[^:/]+)?:"));
    return server.match(database).captured(0);
}

QString pathPart(const QString& database)
{
    return database.mid(serverPrefix(database).size());
}

void fillConnectParams(Status& status, Xpb& dpb, const ConnectParams& params, bool embedded)
{
    // File names are passed as UTF-8 whatever the process locale is; without this tag a non-ASCII
    // path fails under the C locale ("Cannot transliterate character between character sets").
    dpb->insertTag(&status, isc_dpb_utf8_filename);
    if (!params.user.isEmpty())
        dpb->insertString(&status, isc_dpb_user_name, params.user.toUtf8().constData());
    if (!params.password.isEmpty())
        dpb->insertString(&status, isc_dpb_password, params.password.toUtf8().constData());
    if (!params.role.isEmpty())
        dpb->insertString(&status, isc_dpb_sql_role_name, params.role.toUtf8().constData());
    if (!params.charset.isEmpty())
        dpb->insertString(&status, isc_dpb_lc_ctype, params.charset.toLatin1().constData());
    if (params.noDatabaseTriggers)
        dpb->insertInt(&status, isc_dpb_no_db_triggers, 1);
    if (embedded)
        dpb->insertString(&status, isc_dpb_config, embeddedEngineConfig());
}

namespace {

int keepMapped(dl_phdr_info* info, size_t, void* found)
{
    const char* name = info->dlpi_name;
    if (name && std::strstr(name, "/plugins/libEngine") && dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        *static_cast<bool*>(found) = true;
    return 0;
}

// The embedded engine's library stays mapped until the process ends. The engine starts a thread to finish an
// attachment ended from outside and does not wait at its shutdown for one that has not got going yet; such a
// thread must never run in unloaded code.
void keepEngineLoaded()
{
    static std::atomic<bool> kept{false};
    if (kept)
        return;
    bool found = false;
    dl_iterate_phdr(keepMapped, &found);
    kept = found;
}

constexpr char kEngine[] = "Engine12";
constexpr char kEngineConfig[] = "Providers=Engine12";
std::mutex g_heldMutex;
IPluginBase* g_heldEngine = nullptr;

// The client library shuts an engine module down once nobody used it for a minute; kept mapped, such a
// module would answer every later attach with "connection shutdown". A provider of the engine held from its
// first use keeps it in use, and so alive, until the engine is shut down (see onEngineShutdown).
void holdEngine()
{
    std::lock_guard lock(g_heldMutex);
    if (g_heldEngine)
        return;
    CheckStatusWrapper st(master()->getStatus());
    IPluginManager* plugins = master()->getPluginManager();
    IPluginSet* set = plugins->getPlugins(&st, IPluginManager::TYPE_PROVIDER, kEngine, nullptr);
    if (set && !(st.getState() & IStatus::STATE_ERRORS))
        g_heldEngine = set->getPlugin(&st);
    if (set)
        set->release();
    st.dispose();
    // Without the engine (a client-only install) the attach reports that itself.
    if (g_heldEngine)
        keepEngineLoaded();
}

void releaseEngine()
{
    std::lock_guard lock(g_heldMutex);
    if (!g_heldEngine)
        return;
    master()->getPluginManager()->releasePlugin(g_heldEngine);
    g_heldEngine = nullptr;
}

} // namespace

const char* embeddedEngineConfig()
{
    holdEngine();
    return kEngineConfig;
}

void claimTerminationSignals()
{
    kv::handleTerminationSignals(onTerminationSignal);
}

} // namespace kv::db::fb

namespace kv::db {

void shutdownEngine()
{
    if (!fb::g_engineUsed.exchange(false))
        return;
    // The engine ends as after its last detach, unused; its library stays mapped.
    fb::releaseEngine();
    fb::keepEngineLoaded();
    // An attachment busy in a statement that never returns (a damaged file) must not keep the process from
    // ending: after this time the engine gives up waiting. A failure here leaves nothing to do but end.
    constexpr unsigned kTimeoutMs = 5000;
    fb_shutdown(kTimeoutMs, fb_shutrsn_app_stopped);
}

} // namespace kv::db
