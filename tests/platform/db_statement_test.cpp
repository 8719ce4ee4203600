/*
 * Tests the Statement layer against an embedded database: named parameters, RETURNING results,
 * conversion of each column type in both directions, and refusal of numbers and texts that do not
 * fit their column. StatementTest supplies the open connection conn from the EmbeddedDbTest
 * fixture. ValueTest adds the NOTES schema and two helpers, insert and read, that most value tests
 * send their data through. Text is stored as Windows-1252, so several tests check stored byte
 * lengths, '?' in place of characters the code page lacks, and the log line such a loss leaves.
 * The tests bind, then execute, then read with next(), value() or row(), in that order.
 */
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/text/cp1252.h"
#include "platform/ui/databinders.h"
#include "tests/support/fbtest.h"
#include "tests/support/logcapture.h"

#include <ibase.h>

#include <limits>

using namespace kv::db;

// An overload for the global QString type, found by argument-dependent lookup, so gtest failure
// messages show a QString as its quoted text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class StatementTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        // Leaves the fixture's connection open in conn for every test here and in ValueTest.
        setUpWithScript();
    }
};

// The placeholders :A and :a give a single parameter name, so names compare without regard to
// case. The string literal, the quoted identifier, the line comment and the block comment each
// hold a colon that must not be taken as a placeholder.
TEST_F(StatementTest, NamedParametersRepeatAndSkipQuotesAndComments)
{
    conn->executeScript(QStringLiteral("CREATE TABLE T (A INTEGER, B VARCHAR(20)); COMMIT;"));
    Statement s(*conn,
                QStringLiteral("SELECT A, B, ':NOPE', \"X:Y\" FROM (SELECT CAST(:A AS INTEGER) AS A, 'x' AS B, 1 AS \"X:Y\" FROM RDB$DATABASE) "
                               "-- :COMMENTED\n WHERE A = :a /* :ALSO */ OR :A IS NULL"));
    // The name is reported in the case first written: :A comes before :a in the text.
    EXPECT_EQ(s.parameterNames(), QStringList{QStringLiteral("A")});
    s.bind(QStringLiteral("a"), 7);
    s.execute();
    ASSERT_TRUE(s.next());
    // With 7 bound, the inner CAST gives A = 7 and the WHERE keeps the row, so exactly one row
    // comes back.
    EXPECT_EQ(s.value(0).asInt(), 7);
    EXPECT_EQ(s.value(QStringLiteral("b")).asString(), QStringLiteral("x"));
    // The literal ':NOPE' is passed to the engine untouched, which shows that placeholders inside
    // quotes are not rewritten.
    EXPECT_EQ(s.value(2).asString(), QStringLiteral(":NOPE"));
    EXPECT_FALSE(s.next());
    // Binding a name the statement does not have raises an error; it is not silently ignored.
    EXPECT_THROW(s.bind(QStringLiteral("MISSING"), 1), DbError);
}

TEST_F(StatementTest, StoredCodeKeepsItsVariables)
{
    // The block's header takes a parameter; its body refers to its own variables.
    Statement s(*conn, QStringLiteral("EXECUTE BLOCK (X INTEGER = :X) RETURNS (Y INTEGER) AS "
                                      "BEGIN Y = :X * 2; SUSPEND; END"));
    // Only the :X in the block's header counts as a parameter. The :X in the body is the block's
    // own input variable and must stay in the text as written.
    EXPECT_EQ(s.parameterNames(), QStringList{QStringLiteral("X")});
    s.bind(QStringLiteral("X"), 21);
    s.execute();
    ASSERT_TRUE(s.next());
    // 21 bound to the header's X, doubled in the body, gives 42.
    EXPECT_EQ(s.value(0).asInt(), 42);
    conn->execute(QStringLiteral("CREATE PROCEDURE P (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = :A + 1; SUSPEND; END"));
    conn->commit();
    // The procedure body's :A was sent through execute with no parameters and stayed in the text.
    // Here :A in the SELECT is a real parameter: 1 goes in and B = 1 + 1 = 2 comes out.
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT B FROM P(:A)"), {{QStringLiteral("A"), 1}}).toInt(), 2);
}

TEST_F(StatementTest, StatementOutlivingItsConnectionFailsCleanly)
{
    // The statement is created on the heap so it can outlive both the close and the destruction of
    // its connection.
    auto s = std::make_unique<Statement>(*conn, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    conn->close();
    // A closed connection makes execute throw DbError instead of using handles that are gone.
    EXPECT_THROW(s->execute(), DbError);
    conn.reset();
    // The same holds once the Connection object itself has been destroyed.
    EXPECT_THROW(s->execute(), DbError);
    // Destroying the statement last checks that its destructor copes with a connection that no
    // longer exists.
    s.reset();
}

} // namespace

namespace {

// NOTES covers each column type the conversions handle. The quoted "BOOLEAN" domain is a SMALLINT
// limited to 0 and 1, while FLAG uses the engine's native BOOLEAN. The trigger fills ID from
// GEN_NOTES_ID whenever none is given, so inserts without an ID get 1, 2, 3… in a fresh database.
const QString kSchema = QStringLiteral(R"(
CREATE DOMAIN "BOOLEAN" AS SMALLINT DEFAULT 0 CHECK (VALUE IS NULL OR VALUE IN (0, 1));
CREATE GENERATOR GEN_NOTES_ID;
CREATE TABLE NOTES (
  ID INTEGER NOT NULL PRIMARY KEY,
  NAME VARCHAR(40),
  CODE CHAR(6),
  PRINTED "BOOLEAN",
  PRICE NUMERIC(9, 2),
  RATE NUMERIC(15, 4),
  AMOUNT NUMERIC(18, 4),
  QTY INTEGER,
  BIG BIGINT,
  WEIGHT DOUBLE PRECISION,
  DUE DATE,
  STAMP TIMESTAMP,
  CLOCK TIME,
  MEMO BLOB SUB_TYPE TEXT,
  DATA BLOB SUB_TYPE 0,
  FLAG BOOLEAN);
SET TERM ^ ;
CREATE TRIGGER NOTES_BI FOR NOTES ACTIVE BEFORE INSERT AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_NOTES_ID, 1);
END^
SET TERM ; ^
COMMIT;
)");

class ValueTest : public StatementTest
{
protected:
    void SetUp() override
    {
        StatementTest::SetUp();
        // Runs after the base SetUp, because the script needs the open conn.
        conn->executeScript(kSchema);
    }
    // Inserts one row with the given column values and returns its ID from RETURNING.
    int insert(const Params& values)
    {
        // The columns and their placeholders come from the same pass over values, so the nth
        // column always pairs with the nth :placeholder, whatever order the container iterates in.
        QStringList cols;
        QStringList params;
        for (auto it = values.begin(); it != values.end(); ++it) {
            cols << it.key();
            params << u':' + it.key();
        }
        Statement s(*conn, QStringLiteral("INSERT INTO NOTES (%1) VALUES (%2) RETURNING ID")
                               .arg(cols.join(u','), params.join(u',')));
        s.bind(values);
        s.execute();
        EXPECT_EQ(s.rowsAffected(), 1);
        // An INSERT with RETURNING makes its single row available right after execute, without a
        // call to next().
        return s.value(0).asInt();
    }
    // column is pasted into the SQL text, so it may be an expression such as OCTET_LENGTH(NAME) or
    // a CAST.
    Value read(int id, const QString& column)
    {
        Statement s(*conn, QStringLiteral("SELECT %1 FROM NOTES WHERE ID = :ID").arg(column));
        s.bind(QStringLiteral("ID"), id);
        s.execute();
        // EXPECT rather than ASSERT, because this helper returns a value. A missing row is
        // reported, and the test then goes on with what value(0) gives.
        EXPECT_TRUE(s.next());
        return s.value(0);
    }
};

TEST_F(ValueTest, ReturningGivesTheGeneratorKeyAtOnce)
{
    const int first = insert({{QStringLiteral("NAME"), QStringLiteral("a")}});
    const int second = insert({{QStringLiteral("NAME"), QStringLiteral("b")}});
    // Each test gets a new schema, so the generator starts over and the first key is 1.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    Statement s(*conn, QStringLiteral("UPDATE NOTES SET QTY = 5 WHERE ID = :ID RETURNING QTY, NAME"));
    s.bind(QStringLiteral("ID"), second);
    s.execute();
    // An UPDATE with RETURNING also gives its row through row() without next(): QTY was just set
    // to 5, and row 2 is the one named "b".
    EXPECT_EQ(s.row(), (QVariantList{5, QStringLiteral("b")}));
    EXPECT_EQ(s.rowsAffected(), 1);
    // scalar on an INSERT with RETURNING gives the new key, here 3 after the two inserts above.
    EXPECT_EQ(conn->scalar(QStringLiteral("INSERT INTO NOTES (NAME) VALUES ('c') RETURNING ID")).toInt(), 3);
}

TEST_F(ValueTest, Windows1252RoundTripStoresOneBytePerCharacter)
{
    const QString text = QStringLiteral("caf\u00e9 \u00eb \u20ac \u2013");
    const int id = insert({{QStringLiteral("NAME"), text}, {QStringLiteral("MEMO"), text}});
    EXPECT_EQ(read(id, QStringLiteral("NAME")).asString(), text);
    EXPECT_EQ(read(id, QStringLiteral("MEMO")).asString(), text);
    // The octet length equals the number of characters, so each character, the euro sign and the
    // dash included, took one byte in the column.
    EXPECT_EQ(read(id, QStringLiteral("OCTET_LENGTH(NAME)")).asInt(), text.size());
    EXPECT_EQ(read(id, QStringLiteral("CAST(NAME AS VARCHAR(40) CHARACTER SET OCTETS)")).asBytes(),
              QByteArray("caf\xE9 \xEB \x80 \x96"));
    // A character the code page lacks becomes '?'.
    const int other = insert({{QStringLiteral("NAME"), QStringLiteral("\u0142\u00f3d\u017a")}});
    // ł and ź are not in the code page and become '?', while ó is and survives. So "łódź" reads
    // back as "?ód?".
    EXPECT_EQ(read(other, QStringLiteral("NAME")).asString(), QStringLiteral("?\u00f3d?"));
    // Literals in the statement text go the same way.
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM NOTES WHERE NAME = 'caf\u00e9 \u00eb \u20ac \u2013'")).toInt(), 1);
}

TEST_F(ValueTest, NullsReadAsZeroFalseAndEmpty)
{
    // A null QVariant binds as SQL NULL. PRINTED is given explicitly because its domain default of
    // 0 would otherwise fill it.
    const int id = insert({{QStringLiteral("NAME"), QVariant()}, {QStringLiteral("PRINTED"), QVariant()}});
    Statement s(*conn, QStringLiteral("SELECT NAME, CODE, PRINTED, PRICE, QTY, DUE, STAMP, MEMO, DATA FROM NOTES WHERE ID = :ID"));
    s.bind(QStringLiteral("ID"), id);
    s.execute();
    ASSERT_TRUE(s.next());
    // CODE, PRICE, QTY, DUE, STAMP, MEMO and DATA were never set and are null too. Every column
    // type must read a null as 0, false, empty and an invalid date.
    for (int i = 0; i < s.columnCount(); ++i) {
        SCOPED_TRACE(s.column(i).name.toStdString());
        const Value v = s.value(i);
        EXPECT_TRUE(v.isNull());
        EXPECT_EQ(v.asInt(), 0);
        EXPECT_EQ(v.asDouble(), 0.0);
        EXPECT_FALSE(v.asBool());
        EXPECT_TRUE(v.asString().isEmpty());
        EXPECT_FALSE(v.asDate().isValid());
        // row() gives a null QVariant for a null column, not the 0 or empty string that the as…
        // accessors give.
        EXPECT_TRUE(s.row().at(i).isNull());
    }
    // An empty string is not null, and a null date binds as NULL.
    const int empty = insert({{QStringLiteral("NAME"), QString(u""_qs)}, {QStringLiteral("DUE"), QDate()}});
    // The empty QString binds as a zero-length text, not as NULL.
    EXPECT_FALSE(read(empty, QStringLiteral("NAME")).isNull());
    // An invalid QDate is taken as "no date" and binds as NULL.
    EXPECT_TRUE(read(empty, QStringLiteral("DUE")).isNull());
}

TEST_F(ValueTest, BooleanDomainIsSmallintReadAsBool)
{
    const int yes = insert({{QStringLiteral("PRINTED"), true}, {QStringLiteral("FLAG"), true}});
    const int no = insert({{QStringLiteral("PRINTED"), false}, {QStringLiteral("FLAG"), false}});
    // The SMALLINT domain reads back as the integer 1, not as a bool; only asBool turns it into
    // true.
    EXPECT_EQ(read(yes, QStringLiteral("PRINTED")).variant(), QVariant(1));
    EXPECT_TRUE(read(yes, QStringLiteral("PRINTED")).asBool());
    EXPECT_FALSE(read(no, QStringLiteral("PRINTED")).asBool());
    EXPECT_EQ(read(yes, QStringLiteral("FLAG")).variant(), QVariant(true));
    EXPECT_EQ(read(no, QStringLiteral("FLAG")).variant(), QVariant(false));
    Statement s(*conn, QStringLiteral("SELECT PRINTED, FLAG FROM NOTES"));
    // The column descriptions follow the stored type: the domain is an Integer column and the
    // native type a Boolean one.
    EXPECT_EQ(s.column(0).type, ColumnType::Integer);
    EXPECT_EQ(s.column(1).type, ColumnType::Boolean);
}

TEST_F(ValueTest, NumericScalesRoundHalfAwayFromZero)
{
    struct Case
    {
        QVariant in;
        double price;
    };
    // Each case gives a bound value and the PRICE (NUMERIC(9,2)) it must read back as. Rounding is
    // done on the decimal value, half away from zero: 0.285 → 0.29, -0.285 → -0.29, 2.5 → 2.50,
    // the text "3.145" → 3.15, and -0.004 → 0.00.
    const Case cases[] = {
        {QVariant(0.285), 0.29},   // 0.28499999... in binary
        {QVariant(-0.285), -0.29},
        {QVariant(1.005), 1.01},
        {QVariant(2.5), 2.5},
        {QVariant(12), 12.0},
        {QVariant(qint64(1234567)), 1234567.0},
        {QVariant(QStringLiteral("3.145")), 3.15},
        {QVariant(-0.004), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toString().toStdString());
        const int id = insert({{QStringLiteral("PRICE"), c.in}});
        EXPECT_DOUBLE_EQ(read(id, QStringLiteral("PRICE")).asDouble(), c.price);
        // Reading the value scaled to whole cents in the engine checks the stored integer itself.
        // For 0.285 it must be 29, not the 28 that plain truncation of the binary double would
        // give.
        EXPECT_EQ(read(id, QStringLiteral("CAST(PRICE * 100 AS INTEGER)")).asInt(), qRound(c.price * 100));
    }
    const int id = insert({{QStringLiteral("RATE"), 1.23456}, {QStringLiteral("QTY"), 2.5},
                           {QStringLiteral("BIG"), qint64(1) << 40}, {QStringLiteral("WEIGHT"), 0.1}});
    // RATE has scale 4, so 1.23456 is rounded at the fourth decimal to 1.2346.
    EXPECT_DOUBLE_EQ(read(id, QStringLiteral("RATE")).asDouble(), 1.2346);
    // A fractional value bound to an INTEGER column is rounded the same way: 2.5 becomes 3.
    EXPECT_EQ(read(id, QStringLiteral("QTY")).variant(), QVariant(3));
    EXPECT_EQ(read(id, QStringLiteral("BIG")).variant(), QVariant(qint64(1) << 40));
    EXPECT_DOUBLE_EQ(read(id, QStringLiteral("WEIGHT")).asDouble(), 0.1);
    Statement s(*conn, QStringLiteral("SELECT PRICE, RATE, QTY, BIG, WEIGHT FROM NOTES"));
    EXPECT_EQ(s.column(0).type, ColumnType::Numeric);
    EXPECT_EQ(s.column(0).scale, 2);
    EXPECT_EQ(s.column(1).scale, 4);
    EXPECT_EQ(s.column(2).type, ColumnType::Integer);
    EXPECT_EQ(s.column(3).type, ColumnType::BigInt);
    EXPECT_EQ(s.column(4).type, ColumnType::Float);
}

// A value that does not fit its column must throw before any row is written. The count check at
// the end verifies that no case left a row behind.
TEST_F(ValueTest, NumbersThatDoNotFitAreRefusedNotStoredAsGarbage)
{
    // A NUMERIC(18,4) holds up to 922337203685477.5807; the scaled value of anything larger does not fit in
    // 64 bits and never reaches the engine's own check.
    const int fits = insert({{QStringLiteral("AMOUNT"), QStringLiteral("922337203685477.5807")}});
    // 922337203685477.5807 scaled by 10^4 is 9223372036854775807, the largest qint64, so this
    // value is exactly on the limit and must be kept to the last digit.
    EXPECT_EQ(read(fits, QStringLiteral("CAST(AMOUNT AS VARCHAR(30))")).asString(), QStringLiteral("922337203685477.5807"));
    struct Case
    {
        const char* column;
        QVariant value;
    };
    // Each AMOUNT case overflows once scaled by 10^4. For example, -1e15 becomes -1e19, which is
    // below the qint64 minimum of about -9.22e18, and the largest quint64 exceeds it from the
    // start. PRICE scales by 10^2, so 1e17 becomes 1e19, which is also too large. QTY's 1e12 fits
    // in 64 bits but not in a 32-bit INTEGER.
    const Case cases[] = {
        {"AMOUNT", 2.147e23},
        {"AMOUNT", 1e30},
        {"AMOUNT", QStringLiteral("1e25")},
        {"AMOUNT", -1e15},
        {"AMOUNT", std::numeric_limits<double>::infinity()},
        {"AMOUNT", QVariant(std::numeric_limits<qint64>::max())},
        {"AMOUNT", QVariant(std::numeric_limits<quint64>::max())},
        {"PRICE", 1e17},
        // Fits in 64 bits, not in the column: the engine refuses it.
        {"QTY", 1e12},
    };
    const int before = conn->scalar(QStringLiteral("SELECT COUNT(*) FROM NOTES")).toInt();
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.column), c.value.toString()).toStdString());
        try {
            Statement st(*conn, QStringLiteral("INSERT INTO NOTES (%1) VALUES (:V)").arg(QLatin1String(c.column)));
            st.bind(QStringLiteral("V"), c.value);
            st.execute();
            ADD_FAILURE() << "stored";
        } catch (const DbError& e) {
            // Overflow found while binding must carry the same engine error code as overflow the
            // engine finds itself, so callers have one case to handle.
            EXPECT_TRUE(e.hasCode(isc_numeric_out_of_range)) << e.message().toStdString();
            // explainedMessage adds the user-facing explanation for this code; only its opening
            // words are checked.
            EXPECT_TRUE(explainedMessage(e).startsWith(QStringLiteral("Een ingevoerd getal is te groot voor het veld")))
                << explainedMessage(e).toStdString();
        }
    }
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM NOTES")).toInt(), before);
}

TEST_F(ValueTest, TextsTooLongForTheColumnAreRefusedByNameNeverCut)
{
    // NAME is VARCHAR(40), CODE CHAR(6). Lengths around the 16 and 32 kB limits of a bound text included.
    struct Case
    {
        const char* column;
        qsizetype length;
    };
    // Each length is at least one past the column's room. The cases range from a single character
    // over (41, 7) to lengths near 32 kB and 64 kB and one of 5 MB, so every way a long text is
    // bound is tested.
    const Case cases[] = {{"NAME", 41}, {"NAME", 32765}, {"NAME", 40000}, {"NAME", 65535},
                          {"NAME", 65544}, {"NAME", 5 * 1024 * 1024}, {"CODE", 7}, {"CODE", 65542}};
    const int before = conn->scalar(QStringLiteral("SELECT COUNT(*) FROM NOTES")).toInt();
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.column)).arg(c.length).toStdString());
        try {
            // The quoted column name and the QTY literal do not affect the result; only the length
            // of :P decides whether the insert is refused.
            Statement st(*conn, QStringLiteral("INSERT INTO NOTES (\"%1\", QTY) VALUES (:P, 1)").arg(QLatin1String(c.column)));
            st.bind(QStringLiteral("P"), QString(c.length, u'A'));
            st.execute();
            ADD_FAILURE() << "stored";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.hasCode(isc_string_truncation)) << e.message().toStdString();
            // The message must name the column and give the full length offered, not a shortened
            // length from binding.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("De tekst voor het veld %1 is te lang (%2 tekens")
                                                   .arg(QLatin1String(c.column))
                                                   .arg(c.length)))
                << e.message().toStdString();
            EXPECT_TRUE(explainedMessage(e).startsWith(QStringLiteral("Een ingevoerde tekst is langer dan het veld")))
                << explainedMessage(e).toStdString();
        }
    }
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM NOTES")).toInt(), before);

    // An update is refused the same way and leaves the row as it was; the column is named whatever the
    // placeholder is called.
    const int id = insert({{QStringLiteral("NAME"), QStringLiteral("Kweker")}});
    Statement up(*conn, QStringLiteral("UPDATE NOTES SET NAME = :V1 WHERE ID = :ID"));
    // The placeholder V1 differs from the column name, so the column named in the message must
    // come from the statement's description, not from the parameter name.
    up.bind({{QStringLiteral("V1"), QString(65544, u'B')}, {QStringLiteral("ID"), id}});
    try {
        up.execute();
        ADD_FAILURE() << "updated";
    } catch (const DbError& e) {
        // The full message gives both numbers: 65544 characters offered, 40 that fit.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("De tekst voor het veld NAME is te lang (65544 tekens, er passen er 40 in).")))
            << e.message().toStdString();
    }
    EXPECT_EQ(read(id, QStringLiteral("NAME")).asString(), QStringLiteral("Kweker"));

    // A text that fits to the byte is stored whole; trailing blanks beyond a CHAR are the engine's to drop.
    const int full = insert({{QStringLiteral("NAME"), QString(40, u'\u00e9')}, {QStringLiteral("CODE"), QStringLiteral("AB    ")}});
    EXPECT_EQ(read(full, QStringLiteral("NAME")).asString(), QString(40, u'\u00e9'));

    // A text BLOB takes any length.
    const QString memo = QString(3 * 1024 * 1024 + 17, u'M') + QStringLiteral("einde");
    const int big = insert({{QStringLiteral("MEMO"), memo}});
    EXPECT_EQ(read(big, QStringLiteral("MEMO")).asString(), memo);

    // In a search too the engine takes no text longer than the column; the refusal names it.
    Statement find(*conn, QStringLiteral("SELECT COUNT(*) FROM NOTES WHERE NAME = :NAME"));
    // A search also refuses a text longer than NAME; without the refusal the comparison could
    // match a row that the full text does not.
    find.bind(QStringLiteral("NAME"), QString(70000, u'A'));
    try {
        find.execute();
        ADD_FAILURE() << "searched";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("De tekst voor het veld NAME is te lang (70000 tekens, er passen er 40 in).")))
            << e.message().toStdString();
    }
}

TEST_F(ValueTest, LongTextsWithABlankJustPastTheColumnAreNeitherStoredCutNorMatched)
{
    // Beyond 32,765 bytes a text is bound shortened; the engine counts a text without its trailing blanks,
    // so a blank just past the column's length must not let the rest slip away.
    conn->executeScript(QStringLiteral("CREATE TABLE LONGTEXT (ID INTEGER, V70 VARCHAR(70), C10 CHAR(10), "
                                       "V8191 VARCHAR(8191), N INTEGER); COMMIT;"));
    struct Column
    {
        const char* name;
        qsizetype room;
    };
    // Each column is paired with the number of characters it holds.
    const Column columns[] = {{"V70", 70}, {"C10", 10}, {"V8191", 8191}};
    const qsizetype lengths[] = {32766, 40000, 3 * 1024 * 1024};
    for (const Column& c : columns) {
        const QString column = QLatin1String(c.name);
        for (qsizetype length : lengths) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(column).arg(length).toStdString());
            const QString kept(c.room, u'A');
            // The text is the column's room filled with A, then one blank, then B up to the
            // length. For V70 at 40000 that is 70 A's, a blank and 39929 B's. If the bound text
            // were cut just past the blank, the engine would ignore the trailing blank and take
            // the 70 A's as fitting.
            const QString text = kept + u' ' + QString(length - c.room - 1, u'B');
            ASSERT_EQ(text.size(), length);
            conn->execute(QStringLiteral("DELETE FROM LONGTEXT"));
            // Each pass starts from a single row holding only the A part, which the refused
            // statements below must leave as it is.
            conn->execute(QStringLiteral("INSERT INTO LONGTEXT (ID, %1, N) VALUES (1, :P, 0)").arg(column),
                          {{QStringLiteral("P"), kept}});

            // Stored: refused by name, as a shorter text would be.
            for (const QString& sql : {QStringLiteral("INSERT INTO LONGTEXT (ID, %1) VALUES (2, :P)"),
                                       QStringLiteral("UPDATE LONGTEXT SET %1 = :P WHERE ID = 1")}) {
                try {
                    conn->execute(sql.arg(column), {{QStringLiteral("P"), text}});
                    ADD_FAILURE() << "stored: " << sql.arg(column).toStdString();
                } catch (const DbError& e) {
                    EXPECT_TRUE(e.hasCode(isc_string_truncation)) << e.message().toStdString();
                    EXPECT_TRUE(e.message().startsWith(
                        QStringLiteral("De tekst voor het veld %1 is te lang (%2 tekens").arg(column).arg(length)))
                        << e.message().toStdString();
                }
            }
            // Neither the insert nor the update took effect: the single row is still there.
            EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM LONGTEXT")).toInt(), 1);
            // trimmed() is needed because C10 is a CHAR and reads back padded or not depending on
            // its length.
            EXPECT_EQ(conn->scalar(QStringLiteral("SELECT %1 FROM LONGTEXT").arg(column)).toString().trimmed(), kept);

            // Compared: the row holding only the first part is not the one meant.
            for (const QString& sql : {QStringLiteral("UPDATE LONGTEXT SET N = 1 WHERE %1 = :P"),
                                       QStringLiteral("UPDATE LONGTEXT SET N = 1 WHERE :P = %1")}) {
                try {
                    conn->execute(sql.arg(column), {{QStringLiteral("P"), text}});
                } catch (const DbError& e) {
                    EXPECT_TRUE(e.message().startsWith(QStringLiteral("De tekst voor het veld ")))
                        << e.message().toStdString();
                }
            }
            // N stayed 0: neither comparison took the row holding only the A part for the long
            // text.
            EXPECT_EQ(conn->scalar(QStringLiteral("SELECT N FROM LONGTEXT")).toInt(), 0);

            // Only blanks past the column: the engine drops them, so may we.
            const QString padded = kept + QString(length - c.room, u' ');
            conn->execute(QStringLiteral("UPDATE LONGTEXT SET N = 2 WHERE %1 = :P").arg(column),
                          {{QStringLiteral("P"), padded}});
            EXPECT_EQ(conn->scalar(QStringLiteral("SELECT N FROM LONGTEXT")).toInt(), 2);
            conn->execute(QStringLiteral("INSERT INTO LONGTEXT (ID, %1) VALUES (3, :P)").arg(column),
                          {{QStringLiteral("P"), padded}});
            EXPECT_EQ(conn->scalar(QStringLiteral("SELECT %1 FROM LONGTEXT WHERE ID = 3").arg(column)).toString().trimmed(),
                      kept);
        }
    }
}

TEST_F(ValueTest, CharIsTrimmedAndColumnsDescribed)
{
    const int id = insert({{QStringLiteral("CODE"), QStringLiteral("AB")}});
    // CHAR(6) holding "AB" reads back without its padding, as "AB".
    EXPECT_EQ(read(id, QStringLiteral("CODE")).variant(), QVariant(QStringLiteral("AB")));
    // The three columns are a table field, an aliased field and an expression, so each part of a
    // column description gets checked.
    Statement s(*conn, QStringLiteral("SELECT N.CODE, N.NAME AS TITLE, 1 + 1 FROM NOTES N"));
    ASSERT_EQ(s.columnCount(), 3);
    EXPECT_TRUE(s.column(0).fixedChar);
    EXPECT_EQ(s.column(0).length, 6);
    EXPECT_EQ(s.column(0).relation, QStringLiteral("NOTES"));
    EXPECT_EQ(s.column(1).name, QStringLiteral("TITLE"));
    // name is the alias the result gives, field the underlying column: TITLE and NAME.
    EXPECT_EQ(s.column(1).field, QStringLiteral("NAME"));
    EXPECT_EQ(s.column(1).length, 40);
    EXPECT_FALSE(s.column(1).fixedChar);
    // A computed column has no relation.
    EXPECT_TRUE(s.column(2).relation.isEmpty());
    // columnIndex compares names without regard to case and gives -1 for a name that is not there.
    EXPECT_EQ(s.columnIndex(QStringLiteral("title")), 1);
    EXPECT_EQ(s.columnIndex(QStringLiteral("none")), -1);
}

TEST_F(ValueTest, DatesTimesAndBlobsRoundTrip)
{
    const QDate day(2026, 2, 28);
    const QDateTime stamp(QDate(2025, 12, 31), QTime(23, 59, 58, 123));
    const QTime clock(6, 30, 15);
    QByteArray data(100000, '\0');
    // char(i * 7) wraps modulo 256, so the blob holds every byte value, zero included, and any
    // text-like conversion would show up as a difference.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    // 70000 characters, longer than any bound text, in a text BLOB: the value must travel as a
    // blob.
    const QString memo = QString(70000, u'\u00e9');
    const int id = insert({{QStringLiteral("DUE"), day}, {QStringLiteral("STAMP"), stamp}, {QStringLiteral("CLOCK"), clock},
                           {QStringLiteral("DATA"), data}, {QStringLiteral("MEMO"), memo}});
    EXPECT_EQ(read(id, QStringLiteral("DUE")).asDate(), day);
    EXPECT_EQ(read(id, QStringLiteral("STAMP")).asDateTime(), stamp);
    EXPECT_EQ(read(id, QStringLiteral("CLOCK")).variant().toTime(), clock);
    EXPECT_EQ(read(id, QStringLiteral("DATA")).asBytes(), data);
    EXPECT_EQ(read(id, QStringLiteral("MEMO")).asString(), memo);
    // A date given as a timestamp keeps its day; a text date is the engine's to read.
    const int other = insert({{QStringLiteral("DUE"), stamp}, {QStringLiteral("STAMP"), day},
                              {QStringLiteral("CLOCK"), QStringLiteral("12:00:00")}});
    EXPECT_EQ(read(other, QStringLiteral("DUE")).asDate(), stamp.date());
    EXPECT_EQ(read(other, QStringLiteral("STAMP")).asDateTime(), QDateTime(day, QTime(0, 0)));
    EXPECT_EQ(read(other, QStringLiteral("CLOCK")).variant().toTime(), QTime(12, 0));
}

TEST_F(ValueTest, TextInABinaryBlobReadsBackAsWrittenByEveryReader)
{
    // Windows-1252 texts whose bytes happen to make valid UTF-8 too: "2×½" is D7 BD, "Ã©" is C3 A9,
    // "Â" and a no-break space are C2 A0.
    const QString texts[] = {
        QStringLiteral("Groeten, 2\u00d7\u00bd doos extra voor CAF\u00c9\u2019S"),
        QStringLiteral("\u00c3\u00a9"),
        QStringLiteral("Kwekerij R\u00c3\u00b6sli"),
        QStringLiteral("Prijs \u00c2\u00a0 \u20ac 130,27 Zo\u00eb"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const int id = insert({{QStringLiteral("DATA"), text}});
        const Value stored = read(id, QStringLiteral("DATA"));
        // A binary blob always reads back as a QByteArray, even when text was written into it.
        ASSERT_EQ(stored.variant().typeId(), QMetaType::QByteArray);
        // The written text was stored as its Windows-1252 bytes.
        EXPECT_EQ(stored.asBytes(), kv::toCp1252(text));
        // Each reader in turn, from Value through the display helper, Dataset and the model, must
        // decode these bytes as Windows-1252. Reading them as UTF-8 would change texts whose bytes
        // also form valid UTF-8.
        EXPECT_EQ(stored.asString(), text);
        EXPECT_EQ(kv::ui::memoDisplayText(stored.variant()), text);

        Dataset rows(*conn);
        rows.setSql(QStringLiteral("SELECT ID, DATA FROM NOTES WHERE ID = %1").arg(id));
        rows.open();
        EXPECT_EQ(rows.fieldByName(QStringLiteral("DATA")).asString(), text);
        DatasetModel model(&rows);
        EXPECT_EQ(model.index(0, model.columnOfField(QStringLiteral("DATA"))).data().toString(), text);
    }
}

// A text from elsewhere than a window with characters Windows-1252 lacks goes in with '?' for them, never without
// a word: the log names the column and the characters.
TEST_F(ValueTest, CharactersTheCodePageLacksAreStoredAsQuestionMarksAndLogged)
{
    kv::test::LogCapture log;
    // Ł and ź are missing from the code page, and the tulip lies outside the BMP, as two UTF-16
    // units. The final '?' belongs to the text itself.
    const QString text = QStringLiteral("Hurtownia \u0141\u00f3d\u017a \U0001F337 ?");
    const int id = insert({{QStringLiteral("NAME"), text}, {QStringLiteral("DATA"), text}});
    // The tulip's two UTF-16 units become a single '?', so the text reads "Hurtownia ?ód? ? ?",
    // the last '?' being the original one.
    EXPECT_EQ(read(id, QStringLiteral("NAME")).asString(), QStringLiteral("Hurtownia ?\u00f3d? ? ?"));
    EXPECT_EQ(read(id, QStringLiteral("DATA")).asBytes(), QByteArray("Hurtownia ?\xf3""d? ? ?"));
    // Each column is logged once, with all three lost characters on one line.
    for (const char* column : {"NAME", "DATA"})
        EXPECT_EQ(log.linesWith({QLatin1String(column) + QStringLiteral(": \"\u0141\", \"\u017a\", \"\U0001F337\" stored as '?'")})
                      .size(),
                  1)
            << log.lines().join(u'\n').toStdString();
    // A question mark of the text itself is no loss.
    insert({{QStringLiteral("NAME"), QStringLiteral("Wie? Wat?")}});
    // Still two lines: a '?' the text already had is not a lost character and leaves no log line.
    EXPECT_EQ(log.linesWith({QStringLiteral("stored as")}).size(), 2);
}

TEST_F(ValueTest, RebindingAndReexecuting)
{
    Statement ins(*conn, QStringLiteral("INSERT INTO NOTES (NAME, QTY) VALUES (:NAME, :QTY)"));
    for (int i = 0; i < 3; ++i) {
        // Rebinding by map replaces the values each time; the one prepared statement inserts three
        // rows with QTY 0, 1 and 2.
        ins.bind({{QStringLiteral("NAME"), QStringLiteral("n%1").arg(i)}, {QStringLiteral("QTY"), i}});
        ins.execute();
    }
    ins.clearBindings();
    // After clearBindings the fourth row gets NULL for both NAME and QTY.
    ins.execute(); // unbound parameters are NULL
    Statement sel(*conn, QStringLiteral("SELECT NAME FROM NOTES WHERE QTY >= :MIN ORDER BY QTY"));
    sel.bind(QStringLiteral("MIN"), 1);
    sel.execute();
    QStringList names;
    while (sel.next())
        names << sel.value(0).asString();
    // QTY >= 1 leaves out QTY 0 and the NULL row, leaving n1 and n2 in QTY order.
    EXPECT_EQ(names, (QStringList{QStringLiteral("n1"), QStringLiteral("n2")}));
    sel.bind(QStringLiteral("MIN"), 2);
    // Executing again with a new value restarts the result: it now starts at n2.
    sel.execute();
    ASSERT_TRUE(sel.next());
    sel.close();
    // close() ends the cursor while a row is current; after it next() gives false.
    EXPECT_FALSE(sel.next());
    // Only the row inserted after clearBindings has a null NAME.
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM NOTES WHERE NAME IS NULL")).toInt(), 1);
}

} // namespace
