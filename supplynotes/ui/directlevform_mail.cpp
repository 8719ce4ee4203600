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
#include "supplynotes/ui/dirlevemailform.h"
#include "supplynotes/ui/dirlevprintdlg.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>

namespace kv::supplynotes {

using db::Dataset;

void TDirectLevForm::markDone(int code)
{
    // Printed or mailed: that stays so, also when this edit is cancelled.
    aflev().KeepStatusCodeOnRollback(note().value(QStringLiteral("ID")).toLongLong(), code);
    setStatusCode(code, true);
}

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
    if (auto* memo = findChild<QPlainTextEdit*>(QStringLiteral("LEVVOORW")))
        c.levVoorw = memo->toPlainText();
    if (auto* memo = findChild<QPlainTextEdit*>(QStringLiteral("BETVOORW")))
        c.betVoorw = memo->toPlainText();
    c.markPrinted = [this] {
        try {
            markDone(core::StPrinted);
            if (note().isEditing())
                note().post();
        } catch (const db::DbError& e) {
            error(e.message());
        }
    };
    auto* dialog = new TDirLevPrintDlgForm(std::move(c), this);
    dialog->setWindowTitle(caption);
    return dialog;
}

bool TDirectLevForm::AllVATRatesEqual()
{
    const DirectNoteValues v = ReadDirectNoteValues(note());
    return v.btwPerc == v.fustBtwPerc && v.btwPerc == v.arbeidBtwPerc && v.btwPerc == v.overigBtwPerc;
}

bool TDirectLevForm::CheckVATForExport(bool pricesPrinted)
{
    if (!isVisible() || pricesPrinted || AllVATRatesEqual())
        return true;
    error(QStringLiteral("Error DL 2\r\nZonder \"Print prijzen\" in Nota moeten alle BTW percentages gelijk zijn,\r\n"
                         "dit BTW percentage wordt dan genomen over het totaal.\r\nMaak alle BTW percentages gelijk, of "
                         "gebruik \"Print prijzen\"."));
    return false;
}

QString TDirectLevForm::ExportNota(int kind, bool mailText,
                                   const std::function<void(const report::PreparedReport&)>& withDocument)
{
    Dataset& n = note();
    if (n.value(QStringLiteral("EANBUYER")).toLongLong() <= 0) {
        error(QStringLiteral("U dient eerst een koper te selecteren in het Koper tabblad"));
        return {};
    }
    if (!CalculateTotals())
        return {};
    std::unique_ptr<TDirLevPrintDlgForm> dialog(
        createPrintDialog(QStringLiteral("E-mail Lev.nota/factuur directe levering no. ") + n.value(QStringLiteral("ABVOLGNR")).toString()));
    dialog->EmailMode = true;
    // A run that stopped (no note, unequal rates, no template) prepared nothing: nothing is exported.
    if (dialog->exec() != QDialog::Accepted || !dialog->prepared())
        return {};
    if (!CheckVATForExport(dialog->pricesPrinted()))
        return {};
    const bool invoice = dialog->preparedInvoice();
    const QString company = core::GetBedrijfsgegeven(connection(), 0, n.value(QStringLiteral("AANVOERDERNR")).toInt(),
                                                     QStringLiteral("BedrNaam"));
    const QString subject = invoice ? company + QStringLiteral(" Factuur nr. ") + dialog->factuurNumber()
                                    : company + QStringLiteral(" Lev.Nota nr. ") + dialog->levNotaNumber();
    try {
        SetDirectMailSubject(n, subject);
    } catch (const db::DbError& e) {
        error(e.message());
        return {};
    }
    const QString folder = m_env.tempFolder.isEmpty() ? QDir::tempPath() : m_env.tempFolder;
    const QString file = CreateDirectExportFile(folder, AVBnrcxDBMaskEdit->text(), invoice, DirectExportExtension(kind));
    if (file.isEmpty()) {
        error(QStringLiteral("Fout in vinden tijdelijk bestand voor genereren nota file"));
        return {};
    }
    try {
        const report::PreparedReport& r = *dialog->prepared();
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
        QFile::remove(file);
        error(QStringLiteral("De nota kon niet worden geëxporteerd.\r\n%1").arg(QString::fromLocal8Bit(e.what())));
        return {};
    }
    if (withDocument)
        withDocument(*dialog->prepared());
    return file;
}

void TDirectLevForm::SendDirectMail(int kind)
{
    Dataset& n = note();
    // With a document attached, the accompanying text; a text made from an earlier document is made again
    // from this one.
    QString body;
    QString renewed;
    const QString file = ExportNota(kind, false, [&](const report::PreparedReport& document) {
        if (kind != 4)
            body = DirectMailBody(DirectMailText(n), document, &renewed);
    });
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    util::MailDraft draft;
    draft.to = DirectMailRecipients(n.value(QStringLiteral("KoperEmail")).toString());
    draft.subject = n.value(QStringLiteral("EMAILSUBJECT")).toString();
    try {
        if (kind == 4) {
            QFile f(file);
            QString text;
            if (f.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(f.readAll());
            SetDirectMailText(n, MarkMadeMailText(text, MailTextOrigin::MadeAsText));
            draft.body = DirectTextMailBody(text);
        } else {
            if (!renewed.isEmpty())
                SetDirectMailText(n, renewed);
            draft.body = body;
            draft.attachments << file;
        }
    } catch (const db::DbError& e) {
        QFile::remove(file);
        error(e.message());
        return;
    }
    const int exitCode = platform::runMailProgram(util::XdgEmailArguments(draft));
    QFile::remove(file);
    if (exitCode != 0) {
        error(exitCode < 0 ? platform::mailProgramNotStartedText()
                           : QStringLiteral("Het e-mailprogramma meldde een fout (%1); de nota is niet als verzonden gemarkeerd.")
                                 .arg(exitCode));
        return;
    }
    try {
        markDone(core::StSent);
        n.post();
    } catch (const db::DbError& e) {
        error(e.message());
    }
}

bool TDirectLevForm::MakeMailText()
{
    // The mail text made from the document the export prepared, as a later mail makes it again.
    QString html;
    const QString file = ExportNota(2, true, [&html](const report::PreparedReport& document) {
        html = MadeMailText(document, MailTextOrigin::MadeAsHtml);
    });
    if (file.isEmpty())
        return false;
    const QFileInfo info(file);
    try {
        SetDirectMailText(note(), MarkMadeMailText(html, MailTextOrigin::MadeAsHtml));
    } catch (const db::DbError& e) {
        error(e.message());
        return false;
    }
    QFile::remove(file);
    QDir pictures(info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".files"));
    if (pictures.exists())
        pictures.removeRecursively();
    return true;
}

void TDirectLevForm::EditMailTextBtnClick()
{
    Dataset& n = note();
    try {
        if (n.isEditing())
            n.post();
    } catch (const db::DbError& e) {
        error(e.message());
        return;
    }
    if (m_methodGroup->checkedId() == 0 && DirectMailText(n).trimmed().isEmpty())
        MakeMailText();
    TDirLevEmailForm window(*this, this);
    window.exec();
}

void TDirectLevForm::NewMailTextBtnClick()
{
    Dataset& n = note();
    try {
        if (n.isEditing())
            n.post();
    } catch (const db::DbError& e) {
        error(e.message());
        return;
    }
    if (!MakeMailText())
        return;
    TDirLevEmailForm window(*this, this);
    window.exec();
}

} // namespace kv::supplynotes
