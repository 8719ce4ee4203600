// A restore whose check takes longer than the client library keeps an unused engine (a minute, as the check
// of a database of some years does): the program's own engine sat idle all that time and still sets the
// restored database writable, opens it and replaces the user's. A program of its own, as it waits that long.

#include "core/dmod/backup.h"
#include "platform/db/validationhelper.h"
#include "tests/core/backup_restorefixture.h"

#include <QFile>

using namespace kv;
using kv::backuptest::inode;
using kv::ui::Button;

namespace {

using SlowCheckTest = kv::backuptest::RestoreFixture;

TEST_F(SlowCheckTest, ASoundBackupWhoseCheckOutlastsTheEnginesIdleTimeIsRestored)
{
    // The program's own helper, started after a pause longer than that minute.
    const QString slow = QDir(work()).filePath(QStringLiteral("traag.sh"));
    {
        QFile script(slow);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 75\nexec '" + QFile::encodeName(db::validationHelper()) + "'\n");
    }
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    core::BackupEnvironment b = backupEnvironment();
    b.databaseValidator = slow;
    m_backup = std::make_unique<core::BackupModule>(std::move(b));
    makeArchive(gbakBackup(ourDatabase(QStringLiteral("goed.fdb"))), QStringLiteral("JQEAB.fbk"));

    const ino_t before = inode(dbPath());
    m_dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("alle instellingen"));
    EXPECT_TRUE(m_backup->RestoreBackup(archive())) << m_dialogs.allTexts().join(u'\n').toStdString();
    m_dialogs.verifyDone();
    EXPECT_TRUE(m_dialogs.texts(ui::Icon::Error).isEmpty()) << m_dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_NE(inode(dbPath()), before);
    ASSERT_TRUE(m_global->JQDatabase().isOpen());
    EXPECT_EQ(m_global->JQDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM UBDLANDCODES WHERE UDBCODE = 'BE'")).toInt(), 1);
}

} // namespace
