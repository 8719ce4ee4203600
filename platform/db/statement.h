#pragma once

#include "platform/db/connection.h"
#include "platform/money/money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>

namespace kv::db {

// What a column holds, as far as the layers above care.
enum class ColumnType { Integer, BigInt, Numeric, Float, Text, Date, Time, Timestamp, Blob, TextBlob, Boolean, Other };

struct ColumnInfo
{
    QString name;      // alias as the query names it, upper case
    QString relation;  // table it comes from, empty for expressions
    QString field;     // column of that table
    ColumnType type = ColumnType::Other;
    int scale = 0;     // decimals of a NUMERIC
    int length = 0;    // characters of a CHAR/VARCHAR
    bool nullable = true;
    bool fixedChar = false; // CHAR: trimmed on read
};

// A read value: a null reads as 0, false or empty text.
class Value
{
public:
    Value() = default;
    explicit Value(QVariant v) : m_v(std::move(v)) {}
    // A NUMERIC as the engine gave it: scaled × 10^-decimals.
    Value(QVariant v, qint64 scaled, int decimals) : m_v(std::move(v)), m_scaled(scaled), m_decimals(decimals) {}
    bool isNull() const { return m_v.isNull(); }
    int asInt() const;
    qint64 asInt64() const;
    double asDouble() const;
    // Exact for a NUMERIC; a null reads as 0. Throws kv::MoneyOverflow past 15 digits.
    kv::Money asMoney() const;
    bool asBool() const;        // non-zero is true (the SMALLINT truth domain)
    QString asString() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;
    const QVariant& variant() const { return m_v; }

private:
    QVariant m_v;
    qint64 m_scaled = 0;
    int m_decimals = -1;
};

// A prepared statement with ":NAME" parameters. Text goes in and out as Windows-1252 bytes.
class Statement
{
public:
    // Prepares sql in tx (the connection's main transaction when null).
    Statement(Connection& connection, const QString& sql, Transaction* tx = nullptr);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    QStringList parameterNames() const;
    void bind(const QString& name, const QVariant& value);
    void bind(const Params& params);
    void clearBindings();

    // Runs the statement. For a SELECT, rows are then read with next(); for
    // "... RETURNING" the returned row is current at once.
    void execute();
    bool next();
    void close();

    int columnCount() const;
    const ColumnInfo& column(int index) const;
    int columnIndex(const QString& name) const; // -1 when absent; case-insensitive
    Value value(int index) const;
    Value value(const QString& name) const;
    // The current row as QVariants (null stays null).
    QVariantList row() const;
    int rowsAffected() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace kv::db
