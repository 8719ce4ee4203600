/*
 * Holds per-auction partij limits, cart and container arithmetic, and the check run on a partij
 * before it is saved, all as free functions over plain values. The veilingnr switches give values
 * for auctions 1 to 4 and no limit or false for others. The counting helpers take an optional
 * rest-cart count, and CheckPartij runs its tests in a fixed order and returns the first failure
 * with the field to focus.
 */
#include "core/notes/partijrules.h"

#include "core/notes/textnumber.h"
#include "platform/messagetexts.h"

#include <QLocale>

#include <limits>

namespace kv::core {

namespace {

// Stands for no limit for auctions outside 1 to 4.
constexpr int kNoLimit = std::numeric_limits<int>::max();

// Integer division rounded up, for any signs.
int divUp(int a, int b)
{
    // Example: divUp(7, 2) gives 3 + 1 = 4; divUp(-7, 2) keeps -3, because C++ division truncates
    // toward zero, which is already upward for a negative quotient.
    const int q = a / b;
    return (a % b != 0 && ((a > 0) == (b > 0))) ? q + 1 : q;
}

} // namespace

int PartijenPerKar(int veilingnr)
{
    switch (veilingnr) {
    case 1: return 4;
    case 2: return 5;
    case 3: return 5;
    case 4: return 6;
    default: return kNoLimit;
    }
}

int MaxPartijenPerEAB(int veilingnr)
{
    switch (veilingnr) {
    case 1:
    case 2:
    case 3: return 999;
    case 4: return 24;
    default: return kNoLimit;
    }
}

int PartijLetterToNr(QChar letter)
{
    const char16_t c = letter.unicode();
    if (c == u'0')
        return 1;
    if (c >= u'1' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 1;
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 1;
    return 0;
}

bool IsBBAVB(int veilingnr, int abtype)
{
    switch (veilingnr) {
    case 1: return abtype == 1;
    case 2:
    case 3:
    case 4: return abtype > 0;
    default: return false;
    }
}

bool IsBBABtype(int veilingnr, int abtype)
{
    return veilingnr == 1 ? abtype == 1 : abtype > 0;
}

int PartijenCount(int partijen, bool inserting)
{
    return inserting ? partijen + 1 : partijen;
}

int FustenOpKar(int perKar, std::optional<int> restKar, int karIndex, int karCount, int partijFusten)
{
    int result = perKar;
    // Only a last cart after the first takes the rest, so 3 carts of 10 with rest 4 hold 10, 10
    // and 4; a single cart holds the partij's own count when that is above 0.
    if (karIndex > 1 && karIndex == karCount && restKar)
        result = *restKar;
    if (karCount == 1 && partijFusten > 0)
        result = partijFusten;
    return result;
}

int TotalFusten(int perKar, std::optional<int> restKar, int karren)
{
    karren = qMax(karren, 1);
    if (!restKar || karren < 2)
        return perKar * karren;
    // Example: 10 per cart, rest 4, 3 carts gives 4 + 20 = 24; with one cart the rest is ignored
    // and the result is 10.
    return *restKar + perKar * (karren - 1);
}

int KarrenTotal(int karren, int perKar, std::optional<int> restKar)
{
    karren = qMax(karren, 1);
    if (!restKar)
        return perKar * karren;
    // Unlike TotalFusten, a single cart with a rest gives the rest: 1 cart, 10 per cart, rest 4
    // gives 4.
    return perKar * (karren - 1) + *restKar;
}

int BloemenPerFust(int veilingnr, int aantalPerFust, int perBos, int rekenEenheid)
{
    // A direct delivery counting in bunches holds aantalPerFust in bunches, so stems are bunches
    // times stems per bunch.
    if (veilingnr == 0 && rekenEenheid == 1)
        return aantalPerFust * perBos;
    return aantalPerFust;
}

int BossenPerFust(int veilingnr, int aantalPerFust, int perBos, int rekenEenheid)
{
    if (veilingnr == 0 && rekenEenheid == 1)
        return aantalPerFust;
    // Rounds up: 25 stems at 10 per bunch makes 3 bunches; a perBos of 0 or below gives 0 instead
    // of dividing.
    if (perBos > 0)
        return divUp(aantalPerFust, perBos);
    return 0;
}

QString StemPriceText(const QVariant& price)
{
    if (price.isNull())
        return {};
    return QLocale().toString(price.toDouble(), 'f', kStemPriceDecimals);
}

PartijCheckResult CheckPartij(const PartijCheckInput& p)
{
    using Focus = PartijCheckResult::Focus;
    auto fail = [](const QString& text, Focus focus = Focus::None) { return PartijCheckResult{text, focus}; };

    // Direct deliveries need only a price and, for sale type 1, containers per cart; none of the
    // later checks applies to them.
    if (p.veilingnr == 0) {
        if (!p.bbprijs)
            return fail(QStringLiteral("Prijs niet ingevuld"));
        if (p.abtype == 1 && p.fustenPerKar <= 0)
            return fail(QStringLiteral("Aantal verk. eenh. niet ingevuld"));
        return {};
    }

    if (!p.partijnr)
        return fail(QStringLiteral("Partijnr. niet ingevuld"));
    if (p.abtype == 1 && p.fustcount < 1)
        return fail(QStringLiteral("\"Fusten\" (\"Fstn/code\" kolom) moet 1 of hoger zijn"));
    // The text asks for a number above 0, so a negative count fails as well.
    if (p.aantalPerFust <= 0)
        return fail(QStringLiteral("Aantal per fust moet ingevuld en groter dan 0 zijn"));

    if (p.invulcheck) {
        if (p.fustcode < 1)
            return fail(QStringLiteral("Fustcode niet ingevuld"));
        if (p.productcode.trimmed().isEmpty())
            return fail(QStringLiteral("Productcode niet ingevuld"));
        if (!TextToInt(p.productcode))
            return fail(QStringLiteral("Productcode (ongeldig)"));
        const QString service = p.servicecode.trimmed();
        if (!service.isEmpty()) {
            const std::optional<int> value = TextToInt(service);
            // A nonblank service code fails at five characters or more, when TextToInt rejects it,
            // or when it reads as -1.
            if (service.size() >= 5 || !value || *value == -1)
                return fail(QStringLiteral("Ongeldige servicecode (=%1), moet numeriek en max 9999 zijn")
                                .arg(p.servicecode));
        }
        if (p.aantalPerFust > 9999)
            return fail(QStringLiteral("Inh.Fust mag niet groter dan 9999 zijn"));
        if (p.veilingnr == 1 && p.qcode.trimmed().isEmpty())
            return fail(QStringLiteral("Kwaliteitsgroep niet ingevuld"));
        if (p.veilingnr == 3 && p.veilvestnr == 24 && p.countryOfOriginCode.trimmed().isEmpty())
            return fail(QStringLiteral("Voor veiling Rhein-Maas moet u Land van herkomst invullen"));
    }

    if (IsBBABtype(p.veilingnr, p.abtype)) {
        if (!p.bbprijs)
            return fail(texts::text("AVB", 11, {QStringLiteral("Prijs")}),
                        Focus::BBPrijs);
        if (*p.bbprijs > 9999.999 || *p.bbprijs < 0)
            return fail(QStringLiteral("Prijs veld (BB, per verk eenh)\r\nmag niet groter dan eur 9999.999\r\n"
                                       "en niet kleiner dan 0 zijn"),
                        Focus::BBPrijs);
    }

    // Every path reaching here passed the partijnr check, so value_or(0) never supplies the number
    // shown.
    if (p.beeldCheck && p.beeldIrns.trimmed().isEmpty())
        return fail(QStringLiteral("Geen beeld in partij %1 (beeld verplicht ingesteld)").arg(p.partijnr.value_or(0)),
                    Focus::Beelden);
    return {};
}

} // namespace kv::core
