#pragma once

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "lens/events/event_model.h"
#include "lens/events/observed_event.h"

/// What the Event page draws of a model: its χ² and fluxes, the magnification at every point
/// (for the residuals) and along a span of time at screen resolution (for the curve).
struct EventModelView {
    lens::events::EventModel model;
    lens::events::EventParameters parameters;
    lens::events::EventEvaluation evaluation;
    std::vector<std::vector<double>> atPoints;  ///< each file's magnifications at its times
    double from = 0;                            ///< the curve's span (full HJD)
    double to = 0;
    std::vector<double> curve;  ///< magnifications at curve.size() times evenly from `from` to `to`
};

/// What to compute an EventModelView of.
struct EventModelRequest {
    std::shared_ptr<const lens::events::ObservedEvent> event;
    lens::events::EventModel model;
    lens::events::EventParameters parameters;
    double from = 0;
    double to = 0;
    int samples = 0;  ///< along the curve; at most MaxCurveSamples
};

/// The most samples a curve is given, whatever the screen.
inline constexpr int MaxCurveSamples = 8192;

/// Computes `request` on the calling thread.
EventModelView ComputeModelView(const EventModelRequest& request);

/// Model views computed on a worker thread of its own, for models too slow for the frame loop
/// (a binary lens takes milliseconds to tens of milliseconds). Requests made while one is being
/// computed are coalesced: only the newest waits, so a stream of edits costs at most one view in
/// hand and one waiting. Views come back through the event queue of the thread that owns it.
class EventModelJob : public QObject {
    Q_OBJECT

public:
    explicit EventModelJob(QObject* parent = nullptr);
    /// Stops the worker after the view in hand, whose result is then dropped.
    ~EventModelJob() override;

    /// Computes `request` once the view in hand is done, in place of any still waiting.
    void Start(EventModelRequest request);
    /// Drops the waiting request and the result of the view in hand.
    void Drop();
    /// True from Start until the view of the last request has been handed back or dropped.
    bool Busy() const { return done_ < requested_; }

signals:
    /// The view of a request; they come in the order they were asked for.
    void Ready(const EventModelView& view);

private:
    void Work(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<std::pair<long, EventModelRequest>> waiting_;  ///< guarded by mutex_
    long requested_ = 0;  ///< the number of the last request (owning thread only)
    long done_ = 0;       ///< the number of the last one handed back or dropped
    std::jthread worker_;
};
