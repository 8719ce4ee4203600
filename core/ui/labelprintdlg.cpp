/*
 * Implements the label-layout dialog and the container-label print run. TLabelPrintDlgForm binds
 * every control to the current row of the layouts dataset. UpdateEditState reacts to row, content
 * and state changes by hiding fields that do not apply and locking standard layouts. On show the
 * dialog re-reads the layouts and restores the last one from the registry; on close it first saves
 * a pending edit and then writes the choice back. PrintLevFustLabels runs that dialog, builds the
 * label report and a preview on the stored printer, and stores the printer picked there; both the
 * dialog and the preview go through replaceable runners.
 */
#include "core/ui/labelprintdlg.h"

#include "core/dmod/aflevdmod.h"
#include "core/report/labelreport.h"
#include "core/settings/generalsettings.h"
#include "core/settings/labelkeys.h"
#include "core/ui/templatereport.h"
#include "core/util/datasetutil.h"
#include "platform/ui/typedboxes.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/databinders.h"
#include "platform/ui/datasetnavigator.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/itemeditors.h"
#include "platform/ui/printtarget.h"
#include "platform/ui/reportpreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace kv::core {

namespace {

// A function-local static: one runner for the program's lifetime, empty until the setter fills it.
LabelDialogRunner& dialogRunner()
{
    static LabelDialogRunner runner;
    return runner;
}

LabelPreviewRunner& previewRunner()
{
    static LabelPreviewRunner runner;
    return runner;
}

// Quits a loop once the watched window is hidden (closed).
class HideWatcher : public QObject
{
public:
    explicit HideWatcher(QEventLoop& loop) : m_loop(loop) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop.quit();
        // The event is passed on rather than eaten, so the preview still handles its own hide.
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& m_loop;
};

// A non-empty preview runner takes over the whole showing. Otherwise the preview becomes an
// application-modal top-level window, and a local event loop blocks until it is hidden.
void runPreviewModal(ui::TJQPreviewForm& preview)
{
    if (previewRunner()) {
        previewRunner()(preview);
        return;
    }
    preview.setWindowFlag(Qt::Window);
    preview.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatcher watcher(loop);
    preview.installEventFilter(&watcher);
    preview.show();
    // Queued with zero delay, so preparing the pages starts only after the window is shown and the
    // loop is running.
    QTimer::singleShot(0, &preview, &ui::TJQPreviewForm::prepare);
    loop.exec();
    preview.removeEventFilter(&watcher);
}

// Returns the runner's result when a runner is set, otherwise the dialog's own exec result.
int runDialog(TLevFustLabelPrintDlgForm& dialog)
{
    if (dialogRunner())
        return dialogRunner()(dialog);
    return dialog.exec();
}

// A narrow line edit named after its field and bound to it, so findChild by field name reaches it,
// as UpdateEditState does for MAXLABELSPARTIJ.
QLineEdit* numberEdit(QWidget* parent, db::Dataset& ds, const char* field)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(field));
    edit->setMaximumWidth(70);
    ui::bindLineEdit(edit, &ds, QLatin1String(field));
    return edit;
}

// A spin box bound to a count field and limited to minimum..200; every caller here passes 1.
QSpinBox* countBox(QWidget* parent, db::Dataset& ds, const char* field, int minimum)
{
    auto* box = new kv::ui::WholeNumberBox(parent);
    box->setObjectName(QLatin1String(field));
    box->setRange(minimum, 200);
    ui::bindSpinBox(box, &ds, QLatin1String(field));
    return box;
}

} // namespace

// Replaces the runner used by runDialog; an empty function brings back plain exec.
void setLabelDialogRunner(LabelDialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

void setLabelPreviewRunner(LabelPreviewRunner runner)
{
    previewRunner() = std::move(runner);
}

// --- TLabelPrintDlgForm ---

TLabelPrintDlgForm::TLabelPrintDlgForm(db::Dataset& layouts, settings::TYqRegistry& reg, ui::Dialogs& dialogs,
                                       QWidget* parent)
    : QDialog(parent)
    , m_layouts(layouts)
    , m_reg(reg)
    , m_dialogs(dialogs)
{
    build();
}

TLabelPrintDlgForm::~TLabelPrintDlgForm() = default;

// The grid and navigator go on the left with the display options, and the print, position and font
// groups go on the right, followed by the maximum-labels row and the buttons. Every editor writes
// through a binder to the current layout row.
void TLabelPrintDlgForm::build()
{
    db::Dataset& ds = m_layouts;
    m_model = new db::DatasetModel(&ds, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setToolTip(QStringLiteral("Maak kopie met 'C' voor eigen te configureren labels"));
    ui::bindCurrentRow(m_grid, m_model);
    // Hides every column, then shows only the three named fields in that order with Dutch
    // captions, skipping any field the model lacks. This runs again on every model reset, since a
    // reset can change the columns.
    auto showColumns = [this] {
        const QList<QPair<QString, QString>> shown = {{QStringLiteral("FLABELNAME"), QStringLiteral("Labelnaam")},
                                                      {QStringLiteral("PaperSizeText"), QStringLiteral("Papiermaat")},
                                                      {QStringLiteral("StatusText"), QStringLiteral("Status")}};
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_grid->setColumnHidden(c, true);
        int visual = 0;
        for (const auto& [field, caption] : shown) {
            const int c = m_model->columnOfField(field);
            if (c < 0)
                continue;
            m_grid->setColumnHidden(c, false);
            m_model->setHeaderData(c, Qt::Horizontal, caption);
            // Moves each shown column to the next visual slot; for example, StatusText lands third
            // whatever order the query gives its fields.
            m_grid->horizontalHeader()->moveSection(m_grid->horizontalHeader()->visualIndex(c), visual++);
        }
        const int name = m_model->columnOfField(QStringLiteral("FLABELNAME"));
        if (name >= 0)
            m_grid->setColumnWidth(name, 160);
    };
    showColumns();
    connect(m_model, &QAbstractItemModel::modelReset, this, showColumns);
    // A double-click on a row acts as OK.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { accept(); });

    using Nav = ui::DatasetNavigator;
    m_navigator = new ui::DatasetNavigator(this);
    m_navigator->setObjectName(QStringLiteral("DBNavigator1"));
    m_navigator->setVisibleButtons({Nav::First, Nav::Prior, Nav::Next, Nav::Last, Nav::Insert, Nav::Delete});
    m_navigator->setButtonText(Nav::Insert, QStringLiteral("+"), QStringLiteral("Nieuw label"));
    m_navigator->setButtonText(Nav::Delete, QStringLiteral("-"), QStringLiteral("Verwijder label"));
    // Delete is offered only for an open, non-empty dataset whose current layout is not standard
    // (STATUS 1).
    m_navigator->setEnabledRule(Nav::Delete, [this] {
        return m_layouts.isActive() && !m_layouts.isEmpty() && m_layouts.value(QStringLiteral("STATUS")).toInt() != 1;
    });
    m_navigator->setDataset(&ds);
    m_navigator->setView(m_grid);
    m_copy = new QPushButton(QStringLiteral("&C"), this);
    m_copy->setObjectName(QStringLiteral("CopyButton"));
    m_copy->setToolTip(QStringLiteral("Maak copie van label"));
    m_copy->setMaximumWidth(40);
    // Copy errors are shown as a message instead of leaving the slot.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        try {
            CopyLayout();
        } catch (const std::exception& e) {
            m_dialogs.error(ui::exceptionMessage(e));
        }
    });

    // Print settings.
    auto* print = new QGroupBox(QStringLiteral("Print-instellingen"), this);
    print->setObjectName(QStringLiteral("PrintSettingsGroup"));
    auto* pg = new QGridLayout(print);
    auto* type = new kv::ui::DropDown(print);
    type->setObjectName(QStringLiteral("TYPE"));
    type->addItem(QStringLiteral("Losse vellen"), 0);
    type->addItem(QStringLiteral("Kettingpapier"), 1);
    ui::bindComboData(type, &ds, QStringLiteral("TYPE"));
    auto* paper = new kv::ui::DropDown(print);
    paper->setObjectName(QStringLiteral("PAPERSIZE"));
    // The item index is the stored PAPERSIZE value; UpdateEditState shows the length field only
    // for value 4.
    const QStringList papers = labelPaperSizeNames();
    for (int i = 0; i < papers.size(); ++i)
        paper->addItem(papers.at(i), i);
    // Changing the paper size re-runs UpdateEditState at once, without waiting for the row to be
    // posted.
    connect(ui::bindComboData(paper, &ds, QStringLiteral("PAPERSIZE")), &ui::FieldBinder::edited, this,
            &TLabelPrintDlgForm::UpdateEditState);
    pg->addWidget(new QLabel(QStringLiteral("Papierttype"), print), 0, 0);
    pg->addWidget(type, 0, 1, 1, 3);
    pg->addWidget(new QLabel(QStringLiteral("Papiermaat"), print), 1, 0);
    pg->addWidget(paper, 1, 1, 1, 3);
    m_lengthLabel = new QLabel(QStringLiteral("Lengte[mm]"), print);
    m_length = numberEdit(print, ds, "PAGELENGTH");
    pg->addWidget(m_lengthLabel, 2, 0);
    pg->addWidget(m_length, 2, 1);
    pg->addWidget(new QLabel(QStringLiteral("Marges[mm]: Links"), print), 3, 0);
    pg->addWidget(numberEdit(print, ds, "LEFTMARGIN"), 3, 1);
    pg->addWidget(new QLabel(QStringLiteral("Top"), print), 3, 2);
    pg->addWidget(numberEdit(print, ds, "TOPMARGIN"), 3, 3);
    m_gapLabel = new QLabel(QStringLiteral("Tussen"), print);
    m_gap = numberEdit(print, ds, "BETWEENMARGIN");
    pg->addWidget(m_gapLabel, 4, 2);
    pg->addWidget(m_gap, 4, 3);
    auto* columns = countBox(print, ds, "COLCOUNT", 1);
    auto* rows = countBox(print, ds, "ROWCOUNT", 1);
    // The binder is found as a child of the spin box. Editing a count posts the row through
    // countChanged, so the gap and row-pitch fields follow the new count.
    connect(columns->findChild<ui::FieldBinder*>(), &ui::FieldBinder::edited, this, &TLabelPrintDlgForm::countChanged);
    connect(rows->findChild<ui::FieldBinder*>(), &ui::FieldBinder::edited, this, &TLabelPrintDlgForm::countChanged);
    pg->addWidget(new QLabel(QStringLiteral("Kolommen"), print), 5, 0);
    pg->addWidget(columns, 5, 1);
    pg->addWidget(new QLabel(QStringLiteral("Rijen"), print), 5, 2);
    pg->addWidget(rows, 5, 3);
    pg->addWidget(new QLabel(QStringLiteral("Breedte [mm]"), print), 6, 0);
    pg->addWidget(numberEdit(print, ds, "HORPITCH"), 6, 1);
    m_rowPitchLabel = new QLabel(QStringLiteral("Hoogte [mm]"), print);
    m_rowPitch = numberEdit(print, ds, "VERTPITCH");
    pg->addWidget(m_rowPitchLabel, 6, 2);
    pg->addWidget(m_rowPitch, 6, 3);

    // Display options.
    auto* view = new QGroupBox(QStringLiteral("Weergave-opties"), this);
    view->setObjectName(QStringLiteral("DisplayGroup"));
    auto* vg = new QVBoxLayout(view);
    auto* frames = new QCheckBox(QStringLiteral("Kaders"), view);
    frames->setObjectName(QStringLiteral("SHOWFRAMES"));
    connect(ui::bindCheckBox(frames, &ds, QStringLiteral("SHOWFRAMES")), &ui::FieldBinder::edited, this,
            &TLabelPrintDlgForm::UpdateEditState);
    auto* remarks = new QPlainTextEdit(view);
    remarks->setObjectName(QStringLiteral("OPM"));
    remarks->setMaximumHeight(70);
    ui::bindMemo(remarks, &ds, QStringLiteral("OPM"));
    vg->addWidget(frames);
    vg->addWidget(new QLabel(QStringLiteral("Opmerkingen"), view));
    vg->addWidget(remarks);

    // Text position.
    auto* position = new QGroupBox(QStringLiteral("Positie tekst/kader vanaf kolom/rij marge [mm]"), this);
    position->setObjectName(QStringLiteral("PositionGroup"));
    auto* posLayout = new QHBoxLayout(position);
    posLayout->addWidget(new QLabel(QStringLiteral("Links"), position));
    posLayout->addWidget(numberEdit(position, ds, "XHEADER"));
    posLayout->addWidget(new QLabel(QStringLiteral("Top"), position));
    posLayout->addWidget(numberEdit(position, ds, "YHEADER"));
    posLayout->addStretch();

    // Font sizes.
    auto* fonts = new QGroupBox(QStringLiteral("Lettergrootte"), this);
    fonts->setObjectName(QStringLiteral("FontGroup"));
    auto* fg = new QGridLayout(fonts);
    fg->addWidget(new QLabel(QStringLiteral("Bedrijfsnaam / Artikelomschr"), fonts), 0, 0);
    fg->addWidget(countBox(fonts, ds, "LARGEFONTSIZE", 1), 0, 1);
    fg->addWidget(new QLabel(QStringLiteral("Overige partijgegevens"), fonts), 1, 0);
    fg->addWidget(countBox(fonts, ds, "SMALLFONTSIZE", 1), 1, 1);
    fg->addWidget(new QLabel(QStringLiteral("Opmerkingen"), fonts), 2, 0);
    fg->addWidget(countBox(fonts, ds, "OPMFONTSIZE", 1), 2, 1);
    // These are the four groups whose direct children are locked for a standard layout.
    m_groups = {print, view, position, fonts};

    auto* maxRow = new QHBoxLayout;
    maxRow->addWidget(new QLabel(QStringLiteral("Max. labels per partij (0/leeg=geen max.)"), this));
    maxRow->addWidget(numberEdit(this, ds, "MAXLABELSPARTIJ"));
    maxRow->addStretch();

    m_showFirst = new QCheckBox(QStringLiteral("Toon dit window vooraf aan labels printen"), this);
    m_showFirst->setObjectName(QStringLiteral("ShowWindowCheckBox"));

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("OKButton"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("HelpButton"));
    // The program has no help file on this platform.
    help->setVisible(false);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(m_navigator);
    top->addWidget(m_copy);
    top->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(m_grid, 1);
    left->addWidget(view);
    auto* right = new QVBoxLayout;
    right->addWidget(print);
    right->addWidget(position);
    right->addWidget(fonts);
    right->addStretch();
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_showFirst);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(maxRow);
    layout->addLayout(buttons);
    resize(820, 520);

    // Any row move, data change or state change re-evaluates visibility and locks.
    connect(&ds, &db::Dataset::currentRowChanged, this, &TLabelPrintDlgForm::UpdateEditState);
    connect(&ds, &db::Dataset::contentChanged, this, &TLabelPrintDlgForm::UpdateEditState);
    connect(&ds, &db::Dataset::stateChanged, this, &TLabelPrintDlgForm::UpdateEditState);
}

void TLabelPrintDlgForm::UpdateEditState()
{
    // Nothing is done while the dialog is hidden; showEvent's ReadLayouts runs this once the
    // dialog is visible.
    if (!isVisible())
        return;
    // With no layout, paper 0 and counts of 1 hide the length, gap and row-pitch fields. For
    // example, COLCOUNT 3 shows the gap field, while ROWCOUNT 1 hides the row pitch.
    const bool any = m_layouts.isActive() && !m_layouts.isEmpty();
    const int paper = any ? m_layouts.value(QStringLiteral("PAPERSIZE")).toInt() : 0;
    const int columns = any ? m_layouts.value(QStringLiteral("COLCOUNT")).toInt() : 1;
    const int rows = any ? m_layouts.value(QStringLiteral("ROWCOUNT")).toInt() : 1;
    m_lengthLabel->setVisible(paper == 4);
    m_length->setVisible(paper == 4);
    m_gapLabel->setVisible(columns > 1);
    m_gap->setVisible(columns > 1);
    m_rowPitchLabel->setVisible(rows > 1);
    m_rowPitch->setVisible(rows > 1);
    // A standard layout disables the direct children of the four groups, the maximum field and
    // grid editing. Copy stays enabled whenever there is any layout, so the user can make an own
    // version.
    const bool standard = any && m_layouts.value(QStringLiteral("STATUS")).toInt() == 1;
    for (QGroupBox* group : std::as_const(m_groups)) {
        for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            w->setEnabled(!standard);
    }
    if (auto* max = findChild<QLineEdit*>(QStringLiteral("MAXLABELSPARTIJ")))
        max->setEnabled(!standard);
    ui::setCellEditing(m_grid, !standard);
    m_copy->setEnabled(any);
    m_navigator->updateButtons();
}

void TLabelPrintDlgForm::countChanged()
{
    // A new count is stored at once, so that the fields follow it.
    if (m_layouts.isActive() && m_layouts.state() != db::DatasetState::Insert && m_layouts.isEditing()) {
        // Only an existing row being edited is posted; a row in insert mode is left alone. A
        // failed post is shown, and the fields still update.
        try {
            m_layouts.post();
        } catch (const std::exception& e) {
            m_dialogs.error(ui::exceptionMessage(e));
        }
    }
    UpdateEditState();
}

void TLabelPrintDlgForm::CopyLayout()
{
    db::Dataset& ds = m_layouts;
    if (!ds.isActive() || ds.isEmpty())
        return;
    // A pending edit is finished first, so the source row is in browse mode before it is copied.
    ds.checkBrowseMode();
    // The layout table is both source and target. A failure propagates to the copy button's
    // handler, which shows it.
    util::CopyTableRecord(ds, ds, QStringLiteral("ID"), m_nameField, QStringLiteral("_"),
                          {QStringLiteral("ID"), QStringLiteral("STATUS")}, true);
    UpdateEditState();
}

void TLabelPrintDlgForm::ReadLayouts()
{
    // An open dataset is refreshed and a closed one is opened; either may throw, and showEvent
    // catches that.
    if (m_layouts.isActive())
        m_layouts.refresh();
    else
        m_layouts.open();
    bool ok = false;
    // The stored last ID is located only when it parses as a number other than 0; the key's
    // default is "0".
    const int last = m_reg.read(m_lastKey).toInt(&ok);
    if (ok && last != 0)
        m_layouts.locate({QStringLiteral("ID")}, {last});
    UpdateEditState();
}

void TLabelPrintDlgForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The tick is read from the registry on every show, so it reflects the stored value rather
    // than the last click.
    m_showFirst->setChecked(m_reg.read(m_showKey));
    try {
        ReadLayouts();
    } catch (const std::exception& e) {
        m_dialogs.error(ui::exceptionMessage(e));
    }
}

// Closing by OK, Cancel or the window first posts a pending edit; if that throws, the dialog stays
// open. Registry write errors are only reported, and the dialog closes anyway.
void TLabelPrintDlgForm::done(int result)
{
    try {
        if (m_layouts.isActive())
            m_layouts.checkBrowseMode();
    } catch (const std::exception& e) {
        // An edit that cannot be saved keeps the dialog open.
        m_dialogs.error(ui::exceptionMessage(e));
        return;
    }
    try {
        m_reg.write(m_showKey, m_showFirst->isChecked());
        if (m_layouts.isActive() && !m_layouts.isEmpty())
            m_reg.write(m_lastKey, m_layouts.value(QStringLiteral("ID")).toString());
    } catch (const std::exception& e) {
        m_dialogs.error(ui::exceptionMessage(e));
    }
    QDialog::done(result);
}

// --- TLevFustLabelPrintDlgForm ---

TLevFustLabelPrintDlgForm::TLevFustLabelPrintDlgForm(AflevDMod& aflev, settings::TYqRegistry& reg,
                                                     ui::Dialogs& dialogs, QWidget* parent)
    : TLabelPrintDlgForm(aflev.tbLevFustLabels(), reg, dialogs, parent)
{
    // Sets the registry keys and name field that the base reads in showEvent, done and CopyLayout;
    // they must be set before the dialog is shown.
    setObjectName(QStringLiteral("TLevFustLabelPrintDlgForm"));
    setWindowTitle(QStringLiteral("Aflevering fustlabels"));
    m_showKey = keys::ShowWindowOnPrintLEVlabels;
    m_lastKey = keys::LastLEVFUstLabelID;
    m_nameField = QStringLiteral("FLABELNAME");
}

// --- Printing ---

void ShowLevFustLabelLayouts(AflevDMod& aflev, settings::TYqRegistry& reg, ui::Dialogs& dialogs, QWidget* parent)
{
    // Used only for editing layouts, so the dialog's result is ignored.
    TLevFustLabelPrintDlgForm dialog(aflev, reg, dialogs, parent);
    runDialog(dialog);
}

void PrintLevFustLabels(const FustLabelPrintJob& job)
{
    TLevFustLabelPrintDlgForm dialog(*job.aflev, *job.reg, *job.dialogs, job.parent);
    dialog.setWindowTitle(QStringLiteral("Print fustlabels   aanvoerbrief/nota: ") + job.noteNumber);
    // The same dialog serves as the print step, with OK relabelled to Print.
    if (auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OKButton")))
        ok->setText(QStringLiteral("&Print"));
    if (runDialog(dialog) != QDialog::Accepted)
        return;
    db::Dataset& layouts = job.aflev->tbLevFustLabels();
    // Accepting with no layout leaves nothing to print.
    if (!layouts.isActive() || layouts.isEmpty()) {
        job.dialogs->warning(QStringLiteral("Geen label gekozen: maak eerst een label aan."));
        return;
    }

    const QStringList printers = QPrinterInfo::availablePrinterNames();
    QString printer = job.reg->read(keys::AVBFustLabelPrinterName);
    // A stored printer that is no longer installed falls back to the system default, which is
    // empty when there is none.
    if (!printers.contains(printer))
        printer = QPrinterInfo::defaultPrinterName();
    // Paper defaults to A4 portrait in millimetres and is replaced by the printer's default page
    // size when that size is valid.
    QSizeF paper(210, 297);
    const QPageSize defaultPage = QPrinterInfo::printerInfo(printer).defaultPageSize();
    if (defaultPage.isValid())
        paper = defaultPage.size(QPageSize::Millimeter);

    // The company name comes from the note being edited. The note number is passed only for direct
    // delivery; otherwise an empty string is passed.
    TLevFustLabelReportForm labels(layouts, *job.dialogs, job.aflev->tbEditAVpartijen(),
                                   TLevFustLabelReportForm::companyNameOf(*job.connection, job.aflev->tbEditAVbrieven()),
                                   job.directDelivery ? job.noteNumber : QString());
    // A false result ends the run without a preview.
    if (!labels.SetupSheet(paper))
        return;
    // The preview starts from an empty report and fills it through prepareInto with the step
    // callback. The lambda captures labels by reference, so labels must outlive the preview.
    report::PreparedReport empty = labels.emptyReport();
    ui::TJQPreviewForm preview(
        std::move(empty),
        [&labels](report::PreparedReport& into, const std::function<bool(int, int)>& step) {
            labels.prepareInto(into, step);
        },
        job.parent);
    preview.setObjectName(QStringLiteral("FustLabelPreview"));
    if (!printer.isEmpty())
        preview.printer().setPrinterName(printer);
    // The stored bin index becomes a tray slot; it is written back unchanged together with the
    // chosen printer.
    const int bin = job.reg->read(keys::AVBFustLabelOutputBin);
    preview.setTray(paperBinSlot(bin));
    // Only direct-delivery labels carry the note number, so only they report when they leave the
    // program.
    if (job.directDelivery && job.documentLeft)
        OnDocumentExit(preview, &preview, job.documentLeft);
    runPreviewModal(preview);

    // The printer chosen in the preview is the labels' printer from now on.
    const QString chosen = ui::printTargetOf(preview.printer()).queue;
    // The chosen queue is stored only when it is non-empty and installed, so an empty or unknown
    // target leaves the stored printer unchanged.
    if (!chosen.isEmpty() && QPrinterInfo::availablePrinterNames().contains(chosen)) {
        try {
            job.reg->write(keys::AVBFustLabelPrinterName, chosen);
            job.reg->write(keys::AVBFustLabelOutputBin, bin);
        } catch (const std::exception& e) {
            job.dialogs->error(ui::exceptionMessage(e));
        }
    }
}

} // namespace kv::core
