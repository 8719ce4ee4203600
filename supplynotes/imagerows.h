#pragma once

#include "core/settings/picturekeys.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace kv::db {
class Connection;
class Dataset;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class Dialogs;
}

// IMAGES rows and picture settings as the note editor's picture steps read them.
namespace kv::supplynotes {

struct NoteEditorEnvironment;

// The status column of a picture bank: 0 STATUSNLD, 1 STATUSPLANTION.
QString ImageStatusColumn(int imageBankIndex);

// One IMAGES row.
struct ImageRecord
{
    QString imageId;
    QString imagePath;
    int productCode = 0; // 0: none
    int subjectIndex = -1;
    int categoryIndex = -1;
    QVariant endDate;    // null: no end date
    QVariant bankStatus; // of the chosen bank; null when empty
    int aantalPerEenheid = 0;
    int fustcode = 0;
    QString sk[4];
    QString skValue[4];
    QString pka, pkb, pkc, keurcode1, keurcode2, infocode;
};
std::optional<ImageRecord> ReadImageRecord(kv::db::Connection& connection, const QString& imageId, int imageBankIndex);
// What a partij gives a picture it takes up.
struct ImageFromPartij
{
    std::optional<int> productCode;
    int aantalPerEenheid = 0;     // written when above 0
    bool sortCodes = false;       // SK1..SK4 and their values, each trimmed to 3 characters, blank as null
    QString sk[4];
    QString skValue[4];
};
// Writes it into the picture's IMAGES row and marks the picture for the bank (its status to 1 when below).
void UpdateImageFromPartij(kv::db::Connection& connection, const ImageRecord& image, int imageBankIndex,
                           const ImageFromPartij& data);
// The partij's picture list (BEELDIRNS; empty as null), the partij put in edit; false when it cannot be.
bool WritePartijImageIds(kv::db::Dataset& partij, const QStringList& ids);
// What a picture hands its partij: with copySKs its sort characteristics and codes (only those it has),
// with copyAantal its count per container and container code (when above 0).
void CopyImageDataToPartij(kv::db::Dataset& partij, const ImageRecord& image, bool copySKs, bool copyAantal);
// The photo service may not be ticked on a note whose partij has pictures: the tick just made is taken
// back (true then).
bool RefusePhotoServiceWithPictures(kv::db::Dataset& note, bool hasPictures);
// PRODUCTCODES.PRODUCTNAAM of a code, or empty.
QString ProductName(kv::db::Connection& connection, int productCode);

// Dates in the picture messages.
QString PictureDateText(const QDate& date);
// The refusal of a picture whose validity ended before the sale date.
QString ExpiredImageText(const QDate& endDate, const QString& imageId, const QDate& sellDate);

// The picture settings the note editor reads (core/settings/picturekeys.h).
struct PictureSettings
{
    bool filterOnArtikelCode = keys::AVBimageFilteronArtikelCode.def;
    bool filterOnData = keys::AVBimageFilteronData.def;
    bool confirmSetProdCode = keys::ConfirmSetProdCodeFromAVB.def;
    bool copySKs = keys::CopySKsToAVB.def;
    bool copyAantal = keys::CopyAantalpereenhToAVB.def;
    int stdSubject = keys::StdSubjectIndex.def;
    int stdCategory = keys::StdCategoryIndex.def;
    bool autoProdCode = keys::AutoAVBProdCode.def;
    bool autoCopyPartijData = keys::AutoCopyPartijDataToImages.def;
    bool keepOriginal = keys::KeepOriginal.def;
    QString stdSK[4];
    QString stdPerEenheid;
    bool idInfo = keys::EABImageIDinfo.def;
    bool sizeInfo = keys::SizeandDPIinfo.def;

    static PictureSettings read(const kv::settings::TYqRegistry* reg);
};

// The connection of the environment (or of its data module); null without one.
kv::db::Connection* ConnectionOf(const NoteEditorEnvironment& env);
// The dialogs of the environment, or the program's.
kv::ui::Dialogs& DialogsOf(const NoteEditorEnvironment& env);
// Re-reads the module's picture table after changes made with statements.
void RefreshImagesTable(const NoteEditorEnvironment& env);
// Opens the picture settings window, when the pictures layer provides one.
void ShowPictureSettingsWindow(QObject* owner);

} // namespace kv::supplynotes
