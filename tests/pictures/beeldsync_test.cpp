// The fetch from the fake picture bank: the lines beside the archive, the filters, the count question, the
// archive update with its files, hostile picture IDs, and an upload that comes back unchanged.

#include "pictures/imagelinesmodel.h"
#include "pictures/ui/beeldsyncform.h"
#include "platform/ui/grid/bandheader.h"
#include "tests/pictures/bankfixture.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTabWidget>

using namespace kv::test;
namespace bank = kv::pictures::bank;

namespace {

// Fixture for the fetch. Besides BankTest's helpers, it writes archive rows that match a bank line
// and reads back which lines a syncer currently shows.
class BeeldSyncTest : public BankTest
{
protected:
    // An archive row equal to line() in every compared column.
    void archiveRowLike(const QString& id)
    {
        // The picture path is the lower-cased id plus .jpg; no file is written for it.
        conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, BEELDUSAGEINDEX, PRODUCTCODE, CATEGORYINDEX, "
                                    "SUBJECTINDEX, DATETAKEN, STARTDATE, ENDDATE, SK1, SK1VALUE, IMAGEPATH) VALUES (:I, 0, "
                                    "123, 4, 4, '2026-12-01 08:30:00', '2026-12-01 09:00:00', '2027-01-31 00:00:00', "
                                    "'S20', '060', :F)"),
                     {{QStringLiteral("I"), id}, {QStringLiteral("F"), id.toLower() + QStringLiteral(".jpg")}});
        conn.commitRetaining();
    }

    // Maps each index in lineIndex to its line and drops the 13-character prefix, so
    // "8700000000001NL3" reads as NL3.
    QStringList shownIds(const kv::pictures::BeeldSyncer& s) const
    {
        QStringList ids;
        for (int i : s.lineIndex())
            ids << s.lines()[size_t(i)].ID.text.mid(13);
        return ids;
    }
};

TEST_F(BeeldSyncTest, OnlyDifferentAndRemarks)
{
    // A line under another prefix with five characteristics, to draw the remarks checked below.
    QJsonObject foreign = line(QStringLiteral("8700000000001NL3"));
    QJsonArray chars;
    for (const char* c : {"S20", "S21", "S22", "S23", "S24"})
        chars.append(QJsonObject{{QStringLiteral("type"), QLatin1String(c)}, {QStringLiteral("value"), QStringLiteral("001")}});
    foreign.insert(QStringLiteral("chars"), chars);
    // Equal to the archive row written for NL4 except for product code 124 against 123.
    QJsonObject changed = line(kCompanyGln + QStringLiteral("NL4"), 124);
    lines({line(kCompanyGln + QStringLiteral("NL1")), line(kCompanyGln + QStringLiteral("NL2")), foreign, changed});
    archiveRowLike(QStringLiteral("NL1")); // equal, and no picture file
    archiveRowLike(QStringLiteral("NL4"));

    auto s = syncer();
    ASSERT_EQ(s->FetchImages(true), 4) << memo.join(u'\n').toStdString();
    EXPECT_EQ(calls(), QStringList{QStringLiteral("FloraHolland GetImage 0")});
    EXPECT_TRUE(memo.contains(QStringLiteral("Totaal ontvangen     4 beelden")));
    EXPECT_EQ(memo.last(), QStringLiteral("Einde ontvangen beelden van FloraHolland"));
    // The totals stand a moment before the box goes and the closing line follows.
    EXPECT_EQ(waits, QList<int>{1500});
    // The pause falls just before the closing line: linesBeforeWait counts every memo line but the
    // last.
    EXPECT_EQ(linesBeforeWait, memo.size() - 1);
    // With the first flag set every line shows; without it NL1, equal to its archive row, drops
    // out.
    s->BuildLineIndex(true, false);
    EXPECT_EQ(s->lineIndex().size(), 4);
    s->BuildLineIndex(false, false);
    EXPECT_EQ(shownIds(*s), (QStringList{QStringLiteral("NL2"), QStringLiteral("NL3"), QStringLiteral("NL4")}));

    // lines()[1] is NL2, which has no archive row. lines()[2] is the foreign line, whose remarks
    // name the prefix twice, the missing row and the five characteristics.
    EXPECT_EQ(s->remarks(s->lines()[1]), QStringList{QStringLiteral("  Niet in archief")});
    EXPECT_EQ(s->remarks(s->lines()[2]),
              (QStringList{QStringLiteral("Beeld ID met EAN ongelijk bedrijfs EAN in instellingen"),
                           QStringLiteral("  Niet in archief"), QStringLiteral("Meer dan 4 Sorteerkenmerken"),
                           QStringLiteral("EAN beeldbank komt niet overeen met uw EAN=8712345678901")}));

    // The grid's columns: the bank's product code in red on the archive side where they differ.
    kv::pictures::TImageLinesDataSource model(*s);
    // Model rows follow the index just built (NL2, NL3, NL4), so NL4 is row 2, and row 1 holds the
    // foreign line, whose Opm cell is its remarks joined by newlines.
    const int nl4 = 2;
    EXPECT_EQ(model.data(model.index(nl4, kv::pictures::TImageLinesDataSource::ImageID)).toString(), QStringLiteral("NL4"));
    EXPECT_EQ(model.data(model.index(nl4, kv::pictures::TImageLinesDataSource::ProductID)).toInt(), 124);
    EXPECT_EQ(model.data(model.index(nl4, kv::pictures::TImageLinesDataSource::ProductIDar)).toInt(), 123);
    // The archive's 123 is red because the bank says 124; the equal category gets no colour at
    // all.
    EXPECT_EQ(model.data(model.index(nl4, kv::pictures::TImageLinesDataSource::ProductIDar), Qt::ForegroundRole)
                  .value<QColor>(),
              QColor(Qt::red));
    EXPECT_FALSE(model.data(model.index(nl4, kv::pictures::TImageLinesDataSource::Categoryar), Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.data(model.index(1, kv::pictures::TImageLinesDataSource::Opm)).toString(),
              s->remarks(s->lines()[2]).join(u'\n'));
    expectLoggedMessagesValid();
}

TEST_F(BeeldSyncTest, OnlyValidAtTen)
{
    // NL1 ended the day before the fixture's clock at 11:00, NL2 the same day at 09:00, and NL3
    // has no end.
    QJsonObject yesterdayLate = line(kCompanyGln + QStringLiteral("NL1"));
    yesterdayLate.insert(QStringLiteral("end"), QStringLiteral("2026-12-13T11:00:00"));
    QJsonObject yesterdayEarly = line(kCompanyGln + QStringLiteral("NL2"));
    yesterdayEarly.insert(QStringLiteral("end"), QStringLiteral("2026-12-13T09:00:00"));
    QJsonObject open = line(kCompanyGln + QStringLiteral("NL3"));
    open.remove(QStringLiteral("end"));
    lines({yesterdayLate, yesterdayEarly, open});
    auto s = syncer();
    ASSERT_EQ(s->FetchImages(true), 3);
    // With the second flag only lines valid at ten that day remain: the 11:00 end and the open one
    // pass, the 09:00 end does not.
    s->BuildLineIndex(true, true);
    EXPECT_EQ(shownIds(*s), (QStringList{QStringLiteral("NL1"), QStringLiteral("NL3")}));
}

TEST_F(BeeldSyncTest, ReceivingProgressLines)
{
    auto s = syncer();
    // 400 KB is under a megabyte, so the first call writes the waiting line and a first dot.
    ASSERT_TRUE(s->receiving(400 * 1024));
    EXPECT_EQ(memo, (QStringList{QStringLiteral("Wacht, ophalen beelden...."), QStringLiteral(".")}));
    // Seven dots make way for new ones.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(s->receiving(10));
    // Six more calls bring the dot line to seven dots, and it is emptied; the next call starts
    // again at one dot.
    EXPECT_EQ(memo.last(), QString());
    ASSERT_TRUE(s->receiving(10));
    EXPECT_EQ(memo.last(), QStringLiteral("."));
    // Crossing the first megabyte.
    ASSERT_TRUE(s->receiving(700 * 1024));
    // 400 KB, 70 bytes and 700 KB add up past 1024 KB, so the dot line becomes "1 Mbytes
    // ontvangen" and a fresh empty dot line follows.
    EXPECT_EQ(memo, (QStringList{QStringLiteral("Wacht, ophalen beelden...."), QStringLiteral("1 Mbytes ontvangen"),
                                 QString()}));
}

TEST_F(BeeldSyncTest, CountQuestion)
{
    struct Case
    {
        int count;
        const char* question; // "" none
    };
    // 50 lines fetch without asking, 51 ask, and 400 ask with the added warning that it may take
    // long.
    const Case cases[] = {{50, ""}, {51, "Er zijn 51 beelden te downloaden van de FloraHolland beeldbank\r\nwilt u doorgaan?"},
                          {400, "wilt u doorgaan? (dit kan lang duren)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        QJsonArray list;
        for (int i = 0; i < c.count; ++i)
            list.append(line(kCompanyGln + QStringLiteral("N%1").arg(i)));
        lines(list);
        const qsizetype before = calls().size();
        if (*c.question)
            dialogs.expect(kv::ui::Button::Yes | kv::ui::Button::No, kv::ui::Button::No, QLatin1String(c.question));
        auto s = syncer();
        const bool fetched = s->ReloadFromBank(false, false);
        EXPECT_EQ(fetched, !*c.question);
        // The count asks for lines only; the pictures follow unless the user said no.
        EXPECT_EQ(calls().size() - before, *c.question ? 1 : 2);
        // Every expected dialog was used up.
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

TEST_F(BeeldSyncTest, ArchiveUpdateTakesLinesAndFiles)
{
    const QString newFile = bankFile(QStringLiteral("new.jpg"), Qt::red);
    const QString oldFile = bankFile(QStringLiteral("old.jpg"), Qt::green);
    const QString codeFile = bankFile(QStringLiteral("code.jpg"), Qt::blue);
    // Five lines: a new id; NL5, already archived, with product 777; a line with only the prefix,
    // stored under its product code 123; an id that climbs out of the folder; and a 17-character
    // id.
    QJsonObject fresh = line(kCompanyGln + QStringLiteral("NL1234"));
    fresh.insert(QStringLiteral("file"), newFile);
    QJsonObject known = line(kCompanyGln + QStringLiteral("NL5"), 777);
    known.insert(QStringLiteral("file"), oldFile);
    QJsonObject byCode = line(kCompanyGln, 123);
    byCode.insert(QStringLiteral("file"), codeFile);
    QJsonObject up = line(kCompanyGln + QStringLiteral("../x"));
    up.insert(QStringLiteral("file"), newFile);
    QJsonObject longer = line(kCompanyGln + QStringLiteral("ABCDEFGHIJKLMNOPQ"));
    longer.insert(QStringLiteral("file"), newFile);
    lines({fresh, known, byCode, up, longer});
    archiveRowLike(QStringLiteral("NL5"));
    // Removing 777 from PRODUCTCODES makes NL5's memo line say "onbekend".
    conn.execute(QStringLiteral("DELETE FROM PRODUCTCODES WHERE PRODUCTCODE = 777"));
    // SETTINGS needs a row before the update can set the prefix and the next number.
    if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM SETTINGS")).toInt() == 0)
        conn.execute(QStringLiteral("INSERT INTO SETTINGS (NEXTIMAGEIDNR) VALUES (1)"));
    conn.execute(QStringLiteral("UPDATE SETTINGS SET IMAGENRPREFIX = 'NL', NEXTIMAGEIDNR = 5000"));
    conn.execute(QStringLiteral("UPDATE OR INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (123, 'Roos') "
                                "MATCHING (PRODUCTCODE)"));
    conn.commitRetaining();
    solidFile(QStringLiteral("nl1234.jpg"), QSize(8, 8), Qt::white); // taken by another picture: never overwritten
    solidFile(QStringLiteral("nl5.jpg"), QSize(8, 8), Qt::white); // NL5's picture, written over by the bank's

    auto s = syncer();
    ASSERT_EQ(s->FetchImages(true), 5);
    s->BuildLineIndex(true, false);
    // The overwrite question for NL5 is answered Yes.
    dialogs.expect(kv::ui::Button::Yes | kv::ui::Button::No | kv::ui::Button::Abort, kv::ui::Button::Yes,
                   QStringLiteral("Te importeren beeld met volgnr NL5 bestaat reeds in uw locale archief."));
    memo.clear();
    s->UpdateArchive({0, 1, 2, 3, 4});
    EXPECT_EQ(dialogs.pending(), 0);

    // Path, product, state, upload count and first characteristic of one archive row.
    auto row = [this](const QString& id) {
        return conn
            .scalar(QStringLiteral("SELECT IMAGEPATH || ' ' || PRODUCTCODE || ' ' || STATUSNLD || ' ' || UPLOADCOUNTFH "
                                   "|| ' ' || TRIM(SK1) || ' ' || TRIM(SK1VALUE) FROM IMAGES WHERE IMAGEID = :I"),
                    {{QStringLiteral("I"), id}})
            .toString();
    };
    // nl1234.jpg belongs to another picture, so the new one is stored as nl1234_1.jpg. NL5 gets
    // nl5_1.jpg the same way, and the prefix-only line is stored as 123.jpg.
    EXPECT_EQ(row(QStringLiteral("NL1234")), QStringLiteral("nl1234_1.jpg 123 2 1 S20 060"));
    EXPECT_EQ(row(QStringLiteral("NL5")), QStringLiteral("nl5_1.jpg 777 2 1 S20 060"));
    EXPECT_EQ(row(QStringLiteral("123")), QStringLiteral("123.jpg 123 2 1 S20 060"));
    EXPECT_TRUE(sameBytes(folder + QStringLiteral("nl1234_1.jpg"), bankDir + newFile));
    EXPECT_TRUE(sameBytes(folder + QStringLiteral("nl5_1.jpg"), bankDir + oldFile));
    EXPECT_TRUE(sameBytes(folder + QStringLiteral("123.jpg"), bankDir + codeFile));
    // NL5's former picture went once NL5 named the bank's.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("nl5.jpg")));
    // The climbing and overlong ids add no rows: three in all.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES")).toInt(), 3);
    // An imported lower number does not bring a used number back.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT NEXTIMAGEIDNR FROM SETTINGS")).toInt(), 5000);
    // Nothing was written as x.jpg in the test directory.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("x.jpg"))));

    // Memo lines are numbered in update order, and the two refused ids also get numbered lines
    // naming them.
    EXPECT_EQ(memo.value(0), QStringLiteral("  1 beeld ID NL1234 met product Roos toegevoegd vanuit FloraHolland"));
    EXPECT_EQ(memo.value(1), QStringLiteral("  2 beeld ID NL5 met product onbekend aangepast vanuit FloraHolland"));
    EXPECT_EQ(memo.value(2), QStringLiteral("  3 beeld ID 123 met product Roos toegevoegd vanuit FloraHolland"));
    EXPECT_TRUE(memo.value(3).contains(QStringLiteral("\"../x\"")));
    EXPECT_TRUE(memo.value(4).contains(QStringLiteral("ABCDEFGHIJKLMNOPQ")));
    EXPECT_EQ(memo.last(), QStringLiteral("3 beelden ontvangen van FloraHolland"));
}

// A characteristic from the bank with a character the database lacks is stored with "?" for it; the memo names
// the picture.
TEST_F(BeeldSyncTest, ACharacteristicTheDatabaseCannotHoldIsStoredAndItsPictureNamed)
{
    QJsonObject fresh = line(kCompanyGln + QStringLiteral("NL77"));
    fresh.insert(QStringLiteral("file"), bankFile(QStringLiteral("new.jpg"), Qt::red));
    fresh.insert(QStringLiteral("chars"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("S20")},
                                                                 {QStringLiteral("value"), QStringLiteral("\u03a96")}}});
    lines({fresh});
    auto s = syncer();
    ASSERT_EQ(s->FetchImages(true), 1);
    s->BuildLineIndex(true, false);
    memo.clear();
    s->UpdateArchive({0});
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT TRIM(SK1VALUE) FROM IMAGES WHERE IMAGEID = 'NL77'")).toString(),
              QStringLiteral("?6"));
    EXPECT_TRUE(memo.contains(QStringLiteral("  1 beeld ID NL77: het teken \"\u03a9\" is opgeslagen als \"?\".")))
        << memo.join(u'\n').toStdString();
}

// Only what decodes as a picture is stored: a line without one says why, and its archive row keeps its
// state. The same picture ID three times in one update leaves one file, the last one.
TEST_F(BeeldSyncTest, OnlyPicturesAreStoredAndOneFilePerId)
{
    // Two line builders: one with inline base64 data, one pointing at a bank file.
    auto withData = [](const QString& id, const QByteArray& data) {
        QJsonObject l = line(kCompanyGln + id);
        l.insert(QStringLiteral("data"), QString::fromLatin1(data));
        return l;
    };
    auto withFile = [](const QString& id, const QString& file) {
        QJsonObject l = line(kCompanyGln + id);
        l.insert(QStringLiteral("file"), file);
        return l;
    };
    const QString red = bankFile(QStringLiteral("rood.jpg"), Qt::red);
    const QString green = bankFile(QStringLiteral("groen.jpg"), Qt::green);
    const QString blue = bankFile(QStringLiteral("blauw.jpg"), Qt::blue);
    // NL7 to NL10 carry data that is no usable picture: bytes of another kind, an HTML page, text
    // that is not base64, and nothing. NL11 comes three times with different files.
    lines({withData(QStringLiteral("NL7"), QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\x00", 10).repeated(40).toBase64()),
           withData(QStringLiteral("NL8"), QByteArray("<html><body>Niet gevonden</body></html>").toBase64()),
           withData(QStringLiteral("NL9"), "!!geen base64!!"),
           withData(QStringLiteral("NL10"), ""),
           withFile(QStringLiteral("NL11"), red), withFile(QStringLiteral("NL11"), green), withFile(QStringLiteral("NL11"), blue)});
    archiveRowLike(QStringLiteral("NL7"));
    // NL7 has an archive row in state 1, whose path and state must survive the update.
    conn.execute(QStringLiteral("UPDATE IMAGES SET STATUSNLD = 1 WHERE IMAGEID = 'NL7'"));
    conn.commitRetaining();
    auto state = [this](const QString& id) {
        return conn.scalar(QStringLiteral("SELECT IMAGEPATH || ' ' || STATUSNLD FROM IMAGES WHERE IMAGEID = :I"),
                           {{QStringLiteral("I"), id}})
            .toString();
    };
    const QString nl7 = state(QStringLiteral("NL7"));

    auto s = syncer();
    ASSERT_EQ(s->FetchImages(true), 7);
    s->BuildLineIndex(true, false);
    // The first NL11 is new; each later one finds it present and asks, so there are two questions,
    // both answered Yes.
    for (int i = 0; i < 2; ++i)
        dialogs.expect(kv::ui::Button::Yes | kv::ui::Button::No | kv::ui::Button::Abort, kv::ui::Button::Yes,
                       QStringLiteral("Te importeren beeld met volgnr NL11 bestaat reeds"));
    memo.clear();
    s->UpdateArchive({0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(dialogs.pending(), 0);

    const char* const reasons[] = {"geen JPEG- of PNG-beeld", "geen JPEG- of PNG-beeld", "ongeldige base64-gegevens",
                                   "geen beeldgegevens"};
    const char* const ids[] = {"NL7", "NL8", "NL9", "NL10"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(ids[i]);
        // The number is right-aligned in three places, as in "  1 beeld ID NL7 ...".
        EXPECT_EQ(memo.value(i), QStringLiteral("%1 beeld ID %2 van FloraHolland bevat geen geldig beeld (%3) en wordt niet "
                                                "overgenomen")
                                     .arg(i + 1, 3)
                                     .arg(QLatin1String(ids[i]), QLatin1String(reasons[i])));
        // A refused id leaves no file, whatever suffix a file might have had.
        EXPECT_TRUE(QDir(folder).entryList({QString::fromLatin1(ids[i]).toLower() + u'*'}).isEmpty());
    }
    EXPECT_EQ(state(QStringLiteral("NL7")), nl7);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE IMAGEID IN ('NL8', 'NL9', 'NL10')")).toInt(), 0);
    const QStringList files = QDir(folder).entryList({QStringLiteral("nl11*")}, QDir::Files);
    // Three NL11 lines leave one file, holding the blue picture's bytes, with its row in state 2.
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    EXPECT_EQ(state(QStringLiteral("NL11")), files.constFirst() + QStringLiteral(" 2"));
    EXPECT_TRUE(sameBytes(folder + files.constFirst(), bankDir + blue));
    EXPECT_EQ(memo.last(), QStringLiteral("3 beelden ontvangen van FloraHolland"));
}

// A picture cut short on its way is refused as a whole: a JPEG that lacks its end (also when an EXIF
// thumbnail inside it has one), and a PNG alike; the whole pictures are stored.
TEST_F(BeeldSyncTest, ACutPictureIsRefused)
{
    // A 320x240 picture with varied pixels gives both encoders real data to write.
    QImage image(QSize(320, 240), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5) % 256, (x * y) % 256));
    // Encodes into memory; a failed save fails the test.
    auto encoded = [&image](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format));
        return bytes;
    };
    const QByteArray jpeg = encoded("JPG");
    const QByteArray png = encoded("PNG");
    // An APP1 segment right after the start that holds a small JPEG of its own, end marker included.
    const QByteArray thumbnail = QByteArray::fromHex("ffd8ffdb0043") + QByteArray(64, '\x10') + QByteArray::fromHex("ffd9");
    QByteArray app1 = QByteArray("Exif\0\0", 6) + thumbnail;
    // The segment length is two big-endian bytes counting themselves and the payload. Prepending
    // the low byte, then the high byte, then the marker yields marker, high, low, payload.
    app1.prepend(char((app1.size() + 2) & 0xff)).prepend(char((app1.size() + 2) >> 8)).prepend(QByteArray::fromHex("ffe1"));
    // The segment goes in right after the first two bytes of the JPEG.
    const QByteArray withThumbnail = jpeg.left(2) + app1 + jpeg.mid(2);
    // Qt still reads the picture with the extra segment, so only cutting makes it invalid.
    ASSERT_FALSE(QImage::fromData(withThumbnail).isNull());

    // Cases: half a JPEG, its first 700 bytes, the thumbnail variant short of its last 200 bytes
    // (the thumbnail's own end marker stays inside), half a PNG, and the two whole pictures.
    const struct
    {
        const char* id;
        QByteArray data;
        bool stored;
    } cases[] = {{"NL20", jpeg.left(jpeg.size() / 2), false},
                 {"NL21", jpeg.left(700), false},
                 {"NL22", withThumbnail.left(withThumbnail.size() - 200), false},
                 {"NL23", png.left(png.size() / 2), false},
                 {"NL24", withThumbnail, true},
                 {"NL25", png, true}};
    QJsonArray list;
    for (const auto& c : cases) {
        QJsonObject l = line(kCompanyGln + QLatin1String(c.id));
        l.insert(QStringLiteral("data"), QString::fromLatin1(c.data.toBase64()));
        list << l;
    }
    lines(list);
    auto s = syncer();
    ASSERT_EQ(s->FetchImages(true), int(std::size(cases)));
    s->BuildLineIndex(true, false);
    memo.clear();
    s->UpdateArchive({0, 1, 2, 3, 4, 5});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QStringList files = QDir(folder).entryList({QString::fromLatin1(c.id).toLower() + u'*'}, QDir::Files);
        EXPECT_EQ(files.size(), c.stored ? 1 : 0);
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE IMAGEID = :I"),
                              {{QStringLiteral("I"), QString::fromLatin1(c.id)}})
                      .toInt(),
                  c.stored ? 1 : 0);
        // Each refused id has a memo line saying why.
        if (!c.stored)
            EXPECT_TRUE(memo.filter(QLatin1String(c.id)).value(0).contains(QStringLiteral("bevat geen geldig beeld")))
                << memo.join(u'|').toStdString();
    }
}

TEST_F(BeeldSyncTest, AnUploadComesBackWithoutDifference)
{
    waiting(QStringLiteral("NL1"), 0);
    waiting(QStringLiteral("NL2"), 0, 1, 2);
    // With these columns set, the pictures come back from the bank equal to the archive.
    conn.execute(QStringLiteral("UPDATE IMAGES SET PKA = NULL, SK1VALUE = '060', STARTDATE = '2026-12-02 07:00:00'"));
    conn.commitRetaining();
    kv::pictures::BeeldSender sender(sendEnvironment(), 0);
    // No bank lines are set up for the fetch; the two it finds are the two sent here.
    ASSERT_TRUE(sender.SendImages());

    auto s = syncer();
    ASSERT_EQ(s->FetchImages(true), 2);
    // Only differences are shown, and there are none.
    s->BuildLineIndex(false, false);
    EXPECT_TRUE(s->lineIndex().isEmpty()) << shownIds(*s).join(u',').toStdString();
    s->BuildLineIndex(true, false);
    EXPECT_EQ(s->lineIndex().size(), 2);
    expectLoggedMessagesValid();
}

TEST_F(BeeldSyncTest, TheWindowShowsTheBankBesideTheArchive)
{
    QJsonObject a = line(kCompanyGln + QStringLiteral("NL1"));
    // 400x300 at 300 by 150 dpi, as the size cell reports below.
    a.insert(QStringLiteral("file"), bankFile(QStringLiteral("a.jpg"), Qt::red, QSize(400, 300), 300, 150));
    QJsonObject b = line(kCompanyGln + QStringLiteral("NL2"), 124);
    b.insert(QStringLiteral("file"), bankFile(QStringLiteral("b.jpg"), Qt::yellow));
    lines({a, b});
    // NL2's archive row has product 123 and its own dark green picture, while the bank says 124.
    archiveRowLike(QStringLiteral("NL2"));
    solidFile(QStringLiteral("nl2.jpg"), QSize(64, 48), Qt::darkGreen);

    kv::pictures::TBeeldSyncForm form(syncEnvironment(), 0);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ophalen beelden van FloraHolland beeldbank"));
    // After loading, the grid tab is visible and current, holding both lines.
    form.ReloadFromBank(true);
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    EXPECT_TRUE(pages->isTabVisible(1));
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(form.grid()->model()->rowCount(), 2);
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text(), QStringLiteral("2 in lijst"));
    EXPECT_TRUE(form.findChild<QAction*>(QStringLiteral("UpdateArchiveAction"))->isEnabled());
    // The picture cells name the whole picture's size and resolution, not the thumbnail's.
    using Lines = kv::pictures::TImageLinesDataSource;
    const QAbstractItemModel* shown = form.grid()->model();
    // The size text is the whole picture's, while the picture itself is scaled to at most 128
    // pixels high.
    EXPECT_EQ(shown->index(0, Lines::Beeld).data(Lines::SizeInfoRole).toString(), QStringLiteral("400x300 300/150 dpi"));
    EXPECT_LE(shown->index(0, Lines::Beeld).data(Lines::PictureRole).value<QImage>().height(), 128);
    EXPECT_TRUE(shown->index(1, Lines::Beeldar).data(Lines::SizeInfoRole).toString().startsWith(QStringLiteral("64x48 ")));
    EXPECT_TRUE(shown->index(0, Lines::Beeldar).data(Lines::SizeInfoRole).isNull()); // no archive row
    // The bank's side and the archive's each under their band, the groups below them.
    EXPECT_EQ(shown->headerData(Lines::Beeld, Qt::Horizontal).toString(), QStringLiteral("Beeldbank\nBeeld\nBeeld"));
    EXPECT_EQ(shown->headerData(Lines::SK1 + 2, Qt::Horizontal).toString(), QStringLiteral("Beeldbank\nKenmerken\nWaarde"));
    EXPECT_EQ(shown->headerData(Lines::Categoryar, Qt::Horizontal).toString(), QStringLiteral("Uw archief\nGegevens\nCategorie"));
    EXPECT_EQ(shown->headerData(Lines::Opmar, Qt::Horizontal).toString(), QStringLiteral("Uw archief\nKenmerken\nOpmerkingen"));
    auto* header = dynamic_cast<kv::ui::BandHeader*>(form.grid()->horizontalHeader());
    ASSERT_NE(header, nullptr);
    // The bank band starts at ImageID and ends on the last pixel of Opm.
    EXPECT_EQ(header->bandRect(Lines::ImageID, 0).left(), header->sectionViewportPosition(Lines::ImageID));
    EXPECT_EQ(header->bandRect(Lines::ImageID, 0).right(),
              header->sectionViewportPosition(Lines::Opm) + header->sectionSize(Lines::Opm) - 1);

    form.findChild<QAction*>(QStringLiteral("OnlyDifferentAction"))->trigger();
    EXPECT_EQ(form.grid()->model()->rowCount(), 2); // NL2 differs in product and picture

    const QString shots = qEnvironmentVariable("KV_TEST_SHOTS");
    if (!shots.isEmpty()) {
        form.resize(1280, 600);
        QDir().mkpath(shots);
        form.grab().save(shots + QStringLiteral("/fetch-window.png"));
        form.grid()->horizontalScrollBar()->setValue(form.grid()->columnViewportPosition(
            kv::pictures::TImageLinesDataSource::Opm) + form.grid()->horizontalScrollBar()->value());
        form.grab().save(shots + QStringLiteral("/fetch-archive-side.png"));
        pages->setCurrentIndex(0);
        form.grab().save(shots + QStringLiteral("/fetch-memo.png"));
        pages->setCurrentIndex(1);
    }

    // The list actions work on the grid's tab only.
    pages->setCurrentIndex(0);
    // On the memo tab the update action is disabled.
    EXPECT_FALSE(form.findChild<QAction*>(QStringLiteral("UpdateArchiveAction"))->isEnabled());
    pages->setCurrentIndex(1);
    // Row 0 is NL1, which has no archive row; updating it brings the table to two rows.
    form.grid()->selectRow(0);
    form.findChild<QAction*>(QStringLiteral("UpdateArchiveAction"))->trigger();
    EXPECT_TRUE(form.memo()->toPlainText().contains(QStringLiteral("1 beelden ontvangen van FloraHolland")));
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES")).toInt(), 2);
    form.close();
}

} // namespace
