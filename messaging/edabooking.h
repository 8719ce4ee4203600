#pragma once

#include "messaging/edalotreport.h"
#include "messaging/edareader.h"

#include <QDate>
#include <QSet>
#include <QString>

#include <atomic>

#include <functional>
#include <memory>

namespace kv::core {
class AflevDMod;
class DeliverySettings;
}
namespace kv::db {
class Connection;
class Dataset;
class Statement;
}
namespace kv::ui {
class Dialogs;
}
namespace kv {
class Progress;
}

namespace kv::messaging {

class ReceivedLedger;

// What the over-auctioned lot dialog shows of the settlement lot.
struct OverVeilRequest
{
    QString VeilingText;
    QString AVBnrText;
    QString PnrText;
    QString VeilDatumText;
    QString QtyText;
    QString QtyUnitText;
    QString PriceText;
    QString PriceUnitText;
    QString ArtikelcodeText;
    int EDAVeilingNrField = 0;
    int EDAQtyField = 0;
    QDate EDADateField;
};

// Lets the user pick the lot an over-auctioned settlement lot is booked into. True for OK; the chosen
// row is then the current row of query (ABVOLGNR, PARTIJNR, IDAVB, ID, JQVEILINGNR).
class OverVeilAVBChooser
{
public:
    virtual ~OverVeilAVBChooser();
    virtual bool choose(const OverVeilRequest& request, db::Dataset& query) = 0;
};

// The candidate lots of the over-auctioned lot dialog: filterIndex 0 the lots whose quantity deviation
// equals qty, 1 any deviation, other values all lots; of auction veilingnr only with thisAuction; sale
// dates within 10000 days of date + 1. Reopens query and returns its number of rows.
int RefreshOverVeilQuery(db::Dataset& query, int filterIndex, bool thisAuction, int veilingnr, int qty,
                         const QDate& date);

// Books the lots of the last settlement read into the grower's notes: report, settlement columns,
// purchases and the note's settlement state. Each lot is written in one step: a failure leaves it as
// it was. A run commits once at its end, and before every box it shows: no row the run wrote stays
// locked while a box is open. Every question about a lot is asked before anything of it is written.
class EDABooking
{
public:
    EDABooking(EDAState& state, core::AflevDMod& dmod, db::Connection& connection,
               const core::DeliverySettings& delivery, ui::Dialogs& dialogs);
    ~EDABooking();

    // Every line for the mailbox's information memo.
    void setLog(std::function<void(const QString&)> log) { m_log = std::move(log); }
    void setOverVeilChooser(OverVeilAVBChooser* chooser) { m_chooser = chooser; }
    // The settlement messages booked before, by sender and interchange reference: one of them that
    // comes again (a second mail, the same file) is refused. Without it no message is known again, nor are the
    // lots a stopped run booked of it.
    void setBookedMessages(ReceivedLedger* ledger) { m_bookedMessages = ledger; }
    // Where the text of the settlement being booked is kept (the copy in the EDA folder, or the file
    // the user opened): named with a lot that is not booked.
    void setTextFile(const QString& path) { m_textFile = path; }

    // The Stop button of the mailbox: stops a run as the box's own button does.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    // Books all of EDAs; fromFile when the user opened a settlement file. True when every lot was
    // booked without refusal or warning. A box shows once it takes a while; stopped, the run ends before the
    // next note: every note before it stays booked whole, and nothing of the notes after it is. Each lot booked
    // is recorded with its booking: the same message read again books only the lots not booked yet.
    bool BookEDA(bool fromFile);
    // The last BookEDA booked (and committed) at least one lot.
    bool bookedInPart() const { return m_booked; }
    // The last BookEDA left lots it could book (it stopped: Stop, Abort or an error; or a note was in use elsewhere):
    // the message is not processed, and reading it again books the rest.
    bool unfinished() const { return m_unfinished; }

    // The lot a settlement lot is booked into.
    struct Target
    {
        qint64 noteId = 0;
        qint64 lotId = 0;
        int lookupPartijnr = 0;   // the lot number as the lookup matched it
        QString ediAvbnr;         // the note number as searched
        bool viaFollowCart = false;
    };
    // Books EDAs entry index into target in one transaction step; false (after the error box) when
    // writing failed and nothing of the lot changed.
    bool BookLot(int index, int mode, const QString& keurText, const Target& target);

    // The lot facts the report reads, for the lot with this ID.
    EDALotFacts lotFacts(qint64 lotId);

private:
    struct NoteRow;
    struct LotRow;
    struct LotPlan;
    class Boxes;
    // The note as this run last read or wrote it.
    NoteRow note(qint64 noteId);
    LotRow readLot(qint64 lotId, bool withMemo);
    // The lot numbered partijnr of a note; not found when the note has none.
    LotRow findLot(qint64 noteId, int partijnr, bool withMemo);
    EDALotFacts lotFacts(const LotRow& lot, const NoteRow& note);
    void log(const QString& line);
    bool interactive() const;
    void bookOne(int index);
    bool overAuction(int index, const QString& ediAvbnr, int veilingnr, int partijnr);
    bool bookLot(int index, int mode, const QString& keurText, const Target& target, const LotRow& lot);
    // What booking the lot writes, every question asked and every warning given; throws when a value
    // cannot be stored. False when every purchase was refused.
    bool planLot(LotPlan& plan);
    // The statements of a plan; no box, no question.
    void writeLot(const LotPlan& plan);
    // How part index of the message is recorded.
    QString partKey(int index) const;
    // Whether another reading of the message (another workstation's) booked the lot or the whole message; said.
    bool bookedElsewhere(int index);
    void tellBookedElsewhere(int index);
    // Commits what the run wrote since the last commit; nothing while a lot is being written.
    void settle();
    // Settles, or on failure takes back, what the run wrote; the error goes into the log and a box.
    void settleAtEnd();

    QString m_textFile;
    EDAState& m_state;
    core::AflevDMod& m_dmod;
    db::Connection& m_conn;
    const core::DeliverySettings& m_delivery;
    std::unique_ptr<Boxes> m_boxes;
    ui::Dialogs& m_dialogs; // m_boxes: settles before each box
    std::function<void(const QString&)> m_log;
    OverVeilAVBChooser* m_chooser = nullptr;
    ReceivedLedger* m_bookedMessages = nullptr;
    const std::atomic<bool>* m_stop = nullptr;
    // The message being booked (sender and reference; empty: it has none) and its parts booked before.
    QString m_messageKey;
    QSet<QString> m_bookedParts;
    // The notes (their numbers in the message) whose lots this message corrected: a later lot of such a note is no
    // correction of an earlier message.
    QSet<QString> m_correctedHere;
    // The notes whose corrections the user refused in this message.
    QSet<QString> m_refusedHere;

    bool m_fromFile = false;
    bool m_manualErrors = false;
    bool m_booked = false;  // a lot booked and committed
    bool m_pending = false; // a lot booked since the last commit
    bool m_inLot = false;
    bool m_allOK = true;
    bool m_abort = false;
    bool m_unfinished = false;
    kv::Progress* m_progress = nullptr; // the run's box, hidden while another box shows
    // The statements and what was read once in a run; made when first needed, dropped at its end.
    struct Run;
    std::unique_ptr<Run> m_run;
    Run& run();
};

} // namespace kv::messaging
