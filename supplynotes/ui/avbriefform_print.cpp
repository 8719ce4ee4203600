// The print run of the note: the checks, the printer, the notes to print and the drawing operations the
// paper layouts of the auction windows use.
#include "supplynotes/ui/avbriefform.h"

#include "core/dmod/aflevdmod.h"
#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "core/settings/deliverysettings.h"
#include "core/ui/labelprintdlg.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/print/printsession.h"
#include "platform/ui/printtarget.h"
#include "platform/ui/progressbox.h"
#include "supplynotes/notedrawing.h"
#include "supplynotes/notefields.h"
#include "supplynotes/ui/auctionforms.h"
#include "toolkit/print/printset.h"
#include "toolkit/print/sheetsettings.h"
#include "toolkit/ui/printerbinding.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QScreen>

#include <utility>

namespace kv::supplynotes {

namespace {

// The progress box caption, turned into a QString from Latin-1.
const char* const kPrintCaption = "Printen aanvoerbrief....";

// Wait cursor and detached partij controls for a scope.
class BusyPartijen
{
public:
    // Sets the wait cursor and detaches the partij controls; the destructor restores both in
    // reverse order, also when an exception leaves the scope.
    explicit BusyPartijen(db::Dataset& partijen)
        : m_partijen(partijen)
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_partijen.disableControls();
    }
    ~BusyPartijen()
    {
        m_partijen.enableControls();
        QGuiApplication::restoreOverrideCursor();
    }

private:
    db::Dataset& m_partijen;
};

} // namespace

// The environment's printer object comes first. Otherwise a print system and a printer object are
// created on first use and kept for the window's life. m_printSystem is declared before
// m_ownPrinter, so the printer object, built over it, is destroyed first.
toolkit::PrinterObject& TAVBriefForm::printerObject()
{
    if (m_env.printer)
        return *m_env.printer;
    if (!m_ownPrinter) {
        m_printSystem = std::make_unique<toolkit::CupsPrintSystem>();
        m_ownPrinter = std::make_unique<toolkit::PrinterObject>(*m_printSystem);
    }
    return *m_ownPrinter;
}

toolkit::TPrintSet& TAVBriefForm::printSet()
{
    // Created on the first call and reused by every later call.
    if (!PrintSet1)
        PrintSet1 = new toolkit::TPrintSet(printerObject(), this);
    return *PrintSet1;
}

// Copies are at least 1. A printer queue is selected only when the dialog does not print to a
// file; m_printToFile holds the file name chosen, if any.
bool TAVBriefForm::ExecPrintDialog()
{
    QPrinter printer(QPrinter::HighResolution);
    toolkit::applyToPrinter(printerObject(), printer);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_dialogCopies = std::max(1, printer.copyCount());
    const ui::PrintTarget target = ui::printTargetOf(printer);
    m_printToFile = target.file;
    if (!target.toFile())
        printerObject().selectPrinter(target.queue);
    return true;
}

void TAVBriefForm::PrintBtnClick()
{
    // Stops a second click from starting a run while one is in progress.
    if (isPrinting())
        return;
    try {
        db::Dataset& transport = aflev().tbEANtransportLU();
        if (!transport.isActive())
            transport.open();
        if (note().isEditing())
            note().post();
        if (partijen().isEditing())
            partijen().post();
    } catch (const std::exception& e) {
        m_env.dialogs->error(kv::ui::exceptionMessage(e));
        return;
    }
    // The note number must be allowed to leave, the note must be printable and the action checks
    // must pass, in that order; the first failure ends the click.
    if (!noteEdit().NoteNumberMayLeave() || !CheckPrintable() || !noteEdit().CheckNoteForAction())
        return;

    // Without the settings' printer set-up the note goes to the current printer without a dialog.
    bool showDialog = static_cast<bool>(m_env.setupAVBPrinter);
    // The hook may clear showDialog, so the dialog is skipped.
    if (m_env.setupAVBPrinter)
        m_env.setupAVBPrinter(veilingNr(), showDialog);
    m_printToFile.clear();
    m_dialogCopies = 1;
    if (showDialog && !ExecPrintDialog())
        return;
    // The run needs a file target or a selected printer.
    if (m_printToFile.isEmpty() && printerObject().printerIndex() < 0) {
        m_env.dialogs->error(QStringLiteral("Er is geen printer gevonden. Installeer een printer en print de aanvoerbrief opnieuw."));
        return;
    }

    // Set before the progress box exists, so isPrinting is true for the whole run.
    m_printing = true;
    // The shared printer object prints to its printer again afterwards.
    const auto toPrinterAgain = qScopeGuard([this] { printerObject().setPrintToFile(false); });
    m_sheetsHanded = 0;
    bool complete = false;
    // The box is owned here, and PrintProgress only points at it; PrintProgress is cleared before
    // the box is destroyed.
    auto progress = std::make_unique<ui::TProgressBox>(this);
    PrintProgress = progress.get();
    progress->setCancelVisible(false);
    progress->setCaption(QString::fromLatin1(kPrintCaption));
    // With Cancel hidden the box's fixed-size layout keeps just the bar and its margins.
    progress->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        progress->move(screen->availableGeometry().center() - progress->rect().center());
    // Progress goes to 10 here, to 40 after each PrintAVBCopies in the base window, and to 100
    // when the set is done.
    progress->setPosition(10);
    progress->show();
    // Lets the box paint before the run blocks the event loop.
    QApplication::processEvents();

    try {
        toolkit::TPrintSet& ps = printSet();
        // A file takes the settings of the selected queue, as that queue would print it; without a queue to give
        // them (none on this machine) it has settings of its own.
        ps.loadDeviceMode(!m_printToFile.isEmpty());
        // When no device mode could be loaded, the run switches to a file and loads the file's own
        // settings.
        if (!ps.deviceMode()) {
            printerObject().setPrintToFile(true);
            ps.loadDeviceMode(false);
        }
        SetupPrinter();
        kv::print::SheetSettings sheet = toolkit::sheetSettingsFor(printerObject());
        sheet.outputFile = m_printToFile;
        sheet.copies = m_dialogCopies;
        // One session per run; its sheet offsets become the printer offsets the drawing uses.
        m_session = std::make_unique<kv::print::PrinterSession>(sheet);
        PrinterOffsetX = sheet.offsetXMm;
        PrinterOffsetY = sheet.offsetYMm;

        PrintNoteSet();

        PrintProgress->setPosition(100);
        complete = true;
        partijen().first();
    } catch (const PrintRunStopped&) {
        // The message was shown where the run stopped.
    } catch (const std::exception& e) {
        m_env.dialogs->error(kv::ui::exceptionMessage(e));
    }
    // A sheet still open when the run ends, such as after PrintRunStopped, is dropped here and is
    // not counted.
    if (m_session)
        m_session->abort();
    printerObject().setCanvas(nullptr);
    m_session.reset();
    PrintProgress = nullptr;
    progress.reset();
    m_printing = false;
    // What went to the printer stays, also when the run stopped half-way.
    if (complete || m_sheetsHanded > 0)
        DocumentLeft(complete ? core::DocumentExit::Printed : core::DocumentExit::PrintStopped, {}, {});
}

void TAVBriefForm::PrintNoteSet()
{
    // The first note is always printed. Example: a count of 3 prompts for 2 and then prints notes
    // 2 and 3, each starting from a container total of zero. A SINGLE_AVB note stops after the
    // first; otherwise the page path asks with pages-1.
    PrintedFustTotal = 0;
    PrintAVBCopies(1, 1);
    int count = 0;
    QString prompt;
    GetRemainingNotesPrompt(count, prompt);
    if (count > 1) {
        if (note().value(QStringLiteral("SINGLE_AVB")).toBool())
            return;
        if (!ConfirmPrintRemaining(count - 1, prompt))
            return;
        for (int n = 2; n <= count; ++n) {
            PrintedFustTotal = 0;
            PrintAVBCopies(n, n);
        }
        return;
    }
    const int pages = GetPageCount();
    if (pages > 1 && ConfirmPrintRemaining(pages - 1, prompt)) {
        // The running container total goes on across the pages.
        for (int n = 2; n <= pages; ++n)
            PrintAVBCopies(1, n);
    }
}

bool TAVBriefForm::ConfirmPrintRemaining(int n, const QString& prompt)
{
    // Without the ConfimPrintVolgwgns setting, no question is asked. Each "%d" in the prompt
    // becomes n, so n=2 gives "Print resterende 2 aanvoerbrieven ...".
    if (!deliveryBool(keys::ConfimPrintVolgwgns))
        return true;
    QString text = prompt;
    text.replace(QStringLiteral("%d"), QString::number(n));
    return m_env.dialogs->confirm(text);
}

void TAVBriefForm::PrintFustLabelsButtonClick()
{
    // The same number and action checks as printing guard the container labels; the label job
    // reports leaving through DocumentLeft.
    if (!noteEdit().NoteNumberMayLeave() || !noteEdit().CheckNoteForAction())
        return;
    kv::core::FustLabelPrintJob job;
    job.aflev = m_env.aflev;
    job.connection = m_env.connection;
    job.reg = m_env.reg;
    job.dialogs = m_env.dialogs;
    job.parent = this;
    job.noteNumber = note().value(QStringLiteral("ABVOLGNR")).toString();
    // Marked as direct delivery when this window is a TDirectLevForm.
    job.directDelivery = dynamic_cast<const TDirectLevForm*>(this) != nullptr;
    job.documentLeft = [this](core::DocumentExit how) { DocumentLeft(how, {}, {}); };
    kv::core::PrintLevFustLabels(job);
}

void TAVBriefForm::PrintAVB(int cartIndex, int noteIndex, quint8, bool isCopy)
{
    // A cart index above 1 must equal the note index: (1,3) prints page 3 of the first note and
    // (2,2) follow note 2, while (2,3) throws.
    if (cartIndex > 1 && cartIndex != noteIndex)
        throw std::runtime_error("(istw>1) and (istw<>ibrief) exception in PrintAVB");
    // The note counts the sheet once it has been handed over (EndDoc).
    m_sheetToRecord = isCopy ? 0 : noteIndex;
    if (isCopy)
        return;
    BusyPartijen busy(partijen());
    partijen().first();
}

void TAVBriefForm::PrintAVBCopies(int cartIndex, int noteIndex)
{
    // The base window prints one original and no copies.
    PrintAVB(cartIndex, noteIndex, 0, false);
    if (PrintProgress)
        PrintProgress->setPosition(40);
}

void TAVBriefForm::SetupPrinter()
{
    toolkit::TPrintSet& ps = printSet();
    // The base layout prints on fanfold paper.
    ps.setOrientation(1);
    ps.setPaperSize(toolkit::kPaperFanfold);
}

int TAVBriefForm::GetNoteCount()
{
    // Takes over the controls first. A non-GP note with fewer than 2 carts counts pages instead: 1
    // cart, 25 partijen and 10 per cart give 3. The result is never below 1.
    takeOverControls();
    const int carts = note().value(QStringLiteral("NWAGENS")).toInt();
    const int count = (!IsGP() && carts < 2) ? GetPageCount() : carts;
    return std::max(1, count);
}

int TAVBriefForm::GetPageCount()
{
    // Integer division truncates towards zero: no partijen gives one page.
    return (partijen().recordCount() - 1) / core::PartijenPerKar(veilingNr()) + 1;
}

void TAVBriefForm::GetRemainingNotesPrompt(int& count, QString& prompt)
{
    // The count comes from the note's NwagensCount field; the prompt's %d is filled by
    // ConfirmPrintRemaining.
    count = note().value(QStringLiteral("NwagensCount")).toInt();
    prompt = QStringLiteral("Print resterende %d aanvoerbrieven (volgbrieven/volgwagens)?");
}

// --- Sheets and drawing ---

void TAVBriefForm::BeginDoc(const QString& jobName)
{
    // Throws without a run's session. Each sheet starts with the bold 12-point fixed-pitch font
    // and no fill, and the printer object draws on the session's canvas until EndDoc.
    if (!m_session)
        throw toolkit::PrinterError(QStringLiteral("Printer is not ready"));
    m_session->beginDoc(jobName);
    QPainter* canvas = m_session->canvas();
    QFont font(QStringLiteral("Courier New"));
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Courier);
    font.setPointSize(12);
    font.setBold(true);
    canvas->setFont(font);
    canvas->setBrush(Qt::NoBrush);
    printerObject().setCanvas(canvas);
    toolkit::resetPrinterFontDpi(printerObject());
}

void TAVBriefForm::EndDoc()
{
    // The canvas is detached before anything can throw, so no later drawing reaches an ended
    // sheet.
    printerObject().setCanvas(nullptr);
    if (!m_session)
        throw toolkit::PrinterError(QStringLiteral("Printer is not currently printing"));
    m_session->endDoc();
    ++m_sheetsHanded;
    // std::exchange resets the index to 0, so a sheet is recorded on the note at most once and a
    // later copy is never recorded.
    const int sheet = std::exchange(m_sheetToRecord, 0);
    if (sheet > 0) {
        RecordPrintedSheet(note(), sheet);
    }
}

QPainter* TAVBriefForm::PrinterCanvas() const
{
    return m_session ? m_session->canvas() : nullptr;
}

NoteDrawing& TAVBriefForm::drawing()
{
    // The drawing object is created once. The origin is copied on every call, so any change to
    // PrintOriginX or PrintOriginY takes effect from the next drawing call.
    if (!m_drawing)
        m_drawing = std::make_unique<NoteDrawing>(printSet(), printerObject());
    m_drawing->PrintOriginX = PrintOriginX;
    m_drawing->PrintOriginY = PrintOriginY;
    return *m_drawing;
}

double TAVBriefForm::MmToInchX(double x) { return drawing().MmToInchX(x); }
double TAVBriefForm::MmToInchY(double y) { return drawing().MmToInchY(y); }
void TAVBriefForm::TextOutMm(const QString& text, double x, double y) { drawing().TextOutMm(text, x, y); }
void TAVBriefForm::MoveToMm(double x, double y) { drawing().MoveToMm(x, y); }
void TAVBriefForm::LineToMm(double x, double y) { drawing().LineToMm(x, y); }
void TAVBriefForm::RectangleMm(double left, double top, double right, double bottom)
{
    drawing().RectangleMm(left, top, right, bottom);
}
double TAVBriefForm::TextWidthMm(const QString& text) { return drawing().TextWidthMm(text); }
void TAVBriefForm::PrintSpacedText(const QString& text, double x0, double y, double step)
{
    drawing().PrintSpacedText(text, x0, y, step);
}
void TAVBriefForm::PrintLabelBox(bool captionAbove, quint8 hAlign, double left, double top, double right,
                                 double bottom, quint8 vAlign, const QString& caption, const QString& caption2)
{
    drawing().PrintLabelBox(captionAbove, hAlign, left, top, right, bottom, vAlign, caption, caption2);
}

bool TAVBriefForm::GetCartNoteNumber(int index, QString& number)
{
    // The sheet number is worked out from the note's own number and its follow-cart numbers; any
    // message goes through the environment's dialogs.
    return supplynotes::GetCartNoteNumber(index, number, note().value(QStringLiteral("ABVOLGNR")).toString(),
                                          note().value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString(),
                                          *m_env.dialogs);
}

QString TAVBriefForm::RequireCartNoteNumber(int index)
{
    QString number;
    // Throws so that BeginDoc is never reached for a sheet without a number; PrintBtnClick catches
    // it and shows nothing more.
    if (!GetCartNoteNumber(index, number))
        throw PrintRunStopped();
    return number;
}

} // namespace kv::supplynotes
