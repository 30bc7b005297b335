/*
 * Holds the run's geometry together: setting up fixes the image centre before the lens sprite is
 * placed from it.
 */
#include "lens/core/run_state.h"

namespace lens {

void RunSetUp(RunState& state, std::int32_t imageWidth, std::int32_t imageHeight,
              Extended ringRadius)
{
    state.CenterX = imageWidth / 2;
    state.CenterY = imageHeight / 2;
    CentreLensSprite(state);
    state.RingRadius = ringRadius;
    state.VerticalOffset = state.RingRadius;
    state.RingTerm = state.RingRadius * state.RingRadius * 4;
    state.BodyPosition = 0;
}

void SetRingRadius(RunState& state, Extended ringRadius)
{
    state.RingRadius = ringRadius;
    // Four times the squared radius, 400 for a radius of 10, so it must change with RingRadius.
    state.RingTerm = state.RingRadius * state.RingRadius * 4;
}

void CentreLensSprite(RunState& state)
{
    state.LensLeft = state.CenterX - state.LensBitmap.Width() / 2;
    state.LensTop = state.CenterY - state.LensBitmap.Height() / 2;
}

void PlaceBodyCentreAt(RunState& state, std::int32_t x, std::int32_t y)
{
    const SpriteBitmap& body = state.BodyBitmap;
    state.BodyPosition = x - state.CenterX + SweepShift - body.Width() / 2;
    // Image rows grow downwards, offsets upwards: CenterY 240, y 200 and height 20 give 30.
    state.VerticalOffset = state.CenterY - y - body.Height() / 2;
}

}  // namespace lens
