/*
 * Imports code-list text files into database tables. Each semicolon-separated list is described by
 * a CodeListLayout and goes through ImportCodeListFile. That method checks the first non-blank
 * line's list number, then upserts every line inside one transaction on the cancellable path, with
 * LineSteps stepping the box and collecting unread lines. Product codes, auction groups and
 * country codes have readers of their own with their own line formats. ImportCodeListSet takes the
 * newest file of each mask, compares its date with the one kept in SETTINGS and stores the new
 * date after a successful import; ImportCodeListFiles writes the gathered messages to a progress
 * log.
 */
#include "core/codelists/codelistimport.h"
#include "platform/filefailure.h"

#include "core/settings/codelistkeys.h"
#include "core/util/progresslog.h"
#include "platform/db/cancellable.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/dialogs.h"
#include "platform/filemask.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/text/cp1252.h"
#include "platform/waitcursor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace kv::core {

namespace codelists {

namespace {

// Each entry pairs a table column with its field index in the semicolon-split line. Field 0 holds
// the list number and is never stored; a negative index takes the same field with its leading
// zeros stripped.
constexpr CodeListColumn kContainerColumns[] = {
    {"FUSTCODE", 1}, {"VEILINGNR", 2}, {"SOORTCODE", 3}, {"FUSTNAAM", 4},
    {"L", 5},        {"B", 6},         {"H", 7},         {"MATERIAALCODE", 8},
};
// The indices skip the fields of the line that have no column, so the line keeps more fields than
// the table.
constexpr CodeListColumn kCompanyColumns[] = {
    {"EAN", 1},         {"COMPANY_NAME", 2},  {"FHNR", 3},          {"PLANTIONNR", 5},
    {"LEVEL_CODE", 6},  {"ROLE_CODE", 7},     {"ORGCODE", 11},      {"LEGAL_NAME", 13},
    {"STREET_NAME", 14}, {"STREET_NUMBER", 15}, {"STREET_NUMBER_SUFFIX", 16}, {"POSTCODE", 17},
    {"CITY_NAME", 18},  {"COUNTRY_CODE", 19},
};
// Suppliers and companies with an end date are left out.
constexpr CodeListFilter kCompanyFilters[] = {{7, "S"}, {-9, ""}};
constexpr CodeListColumn kLocationColumns[] = {
    {"EANLOC", 1},  {"EANCOM", 2},     {"STREET", 3}, {"STREETNO", 4}, {"STREETNOSUFFIX", 5},
    {"POSTALCODE", 6}, {"CITY", 7},    {"COUNTRYCODE", 8}, {"LOCTYPE", 9}, {"LOCNAME", 10},
    {"LOCDESCR", 11}, {"GPSLONG", 16}, {"GPSLAT", 17},
};
// Locations with an end date are left out.
constexpr CodeListFilter kLocationFilters[] = {{-13, ""}};
constexpr CodeListColumn kSortCodeColumns[] = {{"CODE", 1}, {"OMSCHRIJVING", 3}};
// SKVALUE uses -2: field 2 without leading zeros, so "007" is stored as "7" and "000" as null.
constexpr CodeListColumn kSortValueColumns[] = {{"SKCODE", 1}, {"SKVALUE", -2}, {"SKVALUEDESCR", 3}};

} // namespace

// The masks are the ones the download unpacks from its archives; ImportNewestCodeList finds each
// list's newest file by them.
const CodeListLayout Containers{"CK*.txt", "Fust", 901, "AFLEVFUST", "FUSTCODE", false,
                                "LASTUPDATE_FUSTCODES", kContainerColumns, {}};
const CodeListLayout Companies{"CC*.txt", "Floricode Bedrijfs", 1, "EANCOMNRS", "EAN", false,
                               "LASTUPDATE_EANCOMCODES", kCompanyColumns, kCompanyFilters};
const CodeListLayout Locations{"CL*.txt", "Floricode Locatie", 4, "EANLOCNRS", "EANLOC, EANCOM", false,
                               "LASTUPDATE_EANLOCCODES", kLocationColumns, kLocationFilters};
const CodeListLayout SortCodes{"CE*.txt", "Sorteerkenmerken", 8, "SORTCODES", "CODE", true,
                               "LASTUPDATE_SKCODES", kSortCodeColumns, {}};
const CodeListLayout SortValues{"CV*.txt", "Sorteerkenmerk waarden", 9, "SKVALUES", "SKCODE, SKVALUE", true,
                                "LASTUPDATE_SKVALUECODES", kSortValueColumns, {}};

} // namespace codelists

namespace {

// The import box runs from 0 to 999 and wraps, because the line count of a file is not known
// beforehand.
constexpr int kImportBoxMax = 1000;

// Reads a text file line by line without its line ends; the first line loses a UTF-8 byte-order mark.
class LineReader
{
public:
    explicit LineReader(const QString& fileName) : m_file(fileName) {}
    bool open() { return m_file.open(QIODevice::ReadOnly); }
    QString errorString() const { return kv::fileReadFailure(m_file.fileName(), m_file); }
    bool atEnd() const { return m_file.atEnd(); }
    // Resets the first-line flag along with the position, so the mark is stripped again when the
    // file is read a second time after the list number was checked.
    void rewind()
    {
        m_file.seek(0);
        m_first = true;
    }
    QByteArray next()
    {
        QByteArray line = m_file.readLine();
        if (m_first) {
            m_first = false;
            if (line.startsWith("\xEF\xBB\xBF"))
                line.remove(0, 3);
        }
        // Both kinds of line end are chopped in any mix, so "a;b\r\n" gives "a;b".
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return line;
    }

private:
    QFile m_file;
    bool m_first = true;
};

bool isBlank(const QByteArray& line)
{
    return line.trimmed().isEmpty();
}

// Only leading '0' characters go: "0070" gives "70", and "000" gives an empty text that the caller
// turns into null.
QString stripLeadingZeros(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    return text.mid(i);
}

QString cannotOpenText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Kan bestand %1 niet openen:\r\n%2").arg(QDir::toNativeSeparators(fileName), reason);
}

QString lineErrorText(const QString& line)
{
    return QStringLiteral("Kan regel:\r\n\r\n") + line + QStringLiteral("\r\n\r\n") + QStringLiteral("niet inlezen.");
}

// One line of the log for a line that could not be read: the line and, in short, why.
QString unreadLineText(const QString& line, const db::DbError& e)
{
    // Only the first line of the explained message goes into the log, keeping one log line per
    // unread input line.
    const QString why = db::explainedMessage(e).section(QStringLiteral("\r\n"), 0, 0);
    return QStringLiteral("Regel niet ingelezen: ") + line + QStringLiteral(" (") + why + u')';
}

// A failed statement that must stop the whole import rather than be reported as one bad line.
bool stopsImport(const db::DbError& e)
{
    // A cancel or a lost connection is thrown on so the whole import ends; any other database
    // error only costs its own line.
    return db::isCancelError(e) || e.isConnectionLost();
}

// Shows the box on construction and hides it on close or destruction; a null progress makes it do
// nothing, and close clears the pointer so the destructor does not hide it again.
class ProgressScope
{
public:
    ProgressScope(kv::Progress* progress, const QString& caption, int maximum) : m_progress(progress)
    {
        if (!m_progress)
            return;
        m_progress->setRange(0, maximum);
        m_progress->setPosition(0);
        m_progress->setCaption(caption);
        m_progress->setCancelVisible(true);
        m_progress->show();
    }
    ~ProgressScope() { close(); }
    // The box is put away before the messages that follow the work.
    void close()
    {
        if (m_progress)
            m_progress->hide();
        m_progress = nullptr;
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    kv::Progress* m_progress;
};

// Field index of a line (the text up to the next ";"), without copying; empty when the line has fewer.
QStringView fieldAt(QStringView line, int index)
{
    // Example: in "1;123;;Name", index 1 gives "123", index 2 gives an empty view between two
    // semicolons, and index 10 gives an empty view because the line has too few fields.
    qsizetype start = 0;
    for (int i = 0; i < index; ++i) {
        const qsizetype next = line.indexOf(u';', start);
        if (next < 0)
            return {};
        start = next + 1;
    }
    const qsizetype end = line.indexOf(u';', start);
    return line.mid(start, end < 0 ? -1 : end - start);
}

// What follows the work of each line: a line that failed is noted in unread and skipped, the box steps,
// the caption counts the lines, a cancel is seen. The caption is made only as often as the box reads it.
// "Productcodelijst: 2 regels niet ingelezen."
QString unreadSummary(const QString& name, const QStringList& unread)
{
    // A single unread line takes the singular "regel"; any other count takes "regels" with the
    // number.
    return unread.size() == 1 ? QStringLiteral("%1: 1 regel niet ingelezen.").arg(name)
                              : QStringLiteral("%1: %2 regels niet ingelezen.").arg(name).arg(unread.size());
}

class LineSteps
{
public:
    LineSteps(db::WorkControl& control, const QString& caption, QStringList& unread)
        : m_control(control), m_caption(caption), m_unread(unread)
    {
        m_timer.start();
    }
    // Runs the line's statements; false once the import is to stop (cancelled).
    bool run(const QString& line, const std::function<void()>& work)
    {
        // The work closes its own statement on success; a failing line is noted and the loop
        // continues with the next line.
        try {
            work();
        } catch (const db::DbError& e) {
            if (stopsImport(e))
                throw;
            m_unread << unreadLineText(line, e);
        }
        ++m_done;
        // Position 999 wraps to 0, so the box keeps moving on files of any length.
        m_position = m_position + 1 >= kImportBoxMax ? 0 : m_position + 1;
        m_control.setPosition(m_position);
        // The caption with the line count is rebuilt at most every 100 ms; the caller's flush
        // after the loop shows the final count.
        if (m_timer.elapsed() >= kCaptionIntervalMs) {
            flush();
            m_timer.restart();
        }
        return !m_control.cancelRequested();
    }
    void flush() { m_control.setCaption(m_caption + QStringLiteral("(%1)").arg(m_done)); }

private:
    static constexpr qint64 kCaptionIntervalMs = 100;
    db::WorkControl& m_control;
    QString m_caption;
    QStringList& m_unread;
    QElapsedTimer m_timer;
    double m_position = 0;
    int m_done = 0;
};

// How an import's work on the cancellable path ended.
struct ImportEnd
{
    bool cancelled = false;
    QString failure; // a database error that ended it
};

// A cancel error becomes a cancelled end and any other database error becomes the failure text;
// exceptions of other types pass on to the caller.
ImportEnd runImport(db::Connection& conn, kv::Progress* progress, const std::function<void(db::WorkControl&)>& work)
{
    ImportEnd end;
    try {
        db::runCancellable({&conn}, progress, work);
    } catch (const db::DbError& e) {
        if (db::isCancelError(e))
            end.cancelled = true;
        else
            end.failure = db::explainedMessage(e);
    }
    return end;
}

} // namespace

// Empty fields are kept, so "a;;b" gives three fields and the field indices of the layouts stay
// aligned.
QStringList SplitSemicolonFields(QStringView line)
{
    QStringList fields;
    for (const QStringView field : line.tokenize(u';'))
        fields << field.toString();
    return fields;
}

// A negative entry selects field -mapEntry and strips its leading zeros. A missing field, or one
// empty after trimming, gives a null value: with fields "9", "x", " 005 " and entry -2 the result
// is "5".
QVariant CodeListFieldValue(const QStringList& fields, int mapEntry)
{
    const int index = mapEntry < 0 ? -mapEntry : mapEntry;
    if (index >= fields.size())
        return {};
    QString value = fields.at(index).trimmed();
    if (mapEntry < 0)
        value = stripLeadingZeros(value);
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// Field 0 is skipped. A positive field drops the line when its trimmed value equals the text, and
// a negative field drops it when it differs. With {7, "S"} and {-9, ""}, a line with "S" in field
// 7 or anything in field 9 is left out; a missing field counts as empty.
bool CodeListLineFiltered(const CodeListLayout& layout, const QStringList& fields)
{
    for (const CodeListFilter& filter : layout.filters) {
        if (filter.field == 0)
            continue;
        const int index = filter.field < 0 ? -filter.field : filter.field;
        const QString value = index < fields.size() ? fields.at(index).trimmed() : QString();
        const bool equal = value == QLatin1String(filter.text);
        if (filter.field > 0 ? equal : !equal)
            return true;
    }
    return false;
}

// For Containers this gives "UPDATE OR INSERT INTO AFLEVFUST (FUSTCODE, VEILINGNR, …) VALUES
// (:FUSTCODE, :VEILINGNR, …) MATCHING (FUSTCODE) RETURNING OLD.FUSTCODE"; a null returned old
// value tells the caller that the row was inserted.
QString CodeListUpsertSql(const CodeListLayout& layout)
{
    QStringList columns;
    for (const CodeListColumn& c : layout.columns)
        columns << QLatin1String(c.column);
    return QStringLiteral("UPDATE OR INSERT INTO %1 (%2) VALUES (:%3) MATCHING (%4) RETURNING OLD.%5")
        .arg(QLatin1String(layout.table), columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :")),
             QLatin1String(layout.matchColumns), columns.constFirst());
}

// Files are listed in name order and only a strictly later time replaces the choice, so of two
// equally new files the first name wins. Without a match the result is an invalid time and an
// empty name.
QDateTime NewestCodeListFile(const QString& folder, const QString& mask, QString* fileName)
{
    QDateTime newest;
    QString name;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : files) {
        if (!matchesFileMask(info.fileName(), mask))
            continue;
        const QDateTime modified = info.lastModified();
        if (!newest.isValid() || modified > newest) {
            newest = modified;
            name = info.absoluteFilePath();
        }
    }
    if (fileName)
        *fileName = name;
    return newest;
}

// Packs date and time into 32 bits: the years since 1980 (clamped to 0..127) in bits 25-31, then 4
// bits of month and 5 of day, then 5 bits of hour, 6 of minute and seconds halved. 13:45:31 gives
// a low half of 13<<11 | 45<<5 | 15 = 28079.
qint32 PackedFileDate(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    const quint32 date = quint32(qBound(0, d.year() - 1980, 127)) << 9 | quint32(d.month()) << 5 | quint32(d.day());
    const quint32 clock = quint32(t.hour()) << 11 | quint32(t.minute()) << 5 | quint32(t.second() / 2);
    return qint32(date << 16 | clock);
}

CodeListImporter::CodeListImporter(CodeListEnvironment environment) : m_env(std::move(environment)) {}

ui::Dialogs& CodeListImporter::dialogs() const
{
    return m_env.dialogs ? *m_env.dialogs : ui::Dialogs::current();
}

void CodeListImporter::changed(const QString& table) const
{
    if (m_env.tableChanged)
        m_env.tableChanged(table);
}

// The file time is taken before the import and stored only when the import succeeded and a
// registry is set.
bool CodeListImporter::ImportPickedCodeListFile(const QString& fileName, const CodeListLayout& layout,
                                                const QString& name, const settings::DateTimeKey& dateKey)
{
    const QDateTime modified = listTime(QFileInfo(fileName).lastModified());
    if (!ImportCodeListFile(fileName, layout, name, true))
        return false;
    if (m_env.registry)
        m_env.registry->write(dateKey, modified);
    return true;
}

// A file time later than the clock is clamped to now, so a file stamped ahead cannot push the
// stored list date into the future and block later imports.
QDateTime CodeListImporter::listTime(const QDateTime& modified) const
{
    const QDateTime current = m_env.now ? m_env.now() : QDateTime::currentDateTime();
    return modified > current ? current : modified;
}

// With toLog the dialog names only the count and points to the log; without it the lines follow in
// the dialog. Either way the caller gets the summary and the lines to add to its own message.
QString CodeListImporter::reportUnread(const QString& name, const QStringList& unread, bool toLog)
{
    if (unread.isEmpty())
        return {};
    const QString summary = unreadSummary(name, unread);
    const QString list = unread.join(QStringLiteral("\r\n"));
    if (toLog)
        dialogs().warning(summary + QStringLiteral("\r\nDe regels staan in het logvenster."));
    else
        dialogs().warning(summary + QStringLiteral("\r\n\r\n") + list);
    return summary + QStringLiteral("\r\n") + list;
}

bool CodeListImporter::ImportCodeListFile(const QString& fileName, const CodeListLayout& layout, const QString& name,
                                          bool showMessage, QString* message, bool* nothingRead)
{
    if (nothingRead)
        *nothingRead = false;
    db::Connection& conn = *m_env.connection;
    LineReader reader(fileName);
    if (!reader.open()) {
        dialogs().error(cannotOpenText(fileName, reader.errorString()));
        return false;
    }
    // A file of another list is refused before its table is touched.
    auto wrongNumber = [&](const QStringList& fields) {
        if (layout.listNumber <= 0)
            return false;
        bool ok = false;
        const int number = fields.value(0).trimmed().toInt(&ok);
        return !ok || number != layout.listNumber;
    };
    auto numberError = [&](const QStringList& fields) {
        return QStringLiteral("Fout bij inlezen %1 codes,\r\nCode list id = %2, moet zijn %3")
            .arg(name, fields.value(0))
            .arg(layout.listNumber);
    };
    // A file without a line has no list number either: a list emptied first is not emptied by it.
    QStringList firstFields{QString()};
    // Only the first non-blank line is read here; a file with no such line keeps {""}, which fails
    // the number check and is refused.
    while (!reader.atEnd()) {
        const QByteArray first = reader.next();
        if (isBlank(first))
            continue;
        firstFields = SplitSemicolonFields(QString::fromUtf8(first));
        break;
    }
    if (wrongNumber(firstFields)) {
        dialogs().error(numberError(firstFields));
        return false;
    }
    // The main pass starts again at the top, reading the checked line once more.
    reader.rewind();

    const QString caption = QStringLiteral("Updaten %1 codes....").arg(name);
    ProgressScope box(m_env.progress, caption, kImportBoxMax);
    util::WaitCursor wait;
    const QString sql = CodeListUpsertSql(layout);
    QStringList params;
    for (const CodeListColumn& c : layout.columns)
        params << QLatin1String(c.column);

    // One transaction holds the emptying and every line, so a rollback can restore the table that
    // was emptied first.
    std::unique_ptr<db::Transaction> tx = conn.newTransaction();
    int added = 0;
    int updated = 0;
    int removed = 0;
    bool cancelled = false;
    QStringList stoppedAt; // the fields of a line of another list
    QStringList unread;
    QStringList replaced; // lines stored with '?' for characters the database lacks
    ImportEnd end = runImport(conn, m_env.progress, [&](db::WorkControl& control) {
        // The old row count is read before the delete so the summary can report it; both run in
        // the import's transaction.
        if (layout.emptyFirst) {
            const QString table = QLatin1String(layout.table);
            removed = conn.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table, {}, tx.get()).toInt();
            conn.execute(QStringLiteral("DELETE FROM ") + table, {}, tx.get());
        }
        db::Statement st(conn, sql, tx.get());
        LineSteps steps(control, caption, unread);
        int lineNumber = 0;
        while (!reader.atEnd()) {
            const QByteArray bytes = reader.next();
            ++lineNumber;
            if (isBlank(bytes))
                continue;
            const QString line = QString::fromUtf8(bytes);
            const QStringList fields = SplitSemicolonFields(line);
            // A line of another list in mid-file ends the read; the lines before it are kept only
            // for lists that are not emptied first.
            if (wrongNumber(fields)) {
                stoppedAt = fields;
                break;
            }
            // Filtered lines are neither stored nor counted, and do not step the box.
            if (CodeListLineFiltered(layout, fields))
                continue;
            const bool goOn = steps.run(line, [&] {
                QStringList texts;
                for (qsizetype i = 0; i < params.size(); ++i) {
                    const QVariant value = CodeListFieldValue(fields, layout.columns[size_t(i)].field);
                    texts << value.toString();
                    st.bind(params.at(i), value);
                }
                st.execute();
                // Stored as the database can hold it; the line is named.
                const QString place =
                    QStringLiteral("Regel %1 (%2 %3)").arg(lineNumber).arg(params.constFirst(), texts.constFirst());
                const QString note = replacedTextNote(place, texts);
                if (!note.isEmpty())
                    replaced << note;
                // The statement returns the old key: null means a new row, anything else an
                // existing row that was updated, including a key met twice in the file.
                if (st.value(0).isNull())
                    ++added;
                else
                    ++updated;
                st.close();
            });
            if (!goOn) {
                cancelled = true;
                break;
            }
        }
        steps.flush();
    });
    cancelled = cancelled || end.cancelled;
    QString failure = end.failure;
    // A file of which no line went in is no import of the list (and empties no table).
    const bool noneRead = !unread.isEmpty() && added + updated == 0;

    // Complete means the whole file was read: no cancel, no line of another list, no database
    // failure, and not a file of which only unread lines came.
    const bool complete = !cancelled && stoppedAt.isEmpty() && failure.isEmpty() && !noneRead;
    try {
        // A list emptied first is replaced only by a whole file; other lists keep what went in.
        if (complete || !layout.emptyFirst)
            tx->commit();
        else
            tx->rollback();
    } catch (const db::DbError& e) {
        // A commit or rollback error is reported only when no earlier failure is already set.
        if (failure.isEmpty())
            failure = db::explainedMessage(e);
    }
    // The cursor and box go before any dialog, so the messages are not shown under the wait cursor
    // or the box.
    wait.restore();
    box.close();
    if (!stoppedAt.isEmpty())
        dialogs().error(numberError(stoppedAt));
    if (!failure.isEmpty())
        dialogs().error(QStringLiteral("Fout bij inlezen %1 codes:\r\n%2").arg(name, failure));
    // Listeners hear of the table even after a failure, since lines that were committed may have
    // changed it.
    changed(QLatin1String(layout.table));
    const QString unreadText = reportUnread(name, unread, !showMessage);
    // Only this case sets nothingRead: unread lines, no stored line and no other cause. The caller
    // then keeps the list's date and tries again at the next run.
    if (noneRead && stoppedAt.isEmpty() && failure.isEmpty() && !cancelled) {
        if (nothingRead)
            *nothingRead = true;
        if (message)
            *message = unreadText;
        return false;
    }
    // The failure check also covers a commit that failed after a complete read.
    if (!complete || !failure.isEmpty())
        return false;

    // Emptied lists report the removed old rows and the added ones; merged lists report added and
    // updated rows.
    const QString summary =
        layout.emptyFirst
            ? QStringLiteral("%1 codelijst update:\r\nalle oude %2 records verwijderd\r\n%3 records toegevoegd")
                  .arg(name)
                  .arg(removed)
                  .arg(added)
            : QStringLiteral("%1 codelijst update:\r\n%2 records toegevoegd\r\n%3 records aangepast (of dubbel in lijst)")
                  .arg(name)
                  .arg(added)
                  .arg(updated);
    const QString replacedText = replaced.join(QStringLiteral("\r\n"));
    const QString shown = replaced.isEmpty() ? summary : summary + QStringLiteral("\r\n") + replacedText;
    if (message)
        *message = unreadText.isEmpty() ? shown : shown + QStringLiteral("\r\n") + unreadText;
    if (showMessage)
        dialogs().information(shown);
    return true;
}

// Reads lines separated by semicolons whose first field starts with '1'. Field 1 holds the numeric
// code and field 4 the name, possibly in single quotes; a line with anything in field 10 is
// skipped. Everything that went in is committed, also after a cancel.
bool CodeListImporter::ImportProductCodes(const QString& fileName, QStringList* lines)
{
    db::Connection& conn = *m_env.connection;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs().error(cannotOpenText(fileName, kv::fileReadFailure(fileName, file)));
        return false;
    }
    const QString caption = QStringLiteral("Updaten productcodes....");
    ProgressScope box(m_env.progress, caption, kImportBoxMax);
    util::WaitCursor wait;
    std::unique_ptr<db::Transaction> tx = conn.newTransaction();
    int added = 0;
    int updated = 0;
    bool cancelled = false;
    // The line (from 1) that is no line of a product list: the list stops there.
    int invalidAt = 0;
    QStringList unread;
    ImportEnd end = runImport(conn, m_env.progress, [&](db::WorkControl& control) {
        db::Statement st(conn,
                         QStringLiteral("UPDATE OR INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) "
                                        "VALUES (:PRODUCTCODE, :PRODUCTNAAM) MATCHING (PRODUCTCODE) "
                                        "RETURNING OLD.PRODUCTCODE"),
                         tx.get());
        // Into an empty table (the first import) a plain insert is cheaper; a code that comes twice
        // is then updated by the statement above.
        std::unique_ptr<db::Statement> insert;
        // An empty table selects the cheaper plain insert. A unique violation on a repeated code
        // then falls back to the upsert, so duplicates still count as updated.
        if (conn.scalar(QStringLiteral("SELECT FIRST 1 1 FROM PRODUCTCODES"), {}, tx.get()).isNull())
            insert = std::make_unique<db::Statement>(
                conn, QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (:PRODUCTCODE, :PRODUCTNAAM)"),
                tx.get());
        const QString codeParam = QStringLiteral("PRODUCTCODE");
        const QString nameParam = QStringLiteral("PRODUCTNAAM");
        auto upsert = [&](int code, const QVariant& name) {
            st.bind(codeParam, code);
            st.bind(nameParam, name);
            st.execute();
            if (st.value(0).isNull())
                ++added;
            else
                ++updated;
            st.close();
        };
        LineSteps steps(control, caption, unread);
        int lineNumber = 0;
        while (!file.atEnd()) {
            QByteArray bytes = file.readLine();
            ++lineNumber;
            while (bytes.endsWith('\n') || bytes.endsWith('\r'))
                bytes.chop(1);
            // The first line not starting with '1' ends the read, a blank line included, and its
            // number is reported.
            if (!bytes.startsWith('1')) {
                invalidAt = lineNumber;
                break;
            }
            const QString line = fromCp1252(bytes);
            bool isNumber = false;
            const int code = fieldAt(line, 1).trimmed().toInt(&isNumber);
            // A line without a numeric code, or with field 10 filled, is skipped silently and does
            // not appear among the unread lines.
            if (!isNumber || !fieldAt(line, 10).trimmed().isEmpty())
                continue;
            QStringView productName = fieldAt(line, 4).trimmed();
            // One quote at each end of the name is removed: "'Rosa'" gives "Rosa", and an empty
            // result is stored as null.
            if (productName.startsWith(u'\''))
                productName = productName.mid(1);
            if (productName.endsWith(u'\''))
                productName.chop(1);
            const QVariant name = productName.isEmpty() ? QVariant() : QVariant(productName.toString());
            const bool goOn = steps.run(line, [&] {
                if (!insert) {
                    upsert(code, name);
                    return;
                }
                insert->bind(codeParam, code);
                insert->bind(nameParam, name);
                try {
                    insert->execute();
                    ++added;
                } catch (const db::DbError& e) {
                    if (!e.isUniqueViolation())
                        throw;
                    upsert(code, name);
                }
            });
            if (!goOn) {
                cancelled = true;
                break;
            }
        }
        steps.flush();
    });
    cancelled = cancelled || end.cancelled;
    QString failure = end.failure;
    // The codes that went in stay, also after a stop.
    try {
        tx->commit();
    } catch (const db::DbError& e) {
        if (failure.isEmpty())
            failure = db::explainedMessage(e);
    }
    wait.restore();
    box.close();
    changed(QStringLiteral("PRODUCTCODES"));
    if (invalidAt > 0) {
        // What went in before the line stays: the box says so, with the lines refused before it.
        QString text = QStringLiteral("Ongeldige productcodelijst (geen \"1\" in eerste kolom) op regel %1; "
                                      "de regels vanaf daar zijn niet ingelezen.")
                           .arg(invalidAt);
        // The counts of earlier lines are added only when some line was stored or refused before
        // the invalid one.
        if (added + updated > 0 || !unread.isEmpty())
            text += QStringLiteral("\r\nErvoor ingelezen:\r\n%1 productcode records toegevoegd\r\n"
                                   "%2 productcode records aangepast (of dubbel in lijst)")
                        .arg(added)
                        .arg(updated);
        if (!unread.isEmpty())
            text += QStringLiteral("\r\n") + unreadSummary(QStringLiteral("Productcodelijst"), unread) + QStringLiteral("\r\n")
                    + unread.join(QStringLiteral("\r\n"));
        if (lines)
            *lines << QString() << text;
        dialogs().error(text);
        return false;
    }
    if (!failure.isEmpty()) {
        dialogs().error(QStringLiteral("Fout bij inlezen productcodes:\r\n%1").arg(failure));
        return false;
    }
    // With a lines list the unread lines go to the caller's log; otherwise they are shown in the
    // dialog.
    const QString unreadText = reportUnread(QStringLiteral("Productcodelijst"), unread, lines != nullptr);
    if (!unread.isEmpty() && added + updated == 0) {
        // Not one code went in: no import of the list.
        if (lines)
            *lines << QString() << unreadText;
        return false;
    }
    const QString summary =
        QStringLiteral("Productcodelijst update:\r\n%1 productcode records toegevoegd\r\n"
                       "%2 productcode records aangepast (of dubbel in lijst)")
            .arg(added)
            .arg(updated);
    if (lines) {
        *lines << QString() << summary;
        if (!unreadText.isEmpty())
            *lines << unreadText;
    } else {
        dialogs().information(summary);
    }
    // A stopped import is not complete: the list's date stays, so the rest comes at the next run.
    return !cancelled;
}

namespace {

// The product type the description of a flower group names; 0 when none.
int flowerProductType(const QString& description)
{
    // The names are tested in this order, so a description holding both "TULP" and "LELIE" gives
    // 1; names are matched in upper case anywhere in the text.
    const QString upper = description.toUpper();
    if (upper.contains(u"TULP"))
        return 1;
    if (upper.contains(u"IRIS"))
        return 2;
    if (upper.contains(u"ROOS") || upper.contains(u"ROZEN") || upper.contains(u"ROSA"))
        return 4;
    if (upper.contains(u"LELIE"))
        return 5;
    return 0;
}

// The description column takes 50 characters; at most 1000 characters after the separator are read
// before the cut.
constexpr int kGroupDescriptionSize = 50;
constexpr int kGroupDescriptionRead = 1000;

} // namespace

// Reads group number and description from each line and matches them to VEILGROEPNRS by auction,
// location, product type and group. Unlike the list imports there is no box and no cancel, and the
// rows read before a database error are committed.
bool CodeListImporter::ImportAuctionGroups(const QString& fileName, int auction, int location, int productType, int kind)
{
    db::Connection& conn = *m_env.connection;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs().error(QStringLiteral("Fout bij inlezen Veilgroepnummers\r\nfoutmelding:\r\n") + kv::fileReadFailure(fileName, file));
        return false;
    }
    util::WaitCursor wait;
    // Kind 2 makes the target type 3, and a product type above 9 makes it 0, which accepts every
    // type; otherwise the product type itself is the target.
    const int target = kind == 2 ? 3 : (productType > 9 ? 0 : productType);
    // Auction 1 splits its lines on a comma; every other auction on a semicolon.
    const QChar separator = auction == 1 ? u',' : u';';
    int added = 0;
    int updated = 0;
    QString failure;
    std::unique_ptr<db::Transaction> tx = conn.newTransaction();
    try {
        db::Statement find(conn,
                           QStringLiteral("SELECT VEILGROEPNRID, PRODUCTTYPE FROM VEILGROEPNRS WHERE JQVEILINGNR = :A "
                                          "AND VEILVESTNR = :L AND PRODUCTTYPE = :T AND VEILGROEPNR = :G"),
                           tx.get());
        db::Statement update(conn,
                             QStringLiteral("UPDATE VEILGROEPNRS SET DESCRIPTION = :D, PRODUCTTYPE = :T "
                                            "WHERE VEILGROEPNRID = :ID"),
                             tx.get());
        db::Statement insert(conn,
                             QStringLiteral("INSERT INTO VEILGROEPNRS (VEILGROEPNR, DESCRIPTION, PRODUCTTYPE, "
                                            "JQVEILINGNR, VEILVESTNR, \"ACTIVE\") VALUES (:G, :D, :T, :A, :L, 1)"),
                             tx.get());
        auto locate = [&](int type, const QString& group, qint64& id, int& foundType) {
            find.bind(db::Params{{QStringLiteral("A"), auction},
                                 {QStringLiteral("L"), location},
                                 {QStringLiteral("T"), type},
                                 {QStringLiteral("G"), group}});
            find.execute();
            const bool found = find.next();
            if (found) {
                id = find.value(0).asInt64();
                foundType = find.value(1).asInt();
            }
            find.close();
            return found;
        };
        while (!file.atEnd()) {
            QByteArray bytes = file.readLine();
            while (bytes.endsWith('\n') || bytes.endsWith('\r'))
                bytes.chop(1);
            const QString line = fromCp1252(bytes);
            const qsizetype at = line.indexOf(separator);
            QString group = (at < 0 ? line : line.left(at));
            QString description = at < 0 ? QString() : line.mid(at + 1, kGroupDescriptionRead);
            group = group.remove(u'"').trimmed();
            description = description.remove(u'"').trimmed();
            bool isNumber = false;
            // The group's first two characters must parse as a non-negative number and the
            // description must be non-empty: "A1" or "-5" is skipped, and so is a line without a
            // separator.
            const int lead = group.left(2).toInt(&isNumber);
            if (!isNumber || lead < 0 || description.isEmpty())
                continue;
            // The column holds 50 characters: a longer description is cut rather than ending the import.
            description.truncate(kGroupDescriptionSize);
            const int lineType = kind == 2 ? 3 : flowerProductType(description);
            // With a chosen target, a line whose description names no known type is skipped.
            if (lineType == 0 && target >= 1)
                continue;
            qint64 id = 0;
            int foundType = 0;
            bool found = false;
            if (target == lineType) {
                found = locate(target, group, id, foundType);
            } else if (target == 0) {
                // With target 0 the types are tried in this order and the first match wins, so an
                // existing type-5 group is preferred over a type-0 one of the same number.
                for (const int type : {5, 4, 2, 1, 0}) {
                    if ((found = locate(type, group, id, foundType)))
                        break;
                }
            } else {
                // A line of another type than the one chosen goes to the group of its own type, which
                // an earlier import may have made: it is found and described anew, never added twice.
                found = locate(lineType, group, id, foundType);
            }
            if (found) {
                // A found row of type 0 takes the line's type when that is non-zero; otherwise the
                // stored type stays. Example: target 0, "TULP" in the description, row found with
                // type 0: its type becomes 1.
                update.bind(db::Params{{QStringLiteral("D"), description},
                                       {QStringLiteral("T"), lineType != 0 && foundType == 0 ? lineType : foundType},
                                       {QStringLiteral("ID"), id}});
                update.execute();
                update.close();
                ++updated;
            } else {
                insert.bind(db::Params{{QStringLiteral("G"), group},
                                       {QStringLiteral("D"), description},
                                       {QStringLiteral("T"), lineType},
                                       {QStringLiteral("A"), auction},
                                       {QStringLiteral("L"), location}});
                try {
                    insert.execute();
                    ++added;
                } catch (const db::DbError& e) {
                    // Added meanwhile from another workstation: that group is described anew.
                    if (!e.isUniqueViolation() || !locate(lineType, group, id, foundType))
                        throw;
                    update.bind(db::Params{{QStringLiteral("D"), description},
                                           {QStringLiteral("T"), lineType},
                                           {QStringLiteral("ID"), id}});
                    update.execute();
                    update.close();
                    ++updated;
                }
                insert.close();
            }
        }
    } catch (const db::DbError& e) {
        failure = db::explainedMessage(e);
    }
    // What was read before an error stays, as the rows posted one by one would.
    try {
        tx->commit();
    } catch (const db::DbError& e) {
        if (failure.isEmpty())
            failure = db::explainedMessage(e);
    }
    wait.restore();
    changed(QStringLiteral("VEILGROEPNRS"));
    if (!failure.isEmpty()) {
        dialogs().error(QStringLiteral("Fout bij inlezen Veilgroepnummers\r\nfoutmelding:\r\n") + failure);
        return false;
    }
    dialogs().information(QStringLiteral("Veilgroepen update:\r\n%1 records toegevoegd\r\n"
                                         "%2 records aangepast (of dubbel in lijst)")
                              .arg(added)
                              .arg(updated));
    return true;
}

// Reads fixed-width lines: the country name in characters 0-39 and the code in 40-42, trimmed. The
// table is emptied and refilled in one transaction that is rolled back on any failure.
bool CodeListImporter::ImportCountryCodes(const QString& fileName)
{
    db::Connection& conn = *m_env.connection;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs().error(cannotOpenText(fileName, kv::fileReadFailure(fileName, file)));
        return false;
    }
    util::WaitCursor wait;
    int rows = 0;
    QString failure;
    std::unique_ptr<db::Transaction> tx = conn.newTransaction();
    try {
        conn.execute(QStringLiteral("DELETE FROM UBDLANDCODES"), {}, tx.get());
        db::Statement insert(conn, QStringLiteral("INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES (:CODE, :LAND)"),
                             tx.get());
        // The loop also stops once an insert has failed, because the inner catch only records the
        // failure.
        while (!file.atEnd() && failure.isEmpty()) {
            QByteArray bytes = file.readLine();
            while (bytes.endsWith('\n') || bytes.endsWith('\r'))
                bytes.chop(1);
            if (isBlank(bytes))
                continue;
            const QString line = fromCp1252(bytes);
            const QString land = line.left(40).trimmed();
            const QString code = line.mid(40, 3).trimmed();
            // A code of three characters, or an empty one, ends the import with the line quoted.
            if (code.isEmpty() || code.size() > 2) {
                failure = lineErrorText(line) + QStringLiteral("\r\nDe landcode moet 1 of 2 tekens zijn.");
                break;
            }
            try {
                insert.bind(db::Params{{QStringLiteral("CODE"), code},
                                       {QStringLiteral("LAND"), land.isEmpty() ? QVariant() : QVariant(land)}});
                insert.execute();
                insert.close();
                ++rows;
            } catch (const db::DbError& e) {
                failure = lineErrorText(line) + QStringLiteral("\r\n") + db::explainedMessage(e);
            }
        }
        if (failure.isEmpty())
            tx->commit();
        else
            tx->rollback();
    } catch (const db::DbError& e) {
        // Errors outside the inserts (the delete, preparing the statement, the commit or rollback)
        // get their own prefix.
        failure = QStringLiteral("Fout bij inlezen UDB landcodes:\r\n") + db::explainedMessage(e);
    }
    wait.restore();
    changed(QStringLiteral("UBDLANDCODES"));
    if (!failure.isEmpty()) {
        // All or nothing: the table keeps its former rows.
        dialogs().error(failure);
        return false;
    }
    if (m_env.registry)
        m_env.registry->write(keys::UDBlandcodesListDate, PackedFileDate(listTime(QFileInfo(fileName).lastModified())));
    dialogs().information(QStringLiteral("UDB landcodes codelijst update:\r\n%1 udb-code records in tabel gezet").arg(rows));
    return true;
}

QDate CodeListImporter::listDate(const char* column) const
{
    // Read in a transaction of its own: the last import's date is committed, whatever the main one sees.
    std::unique_ptr<db::Transaction> tx = m_env.connection->newTransaction(true);
    const QVariant v = m_env.connection->scalar(QStringLiteral("SELECT FIRST 1 %1 FROM SETTINGS").arg(QLatin1String(column)),
                                                {}, tx.get());
    tx->commit();
    return v.isNull() ? QDate() : v.toDate();
}

// The statement has no WHERE clause, so every row of SETTINGS gets the date; it is committed at
// once in its own transaction.
void CodeListImporter::setListDate(const char* column, const QDate& date)
{
    db::Connection& conn = *m_env.connection;
    std::unique_ptr<db::Transaction> tx = conn.newTransaction();
    conn.execute(QStringLiteral("UPDATE SETTINGS SET %1 = :D").arg(QLatin1String(column)), {{QStringLiteral("D"), date}},
                 tx.get());
    tx->commit();
}

bool CodeListImporter::ImportNewestCodeList(const CodeListLayout& layout, QStringList& lines, int& count)
{
    QString file;
    const QDateTime modified = listTime(NewestCodeListFile(m_env.codeListFolder, QLatin1String(layout.mask), &file));
    // A missing file is no error and leaves the log untouched.
    if (file.isEmpty())
        return true;
    lines << QString();
    const QString name = QLatin1String(layout.name);
    const QDate last = listDate(layout.dateColumn);
    // Only dates are compared: a file from the same day as the stored date counts as up to date.
    if (last.isValid() && last >= modified.date()) {
        lines << QStringLiteral("%1-codelijst is reeds up-to-date.").arg(name);
        return true;
    }
    QString message;
    bool nothingRead = false;
    if (!ImportCodeListFile(file, layout, name, false, &message, &nothingRead)) {
        if (nothingRead) {
            // The date stays: a better file of the list is taken at the next run.
            lines << message
                  << QStringLiteral("%1-codelijst niet geupdate: geen regel van file %2 ingelezen.")
                         .arg(name, QFileInfo(file).fileName());
            // A file of which nothing went in returns true, so the chain of lists goes on.
            return true;
        }
        lines << QStringLiteral("%1-codelijst update afgebroken door gebruiker.").arg(name);
        // Any other failure returns false, which ends the chain in ImportCodeListSet.
        return false;
    }
    // The date is stored only after a complete import, so a partial one is tried again at the next
    // run.
    setListDate(layout.dateColumn, modified.date());
    lines << message << QStringLiteral("%1-codelijst succesvol geupdate van file %2.").arg(name, QFileInfo(file).fileName());
    ++count;
    return true;
}

int CodeListImporter::ImportCodeListSet(QStringList& lines)
{
    int count = 0;
    QString products;
    const QDateTime modified = listTime(NewestCodeListFile(m_env.codeListFolder, QStringLiteral("CP*.txt"), &products));
    if (!products.isEmpty()) {
        const QDate last = listDate("LASTUPDATE_PRODUCTCODES");
        // Product codes come first, outside the chain; their date is stored only when
        // ImportProductCodes returns true, so a cancelled run leaves it for next time.
        if ((!last.isValid() || last < modified.date()) && ImportProductCodes(products, &lines)) {
            setListDate("LASTUPDATE_PRODUCTCODES", modified.date());
            ++count;
        }
    }
    // A list that stops ends the chain; the sort values come whatever the sort codes gave.
    if (ImportNewestCodeList(codelists::Containers, lines, count)
        && ImportNewestCodeList(codelists::Companies, lines, count)
        && ImportNewestCodeList(codelists::Locations, lines, count)) {
        ImportNewestCodeList(codelists::SortCodes, lines, count);
        ImportNewestCodeList(codelists::SortValues, lines, count);
    }
    return count;
}

bool CodeListImporter::ImportCodeListFiles(bool showAlways, ProgressLog& log)
{
    log.begin(QStringLiteral("Codelijst-tabellen geupdate"));
    QStringList set;
    const int count = ImportCodeListSet(set);
    // A scheduled run that imported nothing returns before any line or finish goes to the log.
    if (!showAlways && count == 0)
        return false;
    for (const QString& entry : std::as_const(set)) {
        // Messages holding several lines are split so each one becomes its own log line.
        for (const QString& line : entry.split(QStringLiteral("\r\n")))
            log.addLine(line);
    }
    log.addLine(QString());
    log.addLine(QStringLiteral("%1 codelijsten geupdate.").arg(count));
    log.finish();
    return true;
}

} // namespace kv::core
