#pragma once

// The shipped body picture for the benchmarks that sweep it behind a lens.

#include <benchmark/benchmark.h>

#include <optional>

#include "bitmap/bmp_loader.h"
#include "lens/core/sprite_bitmap.h"

namespace bench_support {

/// The shipped body, read once; null when it cannot be read.
inline const lens::SpriteBitmap* ShippedBody()
{
    static const std::optional<lens::SpriteBitmap> body =
        []() -> std::optional<lens::SpriteBitmap> {
        try {
            return bitmap::LoadBitmapFile(POINTLENS_ASSETS_DIR "/Body.bmp");
        } catch (const bitmap::LoadError&) {
            return std::nullopt;
        }
    }();
    return body ? &*body : nullptr;
}

/// The shipped body, or null once `bench` is marked as skipped for the want of it.
inline const lens::SpriteBitmap* ShippedBodyOrSkip(benchmark::State& bench)
{
    const lens::SpriteBitmap* body = ShippedBody();
    if (body == nullptr) {
        bench.SkipWithError("assets/Body.bmp not readable");
    }
    return body;
}

}  // namespace bench_support
