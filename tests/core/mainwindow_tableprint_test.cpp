// The notes grid's two "Report designer" popup items: the grid printed as a table in the preview, with
// the table layout kept in the report layouts, and the standard layout brought back.

#include "tests/core/aflevdmod_fixture.h"

#include "core/ui/mainwindow.h"
#include "platform/report/tableprintsettings.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/gridtablereport.h"
#include "platform/ui/tableprintsettingsform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

class MainWindowTablePrintTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        // Swaps in a recorder, so no preview window opens and each prepared report is appended to
        // shown. The shower it replaced is kept for TearDown.
        previous = ui::setPreviewShower([this](const report::PreparedReport& r, QWidget*) { shown.append(r); });
    }
    void TearDown() override
    {
        // Restored before the window goes, so later tests get the shower they had before this one.
        ui::setPreviewShower(std::move(previous));
        win.reset();
        AflevDModTest::TearDown();
    }

    // Answers the table layout window once it shows: `edit` changes it, then OK or Cancel.
    static void answerSettings(std::function<void(QWidget*)> edit, bool ok, int tries = 200)
    {
        QTimer::singleShot(10, [edit, ok, tries] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->objectName() != QStringLiteral("TablePrintSettingsForm")) {
                if (tries > 0)
                    answerSettings(edit, ok, tries - 1);
                else
                    ADD_FAILURE() << "no table layout window";
                return;
            }
            if (edit)
                edit(w);
            w->findChild<QPushButton*>(ok ? QStringLiteral("OKButton") : QStringLiteral("CancelButton"))->click();
        });
    }

    // Opens the notes grid's popup and picks the item with this object name.
    void pick(const QString& item)
    {
        // Scheduled before the emit, because the emit blocks while the popup runs. A missing item
        // fails with its name instead of picking nothing.
        QTimer::singleShot(0, [item] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* action = nullptr;
            for (QAction* a : menu->actions())
                if (a->objectName() == item)
                    action = a;
            ASSERT_NE(action, nullptr) << item.toStdString();
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTableView* view = win->notesGrid()->view();
        emit view->customContextMenuRequested(QPoint(5, 5));
    }

    // Every text on every page, page by page, so the test can check for captions and footers
    // without knowing their positions.
    QStringList texts(const report::PreparedReport& r) const
    {
        QStringList out;
        for (int p = 0; p < r.pageCount(); ++p)
            for (const report::PageText& t : r.page(p).texts)
                out << t.text;
        return out;
    }

    std::unique_ptr<core::TJQaflevform> win;
    ui::PreviewShower previous;
    QList<report::PreparedReport> shown;
};

TEST_F(MainWindowTablePrintTest, printsTheGridWithTheUsersLayoutAndRevertsToTheStandard)
{
    // Two notes give the two table rows asserted below.
    addNote(3, QStringLiteral("B22"), 2);
    addNote(1, QStringLiteral("A11"), 1);
    delivery.setValue(QStringLiteral("PrintA4FH"), false);
    reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);
    mod->OpenWorkDatasets();
    win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
    win->setListTable(lists.get());
    const QString layoutFolder = m_dir.filePath(QStringLiteral("layout/"));
    win->setGridViewsFolder(layoutFolder + QStringLiteral("gridviews/"));
    win->show();

    // Must be scheduled before pick, because the layout window opens inside pick's blocking emit.
    answerSettings({}, true);
    pick(QStringLiteral("ReportDesignerPopupItem"));
    ASSERT_EQ(shown.size(), 1);
    const report::PreparedReport& first = shown.first();
    EXPECT_EQ(first.title(), QStringLiteral("Aanvoerbrieven"));
    // The standard layout prints landscape. The user's layout saved below sets only a title and
    // prints portrait.
    EXPECT_EQ(first.orientation(), QPageLayout::Landscape);
    const ui::GridTable table = win->notesGrid()->table();
    ASSERT_EQ(table.rows.size(), 2u);
    const QStringList printed = texts(first);
    for (const QString& caption : table.captions) {
        // Columns with no caption print no header text, so there is nothing to look for.
        if (!caption.isEmpty()) {
            EXPECT_TRUE(printed.contains(caption)) << caption.toStdString();
        }
    }
    EXPECT_TRUE(printed.contains(QStringLiteral("Pagina 1")));
    // The first print writes the standard layout next to the user's layout files.
    EXPECT_TRUE(QFileInfo::exists(layoutFolder + QStringLiteral("AVbrieventabelSettingsStd.ini")));

    // The user's layout is the one the next print takes.
    report::TablePrintSettings mine;
    mine.title = QStringLiteral("Mijn brieven");
    ASSERT_TRUE(mine.save(layoutFolder + QStringLiteral("AVbrieventabelSettings.ini")));
    ASSERT_TRUE(mine.save(layoutFolder + QStringLiteral("AVbrieventabelSettings.str")));
    QString offered;
    // The window opens with the user's saved layout, so its title field shows that title.
    answerSettings([&offered](QWidget* w) { offered = w->findChild<QLineEdit*>(QStringLiteral("TitleEdit"))->text(); }, true);
    pick(QStringLiteral("ReportDesignerPopupItem"));
    EXPECT_EQ(offered, QStringLiteral("Mijn brieven"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.last().title(), QStringLiteral("Mijn brieven"));
    EXPECT_EQ(shown.last().orientation(), QPageLayout::Portrait);

    // A change in the window is printed and kept for the next time; Cancel prints nothing.
    answerSettings([](QWidget* w) {
        w->findChild<QLineEdit*>(QStringLiteral("TitleEdit"))->setText(QStringLiteral("Week 12"));
        // In this combo, index 1 prints landscape, as the assertion below shows.
        w->findChild<QComboBox*>(QStringLiteral("OrientationCombo"))->setCurrentIndex(1);
    }, true);
    pick(QStringLiteral("ReportDesignerPopupItem"));
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.last().title(), QStringLiteral("Week 12"));
    EXPECT_EQ(shown.last().orientation(), QPageLayout::Landscape);
    report::TablePrintSettings kept;
    // An accepted change is written back to the user's layout file and used by the next print.
    ASSERT_TRUE(kept.load(layoutFolder + QStringLiteral("AVbrieventabelSettings.ini")));
    EXPECT_EQ(kept.title, QStringLiteral("Week 12"));
    answerSettings({}, false);
    pick(QStringLiteral("ReportDesignerPopupItem"));
    // Cancel leaves the count at three, so nothing was printed.
    EXPECT_EQ(shown.size(), 3);

    // Picked with no settings answer scheduled, so this item opens no layout window. The next
    // print is back to the standard title.
    pick(QStringLiteral("ReportDesignerStdPopupItem"));
    answerSettings({}, true);
    pick(QStringLiteral("ReportDesignerPopupItem"));
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.last().title(), QStringLiteral("Aanvoerbrieven"));
    dialogs.verifyDone();
}

} // namespace
