/*
 * Checks that the main window's EAB postbus button opens the mailbox made by the messaging layer's
 * factory and reads the notes again once it closes, and that the button stays disabled when no
 * factory was set. SendingPostbus is the mailbox the factory returns: its showModal counts each
 * call and writes status ' 2' to the notes, which is how the test sees that the window read them
 * again. The fixture turns PrintA4FH off and sets SettingsSet_QO before each test. TearDown
 * destroys the window before resetting the messaging layer to an empty factory.
 */
#include "tests/core/aflevdmod_fixture.h"

#include "core/services/auctionmessaging.h"
#include "core/ui/mainwindow.h"

#include <QLabel>
#include <QToolButton>

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// A mailbox that "sends" the outbox while it is shown.
class SendingPostbus : public core::messaging::EABPostbus
{
public:
    // Keeps references to the test's connection and counter, so both must outlive the mailbox.
    SendingPostbus(db::Connection& conn, int& shown) : m_conn(conn), m_shown(shown) {}
    void SendReceive(const QString&, bool) override {}
    void AddInfo(const QString&) override {}
    void prepareScheduledRun() override {}
    void showModal() override
    {
        ++m_shown;
        // No WHERE clause: every row of AVBRIEVEN gets ' 2', including the one note the test put
        // in the outbox.
        m_conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = ' 2'"));
    }

private:
    db::Connection& m_conn;
    int& m_shown;
};

class MainWindowEABPostbusTest : public AflevDModTest
{
protected:
    void SetUp() override
    {
        AflevDModTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        delivery.setValue(QStringLiteral("PrintA4FH"), false);
        reg->writeInteger(QStringLiteral("SettingsSet_QO"), 1);
    }
    void TearDown() override
    {
        win.reset();
        core::messaging::setAuctionMessaging({});
        AflevDModTest::TearDown();
    }

    void showWindow()
    {
        mod->OpenWorkDatasets();
        // Tests that need a mailbox call setAuctionMessaging before this, so the factory is in
        // place when the window is built.
        win = std::make_unique<core::TJQaflevform>(conn, *reg, *mod, delivery, dialogs);
        win->setListTable(lists.get());
        win->show();
    }

    QString outboxPanel() { return win->findChild<QLabel*>(QStringLiteral("StatusPanel2"))->text(); }
    QToolButton* button() { return win->findChild<QToolButton*>(QStringLiteral("EABPostbusBtn")); }

    std::unique_ptr<core::TJQaflevform> win;
};

TEST_F(MainWindowEABPostbusTest, ButtonOpensTheMailboxAndTheNotesAreReadAgainAfterwards)
{
    const qint64 id = addNote(1, QStringLiteral("101"), 1);
    // A status of space then '1' counts the note as in the outbox, which the panel reports as ' 1
    // in EAB postbus'.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = ' 1' WHERE ID = :I"), {{QStringLiteral("I"), id}});
    conn.commitRetaining();
    int shown = 0;
    core::messaging::AuctionMessagingFactory f;
    f.createEABPostbus = [&](QObject* owner) -> std::unique_ptr<core::messaging::EABPostbus> {
        // The factory is handed the main window as the owner of the mailbox.
        EXPECT_EQ(owner, win.get());
        return std::make_unique<SendingPostbus>(conn, shown);
    };
    core::messaging::setAuctionMessaging(f);
    showWindow();
    ASSERT_TRUE(button()->isEnabled());
    EXPECT_EQ(outboxPanel(), QStringLiteral(" 1 in EAB postbus"));

    button()->click();
    EXPECT_EQ(shown, 1);
    // mid(1, 1) takes the second character of STATUS, where ' 1' and ' 2' differ; reading '2'
    // shows that the dataset was read again after showModal returned.
    EXPECT_EQ(mod->tbListAVbrieven().value(QStringLiteral("STATUS")).toString().mid(1, 1), QStringLiteral("2"));
    EXPECT_NE(outboxPanel(), QStringLiteral(" 1 in EAB postbus"));
}

TEST_F(MainWindowEABPostbusTest, ButtonStaysDisabledWithoutTheMessagingLayer)
{
    showWindow();
    // No factory was set in this test, and the button is disabled.
    EXPECT_FALSE(button()->isEnabled());
}

} // namespace
