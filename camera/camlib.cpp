/*
 * Translates camera settings between the library's own ordinals (the RemoteFormat constants) and
 * the numeric codes of the CD, PR and EDS SDK families. Most settings go through small CodeEntry
 * tables that fromCode and toCode scan linearly. ISO, aperture, shutter speed and EOS exposure
 * compensation are instead computed from third-of-a-stop ladders built on thirdStep. The EDS
 * image-quality word is split into a four-byte packed form and rebuilt from it, with newCoding
 * choosing between two layouts. Per-camera capability flags are stored behind a version header, in
 * files named after the camera, and probe progress is rounded to whole percentages.
 */
#include "camera/camlib.h"

#include "platform/filefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace camera {

namespace {

// One pairing of a library ordinal with an SDK code; each table below covers one setting for one
// SDK family.
struct CodeEntry
{
    int ordinal;
    std::uint32_t code;
};

// Reverse lookup by linear scan: the first entry whose code matches wins, and an unknown code
// yields 0, the same value as any entry whose ordinal is 0.
template <std::size_t N>
std::uint8_t fromCode(const CodeEntry (&table)[N], std::uint32_t code)
{
    for (const CodeEntry& e : table)
        if (e.code == code)
            return std::uint8_t(e.ordinal);
    return 0;
}

// Forward lookup: the first entry with the ordinal gives its code, and an ordinal absent from the
// table yields noCode, which each wrapper below picks per setting (for example 0xFFFF, 255 or
// EdsNoCode).
template <std::size_t N>
std::uint32_t toCode(const CodeEntry (&table)[N], int ordinal, std::uint32_t noCode)
{
    for (const CodeEntry& e : table)
        if (e.ordinal == ordinal)
            return e.code;
    return noCode;
}

// Steps of a third within a stop, in eighths.
constexpr std::uint32_t thirdStep(int k)
{
    // A stop spans eight units with its thirds at 0, 3 and 5, so each whole stop adds 8: k=4 gives
    // 8*1 + 3 = 11, k=5 gives 13 and k=6 gives 16.
    constexpr std::uint32_t part[3] = {0, 3, 5};
    return std::uint32_t(8 * (k / 3)) + part[k % 3];
}

// qualityEDS has no Economy entry, so QualityToEDS returns EdsNoCode for it and EDS code 1 reads
// back as 0.
const CodeEntry qualityCD[] = {{RemoteFormatQualityEconomy, 1}, {RemoteFormatQualityNormal, 2},
    {RemoteFormatQualityFine, 3}, {RemoteFormatQualityRAW, 4}, {RemoteFormatQualitySuperfine, 5}};
const CodeEntry qualityEDS[] = {{RemoteFormatQualityNormal, 2}, {RemoteFormatQualityFine, 3},
    {RemoteFormatQualityRAW, 4}, {RemoteFormatQualitySuperfine, 5}};

const CodeEntry sizeCD[] = {{RemoteFormatSizeLarge, 0}, {RemoteFormatSizeMedium, 1}, {RemoteFormatSizeSmall, 2},
    {RemoteFormatSizeMedium1, 5}, {RemoteFormatSizeMedium2, 6}, {RemoteFormatSizeMedium3, 7}};
// The PR size codes place the medium sizes differently from CD, and plain Medium has no PR entry,
// so SizeFromPR never yields it.
const CodeEntry sizePR[] = {{RemoteFormatSizeLarge, 0}, {RemoteFormatSizeMedium1, 1}, {RemoteFormatSizeSmall, 2},
    {RemoteFormatSizeMedium2, 3}, {RemoteFormatSizeMedium3, 7}};
const CodeEntry sizeEDS[] = {{RemoteFormatSizeLarge, 0}, {RemoteFormatSizeMedium, 1}, {RemoteFormatSizeSmall, 2},
    {RemoteFormatSizeMedium1, 5}, {RemoteFormatSizeMedium2, 6}};

const CodeEntry shootingModeCD[] = {{RemoteFormatShootingModeAuto, 0}, {RemoteFormatShootingModeProgram, 1},
    {RemoteFormatShootingModeTV, 2}, {RemoteFormatShootingModeAV, 3}, {RemoteFormatShootingModeManual, 4},
    {RemoteFormatShootingModeADep, 5}, {RemoteFormatShootingModeMDep, 6}, {RemoteFormatShootingModeBulb, 7},
    {RemoteFormatShootingModeManual2, 101}, {RemoteFormatShootingModeFarScene, 102},
    {RemoteFormatShootingModeFastShutter, 103}, {RemoteFormatShootingModeSlowShutter, 104},
    {RemoteFormatShootingModeNightScene, 105}, {RemoteFormatShootingModeGrayScene, 106},
    {RemoteFormatShootingModeSepia, 107}, {RemoteFormatShootingModePortrait, 108},
    {RemoteFormatShootingModeSport, 109}, {RemoteFormatShootingModeMacro, 110}, {RemoteFormatShootingModeBW, 111},
    {RemoteFormatShootingModePanFocus, 112}, {RemoteFormatShootingModeVivid, 113},
    {RemoteFormatShootingModeNeutral, 114}, {RemoteFormatShootingModeFlashOff, 115},
    {RemoteFormatShootingModeLongShutter, 116}, {RemoteFormatShootingModeSuperMacro, 117},
    {RemoteFormatShootingModeFoliage, 118}, {RemoteFormatShootingModeIndoor, 119},
    {RemoteFormatShootingModeFireworks, 120}, {RemoteFormatShootingModeBeach, 121},
    {RemoteFormatShootingModeUnderwater, 122}, {RemoteFormatShootingModeSnow, 123},
    {RemoteFormatShootingModeKidsAndPets, 124}, {RemoteFormatShootingModeNightSnapshot, 125},
    {RemoteFormatShootingModeDigitalMacro, 126}, {RemoteFormatShootingModeMyColors, 127},
    {RemoteFormatShootingModePhotoInMovie, 128}};
const CodeEntry shootingModePR[] = {{RemoteFormatShootingModeAuto, 0}, {RemoteFormatShootingModeProgram, 1},
    {RemoteFormatShootingModeTV, 2}, {RemoteFormatShootingModeAV, 3}, {RemoteFormatShootingModeManual, 4},
    {RemoteFormatShootingModeADep, 5}, {RemoteFormatShootingModeMDep, 6}, {RemoteFormatShootingModeBulb, 7},
    {RemoteFormatShootingModeManual2, 128}, {RemoteFormatShootingModeMyColors, 129},
    {RemoteFormatShootingModePortrait, 130}, {RemoteFormatShootingModeNightScene, 132},
    {RemoteFormatShootingModeFoliage, 133}, {RemoteFormatShootingModeSnow, 134},
    {RemoteFormatShootingModeBeach, 135}, {RemoteFormatShootingModeFireworks, 136},
    {RemoteFormatShootingModeNightSnapshot, 138}, {RemoteFormatShootingModePhotoInMovie, 140},
    {RemoteFormatShootingModeDigitalMacro, 143}, {RemoteFormatShootingModeLongShutter, 144},
    {RemoteFormatShootingModeUnderwater, 145}, {RemoteFormatShootingModeKidsAndPets, 146},
    {RemoteFormatShootingModeFastShutter, 147}, {RemoteFormatShootingModeSlowShutter, 148},
    {RemoteFormatShootingModeNeutral, 151}, {RemoteFormatShootingModeGrayScene, 152},
    {RemoteFormatShootingModeSepia, 153}, {RemoteFormatShootingModeVivid, 154},
    {RemoteFormatShootingModeSport, 155}, {RemoteFormatShootingModeMacro, 156},
    {RemoteFormatShootingModeSuperMacro, 157}, {RemoteFormatShootingModePanFocus, 158},
    {RemoteFormatShootingModeBW, 159}, {RemoteFormatShootingModeFlashOff, 160}};
const CodeEntry shootingModeEDS[] = {{RemoteFormatShootingModeProgram, 0}, {RemoteFormatShootingModeTV, 1},
    {RemoteFormatShootingModeAV, 2}, {RemoteFormatShootingModeManual, 3}, {RemoteFormatShootingModeBulb, 4},
    {RemoteFormatShootingModeADep, 5}, {RemoteFormatShootingModeMDep, 6}, {RemoteFormatShootingModeAuto, 9},
    {RemoteFormatShootingModeNightPortrait, 10}, {RemoteFormatShootingModeFastShutter, 11},
    {RemoteFormatShootingModePortrait, 12}, {RemoteFormatShootingModeFarScene, 13},
    {RemoteFormatShootingModeMacro, 14}, {RemoteFormatShootingModeFlashOff, 15},
    {RemoteFormatShootingModeCreativeAuto, 19}, {RemoteFormatShootingModePhotoInMovie, 21},
    {RemoteFormatShootingModeSceneIntelligentAuto, 22}, {RemoteFormatShootingModeNightScene, 23},
    {RemoteFormatShootingModeBacklitScenes, 24}, {RemoteFormatShootingModeSCN, 25},
    {RemoteFormatShootingModeChildren, 26}, {RemoteFormatShootingModeFood, 27},
    {RemoteFormatShootingModeCandlelightPortraits, 28}};

const CodeEntry driveModePR[] = {{RemoteFormatDriveModeSingleFrame, 0}, {RemoteFormatDriveModeContinous, 1},
    {RemoteFormatDriveModeHighSpeedContinous, 5}, {RemoteFormatDriveModeLowSpeedContinous, 4}};
const CodeEntry driveModeEDS[] = {{RemoteFormatDriveModeSingleFrame, 0}, {RemoteFormatDriveModeContinous, 1},
    {RemoteFormatDriveModeVideo, 2}, {RemoteFormatDriveModeHighSpeedContinous, 4},
    {RemoteFormatDriveModeLowSpeedContinous, 5}, {RemoteFormatDriveMode10SecSelfTimer, 16},
    {RemoteFormatDriveMode2SecSelfTimer, 17}};

// Plus or minus two stops in CD/PR codes, from +2 down to -2.
const CodeEntry exposureCompCD[] = {{RemoteFormatExposureComp200Plus, 8}, {RemoteFormatExposureComp166Plus, 11},
    {RemoteFormatExposureComp133Plus, 13}, {RemoteFormatExposureComp100Plus, 16},
    {RemoteFormatExposureComp066Plus, 19}, {RemoteFormatExposureComp033Plus, 21}, {RemoteFormatExposureComp0, 24},
    {RemoteFormatExposureComp033Minus, 27}, {RemoteFormatExposureComp066Minus, 29},
    {RemoteFormatExposureComp100Minus, 32}, {RemoteFormatExposureComp133Minus, 35},
    {RemoteFormatExposureComp166Minus, 37}, {RemoteFormatExposureComp200Minus, 40}};
const CodeEntry flashCompCD[] = {{RemoteFormatFlashComp200Plus, 8}, {RemoteFormatFlashComp166Plus, 11},
    {RemoteFormatFlashComp133Plus, 13}, {RemoteFormatFlashComp100Plus, 16}, {RemoteFormatFlashComp066Plus, 19},
    {RemoteFormatFlashComp033Plus, 21}, {RemoteFormatFlashComp0, 24}, {RemoteFormatFlashComp033Minus, 27},
    {RemoteFormatFlashComp066Minus, 29}, {RemoteFormatFlashComp100Minus, 32},
    {RemoteFormatFlashComp133Minus, 35}, {RemoteFormatFlashComp166Minus, 37},
    {RemoteFormatFlashComp200Minus, 40}};

const CodeEntry wbCD[] = {{RemoteFormatWBAuto, 0}, {RemoteFormatWBDaylight, 1}, {RemoteFormatWBCloudy, 2},
    {RemoteFormatWBTungsten, 3}, {RemoteFormatWBFluorscent, 4}, {RemoteFormatWBFlash, 5}, {RemoteFormatWBCustom, 6},
    {RemoteFormatWBBW, 7}, {RemoteFormatWBShade, 8}, {RemoteFormatWBKelvin, 9}, {RemoteFormatWBPCSet1, 10},
    {RemoteFormatWBPCSet2, 11}, {RemoteFormatWBPCSet3, 12}, {RemoteFormatWBFluorescentLight, 14},
    {RemoteFormatWBCustom1, 15}, {RemoteFormatWBCustom2, 16}};
const CodeEntry wbPR[] = {{RemoteFormatWBAuto, 0}, {RemoteFormatWBDaylight, 1}, {RemoteFormatWBCloudy, 2},
    {RemoteFormatWBTungsten, 3}, {RemoteFormatWBFluorscent, 4}, {RemoteFormatWBCustom, 10},
    {RemoteFormatWBCustom1, 11}, {RemoteFormatWBCustom2, 12}, {RemoteFormatWBFluorescentLight, 14}};
const CodeEntry wbEDS[] = {{RemoteFormatWBAuto, 0}, {RemoteFormatWBDaylight, 1}, {RemoteFormatWBCloudy, 2},
    {RemoteFormatWBTungsten, 3}, {RemoteFormatWBFluorscent, 4}, {RemoteFormatWBFlash, 5},
    {RemoteFormatWBFluorescentLight, 6}, {RemoteFormatWBShade, 8}, {RemoteFormatWBKelvin, 9},
    {RemoteFormatWBPCSet1, 10}, {RemoteFormatWBPCSet2, 11}, {RemoteFormatWBPCSet3, 12}};

const CodeEntry afModeEDS[] = {{RemoteFormatAFModeOneShot, 0}, {RemoteFormatAFModeAIServo, 1},
    {RemoteFormatAFModeAIFocus, 2}, {RemoteFormatAFModeManual, 3}};
const CodeEntry afDistCD[] = {{RemoteFormatAFDistManual, 0}, {RemoteFormatAFDistAuto, 1},
    {RemoteFormatAFDistUnknown, 2}, {RemoteFormatAFDistZFCloseUp, 3}, {RemoteFormatAFDistZFShortestDistance, 4},
    {RemoteFormatAFDistZFShortDistance, 5}, {RemoteFormatAFDistZFMediumDistance, 6},
    {RemoteFormatAFDistZFFarDistance, 7}, {RemoteFormatAFDistPanFocus, 8}, {RemoteFormatAFDistSuperMacro, 9},
    {RemoteFormatAFDistInfinity, 10}, {RemoteFormatAFDistSuperMacroOCM, 11}};
const CodeEntry afFocusingPointPR[] = {{RemoteFormatAFFocusingPointOnCenterOnlyManual, 0x1000},
    {RemoteFormatAFFocusingPointOnCenterOnlyAuto, 0x1001}, {RemoteFormatAFFocusingPointMultipleManual, 0x3000},
    {RemoteFormatAFFocusingPointMultipleAuto, 0x3001}, {RemoteFormatAFFocusingPointMultipleRight, 0x3002},
    {RemoteFormatAFFocusingPointMultipleCenter, 0x3003}, {RemoteFormatAFFocusingPointMultipleLeft, 0x3004}};

const CodeEntry flashCD[] = {{RemoteFormatFlashOff, 0}, {RemoteFormatFlashAuto, 1}, {RemoteFormatFlashOn, 2},
    {RemoteFormatFlashRedEye, 3}, {RemoteFormatFlashSlowSync, 4}, {RemoteFormatFlashAutoRedEye, 5},
    {RemoteFormatFlashOnRedEye, 6}};
const CodeEntry meteringCD[] = {{RemoteFormatMLWeiCenterWeighted, 0}, {RemoteFormatMLWeiSpot, 1},
    {RemoteFormatMLWeiAveraging, 2}, {RemoteFormatMLWeiEvaluative, 3}, {RemoteFormatMLWeiPartial, 4},
    {RemoteFormatMLWeiCenterwWeightedAveraging, 5}};
const CodeEntry meteringEDS[] = {{RemoteFormatMLWeiSpot, 1}, {RemoteFormatMLWeiEvaluative, 3},
    {RemoteFormatMLWeiPartial, 4}, {RemoteFormatMLWeiCenterwWeightedAveraging, 5}};

// The two level tables swap which end is 0xFF: in level12CD 0xFF is Low and 1 is High, while in
// level3CD 1 is Low and 0xFF is High.
const CodeEntry level12CD[] = {{RemoteFormatLevelLow, 0xFF}, {RemoteFormatLevelDefault, 0},
    {RemoteFormatLevelHigh, 1}};
const CodeEntry level3CD[] = {{RemoteFormatLevelLow, 1}, {RemoteFormatLevelDefault, 0},
    {RemoteFormatLevelHigh, 0xFF}};
const CodeEntry colorSpaceEDS[] = {{RemoteFormatColorSpaceSRGB, 1}, {RemoteFormatColorSpaceAdobeRGB, 2}};
const CodeEntry photoEffectCD[] = {{RemoteFormatPhotoEffectOff, 0}, {RemoteFormatPhotoEffectNeutral, 1},
    {RemoteFormatPhotoEffectLowSharpening, 2}, {RemoteFormatPhotoEffectSepia, 3}, {RemoteFormatPhotoEffectBW, 4}};
const CodeEntry photoEffectPR[] = {{RemoteFormatPhotoEffectOff, 0}, {RemoteFormatPhotoEffectVivid, 1},
    {RemoteFormatPhotoEffectNeutral, 2}, {RemoteFormatPhotoEffectLowSharpening, 3},
    {RemoteFormatPhotoEffectSepia, 4}, {RemoteFormatPhotoEffectBW, 5}};
const CodeEntry photoEffectEDS[] = {{RemoteFormatPhotoEffectOff, 0}, {RemoteFormatPhotoEffectBW, 5}};
const CodeEntry beepCD[] = {{RemoteFormatBeepOn, 1}, {RemoteFormatBeepOff, 0}};
// Picture styles pair plain numbers 0 to 12 with codes rather than RemoteFormat ordinals.
const CodeEntry pictureStyleEDS[] = {{0, 0x81}, {1, 0x82}, {2, 0x83}, {3, 0x84}, {4, 0x85}, {5, 0x86}, {6, 0x21},
    {7, 0x22}, {8, 0x23}, {9, 0x41}, {10, 0x42}, {11, 0x43}, {12, 0x87}};

// ISO: Auto 0, 50 at 0x40 and thirds of a stop up to 3200 at 0x70; the EDSDK goes on in whole stops.
std::uint32_t isoCode(int ordinal, bool eds)
{
    // Auto is handled first because its code 0 lies outside the 0x40-based ladder.
    if (ordinal == RemoteFormatISOAuto)
        return 0;
    // Ordinals count thirds up from ISO50: ISO50+3 gives 0x40 + thirdStep(3) = 0x48, and 0x70 is
    // 0x40 + thirdStep(18).
    if (ordinal >= RemoteFormatISO50 && ordinal <= RemoteFormatISO3200)
        return 0x40 + thirdStep(ordinal - RemoteFormatISO50);
    // Only EDS continues past 3200, one ordinal per whole stop: ISO6400 gives 0x78 and the next
    // ordinal gives 0x80.
    if (eds && ordinal >= RemoteFormatISO6400 && ordinal <= RemoteFormatISO102400)
        return 0x78 + 8 * std::uint32_t(ordinal - RemoteFormatISO6400);
    // 255 marks an ordinal with no code in the chosen family, including the EDS-only values when
    // eds is false.
    return 255;
}

std::uint8_t isoOrdinal(std::uint32_t code, bool eds)
{
    // Tries every ordinal from Auto up to the family's last ISO and returns the first whose
    // computed code matches, so a CD code such as 0x78 reads back as 0.
    const int last = eds ? RemoteFormatISO102400 : RemoteFormatISO3200;
    for (int o = RemoteFormatISOAuto; o <= last; ++o)
        if (isoCode(o, eds) == code)
            return std::uint8_t(o);
    return 0;
}

// EOS exposure compensation: a signed byte, thirds of a stop from +5 (ordinal 1) to -5 (ordinal 31).
std::uint32_t exposureCompEdsCode(int ordinal)
{
    // Ordinals outside 1 to 31 return 255, a byte that no in-range ordinal produces, since the
    // ladder never yields a magnitude of 1.
    if (ordinal < RemoteFormatExposureComp500Plus || ordinal > RemoteFormatExposureComp500Minus)
        return 255;
    // Ordinals before Comp0 are positive compensation, so the signed third count is measured
    // downward from Comp0.
    const int thirds = RemoteFormatExposureComp0 - ordinal;
    // Negative steps mirror the positive ones: the ordinal just past Comp0 gives -thirdStep(1) =
    // -3, and the one just before gives +3.
    const int code = thirds >= 0 ? int(thirdStep(thirds)) : -int(thirdStep(-thirds));
    // Masking keeps the two's-complement byte, so -3 is returned as 0xFD (253) rather than as a
    // sign-extended word.
    return std::uint32_t(code) & 0xFF;
}

// Aperture ordinal 1 sits at code 8 and each further ordinal adds a third of a stop: ordinal 2
// gives 11 and ordinal 4 gives 16.
std::uint32_t avCode(int k)
{
    return 8 + thirdStep(k - 1);
}

std::uint32_t tvCode(int k)
{
    // Bulb has its own code 4; otherwise ordinal 2 gives 16 and ordinal 5 gives 16 + thirdStep(3)
    // = 24.
    return k == RemoteFormatTVBulb ? 4 : 16 + thirdStep(k - 2);
}

} // namespace

std::uint8_t QualityFromCD(std::uint32_t code) { return fromCode(qualityCD, code); }
std::uint32_t QualityToCD(int ordinal) { return toCode(qualityCD, ordinal, 0xFFFF); }
std::uint8_t QualityFromPR(std::uint32_t code) { return fromCode(qualityCD, code); }
std::uint8_t QualityFromEDS(std::uint32_t code) { return fromCode(qualityEDS, code); }
std::uint32_t QualityToEDS(int ordinal) { return toCode(qualityEDS, ordinal, EdsNoCode); }

std::uint8_t SizeFromCD(std::uint32_t code) { return fromCode(sizeCD, code); }
std::uint32_t SizeToCD(int ordinal) { return toCode(sizeCD, ordinal, 0x0FFF); }
std::uint8_t SizeFromPR(std::uint32_t code) { return fromCode(sizePR, code); }
std::uint8_t SizeFromEDS(std::uint32_t code) { return fromCode(sizeEDS, code); }
std::uint32_t SizeToEDS(int ordinal) { return toCode(sizeEDS, ordinal, EdsNoCode); }

std::uint8_t ShootingModeFromCD(std::uint32_t code) { return fromCode(shootingModeCD, code); }
std::uint32_t ShootingModeToCD(int ordinal) { return toCode(shootingModeCD, ordinal, 0x0FFF); }
std::uint8_t ShootingModeFromPR(std::uint32_t code) { return fromCode(shootingModePR, code); }
std::uint32_t ShootingModeToPR(int ordinal) { return toCode(shootingModePR, ordinal, 255); }
std::uint8_t ShootingModeFromEDS(std::uint32_t code) { return fromCode(shootingModeEDS, code); }
std::uint32_t ShootingModeToEDS(int ordinal) { return toCode(shootingModeEDS, ordinal, EdsNoCode); }

std::uint8_t DriveModeFromPR(std::uint32_t code) { return fromCode(driveModePR, code); }
std::uint8_t DriveModeFromEDS(std::uint32_t code) { return fromCode(driveModeEDS, code); }
// An unknown drive mode becomes 0, the same code as SingleFrame.
std::uint32_t DriveModeToEDS(int ordinal) { return toCode(driveModeEDS, ordinal, 0); }

std::uint8_t ExposureCompFromCD(std::uint32_t code) { return fromCode(exposureCompCD, code); }
std::uint32_t ExposureCompToCD(int ordinal) { return toCode(exposureCompCD, ordinal, 255); }
std::uint8_t ExposureCompFromEDS(std::uint32_t code)
{
    // Reverses exposureCompEdsCode by trying each ordinal from 1 to 31; only the masked byte form
    // matches, so 0xFD finds its ordinal but 0xFFFFFFFD yields 0.
    for (int o = RemoteFormatExposureComp500Plus; o <= RemoteFormatExposureComp500Minus; ++o)
        if (exposureCompEdsCode(o) == code)
            return std::uint8_t(o);
    return 0;
}
std::uint32_t ExposureCompToEDS(int ordinal) { return exposureCompEdsCode(ordinal); }
std::uint8_t FlashCompFromCD(std::uint32_t code) { return fromCode(flashCompCD, code); }
std::uint32_t FlashCompToCD(int ordinal) { return toCode(flashCompCD, ordinal, 255); }

std::uint8_t WBFromCD(std::uint32_t code) { return fromCode(wbCD, code); }
std::uint32_t WBToCD(int ordinal) { return toCode(wbCD, ordinal, 0x7FFF); }
std::uint8_t WBFromPR(std::uint32_t code) { return fromCode(wbPR, code); }
std::uint8_t WBFromEDS(std::uint32_t code) { return fromCode(wbEDS, code); }
std::uint32_t WBToEDS(int ordinal) { return toCode(wbEDS, ordinal, 246); }

std::uint8_t AFModeFromEDS(std::uint32_t code) { return fromCode(afModeEDS, code); }
std::uint32_t AFModeToEDS(int ordinal) { return toCode(afModeEDS, ordinal, EdsNoCode); }
std::uint8_t AFDistFromCD(std::uint32_t code) { return fromCode(afDistCD, code); }
std::uint32_t AFDistToCD(int ordinal) { return toCode(afDistCD, ordinal, 255); }
// PR distance codes are read through the CD table, but only codes 0 to 7 are accepted; 8 and above
// give 0 even though the CD table has entries for them.
std::uint8_t AFDistFromPR(std::uint32_t code) { return code <= 7 ? fromCode(afDistCD, code) : 0; }
std::uint8_t AFFocusingPointFromPR(std::uint32_t code) { return fromCode(afFocusingPointPR, code); }
std::uint8_t AFLightFromPR(std::uint32_t code)
{
    // Off is decided on the low 16 bits alone, but On needs the whole word to equal 1, so 0x10001
    // reads as NotUsed.
    if ((code & 0xFFFF) == 0)
        return RemoteFormatAFLightOff;
    return code == 1 ? RemoteFormatAFLightOn : RemoteFormatAFLightNotUsed;
}

std::uint8_t FlashFromCD(std::uint32_t code) { return fromCode(flashCD, code); }
std::uint32_t FlashToCD(int ordinal) { return toCode(flashCD, ordinal, 255); }
std::uint8_t MeteringFromCD(std::uint32_t code) { return fromCode(meteringCD, code); }
std::uint32_t MeteringToCD(int ordinal) { return toCode(meteringCD, ordinal, 255); }
std::uint8_t MeteringFromEDS(std::uint32_t code) { return fromCode(meteringEDS, code); }
std::uint32_t MeteringToEDS(int ordinal) { return toCode(meteringEDS, ordinal, EdsNoCode); }

std::uint8_t ISOFromCD(std::uint32_t code) { return isoOrdinal(code, false); }
std::uint32_t ISOToCD(int ordinal) { return isoCode(ordinal, false); }
std::uint8_t ISOFromEDS(std::uint32_t code) { return isoOrdinal(code, true); }
std::uint32_t ISOToEDS(int ordinal) { return isoCode(ordinal, true); }

// The levels are signed bytes; an SDK may hand -1 in a wider word.
std::uint8_t Level12FromCD(std::uint32_t code) { return fromCode(level12CD, code & 0xFF); }
// Unknown level ordinals give 127, a code that neither level table uses.
std::uint32_t Level12ToCD(int ordinal) { return toCode(level12CD, ordinal, 127); }
std::uint8_t Level3FromCD(std::uint32_t code) { return fromCode(level3CD, code & 0xFF); }
std::uint32_t Level3ToCD(int ordinal) { return toCode(level3CD, ordinal, 127); }

std::uint8_t ColorSpaceFromEDS(std::uint32_t code) { return fromCode(colorSpaceEDS, code); }
std::uint32_t ColorSpaceToEDS(int ordinal) { return toCode(colorSpaceEDS, ordinal, EdsNoCode); }
std::uint8_t PhotoEffectFromCD(std::uint32_t code) { return fromCode(photoEffectCD, code); }
std::uint32_t PhotoEffectToCD(int ordinal) { return toCode(photoEffectCD, ordinal, 0xFFFF); }
std::uint8_t PhotoEffectFromPR(std::uint32_t code) { return fromCode(photoEffectPR, code); }
std::uint8_t PhotoEffectFromEDS(std::uint32_t code) { return fromCode(photoEffectEDS, code & 0xFF); }
std::uint32_t PhotoEffectToEDS(int ordinal) { return toCode(photoEffectEDS, ordinal, 99); }
std::uint8_t BeepFromCD(std::uint32_t code) { return fromCode(beepCD, code); }
std::uint32_t BeepToCD(int ordinal) { return toCode(beepCD, ordinal, 255); }
std::uint8_t PictureStyleFromEDS(std::uint32_t code) { return fromCode(pictureStyleEDS, code); }
// An unknown style number falls back to 0x81, the code of number 0.
std::uint32_t PictureStyleToEDS(int number) { return toCode(pictureStyleEDS, number, 0x81); }

// Rounds down to an aperture step: the result is the largest ordinal whose code is at or below the
// input. Code 10 lies between avCode(1) = 8 and avCode(2) = 11, so it gives ordinal 1, while code
// 11 gives 2.
std::uint8_t AVFromCode(std::uint32_t code)
{
    // Anything below the first step (8) is reported as NotUsed.
    if (code < avCode(1))
        return RemoteFormatAVNotUsed;
    const int last = RemoteFormatAVTypeCount - 1;
    for (int k = 1; k < last; ++k)
        if (code < avCode(k + 1))
            return std::uint8_t(k);
    // Codes at or beyond the last step clamp to the last ordinal.
    return std::uint8_t(last);
}

std::uint32_t AVToCode(int ordinal)
{
    // Ordinal 0 and the type count itself are out of range and get AvTvNoCode.
    if (ordinal < 1 || ordinal >= RemoteFormatAVTypeCount)
        return AvTvNoCode;
    return avCode(ordinal);
}

// Uses the same round-down search as AVFromCode, starting from Bulb's code 4, so codes from 4 up
// to just below tvCode(Bulb + 1) read as Bulb.
std::uint8_t TVFromCode(std::uint32_t code)
{
    if (code < tvCode(RemoteFormatTVBulb))
        return RemoteFormatTVNotUsed;
    const int last = RemoteFormatTVTypeCount - 1;
    for (int k = RemoteFormatTVBulb; k < last; ++k)
        if (code < tvCode(k + 1))
            return std::uint8_t(k);
    return std::uint8_t(last);
}

// Applies the same range check as AVToCode; tvCode then maps the Bulb ordinal to 4.
std::uint32_t TVToCode(int ordinal)
{
    if (ordinal < 1 || ordinal >= RemoteFormatTVTypeCount)
        return AvTvNoCode;
    return tvCode(ordinal);
}

namespace {

std::uint8_t edsCompressionQuality(std::uint32_t compression, bool newCoding)
{
    // Under newCoding a compression field of 0 means Superfine; under the old coding, 0 has no
    // qualityEDS entry and reads as 0.
    if (compression == 0 && newCoding)
        return RemoteFormatQualitySuperfine;
    return QualityFromEDS(compression);
}

} // namespace

std::uint32_t UnpackEdsImageQuality(std::uint32_t quality, bool newCoding)
{
    // The primary image is described by the nibbles at bits 24, 20 and 16: size, format and
    // compression.
    const std::uint32_t size = (quality >> 24) & 0xF;
    const std::uint32_t format = (quality >> 20) & 0xF;
    const std::uint32_t compression = (quality >> 16) & 0xF;
    const std::uint8_t primarySize = SizeFromEDS(size);
    // Format 2 or 6 marks RAW, and the compression nibble is then ignored.
    const std::uint8_t primaryQuality = (format == 6 || format == 2) ? std::uint8_t(RemoteFormatQualityRAW)
                                                                     : edsCompressionQuality(compression, newCoding);
    std::uint8_t secondaryQuality = 0;
    std::uint8_t secondarySize = 0;
    // A nonzero nibble at bits 4 to 7 flags a second image, whose size sits at bits 8 to 11 and
    // whose compression is in the lowest nibble.
    if (((quality >> 4) & 0xF) != 0) {
        secondarySize = SizeFromEDS((quality >> 8) & 0xF);
        secondaryQuality = edsCompressionQuality(quality & 0xF, newCoding);
    }
    // Result bytes, from low to high: primary quality, secondary quality, primary size, secondary
    // size; PackEdsImageQuality reads this same layout.
    return std::uint32_t(primaryQuality) | std::uint32_t(secondaryQuality) << 8 | std::uint32_t(primarySize) << 16
        | std::uint32_t(secondarySize) << 24;
}

// Rebuilds the EDS word from the packed form. Fine at Large under newCoding gives (0 << 24) +
// 0x100000 + (3 << 16) + 0xFF0F = 0x13FF0F, which UnpackEdsImageQuality reads back as Fine, Large
// and no second image, because bits 4 to 7 are 0.
std::uint32_t PackEdsImageQuality(std::uint32_t packed, bool newCoding)
{
    const int quality = packed & 0xFF;
    const int secondaryQuality = (packed >> 8) & 0xFF;
    const int size = (packed >> 16) & 0xFF;
    const int secondarySize = (packed >> 24) & 0xFF;
    // Non-RAW words carry format 1, and any secondary fields are dropped.
    if (quality != RemoteFormatQualityRAW) {
        std::uint32_t word = (SizeToEDS(size) << 24) + 0x100000 + (QualityToEDS(quality) << 16);
        // newCoding fills the secondary area with 0xFF0F, which still leaves the flag nibble at
        // bits 4 to 7 at 0.
        if (newCoding)
            word += 0xFF0F;
        return word;
    }
    // RAW uses format 6 under newCoding and 2 otherwise, with compression 4 and a size nibble of
    // 0, which UnpackEdsImageQuality reports as Large.
    std::uint32_t word = (newCoding ? 0x600000u : 0x200000u) + 0x40000u;
    // Adding 0x10 sets the flag nibble to 1, so UnpackEdsImageQuality reads the second image's
    // size and quality.
    if (secondaryQuality != 0 || secondarySize != 0)
        word += (SizeToEDS(secondarySize) << 8) + 0x10 + QualityToEDS(secondaryQuality);
    else if (newCoding)
        word += 0x0F0F;
    return word;
}

// SaveRemoteSettings writes this number as the file header and LoadRemoteSettings checks it, so
// changing it makes every earlier file fail to load.
int RemoteSettingsVersion()
{
    return 317;
}

// Returns false without touching flags when the file cannot be opened, holds fewer than 4 bytes,
// or carries a different version.
bool LoadRemoteSettings(const QString& fileName, std::uint8_t (&flags)[RemoteCapabilityFlagsSize])
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    if (head.size() != 4)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
    // The version is a little-endian 32-bit integer, assembled byte by byte so the host's byte
    // order does not matter.
    const std::int32_t version = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8
                                              | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    if (version != RemoteSettingsVersion())
        return false;
    const QByteArray body = file.read(RemoteCapabilityFlagsSize);
    // Copies as many flag bytes as were read; a short file fills only the leading flags, leaves
    // the rest as they were, and still returns true.
    std::memcpy(flags, body.constData(), std::size_t(body.size()));
    return true;
}

// Writes the layout that LoadRemoteSettings reads, and throws EInOutError on any failure instead
// of returning a status.
void SaveRemoteSettings(const QString& fileName, const std::uint8_t (&flags)[RemoteCapabilityFlagsSize])
{
    const QFileInfo info(fileName);
    // The parent folder is created first, since opening the file would fail without it.
    if (!QDir().mkpath(info.absolutePath()))
        throw EInOutError(QStringLiteral("Cannot create folder %1").arg(info.absolutePath()));
    QByteArray data;
    const std::uint32_t version = std::uint32_t(RemoteSettingsVersion());
    // Version bytes are appended lowest first, matching the little-endian read.
    for (int i = 0; i < 4; ++i)
        data.append(char((version >> (8 * i)) & 0xFF));
    data.append(reinterpret_cast<const char*>(flags), RemoteCapabilityFlagsSize);
    kv::SaveFile file(fileName);
    // A failed open, a short write and a failed commit all raise the same error, whose message
    // includes kv::fileWriteFailure's account of the problem.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !kv::commitSaveFile(file))
        throw EInOutError(QStringLiteral("Kan het bestand %1 niet schrijven: %2").arg(fileName, kv::fileWriteFailure(fileName, file)));
}

// Turns a camera name into a single path component. "../Cam" becomes ".._Cam" after replacement
// and "_Cam" once the leading dots are removed, while "..." ends up empty and becomes "Camera".
QString SafeCameraFileName(const QString& cameraName)
{
    QString name;
    name.reserve(cameraName.size());
    for (const QChar c : cameraName) {
        // Slashes, backslashes, control characters and DEL are each replaced by an underscore
        // rather than dropped.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            name.append(QLatin1Char('_'));
        else
            name.append(c);
    }
    // Trimming runs before the dots are stripped, so " .x" loses both its space and its dot and
    // becomes "x".
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // The name is capped at 120 QChar units; the empty check comes afterwards, so names made only
    // of dots or spaces still end up with a value.
    name.truncate(120);
    if (name.isEmpty())
        name = QStringLiteral("Camera");
    return name;
}

// Camera "Cam A" in shooting mode 3 gives "Cam A Mode3" inside folder, so each pair of camera and
// mode has its own flags file.
QString RemoteSettingsFileName(const QString& folder, const QString& cameraName, int shootingMode)
{
    return QDir(folder).filePath(SafeCameraFileName(cameraName) + QStringLiteral(" Mode")
                                 + QString::number(shootingMode));
}

// Returns count/steps as a whole percentage, rounded to the nearest integer with exact halves
// going to the even neighbour; steps must not be zero.
int ProbePercentage(int count, int steps)
{
    const int scaled = count * 100;
    int q = scaled / steps;
    // Comparing twice the remainder with steps avoids floating point: 1 of 3 gives 33 remainder 1,
    // and 2 < 3, so the result stays 33.
    const int twiceRest = 2 * (scaled % steps);
    // A tie rounds to even: 1 of 8 gives 12 remainder 4, 8 equals 8 and 12 is even, so 12; 3 of 8
    // gives 37, which is odd, so 38.
    if (twiceRest > steps || (twiceRest == steps && (q % 2) != 0))
        ++q;
    return q;
}

} // namespace camera
