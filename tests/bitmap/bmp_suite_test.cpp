// The public BMP suite (copied under data/): good files against their reference renderings,
// questionable files decoded sensibly or refused for a stated reason, bad files refused or
// decoded without harm.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bmp_test_support.h"

namespace {

using bitmap_test::DataPath;
using bitmap_test::Invalid;
using bitmap_test::ReadBytes;
using bitmap_test::Reference;
using bitmap_test::StreamRead;
using bitmap_test::TestName;
using bitmap_test::TooLarge;

// Stands for success in the same string that otherwise carries an error message, so one comparison
// with the expected outcome covers both.
const std::string Decoded = "decoded";

/// "decoded", or the message of the error the decoder raised.
std::string Outcome(const std::string& file, lens::SpriteBitmap* picture = nullptr)
{
    // `picture` is assigned only after decoding has succeeded; on an error the caller's object
    // stays as it was. Exceptions other than LoadError pass through and fail the test.
    try {
        lens::SpriteBitmap decoded = bitmap::DecodeBitmap(ReadBytes(DataPath(file)));
        if (picture != nullptr) {
            *picture = std::move(decoded);
        }
        return Decoded;
    } catch (const bitmap::LoadError& e) {
        return e.what();
    }
}

/// How the reference rendering widens the channels of 16-bit pictures. The references scale
/// exactly (a 5-bit v becomes round(v * 255 / 31)); the decoder replicates bits
/// ((v << 3) | (v >> 2)), as a device-independent bitmap reads. The two differ by at most 1.
enum class Rule {
    // The colours are compared as decoded. This also serves 4-bit channels, where replication and
    // scaling agree: v * 17 in both.
    Exact,
    Scaled555,  // 5-5-5 channels (red, green, blue), reference scaled
    Scaled565,  // 5-6-5 channels, reference scaled
};

// Turns a replicated channel into the value the reference would have.
int ScaleChannel(int decoded, int bits)
{
    // Replication keeps the original bits at the top, so shifting them down gives back v without
    // loss.
    const int v = decoded >> (8 - bits);
    const int max = (1 << bits) - 1;
    // Rounds v * 255 / max to the nearest integer by adding half of the divisor. For 5 bits and v
    // = 3 the decoder gives 24; this gives (3 * 510 + 31) / 62 = 25.
    return (v * 255 * 2 + max) / (2 * max);
}

lens::ColorValue AsReference(lens::ColorValue c, Rule rule)
{
    if (rule == Rule::Exact) {
        return c;
    }
    // Only green differs between the two layouts; red and blue have 5 bits in both.
    const int greenBits = rule == Rule::Scaled565 ? 6 : 5;
    // Red is in the low byte, green in the middle and blue at the top, and the result is put
    // together in the same order.
    return ScaleChannel(c & 0xFF, 5) | (ScaleChannel((c >> 8) & 0xFF, greenBits) << 8) |
           (ScaleChannel((c >> 16) & 0xFF, 5) << 16);
}

/// Compares the opaque pixels of the reference with the picture; each channel may differ by
/// `tolerance`.
::testing::AssertionResult MatchesReference(const lens::SpriteBitmap& picture,
                                            const std::string& referenceName, Rule rule,
                                            int tolerance = 0)
{
    const Reference ref = bitmap_test::ReadReference(DataPath("ref/" + referenceName));
    // Has to come before the loops: they run over the size of the reference and read the picture
    // at the same positions.
    if (picture.Width() != ref.width || picture.Height() != ref.height) {
        return ::testing::AssertionFailure()
               << "size " << picture.Width() << "x" << picture.Height() << ", reference "
               << ref.width << "x" << ref.height;
    }
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < ref.height; ++y) {
        for (int x = 0; x < ref.width; ++x) {
            // Widened before the multiplication, so the index is not computed in int.
            const std::size_t k = static_cast<std::size_t>(y) * ref.width + x;
            // The decoder drops alpha, so where the reference is not fully opaque there is no fair
            // colour to compare.
            if (ref.alpha[k] != 255) {
                continue;
            }
            // Only the decoded side is converted; the reference is used as it was read.
            const lens::ColorValue got = AsReference(picture.Pixel(x, y), rule);
            const lens::ColorValue want = ref.pixels[k];
            for (int shift = 0; shift < 24; shift += 8) {
                // The channels are compared one at a time, so the tolerance applies to each and a
                // difference in blue does not swamp one in red.
                if (std::abs(((got >> shift) & 0xFF) - ((want >> shift) & 0xFF)) > tolerance) {
                    // Every differing pixel is counted, but only the first is described, which
                    // keeps the failure message short.
                    if (mismatches++ == 0) {
                        first = "(" + std::to_string(x) + "," + std::to_string(y) + ") " +
                                std::to_string(got) + " vs " + std::to_string(want);
                    }
                    // Stops at the first differing channel, so the total counts pixels and not
                    // channels.
                    break;
                }
            }
        }
    }
    if (mismatches != 0) {
        return ::testing::AssertionFailure()
               << mismatches << " pixels differ from " << referenceName << ", first " << first;
    }
    return ::testing::AssertionSuccess();
}

// ---- g/: every file decodes and matches its reference.

struct GoodCase {
    const char* file;
    const char* reference;
    // Must match the channel widths of the file, since AsReference shifts by them; Exact for files
    // that need no conversion.
    Rule rule;
};

// Many rows share a reference: the run-length, top-down and different-header forms of a picture
// must all decode to the same pixels. Only the 16-bit files need a scaling rule.
const GoodCase GoodCases[] = {
    {"g/pal1.bmp", "pal1.ppm", Rule::Exact},
    {"g/pal1bg.bmp", "pal1bg.ppm", Rule::Exact},
    {"g/pal1wb.bmp", "pal1.ppm", Rule::Exact},
    {"g/pal4.bmp", "pal4.ppm", Rule::Exact},
    {"g/pal4gs.bmp", "pal4gs.ppm", Rule::Exact},
    {"g/pal4rle.bmp", "pal4.ppm", Rule::Exact},
    {"g/pal8-0.bmp", "pal8.ppm", Rule::Exact},
    {"g/pal8.bmp", "pal8.ppm", Rule::Exact},
    {"g/pal8gs.bmp", "pal8gs.ppm", Rule::Exact},
    {"g/pal8nonsquare.bmp", "pal8nonsquare-e.ppm", Rule::Exact},  // not stretched
    {"g/pal8os2.bmp", "pal8.ppm", Rule::Exact},
    {"g/pal8rle.bmp", "pal8.ppm", Rule::Exact},
    {"g/pal8topdown.bmp", "pal8.ppm", Rule::Exact},
    {"g/pal8v4.bmp", "pal8.ppm", Rule::Exact},
    {"g/pal8v5.bmp", "pal8.ppm", Rule::Exact},
    {"g/pal8w124.bmp", "pal8w124.ppm", Rule::Exact},
    {"g/pal8w125.bmp", "pal8w125.ppm", Rule::Exact},
    {"g/pal8w126.bmp", "pal8w126.ppm", Rule::Exact},
    {"g/rgb16-565.bmp", "rgb16-565.ppm", Rule::Scaled565},
    {"g/rgb16-565pal.bmp", "rgb16-565.ppm", Rule::Scaled565},
    {"g/rgb16.bmp", "rgb16.ppm", Rule::Scaled555},
    {"g/rgb16bfdef.bmp", "rgb16.ppm", Rule::Scaled555},
    {"g/rgb24.bmp", "rgb24.ppm", Rule::Exact},
    {"g/rgb24pal.bmp", "rgb24.ppm", Rule::Exact},
    {"g/rgb32.bmp", "rgb24.ppm", Rule::Exact},
    {"g/rgb32bf.bmp", "rgb24.ppm", Rule::Exact},
    {"g/rgb32bfdef.bmp", "rgb24.ppm", Rule::Exact},
};

void PrintTo(const GoodCase& c, std::ostream* os)
{
    *os << c.file;
}

class GoodFile : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodFile, MatchesReference)
{
    lens::SpriteBitmap picture;
    // Fatal, so a refused file reports its error message and not a size mismatch against an empty
    // picture.
    ASSERT_EQ(Outcome(GetParam().file, &picture), Decoded);
    EXPECT_TRUE(MatchesReference(picture, GetParam().reference, GetParam().rule));
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, GoodFile, ::testing::ValuesIn(GoodCases),
                         [](const auto& info) { return TestName(info.param.file); });

// Guards the conversion itself: if the decoder began to scale, the strict comparison would succeed
// and this test would fail.
TEST(BmpSuite, SixteenBitReferencesScaleWhereTheDecoderReplicates)
{
    // The replicated value is what a 16-bit pixel reads as; the reference differs somewhere.
    lens::SpriteBitmap picture;
    ASSERT_EQ(Outcome("g/rgb16.bmp", &picture), Decoded);
    // The two ways of widening differ at some value, for example 24 against 25 for a 5-bit 3.
    EXPECT_FALSE(MatchesReference(picture, "rgb16.ppm", Rule::Exact));
    // With one step allowed per channel the same picture passes, so rounding accounts for the
    // difference.
    EXPECT_TRUE(MatchesReference(picture, "rgb16.ppm", Rule::Exact, 1));
}

// ---- q/: decoded sensibly (compared with a reference) or refused, and why.

struct QuestionableCase {
    const char* file;
    // Decoded, or the exact error message.
    std::string outcome;
    // Null for refused files, which have no picture to compare.
    const char* reference;  // for decoded files
    Rule rule;
    // Largest difference allowed per channel; 0 asks for equality.
    int tolerance;
    // Shown with a failure through SCOPED_TRACE; it has no part in the comparison.
    const char* why;
};

// The tolerances follow from the widening. A 1-bit channel reaches only 0xC0 = 192 where the
// reference has 255, a gap of 63; a 3-bit channel reaches 0xFC = 252, a gap of 3. A wide channel
// is cut and not rounded, which costs at most 1: a 10-bit 3 becomes 3 >> 2 = 0, while 3 * 255 /
// 1023 rounds to 1.
const QuestionableCase QuestionableCases[] = {
    {"q/pal1huffmsb.bmp", Invalid, nullptr, Rule::Exact, 0,
     "bit-field compression code with 1 bit per pixel (Huffman in this header's dialect)"},
    {"q/pal1p1.bmp", Decoded, "pal1p1.ppm", Rule::Exact, 0,
     "one-entry table; index 1 lies past it and reads black"},
    {"q/pal2.bmp", Invalid, nullptr, Rule::Exact, 0, "2 bits per pixel is not accepted"},
    {"q/pal2color.bmp", Invalid, nullptr, Rule::Exact, 0, "2 bits per pixel is not accepted"},
    {"q/pal4rlecut.bmp", Decoded, "pal4rlecut-0.ppm", Rule::Exact, 0,
     "pixels skipped by delta, end of line and end of bitmap keep palette entry 0"},
    {"q/pal4rletrns.bmp", Decoded, "pal4rletrns-0.ppm", Rule::Exact, 0,
     "pixels skipped by delta keep palette entry 0"},
    {"q/pal8offs.bmp", Decoded, "pal8.ppm", Rule::Exact, 0,
     "pixels read from the header's offset, past the gap after the table"},
    {"q/pal8os2-hs.bmp", Decoded, "pal8.ppm", Rule::Exact, 0, "reserved fields are not read"},
    {"q/pal8os2-sz.bmp", Decoded, "pal8.ppm", Rule::Exact, 0, "file size field is not read"},
    {"q/pal8os2sp.bmp", Decoded, "pal8.ppm", Rule::Exact, 0,
     "the 12-byte header states no colour count; the pixel offset marks the short table's end"},
    {"q/pal8os2v2-16.bmp", Invalid, nullptr, Rule::Exact, 0,
     "a 16-byte header is neither the 12-byte core header nor 40 bytes or more"},
    {"q/pal8os2v2-40sz.bmp", Decoded, "pal8.ppm", Rule::Exact, 0,
     "file size field is not read"},
    {"q/pal8os2v2-sz.bmp", Decoded, "pal8.ppm", Rule::Exact, 0,
     "64-byte header read as an information header; file size field is not read"},
    {"q/pal8os2v2.bmp", Decoded, "pal8.ppm", Rule::Exact, 0,
     "64-byte header read as an information header"},
    {"q/pal8oversizepal.bmp", Decoded, "pal8.ppm", Rule::Exact, 0,
     "300 entries: the first 256 are used, the rest skipped"},
    {"q/pal8rlecut.bmp", Decoded, "pal8rlecut-0.ppm", Rule::Exact, 0,
     "pixels skipped by delta, end of line and end of bitmap keep palette entry 0"},
    {"q/pal8rletrns.bmp", Decoded, "pal8rletrns-0.ppm", Rule::Exact, 0,
     "pixels skipped by delta keep palette entry 0"},
    {"q/rgb16-231.bmp", Decoded, "rgb16-231.ppm", Rule::Exact, 63,
     "narrow channels widened by one round of replication (2-bit 3 is 0xF0, 1-bit 1 is 0xC0); "
     "the reference scales to 0xFF"},
    {"q/rgb16-3103.bmp", Decoded, "rgb16-3103.ppm", Rule::Exact, 3,
     "3-bit 7 widens to 0xFC; the reference scales to 0xFF"},
    {"q/rgb16faketrns.bmp", Decoded, "rgb16.ppm", Rule::Scaled555, 0,
     "the unused top bit is ignored"},
    {"q/rgb24jpeg.bmp", Invalid, nullptr, Rule::Exact, 0, "embedded JPEG is not accepted"},
    {"q/rgb24largepal.bmp", Decoded, "rgb24.ppm", Rule::Exact, 0,
     "the table of a 24-bit picture is skipped"},
    {"q/rgb24png.bmp", Invalid, nullptr, Rule::Exact, 0, "embedded PNG is not accepted"},
    {"q/rgb24rle24.bmp", Invalid, nullptr, Rule::Exact, 0,
     "24-bit run-length compression is not accepted"},
    {"q/rgb32-111110.bmp", Decoded, "rgb24.ppm", Rule::Exact, 1,
     "wide channels keep their top 8 bits; the reference rounds"},
    {"q/rgb32-7187.bmp", Decoded, "rgb32-7187.ppm", Rule::Exact, 1,
     "wide channels keep their top 8 bits; the reference rounds"},
    {"q/rgb32-xbgr.bmp", Decoded, "rgb24.ppm", Rule::Exact, 0, "masks in the high bits"},
    {"q/rgb32fakealpha.bmp", Decoded, "rgb24.ppm", Rule::Exact, 0,
     "the top byte of a 32-bit pixel is ignored"},
    {"q/rgb32h52.bmp", Decoded, "rgb24.ppm", Rule::Exact, 0, "masks inside a 52-byte header"},
    {"q/rgba16-1924.bmp", Decoded, "rgba16-1924.pam", Rule::Exact, 63,
     "alpha ignored (opaque pixels compared); 1- and 2-bit channels widened once"},
    {"q/rgba16-4444.bmp", Decoded, "rgba16-4444.pam", Rule::Exact, 0,
     "alpha ignored (opaque pixels compared); 4-bit replication equals scaling"},
    {"q/rgba16-5551.bmp", Decoded, "rgba16-5551.pam", Rule::Scaled555, 0,
     "alpha ignored (opaque pixels compared)"},
    {"q/rgba32-1.bmp", Decoded, "rgba32.pam", Rule::Exact, 0,
     "alpha ignored (opaque pixels compared)"},
    {"q/rgba32-1010102.bmp", Decoded, "rgba32-1010102.pam", Rule::Exact, 1,
     "alpha ignored (opaque pixels compared); 10-bit channels keep their top 8 bits"},
    {"q/rgba32-2.bmp", Decoded, "rgba32.pam", Rule::Exact, 0,
     "alpha ignored (opaque pixels compared)"},
    {"q/rgba32-61754.bmp", Decoded, "rgba32-61754.pam", Rule::Exact, 1,
     "alpha ignored (opaque pixels compared); wide channels keep their top 8 bits"},
    {"q/rgba32-81284.bmp", Decoded, "rgba32-81284.pam", Rule::Exact, 1,
     "alpha ignored (opaque pixels compared); wide channels keep their top 8 bits"},
    {"q/rgba32abf.bmp", Invalid, nullptr, Rule::Exact, 0,
     "compression 6 (alpha bit-fields) is not accepted"},
    {"q/rgba32h56.bmp", Decoded, "rgba32.pam", Rule::Exact, 0,
     "masks inside a 56-byte header; alpha ignored (opaque pixels compared)"},
    {"q/rgba64.bmp", Invalid, nullptr, Rule::Exact, 0, "64 bits per pixel is not accepted"},
};

void PrintTo(const QuestionableCase& c, std::ostream* os)
{
    *os << c.file;
}

class QuestionableFile : public ::testing::TestWithParam<QuestionableCase> {};

TEST_P(QuestionableFile, DecodesSensiblyOrIsRefused)
{
    const QuestionableCase& c = GetParam();
    // Set before the first check, so the reason is printed with a failure of the outcome as well
    // as of the pixels.
    SCOPED_TRACE(c.why);
    lens::SpriteBitmap picture;
    // The exact message is compared, so a file refused for a different kind of error fails too. It
    // is fatal because the reference check needs a decoded picture.
    ASSERT_EQ(Outcome(c.file, &picture), c.outcome);
    // Skipped for the refused files.
    if (c.reference != nullptr) {
        EXPECT_TRUE(MatchesReference(picture, c.reference, c.rule, c.tolerance));
    }
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, QuestionableFile, ::testing::ValuesIn(QuestionableCases),
                         [](const auto& info) { return TestName(info.param.file); });

// ---- b/ and x/: refused or decoded, never harmed (the sanitizer build runs these too).

struct BadCase {
    const char* file;
    std::string outcome;
    const char* why;
};

// A wrong field matters only if the decoder reads it: bad density or size fields are decoded,
// while a bad plane count or bit count is refused. Damaged run-length data is decoded with its
// runs clipped, but a top-down run-length picture is refused from its header.
const BadCase BadCases[] = {
    {"b/badbitcount.bmp", Invalid, "bit count 30000"},
    {"b/badbitssize.bmp", Decoded, "the image size field is not read"},
    {"b/baddens1.bmp", Decoded, "the density fields are not read"},
    {"b/baddens2.bmp", Decoded, "the density fields are not read"},
    {"b/badfilesize.bmp", Decoded, "the file size field is not read"},
    {"b/badheadersize.bmp", Decoded, "a 66-byte header is read as an information header"},
    {"b/badpalettesize.bmp", StreamRead, "the declared table runs past the file's end"},
    {"b/badplanes.bmp", Invalid, "plane count not 1"},
    {"b/badrle.bmp", Decoded, "runs clipped at the row's end, stopped at the last row"},
    {"b/badrle4.bmp", Decoded, "runs clipped at the row's end, stopped at the last row"},
    {"b/badrle4bis.bmp", Decoded, "runs clipped at the row's end, stopped at the last row"},
    {"b/badrle4ter.bmp", Decoded, "runs clipped at the row's end, stopped at the last row"},
    {"b/badrlebis.bmp", Decoded, "runs clipped at the row's end, stopped at the last row"},
    {"b/badrleter.bmp", Decoded, "runs clipped at the row's end, stopped at the last row"},
    {"b/badwidth.bmp", Invalid, "negative width"},
    {"b/pal8badindex.bmp", Decoded, "indices past the table read black"},
    {"b/reallybig.bmp", TooLarge, "larger than the stated maximum"},
    {"b/rgb16-880.bmp", Invalid, "a zero colour mask"},
    {"b/rletopdown.bmp", Invalid, "run-length rows cannot run top-down"},
    {"b/shortfile.bmp", Decoded, "rows past the file's end read palette entry 0"},
    {"x/ba-bm.bmp", Invalid, "a bitmap array container begins \"BA\", not \"BM\""},
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.file;
}

class BadFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFile, IsRefusedOrDecodedWithoutHarm)
{
    SCOPED_TRACE(GetParam().why);
    // The picture is not asked for, so Outcome simply discards it.
    EXPECT_EQ(Outcome(GetParam().file), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, BadFile, ::testing::ValuesIn(BadCases),
                         [](const auto& info) { return TestName(info.param.file); });

// Keeps the tables and the folders in step. A file added without a case fails, and so does a case
// whose file is gone.
TEST(BmpSuite, EveryCopiedFileHasACase)
{
    // Sets, because directory_iterator gives the files in no particular order.
    std::set<std::string> listed;
    for (const auto& c : GoodCases) {
        listed.insert(c.file);
    }
    for (const auto& c : QuestionableCases) {
        listed.insert(c.file);
    }
    for (const auto& c : BadCases) {
        listed.insert(c.file);
    }
    std::set<std::string> present;
    // A new folder of suite files has to be added here, or its contents go unnoticed.
    for (const char* folder : {"g", "q", "b", "x"}) {
        for (const auto& entry : std::filesystem::directory_iterator(DataPath(folder))) {
            // Rebuilds the "folder/name" form used in the tables, without the path of the data
            // directory.
            present.insert(std::string(folder) + "/" + entry.path().filename().string());
        }
    }
    // Compared as equal sets, so a failure prints both and shows a surplus on either side.
    EXPECT_EQ(present, listed);
}

TEST(BmpSuite, ShortFileKeepsTheRowsItHas)
{
    // 211 bytes of 16-byte rows: 13 whole rows from the bottom and 24 pixels of the next.
    lens::SpriteBitmap picture;
    ASSERT_EQ(Outcome("b/shortfile.bmp", &picture), Decoded);
    // The complete picture supplies the expected pixels for the part that is present.
    lens::SpriteBitmap whole;
    ASSERT_EQ(Outcome("g/pal1.bmp", &whole), Decoded);
    // The loops below have these sizes written in, so they are checked first.
    ASSERT_EQ(picture.Width(), 127);
    ASSERT_EQ(picture.Height(), 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 127; ++x) {
            // 211 = 13 * 16 + 3. The rows are stored bottom-up, so the 13 whole ones are y = 51 to
            // 63. The 3 bytes left over hold 3 * 8 = 24 pixels, the left end of row 50.
            const bool present = y >= 51 || (y == 50 && x < 24);
            // Missing pixels read as palette entry 0, which is expected to be black in this file.
            // The check is fatal, so the test stops at the first wrong pixel instead of reporting
            // thousands.
            ASSERT_EQ(picture.Pixel(x, y), present ? whole.Pixel(x, y) : 0) << x << "," << y;
        }
    }
}

// ---- Inputs the fuzzer once found harmful: each must now be refused or decoded.

TEST(FuzzRegressions, EveryFileIsRefusedOrDecoded)
{
    // The outcomes the decoder may have. Which one a file gives is left open; another message, or
    // an exception other than LoadError, fails the test.
    const std::set<std::string> known = {Decoded, StreamRead, Invalid, TooLarge};
    // The folder is listed at run time, so a new input is covered as soon as it is put there, with
    // no table to extend.
    for (const auto& entry : std::filesystem::directory_iterator(DataPath("regressions"))) {
        if (entry.path().extension() != ".bmp") {
            continue;  // the folder's README
        }
        // Outcome takes names relative to the data directory, so the folder is put in front again.
        const std::string name = "regressions/" + entry.path().filename().string();
        EXPECT_TRUE(known.count(Outcome(name)) == 1) << name;
    }
}

}  // namespace
