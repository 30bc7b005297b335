/*
 * Reads photometry text into times, fluxes and flux errors. ReadPhotometry pulls lines through
 * NextLine, lets Reader parse and convert each row, and moves the times to full HJD at the end.
 * The first data row fixes the time base and later rows must share it. Problems end the read with
 * a PhotometryError that carries the file and, where known, the line and column, so no partial
 * result is returned.
 */
#include "lens/events/photometry.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <string_view>
#include <utility>

namespace lens::events {
namespace {

/// The offsets the three time bases add, and the range of times that selects each.
struct TimeBase {
    // The range includes `from` and excludes `below`, so 10000 itself belongs to the second base.
    double from;
    double below;
    double offset;
    const char* name;
};
// The ranges do not overlap, so their order is free. Times from 100000 up to 2400000 fall in no
// base.
constexpr TimeBase TimeBases[] = {
    {-50000, 10000, 2450000, "HJD - 2450000"},
    {10000, 100000, 2400000, "HJD - 2400000"},
    {2400000, std::numeric_limits<double>::infinity(), 0, "full HJD"},
};

// The result points into the static table, so two times share a base exactly when their pointers
// are equal. NaN fails both comparisons and gives null.
const TimeBase* BaseOf(double time)
{
    for (const TimeBase& base : TimeBases) {
        if (time >= base.from && time < base.below) {
            return &base;
        }
    }
    return nullptr;
}

/// `value` as the shortest text that reads back as it.
std::string NumberText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    return std::string(buffer, result.ptr);
}

constexpr const char* ColumnNames[] = {"time", "value", "uncertainty"};

bool IsBlank(char c)
{
    // Counting \r as blank lets lines that end in \r\n parse like the others.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

/// The text of a field as an error quotes it: at most 40 characters, anything unprintable as ?.
std::string Quoted(std::string_view text)
{
    std::string out = "'";
    for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
        // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed.
        const auto c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return out + (text.size() > 40 ? "...'" : "'");
}

/// Reads the next line of `in` into `line`, without its line break; false at the end of the
/// input. A line longer than the limit is not kept: `tooLong` is set and reading stops there.
bool NextLine(std::streambuf& in, std::string& line, bool& tooLong)
{
    line.clear();
    tooLong = false;
    // End of input before any character means there is no further line, so a final line break adds
    // no empty line, while a last line without one is still returned.
    int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) {
        return false;
    }
    while (c != std::char_traits<char>::eof() && c != '\n') {
        // Tested before appending, so a line of exactly the limit passes and only one more
        // character trips it.
        if (line.size() == MaxPhotometryLineLength) {
            tooLong = true;
            return true;
        }
        line += static_cast<char>(c);
        c = in.sbumpc();
    }
    return true;
}

/// A row's first three numbers, in the order of the columns.
struct Row {
    double values[3];
    std::size_t line;
};

class Reader {
public:
    Reader(const std::string& file, PhotometryKind kind) : file_(file), kind_(kind) {}

    [[noreturn]] void Fail(std::size_t line, std::size_t column, const std::string& problem) const
    {
        throw PhotometryError(file_, line, column, problem);
    }

    /// The numbers of one data line into `row`; false when the line is skipped.
    bool ReadLine(std::string_view text, std::size_t lineNumber, Row& row) const
    {
        std::size_t at = 0;
        while (at < text.size() && IsBlank(text[at])) {
            ++at;
        }
        // These marks skip a line only as its first non-blank character. Anything after the third
        // field is never looked at, so extra columns and trailing remarks are accepted.
        if (at == text.size() || text[at] == '#' || text[at] == '\\' || text[at] == '|') {
            return false;
        }
        for (std::size_t column = 0; column < 3; ++column) {
            while (at < text.size() && IsBlank(text[at])) {
                ++at;
            }
            std::size_t end = at;
            while (end < text.size() && !IsBlank(text[end])) {
                ++end;
            }
            const std::string_view field = text.substr(at, end - at);
            if (field.empty()) {
                Fail(lineNumber, column + 1,
                     std::string("the ") + ColumnNames[column] + " is missing (a row needs time, " +
                         (kind_ == PhotometryKind::Magnitudes ? "magnitude" : "flux") +
                         " and uncertainty)");
            }
            row.values[column] = Number(field, lineNumber, column);
            at = end;
        }
        row.line = lineNumber;
        return true;
    }

    /// Checks the row's value and uncertainty and appends it to `out`, converted to flux.
    void Append(const Row& row, Photometry& out) const
    {
        double value = row.values[1];
        double error = row.values[2];
        // Zero must be refused because ObservedEvent divides by the squared error.
        if (!(error > 0)) {
            Fail(row.line, 3, "the uncertainty must be above zero, not " + Text(error));
        }
        if (kind_ == PhotometryKind::Magnitudes) {
            // A magnitude equal to the zero point gives flux 1, and one 2.5 smaller gives flux 10.
            const double flux = std::pow(10.0, 0.4 * (MagnitudeZeroPoint - value));
            // The error is carried over by the derivative, |dF/dm| = 0.4 ln 10 F: at flux 10, an
            // uncertainty of 0.01 becomes about 0.092.
            error = 0.4 * std::log(10.0) * flux * error;
            // An extreme magnitude can overflow the power to infinity or underflow it to zero.
            if (!(flux > 0) || !std::isfinite(flux)) {
                Fail(row.line, 2, "the magnitude " + Text(value) + " gives no usable flux");
            }
            if (!(error > 0) || !std::isfinite(error)) {
                Fail(row.line, 3,
                     "the uncertainty " + Text(row.values[2]) + " gives no usable flux error");
            }
            value = flux;
        }
        out.time.push_back(row.values[0]);
        out.flux.push_back(value);
        out.error.push_back(error);
    }

private:
    static std::string Text(double value) { return NumberText(value); }

    double Number(std::string_view field, std::size_t line, std::size_t column) const
    {
        // The field must not be empty, as its first character is read unchecked; ReadLine has
        // refused empty ones by then.
        double value = 0;
        const char* first = field.data();
        const char* last = field.data() + field.size();
        if (*first == '+') {
            ++first;  // from_chars takes no plus sign; "+-1" stays refused below
        }
        const auto result = std::from_chars(first, last, value);
        if (result.ec == std::errc::result_out_of_range) {
            Fail(line, column + 1, "the " + std::string(ColumnNames[column]) + " " +
                                       Quoted(field) + " is out of range");
        }
        // Comparing the end pointer refuses text that only starts as a number, such as 12.5x.
        if (result.ec != std::errc() || result.ptr != last || first == last) {
            Fail(line, column + 1, "the " + std::string(ColumnNames[column]) + " " +
                                       Quoted(field) + " is not a number");
        }
        // from_chars accepts "inf" and "nan" as valid numbers, so they have to be caught here.
        if (!std::isfinite(value)) {
            Fail(line, column + 1, "the " + std::string(ColumnNames[column]) + " " +
                                       Quoted(field) + " is not a finite number");
        }
        return value;
    }

    // A reference, not a copy: the caller's string must outlive the Reader.
    const std::string& file_;
    PhotometryKind kind_;
};

}  // namespace

PhotometryError::PhotometryError(std::string file, std::size_t line, std::size_t column,
                                 std::string problem)
    : std::runtime_error("\"" + file + "\"" + (line > 0 ? " line " + std::to_string(line) : "") +
                         (column > 0 ? " column " + std::to_string(column) : "") + ": " + problem),
      file_(std::move(file)),
      line_(line),
      column_(column),
      problem_(std::move(problem))
{
}

// 8000 and 58000 both become 2458000, and a full HJD comes back unchanged. A time in no base gives
// NaN rather than an exception.
double FullHjd(double time)
{
    const TimeBase* base = BaseOf(time);
    return base == nullptr ? std::numeric_limits<double>::quiet_NaN() : time + base->offset;
}

Photometry ReadPhotometry(std::istream& in, const std::string& file, PhotometryKind kind)
{
    const Reader reader(file, kind);
    Photometry out;
    out.file = file;
    out.kind = kind;
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr) {
        reader.Fail(0, 0, "cannot be read");
    }
    std::string line;
    bool tooLong = false;
    std::size_t lineNumber = 0;
    const TimeBase* base = nullptr;
    std::size_t baseLine = 0;
    while (NextLine(*buffer, line, tooLong)) {
        // Skipped lines count too, so reported numbers match the file as an editor shows it.
        ++lineNumber;
        if (tooLong) {
            reader.Fail(lineNumber, 0,
                        "the line is longer than " + std::to_string(MaxPhotometryLineLength) +
                            " characters");
        }
        Row row{};
        if (!reader.ReadLine(line, lineNumber, row)) {
            continue;
        }
        // Checked only once a line proves to hold data, so comments after the last permitted row
        // do no harm.
        if (out.time.size() == MaxPhotometryRows) {
            reader.Fail(lineNumber, 0,
                        "more than " + std::to_string(MaxPhotometryRows) + " rows of data");
        }
        const TimeBase* rowBase = BaseOf(row.values[0]);
        if (rowBase == nullptr) {
            reader.Fail(lineNumber, 1,
                        "the time " + NumberText(row.values[0]) +
                            " is in no known base (HJD - 2450000 from -50000 to 10000, "
                            "HJD - 2400000 from 10000 to 100000, or full HJD from 2400000)");
        }
        // Mixed bases would put rows thousands of days apart. A file running from 9999 to 10001 is
        // therefore refused, as its times cross into the next range.
        if (base == nullptr) {
            base = rowBase;
            baseLine = lineNumber;
        } else if (rowBase != base) {
            reader.Fail(lineNumber, 1,
                        "the time is in " + std::string(rowBase->name) + " but line " +
                            std::to_string(baseLine) + "'s is in " + base->name);
        }
        reader.Append(row, out);
    }
    if (out.time.size() < MinPhotometryRows) {
        reader.Fail(0, 0,
                    "holds " + std::to_string(out.time.size()) + " rows of data; at least " +
                        std::to_string(MinPhotometryRows) + " are needed");
    }
    // The offset waits until the end because BaseOf needs the times as written. Any appended row
    // has set `base`, and without rows the loop body never runs. Rows keep the file's order;
    // nothing here sorts them or drops duplicates.
    for (double& time : out.time) {
        time += base->offset;
    }
    return out;
}

Photometry ReadPhotometryFile(const std::string& path, PhotometryKind kind)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw PhotometryError(path, 0, 0, "cannot be opened");
    }
    // Only stream failures are translated; a PhotometryError from parsing passes through with its
    // line and column.
    try {
        return ReadPhotometry(in, path, kind);
    } catch (const std::ios_base::failure&) {
        // The file buffer throws when reading fails (a folder, a device that reports an error).
        throw PhotometryError(path, 0, 0, "cannot be read");
    }
}

}  // namespace lens::events
