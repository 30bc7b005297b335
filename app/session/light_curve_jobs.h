#pragma once

#include <QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "lens/analysis/light_curve.h"
#include "lens/core/sprite_bitmap.h"

/// The light curve of one sweep computed on a worker thread of its own, below the event loop's
/// priority, handed back in helpings through the event queue of the thread that started it, which
/// never waits for one: the row where the body is, the analytic totals of every position, then
/// the other rows, each time the one nearest ahead of the body as it moves. A new curve cancels
/// the one under way, the analytic totals included; only the last one started is reported.
class LightCurveJobs : public QObject {
    Q_OBJECT

public:
    /// Measured rows and the index in the positions of each.
    using Rows = std::vector<std::pair<std::size_t, lens::LightCurveRow>>;

    explicit LightCurveJobs(QObject* parent = nullptr);
    /// Asks every worker to stop, then waits for them.
    ~LightCurveJobs() override;

    /// Starts the curve of `body` in `geometry` at `positions`: the analytic totals of all of
    /// them if `analytic`, and the rows at the indices `toMeasure`, from the body at index
    /// `body` moving in `direction` (+1 or -1) on. Cancels the job under way. Returns the new
    /// job's number, which its reports carry.
    int Start(const lens::SpriteBitmap& body, const lens::LightCurveGeometry& geometry,
              std::vector<std::int32_t> positions, std::vector<std::size_t> toMeasure,
              bool analytic, std::size_t bodyAt, int direction);
    /// The body has moved to index `bodyAt`, going in `direction`: the job under way measures
    /// next the row nearest ahead of it. Cheap enough for every frame.
    void Aim(std::size_t bodyAt, int direction);
    /// Stops the job under way; nothing more of it is reported.
    void Cancel();
    /// True while the last job started is at work.
    bool Computing() const { return computing_.has_value(); }
    /// How many jobs were started.
    int Started() const { return nextJob_; }

signals:
    /// The analytic totals of every position of job `job`, in the order of its positions.
    void AnalyticDone(int job, std::vector<double> analytic);
    /// A helping of job `job`'s measured rows.
    void RowsMeasured(int job, LightCurveJobs::Rows rows);
    /// Job `job` has measured every position.
    void Finished(int job);

private:
    /// Where the body is, as the worker reads it before each row.
    struct Target {
        std::atomic<std::size_t> BodyAt{0};
        std::atomic<int> Direction{1};
    };
    struct Job {
        std::jthread Worker;
        std::shared_ptr<Target> Aim;
    };

    /// Hands `report` to this object's thread, where it runs only if `job` is still the last
    /// one started.
    template <class Report>
    void Post(int job, Report report);
    void Retire(int job);

    std::optional<int> computing_;  ///< the job whose reports are awaited
    std::map<int, Job> jobs_;       ///< every worker not yet joined
    int nextJob_ = 0;
};
