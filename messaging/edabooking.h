#pragma once

#include "messaging/edalotreport.h"
#include "messaging/edareader.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <map>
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
// it was.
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
    // comes again (a second mail, the same file) is refused.
    void setBookedMessages(ReceivedLedger* ledger) { m_bookedMessages = ledger; }

    // Books all of EDAs; fromFile when the user opened a settlement file. True when every lot was
    // booked without refusal or warning.
    bool BookEDA(bool fromFile);
    // The last BookEDA booked at least one lot.
    bool bookedInPart() const { return m_booked; }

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
    NoteRow readNote(qint64 noteId);
    LotRow readLot(qint64 lotId);
    // The facts of a lot from rows already read; the lot's own note is read when note is another.
    EDALotFacts lotFacts(const LotRow& lot, const NoteRow& note);
    void log(const QString& line);
    bool interactive() const;
    void bookOne(int index);
    bool overAuction(int index, const QString& ediAvbnr, int veilingnr, int partijnr);
    void writeLot(int index, int mode, const QString& keurText, const Target& target);
    QString schedule(qint64 idsched);
    // A statement prepared once per run.
    db::Statement& prepared(const QString& sql);
    QVariant scalar(const QString& sql, const QVariantMap& params);
    void execute(const QString& sql, const QVariantMap& params);

    EDAState& m_state;
    core::AflevDMod& m_dmod;
    db::Connection& m_conn;
    const core::DeliverySettings& m_delivery;
    ui::Dialogs& m_dialogs;
    std::function<void(const QString&)> m_log;
    OverVeilAVBChooser* m_chooser = nullptr;
    ReceivedLedger* m_bookedMessages = nullptr;

    bool m_fromFile = false;
    bool m_booked = false;
    bool m_allOK = true;
    bool m_abort = false;
    std::unique_ptr<db::Statement> m_insert;
    std::map<QString, std::unique_ptr<db::Statement>> m_prepared;
    // The company list's buyers of this run, by buyer-number column and number.
    struct Buyer
    {
        qint64 ean = 0;
        QString name;
    };
    QHash<QString, Buyer> m_buyers;
};

} // namespace kv::messaging
