/*
 * Edits and posts the current row of the delivery module's tbImages, returning problems as text
 * for the window to show. An empty string, or an outcome without error, means success. setEndDate
 * checks the chosen date against the rules and may also set both send statuses. postRow and
 * postBeforeClose post pending edits, and the latter can drop them when leaving. keepWork commits
 * while keeping the transaction, and only when the window runs standalone.
 */
#include "pictures/archiveedit.h"

#include "core/dmod/aflevdmod.h"
#include "pictures/archiverules.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"

namespace kv::pictures {

using kv::db::Dataset;

ArchiveEdit::ArchiveEdit(kv::db::Connection& connection, kv::core::AflevDMod& aflev)
    : m_connection(connection)
    , m_aflev(aflev)
{
}

EndDateOutcome ArchiveEdit::setEndDate(const QDate& chosen, const QDateTime& now, bool fhOn, bool plantionOn)
{
    EndDateOutcome outcome;
    Dataset& images = m_aflev.tbImages();
    // An invalid date, a closed or empty table, or the stored day itself (time ignored) leaves
    // everything as it was.
    if (!chosen.isValid() || !images.isActive() || images.isEmpty())
        return outcome;
    const QDateTime stored = images.value(QStringLiteral("ENDDATE")).toDateTime();
    if (stored.isValid() && stored.date() == chosen)
        return outcome;
    if (!EndDateAllowed(chosen, now)) {
        // A refused date changes nothing; only the error is set.
        outcome.error = EndDateRefusedText;
        return outcome;
    }
    const ArchiveImageRow row = ReadArchiveImageRow([&images](const QString& f) { return images.value(f); });
    const EndDateChange change = EndDateChanged(row, chosen, now, fhOn, plantionOn);
    // The message comes back as information, and the date is still stored.
    if (change.requeue)
        outcome.information = change.message;
    try {
        // A row already being edited keeps its pending edits, which are posted together with the
        // date.
        if (!images.isEditing())
            images.edit();
        // Stored at midnight of the chosen day.
        images.fieldByName(QStringLiteral("ENDDATE")).setValue(QDateTime(chosen, QTime(0, 0)));
        if (change.setStatusFH)
            images.fieldByName(QStringLiteral("STATUSNLD")).setValue(1);
        if (change.setStatusPlantion)
            images.fieldByName(QStringLiteral("STATUSPLANTION")).setValue(1);
        m_aflev.PostImage();
        outcome.stored = true;
    } catch (const kv::db::DbError& e) {
        outcome.error = kv::db::userMessage(e);
    }
    return outcome;
}

QString ArchiveEdit::postRow()
{
    try {
        m_aflev.PostImage();
    } catch (const kv::db::DbError& e) {
        return kv::db::userMessage(e);
    }
    return {};
}

QString ArchiveEdit::postBeforeClose(bool leaving)
{
    Dataset& images = m_aflev.tbImages();
    try {
        images.checkBrowseMode();
    } catch (const kv::db::UnstorableTextError& e) {
        // The edits stay, for the user to mend the text the refusal names.
        return e.message();
    } catch (const kv::db::DbError& e) {
        // When leaving, the edits are cancelled so the row closes unsaved, and the message says
        // so.
        if (leaving)
            images.cancel();
        return kv::db::userMessage(e)
            + (leaving ? QStringLiteral("\r\n\r\nDe wijzigingen van dit beeld zijn niet opgeslagen.") : QString());
    }
    return {};
}

QString ArchiveEdit::keepWork(bool standalone)
{
    // Only a standalone window commits; otherwise nothing is committed here.
    if (!standalone)
        return {};
    try {
        // Commits while keeping the transaction's context for the work that follows.
        m_connection.commitRetaining();
    } catch (const kv::db::DbError& e) {
        return kv::db::userMessage(e);
    }
    return {};
}

} // namespace kv::pictures
