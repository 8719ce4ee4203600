#pragma once

#include <QFileDevice>
#include <QString>

class QSaveFile;

// Why a file could not be written, told in Dutch, and the writing out of a QSaveFile.
namespace kv {

// Why the file at path could not be written: the disk it goes to is full, that disk can only be read, the
// user may not write in its folder, or the folder is missing; a Dutch sentence of its own, ending in a full stop,
// and a general one when none of these holds. The system's text (as the file device gave it) goes to the log.
QString fileWriteFailure(const QString& path, const QFileDevice& file);
QString fileWriteFailure(const QString& path, QFileDevice::FileError error, const QString& systemText);

// Writes out what the file still holds, then commits it. QSaveFile::commit() alone can report success when
// writing out its buffer failed, and leave an empty file in place of the old one (on a full disk).
bool commitSaveFile(QSaveFile& file);

} // namespace kv
