#include "map_jobs.h"

#include <exception>
#include <utility>

#include "worker_priority.h"

MapJobs::MapJobs(QObject* parent) : QObject(parent) {}

MapJobs::~MapJobs()
{
    // Each worker is asked to stop first, so that none waits for the others to finish.
    for (auto& [id, job] : jobs_) {
        job.Worker.request_stop();
    }
}

double MapJobs::Done() const
{
    return computing_ ? jobs_.at(*computing_).Done->load() : 0.0;
}

void MapJobs::Start(const lens::LensModel& model, const lens::MapArea& area)
{
    if (computing_) {
        jobs_.at(*computing_).Worker.request_stop();
    }
    const int id = nextJob_++;
    auto done = std::make_shared<std::atomic<double>>(0.0);
    Job& job = jobs_[id];
    job.Done = done;
    job.Worker = std::jthread([this, id, model, area, done](std::stop_token stop) {
        YieldToTheWindow();
        lens::MapControl control{stop, [done](double share) { done->store(share); }};
        std::shared_ptr<lens::MagnificationMap> map;
        try {
            map = std::make_shared<lens::MagnificationMap>(lens::ComputeMagnificationMap(
                model, area, lens::DefaultRaysPerSide, &control));
        } catch (const std::exception&) {
            // A lens whose map would take too many rays: no map.
        }
        // Handed to the starting thread, which joins this worker before it goes.
        QMetaObject::invokeMethod(
            this, [this, id, map = std::move(map)] { Finish(id, map); }, Qt::QueuedConnection);
    });
    computing_ = id;
}

void MapJobs::Finish(int job, std::shared_ptr<lens::MagnificationMap> map)
{
    if (auto finished = jobs_.find(job); finished != jobs_.end()) {
        finished->second.Worker.join();  // it has handed its map over and is ending
        jobs_.erase(finished);
    }
    if (computing_ != job) {
        // Superseded by a newer map, which stopped this one unless it was done already.
        if (map && map->Cancelled) {
            ++cancelled_;
        }
        return;
    }
    computing_.reset();
    emit Finished(std::move(map));
}
