/*
 * Converts between an observed event's times and parameters and places in the picture, with
 * ringRadius as the pixel scale. SourceAt and TimeAt undo each other along x, and TimeOfBody feeds
 * BodyCentreX into TimeAt to date a sweep position. Lens turns a binary by TurnDegrees, so the
 * source's track can stay horizontal.
 */
#include "event_replay_geometry.h"

#include <cmath>

#include "lens/core/run_state.h"
#include "lens/models/lens_ranges.h"

using lens::events::ParameterKey;

double EventReplayGeometry::TurnDegrees() const
{
    const double turn = std::fmod(-parameters[ParameterKey::Alpha] - 180, 360.0);
    // fmod keeps the sign of its dividend, so a negative remainder is lifted by one turn: α = 45
    // gives −225, then 135.
    return turn < 0 ? turn + 360 : turn;
}

std::string EventReplayGeometry::OutOfRange() const
{
    if (model.lens != lens::events::EventLens::Binary) {
        return {};
    }
    const double s = parameters[ParameterKey::S];
    const double q = parameters[ParameterKey::Q];
    // The test states what is allowed, so a NaN s or q fails it and counts as out of range.
    if (s >= lens::MinSeparation && s <= lens::MaxSeparation && q >= lens::MinMassRatio &&
        q <= lens::MaxMassRatio) {
        return {};
    }
    return "the picture's binary takes s from 0.2 to 5 and q from 0.00001 to 1";
}

lens::LensModel EventReplayGeometry::Lens() const
{
    if (model.lens != lens::events::EventLens::Binary) {
        return lens::PointMass{ringRadius};
    }
    return lens::BinaryLens{ringRadius, parameters[ParameterKey::Q], parameters[ParameterKey::S],
                            TurnDegrees()};
}

lens::PlanePoint EventReplayGeometry::SourceAt(double t) const
{
    const double tau = (t - parameters[ParameterKey::T0]) / parameters[ParameterKey::TE];
    return {tau * ringRadius, parameters[ParameterKey::U0] * ringRadius};
}

double EventReplayGeometry::TimeAt(double x) const
{
    return parameters[ParameterKey::T0] + x / ringRadius * parameters[ParameterKey::TE];
}

double EventReplayGeometry::SourceRadius() const
{
    return model.finiteSource ? parameters[ParameterKey::Rho] * ringRadius : 0;
}

lens::Extended EventReplayGeometry::BodyOffset(std::int32_t bodyHeight) const
{
    // The halving is in whole pixels: u₀ = 0.5, R = 50 and 33 rows give 25 − 16 = 9.
    return static_cast<lens::Extended>(parameters[ParameterKey::U0]) * ringRadius -
           bodyHeight / 2;
}

double EventReplayGeometry::BodyCentreX(std::int32_t bodyPosition, std::int32_t bodyWidth)
{
    // As the light curve measures it: column Width / 2 of the body, whose column 0 lies at
    // BodyPosition - SweepShift.
    return static_cast<double>(bodyPosition) - lens::SweepShift + bodyWidth / 2;
}

double EventReplayGeometry::TimeOfBody(std::int32_t bodyPosition, std::int32_t bodyWidth) const
{
    return TimeAt(BodyCentreX(bodyPosition, bodyWidth));
}
