/*
 * Backs the EDA viewer with a chain of datasets: notes follow the current row of the list dataset
 * through IDSCHED, lots follow the current note through IDAVB, and purchases follow the current
 * lot through IDPARTIJ. A separate read-only days query supplies the sale day that filters the
 * notes on the per-day page. Open has to run before the page, edit and report calls, because they
 * read the current note, lot and purchase rows. Lots carry a calculated flower count and price per
 * flower, which the grid, the report and the rebuilt buyer-bound purchase all use. Report data
 * comes from fresh read-only queries over the note IDs in view, and buyer lists are read once per
 * number column and active flag, then kept.
 */
#include "messaging/edaviewer.h"

#include "core/notes/notestatus.h"
#include "core/notes/partijrules.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/progress.h"

namespace kv::messaging {

namespace {

using kv::db::Dataset;
using kv::db::Record;

// Flower count of a lot row is containers times pieces per container, e.g. FUSTCOUNT 4 and
// AANTALPERFUST 50 give 200.
QVariant bloemCount(const Record& r)
{
    return r.value(QStringLiteral("FUSTCOUNT")).asInt() * r.value(QStringLiteral("AANTALPERFUST")).asInt();
}

// Price per flower is the lot price divided by the flower count, e.g. 100.0 / 200 gives 0.5; a
// count of zero or below gives a null value, so the division never runs on zero.
QVariant bloemPrijs(const Record& r)
{
    const int count = bloemCount(r).toInt();
    if (count <= 0)
        return {};
    return r.value(QStringLiteral("PARTIJPRIJS")).asDouble() / count;
}

// The rows of a query as a report table; calculated fields of the lots are added.
kv::core::reports::TemplateTable tableOf(kv::db::Connection& conn, const QString& sql, const kv::db::Params& params,
                                        bool lots = false)
{
    // Each entry of params is bound by its name; the dataset is only read, never edited.
    Dataset q(conn);
    q.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.setReadOnly(true);
    // Only lot tables get the calculated BLOEMCOUNT and BLOEMPRIJS columns, added before the query
    // is opened.
    if (lots) {
        q.addCalculatedField(QStringLiteral("BLOEMCOUNT"), kv::db::ColumnType::Integer, bloemCount);
        q.addCalculatedField(QStringLiteral("BLOEMPRIJS"), kv::db::ColumnType::Float, bloemPrijs);
    }
    q.open();
    kv::core::reports::TemplateTable t;
    // Field names are upper-cased so templates see one spelling, e.g. "Selldate" becomes
    // "SELLDATE".
    for (int f = 0; f < q.fieldCount(); ++f)
        t.fields << q.fieldName(f).toUpper();
    // Values are copied in field order, so each row list lines up with t.fields.
    for (int row = 0; row < q.recordCount(); ++row) {
        QVariantList values;
        for (int f = 0; f < q.fieldCount(); ++f)
            values << q.rowValue(row, f);
        t.rows << values;
    }
    q.close();
    return t;
}

// Shared head of the lot query; callers append the WHERE and ORDER BY, which is why it ends in a
// space.
const QString kLotsSql = QStringLiteral(
    "SELECT P.*, C.PRODUCTNAAM FROM AVPARTIJEN P LEFT JOIN PRODUCTCODES C ON C.PRODUCTCODE = P.PRODUCTCODE ");

} // namespace

SettlementIcon SettlementIconOf(const QString& status)
{
    // Position 5 of the status is index 4; a status shorter than five characters reads as a space
    // and, like any code other than 1 to 4, gives the empty icon.
    const QChar c = status.size() >= 5 ? status.at(4) : QChar(u' ');
    if (c == u'4')
        return {QStringLiteral("Attentie!"), 17};
    if (c == u'1')
        return {QStringLiteral("OK"), 8};
    if (c == u'2')
        return {QStringLiteral("Correctie"), 11};
    if (c == u'3')
        return {QStringLiteral("Overgeveild"), 12};
    return {};
}

EDAViewer::EDAViewer(kv::db::Connection& conn, kv::db::Dataset& lists)
    : m_conn(conn), m_notes(std::make_unique<Dataset>(conn)), m_lots(std::make_unique<Dataset>(conn)),
      m_purchases(std::make_unique<Dataset>(conn)), m_days(std::make_unique<Dataset>(conn))
{
    // Notes are the AVBRIEVEN rows of the list's current ID, newest sale day first, with
    // auto-commit on so a post such as ResetEDA_OK's is written at once.
    m_notes->setTableName(QStringLiteral("AVBRIEVEN"));
    m_notes->setMasterSource(&lists, {{QStringLiteral("ID"), QStringLiteral("IDSCHED")}});
    m_notes->setOrderBy(QStringLiteral("SELLDATE DESC, ID DESC"));
    m_notes->setAutoCommit(true);

    // Lots are read-only here and follow the current note, ordered by lot number.
    m_lots->setTableName(QStringLiteral("AVPARTIJEN"));
    m_lots->setMasterSource(m_notes.get(), {{QStringLiteral("ID"), QStringLiteral("IDAVB")}});
    m_lots->setOrderBy(QStringLiteral("PARTIJNR"));
    m_lots->setReadOnly(true);
    kv::db::Connection* c = &conn;
    // A missing or null product code gives a null name without querying the database.
    m_lots->addLookupField(QStringLiteral("ProductNaam"), {QStringLiteral("PRODUCTCODE")}, [c](const QVariantList& keys) {
        if (keys.isEmpty() || keys.first().isNull())
            return QVariant();
        return c->scalar(QStringLiteral("SELECT PRODUCTNAAM FROM PRODUCTCODES WHERE PRODUCTCODE = :C"),
                         {{QStringLiteral("C"), keys.first()}});
    });
    m_lots->addCalculatedField(QStringLiteral("Bloemcount"), kv::db::ColumnType::Integer, bloemCount);
    m_lots->addCalculatedField(QStringLiteral("Bloemprijs"), kv::db::ColumnType::Float, bloemPrijs);

    // Purchases are the editable level; SetBBkoper and PickBuyer write to this dataset.
    m_purchases->setTableName(QStringLiteral("AANKOPEN"));
    m_purchases->setMasterSource(m_lots.get(), {{QStringLiteral("ID"), QStringLiteral("IDPARTIJ")}});
    m_purchases->setOrderBy(QStringLiteral("ID"));
    m_purchases->setAutoCommit(true);

    m_days->setReadOnly(true);
    // m_listId is the current list's ID, or 0 when the list is closed or empty; it is kept current
    // on every row change so ShowPage's day query uses the list in view.
    m_listId = lists.isActive() && !lists.isEmpty() ? lists.value(QStringLiteral("ID")).toLongLong() : 0;
    QObject::connect(&lists, &Dataset::currentRowChanged, m_notes.get(), [this, &lists] {
        m_listId = lists.isActive() && !lists.isEmpty() ? lists.value(QStringLiteral("ID")).toLongLong() : 0;
    });
    // Only in day mode does moving through the days refilter the notes to the chosen day.
    QObject::connect(m_days.get(), &Dataset::currentRowChanged, m_notes.get(), [this] {
        if (m_dayMode)
            FilterNotesByDay();
    });
}

EDAViewer::~EDAViewer()
{
    // The destructor uses the variant that never throws.
    CloseDiscarding();
}

void EDAViewer::Open(int veilingFilter, qint64 noteId)
{
    // With -1 the client filter is removed; otherwise a note passes only when its JQVEILINGNR
    // equals the filter, and a null number never passes.
    if (veilingFilter == -1) {
        m_notes->setClientFilter(nullptr);
    } else {
        m_notes->setClientFilter([veilingFilter](const Record& r) {
            const QVariant v = r.value(QStringLiteral("JQVEILINGNR")).variant();
            return !v.isNull() && v.toInt() == veilingFilter;
        });
    }
    // Open always starts on the per-note page.
    m_dayMode = false;
    if (!m_notes->isActive())
        m_notes->open();
    // Notes are opened and positioned first, so the detail datasets open on the chosen note.
    if (noteId > 0)
        m_notes->locate({QStringLiteral("ID")}, {noteId});
    if (!m_lots->isActive())
        m_lots->open();
    if (!m_purchases->isActive())
        m_purchases->open();
}

void EDAViewer::Close()
{
    // Purchases come first because checkBrowseMode posts a pending edit; when that throws, nothing
    // is closed.
    if (m_purchases->isActive()) {
        m_purchases->checkBrowseMode();
        m_purchases->close();
    }
    for (Dataset* ds : {m_lots.get(), m_notes.get(), m_days.get()})
        if (ds->isActive())
            ds->close();
}

void EDAViewer::CloseDiscarding() noexcept
{
    // The normal Close is tried first; if it throws, every dataset is cancelled and closed on its
    // own, each in its own try so one failure does not stop the rest.
    try {
        Close();
        return;
    } catch (const std::exception&) {
    }
    for (Dataset* ds : {m_purchases.get(), m_lots.get(), m_notes.get(), m_days.get()}) {
        try {
            if (ds->isEditing())
                ds->cancel();
            if (ds->isActive())
                ds->close();
        } catch (const std::exception&) {
        }
    }
}

void EDAViewer::ShowPage(bool perDay, int selectorVeiling)
{
    // The current note, lot and sale day are saved before refiltering so the same rows can be
    // found again afterwards.
    const qint64 noteId = m_notes->isActive() ? m_notes->value(QStringLiteral("ID")).toLongLong() : 0;
    const qint64 lotId = m_lots->isActive() ? m_lots->value(QStringLiteral("ID")).toLongLong() : 0;
    const QDate day = m_notes->isActive() ? m_notes->value(QStringLiteral("SELLDATE")).toDate() : QDate();
    m_dayMode = false;
    // Controls are enabled again on both exits: the catch restores them before rethrowing.
    m_notes->disableControls();
    try {
        if (perDay) {
            if (m_days->isActive())
                m_days->close();
            // The day list holds the distinct sale dates of the current list's notes, limited to
            // one auction when selectorVeiling is above 0.
            QString sql = QStringLiteral("select DISTINCT Selldate from (Select ID, IDSCHED, JQVEILINGNR, Selldate from AVBRIEVEN");
            sql += selectorVeiling > 0 ? QStringLiteral(" where (IDSCHED = :IDSCHED) and (JQVEILINGNR = :JQVEILINGNR) )")
                                       : QStringLiteral(" where (IDSCHED = :IDSCHED) )");
            m_days->setSql(sql);
            m_days->setParam(QStringLiteral("IDSCHED"), m_listId);
            if (selectorVeiling > 0)
                m_days->setParam(QStringLiteral("JQVEILINGNR"), selectorVeiling);
            m_days->setOrderBy(QStringLiteral("SELLDATE"));
            m_days->open();
            // The day list opens on the previous note's day when there was one.
            if (day.isValid())
                m_days->locate({QStringLiteral("SELLDATE")}, {day});
            // m_dayMode is still false here, so row changes in days during open and locate do not
            // filter; this one call applies the filter, and day mode starts after it.
            FilterNotesByDay();
            m_dayMode = true;
        } else {
            // On the per-note page the server filter is cleared and all notes of the list show.
            m_notes->setServerFilter(QString());
        }
    } catch (...) {
        m_notes->enableControls();
        throw;
    }
    m_notes->enableControls();
    if (noteId > 0)
        m_notes->locate({QStringLiteral("ID")}, {noteId});
    if (lotId > 0)
        m_lots->locate({QStringLiteral("ID")}, {lotId});
}

void EDAViewer::FilterNotesByDay()
{
    // Without a day, the "1 = 0" filter shows no notes.
    if (!m_days->isActive() || m_days->isEmpty()) {
        m_notes->setServerFilter(QStringLiteral("1 = 0"));
        return;
    }
    m_notes->setServerFilter(QStringLiteral("SELLDATE = :DAY"),
                             {{QStringLiteral("DAY"), m_days->value(QStringLiteral("SELLDATE")).toDate()}});
}

void EDAViewer::ResetEDA_OK()
{
    if (!m_notes->isActive() || m_notes->isEmpty())
        return;
    if (!m_notes->isEditing())
        m_notes->edit();
    // The new status is derived from the current value of the field.
    kv::db::Field status = m_notes->fieldByName(QStringLiteral("STATUS"));
    status.setValue(kv::core::SetStatusCode(status.asString(), kv::core::StEDAReceived, true));
    m_notes->post();
    if (notesChanged)
        notesChanged();
}

bool EDAViewer::CanSetBBkoper()
{
    if (!m_notes->isActive() || m_notes->isEmpty() || !m_lots->isActive() || m_lots->isEmpty())
        return false;
    // Allowed only when the lot has zero or one purchase and IsBBAVB holds for the note's auction
    // number and ABTYPE.
    return m_purchases->recordCount() <= 1
           && kv::core::IsBBAVB(m_notes->value(QStringLiteral("JQVEILINGNR")).toInt(),
                                m_notes->value(QStringLiteral("ABTYPE")).toInt());
}

bool EDAViewer::SetBBkoper()
{
    if (!CanSetBBkoper())
        return false;
    // Any existing purchase is removed before exactly one new row is appended.
    while (!m_purchases->isEmpty()) {
        m_purchases->first();
        m_purchases->remove();
    }
    m_purchases->append();
    // Each call writes one field of the appended purchase row.
    auto set = [this](const char* field, const QVariant& v) { m_purchases->fieldByName(QLatin1String(field)).setValue(v); };
    set("AANTALEENHEID", 3);
    set("PRIJSEENHEID", 1);
    set("VEILDATUM", m_notes->value(QStringLiteral("SELLDATE")));
    set("VEILTIJD", QTime(0, 0));
    // A null or blank EANBUYER is stored as null rather than as text.
    const QVariant buyer = m_notes->value(QStringLiteral("EANBUYER"));
    set("KOPEREAN", buyer.isNull() || buyer.toString().trimmed().isEmpty() ? QVariant() : buyer);
    set("PRIJS", m_lots->value(QStringLiteral("Bloemprijs")));
    set("TOTPRIJS", m_lots->value(QStringLiteral("PARTIJPRIJS")));
    set("AANTAL", m_lots->value(QStringLiteral("FUSTCOUNT")));
    set("TOTAANTAL", m_lots->value(QStringLiteral("Bloemcount")));
    // The row is a purchase of the note's products, bought at the clock's own kind.
    set("PRODUCTTYPE", m_notes->value(QStringLiteral("PRODUCTTYPE")));
    set("KOOPTYPEINDEX", 0);
    m_purchases->post();
    return true;
}

void EDAViewer::PickBuyer(const BuyerChoice& buyer)
{
    if (!m_purchases->isActive() || m_purchases->isEmpty())
        return;
    if (!m_purchases->isEditing())
        m_purchases->edit();
    bool ok = false;
    // The EAN is parsed after trimming; empty or non-numeric text gives a null KOPEREAN, and the
    // name is cut to 35 characters. The row is left in edit until a later post, such as Close's.
    const qint64 ean = buyer.ean.trimmed().toLongLong(&ok);
    m_purchases->fieldByName(QStringLiteral("KOPEREAN")).setValue(ok ? QVariant(ean) : QVariant());
    m_purchases->fieldByName(QStringLiteral("KOPERNR")).setValue(buyer.number);
    m_purchases->fieldByName(QStringLiteral("KOPERNAAM")).setValue(buyer.name.left(35));
}

QList<BuyerChoice> EDAViewer::Buyers(int veilingnr, bool activeOnly, kv::Progress& progress)
{
    QString number;
    // Auctions 1 to 3 use FHNR and 4 uses PLANTIONNR; any other number returns an empty list
    // without a query.
    if (veilingnr >= 1 && veilingnr <= 3)
        number = QStringLiteral("FHNR");
    else if (veilingnr == 4)
        number = QStringLiteral("PLANTIONNR");
    if (number.isEmpty())
        return {};
    // The cache key is the column plus "/active" for active-only lists, e.g. "FHNR/active".
    const QString kept = number + (activeOnly ? QStringLiteral("/active") : QString());
    if (const auto it = m_buyers.constFind(kept); it != m_buyers.cend())
        return *it;
    Dataset q(m_conn);
    // The column is one of the two above.
    q.setSql(QStringLiteral("SELECT EAN, %1 AS NR, COMPANY_NAME FROM EANCOMNRS%2 ORDER BY COMPANY_NAME")
                 .arg(number, activeOnly ? QStringLiteral(" WHERE \"ACTIVE\" = 1") : QString()));
    q.setReadOnly(true);
    // When readAll throws on a cancel, nothing is cached and the next call reads again.
    q.readAll(progress);
    QList<BuyerChoice> out;
    out.reserve(q.recordCount());
    for (int row = 0; row < q.recordCount(); ++row)
        out << BuyerChoice{q.rowValue(row, 0).toString(), q.rowValue(row, 1).toInt(), q.rowValue(row, 2).toString()};
    q.close();
    m_buyers.insert(kept, out);
    return out;
}

kv::core::reports::TemplateData EDAViewer::ReportData(bool perDay)
{
    kv::core::reports::TemplateData data;
    QList<qint64> ids;
    // Per day takes every note row that passes the current filters; otherwise only the current
    // note.
    if (m_notes->isActive() && !m_notes->isEmpty()) {
        if (perDay) {
            const int idField = m_notes->fieldIndex(QStringLiteral("ID"));
            for (int row = 0; row < m_notes->recordCount(); ++row)
                ids << m_notes->rowValue(row, idField).toLongLong();
        } else {
            ids << m_notes->value(QStringLiteral("ID")).toLongLong();
        }
    }
    kv::db::Params params;
    QStringList names;
    // The IDs are bound as :I0, :I1 and so on, e.g. two notes give "(:I0,:I1)".
    for (int i = 0; i < ids.size(); ++i) {
        params.insert(QStringLiteral("I%1").arg(i), ids.at(i));
        names << QStringLiteral(":I%1").arg(i);
    }
    // No notes: a condition that holds for none.
    const QString in = names.isEmpty() ? QStringLiteral("(NULL)") : QStringLiteral("(%1)").arg(names.join(u','));
    // All three tables use the same ID set; lots and purchases are ordered by note and then lot so
    // they line up with the notes.
    data.tables.insert(QStringLiteral("AVbrieven"),
                       tableOf(m_conn, QStringLiteral("SELECT * FROM AVBRIEVEN WHERE ID IN %1 ORDER BY SELLDATE DESC, ID DESC").arg(in),
                               params));
    data.tables.insert(QStringLiteral("AVpartijen"),
                       tableOf(m_conn, kLotsSql + QStringLiteral("WHERE P.IDAVB IN %1 ORDER BY P.IDAVB, P.PARTIJNR").arg(in),
                               params, true));
    data.tables.insert(QStringLiteral("AVaankopen"),
                       tableOf(m_conn,
                               QStringLiteral("SELECT K.* FROM AANKOPEN K JOIN AVPARTIJEN P ON P.ID = K.IDPARTIJ "
                                              "WHERE P.IDAVB IN %1 ORDER BY P.IDAVB, P.PARTIJNR, K.ID")
                                   .arg(in),
                               params));
    return data;
}

} // namespace kv::messaging
