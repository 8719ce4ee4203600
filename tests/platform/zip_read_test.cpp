/*
 * Tests ZipReader and safeRelativePath against archives made by the zip command, by Python's
 * zipfile, by ZipWriter and by editing archive bytes directly. They cover listing entries, reading
 * one entry into memory, extracting all or a selection, overwrite rules, entry times, names and
 * links that would leave the target folder, foreign or damaged files, and cancellation. Each test
 * works in its own QTemporaryDir and judges the outcome, message, details, written list and the
 * files left on disk through the zip_testutil helpers.
 */
#include "platform/progress.h"
#include "platform/zip/ziparchive.h"
#include "tests/platform/zip_testutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::zip;
using kv::test::filesBelow;
using kv::test::readFile;
using kv::test::runTool;
using kv::test::writeFile;

namespace {

// Each name maps to its cleaned relative path, or to an empty string when refused: backslashes
// become slashes, '.' parts and doubled slashes vanish, a trailing slash is dropped, and any '..'
// part, absolute path, UNC path or drive letter is refused, while '..a' and 'b..' stay ordinary
// names.
TEST(ZipNames, SafeRelativePath)
{
    const struct
    {
        const char* name;
        const char* safe; // empty: refused
    } cases[] = {
        {"a.txt", "a.txt"},
        {"EABresp/FH/x.txt", "EABresp/FH/x.txt"},
        {"EABresp\\FH\\x.txt", "EABresp/FH/x.txt"},
        {"./a//b/./c.txt", "a/b/c.txt"},
        {"map/", "map"},
        {"..a/b..", "..a/b.."},
        {"../evil.txt", ""},
        {"a/../../evil.txt", ""},
        {"a/../b.txt", ""},
        {"a\\..\\..\\b.txt", ""},
        {"..", ""},
        {"/etc/passwd", ""},
        {"\\\\server\\share\\x", ""},
        {"C:/evil.txt", ""},
        {"c:evil.txt", ""},
        {"", ""},
        {"./", ""},
    };
    for (const auto& c : cases) {
        QString reason;
        EXPECT_EQ(safeRelativePath(QString::fromUtf8(c.name), &reason), QString::fromUtf8(c.safe)) << c.name;
        // The reason is filled in exactly when the name is refused, so a caller can always say
        // why.
        EXPECT_EQ(reason.isEmpty(), *c.safe != 0) << c.name;
    }
    QString reason;
    // A NUL inside a name is refused as well; it cannot sit in the C-string table above, so it is
    // built here with QChar(0).
    EXPECT_TRUE(safeRelativePath(QStringLiteral("a") + QChar(0) + QStringLiteral("b.txt"), &reason).isEmpty());
    EXPECT_FALSE(reason.isEmpty());
}

// An archive made by the real zip command: listed, read and extracted with folders, flat and in part.
TEST(ZipReader, ReadsAnArchiveMadeByZip)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    // 12000 bytes that include zero and 0xff bytes, so any text-mode or NUL-terminated handling
    // would show in the comparisons.
    const QByteArray bin = QByteArray("\x00\x01\x02\xff", 4).repeated(3000);
    writeFile(src + QStringLiteral("/a.txt"), "aaa");
    writeFile(src + QStringLiteral("/sub/b.bin"), bin);
    writeFile(src + QStringLiteral("/sub/deeper/c.TXT"), "ccc");
    // Zip stores times with two-second resolution, which is why every time check below allows up
    // to 2 seconds of difference.
    const QDateTime stamp(QDate(2023, 11, 2), QTime(8, 15, 42));
    {
        QFile f(src + QStringLiteral("/sub/b.bin"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The time is set through an open handle; the file closes at the end of the block, before
        // zip reads the tree.
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const QString archive = dir.filePath(QStringLiteral("made.zip"));
    // Run inside src with '.', so entry names are relative and the folders get entries of their
    // own, 'sub/' and 'sub/deeper/'.
    const kv::test::ToolRun made = runTool(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-q"), archive, QStringLiteral(".")}, src);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    ZipReader reader(archive);
    QStringList names;
    for (const ZipEntry& e : reader.entries())
        names << e.name;
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/"), QStringLiteral("sub/b.bin"),
                                  QStringLiteral("sub/deeper/"), QStringLiteral("sub/deeper/c.TXT")}));
    // indexOf finds the entry by its stored name; at() would fail if 'sub/b.bin' were absent.
    const ZipEntry& b = reader.entries().at(reader.indexOf(QStringLiteral("sub/b.bin")));
    EXPECT_EQ(b.size, bin.size());
    EXPECT_FALSE(b.isDir);
    EXPECT_FALSE(b.isSymlink);
    EXPECT_LE(qAbs(b.modified.secsTo(stamp)), 2);
    EXPECT_TRUE(reader.entries().at(reader.indexOf(QStringLiteral("sub/"))).isDir);
    EXPECT_EQ(reader.read(QStringLiteral("sub/b.bin")), bin);
    // A limit of 100 bytes below the entry's 12000 throws rather than returning part of the data.
    EXPECT_THROW(reader.read(QStringLiteral("sub/b.bin"), 100), ZipError);
    EXPECT_THROW(reader.read(QStringLiteral("geen.txt")), ZipError);

    // All, with folders.
    const QString all = dir.filePath(QStringLiteral("all"));
    ZipResult r = reader.extract(all);
    ASSERT_EQ(r.outcome, Outcome::Ok) << r.message.toStdString();
    // Three files are written; folder entries make directories but are not counted in written.
    EXPECT_EQ(r.written.size(), 3);
    EXPECT_EQ(filesBelow(all), filesBelow(src));
    EXPECT_EQ(readFile(all + QStringLiteral("/sub/b.bin")), bin);
    EXPECT_LE(qAbs(QFileInfo(all + QStringLiteral("/sub/b.bin")).lastModified().secsTo(stamp)), 2);

    // A chosen subset under bare names, as the code-list import takes them.
    const QString flat = dir.filePath(QStringLiteral("flat"));
    ExtractOptions o;
    o.keepFolders = false;
    // matchesMask ignores case, so c.TXT is taken along with a.txt, and with keepFolders off both
    // land directly in flat.
    o.select = [](const ZipEntry& e) { return matchesMask(e.name, QStringLiteral("*.txt")); };
    r = reader.extract(flat, o);
    ASSERT_EQ(r.outcome, Outcome::Ok) << r.message.toStdString();
    EXPECT_EQ(filesBelow(flat), (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.TXT")}));

    // An existing file is replaced, or kept with a warning when overwriting is off.
    writeFile(flat + QStringLiteral("/a.txt"), "lokaal");
    o.overwrite = false;
    r = reader.extract(flat, o);
    // Keeping an existing file is not an error, only a warning.
    EXPECT_EQ(r.outcome, Outcome::Warning);
    EXPECT_EQ(readFile(flat + QStringLiteral("/a.txt")), QByteArray("lokaal"));
    o.overwrite = true;
    // With overwriting back on, the same extraction replaces the local text with the archive's.
    EXPECT_EQ(reader.extract(flat, o).outcome, Outcome::Ok);
    EXPECT_EQ(readFile(flat + QStringLiteral("/a.txt")), QByteArray("aaa"));
}

// A time after now is not kept: the file has the time it was written.
TEST(ZipReader, ATimeAfterNowIsNotKept)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("toekomst.zip"));
    // Python's zipfile writes one entry dated 2099 and one dated 2020, both on even seconds so
    // they survive the two-second format exactly.
    const kv::test::ToolRun made = runTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                                              "    z.writestr(zipfile.ZipInfo('later.txt',(2099,1,1,0,0,0)),'x')\n"
                                              "    z.writestr(zipfile.ZipInfo('eerder.txt',(2020,5,6,7,8,10)),'y')\n"),
         archive});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    // Two seconds of slack on both sides, since the written file's time is only compared against
    // the clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    ZipReader reader(archive);
    ASSERT_EQ(reader.extract(dir.filePath(QStringLiteral("uit"))).outcome, Outcome::Ok);
    const QDateTime later = QFileInfo(dir.filePath(QStringLiteral("uit/later.txt"))).lastModified();
    EXPECT_GE(later, before);
    EXPECT_LE(later, QDateTime::currentDateTime().addSecs(2));
    // A time in the past is kept to the second.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("uit/eerder.txt"))).lastModified(),
              QDateTime(QDate(2020, 5, 6), QTime(7, 8, 10)));
}

// Entry names that try to leave the target folder are refused before anything is written; the rest
// of the archive is still extracted and the outcome is a warning naming each refusal.
TEST(ZipReader, HostileNamesAreRefusedAndNothingIsWrittenOutside)
{
    QTemporaryDir dir;
    // The target is two levels deep, so names with one or two '..' parts would both land inside
    // dir if they were followed.
    const QString target = dir.filePath(QStringLiteral("doel/in"));
    const QString outside = dir.filePath(QStringLiteral("buiten"));
    QDir().mkpath(outside);
    const QString archive = dir.filePath(QStringLiteral("boos.zip"));
    // The script stores eight names, then patches the raw archive bytes so the name nulXevil6
    // holds a NUL byte.
    const QString script = QStringLiteral(R"(
import sys, zipfile
out, outside = sys.argv[1], sys.argv[2]
names = ['../evil1.txt', '../../evil2.txt', outside + '/abs.txt', 'a\\..\\..\\evil3.txt',
         '..\\..\\buiten\\evil4.txt', 'C:/evil5.txt', 'goed/ok.txt', 'nulXevil6.txt']
with zipfile.ZipFile(out, 'w') as z:
    for n in names:
        z.writestr(zipfile.ZipInfo(n), b'boos')
data = open(out, 'rb').read().replace(b'nulXevil6', b'nul\x00evil6')
open(out, 'wb').write(data)
)");
    // outside is passed to the script so that one name is an absolute path into the buiten folder.
    const kv::test::ToolRun made = runTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, archive, outside});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    ZipReader reader(archive);
    const ZipResult r = reader.extract(target);
    EXPECT_EQ(r.outcome, Outcome::Warning);
    EXPECT_TRUE(r.message.contains(QStringLiteral("Niet alle bestanden"))) << r.message.toStdString();
    // Six of the eight names are refused, the two '..' names, the absolute path, both backslash
    // forms and the drive letter, and each detail line ends with the refusal word.
    EXPECT_EQ(r.details.size(), 6) << r.details.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : r.details)
        EXPECT_TRUE(line.endsWith(QStringLiteral("geweigerd"))) << line.toStdString();
    // libzip reads a NUL in a stored name as a space: the name cannot be cut short, and stays inside.
    const QString in = QFileInfo(target).canonicalFilePath();
    EXPECT_EQ(r.written, (QStringList{in + QStringLiteral("/goed/ok.txt"), in + QStringLiteral("/nul evil6.txt")}));
    // Nothing exists anywhere below dir except the archive and the two files inside doel/in.
    EXPECT_EQ(filesBelow(dir.path()), (QStringList{QStringLiteral("boos.zip"), QStringLiteral("doel/in/goed/ok.txt"),
                                                   QStringLiteral("doel/in/nul evil6.txt")}));
}

// A link stored in the archive (zip --symlinks) is never created, whatever it points at.
TEST(ZipReader, SymlinkEntriesAreRefused)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString outside = dir.filePath(QStringLiteral("buiten"));
    writeFile(outside + QStringLiteral("/geheim.txt"), "geheim");
    writeFile(src + QStringLiteral("/gewoon.txt"), "gewoon");
    // Two links, one to a file and one to a folder outside src; zip --symlinks stores them as
    // links rather than their contents.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/geheim.txt"), src + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(outside, src + QStringLiteral("/linkmap")));
    const QString archive = dir.filePath(QStringLiteral("links.zip"));
    ASSERT_EQ(runTool(QStringLiteral("zip"), {QStringLiteral("--symlinks"), QStringLiteral("-q"), archive, QStringLiteral("gewoon.txt"),
                                              QStringLiteral("link.txt"), QStringLiteral("linkmap")},
                      src)
                  .exitCode,
              0);

    ZipReader reader(archive);
    // The reader marks both entries as links from the stored entry data.
    EXPECT_TRUE(reader.entries().at(reader.indexOf(QStringLiteral("link.txt"))).isSymlink);
    EXPECT_TRUE(reader.entries().at(reader.indexOf(QStringLiteral("linkmap"))).isSymlink);
    const QString target = dir.filePath(QStringLiteral("doel"));
    const ZipResult r = reader.extract(target);
    EXPECT_EQ(r.outcome, Outcome::Warning);
    // Each link is refused with a detail line of its own, while gewoon.txt is still written.
    EXPECT_EQ(r.details.size(), 2);
    EXPECT_EQ(filesBelow(target), QStringList{QStringLiteral("gewoon.txt")});
}

// Links already in the target folder cannot carry a write outside it.
TEST(ZipReader, LinksInTheTargetFolderAreNotFollowedOutside)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("doel"));
    const QString outside = dir.filePath(QStringLiteral("buiten"));
    writeFile(outside + QStringLiteral("/bestaand.txt"), "origineel");
    writeFile(target + QStringLiteral("/binnen/x.txt"), "binnen");
    // uit leads outside, bestaand.txt is a link to an outside file, and ookbinnen points at a
    // folder inside the target.
    ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/uit")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/bestaand.txt"), target + QStringLiteral("/bestaand.txt")));
    ASSERT_TRUE(QFile::link(target + QStringLiteral("/binnen"), target + QStringLiteral("/ookbinnen")));

    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    {
        // ZipWriter stores these names as plain files; the danger lies only in the links already
        // on disk.
        ZipWriter w(archive);
        w.addData(QStringLiteral("uit/nieuw.txt"), "boos");
        w.addData(QStringLiteral("uit/sub/nieuw.txt"), "boos");
        w.addData(QStringLiteral("bestaand.txt"), "boos");
        w.addData(QStringLiteral("ookbinnen/y.txt"), "mag");
        ASSERT_EQ(w.commit().outcome, Outcome::Ok);
    }
    const ZipResult r = ZipReader(archive).extract(target);
    EXPECT_EQ(r.outcome, Outcome::Warning);
    // Three refusals: the two writes through uit and the write over the bestaand.txt link, while
    // ookbinnen/y.txt is allowed because its link resolves inside the target.
    EXPECT_EQ(r.details.size(), 3) << r.details.join(QLatin1Char('\n')).toStdString();
    // The outside folder still holds only its one file, and that file keeps its contents.
    EXPECT_EQ(filesBelow(outside), QStringList{QStringLiteral("bestaand.txt")});
    EXPECT_EQ(readFile(outside + QStringLiteral("/bestaand.txt")), QByteArray("origineel"));
    // y.txt lands in binnen, the real folder behind ookbinnen, so a link that stays inside is
    // followed.
    EXPECT_EQ(readFile(target + QStringLiteral("/binnen/y.txt")), QByteArray("mag"));
}

// Each file that is not a readable zip makes the ZipReader constructor throw a ZipError whose
// message names the problem: plain text, an empty file, an archive cut after 60 bytes, a folder,
// and a path that does not exist.
TEST(ZipReader, ForeignFilesGiveAClearError)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("tekst.ebu")), "Dit is geen zip-bestand maar gewone tekst.\n");
    writeFile(dir.filePath(QStringLiteral("leeg.ebu")), "");
    {
        ZipWriter w(dir.filePath(QStringLiteral("heel.zip")));
        w.addData(QStringLiteral("a.txt"), QByteArray(50000, 'a'));
        ASSERT_EQ(w.commit().outcome, Outcome::Ok);
    }
    // Keeping only the first 60 bytes loses the end of the file, where a zip keeps its central
    // directory.
    writeFile(dir.filePath(QStringLiteral("half.zip")), readFile(dir.filePath(QStringLiteral("heel.zip"))).left(60));
    QDir(dir.path()).mkdir(QStringLiteral("map.zip"));

    const struct
    {
        const char* file;
        const char* text;
    } cases[] = {
        {"tekst.ebu", "is geen zip-archief"}, {"leeg.ebu", "is geen zip-archief"}, {"half.zip", "is geen zip-archief"},
        {"map.zip", "is geen zip-archief"},   {"weg.zip", "bestaat niet"},
    };
    for (const auto& c : cases) {
        try {
            ZipReader reader(dir.filePath(QString::fromUtf8(c.file)));
            // Reaching this line means the constructor accepted the file.
            ADD_FAILURE() << c.file << " opened";
        } catch (const ZipError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.text))) << c.file << ": " << e.message().toStdString();
        }
    }
}

// A damaged entry fails the extraction and leaves the file it would replace as it was.
TEST(ZipReader, DamagedEntryIsFatalAndKeepsTheExistingFile)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    writeFile(src + QStringLiteral("/data.txt"), QByteArray("ABCDEFGHIJ").repeated(100));
    const QString archive = dir.filePath(QStringLiteral("kapot.zip"));
    // -0 stores data.txt uncompressed, so its bytes can be found and changed inside the archive.
    ASSERT_EQ(runTool(QStringLiteral("zip"), {QStringLiteral("-0"), QStringLiteral("-q"), archive, QStringLiteral("data.txt")}, src).exitCode, 0);
    QByteArray bytes = readFile(archive);
    // 500 bytes into the 1000 stored bytes; one changed byte leaves the archive's structure intact
    // but no longer matches the stored CRC.
    const qsizetype at = bytes.indexOf("ABCDEFGHIJ") + 500;
    bytes[at] = 'x';
    writeFile(archive, bytes);

    const QString target = dir.filePath(QStringLiteral("doel"));
    writeFile(target + QStringLiteral("/data.txt"), "vorige versie");
    ZipReader reader(archive);
    const ZipResult r = reader.extract(target);
    EXPECT_EQ(r.outcome, Outcome::Fatal);
    EXPECT_TRUE(r.message.contains(QStringLiteral("kan niet worden uitgepakt"))) << r.message.toStdString();
    // Nothing is reported as written, and the old data.txt is not replaced by damaged or partial
    // contents.
    EXPECT_TRUE(r.written.isEmpty());
    EXPECT_EQ(filesBelow(target), QStringList{QStringLiteral("data.txt")});
    EXPECT_EQ(readFile(target + QStringLiteral("/data.txt")), QByteArray("vorige versie"));
    // Reading the same entry into memory hits the same damaged data and throws as well.
    EXPECT_THROW(reader.read(QStringLiteral("data.txt")), ZipError);
}

// Cancelling from the progress box stops the extraction without leaving a partial file.
TEST(ZipReader, CancelStopsTheExtraction)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("groot.zip"));
    {
        ZipWriter w(archive);
        w.addData(QStringLiteral("a.bin"), QByteArray(300000, 'a'));
        w.addData(QStringLiteral("b.bin"), QByteArray(300000, 'b'));
        ASSERT_EQ(w.commit().outcome, Outcome::Ok);
    }
    const QString target = dir.filePath(QStringLiteral("doel"));
    writeFile(target + QStringLiteral("/a.bin"), "vorige");
    kv::HeadlessProgress progress;
    // The progress is cancelled before extract is even called.
    progress.cancel();
    ExtractOptions o;
    o.progress = &progress;
    const ZipResult r = ZipReader(archive).extract(target, o);
    EXPECT_EQ(r.outcome, Outcome::Fatal);
    EXPECT_TRUE(r.message.contains(QStringLiteral("afgebroken"))) << r.message.toStdString();
    // a.bin keeps its old contents and b.bin never appears, so no partial file is left behind.
    EXPECT_EQ(filesBelow(target), QStringList{QStringLiteral("a.bin")});
    EXPECT_EQ(readFile(target + QStringLiteral("/a.bin")), QByteArray("vorige"));
}

} // namespace
