// Decoding speed of large pictures built in memory. Bytes per second count the pixel data at
// the picture's depth (3 bytes a pixel for 24 bits, 1 byte a pixel for RLE8, which is also
// given per compressed byte).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bitmap/bmp_loader.h"
#include "bmp_writer.h"

namespace {

constexpr std::int32_t Side = 4096;

using test_support::Bytes;

/// A Side x Side bottom-up picture of `bitCount` bits with `compression`, `table` (4-byte
/// entries) and `pixels` as stored.
Bytes Bitmap(std::uint16_t bitCount, std::uint32_t compression, const Bytes& table,
             const Bytes& pixels)
{
    test_support::BmpFields fields;
    fields.width = Side;
    fields.height = Side;
    fields.bitCount = bitCount;
    fields.compression = compression;
    fields.colorsUsed = static_cast<std::uint32_t>(table.size() / 4);
    fields.table = table;
    fields.pixels = pixels;
    return test_support::BuildBmp(fields);
}

/// A cheap deterministic byte source.
struct Noise {
    std::uint32_t state = 12345;
    std::uint8_t Next()
    {
        state = state * 1664525U + 1013904223U;
        return static_cast<std::uint8_t>(state >> 24);
    }
};

void BM_DecodeRgb24(benchmark::State& state)
{
    Noise noise;
    Bytes pixels(static_cast<std::size_t>(Side) * Side * 3);
    for (auto& b : pixels) {
        b = noise.Next();
    }
    const Bytes file = Bitmap(24, 0, {}, pixels);
    for (auto _ : state) {
        lens::SpriteBitmap picture = bitmap::DecodeBitmap(file);
        benchmark::DoNotOptimize(picture.Pixel(0, 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pixels.size()));
}
BENCHMARK(BM_DecodeRgb24)->Unit(benchmark::kMillisecond);

void BM_DecodeRle8(benchmark::State& state)
{
    // Each row: encoded runs of 1 to 64 pixels mixed with absolute runs of 3 to 34, then an
    // end of line; the last row ends with end of bitmap.
    Noise noise;
    Bytes data;
    for (int y = 0; y < Side; ++y) {
        int x = 0;
        while (x < Side) {
            const int left = Side - x;
            if (noise.Next() < 192 || left < 3) {
                const int run = std::min(1 + noise.Next() % 64, left);
                data.push_back(static_cast<std::uint8_t>(run));
                data.push_back(noise.Next());
                x += run;
            } else {
                const int run = std::min(3 + noise.Next() % 32, left);
                data.push_back(0);
                data.push_back(static_cast<std::uint8_t>(run));
                for (int k = 0; k < run; ++k) {
                    data.push_back(noise.Next());
                }
                if (run % 2 != 0) {
                    data.push_back(0);
                }
                x += run;
            }
        }
        data.push_back(0);
        data.push_back(y + 1 < Side ? 0 : 1);
    }
    Bytes table;
    for (int k = 0; k < 256; ++k) {
        table.insert(table.end(), {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                                   static_cast<std::uint8_t>(k / 2), 0});
    }
    const Bytes file = Bitmap(8, 1, table, data);
    for (auto _ : state) {
        lens::SpriteBitmap picture = bitmap::DecodeBitmap(file);
        benchmark::DoNotOptimize(picture.Pixel(0, 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Side * Side);
    state.counters["compressed_bytes_per_second"] = benchmark::Counter(
        static_cast<double>(data.size()), benchmark::Counter::kIsIterationInvariantRate,
        benchmark::Counter::kIs1024);
}
BENCHMARK(BM_DecodeRle8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
