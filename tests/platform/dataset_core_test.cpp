/*
 * Tests for Dataset against an embedded database. The schema has NOTES with trigger-made IDs and a
 * default STATUS, PARTS as its detail with a computed column, and PRODUCTS for lookups. Most tests
 * seed three notes, open a Dataset on NOTES, and then move it through Browse, Edit and Insert with
 * post, cancel, remove and navigation. The later tests cover master-detail links, server and
 * client filters, calculated and lookup fields, locate and bookmarks, hooks, auto-commit,
 * suspended notifications and SQL queries. committed() reads through its own transaction, so it
 * sees only committed data, while conn->scalar also sees the connection's uncommitted work.
 */
#include "platform/db/dataset.h"
#include "platform/db/transaction.h"
#include "tests/support/fbtest.h"

using namespace kv::db;

namespace {

// The triggers take a generator value only when ID is null, so a test can still set an ID itself,
// such as 0, 2 or 20. DOUBLED is computed by the server, and deleting a note deletes its parts.
const char* const kSchema = R"(
CREATE TABLE NOTES (
  ID INTEGER NOT NULL PRIMARY KEY,
  NAME VARCHAR(40),
  FLAG SMALLINT,
  AMOUNT NUMERIC(15,2),
  SELLDATE DATE,
  STATUS INTEGER DEFAULT 7);
CREATE GENERATOR NOTES_ID_GEN;
CREATE TABLE PARTS (
  ID INTEGER NOT NULL PRIMARY KEY,
  IDNOTE INTEGER NOT NULL REFERENCES NOTES (ID) ON DELETE CASCADE,
  PARTNR INTEGER,
  PRODUCTCODE INTEGER,
  FUSTCOUNT INTEGER,
  DOUBLED COMPUTED BY (FUSTCOUNT * 2));
CREATE GENERATOR PARTS_ID_GEN;
CREATE TABLE PRODUCTS (PRODUCTCODE INTEGER NOT NULL PRIMARY KEY, PRODUCTNAAM VARCHAR(40));
SET TERM ^ ;
CREATE TRIGGER NOTES_BI FOR NOTES BEFORE INSERT AS
BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(NOTES_ID_GEN, 1); END^
CREATE TRIGGER PARTS_BI FOR PARTS BEFORE INSERT AS
BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(PARTS_ID_GEN, 1); END^
SET TERM ; ^
COMMIT;
)";

class DatasetTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        // The result of the script is not checked here.
        setUpWithScript(QString::fromLatin1(kSchema));
    }

    // The notes get IDs 1, 2 and 3 from the generator. Lelies has null FLAG and AMOUNT. Note 1 has
    // two parts, note 2 has one, and note 3 has none. Product code 300 has no PRODUCTS row.
    void seedNotes()
    {
        conn->executeScript(QStringLiteral(
            "INSERT INTO NOTES (NAME, FLAG, AMOUNT) VALUES ('Rozen', 1, 10.5);"
            "INSERT INTO NOTES (NAME, FLAG, AMOUNT) VALUES ('Tulpen', 0, 20);"
            "INSERT INTO NOTES (NAME, FLAG, AMOUNT) VALUES ('Lelies', NULL, NULL);"
            "INSERT INTO PARTS (IDNOTE, PARTNR, PRODUCTCODE, FUSTCOUNT) VALUES (1, 1, 100, 3);"
            "INSERT INTO PARTS (IDNOTE, PARTNR, PRODUCTCODE, FUSTCOUNT) VALUES (1, 2, 200, 4);"
            "INSERT INTO PARTS (IDNOTE, PARTNR, PRODUCTCODE, FUSTCOUNT) VALUES (2, 1, 300, 5);"
            "INSERT INTO PRODUCTS VALUES (100, 'Avalanche');"
            "INSERT INTO PRODUCTS VALUES (200, 'Red Naomi');"
            "COMMIT;"));
    }

    // What another workstation would read now: committed data only.
    QVariant committed(const QString& sql, const Params& params = {})
    {
        auto tx = conn->newTransaction(true);
        return conn->scalar(sql, params, tx.get());
    }

    // The dataset is returned unopened, so a caller can set filters or read-only first.
    std::unique_ptr<Dataset> notes(const QString& order = QStringLiteral("ID"))
    {
        auto ds = std::make_unique<Dataset>(*conn);
        ds->setTableName(QStringLiteral("NOTES"));
        ds->setOrderBy(order);
        return ds;
    }

};

TEST_F(DatasetTest, AppendInsertEditRemoveReachTheDatabase)
{
    seedNotes();
    auto ds = notes();
    ds->open();
    ASSERT_EQ(ds->recordCount(), 3);
    // The key fields come from the table's primary key.
    EXPECT_EQ(ds->keyFields(), QStringList{QStringLiteral("ID")});
    EXPECT_EQ(ds->state(), DatasetState::Browse);

    // Append: the trigger's key and the column default come back through RETURNING.
    ASSERT_TRUE(ds->append());
    EXPECT_EQ(ds->state(), DatasetState::Insert);
    // The record number is 1-based, so a row appended after three rows is number 4.
    EXPECT_EQ(ds->recNo(), 4);
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Gerbera é"));
    ds->fieldByName(QStringLiteral("FLAG")).setValue(true);
    ds->fieldByName(QStringLiteral("SELLDATE")).setValue(QDate(2026, 12, 14));
    // After the post, the row holds ID 4 (the generator's next value after three seeded rows) and
    // STATUS 7 from the column default. Auto-commit is on by default, so other transactions see
    // the row at once.
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(ds->state(), DatasetState::Browse);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), 4);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("STATUS")).asInt(), 7);
    EXPECT_EQ(committed(QStringLiteral("SELECT NAME FROM NOTES WHERE ID = 4")).toString(), QStringLiteral("Gerbera é"));
    // The bool true written to FLAG is stored as 1.
    EXPECT_EQ(committed(QStringLiteral("SELECT FLAG FROM NOTES WHERE ID = 4")).toInt(), 1);

    // Insert goes before the current row.
    ds->setRecNo(2);
    // The row inserted at record 2 keeps number 2, and Tulpen moves to 3, which next() then
    // reaches. Its ID is 5, the generator's next value.
    ASSERT_TRUE(ds->insert());
    EXPECT_EQ(ds->recNo(), 2);
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Asters"));
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(ds->recordCount(), 5);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), 5);
    ds->next();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Tulpen"));

    // Edit writes only the row edited.
    ASSERT_TRUE(ds->edit());
    ds->fieldByName(QStringLiteral("AMOUNT")).setValue(99.25);
    ds->fieldByName(QStringLiteral("FLAG")).setValue(true);
    ASSERT_TRUE(ds->post());
    EXPECT_DOUBLE_EQ(committed(QStringLiteral("SELECT AMOUNT FROM NOTES WHERE ID = 2")).toDouble(), 99.25);
    EXPECT_EQ(committed(QStringLiteral("SELECT FLAG FROM NOTES WHERE ID = 2")).toInt(), 1);
    // Row 1's amount is untouched, which shows the update is limited to ID 2.
    EXPECT_DOUBLE_EQ(committed(QStringLiteral("SELECT AMOUNT FROM NOTES WHERE ID = 1")).toDouble(), 10.5);

    // Remove: the row after it becomes current.
    ASSERT_TRUE(ds->remove());
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Lelies"));
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM NOTES WHERE ID = 2")).toInt(), 0);

    // Nulls read as 0, false and empty text.
    auto lelies = ds->fieldByName(QStringLiteral("AMOUNT"));
    EXPECT_TRUE(lelies.isNull());
    EXPECT_EQ(lelies.asDouble(), 0.0);
    EXPECT_FALSE(ds->fieldByName(QStringLiteral("FLAG")).asBool());
    EXPECT_EQ(ds->fieldByName(QStringLiteral("SELLDATE")).asString(), QString());

    // Closing and reopening rereads the table and finds the four rows that are left.
    ds->close();
    ds->open();
    EXPECT_EQ(ds->recordCount(), 4);
}

TEST_F(DatasetTest, CancelLeavesRowAndDatabaseAsTheyWere)
{
    seedNotes();
    auto ds = notes();
    ds->open();
    ds->setRecNo(2);
    ASSERT_TRUE(ds->edit());
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Anders"));
    // clear() makes AMOUNT null, and the cancel restores its old 20.
    ds->fieldByName(QStringLiteral("AMOUNT")).clear();
    ASSERT_TRUE(ds->cancel());
    EXPECT_EQ(ds->state(), DatasetState::Browse);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Tulpen"));
    EXPECT_DOUBLE_EQ(ds->fieldByName(QStringLiteral("AMOUNT")).asDouble(), 20.0);
    EXPECT_EQ(committed(QStringLiteral("SELECT NAME FROM NOTES WHERE ID = 2")).toString(), QStringLiteral("Tulpen"));
    // Read inside the connection's own transaction too, the name is still Tulpen, so the cancelled
    // edit never reached the database, not even uncommitted.
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT NAME FROM NOTES WHERE ID = 2")).toString(), QStringLiteral("Tulpen"));

    // A cancelled insert removes its row again, and the current record goes back to 2.
    ASSERT_TRUE(ds->insert());
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Nieuw"));
    ASSERT_TRUE(ds->cancel());
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM NOTES")).toInt(), 3);

    // A view that moves to another row while the new row goes (its current row is removed) posts nothing, a
    // typed text the database would refuse included.
    {
        // While the new row is being removed, this handler moves the dataset to another row. The
        // test checks that this move posts nothing.
        QMetaObject::Connection follow = QObject::connect(ds.get(), &Dataset::rowAboutToBeRemoved, [&ds](int row) {
            ds->setRecNo(row > 0 ? row : 2);
        });
        for (const QString& name : {QStringLiteral("Nieuw"), QStringLiteral("\u0141\u00f3d\u017a")}) {
            ASSERT_TRUE(ds->insert());
            // setTypedValue is given a caption. For the second name, which the database cannot
            // hold, the cancel must still succeed without posting anything.
            ds->fieldByName(QStringLiteral("NAME")).setTypedValue(name, QStringLiteral("Naam"));
            ASSERT_TRUE(ds->cancel());
            EXPECT_EQ(ds->state(), DatasetState::Browse);
            EXPECT_EQ(ds->recordCount(), 3);
            EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM NOTES")).toInt(), 3);
        }
        // The handler is disconnected so that the later steps run without it.
        QObject::disconnect(follow);
    }

    // Moving away from a changed row posts it; from an untouched new row drops it.
    ASSERT_TRUE(ds->edit());
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Tulpen 2"));
    // Moving away posts the pending edit, so the connection sees "Tulpen 2".
    ds->next();
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT NAME FROM NOTES WHERE ID = 2")).toString(), QStringLiteral("Tulpen 2"));
    ASSERT_TRUE(ds->append());
    // The appended row was never changed, so first() drops it and the count stays 3.
    ds->first();
    EXPECT_EQ(ds->recordCount(), 3);
}

TEST_F(DatasetTest, WritingOutsideEditStateOrToReadOnlyFieldsFails)
{
    seedNotes();
    auto ds = notes();
    ds->open();
    // In Browse state, writing a field throws.
    EXPECT_THROW(ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("x")), DbError);
    // An unknown field name throws.
    EXPECT_THROW(ds->fieldByName(QStringLiteral("NOSUCH")), DbError);

    auto parts = std::make_unique<Dataset>(*conn);
    parts->setTableName(QStringLiteral("PARTS"));
    // The first row here is part ID 1, which is the one edited. Its DOUBLED is then 10 × 2 = 20.
    parts->open();
    ASSERT_TRUE(parts->edit());
    EXPECT_THROW(parts->fieldByName(QStringLiteral("DOUBLED")).setValue(1), DbError);
    parts->fieldByName(QStringLiteral("FUSTCOUNT")).setValue(10);
    ASSERT_TRUE(parts->post()); // the computed column is not written
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT DOUBLED FROM PARTS WHERE ID = 1")).toInt(), 20);

    auto ro = notes();
    // Read-only is set before open. Afterwards, both edit and append throw instead of returning
    // false.
    ro->setReadOnly(true);
    ro->open();
    EXPECT_FALSE(ro->canModify());
    EXPECT_THROW(ro->edit(), DbError);
    EXPECT_THROW(ro->append(), DbError);

    // A table name or ORDER BY that carries more than a name throws, whether or not the dataset is
    // open.
    EXPECT_THROW(ds->setTableName(QStringLiteral("NOTES; DROP TABLE NOTES")), DbError);
    auto bad = std::make_unique<Dataset>(*conn);
    EXPECT_THROW(bad->setTableName(QStringLiteral("NOTES WHERE 1=1")), DbError);
    EXPECT_THROW(bad->setOrderBy(QStringLiteral("ID; DELETE FROM NOTES")), DbError);
}

TEST_F(DatasetTest, FailedPostKeepsTheRowBeingEdited)
{
    seedNotes();
    auto ds = notes();
    ds->open();
    ASSERT_TRUE(ds->append());
    // ID 2 is given by hand, so the trigger does not replace it and the insert hits the primary
    // key.
    ds->fieldByName(QStringLiteral("ID")).setValue(2);
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Dubbel"));
    try {
        ds->post();
        FAIL() << "duplicate key posted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << qPrintable(e.message());
    }
    // The failed post keeps Insert state and the typed values, so changing ID to 20 is enough for
    // the second post.
    EXPECT_EQ(ds->state(), DatasetState::Insert);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Dubbel"));
    ds->fieldByName(QStringLiteral("ID")).setValue(20);
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(committed(QStringLiteral("SELECT NAME FROM NOTES WHERE ID = 20")).toString(), QStringLiteral("Dubbel"));

    // A row deleted elsewhere: the edit fails and the dataset stays in browse state.
    ds->first();
    // The delete goes through the connection while the dataset still shows row 1, so the edit
    // finds the row gone.
    conn->execute(QStringLiteral("DELETE FROM NOTES WHERE ID = 1"));
    EXPECT_THROW(ds->edit(), DbError);
    EXPECT_EQ(ds->state(), DatasetState::Browse);
}

TEST_F(DatasetTest, DetailFollowsMasterAndNewDetailGetsMasterKey)
{
    seedNotes();
    auto master = notes();
    Dataset detail(*conn);
    detail.setTableName(QStringLiteral("PARTS"));
    detail.setOrderBy(QStringLiteral("PARTNR"));
    // The master's ID is matched to the detail's IDNOTE, and the details are ordered by PARTNR.
    detail.setMasterSource(master.get(), {{QStringLiteral("ID"), QStringLiteral("IDNOTE")}});
    master->open();
    detail.open();
    // Note 1 has two parts.
    EXPECT_EQ(detail.recordCount(), 2);

    // Note 2 has one part, with code 300, and note 3 has none.
    master->next();
    ASSERT_EQ(detail.recordCount(), 1);
    EXPECT_EQ(detail.fieldByName(QStringLiteral("PRODUCTCODE")).asInt(), 300);
    master->next();
    EXPECT_TRUE(detail.isEmpty());

    // The appended detail gets IDNOTE 3, the ID of the master's current row.
    ASSERT_TRUE(detail.append());
    EXPECT_EQ(detail.fieldByName(QStringLiteral("IDNOTE")).asInt(), 3);
    detail.fieldByName(QStringLiteral("PARTNR")).setValue(1);
    ASSERT_TRUE(detail.post());
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM PARTS WHERE IDNOTE = 3")).toInt(), 1);

    // A new master row has no details until it is posted and has its key.
    ASSERT_TRUE(master->append());
    EXPECT_TRUE(detail.isEmpty());
    master->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Nieuwe nota"));
    ASSERT_TRUE(master->post());
    // The ID comes back after the post, so the next detail append can take it.
    const int newId = master->fieldByName(QStringLiteral("ID")).asInt();
    ASSERT_TRUE(detail.append());
    EXPECT_EQ(detail.fieldByName(QStringLiteral("IDNOTE")).asInt(), newId);
    ASSERT_TRUE(detail.post());

    master->first();
    // Neither new part belongs to note 1, so it still has its two parts.
    EXPECT_EQ(detail.recordCount(), 2);

    // A pending detail edit is posted, not lost, when the master moves on.
    ASSERT_TRUE(detail.edit());
    detail.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(33);
    // Moving the master posts the detail's pending edit. The edited part is ID 1, the first part
    // of note 1.
    master->next();
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT FUSTCOUNT FROM PARTS WHERE ID = 1")).toInt(), 33);
}

TEST_F(DatasetTest, ServerAndClientFilters)
{
    seedNotes();
    auto ds = notes();
    // With MIN 15, Tulpen (20) passes, and Lelies passes by name. Rozen (10.5) fails both tests.
    // Ordered by ID, Tulpen comes first.
    ds->setServerFilter(QStringLiteral("AMOUNT > :MIN OR NAME = :N"),
                        {{QStringLiteral("MIN"), 15}, {QStringLiteral("N"), QStringLiteral("Lelies")}});
    ds->open();
    ASSERT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Tulpen"));

    // A parameter holding SQL stays a value.
    ds->setServerFilter(QStringLiteral("NAME = :N"), {{QStringLiteral("N"), QStringLiteral("x' OR '1'='1")}});
    // Changing the server filter reloads the rows without a new open.
    EXPECT_TRUE(ds->isEmpty());
    // An empty filter text removes the filter.
    ds->setServerFilter(QString());
    EXPECT_EQ(ds->recordCount(), 3);

    // A null FLAG reads as false, so only Rozen, with FLAG 1, passes.
    ds->setClientFilter([](const Record& r) { return r.value(QStringLiteral("FLAG")).asBool(); });
    ASSERT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Rozen"));

    // A posted row that no longer passes the filter leaves the view.
    ASSERT_TRUE(ds->edit());
    ds->fieldByName(QStringLiteral("FLAG")).setValue(false);
    // FLAG is now false, so the posted row no longer passes the filter and the view becomes empty.
    ASSERT_TRUE(ds->post());
    EXPECT_TRUE(ds->isEmpty());
    ds->setClientFilter({});
    EXPECT_EQ(ds->recordCount(), 3);
}

TEST_F(DatasetTest, CalculatedAndLookupFields)
{
    seedNotes();
    Dataset products(*conn);
    products.setTableName(QStringLiteral("PRODUCTS"));
    products.open();

    Dataset parts(*conn);
    parts.setTableName(QStringLiteral("PARTS"));
    parts.setOrderBy(QStringLiteral("ID"));
    // Part 1 has FUSTCOUNT 3, so Stems is 3 × 50 = 150.
    parts.addCalculatedField(QStringLiteral("Stems"), ColumnType::Integer, [](const Record& r) {
        return r.value(QStringLiteral("FUSTCOUNT")).asInt() * 50;
    });
    // PRODUCTCODE in PARTS is matched to PRODUCTCODE in products, and the field shows PRODUCTNAAM.
    parts.addLookupField(QStringLiteral("ProductNaam"), {QStringLiteral("PRODUCTCODE")}, &products,
                         {QStringLiteral("PRODUCTCODE")}, QStringLiteral("PRODUCTNAAM"));
    parts.open();

    EXPECT_EQ(parts.fieldByName(QStringLiteral("Stems")).asInt(), 150);
    // Field names are found regardless of case.
    EXPECT_EQ(parts.fieldByName(QStringLiteral("productnaam")).asString(), QStringLiteral("Avalanche"));
    EXPECT_EQ(parts.fieldKind(parts.fieldIndex(QStringLiteral("Stems"))), FieldKind::Calculated);
    // Record 3 is part 3, with code 300.
    parts.setRecNo(3);
    EXPECT_TRUE(parts.fieldByName(QStringLiteral("ProductNaam")).isNull()); // code 300 is unknown

    // The calculation follows the edit buffer; the lookup follows changes of its source.
    parts.first();
    ASSERT_TRUE(parts.edit());
    parts.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(2);
    // The calculation reads the edit buffer: FUSTCOUNT 2 gives 100 before any post.
    EXPECT_EQ(parts.fieldByName(QStringLiteral("Stems")).asInt(), 100);
    // Calculated fields cannot be written.
    EXPECT_THROW(parts.fieldByName(QStringLiteral("Stems")).setValue(1), DbError);
    parts.fieldByName(QStringLiteral("PRODUCTCODE")).setValue(200);
    // The lookup follows the changed code in the buffer.
    EXPECT_EQ(parts.fieldByName(QStringLiteral("ProductNaam")).asString(), QStringLiteral("Red Naomi"));
    ASSERT_TRUE(parts.post());

    ASSERT_TRUE(products.locate({QStringLiteral("PRODUCTCODE")}, {200}));
    ASSERT_TRUE(products.edit());
    products.fieldByName(QStringLiteral("PRODUCTNAAM")).setValue(QStringLiteral("Naomi"));
    ASSERT_TRUE(products.post());
    // The change to the products row shows in parts without a refresh.
    EXPECT_EQ(parts.fieldByName(QStringLiteral("ProductNaam")).asString(), QStringLiteral("Naomi"));

    // A lookup through a resolver function (a keyed cache).
    Dataset notes(*conn);
    notes.setTableName(QStringLiteral("NOTES"));
    // The resolver gets the key values in the order of the key fields. Every seeded note has the
    // default STATUS 7.
    notes.addLookupField(QStringLiteral("StatusText"), {QStringLiteral("STATUS")},
                         [](const QVariantList& keys) { return QStringLiteral("status %1").arg(keys[0].toInt()); });
    notes.open();
    EXPECT_EQ(notes.fieldByName(QStringLiteral("StatusText")).asString(), QStringLiteral("status 7"));
}

TEST_F(DatasetTest, LocateAndBookmarks)
{
    seedNotes();
    auto ds = notes();
    ds->open();

    // The expected results show how the options work. The first option makes the match
    // case-insensitive: "tulpen" finds Tulpen. The second allows a match at the start of the text:
    // "LEL" finds Lelies. With neither option, only an exact match counts.
    struct Case
    {
        QString value;
        LocateOptions options;
        int expectedId; // 0: not found
    } cases[] = {
        {QStringLiteral("tulpen"), {true, false}, 2},
        {QStringLiteral("tulpen"), {false, false}, 0},
        {QStringLiteral("LEL"), {true, true}, 3},
        {QStringLiteral("Lel"), {false, false}, 0},
        {QStringLiteral("Rozen"), {}, 1},
    };
    for (const Case& c : cases) {
        // Each search starts from the last row, so a failed locate leaves ID 3 current. The
        // expectations rely on that.
        ds->last();
        const bool found = ds->locate({QStringLiteral("NAME")}, {c.value}, c.options);
        EXPECT_EQ(found, c.expectedId != 0) << qPrintable(c.value);
        EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), c.expectedId ? c.expectedId : 3) << qPrintable(c.value);
    }
    // All the fields must match: FLAG 0 with AMOUNT 20 is Tulpen, record 2.
    EXPECT_TRUE(ds->locate({QStringLiteral("FLAG"), QStringLiteral("AMOUNT")}, {0, 20}));
    EXPECT_EQ(ds->recNo(), 2);
    // A null value finds the row whose AMOUNT is null: Lelies, record 3.
    EXPECT_TRUE(ds->locate({QStringLiteral("AMOUNT")}, {QVariant()}));
    EXPECT_EQ(ds->recNo(), 3);

    // A bookmark survives a refresh that puts another row before it, and fails once the row is gone.
    ds->setRecNo(2);
    const Bookmark mark = ds->bookmark();
    // ID 0 sorts first. After the refresh the current row is still ID 2, though it is now record
    // 3.
    conn->execute(QStringLiteral("INSERT INTO NOTES (ID, NAME) VALUES (0, 'Eerst')"));
    ds->refresh();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("ID")).asInt(), 2); // refresh keeps the row
    ds->first();
    // The bookmark finds ID 2 at its new position.
    ASSERT_TRUE(ds->gotoBookmark(mark));
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Tulpen"));
    conn->execute(QStringLiteral("DELETE FROM NOTES WHERE ID = 2"));
    ds->refresh();
    ds->first();
    // Once the row is gone, the bookmark fails and the current row stays where first() put it.
    EXPECT_FALSE(ds->gotoBookmark(mark));
    EXPECT_EQ(ds->recNo(), 1);
}

TEST_F(DatasetTest, NavigationBofEof)
{
    seedNotes();
    auto ds = notes();
    ds->open();
    // Right after open, with rows present, the dataset is at bof but not at eof.
    EXPECT_TRUE(ds->bof());
    EXPECT_FALSE(ds->eof());
    QList<int> ids;
    // next() on the last row sets eof without going past it, so recNo stays 3.
    for (ds->first(); !ds->eof(); ds->next())
        ids << ds->fieldByName(QStringLiteral("ID")).asInt();
    EXPECT_EQ(ids, (QList<int>{1, 2, 3}));
    EXPECT_EQ(ds->recNo(), 3);
    ds->prior();
    EXPECT_FALSE(ds->eof());
    // moveBy returns how far it moved. From record 2 (after prior), -5 stops at record 1, so it
    // returns -1. From there, +10 stops at record 3 and returns 2.
    EXPECT_EQ(ds->moveBy(-5), -1);
    EXPECT_TRUE(ds->bof());
    EXPECT_EQ(ds->moveBy(10), 2);

    auto empty = notes();
    empty->setServerFilter(QStringLiteral("ID < 0"));
    empty->open();
    // An empty dataset is at both bof and eof, with recNo 0. Its fields read as empty, and remove
    // throws.
    EXPECT_TRUE(empty->isEmpty() && empty->bof() && empty->eof());
    EXPECT_EQ(empty->recNo(), 0);
    EXPECT_EQ(empty->fieldByName(QStringLiteral("NAME")).asString(), QString());
    EXPECT_THROW(empty->remove(), DbError);
}

TEST_F(DatasetTest, HooksRunInOrderAndAbortKeepsState)
{
    seedNotes();
    auto ds = notes();
    QStringList log;
    bool refusePost = true;
    auto& ev = ds->events();
    // The hooks are set before open and each one receives the dataset.
    ev.beforeInsert = [&](Dataset&) { log << QStringLiteral("beforeInsert"); };
    ev.onNewRecord = [&](Dataset& d) {
        log << QStringLiteral("onNewRecord");
        // onNewRecord may already write fields of the new row.
        d.fieldByName(QStringLiteral("AMOUNT")).setValue(1.5);
    };
    ev.beforePost = [&](Dataset&) {
        log << QStringLiteral("beforePost");
        if (refusePost)
            throw AbortError();
    };
    ev.afterPost = [&](Dataset&) { log << QStringLiteral("afterPost"); };
    ev.beforeDelete = [&](Dataset&) {
        log << QStringLiteral("beforeDelete");
        throw AbortError();
    };
    ev.afterCancel = [&](Dataset&) { log << QStringLiteral("afterCancel"); };
    ev.onFieldChange = [&](Dataset& d, Field f) {
        // Writing STATUS here does not run the hook into itself, since only NAME changes are acted
        // on. "Fresia" has 6 characters, which gives STATUS 6.
        if (f.name() == QStringLiteral("NAME"))
            d.fieldByName(QStringLiteral("STATUS")).setValue(f.asString().size());
    };
    ds->open();

    ASSERT_TRUE(ds->append());
    EXPECT_DOUBLE_EQ(ds->fieldByName(QStringLiteral("AMOUNT")).asDouble(), 1.5);
    ds->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Fresia"));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("STATUS")).asInt(), 6);
    EXPECT_FALSE(ds->post());
    EXPECT_EQ(ds->state(), DatasetState::Insert);
    refusePost = false;
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(committed(QStringLiteral("SELECT STATUS FROM NOTES WHERE NAME = 'Fresia'")).toInt(), 6);

    // beforeDelete always aborts, so the row stays both in the view and in the database.
    EXPECT_FALSE(ds->remove());
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM NOTES")).toInt(), 4);

    ASSERT_TRUE(ds->edit());
    ASSERT_TRUE(ds->cancel());
    // The refused post logs only beforePost. The second post logs beforePost and then afterPost.
    EXPECT_EQ(log, (QStringList{QStringLiteral("beforeInsert"), QStringLiteral("onNewRecord"),
                                QStringLiteral("beforePost"), QStringLiteral("beforePost"),
                                QStringLiteral("afterPost"), QStringLiteral("beforeDelete"),
                                QStringLiteral("afterCancel")}));

    // Aborting the new record leaves no row behind.
    ev.onNewRecord = [](Dataset&) { throw AbortError(); };
    ds->setRecNo(2);
    EXPECT_FALSE(ds->insert());
    EXPECT_EQ(ds->state(), DatasetState::Browse);
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_EQ(ds->recNo(), 2);
}

TEST_F(DatasetTest, AutoCommitOffMakesOneUnitOfWork)
{
    seedNotes();
    auto master = notes();
    Dataset detail(*conn);
    detail.setTableName(QStringLiteral("PARTS"));
    detail.setOrderBy(QStringLiteral("PARTNR"));
    detail.setMasterSource(master.get(), {{QStringLiteral("ID"), QStringLiteral("IDNOTE")}});
    master->open();
    detail.open();

    // On: each post is committed at once.
    ASSERT_TRUE(master->edit());
    master->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Rozen A"));
    ASSERT_TRUE(master->post());
    EXPECT_EQ(committed(QStringLiteral("SELECT NAME FROM NOTES WHERE ID = 1")).toString(), QStringLiteral("Rozen A"));

    // Off: note and partijen are changed, nothing is committed, a rollback undoes all of it.
    master->setAutoCommit(false);
    detail.setAutoCommit(false);
    ASSERT_TRUE(master->edit());
    master->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Rozen B"));
    ASSERT_TRUE(master->post());
    ASSERT_TRUE(detail.edit());
    detail.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(77);
    ASSERT_TRUE(detail.post());
    ASSERT_TRUE(detail.append());
    detail.fieldByName(QStringLiteral("PARTNR")).setValue(3);
    ASSERT_TRUE(detail.post());
    detail.first();
    ASSERT_TRUE(detail.remove());
    EXPECT_EQ(committed(QStringLiteral("SELECT NAME FROM NOTES WHERE ID = 1")).toString(), QStringLiteral("Rozen A"));
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM PARTS WHERE IDNOTE = 1")).toInt(), 2);

    // The rollback undoes all of it. Both datasets are refreshed to reread, and part 1's FUSTCOUNT
    // is back to 3.
    conn->rollbackRetaining();
    master->refresh();
    detail.refresh();
    detail.first();
    EXPECT_EQ(master->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Rozen A"));
    ASSERT_EQ(detail.recordCount(), 2);
    EXPECT_EQ(detail.fieldByName(QStringLiteral("FUSTCOUNT")).asInt(), 3);

    // The same edit committed as a whole.
    ASSERT_TRUE(master->edit());
    master->fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("Rozen C"));
    ASSERT_TRUE(master->post());
    ASSERT_TRUE(detail.append());
    ASSERT_TRUE(detail.post());
    // One commit makes both the master's edit and the new part visible.
    conn->commitRetaining();
    EXPECT_EQ(committed(QStringLiteral("SELECT NAME FROM NOTES WHERE ID = 1")).toString(), QStringLiteral("Rozen C"));
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM PARTS WHERE IDNOTE = 1")).toInt(), 3);
}

TEST_F(DatasetTest, DisableControlsSuppressesNotificationsUntilEnabled)
{
    seedNotes();
    auto master = notes();
    Dataset detail(*conn);
    detail.setTableName(QStringLiteral("PARTS"));
    detail.setMasterSource(master.get(), {{QStringLiteral("ID"), QStringLiteral("IDNOTE")}});
    master->open();
    detail.open();

    int resets = 0, scrolls = 0, hooks = 0;
    QObject::connect(master.get(), &Dataset::resetDone, [&] { ++resets; });
    QObject::connect(master.get(), &Dataset::currentRowChanged, [&] { ++scrolls; });
    master->events().afterScroll = [&](Dataset&) { ++hooks; };

    // The calls nest: after two disables, the first enable still leaves notifications off.
    master->disableControls();
    master->disableControls();
    // All three notes are edited and posted with no signal or hook, and the detail is not moved
    // along.
    for (master->first(); !master->eof(); master->next()) {
        ASSERT_TRUE(master->edit());
        master->fieldByName(QStringLiteral("STATUS")).setValue(1);
        ASSERT_TRUE(master->post());
    }
    master->enableControls();
    EXPECT_TRUE(master->controlsDisabled());
    EXPECT_EQ(resets + scrolls + hooks, 0);
    EXPECT_EQ(detail.recordCount(), 2); // still on the first note
    // The last enable sends a single reset, and the detail catches up with note 3, the current row
    // after the loop, which has no parts.
    master->enableControls();
    EXPECT_FALSE(master->controlsDisabled());
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(detail.recordCount(), 0); // caught up with the third note

    master->first();
    // By now currentRowChanged has fired twice in all and afterScroll once. The detail shows note
    // 1's two parts again.
    EXPECT_EQ(scrolls, 2);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(detail.recordCount(), 2);
}

TEST_F(DatasetTest, QueryDatasetWithParamsAndUpdateTable)
{
    seedNotes();
    Dataset q(*conn);
    // The query joins NOTES into PARTS and takes the note as a parameter. Without an update table
    // it cannot be changed.
    q.setSql(QStringLiteral("SELECT P.ID, P.FUSTCOUNT, N.NAME FROM PARTS P JOIN NOTES N ON N.ID = P.IDNOTE "
                            "WHERE P.IDNOTE = :NOTE ORDER BY P.PARTNR"));
    q.setParam(QStringLiteral("NOTE"), 1);
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Rozen"));
    EXPECT_FALSE(q.canModify());
    q.close();

    // With PARTS as the update table, only PARTS columns can be written, and NAME from NOTES
    // throws. The new parameter takes effect at the next open. Note 2's only part is ID 3.
    q.setUpdateTable(QStringLiteral("PARTS"));
    q.setParam(QStringLiteral("NOTE"), 2);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    ASSERT_TRUE(q.edit());
    EXPECT_THROW(q.fieldByName(QStringLiteral("NAME")).setValue(QStringLiteral("x")), DbError);
    q.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(9);
    ASSERT_TRUE(q.post());
    EXPECT_EQ(committed(QStringLiteral("SELECT FUSTCOUNT FROM PARTS WHERE ID = 3")).toInt(), 9);
}

} // namespace
