// Rows as a dataset holds them read back exactly as the statement delivered them: same types, same values, nulls
// and empty texts kept apart, also after an edit, a post and a cancel.
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "tests/support/fbtest.h"

using namespace kv::db;

namespace {

const char* const kSchema = R"(
CREATE TABLE KINDS (
  ID INTEGER NOT NULL PRIMARY KEY,
  SMALL SMALLINT,
  BIG BIGINT,
  AMOUNT NUMERIC(15,2),
  RATE DOUBLE PRECISION,
  RATIO FLOAT,
  FLAG BOOLEAN,
  NAME VARCHAR(300),
  CODE CHAR(5),
  SELLDATE DATE,
  LEVTIME TIME,
  DELIVERY TIMESTAMP,
  MEMO BLOB SUB_TYPE 1,
  PICTURE BLOB SUB_TYPE 0);
COMMIT;
INSERT INTO KINDS (ID) VALUES (1);
INSERT INTO KINDS VALUES (2, -7, 9007199254740993, 12.34, 0.1, 1.5, TRUE, '', 'AB', '2026-12-14', '06:30:15.250',
  '2026-03-29 02:30:00', '', '');
INSERT INTO KINDS VALUES (3, 32767, -1, -0.01, -1e300, 0, FALSE, 'Rosa Avalanche+ 60cm', 'ABCDE', '1899-12-30',
  '00:00:00', '2026-12-31 23:59:59.999', 'regel 1
regel 2', x'00FF10');
COMMIT;
)";

class DatasetRowsTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override { ASSERT_TRUE(setUpWithScript(QString::fromLatin1(kSchema))); }

    // Every row of the table as a plain statement reads it.
    std::vector<QVariantList> statementRows()
    {
        std::vector<QVariantList> rows;
        Statement st(*conn, QStringLiteral("SELECT * FROM KINDS ORDER BY ID"));
        st.execute();
        while (st.next())
            rows.push_back(st.row());
        return rows;
    }

    static void expectSame(const QVariantList& want, const Dataset& ds, int row)
    {
        ASSERT_EQ(ds.fieldCount(), want.size());
        for (int c = 0; c < want.size(); ++c) {
            const QVariant have = ds.rowValue(row, c);
            EXPECT_EQ(have.typeId(), want[c].typeId()) << "row " << row << " field " << ds.fieldName(c).toStdString();
            EXPECT_EQ(have.isNull(), want[c].isNull()) << "row " << row << " field " << ds.fieldName(c).toStdString();
            EXPECT_EQ(have, want[c]) << "row " << row << " field " << ds.fieldName(c).toStdString();
        }
    }
};

TEST_F(DatasetRowsTest, EveryKindOfValueReadsBackAsTheStatementDeliveredIt)
{
    // Texts outside Latin-1, a text at the limit of a row's packed block and one far beyond it.
    conn->execute(QStringLiteral("INSERT INTO KINDS (ID, NAME, MEMO) VALUES (4, :N, :M)"),
                  {{QStringLiteral("N"), QStringLiteral("Caf\u00e9 \u20ac 5,-")}, {QStringLiteral("M"), QString(65000, u'x')}});
    conn->execute(QStringLiteral("INSERT INTO KINDS (ID, PICTURE) VALUES (5, :P)"),
                  {{QStringLiteral("P"), QByteArray(200000, '\x7f')}});
    conn->commitRetaining();

    const std::vector<QVariantList> want = statementRows();
    ASSERT_EQ(want.size(), 5u);
    // The fixture really holds the cases: an empty text next to a null one, the trimmed CHAR, the long blob.
    EXPECT_TRUE(want[0][7].isNull());
    EXPECT_FALSE(want[1][7].isNull());
    EXPECT_EQ(want[1][8].toString(), QStringLiteral("AB"));
    EXPECT_EQ(want[4][13].toByteArray().size(), 200000);

    Dataset ds(*conn);
    ds.setTableName(QStringLiteral("KINDS"));
    ds.setOrderBy(QStringLiteral("ID"));
    ds.open();
    ASSERT_EQ(ds.recordCount(), 5);
    for (int r = 0; r < 5; ++r)
        expectSame(want[size_t(r)], ds, r);

    // Current-row reads and records go the same way.
    ds.setRecNo(3);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Rosa Avalanche+ 60cm"));
    EXPECT_EQ(ds.record(2).value(QStringLiteral("BIG")).asInt64(), -1);
    EXPECT_EQ(ds.record(1).value(QStringLiteral("BIG")).asInt64(), 9007199254740993LL);
}

TEST_F(DatasetRowsTest, EditedRowsKeepTheirValuesAfterPostAndCancel)
{
    Dataset ds(*conn);
    ds.setTableName(QStringLiteral("KINDS"));
    ds.setOrderBy(QStringLiteral("ID"));
    ds.open();
    std::vector<QVariantList> before = statementRows();

    // A cancelled edit leaves the row as it was read.
    ds.setRecNo(3);
    ASSERT_TRUE(ds.edit());
    ds.fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Tulpen"));
    ds.fieldByName(QStringLiteral("SELLDATE")).clear();
    ASSERT_TRUE(ds.cancel());
    expectSame(before[2], ds, 2);

    // A posted edit reads back as the database now holds it, and so do the rows around it.
    ASSERT_TRUE(ds.edit());
    ds.fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Lelies \u2013 wit"));
    ds.fieldByName(QStringLiteral("AMOUNT")).setValue(99.5);
    ds.fieldByName(QStringLiteral("SELLDATE")).clear();
    ds.fieldByName(QStringLiteral("MEMO")).setValue(QString());
    ASSERT_TRUE(ds.post());
    const std::vector<QVariantList> after = statementRows();
    EXPECT_EQ(after[2][7].toString(), QStringLiteral("Lelies \u2013 wit"));
    for (int r = 0; r < 3; ++r)
        expectSame(after[size_t(r)], ds, r);

    // A new row, posted with only some fields set, reads back like the rest.
    ASSERT_TRUE(ds.append());
    ds.fieldByName(QStringLiteral("ID")).setValue(6);
    ds.fieldByName(QStringLiteral("FLAG")).setValue(true);
    ds.fieldByName(QStringLiteral("DELIVERY")).setValue(QDateTime(QDate(2026, 5, 1), QTime(7, 0)));
    ASSERT_TRUE(ds.post());
    ds.refresh();
    const std::vector<QVariantList> all = statementRows();
    ASSERT_EQ(ds.recordCount(), 4);
    for (int r = 0; r < 4; ++r)
        expectSame(all[size_t(r)], ds, r);
}

} // namespace
