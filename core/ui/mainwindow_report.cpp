// The notes grid printed as a table through the report preview.

#include "core/ui/mainwindow.h"
#include "core/ui/tablelayoutfile.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/gridtablereport.h"
#include "platform/ui/tableprintsettingsform.h"

namespace kv::core {

namespace {

// The standard layout: landscape, titled "Aanvoerbrieven". Each print starts from it, and both
// layout files are given it as their standard.
report::TablePrintSettings standardNotesTable()
{
    report::TablePrintSettings s;
    s.title = QStringLiteral("Aanvoerbrieven");
    s.orientation = QPageLayout::Landscape;
    return s;
}

} // namespace

void TJQaflevform::PrintNotesTable()
{
    const report::TablePrintSettings standard = standardNotesTable();
    report::TablePrintSettings settings = standard;
    // Empty when no grid views folder is set. Then no layout is read or saved, and the print uses
    // the standard or whatever the form returns.
    const QString folder = m_gridViewsFolder.isEmpty() ? QString() : reportLayoutFolderOf(m_gridViewsFolder);
    TablePrintLayoutFile store(settings, standard);
    TablePrintLayoutFile link(settings, standard);
    if (!folder.isEmpty())
        util::InitReportLayout(store, link, LayoutName, folder, m_dialogs);
    // The table layout window; its choices are the user's layout from now on.
    ui::TablePrintSettingsForm form(settings, this);
    if (form.exec() != QDialog::Accepted)
        return;
    // A layout is written only when the form's choice differs from the settings the form opened
    // with, and only when there is a folder.
    if (form.settings() != settings) {
        settings = form.settings();
        if (!folder.isEmpty())
            util::SaveReportLayout(store, link, LayoutName, folder, m_dialogs);
    }
    ui::PreviewGridReport(*m_notesGrid, settings, this);
}

void TJQaflevform::RevertNotesTableLayout()
{
    const QString folder = m_gridViewsFolder.isEmpty() ? QString() : reportLayoutFolderOf(m_gridViewsFolder);
    // Without a folder there is no stored layout to revert.
    if (folder.isEmpty()) {
        return;
    }
    const report::TablePrintSettings standard = standardNotesTable();
    report::TablePrintSettings settings = standard;
    TablePrintLayoutFile store(settings, standard);
    TablePrintLayoutFile link(settings, standard);
    // The reverted layout is saved straight after, through the same two layout files.
    util::RevertReportLayout(store, link, LayoutName, folder);
    util::SaveReportLayout(store, link, LayoutName, folder, m_dialogs);
}

} // namespace kv::core
