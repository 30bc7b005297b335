#include "lens/events/event_model.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <numbers>

#include "lens/events/point_lens.h"
#include "lens/models/finite_source_binary.h"

namespace lens::events {
namespace {

constexpr std::string_view KeyNames[ParameterKeyCount] = {"t_0", "u_0", "t_E", "rho",
                                                          "s",   "q",   "alpha"};

/// The relative step of the central differences of a finite source's magnification. Its
/// integrals are good to about 10⁻⁹, so the slopes to about 10⁻⁴: enough for the fit's steps,
/// and the curvature at the minimum comes from the slopes' products, which this error barely
/// moves.
constexpr double SlopeStep = 1e-5;

}  // namespace

std::string_view KeyName(ParameterKey key)
{
    return KeyNames[static_cast<std::size_t>(key)];
}

std::optional<ParameterKey> KeyNamed(std::string_view name)
{
    for (std::size_t i = 0; i < ParameterKeyCount; ++i) {
        if (KeyNames[i] == name) {
            return static_cast<ParameterKey>(i);
        }
    }
    return std::nullopt;
}

std::vector<ParameterKey> ParameterKeys(const EventModel& model)
{
    std::vector<ParameterKey> keys{ParameterKey::T0, ParameterKey::U0, ParameterKey::TE};
    if (model.finiteSource) {
        keys.push_back(ParameterKey::Rho);
    }
    if (model.lens == EventLens::Binary) {
        keys.insert(keys.end(), {ParameterKey::S, ParameterKey::Q, ParameterKey::Alpha});
    }
    return keys;
}

double TrajectoryU(const EventParameters& parameters, double t)
{
    const double tau = (t - parameters[ParameterKey::T0]) / parameters[ParameterKey::TE];
    const double u0 = parameters[ParameterKey::U0];
    return std::sqrt(u0 * u0 + tau * tau);
}

SourcePoint BinarySourcePosition(const EventParameters& parameters, double t)
{
    const double tau = (t - parameters[ParameterKey::T0]) / parameters[ParameterKey::TE];
    const double u0 = parameters[ParameterKey::U0];
    const double alpha = parameters[ParameterKey::Alpha] * std::numbers::pi / 180;
    const double c = std::cos(alpha);
    const double s = std::sin(alpha);
    return {-tau * c + u0 * s, -tau * s - u0 * c};
}

namespace {

/// The binary of `parameters` with the source disc of `model`: ring radius 1, the axis along x,
/// the heavier mass on the negative side, as BinarySourcePosition places the source.
lens::FiniteSourceBinary BinaryOf(const EventModel& model, const EventParameters& parameters)
{
    const lens::BinaryLens lens{1, parameters[ParameterKey::Q], parameters[ParameterKey::S], 0};
    const lens::SourceDisc disc{model.finiteSource ? parameters[ParameterKey::Rho] : 0,
                                model.finiteSource ? model.limbDarkening : 0};
    return lens::FiniteSourceBinary(lens, disc, model.accuracy);
}

}  // namespace

void Magnifications(const EventModel& model, const EventParameters& parameters,
                    const std::vector<double>& times, std::vector<double>& out)
{
    out.resize(times.size());
    if (model.lens != EventLens::Binary) {
        for (std::size_t i = 0; i < times.size(); ++i) {
            out[i] = Magnification(model, parameters, times[i]);
        }
        return;
    }
    // A disc of radius 0 is a point source to the binary's solver; a negative or non-finite
    // parameter makes it answer NaN everywhere.
    if (model.finiteSource && !(parameters[ParameterKey::Rho] > 0)) {
        std::fill(out.begin(), out.end(), std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const lens::FiniteSourceBinary binary = BinaryOf(model, parameters);
    std::vector<lens::PlanePoint> track(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        const SourcePoint p = BinarySourcePosition(parameters, times[i]);
        track[i] = {p.x, p.y};
    }
    binary.MagnificationsAt(track, out);
}

double Magnification(const EventModel& model, const EventParameters& parameters, double t)
{
    if (model.lens == EventLens::Binary) {
        std::vector<double> a;
        Magnifications(model, parameters, {t}, a);
        return a[0];
    }
    const double u = TrajectoryU(parameters, t);
    if (!model.finiteSource) {
        return PointSourceMagnification(u);
    }
    return FiniteSourceMagnification(u, parameters[ParameterKey::Rho], model.limbDarkening);
}

MagnificationSlopes MagnificationAt(const EventModel& model, double u, double rho)
{
    if (!model.finiteSource) {
        return {PointSourceMagnification(u), PointSourceMagnificationSlope(u), 0};
    }
    const double gamma = model.limbDarkening;
    // The slopes of the method used at u, so that the small step between the near and the far
    // method is never taken for a slope.
    const auto method = std::abs(u) > FiniteSourceReach * rho ? FarDiscMagnification
                                                               : DiscMagnification;
    const double value = method(u, rho, gamma);
    const double hu = SlopeStep * std::max(std::abs(u), rho);
    const double byU = (method(u + hu, rho, gamma) - method(u - hu, rho, gamma)) / (2 * hu);
    const double hr = SlopeStep * rho;
    const double byRho = (method(u, rho + hr, gamma) - method(u, rho - hr, gamma)) / (2 * hr);
    return {value, byU, byRho};
}

}  // namespace lens::events
