#pragma once

#include "supplynotes/noterules.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace kv::db {
class Connection;
class Dataset;
}
namespace kv::settings {
class TYqRegistry;
}
namespace kv::ui {
class Dialogs;
}
namespace kv::core {
class AflevDMod;
class DeliverySettings;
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

    // The main window's auction (equals the note's JQVEILINGNR while the editor is open).
    std::function<int()> currentVeilingNr;
    // The auction's logo behind a grid (main window setting), or none.
    std::function<void(QWidget* grid, int veilingnr)> setPartijenGridBackground;
    // The shared container window positioned on a container, shown without blocking with a status text.
    std::function<void(int fustcode, const QString& statusText)> showFustWindow;
    // The delivery settings window, modal; true on OK.
    std::function<bool()> showDeliverySettings;
    // The fill-check question of a new program version for an auction.
    std::function<void(int veilingnr)> checkInvulcheck;
    // The buyers list with its select button, positioned on ean; the chosen company's EAN on OK.
    std::function<std::optional<QString>(QWidget* owner, const QString& ean)> selectBuyer;
    // Plays the system beep (counted by tests).
    std::function<void()> beep;
};

// The note editor as its tabs see it: the tab widgets call back into the window through this.
class NoteEditorHost
{
public:
    virtual ~NoteEditorHost() = default;

    virtual const NoteEditorEnvironment& environment() const = 0;
    virtual kv::db::Dataset& note() = 0;     // tbEditAVbrieven
    virtual kv::db::Dataset& partijen() = 0; // tbEditAVpartijen

    // Shown on screen and not closing with Cancel.
    virtual bool isActiveEditor() const = 0;
    virtual bool isPrinting() const = 0;
    virtual bool AutoFill() const = 0;
    virtual bool IsBBNote() const = 0;
    virtual bool IsGP() const = 0;
    virtual int veilingNr() const = 0; // the main window's auction
    virtual void activateTab(NoteTab tab) = 0;
    virtual NoteTab currentTab() const = 0;
    virtual void beep() = 0;

    // Virtual operations of the window the tabs trigger.
    virtual void FillFollowCartNumbers() = 0;
    virtual void NoteKindChanged() = 0;
    virtual void UpdateNoteTypeControls(bool initial) = 0;

    // Pictures.
    virtual int ImageBankIndex() const = 0; // 0 FloraHolland (STATUSNLD), 1 Plantion (STATUSPLANTION)
    virtual bool photoServiceTicked() const = 0; // "Beeldveilen via Fotodienst"
    virtual void setImageBusy(bool busy) = 0;
    // IDs of pictures made or taken from the postbox in this edit.
    virtual QStringList& TakenImageIDs() = 0;
    // False after "Kies eerst Artikel in in Partijen tabel\r\n" + purpose when the partij has no product code.
    virtual bool RequireProductCode(const QString& purpose) = 0;
};

} // namespace kv::supplynotes
