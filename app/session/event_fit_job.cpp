#include "event_fit_job.h"

#include <chrono>
#include <exception>
#include <utility>

#include "worker_priority.h"

namespace {

using Clock = std::chrono::steady_clock;
/// The shortest time between two progress reports of a fit.
constexpr auto ProgressInterval = std::chrono::milliseconds(50);

}  // namespace

EventFitJob::EventFitJob(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<lens::events::FitResult>();
    worker_ = std::jthread([this](std::stop_token quit) { Work(quit); });
}

EventFitJob::~EventFitJob()
{
    {
        const std::lock_guard lock(mutex_);
        current_.request_stop();
        waiting_.reset();
    }
    // Joined here, before the object goes, so that no result is handed to a dead object.
    worker_.request_stop();
    worker_.join();
}

void EventFitJob::Start(std::shared_ptr<const lens::events::ObservedEvent> event,
                        const lens::events::EventModel& model,
                        std::optional<lens::events::EventParameters> start, bool alsoPointLens)
{
    const int id = nextJob_++;
    {
        const std::lock_guard lock(mutex_);
        current_.request_stop();
        waiting_ = Request{id, std::move(event), model, std::move(start), alsoPointLens, {}};
    }
    wake_.notify_one();
    running_ = id;
}

void EventFitJob::Cancel()
{
    const std::lock_guard lock(mutex_);
    if (waiting_ && running_ == waiting_->id) {
        waiting_->stop.request_stop();  // it ends at once, with its start
    } else {
        current_.request_stop();
    }
}

void EventFitJob::Abandon()
{
    Cancel();
    running_.reset();
}

void EventFitJob::Work(std::stop_token quit)
{
    YieldToTheWindow();
    for (;;) {
        std::unique_lock lock(mutex_);
        if (!wake_.wait(lock, quit, [this] { return waiting_.has_value(); })) {
            return;
        }
        const Request request = std::move(*waiting_);
        waiting_.reset();
        current_ = request.stop;
        lock.unlock();
        Run(request);
    }
}

void EventFitJob::Run(const Request& request)
{
    lens::events::FitOptions options;
    options.start = request.start;
    options.stop = request.stop.get_token();
    // Progress is handed over at most every ProgressInterval, so that a fit's many small steps
    // do not crowd the frame loop's queue nor redraw the page more than a few times a second;
    // the last report, at the end, always goes.
    struct Posted {
        Clock::time_point at = Clock::now();
        double fraction = 0;
    };
    auto posted = std::make_shared<Posted>();
    const int id = request.id;
    options.progress = [this, id, posted](const lens::events::FitProgress& progress) {
        const Clock::time_point now = Clock::now();
        if (progress.fraction < 1 && (now - posted->at < ProgressInterval ||
                                      progress.fraction - posted->fraction < 0.01)) {
            return;
        }
        *posted = {now, progress.fraction};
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
        result = lens::events::FitEvent(*request.event, request.model, options);
        if (request.alsoPointLens && !result.cancelled && !result.search) {
            lens::events::FitOptions quiet;
            quiet.stop = options.stop;
            pointLens = lens::events::FitEvent(*request.event, {}, quiet);
        }
    } catch (const std::exception&) {
        // A fit the solver could not even start: the parameters stay as they were.
        result.parameters = request.start.value_or(lens::events::EventParameters{});
        result.cancelled = true;
    }
    QMetaObject::invokeMethod(
        this,
        [this, id, result = std::move(result), pointLens = std::move(pointLens)] {
            Finish(id, result, pointLens);
        },
        Qt::QueuedConnection);
}

void EventFitJob::Finish(int job, const lens::events::FitResult& result,
                         const lens::events::FitResult& pointLens)
{
    if (running_ != job) {
        return;  // superseded by a newer fit, or abandoned
    }
    running_.reset();
    emit Finished(result, pointLens);
}
