// A note made from order lines and then cancelled leaves the order lines as they were, as another
// program reading the database sees them.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/services/auctionmessaging.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

// The orders window with two selected order lines.
class TwoLineOrders : public core::messaging::OrdersPostbus
{
public:
    // The stubbed window never blocks in showModal and always reports itself visible, so the form
    // can take the selection without user input.
    void showModal() override {}
    bool isVisible() const override { return true; }
    QDateTime focusedDeliveryDateTime() const override { return QDateTime::currentDateTime().addDays(2); }
    QString focusedEanBy() const override { return QStringLiteral("8712345678906"); }
    QList<qint64> selectedOrderLineIds() const override { return ids; }
    core::messaging::OrderLineFields orderLineFields(qint64 id) override
    {
        core::messaging::OrderLineFields line;
        line.id = id;
        line.productCode = QStringLiteral("100");
        line.fustCode = QStringLiteral("575");
        line.unitsPerFust = 10;
        line.totalUnits = 50;
        // The purchase reference follows the line's id, so id 7 gives "PO7".
        line.byOn = QStringLiteral("PO%1").arg(id);
        return line;
    }
    int locationNumber() const override { return 2; }

    QList<qint64> ids;
};

class OrderLinesCancelTest : public AVBriefFormTest
{
protected:
    void SetUp() override
    {
        m_onServer = true; // isql-fb reads the database beside the program
        AVBriefFormTest::SetUp();
    }
};

TEST_F(OrderLinesCancelTest, cancelLeavesBothOrderLinesActiveAndUnlinked)
{
    // The final check runs a separate isql-fb process, so the test is skipped when that tool is
    // not on the PATH.
    if (QStandardPaths::findExecutable(QStringLiteral("isql-fb")).isEmpty())
        GTEST_SKIP() << "isql-fb missing";
    TwoLineOrders orders;
    for (int i = 0; i < 2; ++i) {
        // Each insert returns its new ID; the line starts active with no note linked.
        orders.ids << conn.scalar(QStringLiteral("INSERT INTO ORDERLINES (ORDERDTM, BY_ON, PRODUCTCODE, \"ACTIVE\") "
                                                 "VALUES (CURRENT_TIMESTAMP, 'PO', 100, 1) RETURNING ID"))
                          .toLongLong();
    }
    // Committing makes the two lines visible outside this transaction, both to the form and to the
    // later isql process.
    conn.commitRetaining();
    // The stub is registered only while the note is opened, then cleared so no pointer to this
    // stack object stays behind.
    core::messaging::setCurrentOrdersPostbus(&orders);
    const qint64 id = openNew(3);
    core::messaging::setCurrentOrdersPostbus(nullptr);
    // Within the edit both lines belong to the new note.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM ORDERLINES WHERE IDAVB = :ID AND \"ACTIVE\" = 0"),
                  {{QStringLiteral("ID"), id}})
                  .toInt(),
              2);

    click("CancelBtn");
    ASSERT_FALSE(form->isVisible());
    endEdit();

    // A separate process sees only committed data, so it shows what cancelling really left in the
    // database.
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The user falls back to SYSDBA when KV_TEST_FB_USER is unset.
    env.insert(QStringLiteral("ISC_USER"), qEnvironmentVariable("KV_TEST_FB_USER", QStringLiteral("SYSDBA")));
    env.insert(QStringLiteral("ISC_PASSWORD"), qEnvironmentVariable("KV_TEST_FB_PASSWORD"));
    isql.setProcessEnvironment(env);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), m_params.database});
    // COALESCE turns a NULL link into -1, so an unlinked line prints as "ID 1 -1 -1".
    isql.write("SET HEADING OFF;\nSELECT ID, \"ACTIVE\", COALESCE(IDAVB, -1), COALESCE(EABVNR, -1) FROM ORDERLINES ORDER BY ID;\nQUIT;\n");
    // Closing stdin ends isql's input after QUIT, so waitForFinished can return.
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(30000));
    const QStringList rows = QString::fromUtf8(isql.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList seen;
    for (const QString& row : rows) {
        // simplified collapses isql's column padding, so "  12   1  -1  -1" becomes "12 1 -1 -1".
        const QString simple = row.simplified();
        if (!simple.isEmpty())
            seen << simple;
    }
    // Exactly the two inserted lines must remain, both active and unlinked; isql's stderr is shown
    // on failure.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("%1 1 -1 -1").arg(orders.ids[0]), QStringLiteral("%1 1 -1 -1").arg(orders.ids[1])}))
        << QString::fromUtf8(isql.readAllStandardError()).toStdString();
}

} // namespace
