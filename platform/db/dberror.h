#pragma once

#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace kv::db {

// A failure reported by Firebird (or by this layer), with the engine's status.
class DbError : public std::runtime_error
{
public:
    DbError(const QString& message, std::vector<long> gdsCodes = {}, int sqlCode = 0);

    const QString& message() const { return m_message; }
    const std::vector<long>& gdsCodes() const { return m_gdsCodes; }
    bool hasCode(long gdsCode) const;
    int sqlCode() const { return m_sqlCode; }
    // Name of the violated constraint, when the status names one.
    QString constraintName() const;

    bool isUniqueViolation() const;
    bool isLockConflict() const;
    bool isConnectionLost() const;
    // The database file is open in another program (another engine has it: a second program on the same file).
    bool isInUseElsewhere() const;
    // The file could not be opened because it does not exist.
    bool isMissingFile() const;
    // A table, column or procedure the statement names does not exist in the database.
    bool isMissingObject() const;
    // Nothing can be written: the database is in read-only mode or its file is not writable.
    bool isReadOnly() const;

    // The attach was refused for its user name or password.
    bool isLoginRefused() const;
    // For a value the engine refused for a column of a table ("validation error for column"): that table and
    // column, and the name the program shows the column under, filled in by the dataset or the connection.
    const QString& table() const { return m_table; }
    const QString& column() const { return m_column; }
    void setColumn(const QString& table, const QString& column);
    const QString& fieldCaption() const { return m_fieldCaption; }
    void setFieldCaption(const QString& caption) { m_fieldCaption = caption; }

    // For a lock conflict: the other attachments' users, filled in by the connection from MON$ATTACHMENTS.
    const QStringList& lockHolders() const { return m_lockHolders; }
    void setLockHolders(const QStringList& users) { m_lockHolders = users; }
    // For a lock conflict on a row of a dataset: what the program calls that row ("Aanvoerbrief 000123"), filled
    // in by the dataset through the connection's row names; empty when none is known.
    const QString& lockedRow() const { return m_lockedRow; }
    void setLockedRow(const QString& row) { m_lockedRow = row; }

    // Details taken from the status vector by the layer.
    void setConstraintName(const QString& name) { m_constraint = name; }
    // Reported by the embedded engine, for a database file on this computer.
    bool isEmbedded() const { return m_embedded; }
    void setEmbedded(bool embedded) { m_embedded = embedded; }
    // The operating system's error number (errno) in the status, 0 when none.
    int osError() const { return m_osError; }
    void setOsError(int error) { m_osError = error; }
    // The other transaction named by an update conflict, 0 when none.
    qint64 concurrentTransaction() const { return m_concurrentTransaction; }
    void setConcurrentTransaction(qint64 id) { m_concurrentTransaction = id; }

private:
    QString m_message;
    std::vector<long> m_gdsCodes;
    int m_sqlCode = 0;
    QStringList m_lockHolders;
    QString m_lockedRow;
    QString m_constraint;
    QString m_table;
    QString m_column;
    QString m_fieldCaption;
    int m_osError = 0;
    qint64 m_concurrentTransaction = 0;
    bool m_embedded = false;
};

// A text a user typed holds characters the database cannot store; the message names the field and them.
class UnstorableTextError : public DbError
{
public:
    using DbError::DbError;
};

// A text a user typed or the program made, to be stored: by the caption the window shows its field under.
// enciphered: kept enciphered in the settings files (the cipher takes at most 64 characters, all of
// Windows-1252), otherwise in a text column of the database (Windows-1252).
struct TypedText
{
    QString caption;
    QString text;
    bool enciphered = false;
    // Not empty: what was typed could not be read at all; the refusal, naming the field.
    QString refusal = {};
};

// Refuses what a user typed when a text cannot be stored as given: throws UnstorableTextError with a line per
// such field (its caption and the characters its store lacks, or for an enciphered text that is too long, its
// length). Every check of a text before it is stored ends here.
void refuseUnstorableText(const QList<TypedText>& typed);

// What is in use elsewhere (what: "Aanvoerbrief 000123", or empty for data the program has no name for), and by
// whom when known: the sentence every lock conflict is told with.
QString inUseText(const QString& what, const QStringList& holders);

// The message for the user: for a lock conflict (the engine's own words left out), a lost connection, a read-only
// database, a refused login, a missing table, column or procedure, and for values the database refuses (too long, too large, missing, of the wrong form, not
// unique, still in use) a Dutch text of what happened (a missing value names its field as the program shows it),
// with the engine's own text below it; otherwise the engine's text as it stands. For a caller that puts a Dutch
// sentence of its own before it.
QString explainedMessage(const DbError& error);

// What the user reads of error: as explainedMessage, and any other refusal of the engine also after a Dutch
// sentence. The layer's own (Dutch) messages stand as they are. With whatHappened (the caller's Dutch sentence,
// with its own line break), that sentence and explainedMessage. Every text of the engine shown to a user is made
// here.
QString userMessage(const DbError& error, const QString& whatHappened = {});

} // namespace kv::db
