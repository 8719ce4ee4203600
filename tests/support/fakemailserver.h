#pragma once

// A mail server of the test's own on loopback, for what the real ones never do: a POP3 message whose
// text never ends (sent as fast as it goes, or a line at a time), and a command that is never
// answered. It speaks just enough POP3 or SMTP for libcurl and serves one connection at a time.

#include "tests/support/loopbackserver.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <mutex>

namespace kv::test {

class FakeMailServer : public LoopbackServer
{
public:
    enum class Protocol { Pop3, Smtp };
    struct Script
    {
        Protocol protocol = Protocol::Pop3;
        // POP3: the mailbox, message 1 first (CRLF line ends, none beginning with ".").
        QList<QByteArray> messages;
        // POP3: the message whose text goes on after its header without end (0: none). LIST and STAT
        // count only its header, or endlessListed octets when that is set.
        int endless = 0;
        qint64 endlessListed = 0;
        // The endless text a line at a time with this pause (0: as fast as the client reads).
        int trickleMs = 0;
        // A command that is never answered: the beginning of its line ("QUIT", "TOP 2"). The server
        // then waits until the client goes.
        QByteArray silentAt;
        // SMTP: the mails (counted from 1) whose text the server takes after DATA without confirming it: never,
        // or, when release is given, once it is set.
        QList<int> stallInData;
        // SMTP: the mails whose whole text the server takes, up to its end, and then keeps silent about: never,
        // or, when release is given, until it is set.
        QList<int> silentAfterData;
        const std::atomic<bool>* release = nullptr;
    };
    // So much of an endless text and no more: a client that never stops does not take the machine.
    static constexpr qint64 kEndlessCap = qint64(256) * 1024 * 1024;
    static constexpr int kTrickleLines = 2000;

    explicit FakeMailServer(Script script) : m_script(std::move(script)) { start(); }
    ~FakeMailServer() override { stop(); }

    // Each command line received, in order (the password masked).
    QStringList commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    // Sessions that ended with QUIT answered.
    int quits() const { return m_quits; }
    // Times the client went while the server was still sending an endless text or keeping silent.
    int leftWhileBusy() const { return m_leftWhileBusy; }
    // Times the server ended an endless text at its cap.
    int endlessCapped() const { return m_capped; }
    // SMTP: a mail's text is being taken and not confirmed (stallInData), or was taken and is not answered
    // (silentAfterData).
    bool stalledInData() const { return m_stalled; }
    // SMTP: the texts of the mails the server confirmed.
    QList<QByteArray> accepted() const
    {
        std::lock_guard lock(m_mutex);
        return m_accepted;
    }

private:
    // Waits until fd can be written (or read); false when the server stops or the client went.
    bool wait(int fd, short events)
    {
        while (!stopping()) {
            pollfd p{fd, events, 0};
            const int n = ::poll(&p, 1, 50);
            if (n < 0)
                return false;
            if (n > 0)
                return !(p.revents & (POLLERR | POLLNVAL)) && (events != POLLOUT || !(p.revents & POLLHUP));
        }
        return false;
    }
    bool sendAll(int fd, const QByteArray& data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            if (!wait(fd, POLLOUT))
                return false;
            const ssize_t w = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
        return true;
    }
    // Reads one command line; false when the client went.
    bool readLine(int fd, QByteArray& pending, QByteArray& line)
    {
        for (;;) {
            const qsizetype eol = pending.indexOf("\r\n");
            if (eol >= 0) {
                line = pending.left(eol);
                pending.remove(0, eol + 2);
                return true;
            }
            if (!wait(fd, POLLIN))
                return false;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            pending.append(buf, n);
        }
    }
    // Keeps silent until the client goes.
    void silence(int fd)
    {
        char buf[4096];
        while (wait(fd, POLLIN))
            if (::recv(fd, buf, sizeof buf, 0) <= 0) {
                ++m_leftWhileBusy;
                return;
            }
    }
    // Keeps silent until release is set (true) or the client goes (false); what the client sends meanwhile
    // waits for the server's next read.
    bool waitForRelease(int fd)
    {
        if (!m_script.release) {
            silence(fd);
            return false;
        }
        while (!m_script.release->load() && !stopping()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & (POLLHUP | POLLERR))) {
                ++m_leftWhileBusy;
                return false;
            }
            if (p.revents & POLLIN) {
                char c;
                if (::recv(fd, &c, 1, MSG_PEEK) <= 0) {
                    ++m_leftWhileBusy;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return !stopping();
    }
    QByteArray header(int n) const
    {
        const QByteArray& text = m_script.messages.at(n - 1);
        const qsizetype end = text.indexOf("\r\n\r\n");
        return end < 0 ? text : text.left(end + 4);
    }
    QByteArray listed(int n) const
    {
        const qint64 size = n != m_script.endless      ? m_script.messages.at(n - 1).size()
                            : m_script.endlessListed > 0 ? m_script.endlessListed
                                                         : header(n).size();
        return QByteArray::number(n) + ' ' + QByteArray::number(size);
    }
    void sendEndless(int fd, int n)
    {
        if (!sendAll(fd, "+OK\r\n" + header(n)))
            return;
        const QByteArray line = "LIN+1++8712345678906:SRV'QTY+66:10'PRI+INV:1.25'FTX+AAI+++eindeloos'\r\n";
        QByteArray block;
        while (block.size() < 64 * 1024)
            block += line;
        qint64 sent = 0;
        for (int i = 0; m_script.trickleMs > 0 ? i < kTrickleLines : sent < kEndlessCap; ++i) {
            if (m_script.trickleMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_script.trickleMs));
            const QByteArray& part = m_script.trickleMs > 0 ? line : block;
            if (!sendAll(fd, part)) {
                if (!stopping())
                    ++m_leftWhileBusy;
                return;
            }
            sent += part.size();
        }
        ++m_capped;
        sendAll(fd, ".\r\n");
    }
    void serve(int fd, int) override
    {
        const bool pop = m_script.protocol == Protocol::Pop3;
        if (!sendAll(fd, pop ? "+OK fake ready\r\n" : "220 fake ESMTP\r\n"))
            return;
        QByteArray pending;
        QByteArray line;
        while (readLine(fd, pending, line)) {
            const QByteArray upper = line.toUpper();
            {
                std::lock_guard lock(m_mutex);
                m_commands << (upper.startsWith("PASS") ? QStringLiteral("PASS ****") : QString::fromLatin1(line));
            }
            if (!m_script.silentAt.isEmpty() && upper.startsWith(m_script.silentAt)) {
                silence(fd);
                return;
            }
            if (upper.startsWith("QUIT")) {
                sendAll(fd, pop ? "+OK bye\r\n" : "221 bye\r\n");
                ++m_quits;
                return;
            }
            const QByteArray reply = pop ? popReply(fd, upper) : smtpReply(fd, pending, upper);
            if (!reply.isEmpty() && !sendAll(fd, reply))
                return;
        }
    }
    // The reply to a POP3 command (empty: sent already).
    QByteArray popReply(int fd, const QByteArray& upper)
    {
        const QList<QByteArray> words = upper.split(' ');
        const int count = int(m_script.messages.size());
        const int n = words.size() > 1 ? words.at(1).toInt() : 0;
        const bool known = n >= 1 && n <= count;
        const QByteArray& verb = words.at(0);
        if (verb == "CAPA")
            return "+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n";
        if (verb == "USER" || verb == "PASS" || verb == "NOOP" || verb == "RSET" || (verb == "DELE" && known))
            return "+OK\r\n";
        if (verb == "STAT") {
            qint64 total = 0;
            for (int i = 1; i <= count; ++i)
                total += listed(i).split(' ').at(1).toLongLong();
            return "+OK " + QByteArray::number(count) + ' ' + QByteArray::number(total) + "\r\n";
        }
        if ((verb == "LIST" || verb == "UIDL") && words.size() == 1) {
            QByteArray reply = "+OK\r\n";
            for (int i = 1; i <= count; ++i)
                reply += (verb == "LIST" ? listed(i) : QByteArray::number(i) + " fake-" + QByteArray::number(i)) + "\r\n";
            return reply + ".\r\n";
        }
        if (verb == "LIST" && known)
            return "+OK " + listed(n) + "\r\n";
        if (verb == "TOP" && known)
            return "+OK\r\n" + header(n) + ".\r\n";
        if (verb == "RETR" && known) {
            if (n != m_script.endless)
                return "+OK\r\n" + m_script.messages.at(n - 1) + ".\r\n";
            sendEndless(fd, n);
            return {};
        }
        return "-ERR unknown\r\n";
    }
    QByteArray smtpReply(int fd, QByteArray& pending, const QByteArray& upper)
    {
        if (upper.startsWith("DATA")) {
            if (!sendAll(fd, "354 go ahead\r\n"))
                return {};
            if (m_script.stallInData.contains(++m_mails)) {
                m_stalled = true;
                if (!m_script.release) {
                    silence(fd);
                    m_stalled = false;
                    return {};
                }
                while (!m_script.release->load() && !stopping())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                m_stalled = false;
            }
            QByteArray line;
            QByteArray text;
            while (readLine(fd, pending, line) && line != ".")
                text += line + "\r\n";
            if (m_script.silentAfterData.contains(m_mails)) {
                m_stalled = true;
                const bool answered = waitForRelease(fd);
                m_stalled = false;
                if (!answered)
                    return {};
            }
            {
                std::lock_guard lock(m_mutex);
                m_accepted << text;
            }
            return "250 queued\r\n";
        }
        if (upper.startsWith("EHLO") || upper.startsWith("HELO") || upper.startsWith("MAIL") || upper.startsWith("RCPT")
            || upper.startsWith("RSET") || upper.startsWith("NOOP"))
            return "250 OK\r\n";
        return "502 unknown\r\n";
    }

    Script m_script;
    mutable std::mutex m_mutex;
    QStringList m_commands;
    std::atomic<int> m_quits{0};
    std::atomic<int> m_leftWhileBusy{0};
    std::atomic<int> m_capped{0};
    std::atomic<int> m_mails{0};
    std::atomic<bool> m_stalled{false};
    QList<QByteArray> m_accepted;
};

} // namespace kv::test
