#pragma once

#include <cstddef>
#include <cstdint>
#include <numeric>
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

/// Where a ray lies inside its cell of the lens plane, as fractions of the cell's side.
struct RayJitter {
    double X = 0.5;
    double Y = 0.5;
};

namespace ray_jitter_detail {
/// SplitMix64's finaliser: a well-mixed 64-bit value from any other.
inline std::uint64_t Mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
inline std::uint64_t Hash(std::int64_t a, std::int64_t b, std::int64_t c)
{
    return Mix(Mix(Mix(static_cast<std::uint64_t>(a) + 0x9E3779B97F4A7C15ULL) ^
                   static_cast<std::uint64_t>(b)) ^
               static_cast<std::uint64_t>(c));
}
/// The step for K sub-stripes: coprime to K and near K / φ, so that the stripes of any run of
/// consecutive cells, (b × step + shift) mod K, spread evenly (as Fibonacci lattices do).
inline std::int64_t StripeStep(std::int64_t k)
{
    const auto near = static_cast<std::int64_t>(static_cast<double>(k) * 0.6180339887498949 + 0.5);
    for (std::int64_t d = 0; d <= k; ++d) {
        for (const std::int64_t step : {near - d, near + d}) {
            if (step >= 1 && step <= k && std::gcd(step, k) == 1) {
                return step;
            }
        }
    }
    return 1;
}
/// The floor of value / k and the remainder, for k > 0 and values of either sign.
inline void Divide(std::int64_t value, std::int64_t k, std::int64_t& quotient,
                   std::int64_t& remainder)
{
    quotient = value / k - (value % k < 0 ? 1 : 0);
    remainder = value - quotient * k;
}
}  // namespace ray_jitter_detail

/// The place of the ray of cell (a, b) of lens-plane pixel (x, y), given as its column x K + a and
/// row y K + b of the plane's ray grid: the permutations of multi-jittered
/// sampling (Chiu, Shirley & Wang 1994).
/// The K² rays of a pixel fall in distinct stripes of width 1 / K² along x and along y: in cell
/// column a the rays take the K sub-columns in an order shifted at random for each pixel and
/// column, with a step that spreads any run of consecutive cells evenly, and likewise in each
/// cell row. The randomness breaks the moiré a regular grid beats against the pixel grid; the
/// stripes keep its accuracy. The shifts are a hash of the indices alone, so a map is the same
/// whichever thread shoots a row, and in whatever order, from one run to the next.
inline RayJitter RayJitterOf(std::int64_t rayColumn, std::int64_t rayRow, std::int32_t k)
{
    using namespace ray_jitter_detail;
    std::int64_t x = 0;
    std::int64_t a = 0;
    std::int64_t y = 0;
    std::int64_t b = 0;
    Divide(rayColumn, k, x, a);
    Divide(rayRow, k, y, b);
    const auto shiftX = static_cast<std::int64_t>(Hash(x, y, a) % static_cast<std::uint64_t>(k));
    const auto shiftY =
        static_cast<std::int64_t>(Hash(y, x, ~b) % static_cast<std::uint64_t>(k));
    const std::int64_t step = StripeStep(k);
    // Each ray at the middle of its stripe: every pixel's rays then fall on the same fine grid
    // of K² stripes a side, so a pixel moved by a fraction of a pixel loses to its neighbour as
    // many rays as it gains from the other, and the far field stays as exact as a regular grid.
    return {(static_cast<double>((b * step + shiftX) % k) + 0.5) / k,
            (static_cast<double>((a * step + shiftY) % k) + 0.5) / k};
}

/// The magnification of every source-plane pixel of an area, by inverse ray shooting (Kayser,
/// Refsdal & Stabell 1986): rays through the lens plane, one in each cell of a K × K grid a
/// pixel, mapped through the lens equation, counted where they land.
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

/// Shoots K × K rays per lens-plane pixel through the lens equation: for surface pixel (x, y) and
/// cell (a, b), the ray from (x - 0.5 + (a + j.X) / K, y - 0.5 + (b + j.Y) / K) with
/// j = RayJitterOf(x K + a, y K + b, K), and counts each ray in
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
