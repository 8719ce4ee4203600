// The EAB mailbox window receiving for real: responses and settlements fetched from the loopback
// POP3 server or read from files, booked in an embedded database.

#include "messaging/eabpostbus.h"
#include "messaging/eabreceiving.h"
#include "messaging/edabooking.h"
#include "messaging/orderspostbus.h"
#include "messaging/ui/connectprogressform.h"
#include "messaging/ui/eabpostbusform.h"
#include "platform/db/dataset.h"
#include "platform/progress.h"
#include "platform/ui/progressbox.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/messaging/edafixture.h"
#include "tests/messaging/mailboxfixture.h"
#include "tests/messaging/ordersfixture.h"
#include "tests/support/poprelay.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include "core/services/sendreceivebusy.h"

#include <functional>
#include <tuple>

using namespace kv;
using namespace kv::messaging;
using kv::test::buy;
using kv::test::EdaLot;
using kv::test::MailServers;

namespace {

// Builds an APERAK interchange whose RFF+ACL names note nr and whose ERC+000 is the line the tests
// use for a confirmed note. Segments are separated by CR LF, and the last one has no line break.
QByteArray response(const char* nr)
{
    return QByteArray("UNB+UNOA:2+1:ZZ+8712345000009:14+260310:1200+R9'\r\nUNH+1+APERAK:D:96A:UN:EAB001'\r\n"
                      "BGM+313+RSP9+9'\r\nDTM+137:202603101200:203'\r\nRFF+ACL:")
           + nr + "'\r\nNAD+MF+500:::91'\r\nERC+000'\r\nUNT+7+1'\r\nUNZ+1+R9'";
}

// Two purchases: 10 at 1.00 for the default buyer and 30 at 2.00 for buyer 1002. Booked, they read
// 10/10/1001 and 30/60/1002, and the lot price is 10 + 60 = 70.
EdaLot settledLot()
{
    EdaLot l;
    l.purchases = {buy(10, QStringLiteral("1.00")),
                   buy(30, QStringLiteral("2.00"), QStringLiteral("1"), QStringLiteral("1"), 1002, QStringLiteral("Plant BV"))};
    return l;
}

// Lines are joined with CR LF and encoded as Latin-1; no line break follows the last line.
QByteArray settlement(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")).toLatin1();
}

// One purchase of 5 at 1.00 for buyer 1001, with the last two buy() fields set to "1" and "prijs".
// Booked after settledLot, it raises the lot price from 70 to 75 and EDAQTY from 40 to 45, as the
// tests check.
QStringList correction(const QStringList& header = kv::test::edaHeader())
{
    EdaLot corr;
    corr.purchases = {buy(5, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1001, QStringLiteral("Bloem BV"),
                          QStringLiteral("1"), QStringLiteral("prijs"))};
    return kv::test::edaMessage({corr}, header);
}

class EABReceiveE2E : public kv::test::AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // A skipped or fatally failed base SetUp leaves nothing to build on, so the rows below are
        // not made.
        if (IsSkipped() || HasFatalFailure())
            return;
        conn.execute(QStringLiteral("UPDATE SETTINGS SET EDALEVDATEMARGIN = 5"));
        // The note the response answers (sent) and the one the settlement is for.
        responseNote = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                  "SELLDATE, ABTYPE, STATUS) VALUES (:L, 500, '12345', 1, '2026-03-11', 0, "
                                                  "' 2') RETURNING ID"),
                                   {{QStringLiteral("L"), listId}})
                           .toLongLong();
        // The response note has status " 2" and number 12345, which response("12345") names. This
        // gives it one lot.
        conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                    "VALUES (:A, 1, 100, 2, 50)"),
                     {{QStringLiteral("A"), responseNote}});
        // The settled note gets grower 1234, sell date 2026-12-12 and product type 2. Its lots get
        // 10 per container, 10 per bunch and inspection code C.
        settledNote = addNote(1, QStringLiteral("00123"), 2);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 1234, SELLDATE = '2026-12-12', PRODUCTTYPE = 2 "
                                    "WHERE ID = :ID"),
                     {{QStringLiteral("ID"), settledNote}});
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET AANTALPERFUST = 10, PERBOS = 10, KEURCODE1 = 'C' WHERE IDAVB = :ID"),
                     {{QStringLiteral("ID"), settledNote}});
        // Lot 1 of the settled note is the lot every settlement here books into; the helpers below
        // read it by this ID.
        settledLot1 = scalar(QStringLiteral("SELECT ID FROM AVPARTIJEN WHERE IDAVB = %1 AND PARTIJNR = 1").arg(settledNote))
                          .toLongLong();
        // Commits the setup rows while keeping the transaction open for the rest of the test.
        conn.commitRetaining();

        // The mailbox stores received texts under this folder (EABresp, EDAs and their
        // subfolders), which filesIn reads.
        dbase = m_dir.filePath(QStringLiteral("dbase"));
        QDir().mkpath(dbase);
        // Unlike the form fixture, ReadMessages is true here, so runs also fetch over POP3.
        auto set = [this](const char* key, const QVariant& v) { delivery.setValue(QLatin1String(key), v); };
        set("EDIhost", QStringLiteral("localhost"));
        set("SMTPportnr", servers.smtpPort);
        set("EDIpop", QStringLiteral("localhost"));
        set("POPportnr", servers.popPort);
        set("EDIUserID", servers.popUser);
        set("EDIPassword", servers.popPassword);
        set("ReadMessages", true);
        set("EDIfrom", QStringLiteral("kweker@example.nl"));
    }

    std::unique_ptr<TEABpostbusform> window()
    {
        // The postbus is built here and not taken from a fixture. Receiving is enabled with the
        // module and the dbase folder, and the UIDL file lives in dbase.
        auto logic = std::make_unique<EABPostbus>(conn, delivery, reg.get(), QDir(dbase).filePath(QStringLiteral("received.uidl")));
        logic->enableReceiving(*mod, dbase);
        auto w = std::make_unique<TEABpostbusform>(std::move(logic), reg.get());
        w->show();
        QApplication::processEvents();
        return w;
    }

    bool serversUp()
    {
        // hold() returns null when the servers are down. The lock is kept until TearDown, so the
        // servers stay this test's for its whole length.
        lock = servers.hold();
        return lock != nullptr;
    }
    void TearDown() override
    {
        // The servers are emptied only when this test held them, and the lock is released before
        // the base fixture tears down.
        if (lock)
            servers.clear();
        lock.reset();
        AflevDModTest::TearDown();
    }

    void sendReceive(TEABpostbusform& w)
    {
        w.findChild<QPushButton*>(QStringLiteral("ButtonSendReceive"))->click();
        // Lets work that the run queued finish before the test reads the database or the log.
        QApplication::processEvents();
    }
    // The settlement of the note's first lot, received and booked.
    void bookFirstSettlement()
    {
        // The settlement is booked by a window of its own, destroyed at the end of the statement.
        // The ASSERT returns only from this helper, so callers check HasFatalFailure before going
        // on.
        servers.deliver(QStringLiteral("a-eda"),
                        kv::test::simpleMail(QStringLiteral("PTYVWD"), settlement(kv::test::edaMessage({settledLot()}))));
        sendReceive(*window());
        ASSERT_DOUBLE_EQ(partijPrijs(), 70);
    }
    static QString memo(TEABpostbusform& w) { return w.findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))->toPlainText(); }

    // IDs are integers formatted into the SQL, so no binding is needed for these reads.
    QString noteStatus(qint64 id) { return scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = %1").arg(id)).toString(); }
    double partijPrijs() { return scalar(QStringLiteral("SELECT PARTIJPRIJS FROM AVPARTIJEN WHERE ID = %1").arg(settledLot1)).toDouble(); }
    int edaQty() { return scalar(QStringLiteral("SELECT EDAQTY FROM AVPARTIJEN WHERE ID = %1").arg(settledLot1)).toInt(); }
    // "AANTAL/TOTPRIJS/KOPERNR" of the first lot's purchases.
    QStringList purchases()
    {
        // Ordered by ID, so the purchases come in the order they were booked, for example
        // "10/10/1001" then "30/60/1002".
        db::Statement st(conn, QStringLiteral("SELECT AANTAL, TOTPRIJS, KOPERNR FROM AANKOPEN WHERE IDPARTIJ = :L ORDER BY ID"));
        st.bind(QStringLiteral("L"), settledLot1);
        st.execute();
        QStringList out;
        while (st.next())
            out << QStringLiteral("%1/%2/%3").arg(st.value(0).asInt()).arg(st.value(1).asDouble()).arg(st.value(2).asInt());
        return out;
    }
    qint64 lot2() { return scalar(QStringLiteral("SELECT ID FROM AVPARTIJEN WHERE IDAVB = %1 AND PARTIJNR = 2").arg(settledNote)).toLongLong(); }
    int purchaseCount(qint64 lot) { return scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE IDPARTIJ = %1").arg(lot)).toInt(); }
    int edaQtyOf(qint64 lot) { return scalar(QStringLiteral("SELECT EDAQTY FROM AVPARTIJEN WHERE ID = %1").arg(lot)).toInt(); }
    QStringList filesIn(const QString& sub) const
    {
        // Files only, sorted by name, so the lists compare stably.
        return QDir(QDir(dbase).filePath(sub)).entryList(QDir::Files, QDir::Name);
    }
    // The state after both the response and the first settlement: the response note's second
    // character is 4, two purchases, price 70, and EDAQTY 10 + 30 = 40.
    void expectBooked()
    {
        EXPECT_EQ(noteStatus(responseNote).mid(1, 1), QStringLiteral("4"));
        EXPECT_EQ(purchases(), (QStringList{QStringLiteral("10/10/1001"), QStringLiteral("30/60/1002")}));
        EXPECT_DOUBLE_EQ(partijPrijs(), 70);
        EXPECT_EQ(edaQty(), 40);
        EXPECT_NE(scalar(QStringLiteral("SELECT EDAMEMO FROM AVPARTIJEN WHERE ID = %1").arg(settledLot1)).toString().indexOf(
                      QStringLiteral("Status : Definitief")),
                  -1);
    }

    QString dbase;
    qint64 responseNote = 0;
    qint64 settledNote = 0;
    qint64 settledLot1 = 0;
    MailServers servers;
    std::unique_ptr<MailServers::Lock> lock;
};

TEST_F(EABReceiveE2E, sendReceiveFetchesBooksAndEmptiesTheMaildir)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    servers.deliver(QStringLiteral("a-resp"), kv::test::simpleMail(QStringLiteral("APERAK"), response("12345")));
    servers.deliver(QStringLiteral("b-eda"),
                    kv::test::simpleMail(QStringLiteral("PTYVWD"), settlement(kv::test::edaMessage({settledLot()}))));
    auto w = window();
    sendReceive(*w);

    const QString log = memo(*w);
    expectBooked();
    EXPECT_EQ(servers.messagesLeft(), 0) << log.toStdString();
    // The response is stored under its note number. The settlement is stored under the note number
    // padded to six digits, so 00123 becomes 000123.txt.
    EXPECT_EQ(filesIn(QStringLiteral("EABresp/FHA")), QStringList{QStringLiteral("12345.txt")});
    EXPECT_EQ(filesIn(QStringLiteral("EDAs/FHA")), QStringList{QStringLiteral("000123.txt")});
    EXPECT_TRUE(log.contains(QStringLiteral("Elektronisch dagafschrift (EDA) ontvangen van FH Aalsmeer\nvoor partij 1 in "
                                            "aanvoerbrief 00123\nis verwerkt in 00123 partij 1")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Er zijn 1 nieuwe EAB response berichten ontvangen.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Er zijn 1 nieuwe EDA elektronische dagafschrift berichten ontvangen.")));
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

    const QString screenshots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        // For the screenshot, the tab holding MemoInfo is brought forward.
        auto* pages = w->findChild<QTabWidget*>();
        for (int i = 0; pages && i < pages->count(); ++i)
            if (pages->widget(i)->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo")))
                pages->setCurrentIndex(i);
        w->resize(1000, 520);
        QApplication::processEvents();
        w->grab().save(screenshots + QStringLiteral("/eab-ontvangen.png"));
    }
}

TEST_F(EABReceiveE2E, theSameTextsReadFromFiles)
{
    const QString picked = m_dir.filePath(QStringLiteral("picked"));
    QDir().mkpath(picked);
    // Writes the texts to a folder outside dbase, so they can be picked from there as a user
    // would.
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(QDir(picked).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("antwoord.txt", response("12345"));
    write("dagafschrift.txt", settlement(kv::test::edaMessage({settledLot()})));
    // A text of 201 days ago in a message folder goes when the window is made; a recent one stays.
    QDir().mkpath(QDir(dbase).filePath(QStringLiteral("EDAs/FH")));
    // Both files go into a message folder; only oud.txt has its time moved back 201 days. The file
    // is flushed before setFileTime, so that no pending write at close sets the modification time
    // again.
    for (const char* name : {"EDAs/FH/oud.txt", "EDAs/FH/nieuw.txt"}) {
        QFile f(QDir(dbase).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("UNB'");
        f.flush();
        if (QByteArray(name).contains("oud"))
            f.setFileTime(QDateTime::currentDateTime().addDays(-201), QFileDevice::FileModificationTime);
    }

    auto w = window();
    // Only the recent file is left once the window has been made, and the EABresp folder exists
    // already.
    EXPECT_EQ(filesIn(QStringLiteral("EDAs/FH")), QStringList{QStringLiteral("nieuw.txt")});
    EXPECT_TRUE(QFileInfo(QDir(dbase).filePath(QStringLiteral("EABresp"))).isDir());
    auto* button = w->findChild<QPushButton*>(QStringLiteral("FromfileBtn"));
    // With receiving enabled, reading from file is possible, unlike in the form tests.
    ASSERT_TRUE(button && button->isEnabled());
    auto* menu = w->findChild<QMenu*>(QStringLiteral("FromFilemenu"));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("EAB &response"), QStringLiteral("&EDA")}));

    struct Asked
    {
        QString title;
        QString folder;
        QStringList filters;
    };
    QList<Asked> asked;
    QStringList answer;
    // Each file dialog is recorded with its title, start folder and filters, and answered with
    // whatever answer holds at that moment. Every dialog must allow picking several existing
    // files.
    w->setOpenFiles([&](QFileDialog& d) {
        asked << Asked{d.windowTitle(), d.directory().absolutePath(), d.nameFilters()};
        EXPECT_EQ(d.fileMode(), QFileDialog::ExistingFiles);
        return answer;
    });
    // The response is read through EABresponse1 and the settlement through EDA1, each from the
    // picked folder.
    answer = {QDir(picked).filePath(QStringLiteral("antwoord.txt"))};
    menu->findChild<QAction*>(QStringLiteral("EABresponse1"))->trigger();
    answer = {QDir(picked).filePath(QStringLiteral("dagafschrift.txt"))};
    menu->findChild<QAction*>(QStringLiteral("EDA1"))->trigger();
    expectBooked();
    // Cancelled: nothing read; the dialog now starts where the last file was.
    answer.clear();
    menu->findChild<QAction*>(QStringLiteral("EABresponse1"))->trigger();

    // Two reads and the cancelled one make three dialogs.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0].title, QStringLiteral("Open text bestand met EAB response bericht"));
    EXPECT_EQ(asked[0].folder, QDir(dbase).filePath(QStringLiteral("EABresp")));
    EXPECT_EQ(asked[1].title, QStringLiteral("Open text bestand met EDA (Electronisch Dagafschrift) bericht"));
    EXPECT_EQ(asked[1].folder, QDir(dbase).filePath(QStringLiteral("EDAs")));
    EXPECT_EQ(asked[0].filters, (QStringList{QStringLiteral("Tekst bestanden (*.TXT *.txt)"), QStringLiteral("Alle bestanden (*)")}));
    // After the two reads, the cancelled dialog starts in the picked folder.
    EXPECT_EQ(asked[2].folder, picked);
    // Files read this way stay where they are.
    EXPECT_TRUE(filesIn(QStringLiteral("EABresp/FHA")).isEmpty());
    // The files were not copied into the FHA folders, as received mails are.
    EXPECT_TRUE(filesIn(QStringLiteral("EDAs/FHA")).isEmpty());
    EXPECT_TRUE(memo(*w).contains(QStringLiteral("is verwerkt in 00123 partij 1")));
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

TEST_F(EABReceiveE2E, aCorrectionFetchedAgainAfterALostQuitIsNotBookedTwice)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    bookFirstSettlement();
    if (HasFatalFailure())
        return;

    servers.deliver(QStringLiteral("b-correctie"), kv::test::simpleMail(QStringLiteral("PTYVWD correctie"), settlement(correction())));
    {
        // The relay sits between the mailbox and the POP3 server and cuts the link once. Here that
        // happens after the correction was fetched.
        kv::test::PopRelay cutter(servers.popPort, {true, -1, -1});
        ASSERT_GT(cutter.port(), 0);
        delivery.setValue(QStringLiteral("POPportnr"), cutter.port());
        auto w = window();
        sendReceive(*w);
        EXPECT_EQ(cutter.cuts(), 1) << memo(*w).toStdString();
    }
    // The correction was booked on the first try: 70 + 5 = 75.
    EXPECT_DOUBLE_EQ(partijPrijs(), 75);
    EXPECT_EQ(servers.messagesLeft(), 1); // the link went before the server removed it

    delivery.setValue(QStringLiteral("POPportnr"), servers.popPort);
    {
        auto w = window();
        sendReceive(*w);
        // Fetched again over a whole link: the price stays 75, the lot has three purchases (two
        // from the first settlement, one from the correction), and the mail is now removed.
        EXPECT_DOUBLE_EQ(partijPrijs(), 75);
        EXPECT_EQ(purchases().size(), 3);
        EXPECT_EQ(servers.messagesLeft(), 0);
        EXPECT_TRUE(memo(*w).contains(QStringLiteral("Er zijn 0 nieuwe EDA elektronische dagafschrift berichten ontvangen.")))
            << memo(*w).toStdString();
    }

    // A correction booked only in part (one of its notes is unknown) was removed from the server
    // all the same: fetched again, it is not booked again either.
    QStringList partly = correction();
    // A lot of unknown note 999 is put before the last two lines, UNT and UNZ, so it sits inside
    // the message.
    EdaLot unknown;
    unknown.avbnr = QStringLiteral("999");
    partly.insert(partly.size() - 2, kv::test::edaLot(unknown).join(QStringLiteral("\r\n")));
    // Set false for the partly booked correction.
    delivery.setValue(QStringLiteral("UnknownOverveilen"), false);
    servers.deliver(QStringLiteral("c-correctie"), kv::test::simpleMail(QStringLiteral("PTYVWD correctie"), settlement(partly)));
    // First with the link cut, then whole. Both times the price is 75 + 5 = 80, so the second
    // fetch books nothing again. Only the whole link removes the mail.
    for (const bool cut : {true, false}) {
        kv::test::PopRelay cutter(servers.popPort, {true, -1, -1});
        delivery.setValue(QStringLiteral("POPportnr"), cut ? cutter.port() : servers.popPort);
        auto w = window();
        sendReceive(*w);
        EXPECT_EQ(cutter.cuts(), cut ? 1 : 0);
        EXPECT_DOUBLE_EQ(partijPrijs(), 80) << "cut " << cut << memo(*w).toStdString();
        EXPECT_EQ(servers.messagesLeft(), cut ? 1 : 0);
    }
    // Two purchases from the first settlement and one from each correction.
    EXPECT_EQ(purchases().size(), 4);
}

// Picks the candidate lot with this ID.
class PickLot : public OverVeilAVBChooser
{
public:
    // Counts its calls, fills the candidate query with the chooser's refresh, and picks the row
    // whose ID is lotId. It returns whether that row was found.
    bool choose(const OverVeilRequest& r, db::Dataset& query) override
    {
        ++asked;
        RefreshOverVeilQuery(query, 2, true, r.EDAVeilingNrField, r.EDAQtyField, r.EDADateField);
        return query.locate({QStringLiteral("ID")}, {lotId});
    }
    qint64 lotId = 0;
    int asked = 0;
};

TEST_F(EABReceiveE2E, anOverAuctionedLotGoesThroughTheWindowsDialog)
{
    EdaLot unknown;
    unknown.avbnr = QStringLiteral("999");
    unknown.purchases = {buy(7, QStringLiteral("2.00"))};
    const QString file = m_dir.filePath(QStringLiteral("overgeveild.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(settlement(kv::test::edaMessage({unknown})));
    }
    auto w = window();
    // Every file dialog is answered with the one settlement file, without showing it.
    w->setOpenFiles([&](QFileDialog&) { return QStringList{file}; });
    auto* read = w->findChild<QAction*>(QStringLiteral("EDA1"));

    // The window's own dialog comes up; closed without a choice, nothing is booked.
    QString shownTitle;
    // Polls every 20 ms for the window's own over-auction dialog. It records the dialog's title
    // and rejects it, which is the same as closing it without a choice.
    QTimer closer;
    QElapsedTimer waiting;
    waiting.start();
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Whatever else holds the test up is closed too, so that it fails instead of hanging.
        if (waiting.elapsed() > 10000)
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
        // Only a visible dialog with this object name counts, so other top-level widgets are left
        // alone.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<QDialog*>(top);
                form && form->isVisible() && form->objectName() == QLatin1String("OverVeilAVBForm")) {
                shownTitle = form->windowTitle();
                form->reject();
            }
    });
    closer.start(20);
    // Yes to the question whether the unknown lot should be dealt with.
    dialogs.expect(ui::Button::Yes | ui::Button::No | ui::Button::Abort, ui::Button::Yes, QStringLiteral("niet gevonden"));
    read->trigger();
    // The poller stops once the read is over, so it does not touch the later dialogs.
    closer.stop();
    EXPECT_EQ(shownTitle, QStringLiteral("Verwerk Overgeveilde partij"));
    EXPECT_TRUE(memo(*w).contains(QStringLiteral("Verwerken overgeveilde partij afgebroken")));

    // A chosen lot gets the purchase.
    PickLot pick;
    // The chooser picks lot 2 of the settled note.
    pick.lotId = scalar(QStringLiteral("SELECT ID FROM AVPARTIJEN WHERE IDAVB = %1 AND PARTIJNR = 2").arg(settledNote)).toLongLong();
    w->setOverVeilChooser(&pick);
    dialogs.expect(ui::Button::Yes | ui::Button::No | ui::Button::Abort, ui::Button::Yes, QStringLiteral("niet gevonden"));
    // After Yes to the unknown lot, Ok to booking it as over-auctioned.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("als overgeveild verwerken"));
    read->trigger();
    dialogs.verifyDone();
    // With a chooser set, the window's own dialog is not shown: the chooser is asked once.
    EXPECT_EQ(pick.asked, 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE IDPARTIJ = %1").arg(pick.lotId)).toInt(), 1);
    // The settled note's fifth character becomes 3 once it takes the over-auctioned purchase.
    EXPECT_EQ(noteStatus(settledNote).mid(4, 1), QStringLiteral("3"));
    w->setOverVeilChooser(nullptr);
}

TEST_F(EABReceiveE2E, aScheduledRunAnswersEveryQuestionItselfAndLogsItsErrors)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    // With manual error processing on, the run would ask about errors; the scheduled run must
    // answer these questions itself.
    delivery.setValue(QStringLiteral("ManualEDIErrorProcessing"), true);
    // A copy of the settled lot under unknown note 999, sent in one message with the known lot.
    EdaLot unknown = settledLot();
    unknown.avbnr = QStringLiteral("999");
    servers.deliver(QStringLiteral("a-eda"),
                    kv::test::simpleMail(QStringLiteral("PTYVWD"), settlement(kv::test::edaMessage({unknown, settledLot()}))));
    // A response of an unknown sender: its error, the store question and the server question.
    servers.deliver(QStringLiteral("b-resp"),
                    kv::test::simpleMail(QStringLiteral("APERAK"),
                                         QByteArray("UNB+UNOA:2+QQ:ZZ+8712345000009:14+260310:1200+R9'\r\n"
                                                    "UNH+1+APERAK:D:96A:UN:EAB001'\r\nUNT+2+1'\r\nUNZ+1+R9'")));
    auto w = window();
    {
        const kv::core::SendReceiveBusy::Scope busy;
        // Both the preparation and the run happen inside the busy scope, as under the scheduler.
        // The false passed to SendReceive is the value the scheduled path uses here.
        w->prepareScheduledRun();
        w->SendReceive(QStringLiteral("Auto zenden en ontvangen"), false);
    }
    // No box at all: nothing waits for a user while the POP3 session is open.
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    const QString log = memo(*w);
    EXPECT_TRUE(log.contains(QStringLiteral("Warning EDI 5"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot determine VeilingNr"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Error EDI 12eda"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Error EDI 12eab"))) << log.toStdString();
    EXPECT_DOUBLE_EQ(partijPrijs(), 70); // the known lot is booked
    EXPECT_EQ(servers.messagesLeft(), 2); // neither was wholly handled: both stay for a retry
}

// Answers from the scripted dialogs; before each, probe runs while the box is "open".
class ProbingDialogs : public ui::Dialogs
{
public:
    // Runs the probe before each shown message and then forwards it. Input boxes are forwarded
    // without a probe.
    ProbingDialogs(ui::Dialogs& inner, std::function<void()> probe) : m_inner(inner), m_probe(std::move(probe)) {}
    ui::Button show(const ui::Message& message) override
    {
        if (m_probe)
            m_probe();
        return m_inner.show(message);
    }
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) override
    {
        return m_inner.inputBox(caption, prompt, defaultText);
    }

private:
    ui::Dialogs& m_inner;
    std::function<void()> m_probe;
};

TEST_F(EABReceiveE2E, readingFilesIsARunThatNothingStartsIntoWhileItsBoxesAreOpen)
{
    EdaLot unknown;
    unknown.avbnr = QStringLiteral("999");
    unknown.purchases = {buy(7, QStringLiteral("2.00"))};
    const QString file = m_dir.filePath(QStringLiteral("overgeveild.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(settlement(kv::test::edaMessage({unknown})));
    }
    auto w = window();
    // The file dialog is answered with the over-auctioned settlement, so the read stops at the
    // unknown-note question.
    w->setOpenFiles([&](QFileDialog&) { return QStringList{file}; });
    auto* sendReceiveButton = w->findChild<QPushButton*>(QStringLiteral("ButtonSendReceive"));
    ASSERT_TRUE(sendReceiveButton->isEnabled());

    struct Seen
    {
        bool buttonEnabled = true;
        bool running = false;
        bool busy = false;
        bool readAgain = true;
        bool bookAgain = true;
        QString lotKept;
    } seen;
    // The probe runs at the first question only; later boxes pass straight through.
    bool probed = false;
    ProbingDialogs probing(dialogs, [&] {
        if (probed)
            return;
        probed = true;
        // Taken while the read's question is open: the button state, the postbus' running flag and
        // the global busy flag.
        seen.buttonEnabled = sendReceiveButton->isEnabled();
        seen.running = w->postbus().isRunning();
        seen.busy = kv::core::SendReceiveBusy::isBusy();
        // A receive started from here (the scheduler's timer, a click) would reuse the reader's state.
        w->SendReceive(QStringLiteral("Verzenden&Ontvangen"), true);
        // Another settlement, given to the reader and then to the booking while the first read is
        // still in progress.
        QStringList other = kv::test::edaMessage({settledLot()});
        // The reader refuses the new text and the booking refuses to book. The reader still holds
        // the first file's lot, 999 padded to 000999.
        seen.readAgain = w->postbus().edaReader()->ReadEDA(other);
        seen.bookAgain = w->postbus().edaBooking()->BookEDA(false);
        seen.lotKept = w->postbus().edaReader()->EDAs().value(0).AVBnr;
    });
    // The probing dialogs stand in front of the fixture's scripted ones until the end of the test.
    const ui::ScopedDialogs scoped(&probing);
    // Abort ends the read at its first question.
    dialogs.expect(ui::Button::Yes | ui::Button::No | ui::Button::Abort, ui::Button::Abort, QStringLiteral("niet gevonden"));
    w->findChild<QAction*>(QStringLiteral("EDA1"))->trigger();
    dialogs.verifyDone();

    ASSERT_TRUE(probed);
    EXPECT_FALSE(seen.buttonEnabled);
    EXPECT_TRUE(seen.running);
    EXPECT_TRUE(seen.busy);
    EXPECT_FALSE(seen.readAgain);
    EXPECT_FALSE(seen.bookAgain);
    EXPECT_EQ(seen.lotKept, QStringLiteral("000999"));
    // The second settlement left no purchase on the settled lot.
    EXPECT_TRUE(purchases().isEmpty()); // nothing of the other settlement was booked
    // Afterwards all is back.
    EXPECT_TRUE(sendReceiveButton->isEnabled());
    EXPECT_FALSE(w->postbus().isRunning());
    EXPECT_FALSE(kv::core::SendReceiveBusy::isBusy());
}


TEST_F(EABReceiveE2E, aSettlementCutShortInItsDownloadIsNotStoredBookedOrDeleted)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    // Lot 2 comes after some 35 kB of lot 1: a link that breaks after 30 kB brings part of lot 1 only.
    EdaLot first = settledLot();
    // 400 more purchases of 1 at 0.10 make lot 1 long enough to reach past the point where the
    // relay cuts.
    for (int i = 0; i < 400; ++i)
        first.purchases << buy(1, QStringLiteral("0.10"));
    EdaLot second;
    second.partij = QStringLiteral("2");
    second.purchases = {buy(4, QStringLiteral("3.00"))};
    const QByteArray text = settlement(kv::test::edaMessage({first, second}));
    // Lot 2 begins beyond 32000 bytes, so a cut at 30000 comes before any of it.
    ASSERT_GT(text.indexOf("PGI+1+2:::"), 32000);
    servers.deliver(QStringLiteral("a-eda"), kv::test::simpleMail(QStringLiteral("PTYVWD"), text));
    {
        // These relay options cut the link once, after 30000 bytes of the download.
        kv::test::PopRelay relay(servers.popPort, {false, 30000, -1});
        delivery.setValue(QStringLiteral("POPportnr"), relay.port());
        auto w = window();
        sendReceive(*w);
        // The relay cut once; the log names the incomplete message.
        EXPECT_EQ(relay.cuts(), 1);
        // Named in the log; no box holds up the run.
        EXPECT_TRUE(memo(*w).contains(QStringLiteral("Bericht 1 is niet volledig ontvangen"))) << memo(*w).toStdString();
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    }
    // Neither lot was booked from the partial text, nothing was stored, and the mail is still on
    // the server.
    EXPECT_TRUE(purchases().isEmpty());
    EXPECT_EQ(purchaseCount(lot2()), 0);
    EXPECT_TRUE(filesIn(QStringLiteral("EDAs/FHA")).isEmpty());
    EXPECT_EQ(servers.messagesLeft(), 1);

    // The next run gets all of it.
    dialogs.clear();
    // The fixture's port again, for the run that gets the whole message.
    delivery.setValue(QStringLiteral("POPportnr"), servers.popPort);
    sendReceive(*window());
    // 2 purchases from settledLot plus the 400 added: 402.
    EXPECT_EQ(purchaseCount(settledLot1), 402);
    EXPECT_EQ(purchaseCount(lot2()), 1);
    EXPECT_EQ(servers.messagesLeft(), 0);
}

TEST_F(EABReceiveE2E, aSettlementWithoutItsLastLineBreakIsReadAndTheMailsBehindItToo)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    // The mail's text ends in the settlement's last segment, without a line break.
    servers.deliver(QStringLiteral("a-eda"), "From: edi@veiling.example\r\nSubject: PTYVWD\r\n\r\n"
                                                 + settlement(kv::test::edaMessage({settledLot()})));
    // A normal mail behind the unterminated one must also be read.
    servers.deliver(QStringLiteral("b-resp"), kv::test::simpleMail(QStringLiteral("APERAK"), response("12345")));
    auto w = window();
    sendReceive(*w);
    expectBooked();
    // Both mails were handled and removed.
    EXPECT_EQ(servers.messagesLeft(), 0) << memo(*w).toStdString();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

TEST_F(EABReceiveE2E, aMailWithAnAttachmentThatWasNotReadStaysOnTheServer)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    // Two responses, each its own attachment of one mail, and two settlements in a second mail.
    servers.deliver(QStringLiteral("a-resp"),
                    kv::test::attachmentMail(QStringLiteral("APERAK"), {{QStringLiteral("antwoord1.edi"), response("12345")},
                                                                        {QStringLiteral("antwoord2.edi"), response("12346")}}));
    servers.deliver(QStringLiteral("b-eda"),
                    kv::test::attachmentMail(QStringLiteral("PTYVWD"),
                                             {{QStringLiteral("eda1.edi"), settlement(kv::test::edaMessage({settledLot()}))},
                                              {QStringLiteral("eda2.edi"), settlement(correction())}}));
    auto w = window();
    sendReceive(*w);
    // The first attachment of each is read and booked; the second is kept beside it for reading from file.
    expectBooked();
    // Both mails stay on the server because each has an attachment that was not read.
    EXPECT_EQ(servers.messagesLeft(), 2) << memo(*w).toStdString();
    const QString log = memo(*w);
    EXPECT_TRUE(log.contains(QStringLiteral("E-mail 1 heeft een bijlage die niet is gelezen"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("antwoord2.edi"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("eda2.edi"))) << log.toStdString();
    // The unread attachments are kept in dbase under their names with .txt added.
    EXPECT_TRUE(QFileInfo::exists(QDir(dbase).filePath(QStringLiteral("EABresp/antwoord2.edi.txt"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(dbase).filePath(QStringLiteral("EDAs/eda2.edi.txt"))));
    // Each shows in "Vanuit Bestand" under the first filter of its dialog.
    for (const auto& [dialog, folder, file] : {std::tuple{"EABrespOpenDialog", "EABresp", "antwoord2.edi.txt"},
                                               std::tuple{"OpenDialog1", "EDAs", "eda2.edi.txt"}}) {
        // The dialog's first filter is cut to the patterns between the parentheses and split at
        // spaces, for example "(*.TXT *.txt)" gives *.TXT and *.txt. The listing is
        // case-sensitive, so the kept file must match one pattern exactly.
        const QString first = w->findChild<QFileDialog*>(QLatin1String(dialog))->nameFilters().value(0);
        const QStringList patterns = first.section(u'(', 1).section(u')', 0, 0).split(u' ', Qt::SkipEmptyParts);
        EXPECT_TRUE(QDir(QDir(dbase).filePath(QLatin1String(folder))).entryList(patterns, QDir::Files | QDir::CaseSensitive).contains(QLatin1String(file)))
            << dialog;
    }

    // The next run books nothing twice and leaves both.
    dialogs.clear();
    // The second run books nothing twice (price still 70) and both mails stay.
    sendReceive(*window());
    EXPECT_DOUBLE_EQ(partijPrijs(), 70);
    EXPECT_EQ(servers.messagesLeft(), 2);
}

TEST_F(EABReceiveE2E, theFirstEdifactTextOfAMailIsReadAndTheRestSetAside)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    using kv::test::MailPart;
    // A small PDF: an attachment that holds no EDIFACT.
    const QByteArray pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    struct Case
    {
        const char* name;
        QByteArray mail;
        int mailsLeft;
        QString logged;
        QString file; // in EABresp
        // The PDF case sets text false, so it skips the filter check.
        bool text = true; // a text to read: "Vanuit Bestand" shows it under its first filter
    };
    const Case cases[] = {
        {"a PDF before the response",
         kv::test::mixedMail(QStringLiteral("APERAK"), "Zie bijlagen",
                             {{QStringLiteral("antwoord.pdf"), pdf, "application/pdf"}, {QStringLiteral("antwoord.edi"), response("12345")}}),
         0, QStringLiteral("E-mail 1 heeft een bijlage zonder EDIFACT bericht (antwoord.pdf)"), QStringLiteral("antwoord.pdf"), false},
        {"a response in the body and another attached",
         kv::test::mixedMail(QStringLiteral("APERAK"), response("12346"), {{QStringLiteral("antwoord.edi"), response("12345")}}), 1,
         QStringLiteral("E-mail 1 heeft een tekst die niet is gelezen: e-mail.txt"), QStringLiteral("e-mail.txt")},
        {"a second response attached",
         kv::test::attachmentMail(QStringLiteral("APERAK"), {{QStringLiteral("antwoord.edi"), response("12345")},
                                                             {QStringLiteral("tweede.edi"), response("12346")}}),
         1, QStringLiteral("E-mail 1 heeft een bijlage die niet is gelezen: tweede.edi.txt"), QStringLiteral("tweede.edi.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servers.clear();
        // Each case starts with the response note back at " 2" and no EABresp folder, so the
        // stored file found is this case's own.
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = ' 2' WHERE ID = :ID"), {{QStringLiteral("ID"), responseNote}});
        conn.commitRetaining();
        QDir(QDir(dbase).filePath(QStringLiteral("EABresp"))).removeRecursively();
        servers.deliver(QStringLiteral("a-resp"), c.mail);
        auto w = window();
        sendReceive(*w);
        // The attached response is read and booked.
        EXPECT_EQ(noteStatus(responseNote).mid(1, 1), QStringLiteral("4"));
        // Only the PDF case lets its mail go. The others keep theirs, since a second text was not
        // read.
        EXPECT_EQ(servers.messagesLeft(), c.mailsLeft);
        EXPECT_TRUE(memo(*w).contains(c.logged)) << memo(*w).toStdString();
        EXPECT_TRUE(QFileInfo::exists(QDir(dbase).filePath(QStringLiteral("EABresp/") + c.file)));
        if (c.text) {
            const QString first = w->findChild<QFileDialog*>(QStringLiteral("EABrespOpenDialog"))->nameFilters().value(0);
            const QStringList patterns = first.section(u'(', 1).section(u')', 0, 0).split(u' ', Qt::SkipEmptyParts);
            EXPECT_TRUE(QDir(QDir(dbase).filePath(QStringLiteral("EABresp"))).entryList(patterns, QDir::Files | QDir::CaseSensitive).contains(c.file))
                << first.toStdString();
        }
    }
}

TEST_F(EABReceiveE2E, aSettlementForANoteWhoseSendingFailedIsNamedWithWhereItsTextLies)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    // The settled note's second character is 3.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = ' 3' WHERE ID = :ID"), {{QStringLiteral("ID"), settledNote}});
    conn.commitRetaining();
    servers.deliver(QStringLiteral("a-eda"),
                    kv::test::simpleMail(QStringLiteral("PTYVWD"), settlement(kv::test::edaMessage({settledLot()}))));
    auto w = window();
    // The note stays unsent in the outbox.
    w->postbus().setClock([] { return QDateTime(QDate(2026, 12, 20), QTime(12, 0)); });
    // No to the question about a date already past, so the settlement is not booked.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, QStringLiteral("reeds gepasseerd"));
    sendReceive(*w);
    dialogs.verifyDone();
    // Not booked, as the rule has it, and the mail goes; but the memo says so and where the text is.
    EXPECT_TRUE(purchases().isEmpty());
    EXPECT_EQ(servers.messagesLeft(), 0);
    const QString log = memo(*w);
    // The log shows the path with native separators, so the expected path is built the same way.
    const QString path = QDir::toNativeSeparators(QDir(dbase).filePath(QStringLiteral("EDAs/FHA/000123.txt")));
    EXPECT_TRUE(log.contains(QStringLiteral("EDA van partij 1 in aanvoerbrief 00123 (FH Aalsmeer) is niet verwerkt"))) << log.toStdString();
    EXPECT_TRUE(log.contains(path)) << log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    // The date question was the only box shown.
    EXPECT_EQ(dialogs.shown().size(), 1) << dialogs.allTexts().join(u'|').toStdString();
}

TEST_F(EABReceiveE2E, aSettlementBookedInPartIsBookedOnceWhileItStaysOnTheServer)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    bookFirstSettlement();
    if (HasFatalFailure())
        return;

    // A correction whose second lot belongs to no note: booked in part.
    delivery.setValue(QStringLiteral("EDIPOPnodelete"), true);
    // Set false for the unknown lot of the correction.
    delivery.setValue(QStringLiteral("UnknownOverveilen"), false);
    QStringList partly = correction();
    EdaLot unknown;
    unknown.avbnr = QStringLiteral("999");
    // The unknown lot goes before UNT and UNZ, inside the message.
    partly.insert(partly.size() - 2, kv::test::edaLot(unknown).join(QStringLiteral("\r\n")));
    servers.deliver(QStringLiteral("b-correctie"), kv::test::simpleMail(QStringLiteral("PTYVWD correctie"), settlement(partly)));
    // Three runs of the same mail, left on the server. Each run leaves price 75 and three
    // purchases. Only the first run warns about the unknown note.
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        auto w = window();
        sendReceive(*w);
        EXPECT_DOUBLE_EQ(partijPrijs(), 75);
        EXPECT_EQ(purchases().size(), 3);
        EXPECT_EQ(memo(*w).count(QStringLiteral("Warning EDI 5")), run == 1 ? 1 : 0) << memo(*w).toStdString();
        EXPECT_EQ(servers.messagesLeft(), 1);
    }
}

TEST_F(EABReceiveE2E, theSameCorrectionInTwoMailsIsBookedOnce)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    bookFirstSettlement();
    if (HasFatalFailure())
        return;

    // Both mails carry the same interchange reference, CORR7.
    const QByteArray text = settlement(correction(kv::test::edaHeader(kv::test::edaUnb(QStringLiteral("CORR7")))));
    servers.deliver(QStringLiteral("b-correctie"), kv::test::simpleMail(QStringLiteral("PTYVWD correctie"), text));
    servers.deliver(QStringLiteral("c-correctie"), kv::test::simpleMail(QStringLiteral("PTYVWD correctie nogmaals"), text));
    auto w = window();
    sendReceive(*w);
    // The correction is booked from one mail only: 70 + 5 = 75, and EDAQTY 40 + 5 = 45.
    EXPECT_DOUBLE_EQ(partijPrijs(), 75);
    EXPECT_EQ(edaQty(), 45);
    EXPECT_EQ(memo(*w).count(QStringLiteral("(CORRECTIE EDA!)")), 1);
    EXPECT_TRUE(memo(*w).contains(QStringLiteral("EDA bericht met referentie CORR7 van "))
                && memo(*w).contains(QStringLiteral("is al eerder verwerkt;\nhet wordt niet nogmaals verwerkt.")))
        << memo(*w).toStdString();
    // Both mails leave the server, the refused duplicate too.
    EXPECT_EQ(servers.messagesLeft(), 0);

    // Read again from its file, it is refused too.
    const QString file = m_dir.filePath(QStringLiteral("correctie.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The same text from a file is refused as well, and the refusal is shown in a box.
    w->setOpenFiles([&](QFileDialog&) { return QStringList{file}; });
    w->findChild<QAction*>(QStringLiteral("EDA1"))->trigger();
    EXPECT_DOUBLE_EQ(partijPrijs(), 75);
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("is al eerder verwerkt")));
}

TEST_F(EABReceiveE2E, aRefusedOverAuctionedPurchaseChangesNothing)
{
    EdaLot unknown;
    unknown.avbnr = QStringLiteral("999");
    unknown.purchases = {buy(7, QStringLiteral("2.00"))};
    // Two identical files with one over-auctioned purchase of 7 at 2.00.
    QStringList files;
    for (const char* name : {"overgeveild1.txt", "overgeveild2.txt"}) {
        files << m_dir.filePath(QLatin1String(name));
        QFile f(files.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(settlement(kv::test::edaMessage({unknown})));
    }
    auto w = window();
    PickLot pick;
    // Lot 2 of the settled note takes the over-auctioned purchase.
    pick.lotId = lot2();
    w->setOverVeilChooser(&pick);
    auto* read = w->findChild<QAction*>(QStringLiteral("EDA1"));

    w->setOpenFiles([&](QFileDialog&) { return QStringList{files[0]}; });
    dialogs.expect(ui::Button::Yes | ui::Button::No | ui::Button::Abort, ui::Button::Yes, QStringLiteral("niet gevonden"));
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("als overgeveild verwerken"));
    read->trigger();
    // The first file books 7 onto lot 2.
    ASSERT_EQ(edaQtyOf(pick.lotId), 7);
    // The price is kept as text so the later comparison is exact.
    const QString partijprijs = scalar(QStringLiteral("SELECT PARTIJPRIJS FROM AVPARTIJEN WHERE ID = %1").arg(pick.lotId)).toString();

    // The same purchase in another settlement: refused when asked, and then nothing of the lot changes.
    w->setOpenFiles([&](QFileDialog&) { return QStringList{files[1]}; });
    dialogs.expect(ui::Button::Yes | ui::Button::No | ui::Button::Abort, ui::Button::Yes, QStringLiteral("niet gevonden"));
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("als overgeveild verwerken"));
    // No to the question whether to book a purchase that seems entered already.
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, QStringLiteral("lijkt reeds ingevoerd"));
    read->trigger();
    dialogs.verifyDone();
    w->setOverVeilChooser(nullptr);
    EXPECT_EQ(edaQtyOf(pick.lotId), 7);
    EXPECT_EQ(purchaseCount(pick.lotId), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT PARTIJPRIJS FROM AVPARTIJEN WHERE ID = %1").arg(pick.lotId)).toString(), partijprijs);
    EXPECT_TRUE(memo(*w).contains(QStringLiteral("Overveil aankoop genegeerd")));
    // The over-auction mark is logged for the first file only.
    EXPECT_EQ(memo(*w).count(QStringLiteral("(OVERGEVEILD!)")), 1) << memo(*w).toStdString();
}

TEST_F(EABReceiveE2E, aSettlementThatCannotBeReadToItsEndBooksNothingAndStaysOnTheServer)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    struct Case
    {
        const char* what;
        std::function<QStringList()> text;
        // Only the first case shows a box during the read.
        bool asks; // the reader's error asks Ok or Abort
    };
    const QList<Case> cases = {
        {"quantity and price out of range",
         [] {
             // A quantity of 2147483647, the largest 32-bit int, with a fourteen-digit price.
             EdaLot huge;
             huge.purchases = {buy(2147483647, QStringLiteral("99999999999999"))};
             return kv::test::edaMessage({huge});
         },
         true},
        {"no UNT",
         [] {
             QStringList l = kv::test::edaMessage({settledLot()});
             // removeAt(size() - 2) drops the line before the last, UNT, leaving UNZ.
             l.removeAt(l.size() - 2);
             return l;
         },
         false},
        {"a free text of 1 MB",
         [] {
             EdaLot big = settledLot();
             // 1 << 20 = 1048576 characters of free text.
             big.extra << QStringLiteral("FTX+AAI+++%1'").arg(QString(1 << 20, u'X'));
             return kv::test::edaMessage({big});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        servers.clear();
        // Servers and dialogs are emptied for each case, so one case's mail and answers do not
        // carry over.
        dialogs.clear();
        servers.deliver(QStringLiteral("a-eda"), kv::test::simpleMail(QStringLiteral("PTYVWD"), settlement(c.text())));
        if (c.asks)
            dialogs.expect(ui::Button::Ok | ui::Button::Abort, ui::Button::Ok, QStringLiteral("Error EDI 8"));
        {
            auto w = window();
            sendReceive(*w);
            EXPECT_TRUE(memo(*w).contains(QStringLiteral("kon niet worden gelezen; er is niets van verwerkt"))) << memo(*w).toStdString();
        }
        // The expected Ok/Abort box, when there was one, has been answered.
        dialogs.verifyDone();
        EXPECT_TRUE(purchases().isEmpty());
        // Nothing of the lot was booked: no purchases and an EDAQTY of 0.
        EXPECT_EQ(edaQty(), 0);
        EXPECT_EQ(servers.messagesLeft(), 1);
        // It is not read again.
        dialogs.clear();
        // A second run shows no box and leaves the mail: the settlement is not read again.
        sendReceive(*window());
        EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_EQ(servers.messagesLeft(), 1);
    }
}

TEST_F(EABReceiveE2E, aNulInTheMailIsKeptNotACut)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    QStringList header = kv::test::edaHeader();
    // A NUL inside a free-text segment of the header.
    header << QStringLiteral("FTX+AAI+++A") + QChar(u'\0') + QStringLiteral("B'");
    EdaLot second;
    second.partij = QStringLiteral("2");
    second.purchases = {buy(4, QStringLiteral("3.00"))};
    const QByteArray text = settlement(kv::test::edaMessage({settledLot(), second}, header));
    ASSERT_TRUE(text.contains('\0'));
    // The body is base64, so the NUL comes through the mail intact.
    servers.deliver(QStringLiteral("a-eda"),
                    "From: edi@veiling.example\r\nTo: kweker@example.nl\r\nSubject: PTYVWD\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                        + text.toBase64() + "\r\n");
    sendReceive(*window());
    // Both lots are booked: the NUL did not end the text.
    EXPECT_EQ(purchases(), (QStringList{QStringLiteral("10/10/1001"), QStringLiteral("30/60/1002")}));
    EXPECT_EQ(purchaseCount(lot2()), 1);
    ASSERT_EQ(filesIn(QStringLiteral("EDAs/FHA")), QStringList{QStringLiteral("000123.txt")});
    QFile stored(QDir(dbase).filePath(QStringLiteral("EDAs/FHA/000123.txt")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray kept = stored.readAll();
    // The explicit length 14 keeps the NUL in the searched bytes; without it the QByteArray would
    // stop at the NUL.
    EXPECT_TRUE(kept.contains(QByteArray("FTX+AAI+++A\0B'", 14))) << kept.toStdString();
    // The stored text still holds lot 2's start, so it was stored whole.
    EXPECT_TRUE(kept.contains("PGI+1+2:::")) << kept.toStdString();
}

// Both mailboxes read every part of a mail that holds EDIFACT, whatever shape the mail has: the text is
// stored and the mail leaves the server.
TEST_F(EABReceiveE2E, bothMailboxesReadEdifactInEveryShapeOfMail)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    kv::test::OrderGroup group;
    group.on = QStringLiteral("PO-SHAPE");
    // A single order interchange with group PO-SHAPE, joined with CR LF into Latin-1 bytes.
    const QByteArray order = kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("ORD5001"), 1, {group})})
                                 .join(QStringLiteral("\r\n"))
                                 .toLatin1();
    struct Mailbox
    {
        const char* name;
        QString subject;
        QByteArray text;
        std::function<void()> run;
        std::function<bool()> stored;
    };
    const Mailbox mailboxes[] = {
        {"orders", QStringLiteral("ORDERS"), order,
         [&] {
             // The orders mailbox takes its settings from the servers fixture and stores under
             // dbase.
             OrdersPostbus box(conn, [this] { return servers.settings(false); }, dbase);
             box.SendReceive(QStringLiteral("Connectie Status"), true);
         },
         [&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE BY_ON = 'PO-SHAPE'")).toInt() == 1; }},
        {"EAB", QStringLiteral("APERAK"), response("12345"), [&] { sendReceive(*window()); },
         [&] { return noteStatus(responseNote).mid(1, 1) == u"4"; }},
    };
    for (const Mailbox& m : mailboxes) {
        // Every mail shape that edifactMailShapes makes around the mailbox's text is tried, each
        // named in the trace.
        for (const auto& [shape, mail] : kv::test::edifactMailShapes(m.subject, m.text)) {
            SCOPED_TRACE(std::string(m.name) + " mailbox, " + shape.toStdString());
            servers.clear();
            // Each shape starts with no order lines and the response note back at " 2", so each
            // check sees only that shape's effect.
            conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
            conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = ' 2' WHERE ID = :ID"), {{QStringLiteral("ID"), responseNote}});
            conn.commitRetaining();
            dialogs.clear();
            servers.deliver(QStringLiteral("a"), mail);
            m.run();
            EXPECT_TRUE(m.stored()) << dialogs.allTexts().join(u'|').toStdString();
            EXPECT_EQ(servers.messagesLeft(), 0);
            EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
        }
    }
}

} // namespace

TEST_F(EABReceiveE2E, everyShapeOfResponseBooksTheNoteAndLotItNames)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    // With manual error processing off, a rejected response is booked without a question.
    delivery.setValue(QStringLiteral("ManualEDIErrorProcessing"), false);
    // A sent note of three lots, each with a text of an earlier error.
    const qint64 note = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                   "SELLDATE, ABTYPE, STATUS) VALUES (:L, 500, '55501', 1, '2026-03-11', 0, "
                                                   "' 2') RETURNING ID"),
                                    {{QStringLiteral("L"), listId}})
                            .toLongLong();
    // Three lots, numbered 1 to 3, on the note.
    for (int lot = 1; lot <= 3; ++lot)
        conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) "
                                    "VALUES (:A, :P, 100, 2, 50)"),
                     {{QStringLiteral("A"), note}, {QStringLiteral("P"), lot}});
    conn.commitRetaining();
    // Reads ERRORMESSAGES of lots 1 to 3 in order.
    const auto lotTexts = [&] {
        QStringList texts;
        for (int lot = 1; lot <= 3; ++lot)
            texts << scalar(QStringLiteral("SELECT ERRORMESSAGES FROM AVPARTIJEN WHERE IDAVB = %1 AND PARTIJNR = %2")
                                .arg(note)
                                .arg(lot))
                         .toString();
        return texts;
    };
    // The text a rejection leaves: ERC code E12 and the two parts of the free text, "Productcode
    // onbekend" and "regel 2".
    const QString error = QStringLiteral("Fout E12: Productcode onbekend regel 2");

    // The expected texts show which lot a reference names: "55501:B" names lot 2 and "55501:3"
    // names lot 3. A confirmation clears all three lots' texts. A rejection writes the error to
    // the named lot only; a whole note's rejection writes it to lot 1.
    const struct
    {
        const char* what;
        const char* reference; // the line's reference after "RFF+ACL:"
        bool rejected;
        QStringList texts;    // of lots 1 to 3 afterwards
    } cases[] = {
        {"whole note confirmed", "55501", false, {QString(), QString(), QString()}},
        {"whole note rejected", "55501", true, {error, QStringLiteral("oud"), QStringLiteral("oud")}},
        {"lot letter confirmed", "55501:B", false, {QString(), QString(), QString()}},
        {"lot letter rejected", "55501:B", true, {QStringLiteral("oud"), error, QStringLiteral("oud")}},
        {"lot digit confirmed", "55501:3", false, {QString(), QString(), QString()}},
        {"lot digit rejected", "55501:3", true, {QStringLiteral("oud"), QStringLiteral("oud"), error}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with the note at " 2" and "oud" in every lot's text.
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = ' 2' WHERE ID = :ID"), {{QStringLiteral("ID"), note}});
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET ERRORMESSAGES = 'oud' WHERE IDAVB = :ID"),
                     {{QStringLiteral("ID"), note}});
        conn.commitRetaining();
        // A rejection adds ERC+E12 and an FTX after its reference. A confirmation has ERC+000 and
        // the reference only.
        const QByteArray line = c.rejected ? QByteArray("ERC+E12'\r\nRFF+ACL:") + c.reference
                                                 + "'\r\nFTX+AAO+2+E12+Productcode onbekend:regel 2'"
                                           : QByteArray("ERC+000'\r\nRFF+ACL:") + c.reference + "'";
        const QByteArray text = "UNB+UNOA:2+1:ZZ+8712345000009:14+260310:1200+R9'\r\nUNH+1+APERAK:D:96A:UN:EAB001'\r\n"
                                "BGM+313+RSP9+9'\r\nDTM+137:202603101200:203'\r\nRFF+ACL:55501'\r\nNAD+MF+500:::91'\r\n"
                                + line + "\r\nUNT+9+1'\r\nUNZ+1+R9'";
        // Each case delivers under a new name, shape-1 to shape-6.
        servers.deliver(QStringLiteral("shape-%1").arg(++n), kv::test::simpleMail(QStringLiteral("APERAK"), text));
        auto w = window();
        sendReceive(*w);
        // The note's second character becomes 5 on a rejection and 4 on a confirmation.
        EXPECT_EQ(noteStatus(note).mid(1, 1), c.rejected ? QStringLiteral("5") : QStringLiteral("4")) << memo(*w).toStdString();
        EXPECT_EQ(lotTexts(), c.texts);
        EXPECT_EQ(servers.messagesLeft(), 0);
        EXPECT_FALSE(memo(*w).contains(QStringLiteral("Warning EDI 6"))) << memo(*w).toStdString();
    }
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

// The user's Annuleer in the booking's box "Moment, verwerken EDA....", once the booking reached a lot.
// The test's boxes, passing what the test does not take itself to the fixture's.
class ForwardingDialogs : public ui::Dialogs
{
public:
    // Passes every box, input box and progress box on to the wrapped dialogs; subclasses take over
    // the ones they need.
    explicit ForwardingDialogs(ui::Dialogs& inner) : m_inner(inner) {}
    ui::Button show(const ui::Message& message) override { return m_inner.show(message); }
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) override
    {
        return m_inner.inputBox(caption, prompt, defaultText);
    }
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override { return m_inner.createProgress(caption); }

protected:
    ui::Dialogs& m_inner;
};

class AnnuleerDialogs : public ForwardingDialogs
{
public:
    AnnuleerDialogs(ui::Dialogs& inner, int atLot) : ForwardingDialogs(inner), m_atLot(atLot) {}
    // Only the booking's "verwerken EDA" box is replaced, by a headless progress. Its poll hook
    // cancels once the position reaches m_atLot. The cancelled() check makes it cancel and count
    // only once.
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        if (!caption.contains(QStringLiteral("verwerken EDA")))
            return m_inner.createProgress(caption);
        auto p = std::make_unique<kv::HeadlessProgress>(caption);
        p->setPollHook([this](kv::HeadlessProgress& h) {
            if (h.position() >= m_atLot && !h.cancelled()) {
                h.cancel();
                ++pressed;
            }
        });
        return p;
    }
    int pressed = 0;

private:
    int m_atLot;
};

// The booking's own box, shown as the program shows it, with the run's Stop clicked once it stands at a lot.
class RunStopDialogs : public ForwardingDialogs
{
public:
    // Every millisecond the timer checks whether the booking box is up, a Stop button is known and
    // nothing was pressed yet. It clicks the run's Stop once the box's bar reaches m_atLot.
    RunStopDialogs(ui::Dialogs& inner, int atLot) : ForwardingDialogs(inner), m_atLot(atLot)
    {
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            if (!m_box || !m_box->isVisible() || !m_stop || pressed > 0)
                return;
            const auto* bar = m_box->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
            if (bar && bar->value() >= m_atLot) {
                ++pressed;
                QTest::mouseClick(m_stop, Qt::LeftButton);
            }
        });
        m_watch.start(1);
    }
    void watchStop(QPushButton* stop) { m_stop = stop; }
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        if (!caption.contains(QStringLiteral("verwerken EDA")))
            return m_inner.createProgress(caption);
        // A real progress box with its caption, so the booking shows it as the program does.
        auto box = std::make_unique<ui::TProgressBox>();
        box->setCaption(caption);
        m_box = box.get();
        return box;
    }
    int pressed = 0;

private:
    int m_atLot;
    QTimer m_watch;
    // QPointer reads null once the box or button is deleted, so the timer never touches a
    // destroyed widget.
    QPointer<ui::TProgressBox> m_box;
    QPointer<QPushButton> m_stop;
};

// A settlement of six notes stopped after the third: what was booked stays booked, the settlement is not taken as
// processed (its mail stays on the server), and reading it again books the other three once, leaving the three
// booked alone; then it is processed. For a first settlement and for a correction (which adds to what was booked,
// so booking a lot twice would show), from a file and by mail.
TEST_F(EABReceiveE2E, aStoppedSettlementIsBookedToItsEndByTheNextReadingEachLotOnce)
{
    const bool mailServers = serversUp();
    // The booking's box shows at once, so that its Annuleer can be pressed in so short a run.
    kv::DelayedProgress::setBoxDelay(std::chrono::milliseconds(0));
    // The guard restores the default delay on every way out of the test, ASSERT returns included.
    const auto delay = qScopeGuard([] { kv::DelayedProgress::setBoxDelay(kv::DelayedProgress::kBoxDelay); });
    // Five more notes like the settled one, two lots each.
    QStringList numbers{QStringLiteral("123")};
    // The settled note plus notes 00124 to 00128, two lots each: twelve lots in all.
    QList<qint64> notes{settledNote};
    for (int n = 124; n <= 128; ++n) {
        notes << addNote(1, QStringLiteral("00%1").arg(n), 2);
        numbers << QString::number(n);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 1234, SELLDATE = '2026-12-12', PRODUCTTYPE = 2 "
                                    "WHERE ID = :ID"),
                     {{QStringLiteral("ID"), notes.last()}});
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET AANTALPERFUST = 10, PERBOS = 10, KEURCODE1 = 'C' WHERE IDAVB = :ID"),
                     {{QStringLiteral("ID"), notes.last()}});
    }
    conn.commitRetaining();
    QList<qint64> lots;
    for (const qint64 note : notes)
        for (int partij : {1, 2})
            lots << scalar(QStringLiteral("SELECT ID FROM AVPARTIJEN WHERE IDAVB = %1 AND PARTIJNR = %2").arg(note).arg(partij))
                        .toLongLong();
    // One lot per note and lot number in the order of numbers, each with one purchase: buy(10), or
    // for a correction 5 at 1.00. UNT and UNZ are appended after the last lot.
    auto message = [&](const QString& reference, bool correction) {
        QList<EdaLot> all;
        for (const QString& nr : numbers)
            for (const char* partij : {"1", "2"}) {
                EdaLot l;
                l.avbnr = nr;
                l.partij = QLatin1String(partij);
                l.purchases = {correction ? buy(5, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1001,
                                                QStringLiteral("Bloem BV"), QStringLiteral("1"), QStringLiteral("prijs"))
                                          : buy(10)};
                all << l;
            }
        QStringList lines = kv::test::edaHeader(kv::test::edaUnb(reference));
        for (const EdaLot& l : all)
            lines << kv::test::edaLot(l);
        lines << QStringLiteral("UNT+99+1'") << QStringLiteral("UNZ+1+1'");
        return settlement(lines);
    };
    // Each lot's purchases of a kind (0 first settlement, 1 correction).
    auto booked = [&](int kind) {
        QList<int> counts;
        for (const qint64 lot : lots)
            counts << scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE IDPARTIJ = %1 AND KOOPTYPEINDEX = %2")
                                 .arg(lot)
                                 .arg(kind))
                          .toInt();
        return counts;
    };
    // The three notes before the stop, two lots each: six ones, then six zeros.
    const QList<int> firstThree{1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    const QList<int> every(12, 1);

    struct Case
    {
        const char* what;
        bool correction;
        bool byMail;
        bool runStop = false; // stopped by the run's Stop, not the booking box's Annuleer
    };
    // Each case gets a new reference (901, 902, …), so no case's settlement is refused as
    // processed before.
    int reference = 900;
    for (const Case& c : {Case{"first settlement from a file", false, false}, Case{"correction from a file", true, false},
                          Case{"first settlement by mail", false, true}, Case{"correction by mail", true, true},
                          Case{"first settlement from a file, the run's Stop", false, false, true},
                          Case{"correction by mail, the run's Stop", true, true, true}}) {
        SCOPED_TRACE(c.what);
        // Mail cases are skipped when the servers are down; the file cases still run.
        if (c.byMail && !mailServers)
            continue;
        if (mailServers)
            servers.clear();
        dialogs.clear();
        // Every case starts with no purchases.
        conn.execute(QStringLiteral("DELETE FROM AANKOPEN"));
        conn.commitRetaining();
        const QString file = m_dir.filePath(QStringLiteral("dagafschrift%1.txt").arg(++reference));
        // A correction needs a first settlement booked whole, under its own reference E<n>, before
        // it.
        if (c.correction) {
            // The first settlement, booked whole.
            QFile f(m_dir.filePath(QStringLiteral("eerste%1.txt").arg(reference)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(message(QStringLiteral("E%1").arg(reference), false));
            f.close();
            auto w = window();
            w->setOpenFiles([&](QFileDialog&) { return QStringList{f.fileName()}; });
            w->findChild<QAction*>(QStringLiteral("EDA1"))->trigger();
            ASSERT_EQ(booked(0), every) << memo(*w).toStdString();
        }
        const int kind = c.correction ? 1 : 0;
        const QByteArray text = message(QString::number(reference), c.correction);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        // The same reading by mail through the send-receive button, or from the file through EDA1.
        auto read = [&](TEABpostbusform& w) {
            if (c.byMail) {
                sendReceive(w);
            } else {
                w.setOpenFiles([&](QFileDialog&) { return QStringList{file}; });
                w.findChild<QAction*>(QStringLiteral("EDA1"))->trigger();
            }
        };
        if (c.byMail)
            servers.deliver(QStringLiteral("a-eda"), kv::test::simpleMail(QStringLiteral("PTYVWD"), text));

        // A note's second lot corrected by the message that corrected its first a moment ago (in this reading or
        // the one stopped before) is no lot corrected before: nothing is asked (an unexpected question fails).
        const auto expectQuestions = [] {};
        // Annuleer during the third note's second lot: that note is booked whole, the three after it are not.
        expectQuestions();
        if (c.runStop) {
            // The run's Stop, in its status window, while the booking's box is up above the mailbox shown modally.
            RunStopDialogs stopping(dialogs, 5);
            // The stopping dialogs stand in front until the end of this block.
            const ui::ScopedDialogs scoped(&stopping);
            auto w = window();
            // Qt applies a modality change on a shown window only after it is hidden and shown
            // again.
            w->hide();
            w->setWindowModality(Qt::ApplicationModal);
            w->show();
            // The Stop of the run's status window, which the watch clicks.
            stopping.watchStop(w->ProgressForm()->findChild<QPushButton*>(QStringLiteral("StopBtn")));
            read(*w);
            ASSERT_EQ(stopping.pressed, 1) << memo(*w).toStdString();
            EXPECT_EQ(booked(kind), firstThree) << memo(*w).toStdString();
            EXPECT_TRUE(memo(*w).contains(QStringLiteral("Verwerken EDA bericht afgebroken"))) << memo(*w).toStdString();
        } else {
            AnnuleerDialogs annuleer(dialogs, 5);
            const ui::ScopedDialogs scoped(&annuleer);
            auto w = window();
            read(*w);
            ASSERT_EQ(annuleer.pressed, 1) << memo(*w).toStdString();
            EXPECT_EQ(booked(kind), firstThree) << memo(*w).toStdString();
            EXPECT_TRUE(memo(*w).contains(QStringLiteral("Verwerken EDA bericht afgebroken"))) << memo(*w).toStdString();
        }
        // The stopped settlement's mail is still on the server.
        if (c.byMail)
            EXPECT_EQ(servers.messagesLeft(), 1);

        dialogs.verifyDone();
        // Read again: the rest is booked, each lot once, and nothing is asked about what was booked.
        expectQuestions();
        {
            auto w = window();
            read(*w);
            EXPECT_EQ(booked(kind), every) << memo(*w).toStdString();
            // The second reading logs that the settlement was partly processed before, and does
            // not refuse it as processed whole.
            EXPECT_TRUE(memo(*w).contains(QStringLiteral("is eerder voor een deel verwerkt"))) << memo(*w).toStdString();
            EXPECT_FALSE(memo(*w).contains(QStringLiteral("is al eerder verwerkt"))) << memo(*w).toStdString();
        }
        dialogs.verifyDone();
        if (c.byMail)
            EXPECT_EQ(servers.messagesLeft(), 0);
        // The correction left the first settlement's purchases as they were.
        if (c.correction)
            EXPECT_EQ(booked(0), every);

        // Now it is processed: read again, it is refused as it was before.
        if (!c.byMail) {
            auto w = window();
            read(*w);
            // Reading the file a third time changes no count.
            EXPECT_EQ(booked(kind), every);
            EXPECT_TRUE(dialogs.anyContains(QStringLiteral("is al eerder verwerkt")));
        }
        // The mailbox says that its run was stopped (Error EDI 7 "… ophalen afgebroken"); nothing else fails.
        QStringList errors = dialogs.texts(ui::Icon::Error);
        if (c.runStop && c.byMail)
            EXPECT_EQ(errors.removeIf([](const QString& e) { return e.endsWith(QStringLiteral("\"Zenden/Ontvangen afgebroken\"")); }), 1);
        EXPECT_TRUE(errors.isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    }
}
