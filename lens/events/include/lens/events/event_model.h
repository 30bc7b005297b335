#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace lens::events {

/// The parameters an event model may have, by the names published fits use. A point lens has
/// t_0, u_0, t_E and, with a finite source, rho; a binary lens adds s, q and alpha.
enum class ParameterKey { T0, U0, TE, Rho, S, Q, Alpha };
inline constexpr std::size_t ParameterKeyCount = 7;

/// "t_0", "u_0", "t_E", "rho", "s", "q", "alpha".
std::string_view KeyName(ParameterKey key);
/// The key called `name`, if any.
std::optional<ParameterKey> KeyNamed(std::string_view name);

/// The lens of an event model. Only the point lens is fitted so far.
enum class EventLens { Point };

/// What is fitted to an event: the lens, and the source as a point or as a disc.
struct EventModel {
    EventLens lens = EventLens::Point;
    bool finiteSource = false;
    double limbDarkening = 0;  ///< Γ of the linear law (0: a uniform disc); with finiteSource
};

/// The keys of `model`'s parameters, in the order fits and files list them.
std::vector<ParameterKey> ParameterKeys(const EventModel& model);

/// A value for every key; a model reads only its own. Times in full HJD, t_E in days, lengths in
/// ring (Einstein) radii.
struct EventParameters {
    std::array<double, ParameterKeyCount> values{};

    double& operator[](ParameterKey key) { return values[static_cast<std::size_t>(key)]; }
    double operator[](ParameterKey key) const { return values[static_cast<std::size_t>(key)]; }
};

/// The source's distance from the lens at time t (full HJD): u² = u₀² + τ², τ = (t − t₀)/t_E.
double TrajectoryU(const EventParameters& parameters, double t);

/// The model's magnification at time t (full HJD).
double Magnification(const EventModel& model, const EventParameters& parameters, double t);

/// The magnification at distance u, with its slopes in u and in rho (0 for a point source).
struct MagnificationSlopes {
    double value;
    double byU;
    double byRho;
};
MagnificationSlopes MagnificationAt(const EventModel& model, double u, double rho);

}  // namespace lens::events
