// The FloraHolland note window's sale types: the items of its sale-type group and what a BB kind means.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "supplynotes/ui/auctionforms.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>

#include <gtest/gtest.h>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

// Gives the tests the window set up by the shared fixture; the test below builds its own
// TBVFabform from the fixture's environment instead of using the fixture's form.
class BVFSaleTypesTest : public AVBriefFormTest
{
};

// IsBBNote is read right after each button is checked, so the kind must follow the checked button
// at once: id 0 (Klok) gives false and ids 1 to 4 (FHC, IB, FHCM, KS) give true.
TEST_F(BVFSaleTypesTest, FiveSaleTypesOfWhichAllButTheClockAreBB)
{
    supplynotes::TBVFabform f(environment());
    auto* group = f.findChild<QGroupBox*>(QStringLiteral("ABtype"));
    ASSERT_TRUE(group);
    auto* buttons = group->findChild<QButtonGroup*>();
    ASSERT_TRUE(buttons);
    const char* const expected[] = {"Klok", "FHC", "IB", "FHCM", "KS"};
    // The count is asserted before the loop so that ids 0 to 4 cover the whole group, and the
    // loop's button(id) lookups cannot run past it.
    ASSERT_EQ(buttons->buttons().size(), 5);
    for (int id = 0; id < 5; ++id) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(buttons->button(id));
        EXPECT_EQ(buttons->button(id)->text(), QLatin1String(expected[id]));
        buttons->button(id)->setChecked(true);
        EXPECT_EQ(f.IsBBNote(), id != 0);
    }
}

} // namespace
