/*
 * Keeps a cached view of the shared PrinterObject's selected printer: its names, a pointer into
 * that printer's DeviceMode, the tray and paper codes, and the resolution. Every setter first
 * calls checkPrinter, which reloads this view through loadDeviceMode whenever the printer object's
 * resolved index differs from m_printerIndex. Setters write the DeviceMode directly and mark their
 * member in fields, which PrinterObject::jobOptions later reads. Failures surface as PrinterError
 * exceptions.
 */
#include "toolkit/print/printset.h"

#include "platform/print/canvastext.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace kv::toolkit {

namespace {
// getBinNames cuts tray names longer than this.
constexpr int kBinNameLength = 24;
}

PrinterError::PrinterError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

TPrintSet::TPrintSet(PrinterObject& printer, QObject* parent)
    : QObject(parent)
    , m_printer(printer)
{
    initialize();
}

TPrintSet::~TPrintSet() = default;

void TPrintSet::initialize()
{
    m_bins.clear();
    m_papers.clear();
    // -99 is never a resolved printer index, so the next checkPrinter always reloads; the first
    // setter call after construction therefore loads the DeviceMode.
    m_printerIndex = -99;
    m_device.clear();
    m_driver.clear();
    m_port.clear();
    m_devMode = nullptr;
}

void TPrintSet::checkPrinter()
{
    const int current = m_printer.printerIndex();
    if (current == m_printerIndex)
        return;
    // Storing the resolved index pins the selection to that printer and gives it a DeviceMode if
    // it has none.
    m_printer.setPrinterIndex(current);
    loadDeviceMode(false);
}

void TPrintSet::loadDeviceMode(bool quiet)
{
    auto readNames = [this] {
        m_device = m_printer.deviceName();
        m_driver = m_printer.driverName();
        m_port = m_printer.portName();
        return m_printer.deviceMode();
    };
    DeviceMode* mode = readNames();
    // A printer that was never passed to setPrinterIndex has no DeviceMode yet.
    if (!mode) {
        // Selecting the printer again makes the printer object build its DeviceMode.
        m_printer.setPrinterIndex(m_printer.printerIndex());
        mode = readNames();
    }
    if (mode) {
        m_devMode = mode;
        // m_printerIndex must be set before updateDriver, which calls checkPrinter; with the old
        // value that call would start another reload.
        m_printerIndex = m_printer.printerIndex();
        m_devMode->fields = kDeviceModeAllFields;
        updateDriver();
        // From now on only what the setters write is marked as set.
        m_devMode->fields = 0;
        loadBins();
        loadPapers();
    } else {
        m_devMode = nullptr;
        // A quiet failure leaves m_devMode null, so setters return without writing, and -99 makes
        // the next checkPrinter try again.
        if (!quiet)
            throw PrinterError(QStringLiteral("Error retrieving DeviceMode"));
        m_printerIndex = -99;
    }
    // Reached on success or on a quiet failure; without capabilities both values are 600.
    getPrinterDpi(m_printer, m_dpiX, m_dpiY);
}

void TPrintSet::updateDriver()
{
    checkPrinter();
    const PrinterCapabilities* caps = m_printer.capabilities();
    // The capabilities must belong to the printer whose names loadDeviceMode read into m_device.
    if (!caps || !m_devMode || caps->deviceName != m_device)
        throw PrinterError(QStringLiteral("Error updating printer driver."));
    DeviceMode& dm = *m_devMode;
    dm.fields = kDeviceModeAllFields;
    // Validate and complete every member against what the printer offers.
    if (dm.orientation != 1 && dm.orientation != 2)
        dm.orientation = 1;
    // Paper falls back to the default paper's code, or to the first size's code when no size has
    // the default key; a paper code of 0 is replaced as well. For example, paper 40 on a printer
    // offering codes 9 and 1, with code 1 as default, becomes 1.
    if (!caps->paperSizes.isEmpty()) {
        bool known = false;
        quint16 fallback = caps->paperSizes.first().code;
        for (const PaperSize& p : caps->paperSizes) {
            known = known || p.code == static_cast<quint16>(dm.paperSize);
            if (p.key == caps->defaultPaper)
                fallback = p.code;
        }
        if (!known || dm.paperSize == 0)
            dm.paperSize = static_cast<qint16>(fallback);
    }
    // The tray gets the same fallback, but a code of 0 is kept when the printer lists it. With no
    // sizes or trays listed, those members are left as they are.
    if (!caps->inputSlots.isEmpty()) {
        bool known = false;
        quint16 fallback = caps->inputSlots.first().code;
        for (const InputSlot& s : caps->inputSlots) {
            known = known || s.code == static_cast<quint16>(dm.defaultSource);
            if (s.key == caps->defaultSlot)
                fallback = s.code;
        }
        if (!known)
            dm.defaultSource = static_cast<qint16>(fallback);
    }
}

void TPrintSet::loadBins()
{
    m_bins.clear();
    const PrinterCapabilities* caps = m_printer.capabilities();
    if (!caps)
        return;
    // Codes keep the driver's order, so an index into m_bins matches the same position in
    // getBinNames.
    for (const InputSlot& s : caps->inputSlots)
        m_bins.append(s.code);
}

void TPrintSet::loadPapers()
{
    m_papers.clear();
    const PrinterCapabilities* caps = m_printer.capabilities();
    if (!caps)
        return;
    for (const PaperSize& p : caps->paperSizes)
        m_papers.append(p.code);
}

std::optional<QStringList> TPrintSet::getBinNames()
{
    checkPrinter();
    if (m_bins.isEmpty())
        return std::nullopt;
    const PrinterCapabilities* caps = m_printer.capabilities();
    // The capabilities may have been fetched again since loadBins; a different tray count means
    // the cached codes no longer match the names.
    if (!caps || caps->inputSlots.size() != m_bins.size())
        throw PrinterError(QStringLiteral("Error retrieving Bin Source Info"));
    QStringList names;
    for (const InputSlot& s : caps->inputSlots)
        names.append(s.name.left(kBinNameLength));
    return names;
}

void TPrintSet::setOrientation(quint16 value)
{
    checkPrinter();
    if (!m_devMode)
        return;
    m_devMode->orientation = static_cast<qint16>(value);
    // DeviceMode counts 1 for portrait and 2 for landscape, and the printer object counts 0 and 1,
    // so 2 becomes 1.
    m_printer.setOrientation(value - 1);
    m_devMode->fields |= DM_ORIENTATION;
}

void TPrintSet::setPaperSize(quint16 value)
{
    checkPrinter();
    if (!m_devMode)
        return;
    m_devMode->paperSize = static_cast<qint16>(value);
    m_devMode->fields |= DM_PAPERSIZE;
}

void TPrintSet::setBin(quint16 value)
{
    checkPrinter();
    if (!m_devMode)
        return;
    m_devMode->defaultSource = static_cast<qint16>(value);
    m_devMode->fields |= DM_DEFAULTSOURCE;
}

void TPrintSet::setBinByIndex(quint8 index)
{
    checkPrinter();
    // An index past the last tray is ignored.
    if (index < m_bins.size())
        setBin(m_bins[index]);
}

int TPrintSet::getBinIndex() const
{
    if (!m_devMode)
        return 0;
    const int pos = static_cast<int>(m_bins.indexOf(static_cast<quint16>(m_devMode->defaultSource)));
    // A bin code that is not among the printer's trays reports index 0.
    return pos < 0 ? 0 : pos;
}

// Truncates toward zero: 1.25 in at 600 dpi is 750 px, and 0.001 in is 0 px.
int TPrintSet::inchToPixelX(double inches) const { return static_cast<int>(std::trunc(m_dpiX * inches)); }

int TPrintSet::inchToPixelY(double inches) const { return static_cast<int>(std::trunc(m_dpiY * inches)); }

void TPrintSet::textOutAt(const QString& text, double x, double y)
{
    QPainter* canvas = m_printer.canvas();
    // Throws PrinterError when the printer object has no canvas.
    if (!canvas)
        throw PrinterError(QStringLiteral("De printer is niet bezig met een afdruk."));
    // The place is the top-left corner of the text cell, as on the printer canvas.
    kv::print::drawCanvasText(*canvas, QPointF(inchToPixelX(x), inchToPixelY(y)), text);
}

void resetPrinterFontDpi(PrinterObject& printer)
{
    QPainter* canvas = printer.canvas();
    if (!canvas)
        return;
    // QPainter scales point sizes by the device's resolution; set the font again at its own size.
    QFont font = canvas->font();
    // A font sized in pixels reports -1 and is set back unchanged.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF());
    canvas->setFont(font);
}

void getPrinterDpi(const PrinterObject& printer, int& dpiX, int& dpiY)
{
    dpiX = printer.dpiX();
    dpiY = printer.dpiY();
}

} // namespace kv::toolkit
