/*
 * Reads a dataset under a busy progress box of the given Dialogs. readWhole returns at once when
 * the dataset is open with no rows or values pending, and otherwise does what readAgain does.
 * readAgain calls readAll and refreshAgain calls refresh. A cancel error gives false; every other
 * database error is thrown on.
 */
#include "platform/ui/datasetread.h"

#include "platform/db/cancellable.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/progress.h"

#include <QScopeGuard>

namespace kv::ui {

bool readWhole(kv::db::Dataset& dataset, Dialogs& dialogs)
{
    if (dataset.isActive() && !dataset.fetchPending() && !dataset.valuesPending())
        return true;
    return readAgain(dataset, dialogs);
}

bool readAgain(kv::db::Dataset& dataset, Dialogs& dialogs)
{
    std::unique_ptr<kv::Progress> progress = dialogs.createProgress(QStringLiteral(" Moment, inlezen...."));
    progress->setRange(0, 0);
    // The guard hides the box on every way out: a normal return, a cancel, or a rethrown error.
    const auto hide = qScopeGuard([&progress] { progress->hide(); });
    try {
        dataset.readAll(*progress);
    } catch (const kv::db::DbError& e) {
        if (kv::db::isCancelError(e))
            return false;
        throw;
    }
    return true;
}

bool refreshAgain(kv::db::Dataset& dataset, Dialogs& dialogs)
{
    std::unique_ptr<kv::Progress> progress = dialogs.createProgress(QStringLiteral(" Moment, inlezen...."));
    progress->setRange(0, 0);
    const auto hide = qScopeGuard([&progress] { progress->hide(); });
    try {
        dataset.refresh(*progress);
    } catch (const kv::db::DbError& e) {
        if (kv::db::isCancelError(e))
            return false;
        throw;
    }
    return true;
}

} // namespace kv::ui
