#pragma once

#include <QString>
#include <QVariant>

#include <array>
#include <optional>

namespace kv::db {
class Connection;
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

// The name a picture file is stored and looked up under: its file name in lower case. A file of the
// picture folder named otherwise is renamed to it when that name is free (PictureFileNameTaken over
// connection), else it keeps and is stored under its own name. Empty for an empty file.
QString StoredPictureName(const QString& file, const QString& folder, db::Connection* connection);

// Appends the row to the data module's picture table (tbImages) and posts it through AflevDMod::PostImage.
// The path is written before the usage, so that every new row gets the standard end date. False when the
// table declines to append or post; an error cancels the row and is thrown on.
bool AppendImageRow(AflevDMod& aflev, const NewImageRow& row);

} // namespace kv::core
