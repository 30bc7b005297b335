// The binary lens fitted to OGLE-2003-BLG-235 (Bond et al. 2004), the first planet found by
// microlensing, from the start its published fit took (MulensModel's example 16): a descent from
// there alone stalls with the caustic exit a day late, so this tests the search around the start.
// It takes tens of seconds: registered with ctest only under POINTLENS_LONG_TESTS, labelled long,
// and run once by ./test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stop_token>
#include <string>
#include <vector>

#include "lens/events/event_fit.h"
#include "lens/events/observed_event.h"

namespace {

using namespace lens::events;

ObservedEvent Ob03235()
{
    const std::string folder = std::string(POINTLENS_EVENTS_DATA_DIR) + "/OB03235/";
    std::vector<Photometry> files;
    files.push_back(ReadPhotometryFile(folder + "OB03235_OGLE.txt", PhotometryKind::Magnitudes));
    files.push_back(ReadPhotometryFile(folder + "OB03235_MOA.txt", PhotometryKind::Fluxes));
    return ObservedEvent(std::move(files));
}

EventModel FiniteSourceBinary()
{
    EventModel model;
    model.lens = EventLens::Binary;
    model.finiteSource = true;
    return model;
}

EventParameters PublishedStart()
{
    EventParameters p;
    p[ParameterKey::T0] = 2452848.0;
    p[ParameterKey::U0] = 0.13;
    p[ParameterKey::TE] = 61.5;
    p[ParameterKey::Rho] = 0.001;
    p[ParameterKey::S] = 1.10;
    p[ParameterKey::Q] = 0.004;
    p[ParameterKey::Alpha] = 44.0;
    return p;
}

// To the published best χ² (1644.33) within 0.2 %, s and q inside the published posterior's
// ranges, every uncertainty found, progress reported with the models counted.
TEST(BinaryFit, FindsThePlanetOfOgle2003Blg235FromThePublishedStart)
{
    const ObservedEvent event = Ob03235();
    FitOptions options;
    options.start = PublishedStart();
    std::size_t reports = 0;
    std::size_t models = 0;
    options.progress = [&](const FitProgress& progress) {
        ++reports;
        models = std::max(models, progress.models);
    };
    const FitResult fit = FitEvent(event, FiniteSourceBinary(), options);
    EXPECT_FALSE(fit.cancelled);
    EXPECT_LE(fit.evaluation.chi2, 1644.33 * 1.002);
    EXPECT_GT(fit.parameters[ParameterKey::S], 1.12204 - 0.00849);
    EXPECT_LT(fit.parameters[ParameterKey::S], 1.12204 + 0.28565);
    EXPECT_GT(fit.parameters[ParameterKey::Q], 0.0042899 - 0.0007855);
    EXPECT_LT(fit.parameters[ParameterKey::Q], 0.0042899 + 0.0015261);
    for (ParameterKey key : ParameterKeys(FiniteSourceBinary())) {
        EXPECT_GT(fit.uncertainties[key], 0) << KeyName(key);
    }
    EXPECT_GT(reports, 1U);
    EXPECT_GT(models, 100U);
}

// A fit stopped before it starts keeps its start as the best model so far, and says so.
TEST(BinaryFit, StoppedFitKeepsItsBestModel)
{
    const ObservedEvent event = Ob03235();
    std::stop_source stop;
    stop.request_stop();
    FitOptions options;
    options.start = PublishedStart();
    options.stop = stop.get_token();
    const FitResult fit = FitEvent(event, FiniteSourceBinary(), options);
    EXPECT_TRUE(fit.cancelled);
    EXPECT_TRUE(std::isfinite(fit.evaluation.chi2));
    EXPECT_EQ(fit.parameters[ParameterKey::S], 1.10);
}

// From the data alone: the point lens, the anomaly in its residuals, the planet placed there and
// fitted; the published χ² within 0.2 %, s and q inside the published ranges, and the point lens
// it beat reported with the difference.
TEST(BinaryFit, FindsThePlanetOfOgle2003Blg235FromTheDataAlone)
{
    const ObservedEvent event = Ob03235();
    double lastFraction = 0;
    std::size_t models = 0;
    FitOptions options;
    options.progress = [&](const FitProgress& progress) {
        EXPECT_GE(progress.fraction, 0);
        EXPECT_LE(progress.fraction, 1);
        lastFraction = progress.fraction;
        models = std::max(models, progress.models);
    };
    const FitResult fit = FitEvent(event, FiniteSourceBinary(), options);
    EXPECT_FALSE(fit.cancelled);
    EXPECT_LE(fit.evaluation.chi2, 1644.33 * 1.002);
    EXPECT_GT(fit.parameters[ParameterKey::S], 1.12204 - 0.00849);
    EXPECT_LT(fit.parameters[ParameterKey::S], 1.12204 + 0.28565);
    EXPECT_GT(fit.parameters[ParameterKey::Q], 0.0042899 - 0.0007855);
    EXPECT_LT(fit.parameters[ParameterKey::Q], 0.0042899 + 0.0015261);
    ASSERT_TRUE(fit.search.has_value());
    EXPECT_TRUE(fit.search->planetFound);
    EXPECT_TRUE(fit.search->anomalyFound);
    // The anomaly: the caustic's crossing, days before the peak (HJD 2452848).
    EXPECT_GT(fit.search->anomalyTime, 2452835);
    EXPECT_LT(fit.search->anomalyTime, 2452846);
    EXPECT_NEAR(fit.search->deltaChi2, fit.search->pointLensChi2 - fit.evaluation.chi2, 1e-6);
    EXPECT_GT(fit.search->deltaChi2, 100);
    for (ParameterKey key : ParameterKeys(FiniteSourceBinary())) {
        EXPECT_GT(fit.uncertainties[key], 0) << KeyName(key);
    }
    EXPECT_EQ(lastFraction, 1);
    EXPECT_GT(models, 100U);
}

// A search stopped once the binary's scan has begun keeps the best model found so far: a finite
// χ², and the point lens's report beside it.
TEST(BinaryFit, StoppedSearchKeepsItsBestModel)
{
    const ObservedEvent event = Ob03235();
    std::stop_source stop;
    FitOptions options;
    options.stop = stop.get_token();
    options.progress = [&](const FitProgress& progress) {
        if (progress.models > 20) {
            stop.request_stop();
        }
    };
    const FitResult fit = FitEvent(event, FiniteSourceBinary(), options);
    EXPECT_TRUE(fit.cancelled);
    EXPECT_TRUE(std::isfinite(fit.evaluation.chi2));
    ASSERT_TRUE(fit.search.has_value());
    EXPECT_TRUE(fit.search->anomalyFound);
    EXPECT_LE(fit.evaluation.chi2, fit.search->pointLensChi2);
}

}  // namespace
