#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

#include "lens/models/lens_model.h"

namespace lens {

/// The source-plane pixels a map covers: a rectangle of the surface with the lens centre at
/// surface (CenterX, CenterY); a pixel (x, y) stands for β = (x - CenterX, CenterY - y).
struct MapArea {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    double CenterX = 0;  ///< surface x of the lens centre
    double CenterY = 0;  ///< surface y of the lens centre
};

/// Rays shot per side of a lens-plane pixel: K × K rays a pixel.
inline constexpr std::int32_t MinRaysPerSide = 1;
inline constexpr std::int32_t MaxRaysPerSide = 64;
inline constexpr std::int32_t DefaultRaysPerSide = 10;
/// The largest side of a map, in pixels: each computing thread counts into a buffer of 32-bit
/// counts as large as the map.
inline constexpr std::int32_t MaxMapSide = 4096;
/// The most rays one map may shoot: about half an hour on two cores.
inline constexpr std::int64_t MaxMapRays = std::int64_t{1} << 40;

/// How a caller steers a map computed away from its own thread.
struct MapControl {
    /// A stop request cancels the map between two pieces (rows of lens-plane pixels).
    std::stop_token Stop;
    /// Called after each piece with the share of the rays shot so far, from whichever computing
    /// thread finished it: it must be quick, must not throw, and must be safe to call from
    /// several threads at once.
    std::function<void(double)> Progress;
};

/// The magnification of every source-plane pixel of an area, by inverse ray shooting (Kayser,
/// Refsdal & Stabell 1986): rays on a regular grid of the lens plane, mapped through the lens
/// equation, counted where they land.
struct MagnificationMap {
    LensModel Model;               ///< the lens it was computed for
    MapArea Area;                  ///< the pixels it covers
    std::int32_t RaysPerSide = 0;  ///< K
    std::vector<float> Values;     ///< Area.Width × Area.Height, row by row from the top
    bool Cancelled = false;        ///< stopped before the end; Values is then empty
    std::int64_t RaysShot = 0;     ///< rays traced through the lens equation
    std::int64_t RaysLanded = 0;   ///< of those, the rays counted in a pixel of the area

    float At(std::int32_t x, std::int32_t y) const
    {
        return Values[static_cast<std::size_t>(y) * static_cast<std::size_t>(Area.Width) +
                      static_cast<std::size_t>(x)];
    }
};

/// How many rays ComputeMagnificationMap shoots for this model, area and K; throws as it does.
std::int64_t RaysToShoot(const LensModel& model, const MapArea& area, std::int32_t raysPerSide);

/// Shoots K × K rays per lens-plane pixel, each from the offsets ((a + 0.5) / K - 0.5,
/// (b + 0.5) / K - 0.5) around a pixel centre, through the lens equation, and counts each ray in
/// the source-plane pixel where it lands (the nearest, halves to even). A pixel's value is its
/// count / K²: 1 where nothing lenses. Only rays that can land in the area are shot (see
/// RaysToShoot). Runs on every core and returns when done or cancelled through `control` (which
/// may be null). Throws std::invalid_argument for K outside 1..64, a side outside 0..MaxMapSide,
/// a model or centre that is not finite, a binary lens that is not valid (IsValid), or more than
/// MaxMapRays rays.
MagnificationMap ComputeMagnificationMap(const LensModel& model, const MapArea& area,
                                         std::int32_t raysPerSide,
                                         const MapControl* control = nullptr);

}  // namespace lens
