#pragma once

#include "platform/settings/settingkey.h"

// The code lists: where they are downloaded from, the download schedule and the dates of the last imports
// that are kept in the settings store (the per-list dates live in the database's SETTINGS row).
namespace kv::keys {

// The code-list server: ftp://, ftps:// (TLS asked for with AUTH TLS on the URL's port) or https://; the
// archives are read from its folder "codes". Empty: nothing is downloaded.
inline constexpr StringKey CodeListServerUrl{"CodeListServerUrl", ""};
inline constexpr StringKey CodeListUser{"CodeListUser", "Tulk"};
inline constexpr SecretKey CodeListPassword{"CodeListPassword", "KTE7MWQR"};
// CA certificates that verify the server over TLS; empty: the system's certificate store.
inline constexpr StringKey CodeListCAfile{"CodeListCAfile", ""};

// Time of the last complete download; 0 until the first start sets the clock.
inline constexpr DateTimeKey LastClupddatetime{"LastClupddatetime", 0};
// 0 "Nooit", 1 "Elke maand", 2 "Elke week", 3 "Elke dag".
inline constexpr IntKey clupdinterval{"clupdinterval", 1};
// Ask before a scheduled download.
inline constexpr BoolKey clupdconfirm{"clupdconfirm", true};
// Date and time (packed as the file system's DOS time) of the last country-code file imported.
inline constexpr IntKey UDBlandcodesListDate{"UDBlandcodesListDate", 0};

} // namespace kv::keys
