/*
 * Translates numeric codes into Dutch display texts and back, using fixed constexpr tables. For
 * the general lists, tableOf picks a row array and a fallback text, and every lookup searches it
 * linearly. Branches (vestigingen) have their own table, which links each branch to an auction
 * number. Sale-type and delivery-kind texts are chosen per auction number. No mutable state is
 * shared, so the functions can be called in any order.
 */
#include "core/codes/codevalues.h"

#include "core/notes/partijrules.h"
#include "core/notes/textnumber.h"

#include <span>

namespace kv::core {

namespace {

// One code of a list and its text; for the role list the code is a character value.
struct Row
{
    int code;
    const char* text;
};

struct Table
{
    std::span<const Row> rows;
    // Returned by CodeListText when no row has the code; empty for most lists.
    const char* fallback;
};

constexpr Row kVeiling[] = {
    {0, "Directe levering"}, {1, "FH Aalsmeer"}, {2, "BV Holland"}, {3, "FloraHolland"}, {4, "Plantion"}, {33, "FH Concern"},
};

constexpr Row kProductType[] = {
    {0, "algemeen"}, {1, "Tulpen"}, {2, "Irissen"}, {3, "Planten"}, {4, "Rozen"}, {5, "Lelies"},
};

constexpr Row kLadingdrager[] = {
    {0, "Stapelwagens"}, {1, "Deense Containers"}, {2, "Pallet"}, {3, "Geen (losse levering)"},
};

constexpr Row kEenheid[] = {
    {1, "Stuks"}, {2, "Bos"}, {3, "Fust"}, {4, "Laag"}, {5, "Kar/pallet"},
};

constexpr Row kBeeldUsage[] = {
    {0, "Beeldveilbeeld"}, {1, "Logo"}, {2, "Close-up"},
};

// Codes are character values, so RolText passes the character's Unicode value: "B" becomes 'B',
// which gives "Koper".
constexpr Row kRol[] = {
    {'A', "Agent"}, {'B', "Koper"}, {'C', "Transporteur"}, {'O', "Overig"}, {'S', "Verkoper"},
};

constexpr Row kLocType[] = {
    {1, "Vestiging"},          {2, "Box"},
    {3, "Opslagruimte"},       {4, "Verwerkingsruimte"},
    {5, "Tussenvloer"},        {6, "Tuin"},
    {9, "Fustdepot"},          {10, "Voorruimte"},
    {11, "Afleverstrook"},     {12, "Gekoelde ruimte"},
    {13, "Laad-/losruimte"},   {14, "Dock - gereserveerd"},
    {15, "Dock"},              {16, "Losse Kopersgebied"},
    {17, "Verlaadhal"},        {18, "Aanvoerruimte"},
    {19, "Invoer-/uitvoerstation"}, {999, "Vervallen"},
};

constexpr Row kMateriaal[] = {
    {10, "Karton"}, {20, "Kunststof"},
};

constexpr Row kLabelStatus[] = {
    {1, "Standaard - maak copie voor wijziging"},
};

constexpr Row kPaperSize[] = {
    {0, "Standaard"}, {1, "A4 (297mm)"}, {2, "Letter (279.4mm)"}, {3, "Fanfold 12\" (304.8mm)"}, {4, "Zelf instellen"},
};

Table tableOf(CodeList list)
{
    switch (list) {
    case CodeList::Veiling: return {kVeiling, ""};
    case CodeList::ProductType: return {kProductType, "onbekend"};
    case CodeList::Ladingdrager: return {kLadingdrager, ""};
    case CodeList::Eenheid: return {kEenheid, ""};
    case CodeList::BeeldUsage: return {kBeeldUsage, "Beeldveilbeeld"};
    case CodeList::Rol: return {kRol, ""};
    case CodeList::LocType: return {kLocType, "Onbekend"};
    case CodeList::Materiaal: return {kMateriaal, ""};
    case CodeList::LabelStatus: return {kLabelStatus, ""};
    case CodeList::PaperSize: return {kPaperSize, ""};
    }
    // Reached only for a value outside the enum: no rows and an empty fallback, so lookups yield
    // empty text or nullopt.
    return {{}, ""};
}

struct Vestiging
{
    int code;
    const char* vestCode;
    const char* name;
    const char* fullName;
    int veilingnr;
};

// The rows differ on purpose: 8 belongs to FH Aalsmeer, 10 and 24 to no auction, 10 has no place.
constexpr Vestiging kVestigingen[] = {
    {0, "", "", "Directe levering", -1},
    {1, "FHA", "Aalsmeer", "FH Aalsmeer", 1},
    {2, "NLD", "Naaldwijk", "FH Naaldwijk", 3},
    {3, "RBG", "Rijnsburg", "FH Rijnsburg", 3},
    {4, "BLW", "Bleiswijk", "FH Bleiswijk", 3},
    {5, "ZON", "Venlo", "FH Venlo", 3},
    {6, "VON", "Ede", "Plantion", 4},
    {7, "ELD", "Eelde", "FH Eelde", 3},
    {8, "BVV", "Vleuten", "Plantion Vleuten", 1},
    {10, "NLD", "", "FH Naaldwijk", -1},
    {24, "VRM", "Rhein-Maas", "FH Rhein-Maas", -1},
    {33, "", "", "FH Concern", -1},
};
// Returned for an unknown branch number, so the branch accessors give empty texts and auction
// number -1.
constexpr Vestiging kNoVestiging = {-1, "", "", "", -1};

// Linear search where the first row with the number wins; the numbers in kVestigingen are unique.
const Vestiging& vestiging(int vestnr)
{
    for (const Vestiging& v : kVestigingen) {
        if (v.code == vestnr)
            return v;
    }
    return kNoVestiging;
}

// Sale types 0..4 per auction; a null entry has no text.
constexpr const char* kABtypes[4][5] = {
    {"DirLev.P", "DirLev.S", nullptr, nullptr, nullptr},
    {"Klok", "FHC", "MV", "VV", "CC"},
    {"Klok", "FHC", "IB", "FHCM", "KS"},
    {"Klok", "BB", "IB", nullptr, nullptr},
};

// Auctions 2 and 3 share one row of sale types; any number other than 0 to 4 gives null, which
// callers treat as no texts.
const char* const* abtypeRow(int veilingnr)
{
    switch (veilingnr) {
    case 0: return kABtypes[0];
    case 1: return kABtypes[1];
    case 2:
    case 3: return kABtypes[2];
    case 4: return kABtypes[3];
    default: return nullptr;
    }
}

// Delivery-kind texts of a buyer-bound note: kind 1, kind 2, any other kind.
struct AanvoertypeRow
{
    const char* kind1;
    const char* kind2;
    const char* other;
};

// The rows are static, so the returned pointer stays valid after the call.
const AanvoertypeRow* aanvoertypeRow(int veilingnr)
{
    static constexpr AanvoertypeRow kLog = {"BLO", "LOG+", "LOG"};
    static constexpr AanvoertypeRow kPlantion = {"BDO", "BBDIS", "BBDIS"};
    switch (veilingnr) {
    case 1:
    case 3: return &kLog;
    case 4: return &kPlantion;
    default: return nullptr;
    }
}

// Decodes a table literal as Latin-1 into a QString.
QString text(const char* latin1)
{
    return QString::fromLatin1(latin1);
}

} // namespace

// Example: ProductType 7 matches no row and returns the fallback "onbekend"; Veiling 7 returns
// empty text.
QString CodeListText(CodeList list, int code)
{
    const Table table = tableOf(list);
    for (const Row& row : table.rows) {
        if (row.code == code)
            return text(row.text);
    }
    return text(table.fallback);
}

// Exact, case-sensitive comparison with each row text; the first matching row gives the code.
std::optional<int> CodeListCode(CodeList list, const QString& value)
{
    for (const Row& row : tableOf(list).rows) {
        if (value == QLatin1String(row.text))
            return row.code;
    }
    return std::nullopt;
}

QList<CodeText> CodeListEntries(CodeList list)
{
    QList<CodeText> entries;
    for (const Row& row : tableOf(list).rows)
        entries.append({row.code, text(row.text)});
    return entries;
}

QString VeilingName(int veilingnr)
{
    return CodeListText(CodeList::Veiling, veilingnr);
}

// Filter values 1 to 4 are auction numbers as they stand, 5 means auction 0 (direct delivery), and
// every other value gives -1.
int FilterToVeilingnr(int filterValue)
{
    if (filterValue >= 1 && filterValue <= 4)
        return filterValue;
    return filterValue == 5 ? 0 : -1;
}

std::optional<int> VeilingnrOfName(const QString& name)
{
    return CodeListCode(CodeList::Veiling, name);
}

QString VestigingCode(int vestnr)
{
    return text(vestiging(vestnr).vestCode);
}

QString VestigingName(int vestnr)
{
    return text(vestiging(vestnr).name);
}

QString VestigingFullName(int vestnr)
{
    return text(vestiging(vestnr).fullName);
}

int VeilingnrOfVestiging(int vestnr)
{
    return vestiging(vestnr).veilingnr;
}

std::optional<int> VestigingnrOfCode(const QString& code)
{
    // Branches 0 and 33 have an empty code, so without this check an empty text would resolve to
    // branch 0.
    if (code.isEmpty())
        return std::nullopt;
    // "NLD" is in two rows; the first match wins, so it resolves to 2, not 10.
    for (const Vestiging& v : kVestigingen) {
        if (code == QLatin1String(v.vestCode))
            return v.code;
    }
    return std::nullopt;
}

// Example: auction 3 with branch 2 gives "FH " plus "Naaldwijk"; auction 1 knows only branches 1
// and 8.
QString VeilingVestigingName(int veilingnr, int vestnr)
{
    switch (veilingnr) {
    case 0: return QStringLiteral("Directe levering");
    case 1:
        if (vestnr == 1)
            return QStringLiteral("FH Aalsmeer");
        if (vestnr == 8)
            return QStringLiteral("Vleuten");
        return {};
    case 3:
        if (vestnr == 24)
            return QStringLiteral("VRM Rhein-Maas");
        return QStringLiteral("FH ") + VestigingName(vestnr);
    case 4: return QStringLiteral("Plantion");
    default: return {};
    }
}

// Switches between auctions 1 and 3 by the AVB number: auction 3 with a positive number becomes 1,
// and auction 1 whose number does not parse or is -1 becomes 3. After the first switch the second
// test fails because the number is positive, so the value cannot flip back.
void CheckVeilingnrByAVBnr(const QString& avbnr, int& veilingnr)
{
    const std::optional<int> number = TextToInt(avbnr);
    if (veilingnr == 3 && number && *number > 0)
        veilingnr = 1;
    if (veilingnr == 1 && (!number || *number == -1))
        veilingnr = 3;
}

QString ABtypeText(int veilingnr, int abtype)
{
    const char* const* row = abtypeRow(veilingnr);
    // Keeps the index inside the five columns; a null entry means the sale type has no text for
    // that auction.
    if (!row || abtype < 0 || abtype > 4 || !row[abtype])
        return {};
    return text(row[abtype]);
}

std::optional<int> ABtypeOfText(int veilingnr, const QString& value)
{
    const char* const* row = abtypeRow(veilingnr);
    // A null row skips the loop entirely, so an unknown auction gives nullopt.
    for (int abtype = 0; row && abtype <= 4; ++abtype) {
        if (row[abtype] && value == QLatin1String(row[abtype]))
            return abtype;
    }
    return std::nullopt;
}

QString AanvoertypeText(int veilingnr, int abtype, int aanvoertype)
{
    const AanvoertypeRow* row = aanvoertypeRow(veilingnr);
    // Text is given only when IsBBAVB holds for the auction and sale type; any kind other than 1
    // or 2 takes the third text.
    if (!row || !IsBBAVB(veilingnr, abtype))
        return {};
    return text(aanvoertype == 1 ? row->kind1 : aanvoertype == 2 ? row->kind2 : row->other);
}

std::optional<int> AanvoertypeOfText(int veilingnr, const QString& value)
{
    const AanvoertypeRow* row = aanvoertypeRow(veilingnr);
    if (!row)
        return std::nullopt;
    // Kind 1 is checked first, then kind 2, then the third text, which maps back to 0. For
    // Plantion, "BBDIS" is both kind 2 and the third text, so it maps to 2.
    if (value == QLatin1String(row->kind1))
        return 1;
    if (value == QLatin1String(row->kind2))
        return 2;
    if (value == QLatin1String(row->other))
        return 0;
    return std::nullopt;
}

QString ProductTypeText(int productType)
{
    return CodeListText(CodeList::ProductType, productType);
}

QString LadingdragerText(int ladingdrager)
{
    return CodeListText(CodeList::Ladingdrager, ladingdrager);
}

namespace {
// Indexed by carrier code 0 to 3: 0 gives '1', 1 gives '2', 2 gives '4' and 3 gives '0'.
constexpr char kLadingdragerEDI[] = {'1', '2', '4', '0'};
}

QString LadingdragerEDIcode(int ladingdrager)
{
    if (ladingdrager < 0 || ladingdrager > 3)
        return {};
    return QString(QLatin1Char(kLadingdragerEDI[ladingdrager]));
}

std::optional<int> LadingdragerOfEDIcode(QChar ediCode)
{
    for (int code = 0; code <= 3; ++code) {
        if (ediCode == QLatin1Char(kLadingdragerEDI[code]))
            return code;
    }
    return std::nullopt;
}

QString EenheidText(int eenheid)
{
    return CodeListText(CodeList::Eenheid, eenheid);
}

QString BeeldUsageText(int beeldUsage)
{
    return CodeListText(CodeList::BeeldUsage, beeldUsage);
}

QString RolText(const QString& roleCode)
{
    // Only a one-character code can match a row; longer or empty codes give empty text.
    if (roleCode.size() != 1)
        return {};
    return CodeListText(CodeList::Rol, roleCode.at(0).unicode());
}

QString LocTypeDescr(int locType)
{
    return CodeListText(CodeList::LocType, locType);
}

QString MateriaalcodeText(int materiaalcode)
{
    return CodeListText(CodeList::Materiaal, materiaalcode);
}

// Rounds tenths to a whole number, halves to even, working on the magnitude and then restoring the
// sign. Examples: 25 gives 2, 35 gives 4, 26 gives 3 and -15 gives -2. The 64-bit value keeps the
// negation of the smallest int from overflowing.
QString FustMaatText(std::optional<int> tenths)
{
    if (!tenths)
        return {};
    const qint64 value = *tenths;
    const qint64 magnitude = value < 0 ? -value : value;
    qint64 whole = magnitude / 10;
    const qint64 rest = magnitude % 10;
    // A rest of exactly 5 rounds up only when the whole part is odd, which makes the result even.
    if (rest > 5 || (rest == 5 && whole % 2 == 1))
        ++whole;
    return QString::number(value < 0 ? -whole : whole);
}

QString LabelStatusText(int status)
{
    return CodeListText(CodeList::LabelStatus, status);
}

QString PaperSizeText(int paperSize)
{
    return CodeListText(CodeList::PaperSize, paperSize);
}

} // namespace kv::core
