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
        count_ = Count::OnePeriodOn;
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
    const nanoseconds period = nanoseconds(std::chrono::seconds(1)) / framesPerSecond_;
    const auto deadline = [this] {
        const nanoseconds elapsed = nanoseconds(std::chrono::seconds(frames_)) / framesPerSecond_;
        return origin_ + std::chrono::duration_cast<Clock::duration>(elapsed);
    };
    // Counts afresh from now, the next frame due `framesAhead` periods on.
    const auto restart = [&](std::int64_t framesAhead) {
        origin_ = now;
        frames_ = framesAhead;
    };
    switch (count_) {
    case Count::AtOnce:
        // The first frame of a run or of a new pace. It is shown by the events that follow, which
        // can take long the first time; the next frame is counted from their end.
        restart(0);
        count_ = Count::OnePeriodOn;
        break;
    case Count::OnePeriodOn:  // the frame on the screen has just been shown, or held long enough
        restart(1);
        count_ = Count::Counting;
        break;
    case Count::Counting:
        ++frames_;
        if (now - deadline() > std::max<nanoseconds>(period, HeldUp)) {
            // Held up (a modal box, a dialog): the frame on the screen may have been shown only
            // just now, so the next one waits a whole period.
            restart(1);
        } else if (now - deadline() > period) {
            // More than a frame behind: go on from now rather than rush to make up for it. A
            // pace the machine cannot keep thus runs flat out, with no sleeps and no bursts.
            restart(0);
        }
        // Less than a frame late: this frame goes at once and the next one makes up the rest,
        // so the pace holds on average.
        break;
    }
    return std::max(nanoseconds::zero(), nanoseconds(deadline() - now));
}

void RunPace::RunStarting()
{
    count_ = Count::AtOnce;
    if (paused_) {
        paused_ = false;
        Changed();
    }
}

void RunPace::SetFramesPerSecond(int framesPerSecond)
{
    framesPerSecond_ = std::clamp(framesPerSecond, DesignedPace, MaxFramesPerSecond);
    count_ = Count::AtOnce;
    Changed();
}

long long RunPace::SpeedRank(int framesPerSecond)
{
    return framesPerSecond == DesignedPace ? LLONG_MAX : framesPerSecond;
}

void RunPace::Slower()
{
    const long long current = SpeedRank(framesPerSecond_);
    // The listed paces go from slowest to fastest: the last one slower than this is the step.
    for (auto pace = ListedPaces.rbegin(); pace != ListedPaces.rend(); ++pace) {
        if (SpeedRank(*pace) < current) {
            SetFramesPerSecond(*pace);
            return;
        }
    }
}

void RunPace::Faster()
{
    const long long current = SpeedRank(framesPerSecond_);
    for (const int pace : ListedPaces) {
        if (SpeedRank(pace) > current) {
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
