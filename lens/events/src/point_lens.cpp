#include "lens/events/point_lens.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lens::events {
namespace {

/// Gauss–Kronrod 7/15 on [−1, 1]: the Kronrod nodes from the centre out, their weights, and the
/// Gauss weights of the odd-numbered nodes.
constexpr double KronrodNodes[8] = {0.000000000000000000000000000000000e+00,
                                    2.077849550078984676006894037732449e-01,
                                    4.058451513773971669066064120769615e-01,
                                    5.860872354676911302941448382587296e-01,
                                    7.415311855993944398638647732807884e-01,
                                    8.648644233597690727897127886409262e-01,
                                    9.491079123427585245261896840478513e-01,
                                    9.914553711208126392068546975263285e-01};
constexpr double KronrodWeights[8] = {2.094821410847278280129991748917143e-01,
                                      2.044329400752988924141619992346491e-01,
                                      1.903505780647854099132564024210137e-01,
                                      1.690047266392679028265834265985503e-01,
                                      1.406532597155259187451895905102379e-01,
                                      1.047900103222501838398763225415180e-01,
                                      6.309209262997855329070066318920429e-02,
                                      2.293532201052922496373200805896959e-02};
constexpr double GaussWeights[4] = {4.179591836734693877551020408163265e-01,
                                    3.818300505051189449503697754889751e-01,
                                    2.797053914892766679014677714237796e-01,
                                    1.294849661688696932706114326790820e-01};

struct Panel {
    double from;
    double to;
    double value;
    double error;
};

template <class F>
Panel Kronrod(const F& f, double from, double to)
{
    const double centre = 0.5 * (from + to);
    const double half = 0.5 * (to - from);
    const double middle = f(centre);
    double kronrod = KronrodWeights[0] * middle;
    double gauss = GaussWeights[0] * middle;
    for (int i = 1; i < 8; ++i) {
        const double sum = f(centre - half * KronrodNodes[i]) + f(centre + half * KronrodNodes[i]);
        kronrod += KronrodWeights[i] * sum;
        if (i % 2 == 0) {
            gauss += GaussWeights[i / 2] * sum;
        }
    }
    return {from, to, kronrod * half, std::abs(kronrod - gauss) * half};
}

/// ∫ f from `from` to `to`, splitting the panel with the largest error estimate until the
/// estimates add up to `relative` of the integral. At most MaxPanels panels, so an integrand that
/// never settles costs a bounded amount of work.
template <class F>
double Integrate(const F& f, double from, double to, double relative)
{
    constexpr int MaxPanels = 64;
    Panel panels[MaxPanels];
    int count = 1;
    panels[0] = Kronrod(f, from, to);
    while (count < MaxPanels) {
        double value = 0;
        double error = 0;
        int worst = 0;
        for (int i = 0; i < count; ++i) {
            value += panels[i].value;
            error += panels[i].error;
            if (panels[i].error > panels[worst].error) {
                worst = i;
            }
        }
        if (error <= relative * std::abs(value)) {
            break;
        }
        const Panel split = panels[worst];
        const double middle = 0.5 * (split.from + split.to);
        panels[worst] = Kronrod(f, split.from, middle);
        panels[count++] = Kronrod(f, middle, split.to);
    }
    double value = 0;
    for (int i = 0; i < count; ++i) {
        value += panels[i].value;
    }
    return value;
}

/// ∫ f from `from` to `to` when f has a weak singularity at `to` (a slope that grows as
/// log |x − to|): with x = to − (to − from) s³ the integrand becomes smooth enough in s for
/// Gauss–Kronrod to converge fast.
template <class F>
double IntegrateTowards(const F& f, double from, double to, double relative)
{
    const double width = to - from;
    const auto smooth = [&f, to, width](double s) {
        return f(to - width * s * s * s) * 3 * width * s * s;
    };
    return Integrate(smooth, 0, 1, relative);
}

/// The relative error estimates the integrals stop at: a uniform disc's; the limb-darkened
/// disc's integral over nested discs, and each nested disc's. Gauss–Kronrod's estimates are
/// pessimistic: with these the limb-darkened disc agrees with one computed at 10⁻¹¹ and 10⁻¹²
/// to 10⁻⁹, well within the 10⁻⁵ the fits need.
constexpr double DiscTolerance = 1e-10;
constexpr double LimbTolerance = 1e-7;
constexpr double NestedTolerance = 1e-8;

/// x √(x² + 4): twice the magnified area inside radius x around the lens, over π.
double EnclosedFlux(double x)
{
    return x * std::sqrt(x * x + 4);
}

/// ∇²A of the point source, 8/(u³ s³) + 24/(u s⁵) with s = √(u² + 4).
double PointSourceLaplacian(double u)
{
    const double s2 = u * u + 4;
    const double s = std::sqrt(s2);
    return 8 / (u * u * u * s2 * s) + 24 / (u * s2 * s2 * s);
}

/// The uniform disc of radius rho at distance u, exactly: Lee et al. (2009)'s
/// A = (1/(π ρ²)) ∫ [f(u₂) − f(u₁)] dθ with f(x) = x √(x² + 4) and
/// u₁,₂ = u cos θ ∓ √(ρ² − u² sin² θ), over half the disc.
double UniformDisc(double u, double rho, double tolerance)
{
    const double scale = 1 / (std::numbers::pi * rho * rho);
    if (u <= rho) {
        // The lens is on the disc: every direction from it meets the edge once (u₁ = 0).
        const auto integrand = [u, rho](double theta) {
            const double sine = u * std::sin(theta);
            const double edge = u * std::cos(theta) + std::sqrt(std::max(0.0, rho * rho - sine * sine));
            return EnclosedFlux(edge);
        };
        // Near u = ρ the edge's distance has a kink at θ = π/2: a panel boundary there.
        return scale * (Integrate(integrand, 0, std::numbers::pi / 2, tolerance) +
                        Integrate(integrand, std::numbers::pi / 2, std::numbers::pi, tolerance));
    }
    // sin θ = k sin ψ (k = ρ/u) takes the square-root end at θ = arcsin k away:
    // √(ρ² − u² sin² θ) = ρ cos ψ and dθ = k cos ψ / cos θ dψ, ψ from 0 to π/2. The difference
    // f(u₂) − f(u₁) is written without cancellation, from f(u₂)² − f(u₁)² =
    // (u₂² − u₁²)(u₂² + u₁² + 4) and u₂² − u₁² = 4 u ρ cos θ cos ψ.
    const double k = rho / u;
    const auto integrand = [u, rho, k](double psi) {
        const double cosPsi = std::cos(psi);
        const double sinPsi = std::sin(psi);
        const double cosTheta = std::sqrt(std::max(0.0, 1 - k * k * sinPsi * sinPsi));
        const double near = u * cosTheta - rho * cosPsi;
        const double far = u * cosTheta + rho * cosPsi;
        // [f(u₂) − f(u₁)] dθ/dψ, the factor cos θ of the one cancelled against the other's.
        return 4 * u * rho * cosPsi * (near * near + far * far + 4) /
               (EnclosedFlux(near) + EnclosedFlux(far)) * k * cosPsi;
    };
    return scale * Integrate(integrand, 0, std::numbers::pi / 2, tolerance);
}

/// The linearly limb-darkened disc as the uniform discs it is made of: with the radius
/// r = ρ sin φ, the brightness I(r) = Ī [(1 − Γ) + (3/2) Γ cos φ] is the rim's (1 − Γ) Ī over
/// the whole disc plus nested uniform discs of radius r, each weighted by −dI/dr dr =
/// (3/2) Γ Ī sin φ dφ. So A = (1 − Γ) A_ρ + (3/2) Γ ∫ sin³ φ A_{ρ sin φ} dφ over 0..π/2.
double LimbDarkenedDisc(double u, double rho, double gamma)
{
    const auto integrand = [u, rho](double phi) {
        const double s = std::sin(phi);
        return s > 0 ? s * s * s * UniformDisc(u, rho * s, NestedTolerance) : 0.0;
    };
    double nested = 0;
    if (u < rho) {
        // The inner discs stop covering the lens at ρ sin φ = u: a kink, so a panel boundary.
        const double kink = std::asin(u / rho);
        // ∫ from π/2 down to the kink is the integral over kink..π/2 negated.
        nested = IntegrateTowards(integrand, 0, kink, LimbTolerance) -
                 IntegrateTowards(integrand, std::numbers::pi / 2, kink, LimbTolerance);
    } else {
        nested = Integrate(integrand, 0, std::numbers::pi / 2, LimbTolerance);
    }
    return (1 - gamma) * UniformDisc(u, rho, DiscTolerance) + 1.5 * gamma * nested;
}

}  // namespace

double PointSourceMagnification(double u)
{
    const double u2 = u * u;
    return (u2 + 2) / std::sqrt(u2 * (u2 + 4));
}

double PointSourceMagnificationSlope(double u)
{
    const double s2 = u * u + 4;
    return -8 / (u * u * s2 * std::sqrt(s2));
}

double FarDiscMagnification(double u, double rho, double limbDarkening)
{
    // The disc's brightness-weighted mean of A about its centre: the quadrupole term is
    // ⟨r²⟩/4 ∇²A, with ⟨r²⟩ = ρ² (1/2 − Γ/10) for the linear law. The next, hexadecapole, term
    // is ⟨r⁴⟩/64 ∇⁴A, at most (3/64)(ρ/u)⁴ of A (a uniform disc, u ≪ 1): below 5·10⁻⁶ from
    // u = 10 ρ on, and falling as u⁻⁴.
    u = std::abs(u);
    const double meanSquare = rho * rho * (0.5 - limbDarkening / 10);
    return PointSourceMagnification(u) + meanSquare / 4 * PointSourceLaplacian(u);
}

double DiscMagnification(double u, double rho, double limbDarkening)
{
    u = std::abs(u);
    if (limbDarkening == 0) {
        return UniformDisc(u, rho, DiscTolerance);
    }
    return LimbDarkenedDisc(u, rho, limbDarkening);
}

double FiniteSourceMagnification(double u, double rho, double limbDarkening)
{
    if (std::abs(u) > FiniteSourceReach * rho) {
        return FarDiscMagnification(u, rho, limbDarkening);
    }
    return DiscMagnification(u, rho, limbDarkening);
}

}  // namespace lens::events
