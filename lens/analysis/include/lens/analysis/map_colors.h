#pragma once

#include <array>
#include <cstdint>

#include "lens/analysis/magnification_map.h"
#include "lens/core/drawing_surface.h"

namespace lens {

/// The colour scale of magnification maps: 256 colours as 0xRRGGBB, from nearly black through
/// violet, red and orange to pale yellow, with lightness rising evenly (tools/make-map-colors).
extern const std::array<std::uint32_t, 256> MapColorTable;

/// The magnification shown brightest when the caller names none.
inline constexpr float DefaultMapTop = 100;

/// Where a magnification falls on the scale, from 0 to 1: logarithmic, 0 at magnification 1 or
/// less (and for NaN), 1 at `top` or more. `top` must exceed 1.
double MapScalePosition(float magnification, float top);

/// The surface word (0xFFRRGGBB) for a magnification: nearly black at 1, so that bright bodies
/// and their images stay readable drawn over it.
std::uint32_t MapColor(float magnification, float top);

/// A top for the scale that suits a map: the magnification that all but a thousandth of its
/// pixels stay below, at least 2, so that one bright pixel does not darken the rest.
float MapTopOf(const MagnificationMap& map);

/// Paints the map's pixel (x, y) at surface pixel (x, y), as far as both reach.
void PaintMap(const MagnificationMap& map, float top, DrawingSurface& surface);

}  // namespace lens
