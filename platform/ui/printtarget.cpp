/*
 * Reads the destination a print dialog chose from a printer: its output file, or else its queue.
 */
#include "platform/ui/printtarget.h"

#include <QPrinter>

namespace kv::ui {

PrintTarget printTargetOf(const QPrinter& printer)
{
    PrintTarget target;
    target.file = printer.outputFileName();
    if (target.file.isEmpty())
        target.queue = printer.printerName();
    return target;
}

} // namespace kv::ui
