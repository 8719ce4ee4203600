#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the supply-note editor that need no window: the checks before a note may be saved,
// printed or sent, the outbox status steps, the container-stock change and the fill from order lines.
namespace kv::supplynotes {

// Tabs of the note editor, in their order.
enum class NoteTab { None = -1, Partijen = 0, Fust, BB, EAB, Beelden, Resp, SortKenm, Overig };

// A failed check: the message for the error box and the tab to show (None: stay where the user is).
struct CheckFailure
{
    QString message;
    NoteTab tab = NoteTab::None;
};

// The note as the checks see it (values from the controls and the edited row).
struct NoteFacts
{
    int veilingnr = 0;  // the note's auction (JQVEILINGNR)
    bool bbNote = false; // IsBBNote
    bool gp = false;     // IsGP
    int productType = 0;
    int vestnr = 0;
    int nwagens = 0;
    int fustenPerKar = 0;
    std::optional<int> fustenRestKar; // empty box: nullopt
    int ladingdrager = 0;
    int aanvoerdernr = 0;
    QString abvolgnr;
    QString veilgroepnr;           // text of the auction-group box
    bool veilgroepVisible = true;  // the auction-group box is shown
    QString koperNrFH;             // text of the buyer number box
    int partijCount = 0;           // PartijenCount
};

// "A whole number" as the checks read it: optional blanks around an optional sign and decimal digits
// (" 7", "-3", "012"); anything else ("12a", "$12", "", "1.5") is not.
bool IsWholeNumber(const QString& text);

// The first empty mandatory field's caption: "Veilgroepnr.", "Aanvoernummer", "Aanvoerbriefnr.", or empty.
// tab receives Partijen for the auction group.
QString MissingFieldCaption(const NoteFacts& note, NoteTab* tab = nullptr);
// "Error AVB 5..." with the caption.
QString MissingFieldMessage(const QString& caption);
// "Ongeldige tekens in Veilgroepnr (moet numeriek zijn)" or empty.
QString InvalidFieldText(const NoteFacts& note);
// A supplier number that is not one of the auction's (known: the auction's supplier numbers, the note's
// lookup list; none known: nothing to judge by): the refusal naming "Aanvoerdernr.", or empty. An empty
// number is GetMissingField's.
QString UnknownSupplierText(int aanvoerdernr, const QList<int>& known);
// The note's auction group when it is not one of the auction's (known: its groups; none known: nothing to judge
// by): the refusal naming "Veilgroep", or empty. Also where the window shows no group (Plantion): a quick code may
// have brought one, which the note's paper and message carry.
QString UnknownAuctionGroupText(const QString& veilgroepnr, const QStringList& known);
// "Fusten Per Kar" or empty.
QString MissingCartFieldCaption(const NoteFacts& note);
// The GP cart rules; empty when they pass.
QString CheckGPCartsText(const NoteFacts& note);
// The buyer number of a BB note ("Error AVB 11 ..."), tab BB; nullopt when it passes.
std::optional<CheckFailure> CheckBBBuyer(const NoteFacts& note);
// The GP auction-group rule for auctions 1 and 3, given the group's description; nullopt when it passes.
std::optional<CheckFailure> CheckAuctionGroup(const NoteFacts& note, const QString& groupDescription);
// The partij limit before a partij is added; nullopt when one more may be added.
std::optional<CheckFailure> CheckPartijCount(const NoteFacts& note);

// One sort characteristic n (1..10) of partij partijnr.
struct SortCharacteristic
{
    int n = 1;
    QString code;
    QString value;
    QString description;
    bool columnVisible = false; // n <= 4 and its description column shows in the partijen grid
    int partijnr = 1;
};
// A code of a letter and two digits ("s20", "S62").
bool IsValidSortCode(const QString& code);
std::optional<CheckFailure> CheckSortCode(const SortCharacteristic& sk);

// Duplicate note numbers among the note number and the follow-cart lines (case-insensitive, blank lines
// skipped): the message, or empty.
QString CheckNoteNumbersText(const QString& abvolgnr, const QString& followCartLines);

// The partij text of CheckPartij with its partij number.
QString PartijFailureText(const QString& text, int partijnr);

// --- Status and outbox ---
// STATUS position 2 holds '2', '4', '5' or '6'.
bool IsAlreadySent(const QString& status);
// The "Bericht code" item (0..3) recorded in STATUS position 4 ('1'..'4'; else 0).
int MessageCodeItem(const QString& status);
// The item's text ("Origineel", "Vervang reeds verzonden bericht", ...).
QString MessageCodeItemText(int item);
// The sale date lies at least half a day before now.
bool SaleDatePassed(const QDateTime& sellDate, const QDateTime& now);
// The user declined the outbox: position 2 is cleared only when it said "in outbox" ('1'); a sent,
// confirmed or failed state stays.
QString DeclineOutbox(const QString& status);
// In the outbox (code 1) and, with ekt, EKT queued (code 20).
QString PutStatusInOutbox(const QString& status, bool ekt);
// The send button for the status flags (AVBStatusFlags).
struct EABButtonState
{
    QString caption;
    QString hint;
    bool enabled = true;
};
EABButtonState EABButtonStateFor(quint32 statusFlags);
// The warning on OK / the outbox button for an already-sent original.
QString AlreadySentWarning();

// --- Container stock ---
// Per container code (> 0): the count to add to its stock. Shown partijen give back, current ones take.
// Every code met is listed, also with a net change of 0.
QMap<int, int> FustStockDelta(const QList<int>& shownCodes, const QList<int>& shownCounts,
                              const QList<int>& currentCodes, const QList<int>& currentCounts);

// --- GP containers ---
enum class GPFustOutcome { Pass, Report, SetCount };
// total = TotalFusten(...); partijFustCount = FUSTCOUNT of the (only) partij.
GPFustOutcome GPFustCheck(int total, int partijCount, int partijFustCount);
// The same for the check with or without Report: without it a mismatch gives SetCount (the partij takes the total).
GPFustOutcome GPFustCheck(int total, int partijCount, int partijFustCount, bool report);
QString GPFustTotalMessage(int total, int partijFustCount);

// --- Delivery time ---
// BB note: sale day 09:00; else the day before 21:00. With keepTime the time of current stays.
QDateTime DeliveryDateTimeFor(const QDate& sellDate, bool bbNote, const QDateTime& current, bool defaultTime);

// --- Auction-group list ---
struct VeilgroepRow
{
    int veilingnr = 0;
    int vestnr = 0;
    int productType = 0;
    bool active = false;
};
// The rows the auction-group box offers.
bool VeilgroepRowShown(const VeilgroepRow& row, int veilingnr, int vestnr, int productType, bool filterOnProductType);

// --- A new note from order lines ---
struct OrderLineInput
{
    double totalUnits = 0;
    double unitsPerFust = 0;   // null read as 0
    double unitsPerTrolley = 0;
    QString sk[10];
    QString skValue[10];
};
struct PartijSortSlots
{
    QString code[10]; // the partij's SK1..SK10 codes before the line is applied
};
struct OrderLineFill
{
    int fustCount = 0;
    // Only with exactly one line and a trolley of at least one container: the cart split.
    bool cartSplit = false;
    int nwagens = 0;
    int fustenPerKar = 0;
    std::optional<int> fustenRestKar;
    // Codes that go to fixed fields (S62, S98, I01, K01, K02, P01-P03), by field name
    // ("COUNTRYOFORIGINCODE", "QCODE", "INFOCODE", "KEURCODE1", "KEURCODE2", "PKA", "PKB", "PKC").
    QMap<QString, QString> fixedFields;
    // Sort characteristics set: index 0..9 -> (code, value).
    QMap<int, std::pair<QString, QString>> sortCharacteristics;
    // Codes refused (not a letter and two digits, or no free characteristic left).
    QStringList refusedCodes;
};
OrderLineFill MapOrderLine(const OrderLineInput& line, const PartijSortSlots& slots, bool singleLine);

} // namespace kv::supplynotes
