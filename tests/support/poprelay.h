#pragma once

// A relay on loopback in front of the test POP3 server that breaks the first connection (or more) the
// way a failing link does: at QUIT (the server then removes nothing), at the n-th RETR or at another
// command, part way into the reply to RETR, or after a number of bytes of any kind (for a TLS session
// it cannot read). Later connections pass. It can also make LIST name more octets for message 1 than
// the server sends, and let the reply to RETR trickle in, or go on past the message's end without end.

#include "tests/support/loopbackserver.h"

#include <QByteArray>

#include <chrono>

namespace kv::test {

class PopRelay : public LoopbackServer
{
public:
    struct Cut
    {
        bool atQuit = false;
        // Bytes of the RETR reply passed on after its first line (-1: not cut there).
        qint64 retrBytes = -1;
        // Bytes from the server passed on in all (-1: not cut there).
        qint64 totalBytes = -1;
        // How long the link stays after the bytes before the cut passed, before it goes.
        int lingerMs = 0;
        // The RETR command that the link goes at (1 the first; 0: not cut there).
        int atRetr = 0;
        // Octets the reply to LIST adds to the size of message 1 (of every connection).
        int listedLarger = 0;
        // The connections that are cut, from the first (0: every one).
        int sessions = 1;
        // A command the link goes at, by its first word ("UIDL"; empty: not cut there).
        QByteArray atCommand = {};
        // The reply to RETR passed on paceBytes at a time, each paceMs after the one before (0: as it comes).
        int paceBytes = 0;
        int paceMs = 0;
        // The reply to RETR goes on after the message's text without end: a line each paceMs in place of
        // its terminating line.
        bool endless = false;
    };

    PopRelay(int target, Cut cut) : m_target(target), m_cut(cut) { start(); }
    ~PopRelay() override { stop(); }

    int cuts() const { return m_cuts; }

private:
    void serve(int client, int index) override
    {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = loopback(m_target);
        Cut cut = m_cut.sessions == 0 || index < m_cut.sessions ? m_cut : Cut{};
        cut.listedLarger = m_cut.listedLarger;
        if (::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
            relay(client, server, cut);
        ::close(server);
    }
    static bool sendAll(int fd, const char* data, qint64 n)
    {
        while (n > 0) {
            const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            data += w;
            n -= w;
        }
        return true;
    }
    // The reply to LIST with message 1 named larger by extra octets.
    static QByteArray enlarged(const QByteArray& reply, int extra)
    {
        QList<QByteArray> lines = reply.split('\n');
        for (QByteArray& line : lines) {
            if (line.startsWith("1 ")) {
                const qint64 size = line.mid(2).trimmed().toLongLong();
                line = "1 " + QByteArray::number(size + extra) + "\r";
            }
        }
        return lines.join('\n');
    }
    void relay(int client, int server, Cut cut)
    {
        QByteArray command;
        bool listSent = false;
        QByteArray listReply;
        QByteArray reply;     // the RETR reply so far, while its first line is not complete
        bool inRetr = false;  // a RETR was sent and its reply's first line passed
        bool retrSent = false;
        QByteArray retrText;  // the RETR reply after its first line, while it is held back
        int retrs = 0;
        qint64 retrPassed = 0;
        qint64 passed = 0;
        char buf[8192];
        while (!stopping()) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 50) < 0)
                return;
            if (fds[0].revents) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0)
                    return;
                command += QByteArray(buf, int(n));
                const QByteArray upper = command.toUpper();
                if (cut.atQuit && upper.contains("QUIT")) {
                    ++m_cuts;
                    return;
                }
                if (cut.atRetr > 0 && upper.contains("RETR") && ++retrs == cut.atRetr) {
                    ++m_cuts;
                    return;
                }
                if (!cut.atCommand.isEmpty() && upper.contains(cut.atCommand)) {
                    ++m_cuts;
                    return;
                }
                if (cut.listedLarger > 0 && upper.startsWith("LIST") && !upper.startsWith("LIST ")) {
                    listSent = true;
                    listReply.clear();
                }
                if ((cut.retrBytes >= 0 || cut.paceBytes > 0 || cut.endless) && upper.contains("RETR")) {
                    retrSent = true;
                    command.clear();
                }
                command = command.mid(command.lastIndexOf('\n') + 1);
                if (!sendAll(server, buf, n))
                    return;
            }
            if (fds[1].revents) {
                const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                if (n <= 0)
                    return;
                QByteArray data(buf, int(n));
                if (cut.totalBytes >= 0 && passed + data.size() >= cut.totalBytes) {
                    sendAll(client, data.constData(), cut.totalBytes - passed);
                    ++m_cuts;
                    return;
                }
                passed += data.size();
                if (listSent) {
                    listReply += data;
                    if (!listReply.startsWith("-ERR") && !listReply.endsWith("\r\n.\r\n"))
                        continue;
                    listSent = false;
                    const QByteArray reply = enlarged(listReply, cut.listedLarger);
                    if (!sendAll(client, reply.constData(), reply.size()))
                        return;
                    continue;
                }
                if (retrSent && !inRetr) {
                    reply += data;
                    const qsizetype eol = reply.indexOf("\r\n");
                    if (eol < 0)
                        continue;
                    inRetr = true;
                    if (!sendAll(client, reply.constData(), eol + 2))
                        return;
                    data = reply.mid(eol + 2);
                    reply.clear();
                }
                if (inRetr && (cut.paceBytes > 0 || cut.endless)) {
                    if (!trickle(client, retrText, data, cut))
                        return;
                    continue;
                }
                if (inRetr && cut.retrBytes >= 0 && retrPassed + data.size() >= cut.retrBytes) {
                    sendAll(client, data.constData(), cut.retrBytes - retrPassed);
                    ++m_cuts;
                    if (cut.lingerMs > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(cut.lingerMs));
                    return;
                }
                if (inRetr)
                    retrPassed += data.size();
                if (!sendAll(client, data.constData(), data.size()))
                    return;
            }
        }
    }

    // Waits ms, or less when the relay stops; false then.
    bool pause(int ms)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            if (stopping())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, ms - waited)));
        }
        return !stopping();
    }
    // Passes on the RETR reply's text as the cut says; false once the client or the relay went.
    bool trickle(int client, QByteArray& held, const QByteArray& data, const Cut& cut)
    {
        QByteArray out = data;
        if (cut.endless) {
            // The text whole first, without its terminating line; then lines without end.
            held += data;
            if (!held.endsWith("\r\n.\r\n") && held != ".\r\n")
                return true;
            out = held.left(held.size() - 3);
        }
        const qsizetype step = cut.paceBytes > 0 ? cut.paceBytes : out.size();
        for (qsizetype i = 0; i < out.size(); i += step) {
            if (cut.paceBytes > 0 && !pause(cut.paceMs))
                return false;
            if (!sendAll(client, out.constData() + i, std::min<qint64>(step, out.size() - i)))
                return false;
        }
        if (!cut.endless)
            return true;
        const QByteArray line = "FTX+AAI+++" + QByteArray(990, 'x') + "'\r\n";
        for (;;) {
            if (!pause(cut.paceMs) || !sendAll(client, line.constData(), line.size()))
                return false;
        }
    }

    int m_target;
    Cut m_cut;
    std::atomic<int> m_cuts{0};
};

} // namespace kv::test
