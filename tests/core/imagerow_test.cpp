// The one builder of new picture rows.
#include "tests/core/aflevdmod_fixture.h"

#include "core/dmod/aflevdmod.h"
#include "core/dmod/imagerow.h"
#include "core/settings/picturekeys.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <functional>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// Fixture built on the shared AflevDMod set-up; its tests write picture rows through the module
// and read them back with plain SQL on the same connection.
class ImageRowTest : public AflevDModTest
{
protected:
    // Reads one column of the IMAGES row whose IMAGEID is id. The field name is pasted into the
    // SQL text rather than bound, so only the fixed column names written in these tests are passed
    // to it.
    QVariant column(const QString& id, const char* field)
    {
        return conn.scalar(QStringLiteral("SELECT %1 FROM IMAGES WHERE IMAGEID = :I").arg(QLatin1String(field)),
                           {{QStringLiteral("I"), id}});
    }
};

// Checks that AppendImageRow stores exactly the given fields, trims the text ones, and leaves
// status, upload and lot columns to their defaults or null.
TEST_F(ImageRowTest, WritesWhatItIsGivenAndLeavesTheRestToTheModule)
{
    // With a standard validity of 10 days, the row's end date is expected to lie exactly 10 days
    // after its start date.
    reg->write(keys::ImageStdDaysValid, 10);
    core::NewImageRow row;
    row.imageId = QStringLiteral("XX0001");
    row.path = QStringLiteral("xx0001.jpg");
    row.usage = 1; // a logo: the path comes first, so it gets the standard end date as well
    row.productCode = 1234;
    row.category = 4;
    row.subject = -1;
    row.comment = QStringLiteral("  Voorkant  ");
    // The sk arrays are indexed from zero: entry 1 is expected in SK2, and SK1 stays null.
    row.sk[1] = QStringLiteral("S20");
    row.skValue[1] = QStringLiteral(" 060 ");
    row.countPerUnit = 10;
    row.sendPlantion = true;
    ASSERT_TRUE(core::AppendImageRow(*mod, row));
    // Committed before the reads so that the checks see the row as the table holds it.
    conn.commitRetaining();

    const QString id = row.imageId;
    EXPECT_EQ(column(id, "IMAGEPATH").toString().trimmed(), QStringLiteral("xx0001.jpg"));
    // No pathOrig was given, so the original-path column stays null.
    EXPECT_TRUE(column(id, "IMAGEPATHORIG").isNull());
    EXPECT_EQ(column(id, "BEELDUSAGEINDEX").toInt(), 1);
    EXPECT_EQ(column(id, "PRODUCTCODE").toInt(), 1234);
    EXPECT_EQ(column(id, "CATEGORYINDEX").toInt(), 4);
    EXPECT_EQ(column(id, "SUBJECTINDEX").toInt(), -1);
    EXPECT_EQ(column(id, "COMMENT").toString(), QStringLiteral("Voorkant"));
    // The unused first slot yields null, not an empty string.
    EXPECT_TRUE(column(id, "SK1").isNull());
    EXPECT_EQ(column(id, "SK2").toString().trimmed(), QStringLiteral("S20"));
    EXPECT_EQ(column(id, "SK2VALUE").toString(), QStringLiteral("060"));
    EXPECT_EQ(column(id, "AANTALPEREENHEID").toInt(), 10);
    // sendPlantion alone was set, so only STATUSPLANTION becomes 1. The other status stays null,
    // the upload count starts at 0 and PARTIJNR stays null.
    EXPECT_TRUE(column(id, "STATUSNLD").isNull());
    EXPECT_EQ(column(id, "STATUSPLANTION").toInt(), 1);
    EXPECT_EQ(column(id, "UPLOADCOUNTFH").toInt(), 0);
    EXPECT_TRUE(column(id, "PARTIJNR").isNull());
    const QDateTime start = column(id, "STARTDATE").toDateTime();
    const QDateTime end = column(id, "ENDDATE").toDateTime();
    ASSERT_TRUE(start.isValid());
    EXPECT_EQ(start.daysTo(end), 10);
}

// A second row with an id that already exists must throw DbError with the module's message. It
// must also leave the table out of edit state and keep a single row.
TEST_F(ImageRowTest, ADuplicateIdCancelsTheRowAndSaysSo)
{
    core::NewImageRow row;
    row.imageId = QStringLiteral("XX0002");
    row.path = QStringLiteral("xx0002.jpg");
    row.usage = 2;
    ASSERT_TRUE(core::AppendImageRow(*mod, row));
    // Only the path changes, so the clash comes from the id alone.
    row.path = QStringLiteral("xx0002_1.jpg");
    try {
        core::AppendImageRow(*mod, row);
        // Reached only if the second append did not throw.
        ADD_FAILURE() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Beeld volgnummer bestaat reeds."));
    }
    // The refused row must not leave the dataset half inserted.
    EXPECT_FALSE(mod->tbImages().isEditing());
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE IMAGEID = 'XX0002'")).toInt(), 1);
}

// A file of the picture folder named in capitals keeps its own name, which its row holds as it is, whatever
// holds its lower-case name (nothing, a link to nothing, a row); nothing outside the folder is made.
TEST_F(ImageRowTest, AFileKeepsItsOwnNameWhenItsRowCanHoldIt)
{
    // The trailing slash lets file names be appended directly.
    const QString folder = m_dir.filePath(QStringLiteral("beelden")) + u'/';
    const QString outside = m_dir.filePath(QStringLiteral("buiten")) + u'/';
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(outside));
    // Each case sets up, through hold, what occupies the lower-case name before the call. stored
    // is the name the row is then expected to hold.
    const struct
    {
        const char* what;
        std::function<void()> hold;
        const char* stored;
    } cases[] = {
        {"free", [] {}, "NL9.JPG"},
        {"a link to nothing",
         [&] { ASSERT_TRUE(QFile::link(outside + QStringLiteral("weg.jpg"), folder + QStringLiteral("nl9.jpg"))); },
         "NL9.JPG"},
        {"a row without its file",
         [&] {
             // A row names the lower-case file although no such file exists in the folder.
             conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, IMAGEPATH) VALUES ('HOUDER', 'nl9.jpg')"));
             conn.commitRetaining();
         },
         "NL9.JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty table and an empty folder. System is listed too, so that
        // a link whose target is gone is found and removed.
        conn.execute(QStringLiteral("DELETE FROM IMAGES"));
        conn.commitRetaining();
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QFile::remove(folder + name));
        // The link's target is removed, so the final check shows that nothing was written through
        // the link.
        QFile::remove(outside + QStringLiteral("weg.jpg"));
        QFile file(folder + QStringLiteral("NL9.JPG"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("beeld");
        file.close();
        c.hold();

        // StoredPictureName gets the file's full path, the folder and the connection, and returns
        // the name a row should hold. In every case here the capitalised name comes back
        // unchanged.
        const QString stored = core::StoredPictureName(folder + QStringLiteral("NL9.JPG"), folder, &conn);
        EXPECT_EQ(stored, QLatin1String(c.stored));
        QFile kept(folder + stored);
        // The file under the returned name still has the bytes written above, so it was neither
        // replaced nor emptied.
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("beeld"));
        // If the link had been followed, this file would exist outside the folder.
        EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("weg.jpg")));
    }
}

// A row never holds a file name other than the file's own: one its column cannot hold is refused before the row
// is made, and a file named so is renamed to one it can hold (a free one).
TEST_F(ImageRowTest, AFileNameTheColumnCannotHoldIsNeverStored)
{
    // These two names are expected to be refused by the column, so AppendImageRow must throw
    // before any row exists.
    for (const char* name : {"łąka.jpg", " tulp.jpg"}) {
        SCOPED_TRACE(name);
        core::NewImageRow row;
        row.imageId = QStringLiteral("XX0003");
        row.path = QStringLiteral("xx0003.jpg");
        row.pathOrig = QString::fromUtf8(name);
        // The bad name is tried first as path and then, swapped back, as pathOrig. Both attempts
        // must throw UnstorableTextError and leave the dataset out of edit state.
        std::swap(row.path, row.pathOrig);
        EXPECT_THROW(core::AppendImageRow(*mod, row), db::UnstorableTextError);
        EXPECT_FALSE(mod->tbImages().isEditing());
        std::swap(row.path, row.pathOrig);
        EXPECT_THROW(core::AppendImageRow(*mod, row), db::UnstorableTextError);
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES")).toInt(), 0);
    }

    const QString folder = m_dir.filePath(QStringLiteral("namen")) + u'/';
    ASSERT_TRUE(QDir().mkpath(folder));
    // This row takes laka.jpg, so the first name below has to get a free variant.
    conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, IMAGEPATH) VALUES ('HOUDER', 'laka.jpg')"));
    conn.commitRetaining();
    for (const char* name : {"Łąka.JPG", "Róża ✿.jpg"}) {
        QFile file(folder + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file's content is its own name, so the read-back below proves which file was
        // renamed.
        file.write(name);
    }
    const struct
    {
        const char* name;
        const char* stored; // "laka.jpg" is a row's
    } cases[] = {{"Łąka.JPG", "laka_1.jpg"}, {"Róża ✿.jpg", "róza _.jpg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stored = core::StoredPictureName(folder + QString::fromUtf8(c.name), folder, &conn);
        EXPECT_EQ(stored, QString::fromUtf8(c.stored));
        QFile kept(folder + stored);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The kept file holds the bytes of its original name, so it was renamed rather than copied
        // into a new file.
        EXPECT_EQ(kept.readAll(), QByteArray(c.name));
    }
}

} // namespace

namespace {

// Every column of picture row id as conn reads it.
QVariantList pictureRow(db::Connection& conn, const QString& id)
{
    // The column list comes from the module itself, so the query reads exactly the columns the
    // module writes back.
    const QStringList& columns = core::AflevDMod::PictureRowColumns();
    db::Statement q(conn, QStringLiteral("SELECT %1 FROM IMAGES WHERE IMAGEID = :I").arg(columns.join(u',')));
    q.bind(QStringLiteral("I"), id);
    q.execute();
    QVariantList values;
    // If no row has this id, the loop is skipped and the list is empty; the later tests use this
    // as "row gone".
    if (q.next())
        for (int i = 0; i < columns.size(); ++i)
            values << (q.value(i).isNull() ? QVariant() : q.value(i).variant());
    return values;
}

} // namespace

// A picture made while a note is edited stays in the archive when the edit is undone, every column as the edit
// left it; one the edit took out again goes, with its file, and so does the new note. The columns written again
// are every column the table has.
TEST_F(ImageRowTest, APictureMadeInAnUndoneEditStaysAsTheEditLeftIt)
{
    // The table's own column names come from the database's system table. The test requires
    // PictureRowColumns to match them exactly, neither fewer nor more.
    QSet<QString> table;
    db::Statement fields(conn, QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE "
                                              "RDB$RELATION_NAME = 'IMAGES'"));
    fields.execute();
    while (fields.next())
        table.insert(fields.value(0).asString().trimmed());
    const QStringList& columns = core::AflevDMod::PictureRowColumns();
    EXPECT_EQ(table, QSet<QString>(columns.cbegin(), columns.cend()));

    // The prefix and next number make the two new pictures NL7 and NL8.
    conn.execute(QStringLiteral("UPDATE SETTINGS SET IMAGENRPREFIX = 'NL', NEXTIMAGEIDNR = 7"));
    conn.commitRetaining();
    mod->OpenWorkDatasets();
    mod->setCurrentVeilingNr(4);
    mod->setEditingExisting(false);
    // Starts a new note in an edit session on auction number 4.
    ASSERT_TRUE(mod->NewAVB());
    const QString folder = mod->picturesFolder();
    for (const char* name : {"nl7.jpg", "nl7_orig.jpg", "nl8.jpg"}) {
        QFile f(QDir(folder).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    // Both rows are appended inside the open edit; only NL7 gets an original file.
    for (const char* id : {"NL7", "NL8"}) {
        core::NewImageRow row;
        row.imageId = QLatin1String(id);
        row.path = QString::fromLatin1(id).toLower() + QStringLiteral(".jpg");
        if (row.imageId == QLatin1String("NL7"))
            row.pathOrig = QStringLiteral("nl7_orig.jpg");
        row.sendFloraHolland = true;
        ASSERT_TRUE(core::AppendImageRow(*mod, row));
    }
    // Every column a value of its own; then the edit takes NL8 out again.
    conn.execute(QStringLiteral(
        "UPDATE IMAGES SET SUPPLIEREAN = 8712345678901, CATEGORYINDEX = 1, SUBJECTINDEX = 2, PRODUCTCODE = 100, "
        "DATETAKEN = '2026-03-01 10:11:12', ABVOLGNR = '000101', PARTIJNR = 3, SK1 = 'S20', SK1VALUE = '040', "
        "SK1MAX = '60', SK2 = 'S21', SK2VALUE = '001', SK2MAX = '002', SK3 = 'S22', SK3VALUE = '003', SK3MAX = '004', "
        "SK4 = 'S23', SK4VALUE = '005', SK4MAX = '006', STATUSNLD = 2, STATUSPLANTION = 1, COMMENT = 'Voorkant', "
        "STARTDATE = '2026-03-01 00:00:00', ENDDATE = '2026-04-01 00:00:00', UPLOADCOUNTFH = 3, "
        "UPLOADCOUNTPLANTION = 4, AANTALPEREENHEID = 50, FUSTCODE = 575, PKA = 'A', PKB = 'B', PKC = 'C', "
        "KEURCODE1 = 'K1', KEURCODE2 = 'K2', INFOCODE = 'I', SNELCODE = 'SN1' WHERE IMAGEID = 'NL7'"));
    // NL8 is taken out again within the same edit.
    conn.execute(QStringLiteral("DELETE FROM IMAGES WHERE IMAGEID = 'NL8'"));
    const QVariantList edited = pictureRow(conn, QStringLiteral("NL7"));
    // Every column must be non-null here, so the comparison after the undo shows each column was
    // written back, not left at a default.
    for (int i = 0; i < edited.size(); ++i)
        EXPECT_FALSE(edited[i].isNull()) << columns[i].toStdString();

    // false ends the edit session without keeping the note.
    mod->EndEditSession(false);
    // A separate connection sees only what was committed.
    auto other = connect();
    EXPECT_EQ(pictureRow(*other, QStringLiteral("NL7")), edited);
    EXPECT_TRUE(pictureRow(*other, QStringLiteral("NL8")).isEmpty());
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 0);
    // Worked number: 7 and 8 were handed out, so the next number stays 9 even after the undo.
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT NEXTIMAGEIDNR FROM SETTINGS")).toInt(), 9);
    // nl8.jpg went with its row, while NL7's two files stay.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"nl7.jpg", "nl7_orig.jpg"}));
}
