#pragma once

#include <QDateTime>
#include <QHash>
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
// the user is asked once for the whole order, and the order is written whole or not at all. A line group
// replaces the row with its line number (LINENR: the LIN's own, else the group's place in the message), or
// a row of its order stored without line number that holds its product. A faulty line group is left out
// and named in the memo; the others are read, and a row it would replace stays as it was.
class OrdersReader
{
public:
    // dialogs: the boxes of the reading (null: the program's own).
    explicit OrdersReader(kv::db::Connection& connection, kv::ui::Dialogs* dialogs = nullptr);

    // Progress and failures for the window's information memo.
    std::function<void(const QString& text)> memo;
    // Around each message: the order-line view holds its updates, and reads its rows again after.
    std::function<void()> beginMessage;
    std::function<void()> endMessage;

    // One interchange, one segment per line. errorText is empty after success and holds "Error EDI 9"
    // after a failure that ends the reading (also shown). A lock held by another workstation is thrown
    // on (kv::db::DbError) with errorText set. Rows written before a failure stay.
    void ReadOrders(const QString& source, const QStringList& lines, QString& errorText);

    // The message number of the last message read.
    QString DocID;
    // Of the last interchange read: the line groups stored and refused, the texts of those left out (and
    // of messages not found), and whether the user stopped the reading at a "bestaat reeds" question.
    int StoredLines = 0;
    int RefusedLines = 0;
    QStringList FaultyLines;
    bool Cancelled = false;

private:
    class Group;
    struct Line;
    // The line groups of one message (their LIN lines at lins) read into rows; a faulty one is named and
    // left out.
    QList<Line> readGroups(const QStringList& lines, const QList<int>& lins, int docVersion);
    // The columns of a line group's row, from its product on (buyer: its buyer's NAD, -1 when none).
    static void readRow(Group& g, int buyer);
    // Writes the rows of one order as one, after the user agreed when it replaces rows. false: the user
    // ends the whole reading; nothing of the order was written.
    bool storeOrder(const QStringList& lines, QList<Line>& order, int docVersion);
    // A line group left out, named in the memo and afterwards in a box.
    void refuse(const QStringList& lines, int lin, const QString& text);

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
