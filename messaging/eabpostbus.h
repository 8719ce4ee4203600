#pragma once

#include "messaging/eabsendloop.h"
#include "messaging/edipostbus.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kv::core {
class DeliverySettings;
}
namespace kv::db {
class Connection;
class Dataset;
}
namespace kv::settings {
class TYqRegistry;
}

namespace kv::messaging {

// The outbox query: every note whose position 2 or 7 asks for sending, with its list and the buyer
// lookups, in send order (list, sale date, note number).
QString OutboxSql();

// What loading a note needs besides the database.
struct OutboxSources
{
    const kv::core::DeliverySettings* delivery = nullptr;
    const kv::settings::TYqRegistry* registry = nullptr; // photo-service addresses; none without it
    QString applicationReference;                         // "OVK" and the program version
};

// One outbox note with its lots and lookups, its sender and its recipients (unchecked). Throws
// kv::db::DbError when the note is gone.
OutboxNote LoadOutboxNote(kv::db::Connection& conn, const OutboxSources& sources, qint64 id);

// The recipients of a note's mail by the EDI address settings (kind = auction code); the buyer's
// e-mail for a direct delivery.
QStringList OutboxRecipients(const kv::core::DeliverySettings& delivery, int kind, int vestnr, bool buyerBound,
                             int abtype, const QString& buyerEmail);

// The EAB mailbox without its window: the outbox, its preview and the send step.
class EABPostbus : public EDIPostbus
{
public:
    EABPostbus(kv::db::Connection& conn, const kv::core::DeliverySettings& delivery,
               const kv::settings::TYqRegistry* registry, QString ledgerPath);
    ~EABPostbus() override;

    // qrOutboxAVbrieven; its current row is the current note.
    kv::db::Dataset& outbox() { return *m_outbox; }
    // Refreshes the outbox when open, else opens it.
    void OpenOutbox();
    void CloseOutbox();
    qint64 currentNoteId() const;

    // Refreshes (or opens) the outbox, runs, and commits (retaining) when the run returns normally.
    void SendReceive(const QString& caption, bool closeProgressWhenDone) override;
    int GetOutboxCount() override;
    // The FLOWAV messages of the current note, into the interchange the last MakeUNB opened.
    void AddEDImessage(QStringList& lines) override;
    // Opens an interchange for the current note; false (nothing written) for a note without FLOWAV.
    bool MakeUNB(QString& line);

    // Sender and recipients of the note checked; an error is logged, shown and thrown again.
    void PrepareMail(const OutboxNote& note);

    // The test preview of the current note: the EDI text and, for a buyer with an EKT address, the
    // EKT text. Sends nothing; the control reference advances as in a run.
    struct Preview
    {
        QStringList edi;
        QStringList ekt;
    };
    Preview preview();

    // Takes the note of row (0-based) out of the outbox; false when it is locked (the message is
    // shown). The outbox is refreshed afterwards.
    bool TakeOut(int row);

    // The time the send loop compares sale dates with (now by default).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    // Called after the outbox rows changed by this mailbox (the main window refreshes its notes).
    void setOutboxChanged(std::function<void()> changed) { m_changed = std::move(changed); }

    OutboxSources sources() const;

protected:
    // Received messages are booked by the receiving side; until it is in place a message stays on
    // the server unbooked.
    void ProcessMessage(int msgNum, const kv::mail::ReceivedMail& header) override;
    void SendEDImsgs() override;
    void SendConnectFailed() override;

private:
    kv::db::Connection& m_conn;
    const kv::core::DeliverySettings& m_delivery;
    const kv::settings::TYqRegistry* m_registry;
    std::unique_ptr<kv::db::Dataset> m_outbox;
    FlowavInterchange m_interchange;
    std::function<QDateTime()> m_clock;
    std::function<void()> m_beep;
    std::function<void()> m_changed;
};

} // namespace kv::messaging
