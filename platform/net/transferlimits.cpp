/*
 * States a size limit in whole MB, rounded down: 1.5 MiB gives 1.
 */
#include "platform/net/transferlimits.h"

namespace kv::net {

QString largerThanAllowed(qint64 maxBytes)
{
    return QStringLiteral("groter dan de toegestane %1 MB").arg(maxBytes / (1024 * 1024));
}

} // namespace kv::net
