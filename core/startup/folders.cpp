/*
 * Turns the process environment into the program's folder paths and makes those folders on disk.
 * FolderBases::fromEnvironment reads HOME and the XDG variables into four bases.
 * AppFolders::fromBases joins fixed sub-names onto those bases through folderIn, so every folder
 * ends in '/' and an empty base leaves each folder formed from it empty. isComplete then checks
 * that the four top folders are absolute paths, and createFolders makes the writable folders
 * listed by foldersToCreate and returns those it could not make. layoutFolders passes two of the
 * folders on to the util layer.
 */
#include "core/startup/folders.h"

#include "core/util/jqglobal.h"
#include "kv_sourcedir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kv::core {

namespace {

// An absolute folder from an XDG variable, else HOME + fallback, else empty.
QString xdgBase(const char* variable, const QString& home, const QString& fallback)
{
    // A value that is set but relative is ignored like an unset one, so the HOME fallback is used
    // instead. For example, XDG_CONFIG_HOME unset and HOME "/home/u" give "/home/u/.config".
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    // An empty home gives an empty base, which folderIn passes on and isComplete rejects.
    return home.isEmpty() ? QString() : QDir::cleanPath(home + fallback);
}

// The folder with a trailing '/', or empty when base is empty.
QString folderIn(const QString& base, const QString& name)
{
    // An empty base gives an empty folder rather than a relative path such as "gridviews/", so a
    // missing base empties every folder formed under it.
    if (base.isEmpty())
        return {};
    // cleanPath removes duplicate and trailing slashes, so the '/' is added back below. For
    // example, base "/a/b/" with name "c" gives "/a/b/c" and then "/a/b/c/". With an empty name
    // the call only normalises the base. A root path stays "/" and is not doubled.
    QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

FolderBases FolderBases::fromEnvironment(const QString& programFolder)
{
    FolderBases bases;
    bases.programFolder = programFolder;
    // A relative HOME is treated as unset, so both XDG fallbacks below then give empty bases.
    QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home))
        home.clear();
    bases.configHome = xdgBase("XDG_CONFIG_HOME", home, QStringLiteral("/.config"));
    bases.dataHome = xdgBase("XDG_DATA_HOME", home, QStringLiteral("/.local/share"));
    // XDG_DOCUMENTS_DIR wins when it is absolute. Otherwise Qt's documents location is used, but
    // only when HOME is usable. With neither, documentsDir stays empty and isComplete later fails.
    const QString documents = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
    if (!documents.isEmpty() && QDir::isAbsolutePath(documents))
        bases.documentsDir = QDir::cleanPath(documents);
    else if (!home.isEmpty())
        bases.documentsDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); // reads user-dirs.dirs
    return bases;
}

QString FolderBases::defaultProgramFolder()
{
    // applicationDirPath needs a QCoreApplication instance. Without one, only the source-tree path
    // below is used.
    if (QCoreApplication::instance()) {
        // An executable in /opt/x/bin gives /opt/x/bin/../share/kolvanta-eab, which folderIn
        // cleans to /opt/x/share/kolvanta-eab/.
        const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kolvanta-eab");
        if (QFileInfo(installed).isDir())
            return folderIn(installed, QString());
    }
    // KV_SOURCE_DIR is the source directory compiled into the build. It is used when no installed
    // data folder exists beside the executable.
    return folderIn(QStringLiteral(KV_SOURCE_DIR), QString());
}

AppFolders AppFolders::fromBases(const FolderBases& bases)
{
    // Each subfolder is formed from a field already set on f, so a parent must be assigned before
    // its children. An empty parent leaves all its children empty.
    AppFolders f;
    f.ProgramFolder = folderIn(bases.programFolder, QString());
    f.UserAppDataFolder = folderIn(bases.configHome, QStringLiteral("Ostrevan/Kolvanta EAB"));
    f.GridViewsFolder = folderIn(f.UserAppDataFolder, QStringLiteral("gridviews"));
    f.PrivFolder = folderIn(f.UserAppDataFolder, QStringLiteral("PrivDir"));
    f.LocalAppDataFolder = folderIn(bases.dataHome, QStringLiteral("Ostrevan/Kolvanta EAB"));
    f.DocumentsFolder = folderIn(bases.documentsDir, QStringLiteral("Kolvanta EAB"));
    f.TempFolder = folderIn(f.DocumentsFolder, QStringLiteral("temp"));
    f.BackupFolder = folderIn(f.DocumentsFolder, QStringLiteral("backups"));
    f.CodeListFolder = folderIn(f.LocalAppDataFolder, QStringLiteral("codelijsten"));
    f.ReportsFolder = folderIn(f.DocumentsFolder, QStringLiteral("reports"));
    f.StdReportsFolder = folderIn(f.ProgramFolder, QStringLiteral("stdreports"));
    f.TemplatesFolder = folderIn(f.ProgramFolder, QStringLiteral("templates"));
    f.ReportTemplatesFolder = folderIn(f.ReportsFolder, QStringLiteral("templates"));
    f.QueriesFolder = folderIn(f.DocumentsFolder, QStringLiteral("queries"));
    f.ListsFolder = folderIn(f.DocumentsFolder, QStringLiteral("lijsten"));
    f.DefaultPicturesFolder = folderIn(f.DocumentsFolder, QStringLiteral("beelden"));
    f.PicturePostboxFolder = folderIn(f.DocumentsFolder, QStringLiteral("beeldenpostbus"));
    f.DbaseFolder = folderIn(f.LocalAppDataFolder, QStringLiteral("dbase"));
    // The database file names are formed only when DbaseFolder is known. Otherwise they stay empty
    // instead of becoming bare file names.
    if (!f.DbaseFolder.isEmpty()) {
        f.DatabaseFileName = f.DbaseFolder + QStringLiteral("JQEAB.FDB");
        f.EmptyDatabaseFileName = f.DbaseFolder + QStringLiteral("JQEABEMPTY.FDB");
    }
    return f;
}

bool AppFolders::isComplete() const
{
    // Only the four top folders are checked. Every other folder is formed under one of them by
    // folderIn, so it is absolute when its base is and empty when its base is empty.
    for (const QString* base : {&ProgramFolder, &UserAppDataFolder, &LocalAppDataFolder, &DocumentsFolder}) {
        if (base->isEmpty() || !QDir::isAbsolutePath(*base))
            return false;
    }
    return true;
}

QStringList AppFolders::foldersToCreate() const
{
    // QDir::mkpath also makes missing parent folders, so GridViewsFolder coming before
    // UserAppDataFolder does not affect success.
    return {GridViewsFolder, UserAppDataFolder,  DocumentsFolder, TempFolder,
            BackupFolder,    CodeListFolder,     ReportsFolder,   ReportTemplatesFolder,
            QueriesFolder,   ListsFolder,        DefaultPicturesFolder,
            PicturePostboxFolder, DbaseFolder};
}

QStringList AppFolders::createFolders() const
{
    QStringList failed;
    const QStringList folders = foldersToCreate();
    for (const QString& folder : folders) {
        // An empty entry counts as failed. The isDir check confirms that the path is a folder
        // after mkpath reports success. An empty result means every folder is in place.
        if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir())
            failed << folder;
    }
    return failed;
}

kv::util::LayoutFolders AppFolders::layoutFolders() const
{
    kv::util::LayoutFolders layout;
    // Only these two fields are copied; any other LayoutFolders fields keep their defaults.
    layout.userAppData = UserAppDataFolder;
    layout.localAppData = LocalAppDataFolder;
    return layout;
}

QLocale EDIFormatSettings()
{
    // The C locale keeps '.' as the decimal separator whatever the user's own locale is.
    return QLocale::c();
}

} // namespace kv::core
