#pragma once

#include "platform/mailhandoff.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class Dialogs;
}

// Procedures shared by every subsystem: files and folders, layout files, error reports and copy names.
namespace kv::util {

// Decimal text when n > 0, else empty.
QString PosIntToStr(int n);
// True when any character of chars occurs in text.
bool ContainsAnyChar(const QString& chars, const QString& text);
// Text without its leading '0' characters.
QString StripLeadingZeros(const QString& text);
// Case-insensitive membership.
bool NameInList(const QString& name, const QStringList& list);

// The next copy name: "Etiket" -> "Etiket_1", "Etiket_9" -> "Etiket_10", "Etiket1" -> "Etiket_2";
// trailing digits 2001..2049 are read as a year and kept ("Veiling 2015" -> "Veiling _2015_1").
// The base is cut so that the result fits in maxLen.
void NextCopyName(QString& name, const QString& separator, int maxLen);
// Applies NextCopyName to value until exists() no longer finds the result (at least once).
QString UniqueCopyName(const QString& value, const QString& separator, int maxLen,
                       const std::function<bool(const QString&)>& exists);

// True when name matches a file mask with '*' and '?', without regard to case ("*.*" matches all).
bool MatchesMask(const QString& name, const QString& mask);

// Deletes every file of folder matching mask. Folders are passed over; a symbolic link is removed
// as a link, never followed. Reports nothing.
void DeleteFiles(const QString& folder, const QString& mask);

// Deletes "*.txt" files older than days in folder and its subfolders; read-only files stay.
// Never descends into a symbolic link. An error shows "Kan oude EDI berichten niet opruimen" and stops.
void DeleteOldEDIFiles(const QString& folder, double days, kv::ui::Dialogs& dialogs,
                       const QDateTime& now = QDateTime::currentDateTime());

// Copies each regular file of sourceFolder matching mask into destFolder under the same name;
// an existing target is replaced only with overwrite. Returns the number copied.
int CopyFiles(const QString& sourceFolder, const QString& destFolder, const QString& mask, bool overwrite);

// Opens "http://" + address in the user's browser (an address that names http or https is used as it is).
bool OpenWebPage(const QString& address);

// A mail handed to the user's own mail program.
struct MailDraft
{
    QStringList to; // plain addresses, as stored or typed; anything else is left out
    QString subject;
    QString body;
    QStringList attachments;
    // The program's own recipient with its name (the support address of an error report), first.
    kv::platform::NamedRecipient named;
};
// Hands a draft to the mail program; returns false when it could not be started.
using MailHandOff = std::function<bool(const MailDraft&)>;
// The arguments for xdg-email (no shell involved).
QStringList XdgEmailArguments(const MailDraft& draft);
// Starts xdg-email with the draft.
bool XdgEmail(const MailDraft& draft);

// Where error reports go.
struct ErrorReportAddress
{
    QString name = QStringLiteral("Ostrevan support");
    QString address = QStringLiteral("support@ostrevan.nl");
};

// The name of the user who sends an error report (full name from the account, else the login name).
QString ErrorReportSenderName();

// Shows the error with the offer to mail it to support; on OK hands the report to the mail program.
// Returns true when a mail was handed off.
bool MailErrorReport(const QString& errorText, const QString& context, kv::ui::Dialogs& dialogs,
                     const MailHandOff& handOff = XdgEmail, const ErrorReportAddress& to = {});

// Folders of the layout files (each ends in '/').
struct LayoutFolders
{
    QString userAppData;  // roaming: $XDG_CONFIG_HOME/Ostrevan/Kolvanta EAB/
    QString localAppData; // local: $XDG_DATA_HOME/Ostrevan/Kolvanta EAB/
};
// userAppData when the setting cxPropertiesStoredRoaming (default true) is on, else localAppData;
// created when absent.
QString GetLayoutFolder(const kv::settings::TYqRegistry& reg, const LayoutFolders& folders);
// GetLayoutFolder + "gridviews/", created when absent.
QString GetGridViewsFolder(const kv::settings::TYqRegistry& reg, const LayoutFolders& folders);

// Something whose layout is kept in a file: a grid view, a report's property store or report link.
class LayoutFile
{
public:
    virtual ~LayoutFile();
    // Writes the current layout to a new file; false when it cannot be written.
    virtual bool saveLayout(const QString& fileName) = 0;
    // Reads a layout from the file; false when it cannot be read.
    virtual bool loadLayout(const QString& fileName) = 0;
    // Back to the layout it was made with.
    virtual void resetLayout() = 0;
    // The name shown in warnings.
    virtual QString storageName() const = 0;
};

// The warning for a layout file at path (shown as shown, of the object when given) that could not be written:
// that the layout (what: "beeldarchief layout" for the picture archive) was not saved and why, where the disk
// tells (full, read-only, ...); else the common cause.
QString LayoutWriteWarning(const QString& path, const QString& shown, const QString& object = {},
                           const QString& what = QStringLiteral("layout"));

// Saves a grid view's layout as gridviews/<name>.ini; a failure to write shows the layout warning.
void SaveGridViewLayout(const QString& name, LayoutFile& view, const QString& gridViewsFolder, kv::ui::Dialogs& dialogs);
// Restores it from gridviews/<name>.ini when present; errors are ignored.
void RestoreGridViewLayout(const QString& name, LayoutFile& view, const QString& gridViewsFolder);

// Writes a report link to a new file.
bool SaveReportLinkFile(LayoutFile& link, const QString& fileName);
// When the file exists: resets the link and reads it from the file.
bool LoadReportLinkFile(LayoutFile& link, const QString& fileName);

// Keeps the design-time layout as <name>Std.ini / <name>Std.str and loads the user's <name>.ini / <name>.str.
void InitReportLayout(LayoutFile& store, LayoutFile& link, const QString& name, const QString& layoutFolder,
                      kv::ui::Dialogs& dialogs);
// Brings back the design-time layout.
void RevertReportLayout(LayoutFile& store, LayoutFile& link, const QString& name, const QString& layoutFolder);
// Saves the user's layout; false (after a warning) when it cannot be written.
bool SaveReportLayout(LayoutFile& store, LayoutFile& link, const QString& name, const QString& layoutFolder,
                      kv::ui::Dialogs& dialogs);

// The report templates ("*.kvr") of a folder, by name.
QStringList ReportDesignFiles(const QString& folder);

} // namespace kv::util
