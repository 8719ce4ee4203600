/*
 * Prepares, binds, runs and reads Firebird statements through the OO API. The constructor rewrites
 * ":NAME" placeholders into "?", prepares the text in the connection's main or a given
 * transaction, and describes the output columns once. bind stores values by name. execute converts
 * them per described input type into a freshly built input message, refusing numbers and texts
 * that cannot fit, then either opens a cursor or runs the statement and decodes a returned row.
 * next fetches rows into the shared output buffer and keeps the exact scaled integer of NUMERIC
 * columns for Value::asMoney.
 */
#include "platform/db/statement.h"
#include "platform/varianttypes.h"

#include "platform/db/fbinternal.h"
#include "platform/text/cp1252.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv::db {

using namespace Firebird;

namespace {

Q_LOGGING_CATEGORY(lcText, "kv.db.text")

constexpr unsigned kCharsetNone = 0;
// Charset id whose texts are raw bytes: such columns read as QByteArray, and their padding is NUL
// rather than blank.
constexpr unsigned kCharsetOctets = 1;
// The longest text a bound VARCHAR carries, in bytes.
constexpr qsizetype kMaxVaryingBytes = 32765;

// These two rules decide where a placeholder name and a block word start and end: a letter or
// underscore first, then letters, digits, "_" or "$".
bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Replaces ":NAME" placeholders by '?' outside quotes and comments. placeholders gets, per '?', the index of its name.
// Statements that define stored code (CREATE, ALTER, ...) keep their ":variables"; so does the body of an EXECUTE BLOCK.
QString parseParameters(const QString& sql, QStringList& names, std::vector<int>& placeholders)
{
    static const QRegularExpression ddl(
        QStringLiteral("^\\s*(CREATE|ALTER|RECREATE|DROP|DECLARE|GRANT|REVOKE|COMMENT|SET\\s+TERM)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression block(QStringLiteral("^\\s*EXECUTE\\s+BLOCK\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    // DDL comes back unchanged, so names and placeholders stay empty for it.
    if (ddl.match(sql).hasMatch())
        return sql;
    // In an EXECUTE BLOCK only the part before AS, the input parameter list, is rewritten.
    const bool isBlock = block.match(sql).hasMatch();

    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        // Comments and quoted text are copied unchanged, so a ":x" inside them is not a
        // placeholder.
        if (c == u'-' && next == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == u'/' && next == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
            continue;
        }
        // Inside a block each whole word is copied as it is. The first word AS ends the rewriting,
        // and the rest, the body with its own ":vars", is appended verbatim.
        if (isBlock && isNameStart(c) && (i == 0 || !isNameChar(sql.at(i - 1)))) {
            qsizetype j = i;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            const QStringView word = QStringView(sql).mid(i, j - i);
            out += word;
            i = j;
            if (word.compare(u"AS", Qt::CaseInsensitive) == 0) {
                out += QStringView(sql).mid(i);
                break;
            }
            continue;
        }
        // A ":" right after another ":" is not a placeholder. Names compare case-insensitively, so
        // "WHERE A = :x OR B = :X AND C = :y" gives names [x, y] and placeholders [0, 0, 1]: one
        // value serves both.
        if (c == u':' && isNameStart(next) && (i == 0 || sql.at(i - 1) != u':')) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype index = -1;
            for (qsizetype k = 0; k < names.size(); ++k) {
                if (names.at(k).compare(name, Qt::CaseInsensitive) == 0) {
                    index = k;
                    break;
                }
            }
            if (index < 0) {
                names << name;
                index = names.size() - 1;
            }
            placeholders.push_back(int(index));
            out += u'?';
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// n of 0 or less gives 1; up to 18 the result fits in qint64.
qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Rounds half away from zero after cutting off the noise below 15 significant digits.
double roundScaled(double v)
{
    // E.g. 1.005 × 100 is 100.49999999999999 as a double. Written with 15 digits it becomes 100.5,
    // which rounds to 101.
    return std::round(QString::number(v, 'g', 15).toDouble());
}

enum class Scaled { Ok, NotANumber, OutOfRange };

// A decimal text ("-12.345", "1e25") scaled exactly, without the detour through a double that loses the last
// digits of large values. Rounds half away from zero. NotANumber for any other text.
Scaled scaledText(const QString& text, int decimals, qint64& out)
{
    // Sign, integer digits, optional fraction, optional exponent of up to four digits. At least
    // one digit is required, so "." or "-" alone is NotANumber.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,4}))?\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch() || m.capturedLength(2) + m.capturedLength(3) == 0)
        return Scaled::NotANumber;
    QString digits = m.captured(2) + m.captured(3);
    // shift is how many zeros the digit string still needs. "12.345" with 2 decimals gives digits
    // "12345" and shift 2 − 3 = −1. "1e3" with 2 decimals gives shift 2 − 0 + 3 = 5.
    int shift = decimals - int(m.capturedLength(3)) + (m.capturedLength(4) ? m.captured(4).toInt() : 0);
    const bool negative = m.captured(1) == QLatin1String("-");
    // Digits beyond the scale: rounded off.
    bool roundUp = false;
    // A negative shift cuts that many trailing digits and rounds up when the first cut digit is 5
    // or more. "12345" with shift −1 keeps "1234" and becomes 1235, i.e. 12.35. ".5" with 0
    // decimals keeps nothing and rounds up to 1.
    if (shift < 0) {
        const qsizetype keep = digits.size() + shift;
        roundUp = keep >= 0 && keep < digits.size() && digits.at(keep) >= QLatin1Char('5');
        digits = keep > 0 ? digits.left(keep) : QString();
        shift = 0;
    }
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    // The limit is 2^63 − 1 for a positive value and 2^63 for a negative one. The 128-bit
    // accumulator is checked after each step, so it cannot overflow before the check fires.
    const unsigned __int128 limit = negative ? (unsigned __int128)1 << 63 : ((unsigned __int128)1 << 63) - 1;
    unsigned __int128 v = 0;
    for (const QChar c : digits) {
        v = v * 10 + unsigned(c.unicode() - '0');
        if (v > limit)
            return Scaled::OutOfRange;
    }
    // Zeros are appended one at a time with a check each, and none once v is 0. A large exponent
    // therefore stops at the first overflow.
    for (int i = 0; i < shift && v != 0; ++i) {
        v *= 10;
        if (v > limit)
            return Scaled::OutOfRange;
    }
    if (roundUp && ++v > limit)
        return Scaled::OutOfRange;
    // Negating through __int128 lets −2^63 come out exactly.
    out = negative ? qint64(-(__int128)v) : qint64(v);
    return Scaled::Ok;
}

// The value scaled to 10^-scale as an integer. A value whose scaled form does not fit in 64 bits is out of
// range: the engine's own check never sees it, so it is refused here.
Scaled scaledValue(const QVariant& v, int decimals, qint64& out)
{
    if (v.typeId() == QMetaType::Bool) {
        // true with 2 decimals scales to 100.
        out = v.toBool() ? pow10(decimals) : 0;
        return Scaled::Ok;
    }
    // Integers are multiplied exactly. Unsigned values above the qint64 maximum, and products that
    // overflow, are out of range.
    if (kv::isIntegralVariant(v)) {
        if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return Scaled::OutOfRange;
        if (v.typeId() == QMetaType::ULong && quint64(v.value<ulong>()) > quint64(std::numeric_limits<qint64>::max()))
            return Scaled::OutOfRange;
        return __builtin_mul_overflow(v.toLongLong(), pow10(decimals), &out) ? Scaled::OutOfRange : Scaled::Ok;
    }
    bool ok = true;
    double d = 0;
    if (v.typeId() == QMetaType::QString) {
        const Scaled exact = scaledText(v.toString(), decimals, out);
        if (exact != Scaled::NotANumber)
            return exact;
        d = v.toString().trimmed().toDouble(&ok);
    } else if (v.canConvert<double>()) {
        d = v.toDouble(&ok);
    } else {
        ok = false;
    }
    if (!ok || std::isnan(d))
        return Scaled::NotANumber;
    // An infinite value skips the rounding and fails the range check below. NaN was refused just
    // before.
    const double scaled = std::isfinite(d) ? roundScaled(d * double(pow10(decimals))) : d;
    // 2^63 itself does not fit either.
    if (!(std::fabs(scaled) < 9223372036854775808.0))
        return Scaled::OutOfRange;
    // The double already holds a whole number inside the range, so the cast only changes its type.
    out = qint64(scaled);
    return Scaled::Ok;
}

// What the engine says of a number that does not fit its column, in Dutch.
DbError numericOverflow(const QVariant& value, const QString& parameter)
{
    // Text is shown trimmed, as typed; other values use their QVariant string form.
    const QString shown = value.typeId() == QMetaType::QString ? value.toString().trimmed() : value.toString();
    // The gds codes and SQL code match what the engine reports, so callers can test this error
    // with hasCode like the engine's own.
    DbError e(QStringLiteral("Het getal %1 is te groot voor het veld %2 (numerieke overloop).").arg(shown, parameter),
              {isc_arith_except, isc_numeric_out_of_range}, -802);
    return e;
}

// A negative scale on an integer storage type marks NUMERIC/DECIMAL. BLOB sub-type 1 is text.
ColumnType columnType(unsigned type, int scale, int subType)
{
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
        return scale < 0 ? ColumnType::Numeric : ColumnType::Integer;
    case SQL_INT64:
        return scale < 0 ? ColumnType::Numeric : ColumnType::BigInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return ColumnType::Float;
    case SQL_TEXT:
    case SQL_VARYING:
        return ColumnType::Text;
    case SQL_TYPE_DATE:
        return ColumnType::Date;
    case SQL_TYPE_TIME:
        return ColumnType::Time;
    case SQL_TIMESTAMP:
        return ColumnType::Timestamp;
    case SQL_BLOB:
        return subType == 1 ? ColumnType::TextBlob : ColumnType::Blob;
    case SQL_BOOLEAN:
        return ColumnType::Boolean;
    default:
        return ColumnType::Other;
    }
}

// The most bytes one character takes, compared on the low byte of the charset id only. It turns a
// text column's byte length into characters; the other listed ids count 2, all the rest 1.
int bytesPerChar(unsigned charset)
{
    switch (charset & 0xFF) {
    case 3: // UNICODE_FSS
        return 3;
    case 4: // UTF8
        return 4;
    case 5:
    case 6:
    case 8:
    case 44:
    case 56:
    case 57:
    case 64:
    case 67:
    case 68:
    case 69:
        return 2;
    default:
        return 1;
    }
}

ISC_DATE encodeDate(const QDate& d)
{
    return fb::util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
}

ISC_TIME encodeTime(const QTime& t)
{
    // Time fractions are in ten-thousandths of a second: milliseconds are multiplied by 10 here
    // and divided by 10 when decoding, which drops the finest digit.
    return fb::util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                  unsigned(t.msec()) * 10);
}

QDate decodeDate(ISC_DATE v)
{
    unsigned y = 0, m = 0, d = 0;
    fb::util()->decodeDate(v, &y, &m, &d);
    return QDate(int(y), int(m), int(d));
}

QTime decodeTime(ISC_TIME v)
{
    unsigned h = 0, m = 0, s = 0, f = 0;
    fb::util()->decodeTime(v, &h, &m, &s, &f);
    return QTime(int(h), int(m), int(s), int(f / 10));
}

} // namespace

// Per-statement state shared by Statement's methods: the parsed placeholders and their values, the
// prepared handle with its input and output metadata, the open cursor with the transaction it was
// opened in, and the current decoded row.
struct Statement::Private
{
    Connection::Private* conn = nullptr;
    Transaction* tx = nullptr; // null: the connection's main transaction
    QString sql;
    QStringList names;
    std::vector<int> placeholders;
    QVariantList values;

    IStatement* stmt = nullptr;
    IMessageMetadata* inMeta = nullptr;
    IMessageMetadata* outMeta = nullptr;
    unsigned type = 0;
    std::vector<unsigned char> outBuf;
    IResultSet* cursor = nullptr;
    // The transaction the cursor was opened in; next reads each row's blobs in it.
    Transaction::Private* cursorTx = nullptr;

    std::vector<ColumnInfo> columns;
    // Where and how each output column sits in outBuf, read once from outMeta.
    struct OutColumn
    {
        unsigned nullOffset = 0;
        unsigned offset = 0;
        unsigned type = 0;
        unsigned length = 0;
        unsigned charset = 0;
        int subType = 0;
        int scale = 0;
    };
    std::vector<OutColumn> outColumns;
    std::unique_ptr<fb::Status> fetchStatus; // one for all rows of a fetch loop
    QVariantList row;
    // Per column of the row: the exact scaled integer of a NUMERIC, else 0.
    QList<qint64> scaledRow;
    // True only after a row was decoded; value and row return nothing otherwise.
    bool hasRow = false;
    // Stays −1 for selects, and whenever the count could not be read.
    int affected = -1;
    // Texts of the last execute that are longer than their column: placeholder and length in bytes.
    struct Overlong
    {
        unsigned index = 0;
        qsizetype bytes = 0;
        unsigned room = 0;
    };
    // Filled by buildInput. execute uses it to name the columns when the engine reports a
    // truncation.
    std::vector<Overlong> overlong;

    Transaction::Private* transaction() const
    {
        // conn is null once the connection let go of this statement through invalidateStatement.
        if (!conn)
            fb::fail(QStringLiteral("Geen verbinding met de database."));
        return tx ? tx->d_func() : conn->main->d_func();
    }
    void releaseHandles();
    void closeCursor();
    void describe(fb::Status& st);
    IMessageMetadata* buildInput(fb::Status& st, ITransaction* tra, std::vector<unsigned char>& buffer);
    void writeBlob(fb::Status& st, ITransaction* tra, ISC_QUAD* id, const QByteArray& bytes);
    QByteArray readBlob(fb::Status& st, ITransaction* tra, ISC_QUAD id);
    void decodeRow(fb::Status& st, ITransaction* tra);
    QString fieldName(unsigned index) const;
    DbError tooLong(const DbError& engine) const;
    // Text bound as Windows-1252: what the code page lacks goes in as '?', said in the log by column.
    QByteArray encodeText(unsigned index, const QString& text) const;
};

// Called by the connection. Without forget only the handles go. With forget, conn is cleared as
// well, so later calls fail with the no-connection error and the destructor leaves the
// connection's list alone.
void invalidateStatement(Statement::Private* s, bool forget)
{
    s->releaseHandles();
    if (forget)
        s->conn = nullptr;
}

void Statement::Private::closeCursor()
{
    if (!cursor)
        return;
    // Uses a status that does not throw, so this can run in cleanup paths. A successful close lets
    // go of the cursor itself; a failed one falls back to release, so the cursor is let go either
    // way.
    CheckStatusWrapper st(fb::master()->getStatus());
    cursor->close(&st);
    if (st.getState() & IStatus::STATE_ERRORS)
        cursor->release();
    st.dispose();
    cursor = nullptr;
    cursorTx = nullptr;
}

void Statement::Private::releaseHandles()
{
    closeCursor();
    if (inMeta) {
        inMeta->release();
        inMeta = nullptr;
    }
    if (outMeta) {
        outMeta->release();
        outMeta = nullptr;
    }
    if (stmt) {
        // The same close-or-release pattern as for the cursor, with free for the prepared
        // statement.
        CheckStatusWrapper st(fb::master()->getStatus());
        stmt->free(&st);
        if (st.getState() & IStatus::STATE_ERRORS)
            stmt->release();
        st.dispose();
        stmt = nullptr;
    }
    hasRow = false;
}

void Statement::Private::describe(fb::Status& st)
{
    // Reads the statement type and both metadata, then sizes outBuf to the output message. For
    // each column it records offsets and type in outColumns for decodeRow, plus the caller-facing
    // ColumnInfo.
    type = stmt->getType(&st);
    inMeta = stmt->getInputMetadata(&st);
    outMeta = stmt->getOutputMetadata(&st);
    const unsigned count = outMeta->getCount(&st);
    outBuf.assign(outMeta->getMessageLength(&st), 0);
    columns.clear();
    columns.reserve(count);
    outColumns.assign(count, OutColumn());
    for (unsigned i = 0; i < count; ++i) {
        OutColumn& o = outColumns[i];
        o.nullOffset = outMeta->getNullOffset(&st, i);
        o.offset = outMeta->getOffset(&st, i);
        // The low bit of a type is the nullable flag; it is masked off so the switches see the
        // base type.
        o.type = outMeta->getType(&st, i) & ~1u;
        o.length = outMeta->getLength(&st, i);
        o.charset = outMeta->getCharSet(&st, i);
        o.subType = outMeta->getSubType(&st, i);
        o.scale = outMeta->getScale(&st, i);
        ColumnInfo c;
        c.name = QString::fromUtf8(outMeta->getAlias(&st, i)).trimmed().toUpper();
        c.relation = QString::fromUtf8(outMeta->getRelation(&st, i)).trimmed();
        c.field = QString::fromUtf8(outMeta->getField(&st, i)).trimmed();
        const unsigned t = outMeta->getType(&st, i) & ~1u;
        // ColumnInfo.scale counts decimals, the negative of the engine's scale: NUMERIC(9,2) has
        // engine scale −2 and 2 decimals.
        c.scale = -outMeta->getScale(&st, i);
        c.type = columnType(t, outMeta->getScale(&st, i), outMeta->getSubType(&st, i));
        if (t == SQL_TEXT || t == SQL_VARYING)
            c.length = int(outMeta->getLength(&st, i)) / bytesPerChar(outMeta->getCharSet(&st, i));
        c.nullable = outMeta->isNullable(&st, i);
        c.fixedChar = t == SQL_TEXT;
        columns.push_back(c);
    }
}

// Writes the bytes in 32 KiB segments into a new blob whose id goes to *id; empty bytes give an
// empty blob. On any error the blob is cancelled with a non-throwing status, and the original
// error is rethrown.
void Statement::Private::writeBlob(fb::Status& st, ITransaction* tra, ISC_QUAD* id, const QByteArray& bytes)
{
    IBlob* blob = conn->att->createBlob(&st, tra, id, 0, nullptr);
    try {
        constexpr qsizetype chunk = 32 * 1024;
        for (qsizetype pos = 0; pos < bytes.size(); pos += chunk) {
            const qsizetype len = std::min(chunk, bytes.size() - pos);
            blob->putSegment(&st, unsigned(len), bytes.constData() + pos);
        }
        blob->close(&st);
    } catch (...) {
        CheckStatusWrapper cs(fb::master()->getStatus());
        blob->cancel(&cs);
        cs.dispose();
        throw;
    }
}

QByteArray Statement::Private::readBlob(fb::Status& st, ITransaction* tra, ISC_QUAD id)
{
    IBlob* blob = conn->att->openBlob(&st, tra, &id, 0, nullptr);
    QByteArray out;
    try {
        char buffer[32 * 1024];
        for (;;) {
            unsigned got = 0;
            // RESULT_SEGMENT means the segment was larger than the buffer; its part is still
            // appended and the rest comes with the next call. Any other result ends the loop.
            const int r = blob->getSegment(&st, sizeof buffer, buffer, &got);
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                out.append(buffer, got);
            else
                break;
        }
        blob->close(&st);
    } catch (...) {
        // On error the blob is released without closing, and the error is rethrown.
        blob->release();
        throw;
    }
    return out;
}

// Builds a new input message from inMeta, choosing each placeholder's type from its value and the
// described type; returns null when the statement has no inputs. Blobs are written in tra while
// the buffer is filled, so tra must be the transaction the statement runs in. The caller releases
// the returned metadata.
IMessageMetadata* Statement::Private::buildInput(fb::Status& st, ITransaction* tra, std::vector<unsigned char>& buffer)
{
    const unsigned count = inMeta->getCount(&st);
    overlong.clear();
    if (count == 0)
        return nullptr;

    // What each placeholder gets: its value and the form in which it goes to the engine.
    struct Slot
    {
        QVariant value;
        unsigned type = 0;
        qint64 integer = 0;
        double real = 0;
        QByteArray bytes;
        QDate date;
        QTime time;
    };
    std::vector<Slot> input(count);
    IMetadataBuilder* builder = inMeta->getBuilder(&st);
    IMessageMetadata* meta = nullptr;
    try {
        for (unsigned i = 0; i < count; ++i) {
            Slot& s = input[i];
            // A "?" with no parsed placeholder, as in DDL where none are parsed, is bound as null.
            const int nameIndex = i < placeholders.size() ? placeholders[i] : -1;
            s.value = nameIndex >= 0 ? values.value(nameIndex) : QVariant();
            const QVariant& v = s.value;
            const unsigned described = inMeta->getType(&st, i) & ~1u;
            const int scale = inMeta->getScale(&st, i);
            const unsigned charset = inMeta->getCharSet(&st, i);
            // Binds the value as VARCHAR in charset cs. Dates, times and booleans go as ISO-style
            // text or "1"/"0", for the engine to convert; other values are encoded for the
            // connection.
            auto asText = [&](unsigned cs) {
                s.type = SQL_VARYING;
                if (v.typeId() == QMetaType::QByteArray)
                    s.bytes = v.toByteArray();
                else if (v.typeId() == QMetaType::QDate)
                    s.bytes = v.toDate().toString(Qt::ISODate).toLatin1();
                else if (v.typeId() == QMetaType::QDateTime)
                    s.bytes = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
                else if (v.typeId() == QMetaType::QTime)
                    s.bytes = v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
                else if (v.typeId() == QMetaType::Bool)
                    s.bytes = v.toBool() ? "1" : "0";
                else
                    s.bytes = encodeText(i, v.toString());
                const unsigned room = inMeta->getLength(&st, i);
                const bool textColumn = described == SQL_TEXT || described == SQL_VARYING;
                // A text longer than its column is noted but still sent, so the engine decides.
                // When the engine then reports truncation, execute uses the note.
                if (textColumn && qsizetype(room) < s.bytes.size())
                    overlong.push_back({i, s.bytes.size(), room});
                if (s.bytes.size() > kMaxVaryingBytes) {
                    // Too long to bind as such. The engine counts a text without its trailing blanks: when the
                    // rest fits, those blanks may go; otherwise it is refused as the engine refuses a shorter one,
                    // where it is stored and where it is compared.
                    const char blank = (cs & 0xFF) == kCharsetOctets ? '\0' : ' ';
                    qsizetype used = s.bytes.size();
                    while (used > 0 && s.bytes.at(used - 1) == blank)
                        --used;
                    // E.g. a 40000-byte value whose last 10000 bytes are blanks, bound to a text
                    // column of 32765 bytes, keeps 30000 bytes and binds. A non-text column has no
                    // room, so every too-long text for it is refused.
                    if (!textColumn || used > std::min(qsizetype(room), kMaxVaryingBytes)) {
                        const QString name = fieldName(i);
                        const QString text = textColumn
                            ? QStringLiteral("De tekst voor het veld %1 is te lang (%2 tekens, er passen er %3 in).")
                                  .arg(name)
                                  .arg(s.bytes.size())
                                  .arg(room)
                            : QStringLiteral("De tekst voor het veld %1 is te lang (%2 tekens).").arg(name).arg(s.bytes.size());
                        throw DbError(text, {isc_arith_except, isc_string_truncation}, -802);
                    }
                    s.bytes.truncate(used);
                }
                builder->setType(&st, i, SQL_VARYING + 1);
                builder->setCharSet(&st, i, cs);
                // The length is never 0, even for an empty text.
                builder->setLength(&st, i, unsigned(std::max<qsizetype>(1, s.bytes.size())));
            };

            if (v.isNull()) {
                // Null keeps the described type with only the nullable flag (+1) set; its data is
                // never written.
                s.type = described;
                builder->setType(&st, i, described + 1);
                continue;
            }
            switch (described) {
            case SQL_TEXT:
            case SQL_VARYING:
                asText(charset);
                break;
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                // Numbers, booleans and text go as a scaled INT64 with the column's scale, and the
                // engine does the narrowing. E.g. "12.345" into NUMERIC(9,2) binds 1235 with scale
                // −2. Text that is no number is bound as text, for the engine to convert or
                // refuse.
                if (kv::isNumericVariant(v) || v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::QString) {
                    const Scaled result = scaledValue(v, -scale, s.integer);
                    if (result == Scaled::OutOfRange)
                        throw numericOverflow(v, nameIndex >= 0 && nameIndex < names.size() ? names.at(nameIndex)
                                                                                            : QString::number(i + 1));
                    if (result == Scaled::NotANumber) {
                        asText(kCharsetNone);
                        break;
                    }
                    s.type = SQL_INT64;
                    builder->setType(&st, i, SQL_INT64 + 1);
                    builder->setLength(&st, i, sizeof(ISC_INT64));
                    builder->setScale(&st, i, scale);
                } else {
                    asText(kCharsetNone);
                }
                break;
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                // Only numbers and booleans go as DOUBLE; text is sent as text.
                if (kv::isNumericVariant(v) || v.typeId() == QMetaType::Bool) {
                    s.type = SQL_DOUBLE;
                    s.real = v.toDouble();
                    builder->setType(&st, i, SQL_DOUBLE + 1);
                    builder->setLength(&st, i, sizeof(double));
                    builder->setScale(&st, i, 0);
                } else {
                    asText(kCharsetNone);
                }
                break;
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME:
            case SQL_TIMESTAMP:
                if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime
                    || v.typeId() == QMetaType::QTime) {
                    s.type = described;
                    builder->setType(&st, i, described + 1);
                    if (v.typeId() == QMetaType::QDate) {
                        s.date = v.toDate();
                        s.time = QTime(0, 0);
                    } else if (v.typeId() == QMetaType::QTime) {
                        // A bare time bound to a date or timestamp gets today's date.
                        s.date = QDate::currentDate();
                        s.time = v.toTime();
                    } else {
                        const QDateTime dt = v.toDateTime();
                        s.date = dt.date();
                        s.time = dt.time();
                    }
                    // An invalid date or time is bound as null.
                    if (!s.date.isValid() || !s.time.isValid()) {
                        s.value = QVariant();
                        builder->setType(&st, i, described + 1);
                    }
                } else {
                    asText(kCharsetNone);
                }
                break;
            case SQL_BLOB:
                s.type = SQL_BLOB;
                builder->setType(&st, i, SQL_BLOB + 1);
                // Byte arrays go into the blob unchanged; anything else goes as encoded text.
                s.bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : encodeText(i, v.toString());
                break;
            case SQL_BOOLEAN:
                s.type = SQL_BOOLEAN;
                builder->setType(&st, i, SQL_BOOLEAN + 1);
                // Text counts as true only for "true" in any case or "1".
                s.integer = (v.typeId() == QMetaType::QString)
                    ? (v.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0
                       || v.toString() == QStringLiteral("1"))
                    : v.toBool();
                break;
            case SQL_NULL:
                s.type = SQL_NULL;
                builder->setType(&st, i, SQL_NULL + 1);
                break;
            default:
                asText(kCharsetNone);
                break;
            }
        }
        // The metadata is built before the buffer, since offsets and message length come from it.
        meta = builder->getMetadata(&st);
        builder->release();
        builder = nullptr;

        buffer.assign(meta->getMessageLength(&st), 0);
        unsigned char* base = buffer.data();
        for (unsigned i = 0; i < count; ++i) {
            const Slot& s = input[i];
            auto* null = reinterpret_cast<short*>(base + meta->getNullOffset(&st, i));
            unsigned char* data = base + meta->getOffset(&st, i);
            if (s.value.isNull()) {
                *null = -1;
                continue;
            }
            *null = 0;
            switch (s.type) {
            case SQL_VARYING: {
                // The length fits in 16 bits because texts over kMaxVaryingBytes were cut or
                // refused in asText.
                const auto len = static_cast<unsigned short>(s.bytes.size());
                std::memcpy(data, &len, sizeof len);
                std::memcpy(data + sizeof len, s.bytes.constData(), size_t(s.bytes.size()));
                break;
            }
            case SQL_INT64: {
                const ISC_INT64 x = s.integer;
                std::memcpy(data, &x, sizeof x);
                break;
            }
            case SQL_DOUBLE:
                std::memcpy(data, &s.real, sizeof s.real);
                break;
            case SQL_TYPE_DATE: {
                const ISC_DATE x = encodeDate(s.date);
                std::memcpy(data, &x, sizeof x);
                break;
            }
            case SQL_TYPE_TIME: {
                const ISC_TIME x = encodeTime(s.time);
                std::memcpy(data, &x, sizeof x);
                break;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP x;
                x.timestamp_date = encodeDate(s.date);
                x.timestamp_time = encodeTime(s.time);
                std::memcpy(data, &x, sizeof x);
                break;
            }
            case SQL_BLOB: {
                ISC_QUAD id;
                // Each blob parameter is created now, in the execute's transaction; the message
                // carries only its id.
                writeBlob(st, tra, &id, s.bytes);
                std::memcpy(data, &id, sizeof id);
                break;
            }
            case SQL_BOOLEAN:
                *data = s.integer ? 1 : 0;
                break;
            default:
                break;
            }
        }
    } catch (...) {
        // On any error the builder and the partly built metadata are released before the error is
        // rethrown.
        if (builder)
            builder->release();
        if (meta)
            meta->release();
        throw;
    }
    return meta;
}

// Decodes outBuf, after a fetch or an execute with output, into row with one QVariant per column.
// It records exact integers of NUMERIC columns in scaledRow and reads blob columns in tra.
void Statement::Private::decodeRow(fb::Status& st, ITransaction* tra)
{
    const unsigned count = unsigned(columns.size());
    row.clear();
    row.reserve(int(count));
    scaledRow.fill(0, qsizetype(count));
    const unsigned char* base = outBuf.data();
    for (unsigned i = 0; i < count; ++i) {
        const OutColumn& o = outColumns[i];
        const short null = *reinterpret_cast<const short*>(base + o.nullOffset);
        if (null) {
            row.append(QVariant());
            continue;
        }
        const unsigned char* data = base + o.offset;
        const unsigned t = o.type;
        const int scale = o.scale;
        const unsigned charset = o.charset;
        QVariant v;
        // A negative scale gives a double and keeps the raw integer, e.g. raw 12345 at scale −2 is
        // 123.45 with 12345 kept. A non-negative scale multiplies: qint64 for INT64 columns, int
        // for shorter ones.
        auto number = [&](qint64 raw, bool wide) {
            if (scale < 0) {
                scaledRow[i] = raw;
                v = double(raw) / double(pow10(-scale));
            }
            else if (wide)
                v = raw * pow10(scale);
            else
                v = int(raw * pow10(scale));
        };
        switch (t) {
        case SQL_TEXT: {
            const unsigned len = o.length;
            QByteArrayView bytes(reinterpret_cast<const char*>(data), len);
            // OCTETS CHAR comes back as raw bytes with its padding; other CHAR text loses its
            // trailing blanks before decoding.
            if ((charset & 0xFF) == kCharsetOctets) {
                v = bytes.toByteArray();
                break;
            }
            while (!bytes.isEmpty() && bytes.back() == ' ')
                bytes.chop(1);
            v = conn->decode(bytes);
            break;
        }
        case SQL_VARYING: {
            unsigned short len = 0;
            std::memcpy(&len, data, sizeof len);
            const QByteArrayView bytes(reinterpret_cast<const char*>(data + sizeof len), len);
            // VARCHAR carries its length in its first two bytes. OCTETS stays bytes; other
            // charsets are decoded for the connection.
            v = (charset & 0xFF) == kCharsetOctets ? QVariant(bytes.toByteArray()) : QVariant(conn->decode(bytes));
            break;
        }
        case SQL_SHORT: {
            short x;
            std::memcpy(&x, data, sizeof x);
            number(x, false);
            break;
        }
        case SQL_LONG: {
            ISC_LONG x;
            std::memcpy(&x, data, sizeof x);
            number(x, false);
            break;
        }
        case SQL_INT64: {
            ISC_INT64 x;
            std::memcpy(&x, data, sizeof x);
            number(x, true);
            break;
        }
        case SQL_FLOAT: {
            float x;
            std::memcpy(&x, data, sizeof x);
            // A FLOAT keeps about seven digits: read as the shortest decimal that gives it back, so what was
            // written as 0.15 reads 0.15 and not 0.150000005960464.
            char digits[32];
            const auto end = std::to_chars(digits, digits + sizeof digits, x).ptr;
            v = QByteArray(digits, end - digits).toDouble();
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double x;
            std::memcpy(&x, data, sizeof x);
            v = x;
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE x;
            std::memcpy(&x, data, sizeof x);
            v = decodeDate(x);
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME x;
            std::memcpy(&x, data, sizeof x);
            v = decodeTime(x);
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP x;
            std::memcpy(&x, data, sizeof x);
            v = QDateTime(decodeDate(x.timestamp_date), decodeTime(x.timestamp_time));
            break;
        }
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, data, sizeof id);
            const QByteArray bytes = readBlob(st, tra, id);
            // Sub-type 1 is text decoded for the connection; other blobs stay bytes.
            if (o.subType == 1)
                v = conn->decode(bytes);
            else
                v = bytes;
            break;
        }
        case SQL_BOOLEAN:
            v = *data != 0;
            break;
        default:
            break;
        }
        row.append(v);
    }
    hasRow = true;
}

// The column a placeholder stands for in the statement's text (the engine names none for its input):
// "COLUMN = :NAME" (also with another comparison) or the column at its place in "INSERT INTO T (...)
// VALUES (...)". The placeholder's own name otherwise. Only for messages.
QString Statement::Private::fieldName(unsigned index) const
{
    const int nameIndex = index < placeholders.size() ? placeholders[index] : -1;
    // A placeholder without a name is shown by its 1-based position.
    if (nameIndex < 0 || nameIndex >= names.size())
        return QString::number(index + 1);
    const QString name = names.at(nameIndex);
    // Strips a table qualifier and surrounding double quotes: T."NAME" gives NAME.
    auto bare = [](QString column) {
        column = column.trimmed();
        column = column.mid(column.lastIndexOf(u'.') + 1);
        if (column.startsWith(u'"') && column.endsWith(u'"') && column.size() > 1)
            column = column.mid(1, column.size() - 2);
        return column;
    };
    // The name is escaped so it matches literally, and it must end at a word boundary.
    const QString escaped = QRegularExpression::escape(name);
    const QRegularExpression compared(
        QStringLiteral("((?:[A-Za-z_][A-Za-z0-9_$]*\\.)?(?:[A-Za-z_][A-Za-z0-9_$]*|\"[^\"]+\"))\\s*"
                       "(?:=|<>|!=|<=|>=|<|>|\\bLIKE\\b|\\bSTARTING\\s+WITH\\b|\\bCONTAINING\\b)\\s*:%1\\b")
            .arg(escaped),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = compared.match(sql); m.hasMatch())
        return bare(m.captured(1));
    static const QRegularExpression inserted(QStringLiteral("\\bINSERT\\s+INTO\\s+\\S+\\s*\\(([^)]*)\\)\\s*VALUES\\s*\\(([^)]*)\\)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Columns and values are paired by position after splitting on commas; e.g. "INSERT INTO T (A,
    // B) VALUES (:x, :y)" names B for :y.
    if (const QRegularExpressionMatch m = inserted.match(sql); m.hasMatch()) {
        const QStringList columns = m.captured(1).split(u',');
        const QStringList values = m.captured(2).split(u',');
        for (qsizetype i = 0; i < values.size() && i < columns.size(); ++i) {
            if (values.at(i).trimmed().compare(u':' + name, Qt::CaseInsensitive) == 0)
                return bare(columns.at(i));
        }
    }
    return name;
}

QByteArray Statement::Private::encodeText(unsigned index, const QString& text) const
{
    // The bytes are looked at only for a non-UTF8 connection with a "?" in the result. Characters
    // the code page lacks are then logged with the column name, and the bytes are returned as
    // encoded.
    QByteArray bytes = conn->encode(text);
    if (!conn->utf8 && bytes.contains('?')) {
        if (const QStringList lost = charactersWithoutByte(text); !lost.isEmpty())
            qCWarning(lcText).noquote()
                << QStringLiteral("%1: %2 stored as '?'").arg(fieldName(index), listedCharacters(lost));
    }
    return bytes;
}

// The engine's refusal of a text too long for its column, naming the column.
DbError Statement::Private::tooLong(const DbError& engine) const
{
    // One line per over-long text, then the engine's own message. Codes, SQL code, constraint name
    // and OS error are kept, so callers still recognise the error.
    QStringList parts;
    for (const Overlong& o : overlong)
        parts << QStringLiteral("De tekst voor het veld %1 is te lang (%2 tekens, er passen er %3 in).")
                     .arg(fieldName(o.index))
                     .arg(o.bytes)
                     .arg(o.room);
    DbError e(parts.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + engine.message(), engine.gdsCodes(),
              engine.sqlCode());
    e.setConstraintName(engine.constraintName());
    e.setOsError(engine.osError());
    return e;
}

Statement::Statement(Connection& connection, const QString& sql, Transaction* tx)
    : d(std::make_unique<Private>())
{
    // The text is prepared with SQL dialect 3, encoded for the connection, in the transaction it
    // will run in: the main one when tx is null. On failure the handles are released and the error
    // is built by the connection. Only a prepared statement is registered with the connection.
    d->conn = connection.d_func();
    d->tx = tx;
    d->sql = sql;
    d->conn->ensureOpen();
    const QString native = parseParameters(sql, d->names, d->placeholders);
    // One null slot per distinct name, so an unbound parameter goes as null.
    for (qsizetype i = 0; i < d->names.size(); ++i)
        d->values.append(QVariant());
    ITransaction* tra = d->transaction()->handle();
    fb::Status st;
    try {
        d->stmt = d->conn->att->prepare(&st, tra, 0, d->conn->encode(native).constData(), 3,
                                        IStatement::PREPARE_PREFETCH_METADATA);
        d->describe(st);
    } catch (const FbException& e) {
        d->releaseHandles();
        throw d->conn->error(e);
    }
    d->conn->statements.push_back(d.get());
}

Statement::~Statement()
{
    d->releaseHandles();
    // The statement is unregistered unless the connection already let go of it (conn null).
    if (d->conn) {
        auto& list = d->conn->statements;
        list.erase(std::remove(list.begin(), list.end(), d.get()), list.end());
    }
}

QStringList Statement::parameterNames() const
{
    return d->names;
}

void Statement::bind(const QString& name, const QVariant& value)
{
    // Names compare case-insensitively; an unknown name throws.
    for (qsizetype i = 0; i < d->names.size(); ++i) {
        if (d->names.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            d->values[i] = value;
            return;
        }
    }
    fb::fail(QStringLiteral("Parameter '%1' bestaat niet.").arg(name));
}

void Statement::bind(const Params& params)
{
    // Keys that match no parameter are ignored here, unlike the single-name bind.
    for (auto it = params.begin(); it != params.end(); ++it) {
        for (qsizetype i = 0; i < d->names.size(); ++i) {
            if (d->names.at(i).compare(it.key(), Qt::CaseInsensitive) == 0)
                d->values[i] = it.value();
        }
    }
}

void Statement::clearBindings()
{
    for (auto& v : d->values)
        v = QVariant();
}

void Statement::execute()
{
    if (d->conn)
        d->conn->checkThread();
    // Closes any open cursor and resets the row and count first. A select opens a cursor that next
    // reads. Every other statement runs at once, reads the affected count and decodes a returned
    // row, as from INSERT ... RETURNING.
    d->closeCursor();
    d->hasRow = false;
    d->row.clear();
    d->affected = -1;
    if (!d->stmt)
        fb::fail(QStringLiteral("Geen verbinding met de database."));
    Transaction::Private* txp = d->transaction();
    // The handle is taken before the input is built, so blobs are written in the same transaction
    // the statement runs in.
    ITransaction* tra = txp->handle();
    fb::Status st;
    IMessageMetadata* in = nullptr;
    try {
        std::vector<unsigned char> inBuf;
        in = d->buildInput(st, tra, inBuf);
        void* inData = in ? inBuf.data() : nullptr;
        if (d->type == isc_info_sql_stmt_select || d->type == isc_info_sql_stmt_select_for_upd) {
            d->cursor = d->stmt->openCursor(&st, tra, in, inData, d->outMeta, 0);
            d->cursorTx = txp;
        } else {
            const bool returns = !d->columns.empty();
            d->stmt->execute(&st, tra, in, inData, returns ? d->outMeta : nullptr,
                             returns ? d->outBuf.data() : nullptr);
            // The statement has done its work: a cancel that arrives now (it surfaces at the next call
            // into the engine) must not make it look failed. The count is then unknown.
            Firebird::CheckStatusWrapper infoStatus(fb::master()->getStatus());
            const ISC_UINT64 affected = d->stmt->getAffectedRecords(&infoStatus);
            d->affected = (infoStatus.getState() & Firebird::IStatus::STATE_ERRORS) ? -1 : int(affected);
            infoStatus.dispose();
            if (returns)
                d->decodeRow(st, tra);
        }
        if (in)
            in->release();
    } catch (const FbException& e) {
        if (in)
            in->release();
        d->closeCursor();
        const DbError error = d->conn->error(e);
        // A truncation with noted over-long texts is reported naming their columns; any other
        // error goes out as the connection built it.
        if (error.hasCode(isc_string_truncation) && !d->overlong.empty())
            throw d->tooLong(error);
        throw error;
    }
}

bool Statement::next()
{
    if (d->conn)
        d->conn->checkThread();
    if (!d->cursor) {
        d->hasRow = false;
        return false;
    }
    // One status is created once, then reset by init on each fetch, instead of a new one per row.
    if (!d->fetchStatus)
        d->fetchStatus = std::make_unique<fb::Status>();
    fb::Status& st = *d->fetchStatus;
    st.init();
    try {
        // End of data closes the cursor, so a later next returns false at once. An error closes it
        // as well.
        if (d->cursor->fetchNext(&st, d->outBuf.data()) != IStatus::RESULT_OK) {
            d->closeCursor();
            d->hasRow = false;
            d->row.clear();
            return false;
        }
        // The row's blobs are read in the transaction the cursor was opened in.
        d->decodeRow(st, d->cursorTx->handle());
        return true;
    } catch (const FbException& e) {
        d->closeCursor();
        d->hasRow = false;
        throw d->conn->error(e);
    }
}

void Statement::close()
{
    d->closeCursor();
    d->hasRow = false;
    d->row.clear();
}

int Statement::columnCount() const
{
    return int(d->columns.size());
}

const ColumnInfo& Statement::column(int index) const
{
    return d->columns.at(size_t(index));
}

int Statement::columnIndex(const QString& name) const
{
    for (size_t i = 0; i < d->columns.size(); ++i) {
        if (d->columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

Value Statement::value(int index) const
{
    // With no row or an index out of range, the Value is empty.
    if (!d->hasRow || index < 0 || index >= d->row.size())
        return Value();
    const ColumnInfo& info = column(index);
    // NUMERIC carries the exact scaled integer and its decimals with the double; asMoney uses
    // them. A missing scaledRow entry reads 0.
    if (info.type == ColumnType::Numeric && !d->row.at(index).isNull())
        return Value(d->row.at(index), d->scaledRow.value(index), info.scale);
    return Value(d->row.at(index));
}

Value Statement::value(const QString& name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        fb::fail(QStringLiteral("Veld '%1' bestaat niet.").arg(name));
    return value(index);
}

QVariantList Statement::row() const
{
    return d->hasRow ? d->row : QVariantList();
}

int Statement::rowsAffected() const
{
    return d->affected;
}

// Value

int Value::asInt() const
{
    // Doubles round half away from zero, so 2.5 gives 3; other types convert as QVariant does.
    if (m_v.typeId() == QMetaType::Double)
        return int(std::lround(m_v.toDouble()));
    return m_v.toInt();
}

qint64 Value::asInt64() const
{
    if (m_v.typeId() == QMetaType::Double)
        return qint64(std::llround(m_v.toDouble()));
    return m_v.toLongLong();
}

kv::Money Value::asMoney() const
{
    // Money holds four decimals: fewer are scaled up, more are divided through roundedQuotient.
    // E.g. scaled 12345 with 2 decimals becomes raw 1234500; 123456789 with 6 decimals is divided
    // by 100.
    if (m_decimals >= 0) {
        __int128 raw = m_scaled;
        for (int i = m_decimals; i < 4; ++i)
            raw *= 10;
        if (m_decimals > 4) {
            __int128 divisor = 1;
            for (int i = 4; i < m_decimals; ++i)
                divisor *= 10;
            raw = kv::roundedQuotient(raw, divisor);
        }
        // A value at or beyond the Money limit, either way, throws MoneyOverflow.
        if (raw >= kv::Money::Limit || raw <= -kv::Money::Limit)
            throw kv::MoneyOverflow();
        return kv::Money::fromRaw(qint64(raw));
    }
    // Values without an exact scaled integer convert through fromVariant.
    return kv::Money::fromVariant(m_v);
}

double Value::asDouble() const
{
    return m_v.toDouble();
}

bool Value::asBool() const
{
    switch (m_v.typeId()) {
    case QMetaType::Bool:
        return m_v.toBool();
    // Text that reads as a number is true when nonzero, so "0.0" is false; other text is true only
    // for "true". Other types compare their double with 0.
    case QMetaType::QString: {
        const QString s = m_v.toString().trimmed();
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (ok)
            return d != 0;
        return s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    }
    default:
        return m_v.toDouble() != 0;
    }
}

QString Value::asString() const
{
    if (m_v.isNull())
        return {};
    // Bytes become text through fromBinaryColumnText. Doubles print with 15 significant digits, so
    // 0.1 + 0.2 shows 0.3.
    if (m_v.typeId() == QMetaType::QByteArray)
        return fromBinaryColumnText(m_v.toByteArray());
    if (m_v.typeId() == QMetaType::Double)
        return QString::number(m_v.toDouble(), 'g', 15);
    return m_v.toString();
}

QDate Value::asDate() const
{
    // A timestamp gives its date.
    if (m_v.typeId() == QMetaType::QDateTime)
        return m_v.toDateTime().date();
    return m_v.toDate();
}

QDateTime Value::asDateTime() const
{
    // A date gives midnight of that day.
    if (m_v.typeId() == QMetaType::QDate)
        return QDateTime(m_v.toDate(), QTime(0, 0));
    return m_v.toDateTime();
}

QByteArray Value::asBytes() const
{
    // Strings come back as UTF-8 bytes.
    if (m_v.typeId() == QMetaType::QString)
        return m_v.toString().toUtf8();
    return m_v.toByteArray();
}

} // namespace kv::db
