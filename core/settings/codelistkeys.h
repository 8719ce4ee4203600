#pragma once

#include "core/settings/generalkeys.h"
#include "platform/settings/settingkey.h"

// The code lists: where they are downloaded from and the date of the last country-code import kept in the
// settings store (the per-list dates live in the database's SETTINGS row).
namespace kv::keys {

// The code-list server: ftp://, ftps:// (TLS asked for with AUTH TLS on the URL's port) or https://; the
// archives are read from its folder "codes". Empty: nothing is downloaded.
inline constexpr StringKey CodeListServerUrl{"CodeListServerUrl", ""};
inline constexpr StringKey CodeListUser{"CodeListUser", "Tulk"};
inline constexpr SecretKey CodeListPassword{"CodeListPassword", "KTE7MWQR"};
// CA certificates that verify the server over TLS; empty: the system's certificate store.
inline constexpr StringKey CodeListCAfile{"CodeListCAfile", ""};

// The schedule (clupdinterval, clupdconfirm) and the time of the last complete download
// (LastClupddatetime) are general settings: generalkeys.h.

// Date and time (packed as the file system's DOS time) of the last country-code file imported.
inline constexpr IntKey UDBlandcodesListDate{"UDBlandcodesListDate", 0};

// The time of the file last imported by hand in each master-data window; -1: none.
inline constexpr DateTimeKey EANcomcodeListDateTime{"EANcomcodeListDateTime", -1};
inline constexpr DateTimeKey FustcodeListDateTime{"FustcodeListDateTime", -1};
inline constexpr DateTimeKey SortcodeListDateTime{"SortcodeListDateTime", -1};
inline constexpr DateTimeKey SortcodevaluesListDateTime{"SortcodevaluesListDateTime", -1};
inline constexpr DateTimeKey EANloccodeListDateTime{"EANloccodeListDateTime", -1};

} // namespace kv::keys
