#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "lens/core/color.h"
#include "lens/core/drawing_surface.h"
#include "lens/core/extended.h"
#include "lens/core/pixel_rect.h"
#include "lens/core/run_state.h"

namespace lens {

/// The parts a frame draws, each on or off: the ring disc, the unlensed body, the lensed images
/// of the body and the lens.
struct DisplayOptions {
    bool Lens = false;      ///< the lens centre dot and the lens sprite, on top
    bool Original = false;  ///< every bright body pixel where it really is
    bool Images = false;    ///< the two lensed images of every bright body pixel
    bool Circle = false;    ///< a red disc of the ring radius under everything
    /// With Images: a pass (ImagesPass) draws the images in place of the designed mapping's,
    /// as the ray tracer does, or any lens model's own images.
    bool ReplaceImages = false;
};

/// A sprite pixel is drawn when its ColorValue, as a signed integer, is above this: a blue
/// component above 0xA0, or exactly 0xA0 with some green or red.
inline constexpr ColorValue BrightnessThreshold = 0xA00000;

/// True when a sprite pixel is part of the sprite rather than background.
inline bool IsBright(ColorValue color) { return color > BrightnessThreshold; }

/// True when at least one pixel of `sprite` is bright, so that a frame can draw something of it.
bool HasBrightPixel(const SpriteBitmap& sprite);

/// Maps the lens-plane point (SourceX, SourceY) through the point-mass lens and writes
/// PixelColor at its outer image, then at its inner image. The lens centre itself has no image.
void MapAndDrawImages(RunState& state, DrawingSurface& surface);

/// Draws images of the body that take the mapped ones' place: called with the frame's state
/// once the unlensed body is drawn, before the lens.
using ImagesPass = std::function<void(const RunState& state, DrawingSurface& surface)>;

/// One pass of the animation: advance and wrap the body, then draw the ring disc, the unlensed
/// body, its images and the lens as `options` ask. `imageWidth` and `imageHeight` are the image
/// control's current size: the width decides where the body wraps. When `options` replace the
/// images, the mapped images are left out and `replacement`, if given, draws in their place
/// (ComposeRayTracedFrame and ComposeModelFrame give it); the designed composition knows no
/// other lens.
void ComposeFrame(RunState& state, DrawingSurface& surface, const DisplayOptions& options,
                  std::int32_t imageWidth, std::int32_t imageHeight,
                  const ImagesPass& replacement = {});

/// A rectangle, within the surface, that holds every pixel the last ComposeFrame with `options`
/// can have written. It follows from the geometry alone: an outer image lies at most R beyond
/// its source point, an inner one at most R from the centre, ray-traced (through the point mass
/// of R) or mapped: a traced pixel sees a source point less than R away, or lies inside the ring.
/// A window repaints just this much.
PixelRect FrameBounds(const RunState& state, const DisplayOptions& options,
                      const DrawingSurface& surface);

/// The same for a frame whose replaced images lie within `imageShift` of the body or within
/// `imageCore` of the centre (a lens model's reach). With both the state's ring radius it is the
/// rectangle above.
PixelRect FrameBounds(const RunState& state, const DisplayOptions& options,
                      const DrawingSurface& surface, Extended imageShift, Extended imageCore);

/// Draws the bright pixels of `sprite` with its top-left corner at (left, top), column by
/// column: how the lens picture is drawn, wherever a model puts it. Positions are 64-bit, so no
/// origin can overflow; pixels off the surface are left out. Returns the last bright colour met,
/// drawn or not, or nothing when the sprite has no bright pixel.
std::optional<ColorValue> DrawBrightPixels(const SpriteBitmap& sprite, std::int64_t left,
                                           std::int64_t top, DrawingSurface& surface);

/// Grows `rect` by what DrawLens-like drawing writes: the lens centre's dot and the lens picture
/// moved by (shiftX, shiftY) from where the state puts it.
void IncludeLens(PixelRect& rect, const RunState& state, const DrawingSurface& surface,
                 std::int64_t shiftX, std::int64_t shiftY);

/// Fills (0, 0, imageWidth, imageHeight) with the surface's current brush.
void ClearFrame(DrawingSurface& surface, std::int32_t imageWidth, std::int32_t imageHeight);

/// The same clear for a surface that is already the brush's colour outside `drawn` (the frames'
/// bounds since the last clear): fills only the part of the image inside `drawn`, with the same
/// result at a fraction of the cost.
void ClearFrame(DrawingSurface& surface, std::int32_t imageWidth, std::int32_t imageHeight,
                const PixelRect& drawn);

}  // namespace lens
