#pragma once

#include <cfloat>
#include <cstdint>

namespace lens {

static_assert(LDBL_MANT_DIG == 64,
              "the simulation needs the 80-bit extended format for long double");

/// Extended real: every real-valued quantity of the simulation and its intermediates.
using Extended = long double;

/// Rounds to the nearest integer, an exact half to the even neighbour. Values beyond the 32-bit
/// range (and NaN) saturate, so they always land off any surface instead of wrapping onto it.
inline std::int32_t Round(Extended value)
{
    // fistp rounds in the FPU's mode, which is round-half-to-even unless changed; it is one
    // instruction where lrintl is a library call, and this sits in the per-pixel loop.
    std::int64_t r;
    __asm__("fistpll %0" : "=m"(r) : "t"(value) : "st");
    if (r < INT32_MIN) {
        // Out of range or NaN gives the lowest value; a large positive value saturates upward.
        return value > 0 ? INT32_MAX : INT32_MIN;
    }
    if (r > INT32_MAX) {
        return INT32_MAX;
    }
    return static_cast<std::int32_t>(r);
}

}  // namespace lens
