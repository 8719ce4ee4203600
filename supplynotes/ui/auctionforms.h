#pragma once

#include "core/dmod/notewindow.h"
#include "supplynotes/ui/avbriefform.h"
#include "supplynotes/ui/vbaabform.h"

#include <memory>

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

    // The series window of this edit (made on first use).
    TfFHbriefnummers& FHbriefnrsForm();
    bool BriefnrsConsumed = false;

private:
    bool seriesNumbered();
    FHPaperSheetView paperSheetView(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy);

    std::unique_ptr<TfFHbriefnummers> m_fhBriefnrsForm;
    bool m_marginAsked = false;
};

// The note window of Plantion (auction 4).
class TVONabform : public TAVBriefForm
{
    Q_OBJECT
public:
    explicit TVONabform(NoteEditorEnvironment env, QWidget* parent = nullptr);
    void ReadOptions() override;
};

// The delivery note of a direct delivery (auction 0).
class TDirectLevForm : public TAVBriefForm
{
    Q_OBJECT
public:
    explicit TDirectLevForm(NoteEditorEnvironment env, QWidget* parent = nullptr);
};

// Makes the note window of an auction.
class AVBriefFormFactory : public kv::core::NoteWindowFactory
{
public:
    AVBriefFormFactory(NoteEditorEnvironment env, QWidget* parent = nullptr) : m_env(std::move(env)), m_parent(parent) {}
    std::unique_ptr<kv::core::NoteWindow> create(kv::core::NoteWindowKind kind) override;

private:
    NoteEditorEnvironment m_env;
    QWidget* m_parent;
};

} // namespace kv::supplynotes
