// Hand-made files for what the suite does not show: the exact error texts, hostile headers,
// truncation, the pixel offset, and the pixel values of every depth.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bmp_test_support.h"

// Every allocation of the test program passes through here, so a test can see the largest
// block requested while a hostile header is refused.
namespace {
// Highest size requested since the last reset to 0. It is atomic because operator new can be
// called from several threads at once.
std::atomic<std::size_t> largestAllocation{0};

// Shared by the scalar and array forms of operator new. The size is recorded before malloc runs,
// so a huge request shows up in the mark even when the system refuses it.
void* Allocate(std::size_t size)
{
    std::size_t seen = largestAllocation.load();
    // A failed exchange reloads `seen` with the current mark, so the loop ends once this size is
    // stored or another thread has stored one at least as large. The weak form may also fail for
    // no reason, which only costs another turn.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    // malloc(0) may return null, which would be mistaken for exhausted memory here, while operator
    // new has to return a non-null pointer even for size 0. Asking for 1 byte avoids that.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace

// These replacements hold for the whole test program, not just this source. Since the blocks come
// from malloc, the delete forms below have to release them with free.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms are replaced as well, because the compiler may call them where it knows the
// size; free has no use for the size.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using bitmap_test::BmpFields;
using bitmap_test::BuildBmp;
using bitmap_test::Bytes;
using bitmap_test::ColorTable;
using bitmap_test::Invalid;
using bitmap_test::StreamRead;
using bitmap_test::TestName;
using bitmap_test::TooLarge;
using lens::ColorValue;

/// The message DecodeBitmap raises for `bytes`, or "" when it decodes them.
std::string ErrorOf(const Bytes& bytes)
{
    // Only LoadError becomes text. Another exception type, such as std::bad_alloc, leaves this
    // function and fails the calling test.
    try {
        bitmap::DecodeBitmap(bytes);
        // A file that decodes by mistake gives "", which then fails the comparison with the
        // expected message.
        return "";
    } catch (const bitmap::LoadError& e) {
        return e.what();
    }
}

// For files that must decode: a LoadError is not caught here, so it ends the test as a failure.
lens::SpriteBitmap Decode(const Bytes& bytes)
{
    return bitmap::DecodeBitmap(bytes);
}

// ---- Sizes and error texts.

TEST(DecodeBitmap, EmptyInputIsAnEmptyPicture)
{
    // Zero bytes count as a picture of 0 x 0, while a single byte is already an error, as the next
    // test shows.
    const lens::SpriteBitmap picture = Decode({});
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
}

TEST(DecodeBitmap, OneToThirteenBytesAreAStreamReadError)
{
    // Prefixes of a well-formed file are used, so the length is the only thing wrong with them.
    const Bytes whole = BuildBmp({});
    for (std::size_t size = 1; size <= 13; ++size) {
        EXPECT_EQ(ErrorOf(Bytes(whole.begin(), whole.begin() + size)), StreamRead) << size;
    }
    // Thirteen zero bytes do not start with "BM" either, yet the length error is the one expected:
    // the length is judged before the signature.
    EXPECT_EQ(ErrorOf(Bytes(13, 0)), StreamRead);  // too short to tell what it is
}

TEST(DecodeBitmap, FileEndingInsideTheHeaderIsAStreamReadError)
{
    for (const std::uint32_t headerSize : {12U, 40U, 124U}) {
        const Bytes whole = BuildBmp({.headerSize = headerSize, .bitCount = 24});
        // The file header takes 14 bytes. Size 14 stops right after it, 17 stops inside the 4-byte
        // header size field, and 13 + headerSize is one byte short of the complete headers: 53
        // instead of 54 for a 40-byte header.
        for (const std::size_t size : {std::size_t{14}, std::size_t{17}, std::size_t{13} + headerSize}) {
            EXPECT_EQ(ErrorOf(Bytes(whole.begin(), whole.begin() + size)), StreamRead)
                << headerSize << " " << size;
        }
    }
}

TEST(DecodeBitmap, SignatureOtherThanBmIsNotValid)
{
    // "\0\0" is an array of three chars, so reading its first two is in bounds. "bm" shows that
    // case matters, and "MB" that the order does.
    for (const char* signature : {"BA", "MB", "bm", "\0\0"}) {
        Bytes bytes = BuildBmp({});
        bytes[0] = static_cast<std::uint8_t>(signature[0]);
        bytes[1] = static_cast<std::uint8_t>(signature[1]);
        EXPECT_EQ(ErrorOf(bytes), Invalid) << signature;
    }
}

// One refused file. Fields not named in a row keep the defaults of BmpFields, so a row departs
// from an ordinary file only in what it sets.
struct RefusedCase {
    const char* name;
    BmpFields fields;
    std::string message;
};

// The pixel data 0, 1 is the end-of-bitmap escape, a complete run-length stream. With a negative
// height, the direction of the rows is therefore the only reason to refuse the file.
BmpFields Rle8(std::int32_t height)
{
    return {.width = 2, .height = height, .bitCount = 8, .compression = 1,
            .table = ColorTable({0}), .pixels = {0, 1}};
}

// The expected message also tells which check must win. INT32_MIN has no positive counterpart in
// 32 bits and must be Invalid, not TooLarge. The negative height past the maximum shows that the
// limit applies to the magnitude. For "implicit table cut short", 4 bits imply 16 entries of 4
// bytes, 64 in all, but 12 are there. For "core table cut short", 1 bit implies 2 entries of 3
// bytes, 6 in all, but 4 are there. The huge colour counts need a size computed without 32-bit
// overflow: 0xFFFFFFFF * 4 would wrap.
const RefusedCase RefusedCases[] = {
    {"zero planes", {.planes = 0}, Invalid},
    {"two planes", {.planes = 2}, Invalid},
    {"header size 0", {.headerSize = 0, .pixels = Bytes(40, 0)}, Invalid},
    {"header size 16", {.headerSize = 16}, Invalid},
    {"header size 39", {.headerSize = 39}, Invalid},
    {"bit count 0", {.bitCount = 0}, Invalid},
    {"bit count 2", {.bitCount = 2}, Invalid},
    {"bit count 7", {.bitCount = 7}, Invalid},
    {"bit count 64", {.bitCount = 64}, Invalid},
    {"compression 4", {.compression = 4}, Invalid},
    {"compression 6", {.bitCount = 32, .compression = 6, .masks = {0xFF0000, 0xFF00, 0xFF, 0}},
     Invalid},
    {"RLE8 with 4 bits", {.bitCount = 4, .compression = 1}, Invalid},
    {"RLE4 with 8 bits", {.bitCount = 8, .compression = 2}, Invalid},
    {"RLE8 top-down", Rle8(-1), Invalid},
    {"bit-fields with 24 bits", {.compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}}, Invalid},
    {"bit-fields with 8 bits", {.bitCount = 8, .compression = 3, .masks = {0xE0, 0x1C, 0x3}},
     Invalid},
    {"zero red mask", {.bitCount = 16, .compression = 3, .masks = {0, 0x3E0, 0x1F}}, Invalid},
    {"zero blue mask", {.bitCount = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0}},
     Invalid},
    {"all masks zero", {.bitCount = 16, .compression = 3, .masks = {0, 0, 0}}, Invalid},
    {"width 0", {.width = 0}, Invalid},
    {"negative width", {.width = -5}, Invalid},
    {"height 0", {.height = 0}, Invalid},
    {"height INT32_MIN", {.height = INT32_MIN}, Invalid},
    {"core header width 0", {.headerSize = 12, .width = 0}, Invalid},
    {"width past the maximum", {.width = bitmap::MaxBitmapSide + 1}, TooLarge},
    {"height past the maximum", {.height = -(bitmap::MaxBitmapSide + 1)}, TooLarge},
    {"width 0x7FFFFFFF", {.width = 0x7FFFFFFF, .height = 0x7FFFFFFF}, TooLarge},
    {"too many pixels in all", {.width = bitmap::MaxBitmapSide, .height = 2049}, TooLarge},
    {"core header 65535 square", {.headerSize = 12, .width = 65535, .height = 65535},
     TooLarge},
    {"colour count 0x7FFFFFFF", {.bitCount = 8, .colorsUsed = 0x7FFFFFFF}, StreamRead},
    {"colour count 0xFFFFFFFF for 24 bits", {.colorsUsed = 0xFFFFFFFF}, StreamRead},
    {"table cut short", {.bitCount = 8, .colorsUsed = 4, .table = ColorTable({1, 2, 3})},
     StreamRead},
    {"implicit table cut short",
     {.bitCount = 4, .table = ColorTable({1, 2, 3}), .dataOffset = 14 + 40 + 64}, StreamRead},
    {"core table cut short",
     {.headerSize = 12, .bitCount = 1, .table = {1, 2, 3, 4}, .dataOffset = 14 + 12 + 6},
     StreamRead},
    {"masks cut short", {.bitCount = 16, .compression = 3, .masks = {0x7C00, 0x3E0}},
     StreamRead},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusedCase. Without it, a failure would print the raw bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

// The fixture holds nothing; it only ties the parameter type to the tests named Refused.
class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, WithItsMessageAndWithoutAllocatingThePicture)
{
    // The file is built before the mark is reset, so the allocations of BuildBmp do not count
    // against the decoder.
    const Bytes bytes = BuildBmp(GetParam().fields);
    largestAllocation = 0;
    // The message is stored first and compared later, so that little besides the decoder runs
    // between the reset and the reading of the mark.
    const std::string message = ErrorOf(bytes);
    EXPECT_EQ(message, GetParam().message);
    // The bound leaves room for small blocks such as the exception text, but not for a block sized
    // from a huge width, height or colour count.
    EXPECT_LT(largestAllocation.load(), std::size_t{4096});
}

// GoogleTest does not accept spaces or hyphens in a parameter name, so the free text of a row goes
// through TestName first. The resulting names must differ from one another within the suite.
INSTANTIATE_TEST_SUITE_P(DecodeBitmap, Refused, ::testing::ValuesIn(RefusedCases),
                         [](const auto& info) { return TestName(info.param.name); });

TEST(DecodeBitmap, OutOfMemoryTextIsTheSystemsOwn)
{
    // The number and its text come from the system (12, "Cannot allocate memory" on Linux).
    EXPECT_EQ(TooLarge, "System Error.  Code: " + std::to_string(ENOMEM) + ".\n" +
                             std::strerror(ENOMEM));
}

// Calls the check directly with 64-bit sizes, so pictures at the very limit are covered without
// allocating them.
TEST(WithinMaximum, AcceptsUpToTheLargestPictureAndNoMore)
{
    // Every reader asks this before it allocates; the limits themselves are allowed.
    constexpr std::int64_t side = bitmap::MaxBitmapSide;
    constexpr std::int64_t pixels = bitmap::MaxBitmapPixels;
    // The first half makes pixels / side exact, so the first case has precisely the maximum count.
    // The second half keeps pixels / side + 1 within the side limit, so the "one row more" case
    // can fail only on the pixel count.
    static_assert(pixels % side == 0 && pixels / side < side);
    struct Case {
        std::int64_t width, height;
        bool within;
    };
    // In the 8192 case the quotient may be rounded down, which still fits; one row more passes the
    // count whatever the remainder was. The cases with side + 1 and a single row or column fail on
    // the side alone.
    const Case cases[] = {
        {side, pixels / side, true},       // the largest count, on the widest rows
        {pixels / side, side, true},       // and on the tallest columns
        {8192, pixels / 8192, true},
        {side, pixels / side + 1, false},  // one row more
        {8192, pixels / 8192 + 1, false},
        {side, 1, true},
        {side + 1, 1, false},
        {1, side + 1, false},
        {1, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitmap::WithinMaximum(c.width, c.height), c.within)
            << c.width << " x " << c.height;
    }
}

TEST(DecodeBitmap, LargestSideIsAccepted)
{
    // The limit itself is allowed; RefusedCases holds the value one past it.
    const lens::SpriteBitmap wide = Decode(BuildBmp({.width = bitmap::MaxBitmapSide}));
    EXPECT_EQ(wide.Width(), bitmap::MaxBitmapSide);
    // A negative height means top-down rows. Height() reports the magnitude, so the expected value
    // is positive.
    const lens::SpriteBitmap tall = Decode(BuildBmp({.height = -bitmap::MaxBitmapSide}));
    EXPECT_EQ(tall.Height(), bitmap::MaxBitmapSide);
}

// ---- Pixel values.

/// Rows of `bytes`-wide raw data, each padded to 4 bytes.
Bytes Rows(const std::vector<Bytes>& rows)
{
    Bytes out;
    for (const Bytes& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        // The output length is a multiple of 4 before a row is added, so rounding up the total
        // pads exactly that row: 6 bytes grow to 8, 3 grow to 4, and 4 stay 4.
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

// Copies one row, y = 0 being the top. Comparing the result with a list also checks the width,
// since vectors of different lengths are unequal.
std::vector<ColorValue> Row(const lens::SpriteBitmap& picture, int y)
{
    std::vector<ColorValue> row;
    for (int x = 0; x < picture.Width(); ++x) {
        row.push_back(picture.Pixel(x, y));
    }
    return row;
}

using Colors = std::vector<ColorValue>;

TEST(DecodeBitmap, PalettedDepthsPackPixelsFromTheHighBits)
{
    // Shared by the 4-bit and 8-bit pictures below. The five entries differ, so a wrong index
    // gives a wrong colour.
    const Bytes table = ColorTable({0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456});
    // 1 bit: 10 pixels 1011 0010 01.
    const auto one = Decode(BuildBmp({.width = 10, .bitCount = 1, .colorsUsed = 2,
                                      .table = ColorTable({0x111111, 0x222222}),
                                      .pixels = Rows({{0xB2, 0x40}})}));
    // 0xB2 is 1011 0010 and 0x40 is 0100 0000. The first eight pixels come from the first byte,
    // the last two from the top bits 01 of the second; its other six bits are unused.
    EXPECT_EQ(Row(one, 0), (Colors{0x222222, 0x111111, 0x222222, 0x222222, 0x111111, 0x111111,
                                   0x222222, 0x111111, 0x111111, 0x222222}));
    // 4 bits: 3 pixels 1 2 4.
    const auto four = Decode(BuildBmp({.width = 3, .bitCount = 4, .colorsUsed = 5,
                                       .table = table, .pixels = Rows({{0x12, 0x40}})}));
    // The high nibble comes first: 0x12 gives indices 1 and 2, and 0x40 gives 4. The low nibble of
    // the second byte belongs to no pixel, as the width is odd.
    EXPECT_EQ(Row(four, 0), (Colors{0x0000FF, 0x00FF00, 0x123456}));
    // 8 bits.
    const auto eight = Decode(BuildBmp({.width = 3, .bitCount = 8, .colorsUsed = 5,
                                        .table = table, .pixels = Rows({{3, 0, 4}})}));
    EXPECT_EQ(Row(eight, 0), (Colors{0xFF0000, 0x000000, 0x123456}));
}

TEST(DecodeBitmap, IndexPastTheTableReadsBlack)
{
    const auto picture = Decode(BuildBmp({.width = 4, .bitCount = 8, .colorsUsed = 2,
                                          .table = ColorTable({0x0000FF, 0xFFFFFF}),
                                          .pixels = Rows({{1, 2, 255, 0}})}));
    // Index 2 is the first one past the two entries and 255 the largest a byte can hold. Entry 0
    // is deliberately not black, so a decoder falling back to entry 0 would be noticed.
    EXPECT_EQ(Row(picture, 0), (Colors{0xFFFFFF, 0, 0, 0x0000FF}));
}

TEST(DecodeBitmap, CoreHeaderHasThreeByteEntriesAndAFullTable)
{
    // The second argument of ColorTable is the entry size in bytes. No colour count is given: 1
    // bit per pixel implies two entries, 6 bytes. The byte 0x40 starts with bits 01, hence indices
    // 0 and 1.
    const auto picture =
        Decode(BuildBmp({.headerSize = 12, .width = 2, .bitCount = 1,
                         .table = ColorTable({0x0000FF, 0x00FF00}, 3), .pixels = Rows({{0x40}})}));
    EXPECT_EQ(Row(picture, 0), (Colors{0x0000FF, 0x00FF00}));
}

TEST(DecodeBitmap, DirectColourBytesAreBlueGreenRed)
{
    const auto rgb24 = Decode(BuildBmp({.width = 2, .bitCount = 24,
                                        .pixels = Rows({{0x01, 0x02, 0x03, 0xFF, 0x80, 0x00}})}));
    // A ColorValue holds blue in bits 16 to 23, green in 8 to 15 and red in 0 to 7. The file bytes
    // 01 02 03 are blue, green, red, so they read as 0x010203.
    EXPECT_EQ(Row(rgb24, 0), (Colors{0x010203, 0xFF8000}));
    // The top byte of a 32-bit pixel is ignored.
    const auto rgb32 = Decode(BuildBmp({.width = 2, .bitCount = 32,
                                        .pixels = Rows({{0x01, 0x02, 0x03, 0xFF,
                                                         0xAA, 0xBB, 0xCC, 0x7F}})}));
    // The fourth bytes 0xFF and 0x7F leave no trace in the results.
    EXPECT_EQ(Row(rgb32, 0), (Colors{0x010203, 0xAABBCC}));
}

TEST(DecodeBitmap, TheSharedWritersPicturesDecodeToTheirPixels)
{
    // Three pixels a row, so 24-bit rows carry padding and 32-bit rows do not.
    const Colors top = {0x010203, 0xFFFFFF, 0x000000};
    const Colors bottom = {0xA0B0C0, 0x7F0080, 0x00FF00};
    // EncodeBmp is given the pixels with the top row first, the same order in which the decoded
    // rows are checked below.
    Colors pixels = top;
    pixels.insert(pixels.end(), bottom.begin(), bottom.end());
    for (const std::uint16_t bitCount : {24, 32}) {
        // At 24 bits a row is 9 bytes padded to 12; at 32 bits it is 12 with no padding. A decoder
        // that ignored the padding would shift the second row it reads.
        const auto picture = Decode(test_support::EncodeBmp(3, 2, pixels, bitCount));
        // Fatal, because the lines below read rows 0 and 1 and must not do so on a smaller
        // picture.
        ASSERT_EQ(picture.Height(), 2) << bitCount;
        EXPECT_EQ(Row(picture, 0), top) << bitCount;
        EXPECT_EQ(Row(picture, 1), bottom) << bitCount;
    }
}

struct BitFieldCase {
    const char* name;
    std::uint16_t bitCount;
    std::vector<std::uint32_t> masks;  // empty: no bit-fields, the depth's default
    // The pixel as a number; the test writes its low byte first.
    std::uint32_t pixel;
    // Red is in the low byte here, whatever place the masks give it in the file.
    ColorValue expected;
};

// A channel of fewer than 8 bits is shifted to the top and its own high bits fill the gap once.
// Five-bit 16 gives (16 << 3) | (16 >> 2) = 132, and six-bit 33 gives (33 << 2) | (33 >> 4) = 134,
// or 0x86. One round is not enough for very narrow channels: 2-bit 3 gives 0xC0 | 0x30 = 0xF0, and
// 1-bit 1 gives 0x80 | 0x40 = 0xC0. Wider channels lose their low bits: 10-bit 0x200 gives 0x80,
// and 3 gives 0. In the last row the red mask lies above the 16 bits of the pixel, so red is 0.
const BitFieldCase BitFieldCases[] = {
    {"555 white", 16, {}, 0x7FFF, 0xFFFFFF},
    {"555 top bit ignored", 16, {}, 0xFFFF, 0xFFFFFF},
    {"555 replicated", 16, {}, (1 << 10) | (16 << 5) | 3, 0x188408},  // 8, 132, 24
    {"565 white", 16, {0xF800, 0x07E0, 0x001F}, 0xFFFF, 0xFFFFFF},
    {"565 six-bit green", 16, {0xF800, 0x07E0, 0x001F}, 33 << 5, 0x008600},
    {"444 replicated", 16, {0x0F00, 0x00F0, 0x000F}, 0x0A5F, 0xFF55AA},
    {"231 widened once", 16, {0x0030, 0x000E, 0x0001}, 0x003F, 0xC0FCF0},
    {"32-bit swapped order", 32, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0x00112233, 0x112233},
    {"32-bit high masks", 32, {0xFF000000, 0x00FF0000, 0x0000FF00}, 0x112233FF, 0x332211},
    {"10-bit keeps top 8", 32, {0x3FF00000, 0x000FFC00, 0x000003FF},
     (0x3FFU << 20) | (0x200U << 10) | 0x003U, 0x0080FF},
    {"masks beyond 16 bits", 16, {0xFF0000, 0x00FF00, 0x0000FF}, 0xFFFF, 0xFFFF00},
};

void PrintTo(const BitFieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class BitFields : public ::testing::TestWithParam<BitFieldCase> {};

TEST_P(BitFields, ChannelsKeepTopBitsOrReplicate)
{
    const BitFieldCase& c = GetParam();
    Bytes pixel;
    for (int k = 0; k < c.bitCount / 8; ++k) {
        // Least significant byte first, as the format stores numbers: the 16-bit pixel 0x0A5F
        // becomes 5F 0A.
        pixel.push_back(static_cast<std::uint8_t>(c.pixel >> (8 * k)));
    }
    // 3 announces bit-fields with explicit masks, while 0 lets the decoder use the default layout
    // of the depth.
    const std::uint32_t compression = c.masks.empty() ? 0 : 3;
    // Three masks after the first 40 bytes need a header of 52, so 56 has room for them and 40 and
    // 44 do not. The pixel must come out the same each time.
    for (const std::uint32_t headerSize : {40U, 44U, 56U}) {  // masks after or inside
        const auto picture =
            Decode(BuildBmp({.headerSize = headerSize, .bitCount = c.bitCount,
                             .compression = compression, .masks = c.masks,
                             .pixels = Rows({pixel})}));
        EXPECT_EQ(picture.Pixel(0, 0), c.expected) << std::hex << picture.Pixel(0, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(DecodeBitmap, BitFields, ::testing::ValuesIn(BitFieldCases),
                         [](const auto& info) { return TestName(info.param.name); });

TEST(DecodeBitmap, RowsRunBottomUpUnlessTheHeightIsNegative)
{
    // Every row is padded to 4 bytes. The first byte of a pixel is blue, so the rows read
    // 0x010000, 0x020000 and 0x030000 in file order.
    const Bytes rows = Rows({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});  // 24-bit, one pixel a row
    const auto bottomUp = Decode(BuildBmp({.height = 3, .pixels = rows}));
    // The first row in the file is the bottom one, so it appears at y = 2.
    EXPECT_EQ((Colors{bottomUp.Pixel(0, 0), bottomUp.Pixel(0, 1), bottomUp.Pixel(0, 2)}),
              (Colors{0x030000, 0x020000, 0x010000}));
    // The same bytes with a negative height: now the first row in the file is at y = 0.
    const auto topDown = Decode(BuildBmp({.height = -3, .pixels = rows}));
    EXPECT_EQ(topDown.Height(), 3);
    EXPECT_EQ((Colors{topDown.Pixel(0, 0), topDown.Pixel(0, 1), topDown.Pixel(0, 2)}),
              (Colors{0x010000, 0x020000, 0x030000}));
}

TEST(DecodeBitmap, TruncatedPixelsKeepWhatIsThere)
{
    // Bottom row whole, the next row one pixel and a stray byte, the top row missing.
    const auto paletted =
        Decode(BuildBmp({.width = 2, .height = 3, .bitCount = 8, .colorsUsed = 3,
                         .table = ColorTable({0x0000AA, 0x0000BB, 0x0000CC}),
                         .pixels = {1, 2, 0, 0, 2}}));
    // The first four bytes are the bottom row: indices 1 and 2, then two bytes of padding.
    EXPECT_EQ(Row(paletted, 2), (Colors{0x0000BB, 0x0000CC}));
    // The fifth byte, index 2, is the left pixel of the middle row. The right one is missing and
    // reads as palette entry 0, which is 0x0000AA and not black.
    EXPECT_EQ(Row(paletted, 1), (Colors{0x0000CC, 0x0000AA}));
    EXPECT_EQ(Row(paletted, 0), (Colors{0x0000AA, 0x0000AA}));
    const auto direct = Decode(BuildBmp({.width = 2, .height = 2,
                                         .pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8}}));
    // Six colour bytes and two of padding make the bottom row complete.
    EXPECT_EQ(Row(direct, 1), (Colors{0x010203, 0x040506}));
    // Without a palette a missing pixel is black.
    EXPECT_EQ(Row(direct, 0), (Colors{0, 0}));  // 2 bytes are not a pixel
}

// ---- Where the pixels start.

TEST(DecodeBitmap, PixelsStartAtTheOffsetPastAGap)
{
    // The pixels begin at 14 + 40 + 8 + 7 = 69. The gap is filled with 1, a valid index, so a
    // decoder starting right after the table would show entry 1 twice instead of entries 0 and 1.
    const auto picture = Decode(BuildBmp({.width = 2, .bitCount = 8, .colorsUsed = 2,
                                          .table = ColorTable({0x0000FF, 0x00FF00}),
                                          .gap = Bytes(7, 1), .pixels = Rows({{0, 1}})}));
    EXPECT_EQ(Row(picture, 0), (Colors{0x0000FF, 0x00FF00}));
}

TEST(DecodeBitmap, OffsetInsideTheTableOrPastTheFileReadsRightAfterTheTable)
{
    // The pixels 1, 0 follow the table directly, at 14 + 40 + 8 = 62, which is where the decoder
    // has to fall back to.
    const BmpFields fields{.width = 2, .bitCount = 8, .colorsUsed = 2,
                       .table = ColorTable({0x0000FF, 0x00FF00}), .pixels = Rows({{1, 0}})};
    const std::uint32_t tableStart = 14 + 40;
    // In turn: no offset, inside the file header, at the table's first byte (54), at its second
    // entry (58), and far past the end of the file.
    for (const std::uint32_t offset : {0U, 10U, tableStart, tableStart + 4, 100000U}) {
        BmpFields bad = fields;
        bad.dataOffset = offset;
        EXPECT_EQ(Row(Decode(BuildBmp(bad)), 0), (Colors{0x00FF00, 0x0000FF})) << offset;
    }
}

TEST(DecodeBitmap, OffsetMarksTheEndOfATableWhoseSizeIsNotStated)
{
    // A core header with two of its 256 entries; the offset points past them.
    const auto core = Decode(BuildBmp({.headerSize = 12, .width = 3, .bitCount = 8,
                                       .table = ColorTable({0x0000FF, 0x00FF00}, 3),
                                       .pixels = Rows({{1, 0, 7}})}));
    // The offset is 14 + 12 + 6 = 32, which leaves room for two entries of 3 bytes. Insisting on
    // 256 entries would need 768 bytes and run past the file. Index 7 is beyond the two entries
    // and reads black.
    EXPECT_EQ(Row(core, 0), (Colors{0x00FF00, 0x0000FF, 0}));
}

TEST(DecodeBitmap, TableOfADirectColourPictureIsSkipped)
{
    const auto picture = Decode(BuildBmp({.width = 1, .colorsUsed = 3,
                                          .table = ColorTable({1, 2, 3}),
                                          .pixels = Rows({{0x10, 0x20, 0x30}})}));
    // The three entries take 12 bytes between the header and the pixel; they must be passed over
    // and not read as colours.
    EXPECT_EQ(picture.Pixel(0, 0), 0x102030);
}

TEST(DecodeBitmap, ColourCountPast256IsSkippedBeyondTheIndexRange)
{
    // An 8-bit index ends at 255, so the last 44 of the 300 entries, 176 bytes, cannot be reached
    // but still have to be passed over to find the pixels. Index 255 checks the last usable entry.
    Colors colors(300, 0x00FF00);
    colors[0] = 0x0000FF;
    const auto picture = Decode(BuildBmp({.width = 2, .bitCount = 8, .colorsUsed = 300,
                                          .table = ColorTable(colors),
                                          .pixels = Rows({{0, 255}})}));
    EXPECT_EQ(Row(picture, 0), (Colors{0x0000FF, 0x00FF00}));
}

// ---- Run-length pixels.

/// A run-length picture, 4 wide and 3 high, palette entry n = n * 0x10.
lens::SpriteBitmap DecodeRle(bool fourBit, const Bytes& data, std::int32_t width = 4)
{
    // Sixteen entries cover every nibble, so a 4-bit run cannot point past the table. Entry 0 is
    // black, which is why untouched pixels show as 0 in the cases below.
    Colors colors;
    for (int k = 0; k < 16; ++k) {
        colors.push_back(k * 0x10);
    }
    // Compression 2 goes with 4 bits and 1 with 8 bits; other pairings are refused, as
    // RefusedCases shows.
    return Decode(BuildBmp({.width = width, .height = 3,
                            .bitCount = static_cast<std::uint16_t>(fourBit ? 4 : 8),
                            .compression = fourBit ? 2U : 1U, .colorsUsed = 16,
                            .table = ColorTable(colors), .pixels = data}));
}

/// Rows from the top.
std::vector<Colors> AllRows(const lens::SpriteBitmap& picture)
{
    std::vector<Colors> rows;
    for (int y = 0; y < picture.Height(); ++y) {
        rows.push_back(Row(picture, y));
    }
    return rows;
}

struct RleCase {
    const char* name;
    bool fourBit;
    // Pairs of count and value. A count of 0 is an escape: 0 ends the line, 1 ends the bitmap, 2
    // moves by the two bytes that follow (right, up), and 3 or more is an absolute run of that
    // many pixels, padded to an even number of bytes.
    Bytes data;
    // The data starts at the bottom row, so what it writes first is in the last list here.
    std::vector<Colors> expected;  // rows from the top
};

// In the delta case the position goes from (0, bottom) to column 1 of the middle row, where 0x90
// is written and the column becomes 2. The second delta moves up only, so 0x80 lands in column 2
// of the top row. In the clipped absolute run, four of five pixels fit, yet the fifth and the pad
// 0xEE must be consumed, or the next escape would be read out of step. RLE4 absolute runs pad by
// bytes: 3 pixels take 2 bytes and no pad, 5 take 3 bytes and one pad.
const RleCase RleCases[] = {
    {"encoded runs and end of line", false, {2, 1, 2, 2, 0, 0, 1, 3, 0, 1},
     {{0, 0, 0, 0}, {0x30, 0, 0, 0}, {0x10, 0x10, 0x20, 0x20}}},
    {"encoded run clipped at the row's end", false, {9, 5, 0, 0, 1, 6},
     {{0, 0, 0, 0}, {0x60, 0, 0, 0}, {0x50, 0x50, 0x50, 0x50}}},
    {"absolute run clipped but consumed with its padding", false,
     {0, 5, 1, 2, 3, 4, 5, 0xEE, 0, 0, 1, 7},
     {{0, 0, 0, 0}, {0x70, 0, 0, 0}, {0x10, 0x20, 0x30, 0x40}}},
    {"delta moves right and up", false, {0, 2, 1, 1, 1, 9, 0, 2, 0, 1, 1, 8},
     {{0, 0, 0x80, 0}, {0, 0x90, 0, 0}, {0, 0, 0, 0}}},
    {"end of bitmap stops", false, {1, 1, 0, 1, 4, 4}, {{0, 0, 0, 0}, {0, 0, 0, 0},
                                                       {0x10, 0, 0, 0}}},
    {"data ending inside an absolute run", false, {0, 4, 1, 2},
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0x10, 0x20, 0, 0}}},
    {"end of line past the last row stops", false,
     {1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4},
     {{0x30, 0, 0, 0}, {0x20, 0, 0, 0}, {0x10, 0, 0, 0}}},
    {"delta past the last row stops", false, {0, 2, 0, 3, 1, 5}, {{0, 0, 0, 0}, {0, 0, 0, 0},
                                                                  {0, 0, 0, 0}}},
    {"delta cut short", false, {1, 1, 0, 2, 1}, {{0, 0, 0, 0}, {0, 0, 0, 0},
                                                 {0x10, 0, 0, 0}}},
    {"RLE4 encoded run alternates nibbles", true, {3, 0x12, 0, 0, 9, 0x34},
     {{0, 0, 0, 0}, {0x30, 0x40, 0x30, 0x40}, {0x10, 0x20, 0x10, 0}}},
    {"RLE4 absolute run of 3 takes 2 bytes", true, {0, 3, 0x56, 0x70, 0, 0, 1, 0x90},
     {{0, 0, 0, 0}, {0x90, 0, 0, 0}, {0x50, 0x60, 0x70, 0}}},
    {"RLE4 absolute run of 5 takes 3 bytes and a pad", true,
     {0, 5, 0x12, 0x34, 0x5F, 0xEE, 0, 0, 1, 0x30},
     {{0, 0, 0, 0}, {0x30, 0, 0, 0}, {0x10, 0x20, 0x30, 0x40}}},
};

void PrintTo(const RleCase& c, std::ostream* os)
{
    *os << c.name;
}

class Rle : public ::testing::TestWithParam<RleCase> {};

TEST_P(Rle, FollowsItsEscapesAndClipsAtTheRowEnd)
{
    // Whole pictures are compared, so a pixel written outside its run, for example wrapped onto
    // the next row, fails the case too.
    EXPECT_EQ(AllRows(DecodeRle(GetParam().fourBit, GetParam().data)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(DecodeBitmap, Rle, ::testing::ValuesIn(RleCases),
                         [](const auto& info) { return TestName(info.param.name); });

TEST(DecodeBitmap, RunLengthPixelsNeverWrittenArePaletteEntryZero)
{
    // Entry 0 is not black here, unlike in DecodeRle, so filling with entry 0 can be told apart
    // from leaving zeros.
    Colors colors = {0x0000FF, 0x00FF00};
    const auto picture = Decode(BuildBmp({.width = 3, .height = 2, .bitCount = 8,
                                          .compression = 1, .colorsUsed = 2,
                                          .table = ColorTable(colors), .pixels = {1, 1, 0, 1}}));
    // One pixel of entry 1 is written at the bottom left, then the bitmap ends; the other five are
    // the fill.
    EXPECT_EQ(AllRows(picture), (std::vector<Colors>{{0x0000FF, 0x0000FF, 0x0000FF},
                                                     {0x00FF00, 0x0000FF, 0x0000FF}}));
}

}  // namespace
