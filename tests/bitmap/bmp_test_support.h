#pragma once

// Helpers shared by the decoder tests: reading test files, the messages pictures are refused
// with, names for parameterised cases, and a reader for the binary PPM references. Hand-made
// files come from the shared writer.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap/bmp_loader.h"
#include "bmp_writer.h"

namespace bitmap_test {

using test_support::BmpFields;
using test_support::BuildBmp;
using test_support::Bytes;
using test_support::ColorTable;

// The messages the decoder refuses pictures with, as the tests compare them.
inline const std::string StreamRead = bitmap::StreamReadMessage;
inline const std::string Invalid = bitmap::InvalidBitmapMessage;
inline const std::string TooLarge = bitmap::OutOfMemoryMessage();

/// A gtest case name made of `text`: every character but letters and digits becomes '_'.
inline std::string TestName(std::string text)
{
    const auto other = [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); };
    std::replace_if(text.begin(), text.end(), other, '_');
    return text;
}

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
