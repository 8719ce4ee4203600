#pragma once

#include "platform/money/money.h"
#include "supplynotes/noterules.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kv::db {
class Connection;
class Dataset;
}

// The money of a direct delivery note: partij prices, costs, VAT and levy, and the purchase rows that book
// the sale. Amounts are exact (kv::Money); any amount past 15 digits throws kv::MoneyOverflow.
namespace kv::supplynotes {

// The note's columns the calculation reads.
struct DirectNoteValues
{
    int abType = 0;       // 0 partijen, 1 composition of one sales unit
    int rekenEenheid = 0; // 0 stems, 1 bunches
    qint64 fustenPerKar = 0; // kind 1: the number of sales units
    kv::Money fustPrijs, arbeidsPrijs, overigPrijs;
    kv::Money btwPerc, fustBtwPerc, arbeidBtwPerc, overigBtwPerc, vakhefPerc;
};

struct DirectPartijValues
{
    qint64 fustCount = 0;
    qint64 aantalPerFust = 0;
    qint64 perBos = 0;
    kv::Money bbPrijs;
    std::optional<kv::Money> pFustPrijs; // none: the note's container price
};

struct DirectTotals
{
    kv::Money goods;    // sum of the partij prices
    kv::Money fust;     // container costs
    kv::Money arbeid;   // labour costs
    kv::Money overig;   // other costs
    kv::Money levy;
    kv::Money goodsIncl, fustIncl, arbeidIncl, overigIncl;
    kv::Money total;
    qint64 units = 0;   // sum of containers x count per container
    qint64 containers = 0; // the containers charged: of partijen with a price, or one per sales unit
    QList<kv::Money> partijPrijzen;
    QList<qint64> bloemCounts;
    // The containers charged at each price, in the order the prices first come: {count, price}.
    QList<std::pair<qint64, kv::Money>> fustPrices;
};

qint64 DirectBloemCount(const DirectNoteValues& note, const DirectPartijValues& partij);
kv::Money DirectPartijPrijs(const DirectNoteValues& note, const DirectPartijValues& partij);
kv::Money DirectFustKosten(const DirectNoteValues& note, const DirectPartijValues& partij);
kv::Money DirectArbeidsKosten(const DirectNoteValues& note, const DirectPartijValues& partij);
DirectTotals CalculateDirectTotals(const DirectNoteValues& note, const QList<DirectPartijValues>& partijen);
// The same totals over the partij prices as stored (PARTIJPRIJS, one per partij), as the documents show a note.
DirectTotals DirectTotalsOfPrices(const DirectNoteValues& note, const QList<DirectPartijValues>& partijen,
                                  const QList<kv::Money>& partijPrijzen);

// What a document (and the window's totals) shows of a note: every amount in whole cents, halves to even, and
// every sum the sum of the lines it sums, so that the paper adds up. Nothing of it is stored or sent.
struct DirectDocumentAmounts
{
    QList<kv::Money> partijPrijzen; // each partij's price
    kv::Money goods, goodsBtw, goodsIncl;
    kv::Money fust, fustBtw, fustIncl;
    kv::Money arbeid, arbeidBtw, arbeidIncl;
    kv::Money overig, overigBtw, overigIncl;
    kv::Money subtotalIncl; // the four amounts with their VAT
    kv::Money levy;         // of the goods as shown
    kv::Money total;        // subtotalIncl + levy
    qint64 units = 0;
    qint64 containers = 0;
    QList<std::pair<qint64, kv::Money>> fustPrices; // as in DirectTotals
};
DirectDocumentAmounts DirectDocumentAmountsOf(const DirectNoteValues& note, const DirectTotals& totals);
// An amount in whole cents, halves to even.
kv::Money DirectCents(const kv::Money& amount);
// The container line: "4 x € 2,50 = € 10,00", each price with the decimals it has (2 to 4), and with more
// prices "2 x € 2,50 + 3 x € 1,25 = € 8,75"; empty when no container is charged.
QString DirectFustLine(const DirectDocumentAmounts& amounts);
// A price with the decimals it has, at least 2 and at most 4: "€ 0,1235", "€ 1.234,50".
QString DirectPriceText(const kv::Money& price);

// The values of the note's and the partijen's current rows.
DirectNoteValues ReadDirectNoteValues(kv::db::Dataset& note);
DirectPartijValues ReadDirectPartijValues(kv::db::Dataset& partijen);

// Writes PARTIJPRIJS of every partij of the edit datasets and gives the totals; the partij that was current
// stays current. Throws kv::MoneyOverflow or DbError; the caller reports it.
DirectTotals ApplyDirectTotals(kv::db::Dataset& note, kv::db::Dataset& partijen);

// Books the sale: every partij of the note keeps exactly one purchase row with its price and count, in the
// connection's main transaction (the caller commits). Gives the IDs of partijen whose row could not be written.
struct DirectBookingResult
{
    QList<qint64> notDeleted;
    QList<qint64> notInserted;
};
DirectBookingResult BookDirectPurchases(kv::db::Connection& connection, qint64 noteId, const QDate& sellDate,
                                        const DirectNoteValues& note);

// A note of kind 1 is one cart of FUSTENPERKAR sales units (at least 1), and every partij goes into each of
// them. A partij in edit gets a count of at least 1; unless it is the only partij and still being added,
// it is posted and every partij's container count becomes the number of sales units. The note goes into
// edit; throws DbError.
void ApplyDirectSalesUnitKind(kv::db::Dataset& note, kv::db::Dataset& partijen);

// The user changed a field of the current partij in the grid: a new container count clears the carts and
// the containers per cart; a new cart count or containers per cart, when both are filled, sets the container
// count to their product. The row is posted. Other fields are left alone. Throws DbError.
void ApplyDirectGridEdit(kv::db::Dataset& partijen, const QString& field);

// The partijen grid's footer: the number of partijen and the sums of containers, stems and partij prices,
// "3 partijen  18 fusten  108 stelen  Totaal 72" (the prices rounded to whole euros). Reads the rows as
// they stand, without moving the current one.
QString DirectPartijenFooter(const kv::db::Dataset& partijen, const DirectNoteValues& note);

// The own-company rows of direct deliveries (AANVOERDERNRS of auction 0), read-only and open. Throws DbError.
std::unique_ptr<kv::db::Dataset> OpenOwnCompanies(kv::db::Connection& connection);
// Makes the own company of the number the current row; false when it has none.
bool LocateOwnCompany(kv::db::Dataset& companies, const QString& aanvoerdernr);

// The send button of a direct note: method 0 the EAB mailbox, 1 the user's mail program.
EABButtonState DirectEABButtonState(int emailMethod, quint32 statusFlags);
// The button that queues the EKT message to the buyer.
EABButtonState DirectEKTButtonState(quint32 statusFlags);

// The calculation's failure text.
QString DirectCalculationError();

} // namespace kv::supplynotes
