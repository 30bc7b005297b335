#include "light_curve_jobs.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <variant>

#include "lens/analysis/frame_measurer.h"

namespace {

/// Positions whose analytic totals are computed between two looks at the stop request: a binary
/// lens takes some tens of milliseconds for them with the shipped body.
constexpr std::size_t AnalyticChunk = 8;
/// How long measured rows gather on the worker before they are handed over: about two frames,
/// so the plot is redrawn a few dozen times a second at most.
constexpr auto HelpingTime = std::chrono::milliseconds(30);

}  // namespace

LightCurveJobs::LightCurveJobs(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<LightCurveJobs::Rows>();
    qRegisterMetaType<std::vector<double>>();
}

LightCurveJobs::~LightCurveJobs()
{
    // Each worker is asked to stop first, so that none waits for the others to finish.
    for (auto& [id, job] : jobs_) {
        job.Worker.request_stop();
    }
}

template <class Report>
void LightCurveJobs::Post(int job, Report report)
{
    QMetaObject::invokeMethod(
        this,
        [this, job, report = std::move(report)]() mutable {
            if (computing_ == job) {
                report();
            }
        },
        Qt::QueuedConnection);
}

void LightCurveJobs::Cancel()
{
    if (computing_) {
        jobs_.at(*computing_).Worker.request_stop();
        computing_.reset();
    }
}

int LightCurveJobs::Start(const lens::SpriteBitmap& body, const lens::LightCurveGeometry& geometry,
                          std::vector<std::int32_t> positions, std::vector<std::size_t> toMeasure,
                          bool analytic)
{
    Cancel();
    const int id = nextJob_++;
    Job& job = jobs_[id];
    job.Worker = std::jthread([this, id, body, geometry, positions = std::move(positions),
                               toMeasure = std::move(toMeasure),
                               analytic](std::stop_token stop) {
        if (analytic) {
            std::vector<double> totals;
            totals.reserve(positions.size());
            const std::span<const std::int32_t> all(positions);
            // The point mass's totals are point samples, cheap and alike in any chunk. Other
            // models' are area means shot over the whole sweep at once: a chunk would shoot its
            // own rays, so the curve would depend on how it was cut, and cost far more.
            const std::size_t chunk = std::holds_alternative<lens::PointMass>(geometry.Model)
                                          ? AnalyticChunk
                                          : std::max<std::size_t>(all.size(), 1);
            for (std::size_t k = 0; k < all.size() && !stop.stop_requested(); k += chunk) {
                const auto part = all.subspan(k, std::min(chunk, all.size() - k));
                const std::vector<double> values = lens::AnalyticCurve(
                    body, part, static_cast<double>(geometry.VerticalOffset), geometry.Model);
                totals.insert(totals.end(), values.begin(), values.end());
            }
            if (!stop.stop_requested()) {
                Post(id, [this, id, totals = std::move(totals)]() mutable {
                    emit AnalyticDone(id, std::move(totals));
                });
            }
        }
        lens::FrameMeasurer measurer(body, geometry);
        Rows rows;
        auto handedAt = std::chrono::steady_clock::now();
        for (std::size_t n = 0; n < toMeasure.size() && !stop.stop_requested(); ++n) {
            const std::size_t index = toMeasure[n];
            rows.emplace_back(index, measurer.Measure(positions[index]));
            const auto now = std::chrono::steady_clock::now();
            if (now - handedAt >= HelpingTime || n + 1 == toMeasure.size()) {
                Post(id, [this, id, rows = std::move(rows)]() mutable {
                    emit RowsMeasured(id, std::move(rows));
                });
                rows.clear();
                handedAt = now;
            }
        }
        // Handed to the starting thread, which joins this worker before it goes.
        QMetaObject::invokeMethod(
            this, [this, id] { Retire(id); }, Qt::QueuedConnection);
    });
    computing_ = id;
    return id;
}

void LightCurveJobs::Retire(int job)
{
    if (auto finished = jobs_.find(job); finished != jobs_.end()) {
        finished->second.Worker.join();  // it has handed everything over and is ending
        jobs_.erase(finished);
    }
    if (computing_ == job) {
        computing_.reset();
        emit Finished(job);
    }
}
