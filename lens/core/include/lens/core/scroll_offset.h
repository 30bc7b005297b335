#pragma once

#include <cstdint>
#include <optional>

#include "lens/core/extended.h"
#include "lens/core/run_state.h"

namespace lens {

/// Scroll positions per half-height of the image.
inline constexpr std::int32_t ScrollScale = 50;
/// The scroll position that centres the body on the lens axis.
inline constexpr std::int32_t ScrollCentre = 50;
/// The scroll bar's range.
inline constexpr std::int32_t ScrollMin = 0;
inline constexpr std::int32_t ScrollMax = 100;

/// VerticalOffset for scroll position p: (50 - p) / 50 * CenterY - h / 2, h the body's height.
Extended OffsetFromPosition(std::int32_t position, std::int32_t centreY, std::int32_t bodyHeight);

/// The scroll position for the current VerticalOffset, before clamping:
/// 50 - Round((h / 2 + VerticalOffset) * 50) / CenterY with a truncating 64-bit division.
/// Empty while CenterY is 0 (before the first run set-up), when no position can be derived.
std::optional<std::int32_t> PositionFromOffset(Extended verticalOffset, std::int32_t centreY,
                                               std::int32_t bodyHeight);

/// Sets VerticalOffset from a scroll position: the scroll bar's change handler.
void ApplyScrollPosition(RunState& state, std::int32_t position);

/// The scroll position that shows the current VerticalOffset, clamped to the bar's range; empty
/// before the first run set-up. Showing it changes nothing: a dragged body keeps its offset.
std::optional<std::int32_t> ScrollPositionShowing(const RunState& state);

/// The scroll bar's assignment rule: a value is clamped to 0..100; a value equal to the current
/// position does nothing; a new value is stored and `onChange` runs before the call returns.
/// Returns whether the position changed.
template <typename OnChange>
bool AssignScrollPosition(std::int32_t& position, std::int64_t value, OnChange&& onChange)
{
    const auto clamped = static_cast<std::int32_t>(
        value < ScrollMin ? ScrollMin : (value > ScrollMax ? ScrollMax : value));
    if (clamped == position) {
        return false;
    }
    position = clamped;
    onChange();
    return true;
}

/// Moves `position` to the one that shows the current offset, as Go and Scroll do; only when
/// that moves it does VerticalOffset follow from the new position. Returns whether it moved.
bool FollowOffsetWithScroll(RunState& state, std::int32_t& position);

/// What a run start does to the state: RunSetUp for an image of the given size, then the
/// scroll position follows the new offset. The window and the commands without one share it.
void StartRun(RunState& state, std::int32_t imageWidth, std::int32_t imageHeight,
              std::int32_t& scrollPosition, Extended ringRadius = RingRadiusPixels);

}  // namespace lens
