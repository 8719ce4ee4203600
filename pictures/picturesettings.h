#pragma once

#include "platform/settings/settingkey.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <vector>

namespace kv::settings {
class AppSettings;
}

// The settings of the picture functions (their keys: core/settings/picturekeys.h), edited as a whole in the
// picture settings window; the picture operations read them one by one through their keys.
namespace kv::pictures {

// Where the folder settings point when nothing is stored.
struct PictureFolderDefaults
{
    QString pictures; // the standard picture folder (beelden/ in the documents folder)
    QString imports;  // the user's pictures folder
    QString postbox;  // beeldenpostbus/ in the documents folder
};

class PictureSettings
{
public:
    enum class Kind { Bool, Integer, Float, String };

    struct Definition
    {
        QString key;
        Kind kind = Kind::Bool;
        QVariant defaultValue;
        bool login = false;   // a picture-bank login: kept by the standard settings
        bool secret = false;  // stored enciphered
        bool trimmed = false; // stored without leading and trailing blanks
        bool folder = false;  // default from PictureFolderDefaults
    };

    // Every setting of the window with its kind and built-in default (folder defaults empty).
    static const std::vector<Definition>& definitions();
    // Any setting the picture code reads: those of the window and those derived from its choices.
    static const Definition* definition(const QString& key);
    // The built-in default of key (folder keys: from folders).
    static QVariant defaultValue(const QString& key, const PictureFolderDefaults& folders = {});

    // A picture-bank password: enciphered, or plain as earlier versions stored it.
    static QString readSecret(const kv::settings::AppSettings& app, const kv::settings::SecretKey& key);

    explicit PictureSettings(PictureFolderDefaults folders = {});

    // Reads every setting. standard: the values without the company level of the store's key (normally
    // the built-in defaults), and the bank logins stay as they are.
    void load(kv::settings::AppSettings& app, bool standard);
    // Writes every setting; throws kv::settings::SettingsError when the store cannot be written.
    void save(kv::settings::AppSettings& app) const;

    QVariant value(const QString& key) const;
    bool boolValue(const QString& key) const;
    int intValue(const QString& key) const;
    double floatValue(const QString& key) const;
    QString stringValue(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);

    const PictureFolderDefaults& folders() const { return m_folders; }

private:
    PictureFolderDefaults m_folders;
    QHash<QString, QVariant> m_values; // by lower-case key
};

} // namespace kv::pictures
