#pragma once

// The queries of the delivery analysis: buyers, purchases and partijen of the selected list or of all
// lists. Choices travel as bound parameters; a sort column is taken only from the query's own columns.

#include "core/analysis/historybuilder.h"

#include <QString>
#include <QVariantMap>

#include <vector>

namespace kv {
class Progress;
}
namespace kv::db {
class Connection;
class Dataset;
class WorkControl;
}

namespace kv::core {

struct AnalysisQuery
{
    QString sql;
    QVariantMap params;
};

// Sorts of the buyers query: the top-ten measures, or the grid's own sort.
enum class KopersOrder { Grid = -1, Opbrengst = 0, Stuks = 1, Aankopen = 2, AvgTotPrijs = 3 };

struct KopersQueryOptions
{
    qint64 listId = 0;        // the selected list (-1: none, so no rows); 0 for all lists
    bool byVeiling = false;   // an auction was chosen (not "Alle ")
    int veilingnr = 0;        // its number (0 direct delivery, -1 none)
    int productType = 0;      // above 0 narrows to that product type
    bool typeApart = false;   // "AVB type info apart": note type, delivery type and container charge per row
    KopersOrder order = KopersOrder::Grid;
    QString sortField;        // the grid's first sort column (order Grid); empty when unsorted
    bool sortDescending = false;
};

AnalysisQuery kopersAnalysisQuery(const KopersQueryOptions& options);
// The purchases of one list or of all lists (listId 0), newest sale first.
AnalysisQuery aankopenAnalysisQuery(qint64 listId);
// The partijen with their note, list and product, and the names of the note's buyer (KopernaamLU, a company
// with role code B), carrier (CarrierNameLU) and connecting carrier (ConnectCarNameLU) read by key: the columns
// the partijen table, its computed columns and the price history read. orderField must be one of them, anything else sorts by SELLDATE; an
// empty one leaves the order to the reader (the price history orders its rows itself).
AnalysisQuery partijenAnalysisQuery(qint64 listId, const QString& orderField, bool descending);

// Closes the dataset, gives it the query and opens it.
void openAnalysisQuery(db::Dataset& dataset, const AnalysisQuery& query);
// The same with every row read on the cancellable path (Dataset::readAll), progress showing meanwhile: for the
// pages of a window. The dataset's views hear of the rows once, when all are read. A cancel of progress ends the
// read with the cancel error; then, as after any failure, the dataset stays closed.
void readAnalysisQuery(db::Dataset& dataset, const AnalysisQuery& query, kv::Progress& progress);

// The computed columns of the partijen table: FustKosten, BloemenPerFust, BloemCount, Bloemprijs,
// Nwagenscount and Boscount.
void addPartijenAnalysisFields(db::Dataset& partijen);

// The partijen of one list, or of all lists (listId 0), with only the columns the price history reads, in
// any order (the history orders its rows itself).
AnalysisQuery historyAnalysisQuery(qint64 listId);
// Those partijen read by a plain statement, stems and stem price computed as the partijen table computes
// them (empty values read 0). With control, a cancel asked for between rows ends the read with the cancel
// error: for a read on the cancellable path.
std::vector<HistoryRow> readHistoryRows(db::Connection& conn, qint64 listId, const db::WorkControl* control = nullptr);

// Total price over total pieces; 0 when there are no pieces.
double weightedPrice(double totPrijs, double totAantal);

// True when the version ("10.1.1.10") is above floor, compared part by part as numbers.
bool versionAbove(const QString& version, const QString& floor);

} // namespace kv::core
