#include "core/settings/settingsrow.h"

#include "platform/db/connection.h"
#include "platform/db/statement.h"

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

QVariantMap read(kv::db::Connection& connection)
{
    QVariantMap values;
    kv::db::Statement q(connection, QStringLiteral("SELECT FIRST 1 %1 FROM SETTINGS").arg(deliveryColumns().join(QStringLiteral(", "))));
    q.execute();
    if (!q.next())
        return values;
    for (int i = 0; i < deliveryColumns().size(); ++i)
        values.insert(deliveryColumns()[i], q.value(i).variant());
    return values;
}

QHash<QString, int> textLengths(kv::db::Connection& connection)
{
    QHash<QString, int> lengths;
    kv::db::Statement q(connection, QStringLiteral("SELECT FIRST 1 %1 FROM SETTINGS").arg(deliveryColumns().join(QStringLiteral(", "))));
    for (int i = 0; i < q.columnCount() && i < deliveryColumns().size(); ++i) {
        const kv::db::ColumnInfo& info = q.column(i);
        if (info.type == kv::db::ColumnType::Text && info.length > 0)
            lengths.insert(deliveryColumns()[i], info.length);
    }
    return lengths;
}

void write(kv::db::Connection& connection, const QVariantMap& values)
{
    QStringList sets;
    kv::db::Params params;
    for (const QString& column : deliveryColumns()) {
        if (!values.contains(column))
            continue;
        QVariant v = values.value(column);
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
            v = QVariant();
        sets << column + QStringLiteral(" = :") + column;
        params.insert(column, v);
    }
    if (sets.isEmpty())
        return;
    if (connection.scalar(QStringLiteral("SELECT COUNT(*) FROM SETTINGS")).toInt() == 0)
        connection.execute(QStringLiteral("INSERT INTO SETTINGS (EDALEVDATEMARGIN) VALUES (NULL)"));
    // The table holds one row.
    connection.execute(QStringLiteral("UPDATE SETTINGS SET ") + sets.join(QStringLiteral(", ")), params);
    connection.commitRetaining();
}

} // namespace kv::core::settingsrow
