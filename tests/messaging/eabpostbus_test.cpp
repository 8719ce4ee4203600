/*
 * Drives EABPostbus and the outbox loaders against the shared fixture and checks mails, stored
 * note state, the log view and the dialogs. EABPostbusRun needs the loopback mail servers: it
 * skips without them, holds their lock for the whole test and clears their mailboxes before and
 * after. Its tests arrange notes with addNote, settings and SQL, do one send/receive through run,
 * then read back the mails the servers captured, each note's STATUS and stored reference, the
 * RecordingView's memo and lines, and the dialog texts. EABPostbusOutbox uses the same fixture
 * without servers for loading, preview and TakeOut. In STATUS the second character is the FLOWAV
 * state and the seventh the EKT state; these tests expect 1 for waiting, 2 for sent and 3 for
 * failed.
 */
#include "tests/messaging/eabpostbusfixture.h"

#include "core/startup/folders.h"
#include "messaging/eaboutbox.h"
#include "messaging/edifactwriter.h"
#include "platform/db/dataset.h"

#include <QRegularExpression>

using namespace kv::messaging;
namespace ui = kv::ui;

namespace {

class EABPostbusRun : public kv::test::EABPostbusTest
{
protected:
    void SetUp() override
    {
        if (!servers.available())
            GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
        // The lock is taken before clearing the mailboxes and is held until the fixture is
        // destroyed.
        lock = std::make_unique<kv::test::MailServers::Lock>(servers.maildir);
        servers.clear();
        EABPostbusTest::SetUp();
    }
    void TearDown() override
    {
        // A skipped test took no lock and leaves the servers untouched.
        if (lock)
            servers.clear();
    }

    // One send/receive over the outbox as the window shows it.
    void run(EABPostbus& box)
    {
        // The view is set before OpenOutbox so the outbox and the run both report into the same
        // RecordingView.
        box.setView(&view);
        box.OpenOutbox();
        box.SendReceive(QStringLiteral("Connectie Status"), true);
    }

    std::unique_ptr<kv::test::MailServers::Lock> lock;
    kv::test::RecordingView view;
};

QString unbReference(const QString& mail)
{
    // Captures a 14-digit field followed by "++" inside the UNB segment, as no apostrophe may come
    // between; without a match the result is an empty QString, so two mails that both lack a
    // reference would compare equal.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("UNB\\+[^']*\\+(\\d{14})\\+\\+")).match(mail);
    return m.captured(1);
}

TEST_F(EABPostbusRun, StoredNoteIsMailedWithItsLotsAndLookupsAndLeavesTheOutbox)
{
    // The address has spaces around it; the envelope below must carry it trimmed.
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = ' ekt@koper.example '"));
    const qint64 id = addNote(1, QStringLiteral("000017"), {QStringLiteral("1234"), QStringLiteral("5678")},
                              QStringLiteral(" 1    1"), 0, true);
    auto box = postbus();
    bool beeped = false;
    box->setBeep([&] { beeped = true; });
    run(*box);

    const QStringList mails = servers.sentMails();
    // The memo is printed on failure so a wrong mail count shows what the run logged.
    ASSERT_EQ(mails.size(), 2) << view.memo.toStdString();
    const QString flowav = mails[0];
    EXPECT_TRUE(flowav.contains(QStringLiteral("Subject: FLOWAV;OVK")));
    EXPECT_TRUE(flowav.contains(QStringLiteral("X-Envelope-To: eab@veiling.example")));
    EXPECT_TRUE(flowav.contains(QStringLiteral("UNB+UNOA:2+1234:ZZ+01:ZZ+")));
    EXPECT_TRUE(flowav.contains(QStringLiteral("+OVK") + kv::core::ProgramVersion()));
    EXPECT_TRUE(flowav.contains(QStringLiteral("UNH+000017+FLOWAV:002:012:EF'")));
    EXPECT_TRUE(flowav.contains(QStringLiteral("1234")) && flowav.contains(QStringLiteral("5678")));
    // The apostrophe in the text is escaped with '?', since in EDIFACT an apostrophe ends a
    // segment.
    EXPECT_TRUE(flowav.contains(QStringLiteral("MOOI?'S ROOD"))) << flowav.toStdString();
    // UNZ must carry the message count 1 and the same reference as UNB.
    EXPECT_TRUE(flowav.contains(QStringLiteral("UNZ+1+") + unbReference(flowav)));
    const QString ekt = mails[1];
    EXPECT_TRUE(ekt.contains(QStringLiteral("Subject: CLOCKT;OVK")));
    EXPECT_TRUE(ekt.contains(QStringLiteral("X-Envelope-To: ekt@koper.example")));
    EXPECT_TRUE(ekt.contains(QStringLiteral("8719876543210")) && ekt.contains(QStringLiteral("8711111111111")));
    EXPECT_EQ(kv::test::edifactReadBack(mails), QString());

    // Both the FLOWAV and the EKT position went from 1 to 2.
    EXPECT_EQ(status(id), QStringLiteral(" 2    2   "));
    // The note stores the FLOWAV interchange's reference; the EKT mail has a reference of its own.
    EXPECT_EQ(ref(id).toString(), unbReference(flowav));
    EXPECT_NE(unbReference(ekt), unbReference(flowav));
    EXPECT_EQ(box->GetOutboxCount(), 0);
    // SentCount counts notes: one, though two mails went out.
    EXPECT_EQ(box->SentCount, 1);
    EXPECT_FALSE(beeped);
    EXPECT_TRUE(view.memo.contains(QStringLiteral("EAB nummer 000017 is succesvol verzonden naar "))) << view.memo.toStdString();
}

TEST_F(EABPostbusRun, NotesGoInOutboxOrderEachToItsAuctionAndTheVersionOfItsSetting)
{
    const qint64 plantion = addNote(4, QStringLiteral("000002"));
    const qint64 aalsmeer = addNote(1, QStringLiteral("000001"));
    // This note already reads 2 and is not in the outbox, so only two mails are sent.
    addNote(1, QStringLiteral("000003"), {QStringLiteral("1")}, QStringLiteral(" 2"));
    auto box = postbus();
    run(*box);
    const QStringList mails = servers.sentMails();
    ASSERT_EQ(mails.size(), 2);
    // Note 000001 goes first although it was added after 000002, so the send order is not the
    // order of insertion.
    EXPECT_TRUE(mails[0].contains(QStringLiteral("X-Envelope-To: eab@veiling.example")));
    EXPECT_TRUE(mails[0].contains(QStringLiteral("UNH+000001+FLOWAV:002:012:EF'")));
    EXPECT_TRUE(mails[1].contains(QStringLiteral("X-Envelope-To: edi@plantion.example")));
    // The auction given 4 gets FLOWAV version 008, the one given 1 version 012.
    EXPECT_TRUE(mails[1].contains(QStringLiteral("FLOWAV:002:008:EF'")));
    EXPECT_EQ(status(aalsmeer).mid(1, 1), QStringLiteral("2"));
    EXPECT_EQ(status(plantion).mid(1, 1), QStringLiteral("2"));
    EXPECT_EQ(kv::test::edifactReadBack(mails), QString());
}

TEST_F(EABPostbusRun, AddressErrorsSkipTheNoteWithoutStatusChange)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString shown;
    };
    // Each case breaks one address and names the Information text the run must show.
    const QList<Case> cases = {
        {"sender blank", [this] { delivery.setValue(QStringLiteral("EDIfrom"), QString()); },
         QStringLiteral("Error SMTP 2\r\nEAB - Internet Afzender e-mail adres niet ingevuld")},
        {"recipient invalid", [this] { delivery.setValue(QStringLiteral("EDIadresVBA"), QStringLiteral("eab@veiling")); },
         QStringLiteral("Error SMTP 4\r\nFH Aalsmeer E-mail adres \"eab@veiling\" is ongeldig")},
        {"photo service without address",
         [this] { conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET FOTODIENST = 1")); },
         QStringLiteral("Fotodienst e-mail adres voor Aalsmeer niet ingevuld.")},
    };
    // Each case empties both note tables and restores both address settings, so the previous
    // case's arrange does not leak in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.execute(QStringLiteral("DELETE FROM AVPARTIJEN"));
        conn.execute(QStringLiteral("DELETE FROM AVBRIEVEN"));
        delivery.setValue(QStringLiteral("EDIfrom"), QStringLiteral("kweker@example.nl"));
        delivery.setValue(QStringLiteral("EDIadresVBA"), QStringLiteral("eab@veiling.example"));
        const qint64 id = addNote(1, QStringLiteral("000001"));
        c.arrange();
        auto box = postbus();
        run(*box);
        EXPECT_TRUE(dialogs.texts(ui::Icon::Information).contains(c.shown)) << dialogs.allTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(servers.sentMails().isEmpty());
        // A note added without a status argument reads back as " 1" padded to ten characters,
        // unchanged by the skipped send.
        EXPECT_EQ(status(id), QStringLiteral(" 1        "));
        // Cleared so the next case's check sees only its own texts.
        dialogs.clear();
    }
}

TEST_F(EABPostbusRun, PhotoServiceAddressIsOneMoreRecipient)
{
    reg.writeString(QStringLiteral("FotoDienstFHAEmail"), QStringLiteral("foto@veiling.example"));
    const qint64 id = addNote(1, QStringLiteral("000001"));
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET FOTODIENST = 1"));
    auto box = postbus();
    run(*box);
    const QStringList mails = servers.sentMails();
    // On a wrong count the dialog texts are printed to show why the note was skipped.
    ASSERT_EQ(mails.size(), 1) << dialogs.allTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(mails[0].contains(QStringLiteral("eab@veiling.example")));
    EXPECT_TRUE(mails[0].contains(QStringLiteral("foto@veiling.example")));
    // The photo service recipient also brings an RFF+IRN segment with the company GLN.
    EXPECT_TRUE(mails[0].contains(QStringLiteral("RFF+IRN:8719876543210")));
    EXPECT_EQ(status(id).mid(1, 1), QStringLiteral("2"));
}

TEST_F(EABPostbusRun, FailedEktBeepsAndMarksPositionSevenOnly)
{
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = 'refuse@koper.example'"));
    const qint64 id = addNote(1, QStringLiteral("000001"), {QStringLiteral("1234")}, QStringLiteral(" 1    1"), 0, true);
    auto box = postbus();
    int beeps = 0;
    box->setBeep([&] { ++beeps; });
    run(*box);
    // The EKT address is refused, while the FLOWAV mail still goes: one beep, one mail delivered,
    // position 7 set to 3 and position 2 set to 2.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(status(id), QStringLiteral(" 2    3   "));
    EXPECT_TRUE(view.memo.contains(QStringLiteral("Verzenden EKT van 000001 naar refuse@koper.example is MISLUKT.")));
    EXPECT_EQ(servers.sentMails().size(), 1);
}

TEST_F(EABPostbusRun, ConnectFailureMarksTheCurrentNoteOnly)
{
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = 'ekt@koper.example'"));
    // Plantion type 1 is buyer-bound: its EKT message fails with it.
    const qint64 first = addNote(4, QStringLiteral("000001"), {QStringLiteral("1234")}, QStringLiteral(" 1"), 1, true);
    const qint64 second = addNote(4, QStringLiteral("000002"));
    // With port 1 the SMTP connection fails, and SendReceive throws rather than going on.
    delivery.setValue(QStringLiteral("SMTPportnr"), 1);
    auto box = postbus();
    box->setView(&view);
    box->OpenOutbox();
    const QString smtp10 = QStringLiteral("Error SMTP 10\r\nKan geen verbinding maken met SMTP server (connection failed).\r\n"
                                          "Controleer e-mail adres, e-mail afzender en SMTP server naam (=localhost).\r\n"
                                          "Melding = De server is niet bereikbaar");
    try {
        box->SendReceive(QStringLiteral("Connectie Status"), true);
        // Reached only when SendReceive returned normally.
        ADD_FAILURE() << "no error";
    } catch (const ESMTPError& e) {
        // The box and the log get the Dutch text; libcurl's own is in neither.
        EXPECT_EQ(e.message(), smtp10);
        EXPECT_TRUE(view.lines.contains(smtp10)) << view.lines.join(u'|').toStdString();
    }
    // Both positions of the first note become 3, as its buyer-bound EKT message fails with it; the
    // second note is never reached and keeps its padded " 1".
    EXPECT_EQ(status(first), QStringLiteral(" 3    3   "));
    EXPECT_EQ(status(second), QStringLiteral(" 1        "));
    // Written when the run ends, not when the mailbox window closes: another workstation sees it.
    kv::db::Connection other;
    // A second connection sees the status only if the run has committed it.
    other.open(params);
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), first}}).toString(),
              QStringLiteral(" 3    3   "));
}

// A note another workstation holds is not mailed (it may be mailing it itself): named in the log, left in the
// outbox, and the run goes on.
TEST_F(EABPostbusRun, NoteLockedByAnotherWorkstationIsNotMailedNamedAndTheRunGoesOn)
{
    const qint64 locked = addNote(1, QStringLiteral("000001"));
    const qint64 free = addNote(1, QStringLiteral("000002"));
    // Committed so the other connection can see the notes and take a row lock on one of them.
    conn.commit();
    kv::db::Connection other;
    other.open(params);
    // The update is not committed, so the row stays locked until the rollback after the run.
    other.execute(QStringLiteral("UPDATE AVBRIEVEN SET OPM = 'bezig' WHERE ID = :ID"), {{QStringLiteral("ID"), locked}});
    auto box = postbus();
    run(*box);
    other.rollback();
    // A locked note brings up no dialog; it is only named in the log.
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(view.memo.contains(QStringLiteral("Aanvoerbrief 000001 is op dit moment in gebruik door gebruiker ")))
        << view.memo.toStdString();
    EXPECT_TRUE(view.memo.contains(QStringLiteral("Hij is nu niet verzonden en blijft in de postbus.")));
    EXPECT_EQ(status(locked).mid(1, 1), QStringLiteral("1"));
    EXPECT_EQ(status(free).mid(1, 1), QStringLiteral("2"));
    const QStringList mails = servers.sentMails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails[0].contains(QStringLiteral("UNH+000002+FLOWAV")));
}

// The segments of a mailed interchange, one per line.
QStringList segmentsOf(const QString& mail)
{
    // Skips the mail header up to the first blank line (+4 for CRLFCRLF); if there is no blank
    // line indexOf gives -1 and the text from index 3 on is split. Empty lines are dropped.
    QStringList lines = mail.mid(mail.indexOf(QStringLiteral("\r\n\r\n")) + 4).split(QStringLiteral("\r\n"));
    lines.removeAll(QString());
    return lines;
}

// Keeps the mails' order, so index 0 is the first matching mail.
QStringList mailsWith(const QStringList& mails, const QString& fragment)
{
    QStringList out;
    for (const QString& m : mails)
        if (m.contains(fragment))
            out << m;
    return out;
}

TEST_F(EABPostbusRun, FloraHollandNoteOfSeveralLotsOnSeveralCartsSendsEveryCart)
{
    delivery.setValue(QStringLiteral("EDIadresBVF"), QStringLiteral("eab@fh.example"));
    const qint64 id = addNote(3, QStringLiteral("123456"), {QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")});
    // Two carts: the follow cart number 123457, one RFID number per cart separated by CRLF, 6
    // trays on each full cart and 3 on the rest cart; the EQN segments below show 6 and then 3.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET VEILVESTNR = 3, NWAGENS = 2, ABVOLGNRS_VOLGWAGENS = '123457', "
                                "RFIDWAGENNRS = :R, RFIDWNRSREFVER = '2', LEGBORDENPERKAR = 6, LEGBORDENRESTKAR = 3 "
                                "WHERE ID = :ID"),
                 {{QStringLiteral("R"), QStringLiteral("3000000001\r\n3000000002")}, {QStringLiteral("ID"), id}});
    auto box = postbus();
    run(*box);

    const QStringList mails = servers.sentMails();
    ASSERT_EQ(mails.size(), 1) << view.memo.toStdString();
    const QStringList segments = segmentsOf(mails[0]);
    // One message with every lot, as the lots' PTY give them, and then both carts.
    EXPECT_EQ(segments.filter(QRegularExpression(QStringLiteral("^UNH\\+"))).size(), 1);
    EXPECT_EQ(segments.filter(QRegularExpression(QStringLiteral("^PTY\\+"))),
              (QStringList{QStringLiteral("PTY+123456+A'"), QStringLiteral("PTY+123456+B'"), QStringLiteral("PTY+123456+C'")}));
    // indexOf gives -1 when the segment is absent, which the ASSERT_GE catches.
    const int firstCart = int(segments.indexOf(QStringLiteral("EQD+BX+123456+1'")));
    ASSERT_GE(firstCart, 0) << segments.join(u'\n').toStdString();
    // Seven segments follow the first cart: three per cart and UNT. UNT's count is computed from
    // UNH through UNT inclusive: with UNH at index 1 and the first cart at 20, UNT sits at 26 and
    // counts 26 - 1 + 1 = 26, which is 20 + 7 - 1.
    EXPECT_EQ(segments.mid(firstCart, 7).join(u' ').toStdString(),
              "EQD+BX+123456+1' EQN+6:19' RFF+AAQ:3000000001::2' EQD+BX+123457+1' EQN+3:19' RFF+AAQ:3000000002::2' "
              "UNT+" + std::to_string(firstCart + 7 - segments.indexOf(segments.filter(QStringLiteral("UNH+")).value(0))) +
              "+123456'");
    EXPECT_EQ(kv::test::edifactReadBack(mails), QString());
    EXPECT_EQ(status(id).mid(1, 1), QStringLiteral("2"));
}

TEST_F(EABPostbusRun, EktOfAnInvoiceWithoutTextTakesTheNoteOutOfTheOutbox)
{
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = 'ekt@koper.example'"));
    // A direct delivery with an empty invoice text: nothing to mail but its EKT message.
    const qint64 id = addNote(0, QStringLiteral("000031"), {QStringLiteral("1234")}, QStringLiteral(" 1    1"), 0, true);
    // Two runs: the first must take the note out, so the second sends nothing and only one mail
    // exists in all.
    for (int i = 0; i < 2; ++i) {
        auto box = postbus();
        run(*box);
    }
    const QStringList mails = servers.sentMails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails[0].contains(QStringLiteral("Subject: CLOCKT;OVK")));
    EXPECT_EQ(kv::test::edifactReadBack(mails), QString());
    EXPECT_EQ(status(id), QStringLiteral(" 2    2   "));
    // No FLOWAV interchange was mailed, so no reference is stored.
    EXPECT_TRUE(ref(id).isNull());
}

TEST_F(EABPostbusRun, AHeldNoteWhoseMailFailedGetsNoSecondEktMessage)
{
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = 'ekt@koper.example'"));
    // An MV note with an EKT address holds its interchange for the VV note after it.
    const qint64 mv = addNote(1, QStringLiteral("000041"), {QStringLiteral("1234")}, QStringLiteral(" 1    1"), 2, true);
    const qint64 vv = addNote(1, QStringLiteral("000042"), {QStringLiteral("5678")}, QStringLiteral(" 1"), 3);
    delivery.setValue(QStringLiteral("EDIadresVBA"), QStringLiteral("refuse@veiling.example"));
    // The failed FLOWAV mail brings up one question with Ok and Abort, answered Ok; verifyDone
    // then checks that it was asked.
    dialogs.expect(ui::Button::Ok | ui::Button::Abort, ui::Button::Ok, QStringLiteral("Error SMTP 5"));
    {
        auto box = postbus();
        run(*box);
    }
    dialogs.verifyDone();
    // The EKT message went out even though the FLOWAV mail failed: position 2 is 3 and position 7
    // is 2.
    EXPECT_EQ(status(mv), QStringLiteral(" 3    2   "));
    EXPECT_EQ(status(vv).mid(1, 1), QStringLiteral("3"));
    EXPECT_TRUE(view.memo.contains(QStringLiteral("Error SMTP 8\r\nVerzenden EAB nummer 000041 naar FH Aalsmeer is mislukt.")))
        << view.memo.toStdString();

    delivery.setValue(QStringLiteral("EDIadresVBA"), QStringLiteral("eab@veiling.example"));
    {
        auto box = postbus();
        run(*box);
    }
    const QStringList mails = servers.sentMails();
    // The second run mails the held interchange with both notes' messages but no second EKT
    // message, so one CLOCKT mail exists across both runs.
    EXPECT_EQ(mailsWith(mails, QStringLiteral("Subject: CLOCKT;OVK")).size(), 1);
    ASSERT_EQ(mailsWith(mails, QStringLiteral("Subject: FLOWAV;OVK")).size(), 1);
    EXPECT_EQ(mailsWith(mails, QStringLiteral("Subject: FLOWAV;OVK"))[0].count(QStringLiteral("UNH+")), 2);
    EXPECT_EQ(status(mv), QStringLiteral(" 2    2   "));
    EXPECT_EQ(status(vv).mid(1, 1), QStringLiteral("2"));
    EXPECT_EQ(kv::test::edifactReadBack(mails), QString());
}

TEST_F(EABPostbusRun, EktAddressListIsSplitAndChecked)
{
    struct Case
    {
        const char* address;
        // An empty list means the address is refused before any mail reaches the server.
        QStringList recipients; // empty: refused before the server
        QString status;
    };
    const QList<Case> cases = {
        {"ekt1@koper.example; ekt2@koper.example", {QStringLiteral("ekt1@koper.example"), QStringLiteral("ekt2@koper.example")},
         QStringLiteral(" 2    2   ")},
        {"ekt-oost.example", {}, QStringLiteral(" 2    3   ")},
    };
    // Starts at 50 so the cases' note numbers come out as 000051 and 000052, distinct from each
    // other.
    int nr = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Mails and memo are cleared per case so each case's checks see only its own run.
        servers.clear();
        view.memo.clear();
        conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = :A"), {{QStringLiteral("A"), QString::fromLatin1(c.address)}});
        const qint64 id = addNote(1, QStringLiteral("0000%1").arg(++nr), {QStringLiteral("1234")}, QStringLiteral(" 1    1"), 0, true);
        auto box = postbus();
        run(*box);
        const QStringList ekt = mailsWith(servers.sentMails(), QStringLiteral("Subject: CLOCKT;OVK"));
        if (c.recipients.isEmpty()) {
            EXPECT_TRUE(ekt.isEmpty());
            // The refusal names the buyer the EKT message is for, not the auction.
            EXPECT_TRUE(view.memo.contains(QStringLiteral("Error SMTP 4\r\nKoper Bloem & Co E-mail adres \"ekt-oost.example\" is ongeldig")))
                << view.memo.toStdString();
        } else {
            ASSERT_EQ(ekt.size(), 1);
            // The recipients appear in the envelope joined by ", ".
            EXPECT_TRUE(ekt[0].contains(QStringLiteral("X-Envelope-To: ") + c.recipients.join(QStringLiteral(", "))))
                << ekt[0].left(300).toStdString();
        }
        EXPECT_EQ(status(id), c.status);
    }
}

TEST_F(EABPostbusRun, LevelASignsZeroDeliveryTimeAndAnUnknownCartTypeGoOutAsTheFlowavHasThem)
{
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = 'ekt@koper.example'"));
    const qint64 id = addNote(1, QStringLiteral("000061"), {QStringLiteral("1234")}, QStringLiteral(" 1    1"), 0, true);
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET DELIVERYDATETIME = NULL, LADINGDRAGER = NULL WHERE ID = :ID"),
                 {{QStringLiteral("ID"), id}});
    // The remark holds a non-ASCII letter and the separator characters; the expectations below
    // show it upper-cased, the letter as plain O and the colon escaped as "?:".
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET OPM = :O"), {{QStringLiteral("O"), QStringLiteral("\u00d8st & Co: 50% <rood>!")}});
    auto box = postbus();
    run(*box);
    const QStringList mails = servers.sentMails();
    ASSERT_EQ(mails.size(), 2) << view.memo.toStdString();
    const QStringList flowav = segmentsOf(mailsWith(mails, QStringLiteral("FLOWAV;OVK")).value(0));
    const QStringList ekt = segmentsOf(mailsWith(mails, QStringLiteral("CLOCKT;OVK")).value(0));
    EXPECT_TRUE(flowav.contains(QStringLiteral("FTX+ACB+++OST & CO?: 50% <ROOD>!'"))) << flowav.join(u'\n').toStdString();
    EXPECT_TRUE(ekt.contains(QStringLiteral("FTX+ACB+++OST & CO?: 50% <ROOD>!'"))) << ekt.join(u'\n').toStdString();
    // Without a delivery time both messages carry zeros in their own time formats.
    EXPECT_TRUE(flowav.contains(QStringLiteral("DTM+50:0000:401'")));
    EXPECT_TRUE(ekt.contains(QStringLiteral("DTM+9:000000:402'")));
    // No cart type is a "Stapelwagen" on both.
    EXPECT_EQ(flowav.filter(QStringLiteral("EQD+BX+")).value(0).right(3), QStringLiteral("+1'"));
    EXPECT_TRUE(ekt.contains(QStringLiteral("EQD+BX++1'")));
    EXPECT_EQ(kv::test::edifactReadBack(mails), QString());
    EXPECT_EQ(status(id), QStringLiteral(" 2    2   "));
}

TEST_F(EABPostbusRun, WriterFailureLeavesTheEktStateAndAHeldNoteMailedAloneIsComplete)
{
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = 'ekt@koper.example'"));
    // A note the writer refuses (no lots): its handling ends, no EKT message is tried.
    const qint64 refused = addNote(4, QStringLiteral("000070"), {}, QStringLiteral(" 1    1"), 0, true);
    // An MV note whose VV note then fails in the writer: the MV note's interchange goes alone.
    const qint64 mv = addNote(1, QStringLiteral("000071"), {QStringLiteral("1234")}, QStringLiteral(" 1"), 2);
    const qint64 vv = addNote(1, QStringLiteral("000072"), {}, QStringLiteral(" 1"), 3);
    auto box = postbus();
    run(*box);

    // The note without lots is marked 3 at position 2 while position 7 keeps its 1, and no CLOCKT
    // mail is tried.
    EXPECT_EQ(status(refused), QStringLiteral(" 3    1   "));
    EXPECT_TRUE(mailsWith(servers.sentMails(), QStringLiteral("CLOCKT")).isEmpty());
    const QStringList mails = servers.sentMails();
    ASSERT_EQ(mails.size(), 1) << view.memo.toStdString();
    // The VV note fails in the writer, so the MV note's interchange goes out with only its own
    // message.
    EXPECT_EQ(mails[0].count(QStringLiteral("UNH+")), 1);
    EXPECT_EQ(status(mv).mid(1, 1), QStringLiteral("2"));
    EXPECT_EQ(ref(mv).toString(), unbReference(mails[0]));
    EXPECT_EQ(status(vv).mid(1, 1), QStringLiteral("3"));
    EXPECT_TRUE(view.memo.contains(QStringLiteral("EAB nummer 000071 is succesvol verzonden naar "))) << view.memo.toStdString();
}

TEST_F(EABPostbusRun, SuppliersSharingTheCompanyGlnGetAnInterchangeEach)
{
    // Both supplier numbers have the main company's GLN; an MV note would hold its interchange.
    const qint64 mv = addNote(1, QStringLiteral("000081"), {QStringLiteral("1234")}, QStringLiteral(" 1"), 2);
    const qint64 vv = addNote(1, QStringLiteral("000082"), {QStringLiteral("5678")}, QStringLiteral(" 1"), 3);
    // The VV note gets a different supplier number, so the two notes must not share an interchange
    // despite the MV note holding one.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 5678 WHERE ID = :ID"), {{QStringLiteral("ID"), vv}});
    auto box = postbus();
    run(*box);
    const QStringList mails = servers.sentMails();
    ASSERT_EQ(mails.size(), 2) << view.memo.toStdString();
    EXPECT_TRUE(mails[0].contains(QStringLiteral("UNB+UNOA:2+1234:ZZ+01:ZZ+")));
    EXPECT_TRUE(mails[0].contains(QStringLiteral("NAD+MF+1234'")));
    EXPECT_FALSE(mails[0].contains(QStringLiteral("NAD+MF+5678'")));
    EXPECT_TRUE(mails[1].contains(QStringLiteral("UNB+UNOA:2+5678:ZZ+01:ZZ+")));
    EXPECT_EQ(ref(mv).toString(), unbReference(mails[0]));
    EXPECT_EQ(ref(vv).toString(), unbReference(mails[1]));
    EXPECT_EQ(kv::test::edifactReadBack(mails), QString());
}

TEST_F(EABPostbusRun, ReceivedMailStaysOnTheServerUnbooked)
{
    // One mail waits in a mailbox before the run; reading is switched on, and afterwards the mail
    // must still be there.
    servers.deliver(QStringLiteral("resp"), kv::test::simpleMail(QStringLiteral("EAB response"), "UNB+UNOA:2'"));
    delivery.setValue(QStringLiteral("ReadMessages"), true);
    auto box = postbus();
    run(*box);
    EXPECT_EQ(servers.messagesLeft(), 1);
}

// The same fixture without the mail servers, for loading, preview and TakeOut.
class EABPostbusOutbox : public kv::test::EABPostbusTest
{
};

TEST_F(EABPostbusOutbox, LoadedNoteCarriesStoredValuesAndLookups)
{
    const qint64 id = addNote(3, QStringLiteral("123456"), {QStringLiteral("2"), QStringLiteral("1")}, QStringLiteral(" 1"), 1, true);
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET VEILVESTNR = 7, KARNRS = '7', FUSTENRESTKAR = NULL, "
                                "LEGBORDENRESTKAR = 0, DC_AFREKNR = 55 WHERE ID = :ID"),
                 {{QStringLiteral("ID"), id}});
    // 12 - PARTIJNR reverses the lots' numbering, so the lot added second comes first in
    // lot-number order, as the expectations below show with number 10.
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET PARTIJNR = 12 - PARTIJNR, BBPRIJS = 1.25, SK1 = 'S20', SK1VALUE = '050'"));
    // Two addresses separated by "; " become two recipients.
    delivery.setValue(QStringLiteral("EDIadresFH_BB"), QStringLiteral("bb@fh.example; bb2@fh.example"));
    OutboxSources sources;
    sources.delivery = &delivery;
    const OutboxNote n = LoadOutboxNote(conn, sources, id);
    EXPECT_EQ(n.avbnr, QStringLiteral("123456"));
    EXPECT_EQ(n.flowavVersion, 212);
    EXPECT_EQ(n.from, QStringLiteral("kweker@example.nl"));
    EXPECT_EQ(n.recipients, (QStringList{QStringLiteral("bb@fh.example"), QStringLiteral("bb2@fh.example")}));
    EXPECT_EQ(n.buyerName, QStringLiteral("Bloem & Co"));
    EXPECT_EQ(n.flowav.companyGln, QStringLiteral("8719876543210"));
    EXPECT_EQ(n.flowav.koperNrFH, QStringLiteral("4321"));
    EXPECT_EQ(n.flowav.karnrs, QStringLiteral("7"));
    // A NULL rest cart count stays an empty optional, while 0 stays 0.
    EXPECT_FALSE(n.flowav.fustenRestKar.has_value());
    EXPECT_EQ(n.flowav.legbordenRestKar, std::optional<int>(0));
    EXPECT_EQ(n.flowav.dcAfrekNr, QStringLiteral("55"));
    EXPECT_EQ(n.ekt.eanBuyer, QStringLiteral("8711111111111"));
    ASSERT_EQ(n.lots.size(), 2);
    // Lots in lot-number order.
    EXPECT_EQ(n.lots[0].productCode, QStringLiteral("1"));
    EXPECT_EQ(n.lots[0].bbPrijs, 1.25);
    EXPECT_EQ(n.lots[0].sk[0], QStringLiteral("S20"));
    EXPECT_EQ(n.ektLots[0].partijnr, 10);
    EXPECT_EQ(n.ektLots[0].fustCount, QStringLiteral("30"));
}

TEST_F(EABPostbusOutbox, ARunLoadsItsNotesAsOneByOneInTheOrderAsked)
{
    const qint64 a = addNote(3, QStringLiteral("123456"), {QStringLiteral("2"), QStringLiteral("1")}, QStringLiteral(" 1"), 1, true);
    const qint64 b = addNote(0, QStringLiteral("000009"), {}, QStringLiteral(" 1"), 0, true);
    const qint64 c = addNote(1, QStringLiteral("000010"), {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")});
    const qint64 sent = addNote(1, QStringLiteral("000011"), {QStringLiteral("5")}, QStringLiteral(" 2"));
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET PARTIJNR = 12 - PARTIJNR, SK1 = 'S20', SK1VALUE = '050'"));
    OutboxSources sources;
    sources.delivery = &delivery;
    auto text = [](const OutboxNote& n) {
        QStringList t{QString::number(n.id), n.avbnr, n.from, n.recipients.join(u','), QString::number(n.flowavVersion),
                      n.flowav.companyGln};
        // ektLots is indexed with the lots' index, so both lists must be equally long.
        for (qsizetype i = 0; i < n.lots.size(); ++i)
            t << QStringLiteral("%1:%2:%3").arg(n.ektLots[i].partijnr).arg(n.lots[i].productCode, n.lots[i].sk[0]);
        return t.join(u'|');
    };
    QList<qint64> missing;
    // Asked in the order c, a, sent, b: the note already sent is not loaded but reported in
    // missing, and the rest come back in the asked order, each equal to a single load.
    const QList<OutboxNote> notes = LoadOutboxNotes(conn, sources, {c, a, sent, b}, &missing);
    ASSERT_EQ(notes.size(), 3);
    EXPECT_EQ(missing, QList<qint64>{sent});
    const QList<qint64> order{c, a, b};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text(notes[i]).toStdString(), text(LoadOutboxNote(conn, sources, order[i])).toStdString());
}

TEST_F(EABPostbusOutbox, DirectDeliveryGoesFromTheCompanyToTheBuyer)
{
    const qint64 id = addNote(0, QStringLiteral("000009"), {}, QStringLiteral(" 1"), 0, true);
    OutboxSources sources;
    sources.delivery = &delivery;
    const OutboxNote n = LoadOutboxNote(conn, sources, id);
    EXPECT_EQ(n.from, QStringLiteral("kweker@example.nl"));
    EXPECT_EQ(n.recipients, QStringList{QStringLiteral("inkoop@koper.example")});
    EXPECT_EQ(n.buyerEmail, QStringLiteral("inkoop@koper.example"));
    // An empty address setting is no recipient at all.
    delivery.setValue(QStringLiteral("EDIadresVBA"), QString());
    EXPECT_TRUE(LoadOutboxNote(conn, sources, addNote(1, QStringLiteral("000010"))).recipients.isEmpty());
}

TEST_F(EABPostbusOutbox, PreviewWritesTheInterchangeAndTheEktTextWithoutSending)
{
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = 'ekt@koper.example'"));
    // An FH Aalsmeer MV note holds its interchange: the follow note's message comes along.
    const qint64 mv = addNote(1, QStringLiteral("000001"), {QStringLiteral("1234")}, QStringLiteral(" 1"), 2, true);
    addNote(1, QStringLiteral("000002"), {QStringLiteral("5678")}, QStringLiteral(" 1"), 3);
    auto box = postbus();
    box->OpenOutbox();
    // OpenOutbox makes the MV note current; preview must neither move the current note nor change
    // its status.
    ASSERT_EQ(box->currentNoteId(), mv);
    const EABPostbus::Preview p = box->preview();
    // The preview starts with a From line and a To line, then the interchange from UNB on.
    ASSERT_GE(p.edi.size(), 4);
    EXPECT_EQ(p.edi[0], QStringLiteral("From: kweker@example.nl"));
    EXPECT_EQ(p.edi[1], QStringLiteral("To  : eab@veiling.example"));
    EXPECT_TRUE(p.edi[2].startsWith(QStringLiteral("UNB+")));
    // Both the MV note's and the follow note's messages are in the held interchange, and UNZ
    // counts 2.
    EXPECT_EQ(p.edi.filter(QStringLiteral("UNH+")).size(), 2);
    EXPECT_TRUE(p.edi.last().startsWith(QStringLiteral("UNZ+2+")));
    EXPECT_EQ(box->currentNoteId(), mv);
    ASSERT_GE(p.ekt.size(), 3);
    EXPECT_EQ(p.ekt[1], QStringLiteral("To  : ekt@koper.example"));
    EXPECT_TRUE(p.ekt.last().startsWith(QStringLiteral("UNZ+1+")));
    EXPECT_EQ(status(mv), QStringLiteral(" 1        "));
}

TEST_F(EABPostbusOutbox, PreviewOfAnInvoiceAndOfANoteTheWriterRefuses)
{
    const qint64 invoice = addNote(0, QStringLiteral("000001"), {}, QStringLiteral(" 1"), 0, true);
    // Stored as the program stores text (Windows-1252).
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET EMAILMEMO = :M WHERE ID = :ID"),
                 {{QStringLiteral("M"), QStringLiteral("<p>Bloemen</p>\n<p>Totaal  \u20ac12,50</p>")},
                  {QStringLiteral("ID"), invoice}});
    const qint64 empty = addNote(1, QStringLiteral("000002"), {});
    auto box = postbus();
    box->OpenOutbox();
    ASSERT_EQ(box->currentNoteId(), invoice);
    // The stored memo is split at its newlines; "Totaal  €" comes back as "Totaaleur".
    EXPECT_EQ(box->preview().edi, (QStringList{QStringLiteral("<p>Bloemen</p>"), QStringLiteral("<p>Totaaleur12,50</p>")}));

    // A note without lots: the writer's error, and the note is marked failed as in a run.
    box->outbox().next();
    ASSERT_EQ(box->currentNoteId(), empty);
    // The writer's error reaches the caller and marks only that note 3, as a run would.
    EXPECT_THROW(box->preview(), EEABError);
    EXPECT_EQ(status(empty).mid(1, 1), QStringLiteral("3"));
    EXPECT_EQ(status(invoice).mid(1, 1), QStringLiteral("1"));
}

TEST_F(EABPostbusOutbox, TakeOutKeepsTheNoteAndALockedNoteIsNamed)
{
    // A note that failed earlier still counts in the outbox, which holds 2.
    const qint64 a = addNote(1, QStringLiteral("000001"), {QStringLiteral("1")}, QStringLiteral(" 3    1"));
    const qint64 b = addNote(1, QStringLiteral("000002"));
    conn.commit();
    auto box = postbus();
    box->OpenOutbox();
    ASSERT_EQ(box->GetOutboxCount(), 2);

    // Another workstation is editing note 000002.
    kv::db::Connection other;
    other.open(params);
    other.execute(QStringLiteral("UPDATE AVBRIEVEN SET OPM = 'bezig' WHERE ID = :ID"), {{QStringLiteral("ID"), b}});
    // TakeOut takes an outbox index: 1 is note 000002, locked by the other connection, so it
    // fails, shows one error and leaves the status alone.
    EXPECT_FALSE(box->TakeOut(1));
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Aanvoerbriefnr. 000002\r\nis gelocked en wordt bewerkt door gebruiker: ")));
    EXPECT_EQ(status(b), QStringLiteral(" 1        "));
    other.rollback();

    int changed = 0;
    box->setOutboxChanged([&] { ++changed; });
    // Taking out clears the status to ten spaces but keeps the row, lowers the outbox count and
    // calls the change callback once.
    EXPECT_TRUE(box->TakeOut(0));
    EXPECT_EQ(status(a), QStringLiteral("          "));
    EXPECT_EQ(box->GetOutboxCount(), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 2);
}

} // namespace
