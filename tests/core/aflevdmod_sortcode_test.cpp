// A sort characteristic that already exists is refused with its own message, whether the row is new
// or an existing row is given the code of another.

#include "tests/core/aflevdmod_fixture.h"

#include "core/dmod/aflevdmod.h"
#include "platform/db/dberror.h"

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// It is compared with EXPECT_EQ, so the whole text must match, CR/LF line breaks included.
const QString kExists = QStringLiteral("Error JQ 17\r\nSorteerkenmerk bestaat reeds;\r\nwijzig kenmerk of klik op "
                                       "Cancel/Annuleer!");

// Returns the message of the DbError that post throws, or an empty string when the post succeeds.
// It does not cancel, so the caller can check that the dataset stayed in Insert or Edit.
QString postError(db::Dataset& ds)
{
    try {
        ds.post();
    } catch (const db::DbError& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST_F(AflevDModTest, duplicateSortCodeOnInsertAndOnEdit)
{
    conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte')"));
    conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S21', 'Gewicht')"));
    conn.commitRetaining();
    mod->OpenWorkDatasets();

    // Both sort-code datasets must refuse the duplicate. Either may still be closed after
    // OpenWorkDatasets, hence the open.
    for (db::Dataset* ds : {&mod->tbSortcodes(), &mod->tbSortcodesUpdate()}) {
        if (!ds->isActive())
            ds->open();
        SCOPED_TRACE(ds->objectName().toStdString());

        ASSERT_TRUE(ds->append());
        ds->fieldByName(QStringLiteral("CODE")).setValue(QStringLiteral("S20"));
        EXPECT_EQ(postError(*ds), kExists);
        EXPECT_EQ(ds->state(), db::DatasetState::Insert);
        ds->cancel();

        // Another code given to an existing row.
        ASSERT_TRUE(ds->locate({QStringLiteral("CODE")}, {QStringLiteral("S21")}));
        ASSERT_TRUE(ds->edit());
        ds->fieldByName(QStringLiteral("CODE")).setValue(QStringLiteral("S20"));
        EXPECT_EQ(postError(*ds), kExists);
        EXPECT_EQ(ds->state(), db::DatasetState::Edit);
        ds->cancel();

        // Keeping its own code, or taking a free one, posts.
        ASSERT_TRUE(ds->locate({QStringLiteral("CODE")}, {QStringLiteral("S21")}));
        ASSERT_TRUE(ds->edit());
        ds->fieldByName(QStringLiteral("OMSCHRIJVING")).setValue(QStringLiteral("Gewicht per bos"));
        EXPECT_EQ(postError(*ds), QString());
        // Renaming S21 to S22 frees S21, so it can be taken back. The row ends as it began, and
        // after the commit the second dataset starts from the same two codes.
        ASSERT_TRUE(ds->edit());
        ds->fieldByName(QStringLiteral("CODE")).setValue(QStringLiteral("S22"));
        EXPECT_EQ(postError(*ds), QString());
        ASSERT_TRUE(ds->edit());
        ds->fieldByName(QStringLiteral("CODE")).setValue(QStringLiteral("S21"));
        EXPECT_EQ(postError(*ds), QString());
        conn.commitRetaining();
    }
    // The refused insert and edits added nothing, so there are still two rows.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM SORTCODES")).toInt(), 2);
}
