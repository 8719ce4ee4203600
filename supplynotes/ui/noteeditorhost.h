#pragma once

#include "core/notes/issuednumbers.h"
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
    // otherNotes are the stored notes the document also held, numbers the numbers it showed besides their own.
    virtual void DocumentLeft(kv::core::DocumentExit how, const QList<qint64>& otherNotes,
                              const QList<kv::core::DocumentNumber>& numbers) = 0;
    // Before the note's number leaves on a document: false after the message when it may not
    // (NoteEdit::NoteNumberMayLeave).
    virtual bool NoteNumberMayLeave() = 0;
    // Before the note's mail text leaves: a made text is made again as the note is now, a typed one written for
    // other amounts goes only when the user says so; false when it does not go.
    virtual bool MailTextFitsNote() { return true; }
};

} // namespace kv::supplynotes
