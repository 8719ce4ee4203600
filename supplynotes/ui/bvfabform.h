#pragma once

#include "supplynotes/ui/avbriefform.h"

#include <memory>

class QLabel;
class QLineEdit;

namespace kv::supplynotes {

class TfFHbriefnummers;
struct FHPaperSheetView;

// The note window of FloraHolland (auctions 2 and 3).
class TBVFabform : public TAVBriefForm
{
    Q_OBJECT
public:
    explicit TBVFabform(NoteEditorEnvironment env, QWidget* parent = nullptr);
    ~TBVFabform() override;
    void ReadOptions() override;
    bool CheckAuctionRules(QString& msg) override;
    QString GetMissingCartField() override;
    int GetNoteCount() override;
    void CheckNoteNumber(const QString& number) override; // throws NoteCheckError
    bool GetFHBriefnr(bool consume, bool& marginAsked, QString& nr) override;
    void FillFollowCartNumbers() override;
    void SetupPrinter() override;
    void CartCountChanged() override;
    void PrintAVBCopies(int cartIndex, int noteIndex) override;
    void PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy) override;
    bool CheckNote() override; // throws FHNumbersError when the numbers do not match the series
    void SetNoteNumberMask() override;
    void ApplyColumnOptions() override;
    void UpdateNoteTypeControls(bool initial) override;
    using TAVBriefForm::UpdateNoteTypeControls;
    void NoteKindChanged() override;
    void LocationChanged() override;

    // --- Handlers ---
    void FormShow() override;
    void InstBtnClick() override;
    void ABtypecxDBRadioGroupClick() override;
    void VestigingcxImageComboBoxPropertiesEditValueChanged() override;
    // The own cart sequence number is for one clock cart at locations other than 2 and 4.
    void UpdateEigenKarvolgnr();

    // The series window of this edit (made on first use).
    TfFHbriefnummers& FHbriefnrsForm();
    bool BriefnrsConsumed = false;

private:
    bool seriesNumbered();
    FHPaperSheetView paperSheetView(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy);

    void adaptPartijenGrid();
    void lockSeriesNumbers();

    QLineEdit* EigenKarvolgnrcxDBTextEdit = nullptr;
    QLabel* EigenKarVolgnrLabel = nullptr;
    std::unique_ptr<TfFHbriefnummers> m_fhBriefnrsForm;
};

} // namespace kv::supplynotes
