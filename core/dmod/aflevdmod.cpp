/*
 * Owns the datasets of the delivery-note module and the rules wired to them. The constructor
 * creates each dataset under its name in a private map and links notes, partijen and purchases as
 * master/detail chains (note ID to IDAVB, partij ID to IDPARTIJ); it then adds calculated fields,
 * lookup fields and event handlers. Start opens the work datasets. BeginEditSession and
 * EndEditSession bracket the edit of one note with auto-commit off, then commit or roll back, put
 * back pictures and kept status codes, and refresh the lists. Lock conflicts from edits and
 * deletes become Dutch messages that name the locked row.
 */
#include "core/dmod/aflevdmod.h"

#include "core/codes/codevalues.h"
#include "core/dmod/aflevdmod_p.h"
#include "core/notes/issuednumbers.h"
#include "core/notes/noteinuse.h"
#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "core/report/labelreport.h"
#include "core/schema/columncaptions.h"
#include "core/services/auctionmessaging.h"
#include "core/settings/deliverysettings.h"
#include "core/settings/notekeys.h"
#include "core/settings/picturekeys.h"
#include "core/util/waitcursor.h"
#include "platform/messagetexts.h"
#include "platform/db/cancellable.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

namespace kv::core {

using db::ColumnType;
using db::Dataset;
using db::Record;

namespace aflevtexts {
// Placeholders in order: partij number, note number, lock holders.
QString partijLocked()
{
    return QStringLiteral("Partij %1 van aanvoerbriefnr. %2\r\nis gelocked en wordt bewerkt door gebruiker: %3");
}
QString snelcodeLocked()
{
    return QStringLiteral("Snelcode record: %1\r\nis gelocked en wordt bewerkt door gebruiker: %2");
}
QString productcodeLocked()
{
    return QStringLiteral("Productcode record van cultivar: %1 \r\nis gelocked en wordt bewerkt door gebruiker: %2");
}
QString minimumPartij() { return QStringLiteral("Kan partij niet verwijderen; minimaal een partij per brief."); }
QString snelcodeExists()
{
    return QStringLiteral("Snelcode bestaat reeds (moet uniek zijn)\rkies een andere code of verwijder de bestaande eerst)");
}
QString snelcodeAddFailed()
{
    return QStringLiteral("Fout bij toevoegen Snelcode\r(Snelcodes niet geldig/verplichte velden niet ingevuld)");
}
QString snelcodeRequired()
{
    return QStringLiteral("De velden \"Snelcode\", \"Artikelomschr\" en \"per fust\"\r\nmoeten een waarde hebben.");
}
QString sortcodeExists()
{
    return texts::text("JQ", 17);
}
// %1 is the configured folder and %2 the default folder it would switch to.
QString picturesFolderMissing()
{
    return QStringLiteral("Beelden archief map %1 niet gevonden, instellingen wijzigen in standaard map (%2)?");
}
QString unknownUser() { return QStringLiteral("onbekend"); }
} // namespace aflevtexts

namespace {

// A database null becomes nullopt rather than 0, so a caller can tell an empty field from zero.
std::optional<int> optInt(const db::Value& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.asInt();
}

} // namespace

// The datasets are created first, because every later step fetches them by name from the map and
// each wiring step expects the fields added before it.
AflevDMod::AflevDMod(db::Connection& connection, settings::TYqRegistry& reg, const DeliverySettings& delivery,
                     ui::Dialogs& dialogs, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()), m_conn(connection), m_reg(reg), m_delivery(delivery),
      m_dialogs(dialogs)
{
    // A value the database refuses is named as the windows show its field.
    m_conn.setColumnCaptions(&schema::columnCaption);
    // A note, partij or purchase in use elsewhere is named.
    m_conn.setRowNames(&NoteRowName);
    createDatasets();
    addCalculatedFields();
    addLookupFields();
    wireEditNote();
    wirePartijen(tbEditAVpartijen(), true);
    wirePartijen(tbListAVpartijen(), false);
    wirePartijen(tbAllPartijen(), false);
    wireMasterData();
    wireEDAcheck();
    wireImages();
}

// Destroys the note window in the body, so it goes while d and the datasets (children of this
// object) still exist.
AflevDMod::~AflevDMod()
{
    m_avbForm.reset();
}

// Each dataset is owned by this object as its Qt parent and registered under its object name; that
// name is also the key the accessors use.
void AflevDMod::createDatasets()
{
    // A null table leaves the dataset to be read through its own SQL.
    auto make = [this](const char* name, const char* table) -> Dataset& {
        auto* ds = new Dataset(m_conn, this);
        ds->setObjectName(QLatin1String(name));
        if (table)
            ds->setTableName(QLatin1String(table));
        d->datasets.insert(QLatin1String(name), ds);
        return *ds;
    };
    const QString byPartijnr = QStringLiteral("PARTIJNR");

    Dataset& listNotes = make("tbListAVbrieven", "AVBRIEVEN");
    listNotes.setOrderBy(QStringLiteral("SELLDATE DESC, ID DESC"));
    // A season's list holds thousands of notes: read each note when it is shown. The list's footer sums the
    // wagons of every note and the main window filters on the auction, so those are read with the keys.
    listNotes.setFetchOnDemand(true, {QStringLiteral("NWAGENS"), QStringLiteral("JQVEILINGNR")});
    Dataset& listPartijen = make("tbListAVpartijen", "AVPARTIJEN");
    // The list partijen follow the current list note: the note's ID must equal the partij's IDAVB.
    listPartijen.setMasterSource(&listNotes, {{QStringLiteral("ID"), QStringLiteral("IDAVB")}});
    listPartijen.setOrderBy(byPartijnr);
    Dataset& listAankopen = make("tbListAVaankopen", "AANKOPEN");
    listAankopen.setMasterSource(&listPartijen, {{QStringLiteral("ID"), QStringLiteral("IDPARTIJ")}});

    Dataset& editNote = make("tbEditAVbrieven", "AVBRIEVEN");
    Dataset& editPartijen = make("tbEditAVpartijen", "AVPARTIJEN");
    editPartijen.setMasterSource(&editNote, {{QStringLiteral("ID"), QStringLiteral("IDAVB")}});
    editPartijen.setOrderBy(byPartijnr);
    Dataset& editAankopen = make("tbEditAVaankopen", "AANKOPEN");
    editAankopen.setMasterSource(&editPartijen, {{QStringLiteral("ID"), QStringLiteral("IDPARTIJ")}});

    // This dataset has no table name, so it is read only through the SQL set below and its IDSCHED
    // and JQVEILINGNR parameters.
    Dataset& last = make("LastAVBrecIBCQuery", nullptr);
    // The newest note of the list and auction only, found by its index (AVBRIEVEN_LASTNOTE).
    last.setSql(QStringLiteral("SELECT FIRST 1 * FROM AVBRIEVEN WHERE (IDSCHED=:IDSCHED) AND (JQVEILINGNR=:JQVEILINGNR) "
                               "ORDER BY SELLDATE DESC, ID DESC"));
    last.setReadOnly(true);
    Dataset& lastPartij = make("LastAVpartijIBCTable", "AVPARTIJEN");
    lastPartij.setMasterSource(&last, {{QStringLiteral("ID"), QStringLiteral("IDAVB")}});
    lastPartij.setOrderBy(byPartijnr);
    lastPartij.setReadOnly(true);

    make("tbAllPartijen", "AVPARTIJEN");
    make("tbAllAankopen", "AANKOPEN");
    make("tbSnelcodes", "AVBSNELCODES").setKeyFields({QStringLiteral("SNELCODE")});
    make("tbSortcodes", "SORTCODES");
    make("tbSortcodesUpdate", "SORTCODES");
    make("tbSKvalues", "SKVALUES").setKeyFields({QStringLiteral("SKCODE"), QStringLiteral("SKVALUE")});
    Dataset& products = make("tbProductcodes", "PRODUCTCODES");
    // Only rows with ACTIVE true are shown, filtered on the client; tbAllProductCodes reads the
    // same table without that filter.
    products.setClientFilter([](const Record& r) { return r.value(QStringLiteral("ACTIVE")).asBool(); });
    make("tbAllProductCodes", "PRODUCTCODES");
    make("tbAflevFust", "AFLEVFUST");
    make("tbLevFustLabels", "LEVFUSTLABELS");
    make("tbFHBriefnrs", "FHBRIEFNRS");
    // Only rows with STATUS 0 pass; new rows get STATUS 0 in wireMasterData, so they stay visible
    // here.
    make("tbAvailableFHBriefnrs", "FHBRIEFNRS")
        .setClientFilter([](const Record& r) { return r.value(QStringLiteral("STATUS")).asInt() == 0; });
    make("tbVeilgroepnrs", "VEILGROEPNRS").setKeyFields({QStringLiteral("VEILGROEPNRID")});
    make("tbEANcom", "EANCOMNRS").setKeyFields({QStringLiteral("EAN")});
    make("tbLandcodesLU", "UBDLANDCODES").setReadOnly(true);
    // Buyers and carriers each get an editable dataset and a lookup copy over EANCOMNRS. The
    // server filters ROLE_CODE to 'B' or 'C' and the client keeps only active rows; the lookup
    // copies are made read-only below.
    const auto active = [](const Record& r) { return r.value(QStringLiteral("ACTIVE")).asBool(); };
    const db::Params buyers{{QStringLiteral("ROLE"), QStringLiteral("B")}};
    const db::Params carriers{{QStringLiteral("ROLE"), QStringLiteral("C")}};
    const QString byRole = QStringLiteral("ROLE_CODE = :ROLE");
    for (const char* name : {"tbEANcomkopers", "tbEANkopersLU"}) {
        Dataset& ds = make(name, "EANCOMNRS");
        ds.setKeyFields({QStringLiteral("EAN")});
        ds.setServerFilter(byRole, buyers);
        ds.setClientFilter(active);
    }
    for (const char* name : {"tbEANcomTransport", "tbEANtransportLU"}) {
        Dataset& ds = make(name, "EANCOMNRS");
        ds.setKeyFields({QStringLiteral("EAN")});
        ds.setServerFilter(byRole, carriers);
        ds.setClientFilter(active);
    }
    tbEANkopersLU().setReadOnly(true);
    tbEANtransportLU().setReadOnly(true);
    make("tbEANloc", "EANLOCNRS").setKeyFields({QStringLiteral("EANLOC"), QStringLiteral("EANCOM")});
    Dataset& locLU = make("tbEANlocLU", "EANLOCNRS");
    locLU.setClientFilter(active);
    locLU.setReadOnly(true);
    make("tbIncoterms", "INCOTERMS");
    for (const char* name : {"tbImages", "tbLogo", "tbAllImages", "tbSyncImages"})
        make(name, "IMAGES");

    Dataset& edaNotes = make("tbEDAcheckAVbrieven", "AVBRIEVEN");
    // The schedule description is read by a scalar query for each note's IDSCHED, not from a
    // dataset.
    edaNotes.addLookupField(QStringLiteral("Schedule_LU"), {QStringLiteral("IDSCHED")}, [this](const QVariantList& keys) {
        return m_conn.scalar(QStringLiteral("SELECT LISTDESCR FROM AVBLISTMASTER WHERE ID = :ID"),
                             {{QStringLiteral("ID"), keys.value(0)}});
    });
    make("tbEDAcheckAVpartijen", "AVPARTIJEN");
    make("tbEDAcheckAankopen", "AANKOPEN");

    Dataset& copyNotes = make("tbAVbrievenCopy", "AVBRIEVEN");
    Dataset& copyPartijen = make("tbAVpartijenCopy", "AVPARTIJEN");
    copyPartijen.setMasterSource(&copyNotes, {{QStringLiteral("ID"), QStringLiteral("IDAVB")}});
    Dataset& copyAankopen = make("tbAVaankopenCopy", "AANKOPEN");
    copyAankopen.setMasterSource(&copyPartijen, {{QStringLiteral("ID"), QStringLiteral("IDPARTIJ")}});
}

// Each accessor's name, turned into a string by #name, is the map key, so it must match the name
// given to make in createDatasets.
#define KV_DS(name) \
    Dataset& AflevDMod::name() { return d->ds(#name); }
KV_DS(tbListAVbrieven)
KV_DS(tbListAVpartijen)
KV_DS(tbListAVaankopen)
KV_DS(tbEditAVbrieven)
KV_DS(tbEditAVpartijen)
KV_DS(tbEditAVaankopen)
KV_DS(LastAVBrecIBCQuery)
KV_DS(LastAVpartijIBCTable)
KV_DS(tbAllPartijen)
KV_DS(tbAllAankopen)
KV_DS(tbSnelcodes)
KV_DS(tbSortcodes)
KV_DS(tbSortcodesUpdate)
KV_DS(tbSKvalues)
KV_DS(tbProductcodes)
KV_DS(tbAllProductCodes)
KV_DS(tbAflevFust)
KV_DS(tbLevFustLabels)
KV_DS(tbFHBriefnrs)
KV_DS(tbAvailableFHBriefnrs)
KV_DS(tbVeilgroepnrs)
KV_DS(tbEANcom)
KV_DS(tbEANcomkopers)
KV_DS(tbEANkopersLU)
KV_DS(tbEANcomTransport)
KV_DS(tbEANtransportLU)
KV_DS(tbEANloc)
KV_DS(tbEANlocLU)
KV_DS(tbIncoterms)
KV_DS(tbImages)
KV_DS(tbLogo)
KV_DS(tbAllImages)
KV_DS(tbSyncImages)
KV_DS(tbEDAcheckAVbrieven)
KV_DS(tbEDAcheckAVpartijen)
KV_DS(tbEDAcheckAankopen)
KV_DS(tbAVbrievenCopy)
KV_DS(tbAVpartijenCopy)
KV_DS(tbAVaankopenCopy)
#undef KV_DS

std::vector<Dataset*> AflevDMod::companyLists()
{
    // The five datasets over EANCOMNRS, so a change to a company can be re-read in every copy.
    std::vector<Dataset*> lists;
    for (const char* name : {"tbEANcom", "tbEANcomkopers", "tbEANkopersLU", "tbEANcomTransport", "tbEANtransportLU"})
        lists.push_back(&d->ds(name));
    return lists;
}

// Closed datasets are skipped. With a key list only those rows are read again; without one each
// open list is read whole.
void AflevDMod::refreshCompanies(const std::optional<QVariantList>& eans, kv::Progress& progress)
{
    for (Dataset* companies : companyLists()) {
        if (!companies->isActive())
            continue;
        if (eans)
            companies->refreshRows(*eans, progress);
        else
            companies->readAll(progress);
    }
}

Dataset* AflevDMod::listMaster() const
{
    return d->listMaster;
}

// The master link is changed on a closed dataset: each open one is closed, re-linked to the new
// master's ID through IDSCHED, and opened again. The notes list and its copy follow the same
// master.
void AflevDMod::setListMaster(Dataset* listMaster)
{
    d->listMaster = listMaster;
    Dataset& notes = tbListAVbrieven();
    const bool wasOpen = notes.isActive();
    if (wasOpen)
        notes.close();
    notes.setMasterSource(listMaster, {{QStringLiteral("ID"), QStringLiteral("IDSCHED")}});
    if (wasOpen)
        notes.open();
    Dataset& copy = tbAVbrievenCopy();
    const bool copyOpen = copy.isActive();
    if (copyOpen)
        copy.close();
    copy.setMasterSource(listMaster, {{QStringLiteral("ID"), QStringLiteral("IDSCHED")}});
    if (copyOpen)
        copy.open();
}

// Deletes the datasets of any earlier archive, purchases before partijen before notes, so details
// go before their masters; take returns null for a name not yet made. With a null archive the
// accessors below then return null. Otherwise a new note, partij and purchase chain is built on
// the archive connection.
void AflevDMod::setArchiveConnection(db::Connection* archive, Dataset* archiveList)
{
    for (const char* name : {"tbAVaankopenArchive", "tbAVpartijenArchive", "tbAVbrievenArchive"})
        delete d->datasets.take(QLatin1String(name));
    if (!archive)
        return;
    auto make = [this, archive](const char* name, const char* table) -> Dataset& {
        auto* ds = new Dataset(*archive, this);
        ds->setObjectName(QLatin1String(name));
        ds->setTableName(QLatin1String(table));
        d->datasets.insert(QLatin1String(name), ds);
        return *ds;
    };
    Dataset& notes = make("tbAVbrievenArchive", "AVBRIEVEN");
    notes.setMasterSource(archiveList, {{QStringLiteral("ID"), QStringLiteral("IDSCHED")}});
    Dataset& partijen = make("tbAVpartijenArchive", "AVPARTIJEN");
    partijen.setMasterSource(&notes, {{QStringLiteral("ID"), QStringLiteral("IDAVB")}});
    partijen.setOrderBy(QStringLiteral("PARTIJNR"));
    make("tbAVaankopenArchive", "AANKOPEN")
        .setMasterSource(&partijen, {{QStringLiteral("ID"), QStringLiteral("IDPARTIJ")}});
}

// Null while no archive connection is set.
Dataset* AflevDMod::tbAVbrievenArchive() { return d->datasets.value(QStringLiteral("tbAVbrievenArchive")); }
Dataset* AflevDMod::tbAVpartijenArchive() { return d->datasets.value(QStringLiteral("tbAVpartijenArchive")); }
Dataset* AflevDMod::tbAVaankopenArchive() { return d->datasets.value(QStringLiteral("tbAVaankopenArchive")); }

void AflevDMod::setNoteWindowFactory(NoteWindowFactory* factory)
{
    m_factory = factory;
}

void AflevDMod::addCalculatedFields()
{
    // The label layouts' paper size and status as the label dialog shows them.
    tbLevFustLabels().addCalculatedField(QStringLiteral("PaperSizeText"), ColumnType::Text, [](const Record& r) {
        const QStringList names = labelPaperSizeNames();
        const int size = r.value(QStringLiteral("PAPERSIZE")).asInt();
        return QVariant(size >= 0 && size < names.size() ? names.at(size) : QString());
    });
    // Only STATUS 1 gets a text; every other status shows empty.
    tbLevFustLabels().addCalculatedField(QStringLiteral("StatusText"), ColumnType::Text, [](const Record& r) {
        return QVariant(r.value(QStringLiteral("STATUS")).asInt() == 1
                            ? QStringLiteral("Standaard - maak copie voor wijziging")
                            : QString());
    });
    // A wagon count below 1 counts as one wagon.
    auto nwagens = [](const Record& r) { return QVariant(std::max(1, r.value(QStringLiteral("NWAGENS")).asInt())); };
    tbListAVbrieven().addCalculatedField(QStringLiteral("NwagensCount"), ColumnType::Integer, nwagens);
    LastAVBrecIBCQuery().addCalculatedField(QStringLiteral("NwagensCount"), ColumnType::Integer, nwagens);

    Dataset& note = tbEditAVbrieven();
    note.addCalculatedField(QStringLiteral("NwagensCount"), ColumnType::Integer, nwagens);
    // When the last wagon carries a remainder (FUSTENRESTKAR > 0), it is not equally loaded:
    // NWAGENS 3 gives 2, otherwise 3.
    note.addCalculatedField(QStringLiteral("GelijkBeladenWagens"), ColumnType::Integer, [](const Record& r) {
        const int n = std::max(1, r.value(QStringLiteral("NWAGENS")).asInt());
        return QVariant(r.value(QStringLiteral("FUSTENRESTKAR")).asInt() > 0 ? n - 1 : n);
    });
    // LEGBORDENRESTKAR goes in as an optional, so a null remainder differs from 0.
    note.addCalculatedField(QStringLiteral("TotaalLegborden"), ColumnType::Integer, [](const Record& r) {
        return QVariant(KarrenTotal(r.value(QStringLiteral("NWAGENS")).asInt(),
                                    r.value(QStringLiteral("LEGBORDENPERKAR")).asInt(),
                                    optInt(r.value(QStringLiteral("LEGBORDENRESTKAR")))));
    });
    note.addCalculatedField(QStringLiteral("SellDateWithDayName"), ColumnType::Date,
                            [](const Record& r) { return r.value(QStringLiteral("SELLDATE")).variant(); });

    // Partij values that depend on the note: the edited note, or the list note for the list table.
    auto bloemenPerFust = [](const Record& r, Dataset& noteDs) {
        return BloemenPerFust(noteDs.value(QStringLiteral("JQVEILINGNR")).toInt(),
                              r.value(QStringLiteral("AANTALPERFUST")).asInt(), r.value(QStringLiteral("PERBOS")).asInt(),
                              noteDs.value(QStringLiteral("REKENEENHEID")).toInt());
    };
    // The note dataset is captured by pointer, so each field reads the note's current row when it
    // is evaluated, not when it was added.
    auto addBloem = [&](Dataset& partijen, Dataset& noteDs) {
        Dataset* nd = &noteDs;
        partijen.addCalculatedField(QStringLiteral("BloemCount"), ColumnType::Integer, [=](const Record& r) {
            return QVariant(r.value(QStringLiteral("FUSTCOUNT")).asInt() * bloemenPerFust(r, *nd));
        });
        // Price per flower is PARTIJPRIJS divided by FUSTCOUNT times flowers per container: 10
        // containers of 20 at 50.0 give 0.25. A count below 1 gives 0 instead of dividing by zero.
        partijen.addCalculatedField(QStringLiteral("Bloemprijs"), ColumnType::Float, [=](const Record& r) {
            const int count = r.value(QStringLiteral("FUSTCOUNT")).asInt() * bloemenPerFust(r, *nd);
            if (count < 1)
                return QVariant(0.0);
            return QVariant(r.value(QStringLiteral("PARTIJPRIJS")).asDouble() / count);
        });
    };
    Dataset& partijen = tbEditAVpartijen();
    Dataset* nd = &note;
    addBloem(partijen, note);
    addBloem(tbListAVpartijen(), tbListAVbrieven());
    partijen.addCalculatedField(QStringLiteral("BloemenPerFust"), ColumnType::Integer,
                                [=](const Record& r) { return QVariant(bloemenPerFust(r, *nd)); });
    // A note with fewer than two wagons shows the partij's own container count; with more, every
    // line shows the note's containers per wagon.
    partijen.addCalculatedField(QStringLiteral("FustenPartijRegel"), ColumnType::Integer, [=](const Record& r) {
        if (nd->value(QStringLiteral("NWAGENS")).toInt() < 2)
            return QVariant(r.value(QStringLiteral("FUSTCOUNT")).asInt());
        return QVariant(nd->value(QStringLiteral("FUSTENPERKAR")).toInt());
    });
    // The partij's own PFUSTPRIJS wins; when it is null or the column is absent, the note's
    // FUSTPRIJS is used.
    auto finalFustPrijs = [=](const Record& r) {
        // List databases made by the create script alone have no PFUSTPRIJS.
        const db::Value own = r.dataset().fieldIndex(QStringLiteral("PFUSTPRIJS")) >= 0
                                  ? r.value(QStringLiteral("PFUSTPRIJS"))
                                  : db::Value();
        return own.isNull() ? db::Value(nd->value(QStringLiteral("FUSTPRIJS"))).asDouble() : own.asDouble();
    };
    partijen.addCalculatedField(QStringLiteral("FINALFUSTPRIJS"), ColumnType::Float, [=](const Record& r) {
        return QVariant(finalFustPrijs(r));
    });
    partijen.addCalculatedField(QStringLiteral("FustKosten"), ColumnType::Float, [=](const Record& r) {
        return QVariant(r.value(QStringLiteral("FUSTCOUNT")).asInt() * finalFustPrijs(r));
    });
    // FUSTCOUNT times AANTALPERFUST times the note's ARBEIDSPRIJS; the cast to double makes the
    // whole product a double, so it cannot overflow an int.
    partijen.addCalculatedField(QStringLiteral("ArbeidsKosten"), ColumnType::Float, [=](const Record& r) {
        return QVariant(double(r.value(QStringLiteral("FUSTCOUNT")).asInt()) * r.value(QStringLiteral("AANTALPERFUST")).asInt()
                        * db::Value(nd->value(QStringLiteral("ARBEIDSPRIJS"))).asDouble());
    });
    partijen.addCalculatedField(QStringLiteral("AantalEenh"), ColumnType::Integer, [](const Record& r) {
        return QVariant(r.value(QStringLiteral("FUSTCOUNT")).asInt() * r.value(QStringLiteral("AANTALPERFUST")).asInt());
    });
    partijen.addCalculatedField(QStringLiteral("BBPrijsPerFust"), ColumnType::Float, [](const Record& r) {
        return QVariant(r.value(QStringLiteral("AANTALPERFUST")).asInt() * r.value(QStringLiteral("BBPRIJS")).asDouble());
    });

    tbEANcom().addCalculatedField(QStringLiteral("Rol"), ColumnType::Text, [](const Record& r) {
        return QVariant(RolText(r.value(QStringLiteral("ROLE_CODE")).asString()));
    });
    tbEANloc().addCalculatedField(QStringLiteral("LocTypeDescr"), ColumnType::Text, [](const Record& r) {
        return QVariant(LocTypeDescr(r.value(QStringLiteral("LOCTYPE")).asInt()));
    });
}

// Each lookup maps key fields of this dataset to key fields of another dataset and shows one field
// of the matching row. Buyer fields go through tbEANkopersLU, carrier and location names through
// the company and location datasets.
void AflevDMod::addLookupFields()
{
    const QStringList ean{QStringLiteral("EAN")};
    auto keys = [](const char* k) { return QStringList{QLatin1String(k)}; };
    Dataset& note = tbEditAVbrieven();
    Dataset* buyers = &tbEANkopersLU();
    note.addLookupField(QStringLiteral("KoperNr_FH"), keys("EANBUYER"), buyers, ean, QStringLiteral("FHNR"));
    note.addLookupField(QStringLiteral("Kopernr_Plantion"), keys("EANBUYER"), buyers, ean, QStringLiteral("PLANTIONNR"));
    note.addLookupField(QStringLiteral("KoperNaam"), keys("EANBUYER"), buyers, ean, QStringLiteral("COMPANY_NAME"));
    note.addLookupField(QStringLiteral("KoperEmail"), keys("EANBUYER"), buyers, ean, QStringLiteral("EMAIL"));
    note.addLookupField(QStringLiteral("KoperEmailEKT"), keys("EANBUYER"), buyers, ean, QStringLiteral("EMAIL_EKT"));
    note.addLookupField(QStringLiteral("EKT_NADFLA_LU"), keys("EANBUYER"), buyers, ean, QStringLiteral("NADFLA"));
    note.addLookupField(QStringLiteral("CarrierName"), keys("CARRIER"), &tbEANcom(), ean, QStringLiteral("COMPANY_NAME"));
    note.addLookupField(QStringLiteral("ConnectCarrierName"), keys("CONNECTCAR"), &tbEANcom(), ean,
                        QStringLiteral("COMPANY_NAME"));
    note.addLookupField(QStringLiteral("Locatienaam"), keys("LOCATIE"), &tbEANloc(), keys("EANLOC"),
                        QStringLiteral("LOCNAME"));
    Dataset* locs = &tbEANlocLU();
    const QStringList eanloc = keys("EANLOC");
    // Each of the three location columns gets a name and a description lookup, for example
    // OVERSLAGLOCNAME_LU and OVERSLAGLOCDESCR_LU.
    for (const char* col : {"LOCATIE", "OVERSLAGLOC", "DISTRIBUTOR"}) {
        const QString stem = QLatin1String(col);
        note.addLookupField(stem + QStringLiteral("NAME_LU"), keys(col), locs, eanloc, QStringLiteral("LOCNAME"));
        note.addLookupField(stem + QStringLiteral("DESCR_LU"), keys(col), locs, eanloc, QStringLiteral("LOCDESCR"));
    }

    Dataset* products = &tbAllProductCodes();
    const QStringList productcode = keys("PRODUCTCODE");
    tbEditAVpartijen().addLookupField(QStringLiteral("ProductNaam"), productcode, products, productcode,
                                      QStringLiteral("PRODUCTNAAM"));
    tbListAVpartijen().addLookupField(QStringLiteral("ProductNaam"), productcode, products, productcode,
                                      QStringLiteral("PRODUCTNAAM"));
    // SK1 to SK10 each look up their description in tbSortcodes by CODE; SK3 gives SK3omschr.
    for (int n = 1; n <= 10; ++n)
        tbEditAVpartijen().addLookupField(QStringLiteral("SK%1omschr").arg(n), {QStringLiteral("SK%1").arg(n)},
                                          &tbSortcodes(), keys("CODE"), QStringLiteral("OMSCHRIJVING"));

    Dataset& list = tbListAVbrieven();
    list.addLookupField(QStringLiteral("Kopernaam"), keys("EANBUYER"), buyers, ean, QStringLiteral("COMPANY_NAME"));
    list.addLookupField(QStringLiteral("CarrierNameLU"), keys("CARRIER"), &tbEANcom(), ean, QStringLiteral("COMPANY_NAME"));
    list.addLookupField(QStringLiteral("ConnectCarNameLU"), keys("CONNECTCAR"), &tbEANcom(), ean,
                        QStringLiteral("COMPANY_NAME"));
    tbImages().addLookupField(QStringLiteral("Productnaam"), productcode, products, productcode,
                              QStringLiteral("PRODUCTNAAM"));

    // The companies' country names; the country codes are read again whenever the companies are, so an
    // imported country list shows without a restart.
    Dataset* countries = &d->ds("tbLandcodesLU");
    const QStringList udbcode = keys("UDBCODE");
    tbEANcom().addLookupField(QStringLiteral("LAND"), keys("COUNTRY_CODE"), countries, udbcode, QStringLiteral("LAND"));
    tbEANcom().addLookupField(QStringLiteral("LAND_LEV"), keys("COUNTRY_CODE_LEV"), countries, udbcode,
                              QStringLiteral("LAND"));
    // Runs after each reset of tbEANcom: the country list is refreshed when it is open and opened
    // otherwise.
    connect(&tbEANcom(), &Dataset::resetDone, countries, [countries] {
        try {
            if (countries->isActive())
                countries->refresh();
            else
                countries->open();
        } catch (const db::DbError&) {
            // Without country codes the names stay empty.
        }
    });
}

// Installs default values and checks for new and changed master-data rows.
void AflevDMod::wireMasterData()
{
    // Returns a new-record handler that sets the named field to true.
    auto setActive = [](const char* field) {
        return [f = QLatin1String(field)](Dataset& ds) { ds.fieldByName(f).setValue(true); };
    };
    tbProductcodes().events().onNewRecord = setActive("ACTIVE");
    tbAllProductCodes().events().onNewRecord = setActive("ACTIVE");
    for (const char* name : {"tbEANcom", "tbEANcomkopers", "tbEANcomTransport", "tbEANloc"})
        d->ds(name).events().onNewRecord = setActive("ACTIVE");
    // A new auction group starts active and takes the current filter's auction, location and
    // product type when the filter callback is set. An auction or location of 0 or less, or a
    // product type outside 1 to 5, leaves that field unset.
    tbVeilgroepnrs().events().onNewRecord = [this](Dataset& ds) {
        ds.fieldByName(QStringLiteral("ACTIVE")).setValue(true);
        const std::optional<VeilgroepFilter> f = m_veilgroepFilter ? m_veilgroepFilter() : std::nullopt;
        if (!f)
            return;
        if (f->veilingnr > 0)
            ds.fieldByName(QStringLiteral("JQVEILINGNR")).setValue(f->veilingnr);
        if (f->vestnr > 0)
            ds.fieldByName(QStringLiteral("VEILVESTNR")).setValue(f->vestnr);
        if (f->productType >= 1 && f->productType <= 5)
            ds.fieldByName(QStringLiteral("PRODUCTTYPE")).setValue(f->productType);
    };
    auto labelsChanged = [this](Dataset&) {
        if (m_labelLayoutsChanged)
            m_labelLayoutsChanged();
    };
    // A new label layout starts from these fixed values, with COLCOUNT and ROWCOUNT 1 and frames
    // shown.
    tbLevFustLabels().events().onNewRecord = [](Dataset& ds) {
        const std::pair<const char*, QVariant> defaults[] = {
            {"FLABELNAME", QStringLiteral("Nieuw label")}, {"TYPE", 0}, {"STATUS", 0}, {"PAPERSIZE", 0},
            {"PAGELENGTH", 297}, {"LEFTMARGIN", 10}, {"TOPMARGIN", 10}, {"BETWEENMARGIN", 10}, {"COLCOUNT", 1},
            {"ROWCOUNT", 1}, {"HORPITCH", 100}, {"VERTPITCH", 100}, {"LARGEFONTSIZE", 24}, {"SMALLFONTSIZE", 16},
            {"XHEADER", 0}, {"YHEADER", 0}, {"OPMFONTSIZE", 10}, {"MAXLABELSPARTIJ", 0}, {"SHOWFRAMES", 1}};
        for (const auto& [field, value] : defaults)
            ds.fieldByName(QLatin1String(field)).setValue(value);
    };
    // Posting or deleting a layout calls m_labelLayoutsChanged when it is set.
    tbLevFustLabels().events().afterPost = labelsChanged;
    tbLevFustLabels().events().afterDelete = labelsChanged;
    tbFHBriefnrs().events().onNewRecord = [](Dataset& ds) { ds.fieldByName(QStringLiteral("STATUS")).setValue(0); };
    // The free-numbers view shares the same new-record handler, so a number added there also
    // starts at STATUS 0.
    tbAvailableFHBriefnrs().events().onNewRecord = tbFHBriefnrs().events().onNewRecord;

    // The picture rows' rules are wired in wireImages().

    // A duplicate sort characteristic gets its own message, on a new row as on a changed code.
    for (const char* name : {"tbSortcodes", "tbSortcodesUpdate"}) {
        // One captured code per dataset, shared only by that dataset's beforeEdit and beforePost,
        // so the two sort-code datasets do not mix their codes.
        auto codeBeforeEdit = std::make_shared<QString>();
        d->ds(name).events().beforeEdit = [codeBeforeEdit](Dataset& ds) {
            *codeBeforeEdit = ds.value(QStringLiteral("CODE")).toString().trimmed();
        };
        d->ds(name).events().beforePost = [this, codeBeforeEdit](Dataset& ds) {
            const QString code = ds.value(QStringLiteral("CODE")).toString().trimmed();
            if (code.isEmpty())
                return;
            // An edited row whose code is unchanged is not checked, because the query would find
            // the row itself; an empty code is not checked either. An existing code throws the
            // duplicate message from beforePost.
            if (ds.state() == db::DatasetState::Edit && code == *codeBeforeEdit)
                return;
            const QVariant id =
                m_conn.scalar(QStringLiteral("SELECT 1 FROM SORTCODES WHERE CODE = :C"), {{QStringLiteral("C"), code}});
            if (!id.isNull())
                throw db::DbError(aflevtexts::sortcodeExists());
        };
    }

    tbListAVbrieven().events().beforeInsert = [this](Dataset& ds) {
        // The sale type of the current row is kept before an insert, or 0 when the list is empty.
        m_prevABtype = ds.isEmpty() ? 0 : ds.value(QStringLiteral("ABTYPE")).toInt();
    };
    tbListAVbrieven().events().afterPost = [this](Dataset&) { refreshStatusBar(); };
    tbListAVbrieven().events().afterDelete = [this](Dataset&) { refreshStatusBar(); };
    // However a note goes, the numbers its documents took when they left stay taken.
    tbListAVbrieven().events().beforeDelete = [this](Dataset& ds) {
        RememberIssuedNumbers(m_conn, {ds.value(QStringLiteral("ID")).toLongLong()});
    };
}

void AflevDMod::refreshStatusBar()
{
    if (m_statusBarRefresh)
        m_statusBarRefresh();
}

// Inserts or updates the row matching PRODUCTCODE. OLD.PRODUCTCODE comes back null for an insert
// and as the code for an update, so the caller can tell which one happened.
QVariant AflevDMod::UpdateProductCode(int productcode, const QString& productnaam)
{
    db::Statement st(m_conn, QStringLiteral("UPDATE OR INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) "
                                            "VALUES (:PRODUCTCODE, :PRODUCTNAAM) MATCHING (PRODUCTCODE) "
                                            "RETURNING OLD.PRODUCTCODE"));
    st.bind(QStringLiteral("PRODUCTCODE"), productcode);
    st.bind(QStringLiteral("PRODUCTNAAM"), productnaam);
    st.execute();
    const QVariant old = st.value(0).variant();
    st.close();
    return old;
}

// The source is read whole when it is closed or only partly fetched. The result is cached per
// variant, slot 0 for active only and 1 for all, and reused only when the row texts share the very
// data of the last call.
AflevDMod::ProductLists AflevDMod::productLists(bool activeOnly, kv::Progress& progress)
{
    Dataset& source = activeOnly ? tbProductcodes() : tbAllProductCodes();
    if (!source.isActive() || source.fetchPending())
        source.readAll(progress);
    const QList<QStringList> products = source.shownRowTexts({QStringLiteral("PRODUCTCODE"), QStringLiteral("PRODUCTNAAM")});
    Private::KeptProducts& kept = d->keptProducts[activeOnly ? 0 : 1];
    if (products.constData() == kept.made.constData() && products.size() == kept.made.size())
        return kept.lists;
    ProductLists lists;
    // Every name compared as the language sorts: a while for the auction's list.
    kv::DelayedProgress box(progress);
    box.show();
    db::runCancellable({}, &box, [&](db::WorkControl& control) {
        QList<std::pair<int, QString>> pairs;
        pairs.reserve(products.size());
        for (const QStringList& p : products)
            pairs.append({p.value(0).toInt(), p.value(1).trimmed()});
        // byCode is sorted by numeric code. byName is then stable-sorted from that order, so equal
        // names keep ascending codes: two "Roos" with codes 12 and 7 list 7 first.
        std::sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& [code, name] : pairs)
            lists.byCode << QStringList{QString::number(code), name};
        // A cancel is checked once, between the code sort and the slower language-aware name sort.
        control.throwIfCancelled();
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto& x, const auto& y) { return QString::localeAwareCompare(x.second, y.second) < 0; });
        for (const auto& [code, name] : pairs)
            lists.byName << QStringList{name, QString::number(code)};
    });
    kept.made = products;
    kept.lists = lists;
    return lists;
}

void AflevDMod::RefreshTable(const QString& table, kv::Progress& progress)
{
    // Several datasets read the same table; every open one whose table matches, ignoring case, is
    // read again.
    for (db::Dataset* ds : std::as_const(d->datasets)) {
        if (ds->isActive() && ds->tableName().compare(table, Qt::CaseInsensitive) == 0)
            ds->readAll(progress);
    }
}

// --- Lifecycle ---

void AflevDMod::Start(const StartHooks& hooks)
{
    // The quick-code list is emptied before opening, and the open work datasets fill it again.
    m_snelcodeList.clear();
    if (m_conn.isOpen()) {
        try {
            OpenWorkDatasets();
        } catch (const db::DbError& e) {
            // Without an error hook the database error reaches the caller; with one, it is
            // reported and start-up goes on.
            if (!hooks.reportDbError)
                throw;
            hooks.reportDbError(QStringLiteral("Afleverings"), e);
        }
    }
    m_applyingSnelcode = false;
    if (m_conn.isOpen() && hooks.importCodeLists)
        hooks.importCodeLists();
    tbImages().setClientFilter({});
    m_lastAVBValues.clear();
    m_lastPartijValues.clear();
}

std::optional<QString> AflevDMod::DisplayText(const QString& fieldName, const QVariant& value)
{
    const QString f = fieldName.toUpper();
    if (f == u"STATUS")
        return QString();
    if (f == u"EDAQTYUNIT" || f == u"PRIJSEENHEID" || f == u"AANTALEENHEID")
        return messaging::EDAUnitText(value.toString());
    if (f == u"EDAQTYERROR")
        return value.isNull() || value.toLongLong() == 0 ? QString() : QString::number(value.toLongLong());
    return std::nullopt;
}

void AflevDMod::OpenWorkDatasets()
{
    // The database opened again (a restore, another database chosen, a reconnect): every dataset still open holds
    // the rows of the database as it was, read through the attachment that is gone. Each is read again, the code
    // lists and lists with the rest; an edit under way is left to its window.
    for (Dataset* ds : std::as_const(d->datasets)) {
        // Skipped: datasets on another connection such as an archive, rows being edited, and the
        // tbEdit datasets while an edit session is open.
        if (ds->isActive() && &ds->connection() == &m_conn && !ds->isEditing()
            && !(m_editSessionOpen && ds->objectName().startsWith(QLatin1String("tbEdit"))))
            ds->refresh();
    }
    for (const char* name : {"tbProductcodes", "tbAllProductCodes", "tbListAVbrieven", "tbListAVpartijen",
                             "tbListAVaankopen", "tbSnelcodes", "tbSortcodes", "tbSKvalues",
                             "tbAflevFust", "tbLevFustLabels", "tbFHBriefnrs", "tbAvailableFHBriefnrs",
                             "tbVeilgroepnrs", "tbEANcom", "tbEANkopersLU", "tbEANlocLU", "tbEANloc"}) {
        Dataset& ds = d->ds(name);
        // The notes list is not opened while its master list is closed.
        if (name == QLatin1String("tbListAVbrieven") && d->listMaster && !d->listMaster->isActive())
            continue;
        if (!ds.isActive())
            ds.open();
    }
    settlePicturesFolder();
    if (!tbImages().isActive())
        tbImages().open();
    if (!tbIncoterms().isActive())
        tbIncoterms().open();
    LoadSnelcodeList();
}

// A local image table always uses the default folder. Otherwise the registry path gets a trailing
// slash ("C:/pics" becomes "C:/pics/"). When that path differs from the default and is missing,
// the user may switch back to the default, which is then stored. The chosen folder is created when
// it is not empty.
void AflevDMod::settlePicturesFolder()
{
    const QString def = m_defaultPicturesFolder;
    if (m_reg.read(keys::ImagesTableLocal)) {
        m_picturesFolder = def;
    } else {
        QString folder = m_reg.read(keys::DbaseImagesPath, def);
        if (!folder.isEmpty() && !folder.endsWith(u'/'))
            folder += u'/';
        m_picturesFolder = folder;
        const bool isDefault = QDir::cleanPath(folder) == QDir::cleanPath(def);
        if (!folder.isEmpty() && !isDefault && !QDir(folder).exists()
            && m_dialogs.yesNo(aflevtexts::picturesFolderMissing().arg(folder, def))) {
            m_picturesFolder = def;
            m_reg.write(keys::DbaseImagesPath, def);
        }
    }
    if (!m_picturesFolder.isEmpty())
        QDir().mkpath(m_picturesFolder);
}

void AflevDMod::LoadSnelcodeList()
{
    // The list is cleared first, so a repeated load holds each code once, sorted.
    m_snelcodeList.clear();
    db::Statement st(m_conn, QStringLiteral("SELECT SNELCODE FROM AVBSNELCODES ORDER BY SNELCODE"));
    st.execute();
    while (st.next())
        m_snelcodeList << st.value(0).asString();
    st.close();
}

// Auto-commit is off for the five edit datasets, so a session's changes are committed or rolled
// back together.
void AflevDMod::BeginEditSession(bool existing)
{
    m_editingExisting = existing;
    m_editSessionOpen = true;
    m_keptStatusCodes.clear();
    d->newNoteId.reset();
    d->editPictures.clear();
    d->waitingSources.clear();
    Dataset& note = tbEditAVbrieven();
    note.close();
    // An existing note follows the list's current note through ID to ID; a new note has no master
    // and stays closed.
    if (existing) {
        note.setServerFilter({});
        note.setMasterSource(&tbListAVbrieven(), {{QStringLiteral("ID"), QStringLiteral("ID")}});
    } else {
        note.setMasterSource(nullptr, {});
    }
    for (const char* name : {"tbEditAVbrieven", "tbEditAVpartijen", "tbEditAVaankopen", "tbAflevFust", "tbImages"})
        d->ds(name).setAutoCommit(false);
    if (existing)
        note.open();
    for (const char* name : {"tbEditAVpartijen", "tbEditAVaankopen", "tbAflevFust"})
        if (!d->ds(name).isActive())
            d->ds(name).open();
}

void AflevDMod::EndEditSession(bool commit)
{
    // The touched IDs are gathered before the commit or rollback, while the edit datasets still
    // hold the note's ID.
    m_editSessionOpen = false;
    // The notes the edit touched: the only rows of the list that change (back); a new note stored comes last
    // until the list is read again (a sorted grid places it at once).
    QVariantList touched;
    if (tbEditAVbrieven().isActive() && !tbEditAVbrieven().isEmpty()
        && !tbEditAVbrieven().value(QStringLiteral("ID")).isNull())
        touched << tbEditAVbrieven().value(QStringLiteral("ID"));
    if (d->newNoteId)
        touched << QVariant(*d->newNoteId);
    for (const auto& kept : std::as_const(m_keptStatusCodes))
        touched << QVariant(kept.first);
    if (commit) {
        commitEdit();
    } else {
        // Details are cancelled before their masters: purchases, then partijen, then the note.
        for (const char* name : {"tbEditAVaankopen", "tbEditAVpartijen", "tbEditAVbrieven"}) {
            Dataset& ds = d->ds(name);
            if (ds.isActive() && ds.isEditing()) {
                // A cancelled insert of the last partij must not start a new one now.
                const auto keep = ds.events().afterCancel;
                ds.events().afterCancel = nullptr;
                ds.cancel();
                ds.events().afterCancel = keep;
            }
        }
        if (tbImages().isActive() && tbImages().isEditing())
            tbImages().cancel();
        // The pictures made in the edit stay in the archive: read as the edit left them, written again after.
        std::optional<EditPictureRows> pictures;
        try {
            pictures = readEditPictures();
        } catch (const db::DbError& e) {
            m_dialogs.error(db::userMessage(e, QStringLiteral("De beelden die bij deze aanvoerbrief gemaakt zijn, konden niet "
                                                              "worden gelezen; hun bestanden blijven in de beeldenmap staan.\r\n")));
        }
        // Drops every change since the last commit; the pictures read before it are written back
        // after it.
        m_conn.rollbackRetaining();
        if (pictures) {
            try {
                restoreEditPictures(*pictures);
            } catch (const db::DbError& e) {
                // A failed restore is rolled back too, so no half-written pictures stay behind.
                m_conn.rollbackRetaining();
                m_dialogs.error(db::userMessage(e, QStringLiteral("De beelden die bij deze aanvoerbrief gemaakt zijn, konden "
                                                                  "niet in het beeldenarchief blijven; hun bestanden blijven "
                                                                  "in de beeldenmap staan.\r\n")));
            }
        }
        // What happened outside the database holds on the note as stored (a new note is gone).
        if (!m_keptStatusCodes.isEmpty()) {
            // Each kept code is set again on the stored status, and the note's issued numbers are
            // remembered; all of it is committed at once.
            for (const auto& [id, code] : std::as_const(m_keptStatusCodes)) {
                const QVariant status = m_conn.scalar(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"),
                                                      {{QStringLiteral("ID"), id}});
                m_conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = :S WHERE ID = :ID"),
                               {{QStringLiteral("S"), SetStatusCode(status.toString(), code, true)}, {QStringLiteral("ID"), id}});
                RememberIssuedNumbers(m_conn, {id});
            }
            m_conn.commitRetaining();
        } else if (d->newNoteId) {
            // A new note that never left the program leaves nothing, also when something stored it on the way.
            if (m_conn.execute(QStringLiteral("DELETE FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), *d->newNoteId}}) > 0)
                m_conn.commitRetaining();
        }
    }
    // Both paths end here with nothing left to put back and the edit datasets on auto-commit
    // again.
    m_keptStatusCodes.clear();
    d->newNoteId.reset();
    d->editPictures.clear();
    releaseWaitingSources();
    for (const char* name : {"tbEditAVbrieven", "tbEditAVpartijen", "tbEditAVaankopen", "tbAflevFust", "tbImages"})
        d->ds(name).setAutoCommit(true);
    for (const char* name : {"tbAflevFust", "tbListAVbrieven", "tbListAVpartijen", "tbAllPartijen", "tbImages"}) {
        Dataset& ds = d->ds(name);
        if (!ds.isActive())
            continue;
        // When notes were touched, only those rows of the list are read again; every other open
        // dataset is refreshed whole.
        if (&ds == &tbListAVbrieven() && !touched.isEmpty())
            ds.refreshRows(touched);
        else
            ds.refresh();
    }
    // The edit datasets are closed last, after the lists have been refreshed.
    tbEditAVbrieven().close();
    tbEditAVpartijen().close();
    tbEditAVaankopen().close();
}

void AflevDMod::commitEdit()
{
    // Pending inserts and edits are posted, details before masters, before the commit that keeps
    // the transaction open.
    for (const char* name : {"tbEditAVaankopen", "tbEditAVpartijen", "tbEditAVbrieven"})
        d->ds(name).checkBrowseMode();
    m_conn.commitRetaining();
}

// Does nothing outside an edit session.
void AflevDMod::SaveEditSoFar()
{
    if (!m_editSessionOpen)
        return;
    commitEdit();
    // Stored now: nothing left to put back after a rollback; the note stays, and so do its pictures.
    m_keptStatusCodes.clear();
    d->newNoteId.reset();
    d->editPictures.clear();
    releaseWaitingSources();
}

// Returns true when the note on screen changed. Rows being inserted are skipped, and a stored null
// means the row is gone (COALESCE makes an existing row non-null). While browsing, a differing
// stored status rereads the row. While editing, a three-way merge combines the status as last
// read, the user's status and the stored status. The stored value becomes the base for the next
// merge.
bool AflevDMod::TakeOverStoredNoteStatus()
{
    Dataset& note = tbEditAVbrieven();
    if (!note.isActive() || note.isEmpty() || note.state() == db::DatasetState::Insert)
        return false;
    const QVariant id = note.value(QStringLiteral("ID"));
    const QVariant stored = m_conn.scalar(QStringLiteral("SELECT COALESCE(STATUS, '') FROM AVBRIEVEN WHERE ID = :ID"),
                                          {{QStringLiteral("ID"), id}});
    // A note that is gone is told about by its post.
    if (stored.isNull())
        return false;
    const QString mine = note.value(QStringLiteral("STATUS")).toString();
    if (note.state() != db::DatasetState::Edit) {
        if (stored.toString() == mine)
            return false;
        note.refreshRows({id});
        return true;
    }
    const QString merged = MergeStatus(m_editNoteStatusRead.value_or(mine), mine, stored.toString());
    m_editNoteStatusRead = stored.toString();
    if (merged == mine)
        return false;
    note.fieldByName(QStringLiteral("STATUS")).setValue(merged);
    return true;
}

void AflevDMod::KeepStatusCodeOnRollback(qint64 noteId, int code)
{
    // Codes are kept only during an edit session; EndEditSession applies them again after a
    // rollback.
    if (m_editSessionOpen)
        m_keptStatusCodes.append({noteId, code});
}

// Auction 0 is direct delivery, 2 and 3 share one window kind, and any number outside 0 to 4 or a
// missing factory gives false. Any previous owned window is replaced, and its options are read
// right after creation.
bool AflevDMod::CreateAVBForm(int veilingnr)
{
    std::optional<NoteWindowKind> kind;
    switch (veilingnr) {
    case 0: kind = NoteWindowKind::DirectLevering; break;
    case 1: kind = NoteWindowKind::VBA; break;
    case 2:
    case 3: kind = NoteWindowKind::BVF; break;
    case 4: kind = NoteWindowKind::VON; break;
    default: break;
    }
    if (!kind || !m_factory)
        return false;
    m_avbForm = m_factory->create(*kind);
    if (!m_avbForm)
        return false;
    m_avbForm->ReadOptions();
    return true;
}

NoteWindow* AflevDMod::AVBForm() const
{
    return window();
}

void AflevDMod::FreeAVBForm()
{
    m_avbForm.reset();
}

NoteWindow* AflevDMod::window() const
{
    // A window made by CreateAVBForm takes precedence over the external one.
    return m_avbForm ? m_avbForm.get() : m_externalWindow;
}

bool AflevDMod::windowVisible() const
{
    NoteWindow* w = window();
    return w && w->isVisible();
}

// --- Misc ---

bool AflevDMod::FustVoorraadBelowMargin()
{
    // A negative margin turns the check off.
    const int margin = m_reg.read(keys::AflevVoorraadMargin);
    if (margin < 0)
        return false;
    Dataset& fust = tbAflevFust();
    if (!fust.isActive())
        fust.open();
    util::WaitCursor wait;
    // The first non-null stock at or below the margin gives true: with margin 5, a stock of 5
    // counts.
    for (int row = 0; row < fust.recordCount(); ++row) {
        const db::Value stock(fust.rowValue(row, fust.fieldIndex(QStringLiteral("VOORRAAD"))));
        if (!stock.isNull() && stock.asInt() <= margin)
            return true;
    }
    return false;
}

bool AflevDMod::SetSKvaluesFilter(Dataset& source, const QString& columnField)
{
    // Accepts SK plus one or two digits plus VALUE in any case: "sk3value" gives 3, and "SK0VALUE"
    // is then refused by the n <= 0 check.
    static const QRegularExpression re(QStringLiteral("^SK(\\d{1,2})VALUE$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(columnField);
    if (!m.hasMatch())
        return false;
    const int n = m.captured(1).toInt();
    if (n <= 0)
        return false;
    const QString code = source.value(QStringLiteral("SK%1").arg(n)).toString().trimmed();
    tbSKvalues().setServerFilter(QStringLiteral("SKCODE = :SKCODE"), {{QStringLiteral("SKCODE"), code}});
    return true;
}

int AflevDMod::CompareLeadingNumbers(const QVariant& a, const QVariant& b)
{
    // Chops characters from the end until the rest parses: "12abc" goes to "12ab" and "12a", then
    // parses as 12. "a12" and "" give no number.
    auto leading = [](const QVariant& v) -> std::optional<qint64> {
        QString s = v.toString();
        for (;;) {
            bool ok = false;
            const qint64 n = s.trimmed().toLongLong(&ok);
            if (ok)
                return n;
            if (s.size() <= 1)
                return std::nullopt;
            s.chop(1);
        }
    };
    // A value without a leading number counts as -1, so it sorts before 0.
    const qint64 x = leading(a).value_or(-1);
    const qint64 y = leading(b).value_or(-1);
    // The sign of the difference; a plain subtraction overflows for large values.
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Returns empty for any error that is not a lock conflict, which tells callers to rethrow. The
// holders are joined with commas, or shown as unknown when none are given.
QString AflevDMod::LockMessage(Dataset& dataset, const db::DbError& error)
{
    if (!error.isLockConflict())
        return {};
    const QString user = error.lockHolders().isEmpty() ? aflevtexts::unknownUser()
                                                       : error.lockHolders().join(QStringLiteral(", "));
    const QString name = dataset.objectName();
    if (name == u"tbEditAVpartijen" || name == u"tbListAVpartijen" || name == u"tbAllPartijen") {
        const QString partijnr = dataset.value(QStringLiteral("PARTIJNR")).toString();
        QString avbnr;
        // The note number comes from the note dataset paired with the partij dataset; otherwise it
        // is read by IDAVB.
        if (name == u"tbEditAVpartijen" && tbEditAVbrieven().isActive())
            avbnr = tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
        else if (name == u"tbListAVpartijen" && tbListAVbrieven().isActive())
            avbnr = tbListAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
        else
            avbnr = m_conn.scalar(QStringLiteral("SELECT ABVOLGNR FROM AVBRIEVEN WHERE ID = :ID"),
                                  {{QStringLiteral("ID"), dataset.value(QStringLiteral("IDAVB"))}})
                        .toString();
        return aflevtexts::partijLocked().arg(partijnr, avbnr, user);
    }
    if (name == u"tbSnelcodes")
        return aflevtexts::snelcodeLocked().arg(dataset.value(QStringLiteral("SNELCODE")).toString(), user);
    if (name == u"tbProductcodes" || name == u"tbAllProductCodes")
        return aflevtexts::productcodeLocked().arg(dataset.value(QStringLiteral("PRODUCTNAAM")).toString(), user);
    // A note, and any other row: in Dutch, named as the program knows it.
    return db::userMessage(error);
}

// A lock conflict is shown and gives false; any other database error reaches the caller.
bool AflevDMod::EditRecord(Dataset& dataset)
{
    try {
        return dataset.edit();
    } catch (const db::DbError& e) {
        const QString text = LockMessage(dataset, e);
        if (text.isEmpty())
            throw;
        m_dialogs.error(text);
        return false;
    }
}

// A cancel gives false, so nothing is deleted. With no notes that have left, it gives true without
// asking; otherwise the answer defaults to No. The scope guard hides the progress box whether or
// not reading throws.
bool AflevDMod::ConfirmDeleteLeftNotes(const QList<qint64>& noteIds, kv::Progress& progress)
{
    // Many notes (a whole list) take a while to read: on the cancellable path, progress showing meanwhile.
    QStringList left;
    try {
        kv::DelayedProgress box(progress);
        box.show();
        const auto hide = qScopeGuard([&box] { box.hide(); });
        db::runCancellable({&m_conn}, &box, [&](db::WorkControl&) { left = LeftNoteNumbers(m_conn, noteIds); });
    } catch (const db::DbError& e) {
        if (db::isCancelError(e))
            return false;
        throw;
    }
    return left.isEmpty() || m_dialogs.yesNo(DeleteLeftNotesQuestion(left), ui::Button::No);
}

bool AflevDMod::DeleteRecord(Dataset& dataset)
{
    // Take the row's lock first, so that a row held by another user stops the delete before
    // anything else (the container stock) is touched.
    const bool wasBrowsing = !dataset.isEditing();
    if (!dataset.isEmpty() && wasBrowsing && !EditRecord(dataset))
        return false;
    try {
        if (!dataset.remove()) {
            // Only an edit this method took for the lock is cancelled, which frees the row again;
            // an edit the caller had open is left as it was.
            if (wasBrowsing && dataset.state() == db::DatasetState::Edit)
                dataset.cancel();
            return false;
        }
        return true;
    } catch (const db::DbError& e) {
        if (wasBrowsing && dataset.state() == db::DatasetState::Edit)
            dataset.cancel();
        const QString text = LockMessage(dataset, e);
        if (text.isEmpty())
            throw;
        m_dialogs.error(text);
        return false;
    }
}

} // namespace kv::core
