/*
 * Lets tab code run in tests by standing in for the editor that hosts the supply note tabs. note()
 * and partijen() both come from the data module in env, and every other query returns a fixed
 * answer: not printing, auto-fill on, veilingNr 3, the Partijen tab current. Only followCartFills
 * and taken record what the tabs did. env.aflev must be set before note() or partijen() is called,
 * because both dereference it.
 */
#pragma once

// The note editor as its tabs see it, over a data module given in env: no window around them.

#include "core/dmod/aflevdmod.h"
#include "platform/db/dataset.h"
#include "supplynotes/ui/noteeditorhost.h"

#include <QStringList>

namespace kv::test {

class FakeHost : public supplynotes::NoteEditorHost
{
public:
    const supplynotes::NoteEditorEnvironment& environment() const override { return env; }
    db::Dataset& note() override { return env.aflev->tbEditAVbrieven(); }
    db::Dataset& partijen() override { return env.aflev->tbEditAVpartijen(); }
    bool isActiveEditor() const override { return active; }
    bool isPrinting() const override { return false; }
    bool AutoFill() const override { return true; }
    bool IsBBNote() const override { return false; }
    bool IsGP() const override { return false; }
    int veilingNr() const override { return 3; }
    void activateTab(supplynotes::NoteTab) override {}
    supplynotes::NoteTab currentTab() const override { return supplynotes::NoteTab::Partijen; }
    void beep() override {}
    // Counts the calls, so a test can check whether a tab asked for the follow cart numbers to be
    // filled.
    void FillFollowCartNumbers() override { ++followCartFills; }
    void NoteKindChanged() override {}
    void UpdateNoteTypeControls(bool) override {}
    int ImageBankIndex() const override { return 0; }
    bool photoServiceTicked() const override { return false; }
    void setImageBusy(bool) override {}
    QStringList& TakenImageIDs() override { return taken; }
    bool RequireProductCode(const QString&) override { return true; }
    void DocumentLeft(core::DocumentExit, const QList<qint64>&, const QList<core::DocumentNumber>&) override {}
    bool NoteNumberMayLeave() override { return true; }

    supplynotes::NoteEditorEnvironment env;
    bool active = false;
    int followCartFills = 0;
    QStringList taken;
};

} // namespace kv::test
