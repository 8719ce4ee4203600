/*
 * Writes and reads tagged values on a QIODevice through a QDataStream pinned to one format
 * version. Each value starts with a one-byte ValueType tag and is followed by its payload. The
 * reader checks the tag before it reads the payload, and it throws StreamReadError on a wrong tag
 * or a short read. A list is a List tag, then its items, then a Null tag that endOfList finds by
 * peeking. skipToEndCode scans byte by byte for the four-byte end code so reading can resume after
 * damage.
 */
#include "toolkit/fields/fieldstream.h"

#include <QIODevice>

#include <cmath>
#include <cstring>
#include <limits>

namespace kv::toolkit {

namespace {

// These enum values are written as the first payload byte of an Extended value, so their order is
// part of the stream format.
enum class FloatKind : quint8 { Positive, Negative, NaN, PlusInf, MinusInf };

} // namespace

StreamReadError::StreamReadError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

// ---------------------------------------------------------------------------------------------

FieldStreamWriter::FieldStreamWriter(QIODevice* device)
    : m_out(device)
{
    // The reader pins the same version, so integers and doubles keep one byte layout on both
    // sides.
    m_out.setVersion(QDataStream::Qt_6_0);
}

void FieldStreamWriter::tag(ValueType type)
{
    m_out << static_cast<quint8>(type);
}

void FieldStreamWriter::writeSignature()
{
    writeRaw(kStreamSignature, 4);
}

void FieldStreamWriter::writeListBegin()
{
    tag(ValueType::List);
}

void FieldStreamWriter::writeListEnd()
{
    // A Null tag closes a list; FieldStreamReader::endOfList stops at it.
    tag(ValueType::Null);
}

void FieldStreamWriter::writeInteger(qint32 value)
{
    tag(ValueType::Int);
    m_out << value;
}

void FieldStreamWriter::writeFloat(long double value)
{
    tag(ValueType::Extended);
    FloatKind kind = FloatKind::Positive;
    quint64 mantissa = 0;
    qint32 exponent = 0;
    if (std::isnan(value)) {
        kind = FloatKind::NaN;
    } else if (std::isinf(value)) {
        kind = value > 0 ? FloatKind::PlusInf : FloatKind::MinusInf;
    } else if (value != 0) {
        int e = 0;
        // Example: 6 gives m = 0.75 and e = 3, so mantissa = 0.75 * 2^64 and exponent = 3. The
        // reader computes ldexp(mantissa, 3 - 64) = 6. Because m < 1, the scaled value fits in a
        // quint64, and any bits beyond 64 are truncated.
        const long double m = std::frexp(std::fabs(value), &e); // [0.5, 1): 64 significant bits at most
        mantissa = static_cast<quint64>(std::ldexp(m, 64));
        exponent = e;
        kind = value < 0 ? FloatKind::Negative : FloatKind::Positive;
    } else if (std::signbit(value)) {
        kind = FloatKind::Negative;
    }
    m_out << static_cast<quint8>(kind) << mantissa << exponent;
}

void FieldStreamWriter::writeDouble(double value)
{
    tag(ValueType::Double);
    m_out << value;
}

void FieldStreamWriter::writeString(const QString& value)
{
    tag(ValueType::String);
    const QByteArray utf8 = value.toUtf8();
    // The prefix counts UTF-8 bytes, not characters; "é" has a length of 2.
    m_out << static_cast<qint32>(utf8.size());
    m_out.writeRawData(utf8.constData(), static_cast<int>(utf8.size()));
}

void FieldStreamWriter::writeBoolean(bool value)
{
    // Booleans have no payload, because the tag itself is the value.
    tag(value ? ValueType::True : ValueType::False);
}

void FieldStreamWriter::writeRaw(const char* data, int size)
{
    m_out.writeRawData(data, size);
}

// ---------------------------------------------------------------------------------------------

FieldStreamReader::FieldStreamReader(QIODevice* device)
    : m_in(device)
{
    m_in.setVersion(QDataStream::Qt_6_0);
}

ValueType FieldStreamReader::readTag()
{
    // If the read is short, the status check below throws before the preset 0xFF would be used.
    quint8 t = 0xFF;
    m_in >> t;
    if (m_in.status() != QDataStream::Ok)
        throw StreamReadError(QStringLiteral("Stream read error"));
    // This bounds check assumes True is the highest ValueType.
    if (t > static_cast<quint8>(ValueType::True))
        throw StreamReadError(QStringLiteral("Invalid property value"));
    return static_cast<ValueType>(t);
}

ValueType FieldStreamReader::nextValue()
{
    // The device is peeked directly, so the tag stays unread for the next read call and the stream
    // status does not change.
    QIODevice* d = m_in.device();
    char c = 0;
    if (!d || d->peek(&c, 1) != 1)
        throw StreamReadError(QStringLiteral("Stream read error"));
    return static_cast<ValueType>(static_cast<quint8>(c));
}

void FieldStreamReader::expect(ValueType type)
{
    if (readTag() != type)
        throw StreamReadError(QStringLiteral("Invalid property value"));
}

void FieldStreamReader::readSignature()
{
    char sig[4];
    if (m_in.readRawData(sig, 4) != 4 || std::memcmp(sig, kStreamSignature, 4) != 0)
        throw StreamReadError(QStringLiteral("Invalid stream format"));
}

void FieldStreamReader::readListBegin()
{
    expect(ValueType::List);
}

bool FieldStreamReader::endOfList()
{
    if (nextValue() != ValueType::Null)
        return false;
    // Consumes the peeked Null tag, so the caller continues after the list.
    readTag();
    return true;
}

qint32 FieldStreamReader::readInteger()
{
    expect(ValueType::Int);
    qint32 v = 0;
    m_in >> v;
    if (m_in.status() != QDataStream::Ok)
        throw StreamReadError(QStringLiteral("Stream read error"));
    return v;
}

long double FieldStreamReader::readFloat()
{
    const ValueType t = readTag();
    // Both tags are accepted, so a value written by writeDouble reads back here; readDouble then
    // narrows the Extended form to double.
    if (t == ValueType::Double) {
        double d = 0;
        m_in >> d;
        if (m_in.status() != QDataStream::Ok)
            throw StreamReadError(QStringLiteral("Stream read error"));
        return d;
    }
    if (t != ValueType::Extended)
        throw StreamReadError(QStringLiteral("Invalid property value"));
    quint8 kind = 0;
    quint64 mantissa = 0;
    qint32 exponent = 0;
    m_in >> kind >> mantissa >> exponent;
    if (m_in.status() != QDataStream::Ok)
        throw StreamReadError(QStringLiteral("Stream read error"));
    switch (static_cast<FloatKind>(kind)) {
    case FloatKind::NaN: return std::numeric_limits<long double>::quiet_NaN();
    case FloatKind::PlusInf: return std::numeric_limits<long double>::infinity();
    case FloatKind::MinusInf: return -std::numeric_limits<long double>::infinity();
    case FloatKind::Positive: return std::ldexp(static_cast<long double>(mantissa), exponent - 64);
    case FloatKind::Negative: return -std::ldexp(static_cast<long double>(mantissa), exponent - 64);
    }
    // Reached when the kind byte is none of the five FloatKind values.
    throw StreamReadError(QStringLiteral("Invalid property value"));
}

double FieldStreamReader::readDouble()
{
    return static_cast<double>(readFloat());
}

QString FieldStreamReader::readString()
{
    expect(ValueType::String);
    qint32 size = -1;
    m_in >> size;
    // A length beyond what is left is damage, not a reason to allocate.
    QIODevice* d = m_in.device();
    // Only random-access devices can be checked against bytesAvailable. On sequential devices, a
    // short readRawData below catches truncation instead.
    if (m_in.status() != QDataStream::Ok || size < 0 || (!d->isSequential() && size > d->bytesAvailable()))
        throw StreamReadError(QStringLiteral("Stream read error"));
    QByteArray bytes(size, Qt::Uninitialized);
    if (m_in.readRawData(bytes.data(), size) != size)
        throw StreamReadError(QStringLiteral("Stream read error"));
    return QString::fromUtf8(bytes);
}

bool FieldStreamReader::readBoolean()
{
    const ValueType t = readTag();
    if (t != ValueType::True && t != ValueType::False)
        throw StreamReadError(QStringLiteral("Invalid property value"));
    return t == ValueType::True;
}

bool FieldStreamReader::readEndCode()
{
    char code[4];
    // Signals a mismatch by returning false instead of throwing, and the four bytes are consumed
    // either way.
    return m_in.readRawData(code, 4) == 4 && std::memcmp(code, kEndCode, 4) == 0;
}

bool FieldStreamReader::skipToEndCode()
{
    // A failed read is treated as a kFill byte. The scan gives up after 100000 bytes, or after
    // more than 1000 kFill bytes, whether real or from failed reads.
    constexpr unsigned char kFill = 0xF4;
    int matched = 0;
    int bytes = 0;
    int emptyReads = 0;
    QIODevice* d = m_in.device();
    while (matched < 4) {
        char c = static_cast<char>(kFill);
        if (d->read(&c, 1) != 1)
            c = static_cast<char>(kFill);
        if (++bytes > 100000)
            return false;
        if (static_cast<unsigned char>(c) == kFill && ++emptyReads > 1000)
            return false;
        if (c == kEndCode[matched])
            ++matched;
        else
            matched = c == kEndCode[0] ? 1 : 0;
    }
    // Clears any error status left by earlier failed reads, so the reads after the end code can
    // proceed.
    m_in.resetStatus();
    return true;
}

} // namespace kv::toolkit
