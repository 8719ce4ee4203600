#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kv {
class Progress;
}
namespace kv::db {
class Dataset;
}
namespace kv::ui {
class Dialogs;
}

// Dataset helpers: distinct values, record copying and code-list activation.
namespace kv::util {

// The distinct texts of field over all rows of table (exact comparison), in row order; the
// table is left after its last row.
void FillDistinctList(QStringList& list, kv::db::Dataset& table, const QString& field);

// value made unique in fieldName of the dataset's rows by NextCopyName (at least once),
// kept within the field's size.
QString UniqueFieldValue(const QString& fieldName, const QString& value, const QString& separator, kv::db::Dataset& dataset);

// Inserts into dataset a copy of the sourceTable row whose keyField equals dataset's current keyField,
// leaving out excludeFields (case-insensitive); nameField (when given and copied) gets a unique copy
// name. Posts when doPost. False when sourceTable is empty, the row is not found or the insert was
// refused; a failure cancels the insert and is thrown on.
bool CopyTableRecord(kv::db::Dataset& dataset, kv::db::Dataset& sourceTable, const QString& keyField,
                     const QString& nameField, const QString& separator, const QStringList& excludeFields, bool doPost);

// The code-list tables with an ACTIVE column.
enum class CodeListTable { Companies, Containers, AuctionGroups, Locations, Products };
QString codeListTableName(CodeListTable table);

// Sets ACTIVE of every row of a code-list table, after the question when a description is given
// ("Wilt u echt alle <description> activeren?"), and reads table again, both on the cancellable path with
// progress (shown once they take a while); agreed runs once the user agreed, before anything changes. False
// when the user said no; a cancel (nothing changed, or the table not read again) is thrown.
bool SetAllActive(kv::db::Dataset& table, CodeListTable tableName, bool active, const QString& description,
                  kv::ui::Dialogs& dialogs, kv::Progress& progress, const std::function<void()>& agreed = {});

} // namespace kv::util
