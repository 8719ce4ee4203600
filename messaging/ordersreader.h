#pragma once

#include <QDateTime>
#include <QMap>
#include <QVariant>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv::db {
class Connection;
}
namespace kv::ui {
class Dialogs;
}

// Buyers' Floricode ORDERS messages and the order lines (ORDERLINES rows) made of them.
namespace kv::messaging {

// Texts of the order-line codes as the orders window shows them.
QString QtyUnitText(int code);          // 1 "stuks" .. 5 "kar", else empty
QString TrolleyCodeText(int code);      // else "Onbekend"
QString PackageModeText(int code);      // else empty
QString MarkingTypeText(int code);      // container and trolley markings, else empty
QString PatText(const QString& code);   // the clearing party, else the code itself
QString PriceConditionText(int code);   // else "onbekend"

// Pieces of an order line: QTY times the pieces per container (unit 3) or per trolley (unit 5).
double TotalUnits(double qty, int qtyUnitCode, double unitsPerFust, double unitsPerTrolley);

// Reads ORDERS interchanges into ORDERLINES: one row per line group (LIN) of every message. The line
// groups of one order (BY_ON, DOCID, DOCVERSION) are written as one: when any of them would replace a row,
// the user is asked once for the whole order, and the order is written whole or not at all. An order whose
// rows already hold it exactly as read is passed without a question. A line group
// replaces the row with its line number (LINENR: the LIN's own, else the group's place in the message), or
// a row of its order stored without line number that holds its product. A faulty line group is named in
// the memo with its fault, and nothing of its order is written or replaced; the other orders are read.
class OrdersReader
{
public:
    // dialogs: the boxes of the reading (null: the program's own).
    explicit OrdersReader(kv::db::Connection& connection, kv::ui::Dialogs* dialogs = nullptr);

    // Progress and failures for the window's information memo.
    std::function<void(const QString& text)> memo;
    // After each message read, what it wrote committed: true stops the reading there (the messages after it are
    // named as not read, Stopped set).
    std::function<bool()> afterMessage;

    // One interchange, one segment per line. errorText is empty after success and holds "Error EDI 9"
    // after a failure that ends the reading (also shown). A lock held by another workstation is thrown
    // on (kv::db::DbError) with errorText set. Rows written before a failure stay.
    void ReadOrders(const QString& source, const QStringList& lines, QString& errorText);

    // The message number of the last message read.
    QString DocID;
    // Of the last interchange read: the line groups stored, and those not stored for a fault (their own or
    // another of their order); the texts of the faulty ones and of the messages not read; the texts of the
    // orders not stored for them; and whether the user stopped the reading at a "bestaat reeds" question.
    int StoredLines = 0;
    int RefusedLines = 0;
    QStringList FaultyLines;
    QStringList RefusedOrders;
    bool Cancelled = false;
    // The reading was stopped between two messages (afterMessage).
    bool Stopped = false;
    // The IDs of the rows the last interchange wrote (added or replaced), committed.
    QList<qint64> WrittenRows;

private:
    class Group;
    struct Line;
    // The line groups of one message (their LIN lines at lins) read into rows; a faulty one is named and
    // left out.
    QList<Line> readGroups(const QStringList& lines, const QList<int>& lins, int docVersion);
    // The columns of a line group's row, from its product on (buyer: its buyer's NAD, -1 when none).
    static void readRow(Group& g, int buyer);
    enum class OrderOutcome { Stored, AlreadyStored, Refused, Cancelled };
    // Writes the rows of one order as one, after the user agreed when it replaces rows. AlreadyStored: its rows
    // hold it as it is read (a run stopped after storing it, say), nothing asked or written; Refused: a line of
    // it is faulty and nothing of it was written; Cancelled: the user ends the whole reading and nothing of
    // the order was written.
    OrderOutcome storeOrder(const QStringList& lines, QList<Line>& order, int docVersion);
    // The lines of order not matched by line number take the rows of their order stored before line numbers
    // were kept (ofOrder: its BY_ON, DOCID and DOCVERSION), claimed rows left out.
    void matchEarlierRows(QList<Line>& order, const QVariantMap& ofOrder, const QSet<qint64>& claimed);
    // Whether the order's rows (ofOrder: its BY_ON, DOCID and DOCVERSION) are exactly its lines, each matched
    // row holding every value its line would write, and no other row.
    bool storedAsRead(const QList<Line>& order, const QVariantMap& ofOrder);
    // A line group that cannot be stored, named with its fault in the memo and afterwards in a box.
    void refuse(const QStringList& lines, Line& line, const QString& text);
    // An order kept out for its faulty lines, named in the memo and afterwards in a box.
    OrderOutcome refuseOrder(const QStringList& lines, const QList<Line>& order);
    // The reading ended before the message at from (-1: at the end of the interchange): the orders given
    // and every message from there on are named as not read, and so are messages the trailer counts that
    // were not found (messagesRead: those read before).
    void nameUnread(const QStringList& lines, int from, int messagesRead, const QStringList& orders);

    kv::ui::Dialogs& dialogs() const;
    // Characters each text column of ORDERLINES holds, read from the database once.
    const QHash<QString, int>& textLengths();

    kv::db::Connection& m_conn;
    QHash<QString, int> m_textLengths;
    // Of the reading in progress: the orders stored, for the memo when the user stops it.
    QStringList m_storedOrders;

    kv::ui::Dialogs* m_dialogs;
};

} // namespace kv::messaging
