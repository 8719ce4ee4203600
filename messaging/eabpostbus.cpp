/*
 * Loads outbox notes for EAB sending and runs the outbox side of the EAB mailbox. A note comes
 * from AVBRIEVEN joined to its list and its buyer's EANCOMNRS row, and its lots come from
 * AVPARTIJEN. Both fill a flowav view for EDIFACT and an EKT view, with lookups cached per load in
 * OutboxLookups. EABPostbus keeps a read-only dataset of the outbox whose current record drives
 * currentNoteId, preview, MakeUNB, AddEDImessage and SendConnectFailed; SendEDImsgs loads the
 * listed notes afresh for EABSendLoop with a claiming SqlOutboxStore. Receiving works only after
 * enableReceiving has built and linked the reader, booking and EABReceiving.
 */
#include "messaging/eabpostbus.h"

#include "core/codes/codevalues.h"
#include "core/notes/noteinuse.h"
#include "core/notes/notemailtext.h"
#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "core/services/bedrijfsgegeven.h"
#include "core/services/fotodienst.h"
#include "core/settings/deliverysettings.h"
#include "core/startup/folders.h"
#include "messaging/eaboutbox.h"
#include "messaging/eabreceiving.h"
#include "messaging/edabooking.h"
#include "messaging/edareader.h"
#include "messaging/edifactwriter.h"
#include "platform/db/cancellable.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/mail/mailaddress.h"
#include "platform/progress.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <array>
#include <optional>
#include <vector>

namespace kv::messaging {

namespace {

// NWAGENSCOUNT is at least 1. The list is an inner join, so a note without its AVBLISTMASTER row
// is never selected. The buyer is a left join, so the buyer columns are null when EANBUYER matches
// no EANCOMNRS row. The text ends in a space so that a WHERE clause can follow directly.
const QString kSelect = QStringLiteral(
    "SELECT A.*, L.LISTDESCR, "
    "CASE WHEN A.NWAGENS > 0 THEN A.NWAGENS ELSE 1 END AS NWAGENSCOUNT, "
    "E.COMPANY_NAME AS KOPERNAAMLU, E.EMAIL AS KOPEREMAILLU, E.EMAIL_EKT AS KOPEREMAIL_EKTLU, "
    "E.FHNR AS KOPERNR_FH, E.PLANTIONNR AS KOPERNR_PLANTION, E.NADFLA AS EKT_NADFLA_LU "
    "FROM AVBRIEVEN A "
    "JOIN AVBLISTMASTER L ON (A.IDSCHED = L.ID) "
    "LEFT JOIN EANCOMNRS E ON (E.EAN = A.EANBUYER) ");

// Keeps a null column apart from 0, for the rest-cart counts that may be left empty.
std::optional<int> optionalInt(const kv::db::Value& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.asInt();
}

// Every address of a field, plain or not: the checks before a mail refuse those that are not.
QStringList addressList(const QString& text)
{
    return kv::mail::addressParts(text);
}

// The first matching type gives its own message; any other exception gives what() read as UTF-8.
QString messageOf(const std::exception& e)
{
    if (const auto* s = dynamic_cast<const ESMTPError*>(&e))
        return s->message();
    if (const auto* f = dynamic_cast<const kv::core::FotoDienstError*>(&e))
        return f->message();
    if (const auto* w = dynamic_cast<const EEABError*>(&e))
        return w->message();
    return QString::fromUtf8(e.what());
}

// A.ID as the last key keeps all lots of one note together in the lot select, which
// LoadOutboxNotes relies on when it switches notes.
const QString kOutboxOrder = QStringLiteral("A.IDSCHED, A.SELLDATE, A.ABVOLGNR, A.ID");

// Column positions of a select, by name.
class Columns
{
public:
    // A name that occurs twice maps to its last column, and a name not in the select gives -1.
    explicit Columns(const kv::db::Statement& st)
    {
        for (int i = 0; i < st.columnCount(); ++i)
            m_index.insert(st.column(i).name, i);
    }
    int operator()(const QString& name) const { return m_index.value(name, -1); }

private:
    QHash<QString, int> m_index;
};

// What the notes of one load look up alike: settings, the photo service, the company data.
class OutboxLookups
{
public:
    // Holds references, so the connection and sources must outlive it. Each cache lives for one
    // load, so a single note loaded through LoadOutboxNote looks everything up anew.
    OutboxLookups(kv::db::Connection& conn, const OutboxSources& sources) : m_conn(conn), m_sources(sources) {}

    QString company(int veilingnr, int aanvoerdernr, const QString& field)
    {
        // A key such as "3/1234/BedrEAN" means one GetBedrijfsgegeven call per auction, supplier
        // and field.
        const QString key = QStringLiteral("%1/%2/%3").arg(veilingnr).arg(aanvoerdernr).arg(field);
        auto it = m_company.constFind(key);
        if (it == m_company.cend())
            it = m_company.insert(key, kv::core::GetBedrijfsgegeven(m_conn, veilingnr, aanvoerdernr, field));
        return *it;
    }
    int flowavVersion(int veilingnr)
    {
        auto it = m_versions.constFind(veilingnr);
        if (it == m_versions.cend()) {
            const kv::keys::AuctionKeys* auction = kv::keys::auctionKeys(veilingnr);
            // The version is 0 when the auction has no keys or there are no delivery settings, and
            // that 0 is cached too.
            it = m_versions.insert(veilingnr, !auction || !m_sources.delivery ? 0 : m_sources.delivery->value(auction->flowavVersion));
        }
        return *it;
    }
    // What the notes of the stored text's document print now.
    QString mailTextState(qint64 noteId, const QString& stored)
    {
        return kv::core::HeldMailTextState(m_conn, noteId, kv::core::ReadNoteMailText(stored));
    }
    QString ediFrom()
    {
        // std::optional tells "not read yet" apart from an empty setting, so the setting is read
        // at most once.
        if (!m_from)
            m_from = m_sources.delivery ? m_sources.delivery->value(keys::EDIfrom).trimmed() : QString();
        return *m_from;
    }
    QStringList recipients(int kind, int vestnr, bool buyerBound, int abtype, const QString& buyerEmail)
    {
        if (!m_sources.delivery)
            return {};
        // Direct notes (kind 0) are not cached because their recipients are the buyer's own
        // address, which differs per note; other kinds do not use buyerEmail, so it is left out of
        // the key.
        if (kind == 0)
            return OutboxRecipients(*m_sources.delivery, kind, vestnr, buyerBound, abtype, buyerEmail);
        const QString key = QStringLiteral("%1/%2/%3/%4").arg(kind).arg(vestnr).arg(buyerBound).arg(abtype);
        auto it = m_recipients.constFind(key);
        if (it == m_recipients.cend())
            it = m_recipients.insert(key, OutboxRecipients(*m_sources.delivery, kind, vestnr, buyerBound, abtype, buyerEmail));
        return *it;
    }
    QString fotoDienst(int vestnr, int veilingnr)
    {
        const QString key = QStringLiteral("%1/%2").arg(vestnr).arg(veilingnr);
        auto it = m_fotoDienst.constFind(key);
        if (it == m_fotoDienst.cend()) {
            QString address;
            // Without a registry the address stays empty and is cached as empty.
            if (m_sources.registry)
                kv::core::GetFotoDienstEmail(*m_sources.registry, vestnr, veilingnr, address);
            it = m_fotoDienst.insert(key, address);
        }
        return *it;
    }

private:
    kv::db::Connection& m_conn;
    const OutboxSources& m_sources;
    QHash<QString, QString> m_company;
    QHash<int, int> m_versions;
    std::optional<QString> m_from;
    QHash<QString, QStringList> m_recipients;
    QHash<QString, QString> m_fotoDienst;
};

// The note of the current row of a select of kSelect's columns.
OutboxNote noteFrom(const kv::db::Statement& st, const Columns& c, OutboxLookups& lookups)
{
    // Each call looks the column up by name, and c gives -1 for a name not in the select.
    auto v = [&](const char* name) { return st.value(c(QLatin1String(name))); };
    auto s = [&](const char* name) { return v(name).asString(); };

    OutboxNote n;
    n.id = v("ID").asInt64();
    n.avbnr = s("ABVOLGNR");
    n.veilingnr = v("JQVEILINGNR").asInt();
    n.status = s("STATUS");
    n.sellDate = v("SELLDATE").asDate();
    const int vestnr = v("VEILVESTNR").asInt();
    const int abtype = v("ABTYPE").asInt();
    const int aanvoerdernr = v("AANVOERDERNR").asInt();
    const bool buyerBound = kv::core::IsBBAVB(n.veilingnr, abtype);
    n.flowavVersion = lookups.flowavVersion(n.veilingnr);
    n.auctionName = kv::core::VeilingName(n.veilingnr);
    n.locationName = kv::core::VeilingVestigingName(n.veilingnr, vestnr);
    n.buyerName = s("KOPERNAAMLU");
    n.buyerEmail = s("KOPEREMAILLU").trimmed();
    n.ektAddress = s("KOPEREMAIL_EKTLU").trimmed();
    n.emailSubject = s("EMAILSUBJECT");
    n.emailBody = s("EMAILMEMO");
    // The mail-text state is looked up only for direct notes (veilingnr 0), whose mail is the
    // stored text; other notes go as EDIFACT.
    if (n.veilingnr == 0)
        n.noteState = lookups.mailTextState(n.id, n.emailBody);
    // Position 2 counts from 0, so it is the third character; a STATUS shorter than three
    // characters gives "0".
    n.testIndicator = n.status.mid(2, 1) == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    // Only the first 13 characters of the company's GLN are used, in both views.
    const QString companyGln = lookups.company(n.veilingnr, aanvoerdernr, QStringLiteral("BedrEAN")).left(13);

    // A direct note is sent from the company's own address, and other auctions from the EDIfrom
    // setting.
    if (n.veilingnr == 0)
        n.from = lookups.company(n.veilingnr, aanvoerdernr, QStringLiteral("BEDREMAIL")).trimmed();
    else
        n.from = lookups.ediFrom();
    n.recipients = lookups.recipients(n.veilingnr, vestnr, buyerBound, abtype, n.buyerEmail);
    // Photo-service addresses join the recipients here; PrepareMail takes them out again before
    // checking the buyer addresses and checks the photo-service address on its own.
    if (v("FOTODIENST").asBool()) {
        const QString address = lookups.fotoDienst(vestnr, n.veilingnr);
        n.fotoDienstAddress = address.trimmed();
        n.recipients << addressList(address);
    }

    // The flowav view holds the fields the EDIFACT writer reads, taken from this row and from the
    // values worked out above.
    FlowavNote& f = n.flowav;
    f.aanvoerdernr = s("AANVOERDERNR");
    f.veilingnr = n.veilingnr;
    f.veilvestnr = vestnr;
    f.abtype = abtype;
    f.abvolgnr = n.avbnr;
    f.volgwagens = s("ABVOLGNRS_VOLGWAGENS");
    f.status = n.status;
    f.sellDate = n.sellDate;
    f.deliveryDateTime = v("DELIVERYDATETIME").asDateTime();
    f.nwagens = v("NWAGENS").asInt();
    f.aanvoertype = v("AANVOERTYPE").asInt();
    f.singleAvb = v("SINGLE_AVB").asBool();
    f.producttype = v("PRODUCTTYPE").asInt();
    f.gpcode = s("GPCODE");
    f.monsterbrief = v("MONSTERBRIEF").asBool();
    f.relatedAvbnr = s("RELATEDAVBNR");
    f.ladingdrager = v("LADINGDRAGER").asInt();
    f.karnrs = s("KARNRS");
    f.fustenPerKar = v("FUSTENPERKAR").asInt();
    f.fustenRestKar = optionalInt(v("FUSTENRESTKAR"));
    f.legbordenPerKar = v("LEGBORDENPERKAR").asInt();
    f.legbordenRestKar = optionalInt(v("LEGBORDENRESTKAR"));
    f.noFustCharge = v("NOFUSTCHARGE").asBool();
    f.rfidWagenNrs = s("RFIDWAGENNRS");
    f.rfidRefVer = s("RFIDWNRSREFVER");
    f.koperNrFH = s("KOPERNR_FH");
    f.koperNrPlantion = s("KOPERNR_PLANTION");
    f.fustAanvNr = s("FUSTAANVNR");
    f.dcAfrekNr = s("DC_AFREKNR");
    f.locatie = s("LOCATIE");
    f.locStraatNr = s("LOC_STRAATNR");
    f.locPlaats = s("LOC_PLAATS");
    f.locPostcode = s("LOC_POSTCODE");
    f.locLandcode = s("LOC_LANDCODE");
    f.carrier = s("CARRIER");
    f.connectCar = s("CONNECTCAR");
    f.overslagLoc = s("OVERSLAGLOC");
    f.distributor = s("DISTRIBUTOR");
    f.fiscalRep = s("FISCALREP");
    f.incotermsTod = s("INCOTERMSTOD");
    f.incotermsLocId = s("INCOTERMSLOCID");
    f.incotermsLocDescr = s("INCOTERMSLOCDESCR");
    f.zelfkeuren = v("ZELFKEUREN").asBool();
    f.qcode = s("QCODE");
    f.bbZelfBesteld = v("BBZELFBESTELD").asBool();
    f.veilgroepnr = s("VEILGROEPNR");
    f.fotodienst = v("FOTODIENST").asBool();
    f.companyGln = companyGln;
    // Day and month are written without leading zeros.
    f.sellDateShortText = n.sellDate.toString(QStringLiteral("d-M-yyyy"));

    // The EKT view reuses the values already read for flowav instead of reading the columns again.
    EktNote& e = n.ekt;
    e.aanvoerdernr = f.aanvoerdernr;
    e.veilingnr = n.veilingnr;
    e.abvolgnr = n.avbnr;
    e.status = n.status;
    e.sellDate = n.sellDate;
    e.deliveryDateTime = f.deliveryDateTime;
    e.eanBuyer = s("EANBUYER");
    e.locatie = f.locatie;
    e.ladingdrager = f.ladingdrager;
    e.qcode = f.qcode;
    e.koperNrFH = f.koperNrFH;
    e.koperNrPlantion = f.koperNrPlantion;
    e.ektNadFla = v("EKT_NADFLA_LU").asInt();
    e.companyGln = companyGln;
    return n;
}

// The positions of the lot columns the writers read, found once per select.
struct LotColumns
{
    // Positions are looked up once per statement, so addLot only indexes by position on each row.
    // SK1..SK10 and SK1VALUE..SK10VALUE go to sk[0..9] and skValue[0..9].
    explicit LotColumns(const kv::db::Statement& st)
    {
        const Columns c(st);
        idavb = c(QStringLiteral("IDAVB"));
        partijnr = c(QStringLiteral("PARTIJNR"));
        aantalPerFust = c(QStringLiteral("AANTALPERFUST"));
        productCode = c(QStringLiteral("PRODUCTCODE"));
        fustcode = c(QStringLiteral("FUSTCODE"));
        fustCount = c(QStringLiteral("FUSTCOUNT"));
        serviceCode = c(QStringLiteral("SERVICECODE"));
        pka = c(QStringLiteral("PKA"));
        pkb = c(QStringLiteral("PKB"));
        pkc = c(QStringLiteral("PKC"));
        keurcode1 = c(QStringLiteral("KEURCODE1"));
        keurcode2 = c(QStringLiteral("KEURCODE2"));
        for (int k = 0; k < 10; ++k) {
            sk[size_t(k)] = c(QStringLiteral("SK%1").arg(k + 1));
            skValue[size_t(k)] = c(QStringLiteral("SK%1VALUE").arg(k + 1));
        }
        infoCode = c(QStringLiteral("INFOCODE"));
        countryOfOrigin = c(QStringLiteral("COUNTRYOFORIGINCODE"));
        productNaamAlt = c(QStringLiteral("PRODUCTNAAM_ALT"));
        piaCC = c(QStringLiteral("PIA_CC"));
        piaSA = c(QStringLiteral("PIA_SA"));
        piaIN = c(QStringLiteral("PIA_IN"));
        piaUA = c(QStringLiteral("PIA_UA"));
        plantenPasPoortnr = c(QStringLiteral("PLANTENPASPOORTNR"));
        bbOrderNr = c(QStringLiteral("BBORDERNR"));
        bbKoperOrdNr = c(QStringLiteral("BBKOPERORDNR"));
        aanbodRegelId = c(QStringLiteral("AANBODREGELID"));
        beeldIrns = c(QStringLiteral("BEELDIRNS"));
        opm = c(QStringLiteral("OPM"));
        bbPrijs = c(QStringLiteral("BBPRIJS"));
        prijsAP = c(QStringLiteral("PRIJS_AP"));
        prijsNE = c(QStringLiteral("PRIJS_NE"));
        prijsPRO = c(QStringLiteral("PRIJS_PRO"));
    }
    int idavb, partijnr, aantalPerFust, productCode, fustcode, fustCount, serviceCode, pka, pkb, pkc, keurcode1, keurcode2;
    std::array<int, 10> sk{}, skValue{};
    int infoCode, countryOfOrigin, productNaamAlt, piaCC, piaSA, piaIN, piaUA, plantenPasPoortnr, bbOrderNr, bbKoperOrdNr,
        aanbodRegelId, beeldIrns, opm, bbPrijs, prijsAP, prijsNE, prijsPRO;
};

// Adds the lot of the current row to the note, for both writers.
void addLot(OutboxNote& n, const kv::db::Statement& st, const LotColumns& c)
{
    // Every row adds one FlowavLot and one EktLot, so lots and ektLots keep the same length and
    // order.
    auto pv = [&st](int column) { return st.value(column); };
    auto ps = [&st](int column) { return st.value(column).asString(); };
    FlowavLot lot;
    lot.aantalPerFust = ps(c.aantalPerFust);
    lot.productCode = ps(c.productCode);
    lot.fustcode = pv(c.fustcode).asInt();
    lot.fustCount = pv(c.fustCount).asInt();
    lot.serviceCode = ps(c.serviceCode);
    lot.pka = ps(c.pka);
    lot.pkb = ps(c.pkb);
    lot.pkc = ps(c.pkc);
    lot.keurcode1 = ps(c.keurcode1);
    lot.keurcode2 = ps(c.keurcode2);
    for (size_t k = 0; k < 10; ++k) {
        lot.sk[k] = ps(c.sk[k]);
        lot.skValue[k] = ps(c.skValue[k]);
    }
    lot.infoCode = ps(c.infoCode);
    lot.countryOfOrigin = ps(c.countryOfOrigin);
    lot.productNaamAlt = ps(c.productNaamAlt);
    lot.piaCC = ps(c.piaCC);
    lot.piaSA = ps(c.piaSA);
    lot.piaIN = ps(c.piaIN);
    lot.piaUA = ps(c.piaUA);
    lot.plantenPasPoortnr = ps(c.plantenPasPoortnr);
    lot.bbOrderNr = ps(c.bbOrderNr);
    lot.bbKoperOrdNr = ps(c.bbKoperOrdNr);
    lot.aanbodRegelId = ps(c.aanbodRegelId);
    lot.beeldIrns = ps(c.beeldIrns);
    lot.opm = ps(c.opm);
    lot.bbPrijs = pv(c.bbPrijs).asDouble();
    lot.prijsAP = pv(c.prijsAP).asDouble();
    lot.prijsNE = pv(c.prijsNE).asDouble();
    lot.prijsPRO = pv(c.prijsPRO).asDouble();
    n.lots << lot;

    EktLot ekt;
    ekt.partijnr = pv(c.partijnr).asInt();
    ekt.productCode = lot.productCode;
    ekt.aantalPerFust = lot.aantalPerFust;
    // FUSTCOUNT is read as text here but as a number for the flowav lot.
    ekt.fustCount = ps(c.fustCount);
    ekt.fustcode = lot.fustcode;
    ekt.bbPrijs = lot.bbPrijs;
    ekt.bbKoperOrdNr = lot.bbKoperOrdNr;
    ekt.aanbodRegelId = lot.aanbodRegelId;
    ekt.beeldIrns = lot.beeldIrns;
    ekt.opm = lot.opm;
    ekt.countryOfOrigin = lot.countryOfOrigin;
    ekt.keurcode1 = lot.keurcode1;
    ekt.keurcode2 = lot.keurcode2;
    ekt.pka = lot.pka;
    ekt.pkb = lot.pkb;
    ekt.pkc = lot.pkc;
    ekt.piaCC = lot.piaCC;
    ekt.piaSA = lot.piaSA;
    ekt.piaIN = lot.piaIN;
    ekt.piaUA = lot.piaUA;
    ekt.sk = lot.sk;
    ekt.skValue = lot.skValue;
    n.ektLots << ekt;
}

} // namespace

QString OutboxSql()
{
    // The outbox select is kSelect restricted by the outbox condition on alias A, in outbox order.
    return kSelect + QStringLiteral("WHERE ") + kv::core::EABOutboxSql(u"A") + QStringLiteral(" ORDER BY ") + kOutboxOrder;
}

QStringList OutboxRecipients(const kv::core::DeliverySettings& delivery, int kind, int vestnr, bool buyerBound,
                             int abtype, const QString& buyerEmail)
{
    // Direct notes go to the buyer's own addresses; other kinds go to the addresses of the setting
    // EdiAddressSetting picks, and to none when it picks no setting.
    if (kind == 0)
        return addressList(buyerEmail);
    const kv::settings::StringKey* key = EdiAddressSetting(kind, vestnr, buyerBound, abtype);
    return key ? addressList(delivery.value(*key)) : QStringList();
}

OutboxNote LoadOutboxNote(kv::db::Connection& conn, const OutboxSources& sources, qint64 id)
{
    OutboxLookups lookups(conn, sources);
    // Selects by id alone, without the outbox condition: a note already out of the outbox still
    // loads, and an id with no row throws below.
    kv::db::Statement note(conn, kSelect + QStringLiteral("WHERE A.ID = :ID"));
    note.bind(QStringLiteral("ID"), id);
    note.execute();
    if (!note.next())
        throw std::runtime_error("outbox note not found");
    OutboxNote n = noteFrom(note, Columns(note), lookups);
    note.close();

    kv::db::Statement lots(conn, QStringLiteral("SELECT * FROM AVPARTIJEN WHERE IDAVB = :ID ORDER BY PARTIJNR, ID"));
    lots.bind(QStringLiteral("ID"), id);
    lots.execute();
    const LotColumns columns(lots);
    while (lots.next())
        addLot(n, lots, columns);
    return n;
}

// Reads the whole outbox once instead of running a select per note, and keeps only the listed ids.
// The result follows the order of ids, and ids no longer in the outbox go to missing when it is
// given. An id listed twice keeps only its last place in wanted, so its earlier place is reported
// missing.
QList<OutboxNote> LoadOutboxNotes(kv::db::Connection& conn, const OutboxSources& sources, const QList<qint64>& ids,
                                  QList<qint64>* missing)
{
    QHash<qint64, qsizetype> wanted; // id -> place in ids
    for (qsizetype i = 0; i < ids.size(); ++i)
        wanted.insert(ids.at(i), i);
    std::vector<std::optional<OutboxNote>> found(size_t(ids.size()));

    OutboxLookups lookups(conn, sources);
    {
        kv::db::Statement notes(conn, OutboxSql());
        notes.execute();
        const Columns columns(notes);
        const int idColumn = columns(QStringLiteral("ID"));
        while (notes.next()) {
            const auto at = wanted.constFind(notes.value(idColumn).asInt64());
            // The first row of a note wins if the select returns its id twice.
            if (at != wanted.cend() && !found[size_t(*at)])
                found[size_t(*at)] = noteFrom(notes, columns, lookups);
        }
    }
    {
        // The lots of the same notes, in note order and within a note by lot number.
        kv::db::Statement lots(conn, QStringLiteral("SELECT P.* FROM AVPARTIJEN P JOIN AVBRIEVEN A ON (A.ID = P.IDAVB) "
                                                    "WHERE %1 ORDER BY %2, P.PARTIJNR, P.ID")
                                         .arg(kv::core::EABOutboxSql(u"A"), kOutboxOrder));
        lots.execute();
        const LotColumns columns(lots);
        // -1 matches no note, so the first lot always looks up its note; after that the lookup
        // repeats only when the note changes.
        qint64 lastNote = -1;
        OutboxNote* into = nullptr;
        while (lots.next()) {
            const qint64 noteId = lots.value(columns.idavb).asInt64();
            if (noteId != lastNote) {
                lastNote = noteId;
                const auto at = wanted.constFind(noteId);
                // Lots of notes that were not asked for, or not found above, are skipped.
                into = at != wanted.cend() && found[size_t(*at)] ? &*found[size_t(*at)] : nullptr;
            }
            if (into)
                addLot(*into, lots, columns);
        }
    }

    QList<OutboxNote> out;
    out.reserve(ids.size());
    // Found notes are moved out, and those not found are reported in the order of ids.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (found[size_t(i)])
            out << std::move(*found[size_t(i)]);
        else if (missing)
            *missing << ids.at(i);
    }
    return out;
}

// ---- EABPostbus

EABPostbus::EABPostbus(kv::db::Connection& conn, const kv::core::DeliverySettings& delivery,
                       const kv::settings::TYqRegistry* registry, QString ledgerPath)
    : EDIPostbus([&delivery] { return MailboxSettings::from(delivery); }, std::move(ledgerPath)), m_conn(conn),
      m_delivery(delivery), m_registry(registry), m_outbox(std::make_unique<kv::db::Dataset>(conn))
{
    // The outbox is only shown: changes go through SQL on the connection, after which the outbox
    // is read again.
    m_outbox->setSql(OutboxSql());
    m_outbox->setKeyFields({QStringLiteral("ID")});
    m_outbox->setReadOnly(true);
}

EABPostbus::~EABPostbus() = default;

void EABPostbus::enableReceiving(kv::core::AflevDMod& mod, const QString& dbaseFolder)
{
    // The old booking is removed before the reader it was built on is replaced.
    m_edaBooking.reset();
    m_dbaseFolder = dbaseFolder;
    m_edaReader = std::make_unique<EDAReader>(dialogs());
    m_edaReader->useDataModule(mod, m_conn);
    // Both the reader and the booking stop when the mailbox's StopRequested is set.
    m_edaReader->setStopFlag(&StopRequested);
    m_edaBooking = std::make_unique<EDABooking>(m_edaReader->state(), mod, m_conn, m_delivery, dialogs());
    m_bookedSettlements = std::make_unique<ReceivedLedger>(ReceivedLedger::bookedSettlementsFileIn(dbaseFolder));
    m_edaBooking->setBookedMessages(m_bookedSettlements.get());
    m_edaBooking->setStopFlag(&StopRequested);
    // Booked settlements are kept in a ledger file in the database folder, which the mailbox
    // watches.
    watchLedger(m_bookedSettlements.get());
    m_edaBooking->setLog([this](const QString& line) {
        if (view())
            view()->appendMemoInfo(line + QStringLiteral("\r\n"));
    });
    m_receiving = std::make_unique<EABReceiving>(*this, mod, dbaseFolder);
    // The hooks capture raw pointers to the reader and booking, which live as long as these
    // members do; a later enableReceiving replaces all of them.
    EDAReader* reader = m_edaReader.get();
    EDABooking* booking = m_edaBooking.get();
    m_receiving->readEDA = [reader](const QStringList& lines) {
        reader->state().EDAFileName.clear();
        // ReadEDA is handed a copy, so the caller's list stays as given.
        QStringList sorted = lines;
        return reader->ReadEDA(sorted);
    };
    m_receiving->edaLots = [reader] { return int(reader->EDAs().size()); };
    m_receiving->edaFileName = [reader] {
        // The file name becomes the note number of the first EDA read, or empty when none was
        // read.
        reader->state().EDAFileName = reader->EDAs().isEmpty() ? QString() : reader->EDAs().first().AVBnr;
        return reader->state().EDAFileName;
    };
    m_receiving->edaVeilingNr = [reader] { return reader->EDAVeilingNr(); };
    m_receiving->bookEDA = [booking](bool fromFile, const QString& textFile) {
        booking->setTextFile(textFile);
        return booking->BookEDA(fromFile);
    };
    m_receiving->edaBookedInPart = [booking] { return booking->bookedInPart(); };
    m_receiving->edaUnfinished = [booking] { return booking->unfinished(); };
}

void EABPostbus::setOverVeilChooser(OverVeilAVBChooser* chooser)
{
    // Ignored until enableReceiving has made a booking.
    if (m_edaBooking)
        m_edaBooking->setOverVeilChooser(chooser);
}

void EABPostbus::ReadResponseFiles(const QStringList& files)
{
    // Without receiving, or with no files, nothing is read.
    if (m_receiving && !files.isEmpty())
        m_receiving->ReadResponseFiles(files);
}

void EABPostbus::ReadEDAFiles(const QStringList& files)
{
    if (m_receiving && !files.isEmpty())
        m_receiving->ReadEDAFiles(files);
}

OutboxSources EABPostbus::sources() const
{
    OutboxSources s;
    s.delivery = &m_delivery;
    s.registry = m_registry;
    // The application reference is "OVK" followed by the program version, and it goes into MakeUNB
    // and the EKT context.
    s.applicationReference = QStringLiteral("OVK") + kv::core::ProgramVersion();
    return s;
}

void EABPostbus::OpenOutbox()
{
    // Many thousand waiting notes take a while: read whole on the cancellable path, the box showing once it takes a
    // while; stopped, the outbox stays as it was.
    std::unique_ptr<kv::Progress> progress = dialogs().createProgress(QStringLiteral(" Moment, inlezen...."));
    // A range of 0..0 shows a busy bar without a count.
    progress->setRange(0, 0);
    // The box is hidden however the read ends, including by a throw.
    const auto hide = qScopeGuard([&progress] { progress->hide(); });
    try {
        m_outbox->readAll(*progress);
    } catch (const kv::db::DbError& e) {
        // A cancel by the user is not an error; any other database error is passed on.
        if (!kv::db::isCancelError(e))
            throw;
    }
}

void EABPostbus::ReopenOutbox()
{
    // Commits this connection's work, keeping the transaction open, before the outbox is read
    // again.
    m_outbox->connection().commitRetaining();
    OpenOutbox();
}

void EABPostbus::showBookedNotes()
{
    if (!m_receiving || !m_receiving->Booked)
        return;
    // The flag is cleared even when there is no callback, so each booking is shown at most once.
    m_receiving->Booked = false;
    if (!m_booked)
        return;
    try {
        m_booked();
    } catch (const std::exception&) {
        // The notes are shown anew at the next refresh.
    }
}

void EABPostbus::BookFiles(const QStringList& files, bool settlements)
{
    // Booked notes are shown after the run, whether it returns or throws.
    const auto shown = qScopeGuard([this] { showBookedNotes(); });
    // Reading and booking is a run of this mailbox: no send/receive starts while its boxes are open.
    RunLocal(QStringLiteral("Vanuit Bestand"), [&] {
        if (settlements)
            ReadEDAFiles(files);
        else
            ReadResponseFiles(files);
        // What was booked from the files is committed within the run.
        m_outbox->connection().commitRetaining();
    });
}

void EABPostbus::CloseOutbox()
{
    m_outbox->close();
}

void EABPostbus::SendReceive(const QString& caption, bool closeProgressWhenDone)
{
    // A request made while a run is already going is ignored.
    if (isRunning())
        return;
    // Also a run that fails shows what it booked before, once that is committed.
    const auto shown = qScopeGuard([this] { showBookedNotes(); });
    // The outbox is read fresh before the run, so the send step works from what the database lists
    // now.
    OpenOutbox();
    try {
        EDIPostbus::SendReceive(caption, closeProgressWhenDone);
    } catch (...) {
        // What the run wrote (a note marked failed) is committed when it ends, not when the window closes.
        try {
            // A failing commit here is swallowed so that the run's own exception is the one
            // rethrown.
            m_conn.commitRetaining();
        } catch (const std::exception&) {
        }
        throw;
    }
    m_conn.commitRetaining();
}

int EABPostbus::GetOutboxCount()
{
    return m_outbox->isActive() ? m_outbox->recordCount() : 0;
}

qint64 EABPostbus::currentNoteId() const
{
    // Returns 0 for a closed or empty outbox, and otherwise the ID of the current record.
    if (!m_outbox->isActive() || m_outbox->isEmpty())
        return 0;
    return m_outbox->value(QStringLiteral("ID")).toLongLong();
}

bool EABPostbus::MakeUNB(QString& line)
{
    const OutboxNote note = LoadOutboxNote(m_conn, sources(), currentNoteId());
    // m_clock, when set, supplies the time instead of the system clock.
    line = kv::messaging::MakeUNB(note.flowav, note.flowavVersion, m_clock ? m_clock() : QDateTime::currentDateTime(),
                                  sources().applicationReference, LastControlRef, m_interchange);
    return true;
}

void EABPostbus::AddEDImessage(QStringList& lines)
{
    const OutboxNote note = LoadOutboxNote(m_conn, sources(), currentNoteId());
    try {
        // On an EDIFACT error the message is logged and the note is marked failed in the
        // connection's main transaction, through a store without claims; then the error is passed
        // on.
        kv::messaging::AddEDImessage(note.flowav, note.lots, m_interchange, lines);
    } catch (const EEABError& e) {
        if (view())
            view()->appendMemoInfo(e.message() + QStringLiteral("\r\n"));
        QString status = kv::core::SetStatusCode(note.status, kv::core::StSendFailed, true);
        SqlOutboxStore(m_conn).writeStatus(note.id, status, std::nullopt);
        throw;
    }
}

void EABPostbus::PrepareMail(const OutboxNote& note)
{
    const int kind = note.veilingnr;
    try {
        // The sender is checked first, so a missing or bad sender address stops the note before
        // any recipient is checked.
        CheckMailAddress(note.from, QStringLiteral("EAB - Internet"), kind,
                         QStringLiteral("Vul uw correcte e-mail adres in bij Afleverings-instellingen,\r\ntabblad Bedrijfsgegevens."),
                         QStringLiteral("Error SMTP 2\r\n%s Afzender e-mail adres \"%s\" is ongeldig"),
                         QStringLiteral("Error SMTP 2\r\n%s Afzender e-mail adres niet ingevuld"));
        const QStringList photo = note.fotoDienstAddress.isEmpty() ? QStringList() : addressList(note.fotoDienstAddress);
        QStringList recipients = note.recipients;
        // removeOne takes out one occurrence per photo-service address, leaving the buyer and
        // auction addresses to be checked.
        for (const QString& p : photo)
            recipients.removeOne(p);
        // A direct note's mail goes to its buyer, whom a refusal names.
        const QString label = kind == 0 && !note.buyerName.trimmed().isEmpty() ? QStringLiteral("Koper ") + note.buyerName.trimmed()
                                                                                 : kv::core::VeilingName(kind);
        for (const QString& address : recipients)
            CheckMailAddress(address, label, kind, BuyerAddressHint(),
                             QStringLiteral("Error SMTP 4\r\n%s E-mail adres \"%s\" is ongeldig"),
                             QStringLiteral("Error SMTP 4\r\nE-mail adres niet ingevuld voor %s"));
        if (note.flowav.fotodienst)
            kv::core::CheckFotoDienstEmail(note.flowav.veilvestnr, true, note.fotoDienstAddress);
    } catch (const std::exception& e) {
        // Any refusal is written to the info memo and shown in a box before it is passed on to the
        // caller.
        const QString text = messageOf(e);
        AddInfo(text);
        dialogs().information(text);
        throw;
    }
}

EABPostbus::Preview EABPostbus::preview()
{
    Preview p;
    // An empty or closed outbox gives an empty preview.
    if (GetOutboxCount() <= 0)
        return p;
    // recNo counts from 1 and row from 0: record 4 is row 3, and its successor is record row + 2 =
    // 5, which exists only when row + 1 < recordCount.
    const int row = m_outbox->recNo() - 1;
    const OutboxNote note = LoadOutboxNote(m_conn, sources(), currentNoteId());
    PrepareMail(note);
    p.edi << QStringLiteral("From: ") + note.from << QStringLiteral("To  : ") + note.recipients.join(QStringLiteral(", "));
    if (note.veilingnr != 0) {
        QString unb;
        // MakeUNB and AddEDImessage each load the current record's note again.
        MakeUNB(unb);
        p.edi << unb;
        AddEDImessage(p.edi);
        // A note that holds an interchange also takes the next record's message when that note
        // follows it; the record position is restored on both paths.
        if (HoldsInterchange(note.veilingnr, note.flowav.abtype, note.flowav.monsterbrief)
            && row + 1 < m_outbox->recordCount()) {
            m_outbox->setRecNo(row + 2);
            try {
                const OutboxNote next = LoadOutboxNote(m_conn, sources(), currentNoteId());
                if (IsFollowNote(next.veilingnr, next.flowav.abtype, next.flowav.relatedAvbnr))
                    AddEDImessage(p.edi);
            } catch (...) {
                m_outbox->setRecNo(row + 1);
                throw;
            }
            m_outbox->setRecNo(row + 1);
        }
        p.edi << MakeUNZ(m_interchange);
    } else {
        // What the send step would send: a made text made again as the note is now.
        kv::core::MailTextMaker makeAgain;
        if (m_makeMailText)
            makeAgain = [this, id = note.id](const kv::core::NoteMailText& made) { return m_makeMailText(id, made); };
        const kv::core::InvoiceMailBody made = kv::core::InvoiceMailBodyOf(note.emailBody, note.noteState, makeAgain);
        QString body = made.unmade ? QStringLiteral("De nota/factuur tekst is gemaakt vóór de laatste wijziging van de nota en "
                                                    "kan niet opnieuw worden gemaakt; maak de tekst opnieuw in de nota.")
                                   : made.text;
        body.replace(QStringLiteral("  \u20ac"), QStringLiteral("eur"));
        // Splits on CRLF or a bare LF, one preview line each.
        p.edi = body.split(QRegularExpression(QStringLiteral("\r?\n")));
    }
    // The EKT message is previewed only for notes whose buyer has an EKT address.
    if (!note.ektAddress.isEmpty()) {
        p.ekt << QStringLiteral("From: ") + note.from << QStringLiteral("To  : ") + note.ektAddress;
        EktContext context;
        context.now = m_clock ? m_clock() : QDateTime::currentDateTime();
        context.applicationReference = sources().applicationReference;
        context.lastControlRef = &LastControlRef;
        try {
            AddEKTmessage(note.ekt, note.ektLots, context, p.ekt);
        } catch (const EEABError&) {
            // On an EKT error the status is worked out from STATUS as the table holds it, not from
            // the loaded note, and written in the main transaction before the error is passed on.
            const QString status = StatusAfterEkt(m_conn.scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"),
                                                                {{QStringLiteral("ID"), note.id}})
                                                      .toString(),
                                                  false);
            SqlOutboxStore(m_conn).writeStatus(note.id, status, std::nullopt);
            throw;
        }
    }
    return p;
}

bool EABPostbus::TakeOut(int row)
{
    // row counts from 0; a row out of range, or a closed outbox, takes nothing out.
    if (!m_outbox->isActive() || row < 0 || row >= m_outbox->recordCount())
        return false;
    m_outbox->setRecNo(row + 1);
    const bool done = TakeOutOfOutbox(m_conn, currentNoteId());
    // The outbox is read again whether or not the note came out.
    OpenOutbox();
    if (m_changed)
        m_changed();
    return done;
}

void EABPostbus::ProcessMessage(int msgNum, const kv::mail::ReceivedMail& header)
{
    if (m_receiving)
        m_receiving->ProcessMessage(msgNum, header);
}

bool EABPostbus::ReceiveMessages()
{
    if (!m_receiving)
        return EDIPostbus::ReceiveMessages();
    // EndReceive runs only when the base receive returns; a throw skips it.
    m_receiving->BeginReceive();
    const bool result = EDIPostbus::ReceiveMessages();
    m_receiving->EndReceive();
    return result;
}

void EABPostbus::SendEDImsgs()
{
    // What this workstation's transaction holds is stored first (a run commits it at its end all the same): each
    // note is claimed below as the database holds it, and the notes read here are those the claims see.
    m_conn.commitRetaining();
    QList<OutboxNote> notes;
    const OutboxSources src = sources();
    QList<qint64> ids;
    QHash<qint64, QString> numbers;
    // Ids and note numbers come from every row of the dataset as it was read, not only from the
    // current record.
    const int idField = m_outbox->fieldIndex(QStringLiteral("ID"));
    const int numberField = m_outbox->fieldIndex(QStringLiteral("ABVOLGNR"));
    for (int i = 0; i < m_outbox->recordCount(); ++i) {
        ids << m_outbox->rowValue(i, idField).toLongLong();
        numbers.insert(ids.last(), m_outbox->rowValue(i, numberField).toString());
    }
    QList<qint64> gone;
    // The notes are loaded afresh from the database in the dataset's order; a note that is no
    // longer there is reported by the number the dataset still holds for it.
    notes = LoadOutboxNotes(m_conn, src, ids, &gone);
    // Sent or taken out elsewhere since the outbox was read.
    for (qint64 id : std::as_const(gone))
        AddInfo(QStringLiteral("Aanvoerbrief %1 staat niet meer in de postbus en wordt niet verzonden.").arg(numbers.value(id)));
    // Each note claimed before it is mailed and its status kept as soon as the mail is accepted: two workstations
    // that send at once mail each note once, and a run that ends halfway sends at most its last note again.
    SqlOutboxStore store(m_conn, true);
    // Each mail goes out through SendMessage, and each log line goes to the view when there is
    // one.
    EABSendLoop loop(
        store, [this](const QString& from, const QStringList& to, const QByteArray& message) { SendMessage(from, to, message); },
        [this](const QString& text) {
            if (view())
                view()->appendMemoInfo(text);
        });
    loop.setNow(m_clock ? m_clock() : QDateTime::currentDateTime());
    loop.setApplicationReference(src.applicationReference);
    loop.setPrepare([this](OutboxNote& note) { PrepareMail(note); });
    loop.setBeep(m_beep);
    loop.setDialogs(&dialogs());
    loop.setMailTextMaker(m_makeMailText);
    loop.setMailTextSent(m_mailTextSent);
    loop.setStopFlag(&StopRequested);
    loop.setMailTextMayLeave(m_mailTextMayLeave);
    // Its destructor re-reads the outbox, swallowing any error, and reports the change, whether
    // run returns or throws; declared last, it runs before loop and store are destroyed.
    struct Refresh
    {
        EABPostbus* box;
        ~Refresh()
        {
            try {
                box->OpenOutbox();
            } catch (...) {
            }
            if (box->m_changed)
                box->m_changed();
        }
    } refresh{this};
    // SentCount and LastControlRef change only when the run returns.
    SentCount = loop.run(notes);
    LastControlRef = loop.lastControlRef();
}

void EABPostbus::SendConnectFailed()
{
    // With no current note there is nothing to mark.
    const qint64 id = currentNoteId();
    if (id == 0)
        return;
    const int veilingnr = m_outbox->value(QStringLiteral("JQVEILINGNR")).toInt();
    const int abtype = m_outbox->value(QStringLiteral("ABTYPE")).toInt();
    // Direct notes and buyer-bound notes count as EKT notes for the new status.
    const bool ektNote = veilingnr == 0 || kv::core::IsBBAVB(veilingnr, abtype);
    // The status is worked out from the dataset's values as they were read, not read again.
    const QString status = StatusAfterConnectFailed(m_outbox->value(QStringLiteral("STATUS")).toString(), ektNote,
                                                    m_outbox->value(QStringLiteral("KOPEREMAIL_EKTLU")).toString());
    try {
        SqlOutboxStore(m_conn).writeStatus(id, status, std::nullopt);
    } catch (const kv::db::DbError& e) {
        // Another workstation holds the note (it may be sending it): its status is that run's to write.
        if (!e.isLockConflict())
            throw;
        // A lock conflict becomes an info line built from the note number and the error, and the
        // outbox is still read again.
        AddInfo(kv::core::NoteInUseText(m_outbox->value(QStringLiteral("ABVOLGNR")).toString(), e));
    }
    OpenOutbox();
    if (m_changed)
        m_changed();
}

} // namespace kv::messaging
