#pragma once

#include "core/notes/issuednumbers.h"
#include "core/notes/notestatus.h"
#include "supplynotes/noteenvironment.h"
#include "supplynotes/noterules.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <stdexcept>

namespace kv::db {
class Dataset;
class DbError;
}
namespace kv::ui {
class Dialogs;
}

// The edit of one supply note without its window: the checks' database side, OK, Cancel, the outbox step,
// the container stock, the last number handed out and a new note from order lines.
namespace kv::supplynotes {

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

// --- The note's STATUS, for everything that moves a note along (the editor, the mailbox) ---

// STATUS of the note's current row; empty when there is none.
QString NoteStatusText(kv::db::Dataset& note);
// Sets or clears one code in STATUS of the note's current row. The row goes into edit only when the
// text changes; the caller posts.
void SetNoteStatusCode(kv::db::Dataset& note, int code, bool value);
// The outbox step on the note's current row. For an auction note whose sale date is half a day past it
// asks first; not Yes takes away a waiting outbox mark (a sent state stays) and gives false. Otherwise
// code 1 and, for an auction BB note whose buyer has an EKT address (field KoperEmailEKT), code 20; true.
bool PutNoteInOutbox(kv::db::Dataset& note, kv::ui::Dialogs& dialogs, bool bbNote, const QDateTime& now);
// Only a BB note can go without a container charge: for another note a set NOFUSTCHARGE of the current
// row is cleared (the row goes into edit only then; the caller posts).
void ApplyNoFustChargeRule(kv::db::Dataset& note, bool bbNote);

// --- The picture steps ---

// What the picture step of OK looks at.
struct PictureStepContext
{
    const NoteEditorEnvironment& env;
    kv::db::Dataset& note;
    kv::db::Dataset& partijen;
    int imageBankIndex = 0;      // 0 STATUSNLD, 1 STATUSPLANTION
    bool photoService = false;   // "Beeldveilen via Fotodienst" ticked
    std::function<void(NoteTab)> activateTab;
};
// Checks the partijen's pictures, marks them for the bank, uploads and sets STATUS position 6. False
// keeps the window open.
bool PicturesOnOk(const PictureStepContext& step);
// Cancel with pictures taken in this edit: asks what to do with them. False keeps the window open.
bool ConfirmCancelWithTakenPictures(const NoteEditorEnvironment& env, const QStringList& taken);

// What one edit keeps from showing the note until it closes.
struct NoteEditState
{
    // Container code and count of every partij as shown; given back to the stock on OK.
    QList<int> ShownFustCodes;
    QList<int> ShownFustCounts;
    // The chosen message code differs from the one in STATUS.
    bool MessageCodeChanged = false;
    // IDs of pictures made or taken from the picture postbox in this edit.
    QStringList FTakenImageIDs;
    // Closed with "OK+Nieuw".
    bool FNextNoteWanted = false;
};

// The note's window as the edit sees it: tabs, focus, the send button, what only the controls hold, and
// the operations each auction's window may refine (their base behaviour is NoteEdit's of the same name).
class NoteEditView
{
public:
    virtual ~NoteEditView() = default;

    virtual bool isVisible() const = 0;
    virtual bool isPrinting() const = 0;
    virtual void beep() = 0;
    virtual bool tabVisible(NoteTab tab) const = 0;
    virtual void activateTab(NoteTab tab) = 0;
    virtual bool locationBoxShown() const = 0;
    virtual void focusLocationBox() = 0;
    virtual void ShowVolgwagensMemo(bool show) = 0;
    // Set while Cancel drops the edits (the tabs then leave the datasets alone).
    virtual void setCancelling(bool cancelling) = 0;
    virtual void UpdateEABButton(quint32 statusFlags) = 0;

    // The note as the checks see it, with what the controls still hold.
    virtual NoteFacts facts() = 0;
    // Bound controls write what they still hold into the note.
    virtual void takeOverControls() = 0;
    virtual bool IsBBNote() const = 0;
    virtual int messageCodeItem() const = 0; // "Bericht code", 0..3
    virtual bool testMessageTicked() const = 0; // "Testbericht"
    virtual bool fillCheck() const = 0;         // the auction's fill-check option
    virtual bool sortColumnVisible(int n) const = 0; // description column of characteristic n (1..4)
    virtual int ImageBankIndex() const = 0;
    virtual bool photoServiceTicked() const = 0;

    // The auction's operations.
    virtual bool CheckNote() = 0;
    virtual bool CheckGPFustTotalOk(bool report) = 0;
    virtual void CheckNoteNumber(const QString& number) = 0; // throws NoteCheckError
    virtual QString GetMissingField() = 0;
    virtual QString GetInvalidFieldText() = 0;
    virtual void CheckSortCodes() = 0;   // throws NoteCheckError
    virtual QString GetMissingCartField() = 0;
    virtual void CheckGPCarts() = 0;     // throws NoteCheckError
    virtual void CheckBBBuyer() = 0;     // throws NoteCheckError
    virtual void CheckAuctionGroup() = 0; // throws NoteCheckError
    virtual bool CheckAuctionRules(QString& msg) = 0;
    virtual bool PutInOutbox() = 0;
    virtual void CartCountChanged() = 0;
    // What OK books besides the note (a direct delivery's purchases); false (after the message) when it failed.
    virtual bool BookPurchases() { return true; }
};

// The steps of the note editor on the delivery module's datasets. It never commits: its caller commits
// on OK and rolls back otherwise.
class NoteEdit
{
public:
    NoteEdit(const NoteEditorEnvironment& env, NoteEditView& view, NoteEditState& state);

    // The full check before a note is saved, printed or sent; failures are shown and give false.
    bool CheckNote();
    // The window's check as an action (OK, print, labels, outbox) runs it: an exception it raises aborts the
    // action with its text shown, and the note stays open.
    bool CheckNoteForAction();
    // Base behaviour of the checks the auctions refine.
    QString GetMissingField();
    QString GetInvalidFieldText();
    QString GetMissingCartField();
    void CheckGPCarts();
    void CheckSortCodes();
    void CheckBBBuyer();
    void CheckAuctionGroup();
    // The note's supplier number and auction group are its auction's (a quick code or a note of another auction
    // may have brought others); throws NoteCheckError naming the field.
    void CheckAuctionCodes();

    // What OK ended with.
    enum class OkResult {
        Refused,  // a check, a warning or the picture step keeps the window open
        Kept,     // a database error was shown; the window stays open
        Done      // posted: the window closes with OK
    };
    OkResult Ok(bool nextNote);
    // Cancel: false keeps the window open (printing, or the question about taken pictures); otherwise
    // the note and partij edits are dropped.
    bool Cancel();
    // A document of the note left the program (printed, exported, mailed, placed in the outbox): the note gets
    // the mark of how it left and is stored as it stands, booked as OK books it, so that dropping later edits
    // keeps it as it left, with its number. otherNotes: the stored notes the document also held (an invoice
    // over several notes); they get the mark too. numbers: the numbers the document showed besides its notes'
    // own (a delivery note's or an invoice's), recorded with this note and the total the document showed. False
    // (after the message) when the note could not be stored; its mark then still stays on a stored note.
    bool KeepLeftNote(core::DocumentExit how, const QList<qint64>& otherNotes = {},
                      const QList<core::DocumentNumber>& numbers = {});
    // Before a document of the note leaves: its number as the note now holds it is checked as storing the note
    // checks it (a number that left stays on its note, one a document of another note took is refused), and a
    // number the note holds that a document of another note that still exists took is refused too (the note is a
    // copy of that one: core::NumberUse::Leave); false after the message.
    bool NoteNumberMayLeave();
    // A store that failed because another note of the list has this note's number and supplier says so in Dutch
    // ("Error AVB 8"), as does one refused for the note's number (core::NoteNumberRefused); false, showing
    // nothing, for any other failure.
    bool ShowNumberTaken(const db::DbError& e);
    // The send button: the check, the warning for a sent original, then the outbox step; a note put in
    // the outbox is kept as it went in, with the numbers its document shows besides its own.
    void EABoutbox(const QList<core::DocumentNumber>& numbers = {});
    // Base outbox step (with the send button updated).
    bool PutInOutbox();
    // The picture step of OK (when the "Beelden" tab shows).
    bool PicturesOnOk();
    // Gives the containers of the partijen as shown back to the stock and takes the current ones.
    void ApplyFustStock();
    // Remembers the last note number of a new note for its auction.
    void SaveLastGlobalAVBnr(const QString& nr);
    // A new note from the order lines selected in the orders window (nothing when it is not open).
    void FillFromOrders();

    // --- Carts and GP ---

    // Whether the note may have a GP indication: at most one partij, or the locations 5 and 24. When it
    // may not, a set GPCODE is cleared.
    bool ApplyGPCodeRule();
    // Which cart boxes apply: containers per cart with GP or more than one cart on a one-partij note, the
    // rest cart also with more than one cart, outside auction 1 or on a BB note. A note in edit loses the
    // values of the boxes that do not apply.
    struct CartFields
    {
        bool perCart = false;
        bool restCart = false;
    };
    CartFields ApplyCartFieldRules();
    // A typed cart count: more than one plain trolley on a note with several partijen is refused with a
    // message and set back to 1 (the Partijen tab shown); with autoFill a note with more than one cart or
    // GP gets the standard containers per cart.
    void CartCountTyped(bool autoFill);
    // A note with fewer than one container per cart gets the standard number (when one is set).
    void FillStandardFustenPerKar();
    // The containers of the carts against the partij's: report shows the message and gives false;
    // otherwise a one-partij note's partij takes the carts' total.
    bool CheckGPFustTotal(bool report);

    // --- Other fields the window fills in ---

    // The delivery time that follows the sale date (defaultTime: the default time of day).
    void SetDeliveryDateTime(bool defaultTime);
    // A new note starts with an empty partij and without cart numbers.
    void PrepareNewNote();
    // A sample note without a related note number gets one: at auction 3 the note's own number plus one,
    // elsewhere the auction's next number.
    void FillRelatedNoteNumber(int veilingnr);

    // The values of a partij column for every partij in order, the edited row with its unposted value.
    QList<int> CurrentFustValues(const char* field);
    QString statusText();
    quint32 statusFlags();
    void setStatusCode(int code, bool value);

private:
    kv::db::Dataset& note();
    kv::db::Dataset& partijen();
    kv::ui::Dialogs& dialogs();
    bool editingExisting() const;
    // What OK and keeping a note that left store besides the note: the container stock, and for a new note
    // the last number handed out.
    void storeAsOkStores();
    // The message for a note that could not be stored.
    void showStoreError(const db::DbError& e);
    QString veilgroepDescription(const QString& veilgroepnr);
    void showFailure(const CheckFailure& failure);

    const NoteEditorEnvironment& m_env;
    NoteEditView& m_view;
    NoteEditState& m_state;
};

} // namespace kv::supplynotes
