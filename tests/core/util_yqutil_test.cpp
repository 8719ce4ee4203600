#include "core/util/yqutil.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QProcess>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kv::util;

namespace {

// Runs a test body with the program's decimal separator set, then puts the old one back.
class WithSeparator
{
public:
    explicit WithSeparator(char sep) : m_old(CurrentFloatFormat()) { SetCurrentFloatFormat({QLatin1Char(sep)}); }
    ~WithSeparator() { SetCurrentFloatFormat(m_old); }

private:
    FloatFormat m_old;
};

} // namespace

TEST(YqUtil, DecimalSeparatorTexts)
{
    struct Case { char sep; const char* in; const char* local; const char* normalized; };
    const Case cases[] = {
        {',', "1.234.5", "1.234,5", "1.234.5"}, // two dots: no number, normalising leaves it
        {',', "12", "12", "12"},
        {',', "3.5", "3,5", "3,5"},
        {',', "3,5", "3,5", "3,5"},
        {',', "abc", "abc", "abc"},
        {',', "-1.5e3", "-1,5e3", "-1,5e3"},
        {'.', "3,5", "3.5", "3.5"},
        {'.', "1,234.5", "1,234.5", "1,234.5"},
    };
    for (const Case& c : cases) {
        WithSeparator sep(c.sep);
        EXPECT_EQ(LocalDecimalStr(QString::fromLatin1(c.in)), QString::fromLatin1(c.local)) << c.in;
        EXPECT_EQ(NormalizeFloatStr(QString::fromLatin1(c.in)), QString::fromLatin1(c.normalized)) << c.in;
    }
    WithSeparator sep(',');
    QString text = QStringLiteral("2.75");
    FixDecimalSeparator(text);
    EXPECT_EQ(text, QStringLiteral("2,75"));
}

TEST(YqUtil, FlexibleFloatParsing)
{
    WithSeparator sep(',');
    EXPECT_DOUBLE_EQ(double(FlexStrToFloat(QStringLiteral("3.5"))), 3.5);
    EXPECT_DOUBLE_EQ(double(FlexStrToFloat(QStringLiteral(" 3,25 "))), 3.25);
    EXPECT_DOUBLE_EQ(double(FlexStrToFloat(QStringLiteral(",5"))), 0.5);
    EXPECT_DOUBLE_EQ(double(FlexStrToFloat(QStringLiteral("-2E2"))), -200.0);
    EXPECT_THROW(FlexStrToFloat(QStringLiteral("12a")), std::invalid_argument);
    EXPECT_THROW(FlexStrToFloat(QString()), std::invalid_argument);
    EXPECT_THROW(FlexStrToFloat(QStringLiteral("1e")), std::invalid_argument);
    EXPECT_DOUBLE_EQ(double(FlexStrToFloatDef(QStringLiteral("x"), 7)), 7.0);

    long double ext = 0;
    EXPECT_TRUE(FlexTryStrToFloat(QStringLiteral("1e400"), ext)); // fits the extended type
    double d = 42;
    EXPECT_FALSE(FlexTryStrToFloatDouble(QStringLiteral("1e400"), d));
    EXPECT_EQ(d, 42);
    EXPECT_TRUE(FlexTryStrToFloatDouble(QStringLiteral("1.5"), d));
    EXPECT_DOUBLE_EQ(d, 1.5);
}

TEST(YqUtil, TrimTrailingZeros)
{
    struct Case { char sep; const char* in; const char* out; };
    const Case cases[] = {
        {',', "1,2500", "1,25"}, {',', "3,000", "3"}, {',', "1,50E+03", "1,5E+03"}, {',', "0,0", "0"},
        {',', "100", "100"},     {',', "100.00", "100.00"}, {'.', "100.00", "100"}, {',', "10,10", "10,1"},
    };
    for (const Case& c : cases) {
        WithSeparator sep(c.sep);
        EXPECT_EQ(TrimTrailingZeros(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    }
}

TEST(YqUtil, WeekdayCodesInDutch)
{
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    const QDate monday(2026, 12, 7);
    const char* const expected[] = {"MA", "DI", "WO", "DO", "VR", "ZA", "ZO"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(WeekdayCode(monday.addDays(i), dutch), QString::fromLatin1(expected[i])) << i;
}

TEST(YqUtil, Utf8TextKeepsEveryCharacter)
{
    const QString text = QStringLiteral("\u20ac\u20ac\u20ac");
    const QByteArray bytes = Utf8Text(text);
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
    const QString full = QString::fromLocal8Bit(getent.readAllStandardOutput()).simplified().section(QLatin1Char(' '), 1, 1);
    if (full.isEmpty())
        GTEST_SKIP() << "no name for 127.0.0.1 here";
    EXPECT_EQ(HostNameOfAddress(QStringLiteral("127.0.0.1"), true), full);
    EXPECT_EQ(HostNameOfAddress(QStringLiteral("127.0.0.1"), false), full.section(QLatin1Char('.'), 0, 0));
    EXPECT_EQ(HostNameOfAddress(QStringLiteral("300.1.2.3"), true), QStringLiteral("Invalid RemoteName"));
    EXPECT_EQ(HostNameOfAddress(QStringLiteral("localhost"), true), QStringLiteral("Invalid RemoteName"));
}

TEST(YqUtil, FileVersionOnlyForTheProgramItself)
{
    const QString self = QCoreApplication::applicationFilePath();
    EXPECT_EQ(GetFileVersionString(self, 2), QStringLiteral(KV_PROGRAM_VERSION));
    EXPECT_EQ(GetFileVersionString(self, 0), QStringLiteral("Ostrevan"));
    EXPECT_EQ(GetFileVersionString(self, 9), QString());
    EXPECT_EQ(GetFileVersionString(QStringLiteral("/bin/sh"), 2), QString());
}
