/*
 * Exercises EABSendLoop end to end against loopback SMTP servers and a private copy of the
 * full-schema database. Each SendLoop test inserts notes into AVBRIEVEN with addNote and hands the
 * same OutboxNote values to a LoopMailbox. It then calls SendReceive, whose send step runs the
 * loop, and checks the mails the servers caught and the STATUS and EABBERICHTID columns the store
 * wrote. The boxes a run should show are registered on ScriptedDialogs before SendReceive.
 * OutboxNoteIds, TakeOutOfOutbox and StatusAfterConnectFailed are also checked on their own, and
 * FailingStore makes one note's status write throw.
 */
#include "messaging/eaboutbox.h"
#include "messaging/eabsendloop.h"

#include "platform/db/connection.h"
#include "tests/core/fullschema.h"
#include "tests/messaging/edifactcheck.h"
#include "tests/messaging/mailboxfixture.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::messaging;
using kv::test::MailServers;
using kv::test::ScriptedDialogs;
namespace ui = kv::ui;

namespace {

// Fixed clock handed to the loop through setNow, so the sale-date check does not depend on the
// machine's date; addNote gives each note this same sale date.
const QDateTime kNow(QDate(2026, 5, 4), QTime(8, 0, 0));

// A mailbox whose send step is the EAB send loop over the notes it was given.
class LoopMailbox : public EDIPostbus
{
public:
    // The settings lambda returns a copy of s, and the UIDL file lives in the test's temporary
    // folder. Only a reference to the store is kept, so the store must outlive the mailbox; the
    // fixture's store and the local FailingStore both do.
    LoopMailbox(MailboxSettings s, const QString& folder, OutboxStore& store)
        : EDIPostbus([s] { return s; }, folder + QStringLiteral("/received.uidl")), m_store(store)
    {
        setView(&view);
    }
    // What SendEDImsgs passes to the loop; tests fill it before SendReceive, with values that must
    // agree with the rows addNote wrote.
    QList<OutboxNote> notes;
    kv::test::RecordingView view;
    // Collects every text the loop logs; tests search it for the Dutch result lines.
    QString log;

    // Counts the in-memory list rather than database rows, so the outbox size is exactly what the
    // test set.
    int GetOutboxCount() override { return int(notes.size()); }
    void AddEDImessage(QStringList&) override {}

protected:
    // Nothing is received, since mailbox() switches readMessages off.
    void ProcessMessage(int, const kv::mail::ReceivedMail&) override {}
    // Runs one EABSendLoop over the notes, with the base class's SendMessage as transport and the
    // log member as log. It then copies the loop's sent count and last control reference into
    // SentCount and LastControlRef, which the tests read back.
    void SendEDImsgs() override
    {
        EABSendLoop loop(m_store, [this](const QString& from, const QStringList& to, const QByteArray& m) { SendMessage(from, to, m); },
                         [this](const QString& t) { log += t; });
        loop.setNow(kNow);
        SentCount = loop.run(notes);
        LastControlRef = loop.lastControlRef();
    }

private:
    OutboxStore& m_store;
};

class SendLoop : public ::testing::Test
{
protected:
    // Skips when the loopback servers are down; otherwise it takes the servers' lock before
    // clearing their mails, so no earlier test's mails are counted. The database is a fresh copy
    // of the full schema, made owner-writable before opening, and one list row is created whose ID
    // every note uses as IDSCHED.
    void SetUp() override
    {
        if (!servers.available())
            GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
        lock = std::make_unique<MailServers::Lock>(servers.maildir);
        servers.clear();
        params.database = dir.filePath(QStringLiteral("test.fdb"));
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), params.database));
        QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        conn.open(params);
        list = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Week 19') RETURNING ID"))
                   .toLongLong();
    }
    void TearDown() override
    {
        // Only a test that got past the skip holds the lock, so only then are the mails cleared.
        if (lock)
            servers.clear();
    }

    // A note in the database and its values for the loop.
    OutboxNote addNote(int veilingnr, const QString& avbnr, int abtype = 0, const QString& status = QStringLiteral(" 1"),
                       const QString& to = QStringLiteral("eab@veiling.example"))
    {
        // Builds the loop values and the AVBRIEVEN row from the same fields. The status is padded
        // to 10 characters, the width the tests compare against: " 1" becomes " 1" and eight
        // spaces. The FLOWAV part repeats number, auction, status and sale date, with one lot of
        // 30 containers.
        OutboxNote n;
        n.avbnr = avbnr;
        n.veilingnr = veilingnr;
        n.status = status.leftJustified(10);
        n.sellDate = QDate(2026, 5, 4);
        n.auctionName = QStringLiteral("FH Aalsmeer");
        n.locationName = QStringLiteral("Aalsmeer");
        n.from = QStringLiteral("kweker@example.nl");
        n.recipients = {to};
        n.flowav.aanvoerdernr = QStringLiteral("1234");
        n.flowav.veilingnr = veilingnr;
        n.flowav.abtype = abtype;
        n.flowav.abvolgnr = avbnr;
        n.flowav.status = n.status;
        n.flowav.sellDate = n.sellDate;
        n.flowav.deliveryDateTime = QDateTime(n.sellDate, QTime(6, 30));
        n.flowav.nwagens = 1;
        n.flowav.companyGln = QStringLiteral("8719876543210");
        FlowavLot lot;
        lot.aantalPerFust = QStringLiteral("10");
        lot.productCode = QStringLiteral("1234");
        lot.fustcode = 575;
        lot.fustCount = 30;
        n.lots = {lot};
        // The row carries the same padded status and sale date; RETURNING yields the ID that the
        // status and ref helpers look up.
        n.id = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, STATUS, "
                                          "SELLDATE) VALUES (:L, 1234, :NR, :V, :S, :D) RETURNING ID"),
                           {{QStringLiteral("L"), list},
                            {QStringLiteral("NR"), avbnr},
                            {QStringLiteral("V"), veilingnr},
                            {QStringLiteral("S"), n.status},
                            {QStringLiteral("D"), n.sellDate}})
                   .toLongLong();
        return n;
    }
    QString status(qint64 id) { return conn.scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString(); }
    // Null when the loop stored no control reference for the note.
    QVariant ref(qint64 id) { return conn.scalar(QStringLiteral("SELECT EABBERICHTID FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}); }

    std::unique_ptr<LoopMailbox> mailbox()
    {
        MailboxSettings s = servers.settings(false);
        s.readMessages = false;
        return std::make_unique<LoopMailbox>(s, dir.path(), store);
    }

    MailServers servers;
    std::unique_ptr<MailServers::Lock> lock;
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    kv::db::ConnectParams params;
    kv::db::Connection conn;
    // Declared after conn, so it is built on an already constructed connection.
    SqlOutboxStore store{conn};
    qint64 list = 0;
};

// Three of five notes qualify: " 1" and " 3" at the second position, and "1" at the seventh in " 4
// 1"; " 2    2" and " 4" stay out. The order a, b, ekt follows the note numbers 000001 to 000003,
// not insertion order, since a was inserted after b.
TEST_F(SendLoop, OutboxQueryTakesWaitingAndFailedPositionsInOrder)
{
    const qint64 b = addNote(1, QStringLiteral("000002")).id;
    const qint64 a = addNote(1, QStringLiteral("000001"), 0, QStringLiteral(" 3")).id;
    const qint64 ekt = addNote(1, QStringLiteral("000003"), 0, QStringLiteral(" 4    1")).id;
    addNote(1, QStringLiteral("000004"), 0, QStringLiteral(" 2    2"));
    addNote(1, QStringLiteral("000005"), 0, QStringLiteral(" 4"));
    EXPECT_EQ(OutboxNoteIds(conn), (QList<qint64>{a, b, ekt}));
}

TEST_F(SendLoop, TakeOutBlanksOnlyWaitingAndFailedPositions)
{
    // Before and after TakeOutOfOutbox: a "1" or "3" at the second or seventh position is blanked
    // and every other character kept. For example, "13    3 x " keeps the leading "1" and the "x"
    // but loses both "3"s.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral(" 1    1   "), QStringLiteral("          ")},
        {QStringLiteral("13    3 x "), QStringLiteral("1       x ")},
        {QStringLiteral(" 4    3   "), QStringLiteral(" 4        ")},
        {QStringLiteral(" 2    2   "), QStringLiteral(" 2    2   ")},
        {QStringLiteral(" 5"), QStringLiteral(" 5        ")},
    };
    int nr = 100;
    for (const auto& [before, after] : cases) {
        const qint64 id = addNote(1, QString::number(++nr), 0, before).id;
        EXPECT_TRUE(TakeOutOfOutbox(conn, id));
        EXPECT_EQ(status(id), after) << before.toStdString();
    }
    // The outbox is empty afterwards, yet every row is still there.
    EXPECT_TRUE(OutboxNoteIds(conn).isEmpty());
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), cases.size());
}

// Notes of type 2 and 3 for one auction: the first is held and travels in the second's
// interchange, giving two UNH segments and UNZ count 2. That control reference is stored only on
// the carrying note. The auction-4 note goes to its own recipient in a second mail with its own
// reference; all three get "2" and count as sent.
TEST_F(SendLoop, HeldInterchangeGoesWithTheNextNoteAndAnotherAuctionGetsItsOwnMail)
{
    auto box = mailbox();
    OutboxNote mv = addNote(1, QStringLiteral("000001"), 2);
    OutboxNote vv = addNote(1, QStringLiteral("000002"), 3);
    OutboxNote other = addNote(4, QStringLiteral("000003"), 0, QStringLiteral(" 1"), QStringLiteral("edi@plantion.example"));
    other.auctionName = QStringLiteral("Plantion");
    box->notes = {mv, vv, other};
    box->SendReceive(QStringLiteral("Connectie Status"), true);

    const QStringList mails = servers.sentMails();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0].count(QStringLiteral("UNH+")), 2);
    EXPECT_TRUE(mails[0].contains(QStringLiteral("UNZ+2+")));
    EXPECT_TRUE(mails[1].contains(QStringLiteral("X-Envelope-To: edi@plantion.example")));
    EXPECT_EQ(mails[1].count(QStringLiteral("UNH+")), 1);
    for (const OutboxNote& n : {mv, vv, other})
        EXPECT_EQ(status(n.id).mid(1, 1), QStringLiteral("2")) << n.avbnr.toStdString();
    EXPECT_TRUE(ref(mv.id).isNull());
    EXPECT_FALSE(ref(vv.id).toString().isEmpty());
    EXPECT_TRUE(mails[0].contains(QStringLiteral("UNZ+2+") + ref(vv.id).toString()));
    EXPECT_NE(ref(vv.id), ref(other.id));
    EXPECT_TRUE(OutboxNoteIds(conn).isEmpty());
    EXPECT_EQ(box->SentCount, 3);
    EXPECT_EQ(kv::test::edifactReadBack(mails), QString());
}

// A held note followed by a note for another auction is not kept waiting: it leaves alone, to its
// own recipient, and both notes are marked sent.
TEST_F(SendLoop, HeldNoteBeforeAnotherAuctionIsMailedAlone)
{
    auto box = mailbox();
    OutboxNote mv = addNote(1, QStringLiteral("000001"), 2);
    OutboxNote other = addNote(4, QStringLiteral("000002"), 0, QStringLiteral(" 1"), QStringLiteral("edi@plantion.example"));
    box->notes = {mv, other};
    box->SendReceive(QStringLiteral("Connectie Status"), true);
    const QStringList mails = servers.sentMails();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_TRUE(mails[0].contains(QStringLiteral("X-Envelope-To: eab@veiling.example")));
    EXPECT_EQ(mails[0].count(QStringLiteral("UNH+")), 1);
    EXPECT_EQ(status(mv.id).mid(1, 1), QStringLiteral("2"));
    EXPECT_EQ(status(other.id).mid(1, 1), QStringLiteral("2"));
}

// A sale date a day before kNow makes the loop ask; No sends nothing and leaves "1" at the second
// position.
TEST_F(SendLoop, PastSaleDateAnsweredNoLeavesTheNote)
{
    auto box = mailbox();
    OutboxNote n = addNote(1, QStringLiteral("000001"));
    n.sellDate = QDate(2026, 5, 3);
    box->notes = {n};
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, QStringLiteral("reeds gepasseerd"));
    box->SendReceive(QStringLiteral("Connectie Status"), true);
    EXPECT_TRUE(servers.sentMails().isEmpty());
    EXPECT_EQ(status(n.id).mid(1, 1), QStringLiteral("1"));
    EXPECT_TRUE(box->log.contains(QStringLiteral("brief niet verzonden.")));
}

// The server refuses the first note's recipient. Ok marks that note "3", shows a further box and
// still mails the second note. Abort stops the run before any mail, leaving both at "1". Each pass
// starts from empty servers and an empty AVBRIEVEN.
TEST_F(SendLoop, RefusedRecipientFailsTheNoteAndAbortStopsTheRun)
{
    for (ui::Button answer : {ui::Button::Ok, ui::Button::Abort}) {
        SCOPED_TRACE(answer == ui::Button::Ok ? "OK" : "Abort");
        servers.clear();
        conn.execute(QStringLiteral("DELETE FROM AVBRIEVEN"));
        auto box = mailbox();
        OutboxNote bad = addNote(1, QStringLiteral("000001"), 0, QStringLiteral(" 1"), QStringLiteral("refuse@veiling.example"));
        OutboxNote good = addNote(1, QStringLiteral("000002"));
        box->notes = {bad, good};
        dialogs.expect(ui::Button::Ok | ui::Button::Abort, answer, QStringLiteral("Error SMTP 5"));
        box->SendReceive(QStringLiteral("Connectie Status"), true);
        EXPECT_EQ(dialogs.anyContains(QStringLiteral("Error SMTP 8")), answer == ui::Button::Ok);
        dialogs.clear();
        if (answer == ui::Button::Ok) {
            EXPECT_EQ(status(bad.id).mid(1, 1), QStringLiteral("3"));
            EXPECT_EQ(status(good.id).mid(1, 1), QStringLiteral("2"));
            EXPECT_EQ(servers.sentMails().size(), 1);
        } else {
            EXPECT_EQ(status(bad.id).mid(1, 1), QStringLiteral("1"));
            EXPECT_EQ(status(good.id).mid(1, 1), QStringLiteral("1"));
            EXPECT_TRUE(servers.sentMails().isEmpty());
        }
        dialogs.verifyDone();
    }
}

// A note at "4" with "1" at the seventh position sends only the EKT message: CLOCKT;OVK content
// and no FLOWAV. Only the seventh character turns to "2", and no EAB reference is stored; the EKT
// address is given with surrounding spaces.
TEST_F(SendLoop, EktOnlyOnConfirmedNoteChangesPositionSevenOnly)
{
    auto box = mailbox();
    OutboxNote n = addNote(1, QStringLiteral("000001"), 0, QStringLiteral(" 4    1"));
    n.ektAddress = QStringLiteral(" ekt@koper.example ");
    n.ekt.aanvoerdernr = QStringLiteral("1234");
    n.ekt.veilingnr = 1;
    n.ekt.abvolgnr = n.avbnr;
    n.ekt.status = n.status;
    n.ekt.sellDate = n.sellDate;
    n.ekt.deliveryDateTime = QDateTime(n.sellDate, QTime(6, 30));
    n.ekt.eanBuyer = QStringLiteral("8711111111111");
    n.ekt.companyGln = QStringLiteral("8719876543210");
    EktLot lot;
    lot.partijnr = 1;
    lot.productCode = QStringLiteral("1234");
    lot.aantalPerFust = QStringLiteral("10");
    lot.fustCount = QStringLiteral("30");
    lot.fustcode = 575;
    n.ektLots = {lot};
    box->notes = {n};
    box->SendReceive(QStringLiteral("Connectie Status"), true);
    const QStringList mails = servers.sentMails();
    ASSERT_EQ(mails.size(), 1) << box->log.toStdString();
    EXPECT_TRUE(mails[0].contains(QStringLiteral("CLOCKT;OVK")));
    EXPECT_FALSE(mails[0].contains(QStringLiteral("FLOWAV")));
    EXPECT_EQ(status(n.id), QStringLiteral(" 4    2   "));
    EXPECT_TRUE(ref(n.id).isNull());
    EXPECT_EQ(kv::test::edifactReadBack(mails), QString());
}

// The server drops the connection during the data, so the note becomes "3" and stays in the
// outbox. A second run with a normal recipient mails it and takes it out.
TEST_F(SendLoop, DropMidDataFailsTheNoteAndTheNextRunSendsIt)
{
    OutboxNote n = addNote(1, QStringLiteral("000001"), 0, QStringLiteral(" 1"), QStringLiteral("drop@veiling.example"));
    {
        auto box = mailbox();
        box->notes = {n};
        dialogs.expect(ui::Button::Ok | ui::Button::Abort, ui::Button::Ok, QStringLiteral("Error SMTP 6"));
        box->SendReceive(QStringLiteral("Connectie Status"), true);
        dialogs.verifyDone();
        EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Error SMTP 8")));
    }
    EXPECT_EQ(status(n.id).mid(1, 1), QStringLiteral("3"));
    EXPECT_EQ(OutboxNoteIds(conn), QList<qint64>{n.id});
    // The loop works from the note's own values, so the status the first run wrote is copied in
    // first.
    n.status = status(n.id);
    n.flowav.status = n.status;
    n.recipients = {QStringLiteral("eab@veiling.example")};
    auto box = mailbox();
    box->notes = {n};
    box->SendReceive(QStringLiteral("Connectie Status"), true);
    EXPECT_EQ(servers.sentMails().size(), 1);
    EXPECT_EQ(status(n.id).mid(1, 1), QStringLiteral("2"));
    EXPECT_TRUE(OutboxNoteIds(conn).isEmpty());
}

} // namespace

namespace {

// Invoice mail for auction 0: the subject holds non-ASCII letters and a CR LF followed by a Bcc
// line, and the body an HTML line over 120 characters with a euro sign. The test expects an
// encoded-word subject, no Bcc header line, quoted-printable text/html with no line over 76
// characters, status "2" and no EAB reference.
TEST_F(SendLoop, InvoiceMailHasAnEncodedSubjectAndQuotedPrintableHtml)
{
    auto box = mailbox();
    OutboxNote n = addNote(0, QStringLiteral("000007"), 0, QStringLiteral(" 1"), QStringLiteral("koper@example.nl"));
    n.emailSubject = QStringLiteral("Factuur 7 \u00e9\u00e9n\r\nBcc: spion@example.nl");
    n.emailBody = QStringLiteral("<html><body><p>Totaal \u20ac 12,50 ") + QString(120, QLatin1Char('x'))
                  + QStringLiteral("</p></body></html>");
    n.buyerName = QStringLiteral("Koper");
    n.buyerEmail = QStringLiteral("koper@example.nl");
    box->notes = {n};
    box->SendReceive(QStringLiteral("Connectie Status"), true);
    const QStringList mails = servers.sentMails();
    ASSERT_EQ(mails.size(), 1);
    const QString& mail = mails[0];
    // Headers end at the first empty line; the body starts four characters later.
    const qsizetype headerEnd = mail.indexOf(QStringLiteral("\r\n\r\n"));
    const QString headers = mail.left(headerEnd);
    const QString subjectLine = headers.section(QStringLiteral("Subject: "), 1).section(QStringLiteral("\r\n"), 0, 0);
    EXPECT_TRUE(subjectLine.contains(QStringLiteral("=?UTF-8?"), Qt::CaseInsensitive)) << headers.toStdString();
    EXPECT_FALSE(headers.contains(QStringLiteral("\nBcc:"), Qt::CaseInsensitive));
    EXPECT_TRUE(headers.contains(QStringLiteral("Content-Transfer-Encoding: quoted-printable"), Qt::CaseInsensitive));
    EXPECT_TRUE(headers.contains(QStringLiteral("text/html")));
    for (const QString& line : mail.mid(headerEnd + 4).split(QStringLiteral("\r\n")))
        EXPECT_LE(line.size(), 76);
    EXPECT_EQ(status(n.id).mid(1, 1), QStringLiteral("2"));
    EXPECT_TRUE(ref(n.id).isNull());
    EXPECT_TRUE(box->log.contains(QStringLiteral("Nota/Factuur nummer 000007 is succesvol verzonden")));
}

TEST(SendLoopStatus, ConnectFailure)
{
    struct Case
    {
        QString status;
        bool ektNote;
        QString address;
        QString expected;
    };
    // The second position turns to "3" in every case. The seventh turns from "1" to "3" only for
    // an EKT note with a non-blank address and stays "1" for a blank one. A short status comes
    // back padded to 10.
    const QList<Case> cases = {
        {QStringLiteral(" 1        "), false, QStringLiteral("ekt@koper.example"), QStringLiteral(" 3        ")},
        {QStringLiteral(" 1    1   "), true, QStringLiteral("ekt@koper.example"), QStringLiteral(" 3    3   ")},
        {QStringLiteral(" 1    1   "), true, QStringLiteral("   "), QStringLiteral(" 3    1   ")},
        {QStringLiteral(" 1"), false, QString(), QStringLiteral(" 3        ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusAfterConnectFailed(c.status, c.ektNote, c.address), c.expected) << c.status.toStdString();
}

} // namespace

namespace {

// Writes through to the database, except the status of one note.
class FailingStore : public OutboxStore
{
public:
    FailingStore(OutboxStore& inner, qint64 failId) : m_inner(inner), m_failId(failId) {}
    // Throws for the one note chosen at construction before the inner store is reached, so that
    // note's status stays as it was; every other call passes through.
    void writeStatus(qint64 id, const QString& status, const std::optional<QString>& eabBerichtId) override
    {
        if (id == m_failId)
            throw std::runtime_error("lock conflict on update");
        m_inner.writeStatus(id, status, eabBerichtId);
    }
    void writeMailText(qint64 id, const QString& stored) override { m_inner.writeMailText(id, stored); }
    QString numberRefusal(qint64 id) override { return m_inner.numberRefusal(id); }

private:
    OutboxStore& m_inner;
    qint64 m_failId;
};

} // namespace

// Two notes held and carried in one mail, each pass failing the status write of one of them. The
// mail still leaves once, but the failing note is logged, not counted, and stays at "1", while the
// other becomes "2".
TEST_F(SendLoop, AMailedNoteWhoseStatusCannotBeWrittenIsLoggedAndNotCountedAsSent)
{
    // The held note (its status follows the mail) and the note that carries it.
    for (const bool failHeld : {true, false}) {
        SCOPED_TRACE(failHeld ? "held note" : "carrying note");
        servers.clear();
        // Fresh note numbers per pass, since the first pass's rows are not deleted.
        OutboxNote mv = addNote(1, failHeld ? QStringLiteral("000001") : QStringLiteral("000011"), 2);
        OutboxNote vv = addNote(1, failHeld ? QStringLiteral("000002") : QStringLiteral("000012"), 3);
        const OutboxNote& failing = failHeld ? mv : vv;
        FailingStore failingStore(store, failing.id);
        MailboxSettings s = servers.settings(false);
        s.readMessages = false;
        LoopMailbox box(s, dir.path(), failingStore);
        box.notes = {mv, vv};
        box.SendReceive(QStringLiteral("Connectie Status"), true);

        ASSERT_EQ(servers.sentMails().size(), 1);
        EXPECT_EQ(box.SentCount, 1);
        EXPECT_TRUE(box.log.contains(QStringLiteral("Status van aanvoerbrief %1 kon niet worden opgeslagen: lock conflict")
                                         .arg(failing.avbnr)))
            << box.log.toStdString();
        const OutboxNote& other = failHeld ? vv : mv;
        EXPECT_EQ(status(other.id).mid(1, 1), QStringLiteral("2"));
        EXPECT_EQ(status(failing.id).mid(1, 1), QStringLiteral("1")); // still in the outbox
    }
}
