/*
 * Records the text of every Qt log message in a list while an instance lives, and passes each
 * message on to the handler that was installed before it. The constructor publishes the instance
 * through current() and installs the static handle(); the destructor puts the previous handler
 * back. A mutex guards the list, since messages can arrive from any thread.
 */
#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace kv::test {

// Keeps the lines the program logs while it lives (any category, any level), and passes them on.
class LogCapture
{
public:
    LogCapture()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // The handler is restored before current() is cleared, so messages logged in between are
        // neither lost nor sent to a dead object.
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // The logged lines that hold every one of parts.
    QStringList linesWith(const QStringList& parts) const
    {
        // With an empty parts list, every line matches.
        QStringList found;
        for (const QString& line : lines()) {
            bool all = true;
            for (const QString& part : parts)
                all = all && line.contains(part);
            if (all)
                found << line;
        }
        return found;
    }

private:
    // A function-local static shared by all instances, so only the most recently constructed
    // capture receives lines.
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Messages that arrive while no capture is set are dropped, not forwarded.
        if (LogCapture* c = current()) {
            {
                QMutexLocker lock(&c->m_mutex);
                c->m_lines << message;
            }
            if (c->m_previous)
                c->m_previous(type, context, message);
        }
    }

    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace kv::test
