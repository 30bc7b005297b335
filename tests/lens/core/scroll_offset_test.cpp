/*
 * Checks the two-way mapping between a scroll position of 0 to 100 and a body's vertical offset,
 * then how a run uses it. The conversions are tested each way and back to back, and the clamped
 * assignment with its callback on its own. The last tests drive a RunState: a start turns the
 * offset into a position and lets a changed position write the offset back, while showing a
 * position leaves the offset alone.
 */
#include <gtest/gtest.h>

#include "lens/core/scroll_offset.h"

namespace lens {
namespace {

// The offset is (50 - position) / 50 * centreY - height / 2, with nothing rounded: position 29 and
// height 101 give 97.86 - 50.5 = 47.36.
TEST(ScrollOffset, OffsetFromPosition)
{
    struct Case {
        std::int32_t position, centreY, height;
        Extended offset;
    };
    const Case cases[] = {
        {50, 233, 100, -50.0L}, {0, 233, 100, 183.0L}, {100, 233, 100, -283.0L},
        {29, 233, 100, 47.86L}, {33, 233, 64, 47.22L}, {29, 233, 101, 47.36L},
        {40, 233, 100, 10.0L / 50 * 233 - 50}, {7, 0, 100, -50.0L}, {50, 233, 0, 0.0L},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(static_cast<double>(OffsetFromPosition(c.position, c.centreY, c.height)),
                    static_cast<double>(c.offset), 1e-12)
            << c.position << " " << c.height;
    }
}

TEST(ScrollOffset, PositionFromOffsetTruncatesTowardZero)
{
    struct Case {
        Extended offset;
        std::int32_t centreY, height, position;
    };
    // Here a = (offset + height / 2) * 50, q = a / centreY cut toward zero, and the position is 50
    // - q. For -150, -5000 / 233 = -21.46 becomes -21, hence 71; rounding down would give 72. At
    // 1e30, a is held to INT32_MAX before the division.
    const Case cases[] = {
        {50, 233, 100, 29},   // a = 5000, q = 21
        {50, 233, 64, 33},    // a = 4100, q = 17
        {50, 233, 101, 29},   // a = 5025, q = 21
        {-150, 233, 100, 71}, // a = -5000, q = -21
        {183, 233, 100, 0},   {-283, 233, 100, 100},
        {1000, 233, 100, -175}, {-1000, 233, 100, 253},  // clamped later by the assignment
        {1e30L, 233, 100, 50 - INT32_MAX / 233},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PositionFromOffset(c.offset, c.centreY, c.height), c.position)
            << static_cast<double>(c.offset) << " " << c.height;
    }
    // centreY is the divisor, so zero yields no position.
    EXPECT_EQ(PositionFromOffset(50, 0, 100), std::nullopt);
}

TEST(ScrollOffset, APositionSurvivesTheRoundTrip)
{
    // Every a here should be a whole multiple of 233, so an error just below it, cut toward zero,
    // would shift the position by one.
    for (std::int32_t height : {0, 1, 64, 100, 101, 467}) {
        for (std::int32_t p = 0; p <= 100; ++p) {
            const Extended offset = OffsetFromPosition(p, 233, height);
            EXPECT_EQ(PositionFromOffset(offset, 233, height), p) << p << " " << height;
        }
    }
}

TEST(ScrollOffset, AssignmentClampsIgnoresEqualValuesAndNotifiesBeforeReturning)
{
    struct Case {
        std::int32_t current;
        std::int64_t value;
        std::int32_t result;
        bool changed;
    };
    // Clamping comes before the comparison: -1 at position 0 becomes 0, which is no change and
    // makes no call.
    const Case cases[] = {
        {50, 29, 29, true}, {29, 29, 29, false}, {50, -173, 0, true}, {0, -1, 0, false},
        {50, 273, 100, true}, {100, INT32_MAX, 100, false}, {50, INT32_MIN, 0, true},
    };
    for (const Case& c : cases) {
        std::int32_t position = c.current;
        int calls = 0;
        std::int32_t seen = -1;
        const bool changed = AssignScrollPosition(position, c.value, [&] {
            ++calls;
            seen = position;
        });
        EXPECT_EQ(position, c.result);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(calls, c.changed ? 1 : 0);
        if (c.changed) {
            EXPECT_EQ(seen, c.result);
        }
    }
}

TEST(ScrollOffset, RunStartMovesTheOffsetOnlyWhenThePositionChanges)
{
    RunState state;
    state.BodyBitmap = SpriteBitmap(1, 100, 0);
    std::int32_t position = ScrollCentre;
    const auto start = [&] { StartRun(state, 707, 467, position); };
    // Set-up puts the offset at 50, which gives position 29; moving there from the centre
    // recomputes the offset as 97.86 - 50 = 47.86. The second start finds 29 already set, so the
    // offset of 50 stays.
    start();
    EXPECT_EQ(position, 29);
    EXPECT_NEAR(static_cast<double>(state.VerticalOffset), 47.86, 1e-12);
    start();
    EXPECT_EQ(position, 29);
    EXPECT_EQ(state.VerticalOffset, 50.0L);
}

TEST(ScrollOffset, ShownPositionIsClampedAndMovesNothing)
{
    RunState state;
    state.BodyBitmap = SpriteBitmap(1, 10, 0);
    EXPECT_EQ(ScrollPositionShowing(state), std::nullopt);  // before the first set-up
    std::int32_t position = 37;
    EXPECT_FALSE(FollowOffsetWithScroll(state, position));
    EXPECT_EQ(position, 37);

    RunSetUp(state, 707, 467);
    struct Case {
        Extended offset;
        std::int32_t shown;
    };
    // Far above and far below the image the bar stops at its ends.
    const Case cases[] = {{-5, 50}, {5000, ScrollMin}, {-5000, ScrollMax}, {110.5L, 26}};
    // With a body height of 10, 110.5 gives a = 5775 and q = 24, so 26 is shown although the
    // offset lies between two positions.
    for (const Case& c : cases) {
        state.VerticalOffset = c.offset;
        EXPECT_EQ(ScrollPositionShowing(state), c.shown) << static_cast<double>(c.offset);
        EXPECT_EQ(state.VerticalOffset, c.offset);
    }
}

}  // namespace
}  // namespace lens
