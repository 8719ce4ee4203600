/*
 * Declares the Plantion note window on top of the shared note editor: it overrides checks, page
 * counting, printer setup and printing, and paperSheetView collects what PrintAVB draws. The two
 * private widgets are created by the constructor.
 */
#pragma once

#include "supplynotes/ui/avbriefform.h"

class QLabel;
class QLineEdit;

namespace kv::supplynotes {

struct VONPaperSheetView;

// The note window of Plantion (auction 4).
class TVONabform : public TAVBriefForm
{
    Q_OBJECT
public:
    explicit TVONabform(NoteEditorEnvironment env, QWidget* parent = nullptr);
    void ReadOptions() override;
    bool CheckAuctionRules(QString& msg) override;
    bool CheckPrintable() override;
    int GetPageCount() override;
    void SetupPrinter() override;
    void ApplyColumnOptions() override;
    void PrintAVBCopies(int cartIndex, int noteIndex) override;
    void PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy) override;

    // The sheet as it would be drawn (also for tests).
    VONPaperSheetView paperSheetView(int cartIndex, int noteIndex);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool printA4() const;

    // Hidden label holding the print-size logo that paperSheetView copies onto the sheet.
    QLabel* PrintVeilingLogoImage = nullptr;
    QLineEdit* BBdebnrEdit = nullptr;
};

} // namespace kv::supplynotes
