#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kv::db {
class Connection;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class Dialogs;
}
namespace kv::toolkit {
class PrinterObject;
}
namespace kv::core {
class AflevDMod;
class DeliverySettings;
}
namespace kv::core::messaging {
class ConnectProgress;
}

namespace kv::supplynotes {

// What the program around the note editor supplies. Every hook may be empty: the editor then does the
// least (no window to show, nothing to ask).
struct NoteEditorEnvironment
{
    kv::db::Connection* connection = nullptr;
    kv::core::AflevDMod* aflev = nullptr;
    kv::settings::TYqRegistry* reg = nullptr;
    const kv::core::DeliverySettings* delivery = nullptr;
    kv::ui::Dialogs* dialogs = nullptr;
    bool firstRunOfNewVersion = false;
    // The program's shared printer object; without one the editor uses the CUPS printers itself.
    kv::toolkit::PrinterObject* printer = nullptr;
    // The connection-status window a fetch of FloraHolland note numbers shows, as a child of parent.
    std::function<std::unique_ptr<kv::core::messaging::ConnectProgress>(QWidget* parent)> makeConnectProgress;

    // The main window's auction (equals the note's JQVEILINGNR while the editor is open).
    std::function<int()> currentVeilingNr;
    // The auction's logo behind a grid (main window setting), or none.
    std::function<void(QWidget* grid, int veilingnr)> setPartijenGridBackground;
    // The shared container window positioned on a container, shown without blocking with a status text.
    std::function<void(int fustcode, const QString& statusText)> showFustWindow;
    // The delivery settings window, modal; true on OK.
    std::function<bool()> showDeliverySettings;
    // Marks the delivery settings window as opened from a FloraHolland note (it then keeps the blank-A4 option).
    std::function<void(bool)> markDeliverySettingsFromFHNote;
    // The delivery settings window's printer set-up for an auction's notes: selects the auction's printer and
    // tray on the printer object and says whether the print dialog is shown (left as it is for other auctions).
    std::function<void(int veilingnr, bool& showPrintDialog)> setupAVBPrinter;
    // The fill-check question of a new program version for an auction.
    std::function<void(int veilingnr)> checkInvulcheck;
    // The buyers list with its select button, positioned on ean; the chosen company's EAN on OK.
    std::function<std::optional<QString>(QWidget* owner, const QString& ean)> selectBuyer;
    // The user's report templates, the installation's standard ones and the folder for temporary files.
    QString reportsFolder;
    QString stdReportsFolder;
    QString tempFolder;
    // Plays the system beep (counted by tests).
    std::function<void()> beep;
};

} // namespace kv::supplynotes
