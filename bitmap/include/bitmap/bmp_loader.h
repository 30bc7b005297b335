#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "lens/sprite_bitmap.h"

namespace bitmap {

/// Raised when a picture cannot be loaded; what() is the message shown to the user.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The largest picture accepted. A header that claims more is refused with the out-of-memory
/// system error before anything is allocated. 64 Mi pixels decode to 256 MiB.
inline constexpr std::int32_t kMaxBitmapSide = 32768;
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 26;

/// Decodes the bytes of a Windows bitmap file. Zero bytes give an empty picture.
/// Throws LoadError with the user-facing message on anything it refuses.
lens::SpriteBitmap DecodeBitmap(std::span<const std::uint8_t> bytes);

/// Reads and decodes the file `fileName` (a relative name is taken from the current directory).
/// Throws LoadError.
lens::SpriteBitmap LoadBitmapFile(const std::string& fileName);

}  // namespace bitmap
