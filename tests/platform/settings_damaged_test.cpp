/*
 * Tests how the settings store treats a user settings file that is damaged or cannot be read. A
 * damaged file still yields every line that parses. Reading alone leaves the disk untouched.
 * Writing saves a byte-exact copy, unreadable by group and others, beside the file under a dated
 * name, and raises one notice per damage. A file that exists but cannot be read, whether a folder,
 * a pipe, or an open refused through the file-open hook, reads as defaults, and every write path
 * is refused so that it is never replaced. The last test checks the key and value index of a
 * parsed file with many values and names that differ only in case.
 */
#include "platform/settings/appsettings.h"
#include "platform/settings/filereading.h"
#include "platform/settings/registryfile.h"
#include "platform/settings/yqregistry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace kv::settings;

namespace {

// The key header the store looks under once configure() has set the company, application name and
// version to match it.
const QByteArray kHeader = "[Software\\Ostrevan\\Kolvanta EAB\\10.1]";

// Points the store at the key in kHeader, and also sets the flag for falling back from the user
// file to the machine file when a value is not found.
void configure(TYqRegistry& reg)
{
    reg.setCompany(QStringLiteral("Ostrevan"));
    reg.setApplicName(QStringLiteral("Kolvanta EAB"));
    reg.setVersion(QStringLiteral("10.1"));
    reg.setRevertHKCUtoHKLMifnotfound(true);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lays down exact bytes, creating the folder first, so tests can produce files the store itself
// would never write. A failed ASSERT here returns only from this helper.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test gets a fresh temporary folder with separate user and machine roots; only the user file
// is damaged or blocked.
class DamagedSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_roots.userRoot = m_dir.filePath(QStringLiteral("user"));
        m_roots.machineRoot = m_dir.filePath(QStringLiteral("machine"));
    }
    // The open hook is set through a free function, so it is cleared after every test and later
    // tests then open files normally.
    void TearDown() override { setFileOpenHook({}); }

    QString file() const { return m_roots.userFile(); }
    QString folder() const { return QFileInfo(file()).absolutePath(); }
    // The name the store gives its copy of a damaged file: the file name, ".damaged-", today's
    // date as yyyy-MM-dd, and a suffix such as "-2" for a second copy made the same day.
    QString copyName(const QString& suffix = {}) const
    {
        return file() + QStringLiteral(".damaged-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + suffix;
    }
    // QDir::System also lists pipes and other special files, so a leftover of any kind shows up.
    // Folders are not listed, which is why the folder case expects an empty list.
    QStringList filesInFolder() const { return QDir(folder()).entryList(QDir::Files | QDir::System, QDir::Name); }

    QTemporaryDir m_dir;
    SettingsRoots m_roots;
};

} // namespace

// Every readable value survives the next write; the original is kept beside the file exactly once.
TEST_F(DamagedSettings, ReadableValuesSurviveAndTheOriginalIsKeptBeside)
{
    // A fixed 4096-byte tail with no line structure. 131 is odd, so each stretch of 256 bytes
    // holds every byte value once.
    QByteArray binaryTail(4096, '\0');
    for (int i = 0; i < binaryTail.size(); ++i)
        binaryTail[i] = char((i * 131 + 7) % 256);
    // damaged marks the inputs the store must copy aside and report. Other line ends and a byte
    // order mark must parse as clean and leave no copy.
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool damaged;
    } cases[] = {
        {"header without ]", "[Software\\Ostrevan\\Kolvanta EAB\\10.1\nServerName=sz:fbserver\nServerPassWord=sz:geheim\n"
                             "UserRightsLevel=dword:3\n",
         true},
        {"header with junk after ]", kHeader + "x\x01\nServerName=sz:fbserver\nServerPassWord=sz:geheim\nUserRightsLevel=dword:3\n", true},
        {"garbage line between values", kHeader + QByteArrayLiteral("\nServerName=sz:fbserver\n\x00\xff\xfe\x01garbage=\x02\n"
                                                                    "ServerPassWord=sz:geheim\nUserRightsLevel=dword:3\n"),
         true},
        {"a line that is no value", kHeader + "\nServerName=sz:fbserver\nthis is not a value\nServerPassWord=sz:geheim\n"
                                              "=sz:nameless\nUserRightsLevel=dword:3\n",
         true},
        {"values before any header", "Stray=sz:x\n" + kHeader + "\nServerName=sz:fbserver\nServerPassWord=sz:geheim\n"
                                                                 "UserRightsLevel=dword:3\n",
         true},
        {"binary tail without line ends", kHeader + "\nServerName=sz:fbserver\nServerPassWord=sz:geheim\nUserRightsLevel=dword:3\n"
                                              + binaryTail,
         true},
        {"8-bit text in one value", kHeader + "\nServerName=sz:fbserver\nServerPassWord=sz:geheim\nUserRightsLevel=dword:3\n"
                                              "Bedrijf=sz:Caf\xe9 De \xc9\xe9n\n",
         true},
        {"CR LF line ends", kHeader + "\r\nServerName=sz:fbserver\r\nServerPassWord=sz:geheim\r\nUserRightsLevel=dword:3\r\n", false},
        {"CR line ends", kHeader + "\rServerName=sz:fbserver\rServerPassWord=sz:geheim\rUserRightsLevel=dword:3", false},
        {"byte order mark", "\xEF\xBB\xBF" + kHeader + "\nServerName=sz:fbserver\nServerPassWord=sz:geheim\nUserRightsLevel=dword:3\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty user root, so no copy or value left by the previous case
        // can satisfy its checks.
        QDir(m_roots.userRoot).removeRecursively();
        writeRaw(file(), c.bytes);

        TYqRegistry reg(m_roots);
        configure(reg);
        EXPECT_EQ(reg.readString(QStringLiteral("ServerName"), {}), QStringLiteral("fbserver"));
        // Reading alone changes nothing on disk.
        EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("registry.conf")});

        // These writes make the store save the file again, and for a damaged input that is when
        // the original is copied aside.
        reg.writeString(QStringLiteral("SMTPHost"), QStringLiteral("mail.example.nl"));
        reg.writeInteger(QStringLiteral("BUinterval"), 2);

        // A second store on the same roots reads from disk, which shows the parsed values were
        // written back, not only kept in memory.
        TYqRegistry again(m_roots);
        configure(again);
        EXPECT_EQ(again.readString(QStringLiteral("ServerName"), {}), QStringLiteral("fbserver"));
        EXPECT_EQ(again.readString(QStringLiteral("ServerPassWord"), {}), QStringLiteral("geheim"));
        EXPECT_EQ(again.readInteger(QStringLiteral("UserRightsLevel"), 0), 3);
        EXPECT_EQ(again.readString(QStringLiteral("SMTPHost"), {}), QStringLiteral("mail.example.nl"));
        // Only the 8-bit case has this value, and its 8-bit bytes must come back as the accented
        // text.
        if (c.bytes.contains("Bedrijf"))
            EXPECT_EQ(again.readString(QStringLiteral("Bedrijf"), {}), QStringLiteral("Café De Één"));

        // The notices are taken from the first store, the one that did the writes.
        const QStringList notices = reg.takeNotices();
        if (c.damaged) {
            EXPECT_EQ(filesInFolder(), (QStringList{QStringLiteral("registry.conf"), QFileInfo(copyName()).fileName()}));
            EXPECT_EQ(readAll(copyName()), c.bytes);
            // Uses the deprecated permission API. The copy holds the same values as the file, a
            // password among them, so group and others must not be able to read it.
            QT_WARNING_DISABLE_DEPRECATED
            EXPECT_EQ(QFileInfo(copyName()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
            // Two writes were made, yet there must be exactly one notice, and it must name the
            // copy.
            ASSERT_EQ(notices.size(), 1);
            EXPECT_TRUE(notices.first().contains(QStringLiteral("beschadigd"))) << notices.first().toStdString();
            EXPECT_TRUE(notices.first().contains(QFileInfo(copyName()).fileName()));
        } else {
            EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("registry.conf")});
            EXPECT_TRUE(notices.isEmpty());
        }
    }
}

// A handler gets the notice as it arises, once per damaged file; a second damage the same day gets its own copy.
TEST_F(DamagedSettings, NoticeComesOncePerDamage)
{
    // A file damaged by one line of control characters.
    writeRaw(file(), kHeader + "\nServerName=sz:fbserver\n\x01\x02\n");
    TYqRegistry reg(m_roots);
    configure(reg);
    QStringList seen;
    // The handler is set before any write, so it receives the notice when it arises instead of it
    // waiting in takeNotices.
    reg.setNoticeHandler([&seen](const QString& text) { seen << text; });
    {
        // Two writes in one update scope and one more after it must still give a single notice for
        // the single damage.
        const TYqRegistry::UpdateScope scope(reg);
        reg.writeInteger(QStringLiteral("A"), 1);
        reg.writeInteger(QStringLiteral("B"), 2);
    }
    reg.writeInteger(QStringLiteral("C"), 3);
    EXPECT_EQ(seen.size(), 1);

    // Appending a broken header damages the rewritten file again. The next write must copy it
    // aside as well, under "-2" because today's copy already exists.
    writeRaw(file(), readAll(file()) + "[broken\n");
    reg.writeInteger(QStringLiteral("D"), 4);
    EXPECT_EQ(seen.size(), 2);
    EXPECT_TRUE(QFile::exists(copyName()));
    EXPECT_TRUE(QFile::exists(copyName(QStringLiteral("-2"))));
    // The value written before the second damage is still read, so the good lines of the damaged
    // file survived.
    EXPECT_EQ(reg.readInteger(QStringLiteral("C"), 0), 3);
    // Notices already handed to the handler are not queued a second time for takeNotices.
    EXPECT_TRUE(reg.takeNotices().isEmpty());
}

// A settings file that exists but cannot be read reads as defaults and is never written over.
// Running as root, "no permission" and I/O errors are injected at the open; a folder and a pipe are real.
TEST_F(DamagedSettings, UnreadableFileIsNeverOverwritten)
{
    const QByteArray good = kHeader + "\nServerName=sz:fbserver\nServerPassWord=sz:geheim\nUserRightsLevel=dword:1\n";
    enum class Kind { Folder, Pipe, NoPermission, IoError };
    const struct
    {
        const char* name;
        Kind kind;
    } cases[] = {
        {"folder in its place", Kind::Folder},
        {"named pipe in its place", Kind::Pipe},
        {"permission denied", Kind::NoPermission},
        {"I/O error", Kind::IoError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_roots.userRoot).removeRecursively();
        QDir().mkpath(folder());
        switch (c.kind) {
        case Kind::Folder:
            ASSERT_TRUE(QDir().mkpath(file()));
            break;
        case Kind::Pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
            break;
        case Kind::NoPermission:
        case Kind::IoError:
            writeRaw(file(), good);
            // The hook returns the chosen errno for the settings file only and 0 for every other
            // path, so only that one open is refused.
            setFileOpenHook([this, err = c.kind == Kind::NoPermission ? EACCES : EIO](const QString& path) {
                return path == file() ? err : 0;
            });
            break;
        }
        // Records what is at the path now, so afterwards the test can check it was neither
        // replaced by a plain file nor removed.
        const QFileInfo before(file());

        TYqRegistry reg(m_roots);
        configure(reg);
        // The unreadable file reads as if empty, so the default comes back.
        EXPECT_EQ(reg.readString(QStringLiteral("ServerName"), QStringLiteral("default")), QStringLiteral("default"));
        try {
            reg.writeString(QStringLiteral("ServerName"), QStringLiteral("other"));
            ADD_FAILURE() << "write was not refused";
        } catch (const SettingsError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("kon niet worden gelezen"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("niet overschreven")));
            // The reason in Dutch, not in the system's words.
            if (c.kind == Kind::NoPermission || c.kind == Kind::IoError)
                EXPECT_TRUE(e.message().contains(c.kind == Kind::NoPermission ? QStringLiteral("geen rechten")
                                                                              : QStringLiteral("leesfout")))
                    << e.message().toStdString();
        }
        // The write inside the update does not throw; the refusal must come out at endUpdate, and
        // the value written in the update must be dropped.
        reg.beginUpdate();
        reg.writeInteger(QStringLiteral("UserRightsLevel"), 0);
        EXPECT_THROW(reg.endUpdate(), SettingsError);
        // Deleting a value is refused by returning false, not by throwing.
        EXPECT_FALSE(reg.deleteValue(QStringLiteral("ServerPassWord")));
        AppSettings app(m_roots);
        // Start-up writes settings, so it too must throw instead of creating a fresh file in place
        // of the unreadable one.
        EXPECT_THROW(app.setUp(QStringLiteral("10.1.0.1")), SettingsError);

        const QFileInfo after(file());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isFile(), before.isFile());
        // Only the settings path itself is left: no copy or temporary file was created beside it.
        EXPECT_EQ(filesInFolder().size(), c.kind == Kind::Folder ? 0 : 1);
        if (c.kind == Kind::NoPermission || c.kind == Kind::IoError) {
            EXPECT_EQ(readAll(file()), good);
            // Readable again: everything is still there and writes work.
            setFileOpenHook({});
            // With the hook cleared, the same store reads the file again, so the failed read was
            // not kept as empty.
            EXPECT_EQ(reg.readString(QStringLiteral("ServerPassWord"), {}), QStringLiteral("geheim"));
            reg.writeString(QStringLiteral("ServerName"), QStringLiteral("other"));
            // The 0 written in the refused update did not reach the file; its 1 remains.
            EXPECT_EQ(reg.readInteger(QStringLiteral("UserRightsLevel"), 0), 1);
        }
    }
}

// Lookups stay exact with many values, duplicates and names differing only in case.
TEST(RegistryFileIndex, ManyValuesCaseFoldingAndRemoval)
{
    // The path is never opened; parse works only on the bytes it is given.
    RegistryFile f(QStringLiteral("/nonexistent/registry.conf"));
    QByteArray text = kHeader + "\n";
    for (int i = 0; i < 5000; ++i)
        text += "Name" + QByteArray::number(i) + "=dword:" + QByteArray::number(i) + "\n";
    // NAME17 duplicates Name17 but differs in case. The header that follows names the same key in
    // different case and must merge into it. Été checks case folding beyond ASCII.
    text += "NAME17=dword:-1\n[software\\OSTREVAN\\kolvanta eab\\10.1]\nÉté=sz:x\n";
    EXPECT_TRUE(f.parse(text));
    ASSERT_EQ(f.tree(QStringLiteral("Software")).size(), 1);
    RegKey* key = f.key(QStringLiteral("SOFTWARE\\Ostrevan\\Kolvanta EAB\\10.1"));
    ASSERT_NE(key, nullptr);
    // 5000 numbered values plus Été make 5001, so NAME17 replaced Name17 instead of adding a
    // value.
    EXPECT_EQ(key->values().size(), 5001);
    EXPECT_EQ(key->find(QStringLiteral("name17"))->integer, -1);
    // The later duplicate's value wins, but the name keeps its first spelling.
    EXPECT_EQ(key->find(QStringLiteral("name17"))->name, QStringLiteral("Name17"));
    EXPECT_EQ(key->find(QStringLiteral("éTÉ"))->text, QStringLiteral("x"));
    // Removal matches case-insensitively too, and lookups of other names still succeed after it,
    // so the index stays consistent with the list.
    EXPECT_TRUE(key->remove(QStringLiteral("NAME0")));
    EXPECT_EQ(key->find(QStringLiteral("Name0")), nullptr);
    EXPECT_EQ(key->find(QStringLiteral("Name4999"))->integer, 4999);
    // Removing a tree takes every key below it, including the versioned application key.
    EXPECT_TRUE(f.removeTree(QStringLiteral("Software\\Ostrevan")));
    EXPECT_EQ(f.key(QStringLiteral("Software\\Ostrevan\\Kolvanta EAB\\10.1")), nullptr);
    // A value set under a newly created key is found again by key path and value name given in
    // other case.
    f.createKey(QStringLiteral("Software\\X")).set(RegValue{QStringLiteral("A"), TRegDataType::rdInteger, {}, 5, {}});
    EXPECT_EQ(f.key(QStringLiteral("software\\x"))->find(QStringLiteral("a"))->integer, 5);
}
