#pragma once

#include <QObject>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "lens/analysis/magnification_map.h"
#include "lens/models/lens_model.h"

/// Magnification maps computed each on a worker thread of its own, below the event loop's
/// priority, and handed back through the event queue of the thread that started them, which never
/// waits for one. A new map cancels the one under way; only the last one started is reported.
class MapJobs : public QObject {
    Q_OBJECT

public:
    explicit MapJobs(QObject* parent = nullptr);
    /// Asks every worker to stop, then waits for them.
    ~MapJobs() override;

    /// Starts the map of `model` over `area`, cancelling the one under way.
    void Start(const lens::LensModel& model, const lens::MapArea& area);
    /// True while the last map started is being computed.
    bool Computing() const { return computing_.has_value(); }
    /// The share of that map done, 0 to 1; 0 when none is being computed.
    double Done() const;
    /// How many maps were started, and how many of those a newer one stopped before they were
    /// done (counted as each comes back).
    int Started() const { return nextJob_; }
    int Cancelled() const { return cancelled_; }

signals:
    /// The last map started has come back: null when the lens would take too many rays to map.
    void Finished(std::shared_ptr<lens::MagnificationMap> map);

private:
    /// A map under way: its thread and the share of it done.
    struct Job {
        std::jthread Worker;
        std::shared_ptr<std::atomic<double>> Done;
    };

    void Finish(int job, std::shared_ptr<lens::MagnificationMap> map);

    std::optional<int> computing_;  ///< the job whose map is awaited
    std::map<int, Job> jobs_;       ///< every worker not yet joined
    int nextJob_ = 0;
    int cancelled_ = 0;
};
