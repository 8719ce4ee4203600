// OK, Cancel, the EAB outbox, the container stock and a new note from order lines: the window hands
// them to NoteEdit and shows the outcome.
#include "supplynotes/ui/avbriefform.h"

#include "core/dmod/aflevdmod.h"
#include "core/notes/notestatus.h"
#include "core/settings/deliverykeys.h"
#include "core/settings/notekeys.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/ui/notetabs.h"
#include "supplynotes/ui/picturespage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>

namespace kv::supplynotes {

// Each call constructs a new NoteEdit over the environment, with this window passed both as its
// view and as its state.
NoteEdit TAVBriefForm::noteEdit()
{
    return NoteEdit(m_env, *this, *this);
}

QString TAVBriefForm::statusText()
{
    return noteEdit().statusText();
}

quint32 TAVBriefForm::statusFlags()
{
    return noteEdit().statusFlags();
}

void TAVBriefForm::setStatusCode(int code, bool value)
{
    noteEdit().setStatusCode(code, value);
}

QList<int> TAVBriefForm::currentFustValues(const char* field)
{
    return noteEdit().CurrentFustValues(field);
}

// On Refused the window stays open and nothing is written. Otherwise the pages' "active only"
// filters are saved whenever a registry is present, and only Done closes the window with Accepted;
// any other result keeps it open after saving.
void TAVBriefForm::OKBtnClick(bool nextNote)
{
    const NoteEdit::OkResult result = noteEdit().Ok(nextNote);
    if (result == NoteEdit::OkResult::Refused)
        return;
    if (m_env.reg) {
        m_env.reg->write(keys::ActiveEANcomOnly, m_bbPage->activeBuyersOnly());
        m_env.reg->write(keys::ActiveEANtransportOnly, m_overigPage->activeTransportOnly());
        m_env.reg->write(keys::ActiveEANlocOnly, m_bbPage->activeLocationsOnly());
    }
    if (result == NoteEdit::OkResult::Done)
        finish(QDialog::Accepted);
}

// A refused cancel keeps the window as it is. If the window is still visible after finish,
// m_cancelling is reset so later updates are no longer skipped.
void TAVBriefForm::CancelBtnClick()
{
    if (!noteEdit().Cancel())
        return;
    finish(QDialog::Rejected);
    if (QDialog::isVisible())
        m_cancelling = false;
}

void TAVBriefForm::EABoutboxBtnClick()
{
    noteEdit().EABoutbox();
}

bool TAVBriefForm::PutInOutbox()
{
    return noteEdit().PutInOutbox();
}

// Ignored while hidden. The EAB button is updated only when a stored status was taken over. A
// database error in either step is swallowed, so this handler never interrupts the user.
void TAVBriefForm::StoredStatusChanged()
{
    if (!QDialog::isVisible())
        return;
    try {
        if (m_env.aflev->TakeOverStoredNoteStatus())
            UpdateEABButton(statusFlags());
        // The answers' texts of the partijen, unless one is being edited.
        db::Dataset& partijen = m_env.aflev->tbEditAVpartijen();
        if (partijen.isActive() && !partijen.isEditing())
            partijen.refresh();
    } catch (const db::DbError&) {
        // Shown as stored when the note is stored.
    }
}

// Any exception from keeping the left note is shown as an error and does not go further.
void TAVBriefForm::DocumentLeft(core::DocumentExit how, const QList<qint64>& otherNotes,
                                const QList<core::DocumentNumber>& numbers)
{
    try {
        noteEdit().KeepLeftNote(how, otherNotes, numbers);
    } catch (const std::exception& e) {
        m_env.dialogs->error(ui::exceptionMessage(e));
    }
}

bool TAVBriefForm::NoteNumberMayLeave()
{
    return noteEdit().NoteNumberMayLeave();
}

void TAVBriefForm::FillFromOrders()
{
    noteEdit().FillFromOrders();
}

// On the pictures tab only the pictures page's settings action runs, found by its object name.
// Otherwise the options are reread in this order, but only when the delivery settings window
// reports true. For an existing note with an auction number, number editing then follows
// LockUsedBriefNrs, whether or not the settings changed.
void TAVBriefForm::InstBtnClick()
{
    if (currentTab() == NoteTab::Beelden) {
        // The picture settings window, through the pictures page's own action.
        if (auto* action = m_picturesPage->findChild<QAction*>(QStringLiteral("BeeldVeilSettingsAction")))
            action->trigger();
        return;
    }
    if (m_env.showDeliverySettings && m_env.showDeliverySettings()) {
        ReadOptions();
        SetNoteNumberMask();
        UpdateNoteTypeControls(false);
        UpdateVeilgroepFilter();
        UpdatePartijenBackground();
        ApplyColumnOptions();
    }
    if (editingExisting() && veilingNr() != 0)
        SetNumbersEditable(!regBool(keys::LockUsedBriefNrs));
}

bool TAVBriefForm::locationBoxShown() const
{
    // isHidden is the control's own hidden flag, so a box that is not hidden counts as shown even
    // while the window itself is closed.
    return !VestigingcxDBImageComboBox->isHidden();
}

void TAVBriefForm::focusLocationBox()
{
    VestigingcxDBImageComboBox->setFocus();
}

bool TAVBriefForm::testMessageTicked() const
{
    return TestEAB->isChecked();
}

bool TAVBriefForm::sortColumnVisible(int n) const
{
    return m_partijenPage->sortColumnVisible(n);
}

} // namespace kv::supplynotes
