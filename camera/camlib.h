#pragma once

// Code maps between the camera vocabulary and the codes of the three Canon SDKs, the EOS image-quality word,
// and the per-camera remote-settings file that caches what probing found.
//
// SDK-to-component maps give 0 (NotUsed) for a code not in their table; component-to-SDK maps give the map's
// no-code value for an ordinal without a code. Maps named From<SDK> read, To<SDK> write.

#include "camera/camdefines.h"

#include <QString>

#include <cstdint>

namespace camera {

// No-code values of the maps that write.
inline constexpr std::uint32_t EdsNoCode = 0xFFFFFFFFu; // -1

// Quality
std::uint8_t QualityFromCD(std::uint32_t code);
std::uint32_t QualityToCD(int ordinal);
std::uint8_t QualityFromPR(std::uint32_t code);
std::uint8_t QualityFromEDS(std::uint32_t code);
std::uint32_t QualityToEDS(int ordinal);
// Size
std::uint8_t SizeFromCD(std::uint32_t code);
std::uint32_t SizeToCD(int ordinal);
std::uint8_t SizeFromPR(std::uint32_t code);
std::uint8_t SizeFromEDS(std::uint32_t code);
std::uint32_t SizeToEDS(int ordinal);
// Shooting mode (the AE mode on EOS)
std::uint8_t ShootingModeFromCD(std::uint32_t code);
std::uint32_t ShootingModeToCD(int ordinal);
std::uint8_t ShootingModeFromPR(std::uint32_t code);
std::uint32_t ShootingModeToPR(int ordinal);
std::uint8_t ShootingModeFromEDS(std::uint32_t code);
std::uint32_t ShootingModeToEDS(int ordinal);
// Drive mode
std::uint8_t DriveModeFromPR(std::uint32_t code);
std::uint8_t DriveModeFromEDS(std::uint32_t code);
std::uint32_t DriveModeToEDS(int ordinal);
// Exposure and flash compensation
std::uint8_t ExposureCompFromCD(std::uint32_t code); // also the PR-SDK
std::uint32_t ExposureCompToCD(int ordinal);
std::uint8_t ExposureCompFromEDS(std::uint32_t code);
std::uint32_t ExposureCompToEDS(int ordinal);
std::uint8_t FlashCompFromCD(std::uint32_t code); // also the PR-SDK
std::uint32_t FlashCompToCD(int ordinal);
// White balance
std::uint8_t WBFromCD(std::uint32_t code);
std::uint32_t WBToCD(int ordinal);
std::uint8_t WBFromPR(std::uint32_t code);
std::uint8_t WBFromEDS(std::uint32_t code);
std::uint32_t WBToEDS(int ordinal);
// Focus
std::uint8_t AFModeFromEDS(std::uint32_t code);
std::uint32_t AFModeToEDS(int ordinal);
std::uint8_t AFDistFromCD(std::uint32_t code);
std::uint32_t AFDistToCD(int ordinal);
std::uint8_t AFDistFromPR(std::uint32_t code);
std::uint8_t AFFocusingPointFromPR(std::uint32_t code);
std::uint8_t AFLightFromPR(std::uint32_t code);
// Flash and metering
std::uint8_t FlashFromCD(std::uint32_t code); // also the PR-SDK
std::uint32_t FlashToCD(int ordinal);
std::uint8_t MeteringFromCD(std::uint32_t code); // also the PR-SDK
std::uint32_t MeteringToCD(int ordinal);
std::uint8_t MeteringFromEDS(std::uint32_t code);
std::uint32_t MeteringToEDS(int ordinal);
// ISO (the CD-SDK and PR-SDK stop at 3200)
std::uint8_t ISOFromCD(std::uint32_t code); // also the PR-SDK
std::uint32_t ISOToCD(int ordinal);
std::uint8_t ISOFromEDS(std::uint32_t code);
std::uint32_t ISOToEDS(int ordinal);
// Contrast-type levels; the PR-SDK reads all three as Level1
std::uint8_t Level12FromCD(std::uint32_t code);
std::uint32_t Level12ToCD(int ordinal);
std::uint8_t Level3FromCD(std::uint32_t code);
std::uint32_t Level3ToCD(int ordinal);
// Colour space, photo effect, beep, picture style
std::uint8_t ColorSpaceFromEDS(std::uint32_t code);
std::uint32_t ColorSpaceToEDS(int ordinal);
std::uint8_t PhotoEffectFromCD(std::uint32_t code);
std::uint32_t PhotoEffectToCD(int ordinal);
std::uint8_t PhotoEffectFromPR(std::uint32_t code);
std::uint8_t PhotoEffectFromEDS(std::uint32_t code);
std::uint32_t PhotoEffectToEDS(int ordinal);
std::uint8_t BeepFromCD(std::uint32_t code); // also the PR-SDK
std::uint32_t BeepToCD(int ordinal);
std::uint8_t PictureStyleFromEDS(std::uint32_t code);
std::uint32_t PictureStyleToEDS(int number);

// Aperture and shutter speed: one rule for all three SDKs (eighths of a stop, thirds at +3 and +5).
std::uint8_t AVFromCode(std::uint32_t code);
std::uint32_t AVToCode(int ordinal);
std::uint8_t TVFromCode(std::uint32_t code);
std::uint32_t TVToCode(int ordinal);
inline constexpr std::uint32_t AvTvNoCode = 0xFFFF;

// EOS image-quality word <-> packed ordinals (byte 0 Quality, 1 SecondaryQuality, 2 Size, 3 SecondarySize).
std::uint32_t UnpackEdsImageQuality(std::uint32_t quality, bool newCoding);
std::uint32_t PackEdsImageQuality(std::uint32_t packed, bool newCoding);

// Remote-settings file: 317 as a little-endian 32-bit number, then the 340 capability flags.
int RemoteSettingsVersion();
bool LoadRemoteSettings(const QString& fileName, std::uint8_t (&flags)[RemoteCapabilityFlagsSize]);
void SaveRemoteSettings(const QString& fileName, const std::uint8_t (&flags)[RemoteCapabilityFlagsSize]);

// A camera-reported name reduced to a bare file name that stays inside its folder.
QString SafeCameraFileName(const QString& cameraName);
// Folder + "/" + camera name + " Mode" + shooting-mode ordinal.
QString RemoteSettingsFileName(const QString& folder, const QString& cameraName, int shootingMode);

// Probe progress: count x 100 / steps, rounded to the nearest integer with halves to even.
int ProbePercentage(int count, int steps = 17);

} // namespace camera
