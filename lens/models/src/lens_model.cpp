/*
 * Answers questions about a lens for whichever mass model the LensModel variant holds, picking the
 * formula through std::visit. Points are offsets from the lens centre in the same length unit as
 * RingRadius. SourceOf takes an image back to its source; ImagesOf goes the other way, in closed
 * form for the point mass and the isothermal sphere and through BinaryImages for the binary.
 * TotalMagnification then sums what ImagesOf returns. No state is kept between calls.
 */
#include "lens/models/lens_model.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "lens/models/binary_frame.h"
#include "lens/models/binary_lens.h"
#include "lens/models/magnification.h"
#include "lens/models/overloaded.h"

namespace lens {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

std::complex<double> Complex(PlanePoint p) { return {p.X, p.Y}; }
PlanePoint Point(std::complex<double> z) { return {z.real(), z.imag()}; }

}  // namespace

// The origin is the centre of mass, and Separation counts in ring radii. For q = 1/3 the masses
// sit at -0.25 and 0.75 of the separation with fractions 0.75 and 0.25, so the weighted positions
// cancel and the fractions sum to 1.
std::array<MassPoint, 2> MassesOf(const BinaryLens& lens)
{
    const double q = lens.MassRatio;
    const double angle = lens.AngleDegrees * std::numbers::pi / 180.0;
    const double ux = std::cos(angle) * lens.Separation * lens.RingRadius;
    const double uy = std::sin(angle) * lens.Separation * lens.RingRadius;
    const double near = -q / (1 + q);  // the heavier mass, nearer the centre of mass
    const double far = 1 / (1 + q);
    return {MassPoint{{near * ux, near * uy}, 1 / (1 + q)},
            MassPoint{{far * ux, far * uy}, q / (1 + q)}};
}

double RingRadiusOf(const LensModel& model)
{
    return std::visit([](const auto& lens) { return lens.RingRadius; }, model);
}

// Works on its own copy of the model, so the caller's keeps its radius. The generic lambda needs a
// RingRadius member in each alternative of the variant.
LensModel WithRingRadius(LensModel model, double ringRadius)
{
    std::visit([ringRadius](auto& lens) { lens.RingRadius = ringRadius; }, model);
    return model;
}

PlanePoint SourceOf(const LensModel& model, PlanePoint theta)
{
    return std::visit(
        Overloaded{
            [theta](const PointMass& lens) {
                const double d2 = theta.X * theta.X + theta.Y * theta.Y;
                const double factor = 1 - lens.RingRadius * lens.RingRadius / d2;
                // On the mass itself the factor has divided by zero, so it is dropped for NaN.
                // Elsewhere, R = 2 and θ = (4, 0) give the factor 1 - 4/16 = 0.75 and the source
                // (3, 0).
                return d2 > 0 ? PlanePoint{theta.X * factor, theta.Y * factor}
                              : PlanePoint{NaN, NaN};
            },
            [theta](const BinaryLens& lens) {
                const double r2 = lens.RingRadius * lens.RingRadius;
                std::complex<double> w = Complex(theta);
                for (const MassPoint& mass : MassesOf(lens)) {
                    // Dividing by the conjugate of the offset d gives d/|d|², so each mass shifts
                    // the point along the line to it, by its share of R² over the distance.
                    w -= mass.Fraction * r2 / std::conj(Complex(theta) - Complex(mass.Position));
                }
                return Point(w);
            },
            [theta](const IsothermalSphere& lens) {
                const double d = std::hypot(theta.X, theta.Y);
                const double factor = 1 - lens.RingRadius / d;
                return d > 0 ? PlanePoint{theta.X * factor, theta.Y * factor}
                             : PlanePoint{NaN, NaN};
            },
        },
        model);
}

// The sign is the image's parity and 1/|det J| its magnification. For a point mass with R = 2 and
// θ = (4, 0), k = 0.25 and det J = 0.9375, whose inverse 1.0667 is what ImagesOf gives that image.
double JacobianDeterminant(const LensModel& model, PlanePoint theta)
{
    return std::visit(
        Overloaded{
            [theta](const PointMass& lens) {
                const double d2 = theta.X * theta.X + theta.Y * theta.Y;
                const double k = lens.RingRadius * lens.RingRadius / d2;
                return 1 - k * k;
            },
            [theta](const BinaryLens& lens) {
                const BinaryFrame frame(lens);
                // Shear works in the binary's own frame, so the point is converted first;
                // std::norm is the squared modulus, as 1 - |κ|² needs.
                return 1 - std::norm(frame.Shear(frame.FromPicture(theta)));
            },
            [theta](const IsothermalSphere& lens) {
                return 1 - lens.RingRadius / std::hypot(theta.X, theta.Y);
            },
        },
        model);
}

ImageReach ReachOf(const LensModel& model)
{
    return std::visit(
        Overloaded{
            // An image outside the ring is deflected less than R; one inside lies within R.
            [](const PointMass& lens) { return ImageReach{lens.RingRadius, lens.RingRadius}; },
            // Farther than R from both masses the deflection is below R; nearer, the image lies
            // within R of a mass.
            [](const BinaryLens& lens) {
                double farthest = 0;
                for (const MassPoint& mass : MassesOf(lens)) {
                    farthest = std::max(farthest, std::hypot(mass.Position.X, mass.Position.Y));
                }
                // The second bound is taken from the lens centre, hence the added distance of the
                // farther mass: R = 100, separation 1 and q = 1/3 put the masses at 25 and 75, so
                // it is 175.
                return ImageReach{lens.RingRadius, lens.RingRadius + farthest};
            },
            // The deflection is R everywhere; the inner image lies inside the ring.
            [](const IsothermalSphere& lens) {
                return ImageReach{lens.RingRadius, lens.RingRadius};
            },
        },
        model);
}

LensImages ImagesOf(const LensModel& model, PlanePoint beta)
{
    return std::visit(
        Overloaded{
            [beta](const PointMass& lens) {
                LensImages images;
                const double u = std::hypot(beta.X, beta.Y);
                // A source exactly behind the lens has a ring for its image and no separate
                // points, and the factors below would divide by zero. The negated test also
                // catches NaN.
                if (!(u > 0)) {
                    return images;
                }
                // θ± = β (u ± √(u² + 4R²)) / (2u); μ± = ±(A ± 1) / 2 (Paczyński 1986).
                const double root = std::sqrt(u * u + 4 * lens.RingRadius * lens.RingRadius);
                const double a = Magnification(u / lens.RingRadius);
                const double outer = (u + root) / (2 * u);
                // The root exceeds u, so this is negative and puts the image across the lens. With
                // R = 2 and β = (3, 0) the root is 5 and the images lie at 4 and -1.
                const double inner = (u - root) / (2 * u);
                images.Items[0] = {{beta.X * outer, beta.Y * outer}, (a + 1) / 2};
                images.Items[1] = {{beta.X * inner, beta.Y * inner}, -(a - 1) / 2};
                images.Count = 2;
                return images;
            },
            [beta](const BinaryLens& lens) { return BinaryImages(lens, beta); },
            [beta](const IsothermalSphere& lens) {
                LensImages images;
                const double u = std::hypot(beta.X, beta.Y);
                if (!(u > 0)) {
                    return images;
                }
                const double r = lens.RingRadius;
                // One image at |β| + R on the source's side, magnified (|β| + R) / |β|; inside
                // the cut |β| < R a second at R - |β| on the far side, of opposite parity and
                // magnified (R - |β|) / |β| (the singular isothermal sphere's images, as in
                // Schneider, Ehlers & Falco 1992).
                const double outer = (u + r) / u;
                images.Items[0] = {{beta.X * outer, beta.Y * outer}, (u + r) / u};
                images.Count = 1;
                // At u = R the second image would have shrunk to nothing at the centre, so the
                // test is strict. R = 2 and u = 1 give images at 3 and -1, magnified 3 and -1.
                if (u < r) {
                    const double inner = (u - r) / u;
                    images.Items[1] = {{beta.X * inner, beta.Y * inner}, -(r - u) / u};
                    images.Count = 2;
                }
                return images;
            },
        },
        model);
}

double TotalMagnification(const LensModel& model, PlanePoint beta)
{
    // ImagesOf returns no images here, which would sum to 0 where the magnification diverges. A
    // binary's centre of mass is no such point, so it takes the ordinary path.
    if (!(beta.X != 0 || beta.Y != 0) && !std::holds_alternative<BinaryLens>(model)) {
        return Infinity;
    }
    const LensImages images = ImagesOf(model, beta);
    double total = 0;
    for (std::int32_t k = 0; k < images.Count; ++k) {
        // Magnifications carry their parity as a sign, so without fabs the images would partly
        // cancel.
        total += std::fabs(images.Items[k].Magnification);
    }
    return total;
}

}  // namespace lens
