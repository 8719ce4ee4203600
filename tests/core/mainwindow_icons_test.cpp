/*
 * Checks how note status flags become icons: StatusIconsFor turns a flag mask into
 * StatusIconPlacement pairs, and StatusIcon draws an icon by its index. In each pair the first
 * member is the icon index and the second the offset of its group: 2, 22, 42, 62, 82 or 102. One
 * test builds a status string with SetStatusCode and reads it back with AVBStatusFlags. Another
 * ORs AVBStatusFlag masks together to check which flag wins inside a group. The last draws every
 * used index and requires the images to differ.
 */
#include "core/notes/notestatus.h"
#include "core/ui/statusicons.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kv::core;

namespace {

using P = StatusIconPlacement;

TEST(StatusIcons, firstFlagOfEachGroupAtItsOffset)
{
    // Each case lists the codes to set and the expected icons in offset order; no codes give no
    // icons.
    const struct
    {
        std::vector<int> codes;
        std::vector<P> icons;
    } cases[] = {
        {{}, {}},
        {{StPrinted}, {{0, 2}}},
        {{StInOutbox}, {{2, 22}}},
        {{StSent}, {{3, 22}}},
        {{StSendFailed}, {{5, 22}}},
        {{StConfirmed}, {{4, 22}}},
        {{StCancelConfirmed}, {{7, 22}}},
        {{StTestMessage}, {{9, 102}}},
        {{StEKTQueued}, {{22, 82}}},
        {{StPrinted, StSent, StEDAReceived, StBeeld2, StEKTSent, StTestMessage},
         {{0, 2}, {3, 22}, {19, 42}, {8, 62}, {23, 82}, {9, 102}}},
    };
    for (const auto& c : cases) {
        QString status;
        for (int code : c.codes)
            status = SetStatusCode(status, code, true);
        // A failure prints the status string that was built.
        SCOPED_TRACE(status.toStdString());
        EXPECT_EQ(StatusIconsFor(AVBStatusFlags(status)), c.icons);
    }
}

TEST(StatusIcons, priorityInsideAGroupWhenSeveralFlagsAreSet)
{
    const auto flags = [](std::initializer_list<int> codes) {
        quint32 f = 0;
        for (int c : codes)
            f |= AVBStatusFlag(c);
        return f;
    };
    // In the group at 22, StSendFailed (icon 5) wins over both StInOutbox and StSent.
    EXPECT_EQ(StatusIconsFor(flags({StSendFailed, StInOutbox, StSent})), (std::vector<P>{{5, 22}}));
    // StInOutbox (icon 2) wins over StConfirmed in the same group.
    EXPECT_EQ(StatusIconsFor(flags({StInOutbox, StConfirmed})), (std::vector<P>{{2, 22}}));
    // StError wins over StCancelConfirmed and gives icon 6, which no single-code case above
    // yields.
    EXPECT_EQ(StatusIconsFor(flags({StError, StCancelConfirmed})), (std::vector<P>{{6, 22}}));
    EXPECT_EQ(StatusIconsFor(flags({StQtyDeviation, StOverVeild})), (std::vector<P>{{12, 62}}));
    EXPECT_EQ(StatusIconsFor(flags({StEKTFailed, StEKTSent})), (std::vector<P>{{23, 82}}));
    // Only (19, 42) comes back; StBeeld2 on its own gave (8, 62) in the mixed case above.
    EXPECT_EQ(StatusIconsFor(flags({StFotodienst, StBeeld2})), (std::vector<P>{{19, 42}}));
    // Message codes have no icon.
    EXPECT_TRUE(StatusIconsFor(flags({StOrigineel, StVervang})).empty());
}

TEST(StatusIcons, drawnIconsAreDistinct)
{
    // The indexes that have a drawing; 1, 10 and 13 to 16 are not among them.
    const int drawn[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 17, 18, 19, 20, 21, 22, 23, 24};
    std::vector<QImage> images;
    for (int i : drawn) {
        const QImage img = StatusIcon(i).toImage();
        // Every icon is a square of StatusIconSize; each new image is compared with all earlier
        // ones.
        ASSERT_EQ(img.size(), QSize(StatusIconSize, StatusIconSize)) << i;
        for (const QImage& other : images)
            EXPECT_NE(img, other) << i;
        images.push_back(img);
    }
    // Index 25, one past the highest drawn index, gives a null pixmap.
    EXPECT_TRUE(StatusIcon(25).isNull());
}

} // namespace
