/*
 * Fuzz-tests the EDA reader on its own and then the reader together with booking. Each run picks
 * one of five seed settlements, mutates it with segment tokens and feeds it to ReadEDA until a
 * time budget is spent. Dialog answers and follow-cart decisions are drawn from the same seeded
 * generator. The first test checks that read lots fit the sizes and ranges of their columns. The
 * second books every lot that reads, using a chooser that answers over-auction requests without a
 * form, and afterwards checks that no purchase row lacks its lot. The seed and counts are printed
 * after each test.
 */
#include "messaging/edabooking.h"
#include "messaging/edareader.h"
#include "platform/db/dataset.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/messaging/edafixture.h"
#include "tests/messaging/segmentfuzz.h"
#include "tests/support/fuzzing.h"

#include <QElapsedTimer>

#include <random>

// Mutated settlements through the reader and the booking: every input is read or refused with a
// message, never a crash or a hang; the database stays consistent.
namespace {

using namespace kv;
using kv::test::RandomDialogs;
using kv::test::buy;
using kv::test::EdaLot;

// Answers every over-auction request without a dialog. It refreshes the query for the request's
// auction, quantity and date with the arguments 2 and false, and accepts when the refresh returns
// a value above zero.
class PickFirst : public messaging::OverVeilAVBChooser
{
public:
    bool choose(const messaging::OverVeilRequest& r, db::Dataset& query) override
    {
        return messaging::RefreshOverVeilQuery(query, 2, false, r.EDAVeilingNrField, r.EDAQtyField, r.EDADateField) > 0;
    }
};

// Lot a has two purchases, the second with a decimal comma, other units, buyer 1002 and a
// correction. Lot b has a negative quantity and a correction code with null text. Cart uses note
// 555, which the booking test lists as a follow wagon, and unknown uses note 999, for which no
// note is set up.
QStringList seedMessage()
{
    EdaLot a;
    a.purchases = {buy(10, QStringLiteral("1.00")), buy(30, QStringLiteral("2,00"), QStringLiteral("2"), QStringLiteral("3"), 1002,
                                                        QStringLiteral("Plant BV"), QStringLiteral("1"), QStringLiteral("prijs"))};
    EdaLot b;
    b.partij = QStringLiteral("2");
    b.purchases = {buy(-5, QStringLiteral("1.00"), QStringLiteral("1"), QStringLiteral("1"), 1001, QStringLiteral("Bloem BV"),
                       QStringLiteral("1"))};
    EdaLot cart;
    cart.avbnr = QStringLiteral("555");
    cart.partij = QStringLiteral("A");
    EdaLot unknown;
    unknown.avbnr = QStringLiteral("999");
    return kv::test::edaMessage({a, b, cart, unknown});
}

// The plain settlement and hostile ones: values beyond every column, sums that overflow, no UNT,
// a long free text, a NUL.
QList<QStringList> seedMessages()
{
    EdaLot huge;
    // Uses the largest int quantity and a 14-digit price, far above the price limit checked in the
    // reader fuzz test.
    huge.purchases = {buy(2147483647, QStringLiteral("99999999999999"))};
    EdaLot sums;
    // Two quantities of 2,000,000,000 sum past the int range, and -1e300 is a price in exponent
    // notation beyond any integer.
    sums.purchases = {buy(2000000000, QStringLiteral("999999")), buy(2000000000, QStringLiteral("999999")),
                      buy(-2147483647, QStringLiteral("-1e300"))};
    EdaLot text;
    // Adds a 100,000-character free text and a free text with an embedded NUL character.
    text.extra << QStringLiteral("FTX+AAI+++%1'").arg(QString(100000, u'X')) << QStringLiteral("FTX+AAI+++A") + QChar(u'\0')
               + QStringLiteral("B'");
    QStringList noUnt = seedMessage();
    // Removes the second-to-last line, the UNT, so UNZ directly follows the last lot.
    noUnt.removeAt(noUnt.size() - 2);
    return {seedMessage(), kv::test::edaMessage({huge}), kv::test::edaMessage({sums}), kv::test::edaMessage({text}), noUnt};
}

QStringList mutate(const QStringList& lines, std::mt19937& rng)
{
    // These are the tokens mutateSegments may use: the segment terminator, the separators, the
    // release character ?, segment prefixes, a 20-digit number, signs, decimal marks, an empty
    // string and a plain letter.
    static const char* const kTokens[] = {"'", "+", ":", "?", "PGI+1+A:::", "QTY+66:", "PRI+INV:", "NAD+BY+", "FTX+CHG+1+",
                                          "UNT+1'", "DTM+7:", "99999999999999999999", "-", ",", ".", "", "x"};
    return kv::test::mutateSegments(lines, rng, kTokens);
}


// Supplies conn, mod, delivery, addNote and scalar from the AflevDModTest fixture unchanged.
class EdaFuzzTest : public kv::test::AflevDModTest
{
};

} // namespace

TEST(EdaReaderFuzz, mutatedSettlementsAreReadOrRefused)
{
    const quint32 seed = kv::test::fuzzSeed("EdaReaderFuzz", 20261212u);
    // One generator drives mutations, dialog answers and the follow-cart choice, so the sequence
    // of inputs follows from the seed.
    std::mt19937 rng(seed);
    RandomDialogs answers(rng);
    ui::ScopedDialogs scoped(&answers);
    messaging::EDAReader reader(answers);
    reader.setSortCodeText([](const QString& code) { return code.repeated(8); });
    reader.setFollowCartCheck([&rng](const messaging::TEDA&, const QString&, int, const QString&) { return rng() % 2 == 0; });
    const QList<QStringList> seeds = seedMessages();
    const qint64 budget = kv::test::fuzzBudgetMs(2000);
    QElapsedTimer timer;
    timer.start();
    int runs = 0, read = 0;
    // Runs until the budget is spent rather than a fixed count. The runs > 50 check below requires
    // reading to get through many inputs in that time.
    while (timer.elapsed() < budget) {
        // Picks a seed by modulo and mutates a copy, so seeds itself never changes between runs.
        QStringList lines = mutate(seeds.at(int(rng() % quint32(seeds.size()))), rng);
        const qsizetype count = lines.size();
        ++runs;
        if (reader.ReadEDA(lines))
            ++read;
        ASSERT_EQ(lines.size(), count); // sorting only moves lines
        // Checks the lots left by the last read whether or not ReadEDA returned true, since a
        // refused read can keep the lots read before the failure.
        for (const messaging::TEDA& eda : reader.EDAs()) {
            // Note numbers are always six characters; the reader pads 123 to 000123.
            EXPECT_EQ(eda.AVBnr.size(), 6);
            EXPECT_LE(eda.K01.size(), 3);
            // What a read lot holds fits the columns it is booked into.
            EXPECT_LE(std::abs(qint64(eda.TotAantal)), 999999999);
            for (const messaging::TKoper& k : eda.Kopers) {
                EXPECT_LE(k.Kopernaam.size(), 35);
                EXPECT_LE(std::abs(k.Prijs), qint64(9999999999));
            }
        }
    }
    EXPECT_GT(runs, 50);
    std::cout << "seed " << seed << ": " << runs << " mutations, " << read << " read\n";
}

TEST_F(EdaFuzzTest, mutatedSettlementsAreReadAndBookedWithoutCrashOrHang)
{
    const qint64 note = addNote(1, QStringLiteral("00123"), 2);
    // Ties the note to supplier 1234 and the seeds' date, and lists 00555 as a follow wagon, so
    // the seed lots with notes 123 and 555 relate to a stored note.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 1234, SELLDATE = '2026-12-12', "
                                "ABVOLGNRS_VOLGWAGENS = '00555' WHERE ID = :ID"),
                 {{QStringLiteral("ID"), note}});
    conn.commitRetaining();

    const quint32 seed = kv::test::fuzzSeed("EdaFuzzTest", 20261212u);
    std::mt19937 rng(seed);
    RandomDialogs answers(rng);
    ui::ScopedDialogs scoped(&answers);
    messaging::EDAReader reader(answers);
    reader.useDataModule(*mod, conn);
    // One booking object is built from the reader's state and reused for every run.
    messaging::EDABooking booking(reader.state(), *mod, conn, delivery, answers);
    PickFirst chooser;
    booking.setOverVeilChooser(&chooser);
    int logLines = 0;
    booking.setLog([&](const QString&) { ++logLines; });

    const QList<QStringList> seeds = seedMessages();
    const qint64 budget = kv::test::fuzzBudgetMs(3000);
    QElapsedTimer timer;
    timer.start();
    int runs = 0, read = 0, booked = 0;
    while (timer.elapsed() < budget) {
        QStringList lines = mutate(seeds.at(int(rng() % quint32(seeds.size()))), rng);
        ++runs;
        // Refused reads and reads without lots never reach booking.
        if (!reader.ReadEDA(lines) || reader.EDAs().isEmpty())
            continue;
        ++read;
        // Randomly turns the ManualEDIErrorProcessing setting on or off before each booking, and
        // the BookEDA argument is random as well.
        delivery.setValue(QStringLiteral("ManualEDIErrorProcessing"), rng() % 2 == 0);
        if (booking.BookEDA(rng() % 2 == 0))
            ++booked;
    }
    // Every purchase row belongs to a lot, and no half-booked lot is left in the transaction.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN K WHERE NOT EXISTS "
                                    "(SELECT 1 FROM AVPARTIJEN P WHERE P.ID = K.IDPARTIJ)")).toInt(),
              0);
    // This floor is lower than in the reader-only test because each run here may also book.
    EXPECT_GT(runs, 20);
    EXPECT_GT(read, 0);
    std::cout << "seed " << seed << ": " << runs << " mutations, " << read << " read, " << booked << " booked, "
              << answers.boxes << " boxes, " << logLines << " log lines\n";
}
