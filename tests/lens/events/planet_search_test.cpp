// The anomaly finder on synthetic residuals, and the search for a planet from the data alone on
// events a point lens explains (the planetary event itself is in binary_fit_test.cpp: it takes
// long).

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lens/events/anomaly.h"
#include "lens/events/event_fit.h"
#include "lens/events/observed_event.h"

namespace lens::events {
namespace {

/// A night's points, four a day for 100 days, of unit Gaussian noise, plus `shift` σ from point
/// `first` to point `last`.
struct Residuals {
    std::vector<double> times;
    std::vector<double> values;
};

Residuals Noise(std::size_t first, std::size_t last, double shift)
{
    std::mt19937 random(20031);
    std::normal_distribution<double> gauss;
    Residuals r;
    for (std::size_t i = 0; i < 400; ++i) {
        r.times.push_back(2452800 + 0.25 * static_cast<double>(i));
        r.values.push_back(gauss(random) + (i >= first && i <= last ? shift : 0));
    }
    return r;
}

struct AnomalyCase {
    const char* name;
    std::size_t first, last;  ///< the points shifted
    double shift;             ///< σ
    bool found;
};

const AnomalyCase AnomalyCases[] = {
    {"a bump of 12 points at 3 sigma", 200, 211, 3, true},
    {"a dip of 12 points at -3 sigma", 200, 211, -3, true},
    {"pure noise", 0, 0, 0, false},
    {"a bump on the last 8 points", 392, 399, 3, true},
    {"a bump on the first 8 points", 0, 7, 3, true},
    {"one wild point at 50 sigma", 150, 150, 50, false},
    {"two bumps of 1 point at 30 sigma, far apart", 100, 100, 30, false},
};

TEST(FindAnomaly, FindsRunsOfPointsNotSingleOutliers)
{
    for (const AnomalyCase& c : AnomalyCases) {
        Residuals r = Noise(c.first, c.last, c.shift);
        if (std::string(c.name).starts_with("two")) {
            r.values[300] += 30;
        }
        const std::optional<Anomaly> anomaly = FindAnomaly(r.times, r.values);
        ASSERT_EQ(anomaly.has_value(), c.found) << c.name;
        if (!c.found) {
            continue;
        }
        // The run found lies within the shifted points and covers most of them.
        const double from = r.times[c.first];
        const double to = r.times[c.last];
        EXPECT_NEAR(anomaly->time, (from + to) / 2, 0.25 * (to - from) + 0.3) << c.name;
        EXPECT_GE(anomaly->duration, 0.5 * (to - from)) << c.name;
        EXPECT_LE(anomaly->duration, 1.5 * (to - from) + 0.5) << c.name;
        EXPECT_GE(anomaly->significance, 6) << c.name;
    }
}

TEST(FindAnomaly, RefusesWhatItCannotRead)
{
    const std::vector<double> times{1, 2, 3, 4};
    const std::vector<double> short_{10, 10, 10};
    EXPECT_FALSE(FindAnomaly(times, short_).has_value());
    EXPECT_FALSE(FindAnomaly({}, {}).has_value());
    // A run longer than the longest duration asked for is a trend, not an anomaly.
    Residuals r = Noise(100, 300, 2);
    AnomalyCriteria shortRuns;
    shortRuns.maxDuration = 5;
    const std::optional<Anomaly> anomaly = FindAnomaly(r.times, r.values, shortRuns);
    ASSERT_TRUE(anomaly.has_value());
    EXPECT_LE(anomaly->duration, 5);
    // Not-a-number residuals count as none.
    std::vector<double> nan(4, std::nan(""));
    EXPECT_FALSE(FindAnomaly(times, nan).has_value());
}

EventModel FiniteSourceBinary()
{
    EventModel model;
    model.lens = EventLens::Binary;
    model.finiteSource = true;
    return model;
}

struct PlainEvent {
    const char* file;
    double publishedChi2;  ///< the published point lens's (MulensModel's example outputs); 0: none
};

// Events a point lens explains: the search reports the point lens (a finite source's, whose χ²
// is at most the published point source's), no planet, and no binary parameters.
TEST(PlanetSearch, EventsWithoutAPlanetGiveThePointLens)
{
    const PlainEvent events[] = {{"OB08092/phot_ob08092_O4.dat", 427.2056},
                                 {"OB05086/starBLG234.6.I.218982.dat", 0}};
    for (const PlainEvent& plain : events) {
        std::vector<Photometry> files;
        files.push_back(ReadPhotometryFile(std::string(POINTLENS_EVENTS_DATA_DIR) + "/" +
                                               plain.file,
                                           PhotometryKind::Magnitudes));
        const ObservedEvent event(std::move(files));
        double lastFraction = 0;
        FitOptions options;
        options.progress = [&](const FitProgress& p) { lastFraction = p.fraction; };
        const FitResult fit = FitEvent(event, FiniteSourceBinary(), options);
        ASSERT_TRUE(fit.search.has_value()) << plain.file;
        EXPECT_FALSE(fit.search->planetFound) << plain.file;
        EXPECT_FALSE(fit.search->anomalyFound) << plain.file;
        EXPECT_EQ(fit.evaluation.chi2, fit.search->pointLensChi2) << plain.file;
        if (plain.publishedChi2 > 0) {
            EXPECT_LE(fit.evaluation.chi2, plain.publishedChi2 + 0.01) << plain.file;
        }
        for (ParameterKey key : {ParameterKey::S, ParameterKey::Q, ParameterKey::Alpha}) {
            EXPECT_TRUE(std::isnan(fit.parameters[key])) << plain.file << " " << KeyName(key);
        }
        EXPECT_GT(fit.parameters[ParameterKey::TE], 0) << plain.file;
        EXPECT_EQ(lastFraction, 1) << plain.file;
    }
}

}  // namespace
}  // namespace lens::events
