#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lens/analysis/frame_measurer.h"
#include "lens/analysis/light_curve.h"
#include "lens/analysis/measurement_schedule.h"
#include "lens/core/sprite_bitmap.h"

/// The light curve of one sweep as the light-curve window shows it: the positions in ascending
/// order, the row of each (the analytic total at once, the measured ones as they are reached),
/// and the cursor at the frame on show. It knows neither widgets nor the window: whoever shows it
/// tells it the geometry, the body and the body's position.
class LightCurveModel {
public:
    /// The positions of one sweep, in ascending order, and the row measured at each. Mapped and
    /// RayTraced are NaN until measured.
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

    /// A new body picture is in use: the curves are of another body from now on.
    void BodyChanged() { ++bodyGeneration_; }
    /// True when the curves are of `geometry` and of the body in use.
    bool UpToDate(const lens::LightCurveGeometry& geometry) const;

    /// What following a frame changed.
    struct Change {
        bool fresh = false;     ///< the curves were computed afresh
        bool measured = false;  ///< the cursor's position was measured just now
    };
    /// Takes in the frame on show, the body at `position`: computes the curves afresh if they
    /// are not of `geometry` and `body`, and measures the cursor's position at once if it is not
    /// yet.
    Change Follow(const lens::LightCurveGeometry& geometry, const lens::SpriteBitmap& body,
                  std::int32_t position);
    /// Measures up to `count` positions not yet measured, from the cursor on.
    void MeasureSome(std::size_t count);

private:
    void Recompute(const lens::LightCurveGeometry& geometry, const lens::SpriteBitmap& body);
    void MeasureAt(std::size_t index);

    std::optional<lens::LightCurveGeometry> geometry_;
    std::uint64_t bodyGeneration_ = 0;
    std::uint64_t measuredBody_ = 0;  ///< the body generation the curves are of
    std::optional<lens::FrameMeasurer> measurer_;
    lens::MeasurementSchedule schedule_;
    std::int32_t bodyWidth_ = 0;  ///< of the body the curves are of
    std::vector<std::int32_t> positions_;
    std::vector<lens::LightCurveRow> rows_;
    std::optional<std::size_t> cursor_;
};
