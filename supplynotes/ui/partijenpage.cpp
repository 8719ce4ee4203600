/*
 * Shows the host's partijen dataset as an editable grid, with a navigator bar of insert, delete,
 * post and cancel actions above it. Private::columns describes the grid as column definitions of
 * two cells each, and RecordRowsModel spreads each record over two grid rows, so record r fills
 * rows 2r and 2r+1. The grid's current cell and the dataset's current record follow each other
 * through currentChanged, moveTo and followDataset, and every row change in the dataset runs the
 * host's follow-cart numbering. Whether a column shows is kept in two sets, hidden columns and
 * hidden bands, which applyHidden combines. The public setters change those sets, the column
 * definitions and the pick lists after construction.
 */
#include "supplynotes/ui/notetabs.h"

#include "core/codes/picklists.h"
#include "core/dmod/aflevdmod.h"
#include "core/settings/notekeys.h"
#include "platform/db/cancellable.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/grid/bandheader.h"
#include "platform/ui/grid/numberfit.h"
#include "platform/ui/itemeditors.h"
#include "platform/ui/navigatorbar.h"
#include "supplynotes/notefields.h"
#include "supplynotes/ui/notecontrols.h"
#include "supplynotes/ui/notegrid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScopeGuard>
#include <QSet>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kv::supplynotes {

using kv::db::Dataset;
using kv::db::DbError;

namespace {

const char* const kGeneralHint = "Betekenis koppen: voor schuine streep = 1e regel,\r\nna schuine streep = 2e regel "
                                 "(\"titel 1e regel/titel 2e regel\")";
// Used by both column definitions of one band, so they carry the same caption.
const char* const kFustBand = "Kosten fust/arbeid";

// Plain editable cell. When no hint is given, the field name serves as the hint, so
// textCell("PRIJS_AP") has the hint "PRIJS_AP".
GridCell textCell(const QString& field, const QString& hint = {})
{
    GridCell c;
    c.field = field;
    c.hint = hint.isEmpty() ? field : hint;
    return c;
}

// Shown but never edited: it is read-only and has no editor, yet it stays bound to its field.
GridCell readOnlyCell(const QString& field, const QString& hint = {})
{
    GridCell c = textCell(field, hint);
    c.readOnly = true;
    c.editor = CellEditor::None;
    return c;
}

// Fills the unused row of a two-row column; it has no field and no editor.
GridCell emptyCell()
{
    GridCell c;
    c.editor = CellEditor::None;
    return c;
}

// Fixed text in place of a field value, not editable.
GridCell labelCell(const QString& label)
{
    GridCell c;
    c.label = label;
    c.editor = CellEditor::None;
    return c;
}

// Editable cell whose value is picked from a list. The items function is stored rather than
// called, so the list is built when the model asks for it, not when the column is defined.
GridCell listCell(const QString& field, std::function<PickList()> items, const QString& hint = {})
{
    GridCell c = textCell(field, hint);
    c.editor = CellEditor::List;
    c.items = std::move(items);
    return c;
}

// Each item is shown whole and stored as its first keyLength characters, trimmed; with keyLength
// 1, an item "B rest" stores "B".
PickList leadingItems(const QStringList& items, int keyLength)
{
    PickList list;
    for (const QString& item : items)
        list.append({item, item.left(keyLength).trimmed()});
    return list;
}

// Each item is stored as its first three characters. Items starting with 865 get a fixed text in
// place of their own, worded differently for the second keurcode column, and still store 865.
PickList keurcodeItems(bool second)
{
    PickList list;
    for (QString item : kv::core::KeurcodeItems()) {
        if (item.startsWith(QStringLiteral("865")))
            item = second ? QStringLiteral("865 ongelijk doosgewicht") : QStringLiteral("865 ongelijk van doosgewicht");
        list.append({item, item.left(3)});
    }
    return list;
}

} // namespace

// Page state behind the d pointer: the widgets and actions made in the constructor, the flags that
// drive updateNavigator, the lazily filled country and product caches, and the sets of hidden
// columns and bands.
struct PartijenPage::Private
{
    NoteEditorHost& host;
    kv::ui::NavigatorBar* navigator = nullptr;
    QAction* insertAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* postAction = nullptr;
    QAction* cancelAction = nullptr;
    QTableView* grid = nullptr;
    RecordRowsModel* model = nullptr;
    // Set through setNumbersEditable and setDeletingAllowed. Insert and delete are hidden unless
    // numbersEditable is set, and delete is also hidden unless deletingAllowed is set.
    bool numbersEditable = true;
    bool deletingAllowed = true;
    // True while dataChanged runs the follow-cart numbering, so the row signals that numbering
    // raises don't start it again.
    bool filling = false;
    // The navigator's natural width at construction, the base that setNavigatorWidthFactor scales.
    int navigatorWidth = 0;
    // Country rows, code first and name second, read once from the connection. countriesLoaded
    // stays false while there is no connection, so a later opening of the list tries again.
    QList<QStringList> countries;
    bool countriesLoaded = false;
    // A column shows when neither it nor its band is hidden.
    QSet<int> hiddenColumns;
    QSet<int> hiddenBands;

    explicit Private(NoteEditorHost& h) : host(h) {}

    kv::core::AflevDMod* aflev() const { return host.environment().aflev; }
    Dataset& partijen() const { return host.partijen(); }

    // Errors go to the host's dialogs; when the host has no dialogs, the message is dropped.
    void reportError(const QString& message) const
    {
        if (kv::ui::Dialogs* dialogs = host.environment().dialogs)
            dialogs->error(message);
    }

    // Every product by name: the data module's list, kept as items while it stays.
    PickList productItems();
    // The list the items were last built from; productItems rebuilds productsKept only when the
    // data module hands back a different list.
    QList<QStringList> productsMade;
    PickList productsKept;

    std::vector<GridColumnDef> columns();
    void updateNavigator();
    void followDataset();
    void dataChanged();
    void setColumnHidden(int column, bool hidden);
    void applyHidden(int column) const;
    void showSortColumn(int n, bool visible);
    bool sortColumnVisible(int n) const;
    QList<int> visibleColumns() const;
    void run(const std::function<bool()>& action);
};

// Reads the product lists behind a progress shown by the host's dialogs, or by Dialogs::current()
// when the host has none. Without a data module, or on any error, the list is empty.
PickList PartijenPage::Private::productItems()
{
    kv::core::AflevDMod* a = aflev();
    if (!a)
        return {};
    const kv::settings::TYqRegistry* reg = host.environment().reg;
    // Without a registry, every product is listed, not only the active ones.
    const bool activeOnly = reg && reg->read(keys::ActiveArtikelCodesOnly);
    kv::ui::Dialogs* dialogs = host.environment().dialogs;
    kv::ui::Dialogs& shown = dialogs ? *dialogs : kv::ui::Dialogs::current();
    std::unique_ptr<kv::Progress> progress = shown.createProgress(QStringLiteral(" Moment, inlezen...."));
    progress->setRange(0, 0);
    // The guard hides the progress on every return, the error path included.
    const auto hide = qScopeGuard([&progress] { progress->hide(); });
    QList<QStringList> byName;
    try {
        byName = a->productLists(activeOnly, *progress).byName;
    } catch (const kv::db::DbError& e) {
        // Stopped: the list comes at the next opening.
        if (!kv::db::isCancelError(e))
            reportError(kv::db::userMessage(e));
        return {};
    }
    // The cache is matched on the list's data pointer and size. A list that shares its data with
    // the last one reuses the items already built; any other list is converted anew.
    if (byName.constData() != productsMade.constData() || byName.size() != productsMade.size()) {
        PickList items;
        items.reserve(byName.size());
        for (const QStringList& p : byName)
            items.append({p.value(0), QVariant(p.value(1).toInt())});
        productsMade = byName;
        productsKept = items;
    }
    return productsKept;
}

// Each definition is one grid column: a band caption, two cells for the first and second grid row
// of a record, and a minimum width of 70 unless given. Definitions with the same caption are sized
// together by the constructor as one band.
std::vector<GridColumnDef> PartijenPage::Private::columns()
{
    // The lambdas capture this pointer rather than copies of its state, so each list reads the
    // data module as it is when the list is asked for.
    auto* self = this;
    auto band = [](const QString& caption, std::vector<GridCell> cells, int width = 70) {
        return GridColumnDef{caption, std::move(cells), width, QString()};
    };

    // Quick codes from the data module, each shown and stored as itself; the list is empty without
    // a data module.
    GridCell snelcode = listCell(QStringLiteral("SNELCODE"), [self] {
        PickList list;
        if (kv::core::AflevDMod* a = self->aflev())
            for (const QString& code : a->SnelcodeList())
                list.append({code, code});
        return list;
    }, QStringLiteral("Snelcode"));

    // Both cells of this column edit PRODUCTCODE: the top one picks by name and displays
    // ProductNaam, and the bottom one takes the number directly.
    GridCell product = listCell(QStringLiteral("PRODUCTCODE"), [self] { return self->productItems(); },
                                QStringLiteral("PRODUCTNAAM"));
    product.displayField = QStringLiteral("ProductNaam");

    GridCell productCode = textCell(QStringLiteral("PRODUCTCODE"), QStringLiteral("Productcode"));
    productCode.editor = CellEditor::Number;

    // Each entry shows code and name, plus the formatted price when the table has a PRIJS field
    // holding a value; the stored value is the code alone. The container table is opened on first
    // use.
    GridCell fustcode = listCell(QStringLiteral("FUSTCODE"), [self] {
        PickList list;
        kv::core::AflevDMod* a = self->aflev();
        if (!a)
            return list;
        Dataset& fust = a->tbAflevFust();
        if (!fust.isActive())
            fust.open();
        const int code = fust.fieldIndex(QStringLiteral("FUSTCODE"));
        const int name = fust.fieldIndex(QStringLiteral("FUSTNAAM"));
        const int prijs = fust.fieldIndex(QStringLiteral("PRIJS"));
        for (int r = 0; r < fust.recordCount(); ++r) {
            const QVariant price = prijs >= 0 ? fust.rowValue(r, prijs) : QVariant();
            QString text = kv::db::Value(fust.rowValue(r, code)).asString() + QStringLiteral("  ")
                + kv::db::Value(fust.rowValue(r, name)).asString();
            if (!price.isNull())
                text += QStringLiteral("  ") + FormatPrice(price.toDouble());
            list.append({text, fust.rowValue(r, code)});
        }
        return list;
    }, QStringLiteral("Fustcode"));
    // A container code may be typed that is not (yet) in the container table.
    fustcode.listEditable = true;
    // After a container code is written, ApplyFustPrice puts its price into the partij, but only
    // when a PFUSTPRIJS column exists and is showing; while that column is hidden, the price is
    // left alone.
    fustcode.written = [self](const QVariant& value) {
        kv::core::AflevDMod* a = self->aflev();
        const int column = self->model->columnOfField(QStringLiteral("PFUSTPRIJS"));
        if (!a || column < 0 || self->grid->isColumnHidden(column))
            return;
        ApplyFustPrice(self->partijen(), a->tbAflevFust(), value);
    };

    std::vector<GridColumnDef> cols;
    cols.push_back(band(QStringLiteral("Ptij/Snelcode"),
                        {readOnlyCell(QStringLiteral("PARTIJNR"), QStringLiteral("Partijnr")), snelcode}, 80));
    {
        GridCell herkomst = textCell(QStringLiteral("HERKOMSTPARTIJ"), QStringLiteral("HerkomstPartij"));
        cols.push_back(band(QStringLiteral("Product/Code"), {product, productCode}, 160));
        // The second Product/Code column pairs an empty top cell with HERKOMSTPARTIJ, which the
        // constructor hides at start.
        cols.push_back(band(QStringLiteral("Product/Code"), {emptyCell(), herkomst}, 60));
    }
    cols.push_back(band(QStringLiteral("Kleur/per Bos"),
                        {textCell(QStringLiteral("KLEUR"), QStringLiteral("Kleur")),
                         textCell(QStringLiteral("PERBOS"), QStringLiteral("PERBOS"))}));
    {
        // The constructor hides every column of the Inzet band at start.
        GridCell batchName = readOnlyCell(QStringLiteral("BOEKBATCHNAAM"), QStringLiteral("Naam broeischema inzet"));
        cols.push_back(band(QStringLiteral("Inzet"),
                            {textCell(QStringLiteral("BOEKBATCHNO"), QStringLiteral("Inzet nummer broeischema")),
                             batchName}));
    }
    cols.push_back(band(QStringLiteral("Wgns Fst/Wgn"),
                        {textCell(QStringLiteral("PNWAGENS"), QStringLiteral("PNWAGENS")),
                         textCell(QStringLiteral("PFSTNPERWGN"), QStringLiteral("PFSTNPERWGN"))}));
    cols.push_back(band(QStringLiteral("Fstn/code"),
                        {textCell(QStringLiteral("FUSTCOUNT"), QStringLiteral("Aantal fusten deze partij")), fustcode}));
    cols.push_back(band(QStringLiteral("Per fst/Tot."),
                        {textCell(QStringLiteral("AANTALPERFUST"), QStringLiteral("Aantal per fust")),
                         readOnlyCell(QStringLiteral("AantalEenh"), QStringLiteral("Totaal aantal deze partij"))}));
    // Four columns, SK1 to SK4, share one band caption. Each shows its description read-only above
    // an editable value, and UpdateSortColumns shows each one only when partijen fill it.
    for (int n = 1; n <= 4; ++n) {
        GridCell value = listCell(QStringLiteral("SK%1VALUE").arg(n), [self] {
            PickList list;
            kv::core::AflevDMod* a = self->aflev();
            if (!a)
                return list;
            Dataset& values = a->tbSKvalues();
            if (!values.isActive())
                values.open();
            const int v = values.fieldIndex(QStringLiteral("SKVALUE"));
            const int descr = values.fieldIndex(QStringLiteral("SKVALUEDESCR"));
            for (int r = 0; r < values.recordCount(); ++r) {
                const QString code = kv::db::Value(values.rowValue(r, v)).asString();
                list.append({code + QStringLiteral("  ") + kv::db::Value(values.rowValue(r, descr)).asString(), code});
            }
            return list;
        }, QStringLiteral("SK%1value").arg(n));
        value.listEditable = true;
        // Before editing, the shared tbSKvalues table is opened if needed and its filter is set
        // for this SK number, which n, captured by value, selects.
        value.editStarting = [self, n] {
            if (kv::core::AflevDMod* a = self->aflev()) {
                if (!a->tbSKvalues().isActive())
                    a->tbSKvalues().open();
                a->SetSKvaluesFilter(self->partijen(), QStringLiteral("SK%1value").arg(n));
            }
        };
        cols.push_back(band(QStringLiteral("Sorteerkenmerken"),
                            {readOnlyCell(QStringLiteral("SK%1omschr").arg(n)), value}, 90));
    }
    // Keurkenmerken spans four columns: a label column naming both rows, then PKA over KEURCODE1,
    // PKB over KEURCODE2, and PKC over an empty cell.
    cols.push_back(band(QStringLiteral("Keurkenmerken"), {labelCell(QStringLiteral("PosA/B/C:")),
                                                          labelCell(QStringLiteral("Keurcode1/2:"))}, 95));
    cols.push_back(band(QStringLiteral("Keurkenmerken"),
                        {listCell(QStringLiteral("PKA"), [] { return leadingItems(kv::core::PositieAItems(), 1); },
                                  QStringLiteral("Pka")),
                         listCell(QStringLiteral("KEURCODE1"), [] { return keurcodeItems(false); },
                                  QStringLiteral("Keurcode1"))}, 50));
    cols.push_back(band(QStringLiteral("Keurkenmerken"),
                        {listCell(QStringLiteral("PKB"), [] { return leadingItems(kv::core::PositieBItems(), 1); },
                                  QStringLiteral("Pkb")),
                         listCell(QStringLiteral("KEURCODE2"), [] { return keurcodeItems(true); },
                                  QStringLiteral("Keurcode2"))}, 50));
    cols.push_back(band(QStringLiteral("Keurkenmerken"),
                        {listCell(QStringLiteral("PKC"), [] { return leadingItems(kv::core::PositieCItems(), 1); },
                                  QStringLiteral("Pkc")),
                         emptyCell()}, 40));
    {
        GridCell voorb = textCell(QStringLiteral("VOORBEHMIDDEL"), QStringLiteral("Voorbehmiddel"));
        // At most three characters.
        voorb.maxLength = 3;
        cols.push_back(band(QStringLiteral("Srv.code/Voorb."),
                            {textCell(QStringLiteral("SERVICECODE"), QStringLiteral("Servicecode")), voorb}));
    }
    {
        GridCell bbprijs = textCell(QStringLiteral("BBPRIJS"), QStringLiteral("BBprijs"));
        bbprijs.priceFormat = true;
        cols.push_back(band(QStringLiteral("Prijs/Tot."),
                            {bbprijs, readOnlyCell(QStringLiteral("PARTIJPRIJS"), QStringLiteral("PartijPrijs"))}));
        // setPriceColumnsVisible shows or hides these three PRIJS columns together.
        cols.push_back(band(QStringLiteral("Prijs/Tot."), {textCell(QStringLiteral("PRIJS_AP")),
                                                           textCell(QStringLiteral("PRIJS_NE"))}));
        cols.push_back(band(QStringLiteral("Prijs/Tot."), {emptyCell(), textCell(QStringLiteral("PRIJS_PRO"))}));
    }
    {
        GridCell order = textCell(QStringLiteral("BBORDERNR"), QStringLiteral("BBordernr"));
        order.editor = CellEditor::Mask26;
        GridCell buyerOrder = textCell(QStringLiteral("BBKOPERORDNR"), QStringLiteral("BBkoperordnr"));
        buyerOrder.editor = CellEditor::Mask26;
        cols.push_back(band(QStringLiteral("Ordnrs.FHC-BB/Koper"), {order, buyerOrder}, 120));
    }
    cols.push_back(band(QStringLiteral("Product Identif."), {textCell(QStringLiteral("PIA_CC")),
                                                             textCell(QStringLiteral("PIA_UA"))}));
    cols.push_back(band(QStringLiteral("Product Identif."), {textCell(QStringLiteral("PIA_IN")),
                                                             textCell(QStringLiteral("PRODUCTNAAM_ALT"))}, 100));
    cols.push_back(band(QStringLiteral("Product Identif."), {textCell(QStringLiteral("PIA_SA")), emptyCell()}));
    {
        // Countries are read once, on the first opening of the list while a connection exists, and
        // are then served from the cache; each is shown as code and name and stored as its code.
        GridCell country = listCell(QStringLiteral("COUNTRYOFORIGINCODE"), [self] {
            if (!self->countriesLoaded && self->host.environment().connection) {
                self->countries = LoadCountries(*self->host.environment().connection);
                self->countriesLoaded = true;
            }
            PickList list;
            for (const QStringList& row : self->countries)
                list.append({row.value(0) + QStringLiteral("  ") + row.value(1), row.value(0)});
            return list;
        }, QStringLiteral("CountryOfOriginCode"));
        cols.push_back(band(QStringLiteral("Pl.Pasp./Land.v.Herk."),
                            {textCell(QStringLiteral("PLANTENPASPOORTNR"), QStringLiteral("PlantenPasPoortnr")),
                             country}, 100));
    }
    cols.push_back(band(QStringLiteral("<ongebr.>/Aanb.r.ID"),
                        {emptyCell(), textCell(QStringLiteral("AANBODREGELID"), QStringLiteral("AanbodRegelID"))},
                        100));
    cols.push_back(band(QStringLiteral("Transport/Vervolgtransp"),
                        {textCell(QStringLiteral("CARRIER"), QStringLiteral("Carrier")),
                         textCell(QStringLiteral("CONNECTCAR"), QStringLiteral("ConnectCar"))}, 100));
    cols.push_back(band(QStringLiteral("Overslagloc/Eindloc"),
                        {textCell(QStringLiteral("OVERSLAGLOC"), QStringLiteral("OverslagLoc")),
                         textCell(QStringLiteral("DISTRIBUTOR"), QStringLiteral("Distributor"))}, 100));
    {
        // This is the column that the fustcode written hook checks before it applies a price.
        GridCell fustPrijs = textCell(QStringLiteral("PFUSTPRIJS"));
        fustPrijs.priceFormat = true;
        cols.push_back(band(QLatin1String(kFustBand),
                            {fustPrijs, readOnlyCell(QStringLiteral("ArbeidsKosten"), QStringLiteral("Arbeidskosten"))}));
        cols.push_back(band(QLatin1String(kFustBand),
                            {readOnlyCell(QStringLiteral("FustKosten"), QStringLiteral("Fustkosten")), emptyCell()}));
    }
    {
        GridCell beelden = textCell(QStringLiteral("BEELDIRNS"), QStringLiteral("Beeldindentificatienrs"));
        beelden.editor = CellEditor::Memo;
        cols.push_back(band(QStringLiteral("Beeldidentificatienrs"), {beelden, emptyCell()}, 140));
        // The remark is one line (printed and sent as one text): a line edit, left by Return and Tab.
        GridCell opm = textCell(QStringLiteral("OPM"), QStringLiteral("Opm"));
        cols.push_back(band(QStringLiteral("Opmerkingen"), {opm, emptyCell()}, 160));
    }
    return cols;
}

// Visibility follows the page flags alone. Enabling also needs an active dataset that can be
// modified, a non-empty dataset for delete, and an edit in progress for post and cancel.
void PartijenPage::Private::updateNavigator()
{
    Dataset& p = partijen();
    const bool active = p.isActive();
    const bool editing = active && p.isEditing();
    insertAction->setVisible(numbersEditable);
    deleteAction->setVisible(numbersEditable && deletingAllowed);
    insertAction->setEnabled(active && numbersEditable && p.canModify());
    deleteAction->setEnabled(active && numbersEditable && deletingAllowed && !p.isEmpty() && p.canModify());
    postAction->setEnabled(editing);
    cancelAction->setEnabled(editing);
}

// Moves the grid's current cell onto the dataset's current record while keeping the sub-row and
// the column. recNo is 1-based: with recNo 4 (record 3) and the cell at row 5, column 7 (record 2,
// second row), the grid moves to row 3*2+1 = 7, column 7.
void PartijenPage::Private::followDataset()
{
    // The model is rebuilding its rows, so its indexes can't be used yet.
    if (model->isChanging())
        return;
    const int rec = model->dataset()->isActive() ? model->dataset()->recNo() - 1 : -1;
    if (rec < 0)
        return;
    const QModelIndex current = grid->currentIndex();
    // The cell is already on the record, so it stays put and moving within a record never jumps.
    if (current.isValid() && model->recordOf(current) == rec)
        return;
    const int sub = current.isValid() ? current.row() % 2 : 0;
    const int column = current.isValid() ? current.column() : 0;
    // Skips a record that the model has no rows for yet.
    if (rec * 2 + sub < model->rowCount())
        grid->setCurrentIndex(model->index(rec * 2 + sub, column));
}

// Runs the host's follow-cart numbering after a row change, but only while this page's host is the
// active editor.
void PartijenPage::Private::dataChanged()
{
    if (filling || !host.isActiveEditor())
        return;
    // The flag blocks re-entry while the numbering itself changes rows.
    filling = true;
    try {
        host.FillFollowCartNumbers();
    } catch (const DbError& e) {
        reportError(kv::db::userMessage(e));
    }
    filling = false;
}

// A negative column, which is what columnOfField gives for an unknown field, is ignored.
void PartijenPage::Private::setColumnHidden(int column, bool hidden)
{
    if (column < 0)
        return;
    if (hidden)
        hiddenColumns.insert(column);
    else
        hiddenColumns.remove(column);
    applyHidden(column);
}

// A column is hidden when it, or its band, is in a hidden set. The two sets are kept apart, so
// showing a band leaves its own hidden columns hidden.
void PartijenPage::Private::applyHidden(int column) const
{
    grid->setColumnHidden(column, hiddenColumns.contains(column) || hiddenBands.contains(model->bandOf(column)));
}

// Shows or hides both the description and the value of sort feature n.
void PartijenPage::Private::showSortColumn(int n, bool visible)
{
    for (const QString& field : {QStringLiteral("SK%1omschr").arg(n), QStringLiteral("SK%1VALUE").arg(n)})
        setColumnHidden(model->columnOfField(field), !visible);
}

// Read from the grid, so a hidden band also counts as not visible, and a missing field counts as
// hidden.
bool PartijenPage::Private::sortColumnVisible(int n) const
{
    const int c = model->columnOfField(QStringLiteral("SK%1omschr").arg(n));
    return c >= 0 && !grid->isColumnHidden(c);
}

// Logical indices in on-screen order, with hidden columns left out; this is the column set used
// for the clipboard text.
QList<int> PartijenPage::Private::visibleColumns() const
{
    QList<int> list;
    for (int v = 0; v < grid->horizontalHeader()->count(); ++v) {
        const int c = grid->horizontalHeader()->logicalIndex(v);
        if (!grid->isColumnHidden(c))
            list << c;
    }
    return list;
}

// A DbError is reported, and the navigator is updated afterwards in every case; the action's bool
// result is not used.
void PartijenPage::Private::run(const std::function<bool()>& action)
{
    try {
        action();
    } catch (const DbError& e) {
        reportError(kv::db::userMessage(e));
    }
    updateNavigator();
}

// Builds the navigator, the grid and the context menu, then wires the signals once the model and
// actions exist; updateNavigator runs last so the buttons start in the right state.
PartijenPage::PartijenPage(NoteEditorHost& host, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(host))
{
    setObjectName(QStringLiteral("PartijenPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    d->navigator = new kv::ui::NavigatorBar(this);
    d->navigator->setObjectName(QStringLiteral("PartijenNavigator"));
    auto addNav = [this](const char* name, const QString& text, const QString& hint) {
        QAction* a = d->navigator->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        return a;
    };
    d->insertAction = addNav("PartijInsert", QStringLiteral("+"), QStringLiteral("Partij invoegen"));
    d->deleteAction = addNav("PartijDelete", QStringLiteral("-"), QStringLiteral("Partij verwijderen"));
    d->postAction = addNav("PartijPost", QStringLiteral("\u2713"), QStringLiteral("Partij opslaan"));
    d->cancelAction = addNav("PartijCancel", QStringLiteral("\u2717"), QStringLiteral("Wijzigingen annuleren"));
    layout->addWidget(d->navigator, 0, Qt::AlignLeft);
    // Taken before any factor is applied, as the base for setNavigatorWidthFactor.
    d->navigatorWidth = d->navigator->sizeHint().width();

    Dataset& partijen = host.partijen();
    d->grid = new QTableView(this);
    d->grid->setObjectName(QStringLiteral("PartijenGrid"));
    // Two grid rows per record; the grid is the model's parent.
    d->model = new RecordRowsModel(&partijen, 2, d->columns(), d->grid);
    d->grid->setHorizontalHeader(new kv::ui::BandHeader(d->grid));
    d->grid->setModel(d->model);
    d->grid->setItemDelegate(new RecordCellDelegate(d->model, d->grid));
    d->grid->verticalHeader()->hide();
    // Row height is the font height plus 6 pixels.
    d->grid->verticalHeader()->setDefaultSectionSize(d->grid->fontMetrics().height() + 6);
    d->grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    d->grid->setSelectionMode(QAbstractItemView::SingleSelection);
    kv::ui::setCellEditing(d->grid, true);
    d->grid->setToolTip(QString::fromLatin1(kGeneralHint));
    // Every band wide enough for its caption; the sort columns each on their own, as they show one by one.
    for (int c = 0; c < d->model->columnCount(); ++c) {
        const QString band = d->model->columnDef(c).band;
        const qsizetype shared = band == u"Sorteerkenmerken" ? 1 : d->model->columnsOfBand(band).size();
        const int needed = d->grid->horizontalHeader()->fontMetrics().horizontalAdvance(band) + 16;
        // needed is the caption width plus 16, split over the columns sharing that caption, and
        // each column keeps at least its defined width. A 200 px caption over four columns needs
        // 216/4 = 54 each, so widths of 40 and 50 grow to 54 while 95 stays. Sort columns don't
        // split: each one takes the whole caption width.
        d->grid->setColumnWidth(c, std::max(d->model->columnDef(c).width, int(needed / std::max<qsizetype>(1, shared))));
    }
    // Prices and totals show every digit, however large.
    new kv::ui::NumberFit(d->grid);
    // Inzet and HERKOMSTPARTIJ start hidden; setColumnVisible can show them later.
    for (int c : d->model->columnsOfBand(QStringLiteral("Inzet")))
        d->setColumnHidden(c, true);
    d->setColumnHidden(d->model->columnOfField(QStringLiteral("HERKOMSTPARTIJ")), true);
    layout->addWidget(d->grid, 1);

    // Pop-up menu.
    d->grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* makeSnelcode = new QAction(QStringLiteral("&Voeg geselecteerde partij toe als snelcode"), d->grid);
    makeSnelcode->setObjectName(QStringLiteral("MakeSnelcodeAction"));
    auto* copyTable = new QAction(QStringLiteral("Kopieer partijen tabel naar Clipboard"), d->grid);
    copyTable->setObjectName(QStringLiteral("CopyPartijenAction"));
    d->grid->addAction(makeSnelcode);
    d->grid->addAction(copyTable);
    // Making a quick code goes through run, so errors are reported and the navigator is updated.
    connect(makeSnelcode, &QAction::triggered, this, [this] {
        d->run([this] {
            kv::core::AflevDMod* a = d->aflev();
            return a && a->MakeSnelcodeFromPartij();
        });
    });
    connect(copyTable, &QAction::triggered, this, &PartijenPage::copyTableToClipboard);

    // Navigator.
    // Each button first takes what the cell editor holds, or drops it for delete and cancel.
    connect(d->insertAction, &QAction::triggered, this, [this] {
        // If the editor's value can't be committed, the insert does not start.
        if (!kv::ui::commitOpenEditor(d->grid))
            return;
        // Only when the insert has left the dataset in Insert state does the grid open the new
        // record's first row; recNo 3 gives row (3-1)*2 = 4.
        d->run([this] { return d->partijen().insert(); });
        // The keys typed next go into the new partij.
        if (d->partijen().state() == kv::db::DatasetState::Insert)
            kv::ui::editNewRow(d->grid, (d->partijen().recNo() - 1) * d->model->rowsPerRecord(),
                               d->model->rowsPerRecord());
    });
    connect(d->deleteAction, &QAction::triggered, this, [this] {
        // The pending edit is dropped, not written, before deleting.
        kv::ui::discardOpenEditor(d->grid);
        d->run([this] {
            // Nothing is deleted from an empty dataset.
            if (d->partijen().isEmpty())
                return false;
            kv::core::AflevDMod* a = d->aflev();
            // The data module deletes the row when there is one; otherwise the dataset removes it
            // itself.
            return a ? a->DeleteRecord(d->partijen()) : d->partijen().remove();
        });
    });
    connect(d->postAction, &QAction::triggered, this, [this] {
        // Posts only after the open editor's value has been committed into the dataset.
        if (kv::ui::commitOpenEditor(d->grid))
            d->run([this] { return d->partijen().post(); });
    });
    connect(d->cancelAction, &QAction::triggered, this, [this] {
        kv::ui::discardOpenEditor(d->grid);
        d->run([this] { return d->partijen().cancel(); });
    });

    // Current row both ways; data changes run the follow-cart numbers.
    connect(d->grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (d->model->isChanging() || !current.isValid())
            return;
        // The grid leads here: moving to a cell of another record moves the dataset, and if moveTo
        // refuses, followDataset puts the grid back on the dataset's record.
        if (d->model->recordOf(current) != d->partijen().recNo() - 1 && !d->model->moveTo(d->model->recordOf(current)))
            d->followDataset();
    });
    // The dataset leads here: when its record moves, the grid follows.
    connect(&partijen, &Dataset::currentRowChanged, this, [this] { d->followDataset(); });
    // After a reset, the grid is placed again and the buttons are updated.
    connect(&partijen, &Dataset::resetDone, this, [this] {
        d->followDataset();
        d->updateNavigator();
    });
    connect(&partijen, &Dataset::stateChanged, this, [this] { d->updateNavigator(); });
    connect(d->model, &RecordRowsModel::editFailed, this, [this](const QString& message) { d->reportError(message); });
    // Passes the edited field on to the page's listeners.
    connect(d->model, &RecordRowsModel::cellCommitted, this,
            [this](int, const QString& field) { emit cellEdited(field); });
    // Every row change, insert or removal runs the follow-cart numbering.
    connect(&partijen, &Dataset::rowChanged, this, [this] { d->dataChanged(); });
    connect(&partijen, &Dataset::rowInserted, this, [this] { d->dataChanged(); });
    connect(&partijen, &Dataset::rowRemoved, this, [this] { d->dataChanged(); });

    d->updateNavigator();
}

PartijenPage::~PartijenPage() = default;

// Sort columns are worked out again over every partij each time the page shows while its host is
// the active editor.
void PartijenPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (d->host.isActiveEditor())
        UpdateSortColumns(false);
}

// Sort column n shows when SKnomschr is non-blank after trimming. For the current partij only, or
// while inserting, columns are only added, except that with fewer than two records all four are
// hidden first. Otherwise every partij is scanned, and each column is shown exactly when some
// partij fills it.
void PartijenPage::UpdateSortColumns(bool currentPartijOnly)
{
    Dataset& p = d->partijen();
    if (!p.isActive())
        return;
    auto filled = [&p](int row, int n) {
        const int fi = p.fieldIndex(QStringLiteral("SK%1omschr").arg(n));
        return fi >= 0 && !kv::db::Value(p.rowValue(row, fi)).asString().trimmed().isEmpty();
    };
    if (currentPartijOnly || p.state() == kv::db::DatasetState::Insert) {
        // A single or new partij starts with all four columns hidden, so only its own filled ones
        // are then shown.
        if (p.recordCount() < 2)
            for (int n = 1; n <= 4; ++n)
                d->showSortColumn(n, false);
        // recNo is 1-based, so current is the zero-based record; below 0, no column is shown.
        const int current = p.recNo() - 1;
        for (int n = 1; n <= 4; ++n)
            if (current >= 0 && filled(current, n))
                d->showSortColumn(n, true);
        return;
    }
    // Every partij is read in place: the current one stays where it is and keeps its edit.
    for (int n = 1; n <= 4; ++n) {
        bool any = false;
        // The scan stops at the first partij that fills column n.
        for (int row = 0; row < p.recordCount() && !any; ++row)
            any = filled(row, n);
        d->showSortColumn(n, any);
    }
}

bool PartijenPage::sortColumnVisible(int n) const
{
    return d->sortColumnVisible(n);
}

void PartijenPage::setNumbersEditable(bool editable)
{
    d->numbersEditable = editable;
    d->updateNavigator();
}

void PartijenPage::setDeletingAllowed(bool allowed)
{
    d->deletingAllowed = allowed;
    d->updateNavigator();
}

void PartijenPage::setNavigatorWidthFactor(double factor)
{
    // The width is at least 1 pixel: with a base of 120, factor 0.5 gives 60 and factor 0 gives 1.
    d->navigator->setFixedWidth(std::max(1, int(d->navigatorWidth * factor)));
}

void PartijenPage::setPriceColumnsVisible(bool visible)
{
    for (const char* field : {"PRIJS_AP", "PRIJS_NE", "PRIJS_PRO"})
        setColumnVisible(QLatin1String(field), visible);
}

void PartijenPage::setColumnVisible(const QString& field, bool visible)
{
    d->setColumnHidden(d->model->columnOfField(field), !visible);
}

int PartijenPage::bandCount() const
{
    return d->model->bandCount();
}

// Read from the band's first column; a band with no columns gives an empty string.
QString PartijenPage::bandCaption(int band) const
{
    const QList<int> columns = d->model->columnsOfBand(band);
    return columns.isEmpty() ? QString() : d->model->columnDef(columns.first()).band;
}

void PartijenPage::setBandCaption(int band, const QString& caption)
{
    for (int c : d->model->columnsOfBand(band))
        d->model->changeColumn(c, [&caption](GridColumnDef& def) { def.band = caption; });
    // The header paints the band captions, so its viewport is repainted.
    d->grid->horizontalHeader()->viewport()->update();
}

// Only the band set changes. applyHidden then runs on each column, so columns hidden on their own
// stay hidden when the band shows.
void PartijenPage::setBandVisible(int band, bool visible)
{
    if (visible)
        d->hiddenBands.remove(band);
    else
        d->hiddenBands.insert(band);
    for (int c : d->model->columnsOfBand(band))
        d->applyHidden(c);
}

bool PartijenPage::isBandVisible(int band) const
{
    // Reports the band setting alone, not whether any of the band's columns shows.
    return !d->hiddenBands.contains(band);
}

// Changes the first cell whose field matches, ignoring case, in the column found for that field;
// an unknown field does nothing.
void PartijenPage::changeCell(const QString& field, const std::function<void(GridCell&)>& change)
{
    const int c = d->model->columnOfField(field);
    if (c < 0)
        return;
    d->model->changeColumn(c, [&](GridColumnDef& def) {
        for (GridCell& cell : def.cells)
            if (cell.field.compare(field, Qt::CaseInsensitive) == 0) {
                change(cell);
                // Stops at the first match, so a second cell with the same field in that column is
                // left as it is.
                return;
            }
    });
}

// Every cell in every column whose label matches exactly gets the new text.
void PartijenPage::changeLabel(const QString& label, const QString& text)
{
    for (int c = 0; c < d->model->columnCount(); ++c)
        d->model->changeColumn(c, [&](GridColumnDef& def) {
            for (GridCell& cell : def.cells)
                if (cell.label == label)
                    cell.label = text;
        });
}

void PartijenPage::changeColumns(const std::function<void(GridColumnDef&)>& change)
{
    d->model->changeColumns(change);
}

void PartijenPage::setBandCaption(const QString& band, const QString& caption)
{
    d->model->renameBand(band, caption);
}

void PartijenPage::setCellCaption(const QString& field, const QString& caption)
{
    d->model->setCellHint(field, caption);
}

void PartijenPage::setCellMaxLength(const QString& field, int maxLength)
{
    d->model->setCellMaxLength(field, maxLength);
}

void PartijenPage::setPositieCItems(const QStringList& items)
{
    // The list is copied into the new items function, and each item stores its first character.
    changeCell(QStringLiteral("PKC"), [items](GridCell& c) { c.items = [items] { return leadingItems(items, 1); }; });
}

bool PartijenPage::isColumnVisible(const QString& field) const
{
    const int c = d->model->columnOfField(field);
    return c >= 0 && !d->grid->isColumnHidden(c);
}

void PartijenPage::focusQuickCode()
{
    Dataset& p = d->partijen();
    // recNo is 1-based; the quick-code cell is in the record's second grid row.
    const int rec = p.isActive() ? p.recNo() - 1 : -1;
    const int column = d->model->columnOfField(QStringLiteral("SNELCODE"));
    // Without a current record or a SNELCODE column, only the focus moves.
    if (rec >= 0 && column >= 0)
        d->grid->setCurrentIndex(d->model->index(rec * 2 + 1, column));
    d->grid->setFocus();
}

QWidget* PartijenPage::gridWidget() const
{
    return d->grid;
}

void PartijenPage::refresh()
{
    Dataset& p = d->partijen();
    try {
        // A dataset that is being edited is not refreshed, so its pending changes stay. The grid
        // is repainted and the buttons updated either way.
        if (p.isActive() && !p.isEditing())
            p.refresh();
    } catch (const DbError& e) {
        d->reportError(kv::db::userMessage(e));
    }
    d->grid->viewport()->update();
    d->updateNavigator();
}

QString PartijenPage::tableText() const
{
    // Only the columns that show, in the order they show.
    return d->model->tableText(d->visibleColumns());
}

void PartijenPage::copyTableToClipboard() const
{
    QApplication::clipboard()->setText(tableText());
}

} // namespace kv::supplynotes
