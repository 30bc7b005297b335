#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "bitmap/bmp_errors.h"
#include "lens/core/sprite_bitmap.h"

namespace bitmap {

/// The largest picture accepted. A header that claims more is refused with the out-of-memory
/// system error before anything is allocated. 64 Mi pixels decode to 256 MiB.
inline constexpr std::int32_t MaxBitmapSide = 32768;
inline constexpr std::int64_t MaxBitmapPixels = std::int64_t{1} << 26;

/// Whether a picture of `width` x `height` pixels (both positive) is within the largest one
/// accepted: each side at most MaxBitmapSide, and at most MaxBitmapPixels in all. Every reader
/// of pictures asks this before it allocates.
constexpr bool WithinMaximum(std::int64_t width, std::int64_t height)
{
    return width <= MaxBitmapSide && height <= MaxBitmapSide &&
           width * height <= MaxBitmapPixels;
}

/// Decodes the bytes of a Windows bitmap file. Zero bytes give an empty picture.
/// Throws LoadError with the user-facing message on anything it refuses.
lens::SpriteBitmap DecodeBitmap(std::span<const std::uint8_t> bytes);

/// Reads and decodes the file `fileName` (a relative name is taken from the current directory).
/// Throws LoadError.
lens::SpriteBitmap LoadBitmapFile(const std::string& fileName);

}  // namespace bitmap
