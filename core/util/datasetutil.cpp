/*
 * Helpers over a kv::db::Dataset that walk or scan its rows while its controls are disabled,
 * enabling them again on both the normal and the thrown path. UniqueFieldValue feeds a
 * row-scanning test to UniqueCopyName. CopyTableRecord uses it for the name field of the row it
 * copies. SetAllActive runs one UPDATE under a cancellable progress box and then reads the table
 * again.
 */
#include "core/util/datasetutil.h"

#include "core/util/jqglobal.h"
#include "core/util/waitcursor.h"
#include "platform/db/cancellable.h"
#include "platform/db/connection.h"
#include "platform/db/transaction.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/progress.h"

#include <QByteArray>

namespace kv::util {

using kv::db::Dataset;

void FillDistinctList(QStringList& list, Dataset& table, const QString& field)
{
    WaitCursor wait;
    table.disableControls();
    try {
        list.clear();
        // The cursor walks from first to eof and is left at eof. Each row costs a linear search of
        // the list so far, and a duplicate is kept only at its first row.
        for (table.first(); !table.eof(); table.next()) {
            const QString text = table.value(field).toString();
            if (!list.contains(text))
                list.append(text);
        }
    } catch (...) {
        table.enableControls();
        throw;
    }
    table.enableControls();
}

QString UniqueFieldValue(const QString& fieldName, const QString& value, const QString& separator, Dataset& dataset)
{
    const int index = dataset.fieldIndex(fieldName);
    if (index < 0)
        throw kv::db::DbError(QStringLiteral("Veld %1 niet gevonden").arg(fieldName));
    // The field's declared length becomes maxLen, so the copy name is cut to fit the column. taken
    // reads every row by number through rowValue and compares exactly, with case.
    const int maxLen = dataset.fieldInfo(index).length;
    dataset.disableControls();
    const auto taken = [&dataset, index](const QString& candidate) {
        const int rows = dataset.recordCount();
        for (int r = 0; r < rows; ++r) {
            if (dataset.rowValue(r, index).toString() == candidate)
                return true;
        }
        return false;
    };
    QString result;
    try {
        result = UniqueCopyName(value, separator, maxLen, taken);
    } catch (...) {
        dataset.enableControls();
        throw;
    }
    dataset.enableControls();
    return result;
}

bool CopyTableRecord(Dataset& dataset, Dataset& sourceTable, const QString& keyField, const QString& nameField,
                     const QString& separator, const QStringList& excludeFields, bool doPost)
{
    WaitCursor wait;
    if (sourceTable.isEmpty())
        return false;
    sourceTable.checkBrowseMode();
    // The key comes from dataset's current row. Nothing is inserted when sourceTable has no row
    // with that key.
    const QVariant key = dataset.value(keyField);
    if (!sourceTable.locate({keyField}, {key}))
        return false;

    // Read the source row first: dataset and sourceTable may show the same rows.
    QList<QPair<QString, QVariant>> values;
    for (int i = 0; i < sourceTable.fieldCount(); ++i) {
        const QString name = sourceTable.fieldName(i);
        // Only fields of kind Data are copied; other kinds, and names in excludeFields compared
        // without case, are skipped.
        if (sourceTable.fieldKind(i) != kv::db::FieldKind::Data || NameInList(name, excludeFields))
            continue;
        values.append({name, sourceTable.field(i).value()});
    }

    if (!dataset.insert() || dataset.state() != kv::db::DatasetState::Insert)
        return false;
    try {
        for (const auto& [name, value] : values)
            dataset.fieldByName(name).setValue(value);
        if (!nameField.isEmpty() && !NameInList(nameField, excludeFields)) {
            // The copied name is made unique against sourceTable's rows, not dataset's. With
            // separator "_", "Etiket" becomes "Etiket_1" unless sourceTable already holds that.
            const QString copied = dataset.value(nameField).toString();
            dataset.fieldByName(nameField).setValue(UniqueFieldValue(nameField, copied, separator, sourceTable));
        }
        if (doPost && !dataset.post()) {
            dataset.cancel();
            return false;
        }
    } catch (...) {
        // The wait cursor is restored before the rethrow. The insert is cancelled only when the
        // dataset is still in insert state.
        wait.restore();
        if (dataset.state() == kv::db::DatasetState::Insert)
            dataset.cancel();
        throw;
    }
    return true;
}

QString codeListTableName(CodeListTable table)
{
    switch (table) {
    case CodeListTable::Companies: return QStringLiteral("EANCOMNRS");
    case CodeListTable::Containers: return QStringLiteral("AFLEVFUST");
    case CodeListTable::AuctionGroups: return QStringLiteral("VEILGROEPNRS");
    case CodeListTable::Locations: return QStringLiteral("EANLOCNRS");
    case CodeListTable::Products: return QStringLiteral("PRODUCTCODES");
    }
    // An enum value outside the five cases gives an empty name.
    return {};
}

bool SetAllActive(Dataset& table, CodeListTable tableName, bool active, const QString& description, kv::ui::Dialogs& dialogs,
                  kv::Progress& progress, const std::function<void()>& agreed)
{
    if (!description.isEmpty()) {
        const QString question = QStringLiteral("Wilt u echt alle %1 %2?\r\nU raakt hiermee uw evt. reeds ingestelde lijstje\r\n"
                                                "met met actieve codes kwijt en moet deze dan weer opnieuw instellen")
                                     .arg(description, active ? QStringLiteral("activeren") : QStringLiteral("deactiveren"));
        if (!dialogs.yesNo(question))
            return false;
    }
    // agreed runs after a yes, or at once when there is no description to ask about, and always
    // before the update.
    if (agreed)
        agreed();
    WaitCursor wait;
    table.checkBrowseMode();
    kv::db::Connection& connection = table.connection();
    // Every row of a list of many thousand: on the cancellable path, the box showing once it takes a while.
    kv::DelayedProgress box(progress);
    box.show();
    // A cancel stops the update, which the engine then undoes whole.
    kv::db::runCancellable({&connection}, &box, [&](kv::db::WorkControl& control) {
        control.throwIfCancelled();
        // In the table's own write transaction when it has one (a window opened from a note).
        kv::db::Transaction* tx = table.writeTransaction();
        connection.execute(QStringLiteral("UPDATE %1 SET ACTIVE = :ACTIVE").arg(codeListTableName(tableName)),
                           {{QStringLiteral("ACTIVE"), active}}, tx);
        // A commit happens only with autoCommit: on the table's own transaction when it has one,
        // else on the connection. Without autoCommit the update stays open for the caller.
        if (tx && table.autoCommit())
            tx->commitRetaining();
        else if (table.autoCommit())
            connection.commitRetaining();
    });
    // Reached only when runCancellable returned normally; the rows are read again so they show the
    // new ACTIVE values.
    table.readAll(progress);
    return true;
}

} // namespace kv::util
