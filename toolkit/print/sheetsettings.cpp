/*
 * Builds the SheetSettings for the next print from the printer object's current state: queue name,
 * resolution, page size, orientation, and the CUPS options for paper and tray. The paper comes
 * from the DeviceMode when there is one and is matched against the printer's sizes; the matched
 * size also gives the printable offset. Unlike jobOptions, it does not look at the DeviceMode's
 * fields mask.
 */
#include "toolkit/print/sheetsettings.h"

#include "toolkit/print/printerobject.h"

namespace kv::toolkit {

kv::print::SheetSettings sheetSettingsFor(const PrinterObject& printer)
{
    kv::print::SheetSettings s;
    s.printer = printer.deviceName();
    s.dpiX = printer.dpiX();
    s.dpiY = printer.dpiY();
    const PrinterCapabilities* caps = printer.capabilities();
    const DeviceMode* mode = printer.deviceMode();
    quint16 paper = mode ? static_cast<quint16>(mode->paperSize) : 0;
    QString paperKey;
    if (caps) {
        // Without a paper of its own the sheet takes the printer's default paper.
        const PaperSize* chosen = nullptr;
        for (const PaperSize& p : caps->paperSizes) {
            // Paper code 0 means no paper was chosen, and the entry with the printer's default key
            // is used instead.
            if ((paper != 0 && p.code == paper) || (paper == 0 && p.key == caps->defaultPaper)) {
                chosen = &p;
                break;
            }
        }
        if (chosen) {
            paper = chosen->code;
            paperKey = chosen->key;
            // Margins in points become millimetres: 18 pt gives 6.35 mm.
            s.offsetXMm = chosen->marginsPt.left() * 25.4 / 72.0;
            s.offsetYMm = chosen->marginsPt.top() * 25.4 / 72.0;
        }
    }
    s.pageSize = kv::print::pageSizeForCode(paper);
    // A code the printer does not list still gets a media option when Qt knows it.
    if (paperKey.isEmpty())
        paperKey = paperKeyForCode(paper);
    if (!paperKey.isEmpty())
        s.options.append({QStringLiteral("media"), paperKey});
    // Only orientation 2 prints landscape; without a DeviceMode the sheet prints portrait.
    s.orientation = mode && mode->orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The tray the DeviceMode holds now, whoever set it.
    if (caps && mode) {
        // A bin code that matches none of the printer's slots adds no InputSlot option.
        for (const InputSlot& slot : caps->inputSlots) {
            if (slot.code == static_cast<quint16>(mode->defaultSource)) {
                s.options.append({QStringLiteral("InputSlot"), slot.key});
                break;
            }
        }
    }
    return s;
}

} // namespace kv::toolkit
