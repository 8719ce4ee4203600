#pragma once

#include <QString>

namespace kv::core {

// One running program per user session: an exclusive flock on a lock file in the runtime folder,
// held for the life of this object (the kernel drops it when the process ends).
class SingleInstance
{
public:
    enum class State { NotTried, Acquired, AlreadyRunning, Unavailable };

    explicit SingleInstance(const QString& lockFolder = defaultLockFolder());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock without waiting. Unavailable: the lock file could not be made or opened.
    State acquire();
    State state() const { return m_state; }
    // Gives the lock up.
    void release();

    QString lockFileName() const;
    // $XDG_RUNTIME_DIR, else /tmp/kolvanta-eab-<uid> (made private to the user).
    static QString defaultLockFolder();
    static QString alreadyRunningText() { return QStringLiteral("Kolvanta EAB is reeds gestart op deze computer."); }

private:
    QString m_folder;
    int m_fd = -1;
    State m_state = State::NotTried;
};

} // namespace kv::core
