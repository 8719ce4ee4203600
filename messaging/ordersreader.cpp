/*
 * Reads EDIFACT ORDERS or ORDRSP interchanges, held one segment per list entry, into rows of the
 * ORDERLINES table, and tells a memo callback what was stored, refused or left unread. ReadOrders
 * walks the messages and collects the LIN positions of each one. readGroups then turns every line
 * group into a Group whose row maps column names to values, and storeOrder writes the groups one
 * order number at a time. storeOrder chooses, for each line, whether it replaces a stored row (by
 * line number, else through matchEarlierRows) or becomes a new row, asks before overwriting, and
 * writes the order under a savepoint so that all of it is stored or none. The counters and the
 * lists FaultyLines, RefusedOrders and WrittenRows are emptied at the start of every ReadOrders
 * call and filled as it runs, and the free functions at the end turn stored codes into display
 * texts.
 */
#include "messaging/ordersreader.h"

#include "messaging/edareader.h"
#include "messaging/edifactsegments.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/messagetexts.h"
#include "platform/text/cp1252.h"

#include <QLocale>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace kv::messaging {

namespace {

// A failure of the message itself (a value that is not what its place needs).
class OrdersError : public std::runtime_error
{
public:
    // The message is also kept as a QString, so ReadOrders can show it exactly as it was built
    // instead of going back through the byte string that what() holds.
    explicit OrdersError(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

QString tagOf(const QString& line)
{
    // The first three characters are the segment tag. A shorter line yields itself, which equals
    // none of the tags compared in this file.
    return line.left(3);
}

bool isAbsent(const QString& value)
{
    // An element counts as missing when it is empty or holds the kAbsent marker, so code() and the
    // LIN number check treat both the same.
    return value.isEmpty() || value == kAbsent;
}

// A whole number, or nothing for a text that is not one.
std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    // Surrounding blanks are ignored. toInt refuses a fraction and any value beyond int, so "2.0"
    // or an overflowing text gives nothing.
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// An EDIFACT number: an optional sign, digits and at most one decimal mark ('.' or ',').
struct Decimal
{
    bool negative = false;
    QString whole;     // without leading zeros
    QString fraction;  // without trailing zeros
};

std::optional<Decimal> decimalOf(const QString& text)
{
    // The whole text must be the number, so "1e5" and "12 kg" do not match. A decimal mark with no
    // digits after it, as in "7.", is accepted.
    static const QRegularExpression number(QStringLiteral("^([+-]?)(\\d*)(?:[.,](\\d*))?$"));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    // A sign or a decimal mark alone has no digits and is not a number: "-" and "," give nothing,
    // while "-,5" gives a negative 0.5.
    if (!m.hasMatch() || m.capturedLength(2) + m.capturedLength(3) == 0)
        return std::nullopt;
    Decimal d;
    d.negative = m.captured(1) == u"-";
    d.whole = m.captured(2);
    // Example: "-007,50" gives negative, whole "7" and fraction "5". "000" gives an empty whole,
    // which the callers read as zero.
    while (d.whole.startsWith(u'0'))
        d.whole.remove(0, 1);
    d.fraction = m.captured(3);
    while (d.fraction.endsWith(u'0'))
        d.fraction.chop(1);
    return d;
}

// The value of a whole-number column that holds up to max: nothing for a text that is not a number; a
// number the column cannot hold as it stands (a fraction, too many digits) is refused.
std::optional<qint64> wholeIn(const QString& text, qint64 max, const QString& what)
{
    const std::optional<Decimal> d = decimalOf(text);
    if (!d)
        return std::nullopt;
    // Trailing zeros are already gone, so "12.00" passes as 12 while "12.5" is refused.
    if (!d->fraction.isEmpty())
        throw OrdersError(QStringLiteral("%1 \"%2\" is geen heel getal").arg(what, text.trimmed()));
    // A text of more than 18 digits is marked too big before toLongLong is called. An empty whole,
    // as from "0" or "-0", is zero.
    bool ok = d->whole.size() <= 18;
    const qint64 v = d->whole.isEmpty() ? 0 : d->whole.toLongLong(&ok);
    // A negative value may go one below -max, so "-2147483648" fits kIntegerMax while "2147483648"
    // is refused. ok is false both for too many digits and for a failed conversion.
    if (!ok || v > max + (d->negative ? 1 : 0))
        throw OrdersError(QStringLiteral("%1 \"%2\" is te groot (hoogste waarde %3)").arg(what, text.trimmed()).arg(max));
    return d->negative ? -v : v;
}

// These are the positive limits of 32-bit and 16-bit signed whole numbers, and wholeIn takes them
// as max.
constexpr qint64 kIntegerMax = 2147483647;
constexpr qint64 kSmallintMax = 32767;

// A NUMERIC(15,4) value as exact decimal text, "0" for a text that is not a number. A number with more
// than 4 decimals or 11 whole digits is refused: it would be stored changed.
QString amountIn(const QString& text, const QString& what)
{
    const std::optional<Decimal> d = decimalOf(text);
    if (!d)
        return QStringLiteral("0");
    // Trailing zeros do not count: "1,23450" keeps the fraction "2345" and passes, while "1,23456"
    // is refused.
    if (d->fraction.size() > 4)
        throw OrdersError(QStringLiteral("%1 \"%2\" heeft meer dan 4 decimalen").arg(what, text.trimmed()));
    if (d->whole.size() > 11)
        throw OrdersError(QStringLiteral("%1 \"%2\" is te groot (hoogste waarde 99999999999,9999)").arg(what, text.trimmed()));
    // The result always uses '.', whatever mark came in: "12,5" becomes "12.5" and "0012" becomes
    // "12".
    QString out = d->whole.isEmpty() ? QStringLiteral("0") : d->whole;
    if (!d->fraction.isEmpty())
        out += u'.' + d->fraction;
    // A minus is put only before a non-zero value, so "-0,00" is stored as "0".
    return d->negative && out != u"0" ? u'-' + out : out;
}

} // namespace

// One line group (LIN up to the next LIN, UNS or UNT) and the row made of it.
class OrdersReader::Group
{
public:
    // Takes the segments from the LIN at index lin up to the next LIN, UNS or UNT (that segment
    // not included), or up to the end of lines. Segment 0 of a group is therefore always its LIN.
    Group(const QStringList& lines, int lin)
    {
        int end = lin + 1;
        while (end < lines.size()) {
            const QString tag = tagOf(lines.at(end));
            if (tag == u"LIN" || tag == u"UNS" || tag == u"UNT")
                break;
            ++end;
        }
        segments = lines.mid(lin, end - lin);
    }

    // The first segment with tag (holding contains) from start on, stopping at the stop tags; -1 when none.
    int find(int start, const QString& tag, const std::optional<QString>& contains = std::nullopt,
             const QStringList& stops = {}) const
    {
        // A negative start is clamped to 0.
        for (int i = std::max(0, start); i < segments.size(); ++i) {
            const QString t = tagOf(segments.at(i));
            // The segment at start is never treated as a stop. A search that begins on a NAD or
            // PAC therefore goes on past it into the segments that belong to it.
            if (i > start && stops.contains(t))
                return -1;
            // contains is a plain substring test on the whole segment. Callers add a separator to
            // the qualifier so that "+2:" is told apart from "+20:".
            if (t == tag && (!contains || segments.at(i).contains(*contains)))
                return i;
        }
        return -1;
    }
    // The first segment with tag whose qualifier (element 1, component 0) is qualifier.
    int findQualified(int start, const QString& tag, const QString& qualifier, const QStringList& stops = {}) const
    {
        for (int i = std::max(0, start); i < segments.size(); ++i) {
            const QString t = tagOf(segments.at(i));
            if (i > start && stops.contains(t))
                return -1;
            // Unlike find, this compares the trimmed qualifier exactly, so asking for BY never
            // matches a longer qualifier that merely starts with BY.
            if (t == tag && GetSegmentElement(segments.at(i), 1, 0).trimmed() == qualifier)
                return i;
        }
        return -1;
    }
    // index counts segments within this group, not within the whole interchange.
    QString at(int index, int element, int component) const { return GetSegmentElement(segments.at(index), element, component); }

    // The row's columns as they are to be written (a null value clears the column). A text is named by
    // caption when it is too long for its column.
    void text(const QString& column, const QString& value, const QString& caption)
    {
        // A later call for the same column replaces the earlier value and caption. That is why
        // readGroups, which writes BY_ON after readRow, overrides any RFF ON value that readRow
        // stored under that name.
        row.insert(column, value);
        captions.insert(column, caption);
    }
    // The value is a null QVariant, so an UPDATE empties the column instead of keeping a value
    // from an earlier message. checkLengths skips it.
    void clear(const QString& column) { row.insert(column, QVariant()); }
    // A code column: set only when its component is there; one that is not a number is refused.
    void code(const QString& column, const QString& value, qint64 max = kIntegerMax)
    {
        // An absent component leaves the column out of the row, so an update keeps whatever the
        // column held before.
        if (isAbsent(value))
            return;
        // wholeIn throws for a fraction or for a value above max. It returns nothing for a text
        // that is not a number, and that case is refused just below.
        const std::optional<qint64> n = wholeIn(value, max, column);
        if (!n)
            throw OrdersError(QStringLiteral("Ongeldige code \"%1\" voor %2").arg(value, column));
        row.insert(column, *n);
    }

    // Every text of the row fits its column (lengths: characters by column), else the group is refused.
    void checkLengths(const QHash<QString, int>& lengths) const
    {
        // Columns missing from lengths (room -1) are not checked, and neither are values that are
        // not strings, such as numbers, dates and cleared columns.
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            const int room = lengths.value(it.key(), -1);
            // The text uses the column's caption, e.g. "Omschrijving (IMD)". A string inserted
            // without caption, such as PRICE from amountIn, is named by its column.
            if (room >= 0 && it.value().typeId() == QMetaType::QString && it.value().toString().size() > room)
                throw OrdersError(QStringLiteral("%1 is langer dan %2 tekens").arg(captions.value(it.key(), it.key())).arg(room));
        }
    }

    QStringList segments;
    // QMap keeps the columns sorted by name, and that order fixes the order of columns and
    // parameters in the generated SQL.
    QMap<QString, QVariant> row;
    QHash<QString, QString> captions;
};

// One line group read into its row.
struct OrdersReader::Line
{
    int lin = 0;        // its LIN line in the interchange
    QString on;         // its order number
    // This group is built again from the interchange even for a refused line, so the line can
    // still be named in the texts.
    Group group;
    QVariant target;    // the ID of the row it replaces; null: a new row
    QString fault;      // why it cannot be stored; empty when it can
};

OrdersReader::OrdersReader(kv::db::Connection& connection, kv::ui::Dialogs* dialogs)
    : m_conn(connection), m_dialogs(dialogs)
{
}

kv::ui::Dialogs& OrdersReader::dialogs() const
{
    // When no dialogs were given at construction, the application's current dialogs are looked up
    // anew on each call.
    return m_dialogs ? *m_dialogs : kv::ui::Dialogs::current();
}

const QHash<QString, int>& OrdersReader::textLengths()
{
    // The table's own description: what its text columns hold, by column name.
    if (m_textLengths.isEmpty()) {
        // WHERE 1 = 0 returns no rows; the statement is used only to read the description of the
        // table's columns.
        const kv::db::Statement columns(m_conn, QStringLiteral("SELECT * FROM ORDERLINES WHERE 1 = 0"));
        for (int i = 0; i < columns.columnCount(); ++i) {
            const kv::db::ColumnInfo& info = columns.column(i);
            // Only text columns with a known length are kept. The map is filled once and then
            // reused, but if the table has no such column it stays empty and the query runs again
            // on the next call.
            if (info.type == kv::db::ColumnType::Text && info.length > 0)
                m_textLengths.insert(info.field, info.length);
        }
    }
    return m_textLengths;
}

void OrdersReader::ReadOrders(const QString&, const QStringList& lines, QString& errorText)
{
    // Every result describes this call alone: the counters, fault lists and WrittenRows start
    // empty, and the caller reads them once the call returns.
    errorText.clear();
    StoredLines = 0;
    m_storedOrders.clear();
    RefusedLines = 0;
    FaultyLines.clear();
    RefusedOrders.clear();
    Cancelled = false;
    Stopped = false;
    WrittenRows.clear();
    // memo may be unset. Every line said gets a CRLF ending.
    auto say = [this](const QString& text) {
        if (memo)
            memo(text + QStringLiteral("\r\n"));
    };
    say(QStringLiteral("\r\nStart verwerken ORDER bericht(en) uit EDI e-mail...."));
    // The message being read; from it on nothing is read when the reading ends early.
    int unh = -1;
    // Counts the messages handled completely; nameUnread compares it with the count that the UNZ
    // trailer declares.
    int messagesRead = 0;
    // After an error: what was stored before it, and what is not read.
    auto sayEnd = [&] {
        if (!m_storedOrders.isEmpty())
            say(QStringLiteral("Wel opgeslagen: ") + m_storedOrders.join(QStringLiteral(", ")));
        // Lists the message at unh and every message after it as unread, because an error stops at
        // the message where unh stands.
        nameUnread(lines, unh, messagesRead, {});
    };
    try {
        // Without UNB, without UNH or without an ORDERS/ORDRSP header, the memo says so and
        // nothing is read. errorText stays empty, so the caller sees no error.
        if (FindSegment(lines, 0, QStringLiteral("UNB"), std::nullopt, QStringLiteral("UNH")) < 0) {
            say(QStringLiteral("Geen geldig Order bericht (geen UNB segment)"));
            return;
        }
        unh = FindSegment(lines, 0, QStringLiteral("UNH"), std::nullopt, QStringLiteral("BGM"));
        if (unh < 0) {
            say(QStringLiteral("Geen geldig Order bericht (geen UNH segment)"));
            return;
        }
        // Only the first message's header is checked for its type; later messages are read
        // whatever their UNH says.
        if (!lines.at(unh).contains(QLatin1String("ORDERS")) && !lines.at(unh).contains(QLatin1String("ORDRSP"))) {
            say(QStringLiteral("Geen order bericht"));
            return;
        }
        // A header among the last two lines ends the loop, and so does unh turning -1 when no
        // later UNH exists.
        while (unh >= 0 && unh < lines.size() - 2) {
            const int bgm = FindSegment(lines, unh, QStringLiteral("BGM"), std::nullopt, QStringLiteral("DTM"));
            // The message number comes from BGM element 2, component 0, and the version from
            // component 1 of the same element.
            QString docId = bgm >= 0 ? GetSegmentElement(lines.at(bgm), 2, 0).trimmed() : QString();
            if (docId == kAbsent)
                docId.clear();
            // DocID stays on the object, so readGroups, refuse and storeOrder name this message's
            // rows and key them by it.
            DocID = docId;
            if (docId.isEmpty()) {
                say(QStringLiteral("No BGM segment found in Order message"));
                sayEnd();
                return;
            }
            // A missing or non-numeric version throws OrdersError, and the catch below turns it
            // into an error dialog. Orders stored from earlier messages stay stored.
            const std::optional<int> docVersion = wholeNumber(GetSegmentElement(lines.at(bgm), 2, 1));
            if (!docVersion)
                throw OrdersError(QStringLiteral("Ongeldige berichtversie in BGM segment: %1").arg(lines.at(bgm)));
            // A bad date at message level is only reported in the memo; it does not stop the
            // message.
            const int orderDtm = FindSegment(lines, unh, QStringLiteral("DTM"), QStringLiteral("+137"), QStringLiteral("LIN"));
            if (orderDtm >= 0) {
                QDate d;
                QTime t;
                // Only the line groups' own dates are stored.
                if (!DecodeDTM(lines.at(orderDtm), QString(), d, {}, {}, t, false))
                    say(QStringLiteral("Bericht %1: ongeldige orderdatum/tijd (DTM 137) in segment %2: %3")
                            .arg(docId, QString::number(orderDtm + 1), lines.at(orderDtm)));
            }
            QList<int> lins;
            // LIN positions are collected from the header on, with UNS and UNH given as the tags
            // that end the search.
            for (int lin = FindSegment(lines, unh, QStringLiteral("LIN"), std::nullopt, QStringLiteral("UNS"), QStringLiteral("UNH"));
                 lin >= 0;) {
                lins << lin;
                // The group after this one, within this message.
                const int next = lin + 1;
                // A UNS right after the LIN ends the list at once. Otherwise the next LIN is
                // searched from the segment after this one.
                lin = next < lines.size() && tagOf(lines.at(next)) == u"UNS"
                          ? -1
                          : FindSegment(lines, next, QStringLiteral("LIN"), std::nullopt, QStringLiteral("UNS"),
                                        QStringLiteral("UNH"));
            }
            const int refusedBefore = RefusedLines;
            // Every group is returned, and refused ones carry their fault, so storeOrder can keep
            // their whole order out.
            QList<Line> read = readGroups(lines, lins, *docVersion);
            // The orders of the message, in the order they first appear, each written as one.
            QStringList orders;
            // Example: groups of orders A, B, A give the order list A, B, and both lines of A are
            // stored together.
            for (const Line& l : std::as_const(read))
                if (!orders.contains(l.on))
                    orders << l.on;
            // The summary line names only the order of the message's last group, even when the
            // message held several orders.
            QString orderNumber = read.isEmpty() ? QString() : read.last().on;
            for (qsizetype k = 0; k < orders.size(); ++k) {
                const QString& on = orders.at(k);
                QList<Line> order;
                for (const Line& l : std::as_const(read))
                    if (l.on == on)
                        order << l;
                // Each order is committed on its own, so an order stored here stays stored when a
                // later order is refused or cancelled.
                const OrderOutcome outcome = storeOrder(lines, order, *docVersion);
                // RefusedLines counts every line of a refused order, not only the lines that had a
                // fault.
                if (outcome == OrderOutcome::Refused)
                    RefusedLines += int(order.size());
                if (outcome != OrderOutcome::Cancelled)
                    continue;
                // Declining to overwrite ends all reading: the later orders of this message and
                // all later messages are named as unread.
                Cancelled = true;
                QString text = QStringLiteral("Verwerken afgebroken: order %1 van bericht %2 is niet overschreven").arg(on, docId);
                text += m_storedOrders.isEmpty()
                            ? QStringLiteral("; er is niets opgeslagen")
                            : QStringLiteral("; wel opgeslagen: ") + m_storedOrders.join(QStringLiteral(", "));
                say(text);
                QStringList after;
                for (qsizetype rest = k + 1; rest < orders.size(); ++rest)
                    after << QStringLiteral("order %1 van bericht %2").arg(orders.at(rest), docId);
                // Passing messagesRead + 1 counts the current message as found for the UNZ check,
                // while only the messages after it, plus the orders in after, are listed as
                // unread.
                nameUnread(lines, FindSegment(lines, unh + 1, QStringLiteral("UNH")), messagesRead + 1, after);
                return;
            }
            const int groups = int(lins.size());
            // Example: with 5 groups and one refused order of 2 lines, faulty is 2 and the memo
            // says "3 van 5".
            const int faulty = RefusedLines - refusedBefore;
            if (faulty == 0)
                say(QStringLiteral("Order ") + orderNumber + QStringLiteral(" succesvol verwerkt"));
            else
                say(QStringLiteral("Bericht %1: %2 van %3 orderregels verwerkt, %4 niet verwerkt")
                        .arg(docId, QString::number(groups - faulty), QString::number(groups), QString::number(faulty)));
            ++messagesRead;
            // The next message may begin anywhere after this one's header: segments may stand between a
            // header and its BGM.
            unh = FindSegment(lines, unh + 1, QStringLiteral("UNH"));
            // What this message wrote is committed: the user may stop here.
            if (afterMessage && afterMessage() && unh >= 0) {
                // Stopped tells the caller that the reading ended by the user's choice after a
                // committed message, not by an error.
                Stopped = true;
                say(QStringLiteral("Verwerken gestopt") + (m_storedOrders.isEmpty() ? QStringLiteral("; er is niets opgeslagen")
                                                                                    : QStringLiteral("; wel opgeslagen: ")
                                                                                          + m_storedOrders.join(QStringLiteral(", "))));
                nameUnread(lines, unh, messagesRead, {});
                return;
            }
        }
        // After the last message nothing is left unread, so this call only reports a UNZ count
        // above the number of messages found.
        nameUnread(lines, -1, messagesRead, {});
    } catch (const kv::db::DbError& e) {
        errorText = kv::texts::text("EDI", 9, {QStringLiteral("Floricode ORDER"), kv::ui::exceptionMessage(e)});
        // A lock held by another workstation goes up to the caller after the memo lines, with no
        // dialog shown here. Other database errors are shown in a dialog and not passed on.
        if (e.isLockConflict()) {
            sayEnd();
            throw;
        }
        say(errorText);
        sayEnd();
        dialogs().error(errorText + QStringLiteral("\r\n\r\n") + kv::texts::reportToOstrevan());
        return;
    } catch (const std::exception& e) {
        // An OrdersError keeps its own text; any other exception is described through
        // exceptionMessage.
        const auto* own = dynamic_cast<const OrdersError*>(&e);
        errorText = kv::texts::text("EDI", 9, {QStringLiteral("Floricode ORDER"), own ? own->text : kv::ui::exceptionMessage(e)});
        say(errorText);
        sayEnd();
        dialogs().error(errorText + QStringLiteral("\r\n\r\n") + kv::texts::reportToOstrevan());
        return;
    }
    // This warning is reached only when no exception was caught; the returns above skip it.
    // Refused orders are listed after the line faults.
    if (!FaultyLines.isEmpty())
        dialogs().warning(QStringLiteral("Niet alle orderregels zijn verwerkt:\r\n")
                          + (FaultyLines + RefusedOrders).join(QStringLiteral("\r\n")));
}

void OrdersReader::nameUnread(const QStringList& lines, int from, int messagesRead, const QStringList& orders)
{
    // The interchange's reference and the messages its trailer counts.
    int declared = 0;
    QString reference;
    // Every UNZ counts, so an input that joins several interchanges adds up their declared message
    // counts. The reference is taken from the first UNZ that has one.
    for (int unz = FindSegment(lines, 0, QStringLiteral("UNZ")); unz >= 0; unz = FindSegment(lines, unz + 1, QStringLiteral("UNZ"))) {
        declared += wholeNumber(GetSegmentElement(lines.at(unz), 1, 0)).value_or(0);
        if (reference.isEmpty())
            reference = GetSegmentElement(lines.at(unz), 2, 0).trimmed();
    }
    // When no UNZ gives a reference, UNB element 5 names the interchange.
    if (reference.isEmpty() || reference == kAbsent)
        if (const int unb = FindSegment(lines, 0, QStringLiteral("UNB")); unb >= 0)
            reference = GetSegmentElement(lines.at(unb), 5, 0).trimmed();
    QStringList unread = orders;
    // found starts at the number of messages read and grows by one for each UNH from from on; each
    // of those messages is also listed as unread.
    int found = messagesRead;
    for (int unh = from; unh >= 0; unh = FindSegment(lines, unh + 1, QStringLiteral("UNH"))) {
        ++found;
        const int bgm = FindSegment(lines, unh, QStringLiteral("BGM"), std::nullopt, QStringLiteral("UNH"));
        const QString number = bgm >= 0 ? GetSegmentElement(lines.at(bgm), 2, 0).trimmed() : QString();
        // A message is named by its BGM number, else by its 1-based segment position, e.g. "het
        // bericht in segment 40".
        unread << (number.isEmpty() || number == kAbsent ? QStringLiteral("het bericht in segment %1").arg(unh + 1)
                                                         : QStringLiteral("bericht ") + number);
    }
    QStringList texts;
    if (!unread.isEmpty())
        texts << QStringLiteral("Uitwisseling %1: niet gelezen: %2").arg(reference, unread.join(QStringLiteral(", ")));
    // Example: UNZ declares 3, two messages were read and none is left, so found is 2, below 3,
    // and the text says 2 of 3 were read.
    if (found < declared)
        texts << QStringLiteral("Uitwisseling %1: %2 van de %3 berichten gelezen; de andere zijn niet gevonden")
                     .arg(reference, QString::number(messagesRead), QString::number(declared));
    for (const QString& text : std::as_const(texts)) {
        FaultyLines << text;
        if (memo)
            memo(text + QStringLiteral("\r\n"));
    }
}

void OrdersReader::refuse(const QStringList& lines, Line& line, const QString& text)
{
    // Setting the fault makes storeOrder refuse the line's whole order.
    line.fault = text;
    // The line is named by the number its LIN carries as written, which may be empty, and by its
    // 1-based segment position in the interchange.
    const QString named = QStringLiteral("Bericht %1, orderregel %2 (segment %3) niet verwerkt: %4")
                              .arg(DocID, GetSegmentElement(lines.at(line.lin), 1, 0).trimmed(), QString::number(line.lin + 1), text);
    FaultyLines << named;
    if (memo)
        memo(named + QStringLiteral("\r\n"));
}

// Called only for an order in which at least one line has a fault, as storeOrder checks first. It
// always returns Refused, so the caller can return its result directly.
OrdersReader::OrderOutcome OrdersReader::refuseOrder(const QStringList& lines, const QList<Line>& order)
{
    QStringList refused;
    for (const Line& line : order)
        if (!line.fault.isEmpty())
            refused << QStringLiteral("orderregel %1 (segment %2)")
                           .arg(GetSegmentElement(lines.at(line.lin), 1, 0).trimmed(), QString::number(line.lin + 1));
    // others counts the lines refused only because they belong to the same order.
    const qsizetype others = order.size() - refused.size();
    QString which = refused.last();
    if (refused.size() > 1)
        which = refused.mid(0, refused.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" en ") + refused.last();
    QString text = QStringLiteral("Order %1 van bericht %2 is niet opgeslagen: %3 %4 niet verwerkt")
                       .arg(order.first().on, DocID, which, refused.size() == 1 ? QStringLiteral("is") : QStringLiteral("zijn"));
    if (others > 0)
        text += others == 1 ? QStringLiteral("; de andere orderregel van de order is daarom ook niet opgeslagen")
                            : QStringLiteral("; de andere %1 orderregels van de order zijn daarom ook niet opgeslagen").arg(others);
    // RefusedOrders is listed after FaultyLines in the closing warning of ReadOrders.
    RefusedOrders << text;
    if (memo)
        memo(text + QStringLiteral("\r\n"));
    return OrderOutcome::Refused;
}

QList<OrdersReader::Line> OrdersReader::readGroups(const QStringList& lines, const QList<int>& lins, int docVersion)
{
    const QStringList toNextNad{QStringLiteral("NAD")};
    struct Head
    {
        QString on;
        std::optional<int> number; // as the LIN gives it
        QString fault;
    };
    // The order number and line number of every group first: they name the row a group replaces, also
    // when the group is refused further on; a group without a number takes its place unless another of
    // its order has that number.
    QList<Head> heads;
    // Holds, per order number, the LIN numbers written explicitly, so that a group without number
    // cannot take a place that another group of its order claims.
    QHash<QString, QSet<int>> numbered;
    for (int lin : lins) {
        const Group g(lines, lin);
        Head h;
        // Without the buyer's NAD, an order number before the first party is taken as the buyer's.
        const int buyer = g.findQualified(0, QStringLiteral("NAD"), QStringLiteral("BY"));
        h.on = DocID;
        // RFF ON is searched after the buyer's NAD up to the next NAD. Without NAD+BY the search
        // runs from segment 1 (just after the LIN) up to the first NAD. Without any RFF ON, the
        // message number serves as the order number.
        if (const int rff = g.findQualified(buyer >= 0 ? buyer + 1 : 1, QStringLiteral("RFF"), QStringLiteral("ON"), toNextNad);
            rff >= 0)
            h.on = g.at(rff, 1, 1).trimmed();
        const QString written = g.at(0, 1, 0).trimmed();
        try {
            if (!isAbsent(written)) {
                // "0003" reads as 3. "2.5", or a number above the INTEGER limit, throws, and a
                // text that is not a number is refused just below.
                const std::optional<qint64> n = wholeIn(written, kIntegerMax, QStringLiteral("Regelnummer (LIN)"));
                if (!n)
                    throw OrdersError(QStringLiteral("Regelnummer (LIN) \"%1\" is geen getal").arg(written));
                if (*n < 1)
                    throw OrdersError(QStringLiteral("Regelnummer (LIN) \"%1\" is kleiner dan 1").arg(written));
                h.number = int(*n);
                numbered[h.on].insert(int(*n));
            }
        } catch (const OrdersError& e) {
            // The fault is stored instead of thrown, so the group keeps its order number and is
            // refused in the second pass together with its order.
            h.fault = e.text;
        }
        heads << h;
    }

    QList<Line> read;
    QSet<QPair<QString, int>> seen;
    for (int k = 0; k < lins.size(); ++k) {
        const int lin = lins.at(k);
        const Head& h = heads.at(k);
        try {
            if (!h.fault.isEmpty())
                throw OrdersError(h.fault);
            // place counts all groups of the message from 1, not only the groups of this order.
            const int place = k + 1;
            // Example: order A has LIN 1, then a LIN without number at place 2, then LIN 2. The
            // unnumbered group is refused because another group claims 2 explicitly.
            if (!h.number && numbered.value(h.on).contains(place))
                throw OrdersError(QStringLiteral("geen regelnummer (LIN), en het nummer van zijn plaats (%1) heeft een andere "
                                                 "regel van order %2")
                                      .arg(place)
                                      .arg(h.on));
            const int lineNumber = h.number.value_or(place);
            // The second group with the same order and line number is refused. The first group
            // passes this check, but the refusal still keeps its whole order out.
            if (seen.contains({h.on, lineNumber}))
                throw OrdersError(QStringLiteral("regelnummer %1 staat al eerder in order %2 van dit bericht").arg(lineNumber).arg(h.on));
            seen.insert({h.on, lineNumber});

            // target and fault start empty; storeOrder sets target later.
            Line line{lin, h.on, Group(lines, lin), {}, {}};
            Group& g = line.group;
            // readRow throws when the group has no NAD+BY, but only after the product code has
            // been checked.
            readRow(g, g.findQualified(0, QStringLiteral("NAD"), QStringLiteral("BY")));
            // The row's own identity, checked with its texts before it is looked up.
            g.text(QStringLiteral("BY_ON"), h.on, QStringLiteral("Ordernummer (RFF ON)"));
            g.text(QStringLiteral("DOCID"), DocID, QStringLiteral("Berichtnummer (BGM)"));
            // DOCVERSION and LINENR are always written, so storeOrder can find this line's stored
            // row by them.
            g.row.insert(QStringLiteral("DOCVERSION"), docVersion);
            g.row.insert(QStringLiteral("LINENR"), lineNumber);
            // Lengths are checked after the identity texts are in, so an order or message number
            // that is too long also refuses the group.
            g.checkLengths(textLengths());
            read << line;
        } catch (const OrdersError& e) {
            // Named with its fault: nothing of its order is stored.
            Line line{lin, h.on, Group(lines, lin), {}, {}};
            refuse(lines, line, e.text);
            read << line;
        }
    }
    return read;
}

void OrdersReader::readRow(Group& g, int buyer)
{
    const QStringList toNextNad{QStringLiteral("NAD")};
    // A product code that is not a number becomes 0; one with a fraction or above the limit
    // throws.
    const int productCode = int(wholeIn(g.at(0, 3, 0), kIntegerMax, QStringLiteral("Productcode")).value_or(0));
    if (buyer < 0)
        throw OrdersError(QStringLiteral("geen koper (NAD+BY segment ontbreekt)"));

    g.row.insert(QStringLiteral("PRODUCTCODE"), productCode);

    if (const int pia = g.find(0, QStringLiteral("PIA")); pia >= 0) {
        // Elements 2 to 4 each hold a number (component 0) and its qualifier (component 1). An
        // unknown qualifier is skipped, and a repeated one overwrites the earlier column.
        for (int element = 2; element <= 4; ++element) {
            static const QMap<QString, QString> byQualifier{{QStringLiteral("CC"), QStringLiteral("PIAEAN")},
                                                            {QStringLiteral("IN"), QStringLiteral("PIABUYER")},
                                                            {QStringLiteral("SA"), QStringLiteral("PIASUPPLIER")},
                                                            {QStringLiteral("UA"), QStringLiteral("PIACUSTOMER")}};
            const QString qualifier = g.at(pia, element, 1).trimmed();
            const QString column = byQualifier.value(qualifier);
            if (!column.isEmpty())
                g.text(column, g.at(pia, element, 0), QStringLiteral("Artikelnummer (PIA %1)").arg(qualifier));
        }
    }
    if (const int imd = g.find(0, QStringLiteral("IMD")); imd >= 0) {
        g.text(QStringLiteral("IMDNR"), g.at(imd, 3, 0), QStringLiteral("Omschrijvingscode (IMD)"));
        g.text(QStringLiteral("IMDNAME"), g.at(imd, 3, 3), QStringLiteral("Omschrijving (IMD)"));
    }
    const int qty = g.find(0, QStringLiteral("QTY"));
    if (qty < 0)
        throw OrdersError(QStringLiteral("geen aantal (QTY segment ontbreekt)"));
    // A quantity that is not a number is stored as 0. Its unit code, from component 2, must fit
    // the SMALLINT limit.
    g.row.insert(QStringLiteral("QTY"), wholeIn(g.at(qty, 1, 1), kIntegerMax, QStringLiteral("Aantal (QTY)")).value_or(0));
    g.code(QStringLiteral("QTYUNITCODE"), g.at(qty, 1, 2), kSmallintMax);

    const struct
    {
        const char* qualifier;
        const char* column;
        const char* caption;
    } dates[] = {{"+137", "ORDERDTM", "Orderdatum/tijd (DTM 137)"},
                 {"+2", "DELIVERYDTM", "Leverdatum/tijd (DTM 2)"},
                 {"+17", "RESPONSEDELIVERYDTM", "Leverdatum/tijd (DTM 17)"}};
    for (const auto& d : dates) {
        // "DTM+2:" and not "DTM+200:": the qualifier ends at its component separator.
        const int dtm = g.find(0, QStringLiteral("DTM"), QLatin1String(d.qualifier) + QLatin1Char(':'));
        if (dtm < 0)
            continue;
        QDate date;
        // time starts at 00:00 and is also passed as the default time.
        QTime time(0, 0);
        // A failure here refuses the whole group. For each qualifier, only the first matching DTM
        // is read.
        if (!DecodeDTM(g.segments.at(dtm), QLatin1String(d.caption), date, {}, QTime(0, 0), time, false))
            throw OrdersError(QStringLiteral("ongeldige %1: %2").arg(QLatin1String(d.caption), g.segments.at(dtm)));
        // A format that gives no date (a period, a time alone) changes nothing: the line is stored
        // without it.
        if (date.isValid())
            g.row.insert(QLatin1String(d.column), QDateTime(date, time));
    }

    // These columns are cleared first, so overwriting a row drops the free texts that the new
    // message no longer has.
    for (const char* column : {"OFFERFTX1", "OFFERFTX2", "ORDERFTX1", "ORDERFTX2"})
        g.clear(QLatin1String(column));
    if (const int ftx = g.find(0, QStringLiteral("FTX"), QStringLiteral("ACB")); ftx >= 0) {
        g.text(QStringLiteral("OFFERFTX1"), g.at(ftx, 4, 0).trimmed(), QStringLiteral("Aanbiedingstekst (FTX ACB)"));
        g.text(QStringLiteral("OFFERFTX2"), g.at(ftx, 4, 1).trimmed(), QStringLiteral("Aanbiedingstekst 2 (FTX ACB)"));
    }
    if (const int ftx = g.find(0, QStringLiteral("FTX"), QStringLiteral("COI")); ftx >= 0) {
        g.text(QStringLiteral("ORDERFTX1"), g.at(ftx, 4, 0).trimmed(), QStringLiteral("Ordertekst (FTX COI)"));
        g.text(QStringLiteral("ORDERFTX2"), g.at(ftx, 4, 1).trimmed(), QStringLiteral("Ordertekst 2 (FTX COI)"));
    }

    // from moves forward through the characteristics; starting at 1 skips the LIN.
    int from = 1;
    for (int n = 1; n <= 10; ++n) {
        const QString sk = QStringLiteral("SK%1").arg(n);
        g.clear(sk);
        g.clear(sk + QStringLiteral("VALUE"));
        // A CCI is searched only up to the first PRI after from, so a CCI that follows a price is
        // not read as a sort characteristic.
        const int cci = g.find(from, QStringLiteral("CCI"), std::nullopt, {QStringLiteral("PRI")});
        if (cci < 0) {
            // VALUE_RESP is cleared only for slots without a CCI. A slot that gets a
            // characteristic keeps its stored response value on update.
            g.clear(sk + QStringLiteral("VALUE_RESP"));
            continue;
        }
        g.text(sk, g.at(cci, 3, 0), QStringLiteral("Sorteerkenmerk %1 (CCI)").arg(n));
        // The value must come before the next CCI or PRI; otherwise the slot's VALUE stays
        // cleared.
        const int cav = g.find(cci, QStringLiteral("CAV"), std::nullopt, {QStringLiteral("PRI"), QStringLiteral("CCI")});
        if (cav >= 0) {
            g.text(sk + QStringLiteral("VALUE"), g.at(cav, 1, 0), QStringLiteral("Waarde sorteerkenmerk %1 (CAV)").arg(n));
            // The next CCI search starts at this CAV.
            from = cav;
        } else {
            // A characteristic without value: the next one is searched after it.
            from = cci + 1;
        }
    }

    if (const int pat = g.find(0, QStringLiteral("PAT")); pat >= 0)
        g.text(QStringLiteral("PAT"), g.at(pat, 1, 0).trimmed(), QStringLiteral("Afrekenpartij (PAT)"));
    if (const int pri = g.find(0, QStringLiteral("PRI"), QStringLiteral("INV")); pri >= 0) {
        // The price is stored as exact decimal text, or "0" when component 1 is not a number.
        // PRICEUNIT is set to 1 only when there is an invoice price.
        g.row.insert(QStringLiteral("PRICE"), amountIn(g.at(pri, 1, 1), QStringLiteral("Prijs (PRI INV)")));
        g.code(QStringLiteral("PRICECONDITIONCODE"), g.at(pri, 1, 3));
        g.row.insert(QStringLiteral("PRICEUNIT"), 1);
    }
    if (const int pri = g.find(0, QStringLiteral("PRI"), QStringLiteral("AAE")); pri >= 0)
        g.row.insert(QStringLiteral("PRICE_RETAIL"), amountIn(g.at(pri, 1, 1), QStringLiteral("Consumentenprijs (PRI AAE)")));
    if (const int cux = g.find(0, QStringLiteral("CUX")); cux >= 0)
        g.text(QStringLiteral("CUX"), g.at(cux, 1, 1), QStringLiteral("Valuta (CUX)"));

    // A package and what belongs to it: the measures and marking up to the next package.
    const QStringList toNextPac{QStringLiteral("PAC")};
    auto measure = [&](int pac, const char* which, const char* column) {
        // The qualifier text, such as "AAE++1", is matched as a substring between this PAC and the
        // next. The value comes from element 3, component 1 and must be a whole number.
        if (const int mea = g.find(pac, QStringLiteral("MEA"), QLatin1String(which), toNextPac); mea >= 0)
            g.code(QLatin1String(column), g.at(mea, 3, 1));
    };
    auto marking = [&](int pac, const char* column, const char* typeColumn, const char* caption) {
        // Only the first PCI before the next PAC is read: its text from element 2 and its type
        // code from element 4.
        if (const int pci = g.find(pac, QStringLiteral("PCI"), std::nullopt, toNextPac); pci >= 0) {
            g.text(QLatin1String(column), g.at(pci, 2, 0), QLatin1String(caption));
            g.code(QLatin1String(typeColumn), g.at(pci, 4, 0));
        }
    };
    // The two PACs are told apart by ":VBN" and ":EF" in their text. The first fills the FUST
    // columns and the second the TROLLEY columns, each with the measures that follow it.
    if (const int pac = g.find(0, QStringLiteral("PAC"), QStringLiteral(":VBN")); pac >= 0) {
        g.code(QStringLiteral("FUSTCODE"), g.at(pac, 3, 0));
        measure(pac, "AAE++1", "UNITSPERFUST");
        measure(pac, "AAE++2", "BUNCHESPERFUST");
        marking(pac, "FUSTMARKING", "FUSTMARKINGTYPE", "Fustmarkering (PCI)");
    }
    if (const int pac = g.find(0, QStringLiteral("PAC"), QStringLiteral(":EF")); pac >= 0) {
        g.code(QStringLiteral("PACKAGEMODE"), g.at(pac, 2, 1), kSmallintMax);
        g.code(QStringLiteral("TROLLEYCODE"), g.at(pac, 3, 0));
        measure(pac, "AAE++1", "UNITSPERTROLLEY");
        measure(pac, "AAE++4", "LAYERSPERTROLLEY");
        marking(pac, "TROLLEYMARKING", "TROLLEYMARKINGTYPE", "Karmarkering (PCI)");
    }

    // ReadOrderParty and ReadPartyContact.
    const QStringList toNadOrLin{QStringLiteral("NAD")};
    auto contact = [&](int start, int n, const QString& q) -> int {
        // A contact is a CTA IC after start and before the next NAD. Only NAD is needed as a stop,
        // because a group never holds a second LIN.
        const int cta = g.find(start, QStringLiteral("CTA"), QStringLiteral("IC"), toNadOrLin);
        if (cta < 0)
            return -1;
        g.text(QStringLiteral("CONTACT%1_%2").arg(n).arg(q), g.at(cta, 2, 1).trimmed(),
               QStringLiteral("Contactpersoon %1 (CTA) van NAD %2").arg(n).arg(q));
        if (const int te = g.find(cta, QStringLiteral("COM"), QStringLiteral("TE"), toNadOrLin); te >= 0)
            g.text(QStringLiteral("TEL%1_%2").arg(n).arg(q), g.at(te, 1, 0).trimmed(),
                   QStringLiteral("Telefoon %1 (COM TE) van NAD %2").arg(n).arg(q));
        // Without a fax the contact still gets its name and phone, but -1 is returned, so no
        // second contact is read.
        const int fx = g.find(cta, QStringLiteral("COM"), QStringLiteral("FX"), toNadOrLin);
        if (fx < 0)
            return -1;
        g.text(QStringLiteral("FAX%1_%2").arg(n).arg(q), g.at(fx, 1, 0).trimmed(),
               QStringLiteral("Fax %1 (COM FX) van NAD %2").arg(n).arg(q));
        // The second contact is searched from this fax on, so it must follow the first contact's
        // COM FX.
        return fx;
    };
    const struct
    {
        const char* party;
        QStringList references;
    } parties[] = {{"BY", {QStringLiteral("ON"), QStringLiteral("AAJ"), QStringLiteral("CT")}},
                   {"DP", {}},
                   {"FO", {}},
                   {"GX", {QStringLiteral("AAG")}},
                   {"HC", {}},
                   {"MA", {}},
                   {"MF", {}},
                   {"SE", {QStringLiteral("AAG")}},
                   {"SR", {QStringLiteral("ON"), QStringLiteral("AAJ")}}};
    for (const auto& p : parties) {
        const QString q = QLatin1String(p.party);
        // Only the first NAD of each qualifier is read, and the column names are built from the
        // qualifier, e.g. EAN_DP or SR_AAJ.
        const int nad = g.findQualified(0, QStringLiteral("NAD"), q);
        if (nad < 0)
            continue;
        g.text(QStringLiteral("EAN_") + q, g.at(nad, 2, 0).trimmed(), QStringLiteral("EAN-code (NAD %1)").arg(q));
        for (const QString& r : p.references) {
            // A reference belongs to its NAD only when it comes before the next NAD.
            if (const int rff = g.findQualified(nad + 1, QStringLiteral("RFF"), r, toNextNad); rff >= 0)
                g.text(q + QLatin1Char('_') + r, g.at(rff, 1, 1).trimmed(),
                       QStringLiteral("Referentie (RFF %1) van NAD %2").arg(r, q));
        }
        if (const int fax = contact(nad, 1, q); fax >= 0)
            contact(fax, 2, q);
    }

    // Only an RCS with qualifier 999 is read, and its FTX ACB is searched from the RCS on.
    if (const int rcs = g.find(0, QStringLiteral("RCS"), QStringLiteral("999")); rcs >= 0) {
        g.text(QStringLiteral("RCS_CODE1"), g.at(rcs, 2, 0).trimmed(), QStringLiteral("Regelgeving code (RCS)"));
        g.text(QStringLiteral("RCS_VAL1"), g.at(rcs, 2, 3).trimmed(), QStringLiteral("Regelgeving waarde (RCS)"));
        if (const int ftx = g.find(rcs, QStringLiteral("FTX"), QStringLiteral("ACB")); ftx >= 0)
            g.text(QStringLiteral("RCS_FTX1"), g.at(ftx, 4, 0).trimmed(), QStringLiteral("Regelgeving tekst (FTX ACB)"));
    }

}

namespace {

// A row's sort characteristics as one text, the same whatever their order: "S20=050|S98=A1".
QString characteristicsKey(const std::function<QString(const QString&)>& value)
{
    // Slots in which both the characteristic and the value are empty are left out, so a gap
    // between filled slots does not change the key.
    QStringList pairs;
    for (int n = 1; n <= 10; ++n) {
        const QString sk = value(QStringLiteral("SK%1").arg(n)).trimmed();
        const QString v = value(QStringLiteral("SK%1VALUE").arg(n)).trimmed();
        if (!sk.isEmpty() || !v.isEmpty())
            pairs << sk + u'=' + v;
    }
    // Sorting makes the key independent of the slot each characteristic came in.
    pairs.sort();
    return pairs.join(u'|');
}

} // namespace

void OrdersReader::matchEarlierRows(QList<Line>& order, const QVariantMap& ofOrder, const QSet<qint64>& claimedRows)
{
    struct Earlier
    {
        qint64 id = 0;
        QVariant product;
        QString characteristics;
        int place = 0; // among the order's rows without line number, from 1
        bool taken = false;
    };
    QList<Earlier> earlier;
    {
        QStringList columns{QStringLiteral("ID"), QStringLiteral("PRODUCTCODE")};
        for (int n = 1; n <= 10; ++n)
            columns << QStringLiteral("SK%1").arg(n) << QStringLiteral("SK%1VALUE").arg(n);
        // Only rows without a line number are candidates, lowest ID first; that order fixes their
        // places.
        kv::db::Statement st(m_conn, QStringLiteral("SELECT %1 FROM ORDERLINES WHERE BY_ON = :ON AND DOCID = :DOC "
                                                    "AND DOCVERSION = :VER AND LINENR IS NULL ORDER BY ID")
                                         .arg(columns.join(u',')));
        st.bind(ofOrder);
        st.execute();
        int place = 0;
        while (st.next()) {
            Earlier e;
            e.id = st.value(0).asInt64();
            // The place is counted before claimed rows are skipped, so it stays the row's position
            // among all unnumbered rows of the order.
            e.place = ++place;
            if (claimedRows.contains(e.id))
                continue;
            e.product = st.value(1).asInt();
            e.characteristics = characteristicsKey([&st](const QString& column) { return st.value(column).asString(); });
            earlier << e;
        }
    }
    if (earlier.isEmpty())
        return;
    // First the same product with the same sort characteristics, then the same product, then by place: a row
    // left over goes with the line left over whose number is its place (a product the buyer corrected). Each
    // row goes with one line, earlier rows first; a line left over without one is a new row.
    const auto pass = [&](const std::function<bool(const Line&, const Earlier&)>& matches) {
        for (Line& line : order) {
            // Lines that already have a row, or are refused, take no part; each pass fills only
            // what the earlier passes left.
            if (!line.target.isNull() || !line.fault.isEmpty())
                continue;
            // Rows are tried in ID order, so the earliest free row that matches is taken.
            for (Earlier& e : earlier) {
                if (!e.taken && matches(line, e)) {
                    e.taken = true;
                    line.target = e.id;
                    break;
                }
            }
        }
    };
    const auto productOf = [](const Line& line) { return line.group.row.value(QStringLiteral("PRODUCTCODE")).toInt(); };
    pass([&](const Line& line, const Earlier& e) {
        return productOf(line) == e.product.toInt()
               && characteristicsKey([&line](const QString& column) { return line.group.row.value(column).toString(); })
                      == e.characteristics;
    });
    pass([&](const Line& line, const Earlier& e) { return productOf(line) == e.product.toInt(); });
    pass([](const Line& line, const Earlier& e) { return line.group.row.value(QStringLiteral("LINENR")).toInt() == e.place; });
}

bool OrdersReader::storedAsRead(const QList<Line>& order, const QVariantMap& ofOrder)
{
    // The order must have exactly as many stored rows as lines; an extra row left from before
    // means the order is not stored as read.
    const qint64 rows = m_conn
                            .scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE BY_ON = :ON AND DOCID = :DOC "
                                                   "AND DOCVERSION = :VER"),
                                    ofOrder)
                            .toLongLong();
    if (rows != order.size())
        return false;
    for (const Line& line : order) {
        // A line that would make a new row means the order is not yet stored.
        if (line.target.isNull())
            return false;
        // The database compares, each value as its column holds it.
        kv::db::Params params{{QStringLiteral("ID"), line.target}};
        QStringList same;
        int i = 0;
        for (auto it = line.group.row.cbegin(); it != line.group.row.cend(); ++it, ++i) {
            // IS NOT DISTINCT FROM treats two nulls as equal, so a cleared column matches a row
            // that holds null there.
            same << QStringLiteral("%1 IS NOT DISTINCT FROM :P%2").arg(it.key()).arg(i);
            params.insert(QStringLiteral("P%1").arg(i), it.value());
        }
        same.prepend(QStringLiteral("ID = :ID"));
        // Every column of the line must compare equal on that one row. Columns the reader does not
        // write, such as ACTIVE on a replaced row, are not compared.
        if (m_conn.scalar(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE %1").arg(same.join(QStringLiteral(" AND "))), params)
                .toLongLong()
            != 1)
            return false;
    }
    return true;
}

OrdersReader::OrderOutcome OrdersReader::storeOrder(const QStringList& lines, QList<Line>& order, int docVersion)
{
    const auto faulty = [&order] {
        return std::any_of(order.cbegin(), order.cend(), [](const Line& l) { return !l.fault.isEmpty(); });
    };
    // A line that cannot be stored keeps its whole order out, before anything of it is looked up or asked.
    if (faulty())
        return refuseOrder(lines, order);
    // All lines share one order number, because ReadOrders groups them by it.
    const QString on = order.first().on;
    const kv::db::Params ofOrder{{QStringLiteral("ON"), on}, {QStringLiteral("DOC"), DocID}, {QStringLiteral("VER"), docVersion}};
    // The row each line replaces: its own by line number, else one of the rows of the order stored before line
    // numbers were kept (matchEarlierRows), each once.
    QSet<qint64> claimed;
    int replacing = 0;
    for (auto it = order.begin(); it != order.end(); ++it) {
        kv::db::Params params = ofOrder;
        // LINENR is always in the row, since readGroups sets it.
        params.insert(QStringLiteral("LIN"), it->group.row.value(QStringLiteral("LINENR")));
        // When several rows share a line number, the one with the lowest ID is replaced and the
        // others remain.
        const QVariant id = m_conn.scalar(QStringLiteral("SELECT FIRST 1 ID FROM ORDERLINES WHERE BY_ON = :ON AND DOCID = :DOC "
                                                         "AND DOCVERSION = :VER AND LINENR = :LIN ORDER BY ID"),
                                          params);
        if (!id.isNull()) {
            it->target = id;
            claimed.insert(id.toLongLong());
        }
    }
    // Lines still without a row try the unnumbered rows left from earlier storing. claimed keeps a
    // row already taken by number from being matched again.
    matchEarlierRows(order, ofOrder, claimed);
    for (auto it = order.begin(); it != order.end(); ++it) {
        Group& g = it->group;
        // A new row needs its order date.
        if (it->target.isNull() && g.row.value(QStringLiteral("ORDERDTM")).isNull()) {
            // A new row without an order date is refused, and with it the whole order just below.
            // A replaced row keeps its stored date when the message has none.
            refuse(lines, *it, QStringLiteral("geen orderdatum (DTM 137)"));
            continue;
        }
        // Only a new row is set active; an update leaves the stored ACTIVE value as it is.
        if (it->target.isNull())
            g.row.insert(QStringLiteral("\"ACTIVE\""), 1);
        else
            ++replacing;
    }
    if (faulty())
        return refuseOrder(lines, order);
    // Stored before just as it comes now: nothing to replace, nothing to ask.
    if (replacing == int(order.size()) && storedAsRead(order, ofOrder)) {
        if (memo)
            memo(QStringLiteral("Order %1 van bericht %2 versie %3 staat al zo in uw order lijst\r\n").arg(on, DocID).arg(docVersion));
        // AlreadyStored adds nothing to StoredLines or WrittenRows and asks the user nothing.
        return OrderOutcome::AlreadyStored;
    }
    if (replacing > 0) {
        // The question is asked once per order, even when only some of its lines replace rows.
        const QString question =
            kv::texts::format(QStringLiteral("Order %s van bericht %s versie %d bestaat reeds in uw order lijst\r\n"
                                             "Klik Ok om de ordergegevens te overschrijven met het ontvangen orderbericht\r\n"
                                             "of klik Cancel/Annuleer om af te breken"),
                              {on, DocID, docVersion});
        // Cancel returns before the savepoint, so nothing of this order is written, and ReadOrders
        // then stops reading.
        if (!dialogs().confirm(question))
            return OrderOutcome::Cancelled;
    }

    // All rows of the order or none: a failure takes back what was written of it.
    QList<qint64> written;
    // The savepoint lets this order be taken back alone, without losing the orders written before
    // it in the transaction.
    m_conn.execute(QStringLiteral("SAVEPOINT ORDER_LINES"));
    try {
        for (const Line& line : std::as_const(order)) {
            // The column names are the program's own; every value is bound.
            kv::db::Params params;
            QStringList columns;
            int i = 0;
            // Columns and parameters are numbered in the row's key order, so :P0 belongs to the
            // first column name.
            for (auto it = line.group.row.cbegin(); it != line.group.row.cend(); ++it, ++i) {
                columns << it.key();
                params.insert(QStringLiteral("P%1").arg(i), it.value());
            }
            if (line.target.isNull()) {
                QStringList names;
                for (int k = 0; k < columns.size(); ++k)
                    names << QStringLiteral(":P%1").arg(k);
                // RETURNING ID gives the new row's ID, which goes into WrittenRows together with
                // the IDs of replaced rows.
                written << m_conn
                               .scalar(QStringLiteral("INSERT INTO ORDERLINES (%1) VALUES (%2) RETURNING ID")
                                           .arg(columns.join(u','), names.join(u',')),
                                       params)
                               .toLongLong();
            } else {
                QStringList sets;
                for (int k = 0; k < columns.size(); ++k)
                    sets << QStringLiteral("%1 = :P%2").arg(columns.at(k)).arg(k);
                params.insert(QStringLiteral("ID"), line.target);
                // Only the columns in the row are set; columns that code() left out, or that were
                // never read, keep their stored value.
                m_conn.execute(QStringLiteral("UPDATE ORDERLINES SET %1 WHERE ID = :ID").arg(sets.join(u',')), params);
                written << line.target.toLongLong();
            }
        }
        m_conn.execute(QStringLiteral("RELEASE SAVEPOINT ORDER_LINES"));
    } catch (...) {
        try {
            // Takes back all of the order's writes and drops the savepoint; the exception then
            // goes on to ReadOrders.
            m_conn.execute(QStringLiteral("ROLLBACK TO SAVEPOINT ORDER_LINES"));
            m_conn.execute(QStringLiteral("RELEASE SAVEPOINT ORDER_LINES"));
        } catch (const std::exception&) {
            // The connection is gone: nothing of the order was committed.
        }
        throw;
    }
    // Each stored order is committed here, which is why the memo and the stop after a message can
    // call it stored.
    m_conn.commitRetaining();
    // WrittenRows collects, in order, the IDs of inserted and updated rows over the whole call.
    WrittenRows << written;
    StoredLines += int(order.size());
    m_storedOrders << QStringLiteral("order %1 van bericht %2 (%3)")
                          .arg(on, DocID, order.size() == 1 ? QStringLiteral("1 orderregel")
                                                            : QStringLiteral("%1 orderregels").arg(order.size()));
    // Said only when rows were overwritten. Example: 3 lines with 2 replacing gives "2 orderregels
    // overschreven, 1 toegevoegd".
    if (memo && replacing > 0)
        memo(QStringLiteral("Order %1 van bericht %2 versie %3: %4 overschreven, %5 toegevoegd\r\n")
                 .arg(on, DocID)
                 .arg(docVersion)
                 .arg(replacing == 1 ? QStringLiteral("1 orderregel") : QStringLiteral("%1 orderregels").arg(replacing))
                 .arg(order.size() - replacing));
    // Stored as the database can hold it; the memo names the line.
    for (const Line& line : std::as_const(order)) {
        QStringList texts;
        // Only the row's string values go to replacedTextNote, and an empty note means nothing is
        // said.
        for (const QVariant& value : std::as_const(line.group.row))
            if (value.typeId() == QMetaType::QString)
                texts << value.toString();
        const QString note = kv::replacedTextNote(QStringLiteral("Bericht %1, orderregel %2 (segment %3)")
                                                      .arg(DocID, GetSegmentElement(lines.at(line.lin), 1, 0).trimmed(),
                                                           QString::number(line.lin + 1)),
                                                  texts);
        if (!note.isEmpty() && memo)
            memo(note + QStringLiteral("\r\n"));
    }
    return OrderOutcome::Stored;
}

// ---- Code texts

QString QtyUnitText(int code)
{
    // An unknown unit code gives an empty text.
    switch (code) {
    case 1: return QStringLiteral("stuks");
    case 2: return QStringLiteral("bos");
    case 3: return QStringLiteral("fust");
    case 4: return QStringLiteral("laag");
    case 5: return QStringLiteral("kar");
    default: return {};
    }
}

QString TrolleyCodeText(int code)
{
    // An unknown code reads "Onbekend"; 0 has its own text, and 10 is listed after 3.
    switch (code) {
    case 0: return QStringLiteral("Losse planten");
    case 1: return QStringLiteral("Stapelwagen");
    case 2: return QStringLiteral("DC met CC-RFID");
    case 3: return QStringLiteral("Euro container");
    case 10: return QStringLiteral("DC zonder CC-RFID");
    default: return QStringLiteral("Onbekend");
    }
}

QString PackageModeText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Los");
    case 2: return QStringLiteral("Gestapeld");
    case 3: return QStringLiteral("Gestapeld met dozen er boven");
    case 4: return QStringLiteral("Los met dozen er boven");
    case 5: return QStringLiteral("Los met plant er boven");
    default: return {};
    }
}

QString MarkingTypeText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("2 van 5");
    case 2: return QStringLiteral("EAN13");
    case 3: return QStringLiteral("EAN128");
    case 4: return QStringLiteral("Code 39");
    case 5: return QStringLiteral("Normale tekst");
    default: return {};
    }
}

// The lookup uses the trimmed code, but an unknown code is returned as given, blanks included.
QString PatText(const QString& code)
{
    static const QMap<QString, QString> texts{{QStringLiteral("VBA"), QStringLiteral("Aalsmeer")},
                                              {QStringLiteral("AI2"), QStringLiteral("Agri Inter Incasso")},
                                              {QStringLiteral("PLE"), QStringLiteral("Plantion Ede")},
                                              {QStringLiteral("PLB"), QStringLiteral("Plantion Bemmel")},
                                              {QStringLiteral("PLU"), QStringLiteral("Plantion Utrecht")},
                                              {QStringLiteral("FLA"), QStringLiteral("Rijnsburg")},
                                              {QStringLiteral("BVH"), QStringLiteral("Naaldwijk")}};
    return texts.value(code.trimmed(), code);
}

QString PriceConditionText(int code)
{
    // Any code not listed reads "onbekend", in lower case, unlike TrolleyCodeText.
    switch (code) {
    case 14: return QStringLiteral("Af tuin");
    case 32: return QStringLiteral("Af FloraHolland vestiging Aalsmeer NL");
    case 33: return QStringLiteral("Af FloraHolland vestiging Naaldwijk NL");
    case 34: return QStringLiteral("Af FloraHolland vestiging Rijnsburg NL");
    case 35: return QStringLiteral("Af FloraHolland vestiging Bleiswijk NL");
    case 36: return QStringLiteral("Af FloraHolland vestiging Venlo NL");
    case 37: return QStringLiteral("Af FloraHolland vestiging Eelde NL");
    case 38: return QStringLiteral("Af Plantion loc. Bemmel NL");
    case 39: return QStringLiteral("Af Plantion loc. Utrecht NL");
    case 40: return QStringLiteral("Af Boskoop NL");
    case 41: return QStringLiteral("Af Landgard/Herongen DE");
    case 42: return QStringLiteral("Af Landgard/Lullingen DE");
    case 43: return QStringLiteral("Af vestiging koper");
    case 44: return QStringLiteral("Af Plantion loc. Ede NL");
    case 45: return QStringLiteral("Af Tradepark Bremen DE");
    case 46: return QStringLiteral("Af veiling Rhein Maas Herongen DE");
    default: return QStringLiteral("onbekend");
    }
}

// Codes 3 and 5 match QtyUnitText's "fust" and "kar": for example, 4 fust at 50 units per fust
// gives 200. Any other unit code returns qty as it is.
double TotalUnits(double qty, int qtyUnitCode, double unitsPerFust, double unitsPerTrolley)
{
    if (qtyUnitCode == 3)
        return qty * unitsPerFust;
    if (qtyUnitCode == 5)
        return qty * unitsPerTrolley;
    return qty;
}

} // namespace kv::messaging
