#include "core/notes/issuednumbers.h"

#include "core/notes/notestatus.h"
#include "core/notes/numbering.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace kv::core {

namespace {

// A number longer than a note's number can hold is never offered to a note.
constexpr int kNumberLength = 10;
// Named in a question; the rest are counted.
constexpr qsizetype kNamed = 20;

struct LeftNote
{
    int veilingnr = 0;
    QString abvolgnr;
    QString volgwagens;
    int avbsPrinted = 0;
    int nwagens = 0;
};

// The select of the columns a note's numbers and marks are read from. During the upgrade (earlier) a column the
// database of an earlier version lacks reads as empty; afterwards every column stands, and the catalogue is not
// read for each note deleted.
QString noteSelect(db::Connection& connection, bool earlier = false)
{
    static const std::pair<const char*, const char*> columns[] = {
        {"JQVEILINGNR", "INTEGER"}, {"ABVOLGNR", "VARCHAR(10)"}, {"ABVOLGNRS_VOLGWAGENS", "VARCHAR(10)"},
        {"AVBSPRINTED", "INTEGER"}, {"NWAGENS", "INTEGER"},       {"STATUS", "VARCHAR(10)"},
        {"ID", "BIGINT"}};
    if (!earlier) {
        QStringList all;
        for (const auto& [column, type] : columns)
            all << QLatin1String(column);
        return QStringLiteral("SELECT %1 FROM AVBRIEVEN").arg(all.join(QStringLiteral(", ")));
    }
    QStringList present;
    db::Statement catalogue(connection, QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                                       "WHERE RDB$RELATION_NAME = 'AVBRIEVEN'"));
    catalogue.execute();
    while (catalogue.next())
        present << catalogue.value(0).asString();
    catalogue.close();
    QStringList selected;
    for (const auto& [column, type] : columns)
        selected << (present.contains(QLatin1String(column)) ? QLatin1String(column)
                                                              : QStringLiteral("CAST(NULL AS %1)").arg(QLatin1String(type)));
    return QStringLiteral("SELECT %1 FROM AVBRIEVEN").arg(selected.join(QStringLiteral(", ")));
}

// The notes whose document left among the rows of st, a statement of noteSelect, run with its parameters (those
// of the notes only when given).
void readLeftNotes(db::Statement& st, const db::Params& params, QList<LeftNote>& notes,
                   const QSet<qint64>* only = nullptr)
{
    st.bind(params);
    st.execute();
    while (st.next()) {
        if (only && !only->contains(st.value(6).asInt64()))
            continue;
        const int printed = st.value(3).asInt();
        if (!DocumentHasLeft(st.value(5).asString(), printed))
            continue;
        notes << LeftNote{st.value(0).asInt(), st.value(1).asString().trimmed(), st.value(2).asString(), printed,
                          st.value(4).asInt()};
    }
    st.close();
}

QList<LeftNote> leftNotesAmong(db::Connection& connection, const QList<qint64>& noteIds)
{
    QList<LeftNote> notes;
    if (noteIds.isEmpty())
        return notes;
    // Notes whose ids lie this close together are read by one range of the key (a list of notes made one after
    // the other in one select), the notes between them passed over.
    constexpr qint64 kGap = 64;
    std::vector<qint64> ids(noteIds.begin(), noteIds.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const QSet<qint64> wanted(noteIds.begin(), noteIds.end());
    notes.reserve(qsizetype(ids.size()));
    db::Statement st(connection, noteSelect(connection) + QStringLiteral(" WHERE ID BETWEEN :A AND :B"));
    for (size_t first = 0; first < ids.size();) {
        size_t last = first;
        while (last + 1 < ids.size() && ids[last + 1] - ids[last] <= kGap)
            ++last;
        readLeftNotes(st, {{QStringLiteral("A"), ids[first]}, {QStringLiteral("B"), ids[last]}}, notes, &wanted);
        first = last + 1;
    }
    return notes;
}

QList<LeftNote> leftNotesOfList(db::Connection& connection, qint64 listId)
{
    QList<LeftNote> notes;
    db::Statement st(connection, noteSelect(connection) + QStringLiteral(" WHERE IDSCHED = :L"));
    readLeftNotes(st, {{QStringLiteral("L"), listId}}, notes);
    return notes;
}

void remember(db::Connection& connection, const QList<LeftNote>& notes)
{
    if (notes.isEmpty())
        return;
    db::Statement insert(connection, QStringLiteral("UPDATE OR INSERT INTO %1 (JQVEILINGNR, ABVOLGNR) VALUES (:V, :N) "
                                                    "MATCHING (JQVEILINGNR, ABVOLGNR)")
                                         .arg(IssuedNumbersTable));
    for (const LeftNote& note : notes) {
        for (const QString& number :
             NumbersOfNote(note.veilingnr, note.abvolgnr, note.volgwagens, note.avbsPrinted, note.nwagens)) {
            if (number.size() > kNumberLength)
                continue;
            insert.bind(QStringLiteral("V"), note.veilingnr);
            insert.bind(QStringLiteral("N"), number.toUpper());
            try {
                insert.execute();
            } catch (const db::DbError& e) {
                // Another workstation records the same number at this moment: it is recorded.
                if (!e.isUniqueViolation() && !e.isLockConflict())
                    throw;
            }
            insert.close();
        }
    }
}

QStringList numbersOf(const QList<LeftNote>& notes)
{
    QStringList numbers;
    for (const LeftNote& note : notes)
        numbers << note.abvolgnr;
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace

void RememberIssuedNumbers(db::Connection& connection, const QList<qint64>& noteIds)
{
    remember(connection, leftNotesAmong(connection, noteIds));
}

void RememberIssuedNumbersOfList(db::Connection& connection, qint64 listId)
{
    remember(connection, leftNotesOfList(connection, listId));
}

void RememberAllIssuedNumbers(db::Connection& connection)
{
    QList<LeftNote> notes;
    db::Statement st(connection, noteSelect(connection, true));
    readLeftNotes(st, {}, notes);
    remember(connection, notes);
}

QSet<QString> IssuedNumbers(db::Connection& connection, int veilingnr)
{
    db::Statement st(connection, QStringLiteral("SELECT ABVOLGNR FROM %1 WHERE JQVEILINGNR = :V").arg(IssuedNumbersTable));
    st.bind(QStringLiteral("V"), veilingnr);
    st.execute();
    QSet<QString> numbers;
    while (st.next())
        numbers.insert(st.value(0).asString().trimmed().toUpper());
    st.close();
    return numbers;
}

QStringList LeftNoteNumbers(db::Connection& connection, const QList<qint64>& noteIds)
{
    return numbersOf(leftNotesAmong(connection, noteIds));
}

QStringList LeftNoteNumbersOfList(db::Connection& connection, qint64 listId)
{
    return numbersOf(leftNotesOfList(connection, listId));
}

QString DeleteLeftNotesQuestion(const QStringList& numbers)
{
    if (numbers.size() == 1)
        return QStringLiteral("Van aanvoerbrief %1 is een document afgedrukt, geëxporteerd, gemaild of in de EAB postbus "
                              "gezet.\r\nHet nummer wordt niet opnieuw uitgegeven.\r\n\r\nToch verwijderen?")
            .arg(numbers.first());
    QString named = numbers.mid(0, kNamed).join(QStringLiteral(", "));
    if (numbers.size() > kNamed)
        named += QStringLiteral(" en %1 andere").arg(numbers.size() - kNamed);
    return QStringLiteral("Van deze aanvoerbrieven is een document afgedrukt, geëxporteerd, gemaild of in de EAB postbus "
                          "gezet:\r\n%1\r\nHun nummers worden niet opnieuw uitgegeven.\r\n\r\nToch verwijderen?")
        .arg(named);
}

} // namespace kv::core
