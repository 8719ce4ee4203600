// The notes grid's "Report designer (print eigen tabel layout)" opens the real preview window: one thumbnail per
// page and the whole page in view. Under a real X server (QT_QPA_PLATFORM=xcb, KV_SCREENSHOT_DIR set) it saves
// the window as report-preview.png.

#include "tests/core/aflevdmod_fixture.h"

#include "core/ui/mainwindow.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/reportpreview.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// Drives the real preview through the notes grid's popup and measures what it shows once every
// page exists.
class MainWindowReportPreviewTest : public AflevDModTest
{
protected:
    void TearDown() override
    {
        win.reset();
        AflevDModTest::TearDown();
    }

    // Calls `f` with the first top-level widget named `name` once it shows.
    static void whenShown(const QString& name, std::function<void(QWidget*)> f, int tries = 300)
    {
        // Everything is captured by value, because the timer fires after this call has returned.
        QTimer::singleShot(10, [name, f, tries] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->objectName() != name || !w->isVisible()) {
                if (tries > 0)
                    whenShown(name, f, tries - 1);
                else
                    ADD_FAILURE() << "no window " << name.toStdString();
                return;
            }
            f(w);
        });
    }

    std::unique_ptr<core::TJQaflevform> win;
};

TEST_F(MainWindowReportPreviewTest, tablePrintOpensThePreviewWithThumbnailsAndTheWholePage)
{
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    // Committed before the datasets open, so the notes added next can show this product's name.
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM) VALUES (100, 'Rosa Avalanche')"));
    conn.commitRetaining();
    addNote(1, QStringLiteral("000101"), 2);
    addNote(1, QStringLiteral("000102"), 1);
    addNote(3, QStringLiteral("000103"), 1);
    reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);
    mod->OpenWorkDatasets();
    win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
    win->setListTable(lists.get());
    win->setGridViewsFolder(m_dir.filePath(QStringLiteral("layout/gridviews/")));
    win->show();

    // The table layout window comes first and is accepted unchanged. Only then does the preview
    // open.
    whenShown(QStringLiteral("TablePrintSettingsForm"),
              [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("OKButton"))->click(); });
    int thumbnails = -1;
    double filled = 0;
    // The preview makes its pages once it shows; it is looked at when they are all there.
    std::function<void(QWidget*)> look = [&thumbnails, &filled, &look](QWidget* preview) {
        // Until complete() reports true, the check runs again in 10 ms. The timer uses preview as
        // its context, so it is dropped if the preview is destroyed first.
        if (!qobject_cast<ui::TJQPreviewForm*>(preview)->complete()) {
            QTimer::singleShot(10, preview, [&look, preview] { look(preview); });
            return;
        }
        // Lets pending layout and paint events run, so the thumbnail table and the scroll area
        // have their final sizes.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        thumbnails = preview->findChild<QTableWidget*>(QStringLiteral("ThumbGrid"))->rowCount();
        const auto* view = preview->findChild<QScrollArea*>(QStringLiteral("QRPreview"));
        const QSize area = view->viewport()->size();
        // The larger of the page-to-viewport ratios for width and height. For example, a 600×594
        // page in an 800×600 viewport gives max(0.75, 0.99) = 0.99, which lies inside the accepted
        // range (0.95, 1.01].
        filled = qMax(double(view->widget()->width()) / area.width(), double(view->widget()->height()) / area.height());
        const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        // The offscreen platform has no screen to grab, so the screenshot is taken only on a real
        // display.
        if (!dir.isEmpty() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
            const QRect r = preview->frameGeometry();
            const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
            EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("report-preview.png"))));
        }
        // Closing the preview ends its modal loop, which lets the chain nested inside the emit
        // below unwind.
        preview->close();
    };
    whenShown(QStringLiteral("TJQPreviewForm"), look);

    // The emit below blocks while the popup runs, so this zero timer fires inside the popup's
    // loop. By then the popup is the active popup widget.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->objectName() == QStringLiteral("ReportDesignerPopupItem"))
                menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The popup, the table layout window and the preview all run nested inside this emit. When it
    // returns, thumbnails and filled have been set.
    emit win->notesGrid()->view()->customContextMenuRequested(QPoint(5, 5));

    // The three notes fit on a single page.
    EXPECT_EQ(thumbnails, 1);
    EXPECT_GT(filled, 0.95);
    EXPECT_LE(filled, 1.01);
    dialogs.verifyDone();
}

} // namespace
