/*
 * Checks the auction picker: each row of its VeilingList gives an auction number, and no selection
 * gives -1. Its ask returns the picked number on accept and -1 on reject.
 */
#include "core/ui/veilselectform.h"

#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

using kv::core::TVeilSelectForm;

TEST(VeilSelectForm, ListRowsGiveTheirAuction)
{
    TVeilSelectForm form;
    auto* list = form.findChild<QListWidget*>(QStringLiteral("VeilingList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(form.SelectedVeilingNr(), -1);
    const int expected[] = {1, 3, 4, 0};
    for (int row = 0; row < 4; ++row) {
        list->setCurrentRow(row);
        EXPECT_EQ(form.SelectedVeilingNr(), expected[row]) << row;
    }
    list->clearSelection();
    EXPECT_EQ(form.SelectedVeilingNr(), -1);
}

TEST(VeilSelectForm, OkOnShowTakesTheFirstAuctionAndCancelGivesNone)
{
    TVeilSelectForm form;
    // A zero-time timer fires only once ask's own event loop runs, so the dialog is accepted from
    // inside it; with no row picked, it takes the first auction.
    QTimer::singleShot(0, &form, [&form] { form.accept(); });
    EXPECT_EQ(form.ask(nullptr), 1);

    auto* list = form.findChild<QListWidget*>(QStringLiteral("VeilingList"));
    list->setCurrentRow(3);
    QTimer::singleShot(0, &form, [&form] { form.reject(); });
    EXPECT_EQ(form.ask(nullptr), -1);
    // The picker is reused: the earlier choice stays selected.
    QTimer::singleShot(0, &form, [&form] { form.accept(); });
    EXPECT_EQ(form.ask(nullptr), 0);
}
