/*
 * Carries out the list menu's commands on top of the lists module (TJQEABDMod): exporting and
 * moving a list to an archive file, deleting a list, importing an archive, and moving notes to
 * another list. The environment holds the modules used; the optional ones (aflev, global, dialogs,
 * noOtherUsers) are null-checked before each use. After a command that changes which notes belong
 * to a list, refreshNotes reloads the note and partij datasets of aflev. Moving notes runs as one
 * cancellable unit on the main connection and is rolled back as a whole on failure or cancel.
 */
#include "core/dmod/listcommands.h"

#include "core/dmod/aflevdmod.h"
#include "core/dmod/globaldmod.h"
#include "core/dmod/lists.h"
#include "core/util/waitcursor.h"
#include "platform/db/cancellable.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/progress.h"

#include <QDir>
#include <QScopeGuard>

namespace kv::core {

ListCommands::ListCommands(ListCommandsEnvironment environment)
    : m_env(std::move(environment))
{
    // Every command dereferences lists and connection without checking them.
    Q_ASSERT(m_env.lists && m_env.connection);
}

ui::Dialogs& ListCommands::dialogs() const
{
    // Uses the dialogs from the environment when given, otherwise the application's current ones.
    return m_env.dialogs ? *m_env.dialogs : ui::Dialogs::current();
}

QString ListCommands::archiveFilter()
{
    return QStringLiteral("Aanvoerbrieflijst archief-file (*.abl)");
}

// Removes each character that file names on Windows may not contain; for example, "Lijst A/B:1"
// becomes "Lijst AB1". Other characters, spaces included, are left as they are.
QString ListCommands::ArchiveBaseName(const QString& listDescr)
{
    QString name = listDescr;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        name.remove(c);
    return name;
}

QString ListCommands::suggestedArchiveName() const
{
    return ArchiveBaseName(m_env.lists->currentListName()) + QStringLiteral(".abl");
}

QString ListCommands::archiveFolder() const
{
    const QString used = m_env.lists->archiveFolder();
    // An empty folder from the lists module means no archive has yet been written or read
    // successfully.
    return used.isEmpty() ? m_env.listsFolder : used;
}

bool ListCommands::hasCurrentList() const
{
    // currentListId gives -1 when there is no list or a new row is being appended, so that case
    // counts as no current list.
    return m_env.lists->currentListId() >= 0;
}

bool ListCommands::ExportCurrentList(const QString& zipFile)
{
    // An empty file name, as when the file dialog was cancelled, does nothing.
    if (zipFile.isEmpty() || !hasCurrentList())
        return false;
    return m_env.lists->ExportList(zipFile, ArchiveBaseName(m_env.lists->currentListName()));
}

bool ListCommands::MoveCurrentListToArchive(const QString& zipFile)
{
    if (!ExportCurrentList(zipFile))
        return false;
    // The busy flag lets the delete go without its question; the other-users and last-list guards hold.
    const bool wasBusy = m_env.global && m_env.global->busy();
    // The earlier busy state is restored rather than cleared, so that a busy state set by a caller
    // survives.
    if (m_env.global)
        m_env.global->setBusy(true);
    bool deleted = false;
    // The busy flag must be restored even when the delete throws; the error is then rethrown
    // unchanged.
    try {
        deleted = m_env.lists->deleteCurrentList();
    } catch (...) {
        if (m_env.global)
            m_env.global->setBusy(wasBusy);
        throw;
    }
    if (m_env.global)
        m_env.global->setBusy(wasBusy);
    // Refreshed even when the delete was refused.
    refreshNotes();
    return deleted;
}

bool ListCommands::DeleteCurrentList()
{
    // This goes through the dataset's beforeDelete guard, which asks its questions because busy is
    // not set here.
    const bool deleted = m_env.lists->deleteCurrentList();
    if (deleted)
        refreshNotes();
    return deleted;
}

bool ListCommands::MayImport()
{
    bool alone = false;
    // The check used is the injected one first, then the global module's, and the connection's own
    // view as the last resort.
    if (m_env.noOtherUsers)
        alone = m_env.noOtherUsers();
    else if (m_env.global)
        alone = m_env.global->NoOtherUsers();
    else
        alone = m_env.connection->noOtherUsers();
    if (!alone)
        dialogs().error(QStringLiteral("Lijst importeren kan alleen\r\nals er geen andere gebruikers actief zijn\r\n"
                                       "(zie. Window|Netwerk gebruiks-status)"));
    return alone;
}

bool ListCommands::ImportArchive(const QString& zipFile)
{
    if (zipFile.isEmpty())
        return false;
    const bool imported = m_env.lists->ImportList(zipFile);
    if (imported)
        refreshNotes();
    return imported;
}

bool ListCommands::MoveNotesToList(const QList<qint64>& noteIds, qint64 targetListId)
{
    // A negative target is treated as no list chosen.
    if (targetListId < 0)
        return false;
    // The wait cursor is restored before every dialog so that the box does not show a busy cursor.
    util::WaitCursor wait;
    db::Connection& conn = *m_env.connection;
    if (noteIds.isEmpty()) {
        wait.restore();
        dialogs().information(QStringLiteral("Geen aanvoerbrieven geselecteerd,\r\nselecteer eerst de te "
                                             "verplaatsen aanvoerbrieven."));
        return false;
    }
    bool moved = false;
    try {
        // Commits earlier pending work first, so a rollback below undoes only this move.
        conn.commitRetaining();
        // Thousands of notes at once: on the cancellable path, its box showing once it takes a while; stopped,
        // none moves.
        std::unique_ptr<kv::Progress> shown = dialogs().createProgress(QStringLiteral(" Moment, verplaatsen...."));
        // One unit of progress per note; the position after note i is i+1.
        shown->setRange(0, int(noteIds.size()));
        const auto hide = qScopeGuard([&shown] { shown->hide(); });
        // The delayed wrapper shows the box only once the work takes a while, so short moves flash
        // nothing.
        kv::DelayedProgress progress(*shown);
        progress.show();
        // A cancel surfaces as a DbError for which isCancelError holds, and it is handled in the
        // catch below like any other failure.
        db::runCancellable({&conn}, &progress, [&](db::WorkControl& control) {
            db::Statement move(conn, QStringLiteral("UPDATE AVBRIEVEN SET IDSCHED = :L WHERE ID = :ID"));
            for (qsizetype i = 0; i < noteIds.size(); ++i) {
                // Checked before each update, so a stop between notes leaves the remaining notes
                // unmoved and the rollback undoes those already moved.
                control.throwIfCancelled();
                move.bind(QStringLiteral("L"), targetListId);
                move.bind(QStringLiteral("ID"), noteIds[i]);
                move.execute();
                control.setPosition(double(i + 1));
            }
        });
        // All notes are committed together, which is what makes the move one unit of work.
        conn.commitRetaining();
        moved = true;
    } catch (const db::DbError& e) {
        try {
            // A failing rollback is swallowed so that it does not replace the original error's
            // message.
            conn.rollbackRetaining();
        } catch (const db::DbError&) {
            // The message below is what the user needs to know.
        }
        wait.restore();
        // A stop by the user needs no message; the notes are refreshed and nothing is reported as
        // moved.
        if (db::isCancelError(e)) {
            refreshNotes();
            return false;
        }
        // A violation of UQ_AVBRIEVEN is reported as a clash of note numbers with the target list;
        // any other database error gets a general message.
        dialogs().error(e.constraintName() == QLatin1String("UQ_AVBRIEVEN")
                            ? QStringLiteral("Kan aanvoerbrieven niet verplaatsen, er bestaan reeds\r\naanvoerbrieven "
                                             "met dezelfde nummers in de andere lijst.")
                            : QStringLiteral("Fout bij verplaatsten aanvoerbrieven."));
    }
    // Reached after success and after a non-cancel failure, so the datasets show the committed
    // state either way.
    refreshNotes();
    return moved;
}

void ListCommands::refreshNotes()
{
    // Without an aflev module there is nothing to refresh.
    if (!m_env.aflev)
        return;
    db::Dataset& notes = m_env.aflev->tbListAVbrieven();
    db::Dataset& partijen = m_env.aflev->tbListAVpartijen();
    // Inactive datasets are left closed; refresh is called only on open ones.
    if (notes.isActive())
        notes.refresh();
    if (partijen.isActive())
        partijen.refresh();
}

} // namespace kv::core
