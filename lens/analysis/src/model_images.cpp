/*
 * Maps a body forward through a lens: each bright pixel becomes a source point, and its colour is
 * written at the images the model gives for that point. DrawModelImages picks the image finder and
 * ScanBody runs the scan with it. A binary keeps one solver for the whole scan, so the order of
 * the pixels matters to its speed; other models are solved afresh for each pixel.
 */
#include "lens/analysis/model_images.h"

#include <cmath>
#include <variant>

#include "lens/core/extended.h"
#include "lens/core/frame.h"
#include "lens/models/binary_lens.h"

namespace lens {

namespace {

/// Scans the body and writes each bright pixel's colour at the images `imagesOf` gives.
template <class ImagesOfSource>
std::int64_t ScanBody(const SpriteBitmap& body, double sweepOffset, double verticalOffset,
                      std::int32_t centerX, std::int32_t centerY, ImagesOfSource&& imagesOf,
                      DrawingSurface& surface)
{
    const Extended cx = centerX;
    const Extended cy = centerY;
    std::int64_t placed = 0;
    for (std::int32_t i = 0; i < body.Width(); ++i) {
        const double x = i + sweepOffset;
        for (std::int32_t j = 0; j < body.Height(); ++j) {
            const ColorValue color = body.Pixel(i, j);
            if (!IsBright(color)) {
                continue;
            }
            // Source points are relative to the lens centre with y upwards, so body row 0 is the
            // lowest. Pixel (2, 3) with offsets 10 and -5 is the source (12, -2); an image at (20,
            // -4) around centre (100, 100) lands on (120, 104).
            const LensImages images = imagesOf(PlanePoint{x, j + verticalOffset});
            for (std::int32_t k = 0; k < images.Count; ++k) {
                const PlanePoint theta = images.Items[static_cast<std::size_t>(k)].Position;
                // A lens with unusable parameters can give images nowhere.
                if (std::isfinite(theta.X) && std::isfinite(theta.Y)) {
                    surface.SetPixel(Round(cx + theta.X), Round(cy - theta.Y), color);
                    // Counts writes, not distinct pixels: images that share a pixel are each
                    // counted, and the last colour written stays.
                    ++placed;
                }
            }
        }
    }
    return placed;
}

}  // namespace

std::int64_t DrawModelImages(const SpriteBitmap& body, double sweepOffset, double verticalOffset,
                             std::int32_t centerX, std::int32_t centerY, const LensModel& model,
                             DrawingSurface& surface)
{
    if (const BinaryLens* binary = std::get_if<BinaryLens>(&model)) {
        // Neighbouring pixels of the scan are neighbouring sources: warm starts pay.
        BinaryImageSolver solver(*binary);
        // The lambda holds the solver by reference, so what one pixel leaves in it is there for
        // the next.
        return ScanBody(
            body, sweepOffset, verticalOffset, centerX, centerY,
            [&solver](PlanePoint beta) { return solver.ImagesOf(beta); }, surface);
    }
    return ScanBody(
        body, sweepOffset, verticalOffset, centerX, centerY,
        [&model](PlanePoint beta) { return ImagesOf(model, beta); }, surface);
}

}  // namespace lens
