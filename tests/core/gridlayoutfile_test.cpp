/*
 * Checks that a grid's layout goes to an .ini file in a layout folder and comes back through
 * SaveGridViewLayout and RestoreGridViewLayout. GridLayoutFile, or a LayoutFile whose save fails,
 * serves the grid's side. The file takes its name from the first argument, not from the grid's
 * storage name. A failed save reaches the user as exactly one warning through the scripted
 * dialogs. The full and read-only disk case needs mounted folders, so it is disabled and the last
 * test runs it through expectPassesWithMountedFolders.
 */
#include "core/ui/gridlayoutfile.h"
#include "core/util/jqglobal.h"
#include "platform/ui/grid/datagrid.h"
#include "tests/platform/grid_fixture.h"
#include "tests/support/mountedfolders.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kv::ui;

TEST(GridLayoutFileTest, GridViewLayoutIsSavedAndRestoredThroughTheLayoutFolder)
{
    kv::test::ScriptedDialogs dialogs;
    auto source = kv::test::makeNotesModel();
    DataGrid grid;
    grid.setObjectName(QStringLiteral("AVbrievenGrid"));
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(source.get());
    // Built with an empty second argument; its storage name is the grid's object name.
    kv::core::GridLayoutFile file(grid, {});
    EXPECT_EQ(file.storageName(), QStringLiteral("AVbrievenGrid"));

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("gridviews"));
    // Nothing stored yet: the grid keeps its built layout.
    kv::util::RestoreGridViewLayout(QStringLiteral("AVbrieventabel"), file, folder);
    // A restore from a folder that does not exist yet leaves all three built columns visible.
    EXPECT_EQ(grid.visibleFields().size(), 3);

    // Hides a column, sorts descending and groups, giving the restore below three changes to bring
    // back.
    grid.setColumnVisible(QStringLiteral("AUCTION"), false);
    grid.sortBy(QStringLiteral("CARTS"), Qt::DescendingOrder);
    grid.groupBy(QStringLiteral("AUCTION"));
    kv::util::SaveGridViewLayout(QStringLiteral("AVbrieventabel"), file, folder, dialogs);
    EXPECT_TRUE(dialogs.allTexts().isEmpty());
    QFile stored(QDir(folder).filePath(QStringLiteral("AVbrieventabel.ini")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Checks this exact entry text, so the format of a stored column is fixed by the test.
    EXPECT_TRUE(stored.readAll().contains("Column=AUCTION;0;60"));

    // Brings back the built layout, so the restore that follows is what sets the hidden column,
    // the grouping and the sort again.
    file.resetLayout();
    EXPECT_TRUE(grid.groupFields().isEmpty());
    EXPECT_TRUE(grid.isColumnVisible(QStringLiteral("AUCTION")));
    kv::util::RestoreGridViewLayout(QStringLiteral("AVbrieventabel"), file, folder);
    EXPECT_FALSE(grid.isColumnVisible(QStringLiteral("AUCTION")));
    EXPECT_EQ(grid.groupFields(), QStringList{QStringLiteral("AUCTION")});
    ASSERT_EQ(grid.sortKeys().size(), 1u);
    EXPECT_EQ(grid.sortKeys()[0].order, Qt::DescendingOrder);

    // A file that cannot be written gives the layout warning.
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("Blocked.ini")));
    kv::util::SaveGridViewLayout(QStringLiteral("Blocked"), file, folder, dialogs);
    EXPECT_EQ(dialogs.texts(Icon::Warning).size(), 1);
}

// A layout that cannot be saved (a full disk: the one save routine commits nothing) leaves the stored one as it was.
TEST(GridLayoutFileTest, ALayoutThatCannotBeSavedKeepsTheStoredOne)
{
    // A LayoutFile whose save always reports failure and whose other members do nothing.
    struct Failing : kv::util::LayoutFile
    {
        bool saveLayout(const QString&) override { return false; }
        bool loadLayout(const QString&) override { return true; }
        void resetLayout() override {}
        QString storageName() const override { return QStringLiteral("AVbrievenGrid"); }
    } failing;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("gridviews"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString stored = QDir(folder).filePath(QStringLiteral("AVbrieventabel.ini"));
    {
        QFile f(stored);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Layout]\nColumn=AUCTION;0;60\n");
    }
    kv::test::ScriptedDialogs dialogs;
    // The failed save must give one warning and leave the existing file unchanged byte for byte.
    kv::util::SaveGridViewLayout(QStringLiteral("AVbrieventabel"), failing, folder, dialogs);
    EXPECT_EQ(dialogs.texts(Icon::Warning).size(), 1);
    QFile kept(stored);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("[Layout]\nColumn=AUCTION;0;60\n"));
}

// On a full disk and on one that can only be read, the warning says the layout was not saved and why, not the
// common cause it gives where the disk tells nothing.
TEST(GridLayoutFileTest, DISABLED_OnAFullOrReadOnlyDisk)
{
    // Needs the mounted full folder; run without the mounts, it stops here.
    ASSERT_FALSE(kv::test::fullFolder().isEmpty());
    auto source = kv::test::makeNotesModel();
    DataGrid grid;
    grid.setObjectName(QStringLiteral("AVbrievenGrid"));
    grid.setColumns(kv::test::notesColumns());
    grid.setSourceModel(source.get());
    kv::core::GridLayoutFile file(grid, {});
    // Each pair holds a folder and the reason text the warning must contain, with %1 filled in
    // with that folder.
    for (const auto& [folder, reason] : {std::pair{kv::test::fullFolder(), "De schijf waarop de map %1 staat is vol."},
                                         std::pair{kv::test::readOnlyFolder(), "De map %1 staat op een schijf die alleen gelezen kan worden."}}) {
        SCOPED_TRACE(folder.toStdString());
        kv::test::ScriptedDialogs dialogs;
        kv::util::SaveGridViewLayout(QStringLiteral("AVbrieventabel"), file, folder, dialogs);
        ASSERT_EQ(dialogs.texts(Icon::Warning).size(), 1);
        const QString text = dialogs.texts(Icon::Warning).first();
        EXPECT_TRUE(text.contains(QStringLiteral("AVbrieventabel.ini"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("voor onthouden layout instellingen niet opslaan."))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(reason).arg(folder))) << text.toStdString();
        // The generic cause, given when the disk tells nothing, must not appear.
        EXPECT_FALSE(text.contains(QStringLiteral("virusscanner"))) << text.toStdString();
    }
}

TEST(GridLayoutFileTest, ALayoutOnAFullOrReadOnlyDiskSaysWhy)
{
    // Runs the disabled test by name with the full and read-only folders mounted; this test passes
    // only if that run passes.
    kv::test::expectPassesWithMountedFolders(QStringLiteral("GridLayoutFileTest.DISABLED_OnAFullOrReadOnlyDisk"));
}
