#pragma once

#include <cstdint>
#include <string>

#include "lens/core/extended.h"
#include "lens/events/event_model.h"
#include "lens/models/lens_model.h"

/// How an observed event lies in the picture when the sweep replays it. The picture's lens plane
/// has x to the right and y up, in pixels from the lens centre; the event's plane is the binary's
/// own (heavier mass on its negative x axis), in ring radii. The picture is the event's plane
/// turned so that the source moves along +x, the way the sweep runs, and scaled by R: the source
/// at time t stands at (τ R, u₀ R), τ = (t − t₀)/t_E, and the body's centre runs along that line.
struct EventReplayGeometry {
    lens::events::EventModel model;
    lens::events::EventParameters parameters;
    double ringRadius = 50;  ///< R, in pixels

    /// The turn from the event's plane to the picture's, degrees counter-clockwise in [0, 360):
    /// −α − 180, which takes the source's motion (−cos α, −sin α) onto +x.
    double TurnDegrees() const;
    /// Why the picture cannot show the event's lens, or empty when it can: a binary's s or q
    /// beyond the ranges every lens of the picture keeps to, where its images and caustics lie
    /// far off the picture or take without bound to find.
    std::string OutOfRange() const;
    /// The event's lens in the picture: the point mass of ring radius R, or the binary of q and s
    /// with its axis turned by TurnDegrees.
    lens::LensModel Lens() const;
    /// Where the source's centre is in the picture at time t (full HJD).
    lens::PlanePoint SourceAt(double t) const;
    /// The time (full HJD) at which the source's centre is at picture x.
    double TimeAt(double x) const;
    /// The source's radius in pixels: ρ R with a finite source, 0 for a point.
    double SourceRadius() const;

    /// VerticalOffset that puts the centre pixel of a body `bodyHeight` rows high on the track.
    lens::Extended BodyOffset(std::int32_t bodyHeight) const;
    /// Picture x of the centre pixel of a body `bodyWidth` columns wide at sweep position
    /// `bodyPosition`.
    static double BodyCentreX(std::int32_t bodyPosition, std::int32_t bodyWidth);
    /// The time the body at `bodyPosition` shows: that of its centre pixel's place on the track.
    double TimeOfBody(std::int32_t bodyPosition, std::int32_t bodyWidth) const;
};
