#include "map_job.h"

#include <stdexcept>
#include <variant>

#include "lens/models/binary_frame.h"
#include "lens/models/overloaded.h"

namespace lens::magnification_map_detail {

namespace {

/// Centres and reaches beyond this many pixels are refused: far beyond any picture, and well
/// inside the exact integers of a double.
constexpr double FarthestPixel = 1 << 30;

/// The model as numbers for the shooting loops: the variant is visited here, once per map.
void DescribeModel(const LensModel& model, Job& job)
{
    std::visit(Overloaded{
                   [&job](const PointMass& lens) {
                       job.Model = Kind::PointMass;
                       job.Ring = lens.RingRadius;
                   },
                   [&job](const BinaryLens& lens) {
                       job.Model = Kind::Binary;
                       job.Ring = lens.RingRadius;
                       job.Binary = lens_equation::NumbersOf(lens);
                   },
                   [&job](const IsothermalSphere& lens) {
                       job.Model = Kind::Isothermal;
                       job.Ring = lens.RingRadius;
                   },
               },
               model);
}

bool Finite(double value) { return std::isfinite(value) && std::fabs(value) <= FarthestPixel; }

}  // namespace

/// Which lens-plane pixels are shot. A ray lands in the area when its source point lies in
/// [-0.5, Width - 0.5] × [-0.5, Height - 0.5]; as a ray is an image of where it lands, it lies
/// within Shift of that rectangle or within Core of the centre (ReachOf). So the rays shot are
/// those of the area grown by Shift on every side plus the disc of radius Core around the centre,
/// each widened by a pixel so that no ray on the edge is lost to rounding.
Job MakeJob(const LensModel& model, const MapArea& area, std::int32_t raysPerSide)
{
    if (raysPerSide < MinRaysPerSide || raysPerSide > MaxRaysPerSide) {
        throw std::invalid_argument("rays per side must be from 1 to 64");
    }
    if (area.Width < 0 || area.Height < 0 || area.Width > MaxMapSide || area.Height > MaxMapSide) {
        throw std::invalid_argument("map size out of range");
    }
    const ImageReach reach = ReachOf(model);
    Job job;
    DescribeModel(model, job);
    const bool finite = Finite(job.Ring) && Finite(reach.Shift) && Finite(reach.Core) &&
                        Finite(area.CenterX) && Finite(area.CenterY);
    for (const lens_equation::BinaryNumbers::Mass& mass : job.Binary.Masses) {
        if (!Finite(mass.X) || !Finite(mass.Y) || !std::isfinite(mass.Weight)) {
            throw std::invalid_argument("lens model not finite");
        }
    }
    if (!finite) {
        throw std::invalid_argument("lens model or centre not finite");
    }
    // R = 0 is no lens at all, for every model alike: every pixel comes out 1.
    const auto* binary = std::get_if<BinaryLens>(&model);
    if (binary != nullptr && binary->RingRadius != 0 && !IsValid(*binary)) {
        throw std::invalid_argument("binary lens out of range");
    }
    job.CenterX = area.CenterX;
    job.CenterY = area.CenterY;
    job.Width = area.Width;
    job.Height = area.Height;
    job.RaysPerSide = raysPerSide;
    if (area.Width == 0 || area.Height == 0) {
        return job;
    }
    const double shift = std::fabs(reach.Shift);
    job.Left = static_cast<std::int64_t>(std::floor(-1 - shift));
    job.Right = static_cast<std::int64_t>(std::ceil(area.Width + shift)) + 1;
    job.AreaTop = static_cast<std::int64_t>(std::floor(-1 - shift));
    job.AreaBottom = static_cast<std::int64_t>(std::ceil(area.Height + shift)) + 1;
    job.CoreRadius = std::fabs(reach.Core);
    const double coreReach = job.CoreRadius + 2;
    job.Top =
        std::min(job.AreaTop, static_cast<std::int64_t>(std::floor(area.CenterY - coreReach)));
    job.Bottom = std::max(job.AreaBottom,
                          static_cast<std::int64_t>(std::ceil(area.CenterY + coreReach)) + 1);
    // A bound on the rays before counting them row by row, which could itself take long.
    const double k2 = static_cast<double>(raysPerSide) * raysPerSide;
    const double bound = (static_cast<double>(job.Right - job.Left) *
                              static_cast<double>(job.AreaBottom - job.AreaTop) +
                          (2 * coreReach + 3) * (2 * coreReach + 3)) *
                         k2;
    if (bound > static_cast<double>(MaxMapRays)) {
        throw std::invalid_argument("too many rays for one map");
    }
    return job;
}

std::int64_t RowRays(const Job& job, std::int64_t row)
{
    Span spans[2];
    const int count = job.RowSpans(row, spans);
    std::int64_t pixels = 0;
    for (int s = 0; s < count; ++s) {
        pixels += spans[s].Length();
    }
    return pixels * job.RaysPerSide * job.RaysPerSide;
}

std::int64_t CountRays(const Job& job)
{
    std::int64_t rays = 0;
    for (std::int64_t row = job.Top; row < job.Bottom; ++row) {
        rays += RowRays(job, row);
    }
    return rays;
}

}  // namespace lens::magnification_map_detail
