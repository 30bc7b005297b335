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

/// The lens of an event model: a point mass, or two masses (s, q, alpha).
enum class EventLens { Point, Binary };

/// What is fitted to an event: the lens, and the source as a point or as a disc.
struct EventModel {
    EventLens lens = EventLens::Point;
    bool finiteSource = false;
    double limbDarkening = 0;  ///< Γ of the linear law (0: a uniform disc); with finiteSource
    double accuracy = 1e-3;    ///< relative, of a binary's finite-source magnification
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

/// A point on the plane of a binary lens, in ring radii of the whole mass.
struct SourcePoint {
    double x;
    double y;
};

/// Where the source's centre is at time t for a binary lens, whose centre of mass is at the
/// origin and whose heavier mass lies on the negative x axis: x = −τ cos α + u₀ sin α,
/// y = −τ sin α − u₀ cos α, α in degrees (Skowron et al. 2011).
SourcePoint BinarySourcePosition(const EventParameters& parameters, double t);

/// The model's magnification at time t (full HJD). A binary prepares its lens for every call:
/// for many times, ObservedEvent::Evaluate goes much faster.
double Magnification(const EventModel& model, const EventParameters& parameters, double t);

/// The magnification at distance u, with its slopes in u and in rho (0 for a point source).
struct MagnificationSlopes {
    double value;
    double byU;
    double byRho;
};
/// For the point lens only.
MagnificationSlopes MagnificationAt(const EventModel& model, double u, double rho);

/// The magnifications of `model` at `times` (full HJD), written to `out` (as long as `times`).
/// A binary's lens is prepared once for them all, and times in order go fastest.
void Magnifications(const EventModel& model, const EventParameters& parameters,
                    const std::vector<double>& times, std::vector<double>& out);

}  // namespace lens::events
