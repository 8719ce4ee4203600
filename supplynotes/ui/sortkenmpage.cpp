/*
 * Shows the partijen dataset as an editable grid of sort characteristics: a read-only partij
 * number, then one band for each of ten characteristics with its code, a description picked from
 * the sort-code table, and a value picked from a list filtered for the current partij. The grid's
 * model is bound to the host's partijen dataset. Two connections keep the grid's current row and
 * the dataset's current record in step, each guarded by the model's isChanging flag so that a move
 * does not echo back. Edit failures from the model surface through the environment's dialogs.
 * refresh only repaints.
 */
#include "supplynotes/ui/notetabs.h"

#include "core/dmod/aflevdmod.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/ui/grid/bandheader.h"
#include "platform/ui/itemeditors.h"
#include "supplynotes/ui/notegrid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVBoxLayout>

namespace kv::supplynotes {

using kv::db::Dataset;

struct SortKenmPage::Private
{
    NoteEditorHost& host;
    QTableView* grid = nullptr;
    RecordRowsModel* model = nullptr;

    explicit Private(NoteEditorHost& h) : host(h) {}
    // May be null. Each pick-list and edit-start lambda checks it and then yields an empty list or
    // does nothing.
    kv::core::AflevDMod* aflev() const { return host.environment().aflev; }
};

SortKenmPage::SortKenmPage(NoteEditorHost& host, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(host))
{
    setObjectName(QStringLiteral("SortKenmPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The cell lambdas capture this raw pointer. It stays valid as long as the page owns d.
    Private* p = d.get();
    std::vector<GridColumnDef> cols;
    {
        GridCell partij;
        partij.field = QStringLiteral("PARTIJNR");
        partij.hint = QStringLiteral("Partij");
        partij.readOnly = true;
        partij.editor = CellEditor::None;
        cols.push_back(GridColumnDef{QStringLiteral("Partij"), {partij}, 50, QString()});
    }
    // Ten bands of three columns each, so with the partij column the model has 31 columns. Band n
    // occupies columns 3n-2 to 3n, e.g. SK1 takes columns 1, 2 and 3.
    for (int n = 1; n <= 10; ++n) {
        const QString band = QStringLiteral("Sorteerkenmerk %1").arg(n);
        GridCell code;
        code.field = QStringLiteral("SK%1").arg(n);
        code.hint = QStringLiteral("Code");
        code.readOnly = true;
        code.editor = CellEditor::None;

        // The description picks a sort code: the code field takes it.
        GridCell omschr;
        omschr.field = QStringLiteral("SK%1").arg(n);
        // The code column is read-only, so this list is the grid's only way to change SKn. The
        // cell shows the SKnomschr text.
        omschr.displayField = QStringLiteral("SK%1omschr").arg(n);
        omschr.hint = QStringLiteral("Omschrijving");
        omschr.editor = CellEditor::List;
        omschr.items = [p] {
            PickList list;
            kv::core::AflevDMod* a = p->aflev();
            if (!a)
                return list;
            Dataset& codes = a->tbSortcodes();
            // The sort-code table is opened the first time a list is asked for and left open
            // afterwards.
            if (!codes.isActive())
                codes.open();
            const int c = codes.fieldIndex(QStringLiteral("CODE"));
            const int o = codes.fieldIndex(QStringLiteral("OMSCHRIJVING"));
            for (int r = 0; r < codes.recordCount(); ++r) {
                const QString value = kv::db::Value(codes.rowValue(r, c)).asString();
                // Each entry shows the code and description separated by two spaces and stores
                // only the code. For example, code A1 with description X shows "A1  X" and stores
                // "A1".
                list.append({value + QStringLiteral("  ") + kv::db::Value(codes.rowValue(r, o)).asString(), value});
            }
            return list;
        };

        GridCell waarde;
        waarde.field = QStringLiteral("SK%1VALUE").arg(n);
        waarde.hint = QStringLiteral("Waarde");
        waarde.editor = CellEditor::List;
        waarde.listEditable = true;
        // Opens the values table and filters it for the current partij and this characteristic's
        // column. The items lambda below reads that filtered table, so its list depends on this
        // having run for the same n.
        waarde.editStarting = [p, n] {
            if (kv::core::AflevDMod* a = p->aflev()) {
                if (!a->tbSKvalues().isActive())
                    a->tbSKvalues().open();
                a->SetSKvaluesFilter(p->host.partijen(), QStringLiteral("SK%1value").arg(n));
            }
        };
        waarde.items = [p] {
            PickList list;
            kv::core::AflevDMod* a = p->aflev();
            if (!a)
                return list;
            Dataset& values = a->tbSKvalues();
            const int v = values.fieldIndex(QStringLiteral("SKVALUE"));
            const int descr = values.fieldIndex(QStringLiteral("SKVALUEDESCR"));
            // Unlike the codes table, the values table is not opened here. While it is inactive
            // the list stays empty.
            for (int r = 0; values.isActive() && r < values.recordCount(); ++r) {
                const QString value = kv::db::Value(values.rowValue(r, v)).asString();
                list.append({value + QStringLiteral("  ") + kv::db::Value(values.rowValue(r, descr)).asString(), value});
            }
            return list;
        };
        cols.push_back(GridColumnDef{band, {code}, 40, QStringLiteral("Code")});
        cols.push_back(GridColumnDef{band, {omschr}, 120, QStringLiteral("Omschrijving")});
        // The last argument is the cell caption shown under the shared band caption.
        cols.push_back(GridColumnDef{band, {waarde}, 50, QStringLiteral("Waarde")});
    }

    Dataset& partijen = host.partijen();
    d->grid = new QTableView(this);
    d->grid->setObjectName(QStringLiteral("SortKenmGrid"));
    d->model = new RecordRowsModel(&partijen, 1, std::move(cols), d->grid);
    // The band header groups each characteristic's three columns under its "Sorteerkenmerk n"
    // caption.
    d->grid->setHorizontalHeader(new kv::ui::BandHeader(d->grid));
    d->grid->setModel(d->model);
    d->grid->setItemDelegate(new RecordCellDelegate(d->model, d->grid));
    d->grid->verticalHeader()->hide();
    d->grid->setSelectionMode(QAbstractItemView::SingleSelection);
    kv::ui::setCellEditing(d->grid, true);
    // Widths come from the column definitions: 50 for the partij, then 40, 120 and 50 in each
    // band.
    for (int c = 0; c < d->model->columnCount(); ++c)
        d->grid->setColumnWidth(c, d->model->columnDef(c).width);
    layout->addWidget(d->grid);

    // A click in the grid moves the dataset to that record. The move is skipped while the model
    // itself is changing, so the dataset's answering row change cannot loop back.
    connect(d->grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && !d->model->isChanging())
            d->model->moveTo(d->model->recordOf(current));
    });
    connect(&partijen, &Dataset::currentRowChanged, this, [this](int row) {
        const QModelIndex current = d->grid->currentIndex();
        // Follows the dataset only when the row is in range and differs from the grid's row. The
        // current column is kept, or column 0 is used when nothing is current.
        if (!d->model->isChanging() && row >= 0 && row < d->model->rowCount() && (!current.isValid() || current.row() != row))
            d->grid->setCurrentIndex(d->model->index(row, current.isValid() ? current.column() : 0));
    });
    connect(d->model, &RecordRowsModel::editFailed, this, [this](const QString& message) {
        // Without a dialogs object the message is dropped.
        if (kv::ui::Dialogs* dialogs = d->host.environment().dialogs)
            dialogs->error(message);
    });
}

SortKenmPage::~SortKenmPage() = default;

void SortKenmPage::refresh()
{
    // Repaints the cells from the dataset's current values. The model and its columns are not
    // rebuilt.
    d->grid->viewport()->update();
}

} // namespace kv::supplynotes
