#pragma once

#include <QString>

#include <functional>

namespace kv::db {
class Connection;
}

namespace kv::pictures {

// The names of the picture folder as every writer of picture files sees them: free as PictureFileNameTaken
// says (no entry of the folder has it, a link also when it leads nowhere, and no picture row names it); a file
// goes only once no row names it any more.
class PictureNames
{
public:
    // connection null: there are no rows to ask.
    PictureNames(QString folder, kv::db::Connection* connection);

    // Whether a picture row other than exceptImageId names the file of name (IMAGEPATH or IMAGEPATHORIG, in any
    // letter case); name with or without its folder.
    bool rowNames(const QString& name, const QString& exceptImageId = {}) const;
    // rowNames as a predicate for the helpers that take one.
    std::function<bool(const QString&)> rowNamesFile() const;
    bool isFree(const QString& name) const;
    // A free name for fileName, made as MakeUniqueImageFileName makes it.
    QString unique(const QString& fileName, bool forceJpg) const;
    // Removes the file a row named (DeletablePictureFile) when no row names it now; true when it went.
    bool removeUnnamed(const QString& name) const;

private:
    QString m_folder;
    kv::db::Connection* m_connection;
};

} // namespace kv::pictures
