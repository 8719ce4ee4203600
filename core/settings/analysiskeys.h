#pragma once

#include "platform/settings/settingkey.h"

// The delivery analysis window's own settings.
namespace kv::keys {

inline constexpr IntKey KopersVeiling{"KopersVeiling", 0};
inline constexpr IntKey KopersProductType{"KopersProductType", 0};
inline constexpr IntKey KopersPrintMax{"KopersPrintMax", 10};
inline constexpr BoolKey TypeBBTHApart{"TypeBBTHApart", false};
inline constexpr BoolKey AflevAnCaseInsens{"AflevAnCaseInsens", true};
// The program version with which the analysis layouts were last saved.
inline constexpr StringKey AflAnalyseViewVersion{"AflAnalyseViewVersion", ""};

} // namespace kv::keys
