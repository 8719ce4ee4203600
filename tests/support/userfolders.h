/*
 * Points six user-folder environment variables at subfolders named after each variable inside one
 * temporary folder, and puts every variable it changed back when destroyed. Before overwriting, it
 * saves each old value and whether it was set, so the destructor can unset variables that were
 * absent instead of leaving them empty.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace kv::test {

// Points the user's folders (XDG folders, HOME, the runtime folder) at fresh folders of a temporary folder for its
// lifetime, and restores the environment after.
class TempUserFolders
{
public:
    TempUserFolders()
    {
        // Without a temporary folder nothing changes, and isValid reports false through m_dir.
        if (!m_dir.isValid())
            return;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "HOME", "XDG_RUNTIME_DIR",
                                 "XDG_CONFIG_DIRS"}) {
            const QString folder = m_dir.filePath(QString::fromLatin1(name));
            // A subfolder that cannot be made leaves its variable untouched and unsaved, but marks
            // the whole object invalid.
            if (!QDir().mkpath(folder)) {
                m_valid = false;
                continue;
            }
            // Each folder is made owner-only.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_saved.append({QByteArray(name), qgetenv(name), qEnvironmentVariableIsSet(name)});
            qputenv(name, QFile::encodeName(folder));
        }
    }
    ~TempUserFolders()
    {
        for (const Saved& s : m_saved) {
            if (s.wasSet)
                qputenv(s.name.constData(), s.value);
            else
                qunsetenv(s.name.constData());
        }
    }
    TempUserFolders(const TempUserFolders&) = delete;
    TempUserFolders& operator=(const TempUserFolders&) = delete;

    bool isValid() const { return m_dir.isValid() && m_valid; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    struct Saved
    {
        QByteArray name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir m_dir;
    QList<Saved> m_saved;
    bool m_valid = true;
};

} // namespace kv::test
