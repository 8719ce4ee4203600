#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QObject;

namespace kv::db {
class Connection;
}

// What the core and the supply notes use of the product picture subsystem: picture helpers and the
// picture windows. The pictures layer implements the windows and fills the factory at start-up.
namespace kv::core::pictures {

// The digits of a picture ID read as a number ("NL1234" gives 1234, "A1B2" gives 12); 0 when it holds no
// digits or when they do not fit a (32-bit) integer, as NEXTIMAGEIDNR is one.
int ImageIDNumber(const QString& imageId);

// Fits W x H into MaxW x MaxH keeping the aspect ratio (truncated). False with the size unchanged when it
// already fits, or when a size or the box is empty (nothing sensible to draw); true when it shrank.
bool FitImageSize(int w, int h, int maxW, int maxH, int& newW, int& newH);

// The file of a picture: folder + imagePath, cleaned; where it would be when it is missing. A row names its
// own file only: a file whose name differs in letter case is another one. Empty when there is no path or when
// the result lies outside the folder (a stored "../" or the like).
QString ResolvePicturePath(const QString& folder, const QString& imagePath);

// The longest file name a picture row holds (IMAGEPATH, IMAGEPATHORIG: 255 bytes of Windows-1252).
inline constexpr int PictureFileNameMaxLength = 255;
// Whether a picture row holds name (a file name without folder) as it is, so that row and file keep one name:
// every character one of Windows-1252 and none a separator or a control character, no blanks around it, at
// most PictureFileNameMaxLength characters and as many bytes in the file system's encoding.
bool PictureFileNameStorable(const QString& name);
// The name the program gives a picture file, one its row holds: lower case, each character that Windows-1252
// lacks (and a separator or control character) replaced by its letter without accent, else by "_", no blanks
// around it; one too long is shortened before its extension, with room left for a counter and "_orig". A
// folder before the name stays as it is. Every name the program chooses passes through here before the
// free-name rule looks at it.
QString StorablePictureFileName(const QString& path);
// stem + tail (a storable name's stem and what follows it: a counter, "_orig", the extension), the stem
// shortened where the whole would not fit a picture row.
QString FitPictureFileName(const QString& stem, const QString& tail);

// The free-name rule of the picture folder, for every writer of picture files: a name is taken when an entry
// of the folder has it or a picture row names it.

// Whether an entry has exactly this path: a file, a folder or a link, also one that leads nowhere (the entry
// itself, never what a link points to). A folder that cannot be looked into has none: writing there fails
// with its own reason.
bool FolderEntryExists(const QString& path);
// Whether a row of IMAGES other than exceptImageId names the file of name (IMAGEPATH or IMAGEPATHORIG, in any
// letter case); name with or without its folder. For the free-name rule and for removing a file only, where
// counting a name in another case as held is the careful side (a folder on a file system that ignores case);
// which row a file belongs to is matched on its exact name.
bool ImageRowNamesFile(kv::db::Connection& connection, const QString& name, const QString& exceptImageId = {});
// Whether the file name of path is taken: an entry has it or a row names it. connection null: no rows to ask.
bool PictureFileNameTaken(kv::db::Connection* connection, const QString& path);
// Moves from to the name to when no entry has that name; 0 or the errno of the failure.
int MoveFileNoReplace(const QString& from, const QString& to);
// A free name in folder for a file to be written under fileName: StorablePictureFileName of it when no entry has
// that name (FolderEntryExists) and taken (when given) does not count it taken, else its stem + "_" + counter +
// extension (".jpg" when forceJpg, else its own). A stem ending in "_<number>" counts on from that number.
QString MakeUniqueImageFileName(const QString& folder, const QString& fileName, bool forceJpg,
                                const std::function<bool(const QString&)>& taken = {});

// A picture that stands: its IMAGES row is stored (committed, as a fresh transaction reads it) and names a file
// of the picture folder that is a regular file with content, and so is the original when the row names one. Only
// StoredPictureOf makes one: a source a picture was made from goes only with one in hand.
class StoredPicture
{
public:
    const QString& imageId() const { return m_imageId; }
    // The picture's file, then its original's when it has one.
    const QStringList& files() const { return m_files; }

private:
    friend std::optional<StoredPicture> StoredPictureOf(kv::db::Connection& connection, const QString& folder,
                                                        const QString& imageId);
    StoredPicture(QString imageId, QStringList files);
    QString m_imageId;
    QStringList m_files;
};
// The picture of row imageId when it stands; nullopt otherwise (also when the row cannot be read, and while the
// row is only in the connection's open transaction, as in a note being edited).
std::optional<StoredPicture> StoredPictureOf(kv::db::Connection& connection, const QString& folder,
                                             const QString& imageId);
// Whether row imageId is in the connection's own transaction (stored or not) and names files that are there as
// StoredPictureOf asks. For a picture whose only other copy is in memory (the capture window's list): a note
// being edited keeps the rows it made also when its edit is undone (AflevDMod).
bool PictureHeld(kv::db::Connection& connection, const QString& folder, const QString& imageId);
// What a file was when it was read: its size, its modification time to the nanosecond and the file itself. A file
// whose stamp differs from the one taken when it was read has been written to since (a camera or another program
// still writing it): what was read is not what it holds, and it stays where it is.
struct FileStamp
{
    qint64 size = -1; // -1: no regular file
    qint64 modifiedNs = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool isValid() const { return size >= 0; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of path, a regular file (the entry itself, never what a link points to); invalid otherwise.
FileStamp FileStampOf(const QString& path);

// Removes source, a regular file the stored picture was made from (never one of the picture's own files), when it
// is still as it was when it was read (read, its stamp then); true when it went.
bool RemovePictureSource(const StoredPicture& picture, const QString& source, const FileStamp& read);
// What becomes of the source of a picture once it stands: release runs then (AflevDMod::ReleasePictureSource),
// with no reference to the window it came from. source names the file, so that a window can tell one that waits.
struct PictureRelease
{
    QString source;
    std::function<void(const StoredPicture&)> release;
};

// Names of picture category 0..4 and subject 0..7; empty outside the range.
QString ImageCategoryName(int index);
QString ImageSubjectName(int index);

// A picture use (IMAGES.BEELDUSAGEINDEX).
enum ImageUsage { AuctionImage = 0, LogoImage = 1, CloseUpImage = 2 };

// What NewUniqueImageID needs to know: the database's picture numbering, which IDs exist and which file
// names are taken.
class ImageIdSource
{
public:
    virtual ~ImageIdSource();
    virtual QString imageNrPrefix() const = 0; // SETTINGS.IMAGENRPREFIX
    virtual int nextImageIdNr() const = 0;     // SETTINGS.NEXTIMAGEIDNR
    virtual QString picturesFolder() const = 0;
    virtual bool fileNameTaken(const QString& path) const = 0;
    virtual bool imageRowExists(const QString& imageId) const = 0; // a row of IMAGES with this IMAGEID
};

// The source over the database (SETTINGS and IMAGES, read in the connection's main transaction) and
// the picture folder on disk; a file name is taken as PictureFileNameTaken says.
class DbImageIdSource : public ImageIdSource
{
public:
    DbImageIdSource(kv::db::Connection& connection, QString picturesFolder);
    QString imageNrPrefix() const override;
    int nextImageIdNr() const override;
    QString picturesFolder() const override { return m_folder; }
    bool fileNameTaken(const QString& path) const override;
    bool imageRowExists(const QString& imageId) const override;

private:
    QVariant settingsValue(const QString& column) const;

    kv::db::Connection& m_connection;
    QString m_folder;
};

class ImageIdError : public std::runtime_error
{
public:
    explicit ImageIdError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A free picture ID: auction pictures (and any use other than logo or close-up) the database prefix (its
// letters and digits only) and the next picture number upward, logos "logo_1" upward, close-ups
// "closeup_1" upward, until no IMAGES row has the ID and, when fileName is empty on entry, the ID's file name
// is not taken. That fileName then receives the file in the picture folder: the ID in lower case + ".jpg". counter receives the number
// used. After 100000 taken numbers raises ImageIdError "Kan geen unieke foto bestandsnaam bepalen\r\nin "
// + context.
void NewUniqueImageID(const QString& context, int usageIndex, int& counter, QString& imageId, QString& fileName,
                      const ImageIdSource& source);

// ---------------------------------------------------------------------------------------------------
// Windows. Each is created by the factory below with its owner; the caller shows it and frees it.

// Picture banks.
enum ImageBank { FloraHolland = 0, Plantion = 1 };

// The picture upload window (TBeeldSendForm).
class BeeldSendWindow
{
public:
    virtual ~BeeldSendWindow();
    // Before showing: the bank, the IDs to send and the note number (for the window's texts).
    virtual void setImageBank(ImageBank bank) = 0;
    virtual void setImageIds(const QStringList& ids) = 0;
    virtual void setNoteNumber(const QString& noteNumber) = 0;
    virtual void setSendButtonsVisible(bool visible) = 0;
    virtual void showModal() = 0;
    virtual void showNonModal() = 0;
    virtual void close() = 0;
    // Sends the pictures to the bank with a PutImage request; accepted ones are marked sent (bank status 2,
    // upload count + 1) and leave the list. True when the bank accepted them.
    virtual bool SendImages() = 0;
    // The IDs still in the list: the pictures not sent.
    virtual QStringList imageIds() const = 0;
};

// Partij data handed to the capture window.
struct CaptureSortCharacteristic
{
    QString code;  // sort characteristic 1..4 drop-down
    QString value; // its value box
};

// The capture window (TCaptureForm).
class CaptureWindow
{
public:
    virtual ~CaptureWindow();
    // Opened from a supply note: new auction pictures get bank status 1 for the banks switched on in the
    // picture settings, whatever the setting for new pictures.
    virtual void setOpenedFromSupplyNote(bool fromNote) = 0;
    // Starts the capture source of the picture settings and shows "Wacht, starten afstandbediening camera";
    // false after its own message.
    virtual bool StartCamera() = 0;
    virtual void setSupplierNumber(int supplierNumber) = 0;
    virtual void setSubjectIndex(int subject) = 0;
    virtual void setCategoryIndex(int category) = 0;
    virtual void setUsageIndex(int usage) = 0;
    // The product code box (text) and the product drop-down.
    virtual void setProductCodeText(const QString& text) = 0;
    virtual void setProductCode(int productCode) = 0;
    // Sort characteristics 1..4 (index 0..3) and the count per container.
    virtual void setSortCharacteristic(int index, const CaptureSortCharacteristic& value) = 0;
    virtual void setCountPerContainer(int count) = 0;
    virtual void setPartijDataHandedIn(bool handedIn) = 0;
    // Modal; true on OK.
    virtual bool exec() = 0;
    // IDs of the pictures taken, each already an IMAGES row.
    virtual QStringList takenImageIds() const = 0;
};

// How the archive window closed in picker mode.
enum class PickerResult { Cancelled, Replace, Add }; // Add: "Toevoegen"; Replace: "Vervangen"

// The picture archive window (TBeeldenForm): the archive itself, or a picker for the note editor.
class BeeldenWindow
{
public:
    virtual ~BeeldenWindow();
    // Archive: caption "Beelden archief", modal; binds to dsImages, calls FilterImages and keeps the
    // table positions of its auction and close-up tabs in the delivery module's bookmarks.
    virtual void setCaption(const QString& caption) = 0;
    virtual void showModal() = 0;

    // Picker: set before exec(). With a supplier number the window does not commit its own changes.
    virtual void setSupplierNumber(int supplierNumber) = 0;
    virtual void setRebuildEnabled(bool enabled) = 0;
    virtual void setProductCodeFilter(int productCode) = 0;
    virtual void setPickerMode(bool picker) = 0; // with the OK/Cancel panel visible
    virtual void setPreselectedImageId(const QString& imageId) = 0;
    virtual void setUsageTabText(const QString& text) = 0; // "Beeldveilen"
    virtual void setProductCodeFilterBox(bool visible, bool checked) = 0;
    virtual void setPartijDataFilterBox(bool visible, bool checked) = 0;
    // What the partij-data filter compares with: the partij's count per container and sort characteristics
    // 1..4 with their values.
    virtual void setPartijFilterData(int countPerContainer, const QStringList& sk, const QStringList& skValues)
    {
        Q_UNUSED(countPerContainer)
        Q_UNUSED(sk)
        Q_UNUSED(skValues)
    }
    // Refuses to close while a chosen picture is not an auction picture or lacks category or subject.
    virtual PickerResult execPicker() = 0;
    // The selected pictures, or the focused one when none is selected.
    virtual QStringList chosenImageIds() const = 0;
};

// The picture postbox window (TImagesTransitForm).
class ImagesTransitWindow
{
public:
    virtual ~ImagesTransitWindow();
    virtual void setProductGroupVisible(bool visible) = 0;
    virtual void setRemarksGroupVisible(bool visible) = 0;
    // Sizes the data panel to the category group.
    virtual void fitDataPanelToCategoryGroup() = 0;
    virtual void setCategoryIndex(int category) = 0;
    virtual void setSubjectIndex(int subject) = 0;
    // Modal; true on OK.
    virtual bool exec() = 0;
    virtual int pictureCount() const = 0;
    virtual bool isPictureSelected(int index) const = 0;
    // Writes picture index to fileName as a new file; false when it could not be written, also when an entry
    // has that name (a link is never written through).
    virtual bool savePicture(int index, const QString& fileName) const = 0;
    // Why the last savePicture failed, in Dutch; empty when it did not or the reason is unknown.
    virtual QString savePictureError() const { return {}; }
    // The message for a picture savePicture did not write, with why (savePictureError, may be empty).
    static QString notSavedText(const QString& why)
    {
        return QStringLiteral("Het beeld uit de postbus is niet opgeslagen en blijft in de postbus.")
               + (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why);
    }
    // The file picture index stands in, as the user knows it; empty when unknown.
    virtual QString pictureFile(int /*index*/) const { return {}; }
    // The extension of picture index's own file ("png", "jpg", ...), empty when unknown: saved under it, the
    // picture is written as it is.
    virtual QString pictureSuffix(int /*index*/) const { return {}; }
    // What becomes of picture index once it stands in the archive: it leaves the postbox as the window's settings
    // say. Until then it stays there, also when the postbox is emptied. Empty: nothing.
    virtual PictureRelease releaseOf(int /*index*/) { return {}; }
    // Only selected pictures count.
    virtual bool selectionMode() const = 0;
    virtual int categoryIndex() const = 0;
    virtual int subjectIndex() const = 0;
    // The archive's further choices: the product (0: none) and the remark.
    virtual int productCode() const { return 0; }
    virtual QString remark() const { return {}; }
};

// The picture settings window (TImagesSettingsForm, caption "Instellingen").
class ImagesSettingsWindow
{
public:
    virtual ~ImagesSettingsWindow();
    // Modal; true (OK) when the settings were stored.
    virtual bool exec() = 0;
};

// An information window with a memo InfoMemo and OK (TBeeldInfoForm), shown without blocking.
class BeeldInfoWindow
{
public:
    virtual ~BeeldInfoWindow();
    virtual void showNonModal() = 0;
    virtual void close() = 0;
    // Adds a line to InfoMemo.
    virtual void addLine(const QString& line) = 0;
};

// The outcome of ConvertImageFile; shownSource goes in: the file the user knows the source as (a postbox picture
// written to a new file first), which its messages name; empty: the source itself.
struct ConvertedImage
{
    QString originalFile; // the kept original (setting KeepOriginal), else empty
    QString newFile;
    QString shownSource;
};

// Picture operations the pictures layer provides beside its windows.
class PictureOperations
{
public:
    virtual ~PictureOperations();
    // Sets DateTaken of the current picture row from the file (now when it holds none, cleared when the
    // file is missing); with editAndPost in its own edit and post.
    virtual void SetImageDateTaken(bool editAndPost) = 0;
    // Converts a picture file into the picture folder for its use, writing progress lines to info (may be
    // null). False after its own message ("Kan beeldbestand %s niet converteren. ...").
    virtual bool ConvertImageFile(bool keepName, const QString& sourceFile, BeeldInfoWindow* info, int supplierNumber,
                                  int productCode, qint16 usageIndex, ConvertedImage& result) = 0;
};

// Makes the windows; owner is the window or object that owns the new one (may be null).
struct PictureServicesFactory
{
    std::function<std::unique_ptr<BeeldSendWindow>(QObject* owner)> createBeeldSendWindow;
    std::function<std::unique_ptr<CaptureWindow>(QObject* owner)> createCaptureWindow;
    std::function<std::unique_ptr<BeeldenWindow>(QObject* owner)> createBeeldenWindow;
    std::function<std::unique_ptr<ImagesTransitWindow>(QObject* owner)> createImagesTransitWindow;
    std::function<std::unique_ptr<ImagesSettingsWindow>(QObject* owner)> createImagesSettingsWindow;
    std::function<std::unique_ptr<BeeldInfoWindow>(QObject* owner)> createBeeldInfoWindow;
    std::function<PictureOperations*()> operations; // owned by the pictures layer
};

// The factory the pictures layer installed (empty members until then).
const PictureServicesFactory& pictureServices();
void setPictureServices(PictureServicesFactory factory);

} // namespace kv::core::pictures
