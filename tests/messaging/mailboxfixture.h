#pragma once

#include "messaging/edipostbus.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv::test {

// The loopback mail servers that scripts/test-servers.sh starts (see its env file).
struct MailServers
{
    // Each field is read once, when a MailServers is built; an unset or non-numeric port variable
    // gives 0 and an unset text variable gives an empty string, which is how available() sees that
    // the servers are not running.
    QString ca = qEnvironmentVariable("KV_TEST_MAIL_CA");
    int popPort = qEnvironmentVariableIntValue("KV_TEST_POP_PORT");
    int popsPort = qEnvironmentVariableIntValue("KV_TEST_POPS_PORT");
    QString popUser = qEnvironmentVariable("KV_TEST_POP_USER");
    QString popPassword = qEnvironmentVariable("KV_TEST_POP_PASSWORD");
    QString maildir = qEnvironmentVariable("KV_TEST_MAILDIR");
    int smtpPort = qEnvironmentVariableIntValue("KV_TEST_SMTP_PORT");
    int smtpTlsPort = qEnvironmentVariableIntValue("KV_TEST_SMTPTLS_PORT");
    QString smtpUser = qEnvironmentVariable("KV_TEST_SMTP_USER");
    QString smtpPassword = qEnvironmentVariable("KV_TEST_SMTP_PASSWORD");
    QString smtpOut = qEnvironmentVariable("KV_TEST_SMTP_OUTDIR");

    // An empty folder would be the current one, whose files clear() removes.
    bool available() const { return popPort > 0 && smtpPort > 0 && !maildir.isEmpty() && !smtpOut.isEmpty(); }

    // Held by a test while it uses the servers, which other test programs share.
    class Lock
    {
    public:
        // Opens the lock file in the maildir's parent folder, creating it if needed, and blocks
        // until it holds an exclusive flock on it, so only one test process at a time uses the
        // shared servers; if open fails, m_fd stays negative and the constructor returns without a
        // lock.
        explicit Lock(const QString& maildir)
            : m_fd(::open(QFile::encodeName(maildir + QStringLiteral("/../kv-test.lock")).constData(), O_CREAT | O_RDWR,
                          0666))
        {
            if (m_fd >= 0)
                ::flock(m_fd, LOCK_EX);
        }
        // Closing the descriptor releases the flock, so the servers stay held for exactly the
        // lifetime of this object.
        ~Lock()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        // Not copyable: a copy would close the same descriptor a second time and end the lock
        // while the other object still seems to hold it.
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        // File descriptor of the lock file, or negative when opening it failed.
        int m_fd;
    };

    // The servers held for a test and emptied; null when they are not running.
    std::unique_ptr<Lock> hold() const
    {
        // Without the servers nothing is locked or cleared, and the null result is the caller's
        // sign to skip the test.
        if (!available())
            return nullptr;
        // The lock is taken before clear(), so the folders are only emptied once no other test
        // program is still using them.
        auto lock = std::make_unique<Lock>(maildir);
        clear();
        return lock;
    }

    // Empties the mailbox and the sent-mail folder.
    void clear() const
    {
        // Only plain files in the three maildir subfolders are removed; any other content of
        // maildir stays.
        for (const char* sub : {"new", "cur", "tmp"}) {
            QDir d(maildir + QLatin1Char('/') + QLatin1String(sub));
            for (const QString& f : d.entryList(QDir::Files))
                d.remove(f);
        }
        // Every file of the SMTP output folder goes, not only the .eml files that sentMails()
        // reads.
        QDir out(smtpOut);
        for (const QString& f : out.entryList(QDir::Files))
            out.remove(f);
    }
    // Drops a message into the mailbox; name orders the messages. Maildir names are never used twice.
    void deliver(const QString& name, const QByteArray& text) const
    {
        // The millisecond time stamp comes first so file names sort by delivery time; two
        // deliveries in the same millisecond get distinct files only if their name arguments
        // differ.
        QFile f(maildir + QStringLiteral("/new/") + QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('.')
                + name);
        // On failure ASSERT_TRUE returns from this helper only, leaving nothing written; the
        // calling test goes on and has to notice the missing mail itself.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        // Read and write for owner, group and others, so processes running as other users can also
        // read the message and remove it.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther
                         | QFile::ReadGroup | QFile::WriteGroup);
    }
    // Messages still on the server: those in new plus those the server has moved to cur; tmp is
    // not counted.
    int messagesLeft() const
    {
        return int(QDir(maildir + QStringLiteral("/new")).entryList(QDir::Files).size()
                   + QDir(maildir + QStringLiteral("/cur")).entryList(QDir::Files).size());
    }
    // The sent mails as UTF-8 strings, one per .eml file of the SMTP output folder in file-name
    // order; a file that cannot be opened is skipped without notice.
    QStringList sentMails() const
    {
        QStringList mails;
        QDir out(smtpOut);
        for (const QString& f : out.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
            QFile file(out.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                mails << QString::fromUtf8(file.readAll());
        }
        return mails;
    }

    // With tls the TLS ports are used and SMTP logs in; without it the plain ports are used and
    // SMTP authentication is off, although user names, passwords and the CA file are filled in
    // either way.
    kv::messaging::MailboxSettings settings(bool tls = true) const
    {
        kv::messaging::MailboxSettings s;
        s.smtpHost = QStringLiteral("localhost");
        s.smtpPort = tls ? smtpTlsPort : smtpPort;
        s.smtpTls = tls;
        s.smtpAuth = tls;
        s.smtpUser = smtpUser;
        s.smtpPassword = smtpPassword;
        s.popHost = QStringLiteral("localhost");
        s.popPort = tls ? popsPort : popPort;
        s.popTls = tls;
        s.popUser = popUser;
        s.popPassword = popPassword;
        s.readMessages = true;
        s.caFile = ca;
        return s;
    }
};

// A single-part mail whose Message-ID is made from the subject, so two mails with the same subject
// share a Message-ID; the subject is written as raw UTF-8 without header encoding.
inline QByteArray simpleMail(const QString& subject, const QByteArray& body)
{
    return "From: edi@veiling.example\r\nTo: kweker@example.nl\r\nSubject: " + subject.toUtf8()
           + "\r\nMessage-ID: <" + subject.toUtf8() + "@veiling.example>\r\n\r\n" + body + "\r\n";
}

// A part of a mail after its text body, sent in base64.
struct MailPart
{
    // Goes into the Content-Disposition filename parameter as raw UTF-8.
    QString name;
    QByteArray data;
    // Type and disposition default to an EDIFACT attachment; tests override them for a PDF or an
    // inline image.
    QByteArray type = "application/EDIFACT";
    QByteArray disposition = "attachment";
};

// A mail with body as its text and each part after it, in order.
inline QByteArray mixedMail(const QString& subject, const QByteArray& body, const QList<MailPart>& parts)
{
    // Every part uses the fixed boundary b1; base64 data holds no dash and so cannot contain it,
    // but the raw body must not hold a line starting with --b1. Unlike simpleMail, no Message-ID
    // header is written.
    QByteArray mail = "From: edi@veiling.example\r\nTo: kweker@example.nl\r\nSubject: " + subject.toUtf8()
                      + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                        "--b1\r\nContent-Type: text/plain\r\n\r\n"
                      + body + "\r\n";
    // Each part's data is one unwrapped base64 line, as QByteArray::toBase64 produces it.
    for (const MailPart& p : parts)
        mail += "--b1\r\nContent-Type: " + p.type + "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: "
                + p.disposition + "; filename=\"" + p.name.toUtf8() + "\"\r\n\r\n" + p.data.toBase64() + "\r\n";
    return mail + "--b1--\r\n";
}

// A mail with a short text and each (file name, text) as an attachment, in order.
inline QByteArray attachmentMail(const QString& subject, const QList<QPair<QString, QByteArray>>& attachments)
{
    // Each pair becomes a MailPart with the default EDIFACT type and attachment disposition.
    QList<MailPart> parts;
    for (const auto& [name, text] : attachments)
        parts << MailPart{name, text};
    return mixedMail(subject, "Zie bijlagen", parts);
}

// An EDIFACT text mailed in each shape that EDI gateways and buyers' mail programs send it: name, mail.
inline QList<QPair<QString, QByteArray>> edifactMailShapes(const QString& subject, const QByteArray& edifact)
{
    // All shapes share one header block; the multipart ones add the outer boundary b1 and a plain
    // greeting part before the EDIFACT text.
    const QByteArray head = "From: edi@veiling.example\r\nTo: kweker@example.nl\r\nSubject: " + subject.toUtf8()
                            + "\r\nMIME-Version: 1.0\r\n";
    const QByteArray mixed = "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n";
    const QByteArray greeting = "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nGoedemorgen, hierbij de berichten.\r\n";
    // The inner mail of the forwarded shape: a complete mail with its own headers and boundary b2,
    // in which the EDIFACT text is a named base64 attachment.
    const QByteArray forwarded = "From: inkoop@koper.example\r\nTo: edi@veiling.example\r\nSubject: " + subject.toUtf8()
                                 + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b2\"\r\n\r\n"
                                   "--b2\r\nContent-Type: text/plain\r\n\r\nZie bijlage\r\n"
                                   "--b2\r\nContent-Type: application/EDIFACT\r\nContent-Transfer-Encoding: base64\r\n"
                                   "Content-Disposition: attachment; filename=\"bericht.edi\"\r\n\r\n"
                                 + edifact.toBase64() + "\r\n--b2--\r\n";
    // Five (description, mail) pairs in fixed order: a single-part mail in 7bit and in base64, an
    // unnamed second text part, a message/rfc822 part nesting the forwarded mail, and an unnamed
    // inline EDIFACT part.
    return {
        {QStringLiteral("the whole mail one EDIFACT part, 7bit"),
         head + "Content-Type: application/EDIFACT\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + edifact + "\r\n"},
        {QStringLiteral("the whole mail one EDIFACT part, base64"),
         head + "Content-Type: application/EDIFACT\r\nContent-Transfer-Encoding: base64\r\n\r\n" + edifact.toBase64() + "\r\n"},
        {QStringLiteral("a second text part without a name"),
         head + mixed + greeting + "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + edifact + "\r\n--b1--\r\n"},
        {QStringLiteral("a forwarded mail with the text attached"),
         head + mixed + greeting + "--b1\r\nContent-Type: message/rfc822\r\n\r\n" + forwarded + "--b1--\r\n"},
        {QStringLiteral("an EDIFACT part shown inline without a name"),
         head + mixed + greeting + "--b1\r\nContent-Type: application/EDIFACT\r\nContent-Transfer-Encoding: base64\r\n"
                                   "Content-Disposition: inline\r\n\r\n" + edifact.toBase64() + "\r\n--b1--\r\n"},
    };
}

// What a run shows, recorded.
class RecordingView : public kv::messaging::MailboxView
{
public:
    // Stores each line and then passes it to onLine when that is set, so a test can react while a
    // run is still going.
    void addInfo(const QString& line) override
    {
        lines << line;
        if (onLine)
            onLine(line);
    }
    // Memo text is appended without separators, so checks can only search it for fragments.
    void appendMemoInfo(const QString& text) override { memo += text; }
    void runStarted(const QString& caption) override { started << caption; }
    // One entry per ended run, holding the closeProgress flag of that run.
    void runEnded(bool closeProgress) override { ended << closeProgress; }

    // True when any recorded line contains fragment as a substring; false when nothing was
    // recorded.
    bool logContains(const QString& fragment) const
    {
        for (const QString& l : lines)
            if (l.contains(fragment))
                return true;
        return false;
    }

    // Called after each addInfo line when set; empty by default.
    std::function<void(const QString&)> onLine;
    QStringList lines;
    QString memo;
    QStringList started;
    QList<bool> ended;
};

// A mailbox for the tests: each message is retrieved, its text saved in a folder and handed to
// a hook that says whether it was booked; the outbox is a list of mails.
class TestMailbox : public kv::messaging::EDIPostbus
{
public:
    // What book returns for one message: booked decides whether a book event is recorded, and both
    // flags are passed to FinishServerMessage.
    struct Outcome
    {
        bool booked = true;
        bool parsed = true;
    };

    // The settings getter captures this and reads m_settings on every call, so setSettings takes
    // effect on the next run; the base is built before m_settings, so the getter is only usable
    // once construction is done. The UIDL file path lies inside folder.
    TestMailbox(kv::messaging::MailboxSettings s, const QString& folder)
        : EDIPostbus([this] { return m_settings; }, folder + QStringLiteral("/received.uidl")),
          m_settings(std::move(s)), m_folder(folder)
    {
        // The view is a member, so it lives exactly as long as the mailbox that reports into it.
        setView(&view);
    }

    void setSettings(const kv::messaging::MailboxSettings& s) { m_settings = s; }
    using EDIPostbus::LoadMessageText;

    RecordingView view;
    QStringList events;           // "receive", "send", "book:<subject>"
    QList<kv::mail::OutgoingMail> outbox;
    // By default every message counts as booked and parsed.
    std::function<Outcome(const QString& subject)> book = [](const QString&) { return Outcome{}; };
    // Called with the message number before the message is fetched; unset by default.
    std::function<void(int msgNum)> beforeRetrieve;
    // Passed on as the last argument of FinishServerMessage.
    QString code = QStringLiteral("eab");

protected:
    // Records receive before delegating, so events shows where receiving falls against sending and
    // booking.
    bool ReceiveMessages() override
    {
        events << QStringLiteral("receive");
        return EDIPostbus::ReceiveMessages();
    }
    // For each message: the beforeRetrieve hook, a full retrieve, saving its text into m_folder,
    // the book verdict on the header's subject, then FinishServerMessage with the saved file's
    // bare name and a fixed response type and caption.
    void ProcessMessage(int msgNum, const kv::mail::ReceivedMail& header) override
    {
        if (beforeRetrieve)
            beforeRetrieve(msgNum);
        const kv::mail::ReceivedMail mail = RetrieveMessage(msgNum);
        // LoadMessageText fills file with the saved path; only its file name is passed on.
        QString file;
        LoadMessageText(mail, m_folder, file);
        const Outcome outcome = book(header.subject);
        // A message that is not booked records no book event but is still finished on the server.
        if (outcome.booked)
            events << QStringLiteral("book:") + header.subject;
        FinishServerMessage(outcome.booked, outcome.parsed, msgNum, QFileInfo(file).fileName(),
                            QStringLiteral("EABresp"), QStringLiteral("EAB response"), code);
    }
    // Sends the outbox mails in list order and counts each in SentCount; outbox is not emptied, so
    // every run sends the same mails again.
    void SendEDImsgs() override
    {
        events << QStringLiteral("send");
        for (const kv::mail::OutgoingMail& mail : outbox) {
            SendMail(mail);
            ++SentCount;
        }
    }

public:
    // Each call appends one fixed UNH segment to lines.
    void AddEDImessage(QStringList& lines) override { lines << QStringLiteral("UNH+1+FLOWAV'"); }
    int GetOutboxCount() override { return int(outbox.size()); }

private:
    kv::messaging::MailboxSettings m_settings;
    QString m_folder;
};

} // namespace kv::test
