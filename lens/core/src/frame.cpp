/*
 * Draws one frame of a body moving behind a lens and works out which pixels that frame can touch,
 * so that a later clear can be limited to them. ComposeFrame moves the body, fixes SweepOffset
 * from its position, then paints ring disc, body with its images, and lens, later layers over
 * earlier ones. RunState carries everything between the steps, including working values left
 * behind by the last bright pixel. FrameBounds reads the same SweepOffset, so it describes the
 * frame composed last, not the next one.
 */
#include "lens/core/frame.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "mapped_body.h"
#include "point_mapper.h"

namespace lens {

namespace {

// Built from the state at each use, so a changed ring or centre takes effect without any cached
// mapper to refresh.
Mapper MapperFor(const RunState& state)
{
    return {state.RingTerm, static_cast<Extended>(state.CenterX),
            static_cast<Extended>(state.CenterY)};
}

/// Leaves the working values of the record as drawing the point (SourceX, SourceY) with
/// PixelColor leaves them. The scans keep them out of their inner loops and set them once, for
/// the last bright pixel, since nothing reads them between frames.
void KeepWorkingValues(RunState& state, bool original, bool images)
{
    const Extended x = state.SourceX;
    const Extended y = state.SourceY;
    // The unlensed position goes first because the image step below overwrites ScreenX and ScreenY
    // when both are drawn.
    if (original) {
        state.ScreenX = Round(state.CenterX + x);
        state.ScreenY = Round(state.CenterY - y);
    }
    if (!images) {
        return;
    }
    state.DistanceSquared = x * x + y * y;
    // At the centre itself the factor would divide by zero, so ImageFactor and the screen position
    // keep what they had. Written as a negation, the test also stops a NaN.
    if (!(state.DistanceSquared > 0)) {
        return;
    }
    // The inner factor is one minus the outer. With RingTerm 8 and a squared distance of 1, the
    // outer is (sqrt(9) + 1) / 2 = 2 and this is -1, so a point one pixel right of the centre
    // lands one pixel left of it.
    state.ImageFactor = 1 - MapperFor(state).OuterFactor(state.DistanceSquared);
    state.ScreenX = Round(x * state.ImageFactor + state.CenterX);
    state.ScreenY = Round(state.CenterY - y * state.ImageFactor);
}

// Only wraps; the caller has already added the step. Moving right, a body beyond the image width
// restarts at minus its own width: with width 800 and a body of 100, position 801 becomes -100,
// while 800 stays. Moving left, a position below zero jumps to the image width. A zero step never
// wraps.
void AdvanceAndWrap(RunState& state, std::int32_t imageWidth)
{
    if (imageWidth < state.BodyPosition && state.MotionStep > 0) {
        state.BodyPosition = -state.BodyBitmap.Width();
    }
    if (state.BodyPosition < 0 && state.MotionStep < 0) {
        state.BodyPosition = imageWidth;
    }
}

void DrawRingDisc(const RunState& state, DrawingSurface& surface)
{
    surface.SetBrushColor(Red);  // which also makes the brush solid
    const Extended r = state.RingRadius;
    surface.Ellipse(Round(state.CenterX - r), Round(state.CenterY - r), Round(state.CenterX + r),
                    Round(state.CenterY + r));
    surface.SetBrushColor(Black);
}

/// The designed body scan, in extended precision throughout.
LastBright ScanBodyExtended(const RunState& state, DrawingSurface& surface, bool original,
                            bool images)
{
    const SpriteBitmap& body = state.BodyBitmap;
    // The scan runs on locals so that the per-pixel arithmetic stays in registers.
    const Mapper mapper = MapperFor(state);
    const Extended sweepOffset = state.SweepOffset;
    const Extended verticalOffset = state.VerticalOffset;
    const std::int32_t width = body.Width();
    LastBright last;
    std::int64_t mapped = 0;
    for (std::int32_t i = 0; i < width; ++i) {
        const std::int32_t height = body.Height();
        const ColorValue* column = body.Row(0) + i;
        const std::size_t stride = body.Stride();
        const Extended x = i + sweepOffset;
        for (std::int32_t j = 0; j < height; ++j) {
            // Each read of a column is a new cache line; fetch a few rows ahead.
            if (j + 16 < height) {
                // The bound above keeps the prefetched address inside the column.
                __builtin_prefetch(column + static_cast<std::size_t>(j + 16) * stride);
            }
            const ColorValue color = column[static_cast<std::size_t>(j) * stride];
            if (!IsBright(color)) {
                continue;
            }
            // Overwritten at each bright pixel, so it ends as the lowest bitmap row of the
            // rightmost column that has one.
            last = {i, j};
            const Extended y = j + verticalOffset;
            if (original) {
                // Lens-plane y grows upwards, so later bitmap rows land higher: with CenterY 300
                // and VerticalOffset -50, row 0 goes to 350 and row 1 to 349.
                surface.SetPixel(Round(mapper.centerX + x), Round(mapper.centerY - y), color);
            }
            if (images) {
                mapper.Draw(x, y, color, surface);
                ++mapped;
            }
        }
    }
    if (images) {
        CountMapping(mapped, mapped);
    }
    return last;
}

void DrawBody(RunState& state, DrawingSurface& surface, const DisplayOptions& options)
{
    const SpriteBitmap& body = state.BodyBitmap;
    if (body.Empty()) {
        return;
    }
    const bool original = options.Original;
    const bool images = options.Images;
    // The images in double precision where that decides every pixel exactly, as it nearly
    // always does; otherwise, and for the unlensed body alone, the designed scan.
    LastBright last;
    // Short-circuiting matters: the fast path is tried only when images are wanted, and if it
    // returns false the extended scan goes over the whole body again.
    if (!images || !DrawMappedBody(body, MapperFor(state), state.SweepOffset,
                                   state.VerticalOffset, original, surface, last)) {
        last = ScanBodyExtended(state, surface, original, images);
    }
    // One past the last column and row, as counters stand after a full scan, whichever path drew
    // the body.
    state.PixelCol = body.Width();
    state.PixelRow = body.Height();
    // Without a bright pixel the column stays negative, and the colour, source point and working
    // values keep their earlier contents.
    if (last.Column >= 0) {
        state.PixelColor = body.Pixel(last.Column, last.Row);
        state.SourceX = last.Column + state.SweepOffset;
        state.SourceY = last.Row + state.VerticalOffset;
        KeepWorkingValues(state, original, images);
    }
}

void DrawLens(RunState& state, DrawingSurface& surface)
{
    // The centre dot is drawn even without a lens bitmap, which is why IncludeLens adds the centre
    // separately.
    surface.SetPixel(state.CenterX, state.CenterY, White);
    const SpriteBitmap& lens = state.LensBitmap;
    if (lens.Empty()) {
        return;
    }
    // A lens with no bright pixel leaves PixelColor as the body scan set it.
    if (const std::optional<ColorValue> last =
            DrawBrightPixels(lens, state.LensLeft, state.LensTop, surface)) {
        state.PixelColor = *last;
    }
    state.PixelCol = lens.Width();
    state.PixelRow = lens.Height();
}

}  // namespace

// Draws the images of the single point held in SourceX, SourceY and PixelColor, without its
// unlensed pixel; the caller must set those three first.
void MapAndDrawImages(RunState& state, DrawingSurface& surface)
{
    MapperFor(state).Draw(state.SourceX, state.SourceY, state.PixelColor, surface);
    KeepWorkingValues(state, false, true);
}

void ComposeFrame(RunState& state, DrawingSurface& surface, const DisplayOptions& options,
                  std::int32_t imageWidth, std::int32_t /*imageHeight*/,
                  const ImagesPass& replacement)
{
    // Wrapping add: a position near the integer limits must not overflow.
    state.BodyPosition = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.BodyPosition) +
                                                   static_cast<std::uint32_t>(state.MotionStep));
    if (options.Circle) {
        DrawRingDisc(state, surface);
    }
    AdvanceAndWrap(state, imageWidth);
    // Must follow the wrap and precede the body: the scan, the working values and the bounds all
    // take their x from this offset.
    state.SweepOffset = static_cast<Extended>(state.BodyPosition) - SweepShift;
    if (options.Images && options.ReplaceImages) {
        // The pass's images take the mapped ones' place, over the unlensed body.
        DisplayOptions scan = options;
        // With Images off, DrawBody takes the extended scan and leaves ImageFactor untouched.
        scan.Images = false;
        DrawBody(state, surface, scan);
        if (replacement) {
            replacement(state, surface);
        }
    } else {
        DrawBody(state, surface, options);
    }
    if (options.Lens) {
        DrawLens(state, surface);
    }
}

namespace {

/// The bounds with the images reaching `imageShift` beyond the body and `imageCore` from the
/// centre; the ring disc is the state's own.
PixelRect Bounds(const RunState& state, const DisplayOptions& options,
                 const DrawingSurface& surface, Extended imageShift, Extended imageCore)
{
    const std::int32_t width = surface.Width();
    const std::int32_t height = surface.Height();
    PixelRect rect;
    // Held in 64 bits so that adding a reach to a centre near the 32-bit limits cannot overflow.
    const std::int64_t cx = state.CenterX;
    const std::int64_t cy = state.CenterY;
    // Each reach plus a pixel for rounding: the ring disc lies within the ring radius, every
    // inner image within the core.
    const std::int64_t ring = CeilPixel(state.RingRadius) + 1;
    const std::int64_t core = CeilPixel(imageCore) + 1;
    if (options.Circle) {
        Include(rect, width, height, cx - ring, cy - ring, cx + ring, cy + ring);
    }
    if (options.Images) {
        Include(rect, width, height, cx - core, cy - core, cx + core, cy + core);
    }
    const std::int32_t bodyWidth = state.BodyBitmap.Width();
    const std::int32_t bodyHeight = state.BodyBitmap.Height();
    if ((options.Original || options.Images) && bodyWidth > 0 && bodyHeight > 0) {
        // The unlensed body, grown by the shift for its outer images.
        const std::int64_t grow = options.Images ? CeilPixel(imageShift) + 1 : 1;
        // The vertical flip puts the last bitmap row on top: with centre 300, offset -50 and
        // height 100, the body spans 251 to 350 before growing.
        Include(rect, width, height, FloorPixel(cx + state.SweepOffset) - grow,
                FloorPixel(cy - state.VerticalOffset - (bodyHeight - 1)) - grow,
                CeilPixel(cx + state.SweepOffset + (bodyWidth - 1)) + grow,
                CeilPixel(cy - state.VerticalOffset) + grow);
    }
    if (options.Lens) {
        IncludeLens(rect, state, surface, 0, 0);
    }
    return rect;
}

}  // namespace

std::optional<ColorValue> DrawBrightPixels(const SpriteBitmap& sprite, std::int64_t left,
                                           std::int64_t top, DrawingSurface& surface)
{
    std::optional<ColorValue> last;
    const std::int32_t width = sprite.Width();
    for (std::int32_t i = 0; i < width; ++i) {
        const std::int32_t height = sprite.Height();
        for (std::int32_t j = 0; j < height; ++j) {
            const ColorValue color = sprite.Pixel(i, j);
            if (IsBright(color)) {
                // Recorded before the range test, so a bright pixel that is not drawn still counts
                // as the last.
                last = color;
                const std::int64_t x = left + i;
                const std::int64_t y = top + j;
                // Guards the narrowing to 32 bits and drops negative positions; the surface's own
                // right and bottom edges are not tested here.
                if (x >= 0 && y >= 0 && x <= INT32_MAX && y <= INT32_MAX) {
                    surface.SetPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                     color);
                }
            }
        }
    }
    return last;
}

// The shift moves only the lens bitmap's rectangle, not the centre dot. Corners are inclusive,
// hence the minus one: a lens 10 wide at left 5 covers 5 to 14.
void IncludeLens(PixelRect& rect, const RunState& state, const DrawingSurface& surface,
                 std::int64_t shiftX, std::int64_t shiftY)
{
    const std::int32_t width = surface.Width();
    const std::int32_t height = surface.Height();
    Include(rect, width, height, state.CenterX, state.CenterY, state.CenterX, state.CenterY);
    const SpriteBitmap& lens = state.LensBitmap;
    if (!lens.Empty()) {
        const std::int64_t left = state.LensLeft + shiftX;
        const std::int64_t top = state.LensTop + shiftY;
        Include(rect, width, height, left, top, left + lens.Width() - 1, top + lens.Height() - 1);
    }
}

PixelRect FrameBounds(const RunState& state, const DisplayOptions& options,
                      const DrawingSurface& surface)
{
    // The ring radius R serves for both reaches when RingTerm is 4 R^2: a point at distance r has
    // its outer image moved by (sqrt(r^2 + 4 R^2) - r) / 2, at most R, and its inner image that
    // far from the centre. For R = 100 and r = 150 both are 50.
    return Bounds(state, options, surface, state.RingRadius, state.RingRadius);
}

PixelRect FrameBounds(const RunState& state, const DisplayOptions& options,
                      const DrawingSurface& surface, Extended imageShift, Extended imageCore)
{
    // The given reaches apply only when a replacement pass supplies the images; otherwise the ring
    // radius bounds them.
    if (!(options.Images && options.ReplaceImages)) {
        return FrameBounds(state, options, surface);
    }
    // Reaches count by magnitude, so a negative shift still widens the bounds.
    return Bounds(state, options, surface, std::fabs(imageShift), std::fabs(imageCore));
}

void ClearFrame(DrawingSurface& surface, std::int32_t imageWidth, std::int32_t imageHeight)
{
    surface.FillRect(0, 0, imageWidth, imageHeight);
}

void ClearFrame(DrawingSurface& surface, std::int32_t imageWidth, std::int32_t imageHeight,
                const PixelRect& drawn)
{
    // Clipped to the image, so a rectangle from -5 to 40 is filled from 0 to 40.
    surface.FillRect(std::max(drawn.Left, 0), std::max(drawn.Top, 0),
                     std::min(drawn.Right, imageWidth), std::min(drawn.Bottom, imageHeight));
}

// Stops at the first bright pixel, going along rows since order does not matter here; a sprite
// without rows gives false.
bool HasBrightPixel(const SpriteBitmap& sprite)
{
    for (std::int32_t y = 0; y < sprite.Height(); ++y) {
        const ColorValue* row = sprite.Row(y);
        if (std::any_of(row, row + sprite.Width(), IsBright)) {
            return true;
        }
    }
    return false;
}

}  // namespace lens
