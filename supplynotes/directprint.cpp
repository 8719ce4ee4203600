/*
 * Assembles what a direct note's printed delivery note or invoice shows and renders it through a
 * report template. DirectNotesOfBuyer lists one buyer's notes with their partijen for selection.
 * LoadDirectPrintData reads the chosen notes into the template tables "Notas", "Notapartijen" and
 * "Instellingen" and adds computed columns; each note's money comes from DirectTotalsOfPrices and
 * DirectDocumentAmountsOf, so the paper shows what the window shows. PrepareDirectDocument
 * combines these steps: it loads the data, refuses notes whose rates differ (DirectRateMismatch),
 * finds the template that DirectDocumentTemplate points at, and renders it.
 */
#include "supplynotes/directprint.h"

#include "supplynotes/directnote.h"

#include "core/notes/partijrules.h"
#include "core/report/reportdesign.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kv::supplynotes {

using kv::Money;
using kv::core::reports::TemplateTable;

namespace {

// Every column of a query as a template table; a name that comes twice keeps its first value.
TemplateTable tableOf(kv::db::Statement& s, const QHash<QString, QString>& renamed = {})
{
    TemplateTable t;
    QList<int> columns;
    for (int i = 0; i < s.columnCount(); ++i) {
        // The rename map is looked up by the column's name as the query gives it, and the result
        // is upper-cased, so template fields are always upper case.
        const QString name = renamed.value(s.column(i).name, s.column(i).name).toUpper();
        if (t.fields.contains(name))
            continue;
        t.fields << name;
        // The source index of each kept column, so the rows below pick only the kept columns, in
        // the same order as the field names.
        columns << i;
    }
    while (s.next()) {
        const QVariantList row = s.row();
        QVariantList picked;
        picked.reserve(columns.size());
        for (int i : columns)
            picked << row.at(i);
        t.rows << picked;
    }
    return t;
}

// Appends one computed column to every row. The value function is called once for each row, in row
// order, before the field is added, so it sees each row without the new column; the callers below
// depend on that order.
void addColumn(TemplateTable& t, const QString& name, const std::function<QVariant(const QVariantList&)>& value)
{
    QList<QVariant> values;
    for (const QVariantList& row : t.rows)
        values << value(row);
    t.fields << name.toUpper();
    for (int i = 0; i < t.rows.size(); ++i)
        t.rows[i] << values.at(i);
}

// A field the table lacks reads as zero, not as an error, so templates and queries without a
// column still load.
Money moneyAt(const TemplateTable& t, const QVariantList& row, const char* field)
{
    const int i = t.field(QLatin1String(field));
    return i < 0 ? Money() : Money::fromVariant(row.at(i));
}

// Rates are stored as floating point and are converted with Money::fromFloat; a missing column or
// a NULL rate gives zero.
Money rateAt(const TemplateTable& t, const QVariantList& row, const char* field)
{
    const int i = t.field(QLatin1String(field));
    return i < 0 || row.at(i).isNull() ? Money() : Money::fromFloat(row.at(i).toDouble());
}

// A missing field gives 0; a NULL value gives whatever QVariant::toInt gives for it.
int intAt(const TemplateTable& t, const QVariantList& row, const char* field)
{
    const int i = t.field(QLatin1String(field));
    return i < 0 ? 0 : row.at(i).toInt();
}

} // namespace

// Own-company notes (auction 0) of one kind, buyer and list, newest sell date first and, within a
// date, highest ID first. Each note then gets its partijen in PARTIJNR order.
QList<DirectPrintNote> DirectNotesOfBuyer(kv::db::Connection& connection, qint64 listId, qint64 eanBuyer, int abType)
{
    QList<DirectPrintNote> notes;
    {
        // This statement lives in its own block, so it is gone before the per-note partij queries
        // run on the same connection.
        kv::db::Statement s(connection,
                            QStringLiteral("SELECT B.ID, B.ABVOLGNR, B.SELLDATE, E.COMPANY_NAME, B.OPM, B.REKENEENHEID, B.STATUS "
                                           "FROM AVBRIEVEN B JOIN EANCOMNRS E ON (B.EANBUYER = E.EAN) "
                                           "JOIN AANVOERDERNRS A ON ((B.AANVOERDERNR = A.AANVOERDERNR) AND (A.JQVEILINGNR = 0)) "
                                           "WHERE (B.ABTYPE = :AVBABTYPE) AND (B.JQVEILINGNR = 0) AND (B.EANBUYER = :EAN) "
                                           "AND (B.IDSCHED = :LIST) ORDER BY B.SELLDATE DESC, B.ID DESC"));
        s.bind(QStringLiteral("AVBABTYPE"), abType);
        s.bind(QStringLiteral("EAN"), eanBuyer);
        s.bind(QStringLiteral("LIST"), listId);
        s.execute();
        while (s.next()) {
            DirectPrintNote n;
            n.id = s.value(0).asInt64();
            n.abvolgnr = s.value(1).asString();
            n.sellDate = s.value(2).asDate();
            n.companyName = s.value(3).asString();
            n.opm = s.value(4).asString();
            n.rekenEenheid = s.value(5).asInt();
            n.status = s.value(6).asString();
            notes << n;
        }
    }
    for (DirectPrintNote& n : notes) {
        kv::db::Statement s(connection, QStringLiteral("SELECT P.ID, P.PARTIJNR, P.PRODUCTCODE, C.PRODUCTNAAM, P.AANTALPERFUST, "
                                                       "P.FUSTCOUNT, P.PERBOS, P.BBPRIJS, P.PARTIJPRIJS FROM AVPARTIJEN P "
                                                       "LEFT JOIN PRODUCTCODES C ON C.PRODUCTCODE = P.PRODUCTCODE "
                                                       "WHERE P.IDAVB = :ID ORDER BY P.PARTIJNR"));
        s.bind(QStringLiteral("ID"), n.id);
        s.execute();
        while (s.next()) {
            DirectPrintPartij p;
            p.id = s.value(0).asInt64();
            p.partijNr = s.value(1).asInt();
            p.productCode = s.value(2).asInt();
            p.productName = s.value(3).asString();
            p.aantalPerFust = s.value(4).asInt();
            p.fustCount = s.value(5).asInt();
            p.perBos = s.value(6).asInt();
            p.bbPrijs = s.value(7).asMoney();
            p.partijPrijs = s.value(8).asMoney();
            // Count of stems or bunches (per REKENEENHEID) over all containers, widened to 64 bits
            // before the multiplication.
            p.bloemCount = qint64(p.fustCount) * kv::core::BloemenPerFust(0, p.aantalPerFust, p.perBos, n.rekenEenheid);
            n.partijen << p;
        }
    }
    return notes;
}

// Every note is compared with the first one only. An empty or single-note list never mismatches,
// because notes.mid(1) is empty.
QString DirectRateMismatch(const QList<DirectNoteRates>& notes)
{
    if (notes.isEmpty())
        return {};
    const DirectNoteRates& first = notes.first();
    // 0.001 in units of 1/10000.
    auto differs = [](const Money& a, const Money& b) { return std::abs(a.raw() - b.raw()) > 10; };
    // The first note that differs names the last of its differing rates, in the order they are tested; the
    // other costs' rate only when none of the others differs.
    for (const DirectNoteRates& n : notes.mid(1)) {
        QString name;
        if (differs(n.btw, first.btw))
            name = QStringLiteral("BTW");
        if (differs(n.fustBtw, first.fustBtw))
            name = QStringLiteral("Fustkosten BTW");
        if (differs(n.arbeidBtw, first.arbeidBtw))
            name = QStringLiteral("Arbeidskosten BTW");
        if (differs(n.vakhef, first.vakhef))
            name = QStringLiteral("Vakheffing");
        // Example: a second note with both BTW and Vakheffing off by more than 0.001 is reported
        // as "Vakheffing". A raw difference of exactly 10 (0.0010) counts as equal.
        if (name.isEmpty() && differs(n.overigBtw, first.overigBtw))
            name = QStringLiteral("Overige kosten BTW");
        if (!name.isEmpty())
            return name;
    }
    return {};
}

QString DirectRateMismatchMessage(const QString& name)
{
    return QStringLiteral("Ongelijke %1 percentages in geselecteerde notas.\r\nSelecteer nota\"s met gelijke percentages").arg(name);
}

// One "Notas" row per note and one "Notapartijen" row per partij, both in ABVOLGNR order, plus the
// settings row. Rates, totals and document amounts are all kept in that same note order, because
// the columns added later are matched to rows by position.
DirectPrintData LoadDirectPrintData(kv::db::Connection& connection, const QList<qint64>& noteIds,
                                    const DirectPrintOptions& options)
{
    DirectPrintData out;
    // Notas: every column of the note, the buyer and the own company.
    TemplateTable notas;
    for (qint64 id : noteIds) {
        kv::db::Statement s(connection, QStringLiteral("SELECT B.*, E.*, A.* FROM AVBRIEVEN B "
                                                       "JOIN EANCOMNRS E ON (B.EANBUYER = E.EAN) "
                                                       "JOIN AANVOERDERNRS A ON ((B.AANVOERDERNR = A.AANVOERDERNR) AND (A.JQVEILINGNR = 0)) "
                                                       "WHERE (B.JQVEILINGNR = 0) AND (B.ID = :ID)"));
        s.bind(QStringLiteral("ID"), id);
        s.execute();
        // The rename gives one joined column the name the templates use. Where B, E and A share a
        // column name, the note's value wins, because tableOf keeps the first.
        TemplateTable one = tableOf(s, {{QStringLiteral("ABVOLGNRS_VOLGWAGENS"), QStringLiteral("SPECIF.OVERIGE")}});
        // The field list comes from the first note's query; a query without rows still gives its
        // columns, so every later note's rows line up with the same fields.
        if (notas.fields.isEmpty())
            notas.fields = one.fields;
        notas.rows << one.rows;
    }
    const int nr = notas.field(QStringLiteral("ABVOLGNR"));
    // Sorted as text, not as a number ("10" comes before "9"); stable, so notes with the same
    // ABVOLGNR keep the order of noteIds.
    std::stable_sort(notas.rows.begin(), notas.rows.end(),
                     [nr](const QVariantList& a, const QVariantList& b) { return a.at(nr).toString() < b.at(nr).toString(); });
    QHash<QString, QString> countries;
    {
        kv::db::Statement s(connection, QStringLiteral("SELECT UDBCODE, LAND FROM UBDLANDCODES"));
        s.execute();
        // Codes are trimmed both here and when looked up below, so padded codes still match.
        while (s.next())
            countries.insert(s.value(0).asString().trimmed(), s.value(1).asString());
    }
    const char* lookups[][2] = {{"COUNTRYNAME", "COUNTRY_CODE"}, {"COUNTRY_LEVNAME", "COUNTRY_CODE_LEV"}, {"BEDRLAND", "BEDRLANDCODE"}};
    for (const auto& l : lookups) {
        const int code = notas.field(QLatin1String(l[1]));
        addColumn(notas, QLatin1String(l[0]), [&](const QVariantList& row) {
            // A code column the notes lack gives NULL, and a code with no country gives an empty
            // name. The lambda captures by reference, which holds only because addColumn runs it
            // at once.
            return code < 0 ? QVariant() : QVariant(countries.value(row.at(code).toString().trimmed()));
        });
    }
    // The rates are taken after the sort, so out.rates[i] belongs to notas.rows[i], which is the
    // order DirectRateMismatch tests them in.
    for (const QVariantList& row : notas.rows)
        out.rates << DirectNoteRates{rateAt(notas, row, "BTWPERC"), rateAt(notas, row, "FUSTBTWPERC"),
                                     rateAt(notas, row, "ARBEIDBTWPERC"), rateAt(notas, row, "VAKHEFPERC"),
                                     rateAt(notas, row, "OVERIGBTWPERC")};

    // Notapartijen: the partijen of these notes, with what the templates compute from them.
    TemplateTable partijen;
    // The partijen of one note are appended together, so each note's rows are contiguous and in
    // PARTIJNR order; indexInNote below relies on this.
    QList<int> noteOfRow; // index into notas.rows
    const int idField = notas.field(QStringLiteral("ID"));
    for (int n = 0; n < notas.rows.size(); ++n) {
        kv::db::Statement s(connection, QStringLiteral("SELECT P.*, C.PRODUCTNAAM AS PRODUCTNAAMLU FROM AVPARTIJEN P "
                                                       "LEFT JOIN PRODUCTCODES C ON C.PRODUCTCODE = P.PRODUCTCODE "
                                                       "WHERE P.IDAVB = :ID ORDER BY P.PARTIJNR"));
        s.bind(QStringLiteral("ID"), notas.rows.at(n).at(idField));
        s.execute();
        TemplateTable one = tableOf(s);
        if (partijen.fields.isEmpty())
            partijen.fields = one.fields;
        for (const QVariantList& r : one.rows) {
            partijen.rows << r;
            noteOfRow << n;
        }
    }
    // Reached only when there were no notes to query. The query that returns no rows still gives
    // the table its columns, so templates find their fields.
    if (partijen.fields.isEmpty()) {
        kv::db::Statement s(connection, QStringLiteral("SELECT P.*, C.PRODUCTNAAM AS PRODUCTNAAMLU FROM AVPARTIJEN P "
                                                       "LEFT JOIN PRODUCTCODES C ON C.PRODUCTCODE = P.PRODUCTCODE WHERE 1 = 0"));
        s.execute();
        partijen = tableOf(s);
    }
    struct Computed
    {
        QVariant nwagens, fustenPerKar;
        qint64 bloemenPerFust, bloemCount, fustcountPrijsNotNull, aantalEenheden;
        Money finalFustPrijs, fustKosten, arbeidskosten, totIncl, bbPerFust, partijPrijs;
    };
    QList<DirectTotals> noteTotals;
    // What the document shows of each note, in whole cents (DirectDocumentAmountsOf).
    QList<DirectDocumentAmounts> documents;
    // What each note charges, computed as its window computes it, over the partij prices printed.
    for (int n = 0; n < notas.rows.size(); ++n) {
        const QVariantList& row = notas.rows.at(n);
        DirectNoteValues v;
        v.abType = intAt(notas, row, "ABTYPE");
        v.rekenEenheid = intAt(notas, row, "REKENEENHEID");
        v.fustenPerKar = intAt(notas, row, "FUSTENPERKAR");
        v.fustPrijs = moneyAt(notas, row, "FUSTPRIJS");
        v.arbeidsPrijs = moneyAt(notas, row, "ARBEIDSPRIJS");
        v.overigPrijs = moneyAt(notas, row, "OVERIGPRIJS");
        v.btwPerc = rateAt(notas, row, "BTWPERC");
        v.fustBtwPerc = rateAt(notas, row, "FUSTBTWPERC");
        v.arbeidBtwPerc = rateAt(notas, row, "ARBEIDBTWPERC");
        v.overigBtwPerc = rateAt(notas, row, "OVERIGBTWPERC");
        v.vakhefPerc = rateAt(notas, row, "VAKHEFPERC");
        // Values and stored prices are collected in the note's partij order, which is the order of
        // partijPrijzen in the document amounts.
        QList<DirectPartijValues> values;
        QList<Money> prices;
        const int own = partijen.field(QStringLiteral("PFUSTPRIJS"));
        for (int i = 0; i < partijen.rows.size(); ++i) {
            if (noteOfRow.at(i) != n)
                continue;
            const QVariantList& p = partijen.rows.at(i);
            DirectPartijValues pv;
            pv.fustCount = intAt(partijen, p, "FUSTCOUNT");
            pv.aantalPerFust = intAt(partijen, p, "AANTALPERFUST");
            pv.perBos = intAt(partijen, p, "PERBOS");
            pv.bbPrijs = moneyAt(partijen, p, "BBPRIJS");
            if (own >= 0 && !p.at(own).isNull())
                pv.pFustPrijs = Money::fromVariant(p.at(own));
            values << pv;
            prices << moneyAt(partijen, p, "PARTIJPRIJS");
        }
        // Computed over the stored PARTIJPRIJS, so the print matches the saved note, not a
        // recalculation. Amounts past 15 digits throw kv::MoneyOverflow out of this function.
        noteTotals << DirectTotalsOfPrices(v, values, prices);
        documents << DirectDocumentAmountsOf(v, noteTotals.last());
    }
    QList<Computed> computed;
    QList<int> indexInNote;
    for (int i = 0; i < partijen.rows.size(); ++i)
        indexInNote << (i > 0 && noteOfRow.at(i - 1) == noteOfRow.at(i) ? indexInNote.last() + 1 : 0);
    for (int i = 0; i < partijen.rows.size(); ++i) {
        const QVariantList& p = partijen.rows.at(i);
        const QVariantList& n = notas.rows.at(noteOfRow.at(i));
        Computed c;
        // Carts and containers per cart of the partij, else the note's.
        const int pnw = partijen.field(QStringLiteral("PNWAGENS"));
        const int pfw = partijen.field(QStringLiteral("PFSTNPERWGN"));
        // The partij's own carts and containers per cart when it has them. Otherwise the note's
        // value, and if the note lacks that column, QList::value of index -1 gives a null
        // QVariant.
        c.nwagens = pnw >= 0 && !p.at(pnw).isNull() ? p.at(pnw) : n.value(notas.field(QStringLiteral("NWAGENS")));
        c.fustenPerKar = pfw >= 0 && !p.at(pfw).isNull() ? p.at(pfw) : n.value(notas.field(QStringLiteral("FUSTENPERKAR")));
        const int perFust = intAt(partijen, p, "AANTALPERFUST");
        const int fustCount = intAt(partijen, p, "FUSTCOUNT");
        c.bloemenPerFust = kv::core::BloemenPerFust(0, perFust, intAt(partijen, p, "PERBOS"), intAt(notas, n, "REKENEENHEID"));
        c.bloemCount = fustCount * c.bloemenPerFust;
        const int own = partijen.field(QStringLiteral("PFUSTPRIJS"));
        c.finalFustPrijs = own >= 0 && !p.at(own).isNull() ? Money::fromVariant(p.at(own)) : moneyAt(notas, n, "FUSTPRIJS");
        // Containers counted only when their price is above zero; a zero or negative price gives
        // 0.
        c.fustcountPrijsNotNull = c.finalFustPrijs.raw() > 0 ? fustCount : 0;
        // Rounded per partij to whole cents, halves to even. Example: 3 containers at € 0,1235
        // give 0,3705, shown as € 0,37.
        c.fustKosten = DirectCents(c.finalFustPrijs * fustCount);
        c.aantalEenheden = qint64(fustCount) * perFust;
        // Labour is charged per unit (containers × count per container), not per container, and is
        // rounded to cents.
        c.arbeidskosten = DirectCents(moneyAt(notas, n, "ARBEIDSPRIJS") * c.aantalEenheden);
        // The partij price in cents as the note's document amounts give it. QList::value gives
        // zero for an index it lacks.
        c.partijPrijs = documents.at(noteOfRow.at(i)).partijPrijzen.value(indexInNote.at(i));
        const auto withVat = [](const Money& amount, const Money& rate) { return amount + DirectCents(amount.percent(rate)); };
        // Each amount plus its VAT rounded to cents, added up; other costs are not part of this
        // line total. Example: 10,00 at 21% gives 12,10.
        c.totIncl = withVat(c.partijPrijs, rateAt(notas, n, "BTWPERC")) + withVat(c.fustKosten, rateAt(notas, n, "FUSTBTWPERC"))
                    + withVat(c.arbeidskosten, rateAt(notas, n, "ARBEIDBTWPERC"));
        // Not rounded: the buying price per container keeps all its decimals.
        c.bbPerFust = moneyAt(partijen, p, "BBPRIJS") * perFust;
        computed << c;
    }
    int k = 0;
    // k is reset for each column and advanced by addColumn's row-by-row calls, so row i gets
    // computed[i].
    auto column = [&](const char* name, const std::function<QVariant(const Computed&)>& f) {
        k = 0;
        addColumn(partijen, QLatin1String(name), [&](const QVariantList&) { return f(computed.at(k++)); });
    };
    // The partij's price as the document shows it, so that its sums are the sums of its lines.
    if (const int price = partijen.field(QStringLiteral("PARTIJPRIJS")); price >= 0)
        for (int i = 0; i < partijen.rows.size(); ++i)
            partijen.rows[i][price] = computed.at(i).partijPrijs.toVariant();
    column("NWAGENS", [](const Computed& c) { return c.nwagens; });
    column("FUSTENPERKAR", [](const Computed& c) { return c.fustenPerKar; });
    column("BLOEMENPERFUST", [](const Computed& c) { return QVariant(c.bloemenPerFust); });
    column("BLOEMCOUNT", [](const Computed& c) { return QVariant(c.bloemCount); });
    column("FINALFUSTPRIJS", [](const Computed& c) { return c.finalFustPrijs.toVariant(); });
    column("FUSTCOUNTPRIJSNOTNULL", [](const Computed& c) { return QVariant(c.fustcountPrijsNotNull); });
    column("FUSTKOSTEN", [](const Computed& c) { return c.fustKosten.toVariant(); });
    column("AANTALEENHEDEN", [](const Computed& c) { return QVariant(c.aantalEenheden); });
    column("ARBEIDSKOSTEN", [](const Computed& c) { return c.arbeidskosten.toVariant(); });
    column("TOTINCLPRIJS", [](const Computed& c) { return c.totIncl.toVariant(); });
    column("BBPRIJSPERFUST", [](const Computed& c) { return c.bbPerFust.toVariant(); });

    // The grand total over all notes is set only when prices are printed.
    if (options.printPrijzen) {
        out.total = Money();
        for (const DirectDocumentAmounts& d : documents)
            *out.total += d.total;
    }
    int t = 0;
    // As with column above: t walks documents in notas row order, which is the note order
    // documents was built in.
    auto noteColumn = [&](const char* name, const std::function<QVariant(const DirectDocumentAmounts&)>& f) {
        t = 0;
        addColumn(notas, QLatin1String(name), [&](const QVariantList&) { return f(documents.at(t++)); });
    };
    noteColumn("GOEDEREN", [](const DirectDocumentAmounts& d) { return d.goods.toVariant(); });
    noteColumn("GOEDERENBTW", [](const DirectDocumentAmounts& d) { return d.goodsBtw.toVariant(); });
    noteColumn("GOEDERENINCL", [](const DirectDocumentAmounts& d) { return d.goodsIncl.toVariant(); });
    noteColumn("FUSTAANTAL", [](const DirectDocumentAmounts& d) { return QVariant(d.containers); });
    noteColumn("FUSTKOSTEN", [](const DirectDocumentAmounts& d) { return d.fust.toVariant(); });
    noteColumn("FUSTKOSTENBTW", [](const DirectDocumentAmounts& d) { return d.fustBtw.toVariant(); });
    noteColumn("FUSTKOSTENINCL", [](const DirectDocumentAmounts& d) { return d.fustIncl.toVariant(); });
    noteColumn("FUSTREGEL", [](const DirectDocumentAmounts& d) { return QVariant(DirectFustLine(d)); });
    noteColumn("EENHEDEN", [](const DirectDocumentAmounts& d) { return QVariant(d.units); });
    noteColumn("ARBEIDSKOSTEN", [](const DirectDocumentAmounts& d) { return d.arbeid.toVariant(); });
    noteColumn("ARBEIDSKOSTENBTW", [](const DirectDocumentAmounts& d) { return d.arbeidBtw.toVariant(); });
    noteColumn("ARBEIDSKOSTENINCL", [](const DirectDocumentAmounts& d) { return d.arbeidIncl.toVariant(); });
    noteColumn("OVERIGEKOSTEN", [](const DirectDocumentAmounts& d) { return d.overig.toVariant(); });
    noteColumn("OVERIGEKOSTENBTW", [](const DirectDocumentAmounts& d) { return d.overigBtw.toVariant(); });
    noteColumn("OVERIGEKOSTENINCL", [](const DirectDocumentAmounts& d) { return d.overigIncl.toVariant(); });
    noteColumn("SUBTOTAALINCL", [](const DirectDocumentAmounts& d) { return d.subtotalIncl.toVariant(); });
    noteColumn("VAKHEFFING", [](const DirectDocumentAmounts& d) { return d.levy.toVariant(); });
    noteColumn("TOTAALNOTA", [](const DirectDocumentAmounts& d) { return d.total.toVariant(); });

    TemplateTable settings;
    {
        kv::db::Statement s(connection, QStringLiteral("SELECT FIRST 1 * FROM SETTINGS"));
        s.execute();
        settings = tableOf(s);
    }
    // Texts given in the options replace the stored terms in every settings row; an empty optional
    // keeps the stored text.
    const std::pair<const char*, const std::optional<QString>*> terms[] = {{"LEVVOORW", &options.levVoorw},
                                                                          {"BETVOORW", &options.betVoorw}};
    for (const auto& [field, text] : terms) {
        const int i = settings.field(QLatin1String(field));
        if (i >= 0 && text->has_value())
            for (QVariantList& row : settings.rows)
                row[i] = **text;
    }
    out.data.tables.insert(QStringLiteral("Notas"), notas);
    out.data.tables.insert(QStringLiteral("Notapartijen"), partijen);
    out.data.tables.insert(QStringLiteral("Instellingen"), settings);
    out.data.variables.insert(QStringLiteral("Notanr"), options.notanr);
    // Flags are passed as 1 or 0.
    out.data.variables.insert(QStringLiteral("Printprijzen"), options.printPrijzen ? 1 : 0);
    out.data.variables.insert(QStringLiteral("Printbetvoorw"), options.printBetvoorw ? 1 : 0);
    return out;
}

DirectTemplate DirectDocumentTemplate(const QString& reportsFolder, bool invoice, int abType)
{
    namespace r = kv::core::reports;
    // Any kind but 0 (the composition of a sales unit) uses the _vke folder and template.
    const bool units = abType != 0;
    const QString sub = invoice ? (units ? QStringLiteral("facturen_vke") : QStringLiteral("facturen"))
                                : (units ? QStringLiteral("levnotas_vke") : QStringLiteral("levnotas"));
    // The folder path ends in '/' and is paired with the standard template name for that folder.
    return {QDir(reportsFolder).filePath(sub) + u'/',
            invoice ? (units ? r::FactuurVkeTemplate : r::FactuurTemplate) : (units ? r::LevNotaVkeTemplate : r::LevNotaTemplate)};
}

std::optional<kv::report::PreparedReport> PrepareDirectDocument(kv::db::Connection& connection, const DirectTemplate& where,
                                                                const QString& stdReportsFolder,
                                                                const kv::core::MailTextSource& source, QString* reason)
{
    // Stores the reason only when the caller asked for it, and gives an empty result.
    const auto fail = [reason](const QString& text) {
        if (reason)
            *reason = text;
        return std::nullopt;
    };
    DirectPrintOptions options;
    options.notanr = source.number;
    options.printPrijzen = source.printPrijzen;
    options.printBetvoorw = source.printBetvoorw;
    options.levVoorw = source.levVoorw;
    options.betVoorw = source.betVoorw;
    const DirectPrintData data = LoadDirectPrintData(connection, source.noteIds, options);
    // Checked before the template is looked up, so unequal rates are reported even when the
    // template is also missing.
    const QString mismatch = DirectRateMismatch(data.rates);
    if (!mismatch.isEmpty())
        return fail(DirectRateMismatchMessage(mismatch));
    const QString path = kv::core::reports::ChosenTemplatePath(where.folder, source.templateName, stdReportsFolder,
                                                               where.standardName);
    // The message names the chosen template, or the standard one when no name was given.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return fail(QStringLiteral("Het rapport ontwerp %1 ontbreekt.")
                        .arg(source.templateName.isEmpty() ? where.standardName : source.templateName));
    // Only template errors become a reason; database and money errors from loading or rendering
    // are not caught here and reach the caller.
    try {
        return kv::core::reports::KvrTemplate::load(path).render(data.data);
    } catch (const kv::core::reports::TemplateError& e) {
        return fail(e.message());
    }
}

} // namespace kv::supplynotes
