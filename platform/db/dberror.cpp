#include "platform/db/dberror.h"
#include "platform/messagetexts.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include <ibase.h>

namespace kv::db {

namespace {

bool hasAny(const std::vector<long>& codes, std::initializer_list<long> wanted)
{
    return std::any_of(codes.begin(), codes.end(), [&](long c) {
        return std::find(wanted.begin(), wanted.end(), c) != wanted.end();
    });
}

} // namespace

DbError::DbError(const QString& message, std::vector<long> gdsCodes, int sqlCode)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_gdsCodes(std::move(gdsCodes))
    , m_sqlCode(sqlCode)
{
}

bool DbError::hasCode(long gdsCode) const
{
    return std::find(m_gdsCodes.begin(), m_gdsCodes.end(), gdsCode) != m_gdsCodes.end();
}

QString DbError::constraintName() const
{
    return m_constraint;
}

bool DbError::isUniqueViolation() const
{
    return hasAny(m_gdsCodes, {isc_unique_key_violation, isc_no_dup});
}

bool DbError::isLockConflict() const
{
    return hasAny(m_gdsCodes, {isc_lock_conflict, isc_update_conflict, isc_deadlock, isc_lock_timeout});
}

bool DbError::isConnectionLost() const
{
    return hasAny(m_gdsCodes, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_shutdown,
                               isc_att_shutdown, isc_conn_lost, isc_lost_db_connection});
}

bool DbError::isMissingFile() const
{
    return hasAny(m_gdsCodes, {isc_io_error, isc_io_open_err}) && m_osError == ENOENT;
}

bool DbError::isMissingObject() const
{
    return hasAny(m_gdsCodes, {isc_dsql_relation_err, isc_dsql_field_err, isc_dsql_procedure_err});
}

bool DbError::isReadOnly() const
{
    if (hasCode(isc_read_only_database))
        return true;
    // A file the engine can open for reading only: "no permission for read-write access to database".
    if (hasCode(isc_no_priv) && m_message.contains(QLatin1String("read-write access to database")))
        return true;
    return hasAny(m_gdsCodes, {isc_io_error, isc_io_open_err})
        && (m_osError == EACCES || m_osError == EROFS || m_osError == EPERM);
}

QString explainedMessage(const DbError& error)
{
    QString explanation;
    if (error.isConnectionLost())
        explanation = texts::connectionLostExplanation();
    else if (error.isReadOnly())
        explanation = texts::readOnlyDatabaseExplanation();
    else if (error.isMissingObject())
        explanation = texts::missingObjectExplanation();
    if (explanation.isEmpty())
        return error.message();
    return explanation + QStringLiteral("\r\n\r\nMelding van de database:\r\n") + error.message();
}

} // namespace kv::db
