#include "messaging/eabpostbus.h"

#include "core/codes/codevalues.h"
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
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/progress.h"

#include <QRegularExpression>

#include <optional>

namespace kv::messaging {

namespace {

const QString kSelect = QStringLiteral(
    "SELECT A.*, L.LISTDESCR, "
    "CASE WHEN A.NWAGENS > 0 THEN A.NWAGENS ELSE 1 END AS NWAGENSCOUNT, "
    "E.COMPANY_NAME AS KOPERNAAMLU, E.EMAIL AS KOPEREMAILLU, E.EMAIL_EKT AS KOPEREMAIL_EKTLU, "
    "E.FHNR AS KOPERNR_FH, E.PLANTIONNR AS KOPERNR_PLANTION, E.NADFLA AS EKT_NADFLA_LU "
    "FROM AVBRIEVEN A "
    "JOIN AVBLISTMASTER L ON (A.IDSCHED = L.ID) "
    "LEFT JOIN EANCOMNRS E ON (E.EAN = A.EANBUYER) ");

QString textOf(const kv::db::Value& v)
{
    if (v.variant().typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.asBytes());
    return v.asString();
}

std::optional<int> optionalInt(const kv::db::Value& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.asInt();
}

QStringList addressList(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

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

} // namespace

QString OutboxSql()
{
    return kSelect
           + QStringLiteral("WHERE %1 ORDER BY A.IDSCHED, A.SELLDATE, A.ABVOLGNR, A.ID").arg(kv::core::EABOutboxSql(u"A"));
}

QStringList OutboxRecipients(const kv::core::DeliverySettings& delivery, int kind, int vestnr, bool buyerBound,
                             int abtype, const QString& buyerEmail)
{
    if (kind == 0)
        return addressList(buyerEmail);
    const kv::settings::StringKey* key = EdiAddressSetting(kind, vestnr, buyerBound, abtype);
    return key ? addressList(delivery.value(*key)) : QStringList();
}

OutboxNote LoadOutboxNote(kv::db::Connection& conn, const OutboxSources& sources, qint64 id)
{
    kv::db::Dataset row(conn);
    row.setSql(kSelect + QStringLiteral("WHERE A.ID = :ID"));
    row.setParam(QStringLiteral("ID"), id);
    row.setReadOnly(true);
    row.open();
    if (row.isEmpty())
        throw std::runtime_error("outbox note not found");
    const kv::db::Record r = row.record(0);
    auto v = [&r](const char* name) { return r.value(QLatin1String(name)); };
    auto s = [&r](const char* name) { return textOf(r.value(QLatin1String(name))); };

    OutboxNote n;
    n.id = id;
    n.avbnr = s("ABVOLGNR");
    n.veilingnr = v("JQVEILINGNR").asInt();
    n.status = s("STATUS");
    n.sellDate = v("SELLDATE").asDate();
    const int vestnr = v("VEILVESTNR").asInt();
    const int abtype = v("ABTYPE").asInt();
    const int aanvoerdernr = v("AANVOERDERNR").asInt();
    const bool buyerBound = kv::core::IsBBAVB(n.veilingnr, abtype);
    const kv::keys::AuctionKeys* auction = kv::keys::auctionKeys(n.veilingnr);
    n.flowavVersion = !auction || !sources.delivery ? 0 : sources.delivery->value(auction->flowavVersion);
    n.auctionName = kv::core::VeilingName(n.veilingnr);
    n.locationName = kv::core::VeilingVestigingName(n.veilingnr, vestnr);
    n.buyerName = s("KOPERNAAMLU");
    n.buyerEmail = s("KOPEREMAILLU").trimmed();
    n.ektAddress = s("KOPEREMAIL_EKTLU").trimmed();
    n.emailSubject = s("EMAILSUBJECT");
    n.emailBody = s("EMAILMEMO");
    n.testIndicator = n.status.mid(2, 1) == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    const QString companyGln = kv::core::GetBedrijfsgegeven(conn, n.veilingnr, aanvoerdernr, QStringLiteral("BedrEAN")).left(13);

    if (n.veilingnr == 0)
        n.from = kv::core::GetBedrijfsgegeven(conn, n.veilingnr, aanvoerdernr, QStringLiteral("BEDREMAIL")).trimmed();
    else if (sources.delivery)
        n.from = sources.delivery->value(keys::EDIfrom).trimmed();
    if (sources.delivery)
        n.recipients = OutboxRecipients(*sources.delivery, n.veilingnr, vestnr, buyerBound, abtype, n.buyerEmail);
    if (v("FOTODIENST").asBool()) {
        QString address;
        if (sources.registry)
            kv::core::GetFotoDienstEmail(*sources.registry, vestnr, n.veilingnr, address);
        n.fotoDienstAddress = address.trimmed();
        n.recipients << addressList(address);
    }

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
    f.sellDateShortText = n.sellDate.toString(QStringLiteral("d-M-yyyy"));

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

    kv::db::Dataset lots(conn);
    lots.setSql(QStringLiteral("SELECT * FROM AVPARTIJEN WHERE IDAVB = :OUTBOXAVBID ORDER BY PARTIJNR, ID"));
    lots.setParam(QStringLiteral("OUTBOXAVBID"), id);
    lots.setReadOnly(true);
    lots.open();
    for (int i = 0; i < lots.recordCount(); ++i) {
        const kv::db::Record p = lots.record(i);
        auto pv = [&p](const QString& name) { return p.value(name); };
        auto ps = [&p](const QString& name) { return textOf(p.value(name)); };
        FlowavLot lot;
        lot.aantalPerFust = ps(QStringLiteral("AANTALPERFUST"));
        lot.productCode = ps(QStringLiteral("PRODUCTCODE"));
        lot.fustcode = pv(QStringLiteral("FUSTCODE")).asInt();
        lot.fustCount = pv(QStringLiteral("FUSTCOUNT")).asInt();
        lot.serviceCode = ps(QStringLiteral("SERVICECODE"));
        lot.pka = ps(QStringLiteral("PKA"));
        lot.pkb = ps(QStringLiteral("PKB"));
        lot.pkc = ps(QStringLiteral("PKC"));
        lot.keurcode1 = ps(QStringLiteral("KEURCODE1"));
        lot.keurcode2 = ps(QStringLiteral("KEURCODE2"));
        for (int k = 0; k < 10; ++k) {
            lot.sk[size_t(k)] = ps(QStringLiteral("SK%1").arg(k + 1));
            lot.skValue[size_t(k)] = ps(QStringLiteral("SK%1VALUE").arg(k + 1));
        }
        lot.infoCode = ps(QStringLiteral("INFOCODE"));
        lot.countryOfOrigin = ps(QStringLiteral("COUNTRYOFORIGINCODE"));
        lot.productNaamAlt = ps(QStringLiteral("PRODUCTNAAM_ALT"));
        lot.piaCC = ps(QStringLiteral("PIA_CC"));
        lot.piaSA = ps(QStringLiteral("PIA_SA"));
        lot.piaIN = ps(QStringLiteral("PIA_IN"));
        lot.piaUA = ps(QStringLiteral("PIA_UA"));
        lot.plantenPasPoortnr = ps(QStringLiteral("PLANTENPASPOORTNR"));
        lot.bbOrderNr = ps(QStringLiteral("BBORDERNR"));
        lot.bbKoperOrdNr = ps(QStringLiteral("BBKOPERORDNR"));
        lot.aanbodRegelId = ps(QStringLiteral("AANBODREGELID"));
        lot.beeldIrns = ps(QStringLiteral("BEELDIRNS"));
        lot.opm = ps(QStringLiteral("OPM"));
        lot.bbPrijs = pv(QStringLiteral("BBPRIJS")).asDouble();
        lot.prijsAP = pv(QStringLiteral("PRIJS_AP")).asDouble();
        lot.prijsNE = pv(QStringLiteral("PRIJS_NE")).asDouble();
        lot.prijsPRO = pv(QStringLiteral("PRIJS_PRO")).asDouble();
        n.lots << lot;

        EktLot ekt;
        ekt.partijnr = pv(QStringLiteral("PARTIJNR")).asInt();
        ekt.productCode = lot.productCode;
        ekt.aantalPerFust = lot.aantalPerFust;
        ekt.fustCount = ps(QStringLiteral("FUSTCOUNT"));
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
    return n;
}

// ---- EABPostbus

// The boxes of a run: the program's own, or none in a scheduled run, whose errors and warnings go
// to the Info log.
class EABPostbus::MailboxDialogs : public kv::ui::Dialogs
{
public:
    explicit MailboxDialogs(EABPostbus& box) : m_box(box) {}
    kv::ui::Button show(const kv::ui::Message& message) override
    {
        if (m_box.m_unattended && m_box.view()
            && (message.icon == kv::ui::Icon::Error || message.icon == kv::ui::Icon::Warning))
            m_box.view()->appendMemoInfo(message.text + QStringLiteral("\r\n"));
        return target().show(message);
    }
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) override
    {
        return target().inputBox(caption, prompt, defaultText);
    }
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
    {
        return target().createProgress(caption);
    }

private:
    kv::ui::Dialogs& target()
    {
        return m_box.m_unattended ? static_cast<kv::ui::Dialogs&>(m_box.m_unattendedDialogs) : kv::ui::Dialogs::current();
    }
    EABPostbus& m_box;
};

EABPostbus::EABPostbus(kv::db::Connection& conn, const kv::core::DeliverySettings& delivery,
                       const kv::settings::TYqRegistry* registry, QString ledgerPath)
    : EDIPostbus([&delivery] { return MailboxSettings::from(delivery); }, std::move(ledgerPath)), m_conn(conn),
      m_delivery(delivery), m_registry(registry), m_outbox(std::make_unique<kv::db::Dataset>(conn))
{
    m_outbox->setSql(OutboxSql());
    m_outbox->setKeyFields({QStringLiteral("ID")});
    m_outbox->setReadOnly(true);
    m_dialogs = std::make_unique<MailboxDialogs>(*this);
}

EABPostbus::~EABPostbus() = default;

kv::ui::Dialogs& EABPostbus::dialogs()
{
    return *m_dialogs;
}

void EABPostbus::enableReceiving(kv::core::AflevDMod& mod, const QString& dbaseFolder)
{
    m_edaBooking.reset();
    m_dbaseFolder = dbaseFolder;
    m_edaReader = std::make_unique<EDAReader>(*m_dialogs);
    m_edaReader->useDataModule(mod, m_conn);
    m_edaReader->setStopFlag(&StopRequested);
    m_edaBooking = std::make_unique<EDABooking>(m_edaReader->state(), mod, m_conn, m_delivery, *m_dialogs);
    m_bookedSettlements = std::make_unique<ReceivedLedger>(ReceivedLedger::bookedSettlementsFileIn(dbaseFolder));
    m_edaBooking->setBookedMessages(m_bookedSettlements.get());
    m_edaBooking->setLog([this](const QString& line) {
        if (view())
            view()->appendMemoInfo(line + QStringLiteral("\r\n"));
    });
    m_receiving = std::make_unique<EABReceiving>(*this, mod, dbaseFolder);
    EDAReader* reader = m_edaReader.get();
    EDABooking* booking = m_edaBooking.get();
    m_receiving->readEDA = [reader](const QStringList& lines) {
        reader->state().EDAFileName.clear();
        QStringList sorted = lines;
        return reader->ReadEDA(sorted);
    };
    m_receiving->edaLots = [reader] { return int(reader->EDAs().size()); };
    m_receiving->edaFileName = [reader] {
        reader->state().EDAFileName = reader->EDAs().isEmpty() ? QString() : reader->EDAs().first().AVBnr;
        return reader->state().EDAFileName;
    };
    m_receiving->edaVeilingNr = [reader] { return reader->EDAVeilingNr(); };
    m_receiving->bookEDA = [booking](bool fromFile) { return booking->BookEDA(fromFile); };
    m_receiving->edaBookedInPart = [booking] { return booking->bookedInPart(); };
}

void EABPostbus::setOverVeilChooser(OverVeilAVBChooser* chooser)
{
    if (m_edaBooking)
        m_edaBooking->setOverVeilChooser(chooser);
}

void EABPostbus::ReadResponseFiles(const QStringList& files)
{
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
    s.applicationReference = QStringLiteral("OVK") + kv::core::ProgramVersion();
    return s;
}

void EABPostbus::OpenOutbox()
{
    if (m_outbox->isActive())
        m_outbox->refresh();
    else
        m_outbox->open();
}

void EABPostbus::CloseOutbox()
{
    m_outbox->close();
}

void EABPostbus::SendReceive(const QString& caption, bool closeProgressWhenDone)
{
    if (isRunning())
        return;
    // A scheduled run shows no box, also not one of a helper that asks the program's service.
    std::optional<kv::ui::ScopedDialogs> unattended;
    if (m_unattended)
        unattended.emplace(m_dialogs.get());
    OpenOutbox();
    try {
        EDIPostbus::SendReceive(caption, closeProgressWhenDone);
    } catch (...) {
        // What the run wrote (a note marked failed) is committed when it ends, not when the window closes.
        try {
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
    if (!m_outbox->isActive() || m_outbox->isEmpty())
        return 0;
    return m_outbox->value(QStringLiteral("ID")).toLongLong();
}

bool EABPostbus::MakeUNB(QString& line)
{
    const OutboxNote note = LoadOutboxNote(m_conn, sources(), currentNoteId());
    line = kv::messaging::MakeUNB(note.flowav, note.flowavVersion, m_clock ? m_clock() : QDateTime::currentDateTime(),
                                  sources().applicationReference, LastControlRef, m_interchange);
    return true;
}

void EABPostbus::AddEDImessage(QStringList& lines)
{
    const OutboxNote note = LoadOutboxNote(m_conn, sources(), currentNoteId());
    try {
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
        CheckMailAddress(note.from, QStringLiteral("EAB - Internet"), kind,
                         QStringLiteral("Vul uw correcte e-mail adres in bij Afleverings-instellingen,\r\ntabblad Bedrijfsgegevens."),
                         QStringLiteral("Error SMTP 2\r\n%s Afzender e-mail adres \"%s\" is ongeldig"),
                         QStringLiteral("Error SMTP 2\r\n%s Afzender e-mail adres niet ingevuld"));
        const QStringList photo = note.fotoDienstAddress.isEmpty() ? QStringList() : addressList(note.fotoDienstAddress);
        QStringList recipients = note.recipients;
        for (const QString& p : photo)
            recipients.removeOne(p);
        for (const QString& address : recipients)
            CheckMailAddress(address, kv::core::VeilingName(kind), kind, BuyerAddressHint(),
                             QStringLiteral("Error SMTP 4\r\n%s E-mail adres \"%s\" is ongeldig"),
                             QStringLiteral("Error SMTP 4\r\nE-mail adres niet ingevuld voor %s"));
        if (note.flowav.fotodienst)
            kv::core::CheckFotoDienstEmail(note.flowav.veilvestnr, true, note.fotoDienstAddress);
    } catch (const std::exception& e) {
        const QString text = messageOf(e);
        AddInfo(text);
        dialogs().information(text);
        throw;
    }
}

EABPostbus::Preview EABPostbus::preview()
{
    Preview p;
    if (GetOutboxCount() <= 0)
        return p;
    const int row = m_outbox->recNo() - 1;
    const OutboxNote note = LoadOutboxNote(m_conn, sources(), currentNoteId());
    PrepareMail(note);
    p.edi << QStringLiteral("From: ") + note.from << QStringLiteral("To  : ") + note.recipients.join(QStringLiteral(", "));
    if (note.veilingnr != 0) {
        QString unb;
        MakeUNB(unb);
        p.edi << unb;
        AddEDImessage(p.edi);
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
        QString body = note.emailBody;
        body.replace(QStringLiteral("  \u20ac"), QStringLiteral("eur"));
        p.edi = body.split(QRegularExpression(QStringLiteral("\r?\n")));
    }
    if (!note.ektAddress.isEmpty()) {
        p.ekt << QStringLiteral("From: ") + note.from << QStringLiteral("To  : ") + note.ektAddress;
        EktContext context;
        context.now = m_clock ? m_clock() : QDateTime::currentDateTime();
        context.applicationReference = sources().applicationReference;
        context.lastControlRef = &LastControlRef;
        try {
            AddEKTmessage(note.ekt, note.ektLots, context, p.ekt);
        } catch (const EEABError&) {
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
    if (!m_outbox->isActive() || row < 0 || row >= m_outbox->recordCount())
        return false;
    m_outbox->setRecNo(row + 1);
    const bool done = TakeOutOfOutbox(m_conn, currentNoteId());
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
    m_receiving->BeginReceive();
    const bool result = EDIPostbus::ReceiveMessages();
    m_receiving->EndReceive();
    return result;
}

void EABPostbus::SendEDImsgs()
{
    QList<OutboxNote> notes;
    const OutboxSources src = sources();
    for (int i = 0; i < m_outbox->recordCount(); ++i) {
        const qint64 id = m_outbox->rowValue(i, m_outbox->fieldIndex(QStringLiteral("ID"))).toLongLong();
        try {
            notes << LoadOutboxNote(m_conn, src, id);
        } catch (const std::exception& e) {
            AddInfo(QString::fromUtf8(e.what()));
        }
    }
    SqlOutboxStore store(m_conn, true);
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
    SentCount = loop.run(notes);
    LastControlRef = loop.lastControlRef();
}

void EABPostbus::SendConnectFailed()
{
    const qint64 id = currentNoteId();
    if (id == 0)
        return;
    const int veilingnr = m_outbox->value(QStringLiteral("JQVEILINGNR")).toInt();
    const int abtype = m_outbox->value(QStringLiteral("ABTYPE")).toInt();
    const bool ektNote = veilingnr == 0 || kv::core::IsBBAVB(veilingnr, abtype);
    const QString status = StatusAfterConnectFailed(m_outbox->value(QStringLiteral("STATUS")).toString(), ektNote,
                                                    m_outbox->value(QStringLiteral("KOPEREMAIL_EKTLU")).toString());
    SqlOutboxStore(m_conn).writeStatus(id, status, std::nullopt);
    OpenOutbox();
    if (m_changed)
        m_changed();
}

} // namespace kv::messaging
