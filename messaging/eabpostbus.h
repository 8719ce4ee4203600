#pragma once

#include "messaging/eabsendloop.h"
#include "messaging/edipostbus.h"
#include "platform/dialogs.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kv::core {
class AflevDMod;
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

class EABReceiving;
class EDABooking;
class EDAReader;
class OverVeilAVBChooser;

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

// The notes ids of a run, in that order, loaded as LoadOutboxNote does: one read for the notes in the
// outbox and one for their lots, the lookups made once. A note that is no longer in the outbox is left
// out and, when missing is given, added to it.
QList<OutboxNote> LoadOutboxNotes(kv::db::Connection& conn, const OutboxSources& sources, const QList<qint64>& ids,
                                  QList<qint64>* missing = nullptr);

// The recipients of a note's mail by the EDI address settings (kind = auction code); the buyer's
// e-mail for a direct delivery.
QStringList OutboxRecipients(const kv::core::DeliverySettings& delivery, int kind, int vestnr, bool buyerBound,
                             int abtype, const QString& buyerEmail);

// The EAB mailbox without its window: the outbox, its preview, the send step and, once receiving is
// enabled, the receive step that stores, reads and books responses and settlements.
class EABPostbus : public EDIPostbus
{
public:
    EABPostbus(kv::db::Connection& conn, const kv::core::DeliverySettings& delivery,
               const kv::settings::TYqRegistry* registry, QString ledgerPath);
    ~EABPostbus() override;

    // qrOutboxAVbrieven; its current row is the current note.
    kv::db::Dataset& outbox() { return *m_outbox; }
    // Refreshes the outbox when open, else opens it: every note read whole on the cancellable path with the box of
    // dialogs; stopped, the outbox stays as it was.
    void OpenOutbox();
    // The window is shown: what the transaction holds is committed (retaining) and the outbox read anew.
    void ReopenOutbox();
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
    // Called once a run or a reading from file that booked responses or settlements has ended, its bookings
    // committed (the main window shows its notes anew). A run by the user, by the scheduler and "Vanuit
    // Bestand" all end here.
    void setNotesBooked(std::function<void()> booked) { m_booked = std::move(booked); }
    // Makes a direct delivery's made mail text again as its notes are now, for the preview and the send step.
    void setMailTextMaker(kv::core::NoteMailTextMaker maker) { m_makeMailText = std::move(maker); }
    // Told of each direct delivery's mail text that went (EABSendLoop::setMailTextSent).
    void setMailTextSent(kv::core::NoteMailTextSent sent) { m_mailTextSent = std::move(sent); }
    // Asked before each direct delivery's mail text goes (EABSendLoop::setMailTextMayLeave).
    void setMailTextMayLeave(kv::core::NoteMailTextMayLeave mayLeave) { m_mailTextMayLeave = std::move(mayLeave); }

    OutboxSources sources() const;

    // Responses and settlements are read and booked through mod; their texts are kept in the
    // message folders under dbaseFolder. Without this every received message stays on the server.
    void enableReceiving(kv::core::AflevDMod& mod, const QString& dbaseFolder);
    EABReceiving* receiving() const { return m_receiving.get(); }
    // The local database folder that holds the message folders (empty until receiving is enabled).
    const QString& dbaseFolder() const { return m_dbaseFolder; }
    EDAReader* edaReader() const { return m_edaReader.get(); }
    EDABooking* edaBooking() const { return m_edaBooking.get(); }
    // The lot an over-auctioned settlement lot goes into (the window's dialog; none: not booked).
    void setOverVeilChooser(OverVeilAVBChooser* chooser);

    // "Vanuit Bestand": reads and books the files (in name order).
    void ReadResponseFiles(const QStringList& files);
    void ReadEDAFiles(const QStringList& files);
    // The same as a run of this mailbox (RunLocal), committed (retaining) when the files are booked.
    void BookFiles(const QStringList& files, bool settlements);

protected:
    // The end of every run and reading that may have booked: what was booked is shown (m_booked).
    void showBookedNotes();
    // Routed to the receiving side; without it a message stays on the server unbooked.
    void ProcessMessage(int msgNum, const kv::mail::ReceivedMail& header) override;
    bool ReceiveMessages() override;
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
    kv::core::NoteMailTextMaker m_makeMailText;
    kv::core::NoteMailTextSent m_mailTextSent;
    kv::core::NoteMailTextMayLeave m_mailTextMayLeave;
    std::function<void()> m_changed;
    std::function<void()> m_booked;

    QString m_dbaseFolder;
    std::unique_ptr<EABReceiving> m_receiving;
    std::unique_ptr<EDAReader> m_edaReader;
    std::unique_ptr<EDABooking> m_edaBooking;
    std::unique_ptr<ReceivedLedger> m_bookedSettlements;
};

} // namespace kv::messaging
