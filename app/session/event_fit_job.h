#pragma once

#include <QObject>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "lens/events/event_fit.h"

/// Fits of an observed event, each on a worker thread of its own, handed back through the event
/// queue of the thread that started them, which never waits for one. Progress comes the same
/// way. A new fit cancels the one under way; only the last one started is reported.
class EventFitJob : public QObject {
    Q_OBJECT

public:
    explicit EventFitJob(QObject* parent = nullptr);
    /// Asks every worker to stop; their jthreads join them.
    ~EventFitJob() override;

    /// Fits `model` to `event` from `start` (from the data alone without one), cancelling the
    /// fit under way.
    void Start(std::shared_ptr<const lens::events::ObservedEvent> event,
               const lens::events::EventModel& model,
               std::optional<lens::events::EventParameters> start);
    /// Asks the fit under way to stop at its next step; it then reports the best found so far.
    void Cancel();
    /// Stops the fit under way and drops its result, as for another event.
    void Abandon();
    /// True from Start until the last fit started has been reported.
    bool Running() const { return running_.has_value(); }

signals:
    /// The last fit started has come this far.
    void Progress(double fraction, double bestChi2);
    /// The last fit started has ended, done or cancelled.
    void Finished(const lens::events::FitResult& result);

private:
    void Finish(int job, const lens::events::FitResult& result);

    std::optional<int> running_;        ///< the fit whose result is awaited
    std::map<int, std::jthread> jobs_;  ///< every worker not yet joined
    int nextJob_ = 0;
};
