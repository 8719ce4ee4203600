#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <atomic>
#include <functional>
#include <stdexcept>

namespace kv::core {
class AflevDMod;
}
namespace kv::db {
class Connection;
}
namespace kv::ui {
class Dialogs;
}

// Reading the auctions' day settlements (PTYVWD, PVWEDI, PRICAT): one record per lot with its purchases.
namespace kv::messaging {

// One purchase of a settlement lot.
struct TKoper
{
    int Aantal = 0;
    QString CorrectieCode;  // at most 3 characters; "0" when there is none
    QString AantalEenheid;  // the lot's first unit, at most 3 characters
    QString PrijsEenheid;   // the lot's first unit, at most 3 characters
    qint64 Prijs = 0;       // ten-thousandths
    QDate VeilDatum;
    QTime VeilTijd;
    int Kopernr = 0;
    QString Kopernaam;      // at most 35 characters
    QString CorrectieText;

    double prijs() const { return double(Prijs) / 10000.0; }
};

// One settlement lot.
struct TEDA
{
    QString AVBnr;
    QString Partijnr;
    QString VeilingCode;
    QString RefIL;
    QString RefACL;
    int TransactieType = 0; // 1 clock, 2 mediation, 3 administrative
    QDate LeverDatum;
    QTime LeverTijd;
    double GemVeilingPrijs = 0;
    double TotVeilQty = 0;
    QString BTW;
    QString SortCodes;
    QString ProductCode;
    QString PrijsEenheid;
    QString AantalEenheid;
    QList<TKoper> Kopers;
    double GemPrijs = 0;
    int QtyDeviation = 0;
    int TotAantal = 0;
    QString CorrectieCode;
    QString CorrectieText;
    QString K01;
    QString K02;
};

// A settlement the reader cannot use.
class EEDAError : public std::runtime_error
{
public:
    explicit EEDAError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The values of the last settlement read; the booking and the lot report work on them.
struct EDAState
{
    QList<TEDA> EDAs;
    QString EDAAanvoerdernr;
    QString EDAStatus;
    QDate EDADatum;
    QTime EDATijd;
    int EDAVeilingNr = -1;
    int EDAVestigingNr = -1;
    // The interchange's sender and control reference (UNB): a message is booked once.
    QString EDASender;
    QString EDAReference;
    QString EDAFileName; // set by the mailbox for a received mail
    // A read or booking of these values is under way (its boxes run an event loop): another one
    // started meanwhile is refused.
    bool busy = false;
};

// Holds EDAState::busy for its lifetime; engaged() is false when it was already held.
class EDABusy
{
public:
    explicit EDABusy(EDAState& state) : m_state(state), m_engaged(!state.busy) { state.busy = true; }
    ~EDABusy()
    {
        if (m_engaged)
            m_state.busy = false;
    }
    EDABusy(const EDABusy&) = delete;
    EDABusy& operator=(const EDABusy&) = delete;
    bool engaged() const { return m_engaged; }

private:
    EDAState& m_state;
    bool m_engaged;
};

// Note number and lot id of a PGI segment: lot id "1" when empty, note number zero-padded to six.
void ParsePGI(const QString& segment, QString& partijnr, QString& avbnr);
// Order of two lots (their lines, the PGI first): note number, then lot id, as plain text; -1, 0 or 1.
int ComparePGILots(const QStringList& a, const QStringList& b);
// Puts every message's lots in lot order in place; lines outside the lots stay where they are.
void SortEDALots(QStringList& lines);
// The last "," or "." becomes the user's decimal separator; separators before it are dropped.
QString FixDecimalSeparator(const QString& text);

class EDAReader
{
public:
    // Follow-cart lookup of a PGI note number: true when it continues the lot currently read.
    using FollowCartCheck = std::function<bool(const TEDA& current, const QString& pgiAvbnr, int veilingnr,
                                               const QString& aanvoerdernr)>;

    explicit EDAReader(ui::Dialogs& dialogs);

    // The sort-code descriptions and the follow-cart lookup of the data module.
    void useDataModule(core::AflevDMod& dmod, db::Connection& connection);
    void setSortCodeText(std::function<QString(const QString& code)> lookup) { m_sortCodeText = std::move(lookup); }
    void setFollowCartCheck(FollowCartCheck check) { m_followCart = std::move(check); }
    // The mailbox's Stop button.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    // Reads lines (sorted in place). True when the reading ran to the last line; the caller treats
    // the message as read when this is true and EDAs is not empty. False without reading while a
    // read or booking of the state is under way, and when Stop cut the reading short.
    bool ReadEDA(QStringList& lines);
    // ReadEDA and at least one lot: the message counts as read.
    bool ReadSettlement(QStringList& lines) { return ReadEDA(lines) && !m_state.EDAs.isEmpty(); }

    EDAState& state() { return m_state; }
    const EDAState& state() const { return m_state; }
    const QList<TEDA>& EDAs() const { return m_state.EDAs; }
    int EDAVeilingNr() const { return m_state.EDAVeilingNr; }

private:
    struct Abort
    {
    };
    void readSender(const QStringList& lines);
    void readHeader(const QStringList& lines);
    int readLot(const QStringList& lines, int pgiLine);
    void askOrAbort(const QString& text);
    bool stopRequested() const { return m_stop && m_stop->load(); }

    ui::Dialogs& m_dialogs;
    EDAState m_state;
    std::function<QString(const QString&)> m_sortCodeText;
    FollowCartCheck m_followCart;
    core::AflevDMod* m_lookups = nullptr; // keeps the follow-cart lists of a read
    const std::atomic<bool>* m_stop = nullptr;
};

// Text of a settlement unit code by its first character.
QString EDAUnitText(const QString& code);

} // namespace kv::messaging
