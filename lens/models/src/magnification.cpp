#include "lens/models/magnification.h"

#include <cmath>
#include <limits>

namespace lens {

double Magnification(double u)
{
    u = std::fabs(u);
    if (u == 0) {
        return std::numeric_limits<double>::infinity();
    }
    if (u > 1e100) {
        return 1;  // u² would overflow; A is 1 to far beyond double precision here
    }
    const double u2 = u * u;
    return (u2 + 2) / (u * std::sqrt(u2 + 4));
}

}  // namespace lens
