#include "messaging/edabooking.h"

#include "core/codes/codevalues.h"
#include "core/dmod/aflevdmod.h"
#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "core/settings/deliverysettings.h"
#include "messaging/edipostbus.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/messagetexts.h"

#include <cmath>
#include <stdexcept>

namespace kv::messaging {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

const char* const kInsertAankoop =
    "INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, AANTAL, PRIJS, PRIJSEENHEID, AANTALEENHEID, VEILDATUM, VEILTIJD, "
    "TOTAANTAL, TOTPRIJS, PRODUCTTYPE, KOOPTYPEINDEX, KOPEREAN, KOPERNAAM) VALUES (:IDPARTIJ, :KOPERNR, :AANTAL, "
    ":PRIJS, :PRIJSEENHEID, :AANTALEENHEID, :VEILDATUM, :VEILTIJD, :TOTAANTAL, :TOTPRIJS, :PRODUCTTYPE, "
    ":KOOPTYPEINDEX, :KOPEREAN, :KOPERNAAM)";

QString ddmmyyyy(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString();
}

// The unit digit of a unit text, or nullopt.
std::optional<int> unitDigit(const QString& unit)
{
    if (unit.isEmpty() || !unit.at(0).isDigit() || unit.at(0).unicode() > u'9')
        return std::nullopt;
    return unit.at(0).unicode() - u'0';
}

QStringList memoLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(kCrLf, QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString memoText(const QStringList& lines)
{
    QString t;
    for (const QString& l : lines)
        t += l + kCrLf;
    return t;
}

QString warning8Date()
{
    return QStringLiteral("Warning EDI 8\r\nVeildatum %s in dagafschrift van partij %d in aanvoerbriefnummer %s\r\n"
                          "(van %s)\r\nwijkt af van veildatum in aanvoerbrief %s.\r\n"
                          "Klik op Ok om toch te verwerken, klik op Cancel/Annuleer om te negeren.");
}

QString warning8Correction()
{
    return QStringLiteral("Warning EDI 8\r\nEDA bericht bevat (prijs)correcties voor partij %d in aanvoerbriefnummer %s\r\n"
                          "(van %s)\r\nwelke reeds een of meer maal gecorrigeerd is.\r\n"
                          "Klik op Ok om toch te verwerken, klik op Cancel/Annuleer om te negeren.");
}

QString warning8Refused()
{
    return QStringLiteral("Warning EDI 8\r\nEDA correctie bericht voor partij %d in aanvoerbriefnummer %s\r\n(van %s)\r\n"
                          "is niet verwerkt (reeds gecorrigeerd en door u afgewezen)");
}

QString warning21()
{
    return QStringLiteral("Warning EDI 2.1\r\nKan gegevens met eenheid %s niet verwerken in AVB volgnr. %s\r\nvan  %s. \r\n"
                          "Geen partijaantallen berekend.");
}

QString reportText()
{
    return kCrLf + kCrLf + texts::reportToOstrevan();
}

// Every purchase of a lot was refused: the lot stays as it was.
struct NothingAccepted
{
};

// What the columns hold: INTEGER quantities, NUMERIC(15,4) amounts.
constexpr qint64 kMaxQuantity = 2147483647;
constexpr double kMaxAmount = 99999999999.9999;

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
    sql += QStringLiteral("order by ListDescr, SellDate DESC, ABvolgnr, Partijnr");
    query.close();
    query.setSql(sql);
    const QDate center = (date.isValid() ? date : QDate::currentDate()).addDays(1);
    query.setParam(QStringLiteral("VEILING"), veilingnr);
    query.setParam(QStringLiteral("QTY"), qty);
    query.setParam(QStringLiteral("DATEFROM"), center.addDays(-10000));
    query.setParam(QStringLiteral("DATETO"), center.addDays(10000));
    query.open();
    query.setDisplayLabel(QStringLiteral("LISTDESCR"), QStringLiteral("Lijst"));
    return query.recordCount();
}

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
    qint64 idsched = 0;
};

struct EDABooking::LotRow
{
    bool found = false;
    qint64 idavb = 0;
    int partijnr = 0;
    QString edamemo;
    double partijprijs = 0;
    int edaqty = 0;
    int edaqtyunit = 0;
    int perBos = 0;
    int aantalPerFust = 0;
    int fustCount = 0;
    QString keurcode1, keurcode2;
};

EDABooking::EDABooking(EDAState& state, core::AflevDMod& dmod, db::Connection& connection,
                       const core::DeliverySettings& delivery, ui::Dialogs& dialogs)
    : m_state(state), m_dmod(dmod), m_conn(connection), m_delivery(delivery), m_dialogs(dialogs)
{
}

EDABooking::~EDABooking() = default;

db::Statement& EDABooking::prepared(const QString& sql)
{
    std::unique_ptr<db::Statement>& st = m_prepared[sql];
    if (!st)
        st = std::make_unique<db::Statement>(m_conn, sql);
    return *st;
}

QVariant EDABooking::scalar(const QString& sql, const QVariantMap& params)
{
    db::Statement& st = prepared(sql);
    st.clearBindings();
    st.bind(params);
    st.execute();
    QVariant v;
    if (st.next())
        v = st.value(0).variant();
    st.close();
    return v;
}

void EDABooking::execute(const QString& sql, const QVariantMap& params)
{
    db::Statement& st = prepared(sql);
    st.clearBindings();
    st.bind(params);
    st.execute();
}

void EDABooking::log(const QString& line)
{
    if (m_log)
        m_log(line);
}

bool EDABooking::interactive() const
{
    return m_fromFile || m_delivery.value(keys::ManualEDIErrorProcessing);
}

EDABooking::NoteRow EDABooking::readNote(qint64 noteId)
{
    NoteRow n;
    db::Statement& st = prepared(QStringLiteral("SELECT ABVOLGNR, STATUS, SELLDATE, JQVEILINGNR, PRODUCTTYPE, REKENEENHEID, "
                                                "IDSCHED FROM AVBRIEVEN WHERE ID = :ID"));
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
        n.idsched = st.value(6).asInt64();
    }
    st.close();
    return n;
}

EDABooking::LotRow EDABooking::readLot(qint64 lotId)
{
    LotRow l;
    db::Statement& st = prepared(QStringLiteral("SELECT PARTIJNR, EDAMEMO, PARTIJPRIJS, EDAQTY, EDAQTYUNIT, PERBOS, "
                                                "AANTALPERFUST, FUSTCOUNT, KEURCODE1, KEURCODE2, IDAVB FROM AVPARTIJEN "
                                                "WHERE ID = :ID"));
    st.bind(QStringLiteral("ID"), lotId);
    st.execute();
    if (st.next()) {
        l.found = true;
        l.partijnr = st.value(0).asInt();
        l.edamemo = st.value(1).asString();
        l.partijprijs = st.value(2).asDouble();
        l.edaqty = st.value(3).asInt();
        l.edaqtyunit = st.value(4).asInt();
        l.perBos = st.value(5).asInt();
        l.aantalPerFust = st.value(6).asInt();
        l.fustCount = st.value(7).asInt();
        l.keurcode1 = st.value(8).asString();
        l.keurcode2 = st.value(9).asString();
        l.idavb = st.value(10).asInt64();
    }
    st.close();
    return l;
}

EDALotFacts EDABooking::lotFacts(qint64 lotId)
{
    const LotRow l = readLot(lotId);
    return lotFacts(l, l.found ? readNote(l.idavb) : NoteRow{});
}

EDALotFacts EDABooking::lotFacts(const LotRow& l, const NoteRow& note)
{
    EDALotFacts f;
    const NoteRow n = (note.found && note.id == l.idavb) || !l.found ? note : readNote(l.idavb);
    f.keurcode1 = l.keurcode1;
    f.keurcode2 = l.keurcode2;
    f.fustCount = l.fustCount;
    f.bloemCount = l.fustCount * core::BloemenPerFust(n.veilingnr, l.aantalPerFust, l.perBos, n.rekenEenheid);
    f.bosCount = l.fustCount * core::BossenPerFust(n.veilingnr, l.aantalPerFust, l.perBos, n.rekenEenheid);
    return f;
}

QString EDABooking::schedule(qint64 idsched)
{
    return scalar(QStringLiteral("SELECT LISTDESCR FROM AVBLISTMASTER WHERE ID = :ID"), {{QStringLiteral("ID"), idsched}})
        .toString();
}

bool EDABooking::BookEDA(bool fromFile)
{
    const EDABusy busy(m_state);
    if (!busy.engaged())
        return false;
    m_fromFile = fromFile;
    m_booked = false;
    m_allOK = true;
    m_abort = false;
    m_insert.reset();
    m_prepared.clear();
    m_buyers.clear();
    struct Close
    {
        EDABooking* b;
        ~Close()
        {
            b->m_insert.reset();
            b->m_prepared.clear();
            b->m_buyers.clear();
            b->m_dmod.tbOverveilEDApartijenQuery().close();
            b->m_dmod.CloseEDAcheck();
        }
    } close{this};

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
    if (m_bookedMessages && m_bookedMessages->contains(messageKey)) {
        const QString text = QStringLiteral("EDA bericht met referentie %1 van %2 is al eerder verwerkt;")
                                 .arg(m_state.EDAReference, core::VestigingFullName(m_state.EDAVestigingNr))
                             + kCrLf + QStringLiteral("het wordt niet nogmaals verwerkt.");
        if (interactive())
            m_dialogs.warning(text);
        log(text);
        return false;
    }
    struct Remember
    {
        EDABooking* b;
        const QString& key;
        ~Remember()
        {
            if (b->m_booked && b->m_bookedMessages)
                b->m_bookedMessages->add(key);
        }
    } remember{this, messageKey};
    try {
        for (int i = 0; i < m_state.EDAs.size() && !m_abort; ++i)
            bookOne(i);
    } catch (const std::exception& e) {
        QString message;
        if (const auto* dbe = dynamic_cast<const db::DbError*>(&e))
            message = dbe->message();
        else
            message = QString::fromLocal8Bit(e.what());
        const QString first = m_state.EDAs.isEmpty() ? QString() : m_state.EDAs.first().AVBnr;
        const QString text = texts::text("EDI", 10, {first, message}) + QStringLiteral("\r\r")
                             + texts::reportToOstrevan();
        m_dialogs.error(text);
        log(text);
        return m_booked;
    }
    if (m_abort)
        return m_booked;
    return m_booked && m_allOK;
}

void EDABooking::bookOne(int index)
{
    const TEDA& eda = m_state.EDAs.at(index);
    QString avbnr6, mainAvbnr;
    int karIndex = -1, partijnr = 0, veilingnr = m_state.EDAVeilingNr;
    const bool found = m_dmod.LocateEDAcheckAVB(m_state.EDAAanvoerdernr, eda.AVBnr, eda.Partijnr,
                                                m_state.EDAVeilingNr, eda.LeverDatum, avbnr6, karIndex, partijnr,
                                                veilingnr, mainAvbnr);
    const QString veilingName = core::VeilingName(veilingnr);
    const QString vestiging = core::VestigingFullName(m_state.EDAVestigingNr);

    if (!found) {
        ui::Button answer = ui::Button::NoButton;
        if (m_delivery.value(keys::UnknownOverveilen) || m_fromFile)
            answer = m_dialogs.ask(ui::Icon::Question, ui::Button::Yes | ui::Button::No | ui::Button::Abort,
                                   texts::format(QStringLiteral("Aanvoerbrief %s (Partij %s)\r\nuit EDA van %s niet "
                                                                "gevonden.\r\nWilt u deze als overgeveild beschouwen?\r\n"
                                                                "en als zodanig verwerken in een bestaande aanvoerbrief?"),
                                                 {avbnr6, eda.Partijnr, vestiging}));
        if (answer == ui::Button::Yes) {
            overAuction(index, avbnr6, veilingnr, partijnr);
            return;
        }
        log(texts::text("EDI", 5, {avbnr6, eda.Partijnr, vestiging, QStringLiteral("EDA")}, "Warning"));
        m_allOK = false;
        if (answer == ui::Button::Abort) {
            log(QStringLiteral("Verwerken EDA bericht afgebroken"));
            m_abort = true;
        }
        return;
    }

    db::Dataset& notes = m_dmod.tbEDAcheckAVbrieven();
    const qint64 noteId = notes.value(QStringLiteral("ID")).toLongLong();
    const NoteRow note = readNote(noteId);
    const QVariant lotId = scalar(QStringLiteral("SELECT ID FROM AVPARTIJEN WHERE IDAVB = :A AND PARTIJNR = :P"),
                                  {{QStringLiteral("A"), noteId}, {QStringLiteral("P"), partijnr}});
    if (lotId.isNull()) {
        const QString text = texts::text("EDI", 7, {partijnr, note.abvolgnr, veilingName, QStringLiteral("EDA")},
                                         "Warning");
        m_allOK = false;
        if (interactive())
            m_dialogs.warning(text);
        log(text);
        return;
    }
    const QString status = note.status.leftJustified(core::AVBStatusLength);
    if (status.at(1) == u'1' || status.at(1) == u'3')
        return; // still in the outbox or not sent
    const LotRow lot = readLot(lotId.toLongLong());

    if (note.selldate.isValid() && eda.LeverDatum.isValid()
        && std::abs(note.selldate.daysTo(eda.LeverDatum)) >= 7.9) {
        const ui::Button b = m_dialogs.ask(ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel,
                                           texts::format(warning8Date(), {ddmmyyyy(eda.LeverDatum), lot.partijnr,
                                                                          note.abvolgnr, veilingName,
                                                                          ddmmyyyy(note.selldate)}));
        if (b != ui::Button::Ok) {
            const QString text = texts::text("EDI", 9,
                                             {lot.partijnr, note.abvolgnr, veilingName, ddmmyyyy(eda.LeverDatum),
                                              ddmmyyyy(note.selldate)},
                                             "Warning");
            if (interactive())
                m_dialogs.warning(text);
            log(text);
            m_allOK = false;
            return;
        }
    }

    const bool correction = !eda.CorrectieCode.isEmpty() && eda.CorrectieCode.at(0) > u'0';
    if (correction && status.at(4) == u'2' && interactive()) {
        const QVariantList args{lot.partijnr, note.abvolgnr, veilingName};
        if (m_dialogs.ask(ui::Icon::Warning, ui::Button::Ok | ui::Button::Cancel,
                          texts::format(warning8Correction(), args))
            != ui::Button::Ok) {
            m_allOK = false;
            log(texts::format(warning8Refused(), args));
            return;
        }
    }

    Target target;
    target.noteId = noteId;
    target.lotId = lotId.toLongLong();
    target.lookupPartijnr = partijnr;
    target.ediAvbnr = avbnr6;
    target.viaFollowCart = !mainAvbnr.isEmpty();
    QString keur;
    CompareKeurcodes(eda.K01, eda.K02, lotFacts(lot, note), keur);
    BookLot(index, correction ? 1 : 0, keur, target);
}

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
    const bool ok = m_chooser && m_chooser->choose(r, query);
    if (!ok || !query.isActive() || query.isEmpty()) {
        query.close();
        log(notFound);
        m_allOK = false;
        return false;
    }
    const QString abvolgnr = query.value(QStringLiteral("ABVOLGNR")).toString();
    const int chosenPartij = query.value(QStringLiteral("PARTIJNR")).toInt();
    const qint64 idavb = query.value(QStringLiteral("IDAVB")).toLongLong();
    const qint64 id = query.value(QStringLiteral("ID")).toLongLong();
    const int chosenVeiling = query.value(QStringLiteral("JQVEILINGNR")).toInt();
    query.close();

    const NoteRow note = readNote(idavb);
    const QVariant lotNote = scalar(QStringLiteral("SELECT IDAVB FROM AVPARTIJEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
    if (!note.found || lotNote.isNull() || lotNote.toLongLong() != idavb) {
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
    target.lookupPartijnr = partijnr;
    target.ediAvbnr = ediAvbnr;
    QString keur;
    CompareKeurcodes(eda.K01, eda.K02, lotFacts(id), keur);
    return BookLot(index, 2, keur, target);
}

bool EDABooking::BookLot(int index, int mode, const QString& keurText, const Target& target)
{
    // One savepoint per lot: a failure takes back every row of this lot and nothing else.
    execute(QStringLiteral("SAVEPOINT EDA_LOT"), {});
    try {
        writeLot(index, mode, keurText, target);
        execute(QStringLiteral("RELEASE SAVEPOINT EDA_LOT"), {});
    } catch (const NothingAccepted&) {
        // Each refusal was logged; the lot keeps what it had.
        m_conn.execute(QStringLiteral("ROLLBACK TO SAVEPOINT EDA_LOT"));
        m_conn.execute(QStringLiteral("RELEASE SAVEPOINT EDA_LOT"));
        m_allOK = false;
        return false;
    } catch (const std::exception& e) {
        m_insert.reset();
        m_conn.execute(QStringLiteral("ROLLBACK TO SAVEPOINT EDA_LOT"));
        m_conn.execute(QStringLiteral("RELEASE SAVEPOINT EDA_LOT"));
        QString message;
        if (const auto* dbe = dynamic_cast<const db::DbError*>(&e))
            message = dbe->message();
        else
            message = QString::fromLocal8Bit(e.what());
        const QString text = QStringLiteral("Fout bij toevoegen kopers aan EDA gegevens") + reportText();
        m_dialogs.error(text);
        log(text + kCrLf + message);
        m_allOK = false;
        return false;
    }
    m_conn.commitRetaining();
    m_booked = true;
    return true;
}

void EDABooking::writeLot(int index, int mode, const QString& keurText, const Target& target)
{
    TEDA& eda = m_state.EDAs[index];
    const NoteRow note = readNote(target.noteId);
    const LotRow lot = readLot(target.lotId);
    if (!note.found || !lot.found)
        throw db::DbError(QStringLiteral("Partij niet meer gevonden"));
    const EDALotFacts facts = lotFacts(lot, note);
    const QString vestiging = core::VestigingFullName(m_state.EDAVestigingNr);

    // 1. The report.
    QStringList report = memoLines(lot.edamemo);
    QString qtyWarning;
    EDALotReport(m_state, m_dialogs, m_delivery.value(keys::ManualEDIErrorProcessing))
        .write(index, report, mode, facts, qtyWarning);
    if (!qtyWarning.isEmpty())
        log(qtyWarning);

    // 2. A first settlement replaces the purchases.
    if (mode == 0)
        execute(QStringLiteral("DELETE FROM AANKOPEN WHERE IDPARTIJ = :ID"), {{QStringLiteral("ID"), target.lotId}});

    // 3. The purchases.
    const QString kopernrField = core::AflevDMod::KopernrFieldName(note.veilingnr);
    QString edaMessages;
    double sumPrice = 0;
    int accepted = 0;
    qint64 acceptedQty = 0;
    if (!m_insert)
        m_insert = std::make_unique<db::Statement>(m_conn, QLatin1String(kInsertAankoop));
    for (TKoper& k : eda.Kopers) {
        // The buyer's company row.
        qint64 koperEan = 0;
        QString companyName;
        if (!kopernrField.isEmpty()) {
            // Read once per run: a settlement names the same buyers lot after lot.
            const QString key = kopernrField + u'/' + QString::number(k.Kopernr);
            auto known = m_buyers.constFind(key);
            if (known == m_buyers.cend()) {
                Buyer b;
                // The column name comes from the fixed list of KopernrFieldName.
                db::Statement& st = prepared(
                    QStringLiteral("SELECT FIRST 1 EAN, COMPANY_NAME FROM EANCOMNRS WHERE %1 = :NR").arg(kopernrField));
                st.bind(QStringLiteral("NR"), k.Kopernr);
                st.execute();
                if (st.next()) {
                    b.ean = st.value(0).asString().trimmed().toLongLong();
                    b.name = st.value(1).asString();
                }
                st.close();
                known = m_buyers.insert(key, b);
            }
            koperEan = known->ean;
            companyName = known->name;
        }
        if (k.Kopernaam.trimmed().isEmpty())
            k.Kopernaam = k.Kopernr > 0 ? companyName.left(35) : QString();

        int sumQty = 0, countQty = 0;
        {
            db::Statement& st = prepared(QStringLiteral("select sum(Aantal) as SumQty, count(Aantal) as CountQty from AANKOPEN K "
                                                        "where (K.IDPARTIJ = :IDPARTIJ) and (K.Kopernr = :KOPERNR)"));
            st.bind(QStringLiteral("IDPARTIJ"), target.lotId);
            st.bind(QStringLiteral("KOPERNR"), k.Kopernr);
            st.execute();
            if (st.next()) {
                sumQty = st.value(0).asInt();
                countQty = st.value(1).asInt();
            }
            st.close();
        }
        bool accept = true;
        if (mode == 1 && k.Aantal < 0 && k.Aantal + sumQty < 0) {
            accept = false;
            const QString text = texts::format(
                QStringLiteral("Negatieve correctie met %d eenheden op\r\nEDA van aanvoerbrief %s leidt tot negatief "
                               "totaal %d van\r\nKoper \"%s\" met nummer %d.\r\n(mogelijk doordat correctie binnenkomt "
                               "voor 1e EDA verwerkt is)"),
                {k.Aantal, note.abvolgnr, k.Aantal + sumQty, k.Kopernaam, k.Kopernr});
            if (interactive())
                accept = m_dialogs.ask(ui::Icon::Question, ui::Button::Yes | ui::Button::No,
                                       text + kCrLf + QStringLiteral("(Waarschijnlijk is de correctie reeds een keer ingevoerd)")
                                           + kCrLf + kCrLf + QStringLiteral("Wilt u deze correctie toch doorvoeren? (Ja/Yes)")
                                           + kCrLf + QStringLiteral("of negeren? (Nee/No) (aanbevolen)"),
                                       ui::Button::No)
                         == ui::Button::Yes;
            log(text + kCrLf + (accept ? QStringLiteral("Correctie toch ingevoerd") : QStringLiteral("Correctie genegeerd")));
        }
        if (mode == 2 && accept && countQty > 0) {
            bool duplicate = false;
            db::Statement& st = prepared(QStringLiteral("select Aantal, Prijs, KoopTypeIndex from AANKOPEN K "
                                                        "where (K.IDPARTIJ = :IDPARTIJ) and (K.Kopernr = :KOPERNR)"));
            st.bind(QStringLiteral("IDPARTIJ"), target.lotId);
            st.bind(QStringLiteral("KOPERNR"), k.Kopernr);
            st.execute();
            while (st.next() && !duplicate)
                duplicate = st.value(2).asInt() == 2 && st.value(0).asInt() == k.Aantal
                            && std::abs((st.value(1).asDouble() - k.prijs()) * 10000.0 / 10000.0) < 1e-14;
            st.close();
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
        if (!accept)
            continue;
        ++accepted;
        acceptedQty += k.Aantal;

        const std::optional<int> qtyUnit = unitDigit(k.AantalEenheid);
        const std::optional<int> priceUnit = unitDigit(k.PrijsEenheid);
        qint64 totAantal = 0;
        if (qtyUnit == 1) {
            totAantal = k.Aantal;
        } else if (qtyUnit == 2) {
            totAantal = qint64(k.Aantal) * lot.perBos;
        } else if (qtyUnit == 3) {
            totAantal = qint64(k.Aantal) * lot.aantalPerFust;
        } else {
            const QString text = texts::format(warning21(), {EDAUnitText(k.AantalEenheid), m_state.EDAFileName, vestiging});
            if (interactive())
                m_dialogs.warning(text);
            log(text);
            edaMessages = text;
            m_allOK = false;
        }
        double totPrijs = 0;
        if (priceUnit == 1) {
            totPrijs = double(totAantal) * k.prijs();
        } else if (priceUnit == 2) {
            totPrijs = lot.perBos > 0 ? double(totAantal) * k.prijs() / lot.perBos : 0;
        } else if (priceUnit == 3) {
            totPrijs = lot.aantalPerFust > 0 ? double(totAantal) * k.prijs() / lot.aantalPerFust : 0;
        } else {
            const QString text = texts::text("EDI", 2, {EDAUnitText(k.PrijsEenheid), m_state.EDAFileName, vestiging},
                                             "Warning");
            if (interactive())
                m_dialogs.warning(text);
            log(text);
            edaMessages = text;
            m_allOK = false;
        }
        totPrijs = std::round(totPrijs * 10000.0) / 10000.0;
        checkedQuantity(totAantal, "Totaal aantal", note.abvolgnr);
        checkedAmount(totPrijs, "Totaalprijs", note.abvolgnr);
        sumPrice = checkedAmount(sumPrice + totPrijs, "Partijprijs", note.abvolgnr);

        db::Statement& ins = *m_insert;
        ins.bind(QStringLiteral("IDPARTIJ"), target.lotId);
        ins.bind(QStringLiteral("KOPERNR"), k.Kopernr);
        ins.bind(QStringLiteral("AANTAL"), k.Aantal);
        ins.bind(QStringLiteral("PRIJS"), k.prijs());
        ins.bind(QStringLiteral("PRIJSEENHEID"), priceUnit ? QVariant(*priceUnit) : QVariant());
        ins.bind(QStringLiteral("AANTALEENHEID"), qtyUnit ? QVariant(*qtyUnit) : QVariant());
        ins.bind(QStringLiteral("VEILDATUM"), k.VeilDatum.isValid() ? QVariant(k.VeilDatum) : QVariant());
        ins.bind(QStringLiteral("VEILTIJD"), k.VeilTijd.isValid() ? QVariant(k.VeilTijd) : QVariant());
        ins.bind(QStringLiteral("TOTAANTAL"), totAantal);
        ins.bind(QStringLiteral("TOTPRIJS"), totPrijs);
        ins.bind(QStringLiteral("PRODUCTTYPE"), note.productType);
        ins.bind(QStringLiteral("KOOPTYPEINDEX"), mode);
        ins.bind(QStringLiteral("KOPEREAN"), koperEan);
        ins.bind(QStringLiteral("KOPERNAAM"), k.Kopernaam);
        ins.execute();
    }

    if (!eda.Kopers.isEmpty() && accepted == 0)
        throw NothingAccepted{};

    // 4. The lot's settlement columns; a refused purchase adds nothing.
    const std::optional<int> newUnit = unitDigit(eda.AantalEenheid);
    int qtyUnit = lot.edaqtyunit;
    qint64 edaQty = 0;
    double partijPrijs = 0;
    if (mode == 0) {
        qtyUnit = newUnit.value_or(0);
        edaQty = checkedQuantity(acceptedQty, "Hoeveelheid", note.abvolgnr);
        partijPrijs = sumPrice;
    } else {
        if (qtyUnit < 1)
            qtyUnit = newUnit.value_or(0);
        edaQty = checkedQuantity(lot.edaqty + acceptedQty, "Hoeveelheid", note.abvolgnr);
        partijPrijs = checkedAmount(lot.partijprijs + sumPrice, "Partijprijs", note.abvolgnr);
        if (qtyUnit != newUnit.value_or(0)) {
            const QString text = texts::format(QStringLiteral("Eenheid correctie of overgeveild EDA (%s) hoeveelheid\r\n"
                                                              "verschilt van eerste EDA eenheid (%s)\r\nin Aanvbr.nr. %s"),
                                               {EDAUnitText(eda.AantalEenheid), EDAUnitText(QString::number(qtyUnit)),
                                                m_state.EDAs.first().AVBnr});
            if (interactive())
                m_dialogs.warning(text);
            log(text);
        }
    }
    QVariant qtyError;
    if (qtyUnit >= 1 && qtyUnit <= 3) {
        const qint64 have = qtyUnit == 1 ? facts.bloemCount : qtyUnit == 2 ? facts.bosCount : facts.fustCount;
        qtyError = int(checkedQuantity(have - edaQty, "Afwijking", note.abvolgnr));
    }

    db::Params p{{QStringLiteral("ID"), target.lotId},
                 {QStringLiteral("MEMO"), memoText(report)},
                 {QStringLiteral("MSG"), edaMessages.isEmpty() ? QVariant() : QVariant(edaMessages.left(255))},
                 {QStringLiteral("PRIJS"), partijPrijs},
                 {QStringLiteral("UNIT"), qtyUnit},
                 {QStringLiteral("QTY"), int(edaQty)},
                 {QStringLiteral("QTYERR"), qtyError}};
    if (mode == 0) {
        p.insert(QStringLiteral("AVG"), eda.GemVeilingPrijs);
        p.insert(QStringLiteral("TOTGEVEILD"), eda.TotVeilQty);
        // Both reference columns hold 14 characters.
        p.insert(QStringLiteral("ACL"), eda.RefACL.left(14));
        p.insert(QStringLiteral("IL"), eda.RefIL.left(14));
        execute(QStringLiteral("UPDATE AVPARTIJEN SET EDAMEMO = :MEMO, EDAMESSAGES = :MSG, PARTIJPRIJS = :PRIJS, "
                                      "EDAAVGVEILINGPRICE = :AVG, TOTGEVEILD = :TOTGEVEILD, EDA_SERVICECODE = :ACL, "
                                      "EDA_REFNR_INT = :IL, EDAQTYUNIT = :UNIT, EDAQTY = :QTY, EDAQTYERROR = :QTYERR "
                                      "WHERE ID = :ID"),
                       p);
    } else {
        execute(QStringLiteral("UPDATE AVPARTIJEN SET EDAMEMO = :MEMO, EDAMESSAGES = :MSG, PARTIJPRIJS = :PRIJS, "
                                      "EDAQTYUNIT = :UNIT, EDAQTY = :QTY, EDAQTYERROR = :QTYERR WHERE ID = :ID"),
                       p);
    }

    // 5. The note's settlement state, from the lot numbered 1.
    if (target.lookupPartijnr == 1) {
        int code = core::StEDAReceived;
        if (mode == 1)
            code = core::StEDACorrection;
        else if (mode == 2)
            code = core::StOverVeild;
        else if (qtyError.isValid() && qtyError.toInt() != 0)
            code = core::StQtyDeviation;
        QString status = core::SetStatusCode(note.status, code, true);
        if (!keurText.isEmpty())
            status = core::SetStatusCode(status, core::StEDACorrection, true);
        execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = :S WHERE ID = :ID"),
                       {{QStringLiteral("S"), status}, {QStringLiteral("ID"), target.noteId}});
    }

    // 6. The closing text.
    QString closing;
    if (mode == 1)
        closing = QStringLiteral(" (CORRECTIE EDA!)");
    else if (mode == 2)
        closing = QStringLiteral(" (OVERGEVEILD!)");
    else if (!keurText.isEmpty())
        closing = kCrLf + keurText;
    if (target.viaFollowCart)
        closing += QStringLiteral("(uit volgbrief EDA: ") + eda.AVBnr + QStringLiteral(" partij ") + eda.Partijnr + u')';
    log(texts::format(QStringLiteral("Elektronisch dagafschrift (EDA) ontvangen van %s\r\nvoor partij %d in aanvoerbrief %s\r\n"
                                     "is verwerkt in %s partij %d (%s, Lijst %s)\r\n%s."),
                      {vestiging, target.lookupPartijnr, target.ediAvbnr, note.abvolgnr, lot.partijnr,
                       core::VeilingName(note.veilingnr), schedule(note.idsched), closing}));
}

} // namespace kv::messaging
