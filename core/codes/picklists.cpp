/*
 * Builds the fixed pick lists of the partij grids from compile-time tables and returns fresh lists
 * on each call, with no shared state. Inspection and information codes are kept as inclusive
 * ranges; codesOf expands them in table order, and itemsOf pairs each expanded code with any known
 * description. A code missing from the description table is shown as its number alone. Position
 * lists are literal string arrays converted from Latin-1. The location and load-carrier combos
 * return text and value pairs in the order the combo shows them.
 */
#include "core/codes/picklists.h"

#include <span>

namespace kv::core {

namespace {

// An inclusive span of codes; a span whose first exceeds its last yields no codes at all.
struct Range
{
    int first;
    int last;
};

// A code with its Latin-1 description.
struct KnownText
{
    int code;
    const char* text;
};

// Valid inspection codes as ascending inclusive spans with gaps between them; {207, 207} admits
// the single code 207.
constexpr Range kKeurcodeRanges[] = {
    {106, 145}, {148, 159}, {162, 171}, {174, 191}, {194, 199}, {204, 205}, {207, 207}, {209, 209}, {211, 211},
    {213, 213}, {312, 313}, {316, 317}, {320, 325}, {337, 337}, {340, 341}, {344, 345}, {348, 349}, {404, 405},
    {408, 409}, {412, 441}, {444, 473}, {476, 499}, {504, 527}, {530, 533}, {540, 545}, {548, 549}, {552, 567},
    {598, 599}, {602, 609}, {612, 615}, {620, 621}, {624, 625}, {629, 629}, {632, 633}, {636, 637}, {640, 653},
    {656, 659}, {662, 671}, {674, 675}, {678, 681}, {684, 685}, {688, 695}, {698, 699}, {704, 706}, {709, 710},
    {712, 712}, {714, 715}, {717, 718}, {720, 721}, {729, 729}, {733, 733}, {736, 737}, {739, 742}, {748, 749},
    {752, 757}, {763, 763}, {765, 765}, {804, 805}, {808, 809}, {812, 813}, {816, 819}, {821, 821}, {825, 825},
    {828, 831}, {834, 835}, {838, 839}, {842, 843}, {846, 847}, {850, 855}, {858, 865}, {867, 869}, {905, 905},
    {908, 911}, {913, 913}, {919, 919}, {924, 925}, {932, 935}, {937, 937}, {939, 939}, {941, 941}, {943, 943},
    {949, 949}, {952, 953}, {958, 965}, {969, 970}, {975, 975}, {990, 991}, {994, 995}, {999, 999},
};

// Valid information codes, in the same ascending inclusive form as the inspection codes.
constexpr Range kInfocodeRanges[] = {
    {50, 56},   {101, 115}, {119, 120}, {124, 125}, {130, 130}, {140, 146}, {150, 152}, {160, 162}, {170, 172},
    {201, 266}, {269, 286}, {288, 290}, {301, 392}, {398, 430}, {432, 439}, {442, 450}, {452, 459}, {462, 466},
    {490, 513}, {515, 518}, {520, 522}, {530, 531}, {540, 541}, {550, 550}, {556, 579}, {600, 645}, {650, 652},
    {654, 655}, {701, 731}, {734, 784}, {792, 795}, {800, 803}, {810, 813}, {823, 828}, {834, 836}, {845, 848},
    {856, 859}, {867, 870}, {878, 881}, {889, 892}, {895, 899}, {901, 913}, {915, 917}, {920, 925}, {950, 958},
    {960, 960}, {982, 999},
};

// Descriptions known so far; the sector's published lists hold one for every code.
constexpr KnownText kKeurcodeTexts[] = {
    {106, "enkel afwijkend bloemhart"}, {107, "afwijkende harten"}, {324, "enkele natte (pot)kluit"},
    {507, "beschadigd blad"}, {999, "zonder actie"},
};

// Only codes that the range table expands are ever looked up here, so an entry outside
// kInfocodeRanges would never be shown.
constexpr KnownText kInfocodeTexts[] = {
    {50, "Vendela"}, {101, "geverfd"}, {140, "gewaxed"}, {150, "fluweel"}, {160, "glitters"}, {201, "wortelgoed"},
    {504, "richtprijs 25 eurocent"}, {985, "Apricot"}, {999, "Meerkleurig"},
};

// Adds every code from first to last for each range, in table order; {148, 159} adds the 12 codes
// 148 to 159.
QList<int> codesOf(std::span<const Range> ranges)
{
    QList<int> codes;
    for (const Range& r : ranges) {
        for (int code = r.first; code <= r.last; ++code)
            codes.append(code);
    }
    return codes;
}

// Scans the whole text table for each code; 106 becomes "106 enkel afwijkend bloemhart" and 108
// stays "108". The scan does not stop at a match, so a code listed twice would get both
// descriptions.
QStringList itemsOf(std::span<const Range> ranges, std::span<const KnownText> texts)
{
    QStringList items;
    for (int code : codesOf(ranges)) {
        QString item = QString::number(code);
        for (const KnownText& known : texts) {
            if (known.code == code)
                item += QLatin1Char(' ') + QString::fromLatin1(known.text);
        }
        items.append(item);
    }
    return items;
}

// Converts each C string to a QString as Latin-1, keeping the array order.
QStringList fromLatin1(std::span<const char* const> texts)
{
    QStringList list;
    for (const char* t : texts)
        list.append(QString::fromLatin1(t));
    return list;
}

} // namespace

QStringList PositieAItems()
{
    static constexpr const char* kItems[] = {
        "1  100% TRIPSVRIJ",      "2  100% JAP.ROESTVRIJ", "3  INSECTEN+JAP.ROESTSTVRIJ",
        "4  SCHOON",              "5  VIRUSVRIJ ",         "6  INSEKTENVRIJ ",
        "7  100% MINEERVLIEGVRIJ ", "8  AALTJESVRIJ ",     "9  TRIPSVRIJ BEDRIJF RF",
    };
    return fromLatin1(kItems);
}

QStringList PositieBItems()
{
    static constexpr const char* kItems[] = {
        "1  BELICHT",       "2  MET CONSUMENTENINFO", "3  POTGEDRUKT",    "4  GELIJK BEBOST",        "5  FREESIA MAXIMA(AL)",
        "6  MET VBN/EAN BARCODE", "7  (gereserveerd)", "8  FLOWPACK", "9  TRIPSVRIJ BEDRIJF RF",
    };
    return fromLatin1(kItems);
}

// Position C on its own offers the bare digits 1 to 9, without meanings.
QStringList PositieCItems()
{
    static constexpr const char* kItems[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    return fromLatin1(kItems);
}

QStringList FHPositieCItems()
{
    static constexpr const char* kItems[] = {"1  Fleur-/Plantprimeur", "2  per bos verpakt", "3  FloraHolland Quality",
                                             "4  Gelijk afgesneden",   "5  Jong gewas",       "6  Voorbehandeld",
                                             "7  (gereserveerd)",       "8  Houdbaarheid getest", "9  (gereserveerd)"};
    return fromLatin1(kItems);
}

QList<int> KeurcodeCodes()
{
    return codesOf(kKeurcodeRanges);
}

QStringList KeurcodeItems()
{
    return itemsOf(kKeurcodeRanges, kKeurcodeTexts);
}

QList<int> InfocodeCodes()
{
    return codesOf(kInfocodeRanges);
}

QStringList InfocodeItems()
{
    QStringList items = itemsOf(kInfocodeRanges, kInfocodeTexts);
    // The condition i + 1 < size stops one item short, so with three items only items 0 and 1 get
    // the tab; an empty or single-item list gets none.
    for (qsizetype i = 0; i + 1 < items.size(); ++i)
        items[i] += QLatin1Char('\t');
    return items;
}

// The value is the location number and the order is the display order, not the value order: value
// 1 comes seventh.
QList<PickItem> VestigingPickItems()
{
    return {
        {QStringLiteral("NLD Naaldwijk"), 2},     {QStringLiteral("RBG Rijnsburg"), 3}, {QStringLiteral("BLW Bleiswijk"), 4},
        {QStringLiteral("ZON Grubbgenvorst"), 5}, {QStringLiteral("ELD Eelde"), 7},     {QStringLiteral("Plantion Ede"), 6},
        {QStringLiteral("VBA Aalsmeer"), 1},      {QStringLiteral("BVV Vleuten"), 8},   {QStringLiteral("VRM Rhein-Maas"), 24},
    };
}

// Values 0 to 3 in ascending order.
QList<PickItem> LadingdragerPickItems()
{
    return {
        {QStringLiteral("Stapelwagen"), 0},
        {QStringLiteral("Deense Containers"), 1},
        {QStringLiteral("Pallet"), 2},
        {QStringLiteral("Geen (losse levering)"), 3},
    };
}

} // namespace kv::core
