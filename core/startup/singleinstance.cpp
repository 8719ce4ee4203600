/*
 * Keeps a second copy of the program from running for the same user by holding an exclusive,
 * non-blocking flock on a lock file. acquire makes the lock folder, opens the file, tries the lock
 * and records the outcome in m_state. When the folder is the /tmp fallback, acquire first checks
 * that it is private to the user. release and the destructor drop the lock and close the
 * descriptor. An open m_fd is the only mark that the lock is held, and acquire returns early while
 * it is open.
 */
#include "core/startup/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::core {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "kv.startup.instance")

QString fallbackFolder()
{
    // The uid in the name keeps each user's fallback folder apart in the shared /tmp.
    return QStringLiteral("/tmp/kolvanta-eab-%1").arg(::getuid());
}

// A folder in a shared place must be ours and closed to others before a lock file goes in.
bool ensurePrivateFolder(const QByteArray& path)
{
    // EEXIST is accepted because an existing folder is checked next.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st{};
    // lstat does not follow links, so a symlink standing in the folder's place is not a directory
    // and is refused.
    if (::lstat(path.constData(), &st) != 0)
        return false;
    // The folder must be a directory owned by this user, with no permission bits for group or
    // others.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

} // namespace

SingleInstance::SingleInstance(const QString& lockFolder)
    : m_folder(lockFolder)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::defaultLockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime;
    return fallbackFolder();
}

QString SingleInstance::lockFileName() const
{
    return m_folder + QStringLiteral("/kolvanta-eab.lock");
}

SingleInstance::State SingleInstance::acquire()
{
    // While the lock is held, a second call returns the stored state without opening another
    // descriptor.
    if (m_fd >= 0)
        return m_state;
    const QByteArray folder = QFile::encodeName(m_folder);
    // Only the /tmp fallback gets the ownership and permission check; any other folder is made
    // with mkpath.
    const bool shared = m_folder == fallbackFolder();
    if (shared ? !ensurePrivateFolder(folder) : !QDir().mkpath(m_folder)) {
        qCWarning(lcInstance).noquote() << "no usable lock folder:" << m_folder;
        return m_state = State::Unavailable;
    }
    const QByteArray name = QFile::encodeName(lockFileName());
    // O_NOFOLLOW refuses a symlink as the lock file. O_CLOEXEC keeps child processes from
    // inheriting the descriptor and so holding the lock.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcInstance).noquote() << "cannot open lock file" << lockFileName() << ::strerror(errno);
        return m_state = State::Unavailable;
    }
    int rc;
    do {
        // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK. A call interrupted by
        // a signal is retried.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is read before close, which may change it.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return m_state = busy ? State::AlreadyRunning : State::Unavailable;
    }
    m_fd = fd;
    return m_state = State::Acquired;
}

void SingleInstance::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    // The state goes back to NotTried so that a later acquire tries again.
    m_state = State::NotTried;
}

} // namespace kv::core
