// The checks a note must pass before it is saved, printed or sent.
#include "supplynotes/ui/avbriefform.h"

#include "core/dmod/aflevdmod.h"
#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "supplynotes/ui/notetabs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>

namespace kv::supplynotes {

using db::Dataset;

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

bool TAVBriefForm::CheckAuctionRules(QString& msg)
{
    msg.clear();
    return true;
}

QString TAVBriefForm::GetMissingCartField()
{
    return noteEdit().GetMissingCartField();
}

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

void TAVBriefForm::CheckNoteNumber(const QString&) {}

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

bool TAVBriefForm::CheckPrintable()
{
    return true;
}

} // namespace kv::supplynotes
