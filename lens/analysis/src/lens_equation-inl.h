// The lens equation on vectors of lens-plane points, for every SIMD target: the ray trace and
// the magnification map include this inside their own per-target compilation, so a ray lands
// where a traced pixel looks, operation for operation. Each model does exactly the scalar
// definition's operations in the same order (no fused multiply-add: see pointlens_use_simd).

// Per-target include guard, as Highway's own -inl.h headers have it.
#if defined(LENS_ANALYSIS_LENS_EQUATION_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef LENS_ANALYSIS_LENS_EQUATION_INL_H_
#undef LENS_ANALYSIS_LENS_EQUATION_INL_H_
#else
#define LENS_ANALYSIS_LENS_EQUATION_INL_H_
#endif

#include <hwy/highway.h>

#include "lens_equation.h"

HWY_BEFORE_NAMESPACE();
namespace lens {
namespace HWY_NAMESPACE {

/// The source points (bx, by) of the lens-plane points (tx, ty), in pixels from the lens centre.
/// Where the deflection is undefined (a point mass's own position, the sphere's centre) the
/// source point comes out NaN, which fails every comparison after it.
template <class D, class V>
HWY_INLINE void SourcePoints(D d, const lens_equation::PointMassNumbers& lens, V tx, V ty, V& bx,
                             V& by)
{
    namespace hn = hwy::HWY_NAMESPACE;
    const V d2 = hn::Add(hn::Mul(tx, tx), hn::Mul(ty, ty));
    const V factor = hn::Sub(hn::Set(d, 1.0), hn::Div(hn::Set(d, lens.RingSquared), d2));
    bx = hn::Mul(tx, factor);
    by = hn::Mul(ty, factor);
}

template <class D, class V>
HWY_INLINE void SourcePoints(D d, const lens_equation::IsothermalNumbers& lens, V tx, V ty, V& bx,
                             V& by)
{
    namespace hn = hwy::HWY_NAMESPACE;
    const V distance = hn::Sqrt(hn::Add(hn::Mul(tx, tx), hn::Mul(ty, ty)));
    const V factor = hn::Sub(hn::Set(d, 1.0), hn::Div(hn::Set(d, lens.RingRadius), distance));
    bx = hn::Mul(tx, factor);
    by = hn::Mul(ty, factor);
}

template <class D, class V>
HWY_INLINE void SourcePoints(D d, const lens_equation::BinaryNumbers& lens, V tx, V ty, V& bx,
                             V& by)
{
    namespace hn = hwy::HWY_NAMESPACE;
    bx = tx;
    by = ty;
    for (const auto& mass : lens.Masses) {
        const V dx = hn::Sub(tx, hn::Set(d, mass.X));
        const V dy = hn::Sub(ty, hn::Set(d, mass.Y));
        const V share = hn::Div(hn::Set(d, mass.Weight), hn::Add(hn::Mul(dx, dx), hn::Mul(dy, dy)));
        bx = hn::Sub(bx, hn::Mul(dx, share));
        by = hn::Sub(by, hn::Mul(dy, share));
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace lens
HWY_AFTER_NAMESPACE();

#endif  // LENS_ANALYSIS_LENS_EQUATION_INL_H_
