#pragma once

#include <QString>

class QUrl;

namespace kv::net {

// Why the connection to a server failed, in Dutch, for a curl code that says so (name, refusal, time-out,
// TLS, a connection cut, a bad address, a proxy); empty for any other code. A reason without a full stop, so
// that it stands alone or before the library's words in the log; it names host when one is given. Every
// client over libcurl explains these codes through this one table.
QString connectionFailureText(int curlCode, const QString& host = {});

// Why a transfer by libcurl brought no file, in Dutch, for a failed curl code (and the HTTP status, 0 when none).
// The library's own words (detail) go to the log, never to the user.
QString transferFailure(int curlCode, long httpStatus, const QUrl& url, const QString& detail);

} // namespace kv::net
