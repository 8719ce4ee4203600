#include "core/notes/notecounts.h"

#include "core/notes/notestatus.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

namespace kv::core {

NoteCounts CountNotes(db::Connection& connection)
{
    NoteCounts counts;
    db::Statement st(connection, QStringLiteral("SELECT COUNT(*), COUNT(CASE WHEN %1 THEN 1 END) FROM AVBRIEVEN")
                                     .arg(EABOutboxCountSql()));
    st.execute();
    if (st.next()) {
        counts.total = st.value(0).asInt();
        counts.inOutbox = st.value(1).asInt();
    }
    st.close();
    return counts;
}

int CountAllNotes(db::Connection& connection)
{
    return connection.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt();
}

int CountOutboxNotes(db::Connection& connection)
{
    return connection.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE %1").arg(EABOutboxCountSql())).toInt();
}

} // namespace kv::core
