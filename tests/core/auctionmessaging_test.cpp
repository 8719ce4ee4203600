/*
 * Checks two parts of the auction messaging service. The first is the text for a unit code, which
 * depends on its first character only. The second is the scheduled send-and-receive:
 * runScheduledSendReceive gets its mailbox from the factory installed with setAuctionMessaging,
 * passing it the owner. It prepares the mailbox, sends, logs a timestamped result line taken from
 * the given clock, and frees the mailbox. A thrown exception becomes a failed result carrying its
 * message, and an empty factory gives a failed run.
 */
#include "core/services/auctionmessaging.h"

#include <QLocale>
#include <QObject>

#include <gtest/gtest.h>

using namespace kv::core::messaging;

namespace {

// Only the first character counts: "12" gives "Stuks" like "1". An empty code, a leading space,
// "0" and "6" are unknown. Lower-case "u" gives "(onbekend)" while "U" gives "onbekend", so case
// matters.
TEST(EDAUnitText, ByFirstCharacter)
{
    const struct
    {
        const char* code;
        const char* text;
    } cases[] = {
        {"1", "Stuks"},     {"2", "Bos"},           {"3", "Fust"},     {"4", "Laag (tableaus)"},
        {"5", "Container"}, {"u", "(onbekend)"},    {"12", "Stuks"},   {"", "onbekend"},
        {"U", "onbekend"},  {"6", "onbekend"},      {" 1", "onbekend"}, {"0", "onbekend"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EDAUnitText(QString::fromLatin1(c.code)), QString::fromLatin1(c.text)) << c.code;
}

// A mailbox double that records what the scheduler asks of it.
struct FakePostbus : EABPostbus
{
    QStringList* log;
    bool fail;
    explicit FakePostbus(QStringList* l, bool f) : log(l), fail(f) {}
    // The destructor's "freed" entry shows that the scheduler released the mailbox, also after an
    // exception.
    ~FakePostbus() override { *log << QStringLiteral("freed"); }
    void SendReceive(const QString& caption, bool closeProgressWhenDone) override
    {
        *log << QStringLiteral("send %1 %2").arg(caption).arg(closeProgressWhenDone);
        // Throws after logging, so the failed run still shows its send step.
        if (fail)
            throw EEDIError(QStringLiteral("Error SMTP 1"));
    }
    void AddInfo(const QString& line) override { *log << line; }
    void showModal() override { *log << QStringLiteral("modal"); }
    void prepareScheduledRun() override { *log << QStringLiteral("prepare"); }
};

// The scheduler's rule: an exception is a failed run, a normal return a success; the window is always freed.
TEST(ScheduledSendReceive, ExceptionMeansFailedRun)
{
    QStringList log;
    bool fail = false;
    QObject owner;
    AuctionMessagingFactory f;
    // The lambda reads fail by reference on each call, so setting fail later changes the next
    // mailbox. It also checks that the owner is passed through unchanged.
    f.createEABPostbus = [&](QObject* o) {
        EXPECT_EQ(o, &owner);
        return std::make_unique<FakePostbus>(&log, fail);
    };
    setAuctionMessaging(f);

    // A fixed clock at 07:05 makes the timestamp in the result lines predictable, formatted as the
    // locale's short time.
    const auto clock = [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 5)); };
    ScheduledRunResult ok = runScheduledSendReceive(&owner, clock);
    EXPECT_TRUE(ok.success);
    // The order is prepare, send, the success line via AddInfo, then freed.
    EXPECT_EQ(log, (QStringList{QStringLiteral("prepare"), QStringLiteral("send Auto zenden en ontvangen 0"),
                                QStringLiteral("Auto verzenden en ontvangen gelukt om ") +
                                    QLocale().toString(QTime(7, 5), QLocale::ShortFormat),
                                QStringLiteral("freed")}));

    log.clear();
    fail = true;
    // The exception's message becomes error. The failure line is the last AddInfo before the
    // mailbox is freed.
    ScheduledRunResult failed = runScheduledSendReceive(&owner, clock);
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.error, QStringLiteral("Error SMTP 1"));
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[log.size() - 2], QStringLiteral("Fout: auto verzenden en ontvangen mislukt om ") +
                                       QLocale().toString(QTime(7, 5), QLocale::ShortFormat));
    EXPECT_EQ(log.last(), QStringLiteral("freed"));

    // With an empty factory no mailbox can be made, and the run reports failure instead of
    // succeeding.
    setAuctionMessaging({});
    ScheduledRunResult none = runScheduledSendReceive(&owner);
    EXPECT_FALSE(none.success);
}

} // namespace
