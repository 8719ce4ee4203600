#pragma once

#include "core/services/auctionmessaging.h"
#include "messaging/edipostbus.h"
#include "messaging/ordersreader.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kv::db {
class Connection;
class Dataset;
class DbError;
}

namespace kv::messaging {

// The location of a new note from an order line: by the clearing party, else by the delivery
// location's name; -1 when neither tells.
int VestigingOfOrderLine(const QString& pat, const QString& locName);

// What the selection rule reads of a selected order line.
struct SelectedOrderLine
{
    qint64 id = 0;
    bool active = false;
    QString pat;
    QString locName;
    QString eanBy;
    QDateTime delivery;
};

// One note is made of active lines only, all of the first line's clearing party, delivery location
// and buyer, delivering less than 7 whole hours from it.
bool OrderLinesMakeOneNote(const QList<SelectedOrderLine>& rows);
// The refusal of a selection that breaks that rule.
QString OrderSelectionRefusal();

// The text shown when another workstation holds order lines: users from the lock conflict.
QString OrdersLockedText(const kv::db::DbError& error);

// The schedule of send/receive (minutes; -1 never) as a timer interval in ms, 0 when off.
int AutoSendReceiveInterval(int option);

// The orders mailbox without its window: the order-line view, the reader, POP3 messages and files,
// linking and unlinking order lines. It sends nothing.
class OrdersPostbus : public EDIPostbus
{
public:
    // dbaseFolder: the local database folder that holds Orders/ and the mailbox's record of handled mails.
    OrdersPostbus(kv::db::Connection& conn, std::function<MailboxSettings()> settings, const QString& dbaseFolder);
    ~OrdersPostbus() override;

    // All order lines with what is joined to them (product name, note, list, buyer, delivery location).
    kv::db::Dataset& orderLines() { return *m_orderLines; }
    kv::db::Connection& connection() { return m_conn; }
    OrdersReader& reader() { return m_reader; }

    // The generator is put after the highest ID of the table, never lower than it stands.
    void ResetGenerator();
    // Opens (or reads again) the order-line view.
    void OpenOrderLines();
    void CloseOrderLines();

    // One order line as the note editor takes it (the note-making view).
    kv::core::messaging::OrderLineFields orderLineFields(qint64 id);
    // The current order line of the view.
    SelectedOrderLine currentLine() const;
    SelectedOrderLine lineAt(int row) const;
    // The note and list of the current line; 0 when not linked.
    qint64 linkedNote() const;
    qint64 linkedList() const;

    // The name of a company (or, for location, of a location) by its GLN; empty when unknown.
    QString partyName(const QString& ean, bool location);

    // "Ontkoppel": the current line loses its note and is active again.
    void Decouple();

    // Reads the files in name order; a file of one line is split into its segments. A lock held by
    // another workstation is thrown on (kv::db::DbError).
    void ReadFiles(const QStringList& files);

    // Order lines read from a mail or files: the window shows its "Orders" tab.
    std::function<void()> onOrdersRead;
    // The order-line view shows the rows the reading wrote since the last call (only those rows are read again),
    // and onOrdersRead is called. Called once a mail or the files are read.
    void ShowWrittenLines();

    // What the last receive left undone: "1 order e-mail wacht op de server, 2 orderregels niet verwerkt";
    // empty when all of it was stored.
    QString LeftUndone() const;

    int GetOutboxCount() override { return 0; }
    void AddEDImessage(QStringList&) override {}

    const QString OrdersFolder;
    QString DocID;
    int LocationNr = -1;

protected:
    bool ReceiveMessages() override;
    void ProcessMessage(int msgNum, const kv::mail::ReceivedMail& header) override;
    void SendEDImsgs() override {}

private:
    void memo(const QString& text);
    void read(const QStringList& lines, QString& errorText);

    // Shows what was written when it goes.
    struct WrittenLinesShown
    {
        OrdersPostbus& box;
        ~WrittenLinesShown() { box.ShowWrittenLines(); }
    };

    kv::db::Connection& m_conn;
    std::unique_ptr<kv::db::Dataset> m_orderLines;
    // The order lines written and not yet shown.
    QList<qint64> m_written;
    OrdersReader m_reader;
    // Of the last receive: the mails left on the server and the line groups refused.
    QSet<int> m_waiting;
    int m_refused = 0;
};

} // namespace kv::messaging
