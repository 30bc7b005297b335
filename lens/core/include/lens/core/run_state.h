#pragma once

#include <cstdint>

#include "lens/core/extended.h"
#include "lens/core/sprite_bitmap.h"

namespace lens {

/// The ring (Einstein) radius of the point mass, in pixels.
inline constexpr std::int32_t RingRadiusPixels = 50;
/// Lens-plane x of the body's column 0 is BodyPosition - SweepShift.
inline constexpr std::int32_t SweepShift = 320;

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

/// Resets the run fields before a run's first frame, from the image control's current size and
/// the lens sprite's size, with the ring radius `ringRadius` (the designed 50 unless another mass
/// is chosen). MotionStep, Running and the sprites are left as they are.
void RunSetUp(RunState& state, std::int32_t imageWidth, std::int32_t imageHeight,
              Extended ringRadius = RingRadiusPixels);
/// Sets the ring radius and the term derived from it, leaving the body where it is.
void SetRingRadius(RunState& state, Extended ringRadius);

/// Puts the lens sprite's origin where the sprite is centred on the lens centre.
void CentreLensSprite(RunState& state);

/// Puts the body's centre pixel, unlensed, at surface pixel (x, y): where dragging leaves it.
void PlaceBodyCentreAt(RunState& state, std::int32_t x, std::int32_t y);

}  // namespace lens
