// Every window the program opens fits a 1024x768 screen, also maximised and on each of its tab pages: the window
// with its frame lies inside the screen's free area, no control is squeezed below the size it needs or lies
// outside the window, and its grids lie whole inside it, so every column scrolls into view. Each window's keys
// with Alt (its menu bar's included) and each menu's letters lead to one place only.
// The test runs on the off-screen platform with a screen of 1024x768 (see tests/CMakeLists.txt), and again as a
// child of itself on an X server of that size, where a real window manager frames and places the windows.

#include "app/programwiring.h"
#include "core/dmod/aflevdmod.h"
#include "core/dmod/globaldmod.h"
#include "core/ui/application.h"
#include "core/ui/mainwindow.h"
#include "pictures/ui/pictureservicesinstall.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "tests/core/application_testutil.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/userfolders.h"
#include "tests/support/xscreen.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printsystem.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QShortcutEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtWidgets/private/qlayoutengine_p.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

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

QString nameOf(const QObject& o)
{
    return o.objectName().isEmpty() ? QString::fromLatin1(o.metaObject()->className()) : o.objectName();
}

// The rows a grid shows at the least.
constexpr int kFewestRows = 4;

// Whether the window manager framed the window (the off-screen platform frames at once).
bool framed(const QWidget& window)
{
    return window.frameGeometry() != window.geometry() || window.windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Waits until the window shows on the screen in its frame, up to 20 s.
void waitShownAndFramed(QWidget& window)
{
    if (QWindow* handle = window.windowHandle())
        (void)QTest::qWaitForWindowExposed(handle, 20000);
    QDeadlineTimer deadline(20000);
    while (!framed(window) && !deadline.hasExpired())
        QTest::qWait(20);
    QApplication::processEvents();
}

// Waits until the frame lies inside the free area (a window manager places and sizes it after it shows), up to
// 10 s; true when it does.
bool waitInsideArea(QWidget& window)
{
    const QRect area = window.screen()->availableGeometry();
    QDeadlineTimer deadline(10000);
    while (!area.contains(window.frameGeometry()) && !deadline.hasExpired())
        QTest::qWait(20);
    return area.contains(window.frameGeometry());
}

bool holds(const QLayout& layout, const QWidget* w)
{
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (item->widget() == w || (item->layout() && holds(*item->layout(), w)))
            return true;
    }
    return false;
}

// The controls that layouts place in the window and that a user sees now, without those that scroll inside
// another one. (The parts of a compound control, such as a spin box's text, are placed by the control.)
QList<QWidget*> shownControls(QWidget& window)
{
    QList<QWidget*> shown;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->window() != &window || !w->isVisibleTo(&window))
            continue;
        const QLayout* placing = w->parentWidget() ? w->parentWidget()->layout() : nullptr;
        if (!placing || !holds(*placing, w))
            continue;
        bool scrolls = false;
        for (QWidget* p = w->parentWidget(); p && p != &window && !scrolls; p = p->parentWidget())
            scrolls = qobject_cast<QAbstractScrollArea*>(p) != nullptr;
        if (!scrolls)
            shown << w;
    }
    return shown;
}

// Where window does not fit its screen: outside the free area, a minimum larger than it, a control squeezed below
// what it needs or outside the window, or a grid cut off.
QStringList misfits(QWidget& window)
{
    QStringList faults;
    const QRect area = window.screen()->availableGeometry();
    const QString name = nameOf(window);
    waitInsideArea(window);
    const QRect frame = window.frameGeometry();
    if (!area.contains(frame))
        faults << QStringLiteral("%1 at %2,%3 %4x%5").arg(name).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    const QSize border = frame.size() - window.size();
    const QSize minimum = window.minimumSize() + border;
    if (minimum.width() > area.width() || minimum.height() > area.height())
        faults << QStringLiteral("%1 at least %2x%3").arg(name).arg(minimum.width()).arg(minimum.height());
    for (QWidget* w : shownControls(window)) {
        const QRect inWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
        const auto place = [&] {
            return QStringLiteral("%1,%2 %3x%4 in %5x%6")
                .arg(inWindow.x())
                .arg(inWindow.y())
                .arg(inWindow.width())
                .arg(inWindow.height())
                .arg(window.width())
                .arg(window.height());
        };
        if (!window.rect().contains(inWindow)) {
            faults << QStringLiteral("%1: %2 cut off (%3)").arg(name, nameOf(*w), place());
            continue;
        }
        // A grid or a list scrolls: it may be smaller than its contents, but shows a few rows.
        if (auto* grid = qobject_cast<QTableView*>(w)) {
            const int rows = grid->viewport()->height() / std::max(1, grid->verticalHeader()->defaultSectionSize());
            if (rows < kFewestRows)
                faults << QStringLiteral("%1: %2 shows %3 rows").arg(name, nameOf(*w)).arg(rows);
        }
        if (qobject_cast<QAbstractScrollArea*>(w))
            continue;
        // What the layout owes the control: less squeezes or hides part of it.
        const QSize needed = qSmartMinSize(w);
        if (w->width() < needed.width() || w->height() < needed.height())
            faults << QStringLiteral("%1: %2 squeezed to %3x%4, needs %5x%6")
                          .arg(name, nameOf(*w))
                          .arg(w->width())
                          .arg(w->height())
                          .arg(needed.width())
                          .arg(needed.height());
    }
    // A grid on a page that scrolls gets a few rows too (it may lie below the part of its page shown): a window's
    // main grid squeezed into a strip of its page is of no use.
    for (QTableView* grid : window.findChildren<QTableView*>()) {
        if (grid->window() != &window || !grid->isVisibleTo(&window))
            continue;
        bool inPage = false;
        for (QWidget* p = grid->parentWidget(); p && p != &window && !inPage; p = p->parentWidget())
            inPage = qobject_cast<QAbstractScrollArea*>(p) != nullptr;
        if (!inPage)
            continue;
        // Rows of a line of text (a grid of pictures has taller ones).
        const int line = std::min(grid->verticalHeader()->defaultSectionSize(), grid->fontMetrics().height() + 8);
        const int rows = grid->viewport()->height() / std::max(1, line);
        if (rows < kFewestRows)
            faults << QStringLiteral("%1: %2 shows %3 rows on its page").arg(name, nameOf(*grid)).arg(rows);
    }
    // Nothing lies over another control's text (a control placed beside a field by hand, say).
    for (QWidget* w : window.findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        if (w->window() != &window || !w->isVisibleTo(&window) || !parent || qobject_cast<QAbstractScrollArea*>(parent)
            || qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QTabBar*>(parent)
            || w->size().isEmpty())
            continue;
        for (QObject* o : parent->children()) {
            auto* other = qobject_cast<QWidget*>(o);
            if (!other || other == w || other->isWindow() || !other->isVisibleTo(&window) || other->size().isEmpty())
                continue;
            if (w < other && w->geometry().intersects(other->geometry()))
                faults << QStringLiteral("%1: %2 and %3 lie over each other").arg(name, nameOf(*w), nameOf(*other));
        }
    }
    return faults;
}

// Catches the shortcut events of a pressed key instead of letting them act, and the key itself too.
class ShortcutProbe : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Shortcut: {
            auto* e = static_cast<QShortcutEvent*>(event);
            hits.push_back({watched, e->isAmbiguous()});
            return true;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        default:
            return false;
        }
    }
    struct Hit
    {
        QObject* owner;
        bool ambiguous;
    };
    std::vector<Hit> hits;
};

QString describe(QObject* owner)
{
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(owner))
        text = b->text();
    else if (auto* bar = qobject_cast<QMenuBar*>(owner))
        text = QStringLiteral("menu bar");
    return nameOf(*owner) + (text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text));
}

// The keys with Alt that lead to more than one place in the active window, as the window system's key presses
// reach it: each key is pressed until its places come round again.
QStringList ambiguousMnemonics(QWidget& window)
{
    QStringList faults;
    // A window that does not take the keyboard (a box without a title bar that tells to wait) has no keys.
    if (window.testAttribute(Qt::WA_ShowWithoutActivating) || window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)
        || window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return faults;
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, 20000))
        return {QStringLiteral("%1 did not become active").arg(nameOf(window))};
    ShortcutProbe probe;
    qApp->installEventFilter(&probe);
    for (int key = Qt::Key_0; key <= Qt::Key_Z; ++key) {
        if (key > Qt::Key_9 && key < Qt::Key_A)
            continue;
        QStringList places;
        for (int round = 0; round < 8; ++round) {
            probe.hits.clear();
            QTest::keyClick(&window, Qt::Key(key), Qt::AltModifier);
            if (probe.hits.empty() || !probe.hits.front().ambiguous)
                break;
            const QString place = describe(probe.hits.front().owner);
            if (places.contains(place))
                break;
            places << place;
        }
        if (!places.isEmpty())
            faults << QStringLiteral("%1: Alt+%2 leads to %3").arg(nameOf(window), QChar(key), places.join(QStringLiteral(", ")));
    }
    qApp->removeEventFilter(&probe);
    return faults;
}

// The letters that more than one shown item of a menu of window shares (a menu opens on the first and waits).
QStringList menuClashes(QWidget& window)
{
    QStringList faults;
    for (QMenu* menu : window.findChildren<QMenu*>()) {
        std::map<QString, QStringList> byKey;
        for (QAction* a : menu->actions()) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            const QKeySequence mnemonic = QKeySequence::mnemonic(a->text());
            if (!mnemonic.isEmpty())
                byKey[mnemonic.toString()] << a->text();
        }
        for (const auto& [key, items] : byKey)
            if (items.size() > 1)
                faults << QStringLiteral("menu %1: %2 in %3").arg(nameOf(*menu), key, items.join(QStringLiteral(", ")));
    }
    return faults;
}

// Saves what the screen shows when KV_SCREENSHOT_DIR names a folder.
void screenshot(QWidget& window, const QString& state)
{
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    static int count = 0;
    const QString file = QStringLiteral("%1/%2-%3-%4.png")
                             .arg(folder)
                             .arg(++count, 3, 10, QLatin1Char('0'))
                             .arg(nameOf(window), state);
    window.screen()->grabWindow(0).save(file);
}

// The faults of window as it opened, on each tab page, and maximised.
QStringList checkEverywhere(QWidget& window)
{
    waitShownAndFramed(window);
    QStringList faults = misfits(window);
    screenshot(window, QStringLiteral("shown"));
    faults << ambiguousMnemonics(window) << menuClashes(window);
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(&window))
            continue;
        const int was = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            if (!tabs->isTabEnabled(page) || !tabs->isTabVisible(page))
                continue;
            tabs->setCurrentIndex(page);
            QApplication::processEvents();
            const QStringList onPage = misfits(window) + ambiguousMnemonics(window);
            for (const QString& fault : onPage)
                faults << QStringLiteral("%1 (page %2)").arg(fault, tabs->tabText(page));
            screenshot(window, tabs->tabText(page).remove(u'&'));
        }
        tabs->setCurrentIndex(was);
    }
    window.showMaximized();
    QDeadlineTimer deadline(20000);
    while (!window.isMaximized() && !deadline.hasExpired())
        QTest::qWait(20);
    for (const QString& fault : misfits(window))
        faults << QStringLiteral("%1 (maximised)").arg(fault);
    screenshot(window, QStringLiteral("maximised"));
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
    kv::toolkit::CupsPrintSystem printSystem;
    kv::toolkit::PrinterObject printer(printSystem);
    std::unique_ptr<kv::pictures::PictureServices> pictureServices;
    kv::core::Application program(dialogs);
    kv::app::wireProgram(program, printer, pictureServices);
    ASSERT_TRUE(program.start());
    kv::core::TJQaflevform* main = program.mainWindow();
    ASSERT_TRUE(main);
    // A note with a partij, so that the analysis opens; a FloraHolland number series, so that its note opens.
    kv::db::Connection& db = program.globalDmod()->JQDatabase();
    db.executeScript(QStringLiteral(
        "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE N BIGINT; BEGIN "
        "INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, ABTYPE) "
        "SELECT MIN(ID), 1, '101', 1, CURRENT_DATE, 0 FROM AVBLISTMASTER RETURNING ID INTO :N; "
        "INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, AANTALPERFUST) VALUES (:N, 1, 100, 2, 50); "
        "END^\nSET TERM ; ^\n"
        "INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, MAXVOLGNR, STATUS) "
        "VALUES ('K7B3', '012345', '0A', '0@', 'ZZ', 0);\nCOMMIT;"));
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
            // A modal window is met once it runs (not while it is still being shown), so that closing it ends it.
            if (window->isModal() && QApplication::activeModalWidget() != window)
                continue;
            window->setProperty("kvChecked", true);
            seen << nameOf(*window);
            watcher.stop();
            faults << checkEverywhere(*window);
            watcher.start();
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
            return;
        }
    });
    watcher.start();
    const auto waitForWindow = [&](int before) {
        QDeadlineTimer deadline(30000);
        while (seen.size() == before && !deadline.hasExpired())
            QTest::qWait(20);
        return seen.size() > before;
    };
    const char* const items[] = {"AlgemeenItem", "AfleveringEABItem", "FustlabelsAfleveringItem", "NetwerkItem",
                                 "BeeldInstellingenItem", "BewerkLijstenItem", "SnelcodesItem", "EABPostbusItem",
                                 "OrdersItem", "BeeldenItem", "EDAItem", "FustVoorraadItem",
                                 "AfleveringsAnalyseItem", "PartijentabelItem", "NetwerkGebruikersItem",
                                 "ProductcodesItem", "BedrijfscodesItem", "AfleverlocatiesItem",
                                 "VeilgroepnummersItem", "SorteerkenmerkenItem", "FustItem", "VersieItem",
                                 "SysteemInfoItem"};
    for (const char* item : items) {
        SCOPED_TRACE(item);
        auto* action = main->findChild<QAction*>(QLatin1String(item));
        ASSERT_TRUE(action);
        if (!action->isEnabled() || !action->isVisible()) {
            ADD_FAILURE() << "not available";
            continue;
        }
        const int before = seen.size();
        action->trigger();
        QApplication::processEvents();
        // A window shown without its own loop (not modal) is met by the watcher now.
        EXPECT_TRUE(waitForWindow(before)) << "no window came up";
    }
    // The note window of every auction: direct delivery, FH Aalsmeer, FloraHolland and Plantion.
    for (int veilingnr : {0, 1, 3, 4}) {
        SCOPED_TRACE(veilingnr);
        const int before = seen.size();
        main->NewAVB(veilingnr);
        EXPECT_GT(seen.size(), before) << "no note window came up: " << dialogs.texts.join(u'\n').toStdString();
    }
    watcher.stop();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString() << "\nwindows: " << seen.join(u' ').toStdString();
    program.shutdown();
}

// The same on an X server of 1024x768 whose window manager frames the windows, as on a user's desktop.
TEST(WindowsFitScreen, EveryWindowFitsASmallScreenFramedByAWindowManager)
{
    if (kv::test::isScreenChild())
        GTEST_SKIP() << "the child itself";
    kv::test::runOnScreen(QSize(1024, 768), QStringLiteral("WindowsFitScreen.EveryWindowFitsASmallScreen"));
}

} // namespace
