// Every window the program opens fits a 1024x768 screen (the test's screen, see tests/CMakeLists.txt), also
// maximised and on each of its tab pages, and its grids lie whole inside it, so every column scrolls into view.

#include "core/ui/application.h"
#include "core/ui/mainwindow.h"
#include "platform/db/connection.h"
#include "core/dmod/aflevdmod.h"
#include "core/dmod/globaldmod.h"
#include "platform/db/dataset.h"
#include "tests/core/application_testutil.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/userfolders.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using kv::ui::Button;

// Answers every question with its way out (Cancel, else No, else OK) and every input box with Cancel.
class WayOutDialogs : public kv::test::ScriptedDialogs
{
public:
    Button show(const kv::ui::Message& message) override
    {
        texts << message.text;
        for (Button b : {Button::Cancel, Button::No, Button::Ok})
            if (message.buttons.testFlag(b))
                return b;
        return Button::NoButton;
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    QStringList texts;
};

// Where window does not fit its screen: outside the free area, a minimum larger than it, or a grid cut off.
QStringList misfits(QWidget& window)
{
    QStringList faults;
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QString name = window.objectName().isEmpty() ? QString::fromLatin1(window.metaObject()->className())
                                                       : window.objectName();
    if (!area.contains(frame))
        faults << QStringLiteral("%1 at %2,%3 %4x%5").arg(name).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    const QSize border = frame.size() - window.size();
    const QSize minimum = window.minimumSize() + border;
    if (minimum.width() > area.width() || minimum.height() > area.height())
        faults << QStringLiteral("%1 at least %2x%3").arg(name).arg(minimum.width()).arg(minimum.height());
    for (QAbstractScrollArea* grid : window.findChildren<QAbstractScrollArea*>()) {
        if (!grid->isVisibleTo(&window) || grid->window() != &window)
            continue;
        // One inside a scrolling page scrolls into view with its page.
        bool inScrolled = false;
        for (QWidget* p = grid->parentWidget(); p && p != &window; p = p->parentWidget())
            inScrolled = inScrolled || qobject_cast<QAbstractScrollArea*>(p);
        if (inScrolled)
            continue;
        const QRect inWindow(grid->mapTo(&window, QPoint(0, 0)), grid->size());
        if (!window.rect().contains(inWindow))
            faults << QStringLiteral("%1: %2 cut off (%3,%4 %5x%6 in %7x%8)")
                          .arg(name, grid->objectName())
                          .arg(inWindow.x())
                          .arg(inWindow.y())
                          .arg(inWindow.width())
                          .arg(inWindow.height())
                          .arg(window.width())
                          .arg(window.height());
    }
    return faults;
}

// The faults of window as it opened, on each tab page, and maximised.
QStringList checkEverywhere(QWidget& window)
{
    QApplication::processEvents();
    QStringList faults = misfits(window);
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(&window))
            continue;
        for (int page = 0; page < tabs->count(); ++page) {
            if (!tabs->isTabEnabled(page))
                continue;
            tabs->setCurrentIndex(page);
            QApplication::processEvents();
            faults << misfits(window);
        }
    }
    window.showMaximized();
    QApplication::processEvents();
    const QRect area = window.screen()->availableGeometry();
    if (window.frameGeometry().width() > area.width() || window.frameGeometry().height() > area.height())
        faults << QStringLiteral("%1 maximised %2x%3").arg(window.objectName()).arg(window.frameGeometry().width()).arg(window.frameGeometry().height());
    window.showNormal();
    return faults;
}

TEST(WindowsFitScreen, EveryWindowFitsASmallScreen)
{
    kv::test::TempUserFolders folders;
    ASSERT_TRUE(folders.isValid());
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1024, 768)) << "the test's screen is not set";
    kv::test::firstStartWithList();
    ASSERT_FALSE(HasFatalFailure());

    WayOutDialogs dialogs;
    kv::core::Application program(dialogs);
    ASSERT_TRUE(program.start());
    kv::core::TJQaflevform* main = program.mainWindow();
    ASSERT_TRUE(main);
    // A note with a partij, so that the analysis opens.
    kv::db::Connection& db = program.globalDmod()->JQDatabase();
    db.executeScript(QStringLiteral(
        "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE N BIGINT; BEGIN "
        "INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, ABTYPE) "
        "SELECT MIN(ID), 1, '101', 1, CURRENT_DATE, 0 FROM AVBLISTMASTER RETURNING ID INTO :N; "
        "INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) VALUES (:N, 1, 100, 2, 50); "
        "END^\nSET TERM ; ^\nCOMMIT;"));
    program.aflev()->tbListAVbrieven().refresh();

    QStringList faults = checkEverywhere(*main);
    QStringList seen;
    // Each window that comes up is checked and closed; windows it opens in turn are met the same way.
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // A window still reading (its progress box up) is met once it is done.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->objectName() == u"ProgressBox")
                return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == main || !window->isVisible() || window->property("kvChecked").toBool()
                || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip
                || window->objectName() == u"ProgressBox")
                continue;
            window->setProperty("kvChecked", true);
            seen << window->objectName();
            faults << checkEverywhere(*window);
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
            return;
        }
    });
    watcher.start();
    const char* const items[] = {"AlgemeenItem", "AfleveringEABItem", "FustlabelsAfleveringItem", "NetwerkItem",
                                 "BewerkLijstenItem", "SnelcodesItem", "FustVoorraadItem", "AfleveringsAnalyseItem",
                                 "PartijentabelItem", "NetwerkGebruikersItem", "ProductcodesItem", "BedrijfscodesItem",
                                 "AfleverlocatiesItem", "VeilgroepnummersItem", "SorteerkenmerkenItem", "FustItem",
                                 "VersieItem", "SysteemInfoItem"};
    for (const char* item : items) {
        SCOPED_TRACE(item);
        auto* action = main->findChild<QAction*>(QLatin1String(item));
        ASSERT_TRUE(action);
        if (!action->isEnabled() || !action->isVisible())
            continue;
        const int before = seen.size();
        action->trigger();
        QApplication::processEvents();
        // A window shown without its own loop (not modal) is met by the watcher now.
        for (int i = 0; i < 50 && seen.size() == before; ++i)
            QTest::qWait(20);
        EXPECT_GT(seen.size(), before) << "no window came up";
    }
    watcher.stop();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString() << "\nwindows: " << seen.join(u' ').toStdString();
    program.shutdown();
}

} // namespace
