#include "supplynotes/ui/fhbriefnummers.h"

#include "core/services/auctionmessaging.h"
#include "platform/db/statement.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/grid/datagrid.h"
#include "tests/support/fbtest.h"
#include "tests/support/scripteddialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv::supplynotes;

namespace {

const QString kTable = QStringLiteral(
    "CREATE TABLE FHBRIEFNRS (REEKSID INTEGER NOT NULL PRIMARY KEY, DATEOBTAINED DATE, REEKS CHAR(4), "
    "AANVOERDERNUMMER VARCHAR(10), BEGINVOLGNUMMER CHAR(3), LASTUSEDVNR CHAR(3), LASTUSEDDATE DATE, MAXVOLGNR CHAR(3), "
    "STATUS INTEGER, EXPIREDATE DATE);\n"
    "CREATE GENERATOR FHBRIEFNRS_REEKSID_GEN;\n"
    "SET TERM ^ ;\n"
    "CREATE TRIGGER BI_FHBRIEFNRS_REEKSID FOR FHBRIEFNRS ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
    "IF (NEW.REEKSID IS NULL) THEN NEW.REEKSID = GEN_ID(FHBRIEFNRS_REEKSID_GEN, 1); END^\n"
    "SET TERM ; ^\n");

struct RecordingProgress : kv::core::messaging::ConnectProgress
{
    QStringList* lines;
    bool* open;
    RecordingProgress(QStringList* l, bool* o) : lines(l), open(o) {}
    void show() override { *open = true; }
    void close() override { *open = false; }
    void addLine(const QString& line) override { lines->append(line); }
    void setRetryHandler(std::function<void()>) override {}
    void SetControlsEnabled(bool) override {}
};

QByteArray seriesReply(const QByteArray& code)
{
    return "<Envelope><Body><R><Briefnummers><Reeks>" + code + "</Reeks><Einddatum>20271231</Einddatum></Briefnummers>"
           "</R></Body></Envelope>";
}

class FHBriefnummersWindow : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setUpWithScript(kTable));
        conn->commit();
        registry = std::make_unique<kv::settings::TYqRegistry>(
            kv::settings::SettingsRoots{dir().filePath(QStringLiteral("user")), dir().filePath(QStringLiteral("machine"))});
        registry->writeString(QStringLiteral("FHaanvoerdernr"), QStringLiteral("012345"));
        registry->writeString(QStringLiteral("FHbriefnrsHost"), QStringLiteral("https://fh.test"));
        window = std::make_unique<TfFHbriefnummers>(*conn, registry.get(), [this] {
            return std::make_unique<RecordingProgress>(&lines, &progressOpen);
        });
        window->transport = [this](const kv::soap::SoapCall&) {
            ++calls;
            return seriesReply(QByteArray("S") + QByteArray::number(calls));
        };
    }
    template <class T> T* child(const char* name) { return window->findChild<T*>(QString::fromLatin1(name)); }

    std::unique_ptr<kv::settings::TYqRegistry> registry;
    std::unique_ptr<TfFHbriefnummers> window;
    QStringList lines;
    bool progressOpen = false;
    int calls = 0;
};

} // namespace

TEST_F(FHBriefnummersWindow, FetchShowsSeriesAndLog)
{
    kv::test::ScriptedDialogs dialogs;
    window->show();
    EXPECT_EQ(child<QLabel>("AvailableLabel")->text(), QStringLiteral("0"));
    EXPECT_EQ(child<QLineEdit>("AanvoerdernrEdit")->text(), QStringLiteral("012345"));
    EXPECT_TRUE(child<QCheckBox>("AutoFetchCheckBox")->isChecked());

    QTest::mouseClick(child<QPushButton>("GetNewRangeBitBtn"), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lines, (QStringList{"Verbinding maken met FloraHolland server", "Nrs. S100A t/m S10ZZ toegevoegd",
                                  "Ontvangen briefnummers succesvol voltooid.", "Beeindigen verbinding..."}));
    EXPECT_FALSE(progressOpen);
    EXPECT_EQ(child<QLabel>("AvailableLabel")->text(), QStringLiteral("759"));
    EXPECT_EQ(child<QLabel>("LastUsedLabel")->text(), QStringLiteral("S10@"));
    auto* grid = child<kv::ui::DataGrid>("SeriesGrid");
    auto* model = grid->view()->model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, grid->columnOfField(QStringLiteral("STATUS"))).data().toString(), QStringLiteral("759 beschikbaar"));
    EXPECT_EQ(model->index(0, grid->columnOfField(QStringLiteral("REEKS"))).data().toString().trimmed(), QStringLiteral("S1"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(FHBriefnummersWindow, HandOutFetchesAutomaticallyAndOkSaves)
{
    kv::test::ScriptedDialogs dialogs;
    bool marginAsked = false;
    // Empty stock: one automatic fetch; the margin (200) is then met.
    ASSERT_TRUE(window->GetBriefnrs(window->BriefNrDataArray, 2, marginAsked, true));
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(window->BriefNrDataArray.size(), 2);
    EXPECT_EQ(window->BriefNrDataArray[1].Briefnr, QStringLiteral("S10B"));
    EXPECT_EQ(window->BriefNrDataArray[1].Aanvoerdernr, QStringLiteral("012345"));
    EXPECT_FALSE(marginAsked);
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT LASTUSEDVNR FROM FHBRIEFNRS")).toString(), QStringLiteral("0B"));

    conn->execute(QStringLiteral("UPDATE FHBRIEFNRS SET STATUS = 1"));
    QTest::mouseClick(child<QPushButton>("DeleteUsedBtn"), Qt::LeftButton);
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM FHBRIEFNRS")).toInt(), 0);

    child<QLineEdit>("AanvoerdernrEdit")->setText(QStringLiteral("654321"));
    child<QCheckBox>("AutoFetchCheckBox")->setChecked(false);
    QTest::mouseClick(child<QPushButton>("OKBtn"), Qt::LeftButton);
    EXPECT_EQ(registry->readString(QStringLiteral("FHaanvoerdernr"), {}), QStringLiteral("654321"));
    EXPECT_FALSE(registry->readBool(QStringLiteral("FHautoophalen"), true));
    EXPECT_EQ(registry->readInteger(QStringLiteral("FHnrsmargin"), 0), 200);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}
