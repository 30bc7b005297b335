#pragma once

#include <cfloat>
#include <cstdint>

#include "lens/sprite_bitmap.h"

namespace lens {

static_assert(LDBL_MANT_DIG == 64, "the simulation needs the 80-bit extended format for long double");

/// Extended real: every real-valued quantity of the simulation and its intermediates.
using Extended = long double;

inline constexpr std::int32_t RingRadiusPixels = 50;
/// Lens-plane x of the body's column 0 is BodyPosition - SweepShift.
inline constexpr std::int32_t SweepShift = 320;
/// A sprite pixel is drawn when its ColorValue, as a signed integer, is above this.
inline constexpr ColorValue BrightnessThreshold = 0xA00000;
/// Scroll positions per half-height of the image.
inline constexpr std::int32_t ScrollScale = 50;
/// The scroll position that centres the body on the lens axis.
inline constexpr std::int32_t ScrollCentre = 50;
inline constexpr std::int32_t ScrollMin = 0;
inline constexpr std::int32_t ScrollMax = 100;

/// The check states of the Show items that decide what a frame draws.
struct DisplayOptions {
    bool Lens = false;
    bool Original = false;
    bool Images = false;
    bool Circle = false;
};

/// The whole simulation in one record. The working values are kept here too; nothing reads them
/// between frames.
struct RunState {
    bool Running = false;
    SpriteBitmap LensBitmap;         ///< picture of the lens; 0 x 0 until loaded
    SpriteBitmap BodyBitmap;         ///< picture of the body; 0 x 0 until loaded
    ColorValue PixelColor = 0;       ///< colour of the sprite pixel being processed
    Extended SourceX = 0;            ///< lens-plane x of the body pixel being processed
    Extended SweepOffset = 0;        ///< lens-plane x of the body's column 0
    Extended SourceY = 0;            ///< lens-plane y of the body pixel being processed
    Extended VerticalOffset = 0;     ///< lens-plane y of the body's row 0
    Extended RingRadius = 0;         ///< ring radius R in pixels
    Extended RingTerm = 0;           ///< 4 R^2
    Extended ImageFactor = 0;        ///< scale of the image being drawn
    Extended DistanceSquared = 0;    ///< x^2 + y^2 of the body pixel being processed
    std::int32_t PixelCol = 0;       ///< column counter of the sprite scan
    std::int32_t PixelRow = 0;       ///< row counter of the sprite scan
    std::int32_t BodyPosition = 0;   ///< sweep position of the body, advanced every frame
    std::int32_t ScreenX = 0;        ///< surface x of the pixel being written
    std::int32_t ScreenY = 0;        ///< surface y of the pixel being written
    std::int32_t MotionStep = 0;     ///< change of BodyPosition per frame
    std::int32_t CenterX = 0;        ///< surface x of the lens centre
    std::int32_t CenterY = 0;        ///< surface y of the lens centre; 0 until the first set-up
    std::int32_t LensLeft = 0;       ///< surface x of the lens sprite's column 0
    std::int32_t LensTop = 0;        ///< surface y of the lens sprite's row 0
};

/// Rounds to the nearest integer, an exact half to the even neighbour. Values beyond the 32-bit
/// range (and NaN) saturate, so they always land off any surface instead of wrapping onto it.
inline std::int32_t Round(Extended value)
{
    std::int64_t r;
#if defined(__x86_64__) || defined(__i386__)
    // fistp rounds in the FPU's mode, which is round-half-to-even unless changed; it is one
    // instruction where lrintl is a library call, and this sits in the per-pixel loop.
    __asm__("fistpll %0" : "=m"(r) : "t"(value) : "st");
#else
    r = std::llrint(value);
#endif
    if (r < INT32_MIN) {
        // Out of range or NaN gives the lowest value; a large positive value saturates upward.
        return value > 0 ? INT32_MAX : INT32_MIN;
    }
    if (r > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<std::int32_t>(r);
}

/// Resets the run fields before a run's first frame, from the image control's current size and
/// the lens sprite's size. MotionStep, Running and the sprites are left as they are.
void RunSetUp(RunState& state, std::int32_t imageWidth, std::int32_t imageHeight);

}  // namespace lens
