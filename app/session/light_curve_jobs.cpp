#include "light_curve_jobs.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <variant>

#include "lens/analysis/frame_measurer.h"
#include "lens/analysis/magnification_map.h"
#include "lens/analysis/measurement_schedule.h"
#include "worker_priority.h"

namespace {

/// Positions of the point mass whose analytic totals are computed between two looks at the stop
/// request.
constexpr std::size_t AnalyticChunk = 8;
/// How long measured rows gather on the worker before they are handed over: the plot is drawn
/// afresh for each helping, so about ten times a second at most while the curves fill in.
constexpr auto HelpingTime = std::chrono::milliseconds(100);

/// The analytic totals of every position; meaningless once `stop` is requested, which ends them
/// early.
std::vector<double> AnalyticTotals(const lens::SpriteBitmap& body,
                                   const lens::LightCurveGeometry& geometry,
                                   std::span<const std::int32_t> positions, std::stop_token stop)
{
    const auto verticalOffset = static_cast<double>(geometry.VerticalOffset);
    if (!std::holds_alternative<lens::PointMass>(geometry.Model)) {
        // Other models' totals are area means shot over the whole sweep at once: a chunk would
        // shoot its own rays, so the curve would depend on how it was cut, and cost far more.
        // The shooting looks at the stop request between rows of pixels.
        const lens::MapControl control{stop, {}};
        return lens::AnalyticCurve(body, positions, verticalOffset, geometry.Model, &control);
    }
    // The point mass's totals are point samples, cheap and alike in any chunk.
    std::vector<double> totals;
    totals.reserve(positions.size());
    for (std::size_t k = 0; k < positions.size() && !stop.stop_requested(); k += AnalyticChunk) {
        const auto part = positions.subspan(k, std::min(AnalyticChunk, positions.size() - k));
        const std::vector<double> values =
            lens::AnalyticCurve(body, part, verticalOffset, geometry.Model);
        totals.insert(totals.end(), values.begin(), values.end());
    }
    return totals;
}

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

void LightCurveJobs::Aim(std::size_t bodyAt, int direction)
{
    if (computing_) {
        const Job& job = jobs_.at(*computing_);
        job.Aim->BodyAt.store(bodyAt, std::memory_order_relaxed);
        job.Aim->Direction.store(direction < 0 ? -1 : 1, std::memory_order_relaxed);
    }
}

int LightCurveJobs::Start(const lens::SpriteBitmap& body, const lens::LightCurveGeometry& geometry,
                          std::vector<std::int32_t> positions, std::vector<std::size_t> toMeasure,
                          bool analytic, std::size_t bodyAt, int direction)
{
    Cancel();
    const int id = nextJob_++;
    Job& job = jobs_[id];
    job.Aim = std::make_shared<Target>();
    job.Aim->BodyAt = bodyAt;
    job.Aim->Direction = direction < 0 ? -1 : 1;
    job.Worker = std::jthread([this, id, body, geometry, positions = std::move(positions),
                               toMeasure = std::move(toMeasure), analytic,
                               aim = job.Aim](std::stop_token stop) {
        YieldToTheWindow();
        // Only the rows asked for are taken: the others count as measured from the start.
        lens::MeasurementSchedule schedule(positions.size());
        std::vector<std::uint8_t> wanted(positions.size(), 0);
        for (const std::size_t index : toMeasure) {
            if (index < wanted.size()) {
                wanted[index] = 1;
            }
        }
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            if (wanted[k] == 0) {
                schedule.MarkMeasured(k);
            }
        }
        lens::FrameMeasurer measurer(body, geometry);
        Rows rows;
        auto handedAt = std::chrono::steady_clock::now();
        const auto handOver = [&] {
            Post(id, [this, id, rows = std::move(rows)]() mutable {
                emit RowsMeasured(id, std::move(rows));
            });
            rows.clear();
            handedAt = std::chrono::steady_clock::now();
        };
        // The row nearest ahead of the body, as it is now.
        const auto measureNext = [&] {
            const std::optional<std::size_t> index =
                schedule.TakeNear(aim->BodyAt.load(std::memory_order_relaxed),
                                  aim->Direction.load(std::memory_order_relaxed));
            if (!index) {
                return false;
            }
            rows.emplace_back(*index, measurer.Measure(positions[*index]));
            return true;
        };
        // The row on show first, at once: the numbers beside the plot wait for it.
        if (measureNext()) {
            handOver();
        }
        if (analytic && !stop.stop_requested()) {
            std::vector<double> totals = AnalyticTotals(body, geometry, positions, stop);
            if (!stop.stop_requested()) {
                Post(id, [this, id, totals = std::move(totals)]() mutable {
                    emit AnalyticDone(id, std::move(totals));
                });
            }
        }
        while (!stop.stop_requested() && measureNext()) {
            if (std::chrono::steady_clock::now() - handedAt >= HelpingTime ||
                schedule.Complete()) {
                handOver();
            }
        }
        if (!rows.empty()) {
            handOver();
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
