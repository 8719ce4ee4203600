// The outbox rules as SQL pick the same notes on a real database as the rules in C++, and the status bar
// counts by them.

#include "core/notes/notecounts.h"
#include "core/notes/notestatus.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "tests/core/fullschema.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::core;

namespace {

// Inserts one note per status string into a copy of the full-schema database. For each note it
// records whether the C++ rules IsInEABOutbox and IsInEABOutboxCount pick it. The tests then
// require the SQL conditions and the status bar counts to give exactly these two sets.
class OutboxSqlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        params.database = dir.filePath(QStringLiteral("test.fdb"));
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), params.database));
        QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        conn.open(params);
        const qint64 list =
            conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Test') RETURNING ID")).toLongLong();
        // JQVEILINGNR is 3 and AANVOERDERNR 1 for every note, and ABVOLGNR is the row's index, so
        // only STATUS varies between the notes.
        kv::db::Statement insert(conn, QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                      "STATUS) VALUES (:L, 1, :NR, 3, :S) RETURNING ID"));
        // Every state of positions 2 and 7 with the others, texts short and long, blank, null and foreign.
        QList<QVariant> statuses = {QVariant(), QString(), QStringLiteral("1"), QStringLiteral(" 1"),
                                    QStringLiteral("1 1"), QStringLiteral("       ")};
        // Each prefix is padded to seven characters, then indexes 1 and 6 are set from the two
        // lists. With prefix "1", 'A' and '4', that gives "1A    4", and its first two characters
        // "1A" are added as a short status too.
        for (const char* other : {"", "1", "11111", "1 1 2 4"})
            for (QChar two : QStringLiteral(" 1234567A"))
                for (QChar seven : QStringLiteral(" 1234a")) {
                    QString status = QString::fromLatin1(other).leftJustified(7, u' ');
                    status[1] = two;
                    status[6] = seven;
                    statuses << status;
                    statuses << status.left(2); // the short text a note written from outside can hold
                }
        for (int i = 0; i < statuses.size(); ++i) {
            insert.bind({{QStringLiteral("L"), list}, {QStringLiteral("NR"), QString::number(i)}, {QStringLiteral("S"), statuses[i]}});
            insert.execute();
            const qint64 id = insert.value(0).asInt64();
            ASSERT_GT(id, 0);
            const QString status = statuses[i].toString();
            if (IsInEABOutbox(status))
                outbox.insert(id);
            if (IsInEABOutboxCount(status))
                counted.insert(id);
            // Closing the insert's result lets the same statement be bound and run again for the
            // next row.
            insert.close();
        }
        // Both sets must be non-empty and differ, or the tests could not tell the two rules apart.
        ASSERT_FALSE(outbox.isEmpty());
        ASSERT_FALSE(counted.isEmpty());
        ASSERT_NE(outbox, counted);
    }

    QSet<qint64> idsWhere(const QString& condition, const QString& from = QStringLiteral("AVBRIEVEN"))
    {
        QSet<qint64> ids;
        // condition and from go into the SQL text as they are, so the SQL condition must work
        // against a bare table and against an aliased one.
        kv::db::Statement select(conn, QStringLiteral("SELECT ID FROM %1 WHERE %2").arg(from, condition));
        select.execute();
        while (select.next())
            ids.insert(select.value(0).asInt64());
        return ids;
    }

    QTemporaryDir dir;
    kv::db::ConnectParams params;
    kv::db::Connection conn;
    QSet<qint64> outbox;
    QSet<qint64> counted;
};

TEST_F(OutboxSqlTest, PicksTheNotesOfTheRulesInCode)
{
    EXPECT_EQ(idsWhere(EABOutboxSql()), outbox);
    EXPECT_EQ(idsWhere(EABOutboxCountSql()), counted);
    // With an alias argument the condition refers to the aliased table, and it must pick the same
    // notes when the table is named A.
    EXPECT_EQ(idsWhere(EABOutboxSql(u"A"), QStringLiteral("AVBRIEVEN A")), outbox);
    EXPECT_EQ(idsWhere(EABOutboxCountSql(u"A"), QStringLiteral("AVBRIEVEN A")), counted);
}

TEST_F(OutboxSqlTest, ConditionsStandInAnyWhereClause)
{
    // A condition joined with others keeps its own grouping.
    EXPECT_EQ(idsWhere(QStringLiteral("1 = 0 OR %1 AND 1 = 1").arg(EABOutboxSql())), outbox);
    // The notes NOT picks, plus the outbox, must number exactly the notes with a non-null STATUS.
    // For those notes the condition is therefore true or false, never unknown.
    EXPECT_EQ(idsWhere(QStringLiteral("NOT %1").arg(EABOutboxSql())).size() + outbox.size(),
              conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE STATUS IS NOT NULL")).toInt());
}

TEST_F(OutboxSqlTest, StatusBarCountsFollowTheCountRule)
{
    // Both CountNotes and the single counters must give the plain row count and the size of the
    // count rule's set, not the outbox rule's.
    const int all = conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt();
    const NoteCounts counts = CountNotes(conn);
    EXPECT_EQ(counts.total, all);
    EXPECT_EQ(counts.inOutbox, counted.size());
    EXPECT_EQ(CountAllNotes(conn), all);
    EXPECT_EQ(CountOutboxNotes(conn), counted.size());
}

} // namespace
