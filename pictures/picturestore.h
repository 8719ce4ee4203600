#pragma once

#include "core/settings/picturekeys.h"
#include "pictures/objectlayer.h"
#include "pictures/picturefiles.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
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
namespace kv::core::pictures {
class BeeldInfoWindow;
}

// The picture store: how a picture file enters the archive (size, resolution, quality, the kept original,
// the automatic overlays), the overlays themselves and the date a picture was taken.
namespace kv::pictures {

// The font of picture texts: the family and point size of the settings, the style and the colour.
struct ImageFont
{
    QFont font;
    QColor color = Qt::black;
};

struct FontStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
FontStyle MakeFontStyle(bool bold, bool italic, bool underline);

// The standard picture font of the settings.
ImageFont LoadStdImageFont(const kv::settings::TYqRegistry& reg);
FontStyle StdImageFontStyle(const kv::settings::TYqRegistry& reg);
// A font as it is drawn on a picture: its point size taken at 96 dots per inch, so that a text has the same
// pixels whatever screen the program runs on.
QFont pictureFont(const QFont& font);

// The size of a text overlay: the widest line plus half a "W" plus 1 wide, (lines + 0.5) line heights high.
QSize textOverlaySize(const QString& text, const QFont& font);

// The archive window as the overlays see it when they are added from it (its picture, an import or a
// camera it opened): they show its picture at full size first, take its font controls and hand it what
// they added. Whoever works for the window passes it in; null: no archive window.
class ArchiveWindowLink
{
public:
    virtual ~ArchiveWindowLink();
    virtual void showFullSizeForOverlay() = 0;
    virtual ImageFont currentFont() const = 0;
    virtual FontStyle currentFontStyle() const = 0;
    // An interactive overlay was added to view as object index: the view selects objects with the mouse,
    // the new one is selected and the window knows that the picture holds unsaved objects.
    virtual void overlayAdded(PictureView& view, int index) = 0;
};

// The font controls of archive, or the standard picture font without one.
ImageFont CurrentImageFont(const kv::settings::TYqRegistry& reg, const ArchiveWindowLink* archive);
FontStyle CurrentImageFontStyle(const kv::settings::TYqRegistry& reg, const ArchiveWindowLink* archive);

// A logo or close-up of the archive that an overlay can use.
struct OverlayCandidate
{
    QString imageId;
    QString imagePath;
    int productCode = 0; // a logo's supplier number
    QDateTime dateTaken;
    QString comment;
    QString productName;
    struct Sort
    {
        QString code, description, value, max;
    };
    std::array<Sort, 4> sorts; // SK1..SK4
};

// The archive window's pickers of logos and close-ups; nullopt when the user did not confirm.
class OverlayPickers
{
public:
    virtual ~OverlayPickers();
    // "Selecteer logo", with current the row to show first (-1: none).
    virtual std::optional<int> selectLogo(const QList<OverlayCandidate>& logos, int current) = 0;
    virtual std::optional<int> selectCloseup(const QString& caption, const QList<OverlayCandidate>& closeups) = 0;
};

struct PictureStoreEnvironment
{
    kv::db::Connection* connection = nullptr;
    kv::settings::TYqRegistry* reg = nullptr;
    kv::ui::Dialogs* dialogs = nullptr; // null: Dialogs::current()
    std::function<QString()> picturesFolder;
    // The choice among several logos or close-ups; none: several candidates add nothing.
    OverlayPickers* pickers = nullptr;
};

// The texts of the conversion and the overlays.
namespace texts {
QString convertMissing(const QString& file);
QString convertUnknownFormat(const QString& file);
QString convertUnreadable(const QString& file, const QString& reason);
// A source that is no whole picture (empty, no picture, cut short, still being written); reason names it.
QString convertNotWhole(const QString& file, const QString& reason);
QString convertNotWritten(const QString& file, const QString& reason);
QString noLogos();
QString logoFileMissing(const QString& imagePath);
QString noProductCode();
QString noCloseup(int productCode, const QString& name);
QString closeupFileMissing(const QString& file, int productCode, const QString& name);
QString closeupPickerCaption(int productCode, const QString& name);
} // namespace texts

class PictureStore
{
public:
    explicit PictureStore(PictureStoreEnvironment environment);

    // The picture folder, with a trailing '/'.
    QString picturesFolder() const;

    // The box of a use: logo StdImageLogoWidth x Height, close-up StdImageCloseupWidth x Height, any other
    // HorMaxRes x VerMaxRes.
    QSize ImageUsageMaxSize(int usage) const;

    // Brings sourceFile into the picture folder for its use (see the conversion rules): origFile receives
    // the kept unprocessed copy (empty when none), newFile the picture. False after an error message.
    // Every new file takes a free name (PictureNames); with keepName the picture keeps its name and takes the
    // place of the file it names (a file of the picture folder is converted where it is), its original is still a
    // new file. archive: the archive window the picture is added from, if any (its automatic overlays see it).
    // shownSource: the file the user knows sourceFile as (a postbox picture written to a scratch file first), which
    // the messages name; empty: sourceFile.
    bool ConvertImageFile(bool keepName, const QString& sourceFile, kv::core::pictures::BeeldInfoWindow* info,
                          int supplierNr, int productCode, int usage, QString& origFile, QString& newFile,
                          ArchiveWindowLink* archive = nullptr, const QString& shownSource = {});

    // The automatic overlays of an auction picture (those switched on), then saved as JPEG to newFile
    // (its extension made ".jpg") as how says; exifSource gives the EXIF block. False after an error message.
    bool ApplyAutoOverlaysAndSave(PictureView& view, int supplierNr, int productCode, int usage, QString& newFile,
                                  const QString& exifSource, ArchiveWindowLink* archive = nullptr,
                                  PictureWrite how = PictureWrite::Replace);

    // DATETAKEN of the current row of images from its file (EXIF DateTimeOriginal, else now; empty when
    // the file is missing); with editAndPost in its own edit and post.
    void SetImageDateTaken(kv::db::Dataset& images, bool editAndPost) const;

    // Overlays: automatic ones are merged into the picture without questions or messages, interactive
    // ones stay selectable objects of view. archive: the archive window they are added from, if any.
    void AddLogoOverlay(PictureView& view, bool automatic, int supplierNr, ArchiveWindowLink* archive = nullptr);
    void AddCloseupOverlay(PictureView& view, bool automatic, int productCode, ArchiveWindowLink* archive = nullptr);
    void AddTextOverlay(PictureView& view, bool automatic, ArchiveWindowLink* archive = nullptr);
    // Sizes a picture overlay after its box setting (its aspect kept; a box of 0: its own size) and places
    // it on a picture of pictureSize.
    void PlaceOverlayObject(QSize pictureSize, ImageObject& object, const kv::keys::PictureOverlayKeys& keys) const;
    // Places object of size on a picture of pictureSize after its corner and margin settings.
    void PlaceOverlayObject(QSize pictureSize, ImageObject& object, const kv::keys::OverlayPlaceKeys& place,
                            QSize size) const;

private:
    kv::ui::Dialogs& dialogs() const;
    // A free name in folder for the file that will be written under fileName (PictureNames).
    QString freeFileName(const QString& folder, const QString& fileName, bool forceJpg) const;
    void addBitmapOverlay(PictureView& view, bool automatic, const QString& file,
                          const kv::keys::PictureOverlayKeys& keys, ArchiveWindowLink* archive);
    void finishOverlay(PictureView& view, bool automatic, const ImageObject& object, ArchiveWindowLink* archive);

    PictureStoreEnvironment m_env;
};

} // namespace kv::pictures
