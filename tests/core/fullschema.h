#pragma once

#include "core/schema/firstrun.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace kv::test {

// A database with the full schema as the program makes it, made once per test program; tests copy it.
inline QString fullSchemaDatabase()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        const QString folder = dir.filePath(QStringLiteral("dbase"));
        core::ensureDatabase(folder);
        path = QDir(folder).filePath(QStringLiteral("JQEAB.FDB"));
    }
    return path;
}

} // namespace kv::test
