/*
 * Runs template reports from the print and design buttons. fill loads a template and renders it,
 * reporting template errors in a dialog. showPreview opens the result in a preview window that
 * frees itself. The two public entry points first let the user pick a design. The edit path also
 * opens the file externally and re-fills the preview whenever the file changes.
 */
#include "core/ui/templatereport.h"

#include "core/report/reportdesign.h"
#include "core/ui/reportdesignselectform.h"
#include "platform/dialogs.h"
#include "platform/ui/reportpreview.h"

#include <QDialog>
#include <QDir>

namespace kv::core {

namespace {

// Returns nullopt after showing the error when loading or rendering throws TemplateError. Without
// a data callback, the template is rendered with empty TemplateData.
std::optional<report::PreparedReport> fill(const QString& path, const TemplateReport& r)
{
    try {
        const reports::KvrTemplate t = reports::KvrTemplate::load(path);
        return t.render(r.data ? r.data() : reports::TemplateData{});
    } catch (const reports::TemplateError& e) {
        ui::Dialogs::current().error(e.message());
    }
    return std::nullopt;
}

ui::TJQPreviewForm* showPreview(report::PreparedReport report, QWidget* parent, bool modal)
{
    auto* preview = new ui::TJQPreviewForm(std::move(report), parent);
    // The window deletes itself on close, so callers must not delete the returned pointer.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    if (modal)
        preview->setWindowModality(Qt::ApplicationModal);
    preview->resize(900, 700);
    preview->show();
    preview->raise();
    preview->activateWindow();
    return preview;
}

} // namespace

ui::TJQPreviewForm* PreviewTemplateReport(const TemplateReport& r, QWidget* parent)
{
    QString fileName;
    // A cancelled picker ends everything here, with no message.
    if (ui::SelectReportDesign(r.anchor, false, r.folder, fileName) != QDialog::Accepted)
        return nullptr;
    const QString path = reports::ChosenTemplatePath(r.folder, fileName, r.stdReportsFolder, r.standardName);
    // An empty path means the chosen design could not be found, and the message names the standard
    // template.
    if (path.isEmpty()) {
        ui::Dialogs::current().error(QStringLiteral("Het standaard rapport ontwerp %1 ontbreekt.").arg(r.standardName));
        return nullptr;
    }
    std::optional<report::PreparedReport> report = fill(path, r);
    return report ? showPreview(std::move(*report), parent, r.modal) : nullptr;
}

ui::TJQPreviewForm* EditTemplateReport(const TemplateReport& r, QWidget* parent)
{
    QString fileName;
    if (ui::SelectReportDesign(r.anchor, false, r.folder, fileName) != QDialog::Accepted)
        return nullptr;
    QString error;
    const QString path = reports::TemplateForEditing(r.folder, fileName, r.stdReportsFolder, r.standardName, &error);
    if (path.isEmpty()) {
        ui::Dialogs::current().error(error);
        return nullptr;
    }
    // Failure to open the file externally is only a warning. The preview is still shown and will
    // follow edits made in any editor.
    if (!reports::OpenWithDesktop(path)) {
        ui::Dialogs::current().error(
            QStringLiteral("Het rapport ontwerp %1 kan niet worden geopend: er is geen programma voor ingesteld.\r\n"
                           "Open het bestand met een teksteditor; het printvoorbeeld volgt de wijzigingen.")
                .arg(QDir::toNativeSeparators(path)));
    }
    std::optional<report::PreparedReport> report = fill(path, r);
    if (!report)
        return nullptr;
    ui::TJQPreviewForm* preview = showPreview(std::move(*report), parent, r.modal);
    // The watcher is parented to the preview and is deleted with it.
    auto* watcher = new reports::TemplateWatcher(path, preview);
    // r is captured by value, so the data callback outlives the caller's TemplateReport. When
    // re-filling fails, the error is shown and the old report stays.
    QObject::connect(watcher, &reports::TemplateWatcher::changed, preview, [preview, r](const QString& changed) {
        if (std::optional<report::PreparedReport> again = fill(changed, r))
            preview->replaceReport(std::move(*again));
    });
    return preview;
}

// context is the receiver of every connection, so the callbacks stop when context is destroyed.
// Each lambda holds its own copy of left.
void OnDocumentExit(ui::TJQPreviewForm& preview, QObject* context, std::function<void(DocumentExit)> left)
{
    QObject::connect(&preview, &ui::TJQPreviewForm::printed, context, [left] { left(DocumentExit::Printed); });
    QObject::connect(&preview, &ui::TJQPreviewForm::saved, context, [left] { left(DocumentExit::Exported); });
    QObject::connect(&preview, &ui::TJQPreviewForm::mailed, context, [left] { left(DocumentExit::Mailed); });
    QObject::connect(&preview, &ui::TJQPreviewForm::copied, context, [left] { left(DocumentExit::Copied); });
}

} // namespace kv::core
