#pragma once

#include "core/dmod/globaldmod.h"
#include "core/settings/generalkeys.h"
#include "core/settings/picturekeys.h"

#include <QString>
#include <QStringList>

namespace kv::settings {
class AppSettings;
}

namespace kv::core {

// What ServerPassWord holds until it is written.
inline const QString kDefaultServerPassword = QStringLiteral("pinecrest");

// Where the database lives, as the database-location window edits it.
struct LocationSettings
{
    bool server = false; // FBdbaseType not 0
    QString serverName;
    QString serverDatabase;
    QString embeddedPath;
    QString userName = keys::ServerUserName.defaultValue();
    QString password;
    bool imagesTableLocal = false;
    QString imagesPath;

    // Every setting with its default: both paths the standard local file, the picture folder
    // defaultPicturesFolder, the password deciphered.
    static LocationSettings load(const settings::AppSettings& app, const QString& standardLocalPath,
                                 const QString& defaultPicturesFolder);
    // Writes them all (the password enciphered), at once. Throws kv::settings::SettingsError.
    void save(settings::AppSettings& app) const;

    // The connection these settings describe: the file with the embedded engine (user SYSDBA, no
    // password), or the server with the user and password.
    DatabaseLocation location() const;

    bool operator==(const LocationSettings&) const = default;
};

// The server list: "localhost" and the server used before. There is no search of the network.
QStringList serverListItems(const QString& storedServer);

// "(versie: 3.0)" of the location window's file group.
QString localVersionLabel(const QString& clientVersion);
// The server group's label: the client version, and the server's when a server connection is shown;
// "(geen versie informatie)" when not connected.
QString serverVersionLabel(bool connected, const QString& clientVersion, bool serverChosen, const QString& engineVersion);

// The text of the master-right window.
QString netAccessCaption(const QString& applicName);
QString netAccessMemo(const QString& applicName, const QString& databasePath, bool embedded);

// Said to a user without administrator rights who tries to change the database location.
QString adminOnlyText();

} // namespace kv::core
