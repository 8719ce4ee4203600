/*
 * Defines the columns of the main window's two grids: the aanvoerbrieven (notes) grid and the
 * partijen grid. Small helpers build a column from a field, caption and width (80 by default),
 * right-align it, or format it with the data module's display text. Several notes columns turn
 * codes into text using other fields of the same row, read from the list dataset. Each define
 * method hands the grid its complete column list through setColumns, and only the notes grid shows
 * a footer.
 */
#include "core/ui/mainwindow.h"

#include "core/codes/codevalues.h"
#include "core/dmod/aflevdmod.h"
#include "core/notes/partijrules.h"
#include "core/ui/statusicons.h"
#include "platform/db/dataset.h"
#include "platform/ui/grid/datagrid.h"

namespace kv::core {

namespace {

// With no caption given, the column's caption stays empty; the width defaults to 80.
ui::GridColumn col(const QString& field, const QString& caption = {}, int width = 80)
{
    ui::GridColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    return c;
}

// Right-aligns the column horizontally and centres it vertically; it is used for numeric columns.
ui::GridColumn right(ui::GridColumn c)
{
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// A column whose values show as the data module displays that field.
ui::GridColumn displayed(ui::GridColumn c)
{
    // The field name is copied so the formatter does not depend on the column it was built from.
    // When DisplayText has no text for a value, the value's own string is shown instead.
    const QString field = c.field;
    c.format = [field](const QVariant& v) { return AflevDMod::DisplayText(field, v).value_or(v.toString()); };
    return c;
}

} // namespace

void TJQaflevform::defineNotesColumns()
{
    std::vector<ui::GridColumn> columns;
    // The status column shows only an icon drawn by StatusIconDelegate. Its format returns an
    // empty string, so no text appears behind the icon. Its footer shows a count through "%1
    // aanvoerbrieven".
    ui::GridColumn status = col(QStringLiteral("Status"), {}, 122);
    status.delegate = new StatusIconDelegate;
    status.format = [](const QVariant&) { return QString(); };
    status.summary = ui::SummaryKind::Count;
    status.summaryFormat = QStringLiteral("%1 aanvoerbrieven");
    columns.push_back(status);
    columns.push_back(col(QStringLiteral("ABvolgnr")));
    columns.push_back(col(QStringLiteral("SellDate")));
    // The wagon column is 50 wide, right-aligned, and sums its values in the footer.
    ui::GridColumn wagens = right(col(QStringLiteral("Nwagenscount"), QStringLiteral("Wgns"), 50));
    wagens.summary = ui::SummaryKind::Sum;
    columns.push_back(wagens);
    // Codes show their texts; sale type and delivery kind depend on the row's auction.
    db::Dataset* list = &m_aflev.tbListAVbrieven();
    // Reads another field of the same row from the list dataset as an int. The dataset pointer is
    // taken once and captured by value.
    auto rowInt = [list](int row, const char* field) {
        return list->rowValue(row, list->fieldIndex(QLatin1String(field))).toInt();
    };
    // rowFormat receives the row number as well as the value, which lets a column's text depend on
    // other fields of that row.
    auto coded = [](ui::GridColumn c, std::function<QString(int, const QVariant&)> text) {
        c.rowFormat = std::move(text);
        return c;
    };
    // A null sale type shows as empty. Otherwise the text comes from the row's auction number
    // together with the type.
    columns.push_back(coded(col(QStringLiteral("ABtype"), QStringLiteral("Verkoop")), [rowInt](int row, const QVariant& v) {
        return v.isNull() ? QString() : ABtypeText(rowInt(row, "JQVEILINGNR"), v.toInt());
    }));
    columns.push_back(right(col(QStringLiteral("VEILGROEPNR"), QStringLiteral("Veilgr"), 50)));
    // The delivery kind has no null check. Its text depends on the row's auction number, its
    // ABTYPE and the value itself.
    columns.push_back(coded(col(QStringLiteral("Aanvoertype"), QStringLiteral("Aanvoer")), [rowInt](int row, const QVariant& v) {
        return AanvoertypeText(rowInt(row, "JQVEILINGNR"), rowInt(row, "ABTYPE"), v.toInt());
    }));
    columns.push_back(col(QStringLiteral("Monsterpartij")));
    columns.push_back(col(QStringLiteral("RelatedAVBnr"), QStringLiteral("Hoort bij")));
    columns.push_back(coded(col(QStringLiteral("JQVEILINGNR"), QStringLiteral("Veiling")), [](int, const QVariant& v) {
        return v.isNull() ? QString() : VeilingName(v.toInt());
    }));
    columns.push_back(coded(col(QStringLiteral("VeilVestNr"), QStringLiteral("Vestiging")), [](int, const QVariant& v) {
        return v.isNull() ? QString() : VestigingCode(v.toInt());
    }));
    columns.push_back(col(QStringLiteral("Kopernaam"), {}, 120));
    columns.push_back(coded(col(QStringLiteral("ProductType"), QStringLiteral("Producttype")), [](int, const QVariant& v) {
        return v.isNull() ? QString() : ProductTypeText(v.toInt());
    }));
    columns.push_back(right(col(QStringLiteral("AANVOERDERNR"), QStringLiteral("Aanvoerdernr."))));
    columns.push_back(col(QStringLiteral("CarrierNameLU"), QStringLiteral("Transport"), 120));
    columns.push_back(col(QStringLiteral("ConnectCarNameLU"), QStringLiteral("Vervolgtransport"), 120));
    columns.push_back(col(QStringLiteral("BBZELFBESTELD"), QStringLiteral("BBZelfbesteld")));
    columns.push_back(col(QStringLiteral("EenKoop"), QStringLiteral("Eenkoop")));
    columns.push_back(col(QStringLiteral("Zelfkeuren")));
    columns.push_back(coded(col(QStringLiteral("LADINGDRAGER"), QStringLiteral("Ladingdrager")), [](int, const QVariant& v) {
        return v.isNull() ? QString() : LadingdragerText(v.toInt());
    }));
    columns.push_back(right(col(QStringLiteral("FUSTENPERKAR"), QStringLiteral("GP Fstn/Kar"))));
    columns.push_back(right(col(QStringLiteral("FUSTENRESTKAR"), QStringLiteral("GP Fstn Restkar"))));
    columns.push_back(right(col(QStringLiteral("LEGBORDENPERKAR"), QStringLiteral("Legb./Kar"))));
    columns.push_back(right(col(QStringLiteral("LEGBORDENRESTKAR"), QStringLiteral("Legb./Restkar"))));
    columns.push_back(right(col(QStringLiteral("AVBsGeprint"), QStringLiteral("Geprint"))));
    columns.push_back(col(QStringLiteral("DELIVERYDATETIME"), QStringLiteral("Afleverdatum/tijd"), 120));
    // The column list is moved into the grid, replacing any columns it had; the footer carries the
    // count and sum summaries.
    m_notesGrid->setColumns(std::move(columns));
    m_notesGrid->setFooterVisible(true);
}

void TJQaflevform::definePartijenColumns()
{
    std::vector<ui::GridColumn> columns;
    columns.push_back(right(col(QStringLiteral("Partijnr"), QStringLiteral("Pnr"), 40)));
    columns.push_back(col(QStringLiteral("ProductNaam"), QStringLiteral("Product"), 160));
    columns.push_back(right(col(QStringLiteral("PRODUCTCODE"), QStringLiteral("Code"), 60)));
    columns.push_back(col(QStringLiteral("BoekBatchNo"), QStringLiteral("Inzet")));
    columns.push_back(right(col(QStringLiteral("PartijPrijs"))));
    columns.push_back(right(col(QStringLiteral("BloemCount"), QStringLiteral("Aantal Stuks"))));
    columns.push_back(right(col(QStringLiteral("FustCount"), QStringLiteral("Fusten"))));
    columns.push_back(right(col(QStringLiteral("Aantalperfust"), QStringLiteral("per fust"))));
    ui::GridColumn stemPrice = right(col(QStringLiteral("BloemPrijs"), QStringLiteral("Stuksprijs")));
    // Stem prices are formatted by StemPriceText instead of the plain value text.
    stemPrice.format = StemPriceText;
    columns.push_back(stemPrice);
    columns.push_back(right(col(QStringLiteral("EDAavgveilingprice"), QStringLiteral("Gem.veiling"))));
    columns.push_back(right(col(QStringLiteral("BBprijs"), QStringLiteral("BB prijs"))));
    columns.push_back(right(col(QStringLiteral("EDAQty"))));
    // The unit and error columns show the data module's display text for their codes.
    columns.push_back(displayed(col(QStringLiteral("EDAQtyUnit"))));
    columns.push_back(displayed(col(QStringLiteral("EDAQtyError"))));
    columns.push_back(right(col(QStringLiteral("Fustcode"))));
    columns.push_back(col(QStringLiteral("Keurcode1")));
    columns.push_back(col(QStringLiteral("Keurcode2")));
    columns.push_back(col(QStringLiteral("InfoCode")));
    columns.push_back(col(QStringLiteral("Pka")));
    columns.push_back(col(QStringLiteral("Pkb")));
    columns.push_back(col(QStringLiteral("Pkc")));
    columns.push_back(col(QStringLiteral("ServiceCode")));
    columns.push_back(col(QStringLiteral("BBordernr")));
    columns.push_back(col(QStringLiteral("Opm"), {}, 160));
    columns.push_back(col(QStringLiteral("ErrorMessages"), {}, 160));
    columns.push_back(col(QStringLiteral("EDAmessages"), {}, 160));
    // No footer is switched on for the partijen grid.
    m_partijenGrid->setColumns(std::move(columns));
}

} // namespace kv::core
