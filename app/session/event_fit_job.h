#pragma once

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "lens/events/event_fit.h"

/// Fits of an observed event, one after another on a worker thread that lives as long as the
/// job, handed back through the event queue of the thread that started them, which never waits
/// for one: not to start it, not to take its result. Progress comes the same way. A new fit
/// cancels the one under way; only the last one started is reported.
class EventFitJob : public QObject {
    Q_OBJECT

public:
    explicit EventFitJob(QObject* parent = nullptr);
    /// Asks the fit under way to stop and waits for the worker to end.
    ~EventFitJob() override;

    /// Fits `model` to `event` from `start` (from the data alone without one), cancelling the
    /// fit under way. With `alsoPointLens`, a point lens is then fitted from the data too, for
    /// comparison, unless the first fit was cancelled.
    void Start(std::shared_ptr<const lens::events::ObservedEvent> event,
               const lens::events::EventModel& model,
               std::optional<lens::events::EventParameters> start, bool alsoPointLens = false);
    /// Asks the fit under way to stop at its next step; it then reports the best found so far.
    void Cancel();
    /// Stops the fit under way and drops its result, as for another event.
    void Abandon();
    /// True from Start until the last fit started has been reported.
    bool Running() const { return running_.has_value(); }

signals:
    /// The last fit started has come this far.
    void Progress(double fraction, double bestChi2, qulonglong models);
    /// The last fit started has ended, done or cancelled; `pointLens` is the point lens's fit
    /// asked for alongside (no points evaluated when there was none).
    void Finished(const lens::events::FitResult& result, const lens::events::FitResult& pointLens);

private:
    /// A fit asked for.
    struct Request {
        int id;
        std::shared_ptr<const lens::events::ObservedEvent> event;
        lens::events::EventModel model;
        std::optional<lens::events::EventParameters> start;
        bool alsoPointLens;
        std::stop_source stop;
    };
    void Work(std::stop_token quit);
    void Run(const Request& request);
    void Finish(int job, const lens::events::FitResult& result,
                const lens::events::FitResult& pointLens);

    std::optional<int> running_;  ///< the fit whose result is awaited (owning thread only)
    int nextJob_ = 0;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<Request> waiting_;  ///< the fit to run next; guarded by mutex_
    std::stop_source current_;        ///< stops the fit the worker runs; guarded by mutex_
    std::jthread worker_;
};
