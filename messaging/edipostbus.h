#pragma once

#include "core/services/auctionmessaging.h"
#include "core/services/sendreceivebusy.h"
#include "messaging/edifactsegments.h"
#include "platform/dialogs.h"
#include "platform/mail/mimemessage.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kv::core {
class DeliverySettings;
}
namespace kv::ui {
class Dialogs;
}
namespace kv::mail {
class Pop3Client;
class SmtpClient;
}

namespace kv::messaging {

using kv::core::messaging::EEDIError;

// A mail address or the SMTP connection is wrong.
class ESMTPError : public std::runtime_error
{
public:
    // message: for a box, in Dutch; detail: the same for the log, with the library's own text.
    explicit ESMTPError(const QString& message, bool refused = false, const QString& detail = {});
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail.isEmpty() ? m_message : m_detail; }
    // The server answered a command with a refusal (its reply is in the message).
    bool refused() const { return m_refused; }

private:
    QString m_message;
    QString m_detail;
    bool m_refused = false;
};

// The user stopped send/receive.
class ERASError : public std::runtime_error
{
public:
    ERASError();
    QString message() const;
};

// What a run reads from the delivery settings (all texts trimmed).
struct MailboxSettings
{
    QString smtpHost;
    int smtpPort = 25;
    bool smtpTls = false;
    bool smtpAuth = false;
    QString smtpUser;
    QString smtpPassword;
    QString popHost;
    int popPort = 110;
    bool popTls = false;
    QString popUser;
    QString popPassword;
    bool readMessages = false;
    bool receiveBeforeSend = true;
    bool sendReceiveOnShow = false;
    bool ediTest = false;
    bool manualEdiErrorProcessing = false;
    bool popNoDelete = false;
    bool deleteAllNonEab = false;
    bool deleteDagsta = true;
    QString caFile; // empty: the system's certificate store
    int messageSeconds = 0; // the time a POP3 message may take before its size counts; 0: the mail client's own

    static MailboxSettings from(const kv::core::DeliverySettings& delivery);
};

// The ids of received messages whose booking ran, kept in a file for 200 days, so that a message
// that comes again after a dropped link is not booked twice. A message kept on the server because it
// could not be read is marked as such: it is not read again.
class ReceivedLedger
{
public:
    explicit ReceivedLedger(QString path);
    // The file of the ledger in the local database folder.
    static QString fileIn(const QString& dbaseFolder);
    // The file of the settlement messages booked (by sender and reference) in the local database folder.
    static QString bookedSettlementsFileIn(const QString& dbaseFolder);
    bool contains(const QString& key) const;
    bool isKept(const QString& key) const;
    // Each change is saved at once; false when it could not be (failure() says why): the change then holds for
    // this run only.
    bool add(const QString& key);
    bool keep(const QString& key);
    bool remove(const QString& key);
    // Writes the ledger as it stands: whether it can be saved, before anything it should record is done.
    bool save();
    // Why the last save failed, in Dutch; empty after a save that succeeded.
    const QString& failure() const { return m_failure; }

private:
    void load();

    QString m_path;
    QHash<QString, QDate> m_entries;
    QSet<QString> m_kept;
    QString m_failure;
};

// A text of a received mail: one of its attachments, or a part shown in the mail itself (its body).
struct MailText
{
    bool body = false;
    QString name;     // an attachment's as the mail gives it; empty for the body
    QByteArray data;  // an attachment's bytes
    QString bodyText; // the body's text as the mail decodes it
    // Set when only some of its interchanges are read: those that no text before it in the mail holds.
    std::optional<QString> unreadBefore;

    // As it is read, and as it is saved (whole).
    // An attachment in the character set its syntax identifier names.
    QString text() const { return unreadBefore ? *unreadBefore : body ? bodyText : DecodeEdifact(data); }
    QByteArray bytes() const { return body ? EncodeEdifact(bodyText) : data; }
};

// What a run shows: the window binds these to its widgets; tests record them.
class MailboxView
{
public:
    virtual ~MailboxView();
    // A line for the connection-status memo and the status bar.
    virtual void addInfo(const QString& line) = 0;
    // Text appended to the Info page's log.
    virtual void appendMemoInfo(const QString& text) = 0;
    // Start of a run: busy cursor, send/receive button and status-window controls disabled, the
    // status window shown with caption. End: all back.
    virtual void runStarted(const QString& caption) = 0;
    virtual void runEnded(bool closeProgress) = 0;
};

// The send/receive driver both mailboxes build on (TEDIpostbusform without its widgets).
class EDIPostbus : public kv::core::messaging::EDIPostbus
{
public:
    // ledgerPath: the file of handled messages (in the local database folder).
    EDIPostbus(std::function<MailboxSettings()> settings, QString ledgerPath);
    ~EDIPostbus() override;

    void setView(MailboxView* view) { m_view = view; }

    void SendReceive(const QString& caption, bool closeProgressWhenDone) override;
    void AddInfo(const QString& line) override;
    // Runs work (reading message files) as a run of this mailbox: the send/receive flag held, the
    // run controls disabled and Stop reset. Nothing runs while another run is going: false then
    // (throws EEDIError when another window holds the flag).
    bool RunLocal(const QString& caption, const std::function<void()>& work);
    bool isRunning() const { return m_running; }
    // The receive step of the last send/receive failed (it was shown and logged then).
    bool receiveFailed() const { return m_receiveFailed; }
    // For a run started by the scheduler, which holds the send/receive flag itself while it runs
    // this mailbox: the flag being held then is no other window's run.
    void setCallerHoldsBusyFlag(bool held) { m_callerHoldsBusy = held; }
    // The Stop button.
    void requestStop() { StopRequested = true; }

    bool SendOutbox();
    // What of a mail both mailboxes read, in this order: every attachment that holds EDIFACT, then every
    // other part that does (a text beside the body, a part shown inline, the whole mail as one part),
    // the parts of a forwarded mail included; the body alone when nothing holds EDIFACT. Interchanges
    // (UNA or UNB to UNZ) are compared: a text whose interchanges all stand in a text before it is left
    // out, and of one that repeats some, only the others are read. Never empty.
    static QList<MailText> EdifactTexts(const kv::mail::ReceivedMail& msg);
    // Fills MessageLines from the first of EdifactTexts (an attachment saved in folder first).
    void LoadMessageText(const kv::mail::ReceivedMail& msg, const QString& folder, QString& attachmentFile);
    // Fills MessageLines from text; an attachment is saved in folder first (attachmentFile: where; empty
    // for the body, and when it could not be saved: MessageLines then stay empty). created: whether that
    // file is new (not one the folder held already).
    void LoadText(const MailText& text, const QString& folder, QString& attachmentFile, bool* created = nullptr);
    // Saves a text of a mail in folder under KeptTextName of its own name made safe, or a free one beside
    // it; a file of the folder that holds the same bytes is taken instead of a second one. The path, or
    // empty; created: whether the file is new.
    static QString SaveMailText(const MailText& text, const QString& folder, bool* created = nullptr);
    // The name patterns "Vanuit Bestand" shows first; every text a mailbox keeps has a name that matches one.
    static const QStringList& KeptTextPatterns();
    // A kept text's file name: name itself when it matches KeptTextPatterns, else name with ".txt" after it.
    static QString KeptTextName(const QString& name);
    // The attachments that hold no EDIFACT are not read: each is saved in folder under its own name (named
    // folderLabel to the user; one the folder holds already is not saved again), and the logs name them.
    void SetAsideOtherAttachments(int msgNum, const kv::mail::ReceivedMail& msg, const QString& folder,
                                  const QString& folderLabel);
    bool SaveMessageText(const QStringList& lines, const QString& fileName);
    // Saves lines in folder under MessageTextName: a text never replaces another, and one the folder holds
    // already is not saved again. The file name, or empty when it could not be saved (shown as
    // SaveMessageText does).
    QString StoreMessageText(const QStringList& lines, const QString& folder, const QString& name);
    // The name StoreMessageText keeps lines under in folder: that of a file there holding them already, else name,
    // or name_1, name_2, ... when that is taken. What a question about storing them names.
    static QString MessageTextName(const QStringList& lines, const QString& folder, const QString& name);
    void FinishServerMessage(bool booked, bool parsed, int msgNum, const QString& savedName,
                             const QString& folderLabel, const QString& kindText, const QString& code);
    static void CheckMailAddress(const QString& address, const QString& label, int kind, const QString& hintText,
                                 const QString& invalidFormat, const QString& emptyFormat);
    // For ProcessMessage: message msgNum could not be read; it stays on the server and later runs do
    // not read it again. text goes to the logs.
    void KeepMessage(int msgNum, const QString& text);
    // The messages of the last receive that stay on the server unread (kept by this run or an earlier one).
    QList<int> KeptMessages() const;
    // A ledger of the mailbox's own (the settlements booked) that a run holds to as to that of the received
    // messages: while one cannot be saved, nothing more is booked or deleted.
    void watchLedger(ReceivedLedger* ledger);

    // Rows behind the outbox grid (0 when that dataset is closed).
    virtual int GetOutboxCount() = 0;
    // Appends the EDIFACT text of the current outbox note to lines.
    virtual void AddEDImessage(QStringList& lines) = 0;
    // The settings as the next run reads them.
    MailboxSettings currentSettings() const { return m_settingsSource ? m_settingsSource() : MailboxSettings{}; }

    // For ProcessMessage: the whole message msgNum. One that came in part throws (MailError
    // Incomplete): the run names it in the log, leaves it on the server and goes on with the next. One
    // over the bound (TooLarge) or over its time (TooSlow) stays on the server too and is not fetched again. When the connection
    // drops (Lost), the run goes on with the next message in a new session.
    kv::mail::ReceivedMail RetrieveMessage(int msgNum);
    // For ProcessMessage: removes message msgNum from the server (also when messages are kept there).
    void DeleteMessage(int msgNum);
    // The settings of the run in progress.
    const MailboxSettings& runSettings() const { return m_settings; }
    // The text of the current message could not be saved (it stays on the server).
    bool textSaveFailed() const { return m_textSaveFailed; }
    // The window bound to this mailbox (null without one).
    MailboxView* view() const { return m_view; }
    // A scheduled run: no question of a run gets a box (each is declined); its errors and warnings go
    // to the Info log.
    void setUnattended(bool unattended) { m_unattended = unattended; }
    bool unattended() const { return m_unattended; }
    // The message boxes of a run of this mailbox: the program's own, or none in a scheduled run.
    kv::ui::Dialogs& dialogs();
    // For SendEDImsgs: one mail over the open SMTP connection. Throws ESMTPError, or ERASError on Stop.
    void SendMail(const kv::mail::OutgoingMail& mail);
    // The same for a message already built.
    void SendMessage(const QString& from, const QStringList& to, const QByteArray& message);

    std::atomic<bool> StopRequested{false};
    bool MessageParsed = false;
    bool MessageBooked = false;
    // Part of the current message was booked (all of it when MessageBooked): it is booked once.
    bool MessageBookedInPart = false;
    QStringList MessageLines;
    QStringList ReportLines;
    QStringList FileLines;
    QString LastSMTPError;
    int NoteSendState = 0;
    int SentCount = 0;
    QString LastControlRef;

protected:
    virtual void ReceiveFailed() {}
    virtual void SendConnectFailed() {}
    virtual bool ReceiveMessages();
    virtual void ProcessMessage(int msgNum, const kv::mail::ReceivedMail& header) = 0;
    virtual void SendEDImsgs() = 0;

    const MailboxSettings& settings() const { return m_settings; }

private:
    class RunScope;
    class MailboxDialogs;
    QString ledgerKey(int msgNum) const;
    // One POP3 session of ReceiveMessages: every message it has that is not in tried (the ledger keys of
    // those this run read or began to read, added to).
    void receiveSession(QSet<QString>& tried);
    void showError(const QString& text);
    // Throws EEDIError when a ledger of the run cannot be saved: before a message is read, nothing is booked that
    // it could not record.
    void requireSavedLedgers();
    // Why a ledger of the run was not saved at its last change; empty when each was.
    QString ledgerFailure() const;
    [[noreturn]] void stopForLedger() const;

    std::function<MailboxSettings()> m_settingsSource;
    MailboxSettings m_settings;
    ReceivedLedger m_ledger;
    QList<ReceivedLedger*> m_watchedLedgers;
    MailboxView* m_view = nullptr;
    std::unique_ptr<kv::mail::Pop3Client> m_pop;
    std::unique_ptr<kv::mail::SmtpClient> m_smtp;
    QMap<int, QString> m_uids;
    bool m_textSaveFailed = false;
    bool m_running = false;
    bool m_receiveFailed = false;
    bool m_callerHoldsBusy = false;
    std::optional<kv::core::SendReceiveBusy::Scope> m_busy;
    std::unique_ptr<MailboxDialogs> m_dialogs;
    kv::ui::UnattendedDialogs m_unattendedDialogs;
    bool m_unattended = false;
};

} // namespace kv::messaging
