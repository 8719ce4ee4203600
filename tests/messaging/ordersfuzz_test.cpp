// Mutated ORDERS interchanges through the reader: every input is read or refused with a message,
// never a crash or a hang, in the test's own copy of the database.

#include "messaging/ordersreader.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/messaging/ordersfixture.h"
#include "tests/messaging/segmentfuzz.h"
#include "tests/support/fuzzing.h"

#include <QElapsedTimer>

#include <iostream>
#include <random>

namespace {

using namespace kv;
using kv::test::RandomDialogs;

// Two interchanges as seeds: one of two messages, the first with a plain group and a group with
// buyer contacts and a delivery place; the other with a group of over-long values and a group
// without QTY.
QList<QStringList> seeds()
{
    using kv::test::OrderGroup;
    OrderGroup contacts;
    contacts.buyerContacts = {QStringLiteral("CTA+IC+:Jan'"), QStringLiteral("COM+0201:TE'"), QStringLiteral("COM+0209:FX'"),
                              QStringLiteral("CTA+IC+:Piet'")};
    contacts.deliveryPlace = QStringLiteral("8712345000123");
    OrderGroup wide;
    // Forty nines, a price of twenty integer digits with a decimal comma, and an eleven-digit
    // quantity, so mutants start near column widths and number limits.
    wide.on = QString(40, u'9');
    wide.price = QStringLiteral("99999999999999999999,5");
    wide.qty = QStringLiteral("QTY+21:99999999999:5'");
    OrderGroup noQty;
    noQty.qty.clear();
    return {kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("F1"), 1, {OrderGroup{}, contacts}, 1),
                                        kv::test::orderMessage(QStringLiteral("F2"), 1, {OrderGroup{}}, 2)}),
            kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("F3"), 1, {wide, noQty})})};
}

QStringList mutate(const QStringList& lines, std::mt19937& rng)
{
    // Besides separators and segment starts, an empty token and a twenty-digit number are among
    // the insertions.
    static const char* const kTokens[] = {"'", "+", ":", "?", "LIN+1++1:VBN'", "QTY+21:", "NAD+BY+", "DTM+137:", "UNH+9+ORDERS'",
                                          "BGM+220+", "CCI+++", "CAV+", "PAC+++", "MEA+AAE++1:", "-", ",", ".", "", "x",
                                          "99999999999999999999"};
    return kv::test::mutateSegments(lines, rng, kTokens);
}

class OrdersFuzzTest : public kv::test::AflevDModTest
{
};

} // namespace

TEST_F(OrdersFuzzTest, mutatedOrdersAreReadOrRefusedWithoutCrashOrHang)
{
    const quint32 seed = kv::test::fuzzSeed("OrdersFuzzTest", 20260310u);
    std::mt19937 rng(seed);
    RandomDialogs answers(rng);
    ui::ScopedDialogs scoped(&answers);
    // The reader gets the same dialogs object that ScopedDialogs installs, so its questions and
    // those of the rest of the code go to one place.
    messaging::OrdersReader reader(conn, &answers);
    int memoLines = 0;
    // Memo lines are only counted, for the summary printed at the end.
    reader.memo = [&](const QString&) { ++memoLines; };
    const QList<QStringList> inputs = seeds();
    const qint64 budget = kv::test::fuzzBudgetMs(3000);
    QElapsedTimer timer;
    timer.start();
    int runs = 0, failed = 0;
    // Unlike the mail fuzz test there is no round cap: the time budget alone ends the loop.
    while (timer.elapsed() < budget) {
        const QStringList lines = mutate(inputs.at(int(rng() % quint32(inputs.size()))), rng);
        QString error;
        ++runs;
        // Every run writes into the same database, so rows left by earlier mutants stay and the
        // query after the loop checks them all.
        reader.ReadOrders(QString(), lines, error);
        if (!error.isEmpty()) {
            ++failed;
            // A refusal must carry an EDI 9 error text; any other error text fails the test and is
            // printed.
            EXPECT_TRUE(error.startsWith(QStringLiteral("Error EDI 9"))) << error.toStdString();
        }
    }
    // Every row written holds what its required columns need.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE ORDERDTM IS NULL OR BY_ON IS NULL")).toInt(), 0);
    EXPECT_GT(runs, 20);
    // Prints the seed with the counts, so the log shows which seed a run used.
    std::cout << "seed " << seed << ": " << runs << " mutations, " << failed << " refused, " << answers.boxes << " boxes, "
              << memoLines << " memo lines\n";
}
