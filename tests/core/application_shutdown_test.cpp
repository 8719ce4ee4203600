// The program ends cleanly after its connection to the database was ended from outside (an administrator, a
// server restarted): closing it then ends the process without a fault.

#include "core/startup/folders.h"
#include "core/ui/application.h"
#include "core/ui/mainwindow.h"
#include "platform/db/connection.h"
#include "platform/dialogs.h"
#include "tests/core/application_testutil.h"
#include "tests/support/childruns.h"
#include "tests/support/userfolders.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kChild = "KV_APP_SHUTDOWN_CHILD";
constexpr const char* kFolderNames[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "HOME",
                                        "XDG_RUNTIME_DIR", "XDG_CONFIG_DIRS"};

// The child: the program runs on the database of the user folders it was given; once its main window shows,
// another session ends the program's attachment, and the user closes the main window. The process then ends
// as the program's main ends it. Exit code 0: the attachment was ended and the program ended in order.
[[maybe_unused]] const bool childRan = kv::test::runAsChild<QApplication>(kChild, [] {
    kv::ui::UnattendedDialogs dialogs(kv::ui::UnattendedDialogs::Policy::DefaultButton);
    int result = 3; // the main window never showed
    {
        kv::core::Application program(dialogs);
        bool ended = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            kv::core::TJQaflevform* window = program.mainWindow();
            if (ended || !window || !window->isVisible() || QApplication::activeModalWidget())
                return;
            ended = true;
            kv::db::ConnectParams params;
            params.database = kv::core::AppFolders::fromEnvironment().DatabaseFileName;
            kv::db::Connection admin;
            admin.open(params);
            const qint64 gone = admin.execute(QStringLiteral(
                "DELETE FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
            admin.commit();
            admin.close();
            if (gone == 0)
                std::exit(4);
            window->close();
        });
        watch.start(50);
        result = program.run();
        if (!ended)
            result = 3;
    }
    return result;
});

// Copies a folder tree.
bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    if (!QDir().mkpath(to))
        return false;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

class ApplicationShutdown : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    kv::test::TempUserFolders m_dir;
};

TEST_F(ApplicationShutdown, TheProgramEndsCleanlyAfterItsConnectionWasEndedFromOutside)
{
    kv::test::firstStartWithList();
    ASSERT_FALSE(HasFatalFailure());
    // The fault was a race with the engine's own threads at the end: several runs side by side make it show.
    // Each run has user folders of its own (the database is opened exclusively, the program runs once per session).
    kv::test::expectChildrenEndCleanly(8, 4, [this](int run) {
        const QString base = m_dir.filePath(QStringLiteral("run%1").arg(run));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : kFolderNames) {
            const QString folder = QString::fromLatin1(name);
            if (!copyTree(m_dir.filePath(folder), base + u'/' + folder)) {
                ADD_FAILURE() << "no copy of " << name;
                return kv::test::ChildRun();
            }
            QFile::setPermissions(base + u'/' + folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(folder, base + u'/' + folder);
        }
        env.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
        return kv::test::ChildRun{env, {}, {}};
    });
}

} // namespace
