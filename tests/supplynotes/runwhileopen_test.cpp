// A note window stays open while a scheduled run (the real timer's run, over the loopback mail servers) books a
// response or a settlement for its note, or sends it. OK stores only what the user changed: what the run did
// stands, and Annuleer leaves it too.

#include "tests/supplynotes/avbriefform_fixture.h"

#include "supplynotes/ui/avbriefform.h"

#include "core/services/auctionmessaging.h"
#include "core/services/sendreceivebusy.h"
#include "core/settings/sendreceivescheduler.h"
#include "core/ui/mainwindow.h"
#include "messaging/ui/eabpostbusform.h"
#include "platform/ui/grid/datagrid.h"
#include "tests/messaging/edafixture.h"
#include "tests/messaging/mailboxfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace kv;

namespace {

class RunWhileOpenTest : public kv::test::AVBriefFormTest
{
protected:
    void SetUp() override
    {
        AVBriefFormTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (!servers.available())
            GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
        lock = servers.hold();
        conn.execute(QStringLiteral("UPDATE SETTINGS SET EDALEVDATEMARGIN = 5"));
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREMAIL, BEDREAN) "
                                    "VALUES (0, 0, 'kweker@example.nl', 8719876543210)"));
        conn.commitRetaining();
        dbase = m_dir.filePath(QStringLiteral("dbase"));
        QDir().mkpath(dbase);
        auto set = [this](const char* key, const QVariant& v) { delivery.setValue(QLatin1String(key), v); };
        set("EDIhost", QStringLiteral("localhost"));
        set("SMTPportnr", servers.smtpPort);
        set("SMTPTLS", false);
        set("SMTPauth", false);
        set("EDIpop", QStringLiteral("localhost"));
        set("POPportnr", servers.popPort);
        set("EDIUserID", servers.popUser);
        set("EDIPassword", servers.popPassword);
        set("ReadMessages", true);
        set("EDIfrom", QStringLiteral("kweker@example.nl"));
        set("ManualEDIErrorProcessing", false);
        reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);

        // The program's mailbox for the scheduled runs, showing what it did in the main window.
        core::messaging::AuctionMessagingFactory factory;
        factory.createEABPostbus = [this](QObject* owner) -> std::unique_ptr<core::messaging::EABPostbus> {
            messaging::EABMailboxContext mailbox;
            mailbox.connection = &conn;
            mailbox.delivery = &delivery;
            mailbox.registry = reg.get();
            mailbox.aflev = mod.get();
            mailbox.mainWindow = win.get();
            mailbox.dbaseFolder = dbase;
            return messaging::CreateEABPostbusWindow(mailbox, qobject_cast<QWidget*>(owner));
        };
        core::messaging::setAuctionMessaging(factory);
        windows = std::make_unique<supplynotes::AVBriefFormFactory>(environment());
        mod->setNoteWindowFactory(windows.get());
        mod->setNoteWindow(nullptr);
        win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
        win->setListTable(lists.get());
        win->show();
    }

    void TearDown() override
    {
        win.reset();
        if (mod)
            mod->setNoteWindowFactory(nullptr);
        windows.reset();
        core::messaging::setAuctionMessaging({});
        if (lock)
            servers.clear();
        lock.reset();
        AVBriefFormTest::TearDown();
    }

    // A note of the auction with lots A and B as its window stores it, waiting in the outbox; sold tomorrow. A direct
    // delivery of one partij, as its window stores it.
    qint64 newNote(int veiling, const QString& number)
    {
        const qint64 id = openNew(veiling);
        fillValid(veiling);
        setNote("ABVOLGNR", number);
        if (veiling == 0)
            setNote("EANBUYER", Q_INT64_C(8712345678906));
        db::Dataset& p = mod->tbEditAVpartijen();
        p.post();
        if (veiling == 0) { // a direct delivery of one partij
            click("OKBtn");
        } else {
        p.append();
        p.fieldByName(QStringLiteral("PRODUCTCODE")).setValue(100);
        p.fieldByName(QStringLiteral("FUSTCODE")).setValue(kFust);
        p.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(5);
        p.fieldByName(QStringLiteral("AANTALPERFUST")).setValue(50);
        for (int n = 1; n <= 4; ++n)
            p.fieldByName(QStringLiteral("SK%1").arg(n)).clear();
        p.post();
        click("OKBtn");
        }
        EXPECT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
        endEdit();
        mod->setNoteWindow(nullptr);
        form.reset();
        const QDate tomorrow = QDate::currentDate().addDays(1);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET SELLDATE = :D, DELIVERYDATETIME = :T WHERE ID = :ID"),
                     {{QStringLiteral("D"), tomorrow}, {QStringLiteral("T"), QDateTime(tomorrow, QTime(6, 0))},
                      {QStringLiteral("ID"), id}});
        conn.commitRetaining();
        win->NotesChanged();
        return id;
    }

    // One run of the scheduler, as its timer starts it.
    void scheduledRun()
    {
        core::SendReceiveScheduler scheduler;
        scheduler.tick();
        EXPECT_EQ(scheduler.runCount(), 1);
        EXPECT_FALSE(core::SendReceiveBusy::isBusy());
    }

    // The note of id opened from the main window; during its window's life, step runs on it.
    void editInWindow(qint64 id, const std::function<void(QDialog&)>& step)
    {
        win->NotesChanged();
        db::Dataset& notes = mod->tbListAVbrieven();
        for (int row = 0; row < notes.recordCount(); ++row)
            if (notes.rowValue(row, notes.fieldIndex(QStringLiteral("ID"))).toLongLong() == id)
                win->notesGrid()->setCurrentSourceRow(row);
        ASSERT_EQ(notes.value(QStringLiteral("ID")).toLongLong(), id);
        bool ran = false;
        auto* poll = new QTimer(win.get());
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            ran = true;
            step(*dialog);
        });
        poll->start();
        win->EditAVB();
        EXPECT_TRUE(ran);
    }

    QVariant stored(qint64 id, const char* column)
    {
        return conn.scalar(QStringLiteral("SELECT %1 FROM AVBRIEVEN WHERE ID = :ID").arg(QLatin1String(column)),
                           {{QStringLiteral("ID"), id}});
    }
    QString position(qint64 id, int n) { return stored(id, "STATUS").toString().leftJustified(10).mid(n - 1, 1); }
    QStringList lotErrors(qint64 id)
    {
        QStringList texts;
        db::Statement st(conn, QStringLiteral("SELECT ERRORMESSAGES FROM AVPARTIJEN WHERE IDAVB = :ID ORDER BY PARTIJNR"));
        st.bind(QStringLiteral("ID"), id);
        st.execute();
        while (st.next())
            texts << st.value(0).asString();
        return texts;
    }

    // The auction's response to note number of supplier 12, sent today at time; lot "A" refused, or the note confirmed.
    QByteArray response(int veiling, const QString& number, const QTime& time, bool refuseLotA)
    {
        const char* sender = veiling == 1 ? "1" : veiling == 3 ? "2" : "6";
        const QString sent = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + time.toString(QStringLiteral("HHmm"));
        QString text = QStringLiteral("UNB+UNOA:2+%1:ZZ+8712345000009:14+260310:1200+R%2'\r\nUNH+1+APERAK:D:96A:UN:EAB001'\r\n"
                                      "BGM+313+RSP+9'\r\nDTM+137:%3:203'\r\nRFF+ACL:%4'\r\nNAD+MF+12:::91'\r\n")
                           .arg(QLatin1String(sender), time.toString(QStringLiteral("HHmm")), sent, number);
        if (refuseLotA)
            text += QStringLiteral("ERC+E12'\r\nRFF+ACL:%1:A'\r\nFTX+AAO+2+E12+Productcode onbekend:lot A'\r\n").arg(number);
        else
            text += QStringLiteral("ERC+000'\r\nRFF+ACL:%1'\r\n").arg(number);
        text += QStringLiteral("UNT+9+1'\r\nUNZ+1+R'");
        return kv::test::simpleMail(QStringLiteral("APERAK"), text.toLatin1());
    }

    // The auction's settlement of lot 1 of note number, sold tomorrow: 10 and 30 pieces to two buyers.
    QByteArray settlement(const QString& number)
    {
        kv::test::EdaLot lot;
        lot.avbnr = number;
        lot.date = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyyMMdd"));
        lot.purchases = {kv::test::buy(10, QStringLiteral("1.00")), kv::test::buy(30, QStringLiteral("2.00"))};
        const QStringList text = kv::test::edaMessage({lot}, kv::test::edaHeader(kv::test::nextEdaUnb(), QStringLiteral("12")));
        return kv::test::simpleMail(QStringLiteral("PTYVWD"), text.join(QStringLiteral("\r\n")).toLatin1());
    }

    QString dbase;
    kv::test::MailServers servers;
    std::unique_ptr<kv::test::MailServers::Lock> lock;
    std::unique_ptr<supplynotes::AVBriefFormFactory> windows;
    std::unique_ptr<core::TJQaflevform> win;
    int delivered = 0;
};

// The note window of every auction: its note was sent; while it is open the timer books the auction's answer.
// OK, with or without a change of the user, keeps the answer; Annuleer too, also after a print of the note.
TEST_F(RunWhileOpenTest, anAnswerBookedWhileTheWindowIsOpenStandsAfterOkAndAnnuleer)
{
    if (IsSkipped())
        return;
    enum Answer { RefuseLotA, Confirm, Settle };
    enum Change { Nothing, Remark, Replace, Test, Print };
    const struct
    {
        const char* what;
        int veiling;
        Answer answer;
        Change change; // what the user does after the booking
        bool ok;         // else Annuleer
    } cases[] = {
        {"FH Aalsmeer, lot A refused, OK without a change", 1, RefuseLotA, Nothing, true},
        {"FloraHolland, lot A refused, OK without a change", 3, RefuseLotA, Nothing, true},
        {"Plantion, lot A refused, OK without a change", 4, RefuseLotA, Nothing, true},
        {"FloraHolland, confirmed, OK without a change", 3, Confirm, Nothing, true},
        {"FloraHolland, lot A refused, a remark typed, OK", 3, RefuseLotA, Remark, true},
        {"FH Aalsmeer, confirmed, a remark typed, OK", 1, Confirm, Remark, true},
        {"FloraHolland, lot A refused, message code Vervang, OK", 3, RefuseLotA, Replace, true},
        {"Plantion, confirmed, Testbericht ticked, OK", 4, Confirm, Test, true},
        {"FH Aalsmeer, lot A refused, printed, OK", 1, RefuseLotA, Print, true},
        {"FloraHolland, confirmed, printed, Annuleer", 3, Confirm, Print, false},
        {"FloraHolland, lot A refused, a remark typed, Annuleer", 3, RefuseLotA, Remark, false},
        {"FH Aalsmeer, settled, OK without a change", 1, Settle, Nothing, true},
        {"FH Aalsmeer, settled, Testbericht ticked, OK", 1, Settle, Test, true},
        {"FH Aalsmeer, settled, printed, Annuleer", 1, Settle, Print, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Plantion's numbers have six digits, FloraHolland's and FH Aalsmeer's five.
        const QString number = QString::fromLatin1(c.veiling == 4 ? "5550%1" : "555%1").arg(++n, 2, 10, QLatin1Char('0'));
        const qint64 id = newNote(c.veiling, number);
        ASSERT_EQ(position(id, 2), QStringLiteral("1"));
        scheduledRun(); // sends it
        ASSERT_EQ(position(id, 2), QStringLiteral("2")) << dialogs.allTexts().join(u'|').toStdString();
        const int mailsSent = int(servers.sentMails().size());
        const QString reference = stored(id, "EABBERICHTID").toString();
        ASSERT_FALSE(reference.isEmpty());
        // The state the run books: position 2 for an answer (error, confirmed), position 5 for a settlement.
        const int bookedAt = c.answer == Settle ? 5 : 2;
        QString booked(QLatin1Char(c.answer == RefuseLotA ? '5' : '4'));

        editInWindow(id, [&](QDialog& note) {
            auto& window = dynamic_cast<supplynotes::TAVBriefForm&>(note);
            servers.deliver(QStringLiteral("answer-%1").arg(++delivered),
                            c.answer == Settle ? settlement(number) : response(c.veiling, number, QTime(12, 0), c.answer == RefuseLotA));
            scheduledRun();
            // The run booked it; the window is still open.
            if (c.answer == Settle)
                booked = position(id, bookedAt);
            EXPECT_NE(booked, QStringLiteral(" "));
            EXPECT_EQ(position(id, bookedAt), booked);
            EXPECT_EQ(servers.messagesLeft(), 0);
            switch (c.change) {
            case Nothing: break;
            case Remark: setNote("OPM", QStringLiteral("Extra kar")); break;
            case Replace: note.findChild<QGroupBox*>(QStringLiteral("BerichtCode"))->findChildren<QRadioButton*>().at(1)->click(); break;
            case Test: note.findChild<QCheckBox*>(QStringLiteral("TestEAB"))->click(); break;
            case Print: window.DocumentLeft(core::DocumentExit::Printed, {}, {}); break;
            }
            if (c.ok) {
                if (c.change != Replace)
                    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("reeds een origineel EAB"));
                else
                    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, QStringLiteral("opnieuw verzenden"));
                note.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
            } else {
                note.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
            }
            EXPECT_FALSE(note.isVisible()) << dialogs.allTexts().join(u'|').toStdString();
        });
        dialogs.verifyDone();

        EXPECT_EQ(position(id, bookedAt), booked);
        if (c.answer == Settle)
            EXPECT_EQ(position(id, 2), QStringLiteral("2"));
        EXPECT_EQ(position(id, 3), QString(QLatin1Char(c.change == Test ? '1' : ' ')));
        EXPECT_EQ(position(id, 4), QString(QLatin1Char(c.change == Replace ? '2' : '1')));
        EXPECT_EQ(lotErrors(id), c.answer == RefuseLotA ? QStringList({QStringLiteral("Fout E12: Productcode onbekend lot A"), QString()})
                                                        : QStringList({QString(), QString()}));
        if (c.answer == Settle)
            EXPECT_EQ(stored(id, "(SELECT COUNT(*) FROM AANKOPEN K JOIN AVPARTIJEN P ON P.ID = K.IDPARTIJ WHERE P.IDAVB = AVBRIEVEN.ID)").toInt(), 2);
        EXPECT_EQ(stored(id, "EABBERICHTID").toString(), reference);
        EXPECT_EQ(stored(id, "OPM").toString(), c.change == Remark && c.ok ? QStringLiteral("Extra kar") : QString());
        if (c.change == Print)
            EXPECT_EQ(position(id, 1), QStringLiteral("1"));
        // Nothing went to the outbox again: a next run sends nothing.
        scheduledRun();
        EXPECT_EQ(servers.sentMails().size(), mailsSent);
        EXPECT_EQ(position(id, bookedAt), booked);
    }
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

// A note waiting in the outbox while its window is open, of every auction and a direct delivery: the timer sends it.
// Whatever the user does next, the note stays sent with the reference of its mail, and it is not sent a second time;
// the window tells that it was sent before it stores or queues anything.
TEST_F(RunWhileOpenTest, aNoteSentWhileItsWindowIsOpenIsNotSentAgain)
{
    if (IsSkipped())
        return;
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREMAIL) VALUES (0, 12, 'kweker@example.nl')"));
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE, EMAIL) "
                                "VALUES (8712345678906, 'Bloemenhandel', 'B', 1, 'inkoop@koper.example')"));
    conn.commitRetaining();
    mod->tbEANkopersLU().refresh();
    enum Change { Remark, Print, Test, SendAgainRefused };
    const struct
    {
        const char* what;
        int veiling;
        Change change;
    } cases[] = {
        {"FH Aalsmeer, a remark typed", 1, Remark},
        {"FloraHolland, printed", 3, Print},
        {"Plantion, Testbericht ticked", 4, Test},
        {"FloraHolland, Zend pressed and its warning refused", 3, SendAgainRefused},
        {"direct delivery, printed", 0, Print},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString number = QString::fromLatin1(c.veiling == 4 ? "6660%1" : "666%1").arg(++n, 2, 10, QLatin1Char('0'));
        const qint64 id = newNote(c.veiling, number);
        if (c.veiling == 0) {
            // A direct delivery goes to its buyer with its text, put in the outbox by the window's send button.
            conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET EMAILSUBJECT = 'Nota', EMAILMEMO = 'Hierbij de nota.', STATUS = ' 1' WHERE ID = :ID"),
                         {{QStringLiteral("ID"), id}});
            conn.commitRetaining();
        }
        ASSERT_EQ(position(id, 2), QStringLiteral("1"));
        const int mailsBefore = int(servers.sentMails().size());
        editInWindow(id, [&](QDialog& note) {
            auto& window = dynamic_cast<supplynotes::TAVBriefForm&>(note);
            scheduledRun();
            EXPECT_EQ(position(id, 2), QStringLiteral("2"));
            EXPECT_EQ(servers.sentMails().size(), mailsBefore + 1) << dialogs.allTexts().join(u'|').toStdString();
            switch (c.change) {
            case Remark: setNote("OPM", QStringLiteral("Extra kar")); break;
            case Print: window.DocumentLeft(core::DocumentExit::Printed, {}, {}); break;
            case Test: note.findChild<QCheckBox*>(QStringLiteral("TestEAB"))->click(); break;
            case SendAgainRefused:
                // The window shows that the note left the outbox: it may be sent again, after the warning.
                EXPECT_TRUE(note.findChild<QPushButton*>(QStringLiteral("EABoutboxBtn"))->isEnabled());
                dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Cancel, QStringLiteral("reeds een origineel EAB"));
                note.findChild<QPushButton*>(QStringLiteral("EABoutboxBtn"))->click();
                break;
            }
            // An auction note: the window knows now that it was sent, and says so before OK stores anything.
            if (c.veiling != 0)
                dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("reeds een origineel EAB"));
            note.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
            EXPECT_FALSE(note.isVisible()) << dialogs.allTexts().join(u'|').toStdString();
            if (note.isVisible())
                note.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        });
        dialogs.verifyDone();
        EXPECT_EQ(position(id, 2), QStringLiteral("2"));
        EXPECT_FALSE(stored(id, "EABBERICHTID").toString().isEmpty() && c.veiling != 0);
        EXPECT_EQ(position(id, 1), QString(QLatin1Char(c.change == Print ? '1' : ' ')));
        EXPECT_EQ(position(id, 3), QString(QLatin1Char(c.change == Test ? '1' : ' ')));
        EXPECT_EQ(stored(id, "OPM").toString(), c.change == Remark ? QStringLiteral("Extra kar") : QString());
        scheduledRun();
        EXPECT_EQ(servers.sentMails().size(), mailsBefore + 1);
        EXPECT_EQ(position(id, 2), QStringLiteral("2"));
    }
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

} // namespace
