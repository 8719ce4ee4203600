/*
 * Tests the picture rows of the delivery module: the resets and defaults applied as fields of an
 * image row change, the product and sort-code lookups, the image number counter kept in SETTINGS,
 * the refusal of a duplicate picture id, and filtering by bank and use with remembered positions.
 * The ImagesTest fixture seeds one product and one sort code and inserts IMAGES rows directly over
 * the connection. Rows must therefore be inserted before openImages opens the module's work
 * datasets. DateTakenOps is installed as the picture service so the date-taken step can be watched
 * without any real image handling.
 */
#include "tests/core/aflevdmod_fixture.h"

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "platform/db/dberror.h"

#include <algorithm>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// Records the date-taken step and fills the date as the pictures layer would.
class DateTakenOps : public core::pictures::PictureOperations
{
public:
    // Holds a reference to the images dataset, which must outlive this object; in the test both
    // are locals of the same scope.
    explicit DateTakenOps(db::Dataset& images) : m_images(images) {}
    void SetImageDateTaken(bool editAndPost) override
    {
        // Records the editAndPost flag of each call, so a test can check how often the step ran
        // and whether it asked to post.
        calls << editAndPost;
        m_images.fieldByName(QStringLiteral("DATETAKEN")).setValue(QDateTime(QDate(2020, 5, 1), QTime(12, 0)));
    }
    bool ConvertImageFile(bool, const QString&, core::pictures::BeeldInfoWindow*, int, int, qint16,
                          core::pictures::ConvertedImage&) override
    {
        // Always reports a failed conversion; no test here needs a converted image.
        return false;
    }
    QList<bool> calls;

private:
    db::Dataset& m_images;
};

class ImagesTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // If the base setup skipped or failed, seeding would run without a usable connection, so
        // it stops here.
        if (IsSkipped() || HasFatalFailure())
            return;
        // UPDATE OR INSERT with MATCHING adds or overwrites product 100, so this step works
        // whether or not the row already exists.
        conn.execute(QStringLiteral("UPDATE OR INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (100, 'Roos') "
                                    "MATCHING (PRODUCTCODE)"));
        conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte')"));
        // Commits while keeping the transaction context, so datasets opened later in the test read
        // the seeded rows.
        conn.commitRetaining();
    }

    void image(const char* id, QVariant use, QVariant nld = {}, QVariant plantion = {})
    {
        // Every picture starts with upload counts 3 and 4 and a range from 1 January to 1
        // February. A test can then see which of these a change resets. The two statuses are null
        // unless given.
        conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, BEELDUSAGEINDEX, STATUSNLD, STATUSPLANTION, "
                                    "UPLOADCOUNTFH, UPLOADCOUNTPLANTION, STARTDATE, ENDDATE) "
                                    "VALUES (:I, :U, :N, :P, 3, 4, '2020-01-01', '2020-02-01')"),
                     {{QStringLiteral("I"), QLatin1String(id)}, {QStringLiteral("U"), use},
                      {QStringLiteral("N"), nld}, {QStringLiteral("P"), plantion}});
        conn.commitRetaining();
    }

    db::Dataset& openImages()
    {
        // The datasets are opened only here, after the test has inserted its rows, so they read
        // them.
        mod->OpenWorkDatasets();
        return mod->tbImages();
    }

    QStringList visibleIds()
    {
        db::Dataset& images = mod->tbImages();
        QStringList ids;
        for (int row = 0; row < images.recordCount(); ++row)
            ids << images.rowValue(row, images.fieldIndex(QStringLiteral("IMAGEID"))).toString();
        // Sorted so the comparison does not depend on the dataset's row order.
        ids.sort();
        return ids;
    }

    QString current() { return mod->tbImages().value(QStringLiteral("IMAGEID")).toString(); }

    // Appends and posts a new picture row.
    void postNew(const char* id, int use)
    {
        db::Dataset& images = mod->tbImages();
        ASSERT_TRUE(images.append());
        images.fieldByName(QStringLiteral("IMAGEID")).setValue(QLatin1String(id));
        images.fieldByName(QStringLiteral("BEELDUSAGEINDEX")).setValue(use);
        // Posts through the module rather than the dataset, since that path updates the number
        // counter; a failed post stops the test.
        ASSERT_TRUE(mod->PostImage());
    }

    // Reads the counter that PostImage updates after posting an auction picture.
    int nextImageIdNr() { return scalar(QStringLiteral("SELECT NEXTIMAGEIDNR FROM SETTINGS")).toInt(); }
};

} // namespace

TEST_F(ImagesTest, changedIdOrFileResetsTheUploadState)
{
    image("NL1", 0, 1, 1);
    image("NL2", 2, 1, {});
    db::Dataset& images = openImages();
    DateTakenOps ops(images);
    core::pictures::PictureServicesFactory factory;
    // The factory hands out the local ops object; Restore clears the services on every exit so no
    // later test reaches the dead pointer.
    factory.operations = [&ops] { return &ops; };
    core::pictures::setPictureServices(factory);
    struct Restore
    {
        // Also runs when an ASSERT returns early from the test body.
        ~Restore() { core::pictures::setPictureServices({}); }
    } restore;

    ASSERT_TRUE(images.locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL1")}));
    ASSERT_TRUE(images.edit());
    // Changing only the id clears both upload counts (3 and 4 from image()) and both statuses
    // while the row is still in edit.
    images.fieldByName(QStringLiteral("IMAGEID")).setValue(QStringLiteral("NL9"));
    EXPECT_EQ(images.value(QStringLiteral("UPLOADCOUNTFH")).toInt(), 0);
    EXPECT_EQ(images.value(QStringLiteral("UPLOADCOUNTPLANTION")).toInt(), 0);
    EXPECT_TRUE(images.value(QStringLiteral("STATUSNLD")).isNull());
    EXPECT_TRUE(images.value(QStringLiteral("STATUSPLANTION")).isNull());
    ASSERT_TRUE(images.post());

    // A new file of an auction picture: valid from now for the standard number of days.
    reg->writeInteger(QStringLiteral("ImageStdDaysValid"), 10);
    // The count is raised to 5 in the database, and refresh reloads it, so the reset caused by a
    // new file is visible.
    conn.execute(QStringLiteral("UPDATE IMAGES SET UPLOADCOUNTFH = 5 WHERE IMAGEID = 'NL9'"));
    conn.commitRetaining();
    images.refresh();
    ASSERT_TRUE(images.locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL9")}));
    // One second of slack on either side brackets the start date, which is taken from the clock
    // when the path changes.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(images.edit());
    images.fieldByName(QStringLiteral("IMAGEPATH")).setValue(QStringLiteral("/tmp/nieuw.jpg"));
    const QDateTime start = images.fieldByName(QStringLiteral("STARTDATE")).asDateTime();
    EXPECT_GE(start, before);
    EXPECT_LE(start, QDateTime::currentDateTime().addSecs(1));
    // With ImageStdDaysValid at 10, the end date is the start plus ten days: a start at 12:00 on
    // day D ends at 12:00 on D+10.
    EXPECT_EQ(images.fieldByName(QStringLiteral("ENDDATE")).asDateTime(), start.addDays(10));
    EXPECT_EQ(images.value(QStringLiteral("UPLOADCOUNTFH")).toInt(), 0);
    // The date-taken step ran exactly once, with editAndPost false, and the date it filled stayed
    // in the row.
    EXPECT_EQ(ops.calls, QList<bool>{false});
    EXPECT_EQ(images.fieldByName(QStringLiteral("DATETAKEN")).asDateTime().date(), QDate(2020, 5, 1));
    // Sort values are trimmed on entry: " 5 " is kept as "5".
    images.fieldByName(QStringLiteral("SK1VALUE")).setValue(QStringLiteral(" 5 "));
    EXPECT_EQ(images.value(QStringLiteral("SK1VALUE")).toString(), QStringLiteral("5"));
    ASSERT_TRUE(images.post());

    // A close-up keeps its end date.
    ASSERT_TRUE(images.locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL2")}));
    ASSERT_TRUE(images.edit());
    images.fieldByName(QStringLiteral("IMAGEPATH")).setValue(QStringLiteral("/tmp/detail.jpg"));
    EXPECT_GE(images.fieldByName(QStringLiteral("STARTDATE")).asDateTime(), before);
    EXPECT_EQ(images.fieldByName(QStringLiteral("ENDDATE")).asDateTime(), QDateTime(QDate(2020, 2, 1), QTime(0, 0)));
    EXPECT_EQ(images.value(QStringLiteral("UPLOADCOUNTPLANTION")).toInt(), 0);

    // A quick code fills the row.
    conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE, PRODUCTCODE, AANTALPERFUST) VALUES ('ROOS', 100, 60)"));
    // Setting the quick code copies PRODUCTCODE 100 and its AANTALPERFUST 60 into
    // AANTALPEREENHEID.
    images.fieldByName(QStringLiteral("SNELCODE")).setValue(QStringLiteral("ROOS"));
    EXPECT_EQ(images.value(QStringLiteral("PRODUCTCODE")).toInt(), 100);
    EXPECT_EQ(images.value(QStringLiteral("AANTALPEREENHEID")).toInt(), 60);
    // Cancel discards the new path and the quick-code values on NL2.
    ASSERT_TRUE(images.cancel());
}

TEST_F(ImagesTest, lookupsShowProductAndSortNames)
{
    image("NL1", 0);
    conn.execute(QStringLiteral("UPDATE IMAGES SET SK1 = 'S20'"));
    conn.commitRetaining();
    db::Dataset& images = openImages();
    // Code 999 has no product row and shows the not-in-list text; zero, negative and null codes
    // show an empty name instead.
    const struct { QVariant code; const char* name; } cases[] = {
        {100, "Roos"}, {999, "<niet actief/niet in lijst>"}, {0, ""}, {-5, ""}, {QVariant(), ""},
    };
    for (const auto& c : cases) {
        conn.execute(QStringLiteral("UPDATE IMAGES SET PRODUCTCODE = :C"), {{QStringLiteral("C"), c.code}});
        conn.commitRetaining();
        // Refresh reloads the updated PRODUCTCODE so the looked-up name follows it.
        images.refresh();
        EXPECT_EQ(images.value(QStringLiteral("ProductName")).toString(), QLatin1String(c.name)) << c.code.toString().toStdString();
    }
    // SK1 was set to S20, which the fixture seeded with the description Lengte.
    EXPECT_EQ(images.value(QStringLiteral("SK1omschr")).toString(), QStringLiteral("Lengte"));
}

TEST_F(ImagesTest, newAuctionPictureSetsTheNextNumberAfterThePrefix)
{
    // The counter is not incremented but set from the posted id. K216 with prefix K2 gives the
    // digits after the prefix, 16, and stores 17. NL1234 does not start with K2, so all its digits
    // give 1235. A logo, use 1, leaves the counter alone.
    conn.execute(QStringLiteral("UPDATE SETTINGS SET IMAGENRPREFIX = 'K2', NEXTIMAGEIDNR = 5"));
    conn.commitRetaining();
    openImages();
    postNew("K216", 0);
    EXPECT_EQ(nextImageIdNr(), 17);
    postNew("NL1234", 0);
    EXPECT_EQ(nextImageIdNr(), 1235);
    postNew("K2900", 1); // a logo takes no number
    EXPECT_EQ(nextImageIdNr(), 1235);

    // A worked set: k2217 matches K2 regardless of case, leaving 217, so the result is 218. With
    // no prefix, A1B2 joins its digits to 12, giving 13. XYZ has no digits, so it counts from 0
    // and gives 1.
    const struct { const char* id; const char* prefix; int next; } cases[] = {
        {"K216", "K2", 17}, {"k2217", "K2", 218}, {"NL1234", "K2", 1235}, {"K216", "", 217}, {"A1B2", "", 13},
        {"XYZ", "", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::AflevDMod::NextImageIdNrAfter(QLatin1String(c.id), QLatin1String(c.prefix)), c.next) << c.id;
}

TEST_F(ImagesTest, duplicatePictureIdCancelsTheRow)
{
    image("NL5", 0);
    db::Dataset& images = openImages();
    ASSERT_TRUE(images.append());
    images.fieldByName(QStringLiteral("IMAGEID")).setValue(QStringLiteral("NL5"));
    // PostImage reports the duplicate by throwing DbError; reaching FAIL means it returned
    // instead.
    try {
        mod->PostImage();
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Beeld volgnummer bestaat reeds."));
    }
    // After the error the appended row is cancelled: the dataset is back in browse with only NL5,
    // and the table still holds one row.
    EXPECT_EQ(images.state(), db::DatasetState::Browse);
    EXPECT_EQ(images.recordCount(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES")).toInt(), 1);
}

TEST_F(ImagesTest, filtersByBankAndUseAndKeepsPositions)
{
    image("A", 0, 1, {});
    image("B", {}, {}, 1);
    image("C", 0, 1, 1);
    image("D", 1, 1, {});
    image("E", 2, {}, 1);
    image("F", 0, 0, 0);
    db::Dataset& images = openImages();

    // With byBank, only rows of use 0 or null are shown, and they must have status 1 in the chosen
    // bank. Bank 0 uses STATUSNLD, bank 1 uses STATUSPLANTION, and bank 2 accepts either, so D and
    // E never appear. Without byBank, only the use counts, and a null use is treated as 0 (B). F,
    // with both statuses 0, shows only then.
    const struct { bool byBank; int bank; int use; const char* ids; } cases[] = {
        {true, 0, 0, "A C"}, {true, 1, 0, "B C"}, {true, 2, 2, "A B C"},
        {false, 0, 0, "A B C F"}, {false, 0, 1, "D"}, {false, 0, 2, "E"},
    };
    for (const auto& c : cases) {
        mod->FilterImages(c.byBank, c.bank, c.use, false);
        EXPECT_EQ(visibleIds().join(u' '), QLatin1String(c.ids)) << c.byBank << c.bank << c.use;
        // Each filter leaves the dataset's controls enabled again.
        EXPECT_FALSE(images.controlsDisabled());
    }

    // Without keep positions the current row stays when still shown.
    mod->FilterImages(false, 0, 0, false);
    ASSERT_TRUE(images.locate({QStringLiteral("IMAGEID")}, {QStringLiteral("C")}));
    mod->FilterImages(true, 1, 0, false);
    EXPECT_EQ(current(), QStringLiteral("C"));

    // From the auction pictures to the logos and back: the stored positions.
    mod->FilterImages(false, 0, 0, true);
    ASSERT_TRUE(images.locate({QStringLiteral("IMAGEID")}, {QStringLiteral("F")}));
    mod->AuctionImagesBookmark() = images.bookmark();
    mod->FilterImages(false, 0, 2, true);
    EXPECT_EQ(current(), QStringLiteral("E"));
    mod->CloseUpImagesBookmark() = images.bookmark();
    mod->FilterImages(false, 0, 1, true);
    EXPECT_EQ(current(), QStringLiteral("D"));
    mod->FilterImages(false, 0, 0, true);
    EXPECT_EQ(current(), QStringLiteral("F"));
    mod->FilterImages(false, 0, 2, true);
    EXPECT_EQ(current(), QStringLiteral("E"));

    // tbLogo is a separate dataset that holds only the use-1 picture D.
    db::Dataset& logos = mod->tbLogo();
    logos.open();
    ASSERT_EQ(logos.recordCount(), 1);
    EXPECT_EQ(logos.value(QStringLiteral("IMAGEID")).toString(), QStringLiteral("D"));
}
