/*
 * Tests two date routines: EasterSunday, and NewNoteSaleDates. EasterSunday is checked against a
 * fixed table and, where python3 with dateutil is installed, against dateutil's easter() for every
 * year from 1900 to 2200. In the NewNoteSaleDates table, each sale date (with 3 as first argument)
 * is the first later day that is no weekend, 25 or 26 December, 31 December, 1 January, Easter
 * Monday, Ascension Day or Whit Monday. Delivery is expected at 21:00 on the day before the sale
 * date.
 */
#include "core/dmod/holidays.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using kv::core::EasterSunday;
using kv::core::NewNoteSaleDates;

// Besides the years named in the test, the table holds 1818 and 2285, whose Easter falls on 22
// March, the earliest possible date. It also holds 2038, with 25 April, the latest possible date.
TEST(AflevDModDates, easterSundayIncludingTheYearsASimpleGaussRuleGetsWrong)
{
    const struct { int year; QDate easter; } cases[] = {
        {1954, QDate(1954, 4, 18)}, {1981, QDate(1981, 4, 19)}, {2049, QDate(2049, 4, 18)},
        {2076, QDate(2076, 4, 19)}, {2106, QDate(2106, 4, 18)}, {2133, QDate(2133, 4, 19)},
        {1818, QDate(1818, 3, 22)}, {2285, QDate(2285, 3, 22)}, {2038, QDate(2038, 4, 25)},
        {2000, QDate(2000, 4, 23)}, {2024, QDate(2024, 3, 31)}, {2025, QDate(2025, 4, 20)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EasterSunday(c.year), c.easter) << c.year;
}

// An independent reference over the whole range the program could meet.
TEST(AflevDModDates, easterSundayAgreesWithDateutilFrom1900To2200)
{
    // Skips rather than fails, so machines without python3 still pass the suite.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 not available";
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QStringLiteral("from dateutil.easter import easter\n"
                                                  "for y in range(1900, 2201): print(easter(y).isoformat())")});
    // A run that does not finish within 30 seconds is a hard failure, not a skip.
    ASSERT_TRUE(p.waitForFinished(30000));
    // Any non-zero exit, such as the dateutil import failing, skips the test.
    if (p.exitCode() != 0)
        GTEST_SKIP() << "python3-dateutil not available";
    // The ISO dates are plain ASCII, so Latin-1 decoding is exact; SkipEmptyParts drops the empty
    // piece after the last newline.
    const QStringList lines = QString::fromLatin1(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // 2200 - 1900 + 1 = 301 lines, one per year in order, so line y - 1900 holds year y.
    ASSERT_EQ(lines.size(), 301);
    for (int y = 1900; y <= 2200; ++y)
        EXPECT_EQ(EasterSunday(y), QDate::fromString(lines.at(y - 1900), Qt::ISODate)) << y;
}

TEST(AflevDModDates, saleDateOfANewAuctionNote)
{
    const struct { QDate today; QDate sale; const char* why; } cases[] = {
        {QDate(2026, 12, 11), QDate(2026, 12, 14), "Friday to Monday"},
        {QDate(2026, 12, 12), QDate(2026, 12, 14), "Saturday to Monday"},
        {QDate(2026, 12, 13), QDate(2026, 12, 14), "Sunday to Monday"},
        {QDate(2026, 12, 9), QDate(2026, 12, 10), "Wednesday to Thursday"},
        {QDate(2018, 12, 24), QDate(2018, 12, 27), "24 December on a Monday"},
        {QDate(2025, 12, 30), QDate(2026, 1, 2), "30 December, 1 January a Thursday"},
        {QDate(2025, 12, 24), QDate(2025, 12, 29), "24 December, 26 December a Friday"},
        {QDate(2025, 12, 31), QDate(2026, 1, 2), "31 December"},
        {QDate(2024, 12, 25), QDate(2024, 12, 27), "25 December on a Wednesday"},
        {QDate(2025, 4, 26), QDate(2025, 4, 28), "26 April on a Saturday"},
        {QDate(2025, 4, 18), QDate(2025, 4, 22), "Good Friday: Easter Monday skipped"},
        {QDate(2025, 5, 28), QDate(2025, 5, 30), "Ascension Day skipped"},
        {QDate(2025, 6, 6), QDate(2025, 6, 10), "Whit Monday skipped"},
        {QDate(1954, 4, 16), QDate(1954, 4, 20), "Easter Monday of 1954"},
        {QDate(2049, 4, 16), QDate(2049, 4, 20), "Easter Monday of 2049"},
        {QDate(1981, 5, 27), QDate(1981, 5, 29), "Ascension Day of 1981"},
        {QDate(2025, 4, 21), QDate(2025, 4, 22), "on Easter Monday itself: Tuesday"},
    };
    for (const auto& c : cases) {
        const auto dates = NewNoteSaleDates(3, c.today);
        EXPECT_EQ(dates.sellDate, c.sale) << c.why;
        // The expected delivery is 21:00 on the day before the sale, even when that day is itself
        // skipped: today 2026-12-11 gives a sale on Monday 2026-12-14 and a delivery on Sunday
        // 2026-12-13 at 21:00.
        EXPECT_EQ(dates.deliveryDateTime, QDateTime(c.sale.addDays(-1), QTime(21, 0))) << c.why;
    }
}

TEST(AflevDModDates, directDeliveryIsTodayAtNineInTheEvening)
{
    // With 0 as first argument, the sale stays on the given day and delivery is that same evening,
    // not the evening before.
    const auto dates = NewNoteSaleDates(0, QDate(2026, 12, 11));
    EXPECT_EQ(dates.sellDate, QDate(2026, 12, 11));
    EXPECT_EQ(dates.deliveryDateTime, QDateTime(QDate(2026, 12, 11), QTime(21, 0)));
}
