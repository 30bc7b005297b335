/*
 * Keeps one sweep's rows in step with the geometry and body they belong to. Follow compares both
 * with what was last recorded, rebuilds through Recompute when either differs, then places the
 * cursor. Results arrive later through TakeAnalytic and TakeMeasured, in either order, each
 * writing its own part of a row. They are matched by index alone, so results of an earlier sweep
 * must not be handed in after a rebuild.
 */
#include "light_curve_model.h"

#include <algorithm>
#include <limits>

#include "lens/analysis/frame_measurer.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

bool LightCurveModel::PartlyOutside(std::size_t index) const
{
    return geometry_ && lens::BodyPartlyOutside(*geometry_, bodyWidth_, positions_[index]);
}

bool LightCurveModel::UpToDate(const lens::LightCurveGeometry& geometry) const
{
    // The generation is compared, not the pixels: a different bitmap goes unnoticed until
    // BodyChanged is called.
    return geometry_ && *geometry_ == geometry && measuredBody_ == bodyGeneration_;
}

bool LightCurveModel::Follow(const lens::LightCurveGeometry& geometry,
                             const lens::SpriteBitmap& body, std::int32_t position)
{
    const bool fresh = !UpToDate(geometry);
    if (fresh) {
        Recompute(geometry, body);
    }
    cursor_.reset();
    if (!positions_.empty()) {
        // Positions are taken to be consecutive, so the distance from the first is the index: with
        // a first position of -20, position 5 gives 25. The 64-bit subtraction cannot overflow.
        const std::int64_t index = std::int64_t(position) - positions_.front();
        if (index >= 0 && std::size_t(index) < positions_.size()) {
            cursor_ = std::size_t(index);
        }
    }
    position_ = position;
    // Shown reads centre_ only while the cursor's row is unmeasured, so a stale value left here
    // for a measured row is never seen.
    if (cursor_ && !Measured(*cursor_)) {
        centre_ = lens::MeasureCentre(body_, geometry, position);
    }
    return fresh;
}

lens::LightCurveRow LightCurveModel::Shown() const
{
    if (!cursor_) {
        return {position_, NaN, {}, NaN, NaN, NaN, NaN};  // off the sweep
    }
    if (Measured(*cursor_)) {
        return rows_[*cursor_];
    }
    lens::LightCurveRow row = centre_;
    row.Analytic = rows_[*cursor_].Analytic;
    return row;
}

void LightCurveModel::TakeAnalytic(const std::vector<double>& analytic)
{
    // A list of another length cannot be matched to these rows and is dropped whole.
    if (analytic.size() != rows_.size()) {
        return;
    }
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        rows_[k].Analytic = analytic[k];
    }
    hasAnalytic_ = true;
}

std::size_t LightCurveModel::TakeMeasured(
    const std::vector<std::pair<std::size_t, lens::LightCurveRow>>& rows)
{
    std::size_t taken = 0;
    for (const auto& [index, row] : rows) {
        if (index < rows_.size() && schedule_.MarkMeasured(index)) {
            // The incoming row's own Analytic is discarded, so a total that came in first survives
            // the overwrite; before TakeAnalytic this carries over the NaN set by Recompute.
            const double analytic = rows_[index].Analytic;
            rows_[index] = row;
            rows_[index].Analytic = analytic;
            ++taken;
        }
    }
    return taken;
}

std::vector<std::size_t> LightCurveModel::Unmeasured() const
{
    std::vector<std::size_t> indices;
    for (std::size_t index = 0; index < positions_.size(); ++index) {
        if (!Measured(index)) {
            indices.push_back(index);
        }
    }
    return indices;
}

void LightCurveModel::Recompute(const lens::LightCurveGeometry& geometry,
                                const lens::SpriteBitmap& body)
{
    geometry_ = geometry;
    measuredBody_ = bodyGeneration_;
    bodyWidth_ = body.Width();
    body_ = body;
    hasAnalytic_ = false;
    positions_ = lens::SweepOrder(geometry.ImageWidth, body.Width());
    std::sort(positions_.begin(), positions_.end());
    // Every total is computed away from the event loop and handed in as it is ready.
    rows_.assign(positions_.size(), lens::LightCurveRow{});
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        rows_[k].BodyPosition = positions_[k];
        rows_[k].Analytic = NaN;
        rows_[k].CentreU = rows_[k].Mapped = rows_[k].RayTraced = NaN;
        rows_[k].CentrePointSource = NaN;
    }
    schedule_.Reset(positions_.size());
}
