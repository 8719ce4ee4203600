#include "core/notes/issuednumbers.h"

#include "core/notes/notestatus.h"
#include "core/notes/numbering.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <utility>

namespace kv::core {

using kv::Money;

namespace {

// Named in a question; the rest are counted.
constexpr qsizetype kNamed = 20;

struct LeftNote
{
    qint64 id = 0;
    int veilingnr = 0;
    QString abvolgnr;
    QString volgwagens;
    int avbsPrinted = 0;
    int nwagens = 0;
    bool left = true; // whether its document left (read with the others: a restored list's notes)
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
// of the notes only when given); with all, the others too.
void readLeftNotes(db::Statement& st, const db::Params& params, QList<LeftNote>& notes,
                   const QSet<qint64>* only = nullptr, bool all = false)
{
    st.bind(params);
    st.execute();
    while (st.next()) {
        if (only && !only->contains(st.value(6).asInt64()))
            continue;
        const int printed = st.value(3).asInt();
        const bool left = DocumentHasLeft(st.value(5).asString(), printed);
        if (!left && !all)
            continue;
        notes << LeftNote{st.value(6).asInt64(), st.value(0).asInt(), st.value(1).asString().trimmed(),
                          st.value(2).asString(), printed, st.value(4).asInt(), left};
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

QList<LeftNote> leftNotesOfList(db::Connection& connection, qint64 listId, bool all = false)
{
    QList<LeftNote> notes;
    // In ID order: the first note of a restored list that carries a number takes its record over.
    db::Statement st(connection, noteSelect(connection) + QStringLiteral(" WHERE IDSCHED = :L ORDER BY ID"));
    readLeftNotes(st, {{QStringLiteral("L"), listId}}, notes, nullptr, all);
    return notes;
}

// Records number for the note (0: none known). A number another note holds stays that note's; one no note holds
// (an earlier version's) becomes this note's. The total only for a document that showed one.
void record(db::Statement& merge, int veilingnr, qint64 noteId, const QString& number, const std::optional<Money>& total,
            const QString& document = {})
{
    const QString kept = number.trimmed().toUpper();
    if (kept.isEmpty() || kept.size() > kIssuedNumberLength)
        return;
    merge.bind(QStringLiteral("V"), veilingnr);
    merge.bind(QStringLiteral("N"), kept);
    merge.bind(QStringLiteral("ID"), noteId > 0 ? QVariant(noteId) : QVariant());
    merge.bind(QStringLiteral("B"), total ? total->toVariant() : QVariant());
    merge.bind(QStringLiteral("D"), document.isEmpty() ? QVariant() : QVariant(document));
    try {
        merge.execute();
    } catch (const db::DbError& e) {
        // Another workstation records the same number at this moment: it is recorded.
        if (!e.isUniqueViolation() && !e.isLockConflict())
            throw;
    }
    merge.close();
}

// A record whose note was deleted becomes the note's whose document now leaves under the number, or the restored
// note's (its list imported from an archive): the first to come keeps it, and every later copy is refused.
QString mergeStatement()
{
    return QStringLiteral("MERGE INTO %1 T USING (SELECT CAST(:V AS INTEGER) AS V, CAST(:N AS VARCHAR(%2)) AS N, "
                          "CAST(:ID AS BIGINT) AS I, CAST(:B AS CURRENCY) AS B, CAST(:D AS VARCHAR(20)) AS D FROM RDB$DATABASE) S "
                          "ON T.JQVEILINGNR = S.V AND T.ABVOLGNR = S.N "
                          "WHEN MATCHED AND (T.IDAVB IS NULL OR T.IDAVB = S.I OR (S.I IS NOT NULL AND NOT EXISTS "
                          "(SELECT 1 FROM AVBRIEVEN A WHERE A.ID = T.IDAVB))) "
                          "THEN UPDATE SET IDAVB = S.I, BEDRAG = COALESCE(S.B, T.BEDRAG), DOCUMENT = COALESCE(T.DOCUMENT, S.D) "
                          "WHEN NOT MATCHED THEN INSERT (JQVEILINGNR, ABVOLGNR, IDAVB, BEDRAG, DOCUMENT) "
                          "VALUES (S.V, S.N, S.I, S.B, S.D)")
        .arg(IssuedNumbersTable)
        .arg(kIssuedNumberLength);
}

void remember(db::Connection& connection, const QList<LeftNote>& notes)
{
    if (notes.isEmpty())
        return;
    db::Statement merge(connection, mergeStatement());
    // A restored note whose document had not left when its list was archived is the note a deleted note's record
    // names all the same: it takes that record over, and records nothing else.
    std::optional<db::Statement> takeOver;
    for (const LeftNote& note : notes) {
        if (!note.left && !takeOver)
            takeOver.emplace(connection, QStringLiteral("UPDATE %1 T SET IDAVB = :ID WHERE T.JQVEILINGNR = :V AND T.ABVOLGNR = :N "
                                                        "AND T.IDAVB IS NOT NULL AND NOT EXISTS (SELECT 1 FROM AVBRIEVEN A "
                                                        "WHERE A.ID = T.IDAVB)")
                                             .arg(IssuedNumbersTable));
        for (const QString& number :
             NumbersOfNote(note.veilingnr, note.abvolgnr, note.volgwagens, note.avbsPrinted, note.nwagens)) {
            if (note.left) {
                record(merge, note.veilingnr, note.id, number, std::nullopt);
                continue;
            }
            const QString kept = number.trimmed().toUpper();
            if (kept.isEmpty() || kept.size() > kIssuedNumberLength)
                continue;
            takeOver->bind(QStringLiteral("ID"), note.id);
            takeOver->bind(QStringLiteral("V"), note.veilingnr);
            takeOver->bind(QStringLiteral("N"), kept);
            takeOver->execute();
            takeOver->close();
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

void RememberDocumentNumber(db::Connection& connection, int veilingnr, qint64 noteId, const DocumentNumber& number)
{
    db::Statement merge(connection, mergeStatement());
    record(merge, veilingnr, noteId, number.number, number.total, number.document);
}

void RememberIssuedNumbersOfList(db::Connection& connection, qint64 listId, bool restored)
{
    remember(connection, leftNotesOfList(connection, listId, restored));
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

std::optional<NumberHolder> IssuedNumberHolder(db::Connection& connection, int veilingnr, const QString& number)
{
    const QString kept = number.trimmed().toUpper();
    if (kept.isEmpty() || kept.size() > kIssuedNumberLength)
        return std::nullopt;
    db::Statement st(connection, QStringLiteral("SELECT U.IDAVB, U.BEDRAG, A.ABVOLGNR, U.DOCUMENT FROM %1 U LEFT JOIN AVBRIEVEN A ON A.ID = U.IDAVB "
                                                "WHERE U.JQVEILINGNR = :V AND U.ABVOLGNR = :N")
                                     .arg(IssuedNumbersTable));
    st.bind(QStringLiteral("V"), veilingnr);
    st.bind(QStringLiteral("N"), kept);
    st.execute();
    std::optional<NumberHolder> holder;
    if (st.next()) {
        holder = NumberHolder{st.value(0).asInt64(), st.value(2).asString().trimmed(), std::nullopt,
                              st.value(3).asString().trimmed()};
        if (!st.value(1).isNull())
            holder->total = st.value(1).asMoney();
    }
    st.close();
    return holder;
}

namespace {

QStringList followLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n'))
        if (const QString number = line.trimmed().toUpper(); !number.isEmpty())
            lines << number;
    return lines;
}

// Why a number a document of another note (or of a deleted one) took may not be the note's; empty when it may.
QString takenByOther(db::Connection& connection, qint64 noteId, int veilingnr, const QString& number, const QString& what)
{
    const std::optional<NumberHolder> holder = IssuedNumberHolder(connection, veilingnr, number);
    if (!holder || (noteId > 0 && holder->noteId == noteId))
        return {};
    const QString whose = !holder->noteNumber.isEmpty() ? QStringLiteral("van aanvoerbrief %1").arg(holder->noteNumber)
                                                        : QStringLiteral("van een verwijderde aanvoerbrief");
    return QStringLiteral("Error AVB 8\r\n\r\n%1 %2\r\nstaat al op een document %3\r\ndat is afgedrukt, "
                          "geëxporteerd, gemaild of in de EAB postbus gezet.\r\nHet nummer wordt niet opnieuw uitgegeven.\r\n"
                          "Kies een uniek Aanvoerbriefnummer.")
        .arg(what, number, whose);
}

} // namespace

QString NumberOfAnotherNoteRefusal(db::Connection& connection, qint64 noteId, int veilingnr, const QString& number,
                                   const QString& caption)
{
    const std::optional<NumberHolder> holder = IssuedNumberHolder(connection, veilingnr, number);
    if (!holder || holder->noteId == 0 || holder->noteId == noteId || holder->noteNumber.isEmpty())
        return {};
    const QString list = connection
                             .scalar(QStringLiteral("SELECT L.LISTDESCR FROM AVBRIEVEN A JOIN AVBLISTMASTER L ON "
                                                    "L.ID = A.IDSCHED WHERE A.ID = :ID"),
                                     {{QStringLiteral("ID"), holder->noteId}})
                             .toString()
                             .trimmed();
    return QStringLiteral("Het %1 %2 staat al op een document van aanvoerbrief %3 in lijst \"%4\"\r\ndat is "
                          "afgedrukt, geëxporteerd, gemaild of in de EAB postbus gezet.\r\nDeze aanvoerbrief "
                          "heeft hetzelfde nummer, maar het document is van die aanvoerbrief.\r\nKies een ander %1.")
        .arg(caption, number.trimmed(), holder->noteNumber, list);
}

QString NoteNumberRefusal(db::Connection& connection, qint64 noteId, int veilingnr, const QString& number,
                          const QString& followNumbers, NumberUse use)
{
    const QString wanted = number.trimmed().toUpper();
    QStringList storedFollow;
    bool unchanged = false;
    if (noteId > 0) {
        db::Statement st(connection, QStringLiteral("SELECT ABVOLGNR, STATUS, AVBSPRINTED, ABVOLGNRS_VOLGWAGENS FROM AVBRIEVEN "
                                                    "WHERE ID = :ID"));
        st.bind(QStringLiteral("ID"), noteId);
        st.execute();
        std::optional<std::pair<QString, bool>> stored;
        if (st.next()) {
            stored = {st.value(0).asString().trimmed(), DocumentHasLeft(st.value(1).asString(), st.value(2).asInt())};
            storedFollow = followLines(st.value(3).asString());
        }
        st.close();
        if (stored) {
            const auto& [was, left] = *stored;
            unchanged = was.toUpper() == wanted;
            // The number stays on the note whose document showed it; a copy of a note (whose number another note
            // that still exists keeps) showed it on no document of its own.
            if (!unchanged && !was.isEmpty()) {
                const std::optional<NumberHolder> own = IssuedNumberHolder(connection, veilingnr, was);
                const bool anothers = own && own->noteId != 0 && own->noteId != noteId && !own->noteNumber.isEmpty();
                if ((left && !anothers) || (own && own->noteId == noteId))
                    return QStringLiteral("Van aanvoerbrief %1 is een document afgedrukt, geëxporteerd, gemaild of in de EAB "
                                          "postbus gezet.\r\nHet Aanvoerbriefnummer %1 staat op dat document en blijft bij deze "
                                          "aanvoerbrief; het kan niet worden gewijzigd in %2.")
                        .arg(was, number.trimmed());
            }
        }
    }
    if (!unchanged && !wanted.isEmpty())
        if (QString refusal = takenByOther(connection, noteId, veilingnr, number.trimmed(), QStringLiteral("Aanvoerbriefnummer"));
            !refusal.isEmpty())
            return refusal;
    const QStringList follows = followLines(followNumbers);
    for (const QString& follow : follows) {
        if (follow == wanted || storedFollow.contains(follow))
            continue;
        if (QString refusal = takenByOther(connection, noteId, veilingnr, follow, QStringLiteral("Volgwagen aanvoerbriefnummer"));
            !refusal.isEmpty())
            return refusal;
    }
    if (use == NumberUse::Leave) {
        // A document of another note took a number this one holds too.
        if (!wanted.isEmpty())
            if (QString refusal = NumberOfAnotherNoteRefusal(connection, noteId, veilingnr, number, QStringLiteral("Aanvoerbriefnummer"));
                !refusal.isEmpty())
                return refusal;
        for (const QString& follow : follows)
            if (QString refusal = NumberOfAnotherNoteRefusal(connection, noteId, veilingnr, follow,
                                                             QStringLiteral("Volgwagen aanvoerbriefnummer"));
                !refusal.isEmpty())
                return refusal;
    }
    return {};
}

QString DocumentTotalText(const Money& total)
{
    static const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    return QStringLiteral("\u20ac ") + dutch.toString(double(total.roundedTo(2)) / 100.0, 'f', 2);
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
