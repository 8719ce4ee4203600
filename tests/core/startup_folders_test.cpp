/*
 * Checks the folder layout at start-up. AppFolders::fromBases forms every folder from four bases
 * (program, config, data, documents), and FolderBases::fromEnvironment finds those bases from HOME
 * and the XDG variables. core::Startup then makes the folders, copies templates, clears PrivFolder
 * and writes settings. Each test works inside its own QTemporaryDir. The process environment and
 * the default QLocale are shared state, so both are changed only for a scope and then put back.
 */
#include "core/schema/firstrun.h"
#include "core/startup/folders.h"
#include "core/startup/startup.h"
#include "core/util/jqglobal.h"
#include "platform/settings/appsettings.h"

#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace kv;
using kv::core::AppFolders;
using kv::core::FolderBases;

// gtest uses this overload to print QString values, so a failing EXPECT_EQ shows the text in
// quotes instead of raw bytes.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Sets environment variables for a scope and puts the old values back.
class EnvScope
{
public:
    // Puts back each remembered variable: one that was set gets its old bytes again, and one that
    // was unset is unset again. Each name is saved once, so the map's order does not matter.
    ~EnvScope()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    // The value is encoded with QFile::encodeName, the same encoding file paths get, so a path
    // read back from the variable matches the one given.
    void set(const char* name, const QString& value)
    {
        remember(name);
        qputenv(name, QFile::encodeName(value));
    }
    void unset(const char* name)
    {
        remember(name);
        qunsetenv(name);
    }

private:
    // Only the first change of a name is recorded. For example, after set("HOME", a) and then
    // unset("HOME"), the saved value is still the one from before the test, not a.
    void remember(const char* name)
    {
        if (m_saved.count(name))
            return;
        // The optional tells a variable that was unset apart from one set to an empty value, and
        // the destructor restores each case differently.
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// Parent folders are made first, so deep paths under the temporary folder can be written directly.
// A failed open ends only this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A missing or unreadable file reads as an empty array, so a check of its content fails on the
// value instead of stopping the test.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bases are given in the aggregate's order: program, config, data, documents.
FolderBases basesIn(const QTemporaryDir& dir)
{
    return {dir.filePath(QStringLiteral("program")), dir.filePath(QStringLiteral("config")),
            dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("Documenten"))};
}

} // namespace

// The bases differ on purpose. "/opt/kv" has no trailing slash and "/h/.local/share/" has one, yet
// both give exactly one slash, as in "/opt/kv/stdreports/" and "/h/.local/share/Ostrevan/Kolvanta
// EAB/".
TEST(StartupFolders, everyFolderIsFormedFromItsBase)
{
    const AppFolders f = AppFolders::fromBases({QStringLiteral("/opt/kv"), QStringLiteral("/h/.config"),
                                                QStringLiteral("/h/.local/share/"), QStringLiteral("/h/Documenten")});
    const QString user = QStringLiteral("/h/.config/Ostrevan/Kolvanta EAB/");
    const QString local = QStringLiteral("/h/.local/share/Ostrevan/Kolvanta EAB/");
    const QString docs = QStringLiteral("/h/Documenten/Kolvanta EAB/");
    // The expected folders are grouped by base: the program base holds the read-only installed
    // folders, config holds user, data holds local, and documents holds docs.
    const std::pair<QString, QString> expected[] = {
        {f.ProgramFolder, QStringLiteral("/opt/kv/")},
        {f.UserAppDataFolder, user},
        {f.GridViewsFolder, user + QStringLiteral("gridviews/")},
        {f.PrivFolder, user + QStringLiteral("PrivDir/")},
        {f.LocalAppDataFolder, local},
        {f.DocumentsFolder, docs},
        {f.TempFolder, docs + QStringLiteral("temp/")},
        {f.BackupFolder, docs + QStringLiteral("backups/")},
        {f.CodeListFolder, local + QStringLiteral("codelijsten/")},
        {f.ReportsFolder, docs + QStringLiteral("reports/")},
        {f.StdReportsFolder, QStringLiteral("/opt/kv/stdreports/")},
        {f.TemplatesFolder, QStringLiteral("/opt/kv/templates/")},
        {f.ReportTemplatesFolder, docs + QStringLiteral("reports/templates/")},
        {f.QueriesFolder, docs + QStringLiteral("queries/")},
        {f.ListsFolder, docs + QStringLiteral("lijsten/")},
        {f.DefaultPicturesFolder, docs + QStringLiteral("beelden/")},
        {f.PicturePostboxFolder, docs + QStringLiteral("beeldenpostbus/")},
        {f.DbaseFolder, local + QStringLiteral("dbase/")},
        {f.DatabaseFileName, local + QStringLiteral("dbase/JQEAB.FDB")},
        {f.EmptyDatabaseFileName, local + QStringLiteral("dbase/JQEABEMPTY.FDB")},
    };
    // EXPECT rather than ASSERT, so every wrong folder is reported in one run.
    for (const auto& [actual, want] : expected)
        EXPECT_EQ(actual, want);
    EXPECT_TRUE(f.isComplete());
    EXPECT_EQ(f.layoutFolders().userAppData, user);
    EXPECT_EQ(f.layoutFolders().localAppData, local);

    // A base that could not be found leaves its folders empty, never relative.
    const AppFolders partial = AppFolders::fromBases({QStringLiteral("/opt/kv"), QString(), QStringLiteral("/d"),
                                                      QStringLiteral("/docs")});
    // Only the config base is empty here. The folders built on it stay empty, while the data and
    // documents folders are still formed.
    EXPECT_TRUE(partial.UserAppDataFolder.isEmpty());
    EXPECT_TRUE(partial.PrivFolder.isEmpty());
    EXPECT_FALSE(partial.isComplete());
}

TEST(StartupFolders, basesComeFromTheXdgEnvironment)
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    // Points xdg-user-dirs at $HOME/Documenten. This file is the only source of the documents
    // folder while XDG_DOCUMENTS_DIR is unset.
    writeFile(dir.filePath(QStringLiteral("home/.config/user-dirs.dirs")),
              "XDG_DOCUMENTS_DIR=\"$HOME/Documenten\"\n");
    EnvScope env;
    env.set("HOME", home);
    env.unset("XDG_DOCUMENTS_DIR");

    // Only HOME: the XDG defaults and the documents folder of xdg-user-dirs.
    env.unset("XDG_CONFIG_HOME");
    env.unset("XDG_DATA_HOME");
    FolderBases b = FolderBases::fromEnvironment(QStringLiteral("/opt/kv/"));
    EXPECT_EQ(b.configHome, home + QStringLiteral("/.config"));
    EXPECT_EQ(b.dataHome, home + QStringLiteral("/.local/share"));
    EXPECT_EQ(b.documentsDir, home + QStringLiteral("/Documenten"));

    // Explicit variables win; a relative one is ignored as the XDG rules say.
    env.set("XDG_CONFIG_HOME", QStringLiteral("/x/config"));
    // A relative XDG_DATA_HOME is skipped, so dataHome falls back to $HOME/.local/share while the
    // absolute XDG_CONFIG_HOME is used as given.
    env.set("XDG_DATA_HOME", QStringLiteral("relative/data"));
    env.set("XDG_DOCUMENTS_DIR", QStringLiteral("/x/docs"));
    b = FolderBases::fromEnvironment(QStringLiteral("/opt/kv/"));
    EXPECT_EQ(b.configHome, QStringLiteral("/x/config"));
    EXPECT_EQ(b.dataHome, home + QStringLiteral("/.local/share"));
    EXPECT_EQ(b.documentsDir, QStringLiteral("/x/docs"));

    // Nothing to go by: the bases stay empty and start-up refuses (below).
    env.unset("HOME");
    env.unset("XDG_CONFIG_HOME");
    env.unset("XDG_DATA_HOME");
    env.unset("XDG_DOCUMENTS_DIR");
    // With HOME unset as well, there is no base to fall back to, and all three results are empty.
    b = FolderBases::fromEnvironment(QStringLiteral("/opt/kv/"));
    EXPECT_TRUE(b.configHome.isEmpty());
    EXPECT_TRUE(b.dataHome.isEmpty());
    EXPECT_TRUE(b.documentsDir.isEmpty());
}

// A first start against empty folders, and a later start over a user's own files.
TEST(StartupFolders, startMakesFoldersSettingsAndDatabaseAndKeepsUserTemplates)
{
    QTemporaryDir dir;
    const AppFolders f = AppFolders::fromBases(basesIn(dir));
    // These go into the installed templates folder under the program base. initialise is expected
    // to copy the .kvr files, in either letter case, to the user's ReportTemplatesFolder and to
    // leave other files behind.
    writeFile(f.TemplatesFolder + QStringLiteral("leverbon.kvr"), "standard leverbon");
    writeFile(f.TemplatesFolder + QStringLiteral("FACTUUR.KVR"), "standard factuur");
    writeFile(f.TemplatesFolder + QStringLiteral("readme.txt"), "not a template");
    // The user settings root is the config base; the etc folder holds the system-wide settings.
    const auto roots = settings::SettingsRoots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("etc"))};

    {
        test::ScriptedDialogs dialogs;
        core::Startup startup(dialogs, f, roots, dir.filePath(QStringLiteral("run")));
        ASSERT_TRUE(startup.initialise());
        for (const QString& folder : f.foldersToCreate())
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        // The installed folders are read-only: nothing is made there.
        EXPECT_FALSE(QFileInfo::exists(f.StdReportsFolder));
        EXPECT_EQ(readFile(f.ReportTemplatesFolder + QStringLiteral("leverbon.kvr")), "standard leverbon");
        EXPECT_EQ(readFile(f.ReportTemplatesFolder + QStringLiteral("FACTUUR.KVR")), "standard factuur");
        EXPECT_FALSE(QFileInfo::exists(f.ReportTemplatesFolder + QStringLiteral("readme.txt")));

        settings::AppSettings& s = startup.createSettings();
        // createSettings returns the same object on a second call.
        EXPECT_EQ(&s, &startup.createSettings());
        EXPECT_TRUE(s.FirstRunOfNewVersion());
        EXPECT_TRUE(QFileInfo::exists(roots.userFile()));
        EXPECT_EQ(s.Reg().readString(QStringLiteral("Version"), QString()), QStringLiteral("10.1"));
        EXPECT_EQ(s.Reg().readString(QStringLiteral("FileVersionString"), QString()), core::ProgramVersion());

        ASSERT_TRUE(core::ensureDatabase(startup.folders().DbaseFolder));
        EXPECT_TRUE(QFileInfo::exists(f.DatabaseFileName));
        // A clean first start raises no dialog of any kind.
        EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(QLatin1Char('|')).toStdString();
    }

    // The user edits a template and leaves files in PrivFolder; the next start keeps the one and clears the other.
    writeFile(f.ReportTemplatesFolder + QStringLiteral("leverbon.kvr"), "mine");
    // PrivFolder gets a file with an extension, one without, and a subfolder. The second start
    // should remove both files and keep the subfolder.
    writeFile(f.PrivFolder + QStringLiteral("tmp1.dat"), "x");
    writeFile(f.PrivFolder + QStringLiteral("noext"), "x");
    QDir().mkpath(f.PrivFolder + QStringLiteral("sub"));
    writeFile(f.DocumentsFolder + QStringLiteral("keep.txt"), "x");
    {
        test::ScriptedDialogs dialogs;
        core::Startup startup(dialogs, f, roots, dir.filePath(QStringLiteral("run")));
        ASSERT_TRUE(startup.initialise());
        EXPECT_EQ(readFile(f.ReportTemplatesFolder + QStringLiteral("leverbon.kvr")), "mine");
        // QDir::Hidden is included, so a hidden file left behind would also fail the check.
        EXPECT_EQ(QDir(f.PrivFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_TRUE(QFileInfo(f.PrivFolder + QStringLiteral("sub")).isDir());
        EXPECT_TRUE(QFileInfo::exists(f.DocumentsFolder + QStringLiteral("keep.txt")));
        // The settings file from the first block is still there, so this start is not a first run
        // of the new version.
        EXPECT_FALSE(startup.createSettings().FirstRunOfNewVersion());
    }
}

TEST(StartupFolders, startStopsWithAMessageWhenFoldersCannotBeFormedOrMade)
{
    QTemporaryDir dir;
    {
        // No base for the user's folders: nothing is made relative to the working folder.
        FolderBases bases = basesIn(dir);
        // With no config base, UserAppDataFolder and PrivFolder are empty, which initialise must
        // refuse.
        bases.configHome.clear();
        test::ScriptedDialogs dialogs;
        // Empty SettingsRoots are enough here, because initialise stops before any settings are
        // read.
        core::Startup startup(dialogs, AppFolders::fromBases(bases), {}, dir.filePath(QStringLiteral("run")));
        EXPECT_FALSE(startup.initialise());
        EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{core::Startup::noHomeText()});
        // Neither the documents base nor a relative PrivDir in the working folder may be created
        // when start-up stops.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Documenten"))));
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("PrivDir"))));
    }
    {
        // A file where the documents folder should be.
        FolderBases bases = basesIn(dir);
        // A plain file takes the path DocumentsFolder needs, so making that folder fails and the
        // message names the full path.
        writeFile(bases.documentsDir + QStringLiteral("/Kolvanta EAB"), "in the way");
        const AppFolders f = AppFolders::fromBases(bases);
        test::ScriptedDialogs dialogs;
        core::Startup startup(dialogs, f, {}, dir.filePath(QStringLiteral("run")));
        EXPECT_FALSE(startup.initialise());
        EXPECT_EQ(dialogs.texts(ui::Icon::Error),
                  QStringList{core::Startup::cannotCreateFolderText().arg(f.DocumentsFolder)});
    }
}

TEST(StartupFolders, ediNumbersUseAPointWhateverTheLocale)
{
    // The current default locale is saved here and set back at the end, so later tests do not run
    // under the Dutch default.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    // The Dutch default uses a comma as the decimal point. The EDI locale still gives a point as
    // the decimal separator and a comma as the group separator.
    const QLocale edi = core::EDIFormatSettings();
    EXPECT_EQ(edi.toString(1234.5, 'f', 2), QStringLiteral("1234.50"));
    EXPECT_EQ(edi.decimalPoint(), QStringLiteral("."));
    EXPECT_EQ(edi.groupSeparator(), QStringLiteral(","));
    QLocale::setDefault(saved);
}
