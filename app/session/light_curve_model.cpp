#include "light_curve_model.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

bool LightCurveModel::PartlyOutside(std::size_t index) const
{
    return geometry_ && lens::BodyPartlyOutside(*geometry_, bodyWidth_, positions_[index]);
}

bool LightCurveModel::UpToDate(const lens::LightCurveGeometry& geometry) const
{
    return geometry_ && *geometry_ == geometry && measuredBody_ == bodyGeneration_;
}

LightCurveModel::Change LightCurveModel::Follow(const lens::LightCurveGeometry& geometry,
                                                const lens::SpriteBitmap& body,
                                                std::int32_t position)
{
    Change change;
    change.fresh = !UpToDate(geometry);
    if (change.fresh) {
        Recompute(geometry, body);
    }
    cursor_.reset();
    if (!positions_.empty()) {
        const std::int64_t index = std::int64_t(position) - positions_.front();
        if (index >= 0 && std::size_t(index) < positions_.size()) {
            cursor_ = std::size_t(index);
        }
    }
    if (change.fresh && cursor_) {
        schedule_.ContinueFrom(*cursor_);  // fill in from where the body is
    }
    // The position on show is measured at once, so that the numbers beside the plot are
    // measured ones; a worker measures the rest.
    if (cursor_ && !Measured(*cursor_)) {
        schedule_.MarkMeasured(*cursor_);
        MeasureAt(*cursor_);
        change.measured = true;
    }
    return change;
}

void LightCurveModel::TakeAnalytic(const std::vector<double>& analytic)
{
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
    const std::size_t first = cursor_.value_or(0);
    for (std::size_t n = 0; n < positions_.size(); ++n) {
        const std::size_t index = (first + n) % positions_.size();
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
    measurer_.emplace(body, geometry);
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

void LightCurveModel::MeasureAt(std::size_t index)
{
    const double analytic = rows_[index].Analytic;
    rows_[index] = measurer_->Measure(positions_[index]);
    // The whole curve's analytic numbers come from one computation.
    rows_[index].Analytic = analytic;
}
