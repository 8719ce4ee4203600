#include "platform/net/transferfailure.h"

#include <QLoggingCategory>
#include <QUrl>

#include <curl/curl.h>

namespace kv::net {

Q_LOGGING_CATEGORY(lcTransfer, "kv.transfer")

QString transferFailure(int curlCode, long httpStatus, const QUrl& url, const QString& detail)
{
    qCWarning(lcTransfer).noquote() << url.toString(QUrl::RemoveUserInfo) << "code" << curlCode << "status" << httpStatus
                                    << detail;
    const QString path = url.path();
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString file = path.mid(slash + 1);
    switch (CURLcode(curlCode)) {
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_OK: // an answer other than 200
        if (httpStatus == 404 || httpStatus == 410)
            return QStringLiteral("Het bestand %1 staat niet op de server.").arg(file);
        if (httpStatus == 401 || httpStatus == 403)
            return QStringLiteral("De server geeft geen toegang tot het bestand %1.").arg(file);
        return QStringLiteral("De server %1 geeft het bestand %2 niet (HTTP-fout %3).").arg(url.host(), file).arg(httpStatus);
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("De map %1 staat niet op de server (of de server staat er geen toegang toe).")
            .arg(path.left(slash + 1));
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("Het bestand %1 staat niet op de server.").arg(file);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("De server weigert de gebruikersnaam of het wachtwoord.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Er kan geen verbinding gemaakt worden met de server %1.").arg(url.host());
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("De server antwoordt niet.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("De beveiligde verbinding met de server kan niet gecontroleerd worden.");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("De server biedt geen beveiligde verbinding.");
    default:
        return QStringLiteral("Het bestand %1 kon niet van de server %2 worden gehaald.").arg(file, url.host());
    }
}

} // namespace kv::net
