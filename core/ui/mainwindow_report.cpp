// The notes grid printed as a table through the report preview.

#include "core/ui/mainwindow.h"
#include "core/ui/tablelayoutfile.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/gridtablereport.h"

#include <QDir>

namespace kv::core {

namespace {

report::TablePrintSettings standardNotesTable()
{
    report::TablePrintSettings s;
    s.title = QStringLiteral("Aanvoerbrieven");
    s.orientation = QPageLayout::Landscape;
    return s;
}

// The report layouts stand beside the grid views' folder.
QString layoutFolderOf(const QString& gridViewsFolder)
{
    QDir dir(gridViewsFolder);
    if (!dir.cdUp() && !QDir().mkpath(dir.absolutePath() + QStringLiteral("/..")))
        return QString();
    const QString folder = QDir::cleanPath(QDir(gridViewsFolder).absoluteFilePath(QStringLiteral(".."))) + QLatin1Char('/');
    return QDir().mkpath(folder) ? folder : QString();
}

} // namespace

void TJQaflevform::PrintNotesTable()
{
    const report::TablePrintSettings standard = standardNotesTable();
    report::TablePrintSettings settings = standard;
    const QString folder = m_gridViewsFolder.isEmpty() ? QString() : layoutFolderOf(m_gridViewsFolder);
    if (!folder.isEmpty()) {
        TablePrintLayoutFile store(settings, standard);
        TablePrintLayoutFile link(settings, standard);
        util::InitReportLayout(store, link, LayoutName, folder, m_dialogs);
    }
    ui::PreviewGridReport(*m_notesGrid, settings, this);
}

void TJQaflevform::RevertNotesTableLayout()
{
    const QString folder = m_gridViewsFolder.isEmpty() ? QString() : layoutFolderOf(m_gridViewsFolder);
    if (folder.isEmpty()) {
        return;
    }
    const report::TablePrintSettings standard = standardNotesTable();
    report::TablePrintSettings settings = standard;
    TablePrintLayoutFile store(settings, standard);
    TablePrintLayoutFile link(settings, standard);
    util::RevertReportLayout(store, link, LayoutName, folder);
    util::SaveReportLayout(store, link, LayoutName, folder, m_dialogs);
}

} // namespace kv::core
