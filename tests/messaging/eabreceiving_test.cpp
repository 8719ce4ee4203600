/*
 * Tests the receiving side of the EAB mailbox: how stored files are named and sorted into auction
 * folders, how one-line EDIFACT text is split, and how mail is routed, booked, kept or deleted.
 * Full runs go against loopback mail servers through ReceivingMailbox, which brackets each receive
 * with BeginReceive and EndReceive and hands every message to EABReceiving::ProcessMessage. Notes
 * are made in the fixture's database, and their booking is read back from the second character of
 * STATUS. Files land under the dbase folder, and the dialogs the code raises are scripted or
 * recorded.
 */
#include "messaging/eabreceiving.h"

#include "messaging/eabresponse.h"
#include "messaging/edipostbus.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/messaging/mailboxfixture.h"
#include "tests/support/poprelay.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using kv::messaging::EABReceiving;
using kv::messaging::MailboxSettings;
using kv::test::MailServers;
namespace ui = kv::ui;

namespace {

// The EAB mailbox's receiving side on the base driver, as the mailbox window puts them together.
class ReceivingMailbox : public kv::messaging::EDIPostbus
{
public:
    // The settings lambda reads settingsNow each time it is called, so the base class sees the
    // member rather than a copy taken at construction. Members are built in declaration order
    // (settingsNow, receiving, view), so receiving gets a fully built settings object and a
    // reference to this box.
    ReceivingMailbox(const MailboxSettings& s, const QString& folder, kv::core::AflevDMod& mod)
        : EDIPostbus([this] { return settingsNow; }, folder + QStringLiteral("/received.uidl")), settingsNow(s),
          receiving(*this, mod, folder)
    {
        // This is done in the body because view is the last member constructed; taking its address
        // earlier would hand the base an unbuilt object.
        setView(&view);
    }

    // With an empty outbox and no-op outgoing hooks, a run only receives.
    int GetOutboxCount() override { return 0; }
    void AddEDImessage(QStringList&) override {}

    MailboxSettings settingsNow;
    EABReceiving receiving;
    kv::test::RecordingView view;

protected:
    // EndReceive runs whatever the base receive returns, and the result is passed on unchanged to
    // SendReceive.
    bool ReceiveMessages() override
    {
        receiving.BeginReceive();
        const bool result = EDIPostbus::ReceiveMessages();
        receiving.EndReceive();
        return result;
    }
    void ProcessMessage(int msgNum, const kv::mail::ReceivedMail& header) override
    {
        receiving.ProcessMessage(msgNum, header);
    }
    void SendEDImsgs() override {}
};

// Builds an APERAK interchange with sender as the UNB sender code and nr as the RFF+ACL reference;
// sep goes after every segment but the last UNZ. With sep "" the whole text is one line, which the
// receiver must split itself.
QByteArray response(const char* sender, const char* nr, const char* sep = "\r\n")
{
    QByteArray text = QByteArray("UNB+UNOA:2+") + sender + ":ZZ+8712345000009:14+260310:1200+R9'" + sep
                      + "UNH+1+APERAK:D:96A:UN:EAB001'" + sep + "BGM+313+RSP9+9'" + sep
                      + "DTM+137:202603101200:203'" + sep;
    // A null or empty nr leaves out the RFF segment, giving a response without a note reference.
    if (nr && *nr)
        text += QByteArray("RFF+ACL:") + nr + "'" + sep;
    // No separator follows UNZ, so a stored copy that ends in a line end shows the receiver adds
    // one.
    text += QByteArray("NAD+MF+500:::91'") + sep + "ERC+000'" + sep + "UNT+7+1'" + sep + "UNZ+1+R9'";
    return text;
}

// Adds a dbase folder to the core fixture and a helper to make notes. Tests on this fixture call
// EABReceiving directly and need no mail server.
class ReceivingTest : public kv::test::AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // When the base fixture skipped or failed there is no usable database, so nothing below
        // may run.
        if (IsSkipped() || HasFatalFailure())
            return;
        conn.execute(QStringLiteral("UPDATE SETTINGS SET EDALEVDATEMARGIN = 5"));
        conn.commitRetaining();
        // Root the receiver writes its EABresp and EDAs folders into; each test gets a fresh one
        // inside m_dir.
        dbase = m_dir.filePath(QStringLiteral("dbase"));
        QDir().mkpath(dbase);
    }

    // Inserts a note with number nr and one lot, commits it so the receiver's own transaction can
    // see it, and returns its ID. The default status " 2" has '2' as its second character, which
    // is what sendState reads before any booking.
    qint64 note(const QString& nr, const QString& status = QStringLiteral(" 2"))
    {
        const qint64 id = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, "
                                                     "JQVEILINGNR, SELLDATE, ABTYPE, STATUS) "
                                                     "VALUES (:L, 500, :N, 1, :D, 0, :T) RETURNING ID"),
                                      {{QStringLiteral("L"), listId},
                                       {QStringLiteral("N"), nr},
                                       {QStringLiteral("D"), QDate(2026, 3, 11)},
                                       {QStringLiteral("T"), status}})
                              .toLongLong();
        conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                    "VALUES (:A, 1, 100, 2, 50)"),
                     {{QStringLiteral("A"), id}});
        conn.commitRetaining();
        return id;
    }
    // Returns STATUS's second character, e.g. " 2" gives '2' and a booked note gives '4'. STATUS
    // must have at least two characters.
    QChar sendState(qint64 id)
    {
        return scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = %1").arg(id)).toString().at(1);
    }
    // Lists plain files only, sorted by name, so subfolders are not counted. A folder that does
    // not exist yields an empty list, so isEmpty checks also pass when the receiver never made the
    // folder.
    QStringList filesIn(const QString& sub) const
    {
        return QDir(QDir(dbase).filePath(sub)).entryList(QDir::Files, QDir::Name);
    }

    QString dbase;
};

// Runs need the loopback POP/SMTP servers; without them each test is skipped. The maildir lock
// keeps concurrent test processes from sharing the mailbox, and the mailbox is emptied before and
// after each test.
class ReceivingRun : public ReceivingTest
{
protected:
    void SetUp() override
    {
        ReceivingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!servers.available())
            GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
        // The lock is taken only after the availability check, so its presence tells TearDown that
        // setup got this far.
        lock = std::make_unique<MailServers::Lock>(servers.maildir);
        servers.clear();
    }
    void TearDown() override
    {
        // A skipped test never touched the mailbox and holds no lock, so it must not clear it.
        if (lock)
            servers.clear();
        ReceivingTest::TearDown();
    }

    void deliver(const char* name, const char* subject, const QByteArray& body)
    {
        servers.deliver(QLatin1String(name), kv::test::simpleMail(QLatin1String(subject), body));
    }
    // The names given to deliver() of the messages still in the mailbox.
    QStringList remaining() const
    {
        QStringList names;
        for (const char* sub : {"/new", "/cur"})
            for (const QString& f : QDir(servers.maildir + QLatin1String(sub)).entryList(QDir::Files)) {
                // Takes what follows the first dot of the maildir file name, up to any ':' info
                // suffix. For example "1700.b-orders:2,S" gives "b-orders".
                const QString rest = f.section(u'.', 1);
                names << rest.section(u':', 0, 0);
            }
        // Sorted so that mail in new and in cur compare alike against sorted expectations.
        names.sort();
        return names;
    }
    void run(ReceivingMailbox& box)
    {
        box.SendReceive(QStringLiteral("Verzenden&Ontvangen"), true);
    }

    MailServers servers;
    std::unique_ptr<MailServers::Lock> lock;
};

} // namespace

// Names are trimmed, stripped of everything but letters and digits, and cut to 60 characters, so
// no reference can climb out of its folder or name a device. A reference that leaves nothing, like
// ".." or blanks, falls back to "Unknown" plus now's date and time down to the milliseconds,
// zero-padded (65 ms gives 065).
TEST(EABReceivingNames, storedNamesStayBareInTheirFolder)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 8, 7, 65));
    const struct
    {
        QString reference;
        QString name;
    } cases[] = {
        {QStringLiteral("012345"), QStringLiteral("012345.txt")},
        {QStringLiteral(" 12345 "), QStringLiteral("12345.txt")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etcpasswd.txt")},
        {QStringLiteral("/tmp/x y"), QStringLiteral("tmpxy.txt")},
        {QStringLiteral("C:\\AUX"), QStringLiteral("CAUX.txt")},
        {QStringLiteral(".."), QStringLiteral("Unknown20260310090807065.txt")},
        {QStringLiteral("   "), QStringLiteral("Unknown20260310090807065.txt")},
        {QString(300, u'7'), QString(60, u'7') + QStringLiteral(".txt")},
    };
    // The reference is streamed into the failure message so a failing case names its input.
    for (const auto& c : cases)
        EXPECT_EQ(EABReceiving::StoredName(c.reference, now), c.name) << c.reference.toStdString();
    EXPECT_EQ(EABReceiving::MessageFolder(0), QStringLiteral("/DirLev"));
    EXPECT_EQ(EABReceiving::MessageFolder(1), QStringLiteral("/FHA"));
    EXPECT_EQ(EABReceiving::MessageFolder(3), QStringLiteral("/FH"));
    EXPECT_EQ(EABReceiving::MessageFolder(4), QStringLiteral("/PLANTION"));
    // Codes outside the mapped set, including the gap at 2, give an empty folder name.
    for (int code : {-1, 2, 5})
        EXPECT_TRUE(EABReceiving::MessageFolder(code).isEmpty());
}

// Defaults keep non-EAB mail but delete DAGSTA mail; each flag follows its own key in the delivery
// settings.
TEST(EABReceivingNames, routingSettingsComeFromTheDeliverySettings)
{
    kv::core::DeliverySettings delivery;
    MailboxSettings s = MailboxSettings::from(delivery);
    EXPECT_FALSE(s.deleteAllNonEab);
    EXPECT_TRUE(s.deleteDagsta);
    delivery.setValue(QStringLiteral("DeleteAllNonEAB"), true);
    delivery.setValue(QStringLiteral("DeleteDAGSTA"), false);
    s = MailboxSettings::from(delivery);
    EXPECT_TRUE(s.deleteAllNonEab);
    EXPECT_FALSE(s.deleteDagsta);
}

TEST(EABReceivingNames, aOneLineTextIsSplitAtUnreleasedTerminators)
{
    // The apostrophe in "Don?'t" is released by '?', so it does not end a segment; only the four
    // unreleased terminators split.
    QStringList lines{QStringLiteral("UNB+UNOA:2+8:ZZ'UNH+1+APERAK'FTX+AAO+2+E1+Don?'t:x'UNT+3+1'")};
    EABReceiving::SplitOneLineText(lines);
    EXPECT_EQ(lines, QStringList({QStringLiteral("UNB+UNOA:2+8:ZZ'"), QStringLiteral("UNH+1+APERAK'"),
                                  QStringLiteral("FTX+AAO+2+E1+Don?'t:x'"), QStringLiteral("UNT+3+1'")}));
    // Texts of several lines are read as they are.
    QStringList several{QStringLiteral("FTX+AAO+2+E1+a"), QStringLiteral("b'")};
    EABReceiving::SplitOneLineText(several);
    EXPECT_EQ(several.size(), 2);

    // Records of a fixed length, broken also inside segments, are joined before the split.
    const QString text = QStringLiteral("UNB+UNOA:2+8:ZZ'UNH+1+APERAK'FTX+AAO+2+E1+Don?'t:x'UNT+3+1'UNZ+1+R1'");
    QStringList records;
    // Cuts the text into 10-character records, so segment boundaries fall inside records and the
    // last record is shorter.
    for (qsizetype i = 0; i < text.size(); i += 10)
        records << text.mid(i, 10);
    EABReceiving::SplitOneLineText(records);
    EXPECT_EQ(records, QStringList({QStringLiteral("UNB+UNOA:2+8:ZZ'"), QStringLiteral("UNH+1+APERAK'"),
                                    QStringLiteral("FTX+AAO+2+E1+Don?'t:x'"), QStringLiteral("UNT+3+1'"),
                                    QStringLiteral("UNZ+1+R1'")}));
    // Lines of one segment each stay, also when some are equally long.
    QStringList segments{QStringLiteral("UNH+1+APERAK'"), QStringLiteral("UNH+2+APERAK'"), QStringLiteral("UNT+3+1'")};
    const QStringList before = segments;
    EABReceiving::SplitOneLineText(segments);
    EXPECT_EQ(segments, before);
}

// Ten mails cover the routing. The responses a, f, g, h, i and j are handled and deleted, c is
// deleted as DAGSTA, and the ORDERS mail b, the newsletter d and the settlement e stay.
TEST_F(ReceivingRun, routesBySubjectStoresPerAuctionAndDeletesWhatWasHandled)
{
    const qint64 first = note(QStringLiteral("12345"));
    const qint64 second = note(QStringLiteral("12346"));
    deliver("a-resp", "Re: uw aperak bericht", response("8", "12345"));
    deliver("b-orders", "ORDERS DAGSTA", "UNB+UNOA:2'");
    deliver("c-dagsta", "DAGSTA 2026-03-10", "x");
    deliver("d-other", "Nieuwsbrief", "x");
    deliver("e-eda", "PTYVWD", "UNB+UNOA:2+8:ZZ'\r\nUNH+1+PTYVWD'");
    deliver("f-oneline", "EABRSP", response("8", "12346", ""));
    deliver("g-empty", "APERAK", "");
    deliver("h-noref", "APERAK", response("FLO", nullptr));
    deliver("i-again", "APERAK", QByteArray(response("8", "12345")).replace("+R9'", "+R10'"));
    deliver("j-same", "APERAK", response("8", "12345"));

    MailboxSettings s = servers.settings();
    ReceivingMailbox box(s, dbase, *mod);
    run(box);

    // Orders and other mail stay; the settlement stays too: nothing in this build books it.
    EXPECT_EQ(remaining(), QStringList({QStringLiteral("b-orders"), QStringLiteral("d-other"), QStringLiteral("e-eda")}));
    EXPECT_EQ(sendState(first), u'4');
    EXPECT_EQ(sendState(second), u'4');
    // Six responses: a-resp, f-oneline, g-empty, h-noref, i-again and j-same. The empty one counts
    // though it yields no file.
    EXPECT_EQ(box.receiving.ResponseCount, 6);
    EXPECT_EQ(box.receiving.EDACount, 1);
    // Two responses for one note keep both texts, and the same one again is kept once; the one without
    // reference goes into its auction's folder.
    EXPECT_EQ(filesIn(QStringLiteral("EABresp/FHA")),
              QStringList({QStringLiteral("12345.txt"), QStringLiteral("12345_1.txt"), QStringLiteral("12346.txt")}));
    const QStringList fh = filesIn(QStringLiteral("EABresp/FH"));
    ASSERT_EQ(fh.size(), 1);
    // h-noref has no RFF segment, so its name is the Unknown fallback, and sender FLO puts it into
    // FH.
    EXPECT_TRUE(fh.at(0).startsWith(QStringLiteral("Unknown")) && fh.at(0).endsWith(QStringLiteral(".txt")));
    EXPECT_EQ(filesIn(QStringLiteral("EDAs")).size(), 1);
    // Every handled response went into an auction subfolder; none was left in EABresp itself.
    EXPECT_TRUE(filesIn(QStringLiteral("EABresp")).isEmpty());

    // The one-line text is stored one segment a line.
    QFile stored(QDir(dbase).filePath(QStringLiteral("EABresp/FHA/12346.txt")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The one-line EABRSP was split into segments and written with CRLF after each, including a
    // final one.
    EXPECT_EQ(stored.readAll(), response("8", "12346") + "\r\n");

    EXPECT_TRUE(box.view.memo.contains(QStringLiteral("Geen aanvoerbriefnr gevonden.")));
    EXPECT_TRUE(box.view.memo.contains(QStringLiteral("Er zijn 6 nieuwe EAB response berichten ontvangen.\r\n")));
    EXPECT_TRUE(box.view.memo.endsWith(
        QStringLiteral("\r\n\r\nEr zijn 1 nieuwe EDA elektronische dagafschrift berichten ontvangen.\r\n")))
        << box.view.memo.toStdString();
    // In automatic handling neither the empty nor the reference-less response raises an error box.
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

// With popNoDelete the handled response stays on the server but is still booked. With
// deleteAllNonEab only the newsletter goes; PRICAT and the lower-case ordrsp subject are spared.
TEST_F(ReceivingRun, deleteAllOtherMailWhileKeepingMessagesOnTheServer)
{
    const qint64 id = note(QStringLiteral("12345"));
    deliver("a-resp", "APERAK", response("8", "12345"));
    deliver("b-pricat", "PRICAT", "UNB+UNOA:2'");
    deliver("c-other", "Nieuwsbrief", "x");
    deliver("d-ordrsp", "ordrsp", "x");
    MailboxSettings s = servers.settings();
    s.deleteAllNonEab = true;
    s.popNoDelete = true;
    ReceivingMailbox box(s, dbase, *mod);
    run(box);
    EXPECT_EQ(remaining(), QStringList({QStringLiteral("a-resp"), QStringLiteral("b-pricat"), QStringLiteral("d-ordrsp")}));
    EXPECT_EQ(sendState(id), u'4');
}

// The booking waits on storing: when the text cannot be written, the note keeps status '2' and the
// mail stays for the next run.
TEST_F(ReceivingRun, aTextThatCannotBeStoredIsNotBookedAndStays)
{
    const qint64 id = note(QStringLiteral("12345"));
    // A file where the auction's folder should be.
    QDir().mkpath(QDir(dbase).filePath(QStringLiteral("EABresp")));
    // An empty file named FHA makes creating the auction folder fail.
    QFile blocker(QDir(dbase).filePath(QStringLiteral("EABresp/FHA")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    deliver("a-resp", "APERAK", response("8", "12345"));

    ReceivingMailbox box(servers.settings(), dbase, *mod);
    run(box);
    EXPECT_EQ(remaining(), QStringList{QStringLiteral("a-resp")});
    EXPECT_EQ(sendState(id), u'2');
    ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
    // Exactly one error box is raised for the failed store, and its text begins with that code.
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).at(0).startsWith(QStringLiteral("Error EDI 13\r\n")));
}

TEST_F(ReceivingRun, manualHandlingAsksBeforeStoringAnUnreadableResponse)
{
    // Sender XYZ maps to no auction, so the auction number cannot be found.
    deliver("a-resp", "APERAK", response("XYZ", "12345"));
    MailboxSettings s = servers.settings();
    s.manualEdiErrorProcessing = true;
    // Not stored; kept on the server for another try.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No,
                   QStringLiteral("Cannot determine VeilingNr in APERAK\r\nGeen aanvoerbriefnr gevonden.\r\n\r\n"
                                  "Wilt u het foute bericht (voor nader onderzoek)\r\nopslaan met de naam Unknown"));
    // Cancel on the follow-up leaves the mail on the server.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Cancel, QStringLiteral("Error EDI 12eab2"));
    ReceivingMailbox box(s, dbase, *mod);
    run(box);
    dialogs.verifyDone();
    EXPECT_EQ(remaining(), QStringList{QStringLiteral("a-resp")});
    EXPECT_TRUE(filesIn(QStringLiteral("EABresp")).isEmpty());
    EXPECT_TRUE(box.view.memo.contains(
        QStringLiteral("Laatste melding: Cannot determine VeilingNr in APERAK\r\nGeen aanvoerbriefnr gevonden.\r\n")));
}

// A response that cannot be read, attached, is kept under the attachment's name: the question names that file, and
// so does the question about the mail.
TEST_F(ReceivingRun, theStoreQuestionNamesTheFileTheTextIsKeptUnder)
{
    // The APERAK is in an attachment named x.edi, with an unknown sender and no reference.
    const QByteArray mail = "From: edi@veiling.example\r\nTo: kweker@example.nl\r\nSubject: APERAK\r\n"
                            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                            "--b1\r\nContent-Type: text/plain\r\n\r\nzie bijlage\r\n"
                            "--b1\r\nContent-Type: application/EDIFACT; name=\"x.edi\"\r\n"
                            "Content-Disposition: attachment; filename=\"x.edi\"\r\n\r\n"
                            + response("XYZ", nullptr) + "\r\n\r\n--b1--\r\n";
    servers.deliver(QStringLiteral("a-attached"), mail);
    MailboxSettings s = servers.settings();
    s.manualEdiErrorProcessing = true;
    // Yes stores the text under the attachment's name plus ".txt" in EABresp itself, since no
    // auction folder could be chosen.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes,
                   QStringLiteral("opslaan met de naam x.edi.txt\r\nin de EABresp folder"));
    // Cancel here keeps the mail on the server although its text was saved.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Cancel, QStringLiteral("met filenaam x.edi.txt gesaved"));
    ReceivingMailbox box(s, dbase, *mod);
    run(box);
    dialogs.verifyDone();
    EXPECT_EQ(filesIn(QStringLiteral("EABresp")), QStringList{QStringLiteral("x.edi.txt")});
    EXPECT_EQ(remaining(), QStringList{QStringLiteral("a-attached")});
}

TEST_F(ReceivingRun, anAttachedResponseIsReadAndItsAttachmentRemovedOnceStored)
{
    const qint64 id = note(QStringLiteral("12345"));
    // The attachment's file name tries to point one folder up.
    const QByteArray mail = "From: edi@veiling.example\r\nTo: kweker@example.nl\r\nSubject: APERAK 12345\r\n"
                            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                            "--b1\r\nContent-Type: text/plain\r\n\r\nzie bijlage\r\n"
                            "--b1\r\nContent-Type: application/EDIFACT; name=\"aperak.edi\"\r\n"
                            "Content-Disposition: attachment; filename=\"../aperak.edi\"\r\n\r\n"
                            + response("8", "12345") + "\r\n--b1--\r\n";
    servers.deliver(QStringLiteral("a-attached"), mail);
    ReceivingMailbox box(servers.settings(), dbase, *mod);
    run(box);
    // A readable, booked response from an attachment is deleted from the server like a plain one.
    EXPECT_TRUE(remaining().isEmpty());
    EXPECT_EQ(sendState(id), u'4');
    EXPECT_EQ(filesIn(QStringLiteral("EABresp/FHA")), QStringList{QStringLiteral("12345.txt")});
    // The only file is the one in FHA; the attachment's working copy did not stay in EABresp.
    EXPECT_TRUE(filesIn(QStringLiteral("EABresp")).isEmpty()); // the saved attachment is gone
    // The "../" in the attachment name did not place a file in dbase either.
    EXPECT_FALSE(QFileInfo::exists(QDir(dbase).filePath(QStringLiteral("aperak.edi"))));
}

TEST_F(ReceivingRun, aResponseOf4000LinesOrMoreLeadsToTheStoreQuestion)
{
    const qint64 id = note(QStringLiteral("12345"));
    QByteArray text = response("8", "12345");
    QByteArray padding;
    for (int i = 0; i < 4000; ++i)
        padding += "FTX+ZZZ+++regel'\r\n";
    // 4000 FTX lines go in before the first UNT, pushing the text past the size at which manual
    // handling asks first.
    text.insert(text.indexOf("UNT+"), padding);
    deliver("a-long", "APERAK", text);
    MailboxSettings s = servers.settings();
    s.manualEdiErrorProcessing = true;
    // Stored on Yes and booked like any other: then it leaves the server without a further question.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("opslaan met de naam 12345.txt"));
    ReceivingMailbox box(s, dbase, *mod);
    run(box);
    dialogs.verifyDone();
    EXPECT_EQ(sendState(id), u'4');
    EXPECT_TRUE(remaining().isEmpty());
    EXPECT_EQ(filesIn(QStringLiteral("EABresp/FHA")), QStringList{QStringLiteral("12345.txt")});
}

TEST_F(ReceivingRun, settlementsGoThroughTheSettlementHooks)
{
    deliver("a-eda", "PVWEDI", "UNB+UNOA:2+X'\r\nUNH+1+PVWEDI'");
    deliver("b-eda", "PVWEDI", "UNB+UNOA:2+Y'\r\nUNH+1+PVWEDI'");
    MailboxSettings s = servers.settings();
    s.manualEdiErrorProcessing = true;
    ReceivingMailbox box(s, dbase, *mod);
    QStringList read;
    QList<bool> booked;
    // The hooks replace the settlement reader. readEDA accepts only the text whose first line
    // contains X, which is a-eda.
    box.receiving.readEDA = [&](const QStringList& lines) {
        read << lines.value(0);
        return lines.value(0).contains(u'X');
    };
    // Fixed name and auction code 4 for every settlement, so both end up in EDAs/PLANTION.
    box.receiving.edaFileName = [] { return QStringLiteral("654321"); };
    box.receiving.edaVeilingNr = [] { return 4; };
    // bookEDA succeeds when the last text read was a-eda; fromFile is recorded to show mail-fed
    // settlements pass false.
    box.receiving.bookEDA = [&](bool fromFile, const QString&) {
        booked << fromFile;
        return read.last().contains(u'X');
    };
    // The second cannot be read: store it (under the free name beside the first)? yes; remove it from the server? yes.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes,
                   QStringLiteral("opslaan met de naam 654321_1.txt\r\nin de EDAs folder"));
    // Ok on the follow-up removes the unreadable settlement from the server.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("Error EDI 12eda2"));
    run(box);
    dialogs.verifyDone();
    EXPECT_EQ(read.size(), 2);
    // Only a-eda reached bookEDA; the unread b-eda was stored but never booked.
    EXPECT_EQ(booked, QList<bool>({false})); // the second is stored, and nothing of it is booked
    EXPECT_TRUE(remaining().isEmpty());
    // Read in part or not, a settlement keeps the note number and the auction it gave.
    EXPECT_EQ(filesIn(QStringLiteral("EDAs/PLANTION")),
              (QStringList{QStringLiteral("654321.txt"), QStringLiteral("654321_1.txt")}));
    EXPECT_TRUE(filesIn(QStringLiteral("EDAs")).isEmpty());
}

TEST_F(ReceivingRun, stopDuringASettlementReadBooksNothingAndLeavesTheMail)
{
    deliver("a-eda", "PVWEDI", "UNB+UNOA:2+X'\r\nUNH+1+PVWEDI'");
    ReceivingMailbox box(servers.settings(), dbase, *mod);
    int booked = 0;
    // requestStop is called while the reader runs, as a Stop click processed during reading would.
    box.receiving.readEDA = [&](const QStringList&) {
        box.requestStop(); // the Stop button, while the reader processes events
        return true;
    };
    box.receiving.edaFileName = [] { return QStringLiteral("654321"); };
    box.receiving.edaVeilingNr = [] { return 4; };
    box.receiving.bookEDA = [&](bool, const QString&) { return ++booked > 0; };
    run(box);
    // After the stop nothing is booked, the mail stays, and a dialog tells that the send/receive
    // was broken off.
    EXPECT_EQ(booked, 0);
    EXPECT_EQ(remaining(), QStringList{QStringLiteral("a-eda")});
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Zenden/Ontvangen afgebroken")));
}

TEST_F(ReceivingRun, aLinkCutInAResponseGoesOnWithTheNextInANewSession)
{
    const qint64 first = note(QStringLiteral("12345"));
    const qint64 second = note(QStringLiteral("12346"));
    const qint64 third = note(QStringLiteral("12347"));
    deliver("a-resp", "APERAK", response("8", "12345"));
    deliver("b-resp", "APERAK", response("8", "12346"));
    deliver("c-resp", "APERAK", response("8", "12347"));
    {
        // The link goes part way into the first response.
        kv::test::PopRelay relay(servers.popPort, {false, 40, -1});
        // The relay stands between the box and the POP server, cutting the link once during the
        // first response's transfer.
        MailboxSettings s = servers.settings(false);
        s.popPort = relay.port();
        ReceivingMailbox box(s, dbase, *mod);
        run(box);
        EXPECT_EQ(relay.cuts(), 1);
        // The cut raises no error box; receiving goes on with the next mail in a new session.
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    }
    // Only the cut response stays and its note stays at '2'; the next two were booked and deleted
    // in the same run.
    EXPECT_EQ(remaining(), QStringList{QStringLiteral("a-resp")});
    EXPECT_EQ(sendState(first), u'2');
    EXPECT_EQ(sendState(second), u'4');
    EXPECT_EQ(sendState(third), u'4');

    // A second plain run picks up the one left and books it.
    ReceivingMailbox again(servers.settings(false), dbase, *mod);
    run(again);
    EXPECT_TRUE(remaining().isEmpty());
    EXPECT_EQ(sendState(first), u'4');
}

TEST_F(ReceivingTest, readsResponseFilesInNameOrder)
{
    const qint64 id = note(QStringLiteral("12345"));
    const QString folder = m_dir.filePath(QStringLiteral("picked"));
    QDir().mkpath(folder);
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(QDir(folder).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // b.txt holds a valid one-line response; a.txt is not EDIFACT, and missing.txt does not exist.
    write("b.txt", response("8", "12345", "")); // one line
    write("a.txt", "geen edifact");
    MailboxSettings s;
    // Default settings are enough: reading files does not touch the mail server.
    ReceivingMailbox box(s, dbase, *mod);
    box.receiving.ReadResponseFiles({QDir(folder).filePath(QStringLiteral("b.txt")),
                                     QDir(folder).filePath(QStringLiteral("a.txt")),
                                     QDir(folder).filePath(QStringLiteral("missing.txt"))});
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    // Three error boxes result, none naming b.txt, and the note is still booked from b.txt.
    ASSERT_EQ(errors.size(), 3) << errors.join(u'|').toStdString();
    EXPECT_EQ(errors.at(0), QStringLiteral("Cannot determine VeilingNr in APERAK"));
    EXPECT_EQ(errors.at(1), QStringLiteral("Kan geen geldig EAB response lezen uit bestand\r\n") + folder + QStringLiteral("/a.txt"));
    EXPECT_EQ(errors.at(2), QStringLiteral("Kan geen geldig EAB response lezen uit bestand\r\n") + folder + QStringLiteral("/missing.txt"));
    EXPECT_EQ(sendState(id), u'4');
    // Files read this way are not copied into the message folders.
    EXPECT_TRUE(filesIn(QStringLiteral("EABresp")).isEmpty());

    // Settlement files without a settlement reader: each gets its error box.
    dialogs.clear();
    box.receiving.ReadEDAFiles({QDir(folder).filePath(QStringLiteral("b.txt"))});
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Kan geen geldig EDA bericht lezen uit bestand\r\n") + folder + QStringLiteral("/b.txt")});
}

TEST_F(ReceivingTest, cleanUpRemovesOldWritableTextsInAllSubfolders)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime old = now.addDays(-201);
    // Writes a small file with the given modification time, optionally made read-only with chmod.
    auto make = [&](const QString& rel, const QDateTime& when, bool readOnly = false) {
        const QString path = QDir(dbase).filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("UNB'");
        // Flushing before setting the time keeps a later buffered write from moving the
        // modification time again.
        f.flush();
        f.setFileTime(when, QFileDevice::FileModificationTime);
        f.close();
        if (readOnly)
            ::chmod(QFile::encodeName(path).constData(), 0444);
    };
    // At 201 days old with a limit of 200 these are due; recent.txt at 199 days is not.
    make(QStringLiteral("EABresp/old.txt"), old);
    make(QStringLiteral("EABresp/FH/nested.txt"), old);
    make(QStringLiteral("EABresp/FH/deeper/more.txt"), old);
    // A read-only old text survives, as does the old .xml: only writable .txt files are removed.
    make(QStringLiteral("EABresp/kept.txt"), old, true);
    make(QStringLiteral("EDAs/PLANTION/recent.txt"), now.addDays(-199));
    make(QStringLiteral("EDAs/old.xml"), old);
    // Cleaning recurses: FH and FH/deeper are emptied too, while EDAs/PLANTION keeps its recent
    // file.
    EABReceiving::CleanMessageFolders(dbase, 200, now);
    EXPECT_EQ(filesIn(QStringLiteral("EABresp")), QStringList{QStringLiteral("kept.txt")});
    EXPECT_TRUE(filesIn(QStringLiteral("EABresp/FH")).isEmpty());
    EXPECT_TRUE(filesIn(QStringLiteral("EABresp/FH/deeper")).isEmpty());
    EXPECT_EQ(filesIn(QStringLiteral("EDAs/PLANTION")), QStringList{QStringLiteral("recent.txt")});
    EXPECT_EQ(filesIn(QStringLiteral("EDAs")), QStringList{QStringLiteral("old.xml")});

    // Missing folders are made.
    const QString fresh = m_dir.filePath(QStringLiteral("fresh"));
    QDir().mkpath(fresh);
    // With the default limit and clock the call still makes EABresp and EDAs where they are
    // missing.
    EABReceiving::CleanMessageFolders(fresh);
    EXPECT_TRUE(QFileInfo(QDir(fresh).filePath(QStringLiteral("EABresp"))).isDir());
    EXPECT_TRUE(QFileInfo(QDir(fresh).filePath(QStringLiteral("EDAs"))).isDir());
}
