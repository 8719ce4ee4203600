/*
 * Keeps the note-number series in FHBRIEFNRS and hands numbers out from them. A row is available
 * while STATUS is 0; LASTUSEDVNR is the last number handed out and MAXVOLGNR the last number the
 * row holds. handOut advances LASTUSEDVNR and sets STATUS 1 when the last number goes, which lets
 * deleteUsed remove the row. GetBriefnrs first makes sure enough numbers are available, by
 * fetching through the hooks or by asking the user, warns once about the margin, and then calls
 * handOut.
 */
#include "supplynotes/fhbriefnrs.h"

#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "supplynotes/fhvnr.h"

#include <QDateTime>

namespace kv::supplynotes {

namespace {

struct SeriesRow
{
    int id = 0;
    QString reeks;
    QString aanvoerder;
    QString lastUsed;
    QString max;
};

// Rows come in REEKSID order, which is the order numbers are handed out in. With lock, the rows
// are selected for update, so no other transaction can change them while this one holds them.
QList<SeriesRow> availableRows(db::Connection& conn, bool lock)
{
    QString sql = QStringLiteral("SELECT REEKSID, REEKS, AANVOERDERNUMMER, LASTUSEDVNR, MAXVOLGNR FROM FHBRIEFNRS "
                                 "WHERE STATUS = 0 ORDER BY REEKSID");
    if (lock)
        sql += QStringLiteral(" FOR UPDATE WITH LOCK");
    db::Statement st(conn, sql);
    st.execute();
    QList<SeriesRow> rows;
    while (st.next())
        rows.append({st.value(0).asInt(), st.value(1).asString().trimmed(), st.value(2).asString().trimmed(),
                     st.value(3).asString().trimmed(), st.value(4).asString().trimmed()});
    return rows;
}

} // namespace

FHBriefnrsStore::FHBriefnrsStore(db::Connection& connection) : m_conn(connection) {}

// Here a format error gives 0; in AvailableFHBriefnrsCount the FHvnrFormatError reaches the
// caller.
int FHBriefnrsStore::numbersLeft(int status, const QString& maxVolgnr, const QString& lastUsedVnr)
{
    if (status != 0)
        return 0;
    try {
        return FHvnrsLeft(maxVolgnr, lastUsedVnr, false);
    } catch (const FHvnrFormatError&) {
        return 0; // numbers of two formats: nothing usable is left in it
    }
}

void FHBriefnrsStore::saveSeries()
{
    // Commits but keeps the transaction's context, so the connection carries on in it.
    m_conn.commitRetaining();
}

int FHBriefnrsStore::AvailableFHBriefnrsCount(bool showErrors)
{
    int total = 0;
    // This read takes no lock, so the count can change before handOut locks the rows. GetBriefnrs
    // therefore still checks how many numbers handOut returned.
    for (const SeriesRow& r : availableRows(m_conn, false))
        total += FHvnrsLeft(r.max, r.lastUsed, showErrors);
    return total;
}

QString FHBriefnrsStore::lastUsed()
{
    const QList<SeriesRow> rows = availableRows(m_conn, false);
    return rows.isEmpty() ? QString() : rows.first().reeks + rows.first().lastUsed;
}

void FHBriefnrsStore::addSeries(const FHSeries& series, const QString& aanvoerdernr)
{
    // LASTUSEDVNR starts at '0@', not at the begin number '0A', because handOut steps to the next
    // number before it hands one out.
    m_conn.execute(QStringLiteral("INSERT INTO FHBRIEFNRS (DATEOBTAINED, REEKS, BEGINVOLGNUMMER, LASTUSEDVNR, "
                                  "LASTUSEDDATE, MAXVOLGNR, EXPIREDATE, AANVOERDERNUMMER, STATUS) "
                                  "VALUES (:TODAY, :REEKS, '0A', '0@', :NOW, 'ZZ', :EXPIRE, :AANV, 0)"),
                   {{QStringLiteral("TODAY"), QDate::currentDate()},
                    {QStringLiteral("REEKS"), series.reeks},
                    {QStringLiteral("NOW"), QDate::currentDate()},
                    {QStringLiteral("EXPIRE"), series.expireDate},
                    {QStringLiteral("AANV"), aanvoerdernr}});
}

QSet<QString> FHBriefnrsStore::heldSeries()
{
    db::Statement st(m_conn, QStringLiteral("SELECT REEKS FROM FHBRIEFNRS"));
    st.execute();
    QSet<QString> codes;
    while (st.next())
        codes.insert(st.value(0).asString().trimmed().toUpper());
    return codes;
}

TBriefNrDataArray FHBriefnrsStore::handOut(int count, bool consume)
{
    TBriefNrDataArray numbers;
    const QList<SeriesRow> rows = availableRows(m_conn, consume);
    for (const SeriesRow& row : rows) {
        QString vnr = row.lastUsed;
        // A row that has already reached its maximum gives no numbers.
        bool usedUp = CompareVnr(vnr, row.max) >= 0;
        while (numbers.size() < count && !usedUp) {
            vnr = NextVnr(vnr, 1);
            numbers.append({row.aanvoerder, row.reeks + vnr});
            usedUp = CompareVnr(vnr, row.max) >= 0;
        }
        // Only rows that gave numbers are written. For example, with count 3 and a fresh row at
        // '0@', the row is left at its third number with STATUS 0. A row that reaches its maximum
        // gets STATUS 1 and leaves the available rows.
        if (consume && vnr != row.lastUsed)
            m_conn.execute(QStringLiteral("UPDATE FHBRIEFNRS SET LASTUSEDVNR = :VNR, LASTUSEDDATE = :NOW, "
                                          "STATUS = :STATUS WHERE REEKSID = :ID"),
                           {{QStringLiteral("VNR"), vnr},
                            {QStringLiteral("NOW"), QDate::currentDate()},
                            {QStringLiteral("STATUS"), usedUp ? 1 : 0},
                            {QStringLiteral("ID"), row.id}});
        if (numbers.size() >= count)
            break;
    }
    return numbers;
}

int FHBriefnrsStore::deleteUsed()
{
    return m_conn.execute(QStringLiteral("DELETE FROM FHBRIEFNRS WHERE STATUS > 0"));
}

bool GetBriefnrs(FHBriefnrsStore& store, const FHBriefnrsHooks& hooks, TBriefNrDataArray& numbers, int count,
                 bool& marginAsked, bool consume)
{
    auto& dialogs = ui::Dialogs::current();
    // Counted with showErrors on; a format error in a series row is not caught here.
    int avail = store.AvailableFHBriefnrsCount(true);
    // In automatic mode each fetch must raise the count, or the hand-out gives up. In manual mode
    // the user is asked again after each visit to the series window, until there are enough
    // numbers or the user cancels.
    while (avail < count) {
        if (hooks.autoFetch) {
            if (!hooks.autoFetchBriefnrs || !hooks.autoFetchBriefnrs())
                return false;
        } else {
            if (!dialogs.confirm(QStringLiteral("Geen/te weinig aanvoerbrief nummers (meer)beschikbaar,\r\n"
                                                "Druk op OK om nieuwe nummers op te halen,\r\n"
                                                "druk op Cancel om te annuleren.")))
                return false;
            if (hooks.showSeriesWindow)
                hooks.showSeriesWindow();
            avail = store.AvailableFHBriefnrsCount(true);
            continue;
        }
        const int before = avail;
        avail = store.AvailableFHBriefnrsCount(true);
        if (avail <= before)
            return false; // a fetch that added nothing would ask forever
    }
    // The margin applies to what remains after this hand-out. With 250 available, count 60 and
    // margin 200, 190 remain, so the user is warned or asked. A successful automatic fetch leaves
    // marginAsked unset; a failed fetch or the manual question sets it.
    if (hooks.margin > 0 && avail - count < hooks.margin && !marginAsked) {
        if (hooks.autoFetch) {
            if (!hooks.autoFetchBriefnrs || !hooks.autoFetchBriefnrs()) {
                dialogs.warning(
                    QStringLiteral("Het aantal beschikbare aanvoerbrief nummers (%1) is minder dan marge (%2).\r\n"
                                   "Automatisch nieuwe nummers ophalen is niet gelukt.\r\n"
                                   "U kunt nu doorgaan en nummers uit uw marge gebruiken.\r\n\r\n"
                                   "U wordt aangeraden later in het FloraHolland aanvoerbriefnummers\r\n"
                                   "window (Aflevering / EAB instellingen / FloraHolland)\r\n"
                                   "handmatig te proberen extra nummers op te halen.")
                        .arg(avail)
                        .arg(hooks.margin));
                marginAsked = true;
            }
        } else {
            if (dialogs.confirm(QStringLiteral("Het aantal beschikbare aanvoerbrief nummers (%1) is minder dan %2,\r\n"
                                               "wilt u nu nieuwe nummers ophalen?")
                                    .arg(avail)
                                    .arg(hooks.margin))
                && hooks.showSeriesWindow)
                hooks.showSeriesWindow();
            marginAsked = true;
        }
    }
    numbers = store.handOut(count, consume);
    // True only when handOut found exactly count numbers. Without consume, nothing was written to
    // the series.
    return numbers.size() == count;
}

} // namespace kv::supplynotes
