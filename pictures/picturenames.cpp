#include "pictures/picturenames.h"

#include "pictures/archiverules.h"
#include "pictures/picturefiles.h"
#include "platform/db/connection.h"

#include <QFile>
#include <QFileInfo>

namespace kv::pictures {

PictureNames::PictureNames(QString folder, kv::db::Connection* connection)
    : m_folder(std::move(folder))
    , m_connection(connection)
{
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/'))
        m_folder += u'/';
}

bool PictureNames::rowNames(const QString& name, const QString& exceptImageId) const
{
    if (!m_connection)
        return false;
    const QString bare = QFileInfo(name).fileName().toLower();
    return !m_connection
                ->scalar(QStringLiteral("SELECT FIRST 1 1 FROM IMAGES WHERE (LOWER(TRIM(IMAGEPATH)) = :N "
                                        "OR LOWER(TRIM(IMAGEPATHORIG)) = :N) AND IMAGEID <> :X"),
                         {{QStringLiteral("N"), bare}, {QStringLiteral("X"), exceptImageId}})
                .isNull();
}

std::function<bool(const QString&)> PictureNames::rowNamesFile() const
{
    return [this](const QString& name) { return rowNames(name); };
}

bool PictureNames::isFree(const QString& name) const
{
    const QString path = QFileInfo(name).isAbsolute() ? name : m_folder + name;
    return !FolderEntryExists(path) && !rowNames(name);
}

QString PictureNames::unique(const QString& fileName, bool forceJpg) const
{
    return MakeUniqueImageFileName(m_folder, fileName, forceJpg, rowNamesFile());
}

bool PictureNames::removeUnnamed(const QString& name) const
{
    const QString path = DeletablePictureFile(m_folder, name);
    if (path.isEmpty() || rowNames(name) || rowNames(path))
        return false;
    return QFile::remove(path);
}

FreeNameImageIdSource::FreeNameImageIdSource(kv::db::Connection& connection, const QString& picturesFolder)
    : DbImageIdSource(connection, picturesFolder)
    , m_names(picturesFolder, &connection)
{
}

bool FreeNameImageIdSource::fileExists(const QString& path) const
{
    return !m_names.isFree(path);
}

} // namespace kv::pictures
