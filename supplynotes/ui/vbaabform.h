#pragma once

#include "supplynotes/ui/avbriefform.h"

class QActionGroup;

namespace kv::supplynotes {

struct AabPaperSheetView;

// The note window of FH Aalsmeer (auction 1): location 1, the fresh-auction sale types for plants,
// digits-only note numbers and the EAN-13 note number on A4.
class TVBAabform : public TAVBriefForm
{
    Q_OBJECT
public:
    explicit TVBAabform(NoteEditorEnvironment env, QWidget* parent = nullptr);

    void ReadOptions() override;
    bool CheckAuctionRules(QString& msg) override;
    void CheckGPCarts() override;                         // throws NoteCheckError
    void CheckNoteNumber(const QString& number) override; // throws NoteCheckError
    void SetupPrinter() override;
    int GetNoteCount() override;
    void ApplyColumnOptions() override;
    void CartCountChanged() override;
    void UpdateNoteTypeControls(bool initial) override;
    void NoteKindChanged() override {}
    void LocationChanged() override {}
    void GetRemainingNotesPrompt(int& count, QString& prompt) override;
    void PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy) override;
    void PrintAVBCopies(int cartIndex, int noteIndex) override;

    // Handlers of this window (run after the editor's own).
    void FormShow() override;
    void ProductTypeChanged();
    void ABtypecxDBRadioGroupClick() override;
    void OKBtnClick(bool nextNote = false);
    // Rebuilds the sale-type items for the product type.
    void UpdateABtypeItems();

    // The sheet's view as PrintAVB draws it (for the layout's tests too).
    AabPaperSheetView paperSheetView(int cartIndex, int noteIndex, bool isCopy);

private:
    int abtype();
    int productType();
    bool m_suspendABtypeClick = false;
};

} // namespace kv::supplynotes
