// The one builder of new picture rows.
#include "tests/core/aflevdmod_fixture.h"

#include "core/dmod/aflevdmod.h"
#include "core/dmod/imagerow.h"
#include "core/settings/picturekeys.h"
#include "platform/db/dberror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

class ImageRowTest : public AflevDModTest
{
protected:
    QVariant column(const QString& id, const char* field)
    {
        return conn.scalar(QStringLiteral("SELECT %1 FROM IMAGES WHERE IMAGEID = :I").arg(QLatin1String(field)),
                           {{QStringLiteral("I"), id}});
    }
};

TEST_F(ImageRowTest, WritesWhatItIsGivenAndLeavesTheRestToTheModule)
{
    reg->write(keys::ImageStdDaysValid, 10);
    core::NewImageRow row;
    row.imageId = QStringLiteral("XX0001");
    row.path = QStringLiteral("xx0001.jpg");
    row.usage = 1; // a logo: the path comes first, so it gets the standard end date as well
    row.productCode = 1234;
    row.category = 4;
    row.subject = -1;
    row.comment = QStringLiteral("  Voorkant  ");
    row.sk[1] = QStringLiteral("S20");
    row.skValue[1] = QStringLiteral(" 060 ");
    row.countPerUnit = 10;
    row.sendPlantion = true;
    ASSERT_TRUE(core::AppendImageRow(*mod, row));
    conn.commitRetaining();

    const QString id = row.imageId;
    EXPECT_EQ(column(id, "IMAGEPATH").toString().trimmed(), QStringLiteral("xx0001.jpg"));
    EXPECT_TRUE(column(id, "IMAGEPATHORIG").isNull());
    EXPECT_EQ(column(id, "BEELDUSAGEINDEX").toInt(), 1);
    EXPECT_EQ(column(id, "PRODUCTCODE").toInt(), 1234);
    EXPECT_EQ(column(id, "CATEGORYINDEX").toInt(), 4);
    EXPECT_EQ(column(id, "SUBJECTINDEX").toInt(), -1);
    EXPECT_EQ(column(id, "COMMENT").toString(), QStringLiteral("Voorkant"));
    EXPECT_TRUE(column(id, "SK1").isNull());
    EXPECT_EQ(column(id, "SK2").toString().trimmed(), QStringLiteral("S20"));
    EXPECT_EQ(column(id, "SK2VALUE").toString(), QStringLiteral("060"));
    EXPECT_EQ(column(id, "AANTALPEREENHEID").toInt(), 10);
    EXPECT_TRUE(column(id, "STATUSNLD").isNull());
    EXPECT_EQ(column(id, "STATUSPLANTION").toInt(), 1);
    EXPECT_EQ(column(id, "UPLOADCOUNTFH").toInt(), 0);
    EXPECT_TRUE(column(id, "PARTIJNR").isNull());
    const QDateTime start = column(id, "STARTDATE").toDateTime();
    const QDateTime end = column(id, "ENDDATE").toDateTime();
    ASSERT_TRUE(start.isValid());
    EXPECT_EQ(start.daysTo(end), 10);
}

TEST_F(ImageRowTest, ADuplicateIdCancelsTheRowAndSaysSo)
{
    core::NewImageRow row;
    row.imageId = QStringLiteral("XX0002");
    row.path = QStringLiteral("xx0002.jpg");
    row.usage = 2;
    ASSERT_TRUE(core::AppendImageRow(*mod, row));
    row.path = QStringLiteral("xx0002_1.jpg");
    try {
        core::AppendImageRow(*mod, row);
        ADD_FAILURE() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Beeld volgnummer bestaat reeds."));
    }
    EXPECT_FALSE(mod->tbImages().isEditing());
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE IMAGEID = 'XX0002'")).toInt(), 1);
}

// A file of the picture folder named in capitals keeps its own name, which its row holds as it is, whatever
// holds its lower-case name (nothing, a link to nothing, a row); nothing outside the folder is made.
TEST_F(ImageRowTest, AFileKeepsItsOwnNameWhenItsRowCanHoldIt)
{
    const QString folder = m_dir.filePath(QStringLiteral("beelden")) + u'/';
    const QString outside = m_dir.filePath(QStringLiteral("buiten")) + u'/';
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(outside));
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
             conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, IMAGEPATH) VALUES ('HOUDER', 'nl9.jpg')"));
             conn.commitRetaining();
         },
         "NL9.JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn.execute(QStringLiteral("DELETE FROM IMAGES"));
        conn.commitRetaining();
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            ASSERT_TRUE(QFile::remove(folder + name));
        QFile::remove(outside + QStringLiteral("weg.jpg"));
        QFile file(folder + QStringLiteral("NL9.JPG"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("beeld");
        file.close();
        c.hold();

        const QString stored = core::StoredPictureName(folder + QStringLiteral("NL9.JPG"), folder, &conn);
        EXPECT_EQ(stored, QLatin1String(c.stored));
        QFile kept(folder + stored);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("beeld"));
        EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("weg.jpg")));
    }
}

// A row never holds a file name other than the file's own: one its column cannot hold is refused before the row
// is made, and a file named so is renamed to one it can hold (a free one).
TEST_F(ImageRowTest, AFileNameTheColumnCannotHoldIsNeverStored)
{
    for (const char* name : {"łąka.jpg", " tulp.jpg"}) {
        SCOPED_TRACE(name);
        core::NewImageRow row;
        row.imageId = QStringLiteral("XX0003");
        row.path = QStringLiteral("xx0003.jpg");
        row.pathOrig = QString::fromUtf8(name);
        std::swap(row.path, row.pathOrig);
        EXPECT_THROW(core::AppendImageRow(*mod, row), db::UnstorableTextError);
        EXPECT_FALSE(mod->tbImages().isEditing());
        std::swap(row.path, row.pathOrig);
        EXPECT_THROW(core::AppendImageRow(*mod, row), db::UnstorableTextError);
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES")).toInt(), 0);
    }

    const QString folder = m_dir.filePath(QStringLiteral("namen")) + u'/';
    ASSERT_TRUE(QDir().mkpath(folder));
    conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, IMAGEPATH) VALUES ('HOUDER', 'laka.jpg')"));
    conn.commitRetaining();
    for (const char* name : {"Łąka.JPG", "Róża ✿.jpg"}) {
        QFile file(folder + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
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
        EXPECT_EQ(kept.readAll(), QByteArray(c.name));
    }
}

} // namespace
