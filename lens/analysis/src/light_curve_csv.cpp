#include "lens/analysis/light_curve_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace lens {

namespace {

/// Every number of the CSV shows at least this many significant digits.
constexpr int MinimumSignificantDigits = 9;

/// How many significant digits `text` (to_chars output) shows: its digits from the first that is
/// not zero up to the exponent.
std::ptrdiff_t SignificantDigits(std::string_view text)
{
    const auto end = std::find(text.begin(), text.end(), 'e');
    const auto first = std::find_if(text.begin(), end, [](char c) { return c >= '1' && c <= '9'; });
    return std::count_if(first, end, [](char c) { return c >= '0' && c <= '9'; });
}

void AppendNumber(std::string& text, double value)
{
    if (std::isnan(value)) {
        text += "nan";
        return;
    }
    if (std::isinf(value)) {
        text += value > 0 ? "inf" : "-inf";
        return;
    }
    // The shortest text that reads back as the same double, padded with zeros to nine
    // significant digits when it is shorter, so every number shows its precision alike.
    char digits[400];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    if (SignificantDigits({digits, static_cast<std::size_t>(result.ptr - digits)}) <
        MinimumSignificantDigits) {
        const double magnitude = std::fabs(value);
        if (magnitude == 0) {
            // Zero's digits are all leading ones: the nine are the one before the point and
            // eight after it.
            result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                   MinimumSignificantDigits - 1);
        } else if (magnitude >= 1e-4 && magnitude < 1e15) {
            const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
            result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                   std::max(0, MinimumSignificantDigits - 1 - exponent));
        } else {
            result = std::to_chars(digits, digits + sizeof digits, value,
                                   std::chars_format::scientific, MinimumSignificantDigits - 1);
        }
    }
    text.append(digits, result.ptr);
}

}  // namespace

void AppendCsvNumber(std::string& text, double value)
{
    AppendNumber(text, value);
}

namespace {

/// The rows as LightCurveCsv writes them, with times[k] last in row k when `timed`.
std::string CsvOf(std::span<const LightCurveRow> rows, std::span<const double> times, bool timed)
{
    std::string text = "body_position,u_centre,analytic,mapped,ray_traced,centre_point_source";
    text += timed ? ",time\n" : "\n";
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const LightCurveRow& row = rows[k];
        text += std::to_string(row.BodyPosition);
        for (const double value : {row.CentreU, row.Analytic, row.Mapped, row.RayTraced,
                                   row.CentrePointSource}) {
            text += ',';
            AppendCsvNumber(text, value);
        }
        if (timed) {
            text += ',';
            AppendCsvNumber(text, times[k]);
        }
        text += '\n';
    }
    return text;
}

}  // namespace

std::string LightCurveCsv(std::span<const LightCurveRow> rows)
{
    return CsvOf(rows, {}, false);
}

std::string LightCurveCsv(std::span<const LightCurveRow> rows, std::span<const double> times)
{
    return CsvOf(rows.first(std::min(rows.size(), times.size())), times, true);
}

}  // namespace lens
