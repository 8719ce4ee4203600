// The checks a note must pass before it is saved, printed or sent: the window hands them to NoteEdit.
#include "supplynotes/ui/avbriefform.h"

#include "platform/dialogs.h"

namespace kv::supplynotes {

bool TAVBriefForm::CheckNote()
{
    return noteEdit().CheckNote();
}

QString TAVBriefForm::GetMissingField()
{
    return noteEdit().GetMissingField();
}

QString TAVBriefForm::GetInvalidFieldText()
{
    return noteEdit().GetInvalidFieldText();
}

// The base window has no auction rules. msg is emptied so a caller never sees an earlier text, and
// the note passes.
bool TAVBriefForm::CheckAuctionRules(QString& msg)
{
    msg.clear();
    return true;
}

QString TAVBriefForm::GetMissingCartField()
{
    return noteEdit().GetMissingCartField();
}

// These four checks add nothing to NoteEdit's; a failure leaves through the thrown NoteCheckError.
void TAVBriefForm::CheckGPCarts()
{
    noteEdit().CheckGPCarts();
}

void TAVBriefForm::CheckSortCodes()
{
    noteEdit().CheckSortCodes();
}

void TAVBriefForm::CheckBBBuyer()
{
    noteEdit().CheckBBBuyer();
}

void TAVBriefForm::CheckAuctionGroup()
{
    noteEdit().CheckAuctionGroup();
}

// The base window accepts every note number.
void TAVBriefForm::CheckNoteNumber(const QString&) {}

// A hidden window always passes. On a failure, the tab named by the failure is brought forward and
// the window activated before the error shows, so the message appears over the field it concerns.
bool TAVBriefForm::CheckPartijCount()
{
    if (!QDialog::isVisible())
        return true;
    if (const std::optional<CheckFailure> failure = supplynotes::CheckPartijCount(facts())) {
        if (failure->tab != NoteTab::None) {
            activateTab(failure->tab);
            activateWindow();
        }
        m_env.dialogs->error(failure->message);
        return false;
    }
    return true;
}

// In the base window every note may be printed.
bool TAVBriefForm::CheckPrintable()
{
    return true;
}

} // namespace kv::supplynotes
