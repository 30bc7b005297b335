#pragma once

#include <cstdint>

namespace lens {

/// How the images of bright body pixels were found since the last reset: every mapped pixel is
/// computed in double precision, and again in extended precision wherever double precision cannot
/// tell which way a coordinate rounds (or the frame's geometry is beyond its reach).
struct MappingStats {
    std::int64_t Mapped = 0;      ///< bright body pixels whose images were drawn
    std::int64_t Recomputed = 0;  ///< of those, the ones computed in extended precision
};

/// The counts of every frame composed since the last reset, in any thread.
MappingStats ReadMappingStats();
void ResetMappingStats();

/// How many threads a frame may map a large body's pixels on: 1, or 2 (the default). The frame is
/// the same either way.
void SetMappingThreads(int threads);
int MappingThreads();

}  // namespace lens
