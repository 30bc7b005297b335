#include "bitmap/bmp_loader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

// Layout of a Windows bitmap file: a 14-byte file header ("BM", file size, two reserved
// words, offset of the pixel data), then either a 12-byte core header or an information
// header of 40 bytes or more, then the colour masks (only for bit-field pixels with a
// 40-byte header), then the colour table, then the pixel rows, each padded to 4 bytes.
//
// Every offset is computed in 64 bits and compared with the file's size before it is used,
// and the picture's size is checked against MaxBitmapSide and MaxBitmapPixels before the
// pixel buffer is allocated, so no header can make the decoder read outside the bytes or
// allocate more than that.

namespace bitmap {

namespace {

using lens::ColorValue;

constexpr std::size_t FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t InfoHeaderWithMasksSize = 52;  // the masks inside the header

constexpr std::uint32_t CompressionRgb = 0;
constexpr std::uint32_t CompressionRle8 = 1;
constexpr std::uint32_t CompressionRle4 = 2;
constexpr std::uint32_t CompressionBitFields = 3;

[[noreturn]] void FailStreamRead()
{
    throw LoadError(StreamReadMessage);
}

[[noreturn]] void FailInvalid()
{
    throw LoadError(InvalidBitmapMessage);
}

[[noreturn]] void FailOutOfMemory()
{
    throw LoadError(OutOfMemoryMessage());
}

std::uint16_t ReadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

ColorValue Rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return static_cast<ColorValue>(red | (green << 8) | (blue << 16));
}

/// What the headers say, after the checks that need nothing but the headers.
struct Header {
    std::int32_t width = 0;
    std::int32_t height = 0;  // always positive; topDown tells the row order
    bool topDown = false;
    bool core = false;  // 12-byte header: 3-byte colour table entries, no colour count
    std::uint32_t size = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = CompressionRgb;
    std::uint32_t colorsUsed = 0;
};

Header ReadHeader(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* h = bytes.data() + FileHeaderSize;
    if (bytes.size() < FileHeaderSize + 4) {
        FailStreamRead();
    }
    Header header;
    header.size = ReadU32(h);
    if (header.size != CoreHeaderSize && header.size < InfoHeaderSize) {
        FailInvalid();
    }
    if (header.size > bytes.size() - FileHeaderSize) {
        FailStreamRead();
    }
    std::uint16_t planes = 0;
    std::int64_t height = 0;
    if (header.size == CoreHeaderSize) {
        header.core = true;
        header.width = ReadU16(h + 4);
        height = ReadU16(h + 6);
        planes = ReadU16(h + 8);
        header.bitCount = ReadU16(h + 10);
    } else {
        header.width = static_cast<std::int32_t>(ReadU32(h + 4));
        height = static_cast<std::int32_t>(ReadU32(h + 8));
        planes = ReadU16(h + 12);
        header.bitCount = ReadU16(h + 14);
        header.compression = ReadU32(h + 16);
        header.colorsUsed = ReadU32(h + 32);
    }
    if (planes != 1) {
        FailInvalid();
    }
    switch (header.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        FailInvalid();
    }
    header.topDown = height < 0;
    const bool rle =
        header.compression == CompressionRle8 || header.compression == CompressionRle4;
    const bool formatOk =
        header.compression == CompressionRgb ||
        (header.compression == CompressionRle8 && header.bitCount == 8) ||
        (header.compression == CompressionRle4 && header.bitCount == 4) ||
        (header.compression == CompressionBitFields &&
         (header.bitCount == 16 || header.bitCount == 32));
    if (!formatOk || (rle && header.topDown)) {
        FailInvalid();
    }
    if (header.width <= 0 || height == 0 || height == INT32_MIN) {
        FailInvalid();
    }
    height = height < 0 ? -height : height;
    if (!WithinMaximum(header.width, height)) {
        FailOutOfMemory();
    }
    header.height = static_cast<std::int32_t>(height);
    return header;
}

/// One colour channel of a bit-field pixel: the masked bits, shifted down, reduced or widened
/// to 8 bits.
class Channel {
public:
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(std::countr_zero(mask)),
          width_(mask == 0 ? 0 : std::bit_width(mask >> shift_))
    {
    }

    std::uint32_t Extract(std::uint32_t pixel) const
    {
        const std::uint32_t v = (pixel & mask_) >> shift_;
        if (width_ >= 8) {
            return v >> (width_ - 8);
        }
        // A narrow channel is widened by one round of bit replication: 5-bit v becomes
        // (v << 3) | (v >> 2), so its largest value is 255.
        const std::uint32_t high = v << (8 - width_);
        return 2 * width_ >= 8 ? high | (v >> (2 * width_ - 8)) : high | (v << (8 - 2 * width_));
    }

private:
    std::uint32_t mask_;
    int shift_;
    int width_;
};

struct BitFields {
    Channel red;
    Channel green;
    Channel blue;

    ColorValue Colour(std::uint32_t pixel) const
    {
        return Rgb(red.Extract(pixel), green.Extract(pixel), blue.Extract(pixel));
    }
};

using Palette = std::array<ColorValue, 256>;  // entries past the file's table stay black

// Row decoders: `count` pixels, all of them present in `src`.

void DecodePaletteRow(const std::uint8_t* src, int bitCount, std::size_t count,
                      const Palette& palette, ColorValue* dst)
{
    if (bitCount == 8) {
        for (std::size_t x = 0; x < count; ++x) {
            dst[x] = palette[src[x]];
        }
        return;
    }
    const unsigned perByte = 8U / static_cast<unsigned>(bitCount);
    const unsigned mask = (1U << bitCount) - 1U;
    for (std::size_t x = 0; x < count; ++x) {
        const unsigned byte = src[x / perByte];
        const unsigned shift = 8U - static_cast<unsigned>(bitCount) * (1U + x % perByte);
        dst[x] = palette[(byte >> shift) & mask];
    }
}

/// Blue, green, red bytes (and one ignored byte for 32 bits); a fixed stride lets the
/// compiler turn this into a vector shuffle.
template <std::size_t BytesPerPixel>
void DecodeBgrRow(const std::uint8_t* src, std::size_t count, ColorValue* dst)
{
    for (std::size_t x = 0; x < count; ++x) {
        const std::uint8_t* p = src + x * BytesPerPixel;
        dst[x] = Rgb(p[2], p[1], p[0]);
    }
}

void DecodeBitFieldsRow(const std::uint8_t* src, int bitCount, std::size_t count,
                        const BitFields& fields, ColorValue* dst)
{
    if (bitCount == 16) {
        for (std::size_t x = 0; x < count; ++x) {
            dst[x] = fields.Colour(ReadU16(src + 2 * x));
        }
    } else {
        for (std::size_t x = 0; x < count; ++x) {
            dst[x] = fields.Colour(ReadU32(src + 4 * x));
        }
    }
}

/// Run-length data: a count byte and a value byte, or an escape (0 followed by 0 end of line,
/// 1 end of bitmap, 2 delta, 3..255 an absolute run padded to 2 bytes). Runs are clipped at
/// the row's end; rows run bottom-up. Pixels never written keep palette entry 0.
void DecodeRle(std::span<const std::uint8_t> data, bool fourBit, const Palette& palette,
               lens::SpriteBitmap& picture)
{
    const std::size_t n = data.size();
    const std::int64_t w = picture.Width();
    const std::int32_t height = picture.Height();
    std::size_t i = 0;
    std::int64_t x = 0;
    std::int64_t row = 0;  // counted from the bottom
    ColorValue* line = picture.Row(height - 1);
    auto moveToRow = [&](std::int64_t r) {
        row = r;
        line = picture.Row(static_cast<std::int32_t>(height - 1 - r));
    };
    while (n - i >= 2) {
        const unsigned a = data[i];
        const unsigned b = data[i + 1];
        i += 2;
        if (a != 0) {
            const std::int64_t count = std::min<std::int64_t>(a, w - x);
            if (!fourBit) {
                std::fill_n(line + x, count, palette[b]);
            } else {
                const ColorValue colours[2] = {palette[b >> 4], palette[b & 0xFU]};
                for (std::int64_t k = 0; k < count; ++k) {
                    line[x + k] = colours[k & 1];
                }
            }
            x = std::min<std::int64_t>(x + a, w);
        } else if (b == 0) {
            if (row + 1 >= height) {
                return;
            }
            moveToRow(row + 1);
            x = 0;
        } else if (b == 1) {
            return;
        } else if (b == 2) {
            if (n - i < 2) {
                return;
            }
            const std::int64_t dy = data[i + 1];
            x = std::min<std::int64_t>(x + data[i], w);
            i += 2;
            if (row + dy >= height) {
                return;
            }
            moveToRow(row + dy);
        } else {
            const std::size_t runBytes = fourBit ? (b + 1) / 2 : b;
            const std::size_t presentBytes = std::min(runBytes, n - i);
            const std::int64_t present = fourBit ? std::min<std::int64_t>(b, 2 * presentBytes)
                                                 : static_cast<std::int64_t>(presentBytes);
            const std::int64_t count = std::min(present, w - x);
            const std::uint8_t* src = data.data() + i;
            if (!fourBit) {
                for (std::int64_t k = 0; k < count; ++k) {
                    line[x + k] = palette[src[k]];
                }
            } else {
                for (std::int64_t k = 0; k < count; ++k) {
                    line[x + k] = palette[k & 1 ? src[k / 2] & 0xFU : src[k / 2] >> 4];
                }
            }
            if (presentBytes < runBytes) {
                return;
            }
            x = std::min<std::int64_t>(x + b, w);
            i += runBytes + (runBytes & 1);
            i = std::min(i, n);
        }
    }
}

/// Where the colour table starts, and the bit-field masks: inside a header of 52 bytes or more,
/// else in the 12 bytes after it (the table then starts after them).
struct Masks {
    BitFields fields{Channel(0x7C00), Channel(0x03E0), Channel(0x001F)};  // 16-bit default
    std::uint64_t tableStart = 0;
};

Masks ReadMasks(std::span<const std::uint8_t> bytes, const Header& header)
{
    Masks masks;
    masks.tableStart = FileHeaderSize + header.size;
    if (header.compression != CompressionBitFields) {
        return masks;
    }
    const std::uint8_t* at = bytes.data() + FileHeaderSize + InfoHeaderSize;
    if (header.size < InfoHeaderWithMasksSize) {
        if (bytes.size() - masks.tableStart < 12) {
            FailStreamRead();
        }
        at = bytes.data() + masks.tableStart;
        masks.tableStart += 12;
    }
    const std::uint32_t red = ReadU32(at);
    const std::uint32_t green = ReadU32(at + 4);
    const std::uint32_t blue = ReadU32(at + 8);
    if (red == 0 || green == 0 || blue == 0) {
        FailInvalid();
    }
    masks.fields = BitFields{Channel(red), Channel(green), Channel(blue)};
    return masks;
}

/// The colour table and where the pixels start.
struct Table {
    Palette palette{};
    std::uint64_t pixelStart = 0;
};

Table ReadTable(std::span<const std::uint8_t> bytes, const Header& header,
                std::uint64_t tableStart)
{
    // The declared count of entries, or the full 2, 16 or 256 when none is given.
    const std::uint64_t fileSize = bytes.size();
    const bool paletted = header.bitCount <= 8;
    const std::uint64_t entrySize = header.core ? 3 : 4;
    const bool implicitCount = paletted && header.colorsUsed == 0;
    std::uint64_t tableCount = implicitCount ? (1U << header.bitCount) : header.colorsUsed;
    const std::uint64_t dataOffset = ReadU32(bytes.data() + 10);
    if (implicitCount && dataOffset >= tableStart &&
        dataOffset < tableStart + tableCount * entrySize) {
        // A writer that left out part of a table whose size the header does not state
        // points the pixel offset at the table's real end.
        tableCount = (dataOffset - tableStart) / entrySize;
    }
    const std::uint64_t tableEnd = tableStart + tableCount * entrySize;
    if (tableEnd > fileSize) {
        FailStreamRead();
    }
    Table table;
    if (paletted) {
        // A table longer than 2^bits entries holds nothing a pixel can reach.
        const std::uint64_t used = std::min<std::uint64_t>(tableCount, 1U << header.bitCount);
        for (std::uint64_t k = 0; k < used; ++k) {
            const std::uint8_t* e = bytes.data() + tableStart + k * entrySize;
            table.palette[k] = Rgb(e[2], e[1], e[0]);
        }
    }
    // Pixels start at the header's offset when it leaves the table intact and lies inside
    // the file (writers may leave a gap after the table); otherwise right after the table.
    table.pixelStart = dataOffset >= tableEnd && dataOffset < fileSize ? dataOffset : tableEnd;
    return table;
}

/// Uncompressed and bit-field rows; a row cut short by the data's end keeps its whole pixels,
/// and the rows after it keep the fill value.
void DecodeRows(std::span<const std::uint8_t> data, const Header& header, const Palette& palette,
                const BitFields& fields, lens::SpriteBitmap& picture)
{
    const std::size_t w = static_cast<std::size_t>(header.width);
    const std::size_t h = static_cast<std::size_t>(header.height);
    const std::size_t bits = header.bitCount;
    const std::size_t stride = (w * bits + 31) / 32 * 4;
    const bool paletted = bits <= 8;
    const bool plainBgr32 = bits == 32 && header.compression == CompressionRgb;
    for (std::size_t r = 0; r < h; ++r) {
        const std::size_t offset = r * stride;
        if (offset >= data.size()) {
            break;
        }
        const std::size_t available = std::min(stride, data.size() - offset);
        const std::size_t count = std::min(w, available * 8 / bits);
        const std::uint8_t* src = data.data() + offset;
        ColorValue* dst = picture.Row(static_cast<std::int32_t>(header.topDown ? r : h - 1 - r));
        if (paletted) {
            DecodePaletteRow(src, header.bitCount, count, palette, dst);
        } else if (bits == 24) {
            DecodeBgrRow<3>(src, count, dst);
        } else if (plainBgr32) {
            DecodeBgrRow<4>(src, count, dst);
        } else {
            DecodeBitFieldsRow(src, header.bitCount, count, fields, dst);
        }
    }
}

/// The picture's storage, filled with the value every pixel has until its row is decoded.
lens::SpriteBitmap NewPicture(const Header& header, ColorValue fill)
{
    try {
        return lens::SpriteBitmap(header.width, header.height, fill);
    } catch (const std::bad_alloc&) {
        FailOutOfMemory();  // within the maximum, but the system has no room for it now
    }
}

}  // namespace

lens::SpriteBitmap DecodeBitmap(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return {};
    }
    if (bytes.size() < FileHeaderSize) {
        FailStreamRead();
    }
    if (bytes[0] != 'B' || bytes[1] != 'M') {
        FailInvalid();
    }
    const Header header = ReadHeader(bytes);
    const Masks masks = ReadMasks(bytes, header);
    const Table table = ReadTable(bytes, header, masks.tableStart);
    const std::span<const std::uint8_t> data = bytes.subspan(table.pixelStart);
    // Rows are decoded straight into the picture's own storage.
    lens::SpriteBitmap picture = NewPicture(header, header.bitCount <= 8 ? table.palette[0] : 0);
    if (header.compression == CompressionRle8 || header.compression == CompressionRle4) {
        DecodeRle(data, header.compression == CompressionRle4, table.palette, picture);
    } else {
        DecodeRows(data, header, table.palette, masks.fields, picture);
    }
    return picture;
}

}  // namespace bitmap
