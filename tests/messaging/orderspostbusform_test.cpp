// The orders window on a real database: order lines from files and from the loopback POP3 server,
// one note made of two lines by the real note editor, unlinking, the schedule and the generator.

#include "core/services/sendreceivebusy.h"
#include "messaging/ui/orderspostbusform.h"
#include "platform/db/dataset.h"
#include "platform/language.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "tests/messaging/mailboxfixture.h"
#include "tests/messaging/ordersfixture.h"
#include "tests/supplynotes/avbriefform_fixture.h"
#include "tests/support/gridcells.h"
#include "tests/support/poprelay.h"
#include "tests/support/captions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

using namespace kv;
using namespace kv::messaging;
using kv::test::MailServers;
using kv::test::OrderGroup;

namespace {

// Two lines make one note only when both are active and share conditions, location and buyer, and
// their deliveries lie less than seven hours apart; a single line makes a note exactly when it is
// active.
TEST(OrderSelection, oneNoteOnlyOfActiveLinesOfOneBuyerConditionsAndDay)
{
    const QDateTime t0(QDate(2026, 3, 12), QTime(8, 0));
    SelectedOrderLine ref{1, true, QStringLiteral("VBA"), QStringLiteral("Aalsmeer"), QStringLiteral("871"), t0};
    struct Case
    {
        const char* name;
        std::function<void(SelectedOrderLine&)> change;
        bool allowed;
    };
    const Case cases[] = {
        {"6 hours 59 later", [&](SelectedOrderLine& l) { l.delivery = t0.addSecs(6 * 3600 + 59 * 60); }, true},
        {"6 hours earlier", [&](SelectedOrderLine& l) { l.delivery = t0.addSecs(-6 * 3600); }, true},
        {"7 hours later", [&](SelectedOrderLine& l) { l.delivery = t0.addSecs(7 * 3600); }, false},
        {"other conditions", [](SelectedOrderLine& l) { l.pat = QStringLiteral("FLA"); }, false},
        {"other location", [](SelectedOrderLine& l) { l.locName = QStringLiteral("Naaldwijk"); }, false},
        {"other buyer", [](SelectedOrderLine& l) { l.eanBy = QStringLiteral("872"); }, false},
        {"linked already", [](SelectedOrderLine& l) { l.active = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case copies the reference with another id, so only the field changed by the case
        // differs.
        SelectedOrderLine other = ref;
        other.id = 2;
        c.change(other);
        EXPECT_EQ(OrderLinesMakeOneNote({ref, other}), c.allowed);
    }
    SelectedOrderLine inactive = ref;
    inactive.active = false;
    EXPECT_FALSE(OrderLinesMakeOneNote({inactive}));
    EXPECT_TRUE(OrderLinesMakeOneNote({ref}));
}

// The location number follows the conditions code first, even when a location name is given; with
// an empty code the name decides, also in lower case with more words after it, and an unknown pair
// gives -1.
TEST(OrderLocation, byClearingPartyThenByDeliveryLocation)
{
    struct Case
    {
        const char* pat;
        const char* loc;
        int location;
    };
    const Case cases[] = {{"VBA", "", 1},          {"PLE", "", 6},           {"PLB", "Aalsmeer", 6}, {"PLU", "", 6},
                          {"FLA", "", 2},          {"BVH", "", 2},           {"AI2", "FH Aalsmeer", 1},
                          {"", "naaldwyk oost", 2}, {"", "Naaldwijk", 2},     {"XYZ", "Rijnsburg", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(VestigingOfOrderLine(QLatin1String(c.pat), QLatin1String(c.loc)), c.location) << c.pat << " " << c.loc;
    // Minutes become milliseconds, 10 giving 600000, and a negative option gives 0, which means no
    // timer.
    EXPECT_EQ(AutoSendReceiveInterval(10), 600000);
    EXPECT_EQ(AutoSendReceiveInterval(-1), 0);
}

// Counts the progress boxes; stops each at once when told to (Annuleer in the box).
class StoppingDialogs : public kv::test::ScriptedDialogs
{
public:
    explicit StoppingDialogs(bool stop)
        : m_stop(stop)
    {
    }
    // The cancel comes before the box is handed back, so the caller's first check already finds it
    // stopped.
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        auto progress = kv::test::ScriptedDialogs::createProgress(caption);
        if (m_stop)
            progress->cancel();
        ++created;
        return progress;
    }
    int created = 0;

private:
    bool m_stop;
};

class OrdersWindowTest : public kv::test::AVBriefFormTest
{
protected:
    // Builds the window around a new OrdersPostbus whose getter returns a copy of settings; the
    // host hooks only record what the window asks for, while pick and makeNote steer the answers.
    std::unique_ptr<TOrdersPostbusform> window(MailboxSettings settings = {})
    {
        dbase = m_dir.filePath(QStringLiteral("dbase"));
        auto logic = std::make_unique<OrdersPostbus>(conn, [settings] { return settings; }, dbase);
        OrdersHost h;
        h.showAllNotes = [this] { ++allNotes; };
        h.newAVB = [this](int veilingnr) { made << veilingnr; if (makeNote) makeNote(veilingnr); };
        // Records the note and reports success only for notes of listId.
        h.editNote = [this](qint64 list, qint64 note) { edited << note; return list == listId; };
        // Records each list offered and returns pick as the chosen index.
        h.pickItem = [this](const QStringList& items) { picked << items; return pick; };
        auto w = std::make_unique<TOrdersPostbusform>(std::move(logic), reg.get(), std::move(h));
        // The file dialog never shows: the window receives files as the chosen paths.
        w->setOpenFiles([this](QFileDialog&) { return files; });
        w->show();
        // One pass of the event loop lets work queued while showing run before the test goes on.
        QApplication::processEvents();
        return w;
    }
    // Order lines read from a file through the window.
    void readFile(TOrdersPostbusform& w, const QStringList& lines, bool oneLine = false)
    {
        // A new number per file, so no earlier order file is overwritten.
        const QString path = m_dir.filePath(QStringLiteral("order%1.txt").arg(++fileCount));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written as Latin-1; with oneLine the segments follow each other without any line break.
        f.write((oneLine ? lines.join(QString()) : lines.join(QStringLiteral("\r\n"))).toLatin1());
        f.close();
        files = {path};
        // The button takes whatever files holds, through the replaced dialog.
        w.FromfileBtnClick();
    }
    // The first two lines selected make a FloraHolland note through the real note editor; its ID.
    qint64 noteOfFirstTwoLines(TOrdersPostbusform& w)
    {
        qint64 noteId = 0;
        // Runs inside EABActionExecute when the window asks for a new note: it opens the note in
        // the real editor, fills what OK needs, confirms and keeps the new note's ID.
        makeNote = [&](int veilingnr) {
            // The note editor is opened while this window is the current orders postbus, set just
            // below.
            EXPECT_EQ(core::messaging::currentOrdersPostbus(), &w);
            noteId = openNew(veilingnr);
            setNote("ABVOLGNR", QStringLiteral("000601"));
            setNote("AANVOERDERNR", 12);
            setNote("VEILVESTNR", 2);
            // The product's characteristics without values would stop the note: cleared in every lot.
            db::Dataset& lots = mod->tbEditAVpartijen();
            // Lots are numbered from 1; each is made current, its four SK fields set to null and
            // posted.
            for (int row = 1; row <= lots.recordCount(); ++row) {
                lots.setRecNo(row);
                for (int k = 1; k <= 4; ++k)
                    setPartij(qPrintable(QStringLiteral("SK%1").arg(k)), QVariant());
                lots.post();
            }
            click("OKBtn");
            // OK must have closed the editor; if not, every dialog text is printed to show why.
            EXPECT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
            endEdit();
        };
        // Set only around the action and cleared right after, so no later code finds a pointer to
        // a window that may be gone.
        core::messaging::setCurrentOrdersPostbus(&w);
        // Current first: making a row current selects only that row.
        w.grid()->setCurrentSourceRow(0);
        w.grid()->selectSourceRows({0, 1});
        w.EABActionExecute();
        core::messaging::setCurrentOrdersPostbus(nullptr);
        // Cleared because the hook holds references to noteId and w, which die when this function
        // returns.
        makeNote = nullptr;
        return noteId;
    }
    // The order numbers of the stored lines, in order.
    QStringList orderNumbers()
    {
        // Sorted by order number and then by ID, so equal numbers keep the order in which they
        // were stored.
        db::Statement st(conn, QStringLiteral("SELECT BY_ON FROM ORDERLINES ORDER BY BY_ON, ID"));
        st.execute();
        QStringList out;
        while (st.next())
            out << st.value(0).asString().trimmed();
        return out;
    }
    // GEN_ID with an increment of 0 reads the generator without changing it.
    qint64 gen() { return scalar(QStringLiteral("SELECT GEN_ID(ORDERLINES_ID_GEN, 0) FROM RDB$DATABASE")).toLongLong(); }
    // The loopback mail servers, held for this test and emptied; false when they are not running.
    bool serversUp()
    {
        // The lock stays in serverLock until TearDown, so the servers are held for the whole test.
        serverLock = servers.hold();
        return serverLock != nullptr;
    }
    // No order lines, no mail and an empty orders folder.
    void startAfresh(TOrdersPostbusform& w)
    {
        // Used between cases of one test: the window and its connection stay, but mail, order
        // lines, kept texts and recorded dialogs start from nothing.
        servers.clear();
        conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
        conn.commitRetaining();
        // removeRecursively removes the folder itself as well as its content.
        QDir(w.postbus().OrdersFolder).removeRecursively();
        dialogs.clear();
    }
    // One mail delivered, and received by a run by hand.
    void receive(TOrdersPostbusform& w, const QByteArray& mail)
    {
        // Each delivery gets the next number as its name, so no two share a name within a test.
        servers.deliver(QString::number(++mailCount), mail);
        w.postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    }
    void TearDown() override
    {
        // Mail is only cleared while this test holds the lock, so a skipped test never empties
        // folders another program is using.
        if (serverLock)
            servers.clear();
        serverLock.reset();
        kv::test::AVBriefFormTest::TearDown();
    }

    QString dbase;
    QStringList files;
    int fileCount = 0;
    // Counts calls of showAllNotes.
    int allNotes = 0;
    // Each number newAVB was called with, in order.
    QList<int> made;
    // Each note editNote was asked to open.
    QList<qint64> edited;
    QList<QStringList> picked;
    // Index the picker returns; tests set -1 for a cancelled choice.
    int pick = -1;
    std::function<void(int)> makeNote;
    MailServers servers;
    // Held from serversUp() to TearDown; null when the servers were not taken.
    std::unique_ptr<MailServers::Lock> serverLock;
    int mailCount = 0;
};

TEST_F(OrdersWindowTest, twoLinesOfOneBuyerMakeOneNoteWithTwoLotsAndUnlinkingFreesALine)
{
    // The default buyer GLN of the groups is entered as an active buyer, and the lookup is
    // refreshed so the window sees it.
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") "
                                "VALUES (8712345678906, 'Koper', 1234, 'B', 1)"));
    conn.commitRetaining();
    mod->tbEANkopersLU().refresh();
    OrderGroup a;
    a.on = QStringLiteral("PO-A");
    a.product = 100;
    a.pat = QStringLiteral("FLA");
    // Without the S20 and S98 characteristics the groups carry none for the note's lots.
    a.sortCharacteristics = false;
    OrderGroup b = a;
    b.on = QStringLiteral("PO-B");
    b.delivery = QStringLiteral("DTM+2:202603121959:203'"); // 5 hours 59 after the first
    auto w = window();
    // Both groups in one message, read from a file that has no line breaks at all.
    readFile(*w, kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC1"), 1, {a, b})}), true);
    ASSERT_EQ(w->postbus().orderLines().recordCount(), 2) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(QDir(w->postbus().OrdersFolder).exists());
    // A refusal of what is typed names its control as the window shows it.
    EXPECT_EQ(kv::test::misnamedTypedTexts(*w), QStringList());

    const qint64 noteId = noteOfFirstTwoLines(*w);
    // "FLA" gives location Naaldwijk, a FloraHolland note, by itself.
    ASSERT_EQ(made, QList<int>{3});
    EXPECT_TRUE(picked.isEmpty());
    ASSERT_GT(noteId, 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE IDAVB = %1").arg(noteId)).toInt(), 2);
    // Both lines are now linked: inactive, pointing at the note and holding location number 2.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE IDAVB = %1 AND \"ACTIVE\" = 0 AND EABVNR = 2")
                         .arg(noteId))
                  .toInt(),
              2);
    EXPECT_EQ(w->postbus().linkedNote(), noteId);
    // A picture of the window is saved only when KV_SCREENSHOT_DIR is set.
    if (const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !shots.isEmpty())
        w->grab().save(shots + QStringLiteral("/orders-note.png"));

    // A linked line opens its note.
    w->EABActionExecute();
    EXPECT_EQ(edited, QList<qint64>{noteId});

    // Unlinked, the line is active again and makes a new note; the note stays.
    w->DecoupleEABActionExecute();
    const qint64 line = w->postbus().currentLine().id;
    // 10 means ACTIVE 1 and no note, since COALESCE turns the cleared IDAVB into 0; a still linked
    // line would give the note's ID instead.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COALESCE(IDAVB, 0) + 10 * \"ACTIVE\" FROM ORDERLINES WHERE ID = %1").arg(line)).toInt(), 10);
    // The note row itself still exists after unlinking.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE ID = %1").arg(noteId)).toInt(), 1);
}

TEST_F(OrdersWindowTest, linesSevenHoursApartAreRefusedAndWithoutAutomaticLocationThePickerAsks)
{
    OrderGroup a;
    a.on = QStringLiteral("PO-A");
    OrderGroup b;
    b.on = QStringLiteral("PO-B");
    // Delivery at 21:00 against the default 14:00 of the first group: seven hours apart, one hour
    // past what one note allows.
    b.delivery = QStringLiteral("DTM+2:202603122100:203'");
    auto w = window();
    readFile(*w, kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC1"), 1, {a, b})}));
    w->grid()->setCurrentSourceRow(0);
    w->grid()->selectSourceRows({0, 1});
    w->EABActionExecute();
    // The refusal is the only error shown, and no note was asked for.
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{OrderSelectionRefusal()});
    EXPECT_TRUE(made.isEmpty());

    w->findChild<QCheckBox*>(QStringLiteral("AutoEABvnrCheckBox"))->setChecked(false);
    // One line alone passes the selection check, so only the location is left to decide, now by
    // the picker.
    w->grid()->selectSourceRows({0});
    pick = -1; // cancelled: nothing made
    w->EABActionExecute();
    pick = 1; // "FH Naaldwijk": a FloraHolland note
    w->EABActionExecute();
    // The picker was asked on both clicks; only the second, answered with index 1, made a note,
    // with number 3, and set location number 2.
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked.first(), (QStringList{"FH Aalsmeer", "FH Naaldwijk", "Plantion"}));
    EXPECT_EQ(made, QList<int>{3});
    EXPECT_EQ(w->locationNumber(), 2);
}

TEST_F(OrdersWindowTest, theScheduleArmsTheTimerAndATickDuringARunIsSkipped)
{
    auto w = window();
    auto* box = w->findChild<QComboBox*>(QStringLiteral("SendReceiveSchedOptionscxImageComboBox"));
    // findData finds the entry whose data is the interval in minutes.
    box->setCurrentIndex(box->findData(10));
    EXPECT_TRUE(w->autoSendReceiveTimer()->isActive());
    EXPECT_EQ(w->autoSendReceiveTimer()->interval(), 600000);
    dialogs.clear();
    // Clicking the box shows a notice that the schedule only runs while the window stays open.
    w->SendReceiveSchedOptionscxImageComboBoxClick();
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("ALLEEN zolang het e-Trade window open staat")));

    auto* status = w->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    {
        // Another window's run holds the flag: the tick lets it be.
        core::SendReceiveBusy::Scope busy;
        status->clearMessage();
        w->AutoSendReceiveTimerTimer();
        // No auto run message in the status bar means the tick started no run of its own.
        EXPECT_FALSE(status->currentMessage().contains(QStringLiteral("auto verzenden"), Qt::CaseInsensitive));
    }
    // Without a mail server set the run fails, which is only logged.
    dialogs.clear();
    // The default settings name no mail server, so this run fails; the failure does not stop the
    // timer.
    w->AutoSendReceiveTimerTimer();
    EXPECT_TRUE(status->currentMessage().startsWith(QStringLiteral("Fout: auto verzenden en ontvangen mislukt om ")));
    EXPECT_TRUE(w->autoSendReceiveTimer()->isActive());

    // The entry with data -1 switches the schedule off.
    box->setCurrentIndex(box->findData(-1));
    EXPECT_FALSE(w->autoSendReceiveTimer()->isActive());
    box->setCurrentIndex(box->findData(5));
    // Closing stops the timer and stores the chosen option, 5, in the registry.
    w->close();
    EXPECT_FALSE(w->autoSendReceiveTimer()->isActive());
    EXPECT_EQ(reg->readInteger(QStringLiteral("OrdersAutoSendReceiveOption"), -1), 5);
}

TEST_F(OrdersWindowTest, theGeneratorFollowsTheHighestIdAndNeverGoesDown)
{
    // One stored row with ID 41.
    conn.execute(QStringLiteral("INSERT INTO ORDERLINES (ID, ORDERDTM, BY_ON, PRODUCTCODE) VALUES (41, CURRENT_TIMESTAMP, 'X', 1)"));
    conn.commitRetaining();
    // The window is destroyed at once; opening it alone has set the generator to 42, one past the
    // highest ID.
    window().reset();
    EXPECT_EQ(gen(), 42);
    // Set above the highest ID, the generator stays at 100 after the next window and is not
    // lowered to 42.
    conn.execute(QStringLiteral("SET GENERATOR ORDERLINES_ID_GEN TO 100"));
    conn.commitRetaining();
    window().reset();
    EXPECT_EQ(gen(), 100);
}

// The window reads its lines on the cancellable path with the box; stopped, the list stays empty.
TEST_F(OrdersWindowTest, theLinesAreReadOnTheCancellablePath)
{
    for (int id = 1; id <= 3; ++id)
        conn.execute(QStringLiteral("INSERT INTO ORDERLINES (ID, ORDERDTM, BY_ON, PRODUCTCODE) "
                                    "VALUES (:ID, CURRENT_TIMESTAMP, 'X', 1)"),
                     {{QStringLiteral("ID"), id}});
    conn.commitRetaining();
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "read");
        // A new counting dialogs object per pass; the window reads its lines once, so one box is
        // created.
        StoppingDialogs boxes(stop);
        auto w = window();
        EXPECT_EQ(boxes.created, 1);
        auto* grid = w->findChild<kv::ui::DataGrid*>(QStringLiteral("OrdersGrid"));
        ASSERT_TRUE(grid);
        // Stopped at once, the grid shows none of the three stored rows.
        EXPECT_EQ(grid->gridModel()->rowCount(), stop ? 0 : 3);
    }
}

TEST_F(OrdersWindowTest, orderLinesHeldByAnotherWorkstationNameItsUsers)
{
    OrderGroup a;
    a.on = QStringLiteral("PO-LOCK");
    const QStringList lines = kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC1"), 1, {a})});
    auto w = window();
    readFile(*w, lines);
    ASSERT_EQ(w->postbus().orderLines().recordCount(), 1) << dialogs.allTexts().join(u'|').toStdString();

    // Another workstation is changing the line while the message is read again, changed.
    a.qty = QStringLiteral("QTY+21:20:3'");
    const QStringList changed = kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC1"), 1, {a})});
    // A second connection updates every order line and keeps its transaction open, so those rows
    // stay locked until its rollback.
    auto other = connect();
    other->execute(QStringLiteral("UPDATE ORDERLINES SET QTY = 7"));
    dialogs.clear();
    // The changed message asks once whether to replace the existing order, and OK is answered.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("bestaat reeds"));
    readFile(*w, changed);
    dialogs.verifyDone();
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    // The lock error names the user of the other connection and says that the order data cannot be
    // processed.
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Orders tabellen gelocked door andere gebruiker:\r\n    SYSDBA")))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("kan geen Order gegevens verwerken.")));
    // Rolling back frees the rows for the second read.
    other->rollback();

    // Released, the same file reads again.
    dialogs.clear();
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("bestaat reeds"));
    readFile(*w, changed);
    dialogs.verifyDone();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(w->postbus().orderLines().recordCount(), 1);
}

TEST_F(OrdersWindowTest, ordersAsBodyAndAsAttachmentFromThePopServer)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, ROLE_CODE, \"ACTIVE\") "
                                "VALUES (8712345678906, 'Koper', 1234, 'B', 1)"));
    conn.commitRetaining();
    mod->tbEANkopersLU().refresh();
    OrderGroup a;
    a.on = QStringLiteral("PO-BODY");
    a.pat = QStringLiteral("FLA");
    a.sortCharacteristics = false;
    // The document ID holds dots and a slash that must not reach a file name: the kept body comes
    // out as DOC7.txt.
    const QByteArray body = kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC../7"), 1, {a})})
                                .join(QString())
                                .toLatin1(); // one line, as some mail programs send it
    servers.deliver(QStringLiteral("1"), kv::test::simpleMail(QStringLiteral("ORDERS;OVK"), body));
    OrderGroup b = a;
    b.on = QStringLiteral("PO-ATT");
    const QByteArray attached = kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC8"), 1, {b})})
                                    .join(QStringLiteral("\r\n"))
                                    .toLatin1();
    // The attachment's file name climbs to the parent folder, and its text is raw, without a
    // transfer-encoding header.
    servers.deliver(QStringLiteral("2"),
                    "From: koper@example.nl\r\nTo: kweker@example.nl\r\nSubject: orders\r\nMessage-ID: <att@example.nl>\r\n"
                    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
                    "Content-Type: text/plain\r\n\r\nZie bijlage\r\n--b1\r\nContent-Type: application/EDIFACT\r\n"
                    "Content-Disposition: attachment; filename=\"../order8.edi\"\r\n\r\n"
                    + attached + "\r\n--b1--\r\n");
    // A mail that carries no order; it is the one left on the server.
    servers.deliver(QStringLiteral("3"), kv::test::simpleMail(QStringLiteral("APERAK"), "UNB+UNOA:2'"));

    // Plain POP3 and SMTP, without TLS.
    auto w = window(servers.settings(false));
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    kv::db::Dataset& lines = w->postbus().orderLines();
    ASSERT_EQ(lines.recordCount(), 2) << dialogs.allTexts().join(u'|').toStdString();
    const QDir orders(w->postbus().OrdersFolder);
    // The body under its message number made safe; the attachment under its own bare name, as a text.
    EXPECT_TRUE(orders.exists(QStringLiteral("DOC7.txt"))) << orders.entryList().join(u',').toStdString();
    EXPECT_TRUE(orders.exists(QStringLiteral("order8.edi.txt"))) << orders.entryList().join(u',').toStdString();
    // The parent-folder step in the name did not place a copy in the dbase folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(dbase).filePath(QStringLiteral("order8.edi.txt"))));
    // The orders are gone from the server, the other mail stays.
    EXPECT_EQ(servers.messagesLeft(), 1);
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

    // The two received lines, of one buyer and day, make one note with two lots.
    const qint64 noteId = noteOfFirstTwoLines(*w);
    ASSERT_GT(noteId, 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE IDAVB = %1").arg(noteId)).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE IDAVB = %1").arg(noteId)).toInt(), 2);
    if (const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !shots.isEmpty()) {
        w->findChild<QTabWidget*>()->setCurrentIndex(0); // the order lines
        w->grab().save(shots + QStringLiteral("/orders-from-mail-note.png"));
    }
}

// One order PO-RT of message ORD72 with the line numbers given; a group may lack segments.
struct OrderLine
{
    int lin;
    int product;
    int qty;
    QStringList without = {}; // segments left out, by their start
};
// Left out, these drop a group's buyer NAD and its order-number reference.
const QStringList kBuyerBlock{QStringLiteral("NAD+BY"), QStringLiteral("RFF+ON")};
// Left out, this drops a group's quantity.
const QStringList kQuantity{QStringLiteral("QTY")};

QByteArray orderOfLines(const QList<OrderLine>& lines)
{
    // Built by hand rather than with orderMessage, so the UNT count is a fixed 99 and not the real
    // count.
    QStringList m{QStringLiteral("UNH+1+ORDERS:D:96A:UN:EAN008'"), QStringLiteral("BGM+220+ORD72:1+9'"),
                  QStringLiteral("DTM+137:202603101200:203'")};
    for (const OrderLine& l : lines) {
        OrderGroup g;
        g.on = QStringLiteral("PO-RT");
        g.product = l.product;
        g.qty = QStringLiteral("QTY+21:%1:1'").arg(l.qty);
        QStringList group = kv::test::orderGroup(l.lin, g);
        // Drops every segment of the group that starts with one of the prefixes in without.
        group.removeIf([&l](const QString& s) {
            return std::any_of(l.without.begin(), l.without.end(), [&s](const QString& w) { return s.startsWith(w); });
        });
        m << group;
    }
    m << QStringLiteral("UNS+S'") << QStringLiteral("UNT+99+1'");
    // Wrapped in the fixture's interchange, one segment per CRLF line.
    return kv::test::orderInterchange({m}).join(QStringLiteral("\r\n")).toLatin1();
}

TEST_F(OrdersWindowTest, aResentOrderReplacesEachLineByItsLineNumber)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    const QList<OrderLine> three{{1, 11111, 10}, {2, 22222, 2}, {3, 33333, 3}};
    const QList<OrderLine> refused{{1, 11111, 1}, {2, 22222, 2, kQuantity}, {3, 33333, 3}};
    struct Case
    {
        const char* name;
        QList<OrderLine> first;
        QList<OrderLine> second;  // none: the first's kept text is read from its file
        QStringList rows;         // "product/quantity"
        int mailsLeft;
        bool asks = true;         // the second asks to replace the order's rows
    };
    const Case cases[] = {
        // Without its buyer block a group is of no order of a buyer: the order PO-RT is read without it.
        {"group 2 without its buyer block", three, {{1, 11111, 10}, {2, 22222, 20, kBuyerBlock}, {3, 33333, 30}},
         {"11111/10", "22222/2", "33333/30"}, 1},
        {"without LIN 2", three, {{1, 11111, 10}, {3, 33333, 30}}, {"11111/10", "22222/2", "33333/30"}, 0},
        // An order with a refused line is stored not at all, neither from mail nor from its kept text.
        {"the same text twice after a refused group", refused, refused, {}, 2, false},
        {"the kept text read from file", refused, {}, {}, 1, false},
    };
    auto w = window(servers.settings(false));
    auto rows = [this] {
        db::Statement st(conn, QStringLiteral("SELECT PRODUCTCODE, QTY FROM ORDERLINES ORDER BY PRODUCTCODE, QTY"));
        st.execute();
        QStringList out;
        while (st.next())
            out << QStringLiteral("%1/%2").arg(st.value(0).asInt()).arg(st.value(1).asInt());
        return out;
    };
    // Each case stores the first text by mail, then sends the second by mail or reads the kept
    // first text from file; rows lists what is stored after both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh(*w);
        receive(*w, kv::test::simpleMail(QStringLiteral("ORDERS"), orderOfLines(c.first)));

        // The order stored again asks once before it replaces its rows.
        if (c.asks)
            dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("Order PO-RT van bericht ORD72"));
        if (c.second.isEmpty()) {
            // The first text was kept in the orders folder under its document ID.
            files = {QDir(w->postbus().OrdersFolder).filePath(QStringLiteral("ORD72.txt"))};
            w->FromfileBtnClick();
        } else {
            receive(*w, kv::test::simpleMail(QStringLiteral("ORDERS"), orderOfLines(c.second)));
        }
        dialogs.verifyDone();
        EXPECT_EQ(rows(), c.rows);
        // With the refused text twice both mails stay; when the kept text is read from file only
        // the first mail exists.
        EXPECT_EQ(servers.messagesLeft(), c.mailsLeft);
    }
    servers.clear();
}

// A re-sent order asks once, before anything of it is written, and is written whole or not at all; the
// memo says what was stored.
TEST_F(OrdersWindowTest, aResentOrderAsksOnceAndIsWrittenWholeOrNotAtAll)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    // Order PO-R3 of message ORD4008 in four lines; sent again behind a new order PO-R1 of two.
    auto mail = [](const QStringList& orders, int qty) {
        QStringList m{QStringLiteral("UNH+1+ORDERS:D:96A:UN:EAN008'"), QStringLiteral("BGM+220+ORD4008:1+9'"),
                      QStringLiteral("DTM+137:202603101200:203'")};
        for (const QString& on : orders) {
            for (int n = 1; n <= (on == u"PO-R3" ? 4 : 2); ++n) {
                OrderGroup g;
                g.on = on;
                g.product = 100 + n;
                g.qty = QStringLiteral("QTY+21:%1:3'").arg(qty);
                m << kv::test::orderGroup(n, g);
            }
        }
        m << QStringLiteral("UNS+S'") << QStringLiteral("UNT+99+1'");
        return kv::test::simpleMail(QStringLiteral("ORDERS"), kv::test::orderInterchange({m}).join(QStringLiteral("\r\n")).toLatin1());
    };
    struct Case
    {
        const char* name;
        ui::Button answer;
        int heldLine;         // held by another workstation (0: none)
        QStringList quantities; // of PO-R3's lines after
        QString memo;
        int mailsLeft;
    };
    // Cancel keeps PO-R3 as it was but stores PO-R1, which came before it; OK overwrites all four
    // lines; OK with a locked line overwrites none of them.
    const Case cases[] = {
        {"Annuleren", ui::Button::Cancel, 0, {"1", "1", "1", "1"},
         QStringLiteral("Verwerken afgebroken: order PO-R3 van bericht ORD4008 is niet overschreven; wel opgeslagen: order "
                        "PO-R1 van bericht ORD4008 (2 orderregels)"),
         1},
        {"OK", ui::Button::Ok, 0, {"10", "10", "10", "10"},
         QStringLiteral("Order PO-R3 van bericht ORD4008 versie 1: 4 orderregels overschreven, 0 toegevoegd"), 0},
        {"OK while another workstation holds its third line", ui::Button::Ok, 3, {"1", "1", "1", "1"},
         QStringLiteral("Orders tabellen gelocked door andere gebruiker"), 1},
    };
    auto w = window(servers.settings(false));
    auto quantities = [this] {
        db::Statement st(conn, QStringLiteral("SELECT QTY FROM ORDERLINES WHERE BY_ON = 'PO-R3' ORDER BY LINENR"));
        st.execute();
        QStringList out;
        while (st.next())
            out << QString::number(st.value(0).asInt());
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh(*w);
        w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))->clear();
        receive(*w, mail({QStringLiteral("PO-R3")}, 1));
        ASSERT_EQ(quantities(), (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")}));
        std::unique_ptr<db::Connection> other;
        // The other connection's update keeps PO-R3's chosen line locked until it rolls back after
        // the run.
        if (c.heldLine > 0) {
            other = connect();
            other->execute(QStringLiteral("UPDATE ORDERLINES SET QTY = 1 WHERE BY_ON = 'PO-R3' AND LINENR = %1").arg(c.heldLine));
        }
        dialogs.expect(ui::Button::Ok | ui::Button::Cancel, c.answer, QStringLiteral("Order PO-R3 van bericht ORD4008 versie 1 bestaat reeds"));
        receive(*w, mail({QStringLiteral("PO-R1"), QStringLiteral("PO-R3")}, 10));
        dialogs.verifyDone();
        if (other)
            other->rollback();
        EXPECT_EQ(quantities(), c.quantities);
        // PO-R1 is new, so it is stored in every case, also when PO-R3 is left unchanged.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE BY_ON = 'PO-R1'")).toInt(), 2);
        const QString memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))->toPlainText();
        EXPECT_TRUE(memo.contains(c.memo)) << memo.toStdString();
        EXPECT_EQ(servers.messagesLeft(), c.mailsLeft);
    }
    servers.clear();
}

TEST_F(OrdersWindowTest, aTextTooLongForItsColumnRefusesItsLineInDutchAndTheRestIsRead)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    QList<OrderGroup> groups;
    for (const char* on : {"PO-L1", "PO-L2", "PO-L3"}) {
        OrderGroup g;
        g.on = QLatin1String(on);
        groups << g;
    }
    groups[1].description = QStringLiteral("Rosa Red Naomi extra lang 60 cm klasse A1"); // 41 characters
    OrderGroup next;
    next.on = QStringLiteral("PO-L4");
    // Two messages: the second is read although a line of the first was refused.
    const QStringList text = kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("ORD3095"), 1, groups, 1),
                                                         kv::test::orderMessage(QStringLiteral("ORD3096"), 1, {next}, 2)});
    servers.deliver(QStringLiteral("1"), kv::test::simpleMail(QStringLiteral("ORDERS"), text.join(QStringLiteral("\r\n")).toLatin1()));
    auto w = window(servers.settings(false));
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    // Only PO-L2's line is missing; the lines around it and the next message were stored.
    EXPECT_EQ(orderNumbers(), (QStringList{QStringLiteral("PO-L1"), QStringLiteral("PO-L3"), QStringLiteral("PO-L4")}));
    const QString memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("orderregel 2 (segment ")) && memo.contains(QStringLiteral(
                    "niet verwerkt: Omschrijving (IMD) is langer dan 35 tekens")))
        << memo.toStdString();
    // The refusal shows in the memo only; no dialog speaks of a truncation.
    EXPECT_FALSE(dialogs.anyContains(QStringLiteral("truncation"))) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // Not all of it was stored: the mail stays.
    EXPECT_EQ(servers.messagesLeft(), 1);
    servers.clear();
}

TEST_F(OrdersWindowTest, anOrderMailWithoutItsLastLineBreakIsReadAndTheMailsBehindItToo)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    for (int n = 1; n <= 3; ++n) {
        OrderGroup g;
        g.on = QStringLiteral("PO-%1").arg(n);
        const QByteArray text = kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC%1").arg(n), 1, {g})})
                                    .join(QStringLiteral("\r\n"))
                                    .toLatin1();
        // The first mail's text ends in its last segment, without a line break.
        const QByteArray mail = "From: koper@example.nl\r\nSubject: ORDERS\r\nMessage-ID: <o" + QByteArray::number(n)
                                + "@example.nl>\r\n\r\n" + text + (n == 1 ? "" : "\r\n");
        servers.deliver(QString::number(n), mail);
    }
    auto w = window(servers.settings(false));
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    EXPECT_EQ(w->postbus().orderLines().recordCount(), 3) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(servers.messagesLeft(), 0);
    // No dialog at all was shown.
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    servers.clear();
}

TEST_F(OrdersWindowTest, aLinkCutInAnOrderMailGoesOnWithTheNextInANewSession)
{
    // A local MailServers and a local Lock shadow the fixture's; serverLock stays null, so
    // TearDown leaves these folders alone and the test clears them itself.
    MailServers servers;
    if (!servers.available())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    MailServers::Lock lock(servers.maildir);
    servers.clear();
    const QStringList numbers = {QStringLiteral("PO-CUT1"), QStringLiteral("PO-CUT2"), QStringLiteral("PO-CUT3")};
    for (const QString& on : numbers) {
        OrderGroup g;
        g.on = on;
        const QStringList text = kv::test::orderInterchange({kv::test::orderMessage(on, 1, {g})});
        servers.deliver(on, kv::test::simpleMail(QStringLiteral("ORDERS ") + on, text.join(QStringLiteral("\r\n")).toLatin1()));
    }
    {
        // The link goes at the second order's RETR, after the first was stored.
        kv::test::PopRelay relay(servers.popPort, {false, -1, -1, 0, 2});
        MailboxSettings s = servers.settings(false);
        // The mailbox is pointed at the relay, which forwards to the real POP3 port.
        s.popPort = relay.port();
        auto w = window(s);
        w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
        EXPECT_EQ(relay.cuts(), 1);
        EXPECT_EQ(orderNumbers(), (QStringList{QStringLiteral("PO-CUT1"), QStringLiteral("PO-CUT3")}));
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    }
    // The new session removed both; the second waits for the next run.
    EXPECT_EQ(servers.messagesLeft(), 1);
    // A second window on the real port fetches the one mail left.
    auto w = window(servers.settings(false));
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    EXPECT_EQ(orderNumbers(), numbers);
    EXPECT_EQ(servers.messagesLeft(), 0);
    servers.clear();
}

// A message that trickles in, or goes on past the size LIST gave it, does not hold a timer run: it is
// refused, kept on the server and not fetched again, and the run goes on with the next.
TEST_F(OrdersWindowTest, anOrderMailThatTricklesInIsRefusedAndKeptAndTheRunGoesOn)
{
    MailServers servers;
    if (!servers.available())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    MailServers::Lock lock(servers.maildir);
    struct Case
    {
        const char* name;
        kv::test::PopRelay::Cut cut;
        int messageSeconds;
        QString refused;
    };
    kv::test::PopRelay::Cut slow;
    slow.paceBytes = 2;
    slow.paceMs = 1000;
    kv::test::PopRelay::Cut endless;
    endless.endless = true;
    endless.paceMs = 20;
    const Case cases[] = {
        {"2 bytes a second", slow, 3, QStringLiteral("Bericht 1 kwam niet binnen 3 seconden binnen (")},
        {"a line every 20 ms past its size", endless, 0, QStringLiteral("Bericht 1 is veel groter dan de ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servers.clear();
        conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
        conn.commitRetaining();
        int n = 0;
        for (const char* on : {"PO-SLOW", "PO-NEXT"}) {
            OrderGroup g;
            g.on = QLatin1String(on);
            servers.deliver(QString::number(++n), kv::test::simpleMail(QStringLiteral("ORDERS"),
                                                                    kv::test::orderInterchange({kv::test::orderMessage(g.on, 1, {g})})
                                                                        .join(QStringLiteral("\r\n"))
                                                                        .toLatin1()));
        }
        kv::test::PopRelay relay(servers.popPort, c.cut);
        MailboxSettings s = servers.settings(false);
        s.popPort = relay.port();
        // The slow message needs far more than its 3 seconds; the endless case is refused for its
        // size instead, as its memo line says.
        s.messageSeconds = c.messageSeconds;
        auto w = window(s);
        // A timer run, which asks nothing.
        w->AutoSendReceiveTimerTimer();
        EXPECT_EQ(orderNumbers(), QStringList{QStringLiteral("PO-NEXT")});
        const QString memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))->toPlainText();
        EXPECT_TRUE(memo.contains(c.refused)) << memo.toStdString();
        EXPECT_TRUE(memo.contains(QStringLiteral("Het blijft op de server en wordt niet opnieuw opgehaald."))) << memo.toStdString();
        // The refused message stays on the server; PO-NEXT's mail was removed.
        EXPECT_EQ(servers.messagesLeft(), 1);

        // The next run leaves it there unread.
        w->AutoSendReceiveTimerTimer();
        EXPECT_EQ(orderNumbers(), QStringList{QStringLiteral("PO-NEXT")});
        EXPECT_EQ(servers.messagesLeft(), 1);
        // Two runs made three connections, so one of them opened a second session.
        EXPECT_EQ(relay.connections(), 3);
    }
    servers.clear();
}

TEST_F(OrdersWindowTest, everyOrdersAttachmentOfAMailIsReadAndTheMailGoesOnlyWhenAllWereStored)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    // The document ID is also used as the order number, so stored rows name the interchange.
    auto interchange = [](const QString& docId, OrderGroup g) {
        g.on = docId;
        return kv::test::orderInterchange({kv::test::orderMessage(docId, 1, {g})}).join(QStringLiteral("\r\n")).toLatin1();
    };
    servers.deliver(QStringLiteral("1"), kv::test::attachmentMail(QStringLiteral("ORDERS"),
                                                                  {{QStringLiteral("ORD2015.edi"), interchange(QStringLiteral("ORD2015"), {})},
                                                                   {QStringLiteral("ORD2016.edi"), interchange(QStringLiteral("ORD2016"), {})}}));
    // The second attachment of this one has a line group without quantity.
    OrderGroup noQty;
    noQty.qty.clear();
    servers.deliver(QStringLiteral("2"), kv::test::attachmentMail(QStringLiteral("ORDERS"),
                                                                  {{QStringLiteral("ORD2017.edi"), interchange(QStringLiteral("ORD2017"), {})},
                                                                   {QStringLiteral("ORD2018.edi"), interchange(QStringLiteral("ORD2018"), noQty)}}));
    auto w = window(servers.settings(false));
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    // ORD2018's only line lacks a quantity, so that order is missing from the rows.
    EXPECT_EQ(orderNumbers(), (QStringList{QStringLiteral("ORD2015"), QStringLiteral("ORD2016"), QStringLiteral("ORD2017")}))
        << dialogs.allTexts().join(u'|').toStdString();
    const QString memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))->toPlainText();
    for (const char* order : {"ORD2015", "ORD2016", "ORD2017"})
        EXPECT_TRUE(memo.contains(QStringLiteral("Order %1 succesvol verwerkt").arg(QLatin1String(order)))) << memo.toStdString();
    const QDir orders(w->postbus().OrdersFolder);
    // Every attachment is kept as a text under its name plus .txt, the refused one too.
    for (const char* file : {"ORD2015.edi.txt", "ORD2016.edi.txt", "ORD2017.edi.txt", "ORD2018.edi.txt"})
        EXPECT_TRUE(orders.exists(QLatin1String(file))) << file;
    // The first mail is gone; the second, of which one line was not stored, stays.
    EXPECT_EQ(servers.messagesLeft(), 1);
    EXPECT_TRUE(memo.contains(QStringLiteral("Order e-mail 2 is niet geheel verwerkt en blijft op de server"))) << memo.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("ORD2018.edi"))) << memo.toStdString();
    servers.clear();
}

TEST_F(OrdersWindowTest, everyEdifactTextOfAMailIsReadAndWhatIsNoOrderIsSetAside)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    auto order = [](const QString& docId, OrderGroup g = {}) {
        g.on = docId;
        return kv::test::orderInterchange({kv::test::orderMessage(docId, 1, {g})}).join(QStringLiteral("\r\n")).toLatin1();
    };
    OrderGroup noQty;
    noQty.qty.clear();
    // Attachments that hold no EDIFACT: a short PDF text and PNG bytes.
    const QByteArray pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
    using kv::test::MailPart;
    struct Case
    {
        const char* name;
        QByteArray mail;
        QStringList orders;
        int mailsLeft;
        QStringList files; // in the orders folder
    };
    // With the same interchange in the body and attached, only the attachment's text is kept, also
    // when the body has a greeting around it; an HTML alternative is not read as a second copy; an
    // attachment that is no order keeps its own name without .txt.
    const Case cases[] = {
        {"an order in the body and another attached",
         kv::test::mixedMail(QStringLiteral("ORDERS"), order(QStringLiteral("ORD3040")), {{QStringLiteral("PO-ATT.edi"), order(QStringLiteral("ORD3041"))}}),
         {"ORD3040", "ORD3041"}, 0, {"ORD3040.txt", "PO-ATT.edi.txt"}},
        {"a PDF before the attached order",
         kv::test::mixedMail(QStringLiteral("ORDERS"), "Zie bijlagen",
                             {{QStringLiteral("order.pdf"), pdf, "application/pdf"}, {QStringLiteral("order.edi"), order(QStringLiteral("ORD3050"))}}),
         {"ORD3050"}, 0, {"order.edi.txt", "order.pdf"}},
        {"a signature's logo with the order in the body",
         kv::test::mixedMail(QStringLiteral("ORDERS"), order(QStringLiteral("ORD3060")), {{QStringLiteral("logo.png"), png, "image/png", "inline"}}),
         {"ORD3060"}, 0, {"ORD3060.txt", "logo.png"}},
        {"the same order as body and as attachment",
         kv::test::mixedMail(QStringLiteral("ORDERS"), order(QStringLiteral("ORD3070")), {{QStringLiteral("ORD3070.edi"), order(QStringLiteral("ORD3070"))}}),
         {"ORD3070"}, 0, {"ORD3070.edi.txt"}},
        {"an order in the body with a refused line beside an attached one",
         kv::test::mixedMail(QStringLiteral("ORDERS"), order(QStringLiteral("ORD3080"), noQty), {{QStringLiteral("ORD3081.edi"), order(QStringLiteral("ORD3081"))}}),
         {"ORD3081"}, 1, {"ORD3080.txt", "ORD3081.edi.txt"}},
        {"the same order after a greeting in the body and attached",
         kv::test::mixedMail(QStringLiteral("ORDERS"), "Goedemorgen,\r\n\r\nHierbij onze order:\r\n" + order(QStringLiteral("ORD3090")) + "\r\nGroet, Inkoop",
                             {{QStringLiteral("ORD3090.edi"), order(QStringLiteral("ORD3090"))}}),
         {"ORD3090"}, 0, {"ORD3090.edi.txt"}},
        {"an order in the text and in its HTML alternative",
         "From: koper@example.nl\r\nSubject: ORDERS\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"a1\"\r\n\r\n"
         "--a1\r\nContent-Type: text/plain\r\n\r\n" + order(QStringLiteral("ORD3095")) + "\r\n--a1\r\nContent-Type: text/html\r\n\r\n"
         "<html><body><pre>\r\n" + order(QStringLiteral("ORD3095")).replace("'", "&#39;") + "\r\n</pre></body></html>\r\n--a1--\r\n",
         {"ORD3095"}, 0, {"ORD3095.txt"}},
        {"an attached order and in the body the same one with another",
         kv::test::mixedMail(QStringLiteral("ORDERS"), order(QStringLiteral("ORD3100")) + "\r\n" + order(QStringLiteral("ORD3101")),
                             {{QStringLiteral("ORD3100.edi"), order(QStringLiteral("ORD3100"))}}),
         {"ORD3100", "ORD3101"}, 0, {"ORD3100.edi.txt", "ORD3101.txt"}},
    };
    auto w = window(servers.settings(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh(*w);
        receive(*w, c.mail);
        EXPECT_EQ(orderNumbers(), c.orders) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_EQ(servers.messagesLeft(), c.mailsLeft);
        EXPECT_EQ(QDir(w->postbus().OrdersFolder).entryList(QDir::Files, QDir::Name), c.files);
        // No case asks whether to replace an order, so no copy was mistaken for a second version.
        EXPECT_FALSE(dialogs.anyContains(QStringLiteral("bestaat reeds")));
    }
    // What is no order is named with where it lies.
    const QString memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("E-mail 1 heeft een bijlage zonder EDIFACT bericht (order.pdf)"))) << memo.toStdString();

    // A timer run, which asks nothing, reads an order that stands twice in its mail once, and the mail goes.
    startAfresh(*w);
    // cases[5] is the greeting case; the assertion guards that index against a reordered table.
    servers.deliver(QString::number(++mailCount), cases[5].mail);
    ASSERT_TRUE(QByteArray(cases[5].name).startsWith("the same order after a greeting"));
    w->AutoSendReceiveTimerTimer();
    EXPECT_EQ(orderNumbers(), QStringList{QStringLiteral("ORD3090")});
    EXPECT_EQ(servers.messagesLeft(), 0);
    servers.clear();
}

// What cannot be read as an order is kept under a name of its own: no text replaces another, also when
// two come within one second, and one of 4000 lines or more is kept too.
TEST_F(OrdersWindowTest, everyTextThatWasReadIsKeptUnderANameNoOtherHas)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    auto w = window(servers.settings(false));
    const QDir orders(w->postbus().OrdersFolder);
    // Texts kept before, under every name a text without order number could get in the next ten minutes.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList before;
    // 600 files, one per second of the next ten minutes, take every time-stamped name an unknown
    // text could get, so the run has to find names of its own and leave these untouched.
    for (int s = 0; s < 600; ++s) {
        const QString name = QStringLiteral("onbekend%1.txt").arg(now.addSecs(s).toString(QStringLiteral("yyyyMMddhhmmss")));
        QFile f(orders.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("eerder bewaard\r\n");
        before << name;
    }
    servers.deliver(QStringLiteral("1"), kv::test::simpleMail(QStringLiteral("ORDERS 1"), "Kunt u mij bellen over de order?"));
    servers.deliver(QStringLiteral("2"), kv::test::simpleMail(QStringLiteral("ORDERS 2"), "Order volgt morgen."));
    // An order of more than 4000 lines.
    OrderGroup big;
    big.on = QStringLiteral("PO-BIG");
    // 4000 extra FTX segments make one message of more than 4000 lines.
    for (int i = 0; i < 4000; ++i)
        big.extra << QStringLiteral("FTX+AAI+++regel %1'").arg(i);
    servers.deliver(QStringLiteral("3"), kv::test::simpleMail(QStringLiteral("ORDERS 3"),
                                                              kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("ORD4000"), 1, {big})})
                                                                  .join(QStringLiteral("\r\n"))
                                                                  .toLatin1()));
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    EXPECT_EQ(orderNumbers(), QStringList{QStringLiteral("PO-BIG")});
    auto contents = [&orders](const QString& name) {
        QFile f(orders.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    for (const QString& name : std::as_const(before))
        ASSERT_EQ(contents(name), QStringLiteral("eerder bewaard\r\n")) << name.toStdString();
    QStringList texts;
    for (const QString& name : orders.entryList({QStringLiteral("onbekend*.txt")}, QDir::Files, QDir::Name))
        if (!before.contains(name))
            texts << contents(name);
    // Sorted, so the check does not depend on which text got which new name.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Kunt u mij bellen over de order?\r\n"), QStringLiteral("Order volgt morgen.\r\n")}));
    // The order of 4000 lines and more is kept whole.
    EXPECT_GT(contents(QStringLiteral("ORD4000.txt")).count(QStringLiteral("\r\n")), 4000);
    // The two that are no order stay on the server.
    EXPECT_EQ(servers.messagesLeft(), 2);
    servers.clear();
}

TEST_F(OrdersWindowTest, aMailLeavesTheServerOnlyWhenEveryMessageOfItsInterchangeWasRead)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    auto message = [](const QString& docId, int ref) {
        OrderGroup g;
        g.on = docId;
        return kv::test::orderMessage(docId, 1, {g}, ref);
    };
    // A segment between the first message's header and its BGM.
    QStringList first = message(QStringLiteral("DOC1"), 1);
    // An FTX between UNH and BGM; DOC1 is still read and stored.
    first.insert(1, QStringLiteral("FTX+ZZZ+++tussenregel'"));
    servers.deliver(QStringLiteral("1"), kv::test::simpleMail(QStringLiteral("ORDERS"),
                                                              kv::test::orderInterchange({first, message(QStringLiteral("DOC2"), 2)})
                                                                  .join(QStringLiteral("\r\n"))
                                                                  .toLatin1()));
    // The trailer counts a third message that is not there.
    QStringList cut = kv::test::orderInterchange({message(QStringLiteral("DOC3"), 1), message(QStringLiteral("DOC4"), 2)});
    cut.last() = QStringLiteral("UNZ+3+ICR1'");
    servers.deliver(QStringLiteral("2"), kv::test::simpleMail(QStringLiteral("ORDERS"), cut.join(QStringLiteral("\r\n")).toLatin1()));

    auto w = window(servers.settings(false));
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    EXPECT_EQ(orderNumbers(), (QStringList{QStringLiteral("DOC1"), QStringLiteral("DOC2"), QStringLiteral("DOC3"), QStringLiteral("DOC4")}));
    // The first mail goes; the second stays because its interchange was one message short.
    EXPECT_EQ(servers.messagesLeft(), 1);
    const QString memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("Uitwisseling ICR1: 2 van de 3 berichten gelezen"))) << memo.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Order e-mail 2 is niet geheel verwerkt en blijft op de server"))) << memo.toStdString();
    // The shortfall also shows in a dialog, not only in the memo.
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Uitwisseling ICR1: 2 van de 3 berichten gelezen")));
    servers.clear();
}

TEST_F(OrdersWindowTest, blanksBetweenSegmentsAreSkippedAndTheOrderLinesShowAfterReading)
{
    OrderGroup a;
    a.on = QStringLiteral("PO-BLANK");
    QStringList lines = kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC1"), 1, {a})});
    QStringList padded;
    for (const QString& l : std::as_const(lines))
        padded << l + QStringLiteral("   ") << QString();
    auto w = window();
    readFile(*w, padded);
    EXPECT_EQ(w->postbus().orderLines().recordCount(), 1) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    auto* tabs = w->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    ASSERT_TRUE(tabs);
    // After reading, the window shows its Orders tab.
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("Orders"));

    // The same as one line with blanks after every terminator.
    a.on = QStringLiteral("PO-BLANK2");
    lines = kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC2"), 1, {a})});
    // One line: the segments joined with two blanks after each terminator.
    readFile(*w, QStringList{lines.join(QStringLiteral("  "))}, true);
    EXPECT_EQ(w->postbus().orderLines().recordCount(), 2) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

TEST_F(OrdersWindowTest, anInterchangeInRecordsOf80CharactersIsRead)
{
    OrderGroup a;
    a.on = QStringLiteral("PO-80");
    // The same group twice in one message, joined without breaks and cut into 80-character
    // records, so segments and even tags are split across records.
    const QString text = kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC80"), 1, {a, a})}).join(QString());
    QStringList records;
    for (qsizetype i = 0; i < text.size(); i += 80)
        records << text.mid(i, 80);
    auto w = window();
    readFile(*w, records);
    EXPECT_EQ(w->postbus().orderLines().recordCount(), 2) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(orderNumbers(), (QStringList{QStringLiteral("PO-80"), QStringLiteral("PO-80")}));
}

TEST_F(OrdersWindowTest, pricesShowEveryStoredDecimal)
{
    // The program locale gives decimal commas; the former default is restored at the end.
    const QLocale before;
    QLocale::setDefault(kv::programLocale());
    OrderGroup a;
    a.on = QStringLiteral("PO-P1");
    a.price = QStringLiteral("1.2345");
    OrderGroup b;
    b.on = QStringLiteral("PO-P2");
    b.price = QStringLiteral("12.5");
    auto w = window();
    readFile(*w, kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOCP"), 1, {a, b})}));
    QAbstractItemModel* m = w->grid()->view()->model();
    QStringList shown = kv::test::columnTexts(*m, QStringLiteral("Prijs"));
    ASSERT_FALSE(shown.isEmpty());
    shown.sort();
    // 1.2345 shows all four decimals and 12.5 shows as 12,50, so at least two decimals are shown
    // and none stored is dropped.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1,2345"), QStringLiteral("12,50")}));
    QLocale::setDefault(before);
}

TEST_F(OrdersWindowTest, aScheduledReceiveThatFailedIsReportedAsFailed)
{
    MailboxSettings s;
    s.smtpHost = QStringLiteral("localhost");
    s.popHost = QStringLiteral("127.0.0.1");
    s.popPort = 1; // nothing listens there: the connection is refused
    s.popUser = QStringLiteral("kweker");
    s.popPassword = QStringLiteral("geheim");
    s.readMessages = true;
    auto w = window(s);
    auto* status = w->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"));
    // The Dutch error text in CRLF lines as the box shows it; the memo check below converts it to
    // LF.
    const QString pop5 = QStringLiteral("Error POP 5\r\nKan geen verbinding maken met POP server (connection failed).\r\n"
                                        "Controleer uw POP3 server naam. Vul evt. uw paswoord opnieuw in.\r\nMelding = De server is "
                                        "niet bereikbaar");
    // A scheduled run shows no box: its error is only logged.
    w->AutoSendReceiveTimerTimer();
    EXPECT_TRUE(status->currentMessage().startsWith(QStringLiteral("Fout: auto verzenden en ontvangen mislukt om ")))
        << status->currentMessage().toStdString();
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("Error POP 5"))) << memo->toPlainText().toStdString();

    // Run by hand, the box holds the Dutch text, and so does the log: libcurl's own is in neither.
    w->ButtonSendReceiveClick();
    ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(dialogs.texts(ui::Icon::Error).first(), pop5);
    const QString logged = QString(pop5).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Nothing may follow the logged text after a colon, so no further message is appended to it.
    EXPECT_TRUE(memo->toPlainText().contains(logged) && !memo->toPlainText().contains(logged + QStringLiteral(": ")))
        << memo->toPlainText().toStdString();
}

TEST_F(OrdersWindowTest, aScheduledRunAsksNothingAndLeavesAResentOrderForARunByHand)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    OrderGroup g;
    g.on = QStringLiteral("PO-AGAIN");
    const QByteArray text =
        kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC9"), 1, {g})}).join(QStringLiteral("\r\n")).toLatin1();
    auto w = window(servers.settings(false));
    servers.deliver(QStringLiteral("1"), kv::test::simpleMail(QStringLiteral("ORDERS"), text));
    // The first timer run stores DOC9 and removes its mail.
    w->AutoSendReceiveTimerTimer();
    ASSERT_EQ(w->postbus().orderLines().recordCount(), 1);
    EXPECT_EQ(servers.messagesLeft(), 0);

    // The order again with another quantity: the scheduled run asks nothing and the mail stays.
    g.qty = QStringLiteral("QTY+21:20:3'");
    const QByteArray changed =
        kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC9"), 1, {g})}).join(QStringLiteral("\r\n")).toLatin1();
    servers.deliver(QStringLiteral("2"), kv::test::simpleMail(QStringLiteral("ORDERS"), changed));
    w->AutoSendReceiveTimerTimer();
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(servers.messagesLeft(), 1);
    const QString memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("Order e-mail 1 blijft op de server: bestaande orders worden alleen na uw akkoord"))) << memo.toStdString();

    // By hand the question comes, and the mail goes.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("Order PO-AGAIN van bericht DOC9"));
    w->ButtonSendReceiveClick();
    dialogs.verifyDone();
    EXPECT_EQ(servers.messagesLeft(), 0);
    // Still one row: the line was replaced, not added.
    EXPECT_EQ(w->postbus().orderLines().recordCount(), 1);
}

TEST_F(OrdersWindowTest, aScheduledRunSaysWhenOrdersWaitOrLinesWereRefused)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    auto order = [](const QString& docId, const QList<OrderGroup>& groups) {
        return kv::test::simpleMail(QStringLiteral("ORDERS"),
                                    kv::test::orderInterchange({kv::test::orderMessage(docId, 1, groups)}).join(QStringLiteral("\r\n")).toLatin1());
    };
    OrderGroup good;
    good.on = QStringLiteral("PO-T1");
    OrderGroup noQty;
    noQty.on = QStringLiteral("PO-T2");
    noQty.qty.clear();
    OrderGroup changed = good;
    changed.qty = QStringLiteral("QTY+21:20:3'");
    struct Case
    {
        const char* name;
        QByteArray mail; // delivered before the tick; none: nothing new
        QString status;  // after "Auto verzenden en ontvangen om <time>: "
    };
    // The cases run in order on the same server: the first mail stays for its two refused lines,
    // the next tick still finds it, and a re-sent order then joins it, so two mails wait.
    const Case cases[] = {
        {"two lines refused", order(QStringLiteral("DOCT1"), {good, noQty, noQty}),
         QStringLiteral("1 order e-mail wacht op de server, 2 orderregels niet verwerkt (zie Info)")},
        {"the kept mail still there", {}, QStringLiteral("1 order e-mail wacht op de server (zie Info)")},
        {"a re-sent order waits for a run by hand", order(QStringLiteral("DOCT1"), {changed}),
         QStringLiteral("2 order e-mails wachten op de server (zie Info)")},
    };
    auto w = window(servers.settings(false));
    auto* status = w->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.mail.isEmpty())
            servers.deliver(QString::number(++n), c.mail);
        w->AutoSendReceiveTimerTimer();
        const QString shown = status->currentMessage();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Auto verzenden en ontvangen om "))) << shown.toStdString();
        // section from the first colon and blank to the end skips the time stamp, whose own colons
        // have no blank after them.
        EXPECT_EQ(shown.section(QStringLiteral(": "), 1), c.status);
    }
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

    // Nothing left behind: done.
    servers.clear();
    w->AutoSendReceiveTimerTimer();
    EXPECT_TRUE(status->currentMessage().startsWith(QStringLiteral("Auto verzenden en ontvangen gelukt om ")))
        << status->currentMessage().toStdString();
}

TEST_F(OrdersWindowTest, aMailLeavesTheServerOnlyWhenAllOfItWasStored)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    OrderGroup one;
    one.on = QStringLiteral("PO-1");
    OrderGroup three;
    three.on = QStringLiteral("PO-3");
    // Built by hand: group 2 is only a LIN with an empty product code, so that line is refused
    // while groups 1 and 3 are stored.
    QStringList faulty{QStringLiteral("UNB+UNOA:2+8712345000001:14+8712345000009:14+260310:1200+ICR1'"),
                       QStringLiteral("UNH+1+ORDERS:D:96A:UN:EAN008'"), QStringLiteral("BGM+220+ORD1011:1+9'"),
                       QStringLiteral("DTM+137:202603101200:203'")};
    faulty << kv::test::orderGroup(1, one) << QStringLiteral("LIN+2++:VBN'") << kv::test::orderGroup(3, three)
           << QStringLiteral("UNS+S'") << QStringLiteral("UNT+99+1'") << QStringLiteral("UNZ+1+ICR1'");
    servers.deliver(QStringLiteral("1"), kv::test::simpleMail(QStringLiteral("ORDERS 1"), faulty.join(QStringLiteral("\r\n")).toLatin1()));
    OrderGroup good;
    good.on = QStringLiteral("PO-GOOD");
    const QByteArray goodText =
        kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC2"), 1, {good})}).join(QStringLiteral("\r\n")).toLatin1();
    servers.deliver(QStringLiteral("2"), kv::test::simpleMail(QStringLiteral("ORDERS 2"), goodText));

    auto w = window(servers.settings(false));
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    // Three rows: PO-1, PO-3 and PO-GOOD.
    EXPECT_EQ(w->postbus().orderLines().recordCount(), 3) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE BY_ON IN ('PO-1', 'PO-3', 'PO-GOOD')")).toInt(), 3);
    // The mail with the faulty line stays; the whole one is gone.
    EXPECT_EQ(servers.messagesLeft(), 1);
    auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"));
    ASSERT_TRUE(memo);
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("orderregel 2 (segment ")));
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("is niet geheel verwerkt en blijft op de server")))
        << memo->toPlainText().toStdString();
    // The faulty text is kept under its document ID, for reading from file.
    EXPECT_TRUE(QFileInfo::exists(QDir(w->postbus().OrdersFolder).filePath(QStringLiteral("ORD1011.txt"))));

    // The next run leaves it there without reading it again.
    dialogs.clear();
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    EXPECT_EQ(servers.messagesLeft(), 1);
    EXPECT_EQ(w->postbus().orderLines().recordCount(), 3);
    // The kept mail is not read again, so no question about existing orders comes.
    EXPECT_FALSE(dialogs.anyContains(QStringLiteral("bestaat reeds")));

    // A mail whose reading the user stops at "bestaat reeds" stays too.
    good.qty = QStringLiteral("QTY+21:20:3'");
    const QByteArray changedText =
        kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC2"), 1, {good})}).join(QStringLiteral("\r\n")).toLatin1();
    servers.deliver(QStringLiteral("3"), kv::test::simpleMail(QStringLiteral("ORDERS 3"), changedText));
    dialogs.clear();
    // Cancel at the question leaves DOC2 as stored and the new mail on the server, two mails in
    // all.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Cancel, QStringLiteral("Order PO-GOOD van bericht DOC2"));
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    dialogs.verifyDone();
    EXPECT_EQ(servers.messagesLeft(), 2);
    EXPECT_EQ(w->postbus().orderLines().recordCount(), 3);
}

} // namespace

namespace {

// One order on of message docId in quantity qty, as an interchange text.
QByteArray orderText(const QString& docId, const QString& on, int qty = 10)
{
    OrderGroup g;
    g.on = on;
    g.qty = QStringLiteral("QTY+21:%1:3'").arg(qty);
    // The trailing CRLF ends the text after UNZ with a line break.
    return kv::test::orderInterchange({kv::test::orderMessage(docId, 1, {g})}).join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

} // namespace

// A question about a stored order that is not answered OK leaves the other texts of the mail read and kept,
// and the mail on the server: the next run by hand offers it again.
TEST_F(OrdersWindowTest, aStoppedQuestionLeavesTheOtherTextsOfItsMailReadAndTheMailOfferedAgain)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    struct Case
    {
        const char* name;
        bool timer; // a scheduled run, which cannot ask
        QString stays;
    };
    const Case cases[] = {
        {"Annuleren by hand", false,
         QStringLiteral("Order e-mail 1 blijft op de server: een bestaande order is niet overschreven; zenden/ontvangen met de hand "
                        "biedt de e-mail opnieuw aan; de teksten zijn bewaard in de map Orders als N001-again.edi.txt, P001.edi.txt")},
        {"a scheduled run", true,
         QStringLiteral("Order e-mail 1 blijft op de server: bestaande orders worden alleen na uw akkoord overschreven "
                        "(zenden/ontvangen met de hand); de teksten zijn bewaard in de map Orders als N001-again.edi.txt, P001.edi.txt")},
    };
    auto w = window(servers.settings(false));
    auto count = [this](const char* on) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE BY_ON = '%1'").arg(QLatin1String(on))).toInt();
    };
    auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"));
    const QDir orders(w->postbus().OrdersFolder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh(*w);
        // First N001 is stored from an attachment and its mail removed.
        receive(*w, kv::test::attachmentMail(QStringLiteral("ORDERS"), {{QStringLiteral("N001.edi"), orderText(QStringLiteral("N001"), QStringLiteral("N001"))}}));
        ASSERT_EQ(count("N001"), 1);
        ASSERT_EQ(servers.messagesLeft(), 0);

        // The same order again, with a new one beside it.
        memo->clear();
        // N001 with quantity 20 differs from what is stored, so it needs the question; P001 is
        // new.
        servers.deliver(QStringLiteral("again"),
                        kv::test::attachmentMail(QStringLiteral("ORDERS"),
                                                 {{QStringLiteral("N001-again.edi"), orderText(QStringLiteral("N001"), QStringLiteral("N001"), 20)},
                                                  {QStringLiteral("P001.edi"), orderText(QStringLiteral("P001"), QStringLiteral("P001"))}}));
        if (c.timer) {
            w->AutoSendReceiveTimerTimer();
        } else {
            dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Cancel, QStringLiteral("Order N001 van bericht N001"));
            w->ButtonSendReceiveClick();
        }
        dialogs.verifyDone();
        // P001 is stored whatever became of N001.
        EXPECT_EQ(count("P001"), 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT QTY FROM ORDERLINES WHERE BY_ON = 'N001'")).toInt(), 10);
        EXPECT_TRUE(orders.exists(QStringLiteral("N001-again.edi.txt")));
        EXPECT_TRUE(orders.exists(QStringLiteral("P001.edi.txt")));
        EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("Order P001 succesvol verwerkt"))) << memo->toPlainText().toStdString();
        EXPECT_TRUE(memo->toPlainText().contains(c.stays)) << memo->toPlainText().toStdString();
        EXPECT_EQ(servers.messagesLeft(), 1);

        // The next run by hand asks again for the order that differs (the one stored as it comes asks nothing);
        // agreed, all of it is stored and the mail goes.
        dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("Order N001 van bericht N001"));
        w->ButtonSendReceiveClick();
        dialogs.verifyDone();
        EXPECT_EQ(scalar(QStringLiteral("SELECT QTY FROM ORDERLINES WHERE BY_ON = 'N001'")).toInt(), 20);
        EXPECT_EQ(count("P001"), 1);
        EXPECT_EQ(servers.messagesLeft(), 0);
    }
    servers.clear();
}

// A mail that stays on the server for a run by hand is read by every scheduled run: what it holds is kept
// once, not again on each run.
TEST_F(OrdersWindowTest, aMailReadAgainKeepsEachOfItsTextsOnce)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    const QByteArray pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    struct Case
    {
        const char* name;
        QByteArray mail;
        QStringList kept; // the files of the Orders folder after
    };
    // After three runs every text is kept once: a second body text of N001 gets the name
    // N001_1.txt, an attachment keeps its own name.
    const Case cases[] = {
        {"an attachment and a PDF",
         kv::test::mixedMail(QStringLiteral("ORDERS"), "Zie bijlagen",
                             {{QStringLiteral("N001.edi"), orderText(QStringLiteral("N001"), QStringLiteral("N001"), 20)},
                              {QStringLiteral("order.pdf"), pdf, "application/pdf"}}),
         {"N001.edi.txt", "N001.txt", "order.pdf"}},
        {"the body", kv::test::simpleMail(QStringLiteral("ORDERS"), orderText(QStringLiteral("N001"), QStringLiteral("N001"), 20)),
         {"N001.txt", "N001_1.txt"}},
    };
    auto w = window(servers.settings(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh(*w);
        // The order stored before, from its body.
        receive(*w, kv::test::simpleMail(QStringLiteral("ORDERS"), orderText(QStringLiteral("N001"), QStringLiteral("N001"))));
        ASSERT_EQ(servers.messagesLeft(), 0);
        servers.deliver(QStringLiteral("again"), c.mail);
        // Three timer runs; none may ask, so the mail stays each time and is read again by the
        // next.
        for (int run = 0; run < 3; ++run)
            w->AutoSendReceiveTimerTimer();
        EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_EQ(servers.messagesLeft(), 1);
        EXPECT_EQ(QDir(w->postbus().OrdersFolder).entryList(QDir::Files, QDir::Name), c.kept);
    }
    servers.clear();
}

// Every text the orders mailbox keeps shows in "Vanuit Bestand" under its first filter, whatever name it
// came with.
TEST_F(OrdersWindowTest, everyKeptTextShowsUnderTheFirstFilterOfVanuitBestand)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    const QByteArray pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    // An order with a faulty line, kept to be read from file.
    QByteArray faulty = orderText(QStringLiteral("F001"), QStringLiteral("F001"));
    // A decimal quantity makes this line refused, so its text is kept for reading from file.
    faulty.replace("QTY+21:10:3'", "QTY+21:1.5:3'");
    auto w = window(servers.settings(false));
    startAfresh(*w);
    // Attachment names in several forms: a dot inside the name, no extension, an upper-case .Txt,
    // a faulty order and a PDF.
    servers.deliver(QStringLiteral("1"),
                    kv::test::mixedMail(QStringLiteral("ORDERS"), "Zie bijlagen",
                                        {{QStringLiteral("orders-x.edi"), orderText(QStringLiteral("X001"), QStringLiteral("X001"))},
                                         {QStringLiteral("ORDERS"), orderText(QStringLiteral("X002"), QStringLiteral("X002"))},
                                         {QStringLiteral("bestelling.Txt"), orderText(QStringLiteral("X003"), QStringLiteral("X003"))},
                                         {QStringLiteral("fout.edi"), faulty},
                                         {QStringLiteral("order.pdf"), pdf, "application/pdf"}}));
    servers.deliver(QStringLiteral("2"), kv::test::simpleMail(QStringLiteral("ORDERS"), orderText(QStringLiteral("X004"), QStringLiteral("X004"))));
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    EXPECT_EQ(orderNumbers(), (QStringList{QStringLiteral("X001"), QStringLiteral("X002"), QStringLiteral("X003"), QStringLiteral("X004")}));

    // The dialog as "Vanuit Bestand" shows it: its folder under its first filter.
    QStringList shown;
    // The replaced dialog lists the folder's files matching its first filter, case-sensitively,
    // and chooses none.
    w->setOpenFiles([&shown](QFileDialog& d) {
        const QString first = d.nameFilters().value(0);
        // The patterns are what stands between the first parentheses of the filter, split at
        // blanks.
        const QStringList patterns = first.section(u'(', 1).section(u')', 0, 0).split(u' ', Qt::SkipEmptyParts);
        shown = d.directory().entryList(patterns, QDir::Files | QDir::CaseSensitive, QDir::Name);
        return QStringList();
    });
    w->FromfileBtnClick();
    QStringList texts = QDir(w->postbus().OrdersFolder).entryList(QDir::Files, QDir::Name);
    texts.removeAll(QStringLiteral("order.pdf"));
    // Five texts: the four EDIFACT attachments and the body of mail 2; the PDF is not among them.
    EXPECT_EQ(texts.size(), 5) << texts.join(u',').toStdString();
    EXPECT_EQ(shown, texts);
    EXPECT_TRUE(texts.contains(QStringLiteral("orders-x.edi.txt"))) << texts.join(u',').toStdString();
    servers.clear();
}

// Order lines held by another workstation stop the reading of a mail: the texts after are kept, named as
// not read, and read with the rest of the mail by a later run.
TEST_F(OrdersWindowTest, theTextsAfterALockAreKeptNamedAndReadLater)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    auto w = window(servers.settings(false));
    startAfresh(*w);
    receive(*w, kv::test::simpleMail(QStringLiteral("ORDERS"), orderText(QStringLiteral("N001"), QStringLiteral("N001"))));
    ASSERT_EQ(servers.messagesLeft(), 0);
    // The other connection locks N001's row until its rollback.
    std::unique_ptr<db::Connection> other = connect();
    other->execute(QStringLiteral("UPDATE ORDERLINES SET QTY = 1 WHERE BY_ON = 'N001'"));

    auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"));
    memo->clear();
    // OK is answered, but the overwrite meets the lock, and P001 after it is not read in this run.
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("Order N001 van bericht N001"));
    receive(*w, kv::test::attachmentMail(QStringLiteral("ORDERS"),
                                         {{QStringLiteral("N001-again.edi"), orderText(QStringLiteral("N001"), QStringLiteral("N001"), 20)},
                                          {QStringLiteral("P001.edi"), orderText(QStringLiteral("P001"), QStringLiteral("P001"))}}));
    dialogs.verifyDone();
    other->rollback();
    EXPECT_EQ(orderNumbers(), QStringList{QStringLiteral("N001")});
    EXPECT_TRUE(QDir(w->postbus().OrdersFolder).exists(QStringLiteral("P001.edi.txt")));
    EXPECT_TRUE(memo->toPlainText().contains(
        QStringLiteral("Order e-mail 1 blijft op de server voor een volgende poging; niet gelezen: P001.edi.txt; de teksten zijn "
                       "bewaard in de map Orders als N001-again.edi.txt, P001.edi.txt")))
        << memo->toPlainText().toStdString();
    EXPECT_EQ(servers.messagesLeft(), 1);

    // Free again: the next run reads all of it, and keeps no second copy.
    dialogs.clear();
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("Order N001 van bericht N001"));
    w->ButtonSendReceiveClick();
    dialogs.verifyDone();
    EXPECT_EQ(orderNumbers(), (QStringList{QStringLiteral("N001"), QStringLiteral("P001")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT QTY FROM ORDERLINES WHERE BY_ON = 'N001'")).toInt(), 20);
    // No second copy: the first body text and the two attachment texts, three files.
    EXPECT_EQ(QDir(w->postbus().OrdersFolder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("N001-again.edi.txt"), QStringLiteral("N001.txt"), QStringLiteral("P001.edi.txt")}));
    EXPECT_EQ(servers.messagesLeft(), 0);
    servers.clear();
}

// The same interchange in the body and as an attachment is read once, also when one copy has a service string
// advice (UNA) and the other not; an attachment is read in the character set its syntax identifier names.
TEST_F(OrdersWindowTest, eachInterchangeOfAMailIsReadOnceInTheCharacterSetItsHeaderNames)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    // Puts syntax in place of the UNB syntax identifier and name into the line description.
    const auto interchange = [](const QString& syntax, const QString& name) {
        OrderGroup g;
        g.on = QStringLiteral("PO-UNA");
        g.description = name;
        QStringList lines = kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("DOC51"), 1, {g})});
        lines.first().replace(QStringLiteral("UNOA:2"), syntax);
        return lines.join(QStringLiteral("\r\n"));
    };
    // A UNA service string advice with the standard default characters.
    const QString una = QStringLiteral("UNA:+.? '\r\n");
    const QString plain = interchange(QStringLiteral("UNOA:2"), QStringLiteral("Roos Red Naomi"));
    struct Case
    {
        const char* name;
        QByteArray body;
        QByteArray attachment;
        QString stored; // the line's description (IMD) as stored
    };
    // In the UTF-8 and Latin-1 cases the body is only a greeting, so the attachment alone carries
    // the accented description.
    const Case cases[] = {
        {"the body with UNA, the attachment without", (una + plain).toLatin1(), plain.toLatin1(), QStringLiteral("Roos Red Naomi")},
        {"the body without UNA, the attachment with", plain.toLatin1(), (una + plain).toLatin1(), QStringLiteral("Roos Red Naomi")},
        {"UTF-8 (UNOW)", "Zie bijlage", interchange(QStringLiteral("UNOW:4"), QStringLiteral("Rosé Crème")).toUtf8(),
         QStringLiteral("Rosé Crème")},
        {"UTF-8 with UNA", "Zie bijlage", (una + interchange(QStringLiteral("UNOW:4"), QStringLiteral("Rosé Crème"))).toUtf8(),
         QStringLiteral("Rosé Crème")},
        {"Latin-1 (UNOC)", "Zie bijlage", interchange(QStringLiteral("UNOC:3"), QStringLiteral("Rosé Crème")).toLatin1(),
         QStringLiteral("Rosé Crème")},
    };
    auto w = window(servers.settings(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh(*w);
        receive(*w, kv::test::mixedMail(QStringLiteral("ORDERS"), c.body, {{QStringLiteral("order51.edi"), c.attachment}}));
        // Read once: one row, no question whether to replace it, the mail gone.
        EXPECT_EQ(orderNumbers(), QStringList{QStringLiteral("PO-UNA")}) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_EQ(servers.messagesLeft(), 0);
        // The stored description shows whether the attachment was decoded in the character set its
        // UNB names.
        EXPECT_EQ(scalar(QStringLiteral("SELECT FIRST 1 IMDNAME FROM ORDERLINES")).toString().trimmed(), c.stored);
    }
}

// Reading orders with the order lines shown reads again only the rows it wrote, once the text is read, and not
// the whole list after every message.
TEST_F(OrdersWindowTest, readingOrdersReadsAgainOnlyTheRowsItWrote)
{
    constexpr int kShown = 400;
    // 400 order lines inserted in one block and committed, all shown once the window opens.
    conn.executeScript(QStringLiteral(
        "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
        "INSERT INTO ORDERLINES (DOCID, DOCVERSION, ORDERDTM, BY_ON, PRODUCTCODE, \"ACTIVE\", LINENR) "
        "VALUES ('OLD' || :I, 1, CURRENT_TIMESTAMP, 'PO-OLD' || :I, 1000, 1, 1); I = I + 1; END END^\n"
        "SET TERM ; ^\nCOMMIT;")
                           .arg(kShown));
    auto w = window();
    kv::db::Dataset& lines = w->postbus().orderLines();
    ASSERT_EQ(lines.recordCount(), kShown);
    QList<QStringList> messages;
    for (int m = 1; m <= 5; ++m) {
        OrderGroup g;
        g.on = QStringLiteral("PO-NEW%1").arg(m);
        messages << kv::test::orderMessage(QStringLiteral("DOC6%1").arg(m), 1, {g}, m);
    }
    // Rows read are measured around reading five new messages.
    const qint64 before = kv::test::recordsRead(conn);
    readFile(*w, kv::test::orderInterchange(messages));
    const qint64 read = kv::test::recordsRead(conn) - before;
    // The five new rows show, and far fewer rows were read than the list holds.
    EXPECT_EQ(lines.recordCount(), kShown + 5) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(lines.locate({QStringLiteral("BY_ON")}, {QStringLiteral("PO-NEW5")}));
    // Fewer reads than the 400 shown rows means the list was not read again in full.
    EXPECT_LT(read, kShown) << "records read";
}

// Stop between two messages of a mail: the orders read before it are stored whole, the others not read, the mail
// stays on the server; a next run reads the rest.
TEST_F(OrdersWindowTest, stopBetweenTheMessagesOfAMailEndsTheReadingThere)
{
    if (!serversUp())
        GTEST_SKIP() << "the loopback mail servers are not running (scripts/run-tests.sh starts them)";
    QList<QStringList> messages;
    // Three messages of two lines each, the second line with another product.
    for (int m = 1; m <= 3; ++m) {
        OrderGroup a;
        a.on = QStringLiteral("PO-S%1").arg(m);
        OrderGroup b = a;
        b.product = 23456;
        messages << kv::test::orderMessage(QStringLiteral("DOC7%1").arg(m), 1, {a, b}, m);
    }
    const QByteArray mail =
        kv::test::simpleMail(QStringLiteral("ORDERS"), kv::test::orderInterchange(messages).join(QStringLiteral("\r\n")).toLatin1());
    auto w = window(servers.settings(false));
    auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"));
    ASSERT_TRUE(memo);
    // The Stop button, pressed once the first order is read.
    const auto stopper = QObject::connect(memo, &QPlainTextEdit::textChanged, [&] {
        if (memo->toPlainText().contains(QStringLiteral("Order PO-S1 succesvol verwerkt")))
            w->postbus().requestStop();
    });
    receive(*w, mail);
    QObject::disconnect(stopper);
    // PO-S1's two lines only.
    EXPECT_EQ(orderNumbers(), (QStringList{QStringLiteral("PO-S1"), QStringLiteral("PO-S1")}))
        << memo->toPlainText().toStdString();
    EXPECT_EQ(servers.messagesLeft(), 1);
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("niet gelezen: bericht DOC72, bericht DOC73")))
        << memo->toPlainText().toStdString();
    EXPECT_EQ(w->postbus().orderLines().recordCount(), 2);

    // The next run reads the rest once: the order the stopped run stored comes as it was stored and asks nothing.
    dialogs.clear();
    // The second run reads all three messages; DOC71 comes as stored, so nothing is asked.
    w->postbus().SendReceive(QStringLiteral("Connectie Status"), true);
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // Six rows: PO-S1's two lines were not stored twice.
    EXPECT_EQ(orderNumbers().size(), 6) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(servers.messagesLeft(), 0);
    EXPECT_EQ(w->postbus().orderLines().recordCount(), 6);
}
