#pragma once

// Helpers shared by the decoder tests: reading test files, a small writer for hand-made
// bitmap files, and a reader for the binary PPM references.

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap/bmp_loader.h"

namespace bitmap_test {

using Bytes = std::vector<std::uint8_t>;

// The messages the decoder refuses pictures with.
inline const std::string kStreamRead = "Stream read error";
inline const std::string kInvalid = "Bitmap image is not valid";
inline const std::string kTooLarge = "System Error.  Code: 12.\nCannot allocate memory";

inline std::filesystem::path DataPath(const std::string& relative)
{
    return std::filesystem::path(BITMAP_TEST_DATA) / relative;
}

inline Bytes ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("missing test file " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void PutU16(Bytes& out, std::size_t at, std::uint32_t v)
{
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutU32(Bytes& out, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k) {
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

/// A colour table of 4-byte entries (blue, green, red, 0) for the given 0x00BBGGRR colours.
inline Bytes Table(const std::vector<lens::ColorValue>& colors, std::size_t entrySize = 4)
{
    Bytes out;
    for (const lens::ColorValue c : colors) {
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c));
        if (entrySize == 4) {
            out.push_back(0);
        }
    }
    return out;
}

/// A reference rendering: a binary PPM (P6) or, for pictures with transparency, a PAM (P7,
/// RGB_ALPHA), both with 8-bit samples, read as 0x00BBGGRR pixels and their opacity.
struct Reference {
    int width = 0;
    int height = 0;
    std::vector<lens::ColorValue> pixels;
    std::vector<std::uint8_t> alpha;  // 255 for every pixel of a PPM
};

inline Reference ReadReference(const std::filesystem::path& path)
{
    const Bytes bytes = ReadBytes(path);
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < bytes.size() && std::isspace(bytes[pos])) {
            ++pos;
        }
        std::string s;
        while (pos < bytes.size() && !std::isspace(bytes[pos])) {
            s.push_back(static_cast<char>(bytes[pos++]));
        }
        return s;
    };
    Reference ref;
    std::size_t depth = 3;
    const std::string magic = token();
    if (magic == "P6") {
        ref.width = std::stoi(token());
        ref.height = std::stoi(token());
        if (token() != "255") {
            throw std::runtime_error("samples not 8-bit: " + path.string());
        }
    } else if (magic == "P7") {
        for (std::string key = token(); key != "ENDHDR"; key = token()) {
            const std::string value = token();
            if (key == "WIDTH") {
                ref.width = std::stoi(value);
            } else if (key == "HEIGHT") {
                ref.height = std::stoi(value);
            } else if (key == "DEPTH") {
                depth = std::stoul(value);
            } else if (key == "MAXVAL" && value != "255") {
                throw std::runtime_error("samples not 8-bit: " + path.string());
            }
        }
    } else {
        throw std::runtime_error("not a PPM or PAM file: " + path.string());
    }
    ++pos;  // the single blank after the header
    const std::size_t count = static_cast<std::size_t>(ref.width) * ref.height;
    if ((depth != 3 && depth != 4) || bytes.size() - pos < count * depth) {
        throw std::runtime_error("unexpected reference layout: " + path.string());
    }
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t* p = bytes.data() + pos + depth * k;
        ref.pixels.push_back(p[0] | (p[1] << 8) | (p[2] << 16));
        ref.alpha.push_back(depth == 4 ? p[3] : 255);
    }
    return ref;
}

}  // namespace bitmap_test
