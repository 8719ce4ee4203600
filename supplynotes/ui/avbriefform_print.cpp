// The print run of the note: the checks, the printer and the notes to print. The paper layouts draw
// in the auction windows.
#include "supplynotes/ui/avbriefform.h"

#include "core/notes/notestatus.h"
#include "platform/db/dataset.h"

namespace kv::supplynotes {

void TAVBriefForm::PrintBtnClick()
{
    if (isPrinting())
        return;
    if (!CheckNote() || !CheckPrintable())
        return;
    SetupPrinter();
    m_printing = true;
    try {
        const int count = GetNoteCount();
        for (int i = 0; i < count; ++i) {
            PrintedFustTotal = 0;
            PrintAVBCopies(i, i);
        }
    } catch (...) {
        m_printing = false;
        throw;
    }
    m_printing = false;
}

void TAVBriefForm::PrintFustLabelsButtonClick()
{
    CheckNote();
}

void TAVBriefForm::PrintAVB(int, int noteIndex, quint8, bool)
{
    if (noteIndex < 0 || noteIndex >= GetNoteCount())
        return;
    setStatusCode(core::StPrinted, true);
}

void TAVBriefForm::PrintAVBCopies(int cartIndex, int noteIndex)
{
    PrintAVB(cartIndex, noteIndex, 0, false);
}

void TAVBriefForm::SetupPrinter()
{
    // Portrait on the standard paper; the auction windows choose printer, tray and paper.
    PrinterOffsetX = 0;
    PrinterOffsetY = 0;
}

int TAVBriefForm::GetNoteCount()
{
    const int carts = note().value(QStringLiteral("NWAGENS")).toInt();
    return carts > 1 ? carts : 1;
}

int TAVBriefForm::GetPageCount()
{
    return 1;
}

void TAVBriefForm::GetRemainingNotesPrompt(int& count, QString& prompt)
{
    count = GetNoteCount() - 1;
    prompt.clear();
}

} // namespace kv::supplynotes
