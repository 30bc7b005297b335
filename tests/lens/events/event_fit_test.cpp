// χ², fluxes and fits on the shipped events, against the published fit of OGLE-2008-BLG-092;
// fits from the data alone that must find the best minimum; a fit's progress and its stop.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "lens/events/event_fit.h"
#include "lens/events/observed_event.h"

namespace lens::events {
namespace {

const std::string Data = POINTLENS_EVENTS_DATA_DIR;

ObservedEvent Event(std::initializer_list<std::pair<const char*, PhotometryKind>> files)
{
    std::vector<Photometry> read;
    for (const auto& [name, kind] : files) {
        read.push_back(ReadPhotometryFile(Data + "/" + name, kind));
    }
    return ObservedEvent(std::move(read));
}

constexpr auto Mag = PhotometryKind::Magnitudes;

ObservedEvent Ob08092()
{
    return Event({{"OB08092/phot_ob08092_O4.dat", Mag}});
}

EventParameters PointLens(double t0, double u0, double tE)
{
    EventParameters p;
    p[ParameterKey::T0] = t0;
    p[ParameterKey::U0] = u0;
    p[ParameterKey::TE] = tE;
    return p;
}

// The published best fit of OGLE-2008-BLG-092 (MulensModel's example 16).
const EventParameters Published = PointLens(2455379.5712649063, 0.5222543905896996, 17.957263897876988);
constexpr double PublishedChi2 = 427.2056;
constexpr double PublishedSource = 1661.0434686898298;
constexpr double PublishedBlend = 30.74466592661428;

TEST(EventFit, PublishedParametersGiveThePublishedChi2AndFluxes)
{
    const EventEvaluation e = Ob08092().Evaluate(EventModel{}, Published);
    EXPECT_EQ(e.points, 383u);
    EXPECT_NEAR(e.chi2, PublishedChi2, 0.05);
    ASSERT_EQ(e.fluxes.size(), 1u);
    EXPECT_NEAR(e.fluxes[0].source, PublishedSource, 0.005 * PublishedSource);
    // 0.5 % of the source flux: the blend is small and its own 0.5 % would be tighter than the
    // published fit's digits of it mean.
    EXPECT_NEAR(e.fluxes[0].blend, PublishedBlend, 0.005 * PublishedSource);
}

TEST(EventFit, FluxesOfAnExactModelAreRecovered)
{
    // Two files of one model with their own fluxes, one of them negative as difference fluxes
    // are: each file's pair comes back, and χ² is zero.
    const EventParameters p = PointLens(2455000, 0.2, 20);
    std::vector<Photometry> files(2);
    const double fluxes[2][2] = {{100, 50}, {-30, 7}};
    for (int k = 0; k < 2; ++k) {
        files[k].file = "f" + std::to_string(k);
        for (int i = 0; i < 40; ++i) {
            const double t = 2454960 + 2.0 * i + 0.3 * k;
            files[k].time.push_back(t);
            files[k].flux.push_back(fluxes[k][0] * Magnification(EventModel{}, p, t) + fluxes[k][1]);
            files[k].error.push_back(1 + 0.1 * (i % 3));
        }
    }
    const EventEvaluation e = ObservedEvent(files).Evaluate(EventModel{}, p);
    EXPECT_NEAR(e.chi2, 0, 1e-12);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(e.fluxes[k].source, fluxes[k][0], 1e-9) << k;
        EXPECT_NEAR(e.fluxes[k].blend, fluxes[k][1], 1e-9) << k;
    }
}

TEST(EventFit, FromTheDataAloneReachesThePublishedFit)
{
    const ObservedEvent event = Ob08092();
    const FitResult fit = FitEvent(event, EventModel{});
    EXPECT_FALSE(fit.cancelled);
    EXPECT_LE(fit.evaluation.chi2, 427.21);
    // Inside the published posterior's ranges (median, +84th, −16th percentile).
    EXPECT_GT(fit.parameters[ParameterKey::T0], 2455379.57146 - 0.04398);
    EXPECT_LT(fit.parameters[ParameterKey::T0], 2455379.57146 + 0.04361);
    EXPECT_GT(fit.parameters[ParameterKey::U0], 0.52337 - 0.02331);
    EXPECT_LT(fit.parameters[ParameterKey::U0], 0.52337 + 0.02666);
    EXPECT_GT(fit.parameters[ParameterKey::TE], 17.93810 - 0.53339);
    EXPECT_LT(fit.parameters[ParameterKey::TE], 17.93810 + 0.50567);
    // One standard deviation from the curvature, near the posterior's half widths
    // (0.044, 0.025, 0.52 days).
    EXPECT_NEAR(fit.uncertainties[ParameterKey::T0], 0.044, 0.015);
    EXPECT_NEAR(fit.uncertainties[ParameterKey::U0], 0.025, 0.01);
    EXPECT_NEAR(fit.uncertainties[ParameterKey::TE], 0.52, 0.15);
}

struct ShippedEvent {
    const char* name;
    std::vector<std::pair<const char*, PhotometryKind>> files;
};

const ShippedEvent ShippedEvents[] = {
    {"OB08092", {{"OB08092/phot_ob08092_O4.dat", Mag}}},
    {"OB05086", {{"OB05086/starBLG234.6.I.218982.dat", Mag}}},
    {"OB03235",
     {{"OB03235/OB03235_OGLE.txt", Mag}, {"OB03235/OB03235_MOA.txt", PhotometryKind::Fluxes}}},
    {"OB05390",
     {{"OB05390/OGLE_I.dat", Mag},
      {"OB05390/MOA_r.dat", Mag},
      {"OB05390/Canopus_I.dat", Mag},
      {"OB05390/Danish_I.dat", Mag},
      {"OB05390/FTN_R.dat", Mag},
      {"OB05390/Perth_I.dat", Mag}}},
};

TEST(EventFit, FromTheDataAloneNoStartFindsABetterMinimum)
{
    // Many starts around the data's peak, some far off: none ends lower than the fit from the
    // data alone.
    for (const ShippedEvent& shipped : ShippedEvents) {
        std::vector<Photometry> files;
        for (const auto& [name, kind] : shipped.files) {
            files.push_back(ReadPhotometryFile(Data + "/" + name, kind));
        }
        const ObservedEvent event(std::move(files));
        const FitResult fromData = FitEvent(event, EventModel{});
        const double t0 = fromData.parameters[ParameterKey::T0];
        for (double dt : {-30.0, -5.0, 0.0, 5.0, 30.0}) {
            for (double u0 : {0.01, 0.1, 0.4, 1.0}) {
                for (double tE : {3.0, 15.0, 60.0, 250.0}) {
                    FitOptions options;
                    options.start = PointLens(t0 + dt, u0, tE);
                    const FitResult other = FitEvent(event, EventModel{}, options);
                    EXPECT_GE(other.evaluation.chi2, fromData.evaluation.chi2 - 0.01)
                        << shipped.name << " from t0 " << t0 + dt << " u0 " << u0 << " tE "
                        << tE;
                }
            }
        }
    }
}

TEST(EventFit, StartOnTheLensAtAnObservedTimeStillFits)
{
    // u_0 = 0 and t_0 the first point's time: infinitely bright there, so no χ² to start from.
    const ObservedEvent event = Ob08092();
    FitOptions options;
    options.start = PointLens(2455264.841, 0, 10);
    ASSERT_FALSE(std::isfinite(event.Evaluate(EventModel{}, *options.start).chi2));
    const FitResult fit = FitEvent(event, EventModel{}, options);
    EXPECT_TRUE(std::isfinite(fit.evaluation.chi2));
    EXPECT_LT(fit.evaluation.chi2, 1e4);
}

TEST(EventFit, ProgressRisesToOneAndAStopEndsTheFit)
{
    const ObservedEvent event = Ob08092();
    std::vector<double> fractions;
    FitOptions options;
    options.progress = [&](const FitProgress& p) { fractions.push_back(p.fraction); };
    const FitResult full = FitEvent(event, EventModel{}, options);
    ASSERT_GE(fractions.size(), 3u);
    for (std::size_t i = 1; i < fractions.size(); ++i) {
        EXPECT_GE(fractions[i], fractions[i - 1]);
    }
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_FALSE(full.cancelled);

    // A stop asked for at the first report ends the fit there, with a usable result.
    std::stop_source stop;
    int reports = 0;
    options.stop = stop.get_token();
    options.progress = [&](const FitProgress&) {
        ++reports;
        stop.request_stop();
    };
    const FitResult stopped = FitEvent(event, EventModel{}, options);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_LT(reports, static_cast<int>(fractions.size()));
    EXPECT_TRUE(std::isfinite(stopped.evaluation.chi2));
}

TEST(EventFit, FiniteSourceFitKeepsAPointLikeSourceForThisEvent)
{
    // OGLE-2008-BLG-092 never comes near its source: the disc fitted from the published start
    // stays small and χ² no worse than the point source's.
    const ObservedEvent event = Ob08092();
    EventModel disc;
    disc.finiteSource = true;
    disc.limbDarkening = 0.44;
    FitOptions options;
    options.start = Published;
    (*options.start)[ParameterKey::Rho] = 0.01;
    const FitResult fit = FitEvent(event, disc, options);
    EXPECT_LE(fit.evaluation.chi2, PublishedChi2 + 0.01);
    EXPECT_LT(fit.parameters[ParameterKey::Rho], 0.3);
}

}  // namespace
}  // namespace lens::events
