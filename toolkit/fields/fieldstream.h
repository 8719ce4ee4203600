#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <stdexcept>

class QIODevice;

namespace kv::toolkit {

// A typed value stream for the fields of a field form: every item carries a type tag, so that a
// reader can check what it reads and skip what it does not know.
enum class ValueType : quint8 {
    Null = 0, // end of a list
    List = 1,
    Int = 2,
    Extended = 3,
    Double = 4,
    String = 5,
    False = 6,
    True = 7,
};

// Four comma bytes written raw after a record, so that a damaged record can be skipped.
inline constexpr char kEndCode[4] = {0x2C, 0x2C, 0x2C, 0x2C};
// Opens every record.
inline constexpr char kStreamSignature[4] = {'K', 'V', 'F', '1'};

class StreamReadError : public std::runtime_error
{
public:
    explicit StreamReadError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

class FieldStreamWriter
{
public:
    explicit FieldStreamWriter(QIODevice* device);

    void writeSignature();
    void writeListBegin();
    void writeListEnd();
    void writeInteger(qint32 value);
    void writeFloat(long double value); // extended precision, exact
    void writeDouble(double value);
    void writeString(const QString& value);
    void writeBoolean(bool value);
    void writeRaw(const char* data, int size);

private:
    void tag(ValueType type);
    QDataStream m_out;
};

// Reading throws StreamReadError on a wrong tag or the end of the data.
class FieldStreamReader
{
public:
    explicit FieldStreamReader(QIODevice* device);

    void readSignature();
    void readListBegin();
    bool endOfList(); // true (and consumed) when the next item is a list end
    ValueType nextValue();
    qint32 readInteger();
    long double readFloat(); // Extended or Double
    double readDouble();
    QString readString();
    bool readBoolean();
    // Reads four raw bytes; true when they are the end code.
    bool readEndCode();
    // Reads single bytes until the end code has passed. Gives up after more than 100000 bytes, or after more
    // than 1000 reads that delivered nothing; false then.
    bool skipToEndCode();

    QIODevice* device() const { return m_in.device(); }

private:
    ValueType readTag();
    void expect(ValueType type);
    QDataStream m_in;
};

} // namespace kv::toolkit
