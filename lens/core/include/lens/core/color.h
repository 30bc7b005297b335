#pragma once

#include <cstdint>

namespace lens {

/// A colour as 0x00BBGGRR: red in the low byte, blue in bits 16 to 23. Compared as signed.
using ColorValue = std::int32_t;

// The colours a frame writes of its own; every other colour it writes comes from a sprite.
inline constexpr ColorValue Red = 0x0000FF;    ///< the ring disc
inline constexpr ColorValue Black = 0x000000;  ///< the disc's outline and the brush between frames
inline constexpr ColorValue White = 0xFFFFFF;  ///< the lens centre dot, and a new surface

}  // namespace lens
