#pragma once

#include "core/notes/notemailtext.h"
#include "messaging/ektwriter.h"
#include "messaging/flowavwriter.h"
#include "messaging/outboxrules.h"

#include "platform/mail/mimemessage.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace kv::ui {
class Dialogs;
}

// The EAB send loop without a window: every outbox note mailed, its status and interchange
// reference handed back to the store.
namespace kv::messaging {

// One outbox note with what its mails need, already looked up.
struct OutboxNote
{
    qint64 id = 0;
    QString avbnr;           // note number as shown
    int veilingnr = 0;       // auction code; 0 is a direct delivery
    QString status;
    QDate sellDate;
    int flowavVersion = 212; // the auction's FLOWAV version setting
    QString auctionName;     // VeilingName
    QString locationName;    // VeilingVestigingName
    QString from;            // sender, as PrepareMail set it
    QStringList recipients;  // recipients, as PrepareMail set them
    QString fotoDienstAddress; // the photo service's address, also among the recipients
    QString testIndicator;
    FlowavNote flowav;
    QList<FlowavLot> lots;
    // Direct delivery.
    QString emailSubject;
    QString emailBody;       // the stored mail text (EMAILMEMO), with its mark
    QString noteState;       // what the notes of its text's document print now (MailTextState)
    QString buyerName;
    QString buyerEmail;
    // The buyer's EKT address (blank: no EKT message).
    QString ektAddress;
    EktNote ekt;
    QList<EktLot> ektLots;
};

// Whether a run may mail a note: it holds the note, or another run (another workstation) does, or the note
// left the outbox since the run read it.
enum class OutboxClaim { Claimed, InUse, Gone };

// Where the loop writes the outcome of a note.
class OutboxStore
{
public:
    virtual ~OutboxStore();
    // Takes the note for this run before anything of it is mailed; status is set to the note's STATUS as it now
    // stands and holder to who holds it when it is in use elsewhere. Claimed by default.
    virtual OutboxClaim claim(qint64 id, QString& status, QString& holder);
    // Writes STATUS and, when given, EABberichtID of the note; this ends the note's claim, what was written kept.
    virtual void writeStatus(qint64 id, const QString& status, const std::optional<QString>& eabBerichtId) = 0;
    // Writes the mail text (EMAILMEMO, with its mark) of a direct delivery note as its mail went (before its status).
    virtual void writeMailText(qint64 id, const QString& stored) = 0;
    // Ends a claim that wrote no status: what it wrote is taken back.
    virtual void release(qint64 id);
    // The control reference of the next interchange, after last (which it sets to it): by default
    // NextControlReference.
    virtual QString controlReference(const QDateTime& now, QString& last);
    // Why the note's document may not leave under the numbers it holds (core::NoteNumberRefusal for a document
    // leaving), empty when it may; asked of every note before anything of it is mailed.
    virtual QString numberRefusal(qint64 id) = 0;
};

class EABSendLoop
{
public:
    // Sends one built message; throws ESMTPError, or ERASError on Stop.
    using SendFunction = std::function<void(const QString& from, const QStringList& to, const QByteArray& message)>;
    using LogFunction = std::function<void(const QString&)>;

    EABSendLoop(OutboxStore& store, SendFunction send, LogFunction log);

    void setNow(const QDateTime& now) { m_now = now; }
    void setApplicationReference(const QString& ref) { m_appRef = ref; }
    // Checks the sender and recipients of a note before its mail is built (after the sale-date
    // question); whatever it throws skips the note without a status change.
    void setPrepare(std::function<void(OutboxNote&)> prepare) { m_prepare = std::move(prepare); }
    // The system beep after a failed EKT message.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    // The boxes and questions of the loop (the current service when null).
    void setDialogs(kv::ui::Dialogs* dialogs) { m_dialogs = dialogs; }
    // Makes a direct delivery's made mail text again as its notes are now. Without it, a made text written for
    // other amounts does not go.
    void setMailTextMaker(kv::core::NoteMailTextMaker maker) { m_makeMailText = std::move(maker); }
    // Told of each direct delivery's mail text that went (the number its document showed is recorded).
    void setMailTextSent(kv::core::NoteMailTextSent sent) { m_mailTextSent = std::move(sent); }
    // The Stop button: once set, no further note is begun, and a mail it breaks off fails its notes.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    // Asked before each direct delivery's mail text goes; one that may not stays in the outbox as it is.
    void setMailTextMayLeave(kv::core::NoteMailTextMayLeave mayLeave) { m_mailTextMayLeave = std::move(mayLeave); }

    // Runs the notes in order. Returns the number of notes sent.
    int run(QList<OutboxNote> notes);

    QString lastControlRef() const { return m_lastControlRef; }

private:
    struct Open
    {
        QStringList lines;
        FlowavInterchange interchange;
        InterchangeKey key;
        kv::mail::OutgoingMail mail;
        QList<int> held; // indexes of the notes whose messages it carries, waiting for the mail
    };

    bool mayJoin(const OutboxNote& next, const InterchangeKey& key) const;
    InterchangeKey keyOf(const OutboxNote& note) const;
    // Mails the open interchange; false on an error (shown). aborted is set on Abort.
    bool flush(bool& aborted);
    void send(const kv::mail::OutgoingMail& mail);
    // The held notes after their mail: sent (with ref as their interchange reference when given) or failed.
    void markHeld(bool sent, const QString& ref);
    void sendEkt(OutboxNote& note, QString& text, int& ektState);
    // Claims the note; false (said in the log) when it is in use elsewhere or left the outbox.
    bool claim(OutboxNote& note);
    void releaseClaim(qint64 id);
    bool stopRequested() const { return m_stop && m_stop->load(); }
    kv::ui::Dialogs& dialogs() const;

    OutboxStore& m_store;
    SendFunction m_send;
    LogFunction m_log;
    std::function<void(OutboxNote&)> m_prepare;
    std::function<void()> m_beep;
    kv::ui::Dialogs* m_dialogs = nullptr;
    const std::atomic<bool>* m_stop = nullptr;
    bool m_stopped = false; // a mail was broken off by Stop
    kv::core::NoteMailTextMaker m_makeMailText;
    kv::core::NoteMailTextSent m_mailTextSent;
    kv::core::NoteMailTextMayLeave m_mailTextMayLeave;
    QDateTime m_now;
    QString m_appRef = QStringLiteral("OVK");
    QString m_lastControlRef;
    QList<OutboxNote> m_notes;
    std::optional<Open> m_open;
    int m_sent = 0;
};

// STATUS after a failed SMTP connection: position 2 failed, and position 7 failed too for a direct
// delivery or buyer-bound note (ektNote) whose buyer has an EKT address.
QString StatusAfterConnectFailed(const QString& status, bool ektNote, const QString& ektAddress);

// The hint that follows an invalid buyer's address of a direct delivery.
QString BuyerAddressHint();

// The message box text of a send failure, from the error's text.
QString SendErrorText(bool directDelivery, bool serverRejected, const QString& message);

} // namespace kv::messaging
