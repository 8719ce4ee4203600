/*
 * Tests SetFieldStatusCode, which writes a status code into a named field of a Dataset's current
 * row. The dataset is over a two-row AVBRIEVEN table in an embedded database. Depending on its
 * flags, the function posts the row or leaves it in Edit or Insert for the caller to post or
 * cancel. The stored strings show the code is written into a field padded to ten characters that
 * keeps its earlier code. A post refused by a beforePost handler makes it return false with
 * nothing stored.
 */
#include "core/notes/notestatus.h"
#include "core/notes/statusfield.h"
#include "platform/db/dataset.h"
#include "tests/support/fbtest.h"

using namespace kv::core;
using kv::db::Dataset;

namespace {

class StatusFieldTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        // Row 1 starts with status "1" and row 2 with null, so both an existing code and an empty
        // field are written to.
        if (!setUpWithScript(QStringLiteral("CREATE TABLE AVBRIEVEN (ID INTEGER NOT NULL PRIMARY KEY, STATUS VARCHAR(10));"
                                           "COMMIT;"
                                           "INSERT INTO AVBRIEVEN VALUES (1, '1');"
                                           "INSERT INTO AVBRIEVEN VALUES (2, NULL);"
                                           "COMMIT;")))
            return;
        notes = std::make_unique<Dataset>(*conn);
        notes->setTableName(QStringLiteral("AVBRIEVEN"));
        notes->setOrderBy(QStringLiteral("ID"));
        notes->open();
    }

    // Reads STATUS straight from the table, not through the dataset, so the checks see only what
    // was posted.
    QString stored(int id)
    {
        return conn->scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
            .toString();
    }

    std::unique_ptr<Dataset> notes;
};

TEST_F(StatusFieldTest, WritesAndPostsTheCode)
{
    ASSERT_TRUE(SetFieldStatusCode(*notes, QStringLiteral("STATUS"), StSent, true));
    EXPECT_EQ(notes->state(), kv::db::DatasetState::Browse);
    EXPECT_EQ(stored(1), QStringLiteral("12        "));

    // Moves to row 2, whose STATUS is null, so the code is written into an empty field.
    notes->next();  // a null status
    ASSERT_TRUE(SetFieldStatusCode(*notes, QStringLiteral("STATUS"), StEKTFailed, true));
    EXPECT_EQ(AVBStatusFlags(stored(2)), AVBStatusFlag(StEKTFailed));
    EXPECT_TRUE(IsInEABOutbox(stored(2)));
}

TEST_F(StatusFieldTest, WithoutPostTheCallerDecides)
{
    ASSERT_TRUE(SetFieldStatusCode(*notes, QStringLiteral("STATUS"), StPrinted, false, false));
    EXPECT_EQ(notes->state(), kv::db::DatasetState::Edit);
    ASSERT_TRUE(SetFieldStatusCode(*notes, QStringLiteral("STATUS"), StTestMessage, true, false));
    // Neither write was posted, so cancel drops both and the table still holds "1".
    ASSERT_TRUE(notes->cancel());
    EXPECT_EQ(stored(1), QStringLiteral("1"));

    // A row being inserted stays in insert mode.
    ASSERT_TRUE(notes->append());
    notes->fieldByName(QStringLiteral("ID")).setValue(3);
    ASSERT_TRUE(SetFieldStatusCode(*notes, QStringLiteral("STATUS"), StInOutbox, true, false));
    EXPECT_EQ(notes->state(), kv::db::DatasetState::Insert);
    ASSERT_TRUE(notes->post());
    EXPECT_EQ(stored(3), QStringLiteral(" 1        "));
}

TEST_F(StatusFieldTest, RefusedPostIsReported)
{
    // A beforePost that throws AbortError refuses the post. SetFieldStatusCode must report it by
    // returning false, and the table keeps its old value.
    notes->events().beforePost = [](Dataset&) { throw kv::db::AbortError(); };
    EXPECT_FALSE(SetFieldStatusCode(*notes, QStringLiteral("STATUS"), StSent, true));
    EXPECT_EQ(stored(1), QStringLiteral("1"));
}

} // namespace
