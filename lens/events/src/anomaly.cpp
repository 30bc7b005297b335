/*
 * Searches a light curve's residuals for the run of consecutive points that departs most from the
 * model. Running sums score a run in constant time, and two nested loops try each start with the
 * ends its limits allow.
 */
#include "lens/events/anomaly.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lens::events {

std::optional<Anomaly> FindAnomaly(std::span<const double> times, std::span<const double> residuals,
                                   const AnomalyCriteria& criteria)
{
    const std::size_t n = times.size();
    if (residuals.size() != n || n == 0) {
        return std::nullopt;
    }
    // Running sums of the clipped residuals: any run's sum in one subtraction.
    std::vector<double> sums(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        // A NaN would spoil every later sum; as 0 it adds nothing but still counts in the run's
        // length.
        const double r = std::isfinite(residuals[i]) ? residuals[i] : 0;
        sums[i + 1] = sums[i] + std::clamp(r, -criteria.clip, criteria.clip);
    }
    const std::size_t minPoints = std::max<std::size_t>(criteria.minPoints, 1);
    std::optional<Anomaly> best;
    for (std::size_t first = 0; first < n; ++first) {
        const std::size_t end = std::min(n, first + criteria.maxPoints);
        for (std::size_t last = first + minPoints - 1; last < end; ++last) {
            // Times increase, so once a run is too long, later ends are too.
            if (!(times[last] - times[first] <= criteria.maxDuration)) {
                break;
            }
            const double count = static_cast<double>(last - first + 1);
            const double score = std::abs(sums[last + 1] - sums[first]) / std::sqrt(count);
            // Three residuals of 4 score 12/√3, about 6.9, and pass a threshold of 6; a tie keeps
            // the run found first.
            if (score >= criteria.threshold && (!best || score > best->significance)) {
                best = Anomaly{(times[first] + times[last]) / 2, times[last] - times[first], score,
                               first, last};
            }
        }
    }
    return best;
}

}  // namespace lens::events
