#pragma once

#include "core/dmod/notewindow.h"
#include "platform/settings/settingkey.h"
#include "platform/ui/typedboxes.h"
#include "supplynotes/noteedit.h"
#include "supplynotes/noterules.h"
#include "supplynotes/ui/noteeditorhost.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
namespace kv::toolkit {
class PrintSystem;
class PrinterObject;
class TAsBarcode;
class TPrintSet;
}
namespace kv::print {
class PrinterSession;
}

namespace kv::ui {
class LookupCombo;
class TProgressBox;
}

namespace kv::keys {
struct AuctionKeys;
}

namespace kv::supplynotes {

class PartijenPage;
class SortKenmPage;
class FustPage;
class BBPage;
class OverigPage;
class PicturesPage;
class NoteDrawing;

// Ends the print run after a message was shown: the open sheet is dropped and the note stays unprinted.
class PrintRunStopped : public std::exception
{
public:
    const char* what() const noexcept override { return "print run stopped"; }
};

// The window in which one supply note is edited: the note, its partijen and their pictures. It never
// commits: its caller posts and commits on OK and rolls back otherwise. Each auction's window derives
// from it and adds its own rules through the virtual operations. The steps themselves are NoteEdit's.
class TAVBriefForm : public QDialog,
                     public kv::core::NoteWindow,
                     public NoteEditorHost,
                     public NoteEditView,
                     public NoteEditState
{
    Q_OBJECT
public:
    explicit TAVBriefForm(NoteEditorEnvironment env, QWidget* parent = nullptr);
    ~TAVBriefForm() override;

    // --- Virtual operations ---
    virtual void PrintAVB(int cartIndex, int noteIndex, quint8 copyKind, bool isCopy);
    virtual void PrintAVBCopies(int cartIndex, int noteIndex);
    QString GetMissingField() override;
    QString GetInvalidFieldText() override;
    bool CheckAuctionRules(QString& msg) override;
    QString GetMissingCartField() override;
    void CheckGPCarts() override;     // throws NoteCheckError
    void CheckSortCodes() override;   // throws NoteCheckError
    void CheckBBBuyer() override;     // throws NoteCheckError
    void CheckAuctionGroup() override; // throws NoteCheckError
    void CheckNoteNumber(const QString& number) override; // throws NoteCheckError
    virtual void SetupPrinter();
    virtual int GetNoteCount();
    virtual void UpdateGPCombo();
    virtual void SetNoteNumberMask();
    virtual void ApplyColumnOptions();
    void UpdateEABButton(quint32 statusFlags) override;
    void UpdateGPFustControls() override;
    void CartCountChanged() override;
    bool CheckNote() override;
    virtual bool CheckPrintable();
    void UpdateNoteTypeControls(bool initial) override;
    void ReadOptions() override;
    void NoteKindChanged() override;
    virtual void LocationChanged();
    // CheckGPFustTotal with its result (the note window interface has the same operation without one).
    bool CheckGPFustTotalOk(bool report) override;
    void FillFollowCartNumbers() override;
    bool CheckPartijCount() override;
    virtual int GetPageCount();
    virtual void GetRemainingNotesPrompt(int& count, QString& prompt);
    bool PutInOutbox() override;
    void DocumentLeft(kv::core::DocumentExit how, const QList<qint64>& otherNotes,
                      const QList<kv::core::DocumentNumber>& numbers) override;
    bool NoteNumberMayLeave() override;

    // --- Handlers ---
    void FormCreate();
    virtual void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void OKBtnClick(bool nextNote = false);
    void CancelBtnClick();
    void HelpBtnClick();
    void PrintBtnClick();
    // The note with its follow-cart notes or its pages.
    void PrintNoteSet();
    bool ConfirmPrintRemaining(int n, const QString& prompt);
    void PrintFustLabelsButtonClick();
    virtual void InstBtnClick();
    void EABoutboxBtnClick();
    void SpeedButton1Click();
    // The location list is about to open; false keeps it closed.
    bool VestigingcxDBImageComboBoxPropertiesInitPopup();
    virtual void VestigingcxImageComboBoxPropertiesEditValueChanged();
    void VGnrcxLookupComboBoxPropertiesEditValueChanged();
    void AanvoerTypecxDBRadioGroupClick();
    virtual void ABtypecxDBRadioGroupClick();
    void QgDBcomboboxChange();
    void ProductTypecxDBImageComboBoxPropertiesChange();
    // Cart count typed, GP indication changed, "Per Kar" / "Restkar" typed.
    void NwagensChanged();
    void GPcodeChanged();
    void FustenGPChanged();
    // "+": unfolds or folds the follow-cart numbers.
    void ShowVolgwagensMemo(bool show) override;
    void UpdateSampleLabels();
    void SampleBoxClicked();
    void SetNumbersEditable(bool value);
    void UpdateVeilgroepFilter();
    void UpdatePartijenBackground();
    // A new note from the order lines selected in the orders window.
    void FillFromOrders();

    // --- The edit's view of the window ---
    bool locationBoxShown() const override;
    void focusLocationBox() override;
    void setCancelling(bool cancelling) override { m_cancelling = cancelling; }
    bool testMessageTicked() const override;
    bool fillCheck() const override { return FillCheck; }
    bool sortColumnVisible(int n) const override;
    // The note record with what the controls still hold.
    void takeOverControls() override;
    NoteFacts facts() override;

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
    void StoredStatusChanged() override;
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

    // --- Drawing operations of the paper layouts (millimetres on the sheet) ---
    double MmToInchX(double x);
    double MmToInchY(double y);
    void TextOutMm(const QString& text, double x, double y);
    void MoveToMm(double x, double y);
    void LineToMm(double x, double y);
    void RectangleMm(double left, double top, double right, double bottom);
    double TextWidthMm(const QString& text);
    void PrintSpacedText(const QString& text, double x0, double y, double step);
    void PrintLabelBox(bool captionAbove, quint8 hAlign, double left, double top, double right, double bottom,
                       quint8 vAlign, const QString& caption, const QString& caption2);
    bool GetCartNoteNumber(int index, QString& number);
    // The number of a sheet, or the run stops (PrintRunStopped) after GetCartNoteNumber's message: a sheet
    // is never printed without its number.
    QString RequireCartNoteNumber(int index);
    // A sheet: its own print job on the printer of the run, the canvas in printer pixels from the
    // printable corner, Courier New 12 bold. EndDoc submits it and records it on the note when it is not a
    // copy; a sheet left open is dropped and not counted.
    void BeginDoc(const QString& jobName);
    void EndDoc();
    QPainter* PrinterCanvas() const;
    kv::toolkit::TPrintSet& printSet();
    kv::toolkit::PrinterObject& printerObject();

    // --- For the auction windows and tests ---
    QString BaseCaption;
    bool FillCheck = false;
    int DefaultProductType = 0;
    bool tabVisible(NoteTab tab) const override;
    void setTabVisible(NoteTab tab, bool visible);
    // The chosen "Bericht code" item (0..3).
    int messageCodeItem() const override;

protected:
    // The drawing operations with the window's origin.
    NoteDrawing& drawing();
    // The print dialog over the printer object's printer; false when cancelled.
    virtual bool ExecPrintDialog();
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

    // The partijen-grid bands the auction's column settings show; bands 15 and 16 stay hidden, band 17 keeps
    // its state. band13Too shows band 13 whatever its setting says.
    void applyBandOptions(const keys::AuctionKeys& auction, bool band13Too = false);

    kv::db::Connection& connection() const;
    kv::core::AflevDMod& aflev() const;
    // The edit's steps on this window's state.
    NoteEdit noteEdit();
    QString statusText();
    quint32 statusFlags();
    void setStatusCode(int code, bool value);
    bool editingExisting() const;
    // A value read from the store at the call: the stored one or the key's default (or def).
    bool regBool(const kv::settings::BoolKey& key) const;
    int regInt(const kv::settings::IntKey& key) const;
    int regInt(const kv::settings::IntKey& key, int def) const;
    // A delivery setting; the key's default without the settings.
    bool deliveryBool(const kv::settings::BoolKey& key) const;
    void applyWidthButton();
    void refreshRespTab();
    // The parts FormCreate builds the window from.
    QLayout* createHeader();
    QLayout* createOptionBoxes();
    void createPages();
    QWidget* createPartijenTab();
    QWidget* createEabTab();
    QWidget* createRespTab();
    QLayout* createButtons();
    QList<int> currentFustValues(const char* field);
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
    kv::ui::TProgressBox* PrintProgress = nullptr;
    quint8 FImageBankIndex = 0;
    bool FAutoFill = false;
    double PrinterOffsetX = 0;
    double PrinterOffsetY = 0;

    bool m_printing = false;
    std::unique_ptr<kv::toolkit::PrintSystem> m_printSystem; // when the environment brings no printer object
    std::unique_ptr<kv::toolkit::PrinterObject> m_ownPrinter;
    kv::toolkit::TPrintSet* PrintSet1 = nullptr;
    std::unique_ptr<kv::print::PrinterSession> m_session;
    std::unique_ptr<NoteDrawing> m_drawing;
    QString m_printToFile; // chosen in the print dialog
    int m_dialogCopies = 1;
    int m_sheetToRecord = 0; // the note index of the open sheet when it is not a copy
    int m_sheetsHanded = 0;  // sheets of this print run handed to the printer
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
    ui::MomentEdit* SellDate = nullptr;
    ui::MomentEdit* DeliveryDateTime = nullptr;
    QComboBox* VestigingcxDBImageComboBox = nullptr;
    QComboBox* ProductType = nullptr;
    QGroupBox* ABtype = nullptr;
    QButtonGroup* m_abtypeGroup = nullptr;
    QWidget* m_paperHolder = nullptr;
    QComboBox* AVBpapertype = nullptr;
    ui::WholeNumberBox* NWAGENS = nullptr;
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
