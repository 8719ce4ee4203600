#pragma once

#include <QChar>
#include <QString>
#include <QVariant>

#include <optional>

// Partij and cart rules shared by the note windows, printing and the auction messaging.
namespace kv::core {

// Partijen per cart (also per printed page) and per electronic note of an auction.
int PartijenPerKar(int veilingnr);
int MaxPartijenPerEAB(int veilingnr);

// Position of a partij on its cart from its letter: '1'..'9' their value, '0' gives 1,
// 'A'..'Z' in either case 1..26, anything else 0.
int PartijLetterToNr(QChar letter);

// Buyer-bound note as the delivery-kind text and the settlement matching see it.
bool IsBBAVB(int veilingnr, int abtype);
// Buyer-bound sale type as the partij check, the repeat options and the note window see it;
// differs from IsBBAVB for a direct delivery of sale type 1.
bool IsBBABtype(int veilingnr, int abtype);

// Partijen of the edited note, one more while a partij is being inserted.
int PartijenCount(int partijen, bool inserting);

// Containers on one cart of a partij.
int FustenOpKar(int perKar, std::optional<int> restKar, int karIndex, int karCount, int partijFusten);
// Containers of all carts.
int TotalFusten(int perKar, std::optional<int> restKar, int karren);
// Total over all carts of a note (containers or shelves); karren is NWAGENS.
int KarrenTotal(int karren, int perKar, std::optional<int> restKar);

// Stems and bunches per container; rekenEenheid 1 means the direct delivery counts in bunches.
int BloemenPerFust(int veilingnr, int aantalPerFust, int perBos, int rekenEenheid);
int BossenPerFust(int veilingnr, int aantalPerFust, int perBos, int rekenEenheid);

// The decimals of a price per stem wherever it shows.
constexpr int kStemPriceDecimals = 4;
// A price per stem (Bloemprijs, a partij's price over its stems) as every grid shows it: four decimals in the
// default locale ("#0.0000"); a null shows nothing.
QString StemPriceText(const QVariant& price);

// The values of the current partij and its note that CheckPartij looks at. A null column reads as 0 or
// empty text, except where the check tells null from 0.
struct PartijCheckInput
{
    int veilingnr = 0;
    int abtype = 0;
    int veilvestnr = 0;
    QString qcode;                 // quality group of the note
    std::optional<int> partijnr;
    int fustcount = 0;
    int aantalPerFust = 0;
    int fustcode = 0;
    QString productcode;           // as the field's text
    QString servicecode;           // as typed
    std::optional<double> bbprijs;
    QString countryOfOriginCode;
    QString beeldIrns;
    int fustenPerKar = 0;
    bool invulcheck = false;       // the open note window's input check
    bool beeldCheck = false;       // pictures mandatory for the note's auction
};

struct PartijCheckResult
{
    enum class Focus { None, BBPrijs, Beelden };
    QString error;                 // empty when the partij passes
    Focus focus = Focus::None;     // where the note window puts the user after an error
};

// The first error of a partij before it is saved.
PartijCheckResult CheckPartij(const PartijCheckInput& p);

} // namespace kv::core
