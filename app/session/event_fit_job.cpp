#include "event_fit_job.h"

#include <exception>
#include <memory>
#include <utility>

EventFitJob::EventFitJob(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<lens::events::FitResult>();
}

EventFitJob::~EventFitJob()
{
    // Each worker is asked to stop first, so that none waits for the others to finish.
    for (auto& [id, worker] : jobs_) {
        worker.request_stop();
    }
}

void EventFitJob::Start(std::shared_ptr<const lens::events::ObservedEvent> event,
                        const lens::events::EventModel& model,
                        std::optional<lens::events::EventParameters> start, bool alsoPointLens)
{
    Cancel();
    const int id = nextJob_++;
    jobs_[id] = std::jthread([this, id, event = std::move(event), model,
                              start, alsoPointLens](std::stop_token stop) {
        lens::events::FitOptions options;
        options.start = start;
        options.stop = stop;
        // Progress is handed over a percent at a time, so that a fit's many small steps do not
        // crowd the frame loop's queue.
        auto posted = std::make_shared<double>(-1.0);
        options.progress = [this, id, posted](const lens::events::FitProgress& progress) {
            if (progress.fraction < 1 && progress.fraction - *posted < 0.01) {
                return;
            }
            *posted = progress.fraction;
            QMetaObject::invokeMethod(
                this,
                [this, id, progress] {
                    if (running_ == id) {
                        emit Progress(progress.fraction, progress.bestChi2, progress.models);
                    }
                },
                Qt::QueuedConnection);
        };
        lens::events::FitResult result;
        lens::events::FitResult pointLens;
        try {
            result = lens::events::FitEvent(*event, model, options);
            if (alsoPointLens && !result.cancelled) {
                lens::events::FitOptions quiet;
                quiet.stop = stop;
                pointLens = lens::events::FitEvent(*event, {}, quiet);
            }
        } catch (const std::exception&) {
            // A fit the solver could not even start: the parameters stay as they were.
            result.parameters = start.value_or(lens::events::EventParameters{});
            result.cancelled = true;
        }
        // Handed to the starting thread, which joins this worker before it goes.
        QMetaObject::invokeMethod(
            this,
            [this, id, result = std::move(result), pointLens = std::move(pointLens)] {
                Finish(id, result, pointLens);
            },
            Qt::QueuedConnection);
    });
    running_ = id;
}

void EventFitJob::Cancel()
{
    if (running_) {
        jobs_.at(*running_).request_stop();
    }
}

void EventFitJob::Abandon()
{
    Cancel();
    running_.reset();
}

void EventFitJob::Finish(int job, const lens::events::FitResult& result,
                         const lens::events::FitResult& pointLens)
{
    if (auto finished = jobs_.find(job); finished != jobs_.end()) {
        finished->second.join();  // it has handed its result over and is ending
        jobs_.erase(finished);
    }
    if (running_ != job) {
        return;  // superseded by a newer fit
    }
    running_.reset();
    emit Finished(result, pointLens);
}
