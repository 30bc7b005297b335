#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lens/analysis/measurement_schedule.h"

namespace lens {
namespace {

std::vector<std::size_t> TakeAll(MeasurementSchedule& schedule, std::size_t budget)
{
    std::vector<std::size_t> taken;
    schedule.TakeSome(budget, [&](std::size_t index) { taken.push_back(index); });
    return taken;
}

TEST(MeasurementSchedule, TakesEachPositionOnceFromWhereItIsToldWrappingAround)
{
    MeasurementSchedule schedule(6);
    schedule.ContinueFrom(4);
    EXPECT_EQ(TakeAll(schedule, 3), (std::vector<std::size_t>{4, 5, 0}));
    EXPECT_EQ(schedule.Remaining(), 3U);
    // Measured out of turn, a position is skipped when its turn comes.
    EXPECT_TRUE(schedule.MarkMeasured(2));
    EXPECT_FALSE(schedule.MarkMeasured(2));
    EXPECT_FALSE(schedule.MarkMeasured(5));
    EXPECT_EQ(TakeAll(schedule, 10), (std::vector<std::size_t>{1, 3}));
    EXPECT_TRUE(schedule.Complete());
    EXPECT_EQ(TakeAll(schedule, 10), std::vector<std::size_t>{});
    EXPECT_FALSE(schedule.Take().has_value());
}

TEST(MeasurementSchedule, ABudgetPerCallFillsASweepInAKnownNumberOfCalls)
{
    // 808 positions, 7 a call: 116 calls, the last one taking the 3 left.
    MeasurementSchedule schedule(808);
    schedule.ContinueFrom(500);
    std::vector<int> seen(808, 0);
    int calls = 0;
    std::size_t last = 0;
    while (!schedule.Complete()) {
        last = schedule.TakeSome(7, [&](std::size_t index) { ++seen[index]; });
        ++calls;
        ASSERT_LE(calls, 200);
    }
    EXPECT_EQ(calls, 116);
    EXPECT_EQ(last, 3U);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 808);
}

TEST(MeasurementSchedule, ResetAndEdgeCases)
{
    MeasurementSchedule empty;
    EXPECT_TRUE(empty.Complete());
    EXPECT_FALSE(empty.Take().has_value());
    empty.ContinueFrom(3);  // nothing to continue from: harmless
    EXPECT_FALSE(empty.MarkMeasured(0));

    MeasurementSchedule schedule(3);
    schedule.ContinueFrom(99);  // past the end: from the start
    EXPECT_EQ(schedule.Take(), 0U);
    schedule.ContinueFrom(3);  // right at the end too, where 0 is taken already
    EXPECT_EQ(schedule.Take(), 1U);
    schedule.Reset(2);
    EXPECT_EQ(schedule.Remaining(), 2U);
    EXPECT_FALSE(schedule.Measured(0));
    EXPECT_EQ(TakeAll(schedule, 0), std::vector<std::size_t>{});
    EXPECT_EQ(TakeAll(schedule, 5), (std::vector<std::size_t>{0, 1}));
}

/// Takes every position with TakeNear, the body at `body` going `direction`, marking
/// `measured` first.
std::vector<std::size_t> TakeAllNear(std::size_t size, std::vector<std::size_t> measured,
                                     std::size_t body, int direction)
{
    MeasurementSchedule schedule(size);
    for (const std::size_t index : measured) {
        schedule.MarkMeasured(index);
    }
    std::vector<std::size_t> taken;
    while (const auto index = schedule.TakeNear(body, direction)) {
        taken.push_back(*index);
        if (taken.size() > size) {
            break;  // a position taken twice: the comparison below fails
        }
    }
    return taken;
}

TEST(MeasurementSchedule, TakeNearGoesAheadOfTheBodyThenBehindIt)
{
    struct Case {
        const char* name;
        std::size_t size;
        std::vector<std::size_t> measured;
        std::size_t body;
        int direction;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        {"forward from the middle", 6, {}, 2, +1, {2, 3, 4, 5, 1, 0}},
        {"backward from the middle", 6, {}, 3, -1, {3, 2, 1, 0, 4, 5}},
        {"measured ones skipped", 6, {2, 4}, 2, +1, {3, 5, 1, 0}},
        {"at the last, forward", 4, {}, 3, +1, {3, 2, 1, 0}},
        {"at the first, backward", 4, {}, 0, -1, {0, 1, 2, 3}},
        {"past the end counts as the last", 4, {}, 99, -1, {3, 2, 1, 0}},
        {"everything measured", 3, {0, 1, 2}, 1, +1, {}},
        {"nothing to measure", 0, {}, 0, +1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TakeAllNear(c.size, c.measured, c.body, c.direction), c.expected);
    }
}

TEST(MeasurementSchedule, TakeNearFollowsABodyThatMoves)
{
    // The body jumps (a drag) between takes: the next position is the one nearest ahead of it.
    MeasurementSchedule schedule(10);
    EXPECT_EQ(schedule.TakeNear(0, +1), 0U);
    EXPECT_EQ(schedule.TakeNear(7, +1), 7U);
    EXPECT_EQ(schedule.TakeNear(7, +1), 8U);
    EXPECT_EQ(schedule.TakeNear(5, -1), 5U);
    EXPECT_EQ(schedule.TakeNear(8, +1), 9U);
    EXPECT_EQ(schedule.TakeNear(8, +1), 6U);  // ahead is done: the nearest behind
    EXPECT_EQ(schedule.Remaining(), 4U);
}

}  // namespace
}  // namespace lens
