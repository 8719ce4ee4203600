// However a progress box ends (destroyed shown or hidden, its parent gone first, during its own question, the
// program ending), it lets go of the windows it held: nothing of it runs afterwards, and its owner need not know
// the order. Built again under AddressSanitizer (platform_progressbox_asan), which sees any late read of it.

#include "platform/ui/progressbox.h"
#include "tests/support/childruns.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using kv::ui::TProgressBox;

namespace {

// The windows around a box: one open before it came up (held), one modal with a field (its input held).
struct Windows
{
    QWidget held;
    QDialog modal;
    QLineEdit* field = nullptr;
    Windows()
    {
        held.setWindowTitle(QStringLiteral("held"));
        field = new QLineEdit(&modal);
        auto* layout = new QVBoxLayout(&modal);
        layout->addWidget(field);
    }
};

// Answers every question by running a step first (a window destroyed meanwhile, say).
class AnsweringDialogs : public kv::ui::Dialogs
{
public:
    explicit AnsweringDialogs(std::function<void()> meanwhile)
        : m_meanwhile(std::move(meanwhile))
    {
    }
    kv::ui::Button show(const kv::ui::Message&) override
    {
        ++asked;
        m_meanwhile();
        return kv::ui::Button::Yes;
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
    int asked = 0;

private:
    std::function<void()> m_meanwhile;
};

// The box's parent window: none, one open when the box came up (held), or one opened after it.
enum class Parent { None, OpenBefore, OpenAfter };

struct Ending
{
    const char* name;
    bool aboveModal; // the box came up above a modal window
    Parent parent;
    // Ends the box (made by new, shown) in its own way.
    std::function<void(Windows&, QPointer<TProgressBox>&)> end;
};

void deleteLater(QObject* object)
{
    object->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(ProgressBoxLifetime, EveryEndingLetsGoOfTheWindows)
{
    const Ending endings[] = {
        {"destroyed while shown", false, Parent::None,
         [](Windows&, QPointer<TProgressBox>& box) { delete box.data(); }},
        {"destroyed while shown above a modal window", true, Parent::None,
         [](Windows&, QPointer<TProgressBox>& box) { delete box.data(); }},
        {"hidden, then destroyed", true, Parent::None,
         [](Windows&, QPointer<TProgressBox>& box) {
             box->hide();
             delete box.data();
         }},
        {"destroyed later by the event loop while shown", true, Parent::None,
         [](Windows&, QPointer<TProgressBox>& box) { deleteLater(box); }},
        {"its held parent destroyed while it is shown", false, Parent::OpenBefore,
         [](Windows&, QPointer<TProgressBox>& box) { delete box->parentWidget(); }},
        {"its parent destroyed while it is shown, above a modal window", true, Parent::OpenBefore,
         [](Windows&, QPointer<TProgressBox>& box) { delete box->parentWidget(); }},
        {"its parent closed first", false, Parent::OpenAfter,
         [](Windows&, QPointer<TProgressBox>& box) {
             QWidget* parent = box->parentWidget();
             parent->setAttribute(Qt::WA_DeleteOnClose);
             EXPECT_TRUE(parent->close());
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
        {"destroyed during the question of a held window's close", false, Parent::None,
         [](Windows& w, QPointer<TProgressBox>& box) {
             AnsweringDialogs dialogs([&box] { delete box.data(); });
             kv::ui::ScopedDialogs scoped(&dialogs);
             EXPECT_FALSE(w.held.close());
             EXPECT_EQ(dialogs.asked, 1);
         }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        Windows w;
        w.held.show();
        QWidget* parent = ending.parent == Parent::None ? nullptr : new QWidget;
        if (ending.parent == Parent::OpenBefore)
            parent->show();
        if (ending.aboveModal) {
            w.modal.setWindowModality(Qt::ApplicationModal);
            w.modal.show();
        }
        QPointer<TProgressBox> box = new TProgressBox(parent);
        box->setCaption(QStringLiteral("Werk"));
        box->show();
        if (ending.parent == Parent::OpenAfter)
            parent->show();
        ASSERT_TRUE(box->isVisible());

        ending.end(w, box);
        ASSERT_TRUE(box.isNull()) << "the box was not destroyed";

        // Nothing of the box stays: the windows close and take input without a question.
        kv::test::ScriptedDialogs none;
        if (ending.aboveModal) {
            w.modal.activateWindow();
            w.field->setFocus();
            QTest::keyClicks(w.field, QStringLiteral("ok"));
            EXPECT_EQ(w.field->text(), QStringLiteral("ok"));
            EXPECT_TRUE(w.modal.close());
        }
        EXPECT_TRUE(w.held.close());
        EXPECT_TRUE(none.shown().isEmpty());
    }
}

namespace {

// The program ending while a box is up, as a termination signal ends it (the loop told to exit): the box goes with
// its window, or is left to the end.
const bool child = kv::test::runAsChild<QApplication>("KV_BOX_ENDING", [] {
    const QByteArray how = qgetenv("KV_BOX_ENDING");
    auto* main = new QWidget;
    main->show();
    auto* box = new TProgressBox(how == "with its window" ? main : nullptr);
    box->show();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    if (how != "left to the end")
        delete main;
    return 0;
});

} // namespace

TEST(ProgressBoxLifetime, TheProgramEndsWithABoxUp)
{
    const char* hows[] = {"with its window", "left to the end"};
    kv::test::expectChildrenEndCleanly(2, 2, [&](int run) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_BOX_ENDING"), QString::fromLatin1(hows[run]));
        return kv::test::ChildRun{env, {}, {}};
    });
}
