// "&Orders" and "E&DA" of the main window: the orders mailbox modal and known while open, its
// opening refused with the other users' names; a new EDA viewer on every click.

#include "tests/core/aflevdmod_fixture.h"

#include "core/services/auctionmessaging.h"
#include "core/ui/mainwindow.h"
#include "platform/db/dberror.h"

#include <QLabel>
#include <QToolButton>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// An orders mailbox whose showModal only runs the callback given at construction. Every query
// answers with an empty value or -1, and isVisible always reports true, so the window's open path
// runs with no data behind it.
class RecordingOrders : public core::messaging::OrdersPostbus
{
public:
    explicit RecordingOrders(std::function<void()> shown) : m_shown(std::move(shown)) {}
    // The callback runs inside the window's modal call, so it sees what the window exposes only
    // while the mailbox is open.
    void showModal() override { m_shown(); }
    bool isVisible() const override { return true; }
    QDateTime focusedDeliveryDateTime() const override { return {}; }
    QString focusedEanBy() const override { return {}; }
    QList<qint64> selectedOrderLineIds() const override { return {}; }
    core::messaging::OrderLineFields orderLineFields(qint64) override { return {}; }
    int locationNumber() const override { return -1; }

private:
    std::function<void()> m_shown;
};

// Derives from QObject so the window can own it through the owner passed to the factory, and so
// the test can check parent().
class Viewer : public QObject, public core::messaging::EDATextViewer
{
public:
    using QObject::QObject;
    void showNonModal() override { ++shown; }
    // The number of showNonModal calls on this viewer. With two clicks the first viewer must show
    // exactly once, which proves the second click made its own viewer.
    int shown = 0;
};

class MainWindowOrdersTest : public AflevDModTest
{
protected:
    // The window is reset before the base TearDown so it never outlives the fixture objects it was
    // built from. The empty factory then clears the global messaging setup, because the lambdas
    // installed by each test capture locals of a test body that has already returned.
    void TearDown() override
    {
        win.reset();
        core::messaging::setAuctionMessaging({});
        AflevDModTest::TearDown();
    }
    void showWindow()
    {
        reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1); // no picture-settings question at start
        mod->OpenWorkDatasets();
        win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
        win->setListTable(lists.get());
        win->show();
    }
    // findChild returns nullptr when no child has this object name, so a renamed button fails at
    // the call rather than at an assertion.
    QToolButton* button(const char* name) { return win->findChild<QToolButton*>(QLatin1String(name)); }

    std::unique_ptr<core::TJQaflevform> win;
};

TEST_F(MainWindowOrdersTest, ordersOpensModalAndIsKnownOnlyWhileOpen)
{
    core::messaging::OrdersPostbus* seen = nullptr;
    int made = 0;
    core::messaging::AuctionMessagingFactory f;
    f.createOrdersPostbus = [&](QObject* owner) -> std::unique_ptr<core::messaging::OrdersPostbus> {
        EXPECT_EQ(owner, win.get());
        ++made;
        // Captures what currentOrdersPostbus reports during showModal. Below, the test expects
        // non-null there and null after the click, so the window registers the mailbox only for
        // the length of the modal call.
        auto box = std::make_unique<RecordingOrders>([&] { seen = core::messaging::currentOrdersPostbus(); });
        return box;
    };
    core::messaging::setAuctionMessaging(f);
    showWindow();
    ASSERT_TRUE(button("OrdersBtn")->isEnabled());
    button("OrdersBtn")->click();
    EXPECT_EQ(made, 1);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(core::messaging::currentOrdersPostbus(), nullptr);
    // A successful open shows no message box at all.
    EXPECT_TRUE(dialogs.allTexts().isEmpty());
}

// The orders mailbox writes no note: closing it reads the notes no more (the notes made or edited from it showed as
// their editor closed); the status bar counts them again.
TEST_F(MainWindowOrdersTest, closingOrdersReadsTheNotesNoMore)
{
    addNote(1, QStringLiteral("000101"), 1);
    core::messaging::AuctionMessagingFactory f;
    f.createOrdersPostbus = [&](QObject*) -> std::unique_ptr<core::messaging::OrdersPostbus> {
        // A second note is added while the mailbox is open. The status bar must count it without
        // the note list being read again.
        return std::make_unique<RecordingOrders>([this] { addNote(1, QStringLiteral("000102"), 1); });
    };
    core::messaging::setAuctionMessaging(f);
    showWindow();
    // Baseline for the list's read counter. After the click the counter must be unchanged, so
    // closing the mailbox reread nothing.
    const quint64 reads = mod->tbListAVbrieven().readCount();
    button("OrdersBtn")->click();
    EXPECT_EQ(mod->tbListAVbrieven().readCount(), reads);
    EXPECT_EQ(win->findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text(), QStringLiteral("(totaal 2)"));
}

TEST_F(MainWindowOrdersTest, aLockHeldElsewhereNamesItsUsersAndOtherFailuresAskToReportThem)
{
    // A failure case. name labels the trace, fail throws from the factory, and text is the
    // expected start of the one error dialog.
    struct Case
    {
        const char* name;
        std::function<void()> fail;
        QString text;
    };
    const Case cases[] = {
        {"lock", [] {
             // A database error that carries its lock holders. The window lists each holder on its
             // own indented line under the heading.
             db::DbError e(QStringLiteral("lock conflict on no wait transaction"), {335544345L});
             e.setLockHolders({QStringLiteral("SYSDBA (werkplek2)")});
             throw e;
         },
         QStringLiteral("Orders tabel wordt bewerkt door andere gebruiker:\r\n    SYSDBA (werkplek2)")},
        {"other", [] { throw std::runtime_error("kapot"); }, QStringLiteral("Fout bij openen Orders postbus.\r\nMeld deze foutmelding bij Ostrevan SVP")},
    };
    showWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on each pass, so the size check counts only this case's error dialog.
        dialogs.clear();
        core::messaging::AuctionMessagingFactory f;
        f.createOrdersPostbus = [&](QObject*) -> std::unique_ptr<core::messaging::OrdersPostbus> {
            c.fail();
            // Never reached, because fail always throws.
            return nullptr;
        };
        core::messaging::setAuctionMessaging(f);
        // Calls the slot directly, so the result does not depend on whether OrdersBtn was enabled
        // when the window was built.
        win->ShowOrdersPostbus();
        ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1);
        // Checked with startsWith, so any text after the expected part may vary. On failure the
        // streamed message shows the real text.
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).first().startsWith(c.text)) << dialogs.texts(ui::Icon::Error).first().toStdString();
        EXPECT_EQ(core::messaging::currentOrdersPostbus(), nullptr);
    }
}

TEST_F(MainWindowOrdersTest, edaOpensANewViewerOnEveryClick)
{
    QList<Viewer*> viewers;
    core::messaging::AuctionMessagingFactory f;
    // Returns a raw pointer parented to owner, so the viewer is deleted along with the window and
    // not by the test.
    f.createEDATextViewer = [&](QObject* owner) -> core::messaging::EDATextViewer* {
        auto* v = new Viewer(owner);
        viewers << v;
        return v;
    };
    core::messaging::setAuctionMessaging(f);
    showWindow();
    // With only an EDA factory installed, OrdersBtn starts disabled.
    EXPECT_FALSE(button("OrdersBtn")->isEnabled());
    button("EDABtn")->click();
    button("EDABtn")->click();
    ASSERT_EQ(viewers.size(), 2);
    EXPECT_EQ(viewers[0]->shown, 1);
    EXPECT_EQ(viewers[1]->parent(), win.get());
}

} // namespace
