/*
 * Ties the body's vertical offset in RunState to a scroll position, by one formula and its
 * inverse. Scrolling sets the offset; where the offset is set first, the position is derived from
 * it, clamped to the scroll range and passed on with a callback that sets the offset again from
 * the position.
 */
#include "lens/core/scroll_offset.h"

#include <algorithm>

namespace lens {

Extended OffsetFromPosition(std::int32_t position, std::int32_t centreY, std::int32_t bodyHeight)
{
    const Extended half = static_cast<Extended>(bodyHeight) / 2;
    // At ScrollCentre the offset is minus half the height, which centres the body on the lens.
    return static_cast<Extended>(ScrollCentre - static_cast<std::int64_t>(position)) / ScrollScale *
               centreY -
           half;
}

std::optional<std::int32_t> PositionFromOffset(Extended verticalOffset, std::int32_t centreY,
                                               std::int32_t bodyHeight)
{
    // With centreY 0 every position gives the same offset, so none can be recovered.
    if (centreY == 0) {
        return std::nullopt;
    }
    const Extended scaled = (static_cast<Extended>(bodyHeight) / 2 + verticalOffset) * ScrollScale;
    // Round saturates at the 32-bit limits, far beyond any reachable offset, which keeps the
    // 64-bit arithmetic below free of overflow.
    const std::int64_t a = Round(scaled);
    // The quotient is cut towards zero, so a round trip can shift the offset: 1000 / 240 gives 4.
    const std::int64_t q = a / centreY;
    const std::int64_t position = ScrollCentre - q;
    if (position < INT32_MIN) {
        return INT32_MIN;
    }
    if (position > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<std::int32_t>(position);
}

void ApplyScrollPosition(RunState& state, std::int32_t position)
{
    state.VerticalOffset = OffsetFromPosition(position, state.CenterY, state.BodyBitmap.Height());
}

std::optional<std::int32_t> ScrollPositionShowing(const RunState& state)
{
    const auto position =
        PositionFromOffset(state.VerticalOffset, state.CenterY, state.BodyBitmap.Height());
    if (!position) {
        return std::nullopt;
    }
    return std::clamp(*position, ScrollMin, ScrollMax);
}

bool FollowOffsetWithScroll(RunState& state, std::int32_t& position)
{
    const auto shown = ScrollPositionShowing(state);
    return shown &&
           AssignScrollPosition(position, *shown, [&] { ApplyScrollPosition(state, position); });
}

void StartRun(RunState& state, std::int32_t imageWidth, std::int32_t imageHeight,
              std::int32_t& scrollPosition, Extended ringRadius)
{
    // Must run first, as it sets the CenterY and VerticalOffset the position comes from.
    RunSetUp(state, imageWidth, imageHeight, ringRadius);
    FollowOffsetWithScroll(state, scrollPosition);
}

}  // namespace lens
