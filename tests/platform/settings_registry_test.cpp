/*
 * Tests for the settings store TYqRegistry, which keeps typed values in registry-style text files,
 * one under a user root and one under a machine root. Each fixture test gets its own temporary
 * folder, and configure() picks the company, application and version that name the section a value
 * lands in. The tests cover typed and key-based reads and writes, fallback from user to machine
 * values, saves that replace the file whole, batched updates, ini export and import under a Dutch
 * locale, and finding the roots from the XDG variables. The before-replace hook is set on
 * RegistryFile itself, so every test that sets it clears it again.
 */
#include "platform/settings/inifile.h"
#include "platform/settings/registryfile.h"
#include "platform/settings/yqregistry.h"
#include "platform/termination.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace kv::settings;

namespace {

// Company, application and version together pick the section, so a store set to another version
// reads and writes another section; fallback to the machine scope is switched on here, and a test
// below switches it off.
void configure(TYqRegistry& reg)
{
    reg.setCompany(QStringLiteral("Ostrevan"));
    reg.setApplicName(QStringLiteral("Kolvanta EAB"));
    reg.setVersion(QStringLiteral("10.1"));
    reg.setRevertHKCUtoHKLMifnotfound(true);
}

// Gives an empty array when the file can't be opened, so a file that was never written compares
// equal to an empty one instead of failing.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own temporary folder with "user" and "machine" below it, so no test sees
// another's files; QTemporaryDir removes the folder with the fixture.
class SettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An assertion in SetUp stops the test before any store is built on a folder that doesn't
        // exist.
        ASSERT_TRUE(m_dir.isValid());
        m_roots.userRoot = m_dir.filePath(QStringLiteral("user"));
        m_roots.machineRoot = m_dir.filePath(QStringLiteral("machine"));
    }

    // A store whose "user" scope is the machine folder, to prepare machine-wide values.
    TYqRegistry machineWriter()
    {
        // The machine root points to a path no test creates, so this writer has no machine values
        // of its own to fall back to.
        return TYqRegistry(SettingsRoots{m_roots.machineRoot, m_dir.filePath(QStringLiteral("none"))});
    }

    QTemporaryDir m_dir;
    SettingsRoots m_roots;
};

} // namespace

TEST_F(SettingsStore, TypedValuesRoundTripAndOtherKindsReadAsDefault)
{
    TYqRegistry reg(m_roots);
    configure(reg);
    // The 500 milliseconds check that a date and time keeps its fraction of a second through the
    // file.
    const QDateTime when(QDate(2026, 3, 14), QTime(15, 9, 26, 500));
    reg.writeBool(QStringLiteral("Flag"), true);
    reg.writeInteger(QStringLiteral("Count"), -42);
    // Backslash, '=', CR LF, brackets, ';', non-ASCII letters and the spaces at both ends could
    // all break the line syntax; the fresh store below must read them back unchanged.
    reg.writeString(QStringLiteral("Text"), QStringLiteral(" a\\b=c\r\nnext [x]; é€ "));
    reg.writeFloat(QStringLiteral("Ratio"), 0.1);
    reg.writeDateTime(QStringLiteral("When"), when);
    reg.writeCurrency(QStringLiteral("Amount"), 12345678); // 1234,5678
    // A four-byte block, the same size as some numbers, is used below to show that binary data is
    // never taken as a float or a currency.
    reg.writeBinaryData(QStringLiteral("Short"), QByteArray("\x01\x02\x03\x04", 4));

    // A name made of section and separator characters, read back below in other letter case, so
    // names must survive the file and compare without case.
    reg.writeString(QStringLiteral("[odd=name;#"), QStringLiteral("v"));
    // Brackets and a percent sign in the version go into the section path, so the header must be
    // written in a form that reads back as the same section.
    reg.setVersion(QStringLiteral("1]%41"));
    reg.writeInteger(QStringLiteral("Odd"), 1);
    reg.setVersion(QStringLiteral("10.1"));
    // The first value written follows its section header directly, and a boolean is stored as
    // dword 1.
    EXPECT_TRUE(readAll(m_roots.userFile()).contains("\n[Software\\Ostrevan\\Kolvanta EAB\\10.1]\nFlag=dword:1\n"));

    // A fresh store reads the file from disk.
    TYqRegistry again(m_roots);
    configure(again);
    EXPECT_EQ(again.readString(QStringLiteral("[ODD=name;#"), {}), QStringLiteral("v"));
    again.setVersion(QStringLiteral("1]%41"));
    EXPECT_EQ(again.readInteger(QStringLiteral("Odd"), 0), 1);
    again.setVersion(QStringLiteral("10.1"));
    EXPECT_TRUE(again.readBool(QStringLiteral("Flag"), false));
    EXPECT_EQ(again.readInteger(QStringLiteral("Count"), 0), -42);
    EXPECT_EQ(again.readString(QStringLiteral("Text"), {}), QStringLiteral(" a\\b=c\r\nnext [x]; é€ "));
    // Exact equality with 0.1 expects the double to come back without rounding loss.
    EXPECT_EQ(again.readFloat(QStringLiteral("Ratio"), 0), 0.1);
    EXPECT_EQ(again.readDateTime(QStringLiteral("When"), {}), when);
    EXPECT_EQ(again.readCurrency(QStringLiteral("Amount"), 0), 12345678);

    // Each read of another kind than stored gives the caller's default.
    struct Mismatch
    {
        const char* name;
        std::function<bool()> readsDefault;
    };
    // Each lambda returns true only when the read gave the caller's default; the name is streamed
    // into the failure message, so a failing case names itself.
    const Mismatch cases[] = {
        {"Text as bool", [&] { return again.readBool(QStringLiteral("Text"), true) == true; }},
        {"Text as integer", [&] { return again.readInteger(QStringLiteral("Text"), 7) == 7; }},
        {"Count as string", [&] { return again.readString(QStringLiteral("Count"), QStringLiteral("d")) == QStringLiteral("d"); }},
        {"Count as float", [&] { return again.readFloat(QStringLiteral("Count"), 2.5) == 2.5; }},
        {"Ratio as integer", [&] { return again.readInteger(QStringLiteral("Ratio"), 9) == 9; }},
        {"4-byte block as float", [&] { return again.readFloat(QStringLiteral("Short"), 3.5) == 3.5; }},
        {"4-byte block as currency", [&] { return again.readCurrency(QStringLiteral("Short"), 5) == 5; }},
        {"missing", [&] { return again.readString(QStringLiteral("Nothing"), QStringLiteral("x")) == QStringLiteral("x"); }},
    };
    for (const Mismatch& c : cases)
        EXPECT_TRUE(c.readsDefault()) << c.name;

    // The written file is private to the user.
    struct stat st {};
    // The 0777 mask keeps the permission bits only; 0600 means owner read and write and nothing
    // for group or others.
    ASSERT_EQ(::stat(QFile::encodeName(m_roots.userFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsStore, KeysReadTheirDefaultOrTheCallersAndWriteTheirName)
{
    static constexpr BoolKey flag{"Flag", true};
    static constexpr IntKey count{"Count", -1};
    static constexpr FloatKey ratio{"Ratio", 2.5};
    static constexpr CurrencyKey amount{"Amount", 85000};
    // A date and time default counted in days from 1899-12-30: 19/24 of a day is 19 hours, so the
    // read below gives 19:00 on that date.
    static constexpr DateTimeKey when{"When", 19.0 / 24.0};
    static constexpr StringKey text{"Text", "standaard"};
    static constexpr StringKey empty{"Empty", ""};
    // A family of names sharing the prefix "File_" and one default; each member is stored under
    // its own name, so writing one member leaves the others at "eigen".
    static constexpr StringKeyFamily file{"File_", "eigen"};
    TYqRegistry reg(m_roots);
    configure(reg);

    // Nothing stored: the key's default, or the one the caller gives.
    EXPECT_TRUE(reg.read(flag));
    EXPECT_FALSE(reg.read(flag, false));
    EXPECT_EQ(reg.read(count), -1);
    EXPECT_EQ(reg.read(count, 7), 7);
    EXPECT_EQ(reg.read(ratio), 2.5);
    EXPECT_EQ(reg.read(ratio, 0.0), 0.0);
    EXPECT_EQ(reg.read(amount), 85000);
    EXPECT_EQ(reg.read(when), QDateTime(QDate(1899, 12, 30), QTime(19, 0)));
    EXPECT_EQ(reg.read(text), QStringLiteral("standaard"));
    EXPECT_EQ(reg.read(text, QStringLiteral("ander")), QStringLiteral("ander"));
    // An empty default reads as a null QString, not just an empty one.
    EXPECT_TRUE(reg.read(empty).isNull());
    EXPECT_EQ(reg.read(file, QStringLiteral("EDSDK.DLL")), QStringLiteral("eigen"));
    // A read that fell back on the default doesn't make the value exist.
    EXPECT_FALSE(reg.exists(flag));

    // Stored under the key's name, read back whatever the default, by name too.
    reg.write(flag, false);
    reg.write(count, 12);
    reg.write(ratio, 0.25);
    reg.write(amount, 12345678);
    reg.write(when, QDateTime(QDate(2026, 5, 4), QTime(6, 30)));
    reg.write(text, QStringLiteral("eigen tekst"));
    // The family is written through the name it builds, with plain writeString.
    reg.writeString(file.name(QStringLiteral("EDSDK.DLL")), QStringLiteral("libedsdk.so"));
    EXPECT_FALSE(reg.read(flag, true));
    // A read by plain name in upper case finds the value the key wrote.
    EXPECT_FALSE(reg.readBool(QStringLiteral("FLAG"), true));
    EXPECT_EQ(reg.read(count, 7), 12);
    EXPECT_EQ(reg.read(ratio), 0.25);
    EXPECT_EQ(reg.read(amount), 12345678);
    EXPECT_EQ(reg.read(when), QDateTime(QDate(2026, 5, 4), QTime(6, 30)));
    EXPECT_EQ(reg.read(text, {}), QStringLiteral("eigen tekst"));
    EXPECT_EQ(reg.read(file, QStringLiteral("EDSDK.DLL")), QStringLiteral("libedsdk.so"));
    EXPECT_EQ(reg.read(file, QStringLiteral("EdsImage.dll")), QStringLiteral("eigen"));
    EXPECT_TRUE(reg.exists(count));
    // remove() reports true when a value was there; afterwards the read falls back on the key's
    // default of -1.
    EXPECT_TRUE(reg.remove(count));
    EXPECT_EQ(reg.read(count), -1);
}

TEST_F(SettingsStore, MissingUserValuesFallBackToTheMachineScope)
{
    {
        TYqRegistry machine = machineWriter();
        configure(machine);
        machine.writeString(QStringLiteral("ServerName"), QStringLiteral("fbserver"));
        machine.writeInteger(QStringLiteral("BUinterval"), 7);
    }
    // Kept to show later that no user write changes the machine file by a single byte.
    const QByteArray machineBytes = readAll(m_roots.machineFile());

    TYqRegistry reg(m_roots);
    configure(reg);
    // A lower-case name finds the machine value, so the fallback also ignores case.
    EXPECT_EQ(reg.readString(QStringLiteral("servername"), {}), QStringLiteral("fbserver"));
    // The root key stays the current user even after a value came from the machine scope.
    EXPECT_EQ(reg.AppRootKey(), TRegistryHive::rhCurrentUser);
    // valueExists looks at the user scope only; a machine value doesn't count.
    EXPECT_FALSE(reg.valueExists(QStringLiteral("ServerName")));

    // A user value of the wrong kind gives the default, not the machine's value.
    reg.writeString(QStringLiteral("BUINTERVAL"), QStringLiteral("weekly"));
    // The user string shadows the machine integer: the read gives -1, not 7.
    EXPECT_EQ(reg.readInteger(QStringLiteral("BUinterval"), -1), -1);
    reg.writeInteger(QStringLiteral("buinterval"), 3);
    EXPECT_EQ(reg.readInteger(QStringLiteral("BUinterval"), -1), 3);
    // The integer replaces the string, yet the stored name keeps the spelling of the first write,
    // BUINTERVAL, not the later buinterval.
    EXPECT_TRUE(readAll(m_roots.userFile()).contains("BUINTERVAL=dword:3"));
    EXPECT_TRUE(reg.valueExists(QStringLiteral("BuInterval")));

    // Writes never touch the machine file; a delete brings the machine value back.
    EXPECT_EQ(readAll(m_roots.machineFile()), machineBytes);
    EXPECT_TRUE(reg.deleteValue(QStringLiteral("BUINTERVAL")));
    // The second delete finds nothing left and returns false.
    EXPECT_FALSE(reg.deleteValue(QStringLiteral("BUINTERVAL")));
    // With the user value gone, the fallback gives the machine's 7 again.
    EXPECT_EQ(reg.readInteger(QStringLiteral("BUinterval"), -1), 7);

    reg.setRevertHKCUtoHKLMifnotfound(false);
    // Without fallback a value missing in the user scope gives the caller's default.
    EXPECT_EQ(reg.readString(QStringLiteral("ServerName"), QStringLiteral("none")), QStringLiteral("none"));

    // Key paths ignore case too.
    reg.setCompany(QStringLiteral("OSTREVAN"));
    reg.setRevertHKCUtoHKLMifnotfound(true);
    EXPECT_EQ(reg.readString(QStringLiteral("ServerName"), {}), QStringLiteral("fbserver"));
}

TEST_F(SettingsStore, InterruptedWriteLeavesTheOldFileWhole)
{
    TYqRegistry reg(m_roots);
    configure(reg);
    reg.writeString(QStringLiteral("SMTPHost"), QStringLiteral("mail.example.nl"));
    const QByteArray before = readAll(m_roots.userFile());

    // A leftover temporary file of an earlier crash does not disturb anything.
    QFile stray(m_roots.userFile() + QStringLiteral(".AbC123"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("[garbage");
    stray.close();

    // The hook runs just before the new file replaces the old one, so throwing stands for a
    // failure at the last moment.
    RegistryFile::setBeforeReplaceHook([](const QString&) { throw SettingsError(QStringLiteral("power cut")); });
    EXPECT_THROW(reg.writeString(QStringLiteral("SMTPHost"), QStringLiteral("other")), SettingsError);
    // A new name fails the same way, and the reads below show neither failed write left its value
    // in memory.
    EXPECT_THROW(reg.writeInteger(QStringLiteral("SMTPPort"), 25), SettingsError);
    // The hook lives on RegistryFile, not on this store, so it is cleared before anything else
    // saves.
    RegistryFile::setBeforeReplaceHook({});

    EXPECT_EQ(readAll(m_roots.userFile()), before);
    EXPECT_EQ(reg.readString(QStringLiteral("SMTPHost"), {}), QStringLiteral("mail.example.nl"));
    EXPECT_EQ(reg.readInteger(QStringLiteral("SMTPPort"), 0), 0);
    const QStringList left = QDir(QFileInfo(m_roots.userFile()).absolutePath()).entryList(QDir::Files);
    // Only the real file and the leftover remain: the failed saves left no temporary file of their
    // own.
    EXPECT_EQ(left, QStringList({QStringLiteral("registry.conf"), QStringLiteral("registry.conf.AbC123")}));

    // Once the hook is cleared, saving works again.
    reg.writeInteger(QStringLiteral("SMTPPort"), 25);
    EXPECT_EQ(reg.readInteger(QStringLiteral("SMTPPort"), 0), 25);
}

TEST_F(SettingsStore, ASaveCutShortByTheWatchdogLeavesNoTemporaryFile)
{
    TYqRegistry reg(m_roots);
    configure(reg);
    reg.writeString(QStringLiteral("SMTPHost"), QStringLiteral("mail.example.nl"));
    const QByteArray before = readAll(m_roots.userFile());
    // The program stuck halfway through a save when a termination signal comes: the watchdog ends it.
    EXPECT_EXIT(
        {
            RegistryFile::setBeforeReplaceHook([](const QString&) {
                // Runs in the death-test child only; the 60-second sleep stands for a save stuck
                // before the replace, and the watchdog started 100 milliseconds before is expected
                // to end the process with code 1 and "not ended in time" on stderr.
                kv::startTerminationWatchdog(std::chrono::milliseconds(100));
                std::this_thread::sleep_for(std::chrono::seconds(60));
            });
            reg.writeString(QStringLiteral("SMTPHost"), QStringLiteral("other"));
        },
        ::testing::ExitedWithCode(1), "not ended in time");
    // Back in the parent, the old file is whole and the half-done save left no temporary file.
    EXPECT_EQ(readAll(m_roots.userFile()), before);
    EXPECT_EQ(QDir(QFileInfo(m_roots.userFile()).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("registry.conf")});
}

TEST_F(SettingsStore, AnUpdateWritesTheFileOnceAtItsEnd)
{
    TYqRegistry reg(m_roots);
    configure(reg);
    int replaces = 0;
    // Counts each file replacement, so the test can see how often the file is saved.
    RegistryFile::setBeforeReplaceHook([&replaces](const QString&) { ++replaces; });
    {
        // Scopes nest; only the end of the outer one saves.
        const TYqRegistry::UpdateScope outer(reg);
        reg.writeString(QStringLiteral("SMTPHost"), QStringLiteral("mail.example.nl"));
        {
            const TYqRegistry::UpdateScope inner(reg);
            for (int i = 0; i < 200; ++i)
                reg.writeInteger(QStringLiteral("Value%1").arg(i), i);
        }
        EXPECT_EQ(replaces, 0);
        // During the update the file isn't even created, though 201 values were written.
        EXPECT_FALSE(QFile::exists(m_roots.userFile()));
        EXPECT_EQ(reg.readInteger(QStringLiteral("Value199"), 0), 199); // visible before the save
    }
    // All 201 writes end in a single replace.
    EXPECT_EQ(replaces, 1);
    // A fresh store proves the one save held every value.
    TYqRegistry other(m_roots);
    configure(other);
    EXPECT_EQ(other.readInteger(QStringLiteral("Value150"), 0), 150);
    EXPECT_EQ(other.readString(QStringLiteral("SMTPHost"), {}), QStringLiteral("mail.example.nl"));

    // A failing save at the end of an update is reported and leaves the old file whole.
    const QByteArray before = readAll(m_roots.userFile());
    RegistryFile::setBeforeReplaceHook([](const QString&) { throw SettingsError(QStringLiteral("power cut")); });
    // The explicit begin and end pair does what UpdateScope does; a failing save surfaces as an
    // exception from endUpdate.
    reg.beginUpdate();
    reg.writeString(QStringLiteral("SMTPHost"), QStringLiteral("other"));
    EXPECT_THROW(reg.endUpdate(), SettingsError);
    RegistryFile::setBeforeReplaceHook({});
    EXPECT_EQ(readAll(m_roots.userFile()), before);
    // After the failed end the store reads the old value again, not the pending one.
    EXPECT_EQ(reg.readString(QStringLiteral("SMTPHost"), {}), QStringLiteral("mail.example.nl"));
}

TEST_F(SettingsStore, UnwritableFolderRaisesAndReadsStillGiveDefaults)
{
    QFile blocker(m_dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The user root is a plain file: no folder can be made below it.
    TYqRegistry reg(SettingsRoots{blocker.fileName(), m_roots.machineRoot});
    configure(reg);
    EXPECT_THROW(reg.writeBool(QStringLiteral("X"), true), SettingsError);
    // Reads still work and give the caller's default after the failed write.
    EXPECT_TRUE(reg.readBool(QStringLiteral("X"), true));
    EXPECT_FALSE(reg.deleteValue(QStringLiteral("X")));
}

class SettingsIni : public SettingsStore
{
protected:
    void SetUp() override
    {
        SettingsStore::SetUp();
        // The old default locale is kept so TearDown can restore it for later tests.
        m_oldLocale = QLocale();
        // A Dutch locale makes a decimal comma, as the listings and exports below expect.
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    }
    void TearDown() override { QLocale::setDefault(m_oldLocale); }

    QLocale m_oldLocale;
};

TEST_F(SettingsIni, ListsExportsAndImportsWithTheDecimalComma)
{
    TYqRegistry reg(m_roots);
    configure(reg);
    QStringList lines;
    // Nothing stored yet, so listValues reports false.
    EXPECT_FALSE(reg.listValues(lines));

    reg.writeInteger(QStringLiteral("BUinterval"), 5);
    reg.writeString(QStringLiteral("AutoBUpath"), QStringLiteral("/home/kees/backup/"));
    reg.writeFloat(QStringLiteral("PrintOffsetX"), 1.5);
    reg.writeFloat(QStringLiteral("Huge"), 1e20);
    reg.writeBinaryData(QStringLiteral("Logo"), QByteArray(12, '\0'));
    ASSERT_TRUE(reg.listValues(lines));
    // Lines read "name [kind] =value" in write order; floats are listed as rdBinary with the
    // decimal comma, 1e20 as "1E20", and twelve zero bytes as "0".
    EXPECT_EQ(lines, QStringList({QStringLiteral("BUinterval [rdInteger] =5"),
                                  QStringLiteral("AutoBUpath [rdString] =/home/kees/backup/"),
                                  QStringLiteral("PrintOffsetX [rdBinary] =1,5"), QStringLiteral("Huge [rdBinary] =1E20"),
                                  QStringLiteral("Logo [rdBinary] =0")}));

    IniFile ini;
    ini.setValue(QStringLiteral("Other"), QStringLiteral("Keep"), QStringLiteral("me"));
    ASSERT_TRUE(reg.exportIniSection(QStringLiteral("SettingsHKCU"), ini));
    const QByteArray text = ini.toBytes();
    // The export sorts by name, AutoBUpath before BUinterval though it was written later, and ends
    // lines with CR LF.
    EXPECT_TRUE(text.contains("[SettingsHKCU]\r\nAutoBUpath [rdString] =/home/kees/backup/\r\nBUinterval [rdInteger] =5\r\n"))
        << text.constData();

    // A reader nobody here wrote sees an ordinary ini file.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Skipped without python3; configparser splits at '=', so the key is the name with "
    // [rdBinary]" and its trailing space dropped.
    if (!python.isEmpty()) {
        const QString path = m_dir.filePath(QStringLiteral("JQDBase.ini"));
        ini.save(path);
        QProcess p;
        p.start(python, {QStringLiteral("-c"),
                         QStringLiteral("import configparser,sys; c=configparser.ConfigParser(); c.read(sys.argv[1]);"
                                        "print(c['SettingsHKCU']['PrintOffsetX [rdBinary]'])"),
                         path});
        // Waits up to 60 seconds for the interpreter.
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("1,5"));
    }

    // Import into another version: a decimal point is read too, skipped names keep their value.
    IniFile in;
    in.parse("[SettingsHKCU]\r\nAutoBUpath [rdString] = /mnt/bu/ \r\nBUinterval [rdInteger] =x\r\n"
             "PrintOffsetX [rdBinary] =1.5\r\nPrintOffsetY [rdBinary] =2,25\r\nSMTPpassword [rdString] =ABC\r\n"
             "Weird [rdExpandString] =a\r\n [rdString] =nameless\r\n");
    // Version 11.0 imports into another section than the one exported.
    reg.setVersion(QStringLiteral("11.0"));
    reg.writeString(QStringLiteral("SMTPpassword"), QStringLiteral("mine"));
    // Section and skipped name are given in lower case, so both match without case.
    reg.importIniSection(QStringLiteral("settingshkcu"), in, {QStringLiteral("smtppassword")});
    // Spaces around an imported value are trimmed.
    EXPECT_EQ(reg.readString(QStringLiteral("AutoBUpath"), {}), QStringLiteral("/mnt/bu/"));
    // "x" as an integer is stored as 0, not left to give the caller's -1.
    EXPECT_EQ(reg.readInteger(QStringLiteral("BUinterval"), -1), 0);
    // A decimal point is read as well as the comma of the next line.
    EXPECT_EQ(reg.readFloat(QStringLiteral("PrintOffsetX"), 0), 1.5);
    EXPECT_EQ(reg.readFloat(QStringLiteral("PrintOffsetY"), 0), 2.25);
    EXPECT_EQ(reg.readString(QStringLiteral("SMTPpassword"), {}), QStringLiteral("mine"));
    // rdExpandString isn't imported.
    EXPECT_FALSE(reg.valueExists(QStringLiteral("Weird")));
    lines.clear();
    reg.listValues(lines);
    // Five values: the four read back above besides SMTPpassword, and SMTPpassword itself; the
    // nameless line adds none.
    EXPECT_EQ(lines.size(), 5);
}

TEST_F(SettingsIni, Windows1252IniFromAWindowsBackupIsRead)
{
    IniFile in;
    // Bytes that aren't valid UTF-8, which the expected text shows are read as Windows-1252.
    in.parse(QByteArray("[SettingsHKCU]\r\nBedrijfsnaam [rdString] =Kwekerij De \xe9\xe9n \x80\r\n"));
    TYqRegistry reg(m_roots);
    configure(reg);
    reg.importIniSection(QStringLiteral("SettingsHKCU"), in);
    EXPECT_EQ(reg.readString(QStringLiteral("Bedrijfsnaam"), {}), QStringLiteral("Kwekerij De één €"));
}

TEST(SettingsRootsTest, FollowTheXdgVariables)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
    // Only "b", the second entry of XDG_CONFIG_DIRS, holds a machine file.
    QDir().mkpath(dir.filePath(QStringLiteral("b/Ostrevan")));
    QFile machine(dir.filePath(QStringLiteral("b/Ostrevan/registry.conf")));
    ASSERT_TRUE(machine.open(QIODevice::WriteOnly));
    machine.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("u"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("a")) + QLatin1Char(':') + dir.filePath(QStringLiteral("b"))));

    // The user file goes below XDG_CONFIG_HOME; "a" is passed over as it holds no file, so the
    // machine file is the one in "b".
    const SettingsRoots roots = SettingsRoots::fromEnvironment();
    EXPECT_EQ(roots.userFile(), dir.filePath(QStringLiteral("u/Ostrevan/registry.conf")));
    EXPECT_EQ(roots.machineFile(), machine.fileName());

    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("a"))));
    // When no listed folder holds the file, the machine root is /etc/xdg.
    EXPECT_EQ(SettingsRoots::fromEnvironment().machineRoot, QStringLiteral("/etc/xdg"));

    for (auto [name, value] : {std::pair{"XDG_CONFIG_HOME", oldHome}, std::pair{"XDG_CONFIG_DIRS", oldDirs}}) {
        // An empty old value can't be told apart from an unset one, so it is unset.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}
