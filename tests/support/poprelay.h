#pragma once

// A relay on loopback in front of the test POP3 server that breaks the first connection (or more) the
// way a failing link does: at QUIT (the server then removes nothing), at the n-th RETR or at another
// command, part way into the reply to RETR, or after a number of bytes of any kind (for a TLS session
// it cannot read). Later connections pass. It can also make LIST name more octets for message 1 than
// the server sends.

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
                if (cut.retrBytes >= 0 && upper.contains("RETR")) {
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
                if (inRetr && retrPassed + data.size() >= cut.retrBytes) {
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

    int m_target;
    Cut m_cut;
    std::atomic<int> m_cuts{0};
};

} // namespace kv::test
