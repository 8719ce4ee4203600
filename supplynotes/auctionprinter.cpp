#include "supplynotes/auctionprinter.h"

#include "core/settings/deliverysettings.h"
#include "platform/dialogs.h"
#include "toolkit/print/printset.h"

namespace kv::supplynotes {

void SetupAVBPrinter(const kv::core::DeliverySettings& settings, kv::toolkit::PrinterObject& printer,
                     kv::toolkit::TPrintSet& printSet,
                     kv::ui::Dialogs& dialogs, int veilingNr, bool& showPrintDialog)
{
    const kv::keys::AuctionKeys* auction = kv::keys::auctionKeys(veilingNr);
    try {
        if (auction)
            showPrintDialog = settings.value(auction->printDlg);
        // Without a queue there is nothing to set up: the dialog offers a file, which needs no queue.
        if (printer.printers().isEmpty())
            return;
        if (auction) {
            const QString name = settings.value(auction->printer);
            // An empty or unknown name is "Standaard printer".
            if (name.isEmpty() || !printer.selectPrinter(name))
                printer.setPrinterIndex(-1);
            printSet.loadDeviceMode(false);
            const int bin = settings.value(auction->bin);
            if (bin >= 0)
                printSet.setBinByIndex(static_cast<quint8>(bin));
        }
        printSet.checkPrinter();
    } catch (const std::exception& e) {
        dialogs.error(QStringLiteral("Fout bij instellen printer\r\nMelding:\r\n") + QString::fromUtf8(e.what()));
    }
}

} // namespace kv::supplynotes
