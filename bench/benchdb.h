// The program's own database, made new in a folder of dir and opened on conn, for the benchmarks that read or
// write it.
#pragma once

#include "core/schema/firstrun.h"
#include "platform/db/connection.h"

#include <QDir>
#include <QTemporaryDir>

namespace kv::bench {

inline void openNewDatabase(const QTemporaryDir& dir, kv::db::Connection& conn)
{
    const QString folder = dir.filePath(QStringLiteral("dbase"));
    kv::core::ensureDatabase(folder);
    kv::db::ConnectParams p;
    p.database = QDir(folder).filePath(QStringLiteral("JQEAB.FDB"));
    conn.open(p);
}

} // namespace kv::bench
