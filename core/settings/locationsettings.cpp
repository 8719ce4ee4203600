/*
 * Loads and saves the database-location settings, turns them into the DatabaseLocation used to
 * connect, and builds the labels and messages of the location and master-right windows. load reads
 * each value with its fallback. save writes them back inside one registry update scope, after the
 * password has been checked. location() picks the server or the embedded fields by the server
 * flag. The text helpers are free functions and use no stored settings.
 */
#include "core/settings/locationsettings.h"

#include "platform/messagetexts.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"

namespace kv::core {

LocationSettings LocationSettings::load(const settings::AppSettings& app, const QString& standardLocalPath,
                                        const QString& defaultPicturesFolder)
{
    const settings::TYqRegistry& reg = app.Reg();
    LocationSettings s;
    // Only the lowest byte of the stored type counts: 1 or 257 mean a server, while 0 or 256 mean
    // embedded.
    s.server = (reg.read(keys::FBdbaseType) & 0xFF) != 0;
    s.serverName = reg.read(keys::ServerName);
    s.serverDatabase = reg.read(keys::ServerDatabase, standardLocalPath);
    s.embeddedPath = reg.read(keys::FBembeddeddbasepath, standardLocalPath);
    s.userName = reg.read(keys::ServerUserName);
    // A password that was never stored falls back to kDefaultServerPassword. A stored one is read
    // through app rather than reg, which is how it comes back deciphered.
    s.password = reg.exists(keys::ServerPassWord) ? app.read(keys::ServerPassWord) : kDefaultServerPassword;
    s.imagesTableLocal = reg.read(keys::ImagesTableLocal);
    s.imagesPath = reg.read(keys::DbaseImagesPath, defaultPicturesFolder);
    return s;
}

void LocationSettings::save(settings::AppSettings& app) const
{
    settings::TYqRegistry& reg = app.Reg();
    // The password check comes before the update scope opens, so a refusal here happens before any
    // value is written.
    app.refuseUnencipherable(password);
    // Every write below belongs to this scope, which ends when once goes out of scope as the
    // function returns.
    settings::TYqRegistry::UpdateScope once(reg);
    reg.write(keys::FBdbaseType, server ? 1 : 0);
    // Texts are trimmed when stored, but the password is kept exactly as entered, spaces included.
    reg.write(keys::FBembeddeddbasepath, embeddedPath.trimmed());
    reg.write(keys::ServerName, serverName.trimmed());
    reg.write(keys::ServerUserName, userName.trimmed());
    app.write(keys::ServerPassWord, password);
    reg.write(keys::ServerDatabase, serverDatabase.trimmed());
    reg.write(keys::ImagesTableLocal, imagesTableLocal);
    reg.write(keys::DbaseImagesPath, imagesPath.trimmed());
}

DatabaseLocation LocationSettings::location() const
{
    DatabaseLocation l;
    // Only the fields of the chosen kind are copied. The other kind's values stay in the settings
    // but never reach the connection.
    if (server) {
        l.serverName = serverName.trimmed();
        l.database = serverDatabase.trimmed();
        l.user = userName.trimmed();
        l.password = password;
    } else {
        // The embedded engine asks for no password.
        l.database = embeddedPath.trimmed();
        l.user = QStringLiteral("SYSDBA");
    }
    return l;
}

QStringList serverListItems(const QString& storedServer)
{
    QStringList items{QStringLiteral("localhost")};
    const QString server = storedServer.trimmed();
    // The stored entry is added only when it differs from "localhost" ignoring case. For example,
    // " LOCALHOST " trims to a match and the list stays one item, "srv1" gives two items, and an
    // empty entry gives one.
    if (!server.isEmpty() && server.compare(items.constFirst(), Qt::CaseInsensitive) != 0)
        items << server;
    return items;
}

QString localVersionLabel(const QString& clientVersion)
{
    return QStringLiteral("(versie: ") + clientVersion + QLatin1Char(')');
}

QString serverVersionLabel(bool connected, const QString& clientVersion, bool serverChosen, const QString& engineVersion)
{
    if (!connected)
        return QStringLiteral("(geen versie informatie)");
    QString text = QStringLiteral("(client versie: ") + clientVersion;
    // The server part appears only when a server was chosen. For example, client 3.0 with server
    // 4.0 gives "(client versie: 3.0  Server versie: 4.0)".
    if (serverChosen)
        text += QStringLiteral("  Server versie: ") + engineVersion;
    return text + QLatin1Char(')');
}

QString netAccessCaption(const QString& applicName)
{
    return QStringLiteral("Instelling %1 Netwerk-database beheer-rechten").arg(applicName);
}

QString netAccessMemo(const QString& applicName, const QString& databasePath, bool embedded)
{
    // The path goes in as an argument, so that a '%' in it stays what it is.
    QString text = QStringLiteral("De %0:s database staat momenteel op:\r\n\r\n    %1:s\r\n\r\n");
    text += embedded ? QStringLiteral("Dit is lokaal op deze PC\r\nUw PC is dus SERVER\r\n")
                     : QStringLiteral("Dit is op een netwerkschijf/op een andere PC\r\nUw PC is dus CLIENT\r\n");
    text += QStringLiteral("\r\n") + QStringLiteral("Alleen als administrator kunt u de database beheer-rechten aanpassen")
        + QStringLiteral("\r\n\r\n") + QStringLiteral("Aanbevolen is %0:s CLIENTS geen server beheer-rechten,")
        + QStringLiteral("\r\n") + QStringLiteral("en %0:s SERVERS wel server-beheerrechten te geven") + QStringLiteral("\r\n")
        + QStringLiteral("(en dus MASTER te maken).") + QStringLiteral("\r\n\r\n")
        + QStringLiteral("U wordt aangeraden op Help te klikken voor meer informatie") + QStringLiteral("\r\n")
        + QStringLiteral("over installatie van de Netwerk versie.") + QStringLiteral("\r\n\r\n");
    // %0 takes applicName and %1 takes databasePath, each as many times as the text uses it.
    return texts::format(text, {applicName, databasePath});
}

QString adminOnlyText()
{
    return QStringLiteral("U kunt netwerkinstellingen alleen aanpassen indien u als\r\nAdministrator/Beheerder ingelogd bent\r\n"
                          "(log in as Administrator en probeer opnieuw\r\nof informeer bij uw systeembeheerder)");
}

} // namespace kv::core
