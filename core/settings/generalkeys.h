#pragma once

#include "platform/settings/settingkey.h"

// General settings of the program: where the database is and the master right, start-up, program update,
// backup, the current list and where grid layouts are kept.
// To add one: declare its constant here with its stored name, kind and default (see settingkey.h); a value
// whose default depends on the machine is read with that default at the call.
namespace kv::keys {

// --- Database location ---
inline constexpr IntKey FBdbaseType{"FBdbaseType", 0}; // 0 a local file with the embedded engine, else a server
inline constexpr StringKey ServerName{"ServerName", ""};
inline constexpr StringKey ServerDatabase{"ServerDatabase", ""};           // read with the standard local path
inline constexpr StringKey FBembeddeddbasepath{"FBembeddeddbasepath", ""}; // read with the standard local path
inline constexpr StringKey ServerUserName{"ServerUserName", "SYSDBA"};
inline constexpr SecretKey ServerPassWord{"ServerPassWord"};
inline constexpr IntKey UserRightsLevel{"UserRightsLevel", 0}; // above 0: the master right
// Present while an upgrade of the database was asked for and not yet done; only its presence counts.
inline constexpr BoolKey UpdateDBase{"UpdateDBase", false};
// The note-number service's location, reset by the first start of a new program version; the picture settings
// window edits it as the FloraHolland picture bank's.
inline constexpr StringKey WSDlocNaaldwijk{
    "WSDlocNaaldwijk", "https://commercialsupplier.floraholland.com/ccxcbb/commercialsupplierwebservice.asmx?WSDL"};
// Values of earlier versions that the first upgrade takes into the database.
inline constexpr StringKey FHlastavb{"FHlastavb", ""};
inline constexpr StringKey VBAlastavb{"VBAlastavb", ""};
inline constexpr StringKey VONlastavb{"VONlastavb", ""};
inline constexpr StringKey Levvoorwaarden{"Levvoorwaarden", ""};
inline constexpr StringKey Betvoorwaarden{"Betvoorwaarden", ""};

// --- Start-up, update and backup ---
inline constexpr BoolKey ProgramAutoUpdate{"ProgramAutoUpdate", true};
// Non-zero once the question to fill in the picture settings was answered.
inline constexpr IntKey SettingsSet_QO{"SettingsSet_QO", 0};
inline constexpr StringKey AutoBUpath{"AutoBUpath", ""}; // read with the documents' backup folder
// Backup schedule: 0 never, 1 monthly, 2 weekly, 3 daily, 4 every 12 hours, 5 every 6 hours, 6 at every start.
inline constexpr IntKey BUinterval{"BUinterval", 2};
inline constexpr DateTimeKey LastBUdatetime{"LastBUdatetime", 0}; // absent: no backup yet (a first start)
inline constexpr BoolKey BUconfirm{"BUconfirm", true};            // ask before a scheduled backup
inline constexpr BoolKey ImagesInBU{"ImagesInBU", true};
inline constexpr BoolKey BUemail{"BUemail", false}; // mail each backup made with the dialog or on schedule
inline constexpr StringKey BUemailaddress{"BUemailaddress", ""};
// Where the program looks for a newer version ("https://host"); empty: the check asks nothing of anyone.
inline constexpr StringKey UpdateAddress{"UpdateAddress", ""};

// --- Code lists ---
inline constexpr IntKey clupdinterval{"clupdinterval", 1}; // 0 never, 1 monthly, 2 weekly, 3 daily
inline constexpr BoolKey clupdconfirm{"clupdconfirm", true};
inline constexpr DateTimeKey LastClupddatetime{"LastClupddatetime", 0}; // absent: never updated

// --- Reports and table export ---
inline constexpr BoolKey PrintBlackWhite{"PrintBlackWhite", false};
inline constexpr StringKey ReportPrinter{"ReportPrinter", ""}; // empty: the default printer
inline constexpr IntKey Reportbin{"Reportbin", -1};           // index of the report paper bins, -1 none
inline constexpr BoolKey DoPageFooter{"DoPageFooter", true};
inline constexpr IntKey ExportFormat{"ExportFormat", 0}; // 0 the shown text, 1 the internal values
inline constexpr BoolKey ExportColumnHeader{"ExportColumnHeader", true};

// --- Lists and layouts ---
inline constexpr StringKey LastListID{"LastListID", ""}; // the current list's ID in decimal
// Grid and report layouts in the roaming profile (on) or the local one.
inline constexpr BoolKey cxPropertiesStoredRoaming{"cxPropertiesStoredRoaming", true};

} // namespace kv::keys
