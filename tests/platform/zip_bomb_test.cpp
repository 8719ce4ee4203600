/*
 * Checks that extraction refuses archives whose entries claim, or turn out, to be larger than a
 * size limit or the target's free space. Each archive comes from the embedded Python script run
 * through runTool, so the uncompressed size declared in both headers can differ from the real
 * deflated data. makeArchive passes each Entry as three arguments (name, real, declared), matching
 * the script's loop in steps of three. Every test then calls ZipReader::extract and judges the
 * outcome, the message and the files left below the target.
 */
#include "platform/zip/ziparchive.h"
#include "tests/platform/zip_testutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

using namespace kv::zip;
using kv::test::filesBelow;
using kv::test::readFile;
using kv::test::runTool;
using kv::test::writeFile;

namespace {

// Writes a zip archive whose entries hold `real` zero bytes (deflated) but declare `declared` bytes,
// as a hostile or damaged archive would. Built byte by byte by Python, not by the code under test.
const char* const kMaker = R"(
import sys, zlib, struct
out, args = sys.argv[1], sys.argv[2:]
buf, cd, n = bytearray(), bytearray(), 0
for i in range(0, len(args), 3):
    name, real, declared = args[i].encode(), int(args[i + 1]), int(args[i + 2])
    data = bytes(real)
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    comp = c.compress(data) + c.flush()
    crc = zlib.crc32(data) & 0xffffffff
    off = len(buf)
    buf += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x21, crc, len(comp), declared, len(name), 0) + name + comp
    cd += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0x21, crc, len(comp), declared,
                      len(name), 0, 0, 0, 0, 0, off) + name
    n += 1
cdoff = len(buf)
buf += cd + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, n, n, len(cd), cdoff, 0)
open(out, 'wb').write(buf)
)";

// One entry for kMaker: real is the count of zero bytes actually deflated, declared is the size
// written into both headers, and declared must fit the script's unsigned 32-bit field.
struct Entry
{
    QString name;
    qint64 real;
    qint64 declared;
};

// Builds fileName inside dir and returns its path; a failing script is only an EXPECT failure, so
// the test goes on with a path that may not exist.
QString makeArchive(const QTemporaryDir& dir, const QString& fileName, const QList<Entry>& entries)
{
    const QString path = dir.filePath(fileName);
    // With python3 -c the script text comes first, then sys.argv[1] is the output path and the
    // remaining arguments are the entry triples.
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(kMaker), path};
    for (const Entry& e : entries)
        args << e.name << QString::number(e.real) << QString::number(e.declared);
    const kv::test::ToolRun run = runTool(QStringLiteral("python3"), args);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return path;
}

} // namespace

// Over the cap by the declared sizes: refused before anything is written, whatever the data holds.
TEST(ZipBomb, DeclaredSizesOverTheCapAreRefusedBeforeWriting)
{
    QTemporaryDir dir;
    // A 4 MiB cap; the last case shows that a total exactly equal to the cap is accepted, while
    // one byte more is refused.
    const qint64 cap = 4 * 1024 * 1024;
    const struct
    {
        const char* name;
        QList<Entry> entries;
        bool refused;
    } cases[] = {
        {"one entry declaring gigabytes", {{QStringLiteral("Week.FDB"), 1024, 3'000'000'000}}, true},
        {"honest entry larger than the cap", {{QStringLiteral("Week.FDB"), cap + 1, cap + 1}}, true},
        {"two entries together over the cap", {{QStringLiteral("a.FDB"), cap / 2, cap / 2}, {QStringLiteral("b.FDB"), cap / 2 + 1, cap / 2 + 1}}, true},
        {"exactly the cap", {{QStringLiteral("a.FDB"), cap / 2, cap / 2}, {QStringLiteral("b.FDB"), cap / 2, cap / 2}}, false},
    };
    // n gives each case its own archive and output folder inside the one temporary dir, so cases
    // never see each other's files.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = makeArchive(dir, QStringLiteral("case%1.zip").arg(++n), c.entries);
        const QString target = dir.filePath(QStringLiteral("out%1").arg(n));
        ExtractOptions options;
        options.maxTotalSize = cap;
        // A fresh reader is opened and extracted in one expression for every case.
        const ZipResult result = ZipReader(archive).extract(target, options);
        if (c.refused) {
            EXPECT_EQ(result.outcome, Outcome::Fatal);
            EXPECT_TRUE(result.message.contains(QStringLiteral("te groot"))) << result.message.toStdString();
            // Refusal rests on the declared sizes alone, so no file, not even a partial one, may
            // appear below the target.
            EXPECT_TRUE(filesBelow(target).isEmpty());
        } else {
            EXPECT_EQ(result.outcome, Outcome::Ok) << result.message.toStdString();
            EXPECT_EQ(filesBelow(target), (QStringList{QStringLiteral("a.FDB"), QStringLiteral("b.FDB")}));
            // b.FDB holds cap / 2 = 2 MiB of real data, which proves the accepted archive was
            // written out in full.
            EXPECT_EQ(QFileInfo(target + QStringLiteral("/b.FDB")).size(), cap / 2);
        }
    }
}

// Data that runs past its declared size is never written past it: the file stays as it was.
TEST(ZipBomb, DataBeyondTheDeclaredSizeStopsTheWrite)
{
    QTemporaryDir dir;
    // Week.FDB declares 1000 bytes but deflates 32 MiB, so only reading its data shows the
    // mismatch; small.txt is honest and comes before it.
    const QString archive = makeArchive(dir, QStringLiteral("liar.zip"),
                                        {{QStringLiteral("small.txt"), 10, 10}, {QStringLiteral("Week.FDB"), 32 * 1024 * 1024, 1000}});
    const QString target = dir.filePath(QStringLiteral("out"));
    // An existing Week.FDB checks that the lying entry never replaces or truncates what was
    // already there.
    writeFile(target + QStringLiteral("/Week.FDB"), "old contents");
    // The declared total is 1010 bytes, under the 1 MiB cap, so with either cap value the failure
    // has to come from the data running past its declared size.
    for (const qint64 cap : {qint64(0), qint64(1024 * 1024)}) {
        SCOPED_TRACE(cap);
        ExtractOptions options;
        options.maxTotalSize = cap;
        const ZipResult result = ZipReader(archive).extract(target, options);
        EXPECT_EQ(result.outcome, Outcome::Fatal);
        EXPECT_TRUE(result.message.contains(QStringLiteral("Week.FDB"))) << result.message.toStdString();
        EXPECT_EQ(readFile(target + QStringLiteral("/Week.FDB")), QByteArray("old contents"));
        // small.txt is still written, so failing on a later entry does not undo earlier ones.
        EXPECT_EQ(filesBelow(target), (QStringList{QStringLiteral("Week.FDB"), QStringLiteral("small.txt")}));
    }
}

// Without a cap of its own, more than the target's free space is refused from the declared sizes.
TEST(ZipBomb, MoreThanTheFreeSpaceIsRefusedBeforeWriting)
{
    QTemporaryDir dir;
    struct statvfs st;
    // Free space of the file system holding the temporary dir: blocks available to an unprivileged
    // user times the fragment size.
    ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &st), 0);
    const qint64 free = qint64(st.f_bavail) * qint64(st.f_frsize);
    // 4294967280, just below 2^32, close to the most the script's 32-bit size field can hold.
    const qint64 each = 0xFFFFFFF0LL;
    QList<Entry> entries;
    // free / each + 1 entries push the declared total past free: 100 GB free gives 23 + 1 = 24
    // entries, about 103 GB declared, while each entry holds only 16 real bytes.
    for (qint64 i = 0; i <= free / each; ++i)
        entries.append({QStringLiteral("part%1.bin").arg(i), 16, each});
    const QString archive = makeArchive(dir, QStringLiteral("huge.zip"), entries);
    const QString target = dir.filePath(QStringLiteral("out"));
    // Default options set no maxTotalSize, so the free-space check is the one that has to refuse.
    const ZipResult result = ZipReader(archive).extract(target);
    EXPECT_EQ(result.outcome, Outcome::Fatal);
    EXPECT_TRUE(result.message.contains(QStringLiteral("Onvoldoende vrije schijfruimte"))) << result.message.toStdString();
    EXPECT_TRUE(filesBelow(target).isEmpty());
}
