/*
 * Copies a PrinterObject's settings onto a QPrinter before printing. It sets the printer name
 * (native output only), the resolution from the vertical DPI, and the orientation. If a DeviceMode
 * is present, it then sets the paper size and, for native output only, passes the InputSlot job
 * option to the print engine.
 */
#include "toolkit/ui/printerbinding.h"

#include "toolkit/print/printerobject.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintEngine>
#include <QPrinter>

namespace kv::toolkit {

namespace {
// Qt's CUPS print engine takes extra job options (name, value, name, value, ...) under this key.
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
}

void applyToPrinter(const PrinterObject& printer, QPrinter& target)
{
    const bool native = target.outputFormat() == QPrinter::NativeFormat;
    if (native && !printer.deviceName().isEmpty())
        target.setPrinterName(printer.deviceName());
    target.setResolution(printer.dpiY());
    // Only an orientation of 1 means landscape; any other value gives portrait.
    target.setPageOrientation(printer.orientation() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    const DeviceMode* mode = printer.deviceMode();
    if (!mode)
        return;
    if (mode->paperSize > 0) {
        // QPageSize::id(int) reads the number as a Windows paper code; a code with no Qt size maps
        // to Custom, and the page size is left as it was.
        const QPageSize::PageSizeId id = QPageSize::id(static_cast<int>(mode->paperSize));
        if (id != QPageSize::Custom)
            target.setPageSize(QPageSize(id));
    }
    if (!native)
        return;
    QStringList options;
    // InputSlot is the only job option forwarded; every other option is dropped.
    for (const auto& [name, value] : printer.jobOptions()) {
        if (name == QLatin1String("InputSlot"))
            options << name << value;
    }
    // Without an InputSlot or a print engine, no engine property is set.
    if (!options.isEmpty() && target.printEngine())
        target.printEngine()->setProperty(kCupsOptions, options);
}

} // namespace kv::toolkit
