/*
 * Reads and writes the installation's general settings in the registry-style store, and supplies
 * the fixed lists, texts and formatting that the general settings window shows.
 * GeneralSettings::load reads each key with its built-in default, and save writes the edited
 * members inside one update scope. The SettingField factories build fields from other modules' key
 * constants. loadSettingFields and saveSettingFields read and write those fields by kind,
 * deciphering and enciphering secrets through AppSettings, and every secret is checked before any
 * key is written.
 */
#include "core/settings/generalsettings.h"

#include "core/settings/generalkeys.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"

#include <QLocale>

namespace kv::core {

GeneralSettings GeneralSettings::load(const settings::TYqRegistry& reg, const QString& defaultBackupFolder)
{
    GeneralSettings s;
    s.buInterval = reg.read(keys::BUinterval);
    // AutoBUpath's own default is empty, so the folder that depends on the machine is passed in by
    // the caller and used as the default here.
    s.autoBUpath = reg.read(keys::AutoBUpath, defaultBackupFolder);
    // Checking exists() first turns an absent key into an invalid QDateTime instead of whatever
    // the key's default 0 reads as; formatSettingsDateTime then shows it as empty text.
    s.lastBUdatetime = reg.exists(keys::LastBUdatetime) ? reg.read(keys::LastBUdatetime) : QDateTime();
    s.buConfirm = reg.read(keys::BUconfirm);
    s.buEmail = reg.read(keys::BUemail);
    s.buEmailAddress = reg.read(keys::BUemailaddress);
    s.printBlackWhite = reg.read(keys::PrintBlackWhite);
    s.reportPrinter = reg.read(keys::ReportPrinter);
    s.reportBin = reg.read(keys::Reportbin);
    s.doPageFooter = reg.read(keys::DoPageFooter);
    s.exportFormat = reg.read(keys::ExportFormat);
    s.exportColumnHeader = reg.read(keys::ExportColumnHeader);
    s.clupdInterval = reg.read(keys::clupdinterval);
    s.clupdConfirm = reg.read(keys::clupdconfirm);
    s.lastClupdDatetime = reg.exists(keys::LastClupddatetime) ? reg.read(keys::LastClupddatetime) : QDateTime();
    s.programAutoUpdate = reg.read(keys::ProgramAutoUpdate);
    s.propertiesStoredRoaming = reg.read(keys::cxPropertiesStoredRoaming);
    return s;
}

void GeneralSettings::save(settings::TYqRegistry& reg) const
{
    // The scope lives until the function returns, so every write below is part of one update of
    // the store; lastBUdatetime and lastClupdDatetime are loaded but never written here.
    settings::TYqRegistry::UpdateScope once(reg);
    reg.write(keys::PrintBlackWhite, printBlackWhite);
    reg.write(keys::clupdinterval, clupdInterval);
    reg.write(keys::clupdconfirm, clupdConfirm);
    reg.write(keys::DoPageFooter, doPageFooter);
    reg.write(keys::BUinterval, buInterval);
    reg.write(keys::BUconfirm, buConfirm);
    reg.write(keys::BUemail, buEmail);
    reg.write(keys::BUemailaddress, buEmailAddress);
    reg.write(keys::AutoBUpath, autoBUpath);
    reg.write(keys::ExportFormat, exportFormat);
    reg.write(keys::ExportColumnHeader, exportColumnHeader);
    reg.write(keys::ProgramAutoUpdate, programAutoUpdate);
    reg.write(keys::ReportPrinter, reportPrinter);
    reg.write(keys::Reportbin, reportBin);
    reg.write(keys::cxPropertiesStoredRoaming, propertiesStoredRoaming);
}

const QList<QPair<int, QString>>& backupIntervals()
{
    // Built once on the first call and returned by reference; the first value of each pair is the
    // stored BUinterval number, and the list is in the same order.
    static const QList<QPair<int, QString>> items = {
        {0, QStringLiteral("Nooit")},        {1, QStringLiteral("Elke maand")}, {2, QStringLiteral("Elke week")},
        {3, QStringLiteral("Elke dag")},     {4, QStringLiteral("Elke 12 uur")}, {5, QStringLiteral("Elke 6 uur")},
        {6, QStringLiteral("Altijd bij opstarten")}};
    return items;
}

const QList<QPair<int, QString>>& codeListIntervals()
{
    static const QList<QPair<int, QString>> items = {{0, QStringLiteral("Nooit")},
                                                     {1, QStringLiteral("Elke maand")},
                                                     {2, QStringLiteral("Elke week")},
                                                     {3, QStringLiteral("Elke dag")}};
    return items;
}

const QStringList& paperBinNames()
{
    static const QStringList names = {
        QStringLiteral("First"),       QStringLiteral("Upper"),         QStringLiteral("Lower"),
        QStringLiteral("Middle"),      QStringLiteral("Manual"),        QStringLiteral("Envelope"),
        QStringLiteral("EnvManual"),   QStringLiteral("Auto"),          QStringLiteral("Tractor"),
        QStringLiteral("SmallFormat"), QStringLiteral("LargeFormat"),   QStringLiteral("LargeCapacity"),
        QStringLiteral("Cassette"),    QStringLiteral("Last")};
    return names;
}

QString paperBinSlot(int bin)
{
    // paperBinNames has 14 entries, so size() - 1 is 13 (Last). Index 0 (First), 7 (Auto), 13, the
    // default -1 and anything out of range all give empty text. For example, 4 gives "Manual".
    if (bin <= 0 || bin >= paperBinNames().size() - 1 || bin == 7)
        return {};
    return paperBinNames().at(bin);
}

QString standardPrinterText()
{
    return QStringLiteral("Standaard printer");
}

QStringList reportPrinterItems(const QStringList& systemPrinters)
{
    QStringList items{standardPrinterText()};
    items += systemPrinters;
    return items;
}

int reportPrinterIndex(const QStringList& items, const QString& stored)
{
    // An empty name is not looked up and selects item 0. A name not in the list also gives 0: for
    // "Office", indexOf returns -1, which becomes 0.
    const qsizetype i = stored.isEmpty() ? -1 : items.indexOf(stored);
    return i < 0 ? 0 : int(i);
}

QString formatSettingsDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
    // The locale is fixed, so month names are Dutch whatever the system locale is; the quoted
    // 'uur' is literal text in the format.
    return QLocale(QLocale::Dutch, QLocale::Netherlands).toString(dateTime, QStringLiteral("dd MMMM yyyy hh:mm 'uur'"));
}

QString withTrailingSeparator(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString missingBackupFolderQuestion(const QString& folder, const QString& defaultFolder)
{
    // The \r\n puts the question on a second line below the missing folder.
    return QStringLiteral("Uw back-up map (%1) kan niet gevonden worden.\r\nBack-up map terugzetten naar standaard (%2)?")
        .arg(folder, defaultFolder);
}

SettingField SettingField::text(const settings::StringKey& key, const QString& caption, const QString& objectName,
                               int maxLength)
{
    // maxLength only takes effect in saveSettingFields, which cuts the text; loading returns the
    // stored text at its full length.
    SettingField f{key.name(), Kind::Text, caption, objectName, key.defaultValue()};
    f.maxLength = maxLength;
    return f;
}

SettingField SettingField::secret(const settings::SecretKey& key, const QString& caption, const QString& objectName)
{
    return {key.name(), Kind::Secret, caption, objectName, key.defaultValue()};
}

SettingField SettingField::check(const settings::BoolKey& key, const QString& caption, const QString& objectName)
{
    return {key.name(), Kind::Bool, caption, objectName, key.def};
}

SettingField SettingField::number(const settings::IntKey& key, const QString& caption, const QString& objectName,
                                 int minimum, int maximum)
{
    SettingField f{key.name(), Kind::Integer, caption, objectName, key.def};
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
}

QVariantMap loadSettingFields(const settings::AppSettings& app, const QList<SettingField>& fields)
{
    const settings::TYqRegistry& reg = app.Reg();
    QVariantMap values;
    for (const SettingField& f : fields) {
        switch (f.kind) {
        case SettingField::Kind::Text:
            // Each kind is read with its typed reader, and the default is converted from the
            // QVariant to that type.
            values.insert(f.key, reg.readString(f.key, f.defaultValue.toString()));
            break;
        case SettingField::Kind::Secret:
            // Only a value that exists is deciphered; an absent key gives the default text and
            // never reaches the decipher call.
            values.insert(f.key, reg.valueExists(f.key) ? app.readEncryptedSetting(f.key) : f.defaultValue.toString());
            break;
        case SettingField::Kind::Bool:
            values.insert(f.key, reg.readBool(f.key, f.defaultValue.toBool()));
            break;
        case SettingField::Kind::Integer:
            values.insert(f.key, reg.readInteger(f.key, f.defaultValue.toInt()));
            break;
        }
    }
    return values;
}

void saveSettingFields(settings::AppSettings& app, const QList<SettingField>& fields, const QVariantMap& values)
{
    settings::TYqRegistry& reg = app.Reg();
    // A secret the cipher does not take is refused before any key is written.
    for (const SettingField& f : fields)
        if (f.kind == SettingField::Kind::Secret && values.contains(f.key))
            app.refuseUnencipherable(values.value(f.key).toString());
    // The scope is opened only after every secret has passed the check above, so a refused secret
    // stops the call before any key is written.
    settings::TYqRegistry::UpdateScope once(reg);
    for (const SettingField& f : fields) {
        const auto it = values.constFind(f.key);
        // A field whose key is not in values keeps its stored value untouched.
        if (it == values.constEnd())
            continue;
        switch (f.kind) {
        case SettingField::Kind::Text: {
            QString text = it->toString();
            // The cut counts QString characters: with maxLength 10, "abcdefghijkl" is saved as
            // "abcdefghij".
            if (f.maxLength > 0)
                text.truncate(f.maxLength);
            reg.writeString(f.key, text);
            break;
        }
        case SettingField::Kind::Secret:
            // writeEncryptedSetting takes the text first and the key second, the reverse of the
            // registry's own write calls.
            app.writeEncryptedSetting(it->toString(), f.key);
            break;
        case SettingField::Kind::Bool:
            reg.writeBool(f.key, it->toBool());
            break;
        case SettingField::Kind::Integer:
            reg.writeInteger(f.key, it->toInt());
            break;
        }
    }
}

} // namespace kv::core
