/*
 * Builds the buyer-list report on the scheduled-report base. The constructor fills the band
 * report's column header, detail, row filter and summary bands with drawing lambdas, and prepare
 * lays out one detail band per record of the buyers query. The lambdas hold a pointer to the
 * query, so they read the rows it holds when the report is prepared, and the query must outlive
 * the form. Each band places its cells by walking kColumns left to right and adding every width to
 * x.
 */
#include "core/ui/kopersreport.h"

#include "core/codes/codevalues.h"
#include "platform/db/dataset.h"

#include <QLocale>

namespace kv::core {

namespace {

// One printed column: its heading, the query field it reads, its width in millimetres and whether
// its text is right-aligned.
struct Column
{
    const char* caption;
    const char* field;
    double widthMm;
    bool right;
};

// Landscape A4 leaves about 271 mm between the margins.
const Column kColumns[] = {
    {"Veiling", "JQVEILINGNR", 30, false}, {"ProductType", "PRODUCTTYPE", 26, false},
    {"Kopernr", "KOPERNR", 18, true},       {"Kopernaam", "KOPERNAAM", 70, false},
    {"Opbrengst", "OPBRENGST", 27, true},   {"Per Stuk", "AVGTOTPRIJS", 22, true},
    {"Stuks", "STUKS", 24, true},           {"Aankopen", "AANKOPEN", 20, true},
    {"Fusten", "FUSTEN", 20, true},
};

// Height of each detail band in millimetres, the same for every buyer.
constexpr double kRowMm = 5;

// Replaces only the title; every other field of info passes through unchanged. This is needed
// because the base constructor receives info before the body could change it.
TJQrepForm::Info titled(TJQrepForm::Info info)
{
    info.title = QStringLiteral("Koperslijst");
    return info;
}

} // namespace

// The second base argument is the list text: "Alle Lijsten" when allLists is set, otherwise
// listDescr as given, even when it is empty.
TJQKopersRepForm::TJQKopersRepForm(Info info, db::Dataset& kopers, Options options)
    : TJQSchedRepForm(titled(std::move(info)),
                      options.allLists ? QStringLiteral("Alle Lijsten") : options.listDescr)
    , m_kopers(kopers)
    , m_options(std::move(options))
{
    report::BandReport& r = report();
    const QFont plain(QStringLiteral("Liberation Sans"), 9);
    QFont bold = plain;
    bold.setBold(true);
    // Header band, 7 mm high. Each caption sits in a cell one millimetre narrower than its column
    // so neighbours keep a gap, and a thin line is drawn half a millimetre above the band's
    // bottom.
    r.columnHeader = {7, [bold](report::PageCanvas& c, const QRectF& band, const report::BandContext&) {
                          c.setFont(bold);
                          double x = band.left();
                          for (const Column& col : kColumns) {
                              c.text(QRectF(x, band.top(), col.widthMm - 1, band.height() - 1), QString::fromUtf8(col.caption),
                                     (col.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
                              x += col.widthMm;
                          }
                          c.line(band.bottomLeft() - QPointF(0, 0.5), band.bottomRight() - QPointF(0, 0.5), 0.2);
                      }};
    // A pointer to the member query, captured by the detail and summary lambdas.
    db::Dataset* ds = &m_kopers;
    r.detail = {kRowMm, [ds, plain](report::PageCanvas& c, const QRectF& band, const report::BandContext& ctx) {
                    c.setFont(plain);
                    const QLocale l;
                    double x = band.left();
                    for (const Column& col : kColumns) {
                        const QVariant v = ds->rowValue(ctx.row, ds->fieldIndex(QLatin1String(col.field)));
                        QString text;
                        const QString f = QLatin1String(col.field);
                        // Null values print blank. Auction and product-type numbers become names
                        // through the code lists. Revenue gets 2 decimals and the average price 3,
                        // both in the default locale's format; for example, 1234.5 shows as
                        // "1.234,50" under a Dutch locale.
                        if (v.isNull())
                            text.clear();
                        else if (f == u"JQVEILINGNR")
                            text = VeilingName(v.toInt());
                        else if (f == u"PRODUCTTYPE")
                            text = ProductTypeText(v.toInt());
                        else if (f == u"OPBRENGST")
                            text = l.toString(v.toDouble(), 'f', 2);
                        else if (f == u"AVGTOTPRIJS")
                            text = l.toString(v.toDouble(), 'f', 3);
                        else
                            text = v.toString();
                        c.text(QRectF(x, band.top(), col.widthMm - 1, band.height()), text,
                               (col.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
                        x += col.widthMm;
                    }
                }};
    const std::optional<int> max = m_options.printMax;
    // Rows from index max onward are left out, so with printMax 10 only rows 0 to 9 print. With no
    // maximum, every row prints.
    r.printRow = [max](int row) { return !max || row < *max; };
    const QString maxText = m_options.printMaxText;
    // Summary band, 12 mm high. The buyer count is the query's full record count, so it does not
    // shrink with the print maximum, and maxText is shown as given.
    r.summary = {12, [ds, maxText, bold](report::PageCanvas& c, const QRectF& band, const report::BandContext&) {
                     c.setFont(bold);
                     c.line(band.topLeft() + QPointF(0, 0.5), band.topRight() + QPointF(0, 0.5), 0.2);
                     c.text(QRectF(band.left(), band.top() + 2, 90, 5),
                            QStringLiteral("Totaal %1 Kopers").arg(ds->recordCount()));
                     c.text(QRectF(band.left() + 100, band.top() + 2, 90, 5),
                            QStringLiteral("Max. print aantal = ") + maxText);
                 }};
}

report::PreparedReport TJQKopersRepForm::prepare()
{
    // Lays out recordCount rows. Afterwards the query is moved back to its first row, but only
    // when it is open and not empty.
    report::PreparedReport pages = report().prepare(m_kopers.recordCount());
    if (m_kopers.isActive() && m_kopers.recordCount() > 0)
        m_kopers.first();
    return pages;
}

} // namespace kv::core
