/*
 * Defines the camera component's one-byte setting enumerations, the fixed-layout records built
 * from them and its exception types. Each enumeration has a Count constant equal to its number of
 * members. Those constants size the flag arrays of RemoteCapabilityType, so a setting's ordinal is
 * also its index into the capability flags. RemoteFormatType holds one current value per setting,
 * where ordinal 0 stands for no value, and RemoteCapabilityType marks which ordinals the camera
 * accepts. The static_asserts fix record sizes and offsets, so reordering a record's fields or
 * changing a Count that sizes a capability array stops the build instead of shifting bytes.
 */
#pragma once

// The camera component's own vocabulary: enumerations and records shared by the capture window and the
// three SDK adapters. Every enumeration is one byte; ordinal 0 of a RemoteFormat type means "no value".

#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace camera {

// The std::uint8_t underlying type keeps each value one byte wide. Unlike the RemoteFormat
// enumerations, ordinal 0 here is a real choice (OnlyToPC), not "no value".
enum ReleaseModeType : std::uint8_t {
    ReleaseModeOnlyToPC = 0,
    ReleaseModeBothPCAndCamera,
    ReleaseModeOnlyToCamera,
};
// The Count constants are written by hand and nothing compares them with their enumerations, so
// adding a member means raising its constant too. This one, ReleaseDataKindTypeCount and
// RemoteEventCallbackTypeCount size no array in this header.
inline constexpr int ReleaseModeTypeCount = 3;

enum ReleaseDataKindType : std::uint8_t {
    ReleaseDataKindTakeOnlyThumbnail = 0,
    ReleaseDataKindTakeOnlyPicture,
    ReleaseDataKingTakeBothThumbAndPic,
};
inline constexpr int ReleaseDataKindTypeCount = 3;

// Eleven members, from NotUsed at ordinal 0 to ReleaseImageFromCFCardReady at ordinal 10, which
// matches RemoteEventCallbackTypeCount.
enum RemoteEventCallbackType : std::uint8_t {
    RemoteEventCallbackNotUsed = 0,
    RemoteEventCallbackReleaseStart,
    RemoteEventCallbackReleaseComplete,
    RemoteEventCallbackResetHWError,
    RemoteEventCallbackChangedByUI,
    RemoteEventCallbackCamReleaseOn,
    RemoteEventCallbackViewfinderOn,
    RemoteEventCallbackViewfinderOff,
    RemoteEventCallbackReleaseImageReady,
    RemoteEventCallbackReleaseMovieReady,
    RemoteEventCallbackReleaseImageFromCFCardReady,
};
inline constexpr int RemoteEventCallbackTypeCount = 11;

// First of the RemoteFormat enumerations, each with NotUsed at ordinal 0. Its Count of 6 sizes
// both the Quality and SecondaryQuality flag arrays, so RemoteFormatQualityRAW (ordinal 5) is
// tested as Quality[5].
enum RemoteFormatQualityType : std::uint8_t {
    RemoteFormatQualityNotUsed = 0,
    RemoteFormatQualityEconomy,
    RemoteFormatQualityNormal,
    RemoteFormatQualityFine,
    RemoteFormatQualitySuperfine,
    RemoteFormatQualityRAW,
};
inline constexpr int RemoteFormatQualityTypeCount = 6;

enum RemoteFormatSizeType : std::uint8_t {
    RemoteFormatSizeNotUsed = 0,
    RemoteFormatSizeLarge,
    RemoteFormatSizeMedium,
    RemoteFormatSizeSmall,
    RemoteFormatSizeMedium1,
    RemoteFormatSizeMedium2,
    RemoteFormatSizeMedium3,
};
inline constexpr int RemoteFormatSizeTypeCount = 7;

// 45 members, with CandlelightPortraits at ordinal 44 as the last index of the ShootingMode flag
// array.
enum RemoteFormatShootingModeType : std::uint8_t {
    RemoteFormatShootingModeNotUsed = 0,
    RemoteFormatShootingModeAuto,
    RemoteFormatShootingModeManual,
    RemoteFormatShootingModeFarScene,
    RemoteFormatShootingModeFastShutter,
    RemoteFormatShootingModeSlowShutter,
    RemoteFormatShootingModeNightScene,
    RemoteFormatShootingModeGrayScene,
    RemoteFormatShootingModeSepia,
    RemoteFormatShootingModePortrait,
    RemoteFormatShootingModeSport,
    RemoteFormatShootingModeMacro,
    RemoteFormatShootingModeBW,
    RemoteFormatShootingModePanFocus,
    RemoteFormatShootingModeVivid,
    RemoteFormatShootingModeNeutral,
    RemoteFormatShootingModeProgram,
    RemoteFormatShootingModeTV,
    RemoteFormatShootingModeAV,
    RemoteFormatShootingModeADep,
    RemoteFormatShootingModeMDep,
    RemoteFormatShootingModeBulb,
    RemoteFormatShootingModeManual2,
    RemoteFormatShootingModeFlashOff,
    RemoteFormatShootingModeLongShutter,
    RemoteFormatShootingModeSuperMacro,
    RemoteFormatShootingModeFoliage,
    RemoteFormatShootingModeIndoor,
    RemoteFormatShootingModeFireworks,
    RemoteFormatShootingModeBeach,
    RemoteFormatShootingModeUnderwater,
    RemoteFormatShootingModeSnow,
    RemoteFormatShootingModeKidsAndPets,
    RemoteFormatShootingModeNightSnapshot,
    RemoteFormatShootingModeDigitalMacro,
    RemoteFormatShootingModeMyColors,
    RemoteFormatShootingModePhotoInMovie,
    RemoteFormatShootingModeCreativeAuto,
    RemoteFormatShootingModeSceneIntelligentAuto,
    RemoteFormatShootingModeNightPortrait,
    RemoteFormatShootingModeBacklitScenes,
    RemoteFormatShootingModeSCN,
    RemoteFormatShootingModeChildren,
    RemoteFormatShootingModeFood,
    RemoteFormatShootingModeCandlelightPortraits,
};
inline constexpr int RemoteFormatShootingModeTypeCount = 45;

enum RemoteFormatDriveModeType : std::uint8_t {
    RemoteFormatDriveModeNotUsed = 0,
    RemoteFormatDriveModeSingleFrame,
    RemoteFormatDriveModeContinous,
    RemoteFormatDriveModeVideo,
    RemoteFormatDriveModeHighSpeedContinous,
    RemoteFormatDriveModeLowSpeedContinous,
    RemoteFormatDriveMode10SecSelfTimer,
    RemoteFormatDriveMode2SecSelfTimer,
};
inline constexpr int RemoteFormatDriveModeTypeCount = 8;

// Ordinals run from the 500Plus end at 1, through Comp0 at 16, to 500Minus at 31, so a higher
// ordinal moves toward the Minus side. FlashComp follows the same order, with Comp0 at ordinal 7.
enum RemoteFormatExposureCompType : std::uint8_t {
    RemoteFormatExposureCompNotUsed = 0,
    RemoteFormatExposureComp500Plus,
    RemoteFormatExposureComp466Plus,
    RemoteFormatExposureComp433Plus,
    RemoteFormatExposureComp400Plus,
    RemoteFormatExposureComp366Plus,
    RemoteFormatExposureComp333Plus,
    RemoteFormatExposureComp300Plus,
    RemoteFormatExposureComp266Plus,
    RemoteFormatExposureComp233Plus,
    RemoteFormatExposureComp200Plus,
    RemoteFormatExposureComp166Plus,
    RemoteFormatExposureComp133Plus,
    RemoteFormatExposureComp100Plus,
    RemoteFormatExposureComp066Plus,
    RemoteFormatExposureComp033Plus,
    RemoteFormatExposureComp0,
    RemoteFormatExposureComp033Minus,
    RemoteFormatExposureComp066Minus,
    RemoteFormatExposureComp100Minus,
    RemoteFormatExposureComp133Minus,
    RemoteFormatExposureComp166Minus,
    RemoteFormatExposureComp200Minus,
    RemoteFormatExposureComp233Minus,
    RemoteFormatExposureComp266Minus,
    RemoteFormatExposureComp300Minus,
    RemoteFormatExposureComp333Minus,
    RemoteFormatExposureComp366Minus,
    RemoteFormatExposureComp400Minus,
    RemoteFormatExposureComp433Minus,
    RemoteFormatExposureComp466Minus,
    RemoteFormatExposureComp500Minus,
};
inline constexpr int RemoteFormatExposureCompTypeCount = 32;

enum RemoteFormatWBType : std::uint8_t {
    RemoteFormatWBNotUsed = 0,
    RemoteFormatWBAuto,
    RemoteFormatWBDaylight,
    RemoteFormatWBCloudy,
    RemoteFormatWBTungsten,
    RemoteFormatWBFluorscent,
    RemoteFormatWBFlash,
    RemoteFormatWBFluorescentLight,
    RemoteFormatWBCustom,
    RemoteFormatWBCustom1,
    RemoteFormatWBCustom2,
    RemoteFormatWBBW,
    RemoteFormatWBShade,
    RemoteFormatWBKelvin,
    RemoteFormatWBPCSet1,
    RemoteFormatWBPCSet2,
    RemoteFormatWBPCSet3,
};
inline constexpr int RemoteFormatWBTypeCount = 17;

enum RemoteFormatAFModeType : std::uint8_t {
    RemoteFormatAFModeNotUsed = 0,
    RemoteFormatAFModeOneShot,
    RemoteFormatAFModeAIServo,
    RemoteFormatAFModeAIFocus,
    RemoteFormatAFModeManual,
};
inline constexpr int RemoteFormatAFModeTypeCount = 5;

enum RemoteFormatAFDistType : std::uint8_t {
    RemoteFormatAFDistNotUsed = 0,
    RemoteFormatAFDistManual,
    RemoteFormatAFDistAuto,
    RemoteFormatAFDistUnknown,
    RemoteFormatAFDistZFCloseUp,
    RemoteFormatAFDistZFShortestDistance,
    RemoteFormatAFDistZFShortDistance,
    RemoteFormatAFDistZFMediumDistance,
    RemoteFormatAFDistZFFarDistance,
    RemoteFormatAFDistPanFocus,
    RemoteFormatAFDistSuperMacro,
    RemoteFormatAFDistInfinity,
    RemoteFormatAFDistSuperMacroOCM,
};
inline constexpr int RemoteFormatAFDistTypeCount = 13;

enum RemoteFormatAFFocusingPointType : std::uint8_t {
    RemoteFormatAFFocusingPointNotUsed = 0,
    RemoteFormatAFFocusingPointOnCenterOnlyManual,
    RemoteFormatAFFocusingPointOnCenterOnlyAuto,
    RemoteFormatAFFocusingPointMultipleManual,
    RemoteFormatAFFocusingPointMultipleAuto,
    RemoteFormatAFFocusingPointMultipleRight,
    RemoteFormatAFFocusingPointMultipleCenter,
    RemoteFormatAFFocusingPointMultipleLeft,
};
inline constexpr int RemoteFormatAFFocusingPointTypeCount = 8;

enum RemoteFormatAFLightType : std::uint8_t {
    RemoteFormatAFLightNotUsed = 0,
    RemoteFormatAFLightOn,
    RemoteFormatAFLightOff,
};
inline constexpr int RemoteFormatAFLightTypeCount = 3;

enum RemoteFormatFlashType : std::uint8_t {
    RemoteFormatFlashNotUsed = 0,
    RemoteFormatFlashOff,
    RemoteFormatFlashAuto,
    RemoteFormatFlashOn,
    RemoteFormatFlashRedEye,
    RemoteFormatFlashSlowSync,
    RemoteFormatFlashAutoRedEye,
    RemoteFormatFlashOnRedEye,
};
inline constexpr int RemoteFormatFlashTypeCount = 8;

enum RemoteFormatFlashCompType : std::uint8_t {
    RemoteFormatFlashCompNotUsed = 0,
    RemoteFormatFlashComp200Plus,
    RemoteFormatFlashComp166Plus,
    RemoteFormatFlashComp133Plus,
    RemoteFormatFlashComp100Plus,
    RemoteFormatFlashComp066Plus,
    RemoteFormatFlashComp033Plus,
    RemoteFormatFlashComp0,
    RemoteFormatFlashComp033Minus,
    RemoteFormatFlashComp066Minus,
    RemoteFormatFlashComp100Minus,
    RemoteFormatFlashComp133Minus,
    RemoteFormatFlashComp166Minus,
    RemoteFormatFlashComp200Minus,
};
inline constexpr int RemoteFormatFlashCompTypeCount = 14;

enum RemoteFormatMLWeiType : std::uint8_t {
    RemoteFormatMLWeiNotUsed = 0,
    RemoteFormatMLWeiCenterWeighted,
    RemoteFormatMLWeiSpot,
    RemoteFormatMLWeiAveraging,
    RemoteFormatMLWeiEvaluative,
    RemoteFormatMLWeiPartial,
    RemoteFormatMLWeiCenterwWeightedAveraging,
};
inline constexpr int RemoteFormatMLWeiTypeCount = 7;

enum RemoteFormatLevelType : std::uint8_t {
    RemoteFormatLevelNotUsed = 0,
    RemoteFormatLevelLow,
    RemoteFormatLevelDefault,
    RemoteFormatLevelHigh,
};
inline constexpr int RemoteFormatLevelTypeCount = 4;

enum RemoteFormatColorSpaceType : std::uint8_t {
    RemoteFormatColorSpaceNotUsed = 0,
    RemoteFormatColorSpaceSRGB,
    RemoteFormatColorSpaceAdobeRGB,
};
inline constexpr int RemoteFormatColorSpaceTypeCount = 3;

// Ordinal 1 is Auto and the numbered values start at 2. For example ISO100 is ordinal 5, so its
// capability flag is ISO[5].
enum RemoteFormatISOType : std::uint8_t {
    RemoteFormatISONotUsed = 0,
    RemoteFormatISOAuto,
    RemoteFormatISO50,
    RemoteFormatISO64,
    RemoteFormatISO80,
    RemoteFormatISO100,
    RemoteFormatISO125,
    RemoteFormatISO160,
    RemoteFormatISO200,
    RemoteFormatISO250,
    RemoteFormatISO320,
    RemoteFormatISO400,
    RemoteFormatISO500,
    RemoteFormatISO640,
    RemoteFormatISO800,
    RemoteFormatISO1000,
    RemoteFormatISO1250,
    RemoteFormatISO1600,
    RemoteFormatISO2000,
    RemoteFormatISO2500,
    RemoteFormatISO3200,
    RemoteFormatISO6400,
    RemoteFormatISO12800,
    RemoteFormatISO25600,
    RemoteFormatISO51200,
    RemoteFormatISO102400,
};
inline constexpr int RemoteFormatISOTypeCount = 26;

// 41 members: NotUsed at 0, then 40 named values up to AV91_0 at ordinal 40.
enum RemoteFormatAVType : std::uint8_t {
    RemoteFormatAVNotUsed = 0,
    RemoteFormatAV1_0,
    RemoteFormatAV1_1,
    RemoteFormatAV1_2,
    RemoteFormatAV1_4,
    RemoteFormatAV1_6,
    RemoteFormatAV1_8,
    RemoteFormatAV2_0,
    RemoteFormatAV2_2,
    RemoteFormatAV2_5,
    RemoteFormatAV2_8,
    RemoteFormatAV3_2,
    RemoteFormatAV3_5,
    RemoteFormatAV4_0,
    RemoteFormatAV4_5,
    RemoteFormatAV5_0,
    RemoteFormatAV5_6,
    RemoteFormatAV6_3,
    RemoteFormatAV7_1,
    RemoteFormatAV8_0,
    RemoteFormatAV9_0,
    RemoteFormatAV10_0,
    RemoteFormatAV11_0,
    RemoteFormatAV13_0,
    RemoteFormatAV14_0,
    RemoteFormatAV16_0,
    RemoteFormatAV18_0,
    RemoteFormatAV20_0,
    RemoteFormatAV22_0,
    RemoteFormatAV25_0,
    RemoteFormatAV29_0,
    RemoteFormatAV32_0,
    RemoteFormatAV36_0,
    RemoteFormatAV40_0,
    RemoteFormatAV45_0,
    RemoteFormatAV51_0,
    RemoteFormatAV57_0,
    RemoteFormatAV64_0,
    RemoteFormatAV72_0,
    RemoteFormatAV81_0,
    RemoteFormatAV91_0,
};
inline constexpr int RemoteFormatAVTypeCount = 41;

// Bulb at ordinal 1 comes before the timed values. The 60 members end with TV1_16000 at ordinal
// 59.
enum RemoteFormatTVType : std::uint8_t {
    RemoteFormatTVNotUsed = 0,
    RemoteFormatTVBulb,
    RemoteFormatTV30sec,
    RemoteFormatTV25sec,
    RemoteFormatTV20sec,
    RemoteFormatTV15sec,
    RemoteFormatTV13sec,
    RemoteFormatTV10sec,
    RemoteFormatTV8sec,
    RemoteFormatTV6sec,
    RemoteFormatTV5sec,
    RemoteFormatTV4sec,
    RemoteFormatTV3sec2,
    RemoteFormatTV2sec5,
    RemoteFormatTV2sec,
    RemoteFormatTV1sec6,
    RemoteFormatTV1sec3,
    RemoteFormatTV1sec,
    RemoteFormatTV0sec8,
    RemoteFormatTV0sec6,
    RemoteFormatTV0sec5,
    RemoteFormatTV0sec4,
    RemoteFormatTV0sec3,
    RemoteFormatTV1_4,
    RemoteFormatTV1_5,
    RemoteFormatTV1_6,
    RemoteFormatTV1_8,
    RemoteFormatTV1_10,
    RemoteFormatTV1_13,
    RemoteFormatTV1_15,
    RemoteFormatTV1_20,
    RemoteFormatTV1_25,
    RemoteFormatTV1_30,
    RemoteFormatTV1_40,
    RemoteFormatTV1_50,
    RemoteFormatTV1_60,
    RemoteFormatTV1_80,
    RemoteFormatTV1_100,
    RemoteFormatTV1_125,
    RemoteFormatTV1_160,
    RemoteFormatTV1_200,
    RemoteFormatTV1_250,
    RemoteFormatTV1_320,
    RemoteFormatTV1_400,
    RemoteFormatTV1_500,
    RemoteFormatTV1_640,
    RemoteFormatTV1_800,
    RemoteFormatTV1_1000,
    RemoteFormatTV1_1250,
    RemoteFormatTV1_1600,
    RemoteFormatTV1_2000,
    RemoteFormatTV1_2500,
    RemoteFormatTV1_3200,
    RemoteFormatTV1_4000,
    RemoteFormatTV1_5000,
    RemoteFormatTV1_6400,
    RemoteFormatTV1_8000,
    RemoteFormatTV1_10000,
    RemoteFormatTV1_12800,
    RemoteFormatTV1_16000,
};
inline constexpr int RemoteFormatTVTypeCount = 60;

enum RemoteFormatPhotoEffectType : std::uint8_t {
    RemoteFormatPhotoEffectNotUsed = 0,
    RemoteFormatPhotoEffectOff,
    RemoteFormatPhotoEffectVivid,
    RemoteFormatPhotoEffectNeutral,
    RemoteFormatPhotoEffectLowSharpening,
    RemoteFormatPhotoEffectSepia,
    RemoteFormatPhotoEffectBW,
};
inline constexpr int RemoteFormatPhotoEffectTypeCount = 7;

enum RemoteFormatBeepType : std::uint8_t {
    RemoteFormatBeepNotUsed = 0,
    RemoteFormatBeepOn,
    RemoteFormatBeepOff,
};
inline constexpr int RemoteFormatBeepTypeCount = 3;

// Result of a connect.
struct ConnectInfoType
{
    // A default-constructed ConnectInfoType has Kind 0, so it reports no camera until an adapter
    // fills it in.
    std::uint8_t Kind = 0; // 0 none, 1 PowerShot, 2 EOS
    QString Name;
    QString Owner;
    // PowerSource and BatteryLevel are plain bytes, not enumerations. 0 (unknown) is what stays
    // when an adapter sets nothing.
    std::uint8_t PowerSource = 0;  // 0 unknown, 1 mains adapter, 2 battery
    std::uint8_t BatteryLevel = 0; // 0 unknown, 1 full, 2 half, 3 almost empty
};

struct EventCallbackType
{
    std::uint8_t Source = 0;
    std::uint8_t Code = 0;
};

// An 8-byte record. Its three filler bytes sit explicitly at offsets 1–3, which puts the 4-byte
// Value at offset 4 as asserted below.
struct AdditionNotifyRemoteEventType
{
    // InfoType decides how Value is read. With 0, Value carries nothing.
    std::uint8_t InfoType = 0; // 0 no data, 1 Value counts released items, 2 EOS transfer request
    std::uint8_t Unused[3] = {};
    std::int32_t Value = 0;
};
// These asserts fail if a field is added or resized, which would move Value away from the offset
// the record is read at.
static_assert(sizeof(AdditionNotifyRemoteEventType) == 8);
static_assert(offsetof(AdditionNotifyRemoteEventType, Value) == 4);

// Two 4-byte integers, 8 bytes in all, which ViewfinderPositionType's offsets depend on.
struct CamPoint
{
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// Four 4-byte integers, 16 bytes in all, the gap between ZoomRect at 12 and ImagePosition at 28 in
// ViewfinderPositionType.
struct CamRect
{
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// 8 bytes, the gap between CoordinateSystem at 36 and Histogram at 44 in ViewfinderPositionType.
struct CamSize
{
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// Live-view metadata, filled for EOS frames only.
struct ViewfinderPositionType
{
    // Valid is a 4-byte integer, not a bool, which puts ZoomPosition at offset 4. The offsets then
    // follow: 4 + 8 = 12 for ZoomRect, 12 + 16 = 28 for ImagePosition, 28 + 8 = 36 for
    // CoordinateSystem and 36 + 8 = 44 for Histogram.
    std::int32_t Valid = 0;
    CamPoint ZoomPosition;
    CamRect ZoomRect;
    CamPoint ImagePosition;
    CamSize CoordinateSystem;
    // 4096 bytes, zeroed by default, so the whole record is 44 + 4096 = 4140 bytes.
    std::uint8_t Histogram[4096] = {};
};
// Each assert checks one offset of the chain worked out at Valid, so resizing CamPoint, CamRect or
// CamSize fails here.
static_assert(offsetof(ViewfinderPositionType, ZoomPosition) == 4);
static_assert(offsetof(ViewfinderPositionType, ZoomRect) == 12);
static_assert(offsetof(ViewfinderPositionType, ImagePosition) == 28);
static_assert(offsetof(ViewfinderPositionType, CoordinateSystem) == 36);
static_assert(offsetof(ViewfinderPositionType, Histogram) == 44);

// The camera's current values; every unused byte stays 0.
struct RemoteFormatType
{
    // Fourteen one-byte settings take offsets 0 to 13 in this order, ending with WB at 13 as
    // asserted. The order differs from RemoteCapabilityType's arrays, so fields must be matched by
    // name, not by position.
    RemoteFormatQualityType Quality = RemoteFormatQualityNotUsed;
    RemoteFormatQualityType SecondaryQuality = RemoteFormatQualityNotUsed;
    RemoteFormatSizeType Size = RemoteFormatSizeNotUsed;
    RemoteFormatSizeType SecondarySize = RemoteFormatSizeNotUsed;
    RemoteFormatFlashType Flash = RemoteFormatFlashNotUsed;
    RemoteFormatFlashCompType FlashComp = RemoteFormatFlashCompNotUsed;
    RemoteFormatShootingModeType ShootingMode = RemoteFormatShootingModeNotUsed;
    RemoteFormatDriveModeType DriveMode = RemoteFormatDriveModeNotUsed;
    RemoteFormatMLWeiType Metering = RemoteFormatMLWeiNotUsed;
    RemoteFormatAFModeType AFMode = RemoteFormatAFModeNotUsed;
    RemoteFormatAFDistType AFDist = RemoteFormatAFDistNotUsed;
    RemoteFormatAFFocusingPointType AFFocusingPoint = RemoteFormatAFFocusingPointNotUsed;
    RemoteFormatAFLightType AFLight = RemoteFormatAFLightNotUsed;
    RemoteFormatWBType WB = RemoteFormatWBNotUsed;
    // Two filler bytes at offsets 14–15 make ColorTemperature, a 4-byte integer, start aligned at
    // 16.
    std::uint8_t Unused14[2] = {};
    std::int32_t ColorTemperature = 0;
    // Single bytes from here on: WBShiftValid 20, WBShiftA 21, WBShiftB 22, PictureStyleValid 23,
    // PictureStyle 24, then StyleContrast 25 and StyleSharpness 26.
    bool WBShiftValid = false;
    std::int8_t WBShiftA = 0;
    std::int8_t WBShiftB = 0;
    bool PictureStyleValid = false;
    std::uint8_t PictureStyle = 0;
    std::int8_t StyleContrast = 0;
    std::int8_t StyleSharpness = 0;
    std::int8_t StyleSaturation = 0;
    // Saturation, ColorTone, FilterEffect and ToningEffect each take a value byte followed by its
    // Valid byte, from StyleSaturation at 27 to StyleToningEffectValid at 34.
    bool StyleSaturationValid = false;
    std::int8_t StyleColorTone = 0;
    bool StyleColorToneValid = false;
    std::int8_t StyleFilterEffect = 0;
    bool StyleFilterEffectValid = false;
    std::int8_t StyleToningEffect = 0;
    bool StyleToningEffectValid = false;
    // Level1–3 take offsets 35–37, then ColorSpace 38, ISO 39, AV 40, TV 41, ExposureComp 42,
    // PhotoEffect 43 and Beep 44.
    RemoteFormatLevelType Level1 = RemoteFormatLevelNotUsed;
    RemoteFormatLevelType Level2 = RemoteFormatLevelNotUsed;
    RemoteFormatLevelType Level3 = RemoteFormatLevelNotUsed;
    RemoteFormatColorSpaceType ColorSpace = RemoteFormatColorSpaceNotUsed;
    RemoteFormatISOType ISO = RemoteFormatISONotUsed;
    RemoteFormatAVType AV = RemoteFormatAVNotUsed;
    RemoteFormatTVType TV = RemoteFormatTVNotUsed;
    RemoteFormatExposureCompType ExposureComp = RemoteFormatExposureCompNotUsed;
    RemoteFormatPhotoEffectType PhotoEffect = RemoteFormatPhotoEffectNotUsed;
    RemoteFormatBeepType Beep = RemoteFormatBeepNotUsed;
    // Three filler bytes at 45–47 bring the size to 48. The {} initialisers here and at Unused14
    // keep those bytes 0.
    std::uint8_t Unused45[3] = {};
};
// The size and sampled offsets catch a field that is inserted, removed or widened anywhere in the
// record.
static_assert(sizeof(RemoteFormatType) == 48);
static_assert(offsetof(RemoteFormatType, WB) == 13);
static_assert(offsetof(RemoteFormatType, ColorTemperature) == 16);
static_assert(offsetof(RemoteFormatType, PictureStyle) == 24);
static_assert(offsetof(RemoteFormatType, StyleToningEffectValid) == 34);
static_assert(offsetof(RemoteFormatType, Level1) == 35);
static_assert(offsetof(RemoteFormatType, ISO) == 39);
static_assert(offsetof(RemoteFormatType, Beep) == 44);

// 345 total bytes minus the 5-byte header leaves 340, the span from Quality at byte 5 through
// Beep's last flag at byte 344 that flags() exposes.
inline constexpr int RemoteCapabilityFlagsSize = 340;

// What the camera supports: a header and one Boolean byte per enumeration member, indexed by ordinal.
// A set flag at ordinal 0 means the setting cannot be read or set on this camera.
struct RemoteCapabilityType
{
    // Neither this header nor any array has an initialiser. `RemoteCapabilityType c;` leaves all
    // 345 bytes indeterminate, while `RemoteCapabilityType c{};` zeroes them.
    std::uint8_t Header[5];
    // Each array is indexed by ordinal, so Quality[0] is the "cannot be read or set" flag and
    // Quality[1] (Economy) onward mark the accepted values.
    std::uint8_t Quality[RemoteFormatQualityTypeCount];
    std::uint8_t SecondaryQuality[RemoteFormatQualityTypeCount];
    std::uint8_t Size[RemoteFormatSizeTypeCount];
    std::uint8_t SecondarySize[RemoteFormatSizeTypeCount];
    std::uint8_t Flash[RemoteFormatFlashTypeCount];
    std::uint8_t FlashComp[RemoteFormatFlashCompTypeCount];
    // Here DriveMode comes before ShootingMode, the reverse of RemoteFormatType, as the asserted
    // offsets 53 and 61 fix: FlashComp at 39 + 14 = 53.
    std::uint8_t DriveMode[RemoteFormatDriveModeTypeCount];
    std::uint8_t ShootingMode[RemoteFormatShootingModeTypeCount];
    std::uint8_t Metering[RemoteFormatMLWeiTypeCount];
    std::uint8_t AFMode[RemoteFormatAFModeTypeCount];
    std::uint8_t AFDist[RemoteFormatAFDistTypeCount];
    std::uint8_t AFFocusingPoint[RemoteFormatAFFocusingPointTypeCount];
    std::uint8_t AFLight[RemoteFormatAFLightTypeCount];
    std::uint8_t WB[RemoteFormatWBTypeCount];
    // WBShift and PictureStyleParameters are single flag bytes at offsets 159 and 160, not arrays
    // indexed by ordinal.
    std::uint8_t WBShift;
    std::uint8_t PictureStyleParameters;
    // Level1–3 each use the Level count of 4, at offsets 161, 165 and 169, which leaves ColorSpace
    // at 173 and ISO at 173 + 3 = 176.
    std::uint8_t Level1[RemoteFormatLevelTypeCount];
    std::uint8_t Level2[RemoteFormatLevelTypeCount];
    std::uint8_t Level3[RemoteFormatLevelTypeCount];
    std::uint8_t ColorSpace[RemoteFormatColorSpaceTypeCount];
    std::uint8_t ISO[RemoteFormatISOTypeCount];
    std::uint8_t AV[RemoteFormatAVTypeCount];
    std::uint8_t TV[RemoteFormatTVTypeCount];
    std::uint8_t ExposureComp[RemoteFormatExposureCompTypeCount];
    std::uint8_t PhotoEffect[RemoteFormatPhotoEffectTypeCount];
    std::uint8_t Beep[RemoteFormatBeepTypeCount];

    // Points at Quality (record byte 5), so flags()[i] is record byte 5 + i. ISO100, ordinal 5, is
    // ISO[5], which is record byte 181, that is flags()[176]. Every member is a single byte, so no
    // padding falls between arrays, as the size assert confirms.
    std::uint8_t* flags() { return Quality; }
    const std::uint8_t* flags() const { return Quality; }
};
// The running sum starts at 5 for Quality: 5 + 6 = 11 for SecondaryQuality, 17 for Size, 24 for
// SecondarySize, 31 for Flash, 39 for FlashComp, and on to Beep at 342 + 3 = 345. Any Count change
// used above shifts these and fails an assert.
static_assert(sizeof(RemoteCapabilityType) == 345);
static_assert(offsetof(RemoteCapabilityType, Quality) == 5);
static_assert(offsetof(RemoteCapabilityType, DriveMode) == 53);
static_assert(offsetof(RemoteCapabilityType, ShootingMode) == 61);
static_assert(offsetof(RemoteCapabilityType, WB) == 142);
static_assert(offsetof(RemoteCapabilityType, WBShift) == 159);
static_assert(offsetof(RemoteCapabilityType, Level1) == 161);
static_assert(offsetof(RemoteCapabilityType, ISO) == 176);
static_assert(offsetof(RemoteCapabilityType, AV) == 202);
static_assert(offsetof(RemoteCapabilityType, TV) == 243);
static_assert(offsetof(RemoteCapabilityType, ExposureComp) == 303);
static_assert(offsetof(RemoteCapabilityType, PhotoEffect) == 335);
static_assert(offsetof(RemoteCapabilityType, Beep) == 342);

// The one exception of the camera subsystem: a message only.
class ECamException : public std::runtime_error
{
public:
    // std::runtime_error stores only a narrow string, so the QString is kept as UTF-8 through
    // toStdString.
    explicit ECamException(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    // Decodes what() back from UTF-8, so non-ASCII text given to the constructor comes back
    // unchanged. what() itself returns the UTF-8 bytes.
    QString message() const { return QString::fromStdString(what()); }
};

// A vendor file that is missing, of another version, or that does not load.
class EInOutError : public ECamException
{
public:
    using ECamException::ECamException;
};

} // namespace camera
