#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace kv::util {
struct LayoutFolders;
}

namespace kv::core {

// The base folders the program's folders are formed from.
struct FolderBases
{
    QString programFolder; // installed data: standard reports and templates (read-only)
    QString configHome;    // $XDG_CONFIG_HOME, else ~/.config
    QString dataHome;      // $XDG_DATA_HOME, else ~/.local/share
    QString documentsDir;  // the user's documents folder (xdg-user-dirs)

    // From the environment; a base that cannot be determined (no XDG variable and no HOME) stays empty.
    static FolderBases fromEnvironment(const QString& programFolder = defaultProgramFolder());
    // <executable>/../share/kolvanta-eab/ when present, else the source tree of a build.
    static QString defaultProgramFolder();
};

// The program's folders, set once at start-up. Every folder ends in '/'.
struct AppFolders
{
    QString ProgramFolder;
    QString UserAppDataFolder;
    QString GridViewsFolder;
    QString PrivFolder;
    QString LocalAppDataFolder;
    QString DocumentsFolder;
    QString TempFolder;
    QString BackupFolder;
    QString CodeListFolder;
    QString ReportsFolder;
    QString StdReportsFolder;
    QString TemplatesFolder;
    QString ReportTemplatesFolder;
    QString QueriesFolder;
    QString ListsFolder;
    QString DefaultPicturesFolder;
    QString PicturePostboxFolder;
    QString DbaseFolder;
    QString DatabaseFileName;
    QString EmptyDatabaseFileName;

    static AppFolders fromBases(const FolderBases& bases);
    static AppFolders fromEnvironment() { return fromBases(FolderBases::fromEnvironment()); }

    // True when every base was found: the folders are absolute paths.
    bool isComplete() const;
    // The folders made at start when missing, in the order they are made. PrivFolder is not among
    // them, nor are the folders under the read-only ProgramFolder.
    QStringList foldersToCreate() const;
    // Makes the missing folders; returns those that could not be made.
    QStringList createFolders() const;

    kv::util::LayoutFolders layoutFolders() const;
};

inline QString ProgramTitle() { return QStringLiteral("Kolvanta EAB"); }
// The program's file version.
inline QString ProgramVersion() { return QStringLiteral(KV_PROGRAM_VERSION); }
// Number format of EDIFACT and XML texts: '.' as decimal separator, ',' for thousands, no grouping by default.
QLocale EDIFormatSettings();

} // namespace kv::core
