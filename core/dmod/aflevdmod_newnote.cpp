// New notes: numbering, defaults, dates and the repeat options.
#include "core/dmod/aflevdmod.h"

#include "core/dmod/aflevdmod_p.h"
#include "core/dmod/holidays.h"
#include "core/notes/issuednumbers.h"
#include "core/notes/numbering.h"
#include "core/notes/partijrules.h"
#include "core/settings/deliverysettings.h"
#include "core/settings/picturekeys.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/settings/yqregistry.h"

#include <QDateTime>

namespace kv::core {

using db::Dataset;

namespace {

// Collects only data fields, keyed upper-cased, from the current row; an inactive or empty dataset
// gives an empty map. The copy helpers below look values up by these upper-case keys.
QHash<QString, QVariant> rowValues(Dataset& ds)
{
    QHash<QString, QVariant> values;
    if (!ds.isActive() || ds.isEmpty())
        return values;
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (ds.fieldKind(i) == db::FieldKind::Data)
            values.insert(ds.fieldName(i).toUpper(), ds.field(i).value());
    return values;
}

// The numbering's view of the current list and auction in the database.
class DbNoteNumberContext : public NoteNumberContext
{
public:
    // Holds references to the connection, the last-note query, the settings and inUse, so it must
    // not outlive the NextAVBvolgnr call that builds it on the stack.
    DbNoteNumberContext(db::Connection& conn, Dataset& last, const DeliverySettings& delivery, qint64 listId,
                        int veilingnr, std::function<bool(bool, QString&)> series, const QSet<QString>& inUse)
        : m_conn(conn), m_last(last), m_delivery(delivery), m_listId(listId), m_veilingnr(veilingnr),
          m_series(std::move(series)), m_inUse(inUse)
    {
    }

    std::optional<LastNoteValues> lastNote() override
    {
        // An empty last-note query means the list has no note yet for this auction, and the
        // numbering gets nullopt.
        if (m_last.isEmpty())
            return std::nullopt;
        LastNoteValues v;
        v.abvolgnr = m_last.value(QStringLiteral("ABVOLGNR")).toString();
        v.volgwagens = m_last.value(QStringLiteral("ABVOLGNRS_VOLGWAGENS")).toString();
        v.avbsPrinted = m_last.value(QStringLiteral("AVBSPRINTED")).toInt();
        v.nwagens = m_last.value(QStringLiteral("NWAGENS")).toInt();
        v.veilvestnr = m_last.value(QStringLiteral("VEILVESTNR")).toInt();
        v.gpcode = m_last.value(QStringLiteral("GPCODE")).toString();
        v.abtype = m_last.value(QStringLiteral("ABTYPE")).toInt();
        v.aanvoertype = m_last.value(QStringLiteral("AANVOERTYPE")).toInt();
        return v;
    }

    // Finds a note with this number in the same list and auction, returning its printed flag and
    // wagon count, or nullopt when there is none.
    std::optional<TakenNote> findNote(const QString& abvolgnr) override
    {
        db::Statement st(m_conn, QStringLiteral("SELECT AVBSPRINTED, NWAGENS FROM AVBRIEVEN WHERE IDSCHED = :L "
                                                "AND JQVEILINGNR = :V AND ABVOLGNR = :N"));
        st.bind(QStringLiteral("L"), m_listId);
        st.bind(QStringLiteral("V"), m_veilingnr);
        st.bind(QStringLiteral("N"), abvolgnr);
        st.execute();
        std::optional<TakenNote> r;
        if (st.next())
            r = TakenNote{st.value(0).asInt(), st.value(1).asInt()};
        st.close();
        return r;
    }

    bool issuedNumber(const QString& abvolgnr) override
    {
        // Numbers are compared trimmed and upper-cased; those held by other workstations win
        // before the database set is consulted.
        if (m_inUse.contains(abvolgnr.trimmed().toUpper()))
            return true;
        // Read once per number asked for: a new list steps past every number documents took.
        if (!m_issued)
            m_issued = IssuedNumbers(m_conn, m_veilingnr);
        return m_issued->contains(abvolgnr.trimmed().toUpper());
    }

    QString globalLastNumber() override
    {
        QString column;
        if (m_veilingnr == 1 && m_delivery.value(keys::VBA.globalLastAVB))
            column = QStringLiteral("LASTGLOBALAVBNRFHA");
        else if (m_veilingnr == 3 && m_delivery.value(keys::FH.globalLastAVB))
            column = QStringLiteral("LASTGLOBALAVBNRFH");
        else if (m_veilingnr == 4 && m_delivery.value(keys::VON.globalLastAVB))
            column = QStringLiteral("LASTGLOBALAVBNRPLANTION");
        if (column.isEmpty())
            return {};
        return m_conn.scalar(QStringLiteral("SELECT FIRST 1 %1 FROM SETTINGS").arg(column)).toString().trimmed();
    }

    bool printA4FH() override { return m_delivery.value(keys::FH.printA4); }
    // Without a series function, the FH series is reported as unavailable.
    bool fhSeriesNumber(bool consume, QString& nr) override { return m_series && m_series(consume, nr); }

private:
    db::Connection& m_conn;
    Dataset& m_last;
    const DeliverySettings& m_delivery;
    qint64 m_listId;
    int m_veilingnr;
    std::function<bool(bool, QString&)> m_series;
    // Stays empty until the first number not in m_inUse is checked, then is reused for the rest of
    // this context's calls.
    std::optional<QSet<QString>> m_issued;
    const QSet<QString>& m_inUse;
};

} // namespace

std::optional<QString> AflevDMod::NextAVBvolgnr(const QSet<QString>& inUse)
{
    // Without an active list master, list id 0 is used for both the query and the context.
    const qint64 listId = d->listMaster && d->listMaster->isActive() ? d->listMaster->value(QStringLiteral("ID")).toLongLong() : 0;
    Dataset& last = LastAVBrecIBCQuery();
    Dataset& lastPartij = LastAVpartijIBCTable();
    // Closing first makes the new parameters take effect on reopen.
    last.close();
    last.setParam(QStringLiteral("IDSCHED"), listId);
    last.setParam(QStringLiteral("JQVEILINGNR"), m_currentVeilingNr);
    last.open();
    lastPartij.open();
    // Defers to the note window; with no window the series gives no number.
    auto series = [this](bool consume, QString& nr) {
        NoteWindow* w = window();
        return w && w->GetFHBriefnr(consume, m_fhMarginAsked, nr);
    };
    DbNoteNumberContext context(m_conn, last, m_delivery, listId, m_currentVeilingNr, series, inUse);
    const std::optional<QString> nr = kv::core::NextAVBvolgnr(m_currentVeilingNr, context);
    // The last note and lot are snapshotted only when a number was found, for CopyFromLastAVB and
    // CopyPartijFromLast; both queries are closed before returning.
    if (nr) {
        m_lastAVBValues = rowValues(last);
        m_lastPartijValues = rowValues(lastPartij);
    }
    lastPartij.close();
    last.close();
    return nr;
}

std::optional<qint64> AflevDMod::NewAVB(const QDate& today)
{
    // The numbers that new notes of other workstations hold, open there and not yet stored: a number is had by
    // inserting the note, and one that another holds is passed for the next.
    constexpr int kMostTries = 50;
    QSet<QString> inUse;
    qint64 id = 0;
    // Each failed insert on a unique or lock conflict adds that number to inUse, so the next
    // NextAVBvolgnr skips it. If "101" collides, the next try asks past "101". The loop rethrows
    // when the same number fails twice or at try 50.
    for (int tries = 1;; ++tries) {
        const std::optional<QString> nr = NextAVBvolgnr(inUse);
        if (!nr)
            return std::nullopt;
        // The row is inserted directly, past the list's insert event: take the list's current sale type here.
        Dataset& list = tbListAVbrieven();
        m_prevABtype = list.isActive() && !list.isEmpty() ? list.value(QStringLiteral("ABTYPE")).toInt() : 0;
        BeginEditSession(false);
        const qint64 listId =
            d->listMaster && d->listMaster->isActive() ? d->listMaster->value(QStringLiteral("ID")).toLongLong() : 0;
        db::Statement st(m_conn, QStringLiteral(
            "INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABTYPE, AANVOERTYPE, JQVEILINGNR, PRODUCTTYPE, CURRENCYUNIT, "
            "ABVOLGNR, SELLDATE, LADINGDRAGER, ZELFKEUREN, MONSTERBRIEF, SINGLE_AVB) VALUES (:IDSCHED, 0, 0, 0, "
            ":JQVEILINGNR, 0, 1, :ABVOLGNR, :SELLDATE, 0, 0, 0, 0) RETURNING ID"));
        st.bind(QStringLiteral("IDSCHED"), listId);
        st.bind(QStringLiteral("JQVEILINGNR"), m_currentVeilingNr);
        st.bind(QStringLiteral("ABVOLGNR"), *nr);
        st.bind(QStringLiteral("SELLDATE"), QDateTime::currentDateTime().date());
        try {
            st.execute();
        } catch (const db::DbError& e) {
            const QString taken = nr->trimmed().toUpper();
            if ((!e.isUniqueViolation() && !e.isLockConflict()) || inUse.contains(taken) || tries == kMostTries)
                throw;
            inUse.insert(taken);
            continue;
        }
        // The new note's id comes from the RETURNING clause.
        id = st.value(0).asInt64();
        st.close();
        break;
    }
    d->newNoteId = id;

    Dataset& note = tbEditAVbrieven();
    note.close();
    // The edit dataset is reopened on just the new row, and the lots dataset is opened if needed,
    // before the row goes into edit mode and gets its defaults.
    note.setServerFilter(QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), id}});
    note.open();
    if (!tbEditAVpartijen().isActive())
        tbEditAVpartijen().open();
    note.edit();
    ApplyNewNoteDefaults(today);
    return id;
}

void AflevDMod::SetNewNoteDates(const QDate& today)
{
    Dataset& note = tbEditAVbrieven();
    // Dates come from NewNoteSaleDates for the note's auction and the given day.
    const NewNoteDates dates = NewNoteSaleDates(note.value(QStringLiteral("JQVEILINGNR")).toInt(), today);
    note.fieldByName(QStringLiteral("SELLDATE")).setValue(dates.sellDate);
    note.fieldByName(QStringLiteral("DELIVERYDATETIME")).setValue(dates.deliveryDateTime);
}

void AflevDMod::ApplyNewNoteDefaults(const QDate& today)
{
    Dataset& note = tbEditAVbrieven();
    auto set = [&note](const char* field, const QVariant& v) { note.fieldByName(QLatin1String(field)).setValue(v); };
    // Dates are set before the auction defaults and the copy from the last note, because option 21
    // keeps the new delivery date and only takes the last note's time.
    SetNewNoteDates(today);
    const int veil = note.value(QStringLiteral("JQVEILINGNR")).toInt();
    switch (veil) {
    case 0: {
        set("FUSTPRIJS", double(m_delivery.value(keys::DirLevStdFustPrijs)) / 10000.0);
        set("VAKHEFPERC", m_delivery.value(keys::DirLevStdVakhefperc));
        db::Statement st(m_conn, QStringLiteral(
            "SELECT FIRST 1 BTWPERC, FUSTBTWPERC, ARBEIDBTWPERC, OVERIGBTWPERC FROM SETTINGS"));
        st.execute();
        // The VAT percentages are copied only if SETTINGS has a row; otherwise those fields keep
        // their values.
        if (st.next()) {
            set("BTWPERC", st.value(0).variant());
            set("FUSTBTWPERC", st.value(1).variant());
            set("ARBEIDBTWPERC", st.value(2).variant());
            set("OVERIGBTWPERC", st.value(3).variant());
        }
        st.close();
        break;
    }
    case 1:
        set("QCODE", m_delivery.value(keys::VBA.stdQcode));
        set("PRODUCTTYPE", m_delivery.value(keys::VBA.stdprod));
        set("VEILVESTNR", 1);
        set("FOTODIENST", m_reg.read(keys::StandaardFotodienstFHA));
        break;
    case 3:
        set("PRODUCTTYPE", m_delivery.value(keys::FH.stdprod));
        set("FOTODIENST", m_reg.read(keys::StandaardFotodienstFH));
        break;
    case 4:
        set("QCODE", m_delivery.value(keys::VON.stdQcode));
        set("PRODUCTTYPE", m_delivery.value(keys::VON.stdprod));
        set("VEILVESTNR", 6);
        break;
    default:
        break;
    }
    set("AVBPAPERTYPE", 0);
    set("REKENEENHEID", 0);

    // The copy runs even without a window; only the two SetDeliveryDateTime calls around it need
    // one.
    NoteWindow* w = window();
    if (w)
        w->SetDeliveryDateTime(true);
    // The snapshot is empty when the list had no earlier note, so a first note gets only the
    // defaults above.
    if (!m_lastAVBValues.isEmpty())
        CopyFromLastAVB();
    if (w)
        w->SetDeliveryDateTime(false);
}

void AflevDMod::CopyFromLastAVB()
{
    Dataset& note = tbEditAVbrieven();
    const auto& last = m_lastAVBValues;
    auto copy = [&](const char* field) {
        const QString f = QLatin1String(field);
        note.fieldByName(f).setValue(last.value(f));
    };
    auto option = [this](int n) { return m_delivery.repeatOption(n); };

    const QVariant aanvoerder = last.value(QStringLiteral("AANVOERDERNR"));
    // The supplier is always copied, with a null value stored as 0.
    note.fieldByName(QStringLiteral("AANVOERDERNR")).setValue(aanvoerder.isNull() ? QVariant(0) : aanvoerder);
    if (option(0))
        copy("ABTYPE");
    if (option(1))
        copy("PRODUCTTYPE");
    if (option(2))
        copy("VEILGROEPNR");
    if (option(3))
        copy("QCODE");
    if (option(4))
        copy("GPCODE");
    if (option(5))
        copy("ZELFKEUREN");
    if (option(8))
        copy("VEILVESTNR");
    if (option(9)) {
        copy("CARRIER");
        copy("CONNECTCAR");
    }
    if (option(13))
        copy("EENKOOP");
    if (option(15))
        copy("LADINGDRAGER");
    if (option(16))
        copy("DC_AFREKNR");
    if (option(17))
        copy("NDANISHNAME");
    // The flower-shop clock is copied only when the last note's snapshot has that column.
    if (option(22) && last.contains(QStringLiteral("BLOEMISTENKLOK")))
        copy("BLOEMISTENKLOK");
    // The check uses the note's ABTYPE after option 0 may already have copied it from the last
    // note.
    if (IsBBABtype(note.value(QStringLiteral("JQVEILINGNR")).toInt(), note.value(QStringLiteral("ABTYPE")).toInt())) {
        if (option(7))
            copy("AANVOERTYPE");
        if (option(14))
            copy("BBZELFBESTELD");
        if (option(19))
            copy("EANBUYER");
    }
    if (option(21)) {
        const QDateTime lastTime = last.value(QStringLiteral("DELIVERYDATETIME")).toDateTime();
        const QDate date = note.value(QStringLiteral("DELIVERYDATETIME")).toDateTime().date();
        // Takes the new note's date with the last note's time: a new date with a last time of
        // 06:30 becomes that date at 06:30. It is skipped when either part is invalid.
        if (lastTime.isValid() && date.isValid())
            note.fieldByName(QStringLiteral("DELIVERYDATETIME")).setValue(QDateTime(date, lastTime.time()));
    }
    // The message id is always cleared, so the new note never carries the last note's message
    // reference.
    note.fieldByName(QStringLiteral("EABBERICHTID")).setValue(QVariant());
}

void AflevDMod::CopyPartijFromLast()
{
    // With no snapshot of the last lot, the new lot keeps its own values.
    if (m_lastPartijValues.isEmpty())
        return;
    Dataset& p = tbEditAVpartijen();
    auto copy = [&](const QString& f) {
        // A field is copied only when the lot dataset has it and the snapshot holds it, so SK
        // codes beyond the table's columns are skipped.
        if (p.fieldIndex(f) >= 0 && m_lastPartijValues.contains(f))
            p.fieldByName(f).setValue(m_lastPartijValues.value(f));
    };
    if (m_delivery.repeatOption(6)) {
        // Option 6 copies sort codes SK1 to SK10 together with their values.
        for (int n = 1; n <= 10; ++n) {
            copy(QStringLiteral("SK%1").arg(n));
            copy(QStringLiteral("SK%1VALUE").arg(n));
        }
    }
    if (m_delivery.repeatOption(11))
        for (const char* f : {"PKA", "PKB", "PKC"})
            copy(QLatin1String(f));
    if (m_delivery.repeatOption(12))
        for (const char* f : {"KEURCODE1", "KEURCODE2"})
            copy(QLatin1String(f));
    if (m_delivery.repeatOption(20))
        copy(QStringLiteral("COUNTRYOFORIGINCODE"));
}

} // namespace kv::core
