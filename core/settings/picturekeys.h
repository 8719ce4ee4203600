#pragma once

#include "platform/settings/settingkey.h"

// The picture settings: the archive, the pictures of a partij, the upload on OK and the photo service.
// To add one: declare its constant here with its stored name, kind and default (see settingkey.h).
namespace kv::keys {

// --- The archive ---
inline constexpr BoolKey ImagesTableLocal{"ImagesTableLocal", false};
inline constexpr StringKey DbaseImagesPath{"DbaseImagesPath", ""}; // read with the default pictures folder
inline constexpr IntKey ImageStdDaysValid{"ImageStdDaysValid", 7};
inline constexpr BoolKey KeepOriginal{"KeepOriginal", false};
inline constexpr IntKey StdSubjectIndex{"StdSubjectIndex", -1};
inline constexpr IntKey StdCategoryIndex{"StdCategoryIndex", 4};
inline constexpr BoolKey EABImageIDinfo{"EABImageIDinfo", true};
inline constexpr BoolKey SizeandDPIinfo{"SizeandDPIinfo", true};

// --- Pictures of a partij ---
inline constexpr BoolKey AVBimageFilteronArtikelCode{"AVBimageFilteronArtikelCode", true};
inline constexpr BoolKey AVBimageFilteronData{"AVBimageFilteronData", false};
inline constexpr BoolKey ConfirmSetProdCodeFromAVB{"ConfirmSetProdCodeFromAVB", true};
inline constexpr BoolKey CopySKsToAVB{"CopySKsToAVB", false};
inline constexpr BoolKey CopyAantalpereenhToAVB{"CopyAantalpereenhToAVB", false};
inline constexpr BoolKey AutoAVBProdCode{"AutoAVBProdCode", true};
inline constexpr BoolKey AutoCopyPartijDataToImages{"AutoCopyPartijDataToImages", true};
// Sort characteristics 1 to 4 and the count per unit a new picture gets.
inline constexpr StringKey StdSKimage[4] = {
    {"StdSK1image", ""}, {"StdSK2image", ""}, {"StdSK3image", ""}, {"StdSK4image", ""}};
inline constexpr StringKey Stdpereenheidimage{"Stdpereenheidimage", ""};
inline constexpr BoolKey ShowBeeldenFormAfterSnelcode{"ShowBeeldenFormAfterSnelcode", false};
inline constexpr BoolKey ShowBeeldenFormAfterSnelcodeGPonly{"ShowBeeldenFormAfterSnelcodeGPonly", false};

// --- On OK of a note ---
// A picture not in the archive: 0 stop, 1 warn and leave it out, 2 leave it out silently.
inline constexpr IntKey UnknownIRNAction{"UnknownIRNAction", 1};
// A picture whose validity ends less than this many days after the sale date gives a warning.
inline constexpr IntKey ExpiredWarnDaysMargin{"ExpiredWarnDaysMargin", 2};
// Non-zero: the upload runs without waiting for the user.
inline constexpr IntKey EABautoSend{"EABautoSend", 0};

// --- Picture banks ---
// The host (and port) of each bank's service; the service paths are built in. Empty: nothing is sent.
inline constexpr StringKey BeeldbankHostFH{"BeeldbankHostFH", ""};
inline constexpr StringKey BeeldbankHostPlantion{"BeeldbankHostPlantion", ""};
// A CA certificate file the banks' certificates are checked against; empty: the system's store.
inline constexpr StringKey BeeldbankCAfile{"BeeldbankCAfile", ""};

// --- Photo service ---
inline constexpr BoolKey StandaardFotodienstFHA{"StandaardFotodienstFHA", false};
inline constexpr BoolKey StandaardFotodienstFH{"StandaardFotodienstFH", false};
// The service's address per location.
inline constexpr StringKey FotoDienstFHAEmail{"FotoDienstFHAEmail", ""};
inline constexpr StringKey FotoDienstNLDEmail{"FotoDienstNLDEmail", ""};
inline constexpr StringKey FotoDienstRBGEmail{"FotoDienstRBGEmail", ""};
inline constexpr StringKey FotoDienstBLWEmail{"FotoDienstBLWEmail", ""};
inline constexpr StringKey FotoDienstZONEmail{"FotoDienstZONEmail", ""};
inline constexpr StringKey FotoDienstELDEmail{"FotoDienstELDEmail", ""};
inline constexpr StringKey FotoDienstVRMEmail{"FotoDienstVRMEmail", ""};

} // namespace kv::keys
