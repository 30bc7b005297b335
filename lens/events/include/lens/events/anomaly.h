#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace lens::events {

/// A stretch of a light curve that a model misses: a run of consecutive points whose residuals
/// lie on one side together.
struct Anomaly {
    double time = 0;          ///< the run's middle (its first and last points' mean), full HJD
    double duration = 0;      ///< from the run's first point to its last, days
    double significance = 0;  ///< Σ r/√n over the run's n clipped residuals, in σ
    std::size_t first = 0;    ///< the run's first and last points, in time order
    std::size_t last = 0;
};

/// The clipping and the least significance and length of a run that counts as an anomaly.
struct AnomalyCriteria {
    double clip = 4;           ///< residuals are held within ±clip: one wild point adds little
    double threshold = 6;      ///< the least |Σ r/√n|
    std::size_t minPoints = 3;
    double maxDuration = 30;   ///< days: longer runs are trends of the baseline, not a companion
    std::size_t maxPoints = 500;  ///< bounds the work on long files
};

/// The most significant run of consecutive points (`times` in increasing order, `residuals` the
/// matching (F − model)/σ), each residual clipped, the run's score the clipped residuals' sum over
/// √n: white noise scores about 1, a run of n points all k σ off scores k√n. Nothing when no run
/// of at least minPoints points within maxDuration reaches the threshold, or the two spans differ
/// in length.
std::optional<Anomaly> FindAnomaly(std::span<const double> times, std::span<const double> residuals,
                                   const AnomalyCriteria& criteria = {});

}  // namespace lens::events
