#pragma once

#include <QStringList>

namespace kv::db {

// Splits a script into its statements: ';' ends a statement until "SET TERM x ;" chooses another
// terminator; comments ("--" to the end of the line, "/* */") are left out; quoted text is kept whole.
// The SET TERM lines themselves are not returned.
QStringList splitSqlScript(const QString& script);

} // namespace kv::db
