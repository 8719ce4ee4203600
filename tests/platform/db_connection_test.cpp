/*
 * Tests Connection against an embedded database built from a small ITEMS schema. The tests cover
 * opening and closing with their signals, creating a database with given options, and retaining
 * and plain commits and rollbacks. They also cover extra read-only and writing transactions, and
 * how engine errors are sorted into unique violations, lock conflicts, missing files and parse
 * errors. Each test starts from the fixture's open connection `conn`; connect() adds a second
 * attachment where a test needs another user to see or hold rows. Several tests check that after a
 * failing statement the main transaction and its earlier rows are still there.
 */
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "tests/support/fbtest.h"


using namespace kv::db;

namespace {

// ITEMS has two separate ways to reject a duplicate: a named UNIQUE constraint on CODE and a plain
// unique index on QTY. The unique-violation test checks that each reports its own name.
const QString kSchema = QStringLiteral(R"(
CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10), QTY INTEGER,
  CONSTRAINT UQ_ITEMS_CODE UNIQUE (CODE));
CREATE UNIQUE INDEX UX_ITEMS_QTY ON ITEMS (QTY);
COMMIT;
)");

// Fixture whose SetUp builds the ITEMS schema in the embedded database, and whose count helper
// reads the row count through a chosen connection or transaction.
class ConnectionTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        setUpWithScript(kSchema);
    }
    // With tx left null the count runs in c's own transaction, so uncommitted rows of that
    // connection are counted; passing tx shows what that transaction alone sees.
    int count(Connection& c, Transaction* tx = nullptr)
    {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEMS"), {}, tx).toInt();
    }
};

TEST_F(ConnectionTest, OpenCloseAndSignals)
{
    Connection c;
    int opened = 0;
    int closed = 0;
    // Each signal is counted, so one open and one close must give exactly 1 and 1.
    QObject::connect(&c, &Connection::connected, &c, [&] { ++opened; });
    QObject::connect(&c, &Connection::disconnected, &c, [&] { ++closed; });
    EXPECT_FALSE(c.isOpen());
    c.open(params());
    EXPECT_TRUE(c.isOpen());
    EXPECT_TRUE(c.isEmbedded());
    EXPECT_TRUE(c.engineVersion().startsWith(QStringLiteral("3.")));
    c.close();
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_THROW(c.execute(QStringLiteral("SELECT 1 FROM RDB$DATABASE")), DbError);
}

TEST_F(ConnectionTest, CreateDatabaseTakesPageSizeCharsetAndDialect)
{
    ConnectParams p = params();
    p.database = dir().filePath(QStringLiteral("made.fdb"));
    // Page size 8192, character set WIN1252 and dialect 3 are each read back below from the
    // monitoring and system tables of the new file.
    Connection::createDatabase(p, CreateOptions{8192, QStringLiteral("WIN1252"), 3});
    Connection c;
    c.open(p);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")).toInt(), 8192);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT MON$SQL_DIALECT FROM MON$DATABASE")).toInt(), 3);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")).toString(),
              QStringLiteral("WIN1252"));
    // A charset name is never spliced anywhere.
    EXPECT_THROW(Connection::createDatabase(p, CreateOptions{4096, QStringLiteral("NONE; DROP"), 3}), DbError);
}

TEST_F(ConnectionTest, RetainingCommitKeepsTransactionAndPublishesRows)
{
    // other is a separate attachment, so it sees only what conn has committed.
    auto other = connect();
    conn->execute(QStringLiteral("INSERT INTO ITEMS (ID, CODE) VALUES (1, 'A')"));
    EXPECT_TRUE(conn->inTransaction());
    EXPECT_EQ(count(*other), 0); // not yet committed
    // The retaining commit publishes row 1 yet keeps the transaction open; the retaining rollback
    // then drops row 2 the same way, leaving the count at 1.
    conn->commitRetaining();
    EXPECT_TRUE(conn->inTransaction());
    EXPECT_EQ(count(*other), 1);

    conn->execute(QStringLiteral("INSERT INTO ITEMS (ID, CODE) VALUES (2, 'B')"));
    conn->rollbackRetaining();
    EXPECT_TRUE(conn->inTransaction());
    EXPECT_EQ(count(*conn), 1);

    conn->execute(QStringLiteral("INSERT INTO ITEMS (ID, CODE) VALUES (3, 'C')"));
    conn->rollback();
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(count(*conn), 1);
    conn->execute(QStringLiteral("INSERT INTO ITEMS (ID, CODE) VALUES (4, 'D')"));
    // The plain rollback lost row 3 and this plain commit ends the transaction with row 4, so
    // other sees rows 1 and 4, a count of 2.
    conn->commit();
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(count(*other), 2);
}

TEST_F(ConnectionTest, ExtraTransactionsSeeOnlyCommittedRowsAndReadOnlyRefusesWrites)
{
    // newTransaction(true) gives a read-only transaction: it sees row 1 only after conn's
    // commitRetaining, and its DELETE must fail.
    auto reader = conn->newTransaction(true);
    conn->execute(QStringLiteral("INSERT INTO ITEMS (ID, CODE) VALUES (1, 'A')"));
    EXPECT_EQ(count(*conn, reader.get()), 0);
    conn->commitRetaining();
    EXPECT_EQ(count(*conn, reader.get()), 1); // read committed
    EXPECT_THROW(conn->execute(QStringLiteral("DELETE FROM ITEMS"), {}, reader.get()), DbError);

    // The writer is apart from the main transaction; its rollback drops row 2 while row 1,
    // committed earlier, stays, giving 1.
    auto writer = conn->newTransaction();
    conn->execute(QStringLiteral("INSERT INTO ITEMS (ID, CODE) VALUES (2, 'B')"), {}, writer.get());
    writer->rollback();
    EXPECT_EQ(count(*conn), 1);
}

TEST_F(ConnectionTest, UniqueViolationIsRecognisedWithItsConstraint)
{
    conn->execute(QStringLiteral("INSERT INTO ITEMS (ID, CODE) VALUES (1, 'A')"));
    try {
        conn->execute(QStringLiteral("INSERT INTO ITEMS (ID, CODE) VALUES (2, :C)"), {{QStringLiteral("C"), QStringLiteral("A")}});
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isUniqueViolation());
        EXPECT_FALSE(e.isLockConflict());
        EXPECT_EQ(e.constraintName(), QStringLiteral("UQ_ITEMS_CODE"));
        EXPECT_EQ(e.sqlCode(), -803);
        EXPECT_TRUE(e.message().contains(QStringLiteral("UQ_ITEMS_CODE")));
    }
    // A plain unique index reports the index.
    conn->execute(QStringLiteral("UPDATE ITEMS SET QTY = 5"));
    // The only row now has QTY 5, so inserting QTY 5 with the new CODE 'C' trips only the unique
    // index, and constraintName must return the index name.
    try {
        conn->execute(QStringLiteral("INSERT INTO ITEMS (ID, CODE, QTY) VALUES (3, 'C', 5)"));
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.message().toStdString();
        EXPECT_EQ(e.constraintName(), QStringLiteral("UX_ITEMS_QTY"));
    }
    // The failed statements took nothing else with them.
    EXPECT_TRUE(conn->inTransaction());
    // Both failures left row 1 and the open transaction in place.
    EXPECT_EQ(count(*conn), 1);
}

TEST_F(ConnectionTest, MalformedStatementRaisesFirebirdTextAndConnectionStaysUsable)
{
    conn->execute(QStringLiteral("INSERT INTO ITEMS (ID, CODE) VALUES (1, 'A')"));
    // A misspelled keyword is a parse error carrying the engine's own text and at least one status
    // code; the unknown table's error names that table.
    try {
        conn->execute(QStringLiteral("SELEKT * FROM ITEMS"));
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Token unknown"))) << e.message().toStdString();
        EXPECT_EQ(e.sqlCode(), -104);
        EXPECT_FALSE(e.gdsCodes().empty());
    }
    try {
        conn->execute(QStringLiteral("INSERT INTO NOSUCHTABLE VALUES (1)"));
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NOSUCHTABLE")));
    }
    EXPECT_EQ(count(*conn), 1);
    conn->commit();
    EXPECT_EQ(count(*conn), 1);
}

TEST_F(ConnectionTest, MissingFileIsClassified)
{
    Connection c;
    ConnectParams p = params();
    p.database = dir().filePath(QStringLiteral("absent.fdb"));
    try {
        // A database file that does not exist must be classed as missing, not as a lost
        // connection, and leave c closed.
        c.open(p);
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isMissingFile()) << e.message().toStdString();
        EXPECT_FALSE(e.isConnectionLost());
    }
    EXPECT_FALSE(c.isOpen());
}

TEST_F(ConnectionTest, LockConflictNamesTheOtherAttachment)
{
    conn->execute(QStringLiteral("INSERT INTO ITEMS (ID, CODE, QTY) VALUES (1, 'A', 0)"));
    // WERKPLEK2 gets rights on ITEMS so an attachment under that user can hold the row.
    conn->executeScript(QStringLiteral("GRANT ALL ON ITEMS TO WERKPLEK2; COMMIT;"));
    ConnectParams p = params();
    p.user = QStringLiteral("WERKPLEK2");
    Connection other;
    other.open(p);
    // other changes row 1 without committing, so conn's update of the same row hits a lock
    // conflict.
    other.execute(QStringLiteral("UPDATE ITEMS SET QTY = 1 WHERE ID = 1"));
    auto bystander = connect(); // attached but holding nothing: not named
    try {
        conn->execute(QStringLiteral("UPDATE ITEMS SET QTY = 2 WHERE ID = 1"));
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("update conflicts with concurrent update")));
        EXPECT_FALSE(e.isUniqueViolation());
        EXPECT_GT(e.concurrentTransaction(), 0);
        // Exactly one holder is named, the WERKPLEK2 attachment; the bystander, attached as
        // another user but holding nothing, is left out.
        ASSERT_EQ(e.lockHolders().size(), 1) << e.lockHolders().join(u',').toStdString();
        EXPECT_TRUE(e.lockHolders().first().startsWith(QStringLiteral("WERKPLEK2")));
    }
    // Once the holder commits, the row is free again (read committed, record version).
    other.commit();
    // execute returns the number of rows changed, here the one row.
    EXPECT_EQ(conn->execute(QStringLiteral("UPDATE ITEMS SET QTY = 2 WHERE ID = 1")), 1);
}

TEST_F(ConnectionTest, ScriptWithSetTermCommentsAndProcedure)
{
    // The script mixes comments holding ';', SET TERM switching to '^' so the procedure body stays
    // one statement, a quoted semicolon, a doubled quote and script-level COMMIT WORK, ROLLBACK
    // and commit. Row 10 is rolled back and row 11 is committed as it's.
    conn->executeScript(QStringLiteral(R"(
/* a block comment; with a terminator */
-- a line comment; too
SET TERM ^ ;
CREATE PROCEDURE ADD_ITEM (NEW_ID INTEGER, NEW_CODE VARCHAR(10))
RETURNS (TOTAL INTEGER)
AS
BEGIN
  INSERT INTO ITEMS (ID, CODE) VALUES (:NEW_ID, :NEW_CODE); -- ';' inside the body
  SELECT COUNT(*) FROM ITEMS INTO :TOTAL;
  SUSPEND;
END^
SET TERM ; ^
COMMIT WORK;
INSERT INTO ITEMS (ID, CODE) VALUES (10, 'semi;colon');
ROLLBACK;
INSERT INTO ITEMS (ID, CODE) VALUES (11, 'it''s');
commit;
)"));
    EXPECT_FALSE(conn->inTransaction()); // the last COMMIT ended the main transaction
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT CODE FROM ITEMS WHERE ID = 11")).toString(), QStringLiteral("it's"));
    EXPECT_TRUE(conn->scalar(QStringLiteral("SELECT CODE FROM ITEMS WHERE ID = 10")).isNull());
    // ADD_ITEM inserts row 12 and then counts rows 11 and 12, so TOTAL is 2.
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT TOTAL FROM ADD_ITEM(:I, :C)"),
                           {{QStringLiteral("I"), 12}, {QStringLiteral("C"), QStringLiteral("P")}})
                  .toInt(),
              2);
    // A failing statement stops the script with Firebird's text.
    EXPECT_THROW(conn->executeScript(QStringLiteral("INSERT INTO ITEMS (ID) VALUES (20); BOGUS STATEMENT;")), DbError);
    // The failing script stops at BOGUS but leaves its earlier insert: rows 11, 12 and 20 make 3
    // in the open transaction.
    EXPECT_EQ(count(*conn), 3);
}

TEST_F(ConnectionTest, NoOtherUsersCountsIdleAttachmentsButNotSystemOnes)
{
    // otherUsers lists the users of other attachments, even an idle one; the one from connect()
    // shows as SYSDBA, and closing it empties the list again.
    EXPECT_TRUE(conn->noOtherUsers());
    EXPECT_TRUE(conn->otherUsers().isEmpty());
    auto idle = connect();
    EXPECT_FALSE(conn->noOtherUsers());
    EXPECT_EQ(conn->otherUsers(), QStringList{QStringLiteral("SYSDBA")}) << conn->otherUsers().join(u',').toStdString();
    idle->close();
    EXPECT_TRUE(conn->noOtherUsers());
}

} // namespace

// A connect trigger that always raises E_REFUSED makes a plain open fail; with noDatabaseTriggers
// set, the same database opens and ITEMS is read as empty.
TEST_F(ConnectionTest, DatabaseTriggersCanBeKeptFromRunning)
{
    conn->executeScript(QStringLiteral(R"(
CREATE EXCEPTION E_REFUSED 'refused at connect';
SET TERM ^ ;
CREATE TRIGGER REFUSE_CONNECT ON CONNECT AS BEGIN EXCEPTION E_REFUSED; END^
SET TERM ; ^
COMMIT;
)"));
    conn->close();

    Connection plain;
    EXPECT_THROW(plain.open(params()), DbError);

    ConnectParams guarded = params();
    guarded.noDatabaseTriggers = true;
    Connection c;
    c.open(guarded);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEMS")).toInt(), 0);
}
