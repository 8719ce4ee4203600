/*
 * Keeps the printer selection and each printer's job settings on top of a PrintSystem, and turns
 * them into queue names, resolution and CUPS job options. printerIndex resolves the selection on
 * every call from the live printer list, so a stored index that no longer fits falls back to the
 * default printer, then to the first one. Capabilities are cached in m_caps for the name in
 * m_capsFor, and capabilities() fetches them again when the resolved name changes. While printing
 * to a file, capabilities() and deviceMode() return the file's own members instead of the selected
 * printer's.
 */
#include "toolkit/print/printerobject.h"

#include <QStringList>

namespace kv::toolkit {

QString DeviceMode::toString() const
{
    // Every member is written as a number, so fromString can read the text back; a mode with
    // fields 2, orientation 1, paper 9 and bin 0 gives "fields=2;orientation=1;paper=9;bin=0".
    return QStringLiteral("fields=%1;orientation=%2;paper=%3;bin=%4").arg(fields).arg(orientation).arg(paperSize).arg(defaultSource);
}

DeviceMode DeviceMode::fromString(const QString& text)
{
    DeviceMode mode;
    // A part with an unknown name, a non-numeric value or a value out of range is skipped, and
    // that member keeps its default; for example "orientation=3;paper=40" keeps orientation 1 and
    // sets paper 40.
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QString name = part.section(u'=', 0, 0).trimmed();
        bool ok = false;
        const int value = part.section(u'=', 1).trimmed().toInt(&ok);
        if (!ok)
            continue;
        // Bits outside kDeviceModeAllFields are dropped.
        if (name == QLatin1String("fields"))
            mode.fields = static_cast<quint32>(value) & kDeviceModeAllFields;
        else if (name == QLatin1String("orientation") && (value == 1 || value == 2))
            mode.orientation = static_cast<qint16>(value);
        else if (name == QLatin1String("paper") && value >= 0 && value <= 0x7FFF)
            mode.paperSize = static_cast<qint16>(value);
        else if (name == QLatin1String("bin") && value >= 0 && value <= 0x7FFF)
            mode.defaultSource = static_cast<qint16>(value);
    }
    return mode;
}

PrinterObject::PrinterObject(const PrintSystem& system)
    : m_system(system)
{
}

PrinterObject::~PrinterObject() = default;

QStringList PrinterObject::printers() const { return m_system.printerNames(); }

int PrinterObject::printerIndex() const
{
    const QStringList names = printers();
    // m_index stays -1 until a printer is chosen, and a chosen index can fall out of range when
    // the queue list shrinks.
    if (m_index >= 0 && m_index < names.size())
        return m_index;
    // A default name that is unknown or missing gives -1 from indexOf, and the selection then
    // falls through to the first printer.
    const int def = static_cast<int>(names.indexOf(m_system.defaultPrinterName()));
    if (def >= 0)
        return def;
    return names.isEmpty() ? -1 : 0;
}

QString PrinterObject::selectedName() const
{
    const int index = printerIndex();
    return index < 0 ? QString() : printers().value(index);
}

void PrinterObject::setPrinterIndex(int index)
{
    const QStringList names = printers();
    // -1 is accepted and means that the selection follows the default printer; any other index out
    // of range leaves the selection as it was.
    if (index >= names.size() || index < -1)
        return;
    m_index = index;
    const QString name = selectedName();
    // Capabilities are fetched before the mode is built, because the default paper and tray come
    // from them.
    refreshCapabilities();
    // A printer keeps the DeviceMode it already has, so selecting it again does not undo earlier
    // settings.
    if (name.isEmpty() || m_modes.count(name) || !m_caps)
        return;
    // The new mode has fields 0. Its paper and bin get the codes of the printer's default paper
    // and slot, and stay 0 when no entry matches those defaults.
    DeviceMode mode;
    for (const PaperSize& p : m_caps->paperSizes) {
        if (p.key == m_caps->defaultPaper)
            mode.paperSize = static_cast<qint16>(p.code);
    }
    for (const InputSlot& s : m_caps->inputSlots) {
        if (s.key == m_caps->defaultSlot)
            mode.defaultSource = static_cast<qint16>(s.code);
    }
    m_modes.emplace(name, mode);
}

bool PrinterObject::selectPrinter(const QString& name)
{
    const int index = static_cast<int>(printers().indexOf(name));
    if (index < 0)
        return false;
    setPrinterIndex(index);
    return true;
}

void PrinterObject::setPrintToFile(bool on)
{
    // Only a switch from printer to file resets the file's settings; calling again while already
    // on keeps them.
    if (on && !m_toFile)
        m_fileMode = DeviceMode();
    m_toFile = on;
}

void PrinterObject::refreshCapabilities()
{
    m_capsFor = selectedName();
    // m_capsFor is updated even when the query fails, so a printer that cannot be queried is not
    // asked again until the selection changes.
    m_caps = m_capsFor.isEmpty() ? std::nullopt : m_system.capabilities(m_capsFor);
}

const PrinterCapabilities* PrinterObject::capabilities() const
{
    if (m_toFile)
        return &m_fileCaps;
    // The selection is resolved from the live printer list, so it can change without
    // setPrinterIndex, for example when the default printer changes; the cache is then refreshed
    // despite the const.
    if (m_capsFor != selectedName())
        const_cast<PrinterObject*>(this)->refreshCapabilities();
    return m_caps ? &*m_caps : nullptr;
}

QString PrinterObject::deviceName() const { return m_toFile ? QString() : selectedName(); }

QString PrinterObject::driverName() const
{
    const PrinterCapabilities* caps = capabilities();
    return caps ? caps->driverName : QString();
}

QString PrinterObject::portName() const
{
    const PrinterCapabilities* caps = capabilities();
    return caps ? caps->portName : QString();
}

DeviceMode* PrinterObject::deviceMode()
{
    if (m_toFile)
        return &m_fileMode;
    const auto it = m_modes.find(selectedName());
    return it == m_modes.end() ? nullptr : &it->second;
}

const DeviceMode* PrinterObject::deviceMode() const { return const_cast<PrinterObject*>(this)->deviceMode(); }

int PrinterObject::dpiX() const
{
    const PrinterCapabilities* caps = capabilities();
    // 600 dpi is used when no capabilities are known.
    return caps ? caps->dpiX : 600;
}

int PrinterObject::dpiY() const
{
    const PrinterCapabilities* caps = capabilities();
    return caps ? caps->dpiY : 600;
}

QList<QPair<QString, QString>> PrinterObject::jobOptions() const
{
    QList<QPair<QString, QString>> options;
    const DeviceMode* mode = deviceMode();
    const PrinterCapabilities* caps = capabilities();
    if (!mode || !caps)
        return options;
    // Only members marked in fields are sent. A mode fresh from setPrinterIndex has fields 0 and
    // yields no options.
    if (mode->fields & DM_PAPERSIZE) {
        QString key;
        for (const PaperSize& p : caps->paperSizes) {
            if (p.code == static_cast<quint16>(mode->paperSize)) {
                key = p.key;
                break;
            }
        }
        // When the printer lists no size with this code, the key comes from the code itself
        // through paperKeyForCode; no option is added if that fails too.
        if (key.isEmpty())
            key = paperKeyForCode(static_cast<quint16>(mode->paperSize));
        if (!key.isEmpty())
            options.append({QStringLiteral("PageSize"), key});
    }
    if (mode->fields & DM_DEFAULTSOURCE) {
        // A bin code the printer does not list adds no InputSlot option.
        for (const InputSlot& s : caps->inputSlots) {
            if (s.code == static_cast<quint16>(mode->defaultSource)) {
                options.append({QStringLiteral("InputSlot"), s.key});
                break;
            }
        }
    }
    return options;
}

} // namespace kv::toolkit
