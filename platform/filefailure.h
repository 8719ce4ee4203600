#pragma once

#include <QFileDevice>
#include <QSaveFile>
#include <QString>

// Why a file could not be written, told in Dutch, and the one way the program saves a file.
namespace kv {

// A QSaveFile whose every write reaches the file whole or fails. A disk with room for part of a write takes
// that part and reports no error; the rest is written on, and when it does not fit either the file fails and
// is never committed. Every file the program saves goes through it (and commitSaveFile).
class SaveFile : public QSaveFile
{
public:
    explicit SaveFile(const QString& name);

protected:
    qint64 writeData(const char* data, qint64 length) override;
};

// Why the file at path could not be written: the disk it goes to is full, that disk can only be read, the
// user may not write in its folder, or the folder is missing; a Dutch sentence of its own, ending in a full stop,
// and a general one when none of these holds. The system's text (as the file device gave it) goes to the log.
QString fileWriteFailure(const QString& path, const QFileDevice& file);
QString fileWriteFailure(const QString& path, QFileDevice::FileError error, const QString& systemText);
// The same for a write that failed with the system's error number (errno).
QString fileWriteFailure(const QString& path, int systemError);

// Why a file at path cannot be written as far as the disk tells after the fact (full, read-only, the folder
// missing, no rights), in fileWriteFailure's words; empty when none of these holds.
QString knownFileWriteFailure(const QString& path);

// Why the file at path could not be read, in Dutch and in lower case (to follow "... niet lezen: "): it does not
// exist, it is a folder, the user may not read it, the disk gave a read error; a general one otherwise. The
// system's text (as the file device gave it) goes to the log.
QString fileReadFailure(const QString& path, const QFileDevice& file);

// Writes out what the file still holds, then commits it; false, and nothing committed, after any failed write.
// QSaveFile::commit() alone can report success when writing out its buffer failed, and leave an empty file in
// place of the old one (on a full disk).
bool commitSaveFile(SaveFile& file);

// Copies the file from to the file to through a SaveFile: a file at to stays as it was until the copy is whole.
// False when it could not, with the reason in Dutch (fileWriteFailure's, or that from could not be read).
bool saveCopy(const QString& from, const QString& to, QString* error = nullptr);

} // namespace kv
