/*
 * Tests the dataset helpers against an embedded test database built from kSchema. The cases are
 * copying a row with a unique name and its blob, keeping the copied name within its field,
 * cancelling an unposted copy, gathering a distinct value list from a whole dataset, and switching
 * a code list all active or inactive after a confirmation question. Each test fills the tables,
 * opens a Dataset over one of them, calls the helper and then checks the rows with SQL.
 */
#include "core/util/datasetutil.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/progress.h"
#include "tests/support/fbtest.h"
#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

using namespace kv::db;
using kv::ui::Button;

namespace {

// The trigger fills ID from the generator when an insert leaves it null, so rows and copies can be
// inserted without a key and each gets the next number.
const char* const kSchema = R"(
CREATE TABLE LEVFUSTLABELS (
  ID INTEGER NOT NULL PRIMARY KEY,
  NAAM VARCHAR(10),
  STATUS SMALLINT,
  BREEDTE INTEGER,
  LAYOUT BLOB SUB_TYPE 0);
CREATE GENERATOR LEVFUSTLABELS_ID_GEN;
CREATE TABLE PRODUCTCODES (
  PRODUCTCODE INTEGER NOT NULL PRIMARY KEY,
  PRODUCTNAAM VARCHAR(50) NOT NULL,
  "ACTIVE" SMALLINT);
SET TERM ^ ;
CREATE TRIGGER LEVFUSTLABELS_BI FOR LEVFUSTLABELS BEFORE INSERT AS
BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(LEVFUSTLABELS_ID_GEN, 1); END^
SET TERM ; ^
COMMIT;
)";

class RecordCopyTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        setUpWithScript(QString::fromLatin1(kSchema));
    }

};

// 70000 bytes, more than a 16-bit length can hold; multiplying by 7, which shares no factor with
// 256, makes every byte value occur.
QByteArray binaryLayout()
{
    QByteArray data;
    for (int i = 0; i < 70000; ++i)
        data.append(char(i * 7 % 256));
    return data;
}

} // namespace

TEST_F(RecordCopyTest, CopiesARowWithAUniqueNameAndItsBlob)
{
    const QByteArray layout = binaryLayout();
    conn->execute(QStringLiteral("INSERT INTO LEVFUSTLABELS (NAAM, STATUS, BREEDTE, LAYOUT) VALUES (:N, 3, 105, :L)"),
                  {{QStringLiteral("N"), QStringLiteral("Etiket")}, {QStringLiteral("L"), layout}});
    conn->execute(QStringLiteral("INSERT INTO LEVFUSTLABELS (NAAM, STATUS, BREEDTE) VALUES ('Etiket_1', 1, 50)"));
    conn->commitRetaining();

    Dataset labels(*conn);
    labels.setTableName(QStringLiteral("LEVFUSTLABELS"));
    labels.setKeyFields({QStringLiteral("ID")});
    labels.setOrderBy(QStringLiteral("ID"));
    labels.open();
    labels.first(); // "Etiket"

    // Source and target are the same dataset, and the row copied is the current one, Etiket. ID is
    // left to the trigger, NAAM gets a unique name built with _ and a number, and the exclusions
    // match id and Status regardless of case. The last argument posts the copy.
    ASSERT_TRUE(kv::util::CopyTableRecord(labels, labels, QStringLiteral("ID"), QStringLiteral("NAAM"), QStringLiteral("_"),
                                          {QStringLiteral("id"), QStringLiteral("Status")}, true));
    conn->commitRetaining();

    Statement q(*conn, QStringLiteral("SELECT ID, NAAM, STATUS, BREEDTE, LAYOUT FROM LEVFUSTLABELS WHERE ID > 2"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(QStringLiteral("NAAM")).asString(), QStringLiteral("Etiket_2")); // Etiket_1 is taken
    // STATUS was excluded, so it stays null instead of 3, while BREEDTE and the blob are copied.
    EXPECT_TRUE(q.value(QStringLiteral("STATUS")).isNull());
    EXPECT_EQ(q.value(QStringLiteral("BREEDTE")).asInt(), 105);
    EXPECT_EQ(q.value(QStringLiteral("LAYOUT")).asBytes(), layout);
    EXPECT_FALSE(q.next());
}

TEST_F(RecordCopyTest, CopyNameStaysWithinTheFieldAndUnpostedCopyCanBeCancelled)
{
    // Etiketten1 fills all 10 characters of NAAM.
    conn->execute(QStringLiteral("INSERT INTO LEVFUSTLABELS (NAAM) VALUES ('Etiketten1')"));
    conn->commitRetaining();
    Dataset labels(*conn);
    labels.setTableName(QStringLiteral("LEVFUSTLABELS"));
    labels.setKeyFields({QStringLiteral("ID")});
    labels.open();

    ASSERT_TRUE(kv::util::CopyTableRecord(labels, labels, QStringLiteral("ID"), QStringLiteral("NAAM"), QStringLiteral("_"),
                                          {QStringLiteral("ID")}, false));
    // With posting off, the copy is left unsaved in insert state.
    EXPECT_EQ(labels.state(), DatasetState::Insert);
    // The base is cut to Etikette so that the name with _2 is still 10 characters long.
    EXPECT_EQ(labels.value(QStringLiteral("NAAM")).toString(), QStringLiteral("Etikette_2"));
    labels.cancel();
    // Cancelling leaves only the original row in the table.
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM LEVFUSTLABELS")).toInt(), 1);

    // Nothing to copy from an empty table.
    conn->execute(QStringLiteral("DELETE FROM LEVFUSTLABELS"));
    conn->commitRetaining();
    labels.refresh();
    // On an empty table the copy reports false.
    EXPECT_FALSE(kv::util::CopyTableRecord(labels, labels, QStringLiteral("ID"), QString(), QStringLiteral("_"), {}, true));
}

TEST_F(RecordCopyTest, FillDistinctListWalksEveryRow)
{
    conn->executeScript(QStringLiteral("INSERT INTO PRODUCTCODES VALUES (1, 'Tulp', 0);\n"
                                       "INSERT INTO PRODUCTCODES VALUES (2, 'Roos', 0);\n"
                                       "INSERT INTO PRODUCTCODES VALUES (3, 'Tulp', 0);\n"
                                       "INSERT INTO PRODUCTCODES VALUES (4, 'tulp', 0);\nCOMMIT;"));
    Dataset products(*conn);
    products.setTableName(QStringLiteral("PRODUCTCODES"));
    products.setOrderBy(QStringLiteral("PRODUCTCODE"));
    products.open();
    // Starting from the last row shows that the helper walks the whole dataset from its first row.
    products.last();
    QStringList names{QStringLiteral("old")};
    kv::util::FillDistinctList(names, products, QStringLiteral("PRODUCTNAAM"));
    // The old content is replaced; values keep their order of first appearance and compare
    // case-sensitively, so tulp is kept apart from Tulp.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Tulp"), QStringLiteral("Roos"), QStringLiteral("tulp")}));
    // The dataset is left at its end, with its controls enabled again.
    EXPECT_TRUE(products.eof());
    EXPECT_FALSE(products.controlsDisabled());
}

TEST_F(RecordCopyTest, SetAllActiveAsksAndUpdatesEveryRow)
{
    conn->executeScript(QStringLiteral("INSERT INTO PRODUCTCODES VALUES (1, 'Tulp', 0);\n"
                                       "INSERT INTO PRODUCTCODES VALUES (2, 'Roos', NULL);\nCOMMIT;"));
    Dataset products(*conn);
    products.setTableName(QStringLiteral("PRODUCTCODES"));
    products.setKeyFields({QStringLiteral("PRODUCTCODE")});
    products.open();
    auto activeCount = [&] { return conn->scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCTCODES WHERE ACTIVE <> 0")).toInt(); };

    kv::test::ScriptedDialogs dialogs;
    kv::HeadlessProgress progress;
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Wilt u echt alle Productcodes activeren?"));
    // Answering No returns false and changes nothing.
    EXPECT_FALSE(kv::util::SetAllActive(products, kv::util::CodeListTable::Products, true, QStringLiteral("Productcodes"), dialogs, progress));
    EXPECT_EQ(activeCount(), 0);

    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Wilt u echt alle Productcodes activeren?\r\nU raakt"));
    EXPECT_TRUE(kv::util::SetAllActive(products, kv::util::CodeListTable::Products, true, QStringLiteral("Productcodes"), dialogs, progress));
    // With Yes, both rows become active, the one with a NULL value included.
    EXPECT_EQ(activeCount(), 2);
    products.first();
    // The open dataset shows the change after moving to its first row.
    EXPECT_TRUE(products.fieldByName(QStringLiteral("ACTIVE")).asBool()); // the table shows it

    // Without a description no question is asked.
    EXPECT_TRUE(kv::util::SetAllActive(products, kv::util::CodeListTable::Products, false, QString(), dialogs, progress));
    // Switching off sets every row back to inactive.
    EXPECT_EQ(activeCount(), 0);
    dialogs.verifyDone();
}
