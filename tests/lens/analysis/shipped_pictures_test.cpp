/*
 * Replays two sweeps of the loaded lens and body bitmaps and compares the results with stored
 * text. Both tests start from the state that ShippedRunStart builds and trace a point mass with
 * that state's ring radius. The frames of a sweep are folded into one running hash, while the
 * light curve is compared as whole CSV text. A sweep's name is also its key: it begins the sweep's
 * line in the frames file and is part of the CSV file's name.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bitmap/bmp_loader.h"
#include "lens/analysis/light_curve.h"
#include "lens/analysis/light_curve_csv.h"
#include "lens/analysis/ray_traced_frame.h"
#include "lens/core/frame.h"
#include "lens/core/run_state.h"

// The ray-traced frames and the light curves of the shipped pictures, against what the program
// made of them before the lens became a model (tests/lens/data): the point mass must give them
// byte for byte.

namespace lens {
namespace {

std::string ReadText(const std::string& fileName)
{
    // Binary mode keeps line ends as stored, which a byte-for-byte comparison needs. A file that
    // cannot be opened gives an empty string, so the hash lookup then fails.
    std::ifstream file(fileName, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// FNV-1a over the bytes of every pixel word, low byte first.
std::uint64_t Hash(std::uint64_t hash, const DrawingSurface& surface)
{
    const std::size_t words =
        static_cast<std::size_t>(surface.Width()) * static_cast<std::size_t>(surface.Height());
    for (std::size_t k = 0; k < words; ++k) {
        for (int byte = 0; byte < 4; ++byte) {
            // Shifting the word's value, not reading its memory, gives the same hash on machines
            // of either byte order.
            hash ^= (surface.Bits()[k] >> (8 * byte)) & 0xFF;
            hash *= 1099511628211ULL;
        }
    }
    return hash;
}

struct Sweep {
    const char* name;
    bool centred;  ///< the body's middle row on the lens's axis, else as a run starts
    DisplayOptions options;
};

const Sweep Sweeps[] = {
    {"run-start", false, {.Lens = true, .Images = true, .ReplaceImages = true}},
    {"centred",
     true,
     {.Lens = true, .Original = true, .Images = true, .Circle = true, .ReplaceImages = true}},
};

RunState ShippedRunStart(const Sweep& sweep)
{
    RunState state;
    state.LensBitmap = bitmap::LoadBitmapFile(POINTLENS_ASSETS_DIR "/Lens.bmp");
    state.BodyBitmap = bitmap::LoadBitmapFile(POINTLENS_ASSETS_DIR "/Body.bmp");
    state.MotionStep = 1;
    state.Running = true;
    RunSetUp(state, 707, 467);
    if (sweep.centred) {
        // Source y is row plus offset, so a body 100 rows high gets -50 and its row 50 lies on the
        // axis.
        state.VerticalOffset = -(state.BodyBitmap.Height() / 2);
    }
    return state;
}

TEST(ShippedPictures, RayTracedFramesOfASweepAreAsBefore)
{
    const std::string expected = ReadText(POINTLENS_TEST_DATA_DIR "/shipped_ray_traced_frames.txt");
    for (const Sweep& sweep : Sweeps) {
        RunState state = ShippedRunStart(sweep);
        const PointMass lens{static_cast<double>(state.RingRadius)};
        DrawingSurface surface(707, 467);
        surface.SetBrushColor(Black);
        ClearFrame(surface, 707, 467);
        // Seeded once per sweep, so the hash depends on every frame and on their order.
        std::uint64_t hash = 14695981039346656037ULL;
        for (int frame = 0; frame < 808; ++frame) {
            ComposeRayTracedFrame(state, surface, sweep.options, 707, 467, lens);
            hash = Hash(hash, surface);
            // Cleared only after hashing, so that the next frame is not drawn over this one.
            ClearFrame(surface, 707, 467);
        }
        char line[64];
        // The newline is part of the text searched for, so the hash must end its line in the file.
        std::snprintf(line, sizeof line, "%s %016llx\n", sweep.name,
                      static_cast<unsigned long long>(hash));
        EXPECT_NE(expected.find(line), std::string::npos) << line;
    }
}

TEST(ShippedPictures, LightCurvesAreAsBefore)
{
    for (const Sweep& sweep : Sweeps) {
        const RunState state = ShippedRunStart(sweep);
        const LightCurveGeometry geometry = GeometryForImage(
            707, 467, state.VerticalOffset, PointMass{static_cast<double>(state.RingRadius)});
        EXPECT_EQ(LightCurveCsv(MeasureSweep(state.BodyBitmap, geometry)),
                  ReadText(std::string(POINTLENS_TEST_DATA_DIR "/shipped_light_curve_") +
                           sweep.name + ".csv"))
            << sweep.name;
    }
}

}  // namespace
}  // namespace lens
