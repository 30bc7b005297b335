#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "lens/analysis/light_curve.h"
#include "lens/analysis/measurement_schedule.h"
#include "lens/core/sprite_bitmap.h"

/// The light curve of one sweep as the light-curve window shows it: the positions in ascending
/// order, the row of each (filled in as a job computes them away from the event loop), and the
/// cursor at the frame on show. It knows neither widgets nor the window: whoever shows it tells
/// it the geometry, the body and the body's position, and hands it what the job computed. The
/// plot draws from it.
class LightCurveModel {
public:
    /// The positions of one sweep, in ascending order, and the row measured at each. Analytic is
    /// NaN until TakeAnalytic, Mapped and RayTraced until measured.
    const std::vector<std::int32_t>& Positions() const { return positions_; }
    const std::vector<lens::LightCurveRow>& Rows() const { return rows_; }
    bool Measured(std::size_t index) const { return schedule_.Measured(index); }
    /// True once every position of the sweep has been measured.
    bool Complete() const { return schedule_.Complete() && !positions_.empty(); }
    /// How many positions are still to be measured.
    std::size_t Remaining() const { return schedule_.Remaining(); }
    /// True when the body at Positions()[index] lies partly outside the image, where the
    /// measured curves count only what falls inside it.
    bool PartlyOutside(std::size_t index) const;
    /// Index in Positions() of the frame on show, if it is one of the sweep.
    std::optional<std::size_t> Cursor() const { return cursor_; }
    /// The numbers of the frame on show: its row once measured; before that, the centre pixel's
    /// numbers (computed at once, they never lag) and the analytic total if it is in, the
    /// measured totals NaN.
    lens::LightCurveRow Shown() const;

    /// A new body picture is in use: the curves are of another body from now on.
    void BodyChanged() { ++bodyGeneration_; }
    /// True when the curves are of `geometry` and of the body in use.
    bool UpToDate(const lens::LightCurveGeometry& geometry) const;

    /// Takes in the frame on show, the body at `position`: starts the curves afresh if they are
    /// not of `geometry` and `body`, and moves the cursor. Measures nothing but the centre
    /// pixel's numbers: the rows come from a job. Returns true when the curves are fresh.
    bool Follow(const lens::LightCurveGeometry& geometry, const lens::SpriteBitmap& body,
                std::int32_t position);
    /// The analytic totals of every position, computed elsewhere for the curves as they are.
    void TakeAnalytic(const std::vector<double>& analytic);
    /// Rows measured elsewhere for the curves as they are, each with its index in Positions();
    /// a position already measured keeps its row. Returns how many were new.
    std::size_t TakeMeasured(const std::vector<std::pair<std::size_t, lens::LightCurveRow>>& rows);
    /// The indices not yet measured, in ascending order.
    std::vector<std::size_t> Unmeasured() const;
    /// True when every position has its analytic total.
    bool HasAnalytic() const { return hasAnalytic_; }
    /// The body the curves are of.
    const lens::SpriteBitmap& Body() const { return body_; }
    /// The geometry the curves are of; none before the first Follow.
    const std::optional<lens::LightCurveGeometry>& Geometry() const { return geometry_; }

private:
    void Recompute(const lens::LightCurveGeometry& geometry, const lens::SpriteBitmap& body);

    std::optional<lens::LightCurveGeometry> geometry_;
    std::uint64_t bodyGeneration_ = 0;
    std::uint64_t measuredBody_ = 0;  ///< the body generation the curves are of
    lens::MeasurementSchedule schedule_;
    std::int32_t bodyWidth_ = 0;  ///< of the body the curves are of
    lens::SpriteBitmap body_;     ///< the body the curves are of
    bool hasAnalytic_ = false;
    std::vector<std::int32_t> positions_;
    std::vector<lens::LightCurveRow> rows_;
    std::optional<std::size_t> cursor_;
    std::int32_t position_ = 0;   ///< the body's, on show
    lens::LightCurveRow centre_;  ///< the centre pixel's numbers there, until it is measured
};
