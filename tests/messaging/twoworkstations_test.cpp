// Two workstations on one database of the Firebird server: each a connection of its own (the other one a process
// of its own where it must be able to die), sending, receiving and making notes at once.

#include "core/settings/deliverysettings.h"
#include "messaging/eabpostbus.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/messaging/mailboxfixture.h"
#include "tests/support/childruns.h"
#include "tests/support/fakemailserver.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <functional>

using namespace kv;
using kv::test::FakeMailServer;
using kv::test::MailServers;

namespace {

const QDateTime kNow(QDate(2026, 5, 4), QTime(8, 0));

void setMailSettings(core::DeliverySettings& delivery, const QString& host, int smtpPort)
{
    auto set = [&delivery](const char* key, const QVariant& v) { delivery.setValue(QLatin1String(key), v); };
    set("EDIhost", host);
    set("SMTPportnr", smtpPort);
    set("SMTPTLS", false);
    set("SMTPauth", false);
    set("ReadMessages", false);
    set("EDIfrom", QStringLiteral("kweker@example.nl"));
    set("EDIadresVBA", QStringLiteral("eab@veiling.example"));
    set("FLOWAVversionFHA", 212);
}

// The other workstation: a program of its own on the same server database that presses "Zenden/Ontvangen" (its
// timer's run), mailing through the test's SMTP server on the port it is given.
const bool otherWorkstation = kv::test::runAsChild("KV_TEST_OTHER_WORKSTATION", [] {
    db::ConnectParams params;
    params.database = qEnvironmentVariable("KV_TEST_OTHER_WORKSTATION");
    params.user = qEnvironmentVariable("KV_TEST_FB_USER", QStringLiteral("SYSDBA"));
    params.password = qEnvironmentVariable("KV_TEST_FB_PASSWORD");
    const QString folder = qEnvironmentVariable("KV_TEST_OTHER_FOLDER");
    db::Connection conn;
    conn.open(params);
    core::DeliverySettings delivery;
    setMailSettings(delivery, QStringLiteral("127.0.0.1"), qEnvironmentVariableIntValue("KV_TEST_OTHER_SMTP"));
    settings::TYqRegistry reg{settings::SettingsRoots{folder + QStringLiteral("/config"), folder + QStringLiteral("/machine")}};
    messaging::EABPostbus box(conn, delivery, &reg, folder + QStringLiteral("/received.uidl"));
    box.setClock([] { return kNow; });
    box.setUnattended(true);
    box.SendReceive(QStringLiteral("Auto zenden en ontvangen"), false);
    return 0;
});

// Waits (at most a minute) until done() holds, the events of this program going on meanwhile.
bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

class RecordingView : public messaging::MailboxView
{
public:
    void addInfo(const QString& line) override { memo += line + u'\n'; }
    void appendMemoInfo(const QString& text) override { memo += text; }
    void runStarted(const QString&) override {}
    void runEnded(bool) override {}
    QString memo;
};

class TwoWorkstations : public kv::test::AflevDModTest
{
protected:
    void SetUp() override
    {
        m_onServer = true;
        AflevDModTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREMAIL, BEDREAN) "
                                    "VALUES (1, 1234, 'kweker@example.nl', 8719876543210)"));
        conn.commitRetaining();
    }
    void TearDown() override
    {
        if (m_other) {
            m_other->kill();
            m_other->waitForFinished();
        }
        AflevDModTest::TearDown();
    }

    // An FH Aalsmeer note in the outbox, as the note window leaves it there.
    qint64 outboxNote(const QString& avbnr)
    {
        const qint64 id = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                     "VEILVESTNR, ABTYPE, STATUS, SELLDATE, DELIVERYDATETIME, NWAGENS, "
                                                     "LADINGDRAGER) VALUES (:L, 1234, :NR, 1, 1, 0, ' 1        ', :D, :DT, "
                                                     "1, 0) RETURNING ID"),
                                      {{QStringLiteral("L"), listId},
                                       {QStringLiteral("NR"), avbnr},
                                       {QStringLiteral("D"), kNow.date()},
                                       {QStringLiteral("DT"), QDateTime(kNow.date(), QTime(6, 30))}})
                              .toLongLong();
        conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, AANTALPERFUST) "
                                    "VALUES (:A, 1, 1234, 30, 575, 10)"),
                     {{QStringLiteral("A"), id}});
        conn.commitRetaining();
        return id;
    }
    QString status(qint64 id)
    {
        return conn.scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString();
    }

    // The other workstation's run, started; it mails through smtp.
    void startOther(const FakeMailServer& smtp)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_TEST_OTHER_WORKSTATION"), m_params.database);
        env.insert(QStringLiteral("KV_TEST_OTHER_SMTP"), QString::number(smtp.port()));
        env.insert(QStringLiteral("KV_TEST_OTHER_FOLDER"), m_dir.filePath(QStringLiteral("other")));
        m_other = std::make_unique<QProcess>();
        m_other->setProcessEnvironment(env);
        m_other->setProcessChannelMode(QProcess::ForwardedChannels);
        m_other->start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(m_other->waitForStarted());
    }
    // This workstation's "Zenden/Ontvangen", through the loopback SMTP server.
    QString sendHere()
    {
        core::DeliverySettings here;
        setMailSettings(here, QStringLiteral("localhost"), servers.smtpPort);
        RecordingView view;
        messaging::EABPostbus box(conn, here, reg.get(), m_dir.filePath(QStringLiteral("received.uidl")));
        box.setClock([] { return kNow; });
        box.setView(&view);
        box.SendReceive(QStringLiteral("Connectie Status"), false);
        return view.memo;
    }
    bool serversUp()
    {
        lock = servers.hold();
        return lock != nullptr;
    }

    MailServers servers;
    std::unique_ptr<MailServers::Lock> lock;
    std::unique_ptr<QProcess> m_other;
};

QStringList mailsFor(const QStringList& mails, const QString& avbnr)
{
    return mails.filter(QStringLiteral("UNH+%1+FLOWAV").arg(avbnr));
}

// Both workstations press "Zenden/Ontvangen" with the same four notes waiting: the other one is mailing the first
// when this one starts. Each note reaches the auction once; this one is not held up by the note in use.
TEST_F(TwoWorkstations, sendingAtOnceMailsEachNoteOnce)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    const QStringList numbers{QStringLiteral("000001"), QStringLiteral("000002"), QStringLiteral("000003"),
                              QStringLiteral("000004")};
    QList<qint64> ids;
    for (const QString& nr : numbers)
        ids << outboxNote(nr);
    std::atomic<bool> release{false};
    FakeMailServer otherSmtp({.protocol = FakeMailServer::Protocol::Smtp, .stallInData = {1}, .release = &release});
    startOther(otherSmtp);
    ASSERT_TRUE(waitFor([&] { return otherSmtp.stalledInData(); })) << "the other workstation did not start mailing";

    const QString memo = sendHere();
    release = true;
    ASSERT_TRUE(m_other->waitForFinished(60000));
    EXPECT_EQ(m_other->exitCode(), 0);

    QStringList all = servers.sentMails();
    for (const QByteArray& m : otherSmtp.accepted())
        all << QString::fromLatin1(m);
    for (const QString& nr : numbers)
        EXPECT_EQ(mailsFor(all, nr).size(), 1) << nr.toStdString() << "\n" << memo.toStdString();
    EXPECT_EQ(otherSmtp.accepted().size(), 1);
    // No two interchanges carry one control reference, whichever workstation made them at the same moment.
    QStringList references;
    for (const QString& mail : std::as_const(all)) {
        const QRegularExpressionMatch unb = QRegularExpression(QStringLiteral("UNB\\+(?:[^+']*\\+){4}([0-9]+)")).match(mail);
        if (unb.hasMatch())
            references << unb.captured(1);
    }
    EXPECT_EQ(references.size(), all.size());
    EXPECT_EQ(QSet<QString>(references.cbegin(), references.cend()).size(), references.size()) << references.join(u' ').toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Aanvoerbrief 000001 is op dit moment in gebruik"))) << memo.toStdString();
    for (const qint64 id : ids) {
        EXPECT_EQ(status(id).mid(1, 1), QStringLiteral("2"));
        EXPECT_FALSE(conn.scalar(QStringLiteral("SELECT EABBERICHTID FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
                         .toString()
                         .isEmpty());
    }
}

// The other workstation dies (kill -9) while it mails its second note: the first is kept as sent, and this one's
// next run sends the rest, the note that was in flight included, each once.
TEST_F(TwoWorkstations, aRunKilledHalfwaySendsAtMostTheNoteInFlightAgain)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    const QStringList numbers{QStringLiteral("000001"), QStringLiteral("000002"), QStringLiteral("000003")};
    QList<qint64> ids;
    for (const QString& nr : numbers)
        ids << outboxNote(nr);
    FakeMailServer otherSmtp({.protocol = FakeMailServer::Protocol::Smtp, .stallInData = {2}});
    startOther(otherSmtp);
    ASSERT_TRUE(waitFor([&] { return otherSmtp.stalledInData(); })) << "the other workstation did not reach its second note";
    m_other->kill();
    ASSERT_TRUE(m_other->waitForFinished(60000));
    // The server has ended the other's attachment, and with it what its transactions held.
    ASSERT_TRUE(waitFor([&] { return conn.noOtherUsers(); }));

    const QString memo = sendHere();
    QStringList all = servers.sentMails();
    for (const QByteArray& m : otherSmtp.accepted())
        all << QString::fromLatin1(m);
    for (const QString& nr : numbers)
        EXPECT_EQ(mailsFor(all, nr).size(), 1) << nr.toStdString() << "\n" << memo.toStdString();
    for (const qint64 id : ids)
        EXPECT_EQ(status(id).mid(1, 1), QStringLiteral("2"));
}

// A confirmation fetched while the other workstation has its note open: not booked, so its mail stays on the
// server, and the box names the note in Dutch; once the note is free, the next run books it and deletes the mail.
TEST_F(TwoWorkstations, aResponseForANoteOpenElsewhereStaysOnTheServerUntilItIsBooked)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    const qint64 note = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                   "SELLDATE, ABTYPE, STATUS) VALUES (:L, 500, '12345', 1, '2026-03-11', 0, "
                                                   "' 2        ') RETURNING ID"),
                                    {{QStringLiteral("L"), listId}})
                            .toLongLong();
    conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                "VALUES (:A, 1, 100, 2, 50)"),
                 {{QStringLiteral("A"), note}});
    conn.execute(QStringLiteral("UPDATE SETTINGS SET EDALEVDATEMARGIN = 5"));
    conn.commitRetaining();
    servers.deliver(QStringLiteral("a"),
                    kv::test::simpleMail(QStringLiteral("APERAK"),
                                         "UNB+UNOA:2+1:ZZ+8712345000009:14+260310:1200+R9'\r\nUNH+1+APERAK:D:96A:UN:EAB001'\r\n"
                                         "BGM+313+RSP9+9'\r\nDTM+137:202603101200:203'\r\nRFF+ACL:12345'\r\n"
                                         "NAD+MF+500:::91'\r\nERC+000'\r\nUNT+7+1'\r\nUNZ+1+R9'"));
    // The other workstation's note window holds the note.
    auto otherConn = connect();
    db::Dataset open(*otherConn);
    open.setTableName(QStringLiteral("AVBRIEVEN"));
    open.setServerFilter(QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), note}});
    open.open();
    ASSERT_TRUE(open.edit());

    const QString dbase = m_dir.filePath(QStringLiteral("dbase"));
    QDir().mkpath(dbase);
    auto receive = [&] {
        core::DeliverySettings here;
        setMailSettings(here, QStringLiteral("localhost"), servers.smtpPort);
        here.setValue(QStringLiteral("ReadMessages"), true);
        here.setValue(QStringLiteral("EDIpop"), QStringLiteral("localhost"));
        here.setValue(QStringLiteral("POPportnr"), servers.popPort);
        here.setValue(QStringLiteral("EDIUserID"), servers.popUser);
        here.setValue(QStringLiteral("EDIPassword"), servers.popPassword);
        RecordingView view;
        messaging::EABPostbus box(conn, here, reg.get(), QDir(dbase).filePath(QStringLiteral("received.uidl")));
        box.setView(&view);
        box.enableReceiving(*mod, dbase);
        box.SendReceive(QStringLiteral("Connectie Status"), false);
        return view.memo;
    };
    QString memo = receive();
    EXPECT_EQ(servers.messagesLeft(), 1) << memo.toStdString();
    EXPECT_EQ(status(note).mid(1, 1), QStringLiteral("2"));
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Aanvoerbrief 12345 is op dit moment in gebruik door gebruiker SYSDBA")))
        << errors[0].toStdString();
    // A note in use is no fault of the program: nothing to report, and the answer waits on the server.
    EXPECT_FALSE(errors[0].contains(QStringLiteral("Meld deze foutmelding"))) << errors[0].toStdString();
    for (const char* engine : {"deadlock", "update conflicts", "lock conflict", "concurrent"})
        EXPECT_FALSE(errors[0].contains(QLatin1String(engine), Qt::CaseInsensitive)) << errors[0].toStdString();

    // The note window there is closed: the next run books the confirmation and the mail goes.
    open.cancel();
    otherConn->commit();
    dialogs.clear();
    memo = receive();
    EXPECT_EQ(status(note).mid(1, 1), QStringLiteral("4")) << memo.toStdString();
    EXPECT_EQ(servers.messagesLeft(), 0);
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

} // namespace
