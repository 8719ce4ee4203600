// ORDERS interchanges read into ORDERLINES of a real database.

#include "messaging/ordersreader.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/messaging/ordersfixture.h"

#include <QLocale>

using namespace kv;
using kv::test::OrderGroup;
using kv::test::orderInterchange;
using kv::test::orderMessage;
using kv::ui::Button;

namespace {

// Fixture on top of the base fixture, which supplies conn, dialogs and scalar. Each read() call
// builds a fresh OrdersReader, so no reader state carries from one read to the next. The database
// rows and the memo text do carry over. Each read() also copies the reader's results into the
// fields below, where the test bodies check them.
class OrdersReaderTest : public kv::test::AflevDModTest
{
protected:
    // Reads one interchange, given as its segment lines. The first argument of ReadOrders is
    // passed empty. The return value is the error text ReadOrders leaves in its out-parameter; an
    // empty string means the reader reported no error.
    QString read(const QStringList& lines)
    {
        messaging::OrdersReader reader(conn, &dialogs);
        // The memo callback appends rather than replaces. Text from earlier reads therefore stays
        // in memo until a test clears it, which is why the table-driven tests call memo.clear()
        // per case.
        reader.memo = [this](const QString& t) { memo += t; };
        QString error;
        reader.ReadOrders(QString(), lines, error);
        // These copies are overwritten on every read. After a reading of two messages, docId holds
        // the second one's number (DOC2 in the first test).
        docId = reader.DocID;
        faulty = reader.FaultyLines;
        stored = reader.StoredLines;
        return error;
    }
    // Counts every row of ORDERLINES, of all orders, not the rows of one order.
    int rows() { return scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES")).toInt(); }
    // Reads one column of the row with the highest ID for order number `on`. The default PO-1 is
    // the order number a default OrderGroup carries, as the dialog texts "Order PO-1 ..." for
    // default groups show.
    QVariant column(const QString& name, const QString& on = QStringLiteral("PO-1"))
    {
        // Only the column name is spliced into the SQL text, and every caller passes a literal of
        // its own. The order number is bound as the parameter :ON. FIRST 1 with ORDER BY ID DESC
        // picks one row when an order has several.
        return conn.scalar(QStringLiteral("SELECT FIRST 1 %1 FROM ORDERLINES WHERE BY_ON = :ON ORDER BY ID DESC").arg(name),
                           {{QStringLiteral("ON"), on}});
    }

    // All memo text of the readings since the last clear, in the order the reader sent it.
    QString memo;
    QString docId;
    // The reader's FaultyLines: one text per refused order line, or per interchange-level problem
    // such as messages not found or not read.
    QStringList faulty;
    // The reader's StoredLines count, compared with rows() where each stored order has one line.
    int stored = 0;
};

// Three groups whose order numbers are prefix + 1..3; for example "A" gives A1, A2 and A3. Every
// group is its own order, so a question asked per order is asked per group. All other fields keep
// the OrderGroup defaults.
QList<OrderGroup> threeGroups(const QString& prefix)
{
    QList<OrderGroup> groups;
    for (int i = 1; i <= 3; ++i) {
        OrderGroup g;
        g.on = prefix + QString::number(i);
        groups << g;
    }
    return groups;
}

} // namespace

// Two messages of three single-group orders give six rows. The second half shows that a message
// read again asks once per stored order and that Cancel stops the rest. The last read shows that a
// new version adds rows instead of asking.
TEST_F(OrdersReaderTest, everyLineGroupOfEveryMessageIsOneRowAndTheSameMessageAsksPerOrder)
{
    // Both messages have version 1. They differ in document number, group prefix and the last
    // orderMessage argument (1 and 2).
    const QStringList two = orderInterchange({orderMessage(QStringLiteral("DOC1"), 1, threeGroups(QStringLiteral("A")), 1),
                                              orderMessage(QStringLiteral("DOC2"), 1, threeGroups(QStringLiteral("B")), 2)});
    EXPECT_TRUE(read(two).isEmpty());
    EXPECT_EQ(rows(), 6);
    // Two, not six: the success text is written once per message, not once per order. The next
    // line pins the text to the last order of the second message.
    EXPECT_EQ(memo.count(QStringLiteral("succesvol verwerkt")), 2);
    EXPECT_TRUE(memo.contains(QStringLiteral("Order B3 succesvol verwerkt")));
    EXPECT_EQ(docId, QStringLiteral("DOC2"));
    // Every newly stored row is active.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE \"ACTIVE\" = 1")).toInt(), 6);

    // The same first message again: one question per order (each group is one here); OK overwrites, Cancel
    // ends the reading.
    conn.execute(QStringLiteral("UPDATE ORDERLINES SET QTY = 99"));
    // DOC1 version 1 again, with the same three orders A1..A3 already stored and their QTY altered
    // to 99, so each one differs from what comes in.
    const QStringList again = orderInterchange({orderMessage(QStringLiteral("DOC1"), 1, threeGroups(QStringLiteral("A")))});
    // Answers are queued in order: Ok for A1, Cancel for A2. A3 is never asked, because Cancel
    // ends the reading. verifyDone checks that both queued answers were used.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Order A1 van bericht DOC1 versie 1 bestaat reeds"))
        .expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("Order A2"));
    // A reading ended by Cancel still returns no error text.
    EXPECT_TRUE(read(again).isEmpty());
    dialogs.verifyDone();
    // Still six rows: OK replaces A1's row rather than adding one beside it.
    EXPECT_EQ(rows(), 6);
    // A1 gets QTY 10 back, the default group quantity; A2, whose question got Cancel, and A3,
    // never asked, keep the 99.
    EXPECT_EQ(column(QStringLiteral("QTY"), QStringLiteral("A1")).toInt(), 10);
    EXPECT_EQ(column(QStringLiteral("QTY"), QStringLiteral("A2")).toInt(), 99);
    EXPECT_EQ(column(QStringLiteral("QTY"), QStringLiteral("A3")).toInt(), 99);

    // A new version of the message: new rows beside the old ones, no question.
    EXPECT_TRUE(read(orderInterchange({orderMessage(QStringLiteral("DOC1"), 2, threeGroups(QStringLiteral("A")))})).isEmpty());
    // 6 + 3: version 2 of DOC1 counts as a different message, so its three orders become new rows.
    EXPECT_EQ(rows(), 9);
}

// Table of single-field cases. Each case reads a one-group message DOCX with its own version n and
// order number C<n>, so no case repeats a stored order and no question is asked. The empty dialog
// log checked at the end confirms that.
TEST_F(OrdersReaderTest, aLineGroupIsReadIntoItsColumns)
{
    // Dutch is the default locale while the cases run. A comma decimal like "12,50" and the
    // default group's point-decimal price must both read as 12.5 under it. The C locale is
    // restored at the end.
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    struct Case
    {
        const char* name;
        std::function<void(OrderGroup&)> prepare;
        const char* column;
        QVariant expected;
    };
    // Cases that change nothing check what the default group puts in that column. For example, the
    // defaults give price 12.5, condition code 14, package mode 2, second characteristic S98 with
    // value A1, and no third characteristic.
    const Case cases[] = {
        {"price with a comma", [](OrderGroup& g) { g.price = QStringLiteral("12,50"); }, "PRICE", 12.5},
        {"price with a point", [](OrderGroup&) {}, "PRICE", 12.5},
        {"price not a number", [](OrderGroup& g) { g.price = QStringLiteral("abc"); }, "PRICE", 0.0},
        {"condition code", [](OrderGroup&) {}, "PRICECONDITIONCODE", 14},
        {"supplier's item", [](OrderGroup&) {}, "PIASUPPLIER", QStringLiteral("A1")},
        {"buyer's item", [](OrderGroup&) {}, "PIABUYER", QStringLiteral("B2")},
        {"no fourth item", [](OrderGroup& g) { g.pia = QStringLiteral("PIA+1+X:SA+Y:IN+Z:CC+W:UA'"); }, "PIACUSTOMER", {}},
        {"third item", [](OrderGroup& g) { g.pia = QStringLiteral("PIA+1+X:SA+Y:IN+Z:CC+W:UA'"); }, "PIAEAN", QStringLiteral("Z")},
        {"product name", [](OrderGroup&) {}, "IMDNAME", QStringLiteral("Roos Red Naomi")},
        {"containers", [](OrderGroup&) {}, "QTYUNITCODE", 3},
        {"per container", [](OrderGroup&) {}, "UNITSPERFUST", 50},
        {"per trolley", [](OrderGroup&) {}, "UNITSPERTROLLEY", 300},
        {"trolley", [](OrderGroup&) {}, "TROLLEYCODE", 1},
        {"package mode", [](OrderGroup&) {}, "PACKAGEMODE", 2},
        {"second characteristic", [](OrderGroup&) {}, "SK2", QStringLiteral("S98")},
        {"its value", [](OrderGroup&) {}, "SK2VALUE", QStringLiteral("A1")},
        {"no third", [](OrderGroup&) {}, "SK3", {}},
        {"remark", [](OrderGroup&) {}, "ORDERFTX1", QStringLiteral("Graag voor 10 uur")},
        {"clearing party", [](OrderGroup&) {}, "PAT", QStringLiteral("VBA")},
        {"delivery", [](OrderGroup&) {}, "DELIVERYDTM", QDateTime(QDate(2026, 3, 12), QTime(14, 0))},
        {"currency", [](OrderGroup&) {}, "CUX", QStringLiteral("EUR")},
        {"no order number: the message's", [](OrderGroup& g) { g.on.clear(); }, "BY_ON", QStringLiteral("DOCX")},
        {"first contact", [](OrderGroup& g) {
             // The first CTA contact has a telephone and a fax COM, the second CTA has only a
             // telephone. The second contact's name is expected in CONTACT2_BY. The next case
             // drops the first contact's fax, and CONTACT2_BY is then expected empty.
             g.buyerContacts = {QStringLiteral("CTA+IC+:Jan'"), QStringLiteral("COM+0201:TE'"), QStringLiteral("COM+0209:FX'"),
                                QStringLiteral("CTA+IC+:Piet'"), QStringLiteral("COM+0301:TE'")};
         },
         "CONTACT2_BY", QStringLiteral("Piet")},
        {"no second contact without a fax", [](OrderGroup& g) {
             g.buyerContacts = {QStringLiteral("CTA+IC+:Jan'"), QStringLiteral("COM+0201:TE'"), QStringLiteral("CTA+IC+:Piet'"),
                                QStringLiteral("COM+0301:TE'")};
         },
         "CONTACT2_BY", {}},
        {"a characteristic without value", [](OrderGroup& g) { g.characteristics << QStringLiteral("CCI+++S62'"); }, "SK3",
         QStringLiteral("S62")},
        {"the one after it", [](OrderGroup& g) {
             // A CCI without a CAV still takes a characteristic slot of its own. S62 added alone
             // lands in SK3, as the case above expects. With S62 and S63 added, S63 lands in SK4,
             // one slot later.
             g.characteristics << QStringLiteral("CCI+++S62'") << QStringLiteral("CCI+++S63'") << QStringLiteral("CAV+001'");
         },
         "SK4", QStringLiteral("S63")},
        {"delivery place", [](OrderGroup& g) { g.deliveryPlace = QStringLiteral("8712345000123"); }, "EAN_DP",
         QStringLiteral("8712345000123")},
    };
    // n drives both the order number C<n> and the message version, so every case's message is new
    // to the database.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderGroup g;
        g.on = QStringLiteral("C%1").arg(++n);
        c.prepare(g);
        // A group with no order number is expected to be filed under the message's document
        // number, so the lookup uses DOCX for that case.
        const QString on = g.on.isEmpty() ? QStringLiteral("DOCX") : g.on;
        // ASSERT ends the whole test at the first case whose read reports an error, printing the
        // memo. Later cases are then not run.
        ASSERT_EQ(read(orderInterchange({orderMessage(QStringLiteral("DOCX"), n, {g})})), QString()) << memo.toStdString();
        const QVariant v = column(QLatin1String(c.column), on);
        // A null expectation accepts SQL NULL or a value that is blank after trimming. Doubles are
        // compared within a few ULPs, date-times as date-times, and everything else as trimmed
        // text.
        if (c.expected.isNull())
            EXPECT_TRUE(v.isNull() || v.toString().trimmed().isEmpty()) << v.toString().toStdString();
        else if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), c.expected.toDouble());
        else if (c.expected.typeId() == QMetaType::QDateTime)
            EXPECT_EQ(v.toDateTime(), c.expected.toDateTime());
        else
            EXPECT_EQ(v.toString().trimmed(), c.expected.toString());
    }
    // Restores the default locale so later tests parse under the C locale.
    QLocale::setDefault(QLocale::c());
    // No dialog of any kind was shown over all the cases.
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

// Each case is malformed input that must leave the one row stored beforehand exactly as it was.
// The row is marked by IMDNAME 'bewaard', and the loop checks the mark after every case.
TEST_F(OrdersReaderTest, malformedInputIsNamedAndWritesNoHalfRow)
{
    // A row of the same order that a group without QTY would have replaced.
    OrderGroup first;
    ASSERT_TRUE(read(orderInterchange({orderMessage(QStringLiteral("DOC1"), 1, {first})})).isEmpty());
    // Marks the stored PO-1 row. Any replacement of that row by a case's read would lose the mark.
    conn.execute(QStringLiteral("UPDATE ORDERLINES SET IMDNAME = 'bewaard'"));
    // Commits the mark while keeping the transaction open, so it is part of what each case's
    // reader sees.
    conn.commitRetaining();

    struct Case
    {
        const char* name;
        QStringList lines;
        QString memoText;   // in the memo
        bool editError;     // "Error EDI 9" shown and returned
        int questions;      // "bestaat reeds" answered OK
    };
    // Same order as the stored row (PO-1 of DOC1 version 1), but without QTY. The case comment
    // below expects no question and no change to that row.
    OrderGroup noQty;
    noQty.qty.clear();
    // A new order PO-9 without an order date. Its line cannot be stored.
    OrderGroup noDate;
    noDate.on = QStringLiteral("PO-9");
    noDate.ordered.clear();
    // Unit code "X" in the QTY segment, where QTYUNITCODE needs a number.
    OrderGroup badCode;
    badCode.on = QStringLiteral("PO-8");
    badCode.qty = QStringLiteral("QTY+21:10:X'");
    // A valid interchange for DOC5 with its buyer's NAD+BY segment taken out.
    QStringList noBuyer = orderInterchange({orderMessage(QStringLiteral("DOC5"), 1, {OrderGroup{}})});
    noBuyer.removeIf([](const QString& l) { return l.startsWith(QLatin1String("NAD+BY")); });
    // The version part of DOC6's BGM becomes a word. This is the only case expected to return an
    // error and to show one error dialog.
    QStringList badVersion = orderInterchange({orderMessage(QStringLiteral("DOC6"), 1, {OrderGroup{}})});
    badVersion.replaceInStrings(QStringLiteral("BGM+220+DOC6:1"), QStringLiteral("BGM+220+DOC6:een"));
    // "no UNB" is a bare message without the interchange envelope. "not an order" is an APERAK
    // message. Both are expected to be named in the memo, not returned as an error.
    const Case cases[] = {
        {"no UNB", orderMessage(QStringLiteral("DOC2"), 1, {OrderGroup{}}), QStringLiteral("(geen UNB segment)"), false, 0},
        {"not an order", {QStringLiteral("UNB+UNOA:2+1+2'"), QStringLiteral("UNH+1+APERAK:D:96A:UN'"), QStringLiteral("UNZ+1+1'")},
         QStringLiteral("Geen order bericht"), false, 0},
        // A faulty group of a row that is there: no question, the row stays as it was.
        {"no QTY", orderInterchange({orderMessage(QStringLiteral("DOC1"), 1, {noQty})}),
         QStringLiteral("orderregel 1 (segment 5) niet verwerkt: geen aantal (QTY segment ontbreekt)"), false, 0},
        {"no buyer", noBuyer, QStringLiteral("niet verwerkt: geen koper (NAD+BY segment ontbreekt)"), false, 0},
        {"no order date for a new row", orderInterchange({orderMessage(QStringLiteral("DOC3"), 1, {noDate})}),
         QStringLiteral("niet verwerkt: geen orderdatum (DTM 137)"), false, 0},
        {"a code that is not a number", orderInterchange({orderMessage(QStringLiteral("DOC4"), 1, {badCode})}),
         QStringLiteral("Ongeldige code \"X\" voor QTYUNITCODE"), false, 0},
        {"a version that is not a number", badVersion, QStringLiteral("Error EDI 9"), true, 0},
    };
    // Memo and dialogs are cleared per case. questions is 0 in every case shown, so no answer is
    // queued.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memo.clear();
        dialogs.clear();
        for (int i = 0; i < c.questions; ++i)
            dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("bestaat reeds"));
        const QString error = read(c.lines);
        dialogs.verifyDone();
        EXPECT_TRUE(memo.contains(c.memoText)) << memo.toStdString();
        // An error text is returned exactly when the case expects the "Error EDI 9" error.
        EXPECT_EQ(!error.isEmpty(), c.editError) << error.toStdString();
        if (c.editError) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("Error EDI 9"))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("Floricode ORDER")));
            // The error case shows exactly one error dialog, and its text ends with a fixed
            // closing sentence.
            ASSERT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1);
            EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).first().endsWith(QStringLiteral("Meld deze foutmelding bij Ostrevan SVP")));
        }
        // Every case leaves the single earlier row, with its mark.
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(column(QStringLiteral("IMDNAME")).toString(), QStringLiteral("bewaard"));
    }
}

// Two groups of one order PO-SAME in one message become two rows. Read again, the order asks one
// question, not one per line, and each line puts back its own row.
TEST_F(OrdersReaderTest, twoLineGroupsOfOneOrderAreTwoRowsAndEachReplacesItsOwnAfterOneQuestion)
{
    OrderGroup first;
    first.on = QStringLiteral("PO-SAME");
    // The copy keeps the order number; only the product (222) and the quantity (20) differ from
    // the first group's 12345 and 10.
    OrderGroup second = first;
    second.product = 222;
    second.qty = QStringLiteral("QTY+21:20:3'");
    const QStringList lines = orderInterchange({orderMessage(QStringLiteral("ORD1011"), 1, {first, second})});
    // Both groups are new, so no dialog at all is shown.
    EXPECT_TRUE(read(lines).isEmpty());
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE PRODUCTCODE = 12345 AND QTY = 10")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE PRODUCTCODE = 222 AND QTY = 20")).toInt(), 1);

    // The same message again: one question for the order, and each line replaces its own row.
    conn.execute(QStringLiteral("UPDATE ORDERLINES SET QTY = 99"));
    // A single answer is queued for the order. verifyDone checks it was used, and the row checks
    // below show QTY 10 and 20 back on their own products.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Order PO-SAME van bericht ORD1011 versie 1"));
    EXPECT_TRUE(read(lines).isEmpty());
    dialogs.verifyDone();
    // Still two rows: each line replaced its own row, matched by product, rather than adding a
    // third.
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE PRODUCTCODE = 12345 AND QTY = 10")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE PRODUCTCODE = 222 AND QTY = 20")).toInt(), 1);
}

// An order read again as its rows already hold it (a run stopped after storing it) is passed without a question
// and nothing is written; an order that differs in any way still asks before its rows are replaced.
TEST_F(OrdersReaderTest, anOrderStoredAsItComesAgainIsPassedAndOneThatDiffersAsks)
{
    // Order PO-1 has two lines: products 12345 (the default) and 23456. Order PO-2 has one line.
    OrderGroup a;
    OrderGroup b = a;
    b.product = 23456;
    OrderGroup other;
    other.on = QStringLiteral("PO-2");
    // Message ORD5 version 1 with PO-2 first, then both PO-1 lines; read, it stores three rows.
    const QStringList first = orderInterchange({orderMessage(QStringLiteral("ORD5"), 1, {other, a, b})});
    // PO-1's first line with quantity 20 instead of 10.
    OrderGroup more = a;
    more.qty = QStringLiteral("QTY+21:20:3'");
    struct Case
    {
        const char* name;
        const char* change; // done to the stored rows before the message comes again
        QStringList again;
        bool asks;
    };
    // Only a difference asks, whether it is made in the database or in the message. Clearing
    // ACTIVE and setting EABVNR on the stored rows does not count as a difference, so those rows
    // are still passed.
    const Case cases[] = {
        {"the same message", nullptr, first, false},
        {"the same message, its rows linked to a note", "UPDATE ORDERLINES SET \"ACTIVE\" = 0, EABVNR = 77", first, false},
        {"a quantity changed in the database", "UPDATE ORDERLINES SET QTY = 99 WHERE PRODUCTCODE = 23456", first, true},
        {"a line sent with another quantity", nullptr, orderInterchange({orderMessage(QStringLiteral("ORD5"), 1, {other, more, b})}), true},
        {"a line fewer", nullptr, orderInterchange({orderMessage(QStringLiteral("ORD5"), 1, {other, a})}), true},
    };
    // Each case starts from an empty table and stores `first`. It then applies its change and
    // reads `again` with a reader built here rather than through read(), so Cancelled and
    // WrittenRows can be checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
        conn.commitRetaining();
        dialogs.clear();
        ASSERT_EQ(read(first), QString());
        ASSERT_EQ(rows(), 3);
        if (c.change) {
            conn.execute(QString::fromLatin1(c.change));
            conn.commitRetaining();
        }
        // Only PO-1 can differ; PO-2 is the same in every case and is always expected to be passed
        // with the "staat al zo" text.
        if (c.asks)
            dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Order PO-1 van bericht ORD5 versie 1 bestaat reeds"));
        messaging::OrdersReader reader(conn, &dialogs);
        memo.clear();
        reader.memo = [this](const QString& t) { memo += t; };
        QString error;
        reader.ReadOrders(QString(), c.again, error);
        EXPECT_EQ(error, QString());
        dialogs.verifyDone();
        // Every queued answer is Ok, so the reading is never cancelled.
        EXPECT_EQ(reader.Cancelled, false);
        EXPECT_TRUE(memo.contains(QStringLiteral("Order PO-2 van bericht ORD5 versie 1 staat al zo in uw order lijst"))) << memo.toStdString();
        if (!c.asks) {
            // When nothing differs, the reader writes no row at all. This is checked only for the
            // cases that do not ask.
            EXPECT_TRUE(reader.WrittenRows.isEmpty());
            EXPECT_TRUE(memo.contains(QStringLiteral("Order PO-1 van bericht ORD5 versie 1 staat al zo in uw order lijst"))) << memo.toStdString();
        }
        // Three rows in every case, the one with a line fewer included.
        EXPECT_EQ(rows(), 3);
    }
}

// A faulty line group keeps its whole order out, new or sent again: nothing of it is written or replaced,
// and the memo names the order and the fault of the line. The other order of the message is read.
TEST_F(OrdersReaderTest, anOrderWithAFaultyLineGroupIsStoredNotAtAllAndTheOtherOrderIs)
{
    // Message ORD77 holds order PO-1 of three lines and order PO-2 of one. One PO-1 line, chosen
    // by `refused`, is spoiled. Each case is read once as new and once over stored orders.
    struct Case
    {
        const char* name;
        int refused; // 1-based
        std::function<void(QStringList&)> spoil;
        QString fault; // after "niet verwerkt: "
        QString named = QStringLiteral("2"); // the line as the memo names it
        bool faultyWhenResent = true;        // also when the line replaces a stored row
    };
    // Makes a spoiler that overwrites every segment of the group that starts with `tag`. For
    // example, replace("LIN", "LIN+X2++202:VBN'") changes only the group's LIN segment.
    auto replace = [](const QString& tag, const QString& with) {
        return [tag, with](QStringList& group) {
            for (QString& segment : group)
                if (segment.startsWith(tag))
                    segment = with;
        };
    };
    // Makes a spoiler that removes every segment of the group that starts with `tag`.
    auto without = [](const QString& tag) {
        return [tag](QStringList& g) { g.removeIf([&tag](const QString& s) { return s.startsWith(tag); }); };
    };
    // "a line number twice" gives group 2 the number 1 of group 1. "no order date on a new line"
    // is faulty only as a new line, because read again it replaces a stored row that keeps its own
    // order date.
    const Case cases[] = {
        {"a line number that is no number", 2, replace(QStringLiteral("LIN"), QStringLiteral("LIN+X2++202:VBN'")),
         QStringLiteral("Regelnummer (LIN) \"X2\" is geen getal"), QStringLiteral("X2")},
        {"a negative line number", 2, replace(QStringLiteral("LIN"), QStringLiteral("LIN+-2++202:VBN'")),
         QStringLiteral("Regelnummer (LIN) \"-2\" is kleiner dan 1"), QStringLiteral("-2")},
        {"a line number twice", 2, replace(QStringLiteral("LIN"), QStringLiteral("LIN+1++202:VBN'")),
         QStringLiteral("regelnummer 1 staat al eerder in order PO-1 van dit bericht"), QStringLiteral("1")},
        {"a description longer than its column", 2, replace(QStringLiteral("IMD"), QStringLiteral("IMD+F++:::%1'").arg(QString(40, u'D'))),
         QStringLiteral("Omschrijving (IMD) is langer dan 35 tekens")},
        {"a price the column cannot hold", 2, replace(QStringLiteral("PRI"), QStringLiteral("PRI+INV:99999999999999::14'")),
         QStringLiteral("Prijs (PRI INV) \"99999999999999\" is te groot (hoogste waarde 99999999999,9999)")},
        {"no order date on a new line", 2, without(QStringLiteral("DTM+137")), QStringLiteral("geen orderdatum (DTM 137)"),
         QStringLiteral("2"), false},
        {"no QTY", 1, without(QStringLiteral("QTY")), QStringLiteral("geen aantal (QTY segment ontbreekt)"), QStringLiteral("1")},
        {"QTY 1.5", 1, replace(QStringLiteral("QTY"), QStringLiteral("QTY+21:1.5:3'")),
         QStringLiteral("Aantal (QTY) \"1.5\" is geen heel getal"), QStringLiteral("1")},
        {"an invalid DTM", 3, replace(QStringLiteral("DTM+2:"), QStringLiteral("DTM+2:202613451300:203'")),
         QStringLiteral("ongeldige Leverdatum/tijd (DTM 2): DTM+2:202613451300:203'"), QStringLiteral("3")},
        {"no NAD+BY", 2, without(QStringLiteral("NAD+BY")), QStringLiteral("geen koper (NAD+BY segment ontbreekt)")},
    };
    // Order PO-1 of three lines (products base+1 .. base+3), then order PO-2 of one (product base+9).
    auto message = [](int productBase, const std::function<void(QStringList&)>& spoil, int refused) {
        // Header of message ORD77 version 1, with a message-level order date (DTM 137).
        QStringList m{QStringLiteral("UNH+1+ORDERS:D:96A:UN:EAN008'"), QStringLiteral("BGM+220+ORD77:1+9'"),
                      QStringLiteral("DTM+137:202603101200:203'")};
        // The PO-1 lines get products productBase+1 to productBase+3. Only the group at position
        // `refused` is spoiled, so refused = 0 spoils none.
        for (int n = 1; n <= 3; ++n) {
            OrderGroup g;
            g.product = productBase + n;
            QStringList group = kv::test::orderGroup(n, g);
            if (n == refused)
                spoil(group);
            m << group;
        }
        // The PO-2 line gets product productBase+9 and line number 4.
        OrderGroup other;
        other.on = QStringLiteral("PO-2");
        other.product = productBase + 9;
        m << kv::test::orderGroup(4, other) << QStringLiteral("UNS+S'") << QStringLiteral("UNT+99+1'");
        return orderInterchange({m});
    };
    // Product codes of one order in ID order. The order number is spliced into the SQL text, and
    // only the literals PO-1 and PO-2 are passed.
    auto products = [this](const QString& on) {
        QStringList out;
        db::Statement st(conn, QStringLiteral("SELECT PRODUCTCODE FROM ORDERLINES WHERE BY_ON = '%1' ORDER BY ID").arg(on));
        st.execute();
        while (st.next())
            out << QString::number(st.value(0).asInt());
        return out;
    };
    // PO-1's products after storing the message built from base 100 with nothing spoiled.
    const QStringList first{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The segment of the faulty group's LIN, after UNB, UNH, BGM, DTM and the groups before it.
        const int segment = 5 + 20 * (c.refused - 1);
        const QString line = QStringLiteral("Bericht ORD77, orderregel %1 (segment %2) niet verwerkt: ").arg(c.named).arg(segment) + c.fault;
        // PO-1 has three lines, so the order text speaks of the other 2 lines that were kept out
        // with the faulty one.
        const QString order =
            QStringLiteral("Order PO-1 van bericht ORD77 is niet opgeslagen: orderregel %1 (segment %2) is niet verwerkt; de "
                           "andere 2 orderregels van de order zijn daarom ook niet opgeslagen")
                .arg(c.named)
                .arg(segment);

        // A new order: none of its lines is stored.
        conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
        // First pass: the order is new. None of PO-1's lines are stored, while PO-2 (product 209)
        // is.
        conn.commitRetaining();
        dialogs.clear();
        memo.clear();
        EXPECT_EQ(read(message(200, c.spoil, c.refused)), QString()) << memo.toStdString();
        EXPECT_EQ(products(QStringLiteral("PO-1")), QStringList());
        EXPECT_EQ(products(QStringLiteral("PO-2")), QStringList{QStringLiteral("209")});
        // FaultyLines holds only the line text; the whole-order text goes to the memo and the
        // warning dialog.
        EXPECT_EQ(faulty, QStringList{line});
        EXPECT_TRUE(memo.contains(line + QStringLiteral("\r\n"))) << memo.toStdString();
        EXPECT_TRUE(memo.contains(order + QStringLiteral("\r\n"))) << memo.toStdString();
        // Out of four lines only PO-2's is processed. PO-1's two good lines count as not processed
        // together with the faulty one, giving "3 niet verwerkt".
        EXPECT_TRUE(memo.contains(QStringLiteral("Bericht ORD77: 1 van 4 orderregels verwerkt, 3 niet verwerkt"))) << memo.toStdString();
        // Exactly one warning dialog, carrying the order text.
        ASSERT_EQ(dialogs.texts(kv::ui::Icon::Warning).size(), 1);
        EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Warning).first().contains(order));

        // The same orders stored before: the faulty one is not asked about and keeps its rows as they were.
        conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
        // Second pass: the whole message is first stored unspoiled from base 100, then read again
        // spoiled from base 200.
        conn.commitRetaining();
        ASSERT_EQ(read(message(100, {}, 0)), QString());
        ASSERT_EQ(products(QStringLiteral("PO-1")), first);
        dialogs.clear();
        // PO-1 is asked about only when its spoiled line is not faulty as a resent line. PO-2 is
        // always asked, since its product changes from 109 to 209.
        if (!c.faultyWhenResent)
            dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Order PO-1 van bericht ORD77 versie 1 bestaat reeds"));
        dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Order PO-2 van bericht ORD77 versie 1 bestaat reeds"));
        EXPECT_EQ(read(message(200, c.spoil, c.refused)), QString()) << memo.toStdString();
        dialogs.verifyDone();
        EXPECT_EQ(products(QStringLiteral("PO-2")), QStringList{QStringLiteral("209")});
        // A faulty line keeps every row of its stored order untouched and is named once. Otherwise
        // PO-1's rows are replaced by products 201 to 203 and nothing is named.
        if (c.faultyWhenResent) {
            EXPECT_EQ(products(QStringLiteral("PO-1")), first);
            EXPECT_EQ(faulty.size(), 1);
        } else {
            // The line replaces a stored one, which keeps its order date.
            EXPECT_EQ(products(QStringLiteral("PO-1")), (QStringList{QStringLiteral("201"), QStringLiteral("202"), QStringLiteral("203")}));
            EXPECT_TRUE(faulty.isEmpty()) << faulty.join(u'|').toStdString();
        }
    }
}

// The message holds orders PO-1, PO-2 and PO-3 of one line each. The second group is spoiled, and
// only its order is expected to stay out; the memo names the line with its Dutch fault text.
TEST_F(OrdersReaderTest, aFaultyLineGroupIsNamedInDutchAndTheOtherLinesAreRead)
{
    struct Case
    {
        const char* name;
        std::function<void(OrderGroup&)> prepare;
        QString fault;              // after "niet verwerkt: "
        QStringList replaced = {};  // the second group's segments, in place of the prepared group
        QString lin = {};           // the second group's LIN segment, when another
        QString named = QStringLiteral("2"); // the line as the memo names it
        QStringList stored = {QStringLiteral("PO-1"), QStringLiteral("PO-3")};
    };
    // In "an empty line group", the group is a bare LIN segment. It lacks a QTY as well, yet the
    // buyer fault is the one named. The line number and place cases change PO-2 into PO-1 or give
    // the LIN a number that is not whole.
    const Case cases[] = {
        {"an empty line group", {}, QStringLiteral("geen koper (NAD+BY segment ontbreekt)"), {QStringLiteral("LIN+2++:VBN'")}},
        {"no QTY", [](OrderGroup& g) { g.qty.clear(); }, QStringLiteral("geen aantal (QTY segment ontbreekt)")},
        {"a fractional quantity", [](OrderGroup& g) { g.qty = QStringLiteral("QTY+21:12.5:3'"); },
         QStringLiteral("Aantal (QTY) \"12.5\" is geen heel getal")},
        {"a quantity of too many digits", [](OrderGroup& g) { g.qty = QStringLiteral("QTY+21:99999999999:1'"); },
         QStringLiteral("Aantal (QTY) \"99999999999\" is te groot (hoogste waarde 2147483647)")},
        {"a unit code beyond its column", [](OrderGroup& g) { g.qty = QStringLiteral("QTY+21:10:40000'"); },
         QStringLiteral("QTYUNITCODE \"40000\" is te groot (hoogste waarde 32767)")},
        {"a price the column cannot hold", [](OrderGroup& g) { g.price = QStringLiteral("99999999999999"); },
         QStringLiteral("Prijs (PRI INV) \"99999999999999\" is te groot (hoogste waarde 99999999999,9999)")},
        {"a price of five decimals", [](OrderGroup& g) { g.price = QStringLiteral("1.23456"); },
         QStringLiteral("Prijs (PRI INV) \"1.23456\" heeft meer dan 4 decimalen")},
        {"a product code of too many digits", {}, QStringLiteral("Productcode \"12345678901\" is te groot (hoogste waarde 2147483647)"),
         {}, QStringLiteral("LIN+2++12345678901:VBN'")},
        {"an invalid date", [](OrderGroup& g) { g.delivery = QStringLiteral("DTM+2:202613451300:203'"); },
         QStringLiteral("ongeldige Leverdatum/tijd (DTM 2): DTM+2:202613451300:203'")},
        {"no order date", [](OrderGroup& g) { g.ordered.clear(); }, QStringLiteral("geen orderdatum (DTM 137)")},
        // The faulty group is of the first group's order, which is not stored either.
        {"the line number of an earlier group of its order", [](OrderGroup& g) { g.on = QStringLiteral("PO-1"); },
         QStringLiteral("regelnummer 1 staat al eerder in order PO-1 van dit bericht"), {}, QStringLiteral("LIN+1++12345:VBN'"),
         QStringLiteral("1"), {QStringLiteral("PO-3")}},
        // Every text is held to its column's length.
        {"a description longer than its column", [](OrderGroup& g) { g.description = QString(40, u'D'); },
         QStringLiteral("Omschrijving (IMD) is langer dan 35 tekens")},
        {"an order number longer than its column", [](OrderGroup& g) { g.on = QString(27, u'7'); },
         QStringLiteral("Ordernummer (RFF ON) is langer dan 26 tekens")},
        {"a contact longer than its column",
         [](OrderGroup& g) { g.buyerContacts = {QStringLiteral("CTA+IC+:%1'").arg(QString(36, u'C'))}; },
         QStringLiteral("Contactpersoon 1 (CTA) van NAD BY is langer dan 35 tekens")},
        {"a characteristic longer than its column", [](OrderGroup& g) { g.characteristics << QStringLiteral("CCI+++S200'"); },
         QStringLiteral("Sorteerkenmerk 3 (CCI) is langer dan 3 tekens")},
        {"a line number that is no whole number", {}, QStringLiteral("Regelnummer (LIN) \"2.5\" is geen heel getal"), {},
         QStringLiteral("LIN+2.5++12345:VBN'"),
         QStringLiteral("2.5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
        conn.commitRetaining();
        memo.clear();
        dialogs.clear();
        OrderGroup one;
        one.on = QStringLiteral("PO-1");
        OrderGroup two;
        two.on = QStringLiteral("PO-2");
        OrderGroup three;
        three.on = QStringLiteral("PO-3");
        if (c.prepare)
            c.prepare(two);
        // The second group's segments are built from `two`, unless a case gives the segments
        // outright.
        QStringList second = c.replaced.isEmpty() ? kv::test::orderGroup(2, two) : c.replaced;
        // The first segment of a group is its LIN, so a case's own LIN segment replaces it.
        if (!c.lin.isEmpty())
            second.first() = c.lin;
        QStringList message{QStringLiteral("UNH+1+ORDERS:D:96A:UN:EAN008'"), QStringLiteral("BGM+220+ORD1011:1+9'"),
                            QStringLiteral("DTM+137:202603101200:203'")};
        message << kv::test::orderGroup(1, one);
        // The number of segments so far plus 2, one for the UNB before them and one for counting
        // from 1. With the 3 header segments and the 20 of group 1, this gives segment 25.
        const int secondLine = int(message.size()) + 2; // after UNB, counted from 1
        message << second << kv::test::orderGroup(3, three) << QStringLiteral("UNS+S'") << QStringLiteral("UNT+99+1'");

        EXPECT_EQ(read(orderInterchange({message})), QString()) << memo.toStdString();
        const int storedLines = int(c.stored.size());
        // Each order has one line, so the row count, the reader's StoredLines and the number of
        // stored orders must agree.
        EXPECT_EQ(rows(), storedLines);
        EXPECT_EQ(stored, storedLines);
        // The order numbers are trimmed before they are compared with the expected list.
        db::Statement orders(conn, QStringLiteral("SELECT BY_ON FROM ORDERLINES ORDER BY BY_ON"));
        orders.execute();
        QStringList storedOrders;
        while (orders.next())
            storedOrders << orders.value(0).asString().trimmed();
        EXPECT_EQ(storedOrders, c.stored);
        const QString expected =
            QStringLiteral("Bericht ORD1011, orderregel %1 (segment %2) niet verwerkt: ").arg(c.named).arg(secondLine);
        // Exactly one faulty entry, even when the fault also keeps PO-1's good first line out.
        ASSERT_EQ(faulty.size(), 1);
        const QString& fault = c.fault;
        EXPECT_EQ(faulty.first(), expected + fault);
        EXPECT_TRUE(memo.contains(expected + fault)) << memo.toStdString();
        // For example, the default two orders stored give "2 van 3 orderregels verwerkt, 1 niet
        // verwerkt". The earlier-group case gives 1 and 2.
        EXPECT_TRUE(memo.contains(QStringLiteral("Bericht ORD1011: %1 van 3 orderregels verwerkt, %2 niet verwerkt")
                                      .arg(storedLines)
                                      .arg(3 - storedLines)))
            << memo.toStdString();
        // A message with any refused line gets no success text.
        EXPECT_FALSE(memo.contains(QStringLiteral("succesvol verwerkt")));
        // A refused line is reported in a warning, never in an error dialog.
        EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
        ASSERT_EQ(dialogs.texts(kv::ui::Icon::Warning).size(), 1);
        EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Warning).first().contains(expected + fault));
    }
}

// The reader must find every message of an interchange, even one with an unexpected segment before
// its BGM. The trailer's message count must be checked against the messages found.
TEST_F(OrdersReaderTest, everyMessageOfTheInterchangeIsFoundAndOnesMissingAreNamed)
{
    // A segment between the first message's UNH and its BGM.
    QStringList first = orderMessage(QStringLiteral("DOC1"), 1, threeGroups(QStringLiteral("A")), 1);
    // Index 1 is just after the message's first segment, its UNH header, and so before the BGM.
    first.insert(1, QStringLiteral("FTX+ZZZ+++tussenregel'"));
    const QStringList second = orderMessage(QStringLiteral("DOC2"), 1, threeGroups(QStringLiteral("B")), 2);
    // Both messages are still found and stored: six rows and two success texts.
    EXPECT_EQ(read(orderInterchange({first, second})), QString()) << memo.toStdString();
    EXPECT_EQ(rows(), 6);
    EXPECT_EQ(memo.count(QStringLiteral("succesvol verwerkt")), 2) << memo.toStdString();
    EXPECT_TRUE(faulty.isEmpty()) << faulty.join(u'|').toStdString();

    // UNZ counts three messages where two are found: the third is named as not read.
    conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
    // Second part: two intact messages, but the trailer claims three.
    conn.commitRetaining();
    QStringList cut = orderInterchange({orderMessage(QStringLiteral("DOC3"), 1, threeGroups(QStringLiteral("C")), 1),
                                        orderMessage(QStringLiteral("DOC4"), 1, threeGroups(QStringLiteral("D")), 2)});
    // UNZ carries the message count and the interchange reference, ICR1 here.
    cut.last() = QStringLiteral("UNZ+3+ICR1'");
    dialogs.clear();
    EXPECT_EQ(read(cut), QString());
    EXPECT_EQ(rows(), 6);
    const QString missing = QStringLiteral("Uitwisseling ICR1: 2 van de 3 berichten gelezen; de andere zijn niet gevonden");
    // The shortfall is named once in FaultyLines, the memo and a warning. The two messages that
    // are there are still stored (six rows).
    EXPECT_EQ(faulty, QStringList{missing});
    EXPECT_TRUE(memo.contains(missing)) << memo.toStdString();
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Warning).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Warning).first().contains(missing));
}

// Whatever ends the reading of an interchange early, the memo names every order and message not read.
TEST_F(OrdersReaderTest, aReadingThatEndsEarlyNamesEveryMessageNotRead)
{
    // Builds message docId with one group per order number. Without orders, its single group takes
    // docId as order number, so W001 holds order W001.
    auto message = [](const QString& docId, int ref, const QStringList& orders = {}) {
        QList<OrderGroup> groups;
        for (const QString& on : orders.isEmpty() ? QStringList{docId} : orders) {
            OrderGroup g;
            g.on = on;
            groups << g;
        }
        return orderMessage(docId, 1, groups, ref);
    };
    // Three one-order messages, W001 to W003. W002's version is replaced by a letter.
    QStringList badVersion = orderInterchange({message(QStringLiteral("W001"), 1), message(QStringLiteral("W002"), 2),
                                               message(QStringLiteral("W003"), 3)});
    badVersion.replaceInStrings(QStringLiteral("BGM+220+W002:1"), QStringLiteral("BGM+220+W002:X"));
    QStringList noNumber = badVersion;
    // Same interchange, but W002's BGM has no document number, so the reader can only name it by
    // its segment.
    noNumber.replaceInStrings(QStringLiteral("BGM+220+W002:X"), QStringLiteral("BGM+220+:1"));
    QStringList cutAfterError = badVersion;
    // The error of W002 plus a trailer claiming four messages.
    cutAfterError.last() = QStringLiteral("UNZ+4+ICR1'");
    struct Case
    {
        const char* name;
        QStringList lines;
        QStringList before;   // stored before the reading
        QStringList unread;   // named after "Uitwisseling ICR1: niet gelezen: "
        QStringList stored;   // the orders after
        QString notFound = {}; // the trailer's count
    };
    // In every case W001 is read, then the reading ends at W002. The unread list names W002 or its
    // order P3 and all of W003. For the Cancel case, P1 is read again before P2's question.
    const Case cases[] = {
        {"a version that is no number", badVersion, {}, {"bericht W002", "bericht W003"}, {"W001"}},
        {"a message without number", noNumber, {}, {"het bericht in segment 27", "bericht W003"}, {"W001"}},
        {"an error and a message the trailer counts that is not there", cutAfterError, {}, {"bericht W002", "bericht W003"},
         {"W001"}, QStringLiteral("Uitwisseling ICR1: 1 van de 4 berichten gelezen; de andere zijn niet gevonden")},
        {"Annuleren at a stored order",
         orderInterchange({message(QStringLiteral("W001"), 1), message(QStringLiteral("W002"), 2, {"P1", "P2", "P3"}),
                           message(QStringLiteral("W003"), 3)}),
         {"P2"}, {"order P3 van bericht W002", "bericht W003"}, {"P1", "P2", "W001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
        conn.commitRetaining();
        dialogs.clear();
        // Only the Cancel case stores beforehand. It reads the whole interchange, keeps only P2's
        // rows and sets QTY 99, so that P2 differs and asks.
        if (!c.before.isEmpty()) {
            // The whole interchange read before, and of it only these orders kept, changed since.
            ASSERT_EQ(read(c.lines), QString());
            // The listed order numbers are joined into a quoted IN list, for example ('P2').
            conn.execute(QStringLiteral("DELETE FROM ORDERLINES WHERE BY_ON NOT IN ('%1')").arg(c.before.join(QStringLiteral("', '"))));
            conn.execute(QStringLiteral("UPDATE ORDERLINES SET QTY = 99"));
            conn.commitRetaining();
        }
        memo.clear();
        dialogs.clear();
        // Cancel at P2 ends the reading before P3 and W003.
        if (!c.before.isEmpty())
            dialogs.expect(Button::Ok | Button::Cancel, Button::Cancel, QStringLiteral("Order P2 van bericht W002"));
        // The returned error is not checked here, since the cases differ in whether they report
        // one.
        read(c.lines);
        dialogs.verifyDone();
        // The memo line ends with CRLF. The same text without it is one of the FaultyLines.
        const QString unread = QStringLiteral("Uitwisseling ICR1: niet gelezen: ") + c.unread.join(QStringLiteral(", "));
        EXPECT_TRUE(memo.contains(unread + QStringLiteral("\r\n"))) << memo.toStdString();
        EXPECT_TRUE(faulty.contains(unread)) << faulty.join(u'|').toStdString();
        // What was stored before the end is named too.
        EXPECT_TRUE(memo.contains(QStringLiteral("opgeslagen: order W001 van bericht W001 (1 orderregel)"))) << memo.toStdString();
        // Only the cut case adds the trailer-count text. The others must not mention missing
        // messages at all.
        if (!c.notFound.isEmpty())
            EXPECT_TRUE(memo.contains(c.notFound)) << memo.toStdString();
        else
            EXPECT_FALSE(memo.contains(QStringLiteral("niet gevonden"))) << memo.toStdString();
        // Order numbers left in the table, sorted and trimmed. P1 comes back in the Cancel case
        // because it was read again before P2's question.
        db::Statement st(conn, QStringLiteral("SELECT BY_ON FROM ORDERLINES ORDER BY BY_ON"));
        st.execute();
        QStringList stored;
        while (st.next())
            stored << st.value(0).asString().trimmed();
        EXPECT_EQ(stored, c.stored);
    }
}

// A delivery date in format 718 is expected to be left out while the line is stored. An order date
// in that format counts as no order date, so that second line is refused.
TEST_F(OrdersReaderTest, aDateInAnotherFormatIsLeftOutAndTheLineStored)
{
    OrderGroup range;
    // PO-1 carries the range as its delivery date.
    range.delivery = QStringLiteral("DTM+2:2026121520261216:718'");
    OrderGroup orderedAsRange;
    orderedAsRange.on = QStringLiteral("PO-2");
    // PO-2 carries the range as its order date.
    orderedAsRange.ordered = QStringLiteral("DTM+137:2026121520261216:718'");
    EXPECT_EQ(read(orderInterchange({orderMessage(QStringLiteral("DOC718"), 1, {range, orderedAsRange})})), QString())
        << memo.toStdString();
    // One row: PO-1's. PO-2 is refused.
    EXPECT_EQ(rows(), 1);
    // The delivery date in format 718 leaves DELIVERYDTM null.
    EXPECT_TRUE(column(QStringLiteral("DELIVERYDTM")).isNull());
    EXPECT_EQ(column(QStringLiteral("ORDERDTM")).toDateTime(), QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    // The order date is required: without one the line is refused.
    ASSERT_EQ(faulty.size(), 1);
    // The refused PO-2 line is named with the missing order date fault.
    EXPECT_TRUE(faulty.first().endsWith(QStringLiteral("geen orderdatum (DTM 137)"))) << faulty.first().toStdString();
}

// The largest value the fault texts allow, 99999999999,9999, has four decimals. A price near that
// bound must keep all four.
TEST_F(OrdersReaderTest, aPriceIsStoredAsWrittenToItsLastDecimal)
{
    OrderGroup g;
    g.price = QStringLiteral("12345678901,2345");
    ASSERT_EQ(read(orderInterchange({orderMessage(QStringLiteral("DOCP"), 1, {g})})), QString()) << memo.toStdString();
    // The price is compared as the database's own text, so a rounding through floating point would
    // show as a different last digit.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(PRICE AS VARCHAR(30)) FROM ORDERLINES")).toString(),
              QStringLiteral("12345678901.2345"));
}

// TotalUnits(qty, unit code, per container, per trolley): with code 3, 10 × 50 = 500; with code 5,
// 2 × 300 = 600; with code 1, 7 stays 7. The text lookups fall back differently for unknown codes:
// empty, "Onbekend", the code itself or "onbekend".
TEST(OrderLineValues, totalsAndCodeTexts)
{
    EXPECT_EQ(messaging::TotalUnits(10, 3, 50, 300), 500);
    EXPECT_EQ(messaging::TotalUnits(2, 5, 50, 300), 600);
    EXPECT_EQ(messaging::TotalUnits(7, 1, 50, 300), 7);
    EXPECT_EQ(messaging::QtyUnitText(5), QStringLiteral("kar"));
    EXPECT_EQ(messaging::QtyUnitText(6), QString());
    EXPECT_EQ(messaging::TrolleyCodeText(10), QStringLiteral("DC zonder CC-RFID"));
    EXPECT_EQ(messaging::TrolleyCodeText(4), QStringLiteral("Onbekend"));
    EXPECT_EQ(messaging::PatText(QStringLiteral("PLE")), QStringLiteral("Plantion Ede"));
    EXPECT_EQ(messaging::PatText(QStringLiteral("XYZ")), QStringLiteral("XYZ"));
    EXPECT_EQ(messaging::PriceConditionText(46), QStringLiteral("Af veiling Rhein Maas Herongen DE"));
    EXPECT_EQ(messaging::PriceConditionText(15), QStringLiteral("onbekend"));
    EXPECT_EQ(messaging::MarkingTypeText(3), QStringLiteral("EAN128"));
    EXPECT_EQ(messaging::PackageModeText(5), QStringLiteral("Los met plant er boven"));
}

TEST_F(OrdersReaderTest, aRemarkTooLongForItsColumnIsNotStoredCut)
{
    // A blank just past the column's 70 characters, the whole longer than a bound text carries.
    OrderGroup g;
    // 70 + 1 + 39929 = 40000 characters, with the only blank at position 71, just past the
    // column's limit.
    g.remark = QString(70, u'A') + u' ' + QString(39929, u'B');
    const QString error = read(orderInterchange({orderMessage(QStringLiteral("DOCF"), 1, {g})}));
    EXPECT_EQ(error, QString()) << error.left(500).toStdString();
    EXPECT_FALSE(memo.contains(QStringLiteral("succesvol verwerkt"))) << memo.left(500).toStdString();
    // The remark is refused with the length fault rather than cut at the blank. No row is stored,
    // and there is no error or success text.
    EXPECT_EQ(faulty, QStringList{QStringLiteral("Bericht DOCF, orderregel 1 (segment 5) niet verwerkt: "
                                                 "Ordertekst (FTX COI) is langer dan 70 tekens")});
    EXPECT_EQ(rows(), 0);
}

// A remark with characters the database lacks is stored with "?" for them; the memo names the order line.
TEST_F(OrdersReaderTest, aRemarkWithCharactersTheDatabaseLacksIsStoredAndItsLineNamed)
{
    // The default remark is replaced by one holding three characters the database cannot store.
    QStringList lines = orderInterchange({orderMessage(QStringLiteral("DOCU"), 1, {OrderGroup{}})});
    lines.replaceInStrings(QStringLiteral("FTX+COI+++Graag voor 10 uur'"),
                           QStringLiteral("FTX+COI+++Dostawa \u0141\u00f3d\u017a \u03a9'"));
    // lin is 0-based in the interchange lines, which start with UNB, so lin + 1 is the 1-based
    // segment number used in the memo.
    const int lin = int(lines.indexOf(QRegularExpression(QStringLiteral("^LIN\\+.*"))));
    ASSERT_EQ(read(lines), QString()) << memo.toStdString();
    // Each of the three characters is stored as "?", while the characters it can store stay as
    // written.
    EXPECT_EQ(column(QStringLiteral("ORDERFTX1")).toString(), QStringLiteral("Dostawa ?\u00f3d? ?"));
    EXPECT_TRUE(memo.contains(QStringLiteral("Bericht DOCU, orderregel 1 (segment %1): de tekens \"\u0141\", \"\u017a\", "
                                             "\"\u03a9\" zijn opgeslagen als \"?\".")
                                  .arg(lin + 1)))
        << memo.toStdString();
    // Such a line still counts as processed successfully.
    EXPECT_TRUE(memo.contains(QStringLiteral("succesvol verwerkt")));
}

namespace {

// One message ORD77 of order PO-1: a line group per (LIN number as written, product) in quantity qty; a
// group of product 0 has a quantity that is no whole number and is refused.
QStringList orderOfLines(const QList<QPair<QString, int>>& groups, int qty = 10)
{
    // Header of message ORD77 version 1; every group below becomes a line of the default order
    // PO-1.
    QStringList m{QStringLiteral("UNH+1+ORDERS:D:96A:UN:EAN008'"), QStringLiteral("BGM+220+ORD77:1+9'"),
                  QStringLiteral("DTM+137:202603101200:203'")};
    for (const auto& [number, product] : groups) {
        OrderGroup g;
        g.product = product;
        // Product 0 gets quantity 1.5. The tests expect that to be refused as not a whole number.
        g.qty = product == 0 ? QStringLiteral("QTY+21:1.5:3'") : QStringLiteral("QTY+21:%1:3'").arg(qty);
        // The number passed here does not matter, because the LIN segment is replaced on the next
        // line.
        QStringList group = kv::test::orderGroup(1, g);
        // An empty number gives "LIN+++101:VBN'", a line without a number.
        group.first() = QStringLiteral("LIN+%1++%2:VBN'").arg(number).arg(product);
        m << group;
    }
    m << QStringLiteral("UNS+S'") << QStringLiteral("UNT+99+1'");
    return orderInterchange({m});
}

} // namespace

// Each case is one order of three lines, products 101 to 103, with line numbers as written. Any
// bad number keeps the whole order out. When no line has a number, each takes the number of its
// place.
TEST_F(OrdersReaderTest, whatIsNoLineNumberIsRefusedInDutchAndItsOrderIsNotStored)
{
    struct Case
    {
        const char* name;
        QStringList numbers;  // as the LINs write them
        QString fault;        // of the second group; empty: all stored
        QStringList stored;   // "product/line number"
    };
    // For "no line number where another line has the number of its place", the second line would
    // take place number 2, but the third line is written as 2. The line is refused, and with it
    // the order.
    const Case cases[] = {
        {"a line number that is no number", {"1", "A2", "3"}, QStringLiteral("orderregel A2 (segment 25) niet verwerkt: Regelnummer (LIN) \"A2\" is geen getal"),
         {}},
        {"a negative line number", {"1", "-2", "3"}, QStringLiteral("orderregel -2 (segment 25) niet verwerkt: Regelnummer (LIN) \"-2\" is kleiner dan 1"),
         {}},
        {"line number 0", {"1", "0", "3"}, QStringLiteral("Regelnummer (LIN) \"0\" is kleiner dan 1"), {}},
        {"no line number where another line has the number of its place", {"1", "", "2"},
         QStringLiteral("geen regelnummer (LIN), en het nummer van zijn plaats (2) heeft een andere regel van order PO-1"), {}},
        {"no line numbers at all", {"", "", ""}, QString(), {"101/1", "102/2", "103/3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
        conn.commitRetaining();
        memo.clear();
        dialogs.clear();
        QList<QPair<QString, int>> groups;
        // Products 101, 102 and 103 in LIN order.
        for (int i = 0; i < c.numbers.size(); ++i)
            groups << qMakePair(c.numbers.at(i), 101 + i);
        EXPECT_EQ(read(orderOfLines(groups)), QString());
        // Each row becomes "product/line number"; a NULL line number reads as 0.
        db::Statement st(conn, QStringLiteral("SELECT PRODUCTCODE, LINENR FROM ORDERLINES ORDER BY PRODUCTCODE"));
        st.execute();
        QStringList rows;
        while (st.next())
            rows << QStringLiteral("%1/%2").arg(st.value(0).asInt()).arg(st.value(1).asInt());
        EXPECT_EQ(rows, c.stored);
        if (c.fault.isEmpty()) {
            EXPECT_TRUE(faulty.isEmpty()) << faulty.join(u'|').toStdString();
        } else {
            ASSERT_EQ(faulty.size(), 1) << memo.toStdString();
            EXPECT_TRUE(faulty.first().contains(c.fault)) << faulty.first().toStdString();
        }
    }
}

// Rows stored before their line number was kept have none: a re-sent order finds them by its product.
TEST_F(OrdersReaderTest, rowsStoredWithoutLineNumberAreReplacedByTheirProductAndNeverDoubled)
{
    // Each case stores an order and then clears LINENR on its rows. The order read again must find
    // those rows by product, replace each once and never store a second row for a line.
    struct Case
    {
        const char* name;
        QList<QPair<QString, int>> before; // stored, then their line numbers taken away
        QList<QPair<QString, int>> again;  // the order read again (a group of product 0 is refused)
        QStringList rows;                  // "product/quantity/line number" after
        bool asks = true;                  // whether the order read again asks to replace its rows
    };
    // A refused line (product 0) keeps the order out without a question, so the rows keep quantity
    // 10 and no line number. The whole order sent again adds 102 as a new row. In the last case,
    // two rows of one product each take one line.
    const Case cases[] = {
        // A refused line keeps its order out: the stored rows stay as they were.
        {"an order again with a refused line", {{"1", 101}, {"3", 103}}, {{"1", 101}, {"2", 0}, {"3", 103}},
         {"101/10/0", "103/10/0"}, false},
        {"the whole order sent again", {{"1", 101}, {"3", 103}}, {{"1", 101}, {"2", 102}, {"3", 103}},
         {"101/20/1", "102/20/2", "103/20/3"}},
        {"one product on two lines", {{"1", 101}, {"2", 101}}, {{"1", 101}, {"2", 101}}, {"101/20/1", "101/20/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
        conn.commitRetaining();
        dialogs.clear();
        ASSERT_EQ(read(orderOfLines(c.before)), QString());
        // Clears the line numbers on all stored rows.
        conn.execute(QStringLiteral("UPDATE ORDERLINES SET LINENR = NULL"));
        conn.commitRetaining();
        if (c.asks)
            dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Order PO-1 van bericht ORD77 versie 1 bestaat reeds"));
        // Quantity 20 tells replaced rows apart from rows left at 10.
        EXPECT_EQ(read(orderOfLines(c.again, 20)), QString());
        dialogs.verifyDone();
        db::Statement st(conn, QStringLiteral("SELECT PRODUCTCODE, QTY, LINENR FROM ORDERLINES ORDER BY PRODUCTCODE, LINENR"));
        st.execute();
        QStringList rows;
        while (st.next())
            rows << QStringLiteral("%1/%2/%3").arg(st.value(0).asInt()).arg(st.value(1).asInt()).arg(st.value(2).asInt());
        EXPECT_EQ(rows, c.rows);
    }
}

namespace {

// A line group of an order shape: the LIN number as written, the product and its length (S20).
struct ShapedLine
{
    // Line number as written in the LIN; it may be empty or not a number.
    QString number;
    int product;
    // Written as the CAV value of sort characteristic S20, for example "050".
    QString length;
};

// Like orderOfLines, but each line carries characteristic S20 with its length, and all lines share
// one quantity. No line of product 0 is treated specially here.
QStringList orderOfShape(const QList<ShapedLine>& lines, int qty)
{
    QStringList m{QStringLiteral("UNH+1+ORDERS:D:96A:UN:EAN008'"), QStringLiteral("BGM+220+ORD77:1+9'"),
                  QStringLiteral("DTM+137:202603101200:203'")};
    for (const ShapedLine& l : lines) {
        OrderGroup g;
        g.product = l.product;
        g.qty = QStringLiteral("QTY+21:%1:3'").arg(qty);
        // Set false for every group built here; the characteristic list below is used as it
        // stands.
        g.sortCharacteristics = false;
        // Each group has exactly these two characteristic segments, so SK1VALUE holds the length.
        g.characteristics = {QStringLiteral("CCI+++S20'"), QStringLiteral("CAV+%1'").arg(l.length)};
        QStringList group = kv::test::orderGroup(1, g);
        group.first() = QStringLiteral("LIN+%1++%2:VBN'").arg(l.number).arg(l.product);
        m << group;
    }
    m << QStringLiteral("UNS+S'") << QStringLiteral("UNT+99+1'");
    return orderInterchange({m});
}

} // namespace

// Rows stored before line numbers were kept, each linked to a note: a re-sent order finds each by its product and
// sort characteristics, then by its product, then by its place; never two rows for one line, never a link on
// another line.
TEST_F(OrdersReaderTest, upgradedRowsAreMatchedByProductAndCharacteristicsThenByPlace)
{
    // Each case stores an order, clears its line numbers and links row k to note 900 + k. Every
    // expected row lists product, length, line number and note in storage order. A 0 line number
    // means the row matched no line, and a 0 note means a new row.
    struct Case
    {
        const char* name;
        QList<ShapedLine> before; // stored, then their line numbers taken away and row k linked to note 900 + k
        QList<ShapedLine> again;  // the order read again
        QStringList rows;         // "product/length/line number/note" in the order the rows were stored
    };
    const Case cases[] = {
        {"a product the buyer corrected", {{"1", 101, "050"}}, {{"1", 102, "050"}}, {"102/050/1/901"}},
        {"one product twice, sent again in another order",
         {{"1", 101, "050"}, {"2", 101, "060"}},
         {{"1", 101, "060"}, {"2", 101, "050"}},
         {"101/050/2/901", "101/060/1/902"}},
        {"a length the buyer changed", {{"1", 101, "050"}}, {{"1", 101, "070"}}, {"101/070/1/901"}},
        {"a product corrected beside a line sent again",
         {{"1", 101, "050"}, {"2", 102, "050"}},
         {{"1", 101, "050"}, {"2", 103, "050"}},
         {"101/050/1/901", "103/050/2/902"}},
        {"a line no longer sent and a new one at another place",
         {{"1", 101, "050"}, {"2", 102, "050"}},
         {{"1", 102, "050"}, {"2", 104, "050"}},
         {"101/050/0/901", "102/050/1/902", "104/050/2/0"}},
        {"three of one product, the middle one changed",
         {{"1", 101, "050"}, {"2", 101, "060"}, {"3", 101, "070"}},
         {{"1", 101, "050"}, {"2", 101, "065"}, {"3", 101, "070"}},
         {"101/050/1/901", "101/065/2/902", "101/070/3/903"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn.execute(QStringLiteral("DELETE FROM ORDERLINES"));
        conn.commitRetaining();
        dialogs.clear();
        ASSERT_EQ(read(orderOfShape(c.before, 10)), QString());
        // The right side reads the old LINENR, so row k gets note 900 + k, as the expected 901,
        // 902 and 903 show.
        conn.execute(QStringLiteral("UPDATE ORDERLINES SET LINENR = NULL, IDAVB = 900 + LINENR"));
        conn.commitRetaining();
        dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Order PO-1 van bericht ORD77 versie 1 bestaat reeds"));
        EXPECT_EQ(read(orderOfShape(c.again, 20)), QString());
        dialogs.verifyDone();
        // Ordering by ID lists rows in the order they were stored; a new row such as 104 comes
        // last.
        db::Statement st(conn, QStringLiteral("SELECT PRODUCTCODE, SK1VALUE, LINENR, IDAVB FROM ORDERLINES ORDER BY ID"));
        st.execute();
        QStringList rows;
        while (st.next())
            rows << QStringLiteral("%1/%2/%3/%4")
                        .arg(st.value(0).asInt())
                        .arg(st.value(1).asString().trimmed())
                        .arg(st.value(2).asInt())
                        .arg(st.value(3).asInt64());
        // Any difference shows a row matched to the wrong line, or a note moved onto another line.
        EXPECT_EQ(rows, c.rows);
    }
}
