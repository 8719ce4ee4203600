#pragma once

#include "core/notes/notestatus.h"
#include "core/report/kvrtemplate.h"

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace kv::ui {
class TJQPreviewForm;
}

namespace kv::core {

// A report from one of our templates, as the print and design buttons run it: the user picks the
// template ("Standaard" or one of his own in `folder`), then sees it filled in the preview, or edits it.
struct TemplateReport
{
    QWidget* anchor = nullptr;    // the picker opens under it
    QString folder;               // the user's templates of this report
    QString standardName;         // e.g. "levnota.kvr"
    QString stdReportsFolder;     // the installation's standard templates
    std::function<reports::TemplateData()> data;
    bool modal = false;           // the preview goes above a modal dialog that opened it, taking the clicks
};

// Preview: picks the template, fills it and shows the preview. Returns the preview (it frees itself on
// closing), or nullptr when the choice was cancelled or the template could not be filled (told).
ui::TJQPreviewForm* PreviewTemplateReport(const TemplateReport& r, QWidget* parent = nullptr);

// "Bewerk rapport ontwerp": picks the template, copies it into the user's folder when it is the standard
// one or not there yet, opens that file in the desktop's editor and shows its preview, which is filled
// again whenever the file is saved. Returns the preview, or nullptr as above.
ui::TJQPreviewForm* EditTemplateReport(const TemplateReport& r, QWidget* parent = nullptr);

// Each way the preview lets its document leave the program goes to left while context lives: printed,
// written as a file (DocumentExit::Exported), handed to the mail program (DocumentExit::Mailed), a page put on
// the clipboard (DocumentExit::Copied).
void OnDocumentExit(ui::TJQPreviewForm& preview, QObject* context, std::function<void(DocumentExit)> left);

} // namespace kv::core
