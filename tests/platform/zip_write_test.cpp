/*
 * Tests ZipWriter and matchesMask: Windows-style masks, packing a folder tree with include and
 * exclude masks, added in-memory data, duplicate names, every kind of failed write, unwritable
 * targets and kept permissions. Archives are checked with the zipinfo and unzip commands as well
 * as with ZipReader, so both sides agree on names, contents, times and compression. The failure
 * cases require that a failing commit leaves the previous archive byte for byte, with no temporary
 * file beside it.
 */
#include "platform/progress.h"
#include "platform/zip/ziparchive.h"
#include "tests/platform/zip_testutil.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kv::zip;
using kv::test::filesBelow;
using kv::test::readFile;
using kv::test::runTool;
using kv::test::writeFile;

namespace {

// A mask without a slash is matched against the file name alone at any depth, one with slashes
// against the whole path; '*' and '?' work as on Windows, case is ignored, '*.*' matches a name
// without a dot, and the match must cover the whole name.
TEST(ZipMask, WindowsMasksIgnoreCase)
{
    const struct
    {
        const char* path;
        const char* mask;
        bool match;
    } cases[] = {
        {"foto.JPG", "*.jpg", true},
        {"sub/deep/Foto.Png", "*.png", true},
        {"Backup.txt", "Backup.*", true},
        {"backup.ini", "Backup.*", true},
        {"x.edifact", "*.edi*", true},
        {"x.txt", "*.edi*", false},
        {"a.txt.bak", "*.txt", false},
        {"dbase/jqeab.fdb", "JQEAB.FDB", true},
        {"JQEAB.FDB.old", "JQEAB.FDB", false},
        {"zonderpunt", "*.*", true},
        {"ab.txt", "?b.txt", true},
        {"abc.txt", "?b.txt", false},
        {"EABresp/FH/a.txt", "eabresp/*/*.TXT", true},
        {"Orders/a.txt", "eabresp/*/*.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesMask(QString::fromUtf8(c.path), QString::fromUtf8(c.mask)), c.match) << c.path << " " << c.mask;
}

// A backup-like tree: the masks, the exclude and a second pass with a prefix, checked with the real unzip.
TEST(ZipWriter, FolderTreeWithMasksAndExcludesRoundTrips)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("dbase"));
    const QString pics = dir.filePath(QStringLiteral("beelden"));
    const QByteArray big = QByteArray("regel van een bericht\r\n").repeated(5000);
    writeFile(db + QStringLiteral("/JQEAB.FDB"), QByteArray(70000, '\x01'));
    writeFile(db + QStringLiteral("/a.XML"), "<a/>");
    writeFile(db + QStringLiteral("/Backup.txt"), "niet mee");
    writeFile(db + QStringLiteral("/EABresp/FH/x.txt"), big);
    writeFile(db + QStringLiteral("/EDAs/FHA/y.TXT"), "y");
    writeFile(db + QStringLiteral("/Orders/z.txt"), "z");
    writeFile(db + QStringLiteral("/msg.edi01"), "UNB+");
    writeFile(db + QStringLiteral("/other.dat"), "niet mee");
    // A dot file, hidden on Unix; the expected list shows it is still packed.
    writeFile(db + QStringLiteral("/Orders/.verborgen.txt"), "h");
    writeFile(pics + QStringLiteral("/p.JPG"), QByteArray(3000, '\xff'));
    writeFile(pics + QStringLiteral("/sub/q.png"), QByteArray(10, '\x89'));
    writeFile(pics + QStringLiteral("/notes.txt"), "niet mee");
    // A named pipe matching *.txt: opening it for reading would block, and the expected list shows
    // it is skipped.
    ASSERT_EQ(::mkfifo(QFile::encodeName(db + QStringLiteral("/EABresp/pijp.txt")).constData(), 0600), 0); // never read
    const QDateTime stamp(QDate(2024, 3, 5), QTime(14, 30, 20));
    {
        QFile f(db + QStringLiteral("/Orders/z.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    // The archive lies inside the folder it packs: it must not pack itself.
    const QString archive = db + QStringLiteral("/EABbu_test.ebu");
    // The archive path lies inside db and matches '*.ebu', yet it must not appear in its own
    // listing.
    ZipWriter w(archive);
    // Seven files: JQEAB.FDB, x.txt, y.TXT, .verborgen.txt, z.txt, msg.edi01 and a.XML; Backup.txt
    // is dropped by the exclude, other.dat matches no mask, and the pipe and the archive itself
    // are skipped.
    EXPECT_EQ(w.addFiles(db, {QStringLiteral("JQEAB.FDB"), QStringLiteral("*.txt"), QStringLiteral("*.edi*"),
                              QStringLiteral("*.xml"), QStringLiteral("*.ebu")},
                         {QStringLiteral("Backup.*")}),
              7);
    // addData returns true when the name is accepted.
    EXPECT_TRUE(w.addData(QStringLiteral("JQDBase.ini"), "[DBase]\r\nVersion=10.1.11.0\r\n"));
    // The prefix places the pictures under beelden/ and keeps sub/q.png's folder; notes.txt
    // matches neither mask.
    EXPECT_EQ(w.addFiles(pics, {QStringLiteral("*.jpg"), QStringLiteral("*.png")}, {}, QStringLiteral("beelden/")), 2);
    kv::HeadlessProgress progress;
    const ZipResult r = w.commit(&progress);
    ASSERT_EQ(r.outcome, Outcome::Ok) << r.message.toStdString();
    // Progress stands at 100 after a successful commit.
    EXPECT_DOUBLE_EQ(progress.position(), 100.0);

    const QStringList expected = {
        QStringLiteral("EABresp/FH/x.txt"), QStringLiteral("EDAs/FHA/y.TXT"), QStringLiteral("JQDBase.ini"),
        QStringLiteral("JQEAB.FDB"),        QStringLiteral("Orders/.verborgen.txt"), QStringLiteral("Orders/z.txt"),
        QStringLiteral("a.XML"),            QStringLiteral("beelden/p.JPG"),  QStringLiteral("beelden/sub/q.png"),
        QStringLiteral("msg.edi01"),
    };
    // zipinfo -1 prints one entry name per line.
    const kv::test::ToolRun listing = runTool(QStringLiteral("zipinfo"), {QStringLiteral("-1"), archive});
    ASSERT_EQ(listing.exitCode, 0) << listing.output.toStdString();
    QStringList listed = listing.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    listed.sort();
    EXPECT_EQ(listed, expected);
    const kv::test::ToolRun test = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    EXPECT_TRUE(test.output.contains(QStringLiteral("No errors detected")));
    // Deflated at zlib's normal level: the repetitive message shrinks, without the best level's cost.
    const QString details =
        runTool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), archive, QStringLiteral("EABresp/FH/x.txt")}).output;
    EXPECT_TRUE(details.contains(QStringLiteral("deflated")));
    // zipinfo names the deflation sub-type; 'normal' rules out both the fastest and the best
    // levels.
    EXPECT_TRUE(details.contains(QRegularExpression(QStringLiteral("compression sub-type \\(deflation\\): +normal"))))
        << details.toStdString();

    // What the real unzip extracts is what we packed, the stored time included.
    const QString out = dir.filePath(QStringLiteral("uit"));
    ASSERT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), out}).exitCode, 0);
    EXPECT_EQ(readFile(out + QStringLiteral("/EABresp/FH/x.txt")), big);
    EXPECT_EQ(readFile(out + QStringLiteral("/JQDBase.ini")), QByteArray("[DBase]\r\nVersion=10.1.11.0\r\n"));
    EXPECT_EQ(readFile(out + QStringLiteral("/beelden/p.JPG")), QByteArray(3000, '\xff'));
    EXPECT_LE(qAbs(QFileInfo(out + QStringLiteral("/Orders/z.txt")).lastModified().secsTo(stamp)), 2);

    // And our own reader agrees, sizes and times included.
    ZipReader reader(archive);
    ASSERT_EQ(reader.entries().size(), expected.size());
    // A name with backslash separators still finds the entry stored with slashes.
    const ZipEntry& x = reader.entries().at(reader.indexOf(QStringLiteral("EABresp\\FH\\x.txt")));
    EXPECT_EQ(x.size, big.size());
    // The repeated text packs to under a tenth: 23 bytes times 5000 is 115000, so it must be below
    // 11500.
    EXPECT_LT(x.compressedSize, x.size / 10);
    // With Qt::CaseInsensitive a differently cased name finds Orders/z.txt.
    const ZipEntry& z = reader.entries().at(reader.indexOf(QStringLiteral("orders/Z.TXT"), Qt::CaseInsensitive));
    EXPECT_LE(qAbs(z.modified.secsTo(stamp)), 2);
    EXPECT_EQ(reader.read(QStringLiteral("JQEAB.FDB")), QByteArray(70000, '\x01'));
    // No archive.tmp is left beside the archive, and no other file in db starts with the archive's
    // name.
    EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral(".tmp")));
    EXPECT_EQ(QDir(db).entryList({QStringLiteral("EABbu_test.ebu*")}, QDir::Files), QStringList{QStringLiteral("EABbu_test.ebu")});
}

// addData cleans './a.txt' to 'a.txt' and refuses it as a duplicate; the commit turns that into a
// warning with one detail naming the file and keeps the first data.
TEST(ZipWriter, DuplicateNameIsAWarningAndKeepsTheFirst)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    ZipWriter w(archive);
    EXPECT_TRUE(w.addData(QStringLiteral("a.txt"), "eerste"));
    EXPECT_FALSE(w.addData(QStringLiteral("./a.txt"), "tweede"));
    const ZipResult r = w.commit();
    EXPECT_EQ(r.outcome, Outcome::Warning);
    EXPECT_FALSE(r.message.isEmpty());
    ASSERT_EQ(r.details.size(), 1);
    EXPECT_TRUE(r.details.first().contains(QStringLiteral("a.txt")));
    EXPECT_EQ(ZipReader(archive).read(QStringLiteral("a.txt")), QByteArray("eerste"));
}

// Every way a write can fail: the result is fatal and the earlier archive stays byte for byte, with no
// temporary file left beside it.
TEST(ZipWriter, FailedWriteLeavesThePreviousArchiveUntouched)
{
    // Each case prepares w differently, and every one must end fatal with the earlier archive
    // unchanged.
    const struct
    {
        const char* what;
        std::function<void(ZipWriter&, const QString& folder)> act;
    } cases[] = {
        {"source file missing",
         [](ZipWriter& w, const QString& folder) {
             // A missing source is refused at once, yet the commit still has to fail.
             EXPECT_FALSE(w.addFile(folder + QStringLiteral("/weg.txt"), QStringLiteral("weg.txt")));
         }},
        {"source file removed before the write",
         [](ZipWriter& w, const QString& folder) {
             writeFile(folder + QStringLiteral("/src/kort.txt"), "even");
             EXPECT_TRUE(w.addFile(folder + QStringLiteral("/src/kort.txt"), QStringLiteral("kort.txt")));
             // addFile accepted the file, so its removal only shows when the commit reads it.
             QFile::remove(folder + QStringLiteral("/src/kort.txt"));
         }},
        {"source folder missing",
         [](ZipWriter& w, const QString& folder) {
             // Adding nothing from a missing folder is not turned into an empty archive; the
             // commit fails.
             EXPECT_EQ(w.addFiles(folder + QStringLiteral("/nergens"), {QStringLiteral("*.*")}), 0);
         }},
        {"nothing matches the masks",
         [](ZipWriter& w, const QString& folder) {
             writeFile(folder + QStringLiteral("/src/a.dat"), "a");
             // Zero matching files also make the commit fail rather than write an empty archive.
             EXPECT_EQ(w.addFiles(folder + QStringLiteral("/src"), {QStringLiteral("*.txt")}), 0);
         }},
        {"unsafe entry name",
         [](ZipWriter& w, const QString&) { EXPECT_FALSE(w.addData(QStringLiteral("../a.txt"), "a")); }},
        {"cancelled by the user",
         [](ZipWriter& w, const QString&) { EXPECT_TRUE(w.addData(QStringLiteral("a.txt"), QByteArray(200000, 'a'))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("lijst.abl"));
        {
            ZipWriter first(archive);
            first.addData(QStringLiteral("Lijst.FDB"), "oude inhoud");
            ASSERT_EQ(first.commit().outcome, Outcome::Ok);
        }
        const QByteArray before = readFile(archive);

        ZipWriter w(archive);
        c.act(w, dir.path());
        kv::HeadlessProgress progress;
        progress.cancel();
        // Only the cancel case passes the already-cancelled progress; every other case commits
        // without one.
        const ZipResult r = w.commit(QByteArray(c.what) == "cancelled by the user" ? &progress : nullptr);
        EXPECT_EQ(r.outcome, Outcome::Fatal);
        EXPECT_FALSE(r.succeeded());
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_EQ(readFile(archive), before);
        // The folder holds only the archive, so no temporary or partial file survives.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("lijst.abl")});
    }
}

// A folder standing where the archive should go and a path under folders that do not exist both
// fail: addData already returns false, and the commit reports the write message.
TEST(ZipWriter, ImpossibleTargetIsFatal)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("map.abl"));
    for (const QString& target : {dir.filePath(QStringLiteral("map.abl")), dir.filePath(QStringLiteral("geen/map/x.abl"))}) {
        ZipWriter w(target);
        EXPECT_FALSE(w.addData(QStringLiteral("a.txt"), "a"));
        const ZipResult r = w.commit();
        EXPECT_EQ(r.outcome, Outcome::Fatal) << target.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("kan niet worden geschreven"))) << r.message.toStdString();
    }
    EXPECT_EQ(filesBelow(dir.path()), QStringList());
    // The writer does not create the missing parent folders.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("geen"))));
}

TEST(ZipWriter, ReplacingKeepsTheOldPermissions)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("b.ebu"));
    writeFile(archive, "oud");
    // Owner read and write only; replacing the archive must not widen this to group or others.
    QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ZipWriter w(archive);
    w.addData(QStringLiteral("a.txt"), "a");
    ASSERT_EQ(w.commit().outcome, Outcome::Ok);
    const QFileDevice::Permissions p = QFileInfo(archive).permissions();
    EXPECT_TRUE(p.testFlag(QFileDevice::ReadOwner) && p.testFlag(QFileDevice::WriteOwner));
    EXPECT_FALSE(p & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

} // namespace
