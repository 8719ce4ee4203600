/*
 * Makes the program's database files. An empty file is made through the engine's API with a fixed
 * page size, character set and dialect, and then the create script, read from the program's
 * resources, is run on it and committed. createListDatabase turns a list name into a file name and
 * checks that the path lies directly in an existing folder and is not taken. It removes the file
 * again when the script fails.
 */
#include "core/schema/schema.h"

#include "platform/db/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv::core::schema {

// m_text keeps the QString form of the message; what() holds the same text converted to
// std::string.
DatabaseFileError::DatabaseFileError(const QString& text)
    : std::runtime_error(text.toStdString())
    , m_text(text)
{
}

QString createScript()
{
    QFile file(QStringLiteral(":/schema/createscript.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("create script resource missing");
    return QString::fromUtf8(file.readAll());
}

namespace {

void createEmptyDatabase(const db::ConnectParams& params, bool forcedWrites = true)
{
    db::CreateOptions options;
    options.forcedWrites = forcedWrites;
    options.pageSize = 4096;
    options.charset = QStringLiteral("NONE");
    options.dialect = 3;
    db::Connection::createDatabase(params, options);
}

void runCreateScript(const db::ConnectParams& params)
{
    db::Connection connection;
    connection.open(params);
    // On failure the connection is closed before the exception passes on. The script's statements
    // are committed only when all of them ran.
    try {
        connection.executeScript(createScript());
        connection.commit();
    } catch (...) {
        connection.close();
        throw;
    }
    connection.close();
}

} // namespace

void createDatabase(const db::ConnectParams& params, bool forcedWrites)
{
    createEmptyDatabase(params, forcedWrites);
    runCreateScript(params);
}

QString listDatabaseFileName(const QString& listName)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString name;
    name.reserve(listName.size());
    for (const QChar c : listName) {
        // Control characters, DEL and the characters Windows file names forbid are dropped: "A/B:
        // C" gives "AB C".
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            continue;
        name.append(c);
    }
    name = name.trimmed();
    // Names of only dots would mean this folder or the one above it.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // Removing leading dots can expose spaces: ". x" gives " x", then "x".
    name = name.trimmed();
    if (name.isEmpty())
        return {};
    return name + QStringLiteral(".FDB");
}

QString createListDatabase(const QString& folder, const QString& listName)
{
    const QString fileName = listDatabaseFileName(listName);
    if (fileName.isEmpty())
        throw DatabaseFileError(QStringLiteral("Ongeldige lijstnaam \"%1\": geen geldige bestandsnaam.").arg(listName));

    // canonicalFilePath is empty for a folder that does not exist.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty() || !QFileInfo(folder).isDir())
        throw DatabaseFileError(QStringLiteral("Map \"%1\" bestaat niet.").arg(folder));

    const QString path = QDir(canonicalFolder).filePath(fileName);
    if (QFileInfo(path).absolutePath() != canonicalFolder)
        throw DatabaseFileError(QStringLiteral("Ongeldige lijstnaam \"%1\": geen geldige bestandsnaam.").arg(listName));
    // QFileInfo::exists follows links, so a link pointing nowhere is caught by isSymLink.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw DatabaseFileError(QStringLiteral("Bestand \"%1\" bestaat al.").arg(path));

    db::ConnectParams params;
    params.database = path;
    createEmptyDatabase(params);
    try {
        runCreateScript(params);
    } catch (...) {
        // The file made just before is removed, so the name stays free for another attempt.
        QFile::remove(path);
        throw;
    }
    return path;
}

} // namespace kv::core::schema
