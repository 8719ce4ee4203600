/*
 * Reads settings files whole with POSIX calls and sorts the outcome into Read, Missing or Failed,
 * with a Dutch reason for failures. A process-wide hook set through setFileOpenHook can replace
 * the open with a chosen errno. errnoText turns an errno into the reason and logs the system's
 * message under kv.settings.reading.
 */
#include "platform/settings/filereading.h"

#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::settings {

namespace {

Q_LOGGING_CATEGORY(lcReading, "kv.settings.reading")

std::function<int(const QString&)>& openHook()
{
    // One hook for the whole process; an empty function means nothing is injected.
    static std::function<int(const QString&)> hook;
    return hook;
}

// Why a file could not be read, in Dutch, in the words of the other reasons ("het is een map"); the system's
// own text goes to the log.
QString errnoText(int err)
{
    qCWarning(lcReading).noquote() << "reading failed:" << QString::fromLocal8Bit(std::strerror(err));
    // Any errno not listed here shares the generic refusal text.
    switch (err) {
    case EACCES:
    case EPERM:
        return QStringLiteral("u hebt geen rechten om het te lezen");
    case EIO:
        return QStringLiteral("de schijf gaf een leesfout");
    case ELOOP:
        return QStringLiteral("het is een kringverwijzing");
    case ENAMETOOLONG:
        return QStringLiteral("de naam is te lang");
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        return QStringLiteral("het systeem had er geen ruimte meer voor");
    default:
        return QStringLiteral("het besturingssysteem weigerde het lezen");
    }
}

} // namespace

void setFileOpenHook(std::function<int(const QString&)> hook)
{
    openHook() = std::move(hook);
}

FileRead readWholeFile(const QString& path)
{
    FileRead result;
    // Starts as Failed, so every early return that does not set Missing reports a failure.
    result.status = ReadStatus::Failed;
    int fd = -1;
    const int injected = openHook() ? openHook()(path) : 0;
    if (injected != 0) {
        errno = injected;
    } else {
        // Non-blocking, so a pipe without a writer does not hang the open.
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) {
        const int err = errno;
        // Only a path that is absent, or one that runs through something that is not a folder,
        // counts as Missing, and its error stays empty.
        if (err == ENOENT || err == ENOTDIR)
            result.status = ReadStatus::Missing;
        else
            result.error = errnoText(err);
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.error = errnoText(errno);
        ::close(fd);
        return result;
    }
    // Checked on the open descriptor, so the type tested is that of the file actually read.
    if (!S_ISREG(st.st_mode)) {
        result.error = S_ISDIR(st.st_mode) ? QStringLiteral("het is een map") : QStringLiteral("het is geen gewoon bestand");
        ::close(fd);
        return result;
    }
    // The size is only a hint for the buffer; the loop reads until end of file.
    if (st.st_size > 0)
        result.bytes.reserve(qsizetype(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR)
                continue;
            result.error = errnoText(errno);
            // Partial data is dropped, so a failed read never hands back part of a file.
            result.bytes.clear();
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        result.bytes.append(buffer, n);
    }
    ::close(fd);
    result.status = ReadStatus::Read;
    return result;
}

} // namespace kv::settings
