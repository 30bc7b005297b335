#pragma once

#include <cstdint>

#include "lens/core/scroll_offset.h"

/// The image control's designed size: the window's area below the menu bar, and the size the
/// commands without a window draw and measure at.
inline constexpr int DesignedImageWidth = 707;
inline constexpr int DesignedImageHeight = 467;

/// Where the scroll bar stands when the window opens: the body on the lens axis.
inline constexpr std::int32_t DesignedScrollPosition = lens::ScrollCentre;

/// The pictures start-up loads from the current folder unless others are named.
inline constexpr const char* DesignedLensFile = "Lens.bmp";
inline constexpr const char* DesignedBodyFile = "Body.bmp";
