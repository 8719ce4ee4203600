#pragma once

#include "core/settings/generalkeys.h"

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
struct GeneralSettings
{
    int buInterval = keys::BUinterval.def;
    QString autoBUpath; // the default is the program's BackupFolder
    QDateTime lastBUdatetime; // shown only
    bool buConfirm = keys::BUconfirm.def;
    bool buEmail = keys::BUemail.def;
    QString buEmailAddress;
    bool printBlackWhite = keys::PrintBlackWhite.def;
    QString reportPrinter; // empty: the default printer
    int reportBin = keys::Reportbin.def; // index into paperBinNames(), -1: none
    bool doPageFooter = keys::DoPageFooter.def;
    int exportFormat = keys::ExportFormat.def; // 0: the shown text, 1: the internal values
    bool exportColumnHeader = keys::ExportColumnHeader.def;
    int clupdInterval = keys::clupdinterval.def;
    bool clupdConfirm = keys::clupdconfirm.def;
    QDateTime lastClupdDatetime; // shown only
    bool programAutoUpdate = keys::ProgramAutoUpdate.def;
    bool propertiesStoredRoaming = keys::cxPropertiesStoredRoaming.def;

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
// The queue's paper source (InputSlot) of a bin index; empty for First, Auto, Last and unknown indexes:
// the queue's own default.
QString paperBinSlot(int bin);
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
// Made from the setting's key constant, which gives its stored name and default.
struct SettingField
{
    enum class Kind { Text, Secret, Bool, Integer };
    QString key; // the stored name
    Kind kind = Kind::Text;
    QString caption;
    QString objectName;
    QVariant defaultValue;
    int maxLength = 0; // text: at most this many characters (0: no limit)
    int minimum = 0;   // numbers
    int maximum = 99999;

    static SettingField text(const settings::StringKey& key, const QString& caption, const QString& objectName,
                             int maxLength = 0);
    static SettingField secret(const settings::SecretKey& key, const QString& caption, const QString& objectName);
    static SettingField check(const settings::BoolKey& key, const QString& caption, const QString& objectName);
    static SettingField number(const settings::IntKey& key, const QString& caption, const QString& objectName,
                               int minimum, int maximum);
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
