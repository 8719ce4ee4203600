/*
 * Runs each record-lock test twice, once on an embedded database file and once through the
 * loopback server. Two modules on separate connections to the same database stand for two
 * workstations. One module takes a row into edit without committing. The other must then refuse to
 * edit or delete that row, show an error naming the locking user, and leave data and stock
 * untouched. After its connection commits, the second module can edit the row again.
 */
#include "tests/core/aflevdmod_fixture.h"

#include "platform/db/dberror.h"

using namespace kv;
using kv::test::AflevDModTest;

namespace {

// A second workstation: its own attachment to the same database and its own module; the
// database is an embedded file or one on the loopback test server.
class AflevDModLockTest : public AflevDModTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        // m_onServer is set before AflevDModTest::SetUp runs, so it is in place for everything
        // done there and for connect() below.
        m_onServer = GetParam();
        AflevDModTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The second module gets its own connection and list-master dataset but shares the
        // registry, the delivery settings and the dialogs fake. Its errors therefore land in the
        // same dialogs list that the tests read.
        otherConn = connect();
        otherLists = std::make_unique<db::Dataset>(*otherConn);
        otherLists->setTableName(QStringLiteral("AVBLISTMASTER"));
        otherLists->open();
        other = std::make_unique<core::AflevDMod>(*otherConn, *reg, delivery, dialogs);
        other->setListMaster(otherLists.get());
        other->setDefaultPicturesFolder(m_dir.filePath(QStringLiteral("pics/")));
    }

    void TearDown() override
    {
        // Released in reverse order of creation, because the module and dataset use the
        // connection; the base teardown runs last.
        other.reset();
        otherLists.reset();
        otherConn.reset();
        AflevDModTest::TearDown();
    }

    std::unique_ptr<db::Connection> otherConn;
    std::unique_ptr<db::Dataset> otherLists;
    std::unique_ptr<core::AflevDMod> other;
};

} // namespace

TEST_P(AflevDModLockTest, aPartijBeingEditedElsewhereIsReportedWithTheOtherUserAndLeftAlone)
{
    conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, VOORRAAD) VALUES (581, 10)"));
    conn.commitRetaining();
    const qint64 id = addNote(3, QStringLiteral("000301"), 2, 581, 4);

    // This workstation edits the note and changes partij 2 without committing.
    mod->OpenWorkDatasets();
    ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
    mod->BeginEditSession(true);
    db::Dataset& mine = mod->tbEditAVpartijen();
    // Record 2 is partij 2 of the note; EditRecord takes its lock, and the post keeps it because
    // nothing is committed.
    mine.setRecNo(2);
    ASSERT_TRUE(mod->EditRecord(mine));
    mine.fieldByName(QStringLiteral("FUSTCOUNT")).setValue(7);
    ASSERT_TRUE(mine.post());

    // The other workstation can neither edit nor delete it.
    other->OpenWorkDatasets();
    ASSERT_TRUE(other->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
    db::Dataset& theirs = other->tbListAVpartijen();
    theirs.setRecNo(2);
    const QString expected = QStringLiteral("Partij 2 van aanvoerbriefnr. 000301\r\n"
                                            "is gelocked en wordt bewerkt door gebruiker: SYSDBA");
    // Both the refused edit and the refused delete show the locked message, so exactly two errors
    // are expected.
    EXPECT_FALSE(other->EditRecord(theirs));
    EXPECT_EQ(theirs.state(), db::DatasetState::Browse);
    EXPECT_FALSE(other->DeleteRecord(theirs));
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 2);
    for (const QString& e : errors)
        EXPECT_TRUE(e.startsWith(expected)) << e.toStdString();

    // Nothing changed on the other side: the partij is there and no stock came back.
    EXPECT_EQ(theirs.recordCount(), 2);
    // The stock of container 581 is still 10 and both partijen remain, so the refused delete gave
    // nothing back.
    mod->EndEditSession(true);
    EXPECT_EQ(scalar(QStringLiteral("SELECT VOORRAAD FROM AFLEVFUST WHERE FUSTCODE = 581")).toInt(), 10);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN")).toInt(), 2);

    // Once committed the other workstation may edit it.
    otherConn->commitRetaining();
    other->tbListAVpartijen().refresh();
    other->tbListAVpartijen().setRecNo(2);
    EXPECT_TRUE(other->EditRecord(other->tbListAVpartijen()));
    other->tbListAVpartijen().cancel();
}

TEST_P(AflevDModLockTest, quickCodesAndProductCodesNameTheirRecord)
{
    conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE, AANTALPERFUST) VALUES ('ROOS60', 60)"));
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, \"ACTIVE\") VALUES (77, 'Avalanche', 1)"));
    conn.commitRetaining();
    mod->OpenWorkDatasets();
    other->OpenWorkDatasets();
    // With auto-commit off, both edits keep their locks until the cancels at the end.
    mod->tbSnelcodes().setAutoCommit(false);
    mod->tbAllProductCodes().setAutoCommit(false);
    ASSERT_TRUE(mod->EditRecord(mod->tbSnelcodes()));
    ASSERT_TRUE(mod->EditRecord(mod->tbAllProductCodes()));

    // The lock taken through tbAllProductCodes also blocks tbProductcodes on the other side. The
    // message names the cultivar by its product name, followed by a space before the line break.
    EXPECT_FALSE(other->EditRecord(other->tbSnelcodes()));
    EXPECT_FALSE(other->EditRecord(other->tbProductcodes()));
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith(
        QStringLiteral("Snelcode record: ROOS60\r\nis gelocked en wordt bewerkt door gebruiker: SYSDBA")));
    EXPECT_TRUE(errors[1].startsWith(
        QStringLiteral("Productcode record van cultivar: Avalanche \r\nis gelocked en wordt bewerkt door gebruiker: SYSDBA")));
    mod->tbSnelcodes().cancel();
    mod->tbAllProductCodes().cancel();
}

// Names the two instances Embedded and Server after the parameter.
INSTANTIATE_TEST_SUITE_P(Attachments, AflevDModLockTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Server") : std::string("Embedded");
                         });
