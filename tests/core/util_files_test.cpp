/*
 * Exercises the file helpers on real files in a temporary folder: deleting by mask, cleaning up by
 * age, copying by mask, saving and restoring report and grid layouts, and choosing the layout
 * folder from a registry setting. Each test builds its tree with writeFile, which can set
 * modification times back so age limits are crossed, then calls the helper and checks what is left
 * on disk. Links that point outside the working folder are planted to show that the helpers
 * neither follow them nor delete through them. ScriptedDialogs records every message, so the tests
 * can check that warnings appear only where expected.
 */
#include "core/util/jqglobal.h"
#include "platform/settings/yqregistry.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace kv::util;

namespace {

// Creates any missing parent folders and writes data; when ageDays is positive, both access and
// modification time are set that many whole days back, so 201 puts the file 201 * 86400 seconds in
// the past, one day beyond the 200-day limit used below. A failed ASSERT in this void helper
// returns only from the helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& data = "x", int ageDays = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    if (ageDays > 0) {
        // The multiplication is done in time_t, so a large day count cannot overflow int.
        const time_t t = time(nullptr) - time_t(ageDays) * 24 * 3600;
        utimbuf times{t, t};
        ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
    }
}

// Returns an empty array when the file cannot be opened, so a missing file never equals any
// expected non-empty content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The mask matches without regard to case, because B.TMP goes with *.tmp. Only plain files and
// file links in the top folder are removed: the link goes but its target stays, a folder whose
// name fits the mask keeps its contents, and a link to a folder is left alone.
TEST(Files, DeleteFilesByMaskLeavesFoldersAndLinkTargets)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("work"));
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    writeFile(dir + QStringLiteral("/a.tmp"));
    writeFile(dir + QStringLiteral("/B.TMP"));
    writeFile(dir + QStringLiteral("/keep.txt"));
    writeFile(outside + QStringLiteral("/target.tmp"));
    QDir().mkpath(dir + QStringLiteral("/sub.tmp"));
    writeFile(dir + QStringLiteral("/sub.tmp/inner.tmp"));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/target.tmp"), dir + QStringLiteral("/link.tmp")));
    ASSERT_TRUE(QFile::link(outside, dir + QStringLiteral("/dirlink.tmp")));

    DeleteFiles(dir, QStringLiteral("*.tmp"));

    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/a.tmp")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/B.TMP")));
    // isSymLink is used instead of exists, because exists follows the link and would report on its
    // target.
    EXPECT_FALSE(QFileInfo(dir + QStringLiteral("/link.tmp")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/sub.tmp/inner.tmp")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/target.tmp")));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/dirlink.tmp")).isSymLink());

    // A folder holding one file.
    writeFile(tmp.filePath(QStringLiteral("one/only.dat")));
    // *.* also matches only.dat; the folder itself remains and is only emptied.
    DeleteFiles(tmp.filePath(QStringLiteral("one")), QStringLiteral("*.*"));
    EXPECT_TRUE(QDir(tmp.filePath(QStringLiteral("one"))).isEmpty());
}

// Files past 200 days in a subfolder are deleted whatever the case of their name. A newer file, an
// .edi file, the read-only file at the top and anything reached through a folder link or file link
// all stay, and none of these skips shows a dialog.
TEST(Files, DeleteOldEdiFilesStaysInsideItsFolder)
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("EABresp"));
    const QString outside = tmp.filePath(QStringLiteral("elsewhere"));
    writeFile(root + QStringLiteral("/FH/old.txt"), "x", 201);
    writeFile(root + QStringLiteral("/FH/OLD2.TXT"), "x", 300);
    writeFile(root + QStringLiteral("/FH/new.txt"), "x", 10);
    writeFile(root + QStringLiteral("/FH/old.edi"), "x", 300);
    writeFile(root + QStringLiteral("/readonly.txt"), "x", 300);
    // 0444 removes every write permission from the file.
    ASSERT_EQ(chmod(QFile::encodeName(root + QStringLiteral("/readonly.txt")).constData(), 0444), 0);
    writeFile(outside + QStringLiteral("/victim.txt"), "x", 300);
    writeFile(outside + QStringLiteral("/linked.txt"), "x", 300);
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/DirLev")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/linked.txt"), root + QStringLiteral("/link.txt")));

    kv::test::ScriptedDialogs dialogs;
    DeleteOldEDIFiles(root, 200, dialogs);

    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/FH/old.txt")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/FH/OLD2.TXT")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/FH/new.txt")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/FH/old.edi")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/readonly.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/victim.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/linked.txt")));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST(Files, DeleteOldEdiFilesReportsAnUnreadableFolder)
{
    // Root ignores permission bits, so a folder with mode 0 would still be readable and no error
    // would arise.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("EDAs"));
    writeFile(root + QStringLiteral("/locked/a.txt"), "x", 300);
    ASSERT_EQ(chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0), 0);
    kv::test::ScriptedDialogs dialogs;
    DeleteOldEDIFiles(root, 200, dialogs);
    // Permissions are restored before the assertions, because a failed ASSERT returns at once and
    // QTemporaryDir could not then remove the locked folder.
    chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0755);
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).first().startsWith(QStringLiteral("Kan oude EDI berichten niet opruimen\r\nFoutmelding: ")));
}

// Without overwrite, an existing target keeps its content and the count covers only files really
// copied: 1 here, b.FR3. The mask ignores case, c.txt does not match, and a link in the source is
// not copied.
TEST(Files, CopyFilesHonoursOverwriteAndSkipsLinks)
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    const QString dst = tmp.filePath(QStringLiteral("dst"));
    writeFile(src + QStringLiteral("/a.fr3"), "new a");
    writeFile(src + QStringLiteral("/b.FR3"), "new b");
    writeFile(src + QStringLiteral("/c.txt"), "c");
    writeFile(tmp.filePath(QStringLiteral("secret")), "secret");
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("secret")), src + QStringLiteral("/s.fr3")));
    writeFile(dst + QStringLiteral("/a.fr3"), "old a");

    EXPECT_EQ(CopyFiles(src, dst, QStringLiteral("*.fr3"), false), 1);
    EXPECT_EQ(readFile(dst + QStringLiteral("/a.fr3")), QByteArray("old a"));
    EXPECT_EQ(readFile(dst + QStringLiteral("/b.FR3")), QByteArray("new b"));
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/c.txt")));
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/s.fr3")));

    // A link at the target is replaced by the file, not written through.
    const QString victim = tmp.filePath(QStringLiteral("victim"));
    writeFile(victim, "victim");
    QFile::remove(dst + QStringLiteral("/b.FR3"));
    ASSERT_TRUE(QFile::link(victim, dst + QStringLiteral("/b.FR3")));
    // Trailing slashes on both folders give the same result, and with overwrite both matching
    // files count.
    EXPECT_EQ(CopyFiles(src + QLatin1Char('/'), dst + QLatin1Char('/'), QStringLiteral("*.fr3"), true), 2);
    EXPECT_EQ(readFile(dst + QStringLiteral("/a.fr3")), QByteArray("new a"));
    EXPECT_FALSE(QFileInfo(dst + QStringLiteral("/b.FR3")).isSymLink());
    EXPECT_EQ(readFile(victim), QByteArray("victim"));
    // No hidden file whose name contains kvcopy may be left in the target after the copy.
    EXPECT_TRUE(QDir(dst).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral("kvcopy")).isEmpty());
}

namespace {

// A layout kept as one line of text in its file.
class TextLayout : public LayoutFile
{
public:
    // m_design copies design before m_current moves from it. This relies on members being
    // initialised in declaration order, m_design before m_current; reordering the fields would
    // leave m_design with a moved-from string.
    TextLayout(QString name, QString design) : m_name(std::move(name)), m_design(design), m_current(std::move(design)) {}
    bool saveLayout(const QString& fileName) override
    {
        QFile f(fileName);
        // write returns -1 only on failure, so an empty layout written as zero bytes still counts
        // as saved.
        return f.open(QIODevice::WriteOnly) && f.write(m_current.toUtf8()) >= 0;
    }
    bool loadLayout(const QString& fileName) override
    {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        // The whole file content becomes the current layout; no format is checked.
        m_current = QString::fromUtf8(f.readAll());
        return true;
    }
    // Restores the text given at construction, which is what a revert is expected to show.
    void resetLayout() override { m_current = m_design; }
    QString storageName() const override { return m_name; }

    QString m_name;
    QString m_design;
    QString m_current;
};

} // namespace

// With no saved files, InitReportLayout keeps the design layout. SaveReportLayout stores both
// objects' current text under the Labels name in the folder. A later Init on fresh objects loads
// that text back, and Revert returns both objects to design time without any dialog.
TEST(Files, ReportLayoutSaveInitRevert)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QLatin1Char('/');
    kv::test::ScriptedDialogs dialogs;

    TextLayout store(QStringLiteral("LabelStore"), QStringLiteral("store-design"));
    TextLayout link(QStringLiteral("LabelLink"), QStringLiteral("link-design"));
    InitReportLayout(store, link, QStringLiteral("Labels"), folder, dialogs);
    EXPECT_EQ(store.m_current, QStringLiteral("store-design")); // nothing of the user's yet

    store.m_current = QStringLiteral("store-user");
    link.m_current = QStringLiteral("link-user");
    EXPECT_TRUE(SaveReportLayout(store, link, QStringLiteral("Labels"), folder, dialogs));

    // Next opening: fresh objects with the design-time layout load the user's.
    TextLayout store2(QStringLiteral("LabelStore"), QStringLiteral("store-design"));
    TextLayout link2(QStringLiteral("LabelLink"), QStringLiteral("link-design"));
    InitReportLayout(store2, link2, QStringLiteral("Labels"), folder, dialogs);
    EXPECT_EQ(store2.m_current, QStringLiteral("store-user"));
    EXPECT_EQ(link2.m_current, QStringLiteral("link-user"));

    RevertReportLayout(store2, link2, QStringLiteral("Labels"), folder);
    EXPECT_EQ(store2.m_current, QStringLiteral("store-design"));
    EXPECT_EQ(link2.m_current, QStringLiteral("link-design"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// A folder at the file's path makes the write fail, so each save raises exactly one warning. For
// the report layout, Labels becomes the file Labels.str and the warning also gives the object's
// storageName; for the grid, Grid1 becomes Grid1.ini. SaveReportLayout returns false, while
// SaveGridViewLayout just carries on.
TEST(Files, BlockedLayoutFileWarnsAndGoesOn)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QLatin1Char('/');
    // A folder where the file should be: it cannot be written.
    QDir().mkpath(folder + QStringLiteral("Labels.str"));
    QDir().mkpath(folder + QStringLiteral("Grid1.ini"));
    kv::test::ScriptedDialogs dialogs;
    TextLayout store(QStringLiteral("LabelStore"), QStringLiteral("s"));
    TextLayout link(QStringLiteral("LabelLink"), QStringLiteral("l"));

    EXPECT_FALSE(SaveReportLayout(store, link, QStringLiteral("Labels"), folder, dialogs));
    SaveGridViewLayout(QStringLiteral("Grid1"), store, folder, dialogs);
    const QStringList warnings = dialogs.texts(kv::ui::Icon::Warning);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].contains(folder + QStringLiteral("Labels.str\r\n\r\n(object LabelStore)")));
    EXPECT_TRUE(warnings[1].startsWith(QStringLiteral("Kan bestand:\r\n\r\nGrid1.ini\r\n\r\nvoor onthouden")));

    // A missing grid layout leaves the view as it is.
    store.m_current = QStringLiteral("as-is");
    // No Nothing.ini exists, so loadLayout is not reached and m_current keeps its value.
    RestoreGridViewLayout(QStringLiteral("Nothing"), store, folder);
    EXPECT_EQ(store.m_current, QStringLiteral("as-is"));
}

// By default GetLayoutFolder returns userAppData with a trailing slash. Writing false to
// cxPropertiesStoredRoaming switches to localAppData. GetGridViewsFolder then appends gridviews/
// and creates that folder, including the missing local/deeper levels above it.
TEST(Files, LayoutFolderFollowsTheRoamingSetting)
{
    QTemporaryDir tmp;
    kv::settings::SettingsRoots roots{tmp.filePath(QStringLiteral("cfg")), tmp.filePath(QStringLiteral("etc"))};
    kv::settings::TYqRegistry reg(roots);
    reg.setCompany(QStringLiteral("Ostrevan"));
    reg.setApplicName(QStringLiteral("Kolvanta EAB"));
    reg.setVersion(QStringLiteral("10.1"));
    const LayoutFolders folders{tmp.filePath(QStringLiteral("roaming")), tmp.filePath(QStringLiteral("local/deeper"))};

    EXPECT_EQ(GetLayoutFolder(reg, folders), folders.userAppData + QLatin1Char('/'));
    reg.writeBool(QStringLiteral("cxPropertiesStoredRoaming"), false);
    EXPECT_EQ(GetGridViewsFolder(reg, folders), folders.localAppData + QStringLiteral("/gridviews/"));
    EXPECT_TRUE(QFileInfo(folders.localAppData + QStringLiteral("/gridviews")).isDir());
}
