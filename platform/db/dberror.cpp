#include "platform/db/dberror.h"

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

} // namespace kv::db
