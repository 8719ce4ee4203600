// The Plantion window's BB price in the partijen grid and its buyer list on the BB tab.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "platform/ui/lookupcombo.h"
#include "supplynotes/ui/notegrid.h"
#include "supplynotes/ui/notetabs.h"

#include <QTableView>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

// FormatPrice(value, 3) keeps at least two decimals and at most three, rounding at the third. So
// 2.3456 becomes "2.346", and 12.0004 rounds to 12.000, whose trailing zero is dropped back to
// "12.00".
TEST(FormatPrice, TwoToThreeDecimals)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.00"}, {1.5, "1.50"}, {0.125, "0.125"}, {2.3456, "2.346"}, {12.0004, "12.00"}, {-0.5, "-0.50"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(supplynotes::FormatPrice(value, 3), QLatin1String(expected)) << value;
}

class VONColumnsTest : public AVBriefFormTest
{
protected:
    // Sets the partij's BBPRIJS and finds the grid's RecordRowsModel. It then scans the rows of
    // the first record in the BBPRIJS column for the cell whose field really is BBPRIJS, because
    // one column can hold different fields in different rows of a record. "no grid" and "no cell"
    // come back as text, so a failure shows in the EXPECT_EQ message.
    QString shownBBPrice(double price)
    {
        setPartij("BBPRIJS", price);
        auto* view = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
        auto* model = view ? dynamic_cast<supplynotes::RecordRowsModel*>(view->model()) : nullptr;
        if (!model)
            return QStringLiteral("no grid");
        const int column = model->columnOfField(QStringLiteral("BBPRIJS"));
        for (int row = 0; row < model->rowsPerRecord(); ++row) {
            const QModelIndex index = model->index(row, column);
            if (const supplynotes::GridCell* c = model->cell(index); c && c->field == QLatin1String("BBPRIJS"))
                return model->displayText(index);
        }
        return QStringLiteral("no cell");
    }
};

TEST_F(VONColumnsTest, BBPriceShowsTwoToThreeDecimalsWhereFloraHollandShowsFour)
{
    const struct
    {
        int veiling;
        double price;
        const char* shown;
    } cases[] = {{4, 1.5, "1.50"}, {4, 0.125, "0.125"}, {4, 0.12345, "0.123"}, {3, 0.12345, "0.1235"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.veiling << " " << c.price);
        openNew(c.veiling);
        EXPECT_EQ(shownBBPrice(c.price), QLatin1String(c.shown));
        form->CancelBtnClick();
        endEdit();
        // The module's pointer to the window is cleared before form.reset() destroys it, so the
        // next openNew starts from no window.
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

TEST_F(VONColumnsTest, BuyerListShowsPlantionNumbersAndKeepsTheEAN)
{
    // The buyer has both an FHNR (1234) and a PLANTIONNR (567), so each veiling can show which of
    // the two it uses.
    conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, FHNR, PLANTIONNR, ROLE_CODE, \"ACTIVE\") "
                                "VALUES ('8712345678906', 'Koper Ede', 1234, 567, 'B', 1)"));
    conn.commitRetaining();
    // The lookup table is refreshed after the commit so the combo's list includes the new buyer.
    mod->tbEANkopersLU().refresh();
    for (int veiling : {4, 3}) {
        SCOPED_TRACE(veiling);
        openNew(veiling);
        auto* buyers = form->findChild<ui::LookupCombo*>(QStringLiteral("KoperSelecteer"));
        ASSERT_TRUE(buyers);
        // Opening the list fills it.
        buyers->showPopup();
        buyers->hidePopup();
        // Three columns (name, number, EAN) and exactly the one inserted buyer.
        ASSERT_EQ(buyers->columnCount(), 3);
        ASSERT_EQ(buyers->rowCount(), 1);
        if (veiling == 4) {
            EXPECT_EQ(buyers->columnCaption(0), QStringLiteral("Naam"));
            EXPECT_EQ(buyers->columnCaption(1), QStringLiteral("Plantionnr"));
            EXPECT_EQ(buyers->columnCaption(2), QStringLiteral("EAN"));
            EXPECT_EQ(buyers->columnText(0, 1), QStringLiteral("567"));
            EXPECT_EQ(buyers->columnWidth(0), 230);
            EXPECT_EQ(buyers->columnWidth(1), 70);
        } else {
            EXPECT_EQ(buyers->columnCaption(1), QStringLiteral("FHnr"));
            EXPECT_EQ(buyers->columnText(0, 1), QStringLiteral("1234"));
        }
        EXPECT_EQ(buyers->columnText(0, 0), QStringLiteral("Koper Ede"));
        // Choosing the buyer writes its EAN to the note.
        buyers->setCurrentIndex(0);
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run
        // the selection handler.
        emit buyers->activated(0);
        // The EAN is written to the note even though it is only the third column of the list.
        EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("EANBUYER")).toString(), QStringLiteral("8712345678906"));
        form->CancelBtnClick();
        endEdit();
        mod->setNoteWindow(nullptr);
        form.reset();
    }
}

} // namespace
