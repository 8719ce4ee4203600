#include "supplynotes/auctionprinter.h"

#include "core/settings/deliverysettings.h"
#include "platform/dialogs.h"
#include "toolkit/print/printset.h"

namespace kv::supplynotes {

void SetupAVBPrinter(const kv::core::DeliverySettings& settings, kv::toolkit::PrinterObject& printer,
                     kv::toolkit::TPrintSet& printSet,
                     kv::ui::Dialogs& dialogs, int veilingNr, bool& showPrintDialog)
{
    QString prefix;
    switch (veilingNr) {
    case 1: prefix = QStringLiteral("VBA"); break;
    case 3: prefix = QStringLiteral("FH"); break;
    case 4: prefix = QStringLiteral("VON"); break;
    default: break;
    }
    try {
        if (!prefix.isEmpty()) {
            const QString name = settings.stringValue(prefix + QStringLiteral("printer"));
            // An empty or unknown name is "Standaard printer".
            if (name.isEmpty() || !printer.selectPrinter(name))
                printer.setPrinterIndex(-1);
            printSet.loadDeviceMode(false);
            const int bin = settings.intValue(prefix + QStringLiteral("bin"));
            if (bin >= 0)
                printSet.setBinByIndex(static_cast<quint8>(bin));
            showPrintDialog = settings.boolValue(prefix + QStringLiteral("PrintDlg"));
        }
        printSet.checkPrinter();
    } catch (const std::exception& e) {
        dialogs.error(QStringLiteral("Fout bij instellen printer\r\nMelding:\r\n") + QString::fromUtf8(e.what()));
    }
}

} // namespace kv::supplynotes
