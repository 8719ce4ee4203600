#include "messaging/orderspostbus.h"
#include "platform/filefailure.h"

#include "messaging/eabreceiving.h"
#include "messaging/edifactsegments.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/mail/mimemessage.h"
#include "platform/messagetexts.h"
#include "platform/progress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kv::messaging {

namespace {

// The GLN an order line's text column holds as the number the code lists keep it as: the text is the number
// written out (no leading zero; trailing blanks as the text comparison ignores them), else null. Compared with the
// code lists' number column, the engine finds the company or location by its key instead of reading the list.
QString glnOfText(const char* column)
{
    return QStringLiteral("IIF(TRIM(TRAILING FROM %1) SIMILAR TO '[1-9][0-9]{0,17}', CAST(TRIM(TRAILING FROM %1) AS BIGINT), NULL)")
        .arg(QLatin1String(column));
}

const QString kOrderLinesSql =
    QStringLiteral("SELECT O.*, P.PRODUCTNAAM, A.ABVOLGNR, A.IDSCHED, L.LISTDESCR, E.COMPANY_NAME, E.FHNR, E.PLANTIONNR, "
                   "(SELECT FIRST 1 N.LOCNAME FROM EANLOCNRS N WHERE N.EANLOC = %1) AS LOCNAME "
                   "FROM ORDERLINES O "
                   "LEFT JOIN PRODUCTCODES P ON P.PRODUCTCODE = O.PRODUCTCODE "
                   "LEFT JOIN AVBRIEVEN A ON A.ID = O.IDAVB "
                   "LEFT JOIN AVBLISTMASTER L ON L.ID = A.IDSCHED "
                   "LEFT JOIN EANCOMNRS E ON E.EAN = %2")
        .arg(glnOfText("O.EAN_DP"), glnOfText("O.EAN_BY"));

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Bestand %1 kan niet worden gelezen: %2")
                                     .arg(QDir::toNativeSeparators(path), kv::fileReadFailure(path, file))
                                     .toStdString());
    QString text = DecodeEdifact(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The number of the first message of lines (its BGM), or empty.
QString firstMessageNumber(const QStringList& lines)
{
    const int bgm = FindSegment(lines, 0, QStringLiteral("BGM"));
    const QString number = bgm >= 0 ? GetSegmentElement(lines.at(bgm), 2, 0).trimmed() : QString();
    return number == kAbsent ? QString() : number;
}

double totalUnitsOf(const kv::db::Record& r)
{
    return TotalUnits(r.value(QStringLiteral("QTY")).asDouble(), r.value(QStringLiteral("QTYUNITCODE")).asInt(),
                      r.value(QStringLiteral("UNITSPERFUST")).asDouble(), r.value(QStringLiteral("UNITSPERTROLLEY")).asDouble());
}

QVariant daysDue(const kv::db::Record& r, const char* field)
{
    const QDateTime when = r.value(QLatin1String(field)).asDateTime();
    if (!when.isValid())
        return {};
    return double(QDateTime::currentDateTime().msecsTo(when)) / (24.0 * 3600 * 1000);
}

} // namespace

int VestigingOfOrderLine(const QString& pat, const QString& locName)
{
    const QString p = pat.trimmed();
    if (p == u"VBA")
        return 1;
    if (p == u"PLE" || p == u"PLB" || p == u"PLU")
        return 6;
    if (p == u"FLA" || p == u"BVH")
        return 2;
    const QString loc = locName.toUpper();
    if (loc.contains(QLatin1String("AALSMEER")))
        return 1;
    if (loc.contains(QLatin1String("NAALDWIJK")) || loc.contains(QLatin1String("NAALDWYK")))
        return 2;
    return -1;
}

bool OrderLinesMakeOneNote(const QList<SelectedOrderLine>& rows)
{
    if (rows.isEmpty())
        return false;
    const SelectedOrderLine& ref = rows.first();
    for (const SelectedOrderLine& row : rows) {
        if (!row.active)
            return false;
        if (&row == &ref)
            continue;
        if (row.pat.trimmed() != ref.pat.trimmed() || row.locName.trimmed() != ref.locName.trimmed()
            || row.eanBy.trimmed() != ref.eanBy.trimmed())
            return false;
        if (row.delivery.isValid() != ref.delivery.isValid())
            return false;
        if (ref.delivery.isValid() && std::abs(ref.delivery.secsTo(row.delivery)) / 3600 > 6)
            return false;
    }
    return true;
}

QString OrderSelectionRefusal()
{
    return QStringLiteral("Alleen van actieve orders afkomstig van gelijke veiling(condities), koper en met gelijke "
                          "leverdatum kan een aavoerbrief gemaakt worden.\r\nBij verschillen hierin dient u een order "
                          "tegelijk te selecteren.");
}

QString OrdersLockedText(const kv::db::DbError& error)
{
    QString users = error.lockHolders().isEmpty() ? QStringLiteral("onbekend") : error.lockHolders().join(QStringLiteral(", "));
    users.truncate(100);
    return QStringLiteral("Orders tabellen gelocked door andere gebruiker:\r\n    ") + users + QStringLiteral("\r\n")
           + QStringLiteral("kan geen Order gegevens verwerken.");
}

int AutoSendReceiveInterval(int option)
{
    return option > 0 ? option * 60000 : 0;
}

OrdersPostbus::OrdersPostbus(kv::db::Connection& conn, std::function<MailboxSettings()> settings, const QString& dbaseFolder)
    : EDIPostbus(std::move(settings), QDir(dbaseFolder).filePath(QStringLiteral("ontvangen-orders.uidl"))),
      OrdersFolder(QDir(dbaseFolder).filePath(QStringLiteral("Orders"))), m_conn(conn),
      m_orderLines(std::make_unique<kv::db::Dataset>(conn)), m_reader(conn)
{
    QDir().mkpath(OrdersFolder);
    kv::db::Dataset& v = *m_orderLines;
    v.setSql(kOrderLinesSql);
    v.setUpdateTable(QStringLiteral("ORDERLINES"));
    v.setKeyFields({QStringLiteral("ID")});
    v.setOrderBy(QStringLiteral("ID"));
    v.addCalculatedField(QStringLiteral("TotalUnits"), kv::db::ColumnType::Float,
                         [](const kv::db::Record& r) { return QVariant(totalUnitsOf(r)); });
    v.addCalculatedField(QStringLiteral("TotalPrice"), kv::db::ColumnType::Float, [](const kv::db::Record& r) {
        return QVariant(totalUnitsOf(r) * r.value(QStringLiteral("PRICE")).asDouble());
    });
    v.addCalculatedField(QStringLiteral("OrderDaysDue"), kv::db::ColumnType::Float,
                         [](const kv::db::Record& r) { return daysDue(r, "ORDERDTM"); });
    v.addCalculatedField(QStringLiteral("DelivDaysDue"), kv::db::ColumnType::Float,
                         [](const kv::db::Record& r) { return daysDue(r, "DELIVERYDTM"); });

    m_reader.memo = [this](const QString& text) { memo(text); };
    // Between two messages the windows paint and Stop is heard.
    m_reader.afterMessage = [this] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        return StopRequested.load();
    };
}

OrdersPostbus::~OrdersPostbus() = default;

void OrdersPostbus::memo(const QString& text)
{
    if (view())
        view()->appendMemoInfo(text);
}

void OrdersPostbus::ResetGenerator()
{
    const qint64 highest = m_conn.scalar(QStringLiteral("SELECT MAX(ID) FROM ORDERLINES")).toLongLong();
    const qint64 current =
        m_conn.scalar(QStringLiteral("SELECT GEN_ID(ORDERLINES_ID_GEN, 0) FROM RDB$DATABASE")).toLongLong();
    // Never lower: another workstation may have taken numbers since.
    if (current < highest + 1) {
        // A number of our own, not outside text.
        m_conn.execute(QStringLiteral("SET GENERATOR ORDERLINES_ID_GEN TO %1").arg(highest + 1));
        m_conn.commitRetaining();
    }
}

void OrdersPostbus::OpenOrderLines()
{
    if (m_orderLines->isActive())
        m_orderLines->close();
    m_orderLines->open();
}

void OrdersPostbus::CloseOrderLines()
{
    if (!m_orderLines->isActive())
        return;
    m_orderLines->checkBrowseMode();
    m_orderLines->close();
}

kv::core::messaging::OrderLineFields OrdersPostbus::orderLineFields(qint64 id)
{
    kv::db::Dataset q(m_conn);
    q.setSql(QStringLiteral("SELECT ID, PRODUCTCODE, FUSTCODE, UNITSPERFUST, QTY, QTYUNITCODE, ORDERDTM, DELIVERYDTM, "
                            "UNITSPERTROLLEY, SK1, SK2, SK3, SK4, SK5, SK6, SK7, SK8, SK9, SK10, SK1VALUE, SK2VALUE, "
                            "SK3VALUE, SK4VALUE, SK5VALUE, SK6VALUE, SK7VALUE, SK8VALUE, SK9VALUE, SK10VALUE, BY_ON, "
                            "SR_ON, PRICE FROM ORDERLINES WHERE ID = :SELECTID"));
    q.setParam(QStringLiteral("SELECTID"), id);
    q.setReadOnly(true);
    q.open();
    kv::core::messaging::OrderLineFields f;
    if (q.isEmpty())
        return f;
    auto text = [&q](const QString& name) { return q.value(name).toString(); };
    auto number = [&q](const char* name) { return q.value(QLatin1String(name)).toDouble(); };
    f.id = q.value(QStringLiteral("ID")).toLongLong();
    f.productCode = text(QStringLiteral("PRODUCTCODE"));
    f.fustCode = text(QStringLiteral("FUSTCODE"));
    f.unitsPerFust = number("UNITSPERFUST");
    f.unitsPerTrolley = number("UNITSPERTROLLEY");
    for (int k = 0; k < 10; ++k) {
        f.sk[k] = text(QStringLiteral("SK%1").arg(k + 1)).trimmed();
        f.skValue[k] = text(QStringLiteral("SK%1VALUE").arg(k + 1)).trimmed();
    }
    f.byOn = text(QStringLiteral("BY_ON"));
    f.srOn = text(QStringLiteral("SR_ON"));
    f.price = number("PRICE");
    f.totalUnits = TotalUnits(number("QTY"), q.value(QStringLiteral("QTYUNITCODE")).toInt(), f.unitsPerFust, f.unitsPerTrolley);
    q.close();
    return f;
}

SelectedOrderLine OrdersPostbus::lineAt(int row) const
{
    const kv::db::Dataset& v = *m_orderLines;
    SelectedOrderLine line;
    if (!v.isActive() || row < 0 || row >= v.recordCount())
        return line;
    auto value = [&](const char* name) { return v.rowValue(row, v.fieldIndex(QLatin1String(name))); };
    line.id = value("ID").toLongLong();
    line.active = value("ACTIVE").toInt() != 0;
    line.pat = value("PAT").toString().trimmed();
    line.locName = value("LOCNAME").toString().trimmed();
    line.eanBy = value("EAN_BY").toString().trimmed();
    line.delivery = value("DELIVERYDTM").toDateTime();
    return line;
}

SelectedOrderLine OrdersPostbus::currentLine() const
{
    return lineAt(m_orderLines->recNo() - 1);
}

qint64 OrdersPostbus::linkedNote() const
{
    return m_orderLines->isActive() && !m_orderLines->isEmpty() ? m_orderLines->value(QStringLiteral("IDAVB")).toLongLong() : 0;
}

qint64 OrdersPostbus::linkedList() const
{
    return m_orderLines->isActive() && !m_orderLines->isEmpty() ? m_orderLines->value(QStringLiteral("IDSCHED")).toLongLong() : 0;
}

QString OrdersPostbus::partyName(const QString& ean, bool location)
{
    // By key: only a GLN written out as the number the code lists keep names one.
    static const QRegularExpression number(QStringLiteral("^[1-9][0-9]{0,17}$"));
    const QString e = ean.trimmed();
    if (!number.match(e).hasMatch())
        return {};
    const kv::db::Params key{{QStringLiteral("E"), e.toLongLong()}};
    const QVariant name =
        location ? m_conn.scalar(QStringLiteral("SELECT FIRST 1 LOCNAME FROM EANLOCNRS WHERE EANLOC = :E"), key)
                 : m_conn.scalar(QStringLiteral("SELECT FIRST 1 COMPANY_NAME FROM EANCOMNRS WHERE EAN = :E"), key);
    return name.toString().trimmed();
}

void OrdersPostbus::Decouple()
{
    const qint64 id = currentLine().id;
    if (id <= 0)
        return;
    m_conn.execute(QStringLiteral("UPDATE ORDERLINES SET IDAVB = NULL, EABVNR = NULL, \"ACTIVE\" = 1 WHERE ID = :ID"),
                   {{QStringLiteral("ID"), id}});
    m_conn.commitRetaining();
    // Only that row is read again.
    m_orderLines->refreshRows({id});
}

void OrdersPostbus::read(const QStringList& lines, QString& errorText)
{
    m_reader.DocID.clear();
    try {
        m_reader.ReadOrders(QString(), lines, errorText);
    } catch (...) {
        DocID = m_reader.DocID;
        m_written << m_reader.WrittenRows;
        throw;
    }
    DocID = m_reader.DocID;
    m_written << m_reader.WrittenRows;
}

void OrdersPostbus::ShowWrittenLines()
{
    const QList<qint64> written = std::exchange(m_written, {});
    if (written.isEmpty())
        return;
    kv::db::Dataset& v = *m_orderLines;
    if (v.isActive()) {
        QVariantList keys;
        for (qint64 id : written)
            keys << id;
        try {
            // Only the rows written; a great many are read whole, behind a box that can stop it.
            std::unique_ptr<kv::Progress> box = dialogs().createProgress(QStringLiteral("Wacht, lezen orderregels...."));
            kv::DelayedProgress delayed(*box);
            v.refreshRows(keys, delayed);
            box->hide();
        } catch (const std::exception&) {
            // The rows are read again when the window shows them next.
        }
    }
    try {
        if (onOrdersRead)
            onOrdersRead();
    } catch (const std::exception&) {
        // Only the tab shown: the rows stand.
    }
}

void OrdersPostbus::ReadFiles(const QStringList& files)
{
    // What was written shows once the files are read, however the reading ends.
    const WrittenLinesShown shown{*this};
    QStringList sorted = files;
    sorted.sort();
    for (const QString& file : std::as_const(sorted)) {
        FileLines = readLines(file);
        EABReceiving::SplitOneLineText(FileLines);
        MessageParsed = false;
        MessageBooked = false;
        QString errorText;
        read(FileLines, errorText);
        if (m_reader.Stopped || StopRequested)
            break;
    }
    FileLines.clear();
}

bool OrdersPostbus::ReceiveMessages()
{
    m_waiting.clear();
    m_refused = 0;
    const bool received = EDIPostbus::ReceiveMessages();
    if (runSettings().readMessages)
        for (int msgNum : KeptMessages())
            m_waiting.insert(msgNum);
    return received;
}

QString OrdersPostbus::LeftUndone() const
{
    QStringList parts;
    if (const qsizetype n = m_waiting.size(); n > 0)
        parts << (n == 1 ? QStringLiteral("1 order e-mail wacht op de server")
                         : QStringLiteral("%1 order e-mails wachten op de server").arg(n));
    if (m_refused > 0)
        parts << (m_refused == 1 ? QStringLiteral("1 orderregel niet verwerkt")
                                 : QStringLiteral("%1 orderregels niet verwerkt").arg(m_refused));
    return parts.join(QStringLiteral(", "));
}

void OrdersPostbus::ProcessMessage(int msgNum, const kv::mail::ReceivedMail& header)
{
    const QString subject = header.subject.toUpper();
    if (!subject.contains(QLatin1String("ORDERS")) && !subject.contains(QLatin1String("ORDRSP")))
        return;
    DocID.clear();
    // What was written shows once the mail is read, however the reading ends.
    const WrittenLinesShown shown{*this};
    AddInfo(QStringLiteral("Ophalen Floricode ORDER berichten..."));
    // A mail that cannot be fetched stays on the server.
    kv::mail::ReceivedMail mail;
    try {
        mail = RetrieveMessage(msgNum);
    } catch (...) {
        m_waiting.insert(msgNum);
        throw;
    }
    QDir().mkpath(OrdersFolder);
    SetAsideOtherAttachments(msgNum, mail, OrdersFolder, QStringLiteral("Orders"));
    // Every text of the mail that holds EDIFACT is kept and read; the mail leaves the server only when all
    // of them were stored.
    bool complete = true;
    bool locked = false;
    bool cancelled = false;
    bool stopped = false;
    int stored = 0;
    QStringList savedNames;
    QStringList unreadNames;
    for (const MailText& text : EdifactTexts(mail)) {
        QString attachment;
        LoadText(text, OrdersFolder, attachment);
        if (!text.body && attachment.isEmpty()) {
            // Not saved, so not read (its error was shown).
            complete = false;
            continue;
        }
        // A text sent as one line is read as its segments, as from a file.
        EABReceiving::SplitOneLineText(MessageLines);

        QString errorText;
        // After a Stop, or while another workstation holds the order lines, the texts after are kept, not read.
        const bool skipped = locked || stopped;
        if (skipped) {
            DocID = firstMessageNumber(MessageLines);
        } else {
            try {
                read(MessageLines, errorText);
            } catch (const kv::db::DbError& e) {
                // Nothing more of this mail is read now.
                locked = true;
                errorText = OrdersLockedText(e);
                memo(errorText + QStringLiteral("\r\n"));
                dialogs().error(errorText);
            }
            stored += m_reader.StoredLines;
            m_refused += m_reader.RefusedLines;
            cancelled = cancelled || m_reader.Cancelled;
            stopped = stopped || m_reader.Stopped;
        }
        // Every line group stored: only then may the mail leave the server.
        const bool whole = !skipped && !stopped && errorText.isEmpty() && !DocID.trimmed().isEmpty() && m_reader.FaultyLines.isEmpty()
                           && !m_reader.Cancelled;
        complete = complete && whole;

        QString name;
        if (!attachment.isEmpty()) {
            name = QFileInfo(attachment).fileName();
        } else {
            // Kept whatever its length, under a name no other text has.
            const QString reference =
                DocID.trimmed().isEmpty() ? QStringLiteral("onbekend") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))
                                          : DocID;
            name = StoreMessageText(MessageLines, OrdersFolder, EABReceiving::StoredName(reference));
        }
        if (!name.isEmpty())
            savedNames << name;
        if (skipped)
            unreadNames << (name.isEmpty() ? QStringLiteral("(niet opgeslagen)") : name);
    }
    const QString savedName = savedNames.join(QStringLiteral(", "));
    MessageParsed = complete;
    MessageBooked = complete;
    MessageBookedInPart = complete || stored > 0;
    if (complete) {
        FinishServerMessage(true, true, msgNum, savedName, QStringLiteral("\"EDIbulb\""), QStringLiteral("EDIbulb"), QString());
        // Its text could not be kept on disk: it stays.
        if (textSaveFailed() && !runSettings().popNoDelete)
            m_waiting.insert(msgNum);
        return;
    }
    // Whatever becomes of it below, the mail stays on the server.
    m_waiting.insert(msgNum);
    QString kept;
    if (savedNames.size() == 1)
        kept = QStringLiteral("; de tekst is bewaard in de map Orders als ") + savedName;
    else if (savedNames.size() > 1)
        kept = QStringLiteral("; de teksten zijn bewaard in de map Orders als ") + savedName;
    const QString unread =
        unreadNames.isEmpty() ? QString() : QStringLiteral("; niet gelezen: ") + unreadNames.join(QStringLiteral(", "));
    auto stays = [&](const QString& text) {
        AddInfo(text);
        memo(text + QStringLiteral("\r\n"));
    };
    if (cancelled) {
        // Whether existing order lines may be replaced is asked again: the mail is offered again, and the
        // next run by hand asks.
        stays((unattended() ? QStringLiteral("Order e-mail %1 blijft op de server: bestaande orders worden alleen na uw akkoord "
                                             "overschreven (zenden/ontvangen met de hand)")
                            : QStringLiteral("Order e-mail %1 blijft op de server: een bestaande order is niet overschreven; "
                                             "zenden/ontvangen met de hand biedt de e-mail opnieuw aan"))
                  .arg(msgNum)
              + unread + kept);
        return;
    }
    if (stopped) {
        // Stopped between two messages: each order read is stored whole; the mail is read again by a next run.
        stays(QStringLiteral("Order e-mail %1 blijft op de server: het lezen is gestopt").arg(msgNum) + unread + kept);
        return;
    }
    if (locked && stored == 0) {
        // Nothing of it was stored: the next run reads it again.
        stays(QStringLiteral("Order e-mail %1 blijft op de server voor een volgende poging").arg(msgNum) + unread + kept);
        return;
    }
    // Not all of it was stored: it stays on the server and is not read again by itself.
    KeepMessage(msgNum, QStringLiteral("Order e-mail %1 is niet geheel verwerkt en blijft op de server").arg(msgNum) + unread + kept);
}

} // namespace kv::messaging
