/*
 * Builds the SQL text and bound parameters of the delivery analysis (buyers, purchases, partijen
 * and price history) and runs them on datasets or on a plain statement. User choices enter only as
 * named parameters, and a sort column enters only after it matches a fixed column list.
 * partijenSelect is the shared FROM and WHERE of the partijen and history queries. The partijen
 * dataset gets calculated columns whose lambdas share one PartijInputs cache of field places, and
 * readHistoryRows computes the same stem figures straight from the statement's columns.
 */
#include "core/analysis/analysisqueries.h"

#include "core/notes/partijrules.h"
#include "platform/db/cancellable.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <memory>
#include <QStringList>

namespace kv::core {

using db::ColumnType;
using db::Record;

namespace {

// The queries go from the notes (a list's notes by the index on IDSCHED) to their partijen and purchases by
// the indexes on IDAVB and IDPARTIJ. Outer joins hold that order whatever the engine knows of the indexes'
// selectivity (never computed in a database made empty); "IS NOT NULL" on the last one keeps the inner join's rows.
const char* const kKopersFrom = "from AVBRIEVEN B\r\n"
                                "LEFT JOIN AVPARTIJEN P ON (P.IDAVB = B.ID)\r\n"
                                "LEFT JOIN AANKOPEN K ON (K.IDPARTIJ = P.ID)\r\n";

// The columns the buyers query yields: the only ones the grid's sort may name.
const char* const kKopersColumns[] = {"KOPERNR", "KOPERNAAM",  "PRODUCTTYPE", "JQVEILINGNR", "AANVOERTYPE",
                                      "NOFUSTCHARGE", "ABTYPE", "STUKS",       "FUSTENEDA",   "FUSTEN",
                                      "OPBRENGST", "AVGTOTPRIJS", "AANKOPEN"};

// Returns the ORDER BY clause: a fixed measure sort, or for Grid the grid's column, trimmed and
// upper-cased. That column counts only when it equals a kKopersColumns entry exactly, with no
// table alias; otherwise the result is empty and the caller adds no clause. For example "
// opbrengst " with descending gives "order by OPBRENGST DESC", while "B.Opbrengst" gives nothing.
QString kopersOrder(const KopersQueryOptions& o)
{
    switch (o.order) {
    case KopersOrder::Opbrengst: return QStringLiteral("order by Opbrengst DESC");
    case KopersOrder::Stuks: return QStringLiteral("order by Stuks DESC, Opbrengst DESC");
    case KopersOrder::Aankopen: return QStringLiteral("order by Aankopen DESC, Opbrengst DESC");
    case KopersOrder::AvgTotPrijs: return QStringLiteral("order by AvgTotPrijs DESC");
    case KopersOrder::Grid: break;
    }
    const QString field = o.sortField.trimmed().toUpper();
    for (const char* column : kKopersColumns)
        if (field == QLatin1String(column))
            return QStringLiteral("order by %1 %2").arg(field, o.sortDescending ? u"DESC" : u"ASC");
    return {};
}

// What the partijen table, its computed and looked-up columns and the price history read, each from the
// table it comes from.
const char* const kPartijenColumns[] = {
    "P.ID",           "P.IDAVB",          "P.PARTIJNR",     "P.PRODUCTCODE",  "P.FUSTCOUNT",   "P.AANTALPERFUST",
    "P.PERBOS",       "P.PARTIJPRIJS",    "P.BBPRIJS",      "P.EDAAVGVEILINGPRICE",             "B.IDSCHED",
    "B.JQVEILINGNR",  "B.VEILVESTNR",     "B.SELLDATE",     "B.ABVOLGNR",     "B.ABTYPE",      "B.AANVOERTYPE",
    "B.PRODUCTTYPE",  "B.NWAGENS",        "B.FUSTPRIJS",    "B.REKENEENHEID", "B.LADINGDRAGER", "B.AVBPAPERTYPE",
    "B.EANBUYER",     "B.CARRIER",        "B.CONNECTCAR",   "L.LISTDESCR",    "C.PRODUCTNAAM",
};

// What the price history reads: the partij, its list and sale date, its product, the auction's price and the
// inputs of its stems and stem price.
const char* const kHistoryColumns[] = {
    "P.ID",          "B.IDSCHED",     "L.LISTDESCR",   "B.SELLDATE",  "C.PRODUCTNAAM",     "P.EDAAVGVEILINGPRICE",
    "B.JQVEILINGNR", "P.AANTALPERFUST", "P.PERBOS",    "B.REKENEENHEID", "P.FUSTCOUNT",    "P.PARTIJPRIJS",
};

// The names of a note's buyer (a company with role code B), carrier and connecting carrier, each by its key.
const char* const kCompanyNameColumns[] = {"KB.COMPANY_NAME AS KOPERNAAMLU", "TC.COMPANY_NAME AS CARRIERNAMELU",
                                           "CC.COMPANY_NAME AS CONNECTCARNAMELU"};
const char* const kCompanyNameJoins = "LEFT JOIN EANCOMNRS KB ON (KB.EAN = B.EANBUYER AND KB.ROLE_CODE = 'B')\r\n"
                                      "LEFT JOIN EANCOMNRS TC ON (TC.EAN = B.CARRIER)\r\n"
                                      "LEFT JOIN EANCOMNRS CC ON (CC.EAN = B.CONNECTCAR)\r\n";

// The partijen of their notes, lists and products (and whatever joins adds); of one list when listId is not 0.
AnalysisQuery partijenSelect(const QStringList& columns, qint64 listId, const char* joins = "")
{
    // Every table is outer-joined from the notes, and the WHERE on P.ID drops notes without
    // partijen. Any extra joins go in before the WHERE.
    AnalysisQuery q;
    q.sql = QStringLiteral("SELECT %1\r\n"
                           "FROM AVBRIEVEN B\r\n"
                           "LEFT JOIN AVPARTIJEN P ON (P.IDAVB = B.ID)\r\n"
                           "LEFT JOIN AVBLISTMASTER L ON (B.IDSCHED = L.ID)\r\n"
                           "LEFT JOIN PRODUCTCODES C ON (P.PRODUCTCODE = C.PRODUCTCODE)\r\n"
                           "%2"
                           "WHERE (P.ID IS NOT NULL)\r\n")
                .arg(columns.join(QStringLiteral(", ")), QLatin1String(joins));
    // listId 0 adds neither a list filter nor a parameter.
    if (listId != 0) {
        q.sql += QStringLiteral("AND (B.IDSCHED = :IDSCHED)\r\n");
        q.params.insert(QStringLiteral("IDSCHED"), listId);
    }
    return q;
}

// Copies the C strings of [first, last) into a list, to be joined into a select list.
QStringList columnList(const char* const* first, const char* const* last)
{
    QStringList columns;
    for (auto it = first; it != last; ++it)
        columns << QLatin1String(*it);
    return columns;
}

} // namespace

// The select list is built line by line and joined with CRLF. Without typeApart the three type
// columns read as the constant 0 and stay out of the group by, so one row sums all of a buyer's
// types per product type and auction.
AnalysisQuery kopersAnalysisQuery(const KopersQueryOptions& o)
{
    AnalysisQuery q;
    QStringList lines{QStringLiteral("select Kopernr, Kopernaam, B.ProductType, JQVeilingnr,")};
    if (o.typeApart)
        lines << QStringLiteral(" Aanvoertype, NoFustCharge, ABtype,");
    else
        lines << QStringLiteral("0 as Aanvoertype,") << QStringLiteral("0 as NoFustCharge,")
              << QStringLiteral("0 as ABtype,");
    // Containers sold per container (unit 3) count their quantity; pieces and bunches count none.
    lines << QStringLiteral("SUM(TotAantal) as Stuks,")
          << QStringLiteral("SUM(CASE WHEN AantalEenheid = 3 THEN Aantal ELSE 0 END) as FustenEDA,")
          << QStringLiteral("SUM( FustCount ) as Fusten,") << QStringLiteral("SUM( TotPrijs ) as Opbrengst,")
          << QStringLiteral("iif(SUM(TotAantal)>0,SUM(TotPrijs)/SUM(TotAantal),0) as AvgTotPrijs,")
          << QStringLiteral("COUNT(Kopernaam) as Aankopen") << QString::fromLatin1(kKopersFrom);

    QStringList where;
    // Each chosen filter adds one condition and its named parameter. A listId of -1 is bound like
    // any other id, and a productType of 0 or below adds nothing.
    if (o.listId != 0) {
        where << QStringLiteral("(B.IDSCHED = :IDSCHED)");
        q.params.insert(QStringLiteral("IDSCHED"), o.listId);
    }
    if (o.byVeiling) {
        where << QStringLiteral("(B.JQVeilingnr = :VEILINGNR)");
        q.params.insert(QStringLiteral("VEILINGNR"), o.veilingnr);
    }
    if (o.productType > 0) {
        where << QStringLiteral("(B.ProductType = :PRODUCTTYPE)");
        q.params.insert(QStringLiteral("PRODUCTTYPE"), o.productType);
    }
    where << QStringLiteral("(K.ID IS NOT NULL)");
    // The purchase condition is always present, so the WHERE is never empty.
    lines << QStringLiteral("where ") + where.join(QStringLiteral(" AND "));

    // The group columns follow the non-aggregated select columns; the three type columns join them
    // only when typeApart selects them as real columns.
    QString group = QStringLiteral("group by Kopernr, Kopernaam, B.ProductType, B.JQVeilingnr");
    if (o.typeApart)
        group += QStringLiteral(", Aanvoertype, NoFustCharge, ABtype");
    lines << group;
    const QString order = kopersOrder(o);
    if (!order.isEmpty())
        lines << order;
    q.sql = lines.join(QStringLiteral("\r\n"));
    return q;
}

// The list is inner-joined here, so only purchases whose note has a matching list row are read.
// The four sort-code joins give each sort code its description.
AnalysisQuery aankopenAnalysisQuery(qint64 listId)
{
    AnalysisQuery q;
    q.sql = QStringLiteral(
        "select K.ID, LISTDESCR, JQveilingnr, Aanvoerdernr, ABvolgnr, Partijnr,\r\n"
        "Kopernr, Kopernaam, Selldate, Veildatum, Veiltijd, Aantal,\r\n"
        "PrijsEenheid, AantalEenheid, TotAantal,\r\n"
        "VeilVestNr, K.ProductType, P.Productcode, C.ProductNaam,\r\n"
        "K.CurrencyUnit, K.Prijs, K.TotPrijs,\r\n"
        "P.SK1, P.SK1value,\r\nP.SK2, P.SK2value,\r\nP.SK3, P.SK3value,\r\nP.SK4, P.SK4value,\r\n"
        "SK1.OMSCHRIJVING AS SK1OMSCHR,\r\nSK2.OMSCHRIJVING AS SK2OMSCHR,\r\n"
        "SK3.OMSCHRIJVING AS SK3OMSCHR,\r\nSK4.OMSCHRIJVING AS SK4OMSCHR,\r\n"
        "Keurcode1,Keurcode2,Servicecode,Fustcode,Pka,Pkb,Pkc\r\n"
        "from AVBRIEVEN B\r\n"
        "LEFT JOIN AVPARTIJEN P ON (P.IDAVB = B.ID)\r\n"
        "LEFT JOIN AANKOPEN K ON (K.IDPARTIJ = P.ID)\r\n"
        "INNER JOIN AVBLISTMASTER L ON (B.IDSCHED = L.ID)\r\n"
        "LEFT JOIN PRODUCTCODES C ON (P.PRODUCTCODE = C.PRODUCTCODE)\r\n"
        "LEFT JOIN SORTCODES SK1 ON (P.SK1 = SK1.CODE)\r\n"
        "LEFT JOIN SORTCODES SK2 ON (P.SK2 = SK2.CODE)\r\n"
        "LEFT JOIN SORTCODES SK3 ON (P.SK3 = SK3.CODE)\r\n"
        "LEFT JOIN SORTCODES SK4 ON (P.SK4 = SK4.CODE)\r\n");
    q.sql += QStringLiteral("where (K.ID IS NOT NULL)\r\n");
    // listId 0 reads the purchases of all lists.
    if (listId != 0) {
        q.sql += QStringLiteral("and (B.IDSCHED = :IDSCHED)\r\n");
        q.params.insert(QStringLiteral("IDSCHED"), listId);
    }
    q.sql += QStringLiteral("order by Selldate DESC");
    return q;
}

// The sort field is trimmed and upper-cased, and becomes SELLDATE unless it passes two checks.
// First it must have the shape of a column name with an optional P, B, L or C alias. Then its part
// after the dot must equal a kPartijenColumns entry read past that entry's two-character alias. So
// "l.listdescr" sorts by L.LISTDESCR, while "KOPERNAAMLU" and "1; x" sort by SELLDATE. An empty
// field adds no ORDER BY.
AnalysisQuery partijenAnalysisQuery(qint64 listId, const QString& orderField, bool descending)
{
    // A plain column name (with an optional table alias) can only sort; anything else is not spliced.
    static const QRegularExpression plainColumn(QStringLiteral("^([PBLC]\\.)?[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    QString order = orderField.trimmed().toUpper();
    if (!order.isEmpty() && !plainColumn.match(order).hasMatch())
        order = QStringLiteral("SELLDATE");
    if (!order.isEmpty()) {
        // Only the columns read can sort.
        const QString bare = order.mid(order.indexOf(u'.') + 1);
        if (!std::any_of(std::begin(kPartijenColumns), std::end(kPartijenColumns),
                         [&bare](const char* c) { return bare == QLatin1String(c + 2); }))
            order = QStringLiteral("SELLDATE");
    }
    // The select list is the partijen columns followed by the three company-name lookups, with
    // their joins passed in as the extra joins.
    AnalysisQuery q = partijenSelect(columnList(std::begin(kPartijenColumns), std::end(kPartijenColumns))
                                         + columnList(std::begin(kCompanyNameColumns), std::end(kCompanyNameColumns)),
                                     listId, kCompanyNameJoins);
    if (!order.isEmpty())
        q.sql += QStringLiteral("ORDER BY %1 %2").arg(order, descending ? u"DESC" : u"ASC");
    return q;
}

namespace {

void setQuery(db::Dataset& dataset, const AnalysisQuery& query)
{
    // Closing first lets an open dataset take the new SQL. Each parameter is then set under its
    // map key.
    dataset.close();
    dataset.setSql(query.sql);
    for (auto it = query.params.cbegin(); it != query.params.cend(); ++it)
        dataset.setParam(it.key(), it.value());
}

} // namespace

void openAnalysisQuery(db::Dataset& dataset, const AnalysisQuery& query)
{
    setQuery(dataset, query);
    dataset.open();
}

void readAnalysisQuery(db::Dataset& dataset, const AnalysisQuery& query, kv::Progress& progress)
{
    // Closed here: part of the rows would show wrong totals, so after a failure none show.
    setQuery(dataset, query);
    dataset.readAll(progress);
}

namespace {

// Where the inputs of the computed partij columns stand in the dataset's rows: found by name when the fields
// were placed anew, not on every row.
class PartijInputs
{
public:
    // The field indexes of the inputs, -1 until looked up.
    struct Places
    {
        int veiling = -1;
        int perFust = -1;
        int perBos = -1;
        int unit = -1;
        int fusten = -1;
        int fustPrijs = -1;
        int partijPrijs = -1;
        int carts = -1;
    };

    // Looks up all eight places by name only when the record's dataset differs from the last one
    // or its fields version has changed. The calculated fields of a row then reuse one lookup.
    const Places& of(const Record& r)
    {
        const db::Dataset& ds = r.dataset();
        if (m_version != ds.fieldsVersion() || m_dataset != &ds) {
            const auto at = [&ds](const char* name) { return ds.fieldIndex(QLatin1String(name)); };
            m_places = {at("JQVEILINGNR"), at("AANTALPERFUST"), at("PERBOS"), at("REKENEENHEID"),
                        at("FUSTCOUNT"),   at("FUSTPRIJS"),     at("PARTIJPRIJS"), at("NWAGENS")};
            m_version = ds.fieldsVersion();
            m_dataset = &ds;
        }
        return m_places;
    }

private:
    Places m_places;
    quint64 m_version = 0;
    // Null at first, so the first call always looks up, whatever the fields version.
    const db::Dataset* m_dataset = nullptr;
};

// A field of the row by its place; a field the select lacks reads as empty, as by name.
db::Value at(const Record& r, int field)
{
    // A negative place, meaning a name missing from the dataset's fields, raises DbError instead
    // of reading a value.
    if (field < 0)
        throw db::DbError(QStringLiteral("Veld voor berekening niet gevonden."));
    return r.value(field);
}

} // namespace

void addPartijenAnalysisFields(db::Dataset& partijen)
{
    // Every calculated field below holds this one PartijInputs through the shared pointer, so they
    // read one cache, which lives as long as any of the lambdas.
    auto inputs = std::make_shared<PartijInputs>();
    auto bloemenPerFust = [inputs](const Record& r) {
        const PartijInputs::Places& p = inputs->of(r);
        return BloemenPerFust(at(r, p.veiling).asInt(), at(r, p.perFust).asInt(), at(r, p.perBos).asInt(),
                              at(r, p.unit).asInt());
    };
    // BloemCount is containers times BloemenPerFust; for example, 4 fusten of 50 stems give 200.
    auto bloemCount = [inputs, bloemenPerFust](const Record& r) {
        return at(r, inputs->of(r).fusten).asInt() * bloemenPerFust(r);
    };
    partijen.addCalculatedField(QStringLiteral("FustKosten"), ColumnType::Numeric, [inputs](const Record& r) {
        const PartijInputs::Places& p = inputs->of(r);
        return QVariant(at(r, p.fusten).asInt() * at(r, p.fustPrijs).asDouble());
    });
    partijen.addCalculatedField(QStringLiteral("BloemenPerFust"), ColumnType::Integer,
                                [bloemenPerFust](const Record& r) { return QVariant(bloemenPerFust(r)); });
    partijen.addCalculatedField(QStringLiteral("BloemCount"), ColumnType::Integer,
                                [bloemCount](const Record& r) { return QVariant(bloemCount(r)); });
    // Bloemprijs is the partij price over the stem count, or 0 when the count is below 1; for
    // example, 100.0 over 200 stems gives 0.5.
    partijen.addCalculatedField(QStringLiteral("Bloemprijs"), ColumnType::Numeric, [inputs, bloemCount](const Record& r) {
        const int count = bloemCount(r);
        return QVariant(count < 1 ? 0.0 : at(r, inputs->of(r).partijPrijs).asDouble() / count);
    });
    // A cart count of 0 or below counts as one cart.
    partijen.addCalculatedField(QStringLiteral("Nwagenscount"), ColumnType::Integer, [inputs](const Record& r) {
        const int carts = at(r, inputs->of(r).carts).asInt();
        return QVariant(carts <= 0 ? 1 : carts);
    });
    // Boscount is containers times BossenPerFust, using the same four inputs as BloemenPerFust.
    partijen.addCalculatedField(QStringLiteral("Boscount"), ColumnType::Integer, [inputs](const Record& r) {
        const PartijInputs::Places& p = inputs->of(r);
        return QVariant(at(r, p.fusten).asInt()
                        * BossenPerFust(at(r, p.veiling).asInt(), at(r, p.perFust).asInt(), at(r, p.perBos).asInt(),
                                        at(r, p.unit).asInt()));
    });
    // Display labels for read and computed columns, each set by field name.
    const struct { const char* field; const char* label; } labels[] = {
        {"PARTIJNR", "Pnr"},
        {"FUSTCOUNT", "Fusten"},
        {"AANTALPERFUST", "Per fst"},
        {"BBPRIJS", "Prijs"},
        {"EDAAVGVEILINGPRICE", "Prijs Gem.Veiling"},
        {"SELLDATE", "Datum"},
        {"LADINGDRAGER", "Ladingdrager   (type kar)"},
        {"BloemenPerFust", "Bloemen Per Fust"},
        {"BloemCount", "Totaal       (aantal stelen)"},
        {"Nwagenscount", "Karren    (ladingdragers)"},
        {"Boscount", "Bos    (aantal)"},
    };
    for (const auto& l : labels)
        partijen.setDisplayLabel(QLatin1String(l.field), QLatin1String(l.label));
}

AnalysisQuery historyAnalysisQuery(qint64 listId)
{
    // Uses only the history columns, with no company joins and no ORDER BY.
    return partijenSelect(columnList(std::begin(kHistoryColumns), std::end(kHistoryColumns)), listId);
}

std::vector<HistoryRow> readHistoryRows(db::Connection& conn, qint64 listId, const db::WorkControl* control)
{
    const AnalysisQuery q = historyAnalysisQuery(listId);
    db::Statement st(conn, q.sql);
    st.bind(q.params);
    // A cancel asked for before the query runs stops the read before execute.
    if (control)
        control->throwIfCancelled();
    st.execute();
    // The columns stand in the order of kHistoryColumns.
    enum { Id, List, Descr, Date, Name, Auction, Veiling, PerFust, PerBos, Unit, Fusten, Price };
    std::vector<HistoryRow> rows;
    try {
        while (st.next()) {
            // The cancel is checked whenever the kept-row count is a multiple of 1024. Rows
            // skipped for lacking a date don't raise that count, so the check can repeat at the
            // same count.
            if (control && rows.size() % 1024 == 0)
                control->throwIfCancelled();
            HistoryRow h;
            h.sellDate = st.value(Date).asDate();
            if (!h.sellDate.isValid()) // without a sell date there is no place on the time axis
                continue;
            h.id = st.value(Id).asInt64();
            h.listId = st.value(List).asInt64();
            h.listDescr = st.value(Descr).asString();
            h.productName = st.value(Name).asString();
            h.auctionPrice = st.value(Auction).asDouble();
            // Stems are computed as BloemCount is, and the stem price as Bloemprijs is: 0 below
            // one stem.
            const int stems = st.value(Fusten).asInt()
                * BloemenPerFust(st.value(Veiling).asInt(), st.value(PerFust).asInt(), st.value(PerBos).asInt(),
                                 st.value(Unit).asInt());
            h.stems = stems;
            h.stemPrice = stems < 1 ? 0.0 : st.value(Price).asDouble() / stems;
            rows.push_back(std::move(h));
        }
    } catch (...) {
        // On any failure the statement is closed before the error goes on; on the normal path it
        // is closed after the last row.
        st.close();
        throw;
    }
    st.close();
    return rows;
}

double weightedPrice(double totPrijs, double totAantal)
{
    // For example, 50.0 over 200 pieces gives 0.25, and no pieces give 0.
    return totAantal > 0 ? totPrijs / totAantal : 0.0;
}

bool versionAbove(const QString& version, const QString& floor)
{
    const QStringList a = version.trimmed().split(u'.');
    const QStringList b = floor.trimmed().split(u'.');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qlonglong x = i < a.size() ? a[i].toLongLong() : 0;
        const qlonglong y = i < b.size() ? b[i].toLongLong() : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace kv::core
