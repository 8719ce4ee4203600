/*
 * Stores and restores a TablePrintSettings in an ini file that holds one TablePrint group, through
 * QSettings in IniFormat. save writes every field and reports the status after sync. load keeps
 * the current field values for anything missing and refuses margins or font sizes outside fixed
 * ranges.
 */
#include "platform/report/tableprintsettings.h"

#include <QFileInfo>
#include <QSettings>

namespace kv::report {

bool TablePrintSettings::save(const QString& fileName) const
{
    QSettings ini(fileName, QSettings::IniFormat);
    // Removes every key already in the file, in any group, so the file afterwards holds only these
    // six values.
    ini.clear();
    ini.beginGroup(QStringLiteral("TablePrint"));
    ini.setValue(QStringLiteral("Title"), title);
    // The orientation is stored as a bool: true for Landscape and false for anything else.
    ini.setValue(QStringLiteral("Landscape"), orientation == QPageLayout::Landscape);
    ini.setValue(QStringLiteral("MarginMm"), marginMm);
    ini.setValue(QStringLiteral("FontPoints"), fontPoints);
    ini.setValue(QStringLiteral("FitToWidth"), fitToWidth);
    ini.setValue(QStringLiteral("PrintDate"), printDate);
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError;
}

bool TablePrintSettings::load(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile()) {
        return false;
    }
    QSettings ini(fileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        return false;
    }
    ini.beginGroup(QStringLiteral("TablePrint"));
    title = ini.value(QStringLiteral("Title"), title).toString();
    orientation = ini.value(QStringLiteral("Landscape"), orientation == QPageLayout::Landscape).toBool()
                      ? QPageLayout::Landscape
                      : QPageLayout::Portrait;
    bool ok = false;
    const double margin = ini.value(QStringLiteral("MarginMm")).toDouble(&ok);
    // A missing or non-numeric value leaves ok false, so the current margin stays. Only 0 to 50 mm
    // inclusive is taken, so 60 is ignored.
    if (ok && margin >= 0 && margin <= 50) {
        marginMm = margin;
    }
    const double font = ini.value(QStringLiteral("FontPoints")).toDouble(&ok);
    // Only 4 to 36 points are accepted; a stored 2 keeps the current size.
    if (ok && font >= 4 && font <= 36) {
        fontPoints = font;
    }
    fitToWidth = ini.value(QStringLiteral("FitToWidth"), fitToWidth).toBool();
    printDate = ini.value(QStringLiteral("PrintDate"), printDate).toBool();
    ini.endGroup();
    return true;
}

} // namespace kv::report
