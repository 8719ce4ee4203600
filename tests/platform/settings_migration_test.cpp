/*
 * Tests how start-up carries settings forward between versions and companies. setUp on a new
 * version copies the newest earlier version key it accepts into the new key, once, and marks the
 * first run; a later start of the same version copies nothing. Copies from absent keys change
 * nothing. A former company's key fills only names not yet set under the current company, and only
 * once. Enciphered settings use the key held in the CipherKey setting.
 */
#include "platform/settings/appsettings.h"
#include "platform/settings/stringcipher.h"
#include "platform/settings/yqregistry.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::settings;

namespace {

// Each test has a fresh temporary folder holding user and machine roots.
class Migration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_roots.userRoot = m_dir.filePath(QStringLiteral("user"));
        m_roots.machineRoot = m_dir.filePath(QStringLiteral("machine"));
    }

    // A store on the user file at any company and version key.
    TYqRegistry at(const QString& company, const QString& version)
    {
        // Each call builds a new store over the same user file; version may also be a subkey path
        // such as "8.0\\Grids".
        TYqRegistry reg(m_roots);
        reg.setCompany(company);
        reg.setApplicName(QStringLiteral("Kolvanta EAB"));
        reg.setVersion(version);
        return reg;
    }

    QTemporaryDir m_dir;
    SettingsRoots m_roots;
};

} // namespace

TEST_F(Migration, NewVersionTakesTheNewestEarlierVersionOnce)
{
    struct Case
    {
        const char* name;
        QStringList versions; // earlier version keys present, each with Source=<version>
        QString expectedSource;
    };
    // With 9.0 and 10.0 present, 10.0 wins, so versions compare as numbers: as strings "9.0" would
    // sort after "10.0". 7.0 alone is taken, but 5.0 is not, and Source then stays empty.
    const Case cases[] = {
        {"nothing earlier", {}, QString()},
        {"10.0 and 9.0", {QStringLiteral("9.0"), QStringLiteral("10.0")}, QStringLiteral("10.0")},
        {"only 7.0", {QStringLiteral("7.0")}, QStringLiteral("7.0")},
        {"5.0 is too old", {QStringLiteral("5.0")}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_roots.userRoot).removeRecursively();
        for (const QString& v : c.versions) {
            // Each earlier key gets Source set to its own version, so which key was copied can be
            // read back.
            TYqRegistry old = at(QStringLiteral("Ostrevan"), v);
            old.writeString(QStringLiteral("Source"), v);
            old.writeInteger(QStringLiteral("BUinterval"), 4);
        }

        AppSettings first(m_roots);
        first.setUp(QStringLiteral("10.1.11.0"));
        EXPECT_TRUE(first.FirstRunOfNewVersion());
        EXPECT_EQ(first.Reg().applicationKeyPath(), QStringLiteral("Software\\Ostrevan\\Kolvanta EAB\\10.1"));
        EXPECT_EQ(first.Reg().readString(QStringLiteral("Version"), {}), QStringLiteral("10.1"));
        EXPECT_EQ(first.Reg().readString(QStringLiteral("Source"), {}), c.expectedSource);
        // The copy must not leave a file by this name in the temporary folder.
        EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("JQregmove.ini"))));

        // The next start copies nothing again, even when the old key changed meanwhile.
        first.Reg().writeInteger(QStringLiteral("BUinterval"), 9);
        // Changing the old key after the first start shows whether the second start copies again.
        if (!c.versions.isEmpty())
            at(QStringLiteral("Ostrevan"), c.versions.last()).writeString(QStringLiteral("Source"), QStringLiteral("later"));
        AppSettings second(m_roots);
        second.setUp(QStringLiteral("10.1.11.0"));
        EXPECT_FALSE(second.FirstRunOfNewVersion());
        // The 9 written after the first start survives and is not replaced by the old key's 4.
        EXPECT_EQ(second.Reg().readInteger(QStringLiteral("BUinterval"), 0), 9);
        EXPECT_EQ(second.Reg().readString(QStringLiteral("Source"), {}), c.expectedSource);

        AppSettings update(m_roots);
        // A different build within 10.1 shares the key but still counts as a new version's first
        // run.
        update.setUp(QStringLiteral("10.1.12.0"));
        EXPECT_TRUE(update.FirstRunOfNewVersion());
    }
}

TEST_F(Migration, CopyFromMissingVersionChangesNothing)
{
    TYqRegistry reg = at(QStringLiteral("Ostrevan"), QStringLiteral("10.1"));
    reg.writeString(QStringLiteral("A"), QStringLiteral("a"));
    // There is no 10.0 key, so the copy reports false and the store stays on 10.1 with its one
    // value untouched.
    EXPECT_FALSE(reg.copyFromVersion(QStringLiteral("10.0")));
    EXPECT_EQ(reg.Version(), QStringLiteral("10.1"));
    QStringList lines;
    reg.listValues(lines);
    EXPECT_EQ(lines, QStringList(QStringLiteral("A [rdString] =a")));
    // The failed copy did not create an empty 10.0 key.
    EXPECT_FALSE(reg.keyExists(QStringLiteral("10.0")));
    EXPECT_TRUE(reg.keyExists(QStringLiteral("10.1")));
}

TEST_F(Migration, CopyFromMachineVersionKeepsExactValues)
{
    {
        // The machine file serves as this store's user root, so plain writes land where
        // copyFromHKLMVersion reads.
        TYqRegistry machine(SettingsRoots{m_roots.machineRoot, m_dir.filePath(QStringLiteral("none"))});
        machine.setCompany(QStringLiteral("Ostrevan"));
        machine.setApplicName(QStringLiteral("Kolvanta EAB"));
        machine.setVersion(QStringLiteral("10.0"));
        // 0.1 has no exact binary form, so the exact comparison below shows that the value is
        // copied without rounding.
        machine.writeFloat(QStringLiteral("Tenth"), 0.1);
        machine.writeBinaryData(QStringLiteral("Block"), QByteArray(16, '\x07'));
    }
    TYqRegistry reg = at(QStringLiteral("Ostrevan"), QStringLiteral("10.1"));
    reg.copyFromHKLMVersion(QStringLiteral("10.0"));
    EXPECT_TRUE(reg.valueExists(QStringLiteral("Tenth")));
    EXPECT_EQ(reg.readFloat(QStringLiteral("Tenth"), 0), 0.1);
    reg.copyFromHKLMVersion(QStringLiteral("8.0")); // absent: nothing happens
    EXPECT_EQ(reg.readFloat(QStringLiteral("Tenth"), 0), 0.1);
}

TEST_F(Migration, FormerCompanyKeyMovesOnceAndNeverOverwritesNewerValues)
{
    {
        // The former company's key at 8.0 holds two values and a Grids subkey.
        TYqRegistry old = at(QStringLiteral("Brandel Services"), QStringLiteral("8.0"));
        old.writeString(QStringLiteral("SMTPHost"), QStringLiteral("old.example.nl"));
        old.writeString(QStringLiteral("EDIUser"), QStringLiteral("kees"));
        at(QStringLiteral("Brandel Services"), QStringLiteral("8.0\\Grids")).writeInteger(QStringLiteral("Width"), 80);
    }
    // Already set under the current company: newer than the former company's copy.
    at(QStringLiteral("Ostrevan"), QStringLiteral("8.0")).writeString(QStringLiteral("SMTPHost"), QStringLiteral("new.example.nl"));

    AppSettings first(m_roots);
    first.setUp(QStringLiteral("10.1.11.0"));
    TYqRegistry& reg = first.Reg();
    // SMTPHost was already set under the current company, so it keeps the newer value, while
    // EDIUser, absent there, comes from the former key.
    EXPECT_EQ(reg.readString(QStringLiteral("SMTPHost"), {}), QStringLiteral("new.example.nl"));
    EXPECT_EQ(reg.readString(QStringLiteral("EDIUser"), {}), QStringLiteral("kees"));
    // Subkeys move along with their key.
    EXPECT_EQ(at(QStringLiteral("Ostrevan"), QStringLiteral("8.0\\Grids")).readInteger(QStringLiteral("Width"), 0), 80);
    // DeleteOld is false: the former key stays.
    EXPECT_EQ(at(QStringLiteral("Brandel Services"), QStringLiteral("8.0")).readString(QStringLiteral("EDIUser"), {}),
              QStringLiteral("kees"));

    // Even when the start-up condition holds again, nothing moves a second time.
    reg.writeString(QStringLiteral("EDIUser"), QStringLiteral("piet"));
    at(QStringLiteral("Ostrevan"), QStringLiteral("8.0")).writeString(QStringLiteral("EDIUser"), QStringLiteral("piet"));
    EXPECT_TRUE(reg.deleteValue(QStringLiteral("Version")));
    // A direct call also returns false once the move has been done.
    EXPECT_FALSE(reg.moveCompanyKey(QStringLiteral("Kolvanta EAB"), QStringLiteral("Brandel Services"), false));
    AppSettings second(m_roots);
    second.setUp(QStringLiteral("10.1.11.0"));
    // piet stays, so the former key's kees did not come back over it.
    EXPECT_EQ(at(QStringLiteral("Ostrevan"), QStringLiteral("8.0")).readString(QStringLiteral("EDIUser"), {}),
              QStringLiteral("piet"));

    // Names missing or no former key: false.
    TYqRegistry nameless = at(QString(), QStringLiteral("10.1"));
    // An empty company name gives false.
    EXPECT_FALSE(nameless.moveCompanyKey(QStringLiteral("Kolvanta EAB"), QStringLiteral("Brandel Services"), false));
    // A former company that has no key also gives false.
    EXPECT_FALSE(reg.moveCompanyKey(QStringLiteral("Kolvanta EAB"), QStringLiteral("Nobody"), false));
}

TEST_F(Migration, EncipheredSettingsUseTheCipherKeySetting)
{
    AppSettings settings(m_roots);
    settings.setUp();
    // Surrounding spaces are trimmed before enciphering, so the stored hex equals the cipher
    // test's vector for "secret" under the default key.
    settings.writeEncryptedSetting(QStringLiteral("  secret "), QStringLiteral("SMTPpassword"));
    EXPECT_EQ(settings.Reg().readString(QStringLiteral("SMTPpassword"), {}), QStringLiteral("3C7A978401A7"));
    // The value name is matched without regard to case.
    EXPECT_EQ(settings.readEncryptedSetting(QStringLiteral("smtppassword")), QStringLiteral("secret"));
    // An absent value reads as an empty text.
    EXPECT_EQ(settings.readEncryptedSetting(QStringLiteral("EDIPassword")), QString());
    // Writing an empty text still creates the value, empty, instead of leaving it absent.
    settings.writeEncryptedSetting(QString(), QStringLiteral("EDIPassword"));
    EXPECT_TRUE(settings.Reg().valueExists(QStringLiteral("EDIPassword")));
    EXPECT_EQ(settings.Reg().readString(QStringLiteral("EDIPassword"), QStringLiteral("x")), QString());

    // The cipher key is read from the CipherKey setting at each call. After it changes, the old
    // cipher text no longer gives the original, and a fresh write under the new key round-trips.
    settings.Reg().writeString(QStringLiteral("CipherKey"), QStringLiteral("00000000"));
    EXPECT_NE(settings.readEncryptedSetting(QStringLiteral("SMTPpassword")), QStringLiteral("secret"));
    settings.writeEncryptedSetting(QStringLiteral("secret"), QStringLiteral("SMTPpassword"));
    EXPECT_EQ(settings.readEncryptedSetting(QStringLiteral("SMTPpassword")), QStringLiteral("secret"));
}
