#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lens/models/binary_frame.h"
#include "lens/models/lens_model.h"

namespace lens {

/// A source star seen as a disc: its radius ρ, in the lens's units (pixels, or ring radii when
/// R = 1), and its linear limb darkening Γ (Yoo et al. 2004), I(r) = Ī [1 - Γ (1 - 3/2 √(1 -
/// r²/ρ²))], which keeps the mean brightness Ī. Γ = 0 is a uniform disc; Γ = 2u/(3 - u) for the
/// usual coefficient u.
struct SourceDisc {
    double Radius = 0;
    double LimbDarkening = 0;
};

/// The relative accuracy asked by default: what published fits use.
inline constexpr double DefaultFiniteSourceAccuracy = 1e-3;
/// The accuracy is held within these bounds.
inline constexpr double FinestFiniteSourceAccuracy = 1e-7;
inline constexpr double CoarsestFiniteSourceAccuracy = 1e-1;

/// The most points one contour integration places on the source's edge, and the most uniform
/// discs a limb-darkened one is made of: what bounds the work for any input. A disc that would
/// need more gets the estimate these give, whose error may then exceed the accuracy asked; where
/// at the cap some images are still unmatched or the error estimate is far above the accuracy
/// (a hundred times, at least 10 %), a point mass of the whole mass stands in for a disc as large
/// as the binary, the hexadecapole for a smaller one.
inline constexpr std::int32_t MaxEdgePoints = 4096;
inline constexpr std::int32_t MaxAnnuli = 32;

/// Below this separation (units of R) a binary is taken for a point mass of the whole mass: its
/// central caustic, some s² across, is then under 10⁻¹⁰ R, and the image polynomial can no longer
/// separate the images beside the masses.
inline constexpr double PointMassSeparation = 1e-5;

/// How a magnification was computed, for tests and statistics.
enum class FiniteSourceMethod : std::uint8_t { PointSource, Hexadecapole, Contour };

/// The magnification of a source disc behind a binary lens, prepared for many source positions:
/// a light curve, or a χ² over observed points. The lens is given as elsewhere (the masses on
/// the axis at angle φ, the centre of mass at the lens centre), positions and ρ in the same
/// units as its ring radius.
///
/// Close to the caustics the images' boundaries are found from the roots of the lens's image
/// polynomial at points along the source's edge, and the area inside them follows from Green's
/// theorem (Gould & Gaucherel 1997; Dominik 1998), with edge points added where the estimated
/// error is largest (Bozza 2010) and limb darkening as a sum of uniform annuli (Bozza et al.
/// 2018). Farther away the point source, or its quadrupole and hexadecapole corrections (Gould
/// 2008; Pejcha & Heyrovský 2009), meets the accuracy and is used instead.
///
/// Every method is const and keeps its scratch on the stack or in locals: one object may be
/// shared by threads.
class FiniteSourceBinary {
public:
    /// `accuracy` is relative; it is held within FinestFiniteSourceAccuracy and
    /// CoarsestFiniteSourceAccuracy. A lens or disc whose parameters are not finite, a ring
    /// radius or mass ratio not above zero or a negative separation or radius gives NaN for
    /// every position. A radius of zero is a point source.
    FiniteSourceBinary(const BinaryLens& lens, SourceDisc source,
                       double accuracy = DefaultFiniteSourceAccuracy);

    /// The magnification of the disc centred at `centre`; NaN for a position that is not finite.
    double MagnificationAt(PlanePoint centre) const;

    /// The same, also telling which method gave it.
    double MagnificationAt(PlanePoint centre, FiniteSourceMethod& method) const;

    /// The magnifications along a sequence of positions (a trajectory in time order goes
    /// fastest: each point-source solve starts from its predecessor's roots), written to `out`;
    /// where the two differ in length, as many as the shorter holds.
    void MagnificationsAt(std::span<const PlanePoint> centres, std::span<double> out) const;

    /// The magnification by contour integration (uniform discs for a limb-darkened one)
    /// whatever the distance to the caustics: for tests, and for callers that want no shortcut.
    double ContourMagnification(PlanePoint centre) const;

private:
    struct CausticBlock {
        double MinX, MinY, MaxX, MaxY;
        std::int32_t First, Last;  ///< segments [First, Last) of the caustic's points
        double Margin;             ///< the longest segment
    };

    void SampleCaustics();

    bool valid_ = false;
    bool pointMass_ = false;
    BinaryFrame frame_;      ///< units of R, the masses on the real axis, the lighter at 0
    double separation_ = 0;  ///< s
    double rho_ = 0;         ///< units of R
    double gamma_ = 0;       ///< Γ
    double accuracy_ = DefaultFiniteSourceAccuracy;
    bool causticsKnown_ = false;
    /// The caustics as polylines in the lens's frame (units of R), in blocks of segments; a NaN
    /// point ends each block.
    std::vector<double> causticX_;
    std::vector<double> causticY_;
    std::vector<CausticBlock> blocks_;
    double causticRadius_ = 0;  ///< the farthest caustic point from the centre of mass

    friend struct FiniteSourceWork;
};

/// One magnification of a disc behind a binary lens, as FiniteSourceBinary gives it. Preparing
/// the lens (its caustics) costs more than a magnification far from them: for a light curve,
/// prepare a FiniteSourceBinary once.
double FiniteSourceBinaryMagnification(const BinaryLens& lens, PlanePoint centre, SourceDisc source,
                                       double accuracy = DefaultFiniteSourceAccuracy);

}  // namespace lens
