#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace kv {
class Progress;
}
namespace kv::core {
class AflevDMod;
}
namespace kv::core::pictures {
class BeeldInfoWindow;
class ImageIdSource;
class StoredPicture;
struct PictureRelease;
}
namespace kv::db {
class Connection;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class Dialogs;
}

// How pictures enter the archive and leave it again in bulk: new rows with the defaults of the picture
// settings, the import of chosen files, replacing a logo's file, rebuilding the table from the picture
// folder. Works on the delivery module's tbImages so that its rules on a new row apply.
namespace kv::pictures {

class ArchiveWindowLink;
class PictureStore;

// What a new picture gets from the picture settings.
struct NewImageDefaults
{
    bool autoProductCode = true;
    int category = 4;
    int subject = -1;
    std::array<QString, 4> sk;
    QString perEenheid;
    bool autoSendStatus = true;
    bool floraHolland = true;
    bool plantion = false;

    static NewImageDefaults read(const kv::settings::TYqRegistry& reg);
};

// The import dialog's filters: "All graphics" first, then one per format.
QStringList ImportFileFilters();

namespace texts {
QString importFromPictureFolder();
QString rebuildOrigOnly(const QString& origName, const QString& pictureName);
} // namespace texts

struct ArchiveAddingEnvironment
{
    kv::db::Connection* connection = nullptr;
    kv::core::AflevDMod* aflev = nullptr;
    PictureStore* store = nullptr;
    const kv::settings::TYqRegistry* reg = nullptr;
    kv::ui::Dialogs* dialogs = nullptr;
    std::function<QString()> picturesFolder;
    std::function<void()> beep; // a failed import
    ArchiveWindowLink* archive = nullptr; // the archive window that adds, if any (the automatic overlays see it)
};

class ArchiveAdding
{
public:
    explicit ArchiveAdding(ArchiveAddingEnvironment env);

    // Appends and posts one IMAGES row for file (and its original, may be empty); usage -1 derives it from
    // the name. A file of the picture folder is renamed to the name the row stores (StoredPictureName). Returns
    // the new ImageID, empty when the table declined the row. Throws ImageIdError or DbError.
    QString AddImageRecord(const QString& file, const QString& origFile, int usage);

    // The product code of the supply note's lot the archive was opened for (a new picture takes it).
    std::optional<int> LotProductCode;

    // Converts sourceFile into the picture folder and adds its row, logging to info. False on failure
    // (after the conversion's own message).
    bool ImportImageFile(const QString& sourceFile, kv::core::pictures::BeeldInfoWindow* info, int supplierNr,
                         int usage, QString* imageId = nullptr);

    struct ImportResult
    {
        int imported = 0;
        int failed = 0;
        bool stoppedInPictureFolder = false;
    };
    // Imports files in order; a file of the picture folder itself stops the import with the error.
    // deleteSources: remove each source file once its picture stands (AflevDMod::ReleasePictureSource).
    ImportResult ImportFiles(const QStringList& files, kv::core::pictures::BeeldInfoWindow* info, int supplierNr,
                             int usage, bool deleteSources);

    // Adds a row for every ".jpg" file of the picture folder whose name no row holds in any letter case; an original
    // without its picture asks whether to convert it. A file that is no whole picture (empty, no picture, cut short,
    // still being written) gets no row: why goes to refused. A row's file renamed outside to another letter case
    // takes the row's name again. Rows whose files are missing stay. The names the rows hold are read once; the
    // files go by progress (its range set here), which stops the work between two files. Returns the number of
    // rows added.
    int Rebuild(int supplierNr, kv::Progress& progress, QStringList* refused = nullptr);

    // What the postbox window hands back: its pictures by index, written to a file on request.
    struct PostboxChoice
    {
        int count = 0;
        std::function<bool(int index)> chosen;                          // to import
        std::function<bool(int index, const QString& file)> save;       // false: not written
        std::function<QString()> saveError;                             // why the last save did not write
        std::function<QString(int index)> file;                         // the file as the user knows it
        std::function<QString(int index)> suffix;                       // the picture's own extension
        std::function<kv::core::pictures::PictureRelease(int index)> release; // what follows once it stands
        std::optional<int> productCode;
        int category = -1;
        int subject = -1;
        QString comment;
    };
    // Adds the postbox pictures to the tab of usage (the logo tab takes only the first). Each is written to a
    // scratch folder outside the picture folder and converted from there, so that no unreferenced file stays
    // behind; each picture's choice.release goes to AflevDMod::ReleasePictureSource. Returns the IDs added.
    QStringList ImportPostboxPictures(const PostboxChoice& choice, int usage, int supplierNr,
                                      kv::core::pictures::BeeldInfoWindow* info);

    // Replaces the file of the current row by sourceFile as it is (no resizing, no overlays); the stored name
    // takes the extension of the new type, the original copy goes. A name another row or entry holds is never
    // written: the row then gets a free name. False after a message.
    bool ReplaceCurrentFile(const QString& sourceFile, kv::core::pictures::BeeldInfoWindow* info);

    // Whether path lies in the picture folder itself.
    bool inPictureFolder(const QString& path) const;

private:
    QString folder() const;
    // Removes those of files (made for a row that did not come) that no row names.
    void dropUnnamedFiles(const QStringList& files) const;
    // AddImageRecord with the file names taken as source says; the names stored go to path and orig.
    QString addRecord(const QString& file, const QString& origFile, int usage,
                      const kv::core::pictures::ImageIdSource& source, QString* path = nullptr,
                      QString* orig = nullptr);

    ArchiveAddingEnvironment m_env;
};

} // namespace kv::pictures
