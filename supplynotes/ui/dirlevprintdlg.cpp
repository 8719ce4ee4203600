// The print dialog of a direct delivery's delivery note and invoice.
#include "supplynotes/ui/dirlevprintdlg.h"

#include "core/notes/notestatus.h"
#include "core/report/reportdesign.h"
#include "core/settings/notekeys.h"
#include "core/ui/reportdesignselectform.h"
#include "core/ui/statusicons.h"
#include "core/ui/templatereport.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/reportpreview.h"
#include "supplynotes/documentnumbers.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv::supplynotes {

namespace {

// Item data role under which each top-level row keeps its note id in column 0; RunReport reads it
// back to build SelectedNoteIDs.
const int kIdRole = Qt::UserRole + 1;

} // namespace

// Builds the whole window and fills the grid once; the number boxes and check boxes are set in
// showEvent instead, so they are refreshed each time the dialog is shown.
TDirLevPrintDlgForm::TDirLevPrintDlgForm(Context context, QWidget* parent) : QDialog(parent), m_c(std::move(context))
{
    setObjectName(QStringLiteral("DirLevPrintDlgForm"));
    setWindowTitle(QStringLiteral("Print directe levering leveringsnota's en facturen"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    // Each folder path ends in a slash, e.g. reportsFolder "D:/rep" gives "D:/rep/levnotas/".
    const QDir reports(m_c.reportsFolder);
    LevNotasFolder = reports.filePath(QStringLiteral("levnotas")) + u'/';
    FacturenFolder = reports.filePath(QStringLiteral("facturen")) + u'/';
    LevNotasVkeFolder = reports.filePath(QStringLiteral("levnotas_vke")) + u'/';
    FacturenVkeFolder = reports.filePath(QStringLiteral("facturen_vke")) + u'/';
    // With an empty reportsFolder, QDir refers to the current directory and the paths come out
    // relative ("levnotas/"), so no folders are created then.
    if (!m_c.reportsFolder.isEmpty())
        for (const QString& f : {LevNotasFolder, FacturenFolder, LevNotasVkeFolder, FacturenVkeFolder})
            QDir().mkpath(f);

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* docs = new QGridLayout;
    PrintLevNotaBtn = new QPushButton(QStringLiteral("Leveringsnota"), this);
    PrintLevNotaBtn->setObjectName(QStringLiteral("PrintLevNotaBtn"));
    PrintLevNotaBtn->setToolTip(QStringLiteral("Print leveringsnota"));
    PrintFactuurBtn = new QPushButton(QStringLiteral("Factuur"), this);
    PrintFactuurBtn->setObjectName(QStringLiteral("PrintFactuurBtn"));
    PrintFactuurBtn->setToolTip(QStringLiteral("Print factuur"));
    auto* editLev = new QPushButton(QStringLiteral("..."), this);
    editLev->setObjectName(QStringLiteral("EditfrLevNotaReportBitButton"));
    auto* editFact = new QPushButton(QStringLiteral("..."), this);
    editFact->setObjectName(QStringLiteral("EditfrFactuurReportBitButton"));
    for (QPushButton* b : {editLev, editFact})
        b->setToolTip(QStringLiteral("Bewerk rapport ontwerp met Report designer"));
    docs->addWidget(PrintLevNotaBtn, 0, 0);
    docs->addWidget(editLev, 0, 1);
    docs->addWidget(PrintFactuurBtn, 1, 0);
    docs->addWidget(editFact, 1, 1);
    top->addLayout(docs);

    auto* options = new QGroupBox(QStringLiteral("Opties"), this);
    auto* ol = new QGridLayout(options);
    LevnotanrEdit = new QLineEdit(options);
    LevnotanrEdit->setObjectName(QStringLiteral("LevnotanrEdit"));
    FactuurnrEdit = new QLineEdit(options);
    FactuurnrEdit->setObjectName(QStringLiteral("FactuurnrEdit"));
    // As long as the numbers documents took can be.
    for (QLineEdit* box : {LevnotanrEdit, FactuurnrEdit})
        box->setMaxLength(core::kIssuedNumberLength);
    ol->addWidget(new QLabel(QStringLiteral("Leveringsnotanummer"), options), 0, 0);
    ol->addWidget(LevnotanrEdit, 0, 1);
    ol->addWidget(new QLabel(QStringLiteral("Factuurnummer"), options), 1, 0);
    ol->addWidget(FactuurnrEdit, 1, 1);
    ol->addWidget(new QLabel(QStringLiteral("Selecteer extra notas van zelfde afnemer voor opname in factuur:\r\n"
                                            "(houd Ctrl toets ingedrukt voor selecteren meerdere notas)"),
                             options),
                  2, 0, 1, 2);
    top->addWidget(options);

    auto* inNote = new QGroupBox(QStringLiteral("In leveringsnota"), this);
    inNote->setToolTip(QStringLiteral("Opties om ook in leveringnota prijzen en betalingsvoorwaarden te printen.\r\nMaak vinkjes "
                                      "leeg om alleen leveringsinformatie (aantallen en producten)\r\nte printen."));
    auto* il = new QVBoxLayout(inNote);
    PrintPrijzenCBox = new QCheckBox(QStringLiteral("Print prijzen"), inNote);
    PrintPrijzenCBox->setObjectName(QStringLiteral("PrintPrijzenCBox"));
    PrintBetalingsvwCBox = new QCheckBox(QStringLiteral("Print betalingsvoorwaarden"), inNote);
    PrintBetalingsvwCBox->setObjectName(QStringLiteral("PrintBetalingsvwCBox"));
    il->addWidget(PrintPrijzenCBox);
    il->addWidget(PrintBetalingsvwCBox);
    top->addWidget(inNote);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    top->addWidget(cancel, 0, Qt::AlignTop);
    main->addLayout(top);

    // The title says whether the child rows are sale-unit compositions (abType 1) or lots (any
    // other abType).
    FactuurGroupBox = new QGroupBox(QStringLiteral("Nota's directe levering van dezelfde koper")
                                        + (m_c.abType == 1 ? QStringLiteral("   ---Samenstelling verkoopeenheden---")
                                                           : QStringLiteral("      ---Partijen---")),
                                    this);
    FactuurGroupBox->setObjectName(QStringLiteral("FactuurGroupBox"));
    auto* gl = new QVBoxLayout(FactuurGroupBox);
    m_grid = new QTreeWidget(FactuurGroupBox);
    m_grid->setObjectName(QStringLiteral("NotasGrid"));
    // Extended selection lets the user add notes with Ctrl; child rows are made unselectable in
    // fillGrid, so only notes can be selected.
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setHeaderLabels({QStringLiteral("Status"), QStringLiteral("Notanr"), QStringLiteral("Datum"), QStringLiteral("Koper"),
                             QStringLiteral("Opmerking"), QStringLiteral("Rekeneenh")});
    // Printed, and in the outbox or else sent, as the main window draws them.
    m_grid->setItemDelegateForColumn(
        0, new core::StatusIconDelegate(core::AVBStatusFlag(core::StPrinted) | core::AVBStatusFlag(core::StInOutbox)
                                            | core::AVBStatusFlag(core::StSent),
                                        m_grid));
    // The status column is the tree's indentation plus 44 pixels wide, so the icons start clear of
    // the indent.
    m_grid->setColumnWidth(0, m_grid->indentation() + 44);
    m_grid->setStyleSheet(QStringLiteral("QTreeWidget::item:selected { background: rgb(192, 220, 192); color: black; }"));
    gl->addWidget(m_grid);
    main->addWidget(FactuurGroupBox, 1);
    resize(820, 480);

    // In EmailMode both print buttons only prepare (mode 3) and then close the dialog whatever
    // RunReport did, so the caller reads the outcome from prepared().
    connect(PrintLevNotaBtn, &QPushButton::clicked, this, [this] {
        RunReport(EmailMode ? 3 : 1, PrintLevNotaBtn, false);
        if (EmailMode)
            accept();
    });
    connect(PrintFactuurBtn, &QPushButton::clicked, this, [this] {
        RunReport(EmailMode ? 3 : 1, PrintFactuurBtn, true);
        if (EmailMode)
            accept();
    });
    // The "..." buttons open the report design (mode 0) for the same selection.
    connect(editLev, &QPushButton::clicked, this, [this, editLev] { RunReport(0, editLev, false); });
    connect(editFact, &QPushButton::clicked, this, [this, editFact] { RunReport(0, editFact, true); });
    // Every selection change goes through keepEditedNoteSelected, so the edited note cannot be
    // deselected while other notes are selected.
    connect(m_grid, &QTreeWidget::itemSelectionChanged, this, [this] { keepEditedNoteSelected(); });
    fillGrid();
}

// One top-level row per note of the buyer, with one child row per lot; if noteId is not among
// them, StartRecordIndex stays -1 and nothing is preselected.
void TDirLevPrintDlgForm::fillGrid()
{
    const QList<DirectPrintNote> notes = DirectNotesOfBuyer(*m_c.connection, m_c.listId, m_c.eanBuyer, m_c.abType);
    for (const DirectPrintNote& n : notes) {
        // The status cell holds STATUS; its delegate draws the icons only.
        auto* item = new QTreeWidgetItem(m_grid, {n.status, n.abvolgnr, n.sellDate.toString(QStringLiteral("dd-MM-yyyy")),
                                                  n.companyName, n.opm,
                                                  n.rekenEenheid == 1 ? QStringLiteral("Bos") : QStringLiteral("Stuks")});
        item->setData(0, kIdRole, n.id);
        for (const DirectPrintPartij& p : n.partijen) {
            // Child columns are reused: lot number under Notanr, product code under Datum, product
            // name under Koper, counts under Opmerking (e.g. 3 crates of 50 gives "3 x 50 = 150")
            // and the lot price under Rekeneenh.
            auto* child = new QTreeWidgetItem(item, {QString(), QString::number(p.partijNr), QString::number(p.productCode),
                                                     p.productName,
                                                     QStringLiteral("%1 x %2 = %3").arg(p.fustCount).arg(p.aantalPerFust).arg(p.bloemCount),
                                                     p.partijPrijs.toString()});
            child->setFlags(child->flags() & ~Qt::ItemIsSelectable);
        }
        // The edited note becomes current and selected, and its row is remembered for
        // keepEditedNoteSelected.
        if (n.id == m_c.noteId) {
            StartRecordIndex = m_grid->indexOfTopLevelItem(item);
            m_grid->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

// Puts the edited note back into the selection after the user changes it.
void TDirLevPrintDlgForm::keepEditedNoteSelected()
{
    // m_reselecting stops the selection signal raised by setSelected below from re-entering; the
    // check is skipped while hidden (as during fillGrid in the constructor) and when the selection
    // is empty, which RunReport then fills from the current item.
    if (m_reselecting || !isVisible() || StartRecordIndex < 0 || m_grid->selectedItems().isEmpty())
        return;
    QTreeWidgetItem* edited = m_grid->topLevelItem(StartRecordIndex);
    if (edited && !edited->isSelected()) {
        m_reselecting = true;
        edited->setSelected(true);
        m_reselecting = false;
    }
}

// Only a show started by the program resets the form; a spontaneous show from the window system
// keeps what the user typed.
void TDirLevPrintDlgForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    m_grid->collapseAll();
    // Without a registry both boxes start checked.
    PrintBetalingsvwCBox->setChecked(!m_c.reg || m_c.reg->read(keys::PrintBetalingsvw));
    PrintPrijzenCBox->setChecked(!m_c.reg || m_c.reg->read(keys::DirLevPrintPrijzen));
    LevnotanrEdit->setText(m_c.abvolgnr);
    // A number another note's document took is not offered.
    QString invoiceNumber = m_c.abvolgnr + u'F';
    // Without a connection, or when the lookup fails after its message, the box gets the note
    // number plus "F", e.g. "1234" gives "1234F".
    if (m_c.connection) {
        try {
            invoiceNumber = FreeInvoiceNumber(*m_c.connection, m_c.noteId, m_c.abvolgnr);
        } catch (const db::DbError& e) {
            ui::Dialogs::current().error(kv::db::userMessage(e));
        }
    }
    FactuurnrEdit->setText(invoiceNumber);
}

// An invoice always prints prices (see RunReport), so a prepared invoice counts as priced whatever
// the box says.
bool TDirLevPrintDlgForm::pricesPrinted() const
{
    return m_preparedInvoice || PrintPrijzenCBox->isChecked();
}

QString TDirLevPrintDlgForm::levNotaNumber() const
{
    return LevnotanrEdit->text();
}

QString TDirLevPrintDlgForm::factuurNumber() const
{
    return FactuurnrEdit->text();
}

// Collects the selected notes, loads their data, checks rates and whether the document number may
// leave, then designs, previews or only prepares the document.
void TDirLevPrintDlgForm::RunReport(int mode, QWidget* anchor, bool isInvoice)
{
    ui::Dialogs& dialogs = ui::Dialogs::current();
    // Kept in a public member so the caller can see which mode ran last.
    ReportMode = mode;
    const DirectTemplate where = DirectDocumentTemplate(m_c.reportsFolder, isInvoice, m_c.abType);
    const QString& folder = where.folder;
    const QString& standard = where.standardName;
    // With no selection, the current row is selected, so a single note can be printed without
    // clicking it first.
    if (m_grid->selectedItems().isEmpty() && m_grid->currentItem())
        m_grid->currentItem()->setSelected(true);
    SelectedNoteIDs.clear();
    // Ids are gathered in grid order, not in the order they were clicked.
    for (int i = 0; i < m_grid->topLevelItemCount(); ++i)
        if (m_grid->topLevelItem(i)->isSelected())
            SelectedNoteIDs << m_grid->topLevelItem(i)->data(0, kIdRole).toLongLong();
    if (SelectedNoteIDs.isEmpty()) {
        dialogs.error(QStringLiteral("Geen aanvoernota\"s geselecteerd, selecteer de nota(s) die u wilt printen."));
        return;
    }
    // The boxes are stored before the options read the registry back below, so with a registry the
    // options follow the boxes.
    if (m_c.reg) {
        m_c.reg->write(keys::DirLevPrintPrijzen, PrintPrijzenCBox->isChecked());
        m_c.reg->write(keys::PrintBetalingsvw, PrintBetalingsvwCBox->isChecked());
    }
    DirectPrintOptions options;
    options.notanr = isInvoice ? FactuurnrEdit->text() : LevnotanrEdit->text();
    // An invoice always carries prices and payment terms; the boxes affect the delivery note only,
    // and without a registry everything is printed.
    options.printPrijzen = isInvoice || !m_c.reg || m_c.reg->read(keys::DirLevPrintPrijzen);
    options.printBetvoorw = isInvoice || !m_c.reg || m_c.reg->read(keys::PrintBetalingsvw);
    options.levVoorw = m_c.levVoorw;
    options.betVoorw = m_c.betVoorw;
    std::shared_ptr<DirectPrintData> data;
    try {
        data = std::make_shared<DirectPrintData>(LoadDirectPrintData(*m_c.connection, SelectedNoteIDs, options));
    } catch (const db::DbError& e) {
        dialogs.error(kv::db::userMessage(e));
        return;
    }
    // Notes whose rates do not agree stop the run before any number check or document.
    const QString mismatch = DirectRateMismatch(data->rates);
    if (!mismatch.isEmpty()) {
        dialogs.error(DirectRateMismatchMessage(mismatch));
        return;
    }
    // The document's number names this document only: the note's own, and the one in the box.
    const QString documentName = isInvoice ? QStringLiteral("Factuur") : QStringLiteral("Leveringsnota");
    // A prepare-only run (mode 3) asks about other totals now only when askTotal is set; otherwise
    // that question is left until the document leaves.
    const LeavingDocument leaving{documentName,
                                  isInvoice ? QStringLiteral("Factuurnummer") : QStringLiteral("Leveringsnotanummer"),
                                  {options.notanr.trimmed(), data->total, documentName},
                                  m_c.askTotal || mode != 3};
    // The caller's check on the note's own number comes first; DocumentNumberMayLeave then checks
    // the number in the box.
    if (m_c.noteNumberMayLeave && !m_c.noteNumberMayLeave())
        return;
    try {
        if (!DocumentNumberMayLeave(*m_c.connection, dialogs, m_c.noteId, m_c.abvolgnr, leaving))
            return;
    } catch (const db::DbError& e) {
        dialogs.error(kv::db::userMessage(e));
        return;
    }
    core::TemplateReport r;
    r.anchor = anchor;
    r.folder = folder;
    r.standardName = standard;
    r.stdReportsFolder = m_c.stdReportsFolder;
    // The lambda holds the shared data, so it stays alive as long as the report keeps its data
    // callback.
    r.data = [data] { return data->data; };
    r.modal = true; // above this modal dialog
    // Design and preview return here and leave prepared() as it was; the exit callback gets copies
    // of the ids and number, so later runs in this dialog do not change what it reports.
    if (mode == 0 || mode == 1) {
        // The designer's preview holds the notes' document as much as the preview does.
        ui::TJQPreviewForm* preview = mode == 0 ? core::EditTemplateReport(r, parentWidget())
                                                : core::PreviewTemplateReport(r, parentWidget());
        // The preview may outlive this dialog: what leaves goes to the note window.
        if (preview && m_c.documentLeft)
            core::OnDocumentExit(*preview, parentWidget() ? static_cast<QObject*>(parentWidget()) : preview,
                                 [left = m_c.documentLeft, notes = SelectedNoteIDs, number = leaving.number](
                                     core::DocumentExit how) { left(how, notes, number); });
        return;
    }
    // Prepare only, for a mail: the document, and what it was made from, so that a text made from it can be
    // made again.
    m_prepared.reset();
    QString fileName;
    // m_prepared was reset just before, so cancelling the template choice or failing below leaves
    // prepared() empty.
    if (ui::SelectReportDesign(anchor, false, folder, fileName) != QDialog::Accepted)
        return;
    // The source records everything the document was made from, so a mail text built from it can
    // be rebuilt.
    core::MailTextSource source;
    source.invoice = isInvoice;
    source.noteIds = SelectedNoteIDs;
    source.templateName = fileName;
    source.number = options.notanr;
    source.printPrijzen = options.printPrijzen;
    source.printBetvoorw = options.printBetvoorw;
    source.levVoorw = options.levVoorw;
    source.betVoorw = options.betVoorw;
    QString reason;
    try {
        // A database error becomes the same reason text as a refusal from PrepareDirectDocument.
        m_prepared = PrepareDirectDocument(*m_c.connection, where, m_c.stdReportsFolder, source, &reason);
    } catch (const db::DbError& e) {
        reason = kv::db::userMessage(e);
    }
    if (!m_prepared) {
        dialogs.error(reason);
        return;
    }
    // The invoice flag and source are only replaced after a successful prepare.
    m_preparedInvoice = isInvoice;
    m_preparedSource = source;
}

} // namespace kv::supplynotes
