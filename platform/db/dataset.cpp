/*
 * Holds the rows of one select (a table, or a query with an optional table it writes) in memory
 * and serves them row by row around a current position, with editing, master-detail links and
 * calculated or lookup fields. Each row is a DatasetRow, usually packed into one block; fetch()
 * reads the first 256 rows and fetchRest() the rest when something needs them, or with fetch on
 * demand fetchKeys() reads every key with the held fields and readWhole() fills those partial rows
 * in blocks of 32 by key. `all` holds every row read and `view` the ones the client filter lets
 * through, both sharing the same row objects, and `cur` indexes into `view`. Edits run through
 * edit() (which locks the row), Field::setValue and post() or cancel(), whose INSERT, UPDATE and
 * DELETE statements are built for the write table found by readCatalogue() and cached by the
 * columns they set. The counters rowsVersion and dataVersion tell the kept texts and lookup
 * indexes when to rebuild.
 */
#include "platform/db/dataset.h"

#include "platform/text/typednumber.h"

#include "platform/db/cancellable.h"
#include "platform/db/transaction.h"
#include "platform/progress.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QScopedValueRollback>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv::db {

// One row of a dataset. Rows as read are held packed in one block: the number of values, the end offset of each
// value's bytes, the kind of each value, then the bytes. A row that is edited, or that holds a value the packed
// form does not know, holds its QVariants until it is packed again.
class DatasetRow
{
public:
    DatasetRow() = default;
    // A row built from values starts loose; pack() folds it into a block only when every value has
    // a packed form.
    explicit DatasetRow(QVariantList values) : m_loose(std::move(values)) {}
    // Copying goes through the assignment below, because the block is a unique_ptr and must be
    // duplicated byte for byte.
    DatasetRow(const DatasetRow& other) { *this = other; }
    DatasetRow& operator=(const DatasetRow& other)
    {
        // Without this guard m_packed.reset() would free the block before packedSize() and memcpy
        // read it from the same object.
        if (this == &other)
            return *this;
        m_loose = other.m_loose;
        m_partial = other.m_partial;
        m_packed.reset();
        if (other.m_packed) {
            // The copy is exactly as large as the source block: its header plus the end offset of
            // its last value.
            const size_t n = other.packedSize();
            m_packed = std::make_unique_for_overwrite<unsigned char[]>(n);
            std::memcpy(m_packed.get(), other.m_packed.get(), n);
        }
        return *this;
    }

    // A packed row keeps its value count in the first two bytes; a loose row counts its list.
    int size() const { return m_packed ? read16(m_packed.get()) : int(m_loose.size()); }
    bool isEmpty() const { return size() == 0; }

    // The value of a column; null when out of range.
    QVariant value(int i) const
    {
        // QList::value gives an invalid QVariant out of range, so both forms answer the same way.
        if (!m_packed)
            return m_loose.value(i);
        const unsigned char* p = m_packed.get();
        const int n = read16(p);
        if (i < 0 || i >= n)
            return {};
        // Value i begins where value i-1 ended. Example: an Int 7 then the text "ab" give a
        // 14-byte block: count 2, ends 4 and 6, two kind bytes, then 4 bytes of the int and 2 of
        // the text; value 1 reads begin 4 and end 6.
        const int begin = i == 0 ? 0 : read16(p + 2 * i);
        const int end = read16(p + 2 + 2 * i);
        // The bytes area starts after the header of 2 count bytes plus 2 end bytes and 1 kind byte
        // per value.
        const unsigned char* bytes = p + 2 + 3 * n + begin;
        const int len = end - begin;
        switch (Kind(p[2 + 2 * n + i])) {
        // Booleans are held by their kind byte alone and take no bytes.
        case False: return QVariant(false);
        case True: return QVariant(true);
        case Int: return QVariant(read<qint32>(bytes));
        case LongLong: return QVariant(read<qint64>(bytes));
        case Double: return QVariant(read<double>(bytes));
        // Dates are stored as their Julian day in 8 bytes; a DateTime adds 4 bytes of milliseconds
        // since midnight and is rebuilt as local time.
        case Date: return QVariant(QDate::fromJulianDay(read<qint64>(bytes)));
        case Time: return QVariant(QTime::fromMSecsSinceStartOfDay(read<qint32>(bytes)));
        case DateTime:
            return QVariant(QDateTime(QDate::fromJulianDay(read<qint64>(bytes)),
                                      QTime::fromMSecsSinceStartOfDay(read<qint32>(bytes + 8))));
        case Latin1: return QVariant(QString::fromLatin1(reinterpret_cast<const char*>(bytes), len));
        // Text with any character from 0x100 up is held as raw UTF-16, so len bytes make len / 2
        // characters.
        case Utf16: {
            QString s(len / 2, Qt::Uninitialized);
            std::memcpy(s.data(), bytes, size_t(len));
            return QVariant(s);
        }
        // NullString and NullBytes keep a null QString or QByteArray apart from an empty one,
        // which is stored as Latin1 or Bytes of length 0.
        case NullString: return QVariant(QString());
        case Bytes: return QVariant(QByteArray(reinterpret_cast<const char*>(bytes), len));
        case NullBytes: return QVariant(QByteArray());
        case Invalid: break;
        }
        return {};
    }

    void set(int i, const QVariant& v)
    {
        // Edits always work on the loose form; an index outside the row is ignored without error.
        unpack();
        if (i >= 0 && i < m_loose.size())
            m_loose[i] = v;
    }

    // The values as QVariants from now on; then loose() reads them in place.
    void unpack()
    {
        if (!m_packed)
            return;
        // Each value is read through value() while the block still exists; only then is the block
        // dropped.
        const int n = size();
        QVariantList values;
        values.reserve(n);
        for (int i = 0; i < n; ++i)
            values.append(value(i));
        m_loose = std::move(values);
        m_packed.reset();
    }
    const QVariant& loose(int i) const { return m_loose.at(i); }
    QVariant& loose(int i) { return m_loose[i]; }

    void clear()
    {
        // Leaves an empty, whole row: size() is 0 and isPartial() false.
        m_packed.reset();
        m_loose.clear();
        m_partial = false;
    }

    // Only the key and the held fields are read; the row holds just those until it is read whole.
    bool isPartial() const { return m_partial; }

    // Packs the values when every one of them has a packed form and they fit.
    void pack()
    {
        // The count is stored in 16 bits, so a row of more than 65,535 values is never packed.
        if (m_packed || m_loose.size() > 0xFFFF)
            return;
        // m_loose is emptied only when packing succeeded, so a row is always either packed or
        // loose, never both.
        if (packFrom(size_t(m_loose.size()), [this](size_t i) -> const QVariant& { return m_loose.at(qsizetype(i)); }))
            m_loose = QVariantList();
    }

    // A partial row: only the values of the held columns, in their order (see Dataset::Private::heldSlot).
    static DatasetRow partial(QVariantList heldValues)
    {
        // The slots hold only the held columns in heldSlot order, so size() of a partial row is
        // the number of held columns, not of the select's columns.
        DatasetRow row(std::move(heldValues));
        row.pack();
        row.m_partial = true;
        return row;
    }

private:
    // Returns false without setting m_packed at the first value with no packed form or whose bytes
    // would pass 65,535; the half-built buffer is then simply resized by the next call.
    template <typename At>
    bool packFrom(size_t n, const At& at)
    {
        // Built in one buffer kept for the next row: count, ends, kinds, then the bytes.
        static thread_local std::vector<unsigned char> buffer;
        // Header size: for 3 values 2 + 9 = 11 bytes, filled in as each value is appended after
        // it.
        const size_t head = 2 + 3 * n;
        buffer.resize(head);
        for (size_t i = 0; i < n; ++i) {
            const QVariant& v = at(i);
            Kind k = Invalid;
            switch (v.typeId()) {
            // A QVariant with no type keeps the kind Invalid and no bytes; value() gives it back
            // as an invalid QVariant.
            case QMetaType::UnknownType: break;
            case QMetaType::Bool: k = *static_cast<const bool*>(v.constData()) ? True : False; break;
            case QMetaType::Int: k = Int; append(buffer, *static_cast<const qint32*>(v.constData())); break;
            case QMetaType::LongLong: k = LongLong; append(buffer, *static_cast<const qint64*>(v.constData())); break;
            case QMetaType::Double: k = Double; append(buffer, *static_cast<const double*>(v.constData())); break;
            case QMetaType::QDate: {
                const QDate d = *static_cast<const QDate*>(v.constData());
                // An invalid date has no Julian day to store, so the whole row stays loose.
                if (!d.isValid())
                    return false;
                k = Date;
                append(buffer, qint64(d.toJulianDay()));
                break;
            }
            case QMetaType::QTime: {
                const QTime t = v.toTime();
                if (!t.isValid())
                    return false;
                k = Time;
                append(buffer, qint32(t.msecsSinceStartOfDay()));
                break;
            }
            case QMetaType::QDateTime: {
                // Local date and time, as read from the database; anything else stays as it is.
                const QDateTime dt = v.toDateTime();
                // value() always rebuilds a local QDateTime, so any other time spec would come
                // back changed; such a row stays loose.
                if (!dt.isValid() || dt.timeSpec() != Qt::LocalTime)
                    return false;
                k = DateTime;
                append(buffer, qint64(dt.date().toJulianDay()));
                append(buffer, qint32(dt.time().msecsSinceStartOfDay()));
                break;
            }
            case QMetaType::QString: {
                const QString* s = static_cast<const QString*>(v.constData());
                if (s->isNull()) {
                    k = NullString;
                    break;
                }
                const size_t at = buffer.size();
                const qsizetype len = s->size();
                // Checks the bytes so far plus one byte per character before writing. Example:
                // with 65,000 bytes already used a text of 600 characters keeps the row loose.
                if (at - head + size_t(len) > 0xFFFF)
                    return false;
                const auto* chars = reinterpret_cast<const char16_t*>(s->constData());
                buffer.resize(at + size_t(len));
                // Latin1 is assumed and each character below 0x100 is written as one byte; the
                // first character from 0x100 up switches the whole text to UTF-16.
                k = Latin1;
                for (qsizetype c = 0; c < len; ++c) {
                    if (chars[c] >= 0x100) {
                        k = Utf16;
                        break;
                    }
                    buffer[at + size_t(c)] = static_cast<unsigned char>(chars[c]);
                }
                // The UTF-16 copy overwrites the Latin1 bytes written so far at the same offset;
                // the end check further down catches a text whose doubled length no longer fits.
                if (k == Utf16) {
                    buffer.resize(at + size_t(len) * 2);
                    std::memcpy(buffer.data() + at, chars, size_t(len) * 2);
                }
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray* b = static_cast<const QByteArray*>(v.constData());
                k = b->isNull() ? NullBytes : Bytes;
                // An empty but non-null array stays Bytes with length 0, distinct from NullBytes.
                if (buffer.size() - head + size_t(b->size()) > 0xFFFF)
                    return false;
                buffer.insert(buffer.end(), b->begin(), b->end());
                break;
            }
            default:
                // Any other type (a list, a map, a type of the program) keeps the whole row as
                // QVariants.
                return false; // stays as it is
            }
            // Ends are counted from the start of the bytes area, so the end of value i is the
            // begin of value i+1.
            const size_t end = buffer.size() - head;
            if (end > 0xFFFF)
                return false;
            const quint16 end16 = quint16(end);
            std::memcpy(buffer.data() + 2 + 2 * i, &end16, 2);
            buffer[2 + 2 * n + i] = k;
        }
        // The count is written last; until now the head was only reserved.
        const quint16 count = quint16(n);
        std::memcpy(buffer.data(), &count, 2);
        // The block is copied out at its exact size so the thread's buffer can be reused for the
        // next row.
        m_packed = std::make_unique_for_overwrite<unsigned char[]>(buffer.size());
        std::memcpy(m_packed.get(), buffer.data(), buffer.size());
        return true;
    }

    // Stored as one byte per value in the block; the order of the enumerators is the stored code,
    // so it must not change while rows are packed.
    enum Kind : unsigned char {
        Invalid, False, True, Int, LongLong, Double, Date, Time, DateTime, Latin1, Utf16, NullString, Bytes, NullBytes
    };

    // Copied through memcpy because the offsets in the block carry no alignment; the machine's
    // byte order is used both ways within the process.
    static int read16(const unsigned char* p)
    {
        quint16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    template <typename T>
    static T read(const unsigned char* p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    template <typename T>
    static void append(std::vector<unsigned char>& bytes, T v)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof v);
        std::memcpy(bytes.data() + at, &v, sizeof v);
    }

    // Header plus the end of the last value; with no values only the 2 count bytes. For the
    // 2-value example above: 2 + 6 + 6 = 14.
    size_t packedSize() const
    {
        const unsigned char* p = m_packed.get();
        const int n = read16(p);
        return 2 + 3 * size_t(n) + size_t(n == 0 ? 0 : read16(p + 2 * n));
    }

    // Null while the row is loose; then m_loose holds the values.
    std::unique_ptr<unsigned char[]> m_packed;
    QVariantList m_loose;
    bool m_partial = false;
};

namespace {

using Row = DatasetRow;
using RowPtr = std::shared_ptr<Row>;

const QRegularExpression& identifierPattern()
{
    // A letter then up to 62 letters, digits, '_' or '$': at most 63 characters and no quote,
    // space or dot, so such a name can stand in SQL text unquoted.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    return re;
}

const QRegularExpression& orderByPattern()
{
    // A comma-separated list of names, each with an optional direction and NULLS FIRST or NULLS
    // LAST, e.g. "NAME DESC, ID NULLS LAST"; parentheses, quotes and expressions do not match.
    static const QRegularExpression re(
        QStringLiteral("^\\s*[A-Za-z][A-Za-z0-9_$]*(\\s+(ASC|DESC|ASCENDING|DESCENDING))?(\\s+NULLS\\s+(FIRST|LAST))?"
                       "(\\s*,\\s*[A-Za-z][A-Za-z0-9_$]*(\\s+(ASC|DESC|ASCENDING|DESCENDING))?"
                       "(\\s+NULLS\\s+(FIRST|LAST))?)*\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Names from the program's own text are plain identifiers; anything else is a programming error.
QString checkedIdentifier(const QString& name)
{
    if (!identifierPattern().match(name).hasMatch())
        throw DbError(QStringLiteral("Ongeldige naam: %1").arg(name));
    // Upper case so an unquoted name meets the catalogue's upper-case names: "orders" becomes
    // "ORDERS".
    return name.toUpper();
}

// A catalogue name in double quotes, for the generated statements.
QString quoted(const QString& name)
{
    // Embedded double quotes are doubled, so a"b becomes "a""b"; a quoted name is matched in its
    // exact case, so callers pass catalogue field names.
    QString s = name;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

bool isNumericType(ColumnType t)
{
    // Boolean counts as numeric: setValue stores a bool in such a column as 1 or 0, valueFromText
    // parses its text as a whole number and locate compares it as a number.
    switch (t) {
    case ColumnType::Integer:
    case ColumnType::BigInt:
    case ColumnType::Numeric:
    case ColumnType::Float:
    case ColumnType::Boolean:
        return true;
    default:
        return false;
    }
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // Two nulls are equal and a null never equals a non-null, whatever types the QVariants carry.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

QString keyText(const QVariantList& values)
{
    // Each value's text is followed by 0x1f and a null is written as 0x1e, so [1, null] and [1,
    // ""] give different keys; values with the same text, such as int 1 and "1", give the same
    // key.
    QString s;
    for (const QVariant& v : values) {
        s += v.isNull() ? QStringLiteral("\x1e") : v.toString();
        s += QChar(0x1f);
    }
    return s;
}

// An added field after the data columns: a calculated one uses calculate; a lookup uses resolve,
// or else finds resultField in source by matching keyFields against lookupKeys.
struct ExtraField
{
    ColumnInfo info;
    FieldKind kind = FieldKind::Calculated;
    Dataset::Calculator calculate;
    QStringList keyFields;
    // A QPointer, so a destroyed source reads as null and computed() gives a null value.
    QPointer<Dataset> source;
    QStringList lookupKeys;
    QString resultField;
    Dataset::LookupResolver resolve;
};

} // namespace

// Rows read at once when a dataset opens; the rest follow when needed.
constexpr int kFirstRows = 256;

// All state of a dataset; Record and Field reach it through the dataset's d pointer.
struct Dataset::Private
{
    // The dataset that owns this state, for signals, hooks and Records.
    Dataset* q = nullptr;
    Connection* connection = nullptr;
    Events events;

    // Source
    QString table;
    QString sql;
    // For a query: the table its rows are written to, empty when they are only read.
    QString updateTable;
    Params params;
    // Key fields given by setKeyFields; used before the primary key from the catalogue.
    QStringList handKeys;
    // Raw SQL text ANDed into the select's WHERE, with its parameters in filterParams.
    QString filterCondition;
    Params filterParams;
    QString orderBy;
    // Decides which rows of all are shown in view; runs in the program, on rows already read.
    RowPredicate clientFilter;
    QPointer<Dataset> master;
    FieldLinks links;
    // Kept so setMasterSource can disconnect the previous master's signals.
    std::vector<QMetaObject::Connection> masterConnections;
    // The master's link values the rows were last read with; syncMaster compares against them to
    // avoid needless re-reads.
    QVariantList masterValues;
    bool readOnly = false;
    // On: post, remove and releaseLock commit the write transaction (retaining) after each write.
    bool autoCommit = true;
    bool onDemand = false;
    QStringList heldFields;

    std::vector<ExtraField> extras;
    QHash<QString, QString> labels; // upper-case field name -> caption
    QSet<QString> hidden;

    // Open state
    bool active = false;
    DatasetState state = DatasetState::Inactive;
    // The data columns as the select returns them; extra fields follow them in the field
    // numbering.
    std::vector<ColumnInfo> columns;
    quint64 fieldsVersion = 0;   // counts the rebuilds of index
    QHash<QString, int> index;   // upper-case name -> field index
    std::vector<bool> writable;  // data columns of the write table that may be written
    QStringList valueParams;     // parameter name per column in the generated statements
    QString writeTable;          // upper case, empty when read-only
    // Column numbers of the key in key order; empty means rows can be shown and found but not
    // updated or deleted.
    std::vector<int> keyIdx;
    // all and view share row objects, so a change to one row is seen through both.
    std::vector<RowPtr> all;     // every fetched row
    std::vector<RowPtr> view;    // the rows that pass the client filter, in order
    // The select still holds rows: a large result is read in full only once something needs more than its first
    // rows (a count, a row further on, a search, a change) or before the main transaction ends.
    bool more = false;
    // Rows read by key: every row holds its key and the held fields, and is read whole when first needed.
    std::vector<int> heldSlot; // per column: its place in a partial row, -1 when not held
    std::unique_ptr<Statement> keySelect;
    QString keySelectSql;
    std::unique_ptr<Statement> bodySelect;
    // Index into view; -1 when no row is shown.
    int cur = -1;
    bool bof = true;
    bool eof = true;
    // The current row as it was when edit() took it; cancel restores it and post binds its key in
    // the UPDATE's WHERE, so a row whose key field was edited is still found.
    Row saved;
    bool modified = false;
    // A new row is being dropped: a view that moves meanwhile must not post it.
    bool cancelling = false;
    // Per column: set since the insert or edit began, even to the value it already had; post names
    // just these columns in an INSERT.
    std::vector<bool> assigned;
    // Fields of the row being edited that a user typed, with the caption they were typed under.
    QHash<int, QString> typed;
    // Fields of the row being edited whose typed text could not be read, with the refusal.
    QHash<int, QString> unreadTyped;
    // edit() locked the row in the write transaction and no commit has ended that yet.
    bool locked = false;

    // Nesting count of disableControls; notifications are held back while it is above zero.
    int disableCount = 0;
    // The rows, fields and state when the controls were disabled; whether their enabling keeps them.
    std::vector<RowPtr> viewWhenDisabled;
    QSet<QString> hiddenWhenDisabled;
    bool activeWhenDisabled = false;
    // Set only during the reset that enableControls emits, so views can keep their rows when
    // nothing shown changed.
    bool resetKeepsRows = false;

    // Counts every change of the rows shown or their values.
    quint64 rowsVersion = 0;
    // The same without the changes of the client filter: the kept texts of rowTexts and the lookup indexes (which
    // hold every row) were made at this count; one made at another count is made again.
    quint64 dataVersion = 0;
    struct KeptTexts
    {
        // All ones so a fresh entry never matches a real version, not even 0 at the start.
        quint64 version = ~quint64(0);
        QList<QStringList> rows;
    };
    mutable QHash<QString, KeptTexts> keptTexts;
    // The texts of fields of rows (those keep passes), kept under kind while version stays.
    QList<QStringList> texts(const QString& kind, const QStringList& fields, const std::vector<RowPtr>& rows,
                             quint64 version, const Dataset::RowPredicate& keep) const;
    // The reads of every row from the database so far.
    quint64 reads = 0;
    struct LookupIndex
    {
        quint64 version = ~quint64(0);
        std::vector<int> cols;
        QHash<QString, const Row*> rows; // the shown row of each key (the first one when a key repeats)
        // The first row with a key wins, so a repeated key keeps resolving to the same row.
        void add(const QString& key, const Row* row)
        {
            if (!rows.contains(key))
                rows.insert(key, row);
        }
        // Reads through valueOf, so the key may come from extra fields and partial rows are read
        // whole first.
        QString keyOf(const Private& d, const Row& row) const
        {
            QVariantList values;
            for (int c : cols)
                values << d.valueOf(row, c);
            return keyText(values);
        }
    };
    // The rows by the values of some fields, for the lookup fields of other datasets; by the fields' names.
    mutable QHash<QString, LookupIndex> lookupIndexes;
    // Whether refreshRows reads these keys by key; many rows are read again faster whole.
    // The column of the one key rows are read again by: the table's, or for a query that names the table it
    // writes, the key field given by hand (a column of that table, whether the query lets it be written or not);
    // -1 when there is none.
    int readKey() const
    {
        // A table dataset with exactly one key column uses it directly.
        if (keyIdx.size() == 1)
            return keyIdx.front();
        // A table with a compound or no key, a query that writes no table, or one without exactly
        // one hand key has no read key.
        if (!table.isEmpty() || updateTable.isEmpty() || handKeys.size() != 1)
            return -1;
        // The query's own name of the column: what a condition on its rows names.
        for (int i = 0; i < columnCount(); ++i)
            if (columns[size_t(i)].name.compare(handKeys.front(), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    bool readsByKey(const QVariantList& keys) const
    {
        // With a read key, 64 keys are read by key; 65 keys send the caller to a whole read
        // instead.
        constexpr int kMostRows = 64;
        return (!table.isEmpty() || !updateTable.isEmpty()) && readKey() >= 0 && keys.size() <= kMostRows;
    }
    void rowsChanged()
    {
        // Every change of the read values invalidates both the shown-row caches and the every-row
        // caches.
        ++rowsVersion;
        ++dataVersion;
    }
    // The rows shown change, the rows read do not.
    void shownRowsChanged() { ++rowsVersion; }
    // Field names joined by 0x1f and upper-cased: ["code", "id"] gives "CODE", 0x1f, "ID".
    static QString indexName(const QStringList& fields) { return fields.join(QChar(0x1f)).toUpper(); }
    // The shown row whose fields hold keys, or nullptr.
    const Row* lookupRow(const QStringList& fields, const QVariantList& keys) const;

    std::unique_ptr<Statement> select;
    QString selectSql;
    struct PreparedInsert
    {
        // Shared, so insertCache and lastInsert point to the same prepared statement.
        std::shared_ptr<Statement> statement;
        std::vector<int> returned; // columns read back through RETURNING
    };
    QHash<QString, PreparedInsert> insertCache;
    // The insert of the last post and the columns it set: rows appended in a run mostly set the same ones.
    PreparedInsert lastInsert;
    std::vector<bool> lastInsertColumns;
    QHash<QString, std::shared_ptr<Statement>> updateCache;
    std::unique_ptr<Statement> removeStmt;
    std::unique_ptr<Statement> lockStmt;
    Transaction* writeTx = nullptr;
    // A retaining commit keeps the transaction's cursors open, so the select still holding rows
    // survives a post.
    void commitWrites()
    {
        if (writeTx)
            writeTx->commitRetaining();
        else
            connection->commitRetaining();
    }

    // False while controls are disabled; the reset emitted by enableControls tells views what they
    // missed.
    bool notifying() const { return disableCount == 0; }
    int columnCount() const { return int(columns.size()); }
    int fieldCount() const { return int(columns.size() + extras.size()); }
    // Null when no row is current or cur points past the view.
    Row* current() const { return cur >= 0 && cur < int(view.size()) ? view[size_t(cur)].get() : nullptr; }

    void requireInactive() const
    {
        if (active)
            throw DbError(QStringLiteral("De dataset is geopend; sluit hem eerst."));
    }
    void requireActive() const
    {
        if (!active)
            throw DbError(QStringLiteral("De dataset is niet geopend."));
    }
    void requireRow() const
    {
        requireActive();
        if (!current())
            throw DbError(QStringLiteral("De dataset is leeg."));
    }

    void rebuildIndex()
    {
        // Extra fields get numbers after the data columns, so they are renumbered whenever the
        // columns change.
        ++fieldsVersion;
        index.clear();
        for (int i = 0; i < columnCount(); ++i)
            index.insert(columns[size_t(i)].name.toUpper(), i);
        for (size_t i = 0; i < extras.size(); ++i)
            index.insert(extras[i].info.name.toUpper(), columnCount() + int(i));
    }

    int indexOf(const QString& name) const
    {
        // Names mostly come in upper case already.
        const auto it = index.constFind(name);
        // An exact hit first; otherwise the upper-cased name, so "name" finds "NAME"; -1 when
        // absent.
        return it != index.cend() ? *it : index.value(name.toUpper(), -1);
    }

    int requireIndex(const QString& name) const
    {
        const int i = indexOf(name);
        if (i < 0)
            throw DbError(QStringLiteral("Veld '%1' niet gevonden.").arg(name));
        return i;
    }

    QVariant computed(const Row& row, int fieldIndex) const;
    QVariant valueOf(const Row& row, int fieldIndex) const
    {
        // Unlike rowValue, an unknown field number throws rather than reading as null.
        if (fieldIndex < 0 || fieldIndex >= fieldCount())
            throw DbError(QStringLiteral("Veldnummer %1 bestaat niet.").arg(fieldIndex));
        if (fieldIndex < columnCount()) {
            if (row.isPartial()) {
                // A held column is answered from the partial row without reading the database.
                if (const int slot = heldSlotOf(fieldIndex); slot >= 0)
                    return row.value(slot);
                readWholeForRead(row);
                // A row still partial after a failed read gives null: its slots are numbered by
                // held column, so row.value(fieldIndex) would return the wrong column.
                if (row.isPartial())
                    return {};
            }
            return row.value(fieldIndex);
        }
        return computed(row, fieldIndex);
    }
    // heldSlot is empty unless rows are read by key, which makes every column "not held".
    int heldSlotOf(int column) const { return size_t(column) < heldSlot.size() ? heldSlot[size_t(column)] : -1; }
    // A column of a row as read, partial or whole; null when a partial row does not hold it.
    QVariant rawValue(const Row& row, int column) const
    {
        // Never reads the database, so keys and comparisons of partial rows cost nothing.
        if (!row.isPartial())
            return row.value(column);
        const int slot = heldSlotOf(column);
        return slot < 0 ? QVariant() : row.value(slot);
    }
    // Whether a row as read holds the values of whole (a row read whole again): every value, or for a partial row
    // the ones it holds.
    bool sameValues(const Row& row, const Row& whole) const
    {
        // Two whole rows must match in size and in every value.
        if (!row.isPartial()) {
            if (row.size() != whole.size())
                return false;
            for (int i = 0; i < row.size(); ++i)
                if (!sameValue(row.value(i), whole.value(i)))
                    return false;
            return true;
        }
        // A partial row is compared only on the columns it holds, at their slots.
        for (int i = 0; i < columnCount(); ++i)
            if (const int slot = heldSlotOf(i); slot >= 0 && !sameValue(row.value(slot), whole.value(i)))
                return false;
        return true;
    }
    // Reads the partial rows from this one on (a block of them) whole, by their keys.
    void readWhole(const Row& row);
    // For reads that cannot fail: a failure (a lost connection, the connection lent to a worker) leaves the row
    // partial, to be read at the next use.
    void readWholeForRead(const Row& row) const
    {
        try {
            // The const_cast lets const readers such as value() fill a row in place; the row is
            // still the same object in all and view.
            const_cast<Private*>(this)->readWhole(row);
        } catch (const DbError&) {
        }
    }

    // With no client filter every row passes.
    bool passes(const Row& row) const { return !clientFilter || clientFilter(Record(*q, row)); }

    // Notifications
    void emitReset()
    {
        if (!notifying())
            return;
        emit q->aboutToReset();
        emit q->resetDone();
        emit q->currentRowChanged(cur);
    }
    // The shown row holding key, or -1.
    int rowOfKey(const QVariantList& key) const
    {
        // A linear scan comparing key lists; callers check that the dataset has a key, because
        // with none every key is an empty list and the first row would match.
        for (size_t i = 0; i < view.size(); ++i)
            if (keyValues(*view[i]) == key)
                return int(i);
        return -1;
    }
    // The end of a reading again: on the row found, else near where the dataset stood; the views hear of it.
    void endReread(int oldRow)
    {
        // A row not found again lands near the old place: old row 10 in a view now holding 4 rows
        // gives row 3.
        if (cur < 0 && !view.empty())
            cur = std::clamp(oldRow, 0, int(view.size()) - 1);
        bof = cur <= 0;
        eof = view.empty();
        if (notifying()) {
            emit q->resetDone();
            scrolled();
        }
        // contentChanged is emitted even while controls are disabled; only the reset signals wait.
        emit q->contentChanged();
    }
    void emitRowChanged()
    {
        // A changed row changes values, so both version counters move.
        rowsChanged();
        if (notifying() && cur >= 0)
            emit q->rowChanged(cur);
    }
    void setState(DatasetState s)
    {
        // Emits only on a real change, so listeners see each state once.
        if (state == s)
            return;
        state = s;
        emit q->stateChanged(s);
    }
    void scrolled()
    {
        // afterScroll runs only while notifying, so disabled controls also hold back that hook.
        if (!notifying())
            return;
        emit q->currentRowChanged(cur);
        if (events.afterScroll)
            events.afterScroll(*q);
    }
    // Runs a hook; false when it aborted.
    bool run(const Hook& hook)
    {
        // Only AbortError means "stop"; any other exception leaves the hook and reaches the
        // caller.
        if (!hook)
            return true;
        try {
            hook(*q);
        } catch (const AbortError&) {
            return false;
        }
        return true;
    }

    // The select of the rows; columnList replaces "*" for a table; condition (program text) is ANDed in.
    QString selectText(const QString& columnList = QStringLiteral("*"), const QString& condition = {}) const;
    Params selectParams() const;
    // The master's values of now for the links, each empty while the master holds no row.
    QVariantList masterValuesNow() const
    {
        // An inactive or empty master gives one null per link, so the detail select returns no
        // rows instead of failing.
        QVariantList values;
        const bool holdsRow = master->isActive() && !master->isEmpty();
        for (const auto& link : links)
            values << (holdsRow ? master->value(link.first) : QVariant());
        return values;
    }
    void bindSelect(Statement& st) const;
    void fetch();
    // fetch() for rows read by key; false when this dataset cannot be read that way.
    bool fetchKeys();
    // The rows are read by key (setFetchOnDemand): every row's key and held fields first.
    bool readsKeys() const { return onDemand && !table.isEmpty() && keyIdx.size() == 1; }
    // The select of every row's key and held fields; sets heldSlot.
    QString keySelectText();
    // Reads the rows the select still holds into all and view; with a limit at most that many.
    void fetchRest(int limit = -1);
    void ensureAll()
    {
        // Nothing happens when the select has no rows left.
        if (more)
            fetchRest();
    }
    // For reads that cannot fail: a failure (a lost connection, already reported by the connection) leaves the
    // rows read so far.
    void ensureAllForRead() const
    {
        // While another thread has the connection the rows read so far stand; the rest waits for its return.
        if (more && connection->isLentElsewhere())
            return;
        // Any DbError is swallowed: the rows read so far are what the reader gets.
        try {
            const_cast<Private*>(this)->ensureAll();
        } catch (const DbError&) {
        }
    }
    // fetch() after aboutToReset: a failure still ends the reset (the old rows stay) before it is passed on.
    void fetchNotified()
    {
        // The caller has already emitted aboutToReset, so views get resetDone and the current row
        // even when the read fails.
        try {
            fetch();
        } catch (...) {
            if (notifying()) {
                emit q->resetDone();
                emit q->currentRowChanged(cur);
            }
            throw;
        }
    }
    void readCatalogue();
    // Uses rawValue, so taking the key of a partial row never reads the database.
    QVariantList keyValues(const Row& row) const
    {
        QVariantList k;
        for (int i : keyIdx)
            k << rawValue(row, i);
        return k;
    }
    void requireKeys() const
    {
        // A dataset with no write table or no key refuses changes before any SQL runs.
        if (writeTable.isEmpty())
            throw DbError(QStringLiteral("Deze gegevens kunnen niet worden gewijzigd."));
        if (keyIdx.empty())
            throw DbError(QStringLiteral("De tabel %1 heeft geen sleutel.").arg(writeTable));
    }
    QString keyWhere() const
    {
        // One term per key column with K<i> parameters, e.g. "ID" = :K0 AND "LINE" = :K1.
        QStringList parts;
        for (size_t i = 0; i < keyIdx.size(); ++i)
            parts << QStringLiteral("%1 = :K%2").arg(quoted(columns[size_t(keyIdx[i])].field)).arg(i);
        return parts.join(QStringLiteral(" AND "));
    }
    void bindKeys(Statement& st, const QVariantList& key) const
    {
        for (int i = 0; i < key.size(); ++i)
            st.bind(QStringLiteral("K%1").arg(i), key[i]);
    }
    QString returningList() const
    {
        // The writable columns in column order; takeReturned reads them back in the same order.
        QStringList cols;
        for (int i = 0; i < columnCount(); ++i)
            if (writable[size_t(i)])
                cols << quoted(columns[size_t(i)].field);
        return cols.join(QStringLiteral(", "));
    }
    void takeReturned(const Statement& st, Row& row) const
    {
        // r counts the returned columns; i walks all columns and skips those not returned.
        int r = 0;
        for (int i = 0; i < columnCount(); ++i)
            if (writable[size_t(i)])
                row.set(i, st.value(r++).variant());
    }
    void annotate(DbError& e) const
    {
        // A value refused for a field typed into here: the caption it was typed under.
        if (!e.column().isEmpty() && (e.table().isEmpty() || e.table().compare(writeTable, Qt::CaseInsensitive) == 0)) {
            const int i = q->fieldIndex(e.column());
            // The refused column gets the caption it was typed under, if one was recorded.
            if (const auto it = typed.constFind(i); i >= 0 && it != typed.constEnd() && !it.value().isEmpty())
                e.setFieldCaption(it.value());
        }
        // The other users are asked only when the error does not name them yet; a failure to ask
        // leaves the error as it was.
        if (e.isLockConflict() && e.lockHolders().isEmpty()) {
            try {
                connection->annotate(e);
            } catch (...) {
            }
        }
        // The row in use, by the name the program gives it.
        if (e.isLockConflict() && e.lockedRow().isEmpty() && !writeTable.isEmpty() && !keyIdx.empty() && current()) {
            // Key field names upper-cased and values as held, even for a partial row.
            QVariantMap key;
            for (int i : keyIdx)
                key.insert(columns[size_t(i)].field.toUpper(), rawValue(*current(), i));
            e.setLockedRow(connection->rowName(writeTable.toUpper(), key));
        }
    }

    // Throws UnstorableTextError naming each typed text field whose value holds characters the database cannot store.
    QList<TypedText> typedTexts() const
    {
        QList<TypedText> texts;
        const Row& row = *current();
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
            const int i = it.key();
            // Only string values of columns the row holds are checked; a caption left empty falls
            // back to the field's display label.
            if (i < row.size() && row.value(i).typeId() == QMetaType::QString)
                texts.append({it.value().isEmpty() ? q->displayLabel(i) : it.value(), row.value(i).toString()});
        }
        // Texts that could not be read are passed with an empty value and their refusal text.
        for (auto it = unreadTyped.cbegin(); it != unreadTyped.cend(); ++it)
            texts.append({q->displayLabel(it.key()), QString(), false, it.value()});
        return texts;
    }
    void refuseUnstorableTypedText() const { refuseUnstorableText(typedTexts()); }

    void insertRow(int pos);
    bool beginInsert(bool atEnd);
    // Takes the current row out of the view; out of all rows too unless it is only hidden by the client filter.
    void removeCurrentRow(bool hideOnly = false);
    void syncMaster();
    void moveTo(int row);
    void releaseLock();
};

// ---------------------------------------------------------------------------------------------------------------
// Record and Field

Value Record::value(const QString& fieldName) const
{
    // An unknown field name throws; valueOf then reads partial rows whole or computes extra
    // fields.
    return Value(m_dataset->d->valueOf(*m_row, m_dataset->d->requireIndex(fieldName)));
}

Value Record::value(int fieldIndex) const
{
    return Value(m_dataset->d->valueOf(*m_row, fieldIndex));
}

QString Field::name() const { return m_dataset->fieldName(m_index); }
FieldKind Field::kind() const { return m_dataset->fieldKind(m_index); }
ColumnType Field::type() const { return m_dataset->fieldInfo(m_index).type; }

bool Field::isReadOnly() const
{
    const auto* d = m_dataset->d.get();
    // Extra fields are always read-only, as are columns readCatalogue did not mark writable and
    // every field of a dataset that cannot be modified.
    return m_index >= d->columnCount() || !d->writable[size_t(m_index)] || !m_dataset->canModify();
}

QVariant Field::value() const
{
    const auto* d = m_dataset->d.get();
    // Throws on a closed dataset but gives null on an open, empty one.
    d->requireActive();
    const Row* row = d->current();
    if (!row)
        return {};
    return d->valueOf(*row, m_index);
}

bool Field::isNull() const { return value().isNull(); }
int Field::asInt() const { return Value(value()).asInt(); }
qint64 Field::asInt64() const { return Value(value()).asInt64(); }
double Field::asDouble() const { return Value(value()).asDouble(); }
kv::Money Field::asMoney() const
{
    // A Float column's double goes through fromFloat; every other column through fromVariant.
    const QVariant v = value();
    if (type() == ColumnType::Float && !v.isNull())
        return kv::Money::fromFloat(v.toDouble());
    return kv::Money::fromVariant(v);
}
bool Field::asBool() const { return Value(value()).asBool(); }
QString Field::asString() const { return Value(value()).asString(); }
QDate Field::asDate() const { return Value(value()).asDate(); }
QDateTime Field::asDateTime() const { return Value(value()).asDateTime(); }

void Field::setValue(const QVariant& value)
{
    auto* d = m_dataset->d.get();
    d->requireActive();
    // Values are taken only between edit()/insert()/append() and post() or cancel().
    if (d->state != DatasetState::Edit && d->state != DatasetState::Insert)
        throw DbError(QStringLiteral("De dataset is niet in bewerk- of invoegmodus."));
    if (m_index < 0 || m_index >= d->columnCount() || !d->writable[size_t(m_index)])
        throw DbError(QStringLiteral("Het veld '%1' kan niet worden gewijzigd.").arg(name()));

    const ColumnInfo& info = d->columns[size_t(m_index)];
    const QVariant* v = &value;
    QVariant converted;
    const int typeId = value.typeId();
    // A bool into a numeric column is stored as a number: true into an Integer column becomes 1.
    if (typeId == QMetaType::Bool && isNumericType(info.type) && !value.isNull()) {
        converted = QVariant(value.toBool() ? 1 : 0);
        v = &converted;
    } else if (typeId == QMetaType::QDateTime && info.type == ColumnType::Date && !value.isNull()) {
        converted = QVariant(value.toDateTime().date());
        v = &converted;
    }

    Row& row = *d->current();
    // Marked assigned even when the value does not change, so an INSERT still names the column.
    d->assigned[size_t(m_index)] = true;
    // A value set now replaces any earlier refusal of text typed into this field.
    d->unreadTyped.remove(m_index);
    // Unpacked so loose() can be written in place.
    row.unpack();
    // A row that does not hold the column reads it as null and takes no value.
    QVariant* slot = m_index < row.size() ? &row.loose(m_index) : nullptr;
    // An unchanged value sends no signal and leaves modified as it was.
    if (sameValue(slot ? *slot : QVariant(), *v))
        return;
    const bool wasModified = d->modified;
    // Without an onFieldChange hook the value is written straight into the slot.
    if (!d->events.onFieldChange) {
        if (slot)
            *slot = *v;
        d->modified = true;
        d->emitRowChanged();
        return;
    }
    // The old value is kept so an aborting hook can restore it.
    const QVariant old = slot ? *slot : QVariant();
    row.set(m_index, *v);
    d->modified = true;
    try {
        d->events.onFieldChange(*m_dataset, *this);
    } catch (const AbortError&) {
        row.set(m_index, old);
        d->modified = wasModified;
    }
    d->emitRowChanged();
}

void Field::setTypedValue(const QVariant& value, const QString& caption)
{
    // The caption is recorded only after setValue succeeded; an empty caption later falls back to
    // the display label.
    setValue(value);
    m_dataset->d->typed.insert(m_index, caption);
}

void Field::refuseTyped(const QString& message)
{
    // An empty message clears a refusal; a refusal is recorded only while editing and only for a
    // data column.
    auto* d = m_dataset->d.get();
    d->requireActive();
    if (message.isEmpty())
        d->unreadTyped.remove(m_index);
    else if ((d->state == DatasetState::Edit || d->state == DatasetState::Insert) && m_index >= 0
             && m_index < d->columnCount())
        d->unreadTyped.insert(m_index, message);
}

// Parses text typed into a field of the given type. Examples: "3.0" for an Integer gives 3, "  "
// gives null, "1.5" for an Integer is refused as a fraction, "1e19" for a BigInt is refused as too
// large.
QVariant valueFromText(const QString& text, ColumnType type, const QString& caption)
{
    // Text for non-numeric columns is returned unchanged, spaces included.
    if (!isNumericType(type))
        return text;
    const QString t = text.trimmed();
    // Empty or blank text is a null value.
    if (t.isEmpty())
        return {};
    bool ok = false;
    const bool whole = type == ColumnType::Integer || type == ColumnType::BigInt || type == ColumnType::Boolean;
    if (whole) {
        // Whole numbers exactly, also beyond the 15 digits a double keeps (a GLN, a GGN).
        qlonglong n = QLocale().toLongLong(t, &ok);
        // The C locale is tried after the program's locale, so plain digits parse in any locale.
        if (!ok)
            n = QLocale::c().toLongLong(t, &ok);
        if (ok)
            return n;
    }
    // Reached for Numeric and Float, and for whole types whose text is no plain integer, such as
    // "3.0".
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok && whole && t.count(u',') == 1 && !t.contains(u'.')) {
        // A decimal comma where the locale has none: still a fraction, refused as one below.
        v = QLocale::c().toDouble(QString(t).replace(u',', u'.'), &ok);
    }
    // Text that is no number at all, or parses to an infinity or NaN, is refused.
    if (!ok || !std::isfinite(v))
        throw DbError(kv::notANumberRefusal(t, caption));
    // Every column but Float must stay below 2^63 in magnitude.
    if (type != ColumnType::Float && !(std::fabs(v) < 9223372036854775808.0))
        throw DbError(QStringLiteral("Het getal %1 is te groot voor dit veld.").arg(t));
    if (whole) {
        // A fraction is refused, never rounded or cut.
        if (v != std::trunc(v))
            throw DbError(kv::wholeNumberRefusal(t, caption));
        // A whole double such as 3.0 becomes the integer 3.
        return qlonglong(v);
    }
    return v;
}

// ---------------------------------------------------------------------------------------------------------------
// Private

QVariant Dataset::Private::computed(const Row& row, int fieldIndex) const
{
    // The extra field's entry: field numbers past the data columns count from the first extra
    // field.
    const ExtraField& x = extras[size_t(fieldIndex - columnCount())];
    const Record rec(*q, row);
    // A calculated field without a calculator reads as null.
    if (x.kind == FieldKind::Calculated)
        return x.calculate ? x.calculate(rec) : QVariant();

    QVariantList keys;
    // Key fields are read by name through the Record, so they may be other extra fields.
    for (const QString& k : x.keyFields)
        keys << rec.value(k).variant();
    // Any null key part gives a null result without a lookup.
    for (const QVariant& k : keys)
        if (k.isNull())
            return {};
    // A resolver takes precedence over a source dataset.
    if (x.resolve)
        return x.resolve(keys);
    // A source that was destroyed or is closed gives null.
    if (!x.source || !x.source->isActive())
        return {};
    const Private& src = *x.source->d;
    const Row* found = src.lookupRow(x.lookupKeys, keys);
    // resultField is looked up in the source; an unknown name there throws.
    return found ? src.valueOf(*found, src.requireIndex(x.resultField)) : QVariant();
}

const Row* Dataset::Private::lookupRow(const QStringList& fields, const QVariantList& keys) const
{
    // One index per set of field names, rebuilt only when the source's rows changed since it was
    // built.
    LookupIndex& index = lookupIndexes[indexName(fields)];
    if (index.version != dataVersion) {
        // Every row is read first, so a key found only beyond the first rows still resolves.
        ensureAllForRead();
        index.cols.clear();
        for (const QString& f : fields)
            index.cols.push_back(requireIndex(f));
        // Among every row: a client filter (say "active only") narrows what a list shows, not what a stored key
        // refers to.
        index.rows.clear();
        index.rows.reserve(qsizetype(all.size()));
        for (const RowPtr& r : all)
            index.add(index.keyOf(*this, *r), r.get());
        index.version = dataVersion;
    }
    return index.rows.value(keyText(keys), nullptr);
}

QString Dataset::Private::selectText(const QString& columnList, const QString& condition) const
{
    // Terms are ANDed in this order: the caller's condition, the master links, the server filter.
    QStringList where;
    if (!condition.isEmpty())
        where << QStringLiteral("(%1)").arg(condition);
    // For a table the links become conditions with KV_M<i> parameters, e.g. link (ID, ORDER_ID)
    // gives ORDER_ID = :KV_M0; a query is expected to use a parameter named after the link's
    // second field itself.
    if (!table.isEmpty() && master) {
        for (size_t i = 0; i < links.size(); ++i)
            where << QStringLiteral("%1 = :KV_M%2").arg(checkedIdentifier(links[i].second)).arg(i);
    }
    if (!filterCondition.trimmed().isEmpty())
        where << QStringLiteral("(%1)").arg(filterCondition);

    QString text;
    if (!table.isEmpty()) {
        text = QStringLiteral("SELECT %1 FROM %2").arg(columnList, checkedIdentifier(table));
    } else {
        if (sql.trimmed().isEmpty())
            throw DbError(QStringLiteral("De dataset heeft geen tabel of query."));
        // With nothing to add the query's own text runs unchanged.
        if (where.isEmpty() && orderBy.isEmpty())
            return sql;
        // The query becomes a derived table named KV_Q, so conditions and ordering apply to its
        // result columns.
        text = QStringLiteral("SELECT * FROM (%1) KV_Q").arg(sql);
    }
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!orderBy.isEmpty())
        text += QStringLiteral(" ORDER BY ") + orderBy;
    return text;
}

Params Dataset::Private::selectParams() const
{
    // Server filter parameters replace the dataset's parameters of the same name.
    Params p = params;
    for (auto it = filterParams.begin(); it != filterParams.end(); ++it)
        p.insert(it.key(), it.value());
    if (master) {
        for (size_t i = 0; i < links.size(); ++i) {
            const QVariant v = i < size_t(masterValues.size()) ? masterValues[int(i)] : QVariant();
            // Table mode fills the KV_M<i> parameters; a query gets the master value under the
            // link's second field.
            if (!table.isEmpty())
                p.insert(QStringLiteral("KV_M%1").arg(i), v);
            else
                p.insert(links[i].second, v);
        }
    }
    return p;
}

void Dataset::Private::bindSelect(Statement& st) const
{
    const Params p = selectParams();
    st.clearBindings();
    // Every parameter of the statement is bound: matched by name whatever its case, and NULL when
    // no value of that name exists.
    for (const QString& name : st.parameterNames()) {
        bool found = false;
        for (auto it = p.begin(); it != p.end(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                st.bind(name, it.value());
                found = true;
                break;
            }
        }
        if (!found)
            st.bind(name, QVariant());
    }
}

// Reads the rows of the select into all/view: the first ones now and the rest when needed, or every row's key.
void Dataset::Private::fetch()
{
    // Counts every read from the database, for readCount().
    ++reads;
    const QString text = selectText();
    // The prepared select is reused while its text stays the same.
    if (!select || selectSql != text) {
        select.reset();
        select = std::make_unique<Statement>(*connection, text);
        selectSql = text;
    }
    // The columns are known once the select is prepared.
    std::vector<ColumnInfo> cols;
    cols.reserve(size_t(select->columnCount()));
    for (int i = 0; i < select->columnCount(); ++i)
        cols.push_back(select->column(i));
    // Columns are compared by name only; a change of names rebuilds the field index and reads the
    // catalogue again.
    const bool columnsChanged = cols.size() != columns.size()
        || !std::equal(cols.begin(), cols.end(), columns.begin(),
                       [](const ColumnInfo& a, const ColumnInfo& b) { return a.name == b.name; });
    columns = std::move(cols);
    if (columnsChanged) {
        rebuildIndex();
        readCatalogue();
    }
    // Datasets read by key take their own path and never run the full select.
    if (fetchKeys())
        return;

    bindSelect(*select);
    select->execute();

    more = false;
    std::vector<RowPtr> rows;
    bool done = false;
    // At most kFirstRows rows are read now; the cursor stays open for the rest.
    while (!done && int(rows.size()) < kFirstRows) {
        if (!select->next()) {
            done = true;
            break;
        }
        auto row = std::make_shared<Row>(select->row());
        row->pack();
        rows.push_back(std::move(row));
    }
    // An exhausted select is closed at once, so it holds no cursor.
    if (done)
        select->close();

    // all is replaced only after the rows were read, so a failure before this keeps the old rows.
    all = std::move(rows);
    rowsChanged();
    view.clear();
    view.reserve(all.size());
    for (const RowPtr& r : all)
        if (passes(*r))
            view.push_back(r);
    more = !done;
    if (view.empty())
        ensureAll(); // the first rows are all hidden: whether any row shows needs the rest
}

// The key column first, then each held field. Example: key ID at column 0 and held fields NAME
// (column 2), ID and TOTAL (column 5) select "ID", "NAME", "TOTAL" with slots 0, 1 and 2; the
// repeated ID is skipped.
QString Dataset::Private::keySelectText()
{
    const int key = keyIdx.front();
    heldSlot.assign(columns.size(), -1);
    heldSlot[size_t(key)] = 0;
    QStringList list{quoted(columns[size_t(key)].field)};
    for (const QString& name : heldFields) {
        const int i = indexOf(name);
        // Unknown names, extra fields, repeats and columns with no table field (expressions) are
        // not held.
        if (i < 0 || i >= columnCount() || heldSlot[size_t(i)] >= 0 || columns[size_t(i)].field.isEmpty())
            continue;
        heldSlot[size_t(i)] = int(list.size());
        list << quoted(columns[size_t(i)].field);
    }
    return selectText(list.join(QStringLiteral(", ")));
}

bool Dataset::Private::fetchKeys()
{
    // Only table datasets with fetch on demand and a single key column are read this way.
    if (!readsKeys())
        return false;
    const QString text = keySelectText();
    if (!keySelect || keySelectSql != text) {
        keySelect.reset();
        keySelect = std::make_unique<Statement>(*connection, text);
        keySelectSql = text;
    }
    // The main select's cursor is closed, since rows now come from the key select.
    if (select)
        select->close();
    bindSelect(*keySelect);
    keySelect->execute();
    std::vector<RowPtr> rows;
    try {
        // Every key row is read at once; the cursor is closed on any failure so none stays open.
        while (keySelect->next())
            rows.push_back(std::make_shared<Row>(Row::partial(keySelect->row())));
    } catch (...) {
        keySelect->close();
        throw;
    }
    keySelect->close();
    // Nothing is left pending: partial rows are completed by readWhole, not by fetchRest.
    more = false;
    all = std::move(rows);
    rowsChanged();
    view.clear();
    view.reserve(all.size());
    for (const RowPtr& r : all)
        if (passes(*r))
            view.push_back(r);
    return true;
}

// Rows read whole at a time, by their keys.
constexpr int kBlockRows = 32;

void Dataset::Private::readWhole(const Row& row)
{
    // Whole rows and compound keys are left as they are.
    if (!row.isPartial() || keyIdx.size() != 1)
        return;
    // This row and the partial rows after it (before it near the end), in the dataset's order.
    std::vector<Row*> block;
    // The row's place in all decides its block; a row not in all is read alone.
    const auto at = std::find_if(all.begin(), all.end(), [&row](const RowPtr& r) { return r.get() == &row; });
    if (at == all.end()) {
        block.push_back(const_cast<Row*>(&row));
    } else {
        // Partial rows from this one forward, then backward if fewer than 32. Example: 40 partial
        // rows and row 35 give rows 35 to 39, then 34 down to 8: 32 in all.
        for (auto it = at; it != all.end() && block.size() < size_t(kBlockRows); ++it)
            if ((*it)->isPartial())
                block.push_back(it->get());
        for (auto it = at; it != all.begin() && block.size() < size_t(kBlockRows);) {
            --it;
            if ((*it)->isPartial())
                block.push_back(it->get());
        }
    }
    const int key = keyIdx.front();
    // Prepared once with 32 marks B0 to B31; a smaller block binds only its first marks.
    if (!bodySelect) {
        QStringList marks;
        for (int i = 0; i < kBlockRows; ++i)
            marks << QStringLiteral(":B%1").arg(i);
        bodySelect = std::make_unique<Statement>(
            *connection, QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)")
                             .arg(checkedIdentifier(table), quoted(columns[size_t(key)].field),
                                  marks.join(QStringLiteral(", "))));
    }
    Statement& st = *bodySelect;
    st.clearBindings();
    // Rows by key text; each is taken out when its whole row arrives, so what is left afterwards
    // was not found.
    QHash<QString, Row*> wanted;
    for (size_t i = 0; i < block.size(); ++i) {
        const QVariant k = rawValue(*block[i], key);
        st.bind(QStringLiteral("B%1").arg(i), k);
        wanted.insert(keyText({k}), block[i]);
    }
    st.execute();
    try {
        while (st.next()) {
            QVariantList values = st.row();
            // A row with another number of columns than the dataset stops the read; the rows not
            // yet filled stay in wanted.
            if (values.size() != columnCount())
                break;
            Row* r = wanted.take(keyText({values.at(key)}));
            if (!r)
                continue;
            *r = Row(std::move(values));
            r->pack();
        }
    } catch (...) {
        st.close();
        throw;
    }
    st.close();
    // A row deleted by another user since the keys were read keeps what it has.
    for (Row* r : std::as_const(wanted)) {
        // Such a row becomes whole with its held values and nulls elsewhere, so it is not asked
        // for again.
        QVariantList values(columnCount());
        for (int c = 0; c < columnCount(); ++c)
            values[c] = rawValue(*r, c);
        *r = Row(std::move(values));
        r->pack();
    }
}

void Dataset::Private::fetchRest(int limit)
{
    // Refused before anything changes: the cursor stays for a later read.
    if (select && connection->isLentElsewhere())
        throw DbError(QStringLiteral("De database is bezig met een andere bewerking."));
    // more is cleared before reading, so after a failure nothing tries this cursor again.
    more = false;
    rowsChanged();
    try {
        // Reads up to limit rows (all with -1); new rows go to all and, when they pass the client
        // filter, to view.
        for (int n = 0; select && (limit < 0 || n < limit); ++n) {
            if (!select->next()) {
                select->close();
                return;
            }
            auto row = std::make_shared<Row>(select->row());
            row->pack();
            if (passes(*row))
                view.push_back(row);
            all.push_back(std::move(row));
        }
    } catch (...) {
        // A failing read closes the cursor before the error goes on.
        if (select)
            select->close();
        throw;
    }
    // A read that stopped at the limit leaves rows to come.
    more = select != nullptr;
    if (!more && select)
        select->close();
}

// Which columns may be written and which are the key, from the system tables.
void Dataset::Private::readCatalogue()
{
    // Every writable flag, key and cached statement is reset, since column numbers and the write
    // table may have changed.
    writable.assign(columns.size(), false);
    valueParams.clear();
    // Parameters V0, V1, … name each column's value in generated statements by its position.
    for (int i = 0; i < columnCount(); ++i)
        valueParams << QStringLiteral("V%1").arg(i);
    keyIdx.clear();
    insertCache.clear();
    lastInsert = {};
    lastInsertColumns.clear();
    updateCache.clear();
    removeStmt.reset();
    lockStmt.reset();
    bodySelect.reset();
    // The table, else the query's update table, checked and upper-cased; empty makes the dataset
    // read-only.
    writeTable = table.isEmpty() ? (updateTable.isEmpty() ? QString() : checkedIdentifier(updateTable))
                                 : checkedIdentifier(table);
    if (writeTable.isEmpty())
        return;
    // A read-only dataset writes nothing, so it needs no catalogue: only the hand keys are matched
    // to column fields.
    if (readOnly) {
        // Rows found again by a key given by hand (a refresh, a bookmark); nothing is written.
        for (const QString& k : handKeys) {
            const auto at = std::find_if(columns.begin(), columns.end(),
                                         [&k](const ColumnInfo& c) { return c.field.compare(k, Qt::CaseInsensitive) == 0; });
            // A hand key missing from the columns leaves no key at all.
            if (at == columns.end()) {
                keyIdx.clear();
                return;
            }
            keyIdx.push_back(int(at - columns.begin()));
        }
        return;
    }

    QSet<QString> computedCols;
    {
        // Computed columns of the write table cannot be written, so they are gathered first.
        Statement st(*connection,
                     QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                                    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                    "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NOT NULL"));
        st.bind(QStringLiteral("T"), writeTable);
        st.execute();
        while (st.next())
            computedCols.insert(st.value(0).asString());
    }
    for (int i = 0; i < columnCount(); ++i) {
        const ColumnInfo& c = columns[size_t(i)];
        // A column is writable when it comes from the write table, names a table field and is not
        // computed.
        writable[size_t(i)] = c.relation.compare(writeTable, Qt::CaseInsensitive) == 0 && !c.field.isEmpty()
            && !computedCols.contains(c.field);
    }

    // Hand keys take precedence; without them the primary key's fields are read in their index
    // order.
    QStringList keys = handKeys;
    if (keys.isEmpty()) {
        Statement st(*connection,
                     QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
                                    "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                    "WHERE C.RDB$RELATION_NAME = :T AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                    "ORDER BY S.RDB$FIELD_POSITION"));
        st.bind(QStringLiteral("T"), writeTable);
        st.execute();
        while (st.next())
            keys << st.value(0).asString();
    }
    for (const QString& k : keys) {
        int found = -1;
        for (int i = 0; i < columnCount(); ++i) {
            // A key field must be a writable column of the write table; one that is not leaves no
            // key.
            if (writable[size_t(i)] && columns[size_t(i)].field.compare(k, Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            keyIdx.clear(); // the key is not in the rows: no updates or deletes
            return;
        }
        keyIdx.push_back(found);
    }
}

void Dataset::Private::insertRow(int pos)
{
    // A loose row of nulls, one per data column.
    auto row = std::make_shared<Row>(QVariantList(columnCount()));
    if (notifying())
        emit q->rowAboutToBeInserted(pos);
    // Shown at pos but appended to the end of all, so all's order can differ from view's order.
    view.insert(view.begin() + pos, row);
    all.push_back(row);
    rowsChanged();
    cur = pos;
    bof = eof = false;
    if (notifying())
        emit q->rowInserted(pos);
}

void Dataset::Private::removeCurrentRow(bool hideOnly)
{
    const int pos = cur;
    // The shared pointer keeps the row alive while it is taken out of both lists.
    const RowPtr row = view[size_t(pos)];
    if (notifying())
        emit q->rowAboutToBeRemoved(pos);
    view.erase(view.begin() + pos);
    rowsChanged();
    if (!hideOnly) {
        // Searched from the back, where rows just inserted sit.
        auto it = std::find(all.rbegin(), all.rend(), row);
        if (it != all.rend())
            all.erase(std::next(it).base());
    }
    // Removing the last row moves back one; an empty view gives -1.
    if (cur >= int(view.size()))
        cur = int(view.size()) - 1;
    bof = view.empty();
    eof = view.empty();
    if (notifying())
        emit q->rowRemoved(pos);
}

void Dataset::Private::moveTo(int row)
{
    // Clamped into the view: moveTo(7) with 5 rows goes to 4; an empty view gives -1.
    row = std::clamp(row, view.empty() ? -1 : 0, int(view.size()) - 1);
    if (row == cur)
        return;
    cur = row;
    scrolled();
}

void Dataset::Private::releaseLock()
{
    // The lock from edit() lasts until the write transaction commits; without auto-commit it stays
    // until the caller commits, though the flag is cleared.
    if (locked && autoCommit)
        commitWrites();
    locked = false;
}

bool Dataset::Private::beginInsert(bool atEnd)
{
    requireActive();
    if (!q->canModify())
        throw DbError(QStringLiteral("Deze gegevens kunnen niet worden gewijzigd."));
    // A pending edit is posted or cancelled before a new row starts.
    q->checkBrowseMode();
    // Every row is read first, so a row appended now stays after all rows of the select rather
    // than before rows still to come.
    ensureAll();
    if (!run(events.beforeInsert))
        return false;
    const int oldRow = cur;
    // insert() places the row before the current one, append() at the end; with no current row
    // both go to the end.
    insertRow(atEnd || cur < 0 ? int(view.size()) : cur);
    assigned.assign(columns.size(), false);
    typed.clear();
    unreadTyped.clear();
    saved.clear();
    setState(DatasetState::Insert);
    // A detail row takes the master's linked values and marks them assigned, so the INSERT names
    // them.
    if (master && master->isActive()) {
        Row& row = *current();
        for (const auto& link : links) {
            const int i = indexOf(link.second);
            if (i >= 0 && i < columnCount()) {
                row.set(i, master->value(link.first));
                assigned[size_t(i)] = true;
            }
        }
    }
    // An aborting onNewRecord drops the row and returns to the old position.
    if (!run(events.onNewRecord)) {
        removeCurrentRow();
        setState(DatasetState::Browse);
        modified = false;
        cur = view.empty() ? -1 : std::clamp(oldRow, 0, int(view.size()) - 1);
        scrolled();
        return false;
    }
    // Values set for a new record are defaults: an untouched new row is dropped when the user moves away.
    modified = false;
    emitRowChanged();
    scrolled();
    run(events.afterInsert);
    return true;
}

// The master moved or its linked values changed: read the details again when the values differ.
void Dataset::Private::syncMaster()
{
    if (!active || !master)
        return;
    // One null per link while the master is closed or empty.
    QVariantList values;
    if (master->isActive() && !master->isEmpty()) {
        for (const auto& link : links)
            values << master->value(link.first);
    } else {
        for (size_t i = 0; i < links.size(); ++i)
            values << QVariant();
    }
    bool same = values.size() == masterValues.size();
    for (int i = 0; same && i < values.size(); ++i)
        same = sameValue(values[i], masterValues[i]) && values[i].typeId() == masterValues[i].typeId();
    if (same)
        return;
    // A pending edit of a detail row is posted or cancelled before its rows are replaced.
    q->checkBrowseMode();
    masterValues = values;
    if (notifying())
        emit q->aboutToReset();
    fetchNotified();
    // After a master move the first detail row is current.
    cur = view.empty() ? -1 : 0;
    bof = true;
    eof = view.empty();
    if (notifying()) {
        emit q->resetDone();
        emit q->currentRowChanged(cur);
        if (events.afterScroll)
            events.afterScroll(*q);
    }
    emit q->contentChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// Dataset

Dataset::Dataset(Connection& connection, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
    d->connection = &connection;
    // Prepared statements die with the attachment; prepare them again after a reconnect.
    // The rows still in the select are read before the transaction that holds its cursor ends; a failure there
    // (a lost connection) must not stop the commit, rollback or close.
    connect(&connection, &Connection::mainTransactionEnding, this, [this] { d->ensureAllForRead(); });
    // Statements belong to the attachment that is gone, so they are dropped and prepared again at
    // next use; the row lock ended with the attachment.
    connect(&connection, &Connection::disconnected, this, [this] {
        d->more = false;
        d->select.reset();
        d->keySelect.reset();
        d->bodySelect.reset();
        d->insertCache.clear();
        d->lastInsert = {};
        d->lastInsertColumns.clear();
        d->updateCache.clear();
        d->removeStmt.reset();
        d->lockStmt.reset();
        d->locked = false;
    });
}

Dataset::~Dataset() = default;

Connection& Dataset::connection() const { return *d->connection; }
Dataset::Events& Dataset::events() { return d->events; }

void Dataset::setTableName(const QString& table)
{
    d->requireInactive();
    d->columns.clear(); // read the catalogue again at the next open
    // The name is checked now but kept as given; selectText checks and upper-cases it again.
    checkedIdentifier(table);
    d->table = table;
    d->sql.clear();
}

QString Dataset::tableName() const { return d->table; }

void Dataset::setSql(const QString& sql)
{
    d->requireInactive();
    d->columns.clear(); // read the catalogue again at the next open
    d->sql = sql;
    d->table.clear();
}

void Dataset::setUpdateTable(const QString& table)
{
    d->requireInactive();
    d->columns.clear(); // read the catalogue again at the next open
    if (!table.isEmpty())
        checkedIdentifier(table);
    d->updateTable = table;
}

// Stored upper-case, so param("id") and setParam("ID") meet.
void Dataset::setParam(const QString& name, const QVariant& value) { d->params.insert(name.toUpper(), value); }
QVariant Dataset::param(const QString& name) const { return d->params.value(name.toUpper()); }

void Dataset::setKeyFields(const QStringList& fields)
{
    d->requireInactive();
    for (const QString& f : fields)
        checkedIdentifier(f);
    d->handKeys = fields;
    d->columns.clear(); // read the catalogue again at the next open
}

QStringList Dataset::keyFields() const
{
    // The key as read from the catalogue, else the hand keys given before an open.
    QStringList names;
    for (int i : d->keyIdx)
        names << d->columns[size_t(i)].field;
    return names.isEmpty() ? d->handKeys : names;
}

void Dataset::setServerFilter(const QString& condition, const Params& params)
{
    // The condition is SQL text; an open dataset reads its rows again at once.
    d->filterCondition = condition;
    d->filterParams = params;
    if (d->active)
        refresh();
}

void Dataset::setOrderBy(const QString& orderBy)
{
    // Only column lists matching orderByPattern are accepted; an empty text removes the ordering.
    if (!orderBy.trimmed().isEmpty() && !orderByPattern().match(orderBy).hasMatch())
        throw DbError(QStringLiteral("Ongeldige sortering: %1").arg(orderBy));
    d->orderBy = orderBy.trimmed();
    if (d->active)
        refresh();
}

void Dataset::setClientFilter(RowPredicate predicate)
{
    // A pending edit is posted or cancelled first, since its row may be hidden.
    if (d->active)
        checkBrowseMode();
    if (!predicate && !d->clientFilter)
        return; // no filter before and none now: the rows stay as they are
    d->clientFilter = std::move(predicate);
    if (!d->active)
        return;
    // The rows still to be read are filtered as they come, as after an open: they are read now only when none of
    // those read so far shows.
    if (d->more && std::none_of(d->all.begin(), d->all.end(), [this](const RowPtr& r) { return d->passes(*r); }))
        d->ensureAll();
    // The current row is kept by object when it still shows; otherwise the first shown row becomes
    // current.
    const Row* was = d->current();
    if (d->notifying())
        emit aboutToReset();
    d->view.clear();
    for (const RowPtr& r : d->all)
        if (d->passes(*r))
            d->view.push_back(r);
    d->shownRowsChanged();
    d->cur = d->view.empty() ? -1 : 0;
    for (size_t i = 0; i < d->view.size(); ++i)
        if (d->view[i].get() == was)
            d->cur = int(i);
    d->bof = true;
    d->eof = d->view.empty();
    if (d->notifying()) {
        emit resetDone();
        d->scrolled();
    }
    emit contentChanged();
}

void Dataset::setMasterSource(Dataset* master, const FieldLinks& links)
{
    // Links are set only while closed; the old master's signals are disconnected first.
    d->requireInactive();
    for (const auto& c : d->masterConnections)
        disconnect(c);
    d->masterConnections.clear();
    for (const auto& link : links) {
        checkedIdentifier(link.first);
        checkedIdentifier(link.second);
    }
    d->master = master;
    d->links = links;
    d->masterValues.clear();
    // The prepared select is dropped, since its text depends on the links.
    d->select.reset();
    if (!master)
        return;
    auto sync = [this] { d->syncMaster(); };
    d->masterConnections.push_back(connect(master, &Dataset::currentRowChanged, this, sync));
    d->masterConnections.push_back(connect(master, &Dataset::resetDone, this, sync));
    // A changed master row matters only when it is the master's current row.
    d->masterConnections.push_back(connect(master, &Dataset::rowChanged, this, [this, master](int row) {
        if (row == master->recNo() - 1)
            d->syncMaster();
    }));
    // While the master's controls are disabled its changes are skipped; the reset of
    // enableControls syncs afterwards.
    d->masterConnections.push_back(connect(master, &Dataset::contentChanged, this, [this, master] {
        if (!master->controlsDisabled())
            d->syncMaster();
    }));
}

Dataset* Dataset::masterSource() const { return d->master; }

void Dataset::setReadOnly(bool readOnly)
{
    d->requireInactive();
    d->readOnly = readOnly;
    d->columns.clear();
}

bool Dataset::isReadOnly() const { return d->readOnly; }

void Dataset::setFetchOnDemand(bool on, const QStringList& heldFields)
{
    // Takes effect at the next read of the rows; there is no check that the dataset is closed.
    d->onDemand = on;
    d->heldFields = heldFields;
}

bool Dataset::fetchOnDemand() const { return d->onDemand; }

// Open, not read-only, and with a write table.
bool Dataset::canModify() const { return d->active && !d->readOnly && !d->writeTable.isEmpty(); }

void Dataset::setAutoCommit(bool on) { d->autoCommit = on; }
bool Dataset::autoCommit() const { return d->autoCommit; }

void Dataset::setWriteTransaction(Transaction* tx)
{
    // A pending edit is ended in the old transaction, and statements prepared for it are dropped.
    if (tx == d->writeTx)
        return;
    checkBrowseMode();
    d->writeTx = tx;
    d->insertCache.clear();
    d->lastInsert = {};
    d->lastInsertColumns.clear();
    d->updateCache.clear();
    d->removeStmt.reset();
    d->lockStmt.reset();
}

Transaction* Dataset::writeTransaction() const { return d->writeTx; }

void Dataset::addCalculatedField(const QString& name, ColumnType type, Calculator calculate)
{
    ExtraField x;
    // Names are held upper-case; the index is rebuilt so the new field gets the next number after
    // the existing fields.
    x.info.name = name.toUpper();
    x.info.type = type;
    x.kind = FieldKind::Calculated;
    x.calculate = std::move(calculate);
    d->extras.push_back(std::move(x));
    d->rebuildIndex();
}

void Dataset::addLookupField(const QString& name, const QStringList& keyFields, Dataset* source,
                             const QStringList& lookupKeyFields, const QString& resultField)
{
    // A lookup needs a source and as many lookup keys as key fields.
    if (!source || keyFields.isEmpty() || keyFields.size() != lookupKeyFields.size())
        throw DbError(QStringLiteral("Ongeldig opzoekveld: %1").arg(name));
    ExtraField x;
    x.info.name = name.toUpper();
    x.info.type = ColumnType::Text;
    x.kind = FieldKind::Lookup;
    x.keyFields = keyFields;
    x.source = source;
    x.lookupKeys = lookupKeyFields;
    x.resultField = resultField;
    d->extras.push_back(std::move(x));
    d->rebuildIndex();
}

void Dataset::addLookupField(const QString& name, const QStringList& keyFields, LookupResolver resolve)
{
    ExtraField x;
    x.info.name = name.toUpper();
    x.info.type = ColumnType::Text;
    x.kind = FieldKind::Lookup;
    x.keyFields = keyFields;
    x.resolve = std::move(resolve);
    d->extras.push_back(std::move(x));
    d->rebuildIndex();
}

void Dataset::open()
{
    if (d->active)
        return;
    // The master's values are captured before the read so the select binds them.
    if (d->master)
        d->masterValues = d->masterValuesNow();
    // writable is cleared for a dataset whose source was set anew, so the check below reads the
    // catalogue.
    if (d->columns.empty())
        d->writable.clear();
    d->fetch();
    // The catalogue is read here only when fetch() did not already size writable to the columns.
    if (d->writable.size() != d->columns.size())
        d->readCatalogue();
    showFirstRows();
}

void Dataset::showFirstRows()
{
    // Sets the first row current (none when empty) and tells views of the fresh rows.
    d->active = true;
    d->cur = d->view.empty() ? -1 : 0;
    d->bof = true;
    d->eof = d->view.empty();
    d->setState(DatasetState::Browse);
    if (d->notifying()) {
        emit aboutToReset();
        emit resetDone();
    }
    d->scrolled();
    emit contentChanged();
}

void Dataset::close()
{
    if (!d->active)
        return;
    // A pending insert or edit is cancelled, not posted.
    if (d->state == DatasetState::Insert || d->state == DatasetState::Edit)
        cancel();
    if (d->notifying())
        emit aboutToReset();
    d->active = false;
    d->more = false;
    d->all.clear();
    d->view.clear();
    d->rowsChanged();
    d->cur = -1;
    d->bof = d->eof = true;
    d->select.reset();
    d->keySelect.reset();
    d->bodySelect.reset();
    d->insertCache.clear();
    d->updateCache.clear();
    d->removeStmt.reset();
    d->lockStmt.reset();
    d->setState(DatasetState::Inactive);
    if (d->notifying()) {
        emit resetDone();
        emit currentRowChanged(-1);
    }
    emit contentChanged();
}

bool Dataset::isActive() const { return d->active; }

void Dataset::fetchAll()
{
    if (d->active)
        d->ensureAll();
}

bool Dataset::fetchPending() const
{
    return d->active && d->more;
}

bool Dataset::valuesPending() const
{
    // True while any read row still holds only its key and held fields.
    return d->active && std::any_of(d->all.begin(), d->all.end(), [](const RowPtr& r) { return r->isPartial(); });
}

bool Dataset::fetchAll(kv::Progress& progress)
{
    // Rows read between two polls.
    constexpr int kPollRows = 2000;
    // Reads 2,000 rows between polls; a poll that asks to stop returns false with the rows read so
    // far.
    while (d->active && d->more) {
        if (progress.poll())
            return false;
        // A view that needed every row meanwhile (its events ran in the poll) has read them already.
        if (d->more)
            d->fetchRest(kPollRows);
    }
    return !progress.poll();
}

void Dataset::readAll(kv::Progress& progress)
{
    const bool wasActive = d->active;
    if (wasActive)
        checkBrowseMode();
    // The master's values of now are swapped in only to build the text and parameters; the
    // dataset's state is not changed until the read has finished.
    QVariantList masterValues = d->master ? d->masterValuesNow() : QVariantList();
    // The select as the next open or refresh would run it, with the master's values of now.
    std::swap(d->masterValues, masterValues);
    const QString text = d->selectText();
    const Params params = d->selectParams();
    std::swap(d->masterValues, masterValues);

    // Read apart from the rows shown: the views draw those meanwhile.
    std::unique_ptr<Statement> select;
    std::vector<ColumnInfo> columns;
    std::vector<RowPtr> rows;
    kv::DelayedProgress box(progress);
    box.show();
    // The statement is prepared, bound and read on a worker; nothing of the shown rows changes
    // before it ends.
    runCancellable({d->connection}, &box, [&](WorkControl& control) {
        control.throwIfCancelled();
        select = std::make_unique<Statement>(*d->connection, text);
        select->clearBindings();
        for (const QString& name : select->parameterNames()) {
            QVariant value;
            for (auto it = params.begin(); it != params.end(); ++it)
                if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                    value = it.value();
                    break;
                }
            select->bind(name, value);
        }
        select->execute();
        for (int i = 0; i < select->columnCount(); ++i)
            columns.push_back(select->column(i));
        // A cancel is checked every 1,000 rows.
        constexpr int kCheckRows = 1000;
        for (int n = 1; select->next(); ++n) {
            auto row = std::make_shared<Row>(select->row());
            row->pack();
            rows.push_back(std::move(row));
            if (n % kCheckRows == 0)
                control.throwIfCancelled();
        }
        select->close();
    });

    // The rows take the place of those shown.
    const Bookmark mark = wasActive ? bookmark() : Bookmark();
    const int oldRow = d->cur;
    if (wasActive && d->notifying())
        emit aboutToReset();
    d->masterValues = masterValues;
    const bool columnsChanged = columns.size() != d->columns.size()
        || !std::equal(columns.begin(), columns.end(), d->columns.begin(),
                       [](const ColumnInfo& a, const ColumnInfo& b) { return a.name == b.name; });
    // A closed dataset with cleared columns needs its catalogue read again.
    if (!wasActive && d->columns.empty())
        d->writable.clear();
    d->columns = std::move(columns);
    if (columnsChanged) {
        d->rebuildIndex();
        d->readCatalogue();
    } else if (d->writable.size() != d->columns.size()) {
        d->readCatalogue();
    }
    ++d->reads;
    // The worker's statement, read to its end, becomes the dataset's select, so fetch() reuses it
    // while the text stays the same.
    d->select = std::move(select);
    d->selectSql = text;
    d->more = false;
    d->all = std::move(rows);
    d->rowsChanged();
    d->view.clear();
    d->view.reserve(d->all.size());
    for (const RowPtr& r : d->all)
        if (d->passes(*r))
            d->view.push_back(r);
    if (!wasActive) {
        showFirstRows();
        return;
    }
    // The old current row is found again by key; without a key the old position is used.
    d->cur = mark.isValid() && !d->keyIdx.empty() ? d->rowOfKey(mark.m_key) : -1;
    d->endReread(oldRow);
}

void Dataset::refresh(kv::Progress& progress)
{
    d->requireActive();
    // Only datasets read by key use this path; others refresh at once.
    if (!d->readsKeys()) {
        refresh();
        return;
    }
    checkBrowseMode();
    QVariantList masterValues = d->master ? d->masterValuesNow() : QVariantList();
    // The select as refresh() would run it, with the master's values of now.
    std::swap(d->masterValues, masterValues);
    const QString text = d->keySelectText();
    const Params params = d->selectParams();
    std::swap(d->masterValues, masterValues);

    // Read apart from the rows shown: the views draw those meanwhile.
    std::vector<RowPtr> rows;
    kv::DelayedProgress box(progress);
    box.show();
    runCancellable({d->connection}, &box, [&](WorkControl& control) {
        control.throwIfCancelled();
        Statement select(*d->connection, text);
        select.clearBindings();
        for (const QString& name : select.parameterNames()) {
            QVariant value;
            for (auto it = params.begin(); it != params.end(); ++it)
                if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                    value = it.value();
                    break;
                }
            select.bind(name, value);
        }
        select.execute();
        constexpr int kCheckRows = 1000;
        for (int n = 1; select.next(); ++n) {
            rows.push_back(std::make_shared<Row>(Row::partial(select.row())));
            if (n % kCheckRows == 0)
                control.throwIfCancelled();
        }
        select.close();
    });

    // The rows take the place of those shown.
    const Bookmark mark = bookmark();
    const int oldRow = d->cur;
    if (d->notifying())
        emit aboutToReset();
    d->masterValues = masterValues;
    // The main select's cursor is closed, since the key rows replace its rows.
    if (d->select)
        d->select->close();
    ++d->reads;
    d->more = false;
    d->all = std::move(rows);
    d->rowsChanged();
    d->view.clear();
    d->view.reserve(d->all.size());
    for (const RowPtr& r : d->all)
        if (d->passes(*r))
            d->view.push_back(r);
    d->cur = mark.isValid() ? d->rowOfKey(mark.m_key) : -1;
    d->endReread(oldRow);
}

QList<QStringList> Dataset::rowTexts(const QStringList& fields, const QString& keepName, const RowPredicate& keep) const
{
    d->ensureAllForRead();
    // The kept texts are stored under keepName, which stands for the predicate: the same name with
    // another predicate would give the first one's texts.
    return d->texts(QStringLiteral("all") + QChar(0x1e) + keepName, fields, d->all, d->dataVersion, keep);
}

QList<QStringList> Dataset::shownRowTexts(const QStringList& fields) const
{
    d->ensureAllForRead();
    // Shown rows are kept by rowsVersion, so a change of the client filter makes them again.
    return d->texts(QStringLiteral("shown"), fields, d->view, d->rowsVersion, {});
}

QList<QStringList> Dataset::Private::texts(const QString& kind, const QStringList& fields, const std::vector<RowPtr>& rows,
                                           quint64 version, const RowPredicate& keep) const
{
    KeptTexts& kept = keptTexts[kind + QChar(0x1e) + indexName(fields)];
    // Kept texts are reused only while the version stays and no rows are pending, since pending
    // rows would add to the list.
    if (kept.version == version && !more)
        return kept.rows;
    std::vector<int> indexes;
    for (const QString& f : fields)
        indexes.push_back(indexOf(f));
    QList<QStringList> out;
    out.reserve(qsizetype(rows.size()));
    for (const RowPtr& r : rows) {
        if (keep && !keep(Record(*q, *r)))
            continue;
        QStringList row;
        row.reserve(qsizetype(indexes.size()));
        // An unknown field gives an empty text in every row.
        for (int i : indexes)
            row << (i < 0 ? QString() : Value(valueOf(*r, i)).asString());
        out << std::move(row);
    }
    kept.rows = out;
    kept.version = version;
    return out;
}

void Dataset::refreshRows(const QVariantList& keys, kv::Progress& progress)
{
    d->requireActive();
    if (keys.isEmpty())
        return;
    // A few keys with a read key are read by key; otherwise every row is read under the progress.
    if (d->readsByKey(keys))
        refreshRows(keys);
    else
        readAll(progress);
}

void Dataset::refreshRows(const QVariantList& keys)
{
    d->requireActive();
    if (keys.isEmpty())
        return;
    // Too many keys, or no key to read them by, fall back to refresh().
    if (!d->readsByKey(keys)) {
        refresh();
        return;
    }
    checkBrowseMode();
    const int key = d->readKey();
    const ColumnInfo& keyColumn = d->columns[size_t(key)];
    // A query's rows are filtered in its derived table under the column's query name; a table's
    // under its field.
    const QString keyField = quoted(d->table.isEmpty() ? keyColumn.name : keyColumn.field);
    // The keys as values of the key column (a key given as text included).
    const QMetaType keyType = d->all.empty() ? QMetaType() : d->rawValue(*d->all.front(), key).metaType();
    QVariantList wanted;
    for (const QVariant& k : keys) {
        QVariant typed = k;
        if (keyType.isValid() && typed.metaType() != keyType && !typed.convert(keyType))
            typed = k;
        wanted << typed;
    }

    // The rows of the keys as they are now, a block of keys at a time.
    QHash<QString, QVariantList> now;
    QStringList asked;
    // Keys are read 32 at a time with marks KV_R0 to KV_R31.
    for (int from = 0; from < keys.size(); from += kBlockRows) {
        const int count = std::min(int(kBlockRows), int(keys.size()) - from);
        QStringList marks;
        for (int i = 0; i < count; ++i)
            marks << QStringLiteral(":KV_R%1").arg(i);
        // The select keeps the server filter and master links, so a row that no longer meets them
        // comes back missing and counts as gone.
        Statement st(*d->connection,
                     d->selectText(QStringLiteral("*"),
                                   QStringLiteral("%1 IN (%2)").arg(keyField, marks.join(QStringLiteral(", ")))));
        d->bindSelect(st);
        for (int i = 0; i < count; ++i) {
            st.bind(QStringLiteral("KV_R%1").arg(i), wanted[from + i]);
            asked << keyText({wanted[from + i]});
        }
        st.execute();
        while (st.next()) {
            QVariantList values = st.row();
            // A row with another number of columns means the select changed; the refresh stops
            // before any row is touched.
            if (values.size() != d->columnCount())
                throw DbError(QStringLiteral("De kolommen van %1 zijn veranderd.").arg(d->table));
            now.insert(keyText({values.at(key)}), std::move(values));
        }
    }

    // The rows read so far that hold the keys.
    QSet<QString> wantedKeys;
    for (const QVariant& k : std::as_const(wanted))
        wantedKeys.insert(keyText({k}));
    QHash<QString, Row*> read;
    // Rows read so far holding a wanted key, found by the key's text.
    for (const RowPtr& r : d->all) {
        QString k = keyText({d->rawValue(*r, key)});
        if (wantedKeys.contains(k))
            read.insert(std::move(k), r.get());
    }

    // Nothing changed (a note left as it was): the views keep what they show. Only values changed, each row
    // still shown or hidden as it was: the views show those rows again in their place.
    std::vector<std::pair<Row*, Row>> changedValues;
    bool moves = false;
    QSet<QString> seen;
    for (const QString& k : std::as_const(asked)) {
        // A key asked twice is weighed once.
        if (seen.contains(k))
            continue;
        seen.insert(k);
        Row* row = read.value(k);
        const auto fresh = now.constFind(k);
        if (fresh == now.cend()) {
            // A vanished row that was read means the rows shown must change.
            moves = moves || row;
        } else if (!row) {
            // A new row shows now only when the select has no rows left; otherwise it will come
            // with them.
            moves = moves || !d->more;
        } else {
            Row values(*fresh);
            values.pack();
            if (!d->sameValues(*row, values)) {
                // A changed row needs a reset only when the client filter now judges it
                // differently.
                moves = moves || (d->clientFilter && d->passes(*row) != d->passes(values));
                changedValues.emplace_back(row, std::move(values));
            }
        }
    }
    // Only values changed: rows are updated in place and the views repaint just those rows, with
    // no reset.
    if (!moves) {
        if (changedValues.empty())
            return;
        // The lookup indexes that are up to date lose the changing rows' entries and get them back afterwards.
        std::vector<Private::LookupIndex*> kept;
        for (auto it = d->lookupIndexes.begin(); it != d->lookupIndexes.end(); ++it) {
            if (it->version != d->dataVersion)
                continue;
            kept.push_back(&*it);
            // An entry is removed only when it still points to this row under its old key.
            for (const auto& [row, values] : changedValues) {
                const QString k = it->keyOf(*d, *row);
                if (it->rows.value(k) == row)
                    it->rows.remove(k);
            }
        }
        // Row objects are assigned in place, so all, view and bookmarks keep pointing to them.
        for (auto& [row, values] : changedValues)
            *row = std::move(values);
        d->rowsChanged();
        for (Private::LookupIndex* index : kept) {
            for (const auto& [row, values] : changedValues)
                index->add(index->keyOf(*d, *row), row);
            // Indexes that were current are declared current again after the rows changed.
            index->version = d->dataVersion;
        }
        if (d->notifying()) {
            for (const auto& [row, values] : changedValues) {
                // Hidden rows changed too but have no view row to repaint.
                const auto at = std::find_if(d->view.begin(), d->view.end(), [r = row](const RowPtr& v) { return v.get() == r; });
                if (at != d->view.end())
                    emit rowChanged(int(at - d->view.begin()));
            }
        }
        emit contentChanged();
        return;
    }

    // Rows appear, vanish or change visibility: the views get a full reset.
    const Bookmark mark = bookmark();
    const int oldRow = d->cur;
    if (d->notifying())
        emit aboutToReset();
    // The lookup indexes that are up to date lose the changing rows' entries and get them back afterwards.
    std::vector<Private::LookupIndex*> kept;
    for (auto it = d->lookupIndexes.begin(); it != d->lookupIndexes.end(); ++it) {
        if (it->version != d->dataVersion)
            continue;
        kept.push_back(&*it);
        for (Row* r : std::as_const(read)) {
            const QString k = it->keyOf(*d, *r);
            if (it->rows.value(k) == r)
                it->rows.remove(k);
        }
    }
    QSet<const Row*> gone;
    std::vector<const Row*> changed;
    for (const QString& k : std::as_const(asked)) {
        Row* row = read.value(k);
        const auto fresh = now.find(k);
        if (fresh == now.end()) {
            if (row)
                gone.insert(row);
        } else if (row) {
            *row = Row(*fresh);
            row->pack();
            changed.push_back(row);
        } else if (!d->more) {
            // Still to come from the select otherwise.
            auto added = std::make_shared<Row>(*fresh);
            added->pack();
            d->all.push_back(std::move(added));
            read.insert(k, d->all.back().get());
            changed.push_back(d->all.back().get());
        }
    }
    if (!gone.isEmpty())
        d->all.erase(std::remove_if(d->all.begin(), d->all.end(), [&](const RowPtr& r) { return gone.contains(r.get()); }),
                     d->all.end());
    d->view.clear();
    for (const RowPtr& r : d->all)
        if (d->passes(*r))
            d->view.push_back(r);
    d->rowsChanged();
    // An index holds every row, those a client filter hides too.
    for (Private::LookupIndex* index : kept) {
        for (const Row* r : changed)
            index->add(index->keyOf(*d, *r), r);
        index->version = d->dataVersion;
    }
    // The same row, read again in its place (a query's rows may have no key of their own).
    d->cur = -1;
    // The current row is found by its object, which also works for a query's rows without a key of
    // their own; a row that is gone is not searched.
    if (mark.isValid() && !gone.contains(static_cast<const Row*>(mark.m_row)))
        for (size_t i = 0; i < d->view.size() && d->cur < 0; ++i)
            if (d->view[i].get() == mark.m_row)
                d->cur = int(i);
    d->endReread(oldRow);
}

void Dataset::refresh()
{
    d->requireActive();
    // A pending edit is posted or cancelled before the rows are replaced.
    checkBrowseMode();
    const Bookmark mark = bookmark();
    const int oldRow = d->cur;
    if (d->notifying())
        emit aboutToReset();
    if (d->master)
        d->masterValues = d->masterValuesNow();
    d->fetchNotified();
    d->cur = -1;
    if (mark.isValid() && !d->keyIdx.empty()) {
        d->cur = d->rowOfKey(mark.m_key);
        // A current row beyond the first rows read is searched for among the rest of the select.
        if (d->cur < 0 && d->more) {
            d->fetchRest();
            d->cur = d->rowOfKey(mark.m_key);
        }
    }
    // Not found, but the old position is beyond the rows read: reading every row lets the clamp in
    // endReread land there. Old row 300 after a refresh of 256 rows reads the rest first.
    if (d->cur < 0 && oldRow >= int(d->view.size()))
        d->ensureAll();
    d->endReread(oldRow);
}

DatasetState Dataset::state() const { return d->state; }
bool Dataset::isEditing() const { return d->state == DatasetState::Edit || d->state == DatasetState::Insert; }
bool Dataset::isModified() const { return d->modified; }

int Dataset::fieldCount() const { return d->fieldCount(); }
int Dataset::fieldIndex(const QString& name) const { return d->indexOf(name); }
quint64 Dataset::fieldsVersion() const { return d->fieldsVersion; }
quint64 Dataset::readCount() const { return d->reads; }

Field Dataset::field(int index)
{
    // Field numbers cover data columns then extra fields.
    if (index < 0 || index >= d->fieldCount())
        throw DbError(QStringLiteral("Veldnummer %1 bestaat niet.").arg(index));
    return Field(this, index);
}

Field Dataset::fieldByName(const QString& name) { return Field(this, d->requireIndex(name)); }

QVariant Dataset::value(const QString& name) const
{
    const Row* row = d->current();
    return row ? d->valueOf(*row, d->requireIndex(name)) : QVariant();
}

const ColumnInfo& Dataset::fieldInfo(int index) const
{
    if (index < 0 || index >= d->fieldCount())
        throw DbError(QStringLiteral("Veldnummer %1 bestaat niet.").arg(index));
    // Data columns answer from the select's columns, extra fields from their own info.
    if (index < d->columnCount())
        return d->columns[size_t(index)];
    return d->extras[size_t(index - d->columnCount())].info;
}

FieldKind Dataset::fieldKind(int index) const
{
    if (index < d->columnCount())
        return FieldKind::Data;
    return d->extras[size_t(index - d->columnCount())].kind;
}

QString Dataset::fieldName(int index) const { return fieldInfo(index).name; }

// Labels are held by upper-case name, so any spelling of the field finds them.
void Dataset::setDisplayLabel(const QString& field, const QString& label) { d->labels.insert(field.toUpper(), label); }

// A field without a label shows its name.
QString Dataset::displayLabel(int index) const
{
    const QString name = fieldName(index);
    return d->labels.value(name.toUpper(), name);
}

void Dataset::setFieldVisible(const QString& field, bool visible)
{
    if (visible)
        d->hidden.remove(field.toUpper());
    else
        d->hidden.insert(field.toUpper());
    // An open dataset with notifications on tells views to rebuild their columns.
    if (d->active && d->notifying()) {
        emit aboutToReset();
        emit resetDone();
    }
}

bool Dataset::isFieldVisible(int index) const { return !d->hidden.contains(fieldName(index).toUpper()); }

// --- Navigation ---

void Dataset::first()
{
    // The rest of the rows is not read; eof is true only for an empty view.
    d->requireActive();
    checkBrowseMode();
    d->moveTo(0);
    d->bof = true;
    d->eof = d->view.empty();
}

void Dataset::last()
{
    // Reads every row so the last one is truly the last.
    d->requireActive();
    checkBrowseMode();
    d->ensureAll();
    d->moveTo(int(d->view.size()) - 1);
    d->eof = true;
    d->bof = d->view.empty();
}

void Dataset::next() { moveBy(1); }
void Dataset::prior() { moveBy(-1); }

int Dataset::moveBy(int distance)
{
    d->requireActive();
    checkBrowseMode();
    // Moving forward reads every row first, so eof tells the real end.
    if (distance > 0)
        d->ensureAll();
    if (d->view.empty()) {
        d->bof = d->eof = true;
        return 0;
    }
    const int from = d->cur;
    // Example with 5 rows at row 3: moveBy(4) aims at 7, lands on 4, sets eof and returns 1; at
    // row 4, moveBy(1) stays, sets eof and returns 0.
    const long target = long(from) + distance;
    const int to = int(std::clamp<long>(target, 0, long(d->view.size()) - 1));
    d->bof = distance < 0 && target < 0;
    d->eof = distance > 0 && target >= long(d->view.size());
    // A move that cannot go further reports 0 and leaves bof or eof set.
    if (distance != 0 && to == from)
        return 0;
    d->moveTo(to);
    if (distance > 0)
        d->bof = false;
    if (distance < 0)
        d->eof = false;
    return to - from;
}

// 0 when no row is current.
int Dataset::recNo() const { return d->cur + 1; }

void Dataset::setRecNo(int recNo)
{
    d->requireActive();
    checkBrowseMode();
    // The rest of the rows is read only for a number beyond those read.
    if (recNo > int(d->view.size()))
        d->ensureAll();
    if (d->view.empty())
        return;
    // Numbers outside the view are clamped to the first or last row.
    d->moveTo(recNo - 1);
    d->bof = d->eof = false;
}

int Dataset::recordCount() const
{
    // Reads every row first, so the count covers the whole select (shown rows only).
    d->ensureAllForRead();
    return int(d->view.size());
}
bool Dataset::bof() const { return d->bof; }
bool Dataset::eof() const { return d->eof; }
bool Dataset::isEmpty() const { return d->view.empty(); }

bool Dataset::locate(const QStringList& fields, const QVariantList& values, LocateOptions options)
{
    d->requireActive();
    if (fields.size() != values.size())
        throw DbError(QStringLiteral("Zoeken: aantal velden en waarden verschillen."));
    checkBrowseMode();
    // The search needs every row; unknown field names throw before it starts.
    d->ensureAll();
    std::vector<int> cols;
    for (const QString& f : fields)
        cols.push_back(d->requireIndex(f));
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;

    auto matches = [&](const Row& row) {
        for (size_t i = 0; i < cols.size(); ++i) {
            const QVariant have = d->valueOf(row, cols[i]);
            const QVariant& want = values[int(i)];
            // A null matches only a null.
            if (have.isNull() || want.isNull()) {
                if (have.isNull() != want.isNull())
                    return false;
                continue;
            }
            const ColumnType type = fieldInfo(cols[i]).type;
            // Numeric fields compare as numbers unless the wanted value is text; then both are
            // compared as text.
            if (isNumericType(type) && want.typeId() != QMetaType::QString) {
                if (have.toDouble() != want.toDouble())
                    return false;
                continue;
            }
            const QString h = have.toString();
            const QString w = want.toString();
            // partialKey compares only the start, so "Jan" finds "Jansen".
            if (options.partialKey ? !h.startsWith(w, cs) : h.compare(w, cs) != 0)
                return false;
        }
        return true;
    };
    // The first matching shown row from the top wins; hidden rows are not searched.
    for (size_t i = 0; i < d->view.size(); ++i) {
        if (matches(*d->view[i])) {
            d->moveTo(int(i));
            d->bof = d->eof = false;
            return true;
        }
    }
    return false;
}

Bookmark Dataset::bookmark() const
{
    Bookmark b;
    const Row* row = d->current();
    // No current row gives an invalid bookmark.
    if (!row)
        return b;
    b.m_valid = true;
    b.m_row = row;
    // The key is taken as well, so the row can be found again after its object is replaced.
    b.m_key = d->keyValues(*row);
    return b;
}

bool Dataset::gotoBookmark(const Bookmark& bookmark)
{
    d->requireActive();
    if (!bookmark.isValid())
        return false;
    checkBrowseMode();
    d->ensureAll();
    int found = -1;
    // A row read anew may reuse the memory of a row that is gone: the key must agree too.
    for (size_t i = 0; i < d->view.size() && found < 0; ++i)
        if (d->view[i].get() == bookmark.m_row && (d->keyIdx.empty() || d->keyValues(*d->view[i]) == bookmark.m_key))
            found = int(i);
    // A row read anew is found by its key alone.
    if (found < 0 && !d->keyIdx.empty()) {
        for (size_t i = 0; i < d->view.size() && found < 0; ++i)
            if (d->keyValues(*d->view[i]) == bookmark.m_key)
                found = int(i);
    }
    if (found < 0)
        return false;
    d->moveTo(found);
    d->bof = d->eof = false;
    return true;
}

QVariant Dataset::rowValue(int row, int fieldIndex) const
{
    // Rows are read further only for an index beyond those read so far.
    if (row >= int(d->view.size()))
        d->ensureAllForRead();
    // An index outside the shown rows reads as null.
    if (row < 0 || row >= int(d->view.size()))
        return {};
    return d->valueOf(*d->view[size_t(row)], fieldIndex);
}

std::optional<Record> Dataset::findAmongAll(const RowPredicate& match) const
{
    // Searches every row read, rows hidden by the client filter included.
    d->ensureAllForRead();
    for (const RowPtr& r : d->all) {
        const Record record(*this, *r);
        if (match(record))
            return record;
    }
    return std::nullopt;
}

Record Dataset::record(int row) const
{
    if (row >= int(d->view.size()))
        d->ensureAllForRead();
    // Unlike rowValue, an index outside the shown rows throws.
    if (row < 0 || row >= int(d->view.size()))
        throw DbError(QStringLiteral("Rij %1 bestaat niet.").arg(row));
    return Record(*this, *d->view[size_t(row)]);
}

// --- Editing ---

bool Dataset::insert() { return d->beginInsert(false); }
// append() adds at the end; insert() above places the new row before the current one.
bool Dataset::append() { return d->beginInsert(true); }

bool Dataset::edit()
{
    d->requireActive();
    // An edit or insert in progress is simply continued.
    if (isEditing())
        return true;
    d->ensureAll();
    // An empty dataset starts a new row instead.
    if (d->view.empty())
        return append();
    if (!canModify())
        throw DbError(QStringLiteral("Deze gegevens kunnen niet worden gewijzigd."));
    d->requireKeys();
    if (!d->run(d->events.beforeEdit))
        return false;

    // Lock the row at once; another workstation's pending change fails here with a lock conflict.
    Row& row = *d->current();
    // The row is read whole first, since the lock reads back every writable column.
    d->readWhole(row);
    try {
        // SELECT … WITH LOCK locks the row in the write transaction and returns its committed
        // values.
        if (!d->lockStmt)
            d->lockStmt = std::make_unique<Statement>(
                *d->connection, QStringLiteral("SELECT %1 FROM %2 WHERE %3 WITH LOCK")
                                    .arg(d->returningList(), d->writeTable, d->keyWhere()),
                d->writeTx);
        d->bindKeys(*d->lockStmt, d->keyValues(row));
        d->lockStmt->execute();
        const bool found = d->lockStmt->next();
        if (found) {
            // The values another user committed meanwhile replace what was shown.
            d->takeReturned(*d->lockStmt, row);
            d->rowsChanged();
        }
        d->lockStmt->close();
        // No row under the key means it was deleted.
        if (!found)
            throw DbError(QStringLiteral("Het record bestaat niet meer; het is door een andere gebruiker verwijderd."));
    } catch (DbError& e) {
        d->annotate(e);
        throw;
    }
    d->locked = true;
    // saved is taken after the lock read, so cancel restores the row as now committed.
    d->saved = row;
    d->assigned.assign(d->columns.size(), false);
    d->typed.clear();
    d->unreadTyped.clear();
    d->modified = false;
    d->setState(DatasetState::Edit);
    d->emitRowChanged();
    d->run(d->events.afterEdit);
    return true;
}

bool Dataset::post()
{
    d->requireActive();
    if (!isEditing())
        return true;
    // A row being dropped by cancel is never posted, even when a view moving meanwhile asks for
    // it.
    if (d->cancelling)
        return false;
    // updateRecord lets views push text still in an editor into the row before it is written.
    emit updateRecord();
    if (!d->run(d->events.beforePost))
        return false;
    // Texts holding characters the database cannot store stop the post before any SQL runs.
    d->refuseUnstorableTypedText();

    Row& row = *d->current();
    const int n = d->columnCount();
    try {
        if (d->state == DatasetState::Insert) {
            row.unpack();
            // The last insert is reused when the same columns are set as before, as for rows added
            // in a run.
            bool same = d->lastInsert.statement && d->lastInsertColumns.size() == size_t(n);
            for (int i = 0; same && i < n; ++i)
                same = d->lastInsertColumns[size_t(i)] == (d->writable[size_t(i)] && d->assigned[size_t(i)]);
            if (!same) {
                // One character per column, '1' for a column set: of four columns with 0 and 2
                // set, "1010".
                QString signature(n, QLatin1Char('0'));
                d->lastInsertColumns.assign(size_t(n), false);
                for (int i = 0; i < n; ++i) {
                    if (d->writable[size_t(i)] && d->assigned[size_t(i)]) {
                        signature[i] = QLatin1Char('1');
                        d->lastInsertColumns[size_t(i)] = true;
                    }
                }
                Private::PreparedInsert& prepared = d->insertCache[signature];
                if (!prepared.statement) {
                    // The key and every column left unset (defaults, triggers) come back through RETURNING.
                    QStringList cols, vals, back;
                    for (int i = 0; i < n; ++i) {
                        if (!d->writable[size_t(i)])
                            continue;
                        const bool isKey = std::find(d->keyIdx.begin(), d->keyIdx.end(), i) != d->keyIdx.end();
                        if (signature[i] == QLatin1Char('1')) {
                            cols << quoted(d->columns[size_t(i)].field);
                            vals << QLatin1Char(':') + d->valueParams[size_t(i)];
                        }
                        // Columns left unset and the key columns come back through RETURNING, so
                        // defaults, trigger values and generated keys show.
                        if (signature[i] != QLatin1Char('1') || isKey) {
                            back << quoted(d->columns[size_t(i)].field);
                            prepared.returned.push_back(i);
                        }
                    }
                    // With no column set the table's defaults fill the whole row.
                    QString text = cols.isEmpty()
                        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(d->writeTable)
                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(d->writeTable, cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", ")));
                    if (!back.isEmpty())
                        text += QStringLiteral(" RETURNING ") + back.join(QStringLiteral(", "));
                    try {
                        prepared.statement = std::make_shared<Statement>(*d->connection, text, d->writeTx);
                    } catch (...) {
                        // A failed prepare leaves no empty cache entry and no last insert behind.
                        d->insertCache.remove(signature);
                        d->lastInsert = {};
                        throw;
                    }
                }
                d->lastInsert = prepared;
            }
            const Private::PreparedInsert& prepared = d->lastInsert;
            Statement& st = *prepared.statement;
            for (int i = 0; i < n; ++i)
                if (d->lastInsertColumns[size_t(i)])
                    st.bind(d->valueParams[size_t(i)], row.loose(i));
            st.execute();
            // Returned values go into the row's columns in RETURNING's order.
            for (size_t r = 0; r < prepared.returned.size(); ++r)
                row.loose(prepared.returned[r]) = st.value(int(r)).variant();
            st.close();
        } else if (d->modified) {
            d->requireKeys();
            QString signature(n, QLatin1Char('0'));
            QStringList sets;
            for (int i = 0; i < n; ++i) {
                // Only columns whose value differs from the saved row are set; unchanged columns
                // leave what others wrote.
                if (d->writable[size_t(i)] && !sameValue(row.value(i), d->saved.value(i))) {
                    signature[i] = QLatin1Char('1');
                    sets << QStringLiteral("%1 = :%2").arg(quoted(d->columns[size_t(i)].field), d->valueParams[size_t(i)]);
                }
            }
            if (!sets.isEmpty()) {
                // Updates are cached by the set of changed columns.
                std::shared_ptr<Statement>& st = d->updateCache[signature];
                if (!st)
                    st = std::make_shared<Statement>(
                        *d->connection, QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                                            .arg(d->writeTable, sets.join(QStringLiteral(", ")), d->keyWhere(),
                                                 d->returningList()),
                        d->writeTx);
                for (int i = 0; i < n; ++i)
                    if (signature[i] == QLatin1Char('1'))
                        st->bind(d->valueParams[size_t(i)], row.value(i));
                // The key comes from saved, so an edited key field still finds the row.
                d->bindKeys(*st, d->keyValues(d->saved));
                st->execute();
                // No row changed means it was deleted since it was locked.
                const bool updated = st->rowsAffected() > 0;
                if (updated)
                    d->takeReturned(*st, row);
                st->close();
                if (!updated)
                    throw DbError(
                        QStringLiteral("Het record bestaat niet meer; het is door een andere gebruiker verwijderd."));
            }
        }
        if (d->autoCommit)
            d->commitWrites();
    } catch (DbError& e) {
        d->annotate(e);
        throw;
    }

    // From here the write succeeded: the edit ends and the row is packed again.
    d->locked = false;
    d->saved.clear();
    d->modified = false;
    row.pack();
    d->setState(DatasetState::Browse);
    // A row the client filter now rejects is hidden but stays in all.
    if (!d->passes(row)) {
        d->removeCurrentRow(true);
        d->scrolled();
    } else {
        d->emitRowChanged();
    }
    emit contentChanged();
    d->run(d->events.afterPost);
    return true;
}

bool Dataset::cancel()
{
    d->requireActive();
    if (d->state == DatasetState::Insert) {
        {
            // cancelling stays set while the row is removed, so views that move meanwhile do not
            // post it.
            const QScopedValueRollback dropping(d->cancelling, true);
            d->removeCurrentRow();
        }
        d->setState(DatasetState::Browse);
        d->modified = false;
        d->scrolled();
    } else if (d->state == DatasetState::Edit) {
        *d->current() = d->saved;
        // The saved values return, so the row's values changed for every cache.
        d->rowsChanged();
        d->current()->pack();
        d->saved.clear();
        d->modified = false;
        d->setState(DatasetState::Browse);
        d->emitRowChanged();
        // Without auto-commit the lock remains until the caller commits.
        d->releaseLock();
    } else {
        return true;
    }
    d->run(d->events.afterCancel);
    return true;
}

bool Dataset::remove()
{
    d->requireActive();
    // A new row not yet posted is simply dropped.
    if (d->state == DatasetState::Insert)
        return cancel();
    d->ensureAll();
    d->requireRow();
    if (!canModify())
        throw DbError(QStringLiteral("Deze gegevens kunnen niet worden gewijzigd."));
    d->requireKeys();
    if (!d->run(d->events.beforeDelete))
        return false;
    // An edit in progress is undone without a commit; the delete follows in the same write
    // transaction.
    if (d->state == DatasetState::Edit) {
        *d->current() = d->saved;
        d->rowsChanged();
        d->saved.clear();
        d->modified = false;
        d->setState(DatasetState::Browse);
        d->locked = false;
    }
    try {
        if (!d->removeStmt)
            d->removeStmt = std::make_unique<Statement>(
                *d->connection, QStringLiteral("DELETE FROM %1 WHERE %2").arg(d->writeTable, d->keyWhere()), d->writeTx);
        // The row is deleted by its key as it stands now.
        d->bindKeys(*d->removeStmt, d->keyValues(*d->current()));
        d->removeStmt->execute();
        if (d->autoCommit)
            d->commitWrites();
    } catch (DbError& e) {
        d->annotate(e);
        throw;
    }
    // The row leaves the view and all only after the delete succeeded.
    d->removeCurrentRow();
    emit contentChanged();
    d->run(d->events.afterDelete);
    d->scrolled();
    return true;
}

void Dataset::refuseUnstorableTypedText()
{
    // Collects the typed texts, with updateRecord first, then refuses any that cannot be stored.
    refuseUnstorableText(typedTexts());
}

QList<TypedText> Dataset::typedTexts()
{
    // Outside an edit there are no typed texts.
    if (!d->active || !isEditing())
        return {};
    emit updateRecord();
    return d->typedTexts();
}

void Dataset::checkBrowseMode()
{
    // Nothing happens while closed, browsing or dropping a new row.
    if (!d->active || !isEditing() || d->cancelling)
        return;
    emit updateRecord();
    // A modified row is posted; an untouched one, including a new row with only defaults, is
    // cancelled.
    if (d->modified)
        post();
    else
        cancel();
}

void Dataset::disableControls()
{
    // The rows, hidden fields and open state are captured at the first disable only.
    if (d->disableCount++ == 0) {
        d->viewWhenDisabled = d->view;
        d->hiddenWhenDisabled = d->hidden;
        d->activeWhenDisabled = d->active;
    }
}

void Dataset::enableControls()
{
    if (d->disableCount == 0)
        return;
    if (--d->disableCount == 0) {
        // Views may keep their rows when the open state, the shown row objects and the hidden
        // fields are as they were.
        d->resetKeepsRows = d->active == d->activeWhenDisabled && d->view == d->viewWhenDisabled
                            && d->hidden == d->hiddenWhenDisabled;
        d->viewWhenDisabled.clear();
        // The flag is cleared once the signals have run, even when a listener throws.
        const auto done = qScopeGuard([this] { d->resetKeepsRows = false; });
        emit aboutToReset();
        emit resetDone();
        emit currentRowChanged(d->cur);
    }
}

bool Dataset::controlsDisabled() const { return d->disableCount > 0; }

bool Dataset::resetKeepsRows() const { return d->resetKeepsRows; }

} // namespace kv::db
