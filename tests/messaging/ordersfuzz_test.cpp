// Mutated ORDERS interchanges through the reader: every input is read or refused with a message,
// never a crash or a hang, in the test's own copy of the database.

#include "messaging/ordersreader.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/messaging/ordersfixture.h"
#include "tests/support/fuzzing.h"

#include <QElapsedTimer>

#include <iostream>
#include <random>

namespace {

using namespace kv;

// Answers every box with one of its buttons, chosen by the seeded generator.
class RandomDialogs : public ui::Dialogs
{
public:
    explicit RandomDialogs(std::mt19937& rng) : m_rng(rng) {}
    ui::Button show(const ui::Message& m) override
    {
        ++boxes;
        QList<ui::Button> offered;
        for (ui::Button b : {ui::Button::Ok, ui::Button::Cancel, ui::Button::Yes, ui::Button::No, ui::Button::Abort})
            if (m.buttons.testFlag(b))
                offered << b;
        return offered.isEmpty() ? ui::Button::Ok : offered.at(int(m_rng() % quint32(offered.size())));
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    int boxes = 0;

private:
    std::mt19937& m_rng;
};

QList<QStringList> seeds()
{
    using kv::test::OrderGroup;
    OrderGroup contacts;
    contacts.buyerContacts = {QStringLiteral("CTA+IC+:Jan'"), QStringLiteral("COM+0201:TE'"), QStringLiteral("COM+0209:FX'"),
                              QStringLiteral("CTA+IC+:Piet'")};
    contacts.deliveryPlace = QStringLiteral("8712345000123");
    OrderGroup wide;
    wide.on = QString(40, u'9');
    wide.price = QStringLiteral("99999999999999999999,5");
    wide.qty = QStringLiteral("QTY+21:99999999999:5'");
    OrderGroup noQty;
    noQty.qty.clear();
    return {kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("F1"), 1, {OrderGroup{}, contacts}, 1),
                                        kv::test::orderMessage(QStringLiteral("F2"), 1, {OrderGroup{}}, 2)}),
            kv::test::orderInterchange({kv::test::orderMessage(QStringLiteral("F3"), 1, {wide, noQty})})};
}

QStringList mutate(QStringList lines, std::mt19937& rng)
{
    static const char* const kTokens[] = {"'", "+", ":", "?", "LIN+1++1:VBN'", "QTY+21:", "NAD+BY+", "DTM+137:", "UNH+9+ORDERS'",
                                          "BGM+220+", "CCI+++", "CAV+", "PAC+++", "MEA+AAE++1:", "-", ",", ".", "", "x",
                                          "99999999999999999999"};
    const int steps = 1 + int(rng() % 6);
    for (int i = 0; i < steps; ++i) {
        const int n = int(lines.size());
        const int at = n ? int(rng() % quint32(n)) : 0;
        switch (rng() % 6) {
        case 0:
            if (n)
                lines.removeAt(at);
            break;
        case 1:
            if (n)
                lines.insert(at, lines.at(int(rng() % quint32(n))));
            break;
        case 2:
            if (n > 1)
                lines.swapItemsAt(at, int(rng() % quint32(n)));
            break;
        case 3:
            if (n) {
                QString& l = lines[at];
                l.insert(l.isEmpty() ? 0 : int(rng() % quint32(l.size())), QLatin1String(kTokens[rng() % std::size(kTokens)]));
            }
            break;
        case 4:
            if (n && !lines[at].isEmpty())
                lines[at].truncate(int(rng() % quint32(lines[at].size())));
            break;
        default:
            lines.insert(at, QLatin1String(kTokens[rng() % std::size(kTokens)]));
            break;
        }
    }
    return lines;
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
    messaging::OrdersReader reader(conn, &answers);
    int memoLines = 0;
    reader.memo = [&](const QString&) { ++memoLines; };
    const QList<QStringList> inputs = seeds();
    const qint64 budget = kv::test::fuzzBudgetMs(3000);
    QElapsedTimer timer;
    timer.start();
    int runs = 0, failed = 0;
    while (timer.elapsed() < budget) {
        const QStringList lines = mutate(inputs.at(int(rng() % quint32(inputs.size()))), rng);
        QString error;
        ++runs;
        reader.ReadOrders(QString(), lines, error);
        if (!error.isEmpty()) {
            ++failed;
            EXPECT_TRUE(error.startsWith(QStringLiteral("Error EDI 9"))) << error.toStdString();
        }
    }
    // Every row written holds what its required columns need.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE ORDERDTM IS NULL OR BY_ON IS NULL")).toInt(), 0);
    EXPECT_GT(runs, 20);
    std::cout << "seed " << seed << ": " << runs << " mutations, " << failed << " refused, " << answers.boxes << " boxes, "
              << memoLines << " memo lines\n";
}
