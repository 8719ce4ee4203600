/*
 * Drives TOverVeilAVBForm, the form that lists lots for an over-auction request, against the
 * fixture database. addLot adds a note and sets its lot's quantity deviation and product code.
 * show() opens the form for auction 1, quantity 7 and 2026-12-12, records the selected filter, the
 * Select button state, the count label and the query row count, and then closes it. The tests
 * check that the form starts on the first filter with rows, and that switching between one auction
 * and all auctions changes both the rows and the auction column.
 */
#include "messaging/ui/overveilavbform.h"
#include "platform/ui/grid/datagrid.h"
#include "tests/core/aflevdmod_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace kv;
using namespace kv::messaging;

namespace {

class EdaOverVeilFormTest : public kv::test::AflevDModTest
{
protected:
    // A lot of the auction with this quantity deviation (null for none) and product code.
    qint64 addLot(int veiling, const QString& nr, QVariant deviation, int productCode = 100)
    {
        const qint64 note = addNote(veiling, nr, 1);
        // Uses the date that every request in this file asks for, so the lot can be listed.
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET SELLDATE = '2026-12-12' WHERE ID = :ID"), {{QStringLiteral("ID"), note}});
        conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET EDAQTYERROR = :E, PRODUCTCODE = :P WHERE IDAVB = :ID"),
                     {{QStringLiteral("E"), deviation}, {QStringLiteral("P"), productCode}, {QStringLiteral("ID"), note}});
        conn.commitRetaining();
        // Finds the lot through its note id, since the note was just added.
        return scalar(QStringLiteral("SELECT ID FROM AVPARTIJEN WHERE IDAVB = %1").arg(note)).toLongLong();
    }

    // Holds the form state read while it is shown, because show() closes the form before
    // returning.
    struct Shown
    {
        int filter;
        bool selectEnabled;
        QString count;
        int rows;
    };
    Shown show()
    {
        OverVeilRequest r;
        r.EDAVeilingNrField = 1;
        r.EDAQtyField = 7;
        r.EDADateField = QDate(2026, 12, 12);
        r.AVBnrText = QStringLiteral("00999");
        TOverVeilAVBForm form(mod->tbOverveilEDApartijenQuery());
        form.setRequest(r);
        form.show();
        Shown s{form.findChild<QComboBox*>(QStringLiteral("PartijenFilterCBox"))->currentIndex(),
                form.findChild<QPushButton*>(QStringLiteral("SelectBtn"))->isEnabled(),
                form.findChild<QLabel*>(QStringLiteral("QueryRecCount"))->text(),
                mod->tbOverveilEDApartijenQuery().recordCount()};
        EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("AVBnrText"))->text(), QStringLiteral("00999"));
        form.close();
        return s;
    }
};

} // namespace

TEST_F(EdaOverVeilFormTest, firstFilterWithRowsIsShown)
{
    Shown s = show();
    // With no lots, no filter is selected (-1), Select stays disabled and the label counts 0.
    EXPECT_EQ(s.filter, -1);
    EXPECT_FALSE(s.selectEnabled);
    EXPECT_EQ(s.count, QStringLiteral("Totaal 0 Aanvoerbrief-partijen"));

    addLot(1, QStringLiteral("00101"), QVariant()); // no deviation: only among all lots
    s = show();
    // Only filter 2 lists a lot that has no deviation.
    EXPECT_EQ(s.filter, 2);
    EXPECT_TRUE(s.selectEnabled);
    EXPECT_EQ(s.rows, 1);

    addLot(1, QStringLiteral("00102"), 3);
    // A deviation of 3 is not listed under filter 0, so filter 1 is the first with rows.
    EXPECT_EQ(show().filter, 1);

    // A matching lot whose product code is not in the code list is offered as well.
    conn.execute(QStringLiteral("DELETE FROM PRODUCTCODES WHERE PRODUCTCODE = 424242"));
    conn.commitRetaining();
    addLot(1, QStringLiteral("00103"), 7, 424242);
    s = show();
    EXPECT_EQ(s.filter, 0);
    // Filter 0 lists only the lot with deviation 7, the requested quantity, even though its
    // product code was removed.
    EXPECT_EQ(s.rows, 1);
    EXPECT_EQ(s.count, QStringLiteral("Totaal 1 Aanvoerbrief-partijen"));
}

TEST_F(EdaOverVeilFormTest, allAuctionsShowTheAuctionColumn)
{
    // Both lots have deviation 7 but belong to auctions 1 and 4, while the request names auction
    // 1.
    addLot(1, QStringLiteral("00101"), 7);
    addLot(4, QStringLiteral("000201"), 7);
    OverVeilRequest r;
    r.EDAVeilingNrField = 1;
    r.EDAQtyField = 7;
    r.EDADateField = QDate(2026, 12, 12);
    TOverVeilAVBForm form(mod->tbOverveilEDApartijenQuery());
    form.setRequest(r);
    form.show();
    auto* grid = form.findChild<ui::DataGrid*>(QStringLiteral("OverveilcxGrid"));
    ASSERT_NE(grid, nullptr);
    // No help file on this platform: no Help button.
    EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("Button2"))->isVisible());
    db::Dataset& q = mod->tbOverveilEDApartijenQuery();
    // The form starts on this auction only, so just the auction-1 lot is listed and the auction
    // column stays hidden.
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_FALSE(grid->isColumnVisible(QStringLiteral("JQVEILINGNR")));
    form.findChild<QRadioButton*>(QStringLiteral("AlleVeilingenRadioButton"))->click();
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_TRUE(grid->isColumnVisible(QStringLiteral("JQVEILINGNR")));
    form.findChild<QRadioButton*>(QStringLiteral("DezeVeilingRadioButton"))->click();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_FALSE(grid->isColumnVisible(QStringLiteral("JQVEILINGNR")));
    // Changing the filter refreshes.
    form.findChild<QComboBox*>(QStringLiteral("PartijenFilterCBox"))->setCurrentIndex(2);
    EXPECT_EQ(q.recordCount(), 1);
    // Refreshing directly with 0 also yields 1 after the filter change.
    EXPECT_EQ(form.RefreshQuery(0), 1);
    form.close();
}
