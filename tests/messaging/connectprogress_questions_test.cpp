// Every question of the Dialogs service stands above the windows of the program that stay on top and wait for its
// answer ("Connectie Status", a progress box), whichever window the user was in; without such a window it is an
// ordinary box of the active window.

#include "messaging/ui/connectprogressform.h"
#include "platform/ui/messagedialogs.h"
#include "platform/ui/progressbox.h"
#include "tests/support/windowsystem.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

using kv::messaging::TFormConnectProgress;
using kv::ui::TProgressBox;

namespace {

// Answers the next modal box with a click on its accepting button, and tells what window it belonged to.
struct Answerer
{
    QWidget* owner = nullptr;
    bool staysOnTop = false;
    bool answered = false;
    QTimer timer;

    Answerer()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || answered || !box->isVisible())
                return;
            answered = true;
            // The flag is read before the click below closes the box.
            staysOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            // Maps the box's transient parent, a QWindow, back to its widget by comparing window
            // handles over all top-level widgets; owner stays null when there is no parent or no
            // match.
            QWindow* parent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (parent && window->windowHandle() == parent)
                    owner = window;
            QAbstractButton* accept = nullptr;
            // A QMessageBox is answered with its Ok button; any other dialog, such as the one
            // inputBox shows, through the Ok button of its QDialogButtonBox.
            if (auto* message = qobject_cast<QMessageBox*>(box))
                accept = message->button(QMessageBox::Ok);
            else if (auto* buttons = box->findChild<QDialogButtonBox*>())
                accept = buttons->button(QDialogButtonBox::Ok);
            // A fatal assertion here only returns from this lambda; the box stays open and the
            // test is marked failed.
            ASSERT_NE(accept, nullptr);
            kv::test::clickAsUser(accept);
        });
        timer.start();
    }
};

// What stands on top when a question is asked: Nothing shows only the note window, StatusWindow
// also shows the status form while the note window is active, StatusWindowActive activates the
// status form itself, and StatusWindowAndBox also shows a progress box.
enum class Up { Nothing, StatusWindow, StatusWindowActive, StatusWindowAndBox };

} // namespace

TEST(QuestionsAboveWindowsOnTop, EveryQuestionStandsAboveTheWindowThatWaitsForIt)
{
    kv::ui::MessageDialogs dialogs;
    // Each entry blocks in its own modal loop until the Answerer clicks its box.
    const std::function<void()> questions[] = {
        [&] { dialogs.information(QStringLiteral("Geen/te weinig aanvoerbrief nummers beschikbaar")); },
        [&] { dialogs.confirm(QStringLiteral("Doorgaan?")); },
        [&] { dialogs.inputBox(QStringLiteral("Briefnummer"), QStringLiteral("Nummer:"), QString()); },
    };
    const struct
    {
        const char* name;
        Up up;
    } cases[] = {
        {"nothing on top", Up::Nothing},
        {"the status window, the user in the note window", Up::StatusWindow},
        {"the status window, itself active", Up::StatusWindowActive},
        {"the status window and a progress box", Up::StatusWindowAndBox},
    };
    // Every case is crossed with every question, 4 × 3 = 12 runs; the windows are made anew in the
    // loop body so nothing carries over from one run to the next.
    for (const auto& c : cases) {
        for (int q = 0; q < int(std::size(questions)); ++q) {
            SCOPED_TRACE(testing::Message() << c.name << ", question " << q);
            QWidget note;
            note.setWindowTitle(QStringLiteral("Aanvoerbrief"));
            note.show();
            TFormConnectProgress status(nullptr, nullptr);
            TProgressBox box;
            if (c.up != Up::Nothing)
                status.show();
            if (c.up == Up::StatusWindowAndBox)
                box.show();
            (c.up == Up::StatusWindowActive ? static_cast<QWidget&>(status) : note).activateWindow();
            // Lets the shows and the activation take effect before the question is asked.
            QCoreApplication::processEvents();

            // Made after the windows and before the question, so its 10 ms timer fires inside the
            // question's modal loop and answers the first visible modal box it sees.
            Answerer user;
            questions[q]();
            // Without an answered box, owner and staysOnTop keep their defaults and the checks
            // below would say nothing.
            ASSERT_TRUE(user.answered);
            switch (c.up) {
            case Up::Nothing:
                EXPECT_FALSE(user.staysOnTop);
                EXPECT_EQ(user.owner, &note);
                break;
            case Up::StatusWindow:
            case Up::StatusWindowActive:
                EXPECT_TRUE(user.staysOnTop);
                EXPECT_EQ(user.owner, &status);
                break;
            // With a progress box shown too, the box, not the status form, must own the question.
            case Up::StatusWindowAndBox:
                EXPECT_TRUE(user.staysOnTop);
                EXPECT_EQ(user.owner, &box);
                break;
            }
        }
    }
}
