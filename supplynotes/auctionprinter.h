#pragma once

namespace kv::core {
class DeliverySettings;
}
namespace kv::toolkit {
class PrinterObject;
class TPrintSet;
}
namespace kv::ui {
class Dialogs;
}

namespace kv::supplynotes {

// The printer and tray the delivery settings give an auction's notes (FH Aalsmeer, FloraHolland, Plantion):
// selects them on the print settings component's printer and sets showPrintDialog from the auction's
// setting; other auctions leave the printer and showPrintDialog as they are. A printer that cannot be set up
// is reported and printing goes on with the current one.
void SetupAVBPrinter(const kv::core::DeliverySettings& settings, kv::toolkit::PrinterObject& printer,
                     kv::toolkit::TPrintSet& printSet,
                     kv::ui::Dialogs& dialogs, int veilingNr, bool& showPrintDialog);

} // namespace kv::supplynotes
