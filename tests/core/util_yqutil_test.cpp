/*
 * Checks helpers that depend on the platform: Dutch weekday codes, conversion of text to UTF-8
 * bytes, looking up an address's host name against the system resolver, and version fields read
 * from the test program's own file.
 */
#include "core/util/yqutil.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QProcess>

#include <gtest/gtest.h>


using namespace kv::util;

TEST(YqUtil, WeekdayCodesInDutch)
{
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    const QDate monday(2026, 12, 7);
    // The codes begin with MA, so the start date must fall on a Monday; each added day moves one
    // code on.
    const char* const expected[] = {"MA", "DI", "WO", "DO", "VR", "ZA", "ZO"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(WeekdayCode(monday.addDays(i), dutch), QString::fromLatin1(expected[i])) << i;
}

TEST(YqUtil, Utf8TextKeepsEveryCharacter)
{
    const QString text = QStringLiteral("\u20ac\u20ac\u20ac");
    const QByteArray bytes = Utf8Text(text);
    // Each euro sign takes three bytes in UTF-8, so three of them make 9 bytes; the byte after the
    // last one must be a terminating zero.
    EXPECT_EQ(bytes.size(), 9);
    EXPECT_EQ(QString::fromUtf8(bytes), text);
    EXPECT_EQ(bytes.constData()[bytes.size()], '\0');
}

TEST(YqUtil, HostNameOfAddress)
{
    // What the system resolver says for the loopback address.
    QProcess getent;
    getent.start(QStringLiteral("getent"), {QStringLiteral("hosts"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(getent.waitForFinished(10000));
    // getent prints the address followed by its names, so field 1 of the simplified line is the
    // full name; without one, the test is skipped.
    const QString full = QString::fromLocal8Bit(getent.readAllStandardOutput()).simplified().section(QLatin1Char(' '), 1, 1);
    if (full.isEmpty())
        GTEST_SKIP() << "no name for 127.0.0.1 here";
    EXPECT_EQ(HostNameOfAddress(QStringLiteral("127.0.0.1"), true), full);
    // With false, only the part before the first dot is expected. An invalid dotted address, or a
    // name given instead of an address, yields the literal Invalid RemoteName.
    EXPECT_EQ(HostNameOfAddress(QStringLiteral("127.0.0.1"), false), full.section(QLatin1Char('.'), 0, 0));
    EXPECT_EQ(HostNameOfAddress(QStringLiteral("300.1.2.3"), true), QStringLiteral("Invalid RemoteName"));
    EXPECT_EQ(HostNameOfAddress(QStringLiteral("localhost"), true), QStringLiteral("Invalid RemoteName"));
}

TEST(YqUtil, FileVersionOnlyForTheProgramItself)
{
    const QString self = QCoreApplication::applicationFilePath();
    // Index 2 gives the program version and index 0 the company field. An index with no field, or
    // any file other than the program itself, gives empty text.
    EXPECT_EQ(GetFileVersionString(self, 2), QStringLiteral(KV_PROGRAM_VERSION));
    EXPECT_EQ(GetFileVersionString(self, 0), QStringLiteral("Ostrevan"));
    EXPECT_EQ(GetFileVersionString(self, 9), QString());
    EXPECT_EQ(GetFileVersionString(QStringLiteral("/bin/sh"), 2), QString());
}
