/*
 * Owns the program's main database connection, plus two further connections and two shared
 * datasets bound to the main one, and carries them through opening, upgrading, closing and
 * reconnecting. JQglobalDmodCreate is the start path: it reads the stored location, opens with two
 * passes so that a failed first pass can upgrade, rejects a foreign database, decides on a backup
 * and an upgrade, writes the application row and starts the attachment monitor. Opening checks
 * that a database holds the program's schema before anything of it runs, either on a separate
 * attachment without triggers or, when that attach fails, right after the real open. Errors go
 * through ShowOpenError and offerReconnect, which can open another location or reconnect;
 * m_upgradeFailed decides whether a failing database is marked so the next start upgrades it. A
 * timer asks the monitor tables for attachments and reports arrivals and departures to the users
 * view, skipping ticks while m_busy is set.
 */
#include "core/dmod/globaldmod.h"

#include "core/notes/noteinuse.h"
#include "core/schema/columncaptions.h"
#include "core/schema/dbaseini.h"
#include "core/schema/firstrun.h"
#include "core/schema/programcode.h"
#include "core/schema/upgrade.h"
#include "core/settings/generalkeys.h"
#include "core/settings/locationsettings.h"
#include "core/util/waitcursor.h"
#include "core/util/yqutil.h"
#include "platform/db/cancellable.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/dialogs.h"
#include "platform/messagetexts.h"
#include "platform/progress.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"
#include "platform/termination.h"

#include <QDir>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>

namespace kv::core {

namespace {

constexpr int kServerPort = 3050;
// The monitor timer fires every 10 seconds (10000 ms); each tick runs NetworkDbaseUsageTimerTimer.
constexpr int kMonitorIntervalMs = 10000;
// The value hostNameOfAddress returns when it cannot name an address; ComputerNameOfAddress then
// falls back to the remote host name the monitor reported.
const QString kInvalidRemoteName = QStringLiteral("Invalid RemoteName");

// Appends '/' unless the folder is empty or already ends in one: "C:/bu" gives "C:/bu/", while ""
// stays "" so that callers can still test it for emptiness.
QString withTrailingSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// The leading run of digits as a number, -1 when there is none.
qint64 leadingNumber(const QString& text)
{
    // Counts ASCII digits only, because isDigit alone would also accept other scripts' digits,
    // which toLongLong would not parse.
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isDigit() && text.at(n).unicode() < 128)
        ++n;
    if (n == 0)
        return -1;
    bool ok = false;
    // Parses at most 18 digits so the value always fits in a qint64. For example, "5.1.0" gives 5
    // and "12abc" gives 12.
    const qint64 value = text.left(std::min<qsizetype>(n, 18)).toLongLong(&ok);
    return ok ? value : -1;
}

// Uses the error's own message for database and settings errors, and only falls back to what()
// decoded as local 8-bit text for any other exception.
QString messageOf(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const db::DbError*>(&e))
        return db->message();
    if (const auto* s = dynamic_cast<const settings::SettingsError*>(&e))
        return s->message();
    return QString::fromLocal8Bit(e.what());
}

bool isLoopback(const QString& address)
{
    // Any 127.x address, the IPv6 loopback and the IPv4-mapped loopback all count as this machine;
    // ComputerNameOfAddress names them "Server".
    return address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1")
        || address == QLatin1String("::ffff:127.0.0.1");
}

} // namespace

NetworkUsersView::~NetworkUsersView() = default;

TJQglobalDmod::TJQglobalDmod(GlobalDmodEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_params(std::make_unique<db::ConnectParams>())
    , m_db(std::make_unique<db::Connection>())
    , m_localDb(std::make_unique<db::Connection>())
    , m_archiveDb(std::make_unique<db::Connection>())
    , m_timer(new QTimer(this))
{
    // A settings object is required: storedLocation and the rights level read from it without a
    // null check.
    Q_ASSERT(m_env.settings);
    // All three connections get the same caption and row-name callbacks, so their errors name
    // columns and rows alike.
    for (db::Connection* c : {m_db.get(), m_localDb.get(), m_archiveDb.get()}) {
        c->setColumnCaptions(&schema::columnCaption);
        // A note, partij or purchase in use elsewhere is named.
        c->setRowNames(&NoteRowName);
    }
    // Both shared datasets are bound to the main connection, which is why every close, reconnect
    // or upgrade closes or refreshes them first.
    m_tbSettings = std::make_unique<db::Dataset>(*m_db);
    m_tbSettings->setTableName(QStringLiteral("SETTINGS"));
    // The calculated field joins the two columns with a space; for example APPLICNAME "Kv" and
    // APPLICVERSION "5.1" give "Kv 5.1". writeApplicationRow refreshes the dataset so this field
    // follows its update.
    m_tbSettings->addCalculatedField(QStringLiteral("ApplicNameVersion"), db::ColumnType::Text, [](const db::Record& r) {
        return QVariant(r.value(QStringLiteral("APPLICNAME")).asString() + QLatin1Char(' ')
                        + r.value(QStringLiteral("APPLICVERSION")).asString());
    });
    m_tbLandcodes = std::make_unique<db::Dataset>(*m_db);
    m_tbLandcodes->setTableName(QStringLiteral("UBDLANDCODES"));

    m_progress = dialogs().createProgress(m_env.applicationTitle);
    // Cancel stays hidden except while OpenDatabase attaches and checks a database.
    m_progress->setCancelVisible(false);

    m_timer->setObjectName(QStringLiteral("NetworkDbaseUsageTimer"));
    m_timer->setInterval(kMonitorIntervalMs);
    // The timer is only set up here; startMonitor starts it at the end of JQglobalDmodCreate.
    connect(m_timer, &QTimer::timeout, this, &TJQglobalDmod::NetworkDbaseUsageTimerTimer);

    // Connection events only update the status text; OpenDatabase sets "Geen verbinding" itself
    // before an attach as well.
    connect(m_db.get(), &db::Connection::connected, this, [this] { UpdateDBstatusString(QStringLiteral("Verbonden"), false); });
    connect(m_db.get(), &db::Connection::disconnected, this,
            [this] { UpdateDBstatusString(QStringLiteral("Geen verbinding"), true); });
    connect(m_db.get(), &db::Connection::connectionLost, this,
            [this] { UpdateDBstatusString(QStringLiteral("Verbinding verbroken"), true); });
    // The constructor already reads the stored location and rights level, and JQglobalDmodCreate
    // reads both again before opening.
    ConfigureConnection();
    m_masterRight = m_env.settings->Reg().read(keys::UserRightsLevel) > 0;
}

TJQglobalDmod::~TJQglobalDmod()
{
    // The timer is stopped first so that no tick queries the monitor while the connection is being
    // closed.
    m_timer->stop();
    try {
        if (m_db->isOpen()) {
            m_tbSettings->close();
            m_tbLandcodes->close();
            m_monRows.clear();
            // Work is committed before CloseDatabase, which commits again and closes all three
            // connections.
            m_db->commitRetaining();
            CloseDatabase(true);
        }
    } catch (const std::exception&) {
        // Closing at exit: nothing left to tell the user.
    }
    // The datasets are released explicitly before the connection they are bound to, whatever
    // happened in the close.
    m_tbSettings.reset();
    m_tbLandcodes.reset();
}

db::Connection& TJQglobalDmod::JQDatabase() const { return *m_db; }
db::Connection& TJQglobalDmod::LocalJQdatabase() const { return *m_localDb; }
db::Connection& TJQglobalDmod::SchedArchiveIBCConnection() const { return *m_archiveDb; }
db::Dataset& TJQglobalDmod::tbSettings() const { return *m_tbSettings; }
db::Dataset& TJQglobalDmod::tbUDBlandcodes() const { return *m_tbLandcodes; }
kv::Progress& TJQglobalDmod::progressBox() const { return *m_progress; }
QTimer& TJQglobalDmod::NetworkDbaseUsageTimer() const { return *m_timer; }

kv::ui::Dialogs& TJQglobalDmod::dialogs() const
{
    // Injected dialogs take precedence, and the application's current dialogs are used only when
    // none were given.
    return m_env.dialogs ? *m_env.dialogs : kv::ui::Dialogs::current();
}

QString TJQglobalDmod::standardLocalPath() const
{
    return QDir(m_env.dbaseFolder).filePath(QStringLiteral("JQEAB.FDB"));
}

QString TJQglobalDmod::iniFileName() const
{
    return QDir(m_env.dbaseFolder).filePath(QString::fromLatin1(schema::kDbaseIniName));
}

// Builds the engine's connection string. For database "/d/x.fdb": an empty server gives
// "/d/x.fdb", server "host" gives "host/3050:/d/x.fdb", and server "host/3051" gives
// "host/3051:/d/x.fdb".
db::ConnectParams DatabaseLocation::connectParams() const
{
    db::ConnectParams p;
    const QString server = serverName.trimmed();
    if (server.isEmpty())
        p.database = database;
    else if (server.contains(QLatin1Char('/'))) // "host/port" names its own port
        p.database = server + QLatin1Char(':') + database;
    else
        p.database = QStringLiteral("%1/%2:%3").arg(server).arg(kServerPort).arg(database);
    p.user = user;
    p.password = password;
    return p;
}

bool DatabaseLocation::sameDatabase(const DatabaseLocation& other) const
{
    // The database path is compared trimmed but with case intact; only the server name is compared
    // without regard to case.
    if (isServer() != other.isServer() || database.trimmed() != other.database.trimmed())
        return false;
    // The embedded engine asks for no login.
    return !isServer()
        || (serverName.trimmed().compare(other.serverName.trimmed(), Qt::CaseInsensitive) == 0 && user == other.user
            && password == other.password);
}

DatabaseLocation TJQglobalDmod::storedLocation() const
{
    const settings::TYqRegistry& reg = m_env.settings->Reg();
    DatabaseLocation l;
    // Only the low byte of the stored type counts; any nonzero value means a server, which reads
    // the server name and database from the server keys.
    const int type = reg.read(keys::FBdbaseType) & 0xFF;
    if (type != 0) {
        l.serverName = reg.read(keys::ServerName).trimmed();
        l.database = reg.read(keys::ServerDatabase, standardLocalPath());
    } else {
        l.database = reg.read(keys::FBembeddeddbasepath, standardLocalPath());
    }
    l.user = reg.read(keys::ServerUserName);
    // A stored password is read through the settings object rather than the registry view; without
    // one, kDefaultServerPassword is used.
    l.password = reg.exists(keys::ServerPassWord) ? m_env.settings->read(keys::ServerPassWord) : kDefaultServerPassword;
    return l;
}

db::ConnectParams TJQglobalDmod::connectParams() const
{
    return storedLocation().connectParams();
}

void TJQglobalDmod::ConfigureConnection()
{
    // Both the location and the parameters built from it are kept, so IsEmbeddedConnection and
    // serverText follow the same source as the open.
    m_location = storedLocation();
    *m_params = m_location.connectParams();
}

void TJQglobalDmod::setLocation(const DatabaseLocation& location)
{
    // The old database is closed with its work committed before the new parameters replace it.
    if (m_db->isOpen())
        CloseDatabase(true);
    m_location = location;
    *m_params = m_location.connectParams();
}

bool TJQglobalDmod::ConnectTo(const DatabaseLocation& location)
{
    setLocation(location);
    // A single pass: no upgrade is attempted and no error box with a location window is shown,
    // only a plain error.
    OpenDatabase(false, 1);
    return m_db->isOpen();
}

QString TJQglobalDmod::databaseVersion()
{
    // Empty both when closed and when the query fails; UpgradeIfDue then sees a mismatch with the
    // program version and asks for an upgrade.
    if (!m_db->isOpen())
        return {};
    try {
        return m_db->scalar(QStringLiteral("SELECT FIRST 1 DBASEVERSION FROM SETTINGS")).toString().trimmed();
    } catch (const db::DbError&) {
        return {};
    }
}

const db::ConnectParams& TJQglobalDmod::configuredParams() const
{
    return *m_params;
}

bool TJQglobalDmod::IsEmbeddedConnection() const
{
    return !m_location.isServer();
}

QString TJQglobalDmod::serverText() const
{
    // An embedded connection shows "locaal" as its server in the status line.
    if (IsEmbeddedConnection())
        return QStringLiteral("locaal");
    return m_location.serverName.trimmed();
}

void TJQglobalDmod::UpdateDBstatusString(const QString& text, bool isError)
{
    // The text is stored even when no view listens, and the users view is only updated while its
    // list is visible.
    m_lastStatus = text;
    const QString server = serverText();
    emit dbStatusChanged(server, text, isError);
    if (m_usersView && m_usersView->isUsersVisible())
        m_usersView->setDbStatus(server, text, isError);
}

void TJQglobalDmod::openSharedDatasets()
{
    // Still open on a database opened again: they hold the database as it was, and are read again.
    for (db::Dataset* ds : {m_tbSettings.get(), m_tbLandcodes.get()}) {
        if (ds->isActive())
            ds->refresh();
        else
            ds->open();
    }
}

// Each pass tries the open once. With passes 2, a failing first pass on an open connection runs
// RequestUpgrade and tries again; the last pass shows the error and leaves the database closed. A
// refusal or a cancel ends at once, whatever pass it is.
void TJQglobalDmod::OpenDatabase(bool showDbError, int passes)
{
    for (int pass = 1; pass <= passes; ++pass) {
        // The wait cursor lasts for one pass; the error paths restore it before any dialog is
        // shown.
        util::WaitCursor wait;
        m_progress->setCaption(QStringLiteral("Wacht, openen database...."));
        m_progress->setRange(0, 100);
        m_progress->setPosition(0);
        m_progress->show();
        try {
            // A connection that is already open skips the attach and the schema check, and its
            // datasets and lists are only read again.
            if (!m_db->isOpen()) {
                UpdateDBstatusString(QStringLiteral("Geen verbinding"), true);
                // An attach or a check that does not end (a trigger of the database in a loop) can be stopped.
                m_progress->setCancelVisible(true);
                std::unique_ptr<schema::ForeignDatabaseError> refused;
                try {
                    // Nothing of the database runs before it is known to hold the program's schema and code: its own
                    // triggers would run at the attach, a trigger or a computed column of another at the first read or
                    // write, other code under the program's names at the upgrade.
                    const bool checked = admitBeforeOpen(refused);
                    // When the check on the trigger-free attachment refused the database, the real
                    // attach never happens.
                    if (!refused)
                        m_db->open(*m_params, m_progress.get(), openTimeLimit());
                    // The check after the open runs only when the trigger-free attach could not be
                    // made.
                    if (!refused && !checked)
                        refused = admitAfterOpen();
                } catch (...) {
                    m_progress->setCancelVisible(false);
                    throw;
                }
                m_progress->setCancelVisible(false);
                // The refused path closes whatever was attached and returns without opening
                // datasets. With showDbError the user may pick another location; without it only
                // an error is shown.
                if (refused) {
                    m_progress->hide();
                    wait.restore();
                    UpdateDBstatusString(QStringLiteral("Geen verbinding"), true);
                    if (showDbError) {
                        refuseForeignDatabase(*refused);
                    } else {
                        closeAfterFailedOpen();
                        dialogs().error(schema::foreignDatabaseText(m_params->database, *refused, m_env.applicationTitle));
                    }
                    return;
                }
            }
            // The shared datasets open first, then the environment hooks in a fixed order, each
            // one optional; databaseOpened is emitted only after all of them succeed.
            openSharedDatasets();
            m_progress->setPosition(10);
            if (m_env.ensureMainCompanyRow)
                m_env.ensureMainCompanyRow();
            m_progress->setPosition(30);
            if (m_env.openWorkDatasets)
                m_env.openWorkDatasets();
            m_progress->setPosition(40);
            if (m_env.openLists)
                m_env.openLists();
            m_progress->setPosition(80);
            m_progress->setPosition(90);
            m_progress->hide();
            emit databaseOpened();
            return;
        } catch (const db::DbError& e) {
            m_progress->hide();
            wait.restore();
            // A cancel or time limit during the attach (the database not open) ends every pass.
            // The user may choose another location, except when the program is being terminated.
            if (db::isCancelError(e) && !m_db->isOpen()) {
                closeAfterFailedOpen();
                UpdateDBstatusString(QStringLiteral("Geen verbinding"), true);
                // Ended by a termination signal: the program ends, nothing is asked.
                if (kv::terminationRequested())
                    return;
                // A server goes on with what the attach started: say so where the program cannot know it ended.
                const QString why = db::isTimeLimitError(e)
                    ? texts::format(QStringLiteral("Het openen van de database %s duurde langer dan %d seconden en is "
                                                   "afgebroken."),
                                    {m_params->database,
                                     int(std::chrono::duration_cast<std::chrono::seconds>(openTimeLimit()).count())})
                    : QStringLiteral("Het openen van de database %1 is afgebroken.").arg(m_params->database);
                const QString server = IsEmbeddedConnection()
                    ? QString()
                    : QStringLiteral("\r\nDe server kan nog bezig zijn met programmacode van de database zelf (een trigger "
                                     "bij het verbinden); alleen de eigenaar van de database of SYSDBA kan die stoppen.");
                if (dialogs().ask(ui::Icon::Error, ui::Button::Ok | ui::Button::Cancel,
                                  why + server + QStringLiteral("\r\n\r\nDruk op Ok om een andere database locatie te kiezen."))
                        == ui::Button::Ok
                    && m_env.showLocationWindow)
                    m_env.showLocationWindow(QStringLiteral("Probeer andere database locatie...."));
                return;
            }
            // Non-final passes try to upgrade; an upgrade failure propagates to the caller, since
            // RequestUpgrade is not caught here.
            if (pass < passes) {
                // Without a connection there is nothing to upgrade; the next pass connects again.
                if (!m_db->isOpen())
                    continue;
                m_progress->setCaption(QStringLiteral("Wacht, updaten database...."));
                m_progress->setPosition(0);
                m_progress->show();
                try {
                    RequestUpgrade();
                } catch (...) {
                    m_progress->hide();
                    throw;
                }
                m_progress->hide();
                continue;
            }
            if (showDbError) {
                // ShowOpenError returns true only when the location window opened another
                // database, which must not be closed.
                if (ShowOpenError(e, m_env.applicationTitle))
                    return; // reconnected and open
            } else {
                dialogs().error(QStringLiteral("Fout bij openen database.\r\n\r\nMelding: ") + db::explainedMessage(e));
            }
            // A failed open leaves the database closed.
            closeAfterFailedOpen();
        }
    }
}

// Rolls back rather than commits, since a half-opened attachment has nothing to keep; a rollback
// error is ignored so that the close still happens.
void TJQglobalDmod::closeAfterFailedOpen()
{
    // The datasets are closed even when the connection is already closed, so none keep rows of a
    // database that failed.
    m_tbSettings->close();
    m_tbLandcodes->close();
    if (!m_db->isOpen())
        return;
    try {
        m_db->rollback();
    } catch (const db::DbError&) {
        // Closing anyway.
    }
    m_db->close();
}

void TJQglobalDmod::CloseDatabase(bool showProgress)
{
    if (showProgress) {
        m_progress->setCaption(QStringLiteral("Wacht, sluiten database...."));
        m_progress->show();
    }
    // The extra connections are closed whether or not the main one is open.
    m_localDb->close();
    m_archiveDb->close();
    if (m_db->isOpen()) {
        m_tbSettings->close();
        m_tbLandcodes->close();
        try {
            // A failed commit still closes the connection and hides the progress before the error
            // propagates, so the caller never finds a half-closed state.
            m_db->commit();
        } catch (const db::DbError&) {
            m_db->close();
            if (showProgress)
                m_progress->hide();
            throw;
        }
        m_db->close();
    }
    if (showProgress)
        m_progress->hide();
}

// A missing file, or a message containing "not exist", offers the location window; any other error
// offers to mail a report. Only the location window can make the result true.
bool TJQglobalDmod::showOpenErrorBox(const QString& message, const QString& title, bool missingFile)
{
    const QString applicName = m_env.settings->Reg().ApplicName();
    if (missingFile || message.contains(QLatin1String("not exist"))) {
        const QString text = texts::text("DB", 3, {title, applicName, message});
        if (dialogs().ask(ui::Icon::Error, ui::Button::Ok | ui::Button::Cancel, text) == ui::Button::Ok)
            return showLocationWindow();
    } else {
        const QString text = texts::text("DB", 1, {title, applicName, message});
        if (dialogs().ask(ui::Icon::Error, ui::Button::Yes | ui::Button::No, text) == ui::Button::Yes
            && m_env.mailErrorReport)
            m_env.mailErrorReport(message);
    }
    return false;
}

bool TJQglobalDmod::showLocationWindow()
{
    if (!m_env.showLocationWindow)
        return false;
    // True only when the window reports success and the main connection is open afterwards.
    return m_env.showLocationWindow(QStringLiteral("Probeer andere database locatie....")) && m_db->isOpen();
}

std::chrono::milliseconds TJQglobalDmod::openTimeLimit() const
{
    // A limit of zero or less means the default of 60 seconds.
    return m_env.openTimeLimit.count() > 0 ? m_env.openTimeLimit : std::chrono::milliseconds(std::chrono::seconds(60));
}

// Returns true when the trigger-free attach worked and the check ran; refused then holds any
// refusal. False means the check was not done, and OpenDatabase checks after the real open
// instead. A cancel propagates.
bool TJQglobalDmod::admitBeforeOpen(std::unique_ptr<schema::ForeignDatabaseError>& refused)
{
    db::ConnectParams quiet = *m_params;
    // This attachment must not fire the database's connect triggers, so that foreign code cannot
    // run before the schema is known.
    quiet.noDatabaseTriggers = true;
    db::Connection check;
    try {
        check.open(quiet, m_progress.get(), openTimeLimit());
    } catch (const db::DbError& e) {
        // Only the owner may attach without the database's triggers; every other failure the open itself
        // tells about.
        if (db::isCancelError(e))
            throw;
        return false;
    }
    try {
        // The check can be cancelled through the progress box, and a ForeignDatabaseError is
        // turned into the refusal instead of an exception.
        db::runCancellable({&check}, m_progress.get(), [&check, &refused](db::WorkControl&) {
            try {
                schema::admitDatabase(check);
            } catch (const schema::ForeignDatabaseError& e) {
                refused = std::make_unique<schema::ForeignDatabaseError>(e);
            }
        });
    } catch (...) {
        // The check attachment is closed on every path, including a cancel.
        check.close();
        throw;
    }
    check.close();
    return true;
}

std::unique_ptr<schema::ForeignDatabaseError> TJQglobalDmod::admitAfterOpen()
{
    std::unique_ptr<schema::ForeignDatabaseError> refused;
    // Runs on the real connection: a refused schema is reported, otherwise the program code is
    // written again from the findings.
    db::runCancellable({m_db.get()}, m_progress.get(), [this, &refused](db::WorkControl&) {
        const schema::SchemaFindings findings = schema::inspectDatabase(*m_db);
        if (findings.refused()) {
            refused = std::make_unique<schema::ForeignDatabaseError>(findings);
        } else {
            try {
                schema::renewProgramCode(*m_db, findings);
            } catch (const db::DbError& e) {
                // A cancel still ends the open; any other write error turns into a refusal that
                // records what could have been renewed.
                if (db::isCancelError(e))
                    throw;
                // The user may not write the program's code again: only the owner or SYSDBA may.
                refused = std::make_unique<schema::ForeignDatabaseError>(findings);
                refused->setUnrenewed(findings.renewable);
            }
        }
        // The flag tells the refusal text that the database was attached with its triggers before
        // it was checked.
        if (refused)
            refused->setCheckedAfterOpen(true);
    });
    return refused;
}

bool TJQglobalDmod::isOwnDatabase()
{
    if (!m_db->isOpen())
        return false;
    try {
        // Own only when the check throws nothing; a foreign schema and a database error both count
        // as not own.
        schema::refuseForeignDatabase(*m_db);
        return true;
    } catch (const schema::ForeignDatabaseError&) {
        return false;
    } catch (const db::DbError&) {
        return false;
    }
}

void TJQglobalDmod::markForUpgrade()
{
    // Only a database of ours gets the mark; the next start then upgrades it.
    if (!isOwnDatabase())
        return;
    try {
        m_tbSettings->close();
        m_db->execute(QStringLiteral("UPDATE SETTINGS SET DBASEVERSION = '0.0.0.0'"));
        // Committed at once so the mark survives even if the program ends before the next commit.
        m_db->commitRetaining();
    } catch (const std::exception&) {
        // The mark is a convenience for the next start; the error itself has been shown.
    }
}

void TJQglobalDmod::ShowOpenError(const QString& message, const QString& title, bool missingFile)
{
    // Another database chosen in the location window is not marked.
    if (!showOpenErrorBox(message, title, missingFile) && m_upgradeFailed)
        markForUpgrade();
}

bool TJQglobalDmod::ShowOpenError(const db::DbError& error, const QString& title)
{
    // The order matters: a lost connection, a read-only database and a database in use each get
    // their own message and never the upgrade mark.
    if (error.isConnectionLost())
        return offerReconnect(error, title);
    if (error.isReadOnly()) {
        // Nothing can be written, the mark included.
        dialogs().error(db::userMessage(error), title);
        return false;
    }
    if (error.isInUseElsewhere()) {
        // Nothing is wrong with it: no upgrade mark, no report, no backup to restore.
        dialogs().error(databaseInUseText(m_params ? m_params->database : QString()), title);
        return false;
    }
    // A missing table or column in our own database is what an upgrade repairs; other errors (a bad
    // setting, a lock) are not helped by one.
    const bool mark = m_upgradeFailed || error.isMissingObject();
    // True when the location window opened another database.
    if (showOpenErrorBox(db::explainedMessage(error), title, error.isMissingFile()))
        return true;
    if (mark)
        markForUpgrade();
    return false;
}

// Asks whether to reconnect until a try succeeds, the user declines, or a try fails for a reason
// other than a lost connection. It returns true only when the database is open again.
bool TJQglobalDmod::offerReconnect(const db::DbError& error, const QString& title)
{
    // A try that fails the same way is asked about again by the loop below, never from within the try.
    if (m_reconnecting) {
        // A nested call from Reconnect's OpenDatabase only records the error, so a failed try does
        // not open a second question inside the first.
        m_lostInTry = std::make_unique<db::DbError>(error);
        return false;
    }
    db::DbError lost = error;
    for (;;) {
        UpdateDBstatusString(QStringLiteral("Verbinding verbroken"), true);
        const QString text = db::explainedMessage(lost) + QStringLiteral("\r\n\r\nOpnieuw verbinden met de database?");
        if (dialogs().ask(ui::Icon::Error, ui::Button::Yes | ui::Button::No, text, ui::Button::Yes, title) != ui::Button::Yes)
            return false;
        m_lostInTry.reset();
        bool open = false;
        {
            // The rollback clears m_reconnecting even when Reconnect throws.
            const QScopedValueRollback<bool> trying(m_reconnecting, true);
            open = Reconnect();
        }
        // Any other failure of the try has been shown.
        if (open || !m_lostInTry)
            return open;
        // The next question shows the error from the latest try, not the first one.
        lost = *m_lostInTry;
        m_lostInTry.reset();
    }
}

bool TJQglobalDmod::Reconnect()
{
    // Everything bound to or beside the main connection is closed without a commit before it is
    // opened again, with the full error handling.
    m_tbSettings->close();
    m_tbLandcodes->close();
    m_localDb->close();
    m_archiveDb->close();
    // The old attachment is gone: its transaction cannot be committed.
    m_db->close();
    OpenDatabase(true, 1);
    return m_db->isOpen();
}

void TJQglobalDmod::ReportDatabaseError(const db::DbError& error, const QString& context)
{
    // A lost connection offers a reconnect; every other error only shows its user message.
    if (error.isConnectionLost()) {
        offerReconnect(error, context);
        return;
    }
    dialogs().error(db::userMessage(error), context);
}

bool TJQglobalDmod::refuseForeignDatabase(const schema::ForeignDatabaseError& error)
{
    // The database is closed before the question, so a declined location window leaves no
    // connection open.
    closeAfterFailedOpen();
    const QString text = schema::foreignDatabaseText(m_params->database, error, m_env.applicationTitle)
        + QStringLiteral("\r\n\r\nDruk op Ok om een andere database locatie te kiezen.");
    // True only when the location window opened another database.
    if (dialogs().ask(ui::Icon::Error, ui::Button::Ok | ui::Button::Cancel, text) == ui::Button::Ok)
        return showLocationWindow();
    return false;
}

void TJQglobalDmod::RequestUpgrade()
{
    // No question and no step for a database that is not ours.
    if (m_db->isOpen())
        schema::refuseForeignDatabase(*m_db);
    if (!m_masterRight) {
        const QString question =
            texts::format(QStringLiteral("Uw %s database (%s) dient mogelijk\r\ngeupdate te worden. Deze computer heeft echter\r\n"
                                         "geen server-beheer rechten. Als de database reeds\r\nis geupdate door een andere netwerk "
                                         "installatie\r\nmet server-beheer rechten (zoals aangeraden),\r\ndan hoeft u niet te "
                                         "updaten (klik Cancel),\r\nwilt u toch updaten, klik dan op Ok"),
                          {m_env.applicationTitle, m_params->database});
        // Declining removes the UpdateDBase request, so the registry no longer makes an upgrade
        // due; other reasons still can.
        if (!dialogs().confirm(question)) {
            m_env.settings->Reg().remove(keys::UpdateDBase);
            return;
        }
    }
    // Machines with the rights level go straight on, without a question.
    waitUntilAloneAndUpgrade();
}

bool TJQglobalDmod::UpgradeIfDue()
{
    // Returns false when closed, foreign or failing, and true when the check ran, whether or not
    // an upgrade was requested.
    if (!m_db->isOpen())
        return false;
    try {
        try {
            schema::refuseForeignDatabase(*m_db);
        } catch (const schema::ForeignDatabaseError& e) {
            dialogs().error(schema::foreignDatabaseText(m_params->database, e, m_env.applicationTitle));
            return false;
        }
        // Due on an explicit request, a version mismatch, or any missing schema feature; these are
        // the same conditions as in decideUpgrade.
        const bool due = m_env.settings->Reg().exists(keys::UpdateDBase)
            || databaseVersion() != m_env.programVersion || !schema::holdsIssuedNumbers(*m_db)
            || !schema::holdsBookedSettlementParts(*m_db) || !schema::holdsResponseDates(*m_db)
            || !schema::holdsControlReferences(*m_db);
        if (due)
            RequestUpgrade();
        return true;
    } catch (const db::DbError& e) {
        ReportDatabaseError(e);
    } catch (const std::exception& e) {
        dialogs().error(messageOf(e));
    }
    return false;
}

void TJQglobalDmod::waitUntilAloneAndUpgrade()
{
    const QString text = texts::format(
        QStringLiteral("De database kan niet worden geupdate want deze wordt gebruikt door een andere gebruiker.\r\n"
                       "Sluit alle andere %s programma\"s op het netwerk af en probeer daarna opnieuw (klik Ok),\r\n"
                       "of annuleer de update en klik op Cancel."),
        {m_env.applicationTitle});
    // Asks again while other attachments exist; Cancel leaves the loop with others still attached.
    while (!NoOtherUsers()) {
        if (dialogs().ask(ui::Icon::Error, ui::Button::Ok | ui::Button::Cancel, text) != ui::Button::Ok)
            break;
    }
    // Checked once more, so a Cancel with others still attached skips the upgrade.
    if (NoOtherUsers())
        runSchemaUpgrade();
}

void TJQglobalDmod::runSchemaUpgrade()
{
    // The busy flag is saved and restored, so a caller such as RunUpgrade keeps its own flag;
    // while set, monitor ticks leave the connection alone.
    const bool wasBusy = m_busy;
    m_busy = true;
    const bool settingsOpen = m_tbSettings->isActive();
    // Closed for the upgrade and reopened afterwards only if it was open before.
    m_tbSettings->close();

    settings::TYqRegistry& reg = m_env.settings->Reg();
    schema::UpgradeOptions o;
    o.dbaseFolder = m_env.dbaseFolder;
    o.programVersion = m_env.programVersion;
    o.applicationTitle = m_env.applicationTitle;
    schema::UpgradeHooks& h = o.hooks;
    h.showProgress = [this](const QString& caption) {
        m_progress->setCaption(caption);
        m_progress->show();
    };
    h.setProgress = [this](int percent) { m_progress->setPosition(percent); };
    h.hideProgress = [this] { m_progress->hide(); };
    h.oldDatabaseExists = m_env.oldDatabaseExists;
    h.oldDatabaseFolder = m_env.oldDatabaseFolder;
    h.convertOldDatabase = m_env.convertOldDatabase;
    h.confirm = [this](const QString& question) { return dialogs().confirm(question); };
    // The upgrade reads and deletes registry values through these hooks, and they capture the
    // registry by reference.
    h.storeString = [&reg](const QString& name) { return reg.readString(name, QString()); };
    h.deleteStoreValue = [&reg](const QString& name) { reg.deleteValue(name); };
    try {
        schema::upgradeSchema(*m_db, o);
    } catch (const schema::ForeignDatabaseError&) {
        m_busy = wasBusy;
        throw;
    } catch (...) {
        // Any other failure marks the upgrade as failed, and ShowOpenError then marks the database
        // for the next start.
        m_upgradeFailed = true;
        m_busy = wasBusy;
        throw;
    }
    m_upgradeFailed = false;
    if (settingsOpen && m_db->isOpen())
        m_tbSettings->open();
    m_busy = wasBusy;
}

bool TJQglobalDmod::RunUpgrade()
{
    // Unlike runSchemaUpgrade, this clears the busy flag on the way out rather than restoring it.
    m_busy = true;
    try {
        UpdateLocalTables();
        runSchemaUpgrade();
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
    return true;
}

void TJQglobalDmod::UpdateLocalTables()
{
    m_progress->setCaption(QStringLiteral("Updaten local tables...."));
    m_progress->show();
    m_progress->setPosition(40);
    m_progress->hide();
}

bool TJQglobalDmod::NoOtherUsers()
{
    return m_db->noOtherUsers();
}

bool TJQglobalDmod::isNewMajorVersion(const QString& storedVersion, const QString& programVersion)
{
    const QString stored = storedVersion.trimmed();
    if (stored.isEmpty() || stored.startsWith(QLatin1Char('0')))
        return false;
    return leadingNumber(stored) != leadingNumber(programVersion.trimmed());
}

// Drops dots and slashes from the version. For example, folder "D:/bu", applicName "Kv" and
// version "5.1.2" give "D:/bu/Kv512.ebu".
QString TJQglobalDmod::majorBackupFileName(const QString& folder, const QString& applicName, const QString& storedVersion)
{
    QString version = storedVersion.trimmed();
    version.remove(QLatin1Char('.'));
    // The version comes from the database: keep only what a file name can safely hold.
    version.remove(QLatin1Char('/'));
    return withTrailingSlash(folder) + applicName + version + QStringLiteral(".ebu");
}

QString TJQglobalDmod::defaultWsdlLocation()
{
    return keys::WSDlocNaaldwijk.defaultValue();
}

void TJQglobalDmod::backupBeforeMajorUpgrade(const QString& storedVersion)
{
    const QString applicName = m_env.settings->Reg().ApplicName();
    // A server database only gets a notice, because writeBackup is not called for it.
    if (!IsEmbeddedConnection()) {
        // The backup file holds the database only for a local file; say so instead of promising one.
        dialogs().information(texts::format(
            QStringLiteral("Uw %0:s database wordt geupgrade naar versie %1:s.\r\n"
                           "De database staat op een server: hiervan wordt nu geen backup gemaakt.\r\n"
                           "Maak zo nodig eerst een backup op de server."),
            {applicName, m_env.programVersion}));
        return;
    }
    // Without a backup module nothing is written, so nothing is promised.
    if (!m_env.writeBackup)
        return;
    // m_backupFolder is set by JQglobalDmodCreate, so this relies on having been called from that
    // start path.
    const QString file = majorBackupFileName(m_backupFolder, applicName, storedVersion);
    dialogs().information(texts::format(
        QStringLiteral("Voordat uw %0:s database wordt geupgrade naar versie %1:s wordt eerst een backup gemaakt van uw "
                       "huidige database.\r\nDeze kunt u evt. gebruiken indien u de oudere %0:s versie weer wilt "
                       "gebruiken.\r\n\r\nDe backup bestandsnaam is: %2:s"),
        {applicName, m_env.programVersion, file}));
    m_env.writeBackup(file);
}

void TJQglobalDmod::decideUpgrade()
{
    try {
        // Read directly rather than through databaseVersion, so that a failing query reaches the
        // catch below and makes the upgrade wanted.
        const QString stored = m_db->scalar(QStringLiteral("SELECT FIRST 1 DBASEVERSION FROM SETTINGS")).toString().trimmed();
        // A database of this version made before it kept the numbers documents took, the settlement parts booked
        // or the time of the answer booked last on a note, is due as well.
        m_upgradeWanted = m_env.settings->Reg().exists(keys::UpdateDBase) || stored != m_env.programVersion
            || !schema::holdsIssuedNumbers(*m_db) || !schema::holdsBookedSettlementParts(*m_db)
            || !schema::holdsResponseDates(*m_db) || !schema::holdsControlReferences(*m_db);
        // A new major version gets the named backup before the upgrade; otherwise only the
        // scheduled backup hook runs, if there is one.
        if (isNewMajorVersion(stored, m_env.programVersion))
            backupBeforeMajorUpgrade(stored);
        else if (m_env.scheduledBackup)
            m_env.scheduledBackup();
    } catch (const std::exception&) {
        // Any failure while deciding, including one from a backup, means the upgrade is wanted.
        m_upgradeWanted = true;
    }
}

void TJQglobalDmod::writeApplicationRow()
{
    const settings::TYqRegistry& reg = m_env.settings->Reg();
    db::Params p;
    // The name is cut to 20 characters and the version to 10 before the update, and the update
    // touches every SETTINGS row.
    p.insert(QStringLiteral("N"), reg.ApplicName().left(20));
    p.insert(QStringLiteral("V"), reg.Version().left(10));
    m_db->execute(QStringLiteral("UPDATE SETTINGS SET APPLICNAME = :N, APPLICVERSION = :V"), p);
    m_db->commitRetaining();
    if (m_tbSettings->isActive())
        m_tbSettings->refresh();
}

void TJQglobalDmod::JQglobalDmodCreate()
{
    // Stops the monitor and closes any open database without progress, so the start can also run
    // again on a live instance.
    m_imported = false;
    m_timer->stop();
    if (m_db->isOpen())
        CloseDatabase(false);
    ConfigureConnection();

    settings::TYqRegistry& reg = m_env.settings->Reg();
    const QString defaultBackup = withTrailingSlash(m_env.backupFolder);
    // The stored backup folder is used only when it exists on disk; otherwise the environment's
    // folder, with a trailing slash.
    m_backupFolder = withTrailingSlash(reg.read(keys::AutoBUpath, m_env.backupFolder));
    if (m_backupFolder.isEmpty() || !QDir(m_backupFolder).exists())
        m_backupFolder = defaultBackup;

    m_busy = false;
    m_masterRight = reg.read(keys::UserRightsLevel) > 0;

    m_upgradeFailed = false;
    try {
        // Two passes, so that a database failing to open because of an outdated schema gets one
        // upgrade attempt in between.
        OpenDatabase(true, 2);
        // The open error has been shown; an upgrade needs the connection.
        if (!m_db->isOpen())
            return;
        // Neither a backup nor an upgrade for a database that is not ours; the start goes on with
        // another database chosen in the location window.
        for (;;) {
            try {
                schema::refuseForeignDatabase(*m_db);
                break;
            } catch (const schema::ForeignDatabaseError& e) {
                if (!refuseForeignDatabase(e))
                    return;
            }
        }
        decideUpgrade();
        // A first run of a new version also forces the upgrade question, unless the database was
        // just created.
        if (m_upgradeWanted || (m_env.firstRunOfNewVersion && !m_env.databaseCreated))
            RequestUpgrade();
    } catch (const schema::ForeignDatabaseError& e) {
        refuseForeignDatabase(e);
        return;
    } catch (const db::DbError& e) {
        // Reconnected after a lost connection: the start goes on with the open database.
        if (!ShowOpenError(e, m_env.applicationTitle))
            return;
    } catch (const std::exception& e) {
        ShowOpenError(messageOf(e), m_env.applicationTitle);
        return;
    }

    try {
        // Errors here are shown but do not stop the start: the code-list schedule and the monitor
        // still run.
        writeApplicationRow();
        if (m_env.firstRunOfNewVersion)
            reg.write(keys::WSDlocNaaldwijk, defaultWsdlLocation());
    } catch (const db::DbError& e) {
        ReportDatabaseError(e);
    } catch (const std::exception& e) {
        dialogs().error(messageOf(e));
    }
    if (m_env.checkCodeListSchedule)
        m_env.checkCodeListSchedule();
    startMonitor();
}

void TJQglobalDmod::startMonitor()
{
    // The known attachments and the name cache start empty, so the first tick reports every
    // current attachment as "in".
    m_attachmentList.clear();
    m_addressCache.clear();
    m_prevTickTime = QTime::currentTime();
    m_prevCount = 0;
    NetworkDbaseUsageTimerTimer();
    m_timer->start();
}

QString TJQglobalDmod::ComputerNameOfAddress(const QString& remoteAddress, const QString& remoteHost)
{
    // The monitor gives "address/port"; the port differs per attachment.
    QString address = remoteAddress.trimmed();
    const qsizetype slash = address.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        address.truncate(slash);
    const auto cached = m_addressCache.constFind(address);
    if (cached != m_addressCache.constEnd())
        return cached.value();

    QString name;
    if (address.isEmpty()) {
        name = QStringLiteral("locaal");
    } else if (isLoopback(address)) {
        name = QStringLiteral("Server");
    } else {
        // When the lookup fails, the first label of the reported host is used, for example "pc1"
        // from "pc1.lan". An empty host keeps the invalid name, and that name is cached too.
        name = m_env.hostNameOfAddress ? m_env.hostNameOfAddress(address) : util::HostNameOfAddress(address, false);
        if (name == kInvalidRemoteName && !remoteHost.trimmed().isEmpty())
            name = remoteHost.trimmed().section(QLatin1Char('.'), 0, 0);
    }
    m_addressCache.insert(address, name);
    return name;
}

void TJQglobalDmod::RefreshMonAttachments()
{
    // Cleared first, so a closed database leaves an empty list, and the view is told in both
    // cases.
    m_monRows.clear();
    if (m_db->isOpen()) {
        // A fresh transaction each time: the monitor tables are a snapshot per transaction.
        auto tx = m_db->newTransaction(true);
        db::Statement st(*m_db,
                         QStringLiteral("SELECT MON$ATTACHMENT_ID, MON$STATE, MON$TIMESTAMP, MON$REMOTE_ADDRESS, MON$REMOTE_HOST, "
                                        "MON$REMOTE_PROCESS, MON$ATTACHMENT_NAME, MON$USER, MON$ROLE FROM MON$ATTACHMENTS "
                                        "WHERE MON$SYSTEM_FLAG = 0 ORDER BY MON$TIMESTAMP, MON$ATTACHMENT_ID"),
                         tx.get());
        st.execute();
        while (st.next()) {
            AttachmentRow r;
            r.id = st.value(0).asInt64();
            r.state = st.value(1).asInt();
            r.timestamp = st.value(2).asDateTime();
            r.remoteAddress = st.value(3).asString().trimmed();
            r.remoteHost = st.value(4).asString().trimmed();
            r.remoteProcess = st.value(5).asString().trimmed();
            r.attachmentName = st.value(6).asString().trimmed();
            r.user = st.value(7).asString().trimmed();
            r.role = st.value(8).asString().trimmed();
            r.remoteName = ComputerNameOfAddress(r.remoteAddress, r.remoteHost);
            m_monRows.append(r);
        }
        st.close();
        tx->commit();
    }
    if (m_usersView)
        m_usersView->attachmentsChanged();
}

void TJQglobalDmod::NetworkDbaseUsageTimerTimer()
{
    // While busy, long work may hold the connection on another thread; the next tick looks again.
    if (!m_db->isOpen() || m_busy)
        return;
    // A database error ends the tick; a lost connection only changes the status, and the next tick
    // tries again.
    try {
        RefreshMonAttachments();
    } catch (const db::DbError& e) {
        HandleDatabaseError(e);
        return;
    }

    auto known = [this](qint64 id) {
        return std::any_of(m_attachmentList.begin(), m_attachmentList.end(), [id](const auto& e) { return e.first == id; });
    };
    // Each attachment seen for the first time gets an "in" line with its own start time, and is
    // remembered with its name cut to 255 characters.
    for (const AttachmentRow& r : std::as_const(m_monRows)) {
        if (known(r.id))
            continue;
        if (m_usersView)
            m_usersView->appendStatusLine(r.timestamp.toString(QStringLiteral("hh:mm")) + QStringLiteral("  in  ") + r.remoteName);
        m_attachmentList.emplace_back(r.id, r.remoteName.left(255));
    }
    const QString now = QTime::currentTime().toString(QStringLiteral("hh:mm"));
    // Each remembered attachment missing from the new list gets an "uit" line with the current
    // time and is forgotten.
    for (auto it = m_attachmentList.begin(); it != m_attachmentList.end();) {
        const qint64 id = it->first;
        const bool present = std::any_of(m_monRows.cbegin(), m_monRows.cend(), [id](const AttachmentRow& r) { return r.id == id; });
        if (present) {
            ++it;
            continue;
        }
        if (m_usersView)
            m_usersView->appendStatusLine(now + QStringLiteral("  uit  ") + it->second);
        it = m_attachmentList.erase(it);
    }

    const int count = int(m_monRows.size());
    if (m_usersView) {
        // The users list pops up when the count rises above 1 or falls. For example, 1 to 2 shows
        // it, 0 to 1 does not, and 3 to 2 does.
        if ((count > m_prevCount && count > 1) || count < m_prevCount)
            m_usersView->showUsers();
    }
    m_prevCount = count;
    if (m_usersView && m_usersView->isUsersVisible())
        m_usersView->focusMemo();
    m_prevTickTime = QTime::currentTime();
}

void TJQglobalDmod::RefreshUsers()
{
    if (!m_db->isOpen())
        return;
    // The cache is cleared so that machine names are looked up again.
    m_addressCache.clear();
    NetworkDbaseUsageTimerTimer();
}

// Returns true only after showing the duplicate-value message, for a unique violation that does
// not concern UQ_CDATA. A lost connection only updates the status, and every other error is left
// to the caller.
bool TJQglobalDmod::HandleDatabaseError(const db::DbError& error)
{
    if (error.isConnectionLost()) {
        UpdateDBstatusString(QStringLiteral("Verbinding verbroken"), true);
        return false;
    }
    // Both the error's classification and its message text are checked, so either one is enough to
    // match.
    const bool uniqueKey = error.isUniqueViolation() || error.message().contains(QLatin1String("UNIQUE KEY"));
    const bool cdata = error.constraintName().compare(QLatin1String("UQ_CDATA"), Qt::CaseInsensitive) == 0
        || error.message().contains(QLatin1String("UQ_CDATA"));
    if (uniqueKey && !cdata) {
        dialogs().error(QStringLiteral("Database fout: waarde bestaat reeds, klik Cancel of druk op Esc en vul unieke waarde in."));
        return true;
    }
    return false;
}

bool TJQglobalDmod::PostDataset(db::Dataset& dataset)
{
    try {
        // A handled duplicate value makes the post fail quietly with false; every other error
        // propagates.
        return dataset.post();
    } catch (const db::DbError& e) {
        if (HandleDatabaseError(e))
            return false;
        throw;
    }
}

} // namespace kv::core
