/*
 * Works out the report-layout folder as the parent of the grid views folder, creating it when
 * needed.
 */
#include "core/ui/tablelayoutfile.h"

#include <QDir>

namespace kv::core {

QString reportLayoutFolderOf(const QString& gridViewsFolder)
{
    QDir dir(gridViewsFolder);
    if (!dir.cdUp() && !QDir().mkpath(dir.absolutePath() + QStringLiteral("/..")))
        return QString();
    const QString folder = QDir::cleanPath(QDir(gridViewsFolder).absoluteFilePath(QStringLiteral(".."))) + QLatin1Char('/');
    // The returned path ends in a slash. It is empty when the folder cannot be created.
    return QDir().mkpath(folder) ? folder : QString();
}

} // namespace kv::core
