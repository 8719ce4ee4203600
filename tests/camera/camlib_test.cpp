/*
 * Google Test checks for camlib. They cover the conversions between RemoteFormat members and the
 * CD, EDS and PR codes, including the value each map writes when a member has no code. They also
 * cover packing image quality into an EDS word, the probe percentage, and the remote settings
 * file. The settings tests share a fixture whose temporary folder holds each test's files. One
 * test runs the od tool to read raw bytes, so od must be on the path.
 */
#include "camera/camlib.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace camera;

namespace {

// Packs four byte-sized fields from low to high: packed(1, 2, 3, 4) is 0x04030201, the layout
// UnpackEdsImageQuality is compared against.
std::uint32_t packed(int quality, int secondaryQuality, int size, int secondarySize)
{
    return std::uint32_t(quality) | std::uint32_t(secondaryQuality) << 8 | std::uint32_t(size) << 16
        | std::uint32_t(secondarySize) << 24;
}

} // namespace

TEST(CamLibAvTv, EveryMemberRoundTripsAndOnlyNotUsedHasNoCode)
{
    // Members 1 to TypeCount − 1 must survive a round trip; NotUsed and the TypeCount sentinel
    // both write 0xFFFF.
    for (int k = 1; k < RemoteFormatAVTypeCount; ++k)
        EXPECT_EQ(AVFromCode(AVToCode(k)), k) << k;
    for (int k = 1; k < RemoteFormatTVTypeCount; ++k)
        EXPECT_EQ(TVFromCode(TVToCode(k)), k) << k;
    EXPECT_EQ(AVToCode(RemoteFormatAVNotUsed), 0xFFFFu);
    EXPECT_EQ(AVToCode(RemoteFormatAVTypeCount), 0xFFFFu);
    EXPECT_EQ(TVToCode(RemoteFormatTVNotUsed), 0xFFFFu);
    EXPECT_EQ(TVToCode(RemoteFormatTVTypeCount), 0xFFFFu);
}

TEST(CamLibAvTv, Thresholds)
{
    struct Case { std::uint32_t code; int av; int tv; };
    // Codes between two listed steps read as the lower one: 10 is AV1_0 like 8, and 17 is AV1_4
    // like 16. Below the first step, both maps give NotUsed; above the last, 168 and 0xFFFF both
    // give the top member.
    const Case cases[] = {
        {0, RemoteFormatAVNotUsed, RemoteFormatTVNotUsed},
        {3, RemoteFormatAVNotUsed, RemoteFormatTVNotUsed},
        {4, RemoteFormatAVNotUsed, RemoteFormatTVBulb},
        {7, RemoteFormatAVNotUsed, RemoteFormatTVBulb},
        {8, RemoteFormatAV1_0, RemoteFormatTVBulb},
        {10, RemoteFormatAV1_0, RemoteFormatTVBulb},
        {11, RemoteFormatAV1_1, RemoteFormatTVBulb},
        {15, RemoteFormatAV1_2, RemoteFormatTVBulb},
        {16, RemoteFormatAV1_4, RemoteFormatTV30sec},
        {17, RemoteFormatAV1_4, RemoteFormatTV30sec},
        {19, RemoteFormatAV1_6, RemoteFormatTV25sec},
        {21, RemoteFormatAV1_8, RemoteFormatTV20sec},
        {109, RemoteFormatAV81_0, RemoteFormatTV1_100},
        {112, RemoteFormatAV91_0, RemoteFormatTV1_125},
        {168, RemoteFormatAV91_0, RemoteFormatTV1_16000},
        {0xFFFF, RemoteFormatAV91_0, RemoteFormatTV1_16000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AVFromCode(c.code), c.av) << c.code;
        EXPECT_EQ(TVFromCode(c.code), c.tv) << c.code;
    }
    // Writing gives the code each member starts at, e.g. TV20sec is 21 and AV1_4 is 16, the same
    // values where the reading cases step.
    EXPECT_EQ(TVToCode(RemoteFormatTV20sec), 21u);
    EXPECT_EQ(TVToCode(RemoteFormatTV1_16000), 168u);
    EXPECT_EQ(AVToCode(RemoteFormatAV91_0), 112u);
    EXPECT_EQ(AVToCode(RemoteFormatAV1_4), 16u);
}

TEST(CamLibMaps, TellingCodesAndNoCodeValues)
{
    // The no-code value differs per map and protocol (0x7FFF, 0xFFFF, 0x0FFF, 255, 127, 246, 99, 0
    // or EdsNoCode), which is why the generic test below carries it per map.
    EXPECT_EQ(WBFromCD(13), RemoteFormatWBNotUsed);
    EXPECT_EQ(WBFromCD(14), RemoteFormatWBFluorescentLight);
    EXPECT_EQ(WBFromCD(16), RemoteFormatWBCustom2);
    EXPECT_EQ(WBToCD(RemoteFormatWBNotUsed), 0x7FFFu);
    EXPECT_EQ(WBToEDS(RemoteFormatWBCustom), 246u);
    EXPECT_EQ(QualityToCD(RemoteFormatQualityNotUsed), 0xFFFFu);
    EXPECT_EQ(QualityToEDS(RemoteFormatQualityEconomy), EdsNoCode);
    EXPECT_EQ(SizeToCD(RemoteFormatSizeNotUsed), 0x0FFFu);
    EXPECT_EQ(ShootingModeToCD(RemoteFormatShootingModeNightPortrait), 0x0FFFu);
    EXPECT_EQ(ShootingModeToPR(RemoteFormatShootingModeIndoor), 255u);
    EXPECT_EQ(DriveModeToEDS(RemoteFormatDriveModeNotUsed), 0u);
    EXPECT_EQ(ExposureCompToCD(RemoteFormatExposureComp500Plus), 255u);
    EXPECT_EQ(ExposureCompToCD(RemoteFormatExposureComp200Plus), 8u);
    EXPECT_EQ(PhotoEffectToEDS(RemoteFormatPhotoEffectSepia), 99u);
    EXPECT_EQ(PhotoEffectFromEDS(0x1205), RemoteFormatPhotoEffectBW);
    EXPECT_EQ(Level12ToCD(RemoteFormatLevelNotUsed), 127u);
    // An all-ones CD word still reads as a level rather than NotUsed.
    EXPECT_EQ(Level12FromCD(0xFFFFFFFF), RemoteFormatLevelLow);
    EXPECT_EQ(Level3FromCD(0xFF), RemoteFormatLevelHigh);
    EXPECT_EQ(AFLightFromPR(0x10000), RemoteFormatAFLightOff);
    EXPECT_EQ(AFLightFromPR(1), RemoteFormatAFLightOn);
    EXPECT_EQ(SizeFromPR(3), RemoteFormatSizeMedium2);
    EXPECT_EQ(AFDistFromPR(8), RemoteFormatAFDistNotUsed);
    // Zero, negative and too-large picture style indices all write the same EDS code.
    EXPECT_EQ(PictureStyleToEDS(0), 0x81u);
    EXPECT_EQ(PictureStyleToEDS(13), 0x81u);
    EXPECT_EQ(PictureStyleToEDS(-1), 0x81u);
    EXPECT_EQ(PictureStyleToEDS(9), 0x41u);
    EXPECT_EQ(PictureStyleFromEDS(0x87), 12);
}

TEST(CamLibMaps, IsoAndEosExposureCompensationFollowTheirSteps)
{
    EXPECT_EQ(ISOToCD(RemoteFormatISO125), 0x4Bu);
    EXPECT_EQ(ISOToCD(RemoteFormatISO3200), 0x70u);
    // ISO6400 has no CD code but does have an EDS one, and the CD reader does not accept the EDS
    // value 0x78.
    EXPECT_EQ(ISOToCD(RemoteFormatISO6400), 255u);
    EXPECT_EQ(ISOToEDS(RemoteFormatISO6400), 0x78u);
    EXPECT_EQ(ISOToEDS(RemoteFormatISO102400), 0x98u);
    EXPECT_EQ(ISOFromCD(0x78), RemoteFormatISONotUsed);
    EXPECT_EQ(ISOFromEDS(0x98), RemoteFormatISO102400);
    for (int o = 1; o < RemoteFormatISOTypeCount; ++o)
        EXPECT_EQ(ISOFromEDS(ISOToEDS(o)), o) << o;

    // EDS compensation is a signed byte at 8 per stop: +5 is 40, +4 2/3 is 37 and +1/3 is 3. The
    // minus side is two's complement, so −1/3 is 0xFD (−3) and −5 is 0xD8 (−40).
    EXPECT_EQ(ExposureCompToEDS(RemoteFormatExposureComp500Plus), 40u);
    EXPECT_EQ(ExposureCompToEDS(RemoteFormatExposureComp466Plus), 37u);
    EXPECT_EQ(ExposureCompToEDS(RemoteFormatExposureComp033Plus), 3u);
    EXPECT_EQ(ExposureCompToEDS(RemoteFormatExposureComp0), 0u);
    EXPECT_EQ(ExposureCompToEDS(RemoteFormatExposureComp033Minus), 0xFDu);
    EXPECT_EQ(ExposureCompToEDS(RemoteFormatExposureComp500Minus), 0xD8u);
    EXPECT_EQ(ExposureCompToEDS(RemoteFormatExposureCompNotUsed), 255u);
    for (int o = 1; o < RemoteFormatExposureCompTypeCount; ++o)
        EXPECT_EQ(ExposureCompFromEDS(ExposureCompToEDS(o)), o) << o;
}

TEST(CamLibMaps, WritingThenReadingIsTheIdentityWhereAMemberHasACode)
{
    // Each row holds a name, the member count, the writer, the reader and the code the writer
    // gives for members it cannot express.
    struct Map { const char* name; int count; std::uint32_t (*to)(int); std::uint8_t (*from)(std::uint32_t); std::uint32_t noCode; };
    const Map maps[] = {
        {"QualityCD", RemoteFormatQualityTypeCount, QualityToCD, QualityFromCD, 0xFFFF},
        {"QualityEDS", RemoteFormatQualityTypeCount, QualityToEDS, QualityFromEDS, EdsNoCode},
        {"SizeCD", RemoteFormatSizeTypeCount, SizeToCD, SizeFromCD, 0x0FFF},
        {"SizeEDS", RemoteFormatSizeTypeCount, SizeToEDS, SizeFromEDS, EdsNoCode},
        {"ShootingModeCD", RemoteFormatShootingModeTypeCount, ShootingModeToCD, ShootingModeFromCD, 0x0FFF},
        {"ShootingModePR", RemoteFormatShootingModeTypeCount, ShootingModeToPR, ShootingModeFromPR, 255},
        {"ShootingModeEDS", RemoteFormatShootingModeTypeCount, ShootingModeToEDS, ShootingModeFromEDS, EdsNoCode},
        {"DriveModeEDS", RemoteFormatDriveModeTypeCount, DriveModeToEDS, DriveModeFromEDS, 0},
        {"ExposureCompCD", RemoteFormatExposureCompTypeCount, ExposureCompToCD, ExposureCompFromCD, 255},
        {"FlashCompCD", RemoteFormatFlashCompTypeCount, FlashCompToCD, FlashCompFromCD, 255},
        {"WBCD", RemoteFormatWBTypeCount, WBToCD, WBFromCD, 0x7FFF},
        {"WBEDS", RemoteFormatWBTypeCount, WBToEDS, WBFromEDS, 246},
        {"AFModeEDS", RemoteFormatAFModeTypeCount, AFModeToEDS, AFModeFromEDS, EdsNoCode},
        {"AFDistCD", RemoteFormatAFDistTypeCount, AFDistToCD, AFDistFromCD, 255},
        {"FlashCD", RemoteFormatFlashTypeCount, FlashToCD, FlashFromCD, 255},
        {"MeteringCD", RemoteFormatMLWeiTypeCount, MeteringToCD, MeteringFromCD, 255},
        {"MeteringEDS", RemoteFormatMLWeiTypeCount, MeteringToEDS, MeteringFromEDS, EdsNoCode},
        {"ISOCD", RemoteFormatISOTypeCount, ISOToCD, ISOFromCD, 255},
        {"Level12CD", RemoteFormatLevelTypeCount, Level12ToCD, Level12FromCD, 127},
        {"Level3CD", RemoteFormatLevelTypeCount, Level3ToCD, Level3FromCD, 127},
        {"ColorSpaceEDS", RemoteFormatColorSpaceTypeCount, ColorSpaceToEDS, ColorSpaceFromEDS, EdsNoCode},
        {"PhotoEffectCD", RemoteFormatPhotoEffectTypeCount, PhotoEffectToCD, PhotoEffectFromCD, 0xFFFF},
        {"PhotoEffectEDS", RemoteFormatPhotoEffectTypeCount, PhotoEffectToEDS, PhotoEffectFromEDS, 99},
        {"BeepCD", RemoteFormatBeepTypeCount, BeepToCD, BeepFromCD, 255},
    };
    for (const Map& m : maps) {
        // Member 0 and the count sentinel must both write the no-code value.
        EXPECT_EQ(m.to(0), m.noCode) << m.name;
        EXPECT_EQ(m.to(m.count), m.noCode) << m.name;
        for (int o = 1; o < m.count; ++o) {
            const std::uint32_t code = m.to(o);
            // Members that write the no-code value are skipped, since several may share it and no
            // reader can tell them apart.
            if (code != m.noCode) {
                EXPECT_EQ(m.from(code), o) << m.name << " member " << o;
            }
        }
    }
}

TEST(CamLibImageQuality, PackAndUnpack)
{
    // RAW, Large, no secondary part.
    const std::uint32_t rawLarge = packed(RemoteFormatQualityRAW, 0, RemoteFormatSizeLarge, 0);
    // The bool picks between two EDS codings, so the same member packs to different words, and
    // unpacking must name the same coding to get the member back.
    EXPECT_EQ(PackEdsImageQuality(rawLarge, true), 0x00640F0Fu);
    EXPECT_EQ(PackEdsImageQuality(rawLarge, false), 0x00240000u);
    EXPECT_EQ(UnpackEdsImageQuality(0x00640F0F, true), rawLarge);
    EXPECT_EQ(UnpackEdsImageQuality(0x00240000, false), rawLarge);

    // JPEG fine, Large.
    const std::uint32_t fineLarge = packed(RemoteFormatQualityFine, 0, RemoteFormatSizeLarge, 0);
    EXPECT_EQ(PackEdsImageQuality(fineLarge, true), 0x0013FF0Fu);
    EXPECT_EQ(PackEdsImageQuality(fineLarge, false), 0x00130000u);
    EXPECT_EQ(UnpackEdsImageQuality(0x00130000, false), fineLarge);
    EXPECT_EQ(UnpackEdsImageQuality(0x0013FF0F, true), fineLarge);

    // RAW plus a Small normal JPEG keeps the secondary part whatever the coding.
    const std::uint32_t rawPlusJpeg =
        packed(RemoteFormatQualityRAW, RemoteFormatQualityNormal, RemoteFormatSizeLarge, RemoteFormatSizeSmall);
    // With a secondary part, the low 16 bits match in both codings; only bits 16–23 differ.
    EXPECT_EQ(PackEdsImageQuality(rawPlusJpeg, true), 0x00640212u);
    EXPECT_EQ(PackEdsImageQuality(rawPlusJpeg, false), 0x00240212u);
    EXPECT_EQ(UnpackEdsImageQuality(0x00640212, true), rawPlusJpeg);

    // Compression 0 is Superfine only with the new coding; Medium2 is size code 6.
    EXPECT_EQ(UnpackEdsImageQuality(0x06100000, true), packed(RemoteFormatQualitySuperfine, 0, RemoteFormatSizeMedium2, 0));
    EXPECT_EQ(UnpackEdsImageQuality(0x06100000, false), packed(RemoteFormatQualityNotUsed, 0, RemoteFormatSizeMedium2, 0));
    // A secondary size byte with no member still unpacks, with NotUsed in that field.
    EXPECT_EQ(UnpackEdsImageQuality(0x00640F10, true),
              packed(RemoteFormatQualityRAW, RemoteFormatQualitySuperfine, RemoteFormatSizeLarge, RemoteFormatSizeNotUsed));
}

TEST(CamLibProgress, CountTimesHundredRoundedHalvesToEven)
{
    // count × 100 / 21, rounded: 1 gives 4.76 → 5, 7 gives 33.3 → 33, and 21 gives 100.
    const int expected21[] = {5, 10, 14, 19, 24, 29, 33, 38, 43, 48, 52, 57, 62, 67, 71, 76, 81, 86, 90, 95, 100};
    for (int count = 1; count <= 21; ++count)
        EXPECT_EQ(ProbePercentage(count, 21), expected21[count - 1]) << count;
    EXPECT_EQ(ProbePercentage(1), 6);
    EXPECT_EQ(ProbePercentage(17), 100);
    // Exact halves go to the even neighbour.
    EXPECT_EQ(ProbePercentage(1, 8), 12);
    EXPECT_EQ(ProbePercentage(3, 8), 38);
    EXPECT_EQ(ProbePercentage(5, 8), 62);
}

class RemoteSettingsFileTest : public ::testing::Test
{
protected:
    // A fresh temporary folder for each test, removed with the fixture.
    QTemporaryDir dir;
};

TEST_F(RemoteSettingsFileTest, WritesVersionThenFlagsLittleEndianAndReadsThemBack)
{
    std::uint8_t flags[RemoteCapabilityFlagsSize];
    // Alternating 0 and 1 flags, so a shifted byte would show in the comparison.
    for (int i = 0; i < RemoteCapabilityFlagsSize; ++i)
        flags[i] = std::uint8_t(i % 2);
    // The name is the folder, the camera name, " Mode" and the mode number; Program is mode 16.
    // The a/b folders do not exist yet, so saving must create them.
    const QString name = RemoteSettingsFileName(dir.filePath(QStringLiteral("a/b")), QStringLiteral("Canon EOS 40D"),
                                                RemoteFormatShootingModeProgram);
    EXPECT_TRUE(name.endsWith(QStringLiteral("/a/b/Canon EOS 40D Mode16")));
    SaveRemoteSettings(name, flags);
    // 344 bytes: the four-byte version word, then one byte per flag.
    EXPECT_EQ(QFileInfo(name).size(), 344);

    QProcess od;
    // od prints the first six bytes in hex: the version word, low byte first, then flags 0 and 1.
    od.start(QStringLiteral("od"), {QStringLiteral("-A"), QStringLiteral("n"), QStringLiteral("-t"),
                                    QStringLiteral("x1"), QStringLiteral("-N"), QStringLiteral("6"), name});
    ASSERT_TRUE(od.waitForFinished());
    EXPECT_EQ(QString::fromLatin1(od.readAllStandardOutput()).simplified(), QStringLiteral("3d 01 00 00 00 01"));

    // Zero-filled, so the memcmp shows that every flag came from the file.
    std::uint8_t read[RemoteCapabilityFlagsSize] = {};
    ASSERT_TRUE(LoadRemoteSettings(name, read));
    EXPECT_EQ(std::memcmp(read, flags, sizeof flags), 0);

    // Saving again overwrites.
    flags[0] = 7;
    SaveRemoteSettings(name, flags);
    ASSERT_TRUE(LoadRemoteSettings(name, read));
    EXPECT_EQ(read[0], 7);
}

TEST_F(RemoteSettingsFileTest, WrongVersionMissingFileAndOtherModeLeaveFlagsUntouched)
{
    std::uint8_t flags[RemoteCapabilityFlagsSize];
    std::memset(flags, 1, sizeof flags);
    SaveRemoteSettings(RemoteSettingsFileName(dir.path(), QStringLiteral("Cam"), 16), flags);

    std::uint8_t read[RemoteCapabilityFlagsSize];
    std::memset(read, 9, sizeof read);
    // The file was saved under mode 16, but the mode 2 name points to no file, so loading fails
    // and the 9s stay.
    EXPECT_FALSE(LoadRemoteSettings(RemoteSettingsFileName(dir.path(), QStringLiteral("Cam"), 2), read));
    EXPECT_EQ(read[0], 9);

    QFile wrong(dir.filePath(QStringLiteral("wrong")));
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    // Same length as a valid file but with a different first version byte, so only the version
    // check can reject it.
    wrong.write(QByteArray("\x3e\x01\x00\x00", 4) + QByteArray(340, '\1'));
    wrong.close();
    EXPECT_FALSE(LoadRemoteSettings(wrong.fileName(), read));
    EXPECT_EQ(read[0], 9);

    // A short file reads what it has.
    QFile shortFile(dir.filePath(QStringLiteral("short")));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    // The version plus two flag bytes: loading succeeds, fills the first two flags and leaves the
    // rest at 9.
    shortFile.write(QByteArray("\x3d\x01\x00\x00\x01\x01", 6));
    shortFile.close();
    EXPECT_TRUE(LoadRemoteSettings(shortFile.fileName(), read));
    EXPECT_EQ(read[0], 1);
    EXPECT_EQ(read[1], 1);
    EXPECT_EQ(read[2], 9);
}

TEST_F(RemoteSettingsFileTest, CameraNameStaysInsideItsFolder)
{
    const QString folder = dir.filePath(QStringLiteral("settings"));
    // Traversal, separators, control characters, an empty name and leading dots must all land
    // directly in the folder, without a leading dot.
    const char* names[] = {"../../etc/passwd", "..", "a/b\\c", "\x01name\n", "", "...hidden"};
    for (const char* n : names) {
        const QString file = RemoteSettingsFileName(folder, QString::fromLatin1(n), 1);
        const QFileInfo info(file);
        EXPECT_EQ(info.absolutePath(), QDir(folder).absolutePath()) << n;
        EXPECT_FALSE(info.fileName().startsWith(QLatin1Char('.'))) << n;
    }
    // Both kinds of slash become underscores, and an empty name falls back to Camera.
    EXPECT_EQ(SafeCameraFileName(QStringLiteral("a/b\\c")), QStringLiteral("a_b_c"));
    EXPECT_EQ(SafeCameraFileName(QString()), QStringLiteral("Camera"));
}

TEST_F(RemoteSettingsFileTest, UnwritableFolderRaises)
{
    std::uint8_t flags[RemoteCapabilityFlagsSize] = {};
    // A plain file called "file" stops "file/sub" from being created as a folder, so the save
    // cannot reach its target and must throw EInOutError.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(SaveRemoteSettings(dir.filePath(QStringLiteral("file/sub/Cam Mode1")), flags), EInOutError);
}
