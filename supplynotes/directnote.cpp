/*
 * Computes the money of a direct-delivery note and keeps its datasets in step with it. Per-partij
 * counts and prices feed totalsOf, shared by CalculateDirectTotals and DirectTotalsOfPrices, which
 * rounds nothing. DirectDocumentAmountsOf then rounds those totals to cents the way a printed
 * document adds up. ApplyDirectTotals writes the computed partij prices into the partij dataset,
 * and BookDirectPurchases turns the stored prices into AANKOPEN rows. The rest applies grid and
 * unit edits, builds the partij footer, finds own companies and gives the EAB and EKT buttons'
 * captions.
 */
#include "supplynotes/directnote.h"

#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"

#include <QLocale>
#include <QStringList>
#include <QTime>

#include <cmath>

namespace kv::supplynotes {

using kv::Money;
using kv::db::Dataset;

qint64 DirectBloemCount(const DirectNoteValues& note, const DirectPartijValues& partij)
{
    // The qint64 cast makes the product 64-bit, so a large fust count does not overflow int.
    return partij.fustCount
           * qint64(kv::core::BloemenPerFust(0, int(partij.aantalPerFust), int(partij.perBos), note.rekenEenheid));
}

Money DirectPartijPrijs(const DirectNoteValues& note, const DirectPartijValues& partij)
{
    // With rekenEenheid 1 the price is per bunch, so the sum is divided by perBos: a count of 100
    // with perBos 10 at 2.00 gives 2.00 × 100 / 10 = 20.00. A perBos of 0 skips the division.
    Money price = partij.bbPrijs * DirectBloemCount(note, partij);
    if (note.rekenEenheid == 1 && partij.perBos > 0)
        price = price.dividedBy(partij.perBos);
    return price;
}

Money DirectFustKosten(const DirectNoteValues& note, const DirectPartijValues& partij)
{
    // A partij's own fust price overrides the note's; without one the note's is used.
    return partij.pFustPrijs.value_or(note.fustPrijs) * partij.fustCount;
}

Money DirectArbeidsKosten(const DirectNoteValues& note, const DirectPartijValues& partij)
{
    // Labour is paid per unit: 4 fusten of 25 at arbeidsPrijs 0.10 give 100 × 0.10 = 10.00.
    return note.arbeidsPrijs * (partij.fustCount * partij.aantalPerFust);
}

namespace {

void addFustPrice(DirectTotals& t, qint64 count, const Money& price)
{
    // Nothing is added for a zero count or a zero price, so such fusten never appear on the fust
    // line.
    if (count == 0 || price.isZero())
        return;
    // Equal prices merge in first-seen order: 3 at 1.50 and then 2 at 1.50 give one entry of 5 at
    // 1.50.
    for (auto& [n, p] : t.fustPrices)
        if (p == price) {
            n += count;
            return;
        }
    t.fustPrices.append({count, price});
}

DirectTotals totalsOf(const DirectNoteValues& note, const QList<DirectPartijValues>& partijen, const QList<Money>* prices)
{
    DirectTotals t;
    for (qsizetype i = 0; i < partijen.size(); ++i) {
        const DirectPartijValues& p = partijen.at(i);
        // Given prices replace the computed ones; QList::value gives a default Money for an index
        // beyond the list.
        const Money price = prices ? prices->value(i) : DirectPartijPrijs(note, p);
        t.partijPrijzen.append(price);
        t.bloemCounts.append(DirectBloemCount(note, p));
        t.goods += price;
        t.units += p.fustCount * p.aantalPerFust;
        // Only abType 0 charges fust per partij, and containers count only partijen whose fust
        // price is positive.
        if (note.abType == 0) {
            t.fust += DirectFustKosten(note, p);
            const Money fustPrijs = p.pFustPrijs.value_or(note.fustPrijs);
            if (fustPrijs.raw() > 0)
                t.containers += p.fustCount;
            addFustPrice(t, p.fustCount, fustPrijs);
        }
        t.arbeid += DirectArbeidsKosten(note, p);
    }
    // abType 1 charges fust per cart from the note alone, fustPrijs × fustenPerKar, whatever the
    // partijen hold; other types charge no fust.
    if (note.abType == 1) {
        t.fust = note.fustPrijs * note.fustenPerKar;
        t.containers = note.fustPrijs.raw() > 0 ? note.fustenPerKar : 0;
        addFustPrice(t, note.fustenPerKar, note.fustPrijs);
    }
    t.overig = note.overigPrijs;
    // The levy is a percentage of goods before VAT and joins the total without VAT of its own.
    t.levy = t.goods.percent(note.vakhefPerc);
    t.goodsIncl = t.goods.withPercentAdded(note.btwPerc);
    t.fustIncl = t.fust.withPercentAdded(note.fustBtwPerc);
    t.arbeidIncl = t.arbeid.withPercentAdded(note.arbeidBtwPerc);
    t.overigIncl = note.overigPrijs.withPercentAdded(note.overigBtwPerc);
    t.total = t.goodsIncl + t.fustIncl + t.arbeidIncl + t.overigIncl + t.levy;
    return t;
}

} // namespace

DirectTotals CalculateDirectTotals(const DirectNoteValues& note, const QList<DirectPartijValues>& partijen)
{
    return totalsOf(note, partijen, nullptr);
}

DirectTotals DirectTotalsOfPrices(const DirectNoteValues& note, const QList<DirectPartijValues>& partijen,
                                  const QList<Money>& partijPrijzen)
{
    return totalsOf(note, partijen, &partijPrijzen);
}

Money DirectCents(const Money& amount)
{
    // roundedTo(2) gives a whole number of hundredths, as DirectPriceText also reads it; times
    // Scale / 100 makes raw units again.
    return Money::fromRaw(amount.roundedTo(2) * (Money::Scale / 100));
}

DirectDocumentAmounts DirectDocumentAmountsOf(const DirectNoteValues& note, const DirectTotals& t)
{
    DirectDocumentAmounts d;
    for (const Money& p : t.partijPrijzen) {
        // Each partij price is rounded before summing, so the goods total equals the sum of the
        // printed lines, which can differ from rounding the unrounded total.
        d.partijPrijzen.append(DirectCents(p));
        d.goods += d.partijPrijzen.last();
    }
    d.fustPrices = t.fustPrices;
    for (const auto& [count, price] : t.fustPrices)
        d.fust += DirectCents(price * count);
    d.arbeid = DirectCents(t.arbeid);
    d.overig = DirectCents(t.overig);
    const auto withVat = [](const Money& base, const Money& rate, Money& vat, Money& incl) {
        // VAT is rounded on the already rounded base, and incl is that base plus the rounded VAT.
        vat = DirectCents(base.percent(rate));
        incl = base + vat;
    };
    withVat(d.goods, note.btwPerc, d.goodsBtw, d.goodsIncl);
    withVat(d.fust, note.fustBtwPerc, d.fustBtw, d.fustIncl);
    withVat(d.arbeid, note.arbeidBtwPerc, d.arbeidBtw, d.arbeidIncl);
    withVat(d.overig, note.overigBtwPerc, d.overigBtw, d.overigIncl);
    d.subtotalIncl = d.goodsIncl + d.fustIncl + d.arbeidIncl + d.overigIncl;
    // The levy is taken from the rounded goods and added after the VAT-inclusive subtotal.
    d.levy = DirectCents(d.goods.percent(note.vakhefPerc));
    d.total = d.subtotalIncl + d.levy;
    d.units = t.units;
    d.containers = t.containers;
    return d;
}

QString DirectPriceText(const Money& price)
{
    static const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    const qint64 raw = price.raw();
    // The raw value's trailing zeros choose the decimals: ending in 00 shows two, in 0 three,
    // otherwise four.
    const int places = raw % 100 == 0 ? 2 : (raw % 10 == 0 ? 3 : 4);
    // The Dutch locale writes a decimal comma, as in "€ 1,50".
    return QStringLiteral("\u20ac ") + dutch.toString(double(price.roundedTo(places)) / std::pow(10.0, places), 'f', places);
}

QString DirectFustLine(const DirectDocumentAmounts& d)
{
    if (d.fustPrices.isEmpty())
        return {};
    QStringList parts;
    for (const auto& [count, price] : d.fustPrices)
        parts << QStringLiteral("%1 x %2").arg(count).arg(DirectPriceText(price));
    // Gives for example "3 x € 1,50 + 2 x € 0,75 = € 6,00".
    return parts.join(QStringLiteral(" + ")) + QStringLiteral(" = ") + DirectPriceText(DirectCents(d.fust));
}

DirectNoteValues ReadDirectNoteValues(Dataset& note)
{
    // Percentages are read as Money too, so they keep the same fixed-point precision.
    auto money = [&](const char* name) { return note.fieldByName(QLatin1String(name)).asMoney(); };
    DirectNoteValues v;
    v.abType = note.fieldByName(QStringLiteral("ABTYPE")).asInt();
    v.rekenEenheid = note.fieldByName(QStringLiteral("REKENEENHEID")).asInt();
    v.fustenPerKar = note.fieldByName(QStringLiteral("FUSTENPERKAR")).asInt();
    v.fustPrijs = money("FUSTPRIJS");
    v.arbeidsPrijs = money("ARBEIDSPRIJS");
    v.overigPrijs = money("OVERIGPRIJS");
    v.btwPerc = money("BTWPERC");
    v.fustBtwPerc = money("FUSTBTWPERC");
    v.arbeidBtwPerc = money("ARBEIDBTWPERC");
    v.overigBtwPerc = money("OVERIGBTWPERC");
    v.vakhefPerc = money("VAKHEFPERC");
    return v;
}

DirectPartijValues ReadDirectPartijValues(Dataset& partijen)
{
    DirectPartijValues p;
    p.fustCount = partijen.fieldByName(QStringLiteral("FUSTCOUNT")).asInt();
    p.aantalPerFust = partijen.fieldByName(QStringLiteral("AANTALPERFUST")).asInt();
    p.perBos = partijen.fieldByName(QStringLiteral("PERBOS")).asInt();
    p.bbPrijs = partijen.fieldByName(QStringLiteral("BBPRIJS")).asMoney();
    // Without the PFUSTPRIJS column, or with a null in it, the partij has no own fust price.
    if (partijen.fieldIndex(QStringLiteral("PFUSTPRIJS")) >= 0) {
        const kv::db::Field own = partijen.fieldByName(QStringLiteral("PFUSTPRIJS"));
        if (!own.isNull())
            p.pFustPrijs = own.asMoney();
    }
    return p;
}

DirectTotals ApplyDirectTotals(Dataset& note, Dataset& partijen)
{
    const DirectNoteValues values = ReadDirectNoteValues(note);
    // The cursor position is remembered for the guard below.
    const kv::db::Bookmark current = partijen.bookmark();
    struct Restore
    {
        Dataset& ds;
        const kv::db::Bookmark& mark;
        // Runs on every exit, an exception halfway included: a row left in edit or insert is
        // cancelled and the cursor returns to the remembered row. Errors in this cleanup are
        // swallowed so they cannot replace the first exception.
        ~Restore()
        {
            try {
                if (ds.state() == kv::db::DatasetState::Edit || ds.state() == kv::db::DatasetState::Insert)
                    ds.cancel();
                if (mark.isValid())
                    ds.gotoBookmark(mark);
            } catch (...) {
            }
        }
    } restore{partijen, current};

    QList<DirectPartijValues> rows;
    // All rows are read before any is written, since the totals need every partij.
    for (partijen.first(); !partijen.eof(); partijen.next())
        rows.append(ReadDirectPartijValues(partijen));
    const DirectTotals totals = CalculateDirectTotals(values, rows);
    int i = 0;
    // The second pass relies on the rows coming in the same order as the first, so index i matches
    // the computed price.
    for (partijen.first(); !partijen.eof(); partijen.next(), ++i) {
        partijen.edit();
        partijen.fieldByName(QStringLiteral("PARTIJPRIJS")).setValue(totals.partijPrijzen.at(i).toVariant());
        partijen.post();
    }
    return totals;
}

void ApplyDirectSalesUnitKind(Dataset& note, Dataset& partijen)
{
    // The note is left in edit; posting it is up to the caller.
    if (!note.isEditing())
        note.edit();
    // One cart, and FUSTENPERKAR is raised to at least 1 so every partij gets a positive count.
    note.fieldByName(QStringLiteral("NWAGENS")).setValue(1);
    if (note.value(QStringLiteral("FUSTENPERKAR")).toInt() <= 0)
        note.fieldByName(QStringLiteral("FUSTENPERKAR")).setValue(1);
    const int units = note.value(QStringLiteral("FUSTENPERKAR")).toInt();
    // Without an open partij dataset only the note changes.
    if (!partijen.isActive())
        return;
    // Controls stay disabled during the row walk and are enabled again on both the normal and the
    // exception path.
    partijen.disableControls();
    try {
        // A row being edited with no positive fust count gets 1 first, so posting it does not
        // store zero.
        if (partijen.isEditing() && partijen.value(QStringLiteral("FUSTCOUNT")).toInt() <= 0)
            partijen.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(1);
        // A lone new row in insert stays in insert and keeps its own count; otherwise the pending
        // row is posted and every row gets FUSTENPERKAR as its fust count.
        if (partijen.state() != kv::db::DatasetState::Insert || partijen.recordCount() > 1) {
            if (partijen.isEditing())
                partijen.post();
            for (partijen.first(); !partijen.eof(); partijen.next()) {
                partijen.edit();
                partijen.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(units);
                partijen.post();
            }
            partijen.first();
        }
    } catch (...) {
        partijen.enableControls();
        throw;
    }
    partijen.enableControls();
}

DirectBookingResult BookDirectPurchases(kv::db::Connection& connection, qint64 noteId, const QDate& sellDate,
                                        const DirectNoteValues& note)
{
    DirectBookingResult result;
    struct Row
    {
        qint64 id;
        DirectPartijValues values;
        std::optional<Money> stored;
    };
    QList<Row> rows;
    {
        // The rows are read into memory inside this block, so the statement is done before the
        // writes start.
        kv::db::Statement s(connection, QStringLiteral("SELECT ID, FUSTCOUNT, AANTALPERFUST, PERBOS, BBPRIJS, PFUSTPRIJS, "
                                                       "PARTIJPRIJS FROM AVPARTIJEN WHERE IDAVB = :ID ORDER BY PARTIJNR"));
        s.bind(QStringLiteral("ID"), noteId);
        s.execute();
        while (s.next()) {
            Row r;
            r.id = s.value(0).asInt64();
            r.values.fustCount = s.value(1).asInt();
            r.values.aantalPerFust = s.value(2).asInt();
            r.values.perBos = s.value(3).asInt();
            r.values.bbPrijs = s.value(4).asMoney();
            if (!s.value(6).isNull())
                r.stored = s.value(6).asMoney();
            rows.append(r);
        }
    }
    for (const Row& r : rows) {
        // Old purchases go first; if any remain, the partij is listed in notDeleted and gets no
        // new purchase.
        connection.execute(QStringLiteral("DELETE FROM AANKOPEN WHERE IDPARTIJ = :ID"), {{QStringLiteral("ID"), r.id}});
        if (connection.scalar(QStringLiteral("SELECT COUNT(*) FROM AANKOPEN WHERE IDPARTIJ = :ID"),
                              {{QStringLiteral("ID"), r.id}})
                .toLongLong() > 0) {
            result.notDeleted.append(r.id);
            continue;
        }
        // The booked price is the stored PARTIJPRIJS, not a recomputed one; a partij without one
        // is booked at zero.
        const Money price = r.stored.value_or(Money());
        // The count uses the note values the caller passes.
        const qint64 count = DirectBloemCount(note, r.values);
        try {
            // Price and count are written both as unit and as total values, with AANTALEENHEID and
            // PRIJSEENHEID 1. An invalid sell date becomes NULL, and the time is midnight.
            connection.execute(
                QStringLiteral("INSERT INTO AANKOPEN (IDPARTIJ, AANTALEENHEID, PRIJSEENHEID, VEILDATUM, VEILTIJD, KOPERNR, "
                               "PRIJS, TOTPRIJS, AANTAL, TOTAANTAL, PRODUCTTYPE) VALUES (:IDPARTIJ, 1, 1, :VEILDATUM, "
                               ":VEILTIJD, NULL, :PRIJS, :PRIJS, :AANTAL, :AANTAL, 0)"),
                {{QStringLiteral("IDPARTIJ"), r.id},
                 {QStringLiteral("VEILDATUM"), sellDate.isValid() ? QVariant(sellDate) : QVariant()},
                 {QStringLiteral("VEILTIJD"), QTime(0, 0)},
                 {QStringLiteral("PRIJS"), price.toString()},
                 {QStringLiteral("AANTAL"), count}});
        } catch (const kv::db::DbError&) {
            // A failed insert is recorded and the next partij still goes; a failing delete or
            // count is not caught and stops the booking.
            result.notInserted.append(r.id);
        }
    }
    return result;
}

void ApplyDirectGridEdit(kv::db::Dataset& partijen, const QString& field)
{
    const QString fust = QStringLiteral("FUSTCOUNT");
    const QString carts = QStringLiteral("PNWAGENS");
    const QString perCart = QStringLiteral("PFSTNPERWGN");
    // Field names are compared without regard to case; an edit to any other field changes nothing.
    const bool isFust = field.compare(fust, Qt::CaseInsensitive) == 0;
    const bool isCarts = field.compare(carts, Qt::CaseInsensitive) == 0 || field.compare(perCart, Qt::CaseInsensitive) == 0;
    if (!isFust && !isCarts)
        return;
    if (!partijen.isEditing())
        partijen.edit();
    if (isFust) {
        // A fust count typed directly clears the cart fields so they cannot contradict it.
        partijen.fieldByName(carts).clear();
        partijen.fieldByName(perCart).clear();
    } else {
        const QVariant n = partijen.value(carts);
        const QVariant per = partijen.value(perCart);
        // The fust count follows the carts only when both cart fields are filled: 3 carts of 20
        // give 60.
        if (!n.isNull() && !per.isNull())
            partijen.fieldByName(fust).setValue(n.toLongLong() * per.toLongLong());
    }
    // The row is posted in every case that gets this far.
    partijen.post();
}

QString DirectPartijenFooter(const kv::db::Dataset& partijen, const DirectNoteValues& note)
{
    qint64 fusten = 0;
    qint64 stelen = 0;
    Money prijzen;
    // Rows are read by index through rowValue, which leaves the cursor where it is.
    const int rows = partijen.isActive() ? partijen.recordCount() : 0;
    const int fust = partijen.fieldIndex(QStringLiteral("FUSTCOUNT"));
    const int perFust = partijen.fieldIndex(QStringLiteral("AANTALPERFUST"));
    const int perBos = partijen.fieldIndex(QStringLiteral("PERBOS"));
    const int prijs = partijen.fieldIndex(QStringLiteral("PARTIJPRIJS"));
    // If any of the four columns is missing, the loop never runs and the counts stay 0, while the
    // row count is still shown.
    for (int r = 0; r < rows && fust >= 0 && perFust >= 0 && perBos >= 0 && prijs >= 0; ++r) {
        DirectPartijValues p;
        p.fustCount = partijen.rowValue(r, fust).toLongLong();
        p.aantalPerFust = partijen.rowValue(r, perFust).toLongLong();
        p.perBos = partijen.rowValue(r, perBos).toLongLong();
        fusten += p.fustCount;
        stelen += DirectBloemCount(note, p);
        try {
            // A price that cannot be read as Money is skipped instead of stopping the footer.
            prijzen += Money::fromVariant(partijen.rowValue(r, prijs));
        } catch (const std::exception&) {
        }
    }
    // For example "3 partijen   12 fusten   1200 stelen   Totaal 45", with the total rounded to
    // whole units.
    return QStringLiteral("%1 partijen   %2 fusten   %3 stelen   Totaal %4").arg(rows).arg(fusten).arg(stelen).arg(prijzen.roundedTo(0));
}

std::unique_ptr<kv::db::Dataset> OpenOwnCompanies(kv::db::Connection& connection)
{
    // The caller owns the dataset: read-only, only rows with JQVEILINGNR 0, ordered by number.
    auto companies = std::make_unique<kv::db::Dataset>(connection);
    companies->setTableName(QStringLiteral("AANVOERDERNRS"));
    companies->setServerFilter(QStringLiteral("JQVEILINGNR = 0"));
    companies->setOrderBy(QStringLiteral("AANVOERDERNR"));
    companies->setReadOnly(true);
    companies->open();
    return companies;
}

bool LocateOwnCompany(kv::db::Dataset& companies, const QString& aanvoerdernr)
{
    bool ok = false;
    // A blank or non-numeric number gives false without searching, as does a closed dataset.
    const qint64 number = aanvoerdernr.trimmed().toLongLong(&ok);
    return ok && companies.isActive() && companies.locate({QStringLiteral("AANVOERDERNR")}, {number});
}

EABButtonState DirectEABButtonState(int emailMethod, quint32 statusFlags)
{
    using namespace kv::core;
    EABButtonState s;
    // With method 0, a note already in the EAB outbox cannot be put there again; method 1 mails
    // directly. Every other case, method 0 outside the outbox included, offers the postbox.
    if (emailMethod == 0 && IsInEABOutboxCount(statusFlags)) {
        s.caption = QStringLiteral("Bericht in postbus");
        s.hint = QStringLiteral("Het Nota/Factuur bericht staat reeds in de EAB postbus");
        s.enabled = false;
    } else if (emailMethod == 1) {
        s.caption = QStringLiteral("Ver&zenden");
        s.hint = QStringLiteral("Verzend nota/factuur per e-mail.\r\nGebruik \"EKT naar Postbus\" knop voor verzenden EKT.");
    } else {
        s.caption = QStringLiteral("&Naar Postbus");
        s.hint = QStringLiteral("Maak klaar voor verzenden / zet de nota/factuur in de EAB postbus");
    }
    return s;
}

EABButtonState DirectEKTButtonState(quint32 statusFlags)
{
    using namespace kv::core;
    EABButtonState s;
    // A queued and a failed EKT message both count as being in the postbox and disable the button.
    if (statusFlags & (AVBStatusFlag(StEKTQueued) | AVBStatusFlag(StEKTFailed))) {
        s.caption = QStringLiteral("EKT in postbus");
        s.hint = QStringLiteral("Het EKT bericht staat reeds in de postbus");
        s.enabled = false;
    } else {
        s.caption = QStringLiteral("&EKT naar postbus");
        s.hint = QStringLiteral("Zend EKT (Elektronische Klok Transactie) bericht naar de koper.\r\n(Hiervoor moet EKT "
                                "Email adres zijn ingevuld bij de Afnemer\r\n(Afnemerslijst).");
    }
    return s;
}

QString DirectCalculationError()
{
    return QStringLiteral("Error DL 1\r\nFout in prijzenberekening, geen prijzen berekend");
}

} // namespace kv::supplynotes
