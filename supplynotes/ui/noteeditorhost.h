#pragma once

#include "core/notes/notestatus.h"
#include "supplynotes/noteenvironment.h"
#include "supplynotes/noterules.h"

#include <QString>
#include <QStringList>

namespace kv::db {
class Dataset;
}

namespace kv::supplynotes {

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

    // A document of the note left the program that way: the note is kept as it left (NoteEdit::KeepLeftNote);
    // otherNotes are the stored notes the document also held.
    virtual void DocumentLeft(kv::core::DocumentExit how, const QList<qint64>& otherNotes) = 0;
};

} // namespace kv::supplynotes
