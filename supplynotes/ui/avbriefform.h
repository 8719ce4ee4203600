#pragma once

#include "core/dmod/notewindow.h"
#include "supplynotes/noterules.h"
#include "supplynotes/ui/noteeditorhost.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
namespace kv::toolkit {
class TAsBarcode;
}

namespace kv::ui {
class LookupCombo;
class TProgressBox;
}

namespace kv::supplynotes {

class PartijenPage;
class SortKenmPage;
class FustPage;
class BBPage;
class OverigPage;
class PicturesPage;

// A check of the note that failed: its message and the tab to show.
class NoteCheckError : public std::runtime_error
{
public:
    explicit NoteCheckError(const QString& message, NoteTab tab = NoteTab::None);
    explicit NoteCheckError(const CheckFailure& failure);
    const CheckFailure& failure() const { return m_failure; }

private:
    CheckFailure m_failure;
};

// The window in which one supply note is edited: the note, its partijen and their pictures. It never
// commits: its caller posts and commits on OK and rolls back otherwise. Each auction's window derives
// from it and adds its own rules through the virtual operations.
class TAVBriefForm : public QDialog, public kv::core::NoteWindow, public NoteEditorHost
{
    Q_OBJECT
public:
    explicit TAVBriefForm(NoteEditorEnvironment env, QWidget* parent = nullptr);
    ~TAVBriefForm() override;

    // --- Virtual operations ---
    virtual void PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy);
    virtual void PrintAVBCopies(int cartIndex, int noteIndex);
    virtual QString GetMissingField();
    virtual QString GetInvalidFieldText();
    virtual bool CheckAuctionRules(QString& msg);
    virtual QString GetMissingCartField();
    virtual void CheckGPCarts();     // throws NoteCheckError
    virtual void CheckSortCodes();   // throws NoteCheckError
    virtual void CheckBBBuyer();     // throws NoteCheckError
    virtual void CheckAuctionGroup(); // throws NoteCheckError
    virtual void CheckNoteNumber(const QString& number); // throws NoteCheckError
    virtual void SetupPrinter();
    virtual int GetNoteCount();
    virtual void UpdateGPCombo();
    virtual void SetNoteNumberMask();
    virtual void ApplyColumnOptions();
    virtual void UpdateEABButton(quint32 statusFlags);
    void UpdateGPFustControls() override;
    virtual void CartCountChanged();
    virtual bool CheckNote();
    virtual bool CheckPrintable();
    void UpdateNoteTypeControls(bool initial) override;
    void ReadOptions() override;
    void NoteKindChanged() override;
    virtual void LocationChanged();
    // CheckGPFustTotal with its result (the note window interface has the same operation without one).
    virtual bool CheckGPFustTotalOk(bool report);
    void FillFollowCartNumbers() override;
    bool CheckPartijCount() override;
    virtual int GetPageCount();
    virtual void GetRemainingNotesPrompt(int& count, QString& prompt);
    virtual bool PutInOutbox();

    // --- Handlers ---
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void OKBtnClick(bool nextNote = false);
    void CancelBtnClick();
    void HelpBtnClick();
    void PrintBtnClick();
    void PrintFustLabelsButtonClick();
    void InstBtnClick();
    void EABoutboxBtnClick();
    void SpeedButton1Click();
    // The location list is about to open; false keeps it closed.
    bool VestigingcxDBImageComboBoxPropertiesInitPopup();
    void VestigingcxImageComboBoxPropertiesEditValueChanged();
    void VGnrcxLookupComboBoxPropertiesEditValueChanged();
    void AanvoerTypecxDBRadioGroupClick();
    void ABtypecxDBRadioGroupClick();
    void QgDBcomboboxChange();
    void ProductTypecxDBImageComboBoxPropertiesChange();
    // Cart count typed, GP indication changed, "Per Kar" / "Restkar" typed.
    void NwagensChanged();
    void GPcodeChanged();
    void FustenGPChanged();
    // "+": unfolds or folds the follow-cart numbers.
    void ShowVolgwagensMemo(bool show);
    void UpdateSampleLabels();
    void SampleBoxClicked();
    void SetNumbersEditable(bool value);
    void UpdateVeilgroepFilter();
    void UpdatePartijenBackground();
    // A new note from the order lines selected in the orders window.
    void FillFromOrders();

    // --- Note window interface ---
    bool isVisible() const override { return QDialog::isVisible(); }
    void SetDeliveryDateTime(bool defaultTime) override;
    bool IsGP() const override;
    bool IsBBNote() const override;
    void UpdateNoFustCharge() override;
    void UpdateSortColumns(bool currentPartijOnly) override;
    void CheckGPFustTotal(bool report) override { CheckGPFustTotalOk(report); }
    void UpdateNoteTypeControls() override { UpdateNoteTypeControls(false); }
    void SelectPartijImages() override;
    bool photoServiceBoxVisible() const override;
    bool picturesTabShown() const override;
    void suspendPartijenGrid(bool suspend) override;
    bool GetFHBriefnr(bool consume, bool& marginAsked, QString& nr) override;
    bool nextNoteWanted() const override { return FNextNoteWanted; }

    // --- Host of the tab pages ---
    const NoteEditorEnvironment& environment() const override { return m_env; }
    kv::db::Dataset& note() override;
    kv::db::Dataset& partijen() override;
    bool isActiveEditor() const override;
    bool isPrinting() const override { return PrintProgress != nullptr || m_printing; }
    bool AutoFill() const override { return FAutoFill; }
    int veilingNr() const override;
    void activateTab(NoteTab tab) override;
    NoteTab currentTab() const override;
    void beep() override;
    int ImageBankIndex() const override { return FImageBankIndex; }
    bool photoServiceTicked() const override;
    void setImageBusy(bool busy) override { ImageBusy = busy; }
    QStringList& TakenImageIDs() override { return FTakenImageIDs; }
    bool RequireProductCode(const QString& purpose) override;

    // --- For the auction windows and tests ---
    QString BaseCaption;
    bool FillCheck = false;
    bool MessageCodeChanged = false;
    int DefaultProductType = 0;
    QList<int> ShownFustCodes;
    QList<int> ShownFustCounts;
    bool tabVisible(NoteTab tab) const;
    void setTabVisible(NoteTab tab, bool visible);
    // The chosen "Bericht code" item (0..3).
    int messageCodeItem() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

    kv::db::Connection& connection() const;
    kv::core::AflevDMod& aflev() const;
    QString statusText();
    quint32 statusFlags();
    void setStatusCode(int code, bool value);
    // The note record with what the controls still hold.
    void takeOverControls();
    NoteFacts facts();
    bool editingExisting() const;
    void showFailure(const CheckFailure& failure);
    bool regBool(const QString& key, bool def) const;
    int regInt(const QString& key, int def) const;
    bool deliveryBool(const QString& key, bool def) const;
    void applyWidthButton();
    void refreshRespTab();
    void applyFustStock();
    void saveLastGlobalAVBnr(const QString& nr);
    QList<int> currentFustValues(const char* field);
    QString veilgroepDescription(const QString& veilgroepnr);
    // Closes the window with a result, past the close checks.
    void finish(int result);

    NoteEditorEnvironment m_env;

    // State of the window.
    int FirstImageColumn = 0;
    bool ImageBusy = false;
    bool FirstActivation = false;
    bool InvulcheckAsked = false;
    int PrintedFustTotal = 0;
    int NavigatorWidth = 0;
    int SavedCartCount = 0;
    double PrintOriginX = 0;
    double PrintOriginY = 0;
    kv::toolkit::TAsBarcode* NoteBarcode = nullptr;
    QStringList FTakenImageIDs;
    kv::ui::TProgressBox* PrintProgress = nullptr;
    quint8 FImageBankIndex = 0;
    bool FAutoFill = false;
    bool FNextNoteWanted = false;
    double PrinterOffsetX = 0;
    double PrinterOffsetY = 0;

    bool m_printing = false;
    bool m_cancelling = false;
    bool m_closing = false;
    bool m_numbersEditable = true;

    // Controls.
    QWidget* m_aanvHolder = nullptr;
    ui::LookupCombo* AanvNrcxDBLookupComboBox = nullptr;
    QLineEdit* AVBnrcxDBMaskEdit = nullptr;
    QToolButton* VolgwagensBtn = nullptr;
    QPlainTextEdit* ABvolgnrs_volgwagens = nullptr;
    QLabel* SellDateLabel = nullptr;
    QDateEdit* SellDate = nullptr;
    QDateTimeEdit* DeliveryDateTime = nullptr;
    QComboBox* VestigingcxDBImageComboBox = nullptr;
    QComboBox* ProductType = nullptr;
    QGroupBox* ABtype = nullptr;
    QButtonGroup* m_abtypeGroup = nullptr;
    QWidget* m_paperHolder = nullptr;
    QComboBox* AVBpapertype = nullptr;
    QSpinBox* NWAGENS = nullptr;
    QComboBox* GPcode = nullptr;
    QGroupBox* FustenGPGroup = nullptr;
    QLineEdit* FUSTENPERKAR = nullptr;
    QLabel* RestkarLabel = nullptr;
    QLineEdit* FUSTENRESTKAR = nullptr;
    QCheckBox* BLOEMISTENKLOK = nullptr;
    QCheckBox* EENKOOP = nullptr;
    QCheckBox* SINGLE_AVB = nullptr;
    QCheckBox* MONSTERBRIEF = nullptr;
    QCheckBox* ZELFKEUREN = nullptr;
    QLabel* LogoLabel = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QTabWidget* PageControl = nullptr;
    QComboBox* Veilgroepnr = nullptr;
    QComboBox* Qcode = nullptr;
    QLineEdit* EABberichtID = nullptr;
    QCheckBox* TestEAB = nullptr;
    QGroupBox* BerichtCode = nullptr;
    QButtonGroup* m_berichtGroup = nullptr;
    QPushButton* EABoutboxBtn = nullptr;
    QTableWidget* RespGrid = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* OKNieuwBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* InstBtn = nullptr;

    PartijenPage* m_partijenPage = nullptr;
    FustPage* m_fustPage = nullptr;
    BBPage* m_bbPage = nullptr;
    PicturesPage* m_picturesPage = nullptr;
    SortKenmPage* m_sortKenmPage = nullptr;
    OverigPage* m_overigPage = nullptr;
    QWidget* m_pages[8] = {};
};

} // namespace kv::supplynotes
