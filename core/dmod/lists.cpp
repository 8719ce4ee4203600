/*
 * Manages the lists of notes: the AVBLISTMASTER dataset whose cursor is the current list, the
 * creation and deletion of lists with their guards, and the export and import of a list as a zip
 * archive holding one Firebird database. The constructor wires the dataset's events: scrolling,
 * posting and deleting emit currentListChanged when the ID changes, and beforeDelete enforces the
 * other-users and last-list rules, asks its questions and records the list's issued numbers.
 * Export and import share the archive connection, the busy flag, the progress box and a
 * QTemporaryDir work folder; each runs its database work through runCancellable and turns every
 * error into one message at the end. While an import runs, m_importing lets beforeDelete skip its
 * last-list check.
 */
#include "core/dmod/lists.h"

#include "core/dmod/aflevdmod.h"
#include "core/dmod/globaldmod.h"
#include "core/dmod/listarchive.h"
#include "core/notes/issuednumbers.h"
#include "core/schema/schema.h"
#include "core/schema/upgrade.h"
#include "core/settings/generalkeys.h"
#include "core/util/jqglobal.h"
#include "platform/db/cancellable.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/termination.h"
#include "platform/zip/ziparchive.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace kv::core {

namespace {

// The largest list name stored: longer names are refused by newList, and cut to this length by
// OpenLists and uniqueListName.
constexpr int kListNameSize = 20;
// The list name as the windows ask for it.
const QString kListNameCaption = QStringLiteral("Lijstnaam");
// A list archive holds one list's database; far more than any real list, far less than a zip bomb.
constexpr qint64 kMaxListArchiveBytes = qint64(1) << 30;

// Returns a QTemporaryDir template whose XXXXXX part QTemporaryDir replaces; the folder is created
// first so that the template has a parent directory to live in.
QString tempBase(const QString& tempFolder)
{
    const QString base = tempFolder.isEmpty() ? QDir::tempPath() : tempFolder;
    QDir().mkpath(base);
    return QDir(base).filePath(QStringLiteral("kvlist-XXXXXX"));
}

// The work folders an export or import left when it was stopped by force or the program was killed (an unpacked
// archive holds the list's whole database): removed before the next run, and at the start. Only the program's own
// temporary folder is cleared this way; the common one may hold another program's.
void removeLeftWorkFolders(const QString& tempFolder)
{
    // Without a dedicated temporary folder nothing is removed.
    if (tempFolder.isEmpty())
        return;
    // Matches exactly the names the tempBase template yields: "kvlist-" followed by six letters or
    // digits.
    static const QRegularExpression workName(QStringLiteral("^kvlist-[A-Za-z0-9]{6}$"));
    const QDir base(tempFolder);
    for (const QFileInfo& info : base.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden)) {
        if (workName.match(info.fileName()).hasMatch())
            QDir(info.filePath()).removeRecursively();
    }
}

// The box of an export or import: its progress with "Annuleer" (the shared box shows none of its own, and without
// one it takes no events), hidden and without "Annuleer" again when the run ends.
class RunBox
{
public:
    // A null progress makes the box do nothing, both here and in end().
    RunBox(kv::Progress* progress, const QString& caption)
        : m_progress(progress)
    {
        // No progress box was given, so there is nothing to set up.
        if (!m_progress)
            return;
        m_progress->setRange(0, 100);
        m_progress->setPosition(0);
        m_progress->setCaption(caption);
        m_progress->setCancelVisible(true);
        m_progress->show();
    }
    ~RunBox() { end(); }
    RunBox(const RunBox&) = delete;
    RunBox& operator=(const RunBox&) = delete;

    // Safe to call twice: the first call clears m_progress, so the destructor's call does nothing
    // after an explicit end().
    void end()
    {
        if (!m_progress)
            return;
        m_progress->hide();
        m_progress->setCancelVisible(false);
        // Cleared so that a later end() or the destructor does nothing.
        m_progress = nullptr;
    }

private:
    kv::Progress* m_progress;
};

// An unpacking stopped by its box's "Annuleer".
struct UnpackStopped
{
};

} // namespace

// The module's state behind the pointer d: its environment, the main connection, the datasets, and
// the archive connection shared by export and import.
struct TJQEABDMod::Private
{
    ListsEnvironment env;
    db::Connection* conn = nullptr;
    std::unique_ptr<db::Dataset> lists;
    std::unique_ptr<db::Connection> archiveConn;
    std::unique_ptr<db::Dataset> listsArchive;
    qint64 idToOpen = -1;
    // Starts at -2, a value currentListId never returns, so the first scroll emits even when there
    // is no list (-1).
    qint64 lastEmitted = -2;
    bool localBusy = false;
    QString archiveFolder;

    ui::Dialogs& dialogs() const { return env.dialogs ? *env.dialogs : ui::Dialogs::current(); }
    // The busy flag lives on the global module when there is one; otherwise on this module.
    bool busy() const { return env.global ? env.global->busy() : localBusy; }
    // localBusy is set in both cases, so it follows the global flag through this module's own
    // calls.
    void setBusy(bool on)
    {
        if (env.global)
            env.global->setBusy(on);
        localBusy = on;
    }
    // Prefers the injected progress box, then the global module's shared box; null means no
    // progress is shown.
    kv::Progress* progress() const
    {
        if (env.progress)
            return env.progress;
        return env.global ? &env.global->progressBox() : nullptr;
    }
    // The user pressed "Annuleer", or the program is being ended.
    bool stopAsked() const
    {
        const kv::Progress* p = progress();
        return (p && p->cancelled()) || kv::terminationRequested();
    }
    // Uses the same priority as ListCommands::MayImport: the injected check, then the global
    // module, then the connection.
    bool noOtherUsers() const
    {
        if (env.noOtherUsers)
            return env.noOtherUsers();
        if (env.global)
            return env.global->NoOtherUsers();
        return conn->noOtherUsers();
    }
};

// Requires either env.connection or env.global, since the connection is taken from global when
// none is given.
TJQEABDMod::TJQEABDMod(ListsEnvironment environment, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->env = std::move(environment);
    // The module does not own the connection: it points at the environment's connection or at the
    // global module's database.
    d->conn = d->env.connection ? d->env.connection : &d->env.global->JQDatabase();
    d->lists = std::make_unique<db::Dataset>(*d->conn, this);
    d->lists->setTableName(QStringLiteral("AVBLISTMASTER"));
    d->lists->setOrderBy(QStringLiteral("ID"));
    // Edits of the list table are committed as they are posted.
    d->lists->setAutoCommit(true);
    d->archiveConn = std::make_unique<db::Connection>();
    d->listsArchive = std::make_unique<db::Dataset>(*d->archiveConn, this);
    d->listsArchive->setTableName(QStringLiteral("AVBLISTMASTER"));

    auto& ev = d->lists->events();
    // Emits only when the current ID really changes, so scrolling within the same list is silent.
    ev.afterScroll = [this](db::Dataset&) {
        const qint64 id = currentListId();
        if (id != d->lastEmitted) {
            d->lastEmitted = id;
            emit currentListChanged(id);
        }
    };
    // Posting or deleting can change the current list just as scrolling does, so the same handler
    // is used.
    ev.afterPost = ev.afterScroll;
    ev.afterDelete = ev.afterScroll;
    // Any exception here stops the delete. AbortError stops it after the user has refused or been
    // told why; DbError carries the message for the caller to show.
    ev.beforeDelete = [this](db::Dataset& ds) {
        if (!d->noOtherUsers())
            throw db::DbError(QStringLiteral("Lijst verwijderen kan alleen\r\nals er geen andere gebruikers actief "
                                             "zijn\r\n(zie. Window|Netwerk Informatie)"));
        // The last-list rule is not applied while an import runs.
        if (!m_importing && ds.recordCount() <= 1) {
            d->dialogs().error(
                QStringLiteral("U heeft nog maar een Lijst.\r\nLaatste Lijst kan niet verwijderd worden."));
            throw db::AbortError();
        }
        // However the list goes, the numbers its notes' documents took when they left stay taken; the list
        // moved to an archive keeps its notes there and asks nothing.
        const qint64 listId = ds.value(QStringLiteral("ID")).toLongLong();
        // Busy means the delete is part of moving the list to an archive: no questions are asked,
        // but the issued numbers are still recorded.
        if (d->busy()) {
            RememberIssuedNumbersOfList(*d->conn, listId);
            return;
        }
        const QString name = ds.value(QStringLiteral("LISTDESCR")).toString();
        // The count of the list's notes only chooses the wording of the question.
        const qint64 notes = d->conn
                                 ->scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE IDSCHED = :L"),
                                     {{QStringLiteral("L"), ds.value(QStringLiteral("ID"))}})
                                 .toLongLong();
        const QString question = notes == 0
            ? QStringLiteral("Aanvoerbrieflijst \"%1\" verwijderen?").arg(name)
            : QStringLiteral("Weet u zeker dat u de gehele lijst \"%1\" inclusief aanvoerbrieven wilt "
                             "verwijderen?.\r\nZo ja: druk op \"Ok\", zo nee: druk op \"Cancel/Annuleer\".")
                  .arg(name);
        // Refusing the confirmation cancels the delete without a further message.
        if (!d->dialogs().confirm(question))
            throw db::AbortError();
        // Notes listed by LeftNoteNumbersOfList need a second yes; the question's default button
        // is No.
        if (const QStringList left = LeftNoteNumbersOfList(*d->conn, listId);
            !left.isEmpty() && !d->dialogs().yesNo(DeleteLeftNotesQuestion(left), ui::Button::No))
            throw db::AbortError();
        // Recorded only after every question has been answered yes, just before the row is
        // removed.
        RememberIssuedNumbersOfList(*d->conn, listId);
    };
    // The notes module follows this dataset as its list master.
    if (d->env.aflev)
        d->env.aflev->setListMaster(d->lists.get());
    // Clears work folders left by an earlier run that was killed or stopped by force.
    removeLeftWorkFolders(d->env.tempFolder);
}

// Exceptions are swallowed because a destructor must not throw.
TJQEABDMod::~TJQEABDMod()
{
    try {
        StoreLastListID();
    } catch (...) {
        // Program exit: nothing left to tell.
    }
}

void TJQEABDMod::setAflevDMod(AflevDMod* aflev)
{
    d->env.aflev = aflev;
    if (aflev)
        aflev->setListMaster(d->lists.get());
}

db::Dataset& TJQEABDMod::tbAVBlistmaster() const
{
    return *d->lists;
}

db::Dataset& TJQEABDMod::tbAVBlistmasterArchive() const
{
    return *d->listsArchive;
}

qint64 TJQEABDMod::currentListId() const
{
    // A row being appended has no stored ID yet, so -1 is reported until it is posted.
    if (!d->lists->isActive() || d->lists->isEmpty() || d->lists->state() == db::DatasetState::Insert)
        return -1;
    return d->lists->value(QStringLiteral("ID")).toLongLong();
}

// Unlike currentListId, this returns the typed name during an append as well.
QString TJQEABDMod::currentListName() const
{
    if (!d->lists->isActive() || d->lists->isEmpty())
        return {};
    return d->lists->value(QStringLiteral("LISTDESCR")).toString();
}

ui::Dialogs& TJQEABDMod::dialogs() const
{
    return d->dialogs();
}

QString TJQEABDMod::archiveFolder() const
{
    return d->archiveFolder;
}

void TJQEABDMod::JQEABDModCreate()
{
    m_importing = false;
    if (!d->conn->isOpen())
        return;
    try {
        OpenLists();
    } catch (const db::DbError& e) {
        if (d->env.global)
            d->env.global->ShowOpenError(db::explainedMessage(e), QStringLiteral("Lijsten"));
        else
            d->dialogs().error(kv::db::userMessage(e), QStringLiteral("Lijsten"));
    }
}

// The registry value may be a list ID or a list name; an empty value on a new database offers to
// create a first list instead.
void TJQEABDMod::OpenLists()
{
    settings::TYqRegistry& reg = *d->env.registry;
    // Read before the dataset is opened, and trimmed so that stray spaces do not spoil the number
    // check.
    const QString stored = reg.read(keys::LastListID).trimmed();
    if (!d->lists->isActive())
        d->lists->open();
    else
        d->lists->refresh();
    d->idToOpen = -1;
    if (!stored.isEmpty()) {
        bool ok = false;
        const qint64 id = stored.toLongLong(&ok);
        if (ok) {
            d->idToOpen = id;
        } else if (stored.size() <= kListNameSize) { // a longer text names no list
            // A name that matches no list leaves idToOpen at -1, so the first list is opened.
            const QVariant id = d->conn->scalar(
                QStringLiteral("SELECT ID FROM AVBLISTMASTER WHERE LISTDESCR = :N"), {{QStringLiteral("N"), stored}});
            if (!id.isNull())
                d->idToOpen = id.toLongLong();
        }
    } else if (!(d->env.oldDatabaseConverted && d->env.oldDatabaseConverted())) {
        // An exception thrown while the first list is created is reported as one fixed message,
        // after an unfinished append is cancelled.
        try {
            const std::optional<QString> answer = d->dialogs().inputBox(QStringLiteral("Nieuwe aanvoerbrievenlijst"),
                QStringLiteral(
                    "Indien Kolvanta EAB voor de eerste keer is opgestart, kunt u nu direct een nieuwe "
                    "aanvoerbrievenlijst aanmaken.\r\nKlik Ok om uw nieuwe aanvoerbrievenlijst aan te maken. "
                    "(pas de naam aan indien nodig)\r\nKlik op Annuleer om dit over te slaan en direct naar "
                    "de aanvoerbrieven te gaan."),
                QStringLiteral("Lijst") + QString::number(QDate::currentDate().year()));
            // An empty optional means the user pressed Annuleer: no list is created and the
            // existing lists are used.
            if (answer) {
                const QString name = *answer;
                // locate moves the cursor to the list of that name, so the program goes on with
                // that list.
                if (d->lists->locate({QStringLiteral("LISTDESCR")}, {name})) {
                    d->dialogs().warning(QStringLiteral("Deze naam bestaat reeds en wordt niet opnieuw aangemaakt."
                                                        "\r\nKolvanta EAB gaat nu naar deze lijst."));
                } else if (name.trimmed().isEmpty()) {
                    d->dialogs().error(QStringLiteral("Ongeldige Lijst naam.\r\nKolvanta EAB gaat nu naar een "
                                                      "bestaande aanvoerbrieflijst."));
                } else {
                    // The name is cut to kListNameSize before it is stored, so an overlong answer
                    // still makes a list.
                    d->lists->append();
                    d->lists->fieldByName(QStringLiteral("LISTDESCR"))
                        .setTypedValue(name.left(kListNameSize), kListNameCaption);
                    PostListEdit();
                }
                // Made durable while the dataset stays open, whichever branch ran.
                d->conn->commitRetaining();
                // Only a posted new list, or the located existing one, has an ID; a failed post
                // leaves nothing to remember.
                if (currentListId() >= 0) {
                    d->idToOpen = currentListId();
                    reg.write(keys::LastListID, QString::number(d->idToOpen));
                }
            }
        } catch (const std::exception&) {
            // An append left open by the failure is cancelled so that it is not posted later.
            if (d->lists->isEditing())
                d->lists->cancel();
            d->dialogs().error(QStringLiteral("Onverwachte fout bij 1e nieuwe lijstnaam"));
        }
    }
    // An ID that no longer exists falls back to the first list.
    if (d->idToOpen >= 0 && !d->lists->locate({QStringLiteral("ID")}, {d->idToOpen}))
        d->lists->first();
    // Resets the last emitted ID and calls the handler by hand, so currentListChanged fires after
    // every open even for the same list.
    d->lastEmitted = -2;
    if (d->lists->events().afterScroll)
        d->lists->events().afterScroll(*d->lists);
}

void TJQEABDMod::StoreLastListID()
{
    if (!d->lists->isActive())
        return;
    const qint64 id = currentListId();
    // Nothing is written while there is no saved list, so the stored value stays as it was.
    if (id >= 0)
        d->env.registry->write(keys::LastListID, QString::number(id));
    // Closing makes a second call, such as the destructor's after an earlier call, return at the
    // top.
    d->lists->close();
}

// False when the lists are not open or no list has this ID.
bool TJQEABDMod::selectList(qint64 id)
{
    if (!d->lists->isActive())
        return false;
    return d->lists->locate({QStringLiteral("ID")}, {id});
}

bool TJQEABDMod::newList(const QString& name)
{
    // Checks the same limit that a stored name must keep; the caller is told why.
    if (name.trimmed().isEmpty() || name.size() > kListNameSize) {
        d->dialogs().error(QStringLiteral("Ongeldige Lijst naam."));
        return false;
    }
    if (!d->lists->append())
        return false;
    d->lists->fieldByName(QStringLiteral("LISTDESCR")).setTypedValue(name, kListNameCaption);
    return PostListEdit();
}

bool TJQEABDMod::PostListEdit()
{
    // With no edit pending, as after a post already done, there is nothing to do and the answer is
    // true.
    if (!d->lists->isEditing())
        return true;
    QString refusal;
    try {
        // A post that answers false falls through with no refusal, so the edit is cancelled
        // without a message.
        if (d->lists->post())
            return true;
    } catch (const db::UnstorableTextError& e) {
        refusal = e.message();
    } catch (const db::DbError& e) {
        // Only a duplicate name becomes the user's message. Any other database error is rethrown
        // and the edit is left open.
        if (!e.message().contains(QLatin1String("Key"), Qt::CaseSensitive) && !e.isUniqueViolation())
            throw;
        refusal = QStringLiteral("Lijst naam bestaat reeds, vul unieke naam in.");
    }
    // The edit goes before the box waits: a post asked for again meanwhile (the grid's editor handing its text
    // over once more) finds nothing to post, and the box comes once.
    if (d->lists->isEditing())
        d->lists->cancel();
    // The message is shown only after the edit has been cancelled.
    if (!refusal.isEmpty())
        d->dialogs().error(refusal);
    return false;
}

// Errors from the delete guard are shown here; an AbortError is not a DbError here, so it leaves
// this function uncaught.
bool TJQEABDMod::deleteCurrentList()
{
    if (currentListId() < 0)
        return false;
    try {
        return d->lists->remove();
    } catch (const db::DbError& e) {
        d->dialogs().error(kv::db::userMessage(e));
        return false;
    }
}

// The name is first cut to kListNameSize. If that name is free it is returned; otherwise
// UniqueCopyName looks for a free variant with "_" that also fits kListNameSize.
QString TJQEABDMod::uniqueListName(const QString& name)
{
    auto exists = [this](const QString& candidate) {
        return d->conn
                   ->scalar(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER WHERE LISTDESCR = :N"),
                       {{QStringLiteral("N"), candidate}})
                   .toLongLong()
            > 0;
    };
    const QString base = name.left(kListNameSize);
    if (!exists(base))
        return base;
    // exists queries the database for each candidate, so the result reflects lists committed or
    // pending on this connection.
    return kv::util::UniqueCopyName(base, QStringLiteral("_"), kListNameSize, exists);
}

// Without a folder-check callback, the folder must exist and must not be the program's temporary
// folder, whose kvlist-XXXXXX subfolders are removed by this module.
bool TJQEABDMod::ExportList(const QString& zipFile, const QString& baseName)
{
    const QString folder = QFileInfo(zipFile).absolutePath();
    if (d->env.checkBackupFolder) {
        if (!d->env.checkBackupFolder(folder))
            return false;
    } else if (!QFileInfo(folder).isDir()
        || (!d->env.tempFolder.isEmpty()
            && QFileInfo(folder).canonicalFilePath() == QFileInfo(d->env.tempFolder).canonicalFilePath())) {
        d->dialogs().error(QStringLiteral("Ongeldige map voor archiefbestand:\r\n%1").arg(folder));
        return false;
    }
    // Checked after the folder, so a bad folder is reported even when there is no list.
    const qint64 listId = currentListId();
    if (listId < 0)
        return false;
    const QString listName = currentListName();
    // Cleared before a new work folder is made, so at most this run's folder remains.
    removeLeftWorkFolders(d->env.tempFolder);

    kv::Progress* progress = d->progress();
    // Busy is set for the whole export and cleared only after the work folder and box are gone.
    d->setBusy(true);
    // Shows Annuleer for the run and hides it at box.end(), or when leaving through any return.
    RunBox box(progress, QStringLiteral("Wacht, archiveren Lijst...."));
    QString failure;
    bool stopped = false;
    {
        // The work folder, and the archive database inside it, is removed at the end of this
        // block, after the archive connection has been closed below.
        QTemporaryDir work(tempBase(d->env.tempFolder));
        try {
            if (!work.isValid())
                throw schema::DatabaseFileError(QStringLiteral("Kan geen tijdelijke map maken."));
            QString dbFile;
            // Both connections are passed to runCancellable, and control's position runs from 0 to
            // 100 across the steps below.
            db::runCancellable({d->archiveConn.get(), d->conn}, progress, [&](db::WorkControl& control) {
                // A fresh list database made by the create script, upgraded to the current schema
                // and then stripped of code.
                dbFile = schema::createListDatabase(work.path(), baseName);
                db::ConnectParams params;
                params.database = dbFile;
                d->archiveConn->open(params);
                schema::UpgradeOptions upgrade;
                upgrade.dbaseFolder = work.path();
                upgrade.madeByProgram = true;
                schema::upgradeSchema(*d->archiveConn, upgrade);
                // The archive is data only: without the script's triggers and procedures it can be read
                // without running anything.
                StripArchiveCode(*d->archiveConn);
                // Creating and preparing the archive database accounts for the first 5 of the 100
                // units.
                control.step(5);
                control.throwIfCancelled();
                const ListCopyCounts counts =
                    CopyListToArchive(*d->conn, *d->archiveConn, listId, [&](int rows, int total) {
                        // The copy moves the position from 5 to 35. For example, 100 of 200 rows
                        // gives 5 + 30*100/200 = 20. max(1, total) keeps an empty list from
                        // dividing by zero.
                        control.setPosition(5 + 30.0 * rows / std::max(1, total));
                        control.throwIfCancelled();
                    });
                control.throwIfCancelled();
                // The copy is committed before the read-back, so the counts below read committed
                // data.
                d->archiveConn->commit();
                control.step(35);
                // What was written must read back the same before the archive counts as made.
                const qint64 notes =
                    d->archiveConn->scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toLongLong();
                const qint64 purchases =
                    d->archiveConn->scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN")).toLongLong();
                // A check that the stripped database holds no code objects.
                const bool onlyData = ArchiveCodeObjects(*d->archiveConn).isEmpty();
                // Compares the committed counts with those the copy reported; a mismatch fails the
                // export before any zip is written.
                if (notes != counts.notes || purchases != counts.purchases)
                    throw schema::DatabaseFileError(QStringLiteral("Het archief bevat niet alle aanvoerbrieven."));
                if (!onlyData)
                    throw schema::DatabaseFileError(QStringLiteral("Het archief bevat meer dan alleen gegevens."));
            });
            // Closed here rather than on the worker: the connection's datasets hear of it on this thread.
            d->archiveConn->close();
            if (progress)
                progress->setCaption(QStringLiteral("Archiveren Aanvoerbrieflijst database...."));
            // The zip gets one entry named after the database file, with no folder.
            zip::ZipWriter writer(zipFile);
            writer.addFile(dbFile, QFileInfo(dbFile).fileName());
            // Stopped, the file is left as it was.
            const zip::ZipResult result = writer.commit(progress);
            // Only a failed zip while a stop is asked counts as stopped; any other failure gives a
            // message built from result.message, or from the joined details when there is no
            // message.
            if (result.outcome != zip::Outcome::Ok && d->stopAsked())
                stopped = true;
            else if (result.outcome != zip::Outcome::Ok)
                failure = QStringLiteral("Fout tijdens ZIPPEN database, melding: \r\n")
                    + (result.message.isEmpty() ? result.details.join(QStringLiteral("\r\n")) : result.message);
        } catch (const db::DbError& e) {
            // A cancel error counts as stopped only when a stop was really asked; otherwise it is
            // reported like any other database error.
            if (db::isCancelError(e) && d->stopAsked())
                stopped = true;
            else
                failure = db::userMessage(e, QStringLiteral("Fout bij archiveren lijst:\r\n"));
        } catch (const schema::DatabaseFileError& e) {
            failure = QStringLiteral("Fout bij archiveren lijst:\r\n") + e.text();
        } catch (const zip::ZipError& e) {
            failure = QStringLiteral("Fout tijdens ZIPPEN database, melding: \r\n") + e.message();
        } catch (const std::exception& e) {
            failure = QStringLiteral("Fout bij archiveren lijst:\r\n") + QString::fromLocal8Bit(e.what());
        }
        // Still open only when an error left the worker before the close above; what was not
        // committed is rolled back, and a failing rollback is ignored.
        if (d->archiveConn->isOpen()) {
            try {
                d->archiveConn->rollback();
            } catch (...) { }
            d->archiveConn->close();
        }
    }
    // The box is hidden before any dialog is shown.
    box.end();
    d->setBusy(false);
    // A stopped export returns false with no message.
    if (stopped)
        return false;
    if (!failure.isEmpty()) {
        d->dialogs().warning(failure);
        return false;
    }
    d->dialogs().information(QStringLiteral("Lijst \"%1\" succesvol gecopieerd in file:\r\n%2")
                                 .arg(listName, QDir::toNativeSeparators(zipFile)));
    // Remembered only after success, so ListCommands::archiveFolder offers this folder next time.
    d->archiveFolder = folder;
    return true;
}

bool TJQEABDMod::ImportList(const QString& zipFile)
{
    // One message covers every sign that the file is not a list archive: bad zip, bad entries,
    // unreadable database, code inside, no list or repeated IDs.
    const QString notOurs =
        QStringLiteral("Bestand \"%1\" is geen aanvoerbrieflijst-archief.").arg(QFileInfo(zipFile).fileName());
    // Clears leftovers of earlier runs before this run's work folder is made.
    removeLeftWorkFolders(d->env.tempFolder);
    kv::Progress* progress = d->progress();
    d->setBusy(true);
    // Lets the last-list guard in beforeDelete stand aside until the import ends.
    m_importing = true;
    RunBox box(progress, QStringLiteral("Wacht, importeren Lijst...."));
    QString failure;
    bool stopped = false;
    QString newName;
    qint64 newId = -1;
    ListCopyCounts counts;
    bool mainTouched = false;
    {
        // The unpacked database lives only in this folder, which is removed at the end of the
        // block.
        QTemporaryDir work(tempBase(d->env.tempFolder));
        try {
            if (!work.isValid())
                throw schema::DatabaseFileError(QStringLiteral("Kan geen tijdelijke map maken."));
            QString entryName;
            {
                // The reader is scoped to this block, so the zip file is released before the
                // database is opened.
                std::unique_ptr<zip::ZipReader> reader;
                try {
                    // A file that cannot be read as a zip is reported as not a list archive.
                    reader = std::make_unique<zip::ZipReader>(zipFile);
                } catch (const zip::ZipError&) {
                    throw schema::DatabaseFileError(notOurs);
                }
                // Exactly one database, a plain file at the top with a safe name; anything else is not ours.
                for (const zip::ZipEntry& e : reader->entries()) {
                    // Folder entries are skipped; every other entry must pass the test below.
                    if (e.isDir)
                        continue;
                    // An entry is refused when it is a symlink, when its name changes under
                    // safeRelativePath (a ".." or absolute path), when it lies in a subfolder,
                    // when it is a second file, or when its name does not end in .FDB in any case.
                    if (e.isSymlink || zip::safeRelativePath(e.name) != e.name || e.name.contains(QLatin1Char('/'))
                        || !entryName.isEmpty() || !e.name.endsWith(QLatin1String(".FDB"), Qt::CaseInsensitive))
                        throw schema::DatabaseFileError(notOurs);
                    entryName = e.name;
                }
                // A zip with no file entry is refused as well.
                if (entryName.isEmpty())
                    throw schema::DatabaseFileError(notOurs);
                if (progress)
                    progress->setCaption(QStringLiteral("Uitpakken Aanvoerbrieflijst database files...."));
                zip::ExtractOptions options;
                options.keepFolders = false;
                // Extraction stops once 1 << 30 bytes (1 GiB) would be written.
                options.maxTotalSize = kMaxListArchiveBytes;
                // Only the one checked entry is extracted.
                options.select = [&entryName](const zip::ZipEntry& e) { return e.name == entryName; };
                options.progress = progress;
                const zip::ZipResult result = reader->extract(work.path(), options);
                // UnpackStopped takes a stopped unpacking out of this block without a failure
                // message.
                if (result.outcome != zip::Outcome::Ok && d->stopAsked())
                    throw UnpackStopped{};
                // Exactly one written file is expected; anything else is reported together with
                // the extractor's message.
                if (result.outcome != zip::Outcome::Ok || result.written.size() != 1)
                    throw schema::DatabaseFileError(
                        QStringLiteral("Fout tijdens UNZIPPEN Lijst-tabellen, melding: \r\n") + result.message);
                // From here on, entryName is the path of the written file, no longer the name of
                // the entry in the zip.
                entryName = result.written.first();
            }
            // The canonical path must lie inside the work folder, so a file that was written
            // elsewhere is not opened.
            if (!QFileInfo(entryName).canonicalFilePath().startsWith(QFileInfo(work.path()).canonicalFilePath()))
                throw schema::DatabaseFileError(notOurs);
            if (progress) {
                progress->setCaption(QStringLiteral("Wacht, importeren Lijst...."));
                progress->setPosition(0);
            }
            // The import's position runs from 0 to 5 for the checks, from 5 to 95 for the copy,
            // and then stays there.
            db::runCancellable({d->archiveConn.get(), d->conn}, progress, [&](db::WorkControl& control) {
                db::ConnectParams params;
                params.database = entryName;
                // Database triggers stay off while the archive is opened.
                params.noDatabaseTriggers = true; // an archive comes from outside
                try {
                    d->archiveConn->open(params);
                } catch (const db::DbError&) {
                    throw schema::DatabaseFileError(notOurs);
                }
                // An archive is data. Code in it (a view or computed column over a procedure, say) would
                // run in this program's engine with access to everything the user can reach, so an
                // archive holding any is refused before one of its tables is read.
                try {
                    // Any failure to read the system tables, other than a cancel, counts as not a
                    // list archive.
                    if (!ArchiveCodeObjects(*d->archiveConn).isEmpty())
                        throw schema::DatabaseFileError(notOurs);
                } catch (const db::DbError& e) {
                    // Cancel errors are rethrown unchanged so that the outer catch can still treat
                    // them as a stop.
                    if (db::isCancelError(e))
                        throw;
                    throw schema::DatabaseFileError(notOurs);
                }
                qint64 archiveListId = -1;
                QString archiveName;
                try {
                    // The archive's list is its lowest list ID; any other lists in it are ignored.
                    db::Statement st(*d->archiveConn,
                                     QStringLiteral("SELECT FIRST 1 ID, LISTDESCR FROM AVBLISTMASTER ORDER BY ID"));
                    st.execute();
                    if (st.next()) {
                        archiveListId = st.value(0).asInt64();
                        archiveName = st.value(1).asString();
                    }
                } catch (const db::DbError& e) {
                    if (db::isCancelError(e))
                        throw;
                    throw schema::DatabaseFileError(notOurs);
                }
                // An archive without a list, or whose list has a blank name, is refused.
                if (archiveListId < 0 || archiveName.trimmed().isEmpty())
                    throw schema::DatabaseFileError(notOurs);
                // Before the user's database is touched.
                try {
                    // This is still before main is written, so a refused archive leaves main
                    // unchanged.
                    RefuseRepeatedIds(*d->archiveConn, archiveListId);
                } catch (const db::DbError& e) {
                    if (db::isCancelError(e))
                        throw;
                    throw schema::DatabaseFileError(notOurs);
                }
                control.step(5);

                // The archive's name is cut to 20 characters and made unique among the existing
                // lists.
                newName = uniqueListName(archiveName);
                // Set before the first write to main, so that any failure from here on rolls main
                // back.
                mainTouched = true;
                newId = d->conn
                            ->scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES (:N) RETURNING ID"),
                                     {{QStringLiteral("N"), newName}})
                            .toLongLong();
                // The copy moves the position from 5 to 95. For example, 20 of 40 rows gives 5 +
                // 90*20/40 = 50.
                counts = CopyArchiveToList(*d->archiveConn, archiveListId, *d->conn, newId, [&](int rows, int total) {
                    control.setPosition(5 + 90.0 * rows / std::max(1, total));
                    control.throwIfCancelled();
                });
                control.throwIfCancelled();
                // An imported note whose document left takes its numbers with it; the record of a deleted note goes
                // to the first note restored with its number, so that the list restored again holds copies of it.
                RememberIssuedNumbersOfList(*d->conn, newId, true);
                // The new list row, its copied rows and the recorded numbers are committed
                // together.
                d->conn->commitRetaining();
                // Once committed there is nothing left to roll back.
                mainTouched = false;
            });
        } catch (const db::DbError& e) {
            // As in ExportList, a cancel counts as a stop only when the user or program really
            // asked for one.
            if (db::isCancelError(e) && d->stopAsked())
                stopped = true;
            else
                failure = db::userMessage(e, QStringLiteral("Fout bij importeren lijst:\r\n"));
        } catch (const UnpackStopped&) {
            stopped = true;
        } catch (const schema::DatabaseFileError& e) {
            failure = e.text();
        } catch (const zip::ZipError& e) {
            failure = QStringLiteral("Fout tijdens UNZIPPEN Lijst-tabellen, melding: \r\n") + e.message();
        } catch (const std::exception& e) {
            failure = QStringLiteral("Fout bij importeren lijst:\r\n") + QString::fromLocal8Bit(e.what());
        }
        // Rolls back the new list and all rows copied so far, and leaves the main connection's
        // transaction open for further work.
        if (mainTouched) {
            try {
                d->conn->rollbackRetaining();
            } catch (...) { }
        }
        // The archive is only read, so its transaction is rolled back and the connection closed
        // before the work folder goes.
        if (d->archiveConn->isOpen()) {
            try {
                d->archiveConn->rollback();
            } catch (...) { }
            d->archiveConn->close();
        }
    }
    // The box is hidden and the importing and busy flags are cleared before any dialog is shown.
    box.end();
    m_importing = false;
    d->setBusy(false);
    // A stopped import returns false with no message.
    if (stopped)
        return false;
    if (!failure.isEmpty()) {
        d->dialogs().warning(failure);
        return false;
    }
    // Reloads the lists so the new row is present, then makes it current, which fires
    // currentListChanged through afterScroll.
    d->lists->refresh();
    d->lists->locate({QStringLiteral("ID")}, {newId});
    d->archiveFolder = QFileInfo(zipFile).absolutePath();
    d->dialogs().information(QStringLiteral("Aanvoerbrieflijst \"%1\" met:\r\n\r\n    %2 Aanvoerbrieven\r\n    %3 "
                                            "Aankopen-records\r\n\r\nsuccesvol geimporteerd uit file \"%4\"")
                                 .arg(newName)
                                 .arg(counts.notes)
                                 .arg(counts.purchases)
                                 .arg(QFileInfo(zipFile).fileName()));
    return true;
}

} // namespace kv::core
