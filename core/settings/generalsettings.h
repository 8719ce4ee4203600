#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace kv::settings {
class AppSettings;
class TYqRegistry;
}

namespace kv::core {

// The settings of the installation as a whole: backup schedule and folder, report printing, table export,
// code-list schedule, program update and layout storage.
namespace generalkeys {
inline const QString BUinterval = QStringLiteral("BUinterval");
inline const QString AutoBUpath = QStringLiteral("AutoBUpath");
inline const QString LastBUdatetime = QStringLiteral("LastBUdatetime");
inline const QString BUconfirm = QStringLiteral("BUconfirm");
inline const QString BUemail = QStringLiteral("BUemail");
inline const QString BUemailaddress = QStringLiteral("BUemailaddress");
inline const QString PrintBlackWhite = QStringLiteral("PrintBlackWhite");
inline const QString ReportPrinter = QStringLiteral("ReportPrinter");
inline const QString Reportbin = QStringLiteral("Reportbin");
inline const QString DoPageFooter = QStringLiteral("DoPageFooter");
inline const QString ExportFormat = QStringLiteral("ExportFormat");
inline const QString ExportColumnHeader = QStringLiteral("ExportColumnHeader");
inline const QString clupdinterval = QStringLiteral("clupdinterval");
inline const QString clupdconfirm = QStringLiteral("clupdconfirm");
inline const QString LastClupddatetime = QStringLiteral("LastClupddatetime");
inline const QString ProgramAutoUpdate = QStringLiteral("ProgramAutoUpdate");
inline const QString cxPropertiesStoredRoaming = QStringLiteral("cxPropertiesStoredRoaming");
} // namespace generalkeys

struct GeneralSettings
{
    int buInterval = 2;
    QString autoBUpath; // the default is the program's BackupFolder
    QDateTime lastBUdatetime; // shown only
    bool buConfirm = true;
    bool buEmail = false;
    QString buEmailAddress;
    bool printBlackWhite = false;
    QString reportPrinter; // empty: the default printer
    int reportBin = -1;    // index into paperBinNames(), -1: none
    bool doPageFooter = true;
    int exportFormat = 0; // 0: the shown text, 1: the internal values
    bool exportColumnHeader = true;
    int clupdInterval = 1;
    bool clupdConfirm = true;
    QDateTime lastClupdDatetime; // shown only
    bool programAutoUpdate = true;
    bool propertiesStoredRoaming = true;

    // Every setting with its default; the backup folder defaults to defaultBackupFolder.
    static GeneralSettings load(const settings::TYqRegistry& reg, const QString& defaultBackupFolder);
    // Writes what the window edits (not the dates of the last backup and code-list update), at once.
    // Throws kv::settings::SettingsError when the store cannot be written.
    void save(settings::TYqRegistry& reg) const;

    bool operator==(const GeneralSettings&) const = default;
};

// The backup intervals (value, text): 0 "Nooit" to 6 "Altijd bij opstarten".
const QList<QPair<int, QString>>& backupIntervals();
// The code-list intervals (value, text): 0 "Nooit" to 3 "Elke dag".
const QList<QPair<int, QString>>& codeListIntervals();
// The 14 paper bins of the reports, by index: First, Upper, ... Last.
const QStringList& paperBinNames();
// The printer list of the window: "Standaard printer" followed by the system's printers.
QStringList reportPrinterItems(const QStringList& systemPrinters);
// The item a stored printer name selects: its own, or 0 ("Standaard printer") when it is not in the list.
int reportPrinterIndex(const QStringList& items, const QString& stored);
QString standardPrinterText();

// A date of the window: "05 maart 2024 14:07 uur"; empty for none.
QString formatSettingsDateTime(const QDateTime& dateTime);

// Folder text with one trailing '/' (empty stays empty).
QString withTrailingSeparator(const QString& folder);

// The question when the stored backup folder is missing (the folder, the default folder).
QString missingBackupFolderQuestion(const QString& folder, const QString& defaultFolder);

// A setting another module puts on the general settings window: shown by a line edit (a secret one
// masked and stored enciphered), a check box or a number, loaded and written with the window's own.
struct SettingField
{
    enum class Kind { Text, Secret, Bool, Integer };
    QString key;
    Kind kind = Kind::Text;
    QString caption;
    QString objectName;
    QVariant defaultValue;
    int maxLength = 0; // text: at most this many characters (0: no limit)
    int minimum = 0;   // numbers
    int maximum = 99999;
};

// A group of such settings on one page of the window (a page's objectName, e.g. "OnderhoudTabSheet").
struct SettingGroup
{
    QString page;
    QString objectName;
    QString caption;
    QList<SettingField> fields;
};

// The stored values of the fields by key (a secret deciphered), each with its default.
QVariantMap loadSettingFields(const settings::AppSettings& app, const QList<SettingField>& fields);
// Writes the fields' values (a secret enciphered); a field without a value in values is left alone.
void saveSettingFields(settings::AppSettings& app, const QList<SettingField>& fields, const QVariantMap& values);

} // namespace kv::core
