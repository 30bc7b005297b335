#pragma once

#include <cstddef>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lens::events {

/// What the second and third columns of a photometry file hold.
enum class PhotometryKind {
    Magnitudes,  ///< magnitude and its uncertainty (zero point 22)
    Fluxes,      ///< flux and its uncertainty, used as they stand
};

/// The limits of what a photometry file may hold.
inline constexpr std::size_t MinPhotometryRows = 3;
inline constexpr std::size_t MaxPhotometryRows = 1000000;
/// Longer lines are refused before more of them is read.
inline constexpr std::size_t MaxPhotometryLineLength = 65536;
/// The zero point magnitudes become fluxes with: F = 10^(0.4 (22 - m)).
inline constexpr double MagnitudeZeroPoint = 22;

/// The observations of one file (one telescope and band), in reading order: times in full HJD,
/// fluxes and their uncertainties (all finite, uncertainties above zero).
struct Photometry {
    std::string file;  ///< the name the file was given by
    PhotometryKind kind = PhotometryKind::Magnitudes;
    std::vector<double> time;   ///< full HJD
    std::vector<double> flux;   ///< flux, from the magnitude where the file holds magnitudes
    std::vector<double> error;  ///< the flux's uncertainty
};

/// Why a file was refused: the file, the line (from 1; 0 for the file as a whole) and the column
/// (from 1; 0 for the line as a whole) where the problem is, and what it is. what() is the whole
/// message on one line: `"file" line 12 column 3: ...`.
class PhotometryError : public std::runtime_error {
public:
    PhotometryError(std::string file, std::size_t line, std::size_t column, std::string problem);

    const std::string& File() const { return file_; }
    std::size_t Line() const { return line_; }
    std::size_t Column() const { return column_; }
    const std::string& Problem() const { return problem_; }  ///< the message without the place

private:
    std::string file_;
    std::size_t line_;
    std::size_t column_;
    std::string problem_;
};

/// Reads rows of whitespace-separated numbers from `in`: time, value, uncertainty, then any
/// further columns, which are ignored. Blank lines and lines starting with `#`, `\` or `|` are
/// skipped. The time base is decided for the whole file: every time below 10,000 is
/// HJD - 2,450,000, every time from 10,000 to below 100,000 is HJD - 2,400,000, every time from
/// 2,400,000 on is full HJD; anything else is refused, so every time read is from HJD 2,400,000
/// (1858) on. Rows may come in any order and repeat a
/// time. `file` names the input in errors. Throws PhotometryError; reads line by line, so memory
/// stays within the line and row limits above whatever the input.
Photometry ReadPhotometry(std::istream& in, const std::string& file, PhotometryKind kind);

/// ReadPhotometry on the file at `path`; a file that cannot be opened is a PhotometryError too.
Photometry ReadPhotometryFile(const std::string& path, PhotometryKind kind);

/// The full HJD of a time written in one of the bases above, or NaN for a time in none of them.
double FullHjd(double time);

}  // namespace lens::events
