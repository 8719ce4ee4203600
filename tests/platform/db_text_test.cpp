/*
 * Tests Windows-1252 conversion and SQL script splitting. The code-page tests check that every
 * byte survives a round trip, and that a character with no byte becomes '?' when encoded. They
 * also check how such characters are listed for a message, and when bytes are read as UTF-8
 * instead of the code page. The script test passes whole scripts to splitSqlScript and compares
 * the statement lists, including terminator changes made by SET TERM.
 */
#include "platform/text/cp1252.h"
#include "platform/db/sqlscript.h"

#include <gtest/gtest.h>

using namespace kv::db;

namespace {

TEST(Cp1252Test, HighRangeAndUnmappable)
{
    // All 256 bytes survive a round trip, the five unassigned ones included.
    QByteArray all;
    // Builds the bytes 0 to 255 in order, so one comparison covers every byte value.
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
        // Decodes back only when no '?' was produced, because a replaced character cannot come
        // back as itself. This skips the last two cases.
        if (!c.bytes.contains('?'))
            EXPECT_EQ(kv::fromCp1252(c.bytes), c.text);
    }
}

TEST(Cp1252Test, CharactersWithoutAByteAreNamedOnceEach)
{
    const QString name = QStringLiteral("Hurtownia \u0141\u00f3d\u017a \u03a9\u03bc\u03ad\u03b3\u03b1 \U0001F337 \u0141");
    const QStringList lost = kv::charactersWithoutByte(name);
    EXPECT_EQ(lost, (QStringList{QStringLiteral("\u0141"), QStringLiteral("\u017a"), QStringLiteral("\u03a9"),
                                 QStringLiteral("\u03bc"), QStringLiteral("\u03ad"), QStringLiteral("\u03b3"),
                                 QStringLiteral("\u03b1"), QStringLiteral("\U0001F337")}));
    // Visible characters are quoted and joined with a comma and a blank.
    EXPECT_EQ(kv::listedCharacters(lost.mid(0, 2) << QStringLiteral("\U0001F337")),
              QStringLiteral("\"\u0141\", \"\u017a\", \"\U0001F337\""));
    // What cannot be seen is named by its code.
    EXPECT_EQ(kv::listedCharacters(kv::charactersWithoutByte(QStringLiteral("a\u200bb\u2003c\u0301"))),
              QStringLiteral("U+200B, U+2003, U+0301"));
    // Everything of the code page is storable, the euro sign and curly quotes too.
    EXPECT_TRUE(kv::charactersWithoutByte(QStringLiteral("CAF\u00c9\u2019S \u20ac \u00bd\u00d7")).isEmpty());
}

TEST(Cp1252Test, Utf8TextOnlyWhereTheBytesAreUtf8BeyondAscii)
{
    const QString text = QStringLiteral("Kwekerij R\u00f6sli \u20ac");
    EXPECT_EQ(kv::utf8TextOf(text.toUtf8()), std::optional<QString>(text));
    EXPECT_EQ(kv::utf8TextOf(kv::toCp1252(text)), std::nullopt);    // F6 alone is no UTF-8
    // Plain ASCII and empty input give nullopt, because neither has bytes beyond ASCII that could
    // make it UTF-8.
    EXPECT_EQ(kv::utf8TextOf(QByteArray("plain ascii")), std::nullopt);
    EXPECT_EQ(kv::utf8TextOf(QByteArray()), std::nullopt);
    // Windows-1252 bytes that are valid UTF-8 only for characters the code page lacks: none, and those named.
    QStringList lacking;
    // The expected entry in lacking is what these bytes would decode to as UTF-8. Because that
    // character has no Windows-1252 byte, the bytes are not taken as UTF-8.
    EXPECT_EQ(kv::utf8TextOf(kv::toCp1252(QStringLiteral("CAF\u00c9\u2019S")), &lacking), std::nullopt);
    EXPECT_EQ(lacking, QStringList{QStringLiteral("\u0252")});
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
