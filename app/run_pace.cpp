#include "run_pace.h"

#include <algorithm>
#include <climits>
#include <utility>

RunPace::RunPace(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

PassPlan RunPace::NextPass()
{
    if (Holding()) {
        // Whatever the hold lasted, the pace counts afresh from the next frame on: a resumed
        // sweep must not rush to make up for the time it stood still.
        timing_ = false;
        return {false, HoldSleep};
    }
    if (framesPerSecond_ == DesignedPace) {
        // The designed pace: every pass composes and sleeps 1 ms, with no frame-rate control.
        return {};
    }
    return {true, SleepToNextDeadline()};
}

std::chrono::nanoseconds RunPace::SleepToNextDeadline()
{
    using std::chrono::nanoseconds;
    const Clock::time_point now = now_();
    const auto deadline = [this] {
        const nanoseconds elapsed = nanoseconds(std::chrono::seconds(frames_)) / framesPerSecond_;
        return origin_ + std::chrono::duration_cast<Clock::duration>(elapsed);
    };
    if (timing_) {
        ++frames_;
        // A pass that comes more than a frame late was held up (a modal box, a dialog, a window
        // move): start the count again rather than burst through the frames missed.
        const nanoseconds period = nanoseconds(std::chrono::seconds(1)) / framesPerSecond_;
        if (now - deadline() > period) {
            timing_ = false;
        }
    }
    if (!timing_) {
        timing_ = true;
        origin_ = now;
        frames_ = 0;
    }
    return std::max(nanoseconds::zero(), nanoseconds(deadline() - now));
}

void RunPace::RunStarting()
{
    timing_ = false;
    if (paused_) {
        paused_ = false;
        Changed();
    }
}

void RunPace::SetFramesPerSecond(int framesPerSecond)
{
    framesPerSecond_ = std::clamp(framesPerSecond, DesignedPace, MaxFramesPerSecond);
    timing_ = false;
    Changed();
}

long long RunPace::Speed(int framesPerSecond)
{
    return framesPerSecond == DesignedPace ? LLONG_MAX : framesPerSecond;
}

void RunPace::Slower()
{
    const long long current = Speed(framesPerSecond_);
    // The listed paces go from slowest to fastest: the last one slower than this is the step.
    for (auto pace = ListedPaces.rbegin(); pace != ListedPaces.rend(); ++pace) {
        if (Speed(*pace) < current) {
            SetFramesPerSecond(*pace);
            return;
        }
    }
}

void RunPace::Faster()
{
    const long long current = Speed(framesPerSecond_);
    for (const int pace : ListedPaces) {
        if (Speed(pace) > current) {
            SetFramesPerSecond(pace);
            return;
        }
    }
}

void RunPace::SetPaused(bool paused)
{
    paused_ = paused;
    Changed();
}

void RunPace::SetDragging(bool dragging)
{
    dragging_ = dragging;
}

void RunPace::Changed()
{
    if (onChange_) {
        onChange_();
    }
}
