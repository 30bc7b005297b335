#pragma once

#include <array>
#include <complex>

#include "lens/models/binary_frame.h"
#include "lens/models/lens_model.h"

namespace lens {

/// The images of the point source β through a binary lens: the roots of the fifth-degree complex
/// polynomial that the lens equation becomes (Witt 1990), kept where the lens equation holds.
/// Three or five images, each with its signed magnification. Sources farther than
/// `BinaryFarSource` ring radii from the centre get only their bright image: the two others sit
/// within R / 10⁴ of the masses, fainter than 10⁻¹⁵, where double precision cannot place them to
/// the lens equation's tolerance. Masses that all but coincide (s below about 10⁻⁶) lose their
/// faint third image the same way, among them and magnified some s⁴ times. None for a
/// non-finite source or an invalid lens.
LensImages BinaryImages(const BinaryLens& lens, PlanePoint beta);

/// Beyond this distance from the centre, in units of R, a binary shows only its bright image.
inline constexpr double BinaryFarSource = 1e4;

/// An image is kept where the lens equation holds to this, in units of R.
inline constexpr double BinaryImageTolerance = 1e-6;

/// A binary lens prepared for the images of many sources in turn, such as the pixels of a body.
/// Each solve starts from the roots of the one before, which for a neighbouring source are a few
/// iterations away; a solve that fails to settle from there starts again cold.
class BinaryImageSolver {
public:
    explicit BinaryImageSolver(const BinaryLens& lens);

    /// The same images BinaryImages gives, warm-started from the previous call's roots.
    LensImages ImagesOf(PlanePoint beta);

private:
    using Complex = std::complex<double>;

    bool Solve(Complex w);
    LensImages Accept(Complex w) const;
    Complex Residual(Complex z, Complex w) const;
    double InverseDeterminant(Complex z) const;

    BinaryFrame frame_;
    bool valid_ = false;
    std::array<Complex, 5> roots_{};
    std::int32_t degree_ = 5;
    bool warm_ = false;
};

}  // namespace lens
