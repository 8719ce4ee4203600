#pragma once

#include "platform/settings/settingkey.h"

// The FloraHolland note-number series: the login and when numbers are fetched. The service's address is a
// delivery setting (deliverykeys.h).
// To add one: declare its constant here with its stored name, kind and default (see settingkey.h).
namespace kv::keys {

inline constexpr StringKey FHaanvoerdernr{"FHaanvoerdernr", ""};
inline constexpr StringKey FHbrnrsaccesscode{"FHbrnrsaccesscode", ""};
// Fewer numbers left than this fetches new ones.
inline constexpr IntKey FHnrsmargin{"FHnrsmargin", 200};
inline constexpr BoolKey FHautoophalen{"FHautoophalen", true};
inline constexpr BoolKey FHbriefnrsTableLocal{"FHbriefnrsTableLocal", false};

} // namespace kv::keys
