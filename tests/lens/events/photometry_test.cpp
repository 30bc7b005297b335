// Reading photometry files: the shipped ones, the time bases, what is skipped, and every refusal
// naming its file, line and column.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "lens/events/photometry.h"

namespace lens::events {
namespace {

const std::string Data = POINTLENS_EVENTS_DATA_DIR;

// Feeds the text through the stream reader under a fixed file name, which the refusal tests expect
// to find again in the error.
Photometry Read(const std::string& text, PhotometryKind kind = PhotometryKind::Fluxes)
{
    std::istringstream in(text);
    return ReadPhotometry(in, "test.dat", kind);
}

TEST(Photometry, ReadsTheShippedFiles)
{
    const Photometry ogle =
        ReadPhotometryFile(Data + "/OB08092/phot_ob08092_O4.dat", PhotometryKind::Magnitudes);
    ASSERT_EQ(ogle.time.size(), 383u);
    // First row: 5264.84100 13.9390 0.0068, HJD − 2450000 and an I magnitude.
    EXPECT_DOUBLE_EQ(ogle.time[0], 2455264.841);
    // Magnitudes become fluxes on a scale where magnitude 22 is flux 1, so 13.939 gives about
    // 1676.5. The error follows from the derivative, 0.4 ln 10 * flux * 0.0068, about 10.5.
    const double flux = std::pow(10.0, 0.4 * (22 - 13.939));
    EXPECT_NEAR(ogle.flux[0], flux, 1e-12 * flux);
    EXPECT_NEAR(ogle.error[0], 0.4 * std::log(10.0) * flux * 0.0068, 1e-12 * flux);

    const Photometry moa =
        ReadPhotometryFile(Data + "/OB03235/OB03235_MOA.txt", PhotometryKind::Fluxes);
    ASSERT_EQ(moa.time.size(), 1250u);
    // 1647.138264 −439.43 285.33: a difference flux, used as it stands.
    EXPECT_DOUBLE_EQ(moa.time[0], 2451647.138264);
    EXPECT_DOUBLE_EQ(moa.flux[0], -439.43);
    EXPECT_DOUBLE_EQ(moa.error[0], 285.33);

    const Photometry canopus =
        ReadPhotometryFile(Data + "/OB05390/Canopus_I.dat", PhotometryKind::Magnitudes);
    EXPECT_EQ(canopus.time.size(), 12u);
    // These bounds would catch a base added to times that are already full: the sum would be far
    // above 2453609.
    EXPECT_GT(canopus.time[0], 2452125.0);  // full HJD stays as it is
    EXPECT_LT(canopus.time[0], 2453609.0);
}

// The size of a time selects its base, and the whole file must agree on it. Only the first time is
// compared, but the later rows sit near the limits of each range, such as 9999.5 and 10000, and a
// refusal of one of them would throw and fail the test.
TEST(Photometry, TimeBaseIsDecidedForTheWholeFile)
{
    const struct {
        const char* text;
        double first;
    } cases[] = {
        {"5000.25 1 1\n-3.5 1 1\n9999.5 1 1\n", 2455000.25},      // HJD − 2450000
        {"55000.25 1 1\n10000 1 1\n99999 1 1\n", 2455000.25},     // HJD − 2400000
        {"2455000.25 1 1\n2400000 1 1\n3000000 1 1\n", 2455000.25},  // full HJD
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Read(c.text).time[0], c.first) << c.text;
    }
    EXPECT_DOUBLE_EQ(FullHjd(5379.5712649063), 2455379.5712649063);
    // 100000 lies in the gap between the short forms and full HJD, so the conversion answers with
    // NaN instead of guessing a base.
    EXPECT_TRUE(std::isnan(FullHjd(100000)));
}

TEST(Photometry, SkipsCommentsBlankLinesAndFurtherColumns)
{
    // The data rows also cover leading blanks, a carriage return before the line end, a plus sign
    // and an exponent. Text after the third column is not parsed, so words there do no harm.
    const Photometry p = Read(
        "\\fixlen = T\n"
        "|   hjd   |  flux  | err |\n"
        "# a comment\n"
        "\n"
        "   \t \r\n"
        "  5003 30 2 extra columns 7 x\r\n"
        "5001 +10 1.5e0\n"
        "5001 20 1\n");
    ASSERT_EQ(p.time.size(), 3u);
    // Unsorted, with a repeated time, in reading order.
    EXPECT_DOUBLE_EQ(p.time[0], 2455003);
    EXPECT_DOUBLE_EQ(p.flux[1], 10);
    EXPECT_DOUBLE_EQ(p.error[1], 1.5);
    EXPECT_DOUBLE_EQ(p.time[2], 2455001);
}

// Lines count from 1 and include comments and blank lines; columns count fields, not characters.
// Zero means that the problem has no single place: both are zero for a file with too few rows, and
// the column alone for a line that is too long.
struct Refusal {
    const char* name;
    // A std::string rather than a C string, because one case holds a zero byte that would
    // otherwise end the text early.
    std::string text;
    PhotometryKind kind;
    std::size_t line;
    std::size_t column;
    const char* problem;  ///< a part of the message
};

TEST(Photometry, RefusalsNameLineColumnAndProblem)
{
    const auto fluxes = PhotometryKind::Fluxes;
    const auto magnitudes = PhotometryKind::Magnitudes;
    // A missing field is reported at the column where it should have stood, so two values on a row
    // give column 3. Magnitude -2000 would need a flux of 10^808.8, beyond a double, and an error
    // of 1e308 overflows once multiplied by its flux. The long line holds nothing but spaces, so
    // its length must be refused even though a blank line would be skipped.
    const Refusal cases[] = {
        {"word", "5000 1 1\n5001 x 1\n", fluxes, 2, 2, "'x' is not a number"},
        {"trailing text", "5000 1 1\n5001 1 1e\n", fluxes, 2, 3, "'1e' is not a number"},
        {"comma decimal", "# h\n5000,5 1 1\n", fluxes, 2, 1, "is not a number"},
        {"missing error", "5000 1 1\n5001 1\n", fluxes, 2, 3, "uncertainty is missing"},
        {"zero error", "5000 1 1\n5001 1 0\n", fluxes, 2, 3, "above zero"},
        {"negative error", "5000 1 -1\n", fluxes, 1, 3, "above zero"},
        {"nan", "5000 nan 1\n", fluxes, 1, 2, "not a finite number"},
        {"infinite time", "inf 1 1\n", fluxes, 1, 1, "not a finite number"},
        {"huge", "5000 1e999 1\n", fluxes, 1, 2, "out of range"},
        {"no time base", "150000 1 1\n", fluxes, 1, 1, "no known base"},
        {"before 1858", "-60000 1 1\n", fluxes, 1, 1, "no known base"},
        {"mixed bases", "5000 1 1\n5001 1 1\n2455002 1 1\n", fluxes, 3, 1,
         "full HJD but line 1's is in HJD - 2450000"},
        {"magnitude too bright", "5000 -2000 0.1\n", magnitudes, 1, 2, "gives no usable flux"},
        {"magnitude error too large", "5000 5 1e308\n", magnitudes, 1, 3, "no usable flux error"},
        {"two rows", "# x\n5000 1 1\n5001 1 1\n", fluxes, 0, 0, "holds 2 rows of data"},
        {"empty", "", fluxes, 0, 0, "holds 0 rows"},
        {"nul bytes", std::string("5000 1 1\n5001 1\0 1\n", 17), fluxes, 2, 2, "not a number"},
        {"long line", "5000 1 1\n" + std::string(MaxPhotometryLineLength + 1, ' ') + "\n", fluxes,
         2, 0, "longer than 65536"},
    };
    for (const Refusal& c : cases) {
        try {
            Read(c.text, c.kind);
            // Records the failure without leaving the loop, so one accepted text does not hide the
            // cases after it.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const PhotometryError& e) {
            EXPECT_EQ(e.File(), "test.dat") << c.name;
            EXPECT_EQ(e.Line(), c.line) << c.name << ": " << e.what();
            EXPECT_EQ(e.Column(), c.column) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos)
                << c.name << ": " << e.what();
            // The message must stay on one line, although the texts it reports on contain line
            // breaks.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << c.name;
        }
    }
}

// Compares the whole message, where the table above looks only for a part of it: the quoted file
// name, the place, then the problem with the offending word.
TEST(Photometry, MessageSaysWhere)
{
    try {
        Read("5000 1 1\n5001 oops 1\n");
        FAIL();
    } catch (const PhotometryError& e) {
        EXPECT_STREQ(e.what(), "\"test.dat\" line 2 column 2: the value 'oops' is not a number");
    }
}

TEST(Photometry, RefusesTheRowAfterTheLastAllowed)
{
    std::string text;
    text.reserve((MaxPhotometryRows + 1) * 9);
    // The loop runs one past the limit on purpose. Each row is 9 characters and there are no
    // comment lines, so the row count equals the line number and the refusal must name line
    // MaxPhotometryRows + 1.
    for (std::size_t i = 0; i <= MaxPhotometryRows; ++i) {
        text += "5000 1 1\n";
    }
    try {
        Read(text);
        FAIL();
    } catch (const PhotometryError& e) {
        EXPECT_EQ(e.Line(), MaxPhotometryRows + 1);
        EXPECT_NE(std::string(e.what()).find("more than 1000000 rows"), std::string::npos);
    }
    // Cutting 9 characters removes exactly the extra row, which shows that the limit itself is
    // still accepted, as are equal times throughout.
    text.resize(MaxPhotometryRows * 9);
    EXPECT_EQ(Read(text).time.size(), MaxPhotometryRows);
}

// Failures to open or read arrive as the same exception type as bad contents, so a caller needs
// one handler for both.
TEST(Photometry, MissingFileOrFolderIsAnError)
{
    EXPECT_THROW(ReadPhotometryFile(Data + "/no such file.dat", PhotometryKind::Fluxes),
                 PhotometryError);
    // A folder opens as a file but fails to read.
    EXPECT_THROW(ReadPhotometryFile(Data, PhotometryKind::Fluxes), PhotometryError);
}

}  // namespace
}  // namespace lens::events
