#include "platform/text/cp1252.h"
#include "platform/db/sqlscript.h"

#include <gtest/gtest.h>

using namespace kv::db;

namespace {

TEST(Cp1252Test, HighRangeAndUnmappable)
{
    // All 256 bytes survive a round trip, the five unassigned ones included.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(kv::toCp1252(kv::fromCp1252(all)), all);

    struct Case
    {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("\u20ac"), QByteArray("\x80")},
        {QStringLiteral("\u201e\u2026\u2020"), QByteArray("\x84\x85\x86")},
        {QStringLiteral("\u0160\u017d\u0161\u017e\u0178"), QByteArray("\x8a\x8e\x9a\x9e\x9f")},
        {QStringLiteral("\u00e9\u00eb\u00ff\u00a0"), QByteArray("\xe9\xeb\xff\xa0")},
        {QStringLiteral("\u0142"), QByteArray("?")},          // Polish l: not in the code page
        {QStringLiteral("a\U0001F337b"), QByteArray("a?b")},   // one '?' for a surrogate pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(kv::toCp1252(c.text), c.bytes);
        if (!c.bytes.contains('?'))
            EXPECT_EQ(kv::fromCp1252(c.bytes), c.text);
    }
}

TEST(SqlScriptTest, SplitsOnTheCurrentTerminator)
{
    struct Case
    {
        QString script;
        QStringList statements;
    };
    const Case cases[] = {
        {QStringLiteral("A;B;;  C"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
        {QStringLiteral("INSERT INTO T VALUES ('x;y', \"a;b\");"), {QStringLiteral("INSERT INTO T VALUES ('x;y', \"a;b\")")}},
        {QStringLiteral("A -- c;omment\n;/* b;lock */B;"), {QStringLiteral("A"), QStringLiteral("B")}},
        {QStringLiteral("SELECT '--not a comment' FROM X;"), {QStringLiteral("SELECT '--not a comment' FROM X")}},
        {QStringLiteral("set term !! ;\nP; Q!!\nSET TERM ; !!\nR;"), {QStringLiteral("P; Q"), QStringLiteral("R")}},
        {QStringLiteral("SET TERM ^ ;\nCREATE TRIGGER X AS BEGIN NEW.A = 'x^y'; END^\nSET TERM ; ^"),
         {QStringLiteral("CREATE TRIGGER X AS BEGIN NEW.A = 'x^y'; END")}},
        {QStringLiteral("-- only a comment"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        EXPECT_EQ(splitSqlScript(c.script), c.statements);
    }
}

} // namespace
