// The main window's title at a real start: the settings store's application name and version.

#include "core/startup/folders.h"
#include "core/ui/application.h"
#include "core/ui/mainwindow.h"
#include "platform/settings/appsettings.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/userfolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class ApplicationTitleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
    }

    kv::test::TempUserFolders m_dir;
};

TEST_F(ApplicationTitleTest, TitleShowsTheSettingsVersionNotTheFileVersion)
{
    {
        // An earlier start of this version that set the picture settings: only the first list is asked.
        kv::settings::AppSettings settings;
        settings.setUp();
        settings.Reg().writeInteger(QStringLiteral("SettingsSet_QO"), 1);
    }
    kv::test::ScriptedDialogs dialogs;
    dialogs.expectInput(std::nullopt, QStringLiteral("aanvoerbrievenlijst"));
    kv::core::Application program(dialogs);
    ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
    ASSERT_TRUE(program.mainWindow());
    EXPECT_TRUE(program.mainWindow()->windowTitle().startsWith(QStringLiteral("Kolvanta EAB 10.1  Netwerk    ")))
        << program.mainWindow()->windowTitle().toStdString();
    EXPECT_FALSE(program.mainWindow()->windowTitle().contains(kv::core::ProgramVersion()));
    program.shutdown();
}

} // namespace
