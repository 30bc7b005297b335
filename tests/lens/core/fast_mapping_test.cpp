// Frames mapped in double precision against the designed scan, pixel by pixel through the
// extended-precision mapping: the surface and every field of the record must come out the same.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "lens/core/fast_mapping.h"
#include "lens/core/frame.h"

// Memory can be refused: while RefuseFrom is set, this program's operator new throws bad_alloc
// for every request of at least that many bytes, as a system short of memory would.
namespace {
std::atomic<std::size_t> RefuseFrom{0};
std::atomic<int> Refused{0};
}  // namespace

void* operator new(std::size_t size)
{
    const std::size_t limit = RefuseFrom.load(std::memory_order_relaxed);
    if (limit != 0 && size >= limit) {
        Refused.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
// GCC takes the replaced pair for a mismatch once it inlines them; they do match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace lens {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

/// Mapped pixels over the random frames: ten million, fewer under the sanitizers.
constexpr std::int64_t RandomPixels = Sanitized ? 400000 : 10000000;
/// Frames with a pixel on or near a half.
constexpr int NearHalfFrames = Sanitized ? 96 : 240;

/// The designed body scan, one pixel at a time, with the images through MapAndDrawImages.
void ReferenceScan(RunState& state, DrawingSurface& surface, bool original)
{
    const SpriteBitmap& body = state.BodyBitmap;
    for (state.PixelCol = 0; state.PixelCol < body.Width(); ++state.PixelCol) {
        for (state.PixelRow = 0; state.PixelRow < body.Height(); ++state.PixelRow) {
            const ColorValue color = body.Pixel(state.PixelCol, state.PixelRow);
            if (!IsBright(color)) {
                continue;
            }
            state.PixelColor = color;
            state.SourceX = state.PixelCol + state.SweepOffset;
            state.SourceY = state.PixelRow + state.VerticalOffset;
            if (original) {
                state.ScreenX = Round(state.CenterX + state.SourceX);
                state.ScreenY = Round(state.CenterY - state.SourceY);
                surface.SetPixel(state.ScreenX, state.ScreenY, color);
            }
            MapAndDrawImages(state, surface);
        }
    }
}

bool Same(Extended a, Extended b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

/// Composes one frame (body only) and checks it, and the record, against the reference scan.
/// Returns the number of bright body pixels.
std::int64_t ExpectSameAsDesigned(RunState state, std::int32_t surfaceWidth,
                                  std::int32_t surfaceHeight, std::int32_t imageWidth,
                                  bool original)
{
    const DisplayOptions options{.Lens = false, .Original = original, .Images = true};
    RunState reference = state;
    DrawingSurface fast(surfaceWidth, surfaceHeight);
    DrawingSurface designed(surfaceWidth, surfaceHeight);
    ComposeFrame(state, fast, options, imageWidth, surfaceHeight);
    reference.BodyPosition = state.BodyPosition;
    reference.SweepOffset = state.SweepOffset;
    ReferenceScan(reference, designed, original);

    const auto words = static_cast<std::size_t>(surfaceWidth) * surfaceHeight;
    if (std::memcmp(fast.Bits(), designed.Bits(), words * sizeof(std::uint32_t)) != 0) {
        std::int64_t differing = 0;
        for (std::size_t k = 0; k < words; ++k) {
            differing += fast.Bits()[k] != designed.Bits()[k] ? 1 : 0;
        }
        ADD_FAILURE() << differing << " pixels differ; surface " << surfaceWidth << " x "
                      << surfaceHeight << ", body " << state.BodyBitmap.Width() << " x "
                      << state.BodyBitmap.Height() << ", sweep "
                      << static_cast<double>(state.SweepOffset) << ", offset "
                      << static_cast<double>(state.VerticalOffset) << ", centre " << state.CenterX
                      << "," << state.CenterY;
    }
    EXPECT_EQ(state.PixelColor, reference.PixelColor);
    EXPECT_TRUE(Same(state.SourceX, reference.SourceX));
    EXPECT_TRUE(Same(state.SourceY, reference.SourceY));
    EXPECT_TRUE(Same(state.DistanceSquared, reference.DistanceSquared));
    EXPECT_TRUE(Same(state.ImageFactor, reference.ImageFactor));
    EXPECT_EQ(state.ScreenX, reference.ScreenX);
    EXPECT_EQ(state.ScreenY, reference.ScreenY);
    EXPECT_EQ(state.PixelCol, reference.PixelCol);
    EXPECT_EQ(state.PixelRow, reference.PixelRow);
    std::int64_t bright = 0;
    for (std::int32_t y = 0; y < state.BodyBitmap.Height(); ++y) {
        for (std::int32_t x = 0; x < state.BodyBitmap.Width(); ++x) {
            bright += IsBright(state.BodyBitmap.Pixel(x, y)) ? 1 : 0;
        }
    }
    return bright;
}

/// Random bodies, geometries and surfaces, from one seed.
class RandomFrames {
public:
    explicit RandomFrames(std::uint64_t seed) : random_(seed) {}

    std::int64_t Int(std::int64_t low, std::int64_t high)
    {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
    }
    Extended Real(Extended low, Extended high)
    {
        // A full 64-bit fraction, which a double cannot hold.
        const Extended unit = static_cast<Extended>(random_()) / 0x1p64L;
        return low + (high - low) * unit;
    }
    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

    /// Bright and dark runs down each column, of random lengths and colours: some vectors of
    /// rows all bright, some all dark, some mixed.
    SpriteBitmap Body(std::int32_t width, std::int32_t height)
    {
        const double share = std::vector<double>{0.05, 0.33, 0.7, 1.0}[Int(0, 3)];
        const std::int64_t longest = Int(1, 64);
        std::vector<ColorValue> pixels(static_cast<std::size_t>(width) * height);
        for (std::int32_t x = 0; x < width; ++x) {
            for (std::int32_t y = 0; y < height;) {
                const bool bright = Chance(share);
                for (std::int64_t n = Int(1, longest); n > 0 && y < height; --n, ++y) {
                    pixels[static_cast<std::size_t>(y) * width + x] =
                        bright ? BrightColor() : DarkColor();
                }
            }
        }
        return SpriteBitmap(width, height, pixels);
    }

    /// A vertical offset: mostly any extended value near the lens, sometimes a whole or half
    /// number, sometimes huge or not a number at all.
    Extended Offset()
    {
        switch (Int(0, 19)) {
            case 0:
                return static_cast<Extended>(Int(-400, 400)) + 0.5L;
            case 1:
                return static_cast<Extended>(Int(-400, 400));
            case 2:
                return Real(-1e9L, 1e9L);
            case 3:
                return Chance(0.5) ? 1e15L : -3e30L;
            case 4:
                return Chance(0.5) ? std::numeric_limits<Extended>::infinity() : 1e4000L;
            case 5:
                return std::numeric_limits<Extended>::quiet_NaN();
            default:
                return Real(-500, 300);
        }
    }

private:
    ColorValue BrightColor()
    {
        // Some with a high byte, which is bright and not drawn as part of the colour.
        return Chance(0.1) ? static_cast<ColorValue>(Int(0x01000000, 0x7FFFFFFF))
                           : static_cast<ColorValue>(Int(BrightnessThreshold + 1, 0xFFFFFF));
    }
    ColorValue DarkColor() { return static_cast<ColorValue>(Int(INT32_MIN, BrightnessThreshold)); }

    std::mt19937_64 random_;
};

TEST(FastMapping, RandomFramesAreTheDesignedFrames)
{
    RandomFrames random(20261215);
    std::int64_t mapped = 0;
    int frames = 0;
    while (mapped < RandomPixels) {
        RunState state;
        const bool large = random.Chance(0.3);
        const auto bodyWidth = static_cast<std::int32_t>(random.Int(1, large ? 700 : 90));
        const auto bodyHeight = static_cast<std::int32_t>(random.Int(1, large ? 700 : 90));
        state.BodyBitmap = random.Body(bodyWidth, bodyHeight);
        const auto surfaceWidth = static_cast<std::int32_t>(random.Int(1, 900));
        const auto surfaceHeight = static_cast<std::int32_t>(random.Int(1, 700));
        const auto imageWidth = static_cast<std::int32_t>(random.Int(1, 900));
        RunSetUp(state, imageWidth, static_cast<std::int32_t>(random.Int(0, 700)));
        if (random.Chance(0.1)) {
            state.CenterX = static_cast<std::int32_t>(random.Int(-3000, 3000));
            state.CenterY = static_cast<std::int32_t>(random.Int(-3000, 3000));
        }
        if (random.Chance(0.05)) {
            // A ring term that a double cannot hold, or a negative one.
            state.RingTerm = random.Chance(0.5) ? random.Real(1, 40000) : -10000;
        }
        state.MotionStep = random.Chance(0.5) ? 1 : -1;
        state.BodyPosition =
            static_cast<std::int32_t>(random.Int(-bodyWidth - 50, imageWidth + 50));
        if (random.Chance(0.02)) {
            state.BodyPosition = random.Chance(0.5) ? INT32_MAX - 1 : INT32_MIN + 1;
        }
        state.VerticalOffset = random.Offset();
        SetMappingThreads(random.Chance(0.5) ? 1 : 2);
        mapped += ExpectSameAsDesigned(state, surfaceWidth, surfaceHeight, imageWidth,
                                       random.Chance(0.7));
        ++frames;
        if (HasFailure()) {
            break;
        }
    }
    SetMappingThreads(2);
    EXPECT_GE(mapped, RandomPixels);
    RecordProperty("frames", frames);
}

/// The designed scene's lens: R = 50, centre (353, 233).
RunState LensScene(SpriteBitmap body)
{
    RunState state;
    state.BodyBitmap = std::move(body);
    RunSetUp(state, 707, 467);
    state.MotionStep = 1;
    return state;
}

/// The coordinate `which` (outer x, outer y, inner x, inner y) of the image of (x, y) before
/// rounding, as the designed mapping computes it.
Extended ImageCoordinate(const RunState& state, int which, Extended x, Extended y)
{
    const Extended outer = (std::sqrt(state.RingTerm / (x * x + y * y) + 1) + 1) / 2;
    const Extended factor = which < 2 ? outer : 1 - outer;
    return which % 2 == 0 ? x * factor + state.CenterX : state.CenterY - y * factor;
}

TEST(FastMapping, ImagesOnAndNearHalvesAreRoundedAsDesigned)
{
    // On the lens-plane y axis, y + sqrt(y^2 + 4R^2) is an odd whole number for these y, so one
    // image's y falls exactly on a half: 22.5 and 304.5 give the outer images at 62.5 and 312.5
    // from the centre, -187.5 and -997.5 the inner ones at 12.5 and 2.5.
    SpriteBitmap axis(1, 1400, 0);
    for (const std::int32_t row : {22, 304, 812, 2}) {
        axis.Row(row)[0] = 0xFFFFFF;
    }
    ResetMappingStats();
    for (const Extended offset : {0.5L, -999.5L}) {
        RunState state = LensScene(axis);
        state.BodyPosition = 319;  // column 0 at lens-plane x 0
        state.VerticalOffset = offset;
        ExpectSameAsDesigned(state, 707, 467, 707, true);
    }
    EXPECT_GE(ReadMappingStats().Recomputed, 4) << "points on halves must be recomputed";

    // One pixel per frame whose image coordinate lies delta from a half, with its neighbours
    // around it: the vertical offset is solved for it by Newton's method on the designed
    // arithmetic itself.
    RandomFrames random(7);
    const Extended deltas[] = {0,       1e-16L, -1e-16L, 1e-14L, -1e-14L, 1e-13L,
                               -1e-13L, 5e-13L, -5e-13L, 1e-12L, -1e-12L, 3e-12L};
    std::int64_t mustRecompute = 0;
    ResetMappingStats();
    for (int frame = 0; frame < NearHalfFrames; ++frame) {
        const auto width = static_cast<std::int32_t>(random.Int(1, 40));
        const auto height = static_cast<std::int32_t>(random.Int(1, 40));
        RunState state = LensScene(SpriteBitmap(width, height, 0xC0FFEE));
        state.BodyPosition = static_cast<std::int32_t>(random.Int(0, 600));
        const auto column = static_cast<std::int32_t>(random.Int(0, width - 1));
        const auto row = static_cast<std::int32_t>(random.Int(0, height - 1));
        const Extended x = column + static_cast<Extended>(state.BodyPosition + 1) - SweepShift;
        const int which = static_cast<int>(random.Int(0, 3));
        Extended offset = random.Real(-120, 80);
        const Extended delta = deltas[frame % std::size(deltas)];
        const Extended target =
            std::floor(ImageCoordinate(state, which, x, row + offset)) + 0.5L + delta;
        for (int step = 0; step < 12; ++step) {
            const Extended h = 1e-7L;
            const Extended value = ImageCoordinate(state, which, x, row + offset);
            const Extended slope = (ImageCoordinate(state, which, x, row + offset + h) -
                                    ImageCoordinate(state, which, x, row + offset - h)) /
                                   (2 * h);
            if (!(std::fabs(slope) > 1e-6L)) {
                break;
            }
            offset -= (value - target) / slope;
        }
        const Extended miss =
            std::fabs(ImageCoordinate(state, which, x, row + offset) - target + delta);
        if (!(std::fabs(ImageCoordinate(state, which, x, row + offset) - target) < 1e-15L)) {
            continue;  // a flat spot: Newton's method did not get there
        }
        // With the centre this far out the error bound is above 1e-13 for every coordinate.
        mustRecompute += miss <= 1e-13L ? 1 : 0;
        state.VerticalOffset = offset;
        ExpectSameAsDesigned(state, 707, 467, 707, random.Chance(0.5));
    }
    EXPECT_GT(mustRecompute, NearHalfFrames / 3);
    EXPECT_GE(ReadMappingStats().Recomputed, mustRecompute);
}

TEST(FastMapping, CountsWhatItMapsAndRecomputes)
{
    // A 3 x 3 body around the lens centre: nine mapped pixels, the one on the centre itself
    // recomputed (double precision does not decide whether it has images).
    RunState state = LensScene(SpriteBitmap(3, 3, 0xFFFFFF));
    state.BodyPosition = 318;
    state.VerticalOffset = -1;
    ResetMappingStats();
    ExpectSameAsDesigned(state, 707, 467, 707, false);
    EXPECT_EQ(ReadMappingStats().Mapped, 9);
    EXPECT_EQ(ReadMappingStats().Recomputed, 1);

    // Beyond the double-precision path (a ring term no double holds) the whole frame is
    // recomputed; with the images off nothing is mapped.
    state.RingTerm = 10000.1L;
    ResetMappingStats();
    ExpectSameAsDesigned(state, 707, 467, 707, true);
    EXPECT_EQ(ReadMappingStats().Mapped, 9);
    EXPECT_EQ(ReadMappingStats().Recomputed, 9);
    ResetMappingStats();
    DrawingSurface surface(707, 467);
    ComposeFrame(state, surface, {.Original = true}, 707, 467);
    EXPECT_EQ(ReadMappingStats().Mapped, 0);
}

TEST(FastMapping, RefusedWorkingMemoryFallsBackToTheDesignedScan)
{
    // A body a million rows tall: its working arrays are megabytes, more than any frame before
    // it in this thread has reserved. Refusing the 8-byte-per-row ones but not the 4-byte ones
    // leaves the workspace half grown; the frame must come from the designed scan, and the next
    // frame, with memory to spare, must not trust the half-grown arrays.
    constexpr std::int32_t Tall = 1 << 20;
    SpriteBitmap body(1, Tall, 0);
    for (std::int32_t row = Tall / 2 - 150; row < Tall / 2 + 150; row += 3) {
        body.Row(row)[0] = 0xFFFFFF;
    }
    RunState state = LensScene(std::move(body));
    state.BodyPosition = 319;  // column 0 at lens-plane x 0
    state.VerticalOffset = -Tall / 2 + 0.25L;
    // Refused only around the frame itself: the body and the surfaces are allocated before.
    const DisplayOptions options{.Original = true, .Images = true};
    RunState refused = state;
    RunState reference = state;
    DrawingSurface fast(707, 467);
    DrawingSurface designed(707, 467);
    ResetMappingStats();
    Refused.store(0);
    RefuseFrom.store(static_cast<std::size_t>(Tall) * 6);
    ComposeFrame(refused, fast, options, 707, 467);
    RefuseFrom.store(0);
    EXPECT_GT(Refused.load(), 0) << "the working memory was not asked for";
    reference.BodyPosition = refused.BodyPosition;
    reference.SweepOffset = refused.SweepOffset;
    ReferenceScan(reference, designed, true);
    EXPECT_EQ(std::memcmp(fast.Bits(), designed.Bits(), 707U * 467U * sizeof(std::uint32_t)), 0);
    EXPECT_EQ(ReadMappingStats().Recomputed, ReadMappingStats().Mapped)
        << "a refused frame is the designed scan's";
    ResetMappingStats();
    ExpectSameAsDesigned(state, 707, 467, 707, true);
    EXPECT_LT(ReadMappingStats().Recomputed, ReadMappingStats().Mapped)
        << "with memory the frame is mapped in double precision again";
}

TEST(FastMapping, OneThreadAndTwoDrawTheSameFrame)
{
    // A body large enough for two threads, with pixels of many columns landing on the same
    // surface pixels: the later column must win, as in the designed order.
    RandomFrames random(99);
    RunState state = LensScene(random.Body(513, 517));
    state.BodyPosition = 80;
    state.VerticalOffset = -258.25L;
    std::vector<std::uint32_t> frames[2];
    for (const int threads : {1, 2}) {
        SetMappingThreads(threads);
        EXPECT_EQ(MappingThreads(), threads);
        RunState copy = state;
        DrawingSurface surface(707, 467);
        ComposeFrame(copy, surface, {.Original = true, .Images = true}, 707, 467);
        frames[threads - 1].assign(surface.Bits(), surface.Bits() + 707 * 467);
    }
    SetMappingThreads(2);
    EXPECT_EQ(frames[0], frames[1]);
    ExpectSameAsDesigned(state, 707, 467, 707, true);
}

}  // namespace
}  // namespace lens
