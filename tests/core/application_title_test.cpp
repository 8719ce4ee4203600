// The main window's title at a real start: the settings store's application name and version.

#include "core/startup/folders.h"
#include "core/ui/application.h"
#include "core/ui/mainwindow.h"
#include "platform/settings/appsettings.h"
#include "tests/support/scripteddialogs.h"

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
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "HOME", "XDG_RUNTIME_DIR",
                                 "XDG_CONFIG_DIRS"}) {
            const QString folder = m_dir.filePath(QString::fromLatin1(name));
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            m_saved.append({QByteArray(name), qgetenv(name), qEnvironmentVariableIsSet(name)});
            qputenv(name, QFile::encodeName(folder));
        }
    }

    void TearDown() override
    {
        for (const Saved& s : m_saved) {
            if (s.wasSet)
                qputenv(s.name.constData(), s.value);
            else
                qunsetenv(s.name.constData());
        }
    }

    struct Saved
    {
        QByteArray name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir m_dir;
    QList<Saved> m_saved;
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
