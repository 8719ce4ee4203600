// Settlement matching: finding the note and partij an auction response or settlement names, and the
// read-only purchase queries of the delivery analysis and the buyers report.

#include "core/dmod/aflevdmod.h"

#include "core/codes/codevalues.h"
#include "core/dmod/aflevdmod_p.h"
#include "core/notes/partijrules.h"
#include "core/notes/statusfield.h"
#include "core/services/auctionmessaging.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"

#include <QLocale>
#include <QSet>

#include <cmath>

namespace kv::core {

using db::ColumnType;
using db::Dataset;
using db::Record;

namespace {

// The notes of a settlement check: auctions 1 and 3 are searched together, otherwise both auction
// parameters hold the same number. The rows come nearest to the centre day first, and rows at the
// same distance come in ID order. OpenEDAcheck uses this query, and setEDAcheckNotesParams fills
// its parameters.
const char* const kSelectEDAcheckNotes =
    "SELECT * FROM AVBRIEVEN "
    "WHERE ((JQVEILINGNR = :VEILING1) OR (JQVEILINGNR = :VEILING2)) "
    "AND (SELLDATE BETWEEN :DATEFROM AND :DATETO) "
    "ORDER BY ABS(DATEDIFF(DAY FROM SELLDATE TO CAST(:DATECENTER AS DATE))), ID";

// The same notes narrowed to one supplier and the beginning of a number. Going through the lists lets
// the server find them by the unique key (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR); every note
// belongs to a list.
const char* const kSelectEDAcheckNote =
    "SELECT B.* FROM AVBLISTMASTER L JOIN AVBRIEVEN B ON (B.IDSCHED = L.ID) "
    "WHERE (B.AANVOERDERNR = :SUPPLIER) AND (B.ABVOLGNR STARTING WITH :ABVOLGNR) "
    "AND ((B.JQVEILINGNR = :VEILING1) OR (B.JQVEILINGNR = :VEILING2)) "
    "AND (B.SELLDATE BETWEEN :DATEFROM AND :DATETO) "
    "ORDER BY ABS(DATEDIFF(DAY FROM B.SELLDATE TO CAST(:DATECENTER AS DATE))), B.ID";

// The candidates of one settlement run: every note of the supplier in the window, nearest first, found by the
// index on supplier and sale date (every note has its list: IDSCHED is a key that must be there).
const char* const kSelectEDAcheckCandidates =
    "SELECT B.ID, B.ABVOLGNR, B.ABVOLGNRS_VOLGWAGENS, B.GPCODE FROM AVBRIEVEN B "
    "WHERE (B.AANVOERDERNR = :SUPPLIER) "
    "AND ((B.JQVEILINGNR = :VEILING1) OR (B.JQVEILINGNR = :VEILING2)) "
    "AND (B.SELLDATE BETWEEN :DATEFROM AND :DATETO) "
    "ORDER BY ABS(DATEDIFF(DAY FROM B.SELLDATE TO CAST(:DATECENTER AS DATE))), B.ID";

// Only the first settings row counts. When there is no row or its value is null, edaLookupKey
// falls back to 28 days.
const char* const kSelectEDAMargin = "SELECT FIRST 1 EDALEVDATEMARGIN FROM SETTINGS";

// Each purchase with its partij, note and list; the inner joins leave out purchases whose partij,
// note or list is not there. The left joins keep a purchase whose product code or sort codes have
// no row, showing nulls for the name and descriptions. Newest sale date first.
const char* const kSelectAankopen =
    "select K.ID, LISTDESCR, JQveilingnr, Aanvoerdernr, ABvolgnr, Partijnr, "
    "Kopernr, Kopernaam, Selldate, Veildatum, Veiltijd, Aantal, "
    "PrijsEenheid, AantalEenheid, TotAantal, "
    "VeilVestNr, K.ProductType, P.Productcode, C.ProductNaam, "
    "K.CurrencyUnit, K.Prijs, K.TotPrijs, "
    "P.SK1, P.SK1value, P.SK2, P.SK2value, P.SK3, P.SK3value, P.SK4, P.SK4value, "
    "SK1.OMSCHRIJVING AS SK1OMSCHR, SK2.OMSCHRIJVING AS SK2OMSCHR, "
    "SK3.OMSCHRIJVING AS SK3OMSCHR, SK4.OMSCHRIJVING AS SK4OMSCHR, "
    "Keurcode1, Keurcode2, Servicecode, Fustcode, Pka, Pkb, Pkc "
    "from AANKOPEN K "
    "INNER JOIN AVPARTIJEN P ON (K.IDPARTIJ = P.ID) "
    "INNER JOIN AVBRIEVEN B ON (P.IDAVB = B.ID) "
    "INNER JOIN AVBLISTMASTER L ON (B.IDSCHED = L.ID) "
    "LEFT JOIN PRODUCTCODES C ON (P.PRODUCTCODE = C.PRODUCTCODE) "
    "LEFT JOIN SORTCODES SK1 ON (P.SK1 = SK1.CODE) "
    "LEFT JOIN SORTCODES SK2 ON (P.SK2 = SK2.CODE) "
    "LEFT JOIN SORTCODES SK3 ON (P.SK3 = SK3.CODE) "
    "LEFT JOIN SORTCODES SK4 ON (P.SK4 = SK4.CODE) "
    "order by Selldate DESC";

// FustenEDA counts the quantity of the purchases sold per container (unit 3) only.
const char* const kSelectKopers =
    "select Kopernr, Kopernaam, B.ProductType, JQVeilingnr, "
    "0 as Aanvoertype, 0 as NoFustCharge, 0 as ABtype, SUM(TotAantal) as Stuks, "
    "SUM(CASE WHEN AantalEenheid = 3 THEN Aantal ELSE 0 END) as FustenEDA, "
    "SUM(FustCount) as Fusten, SUM(TotPrijs) as Opbrengst, "
    "iif(SUM(TotAantal)>0,SUM(TotPrijs)/SUM(TotAantal),0) as AvgTotPrijs, "
    "COUNT(Kopernaam) as Aankopen "
    "from AANKOPEN K "
    "INNER JOIN AVPARTIJEN P ON (K.IDPARTIJ = P.ID) "
    "INNER JOIN AVBRIEVEN B ON (P.IDAVB = B.ID) "
    "INNER JOIN AVBLISTMASTER L ON (B.IDSCHED = L.ID) "
    "group by Kopernr, Kopernaam, B.ProductType, B.JQVeilingnr "
    "order by Opbrengst DESC";

// The partijen of auction 1 whose quantity error is 0 or null. The inner join on PRODUCTCODES
// leaves out partijen whose code has no product row.
const char* const kSelectOverveilPartijen =
    "select IDAVB, P.ID, L.ID, ListDescr, Aanvoerdernr, ABvolgnr, Partijnr, JQVeilingnr, "
    "EDAQtyError, SellDate, P.ProductCode, ProductNaam "
    "from AVPARTIJEN P "
    "INNER JOIN AVBRIEVEN B ON (P.IDAVB = B.ID) "
    "INNER JOIN AVBLISTMASTER L ON (B.IDSCHED = L.ID) "
    "INNER JOIN PRODUCTCODES C ON (P.PRODUCTCODE = C.PRODUCTCODE) "
    "where (JQVeilingnr=1) "
    "and  ((EDAQtyError=0) or (EDAQtyError IS NULL)) "
    "order by SellDate DESC, ABvolgnr, Partijnr, JQVeilingnr";

// The follow-cart lists of one supplier's notes. Going through the lists lets the server find the notes
// by the unique key (IDSCHED, AANVOERDERNR, ...) instead of reading every note.
const char* const kSelectFollowCartNotes =
    "SELECT B.ABVOLGNR, B.ABVOLGNRS_VOLGWAGENS FROM AVBLISTMASTER L JOIN AVBRIEVEN B ON (B.IDSCHED = L.ID) "
    "WHERE (B.AANVOERDERNR = :SUPPLIER) AND (B.ABVOLGNRS_VOLGWAGENS IS NOT NULL)";

// The number condition of a lookup: the number itself when the server's prefix match is the lookup's
// (digits have no case), otherwise empty, which takes every number of the supplier and leaves the
// match to locate().
QString numberPrefix(const QString& avbnr)
{
    // Any character outside 0-9 (a letter, a space) gives the empty condition. For example "12345"
    // is sent as it is, while "12A45" sends "" and the server returns every note of the supplier
    // in the window.
    for (const QChar c : avbnr)
        if (c < u'0' || c > u'9')
            return QStringLiteral("");
    // An empty number passes the loop and comes back empty, which also matches every number.
    return avbnr;
}

// The window is centred on the day after date and is inclusive at both ends, because the SQL uses
// BETWEEN. So margin m covers 2m+1 days. For example, date D with margin 28 gives D-27 up to D+29,
// centre D+1.
void setEDAcheckNotesParams(Dataset& notes, int veilingnr, int marginDays, const QDate& date)
{
    const QDate center = date.addDays(1);
    // Auction 2 is not in this pair. edaLookupKey has already turned 2 into 3 before any lookup
    // reaches here.
    const bool flowerAuctions = veilingnr == 1 || veilingnr == 3;
    notes.setParam(QStringLiteral("VEILING1"), flowerAuctions ? 1 : veilingnr);
    notes.setParam(QStringLiteral("VEILING2"), flowerAuctions ? 3 : veilingnr);
    notes.setParam(QStringLiteral("DATEFROM"), center.addDays(-marginDays));
    notes.setParam(QStringLiteral("DATETO"), center.addDays(marginDays));
    notes.setParam(QStringLiteral("DATECENTER"), center);
}

// The lines of a memo text, without their line-break characters.
QStringList memoLines(const QString& text)
{
    // "\r\n" is replaced before lone "\r". Done the other way round, "a\r\nb" would become
    // "a\n\nb" and yield an empty middle line.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    // Only one trailing empty item goes. For example "a\n" gives ["a"], "a\n\n" gives ["a", ""],
    // and an empty text gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "#0.00##": at least two and at most four decimals.
QString priceText(double v)
{
    // Formats in the current locale with four decimals, then chops trailing zeros while more than
    // two decimals remain. For example "1.5000" becomes "1.500" and then "1.50", where it stops
    // because point+3 equals the length; "1.2345" stays. The decimal point is searched from the
    // end, so a group separator earlier in the text does not count.
    QString s = QLocale().toString(v, 'f', 4);
    const QChar dec = QLocale().decimalPoint().at(0);
    const int point = s.lastIndexOf(dec);
    while (point >= 0 && s.size() > point + 3 && s.endsWith(u'0'))
        s.chop(1);
    return s;
}

} // namespace

// Sets up the chain notes → partijen → purchases for settlement matching, and builds the three
// read-only report queries. The make helper registers each query under its name in d->datasets,
// which is how the ds(name) accessors below find it. The module is the parent of each dataset it
// makes.
void AflevDMod::wireEDAcheck()
{
    auto make = [this](const char* name, const char* sql) -> Dataset& {
        auto* ds = new Dataset(m_conn, this);
        ds->setObjectName(QLatin1String(name));
        ds->setSql(QLatin1String(sql));
        ds->setReadOnly(true);
        d->datasets.insert(QLatin1String(name), ds);
        return *ds;
    };

    // The notes: a query ordered by the distance of the sale date, written back to AVBRIEVEN.
    Dataset& notes = tbEDAcheckAVbrieven();
    // This is the wide window query. selectEDAcheckNote swaps in the single-supplier select, and
    // d->edaNotesLookup records which of the two is loaded. setUpdateTable and the ID key let the
    // query's edits, such as SetEDAcheckAVBStatusCode, be written back to AVBRIEVEN.
    notes.setSql(QLatin1String(kSelectEDAcheckNotes));
    notes.setUpdateTable(QStringLiteral("AVBRIEVEN"));
    notes.setKeyFields({QStringLiteral("ID")});
    // A NWAGENS of 0 or less counts as one cart.
    notes.addCalculatedField(QStringLiteral("Nwagenscount"), ColumnType::Integer, [](const Record& r) {
        return QVariant(std::max(1, r.value(QStringLiteral("NWAGENS")).asInt()));
    });
    notes.addCalculatedField(QStringLiteral("IsBBaanvoerbrief"), ColumnType::Boolean, [](const Record& r) {
        return QVariant(IsBBAVB(r.value(QStringLiteral("JQVEILINGNR")).asInt(), r.value(QStringLiteral("ABTYPE")).asInt()));
    });

    Dataset& partijen = tbEDAcheckAVpartijen();
    // Partijen follow the current note through ID → IDAVB, in PARTIJNR order.
    partijen.setMasterSource(&notes, {{QStringLiteral("ID"), QStringLiteral("IDAVB")}});
    partijen.setOrderBy(QStringLiteral("PARTIJNR"));
    Dataset* nd = &notes;
    // The auction and settlement unit come from the current note row, not from the partij. This
    // holds because the master link shows only the partijen of that note.
    auto perFust = [nd](const Record& r, bool bossen) {
        const int veiling = db::Value(nd->value(QStringLiteral("JQVEILINGNR"))).asInt();
        const int perFust = r.value(QStringLiteral("AANTALPERFUST")).asInt();
        const int perBos = r.value(QStringLiteral("PERBOS")).asInt();
        const int eenheid = db::Value(nd->value(QStringLiteral("REKENEENHEID"))).asInt();
        return bossen ? BossenPerFust(veiling, perFust, perBos, eenheid)
                      : BloemenPerFust(veiling, perFust, perBos, eenheid);
    };
    partijen.addCalculatedField(QStringLiteral("BloemenPerFust"), ColumnType::Integer,
                                [perFust](const Record& r) { return QVariant(perFust(r, false)); });
    // The containers times the flowers per container. For example 10 containers at 50 give 500.
    partijen.addCalculatedField(QStringLiteral("BloemCount"), ColumnType::Integer, [perFust](const Record& r) {
        return QVariant(r.value(QStringLiteral("FUSTCOUNT")).asInt() * perFust(r, false));
    });
    partijen.addCalculatedField(QStringLiteral("BosCount"), ColumnType::Integer, [perFust](const Record& r) {
        return QVariant(r.value(QStringLiteral("FUSTCOUNT")).asInt() * perFust(r, true));
    });

    // New purchase rows get their ID from AANKOPEN_ID_GEN through the table's insert trigger.
    tbEDAcheckAankopen().setMasterSource(&partijen, {{QStringLiteral("ID"), QStringLiteral("IDPARTIJ")}});

    Dataset& aankopen = make("AankopenQuery", kSelectAankopen);
    // TOTAANTAL divided by AANTAL, rounded to the nearest whole number. For example 250 / 3 gives
    // 83. A null or zero AANTAL gives null, so there is no division by zero.
    aankopen.addCalculatedField(QStringLiteral("PerEenh"), ColumnType::Integer, [](const Record& r) {
        const db::Value aantal = r.value(QStringLiteral("AANTAL"));
        if (aantal.isNull() || aantal.asInt() == 0)
            return QVariant();
        return QVariant(qint64(std::llround(r.value(QStringLiteral("TOTAANTAL")).asDouble() / aantal.asInt())));
    });
    const struct { const char* field; const char* label; } aankopenLabels[] = {
        {"LISTDESCR", "Lijst"},         {"SELLDATE", "Veildatum"},      {"VEILDATUM", "EDAveildatum"},
        {"PRIJSEENHEID", "Prijs Eenh"}, {"AANTALEENHEID", "Aantal Eenh"}, {"TOTAANTAL", "Tot.Aantal"},
        {"PRIJS", "Prijs"},             {"TOTPRIJS", "Tot.Prijs"},      {"VEILVESTNR", "Vestiging"},
        {"PRODUCTCODE", "Productcode"}, {"SK1OMSCHR", "SK1 Omschr"},     {"SK1VALUE", "SK1 Waarde"},
        {"SK2OMSCHR", "SK2 Omschr"},    {"SK2VALUE", "SK2 Waarde"},      {"SK3OMSCHR", "SK3 Omschr"},
        {"SK3VALUE", "SK3 Waarde"},     {"SK4OMSCHR", "SK4 Omschr"},     {"SK4VALUE", "SK4 Waarde"},
        {"AANVOERDERNR", "Aanvoerdernr"}, {"KOPERNR", "Kopernr"},
    };
    for (const auto& l : aankopenLabels)
        aankopen.setDisplayLabel(QLatin1String(l.field), QLatin1String(l.label));

    Dataset& kopers = make("KopersQuery", kSelectKopers);
    // The position of the first row whose four group columns equal this row's. The query groups on
    // those columns, so each combination occurs once and the number is the row's own place in
    // revenue order. It is 1-based and right-aligned in two characters: row 3 of "ABC" shows " 3
    // ABC". Each row scans the rows from the top.
    kopers.addCalculatedField(QStringLiteral("Kopernaam_numbered"), ColumnType::Text, [](const Record& r) {
        // The row number: the group columns name one row.
        const Dataset& ds = r.dataset();
        static const char* const group[] = {"KOPERNR", "KOPERNAAM", "PRODUCTTYPE", "JQVEILINGNR"};
        QVariantList mine;
        for (const char* g : group)
            mine << r.value(QLatin1String(g)).variant();
        int number = 0;
        // The scan stops at the first match. If no row matched, number stays 0.
        for (int row = 0; row < ds.recordCount() && number == 0; ++row) {
            bool same = true;
            for (int i = 0; i < 4 && same; ++i)
                same = ds.rowValue(row, ds.fieldIndex(QLatin1String(group[i]))) == mine[i];
            if (same)
                number = row + 1;
        }
        return QVariant(QStringLiteral("%1 %2").arg(number, 2).arg(r.value(QStringLiteral("KOPERNAAM")).asString()));
    });
    const struct { const char* field; const char* label; } kopersLabels[] = {
        {"AVGTOTPRIJS", "Gem.Prijs/Stuk"}, {"PRODUCTTYPE", "Type"},   {"JQVEILINGNR", "Veiling"},
        {"KOPERNR", "Kopernr"},            {"STUKS", "Stuks"},        {"FUSTENEDA", "Fusten EDA"},
        {"FUSTEN", "Fusten"},              {"NOFUSTCHARGE", "Fstn niet verrek"},
    };
    for (const auto& l : kopersLabels)
        kopers.setDisplayLabel(QLatin1String(l.field), QLatin1String(l.label));

    Dataset& overveil = make("tbOverveilEDApartijenQuery", kSelectOverveilPartijen);
    const struct { const char* field; const char* label; } overveilLabels[] = {
        {"AANVOERDERNR", "Aanvoerdernr"}, {"ABVOLGNR", "Aanvoerbrief"}, {"PARTIJNR", "Partij"},
        {"JQVEILINGNR", "Veiling"},       {"EDAQTYERROR", "Afwijking hoeveeilheid"},
        {"SELLDATE", "Datum"},            {"PRODUCTNAAM", "Product"},   {"PRODUCTCODE", "Code"},
    };
    for (const auto& l : overveilLabels)
        overveil.setDisplayLabel(QLatin1String(l.field), QLatin1String(l.label));
}

// These accessors find the datasets registered by make in wireEDAcheck, so they are valid only
// after it has run.
Dataset& AflevDMod::AankopenQuery() { return d->ds("AankopenQuery"); }
Dataset& AflevDMod::KopersQuery() { return d->ds("KopersQuery"); }
Dataset& AflevDMod::tbOverveilEDApartijenQuery() { return d->ds("tbOverveilEDApartijenQuery"); }

// Loads the whole window for an auction and date. If a lookup had swapped in the single-supplier
// select, the wide query is put back first. Partijen and purchases are opened only when closed;
// once open they follow the notes through their master links.
void AflevDMod::OpenEDAcheck(int veilingnr, int marginDays, const QDate& date)
{
    Dataset& notes = tbEDAcheckAVbrieven();
    // Closing first makes the open below read with the new SQL and parameters rather than keep the
    // earlier rows.
    notes.close();
    if (d->edaNotesLookup) {
        notes.setSql(QLatin1String(kSelectEDAcheckNotes));
        d->edaNotesLookup = false;
    }
    setEDAcheckNotesParams(notes, veilingnr, marginDays, date);
    notes.open();
    for (Dataset* ds : {&tbEDAcheckAVpartijen(), &tbEDAcheckAankopen()})
        if (!ds->isActive())
            ds->open();
}

void AflevDMod::CloseEDAcheck()
{
    // Ends a booking run. Resetting edaRun drops its cached windows, candidate and lot-count
    // statements, cached margin and follow-cart answers. The next MatchEDAcheckNote starts a fresh
    // run.
    d->edaRun = {};
    d->edaMargin.reset();
    d->edaFollowCarts.reset();
    // The supplier lists read for the follow carts are kept while a BeginEDALookups/EndEDALookups
    // nesting is still open.
    if (d->edaLookupDepth == 0)
        d->edaFollowCartNotes.clear();
    // The details are closed before their master.
    tbEDAcheckAankopen().close();
    tbEDAcheckAVpartijen().close();
    tbEDAcheckAVbrieven().close();
}

bool AflevDMod::selectEDAcheckNote(int veilingnr, int marginDays, const QDate& date, int supplier,
                                   const QString& avbnr)
{
    // Runs again on the prepared select; a note that stays current keeps its partijen as read.
    Dataset& notes = tbEDAcheckAVbrieven();
    // An unposted change to the current note is cancelled here and lost before the select runs
    // again.
    if (notes.isActive() && notes.isEditing())
        notes.cancel();
    // The SQL is switched only once. Later lookups reuse the prepared select and change only its
    // parameters.
    if (!d->edaNotesLookup) {
        notes.close();
        notes.setSql(QLatin1String(kSelectEDAcheckNote));
        d->edaNotesLookup = true;
    }
    setEDAcheckNotesParams(notes, veilingnr, marginDays, date);
    notes.setParam(QStringLiteral("SUPPLIER"), supplier);
    // Never null: STARTING WITH '' holds for every number.
    notes.setParam(QStringLiteral("ABVOLGNR"), numberPrefix(avbnr));
    // An open dataset runs again with the new parameters; a closed one is opened.
    if (notes.isActive())
        notes.refresh();
    else
        notes.open();
    for (Dataset* ds : {&tbEDAcheckAVpartijen(), &tbEDAcheckAankopen()})
        if (!ds->isActive())
            ds->open();
    // An empty result returns false without a locate. Otherwise the current row is put on the
    // first row whose number and supplier satisfy locate with these options.
    const db::LocateOptions beginsWith{true, true};
    return !notes.isEmpty()
           && notes.locate({QStringLiteral("ABVOLGNR"), QStringLiteral("AANVOERDERNR")}, {avbnr, supplier}, beginsWith);
}

AflevDMod::EDALookupKey AflevDMod::edaLookupKey(const QString& aanvoerdernr, const QString& avbnr, const QString& partij,
                                                int defaultVeilingnr, EDANoteMatch& match)
{
    // The match is reset first, so nothing from an earlier lookup leaks into this one, even when
    // the supplier text throws below.
    match = EDANoteMatch{};
    match.veilingnr = defaultVeilingnr;
    // The default auction goes through CheckVeilingnrByAVBnr with the number before auction 2 is
    // folded into 3.
    CheckVeilingnrByAVBnr(avbnr, match.veilingnr);
    bool ok = false;
    // Surrounding spaces are ignored. An empty text or one like "12a" fails toInt and throws, with
    // the text in the message.
    const int supplier = aanvoerdernr.trimmed().toInt(&ok);
    if (!ok)
        throw db::DbError(QStringLiteral("'%1' is geen geldig geheel getal.").arg(aanvoerdernr));
    if (match.veilingnr == 2)
        match.veilingnr = 3;

    // Longer numbers keep their last six characters, and shorter ones are padded on the left with
    // zeros. For example "1234567" gives "234567" and "123" gives "000123".
    match.avbnr6 = avbnr.size() >= 6 ? avbnr.right(6) : avbnr.rightJustified(6, u'0');
    // For auctions 1 and 3 a leading zero is dropped, leaving five characters. For example
    // "000123" becomes "00123", while "234567" stays as it is.
    if ((match.veilingnr == 1 || match.veilingnr == 3) && match.avbnr6.size() >= 6 && match.avbnr6.startsWith(u'0'))
        match.avbnr6.remove(0, 1);
    // An empty partij text passes a null character to PartijLetterToNr.
    match.partijnr = PartijLetterToNr(partij.isEmpty() ? QChar() : partij.at(0));

    // A run reads the margin once; other lookups read it each time.
    if (d->edaRun.active && d->edaRun.margin)
        return {supplier, *d->edaRun.margin};
    // The statement is prepared once and kept in d->edaMargin for reuse. CloseEDAcheck resets it.
    if (!d->edaMargin)
        d->edaMargin = std::make_unique<db::Statement>(m_conn, QLatin1String(kSelectEDAMargin));
    QVariant margin;
    d->edaMargin->execute();
    if (d->edaMargin->next())
        margin = d->edaMargin->value(0).variant();
    d->edaMargin->close();
    // No settings row, or a null value, falls back to 28 days.
    const int marginDays = margin.isNull() ? 28 : margin.toInt();
    if (d->edaRun.active)
        d->edaRun.margin = marginDays;
    return {supplier, marginDays};
}

void AflevDMod::BeginEDALookups()
{
    // A nesting counter: the outermost EndEDALookups is what clears the cached follow-cart lists.
    ++d->edaLookupDepth;
}

void AflevDMod::EndEDALookups()
{
    // An EndEDALookups with no matching Begin leaves the counter at zero and changes nothing.
    if (d->edaLookupDepth > 0 && --d->edaLookupDepth == 0)
        d->edaFollowCartNotes.clear();
}

QString AflevDMod::edaFollowCartNote(int supplier, const QString& avbnr6)
{
    // A run caches each answer per "supplier/number", including empty ones. For example
    // "42/012345" is searched once per run, even when no note lists it.
    if (d->edaRun.active) {
        const auto known = d->edaRun.followCarts.constFind(QString::number(supplier) + u'/' + avbnr6);
        if (known != d->edaRun.followCarts.cend())
            return *known;
    }
    // Outside a run or a lookup nesting, the supplier's lists are read for this call only and
    // erased at its end.
    const bool keep = d->edaRun.active || d->edaLookupDepth > 0;
    auto notes = d->edaFollowCartNotes.find(supplier);
    // The first request for a supplier reads every note of that supplier that has a follow-cart
    // list, and keeps the number and list of each.
    if (notes == d->edaFollowCartNotes.end()) {
        if (!d->edaFollowCarts)
            d->edaFollowCarts = std::make_unique<db::Statement>(m_conn, QLatin1String(kSelectFollowCartNotes));
        db::Statement& st = *d->edaFollowCarts;
        st.clearBindings();
        st.bind(QStringLiteral("SUPPLIER"), supplier);
        st.execute();
        Private::FollowCartNotes read;
        while (st.next())
            read.notes.emplace_back(st.value(0).asString(), st.value(1).asString());
        st.close();
        notes = d->edaFollowCartNotes.insert(supplier, std::move(read));
    }
    // The notes whose list holds the number anywhere (as LIKE '%number%' would find them), by every piece of
    // that length of each list: one pass over the lists for all the numbers looked for.
    const qsizetype n = avbnr6.size();
    // Builds, once per supplier and length, an index of every piece of that length in each list.
    // The seen set counts a note once even when its list holds the piece twice. Pieces may span a
    // line break, as a LIKE '%number%' would.
    if (!notes->byText.contains(n)) {
        QHash<QString, Private::FollowCartHit>& byText = notes->byText[n];
        for (const auto& [abvolgnr, list] : notes->notes) {
            QSet<QString> seen;
            for (qsizetype at = 0; at + n <= list.size(); ++at) {
                QString piece = list.mid(at, n);
                if (seen.contains(piece))
                    continue;
                Private::FollowCartHit& hit = byText[piece];
                // The first note that holds the piece is remembered; later notes only raise the
                // count.
                if (++hit.notes == 1)
                    hit.abvolgnr = abvolgnr;
                seen.insert(std::move(piece));
            }
        }
    }
    // A piece found in no list reads as a default hit with a count of 0, which gives an empty
    // answer.
    const Private::FollowCartHit hit = notes->byText.value(n).value(avbnr6);
    // Only a number held by exactly one note gives that note. For example a number found in the
    // lists of two notes gives an empty answer.
    const QString nr = hit.notes == 1 ? hit.abvolgnr : QString();
    if (!keep)
        d->edaFollowCartNotes.erase(notes);
    if (d->edaRun.active)
        d->edaRun.followCarts.insert(QString::number(supplier) + u'/' + avbnr6, nr);
    return nr;
}

// karIndex is the first line of the list equal to the number, ignoring case. A GP note with
// exactly one lot gives partij 1. Otherwise a found cart moves the partij on by whole carts:
// partij 2 in cart 0 with 3 partijen per cart gives 5.
void AflevDMod::edaFollowCartLot(const QString& volgwagens, const QString& gpcode, const std::function<int()>& lotCount,
                                 EDANoteMatch& match)
{
    const QStringList carts = memoLines(volgwagens);
    for (int i = 0; i < carts.size() && match.karIndex < 0; ++i)
        if (carts.at(i).compare(match.avbnr6, Qt::CaseInsensitive) == 0)
            match.karIndex = i;
    // The text "GP" anywhere in the code, in any case, counts.
    const bool gp = gpcode.contains(QStringLiteral("GP"), Qt::CaseInsensitive);
    // lotCount is called only for a GP note, so non-GP notes never run the count.
    if (gp && lotCount() == 1)
        match.partijnr = 1;
    else if (match.karIndex >= 0)
        match.partijnr += PartijenPerKar(match.veilingnr) * (match.karIndex + 1);
}

bool AflevDMod::LocateEDAcheckAVB(const QString& aanvoerdernr, const QString& avbnr, const QString& partij,
                                  int defaultVeilingnr, const QDate& date, QString& avbnr6, int& karIndex,
                                  int& partijnr, int& veilingnr, QString& mainAvbnr)
{
    EDANoteMatch match;
    // The destructor copies the match into the out values on every exit, including while the
    // supplier's DbError unwinds. That is why the out values are always set.
    struct Out
    {
        EDANoteMatch& m;
        QString& avbnr6;
        int& karIndex;
        int& partijnr;
        int& veilingnr;
        QString& mainAvbnr;
        ~Out()
        {
            avbnr6 = m.avbnr6;
            karIndex = m.karIndex;
            partijnr = m.partijnr;
            veilingnr = m.veilingnr;
            mainAvbnr = m.mainAvbnr;
        }
    } out{match, avbnr6, karIndex, partijnr, veilingnr, mainAvbnr};
    const EDALookupKey key = edaLookupKey(aanvoerdernr, avbnr, partij, defaultVeilingnr, match);

    // A direct hit: karIndex stays -1 and mainAvbnr stays empty.
    if (selectEDAcheckNote(match.veilingnr, key.marginDays, date, key.supplier, match.avbnr6))
        return true;

    // A follow cart's number: the note that lists it.
    match.mainAvbnr = edaFollowCartNote(key.supplier, match.avbnr6);
    // No note, or several notes, list the number, or the listing note lies outside the window: the
    // lookup fails. mainAvbnr stays as it was found.
    if (match.mainAvbnr.isEmpty() || !selectEDAcheckNote(match.veilingnr, key.marginDays, date, key.supplier, match.mainAvbnr))
        return false;

    Dataset& notes = tbEDAcheckAVbrieven();
    Dataset& partijen = tbEDAcheckAVpartijen();
    // The partijen are read again, so that recordCount counts the lots of the note now current and
    // not the rows read for an earlier one.
    partijen.refresh();
    edaFollowCartLot(notes.value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString(),
                     notes.value(QStringLiteral("GPCODE")).toString(), [&partijen] { return partijen.recordCount(); }, match);
    return true;
}

const AflevDMod::EDACandidate* AflevDMod::edaCandidate(int veilingnr, int marginDays, const QDate& date, int supplier,
                                                       const QString& avbnr)
{
    const QDate center = date.addDays(1);
    const bool flowerAuctions = veilingnr == 1 || veilingnr == 3;
    const int veiling1 = flowerAuctions ? 1 : veilingnr;
    const int veiling2 = flowerAuctions ? 3 : veilingnr;
    // The key joins the auction pair, margin, centre day and supplier. Each distinct window is
    // read once per run, however many lots name it.
    const QString key = QStringLiteral("%1/%2/%3/%4/%5").arg(veiling1).arg(veiling2).arg(marginDays).arg(center.toJulianDay()).arg(supplier);
    auto window = d->edaRun.windows.find(key);
    if (window == d->edaRun.windows.end()) {
        // Every note of the supplier in the window, nearest first: one read for all the lots that name them.
        if (!d->edaRun.candidates)
            d->edaRun.candidates = std::make_unique<db::Statement>(m_conn, QLatin1String(kSelectEDAcheckCandidates));
        db::Statement& st = *d->edaRun.candidates;
        st.clearBindings();
        st.bind(QStringLiteral("SUPPLIER"), supplier);
        st.bind(QStringLiteral("VEILING1"), veiling1);
        st.bind(QStringLiteral("VEILING2"), veiling2);
        st.bind(QStringLiteral("DATEFROM"), center.addDays(-marginDays));
        st.bind(QStringLiteral("DATETO"), center.addDays(marginDays));
        st.bind(QStringLiteral("DATECENTER"), center);
        st.execute();
        Private::EDAWindow w;
        while (st.next()) {
            const db::Value nr = st.value(1);
            // A note with a null number can match no prefix, so it is left out of the candidates.
            if (nr.isNull())
                continue; // matches no number
            EDACandidate c;
            c.id = st.value(0).asInt64();
            c.abvolgnr = nr.asString();
            c.volgwagens = st.value(2).asString();
            c.gpcode = st.value(3).asString();
            w.notes.push_back(std::move(c));
        }
        st.close();
        window = d->edaRun.windows.emplace(key, std::move(w)).first;
    }
    // The first note, nearest first, whose number begins with the one searched.
    QHash<QString, int>& first = window->second.firstByNumber;
    auto known = first.constFind(avbnr);
    if (known == first.cend()) {
        int at = -1;
        for (size_t i = 0; i < window->second.notes.size() && at < 0; ++i)
            if (window->second.notes[i].abvolgnr.startsWith(avbnr, Qt::CaseInsensitive))
                at = int(i);
        known = first.insert(avbnr, at);
    }
    // The pointer refers to a note in the run's cached window, which CloseEDAcheck clears.
    return *known < 0 ? nullptr : &window->second.notes[size_t(*known)];
}

AflevDMod::EDANoteMatch AflevDMod::MatchEDAcheckNote(const QString& aanvoerdernr, const QString& avbnr,
                                                     const QString& partij, int defaultVeilingnr, const QDate& date)
{
    // The run stays active until CloseEDAcheck resets edaRun. Until then the margin, windows,
    // follow-cart answers and lot counts are cached.
    d->edaRun.active = true;
    EDANoteMatch match;
    const EDALookupKey key = edaLookupKey(aanvoerdernr, avbnr, partij, defaultVeilingnr, match);
    if (const EDACandidate* c = edaCandidate(match.veilingnr, key.marginDays, date, key.supplier, match.avbnr6)) {
        match.found = true;
        match.noteId = c->id;
        return match;
    }
    match.mainAvbnr = edaFollowCartNote(key.supplier, match.avbnr6);
    if (match.mainAvbnr.isEmpty())
        return match;
    const EDACandidate* c = edaCandidate(match.veilingnr, key.marginDays, date, key.supplier, match.mainAvbnr);
    if (!c)
        return match;
    match.found = true;
    match.noteId = c->id;
    // The lot count is queried only for a GP note, and at most once per note ID in a run.
    edaFollowCartLot(c->volgwagens, c->gpcode, [this, c] {
        auto count = d->edaRun.lotCounts.constFind(c->id);
        if (count == d->edaRun.lotCounts.cend()) {
            if (!d->edaRun.lotCount)
                d->edaRun.lotCount = std::make_unique<db::Statement>(
                    m_conn, QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN WHERE IDAVB = :ID"));
            db::Statement& st = *d->edaRun.lotCount;
            st.bind(QStringLiteral("ID"), c->id);
            st.execute();
            // No result row counts as zero lots.
            const int n = st.next() ? st.value(0).asInt() : 0;
            st.close();
            count = d->edaRun.lotCounts.insert(c->id, n);
        }
        return *count;
    }, match);
    return match;
}

void AflevDMod::ClearEDAcheckErrorMessages()
{
    Dataset& partijen = tbEDAcheckAVpartijen();
    if (!partijen.isActive() || partijen.isEmpty())
        return;
    // The current partij is marked, and the controls are held off, so that the loop does not move
    // any grid row by row.
    const db::Bookmark current = partijen.bookmark();
    partijen.disableControls();
    // The controls are enabled again on every exit, including when a post throws. The return to
    // the bookmark happens only when the loop finishes.
    struct Resume
    {
        Dataset& ds;
        ~Resume() { ds.enableControls(); }
    } resume{partijen};
    // Every partij of the matched note is edited and posted one at a time.
    for (partijen.first(); !partijen.eof(); partijen.next()) {
        partijen.edit();
        partijen.fieldByName(QStringLiteral("ERRORMESSAGES")).clear();
        partijen.post();
    }
    partijen.gotoBookmark(current);
}

void AflevDMod::SetEDAcheckAVBStatusCode(int code, bool value)
{
    // The last argument is false, and the change is left in edit for the caller to post.
    SetFieldStatusCode(tbEDAcheckAVbrieven(), QStringLiteral("STATUS"), code, value, false);
}

QString AflevDMod::KopernrFieldName(int veilingnr)
{
    // Auctions 1, 2 and 3 share one buyer-number column.
    switch (veilingnr) {
    case 1:
    case 2:
    case 3: return QStringLiteral("FHnr");
    case 4: return QStringLiteral("Plantionnr");
    default: return {};
    }
}

void AflevDMod::FilterAankopenOnVeiling(int veilingnr)
{
    if (veilingnr == -1) {
        AankopenQuery().setClientFilter({});
        return;
    }
    // Once a filter is set, rows with a null JQVEILINGNR are hidden for every auction.
    AankopenQuery().setClientFilter([veilingnr](const Record& r) {
        const db::Value v = r.value(QStringLiteral("JQVEILINGNR"));
        return !v.isNull() && v.asInt() == veilingnr;
    });
}

std::optional<QString> AflevDMod::PurchaseQueryDisplayText(const Record& row, const QString& fieldName)
{
    // The comparison uses the upper-cased name, while the value is read with the name as given.
    // The Kopers query is told apart by the object name that make gave it.
    const QString f = fieldName.toUpper();
    const db::Value v = row.value(fieldName);
    const bool kopers = row.dataset().objectName() == u"KopersQuery";
    if (f == u"JQVEILINGNR")
        return v.isNull() ? QString() : VeilingName(v.asInt());
    if (f == u"VEILVESTNR")
        return v.isNull() ? QString() : VestigingCode(v.asInt());
    if (f == u"PRODUCTTYPE")
        return v.isNull() ? QString() : ProductTypeText(v.asInt());
    // Unit fields always go through EDAUnitText, null values included.
    if (f == u"PRIJSEENHEID" || f == u"AANTALEENHEID")
        return messaging::EDAUnitText(v.asString());
    // In the Kopers query PRIJS falls through to nullopt.
    if (f == u"PRIJS" && !kopers)
        return v.isNull() ? QString() : priceText(v.asDouble());
    if (f == u"AVGTOTPRIJS")
        return v.isNull() ? QString() : QLocale().toString(v.asDouble(), 'f', 3);
    if (kopers && (f == u"ABTYPE" || f == u"AANVOERTYPE")) {
        const int veiling = row.value(QStringLiteral("JQVEILINGNR")).asInt();
        const int abtype = row.value(QStringLiteral("ABTYPE")).asInt();
        if (f == u"AANVOERTYPE")
            return AanvoertypeText(veiling, abtype, v.asInt());
        // An auction of 0 shows nothing. Otherwise a nonzero ABTYPE shows "BB/FHC" and a zero one
        // shows "Klok".
        if (veiling == 0)
            return QString();
        return abtype != 0 ? QStringLiteral("BB/FHC") : QStringLiteral("Klok");
    }
    return std::nullopt;
}

} // namespace kv::core
