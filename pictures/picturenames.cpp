/*
 * Answers, for one picture folder, whether a name is free and whether a file may be removed, by
 * asking both the folder and the picture rows through the database connection. unique() and other
 * helpers that take a predicate get rowNamesFile(), which refers back to this object and so must
 * not outlive it. A null connection means no row ever names a file.
 */
#include "pictures/picturenames.h"

#include "core/services/pictureservices.h"
#include "pictures/archiverules.h"
#include "pictures/picturefiles.h"
#include "platform/db/connection.h"

#include <QFile>
#include <QFileInfo>

namespace kv::pictures {

namespace cp = kv::core::pictures;

PictureNames::PictureNames(QString folder, kv::db::Connection* connection)
    : m_folder(std::move(folder))
    , m_connection(connection)
{
    // A trailing slash lets relative names be joined by plain concatenation.
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/'))
        m_folder += u'/';
}

bool PictureNames::rowNames(const QString& name, const QString& exceptImageId) const
{
    return m_connection && cp::ImageRowNamesFile(*m_connection, name, exceptImageId);
}

std::function<bool(const QString&)> PictureNames::rowNamesFile() const
{
    return [this](const QString& name) { return rowNames(name); };
}

bool PictureNames::isFree(const QString& name) const
{
    // A relative name is looked up inside this folder; an absolute path is used as it stands.
    const QString path = QFileInfo(name).isAbsolute() ? name : m_folder + name;
    return !cp::PictureFileNameTaken(m_connection, path);
}

QString PictureNames::unique(const QString& fileName, bool forceJpg) const
{
    return MakeUniqueImageFileName(m_folder, fileName, forceJpg, rowNamesFile());
}

bool PictureNames::removeUnnamed(const QString& name) const
{
    const QString path = DeletablePictureFile(m_folder, name);
    // Both the bare name and the full path are checked, since a row may hold either form.
    if (path.isEmpty() || rowNames(name) || rowNames(path))
        return false;
    return QFile::remove(path);
}

} // namespace kv::pictures
