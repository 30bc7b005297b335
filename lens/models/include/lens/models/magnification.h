#pragma once

namespace lens {

/// A(u): how much brighter a point source at u ring radii from a point-mass lens looks, its two
/// images together: (u² + 2) / (u √(u² + 4)). A source right behind the lens (u = 0) is
/// infinitely magnified.
double Magnification(double u);

/// The magnifications of the two images of a point source behind a point mass, each as a
/// magnitude: μ+ = (A + 1) / 2 for the outer image and μ− = (A − 1) / 2 for the inner one.
struct ImageMagnifications {
    double Outer = 0;
    double Inner = 0;
};
ImageMagnifications MagnificationsOfImages(double u);

}  // namespace lens
