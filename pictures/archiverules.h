#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The rules of the picture archive window that need no window: the picker's check, the lot filter, the
// validity dates, the send status and which files a deletion may remove.
namespace kv::pictures {

// The columns of an IMAGES row the archive's rules look at (empty columns are nullopt or empty text).
struct ArchiveImageRow
{
    QString imageId;
    std::optional<int> category;
    std::optional<int> subject;
    std::optional<int> usage;
    std::optional<int> productCode;
    std::optional<int> aantalPerEenheid;
    std::array<QString, 4> sk;      // SK1..SK4
    std::array<QString, 4> skValue; // SK1VALUE..SK4VALUE
    std::optional<int> statusFH;
    std::optional<int> statusPlantion;
    std::optional<int> uploadCountFH;
    std::optional<int> uploadCountPlantion;
    QDateTime endDate;
};

// The columns of an IMAGES row read through value(column name); a null reads as nullopt or empty text.
ArchiveImageRow ReadArchiveImageRow(const std::function<QVariant(const QString& column)>& value);

// What the picker checks of one chosen picture; found is false when its ImageID is not in IMAGES.
struct PickedImage
{
    QString imageId;
    bool found = true;
    std::optional<int> category;
    std::optional<int> subject;
    std::optional<int> usage;
};

// One message per picture that may not go into a note ("Vul categorie in ...", "Vul onderwerp in ...",
// "Beeld %s is een ..."); a picture that is not found gives the error text for the whole check. Empty: fine.
QStringList CheckPickedImages(const std::vector<PickedImage>& picked);
extern const QString PickerLookupErrorText;

// The lot of the note being edited, for the picker's lot filter.
struct LotFilterData
{
    std::optional<int> productCode;
    std::optional<int> aantalPerFust;
    std::array<QString, 4> sk;
    std::array<QString, 4> skValue;
};

// Whether a picture passes the lot filter with the two boxes as given (both off: every picture).
bool LotFilterAccepts(const ArchiveImageRow& row, const LotFilterData& lot, bool onProductCode, bool onData);

// A picture sent at least once (either bank counted an accepted upload): its auction data are locked.
bool IsUploaded(const ArchiveImageRow& row);

// The text of send status 1 for a bank: "Updaten" after an upload to a bank that is switched on.
QString StatusToSendText(std::optional<int> uploadCount, bool bankOn);

// A new end date must lie at least one day after now.
bool EndDateAllowed(const QDate& newEnd, const QDateTime& now);
extern const QString EndDateRefusedText;

// What changing the end date of a sent picture does: the message to show and the statuses to set to 1.
struct EndDateChange
{
    bool requeue = false; // false: store the date, nothing else
    QString message;
    bool setStatusFH = false;
    bool setStatusPlantion = false;
};
EndDateChange EndDateChanged(const ArchiveImageRow& row, const QDate& newEnd, const QDateTime& now, bool fhOn,
                             bool plantionOn);

// Status 2 ("Verzonden") is set by the program only while NoSetSentStatus is on.
bool SentStatusRefused(int newStatus, bool noSetSentStatus);
extern const QString SentStatusRefusedText;

// A picture of the auction tab whose end date lies more than marginDays before now.
bool IsExpired(const ArchiveImageRow& row, const QDateTime& now, int marginDays);

// How the "Ver&zenden" and "Ophalen" menus look: off, one bank (the button runs it), or both items.
enum class BankMenuMode { Off, FloraHollandOnly, PlantionOnly, Both };
BankMenuMode BankMenus(bool fhOn, bool plantionOn);

// The full path of a picture file a deletion may remove: an existing regular file (not a link) inside the
// picture folder. Empty when the name is empty or leads elsewhere.
QString DeletablePictureFile(const QString& pictureFolder, const QString& relativePath);

} // namespace kv::pictures
