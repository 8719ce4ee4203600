/*
 * Checks that start-up warns only once about a damaged user settings file. The file is written
 * with an unclosed section header, and start-up then runs twice on the same folders. Only the
 * first run may report a warning, and it must contain the expected word; the stored server value
 * stays readable both times.
 */
#include "core/startup/folders.h"
#include "core/startup/startup.h"
#include "platform/settings/appsettings.h"
#include "platform/settings/yqregistry.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

// A damaged settings file is told once, as a warning, when start-up first rewrites it.
TEST(StartupSettings, DamagedSettingsFileIsToldOnce)
{
    QTemporaryDir dir;
    const core::AppFolders folders = core::AppFolders::fromBases(
        {dir.filePath(QStringLiteral("program")), dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("data")),
         dir.filePath(QStringLiteral("Documenten"))});
    const settings::SettingsRoots roots{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("etc"))};
    QDir().mkpath(QFileInfo(roots.userFile()).absolutePath());
    {
        QFile f(roots.userFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The section header lacks its closing bracket, which is what makes the file damaged.
        f.write("[Software\\Ostrevan\\Kolvanta EAB\\10.1\nServerName=sz:fbserver\n");
    }
    // The second start reads the file that the first one rewrote, so it must find nothing to warn
    // about.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        test::ScriptedDialogs dialogs;
        core::Startup startup(dialogs, folders, roots, dir.filePath(QStringLiteral("run")));
        settings::AppSettings& s = startup.createSettings();
        EXPECT_EQ(s.Reg().readString(QStringLiteral("ServerName"), {}), QStringLiteral("fbserver"));
        const QStringList warnings = dialogs.texts(ui::Icon::Warning);
        EXPECT_EQ(warnings.size(), start == 0 ? 1 : 0) << dialogs.allTexts().join(QLatin1Char('|')).toStdString();
        if (!warnings.isEmpty())
            EXPECT_TRUE(warnings.first().contains(QStringLiteral("beschadigd")));
    }
}
