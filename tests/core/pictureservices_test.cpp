/*
 * Tests image helpers: reading a number out of an image ID, fitting a picture into a box, and
 * category and subject names. The main subject is NewUniqueImageID. It takes the prefix, next
 * number and folder from an ImageIdSource and walks upward through candidates. Each candidate is
 * checked first for a taken file name and then for an existing IMAGES row, and the search gives up
 * with ImageIdError after 100000 tries. A fake source counts the questions asked, and
 * DbImageIdSource is exercised against a freshly created database.
 */
#include "core/schema/schema.h"
#include "core/services/pictureservices.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace kv::core::pictures;

namespace {

TEST(ImageIDNumber, DigitsReadAsANumber)
{
    const struct
    {
        const char* id;
        int number;
    } cases[] = {
        {"FOTO00123", 123},   {"NL1234", 1234}, {"A1B2", 12},      {"", 0},
        {"ABCD", 0},          {"logo_7", 7},    {"2147483647", 2147483647},
        // Digits that do not fit NEXTIMAGEIDNR (a 32-bit integer) read as 0, as "not a number".
        {"NL2147483648", 0},  {"1234567890123", 0}, {"0000000000000", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageIDNumber(QString::fromUtf8(c.id)), c.number) << c.id;
    // Only '0'..'9' count, not other scripts' digits.
    EXPECT_EQ(ImageIDNumber(QStringLiteral("NL1") + QChar(0x0663)), 1);
}

TEST(FitImageSize, ScalesIntoTheBox)
{
    const struct
    {
        int w, h, maxW, maxH;
        bool shrank;
        int newW, newH;
    } cases[] = {
        {100, 50, 100, 100, false, 100, 50},  // fits
        {100, 100, 100, 100, false, 100, 100}, // exactly the box
        {1000, 500, 100, 100, true, 100, 50},  // wide
        {50, 200, 100, 100, true, 25, 100},    // tall, narrower than the box
        {400, 1000, 100, 100, true, 40, 100},  // to the width first, then to the height
        {1001, 333, 100, 100, true, 100, 33},  // truncated
        {101, 100, 100, 100, true, 100, 99},
        {1000, 1, 100, 100, true, 100, 1},     // would truncate to 0 rows
        {1, 1000, 100, 100, true, 1, 100},     // would truncate to 0 columns
        {100000, 100000, 50000, 40000, true, 40000, 40000}, // products beyond 32 bits
        // Nothing to draw: an empty picture or a cell smaller than its margin.
        {0, 100, 100, 100, false, 0, 100},
        {100, 100, 0, 100, false, 100, 100},
        {100, 100, 100, -8, false, 100, 100},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that both outputs are written even when nothing shrinks; then they
        // carry the input size.
        int nw = -1, nh = -1;
        EXPECT_EQ(FitImageSize(c.w, c.h, c.maxW, c.maxH, nw, nh), c.shrank) << c.w << "x" << c.h << " in " << c.maxW << "x" << c.maxH;
        EXPECT_EQ(nw, c.newW) << c.w << "x" << c.h << " in " << c.maxW << "x" << c.maxH;
        EXPECT_EQ(nh, c.newH) << c.w << "x" << c.h << " in " << c.maxW << "x" << c.maxH;
    }
}

TEST(ImageNames, CategoryAndSubjectInAndOutOfRange)
{
    const QStringList categories = {QStringLiteral("Standard"), QStringLiteral("Commercieel"), QStringLiteral("Batch"),
                                    QStringLiteral("Manufacturer"), QStringLiteral("Aanvoerder")};
    const QStringList subjects = {QStringLiteral("Plant"), QStringLiteral("Tray"), QStringLiteral("Kar"), QStringLiteral("Tak"),
                                  QStringLiteral("Bloem"), QStringLiteral("Doos"), QStringLiteral("Bos"), QStringLiteral("Container")};
    // -1 and 8 probe just outside both tables, where the names are empty.
    for (int i = -1; i <= 8; ++i) {
        EXPECT_EQ(ImageCategoryName(i), i >= 0 && i < 5 ? categories.at(i) : QString()) << i;
        EXPECT_EQ(ImageSubjectName(i), i >= 0 && i < 8 ? subjects.at(i) : QString()) << i;
    }
}

// A source with the IDs and files a test says are taken; counts the questions asked.
struct FakeSource : ImageIdSource
{
    QString prefix = QStringLiteral("NL");
    int next = 1;
    QString folder = QStringLiteral("/beelden");
    QSet<QString> files;
    QSet<QString> rows;
    bool everythingTaken = false;
    // Mutable because imageRowExists is const yet must count each call.
    mutable int rowChecks = 0;

    QString imageNrPrefix() const override { return prefix; }
    int nextImageIdNr() const override { return next; }
    QString picturesFolder() const override { return folder; }
    // everythingTaken makes every file and every row look taken, so the search never ends by
    // itself.
    bool fileNameTaken(const QString& path) const override { return everythingTaken || files.contains(path); }
    bool imageRowExists(const QString& id) const override
    {
        ++rowChecks;
        return everythingTaken || rows.contains(id);
    }
};

TEST(NewUniqueImageID, TriesUpwardPastTakenFilesAndRows)
{
    const struct
    {
        const char* what;
        int usage;
        const char* prefix;
        int next;
        QStringList files;
        QStringList rows;
        const char* id;
        const char* file;
        int counter;
    } cases[] = {
        {"free at once", AuctionImage, "NL", 5, {}, {}, "NL5", "/beelden/nl5.jpg", 5},
        {"file then row taken", AuctionImage, "NL", 5, {QStringLiteral("/beelden/nl5.jpg")}, {QStringLiteral("NL6")}, "NL7",
         "/beelden/nl7.jpg", 7},
        {"other use numbers as auction", -1, "AB", 1, {}, {QStringLiteral("AB1")}, "AB2", "/beelden/ab2.jpg", 2},
        {"prefix kept to letters and digits", AuctionImage, "../x", 3, {}, {}, "x3", "/beelden/x3.jpg", 3},
        {"logo", LogoImage, "NL", 50, {QStringLiteral("/beelden/logo_1.jpg")}, {}, "logo_2", "/beelden/logo_2.jpg", 2},
        {"close-up", CloseUpImage, "NL", 50, {}, {QStringLiteral("closeup_1")}, "closeup_2", "/beelden/closeup_2.jpg", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSource src;
        src.prefix = QString::fromUtf8(c.prefix);
        src.next = c.next;
        src.files = QSet<QString>(c.files.begin(), c.files.end());
        src.rows = QSet<QString>(c.rows.begin(), c.rows.end());
        // -99 shows that the counter is overwritten with the number chosen.
        int counter = -99;
        QString id, file;
        NewUniqueImageID(QStringLiteral("Beelden postbus"), c.usage, counter, id, file, src);
        EXPECT_EQ(id, QString::fromUtf8(c.id));
        EXPECT_EQ(file, QString::fromUtf8(c.file));
        EXPECT_EQ(counter, c.counter);
    }

    // A file name handed in is kept, and only the rows decide.
    FakeSource src;
    // nl1.jpg is taken, yet NL1 is chosen because a file name handed in skips the file check.
    src.files = {QStringLiteral("/beelden/nl1.jpg")};
    int counter = 0;
    QString id, file = QStringLiteral("/elders/eigen.jpg");
    NewUniqueImageID(QStringLiteral("Beeldarchief"), AuctionImage, counter, id, file, src);
    EXPECT_EQ(id, QStringLiteral("NL1"));
    EXPECT_EQ(file, QStringLiteral("/elders/eigen.jpg"));
}

TEST(NewUniqueImageID, GivesUpAfterHundredThousandTries)
{
    // The second start sits ten below the int maximum, so the 100000 tries run past it; it must
    // still end in ImageIdError.
    for (int next : {1, std::numeric_limits<int>::max() - 10}) {
        FakeSource src;
        src.everythingTaken = true;
        src.next = next;
        int counter = 0;
        QString id, file;
        try {
            NewUniqueImageID(QStringLiteral("Beelden postbus"), AuctionImage, counter, id, file, src);
            ADD_FAILURE() << "no error";
        } catch (const ImageIdError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Kan geen unieke foto bestandsnaam bepalen\r\nin Beelden postbus"));
        }
        // On failure, the ID and the file are left empty.
        EXPECT_TRUE(id.isEmpty());
        EXPECT_TRUE(file.isEmpty());
        if (next == 1) {
            EXPECT_EQ(src.rowChecks, 0); // every file was taken: the rows were never asked
        }
    }
    // When only rows are taken, exactly 100000 numbers are tried.
    struct RowsTaken : FakeSource
    {
        // Only rows are taken, so rowChecks counts every candidate tried and shows the limit is
        // exactly 100000.
        bool fileNameTaken(const QString&) const override { return false; }
    } src;
    src.everythingTaken = true;
    int counter = 0;
    QString id, file;
    // The first argument names the caller and appears in the error text, as the message check
    // above shows.
    EXPECT_THROW(NewUniqueImageID(QStringLiteral("Maak foto window"), AuctionImage, counter, id, file, src), ImageIdError);
    EXPECT_EQ(src.rowChecks, 100000);
}

// The database source on a real database: the SETTINGS numbering, IMAGES rows, and the names of files that
// entries of the folder or rows hold.
TEST(DbImageIdSource, NumbersFromTheDatabase)
{
    QTemporaryDir dir;
    kv::db::ConnectParams params;
    params.database = dir.filePath(QStringLiteral("pictures.fdb"));
    params.user = QStringLiteral("SYSDBA");
    kv::core::schema::createDatabase(params);
    kv::db::Connection conn;
    conn.open(params);
    // SETTINGS is emptied first so that the source reads exactly one row, with next number 10 and
    // prefix NL.
    kv::db::Statement(conn, QStringLiteral("DELETE FROM SETTINGS")).execute();
    kv::db::Statement settings(conn, QStringLiteral("INSERT INTO SETTINGS (NEXTIMAGEIDNR, IMAGENRPREFIX) VALUES (:N, :P)"));
    settings.bind(QStringLiteral("N"), 10);
    settings.bind(QStringLiteral("P"), QStringLiteral("NL"));
    settings.execute();
    kv::db::Statement image(conn, QStringLiteral("INSERT INTO IMAGES (IMAGEID) VALUES (:ID)"));
    image.bind(QStringLiteral("ID"), QStringLiteral("NL11"));
    image.execute();
    // Rows that name a file gone from the folder, as picture or as original, in another case.
    kv::db::Statement(conn, QStringLiteral("INSERT INTO IMAGES (IMAGEID, IMAGEPATH) VALUES ('X1', 'NL13.JPG')")).execute();
    kv::db::Statement(conn, QStringLiteral("INSERT INTO IMAGES (IMAGEID, IMAGEPATH, IMAGEPATHORIG) "
                                           "VALUES ('X2', 'x2.jpg', 'nl14.jpg')"))
        .execute();
    conn.commit();

    const QString folder = dir.filePath(QStringLiteral("beelden"));
    QDir().mkpath(folder);
    QFile taken(folder + QStringLiteral("/nl10.jpg"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    // nl12.jpg is a link to a file never created; it still counts as taken, because 12 is skipped.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("weg.jpg")), folder + QStringLiteral("/nl12.jpg")));

    DbImageIdSource source(conn, folder);
    EXPECT_EQ(source.imageNrPrefix(), QStringLiteral("NL"));
    EXPECT_EQ(source.nextImageIdNr(), 10);
    EXPECT_TRUE(source.imageRowExists(QStringLiteral("NL11")));
    // Row lookup by IMAGEID is case-sensitive, unlike the file names.
    EXPECT_FALSE(source.imageRowExists(QStringLiteral("nl11")));
    int counter = 0;
    QString id, file;
    NewUniqueImageID(QStringLiteral("Beelden postbus"), AuctionImage, counter, id, file, source);
    // 10 is a file, 11 a row, 12 the dangling link, and 13 and 14 are named by rows, so 15 is the
    // first free number.
    EXPECT_EQ(id, QStringLiteral("NL15"));
    EXPECT_EQ(file, folder + QStringLiteral("/nl15.jpg"));
    EXPECT_EQ(counter, 15);
    conn.close();
}

} // namespace
