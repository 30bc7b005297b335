#pragma once

#include <cstdint>

#include "lens/core/drawing_surface.h"
#include "lens/core/extended.h"
#include "lens/core/sprite_bitmap.h"
#include "point_mapper.h"

namespace lens {

/// A body scan's last bright pixel in scan order (columns outer, rows inner); column -1 when
/// the body has none.
struct LastBright {
    std::int32_t Column = -1;
    std::int32_t Row = -1;
};

/// Draws every bright pixel of `body` where it lies (when `original`) and at its two images,
/// exactly as the extended-precision mapping does and in its order of writes: column by column,
/// top row first, each pixel's unlensed copy, then its outer image, then its inner one. Body pixel
/// (i, j) lies at lens-plane (i + sweepOffset, j + verticalOffset).
///
/// The image points are computed in double precision with SIMD, and again through `mapper` where
/// double precision cannot decide a rounding; large bodies use a second thread. Returns false,
/// having drawn nothing, for a geometry beyond the double-precision path (a ring term that is
/// negative, above 2^100 or not a double; a surface of 2^31 pixels or more; a body whose pixels
/// 31-bit indices cannot reach); the caller then draws the body through `mapper` alone.
bool DrawMappedBody(const SpriteBitmap& body, const Mapper& mapper, Extended sweepOffset,
                    Extended verticalOffset, bool original, DrawingSurface& surface,
                    LastBright& last);

/// Adds a frame's counts to the mapping statistics.
void CountMapping(std::int64_t mapped, std::int64_t recomputed);

}  // namespace lens
