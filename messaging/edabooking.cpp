/*
 * Books an EDA settlement message, held in EDAState, into the notes and lots of the database. For
 * each message lot, BookEDA calls bookOne, which matches the lot to a note and checks it.
 * overAuction lets the user pick a lot for one that was not found. bookLot then joins planLot
 * (reading, asking and computing) with writeLot (writing under a savepoint); BookLot books a
 * single lot on its own. A Run caches prepared statements, notes and buyers for one run, and
 * m_pending and m_inLot decide when settle may commit, which the Boxes wrapper does before every
 * box. Each booked lot is recorded as a part of the message so that a stopped run, or another
 * workstation reading the same message, does not book it twice.
 */
#include "messaging/edabooking.h"

#include "core/codes/codevalues.h"
#include "core/dmod/aflevdmod.h"
#include "core/notes/noteinuse.h"
#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "core/schema/upgrade.h"
#include "core/settings/deliverysettings.h"
#include "messaging/edipostbus.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/messagetexts.h"
#include "platform/progress.h"
#include "platform/text/cp1252.h"

#include <QDir>
#include <QScopeGuard>

#include <cmath>
#include <stdexcept>

namespace kv::messaging {

namespace {

// Line ending used in memo text and messages; memoLines also accepts a lone CR or LF when reading.
const QString kCrLf = QStringLiteral("\r\n");

// One purchase row per accepted buyer; writeLot binds every parameter, with NULL for an unknown
// unit, date or time.
const char* const kInsertAankoop =
    "INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, AANTAL, PRIJS, PRIJSEENHEID, AANTALEENHEID, VEILDATUM, VEILTIJD, "
    "TOTAANTAL, TOTPRIJS, PRODUCTTYPE, KOOPTYPEINDEX, KOPEREAN, KOPERNAAM) VALUES (:IDPARTIJ, :KOPERNR, :AANTAL, "
    ":PRIJS, :PRIJSEENHEID, :AANTALEENHEID, :VEILDATUM, :VEILTIJD, :TOTAANTAL, :TOTPRIJS, :PRODUCTTYPE, "
    ":KOOPTYPEINDEX, :KOPEREAN, :KOPERNAAM)";

// Dates in messages as dd-MM-yyyy; an invalid date gives an empty string, so a missing date shows
// blank instead of a bogus value.
QString ddmmyyyy(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString();
}

// The unit digit of a unit text, or nullopt.
std::optional<int> unitDigit(const QString& unit)
{
    // Only an ASCII digit in the first position counts: isDigit also accepts digits of other
    // scripts, which the second test rejects. An empty text or one starting with a letter gives
    // nullopt.
    if (unit.isEmpty() || !unit.at(0).isDigit() || unit.at(0).unicode() > u'9')
        return std::nullopt;
    return unit.at(0).unicode() - u'0';
}

// Splits a stored memo into lines, accepting CRLF, CR or LF as a break; the one empty element a
// final break leaves is dropped, so "a\r\nb\r\n" gives {a, b}, and an empty text gives no lines.
QStringList memoLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    // CRLF goes first, so the lone-CR replace next does not turn each CRLF into two breaks.
    t.replace(kCrLf, QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Inverse of memoLines: every line, the last one included, ends in CRLF, so {a, b} becomes
// "a\r\nb\r\n" and reads back as {a, b}.
QString memoText(const QStringList& lines)
{
    QString t;
    for (const QString& l : lines)
        t += l + kCrLf;
    return t;
}

// Asked when a lot's settlement date and the note's sell date lie eight or more days apart;
// texts::format fills the %s and %d in order: settlement date, lot, note, auction, the note's
// date.
QString warning8Date()
{
    return QStringLiteral("Warning EDI 8\r\nVeildatum %s in dagafschrift van partij %d in aanvoerbriefnummer %s\r\n"
                          "(van %s)\r\nwijkt af van veildatum in aanvoerbrief %s.\r\n"
                          "Klik op Ok om toch te verwerken, klik op Cancel/Annuleer om te negeren.");
}

// Asked before a correction is booked on a note whose status shows an earlier correction.
QString warning8Correction()
{
    return QStringLiteral("Warning EDI 8\r\nEDA bericht bevat (prijs)correcties voor partij %d in aanvoerbriefnummer %s\r\n"
                          "(van %s)\r\nwelke reeds een of meer maal gecorrigeerd is.\r\n"
                          "Klik op Ok om toch te verwerken, klik op Cancel/Annuleer om te negeren.");
}

// Logged when that question is refused, or when an earlier refusal in the same message already
// covers the note.
QString warning8Refused()
{
    return QStringLiteral("Warning EDI 8\r\nEDA correctie bericht voor partij %d in aanvoerbriefnummer %s\r\n(van %s)\r\n"
                          "is niet verwerkt (reeds gecorrigeerd en door u afgewezen)");
}

// Shown for a buyer's quantity unit other than 1, 2 or 3; the placeholders take the unit text, the
// message file name and the location.
QString warning21()
{
    return QStringLiteral("Warning EDI 2.1\r\nKan gegevens met eenheid %s niet verwerken in AVB volgnr. %s\r\nvan  %s. \r\n"
                          "Geen partijaantallen berekend.");
}

// Two line breaks, then the standard request to report the error, appended to error boxes.
QString reportText()
{
    return kCrLf + kCrLf + texts::reportToOstrevan();
}

// What the columns hold: INTEGER quantities, NUMERIC(15,4) amounts.
constexpr qint64 kMaxQuantity = 2147483647;
// Largest magnitude a NUMERIC(15,4) column holds: 11 digits before the point and 4 after;
// kMaxQuantity above is the largest 32-bit signed integer.
constexpr double kMaxAmount = 99999999999.9999;

// Returns value unchanged or throws range_error naming the figure and the note; the range is
// symmetric, so -2147483648 is refused too. A throw during planLot ends in bookLot's failed
// handler, so the lot is not written.
qint64 checkedQuantity(qint64 value, const char* what, const QString& avbnr)
{
    if (value > kMaxQuantity || value < -kMaxQuantity)
        throw std::range_error(QStringLiteral("%1 %2 in aanvoerbrief %3 is te groot om te bewaren")
                                   .arg(QLatin1String(what))
                                   .arg(value)
                                   .arg(avbnr)
                                   .toStdString());
    return value;
}

// Same as checkedQuantity for amounts: NaN and infinity are refused as well as anything beyond
// ±99999999999.9999, and the message prints the value with four decimals.
double checkedAmount(double value, const char* what, const QString& avbnr)
{
    if (!std::isfinite(value) || std::abs(value) > kMaxAmount)
        throw std::range_error(QStringLiteral("%1 %2 in aanvoerbrief %3 is te groot om te bewaren")
                                   .arg(QLatin1String(what))
                                   .arg(value, 0, 'f', 4)
                                   .arg(avbnr)
                                   .toStdString());
    return value;
}

} // namespace

OverVeilAVBChooser::~OverVeilAVBChooser() = default;

// Fills the over-auction candidate query and returns its row count. filterIndex 0 keeps lots whose
// stored quantity deviation equals qty and is nonzero, 1 keeps any lot with a deviation, any other
// value keeps all; thisAuction limits the rows to veilingnr.
int RefreshOverVeilQuery(db::Dataset& query, int filterIndex, bool thisAuction, int veilingnr, int qty,
                         const QDate& date)
{
    // LEFT JOIN: a lot whose product code left the code list is still a candidate.
    QString sql = QStringLiteral(
        "select IDAVB, P.ID, ListDescr, Aanvoerdernr, ABvolgnr, Partijnr, JQVeilingnr, EDAQtyError, SellDate, "
        "P.ProductCode, C.ProductNaam "
        "from AVPARTIJEN P "
        "INNER JOIN AVBRIEVEN B ON (P.IDAVB = B.ID) "
        "INNER JOIN AVBLISTMASTER L ON (B.IDSCHED = L.ID) "
        "LEFT JOIN PRODUCTCODES C ON (P.PRODUCTCODE = C.PRODUCTCODE) ");
    sql += thisAuction ? QStringLiteral("where (JQVeilingnr = :VEILING) AND (Selldate BETWEEN :DATEFROM AND :DATETO) ")
                       : QStringLiteral("where (Selldate BETWEEN :DATEFROM AND :DATETO) ");
    if (filterIndex == 0)
        sql += QStringLiteral("and (EDAQtyError = :QTY) and (EDAQtyError <> 0) ");
    else if (filterIndex == 1)
        sql += QStringLiteral("and (EDAQtyError <> 0) ");
    // Sorted by list, newest sale first, then by note and lot.
    sql += QStringLiteral("order by ListDescr, SellDate DESC, ABvolgnr, Partijnr");
    // The dataset is reused between refreshes, so it is closed before its SQL changes.
    query.close();
    query.setSql(sql);
    // The window is centred on the day after date (today when date is invalid) and spans 10000
    // days each way, so in practice no lot falls out by its sell date.
    const QDate center = (date.isValid() ? date : QDate::currentDate()).addDays(1);
    query.setParam(QStringLiteral("VEILING"), veilingnr);
    query.setParam(QStringLiteral("QTY"), qty);
    query.setParam(QStringLiteral("DATEFROM"), center.addDays(-10000));
    query.setParam(QStringLiteral("DATETO"), center.addDays(10000));
    query.open();
    // The caption can only be set once the query is open and its fields exist.
    query.setDisplayLabel(QStringLiteral("LISTDESCR"), QStringLiteral("Lijst"));
    return query.recordCount();
}

// One AVBRIEVEN row as note() reads it; found stays false when the id matched no row, and then
// every other field keeps its default.
struct EDABooking::NoteRow
{
    bool found = false;
    qint64 id = 0;
    QString abvolgnr;
    QString status;
    QDate selldate;
    int veilingnr = 0;
    int productType = 0;
    int rekenEenheid = 0;
    QString listName;
};

// One AVPARTIJEN row as readLot or findLot read it; found stays false when no row matched.
struct EDABooking::LotRow
{
    bool found = false;
    qint64 id = 0;
    qint64 idavb = 0;
    int partijnr = 0;
    QString edamemo; // read for a correction or an over-auctioned lot only
    double partijprijs = 0;
    int edaqty = 0;
    int edaqtyunit = 0;
    int perBos = 0;
    int aantalPerFust = 0;
    int fustCount = 0;
    QString keurcode1, keurcode2;
};

// One settlement lot as it will be written.
struct EDABooking::LotPlan
{
    // Index into m_state.EDAs. mode is 0 for a first settlement, 1 for a correction and 2 for an
    // over-auctioned lot, and it is also written as each purchase's KOOPTYPEINDEX.
    int index = 0;
    int mode = 0;
    QString keurText;
    Target target;
    NoteRow note;
    LotRow lot;
    EDALotFacts facts;

    struct Purchase
    {
        int koper = 0; // index in Kopers
        // Unit digits parsed from the buyer's unit texts; nullopt when the text does not start
        // with a digit, written as NULL.
        std::optional<int> qtyUnit;
        std::optional<int> priceUnit;
        // The buyer's Aantal after unit conversion: as is for unit 1, times perBos for 2, times
        // aantalPerFust for 3, and 0 for any other unit.
        qint64 totAantal = 0;
        double totPrijs = 0;
        // From EANCOMNRS; 0 when the auction has no buyer-number column, the buyer is not found,
        // or the stored EAN is not a number.
        qint64 koperEan = 0;
    };
    std::vector<Purchase> purchases; // the accepted ones, in order
    // The report lines joined by memoText, written to EDAMEMO.
    QString memo;
    // The last unit warning raised for a buyer of this lot; written up to 255 characters, or as
    // NULL when empty.
    QString edaMessages;
    int qtyUnit = 0;
    qint64 edaQty = 0;
    double partijPrijs = 0;
    // Stays an invalid QVariant, written as NULL in EDAQTYERROR, unless the lot's unit is 1, 2 or
    // 3.
    QVariant qtyError;
    QString status; // the note's new STATUS; null: unchanged
};

// What a run prepares and reads once.
struct EDABooking::Run
{
    // Bound to one connection; BookEDA makes a fresh Run per message, and run() makes one lazily
    // for BookLot outside a run.
    explicit Run(db::Connection& c) : conn(c) {}
    // Prepares sql on first use and keeps it in st, so each query is prepared once per run.
    db::Statement& statement(std::unique_ptr<db::Statement>& st, const char* sql)
    {
        if (!st)
            st = std::make_unique<db::Statement>(conn, QLatin1String(sql));
        return *st;
    }
    // After a failed write the statements are made anew.
    void dropWrites()
    {
        // Only the write statements are dropped; the reads stay prepared.
        for (auto* st : {&savepoint, &release, &rollback, &deletePurchases, &insertPurchase, &updateFirst, &updateNext,
                         &updateStatus, &bookPart})
            st->reset();
    }

    db::Connection& conn;
    std::unique_ptr<db::Statement> readNote, readLot, readLotMemo, findLot, findLotMemo, purchasesOf, lotNote;
    std::unique_ptr<db::Statement> savepoint, release, rollback;
    std::unique_ptr<db::Statement> deletePurchases, insertPurchase, updateFirst, updateNext, updateStatus, bookPart;
    // One buyer select per buyer-number column, because the column name is part of the SQL text.
    QHash<QString, std::shared_ptr<db::Statement>> buyerSelects; // by buyer-number column
    // Notes read so far, by id; only found rows are kept, and bookLot updates a cached status
    // after writing it.
    QHash<qint64, NoteRow> notes;
    // The company list's buyers, by buyer-number column and number.
    struct Buyer
    {
        qint64 ean = 0;
        QString name;
    };
    // Keyed "column/number". A lookup that found no row is cached as an empty Buyer, so it is not
    // queried again.
    QHash<QString, Buyer> buyers;
};

// The booking's boxes: what the run wrote is committed before one is shown.
class EDABooking::Boxes : public ui::Dialogs
{
public:
    Boxes(EDABooking& booking, ui::Dialogs& target) : m_booking(booking), m_target(target) {}
    // Commits the pending lots before the box waits for an answer, and hides the progress box
    // until the answer comes.
    ui::Button show(const ui::Message& message) override
    {
        m_booking.settle();
        const Aside aside(m_booking.m_progress);
        return m_target.show(message);
    }
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) override
    {
        m_booking.settle();
        const Aside aside(m_booking.m_progress);
        return m_target.inputBox(caption, prompt, defaultText);
    }
    // No settle here: creating a progress box waits for no answer.
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        return m_target.createProgress(caption);
    }

private:
    // The run's box is out of the way while a question is open; its clock starts again after.
    struct Aside
    {
        // Hides the box for the life of the scope; without a running progress box (null) it does
        // nothing.
        explicit Aside(kv::Progress* p) : progress(p)
        {
            if (progress)
                progress->hide();
        }
        ~Aside()
        {
            if (progress)
                progress->show();
        }
        // Not copyable, so the box is hidden and shown again exactly once per scope.
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;
        kv::Progress* progress;
    };
    EDABooking& m_booking;
    ui::Dialogs& m_target;
};

namespace {

// The LEFT JOIN keeps a note whose list row is missing; it is still found.
const char* const kReadNote =
    "SELECT B.ABVOLGNR, B.STATUS, B.SELLDATE, B.JQVEILINGNR, B.PRODUCTTYPE, B.REKENEENHEID, L.LISTDESCR "
    "FROM AVBRIEVEN B LEFT JOIN AVBLISTMASTER L ON (L.ID = B.IDSCHED) WHERE B.ID = :ID";
// Shared column list: readLotColumns reads these by position 0 to 10, and the memo variants add
// EDAMEMO at 11.
#define KV_LOT_COLUMNS "ID, IDAVB, PARTIJNR, PARTIJPRIJS, EDAQTY, EDAQTYUNIT, PERBOS, AANTALPERFUST, FUSTCOUNT, KEURCODE1, KEURCODE2"
const char* const kReadLot = "SELECT " KV_LOT_COLUMNS " FROM AVPARTIJEN WHERE ID = :ID";
const char* const kReadLotMemo = "SELECT " KV_LOT_COLUMNS ", EDAMEMO FROM AVPARTIJEN WHERE ID = :ID";
// FIRST 1 returns a single lot even when several share the note and lot number.
const char* const kFindLot = "SELECT FIRST 1 " KV_LOT_COLUMNS " FROM AVPARTIJEN WHERE IDAVB = :A AND PARTIJNR = :P";
const char* const kFindLotMemo = "SELECT FIRST 1 " KV_LOT_COLUMNS ", EDAMEMO FROM AVPARTIJEN WHERE IDAVB = :A AND PARTIJNR = :P";
#undef KV_LOT_COLUMNS
const char* const kPurchasesOf = "SELECT KOPERNR, AANTAL, PRIJS, KOOPTYPEINDEX FROM AANKOPEN WHERE IDPARTIJ = :ID";
// Used only for a first settlement, whose purchases replace those booked before.
const char* const kDeletePurchases = "DELETE FROM AANKOPEN WHERE IDPARTIJ = :ID";
// First-settlement columns; kUpdateNext leaves the average price, total auctioned and reference
// columns as the first settlement set them.
const char* const kUpdateFirst =
    "UPDATE AVPARTIJEN SET EDAMEMO = :MEMO, EDAMESSAGES = :MSG, PARTIJPRIJS = :PRIJS, EDAAVGVEILINGPRICE = :AVG, "
    "TOTGEVEILD = :TOTGEVEILD, EDA_SERVICECODE = :ACL, EDA_REFNR_INT = :IL, EDAQTYUNIT = :UNIT, EDAQTY = :QTY, "
    "EDAQTYERROR = :QTYERR WHERE ID = :ID";
const char* const kUpdateNext =
    "UPDATE AVPARTIJEN SET EDAMEMO = :MEMO, EDAMESSAGES = :MSG, PARTIJPRIJS = :PRIJS, EDAQTYUNIT = :UNIT, EDAQTY = :QTY, "
    "EDAQTYERROR = :QTYERR WHERE ID = :ID";
const char* const kUpdateStatus = "UPDATE AVBRIEVEN SET STATUS = :S WHERE ID = :ID";
// A plain INSERT: recording a part already recorded fails with a unique violation, which writeLot
// turns into BookedElsewhere.
const char* const kBookPart = "INSERT INTO VERWERKTEEDADELEN (BERICHT, DEEL, VERWERKT) VALUES (:B, :D, CURRENT_DATE)";
// UPDATE OR INSERT … MATCHING, so the whole-message marker can be written again without an error.
const char* const kBookWhole = "UPDATE OR INSERT INTO VERWERKTEEDADELEN (BERICHT, DEEL, VERWERKT) VALUES (:B, :D, CURRENT_DATE) "
                               "MATCHING (BERICHT, DEEL)";
// The lot's part was recorded by another reading of the message (another workstation's) meanwhile.
struct BookedElsewhere : std::runtime_error
{
    // Thrown only by writeLot and caught in bookLot, where it skips the lot without counting a
    // failure.
    BookedElsewhere() : std::runtime_error("booked elsewhere") {}
};
// The parts of a message are kept as long as the received messages are.
constexpr int kBookedPartDays = 200;
// The part that stands for a message booked whole (a part's key starts with its place in the message).
constexpr char kWholeMessage[] = "*";

// Database errors carry their own message; any other exception's what() is read as local 8-bit
// text.
QString messageOf(const std::exception& e)
{
    if (const auto* dbe = dynamic_cast<const db::DbError*>(&e))
        return dbe->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

// m_dialogs is bound to the Boxes wrapper, so every box shown through it first commits the lots
// pending so far.
EDABooking::EDABooking(EDAState& state, core::AflevDMod& dmod, db::Connection& connection,
                       const core::DeliverySettings& delivery, ui::Dialogs& dialogs)
    : m_state(state), m_dmod(dmod), m_conn(connection), m_delivery(delivery),
      m_boxes(std::make_unique<Boxes>(*this, dialogs)), m_dialogs(*m_boxes)
{
}

EDABooking::~EDABooking() = default;

// Lazy for BookLot outside a run; within BookEDA the Run made there is returned.
EDABooking::Run& EDABooking::run()
{
    if (!m_run)
        m_run = std::make_unique<Run>(m_conn);
    return *m_run;
}

void EDABooking::log(const QString& line)
{
    if (m_log)
        m_log(line);
}

// When true, warnings also get a box; otherwise they are only logged. Some questions (the date
// check, the over-auction choice) are asked either way.
bool EDABooking::interactive() const
{
    return m_fromFile || m_manualErrors;
}

// Commits retaining, which keeps the transaction and its prepared statements open. It does nothing
// while a lot's savepoint is open (m_inLot) or when no lot is pending; m_booked then records that
// something reached the database.
void EDABooking::settle()
{
    if (!m_pending || m_inLot)
        return;
    m_conn.commitRetaining();
    m_pending = false;
    m_booked = true;
}

// A failing final commit takes back everything uncommitted, marks the run not OK and shows EDI 10
// with the message's first note. A failing rollback is ignored, because the commit's error is the
// one reported.
void EDABooking::settleAtEnd()
{
    try {
        settle();
    } catch (const std::exception& e) {
        // Nothing of what was not committed is booked.
        m_pending = false;
        try {
            m_conn.rollbackRetaining();
        } catch (const std::exception&) {
        }
        m_allOK = false;
        const QString first = m_state.EDAs.isEmpty() ? QString() : m_state.EDAs.first().AVBnr;
        const QString text = texts::text("EDI", 10, {first, messageOf(e)}) + QStringLiteral("\r\r") + texts::reportToOstrevan();
        log(text);
        m_dialogs.error(text);
    }
}

// Served from the run's cache when known; a note id that matched nothing is queried again on each
// call, since only found rows are cached.
EDABooking::NoteRow EDABooking::note(qint64 noteId)
{
    Run& r = run();
    auto known = r.notes.constFind(noteId);
    if (known != r.notes.cend())
        return *known;
    NoteRow n;
    db::Statement& st = r.statement(r.readNote, kReadNote);
    st.bind(QStringLiteral("ID"), noteId);
    st.execute();
    if (st.next()) {
        n.found = true;
        n.id = noteId;
        n.abvolgnr = st.value(0).asString();
        n.status = st.value(1).asString();
        n.selldate = st.value(2).asDate();
        n.veilingnr = st.value(3).asInt();
        n.productType = st.value(4).asInt();
        n.rekenEenheid = st.value(5).asInt();
        n.listName = st.value(6).asString();
    }
    st.close();
    if (n.found)
        r.notes.insert(noteId, n);
    return n;
}

namespace {

// Reads the current row of one of the lot selects into l by column position; the memo column is
// read only when the statement selected it.
template <typename Row>
void readLotColumns(db::Statement& st, bool withMemo, Row& l)
{
    l.found = true;
    l.id = st.value(0).asInt64();
    l.idavb = st.value(1).asInt64();
    l.partijnr = st.value(2).asInt();
    l.partijprijs = st.value(3).asDouble();
    l.edaqty = st.value(4).asInt();
    l.edaqtyunit = st.value(5).asInt();
    l.perBos = st.value(6).asInt();
    l.aantalPerFust = st.value(7).asInt();
    l.fustCount = st.value(8).asInt();
    l.keurcode1 = st.value(9).asString();
    l.keurcode2 = st.value(10).asString();
    if (withMemo)
        l.edamemo = st.value(11).asString();
}

} // namespace

// By lot id; found stays false when the lot is gone.
EDABooking::LotRow EDABooking::readLot(qint64 lotId, bool withMemo)
{
    Run& r = run();
    db::Statement& st = withMemo ? r.statement(r.readLotMemo, kReadLotMemo) : r.statement(r.readLot, kReadLot);
    st.bind(QStringLiteral("ID"), lotId);
    st.execute();
    LotRow l;
    if (st.next())
        readLotColumns(st, withMemo, l);
    st.close();
    return l;
}

// By note id and lot number, for a lot from the message.
EDABooking::LotRow EDABooking::findLot(qint64 noteId, int partijnr, bool withMemo)
{
    Run& r = run();
    db::Statement& st = withMemo ? r.statement(r.findLotMemo, kFindLotMemo) : r.statement(r.findLot, kFindLot);
    st.bind(QStringLiteral("A"), noteId);
    st.bind(QStringLiteral("P"), partijnr);
    st.execute();
    LotRow l;
    if (st.next())
        readLotColumns(st, withMemo, l);
    st.close();
    return l;
}

// For a lot id; an unknown lot gives the facts of empty rows, with every count 0.
EDALotFacts EDABooking::lotFacts(qint64 lotId)
{
    const LotRow l = readLot(lotId, false);
    return lotFacts(l, l.found ? note(l.idavb) : NoteRow{});
}

EDALotFacts EDABooking::lotFacts(const LotRow& l, const NoteRow& n)
{
    EDALotFacts f;
    f.keurcode1 = l.keurcode1;
    f.keurcode2 = l.keurcode2;
    f.fustCount = l.fustCount;
    // The counts scale the lot's fust count by per-fust factors from the auction code, the lot's
    // sizes and the note's calculation unit; for example 4 fust at 50 stems per fust give
    // bloemCount 200.
    f.bloemCount = l.fustCount * core::BloemenPerFust(n.veilingnr, l.aantalPerFust, l.perBos, n.rekenEenheid);
    f.bosCount = l.fustCount * core::BossenPerFust(n.veilingnr, l.aantalPerFust, l.perBos, n.rekenEenheid);
    return f;
}

// Books every lot of the message in order and returns true only when something was booked and
// nothing failed; a stopped or broken run returns whether anything was booked. Scope objects here
// end in reverse order: the progress box is hidden first, then Remember records the message while
// m_run still exists, then Close clears the run's state.
bool EDABooking::BookEDA(bool fromFile)
{
    // Another booking of the message state is under way: nothing is done.
    const EDABusy busy(m_state);
    if (!busy.engaged())
        return false;
    m_fromFile = fromFile;
    // The setting is read once per run and decides interactive().
    m_manualErrors = m_delivery.value(keys::ManualEDIErrorProcessing);
    m_booked = false;
    m_pending = false;
    m_inLot = false;
    m_allOK = true;
    m_abort = false;
    m_unfinished = false;
    m_messageKey.clear();
    m_bookedParts.clear();
    m_correctedHere.clear();
    m_refusedHere.clear();
    // A fresh Run, so no statement, note or buyer carries over from a previous message.
    m_run = std::make_unique<Run>(m_conn);
    // Declared before every early return, so each return path clears the message's part state and
    // the run, and closes the over-auction and check datasets.
    struct Close
    {
        EDABooking* b;
        ~Close()
        {
            b->m_messageKey.clear();
            b->m_bookedParts.clear();
            b->m_correctedHere.clear();
            b->m_refusedHere.clear();
            b->m_run.reset();
            b->m_dmod.tbOverveilEDApartijenQuery().close();
            b->m_dmod.CloseEDAcheck();
        }
    } close{this};

    // An auction number below 1 gives no booking; nothing is said.
    if (m_state.EDAVeilingNr < 1)
        return false;
    if (m_state.EDAAanvoerdernr.trimmed().isEmpty()) {
        // Without a supplier number the lots could be matched against another grower's notes.
        const QString text = QStringLiteral("EDA bericht zonder aanvoerdernummer (NAD+MF) ontvangen van %1;")
                                 .arg(core::VestigingFullName(m_state.EDAVestigingNr))
                             + kCrLf + QStringLiteral("geen EDA gegevens verwerkt.");
        if (interactive())
            m_dialogs.warning(text);
        log(text);
        return false;
    }
    // A settlement message is booked once: the same one again (a second mail, a file read anew) would
    // add its corrections a second time.
    const QString messageKey = m_state.EDAReference.isEmpty() ? QString() : m_state.EDASender + u'/' + m_state.EDAReference;
    // Each workstation keeps a register of its own; the database knows what any of them booked whole.
    const auto bookedWholeElsewhere = [this, &messageKey] {
        // An empty key is never looked up, so a message without a reference is never found booked
        // here.
        return !messageKey.isEmpty()
               && m_conn
                          .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BERICHT = :B AND DEEL = :D")
                                      .arg(core::schema::BookedSettlementPartsTable),
                                  {{QStringLiteral("B"), messageKey}, {QStringLiteral("D"), QString::fromLatin1(kWholeMessage)}})
                          .toInt()
                      > 0;
    };
    // Booked before by this workstation (its register) or by any workstation as a whole (the
    // database).
    if (m_bookedMessages && (m_bookedMessages->contains(messageKey) || bookedWholeElsewhere())) {
        const QString text = QStringLiteral("EDA bericht met referentie %1 van %2 is al eerder verwerkt;")
                                 .arg(m_state.EDAReference, core::VestigingFullName(m_state.EDAVestigingNr))
                             + kCrLf + QStringLiteral("het wordt niet nogmaals verwerkt.");
        if (interactive())
            m_dialogs.warning(text);
        log(text);
        return false;
    }
    // Nothing is booked that the register of booked messages could not record.
    if (m_bookedMessages && !messageKey.isEmpty() && !m_bookedMessages->save()) {
        // The register could not be saved: the booking stops before writing anything, with the
        // register's own failure text first.
        const QString text = m_bookedMessages->failure() + kCrLf + QStringLiteral("Geen EDA gegevens verwerkt.");
        if (interactive())
            m_dialogs.warning(text);
        log(text);
        return false;
    }
    // The parts of this message booked before, by a run that stopped: they are not booked again. Kept with the
    // register of booked messages: without it a message is not known again, nor are its parts.
    if (!messageKey.isEmpty() && m_bookedMessages) {
        // Parts recorded more than 200 days ago are purged first, then this message's parts are
        // read.
        m_conn.execute(QStringLiteral("DELETE FROM %1 WHERE VERWERKT < :D").arg(core::schema::BookedSettlementPartsTable),
                       {{QStringLiteral("D"), QDate::currentDate().addDays(-kBookedPartDays)}});
        db::Statement parts(m_conn, QStringLiteral("SELECT DEEL FROM %1 WHERE BERICHT = :B").arg(core::schema::BookedSettlementPartsTable));
        parts.bind(QStringLiteral("B"), messageKey);
        parts.execute();
        while (parts.next()) {
            const QString part = parts.value(0).asString();
            // Each earlier part also marks its note as corrected here, e.g. "3:123456/2" gives
            // "123456", so the correction question is not asked again for a note of which an
            // earlier reading of this message already booked a lot.
            m_bookedParts.insert(part);
            // A part's key is "place:note/lot".
            m_correctedHere.insert(part.section(u':', 1).section(u'/', 0, 0));
        }
        parts.close();
        // Set only here: without a reference or a register, parts are neither read, checked nor
        // recorded.
        m_messageKey = messageKey;
    }
    // Counts the lots an earlier run already booked, to tell the log how many are skipped.
    int partsBefore = 0;
    for (int i = 0; i < m_state.EDAs.size(); ++i)
        if (m_bookedParts.contains(partKey(i)))
            ++partsBefore;
    if (partsBefore > 0)
        log(QStringLiteral("EDA bericht met referentie %1 van %2 is eerder voor een deel verwerkt;")
                .arg(m_state.EDAReference, core::VestigingFullName(m_state.EDAVestigingNr))
            + kCrLf
            + QStringLiteral("de %1 partijen die toen zijn verwerkt, worden overgeslagen; de andere worden nu verwerkt.")
                  .arg(partsBefore));
    // Records the message once the run ended with something booked, now or before, and nothing
    // left unfinished. key refers to messageKey, which is declared earlier and so outlives this
    // object.
    struct Remember
    {
        EDABooking* b;
        const QString& key;
        bool bookedBefore;
        ~Remember()
        {
            // Processed only once every part had its turn: a stopped run leaves the rest to the next reading.
            if (!(b->m_booked || bookedBefore) || b->m_unfinished || !b->m_bookedMessages)
                return;
            // A failure stays in the register's failure(), which the mailbox checks before it goes on.
            if (!b->m_bookedMessages->add(key)) {
                // The failure is logged, and the register keeps it for the mailbox to check.
                b->log(b->m_bookedMessages->failure());
                return;
            }
            // Refused as a whole from now on, on every workstation. Its parts stay (as long as the register's
            // entries): a reading of the message started meanwhile elsewhere books none of them again.
            if (!key.isEmpty()) {
                try {
                    // The whole marker makes every later reading refuse the message; if it cannot
                    // be written, only the register of this workstation knows the message.
                    b->m_conn.execute(QString::fromLatin1(kBookWhole),
                                      {{QStringLiteral("B"), key}, {QStringLiteral("D"), QString::fromLatin1(kWholeMessage)}});
                } catch (const std::exception&) {
                    // Left for the cleanup of old parts; this workstation's register has it.
                }
            }
        }
    } remember{this, messageKey, partsBefore > 0};
    // Thousands of lots: a box that can stop the run between two notes once it takes a while.
    std::unique_ptr<kv::Progress> shown = m_dialogs.createProgress(QStringLiteral(" Moment, verwerken EDA...."));
    // One step per lot; the position is set to the lot's index before it is booked.
    shown->setRange(0, int(m_state.EDAs.size()));
    // m_progress lets Boxes hide this box while a question is open.
    kv::DelayedProgress progress(*shown);
    m_progress = &progress;
    // Clears m_progress before progress is destroyed, so Boxes never reaches a dead box.
    const auto hide = qScopeGuard([this, &progress] {
        m_progress = nullptr;
        progress.hide();
    });
    progress.show();
    const auto tellRest = [this] {
        log(QStringLiteral("Wat verwerkt is, blijft verwerkt; wordt het EDA bericht opnieuw gelezen, dan wordt de rest "
                           "verwerkt."));
    };
    try {
        // bookOne sets m_abort on an Abort answer, which also ends the loop.
        for (int i = 0; i < m_state.EDAs.size() && !m_abort; ++i) {
            // Stop comes from the progress box or from the external stop flag.
            const bool stop = progress.setPosition(double(i)) || (m_stop && m_stop->load());
            // The lots of one note follow each other: a note is booked whole or not at all.
            if (stop && (i == 0 || m_state.EDAs.at(i).AVBnr != m_state.EDAs.at(i - 1).AVBnr)) {
                // Reached only at the first lot of a note: when lots 4 and 5 share a note number
                // and Stop comes at 5, the stop waits for the next note's first lot.
                log(QStringLiteral("Verwerken EDA bericht afgebroken"));
                m_allOK = false;
                m_abort = true;
                break;
            }
            // An earlier run booked this part; skipped silently, as the log already counted it.
            if (m_bookedParts.contains(partKey(i)))
                continue;
            bookOne(i);
        }
    } catch (const std::exception& e) {
        // The lots booked before stay booked.
        m_unfinished = true;
        // m_inLot is cleared so that settleAtEnd may commit the lots booked before the failure.
        m_inLot = false;
        const QString first = m_state.EDAs.isEmpty() ? QString() : m_state.EDAs.first().AVBnr;
        const QString text = texts::text("EDI", 10, {first, messageOf(e)}) + QStringLiteral("\r\r")
                             + texts::reportToOstrevan();
        // The lots booked before the error are committed first, then the error is shown.
        settleAtEnd();
        m_dialogs.error(text);
        log(text);
        tellRest();
        // Tells whether anything was booked, not whether the run succeeded.
        return m_booked;
    }
    settleAtEnd();
    if (m_abort) {
        m_unfinished = true;
        tellRest();
        return m_booked;
    }
    // A Stop or an exception returned earlier; here every lot had its turn.
    return m_booked && m_allOK;
}

// The part's key, "index:note/lot", trimmed and cut to 40 characters; lot 3 of the message on note
// " 123456" lot "2" gives "3:123456/2".
QString EDABooking::partKey(int index) const
{
    const TEDA& eda = m_state.EDAs.at(index);
    return (QString::number(index) + u':' + eda.AVBnr.trimmed() + u'/' + eda.Partijnr.trimmed()).left(40);
}

// Asked anew for each lot, because another workstation may record the part or the whole message at
// any moment; false when no message key is kept.
bool EDABooking::bookedElsewhere(int index)
{
    if (m_messageKey.isEmpty())
        return false;
    return m_conn
               .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BERICHT = :B AND DEEL IN (:D, :W)")
                           .arg(core::schema::BookedSettlementPartsTable),
                       {{QStringLiteral("B"), m_messageKey},
                        {QStringLiteral("D"), partKey(index)},
                        {QStringLiteral("W"), QString::fromLatin1(kWholeMessage)}})
               .toInt()
           > 0;
}

void EDABooking::tellBookedElsewhere(int index)
{
    const TEDA& eda = m_state.EDAs.at(index);
    log(QStringLiteral("Het EDA van partij %1 in aanvoerbrief %2 is al verwerkt op een andere werkplek en wordt overgeslagen.")
            .arg(eda.Partijnr.trimmed(), eda.AVBnr.trimmed()));
}

// Matches one message lot to a note and lot and checks it; every refusal is logged and clears
// m_allOK, except a note still in the outbox and a lot booked elsewhere.
void EDABooking::bookOne(int index)
{
    const TEDA& eda = m_state.EDAs.at(index);
    // Another workstation reading this message meanwhile booked the lot (or the whole message).
    if (bookedElsewhere(index)) {
        tellBookedElsewhere(index);
        return;
    }
    // The match gives the note and lot number to book into, which can differ from the message's
    // when the lot came in on a follow cart.
    const core::AflevDMod::EDANoteMatch match =
        m_dmod.MatchEDAcheckNote(m_state.EDAAanvoerdernr, eda.AVBnr, eda.Partijnr, m_state.EDAVeilingNr, eda.LeverDatum);
    const QString veilingName = core::VeilingName(match.veilingnr);
    const QString vestiging = core::VestigingFullName(m_state.EDAVestigingNr);

    if (!match.found) {
        ui::Button answer = ui::Button::NoButton;
        // The question is asked only with the UnknownOverveilen setting or for a message read from
        // a file; otherwise answer stays NoButton and the lot is reported not found.
        if (m_delivery.value(keys::UnknownOverveilen) || m_fromFile)
            answer = m_dialogs.ask(ui::Icon::Question, ui::Button::Yes | ui::Button::No | ui::Button::Abort,
                                   texts::format(QStringLiteral("Aanvoerbrief %s (Partij %s)\r\nuit EDA van %s niet "
                                                                "gevonden.\r\nWilt u deze als overgeveild beschouwen?\r\n"
                                                                "en als zodanig verwerken in een bestaande aanvoerbrief?"),
                                                 {match.avbnr6, eda.Partijnr, vestiging}));
        if (answer == ui::Button::Yes) {
            overAuction(index, match.avbnr6, match.veilingnr, match.partijnr);
            return;
        }
        // No, Abort, or no question at all: the lot is reported not found and the run is marked
        // not OK.
        log(texts::text("EDI", 5, {match.avbnr6, eda.Partijnr, vestiging, QStringLiteral("EDA")}, "Warning"));
        m_allOK = false;
        if (answer == ui::Button::Abort) {
            log(QStringLiteral("Verwerken EDA bericht afgebroken"));
            m_abort = true;
        }
        return;
    }

    const NoteRow n = note(match.noteId);
    // A correction code whose first character is above '0'; an empty code or "0" is a first
    // settlement.
    const bool correction = !eda.CorrectieCode.isEmpty() && eda.CorrectieCode.at(0) > u'0';
    // A first settlement replaces the report: the stored one is read for a correction only.
    const LotRow lot = findLot(match.noteId, match.partijnr, correction);
    // The note is known but holds no such lot.
    if (!lot.found) {
        const QString text = texts::text("EDI", 7, {match.partijnr, n.abvolgnr, veilingName, QStringLiteral("EDA")},
                                         "Warning");
        m_allOK = false;
        if (interactive())
            m_dialogs.warning(text);
        log(text);
        return;
    }
    // Padded to the status length so single positions, like the one read below, can be taken from
    // a short status.
    const QString status = n.status.leftJustified(core::AVBStatusLength);
    if (core::IsInEABOutboxCount(status)) {
        // Still in the outbox or its sending failed: not booked, and not counted as a failure, but said.
        QString text = QStringLiteral("EDA van partij %1 in aanvoerbrief %2 (%3) is niet verwerkt:")
                           .arg(QString::number(lot.partijnr), n.abvolgnr, veilingName)
                       + kCrLf + QStringLiteral("de aanvoerbrief staat nog in de postbus of het verzenden ervan is mislukt.");
        // The path of the message's text file is added when one was kept, so it can be processed
        // later by hand.
        if (!m_textFile.isEmpty())
            text += kCrLf + QStringLiteral("De tekst van het EDA bericht staat in ") + QDir::toNativeSeparators(m_textFile);
        log(text);
        return;
    }

    // daysTo counts whole days, so the test means eight or more days apart. The question is asked
    // whether or not the run is interactive.
    if (n.selldate.isValid() && eda.LeverDatum.isValid() && std::abs(n.selldate.daysTo(eda.LeverDatum)) >= 7.9) {
        const ui::Button b = m_dialogs.ask(ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel,
                                           texts::format(warning8Date(), {ddmmyyyy(eda.LeverDatum), lot.partijnr,
                                                                          n.abvolgnr, veilingName, ddmmyyyy(n.selldate)}));
        // Anything but Ok refuses the lot with EDI 9.
        if (b != ui::Button::Ok) {
            const QString text = texts::text("EDI", 9,
                                             {lot.partijnr, n.abvolgnr, veilingName, ddmmyyyy(eda.LeverDatum),
                                              ddmmyyyy(n.selldate)},
                                             "Warning");
            if (interactive())
                m_dialogs.warning(text);
            log(text);
            m_allOK = false;
            return;
        }
    }

    // Corrected before, by an earlier message: a lot this message corrected a moment ago marked the note too.
    // Asked once for a note in a message: a note's corrections refused stay refused for its other lots.
    if (correction && status.at(4) == u'2' && interactive() && !m_correctedHere.contains(eda.AVBnr.trimmed())) {
        // The same arguments fill both the question and the refusal line.
        const QVariantList args{lot.partijnr, n.abvolgnr, veilingName};
        // A refusal for a note is remembered, so its later lots in this message are refused
        // without asking again.
        if (m_refusedHere.contains(eda.AVBnr.trimmed())
            || m_dialogs.ask(ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel, texts::format(warning8Correction(), args))
                   != ui::Button::Ok) {
            m_refusedHere.insert(eda.AVBnr.trimmed());
            m_allOK = false;
            log(texts::format(warning8Refused(), args));
            return;
        }
    }

    Target target;
    target.noteId = match.noteId;
    target.lotId = lot.id;
    target.lookupPartijnr = match.partijnr;
    target.ediAvbnr = match.avbnr6;
    // A match found through a main note means the lot came on a follow cart; the closing log line
    // names the message's own note and lot.
    target.viaFollowCart = !match.mainAvbnr.isEmpty();
    QString keur;
    // keur receives the comparison's text; a non-empty one ends the log line of a first settlement
    // and sets the correction state on the note.
    CompareKeurcodes(eda.K01, eda.K02, lotFacts(lot, n), keur);
    // The note counts as corrected here only once the correction was booked, so a failed one asks
    // again for the note's next lot.
    if (bookLot(index, correction ? 1 : 0, keur, target, lot) && correction)
        m_correctedHere.insert(eda.AVBnr.trimmed());
}

// Lets the user choose an existing lot for a message lot whose note was not found, confirms the
// choice and books it in mode 2; false when no choice is made or confirmed.
bool EDABooking::overAuction(int index, const QString& ediAvbnr, int veilingnr, int partijnr)
{
    const TEDA& eda = m_state.EDAs.at(index);
    const QString veilingName = core::VeilingName(veilingnr);
    const QString notFound = QStringLiteral("Verwerken overgeveilde partij afgebroken") + kCrLf
                             + texts::text("EDI", 5, {ediAvbnr, eda.Partijnr, veilingName, QStringLiteral("EDA")},
                                           "Warning");
    OverVeilRequest r;
    r.VeilingText = veilingName;
    r.AVBnrText = ediAvbnr;
    r.PnrText = eda.Partijnr;
    r.VeilDatumText = ddmmyyyy(eda.LeverDatum);
    r.QtyText = QString::number(eda.TotAantal);
    r.QtyUnitText = EDAUnitText(eda.AantalEenheid);
    r.PriceText = FormatPrice(eda.GemPrijs);
    r.PriceUnitText = EDAUnitText(eda.PrijsEenheid);
    r.ArtikelcodeText = eda.ProductCode;
    r.EDAVeilingNrField = veilingnr;
    r.EDAQtyField = eda.TotAantal;
    r.EDADateField = eda.LeverDatum;

    db::Dataset& query = m_dmod.tbOverveilEDApartijenQuery();
    // The chooser is not a box of Boxes, so the pending lots are committed here.
    settle(); // the dialog is a box too
    // Without a chooser the lot cannot be placed and is reported not found.
    const bool ok = m_chooser && m_chooser->choose(r, query);
    if (!ok || !query.isActive() || query.isEmpty()) {
        query.close();
        log(notFound);
        m_allOK = false;
        return false;
    }
    // The chosen row is the query's current row; it is read before the query is closed.
    const QString abvolgnr = query.value(QStringLiteral("ABVOLGNR")).toString();
    const int chosenPartij = query.value(QStringLiteral("PARTIJNR")).toInt();
    const qint64 idavb = query.value(QStringLiteral("IDAVB")).toLongLong();
    const qint64 id = query.value(QStringLiteral("ID")).toLongLong();
    const int chosenVeiling = query.value(QStringLiteral("JQVEILINGNR")).toInt();
    query.close();

    const NoteRow n = note(idavb);
    const LotRow lot = readLot(id, true);
    // The chosen rows are read again, and the lot must still belong to the chosen note.
    if (!n.found || !lot.found || lot.idavb != idavb) {
        const QString text = QStringLiteral("Kan Overgeveilde partij niet verwerken") + reportText();
        m_dialogs.error(text);
        log(text);
        m_allOK = false;
        return false;
    }
    const QString question = texts::format(QStringLiteral("Aanvoerbrief %s (Partij %s)\r\nuit EDA van %s als overgeveild "
                                                          "verwerken in\r\nAanvoerbrief %s Partij %d (%s)?"),
                                           {ediAvbnr, eda.Partijnr, veilingName, abvolgnr, chosenPartij,
                                            core::VeilingName(chosenVeiling)});
    if (m_dialogs.ask(ui::Icon::Question, ui::Button::Ok | ui::Button::Cancel, question) != ui::Button::Ok) {
        log(notFound);
        m_allOK = false;
        return false;
    }
    Target target;
    target.noteId = idavb;
    target.lotId = id;
    // lookupPartijnr keeps the message's lot number, so the log and the rule that lot 1 sets the
    // note's state go by the message, not by the chosen lot.
    target.lookupPartijnr = partijnr;
    target.ediAvbnr = ediAvbnr;
    QString keur;
    CompareKeurcodes(eda.K01, eda.K02, lotFacts(lot, n), keur);
    return bookLot(index, 2, keur, target, lot);
}

// Books one lot outside a run, such as from a manual choice; it reads the lot with its memo
// itself.
bool EDABooking::BookLot(int index, int mode, const QString& keurText, const Target& target)
{
    // On its own the lot is committed at once; in a run, with the run.
    const bool ok = bookLot(index, mode, keurText, target, readLot(target.lotId, true));
    // m_inLot is false again after bookLot, so a successful lot is committed here at once.
    settle();
    return ok;
}

// Plans the lot, then writes it under a savepoint; true when the lot was written. Planning only
// reads, so a refusal or planning error leaves the database untouched.
bool EDABooking::bookLot(int index, int mode, const QString& keurText, const Target& target, const LotRow& lot)
{
    Run& r = run();
    LotPlan plan;
    plan.index = index;
    plan.mode = mode;
    plan.keurText = keurText;
    plan.target = target;
    plan.lot = lot;
    // Resets the write statements, marks the run not OK, shows and logs the error; always returns
    // false.
    auto failed = [&](const std::exception& e) {
        r.dropWrites();
        m_allOK = false;
        // A lock conflict means another workstation holds the note: the run is left unfinished, so
        // the message is not recorded and its next reading books this lot.
        if (const auto* dbe = dynamic_cast<const db::DbError*>(&e); dbe && dbe->isLockConflict()) {
            // Held by another workstation: the lot is booked once it is free, by the next reading of the message.
            m_unfinished = true;
            const QString note = plan.note.found ? plan.note.abvolgnr : target.ediAvbnr;
            const QString text = core::NoteInUseText(note, *dbe) + kCrLf
                                 + QStringLiteral("Het EDA van partij %1 is nu niet verwerkt; dat gebeurt wanneer het EDA "
                                                  "bericht opnieuw wordt gelezen.")
                                       .arg(target.lookupPartijnr);
            m_dialogs.error(text);
            log(text);
            return false;
        }
        // Any other error; the log also gets the error's own text.
        const QString text = QStringLiteral("Fout bij toevoegen kopers aan EDA gegevens") + reportText();
        m_dialogs.error(text);
        log(text + kCrLf + messageOf(e));
        return false;
    };
    try {
        plan.note = note(target.noteId);
        // The note or lot vanished, or the row read is not the target lot: treated as a database
        // error.
        if (!plan.note.found || !plan.lot.found || plan.lot.id != target.lotId)
            throw db::DbError(QStringLiteral("Partij niet meer gevonden"));
        // planLot returns false when the message names buyers but every purchase was refused.
        if (!planLot(plan)) {
            // Each refusal was logged; the lot keeps what it had.
            m_allOK = false;
            return false;
        }
    } catch (const std::exception& e) {
        return failed(e);
    }

    // One savepoint per lot: a failure takes back every row of this lot and nothing else.
    m_inLot = true;
    // m_inLot, set just before, keeps every settle from committing while the savepoint is open.
    try {
        r.statement(r.savepoint, "SAVEPOINT EDA_LOT").execute();
        writeLot(plan);
        r.statement(r.release, "RELEASE SAVEPOINT EDA_LOT").execute();
    } catch (const std::exception& e) {
        // Taking back the lot: the rows of lots booked before stay.
        try {
            r.statement(r.rollback, "ROLLBACK TO SAVEPOINT EDA_LOT").execute();
            r.statement(r.release, "RELEASE SAVEPOINT EDA_LOT").execute();
        } catch (const std::exception&) {
            // Not even the lot could be taken back: nothing of the run since the last commit stays.
            m_inLot = false;
            // With the savepoint lost, everything since the last commit is rolled back and nothing
            // is pending.
            m_pending = false;
            try {
                m_conn.rollbackRetaining();
            } catch (const std::exception&) {
            }
            // Rethrown to BookEDA's catch, which ends the run as unfinished.
            throw;
        }
        m_inLot = false;
        // The part was recorded by another reading: the lot is skipped, and the run is not marked
        // as failed.
        if (dynamic_cast<const BookedElsewhere*>(&e)) {
            r.dropWrites();
            tellBookedElsewhere(index);
            return false;
        }
        return failed(e);
    }
    m_inLot = false;
    // Committed at the next box, by BookLot's settle, or by settleAtEnd.
    m_pending = true;
    // The cached note gets the new status, so the next lots of the note build their state on it.
    if (!plan.status.isNull()) {
        const auto cached = r.notes.find(target.noteId);
        if (cached != r.notes.end())
            cached->status = plan.status;
    }

    // The closing text.
    const TEDA& eda = m_state.EDAs.at(index);
    QString closing;
    // Mode 1 and 2 say so; a first settlement adds the quality-code text instead, on a line of its
    // own.
    if (mode == 1)
        closing = QStringLiteral(" (CORRECTIE EDA!)");
    else if (mode == 2)
        closing = QStringLiteral(" (OVERGEVEILD!)");
    else if (!keurText.isEmpty())
        closing = kCrLf + keurText;
    if (target.viaFollowCart)
        closing += QStringLiteral("(uit volgbrief EDA: ") + eda.AVBnr + QStringLiteral(" partij ") + eda.Partijnr + u')';
    // The success line names the message's note and lot and where they were booked.
    log(texts::format(QStringLiteral("Elektronisch dagafschrift (EDA) ontvangen van %s\r\nvoor partij %d in aanvoerbrief %s\r\n"
                                     "is verwerkt in %s partij %d (%s, Lijst %s)\r\n%s."),
                      {core::VestigingFullName(m_state.EDAVestigingNr), target.lookupPartijnr, target.ediAvbnr,
                       plan.note.abvolgnr, plan.lot.partijnr, core::VeilingName(plan.note.veilingnr), plan.note.listName,
                       closing}));
    return true;
}

// Fills plan with the report, the accepted purchases and the lot's and note's new values; it may
// ask, warn and log but writes nothing. It returns false when every named buyer was refused, and
// throws on a database error or an out-of-range figure.
bool EDABooking::planLot(LotPlan& plan)
{
    Run& r = run();
    // Not const: an empty buyer name is filled in m_state's own data.
    TEDA& eda = m_state.EDAs[plan.index];
    const int mode = plan.mode;
    const NoteRow& note = plan.note;
    const LotRow& lot = plan.lot;
    plan.facts = lotFacts(lot, note);
    const QString vestiging = core::VestigingFullName(m_state.EDAVestigingNr);

    // 1. The report.
    QStringList report = memoLines(mode == 0 ? QString() : lot.edamemo);
    // Receives the report's quantity warning, which is logged without a box.
    QString qtyWarning;
    // The report is appended to the lines of the stored memo, or starts empty for a first
    // settlement.
    EDALotReport(m_state, m_dialogs, m_manualErrors).write(plan.index, report, mode, plan.facts, qtyWarning);
    if (!qtyWarning.isEmpty())
        log(qtyWarning);
    plan.memo = memoText(report);

    // 2. What a correction or an over-auctioned lot finds booked already; a first settlement replaces it.
    struct Booked
    {
        int kopernr = 0;
        db::Value aantal;
        double prijs = 0;
        int koopType = 0;
    };
    std::vector<Booked> booked;
    // Only a correction or an over-auctioned lot adds to what is booked; a first settlement
    // replaces it, so it reads nothing.
    if (mode != 0) {
        db::Statement& st = r.statement(r.purchasesOf, kPurchasesOf);
        st.bind(QStringLiteral("ID"), lot.id);
        st.execute();
        while (st.next()) {
            if (st.value(0).isNull())
                continue; // no buyer number matches it
            booked.push_back({st.value(0).asInt(), st.value(1), st.value(2).asDouble(), st.value(3).asInt()});
        }
        st.close();
    }

    // 3. The purchases.
    const QString kopernrField = core::AflevDMod::KopernrFieldName(note.veilingnr);
    // Sums of the accepted purchases only, used for the lot's totals below.
    double sumPrice = 0;
    qint64 acceptedQty = 0;
    for (int i = 0; i < eda.Kopers.size(); ++i) {
        TKoper& k = eda.Kopers[i];
        // The buyer's company row.
        qint64 koperEan = 0;
        QString companyName;
        // An auction without a buyer-number column looks up no buyer; EAN stays 0 and the name
        // empty.
        if (!kopernrField.isEmpty()) {
            // Read once per run: a settlement names the same buyers lot after lot.
            const QString key = kopernrField + u'/' + QString::number(k.Kopernr);
            auto known = r.buyers.constFind(key);
            if (known == r.buyers.cend()) {
                Run::Buyer b;
                // A reference into the hash, so the statement made here stays for the next lot
                // with this column.
                std::shared_ptr<db::Statement>& st = r.buyerSelects[kopernrField];
                // The column name comes from the fixed list of KopernrFieldName.
                if (!st)
                    st = std::make_shared<db::Statement>(
                        m_conn, QStringLiteral("SELECT FIRST 1 EAN, COMPANY_NAME FROM EANCOMNRS WHERE %1 = :NR").arg(kopernrField));
                st->bind(QStringLiteral("NR"), k.Kopernr);
                st->execute();
                if (st->next()) {
                    // The EAN column is text; a value that is not a number gives 0.
                    b.ean = st->value(0).asString().trimmed().toLongLong();
                    b.name = st->value(1).asString();
                }
                st->close();
                known = r.buyers.insert(key, b);
            }
            koperEan = known->ean;
            companyName = known->name;
        }
        // A missing name is taken from the company row, cut to 35 characters, and only for a
        // positive buyer number.
        if (k.Kopernaam.trimmed().isEmpty())
            k.Kopernaam = k.Kopernr > 0 ? companyName.left(35) : QString();

        bool accept = true;
        if (mode != 0) {
            // This buyer's purchases of the lot: those booked before and those of this settlement so far.
            int sumQty = 0, countQty = 0;
            // Purchases of this buyer with a quantity, both booked before and accepted earlier in
            // this settlement.
            for (const Booked& b : booked)
                if (b.kopernr == k.Kopernr && !b.aantal.isNull()) {
                    sumQty += b.aantal.asInt();
                    ++countQty;
                }
            // A correction that takes the buyer below zero: 10 booked and -15 corrected gives -5,
            // which is refused unless the user accepts it.
            if (mode == 1 && k.Aantal < 0 && k.Aantal + sumQty < 0) {
                accept = false;
                const QString text = texts::format(
                    QStringLiteral("Negatieve correctie met %d eenheden op\r\nEDA van aanvoerbrief %s leidt tot negatief "
                                   "totaal %d van\r\nKoper \"%s\" met nummer %d.\r\n(mogelijk doordat correctie binnenkomt "
                                   "voor 1e EDA verwerkt is)"),
                    {k.Aantal, note.abvolgnr, k.Aantal + sumQty, k.Kopernaam, k.Kopernr});
                // No is the default; without interaction the correction stays refused.
                if (interactive())
                    accept = m_dialogs.ask(ui::Icon::Question, ui::Button::Yes | ui::Button::No,
                                           text + kCrLf + QStringLiteral("(Waarschijnlijk is de correctie reeds een keer ingevoerd)")
                                               + kCrLf + kCrLf + QStringLiteral("Wilt u deze correctie toch doorvoeren? (Ja/Yes)")
                                               + kCrLf + QStringLiteral("of negeren? (Nee/No) (aanbevolen)"),
                                           ui::Button::No)
                             == ui::Button::Yes;
                log(text + kCrLf + (accept ? QStringLiteral("Correctie toch ingevoerd") : QStringLiteral("Correctie genegeerd")));
            }
            // Checked only when the buyer already has purchases with a quantity on this lot.
            if (mode == 2 && accept && countQty > 0) {
                bool duplicate = false;
                // A duplicate is an earlier over-auction purchase of the buyer with the same
                // quantity and, within a tiny tolerance, the same price.
                for (const Booked& b : booked)
                    if (b.kopernr == k.Kopernr && !duplicate)
                        duplicate = b.koopType == 2 && b.aantal.asInt() == k.Aantal
                                    && std::abs((b.prijs - k.prijs()) * 10000.0 / 10000.0) < 1e-14;
                if (duplicate) {
                    accept = false;
                    const QString text = texts::format(QStringLiteral("Overveil aankoop van koper \"%s\" met nummer %d\r\n"
                                                                      "voor %d eenheden op EDA van aanvoerbrief %s\r\n"
                                                                      "lijkt reeds ingevoerd."),
                                                       {k.Kopernaam, k.Kopernr, k.Aantal, note.abvolgnr});
                    if (interactive())
                        accept = m_dialogs.ask(ui::Icon::Question, ui::Button::Yes | ui::Button::No,
                                               text + kCrLf + QStringLiteral("Wilt u deze overveil aankoop toch toevoegen? (Ja/Yes)")
                                                   + kCrLf + QStringLiteral("of negeren? (Nee/No) (aanbevolen)"),
                                               ui::Button::No)
                                 == ui::Button::Yes;
                    log(text + kCrLf
                        + (accept ? QStringLiteral("Overveil aankoop toch ingevoerd") : QStringLiteral("Overveil aankoop genegeerd")));
                }
            }
        }
        if (!accept)
            continue;
        // A refused purchase adds nothing to the lot's quantity or price.
        acceptedQty += k.Aantal;

        LotPlan::Purchase p;
        p.koper = i;
        p.koperEan = koperEan;
        p.qtyUnit = unitDigit(k.AantalEenheid);
        p.priceUnit = unitDigit(k.PrijsEenheid);
        // Quantity in stems: 5 at unit 3 with 20 per fust gives 100; 5 at unit 2 with 10 per bunch
        // gives 50.
        if (p.qtyUnit == 1) {
            p.totAantal = k.Aantal;
        } else if (p.qtyUnit == 2) {
            p.totAantal = qint64(k.Aantal) * lot.perBos;
        } else if (p.qtyUnit == 3) {
            p.totAantal = qint64(k.Aantal) * lot.aantalPerFust;
        } else {
            // An unknown unit keeps the purchase with a total of 0, warns, and keeps the text for
            // EDAMESSAGES.
            const QString text = texts::format(warning21(), {EDAUnitText(k.AantalEenheid), m_state.EDAFileName, vestiging});
            if (interactive())
                m_dialogs.warning(text);
            log(text);
            plan.edaMessages = text;
            m_allOK = false;
        }
        // Price per stem, bunch or fust: 100 stems at 2.40 per fust of 20 give 100 × 2.40 / 20 =
        // 12.00; a lot with zero per bunch or fust gets 0.
        if (p.priceUnit == 1) {
            p.totPrijs = double(p.totAantal) * k.prijs();
        } else if (p.priceUnit == 2) {
            p.totPrijs = lot.perBos > 0 ? double(p.totAantal) * k.prijs() / lot.perBos : 0;
        } else if (p.priceUnit == 3) {
            p.totPrijs = lot.aantalPerFust > 0 ? double(p.totAantal) * k.prijs() / lot.aantalPerFust : 0;
        } else {
            const QString text = texts::text("EDI", 2, {EDAUnitText(k.PrijsEenheid), m_state.EDAFileName, vestiging},
                                             "Warning");
            if (interactive())
                m_dialogs.warning(text);
            log(text);
            plan.edaMessages = text;
            m_allOK = false;
        }
        // Rounded to the four decimals the column holds.
        p.totPrijs = std::round(p.totPrijs * 10000.0) / 10000.0;
        checkedQuantity(p.totAantal, "Totaal aantal", note.abvolgnr);
        checkedAmount(p.totPrijs, "Totaalprijs", note.abvolgnr);
        // The running lot price is checked as it grows, so the lot total cannot overflow its
        // column either.
        sumPrice = checkedAmount(sumPrice + p.totPrijs, "Partijprijs", note.abvolgnr);
        plan.purchases.push_back(p);
        // Booked as KOOPTYPEINDEX mode, PRIJS as the column keeps it.
        if (mode != 0)
            booked.push_back({k.Kopernr, db::Value(QVariant(k.Aantal)), double(k.Prijs) / 10000.0, mode});
    }

    // Every buyer was refused: nothing is written and the lot keeps what it had. A message lot
    // without buyers still updates the lot.
    if (!eda.Kopers.isEmpty() && plan.purchases.empty())
        return false;

    // 4. The lot's settlement columns; a refused purchase adds nothing.
    const std::optional<int> newUnit = unitDigit(eda.AantalEenheid);
    // A correction or over-auctioned lot keeps the lot's stored unit unless it has none.
    plan.qtyUnit = lot.edaqtyunit;
    // A first settlement replaces quantity, price and unit; an unparsed unit gives 0.
    if (mode == 0) {
        plan.qtyUnit = newUnit.value_or(0);
        plan.edaQty = checkedQuantity(acceptedQty, "Hoeveelheid", note.abvolgnr);
        plan.partijPrijs = sumPrice;
    } else {
        if (plan.qtyUnit < 1)
            plan.qtyUnit = newUnit.value_or(0);
        // Added to what the lot holds: 100 booked and -10 corrected gives 90.
        plan.edaQty = checkedQuantity(lot.edaqty + acceptedQty, "Hoeveelheid", note.abvolgnr);
        plan.partijPrijs = checkedAmount(lot.partijprijs + sumPrice, "Partijprijs", note.abvolgnr);
        // A differing unit is only reported: the quantities are added up all the same.
        if (plan.qtyUnit != newUnit.value_or(0)) {
            const QString text = texts::format(QStringLiteral("Eenheid correctie of overgeveild EDA (%s) hoeveelheid\r\n"
                                                              "verschilt van eerste EDA eenheid (%s)\r\nin Aanvbr.nr. %s"),
                                               {EDAUnitText(eda.AantalEenheid), EDAUnitText(QString::number(plan.qtyUnit)),
                                                m_state.EDAs.first().AVBnr});
            if (interactive())
                m_dialogs.warning(text);
            log(text);
        }
    }
    if (plan.qtyUnit >= 1 && plan.qtyUnit <= 3) {
        // The lot's own count in the booked unit, from lotFacts.
        const qint64 have = plan.qtyUnit == 1   ? plan.facts.bloemCount
                            : plan.qtyUnit == 2 ? plan.facts.bosCount
                                                : plan.facts.fustCount;
        // Count minus booked quantity: 4 fust and 3 booked at unit 3 give 1; 0 means no deviation.
        plan.qtyError = int(checkedQuantity(have - plan.edaQty, "Afwijking", note.abvolgnr));
    }

    // 5. The note's settlement state, from the lot numbered 1.
    if (plan.target.lookupPartijnr == 1) {
        // Only the message's lot number 1 sets the note's state: correction, over-auctioned, a
        // quantity deviation, or received.
        int code = core::StEDAReceived;
        if (mode == 1)
            code = core::StEDACorrection;
        else if (mode == 2)
            code = core::StOverVeild;
        else if (plan.qtyError.isValid() && plan.qtyError.toInt() != 0)
            code = core::StQtyDeviation;
        plan.status = core::SetStatusCode(note.status, code, true);
        // A quality-code difference also sets the correction code.
        if (!plan.keurText.isEmpty())
            plan.status = core::SetStatusCode(plan.status, core::StEDACorrection, true);
        // A null result is made empty, so writeLot still writes the status instead of treating it
        // as unchanged.
        if (plan.status.isNull())
            plan.status = QStringLiteral("");
    }
    return true;
}

// Writes a planned lot in the order the savepoint in bookLot needs; any throw here is taken back
// there with the whole lot.
void EDABooking::writeLot(const LotPlan& plan)
{
    Run& r = run();
    const TEDA& eda = m_state.EDAs.at(plan.index);
    const qint64 lotId = plan.target.lotId;
    // Recorded first, with the booking itself: what is committed of it is what a next reading leaves alone, and a
    // workstation reading the message at the same moment cannot book the lot too (its record is refused).
    if (!m_messageKey.isEmpty()) {
        // Recording the part is the first write, so a lot another reading recorded never gets its
        // purchases written twice.
        db::Statement& st = r.statement(r.bookPart, kBookPart);
        st.bind(QStringLiteral("B"), m_messageKey);
        st.bind(QStringLiteral("D"), partKey(plan.index));
        try {
            st.execute();
        } catch (const db::DbError& e) {
            // Another reading recorded the part first: BookedElsewhere lets bookLot skip the lot
            // quietly.
            if (e.isUniqueViolation())
                throw BookedElsewhere();
            throw;
        }
    }
    // A first settlement's purchases replace those booked before.
    if (plan.mode == 0) {
        db::Statement& del = r.statement(r.deletePurchases, kDeletePurchases);
        del.bind(QStringLiteral("ID"), lotId);
        del.execute();
    }
    db::Statement& ins = r.statement(r.insertPurchase, kInsertAankoop);
    for (const LotPlan::Purchase& p : plan.purchases) {
        const TKoper& k = eda.Kopers.at(p.koper);
        ins.bind(QStringLiteral("IDPARTIJ"), lotId);
        ins.bind(QStringLiteral("KOPERNR"), k.Kopernr);
        ins.bind(QStringLiteral("AANTAL"), k.Aantal);
        ins.bind(QStringLiteral("PRIJS"), k.prijs());
        // An unknown unit is written as NULL.
        ins.bind(QStringLiteral("PRIJSEENHEID"), p.priceUnit ? QVariant(*p.priceUnit) : QVariant());
        ins.bind(QStringLiteral("AANTALEENHEID"), p.qtyUnit ? QVariant(*p.qtyUnit) : QVariant());
        ins.bind(QStringLiteral("VEILDATUM"), k.VeilDatum.isValid() ? QVariant(k.VeilDatum) : QVariant());
        ins.bind(QStringLiteral("VEILTIJD"), k.VeilTijd.isValid() ? QVariant(k.VeilTijd) : QVariant());
        ins.bind(QStringLiteral("TOTAANTAL"), p.totAantal);
        ins.bind(QStringLiteral("TOTPRIJS"), p.totPrijs);
        ins.bind(QStringLiteral("PRODUCTTYPE"), plan.note.productType);
        ins.bind(QStringLiteral("KOOPTYPEINDEX"), plan.mode);
        ins.bind(QStringLiteral("KOPEREAN"), p.koperEan);
        ins.bind(QStringLiteral("KOPERNAAM"), k.Kopernaam);
        ins.execute();
        // Stored as the database can hold it; the log names the lot and the buyer.
        const QString place = QStringLiteral("Aanvoerbrief %1 partij %2, koper %3")
                                  .arg(plan.note.abvolgnr)
                                  .arg(plan.lot.partijnr)
                                  .arg(k.Kopernr);
        // Logged when the buyer's name had to be changed to be stored; empty when it stored as it
        // was.
        const QString note = replacedTextNote(place, {k.Kopernaam});
        if (!note.isEmpty())
            log(note);
    }

    // A correction or over-auctioned lot leaves the first settlement's average price, total and
    // references as they are.
    db::Statement& upd = plan.mode == 0 ? r.statement(r.updateFirst, kUpdateFirst) : r.statement(r.updateNext, kUpdateNext);
    upd.bind(QStringLiteral("ID"), lotId);
    upd.bind(QStringLiteral("MEMO"), plan.memo);
    // Cut to 255 characters, or NULL when there is no warning.
    upd.bind(QStringLiteral("MSG"), plan.edaMessages.isEmpty() ? QVariant() : QVariant(plan.edaMessages.left(255)));
    upd.bind(QStringLiteral("PRIJS"), plan.partijPrijs);
    upd.bind(QStringLiteral("UNIT"), plan.qtyUnit);
    // edaQty was checked against the 32-bit range, so the cast keeps its value.
    upd.bind(QStringLiteral("QTY"), int(plan.edaQty));
    // NULL when the lot's unit is not 1, 2 or 3.
    upd.bind(QStringLiteral("QTYERR"), plan.qtyError);
    if (plan.mode == 0) {
        upd.bind(QStringLiteral("AVG"), eda.GemVeilingPrijs);
        upd.bind(QStringLiteral("TOTGEVEILD"), eda.TotVeilQty);
        // Both reference columns hold 14 characters.
        upd.bind(QStringLiteral("ACL"), eda.RefACL.left(14));
        upd.bind(QStringLiteral("IL"), eda.RefIL.left(14));
    }
    upd.execute();

    // Only a plan for the message's lot 1 carries a status.
    if (!plan.status.isNull()) {
        db::Statement& st = r.statement(r.updateStatus, kUpdateStatus);
        st.bind(QStringLiteral("S"), plan.status);
        st.bind(QStringLiteral("ID"), plan.target.noteId);
        st.execute();
    }

}

} // namespace kv::messaging
