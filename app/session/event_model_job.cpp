/*
 * Computes model views on one worker thread and delivers them through the event queue of the job's
 * own thread. Start leaves a numbered request in a single slot guarded by mutex_, the worker takes
 * it out and computes without the lock, and the queued handler compares the number with done_
 * before it emits Ready.
 */
#include "event_model_job.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "worker_priority.h"

namespace ev = lens::events;

EventModelView ComputeModelView(const EventModelRequest& request)
{
    EventModelView view;
    view.model = request.model;
    view.parameters = request.parameters;
    // Without an event the evaluation and atPoints stay as they were made, while the curve below
    // is still computed.
    if (request.event) {
        view.evaluation = request.event->Evaluate(request.model, request.parameters);
        for (const ev::Photometry& file : request.event->Files()) {
            view.atPoints.emplace_back(file.time.size());
            ev::Magnifications(request.model, request.parameters, file.time,
                               view.atPoints.back());
        }
    }
    const int samples = std::min(request.samples, MaxCurveSamples);
    // At least two samples keep the divisor of the step above zero. From 0 to 10 with 5 samples
    // the step is 2.5 and the times are 0, 2.5, 5, 7.5 and 10. An empty, reversed or non-finite
    // range leaves the curve empty.
    if (samples >= 2 && std::isfinite(request.from) && std::isfinite(request.to) &&
        request.to > request.from) {
        view.from = request.from;
        view.to = request.to;
        std::vector<double> times(static_cast<std::size_t>(samples));
        const double step = (request.to - request.from) / (samples - 1);
        for (int i = 0; i < samples; ++i) {
            times[static_cast<std::size_t>(i)] = request.from + step * i;
        }
        view.curve.resize(times.size());
        ev::Magnifications(request.model, request.parameters, times, view.curve);
    }
    return view;
}

EventModelJob::EventModelJob(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<EventModelView>();
    worker_ = std::jthread([this](std::stop_token stop) { Work(stop); });
}

EventModelJob::~EventModelJob()
{
    // Joined here, before the object goes, so that no view is handed to a dead object.
    worker_.request_stop();
    worker_.join();
}

void EventModelJob::Start(EventModelRequest request)
{
    {
        const std::lock_guard lock(mutex_);
        // Replaces a request not yet taken: with 1 being computed, starting 2 and then 3 means 2
        // is never computed.
        waiting_.emplace(++requested_, std::move(request));
    }
    wake_.notify_one();
}

void EventModelJob::Drop()
{
    {
        const std::lock_guard lock(mutex_);
        waiting_.reset();
    }
    // Marks every number given out so far as done. After three starts done_ becomes 3, so a late
    // view of 2 or 3 is discarded and request 4 gets through.
    done_ = requested_;
}

void EventModelJob::Work(std::stop_token stop)
{
    YieldToTheWindow();
    for (;;) {
        std::pair<long, EventModelRequest> job;
        {
            std::unique_lock lock(mutex_);
            // False only when a stop was requested and no request is waiting.
            if (!wake_.wait(lock, stop, [this] { return waiting_.has_value(); })) {
                return;
            }
            job = std::move(*waiting_);
            waiting_.reset();
        }
        EventModelView view = ComputeModelView(job.second);
        QMetaObject::invokeMethod(
            this,
            [this, number = job.first, view = std::move(view)] {
                if (number <= done_) {
                    return;  // dropped, as for another event
                }
                done_ = number;
                emit Ready(view);
            },
            Qt::QueuedConnection);
    }
}
