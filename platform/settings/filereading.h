#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace kv::settings {

// How reading a whole settings or ini file ended.
enum class ReadStatus { Read, Missing, Failed };

struct FileRead
{
    ReadStatus status = ReadStatus::Missing;
    QByteArray bytes;
    QString error; // Dutch reason when Failed
};

// Reads a regular file whole. A path that does not exist (or lies below something that is not a
// folder) is Missing; a folder, a pipe, a device or any open or read error is Failed, so a caller
// never takes an unreadable file for an empty one. Never blocks on a pipe.
FileRead readWholeFile(const QString& path);

// Test seam: called with the path before each open; a non-zero errno makes the open fail with it.
void setFileOpenHook(std::function<int(const QString&)> hook);

} // namespace kv::settings
