#pragma once

// Writes Windows bitmap files for tests and benchmarks: any header field as given (hostile ones
// too), or a plain 24- or 32-bit picture from 0x00BBGGRR pixels. Standard C++ only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& out, std::size_t at, std::uint32_t v)
{
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutU32(Bytes& out, std::size_t at, std::uint32_t v)
{
    for (std::size_t k = 0; k < 4; ++k) {
        out[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
}

/// The fields of a bitmap file to write. Defaults give a valid 1 x 1 24-bit picture header.
struct BmpFields {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks;  // after a header shorter than 52 bytes, else inside
    Bytes table;                       // the colour table as stored
    Bytes gap;                         // bytes between the table and the pixels
    Bytes pixels;                      // the pixel data as stored
    std::optional<std::uint32_t> dataOffset;  // default: where the pixels are written
};

/// The file `fields` describe, byte for byte: file header, a header of `headerSize` bytes (a
/// 12-byte core header, or an information header with as many of its fields as fit), masks,
/// table, gap, pixels.
inline Bytes BuildBmp(const BmpFields& fields)
{
    Bytes out(14 + fields.headerSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    const std::size_t h = 14;
    if (fields.headerSize >= 4) {
        PutU32(out, h, fields.headerSize);
    }
    if (fields.headerSize == 12) {
        PutU16(out, h + 4, static_cast<std::uint32_t>(fields.width));
        PutU16(out, h + 6, static_cast<std::uint32_t>(fields.height));
        PutU16(out, h + 8, fields.planes);
        PutU16(out, h + 10, fields.bitCount);
    } else if (fields.headerSize >= 40) {
        PutU32(out, h + 4, static_cast<std::uint32_t>(fields.width));
        PutU32(out, h + 8, static_cast<std::uint32_t>(fields.height));
        PutU16(out, h + 12, fields.planes);
        PutU16(out, h + 14, fields.bitCount);
        PutU32(out, h + 16, fields.compression);
        PutU32(out, h + 32, fields.colorsUsed);
    }
    for (std::size_t k = 0; k < fields.masks.size(); ++k) {
        if (fields.headerSize >= 52) {
            PutU32(out, h + 40 + 4 * k, fields.masks[k]);
        } else {
            out.resize(out.size() + 4);
            PutU32(out, out.size() - 4, fields.masks[k]);
        }
    }
    out.insert(out.end(), fields.table.begin(), fields.table.end());
    out.insert(out.end(), fields.gap.begin(), fields.gap.end());
    PutU32(out, 10, fields.dataOffset.value_or(static_cast<std::uint32_t>(out.size())));
    out.insert(out.end(), fields.pixels.begin(), fields.pixels.end());
    PutU32(out, 2, static_cast<std::uint32_t>(out.size()));
    return out;
}

/// A colour table of 4-byte (blue, green, red, 0) or 3-byte entries for 0x00BBGGRR colours.
inline Bytes ColorTable(const std::vector<std::int32_t>& colors, std::size_t entrySize = 4)
{
    Bytes out;
    for (const std::int32_t c : colors) {
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c));
        if (entrySize == 4) {
            out.push_back(0);
        }
    }
    return out;
}

/// A bottom-up 24- or 32-bit picture of `pixels`: 0x00BBGGRR values, row 0 at the top, width x
/// height of them.
inline Bytes EncodeBmp(std::int32_t width, std::int32_t height,
                       const std::vector<std::int32_t>& pixels, std::uint16_t bitCount = 24)
{
    if (width < 0 || height < 0 || (bitCount != 24 && bitCount != 32) ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("EncodeBmp: size, depth and pixels do not agree");
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t bytesPerPixel = bitCount / 8U;
    const std::size_t stride = (w * bytesPerPixel + 3) / 4 * 4;
    BmpFields fields{};
    fields.width = width;
    fields.height = height;
    fields.bitCount = bitCount;
    fields.pixels.assign(stride * h, 0);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = fields.pixels.data() + (h - 1 - y) * stride;
        for (std::size_t x = 0; x < w; ++x) {
            const auto c = static_cast<std::uint32_t>(pixels[y * w + x]);
            row[x * bytesPerPixel] = static_cast<std::uint8_t>(c >> 16);
            row[x * bytesPerPixel + 1] = static_cast<std::uint8_t>(c >> 8);
            row[x * bytesPerPixel + 2] = static_cast<std::uint8_t>(c);
        }
    }
    return BuildBmp(fields);
}

/// Writes `bytes` to `path`, replacing the file; returns whether all of them were written.
inline bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

/// Writes EncodeBmp(width, height, pixels, bitCount) to `path`; returns whether it was written.
inline bool WriteBmp(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
                     const std::vector<std::int32_t>& pixels, std::uint16_t bitCount = 24)
{
    return WriteBytes(path, EncodeBmp(width, height, pixels, bitCount));
}

}  // namespace test_support
