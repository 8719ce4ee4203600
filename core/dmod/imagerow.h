#pragma once

#include <QString>
#include <QVariant>

#include <array>
#include <optional>

namespace kv::db {
class Connection;
class Dataset;
}

namespace kv::core {

class AflevDMod;

// The columns of a new picture row (table IMAGES). A column without a value is not written: the data
// module's rules on a new row (upload counts, dates, the next picture number) stand for it.
struct NewImageRow
{
    QString imageId;
    QString path;     // file name in the picture folder, lower case
    QString pathOrig; // the kept original, lower case; empty: none
    int usage = 0;    // BEELDUSAGEINDEX
    std::optional<int> productCode;
    std::optional<int> category;
    std::optional<int> subject;
    QString comment;
    std::array<QString, 4> sk;      // SK1..SK4
    std::array<QString, 4> skValue; // SK1VALUE..SK4VALUE
    std::array<QString, 4> skMax;   // SK1MAX..SK4MAX
    std::optional<int> countPerUnit; // AANTALPEREENHEID
    QString abvolgnr;                // the note and partij the picture was taken for
    std::optional<int> partijnr;
    bool sendFloraHolland = false; // STATUSNLD 1: to be sent
    bool sendPlantion = false;     // STATUSPLANTION 1
};

// The name a picture file is stored and looked up under, one its row holds as it is: the file's own name when
// its row can hold it (PictureFileNameStorable; names that differ in letter case are other files). A file of the
// picture folder named otherwise is renamed to StorablePictureFileName of its name when that is free
// (PictureFileNameTaken over connection), else to a free form of it. Empty for an empty file.
QString StoredPictureName(const QString& file, const QString& folder, db::Connection* connection);

// The file names of a picture row are written here only: IMAGEPATH or IMAGEPATHORIG (column) of the row of
// images being edited := name (without folder; empty clears it). A name its column cannot hold as it is
// (PictureFileNameStorable) is refused with UnstorableTextError, before anything is written.
void SetImageFileName(db::Dataset& images, const QString& column, const QString& name);
// IMAGEPATH of row imageId := name, by a statement in the connection's main transaction; refused as above.
void WriteImageFileName(db::Connection& connection, const QString& imageId, const QString& name);

// Appends the row to the data module's picture table (tbImages) and posts it through AflevDMod::PostImage.
// The path is written before the usage, so that every new row gets the standard end date. False when the
// table declines to append or post; an error cancels the row and is thrown on (a file name its column cannot
// hold: UnstorableTextError, before the row is appended).
bool AppendImageRow(AflevDMod& aflev, const NewImageRow& row);

} // namespace kv::core
