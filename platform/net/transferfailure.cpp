/*
 * Turns a libcurl result into a Dutch sentence for the user, while the code, HTTP status and
 * library text go to the kv.transfer log. transferFailure handles the answers about the file
 * itself (HTTP status, a missing folder or file, a refused login), leaves connection problems to
 * the table in connectionFailureText, and falls back to a generic sentence for codes neither
 * knows.
 */
#include "platform/net/transferfailure.h"

#include <QLoggingCategory>
#include <QUrl>

#include <curl/curl.h>

namespace kv::net {

Q_LOGGING_CATEGORY(lcTransfer, "kv.transfer")

QString connectionFailureText(int curlCode, const QString& host)
{
    const char* text = nullptr;
    switch (CURLcode(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        text = "De naam van de server%1 is onbekend";
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        text = "De naam van de proxyserver is onbekend";
        break;
    case CURLE_PROXY:
        text = "De verbinding via de proxyserver kan niet worden gemaakt";
        break;
    case CURLE_COULDNT_CONNECT:
        text = "De server%1 is niet bereikbaar";
        break;
    case CURLE_OPERATION_TIMEDOUT:
        text = "De server%1 antwoordt niet op tijd";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
        text = "Het certificaat van de server%1 wordt niet vertrouwd";
        break;
    case CURLE_SSL_CONNECT_ERROR:
        text = "De beveiligde verbinding (TLS) met de server%1 kan niet worden gemaakt";
        break;
    case CURLE_USE_SSL_FAILED:
        text = "De server%1 biedt geen beveiligde verbinding aan";
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        text = "De verbinding met de server%1 is verbroken";
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        text = "Het adres van de server%1 is ongeldig";
        break;
    default:
        return {};
    }
    const QString reason = QString::fromUtf8(text);
    // arg is only applied to texts with a %1, since arg on a text without one warns; host "srv"
    // gives "De server srv is niet bereikbaar", an empty host "De server is niet bereikbaar".
    return reason.contains(u"%1") ? reason.arg(host.isEmpty() ? QString() : QLatin1Char(' ') + host) : reason;
}

QString transferFailure(int curlCode, long httpStatus, const QUrl& url, const QString& detail)
{
    // The URL is logged without a login or password.
    qCWarning(lcTransfer).noquote() << url.toString(QUrl::RemoveUserInfo) << "code" << curlCode << "status" << httpStatus
                                    << detail;
    const QString path = url.path();
    const qsizetype slash = path.lastIndexOf(u'/');
    // Without a slash lastIndexOf gives -1, so file is the whole path; for "/a/b.txt" file is
    // "b.txt" and the folder below is "/a/".
    const QString file = path.mid(slash + 1);
    switch (CURLcode(curlCode)) {
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_OK: // an answer other than 200
        // Both codes are judged by the HTTP status alone; any status other than 404, 410, 401 and
        // 403 is shown by number.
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
    default:
        break;
    }
    const QString reason = connectionFailureText(curlCode, url.host());
    // A table reason has no full stop of its own, so one is added here.
    return reason.isEmpty() ? QStringLiteral("Het bestand %1 kon niet van de server %2 worden gehaald.").arg(file, url.host())
                            : reason + QLatin1Char('.');
}

} // namespace kv::net
