// The question a title-bar close asks while a box runs work on another thread: it stands above the box, the work
// waits for the answer, and "Ja" after the work ended all the same says so. Real boxes and real events.

#include "platform/db/cancellable.h"
#include "platform/db/dberror.h"
#include "platform/ui/messagedialogs.h"
#include "platform/ui/progressbox.h"
#include "tests/support/windowsystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using kv::ui::TProgressBox;

namespace {

// A question stands above a window when it stays on top itself and belongs to that window.
bool standsAbove(const QWidget* question, const QWidget* window)
{
    return question->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && question->windowHandle()
        && question->windowHandle()->transientParent() == window->windowHandle();
}

// The open message box, once there is one.
QMessageBox* openQuestion()
{
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

struct StopQuestion : ::testing::Test
{
    kv::ui::MessageDialogs dialogs;
    kv::ui::ScopedDialogs scoped{&dialogs};
    QWidget main;
    TProgressBox box;
    QStringList seen; // the texts of the questions and messages, in order

    void SetUp() override
    {
        main.setWindowTitle(QStringLiteral("Hoofdvenster"));
        main.show();
        box.setCaption(QStringLiteral("Importeren...."));
        box.show();
    }

    // Runs work on the cancellable path while the user closes the main window by its title bar once the work
    // runs, and answers each box shown with the button answer(box) picks (clicked as a user clicks).
    void runWhileTheUserCloses(const std::function<void(kv::db::WorkControl&)>& work,
                               const std::function<bool()>& workRunning,
                               const std::function<QMessageBox::StandardButton(QMessageBox*)>& answer)
    {
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!workRunning())
                return;
            closer.stop();
            EXPECT_FALSE(kv::test::closeAsUser(&main));
        });
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            QMessageBox* question = openQuestion();
            if (!question || question->property("answered").toBool())
                return;
            if (!question->property("seen").toBool()) {
                question->setProperty("seen", true);
                seen << question->text();
                EXPECT_TRUE(standsAbove(question, &box)) << question->text().toStdString();
            }
            const QMessageBox::StandardButton button = answer(question);
            if (button == QMessageBox::NoButton)
                return; // not yet
            question->setProperty("answered", true);
            kv::test::clickAsUser(question->button(button));
        });
        closer.start();
        user.start();
        kv::db::runCancellable({}, &box, work);
    }
};

} // namespace

// The work looks for a cancel again and again; it is not to get a look further while the question is open.
TEST_F(StopQuestion, TheWorkWaitsForTheAnswerAndJaStopsIt)
{
    // Far more looks than the work gets through while the user reads.
    constexpr qint64 kLooks = 1'000'000'000'000;
    std::atomic<qint64> looks{0};
    bool cancelled = false;
    try {
        runWhileTheUserCloses(
            [&](kv::db::WorkControl& control) {
                while (looks < kLooks) {
                    ++looks;
                    control.throwIfCancelled();
                }
            },
            [&] { return looks > 0; },
            [&, asked = qint64(-1), since = QElapsedTimer()](QMessageBox*) mutable {
                // The user reads the question a while; the work meanwhile gets no further than the look it was at.
                if (asked < 0) {
                    asked = looks;
                    since.start();
                }
                if (since.elapsed() < 1000)
                    return QMessageBox::NoButton;
                EXPECT_LE(looks, asked + 1) << "the work went on while the question was open";
                return QMessageBox::Yes;
            });
    } catch (const kv::db::DbError& e) {
        cancelled = kv::db::isCancelError(e);
    }
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].contains(QStringLiteral("Wilt u de bewerking nu afbreken?")));
    EXPECT_TRUE(cancelled) << "the work ended without being stopped";
    EXPECT_LT(looks, kLooks);
    EXPECT_TRUE(box.cancelled());
}

// Work that ends without looking for a cancel (a last statement) ends while the user is asked: "Ja" then says so
// and stops nothing.
TEST_F(StopQuestion, JaAfterTheWorkEndedSaysSo)
{
    std::atomic<bool> started{false};
    std::atomic<bool> finish{false};
    runWhileTheUserCloses(
        [&](kv::db::WorkControl&) {
            started = true;
            while (!finish)
                QThread::yieldCurrentThread();
        },
        [&] { return started.load(); },
        [&](QMessageBox* question) {
            if (question->text().contains(QStringLiteral("al klaar")))
                return QMessageBox::Ok;
            finish = true;
            return box.workHold().running() ? QMessageBox::NoButton : QMessageBox::Yes;
        });
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[1].contains(QStringLiteral("De bewerking was al klaar"))) << seen[1].toStdString();
    EXPECT_FALSE(box.cancelled());
}
