#pragma once

// The vector kernels of the fast mapping and what they share with the pipeline that runs them
// (fast_mapping.cpp): compiled once per SIMD target in fast_mapping_kernels.cpp, called here
// through the best one for the CPU.

#include <cstddef>
#include <cstdint>

#include "lens/core/color.h"

namespace lens::fast_mapping_detail {


/// Surface index of a write that falls off the surface.
inline constexpr std::int32_t OffSurface = -1;
/// Surface index of an image whose pixel double precision cannot decide.
inline constexpr std::int32_t Undecided = -2;

/// The lens and the surface, in double precision, for the vector kernel.
struct Geometry {
    double RingTerm = 0;  ///< 4 R^2, exactly the extended value
    double CenterX = 0;
    double CenterY = 0;
    double Width = 0;  ///< of the surface
    double Height = 0;
};

/// One body column to gather the bright pixels of, and where they go: from each row's tables
/// and the column's own unlensed x, each bright pixel's row, surface word, y in double precision
/// and unlensed pixel's surface index, one after another.
struct ColumnGather {
    const ColorValue* Column = nullptr;  ///< the column's top pixel
    std::size_t Stride = 0;              ///< between rows; Stride * Height fits 31 bits
    std::int32_t Height = 0;
    const double* RowY = nullptr;               ///< lens-plane y of each row, in double precision
    const std::int32_t* RowOriginal = nullptr;  ///< surface index of each row's unlensed pixel
                                                ///< at surface x 0, or OffSurface
    std::int32_t OriginalX = OffSurface;        ///< surface x of the unlensed column, or OffSurface
    bool Prefetch = true;  ///< whether to fetch rows ahead: no column before has fetched its lines
    std::int32_t* Rows = nullptr;
    std::uint32_t* Words = nullptr;
    double* Ys = nullptr;
    std::int32_t* Originals = nullptr;
};

/// Appends the bright pixels of a column at position `n` of the gather's arrays, a vector of rows
/// at a time; returns the new end. Whole vectors are written: the arrays, and the row tables, have
/// room for one more past the end.
std::size_t GatherBrightPixels(const ColumnGather& gather, std::size_t n);

/// Maps the points (x, ys[k]) for k < count and stores the surface index of each one's outer and
/// inner image; a pixel that double precision cannot decide gets Undecided as its outer index.
/// Returns whether any pixel did. `checked` tests each x^2 + y^2 for the range of the error
/// bound; a caller that knows it in range for every row leaves it false. Reads and writes whole
/// vectors: the arrays have room for one more vector past `count`, whose lanes are ignored.
bool MapImagePoints(const Geometry& geometry, double x, const double* ys, std::size_t count,
                    std::int32_t* outer, std::int32_t* inner, bool checked);

}  // namespace lens::fast_mapping_detail
