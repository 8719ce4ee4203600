/*
 * Exercises DeliverySettings against a settings store in a temporary folder: defaults on an empty
 * store, save and load round trips, resets, the machine scope, the StdVeiling filter mapping,
 * first-load rules, forced repeat options, the older print key, trimming and length of values,
 * typed keys and the debug failure on unknown names. Each test gets a new AppSettings from SetUp,
 * and loaded() builds a fresh DeliverySettings and loads it with the given flags, so every load
 * reads what the store holds at that moment. reg() reaches the raw store underneath, so tests seed
 * what load reads and check what save wrote. otherValue supplies, for each definition, a value
 * that differs from its default.
 */
#include "core/settings/deliverysettings.h"
#include "platform/settings/appsettings.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using kv::core::DeliverySettings;
using Kind = DeliverySettings::Kind;

namespace {

// Each test gets a fresh store in its own temporary directory, so no test sees another's values.
class DeliverySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The same roots are handed to the machine-scope registry in
        // DefaultsIgnoreTheMachineScope, so both scopes live under tmp.
        roots = {tmp.filePath(QStringLiteral("config")), tmp.filePath(QStringLiteral("xdg"))};
        app = std::make_unique<kv::settings::AppSettings>(roots);
        app->setUp();
    }

    DeliverySettings loaded(bool firstLoad = false, bool firstRun = false)
    {
        DeliverySettings s;
        // The three flags go in order: first load, false, and the update flag the tests call
        // firstRun; the middle one is set only by the reset load of the round-trip test.
        s.load(*app, {firstLoad, false, firstRun});
        return s;
    }

    // Raw access to the store, for seeding what load reads and checking what save wrote.
    kv::settings::TYqRegistry& reg() { return app->Reg(); }

    // A valid value of each kind that differs from the default.
    static QVariant otherValue(const DeliverySettings::Definition& def, int n)
    {
        // n makes values differ between keys of one kind; for the first definition, n = 0, an
        // Integer gets 1000 and a Float 12.5.
        switch (def.kind) {
        // Negating the default guarantees a difference for every bool.
        case Kind::Bool: return !def.defaultValue.toBool();
        // Keys starting with FLOWAV take the fixed 28 rather than 1000 + n.
        case Kind::Integer: return def.key.startsWith(QLatin1String("FLOWAV")) ? 28 : 1000 + n;
        case Kind::Float: return 12.5 + n;
        case Kind::Currency: return qint64(123456 + n);
        // 7/24 of a day as an OLE date, which is the time 07:00.
        case Kind::DateTime: return kv::settings::fromOleDate(7.0 / 24.0);
        case Kind::String:
        // Both string kinds get the same plain text; only the store holds the encrypted kind
        // enciphered.
        case Kind::EncryptedString: return QStringLiteral("w%1").arg(n);
        }
        return {};
    }

    QTemporaryDir tmp;
    kv::settings::SettingsRoots roots;
    std::unique_ptr<kv::settings::AppSettings> app;
};

} // namespace

TEST_F(DeliverySettingsTest, EmptyStoreGivesDefaultsAndOkWritesEveryKey)
{
    DeliverySettings s = loaded();
    for (const auto& def : DeliverySettings::definitions())
        EXPECT_EQ(s.value(def.key), def.defaultValue) << def.key.toStdString();
    EXPECT_EQ(s.intValue(QStringLiteral("stdperfust")), 200); // names ignore case
    EXPECT_EQ(s.currencyValue(QStringLiteral("DirLevStdFustPrijs")), 85000);
    EXPECT_EQ(s.dateTimeValue(QStringLiteral("AutoSendReceiveTime")).time(), QTime(19, 0));
    EXPECT_EQ(s.stringValue(QStringLiteral("SK3BVF_p")), QString());
    EXPECT_EQ(s.stringValue(QStringLiteral("SK3VON_p")), QStringLiteral("S03"));

    // Saving writes every key that is not read-only, and no read-only key.
    s.save(*app);
    for (const auto& def : DeliverySettings::definitions())
        EXPECT_EQ(reg().valueExists(def.key), !def.readOnly) << def.key.toStdString();
    // Readers with defaults of their own now see the window's.
    EXPECT_EQ(reg().readInteger(QStringLiteral("Stdperfust"), 0), 200);
    EXPECT_EQ(reg().readInteger(QStringLiteral("StdFustenperkar"), 0), 36);
    // PrintAVBnrVBA, an older key name, is not written by save.
    EXPECT_FALSE(reg().valueExists(QStringLiteral("PrintAVBnrVBA")));
}

TEST_F(DeliverySettingsTest, EverySettingSurvivesARoundTripAndResetsToItsDefault)
{
    DeliverySettings s = loaded();
    // n follows the definitions in order, so the second loop rebuilds the same value for each key.
    int n = 0;
    for (const auto& def : DeliverySettings::definitions())
        s.setValue(def.key, otherValue(def, n++));
    // StdVeiling is overwritten with 3, since otherValue's 1000 + n is no auction a picker offers
    // and load would turn it into -1, like 2 and 7 in the mapping test.
    s.setValue(QStringLiteral("StdVeiling"), 3);
    s.save(*app);

    // The stored Stdperfust must no longer be the default 200; it is kept to show below that the
    // reset leaves the store alone.
    const int storedPerFust = reg().readInteger(QStringLiteral("Stdperfust"), 0);
    EXPECT_NE(storedPerFust, 200);
    DeliverySettings back = loaded();
    n = 0;
    for (const auto& def : DeliverySettings::definitions()) {
        const int i = n++;
        // Read-only keys are never saved, so after loading they do not hold the value set.
        if (def.readOnly || def.key == QLatin1String("StdVeiling"))
            continue;
        EXPECT_EQ(back.value(def.key), otherValue(def, i)) << def.key.toStdString();
    }
    EXPECT_EQ(back.intValue(QStringLiteral("StdVeiling")), 3);
    EXPECT_EQ(reg().readString(QStringLiteral("SMTPpassword"), QString()).size() % 2, 0); // stored enciphered (hex)
    // What the store holds differs from the plain text load hands back.
    EXPECT_NE(reg().readString(QStringLiteral("SMTPpassword"), QString()), back.stringValue(QStringLiteral("SMTPpassword")));

    // The reset shows the built-in defaults, keeps the mail account, and leaves the store alone.
    back.setValue(QStringLiteral("SMTPTLS"), false);
    back.setValue(QStringLiteral("POPTLS"), false);
    // The middle flag makes this load the reset: definitions' defaults for everything but the
    // mail-account settings, which keep the values set above.
    back.load(*app, {false, true, false});
    for (const auto& def : DeliverySettings::definitions()) {
        if (def.mailAccount)
            EXPECT_NE(back.value(def.key), def.defaultValue) << def.key.toStdString();
        else
            EXPECT_EQ(back.value(def.key), def.defaultValue) << def.key.toStdString();
    }
    EXPECT_EQ(back.intValue(QStringLiteral("SMTPportnr")), 25);
    EXPECT_EQ(back.intValue(QStringLiteral("POPportnr")), 110);
    EXPECT_EQ(reg().readInteger(QStringLiteral("Stdperfust"), 0), storedPerFust);
}

TEST_F(DeliverySettingsTest, ResetNeverTurnsTlsOffUnderAKeptLogin)
{
    // A login is kept: host, password and TLS on for SMTP.
    DeliverySettings s = loaded();
    s.setValue(QStringLiteral("EDIhost"), QStringLiteral(" smtp.kwekerij.nl "));
    s.setValue(QStringLiteral("SMTPpassword"), QStringLiteral("geheim"));
    s.setValue(QStringLiteral("SMTPTLS"), true);
    s.setValue(QStringLiteral("SMTPportnr"), 465);
    s.setValue(QStringLiteral("POPportnr"), 1110);
    s.resetToDefaults();
    // The kept host comes back with its surrounding spaces trimmed.
    EXPECT_EQ(s.stringValue(QStringLiteral("EDIhost")), QStringLiteral("smtp.kwekerij.nl"));
    EXPECT_EQ(s.stringValue(QStringLiteral("SMTPpassword")), QStringLiteral("geheim"));
    EXPECT_TRUE(s.boolValue(QStringLiteral("SMTPTLS")));
    // SMTP keeps TLS on, so its port 465 stays; POP has TLS off, so its port goes back from 1110
    // to 110.
    EXPECT_EQ(s.intValue(QStringLiteral("SMTPportnr")), 465);
    EXPECT_FALSE(s.boolValue(QStringLiteral("POPTLS")));
    EXPECT_EQ(s.intValue(QStringLiteral("POPportnr")), 110);
}

TEST_F(DeliverySettingsTest, DefaultsIgnoreTheMachineScope)
{
    // A registry on the same roots in the machine hive, under the application identity set below,
    // holding 50 for Stdperfust.
    kv::settings::TYqRegistry machine(roots);
    machine.setAppRootKey(kv::settings::TRegistryHive::rhLocalMachine);
    machine.setCompany(QStringLiteral("Ostrevan"));
    machine.setApplicName(QStringLiteral("Kolvanta EAB"));
    machine.setVersion(QStringLiteral("10.1"));
    machine.writeInteger(QStringLiteral("Stdperfust"), 50);

    // A normal load picks up the machine-scope 50 when the user scope has nothing, but
    // resetToDefaults gives the built-in 200.
    EXPECT_EQ(loaded().intValue(QStringLiteral("Stdperfust")), 50);
    DeliverySettings s = loaded();
    s.resetToDefaults();
    EXPECT_EQ(s.intValue(QStringLiteral("Stdperfust")), 200);
}

TEST_F(DeliverySettingsTest, StdVeilingFilterMapping)
{
    // stored is what the store holds, filter what a picker shows, saved what goes back to the
    // store.
    struct Case { int stored; int filter; int saved; };
    // Trace: stored 0 shows as filter 5 and saves as 0; stored 2 or 7, like -1, shows as filter 0
    // and saves as -1.
    const Case cases[] = {{-1, 0, -1}, {0, 5, 0}, {1, 1, 1}, {2, 0, -1}, {3, 3, 3}, {4, 4, 4}, {7, 0, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(DeliverySettings::stdVeilingToFilter(c.stored), c.filter) << c.stored;
        EXPECT_EQ(DeliverySettings::stdVeilingFromFilter(c.filter), c.saved) << c.stored;
        reg().writeInteger(QStringLiteral("StdVeiling"), c.stored);
        // A load turns the stored number into its saved form straight away.
        EXPECT_EQ(loaded().intValue(QStringLiteral("StdVeiling")), c.saved) << c.stored;
    }
    // An auction no picker offers is saved as "all notes".
    reg().writeInteger(QStringLiteral("StdVeiling"), 2);
    loaded().save(*app);
    // 99 as the read default shows the key was written, and written as -1.
    EXPECT_EQ(reg().readInteger(QStringLiteral("StdVeiling"), 99), -1);
}

TEST_F(DeliverySettingsTest, FirstLoadRules)
{
    const QString user = QStringLiteral("mijn@adres.nl");
    // All six mailbox keys hold the user's own address before the first-load rules run.
    for (const char* k : {"EDIadresVBA", "EDIadresBVF", "EDIadresBVF_ELD", "EDIadresFH_BB", "EDIadresFH_VRM", "EDIadresVON"})
        reg().writeString(QString::fromLatin1(k), user);
    // 99 is the version the rules replace as unknown; 27 and 28 stay unless an update comes with
    // the first load.
    reg().writeInteger(QStringLiteral("FLOWAVversionFHA"), 99);
    reg().writeInteger(QStringLiteral("FLOWAVversionFH"), 27);
    reg().writeInteger(QStringLiteral("FLOWAVversionPlantion"), 28);

    // Not the first load: nothing is written.
    EXPECT_EQ(loaded(false, true).intValue(QStringLiteral("FLOWAVversionFH")), 27);
    EXPECT_EQ(reg().readInteger(QStringLiteral("FLOWAVversionFHA"), 0), 99);

    // First load without an update: only the unknown version is replaced.
    DeliverySettings s = loaded(true, false);
    // 212 is the stored form of version 2.12.
    EXPECT_EQ(reg().readInteger(QStringLiteral("FLOWAVversionFHA"), 0), 212);
    EXPECT_EQ(s.intValue(QStringLiteral("FLOWAVversionFH")), 27);
    // Without an update the mailboxes are left as the user set them.
    EXPECT_EQ(s.stringValue(QStringLiteral("EDIadresBVF")), user);

    // First load after an update: all versions 2.12, built-in mailboxes except FH Aalsmeer's.
    s = loaded(true, true);
    for (const char* k : {"FLOWAVversionFHA", "FLOWAVversionFH", "FLOWAVversionPlantion"})
        EXPECT_EQ(reg().readInteger(QString::fromLatin1(k), 0), 212) << k;
    // EDIadresVBA keeps the user's address even after an update; the other five get their built-in
    // address, which is never empty.
    EXPECT_EQ(s.stringValue(QStringLiteral("EDIadresVBA")), user);
    for (const char* k : {"EDIadresBVF", "EDIadresBVF_ELD", "EDIadresFH_BB", "EDIadresFH_VRM", "EDIadresVON"}) {
        EXPECT_EQ(s.stringValue(QString::fromLatin1(k)), DeliverySettings::builtInEdiAddress(QString::fromLatin1(k))) << k;
        EXPECT_FALSE(s.stringValue(QString::fromLatin1(k)).isEmpty());
    }
}

TEST_F(DeliverySettingsTest, RepeatOptionZeroIsForcedByBuyerOptions)
{
    // HH_0 is stored off, so only the buyer options 7, 14 and 19 can turn repeat option 0 on.
    reg().writeBool(QStringLiteral("HH_0"), false);
    for (int forcing : {7, 14, 19}) {
        // Exactly one of the three is on in each pass, so each is shown to force option 0 alone.
        for (int i : {7, 14, 19})
            reg().writeBool(QStringLiteral("HH_%1").arg(i), i == forcing);
        DeliverySettings s = loaded();
        EXPECT_TRUE(s.repeatOptionZeroForced()) << forcing;
        EXPECT_TRUE(s.repeatOption(0)) << forcing;
    }
    // After the loop only HH_19 is on; saving writes the forced HH_0 as true.
    loaded().save(*app);
    EXPECT_TRUE(reg().readBool(QStringLiteral("HH_0"), false));

    reg().writeBool(QStringLiteral("HH_0"), false);
    // HH_7 and HH_14 are still off from the last pass, so with HH_19 off nothing forces option 0.
    reg().writeBool(QStringLiteral("HH_19"), false);
    DeliverySettings s = loaded();
    EXPECT_FALSE(s.repeatOption(0));
    s.setValue(QStringLiteral("HH_7"), true); // ticked in the window
    // The forcing follows the current value at once, without a save.
    EXPECT_TRUE(s.repeatOption(0));
}

TEST_F(DeliverySettingsTest, PrintA4FollowsTheOlderKeyUntilSaved)
{
    // Only the older key is stored: PrintA4FH follows its false, while PrintA4VBA, with no older
    // key written, shows true.
    reg().writeBool(QStringLiteral("PrintAVBnrFH"), false);
    DeliverySettings s = loaded();
    EXPECT_FALSE(s.boolValue(QStringLiteral("PrintA4FH")));
    EXPECT_TRUE(s.boolValue(QStringLiteral("PrintA4VBA")));
    // Once the new key exists, it wins over the older one.
    reg().writeBool(QStringLiteral("PrintA4FH"), true);
    EXPECT_TRUE(loaded().boolValue(QStringLiteral("PrintA4FH")));
}

TEST_F(DeliverySettingsTest, ValuesAreKeptInTheirKindAndSize)
{
    DeliverySettings s = loaded();
    s.setValue(QStringLiteral("DirLevAdrXoff"), 12.25);
    s.setValue(QStringLiteral("DirLevVKomschrijving"), QStringLiteral("Pallets en meer"));
    s.setValue(QStringLiteral("EDIUserID"), QStringLiteral("  kweker  "));
    s.save(*app);
    DeliverySettings back = loaded();
    EXPECT_DOUBLE_EQ(back.floatValue(QStringLiteral("DirLevAdrXoff")), 12.25);
    // DirLevAdrYoff was never set and reads its default 0.0.
    EXPECT_DOUBLE_EQ(back.floatValue(QStringLiteral("DirLevAdrYoff")), 0.0);
    // The text is cut to its first ten characters.
    EXPECT_EQ(back.stringValue(QStringLiteral("DirLevVKomschrijving")), QStringLiteral("Pallets en"));
    // EDIUserID is stored with its surrounding spaces trimmed.
    EXPECT_EQ(reg().readString(QStringLiteral("EDIUserID"), QString()), QStringLiteral("kweker"));
    // Company data of earlier versions is read, never written.
    reg().writeString(QStringLiteral("BedrNaam"), QStringLiteral("Kwekerij De Tulp"));
    EXPECT_EQ(loaded().stringValue(QStringLiteral("BedrNaam")), QStringLiteral("Kwekerij De Tulp"));
}

TEST_F(DeliverySettingsTest, KeysReachTheValuesOfTheirNames)
{
    DeliverySettings s = loaded();
    // Each typed key and its plain name reach the same stored value, checked both ways after the
    // round trip.
    s.setValue(kv::keys::FH.printA4, false);
    s.setValue(kv::keys::VON.xoff, 3.5);
    s.setValue(kv::keys::VBA.skPlants[2], QStringLiteral("S07"));
    s.setValue(kv::keys::DirLevStdFustPrijs, qint64(91234));
    s.setValue(kv::keys::AutoSendReceiveTime, QDateTime(QDate(1899, 12, 30), QTime(6, 15)));
    // Set with spaces, the password comes back trimmed and is stored enciphered.
    s.setValue(kv::keys::SMTPpassword, QStringLiteral("  geheim "));
    s.setValue(kv::keys::HH[14], true);
    s.save(*app);
    const DeliverySettings back = loaded();
    EXPECT_FALSE(back.value(kv::keys::FH.printA4));
    EXPECT_FALSE(back.boolValue(QStringLiteral("PrintA4FH")));
    EXPECT_DOUBLE_EQ(back.floatValue(QStringLiteral("VONxoff")), 3.5);
    EXPECT_EQ(back.value(kv::keys::VBA.skPlants[2]), QStringLiteral("S07"));
    EXPECT_EQ(back.stringValue(QStringLiteral("SK3VBA_p")), QStringLiteral("S07"));
    EXPECT_EQ(back.value(kv::keys::DirLevStdFustPrijs), 91234);
    EXPECT_EQ(back.value(kv::keys::AutoSendReceiveTime).time(), QTime(6, 15));
    EXPECT_EQ(back.value(kv::keys::SMTPpassword), QStringLiteral("geheim"));
    EXPECT_NE(reg().readString(QStringLiteral("SMTPpassword"), {}), QStringLiteral("geheim"));
    EXPECT_TRUE(back.value(kv::keys::HH[14]));
    // HH[14] is one of the buyer options that force repeat option 0.
    EXPECT_TRUE(back.repeatOption(0));
    // Every auction's keys carry its own names.
    EXPECT_EQ(kv::keys::auctionKeys(1), &kv::keys::VBA);
    EXPECT_EQ(kv::keys::auctionKeys(3)->printBedrGeg.name(), QStringLiteral("PrintBedrGegBVF"));
    EXPECT_EQ(kv::keys::auctionKeys(4)->flowavVersion.name(), QStringLiteral("FLOWAVversionPlantion"));
    EXPECT_EQ(kv::keys::auctionKeys(0), nullptr);
    EXPECT_EQ(kv::keys::auctionKeys(2), nullptr);
}

TEST_F(DeliverySettingsTest, AnUnknownSettingFailsLoudly)
{
    // The threadsafe style runs each death check in a fresh run of the test binary, which gtest
    // advises when threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DeliverySettings s = loaded();
    // EXPECT_DEBUG_DEATH expects the call to die with this message in debug builds; in other
    // builds the statement just runs.
    EXPECT_DEBUG_DEATH(s.setValue(QStringLiteral("NoSuchSetting"), 1), "unknown delivery setting");
    // A name one character longer than a known one is unknown as well.
    EXPECT_DEBUG_DEATH(s.boolValue(QStringLiteral("PrintA4FH_")), "unknown delivery setting");
    // A key of another settings area is no delivery setting either.
    static constexpr kv::settings::BoolKey other{"ProgramAutoUpdate", true};
    EXPECT_DEBUG_DEATH(s.value(other), "unknown delivery setting");
}
