#pragma once

#include <span>
#include <string>

#include "lens/analysis/light_curve.h"

namespace lens {

/// The rows as comma-separated text: a header
/// `body_position,u_centre,analytic,mapped,ray_traced,centre_point_source`
/// and one line per row. Numbers are written exactly, as the shortest text that reads back as the
/// same double, padded with zeros to at least 9 significant digits (zero too, as 0.00000000),
/// with a "." whatever the locale; "nan" and "inf" stand for those values. Body positions are
/// plain integers.
std::string LightCurveCsv(std::span<const LightCurveRow> rows);
/// The same with a seventh column, `time`: times[k] for rows[k] (as long as `rows`).
std::string LightCurveCsv(std::span<const LightCurveRow> rows, std::span<const double> times);

/// `value` appended to `text` as LightCurveCsv writes its numbers.
void AppendCsvNumber(std::string& text, double value);

}  // namespace lens
