#include "core/settings/generalsettings.h"

#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"

#include <QLocale>

namespace kv::core {

using namespace generalkeys;

GeneralSettings GeneralSettings::load(const settings::TYqRegistry& reg, const QString& defaultBackupFolder)
{
    GeneralSettings s;
    s.buInterval = reg.readInteger(BUinterval, s.buInterval);
    s.autoBUpath = reg.readString(AutoBUpath, defaultBackupFolder);
    s.lastBUdatetime = reg.readDateTime(LastBUdatetime, QDateTime());
    s.buConfirm = reg.readBool(BUconfirm, s.buConfirm);
    s.buEmail = reg.readBool(BUemail, s.buEmail);
    s.buEmailAddress = reg.readString(BUemailaddress, QString());
    s.printBlackWhite = reg.readBool(PrintBlackWhite, s.printBlackWhite);
    s.reportPrinter = reg.readString(ReportPrinter, QString());
    s.reportBin = reg.readInteger(Reportbin, s.reportBin);
    s.doPageFooter = reg.readBool(DoPageFooter, s.doPageFooter);
    s.exportFormat = reg.readInteger(ExportFormat, s.exportFormat);
    s.exportColumnHeader = reg.readBool(ExportColumnHeader, s.exportColumnHeader);
    s.clupdInterval = reg.readInteger(clupdinterval, s.clupdInterval);
    s.clupdConfirm = reg.readBool(clupdconfirm, s.clupdConfirm);
    s.lastClupdDatetime = reg.readDateTime(LastClupddatetime, QDateTime());
    s.programAutoUpdate = reg.readBool(ProgramAutoUpdate, s.programAutoUpdate);
    s.propertiesStoredRoaming = reg.readBool(cxPropertiesStoredRoaming, s.propertiesStoredRoaming);
    return s;
}

void GeneralSettings::save(settings::TYqRegistry& reg) const
{
    settings::TYqRegistry::UpdateScope once(reg);
    reg.writeBool(PrintBlackWhite, printBlackWhite);
    reg.writeInteger(clupdinterval, clupdInterval);
    reg.writeBool(clupdconfirm, clupdConfirm);
    reg.writeBool(DoPageFooter, doPageFooter);
    reg.writeInteger(BUinterval, buInterval);
    reg.writeBool(BUconfirm, buConfirm);
    reg.writeBool(BUemail, buEmail);
    reg.writeString(BUemailaddress, buEmailAddress);
    reg.writeString(AutoBUpath, autoBUpath);
    reg.writeInteger(ExportFormat, exportFormat);
    reg.writeBool(ExportColumnHeader, exportColumnHeader);
    reg.writeBool(ProgramAutoUpdate, programAutoUpdate);
    reg.writeString(ReportPrinter, reportPrinter);
    reg.writeInteger(Reportbin, reportBin);
    reg.writeBool(cxPropertiesStoredRoaming, propertiesStoredRoaming);
}

const QList<QPair<int, QString>>& backupIntervals()
{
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
    const qsizetype i = stored.isEmpty() ? -1 : items.indexOf(stored);
    return i < 0 ? 0 : int(i);
}

QString formatSettingsDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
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
    return QStringLiteral("Uw back-up map (%1) kan niet gevonden worden.\r\nBack-up map terugzetten naar standaard (%2)?")
        .arg(folder, defaultFolder);
}

QVariantMap loadSettingFields(const settings::AppSettings& app, const QList<SettingField>& fields)
{
    const settings::TYqRegistry& reg = app.Reg();
    QVariantMap values;
    for (const SettingField& f : fields) {
        switch (f.kind) {
        case SettingField::Kind::Text:
            values.insert(f.key, reg.readString(f.key, f.defaultValue.toString()));
            break;
        case SettingField::Kind::Secret:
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
    settings::TYqRegistry::UpdateScope once(reg);
    for (const SettingField& f : fields) {
        const auto it = values.constFind(f.key);
        if (it == values.constEnd())
            continue;
        switch (f.kind) {
        case SettingField::Kind::Text: {
            QString text = it->toString();
            if (f.maxLength > 0)
                text.truncate(f.maxLength);
            reg.writeString(f.key, text);
            break;
        }
        case SettingField::Kind::Secret:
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
