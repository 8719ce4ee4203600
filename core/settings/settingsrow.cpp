/*
 * Reads and writes the single row of the SETTINGS table for the delivery and picture settings
 * windows. read and write accept only column lists drawn from deliveryColumns and pictureColumns.
 * Those names go into the SQL text, while the values are bound as parameters. textLengths reads
 * only the delivery columns' descriptions. typedTexts and refuseUnstorableText turn text values
 * into captioned entries for the storability check that write runs before anything is sent.
 */
#include "core/settings/settingsrow.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

namespace kv::core::settingsrow {

const QStringList& deliveryColumns()
{
    static const QStringList columns{
        QStringLiteral("LASTGLOBALAVBNRFHA"), QStringLiteral("LASTGLOBALAVBNRFH"), QStringLiteral("LASTGLOBALAVBNRPLANTION"),
        QStringLiteral("BETVOORW"),           QStringLiteral("LEVVOORW"),          QStringLiteral("BTWPERC"),
        QStringLiteral("FUSTBTWPERC"),        QStringLiteral("ARBEIDBTWPERC"),     QStringLiteral("OVERIGBTWPERC"),
        QStringLiteral("EDALEVDATEMARGIN"),
    };
    return columns;
}

const QStringList& pictureColumns()
{
    static const QStringList columns{QStringLiteral("IMAGENRPREFIX"), QStringLiteral("NEXTIMAGEIDNR")};
    return columns;
}

namespace {

// Column names reach the SQL text only from the fixed lists above: any of their columns, no others.
bool knownList(const QStringList& columns)
{
    // An empty list is refused too, since it would leave the SELECT or the SET clause without a
    // column.
    if (columns.isEmpty())
        return false;
    for (const QString& c : columns)
        if (!deliveryColumns().contains(c) && !pictureColumns().contains(c))
            return false;
    return true;
}

} // namespace

QVariantMap read(kv::db::Connection& connection, const QStringList& columns)
{
    QVariantMap values;
    if (!knownList(columns))
        return values;
    kv::db::Statement q(connection, QStringLiteral("SELECT FIRST 1 %1 FROM SETTINGS").arg(columns.join(QStringLiteral(", "))));
    q.execute();
    if (!q.next())
        return values;
    // Values are matched by position, so the map keys follow the order of the SELECT list.
    for (int i = 0; i < columns.size(); ++i)
        values.insert(columns[i], q.value(i).variant());
    return values;
}

QHash<QString, int> textLengths(kv::db::Connection& connection)
{
    QHash<QString, int> lengths;
    kv::db::Statement q(connection, QStringLiteral("SELECT FIRST 1 %1 FROM SETTINGS").arg(deliveryColumns().join(QStringLiteral(", "))));
    // The statement is never executed here. Only its column descriptions are read, in the order of
    // deliveryColumns.
    for (int i = 0; i < q.columnCount() && i < deliveryColumns().size(); ++i) {
        const kv::db::ColumnInfo& info = q.column(i);
        if (info.type == kv::db::ColumnType::Text && info.length > 0)
            lengths.insert(deliveryColumns()[i], info.length);
    }
    return lengths;
}

QList<kv::db::TypedText> typedTexts(const QVariantMap& values, const QHash<QString, QString>& captions)
{
    QList<kv::db::TypedText> texts;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.value().typeId() == QMetaType::QString)
            texts.append({captions.value(it.key(), it.key()), it.value().toString()});
    return texts;
}

void refuseUnstorableText(const QVariantMap& values, const QHash<QString, QString>& captions)
{
    kv::db::refuseUnstorableText(typedTexts(values, captions));
}

void write(kv::db::Connection& connection, const QVariantMap& values, const QHash<QString, QString>& captions,
           const QStringList& columns)
{
    if (!knownList(columns))
        return;
    QVariantMap written;
    // The same subset that the loop below writes is checked: listed columns that are present in
    // values.
    for (const QString& column : columns)
        if (values.contains(column))
            written.insert(column, values.value(column));
    refuseUnstorableText(written, captions);
    QStringList sets;
    kv::db::Params params;
    for (const QString& column : columns) {
        if (!values.contains(column))
            continue;
        QVariant v = values.value(column);
        // Blank or whitespace-only text is stored as null, for example "  ". A text such as " x "
        // is stored untrimmed.
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
            v = QVariant();
        sets << column + QStringLiteral(" = :") + column;
        params.insert(column, v);
    }
    if (sets.isEmpty())
        return;
    // In a transaction of its own: the settings hold by themselves, and an edit that shares the main transaction
    // (a note being edited) is neither stored nor undone with them. When the main transaction holds the row
    // itself, they go with it.
    const auto writeIn = [&](kv::db::Transaction* tx) {
        // An empty table first gets an all-null row, since the UPDATE below has no WHERE and would
        // otherwise change nothing.
        if (connection.scalar(QStringLiteral("SELECT COUNT(*) FROM SETTINGS"), {}, tx).toInt() == 0)
            connection.execute(QStringLiteral("INSERT INTO SETTINGS (EDALEVDATEMARGIN) VALUES (NULL)"), {}, tx);
        // The table holds one row.
        connection.execute(QStringLiteral("UPDATE SETTINGS SET ") + sets.join(QStringLiteral(", ")), params, tx);
    };
    try {
        const std::unique_ptr<kv::db::Transaction> own = connection.newTransaction();
        writeIn(own.get());
        own->commit();
    } catch (const kv::db::DbError& e) {
        if (!e.isLockConflict())
            throw;
        writeIn(nullptr);
        connection.commitRetaining();
    }
}

} // namespace kv::core::settingsrow
