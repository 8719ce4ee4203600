// The direct delivery note's export, its direct mail through the user's mail program and its HTML mail text.
#include "supplynotes/ui/directlevform.h"

#include "core/dmod/aflevdmod.h"
#include "core/notes/notestatus.h"
#include "core/services/bedrijfsgegeven.h"
#include "core/util/jqglobal.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/mailhandoff.h"
#include "platform/report/reportexport.h"
#include "supplynotes/directmail.h"
#include "supplynotes/documentnumbers.h"
#include "supplynotes/ui/dirlevemailform.h"
#include "supplynotes/ui/dirlevprintdlg.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStandardPaths>

namespace kv::supplynotes {

using db::Dataset;

// Fills the print dialog's context from the note's current record and the LEVVOORW and BETVOORW
// memos. The dialog gets this form as its parent, but ExportNota also holds it in a unique_ptr and
// deletes it when it returns.
TDirLevPrintDlgForm* TDirectLevForm::createPrintDialog(const QString& caption)
{
    Dataset& n = note();
    TDirLevPrintDlgForm::Context c;
    c.connection = &connection();
    c.reg = m_env.reg;
    c.reportsFolder = m_env.reportsFolder;
    c.stdReportsFolder = m_env.stdReportsFolder;
    c.noteId = n.value(QStringLiteral("ID")).toLongLong();
    c.abType = n.value(QStringLiteral("ABTYPE")).toInt();
    c.eanBuyer = n.value(QStringLiteral("EANBUYER")).toLongLong();
    c.listId = n.value(QStringLiteral("IDSCHED")).toLongLong();
    c.abvolgnr = n.value(QStringLiteral("ABVOLGNR")).toString();
    // The memos are found by object name. If a memo is missing, its condition text stays empty in
    // the context.
    if (auto* memo = findChild<QPlainTextEdit*>(QStringLiteral("LEVVOORW")))
        c.levVoorw = memo->toPlainText();
    if (auto* memo = findChild<QPlainTextEdit*>(QStringLiteral("BETVOORW")))
        c.betVoorw = memo->toPlainText();
    // The dialog reports a single document number, and it is wrapped into a one-element list for
    // DocumentLeft.
    c.documentLeft = [this](core::DocumentExit how, const QList<qint64>& notes, const core::DocumentNumber& number) {
        DocumentLeft(how, notes, {number});
    };
    c.noteNumberMayLeave = [this] { return NoteNumberMayLeave(); };
    // MakeMailText sets m_makingMailText, so the total question is not asked while a mail text is
    // being made.
    c.askTotal = !m_makingMailText;
    auto* dialog = new TDirLevPrintDlgForm(std::move(c), this);
    dialog->setWindowTitle(caption);
    return dialog;
}

// Compares the note's main VAT rate with the packaging, labour and other rates. For example, rates
// of 9, 9, 21 and 9 give false.
bool TDirectLevForm::AllVATRatesEqual()
{
    const DirectNoteValues v = ReadDirectNoteValues(note());
    return v.btwPerc == v.fustBtwPerc && v.btwPerc == v.arbeidBtwPerc && v.btwPerc == v.overigBtwPerc;
}

// Passes when the form is hidden, when prices are printed, or when every rate is equal. Otherwise
// it shows the DL 2 error and returns false.
bool TDirectLevForm::CheckVATForExport(bool pricesPrinted)
{
    if (!isVisible() || pricesPrinted || AllVATRatesEqual())
        return true;
    error(QStringLiteral("Error DL 2\r\nZonder \"Print prijzen\" in Nota moeten alle BTW percentages gelijk zijn,\r\n"
                         "dit BTW percentage wordt dan genomen over het totaal.\r\nMaak alle BTW percentages gelijk, of "
                         "gebruik \"Print prijzen\"."));
    return false;
}

// Returns the path of the exported file, or an empty string when any step refuses. The steps run
// in this order: buyer, totals, print dialog, VAT check, subject, temp file, export. withDocument
// runs only after a successful export, while the dialog and its prepared report still exist.
QString TDirectLevForm::ExportNota(int kind, bool mailText,
                                   const std::function<void(const report::PreparedReport&, const core::MailTextSource&)>&
                                       withDocument)
{
    Dataset& n = note();
    // An EANBUYER of zero or less means no buyer has been chosen.
    if (n.value(QStringLiteral("EANBUYER")).toLongLong() <= 0) {
        error(QStringLiteral("U dient eerst een koper te selecteren in het Koper tabblad"));
        return {};
    }
    // A failed totals calculation stops the export before any dialog opens.
    if (!CalculateTotals())
        return {};
    std::unique_ptr<TDirLevPrintDlgForm> dialog(
        createPrintDialog(QStringLiteral("E-mail Lev.nota/factuur directe levering no. ") + n.value(QStringLiteral("ABVOLGNR")).toString()));
    // EmailMode must be set before exec so the dialog runs in mail mode.
    dialog->EmailMode = true;
    // A run that stopped (no note, unequal rates, no template) prepared nothing: nothing is exported.
    if (dialog->exec() != QDialog::Accepted || !dialog->prepared())
        return {};
    if (!CheckVATForExport(dialog->pricesPrinted()))
        return {};
    const bool invoice = dialog->preparedInvoice();
    const QString company = core::GetBedrijfsgegeven(connection(), 0, n.value(QStringLiteral("AANVOERDERNR")).toInt(),
                                                     QStringLiteral("BedrNaam"));
    // For example, company "A" and invoice number 12 give "A Factuur nr. 12". A delivery note uses
    // the Lev.Nota number instead.
    const QString subject = invoice ? company + QStringLiteral(" Factuur nr. ") + dialog->factuurNumber()
                                    : company + QStringLiteral(" Lev.Nota nr. ") + dialog->levNotaNumber();
    try {
        // The subject is written to the note before the file is made. A database error here stops
        // the export and produces no file.
        SetDirectMailSubject(n, DirectMailSubject(n.value(QStringLiteral("EMAILSUBJECT")).toString(), subject));
    } catch (const db::DbError& e) {
        error(kv::db::userMessage(e));
        return {};
    }
    // An empty tempFolder setting falls back to the system temp directory.
    const QString folder = m_env.tempFolder.isEmpty() ? QDir::tempPath() : m_env.tempFolder;
    const QString file = CreateDirectExportFile(folder, AVBnrcxDBMaskEdit->text(), invoice, DirectExportExtension(kind));
    if (file.isEmpty()) {
        error(QStringLiteral("Fout in vinden tijdelijk bestand voor genereren nota file"));
        return {};
    }
    try {
        const report::PreparedReport& r = *dialog->prepared();
        // kind selects the format: 0 is PDF, 1 is RTF, 2 is HTML (the text-HTML variant when
        // mailText is set), 3 is XLSX. Any other value, including 4, gives plain text.
        switch (kind) {
        case 0: report::exportPdf(r, file); break;
        case 1: report::exportRtf(r, file); break;
        case 2:
            if (mailText)
                report::exportTextHtml(r, file);
            else
                report::exportHtml(r, file);
            break;
        case 3: report::exportXlsx(r, file); break;
        default: report::exportText(r, file); break;
        }
    } catch (const std::exception& e) {
        // A partly written file is removed, so a failed export leaves nothing behind.
        QFile::remove(file);
        error(QStringLiteral("De nota kon niet worden geëxporteerd.\r\n%1").arg(QString::fromLocal8Bit(e.what())));
        return {};
    }
    // The callback gets the report and source while the dialog that owns them is still alive.
    if (withDocument)
        withDocument(*dialog->prepared(), dialog->preparedSource());
    return file;
}

// Returns true when there is no buyer, because ExportNota reports that case itself. Otherwise a
// refusal text is shown first, then a missing recipient is reported.
bool TDirectLevForm::CheckBuyerAddress()
{
    Dataset& n = note();
    // Without a buyer the export says so.
    if (n.value(QStringLiteral("EANBUYER")).toLongLong() <= 0)
        return true;
    const QString addresses = n.value(QStringLiteral("KoperEmail")).toString();
    const QString buyer = n.value(QStringLiteral("KoperNaam")).toString();
    if (const QString refused = BuyerAddressRefusal(buyer, addresses); !refused.isEmpty()) {
        error(refused);
        return false;
    }
    // At least one recipient must remain after the address field is parsed.
    if (!DirectMailRecipients(addresses).isEmpty())
        return true;
    error(NoBuyerAddressText(buyer));
    return false;
}

// The state string is tied to this note's ID and the given source. A database error propagates to
// the caller.
QString TDirectLevForm::mailTextState(const std::optional<core::MailTextSource>& source)
{
    return core::MailTextState(connection(), note().value(QStringLiteral("ID")).toLongLong(), source);
}

QString TDirectLevForm::heldMailTextState(const core::NoteMailText& text)
{
    return core::HeldMailTextState(connection(), note().value(QStringLiteral("ID")).toLongLong(), text);
}

// Returns false when no dialogs service is set. The question defaults to No, so sending stops
// unless the user confirms.
bool TDirectLevForm::askStaleMailText()
{
    return m_env.dialogs
           && m_env.dialogs->yesNo(core::StaleMailTextQuestion(note().value(QStringLiteral("ABVOLGNR")).toString()),
                                   ui::Button::No);
}

// Problems with records that were not deleted or not inserted are shown, but booking still returns
// true. Only a database exception returns false.
bool TDirectLevForm::BookPurchases()
{
    Dataset& n = note();
    try {
        const DirectBookingResult booked = BookDirectPurchases(connection(), n.value(QStringLiteral("ID")).toLongLong(),
                                                               n.value(QStringLiteral("SELLDATE")).toDate(),
                                                               ReadDirectNoteValues(n));
        const QString report = QStringLiteral("\r\n\r\nMeld deze foutmelding bij Ostrevan SVP");
        if (!booked.notDeleted.isEmpty())
            error(QStringLiteral("Aankopen records not deleted bij Editen Dir.Lev.record") + report);
        if (!booked.notInserted.isEmpty())
            error(QStringLiteral("Fout bij toevoegen koper record aan Dir.Lev.record") + report);
    } catch (const db::DbError& e) {
        error(kv::db::userMessage(e));
        return false;
    }
    // The purchases dataset is refreshed only when it is open, so it shows the records just
    // booked.
    if (Dataset& k = aflev().tbEditAVaankopen(); k.isActive())
        k.refresh();
    return true;
}

// Checks the addresses, exports the note, builds the body, writes the stored text, then runs the
// mail program. The document is marked as mailed only when the program exits with 0.
void TDirectLevForm::SendDirectMail(int kind)
{
    Dataset& n = note();
    if (!CheckBuyerAddress())
        return;
    // The body from the note's text and this document: a text made earlier is made again from it; kind 4
    // makes the text itself.
    core::InvoiceMailBody body;
    QList<qint64> notes;
    QList<core::DocumentNumber> numbers;
    bool failed = false;
    // Exceptions inside the callback are caught there, so ExportNota still returns a file. The
    // failed flag carries the error out.
    const QString file = ExportNota(kind, false, [&](const report::PreparedReport& document, const core::MailTextSource& source) {
        notes = source.noteIds;
        try {
            numbers = {DirectLeavingDocument(connection(), source).number};
            // Kind 4 is a plain-text export whose text becomes the body itself. No attachment is
            // added for it.
            if (kind == 4) {
                const QString text = MadeMailText(document, core::MailTextFormat::Text);
                body.text = DirectTextMailBody(text);
                body.store = core::MarkNoteMailText(
                    {text, core::MailTextOrigin::Made, core::MailTextFormat::Text, mailTextState(source), source});
            } else {
                // For other kinds, DirectMailBody works from the note's stored text and this
                // document. It may set body.stale or body.store.
                body = DirectMailBody(DirectMailText(n), [this](const core::NoteMailText& text) { return heldMailTextState(text); },
                                      document, source);
            }
        } catch (const db::DbError& e) {
            failed = true;
            error(kv::db::userMessage(e));
        }
    });
    // A missing file also ends the send. Any error has already been shown inside ExportNota.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // A failed callback, or a stale text the user declines, removes the exported file without
    // mailing.
    if (failed || (body.stale && !askStaleMailText())) {
        QFile::remove(file);
        return;
    }
    util::MailDraft draft;
    draft.to = DirectMailRecipients(n.value(QStringLiteral("KoperEmail")).toString());
    draft.subject = n.value(QStringLiteral("EMAILSUBJECT")).toString();
    draft.body = body.text;
    if (kind != 4)
        draft.attachments << file;
    try {
        // The text is stored, and unstorable typed text refused, before the mail program starts. A
        // failure here removes the file and nothing is sent.
        if (!body.store.isEmpty())
            SetDirectMailText(n, body.store);
        // Refused before the mail goes, not when it is marked sent.
        n.refuseUnstorableTypedText();
    } catch (const db::DbError& e) {
        QFile::remove(file);
        error(kv::db::userMessage(e));
        return;
    }
    // The file is removed whatever the outcome. A negative exit code means the program did not
    // start; a positive one is the program's own error.
    const int exitCode = platform::runMailProgram(util::XdgEmailArguments(draft));
    QFile::remove(file);
    if (exitCode != 0) {
        error(exitCode < 0 ? platform::mailProgramNotStartedText()
                           : QStringLiteral("Het e-mailprogramma meldde een fout (%1); de nota is niet als verzonden gemarkeerd.")
                                 .arg(exitCode));
        return;
    }
    // Reached only on exit code 0. It marks the notes and the number taken from the export as
    // mailed.
    DocumentLeft(core::DocumentExit::Mailed, notes, numbers);
}

// An empty list means the stored text has no source, so there is no number to check. nullopt means
// the number may not leave, no dialogs service is set, or a database error occurred.
std::optional<QList<core::DocumentNumber>> TDirectLevForm::MailTextNumbersMayLeave()
{
    Dataset& n = note();
    try {
        const core::NoteMailText text = core::ReadNoteMailText(DirectMailText(n));
        if (!text.source)
            return QList<core::DocumentNumber>{};
        const LeavingDocument document = DirectLeavingDocument(connection(), *text.source);
        if (!m_env.dialogs
            || !DocumentNumberMayLeave(connection(), *m_env.dialogs, n.value(QStringLiteral("ID")).toLongLong(),
                                       n.value(QStringLiteral("ABVOLGNR")).toString(), document))
            return std::nullopt;
        return QList<core::DocumentNumber>{document.number};
    } catch (const db::DbError& e) {
        error(kv::db::userMessage(e));
        return std::nullopt;
    }
}

// Pending edits of the note and batches are posted first, so the text's state is compared with the
// saved note. Returns false when the user declines a stale text or an error occurs.
bool TDirectLevForm::MailTextFitsNote()
{
    Dataset& n = note();
    try {
        takeOverControls();
        if (n.isEditing())
            n.post();
        if (partijen().isEditing())
            partijen().post();
        // A made text is made again from its document as the note is now, as the mailbox makes it.
        const QString stored = DirectMailText(n);
        const core::InvoiceMailBody body = core::InvoiceMailBodyOf(
            stored, [this](const core::NoteMailText& text) { return heldMailTextState(text); },
            [maker = DirectMailTextMaker(connection(), m_env.reportsFolder, m_env.stdReportsFolder),
             id = n.value(QStringLiteral("ID")).toLongLong()](const core::NoteMailText& made) { return maker(id, made); });
        // When the text cannot be made again, a new one is made in the stored text's format.
        if (body.unmade) {
            // Its document is not known: the user prepares it once more.
            if (m_env.dialogs)
                m_env.dialogs->information(QStringLiteral("De nota is gewijzigd nadat de nota/factuur tekst is gemaakt;\r\n"
                                                          "de tekst wordt opnieuw gemaakt."));
            return MakeMailText(core::ReadNoteMailText(stored).format);
        }
        if (body.stale && !askStaleMailText())
            return false;
        // A changed text is written and posted at once, so the caller sees the note as stored.
        if (!body.store.isEmpty()) {
            SetDirectMailText(n, body.store);
            n.post();
        }
        return true;
    } catch (const db::DbError& e) {
        error(kv::db::userMessage(e));
        return false;
    }
}

// The scope guard clears m_makingMailText on every return path. HTML uses export kind 2 with
// text-HTML; other formats use kind 4, plain text.
bool TDirectLevForm::MakeMailText(core::MailTextFormat format)
{
    m_makingMailText = true;
    const auto done = qScopeGuard([this] { m_makingMailText = false; });
    // The mail text made from the document the export prepared, as a later mail makes it again.
    const bool html = format == core::MailTextFormat::Html;
    QString made;
    QString state;
    core::MailTextSource source;
    bool failed = false;
    const QString file = ExportNota(html ? 2 : 4, html, [&](const report::PreparedReport& document, const core::MailTextSource& from) {
        made = MadeMailText(document, format);
        source = from;
        try {
            state = mailTextState(from);
        } catch (const db::DbError& e) {
            failed = true;
            error(kv::db::userMessage(e));
        }
    });
    if (file.isEmpty())
        return false;
    const QFileInfo info(file);
    // The export only supplies the text, so the file is removed. A companion folder is removed
    // too; for example, /tmp/n.html has /tmp/n.files.
    QFile::remove(file);
    QDir pictures(info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".files"));
    if (pictures.exists())
        pictures.removeRecursively();
    // The failure is checked after cleanup, so the files are removed in that case as well.
    if (failed)
        return false;
    try {
        // The made text is stored with its state and source, so a later mail can make it again.
        SetDirectMailText(note(), core::MarkNoteMailText({made, core::MailTextOrigin::Made, format, state, source}));
    } catch (const db::DbError& e) {
        error(kv::db::userMessage(e));
        return false;
    }
    return true;
}

// Posts the note first. With the first method selected and no stored text, a text is made before
// the window opens; if making fails, the window does not open.
void TDirectLevForm::EditMailTextBtnClick()
{
    Dataset& n = note();
    try {
        if (n.isEditing())
            n.post();
    } catch (const db::DbError& e) {
        error(kv::db::userMessage(e));
        return;
    }
    // No text was made (the document refused, or stopped): there is nothing to show.
    if (m_methodGroup->checkedId() == 0 && DirectMailText(n).trimmed().isEmpty() && !MakeMailText())
        return;
    TDirLevEmailForm window(*this, this);
    window.exec();
}

// Always makes a new text, replacing the stored one, before the window opens.
void TDirectLevForm::NewMailTextBtnClick()
{
    Dataset& n = note();
    try {
        if (n.isEditing())
            n.post();
    } catch (const db::DbError& e) {
        error(kv::db::userMessage(e));
        return;
    }
    if (!MakeMailText())
        return;
    TDirLevEmailForm window(*this, this);
    window.exec();
}

} // namespace kv::supplynotes
