#pragma once

#include "core/notes/notemailtext.h"
#include "supplynotes/directnote.h"
#include "supplynotes/ui/avbriefform.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kv::report {
class PreparedReport;
}

namespace kv::supplynotes {

// The delivery note and invoice of a direct delivery (auction 0): partij prices from the price per unit,
// costs, four VAT rates and a levy; the buyer; sending by mail; on OK one purchase row per partij.
class TDirectLevForm : public TAVBriefForm
{
    Q_OBJECT
public:
    explicit TDirectLevForm(NoteEditorEnvironment env, QWidget* parent = nullptr);
    ~TDirectLevForm() override;

    // --- The editor's operations as a direct delivery has them ---
    QString GetMissingField() override;
    bool CheckAuctionRules(QString& msg) override;
    void CheckGPCarts() override {}
    void CheckSortCodes() override {}
    void CheckBBBuyer() override {}
    void CartCountChanged() override {}
    bool CheckPartijCount() override { return true; }
    bool CheckGPFustTotalOk(bool) override { return true; }
    // FUSTENPERKAR holds the number of sales units here, not containers per cart.
    void UpdateGPFustControls() override {}
    void UpdateEABButton(quint32 statusFlags) override;
    void UpdateNoteTypeControls(bool initial) override;
    bool PutInOutbox() override;
    void NoteKindChanged() override {}
    void LocationChanged() override {}
    void ApplyColumnOptions() override;

    // --- Own operations ---
    // Prices the partijen and fills the totals; false when the note check failed, a new partij is not yet
    // posted or the calculation failed (its message shown).
    bool CalculateTotals();
    void UpdateNoteKindControls();
    void UpdateEKTButton(quint32 statusFlags);
    // The totals of the last calculation.
    const DirectTotals& totals() const { return m_totals; }
    // The own-company rows; the current one follows the chooser. Null when they could not be read.
    kv::db::Dataset* ownCompanies() const { return DirLevBedrGegIBCTable.get(); }

    // --- Handlers ---
    void FormShow() override;
    void OKBtnClick(bool nextNote = false);
    void CalcBtnClick();
    void InstBtnClick() override;
    void PrintBtnClick();
    void EABoutboxBtnClick(bool fromEKTButton);
    void EmailOptRadioGroupClick();
    void DirLevABtypecxDBRadioGroupClick();
    void AanvNrcxDBLookupComboBoxPropertiesChange();
    // A partij's field the user changed in the partijen grid.
    void PartijenGridEdited(const QString& field);

    void EditMailTextBtnClick();
    void NewMailTextBtnClick();

    // --- Export and mail ---
    // The document the user prepares in the print dialog, exported as kind (0 pdf, 1 rtf, 2 htm, 3 xlsx,
    // 4 txt) into the temporary folder; sets the mail subject. Empty when nothing was exported. mailText:
    // kind 2 in the layout of a mail text. withDocument, when given, sees the exported document.
    QString ExportNota(int kind, bool mailText = false,
                       const std::function<void(const kv::report::PreparedReport&, const kv::core::MailTextSource&)>&
                           withDocument = {});
    bool CheckVATForExport(bool pricesPrinted);
    bool AllVATRatesEqual();
    // A new mail text of the note from its export, HTML (for the EAB mailbox) or text; false when none was made.
    bool MakeMailText(kv::core::MailTextFormat format = kv::core::MailTextFormat::Html);
    // The note through the user's mail program (xdg-email); marked sent when that program says it went well,
    // and then kept as it went.
    void SendDirectMail(int kind);
    // Before anything goes to the buyer: the buyer has an address; otherwise the user is told and false.
    bool CheckBuyerAddress();
    // Before the mailbox's text goes into the outbox: a made text written for other amounts than the note's
    // now is made again; a typed one goes only when the user says so. False: it does not go.
    bool MailTextFitsNote() override;
    // The number the note's mail text shows besides the note's own (its document's), checked as it leaves
    // (DocumentNumberMayLeave); nothing when it may not (after the message or the user's No).
    std::optional<QList<kv::core::DocumentNumber>> MailTextNumbersMayLeave();

    // Books one purchase row per partij, as OK does; false (after the message) when it failed.
    bool BookPurchases() override;

private:
    class TDirLevPrintDlgForm* createPrintDialog(const QString& caption);
    // What the notes of a mail text's document print now (the note alone without one).
    QString mailTextState(const std::optional<core::MailTextSource>& source);
    // What a stored mail text is held against now (HeldMailTextState).
    QString heldMailTextState(const core::NoteMailText& text);
    bool askStaleMailText();
    QWidget* createKindControls();
    QWidget* createCostsTab();
    QWidget* createEmailTab();
    QTabWidget* createLowerTabs();
    void clearTotalLabels();
    void showTotals();
    void updatePartijenFooter();
    int bandIndex(const QStringList& captions) const;
    void error(const QString& text);

    DirectTotals m_totals;
    // A mail text is being made: it leaves later, and its totals are asked about then.
    bool m_makingMailText = false;
    std::unique_ptr<kv::db::Dataset> DirLevBedrGegIBCTable;
    bool m_hasTotals = false;

    QGroupBox* DirLevABtypecxDBRadioGroup = nullptr;
    QButtonGroup* m_kindGroup = nullptr;
    QGroupBox* RekenEenheidRgroupcxDBRadioGroup = nullptr;
    QLineEdit* NdozenDBEdit = nullptr;
    QLabel* m_ndozenLabel = nullptr;
    QLineEdit* VKomschrcxDBTextEdit = nullptr;
    QLabel* m_vkOmschrLabel = nullptr;
    QLabel* ArbeidsprijsUnitLabel = nullptr;
    QGroupBox* EmailMethod = nullptr;
    QButtonGroup* m_methodGroup = nullptr;
    QGroupBox* Emailformat = nullptr;
    QButtonGroup* m_formatGroup = nullptr;
    QPushButton* NewMailTextBtn = nullptr;
    QPushButton* EditMailTextBtn = nullptr;
    QPushButton* EKTsendBitBtn = nullptr;
    QPushButton* CalcBtn = nullptr;
    QTabWidget* m_lowerTabs = nullptr;
    QLabel* StuksLabel = nullptr;
    QLabel* FustKostenLab = nullptr;
    QLabel* Totbloemenlab = nullptr;
    QLabel* Totfustlab = nullptr;
    QLabel* Totoveriglab = nullptr;
    QLabel* Totnotalab = nullptr;
    QLabel* ArbeidsKostenLab = nullptr;
    QLabel* TotArbeidsKostenLab = nullptr;
    QLabel* VakheffingLabel = nullptr;
    QLabel* PartijenFooter = nullptr;
};

} // namespace kv::supplynotes
