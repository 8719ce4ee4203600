// Exceptions thrown from slots and timers under the program's own QApplication: the dispatch shows them in
// Dutch and the event loop, and the window that was open, carry on.
#include "platform/ui/guardedapplication.h"

#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "tests/support/scripteddialogs.h"

#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using kv::ui::GuardedApplication;
using kv::ui::Icon;

namespace {

TEST(GuardedApplication, ThrowingTimersAreReportedAndTheLoopGoesOn)
{
    // Each case pairs a throwing call with the single Dutch error text expected.
    // std::runtime_error, DbError and a thrown int each show a box, and AbortError shows none.
    const struct
    {
        std::function<void()> raise;
        QString shown; // empty: no box
    } cases[] = {
        {[] { throw std::runtime_error("kapot"); }, GuardedApplication::unhandledText(QStringLiteral("kapot"))},
        {[] { throw kv::db::DbError(QStringLiteral("lock conflict on no wait transaction")); },
         GuardedApplication::unhandledText(QStringLiteral("lock conflict on no wait transaction"))},
        {[] { throw 42; }, GuardedApplication::unhandledText(QStringLiteral("onbekende fout"))},
        {[] { throw kv::db::AbortError(); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // Created anew for each case, so texts() is compared with this case's boxes only.
        kv::test::ScriptedDialogs dialogs;
        QEventLoop loop;
        bool after = false;
        // Both zero-delay timers hang on the loop and fire in this order. The second sets after
        // and quits the loop only if the dispatch carried on after the throw.
        QTimer::singleShot(0, &loop, c.raise);
        QTimer::singleShot(0, &loop, [&] {
            after = true;
            loop.quit();
        });
        // Returns only once the second timer has called quit().
        loop.exec();
        EXPECT_TRUE(after);
        EXPECT_EQ(dialogs.texts(Icon::Error), c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
    }
}

// A button of a modal window whose slot throws: one box, the window stays open and answers the next click.
TEST(GuardedApplication, ModalWindowSurvivesAThrowingButton)
{
    kv::test::ScriptedDialogs dialogs;
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* bad = new QPushButton(QStringLiteral("Fout"), &window);
    auto* ok = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(bad);
    layout->addWidget(ok);
    int tries = 0;
    // tries counts how many times the throwing slot actually ran.
    QObject::connect(bad, &QPushButton::clicked, &window, [&] {
        ++tries;
        throw std::runtime_error("Unexpected FHnrs error");
    });
    QObject::connect(ok, &QPushButton::clicked, &window, &QDialog::accept);
    bool stillOpen = false;
    // Queued before window.exec(), so the clicks run inside the modal dialog's own event loop.
    QTimer::singleShot(0, &window, [&] {
        QTest::mouseClick(bad, Qt::LeftButton);
        QTest::mouseClick(bad, Qt::LeftButton);
        // Read after both throwing clicks and before OK, so it shows the throws left the window
        // open.
        stillOpen = window.isVisible();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(dialogs.texts(Icon::Error),
              QStringList(2, GuardedApplication::unhandledText(QStringLiteral("Unexpected FHnrs error"))));
}

} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless the caller chose one, so the tests need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built before the tests run, so every test's event loops dispatch through it. QApplication
    // takes the Qt options it knows out of argc and argv before gtest reads them.
    GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
