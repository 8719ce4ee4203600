#pragma once

#include <QString>

class QUrl;

namespace kv::net {

// Why a transfer by libcurl brought no file, in Dutch, for a failed curl code (and the HTTP status, 0 when none).
// The library's own words (detail) go to the log, never to the user.
QString transferFailure(int curlCode, long httpStatus, const QUrl& url, const QString& detail);

} // namespace kv::net
