// Under a real X server (xvfb-run with QT_QPA_PLATFORM=xcb and KV_SCREENSHOT_DIR set) this shows a
// time-series grid with its navigator, presses Insert and saves the screen while the time dialog is open.
#include "toolkit/ui/numgrid.h"
#include "toolkit/ui/numgridnavigator.h"

#include "platform/ui/messagedialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kv::toolkit;

TEST(NumGridScreenshot, TimeSeriesGridWithTimeDialog)
{
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    // grabWindow needs a real screen, so the test skips on the offscreen platform or when there is
    // nowhere to save the picture.
    if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "set KV_SCREENSHOT_DIR and run under an X server";
    // The Dutch locale shows numbers with a decimal comma, which is why the inserted time is
    // expected as "90,000".
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    kv::ui::MessageDialogs dialogs;
    // scoped holds the address of dialogs and, declared after it, is destroyed first, so it never
    // outlives what it points to.
    kv::ui::ScopedDialogs scoped(&dialogs);

    QWidget window;
    window.setObjectName(QStringLiteral("SeriesForm"));
    window.setWindowTitle(QStringLiteral("Tijdreeks"));
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new TTimeSeriesGrid(&window);
    grid->setObjectName(QStringLiteral("SeriesGrid"));
    auto* nav = new TNumGridNavigator(&window);
    nav->setNumGrid(grid);
    nav->setFixedSize(265, 25);
    layout->addWidget(nav);
    layout->addWidget(grid);

    NumGridModel& t = grid->table();
    t.setColCount(3);
    t.column(1).caption = QStringLiteral("Temperatuur");
    t.column(1).format.numericType = TNumericType::ntParType;
    t.column(1).format.parType = TParType::ptTemp;
    t.column(2).caption = QStringLiteral("Kas");
    t.column(2).stringCol = true;
    t.refreshHeadings();
    for (int c = 0; c < 3; ++c)
        t.column(c).width = 110;
    grid->applyColumnWidths();
    t.setFixedCols(1);
    // The four lines fill data rows 1 to 4 from column 0 with times 0, 60, 120 and 180; with the
    // heading row this makes 5 rows.
    t.pasteText(QStringLiteral("0\t291.15\tNoord\r\n60\t293.15\tNoord\r\n120\t294.65\tZuid\r\n180\t295.15\tZuid"), 0, 1);
    // Row 3 (time 120) is current, so Insert puts the new row between times 60 and 120.
    grid->setCurrentCell(1, 3);
    window.resize(380, 260);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();

    QString saved;
    // The navigator click below blocks in the modal time dialog's event loop; this timer fires
    // inside that loop 800 ms later, giving the dialog time to appear.
    QTimer::singleShot(800, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Without a modal dialog nothing is saved, and the assertion on saved afterwards fails.
        if (!dialog)
            return;
        // Placing the dialog over the window's right side keeps both in one small grab.
        dialog->move(window.geometry().right() - 120, window.geometry().top() + 120);
        QApplication::processEvents();
        // dialog is copied into the inner lambda because the outer lambda, and its local pointer,
        // are gone when this one runs.
        QTimer::singleShot(300, [&, dialog] {
            const QRect area = window.frameGeometry().united(dialog->frameGeometry()).adjusted(-8, -8, 8, 8);
            // Window id 0 grabs from the whole screen, so the window frame and the separate dialog
            // both appear.
            const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                              area.height());
            saved = QDir(dir).filePath(QStringLiteral("time-series-grid.png"));
            shot.save(saved);
            if (auto* edit = dialog->findChild<QLineEdit*>())
                edit->setText(QStringLiteral("90"));
            dialog->accept();
        });
    });
    nav->button(TNumGridBtn::ngbInsert)->click();
    ASSERT_FALSE(saved.isEmpty());
    // The heading row and four data rows, plus the inserted one.
    EXPECT_EQ(t.rows(), 6);
    // The new row took over row 3; its time shows three decimals with a comma.
    EXPECT_EQ(t.cell(0, 3), QStringLiteral("90,000"));
}
