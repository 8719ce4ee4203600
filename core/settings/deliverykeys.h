/*
 * Declares the typed setting keys that DeliverySettings serves, each a stored name with a default,
 * grouped as general, per auction, single-auction switches, direct delivery, mail and EDI, and
 * company data. The three auctions share the AuctionKeys layout, filled once each as VBA, FH and
 * VON, so auctionKeys() turns an auction number into its whole set. The kind of each constant
 * picks the matching value() and setValue() overload. The definitions table in
 * deliverysettings.cpp adds the handling rules, such as trimming, length limits and what survives
 * a reset.
 */
#pragma once

#include "platform/settings/settingkey.h"

// The delivery settings: the values of the delivery settings window, kept by DeliverySettings and read by the
// note windows, the paper layouts and the mailboxes.
// To add one: declare its constant here (stored name, kind, default) and list it in the table in
// deliverysettings.cpp; DeliverySettings refuses a key it does not list (an assertion in debug builds).
namespace kv::keys {

// --- General ---
inline constexpr IntKey StdVeiling{"StdVeiling", -1};
inline constexpr BoolKey StdABfullwidth{"StdABfullwidth", false};
// "Herhaal van vorige aanvoerbrief": the repeat options HH_0 .. HH_22.
inline constexpr int kRepeatOptionCount = 23;
// Indexed by option number: HH[n] is stored as HH_n. While HH_7, HH_14 or HH_19 is set,
// DeliverySettings forces HH_0 to true, both in repeatOption and in the value it saves.
inline constexpr BoolKey HH[kRepeatOptionCount] = {
    {"HH_0", false}, {"HH_1", false}, {"HH_2", false}, {"HH_3", false}, {"HH_4", false}, {"HH_5", false},
    {"HH_6", false}, {"HH_7", false}, {"HH_8", false}, {"HH_9", false}, {"HH_10", false}, {"HH_11", false},
    {"HH_12", false}, {"HH_13", false}, {"HH_14", false}, {"HH_15", false}, {"HH_16", false}, {"HH_17", false},
    {"HH_18", false}, {"HH_19", false}, {"HH_20", false}, {"HH_21", false}, {"HH_22", false},
};
// Text passed for these through the generic setValue(QString, QVariant) that is not a number is
// stored as 0 by toInt.
inline constexpr IntKey Stdperfust{"Stdperfust", 200};
inline constexpr IntKey StdFustenperkar{"StdFustenperkar", 36};
inline constexpr IntKey StdFustenperKP{"StdFustenperKP", 0};
inline constexpr BoolKey CopySKandKKABpartij{"CopySKandKKABpartij", false};
inline constexpr BoolKey RememberAVBtabsheet{"RememberAVBtabsheet", true};
inline constexpr BoolKey LockUsedBriefNrs{"LockUsedBriefNrs", true};
inline constexpr BoolKey EnableEDI{"EnableEDI", true};
inline constexpr BoolKey AutoEAB{"AutoEAB", true};
inline constexpr BoolKey WarnChangeAfterEAB{"WarnChangeAfterEAB", true};
inline constexpr BoolKey ConfimPrintVolgwgns{"ConfimPrintVolgwgns", true};
inline constexpr BoolKey ShowBackGroundBitmap{"ShowBackGroundBitmap", true};

// --- Per auction: FH Aalsmeer (VBA), FloraHolland (FH, some names BVF), Plantion (VON) ---
struct AuctionKeys
{
    // Notes
    StringKey stdFustcode;
    // VBA, FH and VON use designated initializers, which must name the fields in this declaration
    // order, so a new field goes into all three at the same position.
    StringKey stdQcode;
    IntKey stdprod;
    BoolKey autoinvul;
    BoolKey invulcheck;
    BoolKey beeldCheck;
    BoolKey filterProductType;
    BoolKey avnrselect;
    BoolKey globalLastAVB;
    // Only 27, 28 and 212 are accepted; any other value is replaced by FH's default, 212, when
    // settings are loaded, reset or saved.
    IntKey flowavVersion;
    // Printing
    BoolKey printBedrGeg;
    BoolKey printAanvnr;
    BoolKey printOpm;
    BoolKey printprijs;
    BoolKey dagAand;
    // When the store has no PrintA4 entry, load uses the matching PrintAVBnr<x> value instead, or
    // true when that is missing too.
    BoolKey printA4;
    BoolKey printBBCopy;
    BoolKey printCopy;
    StringKey printer;
    BoolKey printDlg;
    IntKey bin;
    FloatKey xoff;
    FloatKey yoff;
    // Extra columns of the note window
    BoolKey colSvrcode;
    BoolKey colPrice;
    BoolKey colOrdnrs;
    BoolKey colBeeld;
    BoolKey colOpm;
    BoolKey colProductID;
    BoolKey colTransp;
    BoolKey colFustAanbr;
    BoolKey colLocaties;
    // Default sort characteristics 1 to 4 of cut flowers (_b) and of plants (_p)
    StringKey skCut[4];
    // Entry n of skCut is registered just before entry n of skPlants. FH's third plant default is
    // empty where VBA and VON have S03.
    StringKey skPlants[4];
};

// FH Aalsmeer
inline constexpr AuctionKeys VBA{
    .stdFustcode = {"VBAstdFustcode", ""},
    .stdQcode = {"VBAstdQcode", ""},
    .stdprod = {"VBAstdprod", 0},
    .autoinvul = {"VBAautoinvul", true},
    .invulcheck = {"VBAinvulcheck", true},
    .beeldCheck = {"FHABeeldCheck", false},
    .filterProductType = {"VBAFilterProductType", false},
    .avnrselect = {"VBAavnrselect", false},
    .globalLastAVB = {"GlobalLastAVB_VBA", false},
    .flowavVersion = {"FLOWAVversionFHA", 212},
    .printBedrGeg = {"PrintBedrGegVBA", true},
    .printAanvnr = {"PrintAanvnrVBA", true},
    .printOpm = {"PrintOpmVBA", true},
    .printprijs = {"PrintprijsVBA", true},
    .dagAand = {"DagAandVBA", false},
    .printA4 = {"PrintA4VBA", true},
    .printBBCopy = {"PrintBBCopyVBA", true},
    .printCopy = {"PrintCopyVBA", false},
    .printer = {"VBAprinter", ""},
    .printDlg = {"VBAPrintDlg", true},
    .bin = {"VBAbin", -1},
    .xoff = {"VBAxoff", 2},
    .yoff = {"VBAyoff", 1},
    .colSvrcode = {"ColSvrcodeVBA", true},
    .colPrice = {"ColPriceVBA", true},
    .colOrdnrs = {"ColOrdnrsVBA", true},
    .colBeeld = {"ColBeeldVBA", true},
    .colOpm = {"ColOpmVBA", true},
    .colProductID = {"ColProductIDVBA", true},
    .colTransp = {"ColTranspVBA", true},
    .colFustAanbr = {"ColFustAanbrVBA", true},
    .colLocaties = {"ColLocatiesVBA", true},
    .skCut = {{"SK1VBA_b", "S20"}, {"SK2VBA_b", "S21"}, {"SK3VBA_b", "S05"}, {"SK4VBA_b", ""}},
    .skPlants = {{"SK1VBA_p", "S01"}, {"SK2VBA_p", "S02"}, {"SK3VBA_p", "S03"}, {"SK4VBA_p", ""}},
};
// FloraHolland
inline constexpr AuctionKeys FH{
    .stdFustcode = {"BVFstdFustcode", ""},
    .stdQcode = {"BVFstdQcode", ""},
    .stdprod = {"BVFstdprod", 0},
    .autoinvul = {"BVFautoinvul", true},
    .invulcheck = {"BVFinvulcheck", true},
    .beeldCheck = {"FHBeeldCheck", false},
    .filterProductType = {"FHFilterProductType", false},
    .avnrselect = {"FHavnrselect", false},
    .globalLastAVB = {"GlobalLastAVB_FH", false},
    .flowavVersion = {"FLOWAVversionFH", 212},
    .printBedrGeg = {"PrintBedrGegBVF", true},
    .printAanvnr = {"PrintAanvnrBVF", true},
    .printOpm = {"PrintOpmBVF", true},
    .printprijs = {"PrintprijsBVF", true},
    .dagAand = {"DagAandFH", false},
    .printA4 = {"PrintA4FH", true},
    .printBBCopy = {"PrintBBCopyFH", true},
    .printCopy = {"PrintCopyFH", false},
    .printer = {"FHprinter", ""},
    .printDlg = {"FHPrintDlg", true},
    .bin = {"FHbin", -1},
    .xoff = {"BVFxoff", 2},
    .yoff = {"BVFyoff", 1},
    .colSvrcode = {"ColSvrcodeFH", true},
    .colPrice = {"ColPriceFH", true},
    .colOrdnrs = {"ColOrdnrsFH", true},
    .colBeeld = {"ColBeeldFH", true},
    .colOpm = {"ColOpmFH", true},
    .colProductID = {"ColProductIDFH", true},
    .colTransp = {"ColTranspFH", true},
    .colFustAanbr = {"ColFustAanbrFH", true},
    .colLocaties = {"ColLocatiesFH", true},
    .skCut = {{"SK1BVF_b", "S20"}, {"SK2BVF_b", "S21"}, {"SK3BVF_b", "S05"}, {"SK4BVF_b", ""}},
    .skPlants = {{"SK1BVF_p", "S01"}, {"SK2BVF_p", "S02"}, {"SK3BVF_p", ""}, {"SK4BVF_p", ""}},
};
// Plantion
inline constexpr AuctionKeys VON{
    .stdFustcode = {"VONstdFustcode", ""},
    .stdQcode = {"VONstdQcode", ""},
    .stdprod = {"VONstdprod", 0},
    .autoinvul = {"VONautoinvul", true},
    .invulcheck = {"VONinvulcheck", true},
    .beeldCheck = {"PlantionBeeldCheck", false},
    .filterProductType = {"VONFilterProductType", false},
    .avnrselect = {"VONavnrselect", false},
    .globalLastAVB = {"GlobalLastAVB_VON", false},
    .flowavVersion = {"FLOWAVversionPlantion", 212},
    .printBedrGeg = {"PrintBedrGegVON", true},
    .printAanvnr = {"PrintAanvnrVON", true},
    .printOpm = {"PrintOpmVON", true},
    .printprijs = {"PrintprijsVON", true},
    .dagAand = {"DagAandVON", false},
    .printA4 = {"PrintA4VON", true},
    .printBBCopy = {"PrintBBCopyVON", true},
    .printCopy = {"PrintCopyVON", false},
    .printer = {"VONprinter", ""},
    .printDlg = {"VONPrintDlg", true},
    .bin = {"VONbin", -1},
    .xoff = {"VONxoff", 2},
    .yoff = {"VONyoff", 1},
    .colSvrcode = {"ColSvrcodeVON", true},
    .colPrice = {"ColPriceVON", true},
    .colOrdnrs = {"ColOrdnrsVON", true},
    .colBeeld = {"ColBeeldVON", true},
    .colOpm = {"ColOpmVON", true},
    .colProductID = {"ColProductIDVON", true},
    .colTransp = {"ColTranspVON", true},
    .colFustAanbr = {"ColFustAanbrVON", true},
    .colLocaties = {"ColLocatiesVON", true},
    .skCut = {{"SK1VON_b", "S20"}, {"SK2VON_b", "S21"}, {"SK3VON_b", "S05"}, {"SK4VON_b", ""}},
    .skPlants = {{"SK1VON_p", "S01"}, {"SK2VON_p", "S02"}, {"SK3VON_p", "S03"}, {"SK4VON_p", ""}},
};

// The keys of an auction's notes: 1 FH Aalsmeer, 3 FloraHolland, 4 Plantion; null for another code.
constexpr const AuctionKeys* auctionKeys(int jqveilingnr)
{
    // Any code other than 1, 3 or 4, such as 0 or 2, falls to default, so callers must test the
    // pointer before using it.
    switch (jqveilingnr) {
    case 1: return &VBA;
    case 3: return &FH;
    case 4: return &VON;
    default: return nullptr;
    }
}

// --- Of some auctions only ---
inline constexpr BoolKey BVFkarnrscontrole{"BVFkarnrscontrole", false};
inline constexpr BoolKey VONkarnrscontrole{"VONkarnrscontrole", true};
inline constexpr BoolKey AVBvolgwagensVBA{"AVBvolgwagensVBA", true};
inline constexpr BoolKey AVBvolgwagensBVF{"AVBvolgwagensBVF", true};
inline constexpr BoolKey PrintA4backgroundVBA{"PrintA4backgroundVBA", true};
inline constexpr BoolKey FHPrintKarVolgnr{"FHPrintKarVolgnr", true};
inline constexpr BoolKey ExtraCopyVRM{"ExtraCopyVRM", true};
// FloraHolland's note-number service: its address (empty: no numbers are fetched) and the CA file it is
// checked with (empty: the system's).
inline constexpr StringKey FHbriefnrsHost{"FHbriefnrsHost", ""};
// This key and FHbriefnrsHost are trimmed when stored and marked as mail-account settings, so
// resetToDefaults leaves both as they are.
inline constexpr StringKey FHbriefnrsCAfile{"FHbriefnrsCAfile", ""};
// The auctions' mailboxes for electronic notes. Deployment values: the reserved ".invalid" domain keeps mail
// from going anywhere until the real addresses are filled in.
inline constexpr StringKey EDIadresVBA{"EDIadresVBA", "eab-aalsmeer@edi.auction.invalid"};
// On the first load of a new program version, each EDIadres key except EDIadresVBA is rewritten in
// the store with its default, replacing what was saved. builtInEdiAddress returns these defaults
// by name.
inline constexpr StringKey EDIadresBVF{"EDIadresBVF", "eab-rijnsburg@edi.auction.invalid"};
inline constexpr StringKey EDIadresBVF_ELD{"EDIadresBVF_ELD", "eab-eelde@edi.auction.invalid"};
inline constexpr StringKey EDIadresFH_BB{"EDIadresFH_BB", "eab-naaldwijk@edi.auction.invalid"};
inline constexpr StringKey EDIadresFH_VRM{"EDIadresFH_VRM", "eab-rheinmaas@edi.auction.invalid"};
inline constexpr StringKey EDIadresVON{"EDIadresVON", "eab-plantion@edi.auction.invalid"};
// Earlier versions' switch that gives PrintA4<x> its default; read only.
inline constexpr BoolKey PrintAVBnrVBA{"PrintAVBnrVBA", true};
// None of the three PrintAVBnr keys is in the definitions table, so value() on them asserts in
// debug builds; load reads them only as the fallback for PrintA4.
inline constexpr BoolKey PrintAVBnrFH{"PrintAVBnrFH", true};
inline constexpr BoolKey PrintAVBnrVON{"PrintAVBnrVON", true};

// --- Direct delivery ---
inline constexpr StringKey DirLevstdFustcode{"DirLevstdFustcode", ""};
// Kept as a 64-bit integer in ten-thousandths, so 85000 / 10000 = 8.5.
inline constexpr CurrencyKey DirLevStdFustPrijs{"DirLevStdFustPrijs", 85000}; // x 10000
inline constexpr FloatKey DirLevStdVakhefperc{"DirLevStdVakhefperc", 0};
// normalised() enforces the limit on every store and load by truncating, so a 12-character text
// keeps its first 10.
inline constexpr StringKey DirLevVKomschrijving{"DirLevVKomschrijving", "Dozen"}; // at most 10 characters
inline constexpr BoolKey DirLevKleuripvCultivar{"DirLevKleuripvCultivar", false};
inline constexpr BoolKey WgnsInPregels{"WgnsInPregels", false};
inline constexpr FloatKey DirLevxoff{"DirLevxoff", 0};
inline constexpr FloatKey DirLevyoff{"DirLevyoff", 15};
inline constexpr FloatKey DirLevAdrXoff{"DirLevAdrXoff", 0};
inline constexpr FloatKey DirLevAdrYoff{"DirLevAdrYoff", 0};
inline constexpr FloatKey DirLevLogoxoff{"DirLevLogoxoff", 0};
inline constexpr FloatKey DirLevLogoyoff{"DirLevLogoyoff", 0};
inline constexpr StringKey DirLevprinter{"DirLevprinter", ""};
inline constexpr BoolKey DirLevPrintDlg{"DirLevPrintDlg", true};
inline constexpr IntKey DirLevbin{"DirLevbin", -1};
inline constexpr BoolKey RepeatAfnLevdata{"RepeatAfnLevdata", false};

// --- Mail and EDI ---
inline constexpr StringKey EDIhost{"EDIhost", ""};
// The host, sender, user ID, POP and EDIdun strings are trimmed when stored. Together with the
// passwords, SMTPauth, ReadMessages, ReceiveBeforeSend, EDIictype, AutoCall and RASisPOPpw, they
// are marked as mail-account settings, which resetToDefaults leaves untouched.
inline constexpr StringKey EDIfrom{"EDIfrom", ""};
inline constexpr BoolKey SMTPauth{"SMTPauth", false};
inline constexpr StringKey SMTPuserID{"SMTPuserID", ""};
// Registered as EncryptedString with an empty default. It is read and written through AppSettings'
// encrypted-setting calls, and save stops before writing anything when a password cannot be
// enciphered.
inline constexpr SecretKey SMTPpassword{"SMTPpassword"};
// A reset puts 25 back unless SMTPTLS was on; in that case the port in use is kept along with TLS.
inline constexpr IntKey SMTPportnr{"SMTPportnr", 25};
inline constexpr BoolKey SMTPTLS{"SMTPTLS", false};
inline constexpr BoolKey ReadMessages{"ReadMessages", false};
inline constexpr StringKey EDIpop{"EDIpop", ""};
inline constexpr StringKey EDIUserID{"EDIUserID", ""};
inline constexpr SecretKey EDIPassword{"EDIPassword"};
// Follows the same reset rule as SMTPportnr, tied to POPTLS.
inline constexpr IntKey POPportnr{"POPportnr", 110};
inline constexpr BoolKey POPTLS{"POPTLS", false};
inline constexpr BoolKey ReceiveBeforeSend{"ReceiveBeforeSend", true};
inline constexpr BoolKey EDIPOPnodelete{"EDIPOPnodelete", false};
inline constexpr BoolKey EDItest{"EDItest", false};
inline constexpr BoolKey ManualEDIErrorProcessing{"ManualEDIErrorProcessing", false};
inline constexpr BoolKey DeleteDAGSTA{"DeleteDAGSTA", true};
inline constexpr BoolKey DeleteAllNonEAB{"DeleteAllNonEAB", false};
inline constexpr BoolKey UnknownOverveilen{"UnknownOverveilen", true};
inline constexpr BoolKey SendReceiveOnShow{"SendReceiveOnShow", false};
inline constexpr IntKey AutoSendReceiveOption{"AutoSendReceiveOption", -1};
// 19.0 / 24.0 is the day fraction 0.7917. DeliverySettings turns it into a QDateTime with
// fromOleDate when it builds its definitions.
inline constexpr DateTimeKey AutoSendReceiveTime{"AutoSendReceiveTime", 19.0 / 24.0}; // 19:00
inline constexpr IntKey EDIictype{"EDIictype", 0};
inline constexpr StringKey EDIdun{"EDIdun", ""};
inline constexpr BoolKey AutoCall{"AutoCall", true};
inline constexpr BoolKey RASisPOPpw{"RASisPOPpw", false};

// --- Company data ---
inline constexpr StringKey BedrLogoEdit{"BedrLogoEdit", ""};
// Kept by earlier versions; read only (the main company row takes them over).
inline constexpr StringKey BedrNaam{"BedrNaam", ""};
// These keys are marked readOnly in the definitions, so they are loaded but never written by save.
// EnsureMainCompanyRow copies the non-empty ones into the main company row, and takes BedrEAN only
// when it parses as a whole number.
inline constexpr StringKey BedrAdres{"BedrAdres", ""};
inline constexpr StringKey BedrPCPlaats{"BedrPCPlaats", ""};
inline constexpr StringKey Bedrtel{"Bedrtel", ""};
inline constexpr StringKey Bedrfax{"Bedrfax", ""};
inline constexpr StringKey BedrKvK{"BedrKvK", ""};
inline constexpr StringKey Bedrbtw{"Bedrbtw", ""};
inline constexpr StringKey Bedrbankrek{"Bedrbankrek", ""};
inline constexpr StringKey Bedremail{"Bedremail", ""};
inline constexpr StringKey Bedrwww{"Bedrwww", ""};
inline constexpr StringKey BedrEAN{"BedrEAN", ""};

} // namespace kv::keys
