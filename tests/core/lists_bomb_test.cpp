// A hostile list archive is refused from its declared sizes, before the temporary folder fills up.

#include "core/dmod/lists.h"
#include "platform/db/connection.h"
#include "platform/settings/yqregistry.h"
#include "tests/core/fullschema.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using kv::ui::Icon;

namespace {

// One deflated entry of `real` zero bytes that declares `declared` bytes, written byte by byte by Python.
const char* const kMaker = R"(
import sys, zlib, struct
out, name, real, declared = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3]), int(sys.argv[4])
data = bytes(real)
c = zlib.compressobj(9, zlib.DEFLATED, -15)
comp = c.compress(data) + c.flush()
crc = zlib.crc32(data) & 0xffffffff
buf = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x21, crc, len(comp), declared, len(name), 0) + name + comp
cd = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0x21, crc, len(comp), declared, len(name), 0, 0, 0, 0, 0, 0) + name
buf += cd + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(cd), len(buf), 0)
open(out, 'wb').write(buf)
)";

// The entry's real zeros inflate to 64 MB, but its headers declare 4,294,000,000 bytes; ImportList
// must refuse on that figure with one "te groot" warning, and tmp must be empty once the module is
// gone.
TEST(ListArchiveBomb, GigabytesAreRefusedBeforeAnythingIsUnpacked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    kv::db::ConnectParams params;
    params.database = dir.filePath(QStringLiteral("test.fdb"));
    ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), params.database));
    QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
    kv::db::Connection conn;
    conn.open(params);
    kv::settings::TYqRegistry reg(
        kv::settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("machine"))});
    kv::test::ScriptedDialogs dialogs;
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    // tmp exists from the start, so an empty folder at the end means nothing unpacked was left
    // there.
    QDir().mkpath(temp);
    {
        kv::core::ListsEnvironment env;
        env.connection = &conn;
        env.registry = &reg;
        env.dialogs = &dialogs;
        env.tempFolder = temp;
        env.noOtherUsers = [] { return true; };
        kv::core::TJQEABDMod lists(std::move(env));
        dialogs.expectInput(std::nullopt); // no first list
        lists.OpenLists();
        dialogs.clear();

        // Declares 4.3 GB; the real data would inflate to 64 MB.
        const QString abl = dir.filePath(QStringLiteral("Week 12.abl"));
        // kMaker's arguments are the archive path, the entry name, the real size in bytes and the
        // declared size.
        ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                    {QStringLiteral("-c"), QString::fromLatin1(kMaker), abl, QStringLiteral("Week12.FDB"),
                                     QString::number(64 * 1024 * 1024), QString::number(4'294'000'000LL)}),
                  0);
        EXPECT_FALSE(lists.ImportList(abl));
        const QStringList warnings = dialogs.texts(Icon::Warning);
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings.first().contains(QStringLiteral("te groot"))) << warnings.first().toStdString();
        EXPECT_TRUE(dialogs.texts(Icon::Information).isEmpty());
        // A refused import leaves the module not importing.
        EXPECT_FALSE(lists.importing());
    }
    EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    conn.close();
}

} // namespace
